// The right tree read ahead of the comparison loop: each folder handed
// over once as the loop would have read it, or left to the loop where the
// reader will not come (or waits for room); and the loop's rows and counters
// with it as without it (built in the ThreadSanitizer tree too).

#include "jobs/right_ahead.h"

#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "engine/pane_stores.h"
#include "jobs/folder_compare.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "tests/access/as_nobody.h"
#include "tests/config/failing_allocations.h"
#include "tests/config/qt_print.h"
#include "tests/engine/test_document.h"
#include "tests/jobs/odd_names.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

void app() {
    static int argc = 1;
    static char name[] = "right_ahead_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

class RightAheadTest : public ::testing::Test {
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
        s.FCFldFirst = true;
        s.FCChkBoth = true;
        s.ESErrorBox = false;

        for (const char* p : {"a/same.txt", "deep/x/y/z.txt"}) {
            write(QString("l/") + p, "same");
            write(QString("r/") + p, "same");
        }
        write("l/a/changed.txt", "one");
        write("r/a/changed.txt", "two");
        write("l/a/left-only.txt", "l");
        // The same file renamed in case: no file of either name on the other side.
        write("l/a/Case.txt", "same");
        write("r/a/case.txt", "same");
        write("l/only-left/f.txt", "l");
        write("l/clash", "a file on the left");
        write("r/clash/inside.txt", "a folder on the right");
        write("r/a/right-only.txt", "r");
        write("r/a/.hidden", "h");
        write("r/a/sub/one.txt", "1");
        write("r/a/sub/two/three.txt", "333");
        write("r/deep/x/extra/e.txt", "e");
        write("r/right-tree/p/q/r.txt", "rrrr");
        write("r/right-tree/big", QByteArray(1000, 'b'));
        QDir().mkpath(path("r/empty"));
        QDir().mkpath(path("l/empty"));
        // A link back to the root, one to nowhere, and a pipe.
        QDir().mkpath(path("r/ro"));
        ASSERT_TRUE(QFile::link("..", path("r/ro/back")));
        ASSERT_TRUE(QFile::link("nowhere", path("r/a/dangling")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("r/a/fifo")).constData(), 0600), 0);
        QDir().mkpath(path("r/odd"));
        tandex::testing::writeOddNames(path("r/odd"));
    }
    void TearDown() override {
        tandex::testing::removeRawFiles(path("r/odd"));
        config::AppSettings() = saved_;
        ProgramRunContext().Compare().RunState = rsIdle;
        config::SetPrgDir(nullptr);
    }

    QString path(const QString& p) const { return dir_.filePath(p); }
    // A folder's text as the loop asks for it.
    QString folder(const QString& p) const { return path(p) + '/'; }
    void write(const QString& p, const QByteArray& data) {
        QDir().mkpath(path(p).section('/', 0, -2));
        QFile f(path(p));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // The right folders below r, each once, in the order a walk down in
    // name order meets them (the link back is not followed).
    QStringList rightFolders() const {
        QStringList folders{folder("r")};
        QDirIterator it(path("r"), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) folders << it.next() + '/';
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    QTemporaryDir dir_;
    config::TAppSettings saved_;
    engine::testing::TestDocument doc;
};

// name, kind and size by the file system's own listing.
QStringList listed(const TRightListing& l) {
    QStringList lines;
    for (const TRightListed& e : l.Entries)
        lines << QString::fromStdString(e.Raw) + (S_ISDIR(e.Mode) ? "/" : S_ISLNK(e.Mode) ? "@" : "") +
                     QString::number(S_ISDIR(e.Mode) ? 0 : e.Size);
    return lines;
}

// The same by a listing of its own; a link back to the folder or one above
// it is the link, as the reader lists it.
QStringList direct(const QString& folder) {
    std::vector<std::pair<dev_t, ino_t>> above;
    for (QString f = folder; !f.isEmpty(); f = f.left(f.lastIndexOf('/', f.size() - 2) + 1)) {
        struct stat st;
        if (::stat(QFile::encodeName(f).constData(), &st) == 0) above.emplace_back(st.st_dev, st.st_ino);
        if (f == "/") break;
    }
    QStringList lines;
    std::vector<std::string> names;
    // Raw names: Qt's listing cannot tell apart two names that are no UTF-8.
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d) return lines;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        struct stat st;
        const QByteArray p = QFile::encodeName(folder) + QByteArray::fromStdString(n);
        if (::stat(p.constData(), &st) != 0 ||
            std::find(above.begin(), above.end(), std::pair{st.st_dev, st.st_ino}) != above.end())
            ::lstat(p.constData(), &st);
        lines << QString::fromStdString(n) + (S_ISDIR(st.st_mode) ? "/" : S_ISLNK(st.st_mode) ? "@" : "") +
                     QString::number(S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size));
    }
    return lines;
}

