#pragma once
// The window program travels inside this program's file, so that the one
// file a user installs or an update replaces holds both halves of one
// version, and a job that shows nothing loads none of the window's
// libraries.

#include <string>

namespace tandex::app {

// Set when the window program had to be written to a temporary file: its
// path, which the window program deletes as soon as it runs.
inline constexpr const char* kWindowCopyVariable = "TANDEX_WINDOW_COPY";

// Replaces the process with the window program, passing the parameters on.
// Returns only on failure, with the reason.
std::string ExecWindowProgram(char** argv);

}  // namespace tandex::app
