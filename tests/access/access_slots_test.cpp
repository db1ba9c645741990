/*
 * Exercises the numbered access slots through which the program opens local, share, remote and
 * archive files. Each test opens a path with FZOpen, moves data with FZRead, FZWrite and FZSeek,
 * and ends with FZCloseFile or FZClose, checking the returned codes and what is left on disk. The
 * AccessSlots fixture points the program folder and the log into a fresh temporary folder before
 * each test. After each test it closes every slot, drops the kind handlers the test installed and
 * puts back the archive handler present at start. FakeHandler stands in for a remote kind: it
 * serves fixed content on fetch and records what store receives and how often connect, release and
 * abort run. When the test runs as root, the permission checks run again in a child process under
 * another user.
 */
#include "access/access_slots.h"

#include "access/archive_options.h"
#include "access/error_texts.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "access/program_log.h"
#include "archive/archive_utils.h"
#include "config/prg_dir.h"
#include "config/services.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <csignal>
#include <thread>

using namespace tandex::access;
using namespace tandex::config;

namespace {

// Casts the global sink to the recording kind so tests can read and clear shown messages; a
// dynamic_cast on a reference throws std::bad_cast if another sink type is installed.
RecordingMessageSink& sink() {
    return dynamic_cast<RecordingMessageSink&>(messageSink());
}

// Gives "<missing>" instead of an empty array when the file cannot be opened, so an absent file is
// told apart from an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper, so the calling test carries on
    // after a failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Keeps the permission, set-id and sticky bits (07777) and drops the file type; the stat result is
// not checked, so a missing file yields 0 from the zeroed struct.
unsigned modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Folds both ways a write can fall short into one value: the slot's own code when FZWrite fails,
// -1 when it succeeds short, 0 only when every byte went. Example: 10 bytes asked, code 0, 7 done
// gives -1.
int writeBytes(int slot, const QByteArray& data) {
    qint64 done = 0;
    const int r = FZWrite(slot, data.constData(), data.size(), done);
    return r ? r : (done == data.size() ? 0 : -1);
}

// Sizes the buffer to count and truncates it to what was read, so a read at the end gives an empty
// array; a failing read gives the marker "<error>" instead.
QByteArray readBytes(int slot, qint64 count) {
    QByteArray data(count, '\0');
    qint64 done = 0;
    if (FZRead(slot, data.data(), count, done) != 0) return "<error>";
    data.truncate(done);
    return data;
}

// A remote location kind served from memory, recording what the slots ask.
struct FakeHandler : TFZKindHandler {
    // Results handed back by connect, store and release, so a test can make any one step fail.
    int connectResult = 0;
    int storeResult = 0;
    int releaseResult = 0;
    // Answer given for every path asked about, whatever the path.
    bool archiveInPath = false;
    // Bytes each fetch appends to the slot's stream.
    QByteArray content = "remote content";
    // Copy of the whole stream the last store received.
    QByteArray stored;
    // Call counters, checked to see how often a slot connects, releases and aborts.
    int connects = 0, releases = 0, aborts = 0;
    int connect(int, TFZAccessMode) override {
        ++connects;
        return connectResult;
    }
    // Writes at the stream's current position and always succeeds.
    int fetch(int, TFZMemStream& stream) override {
        stream.write(content.constData(), content.size());
        return 0;
    }
    // Captures the bytes even when storeResult reports a failure, so a test can see what was
    // handed over.
    int store(int, TFZMemStream& stream) override {
        stored = QByteArray(stream.size(), '\0');
        // After writing, the stream's position sits at its end; reading from there would copy
        // nothing.
        stream.seek(0);
        stream.read(stored.data(), stored.size());
        return storeResult;
    }
    int release(int) override {
        ++releases;
        return releaseResult;
    }
    void abort(int) override { ++aborts; }
    bool leadsIntoArchive(const QString&) override { return archiveInPath; }
};

class AccessSlots : public ::testing::Test {
protected:
    // The program folder is built from sources rooted in the temporary folder, so its writable
    // root and config lie inside it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.arguments = {sources.executablePath};
        sources.configHome = dir.filePath("config");
        sources.home = dir.path();
        SetPrgDir(std::make_unique<TPrgDir>(sources));
        FZSetLogFile(dir.filePath("TDXLog.txt"));
        // Clears messages left by earlier tests so each test counts only its own.
        sink().clear();
    }
    void TearDown() override {
        // Closes every index, free ones included; the codes are ignored. Slots go before the
        // handlers are reset, since closing a remote slot calls its handler's release.
        for (int i = 0; i < FZSlotCount; ++i)
            FZClose(i);
        for (auto kind : {akFtp, akCloud, akHttp})
            FZSetKindHandler(kind, nullptr);
        // Tests replace or null the archive handler, so the one captured at construction is
        // restored.
        FZSetKindHandler(akArchive, startingArchives);
        QString previous;
        // An empty folder drops the test's temporary folder; previous is only an output here.
        FZSetTempFolder(QString(), previous);
        FZSetLogFile(QString());
        SetPrgDir(nullptr);
    }
    // The archive handler the program starts with: a test's own goes after it.
    TFZKindHandler* const startingArchives = &FZKindHandler(akArchive);
    QString path(const QString& name) const { return dir.filePath(name); }
    // Outlive every slot, which the tear-down closes through them.
    FakeHandler ftp, archive, http;
    // Only the top level of the test folder is listed; hidden files matching .~tdx* are the
    // scratch files a write leaves behind if it is not cleaned up.
    QStringList leftovers() const {
        return QDir(dir.path()).entryList({".~tdx*"}, QDir::Files | QDir::Hidden);
    }
    // Removed with all its contents when the fixture is destroyed, after TearDown has closed the
    // slots.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(AccessSlots, LocalFileWriteReadSeekReopenAndClose) {
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("a.txt"), twWriteAccess, false, slot), 0);
    // The first open takes the lowest index, 0.
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(FZSlotMode(slot), twWriteAccess);
    EXPECT_EQ(FZSlotLocation(slot), locLocal);
    EXPECT_EQ(FZAccessKind(slot), akLocal);
    // The root is the folder holding the file, with a trailing slash.
    EXPECT_EQ(FZSlotRoot(slot), dir.path() + "/");
    ASSERT_EQ(writeBytes(slot, "0123456789"), 0);
    EXPECT_EQ(FZCloseFile(slot), 0);
    // FZCloseFile closes the file but keeps the slot; its mode becomes the general one that
    // remembers a write.
    EXPECT_EQ(FZSlotMode(slot), twGenWrAccess);
    EXPECT_EQ(readAll(path("a.txt")), "0123456789");

    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0);
    EXPECT_EQ(FZSlotText(slot)->count, FZTextBufferSize);  // text buffer marked empty
    EXPECT_EQ(FZSeek(slot, 6), 0);
    // Asks for 100 bytes from position 6 of a 10-byte file and gets the 4 that remain.
    EXPECT_EQ(readBytes(slot, 100), "6789");
    EXPECT_EQ(FZCloseFile(slot), 0);
    EXPECT_EQ(FZSlotMode(slot), twGenAccess);

    writeFile(path("b.txt"), "other");
    // Reopen switches the held slot to another file without freeing its index.
    ASSERT_EQ(FZReopen(slot, path("b.txt"), twReadAccess), 0);
    EXPECT_EQ(FZSlotPath(slot), path("b.txt"));
    EXPECT_EQ(readBytes(slot, 100), "other");
    EXPECT_EQ(FZClose(slot), 0);
    // FZClose frees the slot, so any later call on it is refused.
    EXPECT_EQ(FZCheckSlot(slot), errInvalidHandle);
}

