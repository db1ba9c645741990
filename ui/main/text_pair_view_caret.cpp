// The editor's caret in the row area: a bitmap drawn by inverting the
// pixels of its cell, so it shows on every background, blinking while the
// row area has the focus. The editor places it through engine::CaretHost;
// a move repaints only the cells it left and entered.

#include "text_pair_view.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "engine/document_view.h"
#include "jobs/pair_load.h"
#include "pane_view.h"
#include "readouts.h"
#include "row_area.h"
#include "view_mode.h"
#include "window_services.h"

namespace tandex::ui {

// The caret's cell is one row tall, and its height is at least 1, so a zero line height still
// gives a cell that updateCaretCell can repaint.
QRect TTextPairView::caretRect() const {
    return QRect(caretPos_, QSize(kCaretWidth, std::max(paneState_.LineHeight(), 1)));
}

// The caret draws only when it exists, is shown, is in its bright phase and the row area has the
// focus. Difference mode inverts the pixels under the bitmap's white and leaves those under its
// black.
void TTextPairView::paintCaret(QPainter& painter) {
    if (!caretCreated_ || !caretShown_ || !caretPhase_ || !p_.paneView.RowArea()->hasFocus()) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.drawImage(caretPos_, caretBitmap_);
    painter.restore();
}

void TTextPairView::updateCaretCell() {
    if (!p_.paneView.RowArea()) return;
    // caretRect is in the row area's parent's pixels. Taking off the row area's position puts the
    // repaint and the dirty region in row-area pixels, which is what takeCaretOnlyPaint compares
    // with.
    const QRect r = caretRect().translated(-p_.paneView.RowArea()->pos());
    caretDirty_ += r;
    p_.paneView.RowArea()->update(r);
}

// ---- engine::CaretHost ------------------------------------------------------------

int TTextPairView::CharWidth() const { return paneState_.CharWidth(); }

int TTextPairView::LineHeight() const { return paneState_.LineHeight(); }

int TTextPairView::TopRow() const { return paneState_.topRow(viewType()); }

int TTextPairView::Pane1Right() const { return paneState_.Geometry().columnEdges[5]; }

bool TTextPairView::MoveCaret(int x, int y) {
    if (!caretCreated_) return false;
    if (caretPos_ == QPoint(x, y)) return true;
    // The old cell is repainted before caretPos_ changes and the new one after. The phase goes
    // bright so the caret shows at once in its new place.
    updateCaretCell();
    caretPos_ = QPoint(x, y);
    caretPhase_ = true;
    updateCaretCell();
    p_.readouts.drawRulerMarker(paneState_.getActivePane(viewType()));
    return true;
}

void TTextPairView::ShowCaret() {
    caretShown_ = true;
    caretPhase_ = true;
    // Whether the caret blinks follows the row area's focus. caretTimer_ must already exist, so
    // createCaretTimer has to run first.
    caretFocusChanged(p_.paneView.RowArea() && p_.paneView.RowArea()->hasFocus());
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
        // Each phase lasts half the flash time, so a 1000 ms flash time toggles every 500 ms. A
        // timer that is already running keeps its rhythm. A flash time of 0 or less leaves the
        // caret bright without blinking.
        if (!caretTimer_->isActive()) caretTimer_->start(flash / 2);
    } else {
        caretTimer_->stop();
        caretPhase_ = true;
    }
    if (caretCreated_ && caretShown_) updateCaretCell();
}

void TTextPairView::createCaretTimer(QObject* parent) {
    caretTimer_ = new QTimer(parent);
    // The lambda captures this, and the connection lives as long as parent does, so stopCaretBlink
    // must stop the timer before this object goes.
    QObject::connect(caretTimer_, &QTimer::timeout, parent, [this] {
        caretPhase_ = !caretPhase_;
        updateCaretCell();
    });
}

void TTextPairView::stopCaretBlink() { caretTimer_->stop(); }

void TTextPairView::createCaret() {
    // This does not show the caret; ShowCaret must follow before it paints.
    caretCreated_ = true;
    caretPhase_ = true;
}

void TTextPairView::destroyCaret() {
    // The shown flag is cleared too, so after the next activation the caret stays hidden until
    // ShowCaret.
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
    // The last row stays black, so the bright line stops one pixel short of the cell. With a line
    // height of 16, columns 1 and 2 are white on rows 0 to 14.
    for (int y = 0; y < h - 1; ++y) {
        caretBitmap_.setPixel(1, y, 0xFFFFFFFF);
        caretBitmap_.setPixel(2, y, 0xFFFFFFFF);
    }
}

bool TTextPairView::takeCaretOnlyPaint(const QRegion& region) {
    // This is true only when caret moves dirtied something and the paint lies wholly inside it. A
    // paint of just the two cells is caret-only; one that also covers another row is not. The
    // region is cleared either way, so a second call returns false.
    const bool caretOnly = !caretDirty_.isEmpty() && (region - caretDirty_).isEmpty();
    caretDirty_ = QRegion();
    return caretOnly;
}

}  // namespace tandex::ui
