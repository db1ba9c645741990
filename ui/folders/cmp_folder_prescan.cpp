// The options view's life: ShowOptions and its wait, the pre-scan that
// runs behind the options with its debounce, the connect of the left root,
// the check of the right root, "Start" and "Cancel".

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTimer>

#include <optional>
#include <utility>

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/event_wait.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/pane_stores.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "jobs/start_run.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/fzd_browser.h"
#include "ui/folders/more_filters.h"
#include "ui/main/command_windows.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"

using namespace tandex::jobs;

namespace tandex::folders {

namespace {

// The "More  Filters" button's first picture in its list.
constexpr int kFilterHintFirstImage = 31;

bool rootNotFound(int code) {
    return code == access::errFileNotFound || code == access::errPathNotFound;
}

}  // namespace

bool TCmpFolder::ShowOptions(int mode) {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    auto& s = config::AppSettings();
    mode_ = mode;
    // A command line's run that began with the program and has compared
    // everything: the window's events wait from here on.
    if (mode == cmCommandLine && !showOptions_ && job_.StartRunCompleted()) holdWindow();
    // The last run's verdict ("completed", "canceled") is no title for the
    // options of the next one.
    setWindowTitle(QStringLiteral(" Compare Folders "));
    fbOk->setProperty("Tag", mode);
    // "Start" waits for the first pre-scan; the run's entry disables it
    // too, and tests come in here directly.
    fbOk->SetEnabled(false);

    optionsOnly_ = mode == cmOptionsOnly;
    ready_ = false;
    fbHelp->move(fbHelp->x(), config::ScaleDpi(4));
    if (mode == cmRerun || optionsOnly_) {
        const QString current = s.FCSessData[0];
        s.FCSessData[0] = s.FCSessData[config::kListSize];
        sessions_.ApplySession();
        s.FCSessData[0] = current;
        CB_Session->setEditText(QStringLiteral("QuickCompare"));
    }
    if (optionsOnly_) {
        CB_UseFPL->setChecked(false);
        fbOk->SetEnabled(true);
    }
    CB_ChkDate->show();
    CB_SubFolder->show();
    for (QWidget* w : {static_cast<QWidget*>(CB_Folder1), static_cast<QWidget*>(CB_Folder2),
                       static_cast<QWidget*>(fbOpenFolderL), static_cast<QWidget*>(fbOpenFolderR),
                       static_cast<QWidget*>(L_FolderL), static_cast<QWidget*>(L_FolderR),
                       static_cast<QWidget*>(fbSWAP), static_cast<QWidget*>(CB_UseFPL), pMoreSettings,
                       static_cast<QWidget*>(L_SettingsTit), static_cast<QWidget*>(L_ControlTit)})
        w->setVisible(!optionsOnly_);
    CB_Session->setEnabled(!optionsOnly_);
    applyOptionsLayout();
    const QColor info = preScanView_.P_CmpInfo1->palette().color(QPalette::Window);
    ui::commandWindows().SetPulse(quint32(info.red()) | quint32(info.green()) << 8 | quint32(info.blue()) << 16, 0,
                                  6, 6, 8);
    ui::commandWindows().SetOnPulse([this](quint32 color) { preScanView_.PulseColor(color); });
    pulseTarget_ = true;
    if (F_CmpSettingsExt) {
        F_CmpSettingsExt->LoadControls();
        F_CmpSettingsExt->OnFiltersChanged = [this](const QString& text) { FiltersChanged(text); };
    }
    UpdateFilterHint();
    fbMoreFilters->SetCaption(QStringLiteral("More  Filters"));
    // The pickers that exist are offered; typing a folder always works.
    const bool picker = ui::commandWindows().Has(ui::cwSharedServices);
    for (QMenu* menu : {pmOpenLeft, pmOpenRight})
        for (QAction* item : menu->actions())
            item->setVisible(item->data().toInt() == skFileSystem ? picker : BrowserSource || FZDBrowser() != nullptr);

    UpdateSourceLayout();
    fc.RunState = rsOptions;
    fc.PreScanRunning = false;
    L_Error->hide();
    for (QWidget* w : {fbSkipFile, fbPause, fbShowLog}) w->hide();
    fbOk->move(fbPause->pos());
    fbShowLog->move(fbPause->pos());
    fbOk->SetCaption(optionsOnly_ ? QStringLiteral("Ok") : QStringLiteral("Start"));
    fbOk->show();
    for (QWidget* w : {static_cast<QWidget*>(IMG_Equal), static_cast<QWidget*>(GB_FileAttributes),
                       static_cast<QWidget*>(CB_Folder1Only), static_cast<QWidget*>(CB_FCLimitRecScan),
                       static_cast<QWidget*>(E_FCMaxDepth), UD_Level, static_cast<QWidget*>(L_FCLimitRecScan)})
        w->show();
    E_FCMaxDepth->setText(QString::number(s.FCMaxDepth));
    CB_SubFolderClick();
    TB_MaxBuf->setValue(s.FCBufSize);
    TB_MaxBufChange();
    setFolderImages(false);

    // A run that nobody starts by hand (a command line's run, a re-run) has
    // its walk begin before the window first paints and starts as soon as
    // the walk has begun: the run follows its window at once.
    const bool startedByCode = !showOptions_;
    TB_FCCChange();
    if (startedByCode) presetFoldersAndWalk(mode);
    if (main_) {
        const QPoint at = main_->defaultFormPos(this, QPoint(s.CFL, s.CFT));
        s.CFL = at.x();
        s.CFT = at.y();
    }
    if (s.CFT >= 0) move(s.CFL, s.CFT);
    // A run whose result is all there is to show needs no window; the
    // events wait from here on, when they did not from the start. One that
    // began with the program and goes on is waited for a while first.
    if (mode == cmCommandLine && startedByCode) awaitStartRun();
    if (mode == cmCommandLine && startedByCode && job_.StartRunDone(jobInput()))
        holdWindow();
    else
        showWindow();
    if (!startedByCode) presetFoldersAndWalk(mode);
    // Nobody looks at the rate of options that start at once: the graph
    // comes once the run has begun, which need not wait for it.
    graphDue_ = startedByCode;
    if (!graphDue_) progress_.OpenGraphWindow();
    if (isVisible()) fbOk->setFocus();

    // The options wait for their events, not for a time: the wait sleeps
    // until the user acts, a timer fires or the walk ends, and looks at the
    // state each time it has handled what came.
    config::TEventWait options;
    std::optional<std::pair<int, int>> pressedAt;
    const auto pressDue = [&] {
        // The run may start behind a local walk, but not on the list of a
        // walk about to be replaced; a press that did not start it is made
        // again only once the walk or the message line has changed.
        return !showOptions_ && fc.RunState == rsOptions && !ConnectBusy() && !timDelayedPreScan->isActive() &&
               job_.ScanList() && pressedAt != std::pair(job_.WalkStarts(), errorLevel_);
    };
    const auto due = [&] { return fc.RunState != rsOptions || fc.PreScanDone || pressDue(); };
    // The walk ends on its own thread: its end wakes the wait.
    ProgramRunContext().Walk().SetEndWaker([&options] { options.Notify(); });
    struct Unwake {
        ~Unwake() { ProgramRunContext().Walk().SetEndWaker(nullptr); }
    } unwake;

    for (bool first = true;; first = false) {
        if (!first || !startedByCode) {
            // Anything to wait for here is the user's to see.
            showHeldWindow();
            options.Wait(due);
        }
        if (pressDue()) {
            pressedAt = std::pair(job_.WalkStarts(), errorLevel_);
            if (errorLevel_ == 0) fbOk->SetEnabled(true);
            fbOkClick();
        }
        if (fc.RunState != rsOptions) {
            if (fc.RunState != rsComparing) showHeldWindow();
            WaitForWalk([this] { return !job_.ScanList() || job_.ScanList()->Count() > 0; });
            preScanView_.ResetPreScanInfo(false);
            return fc.RunState == rsComparing;
        }
        if (fc.PreScanDone) {
            fc.PreScanDone = false;
            enableStartWhenIdle();
            preScanView_.timDispUpdTimer();
            preScanView_.L_PreScanTime->setText(QStringLiteral("PreScan: ") +
                                   config::TscTicksToMsText(ProgramRunContext().Walk().PreScanTicks.load()));
        }
    }
}

void TCmpFolder::awaitStartRun() {
    if (startRunGraceMs_ <= 0 || !job_.StartRunGoing()) return;
    const TFolderCompareState& fc = ProgramRunContext().Compare();
    // The options cancelled (the main window closed) end it at once.
    job_.AwaitStartRunEnd(std::chrono::milliseconds(startRunGraceMs_), [&] { return fc.RunState != rsOptions; });
}

void TCmpFolder::presetFoldersAndWalk(int mode) {
    const auto& stores = Document();
    if (mode == cmRerun) {
        CB_Folder1->setEditText(stores.FilePaths[1] + stores.FileNames[1]);
        CB_Folder2->setEditText(stores.FilePaths[2] + stores.FileNames[2]);
    } else if (mode == cmSubfolderPair) {
        CB_Folder1->setEditText(stores.FolderRoots[1]);
        CB_Folder2->setEditText(stores.FolderRoots[2]);
    } else if (mode >= 0 && mode != cmRefresh) {
        if (!showOptions_) CB_Session->setEditText(QStringLiteral("Default"));
        CB_UseFPL->setChecked(false);
        // A recent pair is the row of the settings the menu named: the
        // boxes leave out rows without a pair, so their items may be
        // numbered otherwise. A command line's run shows its own folders.
        if (mode < config::kListSize) {
            const auto& s = config::AppSettings();
            if (!s.FCFoldersL[size_t(mode)].isEmpty() && !s.FCFoldersR[size_t(mode)].isEmpty()) {
                CB_Folder1->setEditText(s.FCFoldersL[size_t(mode)]);
                CB_Folder2->setEditText(s.FCFoldersR[size_t(mode)]);
            }
        }
    }
    if (optionsOnly_) return;
    RestartPreScan();
    ready_ = true;
    // Without the options to wait for, the connect and the walk start now.
    if (!showOptions_) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TCmpFolder::enableStartWhenIdle() {
    // Start compares the list of the options shown: not while a walk, a
    // connect or a pending restart may still replace it, and not with the
    // remains of a walk that was stopped for a change.
    const TFolderCompareState& fc = ProgramRunContext().Compare();
    if (errorLevel_ != 0 || fc.RunState != rsOptions || fc.PreScanRunning || fc.PreScanStop || ConnectBusy() ||
        timDelayedPreScan->isActive() || !job_.ScanList())
        return;
    fbOk->SetEnabled(true);
}

// ---- debounce and restart ---------------------------------------------------------

void TCmpFolder::CB_Folder1Change() {
    if (!ready_) return;
    TFolderCompareState& fc = ProgramRunContext().Compare();
    if (fc.PreScanRunning || ConnectBusy()) fc.PreScanStop = true;
    fbOk->SetEnabled(false);
    timDelayedPreScan->start(600);
}

void TCmpFolder::FiltersChanged(const QString& text) {
    if (!text.isEmpty()) {
        QMetaObject::invokeMethod(this, &TCmpFolder::RestartPreScan, Qt::QueuedConnection);
        return;
    }
    UpdateFilterHint();
    CB_Folder1Change();
}

void TCmpFolder::fbMoreFiltersClick() {
    TF_CmpSettingsExt* panel = &MoreFilters();
    panel->move(panel->x(), panel->DockedTop() + 1);
    fbMoreFilters->setToolTip(QString());
    // The walk yields while the panel slides, so that the slide stays smooth.
    ProgramRunContext().Walk().PreScanThrottle = true;
    if (panel->IsShown()) {
        fbMoreFilters->SetCaption(QStringLiteral("More  Filters"));
        panel->SlideOut(false);
    } else {
        fbMoreFilters->SetCaption(QStringLiteral("Less  Filters"));
        panel->SlideIn();
    }
    UpdateFilterHint();
    ProgramRunContext().Walk().PreScanThrottle = false;
}

void TCmpFolder::UpdateFilterHint() {
    // Without the panel its controls would show the settings: the same
    // judgement, made on the settings.
    TF_CmpSettingsExt* panel = F_CmpSettingsExt;
    std::optional<TMoreFilterValue> stored;
    if (!panel) stored = TMoreFilterValue::FromSettings(config::AppSettings(), CB_FCExclFolders->currentText());
    const bool active = panel ? panel->HasActiveFilter() : stored->HasActiveFilter();
    QString hint = panel && panel->IsShown() ? QStringLiteral(" Hide \"More Filters\" page ")
                                             : QStringLiteral(" Show \"More Filters\" page ");
    hint += QChar(13);
    int image = 0;
    if (!active) {
        hint += QStringLiteral(" > No filters are active! <");
    } else if (panel ? panel->ShowFilterInfo() : !stored->SizeWarning() && !stored->DateWarning()) {
        hint += QStringLiteral(" > Some filters are active! <");
        image = 1;
    } else {
        hint += QStringLiteral(" > Some filters have erroneous data! < ");
        image = 2;
    }
    fbMoreFilters->setToolTip(hint);
    fbMoreFilters->SetImageID(kFilterHintFirstImage + image);
}

void TCmpFolder::timDelayedPreScanTimer() {
    timDelayedPreScan->stop();
    timDelayedPreScan->setInterval(600);
    RestartPreScan();
}

void TCmpFolder::RestartPreScan() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    if (fc.RunState != rsOptions) return;
    SetSourceIcon(fbOpenFolderL, pairListMode() ? TypedText(CB_FolderPairList) : TypedText(CB_Folder1));
    if (fc.PreScanRunning || ConnectBusy()) {
        fc.PreScanStop = true;
        ShowInfo(QStringLiteral("Please wait - trying to stop the pre-scan process!"));
        timDelayedPreScan->start(100);
        return;
    }
    preScanView_.clearMessageLine();
    // The list is about to be replaced: "Start" waits for the new one.
    fbOk->SetEnabled(false);
    QMetaObject::invokeMethod(this, &TCmpFolder::ConnectAndPreScan, Qt::QueuedConnection);
}

void TCmpFolder::ConnectAndPreScan() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    // A restart posted before the options closed finds nothing to do.
    if (fc.RunState != rsOptions) return;
    connecting_ = true;
    SetDisplayTimer(0);
    preScanView_.ResetPreScanInfo(true);
    TFolderJobInput walk = jobInput();
    if (walk.UsePairList) {
        if (!walk.PairList.isEmpty()) StartChangeWatcher();
        job_.Walk(walk);
        connecting_ = false;
        return;
    }
    // A root picked in the browser is walked through the browser's slot.
    walk.Slot = std::exchange(browserSlot_, access::FZNoSlot);
    const bool failed = !job_.Walk(walk);
    if (failed) rootGone_ = rootNotFound(fc.FCErrorCode);
    // A root that cannot be walked keeps the options up with its error,
    // for every run: a command line's run too, whose console gets the same
    // error once the user closes them, and whose window must say it.
    CB_Folder2Change();
    connecting_ = false;
    ReleaseBrowserSlot();
}

