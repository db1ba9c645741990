// The copy engine with its writer thread on real files in temporary
// folders (built in the ThreadSanitizer tree too). Every copy is compared
// byte for byte and by its last-write time; faults come from the access
// layer's seam: the reader's slot is 0, the writer's 1.

#include "jobs/copy_engine.h"

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/local_files.h"
#include "config/app_settings.h"
#include "config/file_flush.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "jobs/job_seams.h"
#include "jobs/run_logs.h"
#include "tests/access/as_nobody.h"
#include "tests/jobs/copy_test_host.h"
#include "tests/jobs/odd_names.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <deque>
#include <map>
#include <vector>
#include <functional>
#include <mutex>

using namespace tandex::jobs;

namespace acc = tandex::access;
namespace config = tandex::config;
using tandex::testing::CopyEngineFixture;
using tandex::testing::ScriptedErrorDialog;
using tandex::testing::ScriptedHost;
using tandex::testing::pattern;
using tandex::testing::TurnPump;

namespace {

class CopyEngineTest : public CopyEngineFixture {
public:

    void put(const QString& path, const QByteArray& data, qint64 mtime = 1500000000) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static int modeOf(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    static void chmodTo(const QString& path, int mode) { ::chmod(QFile::encodeName(path).constData(), mode_t(mode)); }
    static qint64 mtime(const QString& path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }

    // One job per name, source and destination folders as given.
    void run(const QStringList& names, const QString& dstFolder = {}) {
        engine.Prepare(1);
        for (int i = 0; i < names.size(); ++i) {
            const qint64 size = QFileInfo(src() + names[i]).size();
            engine.TotalBytes += size;
            engine.AddJob(
                {src(), names[i], dstFolder.isEmpty() ? dst() : dstFolder, names[i], size, 10 + i});
        }
        engine.Execute(1, dst());
    }
    QString log() { return QString::fromLatin1(read(LogFilePath(kCopyLog))); }
    int logCount(const QString& text) { return log().count(text); }
    // The copy's bytes and time equal its source's.
    void expectCopied(const QString& name, const QString& dstFolder = {}) {
        const QString d = (dstFolder.isEmpty() ? dst() : dstFolder) + name;
        EXPECT_EQ(read(d), read(src() + name)) << name.toStdString();
        EXPECT_EQ(mtime(d), mtime(src() + name)) << name.toStdString();
    }
    QStringList dstEntries() { return QDir(dst()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

};

// Work that takes a while and tells the copy engine nothing: a reader that
// looked at the writer after a time would wake meanwhile.
quint64 workTheReaderIsNotToldOf() {
    volatile int rounds = 100000000;
    quint64 x = 1;
    for (int i = 0; i < rounds; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return x;
}

// A wait of the reader seen from a thread of the test's own: once every
// event of ready() came (told by notify()), it takes what was written and
// how often the reader woke, lets workTheReaderIsNotToldOf go by, takes
// both again and then hands act to the reader's thread as a click of the
// window would come: the reader turns the application's events while it
// waits, which the probe's pump lets it do.
class WaitProbe {
public:
    WaitProbe(TCopyEngine& engine, std::function<bool()> ready, std::function<void()> act)
        : engine_(engine), ready_(std::move(ready)), act_(std::move(act)) {
        // The act comes as a click does: the pump's wait ends, and the
        // turn acts on the reader's thread.
        pump.onTurn = [this] {
            if (acting_.exchange(false)) act_();
            if (onTurn) onTurn();
        };
        config::setEventPump(&pump);
        helper_ = std::thread([this] { watch(); });
    }
    ~WaitProbe() {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        helper_.join();
        config::setEventPump(nullptr);
    }
    // Any thread, after what ready() looks at changed; never blocks.
    void notify() {
        { const std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

    std::atomic<qint64> early{-1}, late{-1};
    std::atomic<int> wakes{-1};
    std::atomic<quint64> worked{0};
    TurnPump pump;
    // Also called at each turn of the reader's pump.
    std::function<void()> onTurn;

private:
    void watch() {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return quit_ || ready_(); });
            if (quit_) return;
        }
        early = engine_.TotalBytesWritten.load();
        const int before = engine_.ReaderWakes.load();
        worked = workTheReaderIsNotToldOf();
        late = engine_.TotalBytesWritten.load();
        wakes = engine_.ReaderWakes.load() - before;
        acting_ = true;
        pump.wake();
    }

    TCopyEngine& engine_;
    std::function<bool()> ready_;
    std::function<void()> act_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;
    std::atomic<bool> acting_{false};
    std::thread helper_;
};

// Pauses once pauseWhen() holds, on the reader's thread; the probe acts
// once the reader is in its pause and the writer blocks: Continue, or
// Cancel so many times.
struct PauseDrill {
    PauseDrill(TCopyEngine& engine, ScriptedHost& host, int cancels, std::function<bool()> pauseWhen)
        : host_(host), engine_(engine),
          probe(engine, [this] { return paused_.load() && writerHeld_.load(); },
                [&engine, cancels] {
                    if (cancels == 0) engine.SetPauseRequest(false);
                    for (int i = 0; i < cancels; ++i) engine.Cancel();
                }) {
        // Asked whenever the reader looks in, as its waits see the writer's
        // steps, and after each step the writer made: on a busy machine the
        // writer may take every step before the reader looks in once.
        host.onMessages = [this, &engine, pauseWhen] {
            if (pauseWhen() && !requested_.exchange(true)) engine.SetPauseRequest(true);
        };
        probe.onTurn = host.onMessages;
        engine.OnWriterStep = host.onMessages;
        host.onPause = [this](bool on) {
            if (!on) return;
            paused_ = true;
            probe.notify();
        };
        // The request wakes a writer that waits already: it looks and
        // blocks again, as one that runs does at its next step.
        engine.OnWriterWaits = [this, &engine] {
            if (!engine.PauseRequested() || writerHeld_.exchange(true)) return;
            probe.notify();
        };
    }
    ~PauseDrill() {
        host_.onMessages = nullptr;
        host_.onPause = nullptr;
        engine_.OnWriterWaits = nullptr;
        engine_.OnWriterStep = nullptr;
    }

    ScriptedHost& host_;
    TCopyEngine& engine_;
    std::atomic<bool> requested_{false}, paused_{false}, writerHeld_{false};
    WaitProbe probe;
};

TEST_F(CopyEngineTest, SizesAndRingShapesCopyEveryByteWithTheSourcesTime) {
    struct Case {
        qint64 size;
        int bufIdx, numBuf;
    } cases[] = {
        {0, 0, 8}, {1, 0, 8}, {32768, 0, 8}, {3 * 32768, 0, 8}, {1048576, 0, 8}, {100001, 0, 1}, {1048576, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QDir(dst()).removeRecursively();
        config::AppSettings().CSBufSize = c.bufIdx;
        config::AppSettings().CSNumDatBuf = c.numBuf;
        put(src() + "f", pattern(c.size, char(c.size)));
        host.marked.clear();
        run({"f"});
        expectCopied("f");
        EXPECT_EQ(engine.FilesCopied.load(), 1);
        EXPECT_EQ(host.marked, QStringList({"10/1", "-1/3"}));
        EXPECT_EQ(logCount("COPY-RESULT: OK! FileSize: "), 1);
        EXPECT_EQ(dstEntries(), QStringList({"f"}));
    }
}

// New files take their names a few at a time behind the writer: however
// many there are, each is named once under its own name with its result,
// and a later file of the same name replaces the earlier one (keeping its
// bits, as a replaced file does) rather than racing it for the name.
TEST_F(CopyEngineTest, NewFilesNamedBehindTheWriterEachTakeTheirOwnNameInOrder) {
    const struct {
        int files;
        int repeatAt;  // this job goes to f0 as well; -1: none does
    } cases[] = {{1, -1}, {16, -1}, {17, -1}, {64, -1}, {65, -1}, {150, -1}, {40, 1}, {150, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 files, f0 again at %2").arg(c.files).arg(c.repeatAt).toStdString());
        QDir(dst()).removeRecursively();
        QDir(src()).removeRecursively();
        QStringList names, expected;
        for (int i = 0; i < c.files; ++i) {
            names << QString("f%1").arg(i, 3, 10, QChar('0'));
            put(src() + names.last(), pattern(100 + 37 * i, char(i)));
            if (i != c.repeatAt) expected << names.last();
        }
        chmodTo(src() + names[0], 0600);
        engine.Prepare(1);
        for (int i = 0; i < c.files; ++i) {
            const qint64 size = QFileInfo(src() + names[i]).size();
            engine.TotalBytes += size;
            engine.AddJob({src(), names[i], dst(), i == c.repeatAt ? names[0] : names[i], size, 10 + i});
        }
        host.marked.clear();
        const int flushes = acc::FZLocalFlushCount();
        engine.Execute(1, dst());
        EXPECT_EQ(engine.FilesCopied.load(), c.files);
        EXPECT_EQ(logCount("COPY-RESULT: OK!"), c.files);
        EXPECT_EQ(host.marked.size(), c.files + 1);
        EXPECT_EQ(dstEntries(), expected);
        for (int i = 1; i < c.files; ++i)
            if (i != c.repeatAt) expectCopied(names[i]);
        EXPECT_EQ(read(dst() + names[0]), read(src() + names[c.repeatAt < 0 ? 0 : c.repeatAt]));
        EXPECT_EQ(modeOf(dst() + names[0]), 0600);
        // Only the replaced one waited for the disk before its name.
        EXPECT_EQ(acc::FZLocalFlushCount() - flushes, c.repeatAt < 0 ? 0 : 1);
    }
}

TEST_F(CopyEngineTest, EachRowOfAWalkedFolderCopiesItsOwnFileWhateverItsNamesBytes) {
    using namespace tandex::testing;
    writeOddNames(src());
    const auto files = walkedFiles(src());
    ASSERT_EQ(files.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        removeRawFiles(dst());
        engine.Prepare(1);
        engine.TotalBytes += oddContent(i).size();
        engine.AddJob({files[size_t(i)].first, files[size_t(i)].second, dst(),
                       files[size_t(i)].second, oddContent(i).size(), 10 + i});
        engine.Execute(1, dst());
        EXPECT_EQ(rawEntries(dst()),
                  (std::map<QByteArray, QByteArray>{{kOddNames[i], oddContent(i)}}));
    }
    EXPECT_EQ(rawEntries(src()).size(), 2u);
    removeRawFiles(src());
    removeRawFiles(dst());
}

TEST_F(CopyEngineTest, JobsAddedWhileTheRunGoesOnEndLikeJobsGivenAtTheStart) {
    // As a walk gives them: one job first, the rest a pair a time, some in
    // a folder of their own; a small ring keeps the reader waiting on the
    // writer between them.
    const QStringList names = {"a", "b", "sub/c", "sub/d", "e"};
    for (int i = 0; i < names.size(); ++i)
        put(src() + names[i], pattern(1000 * (i + 1), char(40 + i)));
    config::AppSettings().CSNumDatBuf = 2;
    struct Outcome {
        QString log;
        QStringList marked;
        qint64 total = 0;
    };
    const auto runOnce = [&](bool fed, bool cancel) {
        QDir(dst()).removeRecursively();
        QDir().mkpath(dst());
        host.marked.clear();
        engine.Prepare(1);
        int given = 0;
        const auto add = [&](int count) {
            for (; count > 0 && given < names.size(); --count, ++given) {
                const qint64 size = QFileInfo(src() + names[given]).size();
                const int slash = int(names[given].lastIndexOf('/')) + 1;
                engine.TotalBytes += size;
                engine.AddJob({src() + names[given].left(slash), names[given].mid(slash),
                               dst() + names[given].left(slash), names[given].mid(slash), size,
                               10 + given});
            }
        };
        add(fed ? 1 : int(names.size()));
        engine.MoreJobs = [&] {
            if (given == names.size()) return false;
            add(2);
            // Stopped while the walk has more to give.
            if (cancel && engine.CopyState() == cpRunning) {
                engine.Cancel();
                engine.Cancel();
            }
            return true;
        };
        // Given at the start, the run is stopped as soon as it runs.
        host.onMessages = [&] {
            if (cancel && !fed && engine.CopyState() == cpRunning) {
                engine.Cancel();
                engine.Cancel();
            }
        };
        engine.Execute(1, dst());
        engine.MoreJobs = nullptr;
        host.onMessages = nullptr;
        EXPECT_EQ(given, names.size());
        return Outcome{log(), host.marked, engine.TotalBytes};
    };
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        const Outcome atStart = runOnce(false, cancel);
        const Outcome fed = runOnce(true, cancel);
        EXPECT_EQ(fed.total, atStart.total);
        // Every job has its lines, the unread ones as not processed.
        EXPECT_EQ(fed.log.count("COPY-RESULT:"), names.size());
        if (!cancel) {
            EXPECT_EQ(fed.log, atStart.log);
            EXPECT_EQ(fed.marked, atStart.marked);
            for (const QString& name : names)
                expectCopied(name);
        } else {
            EXPECT_GE(fed.log.count("NOT processed"), 1);
            EXPECT_TRUE(host.captions.contains(" canceled at "));
        }
    }
}

TEST_F(CopyEngineTest, EmptyFilesAreSkippedWhenCopyingThemIsOff) {
    config::AppSettings().CSZeroBytes = false;
    put(src() + "e", {});
    put(src() + "g", "x");
    run({"e", "g"});
    EXPECT_FALSE(QFileInfo::exists(dst() + "e"));
    expectCopied("g");
    EXPECT_EQ(logCount("\\cf3  NOT processed! [ Copying of empty files disabled ]\\cf1"), 1);
    EXPECT_EQ(host.marked, QStringList({"11/1", "-1/3"}));
}

TEST_F(CopyEngineTest, NewNestedFoldersAreMadeAndABlockedFolderFailsEachOfItsFiles) {
    put(src() + "a", pattern(5000, 1));
    put(src() + "b", pattern(7000, 2));
    const QString nested = tmp.filePath("dst/x/y/z/");
    run({"a", "b"}, nested);
    expectCopied("a", nested);
    expectCopied("b", nested);

    // "blk" is a file where a folder should be: each file of that folder
    // tries again and fails, and the blocking file stays.
    put(tmp.filePath("dst/blk"), "keep");
    run({"a", "b"}, tmp.filePath("dst/blk/"));
    EXPECT_EQ(read(tmp.filePath("dst/blk")), "keep");
    EXPECT_EQ(logCount("ERROR: [CreateDir"), 2);
    EXPECT_EQ(engine.ErrorCount, 2);
    EXPECT_EQ(engine.FilesCopied.load(), 0);
}

// The target folder is moved away (and another made at its path, or not)
// between two files, or while a file is written: every later file lands in
// the folder at the path its line names, or is an error there; none goes
// into the folder that was moved.
TEST_F(CopyEngineTest, ATargetFolderSwappedDuringTheRunGetsNoFileMeantForItsPath) {
    struct Case {
        bool midFile, remade;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    config::AppSettings().ESMaxRetry = 2;
    const QString sub = dst() + "sub/", moved = dst() + "moved/";
    put(src() + "a", pattern(3000, 5));
    put(src() + "b", pattern(100000, 6));
    put(src() + "c", pattern(4000, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("mid-file %1, remade %2").arg(c.midFile).arg(c.remade).toStdString());
        QDir(dst()).removeRecursively();
        QDir().mkpath(sub);
        bool swapped = false;
        const auto swap = [&] {
            if (swapped) return;
            swapped = true;
            ASSERT_EQ(
                ::rename(QFile::encodeName(sub).constData(), QFile::encodeName(moved).constData()),
                0);
            if (c.remade) QDir().mkpath(sub);
        };
        config::AppSettings().CSOverWrite = c.midFile;
        if (c.midFile) {
            // The second step of b fails; the folder moves before its retry.
            acc::FZInjectFault(1, acc::foWrite, 3, 112);
            dlg.answers = {tandex::jobs::eaYes};
            dlg.onAsk = swap;
        } else {
            // b exists: the writer waits for the answer once a is done.
            put(sub + "b", "old b");
            host.replaceAnswers = {tandex::jobs::eaYes};
            host.onReplace = swap;
        }
        run({"a", "b", "c"}, sub);
        dlg.onAsk = nullptr;
        host.onReplace = nullptr;
        acc::FZClearFaults();
        EXPECT_TRUE(swapped);
        // a was done before: it went along with its folder.
        EXPECT_EQ(read(moved + "a"), read(src() + "a"));
        QStringList left{"a"};
        if (!c.midFile) left << "b";
        EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden), left);
        if (!c.midFile) {
            EXPECT_EQ(read(moved + "b"), "old b");
        }
        if (c.remade) {
            expectCopied("b", sub);
            expectCopied("c", sub);
            EXPECT_EQ(QDir(sub).entryList(QDir::Files | QDir::Hidden), QStringList({"b", "c"}));
            EXPECT_EQ(logCount("COPY-RESULT: OK!"), 3);
        } else {
            EXPECT_FALSE(QFileInfo::exists(sub));
            EXPECT_EQ(logCount("COPY-RESULT: OK!"), 1);
            EXPECT_EQ(logCount("Error 3: Path not found"), 2) << log().toStdString();
        }
    }
}

// Without "Overwrite existing files!" the files of folders the run makes
// come as the folder view lists them, a folder's subfolders before its own
// files: a new file is copied without a question, while whatever is there
// already (a file the run wrote, a folder it made, a user's file) is asked
// about, and a link to nothing is an error before any question.
TEST_F(CopyEngineTest, WithoutOverwriteOnlyWhatIsThereIsAskedAboutInFoldersTheRunMakes) {
    config::AppSettings().CSOverWrite = false;
    struct Job {
        const char* srcPath;
        const char* dstFolder;
        const char* dstName;
    } jobs[] = {
        {"t/a/b/c/x", "t/a/b/c/", "x"},  // makes t, a, b and c
        {"t/a/b/y", "t/a/b/", "y"},
        {"t/a/b/y2", "t/a/b/", "y"},      // the file just written: No
        {"t/a/b/cfile", "t/a/b/", "c"},   // the folder made: Yes, and fails
        {"t/a/z", "t/a/", "z"},
        {"old/e", "old/", "e"},           // a user's file: Yes
        {"old/l", "old/", "l"},           // a link to nothing
    };
    put(dst() + "old/e", "old e", 1400000000);
    ASSERT_TRUE(QFile::link("missing", dst() + "old/l"));
    engine.Prepare(1);
    int row = 0;
    for (const Job& j : jobs) {
        const QString path = QString::fromUtf8(j.srcPath);
        put(src() + path, pattern(3000 + 100 * row, char('a' + row)));
        const int cut = int(path.lastIndexOf('/')) + 1;
        engine.TotalBytes += 3000 + 100 * row;
        engine.AddJob({src() + path.left(cut), path.mid(cut), dst() + QString::fromUtf8(j.dstFolder),
                       QString::fromUtf8(j.dstName), 3000 + 100 * row, row});
        ++row;
    }
    host.replaceAnswers = {tandex::jobs::eaNo, tandex::jobs::eaYes, tandex::jobs::eaYes};
    engine.Execute(1, dst());

    EXPECT_EQ(host.replaceAsked, QStringList({"y", "c", "e"}));
    EXPECT_EQ(read(dst() + "t/a/b/c/x"), read(src() + "t/a/b/c/x"));
    EXPECT_EQ(read(dst() + "t/a/b/y"), read(src() + "t/a/b/y"));
    EXPECT_TRUE(QFileInfo(dst() + "t/a/b/c").isDir());
    EXPECT_EQ(read(dst() + "t/a/z"), read(src() + "t/a/z"));
    EXPECT_EQ(read(dst() + "old/e"), read(src() + "old/e"));
    EXPECT_TRUE(QFileInfo(dst() + "old/l").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dst() + "old/missing"));
    EXPECT_EQ(QDir(dst() + "t/a/b").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"c", "y"}));
    EXPECT_EQ(QDir(dst() + "t/a/b/c").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"x"}));
    EXPECT_EQ(engine.FilesCopied.load(), 4);
    EXPECT_EQ(engine.ErrorCount, 2);
    EXPECT_EQ(logCount("the destination is a link to a missing file"), 1) << log().toStdString();
    EXPECT_EQ(logCount("[ User has skipped this file ]"), 1) << log().toStdString();
}

