#pragma once
// An atomic on/off switch whose every change wakes the waits of the
// TEventWait it was made with: a thread that waits for it with a deadline
// (a pace it keeps while the switch is on) ends its wait at once when the
// switch is turned, whoever turns it.

#include "config/event_wait.h"

#include <atomic>

namespace tandex::config {

class TWakingSwitch {
public:
    explicit TWakingSwitch(TEventWait& waits, bool on = false) : waits_(waits), on_(on) {}
    TWakingSwitch(const TWakingSwitch&) = delete;
    TWakingSwitch& operator=(const TWakingSwitch&) = delete;

    bool load() const { return on_.load(); }
    operator bool() const { return load(); }
    void store(bool on) {
        on_.store(on);
        waits_.Notify();
    }
    TWakingSwitch& operator=(bool on) {
        store(on);
        return *this;
    }

private:
    TEventWait& waits_;
    std::atomic<bool> on_;
};

}  // namespace tandex::config
