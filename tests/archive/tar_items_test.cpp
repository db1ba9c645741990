/*
 * Exercises the tar item layer from raw bytes up: reading and writing octal and base-256 number
 * fields, the header checksum, how names are laid out in each format, the packed time setters, pax
 * record parsing, and loading headers from an in-memory stream. Helpers build 512-byte header
 * blocks with WriteTarNumber and TarHeaderSum and feed them to LoadTarHeaderFromStream through
 * MemoryStream, so results are checked by reading fields back. Each built block gets its checksum
 * written last, after every other field, because TarHeaderSum covers the whole block.
 */
#include "archive/tar_items.h"

#include "archive/archive_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace tandex::archive;

namespace {

// Copies at most length bytes of text into a zeroed 16-byte field; strlen stops at the first NUL,
// so "644\0\0\0\0" copies only "644" and the rest stays zero, as does an empty string.
int64_t readField(const char* text, int length) {
    uint8_t field[16] = {};
    std::memcpy(field, text, std::min<size_t>(std::strlen(text), size_t(length)));
    return ReadTarNumber(field, length);
}

// Writes into a zeroed 16-byte buffer and returns exactly length bytes, so trailing bytes past the
// field never reach the comparison.
std::string writeField(int64_t value, int length) {
    uint8_t field[16] = {};
    WriteTarNumber(field, length, value);
    return std::string(reinterpret_cast<char*>(field), size_t(length));
}

TEST(TarItemsTest, NumbersReadTheSameWhateverTheirPadding) {
    struct Case {
        const char* text;
        int length;
        int64_t value;
    };
    // Octal 644 is 420; eleven sevens are 8^11-1 = 8589934591 and twelve sevens are 8^12-1 =
    // 68719476735, so a 12-byte field read with no terminator still decodes in full.
    const Case cases[] = {
        {"   644 ", 8, 420}, {"0000644", 8, 420}, {"644\0\0\0\0", 8, 420}, {"644 ", 8, 420},
        {"            ", 12, 0}, {"", 12, 0}, {"77777777777", 12, 8589934591},
        {"777777777777", 12, 68719476735},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readField(c.text, c.length), c.value) << c.text;
}

TEST(TarItemsTest, GnuBase256NumbersAreDecoded) {
    // 0x80 in the first byte marks base-256; byte 7 sits four places from the end, so 2 * 256^4 =
    // 2^33.
    uint8_t size[12] = {0x80, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0};  // 8 GiB
    EXPECT_EQ(ReadTarNumber(size, 12), int64_t(1) << 33);
    uint8_t negative[12];
    // All 0xFF with 0xFF as the marker reads as two's-complement -1.
    std::memset(negative, 0xFF, 12);
    EXPECT_EQ(ReadTarNumber(negative, 12), -1);
    uint8_t huge[12];
    std::memset(huge, 0x7F, 12);
    huge[0] = 0x80;
    EXPECT_EQ(ReadTarNumber(huge, 12), -1);  // beyond 63 bits
    // Past 64 bits below zero: never the small positive number it wraps to.
    uint8_t wraps[12] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
    EXPECT_EQ(ReadTarNumber(wraps, 12), -1);
    // Two's complement of all ones ending in 0xFE is -2, showing that negative values that fit are
    // still decoded.
    uint8_t small[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(ReadTarNumber(small, 12), -2);
}

TEST(TarItemsTest, NumbersAreWrittenRightAlignedAndTooLargeOnesRefused) {
    // Digits are right-aligned with leading spaces and one trailing space, so 420 fills "    644 "
    // in eight bytes.
    EXPECT_EQ(writeField(420, 8), "    644 ");
    EXPECT_EQ(writeField(0, 8), "      0 ");
    EXPECT_EQ(writeField(0, 12), "          0 ");
    EXPECT_EQ(writeField(8589934591, 12), "77777777777 ");
    EXPECT_EQ(writeField(68719476735, 12), "777777777777");  // exactly full: no space
    // 68719476736 is 8^12, which takes thirteen octal digits and cannot fit twelve bytes even
    // without the space.
    EXPECT_THROW(writeField(68719476736, 12), EArcTarBadOp);  // 64 GiB
    // 16777216 is 8^8, nine octal digits, one more than an 8-byte field holds.
    EXPECT_THROW(writeField(16777216, 8), EArcTarBadOp);
    EXPECT_THROW(writeField(-1, 8), EArcTarBadOp);
}

TEST(TarItemsTest, HeaderSumCountsTheChecksumFieldAsSpaces) {
    TTarBlock block{};
    // An all-zero block sums only the eight checksum bytes counted as spaces.
    EXPECT_EQ(TarHeaderSum(block), 8u * ' ');
    block.fill(0xFF);
    // 512 bytes less the 8-byte checksum field leave 504 counted at 0xFF.
    EXPECT_EQ(TarHeaderSum(block), 504u * 0xFF + 8u * ' ');
    // The bytes just before and just after the checksum field are set to 1 and 2; they are counted
    // as themselves, which proves the field's bounds: 502 * 0xFF + 1 + 2 plus the eight spaces.
    block[tarfield::Checksum - 1] = 1;
    block[tarfield::Checksum + 8] = 2;
    EXPECT_EQ(TarHeaderSum(block), 502u * 0xFF + 3u + 8u * ' ');
}

TEST(TarItemsTest, NewItemHeaderFields) {
    TArcTarItem item;
    const TTarBlock& h = item.MainHeader();
    // A new item already carries default numeric fields in its main header, written in the same
    // right-aligned octal form as WriteTarNumber.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + tarfield::Mode), 8), "    644 ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + tarfield::Uid), 8), "      0 ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + tarfield::DevMinor), 8), "      0 ");
    EXPECT_EQ(item.Rec.Mode, 0644u);
    EXPECT_TRUE(item.Rec.Dirty);
}

TEST(TarItemsTest, HundredByteNameFillsTheFieldAndLeavesModeIntact) {
    TArcTarItem item;
    item.Rec.Format = tfOld;
    item.SetFileName(QString(100, u'a'));
    // A 100-byte name fills the name field with no NUL, and the check on the mode field shows
    // nothing spilled past it.
    EXPECT_EQ(std::memcmp(item.MainHeader().data(), QByteArray(100, 'a').constData(), 100), 0);
    EXPECT_EQ(ReadTarNumber(item.MainHeader().data() + tarfield::Mode, 8), 0644);
}

TEST(TarItemsTest, UstarSplitAtTheLastUsableSlash) {
    TArcTarItem item;
    item.Rec.Format = tfUstar;
    // A 19-byte prefix, a slash and a 100-byte name: the split goes into the prefix field, the
    // slash is dropped, and the name fills the name field exactly.
    const QString name = QString(19, u'p') + "/" + QString(100, u'n');
    item.SetFileName(name);
    const TTarBlock& h = item.MainHeader();
    EXPECT_EQ(qstrnlen(reinterpret_cast<const char*>(h.data() + tarfield::Prefix), 155), 19u);
    EXPECT_EQ(std::memcmp(h.data(), QByteArray(100, 'n').constData(), 100), 0);
    // One more byte after the slash leaves no split that fits, and a 257-byte name with no slash
    // cannot be split at all.
    EXPECT_THROW(item.SetFileName(QString(19, u'p') + "/" + QString(101, u'n')), EArcTarBadFileName);
    EXPECT_THROW(item.SetFileName(QString(257, u'x')), EArcTarBadFileName);
}

TEST(TarItemsTest, GnuLongNamesUseExactlyTheBlocksTheyNeed) {
    TArcTarItem item;
    item.Rec.Format = tfGnu;
    // 1024 bytes make two data blocks; with the 'L' header and the main header that is four
    // blocks.
    item.SetFileName(QString(1023, u'l'));  // 1024 bytes with its NUL
    ASSERT_EQ(item.Blocks.size(), 4u);
    EXPECT_EQ(item.Blocks[0][tarfield::TypeFlag], 'L');
    EXPECT_EQ(ReadTarNumber(item.Blocks[0].data() + tarfield::Size, 12), 1024);
    // 300 bytes plus the NUL fit one data block, so setting a shorter name shrinks the block list
    // to three.
    item.SetFileName(QString(300, u'm'));
    EXPECT_EQ(item.Blocks.size(), 2u + 1u);
}

TEST(TarItemsTest, TimeSettersKeepTheOtherHalf) {
    TArcTarItem item;
    item.SetLastModTimeAsDateTime(45000.5 + 13.0 / 86400 * 2);  // 2023-03-15 12:00:26
    const uint16_t time = item.GetLastModFileTime();
    // Packed date bits: year offset in bits 9 and up, month in bits 5 to 8, day in bits 0 to 4;
    // setting it must leave the time half alone.
    item.SetLastModFileDate((44 << 9) | (2 << 5) | 29);  // 2024-02-29
    EXPECT_EQ(item.GetLastModFileTime(), time);
    EXPECT_EQ(item.GetLastModFileDate(), (44 << 9) | (2 << 5) | 29);
    // Packed time bits: hours from bit 11, minutes from bit 5, and seconds halved in the low five
    // bits, so 5 means ten seconds.
    item.SetLastModFileTime((8 << 11) | (30 << 5) | 5);
    EXPECT_EQ(item.GetLastModFileDate(), (44 << 9) | (2 << 5) | 29);
    EXPECT_EQ(item.GetLastModFileTime(), (8 << 11) | (30 << 5) | 5);
}

// One pax record with its length counted as the format counts it.
QByteArray paxRecord(const QByteArray& keyword, const QByteArray& value) {
    const QByteArray body = " " + keyword + "=" + value + "\n";
    // The length counts its own digits, so it grows until digits plus body match: for "path" and
    // "a" the body " path=a\n" is 8 bytes and 9 works, giving "9 path=a\n".
    qsizetype length = body.size() + 1;
    while (QByteArray::number(length).size() + body.size() != length)
        ++length;
    return QByteArray::number(length) + body;
}

TEST(TarItemsTest, ExtendedHeaderDataIsReadOnlyAfterItsChecksumAndBounded) {
    // A pax header that claims more data than the bound: unhandled, for
    // its size alone, and nothing of the claimed data is read (the stream
    // holds none of it).
    TTarBlock h{};
    std::memcpy(h.data(), "big", 3);
    h[tarfield::TypeFlag] = 'x';
    // One byte over kTarMaxExtraData; the stream holds only this header, so any attempt to read
    // the data would run past its end.
    WriteTarNumber(h.data() + tarfield::Size, 12, kTarMaxExtraData + 1);
    WriteTarNumber(h.data() + tarfield::Checksum, 8, TarHeaderSum(h));
    MemoryStream stream(QByteArray(reinterpret_cast<const char*>(h.data()), 512));
    TArcTarItem item;
    item.LoadTarHeaderFromStream(stream);
    EXPECT_EQ(item.Rec.ItemType, 2);
    EXPECT_TRUE(item.ExtraHeadersTooLarge());
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(VerifyTar(stream), 0);
    // The same header with a wrong checksum is not trusted either.
    WriteTarNumber(h.data() + tarfield::Size, 12, 100);
    MemoryStream bad(QByteArray(reinterpret_cast<const char*>(h.data()), 512));
    item.LoadTarHeaderFromStream(bad);
    EXPECT_EQ(item.Rec.ItemType, 2);
    EXPECT_FALSE(item.ExtraHeadersTooLarge());
    // One of 1.5 MB, as tools write for a much-fragmented sparse file or
    // many extended attributes, is read as GNU tar reads it.
    const QByteArray records =
        paxRecord("comment", QByteArray(1500000, 'c')) + paxRecord("path", "named");
    WriteTarNumber(h.data() + tarfield::Size, 12, records.size());
    std::memcpy(h.data() + tarfield::Magic, "ustar\0" "00", 8);
    WriteTarNumber(h.data() + tarfield::Checksum, 8, TarHeaderSum(h));
    TTarBlock main{};
    std::memcpy(main.data(), "cut", 3);
    main[tarfield::TypeFlag] = '0';
    std::memcpy(main.data() + tarfield::Magic, "ustar\0" "00", 8);
    WriteTarNumber(main.data() + tarfield::Size, 12, 0);
    WriteTarNumber(main.data() + tarfield::Checksum, 8, TarHeaderSum(main));
    // Pads the data to a whole number of blocks; the outer modulo makes the padding zero when the
    // size is already a multiple of 512, while for 1000 bytes it gives 24.
    const QByteArray data = records + QByteArray((512 - records.size() % 512) % 512, '\0');
    MemoryStream large(QByteArray(reinterpret_cast<const char*>(h.data()), 512) + data +
                       QByteArray(reinterpret_cast<const char*>(main.data()), 512));
    item.LoadTarHeaderFromStream(large);
    EXPECT_EQ(item.Rec.ItemType, 1);
    EXPECT_EQ(item.GetFileName(), "named");
    EXPECT_EQ(VerifyTar(large), ArcTar);
    // The first header's end is taken past the pax header, its data and the main header, which
    // here is the whole stream.
    EXPECT_EQ(TarFirstHeaderEnd(large.Memory()), large.Size());
}

TEST(TarItemsTest, PaxRecordsGiveNameLinkSizeAndTimeUpToTheFirstBrokenOne) {
    const QByteArray name = QByteArray(120, 'p') + "/\xc3\xa9t\xc3\xa9.txt";
    struct Case {
        QByteArray data;
        QByteArray path, link;
        int64_t size;
        // Defaults let each case name only what it expects to be set; a size of -1 means no size
        // record was taken.
        std::optional<int64_t> mtime = std::nullopt;
        int32_t nanoseconds = 0;
    } cases[] = {
        {paxRecord("mtime", "1.5") + paxRecord("path", name) + paxRecord("linkpath", "t") +
             paxRecord("size", "9000000000"),
         name, "t", 9000000000, 1, 500000000},
        {paxRecord("path", "a") + paxRecord("path", "b"), "b", {}, -1},  // the last one holds
        {paxRecord("size", "12x"), {}, {}, -1},                          // no plain number
        {paxRecord("path", "a") + "99 path=b\n" + paxRecord("size", "1"), "a", {}, -1},
        {paxRecord("path", "a") + "7 path=b\n", "a", {}, -1},  // length ends early
        {"x path=a\n", {}, {}, -1},
        // Before 1970, rounded down as a file system keeps the second.
        {paxRecord("mtime", "-144676799.0"), {}, {}, -1, -144676799},
        {paxRecord("mtime", "-1.5"), {}, {}, -1, -2, 500000000},
        {paxRecord("mtime", "-1.5x"), {}, {}, -1},
        // As GNU tar writes them, to the nanosecond; finer digits cut off
        // towards the earlier time.
        {paxRecord("mtime", "1700000001.123456789"), {}, {}, -1, 1700000001, 123456789},
        {paxRecord("mtime", "7.0000000019"), {}, {}, -1, 7, 1},
        {paxRecord("mtime", "-7.0000000011"), {}, {}, -1, -8, 999999998},
        {paxRecord("mtime", "-7.9999999999"), {}, {}, -1, -8, 0},
    };
    for (const Case& c : cases) {
        TPaxRecords records;
        ParsePaxRecords(c.data, records);
        EXPECT_EQ(records.Path, c.path) << c.data.toStdString();
        EXPECT_EQ(records.LinkPath, c.link) << c.data.toStdString();
        EXPECT_EQ(records.Size, c.size) << c.data.toStdString();
        EXPECT_EQ(records.MTime, c.mtime) << c.data.toStdString();
        EXPECT_EQ(records.MTimeNanoseconds, c.nanoseconds) << c.data.toStdString();
    }
}

// Builds a ustar header whose type is '2' when a link name is given and '0' otherwise, with its
// checksum written last over all the fields above.
TTarBlock ustarHeader(const QByteArray& name, const QByteArray& owner, const QByteArray& prefix = {},
                      const QByteArray& link = {}) {
    TTarBlock h{};
    std::memcpy(h.data() + tarfield::Name, name.constData(), size_t(name.size()));
    std::memcpy(h.data() + tarfield::Prefix, prefix.constData(), size_t(prefix.size()));
    std::memcpy(h.data() + tarfield::LinkName, link.constData(), size_t(link.size()));
    std::memcpy(h.data() + tarfield::UName, owner.constData(), size_t(owner.size()));
    std::memcpy(h.data() + tarfield::GName, "staff", 5);
    std::memcpy(h.data() + tarfield::Magic, "ustar\0" "00", 8);
    h[tarfield::TypeFlag] = link.isEmpty() ? '0' : '2';
    WriteTarNumber(h.data() + tarfield::Size, 12, 0);
    WriteTarNumber(h.data() + tarfield::Checksum, 8, TarHeaderSum(h));
    return h;
}

std::unique_ptr<TArcTarItem> loadHeader(const TTarBlock& h) {
    // The stream holds this one block only, so nothing past the header can be read.
    MemoryStream stream(QByteArray(reinterpret_cast<const char*>(h.data()), 512));
    auto item = std::make_unique<TArcTarItem>();
    item->LoadTarHeaderFromStream(stream);
    return item;
}

TEST(TarItemsTest, TextFieldsAreDecodedForEachMemberOfAListing) {
    // Loaded one after another, as a listing does: owner names repeat,
    // change and come back, and every member keeps its own.
    struct Case {
        QByteArray name, owner, prefix, link;
        QString fullName, userName, linkName;
    };
    const Case cases[] = {
        {"a.txt", "root", {}, {}, u"a.txt"_qs, u"root"_qs, u""_qs},
        {"b.txt", "root", "dir", {}, u"dir/b.txt"_qs, u"root"_qs, u""_qs},
        {"caf\xC3\xA9", "jos\xE9", {}, {}, u"caf\u00E9"_qs, u"jos\u00E9"_qs, u""_qs},
        // A name that is no UTF-8 keeps its bytes, as a local name does.
        {"na\xEFve", "root", {}, "a.txt", u"na\xDCEFve"_qs, u"root"_qs, u"a.txt"_qs},
    };
    std::vector<std::unique_ptr<TArcTarItem>> items;
    for (const Case& c : cases)
        items.push_back(loadHeader(ustarHeader(c.name, c.owner, c.prefix, c.link)));
    for (size_t i = 0; i < items.size(); ++i) {
        const TArcTarItemRec& rec = items[i]->Rec;
        EXPECT_EQ(rec.ItemType, 0) << i;
        EXPECT_TRUE(rec.ChecksumOK) << i;
        EXPECT_EQ(rec.FullName, cases[i].fullName) << i;
        EXPECT_EQ(rec.UserName, cases[i].userName) << i;
        EXPECT_EQ(rec.GroupName, u"staff"_qs) << i;
        EXPECT_EQ(rec.LinkName, cases[i].linkName) << i;
        EXPECT_EQ(rec.Magic, QByteArray("ustar")) << i;
    }
}

TEST(TarItemsTest, ItemsSurviveTheirNeighboursComingAndGoing) {
    // Enough items to need more than one chunk of item memory, with freed
    // ones reused in between.
    std::vector<std::unique_ptr<TArcTarItem>> items;
    // Six hundred live items, then every even one replaced, so new items are created while their
    // odd neighbours are still alive.
    for (int i = 0; i < 600; ++i)
        items.push_back(loadHeader(ustarHeader(QByteArray::number(i), "root")));
    for (size_t i = 0; i < items.size(); i += 2)
        items[i] = loadHeader(ustarHeader("again" + QByteArray::number(qulonglong(i)), "root"));
    for (size_t i = 0; i < items.size(); ++i) {
        const QString expected = (i % 2 ? u""_qs : u"again"_qs) + QString::number(i);
        ASSERT_EQ(items[i]->GetFileName(), expected);
        ASSERT_EQ(items[i]->Blocks.size(), 1u);
        // The main header's first byte must match the name's first character, tying the stored
        // block to this item's own name.
        ASSERT_EQ(items[i]->MainHeader()[0], uint8_t(expected.at(0).unicode()));
    }
}

}  // namespace