TEST_F(CopyEngineTest, ADestinationThatIsItsOwnSourceKeepsItsBytes) {
    const QByteArray data = pattern(200000, 3);
    put(src() + "s", data);
    QDir().rmdir(dst());
    ASSERT_TRUE(QFile::link(tmp.filePath("src"), tmp.filePath("dst")));
    config::AppSettings().CSOverWrite = true;
    run({"s"});
    EXPECT_EQ(read(src() + "s"), data);
}

TEST_F(CopyEngineTest, ABufferSizeChangeMidFileKeepsTheFileWhole) {
    engine.DirectCopy = false;
    put(src() + "big", pattern(1048576 + 123, 4));
    bool changed = false;
    // Inside the file, as the reader looks in after each buffer: a writer
    // that keeps up may leave no buffer filled at any of those looks.
    host.onMessages = [&] {
        if (!changed && host.readDone > 0 && host.readDone < host.readSize) {
            changed = true;
            engine.RequestBufferSize(2);
        }
    };
    run({"big"});
    EXPECT_TRUE(changed);
    EXPECT_EQ(engine.CopyBufSize, 131072);
    expectCopied("big");
}

TEST_F(CopyEngineTest, ReplaceAnswersDecideOverExistingFiles) {
    struct Case {
        std::deque<int> answers;
        bool overwrite;
        int asked;
        bool replacedA, replacedB;
        bool stopped;
    } cases[] = {
        {{tandex::jobs::eaYes, tandex::jobs::eaNo}, false, 2, true, false, false},
        {{tandex::jobs::eaYesAll}, false, 1, true, true, false},
        {{tandex::jobs::eaNoAll}, false, 1, false, false, false},
        {{tandex::jobs::eaCancelAll}, false, 1, false, false, true},
        {{}, true, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        config::AppSettings().CSOverWrite = c.overwrite;
        put(src() + "a", pattern(40000, 5));
        put(src() + "b", pattern(50000, 6));
        put(dst() + "a", "old a", 1400000000);
        put(dst() + "b", "old b", 1400000000);
        host.replaceAnswers = c.answers;
        host.replaceAsked.clear();
        run({"a", "b"});
        EXPECT_EQ(host.replaceAsked.size(), c.asked);
        if (c.replacedA) {
            expectCopied("a");
        } else {
            EXPECT_EQ(read(dst() + "a"), "old a");
        }
        if (c.replacedB) {
            expectCopied("b");
        } else {
            EXPECT_EQ(read(dst() + "b"), "old b");
        }
        if (!c.replacedA && !c.stopped) {
            EXPECT_GE(logCount("[ User has skipped this file ]"), 1);
        }
        EXPECT_EQ(dstEntries(), QStringList({"a", "b"}));
    }
}

TEST_F(CopyEngineTest, AFailedWriteWithoutRetriesLeavesTheOldFileAndNoNewOne) {
    put(src() + "f", pattern(1048576, 7));
    put(dst() + "f", "old", 1400000000);
    acc::FZInjectFault(1, acc::foWrite, 3, 112);
    run({"f"});
    EXPECT_TRUE(dlg.asked.filter("error:").isEmpty());
    EXPECT_EQ(read(dst() + "f"), "old");
    EXPECT_EQ(dstEntries(), QStringList({"f"}));
    EXPECT_EQ(logCount("ERROR: [Write Error 112"), 1);
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_EQ(host.marked, QStringList({"-1/3"}));
}

TEST_F(CopyEngineTest, ABrokenFileIsKeptAsAPartOrDroppedAsTheUserSays) {
    struct Case {
        acc::TFZFaultOp op;
        int slot;
        int answer;
    } cases[] = {
        {acc::foWrite, 1, tandex::jobs::eaYes}, {acc::foWrite, 1, tandex::jobs::eaNo},
        {acc::foRead, 0, tandex::jobs::eaYes},  {acc::foRead, 0, tandex::jobs::eaNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op) * 10 + c.answer);
        put(src() + "f", pattern(1048576, 8));
        put(dst() + "f", "old", 1400000000);
        dlg.answers = {c.answer};
        dlg.asked.clear();
        host.marked.clear();
        // Two buffers of 32 KiB land before the third step fails.
        acc::FZInjectFault(c.slot, c.op, 3, 23);
        run({"f"});
        acc::FZClearFaults();
        ASSERT_EQ(dlg.asked.filter("partly:").size(), 1);
        if (c.answer == tandex::jobs::eaYes) {
            EXPECT_EQ(read(dst() + "f"), pattern(1048576, 8).left(65536));
            EXPECT_EQ(mtime(dst() + "f"), mtime(src() + "f"));
            EXPECT_EQ(logCount("ERROR: PARTLY processed (65.536 from 1.048.576 Bytes)"), 1);
        } else {
            EXPECT_EQ(read(dst() + "f"), "old");
        }
        EXPECT_EQ(dstEntries(), QStringList({"f"}));
        EXPECT_EQ(engine.ErrorCount, 1);
        EXPECT_EQ(host.marked, QStringList({"-1/3"}));
    }
}

