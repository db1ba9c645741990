// The command-line jobs that run in the main window: the folder job of the
// window's start, which the folder window runs as it runs the user's
// comparisons, and the file job's load when the window exists (a run with
// "/gui", or pictures).

#include <QComboBox>
#include <QPlainTextEdit>

#include "config/num_format.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "jobs/folder_compare.h"
#include "jobs/walk_ahead.h"
#include "jobs/run_context.h"
#include "ui/folders/batch_window_jobs.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/folder_view_services.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/image_compare.h"
#include "ui/main/main_window.h"
#include "ui/main/window_helpers.h"

using namespace tandex::jobs;

namespace tandex::folders {

bool TWindowBatchRunner::LoadPairInWindow(const jobs::TPairLoadInput& input, jobs::TPairLoadResult& result) {
    auto* window = qobject_cast<ui::TF_Main*>(ui::MainForm());
    if (!window) return false;
    // The window compares under the settings, which hold the job's switches.
    window->TextView().loadAndCompare(3, input.Left, input.Right);
    result = window->PairLoad().Result(input.ListRows);
    return true;
}

void TWindowBatchRunner::WritePixelCounts(jobs::TBatchParams& params) {
    if (!params.FindSwitch(QStringLiteral("/ld"))) return;
    qint32 same = 0, tolerated = 0, different = 0;
    ui::GetImageCompareCounts(same, tolerated, different);
    params.ConsoleWriteLn(QStringLiteral("-> Pixels: Same=") + config::IntToGroupedStr(same, 0, true) +
                   QStringLiteral(" | Tol=") + config::IntToGroupedStr(tolerated, 0, true) +
                   QStringLiteral(" | Diff=") + config::IntToGroupedStr(different, 0, true));
}

TWindowBatchRunner::TWindowBatchRunner(QIODevice* console) : params_(console) {
    params_.SetWindowJobs(this);
}

TWindowBatchRunner::~TWindowBatchRunner() { delete ownFolderView_; }

void TWindowBatchRunner::TakeBegun(std::unique_ptr<jobs::TBegunRun> run, std::unique_ptr<jobs::TWalkAhead> walk) {
    begunRun_ = std::move(run);
    begunWalk_ = std::move(walk);
}

// The window's start with "/gui" runs the job in the folder window, which
// the user sees; a batch run compares without it, as the program does
// that has no window at all.
bool TWindowBatchRunner::PrepareFolderRun(jobs::TBatchParams& params) {
    auto* window = qobject_cast<ui::TF_Main*>(ui::MainForm());
    if (!window) {
        params.BatchError(QStringLiteral("The main window is missing"), 0);
        begunRun_.reset();
        begunWalk_.reset();
        return false;
    }
    // The folder window is made before the switches are set: making it
    // applies the stored session to the settings.
    auto* services = dynamic_cast<TFolderViewServices*>(&ui::folderView());
    if (!services) {
        ownFolderView_ = new TFolderViewServices(window);
        ui::setFolderView(ownFolderView_);
        services = ownFolderView_;
    }
    services->CmpFolder();
    // The window's folder view names the command line's roots from the
    // start, before a run has compared them.
    auto& roots = window->PairLoad().Document().FolderRoots;
    roots[1] = params.CmdParams[2];
    roots[2] = params.CmdParams[3];
    return true;
}

TFolderJobResult TWindowBatchRunner::RunFolders(jobs::TBatchParams&, const TFolderJobInput& input) {
    ProgramRunContext().Compare().FCErrorCode = 0;
    engine::fccTabs().SetTabDiffCount(0);
    auto* window = qobject_cast<ui::TF_Main*>(ui::MainForm());
    TCmpFolder& cmpFolder = *dynamic_cast<TFolderViewServices&>(ui::folderView()).CmpFolder();
    cmpFolder.Sessions().ShowRunOptions(input);
    cmpFolder.TakeBegun(std::move(begunRun_), std::move(begunWalk_));
    window->runFolderCompare(false, cmCommandLine);
    // What was begun serves this run alone: what it did not take goes.
    cmpFolder.TakeBegun(nullptr, nullptr);
    // The job's own result: its error, whether it compared everything (a
    // cancelled run is no verdict) and its differences.
    TFolderJobResult result = cmpFolder.LastResult();
    if (ownFolderView_) {
        ui::setFolderView(nullptr);
        delete ownFolderView_;
        ownFolderView_ = nullptr;
    }
    return result;
}

}  // namespace tandex::folders
