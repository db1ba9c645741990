#include "ui/main/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/ini_file_access.h"
#include "config/prg_dir.h"
#include "config/sys_helpers.h"
#include "config/worker_thread.h"
#include "jobs/batch_params.h"
#include "jobs/job_seams.h"
#include "tests/config/resource_access_double.h"
#include "tests/ui/widget_harness.h"
#include "ui/main/flat_button.h"
#include "ui/main/start_images_ahead.h"

using namespace tandex::jobs;

namespace config = tandex::config;
namespace ui = tandex::ui;
namespace arc = tandex::archive;

namespace {

class MainWindowIconsTest : public tandex::testing::WidgetTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(tmp_.path()).mkpath("bin"));
        config::TPrgDirSources sources;
        sources.executablePath = tmp_.filePath("bin/tandex");
        sources.configHome = tmp_.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
    }
    void TearDown() override {
        WidgetTest::TearDown();
        tandex::access::FZSetLogFile(QString());
        config::SetIniFileAccess(nullptr);
        config::SetPrgDir(nullptr);
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
    }
    QString archivePath() const { return tmp_.filePath("bin/TandexRes.zipx"); }
    void copyArchive() { ASSERT_TRUE(QFile::copy(TANDEX_RESOURCE_ARCHIVE, archivePath())); }
    void dropMembers(const QStringList& names) {
        arc::TArcZipKit kit;
        kit.ArchiveType = arc::ArcZip;
        kit.ForceType = true;
        kit.SetFileName(archivePath());
        for (int i = kit.GetCount() - 1; i >= 0; --i)
            if (names.contains(kit.GetItem(i)->GetFileName())) kit.DeleteAt(i);
        kit.Save();
    }
    // The window reads its pictures again through the archive reader of
    // the tests, as at start-up (the settings came with the window).
    void loadThroughDouble(ui::TF_Main& window) {
        config::SetIniFileAccess(&access_);
        window.loadIconSets();
        window.applyColorScheme();
    }
    static bool iconOnly(ui::TF_Main& w, QAction* a) {
        auto* b = qobject_cast<QToolButton*>(w.MenusToolbar().ToolBar1->widgetForAction(a));
        return b && b->toolButtonStyle() == Qt::ToolButtonIconOnly && !a->icon().isNull();
    }
    void grab(QWidget* widget, const QString& name) {
        EXPECT_FALSE(tandex::testing::GrabToPng(widget, name).isEmpty()) << name.toStdString();
    }

    QTemporaryDir tmp_;
    tandex::testing::ZipKitResourceAccess access_;
};

