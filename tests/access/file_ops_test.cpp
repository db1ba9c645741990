/*
 * Tests the slot and path file operations against a temporary folder that stands in for the
 * program directory. TearDown closes every slot and removes the FTP, cloud and HTTP handlers. It
 * also puts back the starting archive handler and clears the mount table source, so no test leaks
 * state into the next. The cases cover existence and folder checks, shares found through a test
 * mount table, renames within and across file systems, deletion into the trash, archive members,
 * links, folder removal, file times, and dispatch to a remote kind's handler.
 */
#include "access/file_ops.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/locations.h"
#include "config/prg_dir.h"
#include "config/services.h"

#include "tests/access/as_nobody.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <tuple>
#include <utility>

using namespace tandex::access;
using namespace tandex::config;

namespace {

// On failure the placeholder "<missing>" is returned, so a comparison against expected content
// fails visibly instead of matching an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An ASSERT inside a void helper only returns from the helper; the calling test carries on after
// the failure is recorded.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// lstat does not follow links, so a link is judged by itself, not by its target.
bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A dangling link counts as present here, because lstat looks at the link and not at its missing
// target.
bool present(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void link(const QString& target, const QString& name) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()),
              0);
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
    // Whether the variable was set is recorded apart from its value, so the destructor can tell an
    // empty old value from an unset one.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        hadOld_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (hadOld_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // The name is kept as a pointer, so the string passed in must outlive the object; the tests
    // pass literals.
    const char* name_;
    bool hadOld_;
    QByteArray old_;
};

// A remote kind that counts what the operations ask of it.
struct RecordingHandler : TFZKindHandler {
    int connect(int, TFZAccessMode) override { return 0; }
    int fetch(int, TFZMemStream&) override { return 0; }
    int store(int, TFZMemStream&) override { return 0; }
    int release(int) override { return 0; }
    // The comma operator bumps the counter and then returns 0; these five overrides count, while
    // connect, fetch, store and release do not.
    int exists(int) override { return ++calls, 0; }
    // Rename is recorded as "source -> target" rather than counted, using the slot's path.
    int rename(int slot, const QString& to) override {
        renamed = FZSlotPath(slot) + " -> " + to;
        return 0;
    }
    int deleteFile(int) override { return ++calls, 0; }
    int removeFolder(int) override { return ++calls, 0; }
    int makeFolder(int) override { return ++calls, 0; }
    int checkLocation(int) override { return ++calls, 0; }
    int calls = 0;
    QString renamed;
};

class FileOps : public ::testing::Test {
protected:
    // The program directory, config home and home all point inside the temporary folder, so the
    // operations never touch the real user's files.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.arguments = {sources.executablePath};
        sources.configHome = dir.filePath("config");
        sources.home = dir.path();
        SetPrgDir(std::make_unique<TPrgDir>(sources));
    }
    // Closing every slot comes before handlers are removed and the program directory is reset, so
    // no slot outlives the state it was opened against.
    void TearDown() override {
        for (int i = 0; i < FZSlotCount; ++i)
            FZClose(i);
        for (auto kind : {akFtp, akCloud, akHttp})
            FZSetKindHandler(kind, nullptr);
        FZSetKindHandler(akArchive, startingArchives);
        FZSetMountTableSource(QString());
        SetPrgDir(nullptr);
    }
    // The archive handler the program starts with: a test's own goes after it.
    TFZKindHandler* const startingArchives = &FZKindHandler(akArchive);
    QString path(const QString& name) const { return dir.filePath(name); }
    // A failed open is reported through EXPECT and returns FZNoSlot, so the test continues and
    // later calls see an invalid slot.
    int open(const QString& p) {
        int slot = FZNoSlot;
        EXPECT_EQ(FZOpen(p, twGenAccess, false, slot), 0);
        return slot;
    }
    // Maps //fileserver/public onto a folder of the test through a mount
    // table of its own.
    void mountShare(const QString& folder) {
        // A single mount-table line whose mount point is the given folder and whose source is the
        // cifs share //fileserver/public; FZSetMountTableSource then reads this file instead of
        // the system's table.
        const QString table = path("mountinfo");
        writeFile(table, "36 25 0:32 / " + QFile::encodeName(folder) +
                             " rw - cifs //fileserver/public rw\n");
        FZSetMountTableSource(table);
    }
    // Members are destroyed in reverse order, so the temporary folder is removed before the
    // handler.
    RecordingHandler remote;
    QTemporaryDir dir;
};