TEST_F(CopyEngineTest, AFileCountsOnceHoweverManyOfItsStepsFail) {
    put(src() + "f", pattern(1000, 19));
    put(src() + "g", pattern(1000, 20));
    // Its read and then its close fail.
    acc::FZInjectFault(0, acc::foRead, 1, 23);
    acc::FZInjectFault(0, acc::foClose, 1, 5);
    run({"f", "g"});
    expectCopied("g");
    EXPECT_EQ(engine.ErrorCount, 1);
    TLogCounts counts;
    ASSERT_EQ(ReadLogCounts(LogFilePath(kCopyLog), counts), 0);
    EXPECT_EQ(counts.total, 2);
    EXPECT_EQ(counts.successful, 1);
    EXPECT_EQ(counts.errors, 1);
}

TEST_F(CopyEngineTest, AFailingCloseIsTheFilesErrorAndTheOldFileStays) {
    // Larger than the ring, so the reader still holds its slot when the
    // writer takes the second one.
    put(src() + "f", pattern(1048576, 9));
    put(dst() + "f", "old", 1400000000);
    acc::FZInjectFault(1, acc::foClose, 1, 112);
    run({"f"});
    EXPECT_EQ(read(dst() + "f"), "old");
    EXPECT_EQ(dstEntries(), QStringList({"f"}));
    EXPECT_EQ(logCount("ERROR: [CloseWrite Error 112"), 1);
    EXPECT_EQ(engine.FilesCopied.load(), 0);
}

// Replaced files are flushed together before their names, each file on
// its own. A failed flush is that file's only: it keeps its old content
// and is reported once, the others are named as usual, and nothing is
// "OK" that did not reach the disk.
TEST_F(CopyEngineTest, AFailedFlushBeforeTheNameIsThatFilesErrorOnly) {
    const QStringList names{"a", "b", "c"};
    struct Case {
        int fails;  // the n-th file flushed fails; 0 none, -1 every one
        int kept;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{-1, 3}}) {
        SCOPED_TRACE(c.fails);
        for (const QString& n : names) {
            put(src() + n, pattern(3000, n[0].toLatin1()));
            put(dst() + n, "old", 1400000000);
        }
        std::atomic<int> flushes{0};
        config::SetFlushFaultForTests([&](int) {
            const int n = ++flushes;
            return c.fails == -1 || n == c.fails ? EIO : 0;
        });
        run(names);
        config::SetFlushFaultForTests(nullptr);
        EXPECT_EQ(flushes.load(), 3);
        int kept = 0;
        for (const QString& n : names) {
            const QByteArray now = read(dst() + n);
            if (now == "old")
                ++kept;
            else
                EXPECT_EQ(now, read(src() + n)) << n.toStdString();
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(engine.FilesCopied.load(), 3 - c.kept);
        EXPECT_EQ(engine.ErrorCount, c.kept);
        EXPECT_EQ(dstEntries(), names);
    }
}

TEST_F(CopyEngineTest, YesRetriesAReadAndTheFileIsCopiedWhole) {
    config::AppSettings().ESMaxRetry = 3;
    put(src() + "f", pattern(300000, 10));
    dlg.answers = {tandex::jobs::eaYes};
    acc::FZInjectFault(0, acc::foRead, 2, 5);
    run({"f"});
    EXPECT_EQ(dlg.asked.size(), 1);
    expectCopied("f");
    EXPECT_EQ(engine.ErrorCount, 0);
}

// The access layer kept the first failure and failed the close after a
// retry that went through.
TEST_F(CopyEngineTest, YesRetriesAFailedWriteAndTheFileIsCompleteAndCountedOnce) {
    config::AppSettings().ESMaxRetry = 3;
    put(src() + "f", pattern(300000, 12));
    put(dst() + "f", "old", 1400000000);
    dlg.answers = {tandex::jobs::eaYes};
    acc::FZInjectFault(1, acc::foWrite, 2, 112);
    run({"f"});
    EXPECT_EQ(dlg.asked.size(), 1);
    expectCopied("f");
    EXPECT_EQ(dstEntries(), QStringList({"f"}));
    EXPECT_EQ(engine.ErrorCount, 0);
    EXPECT_EQ(engine.FilesCopied.load(), 1);
    EXPECT_EQ(engine.TotalBytesWritten.load(), 300000);
    EXPECT_EQ(logCount("COPY-RESULT: OK!"), 1);
}

// Links in the destination as cp treats them: a dangling one is the file's
// error and nothing is created where it points; one to an existing file or
// folder is written through.
TEST_F(CopyEngineTest, DestinationLinksAreWrittenThroughUnlessTheyLeadNowhere) {
    const QString outside = tmp.filePath("outside/");
    QDir().mkpath(outside + "o2");
    put(outside + "t.txt", "old target");
    for (const char* name : {"y.txt", "t.txt", "z.txt"}) put(src() + name, pattern(2000, name[0]));
    QDir().mkpath(src() + "sub");
    put(src() + "sub/z.txt", pattern(2000, 'z'));
    ASSERT_TRUE(QFile::link("../outside/created.txt", dst() + "y.txt"));
    ASSERT_TRUE(QFile::link("../outside/t.txt", dst() + "t.txt"));
    ASSERT_TRUE(QFile::link("../outside/o2", dst() + "sub"));
    engine.Prepare(1);
    for (const QString& name : {QString("y.txt"), QString("t.txt"), QString("sub/z.txt")}) {
        engine.TotalBytes += 2000;
        const int cut = int(name.lastIndexOf('/')) + 1;
        engine.AddJob({src() + name.left(cut), name.mid(cut), dst() + name.left(cut), name.mid(cut),
                       2000, 0});
    }
    engine.Execute(1, dst());
    EXPECT_FALSE(QFileInfo::exists(outside + "created.txt"));
    EXPECT_TRUE(QFileInfo(dst() + "y.txt").isSymLink());
    EXPECT_EQ(logCount("the destination is a link to a missing file"), 1) << log().toStdString();
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_TRUE(QFileInfo(dst() + "t.txt").isSymLink());
    EXPECT_EQ(read(outside + "t.txt"), pattern(2000, 't'));
    EXPECT_EQ(read(outside + "o2/z.txt"), pattern(2000, 'z'));
    EXPECT_EQ(logCount("COPY-RESULT: OK!"), 2);
}

TEST_F(CopyEngineTest, AnAbortedRequestStopsTheRunAndAMissingSourceIsGivenUp) {
    put(src() + "a", pattern(1000, 11));
    put(src() + "c", pattern(1000, 12));
    put(src() + "d", pattern(1000, 13));
    // "b" does not exist: the run's first open of a source fails, and is
    // given up like any other, never retried without end.
    engine.Prepare(1);
    for (const char* n : {"b", "a"})
        engine.AddJob({src(), n, dst(), n, 1000, 0});
    engine.Execute(1, dst());
    expectCopied("a");
    EXPECT_EQ(logCount("ERROR: [OpenRead Error"), 1);

    // A read the user's Cancel broke off is the run's cancel, no error of
    // its file: that file is not processed, as the ones after it.
    acc::FZInjectFault(0, acc::foRead, 1, 1235);
    run({"c", "d"});
    EXPECT_FALSE(QFileInfo::exists(dst() + "c"));
    EXPECT_FALSE(QFileInfo::exists(dst() + "d"));
    EXPECT_EQ(logCount(" NOT processed! "), 2);
    EXPECT_EQ(logCount("Error 1235"), 0);
    EXPECT_EQ(engine.ErrorCount, 0);
    EXPECT_EQ(engine.ReadErrors, 0);
    EXPECT_TRUE(host.captions.contains(" canceled at "));
}

TEST_F(CopyEngineTest, ARingBeyondTheFreeMemoryCopiesNothing) {
    put(src() + "f", pattern(10, 14));
    engine.MemAvailable = [] { return qint64(100000); };
    run({"f"});
    EXPECT_EQ(host.shown, QStringList({" ERROR: Insufficient memory |Please reduce the buffer size or the number of buffers!"}));
    EXPECT_TRUE(dstEntries().isEmpty());
}

