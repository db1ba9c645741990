// A comparison named on the command line together with "/gui" runs in the
// shown window at its second start-up stage; its result line still goes to
// the console, and its exit code is what the program returns once the
// window is closed.

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <utime.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "config/app_settings.h"
#include "config/num_format.h"
#include "config/prg_dir.h"
#include "config/worker_thread.h"
#include "engine/editor.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "jobs/batch_params.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/pair_ahead.h"
#include "jobs/run_context.h"
#include "jobs/start_run.h"
#include "tests/access/local_servers.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/folders/batch_window_jobs.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/folder_view_services.h"
#include "ui/folders/more_filters.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_services.h"
#include "ui/main/status_win.h"

using namespace tandex::jobs;

namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

class BatchWindowTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A folder job waits for its run as the program does, turning the
        // program's event pump.
        tandex::config::setEventPump(&pump_);
        resetEngine();
        file("a.txt", "one\ntwo\nthree\n");
        file("b.txt", "one\nTWO\nthree\n");
        QDir(tmp_.path()).mkpath("L");
        QDir(tmp_.path()).mkpath("R");
        file("L/x.txt", "left");
        file("R/x.txt", "right!");
    }
    void TearDown() override {
        tandex::jobs::setCommandLine(nullptr);
        tandex::config::setEventPump(nullptr);
        resetEngine();
        MainWindowFixture::TearDown();
    }
    static void resetEngine() {
        engine::fccTabs().InitTabSlots();
    }
    void file(const char* name, const QByteArray& bytes) {
        QFile f(tmp_.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString path(const char* name) const { return tmp_.filePath(QString::fromLatin1(name)); }
    // The settings file the window loads at its start.
    void storeSettings(const QStringList& lines) {
        QDir().mkpath(tandex::config::PrgDir().GetWritableRoot());
        QFile f(tandex::config::PrgDir().GetIniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Tandex]\r\n" + lines.join("\r\n") + "\r\n").toUtf8());
    }
    // The lines of the settings file the window saved.
    static QStringList savedSettings() {
        QFile f(tandex::config::PrgDir().GetIniPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n");
    }
    // "tandex /d ..." as a script runs it: the count it writes.
    int batchCount(const QStringList& arguments) {
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::jobs::TBatchParams params(&console);
        tandex::jobs::setCommandLine(&params);
        EXPECT_TRUE(tandex::jobs::DecideBatchMode(arguments));
        params.RunBatch();
        tandex::jobs::setCommandLine(nullptr);
        resetEngine();
        const auto found = QRegularExpression("NOT equal: (\\d+) different").match(QString(console.data()));
        return found.hasMatch() ? found.captured(1).toInt() : 0;
    }
    static void setTime(const QString& file, time_t at) {
        const utimbuf times{at, at};
        ::utime(QFile::encodeName(file).constData(), &times);
    }
    ui::QtEventPump pump_;
};

TEST_F(BatchWindowTest, CommandLineComparisonRunsInTheWindow) {
    struct Case {
        QStringList arguments;
        QByteArray console;
        int code;
        int viewType;
    } cases[] = {
        // No "/ld" listing in the window; the differing line stays in view
        // with the equal ones around it.
        {{"tandex", "/f", path("a.txt"), path("b.txt"), "/ld", "/gui"},
         "Files are different: 1 different lines!\n", 1, engine::tvText},
        {{"tandex", "/F", path("a.txt"), path("b.txt"), "/gui", "/ic"}, "Files are equal\n", 0, engine::tvText},
        {{"tandex", "/f", path("nope"), path("b.txt"), "/gui"},
         "ERROR: File1 (" + path("nope").toUtf8() + ") not found!\nERROR: OpenRead Error 2: File not found\n", 2,
         engine::tvText},
        {{"tandex", "/f", path("a.txt"), path("nope"), "/gui"},
         "ERROR: File2 (" + path("nope").toUtf8() + ") not found!\nERROR: OpenRead Error 2: File not found\n", 3,
         engine::tvText},
        // A file is no folder, nor an archive of a kind the program opens.
        {{"tandex", "/d", path("a.txt"), path("b.txt"), "/gui"},
         "ERROR: File is not a ZIP archive or not supported!\n", 9, engine::tvFree},
        {{"tandex", "/d", path("nope"), path("L"), "/gui"}, "ERROR: Error 3: Path not found\n", 9, engine::tvFree},
        // The folder view shows the result; only a batch run writes it.
        {{"tandex", "/d", path("L"), path("R"), "/gui"}, "", 1, engine::tvFolder},
        // "/gui" first: the window starts without a comparison.
        {{"tandex", "/gui", "/f", path("a.txt"), path("b.txt")}, "", 0, engine::tvFree},
    };
    for (const Case& c : cases) {
        const std::string name = c.arguments.join(' ').toStdString();
        resetEngine();
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::folders::TWindowBatchRunner runner(&console);
        tandex::jobs::TBatchParams& params = runner.Params();
        tandex::jobs::setCommandLine(&params);
        ASSERT_FALSE(tandex::jobs::DecideBatchMode(c.arguments)) << name;

        ui::TF_Main window;
        Watch(&window);
        // A root the folder job cannot read keeps its options up with the
        // error until the user closes them.
        // The window that shows it is whole: its pictures and its filter
        // panel are there, as for a run of the user's.
        bool rootError = false, whole = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* services = dynamic_cast<tandex::folders::TFolderViewServices*>(&ui::folderView());
            tandex::folders::TCmpFolder* f = services ? services->CmpFolder() : nullptr;
            if (rootError || !f || !f->isVisible() || ProgramRunContext().Compare().RunState != rsOptions ||
                f->ErrorLevel() == 0)
                return;
            rootError = true;
            whole = f->PicturesShown() && f->findChildren<tandex::folders::TF_CmpSettingsExt*>().size() == 1;
            f->fbCancel->OnClick(f->fbCancel);
        });
        poll.start(5);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.firePendingJobs();
        poll.stop();
        ASSERT_TRUE(window.Started()) << name;

        EXPECT_EQ(rootError, c.code == 9) << name;
        EXPECT_EQ(whole, rootError) << name;
        EXPECT_EQ(console.data(), c.console) << name;
        EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), c.viewType) << name;
        EXPECT_TRUE(window.ControlsEnabled()) << name;
        if (c.code == 1) {
            EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 1) << name;
        }
        if (c.code == 1 && c.viewType == engine::tvFolder) {
            EXPECT_EQ(window.Document().FolderRoots[2], path("R") + "/") << name;
        }
        if (c.code == 1 && c.viewType == engine::tvText) {
            EXPECT_EQ(window.Rows().TextRowCount, 3);
            EXPECT_EQ(window.Rows().RowText(2, 1), "TWO");
        }
        // A window run leaves the settings as the user had them.
        EXPECT_FALSE(tandex::config::AppSettings().TCDifOnly) << name;
        EXPECT_TRUE(window.close());
        EXPECT_EQ(params.ExitCode(), c.code) << name;
        tandex::jobs::setCommandLine(nullptr);
    }
}

