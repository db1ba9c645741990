#include "config/disk_waiters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tandex::config {
namespace {

// Batch after batch, every item runs once, on the waiters and the caller
// together, and the threads made for the first batch serve the later ones.
TEST(DiskWaitersTest, EveryItemOnceAndTheThreadsAreMadeOnce) {
    TDiskWaiters waiters(4);
    std::mutex m;
    std::set<std::thread::id> threads;
    for (const size_t count : {size_t(1), size_t(40), size_t(3), size_t(128), size_t(0)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        waiters.Run(count, [&](size_t i) {
            runs[i].fetch_add(1);
            const std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
        });
        for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    }
    EXPECT_EQ(waiters.Threads(), 4u);
    EXPECT_LE(threads.size(), 5u);
    EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}

// No thread to be had: the caller does the whole batch; a failure of one
// item comes back once all items ran, and the next batch runs as usual.
TEST(DiskWaitersTest, RefusedThreadsAndAFailingItem) {
    for (const int refused : {0, 1, 100}) {
        SCOPED_TRACE(refused);
        TWorkerThread::RefuseStarts(refused);
        TDiskWaiters waiters(3);
        std::atomic<int> ran{0};
        EXPECT_THROW(waiters.Run(20,
                                 [&](size_t i) {
                                     ran.fetch_add(1);
                                     if (i == 7) throw std::runtime_error("flush");
                                 }),
                     std::runtime_error);
        EXPECT_EQ(ran.load(), 20);
        TWorkerThread::RefuseStarts(0);
        ran = 0;
        waiters.Run(20, [&](size_t) { ran.fetch_add(1); });
        EXPECT_EQ(ran.load(), 20);
        EXPECT_EQ(waiters.Threads(), refused == 0 ? 3u : 0u);
    }
}

}  // namespace
}  // namespace tandex::config
