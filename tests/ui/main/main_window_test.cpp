#include "ui/main/main_window.h"

#include <QAction>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolBar>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/archive_options.h"
#include "access/cloud_client.h"
#include "access/cloud_files.h"
#include "access/file_times.h"
#include "access/program_log.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/sys_helpers.h"
#include "config/thread_heap.h"
#include "tests/ui/main/folder_window_fixture.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/main/command_windows.h"
#include "ui/main/flat_button.h"
#include "ui/main/print_seams.h"
#include "ui/main/status_win.h"
#include "ui/main/window_helpers.h"

namespace config = tandex::config;
namespace acc = tandex::access;
namespace ui = tandex::ui;
namespace engine = tandex::engine;

namespace {

// A settings file of its own in a temporary writable root.
class MainWindowTest : public tandex::testing::MainWindowFixture {
protected:
    void writeIni(const QByteArray& body) {
        QFile f(config::PrgDir().GetIniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
};

TEST_F(MainWindowTest, BothStartUpStagesHandTheSettingsToTheAccessLayer) {
    writeIni("[Tandex]\r\nTETabSize=7\r\nGSDateTimeFmt=2\r\nFCIgnTimeDif=5\r\nFCIgnDST=0\r\nGSGUIStyle=0\r\n"
             "GSVSettings=1\r\nGSShowHintDB=0\r\nDBOKey=" +
             config::ScrambleText("token-key").toLatin1() + "\r\nDBOSecret=" +
             config::ScrambleText("token-secret").toLatin1() + "\r\n");
    acc::FZSetCloudGranted(false);
    ui::TStatusWin statusWin;
    ui::TF_Main window(&statusWin);
    Watch(&window);
    EXPECT_EQ(window.windowTitle(), "Tandex");
    EXPECT_EQ(ui::MainForm(), &window);
    EXPECT_EQ(acc::FZLogFile(), config::PrgDir().GetWritableRoot() + "TDXLog.txt");
    // The look follows the style as loaded, before the second stage.
    EXPECT_EQ(config::FlatLook(), 0);
    EXPECT_EQ(ui::DisabledAlpha(), 80);
    EXPECT_TRUE(window.PendingJobs().IsPending(ui::tjSecondStage));
    EXPECT_FALSE(window.Started());

    window.firePendingJobs();
    EXPECT_TRUE(window.Started());
    EXPECT_EQ(acc::FZSetTabSize(255, 0), 7);
    EXPECT_EQ(acc::FZSetDateFormat(0), 2);
    EXPECT_TRUE(acc::FZCloudGranted());
    EXPECT_EQ(acc::FZCloudClient().Token().Key, "token-key");
    // Five seconds of tolerance and no whole-hour offset.
    const acc::FileTime t = 130000000000000000ull;
    EXPECT_EQ(acc::FZCompareFileTimes(t, t + 5 * 10000000ull), 0);
    EXPECT_NE(acc::FZCompareFileTimes(t, t + 6 * 10000000ull), 0);
    EXPECT_NE(acc::FZCompareFileTimes(t, t + 3600 * 10000000ull), 0);
    EXPECT_EQ(statusWin.windowTitle(), "Tandex");
    EXPECT_TRUE(statusWin.PercentMode());
    EXPECT_TRUE(window.MenusToolbar().TB_SETINGS->isVisible() || !window.isVisible());
    EXPECT_TRUE(window.MenusToolbar().TB_SETINGS->isEnabled());
    EXPECT_FALSE(config::ShowButtonHints());

    // Cancel in the progress window reaches the window's cancel flag.
    statusWin.fbCancelClick(statusWin.fbCancel);
    EXPECT_TRUE(window.CancelRequested());
}

// A window run's progress window is made when first needed: the window's
// start and its close make none, and the window made by the first status
// text is the one the start prepared, its Cancel reaching the window.
TEST_F(MainWindowTest, ProgressWindowMadeAtTheFirstStatusTextIsPreparedByTheStart) {
    writeIni("[Tandex]\r\nGSGUIStyle=0\r\n");
    ui::TLazyStatusWin statusWin;
    ui::TF_Main window(&statusWin);
    Watch(&window);
    window.firePendingJobs();
    ASSERT_TRUE(window.Started());
    EXPECT_EQ(statusWin.Made(), nullptr);
    // Ending a status text, asking for a cancel, hiding: nothing to make.
    window.TextView().showStatusText(QString());
    statusWin.hideProgress();
    EXPECT_FALSE(statusWin.cancelRequested());
    EXPECT_EQ(statusWin.Made(), nullptr);

    window.TextView().showStatusText(QStringLiteral("Loading l.txt"));
    ui::TStatusWin* made = statusWin.Made();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->windowTitle(), "Tandex");
    EXPECT_TRUE(made->PercentMode());
    EXPECT_EQ(made->L_TextLine1->text(), "Loading l.txt");
    EXPECT_FALSE(made->isVisible());  // shown by the half-second timer only
    window.TextView().timStatDispTimer();
    EXPECT_TRUE(made->isVisible());
    made->fbCancelClick(made->fbCancel);
    EXPECT_TRUE(window.CancelRequested());
    EXPECT_FALSE(made->isVisible());
    EXPECT_EQ(statusWin.Window(), made);
}

// The heap the program's start set up goes back once the window has
// painted after its start: once, and on a thread of its own, since giving
// back what the start freed reads the whole heap.
std::atomic<int> heapReleases{0};
std::thread::id heapReleasedOn;

TEST_F(MainWindowTest, TheStartsHeapGoesBackOnceTheStartHasPainted) {
    heapReleases = 0;
    config::SetStartHeapRelease([] {
        heapReleasedOn = std::this_thread::get_id();
        ++heapReleases;
    });
    {
        ui::TF_Main window;
        Watch(&window);
        window.show();
        window.firePendingJobs();
        ASSERT_TRUE(window.Started());
        // The start is over, nothing of it painted yet.
        EXPECT_EQ(heapReleases.load(), 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int paint = 0; paint < 2; ++paint) {
            window.repaint();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(window.close());
    }
    // The window joined the thread as it went.
    EXPECT_EQ(heapReleases.load(), 1);
    EXPECT_NE(heapReleasedOn, std::this_thread::get_id());
    config::ReleaseStartHeap();
    EXPECT_EQ(heapReleases.load(), 1);
}

TEST_F(MainWindowTest, FlatStyleAsLoadedGivesTheFlatLook) {
    writeIni("[Tandex]\r\nGSGUIStyle=2\r\n");
    ui::TF_Main window;
    EXPECT_EQ(config::FlatLook(), 1);
    EXPECT_EQ(ui::DisabledAlpha(), 128);
    EXPECT_TRUE(window.fbOpenFolderL->Flat());
}

TEST_F(MainWindowTest, TenResizesBeforeTheTimerGiveOneLayout) {
    ui::TF_Main window;
    Watch(&window);
    window.show();
    window.firePendingJobs();
    const int before = window.LayoutRuns();
    for (int i = 0; i < 10; ++i) window.resize(800 + i * 10, 600);
    EXPECT_EQ(window.LayoutRuns(), before);
    EXPECT_TRUE(window.PendingJobs().IsPending(ui::tjLayout));
    window.firePendingJobs();
    EXPECT_EQ(window.LayoutRuns(), before + 1);
    EXPECT_FALSE(window.PendingJobs().IsPending(ui::tjLayout));
    // The widgets stand where the geometry says.
    EXPECT_EQ(window.P_MID->geometry(), window.Geometry().mid);
    EXPECT_EQ(window.eFN2->geometry(), window.Geometry().eFN2);
    EXPECT_EQ(window.P_StatusBar->geometry(), window.Geometry().status);
}

TEST_F(MainWindowTest, ResizeDuringPendingRecompareRunsBothOnce) {
    ui::TF_Main window;
    window.firePendingJobs();
    window.lockPaint();
    window.armTimer(ui::tjRecompare, 100);
    window.armTimer(ui::tjLayout, 50);
    const int before = window.LayoutRuns();
    window.firePendingJobs();
    EXPECT_EQ(window.LayoutRuns(), before + 1);
    // The recompare ran and released its paint lock.
    EXPECT_EQ(window.PaintLock(), 0);
    EXPECT_TRUE(window.PendingJobs().Empty());
}

// A job that comes due during a load waits for the load's end, and then
// for nothing more: no second look after a time.
TEST_F(MainWindowTest, AJobDueDuringALoadRunsAtTheLoadsEnd) {
    ui::TF_Main window;
    window.firePendingJobs();
    window.loadBegun();
    window.armTimer(ui::tjLayout, 0);
    const int before = window.LayoutRuns();
    window.timGPTimerTimer(window.timGPTimer);
    EXPECT_EQ(window.LayoutRuns(), before);
    EXPECT_TRUE(window.PendingJobs().IsPending(ui::tjLayout));
    window.loadEnded();
    ASSERT_TRUE(window.timGPTimer->isActive());
    EXPECT_EQ(window.timGPTimer->remainingTime(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.LayoutRuns(), before + 1);
    EXPECT_TRUE(window.PendingJobs().Empty());
}

TEST_F(MainWindowTest, TopRowIsClampedToTheRows) {
    ui::TF_Main window;
    struct Case {
        int row, rowCount, expected;
    } cases[] = {{5, 10, 5}, {0, 10, 1}, {-3, 10, 1}, {11, 10, 10}, {4, 0, 1}};
    for (const Case& c : cases) {
        window.setTopRow(ui::vtText, c.row, c.rowCount);
        EXPECT_EQ(window.topRow(ui::vtText), c.expected) << c.row << " of " << c.rowCount;
    }
    EXPECT_EQ(window.topRow(ui::vtFolder), 1);
    window.setActivePane(ui::vtText, 2);
    EXPECT_EQ(window.getActivePane(ui::vtText), 2);
    EXPECT_EQ(window.getActivePane(ui::vtBinary), 1);
}

TEST_F(MainWindowTest, StatusBarIsNotWrittenWhenHidden) {
    ui::TF_Main window;
    window.firePendingJobs();
    config::AppSettings().GSStaDisp = false;
    window.P_StatusBar->setText("untouched");
    window.Readouts().updateStatusBar();
    EXPECT_EQ(window.P_StatusBar->text(), "untouched");
    config::AppSettings().GSStaDisp = true;
    window.Readouts().updateStatusBar();
    EXPECT_EQ(window.P_StatusBar->text(), "Ln  1:Col 1 | ");
}

TEST_F(MainWindowTest, TreatFileAsHoldsTheKindTableAndAutomaticDetection) {
    ui::TF_Main window;
    const auto items = window.MenusToolbar().pmTreatfileAs->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0]->objectName(), "pmTE0");
    EXPECT_EQ(items[0]->text(), acc::FZFileKindText(5));
    EXPECT_EQ(items[6]->data().toInt(), 6);
    EXPECT_TRUE(items[7]->isSeparator());
    EXPECT_EQ(items[8]->data().toInt(), 99);
}

TEST_F(MainWindowTest, ScrollBarDecisionLaysTheWindowOutAgainOnlyWhenItChanges) {
    ui::TF_Main window;
    window.show();
    window.firePendingJobs();
    config::AppSettings().FCHScroll = true;
    window.arrangeLayout(ui::vtFolder);
    const int before = window.LayoutRuns();
    EXPECT_TRUE(window.updateHScrollBar());
    EXPECT_EQ(window.LayoutRuns(), before + 1);
    EXPECT_TRUE(window.Geometry().hScrollVisible);
    EXPECT_FALSE(window.hScrollBar->isHidden());
    EXPECT_FALSE(window.updateHScrollBar());
    EXPECT_EQ(window.LayoutRuns(), before + 1);
}

TEST_F(MainWindowTest, CompanionWindowsOpenBelowTheNameRowOrWhereTheyWere) {
    ui::TF_Main window;
    window.show();
    QWidget placed;
    placed.resize(200, 100);
    placed.move(30, 40);
    EXPECT_EQ(window.defaultFormPos(&placed), QPoint(30, 40));
    QWidget fresh;
    fresh.resize(200, 100);
    fresh.move(0, -1);
    const QPoint p = window.defaultFormPos(&fresh);
    const QRect frame = window.frameGeometry();
    const int nameRowBottom = window.eFN1->mapToGlobal(QPoint(0, window.eFN1->height())).y();
    // Centred with its frame, which before its first showing is taken to
    // be as wide as the main window's.
    const int formFrameWidth = 200 + frame.width() - window.width();
    EXPECT_EQ(p, QPoint(frame.x() + (frame.width() - formFrameWidth) / 2, nameRowBottom));
    // A window never moved nor shown counts as never placed, whatever
    // corner the toolkit gives it; its remembered place may say the same.
    QWidget unplaced;
    unplaced.resize(200, 100);
    EXPECT_EQ(window.defaultFormPos(&unplaced), p);
    EXPECT_EQ(window.defaultFormPos(&unplaced, QPoint(0, -1)), p);
    EXPECT_EQ(window.defaultFormPos(&unplaced, QPoint(30, 40)), QPoint(30, 40));
}

TEST_F(MainWindowTest, HintsShowOnlyWithTheHintSetting) {
    ui::TF_Main window;
    window.show();
    window.L_HiddenLn->show();
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), window.L_HiddenLn->mapToGlobal(QPoint(1, 1)));
    config::AppSettings().GSShowHints = false;
    EXPECT_TRUE(window.eventFilter(window.L_HiddenLn, &help));
    config::AppSettings().GSShowHints = true;
    EXPECT_FALSE(window.eventFilter(window.L_HiddenLn, &help));
    EXPECT_EQ(window.L_HiddenLn->toolTipDuration(), 30000);
}

