// The folder window's run and its progress: the progress view that counts
// while the comparison walks the list, pause, skip and cancel, the rate
// graph, the end of the run and the hand-over of the result to the main
// window's folder view.

#include "ui/folders/progress_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>

#include <chrono>
#include <utility>

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/ping.h"
#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/num_format.h"
#include "config/path_text.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/graph_win.h"
#include "ui/folders/more_filters.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"
#include "ui/main/print_seams.h"

using namespace tandex::jobs;

namespace tandex::folders {

using ui::MakeFormLabel;
using ui::ScaledRect;

namespace {

// Colours passed to SetLabelColor; kRunningColor marks the pre-scan caption and count while the
// walk still runs.
constexpr ui::TColor kRed = 255;
constexpr ui::TColor kRunningColor = 10728;
constexpr ui::TColor kBlack = 0;

// Packs the palette colour red into the low byte, green into the next and blue into the third; for
// example (0x10, 0x20, 0x30) gives 0x302010. buttonFaceColor uses the same layout.
ui::TColor windowTextColor() {
    const QColor c = QApplication::palette().color(QPalette::WindowText);
    return ui::TColor(c.red()) | ui::TColor(c.green()) << 8 | ui::TColor(c.blue()) << 16;
}

ui::TColor buttonFaceColor() {
    const QColor c = QApplication::palette().color(QPalette::Button);
    return ui::TColor(c.red()) | ui::TColor(c.green()) << 8 | ui::TColor(c.blue()) << 16;
}

// Counts in the panel are formatted with digit grouping.
QString grouped(qint64 value) { return config::Int64ToGroupedStr(value, 0, true); }

// Formats a byte figure in style kind 4 between the given prefix and suffix; showTimes uses it for
// the bytes read and the bytes per second.
QString styled(qint64 value, const char* prefix, const char* suffix) {
    config::TNumStyle style;
    style.Kind = 4;
    style.Prefix = QLatin1String(prefix);
    style.Suffix = QLatin1String(suffix);
    return config::FormatInt64Styled(value, style);
}

// A monotonic clock, so elapsed times and pump intervals do not jump when the wall clock is
// changed.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// A clock set on the window takes precedence; all timing in this view goes through here.
qint64 TProgressView::now() const { return w_.Clock ? w_.Clock() : steadyMs(); }

// ---- the progress panel -------------------------------------------------------------

void TProgressView::createProgressPanel() {
    // It covers the options while the run counts; the help button stays
    // above it.
    P_CmpInfo2 = new QWidget(w_.P_CmpSettings);
    // Parented to the options panel and placed at its origin, so that showing it covers the
    // options.
    P_CmpInfo2->setObjectName(QStringLiteral("P_CmpInfo2"));
    // Its height reaches 15 units below the more bar, hiding everything down to it.
    P_CmpInfo2->setGeometry(ScaledRect(0, 0, kFormWidth, kMoreBarTop + kMoreBarHeight + 15));
    // Filling its background keeps the options beneath from showing through.
    P_CmpInfo2->setAutoFillBackground(true);
    QWidget* p = P_CmpInfo2;
    const struct {
        QLabel*& title;
        QLabel*& value;
        const char* titleName;
        const char* valueName;
        const char* caption;
        int x, y, titleWidth, valueWidth;
    } rows[] = {
        {L_PreScanTxt, L_FileScan, "L_PreScanTxt", "L_FileScan", "Files (pre-scan)", 8, 6, 190, 80},
        {L_DiffTxt, L_DiffCnt, "L_DiffTxt", "L_DiffCnt", "Detected differences:", 285, 6, 165, 97},
        {L_FileCnt1Txt, L_FileCnt1, "L_FileCnt1Txt", "L_FileCnt1", "Files (left pane)", 8, 22, 190, 80},
        {L_FileCnt2Txt, L_FileCnt2, "L_FileCnt2Txt", "L_FileCnt2", "Files (right pane)", 285, 22, 165, 97},
        {L_FolderCnt1Txt, L_FolderCnt1, "L_FolderCnt1Txt", "L_FolderCnt1", "Folders (left pane)", 8, 38, 190, 80},
        {L_FolderCnt2Txt, L_FolderCnt2, "L_FolderCnt2Txt", "L_FolderCnt2", "Folders (right pane)", 285, 38, 165,
         97},
        {L_Folder1Txt, L_Folder1, "L_Folder1Txt", "L_Folder1", "FolderL:", 8, 60, 56, 503},
        {L_Folder2Txt, L_Folder2, "L_Folder2Txt", "L_Folder2", "FolderR:", 8, 76, 56, 503},
        {L_FileNameTxt, L_Name, "L_FileNameTxt", "L_Name", "File:", 8, 92, 56, 503},
        {L_PercentTxt, L_Percent, "L_PercentTxt", "L_Percent", "Total progress:", 8, 128, 190, 80},
        {L_TotalBytesTitle, L_TotalBytesCmp, "L_TotalBytesTitle", "L_TotalBytesCmp", "Currently compared:", 8, 166,
         150, 420},
        {L_SpeedTxt, L_BytesPerSec, "L_SpeedTxt", "L_BytesPerSec", "Average compare speed:", 8, 182, 150, 420},
        {L_ETimeTxt, L_ETime, "L_ETimeTxt", "L_ETime", "Time elapsed:", 285, 128, 165, 97},
        {L_TTimeTxt, L_TTime, "L_TTimeTxt", "L_TTime", "Estimated time total:", 8, 198, 150, 130},
        {L_RTimeTxt, L_RTime, "L_RTimeTxt", "L_RTime", "Estimated time remaining:", 285, 198, 165, 97},
    };
    // Each value label starts where its title's width ends; for example, the first row's value is
    // at 8 + 190 = 198 and is 80 wide.
    for (const auto& r : rows) {
        r.title = MakeFormLabel(p, r.titleName, ScaledRect(r.x, r.y, r.titleWidth, 15));
        r.title->setText(QLatin1String(r.caption));
        r.value = MakeFormLabel(p, r.valueName, ScaledRect(r.x + r.titleWidth, r.y, r.valueWidth, 15), true);
    }
    // The speed in files goes on the line below the speed in bytes, right
    // of the elapsed time's column.
    L_TotalBytesCmp->setGeometry(ScaledRect(158, 166, 412, 15));
    // The bytes speed is narrowed to leave room for the files speed at 420; ShowSpeed starts from
    // these same rectangles when it widens them.
    L_BytesPerSec->setGeometry(ScaledRect(158, 182, 250, 15));
    L_FilesPerSec = MakeFormLabel(p, "L_FilesPerSec", ScaledRect(420, 182, 150, 15), true);
    // The percent moves into its title's column at 108, left of the 190-wide title area's end.
    L_Percent->setGeometry(ScaledRect(108, 128, 80, 15));
    // Both bars work in percent, 0 to 100, matching filePercent_ and totalPercent_.
    for (QProgressBar** bar : {&PB_File, &PB_Total}) {
        *bar = new QProgressBar(p);
        (*bar)->setObjectName(bar == &PB_File ? QStringLiteral("PB_File") : QStringLiteral("PB_Total"));
        (*bar)->setRange(0, 100);
        (*bar)->setValue(0);
        (*bar)->setTextVisible(false);
    }
    PB_File->setGeometry(ScaledRect(8, 110, kFormWidth - 16, 12));
    PB_Total->setGeometry(ScaledRect(8, 145, kFormWidth - 16, 14));
    // Stays hidden until PrepareProgressView shows it for a run.
    P_CmpInfo2->hide();

    // The run's buttons call into this view; help goes back to the window.
    w_.fbPause->OnClick = [this](QObject*) { fbPauseClick(); };
    w_.fbSkipFile->OnClick = [this](QObject*) { fbSkipFileClick(); };
    w_.fbShowLog->OnClick = [this](QObject*) { fbShowLogClick(); };
    w_.fbHelp->OnClick = [this](QObject*) { w_.fbHelpClick(); };
    w_.fbHelp->show();
}

// Resets everything a run shows. It must come before the run's progress routines, since they
// compare against these fields to skip unchanged updates.
void TProgressView::PrepareProgressView() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    paused_ = false;
    failedCode_ = 0;
    // The settings title moves down below the progress figures; AwaitClose moves it back to 6.
    w_.L_SettingsTit->move(w_.L_SettingsTit->x(), config::ScaleDpi(201));
    for (QWidget* w : {static_cast<QWidget*>(w_.fbSWAP), static_cast<QWidget*>(w_.fbOk),
                       static_cast<QWidget*>(w_.GB_FileAttributes), static_cast<QWidget*>(w_.CB_ChkDate),
                       static_cast<QWidget*>(w_.CB_SubFolder), static_cast<QWidget*>(w_.CB_UseFPL),
                       static_cast<QWidget*>(w_.CB_Folder1Only), static_cast<QWidget*>(w_.E_FCMaxDepth),
                       static_cast<QWidget*>(w_.L_FCLimitRecScan), static_cast<QWidget*>(w_.CB_FCLimitRecScan),
                       w_.UD_Level})
        w->hide();
    w_.fbPause->show();
    // Pause stays disabled until the job calls EnablePause.
    w_.fbPause->SetEnabled(false);
    w_.fbPause->SetCaption(QStringLiteral("Pause"));
    // Clock, estimate and both bars start from their defaults.
    clock_ = TRunClock{};
    eta_.Reset();
    fileBar_ = TFileBar{};
    totalBar_ = TTotalBar{};
    filePercent_ = totalPercent_ = 0;
    fileName_.clear();
    lastTurn_ = 0;
    showingNews_ = false;
    // The first EndRunNews paints the counts once.
    figuresDue_ = true;
    PB_File->setValue(0);
    PB_Total->setValue(0);
    setBarsPaused(false);
    // -1 sentinels make the first showCounts write the differences and the scan count, since any
    // real count differs from them.
    shownDiffs_ = -1;
    scanCountSeen_ = -1;
    tickCount_ = 0;
    errorShown_ = false;
    for (QLabel* l : {L_FileCnt1, L_FileCnt2, L_FolderCnt1, L_FolderCnt2, L_DiffCnt, L_FileScan})
        l->setText(QStringLiteral("0"));
    L_BytesPerSec->setText(QStringLiteral("0 Bytes/sec"));
    L_TotalBytesCmp->setText(QStringLiteral("0 Bytes"));
    L_TotalBytesTitle->setText(QStringLiteral("Currently compared:"));
    L_ETime->setText(QStringLiteral("0 min 0 sec"));
    L_TTime->clear();
    L_RTime->clear();
    L_Percent->setText(QStringLiteral("0%"));
    L_FilesPerSec->setText(QStringLiteral("0 Files/sec"));
    for (QLabel* l : {L_Name, L_Folder1, L_Folder2}) l->clear();
    for (QLabel* l : {L_DiffCnt, L_DiffTxt}) {
        // The difference count starts in the normal text colour; showCounts turns it red at the
        // first difference.
        ui::SetLabelColor(l, windowTextColor());
        l->show();
    }
    for (QLabel* l : {L_FileNameTxt, L_Folder1Txt, L_Folder2Txt}) l->setEnabled(true);
    w_.fbCancel->SetCaption(QStringLiteral("Cancel"));
    w_.UpdateContentControls();
    // Whether this run compares content is read from the settings anew for each run.
    fc.ContentCompareOn = config::AppSettings().FCContent > 0;
    P_CmpInfo2->show();
    // The panel goes above the options, and help above the panel.
    P_CmpInfo2->raise();
    w_.fbHelp->raise();
    w_.L_Error->hide();
    // A pair list names itself in the captions as it loads.
    if (fc.RunState == rsComparing && !w_.pairListMode()) {
        if (w_.main_) w_.main_->setWindowTitle(QStringLiteral(" Tandex "));
        w_.setWindowTitle(QStringLiteral("Tandex"));
    }
    // At the loop's first turn; a run over before it leaves none behind.
    if (std::exchange(w_.graphDue_, false))
        QMetaObject::invokeMethod(
            &w_,
            [this] {
                // Checked again when the queued call runs, since the run may have ended before the
                // event loop turned.
                if (ProgramRunContext().Compare().RunState == rsComparing) OpenGraphWindow();
            },
            Qt::QueuedConnection);
}

// ---- pause, skip, cancel ------------------------------------------------------------

void TProgressView::fbPauseClick() {
    // Only toggles the flag; the comparison loop notices it and calls WaitWhilePaused, and that
    // loop ends when the flag is cleared.
    paused_ = !paused_;
    // The "\r" in the caption breaks it over two lines.
    w_.fbPause->SetCaption(paused_ ? QStringLiteral("Con-\rtinue") : QStringLiteral("Pause"));
}

// Asks the job to skip the current file; the button stays hidden until runTick's skip countdown
// shows it again.
void TProgressView::fbSkipFileClick() {
    w_.job_.SkipFile();
    w_.fbSkipFile->hide();
    config::eventPump().processEvents();
}

void TProgressView::fbShowLogClick() { ui::folderView().ShowLog(kCompareLog); }

// Blocks the comparison while paused. Timer kind 5 stops the ticks, pauses the clock and mutes the
// bars, so the figures are painted once here, and the title gets a suffix.
void TProgressView::WaitWhilePaused() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    w_.SetDisplayTimer(5);
    ShowCurrentFolders();
    showFileName();
    showBars();
    const QString caption = w_.windowTitle();
    w_.setWindowTitle(caption + QStringLiteral(" : Paused "));
    // Also ends when the run leaves rsComparing, so a cancel during a pause is not stuck here.
    while (paused_ && fc.RunState == rsComparing) {
        config::WaitWithMessages(100);
        // The walk goes on during a pause, so its count keeps updating; when it ends, its caption
        // switches once, after which the Running property is false.
        if (fc.PreScanRunning) {
            L_FileScan->setText(grouped(ProgramRunContext().Walk().PreScanFiles.load()));
        } else if (L_PreScanTxt->property("Running").toBool()) {
            w_.SetPreScanStatus(1);
        }
    }
    // The saved caption is restored, and kind 6 resumes the clock, the bars and the timer.
    w_.setWindowTitle(caption);
    w_.SetDisplayTimer(6);
}

