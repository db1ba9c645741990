#pragma once
// The folder comparison window. Before a run it is the options view: the
// user picks the two folders, masks, subfolders, time stamp, attributes,
// content mode, buffer size and depth limit, while the pre-scan of the left
// tree already runs and shows its counts; "Start" checks the right root.
// Sessions keep named option sets; the combo boxes keep histories.
//
// The window keeps the frame, the options and the wiring; its parts are
// classes of their own: the pre-scan view (prescan_view.h: the information
// panel, the message line, the display timer's ticks), the run and its
// progress (progress_view.h) and the sessions and histories
// (folder_sessions.h). The job's calls go to the part that shows them.
//
// The walk, the root checks, the run and its hand-over are the folder
// job's (folder_job.h), which the window holds and listens to: every change
// of an option that shapes the walk's list starts a new walk once the user
// has paused for a moment, so typing a folder name starts one walk and not
// one per key; "Start" hands the job the input its options make.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "engine/pane_stores.h"
#include "jobs/file_change_watcher.h"
#include "jobs/folder_compare.h"
#include "jobs/folder_job.h"
#include "jobs/folder_pair_list.h"
#include "jobs/job_seams.h"
#include "jobs/prescan.h"
#include "jobs/walk_ahead.h"
#include "ui/folders/folder_sessions.h"
#include "ui/folders/prescan_view.h"
#include "ui/folders/progress_view.h"
#include "ui/main/flat_button.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSlider;
class QTimer;
class QToolButton;

namespace tandex::config {
class EventPump;
}

namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {
class TF_Main;
}

namespace tandex::folders {

// How often a run in the folder window turns the event pump at most: often
// enough for the clicks and the bars, seldom beside the work between two
// progress calls (a progress call is made per file and per block).
inline constexpr int kRunPumpIntervalMs = 20;

// How long a command line's run that began with the program may go on
// before its folder window shows: a window that shows for less only
// flickers up before the result, and building it and giving it back takes
// the run's and the result's time.
inline constexpr int kStartRunGraceMs = 1000;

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
    // How long a command line's run begun with the program may go on before
    // the window shows (kStartRunGraceMs); tests set their own.
    void SetStartRunGrace(int milliseconds) { startRunGraceMs_ = milliseconds; }
    // What the program began for the command line's run, for the window's
    // job (TFolderJob::TakeStartRun, TakeWalkAhead); none drops it.
    void TakeBegun(std::unique_ptr<jobs::TBegunRun> run, std::unique_ptr<jobs::TWalkAhead> walk) {
        job_.TakeStartRun(std::move(run));
        job_.TakeWalkAhead(std::move(walk));
    }
    bool ShowOptionsOn() const { return showOptions_; }
    // What the last Execute came to; a run that never started has only
    // the error of its roots.
    const jobs::TFolderJobResult& LastResult() const { return lastResult_; }

    QString ContentModeHint(int mode) const;
    void UpdateContentControls();
    void UpdateSourceLayout();
    int GetAttrBoxes() const;
    void SetAttrBoxes(int mask);

    // The job's calls, each to the part that shows it: the message line
    // and the pre-scan's status, the run's progress routines, its end and
    // the hand-over.
    void ShowError(int level, const QString& text) override { preScanView_.ShowError(level, text); }
    void ShowWarning(const QString& text) override { preScanView_.ShowWarning(text); }
    void ShowInfo(const QString& text) override { preScanView_.ShowInfo(text); }
    void SetDisplayTimer(int kind) override { progress_.SetDisplayTimer(kind); }
    void SetTotalMax(bool reset, qint64 total) override { progress_.SetTotalMax(reset, total); }
    void SetTotalProgress(qint64 value) override { progress_.SetTotalProgress(value); }
    void StartFileProgress(qint64 total) override { progress_.StartFileProgress(total); }
    void SetFileProgress(qint64 value) override { progress_.SetFileProgress(value); }
    void ShowFileName(const QString& name) override { progress_.ShowFileName(name); }
    void ShowScanCount(int count) override { progress_.ShowScanCount(count); }
    void ShowBufferSize(int index) override { progress_.ShowBufferSize(index); }
    void EnablePause() override { progress_.EnablePause(); }
    void HideSkipButton() override { progress_.HideSkipButton(); }
    void ProcessMessages() override { progress_.ProcessMessages(); }
    bool Paused() const override { return progress_.Paused(); }
    void WaitWhilePaused() override { progress_.WaitWhilePaused(); }
    void SetPreScanStatus(int status) override { progress_.SetPreScanStatus(status); }

