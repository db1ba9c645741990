// Painting the folder view: the rows of the tree and the list view with
// their guide lines, icons and info columns, the column separators, and
// the column header above them.

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <functional>

#include "access/archive_paths.h"
#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/local_names.h"
#include "config/sys_helpers.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "folder_view_seam.h"
#include "folder_view.h"
// The column header widget (row_area.h) still hands its paints to the view
// through the window.
#include "main_window.h"
#include "image_view.h"
#include "menus_toolbar.h"
#include "navigation.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "print_commands.h"
#include "select_commands.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "print_seams.h"
#include "row_area.h"
#include "flat_button.h"
#include "form_layout.h"
#include "row_paint.h"

namespace tandex::ui {

namespace {

using config::AppSettings;

// Paints the folder comparison view: its rows, its column separators and the header above them.
// For each row, paintFolderRow prepares both panes' names. In tree view it then paints name cells
// indented by depth, the size, time and attribute columns, guide lines and icons. In list view it
// paints character-difference runs for differing rows present on both sides, and plain cells
// otherwise. All cell painters take their colours from folderCellChoice and clip each draw to its
// pane's cell. THeaderBar forwards its section paints and mouse moves to HC1DrawSection and
// HC1MouseMove, which draw each section and keep one tooltip hint per section.
TColor colorOf(int index) { return paintColor(config::CurrentColorSet(), index); }

constexpr TColor kTreeLineGrey = 0x808080;
constexpr TColor kSeparatorGrey = 0xC0C0C0;

// An index outside 0..FolderEntryCount-1 gives false, which also ends the guide line at that
// level.
bool entryHasNextSibling(const engine::PaneStores& st, int entry) {
    if (entry < 0 || entry >= st.FolderEntryCount) return false;
    // Written to both panes alike; an absent side holds the shared empty record.
    return st.FolderEntries[1][entry]->HasNextSibling || st.FolderEntries[2][entry]->HasNextSibling;
}

}  // namespace

// Run state 2 is the one the services interface gives while a comparison fills the stores.
bool TFolderView::folderCompareRunning() const { return folderView().FolderRunState() == 2; }

// ---- one folder row -----------------------------------------------------------------

void TFolderView::paintFolderRow(QPainter& painter, int row, int y, const TRowLook& look) {
    const auto& s = AppSettings();
    const auto& r = shown_.Rows();
    const auto& f = shown_.FolderRows();
    TFolderRowPaint p;
    p.row = row;
    p.y = y;
    p.look = look;
    for (int pane = 1; pane <= 2; ++pane) {
        // One character stands for each byte of a name that is not UTF-8,
        // so that the columns stay where they are.
        QString text = config::LocalNameShownInColumns(r.RowText(pane, row));
        // A placeholder is cleared so nothing is drawn for it, but the flag is kept so the info
        // columns and icons treat that side as absent.
        p.placeholder[pane] = isPlaceholderText(text);
        if (p.placeholder[pane]) text.clear();
        p.texts[pane] = text;
    }
    // A negative depth counts as 0; the tree indent is depth * 2 + 3 characters, so depth 1 gives
    // 5 character widths before the name.
    const int depth = std::max(f.RowFolderDepth(row), 0);
    if (s.FCTreeView) {
        // The order matters: cells fill the backgrounds first, then the info columns, guide lines
        // and icons are drawn over them.
        paintFolderCells(painter, p, depth * 2 + 3);
        paintInfoColumns(painter, p);
        // On paper the lines sit a little lower, level with the larger icons.
        paintTreeLines(painter, row, peers_.print.Printing() ? y + 2 : y);
        paintFolderIcons(painter, p, depth);
    } else if (look.rowDiffers && r.IsRowOnBothSides(row)) {
        const TLayoutGeometry& g = paneState_.Geometry();
        // The path starts where the info text ends: measured on the texts,
        // so that a time format of another width still marks the whole path.
        const int entry = f.FolderRowEntry(row);
        // The shorter info text plus one: left 19 and right 21 characters give 20.
        const int infoWidth =
            int(std::min(f.FolderEntryInfoText(1, entry).size(), f.FolderEntryInfoText(2, entry).size())) + 1;
        paintCharDiffCells(painter, p, p.texts[1], p.texts[2], g.leftTextX + 1, g.rightTextX + 1, true,
                           g.visibleColsLeft, g.visibleColsRight, infoWidth);
    } else {
        paintFolderCells(painter, p, 0);
    }
}

TCellChoice TFolderView::folderCellChoice(int pane, const TFolderRowPaint& p) const {
    const auto& r = shown_.Rows();
    // While only the selection is printed, both selection kinds count as 0, so no selection
    // colours are used.
    const int selThis = peers_.print.PrintSelectionOnly() ? 0 : r.RowSelectionKind(pane, p.row);
    const int selOther = peers_.print.PrintSelectionOnly()
                             ? 0
                             : r.RowSelectionKind(engine::PaneStores::OtherSide(pane), p.row);
    return cellColorsForPane(pane, selThis, selOther, p.look, config::CurrentColorSet());
}

// indent 0 means list view; a positive indent is tree view, with that many character widths before
// the name.
void TFolderView::paintFolderCells(QPainter& painter, const TFolderRowPaint& p, int indent) {
    const TLayoutGeometry& g = paneState_.Geometry();
    const auto& e = g.columnEdges;
    const int cw = std::max(paneState_.CharWidth(), 1);
    const int lh = std::max(paneState_.LineHeight(), 1);
    // The first visible column is 1-based and taken from the horizontal scroll bar, never below 1.
    const int firstCol = std::max(1, c_.hScrollBar->value());
    const int ascent = peers_.panes.rowAscent();
    const bool tree = indent > 0;
    const bool eitherMissing = p.look.leftMissing || p.look.rightMissing;
    for (int pane = 1; pane <= (mode_.SinglePane() ? 1 : 2); ++pane) {
        const TCellChoice choice = folderCellChoice(pane, p);
        const int textX = pane == 1 ? g.leftTextX : g.rightTextX;
        // The left cell ends one pixel past column edge 5, the right cell at the view's right
        // edge.
        const int cellEnd = pane == 1 ? e[5] + 1 : g.rightEdge;
        painter.fillRect(QRect(textX, p.y, std::max(cellEnd - textX, 0), lh + 1), ToQColor(choice.colors.brush));

        const QString& full = p.texts[pane];
        // A folder row is selected as a whole line.
        const bool selected = choice.sel == 1;
        if (selected) {
            const int nameX = pane == 1 ? e[1] : e[7];
            // The band starts at the name and runs to one character past the visible end of the
            // name plus DpiPx2, capped at cellEnd. With nameX 100, cw 8, firstCol 1 and a
            // 10-character name, it spans 100 to 188 + DpiPx2.
            const int from = std::max(nameX + (1 - firstCol) * cw, nameX);
            const int to = std::min(nameX + (int(full.size()) + 1 - firstCol) * cw + config::Helpers().DpiPx2, cellEnd);
            if (to > from)
                painter.fillRect(QRect(from, p.y, to - from, lh),
                                 ToQColor(colorOf(choice.mate != 0 ? config::SelMateBgCol : config::SelTxtBgCol)));
        }

        // Columns scrolled off to the left are dropped: firstCol 3 drops the first two characters.
        QString text = full.mid(firstCol - 1);
        int x = textX + 1;
        if (tree) {
            // Where the entry is absent its info columns stay empty: the
            // status after the name ("[File not found]") may run across them.
            const bool absent = pane == 1 ? p.look.leftMissing || p.placeholder[1]
                                          : p.look.rightMissing || p.placeholder[2];
            // A present entry's name stops at edge 2 (left) or 8 (right), where the info columns
            // begin.
            const int nameEnd = absent ? cellEnd : pane == 1 ? e[2] : e[8];
            const int nameWidth = nameEnd - (pane == 1 ? e[1] : e[7]);
            // The room in characters minus the indent: nameWidth 200 with cw 8 gives 25, so indent
            // 5 leaves 20 characters.
            text.truncate(std::max(nameWidth / cw - indent, 0));
            x = textX + indent * cw;
        } else {
            const int visible = pane == 1 ? g.visibleColsLeft : g.visibleColsRight;
            text.truncate(std::max(visible, 0));
        }
        // The background is already filled, so an empty text needs nothing more.
        if (text.isEmpty()) continue;
        const TCellColors name = folderNameColors(choice, eitherMissing, config::CurrentColorSet());
        const TColor font = ReadableTextOn(name.font, name.brush);
        painter.save();
        // The clip keeps a long name inside its own cell, so it cannot run into the other pane.
        painter.setClipRect(QRect(textX, p.y, std::max(cellEnd - textX, 0), lh));
        painter.setPen(ToQColor(font));
        peers_.panes.rowCells().Draw(painter, x, p.y + ascent, text);
        painter.restore();
    }
}

// Fills both panes' backgrounds, then draws each run from splitCharDiffRuns at the same column in
// both texts, coloured by whether it differs. With fromFirstVisible false, as for the info
// columns, column 1 sits at the given x and scrolling is ignored.
void TFolderView::paintCharDiffCells(QPainter& painter, const TFolderRowPaint& p, const QString& left,
                                 const QString& right, int xLeft, int xRight, bool fromFirstVisible,
                                 int visibleLeft, int visibleRight, int infoWidth) {
    const TLayoutGeometry& g = paneState_.Geometry();
    const int cw = std::max(paneState_.CharWidth(), 1);
    const int lh = std::max(paneState_.LineHeight(), 1);
    const int ascent = peers_.panes.rowAscent();
    const int panes = mode_.SinglePane() ? 1 : 2;
    const int xs[3] = {0, xLeft, xRight};
    const int ends[3] = {0, g.columnEdges[5] + 1, g.rightEdge};
    bool selected[3] = {false, false, false};
    TColor brushes[3] = {0, 0, 0};
    for (int pane = 1; pane <= panes; ++pane) {
        const TCellChoice choice = folderCellChoice(pane, p);
        brushes[pane] = choice.colors.brush;
        painter.fillRect(QRect(xs[pane] - 1, p.y, std::max(ends[pane] - xs[pane] + 1, 0), lh + 1),
                         ToQColor(choice.colors.brush));
        // Here any non-zero selection kind counts as selected; paintFolderCells draws its band
        // only for kind 1.
        selected[pane] = !peers_.print.PrintSelectionOnly() && shown_.Rows().RowSelectionKind(pane, p.row) != 0;
    }
    const int first = fromFirstVisible ? std::max(1, c_.hScrollBar->value()) : 1;
    const bool folderRow = p.look.folderState != 0;
    const QString* texts[3] = {nullptr, &left, &right};
    for (const TCharDiffRun& run : splitCharDiffRuns(left, right, first, visibleLeft, visibleRight, infoWidth)) {
        for (int pane = 1; pane <= panes; ++pane) {
            // A run past the end of the shorter text gives an empty piece, which is skipped only
            // for that pane.
            const QString piece = texts[pane]->mid(run.column - 1, run.count);
            if (piece.isEmpty()) continue;
            // Run column 5 with first 3 and cw 8 is drawn 16 pixels right of the pane's x.
            const int x = xs[pane] + (run.column - first) * cw;
            painter.save();
            painter.setClipRect(QRect(xs[pane] - 1, p.y, std::max(ends[pane] - xs[pane] + 1, 0), lh));
            painter.setPen(ToQColor(ReadableTextOn(
                charDiffRunFont(pane, run.differs, selected[pane], folderRow, config::CurrentColorSet()), brushes[pane])));
            peers_.panes.rowCells().Draw(painter, x, p.y + ascent, piece);
            painter.restore();
        }
    }
}

// The three info columns are drawn after the name cells.
void TFolderView::paintInfoColumns(QPainter& painter, const TFolderRowPaint& p) {
    const auto& s = AppSettings();
    const auto& f = shown_.FolderRows();
    const auto& e = paneState_.Geometry().columnEdges;
    const int cw = std::max(paneState_.CharWidth(), 1);
    const int lh = std::max(paneState_.LineHeight(), 1);
    const int ascent = peers_.panes.rowAscent();
    const bool absent[3] = {false, p.look.leftMissing || p.placeholder[1], p.look.rightMissing || p.placeholder[2]};
    // When both sides are present on a file row, or FCHLFldDif is set, columns are compared
    // character by character; otherwise each side is painted in one colour.
    const bool marked = (!p.look.leftMissing && !p.look.rightMissing && p.look.folderState == 0) || s.FCHLFldDif;
    // section is the left pane's column edge index, and the right pane uses section + 6; width, in
    // characters, cuts the text and sizes the clip.
    struct Column {
        bool shown;
        int section;
        int width;
        std::function<QString(int)> text;
    };
    const Column columns[] = {
        {s.FCShowSize, 2, 14, [&](int pane) { return f.FolderRowSizeText(pane, p.row); }},
        {s.FCShowDT, 3, 24,
         [&](int pane) { return QStringLiteral(" ") + f.FolderRowTimeText(pane, p.row); }},
        {s.FCShowAttr, 4, 5, [&](int pane) { return access::FZAttrText(f.FolderRowAttributes(pane, p.row)); }},
    };
    for (const Column& c : columns) {
        if (!c.shown) continue;
        QString texts[3];
        for (int pane = 1; pane <= 2; ++pane)
            if (!absent[pane]) texts[pane] = c.text(pane).left(c.width);
        const int xLeft = e[size_t(c.section)], xRight = e[size_t(c.section + 6)];
        if (marked) {
            paintCharDiffCells(painter, p, texts[1], texts[2], xLeft, xRight, false, c.width, c.width, 0);
            continue;
        }
        for (int pane = 1; pane <= (mode_.SinglePane() ? 1 : 2); ++pane) {
            const TCellChoice choice = folderCellChoice(pane, p);
            TColor font = choice.colors.font;
            // A row missing on either side takes the orphaned colour; otherwise an unselected cell
            // takes its pane's text colour, kind 2 takes SelFldCol, and any other kind keeps the
            // chosen font colour.
            if (p.look.leftMissing || p.look.rightMissing)
                font = colorOf(config::OrphanedCol);
            else if (choice.sel == 0)
                font = colorOf(pane == 1 ? config::TextColL : config::TextColR);
            else if (choice.sel == 2)
                font = colorOf(config::SelFldCol);
            if (texts[pane].isEmpty()) continue;
            const int x = pane == 1 ? xLeft : xRight;
            painter.save();
            painter.setClipRect(QRect(x, p.y, c.width * cw, lh));
            painter.setPen(ToQColor(ReadableTextOn(font, choice.colors.brush)));
            peers_.panes.rowCells().Draw(painter, x, p.y + ascent, texts[pane]);
            painter.restore();
        }
    }
}

// Walks up from the row's entry and records, per level and deepest first, whether there is a next
// sibling. The parent is taken from pane 1, or from pane 2 when pane 1 has none. The walk stops
// after depth levels or at entry -1, so next can be shorter than depth.
void TFolderView::paintTreeLines(QPainter& painter, int row, int y) {
    const auto& f = shown_.FolderRows();
    const int depth = f.RowFolderDepth(row);
    if (depth <= 0) return;
    std::vector<bool> next;
    int entry = f.FolderRowEntry(row);
    for (int level = depth; level >= 1 && entry >= 0; --level) {
        next.push_back(entryHasNextSibling(shown_.Document(), entry));
        const int parent = f.FolderEntryParent(1, entry);
        entry = parent >= 0 ? parent : f.FolderEntryParent(2, entry);
    }
    const auto& h = config::Helpers();
    TTreeMetrics m;
    m.y = y;
    m.lineHeight = std::max(paneState_.LineHeight(), 1);
    m.charWidth = std::max(paneState_.CharWidth(), 1);
    m.dpiPx2 = h.DpiPx2;
    m.dpiPx3 = h.DpiPx3;
    m.dpiPx8 = config::ScaleDpi(8);
    const QColor grey = ToQColor(kTreeLineGrey);
    painter.save();
    // Antialiasing is turned off so the circles are drawn without blended edges, like the
    // one-pixel fills.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int pane = 1; pane <= (mode_.SinglePane() ? 1 : 2); ++pane) {
        m.textX = pane == 1 ? paneState_.Geometry().leftTextX : paneState_.Geometry().rightTextX;
        const TTreeLines lines = treeLinePrimitives(depth, next, m);
        // The end points are exclusive, as the line and ellipse calls the
        // coordinates were worked out for.
        for (const TTreeSegment& l : lines.lines) {
            // A segment with equal x is a vertical one-pixel line; any other is horizontal. Its
            // length is the plain difference because the end point is excluded.
            if (l.x1 == l.x2)
                painter.fillRect(QRect(l.x1, l.y1, 1, l.y2 - l.y1), grey);
            else
                painter.fillRect(QRect(l.x1, l.y1, l.x2 - l.x1, 1), grey);
        }
        painter.setPen(grey);
        painter.setBrush(grey);
        for (const TTreeSegment& c : lines.circles)
            painter.drawEllipse(QRect(c.x1, c.y1, c.x2 - c.x1 - 1, c.y2 - c.y1 - 1));
    }
    painter.restore();
}

