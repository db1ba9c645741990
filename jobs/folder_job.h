#pragma once
// One folder comparison without a window of its own: the walk of the left
// tree, the checks of both roots, the run with its log, and the hand-over
// of the result to the folder view's stores. The job takes what it
// compares as one input value, tells its listener what happens and gives
// a result value. A batch run hands it the input and gets the result
// (Run). The folder window starts the walk behind its options (Walk) and
// starts it again as they change, checks the right root at "Start", and
// then hands the job the input its options make (Run), which goes on with
// that walk: both reach the same result by the same code.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "access/access_types.h"
#include "config/core_api.h"
#include "config/worker_thread.h"
#include "engine/document_view.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "jobs/begun_run.h"
#include "jobs/folder_compare.h"
#include "jobs/folder_job_input.h"
#include "jobs/folder_pair_list.h"
#include "jobs/job_seams.h"
#include "jobs/prescan.h"
#include "jobs/right_ahead.h"

namespace tandex::jobs {

class TRunContext;
struct TWalkAhead;

// The options of a session record that live in the settings (the rest of
// the record is the folder window's controls').
TANDEX_CORE_API void ApplySessionSettings(const QString& session);
// What making the folder window does to the settings: the stored session
// (session 0) applied, its controls' options included.
void ApplyStoredSession();

// One entry pair of a finished comparison: the records of both sides as
// the comparison left them (an empty record where a side has none).
struct TFolderJobEntry {
    bool Folder = false;
    engine::TFolderEntry Left, Right;
    // 1 left, 2 right.
    const engine::TFolderEntry& Side(int side) const { return side == 1 ? Left : Right; }
};

// What a folder comparison came to.
struct TFolderJobResult {
    // The run compared everything: it reached its log totals, was not
    // cancelled and met no failure. Only then are its counts a verdict.
    bool Completed = false;
    // The access layer's code of a root that could not be read, or of the
    // failure that ended the run (memory that ran out); 0 none.
    int ErrorCode = 0;
    // The differences the run counted.
    int Differences = 0;
    // The access layer's code of a compare log that was not written (a
    // script would read the previous run's log in its place); 0 written.
    int LogError = 0;
    // The roots as the run compared them (made whole and normalized).
    std::array<QString, 3> Roots;
    // The files that differ, in tree order; only when the input asks for
    // them.
    std::vector<TFolderJobEntry> Differing;
};

// The flat list of the differing files, two lines a file ("1: " and "2: ",
// the file's number and its information columns with the path), as the
// folder view lists them, each path one line as ConsoleNameText writes it;
// no more files than the run counted differences.
// infoFlags: 1 size, 2 date and time, 4 attributes.
QStringList DifferingFileLines(const TFolderJobResult& result, int infoFlags);
// The same lines handed out one at a time, none kept.
void ForEachDifferingFileLine(const TFolderJobResult& result, int infoFlags,
                              const std::function<void(const QString&)>& take);
// The same lines as bytes, each line's lineBytes joined into blocks that
// take gets in order; a few blocks at most are held at once. lineBytes
// runs on helper threads too; take runs on the caller's thread only.
void ForEachDifferingFileBlock(const TFolderJobResult& result, int infoFlags,
                               const std::function<QByteArray(const QString&)>& lineBytes,
                               const std::function<void(const QByteArray&)>& take);

// What a folder job tells whoever runs it: the options' message line, the
// walk's state, the pair list it loaded, the run's progress (the
// comparison's window routines, pause among them), the run's start and
// end, and the hand-over of its result. The defaults show nothing.
class TFolderJobListener : public TCompareWindow {
public:
    // The message line: level 0 clears it, 1 is an error that keeps
    // "Start" from running, 2 one the user may override.
    virtual void ShowError(int /*level*/, const QString& /*text*/) {}
    virtual void ShowWarning(const QString& /*text*/) {}
    virtual void ShowInfo(const QString& /*text*/) {}
    // 0 running, 1 ended, 2 aborted.
    virtual void SetPreScanStatus(int /*status*/) {}
    // A pair list was read (before its warnings and its error show), and
    // one of its pairs names an FTP location (once a list).
    virtual void PairListLoaded(const QString& /*name*/, bool /*loaded*/) {}
    virtual void PairListUsesFtp() {}
    // The comparison is about to begin, its run's counters at zero; and it
    // has ended, before its entries go to the folder view.
    virtual void PrepareProgressView() {}
    // The run could not read a root or a folder: code is the error a
    // script gets for it. Told before FinishRun; the run's entries are no
    // result and are not handed over.
    virtual void RunFailed(int /*code*/) {}
    virtual void FinishRun() {}
    // The entries are in the stores: a window shows them, with the count
    // of differences the run found on their tab. completed: the run
    // compared everything (not cancelled, no failure), and only then are
    // the entries a verdict on the trees.
    virtual void ShowFolderView(int /*differences*/, bool /*completed*/) {}
    // The result is handed over: a window keeps it shown, the run's end
    // with it, until its user closes it.
    virtual void AwaitClose() {}
    // A run begun at the program's start that the job follows
    // (start_run.h): each of its news is shown between these two, its
    // display timer's kinds with how long ago the run set them. A window
    // turns no events in between, so that it never paints a news half
    // shown, and shows every figure of the run at once after the first.
    virtual void BeginRunNews() {}
    virtual void EndRunNews() {}
    virtual void SetDisplayTimerSince(int kind, qint64 /*ageMs*/) { SetDisplayTimer(kind); }
};

class TFolderJob {
public:
    // Without a listener the job shows nothing and asks nothing. It fills a
    // document of its own, which its result is read from.
    explicit TFolderJob(TFolderJobListener* listener = nullptr);
    // The same on context's objects in place of the program's.
    TFolderJob(TFolderJobListener* listener, TRunContext& context);
    // A window's job fills the window's document and marks the rows the
    // window shows; both outlive the job.
    TANDEX_CORE_API TFolderJob(TFolderJobListener* listener, engine::FolderRows& rows);
    TANDEX_CORE_API ~TFolderJob();
    TANDEX_CORE_API TFolderJob(const TFolderJob&) = delete;
    TFolderJob& operator=(const TFolderJob&) = delete;

