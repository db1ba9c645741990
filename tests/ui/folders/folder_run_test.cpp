// The folder comparison run: the progress arithmetic without widgets, the
// folder window's Execute on real trees with its answers scripted, and the
// main window that starts it and takes over its result.

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "access/access_slots.h"
#include "access/ftp_hooks.h"
#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/num_format.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "jobs/run_progress.h"
#include "ui/folders/graph_win.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/config/qt_print.h"
#include "tests/ui/folders/stage_script.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/folders/adv_copy.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/folder_view_services.h"
#include "ui/folders/show_del.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_services.h"

using namespace tandex::jobs;

using namespace tandex::folders;
namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// ---- the progress arithmetic ---------------------------------------------------------

TEST(RunProgress, TheOverallBarNeverGoesBackWhenItsTotalGrows) {
    TTotalBar bar;
    bar.SetMax(true, 200);
    EXPECT_EQ(bar.Set(100), 50);
    bar.SetMax(false, 400);
    const struct {
        qint64 value;
        int shown;  // -1: the bar stays
    } steps[] = {{150, -1}, {200, -1}, {204, 51}, {400, 100}, {500, -1}};
    for (const auto& s : steps) EXPECT_EQ(bar.Set(s.value), s.shown) << s.value;
    // A reset starts from 0 again; a value far past its total is 100 %.
    bar.SetMax(true, 10);
    EXPECT_EQ(bar.Set(1), 10);
    bar.SetMax(true, 1);
    EXPECT_EQ(bar.Set(1'512'161), 100);
}

TEST(RunProgress, TheFileBarStopsAtItsEndAndStaysAtZeroWithoutATotal) {
    TFileBar bar;
    bar.Start(0);
    EXPECT_EQ(bar.Set(0), -1);
    EXPECT_EQ(bar.Set(1000), -1);
    bar.Start(8);
    EXPECT_EQ(bar.Set(4), 50);
    EXPECT_EQ(bar.Set(3), -1);
    EXPECT_EQ(bar.Set(9), 100);
    EXPECT_FALSE(bar.Active);
    EXPECT_EQ(bar.Set(16), -1);
}

