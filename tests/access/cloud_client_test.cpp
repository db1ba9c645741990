/*
 * Exercises the cloud client against a local HTTPS emulator, covering the signed login steps, JSON
 * scanning of listings, byte-exact transfers, error codes, path encoding limits, cancellation,
 * stall timeouts and certificate trust. One suite-wide emulator serves certificates from a
 * temporary directory in which only the "trusted" authority is added to the trusted set. Each test
 * resets the emulator's control modes, empties its storage root and points a fresh client at it
 * with the emulator's key and secret. TearDown undoes the global switches (message sink, learned
 * certificate trust, forced SSL absence, stall timeout) so that no test inherits another's state.
 * The last two tests use a bare client and kept fuzz inputs without the emulator.
 */
#include "access/access_slots.h"
#include "cloud_scan_fuzz_check.h"
#include "local_servers.h"
#include "access/cloud_client.h"
#include "access/error_texts.h"
#include "access/http_requests.h"
#include "config/num_format.h"
#include "config/services.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace tandex::access;
using tandex::config::MessageRequest;

namespace {

// The emulator checks signatures against this key and secret, so the client must sign with the
// same pair for any request to pass.
constexpr const char* kAppKey = tandex::testing::CloudEmulator::AppKey;
constexpr const char* kAppSecret = tandex::testing::CloudEmulator::AppSecret;
using Emulator = tandex::testing::CloudEmulator;

// Builds the application object on first use and never deletes it, so Qt networking has an
// application for the whole process. The argument count and vector are static because
// QCoreApplication keeps references to them.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "cloud_client_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

// Gives the same answer to every question and keeps each request in asked, so a test can inspect
// the question's text and default button.
class AnsweringSink : public tandex::config::MessageSink {
public:
    explicit AnsweringSink(int answer) : answer_(answer) {}
    int showMessage(const MessageRequest& request) override {
        asked.push_back(request);
        return answer_;
    }
    std::vector<MessageRequest> asked;

private:
    int answer_;
};

// Covers all 256 byte values, so a transfer that alters any byte value fails the comparison. The
// content differs on every run.
QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

// Creates the parent folders first. ASSERT_TRUE in a void helper only returns from the helper, so
// the calling test goes on after a failed open.
void writeFile(const QString& name, const QByteArray& data) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class CloudClient : public ::testing::Test {
protected:
    // Order matters: the certificates must exist before their authority is trusted and before the
    // emulator loads them. The "unknown" set is made but never trusted, for the certificate
    // question test. A port above zero shows the emulator is listening.
    static void SetUpTestSuite() {
        app();
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(tandex::testing::MakeCertificates(dir_->path(), "trusted"));
        ASSERT_TRUE(tandex::testing::MakeCertificates(dir_->path(), "unknown"));
        FZAddCaCertificates(QSslCertificate::fromPath(dir_->path() + "/trusted-ca.pem"));
        emulator_ = std::make_unique<Emulator>(dir_->path(), "trusted");
        ASSERT_GT(emulator_->port(), 0);
    }
    // The emulator is destroyed before the directory holding its certificates is removed.
    static void TearDownTestSuite() {
        emulator_.reset();
        dir_.reset();
    }

    // control("{}") clears any status, slow, huge or token mode left by an earlier test. The last
    // message is cleared so that assertions on FZLastMessage see only this test's text.
    void SetUp() override {
        emulator_->control("{}");
        QDir(emulator_->root()).removeRecursively();
        QDir().mkpath(emulator_->root());
        client_.SetAppKey(kAppKey);
        client_.SetAppSecret(kAppSecret);
        client_.SetEndpoints(endpointsAt(emulator_->base()));
        FZSetLastMessage(QString());
    }
    void TearDown() override {
        tandex::config::setMessageSink(nullptr);
        FZForgetTrustedCertificates();
        FZForceSslUnavailable(false);
        FZSetHttpStallTimeout(0);
    }

    // All three endpoints share one base, so the single emulator answers API calls, content
    // transfers and the authorization page.
    static TDropboxEndpoints endpointsAt(const QString& base) {
        TDropboxEndpoints e;
        e.api = e.content = e.authorize = base;
        return e;
    }

    // The whole login: request token, the user's visit to the
    // authorization address, access token.
    int login() {
        // Returns the first nonzero code. Fetching the authorization page is what marks the
        // request token as authorized in the emulator; without it AccessToken gets 401, as the
        // first test shows.
        if (const int r = client_.RequestToken()) return r;
        THttpRequest visit;
        visit.url = QUrl(client_.AuthorizeUrl());
        if (const int r = FZHttpRun(visit).code) return r;
        return client_.AccessToken();
    }

    QString root() const { return emulator_->root(); }

    // The directory and emulator are shared by the whole suite, while each test gets its own
    // client_.
    static std::unique_ptr<QTemporaryDir> dir_;
    static std::unique_ptr<Emulator> emulator_;
    TDropbox1 client_;
};

std::unique_ptr<QTemporaryDir> CloudClient::dir_;
std::unique_ptr<Emulator> CloudClient::emulator_;

}  // namespace