int TFolderView::folderRowIconRole(int pane, int row, bool placeholder) const {
    const auto& f = shown_.FolderRows();
    const int state = f.RowFolderState(row);
    // Only file rows (state 0) can get the archive icon, decided by the pane's own path.
    const bool archive = state == 0 && access::FZIsArchiveFile(f.FolderRowPath(pane, row));
    return folderIconRole(state, placeholder, f.FolderRowStatus(pane, row), archive);
}

void TFolderView::paintFolderIcons(QPainter& painter, const TFolderRowPaint& p, int depth) {
    const QList<QImage>* icons = peers_.toolImages.ImageList(32);
    // Without the 32-pixel list, no icons are drawn.
    if (!icons) return;
    const int lh = std::max(paneState_.LineHeight(), 1);
    const int cw = std::max(paneState_.CharWidth(), 1);
    const int gap = peers_.print.Printing() ? std::max(cw / 4, 1) : config::Helpers().DpiPx2;
    // On paper: 22 screen pixels square where the row is high enough.
    const int side = peers_.print.Printing() ? report().ScreenToUnits(22, 22).y() : lh;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int pane = 1; pane <= (mode_.SinglePane() ? 1 : 2); ++pane) {
        const int role = folderRowIconRole(pane, p.row, p.placeholder[pane]);
        if (role < 0 || role >= icons->size()) continue;
        const int textX = pane == 1 ? paneState_.Geometry().leftTextX : paneState_.Geometry().rightTextX;
        // The same indent paintFolderCells uses in tree view, so the icon lines up with the name's
        // start.
        const int nameX = textX + (depth * 2 + 3) * cw;
        painter.drawImage(folderIconBox(nameX, p.y, lh, side, gap), icons->at(role));
    }
    painter.restore();
}