TEST_F(AccessSlots, FifthOpenGivesTooManyOpenFilesAndListsTheSlots) {
    QString text;
    FZOpenSlotsText(false, text);
    EXPECT_EQ(text, "tw  : No open files!\r");
    int opened[4];
    for (int i = 0; i < 4; ++i) {
        // Each open takes the lowest free index, so the four opens get 0 to 3.
        ASSERT_EQ(FZOpen(path(QStringLiteral("f%1").arg(i)), twGenAccess, false, opened[i]), 0);
        EXPECT_EQ(opened[i], i);
    }
    int fifth = 0;
    EXPECT_EQ(FZOpen(path("f4"), twGenAccess, false, fifth), errTooManyOpenFiles);
    // The output slot is set to FZNoSlot on failure, even though it held 0 before.
    EXPECT_EQ(fifth, FZNoSlot);
    // The failed open shows one message listing each held slot with its path, each line ended by a
    // carriage return.
    const auto shown = sink().messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "twHandles in use:");
    EXPECT_EQ(shown[0].text, QStringLiteral("tw.0: %1\rtw.1: %2\rtw.2: %3\rtw.3: %4\r")
                                 .arg(path("f0"), path("f1"), path("f2"), path("f3")));
    // A freed slot is the next one taken.
    EXPECT_EQ(FZClose(2), 0);
    EXPECT_EQ(FZOpen(path("f5"), twGenAccess, false, fifth), 0);
    EXPECT_EQ(fifth, 2);
}

TEST_F(AccessSlots, SlotsAreTakenOnceAcrossThreads) {
    // Atomic because each element is written from its own thread; a failed open leaves FZNoSlot.
    std::atomic<int> got[8];
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            int slot = FZNoSlot;
            FZOpen(path(QStringLiteral("t%1").arg(i)), twGenAccess, false, slot);
            got[i] = slot;
        });
    for (auto& t : threads)
        t.join();
    std::vector<int> taken;
    for (auto& g : got)
        if (g != FZNoSlot) taken.push_back(g);
    std::sort(taken.begin(), taken.end());
    // Eight opens race for the slots; exactly 0 to 3 taken means no index was handed out twice and
    // none was lost. The slots stay open for the tear-down to close.
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(AccessSlots, BadSlotsAndBadArguments) {
    char buf[4];
    qint64 done = 7;
    // No slot is open yet, so 0, 3 and 4 are free, and -1 and 99 are out of range.
    for (int slot : {-1, 0, 3, 4, 99}) {
        EXPECT_EQ(FZCheckSlot(slot), errInvalidHandle);
        EXPECT_EQ(FZClose(slot), errInvalidHandle);
        EXPECT_EQ(FZCloseFile(slot), errInvalidHandle);
        EXPECT_EQ(FZOpenFile(slot, twReadAccess), errInvalidHandle);
        EXPECT_EQ(FZRead(slot, buf, 4, done), errInvalidHandle);
        // done started at 7 and is reset to 0 by the refused call.
        EXPECT_EQ(done, 0);
        EXPECT_EQ(FZWrite(slot, buf, 4, done), errInvalidHandle);
        EXPECT_EQ(FZSeek(slot, 0), errInvalidHandle);
        EXPECT_EQ(FZSlotMode(slot), twInvAccess);
        EXPECT_EQ(FZAccessKind(slot), akNone);
        EXPECT_EQ(FZSlotPath(slot), "");
        EXPECT_EQ(FZSlotStream(slot), nullptr);
    }
    int slot = 0;
    EXPECT_EQ(FZOpen("", twReadAccess, false, slot), errInvalidPath);
    EXPECT_EQ(slot, FZNoSlot);
    // A folder path with a trailing slash holds a slot without opening a file.
    ASSERT_EQ(FZOpen(dir.path() + "/", twGenAccess, false, slot), 0);
    // The general mode cannot be used to open a file.
    EXPECT_EQ(FZOpenFile(slot, twGenAccess), errInvalidAccessCode);
    EXPECT_EQ(FZRead(slot, buf, 4, done), errInvalidHandle);  // no file open
}