TEST_F(MainWindowIconsTest, TheWindowShowsTheArchivesPicturesAndCursors) {
    copyArchive();
    ui::TF_Main window;
    Watch(&window);
    loadThroughDouble(window);

    QImage bitmap;
    EXPECT_TRUE(window.ToolImages().loadBMPFunc(129, 0, bitmap));
    EXPECT_EQ(bitmap.size(), QSize(128, 128));
    EXPECT_FALSE(window.ToolImages().loadBMPFunc(20, 0, bitmap));
    EXPECT_TRUE(bitmap.isNull());
    EXPECT_FALSE(window.ToolImages().loadBMPFunc(32, 9, bitmap));  // an index nobody draws
    for (const QImage& icon : window.PaneIcons()) EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_FALSE(window.ToolImages().SmallArrowDown().isNull());
    EXPECT_FALSE(window.ToolImages().SmallArrowUp().isNull());
    for (int n = 10; n <= 16; ++n) EXPECT_TRUE(window.ToolImages().hasScreenCursor(n)) << n;
    EXPECT_EQ(window.ToolImages().screenCursor(12).hotSpot(), QPoint(15, 15));
    EXPECT_EQ(window.ToolImages().screenCursor(9, Qt::PointingHandCursor).shape(), Qt::PointingHandCursor);

    // Picture buttons lose their captions; the select buttons keep theirs.
    EXPECT_EQ(window.fbOpenFolderL->ImageID(), 0);
    EXPECT_EQ(window.fbOpenFolderL->Caption(), "");
    EXPECT_EQ(window.fbSWAP->Caption(), "");
    EXPECT_EQ(window.fbLSelAll->Caption(), "all");
    EXPECT_EQ(window.fbLSelAll->ImageID(), 67);

    // Every toolbar button shows its picture, enabled and disabled.
    ASSERT_EQ(window.ToolImages().ImageList24E().size(), window.ToolImages().ImageList(24)->size());
    ASSERT_EQ(window.ToolImages().ImageList24D().size(), window.ToolImages().ImageList(24)->size());
    for (QAction* a : {window.MenusToolbar().TB_SETINGS, window.MenusToolbar().TB_OPENFOLDER, window.MenusToolbar().TB_DIFNEXT, window.MenusToolbar().TB_UNDOR})
        EXPECT_TRUE(iconOnly(window, a)) << a->objectName().toStdString();
    const QImage enabled = window.ToolImages().ImageList24E()[0], disabled = window.ToolImages().ImageList24D()[0];
    EXPECT_EQ(qAlpha(enabled.pixel(0, 0)), 0);  // the face's colour is see-through
    EXPECT_NE(enabled, disabled);
    window.ToolImages().setToolImage(window.MenusToolbar().TB_FILTER, 17);
    EXPECT_EQ(window.MenusToolbar().TB_FILTER->property("ImageIndex").toInt(), 17);
    window.ToolImages().setToolImage(window.MenusToolbar().TB_FILTER, 9999);
    EXPECT_FALSE(iconOnly(window, window.MenusToolbar().TB_FILTER));
    window.ToolImages().setToolImage(window.MenusToolbar().TB_FILTER, 16);

    // A face no button showed at the start is drawn when a button first
    // shows it, as all of them are drawn when the whole list is asked for.
    window.ToolImages().buildToolbarImages();
    window.ToolImages().setToolImage(window.MenusToolbar().TB_FILTER, 18);
    EXPECT_TRUE(iconOnly(window, window.MenusToolbar().TB_FILTER));
    const QImage drawnLate = window.ToolImages().ImageList24E()[18];
    const QImage drawnLateDisabled = window.ToolImages().ImageList24D()[18];
    window.ToolImages().setToolImage(window.MenusToolbar().TB_FILTER, 16);
    window.ToolImages().buildToolbarImages();
    ASSERT_FALSE(drawnLate.isNull());
    EXPECT_EQ(window.ToolImages().ImageList24E()[18], drawnLate);
    EXPECT_EQ(window.ToolImages().ImageList24D()[18], drawnLateDisabled);
    EXPECT_EQ(window.MenusToolbar().TB_FILTER->icon().pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32),
              window.ToolImages().ImageList24E()[16].convertToFormat(QImage::Format_ARGB32));

    // Grabs of the toolbar in both looks and two colour schemes, enabled
    // (the settings and folder buttons) and disabled (the rest).
    window.resize(900, 500);
    for (int style : {1, 0}) {
        config::AppSettings().GSGUIStyle = style;
        window.loadIconSets();
        for (int scheme : {0, 4}) {
            window.setColorScheme(scheme);
            for (QAction* a : {window.MenusToolbar().TB_SETINGS, window.MenusToolbar().TB_DIFNEXT})
                EXPECT_TRUE(iconOnly(window, a)) << style << " " << scheme;
            grab(window.MenusToolbar().ToolBar1, QString("toolbar-%1-scheme%2").arg(style ? "flat" : "classic").arg(scheme));
        }
    }
    window.firePendingJobs();
    window.refreshLayout();
    grab(&window, "main-window-icons");
}

TEST_F(MainWindowIconsTest, AMissingMemberLeavesOnlyItsListOrCursorEmpty) {
    copyArchive();
    dropMembers({"TDXIL24Flat.bin", "TDXCU13M.bmp", "SmallArrowUp.bmp"});
    config::AppSettings().GSGUIStyle = 1;
    ui::TF_Main window;
    Watch(&window);
    loadThroughDouble(window);

    QImage bitmap;
    EXPECT_TRUE(window.ToolImages().ImageList(24)->isEmpty());
    EXPECT_TRUE(window.ToolImages().ImageList24E().isEmpty());
    EXPECT_FALSE(iconOnly(window, window.MenusToolbar().TB_SETINGS));
    EXPECT_EQ(window.MenusToolbar().TB_SETINGS->text(), "Settings");
    EXPECT_TRUE(window.ToolImages().loadBMPFunc(16, 0, bitmap));
    EXPECT_EQ(window.fbOpenFolderL->Caption(), "");
    EXPECT_FALSE(window.ToolImages().hasScreenCursor(13));
    EXPECT_TRUE(window.ToolImages().hasScreenCursor(12));
    EXPECT_TRUE(window.ToolImages().SmallArrowUp().isNull());
    EXPECT_FALSE(window.ToolImages().SmallArrowDown().isNull());

    // The classic look's toolbar list is there: the toolbar shows it.
    config::AppSettings().GSGUIStyle = 0;
    window.loadIconSets();
    window.applyColorScheme();
    EXPECT_TRUE(iconOnly(window, window.MenusToolbar().TB_SETINGS));
}

