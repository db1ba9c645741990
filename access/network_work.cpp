#include "access/network_work.h"

#include "access/abort_wake.h"
#include "access/error_texts.h"
#include "config/event_wait.h"
#include "config/services.h"
#include "config/worker_thread.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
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

// Makes the calls the work hands over until the work has finished.
void serveUntilFinished(Line& line) {
    for (;;) {
        line.news.Wait([&] { return line.finished.load() || line.call.load() != nullptr; });
        const std::function<void()>* call = line.call.exchange(nullptr);
        if (!call) return;
        try {
            (*call)();
        } catch (...) {
            line.callFailure = std::current_exception();
        }
        line.called.store(true);
        line.news.Notify();
    }
}

}  // namespace

// The thread a TNetworkWorkThread keeps, and the line of its works. The
// line is the scope's, not the work's: the thread tells the work's end
// after the work returned, when the caller's frame may be gone.
struct TNetworkWorkThread::Kept {
    Line line;
    config::TWorkerThread thread;
    std::mutex mutex;
    std::condition_variable wake;
    // Behind mutex: the next work, and the scope's end.
    std::function<void()> task;
    bool stop = false;
    // The owner thread's alone.
    bool busy = false;
    bool started = false;
    bool refused = false;
    // Behind line.finished: what escaped the last work's frame.
    std::exception_ptr escaped;

    void loop() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return bool(task) || stop; });
                if (!task) return;
                next = std::exchange(task, nullptr);
            }
            try {
                next();
            } catch (...) {
                escaped = std::current_exception();
            }
            workLine = nullptr;
            next = nullptr;
            line.finished.store(true);
            line.news.Notify();
        }
    }

    // Runs body on the kept thread and serves its calls until it ended;
    // false when the thread is busy or none could be made.
    bool run(const std::function<void()>& body) {
        if (busy || refused) return false;
        if (!started) {
            started = true;
            if (!thread.Start([this] { loop(); }, config::TWorkerThread::irGoWithout)) {
                refused = true;
                return false;
            }
        }
        busy = true;
        line.finished.store(false);
        line.called.store(false);
        line.callFailure = nullptr;
        escaped = nullptr;
        // body lives in the caller's frame: however the wait ends, the
        // frame goes only once the work is done with it.
        const struct Done {
            Kept& kept;
            ~Done() {
                while (!kept.line.finished.load()) {
                    try {
                        serveUntilFinished(kept.line);
                    } catch (...) {
                    }
                }
                kept.busy = false;
            }
        } done{*this};
        {
            const std::lock_guard lock(mutex);
            task = [this, &body] {
                workLine = &line;
                body();
            };
        }
        wake.notify_one();
        serveUntilFinished(line);
        if (escaped) std::rethrow_exception(std::exchange(escaped, nullptr));
        return true;
    }
};

namespace {

// The calling thread's innermost TNetworkWorkThread.
thread_local TNetworkWorkThread::Kept* keptThread = nullptr;
thread_local TNetworkWorkThread* keptScope = nullptr;

}  // namespace

TNetworkWorkThread::TNetworkWorkThread() : kept_(std::make_unique<Kept>()), previous_(keptScope) {
    keptScope = this;
    keptThread = kept_.get();
}

TNetworkWorkThread::~TNetworkWorkThread() {
    {
        const std::lock_guard lock(kept_->mutex);
        kept_->stop = true;
    }
    kept_->wake.notify_one();
    kept_->thread.Join();
    keptScope = previous_;
    keptThread = previous_ ? previous_->kept_.get() : nullptr;
}

void FZRunNetworkWork(const std::function<void()>& work) {
    // Work already off the window's thread, or a thread with no events to
    // keep, gains nothing from one more thread.
    if (workLine || !config::eventPump().canWaitForEvents()) {
        work();
        return;
    }
    const QString before = FZLastMessage();
    QString after = before;
    std::exception_ptr failure;
    const std::thread::id caller = std::this_thread::get_id();
    // The work is the caller's job's: its Cancel ends the work's waits.
    const TJobAbort* job = FZCurrentJob();
    // Off the caller's thread, the body is given a line to it first.
    const auto body = [&] {
        const bool own = std::this_thread::get_id() != caller;
        const TJobAbortScope scope(job);
        if (own) FZSetLastMessage(before);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        if (own) after = FZLastMessage();
    };
    if (keptThread && keptThread->run(body)) {
        FZSetLastMessage(after);
    } else {
        Line line;
        const auto run = [&] {
            // Run here when no thread came: calls then need no line.
            const bool own = std::this_thread::get_id() != caller;
            if (own) workLine = &line;
            body();
            if (own) workLine = nullptr;
            line.finished.store(true);
            line.news.Notify();
        };
        config::TWorkerThread thread;
        if (thread.Start(run, config::TWorkerThread::irRunHere)) {
            serveUntilFinished(line);
            thread.Join();
            FZSetLastMessage(after);
        }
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
