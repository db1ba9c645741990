#include "config/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tandex::config {
namespace {

// Both kinds of run, one after the other on one pool: every item runs once,
// an ordered run's items are taken in order on the caller's thread, and no
// thread gets further ahead of the caller than the window.
TEST(WorkerPoolTest, EveryItemRunsOnceAndOrderedRunsKeepTheirWindow) {
    TWorkerPool pool(3);
    std::mutex m;
    std::set<std::thread::id> threads;
    const std::thread::id caller = std::this_thread::get_id();
    for (const size_t count : {size_t(1), size_t(50), size_t(0), size_t(300), size_t(2)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        pool.Run(count, [&](size_t i) {
            runs[i].fetch_add(1);
            const std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
        });
        for (const auto& r : runs) EXPECT_EQ(r.load(), 1);

        constexpr size_t kWindow = 4;
        std::vector<std::atomic<int>> made(count);
        std::atomic<size_t> taken{0};
        std::atomic<bool> outsideWindow{false};
        std::vector<size_t> order;
        pool.RunInOrder(
            count, kWindow,
            [&](size_t i) {
                if (i >= taken.load() + kWindow) outsideWindow = true;
                made[i].fetch_add(1);
            },
            [&](size_t i) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(made[i].load(), 1);
                order.push_back(i);
                taken = i + 1;
            });
        EXPECT_FALSE(outsideWindow.load());
        ASSERT_EQ(order.size(), count);
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
    }
    // Made for the first run that needed them, and kept.
    EXPECT_EQ(pool.Threads(), 3u);
    EXPECT_LE(threads.size(), 4u);
}

// No thread to be had, by a task limit or for want of memory: the caller
// does what the missing threads would have, and the pool tries no more.
TEST(WorkerPoolTest, RefusedThreadsLeaveTheirItemsToTheCaller) {
    for (const int refused : {1, 100, -1}) {
        SCOPED_TRACE(refused);
        TWorkerThread::RefuseStarts(std::abs(refused), refused < 0);
        TWorkerPool pool(2);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> ran{0}, elsewhere{0};
        const auto work = [&](size_t) {
            ran.fetch_add(1);
            if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
        };
        pool.Run(40, work);
        pool.RunInOrder(40, 3, work, [](size_t) {});
        TWorkerThread::RefuseStarts(0);
        pool.Run(40, work);
        EXPECT_EQ(ran.load(), 120);
        EXPECT_EQ(elsewhere.load(), 0);
        EXPECT_EQ(pool.Threads(), 0u);
    }
    TWorkerThread::RefuseStarts(1);
    TWorkerGroup group(3);
    std::atomic<int> served{0};
    EXPECT_EQ(group.Start(3, [&] { served.fetch_add(1); }), 0u);
    TWorkerThread::RefuseStarts(0);
    EXPECT_EQ(group.Start(3, [&] { served.fetch_add(1); }), 0u);
    group.Join();
    EXPECT_EQ(served.load(), 0);
}

// A failing item: a plain run throws the first failure once every item
// ran; an ordered run makes again here what failed on a thread, and leaves
// at once when the caller's own work fails. The pool serves the next run.
TEST(WorkerPoolTest, FailingItemsEndAsTheRunsSay) {
    TWorkerPool pool(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.Run(30,
                          [&](size_t i) {
                              ran.fetch_add(1);
                              if (i % 7 == 3) throw std::runtime_error("flush");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 30);

    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> made(600, 0);
    std::mutex m;
    std::set<std::thread::id> failedThreads;
    std::atomic<bool> failedAgain{false};
    size_t takes = 0;
    pool.RunInOrder(
        made.size(), 8,
        [&](size_t i) {
            if (std::this_thread::get_id() != caller) {
                const std::lock_guard lock(m);
                // A thread whose item failed takes no more of the run.
                if (!failedThreads.insert(std::this_thread::get_id()).second) failedAgain = true;
                throw std::bad_alloc();
            }
            made[i] += 1;
        },
        [&](size_t i) {
            EXPECT_EQ(made[i], 1);
            ++takes;
        });
    EXPECT_EQ(takes, made.size());
    EXPECT_FALSE(failedAgain.load());

    // Whatever the threads were in has returned when the throw arrives:
    // the run's state goes with this scope.
    std::atomic<int> started{0};
    {
        std::vector<int> state(1000, 0);
        EXPECT_THROW(pool.RunInOrder(
                         state.size(), 8,
                         [&](size_t i) {
                             started.fetch_add(1);
                             state[i] = 1;
                         },
                         [&](size_t i) {
                             if (i == 20) throw std::bad_alloc();
                         }),
                     std::bad_alloc);
    }
    EXPECT_LT(started.load(), 1000);
    ran = 0;
    pool.Run(30, [&](size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 30);
}

}  // namespace
}  // namespace tandex::config
