/*
 * Runs a batch of count calls work(0) to work(count-1) on pool threads and on the calling thread
 * together, the threads started lazily and reused by later batches. All batch state (work_,
 * count_, next_, finished_, failure_) sits behind mutex_: take claims indices one at a time, serve
 * keeps a pool thread waiting on more_ between batches, and Run waits on done_ until every index
 * is finished. Only the first exception of a batch is kept and rethrown by Run.
 */
#include "config/disk_waiters.h"

#include <algorithm>
#include <utility>

namespace tandex::config {

TDiskWaiters::TDiskWaiters(size_t threads) : wanted_(threads), threads_(threads) {}

TDiskWaiters::~TDiskWaiters() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    more_.notify_all();
    for (TWorkerThread& t : threads_) t.Join();
}

// Each index is claimed under the lock but run unlocked, so work calls overlap. The call that
// finishes the last index wakes Run.
void TDiskWaiters::take(std::unique_lock<std::mutex>& lock) {
    while (work_ && next_ < count_) {
        const size_t i = next_++;
        const std::function<void(size_t)>& work = *work_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work(i);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) failure_ = failure;
        if (++finished_ == count_) done_.notify_all();
    }
}

void TDiskWaiters::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        more_.wait(lock, [&] { return stop_ || (work_ && next_ < count_); });
        if (stop_) return;
        take(lock);
    }
}

void TDiskWaiters::Run(size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    // Made as the batches need them, once: a batch of one needs none.
    for (const size_t n = std::min(count - 1, wanted_); started_ < n && !refused_; ++started_) {
        // Up to count - 1 threads, as the caller takes one share: count 4 with wanted_ 15 starts
        // 3. After one refused start, refused_ stays set and no later batch tries again.
        if (!threads_[started_].Start([this] { serve(); }, TWorkerThread::irGoWithout)) {
            refused_ = true;
            break;
        }
    }
    std::unique_lock lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    failure_ = nullptr;
    if (started_ > 0) more_.notify_all();
    take(lock);
    // Also waits for indices that pool threads are still running after this thread has run out of
    // work.
    done_.wait(lock, [&] { return finished_ == count_; });
    // No waiter touches the batch any more: the next one finds none.
    work_ = nullptr;
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

}  // namespace tandex::config