TEST_F(MainWindowTest, ImageListsAreReadBySizeAndEmptyWithoutTheArchive) {
    ui::TF_Main window;
    QImage bitmap(4, 4, QImage::Format_RGB32);
    // Without the resource archive every list is empty.
    EXPECT_FALSE(window.ToolImages().loadBMPFunc(32, 0, bitmap));
    EXPECT_TRUE(bitmap.isNull());
    QImage comm(8, 8, QImage::Format_RGB32);
    comm.fill(Qt::red);
    window.ToolImages().ImageList(129)->append(comm);
    EXPECT_TRUE(window.ToolImages().loadBMPFunc(129, 0, bitmap));
    EXPECT_EQ(bitmap, comm);
    EXPECT_FALSE(window.ToolImages().loadBMPFunc(128, 0, bitmap));
    EXPECT_FALSE(window.ToolImages().loadBMPFunc(129, 1, bitmap));
    bitmap = comm;
    EXPECT_FALSE(window.ToolImages().loadBMPFunc(20, 0, bitmap));
    EXPECT_TRUE(bitmap.isNull());
    EXPECT_EQ(window.ToolImages().ImageList(20), nullptr);
}

TEST_F(MainWindowTest, CreationHandsArchiveOptionsOverAndReplacesMissingFonts) {
    writeIni("[Tandex]\r\nZIPEncrypt=1\r\nZIPCompress=2\r\nArchiveExt=*.7z;\r\n"
             "AFFontName=NoSuchFontAnywhere\r\n");
    ui::TF_Main window;
    const acc::TArchiveOptions o = acc::FZArchiveOptions();
    EXPECT_TRUE(o.encryptNew);
    EXPECT_EQ(o.level, 2);
    EXPECT_EQ(o.extensions.first(), ".zip");
    EXPECT_EQ(o.extensions.last(), ".7z");
    EXPECT_EQ(o.extensions.size(), 12);
    EXPECT_EQ(config::AppSettings().AFFont.Name, "Courier New");
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
}

