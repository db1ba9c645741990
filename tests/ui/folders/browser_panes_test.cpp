// The offscreen main window loading and saving panes through the browser:
// the left pane from an FTP server, a zip (and the zip inside it), the
// cloud emulation and a web address, each beside a local file; the right
// pane saved as to the FTP server, into a zip and to the cloud.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSslCertificate>
#include <QTreeWidget>

#include <memory>

#include "access/access_slots.h"
#include "access/cloud_client.h"
#include "access/cloud_files.h"
#include "access/http_requests.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/folders/folder_view_services.h"
#include "ui/folders/fzd_browser.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_services.h"

using namespace tandex::folders;
namespace acc = tandex::access;
namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using tandex::testing::LocalServer;
using tandex::testing::OnNextModal;
using tandex::testing::PressFlatButton;

namespace {

// Returns the marker "<missing>" instead of empty bytes when the file cannot be opened, so a
// failed comparison shows that the file was absent rather than empty.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, taking everything before the last '/' as the folder.
// ASSERT_TRUE only returns from this helper on failure, so the calling test goes on running.
void writeFile(const QString& name, const QByteArray& data) {
    QDir().mkpath(name.left(name.lastIndexOf('/')));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Waits at most 30 seconds and returns only standard output, whether or not the process finished
// or succeeded. The tests read "unzip -p" through it because that command writes the extracted
// entry to standard output.
QByteArray run(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// Suite-wide servers (FTP, web, cloud emulator) start once for all tests. Each test then builds
// its own local file and zip under the fixture's temporary folder.
class BrowserPanesTest : public tandex::testing::ComparedWindowFixture {
protected:
    // The FTP root holds dir/a.txt and the web peer serves w.txt; every file starts with the line
    // "one" so the interesting text sits at line index 1. The cloud emulator is only created when
    // certificates could be made; otherwise cloud_ stays null and SetUp fails each test.
    static void SetUpTestSuite() {
        servers_ = std::make_unique<QTemporaryDir>();
        const QString b = servers_->path();
        writeFile(b + "/ftp/dir/a.txt", "one\nfrom ftp\n");
        writeFile(b + "/web/w.txt", "one\nfrom web\n");
        ftp_ = std::make_unique<LocalServer>(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            b + "/ftp", "--user", "u:p"});
        web_ = std::make_unique<LocalServer>("/usr/bin/python3", tandex::testing::WebPeer({"files", b + "/web"}));
        if (tandex::testing::MakeCertificates(b, "cloud"))
            cloud_ = std::make_unique<tandex::testing::CloudEmulator>(b, "cloud");
    }
    // The servers are released before the temporary folder that holds the files they serve.
    static void TearDownTestSuite() {
        ftp_.reset();
        web_.reset();
        cloud_.reset();
        servers_.reset();
    }

    void SetUp() override {
        ComparedWindowFixture::SetUp();
        // A port of zero or less means the server process did not come up, so nothing after this
        // could reach it.
        ASSERT_GT(ftp_->port(), 0);
        ASSERT_GT(web_->port(), 0);
        ASSERT_TRUE(cloud_ && cloud_->port() > 0);
        config::setEventPump(&pump_);
        config::setMessageSink(&sink_);
        local_ = tmp_.filePath("local/right.txt");
        writeFile(local_, "one\nlocal\n");
        // inner.zip must be built before z.zip, because the outer archive stores it. Running zip
        // inside each folder keeps the stored names bare, so the archive root holds "top.txt" and
        // "inner.zip", and inner.zip holds "in.txt".
        const QString w = tmp_.filePath("zip");
        writeFile(w + "/src/top.txt", "one\nin zip\n");
        writeFile(w + "/in/in.txt", "one\nnested\n");
        run("zip", {"-q", w + "/src/inner.zip", "in.txt"}, w + "/in");
        run("zip", {"-qr", w + "/z.zip", "top.txt", "inner.zip"}, w + "/src");
        zip_ = w + "/z.zip";
    }
    // The global folder view is cleared before services_ is destroyed so it never points at a
    // freed object. The remaining calls reset global access state (FTP hooks, cloud token, trusted
    // certificates) that a test may have changed.
    void TearDown() override {
        ui::setFolderView(nullptr);
        services_.reset();
        ComparedWindowFixture::TearDown();
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
        acc::FZSetFtpSiteHooks({}, {});
        acc::FZCloudClient().SetToken(QString(), QString());
        acc::FZForgetTrustedCertificates();
    }

    // Settings are adjusted before the services are created. Only ZIPFiles[0] and WEBFiles[0] are
    // filled, so the browser lists exactly this test's zip and web address. Both panes start with
    // local_, and the tests treat pane 1 as left and pane 2 as right.
    ui::TF_Main& window() {
        ui::TF_Main& w = makeWindow();
        auto& s = config::AppSettings();
        s.BKBeforeSave = false;
        s.ProxyEnable = false;
        for (auto& z : s.ZIPFiles) z.clear();
        s.ZIPFiles[0] = zip_;
        s.WEBFiles[0] = QString("http://127.0.0.1:%1/w.txt").arg(web_->port());
        tandex::testing::UseLocalFtpProfile(ftp_->port());
        s.FTPProfIdx = 0;
        services_ = std::make_unique<TFolderViewServices>(&w);
        ui::setFolderView(services_.get());
        w.TextView().loadAndCompare(3, local_, local_);
        return w;
    }
    TF_FZD_Browser& browser() { return *services_->Browser(); }
    // Selects and clicks the item the way a user would, and fails with the caption when the
    // browser has no such entry.
    void pick(const QString& caption) {
        QTreeWidgetItem* item = browser().FindItem(caption);
        ASSERT_TRUE(item) << caption.toStdString();
        browser().LV_FZDir->setCurrentItem(item);
        browser().LV_FZDirClick(item);
    }
    QAction* action(ui::TF_Main& w, const char* name) {
        auto* a = w.findChild<QAction*>(QLatin1String(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
    QString line(int pane, int index) {
        const auto& st = window_->Document();
        return st.LineCount[size_t(pane)] > index ? st.TextLines[size_t(pane)][index]->Text : QString("<none>");
    }
    // Trusts the emulator's CA and points the api, content and authorize endpoints all at it. It
    // then walks the authorization flow: get the URL, fetch it over HTTP as a user's browser
    // would, then grant. Each step must return 0.
    void grantCloud() {
        acc::FZAddCaCertificates(QSslCertificate::fromPath(servers_->path() + "/cloud-ca.pem"));
        acc::TDropbox1& client = acc::FZCloudClient();
        client.SetAppKey(tandex::testing::CloudEmulator::AppKey);
        client.SetAppSecret(tandex::testing::CloudEmulator::AppSecret);
        acc::TDropboxEndpoints e;
        e.api = e.content = e.authorize = cloud_->base();
        client.SetEndpoints(e);
        ASSERT_TRUE(cloud_->control("{}"));
        QString url;
        ASSERT_EQ(acc::FZCloudAuthorize(url), 0);
        acc::THttpRequest visit;
        visit.url = QUrl(url);
        ASSERT_EQ(acc::FZHttpRun(visit).code, 0);
        ASSERT_EQ(acc::FZCloudGrant(), 0);
    }

    // Static members are shared across the whole suite and are set up and torn down by the suite
    // hooks above.
    static inline std::unique_ptr<QTemporaryDir> servers_;
    static inline std::unique_ptr<LocalServer> ftp_, web_;
    static inline std::unique_ptr<tandex::testing::CloudEmulator> cloud_;
    std::unique_ptr<TFolderViewServices> services_;
    ui::QtEventPump pump_;
    config::RecordingMessageSink sink_;
    QString local_, zip_;
};

TEST_F(BrowserPanesTest, SourceItemsShowOnlyWithABrowser) {
    ui::TF_Main& w = window();
    w.TextView().updateSourceItems();
    for (const char* name : {"pmLOpenFTPSite", "pmOpenZipR", "pmOpenDBOL", "LoadfilefromWebPage1", "SaveToFtpR",
                             "SaveToZipL", "SaveToDropboxR"})
        EXPECT_TRUE(action(w, name)->isVisible()) << name;
    // Without a folder view, the browser-based entries hide while the plain file-system entry
    // stays visible.
    ui::setFolderView(nullptr);
    w.TextView().updateSourceItems();
    EXPECT_FALSE(action(w, "pmLOpenFTPSite")->isVisible());
    EXPECT_FALSE(action(w, "SaveToZipR")->isVisible());
    EXPECT_TRUE(action(w, "pmOpenFileSystemL")->isVisible());
}

TEST_F(BrowserPanesTest, LeftPaneLoadsFromFtpZipNestedZipAndWeb) {
    ui::TF_Main& w = window();
    const auto& st = window_->Document();

    // The browser runs as a modal dialog, so its handler must be queued before the click that
    // opens it; the handler then drives the dialog and presses OK.
    OnNextModal([&](QWidget*) {
        browser().LV_FZDirDblClick(browser().FindItem("dir"));
        pick("a.txt");
        PressFlatButton(&browser(), "fbOk");
    });
    w.TextView().pmLoadFileLeftClick(action(w, "pmLOpenFTPSite"));
    // The loaded name joins the path and file name; the user "u" appears in it, but the password
    // does not.
    EXPECT_EQ(st.FilePaths[1] + st.FileNames[1], QString("ftp://u@127.0.0.1/dir/a.txt"));
    EXPECT_EQ(st.SideAccessKinds[1], acc::akFtp);
    EXPECT_EQ(line(1, 1), "from ftp");
    // Loading into the left pane leaves the right pane's local file untouched.
    EXPECT_EQ(line(2, 1), "local");

    OnNextModal([&](QWidget*) {
        pick("top.txt");
        tandex::testing::GrabToPng(&browser(), "browser-archive-load");
        PressFlatButton(&browser(), "fbOk");
    });
    w.TextView().pmLoadFileLeftClick(action(w, "pmOpenZipL"));
    EXPECT_EQ(st.FilePaths[1] + st.FileNames[1], zip_ + "/top.txt");
    EXPECT_EQ(line(1, 1), "in zip");

    // The zip inside the zip is extracted and browsed.
    OnNextModal([&](QWidget*) {
        pick("inner.zip");
        // Opening inner.zip brings up a second modal browser on the extracted archive, so its
        // handler is queued before pmOpen1Click triggers it.
        OnNextModal([&](QWidget*) {
            pick("in.txt");
            PressFlatButton(&browser(), "fbOk");
        });
        browser().pmOpen1Click(4);
    });
    w.TextView().pmLoadFileLeftClick(action(w, "pmOpenZipL"));
    EXPECT_EQ(st.FileNames[1], "in.txt");
    EXPECT_EQ(line(1, 1), "nested");

    OnNextModal([&](QWidget*) {
        pick(config::AppSettings().WEBFiles[0]);
        PressFlatButton(&browser(), "fbOk");
    });
    w.TextView().pmLoadFileLeftClick(action(w, "pmOpenWebSiteL"));
    EXPECT_EQ(st.SideAccessKinds[1], acc::akHttp);
    EXPECT_EQ(line(1, 1), "from web");
    EXPECT_EQ(line(2, 1), "local");
    QString open;
    // After all the loads, the test checks that no access slot is left open.
    acc::FZOpenSlotsText(false, open);
    EXPECT_TRUE(open.contains("No open files")) << open.toStdString();
}

TEST_F(BrowserPanesTest, CloudFileLoadsAndRightPaneSavesToCloud) {
    // The file is written into the emulator's root before the window exists, so the first listing
    // already contains it.
    writeFile(cloud_->root() + "/c.txt", "one\nfrom cloud\n");
    ui::TF_Main& w = window();
    grantCloud();
    OnNextModal([&](QWidget*) {
        EXPECT_FALSE(browser().P_Error->isVisible()) << browser().L_Error->text().toStdString();
        pick("c.txt");
        PressFlatButton(&browser(), "fbOk");
    });
    w.TextView().pmLoadFileLeftClick(action(w, "pmOpenDBOL"));
    EXPECT_EQ(window_->Document().SideAccessKinds[1], acc::akCloud);
    EXPECT_EQ(line(1, 1), "from cloud");

    OnNextModal([&](QWidget*) {
        // The suggested save name comes from the right pane's file, right.txt.
        EXPECT_EQ(browser().eFilename->text(), "right.txt");
        PressFlatButton(&browser(), "fbOk");
    });
    w.N1SaveFileClick(action(w, "SaveToDropboxR"));
    EXPECT_EQ(readAll(cloud_->root() + "/right.txt"), "one\nlocal\n");
}

TEST_F(BrowserPanesTest, RightPaneSavesAsToFtpAndIntoAZip) {
    ui::TF_Main& w = window();
    OnNextModal([&](QWidget*) {
        browser().LV_FZDirDblClick(browser().FindItem("dir"));
        EXPECT_EQ(browser().eFilename->text(), "right.txt");
        browser().cbLineTermination->setCurrentIndex(1);
        tandex::testing::GrabToPng(&browser(), "browser-ftp-write");
        PressFlatButton(&browser(), "fbOk");
    });
    w.N1SaveFileClick(action(w, "SaveToFtpR"));
    EXPECT_EQ(readAll(servers_->filePath("ftp/dir/right.txt")), "one\nlocal\n");
    // After "save as", the right pane's path points at the FTP directory it was written to.
    EXPECT_EQ(window_->Document().FilePaths[2], QString("ftp://u@127.0.0.1/dir/"));

    // Accepting the defaults stores right.txt at the zip's root, which "unzip -p" then reads back.
    OnNextModal([&](QWidget*) { PressFlatButton(&browser(), "fbOk"); });
    w.N1SaveFileClick(action(w, "SaveToZipR"));
    EXPECT_EQ(run("unzip", {"-p", zip_, "right.txt"}), "one\nlocal\n");
    QString open;
    acc::FZOpenSlotsText(false, open);
    EXPECT_TRUE(open.contains("No open files")) << open.toStdString();
}

TEST_F(BrowserPanesTest, ResultPictureSavesIntoAZipAsBitmap) {
    ui::TF_Main& w = window();
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    const QString left = tmp_.filePath("pics/left.png"), right = tmp_.filePath("pics/right.png");
    QDir().mkpath(tmp_.filePath("pics"));
    ASSERT_TRUE(picture.save(left));
    ASSERT_TRUE(picture.save(right));
    // With images in both panes the window switches to the image view, and saving it writes a
    // picture rather than text.
    w.TextView().loadAndCompare(3, left, right);
    ASSERT_EQ(w.ViewType(), ui::vtImage);
    OnNextModal([&](QWidget*) {
        TF_FZD_Browser& b = browser();
        // The offered name is derived from the left pane's left.png with the mask's extension.
        // Changing the coding via cbFileCodingChange switches it to left.bmp, whose bytes start
        // with "BM".
        EXPECT_EQ(b.E_FileMask->text(), "*.jpg");
        EXPECT_EQ(b.eFilename->text(), "left.jpg");
        b.cbFileCoding->setCurrentIndex(1);
        b.cbFileCodingChange();
        EXPECT_EQ(b.eFilename->text(), "left.bmp");
        PressFlatButton(&b, "fbOk");
    });
    w.N1SaveFileClick(action(w, "SaveToZipR"));
    EXPECT_TRUE(run("unzip", {"-p", zip_, "left.bmp"}).startsWith("BM"));
    // Once the picture save is done, the browser's mask is back to "*.*".
    EXPECT_EQ(browser().E_FileMask->text(), "*.*");
    QString open;
    acc::FZOpenSlotsText(false, open);
    EXPECT_TRUE(open.contains("No open files")) << open.toStdString();
}

}  // namespace
