#pragma once
// A few threads that wait for the disk together, made once for a run of
// many batches (a copy's replaced files) and reused for every batch: each
// batch's flushes share the journal commits and the disk's cache flushes
// as they did with threads made per batch, without making and ending up
// to a few dozen threads for every hundred files.

#include "config/worker_thread.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace tandex::config {

class TDiskWaiters {
public:
    // Up to threads threads beside the caller's; none are made until a
    // batch needs them.
    explicit TDiskWaiters(size_t threads = 15);
    // Ends the threads and joins them.
    ~TDiskWaiters();
    TDiskWaiters(const TDiskWaiters&) = delete;
    TDiskWaiters& operator=(const TDiskWaiters&) = delete;

    // Runs work(i) for every i below count, on the waiters and on this
    // thread, and returns once every one has returned. What escaped a
    // work(i) is thrown here after all have returned (the first one).
    // Threads the system refuses are gone without: this thread does their
    // share. One batch at a time.
    void Run(size_t count, const std::function<void(size_t)>& work);
    // Threads made so far.
    size_t Threads() const { return started_; }

private:
    void serve();
    // Takes and runs items of the current batch until none is left.
    void take(std::unique_lock<std::mutex>& lock);

    const size_t wanted_;
    std::mutex mutex_;
    std::condition_variable more_;  // a batch came, or the end
    std::condition_variable done_;  // the last item of a batch returned
    // Behind mutex_: the batch (null between batches), its next item, how
    // many items returned, the first failure, and the end.
    const std::function<void(size_t)>* work_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t finished_ = 0;
    std::exception_ptr failure_;
    bool stop_ = false;
    // Each is handed this object's batch and ends at stop_ (the
    // destructor's, which wakes it); all are joined before it goes.
    std::vector<TWorkerThread> threads_;
    size_t started_ = 0;
    bool refused_ = false;
};

}  // namespace tandex::config