// The second stage runs the after-upgrade check of the update in every
// window start and the update check only when the settings ask for one;
// a failed hidden check reaches the status bar.
TEST_F(MainWindowTest, SecondStageRunsTheAfterUpgradeAndTheDueUpdateCheck) {
    class RecordingUpdate : public ui::UpdateServices {
    public:
        void AfterUpgrade(const QString& name, const QString& displayName) override {
            calls << "after " + name + "/" + displayName;
        }
        int CheckForUpdate(bool shown) override {
            calls << (shown ? "shown check" : "hidden check");
            return kUpdateIdle;
        }
        bool UpdateFailed() const override { return true; }
        QStringList calls;
    } update;
    ui::setUpdater(&update);
    for (const int autoUpdate : {0, 2}) {
        SCOPED_TRACE(autoUpdate);
        writeIni("[Tandex]\r\nSUAutoUpdate=" + QByteArray::number(autoUpdate) + "\r\n");
        update.calls.clear();
        ui::TF_Main window;
        window.firePendingJobs();
        EXPECT_EQ(update.calls, autoUpdate ? QStringList({"after Tandex/Tandex", "hidden check"})
                                           : QStringList({"after Tandex/Tandex"}));
    }
    ui::TF_Main window;
    EXPECT_TRUE(window.Readouts().statusSnapshot().updateFailed);
    ui::setUpdater(nullptr);
}

