#include "access/archive_slots.h"

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/archive_paths.h"
#include "access/backups.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/folder_totals.h"
#include "access/local_files.h"
#include "access/ini_file_adapter.h"
#include "access/password_prompt.h"
#include "archive/streams.h"
#include "archive/zip_archive.h"
#include "archive/zip_extract.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "tests/archive/tree_fixture.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tandex::access;
using namespace tandex::config;

namespace {

const char* const kDefaultMasks = "*.zip;*.zipx;*.jar;*.tar;*.gz;*.bz2";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Runs a tool in a folder; its exit code, and its output in out.
int runTool(const QString& program, const QStringList& args, const QString& cwd,
            QByteArray* out = nullptr) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return -1;
    if (out) *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The whole file of a path read through a slot, or the open's code.
int readPath(const QString& path, QByteArray& data) {
    data.clear();
    int slot = FZNoSlot;
    if (const int r = FZOpen(path, twReadAccess, true, slot)) return r;
    const TFZMemStream* stream = FZSlotStream(slot);
    data.resize(stream ? stream->size() : 0);
    qint64 done = 0;
    const int r = FZRead(slot, data.data(), data.size(), done);
    data.truncate(done);
    const int closed = FZClose(slot);
    return r ? r : closed;
}

int writeMember(int slot, const QString& path, const QByteArray& data) {
    if (const int r = FZReopen(slot, path, twWriteAccess)) return r;
    qint64 done = 0;
    if (const int r = FZWrite(slot, data.constData(), data.size(), done)) return r;
    return FZCloseFile(slot);
}

QStringList listedNames(int slot) {
    TFZDDir listing;
    if (FZListArchiveFolder(slot, listing) != 0) return {"<error>"};
    QStringList names;
    for (int i = 0; i < listing.Count; ++i)
        names << listing.Items[size_t(i)].Name;
    return names;
}

class ArchiveSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.arguments = {sources.executablePath};
        sources.configHome = dir.filePath("config");
        sources.home = dir.path();
        SetPrgDir(std::make_unique<TPrgDir>(sources));
        QString previous;
        FZSetTempFolder(dir.filePath("tmp"), previous);
        FZSetArchiveOptions(false, true, 1, kDefaultMasks, QString());
        FZResetAbort();
        saved = AppSettings();
    }
    void TearDown() override {
        for (int i = 0; i < FZSlotCount; ++i)
            FZClose(i);
        DeferArchiveSave().store(false);
        FZSetMemoryLoadSource(nullptr);
        FZSetArchiveSaveThreshold(0);
        SetPasswordPromptHook(nullptr);
        SetLastZipPassword(QString());
        FZResetAbort();
        AppSettings() = saved;
        QString previous;
        FZSetTempFolder(QString(), previous);
        FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
        SetPrgDir(nullptr);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Files under src/ packed by a tool into the archive named.
    void pack(const QString& program, const QStringList& args) {
        ASSERT_EQ(runTool(program, args, path("src")), 0) << program.toStdString();
    }
    QStringList zipNames(const QString& archive) {
        QByteArray out;
        if (runTool("unzip", {"-Z1", archive}, dir.path(), &out) != 0) return {"<error>"};
        QStringList names = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }
    QTemporaryDir dir;
    TAppSettings saved;
};

TEST_F(ArchiveSlots, ReadsMembersOfEveryFormat) {
    writeFile(path("src/sub/f.txt"), "zip member");
    writeFile(path("src/t.txt"), "tar member");
    writeFile(path("src/x"), "gzip content");
    writeFile(path("src/y"), "bzip2 content");
    pack("zip", {"-q", "-r", path("a.zip"), "sub"});
    QFile::copy(path("a.zip"), path("TandexRes.zipx"));
    pack("tar", {"cf", path("t.tar"), "t.txt"});
    pack("gzip", {"-k", "x"});
    pack("bzip2", {"-k", "y"});
    QFile::rename(path("src/x.gz"), path("x.gz"));
    QFile::rename(path("src/y.bz2"), path("y.bz2"));
    QFile::copy(path("a.zip"), path("src/a.zip"));
    pack("zip", {"-q", path("outer.zip"), "a.zip"});

    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        {"a.zip/sub/f.txt", "zip member"},
        {"A.ZIP/sub/f.txt", "<missing file>"},  // the file system has no A.ZIP
        {"a.zip/SUB/F.TXT", "zip member"},      // member names ignore case
        {"a.zip/sub\\f.txt", "<missing file>"},  // "\" is a character of the name
        {"TandexRes.zipx/sub/f.txt", "zip member"},
        {"t.tar/t.txt", "tar member"},
        {"x.gz", "gzip content"},
        {"y.bz2", "bzip2 content"},
        {"outer.zip/a.zip", nullptr},  // the inner archive, whole
    };
    for (const Case& c : cases) {
        QByteArray data;
        const int r = readPath(path(c.name), data);
        if (QByteArray(c.content ? c.content : "") == "<missing file>") {
            EXPECT_EQ(r, errFileNotFound) << c.name;
            continue;
        }
        ASSERT_EQ(r, 0) << c.name;
        EXPECT_EQ(data, c.content ? QByteArray(c.content) : readAll(path("a.zip"))) << c.name;
    }
    // The slot opens the outer archive only.
    QByteArray data;
    EXPECT_EQ(readPath(path("outer.zip/a.zip/sub/f.txt"), data), errFileNotFound);
    EXPECT_EQ(FZArchiveDepth(), 2);
    // A gzip file read as itself names its member.
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("x.gz"), twReadAccess, true, slot), 0);
    EXPECT_EQ(FZSlotPath(slot), path("x.gz/x"));
    QString copy;
    ASSERT_EQ(FZSaveToTempFile(slot, true, "T_", copy), 0);
    EXPECT_EQ(copy, path("tmp/T_x"));
    EXPECT_EQ(readAll(copy), "gzip content");
    EXPECT_EQ(FZClose(slot), 0);
}

TEST_F(ArchiveSlots, DamagedMembersFailWithTheirFormatsTextAndReason) {
    // A gzip file cut short, and a tar whose member claims more data than
    // the file holds: the error names the format and what is wrong.
    QByteArray noise(20000, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) >> 3);
    writeFile(path("src/x"), noise);
    pack("gzip", {"-k", "x"});
    const QByteArray gz = readAll(path("src/x.gz"));
    writeFile(path("cut.gz"), gz.left(gz.size() / 2));
    pack("tar", {"cf", path("whole.tar"), "x"});
    writeFile(path("lies.tar"), readAll(path("whole.tar")).left(512 + 10000));
    // A central directory that says the member is empty: its CRC-32 is
    // not that of no bytes.
    pack("zip", {"-q", path("empty.zip"), "x"});
    const QString emptied = "import sys\nd = bytearray(open(sys.argv[1], 'rb').read())\n"
                            "i = d.find(b'PK\\x01\\x02')\nd[i + 24:i + 28] = bytes(4)\n"
                            "open(sys.argv[1], 'wb').write(d)";
    pack("/usr/bin/python3", {"-c", emptied, path("empty.zip")});
    pack("bzip2", {"-k", "x"});
    const QByteArray bz2 = readAll(path("src/x.bz2"));
    writeFile(path("cut.bz2"), bz2.left(bz2.size() / 2));
    // Damaged packed data inside another archive is an error of its own,
    // never its bytes read as the content.
    writeFile(path("src/cut.bz2"), bz2.left(bz2.size() / 2));
    pack("zip", {"-q", path("holds.zip"), "cut.bz2"});
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"cut.gz", "Gzip archive Error: Invalid Gzip - Archive inflate error, possibly a corrupted compressed stream."},
        {"lies.tar/x", "Tar archive Error: Invalid Tar - the data of \"x\" runs past the end of the archive"},
        {"empty.zip/x", "ZIP archive Error: Failed CRC Check"},
        {"cut.bz2", "Bzip2 archive Error: Invalid Bzip2 - the data ends before the end of its stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FZSetLastMessage(QString());
        QByteArray data;
        const int r = readPath(path(c.name), data);
        ASSERT_EQ(r, errArchive);
        EXPECT_TRUE(FZErrorText(-r, eoZipArchive).startsWith(QString::fromUtf8(c.message)))
            << FZErrorText(-r, eoZipArchive).toStdString();
    }
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpenAsFile(path("holds.zip/cut.bz2"), twReadAccess, slot), errArchive);
    EXPECT_EQ(FZErrorText(-errArchive, eoZipArchive),
              "Bzip2 archive Error: Invalid Bzip2 - the data ends before the end of its stream");
    if (slot != FZNoSlot) FZClose(slot);
}

