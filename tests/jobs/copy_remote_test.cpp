// The copy engine between local folders, zip archives, an FTP server and
// the cloud emulation, all started on 127.0.0.1 by the test. Every copy is
// compared byte for byte with its source.

#include "jobs/copy_engine.h"

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/archive_slots.h"
#include "access/cloud_client.h"
#include "access/cloud_files.h"
#include "access/error_texts.h"
#include "access/http_requests.h"
#include "access/password_prompt.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "jobs/run_logs.h"
#include "tests/access/as_nobody.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/jobs/copy_test_host.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace tandex::jobs;

namespace acc = tandex::access;
namespace config = tandex::config;
using tandex::testing::LocalServer;
using tandex::testing::pattern;
using tandex::testing::CopyEngineFixture;
using tandex::testing::ScriptedErrorDialog;
using tandex::testing::ScriptedHost;

namespace {

constexpr qint64 kTime = 1500000000;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    struct timespec t[2] = {{kTime, 0}, {kTime, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}

// The output of a tool run in folder; "<failed>" when it did not succeed.
QByteArray tool(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "<failed>" + p.readAllStandardOutput() + p.readAllStandardError();
    return p.readAllStandardOutput();
}

class CopyRemoteTest : public CopyEngineFixture {
public:
    void SetUp() override {
        CopyEngineFixture::SetUp();
        auto& s = config::AppSettings();
        s.CSAttr = false;
        s.ZIPEncrypt = false;
        s.ArchivePW.clear();
        acc::FZSetArchiveOptions(false, true, 1, "*.zip;", QString());
        acc::SetLastZipPassword(QString());
    }
    void TearDown() override {
        acc::FZResetAbort();
        acc::SetPasswordPromptHook({});
        acc::FZSetArchiveOptions(false, true, 1, "*.zip;", QString());
        acc::SetLastZipPassword(QString());
        acc::FZSetFtpSiteHooks({}, {});
        CopyEngineFixture::TearDown();
    }

    // One job per name from srcFolder to dstFolder; a name's folder part
    // stays with the folders, as the folder view hands them over.
    void run(const QStringList& names, const QString& srcFolder, const QString& dstFolder,
             const std::function<qint64(const QString&)>& sizeOf = {}) {
        engine.Prepare(1);
        for (int i = 0; i < names.size(); ++i) {
            const int cut = int(names[i].lastIndexOf('/')) + 1;
            const QString sub = names[i].left(cut), name = names[i].mid(cut);
            const qint64 size = sizeOf ? sizeOf(names[i]) : QFileInfo(srcFolder + names[i]).size();
            engine.TotalBytes += size;
            engine.AddJob({srcFolder + sub, name, dstFolder + sub, name, size, 10 + i});
        }
        engine.Execute(1, dstFolder);
    }
    QString log() { return QString::fromLatin1(readAll(LogFilePath(kCopyLog))); }
    int okCount() { return log().count("COPY-RESULT: OK!"); }

};

// ---- FTP ------------------------------------------------------------------

class CopyFtpTest : public CopyRemoteTest {
public:
    void serve(QStringList flags = {}) {
        QDir().mkpath(root());
        flags = QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", root(),
                            "--user", "u:p", "--log", tmp.filePath("ftp.log")} +
                flags;
        server = std::make_unique<LocalServer>("/usr/bin/python3", flags);
        ASSERT_GT(server->port(), 0);
        tandex::testing::UseLocalFtpProfile(server->port());
    }
    void TearDown() override {
        server.reset();
        CopyRemoteTest::TearDown();
    }
    QString root() const { return tmp.filePath("ftproot"); }
    static QString site() { return "ftp://u@127.0.0.1/"; }

    std::unique_ptr<LocalServer> server;
};

TEST_F(CopyFtpTest, UploadAndDownloadAreByteIdenticalAndCountedOnce) {
    serve();
    const QStringList names{"empty", "one", "big", "new/deep/n"};
    writeFile(src() + "empty", {});
    writeFile(src() + "one", "x");
    writeFile(src() + "big", pattern(3 * 1024 * 1024 + 17, 3));
    writeFile(src() + "new/deep/n", pattern(70000, 9));
    qint64 total = 0;
    for (const QString& n : names) total += QFileInfo(src() + n).size();

    run(names, src(), site() + "up/");
    EXPECT_TRUE(engine.DestSpaceUnknown);
    EXPECT_EQ(engine.FreeSpace, 0x7FFFFFFF);
    EXPECT_EQ(okCount(), 4) << log().toStdString();
    EXPECT_EQ(engine.TotalBytesWritten.load(), total);
    for (const QString& n : names) {
        EXPECT_EQ(readAll(root() + "/up/" + n), readAll(src() + n)) << n.toStdString();
        // The server lists MFMT: the upload takes the source's time.
        EXPECT_EQ(QFileInfo(root() + "/up/" + n).lastModified().toSecsSinceEpoch(), kTime) << n.toStdString();
    }

    run(names, site() + "up/", dst());
    EXPECT_EQ(okCount(), 4) << log().toStdString();
    for (const QString& n : names) EXPECT_EQ(readAll(dst() + n), readAll(src() + n)) << n.toStdString();
}

TEST_F(CopyFtpTest, SecondCancelDuringAThrottledUploadEndsTheRunAborted) {
    // More than the sockets buffer, so the upload is still running when
    // its progress is first reported.
    serve({"--throttle", "500000"});
    writeFile(src() + "slow", pattern(12 * 1024 * 1024, 5));
    writeFile(src() + "later", "y");
    // Pressed as the window's events come while the reader waits: the
    // upload's steps wake it.
    tandex::testing::TurnPump pump;
    pump.onTurn = host.onMessages = [&] {
        if (engine.TotalBytesWritten.load() > 0 && engine.CopyState() == cpRunning) {
            engine.Cancel();
            engine.Cancel();
        }
    };
    config::setEventPump(&pump);
    run({"slow", "later"}, src(), site());
    config::setEventPump(nullptr);
    host.onMessages = nullptr;
    // The aborted upload stops the run; its error comes after the stop
    // and is not reported, but nothing passes for copied.
    EXPECT_EQ(okCount(), 0) << log().toStdString();
    EXPECT_TRUE(host.captions.contains(" canceled at "));
    EXPECT_LT(engine.TotalBytesWritten.load(), 12 * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(root() + "/later"));
}

// A source on a server that stops sending half-way: the reader, the
// window's thread, waits for the file while the thread's events go on, and
// Cancel pressed twice meanwhile (the first lets the buffers drain) ends
// the wait while the server still holds the file back; nothing passes for
// copied.
TEST_F(CopyFtpTest, CancelDuringAStalledDownloadEndsItWhileTheServerHoldsIt) {
    serve({"--stall-data", "RETR", "--stall-after", "65536"});
    writeFile(root() + "/big", pattern(1 << 20, 4));
    writeFile(root() + "/later", "y");
    const auto logged = [this](const QString& line) {
        return QString::fromUtf8(readAll(tmp.filePath("ftp.log"))).split('\n').contains(line);
    };
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    int turnsInStall = 0;
    bool cancelled = false, stallHeldAtCancel = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!logged("stalled RETR") || ++turnsInStall < 3) return;
        poll.stop();
        stallHeldAtCancel = !logged("stall ended RETR");
        cancelled = true;
        engine.Cancel();
        engine.Cancel();
    });
    poll.start(5);
    run({"big", "later"}, site(), dst(), [](const QString& name) { return name == "big" ? 1 << 20 : 1; });
    poll.stop();
    config::setEventPump(nullptr);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(stallHeldAtCancel);
    EXPECT_EQ(okCount(), 0) << log().toStdString();
    EXPECT_TRUE(host.captions.contains(" canceled at "));
    EXPECT_FALSE(QFileInfo::exists(dst() + "big"));
    EXPECT_FALSE(QFileInfo::exists(dst() + "later"));
}

