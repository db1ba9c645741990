// The panes' mouse: clicks become caret positions and selections, a drag
// extends the selection and scrolls when it leaves the panes, the middle
// button scrolls, long rows show their whole text in the hover window,
// links open on a double click, and the pick mode completes on a click
// (the similarity of two lines).
//
// Qt reports a double click as press, release, double click, release: the
// double click stands in for the second press, so no press needs to be
// swallowed after it.

#include "pane_mouse.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/line_keys.h"
#include "engine/compare_settings.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "flat_button.h"
#include "folder_view.h"
#include "hover_text.h"
#include "jobs/pair_load.h"
#include "key_handling.h"
#include "menus_toolbar.h"
#include "navigation.h"
#include "pane_view.h"
#include "readouts.h"
#include "row_area.h"
#include "row_paint.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "window_services.h"

namespace tandex::ui {

namespace {

using config::AppSettings;

// The pickPurpose value for the F8 line-similarity pick; any other purpose in the folder view
// completes a folder pick.
constexpr int kPickSimilarity = 2;
// Passed as is to resetSelectButtons on each press that lands on a row.
constexpr int kAllSelectButtons = 15;

// The free view always shows long rows in the hover window; the folder, text and binary views
// follow their own settings, and any other view never does.
bool hoverTextOn(int viewType) {
    const auto& s = AppSettings();
    switch (viewType) {
    case vtFree: return true;
    case vtFolder: return s.FCHoverText;
    case vtText: return s.TCHoverText;
    case vtBinary: return s.BCHoverText;
    default: return false;
    }
}

// Timers carry their state in the Tag property: for T_WHEEL the rows per tick and the direction (0
// for none), for the triple-click timer 1 after a double click.
int tagOf(const QTimer* timer) { return timer->property("Tag").toInt(); }

}  // namespace

int TPaneMouse::viewType() const { return viewMode_.Type(); }
TRowArea* TPaneMouse::rowArea() const { return p_.paneView.RowArea(); }

void TPaneMouse::createMouseControls() {
    T_WHEEL = new QTimer(&window_.frame());
    T_WHEEL->setObjectName(QStringLiteral("T_WHEEL"));
    // Every 50 ms the timer scrolls by its Tag; it starts at 0, which scrolls nothing.
    T_WHEEL->setInterval(50);
    T_WHEEL->setProperty("Tag", 0);
    QObject::connect(T_WHEEL, &QTimer::timeout, &window_.frame(), [this] { T_WHEELTimer(T_WHEEL); });

    hoverText_ = new TF_HoverText(&window_.frame());
    hoverText_->setObjectName(QStringLiteral("HoverText"));
    // The popup lies over the rows: what the mouse does on it is meant for them.
    hoverText_->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        // A null sender tells the handlers that the popup gave screen coordinates, which they map
        // to the client area.
        FormMouseDown(nullptr, b, m, x, y);
    };
    hoverText_->OnMouseMove = [this](Qt::KeyboardModifiers m, int x, int y) { FormMouseMove(nullptr, m, x, y); };
    hoverText_->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        FormMouseUp(nullptr, b, m, x, y);
    };
    hoverText_->OnDblClick = [this] { FormDblClick(nullptr); };
    hoverText_->OnMouseWheel = [this](Qt::KeyboardModifiers m, int delta, QPoint) {
        p_.navigation.FormMouseWheel(m, delta);
    };
    // F8 in the text view: the next line clicked shows its similarity with
    // the caret line. It acts while long operations run, like the keys.
    auto* similarity = new QAction(&window_.frame());
    similarity->setObjectName(QStringLiteral("actLineSimilarity"));
    similarity->setShortcut(Qt::Key_F8);
    similarity->setShortcutContext(Qt::WindowShortcut);
    window_.frame().addAction(similarity);
    QObject::connect(similarity, &QAction::triggered, &window_.frame(), [this] {
        // Only the text view takes the similarity pick; pickMode(0) records the caret's pane and
        // row as the source, so the caret line is the one compared.
        if (viewType() != vtText) return;
        pickPurpose = kPickSimilarity;
        pickMode(0);
    });
}

// ---- where the mouse is ------------------------------------------------------------