// A path names one member or none, whatever the format: a gzip or bzip2
// file holds the one item it lists, a packed tar the tar's members, and a
// path to anything else inside it is not found, as in a zip or a tar. The
// packed tar named by itself reads as the tar.
TEST_F(ArchiveSlots, PathsToMembersThatAreNotThereAreNotFound) {
    writeFile(path("src/dir/f.txt"), "member");
    writeFile(path("src/f.txt"), "member");
    pack("zip", {"-q", "-r", path("a.zip"), "dir"});
    pack("tar", {"cf", path("t.tar"), "dir"});
    pack("tar", {"czf", path("t.tar.gz"), "dir"});
    pack("tar", {"cjf", path("t.tar.bz2"), "dir"});
    pack("gzip", {"-k", "f.txt"});
    pack("bzip2", {"-k", "f.txt"});
    QFile::rename(path("src/f.txt.gz"), path("f.txt.gz"));
    QFile::rename(path("src/f.txt.bz2"), path("f.txt.bz2"));
    const QByteArray tar = readAll(path("t.tar"));

    struct Case {
        const char* name;
        int result;
        QByteArray content;
    };
    const Case cases[] = {
        {"a.zip/dir/f.txt", 0, "member"},
        {"a.zip/dir/no.txt", errFileNotFound, {}},
        {"a.zip/dir/f.txt/deeper.txt", errFileNotFound, {}},
        {"t.tar/dir/f.txt", 0, "member"},
        {"t.tar/dir/no.txt", errFileNotFound, {}},
        {"t.tar/dir/f.txt/deeper.txt", errFileNotFound, {}},
        {"t.tar.gz", 0, tar},
        {"t.tar.gz/dir/f.txt", 0, "member"},
        {"t.tar.gz/t.tar", errFileNotFound, {}},
        {"t.tar.gz/no.txt", errFileNotFound, {}},
        {"t.tar.gz/dir/f.txt/deeper.txt", errFileNotFound, {}},
        {"t.tar.gz/no/", errPathNotFound, {}},
        {"t.tar.bz2", 0, tar},
        {"t.tar.bz2/dir/f.txt", 0, "member"},
        {"t.tar.bz2/t.tar", errFileNotFound, {}},
        {"f.txt.gz/f.txt", 0, "member"},
        {"f.txt.gz/g.txt", errFileNotFound, {}},
        {"f.txt.gz/dir/f.txt", errFileNotFound, {}},
        {"f.txt.bz2/f.txt", 0, "member"},
        {"f.txt.bz2/g.txt", errFileNotFound, {}},
        {"f.txt.bz2/dir/f.txt", errFileNotFound, {}},
    };
    for (const Case& c : cases) {
        QByteArray data;
        EXPECT_EQ(readPath(path(c.name), data), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_TRUE(data == c.content) << c.name;
        }
    }
    // The packed tar lists the tar's members, which paths name.
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("t.tar.gz/"), twGenAccess, true, slot), 0);
    EXPECT_EQ(listedNames(slot), QStringList({"dir"}));
    qint64 size = 0;
    FileTime time = 0;
    ASSERT_EQ(FZGetLastWriteTime(slot, size, time), 0);
    EXPECT_EQ(size, tar.size());
    ASSERT_EQ(FZSetPath(slot, path("t.tar.gz/DIR/F.TXT")), 0);  // names ignore case
    EXPECT_EQ(FZExists(slot), 0);
    ASSERT_EQ(FZGetLastWriteTime(slot, size, time), 0);
    EXPECT_EQ(size, 6);
    ASSERT_EQ(FZSetPath(slot, path("t.tar.gz/t.tar")), 0);
    EXPECT_EQ(FZExists(slot), errFileNotFound);
    EXPECT_EQ(FZClose(slot), 0);
}

// Archives of one tree made as users make them, named from "." (tar -C dir
// ., bsdtar --format=zip) or not, with hard and symbolic links: the root
// lists what the tree holds, and a member reads what the tree's file reads.
// A symbolic link is looked through as a local listing looks through one,
// a link to a folder listing as that folder and leading into it; a link
// that leads to no file or folder of the archive counts as itself and
// cannot be read.
TEST_F(ArchiveSlots, TreesPackedByToolsListAndReadAsTheTreeDoes) {
    const QString tree = path("tree");
    ASSERT_TRUE(tree_fixture::makeTree(tree));
    const QHash<QString, QString> links = {
        {"up.txt", "sub/../f.txt"},       {"chain.txt", "sym.txt"}, {"dangling.txt", "nothing.txt"},
        {"out.txt", "../../outside.txt"}, {"loop1", "loop2"},       {"loop2", "loop1"},
        {"subdir", "sub"},                {"sub/over", "../sub"}};
    for (auto link = links.begin(); link != links.end(); ++link)
        ASSERT_EQ(::symlink(QFile::encodeName(link.value()).constData(),
                            QFile::encodeName(tree + "/" + link.key()).constData()),
                  0);
    // A name that differs from another only in letter case is a file of
    // its own, though archive names ignore case.
    writeFile(tree + "/F.TXT", "upper case\n");
    // At an odd second: a zip's DOS time keeps even seconds only, the time
    // stamp of its extra field the second itself, as tar does.
    const qint64 odd = 1500000001;
    const timespec oddStamp[2] = {{odd, 0}, {odd, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(tree + "/f.txt").constData(), oddStamp, 0), 0);
    // Dated before 1970: tar keeps the time (zip's DOS time cannot).
    writeFile(tree + "/old.txt", "from 1965\n");
    const qint64 old = -144676799;  // 01.06.1965 12:00:01 UTC
    const timespec stamp[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(tree + "/old.txt").constData(), stamp, 0), 0);
    // Members stored twice: the later is the one there.
    writeFile(path("stale/f.txt"), "stale, replaced by the later member\n");
    const QString repeated = "import sys, warnings, zipfile\nwarnings.simplefilter('ignore')\n"
                             "old = zipfile.ZipFile(sys.argv[1])\nnew = zipfile.ZipFile(sys.argv[2], 'w')\n"
                             "new.writestr('f.txt', 'stale\\n')\n"
                             "for i in old.infolist(): new.writestr(i, old.read(i))\nnew.close()";
    struct Tool {
        const char* archive;
        const char* program;
        QStringList args;
    } tools[] = {
        {"gnu.tar", "tar", {"--format=gnu", "-cf", path("gnu.tar"), "."}},
        {"pax.tar", "tar", {"--format=posix", "-cf", path("pax.tar"), "."}},
        {"t.tar.gz", "tar", {"-czf", path("t.tar.gz"), "."}},
        {"plain.tar", "sh", {"-c", "tar -cf " + path("plain.tar") + " *"}},
        {"bsd.zip", "bsdtar", {"--format=zip", "-cf", path("bsd.zip"), "."}},
        {"info.zip", "zip", {"-qry", path("info.zip"), "."}},
        {"appended.tar", "sh", {"-c", "tar -cf " + path("appended.tar") + " -C ../stale . && tar -rf " + path("appended.tar") + " ."}},
        {"repeated.zip", "/usr/bin/python3", {"-c", repeated, path("info.zip"), path("repeated.zip")}},
    };
    QStringList names =
        QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    names.sort();
    const QString deep = tree_fixture::longPath();
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.archive);
        ASSERT_EQ(runTool(t.program, t.args, tree), 0);
        const QString root = path(t.archive) + "/";
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(root, twGenAccess, true, slot), 0);
        TFZDDir listing;
        ASSERT_EQ(FZListArchiveFolder(slot, listing), 0);
        QStringList listed;
        for (int i = 0; i < listing.Count; ++i) {
            const TFZItem& item = listing.Items[size_t(i)];
            listed << item.Name;
            const QFileInfo local(tree + "/" + item.Name);
            EXPECT_EQ(item.Link, local.isSymLink()) << item.Name.toStdString();
            if (item.Name == "old.txt" && QByteArray(t.archive).contains(".tar")) {
                EXPECT_EQ(item.Time, FZFileTimeOf(old, 0));
            }
            if (item.Name == "f.txt") {
                EXPECT_EQ(item.Time, FZFileTimeOf(odd, 0));
            }
            if (local.isDir()) {
                EXPECT_EQ(item.Attr & FZAttrDirectory, FZAttrDirectory) << item.Name.toStdString();
            } else if (local.exists()) {
                EXPECT_EQ(item.Size, local.size()) << item.Name.toStdString();
            } else {  // counts as itself: the link's text
                EXPECT_EQ(item.Size, QFile::encodeName(links.value(item.Name)).size())
                    << item.Name.toStdString();
            }
        }
        listed.sort();
        EXPECT_EQ(listed, names);
        // A linked folder is never removed: that would take its target.
        ASSERT_EQ(FZSetPath(slot, root + "subdir/"), 0);
        EXPECT_EQ(FZRemoveFolder(slot), errAccessDenied);
        EXPECT_EQ(FZClose(slot), 0);
        for (const QString& name :
             {QStringLiteral("f.txt"), QStringLiteral("F.TXT"), QStringLiteral("hard.txt"), QStringLiteral("sym.txt"),
              QStringLiteral("up.txt"), QStringLiteral("chain.txt"), QStringLiteral("empty.txt"),
              QStringLiteral("sub/s.txt"), deep, QStringLiteral("dangling.txt"),
              QStringLiteral("out.txt"), QStringLiteral("loop1"), QStringLiteral("subdir/s.txt"),
              QStringLiteral("subdir/over/s.txt")}) {
            QByteArray data;
            const int r = readPath(root + name, data);
            if (QFileInfo(tree + "/" + name).exists()) {
                EXPECT_EQ(r, 0) << name.toStdString();
                EXPECT_EQ(data, readAll(tree + "/" + name)) << name.toStdString();
            } else {
                EXPECT_EQ(r, errFileNotFound) << name.toStdString();
            }
        }
    }
}