TEST(RunProgress, APauseIsLeftOutOfTheElapsedTimeAndTheRates) {
    TRunClock clock;
    clock.Start(10'000);
    clock.Pause(11'000);
    clock.Resume(14'000);
    const TRunClock::Tick t = clock.Advance(15'000);
    EXPECT_EQ(t.elapsed, 2000);
    EXPECT_EQ(t.dt, 5000);
    TEtaRing eta;
    const TSlowStep s = eta.Step(t.elapsed, 100, 50, false, 4'000'000, 10);
    EXPECT_EQ(s.Elapsed, 2u);
    EXPECT_EQ(s.BytesPerSec, 2'000'000);
    EXPECT_DOUBLE_EQ(s.FilesPerSec, 5.0);
    // Ticks without time between them still count one millisecond.
    EXPECT_EQ(clock.Advance(15'000).dt, 1);
}

TEST(RunProgress, TheEstimateAveragesFiveStepsAndTheFinalTickEndsIt) {
    TEtaRing eta;
    // Half done after 10 s: 20 s in all; the estimate shows from the
    // fifth step on.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(eta.Step(10'000, 100, 50, false, 0, 0).Estimated) << i;
    TSlowStep s = eta.Step(10'000, 100, 50, false, 0, 0);
    EXPECT_TRUE(s.Estimated);
    EXPECT_EQ(s.Total, 20u);
    EXPECT_EQ(s.Remaining, 10u);
    // A run shorter than a tick: its final tick shows elapsed as the total.
    TEtaRing shortRun;
    s = shortRun.Step(120, 4, 3, true, 0, 3);
    EXPECT_TRUE(s.Estimated);
    EXPECT_EQ(s.Total, s.Elapsed);
    EXPECT_EQ(s.Remaining, 0u);
    EXPECT_EQ(config::SecondsToHMS(s.Remaining), " 00h:00m:00s");
}

TEST(RunProgress, SkipShowsAfterEightSlowStepsOfOneFilesContent) {
    int countdown = 8;
    int shownAt = 0;
    for (int step = 1; step <= 12 && !shownAt; ++step)
        if (SkipCountdownStep(countdown, true)) shownAt = step;
    EXPECT_EQ(shownAt, 8);
    countdown = 8;
    for (int step = 1; step <= 12; ++step) EXPECT_FALSE(SkipCountdownStep(countdown, false));
}

TEST(RunProgress, LogCountsAndErrorTexts) {
    // Differences are results: only failures to read or list are errors.
    const struct {
        int scan, compared, errors, rightOnly, failedFiles, skippedFiles;
        int total, successful, errorCount, skipped;
    } cases[] = {
        {3, 3, 0, 0, 0, 0, 3, 3, 0, 0},
        // Five files only on the right beside three compared ones.
        {3, 3, 0, 5, 0, 0, 8, 8, 0, 0},
        // One compared file could not be read.
        {4, 4, 1, 1, 1, 0, 5, 4, 1, 0},
        // A folder that could not be listed is an entry and an error.
        {4, 4, 1, 0, 0, 0, 5, 4, 1, 0},
        // A stopped run skips what it did not compare.
        {10, 4, 1, 0, 1, 0, 10, 3, 1, 6},
        // Files the user skipped are neither successful nor errors.
        {5, 5, 1, 0, 1, 2, 5, 2, 1, 2},
    };
    for (const auto& c : cases) {
        const TCompareCounts n = CompareLogCounts(c.scan, c.compared, c.errors, c.rightOnly, c.failedFiles, c.skippedFiles);
        TLogCounts log{n.Total, n.Successful, n.Errors};
        EXPECT_EQ(n.Total, c.total);
        EXPECT_EQ(n.Successful, c.successful);
        EXPECT_EQ(n.Errors, c.errorCount);
        EXPECT_EQ(log.skipped(), c.skipped);
    }
    EXPECT_EQ(RunErrorText(0), "");
    EXPECT_EQ(RunErrorText(1), "1 non-recoverable file error occurred!");
    EXPECT_EQ(RunErrorText(2), "2 non-recoverable file errors occurred!");
}

// ---- runs in the window ---------------------------------------------------------------

using tandex::testing::Stage;
using Script = tandex::testing::StageScript;

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class FolderRunFixture : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(config::PrgDir().GetWritableRoot()));
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
        config::setEventPump(&pump_);
        resetEngine();
        left_ = tmp_.filePath("L");
        right_ = tmp_.filePath("R");
    }
    void TearDown() override {
        ui::setFolderView(nullptr);
        bare_.reset();
        services_.reset();
        window_.reset();
        resetEngine();
        ProgramRunContext().Compare().RunState = rsIdle;
        tandex::access::FZResetAbort();
        config::setEventPump(nullptr);
        MainWindowFixture::TearDown();
    }
    static void resetEngine() {
        engine::fccTabs().InitTabSlots();
    }
    // Three equal files on each side.
    void equalTrees() {
        for (const char* name : {"a.txt", "b.txt", "sub/c.txt"}) {
            writeFile(left_ + "/" + name, name);
            writeFile(right_ + "/" + name, name);
        }
    }
    void usePair() {
        auto& s = config::AppSettings();
        s.FCFoldersL[0] = left_;
        s.FCFoldersR[0] = right_;
        s.FCSubDir = true;
    }
    TCmpFolder& folderWindow() {
        if (!services_) services_ = std::make_unique<TFolderViewServices>(window_.get());
        return *services_->CmpFolder();
    }
    // The main window started as the program starts it: its folder
    // services installed before the second start-up stage.
    ui::TF_Main& mainWindow() {
        window_ = std::make_unique<ui::TF_Main>();
        Watch(window_.get());
        services_ = std::make_unique<TFolderViewServices>(window_.get());
        ui::setFolderView(services_.get());
        window_->resize(900, 520);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->firePendingJobs();
        return *window_;
    }
    // A run of the folder window alone, without the main window.
    template <class W = TCmpFolder>
    W& bareWindow() {
        auto window = std::make_unique<W>();
        W& w = *window;
        bare_ = std::move(window);
        Watch(&w);
        return w;
    }
    static QStringList logLines() {
        QFile f(LogFilePath(kCompareLog));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLatin1(f.readAll()).split('\n');
        for (QString& line : lines)
            if (line.endsWith('\r')) line.chop(1);
        return lines;
    }
    Stage press(std::function<tandex::ui::TFlatButton2*()> button) {
        return [button] {
            if (!button()->isVisible() || !button()->Enabled()) return false;
            button()->OnClick(button());
            return true;
        };
    }
    Stage startWhenReady() {
        return press([this] { return folderWindow().fbOk; });
    }
    Stage whenFinished() {
        return [this] {
            const QString title = folderWindow().windowTitle();
            return title.contains("Compare Folders c") || title.contains("Compare Folders failed");
        };
    }
    Stage close() {
        return press([this] { return folderWindow().fbOk; });
    }
    // Ends the window's run and its options, so that a stage that never
    // finishes fails the test instead of hanging it.
    std::function<void()> giveUp() {
        return [this] {
            folderWindow().fbCancelClick();
            ProgramRunContext().Compare().RunState = rsIdle;
        };
    }

    ui::QtEventPump pump_;
    QString left_, right_;
    std::unique_ptr<ui::TF_Main> window_;
    std::unique_ptr<TFolderViewServices> services_;
    std::unique_ptr<TCmpFolder> bare_;
};

// Cancels the run from inside its first progress call.
class CancellingWindow : public TCmpFolder {
public:
    void SetTotalProgress(qint64 value) override {
        if (!cancelled) fbCancelClick();
        cancelled = true;
        TCmpFolder::SetTotalProgress(value);
    }
    bool cancelled = false;
};

TEST_F(FolderRunFixture, CompareFoldersShowsOptionsProgressAndHandsOverToTheFolderView) {
    equalTrees();
    writeFile(left_ + "/sub/d.txt", "left");
    writeFile(right_ + "/sub/d.txt", "right!");
    // The main window loads the settings: the pair goes in after it.
    ui::TF_Main& w = mainWindow();
    usePair();
    TCmpFolder& f = folderWindow();
    Watch(&f);
    Script script({
        [&] {
            if (!f.fbOk->Enabled()) return false;
            tandex::testing::GrabToPng(&f, "FolderRun-options");
            f.fbOkClick();
            return true;
        },
        [&] {
            if (!f.windowTitle().contains("completed")) return false;
            tandex::testing::GrabToPng(&f, "FolderRun-finished");
            return true;
        },
        close(),
    });
    QAction* item = w.findChild<QAction*>("CompFolder1");
    ASSERT_TRUE(item && item->isVisible());
    item->trigger();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder);
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 1);
    EXPECT_TRUE(w.ControlsEnabled());
    EXPECT_FALSE(f.isVisible());
    tandex::testing::GrabToPng(&w, "FolderRun-folder-view");
    QMenu* pairs = w.Lastusedfolders1->menu();
    ASSERT_TRUE(pairs);
    ASSERT_FALSE(pairs->actions().isEmpty());
    EXPECT_EQ(pairs->actions()[0]->objectName(), "DP0");
}

// Counts the pump's turns while a run is between its first and its last
// file, and can post a click on the way.
class RunTurnsPump : public ui::QtEventPump {
public:
    void processEvents() override {
        const TCompareRun* run = window ? window->Run() : nullptr;
        if (run && run->FilesCompared > 0 && run->FilesCompared < files &&
            ProgramRunContext().Compare().RunState == rsComparing) {
            if (++turns == 1 && cancelAtFirstTurn)
                QMetaObject::invokeMethod(window, [w = window] { w->fbCancelClick(); }, Qt::QueuedConnection);
            if (turns == 1 && atFirstTurn) QMetaObject::invokeMethod(window, atFirstTurn, Qt::QueuedConnection);
        }
        QtEventPump::processEvents();
    }
    TCmpFolder* window = nullptr;
    int files = 0;
    int turns = 0;
    bool cancelAtFirstTurn = false;
    std::function<void()> atFirstTurn;
};

class PaintCount : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// The run calls its progress routines per file and per block; the window
// shows them at the turns of the pump, which come by the window's clock and
// not by the number of files. A clock that stands still turns it not once
// between the first file and the last; one that moves lets a click in.
TEST_F(FolderRunFixture, TheProgressShowsAtThePumpsTurnsNotPerFile) {
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("/f%1.txt").arg(i, 2, 10, QChar('0'));
        writeFile(left_ + name, QByteArray(100 + i, 'x'));
        writeFile(right_ + name, QByteArray(100 + i, 'x'));
    }
    usePair();
    config::AppSettings().FCAutoClose = false;
    RunTurnsPump pump;
    config::setEventPump(&pump);
    const struct {
        const char* name;
        qint64 step;  // ms the clock moves per reading
        bool cancel;
    } cases[] = {{"still", 0, false}, {"moving", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCmpFolder& f = bareWindow();
        f.TB_FCC->setValue(cmWhole);
        qint64 ms = 1000;
        f.Clock = [&ms, step = c.step] { return ms += step; };
        pump.window = &f;
        pump.files = kFiles;
        pump.turns = 0;
        pump.cancelAtFirstTurn = c.cancel;
        PaintCount fileBar;
        f.Progress().PB_File->installEventFilter(&fileBar);
        const Stage start = press([&f] { return f.fbOk; });
        Script script({start, [&f] { return f.windowTitle().contains("Compare Folders c"); }, start});
        f.Execute(true, cmNormal);
        ASSERT_TRUE(script.Done());
        if (!c.cancel) {
            EXPECT_EQ(pump.turns, 0);
            // A bar set per file repaints twice a file: to 0 at its start, to
            // 100 at its end.
            EXPECT_LT(fileBar.paints, kFiles / 4);
            EXPECT_EQ(f.windowTitle(), " Compare Folders completed ");
            // The last tick showed where the run ended.
            EXPECT_EQ(f.Progress().L_FileCnt1->text(), QString::number(kFiles));
            EXPECT_EQ(f.Progress().PB_Total->value(), 100);
            EXPECT_EQ(f.Progress().L_Percent->text(), "100%");
        } else {
            EXPECT_GT(pump.turns, 0);
            EXPECT_EQ(f.windowTitle(), " Compare Folders canceled ");
            EXPECT_LT(f.Run()->FilesCompared, kFiles);
            EXPECT_EQ(f.Progress().L_FileCnt1->text(), QString::number(f.Run()->FilesCompared));
        }
        EXPECT_TRUE(f.Progress().L_Name->text().isEmpty());
        f.Progress().PB_File->removeEventFilter(&fileBar);
    }
    config::setEventPump(&pump_);
}

// A display tick right after a file that the right side misses, while the
// walk behind the run has listed one more (empty) file: the total the bar
// counts towards is the bytes still to compare, without the missing
// file's, as the run counts it.
class TickAfterMissingFile : public TCmpFolder {
public:
    void SetTotalMax(bool reset, qint64 total) override {
        TCmpFolder::SetTotalMax(reset, total);
        lastTotal = total;
        if (reset || ticking) return;
        ticking = true;
        ++ProgramRunContext().Walk().PreScanFiles;
        PreScanView().timDispUpdTimer();
        ticking = false;
    }
    qint64 lastTotal = -1;
    bool ticking = false;
};

TEST_F(FolderRunFixture, TheTotalBarLeavesOutTheBytesOfFilesTheRightSideMisses) {
    writeFile(left_ + "/a.bin", QByteArray(1000, 'a'));
    writeFile(right_ + "/a.bin", QByteArray(1000, 'a'));
    writeFile(left_ + "/b.bin", QByteArray(3000, 'b'));
    usePair();
    config::AppSettings().FCAutoClose = true;
    auto& f = bareWindow<TickAfterMissingFile>();
    f.TB_FCC->setValue(cmWhole);
    Script script({press([&f] { return f.fbOk; })}, giveUp());
    f.Execute(true, cmNormal);
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(f.Run()->FilesCompared, 2);
    EXPECT_EQ(f.Run()->BytesExpected, 1000);
    EXPECT_EQ(f.lastTotal, 2 * 1000 + 1);
    ProgramRunContext().Walk().ResetCounters();
}

// The content slider stays live while the run goes: the files after the
// one under way when it moves are compared in its new mode. Every pair here
// differs in its last byte, which only a comparison of the whole file sees.
TEST_F(FolderRunFixture, TheContentSliderMovedDuringARunHoldsForTheFilesAfterIt) {
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("/f%1.bin").arg(i, 2, 10, QChar('0'));
        QByteArray bytes(3 * kBlockSizes[0], 'x');
        writeFile(left_ + name, bytes);
        bytes.back() = 'y';
        writeFile(right_ + name, bytes);
    }
    usePair();
    config::AppSettings().FCAutoClose = true;
    RunTurnsPump pump;
    config::setEventPump(&pump);
    TCmpFolder& f = bareWindow();
    f.TB_FCC->setValue(cmWhole);
    // The smallest block: a first block is a third of each file.
    config::AppSettings().FCBufSize = 0;
    qint64 ms = 1000;
    f.Clock = [&ms] { return ms += 1; };
    pump.window = &f;
    pump.files = kFiles;
    int comparedBefore = -1;
    pump.atFirstTurn = [&f, &comparedBefore] {
        comparedBefore = f.Run()->FilesCompared;
        f.TB_FCC->setValue(cmFirst);
    };
    EXPECT_TRUE(f.Execute(false, cmNormal));
    ASSERT_GT(comparedBefore, 0);
    ASSERT_LT(comparedBefore, kFiles);
    EXPECT_EQ(f.Run()->FilesCompared, kFiles);
    // The file under way counts among the compared ones.
    EXPECT_EQ(f.Run()->Differences, comparedBefore);
    config::setEventPump(&pump_);
}

// A run started by code opens its rate graph once it has begun, not
// before: the graph is there at the loop's first turn, and goes with the
// window.
TEST_F(FolderRunFixture, ARunStartedByCodeOpensItsRateGraphOnceItBegan) {
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("/g%1.bin").arg(i, 2, 10, QChar('0'));
        writeFile(left_ + name, QByteArray(kBlockSizes[0], 'x'));
        writeFile(right_ + name, QByteArray(kBlockSizes[0], 'x'));
    }
    usePair();
    auto& s = config::AppSettings();
    s.FCAutoClose = true;
    s.FCGraph = true;
    RunTurnsPump pump;
    config::setEventPump(&pump);
    TCmpFolder& f = bareWindow();
    f.TB_FCC->setValue(cmWhole);
    qint64 ms = 1000;
    f.Clock = [&ms] { return ms += 1; };
    pump.window = &f;
    pump.files = kFiles;
    bool shownAtFirstTurn = false;
    pump.atFirstTurn = [&shownAtFirstTurn] { shownAtFirstTurn = ui::F_Graph() && ui::F_Graph()->isVisible(); };
    EXPECT_TRUE(f.Execute(false, cmNormal));
    EXPECT_TRUE(shownAtFirstTurn);
    EXPECT_TRUE(ui::F_Graph().isNull());
    config::setEventPump(&pump_);
}