// A missing file in an existing folder fails the existence check but passes the path check. A
// missing folder, or a path that runs through a regular file, fails both with errPathNotFound.
TEST_F(FileOps, ExistsAndCheckTellMissingFileFromMissingFolder) {
    writeFile(path("here.txt"), "x");
    link(path("nowhere"), path("dangling"));
    struct Case {
        const char* name;
        int exists;
        int check;
    } cases[] = {
        {"here.txt", 0, 0},
        {"gone.txt", errFileNotFound, 0},
        {"nodir/gone.txt", errPathNotFound, errPathNotFound},
        {"dangling", 0, 0},  // the link itself is there
        {"here.txt/x", errPathNotFound, errPathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FZExistsPath(path(c.name)), c.exists);
        EXPECT_EQ(FZCheckPath(path(c.name)), c.check);
    }
}

TEST_F(FileOps, ExistsAnswersForAnOpenFileWithoutLookingAgain) {
    writeFile(path("open.txt"), "x");
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("open.txt"), twReadAccess, false, slot), 0);
    ::unlink(QFile::encodeName(path("open.txt")).constData());
    // The file is gone from disk, yet the open slot still answers 0, so the answer comes from the
    // slot and not from a fresh lookup.
    EXPECT_EQ(FZExists(slot), 0);
}

// The pump registers itself for its lifetime and writes "+" when the busy cursor turns on and "-"
// when it turns off, so each share check adds "+-".
TEST_F(FileOps, ShareChecksGoThroughTheMountTable) {
    // The busy cursor shows while a share, and only a share, is checked.
    struct BusyPump : tandex::config::EventPump {
        BusyPump() { tandex::config::setEventPump(this); }
        ~BusyPump() override { tandex::config::setEventPump(nullptr); }
        void processEvents() override {}
        void setBusyCursor(bool busy) override { seen += busy ? "+" : "-"; }
        QString seen;
    } pump;
    ASSERT_TRUE(QDir().mkpath(path("srv/docs")));
    mountShare(path("srv"));
    // A local path outside every mount leaves the cursor untouched.
    EXPECT_EQ(FZCheckPath(path("a.txt")), 0);
    EXPECT_EQ(pump.seen, "");
    // The share path resolves through the mount table to the existing srv/docs folder.
    EXPECT_EQ(FZCheckPath("//fileserver/public/docs/a.txt"), 0);
    EXPECT_EQ(pump.seen, "+-");
    // Its mount path is a share location too.
    EXPECT_EQ(FZCheckPath(path("srv/docs/a.txt")), 0);
    EXPECT_EQ(pump.seen, "+-+-");
    // A missing folder on a known share gives errPathNotFound, while a share absent from the table
    // gives errShareNotFound from both checks.
    EXPECT_EQ(FZCheckPath("//fileserver/public/none/a.txt"), errPathNotFound);
    EXPECT_EQ(FZCheckPath("//otherserver/share/a.txt"), errShareNotFound);
    EXPECT_EQ(FZExistsPath("//otherserver/share/a.txt"), errShareNotFound);
}

TEST_F(FileOps, RenameWithinOneFileSystemKeepsContentAndRefusesToReplace) {
    writeFile(path("a.txt"), "alpha");
    writeFile(path("taken.txt"), "keep me");
    const int slot = open(path("a.txt"));
    // An existing target is refused and keeps its content; a target folder that does not exist
    // gives errPathNotFound.
    EXPECT_EQ(FZRename(slot, path("taken.txt")), errAlreadyExists);
    EXPECT_EQ(readAll(path("taken.txt")), "keep me");
    EXPECT_EQ(FZRename(slot, path("sub/b.txt")), errPathNotFound);
    EXPECT_EQ(FZRename(slot, path("b.txt")), 0);
    EXPECT_EQ(readAll(path("b.txt")), "alpha");
    EXPECT_FALSE(present(path("a.txt")));
    // The slot still refers to a.txt after the rename, so renaming it again finds no file.
    EXPECT_EQ(FZRename(slot, path("c.txt")), errFileNotFound);
}

