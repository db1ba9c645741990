// Closing the offscreen window, the recent file pairs it keeps, and the
// pair it reloads at start-up: real files in a temporary folder, the
// settings file read back after the close.

#include "ui/main/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <sys/mount.h>

#include <iostream>

#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "engine/editor.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "tests/jobs/binary_fixture.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/main/recent_pairs.h"
#include "ui/main/status_win.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Records each request as its base does and returns answer, so a test picks the button a message
// box would get; the default is mrCancel.
class AnsweringSink : public config::RecordingMessageSink {
public:
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return answer;
    }
    int answer = config::mrCancel;
};

class CloseWindowTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Installed before any window exists, so every message of the test reaches this sink.
        config::setMessageSink(&sink_);
        resetEngine();
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        // The sinks are removed first, and window_ is reset before status_ because the window was
        // built with a pointer to the status window.
        config::setProgressSink(nullptr);
        config::setMessageSink(nullptr);
        window_.reset();
        status_.reset();
        resetEngine();
        MainWindowFixture::TearDown();
    }
    static void resetEngine() {
        // fccTabs() is shared by every window, so its slots are set up afresh around each test.
        engine::fccTabs().InitTabSlots();
    }
    ui::TF_Main& makeWindow() {
        status_ = std::make_unique<ui::TStatusWin>();
        window_ = std::make_unique<ui::TF_Main>(status_.get());
        Watch(window_.get());
        window_->resize(900, 520);
        window_->show();
        // Runs the queued start-up jobs at once, so each test starts with a fully started window.
        window_->firePendingJobs();
        return *window_;
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString bigText() {
        QByteArray big;
        for (int i = 0; i < 20000; ++i) big += "line " + QByteArray::number(i) + "\n";
        return file("big.txt", big);
    }
    static QString settingsText() {
        QFile f(config::PrgDir().GetIniPath());
        // An empty string means the settings file does not exist or could not be opened.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    config::TFilePair pairOf(const QString& left, const QString& right) const {
        const QString folder = dir_.path() + "/";
        return {folder, folder, left, right};
    }
    QString folder() const { return dir_.path() + "/"; }

    AnsweringSink sink_;
    QTemporaryDir dir_;
    std::unique_ptr<ui::TStatusWin> status_;
    std::unique_ptr<ui::TF_Main> window_;
};

TEST_F(CloseWindowTest, ModifiedPaneIsAskedOnEveryCloseAndCancelKeepsTheWindow) {
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("l.txt", "a\nb\n"), file("r.txt", "a\nc\n"));
    engine::fccTabs().MarkPaneModified(1);
    sink_.answer = config::mrCancel;
    // More cancels than the countdown once allowed: each close still asks.
    for (int n = 1; n <= 20; ++n) {
        // With Cancel, close() returns false each time and the countdown stays at 15, so refusals
        // never run down to a forced close.
        EXPECT_FALSE(w.close()) << n;
        EXPECT_TRUE(w.isVisible()) << n;
        ASSERT_EQ(int(sink_.messages().size()), n);
        EXPECT_EQ(w.CloseCountdown(), 15);
    }
    EXPECT_TRUE(sink_.messages().back().text.startsWith("The file in the left text compare pane is modified!"));
    EXPECT_TRUE(engine::fccTabs().IsPaneModified(1));
    // A cancelled close writes nothing: the settings file is never created.
    EXPECT_FALSE(QFile::exists(config::PrgDir().GetIniPath()));

    // File > Exit runs the same sequence.
    sink_.answer = config::mrNo;
    auto* exit = w.findChild<QAction*>(QStringLiteral("Exit1"));
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    // Exit asks once more, making 21 messages; No lets the close go on, and the settings file then
    // holds AFW=.
    EXPECT_EQ(int(sink_.messages().size()), 21);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(settingsText().contains("AFW="));
}