TEST_F(AccessSlots, LocalOpenFailuresHaveTheirCodes) {
    QDir(dir.path()).mkdir("sub");
    writeFile(path("ro.txt"), "read only");
    // Only read bits are left, so a write open of this file must fail.
    QFile::setPermissions(path("ro.txt"), QFile::ReadOwner | QFile::ReadGroup);
    // A fifo in the test folder, refused without being opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    struct Case {
        QString path;
        TFZAccessMode mode;
        int code;
    };
    const Case cases[] = {
        {path("missing.txt"), twReadAccess, errFileNotFound},
        {path("nofolder/x.txt"), twReadAccess, errPathNotFound},
        {path("nofolder/x.txt"), twWriteAccess, errPathNotFound},
        {path("sub"), twReadAccess, errAccessDenied},
        {path("sub"), twWriteAccess, errAccessDenied},
        {path("pipe"), twReadAccess, errAccessDenied},  // never opened: it could block
        {path("ro.txt"), twWriteAccess,
         errAccessDenied},  // the read-only attribute holds even for root
        {"//nosuchhost/share/x.txt", twReadAccess, errShareNotFound},
    };
    for (const auto& c : cases) {
        int slot = 0;
        // The path is printed with any mismatch so the failing case can be identified.
        EXPECT_EQ(FZOpen(c.path, c.mode, false, slot), c.code) << c.path.toStdString();
        // Every failed open leaves the output slot at FZNoSlot.
        EXPECT_EQ(slot, FZNoSlot);
    }
    // The refused write must not have touched the read-only file.
    EXPECT_EQ(readAll(path("ro.txt")), "read only");
    QString text;
    FZOpenSlotsText(false, text);
    EXPECT_EQ(text, "tw  : No open files!\r");  // failed opens leave no trace
    // No scratch file survives a refused write open.
    EXPECT_TRUE(leftovers().isEmpty());
}

// A file opened relative to its held folder reads as one opened by its
// path, and fails with the same codes. The stat its open took is told
// while that file is open, and of no other.
TEST_F(AccessSlots, LocalReopenRelativeToAFolderActsAsByPath) {
    QDir(dir.path()).mkdir("sub");
    writeFile(path("b.txt"), "other");
    // O_DIRECTORY makes this open fail unless the path is a folder; the descriptor is the folder
    // the relative opens resolve against.
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(dir.path() + "/", twGenAccess, false, slot), 0);
    // The full path is what the slot reports; the name is resolved against the held folder.
    ASSERT_EQ(FZReopenLocalAt(slot, path("b.txt"), folder, "b.txt"), 0);
    EXPECT_EQ(FZSlotPath(slot), path("b.txt"));
    struct stat told {}, now {};
    // The stat the open took must describe the same inode as the open handle, and a size of 5 for
    // "other".
    ASSERT_TRUE(FZLocalReadStat(slot, told));
    ASSERT_EQ(::fstat(FZSlotHandle(slot), &now), 0);
    EXPECT_EQ(told.st_ino, now.st_ino);
    EXPECT_EQ(told.st_size, 5);
    EXPECT_EQ(readBytes(slot, 100), "other");
    EXPECT_EQ(FZCloseFile(slot), 0);
    EXPECT_EQ(FZSlotMode(slot), twGenAccess);
    // Once the file is closed no stat is told.
    EXPECT_FALSE(FZLocalReadStat(slot, told));
    ASSERT_EQ(FZReopen(slot, path("b.txt"), twReadAccess), 0);
    // A plain reopen by path leaves no stat to tell; only the relative open records one.
    EXPECT_FALSE(FZLocalReadStat(slot, told));
    EXPECT_EQ(FZCloseFile(slot), 0);
    for (const char* name : {"missing.txt", "sub"}) {
        // The by-path code is taken first, and the slot is closed between attempts so neither open
        // inherits the other's state.
        const int byPath = FZReopen(slot, path(name), twReadAccess);
        FZCloseFile(slot);
        EXPECT_NE(byPath, 0) << name;
        EXPECT_EQ(FZReopenLocalAt(slot, path(name), folder, name), byPath) << name;
        FZCloseFile(slot);
    }
    ::close(folder);
}

TEST_F(AccessSlots, TargetIsReplacedOnlyWhenTheWriteIsComplete) {
    writeFile(path("t.txt"), "old content");
    ::chmod(QFile::encodeName(path("t.txt")).constData(), 0640);
    // The link is relative, naming t.txt in the same folder.
    ASSERT_EQ(::symlink("t.txt", QFile::encodeName(path("link.txt")).constData()), 0);

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("link.txt"), twWriteAccess, false, slot), 0);
    ASSERT_EQ(writeBytes(slot, "new"), 0);
    EXPECT_EQ(readAll(path("t.txt")), "old content");  // untouched until closed
    EXPECT_EQ(FZClose(slot), 0);
    // Writing through the link replaced the link's target, kept the link itself, and kept the
    // target's 0640 mode.
    EXPECT_EQ(readAll(path("t.txt")), "new");
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(modeOf(path("t.txt")), 0640u);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AccessSlots, FailedWriteIsKeptOrDroppedOnRequest) {
    writeFile(path("t.txt"), "precious");
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of killing the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Files may then grow only to 1000 bytes, so the 5000-byte write stops part-way.
    small.rlim_cur = 1000;
    for (const bool keep : {false, true}) {
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(path("t.txt"), twWriteAccess, false, slot), 0);
        // The limit is set after the open and lifted right after the write, so only the write is
        // cut short.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int failed = writeBytes(slot, QByteArray(5000, 'x'));
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(failed, 223);
        // keep false drops the part written; keep true keeps it as the target.
        EXPECT_EQ(FZEndFailedWrite(slot, keep), 0);
        EXPECT_EQ(FZSlotMode(slot), twGenWrAccess);
        EXPECT_EQ(FZEndFailedWrite(slot, keep), errInvalidAccessCode);  // nothing left to end
        EXPECT_EQ(FZClose(slot), 0);
        // A kept part holds the 1000 bytes the limit allowed; a dropped one leaves the target as
        // it was.
        EXPECT_EQ(readAll(path("t.txt")), keep ? QByteArray(1000, 'x') : QByteArray("precious"));
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(AccessSlots, SpaceReservedForALocalFileIsOnlyAHintAndAKeptPartHoldsItsOwn) {
    // 32 << 20 is 33554432 bytes, 32 MiB.
    const qint64 reserved = qint64(32) << 20;
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(path("t.bin"), twWriteAccess, false, slot), 0);
        FZReserveStream(slot, reserved);
        ASSERT_EQ(writeBytes(slot, QByteArray(5000, 'r')), 0);
        // The file is ended either by a full close or as a failed write whose part is kept.
        EXPECT_EQ(complete ? FZCloseFile(slot) : FZEndFailedWrite(slot, true), 0);
        EXPECT_EQ(FZClose(slot), 0);
        EXPECT_EQ(readAll(path("t.bin")), QByteArray(5000, 'r'));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path("t.bin")).constData(), &st), 0);
        // A kept part, or a file that came out shorter, lets go of the
        // space beyond its end.
        EXPECT_LT(qint64(st.st_blocks) * 512, qint64(1) << 20);
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(AccessSlots, ANewFileTakesItsBitsWhereTheFolderHasADefaultAccessList) {
    const QString folder = path("acl");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Owner read and write, nothing for the group and others: a folder with
    // this list makes each new file 0600, whatever bits its create asks for.
    QByteArray list;
    // Appends value low byte first, using exactly bytes bytes.
    const auto put = [&list](quint32 value, int bytes) {
        for (int b = 0; b < bytes; ++b) list.append(char((value >> (8 * b)) & 0xff));
    };
    put(2, 4);  // the list's version
    // Each entry is a 2-byte tag, a 2-byte permission and a 4-byte id.
    for (const auto& [tag, perm] : {std::pair{0x01u, 6u}, {0x04u, 0u}, {0x20u, 0u}}) {
        put(tag, 2);
        put(perm, 2);
        put(0xffffffffu, 4);
    }
    // setxattr fails where the file system has no access lists, and the test is skipped there.
    if (::setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_default", list.constData(),
                   size_t(list.size()), 0) != 0)
        GTEST_SKIP() << "no access lists on this file system";
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(folder + "/t.txt", twWriteAccess, false, slot), 0);
    ASSERT_EQ(writeBytes(slot, "x"), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(modeOf(folder + "/t.txt"), 0666u & ~unsigned(mask));
}

