#pragma once
// The pictures the main window's start reads from the resource archive,
// read on a thread of their own while the application object connects to
// the display: the image lists of both looks (which one the settings
// choose is known only later) and the arrows, as the archive holds them.
// The start's read takes them instead of reading the archive itself.

namespace tandex::ui {

class TStartImagesAhead {
public:
    // Starts the read; false when the system made no thread (a task limit,
    // no memory): nothing is read ahead then, and the start reads the
    // archive itself as it would have. A read not taken is dropped by the
    // next start.
    static bool Start();
    // Waits until the read has ended; at once when none runs.
    static void Join();
    // Tests: whether a read's pictures wait to be taken.
    static bool Waiting();
};

}  // namespace tandex::ui
