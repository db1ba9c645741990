#include "config/event_wait.h"

#include "config/services.h"

#include <algorithm>
#include <limits>

namespace tandex::config {

using Clock = std::chrono::steady_clock;

void TEventWait::Wait(const std::function<bool()>& done) {
    waitUntil(Clock::time_point::max(), done);
}

bool TEventWait::WaitFor(std::chrono::milliseconds time, const std::function<bool()>& done) {
    return waitUntil(Clock::now() + time, done);
}

bool TEventWait::waitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    EventPump& pump = eventPump();
    const bool byPump = pump.canWaitForEvents();
    const bool timed = deadline != Clock::time_point::max();
    // Raised before done() is first asked, and Notify looks at it after the
    // news is stored (both sequentially consistent): either done() sees
    // the news or Notify sees this waiter.
    waiters_.fetch_add(1);
    // Lowered however the wait ends: done() or an event handled meanwhile
    // may throw.
    struct Leave {
        TEventWait& w;
        bool byPump;
        ~Leave() {
            if (byPump) {
                const std::lock_guard lock(w.mutex_);
                // An outer wait of this thread goes on: it must still be woken.
                if (--w.pumpWaits_ == 0) w.pump_ = nullptr;
            }
            w.waiters_.fetch_sub(1);
        }
    };
    if (byPump) {
        {
            const std::lock_guard lock(mutex_);
            pump_ = &pump;
            ++pumpWaits_;
        }
        const Leave leave{*this, true};
        // A wake that comes between done() and the wait is kept by the
        // pump: the wait then returns at once.
        for (;;) {
            if (done()) return true;
            if (!timed) {
                pump.waitForEvents();
                continue;
            }
            const auto now = Clock::now();
            if (now >= deadline) return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            pump.waitForEventsFor(int(std::min<long long>(left, std::numeric_limits<int>::max())));
        }
    }
    const Leave leave{*this, false};
    std::unique_lock lock(mutex_);
    if (!timed) {
        wake_.wait(lock, done);
        return true;
    }
    return wake_.wait_until(lock, deadline, done);
}

void TEventWait::Notify() {
    // The news may have been stored with a weaker order than the count's.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (waiters_.load() == 0) return;
    const std::lock_guard lock(mutex_);
    wake_.notify_all();
    if (pump_) pump_->wake();
}

}  // namespace tandex::config
