// Panes on network sources, end to end: a web address, a cloud path and an
// FTP location typed into the right pane load and compare with a local
// file; the cloud and FTP files are saved back in place; the properties
// dialog shows their kind. Every server runs on 127.0.0.1 for the suite.

#include "ui/main/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSslCertificate>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include "access/access_slots.h"
#include "access/cloud_client.h"
#include "access/cloud_files.h"
#include "access/ftp_hooks.h"
#include "access/http_requests.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/editor.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/main/file_properties.h"
#include "ui/main/qt_services.h"
#include "ui/main/status_win.h"

namespace acc = tandex::access;
namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using tandex::testing::LocalServer;

namespace {

// Keeps every progress text a save shows.
class TextsProgress : public config::SilentProgress {
public:
    // Forwards to the silent base, then keeps each non-empty text in the order it arrives,
    // whatever line slot it went to. A test can then ask with contains whether a save showed a
    // given text. Texts that only clear a line are not kept.
    void setTextLine(int line, const QString& text) override {
        SilentProgress::setTextLine(line, text);
        if (!text.isEmpty()) texts << text;
    }
    // Keeps the largest position reported, not the last one, so after an upload furthest can be
    // compared with the byte count of the file as saved.
    void setProgress(qint64 position) override {
        SilentProgress::setProgress(position);
        furthest = std::max(furthest, position);
    }
    QStringList texts;
    qint64 furthest = 0;
};

// A file that cannot be opened reads as the marker "<missing>". No expected content equals that
// marker, so an absent file fails the comparison instead of matching empty bytes.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, so nested paths such as Docs/sub under an emptied root can be
// written. The ASSERT_TRUE returns only from this helper: the calling test goes on and fails
// later, on the content it reads back.
void writeFile(const QString& name, const QByteArray& data) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The three servers are started once for the whole suite and shared by its tests. Each test gets a
// new main window with its own status window, message recorder and progress recorder.
class RemotePanesTest : public tandex::testing::MainWindowFixture {
protected:
    // The web server serves the web folder, and the FTP server is rooted at the ftp folder with
    // the login u:p. The cloud emulator is made only when its certificates could be created;
    // otherwise cloud_ stays null and every test stops at the check in SetUp.
    static void SetUpTestSuite() {
        servers_ = std::make_unique<QTemporaryDir>();
        const QString base = servers_->path();
        QDir().mkpath(base + "/web");
        QDir().mkpath(base + "/ftp");
        web_ = std::make_unique<LocalServer>("/usr/bin/python3",
                                             tandex::testing::WebPeer({"files", base + "/web"}));
        ftp_ = std::make_unique<LocalServer>(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py",
                                            "--root", base + "/ftp", "--user", "u:p"});
        if (tandex::testing::MakeCertificates(base, "cloud"))
            cloud_ = std::make_unique<tandex::testing::CloudEmulator>(base, "cloud");
    }
    // The server objects are released before the temporary directory they serve from.
    static void TearDownTestSuite() {
        web_.reset();
        ftp_.reset();
        cloud_.reset();
        servers_.reset();
    }

    void SetUp() override {
        MainWindowFixture::SetUp();
        // Each test stops here, before any window exists, when a server has no port.
        ASSERT_GT(web_->port(), 0);
        ASSERT_GT(ftp_->port(), 0);
        ASSERT_TRUE(cloud_ && cloud_->port() > 0);
        // Clears the tab slots so no pane state from an earlier test reaches this one; TearDown
        // clears them again after the window is gone.
        resetEngine();
        // The sinks point at members of this test object. TearDown sets them back to null before
        // those members are destroyed.
        config::setMessageSink(&messages_);
        config::setProgressSink(&progress_);
        // AppSettings outlives each window, so these two settings are set again for every test
        // rather than once for the suite.
        config::AppSettings().BKBeforeSave = false;
        config::AppSettings().ProxyEnable = false;
        // The status window is made first and handed to the main window by pointer; TearDown
        // therefore resets window_ before status_.
        status_ = std::make_unique<ui::TStatusWin>();
        window_ = std::make_unique<ui::TF_Main>(status_.get());
        Watch(window_.get());
        window_->resize(900, 520);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->firePendingJobs();
    }
    // Undoes what the tests set up outside the window. The FTP site hooks, the cloud token and the
    // added trusted certificates are reset, so a later test starts unauthorised. The sinks are
    // unset before messages_ and progress_ go away.
    void TearDown() override {
        window_.reset();
        status_.reset();
        resetEngine();
        config::setMessageSink(nullptr);
        config::setProgressSink(nullptr);
        acc::FZSetFtpSiteHooks({}, {});
        acc::FZCloudClient().SetToken(QString(), QString());
        acc::FZForgetTrustedCertificates();
        MainWindowFixture::TearDown();
    }
    static void resetEngine() {
        engine::fccTabs().InitTabSlots();
    }