TEST_F(CloseWindowTest, CloseDuringALoadCancelsItAndClosesOnARetry) {
    ui::TF_Main& w = makeWindow();
    const QString l = file("l.txt", "a\n"), r = file("r.txt", "b\n");
    w.TextView().loadAndCompare(3, l, r);
    auto& s = config::AppSettings();
    const QString temp = dir_.filePath("temp/");
    QDir().mkpath(temp + "kept");
    file("temp/left-over.tmp", "x");
    s.GSTempPath = temp;
    s.GSClrTmpFld = true;
    s.SUAutoLoad = 1;  // read back from the settings file below

    bool refused = false, visibleInside = false;
    // The zero-delay timer fires inside the event pump of the load that follows, so close() runs
    // while Loading() is true.
    QTimer::singleShot(0, &w, [&] {
        // Inside the load's event pump.
        EXPECT_TRUE(w.Loading());
        refused = !w.close();
        visibleInside = w.isVisible();
    });
    w.TextView().loadAndCompare(2, QString(), bigText());
    EXPECT_TRUE(refused);
    EXPECT_TRUE(visibleInside);
    // The load was cancelled: the pane shows what it showed before.
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("r.txt"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.PendingJobs().IsPending(ui::tjRetryClose));
    // The refused close queued a tjRetryClose job and took one step off the countdown, 15 to 14.
    // The retry later closes the window without any message.
    EXPECT_EQ(w.CloseCountdown(), 14);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
    EXPECT_TRUE(settingsText().contains("SUAutoLoad=1"));
    // With GSClrTmpFld set, the close removes the files in GSTempPath but keeps its subfolder.
    EXPECT_FALSE(QFile::exists(temp + "left-over.tmp"));
    EXPECT_TRUE(QDir(temp + "kept").exists());
    EXPECT_TRUE(sink_.messages().empty());
}

TEST_F(CloseWindowTest, CloseFromTheBinaryComparisonsProgressAbortsIt) {
    ui::TF_Main& w = makeWindow();
    // 3 MiB of bytes from seed 7; flipping every 4096th byte with 0x5A gives 768 differences
    // spread over the whole file.
    QByteArray left = tandex::jobs::testing::randomBytes(3 << 20, 7), right = left;
    for (int i = 0; i < right.size(); i += 4096) right[i] = char(right[i] ^ 0x5A);
    const QString l = file("l.bin", left), r = file("r.bin", right);
    tandex::jobs::testing::ActionProgress progress;
    int closes = 0;
    bool refused = true;
    // Only the first progress call tries to close; later calls only count.
    progress.onProgress = [&](qint64) {
        if (closes++ == 0) refused = !w.close();
    };
    config::setProgressSink(&progress);
    w.TextView().loadAndCompare(3, l, r);
    config::setProgressSink(nullptr);
    EXPECT_GE(closes, 1);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(w.isVisible());
    // Stopped after the pass it was in, far from the end of 3 MB.
    EXPECT_LT(progress.calls, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
    EXPECT_TRUE(settingsText().contains("AFW="));
}

TEST_F(CloseWindowTest, CloseWhileACommandWaitsOnADialogWaitsForIt) {
    ui::TF_Main& w = makeWindow();
    QDialog dialog(&w);
    bool refused = false;
    // The callback runs inside dialog.exec(), where close() is refused. After reject(), the window
    // closes on its own retry.
    tandex::testing::OnNextModal([&](QWidget* modal) {
        refused = !w.close();
        static_cast<QDialog*>(modal)->reject();
    });
    dialog.exec();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
}

TEST_F(CloseWindowTest, RetriesPastTheCountdownStillWaitForTheLoadAndAsk) {
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("l.txt", "a\n"), file("r.txt", "b\n"));
    engine::fccTabs().MarkPaneModified(1);
    w.Tabs().saveTabState();
    int refusedInside = 0;
    QTimer::singleShot(0, &w, [&] {
        // Twenty refusals inside the load take the countdown from 15 down to 0, where it stays; no
        // save question is asked while the load runs.
        for (int n = 0; n < 20; ++n) refusedInside += w.close() ? 0 : 1;
    });
    w.TextView().loadAndCompare(2, QString(), bigText());
    EXPECT_EQ(refusedInside, 20);
    EXPECT_EQ(w.CloseCountdown(), 0);
    EXPECT_TRUE(sink_.messages().empty());
    // The retry reaches the save question; its Cancel ends this close.
    sink_.answer = config::mrCancel;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sink_.messages().empty(); }, 10000));
    EXPECT_TRUE(w.isVisible());
    // After that Cancel the countdown is reset to 15 and no retry is left queued.
    EXPECT_EQ(w.CloseCountdown(), 15);
    EXPECT_FALSE(w.PendingJobs().IsPending(ui::tjRetryClose));
    EXPECT_TRUE(engine::fccTabs().IsPaneModified(1));
}

