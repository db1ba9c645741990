#include "jobs/folder_job.h"
#include "jobs/run_context.h"

#include "access/file_times.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "config/worker_thread.h"
#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "tests/engine/test_document.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <new>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tandex::jobs;

// Readable failures.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "folder_job_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

void writeFile(const QString& path, const QByteArray& content, qint64 mtime = 1'600'000'000) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(content);
    f.close();
    const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

class FolderJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = config::AppSettings();
        config::TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.configHome = dir.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        config::setMessageSink(&messages);
        // What "tandex /d L R /cs /cc" sets before its run.
        auto& s = config::AppSettings();
        s.FCUseFPL = false;
        s.FCDifOnly = true;
        s.FCTreeView = false;
        s.FCShowSize = s.FCShowDT = s.FCShowAttr = true;
        s.FCContent = cmWhole;
        s.FCAttr = 7;
        s.FCDateTime = true;
        s.FCSubDir = true;
        s.FCChkBoth = true;
    }
    void TearDown() override {
        config::setMessageSink(nullptr);
        config::SetPrgDir(nullptr);
        config::AppSettings() = saved;
    }

    // The lines the folder view's flat list of differing files shows.
    QStringList viewLines(int count) {
        doc.Stores.FolderMode = 1;
        auto& view = doc.FolderRowMaps;
        view.UpdateInfoColumns();
        view.TreeViewActive = 0;
        view.FolderViewFilter = 2;
        view.RebuildFolderRows();
        const auto& r = doc.RowMaps;
        QStringList lines;
        for (int row = 0; row < std::min(count, view.FolderRowCount); ++row)
            for (int side = 1; side <= 2; ++side)
                lines << QString::number(side) + ": " + r.RowNumberText(side, row) + ": " + r.RowText(side, row);
        return lines;
    }

    QTemporaryDir dir;
    config::TAppSettings saved;
    config::RecordingMessageSink messages;
    engine::testing::TestDocument doc;
};

