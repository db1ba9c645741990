#pragma once
// The system's font configuration, read on a thread of its own while the
// application object connects to the display. The first text the window
// measures reads it otherwise: its configuration files and the caches of
// every installed font, a tenth of the window's start, on a core that
// would idle meanwhile.

#include "config/worker_thread.h"

namespace tandex::app {

class FontConfigAhead {
public:
    FontConfigAhead() = default;
    FontConfigAhead(const FontConfigAhead&) = delete;
    FontConfigAhead& operator=(const FontConfigAhead&) = delete;

    // Starts the read; false when there is nothing to read ahead (the
    // window's libraries do not use the system's font configuration) or
    // the system made no thread (a task limit, no memory): the first text
    // measured reads it then, as it would have. Once only.
    bool Start();
    // Waits until the read has ended; at once when none runs. Before the
    // window measures its first text.
    void Join();

    // Tests: the next start is refused as by the system.
    static void RefuseNextStart();

private:
    config::TWorkerThread thread_;
};

}  // namespace tandex::app
