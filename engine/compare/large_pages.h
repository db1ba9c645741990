#pragma once
// Large pages: memory that is filled front to back in one go (a pane's
// million line slots, a comparison's key and record lists, the line
// records' slabs) comes in 2 MiB pages, because the first touch of each
// 4 KiB page cost more than filling it. Everything here goes back to the
// system as soon as it is released.

#include <QtGlobal>

#include <cstddef>
#include <limits>
#include <new>

#include "config/core_api.h"

// The address sanitizer build takes every block and record from the system
// allocator, so that memory used after it was freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TANDEX_OWN_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TANDEX_OWN_MEMORY 0
#endif
#endif
#ifndef TANDEX_OWN_MEMORY
#define TANDEX_OWN_MEMORY 1
#endif

namespace tandex::engine {

// Memory filled front to back in one go: bytes (a whole number of large
// pages) mapped at a large-page boundary and asking for large pages, or
// null when the system has no such mapping to give. Goes back with
// ReleaseLargePages. The first smallHead bytes (whole large pages) keep
// small pages, for a block that may be filled only a little way.
inline constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;
void* MapLargePages(std::size_t bytes, std::size_t smallHead = 0) noexcept;
void ReleaseLargePages(void* block, std::size_t bytes) noexcept;
// Asks for large pages for the whole large pages inside an allocated block
// that is about to be filled front to back (a list reserved to its bound).
void AdviseLargePages(void* block, std::size_t bytes) noexcept;

// The storage of a slot array. Millions of slots are filled in one go when
// a large file loads: a large block is mapped with huge pages, so that the
// first touch of its pages does not cost more than filling them.
TANDEX_CORE_API void* AllocateSlotBlock(std::size_t bytes);
TANDEX_CORE_API void ReleaseSlotBlock(void* block, std::size_t bytes) noexcept;

template <class T>
struct SlotBlockAllocator {
    using value_type = T;
    SlotBlockAllocator() = default;
    template <class U>
    SlotBlockAllocator(const SlotBlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateSlotBlock(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { ReleaseSlotBlock(block, n * sizeof(T)); }
    friend bool operator==(const SlotBlockAllocator&, const SlotBlockAllocator&) { return true; }
};

// The storage of a list that is filled whole in one go: from a large page
// on, it is mapped with large pages only.
void* AllocateLargeBlock(std::size_t bytes);
void ReleaseLargeBlock(void* block, std::size_t bytes) noexcept;

template <class T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { ReleaseLargeBlock(block, n * sizeof(T)); }
    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

}  // namespace tandex::engine
