#pragma once
// The batch runner of the window's start: the batch unit, with the jobs
// that run in the main window: the folder job of "/gui", which the folder
// window runs as it runs the user's comparisons, the file job's load when
// the window exists, and the pixel counts of a picture comparison.

#include <QIODevice>

#include "jobs/batch_params.h"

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

    bool PrepareFolderRun(jobs::TBatchParams& params) override;
    jobs::TFolderJobResult RunFolders(jobs::TBatchParams& params, const jobs::TFolderJobInput& input) override;
    bool LoadPairInWindow(const jobs::TPairLoadInput& input, jobs::TPairLoadResult& result) override;
    void WritePixelCounts(jobs::TBatchParams& params) override;

private:
    jobs::TBatchParams params_;
    // The folder view's services the job made for itself, while it runs.
    TFolderViewServices* ownFolderView_ = nullptr;
};

}  // namespace tandex::folders
