#pragma once
// Memory that runs out on the program's own threads, as under a limit of
// the process's memory, at a chosen point: once armed, the next n
// allocations through operator new made on any thread but the arming one
// succeed and every later one throws std::bad_alloc, until disarmed. A
// sweep over n reaches every allocation a piece of work makes, and each
// case runs in a child process of its own (RunInChild), so that one that
// ends the program fails its case alone.
//
// Include it in one source file of a test program only: it replaces the
// global operator new. Under a sanitizer, which replaces it itself, it
// replaces nothing and the sweeps are skipped.

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <thread>

#include "tests/config/child_run.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TANDEX_FAILING_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TANDEX_FAILING_ALLOCATIONS 0
#endif
#endif
#ifndef TANDEX_FAILING_ALLOCATIONS
#define TANDEX_FAILING_ALLOCATIONS 1
#endif

namespace tandex::testing {

class FailingAllocations {
public:
    static constexpr bool kAvailable = TANDEX_FAILING_ALLOCATIONS;

    // The calling thread is spared; the next `succeeding` allocations of
    // the others succeed, the later ones fail.
    static void Arm(long succeeding) {
        spared_ = std::this_thread::get_id();
        counted_.store(0);
        left_.store(succeeding);
        armed_.store(true);
    }
    // Every allocation succeeds again; returns how many the other threads
    // made while armed.
    static long Disarm() {
        armed_.store(false);
        return counted_.load();
    }
    // Whether this allocation is to fail; called by operator new.
    static bool Fails() {
        if (!armed_.load(std::memory_order_relaxed) || std::this_thread::get_id() == spared_) return false;
        counted_.fetch_add(1);
        return left_.fetch_sub(1) <= 0;
    }

private:
    static inline std::atomic<bool> armed_{false};
    static inline std::atomic<long> left_{LONG_MAX};
    static inline std::atomic<long> counted_{0};
    static inline std::thread::id spared_;
};

}  // namespace tandex::testing

#if TANDEX_FAILING_ALLOCATIONS
void* operator new(std::size_t size) {
    if (tandex::testing::FailingAllocations::Fails()) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
#endif