// The pair of a "/f ... /gui" job loaded and compared while the window is
// made: the window shows and reports what its own load shows and reports,
// and reads no line of two texts again; a pair that is not two texts, or
// that cannot be read, it loads itself, as before.
TEST_F(BatchWindowTest, AFileJobsPairLoadedAheadShowsAsTheWindowsOwnLoad) {
    file("a2.txt", "one\ntwo\nthree\n");
    file("c.bin", QByteArray("\x01\x02\x00\x03head", 8));
    file("d.bin", QByteArray("\x01\x02\x00\x04head", 8));
    // Long enough for a load of its own to turn the events as it reads.
    QByteArray many;
    for (int i = 0; i < 2000; ++i) many += "row " + QByteArray::number(i) + "\n";
    file("many1.txt", many);
    file("many2.txt", many + "one more\n");
    struct Shown {
        QByteArray console;
        int code = -1, view = -1, differences = -1;
        QStringList rows;
        bool took = false;
        std::array<int, 3> ownReads{};
        bool eventsWhileLoading = false;
        // The busy cursor while the window read at its start, and after it.
        bool busyWhileReading = false, busyAtStart = false, cursorLeft = false;
    };
    const auto run = [this](const QStringList& arguments, bool ahead) {
        Shown shown;
        resetEngine();
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::folders::TWindowBatchRunner runner(&console);
        TBatchParams& params = runner.Params();
        setCommandLine(&params);
        EXPECT_FALSE(DecideBatchMode(arguments));
        setPairReadHook([&shown, self = std::this_thread::get_id()](int pane) {
            if (std::this_thread::get_id() != self) return;
            ++shown.ownReads[size_t(pane)];
            const QCursor* cursor = QApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor) shown.busyWhileReading = true;
        });
        std::shared_ptr<TPairAhead> pair;
        if (ahead) {
            pair = TPairAhead::StartFileJob(params);
            EXPECT_TRUE(pair);
            // Ended before the window is made: the window's load has
            // nothing to wait for, however early its second stage runs.
            if (pair) {
                const TPairLoad waiter;
                (void)pair->Wait(waiter);
            }
        }
        {
            // The progress window the program's start gives it.
            ui::TStatusWin status;
            ui::TF_Main window(&status);
            Watch(&window);
            window.PairLoad().TakePairAhead(std::move(pair));
            // An event due: a load that turns the events (and paints the
            // window) handles it while it loads.
            QMetaObject::invokeMethod(
                &window, [&shown, &window] { shown.eventsWhileLoading = window.Loading(); }, Qt::QueuedConnection);
            window.show();
            // The second stage now, before a turn of the events (a wait for
            // the window's exposure on a busy machine) runs it first.
            window.firePendingJobs();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_TRUE(window.Started());
            shown.console = console.data();
            shown.took = window.PairLoad().TookAhead();
            shown.busyAtStart = shown.busyWhileReading;
            shown.cursorLeft = QApplication::overrideCursor() != nullptr;
            shown.view = engine::fccTabs().GetCurrentViewType();
            shown.differences = engine::fccTabs().GetTabDiffCount();
            for (int row = 0; row < window.Rows().TextRowCount; ++row)
                shown.rows << window.Rows().RowText(1, row) + "|" + window.Rows().RowText(2, row);
            for (int row = 0; row < window.Rows().BinaryRowCount; ++row)
                shown.rows << window.Rows().RowText(1, row) + "|" + window.Rows().RowText(2, row);
            shown.rows << window.windowTitle();
            // The loads after it are the window's own, swapped and reloaded
            // alike.
            const std::array<int, 3> firstReads = shown.ownReads;
            window.swapPanes();
            window.TextView().loadAndCompare(3, QString(), QString());
            shown.rows << QString::number(engine::fccTabs().GetTabDiffCount());
            for (int row = 0; row < window.Rows().TextRowCount; ++row)
                shown.rows << window.Rows().RowText(1, row) + "|" + window.Rows().RowText(2, row);
            shown.ownReads = firstReads;
            EXPECT_TRUE(window.close());
        }
        shown.code = params.ExitCode();
        setPairReadHook({});
        setCommandLine(nullptr);
        return shown;
    };
    const struct Case {
        QStringList arguments;
        bool taken;
    } cases[] = {
        {{"tandex", "/f", path("a.txt"), path("b.txt"), "/gui"}, true},
        {{"tandex", "/f", path("a.txt"), path("b.txt"), "/gui", "/ic"}, true},
        {{"tandex", "/f", path("a.txt"), path("a2.txt"), "/gui"}, true},
        {{"tandex", "/f", path("many1.txt"), path("many2.txt"), "/gui"}, true},
        {{"tandex", "/f", path("a.txt"), path("nope"), "/gui"}, false},
        {{"tandex", "/f", path("c.bin"), path("a.txt"), "/gui"}, false},
        {{"tandex", "/f", path("c.bin"), path("d.bin"), "/gui"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Shown own = run(c.arguments, false), taken = run(c.arguments, true);
        EXPECT_EQ(taken.console, own.console);
        EXPECT_EQ(taken.code, own.code);
        EXPECT_EQ(taken.view, own.view);
        EXPECT_EQ(taken.differences, own.differences);
        EXPECT_EQ(taken.rows, own.rows);
        EXPECT_FALSE(own.took);
        EXPECT_EQ(taken.took, c.taken);
        // Taken, the load turns no events: the first paint shows the pair.
        if (c.taken) {
            EXPECT_EQ(taken.ownReads, (std::array<int, 3>{}));
            EXPECT_FALSE(taken.eventsWhileLoading);
        }
        EXPECT_NE(own.ownReads, (std::array<int, 3>{}));
        // A load that turns the events shows the busy cursor once the
        // window has painted, whenever it began; none is left behind.
        if (c.arguments[2] == path("many1.txt")) {
            EXPECT_TRUE(own.eventsWhileLoading);
            EXPECT_TRUE(own.busyAtStart);
        }
        EXPECT_FALSE(own.cursorLeft);
        EXPECT_FALSE(taken.cursorLeft);
    }
}

}  // namespace

