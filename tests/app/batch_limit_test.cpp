// The command line at the limits: files past the row limit, and runs under
// a limit on the user's tasks or on the address space. The verdict must
// come from the whole files, never "equal" for differences the rows or a
// failed run did not reach. The files are hundreds of MB (sparse or written
// in one stream), the program holds millions of rows, and a task limit
// counts every task of its user, so this runs alone.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/access/as_nobody.h"
#include "tests/app/batch_child.h"

namespace {

using namespace tandex::testing;

class BatchLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        QDir(tmp_.path()).mkpath(QStringLiteral("cfg"));
    }
    ChildResult run(const QStringList& args, const ChildLimits& limits = {}) {
        return runTandex(tmp_.path(), args, tmp_.filePath("cfg"), Stdout::Pipe, limits);
    }
    void write(const QString& name, const QByteArray& data) {
        QFile f(tmp_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }
    // Two trees of files that all differ.
    void differingTrees(int files) {
        QDir(tmp_.path()).mkpath(QStringLiteral("L/s"));
        QDir(tmp_.path()).mkpath(QStringLiteral("R/s"));
        for (int i = 0; i < files; ++i) {
            write(QString("L/s/f%1").arg(i), "a" + QByteArray::number(i));
            write(QString("R/s/f%1").arg(i), "b" + QByteArray::number(i));
        }
    }
    QString path(const char* name) const { return tmp_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir tmp_;
};

TEST_F(BatchLimit, BinaryPairDifferingBehindTheRowsIsDifferent) {
    // 120 MB of zeros each, only the last bytes written: at 16 bytes a row
    // the rows end at 96 MB.
    for (const auto& [name, last] : {std::pair{"z1", 'a'}, std::pair{"z2", 'b'}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(120000000 - 1));
        ASSERT_TRUE(f.seek(120000000 - 1));
        ASSERT_EQ(f.write(&last, 1), 1);
    }
    const ChildResult r = run({"/f", "z1", "z2"});
    EXPECT_EQ(withoutBanner(r.out), "Files are different: 1 or more different lines!\n");
    EXPECT_EQ(r.code, 1);
}

TEST_F(BatchLimit, BinaryListingPastTheRowsEndsWithTheLimitRow) {
    // 100 MiB of zeros each, sparse; two rows differ before the rows end at
    // 91.5 MiB and one byte behind them.
    const qint64 size = qint64(100) << 20;
    for (const auto& [name, changed] : {std::pair{"z1", false}, std::pair{"z2", true}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        if (!changed) continue;
        for (const qint64 at : {qint64(1000), qint64(50000000), qint64(99000000)}) {
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write("x", 1), 1);
        }
    }
    const ChildResult r = run({"/f", "z1", "z2", "/ld"});
    const QList<QByteArray> lines = withoutBanner(r.out).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Files are different: 2 or more different lines!");
    const QByteArray limitRow = "==>> MAX-ENTRY reached! <<==";
    // File1, File2, then each of the three rows on both sides.
    ASSERT_EQ(lines.size(), 3 + 6 + 1) << r.out.constData();
    EXPECT_TRUE(lines[3].startsWith("1: 3E0: 00 00")) << lines[3].constData();
    EXPECT_TRUE(lines[4].startsWith("2: 3E0: 00 00")) << lines[4].constData();
    EXPECT_TRUE(lines[7].startsWith("1: ") && lines[7].endsWith(limitRow)) << lines[7].constData();
    EXPECT_TRUE(lines[8].startsWith("2: ") && lines[8].endsWith(limitRow)) << lines[8].constData();
    EXPECT_EQ(r.code, 1);
}

TEST_F(BatchLimit, TextPairCutWithoutADifferenceIsNoVerdict) {
    // 6,000,010 lines differing at line 6,000,006, behind the 5,999,999 a
    // pane holds.
    for (const auto& [name, changed] : {std::pair{"t1", false}, std::pair{"t2", true}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block = QByteArray("x\n").repeated(1000000);
        for (int i = 0; i < 6; ++i) ASSERT_EQ(f.write(block), block.size());
        QByteArray tail = QByteArray("x\n").repeated(10);
        if (changed) tail[2 * 5] = 'y';  // line 6,000,006
        ASSERT_EQ(f.write(tail), tail.size());
    }
    const ChildResult r = run({"/f", "t1", "t2"});
    EXPECT_EQ(withoutBanner(r.out), "ERROR: The compared files need more than 5.999.999 rows.\n");
    EXPECT_EQ(r.code, 9);
}

// Under a limit on the user's tasks (a container's, "ulimit -u") the system
// refuses the program's threads, all of them or the ones past the first
// few: the run goes on with fewer, or with none, to the verdict of the
// whole trees; never "equal" for trees that differ, never an abort. The
// user is one of the test's own, whose tasks are the test's and the
// program's alone.
TEST_F(BatchLimit, FoldersUnderATaskLimitGiveTheVerdictOfTheWholeTrees) {
    if (::geteuid() == 0) {
        RunAsNobody({TANDEX_EXE}, {TANDEX_CORE_LIBRARY}, UserOfItsOwn());
        return;
    }
    differingTrees(3000);
    for (rlim_t tasks = 1; tasks <= 6; ++tasks) {
        const ChildResult r = run({"/d", "L", "R", "/cs", "/cc"}, {.tasks = tasks});
        EXPECT_EQ(withoutBanner(r.out), "Folders are NOT equal: 3000 different files!\n") << tasks;
        EXPECT_EQ(r.code, 1) << tasks;
    }
}

// Under a limit on its address space ("ulimit -v") the memory runs out
// somewhere on the way, in the text comparison or before it: the job then
// ends with the error and exit code 9, or gives the verdict of the whole
// files; never "equal" for files that differ, never an abort.
TEST_F(BatchLimit, FilesAndFoldersUnderAMemoryLimitRunOutOrGiveTheirVerdict) {
    // 1.5 million lines, every seventh one changed on the right.
    for (const auto& [name, changed] : {std::pair{"t1", false}, std::pair{"t2", true}}) {
        QByteArray text;
        text.reserve(42'000'000);
        for (int i = 0; i < 1'500'000; ++i) {
            if (changed && i % 7 == 0)
                text += "changed " + QByteArray::number(i) + '\n';
            else
                text += "line " + QByteArray::number(i) + " some text here\n";
        }
        write(QString::fromLatin1(name), text);
    }
    differingTrees(2000);
    const QByteArray outOfMemory = "ERROR: Error 8: Not Enough Memory\n";
    struct Case {
        QStringList args;
        QByteArray verdict;
        std::vector<int> megabytes;
    };
    const Case cases[] = {
        {{"/f", "t1", "t2"}, "Files are different: 214286 different lines!\n", {250, 400, 450, 480, 520, 600}},
        {{"/d", "L", "R", "/cs", "/cc"}, "Folders are NOT equal: 2000 different files!\n", {60, 100, 120, 200}},
    };
    for (const Case& c : cases) {
        int ranOut = 0;
        for (const int megabytes : c.megabytes) {
            SCOPED_TRACE(c.args.join(' ').toStdString() + " at " + std::to_string(megabytes) + " MB");
            const ChildResult r = run(c.args, {.addressSpace = rlim_t(megabytes) << 20});
            if (r.code == 9) {
                EXPECT_EQ(withoutBanner(r.out), outOfMemory);
                ++ranOut;
            } else {
                EXPECT_EQ(withoutBanner(r.out), c.verdict);
                EXPECT_EQ(r.code, 1);
            }
        }
        // The lowest limit is far too low for any run.
        EXPECT_GT(ranOut, 0) << c.args.join(' ').toStdString();
    }
}

// A zip and a tar of 100,000 members listed under a limit on memory, of
// the address space or of the data segment: the run says that memory ran
// out, or gives the verdict of the whole listing; never another archive
// error, and never an end without a word.
TEST_F(BatchLimit, LargeArchivesListedUnderAMemoryLimitRunOutInThoseWords) {
    QDir(tmp_.path()).mkpath(QStringLiteral("empty"));
    const QString make =
        "import io, sys, tarfile, zipfile\n"
        "names = ['d%03d/f%06d.txt' % (i // 1000, i) for i in range(100000)]\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for n in names: z.writestr(zipfile.ZipInfo(n, (2024, 1, 1, 0, 0, 0)), n)\n"
        "with tarfile.open(sys.argv[2], 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "    for n in names:\n"
        "        i = tarfile.TarInfo(n); i.size = len(n); t.addfile(i, io.BytesIO(n.encode()))\n";
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {"-c", make, path("m.zip"), path("m.tar")}), 0);
    const QByteArray outOfMemory = "ERROR: Error 8: Not Enough Memory\n";
    const QByteArray verdict = "Folders are NOT equal: 100000 different files!\n";
    const ChildLimits limits[] = {{.addressSpace = rlim_t(150) << 20}, {.addressSpace = rlim_t(185) << 20},
                                  {.addressSpace = rlim_t(230) << 20}, {.data = rlim_t(40) << 20},
                                  {.data = rlim_t(90) << 20}};
    for (const char* archive : {"m.zip", "m.tar"}) {
        int ranOut = 0;
        for (const ChildLimits& limit : limits) {
            SCOPED_TRACE(std::string(archive) + " under " + std::to_string(limit.addressSpace >> 20) + " MB of address space, " +
                         std::to_string(limit.data >> 20) + " MB of data");
            const ChildResult r = run({"/d", archive, "empty", "/cs"}, limit);
            if (r.code == 9) {
                EXPECT_EQ(withoutBanner(r.out), outOfMemory);
                ++ranOut;
            } else {
                EXPECT_EQ(withoutBanner(r.out), verdict);
                EXPECT_EQ(r.code, 1);
            }
        }
        EXPECT_GT(ranOut, 0) << archive;
    }
}

