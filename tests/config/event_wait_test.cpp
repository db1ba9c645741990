#include "config/event_wait.h"

#include "config/services.h"
#include "config/waking_switch.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tandex::config {
namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "event_wait_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return a ? *a : *QCoreApplication::instance();
}

// The application's pump, counting its wakes and the waits it entered; a
// test thread can wait for the next wait to begin.
class WatchedPump : public QtCoreEventPump {
public:
    void waitForEvents() override {
        {
            const std::lock_guard lock(mutex_);
            ++entered_;
        }
        changed_.notify_all();
        QtCoreEventPump::waitForEvents();
    }
    void wake() override {
        wakes.fetch_add(1);
        QtCoreEventPump::wake();
    }
    int entered() {
        const std::lock_guard lock(mutex_);
        return entered_;
    }
    void waitForEntryAfter(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ > count; });
    }

    std::atomic<int> wakes{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
};

// Woken by another thread's news, whether the waiting thread sleeps or
// turns its pump.
TEST(EventWaitTest, AWaitEndsAtTheNewsOfAnotherThread) {
    app();
    WatchedPump pump;
    for (const bool byPump : {false, true}) {
        SCOPED_TRACE(byPump);
        if (byPump) setEventPump(&pump);
        TEventWait wait;
        std::atomic<bool> news{false};
        std::thread other([&] {
            news = true;
            wait.Notify();
        });
        wait.Wait([&] { return news.load(); });
        other.join();
        setEventPump(nullptr);
    }
}

// A wait with a deadline: turning the switch it waits for ends it at once
// (a deadline of an hour would hold the test), whether the thread sleeps
// or turns its pump; with nothing turned, the deadline ends it.
TEST(EventWaitTest, ATurnedSwitchEndsADeadlineWaitAndTheDeadlineEndsTheRest) {
    app();
    WatchedPump pump;
    for (const bool byPump : {false, true}) {
        SCOPED_TRACE(byPump);
        if (byPump) setEventPump(&pump);
        TEventWait wait;
        TWakingSwitch throttle(wait, true);
        std::thread other([&] { throttle = false; });
        EXPECT_TRUE(wait.WaitFor(std::chrono::hours(1), [&] { return !throttle.load(); }));
        other.join();
        EXPECT_FALSE(wait.WaitFor(std::chrono::milliseconds(1), [] { return false; }));
        setEventPump(nullptr);
    }
}

// An event handled during a wait waits on the same object and ends: the
// outer wait is still woken by its news, not left for the next event.
TEST(EventWaitTest, ANestedWaitLeavesTheOuterOneWakeable) {
    app();
    WatchedPump pump;
    setEventPump(&pump);
    TEventWait wait;
    std::atomic<bool> innerNews{false}, outerNews{false};
    std::atomic<bool> woken{false};
    std::thread outerTold;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            std::thread innerTold([&] {
                innerNews = true;
                wait.Notify();
            });
            wait.Wait([&] { return innerNews.load(); });
            innerTold.join();
            const int entered = pump.entered();
            outerTold = std::thread([&, entered] {
                pump.waitForEntryAfter(entered);
                const int wakes = pump.wakes.load();
                outerNews = true;
                wait.Notify();
                woken = pump.wakes.load() > wakes;
                // Ends the wait of a pump nobody woke, so the test ends.
                if (!woken) pump.QtCoreEventPump::wake();
            });
        },
        Qt::QueuedConnection);
    wait.Wait([&] { return outerNews.load(); });
    outerTold.join();
    EXPECT_TRUE(woken.load());
    setEventPump(nullptr);
}

}  // namespace
}  // namespace tandex::config
