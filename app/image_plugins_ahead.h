#pragma once
// The image-format plugins, loaded on a thread of their own while the
// window is built. The first picture read anywhere loads every one of them
// (each is asked whether it reads the format, and the JPEG plugin brings
// its library along), and the window's toolbar reads one as it is made:
// loaded beside the window's start, on a core that would idle, they are
// ready by then, and the toolbar finds them loaded.

#include "config/worker_thread.h"

namespace tandex::app {

class ImagePluginsAhead {
public:
    ImagePluginsAhead() = default;
    ImagePluginsAhead(const ImagePluginsAhead&) = delete;
    ImagePluginsAhead& operator=(const ImagePluginsAhead&) = delete;

    // Starts the load; false when the system made no thread (a task
    // limit, no memory): nothing is loaded then, and the first picture
    // loads them as it would have. Once only.
    bool Start();
    // Waits until the load has ended; at once when none runs.
    void Join();

    // Tests: the next start is refused as by the system.
    static void RefuseNextStart();

private:
    config::TWorkerThread thread_;
};

}  // namespace tandex::app
