// The copy window offscreen: its set-up view, and runs on real files in a
// temporary folder with the display clock stepped by the test.

#include "ui/folders/adv_copy.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <set>

#include "access/access_slots.h"
#include "config/app_settings.h"
#include "config/num_format.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/widget_harness.h"
#include "ui/main/flat_button.h"
#include "ui/main/qt_services.h"
#include "ui/main/window_helpers.h"

using namespace tandex::jobs;

using namespace tandex::folders;
namespace acc = tandex::access;
namespace config = tandex::config;
namespace ui = tandex::ui;

namespace {

quint32 colorOf(const QLabel* label) {
    const QColor c = label->palette().color(QPalette::WindowText);
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

// The window with a look at every display update of the engine.
struct ProbedCopy : TAdvCopy {
    std::function<void()> onDisplay, onMessages;
    void UpdateDisplay(const TCopyEngine& engine) override {
        TAdvCopy::UpdateDisplay(engine);
        if (onDisplay) onDisplay();
    }
    void ProcessMessages() override {
        TAdvCopy::ProcessMessages();
        if (onMessages) onMessages();
    }
};

class AdvCopyTest : public tandex::testing::WidgetTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        saved = config::AppSettings();
        config::TPrgDirSources sources;
        sources.executablePath = tmp.filePath("bin/tandex");
        sources.configHome = tmp.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        config::setEventPump(&pump);
        config::setMessageSink(&sink);
        config::SetBinarySizeUnits(false);
        config::SetSizeDecimalChar(',');
        auto& s = config::AppSettings();
        s.CSBufSize = 0;
        s.CSNumDatBuf = 8;
        s.CSGenLog = false;
        s.CSAutoClose = false;
        s.CSGraph = false;
        s.CSOverWrite = true;
        s.ESMaxRetry = 0;
        s.CFT = -1;
        QDir().mkpath(tmp.filePath("src"));
        QDir().mkpath(tmp.filePath("dst"));
        window = std::make_unique<ProbedCopy>();
        window->Clock = [this] { return clock; };
        Watch(window.get());
    }
    void TearDown() override {
        WidgetTest::TearDown();
        window.reset();
        acc::FZClearFaults();
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
        config::AppSettings() = saved;
        config::SetPrgDir(nullptr);
    }
    QString src() const { return tmp.filePath("src/"); }
    QString dst() const { return tmp.filePath("dst/"); }
    void put(const QString& name, qint64 size) {
        QFile f(src() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray data(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) data[i] = char(i * 7 + (i >> 9));
        f.write(data);
    }
    // The set-up view of a prepared job list with the destination space given.
    void showSetup(qint64 total, qint64 replaced, qint64 free, const QString& root = "/data/") {
        window->Prepare(1);
        window->AddJob({src(), "a", dst(), "a", total, 0});
        window->TotalBytes() = total;
        window->ReplacedBytes() = replaced;
        window->Engine().FreeSpace = free;
        window->Engine().DestSpaceUnknown = false;
        window->DestRoot = root;
        window->ShowSetup();
    }

    QTemporaryDir tmp;
    config::TAppSettings saved;
    ui::QtEventPump pump;
    config::RecordingMessageSink sink;
    std::unique_ptr<ProbedCopy> window;
    qint64 clock = 1000;
};

TEST_F(AdvCopyTest, TheSetUpViewShowsTheSpaceItNeedsOrReleases) {
    TAdvCopy& w = *window;
    showSetup(3000, 1000, 1 << 30);
    EXPECT_EQ(w.L_CIDestPath->text(), "/data");
    EXPECT_EQ(w.L_CINumFiles->text(), "1");
    EXPECT_EQ(w.L_CINeededBytesTxt->text(), "Needed space at destination volume:");
    EXPECT_EQ(w.L_CINeededBytes->text(), config::FormatSizeShort(2000));
    EXPECT_EQ(colorOf(w.L_CINeededBytes), 0x800080u);
    EXPECT_FALSE(w.timFlash->isActive());
    EXPECT_TRUE(w.fbOk->Enabled());
    EXPECT_EQ(w.fbOk->Caption(), "Start");
    EXPECT_FALSE(w.P_ACInfo->isVisible());
    tandex::testing::GrabToPng(&w, "AdvCopy.SetUpView");

    // Replacing more than is copied frees space.
    showSetup(1000, 5000, 1 << 30);
    EXPECT_EQ(w.L_CINeededBytesTxt->text(), "Released space at destination volume:");
    EXPECT_EQ(w.L_CINeededBytes->text(), config::FormatSizeShort(4000));
    EXPECT_EQ(colorOf(w.L_CINeededBytes), 0x808000u);
    EXPECT_EQ(colorOf(w.L_CINeededBytesTxt), 0x808000u);

    // No destination text: the side's folders.
    showSetup(10, 0, 100, "");
    EXPECT_EQ(w.L_CIDestPath->text(), "[Left side folders]");

    // The track bar names its buffer size.
    for (const auto& [index, name] : {std::pair{0, "32KiB"}, std::pair{7, "4MiB"}, std::pair{2, "128KiB"}}) {
        w.TB_MaxBuf->setValue(index);
        EXPECT_EQ(w.L_CurBufSize->text(), name);
        EXPECT_EQ(config::AppSettings().CSBufSize, index);
    }
}

TEST_F(AdvCopyTest, ShortSpaceFlashesAndNoSpaceDisablesStart) {
    TAdvCopy& w = *window;
    showSetup(5000, 0, 4000);
    ASSERT_TRUE(w.timFlash->isActive());
    EXPECT_TRUE(w.fbOk->Enabled()) << "short space is only shown";
    w.timFlash->setInterval(150);
    w.timFlashTimer();
    EXPECT_EQ(colorOf(w.L_CIFreeBytes), 255u);
    EXPECT_EQ(colorOf(w.L_CINeededBytes), 0u);
    EXPECT_EQ(w.timFlash->interval(), 250);
    w.timFlashTimer();
    EXPECT_EQ(colorOf(w.L_CIFreeBytes), 0u);
    EXPECT_EQ(colorOf(w.L_CINeededBytesTxt), 255u);

    showSetup(5000, 0, 0);
    EXPECT_FALSE(w.fbOk->Enabled());
}

TEST_F(AdvCopyTest, AttributeOnlyShowsNoBytesAndDisablesItsControls) {
    TAdvCopy& w = *window;
    showSetup(5000, 0, 1 << 30);
    w.CB_AttrOnly->click();
    EXPECT_EQ(w.L_CINumBytes->text(), "0 Byte");
    EXPECT_EQ(w.L_CIAFSize->text(), "0 Byte");
    EXPECT_EQ(w.L_CINeededBytes->text(), "0 Byte");
    for (QWidget* c : std::initializer_list<QWidget*>{w.CB_OverWrite, w.CB_CpyEmptyFile, w.CB_DisRdCache,
                                                      w.CB_DisWrCache, w.TB_MaxBuf})
        EXPECT_FALSE(c->isEnabled()) << qPrintable(c->objectName());
    EXPECT_TRUE(w.CB_AttrOnly->font().bold());
    w.CB_AttrOnly->click();
    EXPECT_EQ(w.L_CINumBytes->text(), config::FormatSizeShort(5000));
    EXPECT_TRUE(w.TB_MaxBuf->isEnabled());

    w.CB_CopyAttr->setChecked(false);
    w.CB_CopyAttrClick();
    EXPECT_EQ(w.CB_AttrOnly->text(), "Copy only source-file timestamps (no content!)");
}

TEST_F(AdvCopyTest, RemoteDestinationsHaveUnknownFreeSpaceAndMayStart) {
    TAdvCopy& w = *window;
    for (const QString root : {"ftp://user@host/", "dbox:///"}) {
        SCOPED_TRACE(root.toStdString());
        w.Prepare(1);
        w.AddJob({src(), "a", root + "dir/", "a", 10, 0});
        w.TotalBytes() = 10;
        QString free;
        bool startEnabled = false;
        w.OnWait = [&] {
            free = w.L_CIFreeBytes->text();
            startEnabled = w.fbOk->Enabled();
            if (root.startsWith("dbox")) tandex::testing::GrabToPng(&w, "AdvCopy.SetUpCloud");
            w.fbCancelClick();
        };
        w.Execute(1, root);
        EXPECT_EQ(free, "unknown");
        EXPECT_TRUE(startEnabled);
        EXPECT_FALSE(w.isVisible()) << "Cancel in the set-up view ends without a run";
        EXPECT_EQ(ui::AppTitle(), "Tandex");
    }
}

// The set-up view waits for Start or Cancel and the finished view for
// Close, as events: the window sleeps until a click comes and never turns
// its pump after a time meanwhile. Each view's click comes as a queued
// event once the view waits.
TEST_F(AdvCopyTest, TheSetUpAndFinishedViewsWaitForTheUserNotForATime) {
    struct TimedWaits : ui::QtEventPump {
        void waitForEventsFor(int milliseconds) override {
            if (watching) ++timed;
            QtEventPump::waitForEventsFor(milliseconds);
        }
        bool watching = false;
        int timed = 0;
    } counting;
    config::setEventPump(&counting);
    TAdvCopy& w = *window;
    put("a.bin", 32768);
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run);
        QFile::remove(dst() + "a.bin");
        w.Prepare(1);
        w.AddJob({src(), "a.bin", dst(), "a.bin", 32768, 0});
        w.TotalBytes() = 32768;
        counting.timed = 0;
        std::set<int> views;
        w.OnWait = [&] {
            const int view = w.Engine().CopyState();
            if (!views.insert(view).second) return;
            // The view whose wait is looked at: the set-up's Cancel, or the
            // finished window's Close after a run.
            const bool last = !run || view != tandex::jobs::cpSetUp;
            if (last) counting.watching = true;
            const char* button = run ? "fbOk" : "fbCancel";
            QMetaObject::invokeMethod(
                &w, [&w, button] { tandex::testing::PressFlatButton(&w, button); }, Qt::QueuedConnection);
        };
        w.Execute(1, dst());
        counting.watching = false;
        w.OnWait = nullptr;
        EXPECT_EQ(counting.timed, 0);
        EXPECT_EQ(views.size(), run ? 2u : 1u);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(QFile::exists(dst() + "a.bin"), run) << "a Cancel in the set-up view copies nothing";
        EXPECT_EQ(w.Engine().FilesCopied.load(), run ? 1 : 0);
    }
    config::setEventPump(&pump);
}

