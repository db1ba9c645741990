#include "app/window_services.h"

#include "app/start_ahead.h"

#include "access/program_log.h"
#include "config/sys_helpers.h"
#include "jobs/run_context.h"
#include "tests/ui/widget_harness.h"

#include <QBuffer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QProgressBar>
#include <QTemporaryDir>

namespace config = tandex::config;
using tandex::app::StartFontConfigRead;
using tandex::app::StartImagePluginsLoad;
using tandex::config::TWorkerThread;
using tandex::app::WindowServices;

namespace {

using WindowServicesTest = tandex::testing::WidgetTest;

TEST_F(WindowServicesTest, InstallsWindowServicesAndRemovesThemAgain) {
    {
        WindowServices services;
        ASSERT_NE(services.StatusWin(), nullptr);
        EXPECT_EQ(&config::progressSink(), services.StatusWin());
        EXPECT_EQ(services.StatusWin()->Made(), nullptr);  // made when first needed
        EXPECT_NE(dynamic_cast<tandex::ui::QtMessageSink*>(&config::messageSink()), nullptr);
        EXPECT_NE(dynamic_cast<tandex::ui::QtEventPump*>(&config::eventPump()), nullptr);
        EXPECT_EQ(config::Helpers().DpiDelta, 0);  // offscreen screens have 96 dpi
        // The error dialog is made when first asked for; the retry policy
        // counted before it is the dialog's, and its answers the service's.
        tandex::jobs::ErrorDialogServices& installed = tandex::jobs::ProgramRunContext().Errors();
        EXPECT_EQ(dynamic_cast<tandex::folders::TF_ErrorDlg*>(&installed), nullptr);
        installed.CountRetry(1);
        installed.CountRetry(1);
        tandex::folders::TF_ErrorDlg* dialog = services.ErrorDlg();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog, services.ErrorDlg());
        EXPECT_EQ(dialog->RetryCount(1), 2);
        installed.CountRetry(2);
        EXPECT_EQ(dialog->RetryCount(2), 1);
        EXPECT_EQ(installed.ErrorAnswer(), dialog->ErrorAnswer());
        EXPECT_EQ(&installed, &tandex::jobs::ProgramRunContext().Errors());
    }
    EXPECT_EQ(dynamic_cast<tandex::folders::TF_ErrorDlg*>(&tandex::jobs::ProgramRunContext().Errors()), nullptr);
    EXPECT_NE(dynamic_cast<config::SilentProgress*>(&config::progressSink()), nullptr);
    EXPECT_NE(dynamic_cast<config::RecordingMessageSink*>(&config::messageSink()), nullptr);
}

// The progress sink of a window run makes its window at the first call
// that shows something, prepared as its owner asked, and the core's calls
// reach it as they reached a window made at the start.
TEST_F(WindowServicesTest, ProgressWindowIsMadeByTheFirstCallThatShowsSomething) {
    WindowServices services;
    tandex::ui::TLazyStatusWin& lazy = *services.StatusWin();
    config::ProgressSink& sink = config::progressSink();
    int prepared = 0;
    lazy.WhenMade([&](tandex::ui::TStatusWin& window) {
        ++prepared;
        window.SetPercentMode(true);
    });
    EXPECT_FALSE(sink.cancelRequested());
    sink.hideProgress();
    EXPECT_EQ(lazy.Made(), nullptr);
    EXPECT_EQ(prepared, 0);

    sink.setTextLine(2, QStringLiteral("second"));
    tandex::ui::TStatusWin* window = lazy.Made();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(window->PercentMode());
    EXPECT_EQ(window->L_TextLine2->text(), "second");
    sink.startProgress(200);
    sink.setProgress(100);
    EXPECT_EQ(window->PBar1->value(), 50);
    sink.showProgress();
    EXPECT_TRUE(window->isVisible());
    window->fbCancelClick(window->fbCancel);
    EXPECT_TRUE(sink.cancelRequested());
    sink.hideProgress();
    EXPECT_FALSE(sink.cancelRequested());
    EXPECT_FALSE(window->isVisible());
    // Later preparations run at once; the window stays the one made.
    lazy.WhenMade([&](tandex::ui::TStatusWin&) { ++prepared; });
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(lazy.Window(), window);
}

// The font configuration read ahead, or, without a thread, by the first
// text measured: either way the text measures the same.
TEST_F(WindowServicesTest, FontConfigurationIsReadAheadOrByTheFirstText) {
    const QString text = QStringLiteral("Cancel");
    {
        TWorkerThread refused;
        TWorkerThread::RefuseStarts(1);
        EXPECT_FALSE(StartFontConfigRead(refused));
        refused.Join();  // nothing to wait for
    }
    const int width = QFontMetrics(QApplication::font()).horizontalAdvance(text);
    EXPECT_GT(width, 0);
    // Started wherever the window's libraries brought the system's font
    // configuration library along, as this platform's do.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const bool loaded = maps.readAll().contains("/libfontconfig.so");
    TWorkerThread ahead;
    EXPECT_EQ(StartFontConfigRead(ahead), loaded);
    ahead.Join();
    EXPECT_EQ(QFontMetrics(QApplication::font()).horizontalAdvance(text), width);
}

TEST_F(WindowServicesTest, BatchRunLogsMessagesAndAnswersWithTheDefaultButton) {
    QTemporaryDir tmp;
    const QString log = tmp.filePath("TDXLog.txt");
    tandex::access::FZSetLogFile(log);
    {
        WindowServices services(true);
        EXPECT_EQ(services.StatusWin(), nullptr);
        EXPECT_NE(dynamic_cast<config::SilentProgress*>(&config::progressSink()), nullptr);
        EXPECT_EQ(config::showMessage("Tandex", "Overwrite?", config::MsgKind::Question,
                                      config::mbYes | config::mbNo, config::mrNo),
                  config::mrNo);
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Tandex: Overwrite?"));
    tandex::access::FZSetLogFile(QString());
}

// The plugins' libraries mapped into this process.
bool imagePluginMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage readBackPng() {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QImage::fromData(png, "PNG");
}

// Without a thread nothing is loaded ahead and nothing is waited for; the
// first picture loads the plugins as it would have. With one, they are
// loaded once the load has been joined.
TEST_F(WindowServicesTest, ImagePluginsLoadAheadOnAThreadOrWithTheFirstPicture) {
    {
        TWorkerThread refused;
        TWorkerThread::RefuseStarts(1);
        EXPECT_FALSE(StartImagePluginsLoad(refused));
        refused.Join();
        const QImage picture = readBackPng();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixel(2, 1), QColor(Qt::red).rgb());
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats");
    if (QDir(folder).entryList(QDir::Files).isEmpty()) GTEST_SKIP() << "no image-format plugins installed";
    TWorkerThread ahead;
    ASSERT_TRUE(StartImagePluginsLoad(ahead));
    ahead.Join();
    EXPECT_TRUE(imagePluginMapped());
    // A window run's services load them too, and join the load as they go.
    { WindowServices services; }
    EXPECT_FALSE(readBackPng().isNull());
}

}  // namespace