// ---- the end of a run -------------------------------------------------------------

void TProgressView::FinishRun() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    auto& s = config::AppSettings();
    const TCompareRun& run = w_.job_.CurrentRun();
    // With content comparison the bar completes unless the run was stopped. Without it, the bar
    // completes only when every pre-scanned file was compared; otherwise it shows FilesCompared +
    // 1 against the scan total + 1 set in showCounts, for example 41 of 51.
    if (fc.ContentCompareOn) {
        if (fc.RunState != rsStopped) TotalProgressDone();
    } else if (run.FilesCompared == ProgramRunContext().Walk().PreScanFiles.load()) {
        TotalProgressDone();
    } else {
        w_.SetTotalProgress(qint64(run.FilesCompared) + 1);
    }
    // Painted now, because the pump may not turn again before the window waits.
    showBars();

    fileName_.clear();
    for (QLabel* l : {L_Name, L_Folder1, L_Folder2}) l->clear();
    L_TotalBytesTitle->setText(QStringLiteral("Total compared:"));
    for (QLabel* l : {L_FileNameTxt, L_Folder1Txt, L_Folder2Txt}) l->setEnabled(false);
    // A run that could not read a root or a folder has no result, however
    // it ended: it says so, with the error a script gets for it.
    w_.setWindowTitle(failedCode_ != 0               ? QStringLiteral(" Compare Folders failed ")
                      : fc.RunState == rsComparing ? QStringLiteral(" Compare Folders completed ")
                                                   : QStringLiteral(" Compare Folders canceled "));
    // The run's buttons give way to the log and Close buttons.
    w_.fbSkipFile->hide();
    w_.fbPause->hide();
    w_.fbShowLog->show();
    // The log can be opened when logging was on or the run had errors.
    w_.fbShowLog->SetEnabled(s.FCGenLog || run.Errors > 0);
    // OK takes Cancel's place and becomes Close.
    w_.fbOk->move(w_.fbCancel->pos());
    w_.fbOk->SetCaption(QStringLiteral("Close"));
    w_.fbOk->SetEnabled(true);
    w_.fbOk->show();
    w_.fbOk->raise();

    w_.setFolderImages(false);
    w_.IMG_Equal->hide();
    // What a failed run found before it stopped is no count of the
    // differences between the two trees.
    if (failedCode_ != 0)
        for (QLabel* l : {L_DiffCnt, L_DiffTxt}) l->hide();
    // A failure shows the access error text for the negated code; plain errors show the run's
    // error text.
    if (run.Errors > 0 || failedCode_ != 0) {
        w_.L_Error->setText(failedCode_ != 0 ? access::FZErrorText(-failedCode_, access::eoNone)
                                             : RunErrorText(run.Errors));
        ui::SetLabelColor(w_.L_Error, kRed);
        w_.L_Error->show();
    }

    // Kind 2 ticks at 250 ms; finishedTick blinks the error line when there is one.
    w_.SetDisplayTimer(2);
    // The session name is kept for the next run.
    w_.lastSession_ = w_.CB_Session->currentText();
}