// Under a small stack ("ulimit -s 256") trees 2,000 folders deep give the
// verdict of the whole trees, on disk or in an archive: the walk, the
// right tree's reader and the scan of the folders only the right holds
// each keep their own list of the folders they are in, so that depth costs
// heap, never stack.
TEST_F(BatchLimit, FoldersDeeperThanTheStackGiveTheVerdictOfTheWholeTrees) {
    // The same times on both sides, so that only the leaf's content differs.
    const timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
    for (const char* side : {"L", "R"}) {
        // Made a level at a time: the whole path may be longer than the
        // kernel takes at once.
        QDir(tmp_.path()).mkpath(side);
        int fd = ::open(QFile::encodeName(path(side)).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int level = 0; level < 2000; ++level) {
            if (level % 100 == 0) {
                const int f = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
                ASSERT_GE(f, 0);
                ASSERT_EQ(::write(f, "f", 1), 1);
                ASSERT_EQ(::futimens(f, times), 0);
                ::close(f);
            }
            ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
            const int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            ASSERT_GE(sub, 0);
            fd = sub;
        }
        const int leaf = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
        ::close(fd);
        ASSERT_GE(leaf, 0);
        ASSERT_EQ(::write(leaf, side, 1), 1);
        ASSERT_EQ(::futimens(leaf, times), 0);
        ::close(leaf);
    }
    QDir(tmp_.path()).mkpath("E");
    // The left tree as an archive, whose walk lists it through the access
    // layer's listings.
    QProcess zip;
    zip.setWorkingDirectory(path("L"));
    zip.start("zip", {"-qr", "../L.zip", "."});
    ASSERT_TRUE(zip.waitForFinished(-1));
    ASSERT_EQ(zip.exitCode(), 0);
    struct Case {
        QStringList args;
        QByteArray verdict;
    };
    const Case cases[] = {
        {{"/d", "L", "R", "/cs", "/cc"}, "Folders are NOT equal: 1 different files!\n"},
        {{"/d", "L", "R", "/cs"}, "Folders are equal\n"},
        {{"/d", "L", "E", "/cs"}, "Folders are NOT equal: 21 different files!\n"},
        {{"/d", "E", "R", "/cs"}, "Folders are NOT equal: 21 different files!\n"},
        {{"/d", "L.zip", "L", "/cs", "/cc"}, "Folders are equal\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ChildResult r = run(c.args, {.stack = 256 << 10});
        EXPECT_EQ(withoutBanner(r.out), c.verdict);
        EXPECT_EQ(r.code, c.verdict.startsWith("Folders are equal") ? 0 : 1);
    }
}

// A folder run's threads each took an arena of 64 MiB of address space: on
// 20,000 files that need some 70 MB, a run under 100 to 200 MB ran out of
// memory. Under such a limit the run fits what it really needs, and the
// workers that compare ahead still leave no difference uncounted.
TEST_F(BatchLimit, FolderRunFitsAnAddressSpaceLimitItsTreesFit) {
    for (int d = 0; d < 100; ++d) {
        const QString folder = QString("d%1/").arg(d);
        QDir(tmp_.path()).mkpath("L/" + folder);
        QDir(tmp_.path()).mkpath("R/" + folder);
        for (int i = 0; i < 100; ++i) {
            const QByteArray text = QByteArray("x" + QByteArray::number(i) + ' ').repeated(30);
            write("L/" + folder + QString("f%1").arg(i), text);
            // Every fourth file differs in its first byte only.
            write("R/" + folder + QString("f%1").arg(i), i % 4 ? text : "y" + text.mid(1));
        }
    }
    for (const int megabytes : {100, 140, 200}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const ChildResult r = run({"/d", "L", "R", "/cs", "/cc"}, {.addressSpace = rlim_t(megabytes) << 20});
        EXPECT_EQ(withoutBanner(r.out), "Folders are NOT equal: 2500 different files!\n");
        EXPECT_EQ(r.code, 1);
    }
}

// "/d ... /gui" under a limit on the address space: the run begun with the
// program had taken the threads and arenas the window then could not have,
// and the window waited for ever on a helper thread of its painting (a
// frame that never painted), or died. The window now paints its folder
// view after the run, with or without content compare. The window probe
// ends the program once that view has painted, and says whether the run
// completed.
TEST_F(BatchLimit, AWindowRunUnderAnAddressSpaceLimitPaintsItsResult) {
#ifndef TANDEX_WINDOW_PROBE
    GTEST_SKIP() << "no window probe in this build";
#else
    for (int d = 0; d < 20; ++d) {
        const QString folder = QString("d%1/").arg(d);
        QDir(tmp_.path()).mkpath("L/" + folder);
        QDir(tmp_.path()).mkpath("R/" + folder);
        for (int i = 0; i < 50; ++i) {
            const QByteArray text =
                QByteArray("line " + QByteArray::number(i) + '\n').repeated(200);
            write("L/" + folder + QString("f%1").arg(i), text);
            write("R/" + folder + QString("f%1").arg(i), i % 10 ? text : text + "more\n");
        }
    }
    const QString probeOut = tmp_.filePath("probe.txt");
    const std::vector<std::string> environment = {
        "QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" TANDEX_WINDOW_PROBE,
        "WINDOW_BENCH_PROBE_OUT=" + probeOut.toStdString()};
    for (const int megabytes : {350, 450, 600}) {
        for (const QStringList& switches : {QStringList{"/cs", "/cc"}, QStringList{"/cs"}}) {
            SCOPED_TRACE(std::to_string(megabytes) + " MB " + switches.join(' ').toStdString());
            QFile::remove(probeOut);
            const ChildResult r =
                runTandex(tmp_.path(), QStringList{"/d", "L", "R"} + switches + QStringList{"/gui"},
                          tmp_.filePath("cfg"), Stdout::Pipe,
                          {.addressSpace = rlim_t(megabytes) << 20}, {}, environment);
            QFile probe(probeOut);
            ASSERT_TRUE(probe.open(QIODevice::ReadOnly))
                << "the window ended before its folder view painted";
            const QByteArray line = probe.readAll();
            EXPECT_TRUE(line.contains(" ok=1")) << line.constData();
            EXPECT_FALSE(line.contains("painted=0")) << line.constData();
            EXPECT_EQ(r.code, 0);
        }
    }
#endif
}

#ifdef TANDEX_WINDOW_PROBE
// The pair t1/t2 in a window the probe ends once its rows have painted,
// with preload ahead of the probe; the window must paint and end well.
void expectPairWindowPaints(const QString& folder, const ChildLimits& limits, const std::string& preload = {},
                            const QString& errors = {}) {
    const QString probeOut = QDir(folder).filePath("probe.txt");
    const ChildResult r = runTandex(
        folder, {"/f", "t1", "t2", "/gui"}, QDir(folder).filePath("cfg"), Stdout::Pipe, limits, {},
        {"QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" + preload + TANDEX_WINDOW_PROBE, "WINDOW_BENCH_PROBE_MODE=pair",
         "WINDOW_BENCH_PROBE_OUT=" + probeOut.toStdString()},
        errors);
    ASSERT_FALSE(r.hung) << "the window hung";
    QFile probe(probeOut);
    ASSERT_TRUE(probe.open(QIODevice::ReadOnly)) << "the window ended before it painted";
    EXPECT_FALSE(probe.readAll().contains("painted=0"));
    EXPECT_EQ(r.code, 0);
}
#endif

// Under a limit on memory with a large stack for every thread ("ulimit -s"
// past what the address space leaves) the system refused the thread Qt's
// painting splits large areas among, and the window waited for it for
// ever. The painting's thread now takes a small stack of its own.
TEST_F(BatchLimit, AWindowWhoseThreadsTakeALargeStackPaintsUnderAMemoryLimit) {
#ifndef TANDEX_WINDOW_PROBE
    GTEST_SKIP() << "no window probe in this build";
#else
    write("t1", QByteArray("same\n").repeated(3000) + "left\n");
    write("t2", QByteArray("same\n").repeated(3000) + "right\n");
    expectPairWindowPaints(tmp_.path(),
                           {.addressSpace = rlim_t(1500) << 20, .stack = rlim_t(1600) << 20, .deadline = 90});
#endif
}

// Qt takes the first thread that asks for its thread data for the main
// thread. A thread the start began asked before the program's own at times
// (one start in 60 to 200), the application object was not on Qt's main
// thread, and the objects watching the window's events saw none of them:
// the program asks first. The shim makes the first thread the program
// starts ask before its starter goes on.
TEST_F(BatchLimit, TheProgramsOwnThreadIsQtsMainThreadWhateverItStartsFirst) {
#if !defined(TANDEX_WINDOW_PROBE) || !defined(TANDEX_THREAD_FIRST_SHIM)
    GTEST_SKIP() << "no window probe in this build";
#else
    write("t1", QByteArray("same\n").repeated(3000) + "left\n");
    write("t2", QByteArray("same\n").repeated(3000) + "right\n");
    const QString errors = tmp_.filePath("errors.txt");
    expectPairWindowPaints(tmp_.path(), {.deadline = 90}, TANDEX_THREAD_FIRST_SHIM " ", errors);
    QFile errorText(errors);
    ASSERT_TRUE(errorText.open(QIODevice::ReadOnly));
    EXPECT_FALSE(errorText.readAll().contains("not created in the main() thread"));
#endif
}

// The tasks this process has now: its threads.
rlim_t threadsNow() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return rlim_t(line.mid(8).trimmed().toULongLong());
    return 1;
}