TEST_F(CopyFtpTest, AnUploadWhoseDataConnectionIsCutFailsWithItsError) {
    serve({"--cut-store", "100000"});
    writeFile(src() + "cut", pattern(1024 * 1024, 6));
    run({"cut"}, src(), site());
    EXPECT_EQ(okCount(), 0) << log().toStdString();
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_TRUE(log().contains("ERROR: [")) << log().toStdString();
}

// A source whose second read fails, over an existing remote file, with
// the partly-file question answered No: nothing is uploaded.
TEST_F(CopyFtpTest, ABrokenSourceLeavesTheRemoteFileUnchanged) {
    serve();
    writeFile(root() + "/f", "old content");
    writeFile(src() + "f", pattern(100000, 1));
    acc::FZInjectFault(0, acc::foRead, 2, 5);
    run({"f"}, src(), site());
    EXPECT_EQ(okCount(), 0);
    EXPECT_EQ(readAll(root() + "/f"), "old content");
}

// A server that refuses every rename: the remote file stays, and the
// error is the server's reply with the name that holds the new content.
TEST_F(CopyFtpTest, ARefusedRenameKeepsTheRemoteFileAndReportsTheReply) {
    serve({"--refuse-rename", "-1"});
    writeFile(root() + "/f", "old content");
    writeFile(src() + "f", pattern(100000, 1));
    run({"f"}, src(), site());
    EXPECT_EQ(okCount(), 0);
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_EQ(readAll(root() + "/f"), "old content");
    EXPECT_TRUE(log().contains(QRegularExpression(
        "ERROR: \\[Socket Error: 450 Rename refused: file busy\\. The new file was kept as /\\.~tdx\\w{6}\\]")))
        << log().toStdString();
}

// Without SIZE the server is asked otherwise whether the file is there:
// the replace question comes, No keeps the remote file, and Yes with
// backups on moves the old file to its backup first.
TEST_F(CopyFtpTest, WithoutSizeAnExistingRemoteFileIsAskedAboutAndBackedUp) {
    writeFile(root() + "/f", "old content");
    writeFile(src() + "f", "new content");
    writeFile(src() + "g", "a new file");
    auto& s = config::AppSettings();
    s.CSOverWrite = false;
    for (const bool mlst : {true, false}) {
        SCOPED_TRACE(mlst ? "MLST" : "LIST");
        QStringList flags{"--answer", "SIZE:502 Command not implemented."};
        if (!mlst) flags << "--no-mlst";
        serve(flags);
        host.replaceAsked.clear();
        host.replaceAnswers = {tandex::jobs::eaNo};
        s.BKBeforeCopy = false;
        run({"f", "g"}, src(), site());
        EXPECT_EQ(host.replaceAsked, QStringList({"f"}));
        EXPECT_EQ(readAll(root() + "/f"), "old content");
        EXPECT_EQ(readAll(root() + "/g"), "a new file");

        host.replaceAsked.clear();
        host.replaceAnswers = {tandex::jobs::eaYes};
        s.BKBeforeCopy = true;
        s.BKFTPEnable = true;
        s.BKUseSequence = false;
        run({"f"}, src(), site());
        EXPECT_EQ(host.replaceAsked, QStringList({"f"}));
        EXPECT_EQ(okCount(), 1) << log().toStdString();
        EXPECT_EQ(readAll(root() + "/f"), "new content");
        EXPECT_EQ(readAll(root() + "/f.bak"), "old content");
        writeFile(root() + "/f", "old content");
        QFile::remove(root() + "/f.bak");
        QFile::remove(root() + "/g");
    }
}

