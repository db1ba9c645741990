/*
 * Checks the low-level zip records: finding the end-of-central-directory record behind a comment,
 * and telling plain, spanned and self-extracting zips apart. It also covers encoding and decoding
 * member names, the zip64 fields for large sizes and counts, and refusing damaged records.
 * smallZip writes a one-member stored archive record by record, taking each offset from the stream
 * position, and tailOf runs FindCentralDirectoryTail over any bytes. Most tests save a record to a
 * MemoryStream, seek back to the start and load it again, so a field is judged by what survives
 * the round trip.
 */
#include "archive/zip_records.h"

#include "archive/zip_archive.h"
#include "zip_test_support.h"

using namespace tandex::archive;
using namespace zip_test;

namespace {

// A one-entry stored zip built by hand, with a comment.
QByteArray smallZip(const QByteArray& comment = {}, uint16_t disk = 0) {
    // The local header, the five data bytes, the central header and the end record are written in
    // that order. The directory offset is the position before the central header, and its size is
    // how far the position moves while writing it.
    TArcZipItem item;
    item.SetFileName(QStringLiteral("a.txt"));
    item.SetCRC32(Crc32OfString("hello"));
    item.SetCompressionMethod(0);
    item.SetUncompressedSize(5);
    item.SetCompressedSize(5);
    MemoryStream out;
    item.SaveLocalHeader(out);
    out.WriteBuffer("hello", 5);
    TArcZipDirectoryFileFooter footer;
    footer.CentralDirectoryOffset = static_cast<uint64_t>(out.Position());
    item.SaveCentralHeader(out);
    footer.CentralDirectorySize = static_cast<uint64_t>(out.Position()) - footer.CentralDirectoryOffset;
    footer.EntriesOnThisDisk = footer.TotalEntries = 1;
    // A nonzero disk makes the record claim a later disk of a set, which the type test expects to
    // read as a spanned zip.
    footer.NumberOfThisDisk = footer.DiskWithCentralDirectory = disk;
    footer.ZipfileComment = comment;
    footer.SaveToStream(out, -1);
    return out.Memory();
}

// Returns the offset of the end record, or -1 when none is found.
int64_t tailOf(const QByteArray& bytes) {
    MemoryStream s(bytes);
    return FindCentralDirectoryTail(s);
}

}  // namespace

TEST(ZipRecords, EndRecordIsFoundWithinTheLongestComment) {
    const QByteArray plain = smallZip();
    // With no comment, the end record is the fixed 22 bytes at the very end.
    EXPECT_EQ(tailOf(plain), plain.size() - 22);

    // The growing windows reach a record 65,535 comment bytes back.
    const QByteArray longest = smallZip(noise(65535, 3).replace("PK", "pk"));
    EXPECT_EQ(tailOf(longest), longest.size() - 22 - 65535);

    // A signature inside the comment whose own comment length would run
    // past the end is not the record.
    QByteArray fake("PK\x05\x06", 4);
    // The fake record puts its comment length, 0x00FF read little-endian, 20 bytes after its
    // signature, where the real field sits. That claims 255 bytes, but only the 4 bytes of tail
    // follow. The search must pass it over and find the real record 22 + 26 bytes from the end.
    fake += QByteArray(16, '\0') + QByteArray("\xff\x00", 2) + "tail";
    const QByteArray tricked = smallZip(fake);
    EXPECT_EQ(tailOf(tricked), tricked.size() - 22 - fake.size());

    // Further back than any comment can reach, nothing is searched.
    const QByteArray buried = plain + QByteArray(70000, 'x');
    EXPECT_EQ(tailOf(buried), -1);
    // 21 bytes, one short of a whole record, hold no record even though they begin with the
    // signature.
    EXPECT_EQ(tailOf(QByteArray("PK\x05\x06", 4) + QByteArray(17, '\0')), -1);

    MemoryStream s(buried);
    // The search must leave the stream where it was, here at 123, even when it finds nothing.
    s.Seek(123, soBeginning);
    EXPECT_EQ(FindCentralDirectoryTail(s), -1);
    EXPECT_EQ(s.Position(), 123);
}