namespace {

// "/gui" added to a folder job's command line runs the same comparison in
// the window: the switches, not the folder window's stored options, decide
// what differs, and the folder window shows them for the run only. After
// it the options view and the settings file hold the user's options again.
TEST_F(BatchWindowTest, AFolderJobsSwitchesHoldForItsWindowRunAlone) {
    // Each kind of difference the switches turn on or off.
    for (const char* name : {"time1.txt", "time2.txt", "attr.txt", "content.txt", "sub/deep.txt"}) {
        const bool content = QByteArray(name) == "content.txt" || QByteArray(name) == "sub/deep.txt";
        QDir(tmp_.path()).mkpath("T/L/sub");
        QDir(tmp_.path()).mkpath("T/R/sub");
        file(qPrintable("T/L/" + QString(name)), "aaaa");
        file(qPrintable("T/R/" + QString(name)), content ? "bbbb" : "aaaa");
        const bool time = QByteArray(name).startsWith("time");
        setTime(path("T/L/") + name, 1'600'000'000);
        setTime(path("T/R/") + name, time ? 1'600'100'000 : 1'600'000'000);
    }
    ::chmod(QFile::encodeName(path("T/R/attr.txt")).constData(), 0444);
    file("T/L/left-only.txt", "l");
    file("T/R/right-only.txt", "r");
    const QString left = path("T/L"), right = path("T/R");
    // The user's options, none of them a switch's.
    const QStringList stored = {"FCContent=0",      "FCDateTime=1",         "FCAttr=7",    "FCSubDir=1",
                                "FCChkBoth=1",      "FCAutoClose=0",        "FCShowSize=0", "FCUseFPL=0",
                                "FCIncMasks[0]=*.*", "FCExcMasks[0]=*.bak", "FCSessData[0]="};

    // Another pair in the history, equal in every respect, but for the
    // last run: Refresh compares the pair shown, history or none.
    QDir(tmp_.path()).mkpath("T/OL");
    QDir(tmp_.path()).mkpath("T/OR");
    file("T/OL/x.txt", "same");
    file("T/OR/x.txt", "same");
    const QStringList otherPair = {"FCFoldersL[0]=" + path("T/OL"), "FCFoldersR[0]=" + path("T/OR")};

    const QStringList switchSets[] = {{"/cs", "/cc", "/ia", "/it"}, {"/cc", "/ol"}, {"/cs", "/ip:*.txt"}, {}};
    for (const QStringList& switches : switchSets) {
        const std::string name = switches.join(' ').toStdString();
        const int expected = batchCount(QStringList{"tandex", "/d", left, right} + switches);
        const bool history = !switches.isEmpty();
        storeSettings(history ? stored + otherPair : stored);

        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::folders::TWindowBatchRunner runner(&console);
        tandex::jobs::TBatchParams& params = runner.Params();
        tandex::jobs::setCommandLine(&params);
        const QStringList arguments = QStringList{"tandex", "/d", left, right} + switches + QStringList{"/gui"};
        ASSERT_FALSE(tandex::jobs::DecideBatchMode(arguments)) << name;
        ui::TF_Main window;
        Watch(&window);
        tandex::folders::TFolderViewServices folders(&window);
        ui::setFolderView(&folders);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.firePendingJobs();
        ASSERT_TRUE(window.Started()) << name;

        EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder) << name;
        EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), expected) << name;
        // Refresh, by its key and by its button: the same roots, the same
        // differences.
        const int entries = window.Document().FolderEntryCount;
        for (const bool key : {true, false}) {
            if (key) {
                int f5 = Qt::Key_F5;
                window.Keys().FormKeyDown(&window, f5, Qt::NoModifier);
            } else {
                window.MenusToolbar().TB_RELOAD->trigger();
            }
            EXPECT_EQ(window.Document().FolderRoots[1], left + "/") << name << key;
            EXPECT_EQ(window.Document().FolderRoots[2], right + "/") << name << key;
            EXPECT_EQ(window.Document().FolderEntryCount, entries) << name << key;
            EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), expected) << name << key;
        }
        // The options view the user's next run starts from.
        tandex::folders::TCmpFolder& options = *folders.CmpFolder();
        EXPECT_EQ(options.TB_FCC->value(), 0) << name;
        EXPECT_TRUE(options.CB_ChkDate->isChecked()) << name;
        EXPECT_EQ(options.GetAttrBoxes(), 7) << name;
        EXPECT_TRUE(options.CB_SubFolder->isChecked()) << name;
        EXPECT_FALSE(options.CB_Folder1Only->isChecked()) << name;
        EXPECT_EQ(options.CB_IncludePat->currentText(), "*.*") << name;
        EXPECT_EQ(options.CB_ExcludePat->currentText(), "*.bak") << name;

        EXPECT_TRUE(window.close());
        ui::setFolderView(nullptr);
        tandex::jobs::setCommandLine(nullptr);
        EXPECT_EQ(params.ExitCode(), expected > 0 ? 1 : 0) << name;
        const QStringList saved = savedSettings();
        for (const QString& line : stored) EXPECT_TRUE(saved.contains(line)) << name << " " << line.toStdString();
        // The compared folders go into their histories, as after a run the
        // user starts.
        EXPECT_TRUE(saved.contains("FCFoldersL[0]=" + left + "/")) << name;
        resetEngine();
    }
}

