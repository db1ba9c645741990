/*
 * Tests two guards for writing archive members to disk: MemberRelativePath turns a stored name
 * into a path relative to the target folder or rejects it, and MemberTargetPath joins that path to
 * a folder. It also tests that TReplacingFile changes its target only on Commit, keeps the
 * target's mode, and writes through a symbolic link.
 */
#include "archive/local_targets.h"

#include "codec_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace codec_test;

namespace {

TEST(LocalTargetsTest, MemberNamesStayInsideTheTargetFolder) {
    struct Case {
        QString stored;
        std::optional<QString> relative;
    };
    // In this table, leading slashes and "." and ".." segments are dropped and repeated slashes
    // collapse. A name left empty, or holding a NUL, newline or DEL character, yields no path.
    const Case cases[] = {
        {"a/b.txt", QString("a/b.txt")},
        // "\" is a character of a Linux name: one file, in the folder.
        {"a\\b.txt", QString("a\\b.txt")},
        {"..\\..\\x", QString("..\\..\\x")},
        {"/etc/passwd", QString("etc/passwd")},
        {"../../x", QString("x")},
        {"a/../../b", QString("a/b")},
        {"./a//b/./", QString("a/b")},
        {"\\\\host\\share\\f", QString("\\\\host\\share\\f")},
        {"..", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {QString("a") + QChar(0) + "b", std::nullopt},
        {"line\nbreak", std::nullopt},
        {QString("del") + QChar(0x7F), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberRelativePath(c.stored), c.relative) << c.stored.toStdString();
    // The join drops "..", so "../evil" still lands inside /tmp/out. A trailing slash on the
    // folder gives no double slash.
    EXPECT_EQ(MemberTargetPath("/tmp/out", "../evil"), QString("/tmp/out/evil"));
    EXPECT_EQ(MemberTargetPath("/tmp/out/", "ok"), QString("/tmp/out/ok"));
}

TEST(LocalTargetsTest, ReplacingFileTouchesTheTargetOnlyOnCommit) {
    QTemporaryDir dir;
    const QString target = dir.filePath("t");
    ASSERT_TRUE(writeFile(target, "old"));
    // The unusual mode 0604 lets the later stat show that Commit keeps the target's permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0604), 0);
    {
        TReplacingFile file(target);
        file.Data().WriteBuffer("new", 3);
    }  // abandoned
    EXPECT_EQ(readFile(target), "old");
    // The abandoned write leaves no extra file beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t"});
    {
        TReplacingFile file(target);
        file.Data().WriteBuffer("new", 3);
        file.Commit();
    }
    EXPECT_EQ(readFile(target), "new");
    struct stat st {};
    ::stat(QFile::encodeName(target).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A link as target: the file it names is replaced, the link stays.
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(target, link));
    {
        TReplacingFile file(link);
        file.Data().WriteBuffer("via link", 8);
        file.Commit();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), "via link");
    // A target in a folder that does not exist fails at construction, before any data is written.
    EXPECT_THROW(TReplacingFile(dir.filePath("missing/dir/f")), FileCreateError);
}

}  // namespace