TEST_F(CloseWindowTest, AnEmptyTempFolderSettingNeverEmptiesTheWorkingFolder) {
    ui::TF_Main& w = makeWindow();
    const QString before = QDir::currentPath();
    // The temporary folder becomes the working folder, so clearing the working folder would remove
    // kept.txt. It is restored before the check.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    const QString kept = file("kept.txt", "x");
    auto& s = config::AppSettings();
    s.GSClrTmpFld = true;
    s.GSTempPath.clear();
    EXPECT_TRUE(w.close());
    QDir::setCurrent(before);
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(CloseWindowTest, LoadedPairsEnterTheFileMenuAtOnceOrAfterTheTimer) {
    ui::TF_Main& w = makeWindow();
    QMenu* menu = w.LastUsedFiles1->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(w.LastUsedFiles1->isVisible());
    // With no history, the submenu holds one disabled Empty item.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Empty"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    auto& hist = config::AppSettings().AFHist;
    // Different names: only once the pair has stayed loaded for T_HIST.
    w.TextView().loadAndCompare(3, file("l.txt", "a\n"), file("r.txt", "b\n"));
    // Loading puts the current pair in slot 20 at once; slot 0, the top of the menu, waits for
    // T_HIST.
    EXPECT_TRUE(tandex::ui::SamePair(hist[20], pairOf("l.txt", "r.txt")));
    w.recordRecentPair();
    EXPECT_TRUE(w.HistoryPending());
    EXPECT_TRUE(w.T_HIST->isActive());
    // The timer runs 30 s; the test calls T_HISTTimer itself instead of waiting.
    EXPECT_EQ(w.T_HIST->interval(), 30000);
    EXPECT_TRUE(hist[0].NameL.isEmpty());
    w.T_HISTTimer();
    EXPECT_FALSE(w.HistoryPending());
    EXPECT_FALSE(w.T_HIST->isActive());
    EXPECT_TRUE(tandex::ui::SamePair(hist[0], pairOf("l.txt", "r.txt")));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->objectName(), QStringLiteral("FP0"));
    // The item text carries its slot digit as the accelerator, &0 for FP0.
    EXPECT_TRUE(menu->actions()[0]->text().startsWith("&0  "));

    // The same name on both sides counts at once.
    QDir().mkpath(dir_.filePath("other"));
    const QString same1 = file("s.txt", "a\n"), same2 = file("other/s.txt", "b\n");
    w.TextView().loadAndCompare(3, same1, same2);
    w.recordRecentPair();
    EXPECT_FALSE(w.HistoryPending());
    EXPECT_EQ(hist[0].NameL, QStringLiteral("s.txt"));
    // PathR keeps the trailing slash, matching how pairOf builds folders.
    EXPECT_EQ(hist[0].PathR, dir_.filePath("other/"));
    EXPECT_EQ(menu->actions().size(), 2);

    // The open command records the pair it loads; a new pair still
    // waiting is recorded when the window closes.
    const QString chosen = file("other/chosen.txt", "c\n");
    tandex::testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();
    });
    // The right open command loads the chosen file and leaves the new pair pending; the close then
    // writes it to slots 0 and 20 of the settings file.
    w.TextView().pmLoadFileLeftClick(w.fbOpenFolderR);
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("chosen.txt"));
    EXPECT_TRUE(w.HistoryPending());
    EXPECT_TRUE(w.close());
    EXPECT_EQ(hist[0].NameR, QStringLiteral("chosen.txt"));
    EXPECT_TRUE(settingsText().contains("AFHist0NameR=chosen.txt"));
    EXPECT_TRUE(settingsText().contains("AFHist20NameR=chosen.txt"));
}

