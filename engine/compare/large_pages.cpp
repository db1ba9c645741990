#include "engine/compare/large_pages.h"

#include <sys/mman.h>

namespace tandex::engine {

void* MapLargePages(std::size_t bytes, std::size_t smallHead) noexcept {
    if (bytes == 0 || bytes % kLargePageBytes != 0 || smallHead % kLargePageBytes != 0) return nullptr;
    // One large page more than asked, so that an aligned stretch fits; the
    // slack on either side goes back.
    void* mapped = ::mmap(nullptr, bytes + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto* base = static_cast<char*>(mapped);
    const size_t lead = (kLargePageBytes - reinterpret_cast<quintptr>(base) % kLargePageBytes) % kLargePageBytes;
    if (lead) ::munmap(base, lead);
    if (kLargePageBytes - lead) ::munmap(base + lead + bytes, kLargePageBytes - lead);
    char* block = base + lead;
    if (smallHead < bytes) ::madvise(block + smallHead, bytes - smallHead, MADV_HUGEPAGE);
    return block;
}

void ReleaseLargePages(void* block, std::size_t bytes) noexcept {
    if (block) ::munmap(block, bytes);
}

void AdviseLargePages(void* block, std::size_t bytes) noexcept {
    const auto from = (reinterpret_cast<quintptr>(block) + kLargePageBytes - 1) & ~quintptr(kLargePageBytes - 1);
    const auto to = (reinterpret_cast<quintptr>(block) + bytes) & ~quintptr(kLargePageBytes - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

#if TANDEX_OWN_MEMORY
namespace {
// Below this a block comes from the heap like any other.
constexpr std::size_t kMappedSlotBlock = std::size_t(4) << 20;
std::size_t mappedSize(std::size_t bytes) { return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1); }
}  // namespace

void* AllocateSlotBlock(std::size_t bytes) {
    if (bytes >= kMappedSlotBlock) {
        // A pane's array is reserved for a line per byte of its file and
        // filled only as far as the file has lines: its first large page
        // would be taken whole for the few lines most files have.
        void* block = MapLargePages(mappedSize(bytes), kLargePageBytes);
        if (!block) throw std::bad_alloc();
        return block;
    }
    return ::operator new(bytes);
}

void ReleaseSlotBlock(void* block, std::size_t bytes) noexcept {
    if (bytes >= kMappedSlotBlock) ReleaseLargePages(block, mappedSize(bytes));
    else ::operator delete(block);
}

void* AllocateLargeBlock(std::size_t bytes) {
    if (bytes >= kLargePageBytes) {
        void* block = MapLargePages(mappedSize(bytes));
        if (!block) throw std::bad_alloc();
        return block;
    }
    return ::operator new(bytes);
}

void ReleaseLargeBlock(void* block, std::size_t bytes) noexcept {
    if (bytes >= kLargePageBytes) ReleaseLargePages(block, mappedSize(bytes));
    else ::operator delete(block);
}
#else
void* AllocateSlotBlock(std::size_t bytes) { return ::operator new(bytes); }
void ReleaseSlotBlock(void* block, std::size_t) noexcept { ::operator delete(block); }
void* AllocateLargeBlock(std::size_t bytes) { return ::operator new(bytes); }
void ReleaseLargeBlock(void* block, std::size_t) noexcept { ::operator delete(block); }
#endif

}  // namespace tandex::engine
