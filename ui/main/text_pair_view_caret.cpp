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

QRect TTextPairView::caretRect() const { return QRect(caretPos_, QSize(kCaretWidth, std::max(w_.lineHeight_, 1))); }

void TTextPairView::paintCaret(QPainter& painter) {
    if (!w_.caretCreated_ || !w_.caretShown_ || !w_.caretPhase_ || !w_.rowArea_->hasFocus()) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.drawImage(caretPos_, w_.caretBitmap_);
    painter.restore();
}

void TTextPairView::updateCaretCell() {
    if (!w_.rowArea_) return;
    const QRect r = caretRect().translated(-w_.rowArea_->pos());
    w_.caretDirty_ += r;
    w_.rowArea_->update(r);
}

// ---- engine::CaretHost ------------------------------------------------------------

int TTextPairView::CharWidth() const { return w_.CharWidth(); }

int TTextPairView::LineHeight() const { return w_.LineHeight(); }

int TTextPairView::TopRow() const { return w_.TopRow(); }

int TTextPairView::Pane1Right() const { return w_.geometry_.columnEdges[5]; }

bool TTextPairView::MoveCaret(int x, int y) {
    if (!w_.caretCreated_) return false;
    if (caretPos_ == QPoint(x, y)) return true;
    updateCaretCell();
    caretPos_ = QPoint(x, y);
    w_.caretPhase_ = true;
    updateCaretCell();
    w_.readouts_.drawRulerMarker(w_.getActivePane(w_.viewType_));
    return true;
}

void TTextPairView::ShowCaret() {
    w_.caretShown_ = true;
    w_.caretPhase_ = true;
    caretFocusChanged(w_.rowArea_ && w_.rowArea_->hasFocus());
    updateCaretCell();
}

void TTextPairView::HideCaret() {
    w_.caretShown_ = false;
    w_.caretTimer_->stop();
    updateCaretCell();
}

void TTextPairView::caretFocusChanged(bool focused) {
    const int flash = QApplication::cursorFlashTime();
    if (focused && w_.caretShown_ && w_.caretCreated_ && flash > 0) {
        if (!w_.caretTimer_->isActive()) w_.caretTimer_->start(flash / 2);
    } else {
        w_.caretTimer_->stop();
        w_.caretPhase_ = true;
    }
    if (w_.caretCreated_ && w_.caretShown_) updateCaretCell();
}

}  // namespace tandex::ui