TEST_F(FolderRunFixture, TheRunWritesLog0WithCountsThatNeverGoNegative) {
    equalTrees();
    auto& s = config::AppSettings();
    usePair();
    s.FCGenLog = true;
    s.FCAutoClose = true;
    s.AFFont = {QStringLiteral("DejaVu Sans Mono"), 9, 0};
    TCmpFolder& f = bareWindow();
    EXPECT_TRUE(f.Execute(false, -1));
    EXPECT_EQ(f.windowTitle(), " Compare Folders completed ");
    EXPECT_EQ(f.Run()->Differences, 0);
    const QStringList lines = logLines();
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[2], "{\\*\\generator fc3,3,0;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs18 ");

    // Five files only on the right beside the three, one of which now
    // differs: differences all, and not one error.
    for (int i = 0; i < 5; ++i) writeFile(right_ + QString("/only%1.txt").arg(i), "r");
    writeFile(right_ + "/b.txt", "changed");
    EXPECT_TRUE(f.Execute(false, -1));
    TLogCounts counts;
    ASSERT_EQ(ReadLogCounts(LogFilePath(kCompareLog), counts), 0);
    EXPECT_EQ(counts.total, 8);
    EXPECT_EQ(counts.successful, 8);
    EXPECT_EQ(counts.errors, 0);
    EXPECT_EQ(counts.skipped(), 0);
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 6);
    EXPECT_FALSE(logLines().filter(" ERROR: ").size()) << logLines().join('\n').toStdString();
}

TEST_F(FolderRunFixture, CancelFromAProgressCallEndsTheRunAsCanceled) {
    equalTrees();
    usePair();
    config::AppSettings().FCAutoClose = true;
    CancellingWindow& f = bareWindow<CancellingWindow>();
    f.Execute(false, -1);
    EXPECT_TRUE(f.cancelled);
    EXPECT_EQ(f.windowTitle(), " Compare Folders canceled ");
    EXPECT_LT(f.Run()->FilesCompared, 3);
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsIdle);
}

TEST_F(FolderRunFixture, ALogThatCannotBeOpenedIsNotedAndTheRunCompletes) {
    equalTrees();
    usePair();
    config::AppSettings().FCAutoClose = true;
    const QString programLog = tmp_.filePath("program.log");
    tandex::access::FZSetLogFile(programLog);
    // Log 0 still open from elsewhere: the run cannot open it anew.
    TRunLogs& logs = ProgramRunContext().Logs();
    logs.OpenLog(kCompareLog, 0, 0, 0);
    TCmpFolder& f = bareWindow();
    EXPECT_TRUE(f.Execute(false, -1));
    EXPECT_EQ(f.windowTitle(), " Compare Folders completed ");
    EXPECT_FALSE(logs.IsOpen(kCompareLog));
    QFile log(programLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("CF1: Could not open compare log"));
}

TEST_F(FolderRunFixture, AnAutoClosingRunDoesNotWaitForClose) {
    equalTrees();
    writeFile(right_ + "/extra.txt", "x");
    usePair();
    config::AppSettings().FCAutoClose = true;
    TCmpFolder& f = bareWindow();
    // A run that waited would be let go after a while, and fail.
    bool waited = false;
    QTimer::singleShot(15000, &f, [&] {
        waited = true;
        f.fbCancelClick();
        f.fbCancelClick();
    });
    EXPECT_TRUE(f.Execute(false, cmNormal));
    EXPECT_FALSE(waited);
    EXPECT_EQ(f.Run()->Differences, 1);
}

TEST_F(FolderRunFixture, OptionsOnlyOkStoresTheQuickCompareSessionAndComparesNothing) {
    equalTrees();
    usePair();
    auto& s = config::AppSettings();
    TCmpFolder& f = bareWindow();
    s.FCSessData[0] = f.Sessions().SessionString();
    const int content = f.TB_FCC->value();
    s.FCSessData[config::kListSize].clear();
    Script script({[&] {
        if (!f.fbOk->Enabled()) return false;
        f.TB_FCC->setValue(content == 8 ? 1 : 8);
        f.fbOkClick();
        return true;
    }});
    EXPECT_FALSE(f.Execute(true, cmOptionsOnly));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(f.Run()->FilesCompared, 0);
    EXPECT_EQ(f.Document().FolderEntryCount, 0);
    // The confirmed options are session 20; session 0 is back in the controls.
    EXPECT_FALSE(s.FCSessData[config::kListSize].isEmpty());
    EXPECT_NE(s.FCSessData[config::kListSize], s.FCSessData[0]);
    EXPECT_EQ(f.TB_FCC->value(), content);
}

TEST_F(FolderRunFixture, TheHandOverOpensTheDifferingFoldersAndSelectsTheFirstDifference) {
    equalTrees();
    writeFile(left_ + "/sub/d.txt", "left");
    writeFile(right_ + "/sub/d.txt", "right!");
    ui::TF_Main& w = mainWindow();
    usePair();
    auto& s = config::AppSettings();
    s.FCAutoClose = true;
    s.FCTreeView = true;
    s.FCAutoExpAll = false;
    // Going to the first difference opens its folder: not here.
    s.FCSelFirstDif = false;
    const struct {
        bool expand;
        int rows;  // sub, [c, d,] a, b
    } cases[] = {{true, 5}, {false, 3}};
    for (const auto& c : cases) {
        s.FCAutoExpand = c.expand;
        w.runFolderCompare(false, -1);
        EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 1) << c.expand;
        EXPECT_EQ(window_->FolderRows().FolderRowCount, c.rows) << c.expand;
    }
    // The first difference is selected, its folder opened to it.
    s.FCSelFirstDif = true;
    w.runFolderCompare(false, -1);
    EXPECT_EQ(window_->FolderRows().FolderRowCount, 5);
    EXPECT_EQ(window_->Editor().Caret.Row, 2);
}

TEST_F(FolderRunFixture, TheLastFolderPairIsComparedAtStartUp) {
    equalTrees();
    writeFile(right_ + "/extra.txt", "x");
    {
        ui::TF_Main& w = mainWindow();
        auto& s = config::AppSettings();
        usePair();
        s.SUAutoLoad = 2;
        s.FCAutoClose = true;
        w.SaveSettings();
        ui::setFolderView(nullptr);
        services_.reset();
        window_.reset();
        resetEngine();
    }
    mainWindow();
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder);
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 1);
    EXPECT_EQ(window_->Document().FolderRoots[2], right_ + "/");
}