TEST_F(FileOps, RenameAcrossFileSystemsCopiesTimesAndModeThenRemovesTheSource) {
    struct stat here {}, shm {};
    ASSERT_EQ(::stat(QFile::encodeName(QString(TANDEX_SOURCE_DIR)).constData(), &here), 0);
    // The case only runs when /dev/shm is on a different device from the source tree, so the
    // rename must copy instead of moving within one file system.
    if (::stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    QTemporaryDir local(QString(TANDEX_SOURCE_DIR) + "/build-rename-XXXXXX");
    QTemporaryDir other("/dev/shm/tandex-rename-XXXXXX");
    if (!local.isValid() || !other.isValid()) GTEST_SKIP() << "no writable folder on both";
    const QString from = local.filePath("a.txt");
    writeFile(from, QByteArray(200000, 'z'));
    ::chmod(QFile::encodeName(from).constData(), 0640);
    // times[1] is the modification time, so 1200000000 is what the copy must carry; times[0] only
    // sets the access time.
    const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);
    link("a.txt", local.filePath("ln"));

    int slot = open(from);
    const QString to = other.filePath("moved.txt");
    ASSERT_EQ(FZRename(slot, to), 0);
    EXPECT_EQ(readAll(to), QByteArray(200000, 'z'));
    EXPECT_FALSE(present(from));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(to).constData(), &st), 0);
    // The mode is masked with 07777 so only permission and special bits are compared, not the file
    // type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    // Only moved.txt may remain in the target folder, so no partial or temporary copy is left
    // behind.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"moved.txt"});

    // A link crosses as a link; an existing name is never replaced.
    FZClose(slot);
    slot = open(local.filePath("ln"));
    // The reopened slot holds the link, which may not take the name of the moved file, but crosses
    // to a free name as a link.
    EXPECT_EQ(FZRename(slot, to), errAlreadyExists);
    ASSERT_EQ(FZRename(slot, other.filePath("ln")), 0);
    EXPECT_TRUE(isLink(other.filePath("ln")));
    EXPECT_FALSE(present(local.filePath("ln")));
}

TEST_F(FileOps, DeleteToTheTrashKeepsThePathAndSharesAreDeletedDirectly) {
    // HOME and XDG_DATA_HOME point inside the test folder, so the trash is created under
    // data/Trash.
    ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(path("data")));
    writeFile(path("doomed.txt"), "bye");
    EXPECT_EQ(FZDeletePath(path("doomed.txt"), true), 0);
    EXPECT_FALSE(present(path("doomed.txt")));
    EXPECT_EQ(readAll(path("data/Trash/files/doomed.txt")), "bye");
    const QByteArray info = readAll(path("data/Trash/info/doomed.txt.trashinfo"));
    // The trash record keeps the file's original absolute path in its Path line.
    EXPECT_TRUE(info.contains("Path=" + QFile::encodeName(path("doomed.txt")) + "\n")) << info.data();

    ASSERT_TRUE(QDir().mkpath(path("srv")));
    mountShare(path("srv"));
    writeFile(path("srv/remote.txt"), "on the share");
    // A share path is deleted directly even when the trash is asked for, so the trash still holds
    // only doomed.txt.
    EXPECT_EQ(FZDeletePath("//fileserver/public/remote.txt", true), 0);
    EXPECT_FALSE(present(path("srv/remote.txt")));
    EXPECT_EQ(QDir(path("data/Trash/files")).entryList(QDir::Files), QStringList{"doomed.txt"});

    // A missing file gives errFileNotFound whether or not the trash was asked for.
    EXPECT_EQ(FZDeletePath(path("never.txt"), true), errFileNotFound);
    EXPECT_EQ(FZDeletePath(path("never.txt"), false), errFileNotFound);
}

