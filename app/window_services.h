#pragma once
// What the program sets up once the application object exists and before
// its first window: the screen scale, the event pump, message boxes and
// progress window that the core libraries reach through their service
// interfaces, and the error dialog that the main window asks through its
// seam. A batch run gets no windows: its messages go to the program
// log and are answered with their default button, and progress is silent.

#include <memory>

#include "app/start_ahead.h"
#include "config/services.h"
#include "jobs/batch_start.h"
#include "ui/folders/error_dlg.h"
#include "ui/main/qt_services.h"
#include "ui/main/status_win.h"

namespace tandex::app {

// A run that meets no failure asks nothing: the error dialog, one of the
// dearer windows to build, is made at the first question (a window's start
// does not wait for it, nor a batch run), and until then the retry policy
// is kept here and handed over to it.
class DeferredErrorDialog : public jobs::ErrorDialogServices {
public:
    int Ask(const QString& name, const QString& errorText, bool partly, int side, bool allButtons) override {
        return Dialog().Ask(name, errorText, partly, side, allButtons);
    }
    int ErrorAnswer() const override { return dialog_ ? dialog_->ErrorAnswer() : policy_.ErrorAnswer; }
    int PartlyAnswer() const override { return dialog_ ? dialog_->PartlyAnswer() : policy_.PartlyAnswer; }
    void Reset() override { policy().Reset(); }
    void ResetRetries(int side) override { policy().ResetRetries(side); }
    void CountRetry(int side) override { policy().CountRetry(side); }
    bool RetriesExhausted(int side) const override {
        return dialog_ ? dialog_->RetriesExhausted(side) : policy_.RetriesExhausted(side);
    }
    void RetryDelay() override { policy().RetryDelay(); }
    int RetryCount(int side) const override { return dialog_ ? dialog_->RetryCount(side) : policy_.RetryCount(side); }
    void ExhaustRetries(int side) override { policy().ExhaustRetries(side); }

    folders::TF_ErrorDlg& Dialog();
    bool Made() const { return dialog_ != nullptr; }

private:
    jobs::TErrorRetryPolicy& policy() { return dialog_ ? dialog_->Policy() : policy_; }

    jobs::TErrorRetryPolicy policy_;
    std::unique_ptr<folders::TF_ErrorDlg> dialog_;
};

// Installs the services for its lifetime and removes them again.
class WindowServices {
public:
    explicit WindowServices(bool batchMode = false);
    ~WindowServices();
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    // The progress window, made when first needed; nullptr in a batch run.
    ui::TLazyStatusWin* StatusWin() { return statusWin_.get(); }
    // The error dialog with the program's retry policy; a batch run keeps
    // the policy too, its callers wait instead of asking. The installed
    // service is the deferred one, which makes the dialog here if nothing
    // has asked yet.
    folders::TF_ErrorDlg* ErrorDlg() { return &errorDlg_.Dialog(); }

private:
    ui::QtEventPump pump_;
    ui::QtMessageSink messages_;
    jobs::LogMessageSink logMessages_;
    config::SilentProgress silentProgress_;
    std::unique_ptr<ui::TLazyStatusWin> statusWin_;
    DeferredErrorDialog errorDlg_;
    // Joined before the services go, the application object still there.
    config::TWorkerThread imagePlugins_;
};

}  // namespace tandex::app