// The main menu as its table has it: each item by menu and caption, the
// captions a popup rule gives it in some views after "|", and its submenu's
// items. An item hidden in a view names the rule that hides it there.
struct MenuTableItem {
    const char* menu;
    const char* captions;
    std::vector<const char*> subItems;
};

const std::vector<MenuTableItem> kMainMenuTable = {
    {"File", "Load file into left pane", {"File system..."}},
    {"File", "Load file into right pane", {"File system..."}},
    {"File", "Load the recently compared file pairs", {}},
    {"File", "Save left file", {}},
    {"File", "Save left file as", {}},
    {"File", "Save right file", {}},
    {"File", "Save right file as", {}},
    {"File", "New Text Compare", {}},
    {"File", "Compare folders...", {}},
    {"File", "Compare the recently compared folders", {}},
    {"File", "PrintPreview && Print both panes...", {}},
    {"File", "PrintPreview && Print left pane...", {}},
    {"File", "PrintPreview && Print right pane...", {}},
    {"File", "View last Copy log file", {}},
    {"File", "View last Folder Compare log file", {}},
    {"File", "Exit", {}},
    {"Edit", "Undo", {}},
    {"Edit", "Cut", {}},
    {"Edit", "Copy|Copy file name(s)", {}},
    {"Edit", "Paste", {}},
    {"Edit", "Delete", {}},
    {"Edit", "Select all", {"in left pane", "in right pane"}},
    {"Edit", "Select all newer files|Select all different lines", {"in left pane", "in right pane"}},
    {"Edit", "Select all orphaned files|Select all additional lines", {"in left pane", "in right pane"}},
    {"Edit", "Invert selection", {}},
    {"Search", "First Difference", {}},
    {"Search", "Previous Difference", {}},
    {"Search", "Next Difference", {}},
    {"Search", "Last Difference", {}},
    {"Search", "Find...", {}},
    {"Search", "Find next", {}},
    {"Search", "Replace...", {}},
    {"Search", "Go to Line...|Go to Byte Address...", {}},
    {"View", "Screen Font...", {}},
    {"View", "Printer Font...", {}},
    {"View", "Colors...", {}},
    {"View", "Swap Files|Swap files|Swap folders", {}},
    {"View", "Center Splitter", {}},
    {"View", "Line numbers", {}},
    {"View", "Thumbnail bar", {}},
    {"View", "Details panel", {}},
    {"View", "Status bar", {}},
    {"View", "Visible white spaces", {}},
    {"View", "Visible tabs", {}},
    {"Options", "Settings...", {}},
    {"Options", "Ignore all white spaces", {}},
    {"Options", "Ignore character case", {}},
    {"Options", "Ignore empty lines", {}},
    {"Help", "Help", {}},
    {"Help", "Tandex HelpDesk", {}},
    {"Help", "Tandex Website", {}},
    {"Help", "Check for Updates", {}},
    {"Help", "About Tandex", {}},
};

