#pragma once
// A folder run begun before the window that shows it (start_run.h), as the
// folder job that is handed it sees it: the job follows its news, passes
// the window's requests on, and takes its result over as its own. The job
// knows the run through this interface alone, so that the run, which runs
// a folder job of its own, and the job that takes it over do not include
// each other.

#include <QString>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "config/app_settings.h"
#include "jobs/folder_compare.h"
#include "jobs/folder_job_input.h"
#include "jobs/prescan.h"

namespace tandex::engine {
class PaneStores;
}

namespace tandex::jobs {

class TFolderJob;

// What the folder window shows of a run under way, as the run's thread
// last handed it over: where the run and its walk stand, and the values
// its progress routines were last given, with the routines that are events
// rather than values in the order they came.
struct TStartRunNews {
    // The run's counts and its walk's, whole, as they stood at the latest
    // news: every news holds them, taken or not.
    TRunCounts Counts;
    TWalkCounts Walk;
    bool Walking = false;
    // What was read since the news before.
    qint64 TickBytesRead = 0;
    // The progress routines' last values; a negative total or value: none
    // since the news before.
    qint64 TotalMax = -1, TotalProgress = -1, FileTotal = -1, FileProgress = -1;
    bool TotalReset = false;
    QString FileName;
    bool FileNameSet = false;
    int ScanCount = -1, BufferSize = -1, PreScanStatus = -1;
    bool EnablePause = false, HideSkipButton = false;
    // SetDisplayTimer's kinds since the news before, each with the moment
    // (steady clock, ms) it came: the window's clock of a run it takes
    // over counts from the run's start, not from the take-over.
    std::vector<std::pair<int, qint64>> DisplayTimer;
    // The run has ended (the news is its last).
    bool Ended = false;
};

class TBegunRun {
public:
    virtual ~TBegunRun() = default;

    // Whether the run compares what the window's job asks for under its
    // settings: the same roots, masks and options, and the same values in
    // every key of the settings file's main section but the lists of roots
    // used before.
    virtual bool Matches(const TFolderJobInput& wanted, const config::TAppSettings& settings) const = 0;

    // The news since the last call; its counts are the latest even where
    // nothing came since.
    virtual TStartRunNews TakeNews() = 0;
    // There is news not taken yet.
    virtual bool NewsWaiting() = 0;
    // Waits until there is news not taken or stop() holds. On the window's
    // thread its events turn meanwhile, and stop() is asked again after
    // each (TEventWait): it is how what the window asked ends the wait.
    virtual void AwaitNews(const std::function<bool()>& stop) = 0;
    // As AwaitNews, until the run has ended or stop() holds, and for the
    // time at most (the caller's own deadline); returns Ended().
    virtual bool AwaitEnd(std::chrono::milliseconds time, const std::function<bool()>& stop) = 0;
    // The run has ended: compared, stopped or left.
    virtual bool Ended() const = 0;
    // It stopped where the window's run would have shown or asked
    // something: what it did is no result, and the window compares anew.
    virtual bool Left() const = 0;
    // Cancel: the run ends after its current entry, as the window's run
    // does (nothing else the process reads is aborted).
    virtual void Cancel() = 0;
    // Pause holds the run at its next file or block until released;
    // Skip ends its current file; the sliders' new positions.
    virtual void SetPaused(bool paused) = 0;
    virtual void Skip() = 0;
    virtual void SetContentMode(int mode) = 0;
    virtual void SetBufferSize(int index) = 0;
    // Waits for the run's thread.
    virtual void Join() = 0;

    // Once ended: the job, the document it filled, its comparison's and
    // its walk's state (whose counters may be read while it goes), and
    // whether it compared everything.
    virtual TFolderJob& Job() const = 0;
    virtual engine::PaneStores& Document() const = 0;
    virtual TFolderCompareState& CompareState() const = 0;
    virtual TPreScanState& WalkState() const = 0;
    virtual bool Completed() const = 0;
};

}  // namespace tandex::jobs
