// The comparison loop with workers comparing file contents ahead of it,
// against the loop alone on the same real tree: the same rows, counters,
// result and log, whatever the content mode, with failures and a stop
// (built in the ThreadSanitizer tree too).

#include "jobs/folder_compare.h"

#include "access/access_slots.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "engine/pane_stores.h"
#include "jobs/content_ahead.h"
#include "jobs/local_listing.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/worker_file_table.h"
#include "jobs/run_logs.h"
#include "tests/access/as_nobody.h"
#include "tests/config/qt_print.h"
#include "tests/engine/test_document.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace fz = tandex::access;

// ---- the calls a run makes, counted -------------------------------------
// The code under test is linked into this program, so these definitions
// stand in for the C library's: each counts what it is asked and hands the
// call on (to a sanitizer's own handling where its tree has one).
namespace {

struct CallCounts {
    // Stats that found a regular file, and opens of anything but a folder.
    std::atomic<int> fileStats{0}, fileOpens{0};
    // Yields of the thread that marked itself.
    std::atomic<int> yields{0};
    // Tables a thread took for its own; of those, ones that still held
    // the descriptor the test keeps open (othersFd).
    std::atomic<int> ownTables{0}, tablesHoldingOthers{0};
    // Ranges closed at once; of those, ones that took a number that was no
    // file the closing thread had opened itself.
    std::atomic<int> rangeCloses{0}, rangesTakingOthers{0};
};
CallCounts calls;
thread_local bool yieldsCounted = false;
// The system refuses close_range altogether, as a kernel before it does.
std::atomic<bool> closeRangeRefused{false};
std::atomic<int> othersFd{-1};
// The files the thread has open by number, as its own opens and closes
// tell them (trivially destroyed: a thread's last closes come after).
constexpr int kTracked = 4096;
thread_local std::bitset<kTracked> filesOpened;

void trackClosed(int low, int high) {
    for (int fd = std::max(low, 0); fd <= high && fd < kTracked; ++fd) filesOpened.reset(size_t(fd));
}

template <class F>
F nextOf(const char* name, F sanitizers) {
    return sanitizers ? sanitizers : reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// mode is looked at only after the call filled it.
int countStat(int result, const mode_t& mode) {
    if (result == 0 && S_ISREG(mode)) calls.fileStats.fetch_add(1);
    return result;
}

int countOpen(int result, int flags) {
    if (result >= 0 && !(flags & (O_DIRECTORY | O_PATH))) {
        calls.fileOpens.fetch_add(1);
        if (result < kTracked) filesOpened.set(size_t(result));
    }
    return result;
}

mode_t modeArgument(int flags, va_list rest) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(rest, int)) : 0;
}

}  // namespace

extern "C" {
int __interceptor_fstat(int, struct stat*) __attribute__((weak));
int __interceptor_fstatat(int, const char*, struct stat*, int) __attribute__((weak));
int __interceptor_stat(const char*, struct stat*) __attribute__((weak));
int __interceptor_lstat(const char*, struct stat*) __attribute__((weak));
int __interceptor_statx(int, const char*, int, unsigned, struct statx*) __attribute__((weak));
int __interceptor_open(const char*, int, ...) __attribute__((weak));
int __interceptor_openat(int, const char*, int, ...) __attribute__((weak));
int __interceptor_sched_yield() __attribute__((weak));
int __interceptor_close(int) __attribute__((weak));
int __interceptor_close_range(unsigned, unsigned, int) __attribute__((weak));

int fstat(int fd, struct stat* st) noexcept {
    static const auto next = nextOf("fstat", __interceptor_fstat);
    return countStat(next(fd, st), st->st_mode);
}
int fstatat(int folder, const char* name, struct stat* st, int flags) noexcept {
    static const auto next = nextOf("fstatat", __interceptor_fstatat);
    return countStat(next(folder, name, st, flags), st->st_mode);
}
int stat(const char* name, struct stat* st) noexcept {
    static const auto next = nextOf("stat", __interceptor_stat);
    return countStat(next(name, st), st->st_mode);
}
int lstat(const char* name, struct stat* st) noexcept {
    static const auto next = nextOf("lstat", __interceptor_lstat);
    return countStat(next(name, st), st->st_mode);
}
int statx(int folder, const char* name, int flags, unsigned mask, struct statx* st) noexcept {
    static const auto next = nextOf("statx", __interceptor_statx);
    const int result = next(folder, name, flags, mask, st);
    return countStat(result, mode_t(result == 0 ? st->stx_mode : 0));
}
int open(const char* name, int flags, ...) {
    static const auto next = nextOf("open", __interceptor_open);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeArgument(flags, rest);
    va_end(rest);
    return countOpen(next(name, flags, mode), flags);
}
int openat(int folder, const char* name, int flags, ...) {
    static const auto next = nextOf("openat", __interceptor_openat);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeArgument(flags, rest);
    va_end(rest);
    return countOpen(next(folder, name, flags, mode), flags);
}
int close(int fd) {
    static const auto next = nextOf("close", __interceptor_close);
    const int result = next(fd);
    if (result == 0) trackClosed(fd, fd);
    return result;
}
int close_range(unsigned low, unsigned high, int flags) noexcept {
    static const auto next = nextOf("close_range", __interceptor_close_range);
    if (closeRangeRefused.load()) {
        errno = ENOSYS;
        return -1;
    }
    if (flags == 0) {
        calls.rangeCloses.fetch_add(1);
        bool others = false;
        for (unsigned fd = low; fd <= high && !others; ++fd) others = fd >= kTracked || !filesOpened.test(fd);
        if (others) calls.rangesTakingOthers.fetch_add(1);
    }
    const int result = next(low, high, flags);
    if (result != 0) return result;
    if (flags & CLOSE_RANGE_UNSHARE) {
        // The new table holds the standard three and nothing else.
        calls.ownTables.fetch_add(1);
        if (othersFd.load() >= 0 && ::fcntl(othersFd.load(), F_GETFD) != -1) calls.tablesHoldingOthers.fetch_add(1);
        filesOpened.reset();
    } else {
        trackClosed(int(low), int(std::min<unsigned>(high, kTracked)));
    }
    return result;
}
int sched_yield() noexcept {
    static const auto next = nextOf("sched_yield", __interceptor_sched_yield);
    if (yieldsCounted) calls.yields.fetch_add(1);
    return next();
}
}

