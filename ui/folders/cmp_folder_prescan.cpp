// The options view's life: ShowOptions and its wait, the pre-scan that
// runs behind the options with its debounce, the connect of the left root,
// the check of the right root, "Start" and "Cancel", and the display of
// the pre-scan counts.

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTimer>

#include <utility>

#include "access/access_slots.h"
#include "access/file_ops.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/pane_stores.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/fzd_browser.h"
#include "ui/folders/more_filters.h"
#include "ui/main/command_windows.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"

namespace tandex::folders {

namespace {

bool batchMode() { return ui::commandLine().BatchMode(); }
bool guiRequested() { return ui::commandLine().GuiRequested(); }

// The "More  Filters" button's first picture in its list.
constexpr int kFilterHintFirstImage = 31;

}  // namespace

bool TCmpFolder::ShowOptions(int mode) {
    TFolderCompareState& fc = FolderCompare();
    auto& s = config::AppSettings();
    const bool batch = batchMode();
    mode_ = mode;
    // The last run's verdict ("completed", "canceled") is no title for the
    // options of the next one.
    setWindowTitle(QStringLiteral(" Compare Folders "));
    fbOk->setProperty("Tag", mode);
    // "Start" waits for the first pre-scan; the run's entry disables it
    // too, and tests come in here directly.
    fbOk->SetEnabled(false);

    optionsOnly_ = mode == cmOptionsOnly;
    ready_ = false;
    if (!batch) {
        fbHelp->move(fbHelp->x(), config::ScaleDpi(4));
        if (mode == cmRerun || optionsOnly_) {
            const QString current = s.FCSessData[0];
            s.FCSessData[0] = s.FCSessData[config::kListSize];
            ApplySession();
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
                           static_cast<QWidget*>(L_SettingsTit),
                           static_cast<QWidget*>(L_ControlTit)})
            w->setVisible(!optionsOnly_);
        CB_Session->setEnabled(!optionsOnly_);
        applyOptionsLayout();
        const QColor info = P_CmpInfo1->palette().color(QPalette::Window);
        ui::commandWindows().SetPulse(quint32(info.red()) | quint32(info.green()) << 8 | quint32(info.blue()) << 16,
                                      0, 6, 6, 8);
        ui::commandWindows().SetOnPulse([this](quint32 color) { PulseColor(color); });
        pulseTarget_ = true;
        F_CmpSettingsExt->LoadControls();
        F_CmpSettingsExt->OnFiltersChanged = [this](const QString& text) { FiltersChanged(text); };
        UpdateFilterHint();
        fbMoreFilters->SetCaption(QStringLiteral("More  Filters"));
        // The pickers that exist are offered; typing a folder always works.
        const bool picker = ui::commandWindows().Has(ui::cwSharedServices);
        for (QMenu* menu : {pmOpenLeft, pmOpenRight})
            for (QAction* item : menu->actions())
                item->setVisible(item->data().toInt() == skFileSystem ? picker
                                                                      : BrowserSource || FZDBrowser() != nullptr);
    }
    // A batch run compares the pair it was given.
    if (batch) CB_UseFPL->setChecked(false);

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

    // A run that nobody starts by hand (a batch run, a command line's run in
    // the window) has its walk begin before the window first paints and
    // starts as soon as the walk has begun: the run follows its window at
    // once.
    const bool startedByCode = !job_.ShowOptionsOn();
    if (!batch) TB_FCCChange();
    if (startedByCode) presetFoldersAndWalk(mode);
    if (!batch) {
        if (main_) {
            const QPoint at = main_->defaultFormPos(this, QPoint(s.CFL, s.CFT));
            s.CFL = at.x();
            s.CFT = at.y();
        }
        if (s.CFT >= 0) move(s.CFL, s.CFT);
        show();
    }
    config::eventPump().processEvents();
    if (!startedByCode) presetFoldersAndWalk(mode);
    OpenGraphWindow();
    if (isVisible()) fbOk->setFocus();

