#pragma once
// The folder comparison window. Before a run it is the options view: the
// user picks the two folders, masks, subfolders, time stamp, attributes,
// content mode, buffer size and depth limit, while the pre-scan of the left
// tree already runs and shows its counts; "Start" checks the right root.
// Sessions keep named option sets; the combo boxes keep histories.
//
// The walk, the root checks, the run and its hand-over are the folder
// job's (folder_job.h), which the window holds and listens to: every change
// of an option that shapes the walk's list starts a new walk once the user
// has paused for a moment, so typing a folder name starts one walk and not
// one per key; "Start" hands the job the input its options make.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/pane_stores.h"
#include "jobs/file_change_watcher.h"
#include "jobs/folder_compare.h"
#include "jobs/folder_job.h"
#include "jobs/folder_pair_list.h"
#include "jobs/job_seams.h"
#include "jobs/prescan.h"
#include "jobs/run_progress.h"
#include "ui/main/flat_button.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;

namespace tandex::ui {
class TF_Main;
}

namespace tandex::folders {

// How often a run in the folder window turns the event pump at most: often
// enough for the clicks and the bars, seldom beside the work between two
// progress calls (a progress call is made per file and per block).
inline constexpr int kRunPumpIntervalMs = 20;

class TF_CmpSettingsExt;
class TF_FZD_Browser;

// The Params memo's lines (none for an empty memo).
QStringList memoLines(const QPlainTextEdit* memo);

// Run modes of the window.
enum TCmpFolderMode : int {
    cmNormal = -1,
    cmRerun = 1111,
    cmOptionsOnly = 1112,
    // A run named on the command line ("/d ... /gui").
    cmCommandLine = 1113,
    cmSubfolderPair = 1114,
    // Refresh: the comparison the folder view shows, compared again.
    cmRefresh = 1115,
};

// Source kinds of the folder buttons and their popup items.
enum TSourceKind : int { skFileSystem = 0, skFtp = 1, skArchive = 2, skCloud = 3 };

class TCmpFolder : public QWidget, public jobs::TFolderJobListener {
    Q_OBJECT

public:
    // main gives the window its pictures and its owner; without one (tests)
    // it is a window of its own.
    explicit TCmpFolder(ui::TF_Main* main = nullptr);
    ~TCmpFolder() override;
    TCmpFolder(const TCmpFolder&) = delete;
    TCmpFolder& operator=(const TCmpFolder&) = delete;

    // Prepares the options view for mode, starts the pre-scan and processes
    // messages until the run starts (true, RunState 2) or the options end
    // without one (false). showOptions false presses "Start" by code once
    // the pre-scan list exists.
    bool ShowOptions(int mode);
    // One folder comparison from the options to the closed window: true
    // when a comparison ran through to its log totals.
    bool Execute(bool showOptions, int mode);
    // The session text the last finished run remembered.
    const QString& LastSession() const { return lastSession_; }
    // Milliseconds of a steady clock; tests set their own.
    std::function<qint64()> Clock;
    // Without the options to show, "Start" is pressed by code.
    void SetShowOptions(bool on) { showOptions_ = on; }
    bool ShowOptionsOn() const { return showOptions_; }
    // What the last Execute came to; a run that never started has only
    // the error of its roots.
    const jobs::TFolderJobResult& LastResult() const { return lastResult_; }

    // Sessions: the current options as a record, and session data 0 of the
    // settings applied to the controls.
    QString SessionString() const;
    void ApplySession();
    // A run named on the command line: its folders, masks and options in
    // the options view, which the next Execute (cmCommandLine) compares,
    // the roots as the command line gave them; the options shown before
    // come back after the run.
    void ShowRunOptions(const jobs::TFolderJobInput& input);
    // The folder view swapped its sides: a refresh compares the pair as it
    // shows now.
    void SwapShownRun();
    // Moves or inserts the combo's text at the top of its history (the data
    // entries of the pair lists and the sessions move along).
    void UpdateHistory(QComboBox* combo);
    QString ContentModeHint(int mode) const;
    void UpdateContentControls();
    void UpdateSourceLayout();
    int GetAttrBoxes() const;
    void SetAttrBoxes(int mask);

    // The message line of the options view; outside it ShowError shows a
    // message box.
    void ShowError(int level, const QString& text) override;
    void ShowWarning(const QString& text) override;
    void ShowInfo(const QString& text) override;

