#pragma once
// Network work the window's thread asks for runs on a thread of its own
// while the window's thread goes on handling its events: the window
// repaints, its clocks run, and a Cancel (FZAbortAll, or the abort of the
// job the caller works for) reaches the waits of the work at once. A wait that sleeps in poll on the window's thread
// would hold every event back until the server answered or the time-out
// came. What the work hands to the windows (a transfer's progress hook)
// comes back to the waiting thread, which runs it while the work waits
// for it, so a hook meets the windows on their own thread as before.
//
// Elsewhere (a worker thread, a run nobody watches) the work runs at once
// on the caller's thread: nothing there has events to keep.

#include <functional>

#include "config/core_api.h"

namespace tandex::access {

// Runs work as above and returns when it has returned; what escapes the
// work is thrown here. The work finds the caller's last message
// (FZLastMessage) and leaves its own behind. When the system makes no
// thread, the work runs here.
void FZRunNetworkWork(const std::function<void()>& work);

// From such work: runs call on the thread that waits for the work and
// returns when it has; what escapes call is thrown here. On any other
// thread call runs at once.
void FZCallWaitingThread(const std::function<void()>& call);

}  // namespace tandex::access