namespace {

// The tasks this process has now: its threads.
rlim_t threadsNow() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return rlim_t(line.mid(8).trimmed().toULongLong());
    return 1;
}

void app() {
    static int argc = 1;
    static char name[] = "content_ahead_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

constexpr int kBlock = 32768;  // FCBufSize 0

// Stops the run when it shows the named file.
class StoppingWindow : public TCompareWindow {
public:
    explicit StoppingWindow(QString name) : name_(std::move(name)) {}
    void ShowFileName(const QString& name) override {
        if (name == name_) StopCompareRun();
    }

private:
    QString name_;
};

struct Outcome {
    QStringList rows, log;
    int compared = 0, found = 0, differences = 0, errors = 0, failed = 0, errorCode = 0;
    int readAhead = 0;
    // The first item of the walk's list the run kept.
    int released = 0;
};

void expectSame(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.compared, b.compared);
    EXPECT_EQ(a.found, b.found);
    EXPECT_EQ(a.differences, b.differences);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.failed, b.failed);
    EXPECT_EQ(a.errorCode, b.errorCode);
}

class ContentAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir_.isValid());
        saved_ = config::AppSettings();
        config::TPrgDirSources sources;
        sources.executablePath = dir_.filePath("bin/tandex");
        sources.configHome = dir_.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        auto& s = config::AppSettings();
        s.FCBufSize = 0;
        s.FCGenLog = true;
        s.FCFldFirst = true;
        s.FCChkBoth = true;
        s.ESErrorBox = false;
        makeTree();
    }
    void TearDown() override {
        fz::FZClearFaults();
        config::AppSettings() = saved_;
        ProgramRunContext().Compare().RunState = rsIdle;
        config::SetPrgDir(nullptr);
    }

    QString path(const QString& p) const { return dir_.filePath(p); }

    void write(const QString& p, const QByteArray& data) {
        QDir().mkpath(path(p).section('/', 0, -2));
        QFile f(path(p));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The same bytes on both sides, or the right one with a byte changed
    // at changeAt.
    void pair(const QString& p, const QByteArray& data, qint64 changeAt = -1) {
        write("l/" + p, data);
        QByteArray right = data;
        if (changeAt >= 0) right[changeAt] = char(right[changeAt] ^ 1);
        write("r/" + p, right);
    }
    static QByteArray bytes(qint64 n, int seed) {
        QByteArray b(n, Qt::Uninitialized);
        for (qint64 i = 0; i < n; ++i) b[i] = char((i * 131 + seed) % 251);
        return b;
    }

    void makeTree() {
        const qint64 five = 5 * kBlock + 7;
        pair("a/empty", {});
        pair("a/small", bytes(100, 1));
        pair("a/blocks", bytes(five, 2));
        pair("a/first-block-differs", bytes(five, 3), 10);
        pair("a/middle-block-differs", bytes(five, 4), 2 * kBlock + 5);
        pair("a/last-block-differs", bytes(five, 5), five - 1);
        pair("a/second-block-differs", bytes(five, 6), kBlock + 1);
        write("l/a/size-differs", bytes(200, 7));
        write("r/a/size-differs", bytes(201, 7));
        write("l/a/missing-right", bytes(50, 8));
        write("r/a/right-only", bytes(50, 9));
        for (int i = 0; i < 60; ++i) pair(QString("c/deep/f%1").arg(i), bytes(1000 + 97 * i, i), i % 9 == 4 ? i : -1);
        QDir().mkpath(path("l/b"));
        QDir().mkpath(path("r/b"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("l/b/fifo")).constData(), 0600), 0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("r/b/fifo")).constData(), 0600), 0);
        write("l/b/file-then-fifo", bytes(0, 0));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("r/b/file-then-fifo")).constData(), 0600), 0);
        pair("b/unreadable", bytes(300, 10));
        // Not for a user who may read any file anyway.
        ::chmod(QFile::encodeName(path("l/b/unreadable")).constData(), 0);
    }

    // One run of the tree; workers 0 is the loop alone.
    Outcome run(int mode, int workers, bool live, TCompareWindow* window = nullptr, int leftReadFault = 0,
                std::function<void(const QString&)> blockRead = {}) {
        config::AppSettings().FCContent = mode;
        TFolderCompareState& fc = ProgramRunContext().Compare();
        fc.RunState = rsComparing;
        fc.ContentCompareOn = true;
        fc.FCErrorCode = 0;
        fc.PreScanReport.Clear();
        // A stop of the run before aborted the access layer's work too.
        fz::FZResetAbort();
        ProgramRunContext().Walk().ResetCounters();
        doc.Stores.ClearFolderEntries();
        ProgramRunContext().Logs().OpenLog(kCompareLog, 0, 0, 0);
        engine::TScanList list(false);
        TPreScanFolder scan;
        scan.Root = path("l");
        scan.OtherRoot = path("r");
        scan.ScanList = &list;
        // The walk pauses after every entry, so the loop and the workers
        // keep catching up with it.
        scan.Sleep = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(100)); };
        scan.Start();
        if (live)
            ProgramRunContext().Walk().PreScanThrottle = true;
        else if (!walkBeside)
            scan.Join();
        // The left root takes slot 0: its n-th read from now fails.
        if (leftReadFault) fz::FZInjectFault(0, fz::foRead, leftReadFault, 23);
        TCompareRun r(doc.FolderRowMaps);
        r.ScanList = &list;
        r.LeftRoot = path("l");
        r.RightRoot = path("r");
        r.Window = window;
        r.Batch = true;
        r.ReadAheadWorkers = workers;
        r.ReadAheadAwaited = true;
        r.BlockRead = std::move(blockRead);
        r.KeepEqualRows = keepEqualRows;
        r.ReleaseReadItems = !keepEqualRows;
        r.WalkLead = walkLead;
        r.ResetCounters();
        r.ComparePair(true);
        scan.Join();
        ProgramRunContext().Walk().PreScanThrottle = false;
        fz::FZClearFaults();

        Outcome o;
        auto& st = doc.Stores;
        for (int i = 0; i < st.FolderEntryCount; ++i) {
            const engine::TFolderEntry* l = st.FolderEntries[1][i];
            const engine::TFolderEntry* rr = st.FolderEntries[2][i];
            o.rows << (l->Empty ? "-" : l->Path) + "|" + (rr->Empty ? "-" : rr->Path) + "|" +
                          QString::number(l->Status) + QString::number(rr->Status) +
                          (l->Differs || rr->Differs ? "*" : "");
        }
        o.compared = r.FilesCompared;
        o.found = r.FilesFoundRight;
        o.differences = r.Differences;
        o.errors = r.Errors;
        o.failed = r.FailedFiles;
        o.errorCode = fc.FCErrorCode;
        o.readAhead = r.FilesReadAhead;
        o.released = list.Released();
        ProgramRunContext().Logs().CloseLog(kCompareLog);
        QFile f(LogFilePath(kCompareLog));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n"))
            if (!line.contains("Time") && !line.contains("time")) o.log << line;
        return o;
    }

    QTemporaryDir dir_;
    config::TAppSettings saved_;
    // A script's run: rows of differences only, the list let go behind it.
    bool keepEqualRows = true;
    int walkLead = 8 * engine::TScanList::kChunkItems;
    // Not live: the loop starts beside the walk, not after it.
    bool walkBeside = false;
    engine::testing::TestDocument doc;
};

