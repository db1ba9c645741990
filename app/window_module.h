#pragma once
// The window is a module the program opens only when a run needs it: a
// command-line job that shows nothing never loads a window library. The
// module lies in the program's private library folder (config::kLibraryFolder
// from the program's own folder), in the build tree as where it is
// installed, beside the core library that both take their core from.

#include <string>

namespace tandex::app {

struct TNetworkCalls;

// The module's file name, and the name of its entry, which runs the window
// program's main road with the process's parameters and returns its exit
// code.
inline constexpr const char* kWindowModuleFile = "tandex-window.so";
inline constexpr const char* kWindowModuleEntry = "tandex_window_main";

// Opens the module and runs its entry in this process; the exit code, or
// 9 with the reason on the error output when the module cannot be opened.
int RunWindowModule(int argc, char** argv);

// Opens the network module (network_module.h) of the same folder, checked
// the same way: its table, or null with why not.
const TNetworkCalls* OpenNetworkModule(std::string& why);

}  // namespace tandex::app