TEST_F(AccessSlots, FailedWriteLeavesTheTargetAsItWas) {
    writeFile(path("t.txt"), "precious");
    // The file size limit makes the write fail part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    // The limit is set before the open here, unlike the kept-or-dropped test.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("t.txt"), twWriteAccess, false, slot), 0);
    const int failed = writeBytes(slot, QByteArray(5000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    // The slot's code for a write cut short.
    EXPECT_EQ(failed, 223);
    EXPECT_EQ(FZCloseFile(slot), 223);  // the failure is reported, not the close
    EXPECT_EQ(FZSlotMode(slot), twGenWrAccess);
    // The target still holds its old bytes after the failed write and close.
    EXPECT_EQ(readAll(path("t.txt")), "precious");
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(FZClose(slot), 0);
}

TEST_F(AccessSlots, InjectedFaultsFailTheNthCallOnlyAndCommitNothing) {
    writeFile(path("r.txt"), "0123456789");
    writeFile(path("t.txt"), "precious");
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("r.txt"), twReadAccess, false, slot), 0);
    // Makes the second read on this slot fail with code 23; the first read still succeeds.
    FZInjectFault(slot, foRead, 2, 23);
    EXPECT_EQ(readBytes(slot, 4), "0123");
    EXPECT_EQ(readBytes(slot, 4), "<error>");
    EXPECT_EQ(readBytes(slot, 4), "4567");  // fired once: the position did not move
    // The first close call on the slot fails with 31.
    FZInjectFault(slot, foClose, 1, 31);
    EXPECT_EQ(FZCloseFile(slot), 31);
    // Even a failed close ends the file and leaves the slot held with its general mode.
    EXPECT_EQ(FZSlotMode(slot), twGenAccess);
    EXPECT_EQ(FZClose(slot), 0);

    struct Case {
        TFZFaultOp op;
        int writeResult, closeResult;
    } cases[] = {{foWrite, 112, 112}, {foClose, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ASSERT_EQ(FZOpen(path("t.txt"), twWriteAccess, false, slot), 0);
        FZInjectFault(slot, c.op, 1, c.op == foWrite ? 112 : 5);
        EXPECT_EQ(writeBytes(slot, "new"), c.writeResult);
        EXPECT_EQ(FZCloseFile(slot), c.closeResult);
        EXPECT_EQ(readAll(path("t.txt")), "precious");
        EXPECT_EQ(FZClose(slot), 0);
        EXPECT_TRUE(leftovers().isEmpty());
    }
    // A cleared fault never fires.
    FZInjectFault(0, foRead, 1, 23);
    FZClearFaults();
    ASSERT_EQ(FZOpen(path("r.txt"), twReadAccess, false, slot), 0);
    EXPECT_EQ(readBytes(slot, 3), "012");
    EXPECT_EQ(FZClose(slot), 0);
}

TEST_F(AccessSlots, WriterKilledMidWriteLeavesOnlyTheTarget) {
    QDir(dir.path()).mkpath("w");
    const QString target = path("w/t.bin");
    writeFile(target, "original");
    // A probe open for a nameless file in the folder; file systems without that support skip the
    // test.
    const int probe = ::open(QFile::encodeName(path("w")).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "the test folder's file system has no nameless files";
    ::close(probe);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child writes and is killed; the parent checks what the kill left on disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes megabytes through a slot, says so, and waits to be killed
        // before the write is finished.
        ::close(pipeFds[0]);
        int slot = FZNoSlot;
        // Distinct exit codes show which step failed; _exit keeps the child from running the
        // parent's exit handlers and the test framework's teardown.
        if (FZOpen(target, twWriteAccess, false, slot) != 0) ::_exit(1);
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 8; ++i)
            if (writeBytes(slot, chunk) != 0) ::_exit(2);
        const char ready = 1;
        if (::write(pipeFds[1], &ready, 1) != 1) ::_exit(3);
        // Waits forever, so the only way out is the parent's SIGKILL, which leaves the write
        // unfinished.
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    char ready = 0;
    // Blocks until the child writes its byte; with the parent's write end closed, an early child
    // exit gives 0 instead.
    const ssize_t got = ::read(pipeFds[0], &ready, 1);
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child failed before writing, status " << status;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // Only t.bin remains: the killed write left no named or hidden partial file behind.
    EXPECT_EQ(QDir(path("w")).entryList(all).join(' '), "t.bin");
    EXPECT_EQ(readAll(target), "original");
}

TEST_F(AccessSlots, CloseFileWritesThePendingTextBuffer) {
    struct Case {
        int kind;
        QByteArray pending, written;
    };
    // Kind 5 writes pending bytes as they are; kind 12 writes "a\0b\0" with each byte pair
    // swapped, as "\0a\0b".
    const Case cases[] = {{5, "abc", "abc"},
                          {12, QByteArray("a\0b\0", 4), QByteArray("\0a\0b", 4)}};
    for (const auto& c : cases) {
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(path("text.txt"), twWriteAccess, false, slot), 0);
        TFZTextState* text = FZSlotText(slot);
        ASSERT_NE(text->buffer, nullptr);
        EXPECT_EQ(text->count, 0u);
        EXPECT_TRUE(text->bomPending);
        // The text state starts with kind 5, no pending bytes and bomPending set.
        EXPECT_EQ(text->fileKind, 5);
        text->fileKind = c.kind;
        // The buffer is filled directly rather than through a text write, so only the close can
        // write it out.
        memcpy(text->buffer, c.pending.constData(), size_t(c.pending.size()));
        text->count = quint32(c.pending.size());
        // FZClose alone, with no FZCloseFile first, writes the pending buffer.
        EXPECT_EQ(FZClose(slot), 0);
        EXPECT_EQ(readAll(path("text.txt")), c.written) << c.kind;
    }
}