TEST_F(FolderRunFixture, TheFolderPairMenuAsksForModifiedPanesBeforeItCompares) {
    equalTrees();
    ui::TF_Main& w = mainWindow();
    QMenu* menu = w.Lastusedfolders1->menu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Empty");
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    auto& s = config::AppSettings();
    s.FCFoldersL[0] = "/nowhere/x";
    s.FCFoldersR[0] = "/nowhere/y";
    s.FCFoldersL[1] = left_;
    s.FCFoldersR[1] = right_;
    s.FCFoldersL[2] = "/only/left";
    s.FCAutoClose = true;
    w.buildFolderPairMenu();
    QStringList names;
    for (QAction* a : menu->actions()) names << a->objectName();
    EXPECT_EQ(names, QStringList({"DP0", "DP1"}));

    // A text tab with a modified left pane.
    auto& tabs = engine::fccTabs();
    tabs.TabSlots[3].InUse = 1;
    tabs.TabSlots[3].ViewType = engine::tvText;
    tabs.TabSlots[3].FileData.PaneModifiedState[1] = engine::pmModified;
    struct AnsweringSink : config::RecordingMessageSink {
        int showMessage(const config::MessageRequest& r) override {
            RecordingMessageSink::showMessage(r);
            return answer;
        }
        int answer = config::mrCancel;
    } sink;
    config::setMessageSink(&sink);
    menu->actions()[1]->trigger();
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_TRUE(sink.messages()[0].text.contains("modified"));
    EXPECT_NE(tabs.GetCurrentViewType(), engine::tvFolder);
    sink.answer = config::mrNo;
    menu->actions()[1]->trigger();
    config::setMessageSink(nullptr);
    EXPECT_EQ(tabs.GetCurrentViewType(), engine::tvFolder);
    EXPECT_EQ(window_->Document().FolderRoots[1], left_ + "/");
}

// The recent folders are the pairs compared, newest first: A/B, C/D, then
// A/D leave A/D, C/D, A/B, in the menu, the settings and the folder boxes;
// the menu's A/B compares A with B.
TEST_F(FolderRunFixture, TheRecentFoldersArePairsThatWereCompared) {
    QString dirs[4];
    for (int i = 0; i < 4; ++i) {
        dirs[i] = tmp_.filePath(QString(QChar('A' + i)));
        writeFile(dirs[i] + "/x.txt", QByteArray(i + 1, 'x'));
    }
    const QString &a = dirs[0], &b = dirs[1], &c = dirs[2], &d = dirs[3];
    ui::TF_Main& w = mainWindow();
    auto& s = config::AppSettings();
    s.FCAutoClose = true;
    TCmpFolder& f = folderWindow();
    for (const auto& [left, right] : {std::pair{a, b}, std::pair{c, d}, std::pair{a, d}}) {
        f.CB_Folder1->setEditText(left);
        f.CB_Folder2->setEditText(right);
        ASSERT_TRUE(w.runFolderCompare(false, -1));
    }
    const QStringList expected = {a + "|" + d, c + "|" + d, a + "|" + b};
    QStringList stored, boxes, menu;
    for (int i = 0; i < config::kListSize; ++i)
        if (!s.FCFoldersL[size_t(i)].isEmpty() || !s.FCFoldersR[size_t(i)].isEmpty())
            stored << s.FCFoldersL[size_t(i)] + "|" + s.FCFoldersR[size_t(i)];
    EXPECT_EQ(stored, expected);
    ASSERT_EQ(f.CB_Folder1->count(), f.CB_Folder2->count());
    for (int i = 0; i < f.CB_Folder1->count(); ++i) boxes << f.CB_Folder1->itemText(i) + "|" + f.CB_Folder2->itemText(i);
    EXPECT_EQ(boxes, expected);
    const QList<QAction*> items = w.Lastusedfolders1->menu()->actions();
    for (QAction* item : items) menu << item->text();
    ASSERT_EQ(menu.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(menu[i].contains(expected[i].section('|', 0, 0) + "   \u2261?\u2261   " +
                                     expected[i].section('|', 1, 1)))
            << menu[i].toStdString();
    }
    items[2]->trigger();
    EXPECT_EQ(window_->Document().FolderRoots[1], a + "/");
    EXPECT_EQ(window_->Document().FolderRoots[2], b + "/");
    EXPECT_EQ(s.FCFoldersL[0] + "|" + s.FCFoldersR[0], a + "|" + b);
    EXPECT_EQ(s.FCFoldersL[1] + "|" + s.FCFoldersR[1], a + "|" + d);
}

// Refresh compares the pair the folder view shows, with the options it was
// compared with: not the folders the options view shows since, and after a
// swap the sides as they are shown.
TEST_F(FolderRunFixture, RefreshComparesTheShownPairWithItsOptions) {
    writeFile(left_ + "/a.txt", "1");
    writeFile(right_ + "/a.txt", "22");
    writeFile(left_ + "/b.txt", "same");
    writeFile(right_ + "/b.txt", "same");
    const QString otherL = tmp_.filePath("OL"), otherR = tmp_.filePath("OR");
    writeFile(otherL + "/a.txt", "1");
    writeFile(otherR + "/a.txt", "1");
    ui::TF_Main& w = mainWindow();
    auto& s = config::AppSettings();
    s.FCAutoClose = true;
    TCmpFolder& f = folderWindow();
    f.CB_Folder1->setEditText(left_);
    f.CB_Folder2->setEditText(right_);
    f.CB_IncludePat->setEditText("a.txt");
    ASSERT_TRUE(w.runFolderCompare(false, -1));
    ASSERT_EQ(window_->Document().FolderEntryCount, 1);
    // The user opens the options, picks another pair and other masks, and
    // cancels.
    Script script({[&] {
        if (!f.isVisible()) return false;
        f.CB_Folder1->setEditText(otherL);
        f.CB_Folder2->setEditText(otherR);
        f.CB_IncludePat->setEditText("*.*");
        f.fbCancelClick();
        return true;
    }}, giveUp());
    w.BB_OPENFOLDERClick(nullptr);
    ASSERT_TRUE(script.Done());
    const struct {
        const char* name;
        bool swap;
        QString left, right;
    } steps[] = {{"refresh", false, left_, right_}, {"swapped", true, right_, left_}};
    for (const auto& step : steps) {
        if (step.swap) {
            ASSERT_TRUE(w.swapPanes());
        }
        w.TextView().TB_ReloadClick(nullptr);
        EXPECT_EQ(window_->Document().FolderRoots[1], step.left + "/") << step.name;
        EXPECT_EQ(window_->Document().FolderRoots[2], step.right + "/") << step.name;
        EXPECT_EQ(window_->Document().FolderEntryCount, 1) << step.name;
        EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 1) << step.name;
    }
    // The options view keeps what the user left in it; a refresh adds
    // nothing to the histories.
    EXPECT_EQ(f.CB_Folder1->currentText(), otherL);
    EXPECT_EQ(f.CB_IncludePat->currentText(), "*.*");
    EXPECT_EQ(s.FCFoldersL[0], left_);
    EXPECT_TRUE(s.FCFoldersL[1].isEmpty());
}

