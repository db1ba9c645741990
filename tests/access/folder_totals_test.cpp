/*
 * Checks the folder totals, which count files, folders and bytes of a tree, and record the root
 * folder's own time and attributes. The local walk is tested on a small fixture tree, with
 * symlinks, an unreadable folder, a missing path and an abort. A tree 2000 levels deep is walked
 * in a child process on a small stack. The remote walk goes through a fake kind handler that
 * serves listings from a map keyed by folder path. CountingPump registers itself as the event pump
 * while it lives. This lets tests count the walk's calls and abort it at a chosen call.
 */
#include "access/folder_totals.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "config/services.h"

#include "tests/access/as_nobody.h"
#include "tests/config/child_run.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>

using namespace tandex::access;
namespace config = tandex::config;

namespace {

// Parent folders are created first, so nested fixture paths need no separate mkdir.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, 'x'));
}

void link(const QString& target, const QString& name) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()),
              0);
}

// Registration in the constructor and removal in the destructor tie the pump to the test's scope.
// abortAt counts from 1, and 0 means never abort.
struct CountingPump : config::EventPump {
    CountingPump() { config::setEventPump(this); }
    ~CountingPump() override { config::setEventPump(nullptr); }
    void processEvents() override {
        ++calls;
        if (abortAt && calls == abortAt) FZAbortAll();
    }
    int calls = 0;
    int abortAt = 0;
};

class FolderTotals : public ::testing::Test {
protected:
    // The root folder itself is not counted, so the fixture gives 3 files, 2 folders (.git and
    // .git/sub) and 60 bytes.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // {a.txt 10 B, .git/x 20 B, .git/sub/y 30 B}
        writeFile(path("tree/a.txt"), 10);
        writeFile(path("tree/.git/x"), 20);
        writeFile(path("tree/.git/sub/y"), 30);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(FolderTotals, CountsEverythingInsideHiddenFolders) {
    // The second entry of the array is the modification time. The walk reports it for the root,
    // converted to ticks.
    const timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("tree")).constData(), times, 0), 0);
    CountingPump pump;
    TFZFolderTotals t;
    EXPECT_EQ(FZLocalFolderTotals(path("tree/"), t), 0);
    EXPECT_EQ(t.Files, 3);
    EXPECT_EQ(t.Folders, 2);
    EXPECT_EQ(t.Bytes, 60);
    EXPECT_EQ(t.Attributes, FZAttrDirectory);
    // Adding the offset moves Unix seconds to the FileTime epoch, and multiplying by 10,000,000
    // turns them into ticks.
    EXPECT_EQ(t.LastWriteTime, (1300000000ull + 11644473600ull) * 10000000ull);
    EXPECT_NE(t.CreationTime, 0u);
    // The pump runs once per folder walked, root included: tree, .git and .git/sub.
    EXPECT_EQ(pump.calls, 3);  // once per folder
}

TEST_F(FolderTotals, FollowsLinksButNotIntoLoops) {
    writeFile(path("outside/o1"), 100);
    writeFile(path("outside/deeper/o2"), 200);
    writeFile(path("target.bin"), 1000);
    link(path("outside"), path("tree/out-link"));          // folder outside: followed
    link(path("target.bin"), path("tree/file-link"));      // file: its target's size
    link(path("tree"), path("tree/.git/sub/up"));          // ancestor: not entered or counted
    link(path("missing"), path("tree/dangling"));          // the link's own size
    link("sub", path("tree/.git/sub-again"));              // same folder twice, no loop
    // The size of a dangling link is the length of the path it points to.
    const qint64 danglingSize = QFile::encodeName(path("missing")).size();
    TFZFolderTotals t;
    EXPECT_EQ(FZLocalFolderTotals(path("tree"), t), 0);
    // a.txt x y, o1 o2, file-link, dangling, and y again through sub-again
    EXPECT_EQ(t.Files, 3 + 2 + 1 + 1 + 1);
    // The fixture's two folders, out-link and deeper, and sub-again. The link up to the ancestor
    // adds nothing.
    EXPECT_EQ(t.Folders, 2 + 2 + 1);
    EXPECT_EQ(t.Bytes, 60 + 300 + 1000 + danglingSize + 30);
}

TEST_F(FolderTotals, AnUnreadableFolderGivesItsErrorAndTheRestIsCounted) {
    // Root would ignore the mode-0 folder, so the test runs as nobody instead.
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    writeFile(path("tree/locked/hidden.txt"), 5);
    ::chmod(QFile::encodeName(path("tree/locked")).constData(), 0);
    TFZFolderTotals t;
    EXPECT_EQ(FZLocalFolderTotals(path("tree"), t), errAccessDenied);
    ::chmod(QFile::encodeName(path("tree/locked")).constData(), 0700);
    EXPECT_EQ(t.Files, 3);
    EXPECT_EQ(t.Folders, 3);
    EXPECT_EQ(t.Bytes, 60);
}

TEST_F(FolderTotals, MissingFolderAndAbort) {
    TFZFolderTotals t;
    // Files reading 0 shows that the totals are reset even when the path is missing.
    EXPECT_EQ(FZLocalFolderTotals(path("none"), t), errPathNotFound);
    EXPECT_EQ(t.Files, 0);
    EXPECT_EQ(FZLocalFolderTotals("//no-such-host/share/dir", t), errShareNotFound);

    // An abort from inside the walk stops it; the next walk starts afresh.
    CountingPump pump;
    pump.abortAt = 1;
    // Aborting at the first pump call, on the root, leaves zero totals and still returns 0.
    EXPECT_EQ(FZLocalFolderTotals(path("tree"), t), 0);
    EXPECT_EQ(t.Files + t.Folders, 0);
    pump.abortAt = 0;
    EXPECT_EQ(FZLocalFolderTotals(path("tree"), t), 0);
    EXPECT_EQ(t.Files, 3);
}