    // Pre-scan.
    void RestartPreScan();
    void ConnectAndPreScan();
    void SetSourceIcon(ui::TFlatButton2* button, const QString& path);
    void SetDisplayTimer(int kind) override;
    void ResetPreScanInfo(bool start);
    // The colour pulse's target: the pre-scan information's background.
    void PulseColor(quint32 color);

    // Form and control handlers.
    bool CmpLoadBMPFunc(int size, int index, QImage& bitmap) const;
    void ApplyLook();
    void fbOkClick();
    void fbCancelClick() override;
    void fbPauseClick();
    void fbSkipFileClick();
    void fbShowLogClick();
    void fbHelpClick();
    // The help topic fbHelpClick opens.
    QString HelpTopic() const;
    void fbSWAPClick();
    void OpenFolderClick(QObject* sender);
    void BrowseSource(bool left, int kind);
    // Closes the browser's slot when no pre-scan took it.
    void ReleaseBrowserSlot();
    void CB_UseFPLClick();
    void CB_FolderPairListChange();
    void fbEditFPLClick();
    // The pair list's own watcher: saving the list restarts the pre-scan.
    void StartChangeWatcher();
    void StopChangeWatcher();
    // The wait between the watcher's passes (tests step them); none: the
    // watcher's own.
    std::function<void(int)> WatcherWait;
    // Picks a local pair-list file in place of the file dialog (tests):
    // false when cancelled.
    std::function<bool(QString& file)> PickPairListHook;
    // The browser of the remote pickers, made at its first use; the
    // program's services give it. Without it, the browser that exists
    // serves, and the remote pickers are offered only while one does.
    std::function<TF_FZD_Browser*()> BrowserSource;
    void CB_SessionSelect(int index);
    void CB_SubFolderClick();
    void CB_FCLimitRecScanClick();
    void CB_Folder1Change();
    void CB_Folder2Change();
    void CB_ChkDateClick();
    void CB_PerfGraphClick();
    // The rate graph of a content comparison: created with the options,
    // fed two points per display tick (the rate since the last tick and
    // the run's average; dt and elapsed in ms), freed by CloseGraphWindow.
    void OpenGraphWindow();
    void AddGraphPoints(jobs::TCompareRun& run, qint64 dtMs, qint64 elapsedMs);
    void TB_FCCChange();
    void TB_MaxBufChange();
    void E_FCMaxDepthChange();
    void UD_LevelChangingEx(int step);
    void pMoreSettingsClick(bool realClick);
    void fbMoreFiltersClick();
    // The "More  Filters" button's hint: what the panel would do and
    // whether its filters are active or contradict each other.
    void UpdateFilterHint();
    // The more-filters panel's report: an empty text after a change of its
    // filters, any other text asks for a new pre-scan at once.
    void FiltersChanged(const QString& text);
    void timDelayedPreScanTimer();
    void timDispUpdTimer();

    // The progress routines of the run.
    void SetTotalMax(bool reset, qint64 total) override;
    void SetTotalProgress(qint64 value) override;
    void StartFileProgress(qint64 total) override;
    void SetFileProgress(qint64 value) override;
    void TotalProgressDone();
    void ShowFileName(const QString& name) override;
    void ShowScanCount(int count) override;
    void ShowBufferSize(int index) override;
    void EnablePause() override;
    void HideSkipButton() override;
    // The run's turns of the event pump, no more often than
    // kRunPumpIntervalMs by the window's clock; each turn first shows the
    // bars as they stand.
    void ProcessMessages() override;
    bool Paused() const override { return paused_; }
    void WaitWhilePaused() override;
    // 0 running, 1 ended, 2 aborted.
    void SetPreScanStatus(int status) override;
    void ShowCurrentFolders();

    // State the tests read.
    int ErrorLevel() const { return errorLevel_; }
    bool ConnectBusy() const { return connecting_ || job_.ConnectBusy(); }
    const QString& LeftRoot() const { return job_.LeftRoot(); }
    const QString& RightRoot() const { return job_.RightRoot(); }
    engine::TScanList* ScanList() const { return job_.ScanList(); }
    jobs::TCompareRun* Run() const { return &job_.CurrentRun(); }
    int PreScanStarts() const { return job_.WalkStarts(); }
    bool Ready() const { return ready_; }
    QString MessageTitle() const;
    // The message line's text as given, line breaks included.
    QString MessageText() const { return messageText_; }
    int Mode() const { return mode_; }
    bool OptionsOnly() const { return optionsOnly_; }
    // Waits, processing messages, until no pre-scan and no connect runs.
    void WaitPreScanStopped();
    // A history combo's text as the user typed it: an inline completion the
    // user has not taken is no part of it.
    QString TypedText(const QComboBox* box) const;

