/*
 * Spreads numbered items over the calling thread and pool threads that are made only as runs need
 * them, all sharing one mutex and two condition variables. Each pool thread loops in serve, taking
 * next_ while waiting() allows. Run and RunInOrder reset the shared state through begin, work
 * alongside the threads, then wait for them. Ordered runs track each window slot in state_, and
 * close ends them.
 */
#include "config/worker_pool.h"

#include <algorithm>
#include <utility>

namespace tandex::config {

size_t TWorkerGroup::Start(size_t upTo, const std::function<void()>& serve,
                           const std::function<void(std::exception_ptr)>& failed) {
    // started_ persists across calls, so a later Start only adds threads beyond those already
    // running. Once refused_ is set, no call tries again.
    for (const size_t n = std::min(upTo, threads_.size()); started_ < n && !refused_; ++started_) {
        if (!threads_[started_].Start(serve, TWorkerThread::irGoWithout, failed)) {
            refused_ = true;
            break;
        }
    }
    return started_;
}

void TWorkerGroup::Join() {
    for (TWorkerThread& t : threads_) t.Join();
}

TWorkerPool::TWorkerPool(size_t threads) : wanted_(threads), group_(threads) {}

TWorkerPool::~TWorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    more_.notify_all();
    group_.Join();
}

// Uses count - 1 because the caller takes items too: count 3 with wanted_ 8 makes 2 threads, and
// count 1 makes none.
void TWorkerPool::grow(size_t count) {
    // A run of one needs no thread.
    group_.Start(std::min(count - 1, wanted_), [this] { serve(); });
}

void TWorkerPool::begin(size_t count, const std::function<void(size_t)>& work, size_t window) {
    work_ = &work;
    // Run numbers start at 1, so serve's sittingOut of 0 never matches a real run.
    ++run_;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    failure_ = nullptr;
    window_ = window;
    taken_ = 0;
}

bool TWorkerPool::waiting() const {
    // With window 4 and taken_ 2, threads may take items 2 to 5, in slots 2, 3, 0 and 1. Item 6
    // waits until item 2 is taken, because it shares slot 2.
    return work_ && next_ < count_ && (window_ == 0 || next_ < taken_ + window_);
}

void TWorkerPool::serve() {
    std::unique_lock lock(mutex_);
    // The run in which this thread's item failed: it takes no more of it.
    size_t sittingOut = 0;
    for (;;) {
        more_.wait(lock, [&] { return stop_ || (run_ != sittingOut && waiting()); });
        if (stop_) return;
        const size_t i = next_++;
        const std::function<void(size_t)>& work = *work_;
        ++busy_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work(i);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        --busy_;
        ++finished_;
        if (window_ > 0) {
            // A failed item's slot becomes isLeft so the caller redoes it, and this thread sits
            // out the rest of the run.
            state_[i % window_] = failure ? isLeft : isMade;
            if (failure) sittingOut = run_;
            done_.notify_all();
        } else {
            if (failure && !failure_) failure_ = failure;
            if (finished_ == count_) done_.notify_all();
        }
    }
}

void TWorkerPool::close() {
    std::unique_lock lock(mutex_);
    // Shrinking count_ to next_ makes waiting() false, so no thread starts a new item while those
    // in flight finish.
    count_ = next_;
    done_.wait(lock, [&] { return busy_ == 0; });
    // No thread touches the run any more: the next one finds none.
    work_ = nullptr;
    window_ = 0;
}

void TWorkerPool::Run(size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    grow(count);
    std::unique_lock lock(mutex_);
    begin(count, work, 0);
    if (Threads() > 0) more_.notify_all();
    while (next_ < count_) {
        const size_t i = next_++;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work(i);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) failure_ = failure;
        ++finished_;
    }
    // Threads may still be in items after the caller's loop ends. finished_ counts both the
    // caller's items and theirs.
    done_.wait(lock, [&] { return finished_ == count_; });
    work_ = nullptr;
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void TWorkerPool::RunInOrder(size_t count, size_t window, const std::function<void(size_t)>& work,
                             const std::function<void(size_t)>& take) {
    if (count == 0) return;
    window = std::max<size_t>(window, 1);
    grow(count);
    {
        const std::lock_guard lock(mutex_);
        state_.assign(window, isEmpty);
        begin(count, work, window);
    }
    // However this thread leaves: its work's and take's captures may go
    // as soon as it has.
    struct TClose {
        TWorkerPool& Pool;
        ~TClose() { Pool.close(); }
    } closing{*this};
    more_.notify_all();
    for (size_t i = 0; i < count; ++i) {
        bool here = false;
        {
            std::unique_lock lock(mutex_);
            // Every item before i was taken by someone: i is the next one
            // or a thread's.
            if (next_ == i) {
                ++next_;
                here = true;
            } else {
                char& state = state_[i % window];
                // Whoever took item i reports into slot i % window. isLeft means its work failed
                // and must be done here.
                done_.wait(lock, [&] { return state != isEmpty; });
                here = state == isLeft;
                state = isEmpty;
            }
        }
        if (here) work(i);
        take(i);
        {
            const std::lock_guard lock(mutex_);
            // Raising taken_ widens waiting()'s window by one item, hence the notify that follows.
            taken_ = i + 1;
        }
        more_.notify_all();
    }
}

}  // namespace tandex::config