int TPaneMouse::rowAtY(int y) const {
    // topRow is 1-based and the result a 0-based row: with topRow 10, paneTop 20 and line height
    // 16, y = 60 gives 9 + 2 = row 11.
    return std::max(paneState_.topRow(viewType()), 1) - 1 +
           (y - paneState_.Geometry().paneTop) / std::max(paneState_.LineHeight(), 1);
}

// A column's cell starts one pixel right of the pane's text x, where the
// painter puts it.
int TPaneMouse::columnAtX(int pane, int x) const {
    // Columns count from 1 with FirstVisibleColumn added, and 0 means the margin: on the left
    // every x up to the text x clamps to 0, on the right anything left of the text x is 0. With
    // leftTextX 40, width 8 and no offset, x = 57 gives 16/8 + 1 = column 3.
    const int cw = std::max(paneState_.CharWidth(), 1);
    const int offset = load_.View()->LineEditor.FirstVisibleColumn;
    if (pane == 1) return std::max(0, (x - paneState_.Geometry().leftTextX - 1) / cw + 1 + offset);
    if (x < paneState_.Geometry().rightTextX) return 0;
    return (x - paneState_.Geometry().rightTextX - 1) / cw + 1 + offset;
}

// Stores the link under x on the row in linkText_, or clears it, so a double click opens only what
// the latest press or move found. The position counts from the horizontal bar's value as first
// column; links are scanned in order, each search starting at the previous stop, until getLink
// gives no start.
bool TPaneMouse::linkAt(int x, int row) {
    const int pane = x < paneState_.Geometry().splitX ? 1 : 2;
    const auto& s = AppSettings();
    if (row >= 0 && row < load_.Document().LineCount[size_t(pane)]) {
        const QString text = load_.View()->RowMaps.RowText(pane, row);
        const int textX = pane == 1 ? paneState_.Geometry().leftTextX : paneState_.Geometry().rightTextX;
        const int at =
            std::max(window_.horizontalBar()->value(), 1) + (x - textX - 1) / std::max(paneState_.CharWidth(), 1);
        int start = 1, stop = 0;
        for (;;) {
            getLink(text, start, stop, s.TEEnableLinks);
            if (start <= 0) break;
            if (at >= start && at < stop) {
                linkText_ = text.mid(start - 1, stop - start);
                return true;
            }
            start = stop;
        }
    }
    linkText_.clear();
    return false;
}

// ---- press, move, release ----------------------------------------------------------

