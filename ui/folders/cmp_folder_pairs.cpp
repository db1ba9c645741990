// The folder window's pair-list mode: what the list the job loads shows,
// the list's history with its memo texts, the external editor, and the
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

using namespace tandex::jobs;

namespace tandex::folders {

bool TCmpFolder::pairListMode() const { return CB_UseFPL->isChecked(); }

void TCmpFolder::PairListLoaded(const QString& name, bool loaded) {
    pairListFtp_ = false;
    if (loaded && main_)
        main_->setWindowTitle(QStringLiteral(" Tandex (Folder Pair List: ") + name + QStringLiteral(") "));
}

void TCmpFolder::PairListUsesFtp() {
    // FTP offers only some content modes.
    pairListFtp_ = true;
    TB_FCCChange();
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

}  // namespace tandex::folders