    // The parts.
    TPreScanView& PreScanView() { return preScanView_; }
    const TPreScanView& PreScanView() const { return preScanView_; }
    TProgressView& Progress() { return progress_; }
    const TProgressView& Progress() const { return progress_; }
    TFolderSessions& Sessions() { return sessions_; }
    const TFolderSessions& Sessions() const { return sessions_; }

    // Pre-scan.
    void RestartPreScan();
    void ConnectAndPreScan();
    void SetSourceIcon(ui::TFlatButton2* button, const QString& path);

    // Form and control handlers.
    bool CmpLoadBMPFunc(int size, int index, QImage& bitmap) const;
    void ApplyLook();
    void fbOkClick();
    void fbCancelClick() override;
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
    void CB_SubFolderClick();
    void CB_FCLimitRecScanClick();
    void CB_Folder1Change();
    void CB_Folder2Change();
    void CB_ChkDateClick();
    void CB_PerfGraphClick();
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

    // State the tests read.
    int ErrorLevel() const { return errorLevel_; }
    bool ConnectBusy() const { return connecting_ || job_.ConnectBusy(); }
    const QString& LeftRoot() const { return job_.LeftRoot(); }
    const QString& RightRoot() const { return job_.RightRoot(); }
    engine::TScanList* ScanList() const { return job_.ScanList(); }
    jobs::TCompareRun* Run() const { return &job_.CurrentRun(); }
    int PreScanStarts() const { return job_.WalkStarts(); }
    // The document the runs fill and the folder rows that show it: the main
    // window's, or the window's own without one.
    engine::PaneStores& Document() const;
    engine::FolderRows& Rows() const { return job_.Rows(); }
    bool Ready() const { return ready_; }
    int Mode() const { return mode_; }
    bool OptionsOnly() const { return optionsOnly_; }
    // The window has been shown, and its pictures set.
    bool PicturesShown() const { return picturesShown_; }
    // Waits, processing messages, until no pre-scan and no connect runs.
    void WaitPreScanStopped();
    // A history combo's text as the user typed it: an inline completion the
    // user has not taken is no part of it.
    QString TypedText(const QComboBox* box) const;

