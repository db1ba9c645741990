// The run a window's "/d" job begins at the program's start: the folder job
// takes it over when it would run the same comparison under the same
// settings, and shows its result as its own; anything else is dropped, and
// the job compares as it always did.

#include "jobs/start_run.h"

#include "access/access_slots.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/worker_thread.h"
#include "engine/pane_stores.h"
#include "jobs/batch_params.h"
#include "jobs/folder_job.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "config/services.h"
#include "jobs/walk_ahead.h"
#include "tests/config/qt_print.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

void app() {
    static int argc = 1;
    static char name[] = "start_run_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

// What the folder view shows of a run: every entry of both sides with its
// result and status, and the run's verdict and counts.
struct Shown {
    QStringList entries;
    QStringList differing;
    bool completed = false;
    int errorCode = 0, differences = 0, filesCompared = 0, errors = 0, logError = 0;

    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << "completed=" << s.completed << " error=" << s.errorCode << " differences=" << s.differences
        << " compared=" << s.filesCompared << " errors=" << s.errors << " log=" << s.logError << "\n"
        << s.entries.join('\n').toStdString() << "\n--\n"
        << s.differing.join('\n').toStdString();
}

// A run handed on through a wrapper that tells when its job lets it go.
class Watched : public TBegunRun {
public:
    Watched(std::unique_ptr<TStartRun> run, bool& dropped, std::thread::id* droppedOn = nullptr)
        : run_(std::move(run)), dropped_(dropped), droppedOn_(droppedOn) {}
    ~Watched() override {
        dropped_ = true;
        if (droppedOn_) *droppedOn_ = std::this_thread::get_id();
    }
    bool Matches(const TFolderJobInput& wanted, const config::TAppSettings& settings) const override {
        return run_->Matches(wanted, settings);
    }
    TStartRunNews TakeNews() override { return run_->TakeNews(); }
    bool NewsWaiting() override { return run_->NewsWaiting(); }
    void AwaitNews(const std::function<bool()>& stop) override { run_->AwaitNews(stop); }
    bool AwaitEnd(std::chrono::milliseconds time, const std::function<bool()>& stop) override {
        return run_->AwaitEnd(time, stop);
    }
    bool Ended() const override { return run_->Ended(); }
    bool Left() const override { return run_->Left(); }
    void Cancel() override { run_->Cancel(); }
    void SetPaused(bool paused) override { run_->SetPaused(paused); }
    void Skip() override { run_->Skip(); }
    void SetContentMode(int mode) override { run_->SetContentMode(mode); }
    void SetBufferSize(int index) override { run_->SetBufferSize(index); }
    void Join() override { run_->Join(); }
    TFolderJob& Job() const override { return run_->Job(); }
    engine::PaneStores& Document() const override { return run_->Document(); }
    TFolderCompareState& CompareState() const override { return run_->CompareState(); }
    TPreScanState& WalkState() const override { return run_->WalkState(); }
    bool Completed() const override { return run_->Completed(); }

private:
    std::unique_ptr<TStartRun> run_;
    bool& dropped_;
    std::thread::id* droppedOn_;
};

class StartRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        saved = config::AppSettings();
        config::TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.configHome = dir.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
        for (int i = 0; i < 40; ++i) {
            write(QString("l/d%1/f%2.txt").arg(i % 7).arg(i), QByteArray(100 + i, 'a'));
            // Every fifth right file differs in its content alone.
            write(QString("r/d%1/f%2.txt").arg(i % 7).arg(i), QByteArray(100 + i, i % 5 ? 'a' : 'b'));
        }
        write("l/left-only.txt", "x");
        write("r/d3/right-only.txt", "y");
        write("l/size.txt", "short");
        write("r/size.txt", "longer");
    }
    void TearDown() override {
        ProgramRunContext().Compare().RunState = rsIdle;
        config::AppSettings() = saved;
        config::SetPrgDir(nullptr);
    }
    void write(const QString& name, const QByteArray& data) {
        const QString p = dir.filePath(name);
        QDir().mkpath(p.left(p.lastIndexOf('/')));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QStringList arguments(const QStringList& switches) const {
        return QStringList{"/d", dir.filePath("l"), dir.filePath("r")} + switches + QStringList{"/gui"};
    }
    // The window's job input for "tandex" + arguments, as the start takes it.
    static TFolderJobInput windowInput(const QStringList& arguments) {
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        TBatchParams params(&console);
        params.StoreParams(QStringList("tandex") + arguments);
        params.SetGuiRequested(params.FindSwitch("/gui"));
        params.SetBatchMode(!params.GuiRequested());
        const auto input = params.WindowFolderJobInput();
        EXPECT_TRUE(input.has_value());
        return input ? *input : TFolderJobInput();
    }
    // The start of the program for the arguments: the run begun under the
    // settings the window has.
    static std::unique_ptr<TStartRun> start(const QStringList& arguments) {
        // As a fresh settings file has them, before "Start" adds the roots.
        config::AppSettings().FCFoldersL[0].clear();
        config::AppSettings().FCFoldersR[0].clear();
        return StartFolderRun(windowInput(arguments), config::AppSettings());
    }
    // The window's job of the arguments, handed the run begun, from its walk
    // to its result.
    static Shown windowRun(const QStringList& arguments, std::unique_ptr<TBegunRun> begun = nullptr,
                           int* walkStarts = nullptr, TFolderJobListener* listener = nullptr) {
        TFolderJob job(listener);
        job.TakeStartRun(std::move(begun));
        return jobRun(job, arguments, walkStarts);
    }
    // What job shows of the arguments' run, from its walk to its result.
    static Shown jobRun(TFolderJob& job, const QStringList& arguments, int* walkStarts = nullptr) {
        TFolderJobInput input = windowInput(arguments);
        input.Mode = TFolderJobMode::Window;
        input.ListDiffering = true;
        ProgramRunContext().Compare().RunState = rsOptions;
        EXPECT_TRUE(job.Walk(input));
        // "Start" keeps the roots in the options' lists.
        config::AppSettings().FCFoldersL[0] = input.Left;
        config::AppSettings().FCFoldersR[0] = input.Right;
        ProgramRunContext().Compare().RunState = rsComparing;
        const TFolderJobResult result = job.Run(input);
        if (walkStarts) *walkStarts = job.WalkStarts();
        Shown s;
        const engine::PaneStores& stores = job.Document();
        for (int pane = 1; pane <= 2; ++pane)
            for (int i = 0; i < stores.FolderEntryCount; ++i) {
                const engine::TFolderEntry* e = stores.FolderEntries[size_t(pane)][i];
                if (e->Empty) continue;
                s.entries << QString("%1 %2 size=%3 result=%4 status=%5 depth=%6")
                                 .arg(pane)
                                 .arg(e->Path)
                                 .arg(e->Size)
                                 .arg(e->Result)
                                 .arg(e->Status)
                                 .arg(e->Depth);
            }
        s.differing = DifferingFileLines(result, 7);
        s.completed = result.Completed;
        s.errorCode = result.ErrorCode;
        s.differences = result.Differences;
        s.filesCompared = job.CurrentRun().FilesCompared;
        s.errors = job.CurrentRun().Errors;
        s.logError = result.LogError;
        return s;
    }

    QTemporaryDir dir;
    config::TAppSettings saved;
};

