/*
 * Tests opening, reading, inspecting and cancelling web addresses through the slot-based file
 * access, against local Python servers that serve the temporary folder root_. The suite starts one
 * plain HTTP server and two TLS servers once, and all tests share them. One TLS server's
 * certificate comes from the CA added to trust; the other's comes from a CA that is never added.
 * Each test writes files into root_ and reads them back through FZOpen/FZRead or FZHttpRun.
 * TearDown resets the proxy switch, message sink, progress hook, abort flag and remembered
 * certificate trust, so no test sees another's settings.
 */
#include "access/web_files.h"

#include "access/access_slots.h"
#include "access/cloud_client.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/http_requests.h"
#include "config/app_settings.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "local_servers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

using namespace tandex::access;
using namespace tandex::testing;
namespace config = tandex::config;

namespace {

// Creates the application once, on the first call, and never deletes it; QCoreApplication keeps
// references to argc and argv, so they are static and outlive it.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "web_files_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

// Each byte is drawn from 0..255, so the content differs on each run and a compare catches a
// served file that is mixed up with another.
QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) c = char(QRandomGenerator::global()->bounded(256));
    return data;
}

// A failing ASSERT_TRUE here returns only from this helper, so the calling test goes on; QFile's
// destructor closes the file.
void writeFile(const QString& name, const QByteArray& data) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Answers every message with the fixed code it was given and counts the calls in asked, so a test
// can check that the question came exactly once.
class AnsweringSink : public config::MessageSink {
public:
    explicit AnsweringSink(int answer) : answer_(answer) {}
    int showMessage(const config::MessageRequest&) override {
        ++asked;
        return answer_;
    }
    int asked = 0;

private:
    int answer_;
};

class WebFiles : public ::testing::Test {
protected:
    // Certificates are made before the TLS servers that load them, and the trusted CA is added
    // before any request. Each server must report a port above zero before any test runs.
    static void SetUpTestSuite() {
        app();
        dir_ = std::make_unique<QTemporaryDir>();
        root_ = dir_->path() + "/root";
        QDir().mkpath(root_);
        ASSERT_TRUE(MakeCertificates(dir_->path(), "trusted"));
        ASSERT_TRUE(MakeCertificates(dir_->path(), "unknown"));
        FZAddCaCertificates(QSslCertificate::fromPath(dir_->path() + "/trusted-ca.pem"));
        http_ = std::make_unique<LocalServer>("/usr/bin/python3", WebPeer({"files", root_}));
        https_ = std::make_unique<LocalServer>(
            "/usr/bin/python3", WebPeer({"files", root_, "--cert", dir_->path() + "/trusted.pem",
                                         "--key", dir_->path() + "/trusted.key"}));
        selfSigned_ = std::make_unique<LocalServer>(
            "/usr/bin/python3", WebPeer({"files", root_, "--cert", dir_->path() + "/unknown.pem",
                                         "--key", dir_->path() + "/unknown.key"}));
        ASSERT_GT(http_->port(), 0);
        ASSERT_GT(https_->port(), 0);
        ASSERT_GT(selfSigned_->port(), 0);
    }
    // The servers go before dir_, so their processes stop before their root folder and key files
    // are deleted.
    static void TearDownTestSuite() {
        http_.reset();
        https_.reset();
        selfSigned_.reset();
        dir_.reset();
    }
    // Tests that set a proxy leave it on, so each test starts without one.
    void SetUp() override { config::AppSettings().ProxyEnable = false; }
    void TearDown() override {
        config::AppSettings().ProxyEnable = false;
        config::setMessageSink(nullptr);
        FZSetCloudProgressHook(nullptr);
        FZResetAbort();
        FZForgetTrustedCertificates();
    }

    static QString url(const QString& name, const LocalServer& server, bool tls = false) {
        return QString(tls ? "https://127.0.0.1:%1/" : "http://127.0.0.1:%1/").arg(server.port()) +
               name;
    }