TFolderJobInput TCmpFolder::jobInput() const {
    TFolderJobInput input;
    input.Mode = TFolderJobMode::Window;
    // A command line's run compares the roots it was given, which need not
    // be in the folder boxes. Else what the user typed: a proposal of the
    // inline completion still waits for the user's word while the walk
    // starts.
    input.Left = commandLineRun_ ? commandLineRun_->Left : TypedText(CB_Folder1);
    input.Right = commandLineRun_ ? commandLineRun_->Right : TypedText(CB_Folder2);
    input.LeftShown = TypedText(CB_Folder1);
    input.IncludeMasks = TypedText(CB_IncludePat);
    input.ExcludeMasks = TypedText(CB_ExcludePat);
    input.ExcludedFolders = CB_FCExclFolders->currentText();
    TCompareOptions& o = input.Options;
    o.Content = TB_FCC->value();
    o.Attributes = GetAttrBoxes();
    o.DateTime = CB_ChkDate->isChecked();
    o.Subfolders = CB_SubFolder->isChecked();
    o.CheckBoth = !CB_Folder1Only->isChecked();
    input.UsePairList = pairListMode();
    if (input.UsePairList) {
        input.PairList = TypedText(CB_FolderPairList);
        input.PairListParams = CommaText(memoLines(M_FParList));
    }
    return input;
}

