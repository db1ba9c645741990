#include "jobs/pair_ahead.h"

#include "access/archive_paths.h"
#include "access/locations.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/thread_heap.h"
#include "jobs/converters.h"

namespace tandex::jobs {

std::shared_ptr<TPairAhead> TPairAhead::Start(const TPairLoadInput& input) {
    std::shared_ptr<TPairAhead> ahead(new TPairAhead);
    TPairLoad& load = ahead->load_;
    load.SetSettings(input.Settings);
    for (const QString* path : {&input.Left, &input.Right}) {
        // Archives, servers and pictures take their own ways, and the
        // converters' masks are matched on this thread only.
        if (path->isEmpty() || access::FZClassifyPath(*path) != access::locLocal ||
            access::FZFindArchiveInPath(*path, 0) || load.isImageFile(*path) ||
            plugIns().matchPlugIn(path == &input.Left ? 1 : 2, *path, load.Document(),
                                  input.Settings.Converters))
            return nullptr;
    }
    ahead->input_ = input;
    // Nothing asks: a question is the window's own load's to ask.
    ahead->input_.Settings.ErrorBox = ahead->input_.Settings.WarnBox = false;
    ahead->tabSize_ = access::FZTabSize();
    ahead->maxLine_ = access::FZMaxLineSetting();
    TPairAhead* self = ahead.get();
    const bool started = ahead->thread_.Start(
        [self] {
            config::PrepareRecordHeap();
            (void)self->load_.Run(self->input_);
            self->ended();
        },
        config::TWorkerThread::irGoWithout, [self](std::exception_ptr) { self->ended(); });
    if (!started) return nullptr;
    return ahead;
}

std::shared_ptr<TPairAhead> TPairAhead::StartFileJob(TBatchParams& params) {
    if (params.BatchMode() || params.ParamCount() < 3 || params.GetParam(1) != QLatin1String("/f")) return nullptr;
    TPairLoadInput input;
    if (!params.SetBatchFile(2, input.Left) || !params.SetBatchFile(3, input.Right)) return nullptr;
    // The job sets its switches in the settings themselves once the window
    // runs it; the load ahead takes them from a copy.
    config::TAppSettings switched = config::AppSettings();
    if (!params.ApplyFileSwitches(switched, false)) return nullptr;
    params.FilePairInput(switched, input);
    return Start(input);
}

TPairAhead::~TPairAhead() {
    load_.Stop();
    thread_.Join();
}

bool TPairAhead::ReadUnderCurrentTabs() const {
    return tabSize_ == access::FZTabSize() && maxLine_ == access::FZMaxLineSetting();
}

void TPairAhead::ended() {
    ended_.store(true, std::memory_order_release);
    endWait_.Notify();
}

TPairLoad* TPairAhead::Wait(const TPairLoad& taker) {
    // On the window's thread the events turn meanwhile, the taker's Cancel
    // among them; elsewhere the load is simply waited for.
    endWait_.Wait([&] { return Ended() || taker.State.CancelFlag; });
    if (taker.State.CancelFlag) load_.Stop();
    thread_.Join();
    if (taker.State.CancelFlag || thread_.Failure()) return nullptr;
    return &load_;
}

}  // namespace tandex::jobs