    // The whole file of a web address, read through a slot.
    static int download(const QString& address, QByteArray& content) {
        // The loop ends on the first nonzero FZRead result or on a read of zero bytes, so the
        // result is 0 at end of file. If FZOpen fails, its code is returned and no slot is closed.
        content.clear();
        int slot = FZNoSlot;
        if (const int r = FZOpen(address, twReadAccess, false, slot)) return r;
        char buf[65536];
        qint64 done = 0;
        int r = 0;
        while (!(r = FZRead(slot, buf, sizeof buf, done)) && done > 0) content.append(buf, done);
        FZClose(slot);
        return r;
    }

    static void useProxy(int port, const QString& password) {
        config::TAppSettings& s = config::AppSettings();
        s.ProxyEnable = true;
        s.ProxyHttpServer = "127.0.0.1";
        s.ProxyHttpPort = port;
        s.ProxyHttpUser = "u";
        // The password is stored scrambled, the way the settings hold it; the user is always "u".
        s.ProxyHttpPW = config::ScrambleText(password);
    }

    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline QString root_;
    static inline std::unique_ptr<LocalServer> http_, https_, selfSigned_;
};

TEST_F(WebFiles, DownloadsWholeFilesOverHttpAndHttps) {
    // 300000 bytes take five reads of up to 65536 bytes, so the loop in download is exercised
    // across buffers.
    const QByteArray data = randomBytes(300000);
    writeFile(root_ + "/data.bin", data);
    writeFile(root_ + "/a b.txt", "blank in the name\n");
    QByteArray got;
    EXPECT_EQ(download(url("data.bin", *http_), got), 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(download(url("data.bin", *https_, true), got), 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(download(url("redirect/data.bin", *http_), got), 0);
    EXPECT_EQ(got, data);

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(url("a b.txt", *http_), twReadAccess, false, slot), 0);
    // The slot path carries the blank percent-encoded.
    EXPECT_TRUE(FZSlotPath(slot).endsWith("/a%20b.txt"));
    qint64 done = 0;
    char buf[64];
    EXPECT_EQ(FZRead(slot, buf, sizeof buf, done), 0);
    EXPECT_EQ(QByteArray(buf, done), "blank in the name\n");
    FZClose(slot);
}

TEST_F(WebFiles, AnswersTheRowsOfAReadOnlyLocation) {
    writeFile(root_ + "/row.txt", "x");
    int slot = FZNoSlot;
    // Write access to an HTTP address is refused with 405, while general access opens; each
    // following call must return exactly the code shown, 0 or 161.
    EXPECT_EQ(FZOpen(url("row.txt", *http_), twWriteAccess, false, slot), 405);
    ASSERT_EQ(FZOpen(url("row.txt", *http_), twGenAccess, false, slot), 0);
    EXPECT_EQ(FZExists(slot), 0);
    EXPECT_EQ(FZRename(slot, url("other.txt", *http_)), 0);
    EXPECT_EQ(FZDelete(slot, false), 161);
    EXPECT_EQ(FZRemoveFolder(slot), 161);
    EXPECT_EQ(FZMakeFolder(slot), 0);
    EXPECT_EQ(FZCheckLocation(slot), 0);
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, 129675496230000000ull), 0);
    TFZFileInfo info;
    EXPECT_EQ(FZGetFileInformation(slot, info), 161);
    FZClose(slot);
}

TEST_F(WebFiles, MissingFileGives404AndIsThenMissing) {
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(url("missing.txt", *http_), twGenAccess, false, slot), 0);
    EXPECT_EQ(FZExists(slot), 0);
    // FZExists answers 0 before any request; after opening the file fails with 404, it answers 2.
    EXPECT_EQ(FZOpenFile(slot, twReadAccess), 404);
    EXPECT_EQ(FZExists(slot), 2);
    FZClose(slot);
    EXPECT_EQ(FZErrorText(-404, eoSocket), "Socket Error 404: File not found at the specified URL!");
}

