#include "access/ftp_access.h"

#include "access/access_slots.h"
#include "access/backups.h"
#include "access/cloud_client.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/folder_totals.h"
#include "access/ftp_client.h"
#include "access/ftp_hooks.h"
#include "access/ftp_proxy.h"
#include "access/http_requests.h"
#include "access/network_work.h"
#include "access/abort_wake.h"
#include "access/program_log.h"
#include "access/password_prompt.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "config/worker_thread.h"
#include "local_servers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace tandex::access;
using namespace tandex::testing;
namespace config = tandex::config;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "ftp_access_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

void writeFile(const QString& name, const QByteArray& data) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void setTime(const QString& name, qint64 seconds) {
    struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(name).constData(), times), 0) << qPrintable(name);
}

class AnsweringSink : public config::MessageSink {
public:
    explicit AnsweringSink(int answer) : answer_(answer) {}
    int showMessage(const config::MessageRequest&) override { return ++asked, answer_; }
    int asked = 0;

private:
    int answer_;
};

// The event pump of a caller that waits for its events (the window's
// thread): counts the turns it is given without an event (a look after a
// time) and its waits for one, and, when asked to, aborts all work at its
// n-th wait, as a Cancel clicked meanwhile does. A wait ends at wake().
class CountingPump : public config::EventPump {
public:
    explicit CountingPump(int abortAt) : abortAt_(abortAt) {}
    void processEvents() override { ++rounds; }
    bool canWaitForEvents() const override { return true; }
    void waitForEvents() override {
        if (++waits == abortAt_) FZAbortAll();
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [this] { return wake_; });
        wake_ = false;
    }
    void wake() override {
        {
            const std::lock_guard lock(mutex_);
            wake_ = true;
        }
        woken_.notify_all();
    }
    int rounds = 0;
    int waits = 0;

private:
    int abortAt_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
};

struct Profile {
    QString host = "127.0.0.1";
    QString user = "u";
    QString port;
    QString password = "p";
    QString tls = "0";
    QString protect = "0";
    QString anonymous = "0";
    QString passive = "1";
    QString setRts = "1";
    QString utime3 = "0";
    QString connectTimeout = "5";  // seconds
    QString readTimeout = "10";

    QString record() const {
        QStringList f(16);
        f[0] = "Test";
        f[1] = host;
        f[2] = user;
        f[3] = port;
        f[4] = password.isEmpty() ? QString() : config::ScrambleText(password);
        f[6] = tls;
        f[9] = protect;
        f[10] = anonymous;
        f[11] = connectTimeout;
        f[12] = readTimeout;
        f[13] = passive;
        f[14] = setRts;
        f[15] = utime3;
        return f.join(';');
    }
};

// The account vsftpd logs in, for as long as the object lives: a random
// name and password, no login shell, and a PAM service of its own that
// checks only the password (Debian's own service for vsftpd also wants a
// shell from /etc/shells). Making it needs root, as vsftpd does.
class FtpTestAccount {
public:
    FtpTestAccount() {
        auto* random = QRandomGenerator::system();
        user_ = QString("tdxftp-%1").arg(random->generate(), 8, 16, QChar('0'));
        const QString letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int i = 0; i < 24; ++i) password_ += letters[int(random->bounded(quint32(letters.size())))];
        service_ = "/etc/pam.d/" + user_;
        QFile pam(service_);
        if (!pam.open(QIODevice::WriteOnly) ||
            pam.write("auth required pam_unix.so\naccount required pam_unix.so\n") < 0) {
            ADD_FAILURE() << "cannot write " << service_.toStdString() << " (vsftpd's tests need root)";
            return;
        }
        pam.close();
        made_ = run("useradd", {"--system", "-M", "-d", "/", "-s", "/usr/sbin/nologin", user_}, {});
        ok_ = made_ && run("chpasswd", {}, (user_ + ":" + password_).toUtf8());
    }
    ~FtpTestAccount() {
        if (made_) run("userdel", {user_}, {});
        QFile::remove(service_);
    }
    FtpTestAccount(const FtpTestAccount&) = delete;
    FtpTestAccount& operator=(const FtpTestAccount&) = delete;
    bool ok() const { return ok_; }
    QString user() const { return user_; }
    QString password() const { return password_; }
    // The PAM service's name, for vsftpd's pam_service_name.
    QString service() const { return QFileInfo(service_).fileName(); }

private:
    static bool run(const QString& program, const QStringList& arguments, const QByteArray& input) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        p.write(input);
        p.closeWriteChannel();
        const bool done = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!done) ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
        return done;
    }

    QString user_, password_, service_;
    bool made_ = false, ok_ = false;
};

// vsftpd on a free port of 127.0.0.1 serving root to an account of its
// own, explicit TLS by default and implicit when asked; it demands that
// data connections resume the control's session.
class Vsftpd {
public:
    // extra: more lines of configuration.
    Vsftpd(const QString& folder, const QString& root, const QString& cert, const QString& key,
           bool implicit, const QString& extra = {}) {
        if (!account_.ok()) return;
        QDir().mkpath(folder + "/vsftpd-empty");
        port_ = StartOnFreePort(process_, [&](int port) {
            QString text = QString("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\n"
                                   "background=NO\nanonymous_enable=NO\nlocal_enable=YES\n"
                                   "write_enable=YES\nlocal_root=%2\nchroot_local_user=YES\nuse_localtime=YES\n"
                                   "seccomp_sandbox=NO\nsecure_chroot_dir=%3/vsftpd-empty\n"
                                   "ssl_enable=YES\nrsa_cert_file=%4\nrsa_private_key_file=%5\n"
                                   "require_ssl_reuse=YES\nforce_local_logins_ssl=NO\n"
                                   "force_local_data_ssl=NO\npasv_enable=YES\nport_enable=YES\n"
                                   "pam_service_name=%6\n")
                               .arg(port)
                               .arg(root, folder, cert, key, account_.service());
            if (implicit) text += "implicit_ssl=YES\n";
            text += extra;
            QFile file(folder + "/vsftpd.conf");
            if (!file.open(QIODevice::WriteOnly)) return false;
            file.write(text.toUtf8());
            file.close();
            process_.start("vsftpd", {folder + "/vsftpd.conf"});
            return true;
        });
    }
    ~Vsftpd() {
        process_.kill();
        process_.waitForFinished(-1);
    }
    int port() const { return port_; }
    QString user() const { return account_.user(); }
    QString password() const { return account_.password(); }

private:
    FtpTestAccount account_;
    QProcess process_;
    int port_ = 0;
};

class FtpAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }

    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        root_ = dir_->path() + "/root";
        QDir().mkpath(root_);
        for (auto& p : config::AppSettings().FTPProfile) p.clear();
        config::AppSettings().FTPAnoEmail = "me@example.org";
        FZSetFtpSiteHooks(config::FindFtpProfile,
                          [](int index, int field) { return config::FtpProfileField(index, field); });
        SetPasswordPromptHook([this](const QString& caption) {
            prompts << caption;
            TPasswordAnswer answer;
            answer.cancelled = promptAnswer.isEmpty();
            if (!answer.cancelled) answer.scrambled = config::ScrambleText(promptAnswer);
            return answer;
        });
    }
    void TearDown() override {
        FZSetFtpSiteHooks({}, {});
        SetPasswordPromptHook({});
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
        FZResetAbort();
        FZForgetTrustedCertificates();
        servers_.clear();
        dir_.reset();
    }

    // pyftpdlib on a free port with user u/p on root_ and the flags.
    LocalServer& serve(QStringList flags) {
        flags = QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                            root_, "--user", "u:p", "--log", dir_->path() + "/commands.log"} +
                flags;
        servers_.push_back(std::make_unique<LocalServer>("/usr/bin/python3", flags));
        EXPECT_GT(servers_.back()->port(), 0);
        return *servers_.back();
    }
    QStringList commands() const {
        QFile f(dir_->path() + "/commands.log");
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void certificates() {
        ASSERT_TRUE(MakeCertificates(dir_->path(), "ftp"));
        tlsFlags_ = {"--tls", dir_->path() + "/ftp.pem", dir_->path() + "/ftp.key"};
    }
    void trustTestCa() {
        FZAddCaCertificates(QSslCertificate::fromPath(dir_->path() + "/ftp-ca.pem"));
    }

    // Stores the profile in slot 0 and opens its location.
    int open(const Profile& p, const QString& path, int& slot) {
        config::AppSettings().FTPProfile[0] = p.record();
        const QString user = p.anonymous == "1" ? "anonymous" : p.user;
        return FZOpen("ftp://" + user + "@" + p.host + path, twGenAccess, false, slot);
    }
    static Profile at(const LocalServer& server) {
        Profile p;
        p.port = QString::number(server.port());
        return p;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString root_;
    QStringList tlsFlags_;
    std::vector<std::unique_ptr<LocalServer>> servers_;
    QStringList prompts;
    QString promptAnswer;
};

// name -> (attributes, size, time)
std::map<QString, std::tuple<quint32, qint64, FileTime>> itemsOf(const TFZDDir& listing) {
    std::map<QString, std::tuple<quint32, qint64, FileTime>> items;
    for (int i = 0; i < listing.Count; ++i) {
        const TFZItem& item = listing.Items[size_t(i)];
        items[item.Name] = {item.Attr, (item.Attr & FZAttrDirectory) ? 0 : item.Size, item.Time};
    }
    return items;
}

FileTime utc(qint64 seconds) {
    return FZDateTimeToFileTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

void useZone(const char* zone) {
    qputenv("TZ", zone);
    ::tzset();
}

// The shared tree: blanks, a "\" in a name, a folder, a link to it and a
// link from inside it back to its parent, all two days old.
qint64 makeTree(const QString& root) {
    const qint64 t = (QDateTime::currentSecsSinceEpoch() - 2 * 86400) / 60 * 60;
    QDir().mkpath(root + "/sub");
    writeFile(root + "/a b.txt", "12345");
    writeFile(root + "/ lead.txt", "1");
    writeFile(root + "/a\\b.txt", "123");
    writeFile(root + "/sub/f.txt", "1234567");
    ::symlink("sub", QFile::encodeName(root + "/tosub").constData());
    ::symlink("..", QFile::encodeName(root + "/sub/up").constData());
    for (const char* name : {"a b.txt", " lead.txt", "a\\b.txt", "sub/f.txt", "tosub", "sub/up",
                             "sub", "."})
        setTime(root + "/" + name, t);
    return t;
}

}  // namespace

TEST_F(FtpAccess, ProfileAndPasswordAreSettledBeforeAnyConnection) {
    int slot = 0;
    // No profile for this user and host.
    EXPECT_EQ(FZOpen("ftp://nobody@127.0.0.1/", twGenAccess, false, slot), errNoFtpProfile);
    EXPECT_EQ(slot, FZNoSlot);

    const ClosedPort closed;
    const int closedPort = closed.port();
    Profile p;
    p.port = "2x";
    EXPECT_EQ(open(p, "/", slot), errBadProfile);

    // A missing password is asked for; an empty answer gives 615.
    p.port = QString::number(closedPort);
    p.password.clear();
    EXPECT_EQ(open(p, "/", slot), 615);
    EXPECT_EQ(prompts, QStringList{" FTP: Password required!"});

    // SFTP and SCP ask first, then refuse.
    prompts.clear();
    promptAnswer = "secret";
    config::AppSettings().FTPProfile[0] = p.record();
    EXPECT_EQ(FZOpen("sftp://u@127.0.0.1/a", twGenAccess, false, slot), errSftpUnsupported);
    EXPECT_EQ(FZOpen("scp://u@127.0.0.1/a", twReadAccess, false, slot), errScpUnsupported);
    EXPECT_EQ(prompts, (QStringList{" SFTP: Password required!", " SCP: Password required!"}));

    // The prompted password is used; nothing listens on the port.
    EXPECT_EQ(open(p, "/", slot), 10061);

    // Without the field hook the profile data is missing.
    FZSetFtpSiteHooks(config::FindFtpProfile, {});
    EXPECT_EQ(open(p, "/", slot), errBadProfile);
    FZSetFtpSiteHooks({}, {});
    EXPECT_EQ(open(p, "/", slot), errNoFtpProfile);
}

TEST_F(FtpAccess, AnonymousProfileLogsInWithTheMailAddressAndNoPrompt) {
    LocalServer& server = serve({"--anonymous"});
    Profile p = at(server);
    p.anonymous = "1";
    p.password.clear();
    int slot = FZNoSlot;
    ASSERT_EQ(open(p, "/", slot), 0) << qPrintable(FZLastMessage());
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_TRUE(FZLastMessage().isEmpty());
    EXPECT_FALSE(FZSlotSslUsed(slot));
    const QStringList features = FZFtpCapabilities(slot);
    EXPECT_TRUE(features.contains("UTF8")) << qPrintable(features.join('|'));
    EXPECT_FALSE(FZFtpHelp(slot).isEmpty());
    EXPECT_EQ(FZClose(slot), 0);
    const QStringList sent = commands();
    EXPECT_TRUE(sent.contains("USER anonymous"));
    EXPECT_TRUE(sent.contains("PASS me@example.org"));
    EXPECT_EQ(sent.last(), "QUIT");
}

TEST_F(FtpAccess, WrongPasswordGivesTheServersReply) {
    LocalServer& server = serve({});
    Profile p = at(server);
    p.password = "wrong";
    int slot = FZNoSlot;
    EXPECT_EQ(open(p, "/", slot), errInternet);
    EXPECT_EQ(FZLastMessage(), "530 Authentication failed.");
    EXPECT_EQ(slot, FZNoSlot);
}

// The caller waits for the connect's end and its own events, never turning
// its pump after a time; an abort from an event ends the connect.
TEST_F(FtpAccess, AbortFromThePumpEndsAConnectToASilentServer) {
    LocalServer& silent = serve({"--silent"});
    CountingPump pump(1);
    config::setEventPump(&pump);
    int slot = FZNoSlot;
    EXPECT_EQ(open(at(silent), "/", slot), errUserAborted);
    EXPECT_EQ(pump.rounds, 0);
    EXPECT_EQ(pump.waits, 1);
    EXPECT_EQ(slot, FZNoSlot);
}

// A wait of the client for a server that says nothing sleeps until its
// event: the abort checks are looked at when a wake ends it, never after a
// time. Here the greeting that never comes, and vsftpd's answer to a wrong
// password, which it holds back for half a minute (over TLS). The client's own Abort and an
// abort of all work, from another thread, each end the wait at once with
// 1235.
TEST_F(FtpAccess, AWaitForASilentServerLooksAtNothingUntilAnAbortWakesIt) {
    LocalServer& silent = serve({"--silent"});
    certificates();
    trustTestCa();
    for (const QString& folder : {dir_->path(), root_})
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
    Vsftpd vsftpd(dir_->path(), root_, dir_->path() + "/ftp.pem", dir_->path() + "/ftp.key", false,
                  "delay_failed_login=30\n");
    ASSERT_GT(vsftpd.port(), 0);
    for (const bool greeting : {true, false}) {
        for (const bool all : {false, true}) {
            SCOPED_TRACE(QString("%1 %2").arg(greeting ? "greeting" : "login", all ? "abort all" : "Abort")
                             .toStdString());
            TFtpOptions options;
            options.host = "127.0.0.1";
            options.port = quint16(greeting ? silent.port() : vsftpd.port());
            options.user = vsftpd.user();
            options.password = "wrong";
            options.tlsMode = greeting ? 0 : 3;
            options.connectTimeoutMs = options.readTimeoutMs = 3'600'000;
            TFtpClient client(options);
            std::atomic<int> looks{0};
            client.setCancelCheck([&] {
                ++looks;
                return FZAbortRequested();
            });
            int code = 0;
            QString message;
            std::thread connect([&] {
                try {
                    client.Connect();
                } catch (const EFtpError& e) {
                    code = e.code();
                    message = e.message();
                }
            });
            // Rounds of work that tell the client nothing, until one passes
            // without a look: the client went on through its commands
            // meanwhile, or it looks after a time.
            bool quiet = false;
            for (int round = 0; round < 40 && !quiet; ++round) {
                const int before = looks.load();
                volatile quint64 x = 1;
                for (int i = 0; i < 100'000'000; ++i) x = x * 6364136223846793005ULL + 1;
                quiet = looks.load() == before && before > 0;
            }
            EXPECT_TRUE(quiet);
            if (all)
                FZAbortAll();
            else
                client.Abort();
            connect.join();
            EXPECT_EQ(code, errUserAborted);
            EXPECT_EQ(message, "Aborted by user!");
            FZResetAbort();
        }
    }
}

// No thread to be had for the connect: it is made on the caller's thread,
// and the slot works as with one.
TEST_F(FtpAccess, AConnectWithoutItsThreadIsMadeOnTheCallersThread) {
    LocalServer& server = serve({});
    writeFile(root_ + "/f.txt", "123");
    config::TWorkerThread::RefuseStarts(1);
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", slot), 0) << qPrintable(FZLastMessage());
    TFZDDir listing;
    EXPECT_EQ(FZListFtp(slot, listing), 0);
    EXPECT_EQ(std::get<1>(itemsOf(listing)["f.txt"]), 3);
    EXPECT_EQ(FZClose(slot), 0);
}

// A connect that takes longer than one look at it (a distant server, a
// busy machine) goes on until the profile's time-out, or an abort.
TEST_F(FtpAccess, APendingConnectGoesOnUntilItsTimeOutOrAnAbort) {
    const FullListener pending;
    ASSERT_GT(pending.port(), 0);
    Profile p;
    p.port = QString::number(pending.port());
    p.connectTimeout = "1";
    int slot = FZNoSlot;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(open(p, "/", slot), 10060) << qPrintable(FZLastMessage());
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(slot, FZNoSlot);

    p.connectTimeout = "60";
    CountingPump pump(1);
    config::setEventPump(&pump);
    EXPECT_EQ(open(p, "/", slot), errUserAborted) << qPrintable(FZLastMessage());
    EXPECT_EQ(slot, FZNoSlot);
}

TEST_F(FtpAccess, ArgumentsWithLineEndsAreNeverSent) {
    QDir().mkpath(root_ + "/a");
    LocalServer& server = serve({});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/a/", slot), 0);
    TFZDDir listing;
    ASSERT_EQ(FZSetPath(slot, "ftp://u@127.0.0.1/a\r\nMKD x/"), 0);
    EXPECT_EQ(FZListFtp(slot, listing), errInvalidName);
    EXPECT_EQ(listing.Count, 0);
    FZClose(slot);
    EXPECT_FALSE(QFileInfo::exists(root_ + "/x"));
    for (const QString& c : commands()) EXPECT_FALSE(c.startsWith("MKD")) << qPrintable(c);
}

TEST_F(FtpAccess, RemotePathsAreTakenBehindTheSitePart) {
    struct Case {
        const char* location;
        const char* remote;
    };
    const Case cases[] = {
        {"ftp://u@host.org@host/x", "/x"},
        {"ftp://u@h/dir/a_1_b.txt", "/dir/a_1_b.txt"},
        {"ftp:##u@h/dir/", "/dir/"},
        {"sftp://u@h/a", "/a"},
        {"ftp://u@h", "/"},
        {"/already/remote", "/already/remote"},
    };
    for (const Case& c : cases) {
        QString remote;
        FZFtpRemotePath(FZNoSlot, c.location, remote);
        EXPECT_EQ(remote, c.remote) << c.location;
    }
    QString site;
    EXPECT_TRUE(FZFtpSite("ftp://u@host.org@host/x", site));
    EXPECT_EQ(site, "ftp://u@host.org@host");
    EXPECT_TRUE(FZIsFtpUrl("scp://u@h/"));
    EXPECT_FALSE(FZIsFtpUrl("http://u@h/"));

    // With a connected slot, a bare path becomes the slot's location.
    LocalServer& server = serve({});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", slot), 0);
    QString location;
    FZFtpDisplayUrl(slot, "/dir\\", true, location);
    EXPECT_EQ(location, "ftp://u@127.0.0.1/dir/");
    FZFtpDisplayUrl(slot, "/a.txt", false, location);
    EXPECT_EQ(location, "ftp://u@127.0.0.1/a.txt");
    FZFtpDisplayUrl(slot, "ftp://x@y/z", true, location);
    EXPECT_EQ(location, "ftp://x@y/z/");
    // The server lists no "a\\b.txt" for the stand-in to name.
    ASSERT_EQ(FZSetPath(slot, "ftp://u@127.0.0.1/d/a_1_b.txt"), 0);
    FZFtpRemotePathOfSlot(slot, location);
    EXPECT_EQ(location, "/d/a_1_b.txt");
    FZFtpRemoteFolderOfSlot(slot, location);
    EXPECT_EQ(location, "/d/");
    FZClose(slot);

    // A location that names the port reaches it past the profile's, and the
    // slot's paths keep naming it.
    Profile elsewhere = at(server);
    const ClosedPort closed;
    elsewhere.port = QString::number(closed.port());
    config::AppSettings().FTPProfile[0] = elsewhere.record();
    const QString named = QString("ftp://u@127.0.0.1:%1").arg(server.port());
    ASSERT_EQ(FZOpen(named + "/d/", twGenAccess, false, slot), 0) << qPrintable(FZLastMessage());
    FZFtpDisplayUrl(slot, "/d/e", true, location);
    EXPECT_EQ(location, named + "/d/e/");
    FZFtpRemotePathOfSlot(slot, location);
    EXPECT_EQ(location, "/d/");
    FZClose(slot);
}

TEST_F(FtpAccess, OneTreeListsAlikeByListAndMlsdInEveryZone) {
    const qint64 t = makeTree(root_);
    // A name with a line end would smuggle a command into the next one.
    writeFile(root_ + "/cr\rname", "x");
    const QByteArray savedZone = qgetenv("TZ");
    const std::map<QString, std::tuple<quint32, qint64, FileTime>> expected = {
        {"a b.txt", {0, 5, utc(t)}},          {" lead.txt", {0, 1, utc(t)}},
        {"a_1_b.txt", {0, 3, utc(t)}},        {"sub", {FZAttrDirectory, 0, utc(t)}},
        {"tosub", {FZAttrDirectory, 0, utc(t)}},
        {"..", {FZAttrDirectory, 0, FZDateTimeToFileTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC))}},
    };
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        // LIST in the server's local time (the same zone as ours), MLSD in UTC.
        for (bool mlsd : {false, true}) {
            SCOPED_TRACE(std::string(zone) + (mlsd ? " MLSD" : " LIST"));
            useZone(zone);
            LocalServer& server =
                serve(mlsd ? QStringList{} : QStringList{"--no-mlst", "--local-times"});
            int slot = FZNoSlot;
            ASSERT_EQ(open(at(server), "/", slot), 0) << qPrintable(FZLastMessage());
            TFZDDir listing;
            ASSERT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
            EXPECT_EQ(itemsOf(listing), expected);
            for (int i = 0; i < listing.Count; ++i)
                EXPECT_EQ(listing.Items[size_t(i)].Link, listing.Items[size_t(i)].Name == "tosub" && !mlsd);

            // The folder's time comes from its parent's listing.
            FileTime time = 0;
            quint32 attributes = 7;
            EXPECT_EQ(FZGetFtpFolderTime(slot, "ftp://u@127.0.0.1/sub", time, attributes), 0);
            EXPECT_EQ(time, utc(t));
            EXPECT_EQ(attributes, 0u);
            EXPECT_EQ(FZGetFtpFolderTime(slot, "ftp://u@127.0.0.1/none", time, attributes), 0);
            EXPECT_EQ(time, 0u);
            EXPECT_EQ(attributes, quint32(-1));

            // A name with "\\" is reached by its listed form.
            ASSERT_EQ(FZSetPath(slot, "ftp://u@127.0.0.1/sub/"), 0);
            ASSERT_EQ(FZListFtp(slot, listing), 0);
            EXPECT_EQ(itemsOf(listing).count("f.txt"), 1u);
            EXPECT_EQ(FZClose(slot), 0);
            servers_.clear();
        }
    }
    if (savedZone.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", savedZone);
    ::tzset();
}

TEST_F(FtpAccess, RemoteTotalsCountLikeTheLocalWalkAndNeverLoop) {
    makeTree(root_);
    QDir().mkpath(root_ + "/sub/deeper");
    writeFile(root_ + "/sub/deeper/g.txt", "12");
    ::symlink("../..", QFile::encodeName(root_ + "/sub/deeper/top").constData());
    TFZFolderTotals local;
    ASSERT_EQ(FZLocalFolderTotals(root_, local), 0);
    EXPECT_EQ(local.Files, 7);  // a b, lead, a\b, f, g, and f, g again through tosub
    for (bool mlsd : {false, true}) {
        SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
        LocalServer& server = serve(mlsd ? QStringList{} : QStringList{"--no-mlst"});
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/", slot), 0);
        TFZFolderTotals remote;
        EXPECT_EQ(FZRemoteFolderTotals(slot, "ftp://u@127.0.0.1/", remote), 0);
        EXPECT_EQ(remote.Files, local.Files);
        EXPECT_EQ(remote.Folders, local.Folders);
        EXPECT_EQ(remote.Bytes, local.Bytes);
        FZClose(slot);
        servers_.clear();
    }
    // A subfolder the server cannot list (its data connection breaks every
    // time) leaves totals short of it: they fail with the server's reply
    // instead of passing for the tree's.
    LocalServer& server = serve({"--drop-list", "/sub", "--cut-list", "--drop-list-times", "-1"});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", slot), 0);
    TFZFolderTotals remote;
    EXPECT_EQ(FZRemoteFolderTotals(slot, "ftp://u@127.0.0.1/", remote), errInternet);
    EXPECT_TRUE(FZLastMessage().startsWith("426 ")) << qPrintable(FZLastMessage());
    FZClose(slot);
}

