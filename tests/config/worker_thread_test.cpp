#include "config/worker_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tandex::config {
namespace {

TEST(WorkerThreadTest, RunsTheWorkOnItsOwnThreadAndJoins) {
    std::thread::id ran;
    TWorkerThread t;
    ASSERT_TRUE(t.Start([&] { ran = std::this_thread::get_id(); }, TWorkerThread::irGoWithout));
    EXPECT_TRUE(t.Running());
    t.Join();
    EXPECT_FALSE(t.Running());
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_FALSE(t.Failure());
}

// A refused thread, by a task limit or for want of memory: the work runs
// here or not at all, as the owner chose, and the start says so either way.
TEST(WorkerThreadTest, RefusedStartRunsHereOrGoesWithout) {
    struct Case {
        TWorkerThread::TIfRefused ifRefused;
        bool ranHere;
        bool forMemory;
    };
    for (const Case& c : {Case{TWorkerThread::irRunHere, true, false}, Case{TWorkerThread::irGoWithout, false, false},
                          Case{TWorkerThread::irRunHere, true, true}, Case{TWorkerThread::irGoWithout, false, true}}) {
        SCOPED_TRACE(c.forMemory);
        TWorkerThread::RefuseStarts(1, c.forMemory);
        bool ran = false;
        std::thread::id where;
        TWorkerThread t;
        EXPECT_FALSE(t.Start([&] { ran = true; where = std::this_thread::get_id(); }, c.ifRefused));
        EXPECT_FALSE(t.Running());
        EXPECT_EQ(ran, c.ranHere);
        if (c.ranHere) {
            EXPECT_EQ(where, std::this_thread::get_id());
        }
        // Only the one start was refused.
        EXPECT_TRUE(t.Start([] {}, c.ifRefused));
        t.Join();
    }
}

// What escapes the work is carried to the owner, on the thread and after
// the join, and the same when the work ran here.
TEST(WorkerThreadTest, ExceptionIsCarriedBackNotThrownOnTheThread) {
    for (const bool refused : {false, true}) {
        TWorkerThread::RefuseStarts(refused ? 1 : 0);
        std::mutex m;
        std::condition_variable cv;
        bool told = false;
        TWorkerThread t;
        t.Start([] { throw std::runtime_error("Insufficient memory"); }, TWorkerThread::irRunHere,
                [&](std::exception_ptr e) {
                    EXPECT_TRUE(e);
                    const std::lock_guard lock(m);
                    told = true;
                    cv.notify_all();
                });
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return told; });
        }
        t.Join();
        ASSERT_TRUE(t.Failure());
        EXPECT_THROW(std::rethrow_exception(t.Failure()), std::runtime_error);
        // A new start clears the old failure.
        t.Start([] {}, TWorkerThread::irRunHere);
        t.Join();
        EXPECT_FALSE(t.Failure());
    }
}

TEST(WorkerThreadTest, StartTwiceIsAnErrorNotTheProgramsEnd) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    TWorkerThread t;
    ASSERT_TRUE(t.Start(
        [&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return release; });
        },
        TWorkerThread::irGoWithout));
    bool secondRan = false;
    EXPECT_THROW(t.Start([&] { secondRan = true; }, TWorkerThread::irRunHere), std::logic_error);
    EXPECT_FALSE(secondRan);
    {
        const std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    t.Join();
    EXPECT_FALSE(t.Failure());
}

// The destructor joins a thread still running rather than ending the
// program.
TEST(WorkerThreadTest, DestructorJoins) {
    std::mutex m;
    std::condition_variable cv;
    bool started = false, done = false;
    {
        TWorkerThread t;
        t.Start(
            [&] {
                std::unique_lock lock(m);
                started = true;
                cv.notify_all();
                cv.wait(lock, [&] { return done; });
            },
            TWorkerThread::irGoWithout);
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started; });
        done = true;
        cv.notify_all();
    }
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tandex::config
