/*
 * Tests the single-item gzip archive against the gzip, tar, python3 and git tools and against
 * members built by hand. It covers naming and sizing, header fields, joined members, damage and
 * cuts, type detection and how much of the source it reads, tar mode, and saving. The member
 * helper builds a gzip member byte by byte around ourDeflate output, so that header flags and
 * trailer fields can be set or corrupted directly. Load decodes every member to get the size, so
 * damage is found when the archive is listed as well as when it is read.
 */
#include "archive/gzip_archive.h"

#include "codec_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <vector>

using namespace codec_test;

namespace {

QString peer(const char* name) {
    return QStringLiteral(TANDEX_TEST_DATA "/peer/") + QString::fromLatin1(name);
}

// Records a failure only when runTool gives back no value; the exit code is not checked.
QByteArray toolOutput(const QString& tool, const QStringList& args, const QString& dir = {}) {
    QByteArray out;
    EXPECT_TRUE(runTool(tool, args, dir, &out).has_value()) << tool.toStdString();
    return out;
}

// Extracts one item into memory; errors reach the caller.
QByteArray extracted(TArcArchive& a, int index) {
    MemoryStream out;
    a.ExtractItemToStreamAt(index, out);
    return out.Memory();
}

// A gzip member with the given header flags and fields, around real data.
QByteArray member(uint8_t flags, const QByteArray& fields, const QByteArray& plain) {
    // The magic bytes and the method byte 8 for deflate, then the flags byte.
    QByteArray gz("\x1f\x8b\x08", 3);
    gz.append(char(flags));
    // Four zero bytes of modification time, an extra-flags byte and an OS byte; any fields the
    // flags call for come next.
    gz.append(QByteArray("\x00\x00\x00\x00\x00\x03", 6));
    gz += fields;
    gz += ourDeflate(plain);
    // The trailer is the CRC-32 of the plain data, then its size, each four bytes least
    // significant first; an 18-byte input ends in 12 00 00 00.
    const quint32 crc = crcOf(plain);
    for (int i = 0; i < 4; ++i)
        gz.append(char(crc >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        gz.append(char(quint32(plain.size()) >> (8 * i)));
    return gz;
}

class GzipArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(GzipArchiveTest, ListsOneItemAsGzipStoredIt) {
    ASSERT_TRUE(writeFile(path("report.txt"), textInput()));
    const QByteArray named = toolOutput("gzip", {"-c", "report.txt"}, dir.path());
    const QByteArray nameless = toolOutput("gzip", {"-cn", "report.txt"}, dir.path());
    // gzip -n stores no name, so that case is listed as "unknown".
    struct Case {
        QByteArray data;
        QString name;
    } cases[] = {{named, "report.txt"}, {nameless, "unknown"}};
    for (auto& c : cases) {
        MemoryStream s(c.data);
        TArcGzipArchive a(&s, "x.gz");
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        EXPECT_EQ(a.ItemList().Items(0)->GetFileName(), c.name);
        EXPECT_EQ(a.ItemList().Items(0)->GetUncompressedSize(), uint64_t(textInput().size()));
        EXPECT_EQ(extracted(a, 0), textInput());
        EXPECT_NO_THROW(a.TestItemAt(0));
    }
}

TEST_F(GzipArchiveTest, ReadsHandMadeHeaderFields) {
    const QByteArray plain("hello gzip fields\n");
    // An extra field of length 6, least significant byte first, holding one subfield with the ID
    // bytes "AB", length 2 and the data "xy".
    QByteArray extra("\x06\x00" "AB\x02\x00xy", 8);
    // The first case adds two header CRC bytes after the name, and the member loads with them; the
    // comment-only case lists "unknown" while Comment holds the text.
    struct Case {
        uint8_t flags;
        QByteArray fields;
        QString name;
        QByteArray comment;
    } cases[] = {
        {kGzipName | kGzipHeaderCrc, QByteArray("n.txt\0\x12\x34", 8), "n.txt", {}},
        {kGzipExtra | kGzipName, extra + QByteArray("e.txt\0", 6), "e.txt", {}},
        {kGzipComment, QByteArray("a remark\0", 9), "unknown", "a remark"},
        {kGzipExtra | kGzipName | kGzipComment | kGzipHeaderCrc,
         extra + QByteArray("all\0c\0\xAA\xBB", 8), "all", "c"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.flags));
        MemoryStream s(member(c.flags, c.fields, plain));
        TArcGzipArchive a(&s, "x.gz");
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        auto* item = a.GzipItem(0);
        EXPECT_EQ(item->GetFileName(), c.name);
        EXPECT_EQ(item->Comment, c.comment);
        // The subfield ID "AB" read least significant byte first is 0x4241; it is found only when
        // the extra flag is set.
        EXPECT_EQ(item->ExtraField.Has(0x4241), (c.flags & kGzipExtra) != 0);
        EXPECT_EQ(extracted(a, 0), plain);
    }
}

// A stored name is listed as it is; one from the root or with a ".." step
// by its last part, as gzip -N restores no folder of it; one that names no
// file as a member without a name is listed. The header keeps its bytes.
TEST_F(GzipArchiveTest, StoredNamesThatLeadOutOrNameNothingAreListedByTheirFile) {
    const QByteArray plain("named\n");
    // Each pair is the stored name and the listed name: a leading slash or a ".." step keeps only
    // the last part, and an empty name, ".", "/", ".." or a folder gives "unknown".
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"dir/a.txt", "dir/a.txt"}, {"/etc/abs.txt", "abs.txt"}, {"//abs.txt", "abs.txt"},
        {"../up.txt", "up.txt"},    {"a/../b.txt", "b.txt"},     {"", "unknown"},
        {".", "unknown"},           {"/", "unknown"},            {"..", "unknown"},
        {"dir/", "unknown"}};
    for (const auto& [stored, listed] : cases) {
        SCOPED_TRACE(stored.toStdString());
        MemoryStream s(member(kGzipName, stored + QByteArray(1, '\0'), plain));
        TArcGzipArchive a(&s, "x.gz");
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        EXPECT_EQ(a.GzipItem(0)->GetFileName(), listed);
        // RawName keeps the stored bytes even when the listed name differs from them.
        EXPECT_EQ(a.GzipItem(0)->RawName, stored);
        EXPECT_EQ(extracted(a, 0), plain);
    }
}