// The result of a run lists the differing files exactly as the folder view
// lists them after the same run: numbers as wide as the last one needs
// (here four digits), the status text of a missing side, folders left out.
TEST_F(FolderJobTest, DifferingFilesOfTheResultAreTheFolderViewsList) {
    const QString left = dir.filePath("L/"), right = dir.filePath("R/");
    QDir().mkpath(left);
    QDir().mkpath(right);
    for (int i = 0; i < 1005; ++i) writeFile(left + QString("many/f%1.txt").arg(i, 4, 10, QChar('0')), "x");
    writeFile(right + "many/f0000.txt", "x");
    writeFile(left + "same.txt", "equal");
    writeFile(right + "same.txt", "equal");
    writeFile(left + "sub/deep/changed.bin", "abcd");
    writeFile(right + "sub/deep/changed.bin", "abce");
    writeFile(right + "sub/right-only.txt", "r");
    writeFile(left + "older.txt", "t", 1'600'000'000);
    writeFile(right + "older.txt", "t", 1'600'100'000);

    TFolderJobInput input;
    input.Left = left;
    input.Right = right;
    input.Options.Content = cmWhole;
    input.ListDiffering = true;
    // The job fills the document the view shows, as a window's does.
    TFolderJob job(nullptr, doc.FolderRowMaps);
    const TFolderJobResult result = job.Run(input);
    ASSERT_TRUE(result.Completed);
    EXPECT_EQ(result.ErrorCode, 0);
    EXPECT_EQ(result.Differences, 1004 + 3);
    EXPECT_EQ(result.Roots[1], left);
    EXPECT_EQ(result.Roots[2], right);

    const QStringList lines = DifferingFileLines(result, 7);
    ASSERT_EQ(lines.size(), 2 * 1007);
    // The time between size and attributes is the machine's local time.
    EXPECT_TRUE(lines[0].startsWith("1:    1:              1 ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" a---  many/f0001.txt")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "2:    1:   [File not found]                             many/f0001.txt");
    EXPECT_EQ(lines, viewLines(result.Differences));
}

// A job fills the document it was handed, or else one of its own, and
// marks only that document's rows: another document, the one a window
// shows meanwhile, is left as it was.
TEST_F(FolderJobTest, AJobFillsItsOwnDocumentNotTheOneShown) {
    const QString left = dir.filePath("L/"), right = dir.filePath("R/");
    writeFile(left + "same.txt", "equal");
    writeFile(right + "same.txt", "equal");
    writeFile(left + "sub/changed.txt", "1");
    writeFile(right + "sub/changed.txt", "2");
    TFolderJobInput input;
    input.Left = left;
    input.Right = right;
    input.Options.Content = cmWhole;
    input.Options.Subfolders = true;

    engine::PaneStores other;
    other.InitCompareData();
    engine::TextCompareEngines engines;
    engine::TDocumentView otherView(other, engines);

    engine::PaneStores handed;
    handed.InitCompareData();
    engine::TextCompareEngines handedEngines;
    engine::TDocumentView handedView(handed, handedEngines);
    engine::FolderRows& handedRows = handedView.FolderRowMaps;
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own);
        std::optional<TFolderJob> job;
        if (own)
            job.emplace();
        else
            job.emplace(nullptr, handedRows);
        ASSERT_EQ(&job->Document(), own ? &job->Rows().Document() : &handed);
        const TFolderJobResult result = job->Run(input);
        ASSERT_TRUE(result.Completed);
        EXPECT_EQ(result.Differences, 1);

        const engine::PaneStores& filled = job->Document();
        EXPECT_EQ(filled.FolderRoots[1], left);
        EXPECT_EQ(filled.FolderRoots[2], right);
        // The folder "sub" and its file, which differ (a run nobody watches
        // keeps no row of the equal file).
        ASSERT_EQ(filled.FolderEntryCount, 2);
        QStringList differing;
        for (int i = 0; i < filled.FolderEntryCount; ++i)
            if (filled.FolderEntries[1][i]->Differs) differing << filled.FolderEntries[1][i]->Path;
        EXPECT_EQ(differing, QStringList({"sub", "sub/changed.txt"}));

        EXPECT_EQ(other.FolderEntryCount, 0);
        EXPECT_EQ(other.FolderEntries[1].StoredSize(), 0);
        EXPECT_TRUE(other.FolderRoots[1].isEmpty());
    }
}

// A run nobody watches (a script's, no window) reads nothing of its rows
// but the differing ones: its stores hold those and the folders, however
// many equal files the trees have, and it lists what a watched run lists.
TEST_F(FolderJobTest, AnUnwatchedRunKeepsRowsForTheDifferencesOnly) {
    const QString left = dir.filePath("L/"), right = dir.filePath("R/");
    for (int i = 0; i < 400; ++i) {
        const QString name = QString("d%1/f%2.txt").arg(i % 4).arg(i, 3, 10, QChar('0'));
        writeFile(left + name, QByteArray::number(i));
        writeFile(right + name, QByteArray::number(i));
    }
    writeFile(left + "d1/changed.bin", "abcd");
    writeFile(right + "d1/changed.bin", "abce");
    writeFile(left + "d2/left-only", "l");
    writeFile(right + "d3/right-only", "r");
    writeFile(left + "d0/newer", "t", 1'600'000'000);
    writeFile(right + "d0/newer", "t", 1'600'100'000);
    // Equal but for its time, which /it leaves out of the verdict.
    writeFile(left + "d3/touched", "t", 1'600'000'000);
    writeFile(right + "d3/touched", "t", 1'600'200'000);

    for (const bool ignoreTimes : {false, true}) {
        SCOPED_TRACE(ignoreTimes);
        TFolderJobInput input;
        input.Left = left;
        input.Right = right;
        input.Options.Content = cmWhole;
        input.Options.DateTime = !ignoreTimes;
        input.ListDiffering = true;
        TFolderJobListener watching;
        TFolderJob watched(&watching);
        const TFolderJobResult full = watched.Run(input);
        ASSERT_TRUE(full.Completed);
        const int allRows = watched.Document().FolderEntries[1].StoredSize();
        EXPECT_GT(allRows, 400);

        TFolderJob job;
        const TFolderJobResult result = job.Run(input);
        ASSERT_TRUE(result.Completed);
        EXPECT_EQ(result.Differences, ignoreTimes ? 3 : 5);
        EXPECT_EQ(result.Differences, full.Differences);
        EXPECT_EQ(DifferingFileLines(result, 7), DifferingFileLines(full, 7));
        // The root's four folders and the differing files; an equal file's
        // slot may wait for the next row.
        for (int side = 1; side <= 2; ++side)
            EXPECT_LE(job.Document().FolderEntries[size_t(side)].StoredSize(), 4 + result.Differences + 1);
    }
}

// The job compares with the options and masks it is given, whatever the
// settings hold: each case runs with the settings set against its options.
TEST_F(FolderJobTest, TheJobComparesWithItsOwnOptionsNotTheSettings) {
    struct File {
        QString path;
        QByteArray content;
        qint64 mtime = 1'600'000'000;
    };
    struct Case {
        const char* name;
        std::vector<File> left, right;
        TCompareOptions options;
        QString include;
        int differences;
    };
    const std::vector<File> changed{{"sub/a", "abcd"}}, changedRight{{"sub/a", "abce"}};
    const std::vector<File> one{{"a", "x"}}, two{{"a", "x"}, {"b", "y"}};
    const std::vector<File> later{{"a", "x", 1'600'100'000}};
    const auto options = [](int content, bool subfolders, bool both, bool time) {
        TCompareOptions o;
        o.Content = content;
        o.Subfolders = subfolders;
        o.CheckBoth = both;
        o.DateTime = time;
        return o;
    };
    const Case cases[] = {
        {"content of a subfolder", changed, changedRight, options(cmWhole, true, true, true), "*", 1},
        {"no content", changed, changedRight, options(cmNone, true, true, true), "*", 0},
        {"no subfolders", changed, changedRight, options(cmWhole, false, true, true), "*", 0},
        {"masks of the input", changed, changedRight, options(cmWhole, true, true, true), "*.txt", 0},
        {"right-only file", one, two, options(cmNone, true, true, true), "*", 1},
        {"left side only", one, two, options(cmNone, true, false, true), "*", 0},
        {"time stamp", one, later, options(cmNone, true, true, true), "*", 1},
        {"time stamp ignored", one, later, options(cmNone, true, true, false), "*", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString left = dir.filePath(QString("c%1/L/").arg(n)), right = dir.filePath(QString("c%1/R/").arg(n));
        ++n;
        QDir().mkpath(left);
        QDir().mkpath(right);
        for (const File& f : c.left) writeFile(left + f.path, f.content, f.mtime);
        for (const File& f : c.right) writeFile(right + f.path, f.content, f.mtime);
        auto& s = config::AppSettings();
        s.FCContent = c.options.Content > 0 ? cmNone : cmWhole;
        s.FCSubDir = !c.options.Subfolders;
        s.FCChkBoth = !c.options.CheckBoth;
        s.FCDateTime = !c.options.DateTime;
        TFolderJobInput input;
        input.Left = left;
        input.Right = right;
        input.IncludeMasks = c.include;
        input.Options = c.options;
        TFolderJob job;
        const TFolderJobResult result = job.Run(input);
        EXPECT_TRUE(result.Completed) << c.name;
        EXPECT_EQ(result.Differences, c.differences) << c.name;
    }
}

// What a job tells its listener: the left root's error on the message line
// (and nothing shown of a run that never started), or the cleared message
// line, the run's progress and one hand-over to the folder view.
TEST_F(FolderJobTest, TheJobReportsToItsListener) {
    struct Recorder : TFolderJobListener {
        QStringList events;
        void ShowError(int level, const QString& text) override {
            events << QString("error %1 %2").arg(level).arg(text.section('\r', 0, 0));
        }
        // The run starts as soon as the walk has begun: whether the walk has
        // ended by then is the machine's timing, not the job's choice.
        void SetPreScanStatus(int status) override {
            events << (status == 0 || status == 1 ? QString("prescan") : QString("prescan %1").arg(status));
        }
        void ShowScanCount(int count) override { events << QString("scanned %1").arg(count); }
        void ShowFolderView(int differences, bool completed) override {
            events << QString("folder view %1%2").arg(differences).arg(completed ? "" : " cut");
        }
    };
    writeFile(dir.filePath("L/a"), "x");
    writeFile(dir.filePath("R/a"), "y");
    TFolderJobInput input;
    input.Left = dir.filePath("L/");
    input.Right = dir.filePath("R/");
    input.Options.Content = cmWhole;
    {
        Recorder listener;
        TFolderJob job(&listener);
        // The count is the listener's to show: the job leaves the tabs alone.
        engine::fccTabs().SetTabDiffCount(7);
        const TFolderJobResult result = job.Run(input);
        EXPECT_EQ(result.Differences, 1);
        // Nobody asked for the listing: the result carries no entries.
        EXPECT_TRUE(result.Differing.empty());
        EXPECT_EQ(listener.events, QStringList({"error 0 ", "scanned 1", "prescan", "folder view 1"}));
        EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 7);
    }
    {
        input.Left = dir.filePath("missing/");
        Recorder listener;
        TFolderJob job(&listener);
        const TFolderJobResult result = job.Run(input);
        EXPECT_NE(result.ErrorCode, 0);
        EXPECT_FALSE(result.Completed);
        EXPECT_EQ(listener.events, QStringList({"error 1 FolderL  [" + input.Left + "]  not found!"}));
    }
}

// The right tree is read one way for every run, the batch's and the
// window's alike: by a reader ahead of the loop wherever the loop lists
// the right folders (subfolders on), with the same entries as the loop
// reads itself.
TEST_F(FolderJobTest, EveryRunReadsTheRightTreeTheSameWay) {
    struct Watcher : TFolderJobListener {
        TFolderJob* job = nullptr;
        int withReader = 0, without = 0;
        void SetTotalProgress(qint64) override { (job->CurrentRun().RightAhead ? withReader : without) += 1; }
    };
    writeFile(dir.filePath("L/a"), "x");
    writeFile(dir.filePath("L/sub/b"), "b");
    writeFile(dir.filePath("R/a"), "y");
    writeFile(dir.filePath("R/sub/b"), "b");
    writeFile(dir.filePath("R/sub/c"), "c");
    const struct {
        TFolderJobMode mode;
        bool subfolders, reader;
    } cases[] = {{TFolderJobMode::Batch, true, true},
                 {TFolderJobMode::Window, true, true},
                 {TFolderJobMode::Batch, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode) * 2 + c.subfolders);
        TFolderJobInput input;
        input.Mode = c.mode;
        input.Left = dir.filePath("L/");
        input.Right = dir.filePath("R/");
        input.Options.Content = cmWhole;
        input.Options.Subfolders = c.subfolders;
        Watcher listener;
        TFolderJob job(&listener);
        listener.job = &job;
        if (c.mode == TFolderJobMode::Window) {
            ProgramRunContext().Compare().RunState = rsOptions;
            ASSERT_TRUE(job.Walk(input));
            ASSERT_EQ(job.CheckRightRoot(tandex::access::FZNormalizedFolder(input.Right), input.Right), 0);
            ProgramRunContext().Compare().RunState = rsComparing;
        }
        const TFolderJobResult result = job.Run(input);
        EXPECT_TRUE(result.Completed);
        EXPECT_EQ(result.Differences, c.subfolders ? 2 : 1);
        EXPECT_GT(c.reader ? listener.withReader : listener.without, 0);
        EXPECT_EQ(c.reader ? listener.without : listener.withReader, 0);
    }
}

// A window's run lets its walk's list go behind its end, on a thread of its
// own or, when the system makes none, at once: either way the job holds no
// list afterwards, the next run on the same job walks and compares anew,
// and a run cancelled under way is still no completed one.
TEST_F(FolderJobTest, AWindowRunLetsItsListGoAndTheNextRunComparesAnew) {
    struct Listener : TFolderJobListener {
        TFolderJob* job = nullptr;
        bool cancel = false, refuseFreer = false;
        void SetTotalProgress(qint64) override {
            if (std::exchange(cancel, false)) job->Cancel();
        }
        // The next thread asked for is the one that frees the list.
        void AwaitClose() override {
            if (refuseFreer) config::TWorkerThread::RefuseStarts(1);
        }
    };
    for (int i = 0; i < 40; ++i) writeFile(dir.filePath("L/sub/f%1").arg(i), "same");
    for (int i = 0; i < 40; ++i) writeFile(dir.filePath("R/sub/f%1").arg(i), i % 4 ? "same" : "diff");
    const struct {
        bool refuseFreer, cancelFirst;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.refuseFreer) * 2 + c.cancelFirst);
        TFolderJobInput input;
        input.Mode = TFolderJobMode::Window;
        input.Left = dir.filePath("L/");
        input.Right = dir.filePath("R/");
        input.Options.Content = cmWhole;
        input.Options.Subfolders = true;
        Listener listener;
        TFolderJob job(&listener);
        listener.job = &job;
        listener.refuseFreer = c.refuseFreer;
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            listener.cancel = c.cancelFirst && run == 0;
            ProgramRunContext().Compare().RunState = rsOptions;
            ASSERT_TRUE(job.Walk(input));
            ASSERT_EQ(job.CheckRightRoot(tandex::access::FZNormalizedFolder(input.Right), input.Right), 0);
            ProgramRunContext().Compare().RunState = rsComparing;
            const TFolderJobResult result = job.Run(input);
            config::TWorkerThread::RefuseStarts(0);
            EXPECT_EQ(job.ScanList(), nullptr);
            if (c.cancelFirst && run == 0) {
                EXPECT_FALSE(listener.cancel);
                EXPECT_FALSE(result.Completed);
                continue;
            }
            EXPECT_TRUE(result.Completed);
            EXPECT_EQ(result.Differences, 10);
        }
    }
}

// A run that fails (memory that ran out as the run starts) is no
// completed run to anybody who looks at it at its end: the window's
// caption reads the run's state there, the result carries the failure.
TEST_F(FolderJobTest, AFailedRunEndsStoppedNotCompleted) {
    struct Failing : TFolderJobListener {
        int stateAtEnd = -1;
        void PrepareProgressView() override { throw std::bad_alloc(); }
        void FinishRun() override { stateAtEnd = ProgramRunContext().Compare().RunState; }
    };
    writeFile(dir.filePath("L/a"), "x");
    writeFile(dir.filePath("R/a"), "y");
    TFolderJobInput input;
    input.Left = dir.filePath("L/");
    input.Right = dir.filePath("R/");
    input.Options.Content = cmWhole;
    Failing listener;
    TFolderJob job(&listener);
    const TFolderJobResult result = job.Run(input);
    EXPECT_FALSE(result.Completed);
    EXPECT_NE(result.ErrorCode, 0);
    EXPECT_EQ(listener.stateAtEnd, rsStopped);
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsIdle);
}

// Trees deeper than PATH_MAX are read to their ends on both sides: by the
// reader of the right tree and by the loop's own look-ups, their content
// compared by the loop and by the workers ahead of it alike.
TEST_F(FolderJobTest, BothSidesAreReadPastPathMax) {
    QByteArray below;
    for (int level = 0; level < 40; ++level) below += "/" + QByteArray(120, char('a' + level % 26));
    ASSERT_GT(below.size(), PATH_MAX);
    // A level at a time: no call takes the whole path.
    const auto make = [](const QString& root, const QByteArray& rel, const QByteArray& bytes) {
        QDir().mkpath(root);
        int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const QList<QByteArray> parts = rel.split('/');
        for (qsizetype i = 1; i + 1 < parts.size() && folder >= 0; ++i) {
            ::mkdirat(folder, parts[i].constData(), 0755);
            const int next = ::openat(folder, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = next;
        }
        ASSERT_GE(folder, 0);
        const int fd = ::openat(folder, parts.back().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::close(folder);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    const QString left = dir.filePath("L"), right = dir.filePath("R");
    for (int i = 0; i < 6; ++i) {
        const QByteArray name = below + "/f" + QByteArray::number(i);
        make(left, name, "same content " + QByteArray::number(i));
        make(right, name, (i == 3 ? "SAME content " : "same content ") + QByteArray::number(i));
    }
    make(right, below + "/only-right", "r");
    const struct {
        bool checkBoth;
        int readAhead;
        int differences;
    } cases[] = {{true, -1, 2}, {true, 0, 2}, {false, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checkBoth * 2 + c.readAhead);
        TFolderJobInput input;
        input.Left = left;
        input.Right = right;
        input.Options.Content = cmWhole;
        input.Options.DateTime = false;
        input.Options.CheckBoth = c.checkBoth;
        input.ListDiffering = true;
        struct Workers : TFolderJobListener {
            TFolderJob* job = nullptr;
            int readAhead = -1;
            void PrepareProgressView() override { job->CurrentRun().ReadAheadWorkers = readAhead; }
        } listener;
        TFolderJob job(&listener);
        listener.job = &job;
        listener.readAhead = c.readAhead;
        const TFolderJobResult result = job.Run(input);
        EXPECT_TRUE(result.Completed);
        EXPECT_EQ(result.ErrorCode, 0);
        EXPECT_EQ(result.Differences, c.differences);
        for (const TFolderJobEntry& e : result.Differing)
            EXPECT_TRUE(e.Right.Path.endsWith("f3") || e.Right.Path.endsWith("only-right")) << e.Right.Path.right(20).toStdString();
    }
    // The temporary folder's own removal goes by whole paths.
    EXPECT_EQ(QProcess::execute("rm", {"-rf", left, right}), 0);
}

// A stop that comes from an event handled inside Walk (a click while its
// connect or its first item is awaited) cannot wait for Walk further down
// the same thread: it stops the walk Walk began, waits for that walk's end
// as news, and Walk begins no walk after it. The pump counts the turns the
// stop takes; a stop that waited for Walk would turn it for ever, and the
// pump ends such a wait.
TEST_F(FolderJobTest, AStopFromInsideTheWalkWaitsForNothingBelowIt) {
    struct Spun {};
    struct CountingPump : config::EventPump {
        void processEvents() override {
            if (++turns > 40) throw Spun{};
        }
        int turns = 0;
    };
    struct Stopper : TFolderJobListener {
        TFolderJob* job = nullptr;
        QStringList events;
        void ShowError(int level, const QString& text) override {
            events << QString("error %1 %2").arg(level).arg(text.section(' ', 0, 0));
            job->StopWalk();
            events
                << QString("stopped, walk %1").arg(ProgramRunContext().Compare().PreScanRunning ? "running" : "ended");
        }
    };
    writeFile(dir.filePath("L/a"), "x");
    writeFile(dir.filePath("R/a"), "y");
    struct Case {
        const char* left;
        bool walks;  // Walk's answer
        QStringList events;
    };
    const Case cases[] = {
        // The root cannot be read: the stop comes while Walk still runs,
        // with no walk begun.
        {"missing/", false, {"error 1 FolderL", "stopped, walk ended"}},
        // The walk began and its first item came: the stop ends it.
        {"L/", true, {"error 0 ", "stopped, walk ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        CountingPump pump;
        config::setEventPump(&pump);
        Stopper listener;
        TFolderJob job(&listener);
        listener.job = &job;
        TFolderJobInput input;
        input.Mode = TFolderJobMode::Window;
        input.Left = dir.filePath(c.left);
        input.Right = dir.filePath("R/");
        ProgramRunContext().Compare().RunState = rsOptions;
        bool walks = !c.walks;
        try {
            walks = job.Walk(input);
        } catch (const Spun&) {
            ADD_FAILURE() << "the stop waited for the Walk it was called from";
        }
        config::setEventPump(nullptr);
        EXPECT_EQ(walks, c.walks);
        EXPECT_EQ(listener.events, c.events);
        EXPECT_FALSE(job.ConnectBusy());
        EXPECT_FALSE(ProgramRunContext().Compare().PreScanRunning);
        // A stop after Walk has nothing to wait for.
        pump.turns = 0;
        config::setEventPump(&pump);
        job.StopWalk();
        config::setEventPump(nullptr);
        EXPECT_EQ(pump.turns, 0);
        ProgramRunContext().Compare().RunState = rsIdle;
    }
}

// No more files than the run counted, the width still taken from the files
// the result holds; the information columns as the flags ask.
TEST_F(FolderJobTest, DifferingFileLinesStopAtTheCountAndShowTheColumnsAsked) {
    TFolderJobResult result;
    const auto entry = [](const QString& path, quint8 folderState, quint8 status, bool empty) {
        engine::TFolderEntry e;
        e.Path = path;
        e.Size = 1234;
        e.FolderState = folderState;
        e.Status = status;
        e.Empty = empty ? 1 : 0;
        return e;
    };
    TFolderJobEntry folder;
    folder.Folder = true;
    folder.Left = folder.Right = entry("d", 1, 6, false);
    result.Differing.push_back(folder);
    TFolderJobEntry missing;
    missing.Left = entry("d/a", 0, 2, false);
    missing.Right = entry("d/a", 0, 0, false);
    result.Differing.push_back(missing);
    TFolderJobEntry leftOnly;
    leftOnly.Left = entry("d/b", 0, 0, false);
    leftOnly.Right = entry("", 0, 0, true);
    result.Differing.push_back(leftOnly);
    // A name with a line break stays on its row.
    TFolderJobEntry broken;
    broken.Left = broken.Right = entry("d/two\nlines\\x0A", 0, 0, false);
    result.Differing.push_back(broken);

    result.Differences = 1;
    EXPECT_EQ(DifferingFileLines(result, 1),
              QStringList({"1:   1:   [File not found]    d/a", "2:   1:          1.234  d/a"}));
    result.Differences = 5;
    const QStringList all = DifferingFileLines(result, 1);
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[2], "1:   2:          1.234  d/b");
    EXPECT_EQ(all[3], "2:   2: ");
    EXPECT_EQ(all[4], "1:   3:          1.234  d/two\\x0Alines\\\\x0A");
    result.Differences = 0;
    EXPECT_TRUE(DifferingFileLines(result, 7).isEmpty());
}

// The listing a file or a pipe gets: the same bytes as the lines one by one,
// in order, whether helper threads make blocks, none can be made, or a
// helper runs out of memory halfway (the writer makes its block itself).
TEST_F(FolderJobTest, DifferingFileBlocksHoldTheLinesInTheirOrder) {
    TFolderJobResult result;
    for (int i = 0; i < 1300; ++i) {
        TFolderJobEntry file;
        file.Folder = i % 97 == 0;
        file.Left.Path = file.Right.Path = QStringLiteral("d%1/f%2").arg(i / 100).arg(i);
        file.Left.Size = i;
        file.Right.Size = 2 * i;
        file.Left.Time = file.Right.Time = 133000000000000000ULL + quint64(i) * 10000000ULL;
        file.Right.Empty = i % 5 == 0 ? 1 : 0;
        result.Differing.push_back(file);
    }
    const auto lineBytes = [](const QString& line) { return line.toUtf8() + '\n'; };
    const auto expected = [&] {
        QByteArray all;
        for (const QString& line : DifferingFileLines(result, 7)) all += lineBytes(line);
        return all;
    };
    const auto blocks = [&](const std::function<QByteArray(const QString&)>& make) {
        QByteArray all;
        int takes = 0;
        const std::thread::id writer = std::this_thread::get_id();
        ForEachDifferingFileBlock(result, 7, make, [&](const QByteArray& block) {
            EXPECT_EQ(std::this_thread::get_id(), writer);
            all += block;
            ++takes;
        });
        return std::pair{all, takes};
    };
    for (const int differences : {1250, 513, 1}) {
        SCOPED_TRACE(differences);
        result.Differences = differences;
        const QByteArray want = expected();
        EXPECT_EQ(want.count('\n'), 2 * differences);
        EXPECT_EQ(blocks(lineBytes).first, want);
        config::TWorkerThread::RefuseStarts(3);
        EXPECT_EQ(blocks(lineBytes).first, want);
        config::TWorkerThread::RefuseStarts(0);
        const std::thread::id writer = std::this_thread::get_id();
        EXPECT_EQ(blocks([&](const QString& line) {
                      if (std::this_thread::get_id() != writer) throw std::bad_alloc();
                      return lineBytes(line);
                  }).first,
                  want);
    }
    result.Differences = 0;
    EXPECT_EQ(blocks(lineBytes).second, 0);
}

}  // namespace
