// The folder view's tree commands: expanding and collapsing all folders or
// the subtree under the caret, and the switch between tree and list.

#include <QAction>
#include <QWidget>

#include "config/app_settings.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "folder_view.h"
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

namespace tandex::ui {

void TFolderView::createFolderTreeCommands() {
    // The folder popups place these items; the window owns them so that
    // enabling them never waits for a popup to exist.
    pmOpenAllFolders1 = new QAction(QStringLiteral("Expand all folders"), &window_);
    pmOpenAllFolders1->setObjectName(QStringLiteral("pmOpenAllFolders1"));
    pmCloseAllFolders1 = new QAction(QStringLiteral("Collapse all folders"), &window_);
    pmCloseAllFolders1->setObjectName(QStringLiteral("pmCloseAllFolders1"));
    // Each lambda passes its own action as the sender; the handlers ignore that argument.
    QObject::connect(pmOpenAllFolders1, &QAction::triggered, &window_, [this] { pmOpenAllFoldersClick(pmOpenAllFolders1); });
    QObject::connect(pmCloseAllFolders1, &QAction::triggered, &window_, [this] { pmCloseAllFoldersClick(pmCloseAllFolders1); });
    // The toolbar's collapse button runs the same handler as the popup item, so it goes through
    // the same guard.
    QObject::connect(peers_.menus.TB_COLLAPSE, &QAction::triggered, &window_, [this] { pmCloseAllFoldersClick(peers_.menus.TB_COLLAPSE); });
    // Sets the new actions' enabled state at once from the tree setting.
    enableFolderMenus();
}

// Enabled only in tree view; the null checks let this run before the actions exist.
void TFolderView::enableFolderMenus() {
    const bool tree = config::AppSettings().FCTreeView;
    if (pmOpenAllFolders1) pmOpenAllFolders1->setEnabled(tree);
    if (pmCloseAllFolders1) pmCloseAllFolders1->setEnabled(tree);
}

// Every tree command checks this first and does nothing unless the controls are idle, the view
// shows folders, the document is in folder mode and the tree setting is on.
bool TFolderView::folderTreeCommandAllowed() const {
    return !controls_.Busy() && mode_.Type() == vtFolder && shown_.Document().FolderMode && config::AppSettings().FCTreeView;
}

void TFolderView::pmOpenAllFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    auto& f = shown_.FolderRows();
    // Read before the rows change, since opening folders shifts rows; keepCurrentFolderEntry puts
    // the caret back on this entry afterwards.
    const int current = peers_.textView.caretFolderEntry();
    f.ClearFolderSelection();
    peers_.tabs.resetSelectButtons(15);
    f.OpenAllFolders();
    keepCurrentFolderEntry(current);
    peers_.nav.refreshSelection();
    controls_.updateControls();
}

void TFolderView::pmOpenAllSubFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    // Unlike expanding all, the selection is not cleared and no entry is kept; only the subtree at
    // the caret row opens.
    shown_.FolderRows().OpenFolderTree(shown_.Editor().GetCaretRow());
    peers_.panes.updateRowRange();
    peers_.nav.refreshSelection();
    controls_.updateControls();
}

void TFolderView::pmCloseAllFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    auto& f = shown_.FolderRows();
    const int current = peers_.textView.caretFolderEntry();
    f.ClearFolderSelection();
    peers_.tabs.resetSelectButtons(15);
    f.CloseAllFolders();
    keepCurrentFolderEntry(current);
    // Refreshes the whole view where the expand path refreshes only the navigation selection.
    controls_.refreshView();
    controls_.updateControls();
}

void TFolderView::keepCurrentFolderEntry(int entry) {
    auto& ed = shown_.Editor();
    peers_.textView.keepCaretOnEntry(entry);
    // Without its entry (no rows before), the caret stays within the rows.
    const int rows = shown_.Document().VisibleRowCount();
    // After collapsing, the caret may lie past the shown rows: with 10 rows and caret row 12 it
    // moves to row 9; with no rows, to row 0.
    if (ed.GetCaretRow() >= rows) ed.PlaceCaret(1, std::max(rows - 1, 0), ed.ActiveSide);
    peers_.panes.updateRowRange();
    // A negative entry means no entry was under the caret; with no rows there is nothing to mark.
    if (entry < 0 || rows == 0) return;
    // The current item is marked as a click or a key marks it: its row is
    // the selection, which the command has just cleared.
    const int row = ed.GetCaretRow();
    ed.SetSelection(0, row, 0, row);
    peers_.textView.applySelection(Qt::ShiftModifier, row);
}

void TFolderView::pmCloseAllSubFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    // Unlike its expand counterpart, it ends without updateControls.
    shown_.FolderRows().CloseFolderTree(shown_.Editor().GetCaretRow());
    peers_.panes.updateRowRange();
    peers_.nav.refreshSelection();
}

void TFolderView::switchFolderViewMode() {
    auto& s = config::AppSettings();
    auto& f = shown_.FolderRows();
    auto& ed = shown_.Editor();
    peers_.mouse.pickMode(2);
    // Flipped first; every branch below reads the new value.
    s.FCTreeView = !s.FCTreeView;
    f.RebuildFolderRows();
    if (s.FCTreeView) {
        // Expanding all wins over FCAutoExpand; list view skips both.
        if (s.FCAutoExpAll)
            f.OpenAllFolders();
        else if (s.FCAutoExpand)
            f.OpenDifferentFolders();
    }
    f.UpdateInfoColumns();
    bool laidOut = false;
    if (s.FCTreeView) {
        f.OpenFoldersToSelection();
        laidOut = peers_.panes.updateRowRange();
    }
    // updateRowRange reports whether it laid out; in list view, or when it did not, arrangeLayout
    // does it.
    if (!laidOut) layout_.arrangeLayout(mode_.Type());
    layout_.updateHScrollBar();
    const int rows = shown_.Document().VisibleRowCount();
    const int selected = f.FirstSelectedFolderRow();
    // A selected row outside the shown rows, or none (-1), falls back to row 0: selected 7 with 5
    // rows gives 0.
    const int target = selected >= 0 && selected < rows ? selected : 0;
    // With no rows, the caret is not placed and nothing is scrolled.
    if (rows > 0) {
        ed.PlaceCaret(1, target, ed.ActiveSide);
        peers_.nav.scrollRowIntoView(target);
    }
    peers_.panes.repaintPanes();
}

}  // namespace tandex::ui