TEST_F(GzipArchiveTest, ExtraFieldChangesSetTheFlag) {
    TArcGzipItem item;
    item.ExtraField.Put(0x4142, "xy", 2);
    // Flags come from the item's contents: adding a subfield sets the extra bit, and deleting it
    // clears the bit.
    EXPECT_TRUE(item.Flags() & kGzipExtra);
    item.ExtraField.Delete(0x4142);
    EXPECT_FALSE(item.Flags() & kGzipExtra);
}

TEST_F(GzipArchiveTest, ConcatenatedMembersExtractAsGzipDoes) {
    ASSERT_TRUE(writeFile(path("a"), "first part\n"));
    ASSERT_TRUE(writeFile(path("b"), binaryInput(70000)));
    // Two gzip members back to back: short text, then 70000 bytes of binary data.
    const QByteArray both = toolOutput("gzip", {"-c", "a"}, dir.path()) +
                            toolOutput("gzip", {"-c", "b"}, dir.path());
    ASSERT_TRUE(writeFile(path("ab.gz"), both));
    // The two peer .tgz files are read here as plain gzip, not in tar mode.
    for (const QString& file : {path("ab.gz"), peer("test_compat_gzip_1.tgz"), peer("test_compat_gzip_2.tgz")}) {
        SCOPED_TRACE(file.toStdString());
        TArcGzipArchive a(file, fmOpenRead);
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        const QByteArray whole = toolOutput("gzip", {"-dc", file});
        EXPECT_EQ(extracted(a, 0), whole);
        // The size of all members, never the last trailer's.
        EXPECT_EQ(a.ItemList().Items(0)->GetUncompressedSize(), uint64_t(whole.size()));
        EXPECT_NO_THROW(a.TestItemAt(0));
    }
}