TEST_F(AccessSlots, LocalSeekTakesSixtyFourBitPositions) {
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("sparse.bin"), twWriteAccess, false, slot), 0);
    // 2^32 + 5 = 4294967301, a position a 32-bit offset would wrap.
    const qint64 beyond4G = (qint64(1) << 32) + 5;
    ASSERT_EQ(FZSeek(slot, beyond4G), 0);
    ASSERT_EQ(writeBytes(slot, "end"), 0);
    ASSERT_EQ(FZCloseFile(slot), 0);
    // Seeking past the end and writing 3 bytes gives a 4294967304-byte file, mostly a hole.
    EXPECT_EQ(QFileInfo(path("sparse.bin")).size(), beyond4G + 3);
    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0);
    ASSERT_EQ(FZSeek(slot, beyond4G), 0);
    EXPECT_EQ(readBytes(slot, 10), "end");
    // A negative position is refused rather than clamped.
    EXPECT_EQ(FZSeek(slot, -1), errInvalidParameter);
}

TEST_F(AccessSlots, SharesAreReadThroughTheMountTable) {
    QDir(dir.path()).mkpath("mnt/docs");
    writeFile(path("mnt/docs/a.txt"), "on the share");
    // A line in the kernel's mountinfo format: mount point path("mnt"), file system cifs, source
    // //fileserver/public.
    writeFile(path("mountinfo"), QStringLiteral("50 1 0:50 / %1 rw - cifs //fileserver/public rw\n")
                                     .arg(path("mnt"))
                                     .toUtf8());
    FZSetMountTableSource(path("mountinfo"));
    int slot = FZNoSlot;
    // Host and share differ in case from the table, yet the path maps to the mount point.
    EXPECT_EQ(FZOpen("//FileServer/Public/docs/a.txt", twReadAccess, false, slot), 0);
    EXPECT_EQ(FZSlotLocation(slot), locShare);
    // The slot keeps the path as given, not the mount path it was read through.
    EXPECT_EQ(FZSlotPath(slot), "//FileServer/Public/docs/a.txt");
    EXPECT_EQ(readBytes(slot, 100), "on the share");
    EXPECT_EQ(FZClose(slot), 0);
    // The folders are made under the mount point, at mnt/new/deeper.
    EXPECT_EQ(FZMakeFolderPath("//fileserver/public/new/deeper/"), 0);
    EXPECT_TRUE(QFileInfo(path("mnt/new/deeper")).isDir());
    EXPECT_EQ(FZOpen(path("mnt/docs/a.txt"), twGenAccess, false, slot), 0);
    EXPECT_EQ(FZSlotLocation(slot), locShare);  // by its mount path too
    // Puts back the default mount table for later tests.
    FZSetMountTableSource(QString());
}

TEST_F(AccessSlots, MakeFolderPathCreatesTheFolderPart) {
    // The last part without a trailing slash is taken as a file name, so only a/b is made and no
    // file is created.
    EXPECT_EQ(FZMakeFolderPath(path("a/b/file.txt")), 0);
    EXPECT_TRUE(QFileInfo(path("a/b")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("a/b/file.txt")));
    // A trailing slash makes every part a folder.
    EXPECT_EQ(FZMakeFolderPath(path("a/b/c/")), 0);
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    writeFile(path("plain"), "x");
    // A file standing where a folder is needed fails the make.
    EXPECT_EQ(FZMakeFolderPath(path("plain/sub/")), errAlreadyExists);
}

