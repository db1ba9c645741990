#pragma once
// A folder comparison that a command line starts in the window
// ("/d LEFT RIGHT ... /gui") needs no window until it shows its result: it
// runs from the program's start, on a thread of its own, while the window
// program loads and builds its windows. It compares under the settings the
// window will have for it (the settings file, the stored session and the
// switches), on a context of its own (run_context.h), so that nothing the
// starting window does touches it and no abort but its own stops it; it
// shows nothing and asks nobody. Where
// the window's run would show or ask something (a root or a file it
// cannot read, a log it cannot write) it stops and is left: the window's
// own run then compares as it always did.
//
// The window's folder job takes it over when it would run the same
// comparison under the same settings (TFolderJob). From then on the folder
// window shows the run's progress, its Cancel, Pause, Skip and sliders
// reach it, and its end hands the entries, the counts and the log over as
// the job's own. A run that has ended before the window needs it is shown
// at once.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "config/app_settings.h"
#include "config/core_api.h"
#include "config/event_wait.h"
#include "config/worker_thread.h"
#include "jobs/folder_compare.h"
#include "jobs/folder_job_input.h"
#include "jobs/prescan.h"

namespace tandex::engine {
class PaneStores;
}

namespace tandex::jobs {

class TFolderJob;
struct TFolderCompareState;
struct TPreScanState;
class TOwnRunContext;
class TStartRunListener;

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

class TStartRun {
public:
    // settings: the window's settings for the run, the switches applied.
    TStartRun(const TFolderJobInput& input, const config::TAppSettings& settings);
    // Stops a run still going and waits for its thread.
    ~TStartRun();
    TStartRun(const TStartRun&) = delete;
    TStartRun& operator=(const TStartRun&) = delete;

    // Begins the run on a thread of its own; false when the system made
    // none (nothing is begun then).
    bool Start();

    // What it compares, the roots normalized, and the settings it
    // compares under.
    const TFolderJobInput& Input() const { return input_; }
    const config::TAppSettings& Settings() const { return shownSettings_; }

    // ---- the window's side ----
    // The news since the last call; its counts are the latest even where
    // nothing came since.
    TStartRunNews TakeNews();
    // There is news not taken yet.
    bool NewsWaiting();
    // Waits until there is news not taken or stop() holds. On the window's
    // thread its events turn meanwhile, and stop() is asked again after
    // each (TEventWait): it is how what the window asked ends the wait.
    void AwaitNews(const std::function<bool()>& stop);
    // As AwaitNews, until the run has ended or stop() holds, and for the
    // time at most (the caller's own deadline); returns Ended().
    bool AwaitEnd(std::chrono::milliseconds time, const std::function<bool()>& stop);
    // The run has ended: compared, stopped or left.
    bool Ended() const { return ended_.load(); }
    // It stopped where the window's run would have shown or asked
    // something: what it did is no result, and the window compares anew.
    bool Left() const { return left_.load(); }
    // Cancel: the run ends after its current entry, as the window's run
    // does (nothing else the process reads is aborted).
    void Cancel();
    // Pause holds the run at its next file or block until released;
    // Skip ends its current file; the sliders' new positions.
    void SetPaused(bool paused);
    void Skip();
    void SetContentMode(int mode);
    void SetBufferSize(int index);
    // Waits for the run's thread.
    void Join();

    // Once ended: the job, the document it filled, its comparison's and
    // its walk's state (whose counters may be read while it goes), and
    // whether it compared everything.
    TFolderJob& Job() const { return *job_; }
    engine::PaneStores& Document() const;
    TFolderCompareState& CompareState() const;
    TPreScanState& WalkState() const;
    bool Completed() const { return completed_; }

    // The window needs it: true once a run that wanted to show or ask has
    // been told to stop. For the run's own listener and services.
    void Leave();

private:
    friend class TStartRunListener;
    void run();
    // On the run's thread: hands the window the news of the moment, at
    // most every so often unless forced; and takes what the window asked.
    void publish(bool force);
    void takeRequests();
    // HoldStartRunsAt's hold, once its run has come so far.
    void holdWhenDue();

    TFolderJobInput input_;
    const config::TAppSettings shownSettings_;
    std::unique_ptr<TOwnRunContext> context_;
    std::unique_ptr<TStartRunListener> listener_;
    std::unique_ptr<TFolderJob> job_;
    bool completed_ = false;
    std::atomic<bool> ended_{false};
    std::atomic<bool> left_{false};

    // The news handed over and the requests, under mutex_.
    std::mutex mutex_;
    std::condition_variable released_;
    TStartRunNews news_;
    bool newsWaiting_ = false;
    // Woken by every news and by the run's end; the window's waits for
    // the run wait on it (AwaitNews, AwaitEnd).
    config::TEventWait changes_;
    std::atomic<bool> paused_{false};
    bool skip_ = false;
    int contentMode_ = -1, bufferSize_ = -1;
    std::atomic<bool> requests_{false};
    std::atomic<bool> cancelled_{false};
    qint64 publishedAt_ = 0;
    // The files after which the run holds (0: it does not); its thread
    // alone reads it once it runs.
    int holdAfter_ = 0;

    config::TWorkerThread thread_;
};

// Begins the run of a window's "/d" job (TBatchParams::WindowFolderJobInput)
// when both roots are local folders, under the settings the window will
// read for it: the settings file is read here, at the program's start, and
// the stored session and the switches applied as the window applies them.
// False when nothing is begun (other roots, no thread); the window then
// compares as it always did.
TANDEX_CORE_API bool StartFolderRun(const TFolderJobInput& input);
// As StartFolderRun, under the settings given; for tests.
bool StartFolderRun(const TFolderJobInput& input, const config::TAppSettings& settings);

// The run begun at the start, when the window's job would run the same
// (roots, masks, options, settings); else none, and a run that differs is
// stopped and dropped.
std::unique_ptr<TStartRun> TakeStartRun(const TFolderJobInput& wanted, const config::TAppSettings& settings);
// Whether the run compares what the window's job asks for under its
// settings: the same roots, masks and options, and the same values in
// every key of the settings file's main section but the lists of roots
// used before.
bool StartRunMatches(const TStartRun& run, const TFolderJobInput& wanted, const config::TAppSettings& settings);

// Whether a run begun at the start waits to be taken; and a wait until it
// has ended. For tests.
bool StartRunWaiting();
// Whether a run begun at the start waits to be taken, has ended and
// compared everything.
TANDEX_CORE_API bool StartRunCompleted();
void JoinStartRun();

// For tests: the runs begun from now on hold after their first file, as
// if paused, until the window that takes them releases or cancels them.
void HoldStartRuns(bool hold);
// For tests: the runs begun from now on (0: none) hold once they have
// compared files files and their walk has ended, as if paused, until the
// window that takes them releases or cancels them; and a wait until such
// a run holds.
void HoldStartRunsAt(int files);
void AwaitHeldStartRun();
// For tests: the runs held so far go on.
void ReleaseStartRuns();

// Stops and drops a run nobody took (the window's job failed before it
// took it, or the program ends).
TANDEX_CORE_API void DropStartRun();

// The settings a window's "/d" job sets from its switches, for its run
// alone (the stored session applied before).
void ApplyFolderSwitches(config::TAppSettings& s, const TFolderJobInput& input, bool batch);

}  // namespace tandex::jobs