void TPaneMouse::FormMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (!sender) {
        const QPoint client = window_.clientArea()->mapFromGlobal(QPoint(x, y));
        x = client.x();
        y = client.y();
    }
    if (!engine::fccTabs().CurrentTabInUse() || !windowControls_.ControlsEnabled() || windowControls_.Busy()) return;
    // The stores are being filled: a row clicked now is no row of the result.
    if (p_.folder.folderCompareRunning()) return;
    auto& ed = load_.View()->LineEditor;
    auto& r = load_.View()->RowMaps;
    const auto& st = load_.Document();

    // The middle button starts the tick timer; moves set its speed from the distance to this y,
    // and the release stops it.
    if (button == Qt::MiddleButton) {
        hoverText_->Hide();
        middleStartY_ = y;
        middleScrolling_ = true;
        rowArea()->setCursor(Qt::SizeVerCursor);
        T_WHEEL->start();
        return;
    }

    // The press point is what FormDblClick checks against the pane bottom.
    mouseDownPoint_ = QPoint(x, y);
    clickShift_ = shift;
    const int pane = x < paneState_.Geometry().splitX ? 1 : 2;
    // The active pane follows the press in both the pane state and the editor before anything
    // reads ed.ActiveSide.
    paneState_.setActivePane(viewType(), pane);
    ed.SetActiveSide(pane);
    int column = columnAtX(pane, x);
    const int row = rowAtY(y);
    // In the image view a press only picks the active pane.
    if (viewType() == vtImage) return;
    const int count = st.VisibleRowCount();
    if (row >= count) {
        // A double click that follows must not select on the last row.
        mouseDownPoint_.setY(paneState_.Geometry().paneBottom + 1);
        // The caret goes to the last row (row 0 when there are none), at column 1 or more.
        ed.CaretGoTo(std::max(1, column), std::max(count - 1, 0));
        return;
    }
    // Refreshed here so that a double click acts on the link under this press.
    if (AppSettings().TELinkDblClk) linkAt(x, row);

    // In binary mode the column passes through SnapHexColumn before the caret takes it.
    if (st.BinaryMode && column > 0) column = ed.SnapHexColumn(column, -1);
    p_.tabs.resetSelectButtons(kAllSelectButtons);
    layout_.refocusMain();
    ed.CaretGoTo(std::max(1, column), row);

    // A press soon after a double click on the same row selects the row.
    if (tagOf(mouseWindow_.tripleClickTimer()) == 1 && ed.Caret.Row == ed.Selection.StartRow &&
        ed.Caret.Row == ed.Selection.EndRow && button == Qt::LeftButton) {
        ed.Selection = {1, ed.Caret.Row, 10000, ed.Caret.Row};
        p_.textView.applySelection(Qt::ShiftModifier, row);
        p_.navigation.refreshSelection();
        return;
    }

    // The margin (column 0) and folder mode select whole rows: Shift extends the row selection,
    // else it starts on this row. Without Ctrl the modifiers become Shift alone, which
    // applySelection and the drag below then receive.
    if (st.FolderMode || column == 0) {
        if (shift & Qt::ShiftModifier)
            ed.SetSelectionEnd(0, row);
        else
            ed.SetSelection(0, row, 0, row);
        // The margin selects whole rows; so does the context menu's own
        // selection of the row.
        if (!(shift & Qt::ControlModifier)) shift = Qt::ShiftModifier;
        clickShift_ = shift;
    } else {
        // In the text, Shift extends the selection to the press, and a press on a row already
        // selected in this pane keeps the selection as it is.
        if (shift & Qt::ShiftModifier)
            ed.SetSelectionEnd(column, row);
        else if (!r.IsRowSelected(pane, row))
            ed.SetSelection(column, row, column, row);
        p_.readouts.drawRulerMarker(pane);
    }

    // With the caret outside the rows, caret and selection are cleared; a right press still gets
    // its menu built first.
    if (ed.Caret.Row < 0 || ed.Caret.Row >= count) {
        if (button == Qt::RightButton) p_.menus.buildContextMenu();
        ed.CaretGoTo(0, -1);
        r.ClearSelection();
        p_.navigation.refreshSelection();
        windowControls_.updateControls();
        return;
    }
    if (button == Qt::RightButton) {
        // A right press on the margin of an unselected row selects that row before the menu is
        // built; a press in the text leaves the selection.
        if (!r.IsRowSelected(pane, row) && column == 0) {
            p_.textView.applySelection(Qt::ShiftModifier, row);
            p_.navigation.refreshSelection();
            windowControls_.updateControls();
        }
        p_.menus.buildContextMenu();
        return;
    }
    if (button != Qt::LeftButton) return;
    // In the folder tree view a click in a row's expander zone opens or closes it and clears the
    // selection instead of selecting; in other views the click calls FormActivate.
    if (viewType() == vtFolder && AppSettings().FCTreeView) {
        if (inFolderExpander(pane, x, row, config::ScaleDpi(16))) {
            load_.View()->FolderRowMaps.ToggleFolderRow(row);
            p_.paneView.updateRowRange();
            r.ClearSelection();
            p_.paneView.repaintPanes();
            return;
        }
    } else {
        windowControls_.FormActivate();
    }
    // Completes a pending pick on the pane and row just set as active side and caret, which
    // pickMode reads, so these must be set first.
    if (pickPending_) {
        pickMode(1);
        return;
    }
    p_.textView.applySelection(shift, row);
    p_.navigation.refreshSelection();
    windowControls_.updateControls();
    // Later moves act only when the caret leaves this column and row.
    DragSelecting = true;
    dragShift_ = shift;
    dragColumn_ = ed.Caret.Column;
    dragRow_ = ed.Caret.Row;
}

// The zone runs from the text x over two characters per tree level plus extra pixels: depth 2,
// width 8 and extra 16 give textX < x < textX + 48.
bool TPaneMouse::inFolderExpander(int pane, int x, int row, int extra) const {
    const int depth = std::max(load_.View()->FolderRowMaps.RowFolderDepth(row), 0);
    const int textX = pane == 1 ? paneState_.Geometry().leftTextX : paneState_.Geometry().rightTextX;
    return x > textX && x < textX + depth * 2 * std::max(paneState_.CharWidth(), 1) + extra;
}