// Every folder of a tree, listed through the archive at root ("x.tar/"):
// the tree's names, its files with their sizes; and every file reads as
// the tree's file.
void expectArchiveHoldsTree(const QString& root, const QString& tree) {
    QStringList folders{QString()};
    QDirIterator walk(tree, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        folders << QDir(tree).relativeFilePath(walk.next()) + "/";
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(root + folder, twGenAccess, true, slot), 0);
        TFZDDir listing;
        ASSERT_EQ(FZListArchiveFolder(slot, listing), 0);
        EXPECT_EQ(FZClose(slot), 0);
        QStringList listed, expected;
        for (int i = 0; i < listing.Count; ++i) {
            const TFZItem& item = listing.Items[size_t(i)];
            if (item.Name == "..") continue;
            listed << ((item.Attr & FZAttrDirectory)
                           ? item.Name + "/"
                           : item.Name + " " + QString::number(item.Size));
        }
        for (const QFileInfo& local :
             QDir(tree + "/" + folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            expected << (local.isDir() ? local.fileName() + "/"
                                       : local.fileName() + " " + QString::number(local.size()));
            if (local.isDir()) continue;
            QByteArray data;
            EXPECT_EQ(readPath(root + folder + local.fileName(), data), 0)
                << local.fileName().toStdString();
            EXPECT_EQ(data, readAll(local.filePath())) << local.fileName().toStdString();
        }
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed.join(" | ").toStdString(), expected.join(" | ").toStdString());
    }
}