// A run of two files, the second of which cannot be read: the display at
// mid-run and the finished window with its error count.
TEST_F(AdvCopyTest, ARunShowsItsProgressAndAReadError) {
    TAdvCopy& w = *window;
    put("big.bin", 32768 * 6);
    put("bad.bin", 32768 * 2);
    w.Prepare(1);
    w.AddJob({src(), "big.bin", dst(), "big.bin", 32768 * 6, 0});
    w.AddJob({src(), "bad.bin", dst(), "bad.bin", 32768 * 2, 1});
    w.TotalBytes() = 32768 * 8;

    QStringList titles;
    QString midCaption, errorText, remaining, elapsed, prio;
    bool grabbed = false, logEnabled = false;
    int stage = 0;
    w.OnWait = [&] {
        if (stage == 0) {
            ++stage;
            tandex::testing::PressFlatButton(&w, "fbOk");
            return;
        }
        // The finished window.
        errorText = w.L_ErrCntLF->text();
        titles << ui::AppTitle();
        logEnabled = w.fbShowLog->Enabled();
        tandex::testing::GrabToPng(&w, "AdvCopy.RunWithReadError");
        tandex::testing::PressFlatButton(&w, "fbOk");
    };
    // Once the writer wrote its first bytes, the display ticks through two
    // seconds and the running view is grabbed.
    window->onDisplay = [&] {
        if (grabbed || w.Engine().TotalBytesWritten.load() == 0) return;
        grabbed = true;
        for (int i = 0; i < 20; ++i) {
            clock += 100;
            w.timDispUpdTimer();
        }
        midCaption = w.windowTitle();
        remaining = w.L_RemainingTime->text();
        elapsed = w.L_ElapsedTime->text();
        prio = w.L_Prio->text();
        tandex::testing::GrabToPng(&w, "AdvCopy.Running");
    };
    // Six full reads and the empty one end the big file; the first read of
    // the second fails, and without retries it is given up.
    acc::FZInjectFault(0, acc::foRead, 8, 23);
    w.Execute(1, dst());

    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(midCaption.startsWith(" Copy ")) << qPrintable(midCaption);
    EXPECT_EQ(elapsed, config::SecondsToHMS(2));
    EXPECT_FALSE(remaining.isEmpty());
    EXPECT_FALSE(prio.isEmpty());
    EXPECT_EQ(errorText, "1 Read\nerror");
    // Errors are no cancel: the run went through, and its log lists them.
    EXPECT_EQ(titles, QStringList{"TDX (copy completed)"});
    EXPECT_TRUE(logEnabled);
    EXPECT_EQ(ui::AppTitle(), "Tandex");
    EXPECT_FALSE(w.isVisible());
    QFile copied(dst() + "big.bin");
    EXPECT_EQ(copied.size(), 32768 * 6);
    EXPECT_FALSE(QFile::exists(dst() + "bad.bin"));
    EXPECT_EQ(w.Engine().ErrorCount, 1);
}

