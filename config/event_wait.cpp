#include "config/event_wait.h"

#include "config/services.h"

namespace tandex::config {

void TEventWait::Wait(const std::function<bool()>& done) {
    EventPump& pump = eventPump();
    const bool byPump = pump.canWaitForEvents();
    // Raised before done() is first asked, and Notify looks at it after the
    // news is stored (both sequentially consistent): either done() sees
    // the news or Notify sees this waiter.
    waiters_.fetch_add(1);
    if (byPump) {
        {
            const std::lock_guard lock(mutex_);
            pump_ = &pump;
        }
        // A wake that comes between done() and the wait is kept by the
        // pump: the wait then returns at once.
        while (!done()) pump.waitForEvents();
        const std::lock_guard lock(mutex_);
        pump_ = nullptr;
    } else {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, done);
    }
    waiters_.fetch_sub(1);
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
