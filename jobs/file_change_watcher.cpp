#include "jobs/file_change_watcher.h"

#include "config/local_names.h"

#include <QFile>

#include <chrono>
#include <stdexcept>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "access/local_files.h"

namespace tandex::jobs {

TWatcherState& Watcher() {
    static TWatcherState state;
    return state;
}

TFileChangeWatcher::~TFileChangeWatcher() {
    if (thread_.Running()) {
        Stop();
        thread_.Join();
    }
}

bool TFileChangeWatcher::AddPath(const QString& path) {
    if (thread_.Running() || int(paths_.size()) >= kWatchMaxPaths) return false;
    paths_.push_back(path);
    return true;
}

void TFileChangeWatcher::Start() {
    if (thread_.Running()) throw std::logic_error("change watcher started twice");
    {
        // The request is cleared here, before the thread runs, and only
        // when this watcher was not stopped already: no Stop is ever lost.
        const std::lock_guard lock(mutex_);
        Watcher().WatcherStop.store(woken_);
    }
    Watcher().WatcherRunning.store(true);
    times_.assign(paths_.size(), 0);
    // No thread to be had (a task limit): the files go unwatched, and the
    // state says no watcher runs.
    if (!thread_.Start([this] { Execute(); }, config::TWorkerThread::irGoWithout))
        Watcher().WatcherRunning.store(false);
}

void TFileChangeWatcher::Stop() {
    Watcher().WatcherStop.store(true);
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void TFileChangeWatcher::Join() {
    thread_.Join();
}

bool TFileChangeWatcher::WaitForWake(int ms) {
    // The period is the watcher's own pace, as nothing tells of a change on
    // a share: a deadline that Stop cuts short, never a look at a thread.
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return woken_; });
}

access::FileTime TFileChangeWatcher::LastWriteTime(const QString& path) {
    struct stat st {};
    if (::stat(config::LocalNameFromText(path).constData(), &st) != 0) return 0;
    return access::FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

void TFileChangeWatcher::Execute() {
    // Nothing may leave the thread: a watcher that met an exception (no
    // memory) stops watching.
    try {
        watch();
    } catch (...) {
    }
    Watcher().WatcherRunning.store(false);
}

void TFileChangeWatcher::watch() {
    // The lowest priority: the thread ends rather than ever going back.
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
    for (size_t i = 0; i < paths_.size(); ++i) times_[i] = LastWriteTime(paths_[i]);
    Watcher().WatcherRunning.store(true);
    while (!Watcher().WatcherStop.load()) {
        for (size_t i = 0; i < paths_.size(); ++i) {
            const access::FileTime t = LastWriteTime(paths_[i]);
            if (t == times_[i]) continue;
            times_[i] = t;
            if (OnPathChanged) OnPathChanged(paths_[i]);
        }
        if (Watcher().WatcherStop.load()) break;
        if (Wait)
            Wait(kWatchPeriodMs);
        else
            WaitForWake(kWatchPeriodMs);
    }
}

}  // namespace tandex::jobs