// Hands the result to the main window, then blocks until RunState is rsIdle before restoring the
// options layout and hiding the window.
void TProgressView::AwaitClose() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    auto& s = config::AppSettings();
    const TCompareRun& run = w_.job_.CurrentRun();
    if (w_.main_) {
        auto& stores = w_.main_->Document();
        // With FCSelFirstDif, PickNewerSide is set to 1 before the jump to the first difference.
        if (s.FCSelFirstDif) {
            stores.PickNewerSide = 1;
            w_.main_->Navigation().gotoFirstDifference();
        }
        w_.main_->refreshView();
        // The finished window stays up over the new rows: the main window's
        // read-outs are theirs already, not the last run's.
        w_.main_->Readouts().refreshReadouts();
    }
    if (w_.isVisible()) w_.activateWindow();

    // Auto-close applies only to a run without errors or failure; otherwise the loop below ends
    // only once an event handler sets RunState to rsIdle.
    if (run.Errors == 0 && failedCode_ == 0 && s.FCAutoClose) fc.RunState = rsIdle;
    // Close comes as an event: the window sleeps until events come. A pump
    // that cannot wait (no application to wait on) is turned in steps.
    config::EventPump& events = config::eventPump();
    while (fc.RunState != rsIdle) {
        if (events.canWaitForEvents())
            events.waitForEvents();
        else
            config::WaitWithMessages(25);
    }

    // Here the Tag is 2, so kind 3 only stops the timer; the pre-scan timer and the graph are
    // stopped as well.
    w_.SetDisplayTimer(3);
    w_.timDispUpd->stop();
    w_.timDelayedPreScan->stop();
    ui::CloseGraphWindow();
    P_CmpInfo2->hide();
    w_.L_Error->hide();
    w_.IMG_Equal->show();
    // Puts back the positions PrepareProgressView and the run moved.
    w_.L_SettingsTit->move(w_.L_SettingsTit->x(), config::ScaleDpi(6));
    w_.fbHelp->move(w_.fbHelp->x(), config::ScaleDpi(4));
    w_.hide();
}