TEST_F(WebFiles, SizeAndTimeComeFromHeadUntilDownloaded) {
    writeFile(root_ + "/head.bin", randomBytes(1234));
    QFile f(root_ + "/head.bin");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2011, 12, 5), QTime(9, 7, 3), QTimeZone::utc()),
                              QFileDevice::FileModificationTime));
    f.close();
    qint64 size = 0;
    TFZFileInfo info;
    // Size and time come from the server's answer without a download; the time expected is the
    // 2011-12-05 09:07:03 UTC set above, and the attributes are 0.
    EXPECT_EQ(FZGetPathFileTime(url("head.bin", *http_), size, info), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(info.LastWriteTime, 129675496230000000ull);
    EXPECT_EQ(info.Attributes, 0u);

    EXPECT_EQ(FZGetPathFileTime(url("gone.bin", *http_), size, info), 404);
    // A missing file gives 404 and leaves the time unreadable.
    EXPECT_EQ(info.LastWriteTime, FZUnreadableTime);

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(url("head.bin", *http_), twReadAccess, false, slot), 0);
    // Through an open slot the size is known, but the time stays unreadable.
    EXPECT_EQ(FZGetFileTime(slot, size, info), 0);
    EXPECT_EQ(size, 1234);
    EXPECT_EQ(info.LastWriteTime, FZUnreadableTime);
    FZClose(slot);
}

TEST_F(WebFiles, CancelFromTheProgressHookStopsTheDownload) {
    writeFile(root_ + "/big.bin", randomBytes(8 << 20));
    // The hook aborts everything on its first progress report; at 8 MiB the file cannot finish
    // first, and download must return 1235.
    FZSetCloudProgressHook([](qint64) { FZAbortAll(); });
    QByteArray got;
    EXPECT_EQ(download(url("big.bin", *http_), got), 1235);
}

// The stop of one slot's transfer ("Skip") ends its download alone, and
// the slot's next download runs whole.
TEST_F(WebFiles, AStopOfTheSlotsTransferEndsItsDownload) {
    writeFile(root_ + "/big.bin", randomBytes(8 << 20));
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(url("big.bin", *http_), twGenAccess, false, slot), 0);
    // The hook captures slot by reference and stops only that slot's transfer, so FZAbortRequested
    // stays false.
    FZSetCloudProgressHook([&](qint64) { FZAbortFtpTransfer(slot); });
    EXPECT_EQ(FZOpenFile(slot, twReadAccess), errUserAborted);
    EXPECT_FALSE(FZAbortRequested());
    FZCloseFile(slot);
    // The hook is cleared first; otherwise it would stop the second download too. The full 8 << 20
    // = 8388608 bytes must then arrive.
    FZSetCloudProgressHook(nullptr);
    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0);
    EXPECT_EQ(FZSlotStream(slot)->size(), 8 << 20);
    FZClose(slot);
}

TEST_F(WebFiles, SelfSignedServerIsRefusedUnlessTrustedAtTheQuestion) {
    writeFile(root_ + "/s.txt", "secret");
    QByteArray got;
    AnsweringSink no(config::mrNo);
    config::setMessageSink(&no);
    // Answering No refuses the server with errInternet after exactly one question; answering Yes
    // then lets the same download through. TearDown forgets that trust, so later tests are asked
    // again.
    EXPECT_EQ(download(url("s.txt", *selfSigned_, true), got), errInternet);
    EXPECT_EQ(no.asked, 1);
    AnsweringSink yes(config::mrYes);
    config::setMessageSink(&yes);
    EXPECT_EQ(download(url("s.txt", *selfSigned_, true), got), 0);
    EXPECT_EQ(got, "secret");
}

TEST_F(WebFiles, HttpRunTellsWhetherTheTrustPolicyVerifiedTheCertificate) {
    writeFile(root_ + "/v.txt", "verified?");
    AnsweringSink yes(config::mrYes);
    config::setMessageSink(&yes);
    const struct {
        QString address;
        bool verified;
    } cases[] = {
        {url("v.txt", *https_, true), true},
        {url("redirect/v.txt", *https_, true), true},
        {url("v.txt", *http_), false},
        // Accepted at the question, not verified.
        {url("v.txt", *selfSigned_, true), false},
    };
    // A certificate counts as verified only when the trust policy accepted it; plain HTTP and a
    // server accepted at the question both report false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        THttpRequest request;
        request.url = QUrl(c.address);
        const THttpResult result = FZHttpRun(request);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.answer, "verified?");
        EXPECT_EQ(result.certificateVerified, c.verified);
    }
    config::setMessageSink(nullptr);
}