// Refresh of a comparison whose left or right root is gone: the options
// come up with the error of the root that is missing, and once the user
// gives up the view claims no result for the folders.
TEST_F(FolderRunFixture, RefreshOverAGoneRootShowsItsErrorAndDropsTheResult) {
    ui::TF_Main& w = mainWindow();
    config::AppSettings().FCAutoClose = true;
    TCmpFolder& f = folderWindow();
    for (const int gone : {1, 2}) {
        const QString left = tmp_.filePath(QString("L%1").arg(gone)),
                      right = tmp_.filePath(QString("R%1").arg(gone));
        writeFile(left + "/a.txt", "1");
        writeFile(right + "/a.txt", "22");
        f.CB_Folder1->setEditText(left);
        f.CB_Folder2->setEditText(right);
        ASSERT_TRUE(w.runFolderCompare(false, -1));
        ASSERT_EQ(engine::fccTabs().GetTabDiffCount(), 1);
        const QString root = gone == 1 ? left : right;
        ASSERT_TRUE(QDir(root).removeRecursively());
        QString title, text;
        Script script({[&] {
                          if (!f.isVisible() || f.PreScanView().MessageTitle().isEmpty())
                              return false;
                          title = f.PreScanView().MessageTitle();
                          text = f.PreScanView().MessageText();
                          f.fbCancelClick();
                          return true;
                      }},
                      giveUp());
        int f5 = Qt::Key_F5;
        w.Keys().FormKeyDown(&w, f5, Qt::NoModifier);
        EXPECT_TRUE(script.Done()) << gone;
        EXPECT_EQ(title, "Error:") << gone;
        EXPECT_TRUE(text.startsWith(gone == 1 ? "FolderL  [" : "Folder2  [")) << qPrintable(text);
        EXPECT_TRUE(text.contains(root + "]  not found!")) << qPrintable(text);
        EXPECT_EQ(window_->Document().FolderEntryCount, 0) << gone;
        EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 0) << gone;
        EXPECT_FALSE(w.P_StatusBar->text().contains("Diff")) << qPrintable(w.P_StatusBar->text());
        for (QLabel* info : {w.pAI1, w.pAI2})
            EXPECT_TRUE(info->text().isEmpty()) << qPrintable(info->text());
    }
}

TEST_F(FolderRunFixture, ACloseDuringARunIsRefusedCancelsItAndARetryCloses) {
    equalTrees();
    ui::TF_Main& w = mainWindow();
    usePair();
    config::AppSettings().FCAutoClose = false;
    TCmpFolder& f = folderWindow();
    bool refused = false;
    Script script({startWhenReady(), [&] {
                       if (!f.windowTitle().contains("completed")) return false;
                       refused = !w.close();
                       return true;
                   }});
    w.BB_OPENFOLDERClick(nullptr);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(refused);
    // The close job asks again once the run has returned.
    while (!w.FormClosed()) QTest::qWait(10);
    QFile settings(config::PrgDir().GetIniPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("AFW="));
    EXPECT_TRUE(text.contains("FCFoldersL[0]=" + left_.toUtf8()));
}

// A second run on another pair: while its finished window stays up, the
// main window already reads out the new rows; and the window opened for it
// carries its own title, not the last run's verdict.
TEST_F(FolderRunFixture, TheFinishedWindowLeavesNoReadoutOfTheLastRun) {
    writeFile(left_ + "/a.txt", "1");
    writeFile(right_ + "/a.txt", "22");
    const QString left2 = tmp_.filePath("L2"), right2 = tmp_.filePath("R2");
    writeFile(left2 + "/b.txt", "1");
    writeFile(right2 + "/b.txt", "22");
    ui::TF_Main& w = mainWindow();
    usePair();
    auto& s = config::AppSettings();
    s.FCAutoClose = false;
    s.GSDetailPanel = true;
    s.FCSelFirstDif = true;
    TCmpFolder& f = folderWindow();
    {
        Script script({startWhenReady(), whenFinished(), close()}, giveUp());
        w.BB_OPENFOLDERClick(nullptr);
        ASSERT_TRUE(script.Done());
    }
    ASSERT_EQ(w.eLine1->toPlainText(), left_ + "/a.txt");
    QString titleBeforeStart, detailsWhileFinished;
    Script script({[&] {
                       if (!f.isVisible()) return false;
                       titleBeforeStart = f.windowTitle();
                       for (auto [box, text] : {std::pair{f.CB_Folder1, left2}, std::pair{f.CB_Folder2, right2}}) {
                           box->lineEdit()->selectAll();
                           QTest::keyClicks(box->lineEdit(), text);
                       }
                       return true;
                   },
                   [&] {
                       if (!f.fbOk->Enabled() || f.LeftRoot() != left2 + "/") return false;
                       f.fbOkClick();
                       return true;
                   },
                   [&] {
                       if (!f.windowTitle().contains("completed")) return false;
                       detailsWhileFinished = w.eLine1->toPlainText();
                       return true;
                   },
                   close()},
                  giveUp());
    w.BB_OPENFOLDERClick(nullptr);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(titleBeforeStart, " Compare Folders ");
    EXPECT_EQ(detailsWhileFinished, left2 + "/b.txt");
}

// An FTP folder whose listing the server breaks off, on either side: read
// again, the run finds the differences; broken every time, the run fails
// with its error, shows no rows and never calls the trees equal.
TEST_F(FolderRunFixture, AnFtpListingTheServerBreaksOffIsReadAgainOrShownAsTheRunsError) {
    const QString served = tmp_.filePath("srv");
    for (int i = 0; i < 300; ++i) {
        const QString name = QString("/f%1.txt").arg(i);
        writeFile(served + name, name.toUtf8());
        writeFile(left_ + name, i == 7 || i == 150 || i == 299 ? "changed" + name.toUtf8() : name.toUtf8());
    }
    ui::TF_Main& w = mainWindow();
    auto& s = config::AppSettings();
    s.FCAutoClose = false;
    s.FCDateTime = false;
    TCmpFolder& f = folderWindow();
    struct Case {
        QStringList flags;
        int differences;
        bool failed;
    } cases[] = {
        {{"--drop-list", "/"}, 3, false},
        {{"--drop-list", "/", "--drop-list-times", "-1"}, 0, true},
    };
    for (const Case& c : cases) {
        for (const bool ftpLeft : {true, false}) {
            SCOPED_TRACE(c.flags.join(' ').toStdString() + (ftpLeft ? " left" : " right"));
            tandex::testing::LocalServer server(
                "/usr/bin/python3",
                QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", served, "--user",
                            "u:p"} + c.flags);
            ASSERT_GT(server.port(), 0);
            tandex::testing::UseLocalFtpProfile(server.port());
            const QString remote = QString("ftp://u@127.0.0.1:%1/").arg(server.port());
            const QString leftRoot = ftpLeft ? remote : left_ + "/";
            QString shownError, title;
            Script script({[&] {
                               if (!f.isVisible()) return false;
                               for (auto [box, text] : {std::pair{f.CB_Folder1, leftRoot},
                                                        std::pair{f.CB_Folder2, ftpLeft ? left_ : remote}}) {
                                   box->lineEdit()->selectAll();
                                   QTest::keyClicks(box->lineEdit(), text);
                               }
                               return true;
                           },
                           [&] {
                               if (!f.fbOk->Enabled() || f.LeftRoot() != leftRoot) return false;
                               f.fbOkClick();
                               return true;
                           },
                           [&] {
                               if (!whenFinished()()) return false;
                               title = f.windowTitle();
                               shownError = f.L_Error->isHidden() ? QString() : f.L_Error->text();
                               return true;
                           },
                           close()},
                          giveUp());
            w.BB_OPENFOLDERClick(nullptr);
            ASSERT_TRUE(script.Done());
            EXPECT_EQ(title.contains("failed"), c.failed) << title.toStdString();
            // The error of the listing, as a script's run writes it.
            EXPECT_EQ(shownError.startsWith("Error "), c.failed)
                << shownError.toStdString() << logLines().join(QChar(10)).toStdString();
            EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), c.differences);
            EXPECT_EQ(w.P_StatusBar->text().contains("Compare Folders failed"), c.failed);
            EXPECT_FALSE(w.P_StatusBar->text().contains("equal")) << w.P_StatusBar->text().toStdString();
            // Files of a right folder that could not be listed are out of
            // reach, not missing.
            const auto& rows = window_->FolderRows();
            for (int row = 0; row < rows.FolderRowCount; ++row) EXPECT_NE(rows.FolderRowStatus(2, row), 2) << row;
        }
    }
    tandex::access::FZSetFtpSiteHooks({}, {});
}