void TCmpFolder::ReleaseBrowserSlot() {
    if (browserSlot_ != access::FZNoSlot) access::FZClose(browserSlot_);
    browserSlot_ = access::FZNoSlot;
}

void TCmpFolder::WaitPreScanStopped() {
    timDelayedPreScan->stop();
    job_.StopWalk();
}

// ---- the right root and "Start" ------------------------------------------------------

void TCmpFolder::CB_Folder2Change() {
    // A run from the command line checks the root it was given.
    const QString text = commandLineRun_ ? commandLineRun_->Right : TypedText(CB_Folder2);
    SetSourceIcon(fbOpenFolderR, text);
    if (ProgramRunContext().Compare().RunState != rsOptions || errorLevel_ == 1 || pairListMode()) return;
    if (text.isEmpty()) {
        ShowError(2, QStringLiteral("Missing path for FolderR!"));
        return;
    }
    const access::TFZLocation c = access::FZClassifyPath(text);
    if (c == access::locFtp || c == access::locCloud || access::FZCheckDrive(text[0]) == 0) {
        if (errorLevel_ == 2) {
            ShowError(0, QString());
            // Nothing else would give "Start" back once the walk has ended.
            enableStartWhenIdle();
        }
    } else {
        ShowError(2, QStringLiteral("Drive ") + text[0] + QStringLiteral(": not ready!"));
    }
}