    // A local file in the left pane, then the location typed into the
    // right one; the first progress text the load shows.
    QString loadBeside(const QString& localText, const QString& location) {
        const QString left = tmp_.filePath("left.txt");
        writeFile(left, localText.toUtf8());
        // Both panes first hold the same local file. The right one is then replaced by the typed
        // location, so the comparison is between the local text and the remote one.
        window_->TextView().loadAndCompare(3, left, left);
        QString firstText;
        // A zero timer fires on the first turn of the event loop. That turn comes while LoadDirect
        // is still loading, so the timer reads the status window's first line as the load shows
        // it, not after the load has cleared it.
        QTimer::singleShot(0, window_.get(), [&] { firstText = status_->L_TextLine1->text(); });
        window_->editedPathRight = location;
        window_->TextView().LoadDirect(2);
        return firstText;
    }

    // Edits the right pane's second line and saves the pane in place.
    void editAndSaveRight(const QString& line) {
        // The text is changed in the store directly, not through the editor. The pane therefore
        // has to be marked modified and the tab state saved by hand before the save sees the
        // change.
        auto& stores = window_->Document();
        ASSERT_GE(stores.LineCount[2], 2);
        stores.TextLines[2][1]->Text = line;
        engine::fccTabs().MarkPaneModified(2);
        window_->Tabs().saveTabState();
        // The action is found by its object name and passed to N1SaveFileClick as the sender; the
        // test stops if no such action exists.
        auto* save = window_->findChild<QAction*>(QStringLiteral("SaveRightFile1"));
        ASSERT_TRUE(save);
        window_->N1SaveFileClick(save);
    }

    // Reads the modified state from the current tab's slot, where the save records it, not from
    // the document store.
    int paneState(int pane) const {
        const auto& tabs = engine::fccTabs();
        return tabs.TabSlots[size_t(tabs.CurrentTab)].FileData.PaneModifiedState[size_t(pane)];
    }

    // The properties dialog on path; look sees it loaded, then Cancel.
    static void properties(const QString& path, bool folder, const std::function<void(ui::TfProperties&)>& look) {
        ui::TfProperties dlg;
        // The handler is registered before Execute, because Execute blocks in the dialog's modal
        // loop. It runs once the dialog shows, lets look read the loaded fields, then presses
        // Cancel.
        tandex::testing::OnNextModal([&](QWidget* form) {
            look(dlg);
            tandex::testing::PressFlatButton(form, "fbCancel");
            // If pressing Cancel left the form open, reject ends the modal loop so that Execute
            // returns.
            if (form->isVisible()) static_cast<QDialog*>(form)->reject();
        });
        dlg.Execute(QPoint(20, 20), 0, path, folder);
    }

    void grantCloud() {
        acc::FZAddCaCertificates(QSslCertificate::fromPath(servers_->path() + "/cloud-ca.pem"));
        acc::TDropbox1& client = acc::FZCloudClient();
        client.SetAppKey(tandex::testing::CloudEmulator::AppKey);
        client.SetAppSecret(tandex::testing::CloudEmulator::AppSecret);
        acc::TDropboxEndpoints e;
        // API, content and authorization requests all go to the one emulator.
        e.api = e.content = e.authorize = cloud_->base();
        client.SetEndpoints(e);
        // An empty control object puts the emulator back to its default answers. The tests send it
        // again after a refused upload or a slow download.
        ASSERT_TRUE(cloud_->control("{}"));
        // The login as the settings dialog runs it, with the user's visit
        // to the authorization address in between.
        QString url;
        ASSERT_EQ(acc::FZCloudAuthorize(url), 0);
        acc::THttpRequest visit;
        visit.url = QUrl(url);
        // The visit is a plain HTTP request to the address FZCloudAuthorize returned. FZCloudGrant
        // is called only after the visit has run.
        ASSERT_EQ(acc::FZHttpRun(visit).code, 0);
        ASSERT_EQ(acc::FZCloudGrant(), 0);
    }