// A download that does not come to the server's size, or that a server
// answering REST sent from its start again on every try, is an error for
// its file: the local file keeps its content.
TEST_F(CopyFtpTest, ADownloadThatIsNotTheServersFileLeavesTheLocalFile) {
    const struct {
        QStringList flags;
        const char* why;
    } cases[] = {
        {{"--half-size"}, "Size mismatch: the server sent 1048576 bytes of /f, a file it gave as 524288 bytes"},
        {{"--cut", "100000", "--cut-times", "99", "--ignore-rest"}, "426 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        serve(c.flags);
        writeFile(root() + "/f", pattern(1024 * 1024, 4));
        writeFile(dst() + "f", "old local");
        run({"f"}, site(), dst(), [](const QString&) { return 1024 * 1024; });
        EXPECT_EQ(okCount(), 0) << log().toStdString();
        EXPECT_EQ(engine.ErrorCount, 1);
        EXPECT_EQ(readAll(dst() + "f"), "old local");
        EXPECT_TRUE(log().contains(c.why)) << log().toStdString();
    }
}

// The server drops the connection during the first transfer of a run, an
// upload and then a download: that file fails with the dropped
// connection's error, every later one of the site is copied over a new
// connection, and the dropped upload leaves nothing on the server.
TEST_F(CopyFtpTest, ADroppedConnectionFailsOnlyTheFileItBrokeIn) {
    const QStringList names{"a", "b", "c", "d"};
    writeFile(src() + "a", pattern(2 * 1024 * 1024, 1));
    for (const char* n : {"b", "c", "d"}) writeFile(src() + n, pattern(30000, n[0]));
    serve({"--drop-store", "300000"});
    run(names, src(), site() + "up/");
    EXPECT_EQ(okCount(), 3) << log().toStdString();
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_TRUE(log().contains("Error 10054")) << log().toStdString();
    EXPECT_EQ(QDir(root() + "/up").entryList(QDir::Files | QDir::Hidden), QStringList({"b", "c", "d"}));
    for (const char* n : {"b", "c", "d"}) EXPECT_EQ(readAll(root() + "/up/" + n), readAll(src() + n)) << n;

    writeFile(root() + "/up/a", readAll(src() + "a"));
    serve({"--drop-first", "RETR"});
    run(names, site() + "up/", dst(), [&](const QString& n) { return QFileInfo(src() + n).size(); });
    EXPECT_EQ(okCount(), 3) << log().toStdString();
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_FALSE(QFileInfo::exists(dst() + "a"));
    for (const char* n : {"b", "c", "d"}) EXPECT_EQ(readAll(dst() + n), readAll(src() + n)) << n;
}

// A server that drops the connection and then refuses every new one: the
// file it broke in fails at its step, every later one at the connection,
// which the line names, both ways.
TEST_F(CopyFtpTest, AServerRefusingTheNewConnectionFailsTheLaterFilesOnTheConnection) {
    const QStringList names{"a", "b", "c"};
    writeFile(src() + "a", pattern(2 * 1024 * 1024, 1));
    for (const char* n : {"b", "c"}) writeFile(src() + n, pattern(30000, n[0]));
    const QString refused = "ERROR: [Socket Error 10054: The connection was reset by the remote host]";
    serve({"--drop-store", "300000", "--refuse-after-drop"});
    run(names, src(), site() + "up/");
    EXPECT_EQ(engine.ErrorCount, 3);
    EXPECT_EQ(log().count("ERROR: [CloseWrite Error 10054: "), 1) << log().toStdString();
    EXPECT_EQ(log().count(refused), 2) << log().toStdString();

    QDir().mkpath(root() + "/up");
    for (const QString& n : names) writeFile(root() + "/up/" + n, readAll(src() + n));
    serve({"--drop-first", "RETR", "--refuse-after-drop"});
    run(names, site() + "up/", dst(), [&](const QString& n) { return QFileInfo(src() + n).size(); });
    EXPECT_EQ(engine.ErrorCount, 3);
    EXPECT_EQ(log().count(refused), 2) << log().toStdString();
}

// A server that reads MFMT's time as 14 digits only refuses the
// milliseconds: the file gets its time to the second. One that takes no
// time at all leaves the file copied, its log line warning of the date.
TEST_F(CopyFtpTest, AFileTimeTheServerRefusesCostsTheDateNotTheCopy) {
    writeFile(src() + "f", "content");
    struct timespec t[2] = {{kTime, 678000000}, {kTime, 678000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(src() + "f").constData(), t, 0), 0);
    serve();
    run({"f"}, src(), site());
    EXPECT_EQ(okCount(), 1) << log().toStdString();
    EXPECT_FALSE(log().contains("WARNING")) << log().toStdString();
    EXPECT_EQ(QFileInfo(root() + "/f").lastModified().toMSecsSinceEpoch(), kTime * 1000);

    serve({"--answer", "MFMT:550 Not allowed."});
    writeFile(src() + "f", "new content");
    run({"f"}, src(), site());
    EXPECT_EQ(okCount(), 1) << log().toStdString();
    EXPECT_EQ(engine.ErrorCount, 0);
    EXPECT_EQ(readAll(root() + "/f"), "new content");
    EXPECT_TRUE(log().contains("WARNING: [File date not set: ")) << log().toStdString();
    EXPECT_TRUE(log().contains("550 Not allowed.")) << log().toStdString();
}

// Start finds the site closed before the first file and says so once,
// instead of failing every file.
TEST_F(CopyFtpTest, AnUnreachableSiteIsToldOnceBeforeAnyFile) {
    const tandex::testing::ClosedPort refusing;
    tandex::testing::UseLocalFtpProfile(refusing.port());
    for (const char* name : {"a", "b", "c"}) writeFile(src() + name, "data");
    run({"a", "b", "c"}, src(), site() + "up/");
    ASSERT_EQ(host.shown.size(), 1) << host.shown.join('\n').toStdString();
    EXPECT_TRUE(host.shown[0].contains("The destination can't be reached:\rftp://u@127.0.0.1/")) << host.shown[0].toStdString();
    EXPECT_EQ(engine.FilesStarted.load(), 0);
    EXPECT_EQ(engine.ErrorCount, 0);
    EXPECT_TRUE(dlg.asked.isEmpty());
}

// One run whose items change between local folders and two FTP sites, in
// both orders, as sources and as destinations: each item reaches its own
// location only.
TEST_F(CopyFtpTest, ItemsOfOtherLocationsAndSitesGoToTheirOwn) {
    serve();
    const QString root2 = tmp.filePath("ftproot2");
    QDir().mkpath(root2);
    LocalServer second("/usr/bin/python3", {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            root2, "--user", "v:p"});
    ASSERT_GT(second.port(), 0);
    QStringList profile = config::AppSettings().FTPProfile[0].split(';');
    profile[0] = "Second";
    profile[2] = "v";
    profile[3] = QString::number(second.port());
    config::AppSettings().FTPProfile[1] = profile.join(';');
    const QString site2 = "ftp://v@127.0.0.1/";

    struct Place {
        QString url;    // as the job names it
        QString local;  // where its files lie on disk
    };
    const Place one{site() + "up/", root() + "/up/"}, two{site2 + "two/", root2 + "/two/"},
        here{dst() + "here/", dst() + "here/"}, there{src(), src()};
    const std::vector<std::pair<Place, Place>> legs{{there, one}, {there, here}, {there, two}, {there, one},
                                                    {there, here}, {there, two}};
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        engine.Prepare(1);
        qint64 total = 0;
        for (size_t i = 0; i < legs.size(); ++i) {
            const QString name = QString("f%1.bin").arg(i);
            const Place& from = upload ? legs[i].first : legs[i].second;
            const Place& to = upload ? legs[i].second : (i % 3 == 1 ? there : Place{dst(), dst()});
            writeFile(from.local + name, pattern(5000 + qint64(i), char(i + (upload ? 0 : 40))));
            total += 5000 + qint64(i);
            engine.TotalBytes += 5000 + qint64(i);
            engine.AddJob({from.url, name, to.url, name, 5000 + qint64(i), int(i)});
        }
        engine.Execute(1, QString());
        EXPECT_EQ(okCount(), int(legs.size())) << log().toStdString();
        EXPECT_EQ(engine.TotalBytesWritten.load(), total);
        for (size_t i = 0; i < legs.size(); ++i) {
            const QString name = QString("f%1.bin").arg(i);
            const Place& to = upload ? legs[i].second : (i % 3 == 1 ? there : Place{dst(), dst()});
            EXPECT_EQ(readAll(to.local + name), pattern(5000 + qint64(i), char(i + (upload ? 0 : 40))))
                << name.toStdString();
        }
        // Nothing went to a place of another item's kind.
        EXPECT_FALSE(QFileInfo::exists("ftp:"));
        EXPECT_FALSE(QFileInfo::exists(root() + src()));
        EXPECT_FALSE(QFileInfo::exists(root2 + "/up"));
        EXPECT_FALSE(QFileInfo::exists(root() + "/two"));
    }
}