// A batch run's window is never shown, so its toolbar waits for a show.
TEST_F(MainWindowIconsTest, AHiddenBatchWindowDrawsItsToolbarWhenItShows) {
    copyArchive();
    tandex::jobs::commandLine().SetBatchMode(true);
    struct Restore {
        ~Restore() { tandex::jobs::commandLine().SetBatchMode(false); }
    } restore;
    ui::TF_Main window;
    Watch(&window);
    loadThroughDouble(window);
    window.ToolImages().setToolImage(window.MenusToolbar().TB_FILTER, 17);
    EXPECT_TRUE(window.ToolImages().ImageList24E().isEmpty());
    EXPECT_FALSE(iconOnly(window, window.MenusToolbar().TB_SETINGS));

    window.show();
    ASSERT_EQ(window.ToolImages().ImageList24E().size(), window.ToolImages().ImageList(24)->size());
    for (QAction* a : {window.MenusToolbar().TB_SETINGS, window.MenusToolbar().TB_DIFNEXT, window.MenusToolbar().TB_FILTER})
        EXPECT_TRUE(iconOnly(window, a)) << a->objectName().toStdString();
    EXPECT_EQ(window.MenusToolbar().TB_FILTER->property("ImageIndex").toInt(), 17);
}

TEST_F(MainWindowIconsTest, WithoutTheArchiveTheWindowStartsWithCaptions) {
    ui::TF_Main window;  // the real access layer; nothing beside the program
    Watch(&window);
    window.firePendingJobs();
    for (int size : {10, 16, 17, 24, 32, 48, 72, 74, 128, 129, 256})
        EXPECT_TRUE(window.ToolImages().ImageList(size)->isEmpty()) << size;
    for (const QImage& icon : window.PaneIcons()) EXPECT_TRUE(icon.isNull());
    EXPECT_FALSE(window.ToolImages().hasScreenCursor(12));
    EXPECT_EQ(window.ToolImages().screenCursor(12, Qt::OpenHandCursor).shape(), Qt::OpenHandCursor);
    EXPECT_EQ(window.fbOpenFolderL->Caption(), "Open");
    EXPECT_EQ(window.fbSaveFileL->Caption(), "Save");
    EXPECT_FALSE(iconOnly(window, window.MenusToolbar().TB_SETINGS));
    EXPECT_EQ(window.MenusToolbar().TB_SETINGS->text(), "Settings");
}

// Through the real access layer, once it reads archive members by path.
TEST_F(MainWindowIconsTest, TheProgramReadsItsArchiveThroughTheAccessLayer) {
    copyArchive();
    ui::TF_Main window;
    Watch(&window);
    if (window.ToolImages().ImageList(32)->isEmpty())
        GTEST_SKIP() << "the access layer does not read through archive paths yet";
    EXPECT_TRUE(window.ToolImages().hasScreenCursor(10));
    EXPECT_TRUE(iconOnly(window, window.MenusToolbar().TB_SETINGS));
    EXPECT_EQ(window.fbOpenFolderL->Caption(), "");
}