TEST_F(ContentAheadTest, WorkersGiveTheLoopsRowsCountersAndLogInEveryMode) {
    struct Case {
        int mode;
        bool live;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{5, false}, Case{8, false},
                         Case{8, true}, Case{3, true}}) {
        SCOPED_TRACE(QString("mode %1%2").arg(c.mode).arg(c.live ? " beside a live walk" : "").toStdString());
        const Outcome alone = run(c.mode, 0, c.live);
        const Outcome ahead = run(c.mode, 3, c.live);
        expectSame(ahead, alone);
        EXPECT_EQ(alone.readAhead, 0);
        // Every regular pair of equal sizes but the first file and the
        // unreadable one (for a user who may not read it).
        EXPECT_GE(ahead.readAhead, 60 + 6 - 1 - 1);
        // A FIFO is never opened, and a file against one is a kind apart.
        EXPECT_TRUE(alone.rows.contains("b/fifo|b/fifo|00")) << qPrintable(alone.rows.join('\n'));
        EXPECT_TRUE(alone.rows.contains("b/file-then-fifo|b/file-then-fifo|00*"));
        EXPECT_TRUE(alone.rows.contains("a/missing-right|a/missing-right|02*"));
        // The first block alone, and every tenth of six, miss the change.
        EXPECT_EQ(alone.rows.contains("a/last-block-differs|a/last-block-differs|00*"), c.mode != 1 && c.mode != 5);
        EXPECT_TRUE(alone.rows.contains("a/first-block-differs|a/first-block-differs|00*"));
    }
}