// The folders made are told, each after the one it lies in, however many
// were missing; a file in the way fails the make, with what was made
// before it told.
TEST_F(AccessSlots, MakeLocalFoldersTellsTheFoldersItMade) {
    writeFile(path("plain"), "x");
    struct Case {
        const char* target;
        int result;
        QStringList made;
    } cases[] = {
        {"m/", 0, {"m"}},
        {"m/a/b/c/", 0, {"m/a", "m/a/b", "m/a/b/c"}},
        {"m/a/b/c/", 0, {}},
        {"m/a/x/f.txt", 0, {"m/a/x"}},
        {"n/p/q", 0, {"n", "n/p"}},
        {"plain/s/t/", errAlreadyExists, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QStringList made, expected;
        // "/" is passed as the separator-ended root the walk starts from, and made collects each
        // folder created, outermost first.
        EXPECT_EQ(FZMakeLocalFolders(path(c.target), QStringLiteral("/"), &made), c.result);
        for (const QString& folder : c.made) expected << path(folder);
        EXPECT_EQ(made, expected);
        for (const QString& folder : expected) EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // The failed make leaves the file in the way as it was.
    EXPECT_TRUE(QFileInfo(path("plain")).isFile());
}

TEST_F(AccessSlots, TemporaryFolderAndCopies) {
    QString previous;
    FZSetTempFolder(path("tmp/deep"), previous);
    // The tear-down resets the folder, so each test starts with none set.
    EXPECT_EQ(previous, "");
    // The folder is stored with a trailing slash and created, both levels of it.
    EXPECT_EQ(FZTempFolder(), path("tmp/deep") + "/");
    EXPECT_TRUE(QFileInfo(path("tmp/deep")).isDir());

    writeFile(path("doc.txt"), "copy me");
    QString copy;
    // With fixed false the copy gets a unique name starting with "~" and keeps the source's
    // extension; it is made readable by its owner only.
    ASSERT_EQ(FZDownloadToTemp(path("doc.txt"), false, "", copy), 0);
    EXPECT_TRUE(copy.startsWith(path("tmp/deep/~")));
    EXPECT_TRUE(copy.endsWith(".txt"));
    EXPECT_EQ(readAll(copy), "copy me");
    EXPECT_EQ(modeOf(copy), 0600u);
    QString second;
    ASSERT_EQ(FZDownloadToTemp(path("doc.txt"), false, "", second), 0);
    // A second copy of the same file gets a different name.
    EXPECT_NE(second, copy);

    // A fixed name is replaced whole: a link planted under it is replaced,
    // never followed.
    writeFile(path("victim.txt"), "victim");
    ASSERT_EQ(::symlink(QFile::encodeName(path("victim.txt")).constData(),
                        QFile::encodeName(path("tmp/deep/L_doc.txt")).constData()),
              0);
    // With fixed true the name is the prefix followed by the source's name.
    ASSERT_EQ(FZDownloadToTemp(path("doc.txt"), true, "L_", copy), 0);
    EXPECT_EQ(copy, path("tmp/deep/L_doc.txt"));
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    EXPECT_EQ(readAll(copy), "copy me");
    EXPECT_EQ(readAll(path("victim.txt")), "victim");

    // A folder that cannot be made falls back to the writable root.
    FZSetTempFolder(path("doc.txt/sub"), previous);
    EXPECT_EQ(previous, path("tmp/deep") + "/");
    EXPECT_EQ(FZTempFolder(), PrgDir().GetWritableRoot());
}

TEST_F(AccessSlots, LocationsWithoutHandlersRefuseWithTheirCodes) {
    struct Case {
        const char* path;
        int code;
    };
    const Case cases[] = {
        // No site profiles are reachable without the settings' hooks.
        {"ftp://user@host/a.txt", errNoFtpProfile},
        {"sftp://user@host/a.txt", errNoFtpProfile},
        {"scp://user@host/a.txt", errNoFtpProfile},
        {"dbox:///a.txt", errCloudNotGranted},
        {"FTP://user@host/a.txt", errInvalidName},  // no location class at all
        {"dir/ftp://host/a.txt", errInvalidName},
    };
    for (const auto& c : cases)
        for (auto mode : {twGenAccess, twReadAccess}) {
            int slot = 0;
            // Path detection is on, and both modes are refused with the same code.
            EXPECT_EQ(FZOpen(c.path, mode, true, slot), c.code) << c.path;
            EXPECT_EQ(slot, FZNoSlot);
        }
    // Nor does a scheme in capitals turn into local folders named "FTP:".
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Run from the test folder, so a relative FTP: folder would land there and be seen.
    EXPECT_EQ(FZMakeFolderPath("FTP://host/dir/"), errInvalidName);
    EXPECT_FALSE(QFileInfo::exists(path("FTP:")));
    QDir::setCurrent(cwd);

    // A connection that fails reports its own code, not a file-open error,
    // and frees what the slot had made.
    ftp.connectResult = 10061;
    FZSetKindHandler(akFtp, &ftp);
    int slot = 0;
    EXPECT_EQ(FZOpen("ftp://user@host/a.txt", twReadAccess, false, slot), 10061);
    EXPECT_EQ(slot, FZNoSlot);
    // Release runs once even though connect failed, and no slot stays held.
    EXPECT_EQ(ftp.releases, 1);
    QString text;
    FZOpenSlotsText(false, text);
    EXPECT_EQ(text, "tw  : No open files!\r");
}

TEST_F(AccessSlots, RemoteFilesLiveInTheSlotStream) {
    FZSetKindHandler(akFtp, &ftp);
    int slot = FZNoSlot;
    // Backslashes in a remote path are turned into slashes, as the stored path shows.
    ASSERT_EQ(FZOpen("ftp://u@h\\dir\\a.txt", twReadAccess, false, slot), 0);
    EXPECT_EQ(FZSlotPath(slot), "ftp://u@h/dir/a.txt");
    EXPECT_EQ(FZAccessKind(slot), akFtp);
    EXPECT_EQ(readBytes(slot, 6), "remote");
    // A memory stream keeps all 64 bits of a position.
    const qint64 far = (qint64(1) << 32) + 3;
    EXPECT_EQ(FZSeek(slot, far), 0);
    EXPECT_EQ(FZSlotStream(slot)->position(), far);
    // A read past the end of the memory stream gives nothing rather than an error.
    EXPECT_EQ(readBytes(slot, 4), "");
    // Reading again into the kept stream holds only the new content.
    ftp.content = "new";
    // Opening again fetches anew into the slot's stream, which is emptied first.
    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0);
    EXPECT_EQ(readBytes(slot, 100), "new");
    EXPECT_EQ(FZCloseFile(slot), 0);
    // Closing a remote read drops the slot's stream.
    EXPECT_EQ(FZSlotStream(slot), nullptr);

    // Writing collects the bytes and hands them over on close, keeping the
    // connection for the next file.
    ASSERT_EQ(FZReopen(slot, "ftp://u@h/dir/b.txt", twWriteAccess), 0);
    // The reserve only makes room; the stream's size stays 0 until bytes are written.
    FZReserveStream(slot, 100000);
    EXPECT_EQ(FZSlotStream(slot)->size(), 0);
    ASSERT_EQ(writeBytes(slot, "uploaded"), 0);
    EXPECT_EQ(FZCloseFile(slot), 0);
    EXPECT_EQ(ftp.stored, "uploaded");  // exactly what was written, reserve or not
    EXPECT_EQ(FZSlotMode(slot), twGenWrAccess);
    // The reopen for writing reused the first connection: still one connect.
    EXPECT_EQ(ftp.connects, 1);

    // The first abort only asks for a stop and sets the read limit to 0; the handler is not told.
    FZAbortFtpTransfer(slot);
    EXPECT_TRUE(FZStopRequested(slot));
    EXPECT_EQ(FZReadLimit(), 0);
    EXPECT_EQ(ftp.aborts, 0);
    FZAbortFtpTransfer(slot);  // the second request tears the connection down
    EXPECT_EQ(ftp.aborts, 1);
    // FZAbortAll raises a flag that FZResetAbort reports and clears, so the second call finds it
    // down.
    FZAbortAll();
    EXPECT_TRUE(FZResetAbort());
    EXPECT_FALSE(FZResetAbort());
    EXPECT_EQ(FZClose(slot), 0);
    // The connection is released once, at the final close.
    EXPECT_EQ(ftp.releases, 1);
}

TEST_F(AccessSlots, CloseReportsAFailedArchiveSave) {
    archive.archiveInPath = true;
    archive.releaseResult = errArchive;
    FZSetKindHandler(akArchive, &archive);
    int slot = FZNoSlot;
    // Detection is on and the handler claims the path, so the slot belongs to the archive kind.
    ASSERT_EQ(FZOpen(path("a.zip/inner.txt"), twWriteAccess, true, slot), 0);
    EXPECT_TRUE(FZSlotInArchive(slot));
    EXPECT_EQ(FZAccessKind(slot), akArchive);
    ASSERT_EQ(writeBytes(slot, "member"), 0);
    // The close reports the release failure, though the member bytes were still stored.
    EXPECT_EQ(FZClose(slot), errArchive);
    EXPECT_EQ(archive.stored, "member");

    // A failure of the file itself comes first.
    archive.storeResult = errDiskFull;
    ASSERT_EQ(FZOpen(path("a.zip/inner.txt"), twWriteAccess, true, slot), 0);
    EXPECT_EQ(FZClose(slot), errDiskFull);

    // Without detection the same path is an ordinary local one.
    EXPECT_EQ(FZOpen(path("a.zip/inner.txt"), twReadAccess, false, slot), errPathNotFound);
}

// The archive unit installs its handler itself as the program starts: this
// test names none of its functions, yet a zip made by Info-ZIP opens as a
// folder from the first open on.
TEST_F(AccessSlots, ArchivesAreServedFromTheProgramsStart) {
    ASSERT_TRUE(QDir().mkpath(path("src")));
    writeFile(path("src/inner.txt"), "member text");
    QProcess zip;
    zip.setWorkingDirectory(path("src"));
    // Run inside src so the member is stored by its bare name, inner.txt.
    zip.start("zip", {"-q", "-X", path("a.zip"), "inner.txt"});
    // waitForFinished also returns false when zip could not be started.
    ASSERT_TRUE(zip.waitForFinished());
    ASSERT_EQ(zip.exitCode(), 0);

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("a.zip/inner.txt"), twReadAccess, true, slot), 0);
    EXPECT_EQ(FZAccessKind(slot), akArchive);
    EXPECT_EQ(readBytes(slot, 100), "member text");
    EXPECT_EQ(FZClose(slot), 0);

    // Without it no path leads into an archive: the member's path is a
    // local one that does not exist.
    FZSetKindHandler(akArchive, nullptr);
    // The member path now names a folder a.zip that does not exist, so the open fails with
    // errPathNotFound.
    EXPECT_EQ(FZOpen(path("a.zip/inner.txt"), twReadAccess, true, slot), errPathNotFound);
}

