#include "jobs/pair_ahead.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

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
    // Only a wait that has begun is woken: the application object may
    // still be in the making on the window's thread while this one ends.
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.store(true, std::memory_order_release);
    // A posted event stays queued until the wait takes it; Qt deletes it
    // on the window's thread.
    if (waker_) QCoreApplication::postEvent(waker_, new QEvent(QEvent::None));
}

TPairLoad* TPairAhead::Wait(const TPairLoad& taker) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            waker_ = app;
        }
        while (!Ended() && !taker.State.CancelFlag) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::lock_guard<std::mutex> lock(mutex_);
        waker_ = nullptr;
    }
    if (taker.State.CancelFlag) load_.Stop();
    thread_.Join();
    if (taker.State.CancelFlag || thread_.Failure()) return nullptr;
    return &load_;
}

}  // namespace tandex::jobs
