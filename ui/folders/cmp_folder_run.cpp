// The run of the folder window: Execute from the options to the closed
// window, and the help topic of the options and of the progress view. The
// progress view itself, the end of the run and the hand-over of the result
// are progress_view.h's.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QThread>

#include "access/access_slots.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/graph_win.h"
#include "ui/main/main_window.h"
#include "ui/main/print_seams.h"

using namespace tandex::jobs;

namespace tandex::folders {

namespace {

constexpr int kHelpTopLow = 200;

}  // namespace

// ---- Execute --------------------------------------------------------------------------

bool TCmpFolder::Execute(bool showOptions, int mode) {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    auto& s = config::AppSettings();
    // Nothing shown, nothing to compare again: the session's folders are
    // no comparison the user asked for.
    if (mode == cmRefresh && !shownRun_) return false;
    sessionText_ = CB_Session->currentText();
    if (mode == cmRefresh) sessions_.replayShownRun();
    rootGone_ = false;
    preScanView_.L_PreScanTime->setVisible(s.TSShowTimes);
    showOptions_ = showOptions;
    fbOk->SetEnabled(false);
    fbOk->setProperty("Tag", mode);
    ApplyLook();

    bool result = false;
    if (!ShowOptions(mode)) {
        // A refresh that found a root gone: the view shows a result for
        // folders that are no more. One that could not reach a server keeps
        // it for the user to look at.
        if (mode == cmRefresh && rootGone_ && main_) {
            main_->Tabs().clearFolderView();
            engine::fccTabs().SetTabDiffCount(0);
            // No folder is listed, not even an empty one.
            main_->Document().FolderTotalSizes = {-1, -1, -1};
        }
        WaitPreScanStopped();
        job_.FreeWalk();
        graphDue_ = false;
        ui::CloseGraphWindow();
        lastResult_ = TFolderJobResult();
        lastResult_.ErrorCode = fc.FCErrorCode;
    } else {
        const TFolderJobInput input = jobInput();
        // "Start" may have changed what the run compares under.
        if (windowHeld_ && !job_.StartRunDone(input)) showHeldWindow();
        if (main_) main_->Tabs().clearFolderView(!windowHeld_);
        fbHelp->move(fbHelp->x(), config::ScaleDpi(kHelpTopLow));
        lastResult_ = job_.Run(input);
        windowHeld_ = false;
        result = lastResult_.Completed;
        // The folder view shows this run now, done or not.
        shownRun_ = TShownRun{sessions_.SessionString(), CB_Session->currentText(), input};
    }

    if (mode == cmRerun || mode == cmOptionsOnly) {
        if (mode == cmOptionsOnly && fc.RunState == rsConfirmed)
            s.FCSessData[config::kListSize] = sessions_.SessionString();
        ready_ = false;
        CB_Session->setEditText(sessionText_);
        sessions_.ApplySession();
    } else if (optionsBeforeRun_) {
        // A command line's run: the options view shows the user's options
        // again, for the runs the user starts.
        ready_ = false;
        CB_Session->setEditText(sessionText_);
        sessions_.applySessionData(*optionsBeforeRun_);
        optionsBeforeRun_.reset();
    } else {
        sessions_.UpdateHistory(CB_Session);
    }
    commandLineRun_.reset();
    windowHeld_ = false;
    releaseEvents();

    s.CFL = x();
    s.CFT = y();
    hide();
    fc.RunState = rsIdle;
    StopChangeWatcher();
    fc.PreScanDone = false;
    access::FZResetAbort();
    return result;
}

// ---- a run over before its window was needed -------------------------------------

namespace {

// The window thread's events wait (other threads' turn as before); a wait
// for events still takes them, since whoever waits needs them.
class THeldEvents : public config::EventPump {
public:
    explicit THeldEvents(config::EventPump& outer) : outer_(outer), thread_(QThread::currentThread()) {}
    config::EventPump& Outer() const { return outer_; }
    void processEvents() override {
        if (QThread::currentThread() != thread_) outer_.processEvents();
    }
    bool canWaitForEvents() const override { return outer_.canWaitForEvents(); }
    void waitForEvents() override { outer_.waitForEvents(); }
    void waitForEventsFor(int milliseconds) override { outer_.waitForEventsFor(milliseconds); }
    void wake() override { outer_.wake(); }
    void setBusyCursor(bool busy) override { outer_.setBusyCursor(busy); }

private:
    config::EventPump& outer_;
    QThread* const thread_;
};

}  // namespace

void TCmpFolder::holdWindow() {
    windowHeld_ = true;
    if (heldEvents_) return;
    heldEvents_ = std::make_unique<THeldEvents>(config::eventPump());
    config::setEventPump(heldEvents_.get());
}

void TCmpFolder::releaseEvents() {
    if (!heldEvents_) return;
    config::setEventPump(&static_cast<THeldEvents&>(*heldEvents_).Outer());
    heldEvents_.reset();
}

void TCmpFolder::showHeldWindow() {
    if (!windowHeld_) return;
    showWindow();
    fbOk->setFocus();
}

void TCmpFolder::showWindow() {
    windowHeld_ = false;
    releaseEvents();
    show();
    config::eventPump().processEvents();
}

QString TCmpFolder::HelpTopic() const {
    if (fbHelp->y() > config::ScaleDpi(100)) return QStringLiteral("Compare Folders progress");
    if (CB_UseFPL->isChecked()) return QStringLiteral("Compare Folders using a Folder Pair List");
    if (optionsOnly_) return QStringLiteral("Quick Compare Options");
    return QStringLiteral("Compare Folders using a single folder pair");
}

void TCmpFolder::fbHelpClick() { ui::ShowHelpTopic(HelpTopic()); }

}  // namespace tandex::folders
