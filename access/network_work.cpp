#include "access/network_work.h"

#include "access/abort_wake.h"
#include "access/error_texts.h"
#include "config/event_wait.h"
#include "config/services.h"
#include "config/worker_thread.h"

#include <QString>

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace tandex::access {

namespace {

// One work's line to the thread that waits for it. Both sides wait on the
// same news: the waiting thread for the work's end or a call to make, the
// work for the end of its call. Neither looks at a clock.
struct Line {
    config::TEventWait news;
    std::atomic<bool> finished{false};
    std::atomic<const std::function<void()>*> call{nullptr};
    std::atomic<bool> called{false};
    // Behind called: what escaped the call, for the work's thread.
    std::exception_ptr callFailure;
};

// On a work's own thread: the line to the thread that waits for it.
thread_local Line* workLine = nullptr;

}  // namespace

void FZRunNetworkWork(const std::function<void()>& work) {
    // Work already off the window's thread, or a thread with no events to
    // keep, gains nothing from one more thread.
    if (workLine || !config::eventPump().canWaitForEvents()) {
        work();
        return;
    }
    Line line;
    const QString before = FZLastMessage();
    QString after = before;
    std::exception_ptr failure;
    const std::thread::id caller = std::this_thread::get_id();
    // The work is the caller's job's: its Cancel ends the work's waits.
    const TJobAbort* job = FZCurrentJob();
    const auto run = [&] {
        // Run here when no thread came: calls then need no line.
        const bool own = std::this_thread::get_id() != caller;
        const TJobAbortScope scope(job);
        if (own) {
            workLine = &line;
            FZSetLastMessage(before);
        }
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        if (own) {
            after = FZLastMessage();
            workLine = nullptr;
        }
        line.finished.store(true);
        line.news.Notify();
    };
    config::TWorkerThread thread;
    if (thread.Start(run, config::TWorkerThread::irRunHere)) {
        for (;;) {
            line.news.Wait([&] { return line.finished.load() || line.call.load() != nullptr; });
            const std::function<void()>* call = line.call.exchange(nullptr);
            if (!call) break;
            try {
                (*call)();
            } catch (...) {
                line.callFailure = std::current_exception();
            }
            line.called.store(true);
            line.news.Notify();
        }
        thread.Join();
        FZSetLastMessage(after);
    }
    if (failure) std::rethrow_exception(failure);
}

void FZCallWaitingThread(const std::function<void()>& call) {
    Line* line = workLine;
    if (!line) {
        call();
        return;
    }
    line->called.store(false);
    line->call.store(&call);
    line->news.Notify();
    line->news.Wait([line] { return line->called.load(); });
    if (std::exception_ptr failure = std::exchange(line->callFailure, nullptr))
        std::rethrow_exception(failure);
}

}  // namespace tandex::access