// Under a limit on its user's tasks the system refuses the writer's
// thread: the run says why, writes nothing and is not complete, not even
// for a file without bytes. The user's tasks are this test's alone.
TEST_F(CopyEngineTest, AWriterTheSystemRefusesEndsTheRunUncompleted) {
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody({}, {}, tandex::testing::UserOfItsOwn());
        return;
    }
    put(src() + "f", pattern(1000, 'f'));
    put(src() + "e", QByteArray());
    config::AppSettings().CSZeroBytes = true;
    for (const QStringList& files : {QStringList{"f", "e"}, QStringList{"e"}}) {
        SCOPED_TRACE(files.join(' ').toStdString());
        host.shown.clear();
        host.captions.clear();
        struct rlimit unlimited;
        ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &unlimited), 0);
        struct rlimit limited = unlimited;
        limited.rlim_cur = 1;
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limited), 0);
        run(files);
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
        EXPECT_EQ(host.shown, QStringList({" ERROR: Insufficient memory |Error 8: Not Enough Memory"}));
        EXPECT_TRUE(host.captions.contains(" canceled at ")) << host.captions.join(',').toStdString();
        EXPECT_FALSE(host.captions.contains(" completed "));
        EXPECT_TRUE(dstEntries().isEmpty());
    }
}

TEST_F(CopyEngineTest, CancelAllInTheErrorDialogFinishesTheBufferedFiles) {
    config::AppSettings().ESMaxRetry = 2;
    for (const char* n : {"a", "b", "c"}) put(src() + n, pattern(1000, n[0]));
    dlg.answers = {tandex::jobs::eaCancelAll};
    // The second file's read fails; the first is already in the ring.
    acc::FZInjectFault(0, acc::foRead, 2, 5);
    run({"a", "b", "c"});
    expectCopied("a");
    EXPECT_FALSE(QFileInfo::exists(dst() + "b"));
    EXPECT_FALSE(QFileInfo::exists(dst() + "c"));
    EXPECT_EQ(logCount(" NOT processed! "), 1);
}

TEST_F(CopyEngineTest, CancelAndCloseStopTheRunWithoutHarmingOldFiles) {
    struct Case {
        int cancels;
        bool close;
    } cases[] = {{1, false}, {2, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancels);
        QDir(dst()).removeRecursively();
        put(src() + "a", pattern(1000, 15));
        put(src() + "b", pattern(2000000, 16));
        put(src() + "c", pattern(1000, 17));
        put(dst() + "b", "old", 1400000000);
        config::AppSettings().CSOverWrite = true;
        config::AppSettings().CSNumDatBuf = 4;
        engine.DirectCopy = false;
        bool done = false;
        host.onMessages = [&] {
            // Once the writer has begun the big file, while the reader is
            // inside it: the reader keeps at most the ring's four buffers
            // ahead of the writer, and it looks in after every buffer.
            if (!done && engine.FilesStarted.load() >= 2 && host.readSize == 2000000 && host.readDone > 0 &&
                host.readDone < host.readSize) {
                done = true;
                for (int i = 0; i < c.cancels; ++i) engine.Cancel();
                if (c.close) engine.CloseRequest();
            }
        };
        host.captions.clear();
        run({"a", "b", "c"});
        host.onMessages = nullptr;
        EXPECT_TRUE(done);
        expectCopied("a");
        EXPECT_EQ(read(dst() + "b"), "old");
        EXPECT_FALSE(QFileInfo::exists(dst() + "c"));
        EXPECT_EQ(dstEntries(), QStringList({"a", "b"}));
        if (!c.close) {
            EXPECT_TRUE(host.captions.contains(" canceled at "));
        }
    }
}

// While paused nothing is written and the reader sleeps until Continue or
// Cancel, which end the pause at once; a cancelled file is never "OK".
TEST_F(CopyEngineTest, PauseWritesNothingUntilContinue) {
    engine.DirectCopy = false;
    put(src() + "f", pattern(500000, 18));
    for (const int cancels : {0, 1, 2}) {
        SCOPED_TRACE(cancels);
        QDir(dst()).removeRecursively();
        put(dst() + "f", "old", 1400000000);
        {
            // The writer may finish the buffer it had begun, then holds.
            PauseDrill drill(engine, host, cancels,
                             [&] { return engine.TotalBytesWritten.load() > 0; });
            host.captions.clear();
            run({"f"});
            EXPECT_GE(drill.probe.early.load(), 0);
            EXPECT_EQ(drill.probe.late.load(), drill.probe.early.load());
            EXPECT_LT(drill.probe.late.load(), 500000);
            EXPECT_EQ(drill.probe.wakes.load(), 0);
        }
        if (cancels == 0) {
            expectCopied("f");
        } else {
            EXPECT_EQ(read(dst() + "f"), "old");
            EXPECT_EQ(engine.FilesCopied.load(), 0);
            EXPECT_EQ(logCount("COPY-RESULT: OK!"), 0);
            EXPECT_TRUE(host.captions.contains(" canceled at "));
        }
    }
}

// The writer held while it renames the file the next one replaces: the
// reader fills every buffer and then sleeps until the writer frees one
// (Continue) or Cancel comes, which gives the next file no "OK".
std::mutex renameHold;
std::condition_variable renameHeld;
bool renameEntered = false, renameReleased = true;

void holdFirstRename(int step) {
    if (step != acc::rsRenamed) return;
    std::unique_lock lock(renameHold);
    if (renameReleased) return;
    renameEntered = true;
    renameHeld.notify_all();
    renameHeld.wait(lock, [] { return renameReleased; });
}

TEST_F(CopyEngineTest, TheReaderSleepsWhileTheWriterHoldsEveryBuffer) {
    engine.DirectCopy = false;
    config::AppSettings().CSNumDatBuf = 4;
    const QByteArray first = pattern(1000, 40), big = pattern(1048576, 41);
    put(src() + "a", first);
    put(src() + "big", big);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        put(dst() + "x", "old", 1400000000);
        {
            const std::lock_guard lock(renameHold);
            renameEntered = renameReleased = false;
        }
        std::atomic<bool> ringFull{false};
        const auto release = [] {
            {
                const std::lock_guard lock(renameHold);
                renameReleased = true;
            }
            renameHeld.notify_all();
        };
        acc::FZSetReplaceStepHook(holdFirstRename);
        {
            WaitProbe probe(
                engine,
                [&] {
                    const std::lock_guard lock(renameHold);
                    return renameEntered && ringFull.load();
                },
                [&] {
                    if (cancel) {
                        engine.Cancel();
                        engine.Cancel();
                    }
                    release();
                });
            // The ring counts as full only when the reader finds it so with
            // the writer held already: a ring it found full before that may
            // still have held the first file's buffer, whose release then
            // wakes the reader once more.
            const auto lookAtRing = [&] {
                if (ringFull || engine.FilledBuffers.load() != 4) return;
                {
                    const std::lock_guard lock(renameHold);
                    if (!renameEntered) return;
                }
                ringFull = true;
                probe.notify();
            };
            host.onMessages = lookAtRing;
            probe.onTurn = lookAtRing;
            // A reader asleep on a full ring since before the hold looks
            // once more.
            std::thread entered([&] {
                std::unique_lock lock(renameHold);
                renameHeld.wait(lock, [] { return renameEntered || renameReleased; });
                lock.unlock();
                probe.pump.wake();
                probe.notify();
            });
            host.captions.clear();
            // Both go to x: the second names the first before it writes.
            engine.Prepare(1);
            engine.TotalBytes = first.size() + big.size();
            engine.AddJob({src(), "a", dst(), "x", first.size(), 10});
            engine.AddJob({src(), "big", dst(), "x", big.size(), 11});
            engine.Execute(1, dst());
            host.onMessages = nullptr;
            release();
            entered.join();
            EXPECT_EQ(probe.wakes.load(), 0);
            EXPECT_EQ(probe.late.load(), probe.early.load());
        }
        acc::FZSetReplaceStepHook(nullptr);
        EXPECT_EQ(read(dst() + "x"), cancel ? first : big);
        EXPECT_EQ(logCount("COPY-RESULT: OK!"), cancel ? 1 : 2);
        EXPECT_EQ(host.captions.contains(" canceled at "), cancel);
    }
}

// The files flushed when the first step of a replace's backups was done.
std::atomic<int> flushesAtFirstStep{-1};

void noteFirstStep(int) {
    int unset = -1;
    flushesAtFirstStep.compare_exchange_strong(unset, acc::FZLocalFlushCount());
}

// The new file is whole on the disk before the series moves: a crash among
// the moves then finds it complete, and the rename follows them at once.
TEST_F(CopyEngineTest, BackupsBeforeCopyKeepTheOldFileWhateverTheSaveSwitchSays) {
    auto& s = config::AppSettings();
    s.BKBeforeCopy = true;
    s.BKBeforeSave = false;
    s.BKUseSequence = true;
    s.BKUseFolder = false;
    struct Unhook {
        ~Unhook() { acc::FZSetReplaceStepHook(nullptr); }
    } unhook;
    for (const bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite);
        QDir(dst()).removeRecursively();
        s.CSOverWrite = overwrite;
        put(src() + "f", pattern(70000, 21));
        put(dst() + "f", "old", 1400000000);
        put(dst() + "f.~1~", "older");
        host.replaceAnswers = {tandex::jobs::eaYes};
        host.replaceAsked.clear();
        flushesAtFirstStep = -1;
        const int flushes = acc::FZLocalFlushCount();
        acc::FZSetReplaceStepHook(noteFirstStep);
        run({"f"});
        acc::FZSetReplaceStepHook(nullptr);
        EXPECT_EQ(flushesAtFirstStep - flushes, 1);
        expectCopied("f");
        EXPECT_EQ(read(dst() + "f.~1~"), "old");
        EXPECT_EQ(read(dst() + "f.~2~"), "older");
        EXPECT_EQ(host.replaceAsked.size(), overwrite ? 0 : 1);
        EXPECT_EQ(dstEntries(), QStringList({"f", "f.~1~", "f.~2~"}));
    }
}