// Listing every folder of an archive looks at each member a bounded number
// of times, however many folders it has: never a walk of all members for
// each folder. A packed tar listed a slot a folder, each closed before the
// next opens (as a run's steps open it), is indexed once, with its load.
TEST_F(ArchiveSlots, ListingEveryFolderLooksAtEachMemberABoundedNumberOfTimes) {
    QStringList folders{QString()};
    for (int d = 0; d < 5; ++d)
        folders << QString("d%1/").arg(d);
    for (int e = 0; e < 30; ++e) {
        const QString folder = QString("d%1/e%2/").arg(e % 5).arg(e);
        folders << folder;
        for (int f = 0; f < 8; ++f)
            writeFile(path("src/" + folder + QString("f%1.txt").arg(f)), QByteArray::number(e * f));
    }
    pack("tar", {"-czf", path("t.tar.gz"), "."});
    pack("tar", {"-cf", path("t.tar"), "."});
    pack("zip", {"-qr", path("t.zip"), "."});
    // "./" or not, the folders, the files.
    const qint64 members = 1 + 35 + 240;
    const struct Case {
        const char* archive;
        bool slotAFolder;
    } cases[] = {{"t.tar.gz", true}, {"t.tar", false}, {"t.zip", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const QString root = path(c.archive) + "/";
        const qint64 before = FZArchiveListingVisits();
        if (c.slotAFolder) {
            expectArchiveHoldsTree(root, path("src"));
        } else {
            int slot = FZNoSlot;
            ASSERT_EQ(FZOpen(root, twGenAccess, true, slot), 0);
            for (const QString& folder : folders) {
                SCOPED_TRACE(folder.toStdString());
                ASSERT_EQ(FZSetPath(slot, root + folder), 0);
                QStringList listed = listedNames(slot);
                listed.removeAll("..");
                listed.sort();
                QStringList expected =
                    QDir(path("src/" + folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                expected.sort();
                EXPECT_EQ(listed, expected);
            }
            EXPECT_EQ(FZClose(slot), 0);
        }
        // Each member once for the index, and once in its own folder's
        // listing or as the first to imply a subfolder. Walked for every
        // folder, it would be 36 times.
        const qint64 visits = FZArchiveListingVisits() - before;
        EXPECT_GT(visits, 0);
        EXPECT_LE(visits, 2 * members);
    }
}

// Names ignore case, yet "pkg/" and "PKG/" of one archive are two folders,
// each holding its own members, as they are on the disk the archive was
// made from. A name of another case still finds a member or a folder.
TEST_F(ArchiveSlots, FoldersWhoseNamesDifferInCaseAreTwoFolders) {
    writeFile(path("src/pkg/tool.py"), "abc\n");
    writeFile(path("src/pkg/a.txt"), "x\n");
    writeFile(path("src/pkg/sub/deep.txt"), "deep below pkg\n");
    writeFile(path("src/PKG/Tool.py"), "hello world, longer\n");
    writeFile(path("src/PKG/b.txt"), "yy\n");
    writeFile(path("src/PKG/SUB/Deep.txt"), "deep below PKG\n");
    writeFile(path("src/README"), "upper\n");
    writeFile(path("src/readme"), "lower case\n");
    pack("tar", {"cf", path("t.tar"), "pkg", "PKG", "README", "readme"});
    pack("tar", {"czf", path("t.tar.gz"), "PKG", "pkg", "readme", "README"});
    pack("zip", {"-qr", "-X", path("t.zip"), "pkg", "PKG", "README", "readme"});
    pack("zip", {"-qr", "-X", "-D", path("nofolders.zip"), "PKG", "pkg", "README", "readme"});
    for (const char* archive : {"t.tar", "t.tar.gz", "t.zip", "nofolders.zip"}) {
        SCOPED_TRACE(archive);
        const QString root = path(archive) + "/";
        expectArchiveHoldsTree(root, path("src"));
        // Another case finds one of them, folder by folder, the one of
        // exactly that name first: never a mix of both.
        QByteArray data;
        EXPECT_EQ(readPath(root + "pkg/SUB/DEEP.TXT", data), 0);
        EXPECT_EQ(data, "deep below pkg\n");
        EXPECT_EQ(readPath(root + "PKG/sub/deep.txt", data), 0);
        EXPECT_EQ(data, "deep below PKG\n");
        // Totals (Properties, a folder's delete) walk one folder each.
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(root, twGenAccess, true, slot), 0);
        for (const auto& [folder, bytes] :
             {std::pair{"pkg/", 4 + 2 + 15}, std::pair{"PKG/", 20 + 3 + 15}}) {
            TFZFolderTotals totals;
            ASSERT_EQ(FZRemoteFolderTotals(slot, root + folder, totals), 0) << folder;
            EXPECT_EQ(totals.Files, 3) << folder;
            EXPECT_EQ(totals.Bytes, bytes) << folder;
        }
        ASSERT_EQ(FZSetPath(slot, root + "Pkg/"), 0);
        QStringList alike = listedNames(slot);
        EXPECT_EQ(FZClose(slot), 0);
        alike.sort();
        const bool lower = alike == QStringList({"..", "a.txt", "sub", "tool.py"});
        EXPECT_TRUE(lower || alike == QStringList({"..", "SUB", "Tool.py", "b.txt"}))
            << alike.join(' ').toStdString();
        EXPECT_EQ(readPath(root + "Pkg/TOOL.PY", data), 0);
        EXPECT_EQ(data, lower ? "abc\n" : "hello world, longer\n");
    }
}

// A run of separators in a stored name is one separator, as unzip and tar
// extract it: a zip from MS-DOS with "c\\x41" holds c/x41, a tar with
// "x//y.txt" holds x/y.txt. Paths typed with doubled separators or "."
// steps name the member, as they name the file on a disk, and a member
// written through such a path is stored under the plain name.
TEST_F(ArchiveSlots, RunsOfSeparatorsAreOneSeparator) {
    const QString make =
        "import sys, io, tarfile, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "for name, data in [('a.txt', b'same'), ('c\\\\\\\\x41', b'one'), ('d\\\\e.txt', b'e'),\n"
        "                   ('f\\\\\\\\\\\\g\\\\\\\\h.txt', b'deep')]:\n"
        "    i = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)); i.create_system = 0\n"
        "    z.writestr(i, data)\n"
        "z.close()\n"
        "t = tarfile.open(sys.argv[2], 'w', format=tarfile.GNU_FORMAT)\n"
        "for name, data in [('x//y.txt', b'y'), ('./z/./w.txt', b'w'), ('q///', None), "
        "('q//r.txt', b'r')]:\n"
        "    i = tarfile.TarInfo(name); i.mtime = 1600000000\n"
        "    if data is None: i.type = tarfile.DIRTYPE; t.addfile(i)\n"
        "    else: i.size = len(data); t.addfile(i, io.BytesIO(data))\n"
        "t.close()\n";
    ASSERT_EQ(
        runTool("/usr/bin/python3", {"-c", make, path("dos.zip"), path("runs.tar")}, dir.path()),
        0);
    // What the tools extract is what the archive holds.
    QDir().mkpath(path("unzipped"));
    QDir().mkpath(path("untarred"));
    ASSERT_LE(runTool("unzip", {"-q", path("dos.zip")}, path("unzipped")), 1);  // 1: a warning
    ASSERT_EQ(runTool("tar", {"xf", path("runs.tar")}, path("untarred")), 0);
    ASSERT_TRUE(QFile::exists(path("unzipped/c/x41")));
    ASSERT_TRUE(QFile::exists(path("untarred/x/y.txt")));
    expectArchiveHoldsTree(path("dos.zip/"), path("unzipped"));
    expectArchiveHoldsTree(path("runs.tar/"), path("untarred"));

    for (const char* name :
         {"dos.zip//c/x41", "dos.zip/c//x41", "dos.zip/./c/./x41", "dos.zip///f//g/h.txt",
          "runs.tar//x//y.txt", "runs.tar/z//w.txt", "runs.tar/q//r.txt"}) {
        QByteArray data;
        EXPECT_EQ(readPath(path(name), data), 0) << name;
        EXPECT_FALSE(data.isEmpty()) << name;
        // As a file opens it: the window's and /f's way.
        int slot = FZNoSlot;
        EXPECT_EQ(FZOpenAsFile(path(name), twReadAccess, slot), 0) << name;
        if (slot != FZNoSlot) {
            EXPECT_EQ(FZClose(slot), 0) << name;
        }
    }
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("dos.zip//c//"), twGenAccess, true, slot), 0);
    EXPECT_EQ(listedNames(slot), QStringList({"..", "x41"}));
    ASSERT_EQ(FZClose(slot), 0);

    writeFile(path("src/n.txt"), "n");
    pack("zip", {"-q", path("n.zip"), "n.txt"});
    ASSERT_EQ(FZOpen(path("n.zip/"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(writeMember(slot, path("n.zip//new//./m.txt"), "written"), 0);
    ASSERT_EQ(FZSetPath(slot, path("n.zip/n.txt")), 0);
    ASSERT_EQ(FZRename(slot, path("n.zip//moved//n.txt")), 0);
    ASSERT_EQ(FZClose(slot), 0);
    EXPECT_EQ(zipNames(path("n.zip")), QStringList({"moved/n.txt", "new/m.txt"}));
}

// No member is left out of a listing or given a size it does not have:
// every archive lists and reads as the folder the standard tool extracts
// from it. Tars with names from the root (tar -P, bsdtar -P, Python's "/"
// and "//"), a member of a type no tool defines and a hard link spelled
// "d//x" list as GNU tar extracts them; zips with names from the root and
// ".." steps, from Unix and from MS-DOS, as unzip extracts them; gzip
// files whose stored name is absolute, climbs or is empty, and one of two
// members, and bzip2 streams one after another, as gzip -dc and bzip2 -dc
// unpack them. A name that lists under nothing, or a tar member named with
// a ".." step (GNU tar refuses it), makes the archive an error naming it.
TEST_F(ArchiveSlots, EveryMemberListsAsTheStandardToolsExtractIt) {
    writeFile(path("src/tree/a.txt"), "alpha\n");
    writeFile(path("src/tree/sub/b.txt"), "beta\n");
    pack("tar", {"-cPf", path("gnu-abs.tar"), path("src/tree")});
    pack("bsdtar", {"-cPf", path("bsd-abs.tar"), path("src/tree")});
    const QString make =
        "import gzip, io, sys, tarfile, zipfile\n"
        "out = sys.argv[1]\n"
        "with tarfile.open(out + '/py.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "    for name, data, kind, link in [('/abs.txt', b'abs', tarfile.REGTYPE, ''),\n"
        "            ('//twice/y.txt', b'y', tarfile.REGTYPE, ''), ('odd.bin', b'vendor data', b'Z', ''),\n"
        "            ('d/x', b'linked', tarfile.REGTYPE, ''), ('h', b'', tarfile.LNKTYPE, 'd//x'),\n"
        "            ('h2', b'', tarfile.LNKTYPE, 'd/./x')]:\n"
        "        i = tarfile.TarInfo(name); i.type = kind; i.linkname = link; i.size = len(data)\n"
        "        i.mtime = 1700000000; t.addfile(i, io.BytesIO(data))\n"
        "with tarfile.open(out + '/up.tar', 'w') as t:\n"
        "    i = tarfile.TarInfo('../up.txt'); i.size = 2; t.addfile(i, io.BytesIO(b'up'))\n"
        "def zipped(path, host, names):\n"
        "    with zipfile.ZipFile(path, 'w') as z:\n"
        "        for name in names:\n"
        "            i = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)); i.create_system = host\n"
        "            z.writestr(i, ('data of ' + name).encode())\n"
        "zipped(out + '/unix.zip', 3, ['/abs.txt', '//twice/y.txt', '../up.py', 'a/../b.txt', 'a/c/../../d.txt'])\n"
        "zipped(out + '/dos.zip', 0, ['\\\\dos.txt', '..\\\\up2.txt', '\\\\\\\\srv\\\\share\\\\s.txt'])\n"
        "zipped(out + '/dotdot.zip', 3, ['ok.txt', '..'])\n"
        "def gz(path, name, data):\n"
        "    b = io.BytesIO()\n"
        "    with gzip.GzipFile(name, 'wb', 9, b, mtime=1704067200) as g: g.write(data)\n"
        "    return b.getvalue()\n"
        "for file, name in [('abs', '/etc/abs.txt'), ('up', '../up.txt'), ('noname', '')]:\n"
        "    d = gz('', name, b'content of ' + file.encode())\n"
        "    if not name: d = d[:3] + bytes([d[3] | 8]) + d[4:10] + b'\\0' + d[10:]\n"
        "    open(out + '/' + file + '.gz', 'wb').write(d)\n"
        "open(out + '/two.gz', 'wb').write(gz('', 'two.txt', b'first\\n' * 300) + gz('', 'two.txt', b'second\\n'))\n";
    ASSERT_EQ(runTool("/usr/bin/python3", {"-c", make, dir.path()}, dir.path()), 0);
    pack("sh", {"-c", "printf 'one\\n' | bzip2 > ../two.txt.bz2 && printf 'two\\n' | bzip2 >> ../two.txt.bz2"});
    const auto extracted = [&](const QString& name, const QString& tool, const QStringList& args, int worst) {
        const QString into = path("by-" + name);
        QDir().mkpath(into);
        EXPECT_LE(runTool(tool, args + QStringList{path(name)}, into), worst) << name.toStdString();
        return into;
    };
    const struct {
        QString archive;
        QString tree;
    } shapes[] = {
        {"gnu-abs.tar", extracted("gnu-abs.tar", "tar", {"-xf"}, 0)},
        {"bsd-abs.tar", extracted("bsd-abs.tar", "tar", {"-xf"}, 0)},
        {"py.tar", extracted("py.tar", "tar", {"-xf"}, 0)},
        // 1: unzip's warnings of what it stripped.
        {"unix.zip", extracted("unix.zip", "unzip", {"-qo"}, 1)},
        {"dos.zip", extracted("dos.zip", "unzip", {"-qo"}, 1)},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.archive.toStdString());
        ASSERT_FALSE(QDir(shape.tree).isEmpty());
        expectArchiveHoldsTree(path(shape.archive + "/"), shape.tree);
    }
    const struct {
        QString file;
        QString name;
        QString tool;
    } packed[] = {{"abs.gz", "abs.txt", "gzip"},
                  {"up.gz", "up.txt", "gzip"},
                  {"noname.gz", "unknown", "gzip"},
                  {"two.gz", "two.txt", "gzip"},
                  {"two.txt.bz2", "two.txt", "bzip2"}};
    for (const auto& p : packed) {
        SCOPED_TRACE(p.file.toStdString());
        QByteArray content;
        ASSERT_EQ(runTool(p.tool, {"-dc", path(p.file)}, dir.path(), &content), 0);
        writeFile(path("by-" + p.file + "/" + p.name), content);
        expectArchiveHoldsTree(path(p.file + "/"), path("by-" + p.file));
    }
    const struct {
        const char* archive;
        const char* text;
    } refused[] = {
        {"up.tar/", "Tar archive Error: Invalid Tar - the member \"../up.txt\" is named with a \"..\" step"},
        {"dotdot.zip/", "ZIP archive Error: the member \"..\" names no file to list it under"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.archive);
        int slot = FZNoSlot;
        EXPECT_EQ(FZOpen(path(r.archive), twGenAccess, true, slot), errArchive);
        EXPECT_EQ(FZErrorText(-errArchive, eoZipArchive), QString::fromUtf8(r.text));
        if (slot != FZNoSlot) FZClose(slot);
    }
}

TEST_F(ArchiveSlots, ResourceMembersReadThroughTheSettingsInterface) {
    // As config/ reads the resource archive: one slot on the archive, each
    // member read by its path.
    writeFile(path("src/TDXIL32Flat.bin"), "strip");
    QDir().mkpath(path("bin"));
    pack("zip", {"-q", path("bin/TandexRes.zipx"), "TDXIL32Flat.bin"});
    TIniFileAdapter adapter;
    int slot = FZNoSlot;
    ASSERT_EQ(adapter.OpenLocation(path("bin/TandexRes.zipx/"), slot), 0);
    QByteArray content;
    ASSERT_EQ(adapter.ReadWholeFile(slot, path("bin/TandexRes.zipx/TDXIL32Flat.bin"), content), 0);
    EXPECT_EQ(content, "strip");
    EXPECT_EQ(adapter.ReadWholeFile(slot, path("bin/TandexRes.zipx/missing.bin"), content),
              errFileNotFound);
    EXPECT_TRUE(content.isEmpty());
    ASSERT_EQ(adapter.ReadWholeFile(slot, path("bin/TandexRes.zipx/TDXIL32Flat.bin"), content), 0);
    EXPECT_EQ(content, "strip");
    EXPECT_EQ(adapter.Close(slot), 0);
}

TEST_F(ArchiveSlots, MissingMembersEmptyArchivesAndListings) {
    writeFile(path("src/a/1.txt"), "one");
    writeFile(path("src/b/c/2.txt"), "two");
    pack("zip", {"-q", "-r", "-D", path("m.zip"), "a", "b"});
    // An empty zip: just the end record.
    writeFile(path("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    // Names that climb or start at the root: listed as unzip extracts them,
    // inside the archive's root, never left out.
    ASSERT_EQ(runTool("python3",
                      {"-c",
                       "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w');"
                       "z.writestr('../../x','evil'); z.writestr('/abs','evil');"
                       "z.writestr('ok.txt','ok'); z.close()",
                       path("evil.zip")},
                      dir.path()),
              0);

    QByteArray data;
    EXPECT_EQ(readPath(path("empty.zip/x"), data), errNotArchive);
    EXPECT_EQ(readPath(path("m.zip/x/"), data), errPathNotFound);
    EXPECT_EQ(readPath(path("m.zip/x"), data), errFileNotFound);
    EXPECT_EQ(readPath(path("none.zip/x"), data), errFileNotFound);

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("m.zip/"), twGenAccess, true, slot), 0);
    EXPECT_EQ(listedNames(slot), QStringList({"a", "b"}));
    ASSERT_EQ(FZSetPath(slot, path("m.zip/b/")), 0);
    EXPECT_EQ(listedNames(slot), QStringList({"..", "c"}));
    // A slot on a member lists the member's folder.
    ASSERT_EQ(FZSetPath(slot, path("m.zip/b/c/2.txt")), 0);
    TFZDDir listing;
    ASSERT_EQ(FZListArchiveFolder(slot, listing), 0);
    ASSERT_EQ(listing.Count, 2);
    EXPECT_EQ(listing.Items[0].Time, FileTimeNone);
    EXPECT_EQ(listing.Items[1].Name, "2.txt");
    EXPECT_EQ(listing.Items[1].Size, 3);
    EXPECT_EQ(FZExists(slot), 0);
    ASSERT_EQ(FZSetPath(slot, path("m.zip/b/nothing")), 0);
    EXPECT_EQ(FZExists(slot), errFileNotFound);
    EXPECT_EQ(FZListArchiveFolder(slot, listing), errPathNotFound);

    // A folder's time is its first member's.
    FileTime time = 0;
    qint64 attributes = 0;
    ASSERT_EQ(FZGetArchiveFolderTime(slot, path("m.zip/b/c"), time, attributes), 0);
    TFZFileInfo info;
    qint64 size = 0;
    ASSERT_EQ(FZGetPathFileTime(path("m.zip/b/c/2.txt"), size, info), 0);
    EXPECT_EQ(time, info.LastWriteTime);
    EXPECT_EQ(size, 3);
    EXPECT_NE(time, FZUnreadableTime);
    EXPECT_EQ(FZGetArchiveFolderTime(slot, path("m.zip/q"), time, attributes), errPathNotFound);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(attributes, -1);

    TFZFolderTotals totals;
    ASSERT_EQ(FZRemoteFolderTotals(slot, path("m.zip/"), totals), 0);
    EXPECT_EQ(totals.Files, 2);
    EXPECT_EQ(totals.Bytes, 6);
    EXPECT_EQ(totals.Folders, 3);
    EXPECT_EQ(FZClose(slot), 0);

    ASSERT_EQ(FZOpen(path("evil.zip/"), twGenAccess, true, slot), 0);
    EXPECT_EQ(listedNames(slot), QStringList({"x", "abs", "ok.txt"}));
    EXPECT_EQ(FZClose(slot), 0);

    EXPECT_EQ(FZCheckPath(path("m.zip/b/c/2.txt")), 0);
    EXPECT_EQ(FZCheckPath(path("m.zip/q/2.txt")), errPathNotFound);
    EXPECT_EQ(FZCheckPath(path("none.zip/x")), errFileNotFound);

    // An empty file named like an archive is the user's: looked into, it
    // stays as it was (a tar's end blocks were written into it).
    for (const QString name : {"zero.tar", "zero.tgz", "zero.zip"}) {
        writeFile(path(name), {});
        EXPECT_NE(readPath(path(name + "/x"), data), 0) << name.toStdString();
        slot = FZNoSlot;
        FZOpen(path(name + "/"), twGenAccess, true, slot);
        listedNames(slot);
        FZClose(slot);
        EXPECT_EQ(QFileInfo(path(name)).size(), 0) << name.toStdString();
    }
}

TEST_F(ArchiveSlots, ArchiveInMemoryReadsItsFirstMember) {
    writeFile(path("src/first.txt"), "first member");
    writeFile(path("src/second.txt"), "second");
    pack("zip", {"-q", path("mem.zip"), "first.txt", "second.txt"});
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpenArchiveStream(
                  std::make_unique<tandex::archive::MemoryStream>(readAll(path("mem.zip"))), true,
                  slot),
              0);
    EXPECT_EQ(FZSlotMode(slot), twReadAccess);
    QByteArray data(100, '\0');
    qint64 done = 0;
    ASSERT_EQ(FZRead(slot, data.data(), data.size(), done), 0);
    EXPECT_EQ(data.left(done), "first member");
    EXPECT_EQ(FZClose(slot), 0);

    // Not an archive: the slot stays taken until closed.
    EXPECT_NE(FZOpenArchiveStream(std::make_unique<tandex::archive::MemoryStream>("junk"), true,
                                  slot),
              0);
    EXPECT_NE(slot, FZNoSlot);
    EXPECT_EQ(FZSlotStream(slot), nullptr);
    EXPECT_EQ(FZClose(slot), 0);
}

TEST_F(ArchiveSlots, WrongPasswordIsForgottenAndAskedAgain) {
    writeFile(path("src/s.txt"), "secret text");
    pack("zip", {"-q", "-P", "right", path("p.zip"), "s.txt"});
    // A wrong password passes the one-byte check once in 256 tries and then
    // fails the member's CRC-32: the one answered here always passes it.
    QString answer;
    for (int i = 0; answer.isEmpty(); ++i) {
        const QByteArray candidate = "wrong" + QByteArray::number(i);
        tandex::archive::TArcZipArchive zip(path("p.zip"), tandex::archive::fmOpenRead);
        zip.Load();
        zip.Password = candidate;
        zip.PasswordRetries = 0;
        try {
            tandex::archive::OpenItemData(zip, *zip.ZipItem(0));
            answer = QString::fromLatin1(candidate);
        } catch (const tandex::archive::EArcZipInvalidPassword&) {
        }
    }
    QStringList prompts;
    SetPasswordPromptHook([&](const QString& prompt) {
        prompts << prompt;
        return TPasswordAnswer{ScrambleText(answer), false};
    });
    QByteArray data;
    EXPECT_EQ(readPath(path("p.zip/s.txt"), data), errArchive);
    EXPECT_EQ(FZLastMessage(), "Invalid Password");
    EXPECT_EQ(LastZipPassword(), "");
    ASSERT_FALSE(prompts.isEmpty());
    EXPECT_EQ(prompts.last(), "Zip decryption: Password required!");

    prompts.clear();
    answer = "right";
    ASSERT_EQ(readPath(path("p.zip/s.txt"), data), 0);
    EXPECT_EQ(data, "secret text");
    EXPECT_EQ(prompts, QStringList({"Zip decryption: Password required!"}));
    // Remembered for the next archive.
    EXPECT_EQ(UnscrambleText(LastZipPassword()), "right");
    prompts.clear();
    ASSERT_EQ(readPath(path("p.zip/s.txt"), data), 0);
    EXPECT_TRUE(prompts.isEmpty());

    // A cancelled prompt stops the operation.
    SetLastZipPassword(QString());
    SetPasswordPromptHook([](const QString&) { return TPasswordAnswer{QString(), true}; });
    EXPECT_NE(readPath(path("p.zip/s.txt"), data), 0);
    EXPECT_TRUE(FZResetAbort());
}

TEST_F(ArchiveSlots, NewMembersAreEncryptedWhenTheOptionsSaySo) {
    // The settings' password first; without one the user is asked.
    FZSetArchiveOptions(true, true, 1, kDefaultMasks, ScrambleText("settings"));
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("enc.zip/a.txt"), twWriteAccess, true, slot), 0);
    qint64 done = 0;
    ASSERT_EQ(FZWrite(slot, "hidden", 6, done), 0);
    EXPECT_EQ(FZClose(slot), 0);
    QByteArray out;
    EXPECT_EQ(runTool("unzip", {"-P", "settings", "-p", path("enc.zip"), "a.txt"}, dir.path(), &out),
              0);
    EXPECT_EQ(out, "hidden");
    EXPECT_NE(runTool("unzip", {"-P", "other", "-tq", path("enc.zip")}, dir.path()), 0);

    // Kept for the next archive, as an entered one would be.
    EXPECT_EQ(UnscrambleText(LastZipPassword()), "settings");
    SetLastZipPassword(QString());
    FZSetArchiveOptions(true, true, 1, kDefaultMasks, QString());
    QStringList prompts;
    SetPasswordPromptHook([&](const QString& prompt) {
        prompts << prompt;
        return TPasswordAnswer{ScrambleText("asked"), false};
    });
    ASSERT_EQ(FZOpen(path("enc2.zip/b.txt"), twWriteAccess, true, slot), 0);
    ASSERT_EQ(FZWrite(slot, "also", 4, done), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(prompts, QStringList({"Zip encryption: Password required!"}));
    EXPECT_EQ(runTool("unzip", {"-P", "asked", "-tq", path("enc2.zip")}, dir.path()), 0);
}

TEST_F(ArchiveSlots, MembersWrittenRenamedDeletedAndStamped) {
    writeFile(path("src/keep.txt"), "keep");
    writeFile(path("src/ro.txt"), "read-only");
    ::chmod(QFile::encodeName(path("src/ro.txt")).constData(), 0444);
    pack("zip", {"-q", path("w.zip"), "keep.txt", "ro.txt"});
    pack("tar", {"cf", path("w.tar"), "keep.txt"});

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("w.zip/"), twGenWrAccess, true, slot), 0);
    EXPECT_EQ(writeMember(slot, path("w.zip/ro.txt"), "x"), errAccessDenied);
    ASSERT_EQ(writeMember(slot, path("w.zip/new/n.txt"), "new member"), 0);
    // Saved at once: no deferral outside a copy run.
    EXPECT_TRUE(zipNames(path("w.zip")).contains("new/n.txt"));
    ASSERT_EQ(writeMember(slot, path("w.zip/keep.txt"), "replaced"), 0);

    ASSERT_EQ(FZSetPath(slot, path("w.zip/keep.txt")), 0);
    ASSERT_EQ(FZRename(slot, path("w.zip/kept.txt")), 0);
    ASSERT_EQ(FZSetPath(slot, path("w.zip/ro.txt")), 0);
    ASSERT_EQ(FZSetAttributes(slot, FZAttrArchive), 0);
    quint32 attributes = 0;
    ASSERT_EQ(FZGetAttributes(slot, attributes), 0);
    EXPECT_EQ(attributes & FZAttrReadOnly, 0u);
    const FileTime stamp = FZDateTimeToFileTime(QDateTime(QDate(2020, 5, 17), QTime(10, 30, 4)));
    ASSERT_EQ(FZSetFileTime(slot, 0, 0, stamp), 0);
    ASSERT_EQ(FZSetPath(slot, path("w.zip/new/n.txt")), 0);
    ASSERT_EQ(FZDelete(slot, true), 0);
    EXPECT_EQ(FZExists(slot), errFileNotFound);
    ASSERT_EQ(FZSetPath(slot, path("w.zip/made/deeper/")), 0);
    ASSERT_EQ(FZMakeFolder(slot), 0);
    EXPECT_EQ(FZClose(slot), 0);

    QByteArray out;
    EXPECT_EQ(runTool("unzip", {"-tq", path("w.zip")}, dir.path(), &out), 0) << out.toStdString();
    EXPECT_EQ(zipNames(path("w.zip")),
              QStringList({"kept.txt", "made/", "made/deeper/", "ro.txt"}));
    QByteArray data;
    ASSERT_EQ(readPath(path("w.zip/kept.txt"), data), 0);
    EXPECT_EQ(data, "replaced");
    TFZFileInfo info;
    qint64 size = 0;
    ASSERT_EQ(FZGetPathFileTime(path("w.zip/ro.txt"), size, info), 0);
    EXPECT_EQ(info.LastWriteTime, stamp);
    // A time set first thing: unzip restores it, never the one Info-ZIP's
    // time stamps held in the member's local header.
    pack("zip", {"-q", path("t.zip"), "keep.txt"});
    ASSERT_EQ(FZOpen(path("t.zip/keep.txt"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(FZSetFileTime(slot, 0, 0, stamp), 0);
    EXPECT_EQ(FZClose(slot), 0);
    ASSERT_EQ(runTool("unzip", {"-q", path("t.zip"), "-d", path("unzipped")}, dir.path()), 0);
    EXPECT_EQ(FZDateTimeToFileTime(QFileInfo(path("unzipped/keep.txt")).lastModified()), stamp);
    // Writable now.
    ASSERT_EQ(FZOpen(path("w.zip/ro.txt"), twWriteAccess, true, slot), 0);
    EXPECT_EQ(FZClose(slot), 0);

    // The other formats take the same operations.
    ASSERT_EQ(FZOpen(path("w.tar/"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(writeMember(slot, path("w.tar/added.txt"), "added"), 0);
    ASSERT_EQ(FZSetPath(slot, path("w.tar/keep.txt")), 0);
    ASSERT_EQ(FZRename(slot, path("w.tar/renamed.txt")), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(runTool("tar", {"-tvf", path("w.tar")}, dir.path(), &out), 0);
    EXPECT_TRUE(out.contains("added.txt")) << out.toStdString();
    EXPECT_TRUE(out.contains("renamed.txt")) << out.toStdString();

    for (const char* name : {"n.txt.gz", "n.txt.bz2"}) {
        ASSERT_EQ(FZOpen(path(name), twWriteAccess, true, slot), 0) << name;
        qint64 done = 0;
        ASSERT_EQ(FZWrite(slot, "packed", 6, done), 0);
        EXPECT_EQ(FZClose(slot), 0) << name;
        ASSERT_EQ(readPath(path(name), data), 0) << name;
        EXPECT_EQ(data, "packed");
    }
    EXPECT_EQ(runTool("gzip", {"-t", path("n.txt.gz")}, dir.path()), 0);
    EXPECT_EQ(runTool("bzip2", {"-t", path("n.txt.bz2")}, dir.path()), 0);

    // A packed tar takes members as its tar does and is packed anew whole;
    // the packed tar itself is no member to write.
    for (const char* name : {"w.tar.gz", "w.tar.bz2"}) {
        SCOPED_TRACE(name);
        pack("tar", {std::strstr(name, "gz") ? "czf" : "cjf", path(name), "keep.txt"});
        const QByteArray before = readAll(path(name));
        ASSERT_EQ(FZOpen(path(name), twWriteAccess, true, slot), errAccessDenied);
        EXPECT_EQ(readAll(path(name)), before);
        ASSERT_EQ(FZOpen(path(name) + "/", twGenWrAccess, true, slot), 0);
        ASSERT_EQ(writeMember(slot, path(name) + "/sub/added.txt", "added"), 0);
        EXPECT_EQ(FZClose(slot), 0);
        EXPECT_EQ(runTool("tar", {"-tf", path(name)}, dir.path(), &out), 0);
        EXPECT_EQ(out, "keep.txt\nsub/added.txt\n");
        EXPECT_EQ(runTool("tar", {"-xOf", path(name), "sub/added.txt"}, dir.path(), &out), 0);
        EXPECT_EQ(out, "added");
        ASSERT_EQ(readPath(path(name) + "/keep.txt", data), 0);
        EXPECT_EQ(data, "keep");
    }
    EXPECT_EQ(runTool("gzip", {"-t", path("w.tar.gz")}, dir.path()), 0);
    EXPECT_EQ(runTool("bzip2", {"-t", path("w.tar.bz2")}, dir.path()), 0);
}

// A slot pointed at an archive file itself ("two.zip", "two.zip/") names
// the file, whose first member stands for it only when it is read: no
// member goes, moves or is re-stamped in the file's name, in any format.
TEST_F(ArchiveSlots, TheArchiveFileItselfLendsNoMemberToChanges) {
    writeFile(path("src/a.txt"), "first");
    writeFile(path("src/b.txt"), "second");
    pack("zip", {"-q", path("two.zip"), "a.txt", "b.txt"});
    pack("tar", {"cf", path("two.tar"), "a.txt", "b.txt"});
    pack("tar", {"czf", path("two.tar.gz"), "a.txt", "b.txt"});
    pack("gzip", {"-k", "a.txt"});
    QFile::rename(path("src/a.txt.gz"), path("one.gz"));
    const FileTime stamp = FZDateTimeToFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    for (const char* name : {"two.zip", "two.tar", "two.tar.gz", "one.gz"}) {
        for (const char* tail : {"", "/"}) {
            const QString archive = path(name);
            SCOPED_TRACE(std::string(name) + tail);
            const QByteArray before = readAll(archive);
            int slot = FZNoSlot;
            ASSERT_EQ(FZOpen(archive + tail, twGenAccess, true, slot), 0);
            EXPECT_EQ(FZDelete(slot, false), errAccessDenied);
            EXPECT_EQ(FZRename(slot, archive + "/renamed.txt"), errAccessDenied);
            // A gzip file's one member is its content, which has its time.
            if (!QString(name).endsWith(".gz") || QString(name).endsWith(".tar.gz")) {
                EXPECT_EQ(FZSetFileTime(slot, 0, 0, stamp), errAccessDenied);
                EXPECT_EQ(FZSetAttributes(slot, FZAttrReadOnly), errAccessDenied);
            }
            EXPECT_EQ(FZClose(slot), 0);
            if (!QString(name).endsWith(".gz") || QString(name).endsWith(".tar.gz")) {
                EXPECT_EQ(FZOpen(archive + tail, twWriteAccess, true, slot), errAccessDenied);
                FZClose(slot);
            }
            EXPECT_EQ(readAll(archive), before);
        }
    }
}

// A gzip or bzip2 file opened as the user's file reads as its content, and
// that content written back through the file's name replaces the old one
// whole, as gzip would write it: never a second member behind the first.
TEST_F(ArchiveSlots, APackedFileWrittenThroughItsNameHoldsTheNewContentAlone) {
    writeFile(path("src/n.txt"), "old content");
    pack("gzip", {"-k", "n.txt"});
    pack("bzip2", {"-k", "n.txt"});
    for (const char* name : {"n.txt.gz", "n.txt.bz2"}) {
        SCOPED_TRACE(name);
        QFile::rename(path("src/n.txt") + QString(name).mid(5), path(name));
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpenAsFile(path(name), twGenAccess, slot), 0);
        ASSERT_EQ(writeMember(slot, path(name), "new"), 0);
        EXPECT_EQ(FZClose(slot), 0);
        QByteArray out;
        const QString tool = QString(name).endsWith(".gz") ? "gzip" : "bzip2";
        EXPECT_EQ(runTool(tool, {"-dc", path(name)}, dir.path(), &out), 0);
        EXPECT_EQ(out, "new");
    }
}

// A member written takes the data of the member its name leads to, the
// later of a name stored twice, and nothing of another: a name differing
// only in letter case is a member of its own unless names ignore case.
TEST_F(ArchiveSlots, AWrittenMemberIsTheOneItsNameLeadsTo) {
    writeFile(path("src/x"), "first");
    writeFile(path("src/README"), "read me");
    pack("tar", {"cf", path("w.tar"), "x", "README"});
    writeFile(path("src/x"), "second");
    pack("tar", {"rf", path("w.tar"), "x"});
    for (const bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase);
        const QString archive = path(ignoreCase ? "i.tar" : "s.tar");
        ASSERT_TRUE(QFile::copy(path("w.tar"), archive));
        FZSetArchiveOptions(false, ignoreCase, 1, kDefaultMasks, QString());
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(archive + "/", twGenWrAccess, true, slot), 0);
        ASSERT_EQ(writeMember(slot, archive + "/x", "third"), 0);
        ASSERT_EQ(writeMember(slot, archive + "/readme", "new"), 0);
        EXPECT_EQ(FZClose(slot), 0);
        const QString out = path(ignoreCase ? "out-i" : "out-s");
        QDir().mkpath(out);
        QByteArray listed;
        ASSERT_EQ(runTool("tar", {"-xvf", archive, "-C", out}, dir.path(), &listed), 0);
        EXPECT_EQ(readAll(out + "/x"), "third");
        if (ignoreCase) {
            EXPECT_EQ(readAll(out + "/README"), "new");
            EXPECT_FALSE(QFileInfo::exists(out + "/readme"));
        } else {
            EXPECT_EQ(readAll(out + "/README"), "read me");
            EXPECT_EQ(readAll(out + "/readme"), "new");
        }
    }
}

TEST_F(ArchiveSlots, DeferredSavesComeAtCloseOrInBatches) {
    writeFile(path("src/seed.txt"), "seed");
    pack("zip", {"-q", path("d.zip"), "seed.txt"});
    const QByteArray before = readAll(path("d.zip"));

    DeferArchiveSave().store(true);
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("d.zip/"), twGenWrAccess, true, slot), 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(writeMember(slot, path(QString("d.zip/f%1.txt").arg(i)), "data"), 0) << i;
    EXPECT_EQ(readAll(path("d.zip")), before);
    EXPECT_EQ(ArchiveWriteState().load(), 2);
    EXPECT_GT(FZArchivePendingBytes(slot), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_FALSE(DeferArchiveSave().load());
    EXPECT_EQ(zipNames(path("d.zip")).size(), 21);

    // A machine short of memory saves at every eighth member.
    FZSetMemoryLoadSource([] { return 81; });
    DeferArchiveSave().store(true);
    ASSERT_EQ(FZOpen(path("e.zip/"), twGenWrAccess, true, slot), 0);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(writeMember(slot, path(QString("e.zip/f%1.txt").arg(i)), "data"), 0) << i;
    EXPECT_EQ(zipNames(path("e.zip")).size(), 7);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(zipNames(path("e.zip")).size(), 8);

    // So does one with more than the threshold pending.
    FZSetMemoryLoadSource([] { return 10; });
    FZSetArchiveSaveThreshold(10);
    DeferArchiveSave().store(true);
    ASSERT_EQ(FZOpen(path("g.zip/"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(writeMember(slot, path("g.zip/a.txt"), "more than ten bytes"), 0);
    ASSERT_EQ(writeMember(slot, path("g.zip/b.txt"), "x"), 0);
    EXPECT_EQ(zipNames(path("g.zip")), QStringList({"a.txt"}));
    EXPECT_EQ(FZClose(slot), 0);

    // A save that fails at close is the close's result; the old archive stays.
    DeferArchiveSave().store(true);
    ASSERT_EQ(FZOpen(path("d.zip/"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(writeMember(slot, path("d.zip/late.txt"), "late"), 0);
    ::chmod(QFile::encodeName(path("d.zip")).constData(), 0444);
    EXPECT_NE(FZClose(slot), 0);
    ::chmod(QFile::encodeName(path("d.zip")).constData(), 0644);
    EXPECT_EQ(zipNames(path("d.zip")).size(), 21);
    EXPECT_EQ(runTool("unzip", {"-tq", path("d.zip")}, dir.path()), 0);
}

// The copy window and the copy's reader go by the write state: it holds
// while an archive is written and drops back once it is not.
TEST_F(ArchiveSlots, TheWriteStateHoldsOnlyWhileAnArchiveIsWritten) {
    writeFile(path("src/a.txt"), "member");
    pack("zip", {"-q", path("r.zip"), "a.txt"});
    ArchiveWriteState().store(0);
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("r.zip/a.txt"), twReadAccess, true, slot), 0);
    EXPECT_EQ(ArchiveWriteState().load(), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(ArchiveWriteState().load(), 0);

    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "saved at the close" : "saved with each member");
        DeferArchiveSave().store(deferred);
        std::vector<int> seen;  // the state whenever the save moved on
        ASSERT_EQ(FZOpen(path("r.zip/"), twGenWrAccess, true, slot), 0);
        EXPECT_EQ(ArchiveWriteState().load(), 0);
        FZSetArchiveProgress(slot, [&seen](qint64) { seen.push_back(ArchiveWriteState().load()); });
        const QString name = deferred ? "r.zip/deferred.bin" : "r.zip/direct.bin";
        ASSERT_EQ(writeMember(slot, path(name), QByteArray(200000, 'x')), 0);
        EXPECT_EQ(ArchiveWriteState().load(), deferred ? 2 : 0);
        EXPECT_EQ(seen.empty(), deferred);
        EXPECT_EQ(FZClose(slot), 0);
        EXPECT_EQ(ArchiveWriteState().load(), 0);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
    }
    EXPECT_EQ(zipNames(path("r.zip")), QStringList({"a.txt", "deferred.bin", "direct.bin"}));
}

// A member whose unpacking the user cancels (its progress hook stands for
// the window's Cancel) is a cancelled read, never an archive error that a
// caller would log, ask about or retry.
TEST_F(ArchiveSlots, AnUnpackTheUserCancelsIsACancelledRead) {
    QByteArray big(4 << 20, '\0');
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 253);
    writeFile(path("src/big.bin"), big);
    pack("zip", {"-q", path("big.zip"), "big.bin"});
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("big.zip/"), twReadAccess, true, slot), 0);
    int calls = 0;
    FZSetArchiveProgress(slot, [&calls](qint64) {
        if (++calls == 1) FZAbortAll();
    });
    EXPECT_EQ(FZReopen(slot, path("big.zip/big.bin"), twReadAccess), errUserAborted);
    EXPECT_GE(calls, 1);
    FZResetAbort();
    EXPECT_EQ(FZClose(slot), 0);
}

TEST_F(ArchiveSlots, AbortedStoreIsReportedAndNothingIsStored) {
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("ab.zip/"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(FZReopen(slot, path("ab.zip/x.txt"), twWriteAccess), 0);
    qint64 done = 0;
    ASSERT_EQ(FZWrite(slot, "abc", 3, done), 0);
    FZAbortAll();
    EXPECT_EQ(FZCloseFile(slot), errUserAborted);
    FZResetAbort();
    EXPECT_EQ(FZClose(slot), 0);
    // The archive the slot created stays empty and is not left behind.
    EXPECT_FALSE(QFileInfo::exists(path("ab.zip")));
}

TEST_F(ArchiveSlots, BackupsOfMembers) {
    writeFile(path("src/f.txt"), "old");
    pack("zip", {"-q", path("b.zip"), "f.txt"});
    TAppSettings& s = AppSettings();
    s.BKBeforeSave = true;
    s.BKUseSequence = true;
    s.BKUseFolder = false;
    s.BKArcEnable = true;
    s.BKUseArcFolder = false;

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("b.zip/f.txt"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(FZMakeBackup(slot, nullptr, nullptr, AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(zipNames(path("b.zip")), QStringList({"f.txt.~1~"}));

    writeFile(path("src/f.txt"), "newer");
    pack("zip", {"-q", path("b.zip"), "f.txt"});
    s.BKUseArcFolder = true;
    s.BKArcFolder = path("arcbak");
    QDir().mkpath(path("arcbak"));
    ASSERT_EQ(FZOpen(path("b.zip/f.txt"), twGenWrAccess, true, slot), 0);
    ASSERT_EQ(FZMakeBackup(slot, nullptr, nullptr, AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(readAll(path("arcbak/f.txt.~1~")), "newer");
    EXPECT_EQ(zipNames(path("b.zip")), QStringList({"f.txt", "f.txt.~1~"}));

    QString local;
    ASSERT_EQ(FZOpen(path("b.zip/f.txt"), twGenAccess, true, slot), 0);
    ASSERT_EQ(FZDownloadToFile(slot, path("copy.txt")), 0);
    EXPECT_EQ(readAll(path("copy.txt")), "newer");
    EXPECT_EQ(FZClose(slot), 0);
}

}  // namespace

namespace {

// Lines with a running number: compressible, yet no two blocks alike.
QByteArray numberedLines(qint64 bytes) {
    QByteArray data(bytes, '\n');
    char line[32];
    for (qint64 at = 0, n = 0; at < bytes; at += 16, ++n) {
        std::snprintf(line, sizeof line, "%015lld\n", static_cast<long long>(n));
        std::memcpy(data.data() + at, line, size_t(std::min<qint64>(16, bytes - at)));
    }
    return data;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

TEST_F(ArchiveSlots, HugeMemberReadsBackThroughTheSwapFile) {
    const QByteArray content = numberedLines(qint64(100) << 20);
    writeFile(path("src/big.txt"), content);
    pack("zip", {"-q", "-1", path("big.zip"), "big.txt"});
    QFile::remove(path("src/big.txt"));

    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("big.zip/big.txt"), twReadAccess, true, slot), 0);
    TFZMemStream* stream = FZSlotStream(slot);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->spilled());
    // The swap file has no name: a program killed now leaves nothing.
    EXPECT_TRUE(filesIn(path("tmp")).isEmpty());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buf(1 << 20, '\0');
    qint64 total = 0;
    for (;;) {
        qint64 done = 0;
        ASSERT_EQ(FZRead(slot, buf.data(), buf.size(), done), 0);
        if (done == 0) break;
        hash.addData(QByteArrayView(buf.constData(), done));
        total += done;
    }
    EXPECT_EQ(total, content.size());
    EXPECT_EQ(hash.result(), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    // The temporary copy reads through the stream as well.
    QString copy;
    ASSERT_EQ(FZSaveToTempFile(slot, false, QString(), copy), 0);
    EXPECT_EQ(QFileInfo(copy).size(), content.size());
    QFile::remove(copy);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_TRUE(filesIn(path("tmp")).isEmpty());
}

}  // namespace

namespace {

// Runs one case of ArchiveChild.Run in a child process on the test's folder;
// its output.
QString runChild(const QString& what, const QString& folder, bool& passed) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TANDEX_ARCHIVE_CHILD", what);
    env.insert("TANDEX_ARCHIVE_CHILD_DIR", folder);
    child.setProcessEnvironment(env);
    child.start(QString::fromLocal8Bit(self, n > 0 ? n : 0), {"--gtest_filter=ArchiveChild.Run"});
    const bool finished = child.waitForFinished(120000);
    const QString output =
        QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
             output.contains("[  PASSED  ] 1 test");
    return output;
}

void limit(int resource, qint64 bytes) {
    struct rlimit value {rlim_t(bytes), rlim_t(bytes)};
    ASSERT_EQ(::setrlimit(resource, &value), 0);
}

}  // namespace

// The cases that need limits on the whole process, run by the tests below.
TEST(ArchiveChild, Run) {
    const QString what = qEnvironmentVariable("TANDEX_ARCHIVE_CHILD");
    const QString folder = qEnvironmentVariable("TANDEX_ARCHIVE_CHILD_DIR");
    if (what.isEmpty()) GTEST_SKIP() << "run by the ArchiveSlots tests in a child";
    // A write past the size limit fails with EFBIG instead of ending the
    // process.
    ::signal(SIGXFSZ, SIG_IGN);
    QString previous;
    FZSetTempFolder(folder + "/tmp", previous);
    if (what == "bomb") {
        limit(RLIMIT_AS, qint64(1536) << 20);
        limit(RLIMIT_FSIZE, qint64(1) << 30);
        int slot = FZNoSlot;
        const int r = FZOpen(folder + "/bomb.gz", twReadAccess, true, slot);
        EXPECT_NE(r, 0);
        EXPECT_EQ(slot, FZNoSlot);
    } else if (what == "store") {
        // The compressed member cannot be parked on disk: the item fails
        // inside the save, which itself completes.
        limit(RLIMIT_FSIZE, qint64(2) << 20);
        QByteArray noise(12 << 20, '\0');
        for (char& c : noise)
            c = char(std::rand());
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(folder + "/s.zip/", twGenWrAccess, true, slot), 0);
        ASSERT_EQ(writeMember(slot, folder + "/s.zip/noise.bin", "small"), 0);
        // A replacement that fails keeps the member at its old data, which
        // must not pass for the new data stored.
        EXPECT_NE(writeMember(slot, folder + "/s.zip/noise.bin", noise), 0);
        EXPECT_NE(writeMember(slot, folder + "/s.zip/new.bin", noise), 0);
        EXPECT_EQ(FZClose(slot), 0);
        QByteArray data;
        EXPECT_EQ(readPath(folder + "/s.zip/noise.bin", data), 0);
        EXPECT_EQ(data, "small");
    }
    EXPECT_TRUE(filesIn(folder + "/tmp").isEmpty()) << filesIn(folder + "/tmp").join(' ').toStdString();
}

TEST_F(ArchiveSlots, MemberThatFailsInTheSaveIsNotReportedStored) {
    QDir().mkpath(path("tmp"));
    bool passed = false;
    const QString output = runChild("store", dir.path(), passed);
    EXPECT_TRUE(passed) << output.toStdString();
    EXPECT_EQ(zipNames(path("s.zip")), QStringList({"noise.bin"}));
}

TEST_F(ArchiveSlots, DecompressionBombEndsWithAnErrorCode) {
#ifndef NDEBUG
    GTEST_SKIP() << "release builds only: the sanitizers reserve more address space than allowed";
#endif
    // 8 GiB of zeros in about 8 MB: one compressed MiB, flushed so that it
    // repeats byte for byte. The trailer is never reached.
    ASSERT_EQ(runTool("python3",
                      {"-c",
                       "import zlib,sys\n"
                       "c=zlib.compressobj(9,zlib.DEFLATED,-15)\n"
                       "z=bytes(1<<20)\n"
                       "first=c.compress(z)+c.flush(zlib.Z_FULL_FLUSH)\n"
                       "again=c.compress(z)+c.flush(zlib.Z_FULL_FLUSH)\n"
                       "f=open(sys.argv[1],'wb')\n"
                       "f.write(b'\\x1f\\x8b\\x08\\x00\\x00\\x00\\x00\\x00\\x00\\x03'+first)\n"
                       "for i in range(8191): f.write(again)\n"
                       "f.write(c.flush()+bytes(8))\n",
                       path("bomb.gz")},
                      dir.path()),
              0);
    EXPECT_LT(QFileInfo(path("bomb.gz")).size(), qint64(12) << 20);
    QDir().mkpath(path("tmp"));
    bool passed = false;
    const QString output = runChild("bomb", dir.path(), passed);
    EXPECT_TRUE(passed) << output.toStdString();
    EXPECT_TRUE(filesIn(path("tmp")).isEmpty());
}
