#include "access/archive_paths.h"

#include "access/archive_options.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

using namespace tandex::access;

namespace {

const char* const kDefaultMasks = "*.zip;*.zipx;*.jar;*.tar;*.gz";

TEST(ArchivePaths, FindsArchivesInPaths) {
    FZSetArchiveOptions(false, true, 1, kDefaultMasks, QString());
    // "@" stands for a folder holding folders named like archives.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("x.tar/in.zip_dir") && QDir(dir.path()).mkpath("d.zip"));
    struct Case {
        const char* path;
        bool found;
        int depth, index;
        const char* file;
        const char* inner;
        bool member;
    };
    const Case cases[] = {
        {"/d/A.ZIP/sub/f.txt", true, 1, 0, "/d/A.ZIP", "/sub/f.txt", true},
        {"/d/a.zip.old", false, 0, -1, "", "", false},
        {"/d/a.zip/b.tar/c", true, 2, 0, "/d/a.zip", "/b.tar/c", true},
        // Every occurrence counts, not only the first.
        {"/d/a.zip_old/b.zip/x", true, 1, 0, "/d/a.zip_old/b.zip", "/x", true},
        // A path that ends at the archive file names the file itself.
        {"/d/x.gz", true, 1, 4, "/d/x.gz", "", false},
        {"/d/two.ZIP", true, 1, 0, "/d/two.ZIP", "", false},
        {"/d/two.zip/", true, 1, 0, "/d/two.zip", "/", false},
        {"/d/two.zip/.//", true, 1, 0, "/d/two.zip", "/.//", false},
        {"/d/two.zip/./m", true, 1, 0, "/d/two.zip", "/./m", true},
        {"/d/two.zip/.m", true, 1, 0, "/d/two.zip", "/.m", true},
        // Inside an archive "\\" is a character of a member's name.
        {"/d/two.zip/\\", true, 1, 0, "/d/two.zip", "/\\", true},
        {"/d/lib.jar/META-INF/x", true, 1, 2, "/d/lib.jar", "/META-INF/x", true},
        // "\" is part of a local name: it does not end the archive's name.
        {"/d/a.zip\\x", false, 0, -1, "", "", false},
        // The nearest end wins, whatever the list order.
        {"/d/a.tar/b.zip", true, 2, 3, "/d/a.tar", "/b.zip", true},
        // A folder on disk is a folder, whatever its name; an archive
        // below it is found.
        {"@/x.tar", false, 0, -1, "", "", false},
        {"@/x.tar/in.zip_dir/f.txt", false, 0, -1, "", "", false},
        {"@/d.zip/a.tar/f.gz", true, 2, 3, "@/d.zip/a.tar", "/f.gz", true},
        {"@/d.zip/a.tar", true, 1, 3, "@/d.zip/a.tar", "", false},
    };
    const auto rooted = [&dir](const char* text) { return QString::fromUtf8(text).replace("@", dir.path()); };
    for (const Case& c : cases) {
        const QString path = rooted(c.path);
        EXPECT_EQ(FZFindArchiveInPath(path, 0), c.found) << c.path;
        EXPECT_EQ(FZArchiveDepth(), c.depth) << c.path;
        EXPECT_EQ(FZArchiveExtIndex(), c.index) << c.path;
        QString file, inner;
        FZArchiveFilePath(path, file);
        FZArchiveInnerPath(path, inner);
        EXPECT_EQ(file, rooted(c.file)) << c.path;
        EXPECT_EQ(inner, c.inner) << c.path;
        EXPECT_EQ(FZPathNamesMember(path), c.member) << c.path;
    }
    // Mode 1 looks at the end of the path only.
    EXPECT_TRUE(FZFindArchiveInPath("/d/A.TAR", 1));
    EXPECT_EQ(FZArchiveExtIndex(), 3);
    EXPECT_FALSE(FZFindArchiveInPath("/d/a.zip/x", 1));

    EXPECT_TRUE(FZIsInsideArchive("/d/a.zip/x"));
    EXPECT_FALSE(FZIsInsideArchive("/d/a.zip/"));
    EXPECT_TRUE(FZIsArchiveFile("/d/B.Jar"));
    EXPECT_FALSE(FZIsArchiveFile("/d/b.jar.txt"));

    FZSetArchiveOptions(false, true, 1, "*.zip;*.bz2", QString());
    EXPECT_TRUE(FZFindArchiveInPath("/d/f.txt.bz2", 0));
    EXPECT_FALSE(FZFindArchiveInPath("/d/a.tar/x", 0));
    FZSetArchiveOptions(false, true, 1, kDefaultMasks, QString());
}

TEST(ArchivePaths, EachThreadKeepsItsOwnResults) {
    FZSetArchiveOptions(false, true, 1, kDefaultMasks, QString());
    std::atomic<int> wrong{0};
    auto run = [&wrong](const QString& path, int depth, int index) {
        for (int i = 0; i < 2000; ++i) {
            FZFindArchiveInPath(path, 0);
            std::this_thread::yield();
            if (FZArchiveDepth() != depth || FZArchiveExtIndex() != index) ++wrong;
        }
    };
    std::thread a(run, QStringLiteral("/d/a.zip/b.tar/c"), 2, 0);
    std::thread b(run, QStringLiteral("/d/x.gz"), 1, 4);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