// A file job's switches with "/gui" compare the pair shown; the settings
// file keeps the user's text options, switches left out included.
TEST_F(BatchWindowTest, AFileJobsSwitchesLeaveTheStoredOptions) {
    const QStringList stored = {"TCIgnCase=0", "TCIgnTrailBl=1", "TCIgnLnStart=0"};
    storeSettings(stored);
    QBuffer console;
    console.open(QIODevice::WriteOnly);
    tandex::folders::TWindowBatchRunner runner(&console);
    tandex::jobs::TBatchParams& params = runner.Params();
    tandex::jobs::setCommandLine(&params);
    ASSERT_FALSE(tandex::jobs::DecideBatchMode({"tandex", "/f", path("a.txt"), path("b.txt"), "/ic", "/ifl:1", "/gui"}));
    ui::TF_Main window;
    Watch(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.firePendingJobs();
    EXPECT_EQ(console.data(), "Files are equal\n");
    // The window's options are the run's while it shows it.
    EXPECT_TRUE(tandex::config::AppSettings().TCIgnCase);
    EXPECT_FALSE(tandex::config::AppSettings().TCIgnTrailBl);
    EXPECT_TRUE(window.close());
    tandex::jobs::setCommandLine(nullptr);
    const QStringList saved = savedSettings();
    for (const QString& line : stored) EXPECT_TRUE(saved.contains(line)) << line.toStdString();
}

// Cancel in the progress window of a web load that stalls: the load stops
// there, fetches nothing more, leaves the window as it was before it (here
// the empty start) and gives no verdict; the console names the cancel.
TEST_F(BatchWindowTest, ACancelledWebLoadStopsAtOnceAndGivesNoVerdict) {
    QDir(tmp_.path()).mkpath("web");
    file("web/a.txt", "one\n");
    file("web/b.txt", "one\n");
    const QString log = path("web.log");
    tandex::testing::LocalServer web(
        "/usr/bin/python3", tandex::testing::WebPeer({"files", path("web"), "--log", log}));
    ASSERT_GT(web.port(), 0);
    const QString base = QString("http://127.0.0.1:%1/").arg(web.port());
    const auto requests = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };

    QBuffer console;
    console.open(QIODevice::WriteOnly);
    tandex::folders::TWindowBatchRunner runner(&console);
    tandex::jobs::TBatchParams& params = runner.Params();
    tandex::jobs::setCommandLine(&params);
    ASSERT_FALSE(tandex::jobs::DecideBatchMode(
        {"tandex", "/f", base + "stall/a.txt", base + "b.txt", "/gui"}));
    ui::TStatusWin status;
    ui::TF_Main window(&status);
    Watch(&window);
    // The user presses Cancel once the left file's download has begun.
    bool cancelled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!requests().contains("GET /stall/a.txt")) return;
        poll.stop();
        cancelled = status.isVisible();
        status.fbCancel->OnClick(status.fbCancel);
    });
    poll.start(5);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.firePendingJobs();
    poll.stop();
    ASSERT_TRUE(cancelled);

    EXPECT_EQ(console.data().toStdString(), "ERROR: Compare Files canceled\n");
    EXPECT_FALSE(requests().contains("b.txt")) << qPrintable(requests());
    EXPECT_FALSE(status.isVisible());
    EXPECT_FALSE(window.Loading());
    const auto& stores = window.Document();
    for (int pane = 1; pane <= 2; ++pane) {
        EXPECT_TRUE(stores.FileNames[size_t(pane)].isEmpty()) << pane;
        EXPECT_EQ(stores.FileSizes[size_t(pane)], -1) << pane;
    }
    EXPECT_EQ(window.ViewType(), ui::vtFree);
    EXPECT_FALSE(engine::fccTabs().CurrentTabInUse());
    EXPECT_FALSE(window.P_StatusBar->text().contains("equal"))
        << qPrintable(window.P_StatusBar->text());
    EXPECT_TRUE(window.close());
    tandex::jobs::setCommandLine(nullptr);
    EXPECT_EQ(params.ExitCode(), 9);
}

}  // namespace