void TFolderView::paintFolderSeparators(QPainter& painter) {
    const auto& s = AppSettings();
    // Separators are drawn only in tree view with folder mode set.
    if (!shown_.Document().FolderMode || !s.FCTreeView) return;
    const TLayoutGeometry& g = paneState_.Geometry();
    const bool shown[] = {s.FCShowSize, s.FCShowDT, s.FCShowAttr};
    const QColor grey = ToQColor(kSeparatorGrey);
    for (int i = 2; i <= 10; ++i) {
        // Sections 2..4 are the left info columns and 8..10 the right ones, mapped to 0..2 of
        // shown; i = 9 gives 1 (time), and 5, 6 and 7 give -1.
        const int info = i <= 4 ? i - 2 : i >= 8 ? i - 8 : -1;
        if (info < 0 || !shown[info] || g.sectionWidths[size_t(i)] <= 0) continue;
        // In single-pane mode no section from 6 on is drawn, which leaves out every right-pane
        // separator.
        if (mode_.SinglePane() && i >= 6) continue;
        painter.fillRect(QRect(g.columnEdges[size_t(i)], g.paneTop, 1, g.paneBottom - g.paneTop), grey);
    }
}

// ---- the column header ----------------------------------------------------------------

void TFolderView::HC1DrawSection(QPainter& painter, int section, const QRect& rect, bool pressed) {
    // A pressed section takes pressedHeaderColor of the header background; the others take the
    // status line background.
    const TColor brush = pressed ? pressedHeaderColor(colorOf(config::HeadLnBgCol)) : colorOf(config::StatLnBgCol);
    painter.save();
    painter.setPen(ToQColor(kSeparatorGrey));
    painter.setBrush(ToQColor(brush));
    // Left, top to right + 1, bottom with the far ends left out.
    painter.drawRect(QRect(rect.left(), rect.top(), rect.width(), rect.height() - 1));
    const QString caption = c_.HC1->model()->headerData(section, Qt::Horizontal).toString();
    if (rect.width() > 0 && !caption.isEmpty()) {
        const QFontMetrics fm(painter.font());
        // The caption is centred: left 0, right 99 and a 40-pixel caption give x = 49 - 20 = 29.
        int x = rect.left() + (rect.right() - rect.left()) / 2 - fm.horizontalAdvance(caption) / 2;
        // The section at the view's far left is shifted right by half the difference bar's width.
        if (rect.left() == 0 && c_.HC1->sectionViewportPosition(section) == 0) x += paneState_.Geometry().diffBarWidth / 2;
        painter.setPen(Qt::black);
        painter.drawText(QPoint(x, rect.top() + fm.ascent()), caption);
    }
    painter.restore();
}

