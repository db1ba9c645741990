#pragma once
// The steps of one folder comparison that need no window: the check of the
// left root and the walk behind it, the check of the right root, the run
// with its log, and the hand-over of the result to the folder view's
// stores. The folder window holds a job and runs these steps between its
// display work, which it shows as the job's listener; a batch run without
// a window runs them one after the other (RunWithoutWindow), with nothing
// shown, so that both reach the same result by the same code.

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "access/access_types.h"
#include "engine/pane_stores.h"
#include "jobs/folder_compare.h"
#include "jobs/prescan.h"

namespace tandex::folders {

// The options of a session record that live in the settings (the rest of
// the record is the folder window's controls').
void ApplySessionSettings(const QString& session);
// What making the folder window does to the settings: the stored session
// (session 0) applied, its controls' options included.
void ApplyStoredSession();

// What the walk of the left tree starts from.
struct TWalkOptions {
    QString Left, Right;
    // The left folder as the user typed it, for the messages.
    QString Shown;
    QString IncludeMasks, ExcludeMasks, ExcludedFolders;
    bool Subfolders = true;
    // A slot handed over with the left root, or FZNoSlot.
    int Slot = access::FZNoSlot;
    // How long one wait for the walk's first item processes messages.
    int WaitMs = 50;
};

// What a batch folder job compares: the two roots as given, the masks and
// the options.
struct TFolderJobInput {
    QString Left, Right;
    QString IncludeMasks = QStringLiteral("*");
    QString ExcludeMasks, ExcludedFolders;
    TCompareOptions Options;
    // The result lists the differing entries ("/ld").
    bool ListDiffering = false;
};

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
    // The run reached its log totals.
    bool Completed = false;
    // The access layer's code of a root that could not be read; 0 none.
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
// folder view lists them; no more files than the run counted differences.
// infoFlags: 1 size, 2 date and time, 4 attributes.
QStringList DifferingFileLines(const TFolderJobResult& result, int infoFlags);
// The same lines handed out one at a time, none kept.
void ForEachDifferingFileLine(const TFolderJobResult& result, int infoFlags,
                              const std::function<void(const QString&)>& take);

// What a folder job tells whoever runs it: the run's progress (the
// comparison's window routines), the options' message line, the
// pre-scan's state and the moment its result goes to the folder view.
// The defaults show nothing.
class TFolderJobListener : public TCompareWindow {
public:
    // The message line: level 0 clears it, 1 is an error that keeps
    // "Start" from running, 2 one the user may override.
    virtual void ShowError(int /*level*/, const QString& /*text*/) {}
    virtual void ShowInfo(const QString& /*text*/) {}
    // 0 running, 1 ended, 2 aborted.
    virtual void SetPreScanStatus(int /*status*/) {}
    // The entries are in the stores: a window shows them, with the count
    // of differences the run found on their tab.
    virtual void ShowFolderView(int /*differences*/) {}
};

class TFolderJob {
public:
    // Without a listener the job shows nothing and asks nothing.
    explicit TFolderJob(TFolderJobListener* listener = nullptr);
    ~TFolderJob();
    TFolderJob(const TFolderJob&) = delete;
    TFolderJob& operator=(const TFolderJob&) = delete;

    // A batch comparison: the walk, "Start", the run and the hand-over, as
    // the folder window runs a batch job, with nothing shown and nothing
    // asked.
    TFolderJobResult RunWithoutWindow(const TFolderJobInput& input);

    // ---- the steps, which the folder window runs between its display work ----
    // A new run object, the access layer's ping options and abort reset.
    void NewRun();
    // Before a new walk: the counters, the walk and the list of the last one
    // go.
    void ResetWalk();
    // The left root checked (connecting a remote one) and its walk started:
    // false, with the message shown, when it cannot be walked.
    bool ConnectLeftRoot(const TWalkOptions& options);
    // A walk of the left root into the list, with the masks and slot given.
    void StartWalk(int slot);
    // Waits, processing messages, until no walk and no connect runs.
    void StopWalk();
    // Waits for the walk's thread to end; EndWalk lets the walk go (a walk
    // still running is stopped and joined first).
    void JoinWalk();
    void EndWalk();
    // A fresh list for the walks of a pair list, and the list freed.
    void NewScanList();
    void FreeScanList();
    // "Start"'s check of the right root: false keeps the options open.
    bool RightRootAccepted(const QString& folder);
    // The run's buffers and counters before its first entry.
    void ResetRun();
    // The run with log 0 around it; comparePairs compares a pair list in
    // place of the single pair of the roots.
    bool CompareAndLog(const std::function<void(TCompareRun&)>& comparePairs);
    // The result into the stores, and the listener's ShowFolderView.
    void HandOver();
    // The result of the last run; with listDiffering its differing entries
    // too, from the stores it handed them over to.
    TFolderJobResult CollectResult(bool completed, bool listDiffering) const;

    // ---- what the steps work on ----
    // The roots and masks of the next walk: a pair of a pair list.
    void SetPair(const QString& left, const QString& right, const QString& includeMasks,
                 const QString& excludeMasks);
    void SetLeftRoot(const QString& root) { leftRoot_ = root; }
    void SetRightRoot(const QString& root) { rightRoot_ = root; }
    void SetExcludedFolders(const QString& folders) { excludedFolders_ = folders; }
    // Without the options view, "Start"'s check of the right root asks
    // nothing.
    bool ShowOptionsOn() const { return showOptions_; }
    void SetShowOptions(bool on) { showOptions_ = on; }
    // A connect to the left root is under way: a stop waits for it.
    bool ConnectBusy() const { return connectBusy_; }
    void SetConnectBusy(bool busy) { connectBusy_ = busy; }
    const QString& LeftRoot() const { return leftRoot_; }
    const QString& RightRoot() const { return rightRoot_; }
    engine::TScanList* ScanList() const { return scanList_.get(); }
    // The run of the last comparison (kept until the next one).
    TCompareRun* Run() const { return run_.get(); }
    // How many pre-scans have been started.
    int PreScanStarts() const { return preScanStarts_; }

private:
    TFolderJobListener& listener_;
    int preScanStarts_ = 0;
    int logError_ = 0;
    bool connectBusy_ = false;
    bool showOptions_ = true;
    QString leftRoot_, rightRoot_;
    QString includeMasks_, excludeMasks_, excludedFolders_;
    // The options of a batch job; none: the folder window's, read from the
    // settings as the run goes.
    std::optional<TCompareOptions> options_;
    // The list outlives the walk that fills it: the walk is declared after
    // it and therefore stopped and joined first.
    std::unique_ptr<engine::TScanList> scanList_;
    std::unique_ptr<TPreScanFolder> preScan_;
    std::unique_ptr<TCompareRun> run_;
};

}  // namespace tandex::folders