// The rules that keep an item of the table out of a view.
const char* const kEditOnlyInText = "Cut, Paste and Delete show only in the text view";
const char* const kNoHelpDesk = "the project has no help desk or web site (README)";

class MainMenuTableTest : public tandex::testing::FolderWindowFixture {
protected:
    class AllWindows : public ui::CommandWindowServices {
    public:
        bool Has(ui::TCommandWindow) const override { return true; }
        void ShowColors(QPoint, bool, std::function<void(int)>) override {}
        void ShowSettings() override {}
        void ShowSettingsPage(int, int) override {}
        void ShowAbout(QPoint) override {}
    };
    class Printer : public ui::ReportServices {
    public:
        bool CanPrint() const override { return true; }
    };
    class Updater : public ui::UpdateServices {
    public:
        void AfterUpgrade(const QString&, const QString&) override {}
        bool CanCheck() const override { return true; }
    };
    void SetUp() override {
        FolderWindowFixture::SetUp();
        ui::setCommandWindows(&windows_);
        ui::setReport(&printer_);
        ui::setUpdater(&updater_);
    }
    void TearDown() override {
        FolderWindowFixture::TearDown();
        ui::setCommandWindows(nullptr);
        ui::setReport(nullptr);
        ui::setUpdater(nullptr);
    }