TEST_F(RightAheadTest, EachFolderComesOnceAsItsListingOrIsLeftToTheLoop) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "taken while the reader reads" : "taken after its end");
        TRightAhead ahead(path("r"));
        ahead.Start();
        if (!live) ahead.WaitIdle();
        const QStringList folders = rightFolders();
        for (const QString& f : folders) {
            SCOPED_TRACE(f.toStdString());
            const std::shared_ptr<const TRightListing> l = ahead.Take(f);
            if (f.contains("/ro/back/")) {
                EXPECT_FALSE(l);
                continue;
            }
            ASSERT_TRUE(l);
            EXPECT_EQ(listed(*l), direct(f));
            struct stat self;
            ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &self), 0);
            EXPECT_EQ(l->Inode, quint64(self.st_ino));
            EXPECT_FALSE(ahead.Take(f));
        }
        EXPECT_EQ(ahead.Taken(), folders.size() - int(std::count_if(folders.begin(), folders.end(), [](const QString& f) {
                                     return f.contains("/ro/back/");
                                 })));
        // Not there, below what is not there, or not below the root: the
        // reader never comes, and nobody waits for it.
        for (const QString& f : {folder("r/nothere"), folder("r/a/nothere/deeper"), folder("l/a"), folder("r/a/right-only.txt")})
            EXPECT_FALSE(ahead.Take(f)) << f.toStdString();
    }
}

// Under a limit on its user's tasks the system refuses the reader's
// thread: every folder is the loop's, at once, and nothing waits for a
// reader that never came. The user's tasks are this test's alone.
TEST_F(RightAheadTest, AReaderTheSystemRefusesLeavesEveryFolderToTheLoop) {
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody({}, {}, tandex::testing::UserOfItsOwn());
        return;
    }
    struct rlimit unlimited, limited;
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &unlimited), 0);
    limited = unlimited;
    limited.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limited), 0);
    {
        TRightAhead ahead(path("r"));
        ahead.Start();
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
        for (const QString& f : rightFolders()) EXPECT_FALSE(ahead.Take(f)) << f.toStdString();
        EXPECT_EQ(ahead.Taken(), 0);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
}

// A second start would hand the folders over again: it is the caller's
// error, and the first reader's hand-over stands.
TEST_F(RightAheadTest, ASecondStartIsAnErrorAndTheFirstReaderGoesOn) {
    TRightAhead ahead(path("r"));
    ahead.Start();
    EXPECT_THROW(ahead.Start(), std::logic_error);
    ahead.WaitIdle();
    EXPECT_TRUE(ahead.Take(folder("r")));
    EXPECT_FALSE(ahead.Take(folder("r")));
}

// Memory that runs out on the reader's thread, at whichever allocation,
// ends the reader, never the program: what it handed over is each
// folder's whole listing, and every other folder is the loop's at once.
TEST_F(RightAheadTest, MemoryThatRunsOutInTheReaderLeavesTheRestToTheLoop) {
    using tandex::testing::FailingAllocations;
    if (!FailingAllocations::kAvailable) GTEST_SKIP() << "a sanitizer replaces operator new";
    const QStringList folders{folder("r/a"), folder("r/a/sub"), folder("r/a/sub/two")};
    std::vector<QStringList> listings;
    for (const QString& f : folders) listings.push_back(direct(f));
    // How many allocations the reader made; -1 when a listing it handed
    // over was not whole.
    const auto armedReader = [&](long succeeding) -> long {
        bool whole = true;
        FailingAllocations::Arm(succeeding);
        {
            TRightAhead ahead(path("r/a"));
            ahead.Start();
            for (size_t i = 0; i < listings.size(); ++i)
                if (const auto l = ahead.Take(folders[qsizetype(i)]); l && listed(*l) != listings[i]) whole = false;
        }
        const long made = FailingAllocations::Disarm();
        return whole ? made : -1;
    };
    const long made = armedReader(LONG_MAX);
    ASSERT_GT(made, 3);
    for (long succeeding = 0; succeeding < made; ++succeeding) {
        SCOPED_TRACE(succeeding);
        EXPECT_EQ(tandex::testing::RunInChild([&] { return armedReader(succeeding) >= 0 ? 0 : 1; }), 0);
    }
}

