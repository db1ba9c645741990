// The program as a script or a user starts it. A command-line job that
// shows nothing runs here, linked against no window library, so it starts
// as quickly as a command-line tool; everything else is the window
// program's, which this file carries and which takes over the process with
// the same parameters.

#include <QByteArray>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <string>

#include "batch_start.h"
#include "config/local_names.h"
#include "window_payload.h"
#include "ui/folders/batch_params.h"
#include "ui/folders/console_out.h"

int main(int argc, char** argv) {
    // Past a file-size limit the kernel would end the program in the middle
    // of a write. Ignored, the write fails with its error code and is
    // reported and cleaned up like any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that closes the console pipe early must not end the run: the
    // exit code still tells the result.
    std::signal(SIGPIPE, SIG_IGN);
    tandex::folders::ConsoleAttach();
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments << tandex::config::LocalNameToText(argv[i]);
        tandex::folders::TBatchParams params;
        tandex::ui::setCommandLine(&params);
        tandex::ui::DecideBatchMode(arguments);
        int code = -1;
        if (tandex::app::RunsWithoutWindow(params)) code = tandex::app::RunBatchWithoutWindow(argc, argv, params);
        tandex::ui::setCommandLine(nullptr);
        if (code >= 0) return code;
    }
    const std::string failure = tandex::app::ExecWindowProgram(argv);
    std::fprintf(stderr, "ERROR: The window program cannot start (%s)\n", failure.c_str());
    return 9;
}