// An archive file is copied as the file it is, whatever its name says: it
// replaces the old one whole, and the backup holds the old one whole. The
// archives are made by their tools; ".docx" is one of the user's
// extensions.
TEST_F(CopyEngineTest, ArchiveFilesReplaceTheirOldFilesWholeBehindWholeBackups) {
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz;*.docx", QString());
    auto& s = config::AppSettings();
    s.BKBeforeCopy = true;
    s.BKUseSequence = true;
    s.BKUseFolder = false;
    s.CSOverWrite = true;
    const auto tool = [](const QString& folder, const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    const QStringList names{"two.zip", "two.jar", "two.docx", "two.tar", "two.tar.gz", "m.gz"};
    for (const QString& folder : {src(), dst()}) {
        const bool old = folder == dst();
        put(folder + "m", old ? "old" : "new member");
        put(folder + "n", pattern(old ? 100 : 5000, old ? 1 : 2));
        for (const char* zipped : {"two.zip", "two.jar", "two.docx"})
            ASSERT_TRUE(tool(folder, "zip", {"-q", "-X", zipped, "m", "n"}));
        ASSERT_TRUE(tool(folder, "tar", {"cf", "two.tar", "m", "n"}));
        ASSERT_TRUE(tool(folder, "tar", {"czf", "two.tar.gz", "m", "n"}));
        ASSERT_TRUE(tool(folder, "gzip", {"m"}));
        QFile::remove(folder + "n");
    }
    // Backups of archive members have their own switch: it never turns an
    // archive file into one.
    for (const bool arcEnable : {false, true}) {
        SCOPED_TRACE(arcEnable);
        s.BKArcEnable = arcEnable;
        std::map<QString, QByteArray> old;
        for (const QString& name : names) old[name] = read(dst() + name);
        run(names);
        EXPECT_EQ(engine.ErrorCount, 0) << log().toStdString();
        for (const QString& name : names) {
            expectCopied(name);
            EXPECT_EQ(read(dst() + name + ".~1~"), old[name]) << name.toStdString();
        }
    }
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
}

TEST_F(CopyEngineTest, NoBackupNoOverwriteAndAFailedWriteKeepsTheOldFileInItsPlace) {
    auto& s = config::AppSettings();
    s.BKBeforeCopy = true;
    s.BKBeforeSave = false;
    s.BKUseSequence = true;
    s.BKUseFolder = false;
    put(src() + "f", pattern(1048576, 22));
    put(dst() + "f", "old", 1400000000);
    // The series cannot move up: it is whole, and its last place is a
    // folder with content.
    QStringList series{"f"};
    for (int k = 1; k <= 8; ++k) {
        series << QString("f.~%1~").arg(k);
        put(dst() + series.last(), QByteArray::number(k));
    }
    QDir().mkpath(dst() + "f.~9~/x");
    run({"f"});
    EXPECT_EQ(read(dst() + "f"), "old");
    EXPECT_EQ(mtime(dst() + "f"), 1400000000);
    EXPECT_EQ(logCount("ERROR: [OpenWrite"), 1);
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_EQ(engine.FilesCopied.load(), 0);

    QDir(dst() + "f.~9~").removeRecursively();
    acc::FZInjectFault(1, acc::foWrite, 2, 112);
    run({"f"});
    EXPECT_EQ(read(dst() + "f"), "old");
    // Nothing to keep a copy of: the old file was not replaced, and the
    // series stays as it was.
    EXPECT_EQ(dstEntries(), series);
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(read(dst() + series[k]), QByteArray::number(k));
}

// A tree of folders with files of the same names, replaced three times
// into a backup folder: each file keeps its own series under its own path.
TEST_F(CopyEngineTest, ABackupFolderKeepsEachFilesSeriesUnderItsPath) {
    auto& s = config::AppSettings();
    s.BKBeforeCopy = true;
    s.BKUseSequence = true;
    s.BKUseFolder = true;
    s.BKFolder = tmp.filePath("bkf");
    QDir().mkpath(s.BKFolder);
    const auto content = [](int d, int f, int round) { return QString("d%1 f%2 v%3").arg(d).arg(f).arg(round).toUtf8(); };
    const auto name = [](int d, int f) { return QString("d%1/f%2.dat").arg(d, 2, 10, QChar('0')).arg(f, 3, 10, QChar('0')); };
    for (int round = 0; round < 4; ++round) {
        engine.Prepare(1);
        for (int d = 0; d < 5; ++d)
            for (int f = 0; f < 10; ++f) {
                put(src() + name(d, f), content(d, f, round));
                const qint64 size = content(d, f, round).size();
                engine.TotalBytes += size;
                const QString sub = name(d, f).left(4);
                engine.AddJob(
                    {src() + sub, name(d, f).mid(4), dst() + sub, name(d, f).mid(4), size, 0});
            }
        engine.Execute(1, dst());
        EXPECT_EQ(engine.FilesCopied.load(), 50);
    }
    for (int d = 0; d < 5; ++d)
        for (int f = 0; f < 10; ++f) {
            EXPECT_EQ(read(dst() + name(d, f)), content(d, f, 3));
            for (int back = 1; back <= 3; ++back)
                EXPECT_EQ(read(s.BKFolder + "/" + name(d, f) + QString(".~%1~").arg(back)), content(d, f, 3 - back))
                    << name(d, f).toStdString() << back;
        }
    EXPECT_FALSE(QFileInfo::exists(s.BKFolder + "/f000.dat.~1~"));
}

// A replace that fails (the disk is full, the user cancels) leaves the
// series and the ".bak" file as they were, beside the file and in a
// backup folder.
TEST_F(CopyEngineTest, AFailedReplaceLeavesTheBackupsAsTheyWere) {
    auto& s = config::AppSettings();
    s.BKBeforeCopy = true;
    s.BKFolder = tmp.filePath("bkf");
    const QString mnt = tmp.filePath("small");
    QDir().mkpath(mnt);
    const bool mounted = ::mount("tandex-test", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=4m") == 0;
    struct Unmount {
        QByteArray at;
        bool on;
        ~Unmount() {
            if (on) ::umount2(at.constData(), MNT_DETACH);
        }
    } unmount{QFile::encodeName(mnt), mounted};
    enum Failure { injected, diskFull, cancelled };
    for (const Failure failure : {injected, diskFull, cancelled})
        for (const bool sequence : {true, false})
            for (const bool folder : {false, true}) {
                SCOPED_TRACE(QString("%1 %2 %3").arg(failure).arg(sequence).arg(folder).toStdString());
                if (failure == diskFull && !mounted) continue;
                const QString target = failure == diskFull ? mnt + "/" : dst();
                const QString backups = folder ? s.BKFolder + "/" : target;
                QDir(s.BKFolder).removeRecursively();
                QDir().mkpath(s.BKFolder);
                for (const QString& e : QDir(target).entryList(QDir::Files | QDir::Hidden)) QFile::remove(target + e);
                s.BKUseSequence = sequence;
                s.BKUseFolder = folder;
                const QStringList series = sequence ? QStringList{".~1~", ".~2~", ".~9~"} : QStringList{".bak"};
                for (const QString& suffix : series) put(backups + "f" + suffix, ("backup" + suffix).toUtf8());
                put(target + "f", "old", 1400000000);
                put(src() + "f", pattern(failure == diskFull ? 8 << 20 : 2000000, 31));
                config::AppSettings().CSNumDatBuf = 4;
                engine.DirectCopy = failure != cancelled;
                dlg.answers = {tandex::jobs::eaNo};
                // Once the new file is begun: the reader looks in after each
                // buffer it fills and is at most a ring ahead, so the cancel
                // comes long before the file's end. Buffers seen waiting
                // need not be, when the writer keeps up with the reader.
                bool done = false;
                host.onMessages = [&] {
                    if (failure == cancelled && !done && engine.TotalBytesWritten.load() > 0) {
                        done = true;
                        engine.Cancel();
                        engine.Cancel();
                    }
                };
                if (failure == injected) acc::FZInjectFault(1, acc::foWrite, 3, 112);
                run({"f"}, target);
                host.onMessages = nullptr;
                acc::FZClearFaults();
                EXPECT_EQ(engine.FilesCopied.load(), 0);
                EXPECT_EQ(read(target + "f"), "old");
                for (const QString& suffix : series)
                    EXPECT_EQ(read(backups + "f" + suffix), "backup" + suffix.toUtf8()) << suffix.toStdString();
                QStringList expected{"f"};
                if (!folder)
                    for (const QString& suffix : series) expected << "f" + suffix;
                expected.sort();
                EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
                if (folder) {
                    QStringList inFolder;
                    for (const QString& suffix : series) inFolder << "f" + suffix;
                    inFolder.sort();
                    EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden, QDir::Name), inFolder);
                }
            }
}

TEST_F(CopyEngineTest, AWriteProtectedDestinationIsReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        std::deque<int> answers;
        int asked;
        bool replacedA, replacedB;
    } cases[] = {
        {{tandex::jobs::eaYes, tandex::jobs::eaNo}, 2, true, false},
        {{tandex::jobs::eaNo, tandex::jobs::eaNo}, 2, false, false},
        {{tandex::jobs::eaYesAll}, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked * 10 + int(c.replacedB));
        QDir(dst()).removeRecursively();
        put(src() + "a", pattern(40000, 23));
        put(src() + "b", pattern(50000, 24));
        put(dst() + "a", "old a", 1400000000);
        put(dst() + "b", "old b", 1400000000);
        chmodTo(dst() + "a", 0444);
        chmodTo(dst() + "b", 0444);
        host.replaceAnswers = c.answers;
        host.replaceCategories.clear();
        run({"a", "b"});
        EXPECT_EQ(host.replaceCategories, QList<int>(c.asked, rcWriteProtected));
        const std::pair<const char*, bool> files[] = {{"a", c.replacedA}, {"b", c.replacedB}};
        for (const auto& [name, replaced] : files) {
            if (replaced) {
                expectCopied(name);
                EXPECT_TRUE(modeOf(dst() + name) & S_IWUSR) << name;
            } else {
                EXPECT_EQ(read(dst() + name), QByteArray("old ") + name);
                EXPECT_EQ(modeOf(dst() + name), 0444) << name;
            }
        }
        // Declining the protection leaves the job unprocessed, without the
        // note of a skipped replace.
        EXPECT_EQ(logCount(" NOT processed! "), int(!c.replacedA) + int(!c.replacedB));
        EXPECT_EQ(logCount("[ User has skipped this file ]"), 0);
        EXPECT_EQ(dstEntries(), QStringList({"a", "b"}));
    }
}

TEST_F(CopyEngineTest, ANewFileTakesTheSourcesPermissionsAReplacedOneKeepsItsOwn) {
    put(src() + "run", "#!/bin/sh\nexit 0\n");
    chmodTo(src() + "run", 0750);
    put(src() + "keep", "new");
    chmodTo(src() + "keep", 0755);
    put(dst() + "keep", "old", 1400000000);
    chmodTo(dst() + "keep", 0640);
    run({"run", "keep"});
    expectCopied("run");
    expectCopied("keep");
    EXPECT_EQ(modeOf(dst() + "run"), 0750);
    EXPECT_EQ(modeOf(dst() + "keep"), 0640);

    // A name written twice into a folder the run made: the second file
    // replaces the first as any other, keeping its bits, flushed first.
    const QString made = dst() + "made/";
    put(src() + "one/f", "first");
    chmodTo(src() + "one/f", 0640);
    put(src() + "two/f", "second");
    chmodTo(src() + "two/f", 0755);
    engine.Prepare(1);
    engine.AddJob({src() + "one/", "f", made, "f", 5, 0});
    engine.AddJob({src() + "two/", "f", made, "f", 6, 1});
    engine.TotalBytes = 11;
    const int flushes = acc::FZLocalFlushCount();
    engine.Execute(1, dst());
    EXPECT_EQ(read(made + "f"), "second");
    EXPECT_EQ(modeOf(made + "f"), 0640);
    EXPECT_EQ(acc::FZLocalFlushCount() - flushes, 1);
    EXPECT_EQ(engine.FilesCopied.load(), 2);
}

// The read-only attribute of a source reaches its copy, a new one or one
// that replaces a file and otherwise keeps that file's bits.
TEST_F(CopyEngineTest, AReadOnlySourceGivesItsCopyTheAttribute) {
    config::AppSettings().CSAttr = true;
    put(src() + "new", "n");
    put(src() + "repl", "r");
    chmodTo(src() + "new", 0444);
    chmodTo(src() + "repl", 0444);
    put(dst() + "repl", "old", 1400000000);
    chmodTo(dst() + "repl", 0660);
    run({"new", "repl"});
    expectCopied("new");
    expectCopied("repl");
    EXPECT_EQ(modeOf(dst() + "new"), 0444);
    EXPECT_EQ(modeOf(dst() + "repl"), 0460);
    EXPECT_EQ(engine.ErrorCount, 0);
}