    void useFtpProfile() {
        tandex::testing::UseLocalFtpProfile(ftp_->port());
    }

    // Static inline members hold the servers for the whole suite: SetUpTestSuite fills them and
    // TearDownTestSuite empties them.
    static inline std::unique_ptr<QTemporaryDir> servers_;
    static inline std::unique_ptr<LocalServer> web_, ftp_;
    static inline std::unique_ptr<tandex::testing::CloudEmulator> cloud_;
    config::RecordingMessageSink messages_;
    TextsProgress progress_;
    std::unique_ptr<ui::TStatusWin> status_;
    std::unique_ptr<ui::TF_Main> window_;
};

// Loads a served page into the right pane beside a local file, checks the comparison, and checks
// that the address moves to the head of the recent web addresses.
TEST_F(RemotePanesTest, TypedWebAddressLoadsComparesAndHeadsTheRecentAddresses) {
    writeFile(servers_->path() + "/web/page.txt", "one\ntwo\nthree\n");
    const QString address = QString("http://127.0.0.1:%1/page.txt").arg(web_->port());
    auto& recent = config::AppSettings().WEBFiles;
    // Clears every slot, then places the address second, so a successful load must move it up
    // rather than add it a second time.
    recent.fill(QString());
    recent[0] = "http://127.0.0.1/first";
    recent[1] = address;
    recent[2] = "http://127.0.0.1/third";

    const QString firstText = loadBeside("one\n2\nthree\n", address);
    const auto& stores = window_->Document();
    EXPECT_TRUE(firstText.startsWith("Loading right file: ")) << qPrintable(firstText);
    EXPECT_EQ(stores.FileErrors[2], 0);
    EXPECT_EQ(stores.FileNames[2], "page.txt");
    EXPECT_EQ(stores.SideAccessKinds[2], acc::akHttp);
    EXPECT_EQ(stores.LineCount[2], 3);
    // The two texts differ only in the middle line, "two" against "2", so exactly one difference
    // is counted.
    EXPECT_EQ(window_->PairLoad().State.LastDiffCount, 1);
    // Moved to the top, not listed twice.
    EXPECT_EQ(recent[0], address);
    EXPECT_EQ(recent[1], "http://127.0.0.1/first");
    EXPECT_EQ(recent[2], "http://127.0.0.1/third");
    EXPECT_EQ(recent[3], QString());

    // A missing page: the memo with the server's answer; nothing remembered.
    const QString missing = QString("http://127.0.0.1:%1/none.txt").arg(web_->port());
    window_->editedPathRight = missing;
    window_->TextView().LoadDirect(2);
    // The failed load leaves -2 as the right pane's size. The memo holds the server's 404 text
    // followed by the address.
    EXPECT_EQ(stores.FileSizes[2], -2);
    EXPECT_EQ(window_->M_ROpenErr->toPlainText(),
              "Socket Error 404: File not found at the specified URL!\n" + missing);
    // The failed address is not remembered, so the loaded one stays first.
    EXPECT_EQ(recent[0], address);
}

TEST_F(RemotePanesTest, RecentWebAddressesKeepTwentyNewestFirst) {
    auto& recent = config::AppSettings().WEBFiles;
    for (int i = 0; i < 20; ++i) recent[size_t(i)] = QString("http://h/%1").arg(i);
    window_->rememberWebFile("http://h/new");
    EXPECT_EQ(recent[0], "http://h/new");
    EXPECT_EQ(recent[1], "http://h/0");
    EXPECT_EQ(recent[19], "http://h/18");
    window_->rememberWebFile("http://h/new");  // already first: unchanged
    EXPECT_EQ(recent[1], "http://h/0");
    window_->rememberWebFile("http://h/18");  // the last one moves up
    EXPECT_EQ(recent[0], "http://h/18");
    EXPECT_EQ(recent[1], "http://h/new");
    EXPECT_EQ(recent[19], "http://h/17");
}