// ---- archives ---------------------------------------------------------------

class CopyArchiveTest : public CopyRemoteTest {
public:
    // An archive made by zip with the given members (contents from src()).
    QString makeZip(const QString& name, const QStringList& members) {
        const QString zip = dst() + name;
        EXPECT_NE(tool("zip", QStringList{"-q", "-X", zip} + members, src()).left(8), "<failed>");
        return zip;
    }
    QByteArray member(const QString& zip, const QString& name, const QString& password = {}) {
        QStringList args{"-p"};
        if (!password.isEmpty()) args << "-P" << password;
        return tool("unzip", args << zip << name);
    }
    // An archive made by zip or GNU tar (by its name) in folder, and a
    // member of one as the tool reads it.
    QString makeArchive(const QString& folder, const QString& name, const QStringList& members) {
        QDir().mkpath(folder);
        const QString path = folder + name;
        const QByteArray made = name.endsWith(".zip")
                                    ? tool("zip", QStringList{"-q", "-X", path} + members, src())
                                    : tool("tar", QStringList{"cf", path} + members, src());
        EXPECT_NE(made.left(8), "<failed>");
        return path;
    }
    QByteArray memberOf(const QString& archive, const QString& name) {
        return archive.endsWith(".zip") ? member(archive, name)
                                        : tool("tar", {"-xOf", archive, name});
    }
};

TEST_F(CopyArchiveTest, TwentyFilesIntoAnExistingZipAreSavedOnceAtTheClose) {
    QStringList names;
    for (int i = 0; i < 19; ++i) {
        const QString n = QString("f%1").arg(i, 2, 10, QChar('0'));
        names << n;
        writeFile(src() + n, pattern(1000 + i * 5000, char(i)));
    }
    names << "sub/n19";
    writeFile(src() + "sub/n19", pattern(12345, 19));
    writeFile(src() + "keep", "kept member");
    const QString zip = makeZip("a.zip", {"f03", "keep"});
    const QByteArray before = readAll(zip);
    // The replaced member gets other content than the one in the archive.
    writeFile(src() + "f03", pattern(4444, 77));
    config::AppSettings().CSOverWrite = false;
    host.replaceAnswers = {tandex::jobs::eaYes};
    bool savedEarly = false;
    host.onMessages = [&] {
        if (engine.FilesCopied.load() < 20 && readAll(zip) != before) savedEarly = true;
    };

    run(names, src(), zip + "/");
    EXPECT_EQ(host.replaceAsked, QStringList({"f03"}));
    EXPECT_EQ(okCount(), 20) << log().toStdString();
    EXPECT_FALSE(savedEarly);
    EXPECT_EQ(acc::ArchiveWriteState().load(), 0);
    EXPECT_EQ(engine.FreeSpace > 0, true);
    EXPECT_NE(tool("unzip", {"-tq", zip}).left(8), "<failed>");
    for (const QString& n : names) EXPECT_EQ(member(zip, n), readAll(src() + n)) << n.toStdString();
    EXPECT_EQ(member(zip, "keep"), "kept member");
}

// A run that stores into one archive and then into another, with or
// without a local file between, saves the first before it moves on: every
// member reported copied is there when the run ends, as unzip and GNU tar
// read the archives.
TEST_F(CopyArchiveTest, ARunMovingFromArchiveToArchiveSavesEachOfThem) {
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;", QString());
    writeFile(src() + "keep", "kept member");
    writeFile(src() + "new.txt", "new content");
    const struct {
        const char* first;
        const char* second;
        bool localBetween;
    } orders[] = {
        {"p.zip", "pb.zip", false}, {"p.zip", "pb.tar", false}, {"p.tar", "pb.zip", false},
        {"p.zip", "pb.zip", true},  {"p.zip", "pb.tar", true},  {"p.tar", "pb.zip", true},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(std::string(o.first) + " " + o.second + (o.localBetween ? " local" : ""));
        QDir(dst()).removeRecursively();
        const QString first = makeArchive(dst(), o.first, {"keep"});
        const QString second = makeArchive(dst(), o.second, {"keep"});
        const qint64 size = QFileInfo(src() + "new.txt").size();
        engine.Prepare(1);
        engine.AddJob({src(), "new.txt", first + "/", "n1.txt", size, 10});
        if (o.localBetween) engine.AddJob({src(), "new.txt", dst() + "loc/", "n.txt", size, 11});
        engine.AddJob({src(), "new.txt", second + "/", "n2.txt", size, 12});
        engine.TotalBytes = size * engine.JobCount();
        engine.Execute(1, first + "/");
        EXPECT_EQ(okCount(), o.localBetween ? 3 : 2) << log().toStdString();
        EXPECT_EQ(memberOf(first, "n1.txt"), "new content");
        EXPECT_EQ(memberOf(second, "n2.txt"), "new content");
        for (const QString& archive : {first, second})
            EXPECT_EQ(memberOf(archive, "keep"), "kept member");
    }
}

