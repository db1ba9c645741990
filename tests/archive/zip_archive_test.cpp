/*
 * Checks the zip archive class against the zip, unzip and zipinfo tools and, where installed, 7z,
 * bsdtar and Python's zipfile. Archives made by those tools must list as zipinfo lists them.
 * Archives this class saves must pass `unzip -t` and `zip -T` and give back the same bytes. A save
 * that is stopped, killed, fed a failing source or aimed at a read-only file must leave the old
 * file as it was. Sample archives from another reader and kept crash inputs must load or raise a
 * library Exception. Each fixture test runs shell commands in a fresh temporary folder, opens the
 * result through openZip and compares it with the tools' view.
 */
#include "archive/zip_archive.h"
#include "archive/zip_extract.h"

#include "killed_child.h"
#include "zip_test_support.h"

#include "config/local_names.h"

#include <QDirIterator>
#include <map>
#include <sys/stat.h>

using namespace tandex::archive;
using namespace zip_test;

namespace {

// Gives each test a temporary folder holding four files of known content and one subfolder, all
// with the same timestamp, so the tools' listings and this class's listings can be compared field
// by field.
class ZipArchiveTest : public ::testing::Test {
protected:
    // The test stops at once if the temporary folder or any of the three tools is missing, since
    // every test shells out to them.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(haveTool("zip") && haveTool("unzip") && haveTool("zipinfo"));
        path_ = dir_.path();
        // "hello, world\n" is 13 bytes, so a.txt is 520 bytes. sub/c.txt is 13 × 900 = 11,700
        // bytes. b.bin holds 70,000 bytes from noise. empty.txt checks members of zero length.
        writeFile(path_ + "/a.txt", QByteArray("hello, world\n").repeated(40));
        writeFile(path_ + "/b.bin", noise(70000, 1));
        QDir(path_).mkdir("sub");
        writeFile(path_ + "/sub/c.txt", QByteArray("third member\n").repeated(900));
        writeFile(path_ + "/empty.txt", {});
        // Even seconds: DOS times keep two-second steps only, and the tools
        // would show the finer stamp of their own extra field otherwise.
        ASSERT_EQ(shell("touch -d '2024-03-04 05:06:08' a.txt b.bin sub/c.txt empty.txt sub", path_)
                      .exitCode,
                  0);
    }

    QString file(const QString& name) const { return path_ + "/" + name; }

    // A copy of the members as the tool extracts them.
    QByteArray extracted(const QString& zip, const QString& member) const {
        // unzip -p writes the member's data to stdout, so the result is the tool's own extraction
        // with no file left behind. Both names sit inside single quotes.
        return shell(QStringLiteral("unzip -p '%1' '%2'").arg(zip, member), path_).out;
    }

    // Both integrity tests must exit with 0. Their stdout and stderr are printed when they don't,
    // so a failure shows what the tool complained about.
    void expectToolsAccept(const QString& zip) const {
        const ToolRun t = shell(QStringLiteral("unzip -t '%1'").arg(zip), path_);
        EXPECT_EQ(t.exitCode, 0) << t.out.toStdString() << t.err.toStdString();
        const ToolRun z = shell(QStringLiteral("zip -T '%1'").arg(zip), path_);
        EXPECT_EQ(z.exitCode, 0) << z.out.toStdString() << z.err.toStdString();
    }

    // QTemporaryDir deletes the folder and everything the test made in it when the fixture is
    // destroyed.
    QTemporaryDir dir_;
    QString path_;
};

// Loads at once and opens read-write by default, so the caller can delete, add and save. Returning
// a unique_ptr lets the tests close the archive at the end of an inner block before they read the
// file back.
std::unique_ptr<TArcZipArchive> openZip(const QString& name, uint16_t mode = fmOpenReadWrite) {
    auto archive = std::make_unique<TArcZipArchive>(name, mode);
    archive->Load();
    return archive;
}

}  // namespace

// ------------------------------------------------------------- reading