// A second file of the same name, and a name another program left in the
// trash without a record, each keep what they hold: the trash takes the next
// free name and records where each file came from.
TEST_F(FileOps, TheTrashNeverReplacesWhatItHolds) {
    ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(path("data")));
    ASSERT_TRUE(QDir().mkpath(path("a")) && QDir().mkpath(path("b")));
    ASSERT_TRUE(QDir().mkpath(path("data/Trash/files")));
    writeFile(path("a/same.txt"), "first");
    writeFile(path("b/same.txt"), "second");
    // This stray file has no record, yet its name is still treated as taken.
    writeFile(path("data/Trash/files/same.txt.2"), "stray");
    EXPECT_EQ(FZDeletePath(path("a/same.txt"), true), 0);
    EXPECT_EQ(FZDeletePath(path("b/same.txt"), true), 0);
    EXPECT_EQ(readAll(path("data/Trash/files/same.txt")), "first");
    EXPECT_EQ(readAll(path("data/Trash/files/same.txt.2")), "stray");
    // The second same.txt skips the taken ".2" and lands at ".3".
    EXPECT_EQ(readAll(path("data/Trash/files/same.txt.3")), "second");
    EXPECT_FALSE(present(path("data/Trash/info/same.txt.2.trashinfo")));
    // A record is exactly three lines: the header, the original path, and a deletion date without
    // a time zone, ending in a newline.
    const QRegularExpression record(
        "^\\[Trash Info\\]\nPath=(.*)\nDeletionDate="
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
    for (const auto& [info, from] :
         {std::pair{"same.txt", "a/same.txt"}, std::pair{"same.txt.3", "b/same.txt"}}) {
        const QString text = QString::fromUtf8(
            readAll(path(QStringLiteral("data/Trash/info/%1.trashinfo").arg(info))));
        const QRegularExpressionMatch m = record.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        EXPECT_EQ(m.captured(1), path(from));
    }
}

