#include "batch_start.h"

#include <QCoreApplication>

#include "access/access_slots.h"
#include "access/password_prompt.h"
#include "access/program_log.h"
#include "config/prg_dir.h"
#include "config/sys_helpers.h"
#include "jobs/batch_params.h"
#include "jobs/error_retry.h"
#include "jobs/pair_load.h"
#include "jobs/program_settings.h"
#include "jobs/run_context.h"
#include "site_hooks.h"

namespace tandex::jobs {

namespace {

// The program's retry policy without its dialog: a batch run waits and
// retries as the settings say, and nothing asks (a question, should one
// come, is answered "No").
class RetryPolicyServices : public jobs::TPolicyErrorDialog {
public:
    int Ask(const QString&, const QString&, bool partly, int, bool) override {
        policy_.StoreAnswer(partly, jobs::eaNo);
        return jobs::eaNo;
    }
};

// The services of a run without a window, installed for its lifetime: the
// messages go to the program log, progress nowhere, and every password
// prompt is cancelled, as the window's prompt answers in a batch run.
class BatchServices {
public:
    BatchServices() {
        // The logical dots per inch of a screen without scaling.
        config::InitDpiScale(96);
        config::setEventPump(&pump_);
        InstallSiteHooks();
        access::SetPasswordPromptHook([](const QString&) {
            access::TPasswordAnswer answer;
            answer.cancelled = true;
            return answer;
        });
        jobs::InstallProgramErrors(&retries_);
        config::setMessageSink(&messages_);
        config::setProgressSink(&progress_);
    }
    ~BatchServices() {
        jobs::InstallProgramErrors(nullptr);
        config::setProgressSink(nullptr);
        config::setMessageSink(nullptr);
        access::SetPasswordPromptHook({});
        config::setEventPump(nullptr);
    }
    BatchServices(const BatchServices&) = delete;
    BatchServices& operator=(const BatchServices&) = delete;

private:
    // No cursor without a window.
    config::QtCoreEventPump pump_{config::kBatchPumpIntervalMs};
    LogMessageSink messages_;
    config::SilentProgress progress_;
    RetryPolicyServices retries_;
};

}  // namespace

LogMessageSink::LogMessageSink() = default;

LogMessageSink::~LogMessageSink() = default;

int LogMessageSink::showMessage(const config::MessageRequest& request) {
    access::FZLog(request.caption + QStringLiteral(": ") + request.text);
    return request.defaultResult;
}

bool RunsWithoutWindow(const jobs::TBatchParams& params) {
    return params.BatchMode();
}

int RunBatchWithoutWindow(int& argc, char** argv, jobs::TBatchParams& params) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tandex"));
    BatchServices services;
    config::MeasureCpuGHz();
    access::FZSetLogFile(config::PrgDir().GetWritableRoot() + QStringLiteral("TDXLog.txt"));
    // A batch run leaves the settings file as it was: nothing is saved.
    jobs::ProgramSettings settings;
    jobs::ApplyStartSettings();
    // What a killed earlier run left in the temporary folder goes before
    // this run spills anything of its own; a run that spills nothing (most
    // comparisons of two local files) does not wait for the sweep.
    access::FZRemoveStaleTempFilesAtFirstName();
    jobs::ApplyLoadSettings();
    params.RunBatch();
    return params.NeedsWindow() ? -1 : params.ExitCode();
}

}  // namespace tandex::jobs