// Loads a cloud path and compares it. Then it saves twice, once accepted and once refused, and
// reads the properties of the file and of its folder.
TEST_F(RemotePanesTest, TypedCloudPathLoadsComparesSavesAndShowsItsKind) {
    grantCloud();
    const QString root = cloud_->root();
    // Starts from an empty service root, so the folder counts below see only this test's files.
    QDir(root).removeRecursively();
    writeFile(root + "/Docs/notes.txt", "one\ntwo\nthree\n");
    const QString path = "dbox:///Docs/notes.txt";

    const QString firstText = loadBeside("one\n2\nthree\n", path);
    const auto& stores = window_->Document();
    EXPECT_EQ(firstText, "Connecting to Dropbox, please wait...");
    ASSERT_EQ(stores.FileErrors[2], 0) << qPrintable(window_->M_ROpenErr->toPlainText());
    EXPECT_EQ(stores.FileNames[2], "notes.txt");
    EXPECT_EQ(stores.SideAccessKinds[2], acc::akCloud);
    // "one\ntwo\nthree\n" is 3+1+3+1+5+1 = 14 bytes.
    EXPECT_EQ(stores.FileSizes[2], 14);
    EXPECT_EQ(window_->PairLoad().State.LastDiffCount, 1);

    editAndSaveRight("zwei");
    EXPECT_EQ(readAll(root + "/Docs/notes.txt"), "one\nzwei\nthree\n");
    EXPECT_EQ(paneState(2), engine::pmNotModified);
    EXPECT_EQ(stores.SideAccessKinds[2], acc::akCloud);
    EXPECT_TRUE(progress_.texts.contains("Connecting to: " + path)) << qPrintable(progress_.texts.join('|'));
    EXPECT_TRUE(progress_.texts.contains("Uploading to Dropbox..."));

    // A refused upload leaves the service's file as it was and the pane
    // modified, with the service's answer.
    ASSERT_TRUE(cloud_->control(R"({"status": 507})"));
    // Cleared so that back() is the message from this save.
    messages_.clear();
    editAndSaveRight("deux");
    ASSERT_TRUE(cloud_->control("{}"));
    EXPECT_EQ(readAll(root + "/Docs/notes.txt"), "one\nzwei\nthree\n");
    EXPECT_EQ(paneState(2), engine::pmModified);
    ASSERT_FALSE(messages_.messages().empty());
    EXPECT_TRUE(messages_.messages().back().text.startsWith("The file was not saved!\r"));

    // The starting values are the opposite of the expected ones, so a callback that never runs
    // fails every check.
    QString type, name, location, size;
    bool createdOn = true, accessedOn = true, modifiedOn = false;
    properties(path, false, [&](ui::TfProperties& d) {
        type = d.lType->text();
        name = d.eName->text();
        location = d.eLocation->text();
        size = d.lSize->text();
        createdOn = d.dCreated->isEnabled() || d.tCreated->isEnabled();
        accessedOn = d.dAccessed->isEnabled() || d.tAccessed->isEnabled();
        modifiedOn = d.dModified->isEnabled() && d.tModified->isEnabled();
    });
    EXPECT_EQ(type, "File");
    EXPECT_EQ(name, "notes.txt");
    EXPECT_EQ(location, "dbox:///Docs");
    // After the accepted save the file holds "one\nzwei\nthree\n", which is 15 bytes; the refused
    // save left it that way.
    EXPECT_EQ(size, "15");
    EXPECT_FALSE(createdOn);
    EXPECT_FALSE(accessedOn);
    EXPECT_TRUE(modifiedOn);

    // The folder count goes into sub. notes.txt and sub/more.txt are the 2 files, sub is the 1
    // folder, and 15 + 5 gives 20 bytes.
    writeFile(root + "/Docs/sub/more.txt", "12345");
    QString contains;
    properties("dbox:///Docs/", true, [&](ui::TfProperties& d) {
        contains = d.lContains->text();
        size = d.lSize->text();
    });
    EXPECT_EQ(contains, "2 Files, 1 Folders");
    EXPECT_EQ(size, "20");
}