// The archive's folder refuses the save, at the close or in a batch while
// storing, or when the run moves on to another archive: every member stored
// is an error that names the refusal, the old archive stays, and the other
// archive keeps what went into it.
TEST_F(CopyArchiveTest, AFailedSaveTurnsEveryStoredMemberIntoAnError) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    writeFile(src() + "a", "first");
    writeFile(src() + "b", pattern(50000, 2));
    writeFile(src() + "old", "old");
    const QString zip = makeZip("z.zip", {"old"});
    const QByteArray before = readAll(zip);
    const QString other = makeArchive(tmp.filePath("other/"), "o.zip", {"old"});
    for (const bool movesOn : {false, true}) {
        for (const qint64 batchAbove : {qint64(0), qint64(1)}) {
            SCOPED_TRACE(batchAbove);
            SCOPED_TRACE(movesOn);
            acc::FZSetArchiveSaveThreshold(batchAbove);
            host.marked.clear();
            ::chmod(QFile::encodeName(dst()).constData(), 0555);
            engine.Prepare(1);
            for (const QString name : {"a", "b"})
                engine.AddJob({src(), name, zip + "/", name, QFileInfo(src() + name).size(), 10});
            if (movesOn) engine.AddJob({src(), "a", other + "/", "a", 5, 12});
            engine.Execute(1, zip + "/");
            ::chmod(QFile::encodeName(dst()).constData(), 0755);
            acc::FZSetArchiveSaveThreshold(0);
            EXPECT_EQ(okCount(), movesOn ? 1 : 0) << log().toStdString();
            EXPECT_EQ(engine.ErrorCount, 2);
            EXPECT_EQ(log().count("ERROR: [CloseWrite Error 5: File access denied]"), 2)
                << log().toStdString();
            EXPECT_EQ(engine.FilesCopied.load(), movesOn ? 1 : 0);
            EXPECT_EQ(host.marked, movesOn ? QStringList({"12/1", "-1/3"}) : QStringList({"-1/3"}));
            EXPECT_EQ(readAll(zip), before);
            if (movesOn) {
                EXPECT_EQ(member(other, "a"), "first");
            }
        }
    }
}