// The pictures read ahead of the start are the ones the start would read
// itself, in either look: the window takes them, and shows the same lists,
// icons and arrows as a window that read the archive. Refused a thread,
// nothing is read ahead; a read of another archive than the start's is
// not taken.
TEST_F(MainWindowIconsTest, PicturesReadAheadAreTheOnesTheStartReads) {
    copyArchive();
    {
        ui::TF_Main probe;
        if (probe.ToolImages().ImageList(32)->isEmpty())
            GTEST_SKIP() << "the access layer does not read through archive paths yet";
    }
    constexpr int kSizes[] = {10, 16, 17, 24, 32, 48, 72, 74, 128, 129, 256};
    const auto sameStart = [&](ui::TF_Main& ahead, ui::TF_Main& read, int style) {
        for (int size : kSizes) {
            const QList<QImage>& list = *ahead.ToolImages().ImageList(size);
            // The lists the first window shows are there (the archive has no 74 list).
            if (size == 10 || size == 16 || size == 24 || size == 32) {
                EXPECT_FALSE(list.isEmpty()) << size;
            }
            EXPECT_EQ(list, *read.ToolImages().ImageList(size)) << style << " " << size;
        }
        for (size_t i = 0; i < ahead.PaneIcons().size(); ++i)
            EXPECT_EQ(ahead.PaneIcons()[i], read.PaneIcons()[i]) << style << " " << i;
        EXPECT_EQ(ahead.ToolImages().SmallArrowDown(), read.ToolImages().SmallArrowDown());
        EXPECT_EQ(ahead.ToolImages().SmallArrowUp(), read.ToolImages().SmallArrowUp());
        EXPECT_EQ(ahead.fbOpenFolderL->Face(), read.fbOpenFolderL->Face());
    };
    for (int style : {0, 1}) {
        config::AppSettings().GSGUIStyle = style;
        ASSERT_TRUE(ui::TStartImagesAhead::Start());
        ASSERT_TRUE(ui::TStartImagesAhead::Waiting());
        ui::TF_Main ahead;
        Watch(&ahead);
        EXPECT_FALSE(ui::TStartImagesAhead::Waiting()) << style;  // taken by the start
        ui::TF_Main read;
        Watch(&read);
        sameStart(ahead, read, style);
    }

    config::TWorkerThread::RefuseStarts(1);
    EXPECT_FALSE(ui::TStartImagesAhead::Start());
    EXPECT_FALSE(ui::TStartImagesAhead::Waiting());
    {
        ui::TF_Main window;
        Watch(&window);
        EXPECT_FALSE(window.ToolImages().ImageList(16)->isEmpty());
    }

    // Read ahead beside one program; the start is another's, without an
    // archive beside it.
    ASSERT_TRUE(ui::TStartImagesAhead::Start());
    ASSERT_TRUE(ui::TStartImagesAhead::Waiting());
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath("bin"));
    config::TPrgDirSources sources;
    sources.executablePath = other.filePath("bin/tandex");
    sources.configHome = other.filePath("cfg");
    config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
    ui::TF_Main elsewhere;
    Watch(&elsewhere);
    EXPECT_FALSE(ui::TStartImagesAhead::Waiting());
    for (int size : kSizes) EXPECT_TRUE(elsewhere.ToolImages().ImageList(size)->isEmpty()) << size;
}

// The largest list, which a folder window shows as it opens, is decoded on
// a worker only once the window has painted: beside the window's making and
// first showing it slowed them. Decoded once, whether by the worker or
// where it was asked for first, and the same either way.
TEST_F(MainWindowIconsTest, TheLargestListIsDecodedAheadOnlyOnceTheWindowHasPainted) {
    copyArchive();
    QList<QImage> onDemand;
    {
        ui::TF_Main read;
        Watch(&read);
        if (read.ToolImages().ImageList(256)->isEmpty())
            GTEST_SKIP() << "the access layer does not read through archive paths yet";
        onDemand = *read.ToolImages().ImageList(256);
        EXPECT_EQ(read.ToolImages().DecodesAhead(), 0);
    }

    // Not begun while the window is made, once after it has painted, and
    // the list the same as one decoded where asked for.
    const auto decodedOnceAfterShown = [&onDemand](ui::TF_Main& window) {
        QCoreApplication::processEvents();
        EXPECT_EQ(window.ToolImages().DecodesAhead(), 0) << "begun before the window was shown";
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.ToolImages().DecodesAhead() > 0; }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.ToolImages().DecodesAhead(), 1);
        EXPECT_EQ(*window.ToolImages().ImageList(256), onDemand);
    };
    ui::TF_Main window;
    Watch(&window);
    EXPECT_EQ(window.ToolImages().DecodesAhead(), 0);
    decodedOnceAfterShown(window);

    // Asked for before the first paint: decoded there, not again after it.
    ui::TF_Main early;
    Watch(&early);
    EXPECT_EQ(*early.ToolImages().ImageList(256), onDemand);
    struct PaintSeen : QObject {
        QWidget* window = nullptr;
        bool seen = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == window)
                seen = true;
            return false;
        }
    } paint;
    paint.window = &early;
    qApp->installEventFilter(&paint);
    early.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paint.seen; }, 60000));
    qApp->removeEventFilter(&paint);
    // The turn of the loop that would have begun the decode.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(early.ToolImages().DecodesAhead(), 0);
    EXPECT_EQ(*early.ToolImages().ImageList(256), onDemand);

    // A "/d" command line makes its folder window before the first paint,
    // but that window asks for the list only as it shows: the decode waits
    // for the first paint as at any start.
    TBatchParams params;
    setCommandLine(&params);
    ASSERT_FALSE(DecideBatchMode({"tandex", "/d", QDir::tempPath(), QDir::tempPath(), "/gui"}));
    {
        ui::TF_Main folders;
        Watch(&folders);
        SCOPED_TRACE("a folder run's window");
        decodedOnceAfterShown(folders);
    }
    setCommandLine(nullptr);
}

}  // namespace
