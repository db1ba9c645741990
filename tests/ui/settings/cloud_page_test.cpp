// The cloud login page against the service's emulation on 127.0.0.1: the
// grant through a stand-in browser (first on PATH) that records the
// address and, to approve, fetches it; the refusal, the user's Cancel, the
// browser failures, the account text, the revoke and a missing TLS library.

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "access/access_slots.h"
#include "access/cloud_client.h"
#include "access/cloud_files.h"
#include "access/http_requests.h"
#include "access/ini_file_adapter.h"
#include "config/app_settings.h"
#include "config/ini_file_access.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/settings_file.h"
#include "tests/access/local_servers.h"
#include "tests/ui/settings/answering_sink.h"
#include "tests/ui/settings/settings_dialog_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/print_seams.h"

namespace config = tandex::config;
namespace ui = tandex::ui;
namespace settings = tandex::settings;
using settings::TF_SettingsNew;
using tandex::testing::CloudEmulator;

namespace {

// Help services that keep each requested topic in topics and do nothing for the theme or for
// closing, so a test can check which help topic a click asked for.
class RecordingHelp : public ui::HelpServices {
public:
    void ShowHelpTopic(const QString& topic) override { topics << topic; }
    void ApplyTheme() override {}
    void CloseHelp() override {}
    QStringList topics;
};

// Each test gets its own CloudEmulator on the suite's certificates, the process-wide cloud client
// aimed at it with an empty token, answers_ as the message sink, and a PATH whose first folder
// holds the scripts that fakeBrowser writes.
class CloudPageTest : public tandex::testing::SettingsDialogFixture {
protected:
    // The certificates are made once for the whole suite, and their CA is added to the client's
    // trusted set so that both the client and curl in the script accept the emulator; a failing
    // ASSERT here stops the suite set-up.
    static void SetUpTestSuite() {
        certificates_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(tandex::testing::MakeCertificates(certificates_->path(), "cloud"));
        tandex::access::FZAddCaCertificates(QSslCertificate::fromPath(certificates_->path() + "/cloud-ca.pem"));
    }
    static void TearDownTestSuite() { certificates_.reset(); }

    void SetUp() override {
        SettingsDialogFixture::SetUp();
        emulator_ = std::make_unique<CloudEmulator>(certificates_->path(), "cloud");
        ASSERT_GT(emulator_->port(), 0);
        // The request log in the certificate folder is removed before each test, as it is before
        // each loop case below, so the requests() checks start from an empty log.
        QFile::remove(certificates_->path() + "/cloud-requests.log");
        tandex::access::TDropbox1& client = tandex::access::FZCloudClient();
        client.SetAppKey(CloudEmulator::AppKey);
        client.SetAppSecret(CloudEmulator::AppSecret);
        // The client's endpoints are saved for TearDown to restore; api, content and authorize
        // then all point at the emulator's base address.
        savedEndpoints_ = client.Endpoints();
        tandex::access::TDropboxEndpoints e;
        e.api = e.content = e.authorize = emulator_->base();
        client.SetEndpoints(e);
        // The grant flag is cleared and the token emptied so the page starts as "Not authorized".
        tandex::access::FZSetCloudGranted(false);
        client.SetToken(QString(), QString());

        config::setMessageSink(&answers_);
        // PATH and BROWSER are saved, BROWSER is unset, and the fake folder goes in front of PATH,
        // so a script named xdg-open there is found before any installed one; TearDown restores
        // BROWSER only if it was set.
        path_ = qgetenv("PATH");
        browser_ = qgetenv("BROWSER");
        qunsetenv("BROWSER");
        QDir().mkpath(tmp_.filePath("fake"));
        qputenv("PATH", tmp_.filePath("fake").toLocal8Bit() + ":" + path_);
    }
    // The environment is restored first, then the dialog fixture is torn down, then every piece of
    // global cloud state a test may have changed is reset, and the emulator is destroyed last.
    void TearDown() override {
        qputenv("PATH", path_);
        if (!browser_.isEmpty()) qputenv("BROWSER", browser_);
        SettingsDialogFixture::TearDown();
        tandex::access::FZForceSslUnavailable(false);
        tandex::access::FZSetCloudLoginStepHook(nullptr);
        tandex::access::FZSetCloudGranted(false);
        tandex::access::FZCloudClient().SetToken(QString(), QString());
        tandex::access::FZCloudClient().SetEndpoints(savedEndpoints_);
        tandex::access::FZForgetTrustedCertificates();
        emulator_.reset();
    }