// Downloads a large file that the emulator serves slowly, and cancels as soon as the bar has
// moved.
TEST_F(RemotePanesTest, CloudDownloadMovesTheBarAndCancelStopsTheLoad) {
    grantCloud();
    const QString root = cloud_->root();
    QDir(root).removeRecursively();
    QByteArray big;
    while (big.size() < 200000) big += "a line of a slowly served file\n";
    writeFile(root + "/big.txt", big);
    // Slow serving keeps the download running long enough for the poll below to see the bar move
    // before the file is complete.
    ASSERT_TRUE(cloud_->control(R"({"slow": true})"));
    const QString left = tmp_.filePath("left.txt");
    writeFile(left, "left\n");
    // Before the load, the right pane holds left.txt with one line; the checks at the end compare
    // against this state.
    window_->TextView().loadAndCompare(3, left, left);

    int barAtCancel = -1;
    // Runs from the download's progress while the service sends: cancels
    // once the first bytes moved the bar, however long they took.
    QTimer poll;
    // The timer has window_ as its context and fires during LoadDirect. On the first tick after
    // the bar shows a positive value, it stops itself, records the value and cancels.
    QObject::connect(&poll, &QTimer::timeout, window_.get(), [&] {
        if (status_->PBar1->value() <= 0) return;
        poll.stop();
        barAtCancel = status_->PBar1->value();
        window_->cancelOperation();
    });
    poll.start(10);
    window_->editedPathRight = "dbox:///big.txt";
    window_->TextView().LoadDirect(2);
    // If the load ends before any tick cancels it, barAtCancel stays -1 and the check below fails.
    poll.stop();
    // Restores the emulator's default serving before any check can stop the test.
    ASSERT_TRUE(cloud_->control("{}"));
    EXPECT_GT(barAtCancel, 0);
    // The tab as it was before the load.
    const auto& stores = window_->Document();
    EXPECT_EQ(stores.FileNames[2], "left.txt");
    EXPECT_EQ(stores.LineCount[2], 1);
    EXPECT_FALSE(window_->Loading());
}

// Cancel while a file comes in. Before the pane lets its lines go (an FTP
// server's download, an archive's extraction) the comparison before the
// load stands whole. Once its lines went (the read of a file from the
// disk) the pane is empty and nothing claims a result; the other pane
// keeps its file. Either way no pane shows an error the user did not
// meet, no reload retries the location, and the load gives no verdict.
TEST_F(RemotePanesTest, ACancelledLoadKeepsWhatThePanesStillHold) {
    // At least 400000 bytes of numbered lines, used three ways: as a disk file, as a member of a
    // zip made from that file, and as a copy in a separate FTP root.
    QByteArray big;
    for (int i = 0; big.size() < 400000; ++i)
        big += "line " + QByteArray::number(i) + " of a file that takes a while\n";
    const QString folder = tmp_.filePath("big");
    writeFile(folder + "/big.txt", big);
    // Runs zip inside the folder, so the member is stored under the bare name big.txt, the name
    // the archive location below uses.
    ASSERT_TRUE(tandex::testing::RunShell("zip -q big.zip big.txt", folder));
    const QString ftpRoot = tmp_.filePath("ftp");
    writeFile(ftpRoot + "/big.txt", big);
    // Slow enough that the first bytes' progress comes long before the end.
    LocalServer slowFtp("/usr/bin/python3",
                        {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                         ftpRoot, "--user", "u:p", "--throttle", "65536"});
    ASSERT_GT(slowFtp.port(), 0);
    tandex::testing::UseLocalFtpProfile(slowFtp.port());
    // whole says which outcome the case expects. True means the comparison from before the load
    // stays; false means an emptied right pane.
    const struct {
        const char* name;
        QString location;
        bool whole;  // the comparison before the load stands
    } cases[] = {
        {"ftp", "ftp://u@127.0.0.1/big.txt", true},
        {"archive", folder + "/big.zip/big.txt", true},
        {"disk", folder + "/big.txt", false},
    };
    const QString left = tmp_.filePath("left.txt");
    writeFile(left, "left\n");
    const auto& stores = window_->Document();
    for (const auto& c : cases) {
        // Each case starts from left.txt in both panes, one line each.
        window_->TextView().loadAndCompare(3, left, left);
        ASSERT_EQ(stores.LineCount[2], 1) << c.name;
        bool cancelled = false;
        const auto pressed =
            QObject::connect(status_->PBar1, &QProgressBar::valueChanged, [&](int value) {
                if (cancelled || value <= 0 || !window_->Loading()) return;
                cancelled = true;
                status_->fbCancel->OnClick(status_->fbCancel);
            });
        window_->editedPathRight = c.location;
        window_->TextView().LoadDirect(2);
        // Disconnected after each case, so the lambda, which refers to this iteration's cancelled,
        // never runs later.
        QObject::disconnect(pressed);
        ASSERT_TRUE(cancelled) << c.name;
        EXPECT_EQ(stores.FileNames[1], "left.txt") << c.name;
        ASSERT_EQ(stores.LineCount[1], 1) << c.name;
        EXPECT_EQ(stores.TextLines[1][0]->Text, "left") << c.name;
        if (c.whole) {
            EXPECT_EQ(stores.FileNames[2], "left.txt") << c.name;
            ASSERT_EQ(stores.LineCount[2], 1) << c.name;
            EXPECT_EQ(stores.TextLines[2][0]->Text, "left") << c.name;
        } else {
            // The disk read has already dropped the pane's lines. The pane is empty, and the
            // status bar must not claim the files equal.
            EXPECT_TRUE(stores.FileNames[2].isEmpty()) << c.name;
            EXPECT_EQ(stores.LineCount[2], 0) << c.name;
            EXPECT_FALSE(window_->P_StatusBar->text().contains("equal")) << c.name;
        }
        // Checks shared by every case: no error recorded, no error memo shown, no failed path kept
        // for a retry, the status window hidden, and nothing loading.
        EXPECT_EQ(stores.FileErrors[2], 0) << c.name;
        EXPECT_FALSE(window_->M_ROpenErr->isVisible()) << c.name;
        EXPECT_TRUE(window_->PairLoad().State.FailedPaths[2].isEmpty()) << c.name;
        EXPECT_FALSE(status_->isVisible()) << c.name;
        EXPECT_FALSE(window_->Loading()) << c.name;
        // The pair load's result for the cancelled load settles nothing and reports the comparison
        // as stopped.
        const auto result = window_->PairLoad().Result(false);
        EXPECT_EQ(result.Verdict, tandex::jobs::TPairVerdict::Unsettled) << c.name;
        EXPECT_TRUE(result.CompareStopped) << c.name;
        EXPECT_EQ(result.OpenErrors[2], 0) << c.name;
    }
}

