#pragma once
// The program's worker pools: a few threads beside the one that hands out
// the work, which works too. Both layers keep the worker thread's refusal
// rule: a thread the system will not make only leaves its share to the
// threads there are, the caller's at least, and never loses work.
//  - TWorkerGroup makes the threads, each running one function of its
//    owner's, which hands them its work by its own means (the content
//    workers' window of items).
//  - TWorkerPool hands its threads runs of numbered items: each item once,
//    to whichever thread takes it first, the caller's included. It makes
//    its threads as its runs need them, once, and keeps them for later
//    runs (a copy's batches of flushes).

#include "config/worker_thread.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace tandex::config {

class TWorkerGroup {
public:
    // Room for up to most threads; none is made yet.
    explicit TWorkerGroup(size_t most) : threads_(most) {}
    ~TWorkerGroup() { Join(); }
    TWorkerGroup(const TWorkerGroup&) = delete;
    TWorkerGroup& operator=(const TWorkerGroup&) = delete;

    // Makes threads that run serve until upTo run (no more than the
    // group's room) and returns how many run. The first thread the system
    // refuses ends the making for good: a task limit or a lack of memory
    // that refused one would refuse the next, each refusal costing a try.
    // failed is the worker thread's: told on the thread what escaped serve.
    size_t Start(size_t upTo, const std::function<void()>& serve,
                 const std::function<void(std::exception_ptr)>& failed = nullptr);
    // Waits until every serve made has returned; the owner has told them
    // to end.
    void Join();
    size_t Threads() const { return started_; }

private:
    std::vector<TWorkerThread> threads_;
    size_t started_ = 0;
    bool refused_ = false;
};

class TWorkerPool {
public:
    // Up to threads threads beside the caller's; none are made until a run
    // needs them.
    explicit TWorkerPool(size_t threads);
    // Ends the threads and joins them.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // Runs work(i) for every i below count, on the threads and this one,
    // and returns once every one has returned. What escaped a work(i) is
    // thrown here after all have returned (the first one). One run at a
    // time.
    void Run(size_t count, const std::function<void(size_t)>& work);
    // Runs work(i) for every i below count and hands each to take(i) on
    // this thread, in order, once its work returned. The threads go no
    // further than window items past the last one taken, so that item i
    // may keep what it made in place i % window until it is taken. This
    // thread does an item nobody has come to yet itself, and again one
    // whose work failed on a thread (out of memory, say), which then does
    // no more of the run. What escapes work or take here leaves the run
    // at once, once no thread is in an item any more.
    void RunInOrder(size_t count, size_t window, const std::function<void(size_t)>& work,
                    const std::function<void(size_t)>& take);
    // Threads made so far.
    size_t Threads() const { return group_.Threads(); }

private:
    enum TItemState : char { isEmpty, isMade, isLeft };

    void grow(size_t count);
    void begin(size_t count, const std::function<void(size_t)>& work, size_t window);
    // Behind mutex_: an item is there for a thread to take.
    bool waiting() const;
    void serve();
    // Ends a run: no thread takes another item, and none is in one.
    void close();

    const size_t wanted_;
    std::mutex mutex_;
    std::condition_variable more_;  // an item is there, or the end
    std::condition_variable done_;  // an item a thread took returned
    // Behind mutex_: the run (null between runs) and its number, its
    // next item, how many items returned, how many a thread is in, the
    // first failure, and the end.
    const std::function<void(size_t)>* work_ = nullptr;
    size_t run_ = 0;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t finished_ = 0;
    size_t busy_ = 0;
    std::exception_ptr failure_;
    bool stop_ = false;
    // Runs in order: the window (0 for the others), the items taken, and
    // how the items of the window stand, by i % window.
    size_t window_ = 0;
    size_t taken_ = 0;
    std::vector<char> state_;
    // Each is handed the runs of this object and ends at stop_ (the
    // destructor's, which wakes it); declared last, so joined before any
    // of the rest goes.
    TWorkerGroup group_;
};

}  // namespace tandex::config