TEST_F(GzipArchiveTest, DamageIsReportedNotReturned) {
    const QByteArray good = member(0, {}, textInput());
    QByteArray badSize = good;
    // Flipping the lowest bit of the last byte changes the high byte of the stored size; the byte
    // 8 from the end is the first CRC byte.
    badSize[badSize.size() - 1] = char(badSize.at(badSize.size() - 1) ^ 1);
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 8] = char(badCrc.at(badCrc.size() - 8) ^ 1);
    struct Case {
        QByteArray data;
        QString message;
    } cases[] = {
        {badSize, "Bad File Size"},
        {badCrc, "Bad CRC"},
        {readFile(peer("test_read_filter_gzip_recursive.gz")), "Bad CRC"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Found where the listing unpacks all for the size.
        MemoryStream damaged(c.data);
        TArcGzipArchive refused(&damaged, "x.gz");
        try {
            refused.Load();
            ADD_FAILURE() << "listed";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // Damage that comes after the listing is found where it is read.
        MemoryStream s(good);
        TArcGzipArchive a(&s, "x.gz");
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        // Replaces the stream's bytes after Load, so the listing saw good data while extraction
        // and testing read the damaged copy.
        s.SetSize(0);
        s.WriteBuffer(c.data.constData(), c.data.size());
        // Pass 0 extracts into a discarding sink and pass 1 tests; both must raise the same
        // message.
        for (int pass = 0; pass < 2; ++pass) {
            try {
                if (pass == 0) {
                    TArcBitBucketStream sink(32768);
                    a.ExtractItemToStreamAt(0, sink);
                } else {
                    a.TestItemAt(0);
                }
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
        // Through the base the failure reaches the owner as an item failure.
        int failures = 0;
        // Extraction by name through the base class reports the failure once to
        // OnProcessItemFailure; the test expects the call to return, not throw.
        a.OnProcessItemFailure = [&](TArcArchive&, TArcArchiveItem*, TArcProcessType, TArcErrorClass, int32_t) {
            ++failures;
        };
        MemoryStream out;
        a.ExtractToStream(a.ItemList().Items(0)->GetFileName(), out);
        EXPECT_EQ(failures, 1);
    }
}

TEST_F(GzipArchiveTest, RefusesNonGzipAndBrokenHeaders) {
    // Besides plain text: a name flag with a name that has no terminating zero, a comment flag
    // with an unterminated comment, and a bare header followed by one byte of data.
    struct Case {
        QByteArray data;
    } cases[] = {
        {QByteArray("plain text, not gzip at all")},
        {QByteArray("\x1f\x8b\x08\x08\0\0\0\0\0\3name-without-end", 26)},
        {QByteArray("\x1f\x8b\x08\x10\0\0\0\0\0\3comment", 17)},
        {QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\3\x03", 11)},
    };
    for (auto& c : cases) {
        MemoryStream s(c.data);
        EXPECT_EQ(VerifyGzip(s), ArcUnknown);
        TArcGzipArchive a(&s, "x.gz");
        // Text that is not gzip loads as an empty archive; the broken headers throw "Invalid
        // Gzip".
        if (c.data.startsWith("plain")) {
            a.Load();
            EXPECT_EQ(a.GetCount(), 0);
            continue;
        }
        try {
            a.Load();
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid Gzip");
        }
    }
}

// Counts what a type test reads of its source.
class CountingStream : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    // Adds up the bytes each Read returns, so the total shows how much of the source a call used.
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t n = MemoryStream::Read(buffer, count);
        read += n;
        return n;
    }
    int64_t read = 0;
};

TEST_F(GzipArchiveTest, TypeTestUnpacksOnlyTheStart) {
    // 8 MiB of random data barely compresses, so reading under 100000 bytes shows that detection
    // decodes only the start.
    ASSERT_TRUE(writeFile(path("random"), randomInput(8 << 20)));
    CountingStream s(toolOutput("gzip", {"-1c", "random"}, dir.path()));
    // Starting at 77 checks that detection restores the position.
    s.SetPosition(77);
    EXPECT_EQ(VerifyGzip(s), ArcGzip);
    EXPECT_EQ(s.Position(), 77);
    EXPECT_LT(s.read, 100000);
}

// A gzipped tar is a tar whatever its first header: a plain one, a pax
// header (GNU tar's pax format, Python's tarfile, git archive's global
// header) or a GNU long-name block. Each lists in tar mode as tar lists it.
TEST_F(GzipArchiveTest, TarInsideIsTypeSixAndListsInTarMode) {
    ASSERT_TRUE(QDir().mkpath(path("t/sub")));
    ASSERT_TRUE(writeFile(path("t/one.txt"), "one\n"));
    ASSERT_TRUE(writeFile(path("t/sub/two.bin"), binaryInput(20000)));
    const QString longName = "t/" + QString(150, u'n');
    ASSERT_TRUE(writeFile(path(longName), "long\n"));
    // Python's ustar form: a folder of a 120-byte name first, all of it in
    // the prefix field and none in the name field; its pax form with a
    // header of 1.5 MB first.
    const QString longFolder(120, u'd');
    // The 120-character folder fills the prefix field in the Python ustar archive.
    ASSERT_TRUE(QDir().mkpath(path(longFolder)));
    // One shell run builds the archives: tar in its default, pax and GNU formats, Python tarfile
    // in its default, ustar and big-pax forms, and git archive of t; any failing step ends it with
    // a nonzero status.
    const QString script =
        "tar czf t.tgz t && tar --format=pax -czf pax.tgz t"
        " && tar --format=gnu -czf long.tgz " + longName + " t/one.txt t/sub"
        " && /usr/bin/python3 -c \"import tarfile; t = tarfile.open('py.tgz', 'w:gz'); t.add('t'); t.close()\""
        " && /usr/bin/python3 -c \"import tarfile;"
        " t = tarfile.open('pyustar.tgz', 'w:gz', format=tarfile.USTAR_FORMAT);"
        " t.add('" + longFolder + "'); t.add('t/one.txt'); t.add('t/sub'); t.close()\""
        " && /usr/bin/python3 -c \"import tarfile;"
        " t = tarfile.open('pybig.tgz', 'w:gz', format=tarfile.PAX_FORMAT,"
        " pax_headers={'comment': 'c' * 1500000}); t.add('t'); t.close()\""
        " && git init -q repo && git --git-dir=repo/.git --work-tree=t add -A"
        " && git --git-dir=repo/.git -c user.name=t -c user.email=t@t commit -qm t"
        " && git --git-dir=repo/.git archive --format=tar.gz -o git.tgz HEAD";
    // Needs sh, tar, /usr/bin/python3 and git.
    ASSERT_EQ(runTool("sh", {"-c", script}, dir.path()), 0);
    const QString files[] = {path("t.tgz"),        path("pax.tgz"),   path("long.tgz"),
                             path("py.tgz"),       path("git.tgz"),   path("pyustar.tgz"),
                             path("pybig.tgz"),    peer("test_compat_gzip_1.tgz"),
                             peer("test_compat_gzip_2.tgz")};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        MemoryStream s(readFile(file));
        EXPECT_EQ(VerifyGzip(s), ArcGzippedTar);
        TArcGzipArchive a(file, fmOpenRead);
        a.TarFlag = true;
        a.SetTarSwitch(true);
        a.Load();
        QStringList names;
        for (int i = 0; i < a.GetCount(); ++i)
            names << a.ItemList().Items(i)->GetFileName();
        QStringList expected = QString::fromUtf8(toolOutput("tar", {"-tf", file})).split(u'\n', Qt::SkipEmptyParts);
        // tar -tf ends folder names with a slash; both lists drop it so that only the names are
        // compared.
        for (QString& n : expected)
            if (n.endsWith(u'/')) n.chop(1);
        for (QString& n : names)
            if (n.endsWith(u'/')) n.chop(1);
        EXPECT_EQ(names, expected);
        // Leaving tar mode brings the listing back to the single gzip item.
        a.SetTarSwitch(false);
        EXPECT_EQ(a.GetCount(), 1);
    }
}

// The type test follows extra headers only as far as the listing would:
// a chain past that bound is no tar the library opens, and the test stops
// unpacking there however long the member runs on.
TEST_F(GzipArchiveTest, TypeTestFollowsHeaderChainsOnlyWithinTheBound) {
    // A pax 'x' header whose size field is the record length; the checksum is written last, over
    // the filled block.
    const auto paxHeader = [](int64_t size) {
        TTarBlock b{};
        std::memcpy(b.data(), "PaxHeaders/x", 12);
        WriteTarNumber(b.data() + tarfield::Size, 12, size);
        b[tarfield::TypeFlag] = 'x';
        std::memcpy(b.data() + tarfield::Magic, "ustar\0" "00", 8);
        WriteTarNumber(b.data() + tarfield::Checksum, 8, TarHeaderSum(b));
        return QByteArray(reinterpret_cast<const char*>(b.data()), 512);
    };
    // A zero-length regular file "f" that ends the chain.
    TTarBlock file{};
    std::memcpy(file.data(), "f", 1);
    WriteTarNumber(file.data() + tarfield::Size, 12, 0);
    file[tarfield::TypeFlag] = '0';
    WriteTarNumber(file.data() + tarfield::Checksum, 8, TarHeaderSum(file));
    const QByteArray main(reinterpret_cast<const char*>(file.data()), 512);
    struct Case {
        int64_t recordBytes;
        int32_t type;
    } cases[] = {{30, ArcGzippedTar}, {kTarMaxExtraData - 512, ArcGzippedTar}, {kTarMaxExtraData, ArcGzip}};
    // A 30-byte record and one a block under kTarMaxExtraData are followed to the file header; one
    // of exactly kTarMaxExtraData passes the bound, so the member counts as plain gzip.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordBytes);
        // The record is padded with newlines to whole 512-byte blocks, 30 bytes to 512 for
        // example.
        QByteArray tar = paxHeader(c.recordBytes) + QByteArray((c.recordBytes + 511) / 512 * 512, '\n') + main;
        tar += randomInput(4 << 20);  // what follows is never unpacked
        ASSERT_TRUE(writeFile(path("chain"), tar));
        CountingStream s(toolOutput("gzip", {"-1c", "chain"}, dir.path()));
        EXPECT_EQ(VerifyGzip(s), c.type);
        // Under 2 MiB read of a member that holds over 4 MiB of random data shows that detection
        // stops at the bound.
        EXPECT_LT(s.read, 2 << 20);
    }
}