TEST_F(CopyEngineTest, TheWriteCacheBoxDecidesWhichFilesWaitForTheDiskBeforeTheirName) {
    put(src() + "a", pattern(5000, 'a'));
    put(src() + "b", pattern(70000, 'b'));
    // A replaced file always waits: a power loss must leave its old content.
    const struct {
        bool writeThrough;
        QStringList existing;
        int flushes;
    } cases[] = {
        {false, {}, 0}, {false, {"b"}, 1}, {false, {"a", "b"}, 2}, {true, {}, 2}, {true, {"a"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writeThrough);
        SCOPED_TRACE(c.existing.join(' ').toStdString());
        QDir(dst()).removeRecursively();
        for (const QString& name : c.existing) put(dst() + name, "old", 1400000000);
        engine.WriteThrough = c.writeThrough;
        const int before = acc::FZLocalFlushCount();
        run({"a", "b"});
        // The run's log, which replaces the one before, is not flushed.
        EXPECT_EQ(acc::FZLocalFlushCount() - before, c.flushes);
        expectCopied("a");
        expectCopied("b");
        EXPECT_EQ(dstEntries(), QStringList({"a", "b"}));
    }
    // An archive the run wrote into is rewritten into a new file that
    // replaces it at the close: one flush, whatever the box says.
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;*.bz2;", QString());
    const auto tool = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dst());
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0 ? p.readAllStandardOutput()
                                                             : QByteArray("<failed>");
    };
    const struct {
        const char* name;
        const char* program;
        const char* create;
        const char* read;
    } archives[] = {
        {"s.tar", "tar", "cf", "-xOf"},
        {"s.tar.gz", "tar", "czf", "-xOf"},
        {"s.tar.bz2", "tar", "cjf", "-xOf"},
        {"s.zip", "zip", "-q", "-p"},
    };
    for (const bool writeThrough : {false, true}) {
        for (const auto& a : archives) {
            SCOPED_TRACE(a.name);
            SCOPED_TRACE(writeThrough);
            QDir(dst()).removeRecursively();
            put(dst() + "old", "old member", 1400000000);
            ASSERT_NE(tool(a.program, {a.create, a.name, "old"}), "<failed>");
            QFile::remove(dst() + "old");
            engine.WriteThrough = writeThrough;
            const int before = acc::FZLocalFlushCount();
            run({"a", "b"}, dst() + a.name + "/");
            EXPECT_EQ(acc::FZLocalFlushCount() - before, 1);
            const QString reader = a.program == QString("zip") ? "unzip" : "tar";
            for (const QString name : {"a", "b"}) {
                EXPECT_EQ(tool(reader, {a.read, a.name, name}), read(src() + name))
                    << name.toStdString();
            }
            EXPECT_EQ(tool(reader, {a.read, a.name, "old"}), "old member");
        }
    }
}

// "x\y.py" is a file of its own beside "x/y.py" on Linux, and so in the
// tar or zip made of them: each member is copied out with its own bytes
// and its own time, to the second (a zip's DOS time keeps even seconds,
// the time stamp Info-ZIP adds the second itself), and a local "x\y.py"
// copied into an archive that holds "x/y.py" becomes a member beside it.
TEST_F(CopyEngineTest, AMemberNamedWithABackslashIsAFileOfItsOwn) {
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;*.bz2;", QString());
    put(src() + "x/y.py", "slash\n", 1500000001);
    put(src() + "x\\y.py", "back\n", 1500000003);
    const auto tool = [&](const QString& command) {
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start("sh", {"-c", command});
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    const struct {
        const char* name;
        const char* pack;    // run in src/, the names following
        const char* unpack;  // into out/
    } archives[] = {
        {"b.tar", "tar -cf ../b.tar", "tar -xf b.tar -C out"},
        {"b.tar.gz", "tar -czf ../b.tar.gz", "tar -xzf b.tar.gz -C out"},
        {"b.zip", "zip -qr ../b.zip", "unzip -q b.zip -d out"},
    };
    for (const auto& a : archives) {
        SCOPED_TRACE(a.name);
        const QString archive = tmp.filePath(a.name);
        QFile::remove(archive);
        ASSERT_TRUE(tool(QStringLiteral("cd src && %1 x 'x\\y.py'").arg(a.pack)));
        QDir(dst()).removeRecursively();
        engine.Prepare(1);
        engine.AddJob({archive + "/x/", "y.py", dst(), "y.py", 6, 10});
        engine.AddJob({archive + "/", "x\\y.py", dst(), "x\\y.py", 5, 11});
        engine.TotalBytes = 11;
        engine.Execute(1, dst());
        EXPECT_EQ(read(dst() + "y.py"), "slash\n");
        EXPECT_EQ(read(dst() + "x\\y.py"), "back\n");
        EXPECT_EQ(mtime(dst() + "y.py"), 1500000001);
        EXPECT_EQ(mtime(dst() + "x\\y.py"), 1500000003);

        QFile::remove(archive);
        ASSERT_TRUE(tool(QStringLiteral("cd src && %1 x").arg(a.pack)));
        run({"x\\y.py"}, archive + "/");
        QDir(tmp.filePath("out")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("out")));
        ASSERT_TRUE(tool(a.unpack));
        EXPECT_EQ(read(tmp.filePath("out/x/y.py")), "slash\n");
        EXPECT_EQ(read(tmp.filePath("out/x\\y.py")), "back\n");
    }
}

// What a replace's renames found: the flushes done before each, and at
// the second name a folder put where the file goes.
std::mutex renameMutex;
std::vector<int> flushesAtRename;
QString blockAtSecondName;
int namesGiven = 0;

void noteReplaceStep(int step) {
    std::lock_guard lock(renameMutex);
    if (step == acc::rsRenamed) flushesAtRename.push_back(acc::FZLocalFlushCount());
    if (step == acc::rsTempNamed && ++namesGiven == 2 && !blockAtSecondName.isEmpty()) {
        QFile::remove(blockAtSecondName);
        QDir().mkpath(blockAtSecondName + "/in");
    }
}

// Replaced files wait for the disk together before they take their names,
// each flushed before its rename; a file whose name fails keeps the old
// one and is that file's error alone. A new file is neither.
TEST_F(CopyEngineTest, ReplacedFilesReachTheDiskTogetherAndEachBeforeItsName) {
    struct Unhook {
        ~Unhook() { acc::FZSetReplaceStepHook(nullptr); }
    } unhook;
    const QStringList names{"a", "b", "c", "d", "new"};
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        QDir(dst()).removeRecursively();
        for (int i = 0; i < names.size(); ++i) {
            put(src() + names[i], pattern(1000 + 30000 * i, char(60 + i)));
            if (names[i] != "new") put(dst() + names[i], "old", 1400000000);
        }
        {
            std::lock_guard lock(renameMutex);
            flushesAtRename.clear();
            namesGiven = 0;
            blockAtSecondName = blocked ? dst() + "b" : QString();
        }
        host.marked.clear();
        // The run's log then takes no rename of its own.
        QFile::remove(LogFilePath(kCopyLog));
        const int before = acc::FZLocalFlushCount();
        acc::FZSetReplaceStepHook(noteReplaceStep);
        run(names);
        acc::FZSetReplaceStepHook(nullptr);
        EXPECT_EQ(acc::FZLocalFlushCount() - before, 4);
        ASSERT_EQ(flushesAtRename.size(), blocked ? 3u : 4u);
        for (const int flushes : flushesAtRename) EXPECT_EQ(flushes - before, 4);
        for (const char* name : {"a", "c", "d", "new"}) expectCopied(name);
        QStringList marked{"10/1", "12/1", "13/1", "14/1", "-1/3"};
        if (blocked) {
            EXPECT_TRUE(QFileInfo(dst() + "b").isDir());
            EXPECT_EQ(logCount("ERROR: [CloseWrite Error"), 1);
            EXPECT_EQ(engine.FilesCopied.load(), 4);
            EXPECT_EQ(engine.ErrorCount, 1);
        } else {
            expectCopied("b");
            marked.insert(1, "11/1");
            EXPECT_EQ(engine.FilesCopied.load(), 5);
        }
        EXPECT_EQ(host.marked, marked);
        EXPECT_EQ(dstEntries(), names);
    }
}

TEST_F(CopyEngineTest, TheReadCacheBoxDropsTheSourcesPagesOnceRead) {
    const qint64 size = 1 << 20;
    put(src() + "big", pattern(size, 'r'));
    const QByteArray name = QFile::encodeName(src() + "big");
    // Pages still waiting for the disk cannot be dropped.
    const int sync = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(sync, 0);
    ::fdatasync(sync);
    ::close(sync);
    auto residentPages = [&] {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return -1;
        std::vector<unsigned char> pages(size_t((size + ::getpagesize() - 1) / ::getpagesize()));
        const int r = ::mincore(map, size_t(size), pages.data());
        ::munmap(map, size_t(size));
        if (r != 0) return -1;
        int n = 0;
        for (unsigned char p : pages) n += p & 1;
        return n;
    };
    for (const bool noReadCache : {false, true}) {
        SCOPED_TRACE(noReadCache);
        QDir(dst()).removeRecursively();
        engine.NoReadCache = noReadCache;
        run({"big"});
        // Looked at before the comparison reads the source again.
        if (noReadCache)
            EXPECT_EQ(residentPages(), 0);
        else
            EXPECT_GT(residentPages(), 0);
        expectCopied("big");
    }
}

TEST_F(CopyEngineTest, AttributeOnlySetsTimeAndReadOnlyAndNeverCreatesOrEmptiesAFile) {
    config::AppSettings().CSAttr = true;
    engine.AttrOnly = true;
    put(src() + "a", "new content of a", 1600000000);
    chmodTo(src() + "a", 0444);
    put(src() + "b", "new b", 1600000000);
    put(dst() + "a", "old a", 1400000000);
    run({"a", "b"});
    EXPECT_EQ(read(dst() + "a"), "old a");
    EXPECT_EQ(mtime(dst() + "a"), 1600000000);
    EXPECT_FALSE(modeOf(dst() + "a") & S_IWUSR);
    EXPECT_FALSE(QFileInfo::exists(dst() + "b"));
    EXPECT_EQ(dstEntries(), QStringList({"a"}));
    EXPECT_EQ(logCount("ERROR: [SetFileTime"), 1);
    EXPECT_EQ(logCount("COPY-RESULT: OK! FileDate: "), 1);
    EXPECT_EQ(engine.FilesCopied.load(), 1);
    EXPECT_TRUE(host.captions.contains(" completed "));
}

TEST_F(CopyEngineTest, AnAttributeOnlyRunCutShortByCancelIsNotCompleted) {
    engine.AttrOnly = true;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        names << QString("f%1").arg(i);
        put(src() + names.back(), "x", 1600000000);
        put(dst() + names.back(), "y", 1400000000);
    }
    bool cancelled = false;
    host.onMessages = [&] {
        if (!cancelled && engine.FilesStarted.load() >= 1) {
            cancelled = true;
            engine.Cancel();
        }
    };
    run(names);
    ASSERT_TRUE(cancelled);
    EXPECT_LT(engine.FilesStarted.load(), 40);
    EXPECT_TRUE(host.captions.contains(" canceled at "));
    EXPECT_FALSE(host.captions.contains(" completed "));
}

