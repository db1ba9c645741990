#include "config/worker_thread.h"


#include <atomic>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tandex::config {

namespace {
std::atomic<int> refusals{0};
std::atomic<bool> refusalsForMemory{false};
std::atomic<long long> startsMade{0};

bool refusedForTest() {
    int left = refusals.load();
    while (left > 0 && !refusals.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}
}  // namespace

void TWorkerThread::RefuseStarts(int count, bool forMemory) {
    refusalsForMemory.store(forMemory);
    refusals.store(count);
}

long long TWorkerThread::StartsMade() {
    return startsMade.load();
}

void TWorkerThread::run(const std::function<void()>& work, const std::function<void(std::exception_ptr)>& failed) {
    try {
        work();
    } catch (...) {
        failure_ = std::current_exception();
    }
    if (failure_ && failed) {
        // The owner's waiters must hear of the end even when telling them
        // fails: a throw here would end the program.
        try {
            failed(failure_);
        } catch (...) {
        }
    }
}

bool TWorkerThread::Start(std::function<void()> work, TIfRefused ifRefused,
                          std::function<void(std::exception_ptr)> failed) {
    if (thread_.joinable()) throw std::logic_error("worker thread started twice");
    failure_ = nullptr;
    try {
        // The thread owns its copies of both functions: the caller's may
        // be gone while it runs. Copied, not moved: a refused start still
        // has the work to run here.
        auto body = [this, work, failed]() { run(work, failed); };
        if (refusedForTest()) {
            if (refusalsForMemory.load()) throw std::bad_alloc();
            throw std::system_error(EAGAIN, std::generic_category());
        }
        thread_ = std::thread(std::move(body));
        startsMade.fetch_add(1, std::memory_order_relaxed);
        return true;
    } catch (const std::system_error&) {
        // std::thread reports EAGAIN for a task limit and memory alike.
    } catch (const std::bad_alloc&) {
        // No memory for the thread's own state or the copies of the work:
        // refused all the same, and the work was not begun.
    }
    if (ifRefused == irRunHere) run(work, failed);
    return false;
}

void TWorkerThread::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace tandex::config