TEST_F(FtpAccess, ActiveAndPassiveListTheSameAndPassiveIgnoresTheNamedAddress) {
    writeFile(root_ + "/x.txt", "xx");
    LocalServer& server = serve({"--masquerade", "10.255.255.1"});
    for (const char* passive : {"1", "0"}) {
        SCOPED_TRACE(passive);
        Profile p = at(server);
        p.passive = passive;
        int slot = FZNoSlot;
        ASSERT_EQ(open(p, "/", slot), 0);
        TFZDDir listing;
        ASSERT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(itemsOf(listing).count("x.txt"), 1u);
        FZClose(slot);
    }
    const QStringList sent = commands();
    EXPECT_TRUE(sent.contains("PASV"));
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const QString& c) { return c.startsWith("PORT 127,0,0,1,"); }));
}

TEST_F(FtpAccess, ExplicitAndImplicitTlsProtectTheListing) {
    certificates();
    trustTestCa();
    writeFile(root_ + "/x.txt", "xx");
    for (bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        LocalServer& server = serve(implicit ? tlsFlags_ + QStringList{"--implicit"} : tlsFlags_);
        Profile p = at(server);
        p.tls = implicit ? "1" : "3";
        p.protect = "1";
        for (const char* passive : {"1", "0"}) {
            p.passive = passive;
            int slot = FZNoSlot;
            ASSERT_EQ(open(p, "/", slot), 0) << qPrintable(FZLastMessage());
            EXPECT_TRUE(FZSlotSslUsed(slot));
            EXPECT_TRUE(FZLastMessage().isEmpty());
            TFZDDir listing;
            ASSERT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
            EXPECT_EQ(itemsOf(listing).count("x.txt"), 1u);
            FZClose(slot);
        }
    }
    const QStringList sent = commands();
    EXPECT_TRUE(sent.contains("AUTH TLS"));
    EXPECT_TRUE(sent.contains("PBSZ 0"));
    EXPECT_TRUE(sent.contains("PROT P"));
}

TEST_F(FtpAccess, TlsWhenOfferedFallsBackAndRequiredFails) {
    writeFile(root_ + "/x.txt", "xx");
    LocalServer& server = serve({});
    Profile p = at(server);
    p.tls = "2";
    int slot = FZNoSlot;
    ASSERT_EQ(open(p, "/", slot), 0);
    EXPECT_EQ(FZLastMessage(), "SSL/TLS not supported by remote host!\rUnprotected connection established.");
    TFZDDir listing;
    EXPECT_EQ(FZListFtp(slot, listing), 0);
    FZClose(slot);

    p.tls = "3";
    EXPECT_EQ(open(p, "/", slot), errInternet);
    EXPECT_TRUE(FZLastMessage().startsWith("5")) << qPrintable(FZLastMessage());
}

TEST_F(FtpAccess, UnknownCertificateIsAskedAboutOnceAndRefusedInBatchMode) {
    certificates();  // the test CA stays unknown
    LocalServer& server = serve(tlsFlags_);
    Profile p = at(server);
    p.tls = "3";
    p.protect = "1";
    int slot = FZNoSlot;
    // Headless, as in the batch mode: the question's default is No.
    EXPECT_EQ(open(p, "/", slot), errInternet);
    EXPECT_TRUE(FZLastMessage().startsWith("Certificate not trusted for 127.0.0.1"))
        << qPrintable(FZLastMessage());
    EXPECT_FALSE(commands().contains("USER u"));

    AnsweringSink yes(config::mrYes);
    config::setMessageSink(&yes);
    ASSERT_EQ(open(p, "/", slot), 0) << qPrintable(FZLastMessage());
    TFZDDir listing;
    EXPECT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
    FZClose(slot);
    EXPECT_EQ(yes.asked, 1);  // the data connection's certificate is the same one
}

TEST_F(FtpAccess, VsftpdListsOverTlsWithTheSessionResumedAndLinksResolved) {
    if (!QFile::exists("/usr/sbin/vsftpd")) GTEST_SKIP() << "vsftpd is not installed";
    certificates();
    trustTestCa();
    const qint64 t = makeTree(root_);
    // vsftpd lists in its local time, which is ours.
    const QByteArray savedZone = qgetenv("TZ");
    useZone("Europe/Berlin");
    // The server works as its account, which must reach the tree.
    for (const QString& folder : {dir_->path(), root_, root_ + "/sub"})
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
    for (bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        Vsftpd server(dir_->path(), root_, dir_->path() + "/ftp.pem", dir_->path() + "/ftp.key",
                      implicit);
        ASSERT_GT(server.port(), 0);
        Profile p;
        p.port = QString::number(server.port());
        p.user = server.user();
        p.password = server.password();
        p.tls = implicit ? "1" : "3";
        p.protect = "1";
        for (const char* passive : {"1", "0"}) {
            SCOPED_TRACE(passive);
            p.passive = passive;
            int slot = FZNoSlot;
            ASSERT_EQ(open(p, "/", slot), 0) << qPrintable(FZLastMessage());
            TFZDDir listing;
            ASSERT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
            const auto items = itemsOf(listing);
            EXPECT_EQ(items.count("a_1_b.txt"), 1u);
            if (items.count("a b.txt")) {
                EXPECT_EQ(std::get<2>(items.at("a b.txt")), utc(t));
            }
            EXPECT_EQ(items.count("tosub"), 1u);
            if (items.count("tosub")) {
                EXPECT_EQ(std::get<0>(items.at("tosub")), FZAttrDirectory);
            }
            // A second data connection resumes the session once more.
            TFZFolderTotals totals;
            EXPECT_EQ(FZRemoteFolderTotals(slot, "ftp://" + server.user() + "@127.0.0.1/", totals), 0);
            TFZFolderTotals local;
            ASSERT_EQ(FZLocalFolderTotals(root_, local), 0);
            EXPECT_EQ(totals.Files, local.Files);
            EXPECT_EQ(totals.Folders, local.Folders);
            EXPECT_EQ(totals.Bytes, local.Bytes);
            FZClose(slot);
        }
    }
    if (savedZone.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", savedZone);
    ::tzset();
}

// A protected data connection can end in the very read that ends its
// handshake: the server's last flight, all the data and its TLS close
// come at once, and the server then waits for the client's close before
// it closes the connection and answers (as vsftpd does). However early or
// alone the close comes, the listing and the file arrive whole and end.
TEST_F(FtpAccess, ATlsCloseThatComesWithTheHandshakeEndsTheListingAndTheFile) {
    certificates();
    trustTestCa();
    const QByteArray text = "the whole file";
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "the close alone" : "the close with the data");
        QStringList flags{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_tls_close_server.py", "--tls",
                          dir_->path() + "/ftp.pem", dir_->path() + "/ftp.key", "--file",
                          "f.txt=" + QString::fromUtf8(text)};
        if (apart) flags << "--apart";
        LocalServer server("/usr/bin/python3", flags);
        ASSERT_GT(server.port(), 0);
        TFtpOptions options;
        options.host = "127.0.0.1";
        options.port = quint16(server.port());
        options.user = "u";
        options.password = "p";
        options.tlsMode = 3;
        options.protectData = true;
        options.readTimeoutMs = 20'000;
        TFtpClient client(options);
        try {
            client.Connect();
            // Whether a close sent alone is read alone is the machine's
            // business: a few rounds give it the chance.
            for (int round = 0; round < (apart ? 20 : 1); ++round) {
                EXPECT_TRUE(client.ListCurrent(false).contains(" f.txt\r\n"));
                QByteArray got;
                EXPECT_TRUE(client.Retrieve(
                    "/f.txt", text.size(), [] { return qint64(32768); },
                    [&got](const char* data, qint64 size) { got.append(data, size); }, [&got] { got.clear(); }));
                EXPECT_EQ(got, text);
            }
            client.Quit();
        } catch (const EFtpError& e) {
            ADD_FAILURE() << e.code() << " " << qPrintable(e.message());
        }
    }
}

// ---- proxies ------------------------------------------------------------------