TEST_F(GzipArchiveTest, SavesThatGzipAccepts) {
    const QString gz = path("out.gz");
    {
        TArcGzipArchive a(gz, fmCreate);
        a.Load();
        // The folder is dropped when the item is stored; it is listed as "data.bin".
        a.AddFromStream("dir/data.bin", std::make_shared<MemoryStream>(binaryInput(90000)));
        ASSERT_EQ(a.GetCount(), 1);
        EXPECT_EQ(a.ItemList().Items(0)->GetFileName(), "data.bin");
    }
    EXPECT_EQ(runTool("gzip", {"-t", gz}, dir.path()), 0);
    EXPECT_EQ(toolOutput("gzip", {"-dc", gz}), binaryInput(90000));
    // gzip -l -N shows the name stored in the header.
    EXPECT_EQ(toolOutput("gzip", {"-l", "-N", gz}).contains("data.bin"), true);

    // An unchanged item keeps every member behind it; a renamed one too.
    const QByteArray twoMembers = readFile(gz) + toolOutput("gzip", {"-c", gz});
    ASSERT_TRUE(writeFile(gz, twoMembers));
    const QByteArray before = toolOutput("gzip", {"-dc", gz});
    {
        TArcGzipArchive a(gz, fmOpenReadWrite);
        a.Load();
        // Renaming rewrites the first header; the saved file must still decode to the same bytes.
        a.Move(a.ItemList().Items(0), "renamed.bin");
        a.SaveIfChanged();
    }
    EXPECT_EQ(toolOutput("gzip", {"-dc", gz}), before);
    TArcGzipArchive again(gz, fmOpenRead);
    again.Load();
    EXPECT_EQ(again.ItemList().Items(0)->GetFileName(), "renamed.bin");
}

