// The folder window picking remote roots through the browser: an FTP folder
// becomes the left root and is pre-scanned, a folder inside a zip becomes
// the right root; both leave no slot behind.

#include "ui/folders/cmp_folder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "access/access_slots.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/pane_stores.h"
#include "jobs/folder_compare.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/ui/folders/stage_script.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/widget_harness.h"
#include "ui/folders/fzd_browser.h"
#include "ui/main/qt_services.h"

using namespace tandex::jobs;

using namespace tandex::folders;
namespace config = tandex::config;
namespace acc = tandex::access;
namespace ui = tandex::ui;
using tandex::testing::OnNextModal;
using tandex::testing::PressFlatButton;

namespace {

// Creates the parent folders from the text before the last slash (for example ".../ftp/d/e" for
// ".../ftp/d/e/z.txt"), then writes the bytes into a new or truncated file; a failed open ends
// only this helper, not the test.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Fixture that owns the folder window and the browser it opens, with settings rooted in a
// temporary folder and the shared compare state reset before and after each test.
class CmpFolderBrowseTest : public tandex::testing::WidgetTest {
protected:
    // Settings defaults, the Qt event pump and the recording message sink are installed before any
    // window exists, because windows read them when they are made.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        config::AppSettings().SetDefaults(dir_.path() + "/");
        config::setEventPump(&pump_);
        config::setMessageSink(&sink_);
        reset();
    }
    // Tears down in the reverse order: the running pre-scan first, then the windows, then the
    // process-wide hooks, pump and sink that the windows used.
    void TearDown() override {
        // The pre-scan is stopped before the base teardown, so no walk is still running when the
        // watched windows are checked and closed.
        if (window_) window_->WaitPreScanStopped();
        WidgetTest::TearDown();
        // The folder window is destroyed before the browser.
        window_.reset();
        browser_.reset();
        reset();
        // Resets the FTP site hooks to empty ones before the next test.
        acc::FZSetFtpSiteHooks({}, {});
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
        // The defaults are applied again so that settings changed by this test do not reach the
        // next one.
        config::AppSettings().SetDefaults(dir_.path() + "/");
    }
    // The compare state lives in the program-wide run context and outlives each test, so it is put
    // back to idle with all pre-scan flags cleared, the right root counted as reachable and the
    // walk counters at zero.
    static void reset() {
        TFolderCompareState& fc = ProgramRunContext().Compare();
        fc.RunState = rsIdle;
        fc.PreScanRunning = false;
        fc.PreScanDone = false;
        fc.PreScanStop = false;
        fc.RightRootReachable = true;
        ProgramRunContext().Walk().ResetCounters();
    }
    // Runs the options with each step called until it returns true.
    void runOptions(std::vector<tandex::testing::Stage> steps) {
        // The second callable cancels the options if the script stalls, so a broken stage ends the
        // wait instead of hanging.
        const tandex::testing::StageScript script(std::move(steps), [this] { window_->fbCancelClick(); });
        // ShowOptions blocks in its wait while the script's stages are called.
        window_->ShowOptions(cmNormal);
        EXPECT_TRUE(script.Done());
    }

    // Packs the entry of dir_/zsrc into dir_/z.zip.
    void makeZip(const QString& entry) {
        // Runs the external zip tool from inside zsrc, so the archive holds relative entries such
        // as "sub/m.txt"; only the end of the process within 30 seconds is checked, not its exit
        // code.
        QProcess zip;
        zip.setWorkingDirectory(dir_.filePath("zsrc"));
        zip.start("zip", {"-qr", dir_.filePath("z.zip"), entry});
        ASSERT_TRUE(zip.waitForFinished(30000));
    }
    // The slot report must say "No open files", meaning neither the window nor the browser still
    // holds an access slot.
    static void expectNoOpenSlots() {
        QString open;
        acc::FZOpenSlotsText(false, open);
        EXPECT_TRUE(open.contains("No open files")) << open.toStdString();
    }

    // Declared first so it is destroyed last: the temporary tree outlives the windows that may
    // still refer to files in it.
    QTemporaryDir dir_;
    ui::QtEventPump pump_;
    config::RecordingMessageSink sink_;
    std::unique_ptr<TF_FZD_Browser> browser_;
    std::unique_ptr<TCmpFolder> window_;
};