TEST_F(AccessSlots, HttpsFlagComesFromTheSlotsOwnPath) {
    FZSetKindHandler(akHttp, &http);
    int plain = FZNoSlot, secure = FZNoSlot;
    // A space in the path, which the slot stores percent-encoded.
    ASSERT_EQ(FZOpen("http://example.org/a b.txt", twGenAccess, false, plain), 0);
    // Another location classified in between must not change the slot.
    EXPECT_EQ(FZClassifyPath("https://example.org/"), locWeb);
    ASSERT_EQ(FZOpen("HTTPS://example.org/c.txt", twGenAccess, false, secure), 0);
    EXPECT_FALSE(FZSlotSslUsed(plain));
    EXPECT_TRUE(FZSlotSslUsed(secure));
    EXPECT_EQ(FZSlotPath(plain), "http://example.org/a%20b.txt");
    // An http slot refuses writing.
    EXPECT_EQ(FZOpenFile(plain, twWriteAccess), errMethodNotAllowed);
}

// ---- permissions, checked as an unprivileged user --------------------------

namespace {

// keep.txt is writable (0666) but its folder is 0555, and secret.txt has no permission bits; as an
// unprivileged user each operation must be refused.
void checkPermissionFailures(const QString& base) {
    int slot = 0;
    EXPECT_EQ(FZOpen(base + "/locked/keep.txt", twWriteAccess, false, slot), errAccessDenied);
    EXPECT_EQ(readAll(base + "/locked/keep.txt"), "keep");
    EXPECT_EQ(FZOpen(base + "/secret.txt", twReadAccess, false, slot), errAccessDenied);
    EXPECT_EQ(FZMakeFolderPath(base + "/locked/new/"), errAccessDenied);
    // The locked folder still holds only keep.txt: no scratch or new folder was left in it.
    EXPECT_EQ(
        QDir(base + "/locked").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"keep.txt"});
}

}  // namespace

