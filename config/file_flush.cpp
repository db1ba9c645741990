#include "config/file_flush.h"

#include "config/worker_thread.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace tandex::config {

namespace {
std::atomic<int> flushed{0};

std::mutex faultMutex;
std::function<int(int, bool)> faultHook;

int injectedFault(int fd, bool wholeFileSystem) {
    const std::lock_guard lock(faultMutex);
    return faultHook ? faultHook(fd, wholeFileSystem) : 0;
}

int flushOne(int fd) {
    if (const int err = injectedFault(fd, false)) return err;
    if (::fdatasync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
}

// syncfs reports the write-back errors of every file of the file system
// since the descriptor was opened only from Linux 5.8 on; before, it
// answered 0 whatever failed.
bool syncfsReportsErrors() {
    static const bool reports = [] {
        struct utsname u;
        int major = 0, minor = 0;
        if (::uname(&u) != 0 || std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
}

// File systems on a local disk whose syncfs writes back and waits for
// every file's data and commits their journal as fdatasync does each
// file's. Elsewhere (network and user-space file systems) only the
// file's own flush reaches the server.
bool syncfsFlushesData(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// Threads that wait for the disk at once where files are flushed one by
// one: together the files share the journal commits and the server's
// round trips.
constexpr size_t kFlushWaiters = 16;

void flushEach(const std::vector<int>& fds, const std::vector<size_t>& which, std::vector<int>& errors) {
    std::atomic<size_t> next{0};
    const auto take = [&] {
        for (size_t i; (i = next.fetch_add(1)) < which.size();) errors[which[i]] = flushOne(fds[which[i]]);
    };
    // Each waiter is handed the lists above and ends when they are done;
    // all are joined before they go. Refused, fewer wait: the work is done
    // all the same by this thread.
    std::vector<TWorkerThread> waiters(std::min(which.size(), kFlushWaiters) - (which.empty() ? 0 : 1));
    for (TWorkerThread& w : waiters)
        if (!w.Start(take, TWorkerThread::irGoWithout)) break;
    take();
    for (TWorkerThread& w : waiters) w.Join();
}

}  // namespace

int FlushBeforeRename(int fd) {
    flushed.fetch_add(1, std::memory_order_relaxed);
    return flushOne(fd);
}

void FlushBeforeRenames(const std::vector<int>& fds, std::vector<int>& errors) {
    errors.assign(fds.size(), 0);
    flushed.fetch_add(int(fds.size()), std::memory_order_relaxed);
    // The files by file system, in their order: one syncfs flushes all of a
    // disk's with one journal commit and no thread of ours (the kernel's
    // write-back threads write, as they do for any copy), where one
    // fdatasync each wrote back in this process.
    std::vector<size_t> each;
    std::vector<std::pair<dev_t, std::vector<size_t>>> disks;
    for (size_t i = 0; i < fds.size(); ++i) {
        struct stat st;
        if (!syncfsReportsErrors() || ::fstat(fds[i], &st) != 0) {
            each.push_back(i);
            continue;
        }
        auto d = std::find_if(disks.begin(), disks.end(), [&](const auto& g) { return g.first == st.st_dev; });
        if (d == disks.end()) d = disks.insert(disks.end(), {st.st_dev, {}});
        d->second.push_back(i);
    }
    for (auto& [dev, files] : disks) {
        // The first file opened: its descriptor saw every write-back error
        // of the disk since, those of the later files included.
        const int first = fds[files.front()];
        int err = syncfsFlushesData(first) ? injectedFault(first, true) : -1;
        if (!err && ::syncfs(first) != 0) err = errno;
        // Any other failure may be another file's, or not the data's: each
        // file is then flushed on its own, which tells its own.
        if (err) each.insert(each.end(), files.begin(), files.end());
    }
    flushEach(fds, each, errors);
}

int FlushedBeforeRenameCount() {
    return flushed.load(std::memory_order_relaxed);
}

void SetFlushFaultForTests(std::function<int(int fd, bool wholeFileSystem)> fault) {
    const std::lock_guard lock(faultMutex);
    faultHook = std::move(fault);
}

}  // namespace tandex::config