TEST_F(CloseWindowTest, RecentPairOverAModifiedPaneAsksFirst) {
    ui::TF_Main& w = makeWindow();
    file("old-l.txt", "x\n");
    file("old-r.txt", "y\n");
    auto& hist = config::AppSettings().AFHist;
    hist[0] = pairOf("l.txt", "r.txt");
    hist[1] = pairOf("old-l.txt", "old-r.txt");
    // Builds the FP items from the two seeded slots, so FP1 stands for the old pair.
    w.buildFilePairMenu();
    w.TextView().loadAndCompare(3, file("l.txt", "a\n"), file("r.txt", "b\n"));
    engine::fccTabs().MarkPaneModified(2);
    QAction* item = nullptr;
    for (QAction* a : w.LastUsedFiles1->menu()->actions())
        if (a->objectName() == QStringLiteral("FP1")) item = a;
    ASSERT_NE(item, nullptr);

    // With the right pane modified, picking FP1 asks first; Cancel keeps the loaded pair and the
    // modified flag.
    sink_.answer = config::mrCancel;
    item->trigger();
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_TRUE(sink_.messages()[0].text.startsWith("The file in the right text compare pane is modified!"));
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("l.txt"));
    EXPECT_TRUE(engine::fccTabs().IsPaneModified(2));

    // From the single-pane view the pair comes back compared.
    window_->Document().SinglePaneView = 1;
    w.Tabs().saveTabState();
    w.Tabs().restoreTabState();
    sink_.answer = config::mrNo;
    // No lets the load go on: the pair is loaded and compared, single-pane view is left, and the
    // one differing line gives LastDiffCount 1.
    w.FPClick1(item);
    EXPECT_EQ(window_->Document().SinglePaneView, 0);
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 1);
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("old-l.txt"));
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("old-r.txt"));
    // Chosen from further down, the pair moves to the top.
    EXPECT_TRUE(tandex::ui::SamePair(hist[0], pairOf("old-l.txt", "old-r.txt")));
    EXPECT_TRUE(tandex::ui::SamePair(hist[1], pairOf("l.txt", "r.txt")));
}

