#include "window_services.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "access/password_prompt.h"
#include "access/program_log.h"
#include "config/sys_helpers.h"
#include "jobs/run_context.h"
#include "jobs/site_hooks.h"
#include "ui/settings/password_prompt.h"

using namespace tandex::jobs;

namespace tandex::app {

folders::TF_ErrorDlg& DeferredErrorDialog::Dialog() {
    if (!dialog_) {
        dialog_ = std::make_unique<folders::TF_ErrorDlg>();
        dialog_->Policy() = policy_;
    }
    return *dialog_;
}

WindowServices::WindowServices(bool batchMode) : pump_(batchMode ? config::kBatchPumpIntervalMs : 0) {
    // Logical dots per inch: Qt already applies the device pixel ratio, so
    // sizes are scaled once, here, only for a screen set to a larger dpi.
    const QScreen* screen = QGuiApplication::primaryScreen();
    config::InitDpiScale(screen ? int(std::lround(screen->logicalDotsPerInch())) : 96);

    config::setEventPump(&pump_);
    InstallSiteHooks();
    access::SetPasswordPromptHook(settings::AskPassword);
    jobs::InstallProgramErrors(&errorDlg_);
    if (batchMode) {
        config::setMessageSink(&logMessages_);
        config::setProgressSink(&silentProgress_);
        return;
    }
    config::setMessageSink(&messages_);
    // A window run reads pictures as its toolbar is made.
    StartImagePluginsLoad(imagePlugins_);
    statusWin_ = std::make_unique<ui::TLazyStatusWin>();
    config::setProgressSink(statusWin_.get());
}

WindowServices::~WindowServices() {
    jobs::InstallProgramErrors(nullptr);
    config::setProgressSink(nullptr);
    config::setMessageSink(nullptr);
    config::setEventPump(nullptr);
}

}  // namespace tandex::app
