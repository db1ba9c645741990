#pragma once
// A folder run on objects of its own (run_context.h): what a run begun with
// the program works on, and tests that run a job beside the program's.

#include <memory>

#include "access/abort_wake.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "jobs/error_retry.h"
#include "jobs/folder_compare.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"

namespace tandex::jobs {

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
