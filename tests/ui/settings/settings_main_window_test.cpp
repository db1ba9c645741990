// The settings dialog as the main window opens, waits for and closes it:
// Ctrl+S, the status labels, the editing question, the window's close,
// help, colour scheme, and the buttons that call back into the window.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QTimer>
#include <functional>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "engine/rows.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/settings/settings_dialog_fixture.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/print_seams.h"

namespace config = tandex::config;
namespace ui = tandex::ui;
namespace settings = tandex::settings;
using settings::TF_SettingsNew;
using tandex::testing::PressFlatButton;

namespace {

// Stands in for the help services and keeps every topic it is asked for, in order, so a test can
// compare the whole sequence; theme and close requests do nothing.
class RecordingHelp : public ui::HelpServices {
public:
    void ShowHelpTopic(const QString& topic) override { topics << topic; }
    void ApplyTheme() override {}
    void CloseHelp() override {}
    QStringList topics;
};

// Installs help_ as the help service for each test and removes it again before the base teardown
// runs, so nothing reaches help_ after this fixture's members start to go away.
class SettingsMainWindowTest : public tandex::testing::SettingsDialogFixture {
protected:
    void SetUp() override {
        SettingsDialogFixture::SetUp();
        ui::setHelp(&help_);
    }
    void TearDown() override {
        ui::setHelp(nullptr);
        SettingsDialogFixture::TearDown();
    }
    // Builds the main window, writes two two-line files that differ only in their second line and
    // compares them, then waits until the window is active so that key clicks such as Ctrl+S reach
    // it.
    ui::TF_Main& loadPair() {
        ui::TF_Main& w = makeWindow();
        w.TextView().loadAndCompare(3, file("left.txt", "one\ntwo\n"), file("right.txt", "one\nthree\n"));
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    // Writes text into the fixture's temporary folder and returns the path. An open failure is
    // only a non-fatal expectation, so the path still comes back. The QFile closes when it leaves
    // scope, so the bytes are on disk before loadAndCompare reads them.
    QString file(const char* name, const QByteArray& text) {
        const QString path = tmp_.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Runs look on the open dialog once the caller waits for it, then
    // cancels it as the user would.
    static void whileOpen(std::function<void(TF_SettingsNew&)> look) {
        // The 20 ms single shot is queued before the caller's blocking action and fires inside
        // that action's wait for the dialog. If no dialog is open by then, look never runs, the
        // captured values keep their starting values, and the caller's expectations report it.
        QTimer::singleShot(20, [look] {
            TF_SettingsNew* d = settings::F_SettingsNew();
            if (!d) return;
            look(*d);
            PressFlatButton(d, "fbCancel");
        });
    }
    // Delivers pending deleteLater events, so the dialog closed last is really destroyed before
    // F_SettingsNew is asked again or the next case starts.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    RecordingHelp help_;
};

TEST_F(SettingsMainWindowTest, CancelRemembersPageAndPlaceAndCtrlSReopensThere) {
    ui::TF_Main& w = loadPair();
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    TF_SettingsNew* d = settings::F_SettingsNew();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_FALSE(w.ControlsEnabled());
    // Page 7 and the position 123,45 are values that differ from the defaults, so the checks after
    // Cancel show that both were stored and not left as they were.
    d->TV_Select->setCurrentItem(d->nodeOfPage(7));
    d->move(123, 45);
    PressFlatButton(d, "fbCancel");
    EXPECT_EQ(settings::F_SettingsNew(), nullptr);
    EXPECT_TRUE(w.ControlsEnabled());
    const auto& s = config::AppSettings();
    EXPECT_EQ(s.SUSettingPage, 7);
    EXPECT_EQ(s.SFL, 123);
    EXPECT_EQ(s.SFT, 45);
    // Without this the deferred delete of the first dialog could still be pending when Ctrl+S asks
    // for the next one.
    settle();

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    d = settings::F_SettingsNew();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->SelectedPage(), 7);
    EXPECT_EQ(d->pos(), QPoint(123, 45));
    // Escape is "Cancel" too.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(settings::F_SettingsNew(), nullptr);
    EXPECT_TRUE(w.ControlsEnabled());
}

TEST_F(SettingsMainWindowTest, StatusLabelsOpenTheirPageWithThePulseAndReturnOnceItCloses) {
    ui::TF_Main& w = loadPair();
    struct Case {
        QLabel* label;
        int page;
        int target;
    };
    // Each case names the label to double-click, the page the dialog must open on and the
    // pulseTarget it must pulse.
    const Case cases[] = {{w.lSimLevel, 9, 1}, {w.L_HiddenLn, 6, 2}};
    for (const Case& c : cases) {
        int page = -1, target = -1;
        bool pulsing = false, disabled = false;
        whileOpen([&](TF_SettingsNew& d) {
            page = d.SelectedPage();
            target = d.pulseTarget;
            pulsing = d.timColor->isActive();
            disabled = !w.ControlsEnabled();
        });
        // The double click at (2,2) lands inside the label. It returns only after whileOpen's
        // timer has read the dialog and cancelled it, which is why the results can be checked
        // right after.
        QTest::mouseDClick(c.label, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(settings::F_SettingsNew(), nullptr) << c.page;
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(target, c.target);
        EXPECT_TRUE(pulsing);
        EXPECT_TRUE(disabled);
        EXPECT_TRUE(w.ControlsEnabled());
        settle();
    }
}

// A page asked for from a modal window (the FTP browser's "New...") opens
// modal over it, so that it is in front and takes the keys; closed, it
// leaves the main window's controls as the work that holds them left them.
TEST_F(SettingsMainWindowTest, APageAskedForFromAModalWindowOpensOverIt) {
    ui::TF_Main& w = loadPair();
    // The folder window's run holds the main window while its browser is up.
    w.disableUI();
    QDialog browser(&w);
    browser.setWindowTitle(" Browse folders on FTP Server ");
    bool modalOver = false, heldAfter = false;
    // With the browser as context, the timer runs inside browser.exec(), while the browser is the
    // active modal widget. whileOpen's own timer then fires inside ShowSettingsPage's wait.
    QTimer::singleShot(0, &browser, [&] {
        whileOpen([&](TF_SettingsNew& d) {
            modalOver = d.isModal() && QApplication::activeModalWidget() == &d && d.SelectedPage() == 13;
        });
        ui::commandWindows().ShowSettingsPage(13, 0);
        // The hold from disableUI above must outlast the dialog: closing the settings page must
        // not re-enable controls that other work still holds.
        heldAfter = !w.ControlsEnabled();
        browser.reject();
    });
    browser.exec();
    EXPECT_TRUE(modalOver);
    EXPECT_TRUE(heldAfter);
    // Releases the hold taken above; otherwise the second part would start with the controls still
    // disabled.
    w.enableUI();
    settle();
    // Opened from the main window itself, it stays a window beside it.
    whileOpen([&](TF_SettingsNew& d) { modalOver = d.isModal(); });
    ui::commandWindows().ShowSettingsPage(13, 0);
    EXPECT_FALSE(modalOver);
    EXPECT_TRUE(w.ControlsEnabled());
}

TEST_F(SettingsMainWindowTest, EditingQuestionsYesOpensTheEditorPageAndReturnsOnCancel) {
    ui::TF_Main& w = loadPair();
    // With editing off, a typed key raises the "Editing disabled!" question instead of changing
    // the text.
    config::AppSettings().TEEnabled = false;
    // Row 1, column 0 is read before the key press, so the check after Cancel can prove that the
    // key was not typed into it.
    const QString before = window_->Rows().RowPlainText(1, 0);
    int page = -1, target = -1;
    whileOpen([&](TF_SettingsNew& d) {
        page = d.SelectedPage();
        target = d.pulseTarget;
    });
    QChar key(u'z');
    // The question's "Yes" opens the settings dialog from inside FormKeyPress, so whileOpen reads
    // and cancels it before this call returns.
    w.Keys().FormKeyPress(nullptr, key);
    // The recording sink answers the question with its default, "Yes".
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].caption, QStringLiteral(" Editing disabled! "));
    EXPECT_EQ(page, 6);
    EXPECT_EQ(target, 3);
    EXPECT_EQ(settings::F_SettingsNew(), nullptr);
    // Cancelled: editing stays off and nothing was typed.
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), before);
    EXPECT_TRUE(w.ControlsEnabled());
}