void TPaneMouse::FormMouseMove(QObject* sender, Qt::KeyboardModifiers, int x, int y) {
    if (!sender) {
        const QPoint client = window_.clientArea()->mapFromGlobal(QPoint(x, y));
        x = client.x();
        y = client.y();
    }
    // No hover or drag work while busy or while a folder compare fills the stores.
    if (windowControls_.Busy() || p_.folder.folderCompareRunning()) return;
    const TLayoutGeometry& g = paneState_.Geometry();
    const int lh = std::max(paneState_.LineHeight(), 1);
    auto& ed = load_.View()->LineEditor;
    const auto& st = load_.Document();

    if (DragSelecting) {
        // Beyond the panes the view scrolls, one row per tick and one more
        // for every row height the mouse is away.
        int tag = 0;
        // Tag is the rows per tick, positive upward: with paneTop 20 and line height 16, y = -13
        // gives 33/16 + 1 = 3; with paneBottom 500, y = 520 gives -20/16 - 1 = -2. Inside the
        // panes it is 0 and the timer stops.
        if (y < g.paneTop)
            tag = (g.paneTop - y) / lh + 1;
        else if (y > g.paneBottom)
            tag = (g.paneBottom - y) / lh - 1;
        T_WHEEL->setProperty("Tag", tag);
        if (tag == 0)
            T_WHEEL->stop();
        else if (!T_WHEEL->isActive())
            T_WHEEL->start();
        const int count = st.VisibleRowCount();
        const int row = std::clamp(rowAtY(y), 0, std::max(count - 1, 0));
        // The column is read in the pane where the press started, whatever pane the mouse is over
        // now.
        int column = columnAtX(ed.ActiveSide, x);
        if (st.BinaryMode && column > 0) column = ed.SnapHexColumn(column, -1);
        ed.CaretGoTo(std::max(1, column), row);
        // Work happens only when the caret moved; the key handling hears of it only while no
        // auto-scroll runs.
        if (ed.Caret.Column != dragColumn_ || ed.Caret.Row != dragRow_) {
            if (!T_WHEEL->isActive() && row < count) p_.keys.changedEdit(Qt::ShiftModifier, 0, 2);
            dragColumn_ = ed.Caret.Column;
            dragRow_ = ed.Caret.Row;
            ed.SetSelectionEnd(dragColumn_, dragRow_);
            p_.textView.applySelection(Qt::ShiftModifier, dragRow_);
            p_.navigation.refreshSelection();
            hoverText_->Hide();
        }
        return;
    }
    if (middleScrolling_) {
        // Ten pixels from the press make one row per tick, upward positive: 35 pixels above the
        // start scrolls 3 rows per tick.
        T_WHEEL->setProperty("Tag", (middleStartY_ - y) / 10);
        return;
    }

    showRowHint(x, y);
    const int row = rowAtY(y);
    QCursor cursor(Qt::ArrowCursor);
    // The cursor goes by priority: a link, then a tree expander on a folder row, then a pending
    // pick, else the arrow.
    if (AppSettings().TELinkDblClk && linkAt(x, row)) {
        cursor = p_.toolImages.screenCursor(13, Qt::PointingHandCursor);
    } else if (viewType() == vtFolder && AppSettings().FCTreeView && row < st.VisibleRowCount() &&
               load_.View()->FolderRowMaps.RowFolderState(row) != 0 &&
               inFolderExpander(x < g.splitX ? 1 : 2, x, row, config::ScaleDpi(16))) {
        // Where a click opens or closes, the cursor says which.
        const bool closed = load_.View()->FolderRowMaps.RowFolderState(row) == 1;
        cursor = p_.toolImages.screenCursor(closed ? 10 : 11, Qt::PointingHandCursor);
    } else if (pickPending_) {
        const int pane = x < g.splitX ? 1 : 2;
        // During a folder pick the active pane and the pane pair follow the row under the mouse,
        // showing what a click would compare.
        if (pickPurpose != kPickSimilarity && viewType() == vtFolder) {
            // The panes name the pair the click would compare.
            paneState_.setActivePane(viewType(), pane);
            ed.SetActiveSide(pane);
            if (row >= 0 && row < st.VisibleRowCount()) p_.folder.setPanePairFromRow(row);
        }
        // The forbidden cursor marks a click that pickMode(1) would ignore.
        cursor = QCursor(pickAccepts(pane, row) ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    }
    // Bitmap cursors all share one shape value, so they are always set again; other cursors only
    // when the shape changes.
    if (rowArea()->cursor().shape() != cursor.shape() || cursor.shape() == Qt::BitmapCursor)
        rowArea()->setCursor(cursor);
}

void TPaneMouse::FormMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // The release ends both the drag's edge scrolling and the middle-button scrolling, and resets
    // the speed so that a later start of the timer scrolls nothing until a move sets it.
    T_WHEEL->stop();
    T_WHEEL->setProperty("Tag", 0);
    if (middleScrolling_) rowArea()->setCursor(Qt::ArrowCursor);
    DragSelecting = false;
    middleScrolling_ = false;
    p_.readouts.updateStatusBar();
}