    // The stand-in browser: records its arguments, fetches the address when
    // approving, and ends with exitCode.
    // With a gate (a named pipe), it reads the gate to its end first.
    void fakeBrowser(bool approve, int exitCode = 0, const char* name = "xdg-open", const QString& gate = {}) {
        const QString path = tmp_.filePath(QStringLiteral("fake/") + QLatin1String(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each run overwrites visited.txt with $# and $1, one per line, so visited() reads back
        // {count, address}; one argument gives {"1", url}.
        QString script = QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '%1'\n").arg(visitedFile());
        // With a gate, cat blocks until a writer opens the FIFO and then until that writer closes
        // it, which holds the browser open for as long as the other side wants.
        if (!gate.isEmpty()) script += QStringLiteral("cat '%1' > /dev/null\n").arg(gate);
        // Approving fetches the authorize address with curl, trusting the suite's CA; if the fetch
        // fails, the script exits with 9 instead of exitCode.
        if (approve)
            script += QStringLiteral("curl -s -o /dev/null --cacert '%1' \"$1\" || exit 9\n")
                          .arg(certificates_->path() + "/cloud-ca.pem");
        script += QStringLiteral("exit %1\n").arg(exitCode);
        f.write(script.toUtf8());
        f.close();
        // PATH lookup only runs the script once it is executable.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    QString visitedFile() const { return tmp_.filePath("visited.txt"); }
    // The argument count and the address the browser got.
    QStringList visited() const {
        // If the script never ran, the file is missing and the list is empty.
        QFile f(visitedFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }

    // Selects the page with SelectPage(18, 0) and returns the dialog itself, so the callers can
    // reach its widgets.
    TF_SettingsNew& page() {
        TF_SettingsNew& d = dialog();
        d.SelectPage(18, 0);
        return d;
    }
    // The settings file as SaveSettings writes it.
    QString savedFile() {
        // A TIniFileAdapter is plugged in only around SaveSettings and unplugged with nullptr
        // before the file is read back; the result is empty if the file cannot be opened.
        tandex::access::TIniFileAdapter files;
        config::SetIniFileAccess(&files);
        config::SaveSettings();
        config::SetIniFileAccess(nullptr);
        QFile f(config::PrgDir().GetIniPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QString status(const TF_SettingsNew& d) { return d.lDBStatus->text(); }
    static quint32 bar(const TF_SettingsNew& d) { return d.fbDBLogin->BarColor(); }
    // An approving login through the button. A failed ASSERT here returns only from this helper,
    // so the calling test carries on.
    void grantAccess(TF_SettingsNew& d) {
        fakeBrowser(true);
        d.fbDBLoginClick();
        ASSERT_TRUE(tandex::access::FZCloudGranted());
    }

    // Shared by every test of the suite; it is created in SetUpTestSuite and released in
    // TearDownTestSuite.
    static std::unique_ptr<QTemporaryDir> certificates_;
    std::unique_ptr<CloudEmulator> emulator_;
    tandex::access::TDropboxEndpoints savedEndpoints_;
    tandex::testing::AnsweringSink answers_;
    // The PATH and BROWSER values from before the test, restored by TearDown.
    QByteArray path_, browser_;
};

std::unique_ptr<QTemporaryDir> CloudPageTest::certificates_;

TEST_F(CloudPageTest, AGrantInTheBrowserStoresTheScrambledTokenAndShowsEachStep) {
    TF_SettingsNew& d = page();
    EXPECT_EQ(status(d), QStringLiteral("Access status: Not authorized"));
    EXPECT_TRUE(d.fbDBLogin->Enabled());
    EXPECT_FALSE(d.fbDBOInfo->Enabled());
    EXPECT_FALSE(d.fbRevokeAccess->Enabled());
    fakeBrowser(true);
    QString captionAtBox;
    // Records the button caption at the moment the OK/Cancel box appears, which shows the step the
    // flow is on while the user is asked.
    answers_.onAsk = [&](const config::MessageRequest&) { captionAtBox = d.fbDBLogin->Caption(); };
    // Every caption the button shows while the requests and the browser
    // keep the events running.
    QStringList captions;
    // A zero-interval timer fires on every event turn during the click. A caption is appended only
    // when it differs from the last one, so the list holds the three distinct steps rather than
    // one entry per turn.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (captions.isEmpty() || captions.back() != d.fbDBLogin->Caption()) captions << d.fbDBLogin->Caption();
    });
    watch.start(0);
    d.fbDBLoginClick();
    watch.stop();

    ASSERT_EQ(answers_.asked.size(), 1u);
    EXPECT_EQ(answers_.asked[0].caption, QStringLiteral(" Tandex "));
    EXPECT_EQ(answers_.asked[0].text, QStringLiteral("Please grant access in your browser,\rthen click OK."));
    EXPECT_EQ(answers_.asked[0].buttons, config::mbOK | config::mbCancel);
    EXPECT_EQ(captionAtBox, QStringLiteral("Authorize"));
    // The browser got exactly one argument, the emulator's authorize address carrying the request
    // token.
    const QStringList browser = visited();
    ASSERT_EQ(browser.size(), 2);
    EXPECT_EQ(browser[0], QStringLiteral("1"));
    EXPECT_TRUE(browser[1].startsWith(emulator_->base() + "/1/oauth/authorize?oauth_token=")) << qPrintable(browser[1]);
    EXPECT_EQ(captions, (QStringList{"Get Request Token", "Authorize", "Get Access Token"}));

    EXPECT_EQ(d.fbDBLogin->Caption(), QStringLiteral("Access Successful"));
    EXPECT_EQ(bar(d), 0x7FBF7Fu);
    EXPECT_EQ(status(d), QStringLiteral("Access status: Authorized"));
    EXPECT_EQ(d.lDBStatus->palette().color(QPalette::WindowText), ui::ToQColor(0x008000));
    EXPECT_TRUE(tandex::access::FZCloudGranted());
    EXPECT_TRUE(d.fbDBOInfo->Enabled());
    EXPECT_TRUE(d.fbRevokeAccess->Enabled());
    const auto& s = config::AppSettings();
    // The stored key and secret are scrambled: unscrambling them gives the client's token, and the
    // stored key differs from the plain key.
    EXPECT_FALSE(s.DBOKey.isEmpty());
    EXPECT_FALSE(s.DBOSecret.isEmpty());
    const tandex::access::TOAuthToken token = tandex::access::FZCloudClient().Token();
    EXPECT_EQ(config::UnscrambleText(s.DBOKey), token.Key);
    EXPECT_EQ(config::UnscrambleText(s.DBOSecret), token.Secret);
    EXPECT_NE(s.DBOKey, token.Key);
    // After a success a 10 s timer runs. Firing its handler by hand resets the button to "Grant
    // access" at position 0 with another bar colour, and stops the timer.
    EXPECT_TRUE(d.timDBLogin->isActive());
    EXPECT_EQ(d.timDBLogin->interval(), 10000);
    EXPECT_FALSE(tandex::testing::GrabToPng(&d, QStringLiteral("CloudPage.Granted")).isEmpty());

    d.timDBLoginTimer();
    EXPECT_EQ(d.fbDBLogin->Caption(), QStringLiteral("Grant access"));
    EXPECT_EQ(d.fbDBLogin->Position(), 0);
    EXPECT_EQ(bar(d), 0x008000u);
    EXPECT_FALSE(d.timDBLogin->isActive());
}

// While the browser runs, the page sleeps until an event comes for the
// windows or the browser ends: it never turns the events after a time.
TEST_F(CloudPageTest, TheWaitForTheBrowserTurnsTheEventsOnlyForEvents) {
    // Counts processEvents turns and flags the time spent inside waitForEvents. Each change is
    // made under the mutex and then announced on changed, so the user thread can wait for the
    // first change.
    struct CountingPump : ui::QtEventPump {
        void processEvents() override {
            note([this] { ++turns; });
            QtEventPump::processEvents();
        }
        void waitForEvents() override {
            note([this] { waiting = true; });
            QtEventPump::waitForEvents();
            note([this] { waiting = false; });
        }
        void note(const std::function<void()>& change) {
            {
                const std::lock_guard lock(mutex);
                change();
            }
            changed.notify_all();
        }
        std::mutex mutex;
        std::condition_variable changed;
        int turns = 0;
        bool waiting = false;
    } counting;
    // A named pipe: the script's cat blocks on it until the user thread opens and then closes the
    // writing end.
    const QString gate = tmp_.filePath(QStringLiteral("gate"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    fakeBrowser(true, 0, "xdg-open", gate);
    TF_SettingsNew& d = page();
    config::setEventPump(&counting);
    int turnsWhileWaiting = -1;
    // Opening blocks until the script opens the read end. The thread then waits for the pump
    // either to begin waiting or to turn once. A result of 0 means it went into waitForEvents
    // before any turn. Returning closes the writer, which releases cat so the script approves. If
    // the open fails, the result stays -1 and the check fails.
    std::thread user([&] {
        // The open waits for the browser to open its end of the gate; from
        // then on the browser waits for the gate to close.
        QFile writer(gate);
        if (!writer.open(QIODevice::WriteOnly)) return;
        std::unique_lock lock(counting.mutex);
        const int before = counting.turns;
        counting.changed.wait(lock, [&] { return counting.waiting || counting.turns != before; });
        turnsWhileWaiting = counting.turns - before;
    });
    d.fbDBLoginClick();
    user.join();
    // The fixture's pump goes back before the checks, since counting dies at the end of the test.
    config::setEventPump(&pump_);
    EXPECT_EQ(turnsWhileWaiting, 0);
    EXPECT_TRUE(tandex::access::FZCloudGranted());
    EXPECT_EQ(status(d), QStringLiteral("Access status: Authorized"));
}

// A browser closed without approving and the user's Cancel both fail the
// same way; a Cancel does not even ask the service for the token.
TEST_F(CloudPageTest, ARefusalOrACancelFailsAndDropsTheStoredToken) {
    const struct {
        bool approve;
        int answer;
    } cases[] = {{false, config::mrOk}, {true, config::mrCancel}};
    for (const auto& c : cases) {
        // An old scrambled token is stored first, so the case shows that a failure empties it.
        config::AppSettings().DBOKey = config::ScrambleText(QStringLiteral("oldkey"));
        config::AppSettings().DBOSecret = config::ScrambleText(QStringLiteral("oldsecret"));
        QFile::remove(certificates_->path() + "/cloud-requests.log");
        TF_SettingsNew& d = page();
        fakeBrowser(c.approve);
        // The one OK/Cancel box gets this answer.
        answers_.answers = {c.answer};
        d.fbDBLoginClick();
        EXPECT_EQ(d.fbDBLogin->Caption(), QStringLiteral("Failed!")) << c.approve;
        // The failed state: button position 3, the failure bar colour, the button enabled again,
        // and a 5000 ms timer interval.
        EXPECT_EQ(d.fbDBLogin->Position(), 3);
        EXPECT_EQ(bar(d), 0xA0A0FFu);
        EXPECT_TRUE(d.fbDBLogin->Enabled());
        EXPECT_EQ(status(d), QStringLiteral("Access status: Not authorized"));
        EXPECT_EQ(d.timDBLogin->interval(), 5000);
        EXPECT_FALSE(tandex::access::FZCloudGranted());
        EXPECT_TRUE(config::AppSettings().DBOKey.isEmpty());
        EXPECT_TRUE(config::AppSettings().DBOSecret.isEmpty());
        const QStringList requests = emulator_->requests();
        EXPECT_TRUE(requests.contains(QStringLiteral("/1/oauth/request_token")));
        // The access token is requested only when the user answered OK.
        EXPECT_EQ(requests.contains(QStringLiteral("/1/oauth/access_token")), c.answer == config::mrOk)
            << requests.join(' ').toStdString();
        // Cancel closes the dialog. Sending DeferredDelete events then destroys any object
        // scheduled with deleteLater before the next case builds its page.
        d.fbCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Without a browser nothing is asked of the service; a browser that fails
// leaves the grant held before as it was.
TEST_F(CloudPageTest, BrowserFailuresAreToldAndKeepTheGrantHeldBefore) {
    // No browser at all; an xdg-open that exits with 4; and BROWSER naming a missing program, with
    // the failing xdg-open still on PATH. The failing script still approves, so it fetches the
    // authorize address before it exits.
    const struct {
        const char* browser;  // BROWSER, or nullptr
        bool fake;            // a failing xdg-open on PATH
        QString message;
        bool asksService;
    } cases[] = {
        {nullptr, false, "No browser found!", false},
        {nullptr, true, "Unable to open the browser!", true},
        {"/nonexistent/browser", true, "Unable to open the browser!", true},
    };
    for (const auto& c : cases) {
        // PATH is only the fake folder, so no installed xdg-open can be found; removing the script
        // leaves the first case with no browser at all.
        qputenv("PATH", tmp_.filePath("fake").toLocal8Bit());
        QFile::remove(tmp_.filePath("fake/xdg-open"));
        if (c.fake) fakeBrowser(true, 4);
        if (c.browser) qputenv("BROWSER", c.browser);
        else qunsetenv("BROWSER");
        QFile::remove(certificates_->path() + "/cloud-requests.log");
        config::AppSettings().DBOKey = config::ScrambleText(QStringLiteral("oldkey"));
        config::AppSettings().DBOSecret = config::ScrambleText(QStringLiteral("oldsecret"));
        // Loads the old stored token into the client, so a grant is held before the click and the
        // checks below can show it survived.
        tandex::access::FZCloudLoadToken();
        TF_SettingsNew& d = page();
        // Only the question from this click is counted.
        answers_.asked.clear();
        d.fbDBLoginClick();
        ASSERT_EQ(answers_.asked.size(), 1u) << c.message.toStdString();
        EXPECT_EQ(answers_.asked[0].text, c.message);
        EXPECT_EQ(emulator_->requests().contains(QStringLiteral("/1/oauth/request_token")), c.asksService);
        EXPECT_FALSE(emulator_->requests().contains(QStringLiteral("/1/oauth/access_token")));
        EXPECT_EQ(config::UnscrambleText(config::AppSettings().DBOKey), QStringLiteral("oldkey"));
        EXPECT_EQ(tandex::access::FZCloudClient().Token().Key, QStringLiteral("oldkey"));
        EXPECT_TRUE(tandex::access::FZCloudGranted());
        EXPECT_EQ(status(d), QStringLiteral("Access status: Authorized"));
        d.fbCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // TearDown restores BROWSER only when it was set before the test, so the value from the last
    // case is removed here.
    qunsetenv("BROWSER");
}

TEST_F(CloudPageTest, AccountInfoShowsTheAccountOrTheErrorText) {
    TF_SettingsNew& d = page();
    // The account info needs a granted token, which grantAccess gets through the approving script.
    grantAccess(d);
    d.fbDBOInfoClick();
    const QString text = d.mAccountInfo->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Name:    Test User\nUserID:  12345\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("E-Mail:  test@example.org"))) << qPrintable(text);
    EXPECT_TRUE(d.fbCancel->Enabled());
    EXPECT_TRUE(d.fbOk->Enabled());  // back once the info came: the grant is not pending
    EXPECT_TRUE(d.fbDBOInfo->Enabled());
    EXPECT_EQ(d.mAccountInfo->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    // Destroying the emulator makes the second info request fail. The box then shows some error
    // text: neither account lines nor the waiting text.
    emulator_.reset();
    d.fbDBOInfoClick();
    const QString error = d.mAccountInfo->toPlainText();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.startsWith(QStringLiteral("Name:")));
    EXPECT_NE(error, QStringLiteral("Please wait..."));
    EXPECT_TRUE(tandex::access::FZCloudGranted());  // a service out of reach takes nothing away
}

TEST_F(CloudPageTest, RevokeAsksAndThenForgetsTheStoredToken) {
    TF_SettingsNew& d = page();
    grantAccess(d);
    d.fbDBOInfoClick();
    ASSERT_FALSE(d.mAccountInfo->toPlainText().isEmpty());
    answers_.asked.clear();
    // The first revoke is answered No, and the grant and the shown info must stay.
    answers_.answers = {config::mrNo};
    d.fbRevokeAccessClick();
    ASSERT_EQ(answers_.asked.size(), 1u);
    EXPECT_EQ(answers_.asked[0].caption, QStringLiteral(" Tandex "));
    EXPECT_EQ(answers_.asked[0].text,
              QStringLiteral("Do you really want to revoke the permission to access your dropbox files?"));
    EXPECT_EQ(answers_.asked[0].buttons, config::mbYes | config::mbNo);
    EXPECT_TRUE(tandex::access::FZCloudGranted());
    EXPECT_FALSE(d.mAccountInfo->toPlainText().isEmpty());

    answers_.answers = {config::mrYes};
    // Answered Yes: the info box is emptied, the grant dropped and login offered again.
    d.fbRevokeAccessClick();
    EXPECT_TRUE(d.mAccountInfo->toPlainText().isEmpty());
    EXPECT_FALSE(tandex::access::FZCloudGranted());
    EXPECT_EQ(status(d), QStringLiteral("Access status: Not authorized"));
    EXPECT_TRUE(d.fbDBLogin->Enabled());
    // The saved file has empty DBOKey and DBOSecret entries; either line ending is accepted.
    const QString file = savedFile();
    EXPECT_TRUE(file.contains(QStringLiteral("\nDBOKey=\r")) || file.contains(QStringLiteral("\nDBOKey=\n")))
        << qPrintable(file.left(400));
    EXPECT_TRUE(file.contains(QStringLiteral("\nDBOSecret=\r")) || file.contains(QStringLiteral("\nDBOSecret=\n")));
}

TEST_F(CloudPageTest, WithoutTheTlsLibraryTheButtonsStayDisabledAndTheLabelShows) {
    // TLS is forced unavailable while a grant is set, so the disabled buttons come from the
    // missing library and not from the grant state.
    tandex::access::FZForceSslUnavailable(true);
    tandex::access::FZSetCloudGranted(true);
    TF_SettingsNew& d = page();
    EXPECT_FALSE(d.fbDBLogin->Enabled());
    EXPECT_FALSE(d.fbDBOInfo->Enabled());
    EXPECT_FALSE(d.fbRevokeAccess->Enabled());
    EXPECT_TRUE(d.L_SSLDLLsNotFound3->isVisible());
    EXPECT_EQ(d.L_SSLDLLsNotFound3->text(), QStringLiteral(" OpenSSL libraries not found! "));
    RecordingHelp help;
    ui::setHelp(&help);
    // Clicking the label asks help for that topic; the help services are unplugged right after,
    // before help goes out of scope.
    QTest::mouseClick(d.L_SSLDLLsNotFound3, Qt::LeftButton);
    ui::setHelp(nullptr);
    EXPECT_EQ(help.topics, QStringList{QStringLiteral("OpenSSL libraries not found!")});
}

// The hook that shows the steps goes with the dialog.
TEST_F(CloudPageTest, ClosingTheDialogRemovesTheStepHook) {
    TF_SettingsNew& d = page();
    bool called = false;
    // The hook is set after the dialog is open. After the close and the deletion, an authorize
    // call must not reach it.
    tandex::access::FZSetCloudLoginStepHook([&](int) { called = true; });
    d.fbCancelClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QString url;
    tandex::access::FZCloudAuthorize(url);
    EXPECT_FALSE(called);
}

}  // namespace
