// The editor caret on the row area, and the window's activation: the
// caret blinks only while the window is active and the row area has the
// focus. The panes themselves are painted by TPaneView (pane_view.h).

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

#include "engine/editor.h"
#include "engine/rows.h"
#include "main_window.h"
#include "row_area.h"

namespace tandex::ui {

namespace {

// Runs an action on a mouse press in the watched widget and lets the press go on.
class PressWatcher : public QObject {
public:
    PressWatcher(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) action_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

// ---- set-up -------------------------------------------------------------------

void TF_Main::createActivation() {
    caretTimer_ = new QTimer(this);
    connect(caretTimer_, &QTimer::timeout, this, [this] {
        caretPhase_ = !caretPhase_;
        updateCaretCell();
    });

    M_ROpenErr->viewport()->installEventFilter(new PressWatcher(M_ROpenErr, [this] { M_ROpenErrClick(M_ROpenErr); }));

    appStateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            FormActivate();
        else if (state == Qt::ApplicationInactive)
            FormDeactivate();
    });
}

void TF_Main::releaseActivation() {
    disconnect(appStateConnection_);
    if (engine::editor().CaretWindow == this) engine::editor().CaretWindow = nullptr;
    caretTimer_->stop();
}

void TF_Main::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    FormHide();
}

// ---- the caret ------------------------------------------------------------------

QRect TF_Main::caretRect() const { return QRect(caretPos_, QSize(kCaretWidth, std::max(lineHeight_, 1))); }

void TF_Main::paintCaret(QPainter& painter) {
    if (!caretCreated_ || !caretShown_ || !caretPhase_ || !rowArea_->hasFocus()) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.drawImage(caretPos_, caretBitmap_);
    painter.restore();
}

void TF_Main::updateCaretCell() {
    if (!rowArea_) return;
    const QRect r = caretRect().translated(-rowArea_->pos());
    caretDirty_ += r;
    rowArea_->update(r);
}

// ---- engine::CaretHost ------------------------------------------------------------

int TF_Main::Pane1Right() const { return geometry_.columnEdges[5]; }

bool TF_Main::MoveCaret(int x, int y) {
    if (!caretCreated_) return false;
    if (caretPos_ == QPoint(x, y)) return true;
    updateCaretCell();
    caretPos_ = QPoint(x, y);
    caretPhase_ = true;
    updateCaretCell();
    readouts_.drawRulerMarker(getActivePane(viewType_));
    return true;
}

void TF_Main::ShowCaret() {
    caretShown_ = true;
    caretPhase_ = true;
    caretFocusChanged(rowArea_ && rowArea_->hasFocus());
    updateCaretCell();
}

void TF_Main::HideCaret() {
    caretShown_ = false;
    caretTimer_->stop();
    updateCaretCell();
}

void TF_Main::caretFocusChanged(bool focused) {
    const int flash = QApplication::cursorFlashTime();
    if (focused && caretShown_ && caretCreated_ && flash > 0) {
        if (!caretTimer_->isActive()) caretTimer_->start(flash / 2);
    } else {
        caretTimer_->stop();
        caretPhase_ = true;
    }
    if (caretCreated_ && caretShown_) updateCaretCell();
}

// ---- activation -------------------------------------------------------------------

void TF_Main::FormActivate() {
    // A tab switch or a load in progress owns the caret until it ends, and
    // so does a running update check with its window.
    if (Busy() || updater().State() != UpdateServices::kUpdateIdle) return;
    auto& ed = engine::editor();
    if (engine::rows().CaretViewActive) {
        ed.SetCaretMetrics(this, geometry_.leftTextX, geometry_.rightTextX, geometry_.paneTop);
        if (!ed.PlaceCaret(ed.Caret.Column, ed.Caret.Row, ed.ActiveSide)) {
            caretCreated_ = true;
            caretPhase_ = true;
            ed.PlaceCaret(ed.Caret.Column, ed.Caret.Row, ed.ActiveSide);
        }
    }
    refocusMain();
}

void TF_Main::refocusMain() {
    if (!isVisible() || refocusing_) return;
    refocusing_ = true;
    rowArea_->setFocus(Qt::OtherFocusReason);
    auto& ed = engine::editor();
    if (engine::rows().CaretViewActive && !ed.PlaceCaret(ed.Caret.Column, ed.Caret.Row, ed.ActiveSide))
        FormActivate();
    refocusing_ = false;
}

void TF_Main::FormDeactivate() {
    engine::editor().HideEditCaret();
    caretCreated_ = false;
    caretShown_ = false;
    caretTimer_->stop();
    updateCaretCell();
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void TF_Main::FormHide() { FormDeactivate(); }

void TF_Main::M_ROpenErrClick(QObject*) {
    engine::editor().HideEditCaret();
    M_ROpenErr->setFocus(Qt::MouseFocusReason);
}

}  // namespace tandex::ui
