// The command line on files past the row limit: the verdict must come from
// the whole files, never "equal" for differences the rows do not reach.
// The files are hundreds of MB (sparse or written in one stream) and the
// program holds millions of rows, so this runs alone.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/app/batch_child.h"

namespace {

using namespace tandex::testing;

class BatchLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        QDir(tmp_.path()).mkpath(QStringLiteral("cfg"));
    }
    ChildResult run(const QStringList& args) { return runTandex(tmp_.path(), args, tmp_.filePath("cfg")); }
    QString path(const char* name) const { return tmp_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir tmp_;
};

TEST_F(BatchLimit, BinaryPairDifferingBehindTheRowsIsDifferent) {
    // 120 MB of zeros each, only the last bytes written: at 16 bytes a row
    // the rows end at 96 MB.
    for (const auto& [name, last] : {std::pair{"z1", 'a'}, std::pair{"z2", 'b'}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(120000000 - 1));
        ASSERT_TRUE(f.seek(120000000 - 1));
        ASSERT_EQ(f.write(&last, 1), 1);
    }
    const ChildResult r = run({"/f", "z1", "z2"});
    EXPECT_EQ(withoutBanner(r.out), "Files are different: 1 or more different lines!\n");
    EXPECT_EQ(r.code, 1);
}

TEST_F(BatchLimit, BinaryListingPastTheRowsEndsWithTheLimitRow) {
    // 100 MiB of zeros each, sparse; two rows differ before the rows end at
    // 91.5 MiB and one byte behind them.
    const qint64 size = qint64(100) << 20;
    for (const auto& [name, changed] : {std::pair{"z1", false}, std::pair{"z2", true}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
        if (!changed) continue;
        for (const qint64 at : {qint64(1000), qint64(50000000), qint64(99000000)}) {
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write("x", 1), 1);
        }
    }
    const ChildResult r = run({"/f", "z1", "z2", "/ld"});
    const QList<QByteArray> lines = withoutBanner(r.out).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Files are different: 2 or more different lines!");
    const QByteArray limitRow = "==>> MAX-ENTRY reached! <<==";
    // File1, File2, then each of the three rows on both sides.
    ASSERT_EQ(lines.size(), 3 + 6 + 1) << r.out.constData();
    EXPECT_TRUE(lines[3].startsWith("1: 3E0: 00 00")) << lines[3].constData();
    EXPECT_TRUE(lines[4].startsWith("2: 3E0: 00 00")) << lines[4].constData();
    EXPECT_TRUE(lines[7].startsWith("1: ") && lines[7].endsWith(limitRow)) << lines[7].constData();
    EXPECT_TRUE(lines[8].startsWith("2: ") && lines[8].endsWith(limitRow)) << lines[8].constData();
    EXPECT_EQ(r.code, 1);
}

TEST_F(BatchLimit, TextPairCutWithoutADifferenceIsNoVerdict) {
    // 6,000,010 lines differing at line 6,000,006, behind the 5,999,999 a
    // pane holds.
    for (const auto& [name, changed] : {std::pair{"t1", false}, std::pair{"t2", true}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block = QByteArray("x\n").repeated(1000000);
        for (int i = 0; i < 6; ++i) ASSERT_EQ(f.write(block), block.size());
        QByteArray tail = QByteArray("x\n").repeated(10);
        if (changed) tail[2 * 5] = 'y';  // line 6,000,006
        ASSERT_EQ(f.write(tail), tail.size());
    }
    const ChildResult r = run({"/f", "t1", "t2"});
    EXPECT_EQ(withoutBanner(r.out), "ERROR: The compared files need more than 5.999.999 rows.\n");
    EXPECT_EQ(r.code, 9);
}

}  // namespace