// A tree thousands of folders deep is counted whole on a thread whose
// stack a walk that recursed a level at a time would overrun (in a child
// process, which such an overrun ends).
TEST_F(FolderTotals, ATreeDeeperThanTheStackIsCountedWhole) {
    constexpr int kDepth = 2000;
    QDir().mkpath(path("deep"));
    int fd = ::open(QFile::encodeName(path("deep")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Each level is made relative to the previous folder's descriptor. This avoids a path of
    // thousands of characters, since every level adds "d/". It also leaves one file "f" of one
    // byte per level.
    for (int level = 0; level < kDepth; ++level) {
        const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "f", 1), 1);
        ::close(file);
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
    }
    ::close(fd);
    const int code = tandex::testing::RunInChild([&] {
        tandex::testing::OpenFilesUpToTheHardLimit();
        TFZFolderTotals t;
        int r = -1;
        // The walk runs on a 128 KiB stack. The child returns 2 if that stack could not be set up,
        // 1 on wrong totals and 0 when every count equals kDepth.
        if (!tandex::testing::RunOnStack(128 << 10, [&] { r = FZLocalFolderTotals(path("deep"), t); })) return 2;
        return r == 0 && t.Folders == kDepth && t.Files == kDepth && t.Bytes == kDepth ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

// A remote tree served from a table of listings, keyed by folder path.
struct FakeLister : TFZKindHandler {
    std::map<QString, std::vector<TFZItem>> folders;
    QStringList listed;
    int connect(int, TFZAccessMode) override { return 0; }
    int fetch(int, TFZMemStream&) override { return 0; }
    int store(int, TFZMemStream&) override { return 0; }
    int release(int) override { return 0; }
    // The slot's current path is the key, so the walk must point the slot at each folder before it
    // lists it. Unknown folders fail with 12003.
    int listFolder(int slot, TFZDDir& listing) override {
        const QString at = FZSlotPath(slot);
        listed << at;
        const auto it = folders.find(at);
        if (it == folders.end()) return 12003;
        listing.Items = it->second;
        // Spare entries past Count must not be read.
        listing.Items.push_back({"spare", 999, 0, 0, 0});
        listing.Count = int(it->second.size());
        return 0;
    }
};

TEST(RemoteFolderTotals, WalksTheKindsListings) {
    FakeLister ftp;
    const FileTime when = 133000000000000000ull;
    const QString root = "ftp://u@h/pub/";
    // The ".." entry carries the time that ends up as the tree's LastWriteTime. "." is not counted
    // as a folder.
    ftp.folders[root] = {{"..", 0, 0, when, FZAttrDirectory},
                         {"a.txt", 10, 0, 0, 0},
                         {"docs", 0, 0, 0, FZAttrDirectory},
                         {"broken", 0, 0, 0, FZAttrDirectory},
                         {".", 0, 0, 0, FZAttrDirectory}};
    ftp.folders[root + "docs/"] = {{"b.txt", 20, 0, 0, 0}, {"deep", 0, 0, 0, FZAttrDirectory}};
    ftp.folders[root + "docs/deep/"] = {{"c.txt", 30, 0, 0, 0}};
    FZSetKindHandler(akFtp, &ftp);
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen("ftp://u@h/pub/file.txt", twGenAccess, false, slot), 0);

    // The walk goes on past a folder that cannot be listed, and its failure
    // is the result: totals short of it never pass for the tree's.
    TFZFolderTotals t;
    // Without a trailing slash the root still matches the "pub/" key, so the walk adds the slash.
    EXPECT_EQ(FZRemoteFolderTotals(slot, "ftp://u@h/pub", t), 12003);
    EXPECT_EQ(t.Files, 3);
    EXPECT_EQ(t.Bytes, 60);
    EXPECT_EQ(t.Folders, 2);  // docs and deep; "broken" could not be listed
    EXPECT_EQ(t.LastWriteTime, when);
    EXPECT_EQ(t.Attributes, FZAttrDirectory);
    EXPECT_TRUE(ftp.listed.contains(root + "broken/"));
    // After the walk the slot is back on the path it was opened with.
    EXPECT_EQ(FZSlotPath(slot), "ftp://u@h/pub/file.txt");
    ftp.folders.erase(root + "broken/");
    ftp.folders[root] = {{"..", 0, 0, when, FZAttrDirectory}, {"a.txt", 10, 0, 0, 0}};
    EXPECT_EQ(FZRemoteFolderTotals(slot, "ftp://u@h/pub", t), 0);
    EXPECT_EQ(t.Files, 1);

    EXPECT_EQ(FZRemoteFolderTotals(slot, "ftp://u@h/none/", t), 12003);
    // When the root itself cannot be listed, Folders is set to -1.
    EXPECT_EQ(t.Folders, -1);
    FZClose(slot);

    ASSERT_EQ(FZOpen("/tmp/local.txt", twGenAccess, false, slot), 0);
    // A slot on a local path is refused by the remote walk with errInvalidPath.
    EXPECT_EQ(FZRemoteFolderTotals(slot, "/tmp/", t), errInvalidPath);
    FZClose(slot);
    FZSetKindHandler(akFtp, nullptr);
}

}  // namespace
