// The recording threads' arenas (thread_heap.h).

#include "config/thread_heap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tandex::config {

namespace {
std::atomic<std::size_t> stretch{0};
std::atomic<void (*)()> startHeapRelease{nullptr};
}  // namespace

void SetRecordHeapStretch(std::size_t bytes) { stretch.store(bytes); }

void SetStartHeapRelease(void (*release)()) { startHeapRelease.store(release); }

void ReleaseStartHeap() {
    if (void (*release)() = startHeapRelease.exchange(nullptr)) release();
}

void PrepareRecordHeap() {
    const std::size_t bytes = stretch.load();
    if (bytes == 0) return;
    // Taken in pieces below the mapping threshold, and given back, the room
    // stays the arena's (the trim threshold of such a run is larger),
    // widened at once; what of it is never touched costs nothing. It is
    // one arena heap's (64 MiB) at most: a further heap emptied again is
    // returned at once. Each piece's end is written before the advice, and
    // the large page around it is lost to small ones, a fault for every
    // page the records reach there: the pieces are as large as the mapping
    // threshold lets them be, so that the first such end lies past the
    // walk's records of a large tree (at 16 MiB the walk of one of 54,000
    // entries took some 500 faults there).
    constexpr std::size_t kPiece = std::size_t(63) << 19;
    constexpr int kMaxPieces = 2;
    void* pieces[kMaxPieces];
    int count = 0;
    for (std::size_t room = 0; room < bytes && count < kMaxPieces; room += kPiece) {
        pieces[count] = std::malloc(kPiece);
        if (!pieces[count]) break;
        ++count;
    }
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    for (int i = 0; i < count; ++i) {
        const auto at = reinterpret_cast<std::uintptr_t>(pieces[i]);
        const std::uintptr_t from = (at + kLargePage - 1) & ~(kLargePage - 1);
        const std::uintptr_t to = (at + kPiece) & ~(kLargePage - 1);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    while (count > 0) std::free(pieces[--count]);
}

std::size_t MemoryLimit() {
    rlim_t tightest = RLIM_INFINITY;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit;
        if (getrlimit(resource, &limit) == 0) tightest = std::min(tightest, limit.rlim_cur);
    }
    return tightest == RLIM_INFINITY ? 0 : std::size_t(tightest);
}

namespace {

// The system's count of its tasks, every thread of every process: the
// fourth field of /proc/loadavg, "running/total". -1 when not known.
long long systemTaskCount() {
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* slash = std::strchr(text, '/');
    if (!slash) return -1;
    char* end = nullptr;
    const long long total = std::strtoll(slash + 1, &end, 10);
    return end != slash + 1 && total > 0 ? total : -1;
}

}  // namespace

bool TaskLimitTight(unsigned long long softLimit, long long tasksNow, long long wanted) {
    if (softLimit == (unsigned long long)RLIM_INFINITY) return false;
    if (tasksNow < 0) return true;
    return (unsigned long long)tasksNow + (unsigned long long)wanted > softLimit;
}

bool TaskLimitTight() {
    static const bool tight = [] {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
        // Qt's painting helpers, one a processor, and some sixteen more:
        // the display's and the message bus's readers and the program's
        // own (the walk, the right tree's reader, the content workers, the
        // helpers of the start).
        const long long wanted = (long long)std::max(1u, std::thread::hardware_concurrency()) + 16;
        return TaskLimitTight(limit.rlim_cur, systemTaskCount(), wanted);
    }();
    return tight;
}

}  // namespace tandex::config