    // Controls.
    QWidget *P_CmpInfo1 = nullptr, *P_CmpSettings = nullptr, *P_CmpControl = nullptr, *P_Session = nullptr,
            *pMoreSettings = nullptr;
    QLabel *L_PSFileNumTxt = nullptr, *L_PSFileNum = nullptr, *L_PSFolderNumTxt = nullptr,
           *L_PSFolderNum = nullptr, *L_PSFSTotTxt = nullptr, *L_PSFSTot = nullptr, *L_AFSizeTxt = nullptr,
           *L_AFSize = nullptr, *L_ErrorTit = nullptr, *L_ErrorTxt = nullptr, *L_PreScanTime = nullptr;
    QLabel *L_SettingsTit = nullptr, *L_ControlTit = nullptr, *L_FolderL = nullptr, *L_FolderR = nullptr,
           *L_IncludePat = nullptr, *L_ExcludePat = nullptr, *L_CompareMode = nullptr,
           *L_ContentCheck = nullptr, *L_NumBuf = nullptr, *L_CurBufSize = nullptr,
           *L_FCLimitRecScan = nullptr, *L_Session = nullptr, *L_MoreSettings = nullptr,
           *IMG_MoreL = nullptr, *IMG_MoreR = nullptr, *L_Params = nullptr;
    QComboBox *CB_Folder1 = nullptr, *CB_Folder2 = nullptr, *CB_IncludePat = nullptr, *CB_ExcludePat = nullptr,
              *CB_FolderPairList = nullptr, *CB_FCExclFolders = nullptr, *CB_Session = nullptr;
    QPlainTextEdit* M_FParList = nullptr;
    QCheckBox *CB_UseFPL = nullptr, *CB_SubFolder = nullptr, *CB_ChkDate = nullptr, *CB_Folder1Only = nullptr,
              *CB_FCAttrHidden = nullptr, *CB_FCAttrSystem = nullptr, *CB_FCAttrReadOnly = nullptr,
              *CB_FCAttrArchive = nullptr, *CB_FCLimitRecScan = nullptr, *CB_DisRdCache = nullptr,
              *CB_PerfGraph = nullptr;
    QGroupBox* GB_FileAttributes = nullptr;
    QSlider *TB_FCC = nullptr, *TB_MaxBuf = nullptr;
    QLineEdit* E_FCMaxDepth = nullptr;
    QWidget* UD_Level = nullptr;
    QToolButton *UD_Up = nullptr, *UD_Down = nullptr;
    QLabel *IMG_LFolder = nullptr, *IMG_Equal = nullptr, *IMG_RFolder = nullptr, *L_Error = nullptr;
    ui::TFlatButton2 *fbOpenFolderL = nullptr, *fbOpenFolderR = nullptr, *fbSWAP = nullptr, *fbHelp = nullptr,
                     *fbOk = nullptr, *fbCancel = nullptr, *fbPause = nullptr, *fbSkipFile = nullptr,
                     *fbShowLog = nullptr, *fbMoreFilters = nullptr, *fbEditFPL = nullptr;
    // Owned by the window, which creates it hidden with itself.
    TF_CmpSettingsExt* F_CmpSettingsExt = nullptr;
    QMenu *pmOpenLeft = nullptr, *pmOpenRight = nullptr;
    QTimer *timDelayedPreScan = nullptr, *timDispUpd = nullptr;
    // The progress view.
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
    // The compare speed in bytes (empty: unchanged) and in files; the
    // bytes label grows to its text and the files label makes room.
    void ShowSpeed(const QString& bytes, const QString& files);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The job's run: the progress view, its end, the main window's folder
    // view with the result, and the finished window until "Close".
    void RunStarting() override;
    void RunEnded() override;
    void ShowFolderView(int differences, bool completed) override;
    void AwaitClose() override;
    // The pair list's name in the main window's caption; an FTP location
    // in it limits the content modes.
    void PairListLoaded(const QString& name, bool loaded) override;
    void PairListUsesFtp() override;
    // The input of the job as the options stand: the walk's and the run's.
    jobs::TFolderJobInput jobInput() const;
    // "Start"'s check of the right root: false keeps the options open.
    bool rightRootAccepted(const QString& folder);
    void browseRemote(bool left, int kind);
    void pickPairListFile();
    void FormCreate();
    void createInfoPanel();
    void createSettingsPanel();
    void createControlPanel();
    void createProgressPanel();
    void runTick(bool final);
    // The bars (with the percentage) and the name of the file being
    // compared as the run stands, where they show something else.
    void showBars();
    void showFileName();
    void finishedTick();
    void setBarsPaused(bool paused);
    qint64 now() const;
    void fillHistories();
    // The folder boxes' items from the settings' folder pairs.
    void fillFolderHistories();
    // Sets the options view to the shown comparison's for a refresh; false
    // when nothing was compared.
    bool replayShownRun();
    void applyOptionsLayout();
    void AnimateControlPanel(int targetTop);
    void setFolderImages(bool active);
    void setMoreSettingsBarColor(quint32 color);
    void clearMessageLine();
    void showMessageLine(const QString& title, quint32 color, const QString& text);
    bool ftpInvolved() const;
    bool pairListMode() const;
    void preScanPairList();
    void storeHistories();
    void applySessionData(const QString& data);
    void enableStartWhenIdle();
    // The folder boxes as the mode presets them, and the walk behind the
    // options started.
    void presetFoldersAndWalk(int mode);
    // Keeps track of what the user types into a history combo; changed is
    // called when a completion is taken without a key that edits.
    void watchTyping(QComboBox* box, void (TCmpFolder::*changed)());
    // Drops a completion the user did not take from the combo's text.
    void settleTyping(QComboBox* box);
    ui::TFlatButton2* makeButton(QWidget* parent, const char* name, int x, int y, int width, int height);

