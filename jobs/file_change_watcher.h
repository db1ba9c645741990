#pragma once
// A small worker thread that polls the last-write time of up to ten files
// or folders and reports each change: a different time (an older copy
// put in place counts), a file that appears or one that goes. Several
// changes between two passes are one change. The folder window watches
// its folder pair list with it, so that saving the list in an editor
// restarts the pre-scan.
//
// Polling rather than change notifications: the list may lie on a share
// or any location whose notifications cannot be relied on. The handler
// runs on the watcher's thread and must not touch widgets.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "access/access_types.h"
#include "config/core_api.h"
#include "config/worker_thread.h"

namespace tandex::jobs {

inline constexpr int kWatchMaxPaths = 10;
inline constexpr int kWatchPeriodMs = 500;

// The unit's program-wide state, as there is one running watcher at a
// time: the stop request, and whether a watcher's loop still runs.
struct TWatcherState {
    std::atomic<bool> WatcherStop{false};
    std::atomic<bool> WatcherRunning{false};
};

TWatcherState& Watcher();

class TFileChangeWatcher {
public:
    TFileChangeWatcher() = default;
    // Stops the loop and joins the thread.
    TANDEX_CORE_API ~TFileChangeWatcher();
    TFileChangeWatcher(const TFileChangeWatcher&) = delete;
    TFileChangeWatcher& operator=(const TFileChangeWatcher&) = delete;

    // Before Start: false beyond ten paths, or once started. The whole
    // path is watched, however long.
    TANDEX_CORE_API bool AddPath(const QString& path);
    // Called on the watcher thread with the changed path; set before Start.
    std::function<void(const QString&)> OnPathChanged;
    // The wait after each pass, at most ms long, shorter when Stop wakes
    // it; by default the wake event. Set before Start (tests step the
    // passes with their own).
    std::function<void(int ms)> Wait;

    // Starts the thread. A Stop made earlier is kept: the loop then ends
    // before its first pass.
    TANDEX_CORE_API void Start();
    // Any thread: asks the loop to end and wakes its wait; the wake stays
    // set, so every later wait returns at once.
    void Stop();
    // Waits until the thread has ended.
    void Join();
    bool Started() const { return thread_.Running(); }

    // The wake event: true when Stop set it, else after ms.
    bool WaitForWake(int ms);
    // The path's modification time as a file time; 0 when it cannot be
    // read.
    static access::FileTime LastWriteTime(const QString& path);

private:
    void Execute();
    void watch();

    std::vector<QString> paths_;
    std::vector<access::FileTime> times_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    // Handed the paths and the handler; ends at WatcherStop (Stop, which
    // wakes its wait), joined by Join or the destructor before they go. A
    // watcher that failed stops watching and says no watcher runs.
    config::TWorkerThread thread_;
};

}  // namespace tandex::jobs
