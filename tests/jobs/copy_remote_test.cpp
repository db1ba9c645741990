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
#include "jobs/run_logs.h"
#include "tests/access/as_nobody.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/jobs/copy_test_host.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace tandex::folders;
namespace acc = tandex::access;
namespace config = tandex::config;
namespace ui = tandex::ui;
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
    host.onMessages = [&] {
        if (engine.TotalBytesWritten.load() > 0 && engine.CopyState() == cpRunning) {
            engine.Cancel();
            engine.Cancel();
        }
    };
    run({"slow", "later"}, src(), site());
    // The aborted upload stops the run; its error comes after the stop
    // and is not reported, but nothing passes for copied.
    EXPECT_EQ(okCount(), 0) << log().toStdString();
    EXPECT_TRUE(host.captions.contains(" canceled at "));
    EXPECT_LT(engine.TotalBytesWritten.load(), 12 * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(root() + "/later"));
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
        host.replaceAnswers = {ui::eaNo};
        s.BKBeforeCopy = false;
        run({"f", "g"}, src(), site());
        EXPECT_EQ(host.replaceAsked, QStringList({"f"}));
        EXPECT_EQ(readAll(root() + "/f"), "old content");
        EXPECT_EQ(readAll(root() + "/g"), "a new file");

        host.replaceAsked.clear();
        host.replaceAnswers = {ui::eaYes};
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
    tandex::testing::UseLocalFtpProfile(tandex::testing::FreePort());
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
    host.replaceAnswers = {ui::eaYes};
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

// The archive's folder refuses the save, at the close or in a batch while
// storing: every member stored is an error and the old archive stays.
TEST_F(CopyArchiveTest, AFailedSaveTurnsEveryStoredMemberIntoAnError) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    writeFile(src() + "a", "first");
    writeFile(src() + "b", pattern(50000, 2));
    writeFile(src() + "old", "old");
    const QString zip = makeZip("z.zip", {"old"});
    const QByteArray before = readAll(zip);
    for (const qint64 batchAbove : {qint64(0), qint64(1)}) {
        SCOPED_TRACE(batchAbove);
        acc::FZSetArchiveSaveThreshold(batchAbove);
        host.marked.clear();
        ::chmod(QFile::encodeName(dst()).constData(), 0555);
        run({"a", "b"}, src(), zip + "/");
        ::chmod(QFile::encodeName(dst()).constData(), 0755);
        acc::FZSetArchiveSaveThreshold(0);
        EXPECT_EQ(okCount(), 0) << log().toStdString();
        EXPECT_EQ(engine.ErrorCount, 2);
        EXPECT_EQ(engine.FilesCopied.load(), 0);
        EXPECT_EQ(host.marked, QStringList({"-1/3"}));
        EXPECT_EQ(readAll(zip), before);
    }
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
// the user-interface thread and waits; the engine's waits pump the
// messages that answer it.
TEST_F(CopyArchiveTest, APasswordQuestionOfTheWriterIsAnsweredOnTheUserInterfaceThread) {
    writeFile(src() + "s", "secret data");
    acc::FZSetArchiveOptions(true, true, 1, "*.zip;", QString());
    const auto mainThread = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    bool pending = false, answered = false;
    QStringList askedOn, answeredOn;
    acc::SetPasswordPromptHook([&](const QString&) {
        std::unique_lock lock(m);
        askedOn << (std::this_thread::get_id() == mainThread ? "ui" : "other");
        pending = true;
        cv.wait(lock, [&] { return answered; });
        return acc::TPasswordAnswer{config::ScrambleText("w-pw"), false};
    });
    host.onMessages = [&] {
        std::lock_guard lock(m);
        if (!pending || answered) return;
        answeredOn << (std::this_thread::get_id() == mainThread ? "ui" : "other");
        answered = true;
        cv.notify_all();
    };
    const QString zip = dst() + "w.zip";
    run({"s"}, src(), zip + "/");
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
