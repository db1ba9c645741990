// Painting the text and binary comparisons row by row from the pane stores,
// the margins and the newer-file arrows, and pixel scrolling (pane_view.h).

#include "pane_view.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "folder_view.h"
#include "form_layout.h"
#include "jobs/pair_load.h"
#include "overview_bar_view.h"
#include "pane_headers.h"
#include "print_commands.h"
#include "readouts.h"
#include "row_area.h"
#include "row_paint.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "window_services.h"

namespace tandex::ui {

namespace {

using config::AppSettings;

// Looks the colour up in the current colour set on every call, so a changed colour set shows on
// the next paint without anything being cached here.
TColor colorOf(int index) { return paintColor(config::CurrentColorSet(), index); }

// The plain margin line, drawn wherever a pane has no modified mark and for the separators beside
// the line numbers.
constexpr TColor kMarginLine = 0xA0A0A0;
// Blended 96 with the user's TEModCol to make the outer pixel of the two-pixel modified mark.
constexpr TColor kModMarkGrey = 0x808080;

// Fills one pixel column from y1 down to y2 - 1; y2 itself is not covered.
void vline(QPainter& p, int x, int y1, int y2, TColor color) { p.fillRect(QRect(x, y1, 1, y2 - y1), ToQColor(color)); }

}  // namespace

// ---- set-up -------------------------------------------------------------------

engine::Rows& TPaneView::rows() const { return load_.View()->RowMaps; }
engine::FolderRows& TPaneView::folderRows() const { return load_.View()->FolderRowMaps; }
int TPaneView::viewType() const { return viewMode_.Type(); }
bool TPaneView::singlePane() const { return viewMode_.SinglePane(); }

// Makes the row area and the paint timer. The timer's "Tag" property chooses what its timeout does
// (see paintTimerTimer); 0 is the state it starts in and returns to after each shot.
void TPaneView::createPaintControls() {
    rowArea_ = strip_.makeRowArea();
    rowArea_->setObjectName(QStringLiteral("RowArea"));
    // Above the head panel, below every control that lies over the panes.
    rowArea_->stackUnder(window_.headerBar());

    // Parented to the frame, and the connection below uses the frame as its context, so both go
    // away with the frame.
    paintTimer = new QTimer(&window_.frame());
    paintTimer->setObjectName(QStringLiteral("paintTimer"));
    paintTimer->setSingleShot(true);
    paintTimer->setInterval(10);
    paintTimer->setProperty("Tag", 0);
    QObject::connect(paintTimer, &QTimer::timeout, &window_.frame(), [this] { paintTimerTimer(paintTimer); });
}

void TPaneView::releasePaintControls() {
    rowArea_->Detach();
    window_.headerBar()->Detach();
    strip_.midStrip()->Detach();
}

// Keeps the font for painting, measures the cells and rebuilds the caret bitmap. CharWidth and
// LineHeight are read from paneState_, so they must already describe the new font when this is
// called, or the cells get the old width.
void TPaneView::paneFontApplied(const QFont& font) {
    paneFont_ = font;
    paneCells_.SetFont(font, paneState_.CharWidth());
    p_.textView.makeCaretBitmap(paneState_.LineHeight());
    if (rowArea_) rowArea_->update();
}

// Covers x 0 .. rightEdge and paneTop .. paneBottom inclusive, hence the +1: paneTop 40 and
// paneBottom 439 give a height of 400. Negative sizes become 0.
void TPaneView::placeRowArea(const TLayoutGeometry& g) {
    if (!rowArea_) return;
    rowArea_->setGeometry(0, g.paneTop, std::max(g.rightEdge, 0), std::max(g.paneBottom - g.paneTop + 1, 0));
}

// ---- the paint cycle ----------------------------------------------------------

void TPaneView::paintRowArea(const QRegion& region) {
    QPainter painter(rowArea_);
    const QPoint origin = rowArea_->pos();
    // Everything below works in the client's coordinates, as the layout gives them.
    painter.translate(-origin);
    // The dirty region arrives in the row area's coordinates; shifting it by the area's position
    // makes it match the translated painter.
    const QRect dirty = region.boundingRect().translated(origin);
    // Asked before any early return, so it is asked on every paint event; a caret-only paint skips
    // the post-paint work at the end.
    const bool caretOnly = p_.textView.takeCaretOnlyPaint(region);
    // While painting is locked the stores may be half changed: the area
    // keeps what it showed, and unlocking repaints it.
    if (repaint_.PaintLock() > 0) return;
    // The whole dirty rectangle gets the text background first, so rows past the row count and the
    // band under the last whole row show it.
    painter.fillRect(dirty, ToQColor(colorOf(config::TextBgCol)));
    // A running comparison is filling the stores the rows are read from:
    // the panes stay empty until it hands over.
    if (load_.Document().FolderMode && p_.folder.folderCompareRunning()) return;
    // The image view draws no rows here; only the background fill above happens.
    if (viewType() != vtImage) {
        const TLayoutGeometry& g = paneState_.Geometry();
        const int lh = std::max(paneState_.LineHeight(), 1);
        // Whole rows lying above the dirty rectangle are skipped. With paneTop 40, line height 16
        // and dirty top 90, skip is 50 / 16 = 3, painting starts at y 88, and that row covers y
        // 90. topRow is 1-based, row indices 0-based.
        const int skip = std::max(0, (dirty.top() - g.paneTop) / lh);
        const int first = std::max(paneState_.topRow(viewType()) - 1, 0) + skip;
        int row = first;
        int y = g.paneTop + skip * lh;
        // Rows start only while y is above paneBottom minus one line height, and not below the
        // dirty rectangle.
        const int yEnd = std::min(g.paneBottom - lh, dirty.bottom() + 1);
        // row and y come back past the last row drawn, so paintMargins numbers exactly the rows
        // painted between the start y and this y.
        paintRows(painter, row, y, yEnd);
        p_.folder.paintFolderSeparators(painter);
        // Margins come after the rows so their lines lie over the row fills, and the caret last so
        // it lies over everything.
        paintMargins(painter, first, g.paneTop + skip * lh, y);
        p_.textView.paintCaret(painter);
    }
    painter.end();
    if (!caretOnly) queuePostPaint();
}

// Paints rows from the caller's row and y down to the page bottom, then the separators and
// margins, with no background fill, caret or post-paint step; row and y are left past the last row
// for the caller to go on from.
void TPaneView::OnPaintNew(QPainter& painter, int& row, int& y) {
    if (load_.Document().FolderMode && p_.folder.folderCompareRunning()) return;
    const int firstRow = row, yStart = y;
    paintRows(painter, row, y, paneState_.Geometry().paneBottom - std::max(paneState_.LineHeight(), 1));
    p_.folder.paintFolderSeparators(painter);
    paintMargins(painter, firstRow, yStart, y);
}

// Each row moves y one line height; rows past the row count leave their space blank but still use
// it. When only the selection is printed, rows selected in neither pane are passed over without
// moving y, so the selected rows close up.
void TPaneView::paintRows(QPainter& painter, int& row, int& y, int yEnd) {
    const int count = load_.Document().VisibleRowCount();
    const int lh = std::max(paneState_.LineHeight(), 1);
    // A page keeps the print font its window set.
    if (!p_.print.Printing()) painter.setFont(paneFont_);
    while (y < yEnd) {
        if (row < count) {
            if (p_.print.PrintSelectionOnly() && !rows().IsRowSelected(1, row) &&
                !rows().IsRowSelected(2, row)) {
                ++row;
                continue;
            }
            paintRow(painter, row, y);
        }
        ++row;
        y += lh;
    }
}

// Counts the row tops that lie above paneBottom minus one line height, the same rows paintRows
// starts: paneTop 40, paneBottom 440 and line height 16 give span 384 and 24 rows; a span of 390
// gives (390 + 15) / 16 = 25.
int TPaneView::fittingRows() const {
    const int lh = std::max(paneState_.LineHeight(), 1);
    const int span = paneState_.Geometry().paneBottom - lh - paneState_.Geometry().paneTop;
    return span <= 0 ? 0 : (span + lh - 1) / lh;
}

// The flag folds every paint event before afterPaint runs into a single call; afterPaint clears
// it.
void TPaneView::queuePostPaint() {
    if (postPaintQueued_) return;
    postPaintQueued_ = true;
    // Queued, so the work runs after the paint event has returned: afterPaint may lay out the
    // window again and repaint.
    QMetaObject::invokeMethod(&window_.frame(), [this] { afterPaint(); }, Qt::QueuedConnection);
}

void TPaneView::afterPaint() {
    postPaintQueued_ = false;
    // The geometry is a page's while a report runs.
    if (p_.print.Printing()) return;
    const TLayoutGeometry& g = paneState_.Geometry();
    if (viewType() != vtImage) {
        const int rows = fittingRows();
        lastPaintBottom_ = g.paneTop + rows * std::max(paneState_.LineHeight(), 1);
        // A new page height, or rows loaded or filtered since the last
        // paint, may need other line-number digits and another range.
        const int count = load_.Document().VisibleRowCount();
        // Only a changed page height or row count reworks the scroll range and line-number width.
        if (rows != visibleRows_ || count != paintedRowCount_) {
            if (rows != visibleRows_) p_.overview.markForRebuild();
            visibleRows_ = rows;
            paintedRowCount_ = count;
            updateRowRange();
        }
        // The bar shows whenever some row does not fit the page.
        const bool needed = rows < count;
        // The bar's hidden state equals needed only when it is wrong. Example: 30 rows and 24
        // fitting need the bar; if it is hidden it is shown, the layout is redone for the narrower
        // panes, and the panes repaint.
        if (needed == strip_.verticalBar()->isHidden()) {
            strip_.verticalBar()->setVisible(needed);
            layout_.arrangeLayout(viewType());
            repaintPanes();
        }
        if (!strip_.verticalBar()->isHidden()) {
            setScrollRange();
            // Blocked so setting the position emits no valueChanged and starts no scroll of its
            // own.
            const QSignalBlocker quiet(strip_.verticalBar());
            strip_.verticalBar()->setValue(paneState_.topRow(viewType()));
        }
        if (!singlePane() && AppSettings().GSShowDiffBar) p_.overview.updateOverviewBar();
        // The ruler is redrawn only when the horizontal position moved since it was last drawn.
        if (strip_.rulerShown() && window_.horizontalBar()->value() != rulerScrollPos_) {
            rulerScrollPos_ = window_.horizontalBar()->value();
            p_.readouts.redrawPaneRuler();
        }
    }
    p_.readouts.updateStatusBar();
    // A field the user types into keeps the focus until the editing ends.
    if (!strip_.detailsLineFocused() && p_.headers.FNEditPane() == 0)
        layout_.refocusMain();
    // The caret metrics are handed over after every paint, so they follow any layout change the
    // paint brought.
    load_.View()->LineEditor.SetCaretMetrics(&p_.textView, g.leftTextX, g.rightTextX, g.paneTop);
}

// Tag 1 repaints the middle strip and the panes; any other tag redraws the ruler. Tag and interval
// are then put back to 0 and 10 ms, so a caller who changed them for one shot leaves the defaults
// for the next.
void TPaneView::paintTimerTimer(QObject*) {
    paintTimer->stop();
    if (paintTimer->property("Tag").toInt() == 1) {
        strip_.midStrip()->update();
        repaintPanes();
    } else {
        p_.readouts.drawDPRuler(true);
    }
    paintTimer->setProperty("Tag", 0);
    paintTimer->setInterval(10);
}

// Only schedules repaints; nothing is scheduled while painting is locked.
void TPaneView::repaintPanes() {
    if (repaint_.PaintLock() > 0) return;
    if (rowArea_) rowArea_->update();
    strip_.midStrip()->update();
}

// ---- one row ------------------------------------------------------------------

int TPaneView::rowAscent() const {
    // The printer's ascent on paper, so the baseline matches the print font set on the page.
    return p_.print.Printing() ? p_.print.PrintAscent() : QFontMetrics(paneFont_).ascent();
}

const TCellText& TPaneView::rowCells() const { return p_.print.Printing() ? p_.print.PrintCells() : paneCells_; }

// A row present on one side only counts as differing; in the single-pane view no row does.
// RowResult 2 marks a modified row.
void TPaneView::paintRow(QPainter& painter, int row, int y) {
    const auto& r = rows();
    const auto& st = load_.Document();
    const auto& s = AppSettings();
    const auto& colors = config::CurrentColorSet();
    TRowLook look;
    look.leftMissing = r.IsRowMissing(1, row);
    look.rightMissing = r.IsRowMissing(2, row);
    look.rowModified = r.RowResult(row) == 2;
    look.rowDiffers = !singlePane() && (r.RowDiffers(row) || look.leftMissing != look.rightMissing);
    look.folderState = folderRows().RowFolderState(row);
    // Folder rows are drawn entirely by the folder view.
    if (st.FolderMode) {
        look.folderMode = true;
        p_.folder.paintFolderRow(painter, row, y, look);
        return;
    }

    const bool binary = st.BinaryMode != 0;
    QString texts[3];
    TCharFlags flags[3];
    bool ignoredEmpty = false;
    if (binary) {
        texts[1] = r.RowText(1, row);
        texts[2] = r.RowText(2, row);
        // A missing side is passed as null, so the other side's flags are worked out against
        // nothing.
        const QString* present[3] = {nullptr, look.leftMissing ? nullptr : &texts[1],
                                     look.rightMissing ? nullptr : &texts[2]};
        flags[1] = fillBinaryRowFlags(present[1], present[2], true, look.rowDiffers, s.BCHEXBytes);
        flags[2] = fillBinaryRowFlags(present[2], present[1], false, look.rowDiffers, s.BCHEXBytes);
        if (s.TEVisibleWS)
            for (int pane = 1; pane <= 2; ++pane) markVisibleBlanks(texts[pane], flags[pane], s.BCHEXBytes * 3 + 3);
    } else {
        TTextRowInput in;
        in.left = r.RowText(1, row);
        in.right = r.RowText(2, row);
        // The engine's character flags are passed only when the row has them; otherwise they stay
        // at their defaults.
        if (r.RowHasCharFlags(row)) {
            in.engineLeft = r.RowCharFlags(1, row);
            in.engineRight = r.RowCharFlags(2, row);
        }
        in.rowDiffers = look.rowDiffers;
        in.leftMissing = look.leftMissing;
        in.rightMissing = look.rightMissing;
        in.lineIndex = r.RowIndex(row);
        in.maxLineCount = st.MaxLineCount;
        if (st.IgnoredColumns.Active) {
            in.ignoredColumns = st.IgnoredColumns.Columns.data();
            in.ignoredColumnCount = engine::kMaskColumns;
        }
        TTextRowFlags f = fillTextRowFlags(in, s);
        // The text path may overrule rowDiffers; its answer decides the cell colours below.
        look.rowDiffers = f.rowDiffers;
        ignoredEmpty = f.ignoredEmptyRow;
        texts[1] = std::move(f.left);
        texts[2] = std::move(f.right);
        flags[1] = std::move(f.flagsLeft);
        flags[2] = std::move(f.flagsRight);
    }
    const engine::Editor& editor = load_.View()->LineEditor;
    // 0 when current-line highlighting is off or the caret is on another row; otherwise the
    // editor's active side.
    const int curLinePane = s.TEHLCurLine && editor.GetCaretRow() == row ? editor.ActiveSide : 0;

    // paintTextCells
    const TLayoutGeometry& g = paneState_.Geometry();
    const int cw = std::max(paneState_.CharWidth(), 1);
    const int lh = std::max(paneState_.LineHeight(), 1);
    const int firstCol = std::max(1, window_.horizontalBar()->value());
    // Index 0 is unused so a pane number indexes directly. The upper 16 bits hold the selection's
    // kind.
    const quint32 sel[3] = {0, r.RowSelectionRange(1, row), r.RowSelectionRange(2, row)};
    // A page of the selection alone draws no selection colours.
    const bool hasSelection = (sel[1] || sel[2]) && !p_.print.PrintSelectionOnly();
    const int ascent = rowAscent();
    for (int pane = 1; pane <= (singlePane() ? 1 : 2); ++pane) {
        const int visibleCols = pane == 1 ? g.visibleColsLeft : g.visibleColsRight;
        QString text = texts[pane];
        // Characters from firstCol + visibleCols onwards could not show and are dropped before
        // splitting into runs.
        if (text.size() > firstCol + visibleCols) text.truncate(firstCol + visibleCols);
        const int other = engine::PaneStores::OtherSide(pane);
        const int selThis = p_.print.PrintSelectionOnly() ? 0 : r.RowSelectionKind(pane, row);
        const int selOther = p_.print.PrintSelectionOnly() ? 0 : r.RowSelectionKind(other, row);
        const TCellChoice choice = cellColorsForPane(pane, selThis, selOther, look, colors);

        TRunStyle style;
        // Paper gets black text wherever the screen shows the plain colour.
        style.normalFont = p_.print.Printing() ? TColor(0) : colorOf(pane == 1 ? config::TextColL : config::TextColR);
        style.diffFont = choice.colors.font;
        style.cellBrush = ignoredEmpty ? colorOf(config::IgnBgCol) : choice.colors.brush;
        style.currentLine = curLinePane == pane;
        style.binaryView = binary;
        style.singlePaneView = singlePane();
        style.tabsAsBlanks = s.TCIgnAllBl || s.TCIgnLeadBl;
        style.firstColumn = firstCol;
        style.charWidth = cw;
        const int cellLeft = pane == 1 ? g.leftTextX : g.rightTextX;
        int cellEnd = pane == 1 ? g.columnEdges[5] + 1 : g.rightEdge;
        if (binary) {
            // A binary cell stops at the hex part's width, moved left by the scrolled columns: 16
            // bytes and char width 8 give (64 + 2) * 8 + 3 = 531 pixels, and at firstCol 3 the end
            // is cellLeft + 531 - 16.
            const int hexWidth = (s.BCHEXBytes * 4 + 2) * cw + 3;
            cellEnd = std::min(cellLeft + hexWidth - (firstCol - 1) * cw, cellEnd);
        }
        style.x0 = cellLeft + 1;
        style.rightLimit = cellEnd;
        const QRect cell(cellLeft, y, std::max(cellEnd - cellLeft, 0), lh);

        // With a selection the current-line highlight is off. A pane without its own selection
        // gets the mate colour, showing the other pane's selection.
        if (hasSelection) {
            style.currentLine = false;
            style.selectionBrush = colorOf(sel[pane] ? config::SelTxtBgCol : config::SelMateBgCol);
            style.selection = sel[pane];
            if (!binary && (sel[pane] >> 16) == engine::kSelectionToEnd) {
                const int length = int(std::min<qsizetype>(texts[pane].size(), firstCol + visibleCols));
                // A to-end selection is filled from after the visible text to the cell end: length
                // 10, firstCol 1 and char width 8 start it at cellLeft + 64; it never starts left
                // of the cell.
                const int from = std::max(cellLeft, cellLeft + (length - firstCol - 1) * cw);
                painter.fillRect(QRect(from, y, cellEnd - from, lh), ToQColor(style.selectionBrush));
            }
        } else if (!binary) {
            // Without a selection a text cell is filled whole; a binary cell gets no fill here and
            // its runs fill their own rectangles.
            painter.fillRect(cell, ToQColor(style.currentLine ? colorOf(config::HLCurLineCol) : style.cellBrush));
        }
        if (text.isEmpty()) continue;

        painter.save();
        // Clipped to the cell so no run spills into a margin or the other pane.
        painter.setClipRect(cell);
        for (const TCharRun& run : splitCharRuns(text, flags[pane], style, colors)) {
            painter.fillRect(QRect(run.x, y, run.count * cw, lh), ToQColor(run.brush));
            painter.setPen(ToQColor(runPen(run)));
            rowCells().Draw(painter, run.x, y + ascent, run.text, run.underline);
        }
        painter.restore();
    }
}

// ---- margins and arrows -------------------------------------------------------

void TPaneView::paintMargins(QPainter& painter, int firstRow, int yStart, int yEnd) {
    const auto& s = AppSettings();
    const TLayoutGeometry& g = paneState_.Geometry();
    const auto& e = g.columnEdges;
    const int top = g.paneTop - 1, bottom = g.paneBottom + 1;
    const int printShift = p_.print.Printing() ? 1 : 0;

    // A modified pane on screen, with TEMarkMod on, gets a two-pixel mark: the blended colour at x
    // and TEModCol at x + 1. Otherwise a single plain margin line is drawn.
    auto modifiedMark = [&](int pane, int x) {
        if (!p_.print.Printing() && s.TEMarkMod && engine::fccTabs().IsPaneModified(pane)) {
            vline(painter, x, top, bottom, config::BlendColors(kModMarkGrey, TColor(s.TEModCol), 96));
            vline(painter, x + 1, top, bottom, TColor(s.TEModCol));
        } else {
            vline(painter, x, top, bottom, kMarginLine);
        }
    };

    // Without line numbers only the marks are drawn, one pixel further left when there is no diff
    // bar.
    if (!s.GSLineNr) {
        const int shift = g.diffBarWidth > 0 ? 0 : 1;
        modifiedMark(1, e[1] - shift);
        if (!singlePane()) modifiedMark(2, e[7] - shift);
        return;
    }

    const int lh = std::max(paneState_.LineHeight(), 1);
    const int count = load_.Document().VisibleRowCount();
    const int ascent = rowAscent();
    if (!p_.print.Printing()) painter.setFont(paneFont_);
    struct Column {
        int pane, left, right, textX;
    };
    // The left numbers start right of the diff bar; the right ones right of columnEdges[6], their
    // text inset by DpiPx2 + 1.
    std::vector<Column> columns{{1, e[0] + g.diffBarWidth + 1, e[1] - 1, e[0] + g.diffBarWidth + 2}};
    if (!singlePane())
        columns.push_back({2, e[6] + 1, e[7], e[6] + config::Helpers().DpiPx2 + 1 - printShift});
    for (const Column& c : columns) {
        // The background covers only yStart .. yEnd, the band of the rows that were painted.
        painter.fillRect(QRect(c.left, yStart, c.right - c.left, yEnd - yStart), ToQColor(colorOf(config::LNumBgCol)));
        int row = firstRow;
        // The same skip as paintRows: unselected rows do not move y when only the selection is
        // printed, so each number stays beside its row.
        for (int y = yStart; y < yEnd && row < count; ++row) {
            if (p_.print.PrintSelectionOnly() && !rows().IsRowSelected(1, row) && !rows().IsRowSelected(2, row))
                continue;
            // A page of the selection alone shows it without its colours.
            const bool selected = !p_.print.PrintSelectionOnly() && rows().IsRowSelected(c.pane, row);
            if (selected)
                painter.fillRect(QRect(c.left, y, c.right - c.left, lh), ToQColor(colorOf(config::SelLnBgCol)));
            // The number colour is adjusted to stay readable on its background.
            painter.setPen(ToQColor(selected ? ReadableTextOn(colorOf(config::SelLnCol), colorOf(config::SelLnBgCol))
                                             : ReadableTextOn(colorOf(config::LNumCol), colorOf(config::LNumBgCol))));
            painter.drawText(QPoint(c.textX, y + ascent), rows().RowNumberText(c.pane, row));
            y += lh;
        }
    }
    // The separators are drawn after the number columns so they lie over the fills.
    vline(painter, e[0] + g.diffBarWidth, top, bottom, kMarginLine);
    modifiedMark(1, e[1] - 1 + printShift);
    if (!singlePane()) {
        vline(painter, e[6], top, bottom, kMarginLine);
        modifiedMark(2, e[7] + printShift);
    }
}

// Arrows show only in the two-pane view on screen, unlocked, outside the image view, after a
// folder comparison has finished and, for files, when both paths are set.
void TPaneView::paintMidStrip(QPainter& painter) {
    const auto& st = load_.Document();
    if (singlePane() || p_.print.Printing() || viewType() == vtImage || repaint_.PaintLock() > 0) return;
    if (st.FolderMode && p_.folder.folderCompareRunning()) return;
    if (!st.FolderMode && (st.FilePaths[1].isEmpty() || st.FilePaths[2].isEmpty())) return;
    const QList<QImage>* icons = p_.toolImages.ImageList(32);
    if (!icons) return;
    const TLayoutGeometry& g = paneState_.Geometry();
    const int lh = std::max(paneState_.LineHeight(), 1);
    const int count = st.VisibleRowCount();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    int row = std::max(paneState_.topRow(viewType()) - 1, 0);
    for (int y = g.paneTop; y < g.paneBottom - lh && row < count; ++row, y += lh) {
        // Only differing rows get an arrow; in folder mode only rows whose folder state is 0.
        if (!rows().RowDiffers(row)) continue;
        if (st.FolderMode && folderRows().RowFolderState(row) != 0) continue;
        const auto& f = folderRows();
        const int newer = access::FZCompareFileTimeSpans(f.RowFileTime(1, row), f.RowTimeSpan(1, row),
                                                         f.RowFileTime(2, row), f.RowTimeSpan(2, row));
        // Icon 12 points at a newer left file, icon 11 at a newer right one.
        const int icon = newer < 0 ? 12 : newer > 0 ? 11 : -1;
        if (icon < 0 || icon >= icons->size()) continue;
        // Scaled into the row like the folder pictures, centred in the strip.
        const int side = std::min(lh, std::max(g.mid.width(), 1));
        painter.drawImage(QRect((g.mid.width() - side) / 2, y - g.paneTop, side, side), icons->at(icon));
    }
}

// ---- scroll range and pixel scrolling -------------------------------------------------

void TPaneView::setScrollRange() {
    // With 100 rows, 24 fitting and top row 5 the range is 1 .. 77. With 10 rows the maximum is 24
    // and the range 1 .. 1. A top row beyond the row count still lies in the range.
    const int count = load_.Document().VisibleRowCount();
    const int page = std::max(visibleRows_, 1);
    const int top = paneState_.topRow(viewType());
    // The bar's range runs over first visible rows: the last one shows the
    // last page.
    const int maximum = std::max({count, visibleRows_, top});
    const QSignalBlocker quiet(strip_.verticalBar());
    strip_.verticalBar()->setRange(1, std::max(1, maximum - page + 1));
    strip_.verticalBar()->setPageStep(page);
    strip_.verticalBar()->setSingleStep(1);
}

// True only when a new line-number width made the layout be redone.
bool TPaneView::updateRowRange() {
    setScrollRange();
    // The rows changed: the caret's row number may name another row now.
    p_.readouts.refreshReadouts();
    if (!AppSettings().GSLineNr) return false;
    auto& r = rows();
    r.UpdateLineNumberWidth(load_.Document().FolderMode != 0);
    // Compared with what the layout was made for: a row filter may have
    // changed the width since.
    if (r.LineNumberWidth == laidOutDigits_) return false;
    laidOutDigits_ = r.LineNumberWidth;
    layout_.arrangeLayout(viewType());
    repaintPanes();
    return true;
}

// The last top row that still fills a page: 100 rows and 24 fitting give 77, which setTopRow
// clamps to.
void TPaneView::setFirstVisibleRow(int row) {
    const int count = load_.Document().VisibleRowCount();
    const int last = std::max(count - std::max(visibleRows_, 1) + 1, 1);
    paneState_.setTopRow(viewType(), row, last);
}

// Moves the pixels already drawn by dx, dy and repaints only what was uncovered. left is the first
// x that moves, never left of the diff bar.
void TPaneView::scrollPanes(int left, int dx, int dy) {
    if (!rowArea_ || (dx == 0 && dy == 0)) return;
    const TLayoutGeometry& g = paneState_.Geometry();
    const QPoint origin = rowArea_->pos();
    // The panes left and right of the middle strip scroll on their own:
    // a control lying over a scrolled rectangle would make Qt repaint it all.
    std::vector<QRect> panes;
    const int from = std::max(left, g.diffBarWidth);
    // Only the band that holds whole rows moves: the strip under the last
    // row is never drawn on, and moved up it would cover part of a row
    // that the update below does not repaint in full.
    const int rowsBottom =
        std::min(g.paneTop + fittingRows() * std::max(paneState_.LineHeight(), 1), g.paneBottom) - 1;
    if (singlePane() || strip_.midStrip()->isHidden()) {
        panes.push_back(QRect(QPoint(from, g.paneTop), QPoint(g.rightEdge - 1, rowsBottom)));
    } else {
        const QRect mid = strip_.midStrip()->geometry();
        panes.push_back(QRect(QPoint(from, g.paneTop), QPoint(mid.left() - 1, rowsBottom)));
        panes.push_back(QRect(QPoint(mid.right() + 1, g.paneTop), QPoint(g.rightEdge - 1, rowsBottom)));
    }
    if (dy != 0 && !strip_.midStrip()->isHidden()) {
        // The middle strip moves only vertically, over its 32-pixel width and no lower than the
        // band of whole rows.
        const QRect strip(0, 0, 32, std::min(rowsBottom + 1 - g.paneTop, strip_.midStrip()->height()));
        strip_.midStrip()->scroll(0, dy, strip);
        strip_.midStrip()->update(strip);
    }
    for (const QRect& pane : panes) {
        if (pane.width() <= 0 || pane.height() <= 0) continue;
        const QRect local = pane.translated(-origin);
        rowArea_->scroll(dx, dy, local);
        QRect uncovered;
        if (dy != 0) {
            uncovered = dy > 0 ? QRect(local.left(), local.top(), local.width(), dy)
                               : QRect(local.left(), local.bottom() + 1 + dy, local.width(), -dy);
            // One pixel above and below the uncovered band is redrawn as well, for row edges cut
            // by the move.
            uncovered.adjust(0, -1, 0, 1);
        } else {
            uncovered = dx > 0 ? QRect(local.left(), local.top(), dx, local.height())
                               : QRect(local.right() + 1 + dx, local.top(), -dx, local.height());
            // A horizontal move also redraws 23 pixels left of the uncovered band.
            uncovered.adjust(-23, 0, 0, 0);
        }
        // The repaint never reaches outside the moved pane, beyond its one-pixel border.
        rowArea_->update(uncovered & local.adjusted(0, -1, 0, 1));
    }
    // The caret's pixels moved with the rows: where they went is redrawn.
    if (p_.textView.CaretVisible())
        rowArea_->update(p_.textView.caretRect().translated(dx, dy).translated(-origin));
}

}  // namespace tandex::ui
