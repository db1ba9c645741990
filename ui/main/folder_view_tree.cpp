// The folder view's tree commands: expanding and collapsing all folders or
// the subtree under the caret, and the switch between tree and list.

#include <QAction>

#include "config/app_settings.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "folder_view.h"
#include "main_window.h"

namespace tandex::ui {

void TFolderView::createFolderTreeCommands() {
    // The folder popups place these items; the window owns them so that
    // enabling them never waits for a popup to exist.
    pmOpenAllFolders1 = new QAction(QStringLiteral("Expand all folders"), &w_);
    pmOpenAllFolders1->setObjectName(QStringLiteral("pmOpenAllFolders1"));
    pmCloseAllFolders1 = new QAction(QStringLiteral("Collapse all folders"), &w_);
    pmCloseAllFolders1->setObjectName(QStringLiteral("pmCloseAllFolders1"));
    QObject::connect(pmOpenAllFolders1, &QAction::triggered, &w_, [this] { pmOpenAllFoldersClick(pmOpenAllFolders1); });
    QObject::connect(pmCloseAllFolders1, &QAction::triggered, &w_, [this] { pmCloseAllFoldersClick(pmCloseAllFolders1); });
    QObject::connect(w_.TB_COLLAPSE, &QAction::triggered, &w_, [this] { pmCloseAllFoldersClick(w_.TB_COLLAPSE); });
    enableFolderMenus();
}

void TFolderView::enableFolderMenus() {
    const bool tree = config::AppSettings().FCTreeView;
    if (pmOpenAllFolders1) pmOpenAllFolders1->setEnabled(tree);
    if (pmCloseAllFolders1) pmCloseAllFolders1->setEnabled(tree);
}

bool TFolderView::folderTreeCommandAllowed() const {
    return !w_.Busy() && w_.ViewType() == vtFolder && w_.Document().FolderMode && config::AppSettings().FCTreeView;
}

void TFolderView::pmOpenAllFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    auto& f = w_.FolderRows();
    const int current = w_.TextView().caretFolderEntry();
    f.ClearFolderSelection();
    w_.Tabs().resetSelectButtons(15);
    f.OpenAllFolders();
    keepCurrentFolderEntry(current);
    w_.Navigation().refreshSelection();
    w_.updateControls();
}

void TFolderView::pmOpenAllSubFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    w_.FolderRows().OpenFolderTree(w_.Editor().GetCaretRow());
    w_.PaneView().updateRowRange();
    w_.Navigation().refreshSelection();
    w_.updateControls();
}

void TFolderView::pmCloseAllFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    auto& f = w_.FolderRows();
    const int current = w_.TextView().caretFolderEntry();
    f.ClearFolderSelection();
    w_.Tabs().resetSelectButtons(15);
    f.CloseAllFolders();
    keepCurrentFolderEntry(current);
    w_.refreshView();
    w_.updateControls();
}

void TFolderView::keepCurrentFolderEntry(int entry) {
    auto& ed = w_.Editor();
    w_.TextView().keepCaretOnEntry(entry);
    // Without its entry (no rows before), the caret stays within the rows.
    const int rows = w_.Document().VisibleRowCount();
    if (ed.GetCaretRow() >= rows) ed.PlaceCaret(1, std::max(rows - 1, 0), ed.ActiveSide);
    w_.PaneView().updateRowRange();
    if (entry < 0 || rows == 0) return;
    // The current item is marked as a click or a key marks it: its row is
    // the selection, which the command has just cleared.
    const int row = ed.GetCaretRow();
    ed.SetSelection(0, row, 0, row);
    w_.TextView().applySelection(Qt::ShiftModifier, row);
}

void TFolderView::pmCloseAllSubFoldersClick(QObject*) {
    if (!folderTreeCommandAllowed()) return;
    w_.FolderRows().CloseFolderTree(w_.Editor().GetCaretRow());
    w_.PaneView().updateRowRange();
    w_.Navigation().refreshSelection();
}

void TFolderView::switchFolderViewMode() {
    auto& s = config::AppSettings();
    auto& f = w_.FolderRows();
    auto& ed = w_.Editor();
    w_.Mouse().pickMode(2);
    s.FCTreeView = !s.FCTreeView;
    f.RebuildFolderRows();
    if (s.FCTreeView) {
        if (s.FCAutoExpAll)
            f.OpenAllFolders();
        else if (s.FCAutoExpand)
            f.OpenDifferentFolders();
    }
    f.UpdateInfoColumns();
    bool laidOut = false;
    if (s.FCTreeView) {
        f.OpenFoldersToSelection();
        laidOut = w_.PaneView().updateRowRange();
    }
    if (!laidOut) w_.arrangeLayout(w_.ViewType());
    w_.updateHScrollBar();
    const int rows = w_.Document().VisibleRowCount();
    const int selected = f.FirstSelectedFolderRow();
    const int target = selected >= 0 && selected < rows ? selected : 0;
    if (rows > 0) {
        ed.PlaceCaret(1, target, ed.ActiveSide);
        w_.Navigation().scrollRowIntoView(target);
    }
    w_.PaneView().repaintPanes();
}

}  // namespace tandex::ui