void TProgressView::ShowFolderView(int differences, bool completed) {
    if (w_.main_) {
        // A run that was stopped before its end, or that failed, hands over
        // only the rows it compared: the view must not pass them off as the
        // comparison.
        w_.main_->Tabs().setFolderRunCanceled(!completed, failedCode_ != 0);
        // FileTimes and FolderRoots are copied before switchView and written back after it, so the
        // switch leaves them unchanged.
        auto& stores = w_.main_->Document();
        const auto times = stores.FileTimes;
        const auto roots = stores.FolderRoots;
        w_.main_->Tabs().switchView(engine::tvFolder, true, false);
        stores.FileTimes = times;
        stores.FolderRoots = roots;
    }
    // The tab shows the count passed in, even without a main window.
    engine::fccTabs().SetTabDiffCount(differences);
    const auto& s = config::AppSettings();
    // Expansion applies only to the tree view; expanding all takes precedence over expanding only
    // the folders that differ.
    if (s.FCTreeView) {
        if (s.FCAutoExpAll)
            w_.Rows().OpenAllFolders();
        else if (s.FCAutoExpand)
            w_.Rows().OpenDifferentFolders();
    }
}

// ---- progress routines --------------------------------------------------------------

// The progress routines are called per file and per block: they only keep
// what is to be shown. A bar paints itself at once on every change of its
// value, and the pump's turn costs more than comparing a small file, so the
// bars move at the pump's turns and the name at the display timer's ticks.

