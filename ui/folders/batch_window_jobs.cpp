// The command-line jobs that run in the main window: the folder job, which
// the folder window runs as it runs the user's comparisons, and the file
// job's load when the window exists (a run with "/gui", or pictures).

#include <QComboBox>
#include <QPlainTextEdit>

#include <algorithm>
#include <memory>

#include "access/error_texts.h"
#include "batch_params.h"
#include "config/app_settings.h"
#include "config/num_format.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/folder_compare.h"
#include "ui/folders/folder_view_services.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/image_compare.h"
#include "ui/main/main_window.h"
#include "ui/main/window_helpers.h"

namespace tandex::folders {

bool TWindowBatchParams::LoadPairInWindow(WindowFileResult& result) {
    auto* window = qobject_cast<ui::TF_Main*>(ui::MainForm());
    if (!window) return false;
    window->loadAndCompare(3, QString(), QString());
    // The memos stand in hidden panels while the window is not shown (a
    // batch run), so they are asked relative to the window.
    result.Failed[1] = window->M_LOpenErr->isVisibleTo(window);
    result.Failed[2] = window->M_ROpenErr->isVisibleTo(window);
    result.Cut = window->CompareCut();
    const auto& tabs = engine::fccTabs();
    result.Count = tabs.GetTabDiffCount();
    result.Image = tabs.GetCurrentViewType() == engine::tvImage;
    return true;
}

void TWindowBatchParams::WritePixelCounts() {
    if (!FindSwitch(QStringLiteral("/ld"))) return;
    qint32 same = 0, tolerated = 0, different = 0;
    ui::GetImageCompareCounts(same, tolerated, different);
    ConsoleWriteLn(QStringLiteral("-> Pixels: Same=") + config::IntToGroupedStr(same, 0, true) +
                   QStringLiteral(" | Tol=") + config::IntToGroupedStr(tolerated, 0, true) +
                   QStringLiteral(" | Diff=") + config::IntToGroupedStr(different, 0, true));
}

void TWindowBatchParams::BatchCompareFolders(int mode) {
    auto& roots = engine::paneStores().FolderRoots;
    roots[1] = CmdParams[2];
    roots[2] = CmdParams[3];
    if (roots[1].isEmpty() || roots[2].isEmpty()) {
        BatchError(QStringLiteral("Invalid or missing foldername!"), 0);
        return;
    }
    auto* window = qobject_cast<ui::TF_Main*>(ui::MainForm());
    if (!window) {
        BatchError(QStringLiteral("The main window is missing"), 0);
        return;
    }
    // The folder window runs the job as it runs the user's comparisons. It
    // is made before the switches are set: making it applies the stored
    // session to the settings.
    std::unique_ptr<TFolderViewServices> own;
    auto* services = dynamic_cast<TFolderViewServices*>(&ui::folderView());
    if (!services) {
        own = std::make_unique<TFolderViewServices>(window);
        ui::setFolderView(own.get());
        services = own.get();
    }
    TCmpFolder& cmpFolder = *services->CmpFolder();
    const bool batch = mode == -2;
    auto& s = config::AppSettings();
    s.FCUseFPL = false;
    s.FCAutoClose = true;
    if (batch) {
        s.FCDifOnly = true;
        s.FCTreeView = false;
    }
    s.FCShowSize = s.FCShowDT = s.FCShowAttr = true;
    s.FCContent = FindSwitch(QStringLiteral("/cc")) ? cmWhole : cmNone;
    s.FCAttr = FindSwitch(QStringLiteral("/ia")) ? 0 : 7;
    s.FCDateTime = !FindSwitch(QStringLiteral("/it"));
    s.FCSubDir = FindSwitch(QStringLiteral("/cs"));
    s.FCChkBoth = !FindSwitch(QStringLiteral("/ol"));
    const QString include = OwnSwitchValue(QStringLiteral("/ip"), QStringLiteral("*"));
    const QString exclude = OwnSwitchValue(QStringLiteral("/ep"), QString());
    const QString excludedFolders = OwnSwitchValue(QStringLiteral("/ef"), QString());
    auto& view = engine::folderRows();
    view.UpdateInfoColumns();

    cmpFolder.CB_IncludePat->setEditText(include);
    cmpFolder.CB_ExcludePat->setEditText(exclude);
    cmpFolder.CB_FCExclFolders->setEditText(excludedFolders);
    FolderCompare().FCErrorCode = 0;
    engine::fccTabs().SetTabDiffCount(0);
    window->runFolderCompare(false, mode);
    if (own) ui::setFolderView(nullptr);
    const int count = engine::fccTabs().GetTabDiffCount();
    const int code = FolderCompare().FCErrorCode;
    if (code != 0) {
        ConsoleWriteLn(QStringLiteral("ERROR: ") + access::FZErrorText(-qAbs(code), access::eoNone));
        exitCode_ = 9;
        return;
    }
    exitCode_ = count > 0 ? 1 : 0;
    if (!batch) return;
    if (count == 0) {
        ConsoleWriteLn(QStringLiteral("Folders are equal"));
        return;
    }
    ConsoleWriteLn(QStringLiteral("Folders are NOT equal: %1 different files!").arg(count));
    if (!FindSwitch(QStringLiteral("/ld"))) return;
    ConsoleWriteLn(QStringLiteral("Folder1: ") + roots[1]);
    ConsoleWriteLn(QStringLiteral("Folder2: ") + roots[2]);
    // The flat list of differing files, as the folder view shows it.
    engine::paneStores().FolderMode = 1;
    view.TreeViewActive = 0;
    view.FolderViewFilter = 2;
    view.RebuildFolderRows();
    const auto& r = engine::rows();
    const int listed = std::min(count, view.FolderRowCount);
    for (int row = 0; row < listed; ++row)
        for (int side = 1; side <= 2; ++side)
            ConsoleWriteLn(QString::number(side) + QStringLiteral(": ") + r.RowNumberText(side, row) +
                           QStringLiteral(": ") + r.RowText(side, row));
}

}  // namespace tandex::folders