namespace {

// The proxy settings for one test, switched off again at its end.
struct ProxySettings {
    ProxySettings(int kind, bool same, int port, const QString& user, const QString& password) {
        auto& s = config::AppSettings();
        s.ProxyEnable = true;
        s.ProxyFtpType = kind;
        s.ProxyIsSame = same;
        (same || kind == fpcmHttpConnect ? s.ProxyHttpServer : s.ProxyFtpServer) = "127.0.0.1";
        (same || kind == fpcmHttpConnect ? s.ProxyHttpPort : s.ProxyFtpPort) = port;
        (same || kind == fpcmHttpConnect ? s.ProxyHttpUser : s.ProxyFtpUser) = user;
        (same || kind == fpcmHttpConnect ? s.ProxyHttpPW : s.ProxyFtpPW) = config::ScrambleText(password);
    }
    ~ProxySettings() {
        auto& s = config::AppSettings();
        s.ProxyEnable = false;
        s.ProxyIsSame = true;
        s.ProxyFtpType = 0;
        s.ProxyHttpServer = s.ProxyFtpServer = s.ProxyHttpUser = s.ProxyFtpUser = s.ProxyHttpPW =
            s.ProxyFtpPW = QString();
    }
};

QStringList linesIn(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST_F(FtpAccess, EveryProxyKindLogsInWithItsLinesAndLists) {
    writeFile(root_ + "/x.txt", "12");
    LocalServer& server = serve({});
    const QString log = dir_->path() + "/proxy.log";
    const QString programLog = dir_->path() + "/TDXLog.txt";
    FZSetLogFile(programLog);
    for (int kind = fpcmUserSite; kind <= fpcmNovellBorder; ++kind) {
        for (const QString proxyUser : {"pu", ""}) {
            SCOPED_TRACE(QString("kind %1, proxy user '%2'").arg(kind).arg(proxyUser).toStdString());
            QFile::remove(log);
            LocalServer front("/usr/bin/python3",
                              {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_proxy_front.py", "--kind",
                               QString::number(kind), "--target", QString::number(server.port()),
                               "--proxy-user", proxyUser, "--log", log});
            ASSERT_GT(front.port(), 0);
            // The HTTP proxy's credentials stand in for the FTP proxy's
            // with the same-proxy setting.
            const bool same = kind % 2 == 1;
            ProxySettings proxy(kind, same, front.port(), proxyUser, "pp");
            Profile p = at(server);
            // A transparent proxy sits where the site is.
            if (kind == fpcmTransparent) p.port = QString::number(front.port());
            int slot = FZNoSlot;
            ASSERT_EQ(open(p, "/", slot), 0) << qPrintable(FZLastMessage());
            TFZDDir listing;
            EXPECT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
            EXPECT_EQ(itemsOf(listing).count("x.txt"), 1u);
            EXPECT_EQ(FZClose(slot), 0);

            TFtpProxy expected;
            expected.kind = kind;
            expected.user = proxyUser;
            expected.password = "pp";
            QStringList wanted;
            for (const TFtpLoginLine& line :
                 FZFtpLoginLines(expected, "127.0.0.1", quint16(p.port.toInt()), "u", "p"))
                wanted << line.command;
            const QStringList sent = linesIn(log);
            EXPECT_EQ(sent.mid(0, wanted.size()), wanted);
            EXPECT_TRUE(sent.contains("TYPE I"));
            EXPECT_EQ(sent.value(sent.size() - 1), "QUIT");
        }
    }
    FZSetLogFile(QString());
    const QString logged = linesIn(programLog).join('\n');
    EXPECT_FALSE(logged.contains("PASS") || logged.contains("pp")) << qPrintable(logged);
}

TEST_F(FtpAccess, ARefusedProxyLineEndsTheConnectWithItsReply) {
    LocalServer& server = serve({});
    const QString log = dir_->path() + "/proxy.log";
    LocalServer front("/usr/bin/python3",
                      {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_proxy_front.py", "--kind", "1",
                       "--target", QString::number(server.port()), "--proxy-user", "pu", "--log", log,
                       "--refuse", "SITE"});
    ProxySettings proxy(fpcmSite, false, front.port(), "pu", "pp");
    int slot = FZNoSlot;
    EXPECT_EQ(open(at(server), "/", slot), errInternet);
    EXPECT_EQ(FZLastMessage(), "500 SITE not allowed here.");
    EXPECT_EQ(slot, FZNoSlot);
    // Nothing after the refused line, the site's password least of all.
    EXPECT_EQ(linesIn(log).value(linesIn(log).size() - 1), "SITE 127.0.0.1:" + at(server).port);
    EXPECT_FALSE(linesIn(log).contains("PASS p"));
}

TEST_F(FtpAccess, WithTheProxyOffNothingReachesIt) {
    LocalServer& server = serve({});
    const QString log = dir_->path() + "/proxy.log";
    LocalServer front("/usr/bin/python3",
                      {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_proxy_front.py", "--kind", "0",
                       "--target", QString::number(server.port()), "--log", log});
    ProxySettings proxy(fpcmUserSite, false, front.port(), "pu", "pp");
    config::AppSettings().ProxyEnable = false;
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", slot), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_TRUE(linesIn(log).isEmpty());
    EXPECT_TRUE(commands().contains("USER u"));
}

TEST_F(FtpAccess, TheConnectTunnelCarriesEveryConnectionPassiveAndWithTls) {
    writeFile(root_ + "/x.txt", "12");
    certificates();
    trustTestCa();
    TinyProxy tinyproxy(dir_->path(), true);
    ASSERT_GT(tinyproxy.port(), 0);
    // Without TLS, in active mode, which the tunnel turns passive; then
    // with explicit TLS on both connections.
    LocalServer& plain = serve({});
    LocalServer& tls = serve(tlsFlags_);
    struct Case {
        LocalServer& server;
        const char* tls;
        const char* passive;
    };
    for (const Case& c : {Case{plain, "0", "0"}, Case{tls, "3", "1"}}) {
        SCOPED_TRACE(c.tls);
        ProxySettings proxy(fpcmHttpConnect, false, tinyproxy.port(), "u", "p");
        Profile p = at(c.server);
        p.tls = c.tls;
        p.protect = c.tls;
        p.passive = c.passive;
        int slot = FZNoSlot;
        ASSERT_EQ(open(p, "/", slot), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(FZSlotSslUsed(slot), p.tls != "0");
        for (int i = 0; i < 2; ++i) {
            TFZDDir listing;
            EXPECT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
            EXPECT_EQ(itemsOf(listing).count("x.txt"), 1u);
        }
        EXPECT_EQ(FZClose(slot), 0);
        EXPECT_FALSE(commands().contains("PORT"));
    }
    QFile log(dir_->path() + "/tinyproxy.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // One tunnel for each control connection and one per listing.
    EXPECT_EQ(text.count("Established connection to host"), 6);
    for (const LocalServer* server : {&plain, &tls})
        EXPECT_EQ(text.count(QString("opening connection to 127.0.0.1:%1\n").arg(server->port())), 1);
}

TEST_F(FtpAccess, TheTunnelCarriesImplicitTlsToVsftpd) {
    if (!QFile::exists("/usr/sbin/vsftpd")) GTEST_SKIP() << "vsftpd is not installed";
    writeFile(root_ + "/x.txt", "12");
    certificates();
    trustTestCa();
    for (const QString& folder : {dir_->path(), root_})
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
    Vsftpd vsftpd(dir_->path(), root_, dir_->path() + "/ftp.pem", dir_->path() + "/ftp.key", true);
    ASSERT_GT(vsftpd.port(), 0);
    TinyProxy tinyproxy(dir_->path(), true);
    ASSERT_GT(tinyproxy.port(), 0);
    ProxySettings proxy(fpcmHttpConnect, false, tinyproxy.port(), "u", "p");
    Profile p;
    p.port = QString::number(vsftpd.port());
    p.user = vsftpd.user();
    p.password = vsftpd.password();
    p.tls = "1";
    p.protect = "1";
    int slot = FZNoSlot;
    ASSERT_EQ(open(p, "/", slot), 0) << qPrintable(FZLastMessage());
    TFZDDir listing;
    EXPECT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(itemsOf(listing).count("x.txt"), 1u);
    EXPECT_EQ(FZClose(slot), 0);
}

TEST_F(FtpAccess, AWrongTunnelPasswordEndsWithTheProxysStatusLine) {
    TinyProxy tinyproxy(dir_->path(), true);
    ASSERT_GT(tinyproxy.port(), 0);
    LocalServer& server = serve({});
    ProxySettings proxy(fpcmHttpConnect, false, tinyproxy.port(), "u", "wrong");
    int slot = FZNoSlot;
    EXPECT_EQ(open(at(server), "/", slot), errInternet);
    // tinyproxy refuses a wrong password with 401 rather than 407.
    EXPECT_TRUE(QRegularExpression("^HTTP/1\\.[01] 40[17] ").match(FZLastMessage()).hasMatch())
        << qPrintable(FZLastMessage());
    EXPECT_TRUE(commands().isEmpty());
}

// ---- file transfers ---------------------------------------------------------

namespace {

QByteArray binaryOf(qint64 size) {
    QByteArray data(qsizetype(size), '\0');
    quint32 x = 2463534242u;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return data;
}

QByteArray streamOf(int slot) {
    TFZMemStream* stream = FZSlotStream(slot);
    if (!stream) return {};
    QByteArray data(qsizetype(stream->size()), '\0');
    stream->seek(0);
    stream->read(data.data(), data.size());
    return data;
}

// Writes data to the slot's path and reads it back through the server.
void roundTrip(int slot, const QString& path, const QByteArray& data) {
    ASSERT_EQ(FZSetPath(slot, path), 0);
    ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
    qint64 done = 0;
    ASSERT_EQ(FZWrite(slot, data.constData(), data.size(), done), 0);
    ASSERT_EQ(FZCloseFile(slot), 0) << qPrintable(FZLastMessage());
    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(FZLastMessage());
    EXPECT_TRUE(streamOf(slot) == data) << qPrintable(path);
    ASSERT_EQ(FZCloseFile(slot), 0);
}

QByteArray fileOf(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST_F(FtpAccess, FilesTravelWholeBothWaysPlainAndProtected) {
    certificates();
    trustTestCa();
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect ? "PROT P" : "plain");
        LocalServer& server = serve(protect ? tlsFlags_ : QStringList{});
        Profile p = at(server);
        if (protect) {
            p.tls = "3";
            p.protect = "1";
        }
        int slot = FZNoSlot;
        ASSERT_EQ(open(p, "/f0", slot), 0) << qPrintable(FZLastMessage());
        for (qint64 size : {qint64(0), qint64(1), qint64(3) << 20}) {
            const QByteArray data = binaryOf(size);
            const QString name = QString("/f%1").arg(size);
            roundTrip(slot, name, data);
            EXPECT_TRUE(fileOf(root_ + name) == data) << size;
        }
        FZClose(slot);
    }
    // Every file of a slot went over the connection it logged in with.
    EXPECT_EQ(commands().filter(QRegularExpression("^USER ")).size(), 2);
    EXPECT_EQ(commands().filter(QRegularExpression("^STOR ")).size(), 6);
}

// An upload goes to a fresh name beside its target and replaces it only
// when whole; a line cut half-way leaves the target's bytes as they were
// and no partial file behind.
TEST_F(FtpAccess, AnUploadReplacesItsTargetOnlyWhenWhole) {
    const QByteArray old = "the target as it was\n";
    const QByteArray data = binaryOf(qint64(1) << 20);
    struct Case {
        const char* name;
        QStringList flags;
        bool targetExists;
        bool whole;
    } cases[] = {
        {"replaced by rename", {}, true, true},
        {"a new file", {}, false, true},
        {"the server renames onto no file: the target steps aside", {"--no-replace"}, true, true},
        {"a new file on such a server", {"--no-replace"}, false, true},
        {"the data connection breaks half-way", {"--cut-store", "300000"}, true, false},
        {"a new file breaks half-way", {"--cut-store", "300000"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root_ + "/t.bin");
        QFile::remove(dir_->path() + "/commands.log");
        if (c.targetExists) writeFile(root_ + "/t.bin", old);
        LocalServer& server = serve(c.flags);
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/t.bin", slot), 0) << qPrintable(FZLastMessage());
        ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
        qint64 done = 0;
        ASSERT_EQ(FZWrite(slot, data.constData(), data.size(), done), 0);
        const int closed = FZCloseFile(slot);
        if (c.whole) {
            EXPECT_EQ(closed, 0) << qPrintable(FZLastMessage());
            EXPECT_TRUE(fileOf(root_ + "/t.bin") == data);
        } else {
            EXPECT_EQ(closed, errInternet);
            EXPECT_TRUE(FZLastMessage().startsWith("426")) << qPrintable(FZLastMessage());
            EXPECT_EQ(fileOf(root_ + "/t.bin"), c.targetExists ? old : QByteArray("<missing>"));
            // The connection serves on.
            EXPECT_EQ(FZExists(slot), c.targetExists ? 0 : errInternet);
        }
        FZClose(slot);
        const QStringList left = c.targetExists || c.whole ? QStringList{"t.bin"} : QStringList{};
        EXPECT_EQ(QDir(root_).entryList(QDir::Files | QDir::Hidden), left);
        const QStringList sent = commands();
        EXPECT_TRUE(sent.filter(QRegularExpression("^STOR /t.bin")).isEmpty());
        EXPECT_EQ(sent.filter(QRegularExpression("^STOR /\\.~tdx\\w{6}$")).size(), 1);
        if (c.whole) {
            EXPECT_TRUE(sent.contains("RNTO /t.bin"));
        }
        // The target is never deleted: where it must make room, it is
        // renamed aside and only that copy goes.
        EXPECT_FALSE(sent.contains("DELE /t.bin"));
    }
}

TEST_F(FtpAccess, VsftpdStoresAndReturnsFilesOverTls) {
    if (!QFile::exists("/usr/sbin/vsftpd")) GTEST_SKIP() << "vsftpd is not installed";
    certificates();
    trustTestCa();
    // vsftpd refuses a writable root, so its account writes into a
    // folder of its own.
    QDir().mkpath(root_ + "/up");
    for (const QString& folder : {dir_->path(), root_})
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
    QFile::setPermissions(root_ + "/up", QFile::Permissions(0x7777));
    Vsftpd server(dir_->path(), root_, dir_->path() + "/ftp.pem", dir_->path() + "/ftp.key", false);
    ASSERT_GT(server.port(), 0);
    Profile p;
    p.port = QString::number(server.port());
    p.user = server.user();
    p.password = server.password();
    p.tls = "3";
    p.protect = "1";
    int slot = FZNoSlot;
    ASSERT_EQ(open(p, "/up/v0", slot), 0) << qPrintable(FZLastMessage());
    for (qint64 size : {qint64(0), qint64(1), qint64(3) << 20}) {
        const QByteArray data = binaryOf(size);
        const QString name = QString("/up/v%1").arg(size);
        roundTrip(slot, name, data);
        EXPECT_TRUE(fileOf(root_ + name) == data) << size;
    }
    FZClose(slot);
}

TEST_F(FtpAccess, KindDetectionReadsTheStartOnlyAndTheConnectionServesOn) {
    QByteArray text;
    while (text.size() < (4 << 20)) text += "a line of plain text for the detection\n";
    writeFile(root_ + "/big.txt", text);
    LocalServer& server = serve({});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/big.txt", slot), 0);
    int kind = 0, byRule = 0;
    ASSERT_EQ(FZDetectFileKind(slot, kind, byRule), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(kind, fkAnsi);
    const qint64 held = FZSlotStream(slot) ? FZSlotStream(slot)->size() : -1;
    EXPECT_GE(held, 8192);
    EXPECT_LE(held, 40960);
    EXPECT_TRUE(commands().contains("ABOR"));
    ASSERT_EQ(FZCloseFile(slot), 0);
    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(FZLastMessage());
    EXPECT_TRUE(streamOf(slot) == text);
    FZClose(slot);
    EXPECT_EQ(commands().filter(QRegularExpression("^USER ")).size(), 1);
}

TEST_F(FtpAccess, AnAbortedDownloadFailsInsteadOfPassingForTheFile) {
    writeFile(root_ + "/big.bin", binaryOf(qint64(4) << 20));
    LocalServer& server = serve({});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/big.bin", slot), 0);
    FZAbortFtpTransfer(slot);  // the polite stop, as from another thread
    EXPECT_EQ(FZOpenFile(slot, twReadAccess), errUserAborted);
    ASSERT_EQ(FZCloseFile(slot), 0);
    // The connection still serves.
    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(streamOf(slot).size(), 4 << 20);
    ASSERT_EQ(FZCloseFile(slot), 0);
    FZAbortAll();
    EXPECT_EQ(FZOpenFile(slot, twReadAccess), errUserAborted);
    FZClose(slot);
}

TEST_F(FtpAccess, ABrokenDownloadResumesBehindTheBytesItHas) {
    const QByteArray data = binaryOf(qint64(1) << 20);
    writeFile(root_ + "/big.bin", data);
    {
        LocalServer& server = serve({"--cut", "100000"});
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/big.bin", slot), 0);
        ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(FZLastMessage());
        EXPECT_TRUE(streamOf(slot) == data);
        FZClose(slot);
        EXPECT_TRUE(commands().contains("REST 100000"));
        EXPECT_EQ(commands().filter(QRegularExpression("^RETR ")).size(), 2);
    }
    // A server that will not resume leaves the broken transfer's failure.
    LocalServer& server = serve({"--cut", "100000", "--answer", "REST:502 No resume here."});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/big.bin", slot), 0);
    EXPECT_EQ(FZOpenFile(slot, twReadAccess), errInternet);
    EXPECT_TRUE(FZLastMessage().startsWith("426")) << qPrintable(FZLastMessage());
    EXPECT_EQ(FZSlotStream(slot), nullptr);
    FZClose(slot);
}

// Each download either comes whole and as the server's file, or fails
// with a text that says why: a server that answers REST and sends from the
// start again is fetched afresh, and a size the file does not come to is
// an error.
TEST_F(FtpAccess, ADownloadIsTheServersFileOrAnError) {
    const QByteArray data = binaryOf(qint64(1) << 20);
    writeFile(root_ + "/big.bin", data);
    struct Case {
        const char* name;
        QStringList flags;
        const char* message;  // how the failure starts; empty: the file comes
        int retrs;
        bool rest;
    } cases[] = {
        {"REST answered, the restart ignored", {"--cut", "100000", "--ignore-rest"}, "", 3, true},
        {"no SIZE: broken and taken again from the start", {"--cut", "100000", "--answer", "SIZE:502 No."}, "", 2,
         false},
        {"SIZE gives half", {"--half-size"}, "Size mismatch: the server sent 1048576 bytes of /big.bin", 1, false},
        {"every try broken", {"--cut", "100000", "--cut-times", "99", "--ignore-rest"}, "426", 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir_->path() + "/commands.log");
        LocalServer& server = serve(c.flags);
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/big.bin", slot), 0);
        const int r = FZOpenFile(slot, twReadAccess);
        if (*c.message) {
            EXPECT_EQ(r, errInternet);
            EXPECT_TRUE(FZLastMessage().startsWith(c.message)) << qPrintable(FZLastMessage());
            EXPECT_EQ(FZSlotStream(slot), nullptr);
        } else {
            EXPECT_EQ(r, 0) << qPrintable(FZLastMessage());
            EXPECT_TRUE(streamOf(slot) == data);
            qint64 size = 0;
            TFZFileInfo info;
            EXPECT_EQ(FZGetFileTime(slot, size, info), 0) << qPrintable(FZLastMessage());
            EXPECT_EQ(size, data.size());
        }
        FZClose(slot);
        EXPECT_EQ(commands().filter(QRegularExpression("^RETR ")).size(), c.retrs);
        EXPECT_EQ(!commands().filter(QRegularExpression("^REST ")).isEmpty(), c.rest);
        servers_.clear();
    }
}

// Servers that refuse renames: the target holds its old content or the
// new one, never nothing; a failure gives the server's reply and names the
// temporary file that holds the new content.
TEST_F(FtpAccess, ARefusedRenameNeverLosesTheTarget) {
    const QByteArray old = "the target as it was\n";
    const QByteArray data = binaryOf(100000);
    struct Case {
        const char* name;
        QStringList flags;
        bool targetExists;
        bool placed;
    } cases[] = {
        {"refused once", {"--refuse-rename", "1"}, true, true},
        {"refused while the target exists", {"--no-replace"}, true, true},
        {"always refused", {"--refuse-rename", "-1"}, true, false},
        {"always refused, no target", {"--refuse-rename", "-1"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root_).removeRecursively();
        QDir().mkpath(root_);
        QFile::remove(dir_->path() + "/commands.log");
        if (c.targetExists) writeFile(root_ + "/t.bin", old);
        LocalServer& server = serve(c.flags);
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/t.bin", slot), 0) << qPrintable(FZLastMessage());
        ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
        qint64 done = 0;
        ASSERT_EQ(FZWrite(slot, data.constData(), data.size(), done), 0);
        const int closed = FZCloseFile(slot);
        const QString message = FZLastMessage();
        FZClose(slot);
        const QStringList files = QDir(root_).entryList(QDir::Files | QDir::Hidden);
        EXPECT_FALSE(commands().contains("DELE /t.bin"));
        if (c.placed) {
            EXPECT_EQ(closed, 0) << qPrintable(message);
            EXPECT_TRUE(fileOf(root_ + "/t.bin") == data);
            EXPECT_EQ(files, QStringList{"t.bin"});
            continue;
        }
        EXPECT_EQ(closed, errInternet);
        const QRegularExpressionMatch kept =
            QRegularExpression("^450 Rename refused: file busy\\. The new file was kept as /(\\.~tdx\\w{6})$")
                .match(message);
        ASSERT_TRUE(kept.hasMatch()) << qPrintable(message);
        EXPECT_EQ(fileOf(root_ + "/t.bin"), c.targetExists ? old : QByteArray("<missing>"));
        EXPECT_TRUE(fileOf(root_ + "/" + kept.captured(1)) == data);
        EXPECT_EQ(files.size(), c.targetExists ? 2 : 1) << qPrintable(files.join(' '));
    }
}

// Where SIZE says nothing, MLST and then the folder's listing tell whether
// a file is there; what none of them decides counts as there, so that a
// copy asks before it overwrites.
TEST_F(FtpAccess, ExistenceWithoutSizeIsAskedOfMlstAndTheListing) {
    writeFile(root_ + "/here.txt", "x");
    struct Case {
        QStringList flags;
        bool missingSeen;  // false: undecided, the missing file counts as there
    } cases[] = {
        {{"--answer", "SIZE:502 Command not implemented."}, true},
        {{"--answer", "SIZE:502 Command not implemented.", "--no-mlst"}, true},
        {{"--answer", "SIZE:550 SIZE not allowed in ASCII mode.", "--no-mlst"}, true},
        {{"--answer", "SIZE:450 Busy.", "--no-mlst"}, true},
        {{"--answer", "SIZE:421 Later.", "--answer", "MLST:421 Later."}, true},
        {{"--answer", "SIZE:502 No.", "--no-mlst", "--answer", "LIST:550 No listing."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.flags.join(' ')));
        LocalServer& server = serve(c.flags);
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/here.txt", slot), 0);
        EXPECT_EQ(FZExists(slot), 0);
        ASSERT_EQ(FZSetPath(slot, "/missing.txt"), 0);
        EXPECT_EQ(FZExists(slot), c.missingSeen ? errInternet : 0);
        FZClose(slot);
        servers_.clear();
    }
}

// A connection that dies during an upload cannot take the partial file
// away; the next upload to that folder does.
TEST_F(FtpAccess, ALeftoverOfADroppedUploadGoesWithTheNextUploadThere) {
    QDir().mkpath(root_ + "/up");
    LocalServer& server = serve({"--drop-store", "300000"});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/up/t.bin", slot), 0);
    ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
    const QByteArray data = binaryOf(qint64(2) << 20);
    qint64 done = 0;
    ASSERT_EQ(FZWrite(slot, data.constData(), data.size(), done), 0);
    EXPECT_NE(FZCloseFile(slot), 0);
    FZClose(slot);
    EXPECT_EQ(QDir(root_ + "/up").entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.~tdx")).size(), 1);

    ASSERT_EQ(open(at(server), "/up/u.bin", slot), 0);
    roundTrip(slot, "/up/u.bin", "second");
    FZClose(slot);
    EXPECT_EQ(QDir(root_ + "/up").entryList(QDir::Files | QDir::Hidden), QStringList{"u.bin"});
}

// A connection the server drops fails the operation it broke in; the slot
// connects again for its next one, which first takes away what a dropped
// upload left on the server.
TEST_F(FtpAccess, ASlotWhoseConnectionWasDroppedConnectsAgainForItsNextOperation) {
    const QByteArray big = binaryOf(qint64(2) << 20);
    const std::function<int(int)> upload = [&](int slot) {
        if (const int r = FZSetPath(slot, "ftp://u@127.0.0.1/up/t.bin")) return r;
        if (const int r = FZOpenFile(slot, twWriteAccess)) return r;
        qint64 done = 0;
        if (const int r = FZWrite(slot, big.constData(), big.size(), done)) return r;
        return FZCloseFile(slot);
    };
    const std::function<int(int)> download = [](int slot) {
        if (const int r = FZSetPath(slot, "ftp://u@127.0.0.1/up/old.bin")) return r;
        const int r = FZOpenFile(slot, twReadAccess);
        FZCloseFile(slot);
        return r;
    };
    const std::function<int(int)> remove = [](int slot) {
        if (const int r = FZSetPath(slot, "ftp://u@127.0.0.1/up/old.bin")) return r;
        return FZDelete(slot, false);
    };
    const std::function<int(int)> list = [](int slot) {
        if (const int r = FZSetPath(slot, "ftp://u@127.0.0.1/up/")) return r;
        TFZDDir listing;
        return FZListFtp(slot, listing);
    };
    // A listing is read again on the new connection at once (see below).
    struct Case {
        const char* name;
        QStringList flags;
        std::function<int(int)> broken;
        int code;
    } cases[] = {
        {"upload", {"--drop-store", "300000"}, upload, 10054},
        {"download", {"--drop-first", "RETR"}, download, 10054},
        {"delete", {"--drop-first", "DELE"}, remove, 10054},
        {"listing", {"--drop-first", "MLSD"}, list, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root_ + "/up").removeRecursively();
        QDir().mkpath(root_ + "/up");
        writeFile(root_ + "/up/old.bin", "old");
        LocalServer& server = serve(c.flags);
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/up/", slot), 0);
        EXPECT_EQ(c.broken(slot), c.code) << qPrintable(FZLastMessage());

        // The same slot serves every kind of operation again.
        roundTrip(slot, "ftp://u@127.0.0.1/up/new.bin", "new");
        EXPECT_EQ(download(slot), 0) << qPrintable(FZLastMessage());
        TFZDDir listing;
        ASSERT_EQ(FZSetPath(slot, "ftp://u@127.0.0.1/up/"), 0);
        EXPECT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(remove(slot), 0) << qPrintable(FZLastMessage());
        FZClose(slot);
        EXPECT_EQ(QDir(root_ + "/up").entryList(QDir::Files | QDir::Hidden), QStringList{"new.bin"});
        EXPECT_EQ(commands().filter(QRegularExpression("^USER ")).size(), 2);
        servers_.clear();
        QFile::remove(dir_->path() + "/commands.log");
    }
}

// A listing the server breaks off half-way (the connection gone, or a 426
// for its data connection) is never taken for the whole folder: it is read
// again, on a new connection where the old one went, and fails the folder
// when that breaks too. The same for a folder's time, read from its
// parent's listing.
TEST_F(FtpAccess, AListingTheServerBreaksOffIsReadAgainOrFails) {
    QDir().mkpath(root_ + "/big/sub");
    for (int i = 0; i < 300; ++i) writeFile(root_ + QString("/big/f%1.txt").arg(i), "x");
    const auto listBig = [](int slot, TFZDDir& listing) {
        if (const int r = FZSetPath(slot, "ftp://u@127.0.0.1/big/")) return r;
        return FZListFtp(slot, listing);
    };
    const auto timeOfSub = [](int slot, TFZDDir&) {
        FileTime time = 0;
        quint32 attributes = 7;
        const int r = FZGetFtpFolderTime(slot, "ftp://u@127.0.0.1/big/sub", time, attributes);
        return r ? r : attributes == 0 ? 0 : -1;
    };
    struct Case {
        const char* name;
        QStringList flags;
        int code;
        int logins;
    } cases[] = {
        {"dropped once", {"--drop-list", "/big"}, 0, 2},
        {"dropped every time", {"--drop-list", "/big", "--drop-list-times", "-1"}, 10054, 2},
        {"426 once", {"--drop-list", "/big", "--cut-list"}, 0, 1},
        {"426 every time", {"--drop-list", "/big", "--cut-list", "--drop-list-times", "-1"}, errInternet, 1},
        {"by LIST, dropped once", {"--drop-list", "/big", "--no-mlst"}, 0, 2},
        {"by LIST, dropped every time", {"--drop-list", "/big", "--no-mlst", "--drop-list-times", "-1"}, 10054, 2},
    };
    for (const auto& [what, read] : {std::pair{"listing", std::function<int(int, TFZDDir&)>(listBig)},
                                     std::pair{"folder time", std::function<int(int, TFZDDir&)>(timeOfSub)}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(what) + ", " + c.name);
            LocalServer& server = serve(c.flags);
            int slot = FZNoSlot;
            ASSERT_EQ(open(at(server), "/", slot), 0);
            TFZDDir listing;
            EXPECT_EQ(read(slot, listing), c.code) << qPrintable(FZLastMessage());
            if (c.code != 0) {
                EXPECT_EQ(listing.Count, 0);
            } else if (what == std::string("listing")) {
                EXPECT_EQ(listing.Count, 302);  // with sub and ".."
            }
            if (c.code == errInternet) {
                EXPECT_TRUE(FZLastMessage().startsWith("426 ")) << qPrintable(FZLastMessage());
            }
            FZClose(slot);
            EXPECT_EQ(commands().filter(QRegularExpression("^USER ")).size(), c.logins);
            servers_.clear();
            QFile::remove(dir_->path() + "/commands.log");
        }
    }
}

// ---- progress hooks ---------------------------------------------------------

namespace {

// What a progress hook saw: every count with the time it came.
struct HookLog {
    std::vector<qint64> counts;
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<qint64> deltas;
    void note(qint64 bytes) {
        counts.push_back(bytes);
        times.push_back(std::chrono::steady_clock::now());
        deltas.push_back(FZTransferDelta());
    }
};

struct DropHooks {
    ~DropHooks() {
        FZSetFtpReadProgressHook(nullptr);
        FZSetFtpWriteProgressHook(nullptr);
    }
};

}  // namespace

TEST_F(FtpAccess, ProgressHooksCountEachFileAtMostEvery50MsAndGoWithTheirSlot) {
    DropHooks drop;
    const QByteArray data = binaryOf(qint64(3) << 20);
    LocalServer& server = serve({});
    HookLog reads, writes;
    FZSetFtpReadProgressHook([&](qint64 bytes) { reads.note(bytes); });
    FZSetFtpWriteProgressHook([&](qint64 bytes) { writes.note(bytes); });

    int writer = FZNoSlot;
    ASSERT_EQ(open(at(server), "/up.bin", writer), 0);
    ASSERT_EQ(FZOpenFile(writer, twWriteAccess), 0);
    qint64 done = 0;
    ASSERT_EQ(FZWrite(writer, data.constData(), data.size(), done), 0);
    ASSERT_EQ(FZCloseFile(writer), 0) << qPrintable(FZLastMessage());
    ASSERT_FALSE(writes.counts.empty());
    EXPECT_EQ(writes.counts.back(), data.size());
    // Each upload report leaves the bytes since the one before.
    qint64 sum = 0;
    for (qint64 delta : writes.deltas) sum += delta;
    EXPECT_EQ(sum, data.size());
    EXPECT_TRUE(reads.counts.empty());

    int reader = FZNoSlot;
    ASSERT_EQ(open(at(server), "/up.bin", reader), 0);
    ASSERT_EQ(FZOpenFile(reader, twReadAccess), 0) << qPrintable(FZLastMessage());
    ASSERT_FALSE(reads.counts.empty());
    EXPECT_EQ(reads.counts.back(), data.size());
    for (size_t i = 1; i < reads.counts.size(); ++i) {
        EXPECT_GT(reads.counts[i], reads.counts[i - 1]);
        // Only the closing count may follow the one before at once.
        if (i + 1 < reads.counts.size()) {
            EXPECT_GE(reads.times[i] - reads.times[i - 1], std::chrono::milliseconds(40));
        }
    }

    // Closing the slot that uploaded drops the write hook only.
    const size_t readCount = reads.counts.size(), writeCount = writes.counts.size();
    FZClose(writer);
    ASSERT_EQ(FZOpenFile(reader, twWriteAccess), 0);
    ASSERT_EQ(FZWrite(reader, "abc", 3, done), 0);
    ASSERT_EQ(FZCloseFile(reader), 0);
    EXPECT_EQ(writes.counts.size(), writeCount);
    ASSERT_EQ(FZOpenFile(reader, twReadAccess), 0);
    EXPECT_EQ(reads.counts.size(), readCount + 1);
    EXPECT_EQ(reads.counts.back(), 3);
    FZClose(reader);
    int again = FZNoSlot;
    ASSERT_EQ(open(at(server), "/up.bin", again), 0);
    ASSERT_EQ(FZOpenFile(again, twReadAccess), 0);
    EXPECT_EQ(reads.counts.size(), readCount + 1);
    FZClose(again);
}

TEST_F(FtpAccess, AThrottledTransferStopsFromItsProgressHook) {
    DropHooks drop;
    const QByteArray data = binaryOf(qint64(4) << 20);
    writeFile(root_ + "/big.bin", data);
    LocalServer& server = serve({"--throttle", "262144"});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/big.bin", slot), 0);

    struct Case {
        const char* name;
        std::function<void()> stop;
        bool connectionServes;
    };
    const Case cases[] = {
        {"abort all", [] { FZAbortAll(); }, true},
        {"one transfer abort", [slot] { FZAbortFtpTransfer(slot); }, true},
        {"transfer abort twice", [slot] { FZAbortFtpTransfer(slot), FZAbortFtpTransfer(slot); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 seen = -1;
        int countsAfterStop = -1;
        FZSetFtpReadProgressHook([&](qint64 bytes) {
            if (seen < 0) c.stop();
            seen = bytes;
            ++countsAfterStop;
        });
        EXPECT_EQ(FZOpenFile(slot, twReadAccess), errUserAborted);
        // The transfer ends where it is asked to, not reads on to its end.
        EXPECT_EQ(countsAfterStop, 0);
        EXPECT_GT(seen, 0);
        EXPECT_LT(seen, data.size());
        EXPECT_EQ(FZSlotStream(slot), nullptr);
        FZResetAbort();
        FZSetFtpReadProgressHook(nullptr);
        // The next command either goes through on the same login or finds
        // the connection gone (an existence check would count a file it
        // cannot ask about as there).
        EXPECT_EQ(FZCheckLocation(slot) == 0, c.connectionServes) << qPrintable(FZLastMessage());
    }
    FZClose(slot);
    EXPECT_EQ(commands().filter(QRegularExpression("^USER ")).size(), 1);
    EXPECT_EQ(commands().filter(QRegularExpression("^ABOR")).size(), 2);

    // An upload stopped from its hook leaves the connection serving too.
    // The socket buffers take megabytes before the first report, so the
    // upload is larger than they are.
    const QByteArray upload = binaryOf(qint64(32) << 20);
    ASSERT_EQ(open(at(server), "/up.bin", slot), 0);
    FZSetFtpWriteProgressHook([](qint64) { FZAbortAll(); });
    ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
    qint64 done = 0;
    ASSERT_EQ(FZWrite(slot, upload.constData(), upload.size(), done), 0);
    EXPECT_EQ(FZCloseFile(slot), errUserAborted);
    FZResetAbort();
    // Nothing of the stopped upload stays on the server.
    EXPECT_EQ(QDir(root_).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
    ASSERT_EQ(FZSetPath(slot, "/big.bin"), 0);
    EXPECT_EQ(FZExists(slot), 0) << qPrintable(FZLastMessage());
    FZClose(slot);
}

TEST_F(FtpAccess, OperationsMapToTheirCommands) {
    QDir().mkpath(root_ + "/d");
    writeFile(root_ + "/d/f.txt", "12345");
    setTime(root_ + "/d/f.txt", 1700000000);
    writeFile(root_ + "/t.txt", "target");
    ::symlink("t.txt", QFile::encodeName(root_ + "/link").constData());
    LocalServer& server = serve({});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/d/f.txt", slot), 0);
    EXPECT_EQ(FZExists(slot), 0);
    qint64 size = 0;
    TFZFileInfo info;
    ASSERT_EQ(FZGetFileTime(slot, size, info), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(size, 5);
    EXPECT_EQ(info.LastWriteTime, utc(1700000000));
    EXPECT_EQ(info.CreationTime, utc(1700000000));

    ASSERT_EQ(FZSetPath(slot, "/d/missing.txt"), 0);
    EXPECT_EQ(FZExists(slot), errInternet);
    EXPECT_TRUE(FZLastMessage().startsWith("550")) << qPrintable(FZLastMessage());
    ASSERT_EQ(FZSetPath(slot, "/nowhere/x.txt"), 0);
    EXPECT_EQ(FZCheckLocation(slot), errPathNotFound);

    ASSERT_EQ(FZSetPath(slot, "/a/b/c/x.txt"), 0);
    ASSERT_EQ(FZMakeFolder(slot), 0) << qPrintable(FZLastMessage());
    EXPECT_TRUE(QFileInfo(root_ + "/a/b/c").isDir());
    EXPECT_EQ(FZCheckLocation(slot), 0);

    ASSERT_EQ(FZSetPath(slot, "/d/f.txt"), 0);
    ASSERT_EQ(FZRename(slot, "ftp://u@127.0.0.1/d/g.txt"), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(fileOf(root_ + "/d/g.txt"), "12345");
    ASSERT_EQ(FZSetPath(slot, "/d/g.txt"), 0);
    ASSERT_EQ(FZDelete(slot, false), 0);
    EXPECT_FALSE(QFile::exists(root_ + "/d/g.txt"));
    ASSERT_EQ(FZSetPath(slot, "/d/"), 0);
    ASSERT_EQ(FZRemoveFolder(slot), 0) << qPrintable(FZLastMessage());
    EXPECT_FALSE(QFileInfo::exists(root_ + "/d"));

    // Deleting a link removes the link, never where it leads.
    ASSERT_EQ(FZSetPath(slot, "/link"), 0);
    ASSERT_EQ(FZDelete(slot, false), 0) << qPrintable(FZLastMessage());
    EXPECT_FALSE(QFileInfo(root_ + "/link").isSymLink());
    EXPECT_EQ(fileOf(root_ + "/t.txt"), "target");
    // Servers keep no attributes: nothing to read, nothing sent.
    const int sent = commands().size();
    quint32 attributes = 99;
    EXPECT_EQ(FZGetAttributes(slot, attributes), 0);
    EXPECT_EQ(attributes, 0u);
    EXPECT_EQ(FZSetAttributes(slot, FZAttrReadOnly), 0);
    EXPECT_EQ(commands().size(), sent);
    FZClose(slot);
}

// A server's "\" is listed as "_1_", and a name that really holds "_1_"
// keeps it; where one folder holds both, the "\" takes "_2_". Every name
// reaches the server as the server listed it, or as it is when the server
// lists nothing it stands for: a download is the listed file, an upload
// lands under its own name, and a rename or a delete acts on the named
// file only, with or without a listing before.
TEST_F(FtpAccess, NamesWithTheStandInsTextReachTheFileTheyName) {
    const std::map<QString, QString> listed = {
        {"a_1_b.txt", "a_1_b.txt"},     {"c_1_d.txt", "c\\d.txt"}, {"e_1_f_1_g.txt", "e_1_f\\g.txt"},
        {"h_1_i.txt", "h_1_i.txt"},     {"h_2_i.txt", "h\\i.txt"}, {"s_1_t", "s\\t"},
    };
    const auto file = [this](const QString& name) { return fileOf(root_ + "/" + name); };
    for (const bool mlsd : {true, false}) {
        SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
        QDir(root_).removeRecursively();
        QDir().mkpath(root_ + "/s\\t");
        for (const auto& [name, server] : listed)
            if (name != "s_1_t") writeFile(root_ + "/" + server, server.toUtf8());
        writeFile(root_ + "/s\\t/u_1_v.txt", "inside");
        LocalServer& server = serve(mlsd ? QStringList{} : QStringList{"--no-mlst"});
        // Reached with no listing before: a script's path.
        for (const auto& [name, serverName] : listed) {
            if (name == "s_1_t") continue;
            int slot = FZNoSlot;
            ASSERT_EQ(open(at(server), "/" + name, slot), 0) << qPrintable(FZLastMessage());
            ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(name) << ": " << qPrintable(FZLastMessage());
            EXPECT_EQ(streamOf(slot), serverName.toUtf8()) << qPrintable(name);
            FZClose(slot);
        }
        int slot = FZNoSlot;
        ASSERT_EQ(open(at(server), "/", slot), 0);
        TFZDDir listing;
        ASSERT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
        std::set<QString> names;
        for (int i = 0; i < listing.Count; ++i) names.insert(listing.Items[size_t(i)].Name);
        std::set<QString> expected{".."};
        for (const auto& entry : listed) expected.insert(entry.first);
        EXPECT_EQ(names, expected);
        FileTime time = 0;
        quint32 attributes = 7;
        EXPECT_EQ(FZGetFtpFolderTime(slot, "ftp://u@127.0.0.1/s_1_t", time, attributes), 0);
        EXPECT_EQ(attributes, 0u);
        ASSERT_EQ(FZSetPath(slot, "/s_1_t/"), 0);
        ASSERT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(itemsOf(listing).count("u_1_v.txt"), 1u);
        ASSERT_EQ(FZSetPath(slot, "/s_1_t/u_1_v.txt"), 0);
        ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(streamOf(slot), "inside");
        ASSERT_EQ(FZCloseFile(slot), 0);

        // Uploads: a new name as it is, a listed "\" name onto its file.
        for (const QString& name : {QString("n1_1_x.txt"), QString("h_2_i.txt"), QString("s_1_t/w_1_x.txt")}) {
            ASSERT_EQ(FZSetPath(slot, "/" + name), 0);
            ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
            qint64 done = 0;
            const QByteArray data = "new " + name.toUtf8();
            ASSERT_EQ(FZWrite(slot, data.constData(), data.size(), done), 0);
            ASSERT_EQ(FZCloseFile(slot), 0) << qPrintable(name) << ": " << qPrintable(FZLastMessage());
        }
        EXPECT_EQ(file("n1_1_x.txt"), "new n1_1_x.txt");
        EXPECT_FALSE(QFileInfo::exists(root_ + "/n1\\x.txt"));
        EXPECT_EQ(file("h\\i.txt"), "new h_2_i.txt");
        EXPECT_EQ(file("h_1_i.txt"), "h_1_i.txt");
        EXPECT_EQ(file("s\\t/w_1_x.txt"), "new s_1_t/w_1_x.txt");

        // Renames and deletes act on the named file only.
        ASSERT_EQ(FZSetPath(slot, "/a_1_b.txt"), 0);
        ASSERT_EQ(FZRename(slot, "ftp://u@127.0.0.1/z_1_y.txt"), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(file("z_1_y.txt"), "a_1_b.txt");
        ASSERT_EQ(FZSetPath(slot, "/c_1_d.txt"), 0);
        ASSERT_EQ(FZRename(slot, "ftp://u@127.0.0.1/c_1_e.txt"), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(file("c_1_e.txt"), "c\\d.txt");
        EXPECT_FALSE(QFileInfo::exists(root_ + "/c\\d.txt"));
        ASSERT_EQ(FZSetPath(slot, "/h_1_i.txt"), 0);
        ASSERT_EQ(FZDelete(slot, false), 0) << qPrintable(FZLastMessage());
        EXPECT_FALSE(QFileInfo::exists(root_ + "/h_1_i.txt"));
        EXPECT_EQ(file("h\\i.txt"), "new h_2_i.txt");
        ASSERT_EQ(FZSetPath(slot, "/e_1_f_1_g.txt"), 0);
        ASSERT_EQ(FZDelete(slot, false), 0) << qPrintable(FZLastMessage());
        EXPECT_FALSE(QFileInfo::exists(root_ + "/e_1_f\\g.txt"));
        ASSERT_EQ(FZSetPath(slot, "/n1_1_x.txt"), 0);
        ASSERT_EQ(FZDelete(slot, false), 0) << qPrintable(FZLastMessage());
        EXPECT_FALSE(QFileInfo::exists(root_ + "/n1_1_x.txt"));
        // With its real namesake gone, "h\i.txt" is listed as "h_1_i.txt",
        // and that name reaches it.
        ASSERT_EQ(FZSetPath(slot, "/"), 0);
        ASSERT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(itemsOf(listing).count("h_1_i.txt"), 1u);
        EXPECT_EQ(itemsOf(listing).count("h_2_i.txt"), 0u);
        ASSERT_EQ(FZSetPath(slot, "/h_1_i.txt"), 0);
        ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(streamOf(slot), "new h_2_i.txt");
        ASSERT_EQ(FZCloseFile(slot), 0);
        FZClose(slot);
        servers_.clear();
    }
}

TEST_F(FtpAccess, ModTimeTakesTheCommandTheServerAnnounces) {
    const QByteArray savedZone = qgetenv("TZ");
    useZone("Europe/Berlin");
    const qint64 t = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch();
    struct Case {
        QStringList flags;
        QString utime3;
        FileTime time;
        QString sent;  // the last command; empty: none after login
        int result;
    };
    const FileTime ms250 = utc(t) + 2500000;
    const std::vector<Case> cases = {
        {{"--feat", "MFMT", "--answer", "MFMT:213 ok"}, "0", utc(t), "MFMT 20240102030405 /f", 0},
        {{"--feat", "MFMT", "--answer", "MFMT:213 ok"}, "0", ms250, "MFMT 20240102030405.250 /f", 0},
        {{"--feat", "MDTM YYYYMMDDHHMMSS[+-TZ];filename", "--answer", "MDTM:213 ok"}, "0", utc(t),
         "MDTM 20240102030405 /f", 0},
        {{"--feat", "MDTM YYYYMMDDHHMMSS[+-TZ] filename", "--answer", "MDTM:213 ok"}, "0", utc(t),
         "MDTM 20240102040405+60 /f", 0},
        {{"--feat", "UTIME", "--answer", "SITE:200 ok"}, "1", utc(t),
         "SITE UTIME /f 20240102030405 20240102030405 20240102030405 UTC", 0},
        {{"--feat", "UTIME", "--answer", "SITE:200 ok"}, "0", utc(t), "SITE UTIME /f 20240102030405 UTC", 0},
        {{"--feat", "", "--answer", "MDTM:253 ok"}, "0", utc(t), "MDTM 20240102040405 /f", 0},
        {{"--feat", "MFMT", "--answer", "MFMT:500 no"}, "0", utc(t), "MFMT 20240102030405 /f", errInternet},
        // Refused to the second as well, and a refusal that is not about
        // the argument, which is never tried again.
        {{"--feat", "MFMT", "--answer", "MFMT:501 no"}, "0", ms250, "MFMT 20240102030405 /f", errInternet},
        {{"--feat", "MFMT", "--answer", "MFMT:502 no"}, "0", ms250, "MFMT 20240102030405.250 /f", errInternet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.sent));
        QFile::remove(dir_->path() + "/commands.log");
        LocalServer& server = serve(c.flags);
        Profile p = at(server);
        p.utime3 = c.utime3;
        int slot = FZNoSlot;
        ASSERT_EQ(open(p, "/f", slot), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(FZSetFileTime(slot, 0, 0, c.time), c.result);
        EXPECT_EQ(commands().last(), c.sent);
        FZClose(slot);
        servers_.clear();
    }
    if (savedZone.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", savedZone);
    ::tzset();
}

TEST_F(FtpAccess, ModTimeIsSentOnlyWhenTheProfileAsksAndMovesTheFile) {
    writeFile(root_ + "/f", "x");
    LocalServer& server = serve({});
    Profile p = at(server);
    p.setRts = "0";
    int slot = FZNoSlot;
    ASSERT_EQ(open(p, "/f", slot), 0);
    const int before = int(commands().size());
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, utc(1600000000)), 0);
    EXPECT_EQ(int(commands().size()), before);
    FZClose(slot);
    p.setRts = "1";
    ASSERT_EQ(open(p, "/f", slot), 0);
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, utc(1600000000)), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(QFileInfo(root_ + "/f").lastModified().toSecsSinceEpoch(), 1600000000);
    // The server reads 14 digits only: the milliseconds it refuses go,
    // the time is set to its second.
    const qsizetype sent = commands().size();
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, utc(1500000000) + 6780000), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(commands().mid(sent), QStringList({"MFMT 20170714024000.678 /f", "MFMT 20170714024000 /f"}));
    EXPECT_EQ(QFileInfo(root_ + "/f").lastModified().toMSecsSinceEpoch(), qint64(1500000000) * 1000);
    // The site is not asked again.
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, utc(1500000001) + 6780000), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(commands().last(), "MFMT 20170714024001 /f");
    EXPECT_EQ(commands().size(), sent + 3);
    FZClose(slot);
}

TEST_F(FtpAccess, BackupsOfServerFilesMoveOnTheServerOrComeDown) {
    auto& settings = config::AppSettings();
    const config::TAppSettings saved = settings;
    writeFile(root_ + "/f.txt", "now");
    for (int digit = 1; digit <= 9; ++digit)
        writeFile(root_ + QString("/f.txt.~%1~").arg(digit), QByteArray::number(digit));
    LocalServer& server = serve({});
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/f.txt", slot), 0);

    settings.BKBeforeSave = true;
    settings.BKUseSequence = true;
    settings.BKFTPEnable = false;
    EXPECT_EQ(FZMakeBackup(slot, nullptr, nullptr, config::AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(fileOf(root_ + "/f.txt"), "now");
    EXPECT_EQ(fileOf(root_ + "/f.txt.~1~"), "1");

    settings.BKFTPEnable = true;
    ASSERT_EQ(FZMakeBackup(slot, nullptr, nullptr, config::AppSettings().BKBeforeSave), 0) << qPrintable(FZLastMessage());
    EXPECT_FALSE(QFile::exists(root_ + "/f.txt"));
    EXPECT_EQ(fileOf(root_ + "/f.txt.~1~"), "now");
    for (int digit = 2; digit <= 9; ++digit)
        EXPECT_EQ(fileOf(root_ + QString("/f.txt.~%1~").arg(digit)), QByteArray::number(digit - 1));
    EXPECT_EQ(FZSlotAccessKind(slot), akFtp);

    writeFile(root_ + "/f.txt", "newer");
    const QString folder = dir_->path() + "/backups";
    QDir().mkpath(folder);
    settings.BKUseFTPFolder = true;
    settings.BKFTPFolder = folder;
    ASSERT_EQ(FZMakeBackup(slot, nullptr, nullptr, config::AppSettings().BKBeforeSave), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(fileOf(folder + "/f.txt.~1~"), "newer");
    EXPECT_EQ(fileOf(root_ + "/f.txt"), "newer");
    FZClose(slot);
    settings = saved;
}

// ---- waits of the window's thread -------------------------------------------

// Every wait for a server on the window's thread keeps the thread's events
// going: a Cancel that comes as an event while the server stalls (a
// timer's here) ends the wait with 1235 at once, where the wait would
// otherwise last to its time-out and end with 10060. The stall is the
// server's, for as long as the client waits: the stalled command, a
// listing whose data never comes, a data connection that never opens, a
// download and an upload that stop half-way, the greeting, and a CONNECT
// proxy that never answers.
TEST_F(FtpAccess, ACancelEndsEveryStalledWaitOfTheWindowsThreadAtOnce) {
    writeFile(root_ + "/f.bin", binaryOf(qint64(1) << 20));
    const FullListener deadPort;
    ASSERT_GT(deadPort.port(), 0);
    const QString pasv = QString("PASV:227 Entering Passive Mode (127,0,0,1,%1,%2)")
                             .arg(deadPort.port() >> 8)
                             .arg(deadPort.port() & 0xFF);
    const QByteArray upload = binaryOf(qint64(32) << 20);
    const auto list = [](int slot) {
        TFZDDir listing;
        return FZListFtp(slot, listing);
    };
    const auto download = [](int slot) {
        const int r = FZOpenFile(slot, twReadAccess);
        FZCloseFile(slot);
        return r;
    };
    const auto store = [&upload](int slot) {
        if (const int r = FZOpenFile(slot, twWriteAccess)) return r;
        qint64 done = 0;
        if (const int r = FZWrite(slot, upload.constData(), upload.size(), done)) return r;
        return FZCloseFile(slot);
    };
    struct Case {
        const char* name;
        QStringList flags;
        QString path;
        // The line of the server's log that says the stall began; none for
        // a server that logs nothing: the first turn of the loop then.
        QString stalled;
        std::function<int(int slot)> operation;  // none: the connect stalls
        bool proxied = false;  // the server is the CONNECT proxy too
    } cases[] = {
        {"command", {"--stall", "CWD"}, "/", "stalled CWD", list},
        {"listing", {"--stall-data", "MLSD"}, "/", "stalled MLSD", list},
        {"data connection", {"--answer", pasv}, "/", "PASV", list},
        {"download", {"--stall-data", "RETR", "--stall-after", "65536"}, "/f.bin", "stalled RETR", download},
        {"upload", {"--stall-data", "STOR", "--stall-after", "65536"}, "/up.bin", "stalled STOR", store},
        {"greeting", {"--silent"}, "/", "", nullptr},
        {"proxy", {"--silent"}, "/", "", nullptr, true},
    };
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir_->path() + "/commands.log");
        LocalServer& server = serve(c.flags);
        Profile p = at(server);
        p.connectTimeout = "10";
        std::optional<ProxySettings> proxy;
        if (c.proxied) proxy.emplace(fpcmHttpConnect, false, server.port(), "u", "p");
        int slot = FZNoSlot;
        if (c.operation) {
            ASSERT_EQ(open(p, c.path, slot), 0) << qPrintable(FZLastMessage());
        }
        // Transfers report to hooks that hand the loop no turn of their own.
        DropHooks drop;
        FZSetFtpReadProgressHook([](qint64) {});
        FZSetFtpWriteProgressHook([](qint64) {});
        // The turns of the loop while the client waits, and the Cancel,
        // clicked once the server stalls.
        int turns = 0;
        bool cancelled = false;
        QTimer events;
        QObject::connect(&events, &QTimer::timeout, [&] {
            ++turns;
            if (!cancelled && (c.stalled.isEmpty() || commands().contains(c.stalled))) {
                cancelled = true;
                FZAbortAll();
            }
        });
        events.start(5);
        const int code = c.operation ? c.operation(slot) : open(p, c.path, slot);
        events.stop();
        EXPECT_TRUE(cancelled);
        EXPECT_GT(turns, 0);
        EXPECT_EQ(code, errUserAborted) << qPrintable(FZLastMessage());
        FZResetAbort();
        if (slot != FZNoSlot) FZClose(slot);
        servers_.clear();
    }
    // Nothing of the stopped upload stays on the server.
    EXPECT_EQ(QDir(root_).entryList(QDir::Files | QDir::Hidden), QStringList{"f.bin"});
}

// A data connection that was not made in time (a passive port nobody
// accepts on, as behind a firewall; a server that never connects back in
// active mode) fails every later one to the same server at once, on every
// slot, instead of waiting out the time-out per folder. A connection made
// once none of those slots is left tries again.
TEST_F(FtpAccess, ADataConnectionThatTimedOutIsNotWaitedForAgain) {
    for (const char* folder : {"/a", "/b"}) QDir().mkpath(root_ + folder);
    const FullListener deadPort;
    ASSERT_GT(deadPort.port(), 0);
    struct Case {
        const char* name;
        QStringList flags;
        QString passive;
        QString opening;  // the command each data connection starts with
    } cases[] = {
        {"passive",
         {"--answer", QString("PASV:227 Entering Passive Mode (127,0,0,1,%1,%2)")
                          .arg(deadPort.port() >> 8)
                          .arg(deadPort.port() & 0xFF)},
         "1", "PASV"},
        {"active", {"--answer", "PORT:200 Active data connection set.", "--answer", "MLSD:150 Opening data connection."},
         "0", "MLSD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir_->path() + "/commands.log");
        LocalServer& server = serve(c.flags);
        Profile p = at(server);
        p.passive = c.passive;
        p.connectTimeout = p.readTimeout = "1";
        int first = FZNoSlot, second = FZNoSlot;
        ASSERT_EQ(open(p, "/", first), 0);
        TFZDDir listing;
        EXPECT_EQ(FZListFtp(first, listing), 10060);
        EXPECT_EQ(commands().filter(c.opening).size(), 1);
        ASSERT_EQ(FZSetPath(first, "ftp://u@127.0.0.1/a/"), 0);
        EXPECT_EQ(FZListFtp(first, listing), 10060);
        ASSERT_EQ(open(p, "/b/", second), 0);
        EXPECT_EQ(FZListFtp(second, listing), 10060);
        FileTime time = 0;
        quint32 attributes = 0;
        EXPECT_EQ(FZGetFtpFolderTime(second, "ftp://u@127.0.0.1/a", time, attributes), 10060);
        EXPECT_EQ(commands().filter(c.opening).size(), 1);
        FZClose(first);
        FZClose(second);
        ASSERT_EQ(open(p, "/", first), 0);
        EXPECT_EQ(FZListFtp(first, listing), 10060);
        EXPECT_EQ(commands().filter(c.opening).size(), 2);
        FZClose(first);
        servers_.clear();
    }
}

// An event handled while a listing waits for a stalled server closes the
// slot: the listing ends with 1235, and its connection is used by nobody
// else meanwhile.
TEST_F(FtpAccess, ASlotClosedWhileItsListingWaitsEndsTheListing) {
    writeFile(root_ + "/f.txt", "1");
    LocalServer& server = serve({"--stall-data", "MLSD"});
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", slot), 0);
    bool closed = false;
    QTimer events;
    QObject::connect(&events, &QTimer::timeout, [&] {
        if (closed || !commands().contains("stalled MLSD")) return;
        closed = true;
        EXPECT_EQ(FZClose(slot), 0);
    });
    events.start(5);
    TFZDDir listing;
    EXPECT_EQ(FZListFtp(slot, listing), errUserAborted);
    events.stop();
    EXPECT_TRUE(closed);
    EXPECT_EQ(commands().filter("QUIT").size(), 0);
}

// Every operation of a slot waits with the window's events turning; one
// that an event starts meanwhile on the same slot (a timer, a click, a
// progress hook) is refused with a code of its own rather than sent on a
// connection that another thread is using, and the first one goes on to
// its own end. The slot takes operations again once that has ended.
TEST_F(FtpAccess, ASecondOperationOnASlotWhoseFirstWaitsIsRefused) {
    QDir().mkpath(root_ + "/sub");
    const QString arm = dir_->path() + "/stall";
    LocalServer& server = serve({"--stall-at", arm});
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    int slot = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", slot), 0) << qPrintable(FZLastMessage());
    TFZDDir second;
    FileTime time = 0;
    quint32 attributes = 0;
    struct Case {
        const char* name;
        std::function<int()> operation;
    };
    const std::vector<Case> cases = {
        {"listing", [&] { return FZListFtp(slot, second); }},
        {"folder time", [&] { return FZGetFtpFolderTime(slot, "/sub", time, attributes); }},
        {"exists", [&] { return FZExists(slot); }},
        {"connect", [&] { return FZConnectFtp(slot); }},
    };
    writeFile(arm, "MLSD");
    std::vector<int> results;
    QTimer events;
    QObject::connect(&events, &QTimer::timeout, [&] {
        if (!results.empty() || !commands().contains("stalled MLSD")) return;
        for (const Case& c : cases) results.push_back(c.operation());
        FZAbortAll();
    });
    events.start(5);
    TFZDDir listing;
    EXPECT_EQ(FZListFtp(slot, listing), errUserAborted);
    events.stop();
    FZResetAbort();
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(results[i], errSharingViolation) << cases[i].name;
    const QStringList sent = commands();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const QString& c) { return c.startsWith("MLSD"); }), 1);

    // Its connection torn down by the abort, the slot connects anew.
    ASSERT_EQ(FZConnectFtp(slot), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
    EXPECT_EQ(itemsOf(listing).count("sub"), 1u);
    FZClose(slot);
}

// ---- what a run keeps ---------------------------------------------------------

// Slots that keep one memo of their run's folders answer a folder's time
// from its parent's listing that either of them read, with the answers a
// fresh listing gives and without a listing of their own. A listing that
// failed leaves nothing behind: each look-up below it meets the server's
// failure again. A change the program makes in a folder takes the folder
// and its parent out, and a slot made anew keeps nothing.
TEST_F(FtpAccess, KeptListingsAnswerFolderTimesWithoutListingAgain) {
    QDir().mkpath(root_ + "/sub/deep");
    const qint64 t = makeTree(root_);
    setTime(root_ + "/sub/deep", t);
    LocalServer& server = serve({"--drop-list", "/broken", "--cut-list", "--drop-list-times", "-1"});
    QDir().mkpath(root_ + "/broken/below");
    const auto listings = [this] { return commands().filter(QRegularExpression("^(MLSD|LIST)")).size(); };
    int walk = FZNoSlot, run = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", walk), 0) << qPrintable(FZLastMessage());
    ASSERT_EQ(open(at(server), "/", run), 0) << qPrintable(FZLastMessage());
    const std::shared_ptr<TFtpFolderMemo> memo = FZNewFtpFolderMemo();
    FZKeepFtpFolders(walk, memo);
    FZKeepFtpFolders(run, memo);
    TFZDDir listing;
    ASSERT_EQ(FZListFtp(walk, listing), 0) << qPrintable(FZLastMessage());
    ASSERT_EQ(FZSetPath(walk, "ftp://u@127.0.0.1/sub/"), 0);
    ASSERT_EQ(FZListFtp(walk, listing), 0) << qPrintable(FZLastMessage());
    const qsizetype listed = listings();
    ASSERT_EQ(listed, 2);
    struct Case {
        const char* path;
        FileTime time;
        quint32 attributes;
    } cases[] = {
        {"/sub", utc(t), 0}, {"/tosub", utc(t), 0}, {"/sub/deep", utc(t), 0},
        {"/none", 0, quint32(-1)}, {"/a b.txt", 0, quint32(-1)},
    };
    for (const int slot : {walk, run}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            FileTime time = 7;
            quint32 attributes = 7;
            EXPECT_EQ(FZGetFtpFolderTime(slot, QString("ftp://u@127.0.0.1") + c.path, time, attributes), 0);
            EXPECT_EQ(time, c.time);
            EXPECT_EQ(attributes, c.attributes);
        }
    }
    EXPECT_EQ(listings(), listed);

    // A folder whose listing fails stays a failure, asked of the server
    // each time.
    for (qsizetype last = listed, i = 0; i < 2; ++i, last = listings()) {
        FileTime time = 7;
        quint32 attributes = 7;
        EXPECT_EQ(FZGetFtpFolderTime(run, "ftp://u@127.0.0.1/broken/below", time, attributes), errInternet);
        EXPECT_GT(listings(), last);
    }

    // A folder made in /sub: /sub is listed anew, and so is /, which holds
    // the time of /sub that the new folder changed.
    ASSERT_EQ(FZSetPath(run, "ftp://u@127.0.0.1/sub/made/x.txt"), 0);
    ASSERT_EQ(FZMakeFolder(run), 0) << qPrintable(FZLastMessage());
    setTime(root_ + "/sub", t - 7200);
    const qsizetype before = listings();
    FileTime time = 0;
    quint32 attributes = 7;
    EXPECT_EQ(FZGetFtpFolderTime(run, "ftp://u@127.0.0.1/sub/made", time, attributes), 0);
    EXPECT_EQ(attributes, 0u);
    EXPECT_EQ(listings(), before + 1);
    EXPECT_EQ(FZGetFtpFolderTime(walk, "ftp://u@127.0.0.1/sub", time, attributes), 0);
    EXPECT_EQ(time, utc(t - 7200));
    EXPECT_EQ(listings(), before + 2);
    EXPECT_EQ(FZGetFtpFolderTime(walk, "ftp://u@127.0.0.1/sub/deep", time, attributes), 0);
    EXPECT_EQ(time, utc(t));
    EXPECT_EQ(listings(), before + 2);

    // A connection made anew keeps nothing of the run before.
    EXPECT_EQ(FZClose(run), 0);
    ASSERT_EQ(open(at(server), "/", run), 0);
    EXPECT_EQ(FZGetFtpFolderTime(run, "ftp://u@127.0.0.1/sub/deep", time, attributes), 0);
    EXPECT_EQ(time, utc(t));
    EXPECT_EQ(listings(), before + 3);
    FZClose(walk);
    FZClose(run);
}

// While the window's thread keeps a network thread, its listings and
// transfers all run on that one thread, and a listing asked for while the
// thread is busy (by a hook the work hands back to the window's thread)
// gets a thread of its own. A Cancel, of all work or of the job the wait
// is for, still ends a stalled listing at once, and the kept thread then
// serves the next listing.
TEST_F(FtpAccess, AKeptNetworkThreadServesEveryListingAndACancelEndsItsWait) {
    for (const char* folder : {"/a", "/b", "/c", "/d"}) QDir().mkpath(root_ + folder);
    writeFile(root_ + "/f.bin", binaryOf(100000));
    const QString arm = dir_->path() + "/stall";
    LocalServer& server = serve({"--stall-at", arm});
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    int slot = FZNoSlot, other = FZNoSlot;
    ASSERT_EQ(open(at(server), "/", slot), 0) << qPrintable(FZLastMessage());
    ASSERT_EQ(open(at(server), "/", other), 0) << qPrintable(FZLastMessage());
    {
        const TNetworkWorkThread kept;
        const long long threads = config::TWorkerThread::StartsMade();
        TFZDDir listing;
        for (const char* folder : {"/a/", "/b/", "/c/", "/d/", "/"}) {
            ASSERT_EQ(FZSetPath(slot, QString("ftp://u@127.0.0.1") + folder), 0);
            ASSERT_EQ(FZListFtp(slot, listing), 0) << folder << ": " << qPrintable(FZLastMessage());
        }
        EXPECT_EQ(itemsOf(listing).count("f.bin"), 1u);
        EXPECT_EQ(config::TWorkerThread::StartsMade() - threads, 1);

        int nested = -1;
        TFZDDir otherListing;
        FZSetFtpReadProgressHook([&](qint64) {
            if (nested < 0) nested = FZListFtp(other, otherListing);
        });
        ASSERT_EQ(FZSetPath(slot, "ftp://u@127.0.0.1/f.bin"), 0);
        EXPECT_EQ(FZOpenFile(slot, twReadAccess), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(streamOf(slot), binaryOf(100000));
        FZCloseFile(slot);
        FZSetFtpReadProgressHook({});
        EXPECT_EQ(nested, 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(itemsOf(otherListing).count("a"), 1u);
        EXPECT_EQ(config::TWorkerThread::StartsMade() - threads, 2);
    }
    FZClose(slot);
    FZClose(other);

    enum class Cancel { all, job };
    for (const Cancel cancel : {Cancel::all, Cancel::job}) {
        SCOPED_TRACE(cancel == Cancel::all ? "all work" : "the job");
        TJobAbort job;
        const TJobAbortScope scope(&job);
        const TNetworkWorkThread kept;
        int stalled = FZNoSlot;
        ASSERT_EQ(open(at(server), "/", stalled), 0) << qPrintable(FZLastMessage());
        const long long threads = config::TWorkerThread::StartsMade();
        const qsizetype stallsBefore = commands().filter("stalled MLSD").size();
        writeFile(arm, "MLSD");
        bool cancelled = false;
        QTimer events;
        QObject::connect(&events, &QTimer::timeout, [&] {
            if (cancelled || commands().filter("stalled MLSD").size() == stallsBefore) return;
            cancelled = true;
            if (cancel == Cancel::all)
                FZAbortAll();
            else
                job.Request();
        });
        events.start(5);
        TFZDDir listing;
        EXPECT_EQ(FZListFtp(stalled, listing), errUserAborted);
        events.stop();
        EXPECT_TRUE(cancelled);
        FZResetAbort();
        job.Reset();
        FZClose(stalled);
        ASSERT_EQ(open(at(server), "/a/", slot), 0) << qPrintable(FZLastMessage());
        EXPECT_EQ(FZListFtp(slot, listing), 0) << qPrintable(FZLastMessage());
        FZClose(slot);
        // One thread for the listings, and one for the connect after.
        EXPECT_EQ(config::TWorkerThread::StartsMade() - threads, 2);
    }
}