// The run ended before the window took it: what the window shows is what it
// compared, even after the trees changed since (a run of the window's own
// would see the change), and it is what a run of the window's own shows.
TEST_F(StartRunTest, TheJobShowsTheResultOfTheRunBegunAtTheStart) {
    for (const QStringList& switches : {QStringList{"/cs", "/cc"}, QStringList{"/cs"}, QStringList{"/cs", "/cc", "/it"},
                                        QStringList{"/cc"}, QStringList{"/cs", "/ol", "/ip:*.txt"}}) {
        SCOPED_TRACE(switches.join(' ').toStdString());
        write("l/d1/f1.txt", QByteArray(101, 'a'));
        const Shown alone = windowRun(arguments(switches));
        ASSERT_TRUE(alone.completed);
        ASSERT_GT(alone.entries.size(), 2);

        std::unique_ptr<TStartRun> begun = start(arguments(switches));
        ASSERT_NE(begun, nullptr);
        begun->Join();
        // Same size, other content: the run's result has it equal.
        write("l/d1/f1.txt", QByteArray(101, 'z'));
        int walks = 0;
        const Shown taken = windowRun(arguments(switches), std::move(begun), &walks);
        EXPECT_EQ(taken, alone);
        EXPECT_EQ(walks, 1);

        // The window's own run after it compares the trees as they are now.
        if (switches.contains("/cc") && switches.contains("/cs")) {
            EXPECT_EQ(windowRun(arguments(switches)).differences, alone.differences + 1);
        }
    }
}

