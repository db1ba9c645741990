#pragma once
// The batch unit with the jobs that run in the main window: the folder job
// of the window's start ("/gui"), which the folder window runs as it runs
// the user's comparisons, and the file job's load when the window exists.

#include "jobs/batch_params.h"

namespace tandex::folders {

class TFolderViewServices;

class TWindowBatchParams : public jobs::TBatchParams {
public:
    using jobs::TBatchParams::TBatchParams;
    ~TWindowBatchParams() override;
    bool PrepareFolderRun(int mode) override;
    jobs::TFolderJobResult RunFolders(int mode, const jobs::TFolderJobInput& input) override;
    bool LoadPairInWindow(const jobs::TPairLoadInput& input, jobs::TPairLoadResult& result) override;
    void WritePixelCounts() override;

private:
    // The folder view's services the job made for itself, while it runs.
    TFolderViewServices* ownFolderView_ = nullptr;
};

}  // namespace tandex::folders