bool TCmpFolder::rightRootAccepted(const QString& folder) {
    const int code = job_.CheckRightRoot(access::FZNormalizedFolder(folder), folder);
    if (code == 0) return true;
    // Cancelled while it connected, logged in or changed to the folder:
    // the options end as cancelled; nothing is known of the folder.
    if (code == access::errUserAborted) return false;
    rootGone_ = rootNotFound(code);
    const QString text = RightRootErrorText(code, folder);
    if (!showOptions_) {
        ShowError(1, text);
        // The options a run started by code skipped show now, for the user
        // to mend the root; a command line's run ends with its error.
        showOptions_ = !commandLineRun_;
        return false;
    }
    ShowError(2, text);
    if (config::showMessage(QStringLiteral("Tandex"), text + QStringLiteral("\r\nContinue anyway?"),
                            config::MsgKind::Question, config::mbYes | config::mbNo, config::mrNo) != config::mrYes)
        return false;
    ProgramRunContext().Compare().RightRootReachable = false;
    return true;
}

void TCmpFolder::fbOkClick() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    auto& s = config::AppSettings();
    // "Start" and "Ok" take what the user typed, and the boxes show it.
    for (QComboBox* box : {CB_Folder1, CB_Folder2, CB_IncludePat, CB_ExcludePat, CB_FolderPairList})
        settleTyping(box);
    if (fc.RunState == rsStopped) {
        // "Close" on a finished window, or a failed connect of a command
        // line's run.
        fc.RunState = rsIdle;
        return;
    }
    if (optionsOnly_) {
        if (F_CmpSettingsExt) F_CmpSettingsExt->SlideOut(true);
        fc.RunState = rsConfirmed;
        return;
    }
    if (errorLevel_ > 0) {
        fbOk->SetEnabled(false);
        return;
    }
    const QString left = commandLineRun_ ? commandLineRun_->Left : CB_Folder1->currentText();
    const QString right = commandLineRun_ ? commandLineRun_->Right : CB_Folder2->currentText();
    const bool pairs = pairListMode();
    if (!pairs && (left.isEmpty() || right.isEmpty())) {
        fbOk->SetEnabled(false);
        return;
    }
    preScanView_.clearMessageLine();
    StopChangeWatcher();
    fbOk->SetEnabled(false);
    fc.RightRootReachable = true;
    // Each pair's right root is checked by the run.
    if (!pairs && !rightRootAccepted(right)) return;

    preScanView_.clearMessageLine();
    setFolderImages(true);
    // The histories keep what the user compared: not the panes' pair a
    // re-run compares, nor the shown comparison compared again.
    if (mode_ != cmRerun && mode_ != cmRefresh) sessions_.storeHistories();
    s.FCContent = TB_FCC->value();
    s.FCDateTime = CB_ChkDate->isChecked();
    s.FCAttr = GetAttrBoxes();
    s.FCSubDir = CB_SubFolder->isChecked();
    s.FCChkBoth = !CB_Folder1Only->isChecked();
    s.FCUseFPL = CB_UseFPL->isChecked();
    // Without the panel the settings already hold its filters.
    if (F_CmpSettingsExt) {
        F_CmpSettingsExt->ApplyControls();
        F_CmpSettingsExt->SlideOut(true);
    }
    fc.RunState = rsComparing;
    // The options' wait ends now, not at the end of its step.
    config::CancelWaitWithMessages();
}

void TCmpFolder::fbCancelClick() {
    job_.Cancel();
    if (F_CmpSettingsExt) F_CmpSettingsExt->SlideOut(true);
}

}  // namespace tandex::folders