TEST_F(GzipArchiveTest, SavesTarModeAndDiskItemsFromBaseDirectory) {
    ASSERT_TRUE(QDir().mkpath(path("t")));
    ASSERT_TRUE(writeFile(path("t/one.txt"), "one\n"));
    ASSERT_EQ(runTool("tar", {"czf", "t.tgz", "t"}, dir.path()), 0);
    {
        TArcGzipArchive a(path("t.tgz"), fmOpenReadWrite);
        a.TarFlag = true;
        a.SetTarSwitch(true);
        a.Load();
        // Appended as a tar member; leaving the scope saves the tar compressed again.
        a.AddFromStream("t/added.txt", std::make_shared<MemoryStream>(QByteArray("added\n")));
    }
    EXPECT_EQ(runTool("gzip", {"-t", path("t.tgz")}, dir.path()), 0);
    // -O writes the one member to standard output.
    EXPECT_EQ(toolOutput("tar", {"-xOzf", path("t.tgz"), "t/added.txt"}), "added\n");

    ASSERT_TRUE(writeFile(path("t/disk.txt"), "from disk\n"));
    const QString cwd = QDir::currentPath();
    TArcGzipArchive a(path("d.gz"), fmCreate);
    // Disk items are looked up relative to the base directory.
    a.SetBaseDirectory(path("t"));
    a.Load();
    a.Add(a.CreateItem("disk.txt"));
    a.SaveIfChanged();
    // Adding from the base directory must not change the process's working directory.
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(toolOutput("gzip", {"-dc", path("d.gz")}), "from disk\n");
}