// The source changes while the run reads it: the scripted host acts once the
// first source is open, before its second buffer is read.
TEST_F(CopyEngineTest, SourcesThatChangeDuringTheRun) {
    engine.DirectCopy = false;
    struct Case {
        const char* what;
        std::function<void(CopyEngineTest&)> change;
        int partlyAnswer;
        std::function<void(CopyEngineTest&, const QByteArray&)> check;
    } cases[] = {
        {"later source deleted", [](CopyEngineTest& t) { QFile::remove(t.src() + "b"); }, tandex::jobs::eaNo,
         [](CopyEngineTest& t, const QByteArray& a) {
             EXPECT_EQ(read(t.dst() + "a"), a);
             EXPECT_FALSE(QFileInfo::exists(t.dst() + "b"));
             EXPECT_EQ(t.logCount("ERROR: [OpenRead Error 2"), 1);
         }},
        {"file being read deleted", [](CopyEngineTest& t) { QFile::remove(t.src() + "a"); }, tandex::jobs::eaNo,
         [](CopyEngineTest& t, const QByteArray& a) {
             EXPECT_EQ(read(t.dst() + "a"), a);
             EXPECT_EQ(t.engine.ErrorCount, 0);
         }},
        {"truncated, part dropped", [](CopyEngineTest& t) { QFile::resize(t.src() + "a", 40000); }, tandex::jobs::eaNo,
         [](CopyEngineTest& t, const QByteArray&) {
             EXPECT_EQ(read(t.dst() + "a"), "old");
             EXPECT_EQ(t.dlg.asked.filter("partly:").size(), 1);
             EXPECT_EQ(t.dlg.asked.filter("Read Error 38").size(), 1);
         }},
        {"truncated, part kept", [](CopyEngineTest& t) { QFile::resize(t.src() + "a", 40000); }, tandex::jobs::eaYes,
         [](CopyEngineTest& t, const QByteArray& a) {
             EXPECT_EQ(read(t.dst() + "a"), a.left(32768));
             EXPECT_EQ(t.logCount("ERROR: PARTLY processed (32.768 from 1.048.576 Bytes)"), 1);
         }},
        {"growing",
         [](CopyEngineTest& t) {
             QFile f(t.src() + "a");
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(QByteArray(100000, 'g'));
         },
         tandex::jobs::eaNo,
         [](CopyEngineTest& t, const QByteArray& a) {
             EXPECT_EQ(read(t.dst() + "a"), a);
             EXPECT_EQ(t.engine.ErrorCount, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dst()).removeRecursively();
        const QByteArray a = pattern(1048576, 25);
        put(src() + "a", a);
        put(src() + "b", pattern(3000, 26));
        put(dst() + "a", "old", 1400000000);
        dlg.answers = {c.partlyAnswer};
        dlg.asked.clear();
        bool changed = false;
        host.onMessages = [&] {
            if (!changed && engine.FilledRecords.load() > 0) {
                changed = true;
                c.change(*this);
            }
        };
        run({"a", "b"});
        host.onMessages = nullptr;
        EXPECT_TRUE(changed);
        c.check(*this, a);
        EXPECT_FALSE(dstEntries().filter(QRegularExpression("^\\.~")).size()) << dstEntries().join(',').toStdString();
    }
}

TEST_F(CopyEngineTest, AFifoSourceIsAnErrorAndNeverOpenedForReading) {
    const QByteArray fifo = QFile::encodeName(src() + "p");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    put(src() + "g", pattern(3000, 27));
    // A writer blocks on the far end until someone opens it for reading.
    std::atomic<bool> released{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.constData(), O_WRONLY);
        released = true;
        if (fd >= 0) ::close(fd);
    });
    run({"p", "g"});
    const bool early = released.load();
    // Let the writer go.
    const int fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (fd >= 0) ::close(fd);
    EXPECT_FALSE(early);
    EXPECT_EQ(logCount("ERROR: [OpenRead Error 5"), 1);
    EXPECT_FALSE(QFileInfo::exists(dst() + "p"));
    expectCopied("g");
}

TEST_F(CopyEngineTest, AsAnOrdinaryUserAnUnreadableSourceAndAnUnwritableFolderEndInThePolicy) {
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody();
        return;
    }
    put(src() + "locked", "secret");
    chmodTo(src() + "locked", 0);
    put(src() + "f", pattern(5000, 28));
    run({"locked"});
    EXPECT_EQ(logCount("ERROR: [OpenRead Error 5"), 1);
    EXPECT_FALSE(QFileInfo::exists(dst() + "locked"));

    // The folder refuses both a replaced file and a new one.
    const QString closed = tmp.filePath("closed/");
    put(closed + "f", "old", 1400000000);
    put(src() + "g", pattern(3000, 27));
    chmodTo(closed, 0555);
    run({"f", "g"}, closed);
    chmodTo(closed, 0755);
    EXPECT_EQ(logCount("ERROR: [OpenWrite Error 5: File access denied"), 2) << log().toStdString();
    EXPECT_EQ(read(closed + "f"), "old");
    EXPECT_EQ(QDir(closed).entryList(QDir::Files | QDir::Hidden), QStringList({"f"}));
    EXPECT_EQ(engine.ErrorCount, 2);
}

// A full disk: a small tmpfs holds the old destination; the new file does
// not fit. Mounting needs root and a kernel that lets this process mount.
TEST_F(CopyEngineTest, ADiskFullEndsInThePolicyAndKeepsTheOldFileOrThePart) {
    const QString mnt = tmp.filePath("small");
    QDir().mkpath(mnt);
    if (::mount("tandex-test", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mounting a 4 MiB tmpfs is refused here (" << std::strerror(errno)
                     << "); the injected 112 of the other tests covers the path";
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(mnt)};
    const QByteArray big = pattern(8 << 20, 29);
    put(src() + "f", big);
    const QByteArray old = pattern(1 << 20, 30);
    for (const int answer : {tandex::jobs::eaNo, tandex::jobs::eaYes}) {
        SCOPED_TRACE(answer);
        put(mnt + "/f", old, 1400000000);
        dlg.answers = {answer};
        dlg.asked.clear();
        run({"f"}, mnt + "/");
        EXPECT_EQ(dlg.asked.filter("partly:").size(), 1);
        EXPECT_EQ(dlg.asked.filter("Write Error 112").size(), 1);
        EXPECT_EQ(QDir(mnt).entryList(QDir::Files | QDir::Hidden), QStringList({"f"}));
        if (answer == tandex::jobs::eaNo) {
            EXPECT_EQ(read(mnt + "/f"), old);
        } else {
            const QByteArray part = read(mnt + "/f");
            EXPECT_GT(part.size(), 0);
            EXPECT_LT(part.size(), big.size());
            EXPECT_EQ(part, big.left(part.size()));
        }
    }
}

// Replaced files wait for their names in a batch, each keeping its old
// file's space taken: a disk that fills up first names what it holds and
// the file goes on, so every replacement that fits on its own is made, as
// "rsync -a -I" makes them. With nothing held the failure is still the
// file's. The small tmpfs needs root; the injected 112 runs everywhere.
TEST_F(CopyEngineTest, ADiskFullOfHeldReplacementsNamesThemAndGoesOn) {
    const QString mnt = tmp.filePath("small");
    QDir().mkpath(mnt);
    // 250 pages: 40 old files of 5 pages leave room for 10 new ones.
    const bool mounted = ::mount("tandex-test", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=1000k") == 0;
    struct Unmount {
        QByteArray at;
        bool on;
        ~Unmount() {
            if (on) ::umount2(at.constData(), MNT_DETACH);
        }
    } unmount{QFile::encodeName(mnt), mounted};
    const struct {
        const char* what;
        bool realDisk, replacing, direct;
        int files, failures;
    } cases[] = {
        {"injected, through the ring", false, true, false, 12, 0},
        {"injected, copied by the kernel", false, true, true, 12, 0},
        {"injected, nothing held", false, false, true, 12, 1},
        {"a full tmpfs, through the ring", true, true, false, 40, 0},
        {"a full tmpfs, copied by the kernel", true, true, true, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.realDisk && !mounted) continue;
        const QString target = c.realDisk ? mnt + "/" : dst();
        for (const QString& e : QDir(target).entryList(QDir::Files | QDir::Hidden)) QFile::remove(target + e);
        QDir(src()).removeRecursively();
        QStringList names;
        for (int i = 0; i < c.files; ++i) {
            names << QString("f%1").arg(i, 2, 10, QChar('0'));
            put(src() + names.last(), pattern(20 * 1024, char(i)));
            if (c.replacing) put(target + names.last(), pattern(20 * 1024, char(100 + i)), 1400000000);
        }
        engine.DirectCopy = c.direct;
        if (!c.realDisk) acc::FZInjectFault(1, acc::foWrite, 6, 112);
        run(names, target);
        acc::FZClearFaults();
        EXPECT_EQ(logCount("Error 112"), c.failures);
        EXPECT_EQ(engine.ErrorCount, c.failures);
        EXPECT_EQ(engine.FilesCopied.load(), c.files - c.failures);
        QStringList expected = names;
        if (c.failures) expected.removeAt(5);
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), expected);
        for (const QString& name : expected) expectCopied(name, target);
    }
}

// Local files move inside the kernel; a source on another file system
// (where the kernel refuses to copy between the two) is copied through this
// process, and the files after it through the ring, each byte for byte.
TEST_F(CopyEngineTest, LocalCopiesAreWholeOnOneFileSystemAndAcrossTwo) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/tandex-copy-XXXXXX"));
    struct stat here {}, there {};
    const bool otherFs = shm.isValid() && ::stat(QFile::encodeName(shm.path()).constData(), &there) == 0 &&
                         ::stat(QFile::encodeName(src()).constData(), &here) == 0 && here.st_dev != there.st_dev;
    const qint64 sizes[] = {0, 1, 32768, 32769, 3 * 32768 + 5};
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across);
        if (across && !otherFs) GTEST_SKIP() << "no second file system at /dev/shm";
        const QString from = across ? shm.path() + "/" : src();
        QDir(dst()).removeRecursively();
        QStringList names;
        engine.Prepare(1);
        for (const qint64 size : sizes) {
            const QString name = QString("f%1").arg(size);
            names << name;
            put(from + name, pattern(size, char(size + across)));
            chmodTo(from + name, size % 2 ? 0640 : 0755);
            engine.TotalBytes += size;
            engine.AddJob({from, name, dst(), name, size, 0});
        }
        engine.Execute(1, dst());
        EXPECT_EQ(engine.FilesCopied.load(), int(std::size(sizes)));
        EXPECT_EQ(engine.ErrorCount, 0);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(read(dst() + name), read(from + name));
            EXPECT_EQ(mtime(dst() + name), mtime(from + name));
            EXPECT_EQ(modeOf(dst() + name), modeOf(from + name));
        }
        EXPECT_EQ(dstEntries(), names);
    }
}