void TProgressView::StartFileProgress(qint64 total) {
    // The bars keep only the percent here; ProcessMessages paints it.
    fileBar_.Start(total);
    filePercent_ = 0;
    w_.ProcessMessages();
}

void TProgressView::SetFileProgress(qint64 value) {
    // A negative result from Set leaves the kept percent as it was.
    const int p = fileBar_.Set(value);
    if (p >= 0) filePercent_ = p;
    w_.ProcessMessages();
}

void TProgressView::SetTotalMax(bool reset, qint64 total) {
    totalBar_.SetMax(reset, total);
    // A reset clears the bar at once rather than waiting for the next pump turn.
    if (reset) {
        totalPercent_ = 0;
        PB_Total->setValue(0);
    }
    w_.ProcessMessages();
}

void TProgressView::SetTotalProgress(qint64 value) {
    const int p = totalBar_.Set(value);
    if (p >= 0) totalPercent_ = p;
    w_.ProcessMessages();
}

// The end of a run sets the bar and the percent at once, not at a pump turn.
void TProgressView::TotalProgressDone() {
    totalPercent_ = 100;
    PB_Total->setValue(100);
    L_Percent->setText(QStringLiteral("100%"));
}

// Only kept; showFileName puts it on the label at display ticks.
void TProgressView::ShowFileName(const QString& name) { fileName_ = name; }

// Skipped during run news; otherwise it paints and pumps at most once per kRunPumpIntervalMs. A
// clock reading earlier than lastTurn_ counts as due, so a clock that goes back cannot stop the
// pump.
void TProgressView::ProcessMessages() {
    if (showingNews_) return;
    const qint64 t = now();
    if (t - lastTurn_ < kRunPumpIntervalMs && t >= lastTurn_) return;
    lastTurn_ = t;
    showBars();
    config::eventPump().processEvents();
}

