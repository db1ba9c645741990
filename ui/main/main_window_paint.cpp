// The window's activation: the caret (text_pair_view_caret.cpp) blinks
// only while the window is active and the row area has the focus. The
// panes themselves are painted by TPaneView (pane_view.h).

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
    textView_.createCaretTimer(this);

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
    if (Editor().CaretWindow == &textView_) Editor().CaretWindow = nullptr;
    textView_.stopCaretBlink();
}

void TF_Main::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    FormHide();
}

// ---- activation -------------------------------------------------------------------

void TF_Main::FormActivate() {
    // A tab switch or a load in progress owns the caret until it ends, and
    // so does a running update check with its window.
    if (Busy() || updater().State() != UpdateServices::kUpdateIdle) return;
    auto& ed = Editor();
    if (Rows().CaretViewActive) {
        ed.SetCaretMetrics(&textView_, geometry_.leftTextX, geometry_.rightTextX, geometry_.paneTop);
        if (!ed.PlaceCaret(ed.Caret.Column, ed.Caret.Row, ed.ActiveSide)) {
            textView_.createCaret();
            ed.PlaceCaret(ed.Caret.Column, ed.Caret.Row, ed.ActiveSide);
        }
    }
    refocusMain();
}

void TF_Main::refocusMain() {
    if (!isVisible() || refocusing_) return;
    refocusing_ = true;
    RowArea()->setFocus(Qt::OtherFocusReason);
    auto& ed = Editor();
    if (Rows().CaretViewActive && !ed.PlaceCaret(ed.Caret.Column, ed.Caret.Row, ed.ActiveSide))
        FormActivate();
    refocusing_ = false;
}

void TF_Main::FormDeactivate() {
    Editor().HideEditCaret();
    textView_.destroyCaret();
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void TF_Main::FormHide() { FormDeactivate(); }

void TF_Main::M_ROpenErrClick(QObject*) {
    Editor().HideEditCaret();
    M_ROpenErr->setFocus(Qt::MouseFocusReason);
}

}  // namespace tandex::ui