// A tar cut inside its last member (an interrupted download), or one with
// a flipped bit in a header, compared with the folder it was made from:
// as the left root it is refused with its error and "Start" stays off; as
// the right root the question names its error, and No compares nothing.
// Neither the folder window nor the status bar says the trees are equal.
TEST_F(FolderRunFixture, ADamagedOrCutTarIsARootsErrorNeverEqual) {
    equalTrees();
    writeFile(left_ + "/z.bin", QByteArray(3000, 'z'));
    writeFile(right_ + "/z.bin", QByteArray(3000, 'z'));
    const QString whole = tmp_.filePath("whole.tar");
    ASSERT_EQ(QProcess::execute("tar", {"-cf", whole, "-C", right_, "a.txt", "b.txt", "sub", "z.bin"}), 0);
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray tar = file.readAll();
    const qsizetype header = tar.indexOf("z.bin");  // the last member's
    ASSERT_EQ(header % 512, 0);
    QByteArray flipped = tar;
    flipped[header + 124 + 8] = char(flipped[header + 124 + 8] ^ 1);  // in its size
    writeFile(tmp_.filePath("cut.tar"), tar.left(header + 512 + 1000));
    writeFile(tmp_.filePath("flipped.tar"), flipped);

    ui::TF_Main& w = mainWindow();
    auto& s = config::AppSettings();
    s.FCAutoClose = true;
    config::RecordingMessageSink messages;  // answers No
    config::setMessageSink(&messages);
    TCmpFolder& f = folderWindow();
    const struct Case {
        const char* tar;
        QString error;
    } cases[] = {
        {"cut.tar", "Tar archive Error: Invalid Tar - the data of \"z.bin\" runs past the end of the archive"},
        {"flipped.tar", "Tar archive Error: Invalid Tar - the header at byte " + QString::number(header) +
                            " is damaged"},
    };
    for (const Case& c : cases) {
        for (const bool onLeft : {true, false}) {
            SCOPED_TRACE(std::string(c.tar) + (onLeft ? " left" : " right"));
            const QString archive = tmp_.filePath(c.tar);
            const QString leftRoot = onLeft ? archive : left_ + "/";
            const QString rightRoot = onLeft ? right_ + "/" : archive;
            messages.clear();
            QString shown;
            bool started = false;
            Script script({[&] {
                               if (!f.isVisible()) return false;
                               for (auto [box, text] : {std::pair{f.CB_Folder1, leftRoot},
                                                        std::pair{f.CB_Folder2, rightRoot}}) {
                                   box->lineEdit()->selectAll();
                                   QTest::keyClicks(box->lineEdit(), text);
                               }
                               return true;
                           },
                           [&] {
                               if (f.LeftRoot() != leftRoot && f.LeftRoot() != archive + "/") return false;
                               if (onLeft && f.PreScanView().MessageText().contains("Invalid Tar")) {
                                   shown = f.PreScanView().MessageText();
                                   EXPECT_FALSE(f.fbOk->Enabled());
                                   tandex::testing::GrabToPng(&f, "FolderRun-damaged-tar-root");
                                   return true;
                               }
                               if (!f.fbOk->Enabled()) return false;
                               started = true;
                               f.fbOkClick();
                               return true;
                           },
                           [&] {
                               // A run that ended without an error closed itself.
                               if (!f.isVisible()) return true;
                               if (whenFinished()()) return close()();
                               if (started && f.ErrorLevel() != 2) return false;
                               if (started) shown = f.PreScanView().MessageText();
                               f.fbCancelClick();
                               return true;
                           }},
                          giveUp());
            w.BB_OPENFOLDERClick(nullptr);
            EXPECT_TRUE(script.Done());
            // Found, but no folder that can be read: no failed connection.
            const QString error = (onLeft ? "FolderL  [" : "Folder2  [") + archive + "]  could not be read!\r" + c.error;
            EXPECT_EQ(shown.toStdString(), error.toStdString());
            EXPECT_EQ(started, !onLeft);
            if (!onLeft) {
                ASSERT_EQ(messages.messages().size(), 1u);
                EXPECT_EQ(messages.messages()[0].text.toStdString(), (error + "\r\nContinue anyway?").toStdString());
            }
            EXPECT_FALSE(w.P_StatusBar->text().contains("equal")) << w.P_StatusBar->text().toStdString();
        }
    }
    config::setMessageSink(nullptr);
}

// A server that stalls the right side's listing while the run waits for it
// on the window's thread: the window goes on handling its events, and its
// Cancel ends the run as canceled while the server still holds the stall,
// not at the listing's time-out; nothing calls the trees equal. Closing the
// folder window is its Cancel; closing the main window is refused, cancels
// the run at once the same way and closes it once the run has returned.
TEST_F(FolderRunFixture, CancelDuringAStalledFtpListingEndsTheRunAsCanceled) {
    const QString served = tmp_.filePath("srv");
    for (const char* name : {"/a.txt", "/b.txt"}) {
        writeFile(served + name, name);
        writeFile(left_ + name, name);
    }
    ui::TF_Main& w = mainWindow();
    config::AppSettings().FCAutoClose = false;
    TCmpFolder& f = folderWindow();
    enum Stop { cancelButton, closeFolderWindow, closeMainWindow };
    // The main window's close last: it ends the window.
    for (const Stop stop : {cancelButton, closeFolderWindow, closeMainWindow}) {
        SCOPED_TRACE(int(stop));
        const QString log = tmp_.filePath(QString("commands%1.log").arg(int(stop)));
        tandex::testing::LocalServer server(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            served, "--user", "u:p", "--log", log, "--stall-data", "MLSD"});
        ASSERT_GT(server.port(), 0);
        tandex::testing::UseLocalFtpProfile(server.port());
        // A read time-out far beyond the stage script's patience: only the
        // cancel can end the wait in time.
        QStringList profile = config::AppSettings().FTPProfile[0].split(';');
        profile[12] = "120";
        config::AppSettings().FTPProfile[0] = profile.join(';');
        const QString remote = QString("ftp://u@127.0.0.1:%1/").arg(server.port());
        const auto logged = [&log](const QString& line) {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).split('\n').contains(line);
        };
        bool stallHeldAtCancel = false, closeRefused = false;
        int turnsInStall = 0;
        std::vector<tandex::testing::Stage> stages{
            [&] {
                if (!f.isVisible()) return false;
                for (auto [box, text] : {std::pair{f.CB_Folder1, left_ + "/"}, std::pair{f.CB_Folder2, remote}}) {
                    box->lineEdit()->selectAll();
                    QTest::keyClicks(box->lineEdit(), text);
                }
                return true;
            },
            [&] {
                if (!f.fbOk->Enabled() || f.LeftRoot() != left_ + "/") return false;
                f.fbOkClick();
                return true;
            },
            [&] {
                // A few turns of the window while the server holds the
                // listing back, then the stop.
                if (!logged("stalled MLSD") || ++turnsInStall < 3) return false;
                stallHeldAtCancel = !logged("stall ended MLSD");
                if (stop == closeFolderWindow) {
                    closeRefused = !f.close();
                    return true;
                }
                if (stop == closeMainWindow) {
                    closeRefused = !w.close();
                    return true;
                }
                return press([&] { return f.fbCancel; })();
            }};
        // A program that closes waits for no "Close" of the folder window.
        if (stop != closeMainWindow) {
            stages.push_back(whenFinished());
            stages.push_back(close());
        }
        Script script(std::move(stages), giveUp());
        w.BB_OPENFOLDERClick(nullptr);
        ASSERT_TRUE(script.Done());
        const QString title = f.windowTitle();
        const QString shownError = f.L_Error->isHidden() ? QString() : f.L_Error->text();
        EXPECT_TRUE(stallHeldAtCancel);
        EXPECT_EQ(closeRefused, stop != cancelButton);
        EXPECT_EQ(title, " Compare Folders canceled ");
        // The listing ended by the cancel, not failed by its time-out.
        EXPECT_EQ(shownError.toStdString(), "");
        EXPECT_FALSE(w.P_StatusBar->text().contains("equal")) << w.P_StatusBar->text().toStdString();
        EXPECT_TRUE(w.P_StatusBar->text().contains("Compare Folders canceled")) << w.P_StatusBar->text().toStdString();
        // The close asked again once the run had returned.
        if (stop == closeMainWindow)
            while (!w.FormClosed()) QTest::qWait(10);
        tandex::access::FZSetFtpSiteHooks({}, {});
    }
}

