#pragma once
// The window is a module the program opens only when a run needs it: a
// command-line job that shows nothing never loads a window library. The
// module lies in the program's private library folder (config::kLibraryFolder
// from the program's own folder), in the build tree as where it is
// installed, beside the core library that both take their core from.

#include <memory>
#include <string>

namespace tandex::jobs {
class TStartRun;
struct TWalkAhead;
}  // namespace tandex::jobs

namespace tandex::app {

struct TNetworkCalls;

// What the program began for the window before it opened the module: the
// run of a "/d" command line's comparison, or at least the walk of its
// left tree (jobs/start_run.h, jobs/walk_ahead.h). The window takes what
// its folder job uses; what it leaves is stopped and dropped with this.
struct TBegunForWindow {
    std::unique_ptr<jobs::TStartRun> Run;
    std::unique_ptr<jobs::TWalkAhead> Walk;
};

// The module's file name, and the name of its entry, which runs the window
// program's main road with the process's parameters and what was begun
// for it, and returns its exit code.
inline constexpr const char* kWindowModuleFile = "tandex-window.so";
inline constexpr const char* kWindowModuleEntry = "tandex_window_main";

// Opens the module and runs its entry in this process, handing it what was
// begun for it; the exit code, or 9 with the reason on the error output
// when the module cannot be opened.
int RunWindowModule(int argc, char** argv, TBegunForWindow& begun);

// Opens the network module (network_module.h) of the same folder, checked
// the same way: its table, or null with why not.
const TNetworkCalls* OpenNetworkModule(std::string& why);

}  // namespace tandex::app