    // Controls.
    QWidget *P_CmpSettings = nullptr, *P_CmpControl = nullptr, *P_Session = nullptr,
            *pMoreSettings = nullptr;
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
    // Owned by the window, which makes it hidden when the window is first
    // shown or the panel first asked for (MoreFilters); none before. Until
    // then the settings are all there is of the filters.
    TF_CmpSettingsExt* F_CmpSettingsExt = nullptr;
    TF_CmpSettingsExt& MoreFilters();
    QMenu *pmOpenLeft = nullptr, *pmOpenRight = nullptr;
    QTimer *timDelayedPreScan = nullptr, *timDispUpd = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The job's run: the progress view, its end, the main window's folder
    // view with the result, and the finished window until "Close".
    void PrepareProgressView() override { progress_.PrepareProgressView(); }
    void RunFailed(int code) override { progress_.RunFailed(code); }
    void FinishRun() override { progress_.FinishRun(); }
    void ShowFolderView(int differences, bool completed) override { progress_.ShowFolderView(differences, completed); }
    void AwaitClose() override { progress_.AwaitClose(); }
    void BeginRunNews() override { progress_.BeginRunNews(); }
    void EndRunNews() override { progress_.EndRunNews(); }
    void SetDisplayTimerSince(int kind, qint64 ageMs) override {
        progress_.SetDisplayTimer(kind, ageMs);
    }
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
    void createSettingsPanel();
    void createControlPanel();
    void applyOptionsLayout();
    void AnimateControlPanel(int targetTop);
    // The folder pictures, idle or active, and the equal sign between
    // them: set once the window is first shown, and from then on at once.
    void setFolderImages(bool active);
    // A picture of the image lists at its size on the screen.
    QPixmap scaledPicture(const QImage& image, int size);
    void setMoreSettingsBarColor(quint32 color);
    bool ftpInvolved() const;
    bool pairListMode() const;
    void preScanPairList();
    void enableStartWhenIdle();
    // The folder boxes as the mode presets them, and the walk behind the
    // options started.
    void presetFoldersAndWalk(int mode);
    // A command line's run whose comparison ended before the window was
    // needed has nothing to show in it: the window stays hidden, and the
    // events of the window's thread wait, so that the main window's next
    // paint is the folder view with the result. Shown after all (as it
    // always is) where the run turns out to need it.
    void holdWindow();
    // Before that: a run still going is waited for, the main window's
    // events turning, until it ends, the grace is over or the options are
    // cancelled (the main window closed).
    void awaitStartRun();
    void showHeldWindow();
    void showWindow();
    void releaseEvents();
    // Keeps track of what the user types into a history combo; changed is
    // called when a completion is taken without a key that edits.
    void watchTyping(QComboBox* box, void (TCmpFolder::*changed)());
    // Drops a completion the user did not take from the combo's text.
    void settleTyping(QComboBox* box);
    ui::TFlatButton2* makeButton(QWidget* parent, const char* name, int x, int y, int width, int height);

    ui::TF_Main* main_ = nullptr;
    // The document of a window made without a main window; declared before
    // the job that fills it.
    std::unique_ptr<jobs::TPairLoad> ownLoad_;
    jobs::TFolderJob job_;
    jobs::TFolderJobResult lastResult_;
    // The message line's level: a level above 0 keeps "Start" from running.
    int errorLevel_ = 0;
    // The run found its left or right root missing (not unreachable): a
    // refresh that ends there has no result left to show for them.
    bool rootGone_ = false;
    int mode_ = cmNormal;
    bool showOptions_ = true;
    // The connect and the walk behind the options are being started.
    bool connecting_ = false;
    // The job a command line named, while its run shows it.
    std::optional<jobs::TFolderJobInput> commandLineRun_;
    bool ready_ = false;
    // The rate graph of a run started by code opens once the run began.
    bool graphDue_ = false;
    // holdWindow's state: the window not shown yet, the events held.
    bool windowHeld_ = false;
    int startRunGraceMs_ = kStartRunGraceMs;
    std::unique_ptr<config::EventPump> heldEvents_;
    bool optionsOnly_ = false;
    bool moreBarHot_ = false;
    // The window receives the colour pulse (given back when it goes).
    bool pulseTarget_ = false;
    // The slot a left root picked in the browser came with, until the next
    // pre-scan takes it.
    int browserSlot_ = access::FZNoSlot;
    // Per history combo: the text of the user's last edit, and the text
    // the combo stood for then.
    struct TTyping {
        QString typed;
        QString stands;
    };
    std::map<const QComboBox*, TTyping> typing_;
    // The pictures as scaled for the screen, by the image's key and the
    // size in pixels: the same few are shown again at every start and end
    // of a run, and a smooth scaling costs a millisecond or more each.
    std::map<std::pair<qint64, int>, QPixmap> scaledPictures_;
    bool picturesShown_ = false;
    bool folderImagesActive_ = false;
    // A pair of the loaded pair list named an FTP location.
    bool pairListFtp_ = false;
    std::unique_ptr<jobs::TFileChangeWatcher> changeWatcher_;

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

    friend class TPreScanView;
    friend class TProgressView;
    friend class TFolderSessions;
    TPreScanView preScanView_{*this};
    TProgressView progress_{*this};
    TFolderSessions sessions_{*this};
};

}  // namespace tandex::folders