void TPaneMouse::FormDblClick(QObject*) {
    hoverText_->Hide();
    // A press below the last row moved the press point past the pane bottom, so its double click
    // does nothing.
    if (mouseDownPoint_.y() > paneState_.Geometry().paneBottom || windowControls_.Busy()) return;
    if (viewType() == vtFolder) {
        p_.folder.folderDoubleClick();
        return;
    }
    // Opens the link found at the press with the desktop's URL handler.
    if (AppSettings().TELinkDblClk && !linkText_.isEmpty()) {
        QDesktopServices::openUrl(QUrl(linkText_));
        return;
    }
    if (viewType() != vtText && viewType() != vtBinary) return;
    auto& ed = load_.View()->LineEditor;
    const int pane = ed.ActiveSide;
    const int row = ed.Caret.Row;
    // On a gap row of the active pane a selection is set on that row; elsewhere the word at the
    // caret is selected, and without a word nothing more happens.
    if (load_.View()->RowMaps.IsRowMissing(pane, row))
        ed.SetSelection(1, row, 0, row);
    else if (!ed.SelectWordAtCaret())
        return;
    p_.textView.applySelection(Qt::ShiftModifier, ed.Caret.Row);
    p_.navigation.refreshSelection();
    p_.readouts.drawRulerMarker(pane);
    // Marks the double click, so a press on the same row while the timer runs selects the whole
    // row.
    mouseWindow_.tripleClickTimer()->setProperty("Tag", 1);
    mouseWindow_.tripleClickTimer()->start();
}

void TPaneMouse::T_WHEELTimer(QObject*) {
    const int tag = tagOf(T_WHEEL);
    const int count = load_.Document().VisibleRowCount();
    const int page = std::max(p_.paneView.fittingRows(), 1);
    const int old = paneState_.topRow(viewType());
    int top = old;
    // Scrolls up only from below the first row, and down only while the last row is below the
    // page; the result is clamped. With 100 rows, a 30-row page, top 65 and Tag -10, top 75 clamps
    // to 71.
    if (tag > 0 && old > 1)
        top = old - tag;
    else if (tag < 0 && old + page - 1 < count)
        top = old - tag;
    top = std::clamp(top, 1, std::max(count - page + 1, 1));
    if (top != old) p_.navigation.scrollToTop(top);
    if (DragSelecting && tag != 0) {
        rowArea()->update();
        const int first = paneState_.topRow(viewType());
        // While dragging, the selection end follows the edge: scrolling up it goes to 0-based row
        // first - 2, the row above the top row; scrolling down it goes to first + page - 2, the
        // page's last row.
        const int row = tag > 0 ? std::max(first - 2, 0) : std::clamp(first + page - 2, 0, std::max(count - 1, 0));
        auto& ed = load_.View()->LineEditor;
        ed.SetSelectionEnd(dragColumn_, row);
        p_.textView.applySelection(Qt::ShiftModifier, row);
        p_.navigation.refreshSelection();
    }
}

// ---- hover text -------------------------------------------------------------------

quint32 TPaneMouse::hoverBackground(int pane, int row) const {
    // Rebuilds the row's look as the painter sees it, so the popup can take the pane's row colour;
    // in a single-pane view no row counts as differing, and a row present on one side only always
    // does.
    const auto& r = load_.View()->RowMaps;
    const auto& colors = config::CurrentColorSet();
    TRowLook look;
    look.leftMissing = r.IsRowMissing(1, row);
    look.rightMissing = r.IsRowMissing(2, row);
    look.rowModified = r.RowResult(row) == 2;
    look.rowDiffers = !viewMode_.SinglePane() && (r.RowDiffers(row) || look.leftMissing != look.rightMissing);
    look.folderMode = load_.Document().FolderMode != 0;
    look.folderState = load_.View()->FolderRowMaps.RowFolderState(row);
    return cellColorsForPane(pane, 0, 0, look, colors).colors.brush;
}

