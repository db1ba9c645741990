#pragma once
// A wait for another thread's news that never looks at a clock to find
// it. On a thread that turns an event pump (the window's), the pump goes
// on turning while it waits, so the window stays alive; elsewhere the
// thread sleeps. Either way the thread with the news wakes it: Notify
// after changing what the waiter's condition looks at. A time, where one
// is given, is the caller's own deadline.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "config/core_api.h"

namespace tandex::config {

class EventPump;

class TEventWait {
public:
    // Returns once done() holds. With a pump, each event that comes is
    // processed here meanwhile (done() is asked again after each); done()
    // must be safe to call from this thread at any time. An event handled
    // meanwhile may wait on the same object again (a nested wait).
    TANDEX_CORE_API void Wait(const std::function<bool()>& done);
    // As Wait, and returns once the time has passed at the latest: a
    // deadline of the caller's own (a pace it keeps), not a look at the
    // other side. Returns done().
    bool WaitFor(std::chrono::milliseconds time, const std::function<bool()>& done);
    // Wakes a waiter; cheap when none waits.
    TANDEX_CORE_API void Notify();

private:
    // With a deadline, or none when it is max.
    bool waitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);

    std::atomic<int> waiters_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    // Behind mutex_: the pump of the waiters that turn it, and how many
    // such waits run (nested ones on one thread): the last to end clears it.
    EventPump* pump_ = nullptr;
    int pumpWaits_ = 0;
};

}  // namespace tandex::config