// A save the file system refuses says why: a full disk, a read-only mount
// (a folder the user may not write is the test above). The archive stays as
// it was and nothing is left beside it. Mounting needs root.
TEST_F(CopyArchiveTest, ASaveTheFileSystemRefusesNamesTheReason) {
    const QString mnt = tmp.filePath("small");
    QDir().mkpath(mnt);
    if (::mount("tandex-test", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a 1 MiB tmpfs is refused here (" << std::strerror(errno) << ")";
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(mnt)};
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;", QString());
    // Bytes no compression makes smaller.
    QByteArray noise(600000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeFile(src() + "big", noise);
    writeFile(src() + "old", "old");
    const QStringList archives{"z.zip", "t.tar", "t.tar.gz"};
    for (const QString& name : archives) {
        if (name == "t.tar.gz")
            EXPECT_NE(tool("tar", {"czf", mnt + "/" + name, "old"}, src()).left(8), "<failed>");
        else
            makeArchive(mnt + "/", name, {"old"});
    }
    writeFile(mnt + "/filler", noise.left(500000));
    const struct {
        bool readOnly;
        const char* reason;
    } cases[] = {{false, "CloseWrite Error 112: There is not enough space on the volume"},
                 {true, "CloseWrite Error 19: Drive is write protected"}};
    for (const auto& c : cases) {
        if (c.readOnly) {
            ASSERT_EQ(::mount(nullptr, QFile::encodeName(mnt).constData(), nullptr,
                              MS_REMOUNT | MS_RDONLY, nullptr),
                      0);
        }
        for (const QString& name : archives) {
            SCOPED_TRACE(name.toStdString() + (c.readOnly ? " read-only" : " full"));
            const QString archive = mnt + "/" + name;
            const QByteArray before = readAll(archive);
            run({"big"}, src(), archive + "/");
            EXPECT_EQ(okCount(), 0);
            EXPECT_EQ(log().count(QString("ERROR: [") + c.reason + "]"), 1) << log().toStdString();
            EXPECT_EQ(readAll(archive), before);
            EXPECT_EQ(QDir(mnt).entryList(QDir::Files | QDir::Hidden),
                      QStringList({"filler", "t.tar", "t.tar.gz", "z.zip"}));
        }
    }
}

// A file copied onto a member that is a symbolic or a hard link replaces
// it with a regular member holding the file's bytes, in each tar format
// GNU tar writes, packed or not, in bsdtar's and in a zip; the member the
// link named keeps its own. A member stored as "./name" is replaced under
// that name, never joined by a second one. An archive with pax records
// cannot be changed: the copy says so and leaves it as it was.
TEST_F(CopyArchiveTest, ACopyOntoALinkOrAnyMemberLeavesOneRegularMemberWithItsBytes) {
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;", QString());
    const QString tree = tmp.filePath("tree/");
    writeFile(tree + "real.txt", "real");
    ASSERT_TRUE(QFile::link("real.txt", tree + "s"));
    ASSERT_EQ(::link(QFile::encodeName(tree + "real.txt").constData(),
                     QFile::encodeName(tree + "h").constData()),
              0);
    writeFile(src() + "new.txt", "NEW BYTES");
    const struct {
        const char* name;
        QStringList make;  // run in the tree; "@" stands for the archive
        QStringList targets;
        bool refused;
    } cases[] = {
        {"gnu.tar", {"tar", "--format=gnu", "-cf", "@", "real.txt", "s", "h"}, {"s", "h"}, false},
        {"us.tar", {"tar", "--format=ustar", "-cf", "@", "real.txt", "s", "h"}, {"s", "h"}, false},
        {"v7.tar", {"tar", "--format=v7", "-cf", "@", "real.txt", "s", "h"}, {"s", "h"}, false},
        {"z.tar.gz", {"tar", "-czf", "@", "real.txt", "s", "h"}, {"s", "h"}, false},
        {"bsd.tar", {"bsdtar", "-cf", "@", "real.txt", "s", "h"}, {"s", "h"}, false},
        {"dot.tar", {"tar", "-cf", "@", "./real.txt", "./s"}, {"real.txt", "s"}, false},
        {"y.zip", {"zip", "-q", "-y", "@", "real.txt", "s"}, {"s"}, false},
        {"dot.zip",
         {"/usr/bin/python3", "-c",
          "import sys, zipfile\n"
          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
          "    z.write('real.txt', './real.txt')\n"
          "    z.writestr('./other', 'other')\n",
          "@"},
         {"real.txt"},
         false},
        {"pax.tar", {"tar", "--format=pax", "-cf", "@", "real.txt", "s"}, {"s"}, true},
    };
    // The entries of an archive's listing as "name=kind" ("-" a regular
    // file, "l" a symbolic link, "h" a hard link), names without "./".
    const auto entries = [&](const QString& archive) {
        const bool zip = archive.endsWith(".zip");
        const QString text =
            QString::fromUtf8(zip ? tool("unzip", {"-Z", archive}) : tool("tar", {"tvf", archive}));
        QStringList found;
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split(' ', Qt::SkipEmptyParts);
            const int at = zip ? 8 : 5;
            if (f.size() <= at || (f[0].size() != 10 && f[0].size() != 7)) continue;
            QString name = f[at];
            if (name.startsWith("./")) name = name.mid(2);
            found << name + "=" + f[0].left(1);
        }
        return found;
    };
    for (const auto& c : cases) {
        for (const QString& target : c.targets) {
            SCOPED_TRACE(QString("%1/%2").arg(c.name, target).toStdString());
            const QString archive = dst() + c.name;
            QFile::remove(archive);
            QStringList args = c.make.mid(1);
            args.replaceInStrings(QRegularExpression("^@$"), archive);
            ASSERT_NE(tool(c.make[0], args, tree).left(8), "<failed>");
            const QByteArray before = readAll(archive);
            const QStringList old = entries(archive);
            engine.Prepare(1);
            engine.TotalBytes = 9;
            engine.AddJob({src(), "new.txt", archive + "/", target, 9, 10});
            engine.Execute(1, archive + "/");
            if (c.refused) {
                EXPECT_EQ(okCount(), 0) << log().toStdString();
                EXPECT_EQ(readAll(archive), before);
                continue;
            }
            EXPECT_EQ(okCount(), 1) << log().toStdString();
            QStringList expected = old.filter(QRegularExpression("^(?!" + target + "=)"));
            expected << target + "=-";
            QStringList now = entries(archive);
            now.sort();
            expected.sort();
            EXPECT_EQ(now, expected);
            // unzip takes a name as a pattern, which "./" does not match.
            const QString name = c.name;
            const QString prefix = name == "dot.tar" ? "./" : name == "dot.zip" ? "*" : "";
            EXPECT_EQ(memberOf(archive, prefix + target), "NEW BYTES");
            if (target != "real.txt") {
                EXPECT_EQ(memberOf(archive, prefix + "real.txt"), "real");
            }
        }
    }
}

// A path below a member that is a file, or a file onto a folder member,
// fails as it does on a disk, and nothing is written: never a folder or a
// file beside a member of the same name.
TEST_F(CopyArchiveTest, ACopyBelowAFileMemberOrOntoAFolderFailsAndWritesNothing) {
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;", QString());
    writeFile(src() + "plain.txt", "plain");
    writeFile(src() + "x", "inner");
    writeFile(src() + "dir/f", "f");
    writeFile(src() + "new.txt", "new");
    ASSERT_NE(tool("zip", {"-q", "-X", "inner.zip", "x"}, src()).left(8), "<failed>");
    makeArchive(dst(), "outer.zip", {"inner.zip", "plain.txt"});
    makeArchive(dst(), "a.tar", {"plain.txt", "inner.zip"});
    makeArchive(dst(), "d.tar", {"dir"});
    const struct {
        const char* folder;
        const char* name;
        const char* error;
    } cases[] = {
        {"outer.zip/inner.zip/", "new.txt", "CreateDir Error 183: File already exist"},
        {"a.tar/plain.txt/", "new.txt", "CreateDir Error 183: File already exist"},
        {"outer.zip/plain.txt/sub/", "new.txt", "CreateDir Error 183: File already exist"},
        {"d.tar/", "dir", "OpenWrite Error 5: File access denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + c.name);
        const QString archive = dst() + QString(c.folder).section('/', 0, 0);
        const QByteArray before = readAll(archive);
        engine.Prepare(1);
        engine.TotalBytes = 3;
        engine.AddJob({src(), "new.txt", dst() + c.folder, c.name, 3, 10});
        engine.Execute(1, dst());
        EXPECT_EQ(okCount(), 0);
        EXPECT_EQ(log().count(QString("ERROR: [") + c.error + "]"), 1) << log().toStdString();
        EXPECT_EQ(readAll(archive), before);
    }
}

// A folder a copy makes in a tar, packed or not, is one whoever extracts
// it can enter (0755), dated when it was made and owned like the archive's
// members. Run as an ordinary user, who cannot enter a folder of mode 020.
TEST_F(CopyArchiveTest, AFolderACopyMakesInATarCanBeEnteredAndBelongsWithTheMembers) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;", QString());
    writeFile(src() + "a", "a");
    writeFile(src() + "new.txt", "new");
    for (const QString name : {"w.tar", "w.tar.gz"}) {
        SCOPED_TRACE(name.toStdString());
        const QString archive = dst() + name;
        const QStringList owner{"--owner=alice:1234", "--group=staff:2345"};
        ASSERT_NE(tool("tar", owner + QStringList{"-caf", archive, "a"}, src()).left(8),
                  "<failed>");
        const QString dayBefore = QDate::currentDate().toString("yyyy-MM-dd");
        engine.Prepare(1);
        engine.TotalBytes = 3;
        engine.AddJob({src(), "new.txt", archive + "/newdir/", "n.txt", 3, 10});
        engine.Execute(1, archive + "/newdir/");
        EXPECT_EQ(okCount(), 1) << log().toStdString();
        const QStringList lines = QString::fromUtf8(tool("tar", {"tvf", archive})).split('\n');
        const QStringList folder = lines.filter(QRegularExpression(" newdir/$"));
        ASSERT_EQ(folder.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(folder[0].startsWith("drwxr-xr-x alice/staff ")) << folder[0].toStdString();
        const QString dayAfter = QDate::currentDate().toString("yyyy-MM-dd");
        EXPECT_TRUE(folder[0].contains(dayBefore) || folder[0].contains(dayAfter))
            << folder[0].toStdString();
        const QString out = tmp.filePath("out-" + name);
        QDir().mkpath(out);
        ASSERT_NE(tool("tar", {"-xf", archive, "-C", out}).left(8), "<failed>");
        EXPECT_EQ(QDir(out + "/newdir").entryList(QDir::Files), QStringList({"n.txt"}));
        EXPECT_EQ(readAll(out + "/newdir/n.txt"), "new");
    }
}

// A device or FIFO member has no content: copied out of an archive it is
// left out with a note, never made an empty file, and the run goes on.
TEST_F(CopyArchiveTest, DevicesAndFifosOfAnArchiveAreLeftOutWithANote) {
    acc::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;", QString());
    const QString archive = tmp.filePath("d.tar");
    const QString make =
        "import io, sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "    for name, kind in (('fifo', tarfile.FIFOTYPE), ('dev', tarfile.CHRTYPE),\n"
        "                       ('blk', tarfile.BLKTYPE), ('plain', tarfile.REGTYPE)):\n"
        "        i = tarfile.TarInfo(name); i.type = kind; i.mtime = 1500000000\n"
        "        data = b'plain' if kind == tarfile.REGTYPE else b''\n"
        "        i.size = len(data); t.addfile(i, io.BytesIO(data))\n";
    ASSERT_NE(tool("/usr/bin/python3", {"-c", make, archive}).left(8), "<failed>");
    run({"fifo", "dev", "blk", "plain"}, archive + "/", dst(), [](const QString&) { return 0; });
    EXPECT_EQ(log().count("[ A device or FIFO is not copied ]"), 3) << log().toStdString();
    EXPECT_EQ(okCount(), 1);
    EXPECT_EQ(QDir(dst()).entryList(QDir::Files), QStringList({"plain"}));
    EXPECT_EQ(readAll(dst() + "plain"), "plain");
}

TEST_F(CopyArchiveTest, EncryptionAsksBeforeTheRunStarts) {
    writeFile(src() + "s", "secret data");
    auto& s = config::AppSettings();
    s.ZIPEncrypt = true;
    s.ArchivePW = config::ScrambleText("std-pw");
    acc::FZSetArchiveOptions(true, true, 1, "*.zip;", s.ArchivePW);
    const QString zip = dst() + "e.zip";
    QStringList promptThreads;
    const auto mainThread = std::this_thread::get_id();
    QString promptAnswer;
    acc::SetPasswordPromptHook([&](const QString& prompt) {
        promptThreads << (std::this_thread::get_id() == mainThread ? "ui:" : "other:") + prompt;
        acc::TPasswordAnswer a;
        a.cancelled = promptAnswer.isEmpty();
        a.scrambled = config::ScrambleText(promptAnswer);
        return a;
    });

    // The standard password: No copies nothing, Yes encrypts with it.
    run({"s"}, src(), zip + "/");
    EXPECT_EQ(host.questions,
              QStringList({"ZIP Encryption|ZIP Encryption with standard password is selected!\r\rContinue?"}));
    EXPECT_FALSE(QFileInfo::exists(zip));
    host.yesNo = true;
    run({"s"}, src(), zip + "/");
    EXPECT_EQ(member(zip, "s", "std-pw"), "secret data");
    EXPECT_TRUE(member(zip, "s", "wrong").startsWith("<failed>"));
    EXPECT_TRUE(promptThreads.isEmpty());

    // Without one the prompt asks: cancelled copies nothing, an answer
    // becomes the archive's password.
    s.ArchivePW.clear();
    acc::FZSetArchiveOptions(true, true, 1, "*.zip;", QString());
    const QString zip2 = dst() + "p.zip";
    run({"s"}, src(), zip2 + "/");
    EXPECT_FALSE(QFileInfo::exists(zip2));
    promptAnswer = "typed";
    run({"s"}, src(), zip2 + "/");
    EXPECT_EQ(config::UnscrambleText(acc::LastZipPassword()), "typed");
    EXPECT_EQ(member(zip2, "s", "typed"), "secret data");
    EXPECT_TRUE(member(zip2, "s", "wrong").startsWith("<failed>"));
    EXPECT_EQ(promptThreads, QStringList({"ui:Zip encryption: Password required!",
                                          "ui:Zip encryption: Password required!"}));
}

// The archive asks for a new archive's password on the writer's thread
// (here the run itself asked nothing): the prompt hands the question to
// the user-interface thread and waits, as the window's prompt does; the
// engine's waits turn the events that answer it.
// The answer's call captures nothing: Qt's queue, which hands it to the
// user-interface thread, is not instrumented, so the thread checker would
// take its reading of captures made on the writer's thread for a race.
std::thread::id answerThread;
QStringList answeredOn;

TEST_F(CopyArchiveTest, APasswordQuestionOfTheWriterIsAnsweredOnTheUserInterfaceThread) {
    writeFile(src() + "s", "secret data");
    acc::FZSetArchiveOptions(true, true, 1, "*.zip;", QString());
    const auto mainThread = std::this_thread::get_id();
    answerThread = mainThread;
    answeredOn.clear();
    QStringList askedOn;
    acc::SetPasswordPromptHook([&](const QString&) {
        askedOn << (std::this_thread::get_id() == mainThread ? "ui" : "other");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] { answeredOn << (std::this_thread::get_id() == answerThread ? "ui" : "other"); },
            Qt::BlockingQueuedConnection);
        return acc::TPasswordAnswer{config::ScrambleText("w-pw"), false};
    });
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    const QString zip = dst() + "w.zip";
    run({"s"}, src(), zip + "/");
    config::setEventPump(nullptr);
    EXPECT_EQ(askedOn, QStringList({"other"}));
    EXPECT_EQ(answeredOn, QStringList({"ui"}));
    EXPECT_EQ(member(zip, "s", "w-pw"), "secret data");
    EXPECT_TRUE(member(zip, "s", "wrong").startsWith("<failed>"));
}

TEST_F(CopyArchiveTest, MembersAreCopiedOutAndABrokenMemberFails) {
    writeFile(src() + "m1", pattern(70000, 1));
    writeFile(src() + "m2", pattern(123, 2));
    // Stored, not deflated: a flipped byte of the data breaks its CRC.
    EXPECT_NE(tool("zip", {"-q", "-0", "-X", tmp.filePath("in.zip"), "m1", "m2"}, src()).left(8), "<failed>");
    const QString zip = tmp.filePath("in.zip");
    run({"m1", "m2"}, zip + "/", dst(), [&](const QString& n) { return QFileInfo(src() + n).size(); });
    EXPECT_EQ(okCount(), 2) << log().toStdString();
    EXPECT_EQ(readAll(dst() + "m1"), readAll(src() + "m1"));
    EXPECT_EQ(readAll(dst() + "m2"), readAll(src() + "m2"));

    QByteArray bytes = readAll(zip);
    const qsizetype at = bytes.indexOf(pattern(70000, 1).mid(1000, 64));
    ASSERT_GT(at, 0);
    bytes[at] = char(bytes[at] ^ 0x55);
    writeFile(zip, bytes);
    writeFile(dst() + "m1", "old destination");
    run({"m1"}, zip + "/", dst(), [&](const QString& n) { return QFileInfo(src() + n).size(); });
    EXPECT_EQ(okCount(), 0) << log().toStdString();
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_EQ(readAll(dst() + "m1"), "old destination");
}

// ---- the cloud store ---------------------------------------------------------

class CopyCloudTest : public CopyRemoteTest {
public:
    static void SetUpTestSuite() {
        CopyRemoteTest::SetUpTestSuite();
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(tandex::testing::MakeCertificates(dir_->path(), "cloud"));
        acc::FZAddCaCertificates(QSslCertificate::fromPath(dir_->path() + "/cloud-ca.pem"));
        emulator_ = std::make_unique<tandex::testing::CloudEmulator>(dir_->path(), "cloud");
        ASSERT_GT(emulator_->port(), 0);
    }
    static void TearDownTestSuite() {
        emulator_.reset();
        dir_.reset();
    }
    void SetUp() override {
        CopyRemoteTest::SetUp();
        ASSERT_TRUE(emulator_->control("{}"));
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        acc::TDropbox1& client = acc::FZCloudClient();
        client.SetAppKey(tandex::testing::CloudEmulator::AppKey);
        client.SetAppSecret(tandex::testing::CloudEmulator::AppSecret);
        acc::TDropboxEndpoints e;
        e.api = e.content = e.authorize = emulator_->base();
        client.SetEndpoints(e);
        QString url;
        ASSERT_EQ(acc::FZCloudAuthorize(url), 0);
        acc::THttpRequest visit;
        visit.url = QUrl(url);
        ASSERT_EQ(acc::FZHttpRun(visit).code, 0);
        ASSERT_EQ(acc::FZCloudGrant(), 0);
    }
    void TearDown() override {
        acc::FZSetCloudProgressHook(nullptr);
        acc::FZSetCloudGranted(false);
        acc::FZCloudClient().SetToken(QString(), QString());
        acc::FZForgetTrustedCertificates();
        QCoreApplication::processEvents();
        CopyRemoteTest::TearDown();
    }
    static QString root() { return emulator_->root(); }

    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline std::unique_ptr<tandex::testing::CloudEmulator> emulator_;
};

TEST_F(CopyCloudTest, UpAndBackAreByteIdenticalAndAnExistingFileIsReplacedAsIs) {
    writeFile(src() + "a", pattern(200000, 4));
    writeFile(src() + "d/b", "b");
    writeFile(root() + "/Up/a", "old cloud file");
    auto& s = config::AppSettings();
    s.CSOverWrite = false;
    s.BKBeforeCopy = true;
    run({"a", "d/b"}, src(), "dbox:///Up/");
    EXPECT_TRUE(engine.DestSpaceUnknown);
    EXPECT_EQ(engine.FreeSpace, 0x7FFFFFFF);
    EXPECT_TRUE(host.replaceAsked.isEmpty());
    EXPECT_EQ(okCount(), 2) << log().toStdString();
    EXPECT_EQ(readAll(root() + "/Up/a"), readAll(src() + "a"));
    EXPECT_EQ(readAll(root() + "/Up/d/b"), "b");
    EXPECT_EQ(QDir(root() + "/Up").entryList(QDir::Files), QStringList({"a"}));
    EXPECT_EQ(engine.TotalBytesWritten.load(), 200001);

    s.BKBeforeCopy = false;
    run({"a", "d/b"}, "dbox:///Up/", dst(), [&](const QString& n) { return QFileInfo(src() + n).size(); });
    EXPECT_EQ(okCount(), 2) << log().toStdString();
    EXPECT_EQ(readAll(dst() + "a"), readAll(src() + "a"));
    EXPECT_EQ(readAll(dst() + "d/b"), "b");

    // Cloud to cloud: the one hook counts the upload once, the download
    // not at all.
    run({"a"}, "dbox:///Up/", "dbox:///Copy/", [&](const QString& n) { return QFileInfo(src() + n).size(); });
    EXPECT_EQ(okCount(), 1) << log().toStdString();
    EXPECT_EQ(readAll(root() + "/Copy/a"), readAll(src() + "a"));
    EXPECT_EQ(engine.TotalBytesWritten.load(), 200000);
}

TEST_F(CopyCloudTest, WithoutTheGrantStartSaysSoBeforeAnyFile) {
    acc::FZSetCloudGranted(false);
    writeFile(src() + "a", "a");
    writeFile(src() + "b", "b");
    run({"a", "b"}, src(), "dbox:///Up/");
    ASSERT_EQ(host.shown.size(), 1) << host.shown.join('\n').toStdString();
    EXPECT_TRUE(host.shown[0].contains("The destination can't be reached:")) << host.shown[0].toStdString();
    EXPECT_EQ(engine.FilesStarted.load(), 0);
    EXPECT_EQ(engine.ErrorCount, 0);
    EXPECT_TRUE(dlg.asked.isEmpty());
}

TEST_F(CopyCloudTest, AnUnauthorizedUploadFailsTheFileAndClearsTheGrant) {
    writeFile(src() + "u", "data");
    ASSERT_TRUE(emulator_->control(R"({"status": 401})"));
    run({"u"}, src(), "dbox:///");
    EXPECT_EQ(okCount(), 0);
    EXPECT_EQ(engine.ErrorCount, 1);
    EXPECT_TRUE(log().contains("401")) << log().toStdString();
    EXPECT_FALSE(acc::FZCloudGranted());
}

TEST_F(CopyCloudTest, ABrokenSourceLeavesTheCloudFileUnchanged) {
    writeFile(root() + "/f", "old content");
    writeFile(src() + "f", pattern(100000, 1));
    acc::FZInjectFault(0, acc::foRead, 2, 5);
    run({"f"}, src(), "dbox:///");
    EXPECT_EQ(okCount(), 0);
    EXPECT_EQ(readAll(root() + "/f"), "old content");
}

}  // namespace
