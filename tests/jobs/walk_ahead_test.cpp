// The walk a window's "/d" job begins at the program's start: the folder
// job takes it over when it would walk the same, with the list and the
// counts a walk of its own gives; anything else is dropped or never begun.

#include "jobs/walk_ahead.h"

#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "jobs/batch_params.h"
#include "jobs/folder_job.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "tests/config/qt_print.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

// The argc and argv arrays are static because QCoreApplication keeps references to them for its
// whole life, and the instance is built once, on the first call, and then shared by every test.
void app() {
    static int argc = 1;
    static char name[] = "walk_ahead_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

// Each entry becomes its Kind number followed by Name and SecondName, so two lists compare equal
// only when they hold the same entries in the same order.
QStringList items(const engine::TScanList& list) {
    QStringList lines;
    for (int i = 0; i < list.Count(); ++i) lines << QString::number(list[i].Kind) + list[i].Name + list[i].SecondName;
    return lines;
}

class WalkAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        // The settings are copied here and written back in TearDown, because each test changes the
        // global settings.
        saved = config::AppSettings();
        config::TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.configHome = dir.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        // The settings a fresh folder starts with, as the walk ahead takes them.
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
        config::AppSettings().FCUseFPL = false;
        // Opening with WriteOnly truncates the file, so the 30 writes leave one f.txt in each of
        // d0 to d6, sized by the last i with that remainder: d0 ends at 28 bytes and d1 at 29.
        for (int i = 0; i < 30; ++i) write(QString("l/d%1/f.txt").arg(i % 7), i);
        write("l/a.c", 3);
        write("l/b.txt", 4);
        QDir().mkpath(dir.filePath("r"));
        // An empty plain file, used below as a left root that is not a folder.
        QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
    }
    void TearDown() override {
        // jobWalk and the run test leave the shared run state at rsOptions or rsComparing, so it
        // is put back to rsIdle for the next test.
        ProgramRunContext().Compare().RunState = rsIdle;
        config::AppSettings() = saved;
        config::SetPrgDir(nullptr);
    }
    void write(const QString& name, int size) {
        const QString p = dir.filePath(name);
        // The parent folders are everything before the last '/', and they are created first so
        // that the open can succeed.
        QDir().mkpath(p.left(p.lastIndexOf('/')));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    // The parameters of "tandex" + arguments in a window run.
    static void parse(TBatchParams& params, const QStringList& arguments) {
        // The program name is put first, in the place argv[0] would have.
        params.StoreParams(QStringList("tandex") + arguments);
        params.SetGuiRequested(params.FindSwitch("/gui"));
        params.SetBatchMode(!params.GuiRequested());
    }
    // The folder job's walk of the run the arguments ask for, as the window
    // begins it: its list's items and counts.
    struct Walked {
        // The list is kept as a pointer so a test can check which list object the job ended up
        // with, not only what the list contains.
        const engine::TScanList* list = nullptr;
        QStringList items;
        int files = 0, folders = 0;
        qint64 bytes = 0;
    };
    static TFolderJobInput windowInput(const QStringList& arguments) {
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        TBatchParams params(&console);
        parse(params, arguments);
        // The console buffer only takes the parser's output; the input is then forced to the
        // window mode whatever the arguments gave.
        TFolderJobInput input = params.FolderJobInput(false);
        input.Mode = TFolderJobMode::Window;
        return input;
    }
    Walked jobWalk(TFolderJob& job, const QStringList& arguments) {
        const TFolderJobInput input = windowInput(arguments);
        // The counts below are read from the program-wide run context, so the next walk overwrites
        // them and each result has to be captured before another walk starts.
        ProgramRunContext().Compare().RunState = rsOptions;
        EXPECT_TRUE(job.Walk(input));
        WaitForWalk([] { return false; });
        Walked w;
        w.list = job.ScanList();
        w.items = items(*job.ScanList());
        w.files = ProgramRunContext().Walk().PreScanFiles;
        w.folders = ProgramRunContext().Walk().PreScanFolders;
        w.bytes = ProgramRunContext().Walk().PreScanBytes;
        return w;
    }
    static std::unique_ptr<TWalkAhead> startAhead(const QStringList& arguments) {
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        TBatchParams params(&console);
        parse(params, arguments);
        // The result is nullptr when WindowFolderJobInput gives nothing or when StartWalkAhead
        // begins no walk.
        const auto input = params.WindowFolderJobInput();
        return input ? StartWalkAhead(*input) : nullptr;
    }

    QTemporaryDir dir;
    config::TAppSettings saved;
};