namespace {

// The window thread's turns of the event pump, and the folder window's
// appearances, while the window's start runs its job.
struct CountingPump : tandex::config::EventPump {
    explicit CountingPump(tandex::config::EventPump& outer) : outer(outer) {}
    void processEvents() override {
        ++turns;
        outer.processEvents();
    }
    bool canWaitForEvents() const override { return outer.canWaitForEvents(); }
    void waitForEvents() override {
        ++turns;
        outer.waitForEvents();
    }
    void waitForEventsFor(int milliseconds) override {
        ++turns;
        outer.waitForEventsFor(milliseconds);
    }
    void wake() override { outer.wake(); }
    tandex::config::EventPump& outer;
    int turns = 0;
};

struct ShowWatch : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<tandex::folders::TCmpFolder*>(watched)) {
            ++shows;
            if (onShow) onShow();
        }
        return false;
    }
    int shows = 0;
    std::function<void()> onShow;
};

// A "/d ... /gui" start whose comparison began with the program: one that
// has ended when the window needs it is shown in the folder view at once,
// without the folder window and without a turn of the events before the
// view shows it; one still running is waited for while the main window
// shows, and shown at once too if it ends within the grace; one that goes
// on past the grace goes through the folder window as before; without it
// (no thread) the window compares alone. What the window shows and
// returns is the same each way. A folder window that never showed has
// neither its pictures nor its filter panel; the user's "Compare
// Folders" afterwards shows it whole either way.
TEST_F(BatchWindowTest, AFolderRunBegunWithTheProgramIsShownAsItsOwn) {
    QDir(tmp_.path()).mkpath("S/L/sub");
    QDir(tmp_.path()).mkpath("S/R/sub");
    for (int i = 0; i < 12; ++i) {
        file(qPrintable(QString("S/L/sub/f%1.txt").arg(i)), QByteArray(50 + i, 'a'));
        file(qPrintable(QString("S/R/sub/f%1.txt").arg(i)), QByteArray(50 + i, i % 4 ? 'a' : 'b'));
    }
    file("S/L/left-only.txt", "l");
    file("S/R/right-only.txt", "r");
    file("S/L/size.txt", "short");
    file("S/R/size.txt", "longer");
    const QString left = path("S/L"), right = path("S/R");
    // kRunning goes on past the grace; kAwaited ends within it, released
    // once the window's thread waits for events while the run is awaited
    // (the options waiting, the folder window hidden); kCancelled is
    // cancelled by the main window's close then.
    enum Ahead { kNone, kEnded, kRunning, kAwaited, kCancelled, kNoThread };

    // What the window shows and returns after its start.
    // What the folder window had built when the start was over (its
    // filter panels and whether its pictures were set), and whether the
    // user's own "Compare Folders" then showed it whole and cancelled it,
    // the comparison shown staying.
    struct Seen {
        QStringList view;
        int shows = 0, turns = 0;
        int panels = -1;
        bool pictures = false, reopened = false;
    };
    const auto run = [&](const QStringList& switches, Ahead ahead) {
        Seen seen;
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::folders::TWindowBatchRunner runner(&console);
        tandex::jobs::TBatchParams& params = runner.Params();
        tandex::jobs::setCommandLine(&params);
        const QStringList arguments = QStringList{"tandex", "/d", left, right} + switches + QStringList{"/gui"};
        EXPECT_FALSE(tandex::jobs::DecideBatchMode(arguments));
        const auto input = params.WindowFolderJobInput();
        EXPECT_TRUE(input.has_value());
        // As the program's start begins it, before the window is made.
        if (ahead == kNoThread) tandex::config::TWorkerThread::RefuseStarts(1, false);
        const bool held = ahead == kRunning || ahead == kAwaited || ahead == kCancelled;
        if (held) HoldStartRuns(true);
        std::unique_ptr<TStartRun> begun;
        if (ahead != kNone) {
            begun = StartFolderRun(*input);
            EXPECT_EQ(begun != nullptr, ahead != kNoThread);
        }
        HoldStartRuns(false);
        tandex::config::TWorkerThread::RefuseStarts(0);
        if (ahead == kEnded && begun) begun->Join();
        runner.TakeBegun(std::move(begun), nullptr);

        ui::TF_Main window;
        Watch(&window);
        tandex::folders::TFolderViewServices folders(&window);
        ui::setFolderView(&folders);
        ShowWatch watch;
        // A run still going when the folder window shows goes on then.
        watch.onShow = [] { ReleaseStartRuns(); };
        // A grace of a minute ends only by what the events do; one of a
        // millisecond passes while the run is held.
        tandex::folders::TCmpFolder& cmpFolder = *folders.CmpFolder();
        cmpFolder.SetStartRunGrace(ahead == kRunning ? 1 : 60000);
        bool awaited = false;
        const QMetaObject::Connection waits = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &watch,
            [&] {
                // Awaited once the options' walk took the run over.
                if (!held || awaited || ProgramRunContext().Compare().RunState != rsOptions ||
                    cmpFolder.isVisible() || cmpFolder.PreScanStarts() == 0)
                    return;
                awaited = true;
                if (ahead == kAwaited) ReleaseStartRuns();
                if (ahead == kCancelled)
                    QMetaObject::invokeMethod(
                        &window, [&window] { window.close(); }, Qt::QueuedConnection);
            });
        qApp->installEventFilter(&watch);
        CountingPump counting(pump_);
        tandex::config::setEventPump(&counting);
        window.show();
        // The second stage now, before a turn of the events (a wait for the
        // window's exposure on a busy machine) runs it unwatched.
        window.firePendingJobs();
        tandex::config::setEventPump(&pump_);
        qApp->removeEventFilter(&watch);
        QObject::disconnect(waits);
        EXPECT_EQ(awaited, held);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        seen.shows = watch.shows;
        seen.turns = counting.turns;
        seen.panels = int(cmpFolder.findChildren<tandex::folders::TF_CmpSettingsExt*>().size());
        seen.pictures = cmpFolder.PicturesShown();
        EXPECT_TRUE(window.Started());

        QStringList& v = seen.view;
        v << "view=" + QString::number(engine::fccTabs().GetCurrentViewType())
          << "differences=" + QString::number(engine::fccTabs().GetTabDiffCount())
          << "enabled=" + QString::number(window.ControlsEnabled()) << "title=" + window.windowTitle()
          << "roots=" + window.Document().FolderRoots[1] + " " + window.Document().FolderRoots[2];
        for (const QLabel* label : window.findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) v << label->objectName() + "=" + label->text();
        for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
            if (edit->isVisible()) v << edit->objectName() + "=" + edit->text();
        const engine::PaneStores& stores = window.Document();
        for (int pane = 1; pane <= 2; ++pane)
            for (int i = 0; i < stores.FolderEntryCount; ++i) {
                const engine::TFolderEntry* e = stores.FolderEntries[size_t(pane)][i];
                v << QString("%1 %2 empty=%3 size=%4 result=%5 status=%6")
                         .arg(pane)
                         .arg(e->Path)
                         .arg(e->Empty)
                         .arg(e->Size)
                         .arg(e->Result)
                         .arg(e->Status);
            }
        if (ahead != kCancelled) {
            const int differences = engine::fccTabs().GetTabDiffCount();
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (!cmpFolder.isVisible() || ProgramRunContext().Compare().RunState != rsOptions) return;
                poll.stop();
                seen.reopened = cmpFolder.PicturesShown() &&
                                cmpFolder.findChildren<tandex::folders::TF_CmpSettingsExt*>().size() == 1 &&
                                !cmpFolder.IMG_Equal->isHidden();
                cmpFolder.fbCancel->OnClick(cmpFolder.fbCancel);
            });
            poll.start(5);
            window.findChild<QAction*>("CompFolder1")->trigger();
            EXPECT_FALSE(cmpFolder.isVisible());
            EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder);
            EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), differences);
        }
        EXPECT_TRUE(window.close());
        ui::setFolderView(nullptr);
        tandex::jobs::setCommandLine(nullptr);
        v << "code=" + QString::number(params.ExitCode()) << "console=" + QString(console.data());
        resetEngine();
        return seen;
    };

    for (const QStringList& switches : {QStringList{"/cs", "/cc", "/ia", "/it"}, QStringList{}}) {
        const Seen alone = run(switches, kNone);
        ASSERT_GT(alone.view.size(), 10);
        EXPECT_TRUE(alone.view.contains("code=1"));
        EXPECT_EQ(alone.shows, 1);
        EXPECT_GT(alone.turns, 0);
        EXPECT_EQ(alone.panels, 1);
        EXPECT_TRUE(alone.pictures);
        EXPECT_TRUE(alone.reopened);
        for (const Ahead ahead : {kEnded, kRunning, kAwaited, kNoThread}) {
            SCOPED_TRACE(switches.join(' ').toStdString() + " ahead=" + std::to_string(ahead));
            const Seen seen = run(switches, ahead);
            EXPECT_EQ(seen.view, alone.view);
            const bool handedOver = ahead == kEnded || ahead == kAwaited;
            EXPECT_EQ(seen.shows, handedOver ? 0 : 1);
            if (ahead == kEnded) {
                EXPECT_EQ(seen.turns, 0);
            }
            // Handed over, the run never showed the window: nothing of it
            // that only a shown window needs was made.
            EXPECT_EQ(seen.panels, handedOver ? 0 : 1);
            EXPECT_EQ(seen.pictures, !handedOver);
            EXPECT_TRUE(seen.reopened);
        }
        const Seen cancelled = run(switches, kCancelled);
        EXPECT_TRUE(cancelled.view.contains("code=9"))
            << qPrintable(cancelled.view.join(QChar(10)));
    }
}