void TProgressView::showFileName() {
    // Set only on change, since setting a label's text repaints it.
    if (L_Name->text() != fileName_) L_Name->setText(fileName_);
}

// Each bar and the percent are set only when they differ, as setting a bar's value paints it at
// once.
void TProgressView::showBars() {
    if (PB_File->value() != filePercent_) PB_File->setValue(filePercent_);
    if (PB_Total->value() != totalPercent_) PB_Total->setValue(totalPercent_);
    const QString percent = QString::number(totalPercent_) + QLatin1Char('%');
    if (L_Percent->text() != percent) L_Percent->setText(percent);
}

void TProgressView::ShowScanCount(int count) { L_FileScan->setText(grouped(count)); }

void TProgressView::ShowBufferSize(int index) { w_.L_CurBufSize->setText(BufferSizeName(index)); }

void TProgressView::EnablePause() { w_.fbPause->SetEnabled(true); }

void TProgressView::HideSkipButton() { w_.fbSkipFile->hide(); }

// 0 running, 1 finished and 2 aborted; out-of-range values clamp. Aborted keeps the current
// colours.
void TProgressView::SetPreScanStatus(int status) {
    static const char* const captions[] = {"Files (pre-scan still running)", "Files (pre-scan)",
                                           "Files (pre-scan aborted!)"};
    status = std::clamp(status, 0, 2);
    L_PreScanTxt->setText(QLatin1String(captions[status]));
    // WaitWhilePaused and showCounts read this property to switch the caption once when the walk
    // ends.
    L_PreScanTxt->setProperty("Running", status == 0);
    if (status == 2) return;
    const ui::TColor color = status == 0 ? kRunningColor : kBlack;
    ui::SetLabelColor(L_PreScanTxt, color);
    ui::SetLabelColor(L_FileScan, color);
}

// The left label shows LeftPath up to and including its last '/'. The right one shows the current
// right root, or the run's right root if that is empty, with that folder's part from index
// LeftRootLength - 1 appended.
void TProgressView::ShowCurrentFolders() {
    const TCompareRun& run = w_.job_.CurrentRun();
    const QString& left = run.LeftPath;
    const QString folder = left.left(left.lastIndexOf(QLatin1Char('/')) + 1);
    QString right = run.CurRightRoot;
    if (right.isEmpty()) right = run.RightRoot;
    if (!right.isEmpty() && !right.endsWith(QLatin1Char('/'))) right += QLatin1Char('/');
    const qsizetype below = std::max(run.LeftRootLength - 1, 0);
    right += folder.mid(below);
    // A trailing '/' is dropped, except when the path is only "/".
    if (right.endsWith(QLatin1Char('/')) && right.size() > 1) right.chop(1);
    for (QLabel* l : {L_Folder1, L_Folder2}) {
        const QFontMetrics fm(l->font());
        const QString& text = l == L_Folder1 ? folder : right;
        // Each path is shortened to its label's width, less 4 pixels.
        l->setText(config::ShortenPathToWidth([&fm](const QString& t) { return fm.horizontalAdvance(t); }, text,
                                              l->width() - 4));
    }
}

void TProgressView::setBarsPaused(bool paused) {
    // A paused bar keeps its value and shows its pause in a muted colour.
    for (QProgressBar* bar : {PB_File, PB_Total}) {
        // Disabling gives the muted look; the property is there for the style to match on.
        bar->setEnabled(!paused);
        bar->setProperty("Paused", paused);
    }
}

// While set, ProcessMessages neither paints nor pumps.
void TProgressView::BeginRunNews() {
    showingNews_ = true;
}

void TProgressView::EndRunNews() {
    // The figures are painted at most once per news block, when they are due.
    if (std::exchange(figuresDue_, false)) {
        // The figures paint together: a bar that changes would paint the
        // window at once, the other bar and the labels behind it not yet.
        P_CmpInfo2->setUpdatesEnabled(false);
        TCompareRun& run = w_.job_.CurrentRun();
        showCounts(run);
        // A run taken over has been counting: its time and rates show with
        // its counts, without a step of the estimate.
        if (w_.timDispUpd->isActive() && w_.timDispUpd->property("Tag").toInt() == 1) {
            // A copy of the estimator, so this look takes no step of the real one; elapsed is at
            // least 1 ms plus the time of earlier passes.
            TEtaRing look = eta_;
            const qint64 elapsed =
                std::max<qint64>(now() - clock_.StartTime, 1) + clock_.EarlierTime;
            showTimes(look.Step(elapsed, totalBar_.Total, totalBar_.Value, false, run.RunBytesRead,
                                run.FilesCompared),
                      run);
        }
        showBars();
        P_CmpInfo2->setUpdatesEnabled(true);
    }
    // The flag is cleared before showBars, so the bars catch up with values kept during the news.
    showingNews_ = false;
    showBars();
}