void TPaneMouse::showRowHint(int x, int y) {
    // Hidden while dragging and over rows selected in the active pane of the text view; left as it
    // is over the row it already shows, so it is not redrawn on every move.
    if (!hoverText_ || !hoverTextOn(viewType())) return;
    const TLayoutGeometry& g = paneState_.Geometry();
    const int lh = std::max(paneState_.LineHeight(), 1);
    const int cw = std::max(paneState_.CharWidth(), 1);
    const auto& r = load_.View()->RowMaps;
    const int row = std::max(0, paneState_.topRow(viewType()) + (y - g.paneTop) / lh - 1);
    if (DragSelecting || (viewType() == vtText && r.IsRowSelected(load_.View()->LineEditor.ActiveSide, row))) {
        hoverText_->Hide();
        return;
    }
    if (row >= load_.Document().VisibleRowCount() || row == hoverText_->HoveredRow) return;
    const int pane = x < g.splitX ? 1 : 2;
    const int textX = pane == 1 ? g.leftTextX : g.rightTextX;
    // By default the popup's room is the pane's text area.
    int left = textX + 1;
    int right = pane == 1 ? g.columnEdges[5] + 1 - 2 : g.rightEdge - 3;
    int indent = -1;
    // In the folder tree view the room lies between the header's name sections, which needs more
    // than eight sections, with an indent past the tree lines and icon: depth 1 and width 8 give 5
    // * 8 = 40 pixels.
    if (viewType() == vtFolder && AppSettings().FCTreeView && window_.headerBar() && window_.headerBar()->count() > 8) {
        // The tree view's name sits in the header's "Name" section, behind
        // its folder lines and icon.
        const int origin = window_.clientArea()->mapFromGlobal(window_.headerBar()->mapToGlobal(QPoint(0, 0))).x();
        left = origin + window_.headerBar()->sectionViewportPosition(pane == 1 ? 1 : 7);
        right = origin + window_.headerBar()->sectionViewportPosition(pane == 1 ? 2 : 8) - 2;
        indent = (load_.View()->FolderRowMaps.RowFolderDepth(row) * 2 + 3) * cw;
    }
    // Outside the room, or within the last row height of the pane, no popup shows.
    if (x < left || x > right || y > g.paneBottom - lh) {
        hoverText_->Hide();
        return;
    }
    QString text = r.RowText(pane, row);
    // Tab fill characters show as spaces.
    text.replace(QChar(engine::kTabFill), QChar(u' '));
    // A row that fits in the room needs no popup unless the view is scrolled sideways; outside the
    // tree view the indent of -1 widens the room by one pixel.
    if ((right - left - indent) / cw >= text.size() && window_.horizontalBar()->value() <= 1) {
        hoverText_->Hide();
        return;
    }
    // Both font setters are called: the widget's and the popup's own.
    if (hoverText_->font() != p_.paneView.PaneFont()) {
        hoverText_->setFont(p_.paneView.PaneFont());
        hoverText_->SetFont(p_.paneView.PaneFont());
    }
    QPalette palette = hoverText_->palette();
    // With the adaptive setting the popup takes the row's background colour, else the tool-tip
    // base colour.
    palette.setColor(QPalette::Base, AppSettings().GSAdaptivHT ? ToQColor(hoverBackground(pane, row))
                                                               : QToolTip::palette().color(QPalette::ToolTipBase));
    hoverText_->setPalette(palette);
    // Places the popup at the hovered row's top: with topRow 10 and row 11 that is (11 - 10 + 1)
    // row heights below paneTop, the third row of the page.
    const QPoint at =
        window_.clientArea()->mapToGlobal(
            QPoint(left + indent - 1, g.paneTop + (row - paneState_.topRow(viewType()) + 1) * lh));
    hoverText_->ShowText(at.x(), at.y(), text);
    hoverText_->HoveredRow = row;
}