    // An item's caption as the table writes it: no accelerator key text,
    // no padding.
    static QString caption(const QAction* a) { return a->text().section(u'\t', 0, 0).trimmed(); }

    // Opens each menu of the bar as a click would and lists, for every item
    // of the table, whether it shows: "menu/caption" for a shown item (and
    // "menu/caption/sub" for each shown item of its submenu), "-menu/caption"
    // for a missing one.
    std::vector<std::string> walkMenuBar(ui::TF_Main& w) {
        std::vector<std::string> shown;
        std::map<QString, QMenu*> menus;
        for (QAction* a : w.menuBar()->actions())
            if (a->menu() && a->isVisible()) menus[a->text().remove(u'&')] = a->menu();
        for (const MenuTableItem& item : kMainMenuTable) {
            const QString name = QString::fromLatin1(item.menu);
            QMenu* menu = menus.count(name) ? menus[name] : nullptr;
            QAction* found = nullptr;
            if (menu) {
                menu->popup(w.mapToGlobal(QPoint(10, 10)));
                EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
                const QStringList captions = QString::fromLatin1(item.captions).split(u'|');
                for (QAction* a : menu->actions())
                    if (a->isVisible() && captions.contains(caption(a))) found = a;
            }
            const QString key = name + u'/' + QString::fromLatin1(item.captions).section(u'|', 0, 0);
            shown.push_back((found ? key : u'-' + key).toStdString());
            if (found)
                for (const char* sub : item.subItems) {
                    bool subShown = false;
                    if (found->menu())
                        for (QAction* a : found->menu()->actions())
                            subShown = subShown || (a->isVisible() && caption(a) == QLatin1String(sub));
                    shown.push_back(((subShown ? key : u'-' + key) + u'/' + QLatin1String(sub)).toStdString());
                }
            if (menu) menu->hide();
        }
        return shown;
    }

    // The walk a view should give: every item shown but those its rules
    // keep out.
    static std::vector<std::string> expectedWalk(const std::map<QString, const char*>& hidden) {
        std::vector<std::string> out;
        for (const MenuTableItem& item : kMainMenuTable) {
            const QString key =
                QString::fromLatin1(item.menu) + u'/' + QString::fromLatin1(item.captions).section(u'|', 0, 0);
            const bool shown = !hidden.count(key);
            out.push_back((shown ? key : u'-' + key).toStdString());
            if (shown)
                for (const char* sub : item.subItems) out.push_back((key + u'/' + QLatin1String(sub)).toStdString());
        }
        return out;
    }

    AllWindows windows_;
    Printer printer_;
    Updater updater_;
};

