#pragma once
// The one way the program runs work on a thread of its own (the walk
// ahead, the right-tree reader, the content workers, the copy writer and
// its namer, the archive saves, the change watcher). Its owner:
//  - starts it with the work and says what happens when the system will
//    not make a thread (a task limit, no memory): the owner goes on
//    without it, or the work is done at once on the owner's thread;
//  - tells the work to end by its own means (a flag set and the condition
//    the work waits on woken: the work waits for events, never for a
//    time), then joins it before anything the work reads is freed; the
//    destructor joins as the last guard and never ends the program;
//  - finds what escaped the work in Failure() after the join and reports
//    it as the job's error: nothing leaves the thread.

#include <exception>
#include <functional>
#include <thread>

#include "config/core_api.h"

namespace tandex::config {

class TWorkerThread {
public:
    // What Start does when the system makes no thread.
    enum TIfRefused : int { irGoWithout, irRunHere };

    TWorkerThread() = default;
    ~TWorkerThread() { Join(); }
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs work on a new thread; true when it does. False when the system
    // made none: with irRunHere the work has then run here and returned.
    // failed, when given, is called on the work's thread with what escaped
    // the work, before the thread ends (to wake whoever waits for it).
    // Throws std::logic_error while an earlier start is not joined.
    TANDEX_CORE_API bool Start(std::function<void()> work, TIfRefused ifRefused,
               std::function<void(std::exception_ptr)> failed = nullptr);
    // Waits until the work has returned; at once when none runs.
    TANDEX_CORE_API void Join();
    // Started and not joined yet.
    bool Running() const { return thread_.joinable(); }
    // What escaped the last work, once joined (or run here); null if none.
    std::exception_ptr Failure() const { return failure_; }

    // Tests: the next count starts in this process are refused as by the
    // system (EAGAIN), or for want of memory (std::bad_alloc).
    static void RefuseStarts(int count, bool forMemory = false);
    // Tests: how many threads Start made in this process so far.
    static long long StartsMade();

private:
    void run(const std::function<void()>& work, const std::function<void(std::exception_ptr)>& failed);

    std::thread thread_;
    std::exception_ptr failure_;
};

}  // namespace tandex::config