TEST_F(ZipArchiveTest, ArchivesOfOtherToolsListLikeZipinfo) {
    // One archive to build by shell command and then compare with zipinfo's listing.
    struct Case {
        const char* zip;
        const char* command;
        bool needs;  // whether the tool is there
    };
    // The archives come from different writers and shapes: -X drops the extra fields, -fz forces
    // zip64 records, -z takes the comment from stdin, `zip -` piped through cat writes to a pipe,
    // and `cat | zip` stores stdin as a member. sfx.zip puts 1000 random bytes starting with "MZ"
    // in front of an archive, and zip -A fixes its offsets. Python mixes deflate, stored and bzip2
    // members.
    const Case cases[] = {
        {"plain.zip", "zip -q -X plain.zip a.txt b.bin sub/c.txt empty.txt", true},
        {"forced64.zip", "zip -q -fz forced64.zip a.txt b.bin sub/c.txt", true},
        {"comment.zip", "echo 'an archive comment' | zip -q -z comment.zip a.txt b.bin", true},
        {"stream.zip", "zip -q - a.txt b.bin sub/c.txt | cat > stream.zip", true},
        {"stdin.zip", "cat a.txt | zip -q > stdin.zip", true},
        {"sfx.zip",
         "head -c 1000 /dev/urandom > stub && printf MZ | dd of=stub conv=notrunc 2>/dev/null && "
         "zip -q inner.zip a.txt sub/c.txt && cat stub inner.zip > sfx.zip && zip -q -A sfx.zip",
         true},
        {"sevenzip.zip", "7z a -tzip -bd sevenzip.zip a.txt b.bin sub/c.txt >/dev/null", haveTool("7z")},
        {"bsd.zip", "bsdtar --format zip -cf bsd.zip a.txt b.bin sub/c.txt", haveTool("bsdtar")},
        {"python.zip",
         "/usr/bin/python3 -c \"import zipfile\n"
         "with zipfile.ZipFile('python.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
         "  z.write('a.txt'); z.write('b.bin', compress_type=zipfile.ZIP_STORED)\n"
         "  z.write('sub/c.txt', compress_type=zipfile.ZIP_BZIP2)\"",
         QFile::exists("/usr/bin/python3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip);
        // A case whose tool is missing is skipped quietly, so the other cases still run.
        if (!c.needs) continue;
        ASSERT_EQ(shell(c.command, path_).exitCode, 0);
        const std::vector<Listed> expected = toolListing(file(c.zip));
        // An empty listing would mean the tool failed, and the comparison below would then prove
        // nothing.
        ASSERT_FALSE(expected.empty());
        auto archive = openZip(file(c.zip), fmOpenRead);
        EXPECT_EQ(ourListing(*archive), expected);
        FileStream stream(file(c.zip), fmOpenRead);
        // Only the archive with a stub is checked by the self-extracting verifier; the rest must
        // be recognised as plain zips.
        const TArchiveType type = QByteArray(c.zip) == "sfx.zip" ? VerifySelfExtractingZip(stream)
                                                                 : VerifyZip(stream);
        EXPECT_EQ(type, QByteArray(c.zip) == "sfx.zip" ? ArcSelfExtractingZip : ArcZip);
        EXPECT_EQ(archive->IsExecutable, QByteArray(c.zip) == "sfx.zip");
        if (QByteArray(c.zip) == "comment.zip") {
            EXPECT_EQ(archive->Footer().ZipfileComment, "an archive comment");
        }
    }
}

// Info-ZIP stores a Linux tree's names as their bytes, without the UTF-8
// flag. They keep the code-page rule, but two stored names never become
// one: "a\xC3\xA9" (UTF-8) and "a\xE9" (Latin-1) both read "a\u00E9" by it,
// and are named by their bytes instead. Every member keeps its own data.
TEST_F(ZipArchiveTest, StoredNamesThatMeetByTheCodePageRuleStayApart) {
    // Builds names from raw bytes: 0xE9 and 0xE8 as Latin-1, C3 A9 as UTF-8 for the same letter,
    // and 0xFF in a folder name. Each file's content names its byte, so a mixed-up member shows
    // its wrong data. zip -r stores the names without the UTF-8 flag.
    ASSERT_EQ(shell("mkdir t && cd t && printf e9 > \"$(printf 'a\\351.py')\" && printf e8 > \"$(printf 'a\\350.py')\""
                    " && printf utf > \"$(printf 'a\\303\\251.py')\" && mkdir \"$(printf 'd\\377')\""
                    " && printf ff > \"$(printf 'd\\377/f')\" && zip -qr ../names.zip .",
                    path_)
                  .exitCode,
              0);
    auto archive = openZip(file("names.zip"), fmOpenRead);
    // The hooks are needed here because extraction without them raises EArcZipNoExtraction, as
    // MissingHooksRaise shows.
    InstallZipHooks(*archive);
    // A map keyed by name: if two members read the same name, one entry would overwrite the other
    // and the comparison would fail.
    std::map<QString, QByteArray> members;
    for (int i = 0; i < archive->GetCount(); ++i) {
        MemoryStream data;
        // Extraction goes by name, not index, so two members sharing a name would also get the
        // same data.
        archive->ExtractToStream(archive->ItemList().Items(i)->GetFileName(), data);
        members[archive->ItemList().Items(i)->GetFileName()] = data.Memory();
    }
    // The UTF-8 member and the Latin-1 è and ÿ names read through the code-page rule. The Latin-1
    // é, whose reading would clash with the UTF-8 one, is named by LocalNameToText of its bytes.
    // The folder entry carries no data.
    const std::map<QString, QByteArray> expected{
        {QStringLiteral(u"a\u00E8.py"), "e8"}, {QStringLiteral(u"d\u00FF/"), ""},
        {QStringLiteral(u"d\u00FF/f"), "ff"},  {QStringLiteral(u"a\u00E9.py"), "utf"},
        {tandex::config::LocalNameToText("a\xE9.py"), "e9"}};
    EXPECT_EQ(members, expected);
}

// Tests both limits of the end record at once: an entry count of 65,535 and a comment of 65,535
// bytes, with no zip64 records to fall back on.
TEST_F(ZipArchiveTest, FullDirectoryWithoutZip64AndLongestCommentLoad) {
    ASSERT_TRUE(QFile::exists("/usr/bin/python3"));
    // Exactly 65,535 entries need no zip64 records, so the counts sit at
    // their 16-bit maximum without a locator; the comment is the longest
    // there can be.
    ASSERT_EQ(shell("/usr/bin/python3 -c \"import zipfile\n"
                    "with zipfile.ZipFile('many.zip','w') as z:\n"
                    "  z.comment = bytes(i % 251 for i in range(65535))\n"
                    "  for i in range(65535): z.writestr('f%05d' % i, b'')\"",
                    path_)
                  .exitCode,
              0);
    auto archive = openZip(file("many.zip"), fmOpenRead);
    ASSERT_EQ(archive->GetCount(), 65535);
    EXPECT_EQ(archive->ZipItem(0)->GetFileName(), "f00000");
    EXPECT_EQ(archive->ZipItem(65534)->GetFileName(), "f65534");
    EXPECT_EQ(archive->Footer().ZipfileComment.size(), 65535);
    // 65534 = 251 × 261 + 23, so the last comment byte must be 23.
    EXPECT_EQ(static_cast<uint8_t>(archive->Footer().ZipfileComment[65534]), 65534 % 251);
}

// ------------------------------------------------------------- writing

TEST_F(ZipArchiveTest, NewNamesReadRightInUnzip) {
    {
        // fmCreate starts a new file. The stored hooks are installed before Load so that
        // AddFromStream can write member data.
        TArcZipArchive archive(file("names.zip"), fmCreate);
        installStoredHooks(archive);
        archive.Load();
        archive.AddFromStream(QStringLiteral("a.txt"), memoryOf("one"));
        archive.AddFromStream(QStringLiteral("ä.txt"), memoryOf("two"));
        archive.AddFromStream(QStringLiteral("日本.txt"), memoryOf("three"));
        ASSERT_EQ(archive.GetCount(), 3);
        const TArcZipItem& umlaut = *archive.ZipItem(1);
        // "ä" has a form in code page 437, the byte 0x84, so it is stored that way without the
        // UTF-8 flag. The Unicode path extra field carries the exact name beside it.
        EXPECT_EQ(umlaut.RawFileName(), QByteArray("\x84.txt"));
        EXPECT_EQ(umlaut.GeneralPurposeBitFlag() & kZipFlagUtf8, 0);
        // const_cast is needed only because CentralHeader is not a const method.
        EXPECT_TRUE(const_cast<TArcZipItem&>(umlaut).CentralHeader().ExtraField.Has(kUnicodePathTag));
        // "日本" has no form in code page 437, so this name is stored as UTF-8 with the flag set.
        EXPECT_EQ(archive.ZipItem(2)->GeneralPurposeBitFlag() & kZipFlagUtf8, kZipFlagUtf8);
    }
    const ToolRun list = shell("unzip -l names.zip", path_);
    ASSERT_EQ(list.exitCode, 0);
    const QString text = QString::fromUtf8(list.out);
    // unzip -l ends each line with the name, so " name\n" matches the whole name and not a longer
    // one that ends the same way.
    EXPECT_TRUE(text.contains(QStringLiteral(" a.txt\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" ä.txt\n"))) << list.out.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" 日本.txt\n"))) << list.out.toStdString();
    expectToolsAccept("names.zip");
    // Reading the file back must give the original names again, from the extra field for ä and
    // from the UTF-8 flag for the Japanese name.
    auto again = openZip(file("names.zip"), fmOpenRead);
    EXPECT_EQ(again->ZipItem(1)->GetFileName(), QStringLiteral("ä.txt"));
    EXPECT_EQ(again->ZipItem(2)->GetFileName(), QStringLiteral("日本.txt"));
}

TEST_F(ZipArchiveTest, DeletedMemberLeavesTheRestByteIdentical) {
    struct Case {
        const char* zip;
        const char* command;
    };
    // Three shapes that lay out their local records differently: plain, with data descriptors, and
    // with zip64 records.
    const Case cases[] = {
        {"plain.zip", "zip -q plain.zip a.txt b.bin sub/c.txt empty.txt"},
        // Streamed: every member has flag bit 3 and a descriptor.
        {"stream.zip", "zip -q - a.txt b.bin sub/c.txt empty.txt | cat > stream.zip"},
        {"forced64.zip", "zip -q -fz forced64.zip a.txt b.bin sub/c.txt empty.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zip);
        ASSERT_EQ(shell(c.command, path_).exitCode, 0);
        std::vector<Listed> before = toolListing(file(c.zip));
        {
            auto archive = openZip(file(c.zip));
            // b.bin is the second member in all three commands, which is why the tool's listing
            // drops index 1 below.
            archive->DeleteAt(archive->FindFile("b.bin"));
            archive->SaveIfChanged();
            EXPECT_EQ(archive->GetCount(), 3);
        }
        // After the save, the tools must still accept the file. Their listing of the members that
        // remain must match the one from before the save, and the remaining members must still
        // extract to the original bytes.
        expectToolsAccept(c.zip);
        before.erase(before.begin() + 1);
        EXPECT_EQ(toolListing(file(c.zip)), before);
        EXPECT_EQ(extracted(c.zip, "a.txt"), readFile(file("a.txt")));
        EXPECT_EQ(extracted(c.zip, "sub/c.txt"), readFile(file("sub/c.txt")));
    }
}

// The members are written to a pipe, so each has flag bit 3 and a data descriptor after its data.
// Saving twice checks that a save of an already saved file doesn't add a second descriptor.
TEST_F(ZipArchiveTest, KeptBitThreeMembersGetOneDescriptorEach) {
    ASSERT_EQ(shell("zip -q - a.txt sub/c.txt | cat > stream.zip", path_).exitCode, 0);
    for (int round = 0; round < 2; ++round) {
        auto archive = openZip(file("stream.zip"));
        // A new comment each round makes the archive changed, so SaveIfChanged really writes.
        archive->SetZipfileComment(QByteArray("round ") + QByteArray::number(round));
        archive->SaveIfChanged();
        const QByteArray bytes = readFile(file("stream.zip"));
        for (int i = 0; i < archive->GetCount(); ++i) {
            TArcZipItem& item = *archive->ZipItem(i);
            ASSERT_TRUE(item.GeneralPurposeBitFlag() & kZipFlagDataDescriptor);
            TArcZipLocalFileHeader local;
            MemoryStream m(bytes);
            m.Seek(static_cast<int64_t>(item.RelativeOffset()), soBeginning);
            local.LoadFromStream(m);
            // The descriptor must start right after the local record and the compressed data. With
            // its signature it takes 4 + 4 + 4 + 4 = 16 bytes, so a second copy would start at
            // after + 16.
            const qsizetype after = static_cast<qsizetype>(item.RelativeOffset() + local.RecordSize() +
                                                           item.GetCompressedSize());
            EXPECT_EQ(bytes.mid(after, 4), QByteArray("PK\x07\x08", 4));
            EXPECT_NE(bytes.mid(after + 16, 4), QByteArray("PK\x07\x08", 4));
        }
        expectToolsAccept("stream.zip");
    }
    // A streaming reader finds every member from the local records alone.
    if (haveTool("bsdtar")) {
        // A pipe can't seek to the central directory, so bsdtar has to walk the local records and
        // descriptors to find sub/c.txt.
        const ToolRun t = shell("cat stream.zip | bsdtar -xOf - sub/c.txt", path_);
        EXPECT_EQ(t.out, readFile(file("sub/c.txt")));
    }
}

TEST_F(ZipArchiveTest, DeletingEveryMemberLeavesAnEmptyDirectory) {
    ASSERT_EQ(shell("zip -q all.zip a.txt b.bin", path_).exitCode, 0);
    {
        auto archive = openZip(file("all.zip"));
        // The index 1 still names b.bin after index 0 is deleted: DeleteAt marks a member, and the
        // list keeps its numbering until the save.
        archive->DeleteAt(0);
        archive->DeleteAt(1);
        archive->SaveIfChanged();
        EXPECT_EQ(archive->GetCount(), 0);
    }
    // With no members, only the end record is left: its 4-byte signature and 18 zero bytes for
    // counts, sizes, offset and comment length, 22 bytes in all.
    EXPECT_EQ(readFile(file("all.zip")), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
}

TEST_F(ZipArchiveTest, ExecutableStubSurvivesASave) {
    // Puts a 1000-byte stub with "MZ" in front of a zip and lets zip -A adjust the offsets, as in
    // the listing test.
    ASSERT_EQ(shell("head -c 1000 /dev/urandom > stub && printf MZ | dd of=stub conv=notrunc "
                    "2>/dev/null && zip -q inner.zip a.txt b.bin sub/c.txt && cat stub inner.zip > "
                    "sfx.zip && zip -q -A sfx.zip",
                    path_)
                  .exitCode,
              0);
    const QByteArray stub = readFile(file("stub"));
    {
        auto archive = openZip(file("sfx.zip"));
        EXPECT_TRUE(archive->IsExecutable);
        EXPECT_EQ(archive->StubSize, 1000u);
        archive->DeleteAt(archive->FindFile("b.bin"));
        // There is no SaveIfChanged here: the checks below need the file to be written by the time
        // the archive leaves the block.
        archive->AddFromStream(QStringLiteral("new.txt"), memoryOf("added behind the stub"));
    }
    const QByteArray saved = readFile(file("sfx.zip"));
    EXPECT_EQ(saved.left(1000), stub);
    const ToolRun t = shell("unzip -t sfx.zip", path_);
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString() << t.err.toStdString();
    // unzip warns of "extra bytes" when the offsets don't count the stub, so the warning's absence
    // shows that the saved offsets include the 1000 bytes.
    EXPECT_FALSE(t.err.contains("extra bytes")) << t.err.toStdString();
}

TEST_F(ZipArchiveTest, StubNeverReachesPastTheDirectory) {
    // A stub with no member behind it: only the (empty) directory follows,
    // and a save must not take the old end record for part of the stub.
    QByteArray end("PK\x05\x06", 4);
    // After the signature come 12 zero bytes for disk numbers, entry counts and directory size.
    // Then the directory offset 0x0D = 13 equals the stub's length, and the comment length is 0,
    // so the empty directory begins right at the end record.
    end += QByteArray(12, '\0') + QByteArray("\x0d\0\0\0\0\0", 6);
    const QByteArray stub("MZ stub bytes");
    ASSERT_TRUE(writeFile(file("only.zip"), stub + end));
    {
        auto archive = openZip(file("only.zip"));
        EXPECT_EQ(archive->GetCount(), 0);
        EXPECT_TRUE(archive->IsExecutable);
        // StubSize must stop at 13 bytes, where the directory begins, and not run on through the
        // 22-byte end record that follows.
        EXPECT_EQ(archive->StubSize, 13u);
        installStoredHooks(*archive);
        archive->AddFromStream(QStringLiteral("x.txt"), memoryOf("x"));
    }
    const QByteArray saved = readFile(file("only.zip"));
    // Byte 14 must be the "P" of the new member's local record signature, right behind the stub.
    EXPECT_EQ(saved.left(14), stub + "P");
    // Exactly one end record: if the old one had been kept as part of the stub, there would be
    // two.
    EXPECT_EQ(saved.count("PK\x05\x06"), 1);
    const ToolRun t = shell("unzip -t only.zip", path_);
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString() << t.err.toStdString();
}

TEST_F(ZipArchiveTest, SevenZipPpmdMembersSurviveADeletion) {
    if (!haveTool("7z")) GTEST_SKIP() << "7z not installed";
    ASSERT_EQ(shell("7z a -tzip -mm=PPMd -bd ppmd.zip a.txt b.bin sub/c.txt >/dev/null", path_).exitCode,
              0);
    {
        auto archive = openZip(file("ppmd.zip"));
        // Method 98 is PPMd, so the deletion must copy the kept members' compressed bytes
        // unchanged and let 7z decode them.
        ASSERT_EQ(archive->ZipItem(0)->CompressionMethod(), 98);
        archive->DeleteAt(archive->FindFile("b.bin"));
        archive->SaveIfChanged();
    }
    const ToolRun t = shell("7z t ppmd.zip", path_);
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
    EXPECT_EQ(shell("7z x -so ppmd.zip sub/c.txt 2>/dev/null", path_).out, readFile(file("sub/c.txt")));
}

// ------------------------------------------------------- failing saves

TEST_F(ZipArchiveTest, SaveStoppedPartWayLeavesTheOldFileAndItems) {
    ASSERT_EQ(shell("zip -q keep.zip a.txt b.bin sub/c.txt", path_).exitCode, 0);
    const QByteArray original = readFile(file("keep.zip"));
    auto archive = openZip(file("keep.zip"));
    // The abort fires on the second progress call, after the save has started writing, so the
    // checks below cover a save stopped part-way.
    installStoredHooks(*archive);
    const uint64_t offset = archive->ZipItem(2)->RelativeOffset();
    archive->DeleteAt(0);
    int calls = 0;
    archive->OnArchiveSaveProgress = [&](TArcArchive&, uint8_t, bool& abort) { abort = ++calls == 2; };
    EXPECT_THROW(archive->SaveIfChanged(), EArcUserAbort);
    EXPECT_EQ(readFile(file("keep.zip")), original);
    // A finished save would move member 2's offset because member 0 was removed; the old offset
    // shows that nothing was applied.
    EXPECT_EQ(archive->ZipItem(2)->RelativeOffset(), offset);
    // The deletion is still pending, so a second save can carry it out.
    EXPECT_EQ(archive->ZipItem(0)->Action, iaDelete);
    // No file matching VMS* may be left in the folder after the abort.
    const QStringList left = QDir(path_).entryList({"VMS*"}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();

    // The same archive object still saves correctly afterwards.
    archive->OnArchiveSaveProgress = nullptr;
    // With the hook removed, the same pending deletion saves, and the remaining members extract
    // correctly.
    archive->SaveIfChanged();
    expectToolsAccept("keep.zip");
    EXPECT_EQ(extracted("keep.zip", "sub/c.txt"), readFile(file("sub/c.txt")));
}

TEST_F(ZipArchiveTest, SaveKilledPartWayLeavesNothingBesideTheArchive) {
    // The new archive has no name until it replaces the old one: a program
    // killed while writing it leaves only the old archive.
    ASSERT_EQ(shell("zip -q keep.zip a.txt b.bin sub/c.txt", path_).exitCode, 0);
    const QByteArray original = readFile(file("keep.zip"));
    // The folder's full listing, hidden files included, before the run; afterwards it must be
    // unchanged, so no temporary file may stay behind.
    const QStringList before = QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The save-progress hook calls reached, so the kill comes while the save is writing, after the
    // deletion has made it start.
    EXPECT_TRUE(tandex::testing::KilledWhere([&](const std::function<void()>& reached) {
        auto archive = openZip(file("keep.zip"));
        installStoredHooks(*archive);
        archive->DeleteAt(0);
        archive->OnArchiveSaveProgress = [&](TArcArchive&, uint8_t, bool&) { reached(); };
        archive->SaveIfChanged();
    }));
    EXPECT_EQ(QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(readFile(file("keep.zip")), original);
}

TEST_F(ZipArchiveTest, AbortedCompressionStopsTheSaveAndKeepsTheHeader) {
    ASSERT_EQ(shell("zip -q keep.zip a.txt b.bin", path_).exitCode, 0);
    const QByteArray original = readFile(file("keep.zip"));
    auto archive = openZip(file("keep.zip"));
    TArcZipItem& item = *archive->ZipItem(0);
    const uint64_t packed = item.GetCompressedSize();
    const uint32_t crc = item.GetCRC32();
    // Stands in for the compressor: it changes method, size and CRC and writes seven bytes before
    // reporting progress.
    archive->InsertHelper = [&](TArcZipItem& it, Stream& out) {
        // The compressor has already changed the header when the user stops.
        it.SetCompressionMethod(0);
        it.SetCompressedSize(123);
        it.SetCRC32(0xDEADBEEF);
        out.WriteBuffer("partial", 7);
        // Reporting 50% runs the item-progress hook below, which sets abort and so stops the save
        // with EArcAbortProgress.
        archive->DoDeflateProgress(50);
    };
    archive->OnArchiveItemProgress = [](TArcArchive&, TArcArchiveItem*, uint8_t, bool& abort) {
        abort = true;
    };
    archive->ReplaceAt(0);
    EXPECT_THROW(archive->SaveIfChanged(), EArcAbortProgress);
    EXPECT_EQ(readFile(file("keep.zip")), original);
    // The member's header must be back to what was loaded: method 8 (deflate, as zip wrote it),
    // with its old compressed size and CRC.
    EXPECT_EQ(item.CompressionMethod(), 8);
    EXPECT_EQ(item.GetCompressedSize(), packed);
    EXPECT_EQ(item.GetCRC32(), crc);

    // Given up, the replacement leaves the member as it was.
    item.Action = iaNone;
    archive->SetZipfileComment("saved");
    archive->SaveIfChanged();
    expectToolsAccept("keep.zip");
    EXPECT_EQ(extracted("keep.zip", "a.txt"), readFile(file("a.txt")));
}

TEST_F(ZipArchiveTest, FailedReplacementKeepsTheOldMemberAndIsReported) {
    ASSERT_EQ(shell("zip -q keep.zip a.txt b.bin", path_).exitCode, 0);
    auto archive = openZip(file("keep.zip"));
    // Half-way through its new data, the source becomes unreadable.
    archive->InsertHelper = [](TArcZipItem& item, Stream& out) {
        item.SetCompressedSize(5);
        out.WriteBuffer("bytes", 5);
        throw FileOpenError(QStringLiteral("Cannot open file"));
    };
    std::vector<std::pair<TArcProcessType, TArcErrorClass>> failures;
    archive->OnProcessItemFailure = [&](TArcArchive&, TArcArchiveItem*, TArcProcessType type,
                                        TArcErrorClass errorClass, int32_t) {
        failures.emplace_back(type, errorClass);
    };
    archive->ReplaceAt(0);
    // new.txt is never written in the folder, so this member has no source to read.
    std::unique_ptr<TArcArchiveItem> fresh = archive->CreateItem(file("new.txt"));
    archive->Add(std::move(fresh));
    // The save goes on past failed members and reports each one through OnProcessItemFailure.
    archive->SaveIfChanged();
    ASSERT_EQ(failures.size(), 2u);
    // The first report is the replacement's open failure, counted as an add.
    EXPECT_EQ(failures[0], std::make_pair(ptAdd, ecFileOpenError));
    // The replaced member is still there with its old data; the new one,
    // which never had data, is gone.
    EXPECT_EQ(archive->GetCount(), 2);
    expectToolsAccept("keep.zip");
    EXPECT_EQ(extracted("keep.zip", "a.txt"), readFile(file("a.txt")));
}

TEST_F(ZipArchiveTest, ReadOnlyArchiveRefusesTheSave) {
    // The archive is opened read-only and its file made mode 0444, so the save must fail before
    // the file is touched.
    ASSERT_EQ(shell("zip -q ro.zip a.txt b.bin && chmod 0444 ro.zip", path_).exitCode, 0);
    const QByteArray original = readFile(file("ro.zip"));
    auto archive = openZip(file("ro.zip"), fmOpenRead);
    archive->DeleteAt(0);
    EXPECT_THROW(archive->SaveIfChanged(), FileOpenError);
    EXPECT_EQ(readFile(file("ro.zip")), original);
}

// link.zip is a symbolic link to real.zip, which has mode 0640.
TEST_F(ZipArchiveTest, SaveKeepsPermissionsAndFollowsALink) {
    ASSERT_EQ(shell("zip -q real.zip a.txt b.bin && chmod 0640 real.zip && ln -s real.zip link.zip",
                    path_)
                  .exitCode,
              0);
    {
        auto archive = openZip(file("link.zip"));
        archive->DeleteAt(0);
        archive->SaveIfChanged();
    }
    // The save writes through the link: the link stays a link, and real.zip keeps mode 0640 and
    // stays valid for the tools.
    EXPECT_TRUE(QFileInfo(file("link.zip")).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file("real.zip")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    expectToolsAccept("real.zip");
}

TEST_F(ZipArchiveTest, StreamArchiveGetsTheResultCopiedIn) {
    ASSERT_EQ(shell("zip -q mem.zip a.txt b.bin", path_).exitCode, 0);
    MemoryStream memory(readFile(file("mem.zip")));
    // With an empty file name the archive works only on the memory stream, and the result of
    // AddFromStream must end up in that stream.
    TArcZipArchive archive(&memory, QString());
    installStoredHooks(archive);
    archive.Load();
    archive.AddFromStream(QStringLiteral("third.txt"), memoryOf("3"));
    // No save call: the memory's contents are written out directly, and the tools read them as a
    // complete archive.
    ASSERT_TRUE(writeFile(file("out.zip"), memory.Memory()));
    expectToolsAccept("out.zip");
    EXPECT_EQ(extracted("out.zip", "third.txt"), "3");
}

TEST_F(ZipArchiveTest, MissingHooksRaise) {
    ASSERT_EQ(shell("zip -q h.zip a.txt", path_).exitCode, 0);
    auto archive = openZip(file("h.zip"), fmOpenRead);
    MemoryStream out;
    // Extraction to a stream, extraction to a file and testing each raise EArcZipNoExtraction when
    // no hooks are installed.
    EXPECT_THROW(archive->ExtractItemToStreamAt(0, out), EArcZipNoExtraction);
    EXPECT_THROW(archive->ExtractItemAt(0, file("x")), EArcZipNoExtraction);
    EXPECT_THROW(archive->TestItemAt(0), EArcZipNoExtraction);
}

// --------------------------------------------------- hostile archives

namespace {

// One member as MANIFEST.txt describes it. crc stays empty when the manifest gives no CRC line.
struct PeerEntry {
    QString name;
    uint64_t size = 0;
    QString crc;
};

// The members MANIFEST.txt lists for one file.
std::vector<PeerEntry> manifestOf(const QString& fileName) {
    std::vector<PeerEntry> out;
    const QByteArray text = readFile(QStringLiteral(TANDEX_TEST_DATA "/peer/MANIFEST.txt"));
    bool inside = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QStringLiteral("## "))) {
            inside = line.mid(3) == fileName;
            continue;
        }
        if (!inside) continue;
        if (line.startsWith(QStringLiteral("Path = "))) out.push_back({line.mid(7), 0, {}});
        if (line.startsWith(QStringLiteral("Size = ")) && !out.empty())
            out.back().size = line.mid(7).toULongLong();
        if (line.startsWith(QStringLiteral("CRC = ")) && !out.empty()) out.back().crc = line.mid(6);
    }
    return out;
}

}  // namespace

// Each peer sample must list the manifest's count, names, sizes and, where given, CRCs.
TEST(ZipPeerArchives, ListedMembersMatchTheManifest) {
    // Names stored in a code page are read through this machine's pair
    // (437 for MS-DOS hosts, 1252 otherwise), not as the other reader
    // guessed them; field 0x7075 counts only with the CRC of the raw name.
    struct Case {
        const char* file;
        // A name list replaces the manifest's names for samples whose stored bytes this reader
        // reads by its own code-page pair.
        std::vector<QString> names;  // empty: as listed in the manifest
    };
    const Case cases[] = {
        {"test_read_format_zip_7075_utf8_paths.zip",
         {QStringLiteral("File 1.txt"), QStringLiteral("File 2 - ö.txt"), QStringLiteral("File 3 - ä.txt"), QStringLiteral("File 4 - å.txt")}},
        {"test_read_format_zip_comment_stored_1.zip", {}},
        {"test_read_format_zip_comment_stored_2.zip", {}},
        {"test_read_format_zip_filename_cp866.zip",
         {QStringLiteral("ÅÉêéàÆ"), QStringLiteral("¯à¨¢¥â")}},
        {"test_read_format_zip_filename_cp932.zip",
         {QStringLiteral("•\\‚¾‚æ/ˆê——•\\.txt"), QStringLiteral("•\\‚¾‚æ/Š¿Žš.txt")}},
        {"test_read_format_zip_filename_koi8r.zip",
         {QStringLiteral("ÐÒÉ×ÅÔ"), QStringLiteral("ðòé÷åô")}},
        {"test_read_format_zip_filename_utf8_jp.zip", {}},
        {"test_read_format_zip_high_compression.zip", {}},
        {"test_read_format_zip_implode.zip", {}},
        {"test_read_format_zip_length_at_end.zip", {}},
        {"test_read_format_zip_msdos.zip", {}},
        {"test_read_format_zip_nested.zip", {}},
        {"test_read_format_zip_sfx", {}},
        {"test_read_format_zip_traditional_encryption_data.zip", {}},
        {"test_read_format_zip_ux.zip", {}},
        {"test_read_format_zip_with_invalid_traditional_eocd.zip", {}},
        {"test_read_format_zip_zip64a.zip", {}},
        {"test_read_format_zip_zip64b.zip", {}},
        {"test_read_format_zip_bzip2.zipx", {}},
        {"test_read_format_zip_bzip2_multi.zipx", {}},
        {"test_read_format_zip_lzma.zipx", {}},
        {"test_read_format_zip_lzma_multi.zipx", {}},
        {"test_read_format_zip_ppmd8.zipx", {}},
        {"test_read_format_zip_ppmd8_multi.zipx", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QStringLiteral(TANDEX_TEST_DATA "/peer/") + c.file;
        const std::vector<PeerEntry> expected = manifestOf(c.file);
        ASSERT_FALSE(expected.empty());
        TArcZipArchive archive(name, fmOpenRead);
        archive.Load();
        ASSERT_EQ(archive.GetCount(), static_cast<int>(expected.size()));
        for (int i = 0; i < archive.GetCount(); ++i) {
            const TArcZipItem& item = *archive.ZipItem(i);
            QString listed = item.GetFileName();
            // Folders end in '/' here, but the manifest lists them without it.
            if (listed.endsWith(u'/')) listed.chop(1);
            const QString expectedName = c.names.empty() ? expected[static_cast<size_t>(i)].name
                                                         : c.names[static_cast<size_t>(i)];
            EXPECT_EQ(listed, expectedName) << i;
            EXPECT_EQ(item.GetUncompressedSize(), expected[static_cast<size_t>(i)].size) << i;
            if (!expected[static_cast<size_t>(i)].crc.isEmpty()) {
                // %08X gives eight upper-case hex digits, the form of the manifest's CRC lines.
                EXPECT_EQ(QString::asprintf("%08X", item.GetCRC32()), expected[static_cast<size_t>(i)].crc)
                    << i;
            }
        }
    }
}

// A load that succeeds is fine. A library Exception must leave Status as StatusInvalid. Any other
// exception or a crash fails the test.
TEST(ZipPeerArchives, DamagedArchivesLoadOrRaiseALibraryError) {
    const char* files[] = {
        "test_read_format_zip_bz2_hang.zip",   "test_read_format_zip_deflate64.zip",
        "test_read_format_zip_malformed1.zip", "test_read_format_zip_padded1.zip",
        "test_read_format_zip_ppmd8_crash_1.zipx", "test_read_format_zip_ppmd8_crash_2.zipx",
    };
    for (const char* f : files) {
        SCOPED_TRACE(f);
        TArcZipArchive archive(QStringLiteral(TANDEX_TEST_DATA "/peer/") + f, fmOpenRead);
        try {
            archive.Load();
        } catch (const Exception&) {
            EXPECT_EQ(archive.Status, StatusInvalid);
        }
    }
}

// Every input that once broke the loader stays here and must load or be
// refused with a library error.
TEST(ZipHostileInputs, KeptCrashersLoadOrRaise) {
    // Walks every file named zip-*.bin in the test data folder.
    QDirIterator it(QStringLiteral(TANDEX_TEST_DATA), {"zip-*.bin"}, QDir::Files);
    int seen = 0;
    while (it.hasNext()) {
        const QString name = it.next();
        SCOPED_TRACE(name.toStdString());
        ++seen;
        MemoryStream stream(readFile(name));
        // Both verifiers and a load run on each input. Their results are ignored, and only a crash
        // or an exception other than Exception fails the test.
        VerifySelfExtractingZip(stream);
        VerifyZip(stream);
        TArcZipArchive archive(&stream, QString());
        try {
            archive.Load();
        } catch (const Exception&) {
        }
    }
    // Makes sure the pattern matched at least one file, so the loop really tested something.
    EXPECT_GT(seen, 0);
}
