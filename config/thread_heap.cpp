// The recording threads' arenas (thread_heap.h).

#include "config/thread_heap.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace tandex::config {

namespace {
std::atomic<std::size_t> stretch{0};
}  // namespace

void SetRecordHeapStretch(std::size_t bytes) { stretch.store(bytes); }

void PrepareRecordHeap() {
    const std::size_t bytes = stretch.load();
    if (bytes == 0) return;
    // Taken and given back, the room stays the arena's top (the trim
    // threshold of such a run is larger), widened once; what of it is
    // never touched costs nothing.
    void* block = std::malloc(bytes);
    if (!block) return;
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (at + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = (at + bytes) & ~(kLargePage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(block);
}

}  // namespace tandex::config
