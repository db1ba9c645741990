#pragma once
// Work the window's start would otherwise do on its own thread, done on a
// thread beside it, on a core that would idle meanwhile. Each call starts
// its work on the given thread and returns false when there is nothing to
// do ahead or the system made no thread (a task limit, no memory): the
// first use does the work then, as it would have. The thread is joined
// before the work's result is used.

#include "config/worker_thread.h"

namespace tandex::app {

// The image-format plugins. The first picture read anywhere loads every one
// of them (each is asked whether it reads the format, and the JPEG plugin
// brings its library along), and the window's toolbar reads one as it is
// made: loaded beside the window's start, they are ready by then.
bool StartImagePluginsLoad(config::TWorkerThread& thread);

// The system's font configuration, while the application object connects
// to the display. The first text the window measures reads it otherwise:
// its configuration files and the caches of every installed font, a tenth
// of the window's start. Nothing to do when the window's libraries do not
// use it.
bool StartFontConfigRead(config::TWorkerThread& thread);

}  // namespace tandex::app
