#include "jobs/run_context.h"

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/ping.h"
#include "config/sys_helpers.h"
#include "jobs/job_seams.h"

namespace tandex::jobs {

namespace {

// The program's run: what the window and the batch share with the rest of
// the process.
class ProgramContext : public TRunContext {
public:
    config::TAppSettings& Settings() override { return config::AppSettings(); }
    TFolderCompareState& Compare() override { return compare_; }
    TPreScanState& Walk() override { return walk_; }
    TRunLogs& Logs() override { return logs_; }
    ErrorDialogServices& Errors() override { return errorDialog(); }
    config::EventPump& Pump() override { return config::eventPump(); }
    config::MessageSink& Messages() override { return config::messageSink(); }
    config::ProgressSink& Progress() override { return config::progressSink(); }
    void TurnEvents() override { config::WaitWithMessages(0); }

    // Every window's Cancel aborts all work, and the run takes it as its
    // own: what the program's run waits for may be another window's.
    void RaiseAbort() override { access::FZAbortAll(); }
    bool TakeAbort() override { return access::FZResetAbort(); }
    const access::TJobAbort* JobAbort() const override { return nullptr; }
    void ApplyAccessOptions() override {
        const config::TAppSettings& s = Settings();
        access::FZSetPingOptions(s.ESUsePing, s.ESMaxPings, s.ESPingTimeOut);
    }
    access::TTimeTolerance TimeTolerance() override { return access::FZTimeTolerance(); }
    bool ArchiveNamesIgnoreCase() override { return access::FZArchiveOptions().ignoreCase; }

private:
    TFolderCompareState compare_;
    TPreScanState walk_;
    TRunLogs logs_;
};

// Nobody is asked: the answer ends the run, so that a file it could not
// read is never taken for a verdict.
class AskNobody : public TPolicyErrorDialog {
public:
    int Ask(const QString&, const QString&, bool partly, int, bool) override {
        policy_.StoreAnswer(partly, eaCancelAll);
        return eaCancelAll;
    }
};

}  // namespace

TRunContext::~TRunContext() = default;

TRunContext& ProgramRunContext() {
    static ProgramContext context;
    return context;
}

TOwnRunContext::TOwnRunContext(const config::TAppSettings& settings, std::unique_ptr<TPolicyErrorDialog> errors,
                               std::unique_ptr<config::MessageSink> messages)
    : settings_(settings),
      errors_(errors ? std::move(errors) : std::make_unique<AskNobody>()),
      messages_(messages ? std::move(messages) : std::make_unique<config::RecordingMessageSink>()) {
    logs_.SetMessages(messages_.get());
    errors_->Policy().UseSettings(&settings_);
}

TOwnRunContext::~TOwnRunContext() = default;

access::TTimeTolerance TOwnRunContext::TimeTolerance() {
    return access::FZTimeTolerance(settings_.FCIgnTimeDif, settings_.FCIgnDST);
}

}  // namespace tandex::jobs