// "tandex /f L.gz R.gz /gui": the window's load reads each file's content
// from the compressed file, which is what a verdict rests on. One saved by
// a rename or written over while it is read, on either side, is read
// again and differs: the window and the exit code say so, never "equal",
// whether the program began the load ahead or the window loads it.
TEST_F(BatchWindowTest, AGzipFileSavedWhileTheWindowsJobReadsItIsNeverEqual) {
    const auto gzip = [this](const char* name, const QByteArray& text) {
        file("plain", text);
        ASSERT_TRUE(tandex::testing::RunShell(QString("gzip -nc plain > ") + name, tmp_.path()));
    };
    for (const bool rename : {true, false}) {
        for (const int side : {1, 2}) {
            SCOPED_TRACE(QString("%1 on side %2").arg(rename ? "saved by rename" : "written over").arg(side)
                             .toStdString());
            gzip("l.gz", "a\nb\n");
            gzip("r.gz", "a\nb\n");
            gzip("saved.gz", "a\nB\n");
            const QString victim = path(side == 1 ? "l.gz" : "r.gz");
            std::atomic<bool> changed{false};
            setPairReadHook([&](int pane) {
                if (pane != side || changed.exchange(true)) return;
                QFile saved(path("saved.gz"));
                ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                QFile f(rename ? victim + ".new" : victim);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(saved.readAll());
                f.close();
                if (rename) {
                    ASSERT_EQ(std::rename(QFile::encodeName(victim + ".new").constData(),
                                          QFile::encodeName(victim).constData()),
                              0);
                }
            });
            resetEngine();
            QBuffer console;
            console.open(QIODevice::WriteOnly);
            tandex::folders::TWindowBatchRunner runner(&console);
            TBatchParams& params = runner.Params();
            setCommandLine(&params);
            EXPECT_FALSE(DecideBatchMode({"tandex", "/f", path("l.gz"), path("r.gz"), "/gui"}));
            std::shared_ptr<TPairAhead> pair = TPairAhead::StartFileJob(params);
            if (pair) {
                const TPairLoad waiter;
                (void)pair->Wait(waiter);
            }
            {
                ui::TStatusWin status;
                ui::TF_Main window(&status);
                Watch(&window);
                window.PairLoad().TakePairAhead(std::move(pair));
                window.show();
                window.firePendingJobs();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                EXPECT_TRUE(window.Started());
                EXPECT_TRUE(changed.load());
                EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 1);
                EXPECT_FALSE(console.data().contains("equal")) << console.data().constData();
                EXPECT_TRUE(window.close());
            }
            EXPECT_EQ(params.ExitCode(), 1);
            setPairReadHook({});
            setCommandLine(nullptr);
        }
    }
}

