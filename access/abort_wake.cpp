#include "access/abort_wake.h"

#include "config/services.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tandex::access {

namespace {

// Every wake alive; a wake leaves the list before its descriptor closes,
// so a wake from another thread never writes to a descriptor reused since.
struct Wakes {
    std::mutex mutex;
    std::vector<TAbortWake*> all;
};

thread_local const TJobAbort* currentJob = nullptr;

Wakes& wakes() {
    static Wakes* w = new Wakes;  // outlives every static waiter
    return *w;
}

}  // namespace

TAbortWake::TAbortWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    const std::lock_guard lock(wakes().mutex);
    wakes().all.push_back(this);
}

TAbortWake::~TAbortWake() {
    {
        Wakes& w = wakes();
        const std::lock_guard lock(w.mutex);
        w.all.erase(std::remove(w.all.begin(), w.all.end(), this), w.all.end());
    }
    if (fd_ >= 0) ::close(fd_);
}

void TAbortWake::Wake() {
    if (fd_ < 0) return;
    const std::uint64_t one = 1;
    // A counter at its limit is readable already.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void TAbortWake::Clear() {
    if (fd_ < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

void FZWakeAbortWaits() {
    Wakes& w = wakes();
    const std::lock_guard lock(w.mutex);
    for (TAbortWake* wake : w.all) wake->Wake();
}

void TJobAbort::Request() {
    requested_.store(true);
    FZWakeAbortWaits();
    // A pump that cannot sleep until its events come turns in steps of a
    // wait the wake ends.
    config::EventPump& events = config::eventPump();
    if (!events.canWaitForEvents()) events.wake();
}

TJobAbortScope::TJobAbortScope(const TJobAbort* job) : previous_(currentJob) {
    currentJob = job;
}

TJobAbortScope::~TJobAbortScope() {
    currentJob = previous_;
}

const TJobAbort* FZCurrentJob() {
    return currentJob;
}

bool FZJobAbortRequested() {
    const TJobAbort* job = currentJob;
    return job && job->Requested();
}

}  // namespace tandex::access