// ageMs backdates the change: at clock 10000 with ageMs 300, the clock starts, pauses or resumes
// at 9700.
void TProgressView::SetDisplayTimer(int kind, qint64 ageMs) {
    // When the kind took effect, by the window's clock.
    const qint64 at = now() - ageMs;
    switch (kind) {
    // Kind 0: pre-scan counts every 500 ms (Tag 0).
    case 0:
        w_.timDispUpd->setProperty("Tag", 0);
        w_.timDispUpd->start(500);
        break;
    // Kind 1: run ticks every 200 ms, with the estimate every second tick, that is every 400 ms.
    case 1:
        w_.timDispUpd->setProperty("Tag", 1);
        ticksPerSlowStep_ = 2;
        clock_.Start(at);
        w_.timDispUpd->start(200);
        break;
    case 2:
        w_.timDispUpd->setProperty("Tag", 2);
        w_.timDispUpd->start(250);
        break;
    // Kind 3 ends a pass: setting tickCount_ to ticksPerSlowStep_ makes the final runTick take an
    // estimate step at once.
    case 3:
        w_.timDispUpd->stop();
        if (w_.timDispUpd->property("Tag").toInt() == 1) {
            tickCount_ = ticksPerSlowStep_;
            runTick(true);
            clock_.EndPass(at);
            if (!showingNews_) config::eventPump().processEvents();
        }
        break;
    case 4:
        // The comparison loop starts: its clock starts with it.
        w_.timDispUpd->stop();
        clock_.Start(at);
        // start() without an interval reuses the last interval set.
        w_.timDispUpd->start();
        break;
    case 5:
        w_.timDispUpd->stop();
        clock_.Pause(at);
        setBarsPaused(true);
        break;
    case 6:
        setBarsPaused(false);
        clock_.Resume(at);
        w_.timDispUpd->start();
        break;
    default:
        break;
    }
}

void TProgressView::showCounts(TCompareRun& run) {
    const TFolderCompareState& fc = ProgramRunContext().Compare();
    const TPreScanState& ps = ProgramRunContext().Walk();
    const int scanned = ps.PreScanFiles.load();
    if (scanned != scanCountSeen_) {
        scanCountSeen_ = scanned;
        // The walk has grown since: so has the total, less what the run
        // knows the right side misses.
        w_.SetTotalMax(false, fc.ContentCompareOn ? 2 * run.ExpectedBytes() + 1 : qint64(scanned) + 1);
        L_FileScan->setText(grouped(scanned));
    }
    if (!fc.PreScanRunning && L_PreScanTxt->property("Running").toBool()) w_.SetPreScanStatus(1);

    L_FileCnt1->setText(grouped(run.FilesCompared));
    L_FileCnt2->setText(grouped(run.FilesFoundRight));
    L_FolderCnt1->setText(grouped(run.Folders));
    L_FolderCnt2->setText(grouped(run.FoldersFoundRight));
    ShowCurrentFolders();
    showFileName();
    if (run.Differences != shownDiffs_) {
        // The colour changes only on the step from no differences to some.
        if (shownDiffs_ <= 0 && run.Differences > 0)
            for (QLabel* l : {L_DiffCnt, L_DiffTxt}) ui::SetLabelColor(l, kRed);
        shownDiffs_ = run.Differences;
        L_DiffCnt->setText(grouped(run.Differences));
    }
}

void TProgressView::showTimes(const TSlowStep& step, const TCompareRun& run) {
    const TFolderCompareState& fc = ProgramRunContext().Compare();
    L_ETime->setText(config::SecondsToHMS(step.Elapsed));
    // The total and remaining times show only once the estimate has a value; until then they keep
    // their last text.
    if (step.Estimated) {
        L_TTime->setText(config::SecondsToHMS(step.Total));
        L_RTime->setText(config::SecondsToHMS(step.Remaining));
    }
    // The bytes read show only with content comparison; otherwise ShowSpeed gets an empty text and
    // keeps the bytes speed label as it is.
    if (fc.ContentCompareOn) L_TotalBytesCmp->setText(styled(run.RunBytesRead, " Bytes (", ")"));
    ShowSpeed(fc.ContentCompareOn ? styled(step.BytesPerSec, " Bytes/sec (", "/sec)") : QString(),
              config::FloatToGroupedStr(step.FilesPerSec, 2, true) + QStringLiteral(" Files/sec"));
}