// A folder replaced by a rename while a "/d" run reads in it (as a
// checkout or a sync replaces one), or an archive saved by a rename, is
// never "equal": not in a script's run, nor in the window's own run of
// "/gui", nor in the one the program began at its start (local folders
// only). The run reads on in what it holds, which its name no longer
// leads to.
TEST_F(BatchWindowTest, AFolderOrArchiveReplacedWhileARunReadsItIsNeverEqual) {
    struct HookGuard {
        ~HookGuard() { setFolderReadHook({}); }
    } guard;
    const QByteArray big(300000, 'x');
    std::atomic<bool> replaced{false};
    for (const bool archive : {false, true}) {
        const QString left = path(archive ? "F/L.zip" : "F/L"), right = path(archive ? "F/R.zip" : "F/R");
        const auto prepare = [&] {
            QDir(path("F")).removeRecursively();
            for (const char* tree : {"F/one", "F/two"}) {
                QDir().mkpath(path(tree) + "/sub");
                file(qPrintable(QString(tree) + "/sub/a"), big);
                file(qPrintable(QString(tree) + "/sub/b"), QByteArray(tree).endsWith("one") ? "same" : "changed");
                ASSERT_TRUE(tandex::testing::RunShell("zip -qrX ../" + QString(tree).mid(2) + ".zip sub", path(tree)));
            }
            ASSERT_TRUE(tandex::testing::RunShell(
                archive ? "cp one.zip L.zip && cp one.zip R.zip" : "cp -r one L && cp -r one R", path("F")));
            replaced = false;
            setFolderReadHook([&](const QString& leftPath, TFolderRead point) {
                if (point != TFolderRead::Block || !leftPath.endsWith("/sub/a") || replaced.exchange(true)) return;
                const QString victim = archive ? path("F/L.zip") : path("F/L/sub");
                ASSERT_EQ(std::rename(QFile::encodeName(victim).constData(),
                                      QFile::encodeName(victim + "~").constData()),
                          0);
                const QString saved = archive ? path("F/two.zip") : path("F/two/sub");
                ASSERT_EQ(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(victim).constData()),
                          0);
            });
        };
        SCOPED_TRACE(archive ? "an archive" : "a folder");

        prepare();
        EXPECT_GE(batchCount({"tandex", "/d", left, right, "/cs", "/cc"}), 1);
        EXPECT_TRUE(replaced.load());

        for (const bool begunAtStart : {false, true}) {
            if (archive && begunAtStart) continue;
            SCOPED_TRACE(begunAtStart ? "begun with the program" : "the window's run");
            prepare();
            QBuffer console;
            console.open(QIODevice::WriteOnly);
            tandex::folders::TWindowBatchRunner runner(&console);
            tandex::jobs::TBatchParams& params = runner.Params();
            tandex::jobs::setCommandLine(&params);
            EXPECT_FALSE(tandex::jobs::DecideBatchMode({"tandex", "/d", left, right, "/cs", "/cc", "/gui"}));
            if (begunAtStart) {
                const auto input = params.WindowFolderJobInput();
                ASSERT_TRUE(input.has_value());
                std::unique_ptr<TStartRun> begun = StartFolderRun(*input);
                ASSERT_NE(begun, nullptr);
                begun->Join();
                runner.TakeBegun(std::move(begun), nullptr);
            }
            ui::TF_Main window;
            Watch(&window);
            tandex::folders::TFolderViewServices folders(&window);
            ui::setFolderView(&folders);
            window.show();
            window.firePendingJobs();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            EXPECT_TRUE(window.Started());
            EXPECT_TRUE(replaced.load());
            EXPECT_GE(engine::fccTabs().GetTabDiffCount(), 1);
            EXPECT_TRUE(window.close());
            ui::setFolderView(nullptr);
            tandex::jobs::setCommandLine(nullptr);
            EXPECT_EQ(params.ExitCode(), 1);
            resetEngine();
        }
    }
}

}  // namespace