TEST_F(RemotePanesTest, TypedFtpLocationLoadsWhollyComparesSavesAndShowsItsKind) {
    useFtpProfile();
    const QString root = servers_->path() + "/ftp";
    // Well beyond what the kind detection reads of it.
    QByteArray text = "one\ntwo\n";
    QByteArray local = "one\n2\n";
    // Both files get the same 5000 lines. The only difference stays "two" against "2", and the
    // remote file has 2 + 5000 = 5002 lines.
    for (int i = 0; i < 5000; ++i) {
        const QByteArray line = "a line of the long remote file " + QByteArray::number(i) + "\n";
        text += line;
        local += line;
    }
    writeFile(root + "/d/long.txt", text);
    const QString path = "ftp://u@127.0.0.1/d/long.txt";

    // Keeps the highest value the bar takes during the load; the connection lasts as long as the
    // status window's bar.
    int furthestBar = 0;
    QObject::connect(status_->PBar1, &QProgressBar::valueChanged,
                     [&](int value) { furthestBar = std::max(furthestBar, value); });
    const QString firstText = loadBeside(QString::fromUtf8(local), path);
    const auto& stores = window_->Document();
    EXPECT_TRUE(firstText.startsWith("Connecting to ...   ")) << qPrintable(firstText);
    ASSERT_EQ(stores.FileErrors[2], 0) << qPrintable(window_->M_ROpenErr->toPlainText());
    EXPECT_EQ(stores.SideAccessKinds[2], acc::akFtp);
    EXPECT_EQ(stores.FileSizes[2], text.size());
    EXPECT_EQ(stores.LineCount[2], 5002);
    EXPECT_EQ(window_->PairLoad().State.LastDiffCount, 1);
    // The download's read hook moved the window's bar to the whole file.
    EXPECT_EQ(furthestBar, 100);

    editAndSaveRight("zwei");
    QByteArray saved = text;
    // The expected file is the original with only its second line replaced; all 5000 lines after
    // it are unchanged.
    saved.replace("one\ntwo\n", "one\nzwei\n");
    EXPECT_TRUE(readAll(root + "/d/long.txt") == saved);
    EXPECT_EQ(paneState(2), engine::pmNotModified);
    EXPECT_EQ(stores.SideAccessKinds[2], acc::akFtp);
    EXPECT_TRUE(progress_.texts.contains("Connecting to: " + path)) << qPrintable(progress_.texts.join('|'));
    EXPECT_TRUE(progress_.texts.contains("Uploading to FTP server..."));
    // The upload reported progress up to the saved byte count, meaning the whole file.
    EXPECT_EQ(progress_.furthest, saved.size());

    QString name, location;
    bool boxesOn = true, modifiedOn = false;
    properties(path, false, [&](ui::TfProperties& d) {
        name = d.eName->text();
        location = d.eLocation->text();
        // None of the four attribute boxes may be enabled for an FTP file.
        boxesOn = d.cbReadOnly->isEnabled() || d.cbArchive->isEnabled() || d.cbHidden->isEnabled() ||
                  d.cbSystem->isEnabled();
        modifiedOn = d.dModified->isEnabled() && d.tModified->isEnabled();
    });
    EXPECT_EQ(name, "long.txt");
    EXPECT_EQ(location, "ftp://u@127.0.0.1/d");
    EXPECT_FALSE(boxesOn);
    EXPECT_TRUE(modifiedOn);
}

