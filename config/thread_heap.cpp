// The recording threads' arenas (thread_heap.h).

#include "config/thread_heap.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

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

}  // namespace tandex::config
