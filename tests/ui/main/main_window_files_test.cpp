/*
 * Tests for the main window's file commands on a temporary tree. `SetUp` writes `left/a.txt` and
 * `right/b.txt`. It also sends every `file` URL the desktop is asked to open to a `UrlCatcher`, so
 * "locate" commands are recorded rather than shown. Each test builds a window with empty panes and
 * then points its two panes at those files through `loadPanes`. After that it drives the file-name
 * menu, the line menu or the properties dialog. `TearDown` removes the URL handler again.
 */
#include "ui/main/main_window_files.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>

#include "engine/pane_stores.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/main/file_properties.h"
#include "ui/main/main_window.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

// Records the addresses handed to the desktop instead of opening them.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Every URL handed over, in the order the window sent it, so a test can count calls and
    // compare them by index.
    QList<QUrl> urls;

public slots:
    // Must be a slot: `QDesktopServices` calls the handler by the method name "open" given in
    // `setUrlHandler`, not through a pointer.
    void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

class MainWindowFilesTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Installed before any window exists, so no `openUrl` from a test can reach the real
        // desktop.
        QDesktopServicesHandler(true);
        // Both pane folders and one file in each are created fresh for every test; a failure to
        // create or open one stops the test at once.
        ASSERT_TRUE(QDir().mkpath(tmp_.filePath("left")));
        ASSERT_TRUE(QDir().mkpath(tmp_.filePath("right")));
        for (const char* name : {"left/a.txt", "right/b.txt"}) {
            QFile f(tmp_.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("text\n");
        }
    }
    // After the window is built, which starts with empty panes.
    void loadPanes(ui::TF_Main& window) {
        // The folder paths end with "/" because the pane's full path is the folder and the name
        // joined without a separator, as the copied path checked later shows.
        auto& stores = window.Document();
        stores.FilePaths[1] = tmp_.filePath("left") + "/";
        stores.FileNames[1] = "a.txt";
        stores.FilePaths[2] = tmp_.filePath("right") + "/";
        stores.FileNames[2] = "b.txt";
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        // Removed after the base teardown so the handler stays in place while the window is still
        // being torn down.
        QDesktopServicesHandler(false);
    }
    void QDesktopServicesHandler(bool on) {
        if (on)
            QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        else
            QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Lives as long as the fixture; `TearDown` unregisters it before the member is destroyed.
    UrlCatcher catcher;
};

// A file gives its folder with a trailing "/", and a folder gives itself with one. A missing file,
// a non-local FTP address and an empty path all give an empty string.
TEST_F(MainWindowFilesTest, LocateFolderOfFilesFoldersAndWhatCannotBeShown) {
    struct Case {
        QString path;
        bool folder;
        QString expected;
    } cases[] = {
        {tmp_.filePath("left/a.txt"), false, tmp_.filePath("left") + "/"},
        {tmp_.filePath("left"), true, tmp_.filePath("left") + "/"},
        {tmp_.filePath("left/gone.txt"), false, QString()},
        {QStringLiteral("ftp://user@127.0.0.1/a.txt"), false, QString()},
        {QString(), false, QString()},
    };
    // The path is streamed into the failure message so a failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(ui::LocateFolder(c.path, c.folder), c.expected) << c.path.toStdString();
}

TEST_F(MainWindowFilesTest, FileNameMenuLocatesAndCopiesThePanesFile) {
    ui::TF_Main window;
    Watch(&window);
    loadPanes(window);
    // Aims the file-name menu at the right pane, so its items act on `right/b.txt` whatever pane
    // is active.
    window.Headers().setFNMenuTarget(2);
    EXPECT_EQ(window.Headers().pmOpenContainingFolder->text(), QStringLiteral("Locate file in Explorer"));
    window.Headers().pmCopyFilePathName->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tmp_.filePath("right/b.txt"));

    // Locating hands the folder, not the file, to the desktop, and it also makes the menu's pane
    // the active one.
    window.Headers().pmOpenContainingFolder->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(tmp_.filePath("right") + "/"));
    EXPECT_EQ(window.getActivePane(window.ViewType()), 2);

    // The line menu's item locates the active pane's file.
    window.setActivePane(window.ViewType(), 1);
    // The line menu's command uses the active pane, now switched to the left one, and adds a
    // second URL.
    window.pmExploreFolderClick(nullptr);
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(tmp_.filePath("left") + "/"));

    // A file that is gone is not located.
    QFile::remove(tmp_.filePath("left/a.txt"));
    // With the file removed the command sends nothing, so the count stays at two.
    window.pmExploreFolderClick(nullptr);
    EXPECT_EQ(catcher.urls.size(), 2);
}

TEST_F(MainWindowFilesTest, RenameThroughPropertiesUpdatesThePane) {
    ui::TF_Main window;
    Watch(&window);
    loadPanes(window);
    window.setActivePane(window.ViewType(), 2);
    // The callback runs when the properties dialog opens modally: it types the new name and
    // presses OK, which lets `pmFilePropertiesClick` return.
    tandex::testing::OnNextModal([](QWidget* form) {
        auto* dlg = static_cast<ui::TfProperties*>(form);
        dlg->eName->setText(QStringLiteral("c.txt"));
        tandex::testing::PressFlatButton(form, "fbOk");
    });
    window.pmFilePropertiesClick(nullptr);
    // The rename reaches the pane's stored name, its name field and the disk, and the window is no
    // longer busy afterwards.
    EXPECT_EQ(window.Document().FileNames[2], QStringLiteral("c.txt"));
    EXPECT_TRUE(window.eFN2->text().endsWith(QStringLiteral("c.txt"))) << window.eFN2->text().toStdString();
    EXPECT_TRUE(QFile::exists(tmp_.filePath("right/c.txt")));
    EXPECT_FALSE(window.Busy());
}

}  // namespace

#include "main_window_files_test.moc"