TEST_F(CloudClient, LoginSignsEachStepAndShowsTheAccount) {
    ASSERT_EQ(client_.RequestToken(), 0) << FZLastMessage().toStdString();
    const TOAuthToken request = client_.Token();
    // The emulator issues 16-character token keys.
    EXPECT_EQ(request.Key.size(), 16);
    const QString authorize = client_.AuthorizeUrl();
    EXPECT_TRUE(authorize.startsWith(emulator_->base() + "/1/oauth/authorize?oauth_token=" +
                                     request.Key + "&oauth_consumer_key=appkey123&"))
        << authorize.toStdString();
    // Not authorized yet: the service refuses the access token.
    EXPECT_EQ(client_.AccessToken(), 401);
    THttpRequest visit;
    visit.url = QUrl(authorize);
    const THttpResult page = FZHttpRun(visit);
    ASSERT_EQ(page.code, 0);
    EXPECT_TRUE(page.answer.contains("Authorized"));
    ASSERT_EQ(client_.AccessToken(), 0);
    EXPECT_NE(client_.Token().Key, request.Key);

    QString text;
    ASSERT_EQ(client_.AccountInfo(text), 0);
    // Fixes the decimal character so the sizes formatted for the expected text match the client's
    // output. Lines are separated by "\r", and a blank line comes before the size block.
    tandex::config::SetSizeDecimalChar(QLatin1Char('.'));
    EXPECT_EQ(text,
              "Name:    Test User\rUserID:  12345\rCountry: DE\rE-Mail:  test@example.org\r\r"
              "Total dropbox size:          " + tandex::config::FormatSizeShort(2147483648u) +
                  "\rUsed in shared folders:      " + tandex::config::FormatSizeShort(1536) +
                  "\rUsed outside shared folders: " + tandex::config::FormatSizeShort(5242880) +
                  "\rUsed in Datastores:          " + tandex::config::FormatSizeShort(0));
    EXPECT_TRUE(text.contains(" GB") || text.contains(" GiB")) << text.toStdString();

    // A wrong secret fails the signature.
    client_.SetToken(client_.Token().Key, "wrong");
    // A request failing its signature also empties the output text rather than leaving the earlier
    // account text.
    EXPECT_EQ(client_.AccountInfo(text), 401);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(CloudClient, TokenAnswersAreReadByName) {
    // "reversed" makes the emulator send the token fields in another order; login still succeeds
    // because fields are found by name.
    emulator_->control(R"({"token": "reversed"})");
    ASSERT_EQ(login(), 0);
    QString text;
    EXPECT_EQ(client_.AccountInfo(text), 0);

    // "partial" leaves out a field: the request fails with errInternet, sets a message, and keeps
    // the previous key and secret unchanged.
    emulator_->control(R"({"token": "partial"})");
    const TOAuthToken before = client_.Token();
    EXPECT_EQ(client_.RequestToken(), errInternet);
    EXPECT_EQ(client_.Token().Key, before.Key);
    EXPECT_EQ(client_.Token().Secret, before.Secret);
    EXPECT_FALSE(FZLastMessage().isEmpty());
}

TEST_F(CloudClient, RepeatedNonceIsRefused) {
    // Builds and signs a request-token call by hand, with no token, so the exact same query string
    // can be sent twice.
    TOAuthRequest request(emulator_->base() + "/1/oauth/request_token");
    const TOAuthConsumer consumer(kAppKey, kAppSecret);
    request.FromConsumerAndToken(consumer, nullptr);
    request.SignRequest(TOAuthSignatureMethod_HMAC_SHA1(), consumer, nullptr);
    THttpRequest http;
    http.url = QUrl(request.Url + "?" + request.ParamText);
    EXPECT_EQ(FZHttpRun(http).code, 0);
    // The second send repeats nonce and timestamp, which the emulator refuses with 401.
    EXPECT_EQ(FZHttpRun(http).code, 401);
}

TEST_F(CloudClient, ReadItemWalksAFolderListing) {
    writeFile(root() + "/Docs/a.txt", "hello");
    writeFile(root() + QString::fromUtf8("/Docs/x, y \u00e4.txt"), "1234567");
    QDir().mkpath(root() + "/Docs/Sub");
    ASSERT_EQ(login(), 0);

    TDBOItem item;
    // A folder's path gets a trailing "/" and attribute 16, and its byte count stays empty, as the
    // folder entry below shows.
    ASSERT_EQ(client_.ItemInfo("/Docs", item), 0);
    EXPECT_EQ(item.Path, "/Docs/");
    EXPECT_EQ(item.Attr, 16);
    struct Expected {
        QString path, bytes;
        int attr;
    };
    const Expected entries[] = {
        {"/Docs/Sub/", "", 16},
        {"/Docs/a.txt", "5", 0},
        {QString::fromUtf8("/Docs/x, y \u00e4.txt"), "7", 0},
    };
    // Each ReadItem hands out the next entry of the last answer's contents. Files get a byte count
    // and a "+0000" time, while folders get an empty count and attribute 16.
    for (const Expected& e : entries) {
        item = TDBOItem();
        client_.ReadItem(item);
        EXPECT_EQ(item.Path, e.path);
        EXPECT_EQ(item.Bytes, e.bytes) << e.path.toStdString();
        EXPECT_EQ(item.Attr, e.attr);
        if (e.attr == 0) {
            EXPECT_TRUE(item.Modified.endsWith("+0000")) << item.Modified.toStdString();
        }
    }
    // Past the last entry ReadItem yields an empty path, which ends a walk.
    client_.ReadItem(item);
    EXPECT_TRUE(item.Path.isEmpty());

    // A file's answer has no "contents": the item, then the end.
    ASSERT_EQ(client_.ItemInfo("/Docs/a.txt", item), 0);
    EXPECT_EQ(item.Path, "/Docs/a.txt");
    EXPECT_EQ(item.Bytes, "5");
    client_.ReadItem(item);
    EXPECT_TRUE(item.Path.isEmpty());

    // The root keeps its single "/"; sizes above 2 GiB come through whole.
    emulator_->control(R"({"huge": true})");
    ASSERT_EQ(client_.ItemInfo("/", item), 0);
    EXPECT_EQ(item.Path, "/");
    client_.ReadItem(item);
    EXPECT_EQ(item.Path, "/Docs/");
    ASSERT_EQ(client_.ItemInfo("/Docs/a.txt", item), 0);
    // Huge mode adds 3221225472 to each size, so the 5-byte file reports 3221225477, a value
    // beyond 32-bit range.
    EXPECT_EQ(item.Bytes, "3221225477");
}

TEST_F(CloudClient, JsonValueScansAsTheServiceWrites) {
    // SetScanText installs text directly, so the scanner runs without a request.
    client_.SetScanText(
        R"({"bytes": 12, "modified": "Tue, 01 Jan 2013 10:00:00 +0000", "path": "/a \"b", )"
        R"("name": "\u00e4\u00F6x\u12", "odd": "\u0x41\u00e4", "list": "p, q", "last": 7})");
    EXPECT_EQ(client_.JsonValue("name", false), QString::fromUtf8("\u00e4\u00f6x\\u12"));
    // Replacing stops at the first "\u" without four hexadecimal digits.
    EXPECT_EQ(client_.JsonValue("odd", false), "\\u0x41\\u00e4");
    // A comma inside a quoted value does not end it.
    EXPECT_EQ(client_.JsonValue("list", false), "p, q");
    // An unquoted number just before the closing brace is returned without the brace.
    EXPECT_EQ(client_.JsonValue("last", false), "7");
    EXPECT_EQ(client_.JsonValue("missing", false), "");
    // The second argument true moves the scan position past this object.
    EXPECT_EQ(client_.JsonValue("bytes", true), "12");
    // Advancing passed the object's end: nothing is left to find.
    EXPECT_EQ(client_.JsonValue("path", false), "");
}

