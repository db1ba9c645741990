// The editor's caret in the row area: a bitmap drawn by inverting the
// pixels of its cell, so it shows on every background, blinking while the
// row area has the focus. The editor places it through engine::CaretHost;
// a move repaints only the cells it left and entered.

#include "text_pair_view.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "main_window.h"
#include "row_area.h"

namespace tandex::ui {

QRect TTextPairView::caretRect() const { return QRect(caretPos_, QSize(kCaretWidth, std::max(w_.LineHeight(), 1))); }

void TTextPairView::paintCaret(QPainter& painter) {
    if (!caretCreated_ || !caretShown_ || !caretPhase_ || !w_.RowArea()->hasFocus()) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.drawImage(caretPos_, caretBitmap_);
    painter.restore();
}

void TTextPairView::updateCaretCell() {
    if (!w_.RowArea()) return;
    const QRect r = caretRect().translated(-w_.RowArea()->pos());
    caretDirty_ += r;
    w_.RowArea()->update(r);
}

// ---- engine::CaretHost ------------------------------------------------------------

int TTextPairView::CharWidth() const { return w_.CharWidth(); }

int TTextPairView::LineHeight() const { return w_.LineHeight(); }

int TTextPairView::TopRow() const { return w_.TopRow(); }

int TTextPairView::Pane1Right() const { return w_.Geometry().columnEdges[5]; }

bool TTextPairView::MoveCaret(int x, int y) {
    if (!caretCreated_) return false;
    if (caretPos_ == QPoint(x, y)) return true;
    updateCaretCell();
    caretPos_ = QPoint(x, y);
    caretPhase_ = true;
    updateCaretCell();
    w_.Readouts().drawRulerMarker(w_.getActivePane(w_.ViewType()));
    return true;
}

void TTextPairView::ShowCaret() {
    caretShown_ = true;
    caretPhase_ = true;
    caretFocusChanged(w_.RowArea() && w_.RowArea()->hasFocus());
    updateCaretCell();
}

void TTextPairView::HideCaret() {
    caretShown_ = false;
    caretTimer_->stop();
    updateCaretCell();
}

void TTextPairView::caretFocusChanged(bool focused) {
    const int flash = QApplication::cursorFlashTime();
    if (focused && caretShown_ && caretCreated_ && flash > 0) {
        if (!caretTimer_->isActive()) caretTimer_->start(flash / 2);
    } else {
        caretTimer_->stop();
        caretPhase_ = true;
    }
    if (caretCreated_ && caretShown_) updateCaretCell();
}

void TTextPairView::createCaretTimer(QObject* parent) {
    caretTimer_ = new QTimer(parent);
    QObject::connect(caretTimer_, &QTimer::timeout, parent, [this] {
        caretPhase_ = !caretPhase_;
        updateCaretCell();
    });
}

void TTextPairView::stopCaretBlink() { caretTimer_->stop(); }

void TTextPairView::createCaret() {
    caretCreated_ = true;
    caretPhase_ = true;
}

void TTextPairView::destroyCaret() {
    caretCreated_ = false;
    caretShown_ = false;
    caretTimer_->stop();
    updateCaretCell();
}

void TTextPairView::makeCaretBitmap(int lineHeight) {
    // Black leaves the pixels as they are, white inverts them: the caret
    // shows on every background.
    const int h = std::max(lineHeight, 2);
    caretBitmap_ = QImage(kCaretWidth, h, QImage::Format_RGB32);
    caretBitmap_.fill(Qt::black);
    for (int y = 0; y < h - 1; ++y) {
        caretBitmap_.setPixel(1, y, 0xFFFFFFFF);
        caretBitmap_.setPixel(2, y, 0xFFFFFFFF);
    }
}

bool TTextPairView::takeCaretOnlyPaint(const QRegion& region) {
    const bool caretOnly = !caretDirty_.isEmpty() && (region - caretDirty_).isEmpty();
    caretDirty_ = QRegion();
    return caretOnly;
}

}  // namespace tandex::ui
