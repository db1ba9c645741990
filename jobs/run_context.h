#pragma once
// What a folder run works on, handed to its job and its comparison when
// they are made: the settings it compares under, the comparison's and the
// walk's state, its logs, its error policy, its event pump, its message
// and progress sinks, and its abort. The window's runs and the batch runs
// work on the program's objects (ProgramRunContext); a run begun with the
// program (start_run.h) works on a context of its own (own_run_context.h),
// so that nothing the starting window does touches it, and the two never
// take each other's abort. The states a context holds are declared where
// they are kept up, which works on this interface alone.

#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/core_api.h"
#include "config/services.h"

namespace tandex::access {
class TJobAbort;
}

namespace tandex::jobs {

struct TFolderCompareState;
struct TPreScanState;
class TRunLogs;
class ErrorDialogServices;

class TRunContext {
public:
    TRunContext() = default;
    virtual ~TRunContext();
    TRunContext(const TRunContext&) = delete;
    TRunContext& operator=(const TRunContext&) = delete;

    virtual config::TAppSettings& Settings() = 0;
    virtual TFolderCompareState& Compare() = 0;
    virtual TPreScanState& Walk() = 0;
    virtual TRunLogs& Logs() = 0;
    virtual ErrorDialogServices& Errors() = 0;
    virtual config::EventPump& Pump() = 0;
    virtual config::MessageSink& Messages() = 0;
    virtual config::ProgressSink& Progress() = 0;
    // One turn of the run's events while it waits for its walk.
    virtual void TurnEvents() = 0;

    // Raises the run's abort, from any thread: the waits of the run's
    // threads end at once, and the loop takes it at its next item.
    virtual void RaiseAbort() = 0;
    // Takes an abort raised for the run since the last take.
    virtual bool TakeAbort() = 0;
    // The abort the run's threads work under (TJobAbortScope); null: the
    // abort of all work, which the program's run shares with every window.
    virtual const access::TJobAbort* JobAbort() const = 0;
    // Sets what the access layer keeps for the process from the run's
    // settings where the run shares it (the program's run); a run of its
    // own leaves the process's alone.
    virtual void ApplyAccessOptions() {}

    // The tolerance the times of a pair compare within, and whether names
    // inside an archive match whatever their letter case: the process's
    // for the program's run (the window sets them as its settings change),
    // the run's own settings' for a run of its own.
    virtual access::TTimeTolerance TimeTolerance() = 0;
    virtual bool ArchiveNamesIgnoreCase() = 0;
};

// The run on the program's objects: the program's settings, state, logs,
// error policy and services, and the abort of all work.
TANDEX_CORE_API TRunContext& ProgramRunContext();

// The program's error policy: the window's error dialog, or a batch run's
// policy, installed at start; nullptr restores the default, which gives up
// without asking. The caller keeps ownership.
TANDEX_CORE_API void InstallProgramErrors(ErrorDialogServices* errors);

}  // namespace tandex::jobs