// Under a limit on the user's tasks the system refused the thread Qt's
// painting splits large areas among, and the window waited for it for
// ever: a frame that never painted. Given one thread besides its own, the
// window now paints the folder view of a run it began with, a pair, or
// itself; given none, it ends at once with the error. The user is one of
// the test's own; the child may start as many threads as its limit leaves
// once this process's are counted (its watchdog's with them). The window
// probe ends the program once the window has painted; a run that hangs
// is ended at a deadline far past any run's.
TEST_F(BatchLimit, AWindowUnderATaskLimitPaintsOrEndsWithTheError) {
#if !defined(TANDEX_WINDOW_PROBE) || !defined(TANDEX_WINDOW_MODULE) || !defined(TANDEX_RESOURCE_ARCHIVE)
    GTEST_SKIP() << "no window probe in this build";
#else
    if (::geteuid() == 0) {
        RunAsNobody({TANDEX_EXE, TANDEX_WINDOW_PROBE, TANDEX_RESOURCE_ARCHIVE},
                    {TANDEX_CORE_LIBRARY, TANDEX_WINDOW_MODULE}, UserOfItsOwn());
        return;
    }
    for (int d = 0; d < 5; ++d) {
        const QString folder = QString("d%1/").arg(d);
        QDir(tmp_.path()).mkpath("L/" + folder);
        QDir(tmp_.path()).mkpath("R/" + folder);
        for (int i = 0; i < 20; ++i) {
            const QByteArray text = QByteArray("line " + QByteArray::number(i) + '\n').repeated(50);
            write("L/" + folder + QString("f%1").arg(i), text);
            write("R/" + folder + QString("f%1").arg(i), i % 4 ? text : text + "more\n");
        }
    }
    write("t1", QByteArray("same\n").repeated(3000) + "left\n");
    write("t2", QByteArray("same\n").repeated(3000) + "right\n");
    const QString probeOut = tmp_.filePath("probe.txt");
    const QString errors = tmp_.filePath("errors.txt");
    struct Case {
        QStringList args;
        const char* mode;  // the probe's: empty for a folder run's view
    };
    const Case cases[] = {
        {{"/d", "L", "R", "/cs", "/cc", "/gui"}, ""},
        {{"/f", "t1", "t2", "/gui"}, "pair"},
        {{}, "start"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen",
                                                "LD_PRELOAD=" + ForNobody(TANDEX_WINDOW_PROBE).toStdString(),
                                                "WINDOW_BENCH_PROBE_OUT=" + probeOut.toStdString()};
        if (*c.mode) environment.push_back(std::string("WINDOW_BENCH_PROBE_MODE=") + c.mode);
        for (rlim_t threads = 0; threads <= 4; ++threads) {
            SCOPED_TRACE(c.args.join(' ').toStdString() + " with " + std::to_string(threads) + " threads");
            QFile::remove(probeOut);
            // This process's threads, its watchdog, the child's own.
            const rlim_t tasks = threadsNow() + 1 + 1 + threads;
            const ChildResult r = runTandex(tmp_.path(), c.args, tmp_.filePath("cfg"), Stdout::Pipe,
                                            {.tasks = tasks, .deadline = 90}, {}, environment, errors);
            ASSERT_FALSE(r.hung) << "the window hung";
            QFile probe(probeOut);
            QFile error(errors);
            ASSERT_TRUE(error.open(QIODevice::ReadOnly));
            const QByteArray said = error.readAll();
            if (threads == 0) {
                EXPECT_EQ(r.code, 9);
                EXPECT_TRUE(said.contains("ERROR: The system refused a thread the window needs")) << said.constData();
                EXPECT_FALSE(probe.exists());
                continue;
            }
            ASSERT_TRUE(probe.open(QIODevice::ReadOnly)) << "the window ended before it painted: " << said.constData();
            const QByteArray line = probe.readAll();
            EXPECT_FALSE(line.contains("painted=0")) << line.constData();
            if (!*c.mode) {
                EXPECT_TRUE(line.contains(" ok=1")) << line.constData();
            }
            EXPECT_EQ(r.code, 0);
        }
    }
#endif
}

}  // namespace