    // The comparison the input asks for, from the walk to the entries
    // handed over and the state of the next one. A batch input is walked
    // and its roots checked here; a window's goes on with the walk Walk
    // started for the same input, whose right root "Start" checked.
    TANDEX_CORE_API TFolderJobResult Run(const TFolderJobInput& input);

    // ---- behind the options ----
    // The walk of the input's left root into the list the next run
    // compares, or of every pair of its pair list into one list: false,
    // with the message shown, when the left root cannot be walked. A walk
    // that still runs is stopped first.
    TANDEX_CORE_API bool Walk(const TFolderJobInput& input);
    // Stops the walk and waits, processing messages, for its end (news,
    // never a time). A stop that comes from an event handled inside Walk
    // (its connect's wait, its first item's), further down this thread,
    // cannot wait for Walk, which goes on only once the stop returns: the
    // walk Walk began ends, and Walk begins none after it. FreeWalk lets
    // the walk and its list go (a walk still running is stopped and
    // joined first).
    TANDEX_CORE_API void StopWalk();
    TANDEX_CORE_API void FreeWalk();
    // "Start"'s check of the right root of the next run, shown as the user
    // typed it: 0, or the access layer's code of a root that cannot be
    // read.
    TANDEX_CORE_API int CheckRightRoot(const QString& root, const QString& shown);

    // ---- what a window gives a run under way ----
    // "Cancel": the run ends after the current entry, the options without
    // a run; the access layer's work under way is aborted.
    TANDEX_CORE_API void Cancel();
    // "Skip": the current file's result stands on what was read of it.
    TANDEX_CORE_API void SkipFile();
    // The content slider moved: the files from the next one on are
    // compared in the new mode.
    TANDEX_CORE_API void SetContentMode(int mode);

    // ---- what the window shows and tests read ----
    // The roots of the last walk, or of the run.
    const QString& LeftRoot() const { return leftRoot_; }
    const QString& RightRoot() const { return rightRoot_; }
    // Walk is under way (a connect to the left root among it).
    bool ConnectBusy() const { return connectBusy_; }
    engine::TScanList* ScanList() const { return scanList_.get(); }
    // The run of the last comparison (kept until the next one), its
    // counters zero before the first.
    TCompareRun& CurrentRun() const { return *run_; }
    // How many walks have been started.
    int WalkStarts() const { return walkStarts_; }
    // The document the runs fill (their entries stay in it until the next
    // run), and its folder rows.
    engine::PaneStores& Document() const { return rows_.Document(); }
    engine::FolderRows& Rows() const { return rows_; }