TEST_F(AdvCopyTest, AFinishedRunsTotalTimeIsTheTimeItTook) {
    TAdvCopy& w = *window;
    put("a.bin", 32768 * 3);
    w.Prepare(1);
    w.AddJob({src(), "a.bin", dst(), "a.bin", 32768 * 3, 0});
    w.TotalBytes() = 32768 * 3;
    // The clock stands still: the run takes no measurable time, and the
    // last update comes while all bytes are written.
    QString elapsed, remaining, total, title;
    bool logEnabled = true;
    int stage = 0;
    w.OnWait = [&] {
        if (stage++ == 0) {
            tandex::testing::PressFlatButton(&w, "fbOk");
            return;
        }
        title = ui::AppTitle();
        logEnabled = w.fbShowLog->Enabled();
        elapsed = w.L_ElapsedTime->text();
        remaining = w.L_RemainingTime->text();
        total = w.L_TotalTime->text();
        tandex::testing::PressFlatButton(&w, "fbOk");
    };
    w.Execute(1, dst());
    EXPECT_EQ(elapsed, config::SecondsToHMS(0));
    EXPECT_EQ(remaining, config::SecondsToHMS(0));
    EXPECT_EQ(total, config::SecondsToHMS(0));
    EXPECT_EQ(title, "TDX (copy completed)");
    EXPECT_FALSE(logEnabled) << "a clean run's log without the full listing has no entry to show";
}