TEST_F(RightAheadTest, TheReaderGoesDownNoFolderTheMasksKeepOut) {
    tandex::access::TFZMasks masks;
    masks.set("*", "", "RIGHT-*;two");
    TRightAhead ahead(path("r"), masks);
    ahead.Start();
    for (const QString& f : rightFolders()) {
        SCOPED_TRACE(f.toStdString());
        const bool kept = f.contains("/right-tree/") || f.contains("/two/") || f.contains("/ro/back/");
        EXPECT_EQ(bool(ahead.Take(f)), !kept);
    }
}

TEST_F(RightAheadTest, AFolderAskedForWhileTheReaderWaitsForRoomIsTheLoops) {
    // Room for two entries: the reader waits after the root.
    TRightAhead ahead(path("r"), {}, 2);
    ahead.Start();
    ahead.WaitIdle();
    const QString given = folder("r/right-tree/p");
    EXPECT_FALSE(ahead.Take(given));
    // Taking in order makes room step by step, down to the reader's end.
    for (const QString& f : rightFolders()) {
        SCOPED_TRACE(f.toStdString());
        const std::shared_ptr<const TRightListing> l = ahead.Take(f);
        EXPECT_EQ(bool(l), f != given && !f.contains("/ro/back/"));
        if (l) {
            EXPECT_EQ(listed(*l), direct(f));
        }
    }
    ahead.WaitIdle();
    EXPECT_FALSE(ahead.Take(given));
}

// The loop's rows and counters, with the right tree read ahead (done, or
// read beside the loop with little room) and without.
struct Outcome {
    QStringList rows;
    int found = 0, foldersFound = 0, rightOnly = 0, differences = 0, errors = 0, readAhead = 0;
};

class RightAheadRunTest : public RightAheadTest {
protected:
    // workers > 0: that many content workers, which take every file.
    Outcome run(TRightAhead* ahead, int workers = -1) {
        config::AppSettings().FCContent = cmWhole;
        TFolderCompareState& fc = ProgramRunContext().Compare();
        fc.RunState = rsComparing;
        fc.ContentCompareOn = true;
        fc.FCErrorCode = 0;
        fc.PreScanReport.Clear();
        ProgramRunContext().Walk().ResetCounters();
        doc.Stores.ClearFolderEntries();
        ProgramRunContext().Logs().OpenLog(kCompareLog, 0, 0, 0);
        engine::TScanList list(false);
        TPreScanFolder scan;
        scan.Root = path("l");
        scan.OtherRoot = path("r");
        scan.ScanList = &list;
        scan.Start();
        scan.Join();
        TCompareRun r(doc.FolderRowMaps);
        r.ScanList = &list;
        r.LeftRoot = path("l");
        r.RightRoot = path("r");
        r.Batch = true;
        r.RightAhead = ahead;
        r.ReadAheadWorkers = workers;
        r.ReadAheadAwaited = workers > 0;
        r.ResetCounters();
        r.ComparePair(true);
        ProgramRunContext().Logs().CloseLog(kCompareLog);

        Outcome o;
        const auto& st = doc.Stores;
        for (int i = 0; i < st.FolderEntryCount; ++i) {
            QString row;
            for (int side = 1; side <= 2; ++side) {
                const engine::TFolderEntry* e = st.FolderEntries[side][i];
                row += e->Empty ? QString("-|")
                                : QString("%1 %2 %3 %4 %5|")
                                      .arg(e->Path)
                                      .arg(e->Status)
                                      .arg(e->Size)
                                      .arg(e->Time)
                                      .arg(e->Attributes);
                if (e->Differs) row += '*';
            }
            o.rows << row;
        }
        o.found = r.FilesFoundRight;
        o.foldersFound = r.FoldersFoundRight;
        o.rightOnly = r.RightOnlyFiles;
        o.differences = r.Differences;
        o.errors = r.Errors;
        o.readAhead = r.FoldersReadAhead;
        return o;
    }
};