// Settings that cannot be written at the close: the file keeps what it
// held, and the user is told this run's settings were not saved. The
// folder named by "/IniFile=" missing, a read-only mount and a full one.
TEST_F(CloseWindowTest, SettingsThatCannotBeWrittenAreReportedAndTheOldFileKept) {
    // A UTF-8 byte order mark and CRLF line ends, compared byte for byte after each failed save.
    const QByteArray old = "\xEF\xBB\xBF[Tandex]\r\nAFW=777\r\n";
    enum Kind { kMissingFolder, kReadOnly, kFull };
    for (const Kind kind : {kMissingFolder, kReadOnly, kFull}) {
        SCOPED_TRACE(int(kind));
        const QString mount = dir_.filePath(QString("mount%1").arg(int(kind)));
        QString ini = dir_.filePath("no-such-folder/Tandex.ini");
        if (kind != kMissingFolder) {
            QDir().mkpath(mount);
            // Mounting a 64 KiB tmpfs needs mount rights; without them the case is skipped, not
            // failed.
            if (::mount("tandex-test", QFile::encodeName(mount).constData(), "tmpfs", 0,
                        "size=64k") != 0) {
                std::cerr << "no tmpfs mount here: that case is left out\n";
                continue;
            }
            ini = mount + "/Tandex.ini";
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
            f.close();
            if (kind == kReadOnly) {
                // Remounted read-only after the old file is written, so the file is there but
                // cannot be replaced.
                ASSERT_EQ(::mount(nullptr, QFile::encodeName(mount).constData(), nullptr,
                                  MS_REMOUNT | MS_RDONLY, nullptr),
                          0);
            } else {
                // Every block taken: the new file's lines have no room.
                QFile filler(mount + "/filler");
                ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
                const QByteArray block(4096, 'f');
                // Writes 4 KiB blocks until a write or flush falls short, which leaves no free
                // block.
                while (filler.write(block) == block.size() && filler.flush()) {
                }
            }
        }
        config::TPrgDirSources sources;
        sources.executablePath = tmp_.filePath("bin/tandex");
        sources.configHome = tmp_.filePath("cfg");
        // The /IniFile= argument points the settings file at the prepared path; the assert
        // confirms PrgDir took it.
        sources.arguments = {"tandex", "/IniFile=" + ini};
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        ASSERT_EQ(config::PrgDir().GetIniPath(), ini);
        sink_.clear();
        ui::TF_Main& w = makeWindow();
        // A changed value gives the close something to write.
        config::AppSettings().AFW = 901;
        // The failed save does not stop the close. It reports one error whose text starts with the
        // path between \r separators.
        EXPECT_TRUE(w.close());
        const auto messages = sink_.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "Tandex");
        EXPECT_EQ(messages[0].kind, config::MsgKind::Error);
        EXPECT_TRUE(messages[0].text.startsWith("The settings were not saved!\r" + ini + "\r"))
            << messages[0].text.toStdString();
        QFile kept(ini);
        if (kind == kMissingFolder) {
            EXPECT_FALSE(kept.exists());
        } else {
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), old);
            kept.close();
            // Nothing the save began is left beside it.
            QStringList left = QDir(mount).entryList(QDir::Files | QDir::Hidden);
            left.sort();
            EXPECT_EQ(left, kind == kFull ? QStringList({"Tandex.ini", "filler"})
                                          : QStringList({"Tandex.ini"}));
        }
        // Each case builds its own window, so the loop tears it down and resets the engine before
        // the next.
        window_.reset();
        status_.reset();
        resetEngine();
        // Detached: the writer may still hold the folder it tried.
        if (kind != kMissingFolder) {
            EXPECT_EQ(::umount2(QFile::encodeName(mount).constData(), MNT_DETACH), 0);
        }
    }
}

TEST_F(CloseWindowTest, PendingPairIsReloadedAtStartUpWithAutoLoad) {
    const QString l = file("l.txt", "one\ntwo\n"), r = file("r.txt", "one\nthree\n");
    {
        ui::TF_Main& w = makeWindow();
        auto& s = config::AppSettings();
        s.SUAutoLoad = 1;
        s.AFHist[20] = pairOf("l.txt", "r.txt");
        // SaveSettings writes SUAutoLoad and the pending pair in slot 20. SetDefaults then clears
        // them in memory, so only the settings file can bring them back.
        w.SaveSettings();
        window_.reset();
        resetEngine();
        s.SetDefaults(config::PrgDir().GetWritableRoot());
        ASSERT_EQ(s.SUAutoLoad, 0);
    }
    makeWindow();  // the second start-up stage runs the auto-load
    const auto& stores = window_->Document();
    EXPECT_EQ(stores.FileNames[1], QStringLiteral("l.txt"));
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("r.txt"));
    EXPECT_EQ(stores.FilePaths[1], folder());
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvText);
    // The files differ only in their second line, so one difference is counted.
    EXPECT_EQ(window_->PairLoad().State.LastDiffCount, 1);
}

}  // namespace
