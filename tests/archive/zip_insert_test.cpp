// Compression of zip items on save: archives we write pass the common
// tools, and the item fields come out as the tools expect them.

#include "archive/zip_insert.h"

#include "archive/zip_extract.h"

#include "zip_test_support.h"

#include <QDateTime>

namespace {

using namespace zip_test;

// Builds exactly size bytes of text from six fixed words, picked by a pseudo-random sequence that
// always starts from 7, so every run writes the same file. The last word is cut short by truncate,
// so wordyText(150000) is 150000 bytes.
QByteArray wordyText(int size) {
    static const char* words[] = {"insert ", "item ", "stored ", "the ", "deflated ", "\n"};
    QByteArray out;
    uint32_t x = 7;
    while (out.size() < size) {
        // Each step takes bits 16 and up of the state, modulo 6, as the word index. uint32_t
        // arithmetic wraps on overflow, which keeps the sequence defined.
        x = x * 1103515245 + 12345;
        out += words[(x >> 16) % 6];
    }
    out.truncate(size);
    return out;
}

class ZipInsertTest : public ::testing::Test {
protected:
    // Gives every test the same sources under src: a 150000-byte text of repeated words, 40000
    // bytes from noise, an empty file and an empty folder. The CRC and content checks rely on
    // noise(40000, 11) giving the same bytes each time it is called.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkdir(QStringLiteral("src"));
        QDir(dir.path()).mkdir(QStringLiteral("src/folder"));
        writeFile(path("src/text.txt"), wordyText(150000));
        writeFile(path("src/noise.bin"), noise(40000, 11));
        writeFile(path("src/empty.txt"), {});
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Adds the source files (relative to the base folder) and saves.
    void build(const QString& zipName, const QByteArray& password, TArcZipSupportedMethod method,
               TArcZipDeflationOption option) {
        // Settings are set before Load, items are added by names relative to src, and nothing
        // reaches the disk until SaveIfChanged.
        TArcZipArchive archive(path(zipName), fmCreate);
        InstallZipHooks(archive);
        archive.SetBaseDirectory(path("src"));
        archive.Password = password;
        archive.CompressionMethodToUse = method;
        archive.DeflationOption = option;
        archive.Load();
        // The folder goes in as its own item, which the field test reads back as a directory.
        for (const char* name : {"text.txt", "noise.bin", "empty.txt", "folder"})
            archive.Add(archive.CreateItem(QString::fromLatin1(name)));
        archive.SaveIfChanged();
    }