TEST(ZipRecords, TypeTestTellsZipsApart) {
    struct Case {
        const char* label;
        QByteArray bytes;
        TArchiveType zip;
        TArchiveType sfx;
    };
    // The spanned marker case starts with the signature a split archive begins with and has no end
    // record. The stub cases put an MZ or ELF prefix before a whole zip, which reads both as a zip
    // and as self-extracting. A stub alone, four bytes or nothing read as unknown.
    const Case cases[] = {
        {"plain", smallZip(), ArcZip, ArcUnknown},
        {"spanned marker", QByteArray("PK\x07\x08", 4) + "no end record", ArcSpannedZip, ArcUnknown},
        {"later disk", smallZip({}, 2), ArcSpannedZip, ArcUnknown},
        {"stub", QByteArray("MZ") + QByteArray(200, 's') + smallZip(), ArcZip, ArcSelfExtractingZip},
        {"elf stub", QByteArray("\x7f" "ELF") + QByteArray(20, 's') + smallZip(), ArcZip,
         ArcSelfExtractingZip},
        {"stub only", QByteArray("MZ") + QByteArray(200, 's'), ArcUnknown, ArcUnknown},
        {"short", QByteArray("PK\x03\x04"), ArcUnknown, ArcUnknown},
        {"empty", QByteArray(), ArcUnknown, ArcUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryStream s(c.bytes);
        // Each stream starts at position 1, and both checks must leave it there.
        s.Seek(1, soBeginning);
        EXPECT_EQ(VerifyZip(s), c.zip);
        EXPECT_EQ(VerifySelfExtractingZip(s), c.sfx);
        EXPECT_EQ(s.Position(), 1);
    }
}

// Each case pairs a name with the bytes stored, the UTF-8 flag, the host written and whether a
// Unicode path field is added. A name OEM can hold is written in OEM for an MS-DOS host, and one
// only ANSI holds goes to ANSI with an NTFS host. ā takes OEM's closest letter plus the Unicode
// path field. The Japanese name is stored as UTF-8 with the flag and no extra field.
TEST(ZipRecords, NamesAreEncodedInTheNarrowestForm) {
    struct Case {
        QString name;
        QByteArray raw;
        bool utf8;
        uint8_t host;
        bool unicodePath;
    };
    const Case cases[] = {
        {QStringLiteral("dir/a.txt"), "dir/a.txt", false, kHostMsDos, false},
        {QStringLiteral("ä.txt"), "\x84.txt", false, kHostMsDos, true},    // OEM has it
        {QStringLiteral("€.txt"), "\x80.txt", false, kHostNtfs, true},     // only ANSI has it
        {QStringLiteral("ā.txt"), "a.txt", false, kHostMsDos, true},       // OEM's closest letter
        {QStringLiteral("日本.txt"), "\xe6\x97\xa5\xe6\x9c\xac.txt", true, kHostNtfs, false},
        // A "\" that unzip must not take for "/": a Unix host's name, UTF-8.
        {QStringLiteral("x\\y.py"), "x\\y.py", false, kHostUnix, false},
        {QStringLiteral("ä\\y.py"), "\xc3\xa4\\y.py", true, kHostUnix, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TArcZipItem item;
        // A stale field of the other Unicode kind is planted first, so the test also shows that
        // SetFileName removes it.
        item.CentralHeader().ExtraField.Put(kUnicodeNameTag, "NUCX", 4);
        item.SetFileName(c.name);
        EXPECT_EQ(item.RawFileName(), c.raw);
        EXPECT_EQ((item.GeneralPurposeBitFlag() & kZipFlagUtf8) != 0, c.utf8);
        EXPECT_EQ(item.HostSystem(), c.host);
        EXPECT_EQ(item.CentralHeader().ExtraField.Has(kUnicodePathTag), c.unicodePath);
        EXPECT_FALSE(item.CentralHeader().ExtraField.Has(kUnicodeNameTag));
        // A Unix host's member carries the mode unzip gives the file.
        if (c.host == kHostUnix) {
            // Octal 0100644 in the upper 16 bits is a regular file readable by all and writable by
            // its owner.
            EXPECT_EQ(item.GetExternalFileAttributes() >> 16, 0100644u);
        }

        // Read back from its own central header, the name is the same.
        MemoryStream s;
        item.SaveCentralHeader(s);
        s.Seek(0, soBeginning);
        TArcZipItem back;
        back.LoadFromStream(s);
        EXPECT_EQ(back.GetFileName(), c.name);
    }
}

// A member renamed keeps the host it came from when that was Unix: its
// mode (here a symbolic link's) is read only from a Unix host's header, and
// a link renamed must stay a link.
TEST(ZipRecords, ARenamedUnixMemberKeepsItsHostAndMode) {
    // Renaming to ä/link alone would pick an MS-DOS host with an OEM name, as the encoding test
    // shows for ä.txt. Here the Unix host taken from the backslash name must survive, with its
    // mode.
    for (const QString& name : {QStringLiteral("link"), QStringLiteral("ä/link")}) {
        SCOPED_TRACE(name.toStdString());
        TArcZipItem item;
        item.SetFileName(QStringLiteral("x\\old"));
        ASSERT_EQ(item.HostSystem(), kHostUnix);
        // The mode goes in the upper 16 bits of the attributes, where a Unix host's header keeps
        // it.
        item.SetExternalFileAttributes(0120777u << 16);
        item.SetFileName(name);
        EXPECT_EQ(item.HostSystem(), kHostUnix);
        EXPECT_EQ(item.GetExternalFileAttributes() >> 16, 0120777u);
        EXPECT_EQ(item.GetFileName(), name);
    }
}

TEST(ZipRecords, StoredNamesAreDecodedByTheFirstRuleThatApplies) {
    // Builds a Unicode path field: a byte 1, the CRC-32 of the raw name plus crcDelta, then the
    // UTF-8 name. A delta of 1 makes the CRC stale.
    auto unicodePath = [](const QByteArray& raw, const QString& name, uint32_t crcDelta) {
        QByteArray d("\x01");
        ZipPut32(d, Crc32OfString(raw) + crcDelta);
        return d + name.toUtf8();
    };
    // Builds the other field: the four-byte prefix, a count, then the name as 16-bit units. The
    // count must match the name's length, 6 for ωω.txt, so a count of 7 gets the field ignored.
    auto xceed = [](const QString& name, uint32_t count) {
        QByteArray d("NUCX");
        ZipPut32(d, count);
        for (QChar ch : name) ZipPut16(d, ch.unicode());
        return d;
    };
    struct Case {
        const char* label;
        QByteArray raw;
        uint8_t host;
        uint16_t tag;
        QByteArray field;
        QString expected;
    };
    // Raw bytes that are valid UTF-8 decode as UTF-8 even on an NTFS host. A Unicode path field
    // whose CRC matches the raw name wins, even on a Unix host, while a stale one falls back to
    // OEM. A counted name field with the right count wins. Otherwise an MS-DOS host reads OEM and
    // any other host reads ANSI, so the same äö arrives from different bytes.
    const Case cases[] = {
        {"raw UTF-8", "\xc3\xa4.txt", kHostNtfs, 0, {}, QStringLiteral("ä.txt")},
        {"0x7075", "\x84.txt", kHostUnix, kUnicodePathTag,
         unicodePath("\x84.txt", QStringLiteral("ω.txt"), 0), QStringLiteral("ω.txt")},
        {"0x7075 with a stale CRC", "\x84.txt", kHostMsDos, kUnicodePathTag,
         unicodePath("\x84.txt", QStringLiteral("ω.txt"), 1), QStringLiteral("ä.txt")},
        {"0x554E", "x.txt", kHostMsDos, kUnicodeNameTag, xceed(QStringLiteral("ωω.txt"), 6),
         QStringLiteral("ωω.txt")},
        {"0x554E of the wrong size", "x.txt", kHostMsDos, kUnicodeNameTag,
         xceed(QStringLiteral("ωω.txt"), 7), QStringLiteral("x.txt")},
        {"MS-DOS host: OEM", "\x84\x94.txt", kHostMsDos, 0, {}, QStringLiteral("äö.txt")},
        {"other host: ANSI", "\xe4\xf6.txt", kHostUnix, 0, {}, QStringLiteral("äö.txt")},
        // "\" parts folders as unzip reads it: in MS-DOS names without "/".
        {"MS-DOS host: \\ parts folders", "x\\y.py", kHostMsDos, 0, {}, QStringLiteral("x/y.py")},
        {"MS-DOS host beside a /", "p/q\\r.py", kHostMsDos, 0, {}, QStringLiteral("p/q\\r.py")},
        {"Unix host: \\ is a character", "x\\y.py", kHostUnix, 0, {}, QStringLiteral("x\\y.py")},
        {"NTFS host: \\ is a character", "x\\y.py", kHostNtfs, 0, {}, QStringLiteral("x\\y.py")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TArcZipDirectoryFileHeader h;
        h.Signature = kZipCentralHeaderSignature;
        // The host goes in the high byte of VersionMadeBy and a version in the low byte.
        h.VersionMadeBy = static_cast<uint16_t>(c.host << 8 | 20);
        h.FileName = c.raw;
        // A tag of 0 means the case adds no extra field.
        if (c.tag) h.ExtraField.Put(c.tag, c.field.constData(), c.field.size());
        MemoryStream s;
        h.SaveToStream(s);
        s.Seek(0, soBeginning);
        TArcZipItem item;
        item.LoadFromStream(s);
        EXPECT_EQ(item.GetFileName(), c.expected);
    }
}

// A plain member needs version 10. An uncompressed size over 32 bits, or a compressed size equal
// to 0xFFFFFFFF, raises both the needed and the made-by version to 45.
TEST(ZipRecords, SizesAtTheirMaximumGoThroughTheZip64Field) {
    TArcZipItem item;
    item.SetFileName(QStringLiteral("big"));
    EXPECT_EQ(item.VersionNeededToExtract(), 10);
    item.SetUncompressedSize(0x100000000ull);
    item.SetCompressedSize(0xFFFFFFFFull);
    item.SetRelativeOffset(7);
    EXPECT_EQ(item.VersionNeededToExtract(), 45);
    EXPECT_EQ(item.VersionMadeBy() & 0xFF, 45);

    MemoryStream s;
    item.SaveLocalHeader(s);
    TArcZipLocalFileHeader local;
    s.Seek(0, soBeginning);
    local.LoadFromStream(s);
    // Both 32-bit size fields hold the 0xFFFFFFFF marker. The zip64 field holds the real sizes as
    // two 8-byte values, uncompressed first, 16 bytes in all, so the small offset is not in the
    // local field.
    EXPECT_EQ(local.CompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(local.UncompressedSize, 0xFFFFFFFFu);
    const uint8_t* data = nullptr;
    uint16_t size = 0;
    ASSERT_TRUE(local.ExtraField.Get(kZip64ExtraTag, data, size));
    ASSERT_EQ(size, 16);
    EXPECT_EQ(ZipGet64(data), 0x100000000ull);
    EXPECT_EQ(ZipGet64(data + 8), 0xFFFFFFFFull);

    MemoryStream c;
    item.SaveCentralHeader(c);
    c.Seek(0, soBeginning);
    TArcZipItem back;
    back.LoadFromStream(c);
    EXPECT_EQ(back.GetUncompressedSize(), 0x100000000ull);
    EXPECT_EQ(back.GetCompressedSize(), 0xFFFFFFFFull);
    EXPECT_EQ(back.RelativeOffset(), 7u);

    // The descriptor grows to 24 bytes: signature and CRC of 4 each, then two 8-byte sizes.
    MemoryStream d;
    item.SaveDataDescriptor(d);
    EXPECT_EQ(d.Size(), 4 + 4 + 8 + 8);
}

TEST(ZipRecords, FooterWritesZip64RecordsOnlyWhenNeeded) {
    // 70000 entries exceed the 16-bit count and 0x123456789 exceeds 32 bits. So after the 4 filler
    // bytes come a 56-byte zip64 end record, a 20-byte locator and the 22-byte classic record.
    TArcZipDirectoryFileFooter footer;
    footer.TotalEntries = footer.EntriesOnThisDisk = 70000;
    footer.CentralDirectoryOffset = 0x123456789ull;
    footer.CentralDirectorySize = 99;
    MemoryStream s;
    s.WriteBuffer("xxxx", 4);
    footer.SaveToStream(s, -1);
    ASSERT_EQ(s.Size(), 4 + 56 + 20 + 22);
    s.Seek(4 + 56, soBeginning);
    TArcZip64Locator locator;
    ASSERT_TRUE(ReadZip64Locator(s, locator));
    // The locator points back to offset 4, where the zip64 record begins, for a single disk.
    EXPECT_EQ(locator.Offset, 4u);
    EXPECT_EQ(locator.TotalDisks, 1u);
    TArcZipDirectoryFileFooter back;
    back.LoadFromStream(s);
    EXPECT_TRUE(back.IsZip64());
    // The classic record keeps only the 0xFFFF marker; the real count comes from the zip64 record.
    EXPECT_EQ(back.TotalEntries, 0xFFFFu);
    s.Seek(4, soBeginning);
    back.LoadZip64FromStream(s);
    EXPECT_EQ(back.TotalEntries, 70000u);
    EXPECT_EQ(back.CentralDirectoryOffset, 0x123456789ull);
    EXPECT_EQ(back.CentralDirectorySize, 99u);

    TArcZipDirectoryFileFooter small;
    MemoryStream plain;
    small.SaveToStream(plain, -1);
    // With nothing that needs zip64, only the classic record is written: its signature and 18 zero
    // bytes.
    EXPECT_EQ(plain.Memory(), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
}

TEST(ZipRecords, DamagedRecordsAreRefusedBeforeTheyAreUsed) {
    const char* files[] = {
        "zip-name-length-past-end.bin",
        "zip-zip64-locator-offset-beyond-stream.bin",
        "zip-zip64-field-missing.bin",
        "zip-compressed-size-beyond-stream.bin",
        "zip-entry-count-beyond-directory.bin",
    };
    // Each damaged file must fail inside Load with EArcZipInvalid rather than produce an archive.
    for (const char* f : files) {
        SCOPED_TRACE(f);
        MemoryStream s(readFile(QStringLiteral(TANDEX_TEST_DATA "/") + f));
        TArcZipArchive archive(&s, QString());
        EXPECT_THROW(archive.Load(), EArcZipInvalid);
    }
    // A header cut short is damage, not a row of zero fields.
    const QByteArray zip = smallZip();
    // The stream ends 30 bytes into the central header, short of its 46-byte fixed part, and
    // reading starts at the header's signature.
    MemoryStream cut(zip.left(zip.indexOf("PK\x01\x02") + 30));
    cut.Seek(zip.indexOf("PK\x01\x02"), soBeginning);
    TArcZipItem item;
    EXPECT_THROW(item.LoadFromStream(cut), EArcZipInvalid);
}