// Cancel pressed once or twice while the run copies, through the ring and
// as a kernel copy, and in attribute-only mode: the finished window and the
// application title say the run was cancelled and how far it got, nothing
// asks any longer to terminate it, the bar stands where it stopped, and the
// log that lists the files not processed can be viewed.
TEST_F(AdvCopyTest, ACancelledRunSaysSoOnceOverAndOffersItsLog) {
    TAdvCopy& w = *window;
    struct Case {
        bool direct;
        int cancels;
        bool attrOnly;
    };
    const Case cases[] = {{true, 1, false}, {false, 1, false}, {false, 2, false}, {false, 1, true}};
    // More files than the ring has records: one Cancel leaves some unread.
    constexpr int kFiles = 24;
    constexpr qint64 kSize = 32768 * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "direct " << c.direct << " cancels " << c.cancels << " attrOnly "
                                          << c.attrOnly);
        QDir(dst()).removeRecursively();
        QDir().mkpath(dst());
        w.Prepare(1);
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QString("f%1.bin").arg(i);
            put(name, kSize);
            QFile old(dst() + name);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            w.AddJob({src(), name, dst(), name, kSize, i});
        }
        w.TotalBytes() = kSize * kFiles;
        w.Engine().DirectCopy = c.direct;
        w.CB_AttrOnly->setChecked(c.attrOnly);
        bool cancelled = false;
        int stage = 0, bar = -1;
        QString caption, title;
        bool logEnabled = false;
        w.OnWait = [&] {
            if (stage++ == 0) {
                tandex::testing::PressFlatButton(&w, "fbOk");
                return;
            }
            caption = w.windowTitle();
            title = ui::AppTitle();
            bar = w.PB_CopyTotal->value();
            logEnabled = w.fbShowLog->Enabled();
            if (c.cancels == 2 && !c.direct) tandex::testing::GrabToPng(&w, "AdvCopy.Cancelled");
            tandex::testing::PressFlatButton(&w, "fbOk");
        };
        // Cancelled once the writer got going, at the engine's first turn
        // for the window after that.
        window->onMessages = window->onDisplay = [&] {
            if (cancelled || w.Engine().FilesStarted.load() == 0) return;
            cancelled = true;
            for (int i = 0; i < c.cancels; ++i) tandex::testing::PressFlatButton(&w, "fbCancel");
        };
        w.Execute(1, dst());
        window->onMessages = window->onDisplay = nullptr;
        ASSERT_TRUE(cancelled);
        const qint64 done = w.Engine().TotalBytesWritten.load();
        const qint64 total = c.attrOnly ? kFiles : kSize * kFiles;
        ASSERT_LT(done, total);
        const int percent = int(done * 100 / total);
        EXPECT_EQ(bar, percent);
        EXPECT_EQ(caption, " Copy  canceled at  - " + QString::number(percent) + "%");
        EXPECT_EQ(title, "TDX (copy canceled at " + QString::number(percent) + "%)");
        EXPECT_TRUE(logEnabled);
        EXPECT_EQ(ui::AppTitle(), "Tandex");
        QFile log(tandex::jobs::LogFilePath(tandex::jobs::kCopyLog));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains("NOT processed!"));
        // Only what the run reached changed, and no content at all where
        // only time stamps were to go.
        for (int i = c.attrOnly ? 0 : kFiles - 1; i < kFiles; ++i) {
            QFile old(dst() + QString("f%1.bin").arg(i));
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "old") << i;
        }
    }
    w.CB_AttrOnly->setChecked(false);
}

