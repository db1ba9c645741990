// Copying the selected files of the folder view to the other pane through
// the copy window.

#include "config/services.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "folder_view_seam.h"
#include "jobs/folder_compare.h"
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

using namespace tandex::jobs;

namespace tandex::ui {

void TFolderView::copySelectedFiles() {
    auto& copy = folderView();
    if (!copy.CopyWindowExists()) return;
    auto& f = shown_.FolderRows();
    auto& st = shown_.Document();
    const int source = paneState_.getActivePane(vtFolder) == 2 ? 2 : 1;
    const int dest = engine::PaneStores::OtherSide(source);
    peers_.mouse.pickMode(2);
    controls_.disableUI();
    // The copy pumps events for as long as it runs: no command may enter
    // meanwhile, and a close request waits for its end.
    controls_.enterBusy();
    copy.CopyPrepare(source);
    int jobs = 0;
    QString refused;
    bool opened = false;
    // A folder's jobs share one text of the folder.
    QString lastSrcFolder, lastDstFolder;
    // Opening a selected folder adds its rows behind it: the count grows.
    // The view takes the new count once, after the walk.
    for (int row = 0; row < f.FolderRowCount; ++row) {
        const int kind = f.FolderRowSelectionKind(source, row);
        if (kind == 2) {
            f.SelectFolderTree(source, row);
            opened = true;
            continue;
        }
        if (kind != 1) continue;
        const int entry = f.FolderRowEntry(row);
        // A missing source, or a pair that differs only by its name, has
        // nothing to copy.
        if (f.FolderRowStatus(source, row) != 0 || f.FolderEntryResult(entry) == jobs::kEntryNamesDiffer) {
            f.SetFolderRowSelected(source, row, false);
            continue;
        }
        // The row's file where opening its pair would find it, and the
        // other side's folder of the row, where it goes under its own name.
        jobs::TCopyItem item;
        QString otherName;
        const QString from = st.RootedPath(source, f.FolderRowPath(source, row));
        engine::SplitFolderRowPath(from, item.SrcFolder, item.SrcName, lastSrcFolder);
        engine::SplitFolderRowPath(st.RootedPath(dest, f.FolderRowPath(dest, row)), item.DstFolder, otherName,
                                   lastDstFolder);
        item.DstName = item.SrcName;
        item.Row = row;
        const QString to = item.DstFolder + item.DstName;
        // A job is made only for paths below the roots the row was compared
        // under: the roots shown may have been changed since.
        if (!st.InsideComparedRoot(source, from) || !st.InsideComparedRoot(dest, to)) {
            f.SetFolderRowSelected(source, row, false);
            if (refused.isEmpty()) refused = st.InsideComparedRoot(source, from) ? to : from;
            continue;
        }
        item.Size = f.FolderRowSize(source, row);
        copy.SetCopyTotalBytes(copy.CopyTotalBytes() + item.Size);
        copy.CopyAddJob(item);
        if (f.FolderRowStatus(dest, row) == 0)
            copy.SetCopyReplacedBytes(copy.CopyReplacedBytes() + f.FolderRowSize(dest, row));
        ++jobs;
    }
    if (opened) peers_.panes.updateRowRange();
    peers_.nav.refreshSelection();
    if (!refused.isEmpty())
        config::showMessage(QStringLiteral("Tandex"),
                            QStringLiteral("Not copied: \"") + refused +
                                QStringLiteral("\" lies outside the compared folders!"),
                            config::MsgKind::Error);
    if (jobs > 0) copy.CopyExecute(source, st.FolderRoots[size_t(dest)]);
    controls_.leaveBusy();
    controls_.enableUI();
}

}  // namespace tandex::ui
