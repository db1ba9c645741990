#pragma once
// The command-line jobs that show nothing (a comparison of two files, the
// usage) run on a plain application object: no window, no display
// connection, no fonts. What the window's start-up sets up for a load is
// set up here the same way, from the same routines.

namespace tandex::folders {
class TBatchParams;
}

namespace tandex::app {

// Whether the job the parameters name can run without a window.
bool RunsWithoutWindow(const folders::TBatchParams& params);
// Runs the job and returns its exit code; -1 when it turned out to need
// the window after all (it has written only the banner then).
int RunBatchWithoutWindow(int& argc, char** argv, folders::TBatchParams& params);

}  // namespace tandex::app
