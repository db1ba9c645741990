#pragma once
// A blocking wait that an abort must end at once: a wait for a socket, a
// process or anything else with a descriptor polls Fd() beside its own,
// and the descriptor turns readable when all work is aborted (FZAbortAll),
// a transfer is told to stop (FZAbortFtpTransfer, FZSetReadLimit) or its
// owner calls Wake. The waiter then looks at its own flags again: a wake
// says only that one of them may have changed, never which one.

#include "config/core_api.h"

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

}  // namespace tandex::access