// A script's run lets the walk's items go as it and the workers are done
// with them, and keeps the walk a stretch ahead of it at most, so that its
// memory follows what is ahead of it: the rows, the counters and the log
// stay those of a run that keeps its list, with the workers on or not.
TEST_F(ContentAheadTest, AScriptsRunLetsTheListGoBehindItWithTheSameResult) {
    // Past two chunks of items: the first goes when the loop is past the
    // second's start and every worker past the first.
    for (int d = 0; d < 85; ++d)
        for (int f = 0; f < 100; ++f)
            pair(QString("big/d%1/f%2").arg(d).arg(f), QByteArray::number(d * 100 + f), f == 50 ? 0 : -1);
    keepEqualRows = false;
    // Two chunks: the walk, at its own pace beside the loop, waits for it.
    walkLead = 2 * engine::TScanList::kChunkItems;
    walkBeside = true;
    const Outcome alone = run(8, 0, false);
    walkBeside = false;
    // Live: the loop and the workers come up behind the walk.
    const Outcome ahead = run(8, 3, true);
    keepEqualRows = true;
    const Outcome kept = run(8, 3, false);
    expectSame(alone, ahead);
    EXPECT_EQ(ahead.log, kept.log);
    EXPECT_EQ(ahead.compared, kept.compared);
    EXPECT_EQ(ahead.differences, kept.differences);
    EXPECT_EQ(ahead.errors, kept.errors);
    for (const QString& row : kept.rows) {
        if (!row.endsWith('*')) continue;
        EXPECT_TRUE(ahead.rows.contains(row)) << qPrintable(row);
    }
    EXPECT_GE(alone.released, engine::TScanList::kChunkItems);
    EXPECT_GE(ahead.released, engine::TScanList::kChunkItems);
    EXPECT_EQ(kept.released, 0);
    EXPECT_GE(ahead.readAhead, 8500 - 1);

    // Stopped while the walk waits for it, the run lets the walk go on to
    // its end (a script's run reports what the walk found after the loop).
    keepEqualRows = false;
    walkBeside = true;
    StoppingWindow stopping("f20");
    const Outcome stopped = run(8, 3, false, &stopping);
    EXPECT_EQ(ProgramRunContext().Compare().RunState.load(), rsStopped);
    EXPECT_LT(stopped.compared, 8500);
}

TEST_F(ContentAheadTest, AFailedReadTakesTheLoopsErrorPathWithTheWorkersOn) {
    for (const int fault : {1, 3}) {
        SCOPED_TRACE(fault);
        const Outcome alone = run(8, 0, false, nullptr, fault);
        const Outcome ahead = run(8, 3, false, nullptr, fault);
        expectSame(ahead, alone);
        EXPECT_GE(alone.errors, 1);
        EXPECT_GT(ahead.readAhead, 0);
    }
    if (::geteuid() != 0) {
        // Without a fault armed, the unreadable file alone fails.
        const Outcome alone = run(8, 0, false);
        const Outcome ahead = run(8, 3, false);
        EXPECT_EQ(alone.errors, 1);
        expectSame(ahead, alone);
    }
}

TEST_F(ContentAheadTest, AStopEndsTheRunWhereTheLoopAloneEndsIt) {
    for (const char* at : {"f2", "blocks"}) {
        SCOPED_TRACE(at);
        StoppingWindow plain(at), ahead(at);
        const Outcome a = run(8, 0, false, &plain);
        const Outcome b = run(8, 3, false, &ahead);
        expectSame(b, a);
        EXPECT_LT(a.compared, 60);
        EXPECT_EQ(ProgramRunContext().Compare().RunState.load(), rsStopped);
    }
}

// A file written, replaced by a rename or cut while the run reads it, on
// either side, is never "equal": not when it changes while its own blocks
// are read (by a worker, or by the loop alone), nor when it changes after
// the walk listed it and before it is opened. The change is made from the
// read path itself, after a block of the file (or of the file before it).
TEST_F(ContentAheadTest, AFileThatChangesWhileTheRunReadsItIsNeverEqual) {
    const qint64 size = 5 * kBlock + 7;
    // Each change keeps the file's time, as a tool that puts it back does.
    const std::function<void(const QString&)> changes[] = {
        [](const QString& p) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("+");
        },
        [&](const QString& p) {
            // An editor's save: a new file renamed over the old one.
            QFile f(p + ".new");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes(size, 40) + "+");
            f.close();
            ASSERT_EQ(::rename(QFile::encodeName(p + ".new").constData(), QFile::encodeName(p).constData()), 0);
        },
        [](const QString& p) { ASSERT_EQ(::truncate(QFile::encodeName(p).constData(), kBlock + 3), 0); },
        [](const QString& p) {
            // The same size, a byte in the block read first.
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(5);
            f.write("#");
        },
        [](const QString& p) {
            // No regular file any more: a FIFO that nobody writes.
            const QByteArray name = QFile::encodeName(p);
            ASSERT_EQ(::unlink(name.constData()), 0);
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        },
        [&](const QString& p) {
            // A save by rename over a file with another link outside the
            // trees: the file that was opened is still linked, unchanged.
            const QByteArray other = QFile::encodeName(path("victim-link"));
            ::unlink(other.constData());
            ASSERT_EQ(::link(QFile::encodeName(p).constData(), other.constData()), 0);
            QFile f(p + ".new");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes(size, 40) + "+");
            f.close();
            ASSERT_EQ(::rename(QFile::encodeName(p + ".new").constData(), QFile::encodeName(p).constData()), 0);
        },
    };
    const char* names[] = {"append", "rename", "truncate", "overwrite", "fifo", "rename, linked elsewhere"};
    constexpr int fifo = 4;
    for (int change = 0; change < 6; ++change) {
        for (const char* side : {"l/", "r/"}) {
            for (const bool ownRead : {true, false}) {
                // The loop alone, and one worker (which takes the files in
                // order) or three.
                for (const int workers : {0, ownRead ? 3 : 1}) {
                    SCOPED_TRACE(QString("%1 on %2 %3, %4 workers")
                                     .arg(names[change], side, ownRead ? "during its read" : "before its open")
                                     .arg(workers)
                                     .toStdString());
                    pair("x/a", bytes(2 * kBlock, 41));
                    // A FIFO left by the case before would hold the write.
                    for (const char* s : {"l/", "r/"}) QFile::remove(path(QString(s) + "x/victim"));
                    pair("x/victim", bytes(size, 40));
                    const QString victim = path(QString(side) + "x/victim");
                    struct stat listed;
                    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &listed), 0);
                    std::atomic<bool> done{false};
                    const QString trigger = ownRead ? "/l/x/victim" : "/l/x/a";
                    const Outcome o = run(cmWhole, workers, false, nullptr, 0, [&](const QString& leftPath) {
                        if (!leftPath.endsWith(trigger) || done.exchange(true)) return;
                        changes[change](victim);
                        const timespec times[2] = {listed.st_atim, listed.st_mtim};
                        ::utimensat(AT_FDCWD, QFile::encodeName(victim).constData(), times, 0);
                    });
                    EXPECT_TRUE(done.load());
                    EXPECT_TRUE(o.rows.contains("x/a|x/a|00"));
                    const QStringList victimRows = o.rows.filter(QRegularExpression("^x/victim\\|"));
                    ASSERT_EQ(victimRows.size(), 1) << qPrintable(o.rows.join('\n'));
                    EXPECT_TRUE(victimRows[0].endsWith('*')) << qPrintable(victimRows[0]);
                    // A FIFO differs however it is met: as a file changed
                    // under an open, or as one that cannot be read (an error)
                    // or of another kind, as the loop opens it afresh.
                    if (change != fifo) {
                        EXPECT_EQ(victimRows[0], "x/victim|x/victim|00*");
                        EXPECT_EQ(o.errors, 0);
                    }
                }
            }
        }
    }
}

