#include "jobs/file_change_watcher.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/access/as_nobody.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace tandex::jobs;


namespace {

// Sets the modification time to seconds since 1970, so that a change never
// depends on the clock's resolution.
void setTime(const QString& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void writeFile(const QString& path, time_t seconds) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("x");
    f.close();
    setTime(path, seconds);
}

// Runs the watcher's passes one at a time: the watcher waits in the
// stepper after every pass until the test lets it do one more, or until
// it is stopped.
class Stepper {
public:
    explicit Stepper(TFileChangeWatcher& w) {
        w.Wait = [this](int) { wait(); };
        w.OnPathChanged = [this](const QString& path) {
            const std::lock_guard lock(mutex_);
            changes_.push_back(path);
        };
    }
    // Lets one more pass run and waits until it has ended.
    void step() {
        std::unique_lock lock(mutex_);
        const int target = waits_ + 1;
        ++allowed_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return waits_ >= target; });
    }
    // Waits until the first pass has ended.
    void started() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return waits_ >= 1; });
    }
    std::vector<QString> changes() {
        const std::lock_guard lock(mutex_);
        return changes_;
    }

private:
    void wait() {
        std::unique_lock lock(mutex_);
        ++waits_;
        cv_.notify_all();
        // Stop wakes the watcher's own event, not this one: look at the
        // request now and then.
        while (allowed_ == 0 && !Watcher().WatcherStop.load()) cv_.wait_for(lock, std::chrono::milliseconds(5));
        if (allowed_ > 0) --allowed_;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    int waits_ = 0;
    int allowed_ = 0;
    std::vector<QString> changes_;
};

class FileChangeWatcherTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("pairs.fpl"));
};

TEST_F(FileChangeWatcherTest, ReportsEachChangeOnceAtTheNextPass) {
    writeFile(file, 1'000'000);
    TFileChangeWatcher w;
    ASSERT_TRUE(w.AddPath(file));
    Stepper s(w);
    w.Start();
    s.started();
    EXPECT_TRUE(s.changes().empty());

    // A new time, then an older one: one call each.
    setTime(file, 1'000'100);
    s.step();
    EXPECT_EQ(s.changes().size(), 1u);
    setTime(file, 999'000);
    s.step();
    EXPECT_EQ(s.changes().size(), 2u);
    // Two changes within one period: one call.
    setTime(file, 1'000'200);
    setTime(file, 1'000'300);
    s.step();
    EXPECT_EQ(s.changes().size(), 3u);
    // Nothing changed: no call.
    s.step();
    EXPECT_EQ(s.changes().size(), 3u);
    // Deleted once, recreated once more.
    ASSERT_TRUE(QFile::remove(file));
    s.step();
    s.step();
    EXPECT_EQ(s.changes().size(), 4u);
    writeFile(file, 1'000'400);
    s.step();
    ASSERT_EQ(s.changes().size(), 5u);
    EXPECT_EQ(s.changes().back(), file);

    w.Stop();
    w.Join();
    EXPECT_FALSE(Watcher().WatcherRunning.load());
}

// Under a limit on its user's tasks the system refuses the watcher's
// thread: nothing is watched, the state says so, and Stop and Join end at
// once. The user's tasks are this test's alone.
TEST_F(FileChangeWatcherTest, AWatcherTheSystemRefusesSaysItDoesNotRun) {
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody({}, {}, tandex::testing::UserOfItsOwn());
        return;
    }
    writeFile(file, 1);
    TFileChangeWatcher w;
    w.AddPath(file);
    struct rlimit unlimited;
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &unlimited), 0);
    struct rlimit limited = unlimited;
    limited.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limited), 0);
    w.Start();
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
    EXPECT_FALSE(Watcher().WatcherRunning.load());
    w.Stop();
    w.Join();
}

TEST_F(FileChangeWatcherTest, RefusesAnEleventhPath) {
    TFileChangeWatcher w;
    for (int i = 0; i < kWatchMaxPaths; ++i) EXPECT_TRUE(w.AddPath(file + QString::number(i)));
    EXPECT_FALSE(w.AddPath(file));
}

TEST_F(FileChangeWatcherTest, StopEndsTheWaitAtOnce) {
    writeFile(file, 1'000'000);
    TFileChangeWatcher w;
    w.AddPath(file);
    // The real wait on the wake event, made ten minutes long: it answers
    // true only when Stop's wake ended it, false when its time ran out.
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false;
    std::atomic<bool> woken{false};
    w.Wait = [&](int) {
        {
            const std::lock_guard lock(m);
            waiting = true;
        }
        cv.notify_all();
        woken = w.WaitForWake(600'000);
    };
    w.Start();
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return waiting; });
    }
    w.Stop();
    w.Join();
    EXPECT_TRUE(woken.load());
    EXPECT_FALSE(Watcher().WatcherRunning.load());
}

TEST_F(FileChangeWatcherTest, StopBeforeTheStartIsKept) {
    TFileChangeWatcher w;
    w.AddPath(file);
    int passes = 0;
    w.OnPathChanged = [](const QString&) {};
    // A wait that never ends by itself: a lost stop would hang here.
    w.Wait = [&](int) {
        ++passes;
        w.WaitForWake(600'000);
    };
    w.Stop();
    w.Start();
    w.Join();
    EXPECT_EQ(passes, 0);
    EXPECT_FALSE(Watcher().WatcherRunning.load());
}

TEST_F(FileChangeWatcherTest, WatchesALongPathWhole) {
    // 300 characters: cut at 255 it would name a folder above the file.
    QString folder = dir.path();
    while (folder.size() + 41 <= 270) folder += QStringLiteral("/") + QString(40, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/") + QString(300 - folder.size() - 1, QLatin1Char('f'));
    ASSERT_EQ(path.size(), 300);
    writeFile(path, 1'000'000);
    TFileChangeWatcher w;
    ASSERT_TRUE(w.AddPath(path));
    Stepper s(w);
    w.Start();
    s.started();
    setTime(path, 1'000'100);
    s.step();
    ASSERT_EQ(s.changes().size(), 1u);
    EXPECT_EQ(s.changes().front(), path);
    w.Stop();
    w.Join();
}

}  // namespace
