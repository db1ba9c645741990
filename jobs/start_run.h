#pragma once
// A folder comparison that a command line starts in the window
// ("/d LEFT RIGHT ... /gui") needs no window until it shows its result: it
// runs from the program's start, on a thread of its own, while the window
// program loads and builds its windows. It compares under the settings the
// window will have for it (the settings file, the stored session and the
// switches), on a context of its own (own_run_context.h), so that nothing the
// starting window does touches it and no abort but its own stops it; it
// shows nothing and asks nobody. Where
// the window's run would show or ask something (a root or a file it
// cannot read, a log it cannot write) it stops and is left: the window's
// own run then compares as it always did.
//
// The program hands it to the window, which hands it to the folder job
// that runs the command line's comparison (TFolderJob::TakeStartRun); that
// job alone takes it over, when it would run the same comparison under the
// same settings, and stops and drops it otherwise. From then on the folder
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
#include "jobs/begun_run.h"
#include "jobs/folder_compare.h"
#include "jobs/folder_job_input.h"
#include "jobs/prescan.h"

namespace tandex::engine {
class PaneStores;
}

namespace tandex::jobs {

class TFolderJob;
class TOwnRunContext;
class TStartRunListener;

class TStartRun : public TBegunRun {
public:
    // settings: the window's settings for the run, the switches applied.
    TStartRun(const TFolderJobInput& input, const config::TAppSettings& settings);
    // Stops a run still going and waits for its thread.
    ~TStartRun() override;
    TStartRun(const TStartRun&) = delete;
    TStartRun& operator=(const TStartRun&) = delete;

    // Begins the run on a thread of its own; false when the system made
    // none (nothing is begun then).
    bool Start();

    // What it compares, the roots normalized, and the settings it
    // compares under.
    const TFolderJobInput& Input() const { return input_; }
    const config::TAppSettings& Settings() const { return shownSettings_; }

    // ---- the window's side (begun_run.h) ----
    bool Matches(const TFolderJobInput& wanted, const config::TAppSettings& settings) const override;
    TStartRunNews TakeNews() override;
    bool NewsWaiting() override;
    void AwaitNews(const std::function<bool()>& stop) override;
    bool AwaitEnd(std::chrono::milliseconds time, const std::function<bool()>& stop) override;
    bool Ended() const override { return ended_.load(); }
    bool Left() const override { return left_.load(); }
    void Cancel() override;
    void SetPaused(bool paused) override;
    void Skip() override;
    void SetContentMode(int mode) override;
    void SetBufferSize(int index) override;
    void Join() override;
    TFolderJob& Job() const override { return *job_; }
    engine::PaneStores& Document() const override;
    TFolderCompareState& CompareState() const override;
    TPreScanState& WalkState() const override;
    bool Completed() const override { return completed_; }

    // The window needs it: true once a run that wanted to show or ask has
    // been told to stop. For the run's own listener and services.
    void Leave();

private:
    friend class TStartRunListener;
    void run();
    // The window's run of input_, from its walk to its result: false when
    // it never came to the comparison.
    bool compare();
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
// The run, which the caller hands to the window's folder job
// (TFolderJob::TakeStartRun); none when nothing is begun (other roots, no
// thread): the window then compares as it always did.
TANDEX_CORE_API std::unique_ptr<TStartRun> StartFolderRun(const TFolderJobInput& input);
// As StartFolderRun, under the settings given; for tests.
std::unique_ptr<TStartRun> StartFolderRun(const TFolderJobInput& input, const config::TAppSettings& settings);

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

// The settings a window's "/d" job sets from its switches, for its run
// alone (the stored session applied before).
void ApplyFolderSwitches(config::TAppSettings& s, const TFolderJobInput& input, bool batch);

}  // namespace tandex::jobs