// A download that stalls half-way while the window's thread waits for it:
// the window goes on handling its events, and Cancel ends the load while
// the server still holds the stall, not at the time-out; the tab stays as
// it was.
TEST_F(RemotePanesTest, CancelEndsAStalledFtpDownloadWhileTheServerHoldsIt) {
    // Installs the Qt event pump for this test only. The Unpump guard's destructor unsets it on
    // every exit, including the early return of a failed ASSERT.
    ui::QtEventPump pump;
    config::setEventPump(&pump);
    const struct Unpump {
        ~Unpump() { config::setEventPump(nullptr); }
    } unpump;
    const QString root = servers_->path() + "/stalling";
    QByteArray text;
    // At least 1 << 20 = 1048576 bytes of numbered lines.
    for (int i = 0; text.size() < (1 << 20); ++i) text += "a line of a file that stops half-way " + QByteArray::number(i) + "\n";
    writeFile(root + "/big.txt", text);
    const QString log = tmp_.filePath("commands.log");
    // The kind detection reads the file's start first: the whole read stalls.
    LocalServer server("/usr/bin/python3",
                       QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", root, "--user",
                                   "u:p", "--log", log, "--stall-data", "RETR", "--stall-skip", "1", "--stall-after",
                                   "65536"});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    // Reads the server's command log again at each call and looks for the exact line, so the poll
    // sees a logged event on its next tick.
    const auto logged = [&log](const QString& line) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).split('\n').contains(line);
    };
    const QString left = tmp_.filePath("left.txt");
    writeFile(left, "left\n");
    window_->TextView().loadAndCompare(3, left, left);

    bool cancelled = false, stallHeldAtCancel = false;
    int turnsInStall = 0;
    QTimer poll;
    // A few turns of the window while the server holds the file back, then
    // Cancel.
    QObject::connect(&poll, &QTimer::timeout, window_.get(), [&] {
        // Waits until the server logs the stall, then lets three more ticks pass. This shows the
        // window still turns its event loop while the download waits.
        if (!logged("stalled RETR") || ++turnsInStall < 3) return;
        poll.stop();
        // Records whether the server had not yet logged the end of the stall when Cancel was
        // pressed.
        stallHeldAtCancel = !logged("stall ended RETR");
        cancelled = true;
        window_->cancelOperation();
    });
    poll.start(10);
    // This location names the server's port itself.
    window_->editedPathRight = QString("ftp://u@127.0.0.1:%1/big.txt").arg(server.port());
    window_->TextView().LoadDirect(2);
    poll.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(stallHeldAtCancel);
    const auto& stores = window_->Document();
    EXPECT_EQ(stores.FileNames[2], "left.txt");
    EXPECT_EQ(stores.LineCount[2], 1);
    EXPECT_FALSE(window_->Loading());
}

}  // namespace