// Under a limit on its user's tasks the system refuses the workers, all of
// them or the ones past the first few (and the walk's thread): the run
// goes on with those it got, or with the loop alone, to the same rows,
// counts and log. The user's tasks are this test's only, so the limit is
// counted from its own threads.
TEST_F(ContentAheadTest, WorkersTheSystemRefusesLeaveTheirFilesToTheLoop) {
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody({}, {}, tandex::testing::UserOfItsOwn());
        return;
    }
    const Outcome alone = run(8, 0, false);
    struct rlimit unlimited;
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &unlimited), 0);
    for (const rlim_t more : {0, 1, 2}) {
        SCOPED_TRACE(more);
        struct rlimit limited = unlimited;
        limited.rlim_cur = threadsNow() + more;
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limited), 0);
        const Outcome ahead = run(8, 3, false);
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
        expectSame(ahead, alone);
        if (more == 0) {
            EXPECT_EQ(ahead.readAhead, 0);
        }
    }
    // The workers the run got, never more than the system let it have.
    struct rlimit limited = unlimited;
    limited.rlim_cur = threadsNow();
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limited), 0);
    engine::TScanList list(false);
    TContentAhead::Setup s;
    s.List = &list;
    s.Workers = 3;
    s.AwaitWorkers = true;
    {
        TContentAhead none(s);
        EXPECT_EQ(none.Workers(), 0);
        // Nobody takes the item: the loop does it rather than wait.
        TAheadVerdict v;
        EXPECT_FALSE(none.Take(0, v));
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
}

// Memory that runs out in the loop ends the run with an exception: the
// workers end before it leaves the run, so that none outlives the list it
// reads, which its owner frees as the exception passes.
TEST_F(ContentAheadTest, AnExceptionInTheLoopEndsTheWorkersBeforeTheListGoes) {
    struct FailingWindow : TCompareWindow {
        bool sawWorkers = false;
        int files = 0;
        TCompareRun* run = nullptr;
        // Told after every file.
        void SetTotalProgress(qint64) override {
            if (++files < 30) return;
            sawWorkers = run->ReadingAhead();
            throw std::bad_alloc();
        }
    } window;
    fz::FZResetAbort();
    ProgramRunContext().Compare().RunState = rsComparing;
    ProgramRunContext().Compare().ContentCompareOn = true;
    config::AppSettings().FCContent = cmWhole;
    ProgramRunContext().Walk().ResetCounters();
    doc.Stores.ClearFolderEntries();
    TCompareRun r(doc.FolderRowMaps);
    window.run = &r;
    {
        engine::TScanList list(false);
        TPreScanFolder scan;
        scan.Root = path("l");
        scan.OtherRoot = path("r");
        scan.ScanList = &list;
        scan.Start();
        scan.Join();
        r.ScanList = &list;
        r.LeftRoot = path("l");
        r.RightRoot = path("r");
        r.Window = &window;
        r.Batch = true;
        r.ReadAheadWorkers = 3;
        r.ResetCounters();
        EXPECT_THROW(r.ComparePair(true), std::bad_alloc);
        EXPECT_TRUE(window.sawWorkers);
        EXPECT_FALSE(r.ReadingAhead());
    }
    r.ScanList = nullptr;
}

