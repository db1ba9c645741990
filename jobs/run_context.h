#pragma once
// What a folder run works on, handed to its job and its comparison when
// they are made: the settings it compares under, the comparison's and the
// walk's state, its logs, its error policy, its event pump, its message
// and progress sinks, and its abort. The window's runs and the batch runs
// work on the program's objects (ProgramRunContext); a run begun with the
// program (start_run.h) works on a context of its own, so that nothing
// the starting window does touches it, and the two never take each
// other's abort.

#include <memory>

#include "access/abort_wake.h"
#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/core_api.h"
#include "config/services.h"
#include "jobs/error_retry.h"
#include "jobs/folder_compare.h"
#include "jobs/prescan.h"
#include "jobs/run_logs.h"

namespace tandex::jobs {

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
// error dialog and services, and the abort of all work.
TRunContext& ProgramRunContext();

// A run on objects of its own: a copy of the settings, its own state and
// logs, an error policy that asks nobody, no events and no progress shown,
// messages answered with their default, and an abort that no other run
// raises or takes. Whatever would ask or show something is told through
// the handlers given (each may be empty).
class TOwnRunContext : public TRunContext {
public:
    explicit TOwnRunContext(const config::TAppSettings& settings,
                            std::unique_ptr<TPolicyErrorDialog> errors = nullptr,
                            std::unique_ptr<config::MessageSink> messages = nullptr);
    ~TOwnRunContext() override;

    config::TAppSettings& Settings() override { return settings_; }
    TFolderCompareState& Compare() override { return compare_; }
    TPreScanState& Walk() override { return walk_; }
    TRunLogs& Logs() override { return logs_; }
    ErrorDialogServices& Errors() override { return *errors_; }
    config::EventPump& Pump() override { return pump_; }
    config::MessageSink& Messages() override { return *messages_; }
    config::ProgressSink& Progress() override { return progress_; }
    void TurnEvents() override { pump_.processEvents(); }

    void RaiseAbort() override { abort_.Request(); }
    bool TakeAbort() override { return abort_.Take(); }
    const access::TJobAbort* JobAbort() const override { return &abort_; }
    access::TTimeTolerance TimeTolerance() override;
    bool ArchiveNamesIgnoreCase() override { return settings_.ZIPIgnFNCase; }

private:
    // Nothing turns on a run's own thread: it has no events of its own.
    class NoEvents : public config::EventPump {
    public:
        void processEvents() override {}
    };

    config::TAppSettings settings_;
    TFolderCompareState compare_;
    TPreScanState walk_;
    TRunLogs logs_;
    std::unique_ptr<TPolicyErrorDialog> errors_;
    std::unique_ptr<config::MessageSink> messages_;
    NoEvents pump_;
    config::SilentProgress progress_;
    access::TJobAbort abort_;
};

}  // namespace tandex::jobs