// A path that ends at an archive file deletes the file, to the trash
// whole, as a folder named like one goes whole; a path that goes on into
// an archive deletes that member, and says so only once it is saved.
TEST_F(FileOps, AnArchiveFileDeletedByItsPathGoesWhole) {
    // The read-only folder check near the end needs a user bound by permission bits, so as root
    // the test hands over to RunAsNobody and returns.
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(path("data")));
    writeFile(path("a.txt"), "first");
    writeFile(path("b.txt"), "second");
    // Runs the zip tool inside the test folder and counts it as success only when it finishes
    // within 60 seconds with exit code 0.
    const auto zip = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start("zip", args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(zip({"-q", "two.zip", "a.txt", "b.txt"}));
    // Separate copies serve the trash, direct-delete and member-delete cases, so each starts from
    // the same two-member archive.
    ASSERT_TRUE(QFile::copy(path("two.zip"), path("three.zip")));
    ASSERT_TRUE(QFile::copy(path("two.zip"), path("four.zip")));
    const QByteArray before = readAll(path("two.zip"));
    EXPECT_EQ(FZDeletePath(path("two.zip"), true), 0);
    EXPECT_FALSE(present(path("two.zip")));
    EXPECT_EQ(readAll(path("data/Trash/files/two.zip")), before);
    // A folder named like an archive is a folder, whatever it holds.
    ASSERT_TRUE(QDir().mkpath(path("x.tar.gz/sub")));
    ASSERT_TRUE(QFile::copy(path("three.zip"), path("x.tar.gz/sub/in.zip")));
    EXPECT_EQ(FZDeletePath(path("x.tar.gz"), true), 0);
    EXPECT_FALSE(present(path("x.tar.gz")));
    EXPECT_EQ(readAll(path("data/Trash/files/x.tar.gz/sub/in.zip")), before);
    EXPECT_EQ(FZDeletePath(path("three.zip"), false), 0);
    EXPECT_FALSE(present(path("three.zip")));
    // A path that continues past the archive file deletes only that member; unzip -Z1 then lists
    // the remaining names one per line.
    EXPECT_EQ(FZDeletePath(path("four.zip/a.txt"), false), 0);
    QProcess unzip;
    unzip.start("unzip", {"-Z1", path("four.zip")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.readAllStandardOutput(), "b.txt\n");
    // A save refused by the folder is the deletion's failure.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0555);
    EXPECT_EQ(FZDeletePath(path("four.zip/b.txt"), false), errAccessDenied);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    unzip.start("unzip", {"-Z1", path("four.zip")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.readAllStandardOutput(), "b.txt\n");
}

TEST_F(FileOps, DeletingOrRemovingALinkLeavesItsTarget) {
    writeFile(path("target.txt"), "stays");
    ASSERT_TRUE(QDir().mkpath(path("folder/inner")));
    link(path("target.txt"), path("file-link"));
    link(path("folder"), path("folder-link"));
    link(path("target.txt"), path("trash-link"));
    ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(path("data")));

    // Deleting a link, directly or to the trash, removes the link and leaves target.txt intact;
    // the trashed one stays a link.
    EXPECT_EQ(FZDeletePath(path("file-link"), false), 0);
    EXPECT_EQ(FZDeletePath(path("trash-link"), true), 0);
    EXPECT_TRUE(isLink(path("data/Trash/files/trash-link")));
    // A link to a folder is opened with a trailing slash as a folder, yet removing it removes only
    // the link, and folder/inner survives.
    int slot = open(path("folder-link/"));
    EXPECT_EQ(FZRemoveFolder(slot), 0);
    EXPECT_FALSE(present(path("file-link")));
    EXPECT_FALSE(present(path("folder-link")));
    EXPECT_EQ(readAll(path("target.txt")), "stays");
    EXPECT_TRUE(present(path("folder/inner")));
}

TEST_F(FileOps, RemoveFolderRefusesOneThatIsNotEmpty) {
    ASSERT_TRUE(QDir().mkpath(path("full/sub")));
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    int slot = open(path("full/"));
    // 145 is the "Folder is not empty" code from the text table; the folder and its subfolder
    // stay.
    EXPECT_EQ(FZRemoveFolder(slot), 145);
    EXPECT_TRUE(present(path("full/sub")));
    // FZSetPath points the same slot at another folder, so no new open is needed.
    ASSERT_EQ(FZSetPath(slot, path("empty/")), 0);
    EXPECT_EQ(FZRemoveFolder(slot), 0);
    EXPECT_FALSE(present(path("empty")));
}

TEST_F(FileOps, DeleteFolderFilesKeepsFoldersAndReportsUnlistableFolders) {
    ASSERT_TRUE(QDir().mkpath(path("tmp/sub")));
    writeFile(path("tmp/a.txt"), "a");
    writeFile(path("tmp/.hidden"), "h");
    writeFile(path("tmp/sub/deep.txt"), "d");
    link(path("tmp/sub"), path("tmp/sub-link"));
    // Files are deleted, hidden ones included, while subfolders and links to them stay, and
    // nothing inside sub is touched.
    EXPECT_TRUE(FZDeleteFolderFiles(path("tmp")));
    EXPECT_EQ(QDir(path("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"sub", "sub-link"}));
    EXPECT_TRUE(present(path("tmp/sub/deep.txt")));

    // A folder that does not exist counts as success, but a regular file given as the folder
    // counts as failure.
    EXPECT_TRUE(FZDeleteFolderFiles(path("no-such-folder")));
    writeFile(path("plain.txt"), "p");
    EXPECT_FALSE(FZDeleteFolderFiles(path("plain.txt")));
}

TEST_F(FileOps, DeleteFolderFilesFailsOnAFolderItCannotList) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    ASSERT_TRUE(QDir().mkpath(path("locked")));
    writeFile(path("locked/a.txt"), "a");
    ::chmod(QFile::encodeName(path("locked")).constData(), 0300);
    EXPECT_FALSE(FZDeleteFolderFiles(path("locked")));
    ::chmod(QFile::encodeName(path("locked")).constData(), 0700);
}

TEST_F(FileOps, LocalFileTimeOfEntriesAndOfAServerAlone) {
    ASSERT_TRUE(QDir().mkpath(path(".cache")));
    // The second entry is the modification time, so 1300000000 is what the expected time is
    // derived from, not 1000000000.
    const timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(".cache")).constData(), times, 0), 0);
    FileTime time = 0;
    qint64 attributes = 0;
    EXPECT_EQ(FZGetLocalFileTime(path(".cache/"), time, attributes), 0);
    EXPECT_EQ(time, (1300000000ull + 11644473600ull) * 10000000ull);
    // The trailing slash names a folder; the leading dot in ".cache" adds the hidden attribute.
    EXPECT_EQ(attributes, qint64(FZAttrDirectory | FZAttrHidden));

    // A missing file gives errFileNotFound and sets the time to 0 and the attributes to -1.
    EXPECT_EQ(FZGetLocalFileTime(path("none"), time, attributes), errFileNotFound);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(attributes, -1);
    // A bare server name fails with some nonzero code and sets FileTimeNone rather than 0.
    EXPECT_NE(FZGetLocalFileTime("//nosuchserver", time, attributes), 0);
    EXPECT_EQ(time, FileTimeNone);
    EXPECT_EQ(attributes, -1);
}

