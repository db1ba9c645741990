#pragma once
// The steps of one folder comparison that need no window: the check of the
// left root and the walk behind it, the check of the right root, the run
// with its log, and the hand-over of the result to the folder view's
// stores. The folder window is a TFolderJob and runs these steps between
// its display work (the virtual routines are its display); a batch run
// without a window runs them one after the other (RunWithoutWindow), with
// nothing shown, so that both reach the same result by the same code.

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
};

// One entry pair of a finished comparison: the records of both sides as
// the comparison left them (an empty record where a side has none).
struct TFolderJobEntry {
    bool Folder = false;
    std::array<engine::TFolderEntry, 3> Sides;  // 1 left, 2 right
};

// What a folder comparison came to.
struct TFolderJobResult {
    // The run reached its log totals.
    bool Completed = false;
    // The access layer's code of a root that could not be read; 0 none.
    int ErrorCode = 0;
    // The differences the run counted.
    int Differences = 0;
    // The roots as the run compared them (made whole and normalized).
    std::array<QString, 3> Roots;
    // The entries that differ, in tree order, the folders above a
    // differing entry among them.
    std::vector<TFolderJobEntry> Differing;
};

// The flat list of the differing files, two lines a file ("1: " and "2: ",
// the file's number and its information columns with the path), as the
// folder view lists them; no more files than the run counted differences.
// infoFlags: 1 size, 2 date and time, 4 attributes.
QStringList DifferingFileLines(const TFolderJobResult& result, int infoFlags);

class TFolderJob : public TCompareWindow {
public:
    TFolderJob() = default;
    ~TFolderJob() override;
    TFolderJob(const TFolderJob&) = delete;
    TFolderJob& operator=(const TFolderJob&) = delete;

    // A batch comparison: the walk, "Start", the run and the hand-over, as
    // the folder window runs a batch job, with nothing shown and nothing
    // asked.
    TFolderJobResult RunWithoutWindow(const TFolderJobInput& input);

    // The message line of the options view. Without a window only the
    // level is kept: a level above 0 keeps "Start" from running.
    virtual void ShowError(int level, const QString& text);
    virtual void ShowInfo(const QString&) {}
    // 0 running, 1 ended, 2 aborted.
    virtual void SetPreScanStatus(int) {}

    // State the tests and the run read.
    int ErrorLevel() const { return errorLevel_; }
    bool ConnectBusy() const { return connectBusy_; }
    const QString& LeftRoot() const { return leftRoot_; }
    const QString& RightRoot() const { return rightRoot_; }
    engine::TScanList* ScanList() const { return scanList_.get(); }
    // The run of the last comparison (kept until the next one).
    TCompareRun* Run() const { return run_.get(); }
    // How many pre-scans have been started.
    int PreScanStarts() const { return preScanStarts_; }

protected:
    // A new run object, the access layer's ping options and abort reset.
    void NewRun();
    // Before a new walk: the counters, the walk and the list of the last one
    // go.
    void ResetWalk();
    // The left root checked (connecting a remote one) and its walk started:
    // false, with the message shown, when it cannot be walked.
    bool ConnectLeftRoot(const TWalkOptions& options);
    // A walk of leftRoot_ into the list, with the masks and slot given.
    void StartWalk(int slot);
    // Waits, processing messages, until no walk and no connect runs.
    void StopWalk();
    // "Start"'s check of the right root: false keeps the options open.
    bool RightRootAccepted(const QString& folder);
    // The run's buffers and counters before its first entry.
    void ResetRun();
    // The run with log 0 around it; comparePairs compares a pair list in
    // place of the single pair of the roots.
    bool CompareAndLog(const std::function<void(TCompareRun&)>& comparePairs);
    // The result into the stores and the tab; ShowFolderView comes between.
    void HandOver();
    // The result of the last run, its entries from the stores it handed
    // them over to.
    TFolderJobResult CollectResult(bool completed) const;
    virtual void ShowFolderView() {}

    int errorLevel_ = 0;
    int preScanStarts_ = 0;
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