// A run begun for another comparison, under other settings, or one that
// stopped where the window's run shows something (a compare log it cannot
// write) is no result: the window compares on its own and shows what it
// always showed, its messages included.
TEST_F(StartRunTest, AnotherRunOrOneThatStoppedShortIsNotShown) {
    const QStringList run = arguments({"/cs", "/cc"});
    struct Case {
        const char* name;
        QStringList begun;
        bool otherSettings = false, logBlocked = false;
    } cases[] = {
        {"other masks", arguments({"/cs", "/cc", "/ip:*.c"})},
        {"no content", arguments({"/cs"})},
        {"other right root", {"/d", dir.filePath("l"), dir.filePath("l"), "/cs", "/cc", "/gui"}},
        {"other settings", run, true},
        {"log not written", run, false, true},
    };
    config::RecordingMessageSink messages;
    config::setMessageSink(&messages);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("l/d1/f1.txt", QByteArray(101, 'a'));
        // A folder where the log goes: no one can write it.
        if (c.logBlocked) {
            config::AppSettings().FCGenLog = true;
            QFile::remove(LogFilePath(kCompareLog));
            ASSERT_TRUE(QDir().mkpath(LogFilePath(kCompareLog)));
        }
        std::unique_ptr<TStartRun> begun = start(c.begun);
        ASSERT_NE(begun, nullptr);
        begun->Join();
        write("l/d1/f1.txt", QByteArray(101, 'z'));
        const bool foldersFirst = config::AppSettings().FCFldFirst;
        if (c.otherSettings) config::AppSettings().FCFldFirst = !foldersFirst;
        messages.clear();
        const Shown shown = windowRun(run, std::move(begun));
        const size_t shownMessages = messages.messages().size();
        // What a run of the window's own shows, no run begun.
        messages.clear();
        const Shown alone = windowRun(run);
        EXPECT_EQ(shownMessages, messages.messages().size());
        if (c.logBlocked) {
            EXPECT_EQ(shownMessages, 1u);
            EXPECT_NE(alone.logError, 0);
            QDir(LogFilePath(kCompareLog)).removeRecursively();
            config::AppSettings().FCGenLog = false;
        }
        config::AppSettings().FCFldFirst = foldersFirst;
        EXPECT_EQ(shown, alone);
    }
    config::setMessageSink(nullptr);
}

// A run begun for the window's job is that job's alone: a job handed
// nothing compares on its own, even while the run waits to be taken, and
// the job handed the run shows its result. A run begun for another
// comparison is stopped and dropped where it is offered, at its job's
// walk, and that job walks on its own.
TEST_F(StartRunTest, OnlyTheJobHandedARunTakesItAndOneThatDiffersGoesAtItsWalk) {
    const QStringList run = arguments({"/cs", "/cc"});
    write("l/d1/f1.txt", QByteArray(101, 'a'));
    const Shown before = windowRun(run);
    ASSERT_TRUE(before.completed);
    std::unique_ptr<TStartRun> begun = start(run);
    ASSERT_NE(begun, nullptr);
    begun->Join();
    // Same size, other content: the trees as they are now differ once more.
    write("l/d1/f1.txt", QByteArray(101, 'z'));
    bool dropped = false;
    TFolderJob handedJob;
    handedJob.TakeStartRun(std::make_unique<Watched>(std::move(begun), dropped));
    int walks = 0;
    const Shown other = windowRun(run, nullptr, &walks);
    EXPECT_TRUE(other.completed);
    EXPECT_EQ(other.differences, before.differences + 1);
    EXPECT_EQ(walks, 1);
    EXPECT_FALSE(dropped);
    const Shown handed = jobRun(handedJob, run, &walks);
    EXPECT_EQ(handed, before);
    EXPECT_EQ(walks, 1);
    EXPECT_TRUE(dropped);

    // Held after its first file, it would never end on its own.
    HoldStartRuns(true);
    std::unique_ptr<TStartRun> differing = start(arguments({"/cs", "/cc", "/ip:*.c"}));
    HoldStartRuns(false);
    ASSERT_NE(differing, nullptr);
    dropped = false;
    TFolderJobInput input = windowInput(run);
    input.Mode = TFolderJobMode::Window;
    TFolderJob job;
    job.TakeStartRun(std::make_unique<Watched>(std::move(differing), dropped));
    EXPECT_FALSE(dropped);
    ProgramRunContext().Compare().RunState = rsOptions;
    ASSERT_TRUE(job.Walk(input));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(job.WalkStarts(), 1);
    ASSERT_NE(job.ScanList(), nullptr);
    job.StopWalk();
}