// A run cancelled half-way hands over the rows it compared so far: the
// status bar and the folder tab say the run was cancelled until a run that
// ends replaces those rows. The file that differs comes last: the rows
// compared show no difference, which says nothing of the trees.
TEST_F(FolderRunFixture, ACancelledRunsRowsSaySoUntilAFullRunReplacesThem) {
    constexpr int kFiles = 60;
    writeFile(left_ + "/z-changed.txt", "left");
    writeFile(right_ + "/z-changed.txt", "right!");
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("/f%1.txt").arg(i, 2, 10, QChar('0'));
        writeFile(left_ + name, QByteArray(100 + i, 'x'));
        writeFile(right_ + name, QByteArray(100 + i, 'x'));
    }
    ui::TF_Main& w = mainWindow();
    usePair();
    auto& s = config::AppSettings();
    s.FCAutoClose = true;
    s.GSStaDisp = true;
    s.FCContent = cmWhole;
    TCmpFolder& f = folderWindow();
    auto folderTab = [&w] {
        const auto& tabs = engine::fccTabs().TabSlots;
        for (size_t n = 0; n < tabs.size(); ++n)
            if (tabs[n].InUse && tabs[n].ViewType == engine::tvFolder) return w.Tabs().L_Tab[n]->text();
        return QString();
    };

    RunTurnsPump pump;
    pump.window = &f;
    pump.files = kFiles + 1;
    pump.cancelAtFirstTurn = true;
    qint64 ms = 1000;
    f.Clock = [&ms] { return ms += 1; };
    config::setEventPump(&pump);
    w.runFolderCompare(false, cmNormal);
    config::setEventPump(&pump_);
    f.Clock = nullptr;
    ASSERT_EQ(f.windowTitle(), " Compare Folders canceled ");
    ASSERT_LT(f.Run()->FilesCompared, kFiles + 1);
    ASSERT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder);
    EXPECT_TRUE(w.P_StatusBar->text().contains(" | Compare Folders canceled | ")) << w.P_StatusBar->text().toStdString();
    EXPECT_FALSE(w.P_StatusBar->text().contains("equal")) << w.P_StatusBar->text().toStdString();
    EXPECT_TRUE(folderTab().startsWith("Compare Folders canceled: ")) << folderTab().toStdString();
    tandex::testing::GrabToPng(&w, "FolderRun-canceled-view");

    // A run without options that also ends early says it again; one that
    // ends does not.
    w.runFolderCompare(false, cmNormal);
    EXPECT_EQ(f.windowTitle(), " Compare Folders completed ");
    EXPECT_EQ(window_->Document().FolderEntryCount, kFiles + 1);
    EXPECT_FALSE(w.P_StatusBar->text().contains("canceled")) << w.P_StatusBar->text().toStdString();
    EXPECT_TRUE(w.P_StatusBar->text().contains("Diff: 1 File")) << w.P_StatusBar->text().toStdString();
    EXPECT_FALSE(folderTab().contains("canceled")) << folderTab().toStdString();
}

// ---- the roots of the comparison shown ------------------------------------------

class ShownRootsFixture : public FolderRunFixture {
protected:
    void TearDown() override {
        config::setMessageSink(nullptr);
        FolderRunFixture::TearDown();
    }
    // a.txt on both sides, r.txt only on the right, compared and shown.
    ui::TF_Main& comparedTrees() {
        writeFile(left_ + "/a.txt", "a");
        writeFile(right_ + "/a.txt", "a");
        writeFile(right_ + "/r.txt", "right only");
        ui::TF_Main& w = mainWindow();
        usePair();
        auto& s = config::AppSettings();
        s.FCAutoClose = true;
        s.FCTreeView = true;
        s.CSAutoClose = false;
        s.CFCopyLines = false;
        w.runFolderCompare(false, -1);
        config::setMessageSink(&messages_);
        return w;
    }
    int rowOf(const QString& path) {
        const auto& f = window_->FolderRows();
        for (int row = 0; row < f.FolderRowCount; ++row)
            for (int pane = 1; pane <= 2; ++pane)
                if (f.FolderRowPath(pane, row) == path) return row;
        return -1;
    }
    // The right-only file selected on the right and copied to the left,
    // through the copy window: its destination as the window shows it.
    QString copyRightOnlyFile(ui::TF_Main& w) {
        auto& f = window_->FolderRows();
        const int row = rowOf("r.txt");
        EXPECT_GE(row, 0);
        f.ClearFolderSelection();
        f.SetFolderRowSelected(2, row, true);
        w.setActivePane(ui::vtFolder, 2);
        TAdvCopy& copy = *services_->AdvCopy();
        QString dest;
        int stage = 0;
        copy.OnWait = [&] {
            if (stage++ == 0) dest = copy.L_CIDestPath->text();
            tandex::testing::PressFlatButton(&copy, "fbOk");
        };
        w.BB_COPYTOClick(nullptr);
        copy.OnWait = nullptr;
        return dest;
    }
    config::RecordingMessageSink messages_;
};

// A root typed into the folder view's path field that cannot be compared,
// then Cancel: the comparison shown keeps its roots, its rows' paths keep
// their separator, and a copy goes below the root it was compared under.
TEST_F(ShownRootsFixture, CancelAfterATypedRootKeepsTheRootsAndTheCopyBelowThem) {
    ui::TF_Main& w = comparedTrees();
    auto& st = window_->Document();
    const QString leftRoot = left_ + "/";
    ASSERT_EQ(st.FolderRoots[1], leftRoot);
    const QString typo = tmp_.filePath("typo");
    TCmpFolder& f = folderWindow();
    bool errorShown = false;
    Script script({[&] {
                       if (!f.isVisible() || f.ErrorLevel() == 0) return false;
                       errorShown = f.PreScanView().MessageText().contains("not found");
                       return true;
                   },
                   press([&] { return f.fbCancel; })},
                  giveUp());
    w.Headers().eFNClick(w.eFN1);
    w.eFN1->setText(typo);
    QTest::keyClick(w.eFN1, Qt::Key_Return);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(errorShown);
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder);
    EXPECT_EQ(st.FolderRoots[1], leftRoot);
    EXPECT_EQ(st.FolderRoots[2], right_ + "/");
    EXPECT_EQ(w.eFN1->text(), leftRoot);
    // The details line of a row joins root and path with the separator.
    window_->Editor().PlaceCaret(1, rowOf("a.txt"), 1);
    w.Readouts().refreshReadouts();
    EXPECT_EQ(w.eLine1->toPlainText().trimmed(), leftRoot + "a.txt");

    EXPECT_EQ(copyRightOnlyFile(w), QDir::cleanPath(left_));
    QFile copied(left_ + "/r.txt");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "right only");
    EXPECT_FALSE(QFile::exists(typo + "r.txt"));
    EXPECT_FALSE(QFileInfo::exists(typo));
}

// Roots shown that are no longer those the rows were compared under: a
// copy or a delete there is refused with an error and writes nothing.
TEST_F(ShownRootsFixture, CopiesAndDeletesOutsideTheComparedRootsAreRefused) {
    ui::TF_Main& w = comparedTrees();
    auto& st = window_->Document();
    auto& f = window_->FolderRows();
    const QString elsewhere = tmp_.filePath("elsewhere/");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    st.FolderRoots[1] = elsewhere;
    copyRightOnlyFile(w);
    EXPECT_FALSE(QFile::exists(elsewhere + "r.txt"));
    EXPECT_FALSE(QFile::exists(left_ + "/r.txt"));
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].kind, config::MsgKind::Error);
    EXPECT_TRUE(messages_.messages()[0].text.contains(elsewhere + "r.txt")) << messages_.messages()[0].text.toStdString();

    // A path that climbs out of the compared root is refused as well.
    st.FolderRoots[1] = left_ + "/";
    writeFile(elsewhere + "victim.txt", "keep");
    const int row = rowOf("a.txt");
    ASSERT_GE(row, 0);
    st.FolderEntries[1][f.FolderRowEntry(row)]->Path = QStringLiteral("../elsewhere/victim.txt");
    messages_.clear();
    f.ClearFolderSelection();
    f.SetFolderRowSelected(1, row, true);
    w.setActivePane(ui::vtFolder, 1);
    w.FolderView().TB_DELETEClick(nullptr);
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].kind, config::MsgKind::Error);
    EXPECT_TRUE(QFile::exists(elsewhere + "victim.txt"));
    EXPECT_TRUE(QFile::exists(left_ + "/a.txt"));
}