// The error question answered by the test: it looks at the window while
// the writer waits for the answer.
class LookingErrorDialog : public tandex::jobs::ErrorDialogServices {
public:
    std::function<int()> onAsk;
    int Ask(const QString&, const QString&, bool, int, bool) override { return answer_ = onAsk(); }
    int ErrorAnswer() const override { return answer_; }
    int PartlyAnswer() const override { return 0; }
    void Reset() override { answer_ = 0; }
    void ResetRetries(int) override {}
    void CountRetry(int) override {}
    bool RetriesExhausted(int) const override { return false; }
    void RetryDelay() override {}

private:
    int answer_ = 0;
};

// While the old destination file's backup is made, the write labels name
// the backup in orange-red; otherwise they read "Write:" in black.
TEST_F(AdvCopyTest, TheWriteLabelsShowABackupInOrangeRed) {
    TAdvCopy& w = *window;
    auto& s = config::AppSettings();
    s.BKBeforeCopy = true;
    s.BKBeforeSave = false;
    s.BKUseSequence = true;
    s.BKUseFolder = false;
    s.ESErrorBox = true;
    put("old.bin", 32768);
    put("new.bin", 32768);
    QFile existing(dst() + "old.bin");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    // The backup series cannot move up: it is whole, and its last place is
    // a folder with content, so the backup fails and its question holds the
    // writer.
    for (int k = 1; k <= 8; ++k) {
        QFile copy(dst() + QString("old.bin.~%1~").arg(k));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(QByteArray::number(k));
    }
    QDir().mkpath(dst() + "old.bin.~9~/x");
    w.Prepare(1);
    w.AddJob({src(), "new.bin", dst(), "new.bin", 32768, 0});
    w.AddJob({src(), "old.bin", dst(), "old.bin", 32768, 1});
    w.TotalBytes() = 32768 * 2;

    struct Seen {
        QString caption, name;
        quint32 captionColor = 1, nameColor = 1;
    };
    const auto look = [&w] {
        return Seen{w.L_DstNameTxt->text(), w.L_DstName->text(), colorOf(w.L_DstNameTxt), colorOf(w.L_DstName)};
    };
    Seen backup;
    // Starts the run, then closes the finished window.
    w.OnWait = [&] { tandex::testing::PressFlatButton(&w, "fbOk"); };
    LookingErrorDialog dialog;
    dialog.onAsk = [&] {
        // The writer told the window before it asked.
        w.UpdateDisplay(w.Engine());
        backup = look();
        return int(tandex::jobs::eaCancelAll);
    };
    tandex::jobs::InstallProgramErrors(&dialog);
    w.Execute(1, dst());
    tandex::jobs::InstallProgramErrors(nullptr);

    EXPECT_EQ(backup.caption, "Backup:");
    EXPECT_EQ(backup.name, "old.bin");
    EXPECT_EQ(backup.captionColor, 10728u);
    EXPECT_EQ(backup.nameColor, 10728u);
    // The backup over, the labels are the writer's again.
    const Seen after = look();
    EXPECT_EQ(after.caption, "Write:");
    EXPECT_EQ(after.captionColor, 0u);
    EXPECT_EQ(after.nameColor, 0u);
}