// What escapes a worker outside its file (here its trace hook) may leave
// the item it took unfinished: the loop gets the failure, never a wait for
// ever nor a verdict after it, and the loop's end throws it when no later
// item did.
TEST_F(ContentAheadTest, AWorkerThatThrowsFailsTheRunRatherThanHangIt) {
    pair("x/a", bytes(3, 1));
    pair("x/b", bytes(5, 2));
    engine::TScanList list(false);
    const QString folder = path("l/x/");
    engine::AddScanFolderItem(path("l/").size() + 1, QString(), path("r/x/"), list, folder);
    engine::AddScanFileItem(0, folder, "a", list, 3, 0);
    engine::AddScanFileItem(0, folder, "b", list, 5, 0);
    struct Case {
        int index;
        int event;
    };
    for (const Case& c : {Case{1, TContentAhead::teTaken}, Case{1, TContentAhead::teFinished},
                          Case{2, TContentAhead::teFinished}}) {
        SCOPED_TRACE(c.index * 10 + c.event);
        TContentAhead::Setup s;
        s.List = &list;
        s.RightRoot = path("r/");
        s.Position = int(path("l/").size()) + 1;
        s.Mode = cmWhole;
        s.BlockSize = kBlock;
        s.From = 1;
        s.Workers = 1;
        s.AwaitWorkers = true;
        s.Trace = [&](int index, int event) {
            if (index == c.index && event == c.event) throw std::runtime_error("trace");
        };
        TContentAhead ahead(s);
        ASSERT_EQ(ahead.Workers(), 1);
        TAheadVerdict v;
        EXPECT_THROW(
            {
                // The worker may have ended before the loop asks for the
                // item it finished.
                ahead.Take(1, v);
                ahead.Take(2, v);
                ahead.End();
            },
            std::runtime_error);
    }
}

// A worker stopped by the system on an item the loop never asks about (a
// folder item) while the loop goes a whole window on: the item a window
// later, in the same slot, keeps its verdict, and the loop gets it instead
// of waiting for it forever.
TEST_F(ContentAheadTest, AWorkerAWindowBehindKeepsItsSlotUntilItEnds) {
    pair("w/a", bytes(3, 1));
    pair("w/b", bytes(5, 2));
    engine::TScanList list(false);
    const QString folder = path("l/w/");
    engine::AddScanFolderItem(path("l/").size() + 1, QString(), path("r/w/"), list, folder);
    engine::AddScanFileItem(0, folder, "a", list, 3, 0);
    engine::AddScanFileItem(0, folder, "b", list, 5, 0);

    std::mutex m;
    std::condition_variable changed;
    bool released = false, secondAtSlot = false, firstEnded = false;
    TContentAhead::Setup s;
    s.List = &list;
    s.RightRoot = path("r/");
    s.Position = int(path("l/").size()) + 1;
    s.Mode = cmWhole;
    s.BlockSize = kBlock;
    s.Workers = 2;
    s.Window = 2;
    s.AwaitWorkers = true;
    s.Trace = [&](int index, int event) {
        std::unique_lock lock(m);
        if (index == 0 && event == TContentAhead::teTaken) changed.wait(lock, [&] { return released; });
        // Item 2 shares item 0's slot: its worker has finished into it, or
        // waits for it.
        if (index == 2 && event != TContentAhead::teTaken) secondAtSlot = true;
        if (index == 0 && (event == TContentAhead::teFinished || event == TContentAhead::teLeft)) firstEnded = true;
        changed.notify_all();
    };
    TContentAhead ahead(s);
    TAheadVerdict v;
    ASSERT_TRUE(ahead.Take(1, v));
    EXPECT_EQ(v.RightSize, 3);
    {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return secondAtSlot; });
        released = true;
        changed.notify_all();
        // The held worker's end comes before the loop asks for item 2.
        changed.wait(lock, [&] { return firstEnded; });
    }
    ASSERT_TRUE(ahead.Take(2, v));
    EXPECT_EQ(v.RightSize, 5);
}


// A loop that has caught up with the walk takes each item as it is listed.
// Idle workers woken for the one item listed past it only took it from the
// loop, at a wake and a sleep each (on the Python library, 37,000 futex
// calls a run against diff's none); they are woken once the walk is a run
// of items ahead, and then they read ahead as before.
TEST_F(ContentAheadTest, IdleWorkersAreNotWokenForEachItemTheWalkLists) {
    engine::TScanList list(false);
    const QString folder = path("l/y/");
    std::mutex m;
    std::condition_variable changed;
    int idles = 0, taken = 0, wakes = 0;
    TContentAhead::Setup s;
    s.List = &list;
    s.RightRoot = path("r/");
    s.Position = int(path("l/").size()) + 1;
    s.Mode = cmWhole;
    s.BlockSize = kBlock;
    s.Workers = 1;
    s.Trace = [&](int, int event) {
        const std::lock_guard lock(m);
        idles += event == TContentAhead::teIdle;
        taken += event == TContentAhead::teTaken;
        wakes += event == TContentAhead::teWakes;
        changed.notify_all();
    };
    TContentAhead ahead(s);
    ASSERT_EQ(ahead.Workers(), 1);
    // A worker that took an item is asleep again before the walk goes on.
    const auto settled = [&] {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return idles >= 1 + taken; });
    };
    settled();
    TAheadVerdict v;
    int next = 0;
    for (int step = 0; step < 50; ++step) {
        // The walk lists two files; the loop comes to the first at once.
        for (int i = 0; i < 2; ++i) engine::AddScanFileItem(0, folder, QString::number(next + i), list, 1, 0);
        ahead.Take(next, v);
        ahead.Take(next + 1, v);
        next += 2;
        settled();
    }
    {
        const std::lock_guard lock(m);
        EXPECT_EQ(wakes, 0);
    }
    // A walk a run of items ahead wakes them.
    for (int i = 0; i < 64; ++i) engine::AddScanFileItem(0, folder, QString::number(next + i), list, 1, 0);
    for (int i = 0; i < 64; ++i) ahead.Take(next + i, v);
    {
        const std::lock_guard lock(m);
        EXPECT_GE(wakes, 1);
    }
    ahead.End();
}

