// The program's run: what the window and the batch share with the rest of
// the process (run_context.h).

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/ping.h"
#include "config/sys_helpers.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"

namespace tandex::jobs {

namespace {

// Gives up at once: until the program installs its policy nobody can be
// asked.
class NoErrorDialog : public ErrorDialogServices {
public:
    int Ask(const QString&, const QString&, bool partly, int, bool) override {
        (partly ? partlyAnswer_ : errorAnswer_) = eaNo;
        return eaNo;
    }
    int ErrorAnswer() const override { return errorAnswer_; }
    int PartlyAnswer() const override { return partlyAnswer_; }
    void Reset() override {
        errorAnswer_ = partlyAnswer_ = eaNo;
        retries_[0] = retries_[1] = 0;
    }
    void ResetRetries(int side) override { retries_[side & 1] = 0; }
    void CountRetry(int side) override { ++retries_[side & 1]; }
    bool RetriesExhausted(int side) const override {
        return retries_[side & 1] >= config::AppSettings().ESMaxRetry;
    }
    void RetryDelay() override {}
    int RetryCount(int side) const override { return retries_[side & 1]; }
    void ExhaustRetries(int side) override { retries_[side & 1] = config::AppSettings().ESMaxRetry; }

private:
    int errorAnswer_ = eaNo, partlyAnswer_ = eaNo;
    int retries_[2] = {0, 0};
};

class ProgramContext : public TRunContext {
public:
    config::TAppSettings& Settings() override { return config::AppSettings(); }
    TFolderCompareState& Compare() override { return compare_; }
    TPreScanState& Walk() override { return walk_; }
    TRunLogs& Logs() override { return logs_; }
    // The policy installed now: the window installs its dialog once it has
    // made its services, and removes it before they go.
    ErrorDialogServices& Errors() override { return errors_ ? *errors_ : noErrors_; }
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

    void InstallErrors(ErrorDialogServices* errors) { errors_ = errors; }

private:
    TFolderCompareState compare_;
    TPreScanState walk_;
    TRunLogs logs_;
    NoErrorDialog noErrors_;
    ErrorDialogServices* errors_ = nullptr;
};

ProgramContext& programContext() {
    static ProgramContext context;
    return context;
}

}  // namespace

TRunContext& ProgramRunContext() { return programContext(); }

void InstallProgramErrors(ErrorDialogServices* errors) { programContext().InstallErrors(errors); }

}  // namespace tandex::jobs