TEST_F(GzipArchiveTest, ExtractItemAtReplacesOnlyOnSuccess) {
    ASSERT_TRUE(writeFile(path("target"), "keep me"));
    QByteArray bad = member(0, {}, textInput());
    // The same CRC corruption as above, applied after the listing.
    bad[bad.size() - 8] = char(bad.at(bad.size() - 8) ^ 1);
    // Damaged after it was listed (the listing itself refuses it).
    MemoryStream s(member(0, {}, textInput()));
    TArcGzipArchive a(&s, "x.gz");
    a.Load();
    s.SetSize(0);
    s.WriteBuffer(bad.constData(), bad.size());
    // The CRC error stops extraction, and the target keeps its old content.
    EXPECT_THROW(a.ExtractItemAt(0, path("target")), EArcGzipBadCRC);
    EXPECT_EQ(readFile(path("target")), "keep me");
    MemoryStream good(member(0, {}, textInput()));
    TArcGzipArchive b(&good, "x.gz");
    b.Load();
    b.ExtractItemAt(0, path("target"));
    EXPECT_EQ(readFile(path("target")), textInput());
    // After a successful extraction only "target" is left in the folder.
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files).size(), 1);
}

TEST_F(GzipArchiveTest, EveryCutFailsTestAndExtractionWithTheGzipError) {
    // A member cut before the end of its trailer is damaged: neither the
    // plain member nor a tar inside may pass for whole.
    ASSERT_TRUE(writeFile(path("data.bin"), randomInput(9000)));
    ASSERT_EQ(runTool("tar", {"czf", "t.tgz", "data.bin"}, dir.path()), 0);
    // A hand-made member of random data and a tar.gz of random data of the same size.
    struct Case {
        const char* name;
        QByteArray data;
        bool tar;
    } cases[] = {{"gz", member(0, {}, randomInput(9000)), false}, {"tgz", readFile(path("t.tgz")), true}};
    for (const Case& c : cases) {
        ASSERT_GT(c.data.size(), 4096) << c.name;
        // Cuts at each multiple of 1024 bytes below the full length.
        for (qsizetype cut = 1024; cut < c.data.size(); cut += 1024) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            MemoryStream s(c.data.left(cut));
            TArcGzipArchive a(&s, "x.gz");
            a.TarFlag = c.tar;
            a.SetTarSwitch(c.tar);
            const auto expectGzipError = [](const std::function<void()>& step) {
                try {
                    step();
                    ADD_FAILURE() << "no error";
                } catch (const EArcException& e) {
                    // Every cut gives error code 200 and a message starting "Invalid Gzip - ".
                    EXPECT_EQ(e.ErrorCode(), 200);
                    EXPECT_TRUE(e.Message().startsWith("Invalid Gzip - ")) << e.Message().toStdString();
                }
            };
            // The listing unpacks all to find the size: it finds the cut.
            expectGzipError([&] { a.Load(); });
            // The tar case stops after Load.
            if (c.tar) continue;
            // A file cut after it was listed fails where it is read.
            MemoryStream whole(c.data);
            TArcGzipArchive listed(&whole, "x.gz");
            listed.Load();
            ASSERT_EQ(listed.GetCount(), 1);
            // Truncates the backing stream after the listing, so the cut is met only when the data
            // is read again.
            whole.SetSize(cut);
            expectGzipError([&] { listed.TestItemAt(0); });
            expectGzipError([&] { listed.ExtractItemAt(0, path("out.bin")); });
            // The failed extraction leaves no partial output file.
            EXPECT_FALSE(QFileInfo::exists(path("out.bin")));
        }
    }
}

}  // namespace