TEST(AccessPermissions, ChildRun) {
    const QByteArray base = qgetenv("TANDEX_ACCESS_PERMISSION_DIR");
    // Skipped unless the parent run sets the variable, so it only runs as that run's child.
    if (base.isEmpty()) GTEST_SKIP() << "run by AccessPermissions.DeniedWritesAndReads";
    checkPermissionFailures(QString::fromLocal8Bit(base));
}

TEST(AccessPermissions, DeniedWritesAndReads) {
    // As root the files live under /tmp and the test binary is copied there,
    // so the unprivileged run can reach both wherever the build tree is.
    const bool root = ::geteuid() == 0;
    QTemporaryDir dir(root ? QStringLiteral("/tmp/tandex-access-XXXXXX")
                           : QDir::tempPath() + "/tandex-access-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    QDir(dir.path()).mkdir("locked");
    writeFile(dir.filePath("locked/keep.txt"), "keep");
    writeFile(dir.filePath("secret.txt"), "secret");
    ::chmod(QFile::encodeName(dir.filePath("locked/keep.txt")).constData(), 0666);
    ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0555);
    ::chmod(QFile::encodeName(dir.filePath("secret.txt")).constData(), 0000);
    // An unprivileged run can do the checks directly.
    if (!root) {
        checkPermissionFailures(dir.path());
        return;
    }
    // Root passes every permission check, so the checks run again as nobody.
    char self[4096];
    // readlink does not terminate the buffer, so n is used as the length below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const QString copy = dir.filePath("access_test");
    // The test binary is copied into dir so the child can run it whatever the build tree's
    // permissions.
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(self, n), copy));
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TANDEX_ACCESS_PERMISSION_DIR", dir.path());
    // HOME and TMPDIR point into dir, so anything the child writes stays where it is allowed to.
    env.insert("HOME", dir.path());
    env.insert("TMPDIR", dir.path());
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", copy,
                            "--gtest_filter=AccessPermissions.ChildRun"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output =
        QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The child must have run exactly ChildRun and must not have skipped it.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

TEST(AccessListings, FindDataFromListingEntries) {
    FZSetArchiveOptions(false, false, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
    TFZDDir listing;
    listing.Count = 2;
    // Count is 2, so the third item is outside the listing. The first size, (5 << 32) + 7, splits
    // into high part 5 and low part 7.
    listing.Items = {{"Readme.TXT", (qint64(5) << 32) + 7, 3, 1234, FZAttrArchive},
                     {"sub", 0, 0, 99, FZAttrDirectory},
                     {"beyond-count.txt", 1, 0, 0, 0}};
    TFZFindData fd;
    ASSERT_TRUE(FZItemFindData(listing, 0, fd));
    EXPECT_EQ(fd.Name, "Readme.TXT");
    EXPECT_EQ(fd.SizeHigh, 5u);
    EXPECT_EQ(fd.SizeLow, 7u);
    EXPECT_EQ(fd.LastWriteTime, 1234u);
    EXPECT_EQ(fd.Attributes, FZAttrArchive);
    // Index 2 equals Count and -1 is negative; both are refused.
    EXPECT_FALSE(FZItemFindData(listing, 2, fd));
    EXPECT_FALSE(FZItemFindData(listing, -1, fd));

    // With these options the lookup by name is case-sensitive: readme.txt does not find
    // Readme.TXT, and an item beyond Count is never found.
    EXPECT_FALSE(FZFindItemData(listing, "/arc.zip/readme.txt", fd));
    EXPECT_FALSE(FZFindItemData(listing, "/arc.zip/beyond-count.txt", fd));
    EXPECT_TRUE(FZFindItemData(listing, "/arc.zip/sub", fd));
    EXPECT_EQ(fd.Attributes, FZAttrDirectory);
    // With the second flag set, readme.txt finds Readme.TXT.
    FZSetArchiveOptions(false, true, 1, "*.zip", QString());
    EXPECT_TRUE(FZFindItemData(listing, "/arc.zip/readme.txt", fd));
    EXPECT_EQ(fd.Name, "Readme.TXT");
    // Restores the options set at the start of the test.
    FZSetArchiveOptions(false, false, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
}

// A short run leaves what killed runs left in the temporary folder until it
// makes a scratch file of its own; then they go, before its own is made.
TEST_F(AccessSlots, StaleTempFilesGoWhenTheRunFirstNamesOne) {
    const QString temp = path(QStringLiteral("temp/"));
    QString previous;
    FZSetTempFolder(temp, previous);
    // A child that exits at once yields a process id that no longer runs, which makes the name
    // built from it stale.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // Both names follow the VMS<pid>-<suffix> pattern; one has the dead id, one the id of this
    // running process.
    const QString stale = temp + QStringLiteral("VMS%1-abc123").arg(ended);
    const QString running = temp + QStringLiteral("VMS%1-abc123").arg(::getpid());
    for (const QString& name : {stale, running}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Arms the sweep for the first temporary name made, without running it now.
    FZRemoveStaleTempFilesAtFirstName();
    // The folder is the one set now, not the one set when the name is made.
    FZSetTempFolder(path(QStringLiteral("other/")), previous);
    EXPECT_TRUE(QFile::exists(stale));
    // Making the first scratch name runs the armed sweep in temp, where the stale file lies.
    const QString made = tandex::archive::CreateTempFileIn(temp);
    ASSERT_FALSE(made.isEmpty());
    EXPECT_FALSE(QFile::exists(stale));
    // The file named after the running process survives; only the dead process's file went.
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(made));

    // The sweep at once (a window's start) takes it too.
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FZSetTempFolder(temp, previous);
    // The immediate sweep reports how many files it removed, here at least the stale one.
    EXPECT_GE(FZRemoveStaleTempFiles(), 1);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(running));
}
