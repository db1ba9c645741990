#include "config/file_flush.h"

#include "config/disk_waiters.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tandex::config {

namespace {
std::atomic<int> flushed{0};

std::mutex faultMutex;
std::function<int(int)> faultHook;

int injectedFault(int fd) {
    const std::lock_guard lock(faultMutex);
    return faultHook ? faultHook(fd) : 0;
}

int flushOne(int fd) {
    if (const int err = injectedFault(fd)) return err;
    if (::fdatasync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
}

}  // namespace

int FlushBeforeRename(int fd) {
    flushed.fetch_add(1, std::memory_order_relaxed);
    return flushOne(fd);
}

void FlushBeforeRenames(const std::vector<int>& fds, std::vector<int>& errors, TDiskWaiters& waiters) {
    errors.assign(fds.size(), 0);
    flushed.fetch_add(int(fds.size()), std::memory_order_relaxed);
    // Each file is flushed on its own (its error stays its own, and no
    // other program's dirty data is waited for), the waiters sharing the
    // journal commits and the disk's cache flushes.
    waiters.Run(fds.size(), [&](size_t i) { errors[i] = flushOne(fds[i]); });
}

int FlushedBeforeRenameCount() {
    return flushed.load(std::memory_order_relaxed);
}

void SetFlushFaultForTests(std::function<int(int fd)> fault) {
    const std::lock_guard lock(faultMutex);
    faultHook = std::move(fault);
}

}  // namespace tandex::config