// ---- pick mode and line similarity ------------------------------------------------

bool TPaneMouse::pickAccepts(int pane, int row) const {
    if (row < 0 || row >= load_.Document().VisibleRowCount()) return false;
    // Scores compare a line of the left pane with one of the right pane: a
    // line of the source's own pane has no score.
    if (pickPurpose == kPickSimilarity)
        return pane != pickSourcePane_ && !load_.View()->RowMaps.IsRowMissing(pane, row) && !viewMode_.SinglePane();
    // Folder picks defer to the folder view; other picks accept any row on which the pane holds a
    // line.
    if (viewType() == vtFolder) return p_.folder.folderPickAccepts(pane, row);
    return !load_.View()->RowMaps.IsRowMissing(pane, row);
}

// Mode 0 starts a pick (a pending one is kept as is), 1 completes it, and any other value cancels
// it. The source is the caret's pane, row and folder entry at the start. The status bar updates
// only when the pending state changes.
void TPaneMouse::pickMode(int mode) {
    const bool was = pickPending_;
    auto& ed = load_.View()->LineEditor;
    if (mode == 0) {
        if (!pickPending_) {
            pickPending_ = true;
            pickSourcePane_ = ed.ActiveSide;
            pickSourceRow_ = ed.Caret.Row;
            pickSourceEntry_ = load_.View()->FolderRowMaps.FolderRowEntry(ed.Caret.Row);
            rowArea()->setCursor(Qt::PointingHandCursor);
        }
    } else if (mode == 1) {
        if (!pickPending_) return;
        pickPending_ = false;
        rowArea()->setCursor(Qt::ArrowCursor);
        const int pane = ed.ActiveSide;
        const int row = ed.Caret.Row;
        // A click where the cursor said no-drop does nothing.
        if (pickAccepts(pane, row)) {
            // A folder pick completes only when its source row had a folder entry.
            if (pickPurpose == kPickSimilarity)
                showSimilarity(row, QCursor::pos());
            else if (viewType() == vtFolder && pickSourceEntry_ >= 0)
                p_.folder.completeFolderPick(pane, row);
        }
    } else if (pickPending_) {
        pickPending_ = false;
        rowArea()->setCursor(Qt::ArrowCursor);
    }
    if (was != pickPending_) p_.readouts.updateStatusBar();
}

void TPaneMouse::showSimilarity(int targetRow, QPoint screenPoint) {
    const auto& r = load_.View()->RowMaps;
    // Rows without a line, with a negative RowIndex, show nothing.
    const int source = r.RowIndex(pickSourceRow_);
    const int target = r.RowIndex(targetRow);
    if (source < 0 || target < 0) return;
    auto& fuzzy = load_.Compare().Fuzzy();
    // The scorer takes the left line, then the right one, so source and target swap when the
    // source lies in the right pane.
    const int left = pickSourcePane_ == 1 ? source : target;
    const int right = pickSourcePane_ == 1 ? target : source;
    // The switches as they are now: the panes mark their ignored columns.
    const engine::TextCompareOptions options = engine::TextCompareOptionsFromSettings();
    auto& stores = load_.Document();
    stores.IgnoredColumns = options.Columns;
    // The current options' ignored columns go to the stores before the scorer is prepared for one
    // score; the plain score is capped at 100.
    fuzzy.FuzzyPrepareSingleScore(stores.Sides(), options);
    const int score = std::min(fuzzy.LineSimilarity(left, right), 100);
    QString text = QStringLiteral("Similarity is ") + QString::number(score) + QLatin1Char('%');
    // Reloads the scorer's settings after the plain score; the enhanced figure, taken after that,
    // shows only with its setting on.
    fuzzy.FuzzyLoadSettings(options);
    if (AppSettings().TCFPEnhance)
        text += QStringLiteral(" | ") + QString::number(fuzzy.LineSimilarity(left, right)) +
                QStringLiteral(" (enhanced)");
    if (hoverText_->font() != p_.paneView.PaneFont()) {
        hoverText_->setFont(p_.paneView.PaneFont());
        hoverText_->SetFont(p_.paneView.PaneFont());
    }
    // The lines show five pixels right of and below the mouse position.
    hoverText_->ShowLines(screenPoint.x() + 5, screenPoint.y() + 5, text);
}

}  // namespace tandex::ui
