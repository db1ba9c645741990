// The browser against servers on 127.0.0.1 and zips made by zip: listing,
// picking, the message panel, aborting a connect, and the file commands
// (save as, rename, delete, extract and browse).

#include "ui/folders/fzd_browser.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "access/access_slots.h"
#include "access/cloud_files.h"
#include "access/error_texts.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/widget_harness.h"
#include "ui/main/command_windows.h"
#include "ui/main/qt_services.h"

using namespace tandex::folders;
namespace acc = tandex::access;
namespace config = tandex::config;
using tandex::testing::LocalServer;
using tandex::testing::OnNextModal;
using tandex::testing::PressFlatButton;

namespace {

// Records every message through the base sink and returns a preset answer, mrNo unless a case
// changes it, so question boxes get a scripted reply.
class AnsweringSink : public config::RecordingMessageSink {
public:
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return answer;
    }
    int answer = config::mrNo;
};

// Returns "<missing>" when the file cannot be opened, so a comparison with expected bytes fails
// instead of matching an empty result.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders, taken from the part before the last '/', first. The ASSERT inside
// leaves only this helper, not the calling case.
void writeFile(const QString& name, const QByteArray& data) {
    QDir().mkpath(name.left(name.lastIndexOf('/')));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Waits at most 30 seconds and returns only standard output. The working folder decides the member
// names zip stores, since they are relative to it.
QString run(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns column 0 of the top-level rows, in the order the listing shows them.
QStringList captions(const TF_FZD_Browser& b) {
    QStringList out;
    for (int i = 0; i < b.LV_FZDir->topLevelItemCount(); ++i) out << b.LV_FZDir->topLevelItem(i)->text(0);
    return out;
}

// The settings dialog's FTP page, as far as the browser sees it: "New..."
// opens it and the user makes profile 0 for the test server.
class ProfilePage : public tandex::ui::CommandWindowServices {
public:
    // Only the settings and shared-services windows are reported present; every other window is
    // reported absent.
    bool Has(tandex::ui::TCommandWindow window) const override {
        return window == tandex::ui::cwSettings || window == tandex::ui::cwSharedServices;
    }
    // Stands in for the launcher: it records the kind and the content of the given file, such as
    // "3:top member\n", and returns an empty text.
    QString RunExternalProgram(int kind, const QString& path) override {
        runs << QString::number(kind) + ":" + QString::fromUtf8(readAll(path));
        return {};
    }
    QStringList runs;
    void ShowColors(QPoint, bool, std::function<void(int)>) override {}
    void ShowSettings() override {}
    // Records page * 10 + pointer, writes profile 0 for the test server as the user would, then
    // runs whileOpen while the page counts as open.
    void ShowSettingsPage(int page, int pointer) override {
        pages << page * 10 + pointer;
        tandex::testing::UseLocalFtpProfile(port);
        if (whileOpen) whileOpen();
    }
    // What the user does while the page is up.
    std::function<void()> whileOpen;
    void ShowAbout(QPoint) override {}
    QList<int> pages;
    int port = 0;
};

// The FTP tree and its server live for the whole suite. Each case gets cleared settings, a message
// sink and event pump, a new browser and its own zip.
class BrowserTest : public tandex::testing::WidgetTest {
protected:
    static void SetUpTestSuite() {
        base_ = std::make_unique<QTemporaryDir>();
        const QString b = base_->path();
        // z.bin holds 70000 bytes, and the save-as case compares all of them. sub is left empty,
        // so listing it gives only "..".
        writeFile(b + "/ftp/dir/a.txt", "hello from ftp\n");
        writeFile(b + "/ftp/dir/b.c", "int b;\n");
        writeFile(b + "/ftp/dir/z.bin", QByteArray(70000, 'z'));
        QDir().mkpath(b + "/ftp/dir/sub");
        // The server serves base/ftp with the account given as u:p, which matches the u@ in the
        // expected addresses.
        ftp_ = std::make_unique<LocalServer>(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            b + "/ftp", "--user", "u:p"});
    }
    static void TearDownTestSuite() {
        // The server is stopped before the folder it serves is removed.
        ftp_.reset();
        base_.reset();
    }

    void SetUp() override {
        // A port of 0 means the shared server did not come up, and every case depends on it.
        ASSERT_GT(ftp_->port(), 0);
        config::setMessageSink(&sink_);
        config::setEventPump(&pump_);
        auto& s = config::AppSettings();
        // The settings are global and other cases fill them, so every FTP profile and archive
        // history is cleared before profile 0 is made again.
        for (auto& p : s.FTPProfile) p.clear();
        for (auto& z : s.ZIPFiles) z.clear();
        s.FTPProfIdx = 0;
        tandex::testing::UseLocalFtpProfile(ftp_->port());
        browser_ = std::make_unique<TF_FZD_Browser>();
        Watch(browser_.get());
        // A zip of its own per test: the file commands change it.
        const QString w = dir_.path();
        writeFile(w + "/src/top.txt", "top member\n");
        writeFile(w + "/src/sub/n.txt", QByteArray(5000, 'n'));
        writeFile(w + "/in/in.txt", "inner\n");
        // inner.zip is built first, from inside "in" so its member is the bare in.txt. It is then
        // stored in z.zip next to top.txt and the sub folder, which the nested-archive case relies
        // on.
        run("zip", {"-q", w + "/src/inner.zip", "in.txt"}, w + "/in");
        run("zip", {"-qr", w + "/z.zip", "top.txt", "sub", "inner.zip"}, w + "/src");
        zip_ = w + "/z.zip";
        ASSERT_TRUE(QFile::exists(zip_));
    }
    void TearDown() override {
        browser_.reset();
        WidgetTest::TearDown();
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
        acc::FZSetFtpSiteHooks({}, {});
        acc::FZClearFaults();
        acc::FZSetCloudGranted(false);
        // After the hooks, faults and cloud grant are reset, no access slot may remain open. For
        // this reason, cases that confirm close the browser's OpenSlot themselves.
        QString open;
        acc::FZOpenSlotsText(false, open);
        EXPECT_TRUE(open.contains("No open files")) << open.toStdString();
    }

    // Runs the browser in mode from location; action sees it shown.
    bool browse(int mode, const QString& location, std::function<void(TF_FZD_Browser&)> action) {
        // Execute reads Location as its start place. The action is queued to run once the modal
        // dialog shows, and the result returned is Execute's.
        browser_->Location = location;
        OnNextModal([this, action](QWidget*) { action(*browser_); });
        return browser_->Execute(mode);
    }
    void select(const QString& caption) {
        // Sets the current row and calls the click handler as a mouse click would, which fills
        // eFilename.
        QTreeWidgetItem* item = browser_->FindItem(caption);
        ASSERT_TRUE(item) << caption.toStdString();
        browser_->LV_FZDir->setCurrentItem(item);
        browser_->LV_FZDirClick(item);
    }

    static inline std::unique_ptr<QTemporaryDir> base_;
    static inline std::unique_ptr<LocalServer> ftp_;
    QTemporaryDir dir_;
    QString zip_;
    AnsweringSink sink_;
    tandex::ui::QtEventPump pump_;
    std::unique_ptr<TF_FZD_Browser> browser_;
};

TEST_F(BrowserTest, FtpFileIsPickedThroughFoldersAndTheFilter) {
    const bool ok = browse(1, QString(), [this](TF_FZD_Browser& b) {
        EXPECT_EQ(b.windowTitle(), " Browse files on FTP Server ");
        EXPECT_TRUE(captions(b).contains("dir"));
        // Double-clicking a folder enters it and lists "..", then the folder, then the files by
        // name.
        b.LV_FZDirDblClick(b.FindItem("dir"));
        EXPECT_EQ(captions(b), (QStringList{"..", "sub", "a.txt", "b.c", "z.bin"}));
        EXPECT_TRUE(b.fbDirUp->Enabled());
        // OK stays off until a file is chosen.
        EXPECT_FALSE(b.fbOk->Enabled());
        b.E_FileMask->setText("*.txt;*.c");
        // The mask takes effect only on fbEnterClick: z.bin drops out while the folder stays.
        b.fbEnterClick();
        EXPECT_EQ(captions(b), (QStringList{"..", "sub", "a.txt", "b.c"}));
        select("a.txt");
        EXPECT_EQ(b.eFilename->text(), "/dir/a.txt");
        EXPECT_TRUE(b.fbOk->Enabled());
        tandex::testing::GrabToPng(&b, "browser-ftp-files");
        // A double click confirms once its timer fires.
        b.LV_FZDirDblClick(b.FindItem("a.txt"));
        // A double click on a file arms Timer1 for 100 ms instead of closing at once. Calling
        // Timer1Timer here stands for the timer firing, which confirms the pick.
        EXPECT_TRUE(b.Timer1->isActive());
        EXPECT_EQ(b.Timer1->interval(), 100);
        b.Timer1Timer();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(browser_->GetSelectedPath(), QString("ftp://u@127.0.0.1/dir/a.txt"));
    // The browser keeps its connection slot after OK. std::exchange closes it and leaves FZNoSlot,
    // so the open-slot check in TearDown passes.
    ASSERT_NE(browser_->OpenSlot, acc::FZNoSlot);
    acc::FZClose(std::exchange(browser_->OpenSlot, acc::FZNoSlot));
}

TEST_F(BrowserTest, FtpFolderPickStartsAtItsFolderAndGoesUp) {
    // In mode 2 the start location shows as its path, and OK is on without any row selected.
    const bool ok = browse(2, QString("ftp://u@127.0.0.1/dir/sub/"), [](TF_FZD_Browser& b) {
        EXPECT_EQ(b.eFilename->text(), "/dir/sub/");
        EXPECT_TRUE(b.fbOk->Enabled());
        // Going up relists the parent: /dir/ with its one subfolder.
        b.fbDirUpClick();
        EXPECT_EQ(b.eFilename->text(), "/dir/");
        EXPECT_EQ(captions(b), (QStringList{"..", "sub"}));
        PressFlatButton(&b, "fbOk");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(browser_->GetSelectedPath(), QString("ftp://u@127.0.0.1/dir/"));
    acc::FZClose(std::exchange(browser_->OpenSlot, acc::FZNoSlot));
}

// A start location that names the server's port, beside a profile that
// names another: every folder is listed there, and the pick keeps it.
TEST_F(BrowserTest, AStartLocationThatNamesItsPortIsBrowsedThere) {
    // The profile points at a port with no listener, so any listing that used the profile would
    // fail. Every listing succeeding shows that the port in the start location is used, and the
    // pick keeps it.
    const tandex::testing::ClosedPort refusing;
    tandex::testing::UseLocalFtpProfile(refusing.port());
    const QString site = QString("ftp://u@127.0.0.1:%1").arg(ftp_->port());
    const bool ok = browse(2, site + "/dir/", [this](TF_FZD_Browser& b) {
        EXPECT_EQ(captions(b), (QStringList{"..", "sub"}));
        b.LV_FZDirDblClick(b.FindItem("sub"));
        EXPECT_EQ(b.eFilename->text(), "/dir/sub/");
        EXPECT_EQ(captions(b), QStringList{".."});
        b.fbDirUpClick();
        EXPECT_EQ(captions(b), (QStringList{"..", "sub"}));
        select("sub");
        PressFlatButton(&b, "fbOk");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(browser_->GetSelectedPath(), site + "/dir/sub/");
    acc::FZClose(std::exchange(browser_->OpenSlot, acc::FZNoSlot));
}

TEST_F(BrowserTest, MessagesInsteadOfListings) {
    // The panel's text counts only while the panel is visible; otherwise this returns an empty
    // text.
    auto shown = [](TF_FZD_Browser& b) { return b.P_Error->isVisible() ? b.L_Error->text() : QString(); };
    // No profile: "New..." flashes.
    config::AppSettings().FTPProfile[0].clear();
    EXPECT_FALSE(browse(1, QString(), [&](TF_FZD_Browser& b) {
        EXPECT_TRUE(shown(b).startsWith("Missing FTP profile!")) << shown(b).toStdString();
        EXPECT_EQ(b.Timer1Tag, 1);
        b.reject();
    }));
    // An archive mode without any archive: "..." flashes.
    EXPECT_FALSE(browse(4, QString(), [&](TF_FZD_Browser& b) {
        EXPECT_TRUE(shown(b).startsWith("No archive selected!")) << shown(b).toStdString();
        EXPECT_EQ(b.Timer1Tag, 2);
        // Tag 2 flashes the "..." button: each Timer1Timer call toggles its caption between "..."
        // and empty.
        b.Timer1Timer();
        EXPECT_EQ(b.fbBrowse->Caption(), "");
        b.Timer1Timer();
        EXPECT_EQ(b.fbBrowse->Caption(), "...");
        b.reject();
    }));
    // With a history the location's own complaint.
    config::AppSettings().ZIPFiles[0] = dir_.filePath("plain.txt");
    EXPECT_FALSE(browse(4, dir_.filePath("plain.txt"), [&](TF_FZD_Browser& b) {
        EXPECT_TRUE(shown(b).contains("is not an associated archive file!")) << shown(b).toStdString();
        b.reject();
    }));
    // The cloud without a grant.
    acc::FZSetCloudGranted(false);
    EXPECT_FALSE(browse(7, QString(), [&](TF_FZD_Browser& b) {
        EXPECT_TRUE(shown(b).contains("no permission to access your Dropbox")) << shown(b).toStdString();
        b.reject();
    }));
    // A server that is not there: the socket's error in red, no slot kept.
    const tandex::testing::ClosedPort refusing;
    tandex::testing::UseLocalFtpProfile(refusing.port());
    EXPECT_FALSE(browse(1, QString(), [&](TF_FZD_Browser& b) {
        EXPECT_TRUE(shown(b).contains("Socket")) << shown(b).toStdString();
        // The socket error is drawn in red, and the failed connect keeps no slot.
        EXPECT_EQ(b.L_Error->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_EQ(b.OpenSlot, acc::FZNoSlot);
        b.reject();
    }));
}

TEST_F(BrowserTest, AbortEndsAConnectToASilentServerAndClosingWaits) {
    // The silent server is launched with --silent and the profile is pointed at it, so the connect
    // stays busy until it is aborted.
    LocalServer silent("/usr/bin/python3",
                       {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--silent"});
    ASSERT_GT(silent.port(), 0);
    tandex::testing::UseLocalFtpProfile(silent.port());
    bool refused = false;
    QTimer poll;
    // The poll runs inside the modal loop of Execute. Once the browser is busy, close and reject
    // are tried, refused records that the dialog is still shown, and then the abort button is
    // pressed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!browser_->Busy) return;
        poll.stop();
        browser_->close();
        browser_->reject();
        refused = browser_->isVisible();
        EXPECT_TRUE(browser_->fbFTPAbort->isVisible());
        PressFlatButton(browser_.get(), "fbFTPAbort");
    });
    // The poll is started before browse, because Execute blocks until the dialog ends.
    poll.start(20);
    EXPECT_FALSE(browse(1, QString(), [](TF_FZD_Browser& b) {
        // The abort ends up as the panel's text, and no slot is kept.
        EXPECT_EQ(b.L_Error->text(), "\nNot connected: \nAborted by user!");
        EXPECT_EQ(b.OpenSlot, acc::FZNoSlot);
        b.reject();
    }));
    EXPECT_TRUE(refused);
}

TEST_F(BrowserTest, SaveAsGivesTheBytesAndAFailedReadKeepsTheTarget) {
    const QString target = dir_.filePath("saved.txt");
    const QString kept = dir_.filePath("kept.bin");
    writeFile(kept, "precious");
    // Replaces the save dialog: the chosen name is target, and the choice counts as made.
    browser_->SaveAsHook = [&](QString& file) {
        file = target;
        return true;
    };
    // A zip member and an FTP file, each whole.
    browse(4, zip_, [&](TF_FZD_Browser& b) {
        // The archive root has no ".." row: its folder comes first, then the files by name.
        EXPECT_EQ(captions(b), (QStringList{"sub", "inner.zip", "top.txt"}));
        select("top.txt");
        b.pmSaveAsClick();
        b.reject();
    });
    EXPECT_EQ(readAll(target), "top member\n");
    browse(1, QString("ftp://u@127.0.0.1/dir/"), [&](TF_FZD_Browser& b) {
        select("z.bin");
        b.pmSaveAsClick();
        EXPECT_EQ(readAll(target), QByteArray(70000, 'z'));
        // The second read fails: the chosen file keeps what it held.
        b.SaveAsHook = [&](QString& file) {
            file = kept;
            return true;
        };
        // The sink is cleared so that the last message checked below comes from the failed save.
        sink_.clear();
        // Makes reads on the browser's slot fail during the next save.
        acc::FZInjectFault(b.OpenSlot, acc::foRead, 2, 5);
        b.pmSaveAsClick();
        b.reject();
    });
    // The failed save leaves kept.bin holding what it held and reports "Save As error!".
    EXPECT_EQ(readAll(kept), "precious");
    ASSERT_FALSE(sink_.messages().empty());
    EXPECT_EQ(sink_.messages().back().caption, "Save As error!");
    EXPECT_TRUE(sink_.messages().back().text.startsWith("File could not be saved!\r"));
    EXPECT_EQ(browser_->OpenSlot, acc::FZNoSlot);
}

TEST_F(BrowserTest, RenameStaysInItsFolderAndDeleteAsksFirst) {
    browse(4, zip_, [&](TF_FZD_Browser& b) {
        // Each refused name gives a false result and exactly one "Rename error!" message, and the
        // listing is reloaded before the next try.
        for (const char* bad : {"../x.txt", "a/b.txt", ".."}) {
            sink_.clear();
            select("top.txt");
            EXPECT_FALSE(b.LV_FZDirEdited(b.LV_FZDir->currentItem(), bad)) << bad;
            ASSERT_EQ(sink_.messages().size(), 1u);
            EXPECT_EQ(sink_.messages()[0].caption, "Rename error!");
            b.LoadListing();
        }
        select("top.txt");
        EXPECT_TRUE(b.LV_FZDirEdited(b.LV_FZDir->currentItem(), "renamed.txt"));
        // A successful rename leaves no slot open. The new name reaches eFilename only after
        // Timer1Timer runs.
        EXPECT_EQ(b.OpenSlot, acc::FZNoSlot);
        b.Timer1Timer();
        EXPECT_EQ(b.eFilename->text(), "/renamed.txt");
        b.LoadListing();
        select("inner.zip");
        // The delete question is answered yes and is asked once, and the listing drops inner.zip.
        sink_.answer = config::mrYes;
        sink_.clear();
        b.pmDeleteClick();
        ASSERT_EQ(sink_.messages().size(), 1u);
        EXPECT_EQ(sink_.messages()[0].caption, "Delete file?");
        EXPECT_EQ(captions(b), (QStringList{"sub", "renamed.txt"}));
        b.reject();
    });
    // unzip -l reads the archive back from disk, which checks that the rename and the delete were
    // written and that no refused name was stored.
    const QString list = run("unzip", {"-l", zip_});
    EXPECT_TRUE(list.contains("renamed.txt")) << list.toStdString();
    EXPECT_FALSE(list.contains("top.txt"));
    EXPECT_FALSE(list.contains("inner.zip"));
    EXPECT_FALSE(list.contains("x.txt"));

    // On the FTP server.
    browse(1, QString("ftp://u@127.0.0.1/dir/"), [&](TF_FZD_Browser& b) {
        select("b.c");
        EXPECT_TRUE(b.LV_FZDirEdited(b.LV_FZDir->currentItem(), "c.c"));
        select("c.c");
        // On the server too, a name that climbs out of its folder is refused.
        EXPECT_FALSE(b.LV_FZDirEdited(b.LV_FZDir->currentItem(), "../c.c"));
        b.reject();
    });
    EXPECT_TRUE(QFile::exists(base_->filePath("ftp/dir/c.c")));
    EXPECT_FALSE(QFile::exists(base_->filePath("ftp/c.c")));
    // b.c is renamed back because every case in the suite shares the FTP tree.
    QFile::rename(base_->filePath("ftp/dir/c.c"), base_->filePath("ftp/dir/b.c"));
}

TEST_F(BrowserTest, ExtractAndBrowseShowsTheNestedZipAndCancelClosesItsSlot) {
    QStringList inner;
    int innerMode = -1;
    const bool ok = browse(4, zip_, [&](TF_FZD_Browser& b) {
        select("inner.zip");
        // For a nested archive the popup enables extract-and-browse. pmOpen1Click(4) then opens
        // inner.zip in a second modal, whose action is queued first.
        b.pmFilesPopup();
        EXPECT_TRUE(b.pmExtractAndBrowse1->isEnabled());
        EXPECT_EQ(b.pmExtractAndBrowse1->text(), "Extract and browse the nested archive");
        OnNextModal([&](QWidget*) {
            innerMode = b.Mode;
            inner = captions(b);
            tandex::testing::GrabToPng(&b, "browser-archive-nested");
            PressFlatButton(&b, "fbCancel");
        });
        b.pmOpen1Click(4);
    });
    // The nested view ran in mode 4 and listed only in.txt. After its Cancel the outer run returns
    // false and no slot is left.
    EXPECT_FALSE(ok);
    EXPECT_EQ(innerMode, 4);
    EXPECT_EQ(inner, (QStringList{"in.txt"}));
    EXPECT_EQ(browser_->OpenSlot, acc::FZNoSlot);
}

TEST_F(BrowserTest, NewProfileListsItsRootAndUnknownStartsFallBack) {
    ProfilePage page;
    page.port = ftp_->port();
    tandex::ui::setCommandWindows(&page);
    config::AppSettings().FTPProfile[0].clear();
    // With no profile, "New..." shows. Clicking it opens settings page 130, where ShowSettingsPage
    // writes the profile, and on return the panel is hidden and the new profile's root is listed.
    EXPECT_TRUE(browse(2, QString(), [&](TF_FZD_Browser& b) {
        EXPECT_TRUE(b.fbNewProfile->isVisible());
        EXPECT_EQ(b.Timer1Tag, 1);
        b.fbNewProfileClick();
        EXPECT_EQ(page.pages, QList<int>{130});
        EXPECT_FALSE(b.P_Error->isVisible());
        EXPECT_TRUE(captions(b).contains("dir"));
        PressFlatButton(&b, "fbOk");
    }));
    tandex::ui::setCommandWindows(nullptr);
    acc::FZClose(std::exchange(browser_->OpenSlot, acc::FZNoSlot));
    // A start on a site without a profile: the current profile's root.
    EXPECT_TRUE(browse(2, QString("ftp://nobody@127.0.0.9/dir/"), [&](TF_FZD_Browser& b) {
        EXPECT_FALSE(b.fbNewProfile->isVisible());
        EXPECT_EQ(b.eFilename->text(), "/");
        PressFlatButton(&b, "fbOk");
    }));
    EXPECT_EQ(browser_->GetSelectedPath(), QString("ftp://u@127.0.0.1/"));
    acc::FZClose(std::exchange(browser_->OpenSlot, acc::FZNoSlot));
}

// The browser cancelled while the settings that "New..." opened are up
// (nothing of its own running) aborts nothing: the settings' connection
// test that follows connects and logs in at its first try.
TEST_F(BrowserTest, CancelAbortsOnlyTheBrowsersOwnWork) {
    ProfilePage page;
    page.port = ftp_->port();
    int tested = -1;
    // While the settings page is up, Cancel is pressed and a new connection is opened. FZOpen
    // returns 0 on success and a negated error code otherwise.
    page.whileOpen = [&] {
        PressFlatButton(browser_.get(), "fbCancel");
        int slot = acc::FZNoSlot;
        tested = acc::FZOpen("ftp://u@127.0.0.1/", acc::twGenAccess, false, slot);
        if (slot != acc::FZNoSlot) acc::FZClose(slot);
    };
    tandex::ui::setCommandWindows(&page);
    config::AppSettings().FTPProfile[0].clear();
    EXPECT_FALSE(browse(2, QString(), [&](TF_FZD_Browser& b) { b.fbNewProfileClick(); }));
    tandex::ui::setCommandWindows(nullptr);
    EXPECT_EQ(tested, 0) << acc::FZErrorText(-tested, acc::eoSocket).toStdString();
    // Cancel leaves no abort request behind for the connect made after it.
    EXPECT_FALSE(acc::FZAbortRequested());
}

TEST_F(BrowserTest, OpenRunsTheLauncherOnALocalCopy) {
    ProfilePage launcher;
    tandex::ui::setCommandWindows(&launcher);
    browse(4, zip_, [&](TF_FZD_Browser& b) {
        select("top.txt");
        b.pmFilesPopup();
        // For a plain member the open entry is shown and extract-and-browse is disabled.
        // pmOpen1Click(3) passes a local copy to the launcher with kind 3.
        EXPECT_TRUE(b.pmOpen3->isVisible());
        EXPECT_FALSE(b.pmExtractAndBrowse1->isEnabled());
        b.pmOpen1Click(3);
        b.reject();
    });
    tandex::ui::setCommandWindows(nullptr);
    EXPECT_EQ(launcher.runs, QStringList{"3:top member\n"});
}

TEST_F(BrowserTest, ANonArchiveFromTheOpenDialogChangesNothing) {
    config::AppSettings().ZIPFiles[0] = zip_;
    browse(4, QString(), [&](TF_FZD_Browser& b) {
        // The first archive in the history is preselected.
        EXPECT_EQ(b.CB_FZSelection->currentText(), zip_);
        // The open dialog is replaced by one that returns a plain text file. Afterwards the
        // listing stays empty and the history keeps one entry.
        b.OpenArchiveHook = [&](QString& file) {
            file = dir_.filePath("src/top.txt");
            return true;
        };
        b.fbBrowseClick();
        EXPECT_EQ(b.LV_FZDir->topLevelItemCount(), 0);
        EXPECT_EQ(b.CB_FZSelection->count(), 1);
        b.reject();
    });
}

TEST_F(BrowserTest, WebModeListsTheRecentAddresses) {
    auto& s = config::AppSettings();
    // Slot 1 is left empty and is skipped, and the addresses are listed whole in history order.
    s.WEBFiles[0] = "http://127.0.0.1:1/a.txt";
    s.WEBFiles[2] = "https://127.0.0.1:1/b.txt";
    // With SSL forced unavailable, the lSSHDLLsNotFound label shows.
    acc::FZForceSslUnavailable(true);
    browse(9, QString(), [&](TF_FZD_Browser& b) {
        EXPECT_EQ(captions(b), (QStringList{"http://127.0.0.1:1/a.txt", "https://127.0.0.1:1/b.txt"}));
        EXPECT_TRUE(b.lSSHDLLsNotFound->isVisible());
        EXPECT_TRUE(b.fbOk->Enabled());
        b.LV_FZDirClick(b.FindItem("https://127.0.0.1:1/b.txt"));
        EXPECT_EQ(b.eFilename->text(), "https://127.0.0.1:1/b.txt");
        b.reject();
    });
    acc::FZForceSslUnavailable(false);
    // SetUp does not clear WEBFiles, so these entries are removed here.
    s.WEBFiles[0].clear();
    s.WEBFiles[2].clear();
}

}  // namespace