// A run taken over leaves its list, its records and its objects to free,
// which took as long as the view takes to fill: the job's thread (the
// window's) shows the result while another thread lets the run go, and the
// run is gone by the time the job's run returns. Its result is shown once,
// from the one walk.
TEST_F(StartRunTest, TheRunTakenOverGoesOnAnotherThreadBeforeTheJobsRunReturns) {
    for (const QStringList& switches : {QStringList{"/cs", "/cc"}, QStringList{"/cs"}}) {
        SCOPED_TRACE(switches.join(' ').toStdString());
        const QStringList run = arguments(switches);
        const Shown alone = windowRun(run);
        ASSERT_TRUE(alone.completed);
        std::unique_ptr<TStartRun> begun = start(run);
        ASSERT_NE(begun, nullptr);
        begun->Join();
        bool dropped = false;
        std::thread::id droppedOn;
        int walks = 0;
        TFolderJob job;
        job.TakeStartRun(std::make_unique<Watched>(std::move(begun), dropped, &droppedOn));
        EXPECT_EQ(jobRun(job, run, &walks), alone);
        EXPECT_EQ(walks, 1);
        EXPECT_TRUE(dropped);
        EXPECT_NE(droppedOn, std::thread::id());
        EXPECT_NE(droppedOn, std::this_thread::get_id());
    }
}

// The window's Cancel reaches the run begun at the start while it still
// compares: the run stops there, is not compared anew, and what it did is
// shown as a cancelled run, never as the trees' verdict.
TEST_F(StartRunTest, CancelStopsTheRunBegunAtTheStart) {
    const QStringList run = arguments({"/cs", "/cc"});
    const Shown alone = windowRun(run);
    ASSERT_TRUE(alone.completed);
    ASSERT_GT(alone.filesCompared, 2);

    // The window cancels (its button's StopCompareRun) once the name of the
    // run's first file reaches it; the run is held after that file until
    // the window releases or cancels it.
    struct Cancelling : TFolderJobListener {
        int shown = 0;
        bool shownCompleted = true;
        void ShowFileName(const QString& name) override {
            if (!name.isEmpty()) StopCompareRun();
        }
        void ShowFolderView(int, bool completed) override {
            ++shown;
            shownCompleted = completed;
        }
    } cancelling;
    HoldStartRuns(true);
    std::unique_ptr<TStartRun> begun = start(run);
    HoldStartRuns(false);
    ASSERT_NE(begun, nullptr);
    int walks = 0;
    const Shown cancelled = windowRun(run, std::move(begun), &walks, &cancelling);
    EXPECT_FALSE(cancelled.completed);
    EXPECT_EQ(cancelling.shown, 1);
    EXPECT_FALSE(cancelling.shownCompleted);
    EXPECT_LE(cancelled.filesCompared, 1);
    // Its walk was the one begun at the start: nothing compared anew.
    EXPECT_EQ(walks, 1);
}

// An abort the window raises while it follows the run begun at the start
// (a Cancel of something else) is the window's: the run, which has an
// abort of its own, goes on to its verdict, and the window shows it. A
// run of the window's own that such an abort breaks off is no verdict.
TEST_F(StartRunTest, AnAbortedRunIsNotTakenAsComplete) {
    const QStringList run = arguments({"/cs", "/cc"});
    const Shown alone = windowRun(run);
    ASSERT_TRUE(alone.completed);
    ASSERT_GT(alone.filesCompared, 2);

    // The run is held at its first file; once its name has come, the window
    // aborts and then lets the run go on.
    struct Aborting : TFolderJobListener {
        bool named = false, held = true;
        void ShowFileName(const QString& name) override { named = named || !name.isEmpty(); }
        bool Paused() const override { return named && held; }
        void WaitWhilePaused() override {
            tandex::access::FZAbortAll();
            held = false;
        }
    } aborting;
    HoldStartRuns(true);
    std::unique_ptr<TStartRun> begun = start(run);
    HoldStartRuns(false);
    ASSERT_NE(begun, nullptr);
    int walks = 0;
    const Shown shown = windowRun(run, std::move(begun), &walks, &aborting);
    EXPECT_FALSE(aborting.held);
    EXPECT_EQ(shown, alone);
    EXPECT_EQ(walks, 1);
    tandex::access::FZResetAbort();

    // Nor is a run of the window's own that such an abort broke off a
    // verdict: it ends as a cancelled run.
    aborting.named = false;
    aborting.held = true;
    const Shown broken = windowRun(run, nullptr, nullptr, &aborting);
    EXPECT_FALSE(aborting.held);
    EXPECT_FALSE(broken.completed);
    EXPECT_LT(broken.filesCompared, alone.filesCompared);
    tandex::access::FZResetAbort();
}

