// The about box offscreen: one at a time, its place for the run, its timer,
// keys, links and look, opened from the main window's title and menu.

#include "ui/help/about_box.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/command_windows.h"
#include "ui/main/flat_button.h"
#include "ui/main/main_window.h"

namespace config = tandex::config;
namespace ui = tandex::ui;
using namespace tandex::help;

namespace {

// Takes the addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed to open, in the order it came.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler calls this by its name "open", so it has to remain a slot
    // with that name.
    void open(const QUrl& url) { urls << url; }
};

// Builds on the main window fixture, resets the shared about state around each test and sends
// every link scheme to urls_ so that nothing reaches the desktop.
class AboutBoxTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // AboutState is shared by every box, so it is reset here to drop any pointer or kept
        // position left over from an earlier test.
        AboutState() = TAboutState();
        for (const char* scheme : {"mailto", "http", "https", "ftp"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &urls_, "open");
    }
    void TearDown() override {
        for (const char* scheme : {"mailto", "http", "https", "ftp"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        ui::setCommandWindows(nullptr);
        // A box still open is deleted before the state is reset, since the state holds the only
        // pointer to it.
        delete AboutState().ProgrammInfo;
        AboutState() = TAboutState();
        // The main window goes after the command windows are unset, so nothing keeps a pointer to
        // it.
        main_.reset();
        MainWindowFixture::TearDown();
    }
    // ShowProgrammInfo either makes a box or reuses the open one; the state's pointer is returned,
    // and it may be null.
    TProgrammInfo* open(QPoint pos = {150, 120}) {
        ShowProgrammInfo(nullptr, pos);
        TProgrammInfo* box = AboutState().ProgrammInfo;
        if (box) Watch(box);
        return box;
    }
    // Counts visible top-level about boxes, so a test can check that a second opening made no new
    // one.
    static int openBoxes() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TProgrammInfo*>(w) && w->isVisible()) ++n;
        return n;
    }
    // Fires the minute's timer now.
    static void expire(TProgrammInfo* box) {
        // The QPointer turns null when the box is deleted, so QTRY_VERIFY waits until the deferred
        // delete has happened.
        QPointer<TProgrammInfo> watched(box);
        // Restarting the timer with 0 ms makes its timeout come on the next pass of the event loop
        // instead of after the minute.
        box->Timer1->start(0);
        QTRY_VERIFY(watched.isNull());
    }
    ui::TF_Main& makeMain() {
        QDir().mkpath(config::PrgDir().GetProgramFolder());
        // The archive that TANDEX_RESOURCE_ARCHIVE names is copied into the program folder as
        // TandexRes.zipx before the window is built.
        EXPECT_TRUE(QFile::copy(TANDEX_RESOURCE_ARCHIVE, config::PrgDir().GetProgramFolder() + "TandexRes.zipx"));
        main_ = std::make_unique<ui::TF_Main>();
        Watch(main_.get());
        main_->resize(900, 600);
        main_->move(100, 80);
        main_->show();
        // Runs the window's queued jobs now, so it is fully set up before the test clicks it.
        main_->firePendingJobs();
        return *main_;
    }

    UrlRecorder urls_;
    std::unique_ptr<ui::TF_Main> main_;
};

TEST_F(AboutBoxTest, OneBoxAtATimeThatClosesByItsTimerAndReopensInPlace) {
    TProgrammInfo* box = open();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), " About Tandex ");
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->Timer1->interval(), 60000);
    EXPECT_TRUE(box->Timer1->isActive());
    EXPECT_EQ(box->pos(), QPoint(150, 120));
    // Equal minimum and maximum sizes mean the box cannot be resized.
    EXPECT_EQ(box->minimumSize(), box->maximumSize());

    // A second open with another place returns the same box, and only one box is visible.
    open({300, 300});
    EXPECT_EQ(AboutState().ProgrammInfo, box);
    EXPECT_EQ(openBoxes(), 1);

    // The place the box has when it closes is kept: the next open ignores its own (10, 10) and
    // comes up at (210, 170).
    box->move(210, 170);
    expire(box);
    EXPECT_EQ(AboutState().ProgrammInfo, nullptr);
    EXPECT_EQ(openBoxes(), 0);
    TProgrammInfo* again = open({10, 10});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pos(), QPoint(210, 170));
}

TEST_F(AboutBoxTest, EnterEscapeAndOkCloseLikeOk) {
    // Each closer is expected to clear the state's pointer at once and delete the box later, just
    // as Ok does.
    const std::pair<const char*, std::function<void(TProgrammInfo*)>> closers[] = {
        {"Enter", [](TProgrammInfo* b) { QTest::keyClick(b, Qt::Key_Return); }},
        {"keypad Enter", [](TProgrammInfo* b) { QTest::keyClick(b, Qt::Key_Enter); }},
        {"Escape", [](TProgrammInfo* b) { QTest::keyClick(b, Qt::Key_Escape); }},
        {"Ok", [](TProgrammInfo* b) { QTest::mouseClick(b->fbOk, Qt::LeftButton); }},
        {"window manager", [](TProgrammInfo* b) { b->close(); }},
    };
    for (const auto& [name, close] : closers) {
        TProgrammInfo* box = open();
        ASSERT_NE(box, nullptr) << name;
        QPointer<TProgrammInfo> watched(box);
        close(box);
        EXPECT_EQ(AboutState().ProgrammInfo, nullptr) << name;
        // Deletion is deferred, so this waits for the QPointer to turn null instead of checking it
        // at once.
        QTRY_VERIFY2(watched.isNull(), name);
    }
}

