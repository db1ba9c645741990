// The folder window's pair-list mode: loading the list with the Params
// memo, handing out its pairs to the pre-scan series and to the run, the
// list's history with its memo texts, the external editor, and the
// watcher that restarts the pre-scan when the list is saved.

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

#include "access/error_texts.h"
#include "access/file_ops.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/job_seams.h"
#include "ui/folders/cmp_folder.h"
#include "ui/main/command_windows.h"
#include "ui/main/main_window.h"

namespace tandex::folders {

bool TCmpFolder::pairListMode() const { return CB_UseFPL->isChecked() && !ui::commandLine().BatchMode(); }

void TCmpFolder::LoadPairList() {
    pairList_ = std::make_unique<TPairList>(
        folders::LoadPairList(TypedText(CB_FolderPairList), CommaText(memoLines(M_FParList))));
    pairListFtp_ = false;
    for (const QString& warning : pairList_->Warnings) ShowWarning(warning);
    if (!pairList_->Error.isEmpty()) {
        ShowError(1, pairList_->Error);
        return;
    }
    if (main_)
        main_->setWindowTitle(QStringLiteral(" Tandex (Folder Pair List: ") + TypedText(CB_FolderPairList) +
                              QStringLiteral(") "));
}

bool TCmpFolder::NextPair() {
    job_.SetPair({}, {}, {}, {});
    if (!pairList_) return false;
    const TFolderPair pair = folders::NextPair(*pairList_);
    if (!pair.Error.isEmpty()) ShowError(1, pair.Error);
    job_.SetPair(pair.LeftRoot, pair.RightRoot, pair.IncludeMasks, pair.ExcludeMasks);
    if (pairList_->UsesFtp && !pairListFtp_) {
        // FTP offers only some content modes.
        pairListFtp_ = true;
        TB_FCCChange();
    }
    return pair.Subfolders;
}

void TCmpFolder::CB_FolderPairListChange() {
    ready_ = false;
    // Names are compared exactly, as in every history of the window.
    const QString name = CB_FolderPairList->currentText();
    const int found = CB_FolderPairList->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const auto& s = config::AppSettings();
    if (found >= 0 && found < config::kListSize)
        M_FParList->setPlainText(LinesOfCommaText(s.FCFPLParam[size_t(found)]).join(QLatin1Char('\n')));
    else
        M_FParList->clear();
    ready_ = true;
    CB_Folder1Change();
}

void TCmpFolder::fbEditFPLClick() {
    const QString error = ui::commandWindows().RunExternalProgram(1, CB_FolderPairList->currentText());
    if (!error.isEmpty()) config::showMessage(QStringLiteral("Tandex"), error, config::MsgKind::Error);
}

void TCmpFolder::StartChangeWatcher() {
    StopChangeWatcher();
    changeWatcher_ = std::make_unique<TFileChangeWatcher>();
    TFileChangeWatcher& w = *changeWatcher_;
    w.AddPath(CB_FolderPairList->currentText());
    // On the watcher's thread: only a queued restart.
    w.OnPathChanged = [this](const QString& path) {
        if (!path.isEmpty()) FiltersChanged(path);
    };
    w.Wait = WatcherWait;
    w.Start();
}

void TCmpFolder::StopChangeWatcher() {
    // The loop ends within one pass and only ever queues calls, so the
    // join is short.
    changeWatcher_.reset();
}

void TCmpFolder::comparePairList(TCompareRun& run) {
    TFolderCompareState& fc = FolderCompare();
    ui::ErrorDialogServices& dlg = ui::errorDialog();
    LoadPairList();
    const bool subfolders = NextPair();
    // The pre-scan list holds the items of every pair: one comparison
    // covers them all, once the first pair's roots are there.
    const QString& leftRoot = job_.LeftRoot();
    const QString& rightRoot = job_.RightRoot();
    while (!leftRoot.isEmpty() && dlg.ErrorAnswer() != ui::eaCancelAll) {
        fc.FCErrorCode = access::FZCheckPathAvailable(leftRoot);
        QString failed = leftRoot;
        if (fc.FCErrorCode == 0) {
            const int right = access::FZCheckPathAvailable(rightRoot);
            // A right root that is not there compares too: all its files
            // are missing.
            if (right == 0 || right == access::errFileNotFound || right == access::errPathNotFound) {
                run.LeftRoot = leftRoot;
                run.RightRoot = rightRoot;
                run.ComparePair(subfolders);
                break;
            }
            fc.FCErrorCode = right;
            failed = rightRoot;
        }
        if (!run.AskRootError(failed)) break;
    }
    dlg.ResetRetries(0);
    pairList_.reset();
}

}  // namespace tandex::folders