// Two runs at once, each under settings of its own (a time tolerance that
// forgives the right files' five seconds, or none), and in the second
// round one of them cancelled while an abort of all the window's work is
// raised too: each gives the verdict of its own settings, the cancelled
// one none, and the abort of the window's work is left for the window.
TEST_F(StartRunTest, RunsAtOnceKeepTheirOwnSettingsAndTheirOwnAbort) {
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        write(QString("tl/f%1.txt").arg(i), "same");
        write(QString("tr/f%1.txt").arg(i), "same");
        QFile right(dir.filePath(QString("tr/f%1.txt").arg(i)));
        ASSERT_TRUE(right.open(QIODevice::ReadWrite));
        const QDateTime left = QFileInfo(dir.filePath(QString("tl/f%1.txt").arg(i))).lastModified();
        ASSERT_TRUE(right.setFileTime(left.addSecs(5), QFileDevice::FileModificationTime));
    }
    const TFolderJobInput input = windowInput({"/d", dir.filePath("tl"), dir.filePath("tr"), "/gui"});
    struct Run {
        int tolerance;
        bool cancelled;
        // -1: no verdict.
        int differences;
    };
    const std::vector<std::vector<Run>> rounds = {{{10, false, 0}, {0, false, kFiles}},
                                                  {{10, false, 0}, {10, true, -1}}};
    for (const std::vector<Run>& round : rounds) {
        HoldStartRunsAt(1);
        std::vector<std::unique_ptr<TStartRun>> runs;
        for (const Run& r : round) {
            config::TAppSettings settings = config::AppSettings();
            settings.FCIgnTimeDif = r.tolerance;
            settings.FCIgnDST = 0;
            runs.push_back(std::make_unique<TStartRun>(input, settings));
            ASSERT_TRUE(runs.back()->Start());
        }
        // Both have walked and compared a file; the aborts come now.
        for (size_t i = 0; i < runs.size(); ++i) AwaitHeldStartRun();
        HoldStartRunsAt(0);
        tandex::access::FZAbortAll();
        for (size_t i = 0; i < runs.size(); ++i)
            if (round[i].cancelled) runs[i]->Cancel();
        // One after the other: the runs write the same compare log.
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "tolerance " << round[i].tolerance << " cancelled " << round[i].cancelled);
            runs[i]->SetPaused(false);
            runs[i]->Join();
            ASSERT_TRUE(runs[i]->Ended());
            EXPECT_FALSE(runs[i]->Left());
            EXPECT_EQ(runs[i]->Completed(), round[i].differences >= 0);
            if (round[i].differences >= 0) {
                EXPECT_EQ(runs[i]->Job().CurrentRun().Differences, round[i].differences);
            }
        }
        ReleaseStartRuns();
        EXPECT_TRUE(tandex::access::FZResetAbort());
    }
}

// No thread to be had: nothing is begun, and the window compares as it
// always did.
TEST_F(StartRunTest, NoThreadBeginsNoRun) {
    // A task limit, and no memory for the thread.
    for (const bool forMemory : {false, true}) {
        SCOPED_TRACE(forMemory);
        config::TWorkerThread::RefuseStarts(1, forMemory);
        EXPECT_EQ(start(arguments({"/cs", "/cc"})), nullptr);
        config::TWorkerThread::RefuseStarts(0);
        const Shown shown = windowRun(arguments({"/cs", "/cc"}));
        EXPECT_TRUE(shown.completed);
        EXPECT_EQ(shown.differences, windowRun(arguments({"/cs", "/cc"})).differences);
    }
    // Nor is a run begun for what it would not compare alone.
    write("file", "x");
    for (const QStringList& a : {QStringList{"/d", dir.filePath("file"), dir.filePath("r"), "/gui"},
                                 QStringList{"/d", dir.filePath("missing"), dir.filePath("r"), "/gui"}}) {
        EXPECT_EQ(start(a), nullptr);
    }
}

}  // namespace
