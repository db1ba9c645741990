#pragma once
// The command-line jobs that show nothing (a comparison of two files that
// are no pictures, of two folders, the usage) run without any window
// library: a plain application object, no display connection, no fonts.
// What the window's start-up sets up for a load is set up here the same
// way, from the same routines. Every other run opens the window module.

#include "config/core_api.h"
#include "config/services.h"

namespace tandex::jobs {
class TBatchParams;
}

namespace tandex::jobs {

// Writes each message's caption and text to the program log and answers
// with the default button, so that a run without a display never waits.
class LogMessageSink : public config::MessageSink {
public:
    // Out of line, so that the type's table stays inside the core.
    TANDEX_CORE_API LogMessageSink();
    TANDEX_CORE_API ~LogMessageSink() override;
    int showMessage(const config::MessageRequest& request) override;
};

// Whether the job the parameters name can run without a window.
TANDEX_CORE_API bool RunsWithoutWindow(const jobs::TBatchParams& params);
// Runs the job and returns its exit code; -1 when it turned out to need
// the window after all (it has written nothing then).
TANDEX_CORE_API int RunBatchWithoutWindow(int& argc, char** argv, jobs::TBatchParams& params);

}  // namespace tandex::jobs
