#pragma once
// A blocking wait that an abort must end at once: a wait for a socket, a
// process or anything else with a descriptor polls Fd() beside its own,
// and the descriptor turns readable when all work is aborted (FZAbortAll),
// a transfer is told to stop (FZAbortFtpTransfer, FZSetReadLimit) or its
// owner calls Wake. The waiter then looks at its own flags again: a wake
// says only that one of them may have changed, never which one.

#include "config/core_api.h"

#include <atomic>

namespace tandex::access {

class TAbortWake {
public:
    TANDEX_CORE_API TAbortWake();
    TANDEX_CORE_API ~TAbortWake();
    TANDEX_CORE_API TAbortWake(const TAbortWake&) = delete;
    TAbortWake& operator=(const TAbortWake&) = delete;

    // Readable once woken; -1 when the system gave no descriptor (its file
    // table full): the waiter then has nothing to wake it and must look at
    // its flags in steps of its own.
    int Fd() const { return fd_; }
    // From any thread.
    TANDEX_CORE_API void Wake();
    // Takes the wakes that came so far, before the flags are looked at.
    TANDEX_CORE_API void Clear();

private:
    int fd_ = -1;
};

// Wakes every TAbortWake that exists, from any thread: after the flag the
// waiters look at was set.
TANDEX_CORE_API void FZWakeAbortWaits();

// The abort of one job (a copy run, a delete list): the job owns it and
// requests it at its Cancel, and every wait of the job, on whichever
// thread it runs, ends at once and looks at it. A thread works for at most
// one job at a time: TJobAbortScope names it, and the access layer's abort
// check (FZAbortRequested) sees the job's abort beside the abort of all
// work. Work handed to another thread (network work, a connect) takes the
// job along, so a job's waits are its own wherever they sleep, and a
// Cancel ends no other job's.
class TJobAbort {
public:
    TJobAbort() = default;
    TJobAbort(const TJobAbort&) = delete;
    TJobAbort& operator=(const TJobAbort&) = delete;

    // From any thread; the job's waits look at it at once.
    void Request();
    bool Requested() const { return requested_.load(); }
    // Before the job runs again.
    void Reset() { requested_.store(false); }
    // Whether it was requested since the last take; clears it.
    bool Take() { return requested_.exchange(false); }

private:
    std::atomic<bool> requested_{false};
};

// While it lives, the calling thread works for job (nullptr: for none,
// which is how the clean-up of what a cancelled step left half done keeps
// its waits from the cancel that caused it). Scopes nest; the job must
// outlive the scope.
class TJobAbortScope {
public:
    explicit TJobAbortScope(const TJobAbort* job);
    ~TJobAbortScope();
    TJobAbortScope(const TJobAbortScope&) = delete;
    TJobAbortScope& operator=(const TJobAbortScope&) = delete;

private:
    const TJobAbort* previous_;
};

// The job the calling thread works for, or nullptr; whether its abort was
// requested.
const TJobAbort* FZCurrentJob();
TANDEX_CORE_API bool FZJobAbortRequested();

}  // namespace tandex::access