    QTemporaryDir dir;
};

// Every case writes its own outN.zip, which SCOPED_TRACE names on failure. Each archive must pass
// unzip, 7z and bsdtar, give back both sources byte for byte, and show the expected deflation
// sub-type in zipinfo.
TEST_F(ZipInsertTest, WrittenArchivesPassTheToolsAndDecryptWithThePassword) {
    struct Case {
        TArcZipSupportedMethod method;
        TArcZipDeflationOption option;
        QByteArray password;
        const char* subType;  // zipinfo's deflation sub-type of text.txt
    };
    const std::vector<Case> cases = {
        {smBestMethod, doNormal, {}, "normal"},   {smDeflated, doMaximum, {}, "maximum"},
        {smDeflated, doFast, {}, "fast"},         {smDeflated, doSuperFast, {}, "superfast"},
        {smStored, doNormal, {}, nullptr},        {smDeflated, doInvalid, {}, "normal"},
        {smBestMethod, doNormal, "secret", "normal"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("out%1.zip").arg(n++);
        SCOPED_TRACE(name.toStdString());
        build(name, c.password, c.method, c.option);
        // The option strings begin with a space, so an empty one leaves the command intact. For
        // the password case the test runs unzip -t -P secret out6.zip, otherwise unzip -t
        // out0.zip.
        const QString pw = c.password.isEmpty() ? QString() : QStringLiteral(" -P secret");
        const ToolRun unzipTest = shell(QStringLiteral("unzip -t%1 %2").arg(pw, name), dir.path());
        EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.out.toStdString();
        // 7z takes its password glued to the switch, giving 7z t -psecret out6.zip.
        const QString sevenPw = c.password.isEmpty() ? QString() : QStringLiteral(" -psecret");
        const ToolRun sevenTest = shell(QStringLiteral("7z t%1 %2").arg(sevenPw, name), dir.path());
        EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.out.toStdString();
        EXPECT_EQ(shell(QStringLiteral("bsdtar -tf %1").arg(name), dir.path()).exitCode, 0);
        // Only the two files with data are compared; the empty file and the folder have nothing to
        // print.
        for (const char* file : {"text.txt", "noise.bin"}) {
            const ToolRun cat =
                shell(QStringLiteral("unzip%1 -p %2 %3").arg(pw, name, QLatin1String(file)), dir.path());
            EXPECT_EQ(cat.out, readFile(path("src/") + QLatin1String(file))) << file;
        }
        // simplified() folds zipinfo's runs of spaces and line breaks into single spaces. The
        // sub-type can then be matched with exactly one space after it, which also keeps normal
        // from matching inside a longer word.
        const QByteArray info =
            shell(QStringLiteral("zipinfo -v %1 text.txt").arg(name), dir.path()).out.simplified();
        if (c.subType) {
            EXPECT_TRUE(info.contains(QByteArray("(deflation): ") + c.subType + ' ')) << info.toStdString();
        } else {
            EXPECT_FALSE(info.contains("(deflation)"));
        }
        if (!c.password.isEmpty()) {
            // A wrong password must make unzip fail, showing that the password is checked, not
            // just accepted.
            EXPECT_NE(shell(QStringLiteral("unzip -P wrong -t %1").arg(name), dir.path()).exitCode, 0);
        }
    }
}

// Each case rebuilds f.zip with all four items. It then reads one member back through the
// archive's own loader and compares its method, compressed size, flag bits, CRC and attribute bits
// with the table.
TEST_F(ZipInsertTest, ItemFieldsFollowTheCases) {
    struct Case {
        const char* what;
        QByteArray password;
        TArcZipSupportedMethod method;
        const char* member;
        uint8_t expectedMethod;
        uint64_t compressed;  // 0: not checked
        uint16_t flags;
        uint32_t crc;
        uint32_t attributeBits;
    };
    // An empty file is stored (method 0) even when deflation is asked for. Encrypted, it still
    // takes 12 bytes for the encryption header, and flags 0x0009 set bit 0 (encrypted) and bit 3
    // (sizes in a data descriptor). Random data under the best method stays stored at its 40000
    // bytes. The folder's attributes carry the MS-DOS directory bit 0x10.
    const std::vector<Case> cases = {
        {"empty file stored", {}, smDeflated, "empty.txt", 0, 0, 0, 0, 0},
        {"encrypted empty file", "pw", smDeflated, "empty.txt", 0, 12, 0x0009, 0, 0},
        {"random data", {}, smBestMethod, "noise.bin", 0, 40000, 0, Crc32OfString(noise(40000, 11)), 0},
        {"folder", {}, smBestMethod, "folder", 0, 0, 0, 0, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing f.zip first makes every case start from an empty file under fmCreate.
        QFile::remove(path("f.zip"));
        build(QStringLiteral("f.zip"), c.password, c.method, doNormal);
        TArcZipArchive archive(path("f.zip"), fmOpenRead);
        archive.Load();
        const int at = archive.FindFile(QString::fromLatin1(c.member));
        ASSERT_GE(at, 0);
        const TArcZipItem& item = *archive.ZipItem(at);
        EXPECT_EQ(item.CompressionMethod(), c.expectedMethod);
        EXPECT_EQ(item.GetCompressedSize(), c.compressed);
        // Only the low twelve flag bits are compared, so bits 12 to 15 never affect the result.
        EXPECT_EQ(item.GeneralPurposeBitFlag() & 0x0FFF, c.flags);
        EXPECT_EQ(item.GetCRC32(), c.crc);
        // Masking by the expected bits tests only that they are set; a mask of 0 passes for any
        // attributes.
        EXPECT_EQ(item.GetExternalFileAttributes() & c.attributeBits, c.attributeBits);
        if (!c.password.isEmpty()) {
            // One descriptor per encrypted item: four of them here.
            EXPECT_EQ(readFile(path("f.zip")).count(QByteArray("PK\x07\x08", 4)), 4);
            EXPECT_EQ(shell(QStringLiteral("unzip -P pw -t f.zip"), dir.path()).exitCode, 0);
        }
    }
}

// An item added from a stream has no file time of its own. The test requires a nonzero time close
// to the clock when it was added, and that unzip gives the data back.
TEST_F(ZipInsertTest, StreamItemAtMidnightGetsTheCurrentTime) {
    TArcZipArchive archive(path("s.zip"), fmCreate);
    InstallZipHooks(archive);
    archive.Load();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    archive.AddFromStream(QStringLiteral("s.txt"), memoryOf("stream data"));
    const TArcZipItem& item = *archive.ZipItem(0);
    ASSERT_NE(item.GetLastModFileTime(), 0);
    // The stored time is split into parts and rebuilt as a local QDateTime so it can be compared
    // with currentDateTime.
    const TDateTimeParts p = DecodeDateTime(item.GetLastModTimeAsDateTime());
    const QDateTime stamped(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second));
    // The lower bound is four seconds before the call in all, since before is already two seconds
    // back. The upper bound is two seconds after the check. This leaves room for the two-second
    // steps of MS-DOS times.
    EXPECT_GE(stamped, before.addSecs(-2));
    EXPECT_LE(stamped, QDateTime::currentDateTime().addSecs(2));
    EXPECT_EQ(shell(QStringLiteral("unzip -p s.zip"), dir.path()).out, QByteArray("stream data"));
}

// A missing source file raises EArcFileNotFound from ZipFromFile, and a null stream raises
// EArcZipNoInsertion from ZipFromStream. Both are tried with the same item and output stream.
TEST_F(ZipInsertTest, MissingFileAndMissingStreamRaise) {
    TArcZipArchive archive(path("m.zip"), fmCreate);
    archive.Load();
    TArcZipItem item;
    item.DiskFileName = path("src/absent.txt");
    MemoryStream out;
    EXPECT_THROW(ZipFromFile(archive, item, out), EArcFileNotFound);
    EXPECT_THROW(ZipFromStream(archive, item, out, nullptr), EArcZipNoInsertion);
}

// Storing without compression, the first progress call appends to text.txt while it is read. The
// save must report one failure of type ptAdd and leave text.txt out. It must still write an
// archive holding noise.bin that unzip accepts.
TEST_F(ZipInsertTest, FileChangedWhileCompressedIsDroppedNotStored) {
    TArcZipArchive archive(path("c.zip"), fmCreate);
    InstallZipHooks(archive);
    archive.SetBaseDirectory(path("src"));
    archive.CompressionMethodToUse = smStored;
    archive.Load();
    bool grown = false;
    // Another program appends to the file while it is being read.
    archive.OnProgress = [&](TArcArchive&, uint8_t, bool&) {
        // The flag makes the append happen once, on the first progress call, however many calls
        // follow.
        if (grown) return;
        grown = true;
        QFile f(path("src/text.txt"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("appended meanwhile");
    };
    std::vector<int> failures;
    archive.OnProcessItemFailure = [&](TArcArchive&, TArcArchiveItem*, TArcProcessType type,
                                       TArcErrorClass, int32_t) { failures.push_back(type); };
    archive.Add(archive.CreateItem(QStringLiteral("text.txt")));
    archive.Add(archive.CreateItem(QStringLiteral("noise.bin")));
    archive.SaveIfChanged();
    // A single ptAdd entry means exactly one item failed, and only while being added.
    EXPECT_EQ(failures, std::vector<int>{ptAdd});
    TArcZipArchive reread(path("c.zip"), fmOpenRead);
    reread.Load();
    ASSERT_EQ(reread.GetCount(), 1);
    EXPECT_EQ(reread.ZipItem(0)->GetFileName(), QStringLiteral("noise.bin"));
    EXPECT_EQ(shell(QStringLiteral("unzip -t c.zip"), dir.path()).exitCode, 0);
}

// Progress is recorded, and abort is set once it reaches 50 percent. SaveIfChanged must then throw
// EArcUserAbort. The first value seen must be below 50 and the last at least 50, so progress was
// reported before the abort took effect.
TEST_F(ZipInsertTest, StoreProgressAbortStopsTheSave) {
    TArcZipArchive archive(path("a.zip"), fmCreate);
    InstallZipHooks(archive);
    archive.SetBaseDirectory(path("src"));
    archive.CompressionMethodToUse = smStored;
    archive.Load();
    std::vector<int> seen;
    archive.OnProgress = [&](TArcArchive&, uint8_t percent, bool& abort) {
        seen.push_back(percent);
        abort = percent >= 50;
    };
    archive.Add(archive.CreateItem(QStringLiteral("text.txt")));
    EXPECT_THROW(archive.SaveIfChanged(), EArcUserAbort);
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.front(), 50);
    EXPECT_GE(seen.back(), 50);
}

// An archive built with the password and maximum deflation must test cleanly item by item. It must
// also extract, through this code's own reader, to the exact source bytes. Folders are tested but
// have no content to compare.
TEST_F(ZipInsertTest, OurArchiveRoundTripsThroughOurExtraction) {
    build(QStringLiteral("r.zip"), "secret", smBestMethod, doMaximum);
    TArcZipArchive archive(path("r.zip"), fmOpenRead);
    InstallZipHooks(archive);
    archive.Password = "secret";
    archive.Load();
    for (int i = 0; i < archive.GetCount(); ++i) {
        TArcZipItem& item = *archive.ZipItem(i);
        SCOPED_TRACE(item.GetFileName().toStdString());
        EXPECT_NO_THROW(archive.TestItemAt(i));
        if (item.GetIsDirectory()) continue;
        MemoryStream out;
        archive.ExtractItemToStreamAt(i, out);
        EXPECT_EQ(out.Memory(), readFile(path("src/") + item.GetFileName()));
    }
}

// An encrypted member stored with a data descriptor checks its password
// against the local header's time: a time set afterwards must not lock the
// member away from the right password.
TEST_F(ZipInsertTest, TimeSetOnAnEncryptedMemberKeepsItsPasswordCheck) {
    build(QStringLiteral("t.zip"), "secret", smBestMethod, doNormal);
    {
        TArcZipArchive archive(path("t.zip"), fmOpenReadWrite);
        InstallZipHooks(archive);
        archive.Password = "secret";
        archive.Load();
        for (int i = 0; i < archive.GetCount(); ++i) {
            TArcZipItem& item = *archive.ZipItem(i);
            if (item.GetFileName() != QLatin1String("text.txt")) continue;
            // Date-time values count in days, so subtracting 1.0 / 24 moves text.txt one hour
            // earlier.
            item.SetLastModTimeAsDateTime(item.GetLastModTimeAsDateTime() - 1.0 / 24);
        }
        // Setting IsDirty makes SaveIfChanged write t.zip back with the new time.
        archive.IsDirty = true;
        archive.SaveIfChanged();
    }
    const ToolRun unzipTest = shell(QStringLiteral("unzip -P secret -t t.zip"), dir.path());
    EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.out.toStdString();
    EXPECT_EQ(shell(QStringLiteral("unzip -P secret -p t.zip text.txt"), dir.path()).out,
              readFile(path("src/text.txt")));
    // The same member must also decrypt through this code's own extraction, not only through
    // unzip.
    TArcZipArchive archive(path("t.zip"), fmOpenRead);
    InstallZipHooks(archive);
    archive.Password = "secret";
    archive.Load();
    for (int i = 0; i < archive.GetCount(); ++i) {
        if (archive.ZipItem(i)->GetFileName() != QLatin1String("text.txt")) continue;
        MemoryStream out;
        archive.ExtractItemToStreamAt(i, out);
        EXPECT_EQ(out.Memory(), readFile(path("src/text.txt")));
    }
}

}  // namespace