    ui::TF_Main* main_ = nullptr;
    jobs::TFolderJob job_{this};
    jobs::TFolderJobResult lastResult_;
    // The message line's level: a level above 0 keeps "Start" from running.
    int errorLevel_ = 0;
    int mode_ = cmNormal;
    bool showOptions_ = true;
    // The connect and the walk behind the options are being started.
    bool connecting_ = false;
    // The job a command line named, while its run shows it.
    std::optional<jobs::TFolderJobInput> commandLineRun_;
    int graphRate_ = -1, graphAverage_ = -1;
    bool ready_ = false;
    // The rate graph of a run started by code opens once the run began.
    bool graphDue_ = false;
    bool optionsOnly_ = false;
    bool moreBarHot_ = false;
    // The window receives the colour pulse (given back when it goes).
    bool pulseTarget_ = false;
    // The slot a left root picked in the browser came with, until the next
    // pre-scan takes it.
    int browserSlot_ = access::FZNoSlot;
    QString messageText_;
    // Per history combo: the text of the user's last edit, and the text
    // the combo stood for then.
    struct TTyping {
        QString typed;
        QString stands;
    };
    std::map<const QComboBox*, TTyping> typing_;
    // A pair of the loaded pair list named an FTP location.
    bool pairListFtp_ = false;
    std::unique_ptr<jobs::TFileChangeWatcher> changeWatcher_;

    // The run's display.
    bool paused_ = false;
    bool errorShown_ = false;
    int shownDiffs_ = -1;
    int ticksPerSlowStep_ = 2;
    int tickCount_ = 0;
    int scanCountSeen_ = -1;
    QString sessionText_, lastSession_;
    // The options view as it stood before a command line's run showed its
    // own options in it.
    std::optional<QString> optionsBeforeRun_;
    // The comparison the folder view shows: its options as a session
    // record, the session named then, and the roots it compared (a
    // command line's need not be the boxes' texts). Refresh compares it
    // again, whatever the options view has shown since.
    struct TShownRun {
        QString options, session;
        jobs::TFolderJobInput input;
    };
    std::optional<TShownRun> shownRun_;
    jobs::TFileBar fileBar_;
    jobs::TTotalBar totalBar_;
    // What the bars and the file name are to show: the progress routines
    // keep it, the pump's turns and the display timer show it.
    int filePercent_ = 0, totalPercent_ = 0;
    QString fileName_;
    qint64 lastTurn_ = 0;
    jobs::TRunClock clock_;
    jobs::TEtaRing eta_;
};

}  // namespace tandex::folders
