#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "folder_view_seam.h"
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

void TFolderView::TB_DELETEClick(QObject*) {
    if (controls_.Busy()) return;
    peers_.mouse.pickMode(2);
    auto& f = shown_.FolderRows();
    QWidget* list = folderView().DeleteList();
    if (!list || !shown_.Document().FolderMode || f.SelectedFolderEntryCount(false) == 0) return;
    // The selection lives on one pane only; that is the side whose files go.
    const int pane = f.FolderSelectionSide;
    controls_.disableUI();
    // The list handles events while it waits and deletes; a close of the
    // main window meanwhile is refused and comes back once it is over.
    controls_.enterBusy();
    const auto& stores = shown_.Document();
    QString refused;
    int listed = 0;
    folderView().Prepare(layout_.defaultFormPos(list), pane, f.SelectedFolderEntryCount(true));
    // A selected folder opens and selects its files; the rows it inserts
    // follow it, so the walk reaches them. The view takes the new count
    // once, after the walk.
    bool opened = false;
    for (int row = 0; row < f.FolderRowCount; ++row) {
        const int kind = f.FolderRowSelectionKind(pane, row);
        if (kind == 2) {
            f.SelectFolderTree(pane, row);
            opened = true;
        } else if (kind == 1 && f.FolderRowStatus(pane, row) == 0) {
            const QString path = stores.RootedPath(pane, f.FolderRowPath(pane, row));
            // Only what lies below the root the row was compared under goes
            // on the list: the root shown may have been changed since.
            if (stores.InsideComparedRoot(pane, path)) {
                folderView().AddItem(row, path);
                ++listed;
            } else {
                f.SetFolderRowSelected(pane, row, false);
                if (refused.isEmpty()) refused = path;
            }
        }
    }
    if (opened) peers_.panes.updateRowRange();
    peers_.nav.refreshSelection();
    if (!refused.isEmpty())
        config::showMessage(QStringLiteral("Tandex"),
                            QStringLiteral("Not deleted: \"") + refused +
                                QStringLiteral("\" lies outside the compared folders!"),
                            config::MsgKind::Error);
    // A list left empty by refusals is no list to confirm.
    if (listed > 0 || refused.isEmpty()) folderView().Run(pane);
    controls_.leaveBusy();
    controls_.enableUI();
}

}  // namespace tandex::ui