// The FTP tree has x.txt at its root and two files under d, one of them nested in d/e; picking "d"
// with subfolders on therefore gives a pre-scan of 2 files.
TEST_F(CmpFolderBrowseTest, RemoteRootsArePickedThroughTheBrowser) {
    const QString tree = dir_.filePath("ftp");
    writeFile(tree + "/x.txt", "x");
    writeFile(tree + "/d/y.txt", "y");
    writeFile(tree + "/d/e/z.txt", "z");
    // Starts the local Python FTP server over the tree with user "u" and password "p".
    tandex::testing::LocalServer server(
        "/usr/bin/python3",
        {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", tree, "--user", "u:p"});
    // A port above zero shows the server came up.
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    writeFile(dir_.filePath("zsrc/sub/m.txt"), "m");
    ASSERT_NO_FATAL_FAILURE(makeZip("sub"));
    auto& s = config::AppSettings();
    s.ZIPFiles[0] = dir_.filePath("z.zip");
    s.FCFoldersL[0] = dir_.filePath("left");
    s.FCFoldersR[0] = dir_.filePath("right");
    // Subfolders are scanned, so d/e/z.txt is counted alongside d/y.txt.
    s.FCSubDir = true;
    // Both local roots exist so the first pre-scan ends without error and "Start" becomes enabled,
    // which is what the first stage waits for.
    QDir().mkpath(dir_.filePath("left"));
    QDir().mkpath(dir_.filePath("right"));

    browser_ = std::make_unique<TF_FZD_Browser>();
    window_ = std::make_unique<TCmpFolder>();
    Watch(window_.get());
    TCmpFolder& w = *window_;
    // Selects the item with the given caption, runs the click handler a real click would run, then
    // presses OK; a missing item fails and leaves only the lambda.
    auto pick = [this](const QString& caption) {
        QTreeWidgetItem* item = browser_->FindItem(caption);
        ASSERT_TRUE(item) << caption.toStdString();
        browser_->LV_FZDir->setCurrentItem(item);
        browser_->LV_FZDirClick(item);
        PressFlatButton(browser_.get(), "fbOk");
    };
    // The start count is taken before browsing, so the third stage can tell a new pre-scan for the
    // picked FTP folder from the first one.
    int scans = 0;
    runOptions({[&] { return w.fbOk->Enabled(); },
                [&] {
                    // Every source of the left open menu other than the file system must be
                    // visible.
                    for (QAction* item : w.pmOpenLeft->actions()) {
                        if (item->data().toInt() != skFileSystem) {
                            EXPECT_TRUE(item->isVisible());
                        }
                    }
                    scans = w.PreScanStarts();
                    // The handler runs once the browser's modal loop starts; FTP browsing puts the
                    // browser in mode 2.
                    OnNextModal([&](QWidget*) {
                        EXPECT_EQ(browser_->Mode, 2);
                        pick("d");
                    });
                    // Returns only after the modal browser has closed.
                    w.BrowseSource(true, skFtp);
                    // The left box holds the picked folder as an FTP URL with the user name.
                    EXPECT_EQ(w.CB_Folder1->currentText(), "ftp://u@127.0.0.1/d/");
                    // After the pick the browser holds no access slot.
                    EXPECT_EQ(browser_->OpenSlot, acc::FZNoSlot);
                    return true;
                },
                [&] {
                    // Waits for the pre-scan started after the pick to end with "Start" enabled
                    // and the 2 files of d counted.
                    return w.PreScanStarts() > scans && w.fbOk->Enabled() &&
                           w.PreScanView().L_PSFileNum->text() == "2"; },
                [&] {
                    OnNextModal([&](QWidget*) {
                        // Archive browsing puts the browser in mode 5.
                        EXPECT_EQ(browser_->Mode, 5);
                        pick("sub");
                    });
                    w.BrowseSource(false, skArchive);
                    // The right root becomes the archive path followed by the picked folder inside
                    // it.
                    EXPECT_EQ(w.CB_Folder2->currentText(), dir_.filePath("z.zip") + "/sub/");
                    EXPECT_EQ(browser_->OpenSlot, acc::FZNoSlot);
                    return true;
                },
                [&] {
                    w.fbCancelClick();
                    return true;
                }});
    // The window is waited for and destroyed before the slot check, so any slot its pre-scan held
    // has been given back.
    w.WaitPreScanStopped();
    window_.reset();
    expectNoOpenSlots();
}

// In pair-list mode the left pickers choose a list file, locally or inside an
// archive (browser mode 4 showing only "*.fpl"), and leave no slot open.
TEST_F(CmpFolderBrowseTest, PairListModePicksAListFile) {
    writeFile(dir_.filePath("lists/local.fpl"), "/data/ /backup\n");
    writeFile(dir_.filePath("zsrc/lists/inner.fpl"), "/data/ /backup\n");
    writeFile(dir_.filePath("zsrc/lists/other.txt"), "x");
    ASSERT_NO_FATAL_FAILURE(makeZip("lists"));
    auto& s = config::AppSettings();
    s.ZIPFiles[0] = dir_.filePath("z.zip");
    s.FCUseFPL = true;

    browser_ = std::make_unique<TF_FZD_Browser>();
    window_ = std::make_unique<TCmpFolder>();
    Watch(window_.get());
    TCmpFolder& w = *window_;
    w.PickPairListHook = [&](QString& file) {
        file = dir_.filePath("lists/local.fpl");
        return true;
    };
    runOptions({[&] { return w.CB_UseFPL->isVisible(); },
                [&] {
                    if (!w.CB_UseFPL->isChecked()) {
                        w.CB_UseFPL->setChecked(true);
                        w.CB_UseFPLClick();
                    }
                    w.BrowseSource(true, skFileSystem);
                    EXPECT_EQ(w.CB_FolderPairList->currentText(), dir_.filePath("lists/local.fpl"));
                    const QString mask = browser_->E_FileMask->text();
                    OnNextModal([&](QWidget*) {
                        EXPECT_EQ(browser_->Mode, 4);
                        EXPECT_EQ(browser_->E_FileMask->text(), "*.fpl");
                        EXPECT_FALSE(browser_->FindItem("other.txt"));
                        QTreeWidgetItem* item = browser_->FindItem("inner.fpl");
                        ASSERT_TRUE(item);
                        browser_->LV_FZDir->setCurrentItem(item);
                        browser_->LV_FZDirClick(item);
                        PressFlatButton(browser_.get(), "fbOk");
                    });
                    w.CB_FolderPairList->setEditText(dir_.filePath("z.zip") + "/lists/");
                    w.BrowseSource(true, skArchive);
                    EXPECT_EQ(w.CB_FolderPairList->currentText(), dir_.filePath("z.zip") + "/lists/inner.fpl");
                    EXPECT_EQ(browser_->E_FileMask->text(), mask);
                    EXPECT_EQ(browser_->OpenSlot, acc::FZNoSlot);
                    return true;
                },
                [&] {
                    w.fbCancelClick();
                    return true;
                }});
    w.WaitPreScanStopped();
    window_.reset();
    expectNoOpenSlots();
}

// Once the browser closes, picked or cancelled, the folder window it was
// opened from is the active window again, not the window behind it.
TEST_F(CmpFolderBrowseTest, TheFolderWindowIsActiveAgainOnceTheBrowserCloses) {
    writeFile(dir_.filePath("zsrc/sub/m.txt"), "m");
    ASSERT_NO_FATAL_FAILURE(makeZip("sub"));
    auto& s = config::AppSettings();
    s.ZIPFiles[0] = dir_.filePath("z.zip");
    s.FCFoldersL[0] = dir_.filePath("left");
    s.FCFoldersR[0] = dir_.filePath("right");
    QDir().mkpath(dir_.filePath("left"));
    QDir().mkpath(dir_.filePath("right"));

    browser_ = std::make_unique<TF_FZD_Browser>();
    window_ = std::make_unique<TCmpFolder>();
    Watch(window_.get());
    TCmpFolder& w = *window_;
    const auto active = [&w] { return QTest::qWaitFor([&w] { return QApplication::activeWindow() == &w; }); };
    runOptions({[&] { return w.fbOk->Enabled(); },
                [&] {
                    for (const bool pick : {true, false}) {
                        SCOPED_TRACE(pick ? "picked" : "cancelled");
                        w.activateWindow();
                        EXPECT_TRUE(active());
                        OnNextModal([&](QWidget*) {
                            if (pick) {
                                QTreeWidgetItem* item = browser_->FindItem("sub");
                                ASSERT_TRUE(item);
                                browser_->LV_FZDir->setCurrentItem(item);
                                browser_->LV_FZDirClick(item);
                            }
                            PressFlatButton(browser_.get(), pick ? "fbOk" : "fbCancel");
                        });
                        w.BrowseSource(false, skArchive);
                        EXPECT_TRUE(active());
                    }
                    return true;
                },
                [&] {
                    w.fbCancelClick();
                    return true;
                }});
    w.WaitPreScanStopped();
    window_.reset();
    expectNoOpenSlots();
}

}  // namespace