TEST_F(WalkAheadTest, TheJobTakesTheWalkOfItsOwnRunAndCountsAsItsOwn) {
    const QString l = dir.filePath("l"), r = dir.filePath("r");
    for (const QStringList& switches : {QStringList{"/cs"}, QStringList{"/cs", "/ol", "/ip:*.txt"}, QStringList{}}) {
        SCOPED_TRACE(switches.join(' ').toStdString());
        const QStringList arguments = QStringList{"/d", l, r} + switches + QStringList{"/gui"};
        TFolderJob own;
        const Walked alone = jobWalk(own, arguments);
        // A list with at least two entries is needed for the comparisons below to show anything.
        ASSERT_GT(alone.items.size(), 1);

        std::unique_ptr<TWalkAhead> begun = startAhead(arguments);
        ASSERT_NE(begun, nullptr);
        // The pointer is taken before the move, because begun is empty afterwards.
        const engine::TScanList* ahead = begun->List.get();
        TFolderJob job;
        job.TakeWalkAhead(std::move(begun));
        const Walked taken = jobWalk(job, arguments);
        // The job keeps the very list the walk ahead built, and it still counts exactly one walk
        // start.
        EXPECT_EQ(taken.list, ahead);
        EXPECT_EQ(taken.items, alone.items);
        EXPECT_EQ(taken.files, alone.files);
        EXPECT_EQ(taken.folders, alone.folders);
        EXPECT_EQ(taken.bytes, alone.bytes);
        EXPECT_EQ(job.WalkStarts(), 1);
    }
}

TEST_F(WalkAheadTest, AWalkOfAnotherRunIsDroppedAndOnlyAWindowsLocalFolderRunBeginsOne) {
    const QString l = dir.filePath("l"), r = dir.filePath("r");
    struct Case {
        const char* name;
        QStringList ahead, run;
        bool foldersLast = false;
    } cases[] = {
        {"other masks", {"/d", l, r, "/cs", "/gui"}, {"/d", l, r, "/cs", "/ip:*.c", "/gui"}},
        {"other right root", {"/d", l, r, "/cs", "/gui"}, {"/d", l, dir.filePath("l"), "/cs", "/gui"}},
        {"no subfolders", {"/d", l, r, "/cs", "/gui"}, {"/d", l, r, "/gui"}},
        {"other settings", {"/d", l, r, "/cs", "/gui"}, {"/d", l, r, "/cs", "/gui"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set before both walks of a case, and only the last case turns it off.
        config::AppSettings().FCFldFirst = !c.foldersLast;
        TFolderJob own;
        const Walked alone = jobWalk(own, c.run);
        std::unique_ptr<TWalkAhead> begun = startAhead(c.ahead);
        ASSERT_NE(begun, nullptr);
        const engine::TScanList* ahead = begun->List.get();
        TFolderJob job;
        job.TakeWalkAhead(std::move(begun));
        const Walked walked = jobWalk(job, c.run);
        // A different list object shows the walk ahead was dropped, while the job's own walk still
        // matches a fresh job's walk.
        EXPECT_NE(walked.list, ahead);
        EXPECT_EQ(walked.items, alone.items);
        EXPECT_EQ(walked.files, alone.files);
    }
    // The remaining cases begin no walk ahead: a run without /gui, a /f file run, a plain file as
    // the left root, and a left root that does not exist.
    config::AppSettings().FCFldFirst = true;
    for (const QStringList& arguments :
         {QStringList{"/d", l, r, "/cs"}, QStringList{"/f", l + "/a.c", l + "/b.txt", "/gui"},
          QStringList{"/d", dir.filePath("file"), r, "/gui"}, QStringList{"/d", dir.filePath("missing"), r, "/gui"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(startAhead(arguments), nullptr);
    }
}

// The right tree is read with the walk ahead where the run scans it for
// the files only it holds; the run takes its listings and lists the same.
TEST_F(WalkAheadTest, TheRunTakesTheRightTreeReadAheadAndListsTheSame) {
    const QString l = dir.filePath("l"), r = dir.filePath("r");
    // These right-side files give the run some differences to list: d1 shares f.txt with the left
    // side and adds right-only.txt, and d9 exists only on the right.
    write("r/d1/f.txt", 1);
    write("r/d1/right-only.txt", 2);
    write("r/d9/only/here.txt", 3);
    write("r/b.txt", 5);
    auto run = [&](bool ahead, const QStringList& switches) {
        const QStringList arguments = QStringList{"/d", l, r} + switches + QStringList{"/gui"};
        // When ahead is false, begun stays null and the job is given nothing to take.
        std::unique_ptr<TWalkAhead> begun;
        if (ahead) {
            begun = startAhead(arguments);
            EXPECT_NE(begun, nullptr);
        }
        TFolderJob job;
        job.TakeWalkAhead(std::move(begun));
        TFolderJobInput input = windowInput(arguments);
        input.ListDiffering = true;
        jobWalk(job, arguments);
        // The state moves from the options stage of the walk to comparing before Run is called,
        // which is the order a window run follows.
        ProgramRunContext().Compare().RunState = rsComparing;
        const TFolderJobResult result = job.Run(input);
        EXPECT_TRUE(result.Completed);
        return std::pair{DifferingFileLines(result, 7), job.CurrentRun().FoldersReadAhead};
    };
    // A run without the walk ahead reads the right tree ahead as well: one
    // way for every run.
    const auto [alone, own] = run(false, {"/cs"});
    EXPECT_GT(own, 0);
    // The listing of the run without a walk ahead names the right-only file in d9 twice, and the
    // run with the walk ahead must list exactly the same lines.
    EXPECT_EQ(alone.filter("d9/only/here.txt").size(), 2) << qPrintable(alone.join('\n'));
    const auto [ahead, read] = run(true, {"/cs"});
    EXPECT_EQ(ahead, alone);
    EXPECT_GT(read, 0);
    // Without the right tree's own files, nothing of it is read ahead.
    EXPECT_EQ(run(true, {"/cs", "/ol"}).second, 0);
}

}  // namespace
