#include "config/file_flush.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>

namespace tandex::config {

namespace {
std::atomic<int> flushed{0};
}  // namespace

int FlushBeforeRename(int fd) {
    flushed.fetch_add(1, std::memory_order_relaxed);
    if (::fdatasync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
}

int FlushedBeforeRenameCount() {
    return flushed.load(std::memory_order_relaxed);
}

}  // namespace tandex::config