// A worker counted idle may find work and leave before the loop, which
// saw it idle, has the lock to wake it. That wake went to nobody and stayed
// "sent": no later one came, the workers slept for the rest of the run and
// the loop did every file alone (half the runs of a 70,000-file tree took
// three times as long). Here the worker leaves just then; the next time it
// sleeps, the loop must wake it again when the window has room, or the loop
// waits for an item nobody takes.
TEST_F(ContentAheadTest, AWakeThatFindsNoSleeperDoesNotKeepTheNextOneBack) {
    engine::TScanList list(false);
    const QString folder = path("l/z/");
    engine::AddScanFolderItem(path("l/").size() + 1, QString(), path("r/z/"), list, folder);
    for (int i = 1; i < 16; ++i) engine::AddScanFileItem(0, folder, QString::number(i), list, 1, 0);

    std::mutex m;
    std::condition_variable changed;
    int idles = 0;
    bool woken = false, firstWakeDone = false;
    TContentAhead::Setup s;
    s.List = &list;
    s.RightRoot = path("r/");
    s.Position = int(path("l/").size()) + 1;
    s.Mode = cmWhole;
    s.BlockSize = kBlock;
    s.Workers = 1;
    s.Window = 4;  // idle workers are woken with 2 slots free
    s.AwaitWorkers = true;
    s.Trace = [&](int index, int event) {
        std::unique_lock lock(m);
        if (event == TContentAhead::teIdle) {
            ++idles;
            changed.notify_all();
            // The first time, it stays counted until the loop is about to
            // wake it, then finds the room and leaves.
            if (idles == 1) changed.wait(lock, [&] { return woken; });
        } else if (event == TContentAhead::teWakes && !woken) {
            woken = true;
            changed.notify_all();
        } else if (event == TContentAhead::teTaken && index == 4) {
            // Not before the loop's first wake is over.
            changed.wait(lock, [&] { return firstWakeDone; });
        }
    };
    TContentAhead ahead(s);
    ASSERT_EQ(ahead.Workers(), 1);
    const auto waitFor = [&](const auto& done) {
        std::unique_lock lock(m);
        changed.wait(lock, done);
    };
    TAheadVerdict v;
    // Items 0 to 3 fill the window; the worker sleeps at 4.
    waitFor([&] { return idles == 1; });
    for (int i = 0; i <= 2; ++i) ahead.Take(i, v);
    {
        const std::lock_guard lock(m);
        ASSERT_TRUE(woken);
        firstWakeDone = true;
        changed.notify_all();
    }
    // The worker takes 4 and 5 and sleeps at 6, in the wait.
    waitFor([&] { return idles == 2; });
    ASSERT_EQ(ahead.IdleWorkers(), 1);
    for (int i = 3; i < list.Count(); ++i) ahead.Take(i, v);
    ahead.End();
}

// What a pair of small equal files costs in file calls, the folders' set
// aside: each side opened once, and a stat only where an answer needs one,
// none taken twice: the walk's of the left file, the right file's at its
// open (its size, time and kind), and one of each side after the read,
// which tells a file changed or replaced meanwhile from the one opened.
// The loop alone looks at the left file at its open too, where it finds it
// regular before it reads it. Counted as what a folder of 24 pairs costs
// beyond one of 8.
TEST_F(ContentAheadTest, AnEqualPairCostsOneOpenASideAndNoStatTwice) {
    struct Case {
        int workers;
        int stats;
    };
    // What the first run of the program costs once is nobody's pair.
    run(8, 0, false);
    for (const Case c : {Case{0, 5}, Case{2, 4}}) {
        SCOPED_TRACE(c.workers);
        const auto costOf = [&](int pairs) {
            for (int i = 0; i < pairs; ++i) pair(QString("n/f%1").arg(i), bytes(500 + i, i));
            const int stats = calls.fileStats.load(), opens = calls.fileOpens.load();
            run(8, c.workers, false);
            return std::pair{calls.fileStats.load() - stats, calls.fileOpens.load() - opens};
        };
        const auto few = costOf(8);
        const auto more = costOf(24);
        EXPECT_EQ(more.first - few.first, 16 * c.stats);
        EXPECT_EQ(more.second - few.second, 16 * 2);
        ASSERT_TRUE(QDir(path("l/n")).removeRecursively() && QDir(path("r/n")).removeRecursively());
    }
}