TEST_F(FileOps, OtherKindsGoToTheirHandlerOrRefuse) {
    FZSetKindHandler(akFtp, &remote);
    int slot = FZNoSlot;
    // With a handler set for FTP, the slot opens and the five counted operations go to it;
    // deletion to the trash is handed over as well.
    ASSERT_EQ(FZOpen("ftp://user@host/dir/a.txt", twGenAccess, false, slot), 0);
    EXPECT_EQ(FZExists(slot), 0);
    EXPECT_EQ(FZCheckLocation(slot), 0);
    EXPECT_EQ(FZDelete(slot, true), 0);
    EXPECT_EQ(FZRemoveFolder(slot), 0);
    EXPECT_EQ(FZMakeFolder(slot), 0);
    EXPECT_EQ(remote.calls, 5);
    EXPECT_EQ(FZRename(slot, "ftp://user@host/dir/b.txt"), 0);
    EXPECT_EQ(remote.renamed, "ftp://user@host/dir/a.txt -> ftp://user@host/dir/b.txt");
    FZClose(slot);

    // A slot whose kind cannot serve it fails with a code, never with 0:
    // the FTP rows without a connection.
    for (auto [kind, location, code] : {std::tuple{akFtp, "ftp://h/a.txt", errInvalidHandle}}) {
        SCOPED_TRACE(location);
        // Open the slot through a handler, then take it away.
        FZSetKindHandler(kind, &remote);
        ASSERT_EQ(FZOpen(location, twGenAccess, false, slot), 0);
        FZSetKindHandler(kind, nullptr);
        EXPECT_EQ(FZExists(slot), code);
        EXPECT_EQ(FZCheckLocation(slot), code);
        EXPECT_EQ(FZRename(slot, location), code);
        EXPECT_EQ(FZDelete(slot, false), code);
        FZClose(slot);
    }
}

// FZCheckDrive reports 0 for drive 'C' and 'X' is not a substituted drive; large fetch switches
// FZFindExFlags between 2 and 0, and it is switched off again so later tests see the default.
TEST_F(FileOps, DrivesAreAlwaysReadyAndLargeFetchIsKept) {
    EXPECT_EQ(FZCheckDrive(QLatin1Char('C')), 0);
    EXPECT_FALSE(FZIsSubstDrive(QLatin1Char('X')));
    FZSetLargeFetch(true);
    EXPECT_EQ(FZFindExFlags(), 2);
    FZSetLargeFetch(false);
    EXPECT_EQ(FZFindExFlags(), 0);
}

}  // namespace