    for (bool first = true;; first = false) {
        if (!first || !startedByCode) config::WaitWithMessages(job_.ShowOptionsOn() ? 50 : 2);
        if (!job_.ShowOptionsOn() && fc.RunState == rsOptions) {
            // Both kinds of run may start behind a local walk: a batch run's
            // log and result still read as after the whole walk (the
            // comparison holds back what depends on its end). A batch run
            // waits for a remote walk, which holds a connection of its own.
            // Neither starts on the list of a walk about to be replaced.
            const bool connecting = job_.ConnectBusy() || timDelayedPreScan->isActive();
            const bool remoteWalk = fc.PreScanRunning && PreScan().PreScanKind.load() != pkLocal;
            if (!connecting && !(batch && remoteWalk) && job_.ScanList()) {
                if (errorLevel_ == 0) fbOk->SetEnabled(true);
                fbOkClick();
            }
        }
        if (fc.RunState != rsOptions) {
            while (fc.PreScanRunning && job_.ScanList() && job_.ScanList()->Count() == 0)
                config::WaitWithMessages(job_.ShowOptionsOn() ? 50 : 2);
            ResetPreScanInfo(false);
            return fc.RunState == rsComparing;
        }
        if (fc.PreScanDone) {
            fc.PreScanDone = false;
            enableStartWhenIdle();
            timDispUpdTimer();
            L_PreScanTime->setText(QStringLiteral("PreScan: ") +
                                   config::TscTicksToMsText(PreScan().PreScanTicks.load()));
        }
    }
}

