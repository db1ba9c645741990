#pragma once
// A wait for another thread's news that never looks at a clock. On a
// thread that turns an event pump (the window's), the pump goes on turning
// while it waits, so the window stays alive; elsewhere the thread sleeps.
// Either way the thread with the news wakes it: Notify after changing what
// the waiter's condition looks at.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tandex::config {

class EventPump;

class TEventWait {
public:
    // Returns once done() holds. With a pump, each event that comes is
    // processed here meanwhile (done() is asked again after each); done()
    // must be safe to call from this thread at any time.
    void Wait(const std::function<bool()>& done);
    // Wakes a waiter; cheap when none waits.
    void Notify();

private:
    std::atomic<int> waiters_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    EventPump* pump_ = nullptr;  // behind mutex_: the waiter's, while it waits
};

}  // namespace tandex::config
