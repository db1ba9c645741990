#include "batch_start.h"

#include <QCoreApplication>

#include "access/access_slots.h"
#include "access/program_log.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/pane_stores.h"
#include "site_hooks.h"
#include "ui/folders/batch_params.h"
#include "ui/main/main_window_settings.h"
#include "ui/main/pair_load.h"
#include "ui/main/qt_services.h"
#include "window_services.h"

namespace tandex::app {

namespace {

// The services of a run without a window, installed for its lifetime: the
// messages go to the program log, progress nowhere, and the error dialog is
// made only if something asks (nothing does in a batch run).
class BatchServices {
public:
    BatchServices() {
        // The logical dots per inch of a screen without scaling.
        config::InitDpiScale(96);
        config::setEventPump(&pump_);
        InstallSiteHooks();
        ui::setErrorDialog(&errorDlg_);
        config::setMessageSink(&messages_);
        config::setProgressSink(&progress_);
    }
    ~BatchServices() {
        ui::setErrorDialog(nullptr);
        config::setProgressSink(nullptr);
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
    }
    BatchServices(const BatchServices&) = delete;
    BatchServices& operator=(const BatchServices&) = delete;

private:
    ui::QtEventPump pump_;
    LogMessageSink messages_;
    config::SilentProgress progress_;
    DeferredErrorDialog errorDlg_;
};

}  // namespace

bool RunsWithoutWindow(const folders::TBatchParams& params) {
    return params.BatchMode() && params.GetParam(1) != QLatin1String("/d");
}

int RunBatchWithoutWindow(int& argc, char** argv, folders::TBatchParams& params) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tandex"));
    BatchServices services;
    QString ghz;
    config::MeasureCpuGHz(1, ghz);
    access::FZSetLogFile(config::PrgDir().GetWritableRoot() + QStringLiteral("TDXLog.txt"));
    // A batch run leaves the settings file as it was: nothing is saved.
    ui::ProgramSettings settings(false);
    ui::ApplyStartSettings();
    engine::paneStores().InitCompareData();
    // What a killed earlier run left in the temporary folder goes before
    // this run spills anything of its own.
    access::FZRemoveStaleTempFiles();
    ui::ApplyLoadSettings();
    params.RunBatch();
    return params.NeedsWindow() ? -1 : params.ExitCode();
}

}  // namespace tandex::app