void TCmpFolder::presetFoldersAndWalk(int mode) {
    auto& stores = engine::paneStores();
    if (mode == cmRerun) {
        CB_Folder1->setEditText(stores.FilePaths[1] + stores.FileNames[1]);
        CB_Folder2->setEditText(stores.FilePaths[2] + stores.FileNames[2]);
    } else if (mode == cmSubfolderPair) {
        CB_Folder1->setEditText(stores.FolderRoots[1]);
        CB_Folder2->setEditText(stores.FolderRoots[2]);
    } else if (mode >= 0) {
        if (!job_.ShowOptionsOn()) CB_Session->setEditText(QStringLiteral("Default"));
        CB_UseFPL->setChecked(false);
        if (!guiRequested()) {
            for (QComboBox* box : {CB_Folder1, CB_Folder2})
                if (mode < box->count()) box->setCurrentIndex(mode);
        }
    }
    if (optionsOnly_) return;
    RestartPreScan();
    ready_ = true;
    // Without the options to wait for, the connect and the walk start now.
    if (!job_.ShowOptionsOn()) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TCmpFolder::enableStartWhenIdle() {
    // Start compares the list of the options shown: not while a walk, a
    // connect or a pending restart may still replace it, and not with the
    // remains of a walk that was stopped for a change.
    const TFolderCompareState& fc = FolderCompare();
    if (errorLevel_ != 0 || fc.RunState != rsOptions || fc.PreScanRunning || fc.PreScanStop || job_.ConnectBusy() ||
        timDelayedPreScan->isActive() || !job_.ScanList())
        return;
    fbOk->SetEnabled(true);
}

// ---- debounce and restart ---------------------------------------------------------

void TCmpFolder::CB_Folder1Change() {
    if (!ready_) return;
    TFolderCompareState& fc = FolderCompare();
    if (fc.PreScanRunning || job_.ConnectBusy()) fc.PreScanStop = true;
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
    TF_CmpSettingsExt* panel = F_CmpSettingsExt;
    panel->move(panel->x(), panel->DockedTop() + 1);
    fbMoreFilters->setToolTip(QString());
    // The walk yields while the panel slides, so that the slide stays smooth.
    PreScan().PreScanThrottle = true;
    if (panel->IsShown()) {
        fbMoreFilters->SetCaption(QStringLiteral("More  Filters"));
        panel->SlideOut(false);
    } else {
        fbMoreFilters->SetCaption(QStringLiteral("Less  Filters"));
        panel->SlideIn();
    }
    UpdateFilterHint();
    PreScan().PreScanThrottle = false;
}

void TCmpFolder::UpdateFilterHint() {
    QString hint = F_CmpSettingsExt->IsShown() ? QStringLiteral(" Hide \"More Filters\" page ")
                                               : QStringLiteral(" Show \"More Filters\" page ");
    hint += QChar(13);
    int image = 0;
    if (!F_CmpSettingsExt->HasActiveFilter()) {
        hint += QStringLiteral(" > No filters are active! <");
    } else if (F_CmpSettingsExt->ShowFilterInfo()) {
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
    TFolderCompareState& fc = FolderCompare();
    if (fc.RunState != rsOptions) return;
    SetSourceIcon(fbOpenFolderL, pairListMode() ? TypedText(CB_FolderPairList) : TypedText(CB_Folder1));
    if (fc.PreScanRunning || job_.ConnectBusy()) {
        fc.PreScanStop = true;
        ShowInfo(QStringLiteral("Please wait - trying to stop the pre-scan process!"));
        timDelayedPreScan->start(100);
        return;
    }
    clearMessageLine();
    // The list is about to be replaced: "Start" waits for the new one.
    fbOk->SetEnabled(false);
    QMetaObject::invokeMethod(this, &TCmpFolder::ConnectAndPreScan, Qt::QueuedConnection);
}

void TCmpFolder::ConnectAndPreScan() {
    TFolderCompareState& fc = FolderCompare();
    // A restart posted before the options closed finds nothing to do.
    if (fc.RunState != rsOptions) return;
    const bool batch = batchMode();
    const bool fromRoots = batch || guiRequested();
    job_.SetConnectBusy(true);
    job_.ResetWalk();
    SetDisplayTimer(0);
    ResetPreScanInfo(true);

    if (pairListMode()) {
        preScanPairList();
        job_.SetConnectBusy(false);
        return;
    }
    const auto& roots = engine::paneStores().FolderRoots;
    TWalkOptions walk;
    // What the user typed: a proposal of the inline completion still
    // waits for the user's word while the walk starts.
    walk.Left = fromRoots ? roots[1] : TypedText(CB_Folder1);
    walk.Right = fromRoots ? roots[2] : TypedText(CB_Folder2);
    walk.Shown = TypedText(CB_Folder1);
    walk.IncludeMasks = TypedText(CB_IncludePat);
    walk.ExcludeMasks = TypedText(CB_ExcludePat);
    walk.ExcludedFolders = CB_FCExclFolders->currentText();
    walk.Subfolders = batch ? config::AppSettings().FCSubDir : CB_SubFolder->isChecked();
    // Nobody looks at the options of a run started by code: it waits for
    // the walk's first item in short steps.
    if (!job_.ShowOptionsOn()) walk.WaitMs = 2;
    // A root picked in the browser is walked through the browser's slot.
    walk.Slot = std::exchange(browserSlot_, access::FZNoSlot);
    const bool failed = !job_.ConnectLeftRoot(walk);
    // A run without the window cannot ask: it ends here.
    if (failed && fromRoots) fc.RunState = rsStopped;
    CB_Folder2Change();
    job_.SetConnectBusy(false);
    ReleaseBrowserSlot();
}

void TCmpFolder::ReleaseBrowserSlot() {
    if (browserSlot_ != access::FZNoSlot) access::FZClose(browserSlot_);
    browserSlot_ = access::FZNoSlot;
}

void TCmpFolder::preScanPairList() {
    TFolderCompareState& fc = FolderCompare();
    if (TypedText(CB_FolderPairList).isEmpty()) {
        ShowError(1, QStringLiteral("Missing FPL name!"));
        return;
    }
    StartChangeWatcher();
    LoadPairList();
    job_.NewScanList();
    PreScan().PreScanSubfolders = NextPair();
    // Every pair into the one list, one after the other.
    for (const QString& root = job_.LeftRoot(); !root.isEmpty();) {
        const access::TFZLocation c = access::FZClassifyPath(root);
        if (c != access::locFtp && c != access::locCloud && access::FZCheckDrive(root[0]) != 0) break;
        StartPreScan(access::FZNoSlot);
        while (fc.PreScanRunning) config::WaitWithMessages(25);
        job_.JoinWalk();
        if (fc.PreScanStop || fc.RunState != rsOptions) break;
        PreScan().PreScanSubfolders = NextPair();
    }
    // The run loads the list again.
    pairList_.reset();
}

void TCmpFolder::StartPreScan(int slot) {
    job_.SetExcludedFolders(CB_FCExclFolders->currentText());
    job_.StartWalk(slot);
}

void TCmpFolder::WaitPreScanStopped() {
    timDelayedPreScan->stop();
    job_.StopWalk();
}

// ---- the right root and "Start" ------------------------------------------------------

void TCmpFolder::CB_Folder2Change() {
    // A run from the command line checks the root it was given.
    const QString text =
        batchMode() || guiRequested() ? engine::paneStores().FolderRoots[2] : TypedText(CB_Folder2);
    SetSourceIcon(fbOpenFolderR, text);
    if (FolderCompare().RunState != rsOptions || errorLevel_ == 1 || pairListMode()) return;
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

void TCmpFolder::fbOkClick() {
    TFolderCompareState& fc = FolderCompare();
    auto& s = config::AppSettings();
    const bool batch = batchMode();
    // "Start" and "Ok" take what the user typed, and the boxes show it.
    for (QComboBox* box : {CB_Folder1, CB_Folder2, CB_IncludePat, CB_ExcludePat, CB_FolderPairList})
        settleTyping(box);
    if (fc.RunState == rsStopped) {
        // "Close" on a finished window, or a failed connect of a batch run.
        fc.RunState = rsIdle;
        return;
    }
    if (optionsOnly_) {
        F_CmpSettingsExt->SlideOut(true);
        fc.RunState = rsConfirmed;
        return;
    }
    if (errorLevel_ > 0) {
        fbOk->SetEnabled(false);
        return;
    }
    // A run from the command line compares the roots it was given, which
    // need not be in the folder boxes.
    const bool fromRoots = batch || guiRequested();
    const auto& roots = engine::paneStores().FolderRoots;
    const bool pairs = pairListMode();
    const bool named = pairs || (fromRoots ? !roots[1].isEmpty() && !roots[2].isEmpty()
                                           : !CB_Folder1->currentText().isEmpty() &&
                                                 !CB_Folder2->currentText().isEmpty());
    if (!named) {
        fbOk->SetEnabled(false);
        return;
    }
    clearMessageLine();
    StopChangeWatcher();
    fbOk->SetEnabled(false);
    fc.RightRootReachable = true;
    if (!fromRoots && !pairs) job_.SetRightRoot(access::FZNormalizedFolder(CB_Folder2->currentText()));

    // Each pair's right root is checked by the run.
    if (!pairs && !job_.RightRootAccepted(fromRoots ? roots[2] : CB_Folder2->currentText())) return;

    clearMessageLine();
    setFolderImages(true);
    if (mode_ != cmRerun) storeHistories();
    if (!batch) {
        s.FCContent = TB_FCC->value();
        s.FCDateTime = CB_ChkDate->isChecked();
        s.FCAttr = GetAttrBoxes();
        s.FCSubDir = CB_SubFolder->isChecked();
        s.FCChkBoth = !CB_Folder1Only->isChecked();
        s.FCUseFPL = CB_UseFPL->isChecked();
        F_CmpSettingsExt->ApplyControls();
        F_CmpSettingsExt->SlideOut(true);
    }
    fc.RunState = rsComparing;
    // The options' wait ends now, not at the end of its step.
    config::CancelWaitWithMessages();
}

void TCmpFolder::fbCancelClick() {
    TFolderCompareState& fc = FolderCompare();
    fc.RunState = fc.RunState == rsComparing ? rsStopped : rsIdle;
    access::FZAbortAll();
    F_CmpSettingsExt->SlideOut(true);
}

// ---- the pre-scan display -----------------------------------------------------------

void TCmpFolder::ResetPreScanInfo(bool start) {
    if (start) {
        const TPreScanCountTexts t = PreScanCountTexts(0, 0, 0);
        L_PSFileNum->setText(t.files);
        L_PSFolderNum->setText(t.folders);
        L_PSFSTot->setText(t.bytes);
        L_AFSize->setText(t.average);
        L_PreScanTime->clear();
        if (config::AppSettings().FCBGFlash) ui::commandWindows().EnablePulse(true);
        return;
    }
    timDispUpd->stop();
    ui::commandWindows().EnablePulse(false);
    ShowInfo(QString());
}

void TCmpFolder::PulseColor(quint32 color) { ui::SetPanelColor(P_CmpInfo1, color); }

void TCmpFolder::timDispUpdTimer() {
    switch (timDispUpd->property("Tag").toInt()) {
    case 1:
        runTick(false);
        return;
    case 2:
        finishedTick();
        return;
    default:
        break;
    }
    const TPreScanState& ps = PreScan();
    const TPreScanCountTexts t = PreScanCountTexts(ps.PreScanFiles, ps.PreScanFolders, ps.PreScanBytes);
    L_PSFileNum->setText(t.files);
    L_PSFolderNum->setText(t.folders);
    L_PSFSTot->setText(t.bytes);
    L_AFSize->setText(t.average);
    if (errorLevel_ == 2) CB_Folder2Change();
    if (!FolderCompare().PreScanRunning && !job_.ConnectBusy()) ResetPreScanInfo(false);
}

}  // namespace tandex::folders