// After a copy and after a delete the pane headers hold what a new
// comparison of the same trees shows: the sizes the rows now add up to and
// the roots' times.
TEST_F(ShownRootsFixture, HeadersFollowTheRowsAfterACopyAndADelete) {
    // The trees comparedTrees writes, and one file more: rewriting a file
    // leaves its folder's time alone.
    writeFile(left_ + "/a.txt", "a");
    writeFile(right_ + "/a.txt", "a");
    writeFile(right_ + "/r.txt", "right only");
    writeFile(left_ + "/gone.txt", "1234");
    // Roots last changed long ago (1 May 2001): a copy or a delete in them
    // shows in their time.
    const timespec longAgo[2] = {{988704000, 0}, {988704000, 0}};
    for (const QString& root : {left_, right_})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root).constData(), longAgo, 0), 0);
    ui::TF_Main& w = comparedTrees();
    auto& f = window_->FolderRows();
    auto heads = [&w] { return std::pair{w.pAI1->text(), w.pAI2->text()}; };
    auto freshHeads = [&] {
        w.runFolderCompare(false, -1);
        return heads();
    };
    const auto before = heads();
    ASSERT_TRUE(before.first.contains("2001")) << before.first.toStdString();

    copyRightOnlyFile(w);
    ASSERT_TRUE(QFile::exists(left_ + "/r.txt"));
    const auto afterCopy = heads();
    EXPECT_NE(afterCopy.first, before.first);
    EXPECT_EQ(afterCopy, freshHeads());

    const int row = rowOf("gone.txt");
    ASSERT_GE(row, 0);
    f.ClearFolderSelection();
    f.SetFolderRowSelected(1, row, true);
    w.setActivePane(ui::vtFolder, 1);
    TF_ShowDel* list = services_->ShowDel();
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, list, [list, &confirm] {
        if (list->DelState() != dsWaiting) return;
        confirm.stop();
        tandex::testing::PressFlatButton(list, "B_Yes");
        if (list->DelState() != dsIdle) list->B_NoClick();
    });
    confirm.start(5);
    w.FolderView().TB_DELETEClick(nullptr);
    ASSERT_FALSE(QFile::exists(left_ + "/gone.txt"));
    const auto afterDelete = heads();
    EXPECT_NE(afterDelete.first, afterCopy.first);
    EXPECT_EQ(afterDelete, freshHeads());
}

// ---- folder pair lists ------------------------------------------------------------

class PairListRunFixture : public FolderRunFixture {
protected:
    void SetUp() override {
        FolderRunFixture::SetUp();
        list_ = tmp_.filePath("pairs.fpl");
    }
    void writeList(const QStringList& lines) {
        writeFile(list_, lines.join('\n').toUtf8() + '\n');
    }
    void useList() {
        auto& s = config::AppSettings();
        s.FCUseFPL = true;
        s.FCFPLNames[0] = list_;
        s.FCFPLParam[0] = "%9=" + tmp_.path();
        s.FCAutoClose = false;
    }
    QString list_;
};

// Steps the folder window's change watcher one pass at a time.
class WatcherSteps {
public:
    std::function<void(int)> waiter() {
        return [this](int) {
            std::unique_lock lock(mutex_);
            ++waits_;
            while (allowed_ == 0 && !Watcher().WatcherStop.load()) cv_.wait_for(lock, std::chrono::milliseconds(5));
            if (allowed_ > 0) --allowed_;
        };
    }
    int waits() {
        const std::lock_guard lock(mutex_);
        return waits_;
    }
    void step() {
        const std::lock_guard lock(mutex_);
        ++allowed_;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int waits_ = 0, allowed_ = 0;
};

TEST_F(PairListRunFixture, TwoPairsOfDifferentDepthCompareInOneRun) {
    // Pair 1: the right root is missing, so its files are left-only. Pair
    // 2: the left root lies two levels deeper than the right one.
    writeFile(tmp_.filePath("one/L/a.txt"), "a");
    writeFile(tmp_.filePath("one/L/sub/b.txt"), "b");
    writeFile(tmp_.filePath("two/x/y/L/c.txt"), "c");
    writeFile(tmp_.filePath("two/x/y/L/d.log"), "not listed");
    writeFile(tmp_.filePath("two/R/c.txt"), "c");
    writeList({"// two pairs", "%9/one/L/ %9/one/missing +s", "%9/two/x/y/L/*.txt %9/two/R"});
    ui::TF_Main& w = mainWindow();
    useList();
    TCmpFolder& f = folderWindow();
    Script script({
        [&] {
            if (!f.fbOk->Enabled()) return false;
            EXPECT_TRUE(f.CB_FolderPairList->isVisible());
            EXPECT_FALSE(f.CB_Folder1->isVisible());
            EXPECT_EQ(f.L_SettingsTit->text(), " Compare Folders using a \"Folder Pair List (FPL)\" ");
            EXPECT_EQ(f.L_FolderL->text(), "FPList:");
            EXPECT_EQ(f.L_FolderR->text(), "Params:");
            // Both pairs are counted.
            EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles.load(), 3);
            EXPECT_EQ(f.PreScanView().L_PSFileNum->text(), "3");
            EXPECT_EQ(w.windowTitle(), " Tandex (Folder Pair List: " + list_ + ") ");
            tandex::testing::GrabToPng(&f, "FolderPairList-options");
            f.fbOkClick();
            return true;
        },
        [&] { return f.windowTitle().contains("completed"); },
        close(),
    });
    w.BB_OPENFOLDERClick(nullptr);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(f.Run()->FilesCompared, 3);
    // a and b have no right counterpart; c is equal.
    EXPECT_EQ(f.Run()->Differences, 2);
    EXPECT_EQ(f.Run()->Errors, 0);
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder);
    tandex::testing::GrabToPng(&w, "FolderPairList-folder-view");
    // The list and its Params travel in the history.
    EXPECT_EQ(config::AppSettings().FCFPLNames[0], list_);
    EXPECT_EQ(config::AppSettings().FCFPLParam[0], "%9=" + tmp_.path());
}

TEST_F(PairListRunFixture, AFaultyListShowsItsErrorAndKeepsStartDisabled) {
    writeList({"/a/ /b", "%3/x/ /y"});
    useList();
    TCmpFolder& f = bareWindow();
    Script script({[&] {
        if (f.ErrorLevel() == 0 || f.ConnectBusy()) return false;
        config::WaitWithMessages(100);
        EXPECT_EQ(f.PreScanView().MessageTitle(), "Error:");
        EXPECT_EQ(f.PreScanView().MessageText(), "Undefined variable (%3) found in FPL line 2:\r%3/x/ /y");
        EXPECT_FALSE(f.fbOk->Enabled());
        tandex::testing::GrabToPng(&f, "FolderPairList-error");
        f.fbCancelClick();
        return true;
    }});
    EXPECT_FALSE(f.Execute(true, cmNormal));
    EXPECT_TRUE(script.Done());
}

TEST_F(PairListRunFixture, ADeclinedRetryOfALeftRootLogsItsError) {
    // The walk finds nothing there; the run asks about the root and is
    // told not to retry.
    writeList({"%9/gone/ %9/R"});
    useList();
    TCmpFolder& f = bareWindow();
    const auto ok = press([&] { return f.fbOk; });
    Script script({ok, [&] { return f.windowTitle().contains("completed"); }, ok});
    EXPECT_TRUE(f.Execute(true, cmNormal));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(f.Run()->Errors, 1);
    EXPECT_EQ(f.Run()->FilesCompared, 0);
    const QStringList lines = logLines();
    const qsizetype at = lines.indexOf("    Path: " + tmp_.path() + "/gone/\\par");
    ASSERT_GT(at, 0) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines[at - 1], "\\cf2FC-Error: CheckDrive Error 3: Path not found\\par");
    EXPECT_TRUE(lines[at + 1].startsWith(" => COMPARE-RESULT: ")) << qPrintable(lines[at + 1]);
    EXPECT_EQ(lines[at + 2], "\\par");
}

TEST_F(PairListRunFixture, SavingTheListRestartsThePreScanOnce) {
    writeFile(tmp_.filePath("L/a.txt"), "a");
    writeList({"%9/L/ %9/R"});
    useList();
    TCmpFolder& f = bareWindow();
    WatcherSteps steps;
    f.WatcherWait = steps.waiter();
    int waitsBefore = 0;
    Script script({
        [&] {
            if (!f.fbOk->Enabled() || steps.waits() == 0) return false;
            EXPECT_EQ(f.PreScanStarts(), 1);
            writeList({"%9/L/ %9/R", "// saved again"});
            // A time of its own, whatever the clock's resolution.
            const timespec times[2] = {{1'000'000, 0}, {1'000'000, 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(list_).constData(), times, 0);
            waitsBefore = steps.waits();
            steps.step();
            return true;
        },
        [&] { return f.PreScanStarts() == 2 && f.fbOk->Enabled() && steps.waits() > waitsBefore; },
        [&] {
            // The new watcher saw the saved list already: nothing more.
            waitsBefore = steps.waits();
            steps.step();
            return true;
        },
        [&] { return steps.waits() > waitsBefore; },
        [&] {
            config::WaitWithMessages(50);
            EXPECT_EQ(f.PreScanStarts(), 2);
            f.fbCancelClick();
            return true;
        },
    });
    EXPECT_FALSE(f.Execute(true, cmNormal));
    EXPECT_TRUE(script.Done());
}

}  // namespace