TEST_F(WebFiles, GoesThroughTheConfiguredProxy) {
    TinyProxy proxy(dir_->path(), true);
    ASSERT_GT(proxy.port(), 0);
    writeFile(root_ + "/p.txt", "through the proxy");
    QByteArray got;
    useProxy(proxy.port(), "p");
    EXPECT_EQ(download(url("p.txt", *http_), got), 0);
    EXPECT_EQ(got, "through the proxy");
    EXPECT_EQ(download(url("p.txt", *https_, true), got), 0);
    EXPECT_EQ(got, "through the proxy");
    // tinyproxy refuses a wrong password with 401 where others say 407;
    // either is the proxy's status, not a transfer failure.
    useProxy(proxy.port(), "wrong");
    const int refused = download(url("p.txt", *http_), got);
    EXPECT_TRUE(refused == 401 || refused == 407) << refused;

    // Off means off: the proxy's port is never asked.
    config::AppSettings().ProxyEnable = false;
    // With the proxy switched off, FZHttpProxy gives NoProxy even though the other proxy fields
    // are still set.
    EXPECT_EQ(FZHttpProxy().type(), QNetworkProxy::NoProxy);
}

// The period of 251 does not divide the 65536-byte read size, so a dropped or repeated buffer
// shifts the pattern and fails the compare.
QByteArray chunkPattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) data[i] = char(i % 251);
    return data;
}

TEST_F(WebFiles, AnswerWithoutALengthReadsBackWhole) {
    QByteArray got;
    // 104857600 bytes is 100 MiB; the test expects the server to send chunkPattern of that size.
    EXPECT_EQ(download(url("chunked/104857600", *http_), got), 0);
    EXPECT_EQ(got.size(), 104857600);
    EXPECT_TRUE(got == chunkPattern(104857600));
}

// The child of EndlessAnswerEndsInACleanErrorUnderAMemoryLimit.
TEST(WebFilesEndless, ChildRun) {
    const QByteArray address = qgetenv("TANDEX_WEB_ENDLESS_URL");
    // Runs only when the parent test sets the address, and skips otherwise.
    if (address.isEmpty()) GTEST_SKIP() << "run by WebFiles.EndlessAnswerEndsInACleanErrorUnderAMemoryLimit";
    app();
    QString previous;
    // The temporary folder points at the parent's tmpfs, so the spilled download fills it and the
    // open must fail with errDiskFull.
    FZSetTempFolder(QString::fromLocal8Bit(qgetenv("TANDEX_WEB_ENDLESS_TEMP")), previous);
    int slot = FZNoSlot;
    EXPECT_EQ(FZOpen(QString::fromLatin1(address), twReadAccess, false, slot), errDiskFull);
    FZClose(slot);
}

TEST_F(WebFiles, EndlessAnswerEndsInACleanErrorUnderAMemoryLimit) {
#ifndef NDEBUG
    GTEST_SKIP() << "release builds only: the sanitizers reserve more address space than allowed";
#endif
    // The answer never ends: read as it comes, it spills to the temporary
    // folder, which keeps its reserve (a tmpfs of 280 MiB holds all but
    // its 5 % of it), and the download stops with 112. Buffered whole, it
    // runs out of the address space the child is given long before.
    QTemporaryDir temp;
    const QByteArray mountPoint = QFile::encodeName(temp.path());
    // Mounting needs root; the tmpfs is mounted over the QTemporaryDir path.
    if (::geteuid() != 0 ||
        ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=280m,mode=0700") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // Declared after temp, so it is destroyed first; the tmpfs is detached before QTemporaryDir
    // removes the folder.
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    char self[4096];
    // readlink does not end the path with a zero, so n is passed as its length below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TANDEX_WEB_ENDLESS_URL", url("endless", *http_));
    env.insert("TANDEX_WEB_ENDLESS_TEMP", temp.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The shell sets a virtual memory limit of 1200000 KiB, about 1.14 GiB, then execs this same
    // binary ($0 is self) so that only the child test runs under it.
    child.start("/bin/sh", {"-c", "ulimit -v 1200000 && exec \"$0\" --gtest_filter=WebFilesEndless.ChildRun",
                            QString::fromLocal8Bit(self, n)});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped child also exits 0, so the output must show one test passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // The temporary folder must end up empty: the partly written download file must not be left
    // behind.
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

}  // namespace