TEST_F(RightAheadRunTest, TheLoopListsTheSameWithTheTreeReadAhead) {
    const Outcome alone = run(nullptr);
    EXPECT_EQ(alone.readAhead, 0);
    EXPECT_GE(alone.rightOnly, 8);
    EXPECT_TRUE(alone.rows.filter("right-tree/p/q/r.txt").size() == 1) << qPrintable(alone.rows.join('\n'));
    for (const size_t room : {TRightAhead::kHeldEntries, size_t(3)}) {
        for (const bool waited : {true, false}) {
            for (const bool fileStats : {true, false}) {
            SCOPED_TRACE(QString("room %1%2%3").arg(room).arg(waited ? ", read first" : "").arg(fileStats ? "" : ", files by name").toStdString());
            TRightAhead ahead(path("r"), {}, room, fileStats);
            ahead.Start();
            if (waited) ahead.WaitIdle();
            const Outcome o = run(&ahead, 2);
            EXPECT_EQ(o.rows, alone.rows);
            EXPECT_EQ(o.found, alone.found);
            EXPECT_EQ(o.foldersFound, alone.foldersFound);
            EXPECT_EQ(o.rightOnly, alone.rightOnly);
            EXPECT_EQ(o.differences, alone.differences);
            EXPECT_EQ(o.errors, alone.errors);
            EXPECT_GT(o.readAhead, 0);
            }
        }
    }
    // Missing on the right, and the right one missing on the left.
    EXPECT_EQ(alone.rows.filter(QRegularExpression("^a/Case.txt 0 .*\\|\\*a/Case.txt 2 ")).size(), 1)
        << qPrintable(alone.rows.join('\n'));
    EXPECT_EQ(alone.rows.filter(QRegularExpression("^a/case.txt 2 .*\\|\\*a/case.txt 0 ")).size(), 1);
}

// Right files listed by name whose stat the run makes later: one gone,
// one written to another size, one replaced by a rename and one cut to
// the same size as its left twin but other bytes after the reader listed
// them. The run (its workers looking at that listing, and the loop) shows
// each as the loop alone shows it as it is now: missing or different,
// never equal.
TEST_F(RightAheadRunTest, FilesListedByNameAreJudgedAsTheyAreWhenOpened) {
    write("l/a/grown.txt", "grown");
    write("r/a/grown.txt", "grown");
    write("l/a/renamed.txt", "renamed");
    write("r/a/renamed.txt", "renamed");
    write("l/a/same-size.txt", "abcdef");
    write("r/a/same-size.txt", "abcdef");
    for (const int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        write("r/a/same.txt", "same");
        write("r/a/grown.txt", "grown");
        write("r/a/renamed.txt", "renamed");
        write("r/a/same-size.txt", "abcdef");
        TRightAhead ahead(path("r"), {}, TRightAhead::kHeldEntries, false);
        ahead.Start();
        ahead.WaitIdle();
        ASSERT_TRUE(QFile::remove(path("r/a/same.txt")));
        write("r/a/grown.txt", "grown and more");
        write("r/a/renamed.new", "RENAMED");
        ASSERT_EQ(::rename(QFile::encodeName(path("r/a/renamed.new")).constData(),
                           QFile::encodeName(path("r/a/renamed.txt")).constData()),
                  0);
        write("r/a/same-size.txt", "abcxyz");
        Outcome o = run(&ahead, workers);
        Outcome alone = run(nullptr, workers);
        // The folder's own time is the one the reader listed.
        for (Outcome* r : {&o, &alone}) r->rows.removeIf([](const QString& row) { return row.startsWith("a "); });
        EXPECT_EQ(o.rows, alone.rows);
        EXPECT_EQ(o.differences, alone.differences);
        EXPECT_GT(o.readAhead, 0);
        EXPECT_EQ(o.errors, 0);
        for (const char* name : {"same", "grown", "renamed", "same-size"})
            EXPECT_EQ(o.rows.filter(QRegularExpression(QString("^a/%1.txt .*\\*").arg(name))).size(), 1)
                << name << "\n" << qPrintable(o.rows.join('\n'));
    }
}

}  // namespace