// Counts, bars and graph points are updated on every tick; the skip countdown and the times only
// every ticksPerSlowStep_ ticks.
void TProgressView::runTick(bool final) {
    TCompareRun& run = w_.job_.CurrentRun();
    const TFolderCompareState& fc = ProgramRunContext().Compare();
    figuresDue_ = false;
    showCounts(run);
    showBars();

    const TRunClock::Tick t = clock_.Advance(now());
    // Graph points only with content comparison, timed from the start including earlier passes.
    if (fc.ContentCompareOn) AddGraphPoints(run, t.dt, t.elapsed + clock_.EarlierTime);

    if (++tickCount_ < ticksPerSlowStep_) return;
    tickCount_ = 0;
    // A final tick never shows the skip button.
    if (SkipCountdownStep(run.SkipCountdown, fc.ContentCompareOn && fileBar_.Active) && !final)
        w_.fbSkipFile->show();
    const qint64 elapsed = t.elapsed + clock_.EarlierTime;
    showTimes(eta_.Step(elapsed, totalBar_.Total, totalBar_.Value, final, run.RunBytesRead,
                        run.FilesCompared),
              run);
}

// With a 100% scale, a bytes text needing 300 pixels gets 304, and the files speed moves to
// max(420, 158 + 304 + 8) = 470. Its width is the rest up to 570, or its own text's width plus 4
// if that is more.
void TProgressView::ShowSpeed(const QString& bytes, const QString& files) {
    if (!bytes.isEmpty()) L_BytesPerSec->setText(bytes);
    L_FilesPerSec->setText(files);
    // A fast comparison's speed runs past the room laid out for it; the
    // files per second move right rather than cut its closing bracket.
    const QRect room = ScaledRect(158, 182, 250, 15);
    const QRect filesRoom = ScaledRect(420, 182, 150, 15);
    const int width =
        std::max(room.width(), L_BytesPerSec->fontMetrics().horizontalAdvance(L_BytesPerSec->text()) + 4);
    L_BytesPerSec->setGeometry(room.x(), room.y(), width, room.height());
    const int left = std::max(filesRoom.x(), room.x() + width + config::ScaleDpi(8));
    const int filesWidth =
        std::max(filesRoom.right() + 1 - left, L_FilesPerSec->fontMetrics().horizontalAdvance(files) + 4);
    L_FilesPerSec->setGeometry(left, filesRoom.y(), filesWidth, filesRoom.height());
}

void TProgressView::finishedTick() {
    // Nothing blinks after a clean run.
    if (w_.job_.CurrentRun().Errors == 0 && failedCode_ == 0) return;
    // Red for 250 ms, then the panel's face for 150 ms.
    errorShown_ = !errorShown_;
    ui::SetLabelColor(w_.L_Error, errorShown_ ? kRed : buttonFaceColor());
    w_.timDispUpd->setInterval(errorShown_ ? 250 : 150);
}

// ---- the rate graph ----------------------------------------------------------------

void TProgressView::OpenGraphWindow() {
    // Any earlier graph is closed first, so only one is open.
    ui::CloseGraphWindow();
    ui::TF_Graph* g = ui::OpenRateGraph(&w_, QStringLiteral("Compare-Rate Graph"), 1, graphRate_, graphAverage_);
    // Shown only for content comparison with FCGraph on; otherwise it is made but hidden.
    g->setVisible(ProgramRunContext().Compare().ContentCompareOn && config::AppSettings().FCGraph);
}

void TProgressView::AddGraphPoints(TCompareRun& run, qint64 dtMs, qint64 elapsedMs) {
    const double factor = double(config::SizeUnitFactor(2));
    if (ui::F_Graph() && ProgramRunContext().Compare().ContentCompareOn) {
        // Rates are bytes per second divided by SizeUnitFactor(2); for example, 2,000,000 bytes in
        // 200 ms is 10,000,000 bytes per second before that division. Intervals of 0 count as 1
        // ms.
        const double current = double(run.TickBytesRead) * 1000.0 / factor / double(std::max<qint64>(dtMs, 1));
        // The average also counts ComparedTime, so it spans the whole run.
        const double average =
            double(run.RunBytesRead) * 1000.0 / factor / double(std::max<qint64>(elapsedMs + run.ComparedTime, 1));
        ui::F_Graph()->AddSample(graphRate_, false, float(current));
        ui::F_Graph()->AddSample(graphAverage_, true, float(average));
    }
    // Reset even without a graph, so each tick's count starts from zero.
    run.TickBytesRead = 0;
}

}  // namespace tandex::folders
