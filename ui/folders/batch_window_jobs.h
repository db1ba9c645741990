#pragma once
// The batch runner of the window's start: the batch unit, with the jobs
// that run in the main window: the folder job of "/gui", which the folder
// window runs as it runs the user's comparisons, the file job's load when
// the window exists, and the pixel counts of a picture comparison.

#include <QIODevice>

#include <memory>

#include "jobs/batch_params.h"
#include "jobs/begun_run.h"

namespace tandex::jobs {
struct TWalkAhead;
}

namespace tandex::folders {

class TFolderViewServices;

class TWindowBatchRunner : public jobs::TBatchWindowJobs {
public:
    // Console lines go to the standard output unless a device is given.
    explicit TWindowBatchRunner(QIODevice* console = nullptr);
    ~TWindowBatchRunner() override;
    TWindowBatchRunner(const TWindowBatchRunner&) = delete;
    TWindowBatchRunner& operator=(const TWindowBatchRunner&) = delete;

    jobs::TBatchParams& Params() { return params_; }
    // What the program began for the command line's folder run: handed to
    // the folder window's job that runs it, and dropped after that run.
    void TakeBegun(std::unique_ptr<jobs::TBegunRun> run, std::unique_ptr<jobs::TWalkAhead> walk);

    bool PrepareFolderRun(jobs::TBatchParams& params) override;
    jobs::TFolderJobResult RunFolders(jobs::TBatchParams& params, const jobs::TFolderJobInput& input) override;
    bool LoadPairInWindow(const jobs::TPairLoadInput& input, jobs::TPairLoadResult& result) override;
    void WritePixelCounts(jobs::TBatchParams& params) override;

private:
    jobs::TBatchParams params_;
    std::unique_ptr<jobs::TBegunRun> begunRun_;
    std::unique_ptr<jobs::TWalkAhead> begunWalk_;
    // The folder view's services the job made for itself, while it runs.
    TFolderViewServices* ownFolderView_ = nullptr;
};

}  // namespace tandex::folders
