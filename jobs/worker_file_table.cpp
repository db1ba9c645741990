#include "jobs/worker_file_table.h"

#include "jobs/local_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tandex::jobs {

namespace {

// A table of the calling thread's own, holding only the standard three.
// (A thread checker pairs descriptors by number across threads: under it,
// the numbers of separate tables would look like one file's.)
bool unshareTable() {
#if TANDEX_THREAD_CHECKED || !defined(TANDEX_HAVE_CLOSE_RANGE)
    return false;
#else
    return ::close_range(3, ~0U, CLOSE_RANGE_UNSHARE) == 0;
#endif
}

bool closeRange(int low, int high) {
#if defined(TANDEX_HAVE_CLOSE_RANGE)
    return ::close_range(unsigned(low), unsigned(high), 0) == 0;
#else
    (void)low;
    (void)high;
    return false;
#endif
}

}  // namespace

ClosingBatch::ClosingBatch(bool batched) : batched_(batched && !TANDEX_THREAD_CHECKED) {}

void ClosingBatch::Add(int fd) {
    if (!batched_) {
        ::close(fd);
        return;
    }
    if (count_ == kRoom) Flush();
    fds_[count_++] = fd;
}

void ClosingBatch::Flush() {
    if (count_ == 0) return;
    int low = fds_[0], high = fds_[0];
    for (int i = 1; i < count_; ++i) {
        low = std::min(low, fds_[i]);
        high = std::max(high, fds_[i]);
    }
    // The files held are open, so their numbers differ: as many numbers as
    // the range spans are all of it.
    if (high - low + 1 != count_ || !closeRange(low, high))
        for (int i = 0; i < count_; ++i) ::close(fds_[i]);
    count_ = 0;
}

WorkerFileTable::WorkerFileTable() : own_(unshareTable()), closing_(own_) {}

int WorkerFileTable::OpenFolder(int at, const char* path) {
    return openDeep(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

int WorkerFileTable::OpenFile(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool WorkerFileTable::ReadAt(int fd, char* buffer, qint64 count, qint64 offset, qint64& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += n;
    }
    return true;
}

void WorkerFileTable::Close(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace tandex::jobs