void TFolderView::HC1MouseMove(int x) {
    std::vector<int> lefts;
    for (int i = 0; i < c_.HC1->count(); ++i) lefts.push_back(c_.HC1->sectionViewportPosition(i));
    const int section = headerSectionAt(lefts, x);
    // Tag holds the section hinted last; the tooltip is only replaced when the pointer enters
    // another section, and the old one is hidden first.
    if (c_.HC1->property("Tag").toInt() == section) return;
    QToolTip::hideText();
    c_.HC1->setProperty("Tag", section);
    c_.HC1->setToolTip(headerSectionHint(section));
}

void THeaderBar::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // Without a main window, Qt's own painting is used; pressed_ marks the section held down.
    if (!main_) return QHeaderView::paintSection(painter, rect, logicalIndex);
    main_->FolderView().HC1DrawSection(*painter, logicalIndex, rect, logicalIndex == pressed_);
}

void THeaderBar::mouseMoveEvent(QMouseEvent* event) {
    if (main_) main_->FolderView().HC1MouseMove(int(event->position().x()));
    QHeaderView::mouseMoveEvent(event);
}

void THeaderBar::mousePressEvent(QMouseEvent* event) {
    // The pressed section is recorded and the viewport repainted before Qt handles the press.
    pressed_ = logicalIndexAt(event->position().toPoint());
    viewport()->update();
    QHeaderView::mousePressEvent(event);
}

void THeaderBar::mouseReleaseEvent(QMouseEvent* event) {
    // -1 marks no pressed section, so every section repaints in its normal colour.
    pressed_ = -1;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}

}  // namespace tandex::ui