// On a tree of small files the loop waits for the workers again and again.
// A wait that yields its core first hands it, where the run has fewer
// cores than threads, to whatever else is ready rather than to the worker
// it waits for, and costs a call each time: the loop sleeps at once. The
// worker is held until the loop sleeps.
TEST_F(ContentAheadTest, TheLoopsWaitForAWorkerSleepsWithoutYieldingItsCore) {
    engine::TScanList list(false);
    engine::AddScanFileItem(0, path("l/w/"), "held", list, 1, 0);
    const pid_t loop = ::gettid();
    const auto loopSleeps = [&] {
        QFile f(QString("/proc/self/task/%1/stat").arg(loop));
        if (!f.open(QIODevice::ReadOnly)) return false;
        // The state follows the name, which ends with the last ')'.
        const QByteArray line = f.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && line.mid(end + 2, 1) == "S";
    };
    std::mutex m;
    std::condition_variable changed;
    bool released = false;
    TContentAhead::Setup s;
    s.List = &list;
    s.RightRoot = path("r/");
    s.Position = int(path("l/").size()) + 1;
    s.Mode = cmWhole;
    s.BlockSize = kBlock;
    s.Workers = 1;
    s.AwaitWorkers = true;
    s.Trace = [&](int, int event) {
        if (event != TContentAhead::teTaken) return;
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return released; });
    };
    TContentAhead ahead(s);
    ASSERT_EQ(ahead.Workers(), 1);
    std::thread releaser([&] {
        while (!loopSleeps()) std::this_thread::yield();
        const std::lock_guard lock(m);
        released = true;
        changed.notify_all();
    });
    yieldsCounted = true;
    const int before = calls.yields.load();
    TAheadVerdict v;
    ahead.Take(0, v);
    yieldsCounted = false;
    releaser.join();
    EXPECT_EQ(calls.yields.load() - before, 0);
    ahead.End();
}

}  // namespace

// A worker reads through a table of its own: it holds none of the
// process's descriptors, and every range it closes at once is files it
// opened itself. Where the system refuses such a table, or any range
// close (a kernel before them), the workers share the process's table and
// close each file by itself, to the same rows, counts and log.
TEST_F(ContentAheadTest, WorkersCloseOnlyTheirOwnFilesWithOrWithoutATableOfTheirOwn) {
    const Outcome alone = run(8, 0, false);
    const int process = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(process, 0);
    othersFd.store(process);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "given");
        closeRangeRefused.store(refused);
        const int tables = calls.ownTables.load(), holding = calls.tablesHoldingOthers.load();
        const int ranges = calls.rangeCloses.load(), taking = calls.rangesTakingOthers.load();
        const Outcome ahead = run(8, 3, false);
        closeRangeRefused.store(false);
        expectSame(ahead, alone);
        EXPECT_GT(ahead.readAhead, 0);
        EXPECT_EQ(calls.tablesHoldingOthers.load() - holding, 0);
        EXPECT_EQ(calls.rangesTakingOthers.load() - taking, 0);
        if (refused || TANDEX_THREAD_CHECKED) {
            EXPECT_EQ(calls.ownTables.load() - tables, 0);
            EXPECT_EQ(calls.rangeCloses.load() - ranges, 0);
        } else {
            EXPECT_EQ(calls.ownTables.load() - tables, 3);
            EXPECT_GT(calls.rangeCloses.load() - ranges, 0);
        }
        EXPECT_NE(::fcntl(process, F_GETFD), -1);
    }
    othersFd.store(-1);
    ::close(process);
}

// The workers close a run's files together: whatever the numbers handed
// over, every one of them ends closed, and a descriptor between them that
// was not handed over (the process's own) stays open.
TEST(ClosingBatchTest, ClosesEveryFileHandedOverAndNoOtherDescriptor) {
    const auto openOne = [] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); };
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    struct Case {
        const char* name;
        int files;
        // Every other file is kept back from the batch: the process's own.
        bool othersBetween;
        // A thread sharing its table closes each file as it is handed over.
        bool batched = true;
    };
    for (const Case c : {Case{"one file", 1, false}, Case{"a run of files", 20, false},
                         Case{"files with others between", 9, true},
                         Case{"more files than the room", ClosingBatch::kRoom + 3, false},
                         Case{"a shared table's files", 9, true, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<int> handed, kept;
        {
            // All open before any is handed over: no number is taken twice.
            std::vector<int> opened;
            for (int i = 0; i < c.files; ++i) {
                opened.push_back(openOne());
                ASSERT_GE(opened.back(), 0);
            }
            ClosingBatch batch(c.batched);
            for (int i = 0; i < c.files; ++i) {
                const int fd = opened[size_t(i)];
                const bool keep = c.othersBetween && i % 2 == 1;
                (keep ? kept : handed).push_back(fd);
                if (keep) continue;
                batch.Add(fd);
                if (!c.batched) {
                    EXPECT_FALSE(isOpen(fd));
                }
                // A full batch made room by closing what it held.
                if (handed.size() == size_t(ClosingBatch::kRoom) + 1) {
                    for (size_t h = 0; h < size_t(ClosingBatch::kRoom); ++h) {
                        EXPECT_FALSE(isOpen(handed[h])) << h;
                    }
                }
            }
            batch.Flush();
            for (const int fd : handed) EXPECT_FALSE(isOpen(fd)) << fd;
            for (const int fd : kept) EXPECT_TRUE(isOpen(fd)) << fd;
            // Its end closes what came after the last flush.
            const int late = openOne();
            ASSERT_GE(late, 0);
            batch.Add(late);
            handed.push_back(late);
        }
        EXPECT_FALSE(isOpen(handed.back()));
        for (const int fd : kept) {
            EXPECT_TRUE(isOpen(fd)) << fd;
            ::close(fd);
        }
    }
}