TEST_F(CloudClient, FilesTravelByteIdenticalBothWays) {
    ASSERT_EQ(login(), 0);
    // 300000 bytes span many progress callbacks, whose deltas must sum to the whole size.
    const QByteArray data = randomBytes(300000);
    QBuffer up;
    up.setData(data);
    up.open(QIODevice::ReadOnly);
    qint64 deltas = 0, last = 0;
    client_.SetProgress([&](qint64 delta, qint64 position) {
        deltas += delta;
        last = position;
    });
    const QString name = QString::fromUtf8("/Up/Gr\u00f6\u00dfe 1.bin");
    ASSERT_EQ(client_.UploadFile(up, name), 0) << FZLastMessage().toStdString();
    EXPECT_EQ(deltas, data.size());
    QFile stored(root() + QString::fromUtf8("/Up/Gr\u00f6\u00dfe 1.bin"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == data);
    // The name is sent as UTF-8 percent escapes, with the space as %20, under files_put/auto.
    EXPECT_EQ(client_.LastFileAddress(),
              emulator_->base() + "/1/files_put/auto/Up/Gr%C3%B6%C3%9Fe%201.bin");

    // Only deltas is reset; last must end at the full size for the download.
    deltas = 0;
    QBuffer down;
    down.open(QIODevice::WriteOnly);
    ASSERT_EQ(client_.DownloadFile(name, down), 0);
    EXPECT_TRUE(down.data() == data);
    EXPECT_EQ(deltas, data.size());
    EXPECT_EQ(last, data.size());

    ASSERT_EQ(client_.MoveItem(name, "/Up/moved.bin"), 0);
    EXPECT_TRUE(QFile::exists(root() + "/Up/moved.bin"));
    EXPECT_FALSE(stored.exists());
    ASSERT_EQ(client_.DeleteItem("/Up/moved.bin"), 0);
    EXPECT_FALSE(QFile::exists(root() + "/Up/moved.bin"));
    // Deleting the already-deleted file gives the service's 404.
    EXPECT_EQ(client_.DeleteItem("/Up/moved.bin"), 404);
}

TEST_F(CloudClient, FailedRequestsGiveTheirCodeAndKeepTheLastAnswer) {
    writeFile(root() + "/f.txt", "x");
    ASSERT_EQ(login(), 0);
    ASSERT_EQ(client_.Metadata("/"), 0);
    EXPECT_EQ(client_.Metadata("/missing"), 404);
    // Each forced status comes back unchanged as the result of both a metadata call and a
    // download.
    for (const int status : {401, 404, 503, 507}) {
        emulator_->control(QString(R"({"status": %1})").arg(status).toUtf8());
        EXPECT_EQ(client_.Metadata("/f.txt"), status);
        QBuffer down;
        down.open(QIODevice::WriteOnly);
        EXPECT_EQ(client_.DownloadFile("/f.txt", down), status);
    }
    TDBOItem item;
    // Failed requests do not replace the scan text, so the walk still starts at the answer to the
    // successful Metadata("/").
    client_.ReadItem(item);
    EXPECT_EQ(item.Path, "/");
    // No address, and so no secret, reaches the messages.
    EXPECT_FALSE(FZLastMessage().contains("oauth"));
    // FZHideQueries drops everything after each "?" up to the next space or the end, including the
    // trailing dot: "?oauth_signature=s%26t" and "?a=1." both vanish.
    EXPECT_EQ(FZHideQueries("Error transferring https://h:1/x?oauth_signature=s%26t - server "
                            "replied: Gone; see http://h/y?a=1."),
              "Error transferring https://h:1/x? - server replied: Gone; see http://h/y?");
}

TEST_F(CloudClient, AWorkerThreadTakesItsTurn) {
    writeFile(root() + "/big.bin", randomBytes(100000));
    ASSERT_EQ(login(), 0);
    int workerResult = -1;
    QByteArray workerData;
    // The worker downloads while the main thread asks for metadata on the same client; both must
    // finish with correct results.
    std::thread worker([&] {
        QBuffer down;
        down.open(QIODevice::WriteOnly);
        workerResult = client_.DownloadFile("/big.bin", down);
        workerData = down.data();
    });
    TDBOItem item;
    const int ownResult = client_.ItemInfo("/big.bin", item);
    worker.join();
    EXPECT_EQ(ownResult, 0);
    EXPECT_EQ(item.Bytes, "100000");
    EXPECT_EQ(workerResult, 0);
    EXPECT_EQ(workerData.size(), 100000);
}

TEST_F(CloudClient, OverlongPathIsRefusedUnsent) {
    ASSERT_EQ(login(), 0);
    QString encoded;
    struct Case {
        QString path, encoded;
    };
    const Case cases[] = {
        {"/", ""},
        {QString::fromUtf8("/Docs/Gr\u00f6\u00dfe 1.txt"), "Docs/Gr%C3%B6%C3%9Fe%201.txt"},
        {"/x\\y~-_.", "x/y~-_."},
        {"/" + QString(511, 'a'), QString(511, 'a')},
    };
    // The leading "/" is dropped, a backslash becomes "/", the characters ~-_. stay unescaped, and
    // 511 one-byte letters still pass.
    for (const Case& c : cases) {
        EXPECT_EQ(TDropbox1::EncodePath(c.path, encoded), 0);
        EXPECT_EQ(encoded, c.encoded);
    }
    // 510 letters and a two-byte one: cut, it would name another file.
    const QString overlong = "/" + QString(510, 'a') + QChar(0xe4);
    // 510 one-byte letters plus the two-byte "ä" make 512 UTF-8 bytes, one over the 511 that
    // passed.
    EXPECT_EQ(TDropbox1::EncodePath(overlong, encoded), errInvalidPath);
    EXPECT_EQ(client_.Metadata(overlong), errInvalidPath);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_EQ(client_.UploadFile(buffer, overlong), errInvalidPath);
    EXPECT_EQ(client_.MoveItem("/a", overlong), errInvalidPath);
    // Every refused call returned before sending, so the root stays empty.
    EXPECT_TRUE(QDir(root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(CloudClient, SlowTransfersCanBeCancelledOrTimeOut) {
    writeFile(root() + "/big.bin", randomBytes(200000));
    ASSERT_EQ(login(), 0);
    emulator_->control(R"({"slow": true})");
    int reentry = -1;
    // The callback runs on the downloading thread. Its nested Metadata call gets
    // errSharingViolation, and it cancels once more than 20000 bytes have arrived.
    client_.SetProgress([&](qint64, qint64 position) {
        // Its own thread may not start a second request meanwhile.
        if (reentry < 0) reentry = client_.Metadata("/");
        if (position > 20000) client_.CancelTransfer();
    });
    QBuffer down;
    down.open(QIODevice::WriteOnly);
    EXPECT_EQ(client_.DownloadFile("/big.bin", down), errUserAborted);
    EXPECT_EQ(reentry, errSharingViolation);
    // Cancelling leaves only part of the 200000 bytes in the buffer.
    EXPECT_LT(down.data().size(), 200000);

    client_.SetProgress(nullptr);
    // With slow mode still on and progress no longer cancelling, the stall timeout ends the
    // download with code 10060.
    FZSetHttpStallTimeout(10);
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    EXPECT_EQ(client_.DownloadFile("/big.bin", again), 10060);
}

// A request that waits for a server which never answers ends at the
// cancel from another thread, with its own stall time far off: the cancel
// wakes its wait.
TEST_F(CloudClient, ACancelFromAnotherThreadEndsAWaitForASilentServer) {
    // The server accepts connections but never answers, so only a cancel can end the request.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::atomic<bool> cancel{false};
    int code = -1;
    std::thread request([&] {
        THttpRequest http;
        http.url = QUrl(QString("http://127.0.0.1:%1/never").arg(silent.serverPort()));
        http.cancel = &cancel;
        code = FZHttpRun(http).code;
    });
    // Waiting for the connection ensures the request is already in its wait before the cancel is
    // sent.
    ASSERT_TRUE(silent.waitForNewConnection(-1));
    FZCancelHttpRequest(cancel);
    request.join();
    EXPECT_EQ(code, errUserAborted);
}

TEST_F(CloudClient, ClosedPortAndMissingTlsFail) {
    // Listening and then closing yields a local port that nothing serves, so the connect is
    // refused with 10061.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    client_.SetEndpoints(endpointsAt(QString("https://127.0.0.1:%1").arg(port)));
    EXPECT_EQ(client_.Metadata("/"), 10061);

    client_.SetEndpoints(endpointsAt(emulator_->base()));
    // With SSL forced off, every HTTPS request fails with errInternet and this fixed message.
    FZForceSslUnavailable(true);
    EXPECT_EQ(client_.RequestToken(), errInternet);
    EXPECT_EQ(FZLastMessage(), "SSL is not available!");
    EXPECT_EQ(client_.Metadata("/"), errInternet);
}

TEST_F(CloudClient, UnknownCertificateNeedsTheUsersYes) {
    // This emulator uses the untrusted certificate set.
    Emulator stranger(dir_->path(), "unknown");
    ASSERT_GT(stranger.port(), 0);
    client_.SetEndpoints(endpointsAt(stranger.base()));

    // Headless (the batch mode): the question is answered No.
    tandex::config::RecordingMessageSink batch;
    tandex::config::setMessageSink(&batch);
    EXPECT_EQ(client_.RequestToken(), errInternet);
    EXPECT_TRUE(FZLastMessage().startsWith("Certificate not trusted for 127.0.0.1: "))
        << FZLastMessage().toStdString();
    ASSERT_FALSE(batch.messages().empty());

    // The fingerprint is the SHA-256 digest in upper-case hex pairs separated by colons, as the
    // question must show it.
    const QSslCertificate cert = QSslCertificate::fromPath(dir_->path() + "/unknown.pem").value(0);
    const QString fingerprint =
        QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    AnsweringSink yes(tandex::config::mrYes);
    tandex::config::setMessageSink(&yes);
    EXPECT_EQ(client_.RequestToken(), 0) << FZLastMessage().toStdString();
    // Exactly one question is asked. It names the fingerprint and port, and its default is No, so
    // a dismissed question refuses.
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_TRUE(yes.asked[0].text.contains(fingerprint));
    EXPECT_TRUE(yes.asked[0].text.contains(QString::number(stranger.port())));
    EXPECT_EQ(yes.asked[0].defaultResult, tandex::config::mrNo);

    // Trusted for the rest of the run: no second question.
    tandex::config::setMessageSink(&batch);
    batch.clear();
    FZCloudClient();  // the unit's own client is untouched by this
    // The Yes from before is kept until TearDown's FZForgetTrustedCertificates, so the batch sink
    // gets no message.
    EXPECT_EQ(client_.RequestToken(), 0);
    EXPECT_TRUE(batch.messages().empty());
}

TEST_F(CloudClient, TheUnitsClientReportsProgressThroughTheHook) {
    qint64 hooked = -1;
    // FZCloudProgress records the delta for FZTransferDelta and passes the position on to the
    // hook.
    FZSetCloudProgressHook([&](qint64 position) { hooked = position; });
    FZCloudProgress(5, 10);
    EXPECT_EQ(FZTransferDelta(), 5);
    EXPECT_EQ(hooked, 10);
    FZSetCloudProgressHook(nullptr);
    // No key ships: the unit hands the client empty ones.
    EXPECT_TRUE(FZCloudClient().SignatureParams().startsWith(
        "&oauth_signature_method=PLAINTEXT&oauth_consumer_key=&oauth_token="));
}

// Each kept input must pass the scan check, which returns an empty string when no rule fails. An
// empty data folder fails the test rather than passing it with nothing checked.
TEST(CloudScan, KeptFuzzInputsEndCleanly) {
    const QDir data(TANDEX_TEST_DATA);
    const QStringList files = data.entryList({"cloud-scan-*"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(fuzz::runCloudScan(f.readAll()).toStdString(), "") << name.toStdString();
    }
}

TEST(CloudScan, MalformedEntriesAreHandedOutOnce) {
    TDropbox1 client;
    // The text has no "contents" wrapper: each object is handed out once in turn, and is_dir adds
    // the trailing "/".
    client.SetScanText(R"({"is_dir": true, "path": "/a", "bytes": 1}, {"path": "/b", "modified": "m"})");
    TDBOItem item;
    client.ReadItem(item);
    EXPECT_EQ(item.Path, "/a/");
    client.ReadItem(item);
    EXPECT_EQ(item.Path, "/b");
    client.ReadItem(item);
    EXPECT_TRUE(item.Path.isEmpty());

    QString key, secret;
    // Fields are found by name, so the unknown x=1 between them is skipped. An answer without
    // oauth_token fails.
    EXPECT_TRUE(TDropbox1::ReadTokenAnswer("oauth_token=k&x=1&oauth_token_secret=s", key, secret));
    EXPECT_EQ(key, "k");
    EXPECT_EQ(secret, "s");
    EXPECT_FALSE(TDropbox1::ReadTokenAnswer("oauth_token_secret=s", key, secret));
}
