// The installed command-window object as the main window reaches it: the
// line popup's external-program items.

#include "ui/settings/command_window_services.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "config/app_settings.h"
#include "config/services.h"
#include "engine/pane_stores.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "tests/ui/settings/recording_program.h"
#include "ui/settings/external_programs.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using tandex::settings::TCommandWindowServices;

namespace {

// Runs against the main-window fixture. Every test routes message boxes into `sink_`, so shown
// messages can be counted and read instead of popping up.
class CommandWindowServicesTest : public tandex::testing::ComparedWindowFixture {
protected:
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        // The sink is installed after the fixture's own setup, so messages raised while a window
        // is built are recorded too.
        config::setMessageSink(&sink_);
    }
    void TearDown() override {
        // Clears the global pointer to `services_` before the fixture goes away, so no later test
        // reaches this object after it is destroyed.
        ui::setCommandWindows(nullptr);
        config::setMessageSink(nullptr);
        ComparedWindowFixture::TearDown();
    }
    // Writes `bytes` into a file in the temporary folder and returns its full path. A failed open
    // is only reported; the path is returned anyway.
    QString file(const char* name, const QByteArray& bytes) {
        QFile f(dir_.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QTemporaryDir dir_;
    config::RecordingMessageSink sink_;
    // Starts out uninstalled; the test hands it to `ui::setCommandWindows` itself, so the menu can
    // be checked both before and after.
    TCommandWindowServices services_;
};

TEST_F(CommandWindowServicesTest, LinePopupOpensTheActivePanesFileInExternalProgramOne) {
    ui::TF_Main& w = makeWindow();
    // Compares left.txt with right.txt, so each pane holds a file with a known path.
    w.TextView().loadAndCompare(3, file("left.txt", "a\n"), file("right.txt", "b\n"));
    // Makes pane 2 active, which is why the external program later receives right.txt rather than
    // left.txt.
    w.setActivePane(ui::vtText, 2);
    // Without the settings subsystem the items stay out of the menu.
    w.MenusToolbar().buildContextMenu();
    EXPECT_FALSE(w.MenusToolbar().pmOpeninexternalEditor21->isVisible());
    EXPECT_FALSE(w.MenusToolbar().pmOpeninexternalEditor22->isVisible());
    // The popup is closed before it is built again, so the second build starts from a closed menu.
    w.MenusToolbar().pmLine->close();

    ui::setCommandWindows(&services_);
    const tandex::testing::RecordingProgram program(dir_.path());
    // Only editor 1 gets a program, so item 2 keeps the generic caption checked below.
    config::AppSettings().TEExtEditor = program.path();
    w.MenusToolbar().buildContextMenu();
    EXPECT_TRUE(w.MenusToolbar().pmOpeninexternalEditor21->isVisible());
    EXPECT_TRUE(w.MenusToolbar().pmOpeninexternalEditor21->isEnabled());
    EXPECT_EQ(w.MenusToolbar().pmOpeninexternalEditor21->text(), QStringLiteral("Open file in external Editor/Viewer 1 (recorder)"));
    EXPECT_TRUE(w.MenusToolbar().pmOpeninexternalEditor22->isVisible());
    EXPECT_EQ(w.MenusToolbar().pmOpeninexternalEditor22->text(), tandex::settings::ExternalViewerCaption(2));
    std::printf("grab: %s\n", qPrintable(tandex::testing::GrabToPng(w.MenusToolbar().pmLine, QStringLiteral("LinePopup.External"))));
    w.MenusToolbar().pmLine->close();
    // Triggered after the popup is closed, as a menu click would be; the recording program then
    // reports the arguments it was started with.
    w.MenusToolbar().pmOpeninexternalEditor21->trigger();
    EXPECT_EQ(program.waitForArguments(), QStringList{dir_.filePath(QStringLiteral("right.txt"))});
    // A successful start shows no message box.
    EXPECT_TRUE(sink_.messages().empty());

    // A start that fails shows the reason in an error box.
    config::AppSettings().TEExtEditor = dir_.filePath(QStringLiteral("missing"));
    // The path now points at a file that does not exist, so starting fails and the reason goes to
    // the sink as one error message.
    w.MenusToolbar().pmOpeninexternalEditor21->trigger();
    const auto messages = sink_.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Tandex"));
    EXPECT_EQ(messages[0].kind, config::MsgKind::Error);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Could not start ") + dir_.filePath(QStringLiteral("missing")) +
                  QStringLiteral(" - Error: \nFILE_NOT_FOUND"));
}

TEST_F(CommandWindowServicesTest, WindowsOfOtherSubsystemsGoToTheirObject) {
    // Stands in for another subsystem: it claims only the About window and remembers where it was
    // asked to show it.
    struct About : ui::CommandWindowServices {
        bool Has(ui::TCommandWindow window) const override { return window == ui::cwAbout; }
        void ShowColors(QPoint, bool, std::function<void(int)>) override {}
        void ShowSettings() override {}
        void ShowSettingsPage(int, int) override {}
        void ShowAbout(QPoint pos) override { shownAt = pos; }
        QPoint shownAt;
    } about;
    // `joined` passes the About window on to `about` and keeps the shared services and the colour
    // dialog for itself.
    TCommandWindowServices joined(&about);
    EXPECT_TRUE(joined.Has(ui::cwAbout));
    EXPECT_TRUE(joined.Has(ui::cwSharedServices));
    // The colour dialog is this subsystem's own.
    EXPECT_TRUE(joined.Has(ui::cwColors));
    joined.ShowAbout(QPoint(3, 4));
    EXPECT_EQ(about.shownAt, QPoint(3, 4));
    // `services_` was built without another object, so it has no About window to offer.
    EXPECT_FALSE(services_.Has(ui::cwAbout));
    EXPECT_TRUE(services_.Has(ui::cwSharedServices));
}

}  // namespace