// An archive read before a local copy leaves no archive work to show: the
// run's window names none and keeps its Pause button.
TEST_F(AdvCopyTest, ALocalCopyAfterAnArchiveWasReadShowsNoArchiveWork) {
    TAdvCopy& w = *window;
    config::AppSettings().ESErrorBox = true;
    put("m.txt", 100);
    QProcess zip;
    zip.setWorkingDirectory(src());
    zip.start("zip", {"-q", tmp.filePath("r.zip"), "m.txt"});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    int slot = acc::FZNoSlot;
    ASSERT_EQ(acc::FZOpen(tmp.filePath("r.zip/m.txt"), acc::twReadAccess, true, slot), 0);
    acc::FZClose(slot);

    put("a.bin", 32768 * 3);
    w.Prepare(1);
    w.AddJob({src(), "a.bin", dst(), "a.bin", 32768 * 3, 0});
    w.TotalBytes() = 32768 * 3;
    // A failed write holds the writer at its question while the display
    // ticks through a second.
    QString zipState = "unseen";
    bool pauseEnabled = false;
    LookingErrorDialog dialog;
    dialog.onAsk = [&] {
        for (int i = 0; i < 20; ++i) {
            clock += 100;
            w.timDispUpdTimer();
        }
        zipState = w.L_ZipState->text();
        pauseEnabled = w.fbPause->Enabled();
        return int(tandex::jobs::eaCancelAll);
    };
    tandex::jobs::InstallProgramErrors(&dialog);
    acc::FZInjectFault(1, acc::foWrite, 1, 112);
    w.OnWait = [&] { tandex::testing::PressFlatButton(&w, "fbOk"); };
    w.Execute(1, dst());
    tandex::jobs::InstallProgramErrors(nullptr);
    EXPECT_EQ(zipState, "");
    EXPECT_TRUE(pauseEnabled);
}

// A run of many small files: the bars and the names follow it as the
// display does, a few times a second, never a paint for each file, and
// the finished window shows the last file whole.
TEST_F(AdvCopyTest, ManySmallFilesArePaintedAsTheDisplayGoesNotFileByFile) {
    TAdvCopy& w = *window;
    constexpr int kFiles = 300;
    w.Prepare(1);
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QString("f%1").arg(i);
        put(name, 100);
        w.AddJob({src(), name, dst(), name, 100, i});
    }
    w.TotalBytes() = 100 * kFiles;
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } readBar, writeBar, name;
    w.PB_ReadFile->installEventFilter(&readBar);
    w.PB_WriteFile->installEventFilter(&writeBar);
    w.L_FName->installEventFilter(&name);
    int readAtEnd = -1, writeAtEnd = -1;
    QString lastWritten;
    int stage = 0;
    w.OnWait = [&] {
        if (stage++ == 0) {
            tandex::testing::PressFlatButton(&w, "fbOk");
            return;
        }
        readAtEnd = w.PB_ReadFile->value();
        writeAtEnd = w.PB_WriteFile->value();
        lastWritten = w.L_DstName->text();
        tandex::testing::PressFlatButton(&w, "fbOk");
    };
    w.Execute(1, dst());
    EXPECT_EQ(w.Engine().FilesCopied.load(), kFiles);
    EXPECT_LT(readBar.paints, kFiles);
    EXPECT_LT(writeBar.paints, kFiles);
    EXPECT_LT(name.paints, kFiles);
    EXPECT_EQ(readAtEnd, 100);
    EXPECT_EQ(writeAtEnd, 100);
    EXPECT_EQ(lastWritten, QString("f%1").arg(kFiles - 1));
}

}  // namespace