    // ---- a window's command-line run begun at the program's start ----
    // What the program began for the window's command-line run: the run
    // (start_run.h) or at least the walk of its left tree (walk_ahead.h),
    // handed to the job that runs it. The job's next walk of a window's
    // input takes each over where it would begin the same, and stops and
    // drops it where it would not; a job takes over nothing it was not
    // handed. Handing none drops what was handed before.
    TANDEX_CORE_API void TakeStartRun(std::unique_ptr<TBegunRun> run);
    TANDEX_CORE_API void TakeWalkAhead(std::unique_ptr<TWalkAhead> walk);
    // The run handed, not yet taken over, has ended and compared everything.
    TANDEX_CORE_API bool StartRunCompleted() const;
    // The run begun at the start that this job took has ended, compared
    // everything, met no error the window would show and keep itself open
    // for, and is what input asks for under the settings: its result is
    // all there is to show.
    TANDEX_CORE_API bool StartRunDone(const TFolderJobInput& input) const;
    // The run begun at the start that this job took goes on; and a wait
    // until it has ended or stop() holds, for the time at most, the
    // window's events turning (TStartRun::AwaitEnd).
    TANDEX_CORE_API bool StartRunGoing() const;
    TANDEX_CORE_API void AwaitStartRunEnd(std::chrono::milliseconds time, const std::function<bool()>& stop);

private:
    bool connectLeftRoot(const TFolderJobInput& input);
    bool walkPairList(const TFolderJobInput& input);
    void loadPairList(const TFolderJobInput& input);
    // The next pair of the loaded list into the roots and masks; true when
    // its subfolders are compared. Empty roots: no pair left.
    bool nextPair();
    void startWalk(int slot);
    // Takes the walk handed (TakeWalkAhead) over when it is the one
    // startWalk would begin; one that is not is dropped.
    bool useWalkAhead();
    // Takes the run handed (TakeStartRun) over when it is the one the input
    // asks for, in place of a walk; one that is not is dropped.
    bool useStartRun(const TFolderJobInput& input);
    // A window run's comparison from its walk on; the run taken at the start
    // when it still is the one asked for, else one of this job's own.
    bool compare(const TFolderJobInput& input);
    // Shows the run taken at the start until it ends and takes its result
    // over: true then, with completed set; false when it was left for this
    // job to compare anew.
    // news: the first, taken before the progress view was made ready.
    bool followStartRun(TStartRunNews news, bool& completed);
    void showStartRunNews(const TStartRunNews& news, int& lastFile);
    void takeStartRunResult(bool& completed);
    void dropStartRun();
    // The run taken over, once its result is this job's: it goes on a
    // thread of its own (startRunFreer_).
    void releaseStartRun();
    // A window run that took the run begun at the start walks after all.
    void walkNow();
    // A reader of the right tree ahead of the run's loop, where one can
    // read it.
    void startRightReader(const TCompareRun& run);
    void resetWalk();
    bool compareAndLog(const TFolderJobInput& input);
    void comparePairList(const TFolderJobInput& input, TCompareRun& run);
    void handOver(bool completed);
    // The list of the run that ended: a window's goes on a thread of its
    // own, so that its view need not wait for it.
    void dropScanList();
    TFolderJobResult collectResult(bool completed, bool listDiffering) const;

    TRunContext& context_;
    TFolderJobListener& listener_;
    // The document of a job that was handed none, with its engines and the
    // view that holds its rows.
    std::unique_ptr<engine::PaneStores> ownDocument_;
    std::unique_ptr<engine::TextCompareEngines> ownEngines_;
    std::unique_ptr<engine::TDocumentView> ownView_;
    engine::FolderRows& rows_;
    TFolderJobMode mode_ = TFolderJobMode::Batch;
    int walkStarts_ = 0;
    int logError_ = 0;
    bool connectBusy_ = false;
    // A stop came while Walk ran: it begins no walk.
    bool walkCalledOff_ = false;
    // A run is comparing: the window's handles reach it.
    bool comparing_ = false;
    QString leftRoot_, rightRoot_;
    QString includeMasks_, excludeMasks_, excludedFolders_;
    TCompareOptions options_;
    // The pair list while a walk or a run reads it, and whether one of its
    // pairs named an FTP location yet.
    std::unique_ptr<TPairList> pairList_;
    bool pairListFtp_ = false;
    // The list outlives the walk that fills it: the walk is declared after
    // it and therefore stopped and joined first.
    std::unique_ptr<engine::TScanList> scanList_;
    std::unique_ptr<TPreScanFolder> preScan_;
    // The right tree's listings read ahead with the walk it took, for the
    // next run only.
    std::unique_ptr<TRightAhead> rightAhead_;
    QString rightAheadRoot_;
    std::unique_ptr<TCompareRun> run_;
    // What was handed, until a walk takes it over or drops it.
    std::unique_ptr<TBegunRun> handedRun_;
    std::unique_ptr<TWalkAhead> handedWalk_;
    // The run begun at the program's start that Walk took, until the run
    // has taken its result.
    std::unique_ptr<TBegunRun> startRun_;
    // Frees the list of a window's last run; joined before a walk makes
    // the next one, so that two lists are never held at once.
    config::TWorkerThread listFreer_;
    // Lets go of the run taken over at the start: its list, its records
    // and its thread's objects took as long to free as the view takes to
    // fill, and the view waited for them. Joined wherever the run would be
    // dropped, so that it never outlives the job nor meets the next run.
    config::TWorkerThread startRunFreer_;
};

}  // namespace tandex::jobs