// The text view, the folder view and the empty window show every item of
// the main menu whose command is there; only their own rules hide some.
TEST_F(MainMenuTableTest, EveryBuiltItemShowsInTheThreeViews) {
    const std::map<QString, const char*> noEditing = {
        {"Edit/Cut", kEditOnlyInText}, {"Edit/Paste", kEditOnlyInText}, {"Edit/Delete", kEditOnlyInText},
        {"Help/Tandex HelpDesk", kNoHelpDesk}, {"Help/Tandex Website", kNoHelpDesk}};
    std::map<QString, const char*> textView = noEditing;
    for (const char* name : {"Edit/Cut", "Edit/Paste", "Edit/Delete"}) textView.erase(QLatin1String(name));

    {
        SCOPED_TRACE("empty window");
        window_ = std::make_unique<ui::TF_Main>();
        ui::TF_Main& w = *window_;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.firePendingJobs();
        ASSERT_EQ(w.ViewType(), ui::vtFree);
        EXPECT_EQ(walkMenuBar(w), expectedWalk(noEditing));
        window_.reset();
        resetEngine();
    }
    {
        SCOPED_TRACE("text view");
        ui::TF_Main& w = makeWindow();
        compare({"one", "two"}, {"one", "2"});
        engine::fccTabs().TabSlots[size_t(engine::fccTabs().CurrentTab)].InUse = 1;
        w.Tabs().switchView(ui::vtText, true, false);
        w.refreshView();
        ASSERT_EQ(w.ViewType(), ui::vtText);
        EXPECT_EQ(walkMenuBar(w), expectedWalk(textView));
        window_.reset();
        resetEngine();
    }
    {
        SCOPED_TRACE("folder view");
        ui::TF_Main& w = showTrees();
        ASSERT_EQ(w.ViewType(), ui::vtFolder);
        EXPECT_EQ(walkMenuBar(w), expectedWalk(noEditing));
    }
}

// The File menu's load items and "New Text Compare" run their commands.
TEST_F(MainMenuTableTest, FileMenuLoadsAFileAndStartsANewTextCompare) {
    ui::TF_Main& w = showTrees();
    QMenu* file = w.findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(file, nullptr);
    auto shownItem = [&](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->isVisible() && caption(a) == text) return a;
        return nullptr;
    };
    for (const auto& [item, title] : {std::pair{"Load file into left pane", " Load file into left pane... "},
                                      std::pair{"Load file into right pane", " Load file into right pane... "}}) {
        SCOPED_TRACE(item);
        file->popup(w.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }));
        QAction* load = shownItem(file, QLatin1String(item));
        ASSERT_TRUE(load && load->isEnabled() && load->menu());
        QAction* fileSystem = shownItem(load->menu(), QStringLiteral("File system..."));
        ASSERT_NE(fileSystem, nullptr);
        file->hide();
        QString shownTitle;
        tandex::testing::OnNextModal([&](QWidget* modal) {
            shownTitle = modal->windowTitle();
            static_cast<QDialog*>(modal)->reject();
        });
        fileSystem->trigger();
        EXPECT_EQ(shownTitle, QLatin1String(title));
    }
    file->popup(w.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }));
    QAction* newCompare = shownItem(file, QStringLiteral("New Text Compare"));
    ASSERT_TRUE(newCompare && newCompare->isEnabled());
    file->hide();
    newCompare->trigger();
    EXPECT_EQ(w.ViewType(), ui::vtText);
    EXPECT_EQ(window_->Document().LineCount[1], 1);
    EXPECT_EQ(window_->Document().LineCount[2], 1);
}

// The window finds its menus' items by name as it is made, as its menus
// open and as its commands run: every such name is one of its items. A
// missing one is an error, never an item left out in silence.
TEST_F(MainMenuTableTest, EveryNameTheWindowWiresIsOneOfItsItems) {
    std::unique_ptr<ui::TF_Main> made;
    ASSERT_NO_THROW(made = std::make_unique<ui::TF_Main>());
    made.reset();
    ui::TF_Main& w = makeWindow();
    compare({"one", "two"}, {"one", "2"});
    std::vector<QMenu*> menus;
    for (QAction* a : w.menuBar()->actions())
        if (a->menu()) menus.push_back(a->menu());
    for (const char* popup : {"pmOpenFileLeft", "pmOpenFileRight", "pmSaveFileLeft", "pmSaveFileRight"})
        menus.push_back(ui::NamedMenu(w, QLatin1String(popup)));
    EXPECT_NO_THROW({
        for (QMenu* menu : menus) emit menu->aboutToShow();
        w.disableUI();
        w.enableUI();
        w.mmColors1Click(nullptr);
    });
}

// Without an update server there is nothing to check.
TEST_F(MainMenuTableTest, CheckForUpdatesNeedsAnUpdateServer) {
    ui::setUpdater(nullptr);
    ui::TF_Main& w = makeWindow();
    const std::vector<std::string> walk = walkMenuBar(w);
    EXPECT_NE(std::find(walk.begin(), walk.end(), "-Help/Check for Updates"), walk.end());
}

}  // namespace