namespace {

// The labels of the progress view as it is first painted.
struct FirstPaint : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == "P_CmpInfo2" &&
            labels.isEmpty()) {
            for (const QLabel* l : watched->findChildren<QLabel*>())
                labels[l->objectName()] = l->text();
            if (const auto* bar = watched->findChild<QProgressBar*>("PB_Total"))
                totalBar = bar->value();
            // The run held for this look goes on.
            ReleaseStartRuns();
        }
        return false;
    }
    QHash<QString, QString> labels;
    int totalBar = -1;
};

// A run begun with the program and taken over by the window while it runs
// shows the figures of the run it follows from the progress view's first
// paint, as the window's own run would at that point: its counts, its
// folders, its bytes, a rate, and a percentage within 0..100.
TEST_F(BatchWindowTest, ARunTakenOverShowsItsFiguresFromTheFirstPaint) {
    QDir(tmp_.path()).mkpath("P/L");
    QDir(tmp_.path()).mkpath("P/R");
    // Ten files a side; f1 differs in content, f3 and f5 in size. The run
    // is held after its sixth file (f5), whose sizes differ, so that it
    // holds between two files whether or not it compares content.
    constexpr int kHeld = 6;
    qint64 leftBytes = 0, bytesDone = 0, contentBytes = 0;
    int differences = 0, contentDifferences = 0;
    for (int i = 0; i < 10; ++i) {
        const int size = 100 + 10 * i;
        const int rightSize = i == 3 || i == 5 ? size + 7 : size;
        const QString name = QString("f%1.txt").arg(i);
        file(qPrintable("P/L/" + name), QByteArray(size, 'a'));
        file(qPrintable("P/R/" + name), QByteArray(rightSize, i == 1 ? 'b' : 'a'));
        setTime(path("P/L/") + name, 1'600'000'000);
        setTime(path("P/R/") + name, 1'600'000'000);
        leftBytes += size;
        if (i >= kHeld) continue;
        bytesDone += size + rightSize;
        if (size == rightSize) contentBytes += 2 * size;
        differences += size != rightSize;
        contentDifferences += size != rightSize || i == 1;
    }
    const QString left = path("P/L"), right = path("P/R");
    const QString zeroRate = tandex::config::FloatToGroupedStr(0.0, 2, true) + " Files/sec";

    for (const bool content : {true, false}) {
        SCOPED_TRACE(content);
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::folders::TWindowBatchRunner runner(&console);
        tandex::jobs::TBatchParams& params = runner.Params();
        tandex::jobs::setCommandLine(&params);
        const QStringList arguments = QStringList{"tandex", "/d", left, right, "/cs"} +
                                      (content ? QStringList{"/cc"} : QStringList{}) +
                                      QStringList{"/gui"};
        ASSERT_FALSE(tandex::jobs::DecideBatchMode(arguments));
        const auto input = params.WindowFolderJobInput();
        ASSERT_TRUE(input.has_value());
        HoldStartRunsAt(kHeld);
        std::unique_ptr<TStartRun> begun = StartFolderRun(*input);
        HoldStartRunsAt(0);
        ASSERT_NE(begun, nullptr);
        AwaitHeldStartRun();
        runner.TakeBegun(std::move(begun), nullptr);

        ui::TF_Main window;
        Watch(&window);
        tandex::folders::TFolderViewServices folders(&window);
        ui::setFolderView(&folders);
        FirstPaint paint;
        qApp->installEventFilter(&paint);
        window.show();
        window.firePendingJobs();
        qApp->removeEventFilter(&paint);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));

        const auto& shown = paint.labels;
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown["L_FileScan"], "10");
        EXPECT_EQ(shown["L_FileCnt1"], QString::number(kHeld));
        EXPECT_EQ(shown["L_FileCnt2"], QString::number(kHeld));
        EXPECT_EQ(shown["L_FolderCnt1"], "1");
        EXPECT_EQ(shown["L_FolderCnt2"], "1");
        EXPECT_EQ(shown["L_DiffCnt"], QString::number(content ? contentDifferences : differences));
        EXPECT_EQ(shown["L_Folder1"], left + "/");
        EXPECT_EQ(shown["L_Folder2"], right);
        // The overall bar: bytes of both sides against twice the left
        // tree's with content, else files against the walk's count.
        const int percent =
            content ? int(std::llround(double(bytesDone) * 100.0 / double(2 * leftBytes + 1)))
                    : int(std::llround(kHeld * 100.0 / 11.0));
        EXPECT_EQ(shown["L_Percent"], QString::number(percent) + "%");
        EXPECT_EQ(paint.totalBar, percent);
        tandex::config::TNumStyle style;
        style.Kind = 4;
        style.Prefix = " Bytes (";
        style.Suffix = ")";
        EXPECT_EQ(
            shown["L_TotalBytesCmp"],
            content ? tandex::config::FormatInt64Styled(contentBytes, style) : QString("0 Bytes"));
        EXPECT_NE(shown["L_FilesPerSec"], zeroRate);

        // The run itself goes on to the window's result.
        EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), content ? contentDifferences : differences);
        EXPECT_TRUE(window.close());
        ui::setFolderView(nullptr);
        tandex::jobs::setCommandLine(nullptr);
        EXPECT_EQ(params.ExitCode(), 1);
        resetEngine();
    }
}

}  // namespace