// A sparse source keeps its holes, through the kernel's copy and through the
// ring: its copy takes about the disk blocks of its data, not of its size,
// and reads the same, a hole at either end included.
TEST_F(CopyEngineTest, ASparseFileKeepsItsHoles) {
    // Large enough that the kernel's copy would reserve its space ahead.
    const qint64 size = qint64(16) << 20;
    const auto blocksOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks)
                                                                     : qint64(-1);
    };
    struct Source {
        const char* name;
        std::vector<qint64> data;  // 12 KB at each offset
    } sources[] = {
        {"lead", {0, 5 << 20, (10 << 20) + 5}},
        {"hole", {(4 << 20) + 100, size - 12288}},
    };
    for (const Source& source : sources) {
        const QString path = src() + source.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(size));
        for (const qint64 at : source.data) {
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write(pattern(12288, char(at))), 12288);
        }
    }
    if (blocksOf(src() + "lead") * 512 > (qint64(1) << 20))
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        QDir(dst()).removeRecursively();
        engine.DirectCopy = direct;
        run({"lead", "hole"});
        for (const Source& source : sources) {
            SCOPED_TRACE(source.name);
            expectCopied(source.name);
            // A block more at either end of each run of data, at most.
            EXPECT_LE(blocksOf(dst() + source.name),
                      blocksOf(src() + source.name) + 2 * 8 * qint64(source.data.size()));
        }
    }
    // The same files packed sparse by GNU tar, in its old format and each
    // pax form, extract whole and keep their holes.
    for (const char* form : {"--format=gnu", "--sparse-version=0.0", "--sparse-version=0.1", "--sparse-version=1.0"}) {
        SCOPED_TRACE(form);
        const QString tar = tmp.filePath("sparse.tar");
        QStringList args{form, "-S", "-cf", tar, "-C", src(), "lead", "hole"};
        if (QByteArray(form).startsWith("--sparse")) args.prepend("--format=pax");
        ASSERT_EQ(QProcess::execute("tar", args), 0);
        QDir(dst()).removeRecursively();
        engine.Prepare(1);
        for (const Source& source : sources) {
            engine.TotalBytes += size;
            engine.AddJob({tar + "/", source.name, dst(), source.name, size, 10});
        }
        engine.Execute(1, dst());
        for (const Source& source : sources) {
            SCOPED_TRACE(source.name);
            EXPECT_EQ(read(dst() + source.name), read(src() + source.name));
            EXPECT_LE(blocksOf(dst() + source.name),
                      blocksOf(src() + source.name) + 2 * 8 * qint64(source.data.size()));
        }
    }
}

// Pause holds a copy the kernel makes between its steps; Cancel, once or
// twice, then drops the new file, which never had the target's name, and
// Continue lets it finish.
TEST_F(CopyEngineTest, PauseAndCancelActBetweenTheStepsOfAKernelCopy) {
    const qint64 size = qint64(64) << 20;
    put(src() + "big", pattern(size, 33));
    const struct {
        int cancels;
    } cases[] = {{0}, {1}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancels);
        QDir(dst()).removeRecursively();
        put(dst() + "big", "old", 1400000000);
        host.captions.clear();
        {
            // The step under way may still land.
            PauseDrill drill(engine, host, c.cancels, [&] { return engine.TotalBytesWritten.load() > 0; });
            run({"big"});
            EXPECT_GT(drill.probe.early.load(), 0);
            EXPECT_LT(drill.probe.early.load(), size);
            EXPECT_EQ(drill.probe.late.load(), drill.probe.early.load());
            EXPECT_EQ(drill.probe.wakes.load(), 0);
        }
        EXPECT_EQ(dstEntries(), QStringList({"big"}));
        if (c.cancels == 0) {
            expectCopied("big");
        } else {
            EXPECT_EQ(read(dst() + "big"), "old");
            EXPECT_EQ(engine.FilesCopied.load(), 0);
            EXPECT_TRUE(host.captions.contains(" canceled at "));
        }
    }
}

#ifdef TANDEX_COPY_KILL_DRILL
// A copy killed at any moment leaves the old file or the new one, whole,
// and nothing beside it: the new file has no name until its last write.
TEST_F(CopyEngineTest, AKilledCopyLeavesTheOldOrTheNewFileNeverAMix) {
    constexpr qint64 kSize = qint64(200) << 20;
    const auto fill = [](const QString& path, char seed) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block = pattern(1 << 20, seed);
        for (qint64 i = 0; i < kSize; i += block.size()) ASSERT_EQ(f.write(block), block.size());
    };
    const auto hash = [](const QString& path) {
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha1);
        if (f.open(QIODevice::ReadOnly)) h.addData(&f);
        return h.result();
    };
    fill(src() + "big", 'n');
    const QByteArray newHash = hash(src() + "big");
    QByteArray oldHash;
    for (const qint64 at : {qint64(1), kSize / 2, kSize}) {
        SCOPED_TRACE(at);
        fill(dst() + "big", 'o');
        if (oldHash.isEmpty()) oldHash = hash(dst() + "big");
        QProcess drill;
        drill.start(TANDEX_COPY_KILL_DRILL, {src(), "big", dst(), tmp.filePath("drill"), QString::number(at)});
        ASSERT_TRUE(drill.waitForFinished(120000));
        EXPECT_EQ(drill.exitStatus(), QProcess::CrashExit) << drill.readAllStandardError().toStdString();
        const QByteArray left = hash(dst() + "big");
        EXPECT_TRUE(left == oldHash || left == newHash);
        if (at == 1) {
            EXPECT_EQ(left, oldHash);
        }
        EXPECT_EQ(dstEntries(), QStringList({"big"}));
    }
}

// Replaced files killed while they take their names one after another:
// those named are new and whole, the rest old, and nothing is left beside.
TEST_F(CopyEngineTest, ACopyKilledAmongItsRenamesLeavesEachFileOldOrNew) {
    const QStringList names{"a", "b", "c"};
    for (int killAt = 1; killAt <= names.size(); ++killAt) {
        SCOPED_TRACE(killAt);
        for (int i = 0; i < names.size(); ++i) {
            put(src() + names[i], pattern(50000 + 1000 * i, char(80 + i)));
            put(dst() + names[i], "old", 1400000000);
        }
        QProcess drill;
        drill.start(TANDEX_COPY_KILL_DRILL,
                    {src(), names.join(','), dst(), tmp.filePath("drill"), QString("renamed:%1").arg(killAt)});
        ASSERT_TRUE(drill.waitForFinished(120000));
        EXPECT_EQ(drill.exitStatus(), QProcess::CrashExit) << drill.readAllStandardError().toStdString();
        for (int i = 0; i < names.size(); ++i) {
            if (i < killAt)
                EXPECT_EQ(read(dst() + names[i]), read(src() + names[i])) << i;
            else
                EXPECT_EQ(read(dst() + names[i]), "old") << i;
        }
        EXPECT_EQ(dstEntries(), names);
    }
}

// A replace that keeps a series of backups beside its file, killed at each
// step from the first move of the series to the rename, then run again to
// its end: the series holds every version once, newest first; nothing a
// killed run set aside is lost and nothing else is left.
TEST_F(CopyEngineTest, AReplaceKilledAtAnyStepOfItsBackupKeepsEveryVersionOnceInOrder) {
    auto& s = config::AppSettings();
    s.BKBeforeCopy = true;
    s.BKUseSequence = true;
    s.BKUseFolder = false;
    const auto backup = [this](int k) { return dst() + QString("f.~%1~").arg(k); };
    for (const int kept : {3, 9}) {
        bool ranToItsEnd = false;
        int step = 1;
        for (; !ranToItsEnd; ++step) {
            SCOPED_TRACE(
                QString("%1 backups, killed at step %2").arg(kept).arg(step).toStdString());
            ASSERT_LT(step, 20);
            QDir(dst()).removeRecursively();
            put(dst() + "f", "v0", 1400000000);
            for (int k = 1; k <= kept; ++k)
                put(backup(k), QString("v%1").arg(k).toUtf8());
            put(src() + "f", pattern(300000, 40));
            QProcess drill;
            drill.start(TANDEX_COPY_KILL_DRILL,
                        {src(), "f", dst(), tmp.filePath("drill"), QString("step:%1").arg(step)});
            ASSERT_TRUE(drill.waitForFinished(120000));
            ranToItsEnd = drill.exitStatus() == QProcess::NormalExit;
            if (ranToItsEnd) {
                EXPECT_EQ(drill.exitCode(), 3) << drill.readAllStandardError().toStdString();
            }
            // The versions, newest first: the killed run's file is one once it has the name.
            QList<QByteArray> versions{"second"};
            if (read(dst() + "f") == pattern(300000, 40))
                versions << pattern(300000, 40);
            else
                EXPECT_EQ(read(dst() + "f"), "v0");
            for (int k = 0; k <= kept; ++k)
                versions << QString("v%1").arg(k).toUtf8();
            put(src() + "f", "second");
            run({"f"});
            EXPECT_EQ(engine.FilesCopied.load(), 1);
            EXPECT_EQ(read(dst() + "f"), versions[0]);
            QStringList expected{"f"};
            for (int k = 1; k <= 9 && k < versions.size(); ++k) {
                expected << QString("f.~%1~").arg(k);
                EXPECT_EQ(read(backup(k)), versions[k]) << k;
            }
            QStringList entries = dstEntries();
            entries.sort();
            expected.sort();
            EXPECT_EQ(entries, expected);
        }
        // Each move of the series, the new backup, the temporary name and
        // the rename were each a step to be killed at.
        EXPECT_EQ(step - 1, kept + 4);
    }
}

// A replace killed between its new file's temporary name and the rename
// leaves the old file; the next write into that folder takes the name away,
// but not one a live writer holds, nor a user's file of such a name: one
// of the older, unmarked kind, or a copy of the leftover, whose inode is
// not the one its name was marked for.
TEST_F(CopyEngineTest, ATemporaryNameAKilledReplaceLeftGoesWithTheNextWriteIntoItsFolder) {
    put(dst() + "f", "old", 1400000000);
    put(src() + "f", pattern(300000, 41));
    put(src() + "g", pattern(5000, 42));
    QProcess drill;
    drill.start(TANDEX_COPY_KILL_DRILL, {src(), "f", dst(), tmp.filePath("drill"), "temp"});
    ASSERT_TRUE(drill.waitForFinished(120000));
    EXPECT_EQ(drill.exitStatus(), QProcess::CrashExit)
        << drill.readAllStandardError().toStdString();
    EXPECT_EQ(read(dst() + "f"), "old");
    const QStringList left = dstEntries().filter(QRegularExpression("^\\.~tdx\\w{10}$"));
    ASSERT_EQ(left.size(), 1) << dstEntries().join(' ').toStdString();
    const QString users = dst() + "users/";
    QDir().mkpath(users);
    ASSERT_TRUE(QFile::copy(dst() + left[0], users + left[0]));
    put(dst() + ".~tdxbackup", "the user's own");
    QString held;
    int heldFd = -1;
    ASSERT_EQ(acc::FZCreateUniqueFile(dst(), ".~tdx", QString(), held, heldFd), 0);
    run({"g"});
    expectCopied("g");
    EXPECT_EQ(read(dst() + "f"), "old");
    QStringList kept{QFileInfo(held).fileName(), ".~tdxbackup", "f", "g", "users"}, now = dstEntries();
    kept.sort();
    now.sort();
    EXPECT_EQ(now, kept);
    run({"g"}, users);
    EXPECT_EQ(QDir(users).entryList(QDir::Files | QDir::Hidden), QStringList({left[0], "g"}));
    ::close(heldFd);
}
#endif

}  // namespace
