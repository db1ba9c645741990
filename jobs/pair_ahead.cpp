#include "jobs/pair_ahead.h"

#include "config/app_settings.h"
#include "config/thread_heap.h"

namespace tandex::jobs {

std::shared_ptr<TPairAhead> TPairAhead::Start(const TPairLoadInput& input) {
    std::shared_ptr<TPairAhead> ahead(new TPairAhead);
    if (!ahead->load_.PrepareAhead(input)) return nullptr;
    TPairAhead* self = ahead.get();
    const bool started = ahead->thread_.Start(
        [self] {
            config::PrepareRecordHeap();
            self->load_.RunAhead();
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
