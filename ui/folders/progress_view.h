#pragma once
// The folder window's run and its progress: the panel that covers the
// options while a comparison runs (counters, current folders and file, the
// two bars, times and rates), the rate graph it feeds, pause, skip and the
// log, the end of the run and the finished window until "Close". The job's
// progress routines reach it through the window; they only keep what is to
// be shown, and the display timer's ticks show it.

#include <QString>

#include "jobs/run_progress.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace tandex::jobs {
class TCompareRun;
}

namespace tandex::folders {

class TCmpFolder;

class TProgressView {
public:
    explicit TProgressView(TCmpFolder& window) : w_(window) {}

    void createProgressPanel();
    // The job's run: the progress view made ready, its end, the main
    // window's folder view with the result, and the finished window until
    // "Close".
    void PrepareProgressView();
    // The run could not read a root or a folder: code is its error.
    void RunFailed(int code) { failedCode_ = code; }
    void FinishRun();
    void ShowFolderView(int differences, bool completed);
    void AwaitClose();
    void fbPauseClick();
    void fbSkipFileClick();
    void fbShowLogClick();
    void WaitWhilePaused();
    bool Paused() const { return paused_; }

    // The progress routines of the run.
    void SetTotalMax(bool reset, qint64 total);
    void SetTotalProgress(qint64 value);
    void StartFileProgress(qint64 total);
    void SetFileProgress(qint64 value);
    void TotalProgressDone();
    void ShowFileName(const QString& name);
    void ShowScanCount(int count);
    void ShowBufferSize(int index);
    void EnablePause();
    void HideSkipButton();
    // The run's turns of the event pump, no more often than
    // kRunPumpIntervalMs by the window's clock; each turn first shows the
    // bars as they stand.
    void ProcessMessages();
    // 0 running, 1 ended, 2 aborted.
    void SetPreScanStatus(int status);
    void ShowCurrentFolders();
    // ageMs: the kind took effect that long ago (a run taken over, whose
    // clock counts from its own start).
    void SetDisplayTimer(int kind, qint64 ageMs = 0);
    // The news of a run taken over: no turn of the events while it is
    // shown, and every figure shown at once after the first.
    void BeginRunNews();
    void EndRunNews();
    // The display timer's ticks of a run and of the finished window.
    void runTick(bool final);
    void finishedTick();
    // The compare speed in bytes (empty: unchanged) and in files; the
    // bytes label grows to its text and the files label makes room.
    void ShowSpeed(const QString& bytes, const QString& files);

    // The rate graph of a content comparison: created with the options,
    // fed two points per display tick (the rate since the last tick and
    // the run's average; dt and elapsed in ms), freed by CloseGraphWindow.
    void OpenGraphWindow();
    void AddGraphPoints(jobs::TCompareRun& run, qint64 dtMs, qint64 elapsedMs);

    // The progress view's controls.
    QWidget* P_CmpInfo2 = nullptr;
    QLabel *L_PreScanTxt = nullptr, *L_FileScan = nullptr, *L_FileCnt1Txt = nullptr, *L_FileCnt1 = nullptr,
           *L_FileCnt2Txt = nullptr, *L_FileCnt2 = nullptr, *L_FolderCnt1Txt = nullptr, *L_FolderCnt1 = nullptr,
           *L_FolderCnt2Txt = nullptr, *L_FolderCnt2 = nullptr, *L_DiffTxt = nullptr, *L_DiffCnt = nullptr,
           *L_Folder1Txt = nullptr, *L_Folder1 = nullptr, *L_Folder2Txt = nullptr, *L_Folder2 = nullptr,
           *L_FileNameTxt = nullptr, *L_Name = nullptr, *L_PercentTxt = nullptr, *L_Percent = nullptr,
           *L_TotalBytesTitle = nullptr, *L_TotalBytesCmp = nullptr, *L_SpeedTxt = nullptr,
           *L_BytesPerSec = nullptr, *L_FilesPerSec = nullptr, *L_ETimeTxt = nullptr, *L_ETime = nullptr,
           *L_TTimeTxt = nullptr, *L_TTime = nullptr, *L_RTimeTxt = nullptr, *L_RTime = nullptr;
    QProgressBar *PB_File = nullptr, *PB_Total = nullptr;

private:
    // The bars (with the percentage) and the name of the file being
    // compared as the run stands, where they show something else.
    void showBars();
    void showFileName();
    // The counters and the current folders and file as the run stands
    // (the display tick's first part).
    void showCounts(jobs::TCompareRun& run);
    // The elapsed time and the rates of a slow step.
    void showTimes(const jobs::TSlowStep& step, const jobs::TCompareRun& run);
    void setBarsPaused(bool paused);
    qint64 now() const;

    TCmpFolder& w_;
    int graphRate_ = -1, graphAverage_ = -1;
    bool paused_ = false;
    // The error of a run that could not read all of the trees; 0 none.
    int failedCode_ = 0;
    bool errorShown_ = false;
    int shownDiffs_ = -1;
    int ticksPerSlowStep_ = 2;
    int tickCount_ = 0;
    int scanCountSeen_ = -1;
    jobs::TFileBar fileBar_;
    jobs::TTotalBar totalBar_;
    // What the bars and the file name are to show: the progress routines
    // keep it, the pump's turns and the display timer show it.
    int filePercent_ = 0, totalPercent_ = 0;
    QString fileName_;
    qint64 lastTurn_ = 0;
    // A run's news is being shown; the run's figures are still to be shown
    // once (from the view made ready to its first tick).
    bool showingNews_ = false;
    bool figuresDue_ = false;
    jobs::TRunClock clock_;
    jobs::TEtaRing eta_;
};

}  // namespace tandex::folders