TEST_F(SettingsMainWindowTest, ClosingTheMainWindowCancelsTheDialogFirst) {
    ui::TF_Main& w = loadPair();
    w.BB_SETINGSClick(nullptr);
    ASSERT_NE(settings::F_SettingsNew(), nullptr);
    settings::F_SettingsNew()->SelectPage(4, 0);
    // close() is refused while the dialog is open: the dialog is cancelled first, which also
    // stores its page, and the close is left pending.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(settings::F_SettingsNew(), nullptr);
    EXPECT_EQ(config::AppSettings().SUSettingPage, 4);
    EXPECT_TRUE(w.isVisible());
    // The close comes back by itself and now goes through.
    w.firePendingJobs();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.FormClosed());
}

// F1 gives the topic of the dialog's current page while the dialog is open, and the main window's
// own topic once it has been cancelled, in that order.
TEST_F(SettingsMainWindowTest, HelpCommandOpensThePagesTopicWhileTheDialogIsOpen) {
    ui::TF_Main& w = loadPair();
    QAction* help = w.findChild<QAction*>(QStringLiteral("Help2"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    w.BB_SETINGSClick(nullptr);
    settings::F_SettingsNew()->SelectPage(2, 0);
    help->trigger();
    settings::F_SettingsNew()->fbCancelClick();
    help->trigger();
    EXPECT_EQ(help_.topics, (QStringList{QStringLiteral("Settings: General -> Backups"),
                                         QStringLiteral("Welcome to Tandex")}));
}

// The GUI style and icon sets are set before the dialog opens. Switching COSetIdx to 0 afterwards
// and reapplying the scheme must recolour the title panel of the dialog that is already open.
TEST_F(SettingsMainWindowTest, ColourSchemeChangeReachesTheOpenDialog) {
    ui::TF_Main& w = loadPair();
    auto& s = config::AppSettings();
    s.GSGUIStyle = 1;
    w.loadIconSets();
    w.BB_SETINGSClick(nullptr);
    TF_SettingsNew* d = settings::F_SettingsNew();
    ASSERT_NE(d, nullptr);
    s.COSetIdx = 0;
    w.applyColorScheme();
    const QColor title = d->P_Title->palette().color(QPalette::Window);
    // The palette colour is packed with red in the low byte, green in the middle and blue in the
    // high byte, and compared with the set's entry masked to 24 bits. For example, red 0x12, green
    // 0x34, blue 0x56 pack to 0x563412.
    EXPECT_EQ(quint32(title.red() | (title.green() << 8) | (title.blue() << 16)),
              s.ColorSets[0][config::TBEndCol] & 0xFFFFFF);
}

TEST_F(SettingsMainWindowTest, PageButtonsCallTheMainWindowsCommands) {
    // The colour dialog itself is the joined object's own; only its call is
    // recorded here.
    struct Joined : settings::TCommandWindowServices {
        void ShowColors(QPoint, bool shortcutsOn, std::function<void(int)>) override { calls << shortcutsOn; }
        QList<bool> calls;
    } joined;
    // The alias is the object installed as command windows, so its calls list shows what the
    // Colours button reached.
    auto& colors = joined;
    ui::setCommandWindows(&joined);
    struct Folders : ui::FolderViewServices {
        bool Execute(bool showOptions, int mode) override {
            runs << QStringLiteral("%1 %2 %3").arg(showOptions).arg(mode).arg(dialogEnabled());
            return true;
        }
        // Read while Execute runs, so the recorded run shows whether the dialog was disabled
        // during the options.
        static bool dialogEnabled() { return settings::F_SettingsNew()->isEnabled(); }
        QStringList runs;
    } folders;
    ui::setFolderView(&folders);

    ui::TF_Main& w = loadPair();
    QStringList fontTitles;
    // Returning false declines every font, so nothing changes and only the dialog titles are
    // recorded.
    w.FontDialogHook = [&](QFont&, const QString& title) {
        fontTitles << title;
        return false;
    };
    w.BB_SETINGSClick(nullptr);
    TF_SettingsNew* d = settings::F_SettingsNew();
    ASSERT_NE(d, nullptr);
    d->SelectPage(5, 0);
    // The three page-5 buttons are pressed in order: both font dialogs must come in that order,
    // and the colour call exactly once.
    for (const char* button : {"BB_Font", "BB_PrnFont", "BB_Colors"}) PressFlatButton(d, button);
    EXPECT_EQ(fontTitles, (QStringList{QStringLiteral(" Select Display Font "), QStringLiteral(" Select Printer Font ")}));
    ASSERT_EQ(colors.calls.size(), 1);
    d->SelectPage(8, 0);
    PressFlatButton(d, "fbQFCOpts");
    // Disabled while the options run, enabled again after.
    EXPECT_EQ(folders.runs, QStringList{QStringLiteral("1 1112 0")});
    EXPECT_TRUE(d->isEnabled());
    d->fbCancelClick();
    // Puts back the services changed above, so later tests get the fixture's command windows and
    // no folder view.
    ui::setFolderView(nullptr);
    ui::setCommandWindows(&services_);
}

}  // namespace