TEST_F(AboutBoxTest, AddInfoSplitsAtCarriageReturns) {
    // A trailing CR adds no empty last line, while two CRs in a row give an empty line between a
    // and b.
    const std::pair<QString, QStringList> cases[] = {
        {"a\rb\r", {"a", "b"}},
        {"one line", {"one line"}},
        {"a\r\rb", {"a", "", "b"}},
    };
    for (const auto& [text, lines] : cases) {
        TProgrammInfo box;
        box.SetAddInfo("Special thanks to:", text);
        EXPECT_EQ(box.lAddInfo->text(), "Special thanks to:");
        EXPECT_EQ(box.mAddInfo->toPlainText().split('\n'), lines) << text.toStdString();
    }
    // The main window's credits: two lines, no person.
    TProgrammInfo* shown = open();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->lAddInfo->text(), "Special thanks to:");
    EXPECT_EQ(shown->mAddInfo->toPlainText().split('\n').size(), 2);
}

TEST_F(AboutBoxTest, LinksOpenOnlyTheirOwnKindOfAddressAndEmptyOnesHide) {
    // A ftp homepage, an e-mail address and a https help desk address are set; all six labels
    // show.
    AboutState().Addresses = {"ftp://example.org/", "support@example.org", "https://example.org/desk"};
    config::AppSettings().GSGUIStyle = 0;
    TProgrammInfo* box = open();
    ASSERT_NE(box, nullptr);
    tandex::testing::GrabToPng(box, "about-box-links-classic");
    for (QLabel* l : {box->lHomepage, box->lHomepageAddr, box->lEMail, box->lEMailAddr, box->lHelpDesk,
                      box->lHelpDeskAddr})
        EXPECT_TRUE(l->isVisible()) << l->objectName().toStdString();

    // Only the e-mail and the help desk reach the handler; the ftp homepage is clicked too, but
    // the list holds just two addresses.
    QTest::mouseClick(box->lEMailAddr, Qt::LeftButton);
    box->lHomepageAddrClick();
    box->lHelpDeskAddrClick();
    const QString version = config::GetProgramVersion();
    ASSERT_EQ(urls_.urls.size(), 2);
    EXPECT_EQ(urls_.urls[0].toString(QUrl::FullyEncoded),
              "mailto:support@example.org?subject=Tandex%20Version%20" + version + "&Body=Your%20Message%20Text");
    EXPECT_EQ(urls_.urls[1], QUrl("https://example.org/desk"));
    box->fbOkClick();

    // The build's own addresses are empty: no link shows.
    AboutState().Addresses = BuildAboutAddresses();
    EXPECT_EQ(AboutState().Addresses.EMail, "");
    box = open();
    ASSERT_NE(box, nullptr);
    for (QLabel* l : {box->lHomepage, box->lHomepageAddr, box->lEMail, box->lEMailAddr, box->lHelpDesk,
                      box->lHelpDeskAddr})
        EXPECT_FALSE(l->isVisible()) << l->objectName().toStdString();
}

TEST_F(AboutBoxTest, VersionDateAndPanelColourOfEachLook) {
    // Style 1 expects a white panel and a flat Ok button, and style 0 a cream panel with a raised
    // one.
    const std::pair<int, QColor> looks[] = {{1, QColor(255, 255, 255)}, {0, QColor(255, 245, 198)}};
    for (const auto& [style, colour] : looks) {
        config::AppSettings().GSGUIStyle = style;
        TProgrammInfo box;
        EXPECT_EQ(box.P_Info->palette().color(QPalette::Window), colour) << style;
        EXPECT_EQ(box.fbOk->Flat(), style > 0);
    }
    TProgrammInfo box;
    EXPECT_EQ(box.InfoVers->text(), "Version " + config::GetProgramVersion());
    // The release date must read as two digits, a capitalised three-letter month and a four-digit
    // year, joined by dashes.
    EXPECT_TRUE(QRegularExpression("^Release date: \\d\\d-[A-Z][a-z][a-z]-\\d{4}$")
                    .match(box.InfoDate->text())
                    .hasMatch())
        << box.InfoDate->text().toStdString();
    EXPECT_EQ(box.InfoPrgTitle->text(), "Tandex");
    EXPECT_TRUE(box.InfoPrgTitle->font().bold());
}

TEST_F(AboutBoxTest, MainWindowTitleAndMenuOpenTheBoxAtItsDefaultPlace) {
    ui::TF_Main& main = makeMain();
    TAboutServices about(&main);
    ui::setCommandWindows(&about);
    QAction* item = main.findChild<QAction*>("About1");
    ASSERT_NE(item, nullptr);
    // The Help menu shows the windows that are installed as it opens.
    for (QMenu* menu : main.findChildren<QMenu*>())
        if (menu->actions().contains(item)) emit menu->aboutToShow();
    EXPECT_TRUE(item->isVisible());

    // A click on the application title label in the menu toolbar opens the box.
    QTest::mouseClick(main.MenusToolbar().L_AppTitle, Qt::LeftButton);
    TProgrammInfo* box = AboutState().ProgrammInfo;
    ASSERT_NE(box, nullptr);
    Watch(box);
    // A probe of the box's size is placed at (0, -1) and given to defaultFormPos; the box is
    // expected at the place that call returns.
    QWidget probe;
    probe.resize(box->size());
    probe.move(0, -1);
    EXPECT_EQ(box->pos(), main.defaultFormPos(&probe));
    EXPECT_FALSE(box->imgLogo->pixmap().isNull());
    // A short wait lets the box paint before it is saved as an image.
    QTest::qWait(50);
    tandex::testing::GrabToPng(box, "about-box");

    // The menu item with a box already open reuses that box.
    item->trigger();
    EXPECT_EQ(AboutState().ProgrammInfo, box);
    EXPECT_EQ(openBoxes(), 1);
}

}  // namespace

#include "about_box_test.moc"
