/*
 * Reads and writes the binary records of a zip archive (local and central entry headers, end
 * records, zip64 records and locator, data descriptors) and keeps each member's in-memory header
 * in step with its 64-bit sizes, offset, disk, times and name. All multi-byte fields are
 * little-endian, packed by ZipPut16/32/64 and read back through ZipGet16/32/64. TArcZipItem owns a
 * central header and a separate local extra block: each setter writes the classic field,
 * saturating it at its maximum, and rebuilds the zip64 extra field and the needed version. Names
 * are encoded to a code page, UTF-8 or a Unicode path field, and decoded the same way on load.
 * Detection searches the end of a stream for the end record and restores the stream position
 * whenever it reports no archive.
 */
#include "archive/zip_records.h"

#include "archive/archive_utils.h"
#include "archive/name_charsets.h"
#include "config/local_names.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace tandex::archive {

namespace {

// The largest 32-bit value; a classic field holding it defers to a zip64 field or record for the
// real value.
constexpr uint32_t kMax32 = 0xFFFFFFFF;
// The largest 16-bit value, used the same way for entry counts and disk numbers.
constexpr uint16_t kMax16 = 0xFFFF;

// True when any UTF-16 unit is above 127, that is, when the name is not plain ASCII; this decides
// the UTF-8 flag and the Unicode path field.
bool highCharacters(const QString& name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 127; });
}

// A record part that must be there whole: a short read means the archive
// is damaged, never that the remaining fields are zero.
void readExact(Stream& stream, void* buffer, int64_t count) {
    // A count of zero or less reads nothing and never throws.
    if (count > 0 && stream.Read(buffer, count) != count) throw EArcZipInvalid();
}

// The array is sized first and then filled by readExact, so a short read throws instead of
// returning a partly filled name or comment.
QByteArray readBytes(Stream& stream, int64_t count) {
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    readExact(stream, bytes.data(), count);
    return bytes;
}

// Reads the fixed part shared by both entry headers, starting at the
// version-needed field.
void readCommonFields(TArcZipFileHeader& h, const uint8_t* p) {
    h.VersionNeededToExtract = ZipGet16(p);
    h.GeneralPurposeBitFlag = ZipGet16(p + 2);
    h.CompressionMethodField = ZipGet16(p + 4);
    h.LastModFileTime = ZipGet16(p + 6);
    h.LastModFileDate = ZipGet16(p + 8);
    h.CRC32 = ZipGet32(p + 10);
    h.CompressedSize = ZipGet32(p + 14);
    h.UncompressedSize = ZipGet32(p + 18);
}

// Writes the fields in the same order readCommonFields reads them, so a saved header loads back
// field for field.
void writeCommonFields(const TArcZipFileHeader& h, QByteArray& out) {
    ZipPut16(out, h.VersionNeededToExtract);
    ZipPut16(out, h.GeneralPurposeBitFlag);
    ZipPut16(out, h.CompressionMethodField);
    ZipPut16(out, h.LastModFileTime);
    ZipPut16(out, h.LastModFileDate);
    ZipPut32(out, h.CRC32);
    ZipPut32(out, h.CompressedSize);
    ZipPut32(out, h.UncompressedSize);
}

// Lengths that a header stores in 16 bits; a longer value would write a
// record that reads back differently.
uint16_t length16(qsizetype size) {
    // A name of 65536 bytes throws here; one of 65535 is still written.
    if (size > kMax16) throw EArcZipInvalid();
    return static_cast<uint16_t>(size);
}

}  // namespace

// Low byte first: 0x1234 appends 0x34, then 0x12.
void ZipPut16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

// Built from two 16-bit halves, low half first, which keeps the whole value little-endian.
void ZipPut32(QByteArray& out, uint32_t v) {
    ZipPut16(out, static_cast<uint16_t>(v & 0xFFFF));
    ZipPut16(out, static_cast<uint16_t>(v >> 16));
}

// Same split for 64 bits: the low 32 bits first, then the high 32.
void ZipPut64(QByteArray& out, uint64_t v) {
    ZipPut32(out, static_cast<uint32_t>(v & kMax32));
    ZipPut32(out, static_cast<uint32_t>(v >> 32));
}

// ------------------------------------------------------------ entry headers

void TArcZipFileHeader::SetIsUtf8(bool value) {
    // Only the UTF-8 bit changes; every other flag bit is kept.
    if (value)
        GeneralPurposeBitFlag |= kZipFlagUtf8;
    else
        GeneralPurposeBitFlag &= static_cast<uint16_t>(~kZipFlagUtf8);
}

// Only method 6 has a dictionary: the flag bit picks 8192 over 4096, and every other method gives
// 0.
int TArcZipFileHeader::ImplodeDictionarySize() const {
    if (CompressionMethod() != 6) return 0;
    return (GeneralPurposeBitFlag & kZipFlagImplode8K) ? 8192 : 4096;
}

// Also only for method 6: the flag bit picks 3 trees over 2, and every other method gives 0.
int TArcZipFileHeader::ImplodeTreeCount() const {
    if (CompressionMethod() != 6) return 0;
    return (GeneralPurposeBitFlag & kZipFlagImplode3Trees) ? 3 : 2;
}

void TArcZipLocalFileHeader::LoadFromStream(Stream& stream) {
    // The fixed part is read whole first, because the name and extra lengths inside it say how
    // much follows.
    uint8_t b[kZipLocalHeaderSize];
    readExact(stream, b, sizeof b);
    Signature = ZipGet32(b);
    // The signature is checked before any other field is trusted.
    if (!IsValid()) throw EArcZipInvalid();
    readCommonFields(*this, b + 4);
    const uint16_t nameLength = ZipGet16(b + 26);
    const uint16_t extraLength = ZipGet16(b + 28);
    // The name and extra field follow the fixed part in that order, with the lengths taken from
    // offsets 26 and 28.
    FileName = readBytes(stream, nameLength);
    ExtraField.SetBuffer(readBytes(stream, extraLength));
}

void TArcZipLocalFileHeader::SaveToStream(Stream& stream) const {
    QByteArray out;
    // Reserving the record size lets the record be built in one buffer and written with a single
    // call.
    out.reserve(static_cast<qsizetype>(RecordSize()));
    ZipPut32(out, ExpectedSignature);
    writeCommonFields(*this, out);
    // The name and extra lengths go through length16, so a field over 65535 bytes throws instead
    // of being truncated.
    ZipPut16(out, length16(FileName.size()));
    ZipPut16(out, length16(ExtraField.Buffer().size()));
    out += FileName;
    out += ExtraField.Buffer();
    stream.WriteBuffer(out.constData(), out.size());
}

void TArcZipDirectoryFileHeader::LoadFromStream(Stream& stream) {
    // The central header carries three variable parts, read after the fixed part in the order
    // name, extra field, comment.
    uint8_t b[kZipCentralHeaderSize];
    readExact(stream, b, sizeof b);
    Signature = ZipGet32(b);
    if (!IsValid()) throw EArcZipInvalid();
    VersionMadeBy = ZipGet16(b + 4);
    // The shared fields start two bytes later than in the local header, after VersionMadeBy.
    readCommonFields(*this, b + 6);
    const uint16_t nameLength = ZipGet16(b + 28);
    const uint16_t extraLength = ZipGet16(b + 30);
    const uint16_t commentLength = ZipGet16(b + 32);
    DiskNumberStart = ZipGet16(b + 34);
    InternalFileAttributes = ZipGet16(b + 36);
    ExternalFileAttributes = ZipGet32(b + 38);
    RelativeOffsetOfLocalHeader = ZipGet32(b + 42);
    // Lengths are read before the disk, attribute and offset fields, but the variable data comes
    // only after the whole fixed part.
    FileName = readBytes(stream, nameLength);
    ExtraField.SetBuffer(readBytes(stream, extraLength));
    FileComment = readBytes(stream, commentLength);
}

// Fields are written in the order LoadFromStream reads them; the three lengths go through
// length16.
void TArcZipDirectoryFileHeader::SaveToStream(Stream& stream) const {
    QByteArray out;
    ZipPut32(out, ExpectedSignature);
    ZipPut16(out, VersionMadeBy);
    writeCommonFields(*this, out);
    ZipPut16(out, length16(FileName.size()));
    ZipPut16(out, length16(ExtraField.Buffer().size()));
    ZipPut16(out, length16(FileComment.size()));
    ZipPut16(out, DiskNumberStart);
    ZipPut16(out, InternalFileAttributes);
    ZipPut32(out, ExternalFileAttributes);
    ZipPut32(out, RelativeOffsetOfLocalHeader);
    out += FileName;
    out += ExtraField.Buffer();
    out += FileComment;
    stream.WriteBuffer(out.constData(), out.size());
}

// Copies field by field; the extra field uses its own Assign so that its buffer is copied by that
// class.
void TArcZipDirectoryFileHeader::Assign(const TArcZipDirectoryFileHeader& other) {
    Signature = other.Signature;
    VersionNeededToExtract = other.VersionNeededToExtract;
    GeneralPurposeBitFlag = other.GeneralPurposeBitFlag;
    CompressionMethodField = other.CompressionMethodField;
    LastModFileTime = other.LastModFileTime;
    LastModFileDate = other.LastModFileDate;
    CRC32 = other.CRC32;
    CompressedSize = other.CompressedSize;
    UncompressedSize = other.UncompressedSize;
    FileName = other.FileName;
    ExtraField.Assign(other.ExtraField);
    VersionMadeBy = other.VersionMadeBy;
    DiskNumberStart = other.DiskNumberStart;
    InternalFileAttributes = other.InternalFileAttributes;
    ExternalFileAttributes = other.ExternalFileAttributes;
    RelativeOffsetOfLocalHeader = other.RelativeOffsetOfLocalHeader;
    FileComment = other.FileComment;
}

// --------------------------------------------------------------- end records

void TArcZipDirectoryFileFooter::LoadFromStream(Stream& stream) {
    // Unlike the entry headers, the fixed part is read with ReadBuffer, and the comment length
    // comes from offset 20.
    uint8_t b[kZipEndRecordSize];
    stream.ReadBuffer(b, sizeof b);
    if (ZipGet32(b) != kZipEndSignature) throw EArcZipInvalid();
    NumberOfThisDisk = ZipGet16(b + 4);
    DiskWithCentralDirectory = ZipGet16(b + 6);
    EntriesOnThisDisk = ZipGet16(b + 8);
    TotalEntries = ZipGet16(b + 10);
    CentralDirectorySize = ZipGet32(b + 12);
    CentralDirectoryOffset = ZipGet32(b + 16);
    ZipfileComment = readBytes(stream, ZipGet16(b + 20));
}

// True when any count, disk number, size or offset sits at its classic maximum, which marks the
// real value as living in the zip64 record; SaveToStream uses the same test to decide whether to
// write one.
bool TArcZipDirectoryFileFooter::IsZip64() const {
    return NumberOfThisDisk >= kMax16 || DiskWithCentralDirectory >= kMax16 ||
           EntriesOnThisDisk >= kMax16 || TotalEntries >= kMax16 ||
           CentralDirectorySize >= kMax32 || CentralDirectoryOffset >= kMax32;
}

// Only fields that read back at their maximum are replaced, so a classic field holding a real
// value keeps it even when the zip64 record differs.
void TArcZipDirectoryFileFooter::LoadZip64FromStream(Stream& stream) {
    uint8_t b[kZip64EndRecordSize];
    readExact(stream, b, sizeof b);
    if (ZipGet32(b) != kZip64EndSignature) throw EArcZipInvalid();
    if (NumberOfThisDisk >= kMax16) NumberOfThisDisk = ZipGet32(b + 16);
    if (DiskWithCentralDirectory >= kMax16) DiskWithCentralDirectory = ZipGet32(b + 20);
    if (EntriesOnThisDisk >= kMax16) EntriesOnThisDisk = ZipGet64(b + 24);
    if (TotalEntries >= kMax16) TotalEntries = ZipGet64(b + 32);
    if (CentralDirectorySize >= kMax32) CentralDirectorySize = ZipGet64(b + 40);
    if (CentralDirectoryOffset >= kMax32) CentralDirectoryOffset = ZipGet64(b + 48);
}

// With zip64 the output is the zip64 end record, its locator, then the classic record with
// saturated values; zip64Offset of -1 means the record is placed at the current stream position.
void TArcZipDirectoryFileFooter::SaveToStream(Stream& stream, int64_t zip64Offset) const {
    QByteArray out;
    if (IsZip64()) {
        const int64_t recordAt = zip64Offset == -1 ? stream.Position() : zip64Offset;
        ZipPut32(out, kZip64EndSignature);
        // The stored record size leaves out the 12 bytes of the signature and of this size field.
        ZipPut64(out, kZip64EndRecordSize - 12);
        ZipPut16(out, 45);
        ZipPut16(out, 45);
        ZipPut32(out, NumberOfThisDisk);
        ZipPut32(out, DiskWithCentralDirectory);
        ZipPut64(out, EntriesOnThisDisk);
        ZipPut64(out, TotalEntries);
        ZipPut64(out, CentralDirectorySize);
        ZipPut64(out, CentralDirectoryOffset);
        ZipPut32(out, kZip64LocatorSignature);
        ZipPut32(out, NumberOfThisDisk);
        ZipPut64(out, static_cast<uint64_t>(recordAt));
        // The total disk count written is this disk's number plus one.
        ZipPut32(out, NumberOfThisDisk + 1);
    }
    ZipPut32(out, kZipEndSignature);
    // Each classic field is clamped to its maximum; for example, 70000 entries are written as
    // 0xFFFF, and readers then take the count from the zip64 record.
    ZipPut16(out, static_cast<uint16_t>(std::min<uint64_t>(NumberOfThisDisk, kMax16)));
    ZipPut16(out, static_cast<uint16_t>(std::min<uint64_t>(DiskWithCentralDirectory, kMax16)));
    ZipPut16(out, static_cast<uint16_t>(std::min<uint64_t>(EntriesOnThisDisk, kMax16)));
    ZipPut16(out, static_cast<uint16_t>(std::min<uint64_t>(TotalEntries, kMax16)));
    ZipPut32(out, static_cast<uint32_t>(std::min<uint64_t>(CentralDirectorySize, kMax32)));
    ZipPut32(out, static_cast<uint32_t>(std::min<uint64_t>(CentralDirectoryOffset, kMax32)));
    ZipPut16(out, length16(ZipfileComment.size()));
    out += ZipfileComment;
    stream.WriteBuffer(out.constData(), out.size());
}

bool ReadZip64Locator(Stream& stream, TArcZip64Locator& locator) {
    // On failure the position is restored, so the caller can go on reading from where it stood; on
    // success the stream stays just past the locator.
    const int64_t at = stream.Position();
    uint8_t b[kZip64LocatorSize];
    if (stream.Read(b, sizeof b) != kZip64LocatorSize || ZipGet32(b) != kZip64LocatorSignature) {
        stream.Seek(at, soBeginning);
        return false;
    }
    locator.Disk = ZipGet32(b + 4);
    locator.Offset = ZipGet64(b + 8);
    locator.TotalDisks = ZipGet32(b + 16);
    return true;
}

void TArcZipDataDescriptor::SaveToStream(Stream& stream) const {
    QByteArray out;
    ZipPut32(out, kZipDataDescriptorSignature);
    ZipPut32(out, CRC32);
    // The descriptor switches to 64-bit sizes as soon as either size reaches the 32-bit maximum;
    // otherwise both are written in 32 bits.
    if (CompressedSize >= kMax32 || UncompressedSize >= kMax32) {
        ZipPut64(out, CompressedSize);
        ZipPut64(out, UncompressedSize);
    } else {
        ZipPut32(out, static_cast<uint32_t>(CompressedSize));
        ZipPut32(out, static_cast<uint32_t>(UncompressedSize));
    }
    stream.WriteBuffer(out.constData(), out.size());
}

// ------------------------------------------------------------------- item

void TArcZipItem::SetCompressionMethod(uint8_t method) {
    // The method bears on the needed version (a method above 6 needs more than the base), so it is
    // recomputed.
    central_.SetCompressionMethod(method);
    recomputeVersions();
}

void TArcZipItem::SetGeneralPurposeBitFlag(uint16_t flags) {
    // Encryption and other flag bits also bear on the needed version.
    central_.GeneralPurposeBitFlag = flags;
    recomputeVersions();
}

void TArcZipItem::SetIsEncrypted(bool value) {
    // Goes through SetGeneralPurposeBitFlag so that the version is recomputed too.
    SetGeneralPurposeBitFlag(value ? (central_.GeneralPurposeBitFlag | kZipFlagEncrypted)
                                   : (central_.GeneralPurposeBitFlag & ~kZipFlagEncrypted));
}

void TArcZipItem::SetLastModFileDate(uint16_t value) {
    // A new DOS date makes the exact time fields stale, so they are dropped.
    central_.LastModFileDate = value;
    dropExactTimes();
}

void TArcZipItem::SetLastModFileTime(uint16_t value) {
    central_.LastModFileTime = value;
    dropExactTimes();
}

void TArcZipItem::dropExactTimes() {
    // The flag makes AdoptLocalExtraField strip the same fields from a local extra block taken
    // over later.
    timeSet_ = true;
    for (const uint16_t tag : {kExtendedTimeTag, kNtfsTimesTag, kOldUnixTimeTag}) {
        // Both the central and the local extra blocks lose the three time fields, so neither copy
        // can hold an older exact time.
        central_.ExtraField.Delete(tag);
        localExtra_.Delete(tag);
    }
}

void TArcZipItem::AdoptLocalExtraField(const TArcExtraField& stored) {
    // Once a DOS time was set here, the adopted block's exact times are removed, so they cannot
    // override it.
    localExtra_.Assign(stored);
    if (timeSet_)
        for (const uint16_t tag : {kExtendedTimeTag, kNtfsTimesTag, kOldUnixTimeTag})
            localExtra_.Delete(tag);
}

bool TArcZipItem::ExactModTime(int64_t& seconds, uint32_t& nanoseconds) const {
    // Walked on the bytes: the block's own search may mend a record, and a
    // question must change nothing.
    const QByteArray& block = central_.ExtraField.Buffer();
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.constData());
    const auto find = [&](uint16_t tag, const uint8_t*& data, uint16_t& size) {
        // Walks the tag and length pairs; a length that runs past the block ends the search as not
        // found.
        for (qsizetype at = 0; at + 4 <= block.size();) {
            const uint16_t length = ZipGet16(bytes + at + 2);
            if (at + 4 + length > block.size()) return false;
            if (ZipGet16(bytes + at) == tag) {
                data = bytes + at + 4;
                size = length;
                return true;
            }
            at += 4 + length;
        }
        return false;
    };
    const uint8_t* data = nullptr;
    uint16_t size = 0;
    nanoseconds = 0;
    // Four bytes of Unix seconds: signed, as Info-ZIP writes them, unless
    // the DOS date says the time lies past 2038.
    const auto unixSeconds = [this](const uint8_t* p) {
        const uint32_t value = ZipGet32(p);
        // For example 0xFFFFFFFF gives -1 for a DOS year of 2000, but 4294967295 when the DOS year
        // is 2038 or later.
        return (central_.LastModFileDate >> 9) + 1980 >= 2038 ? int64_t(value) : int64_t(int32_t(value));
    };
    // Bit 0 of the first byte says a modification time follows; without it, or with fewer than 5
    // bytes, the next field is tried.
    if (find(kExtendedTimeTag, data, size) && size >= 5 && (data[0] & 1)) {
        seconds = unixSeconds(data + 1);
        return true;
    }
    if (find(kNtfsTimesTag, data, size)) {
        // Four reserved bytes, then attributes as tag, size and data; tag 1
        // holds the times of write, access and creation in 100 ns since 1601.
        for (int at = 4; at + 4 <= size;) {
            // A sub-attribute that runs past the field ends the walk instead of reading beyond it.
            const uint16_t tag = ZipGet16(data + at);
            const uint16_t length = ZipGet16(data + at + 2);
            if (at + 4 + length > size) break;
            if (tag == 1 && length >= 8) {
                constexpr uint64_t kTicks = 10000000;
                constexpr int64_t kSince1601 = 11644473600;
                const uint64_t ticks = ZipGet64(data + at + 4);
                // Ticks are split into whole seconds, moved to the Unix epoch, and the remainder
                // becomes nanoseconds: 116444736000000050 ticks give 0 seconds and 5000 ns.
                seconds = int64_t(ticks / kTicks) - kSince1601;
                nanoseconds = uint32_t(ticks % kTicks) * 100;
                return true;
            }
            at += 4 + length;
        }
    }
    // This older field keeps the modification time after four bytes of access time, so at least 8
    // bytes are needed.
    if (find(kOldUnixTimeTag, data, size) && size >= 8) {
        seconds = unixSeconds(data + 4);
        return true;
    }
    return false;
}

bool TArcZipItem::GetIsDirectory() const {
    // Either the directory attribute bit or a trailing "/" makes a member a folder.
    if (central_.ExternalFileAttributes & faDirectory) return true;
    return GetFileName().endsWith(u'/');
}

void TArcZipItem::SetExternalFileAttributes(uint32_t value) {
    // Only a Unix-host value that still fits in 16 bits gets a mode added in the high half, so a
    // value that already carries one is kept as given.
    if (HostSystem() == kHostUnix && value <= 0xFFFF) {
        // The mode is chosen by the directory bit first, then the read-only bit, else a plain
        // file's mode.
        const uint32_t mode = (value & faDirectory) ? 040755 : (value & faReadOnly) ? 0100444 : 0100644;
        value |= mode << 16;
    }
    central_.ExternalFileAttributes = value;
}

int32_t TArcZipItem::GetNativeFileAttributes() const {
    const uint32_t ext = central_.ExternalFileAttributes;
    // A Unix host, or any value above 0x1FFFF (a mode in the high half), is converted from that
    // mode; otherwise the low byte holds the attributes as they are.
    if (HostSystem() == kHostUnix || ext > 0x1FFFF) return UnixModeToDosAttr(ext >> 16);
    return static_cast<int32_t>(ext & 0xFF);
}

void TArcZipItem::SetCompressedSize(uint64_t value) {
    CompressedSize = value;
    // The full value stays in the item; the classic field saturates, for example 5 GB is stored as
    // 0xFFFFFFFF and goes to the zip64 field.
    central_.CompressedSize = value < kMax32 ? static_cast<uint32_t>(value) : kMax32;
    rebuildZip64Field();
}

void TArcZipItem::SetUncompressedSize(uint64_t value) {
    UncompressedSize = value;
    central_.UncompressedSize = value < kMax32 ? static_cast<uint32_t>(value) : kMax32;
    rebuildZip64Field();
}

void TArcZipItem::SetRelativeOffset(uint64_t value) {
    relativeOffset_ = value;
    // The offset follows the same rule as the sizes.
    central_.RelativeOffsetOfLocalHeader = value < kMax32 ? static_cast<uint32_t>(value) : kMax32;
    rebuildZip64Field();
}

void TArcZipItem::SetDiskNumberStart(uint32_t value) {
    diskNumberStart_ = value;
    // Up to 0xFFFE is stored directly; 0xFFFF and above become 0xFFFF, with the real number in the
    // zip64 field.
    central_.DiskNumberStart = value <= 0xFFFE ? static_cast<uint16_t>(value) : kMax16;
    rebuildZip64Field();
}

void TArcZipItem::rebuildZip64Field() {
    const bool had = central_.ExtraField.Has(kZip64ExtraTag);
    QByteArray data;
    // The order here (uncompressed, compressed, offset, disk) must match the order LoadFromStream
    // takes them in, or values would be read into the wrong fields.
    if (central_.UncompressedSize == kMax32) ZipPut64(data, UncompressedSize);
    if (central_.CompressedSize == kMax32) ZipPut64(data, CompressedSize);
    if (central_.RelativeOffsetOfLocalHeader == kMax32) ZipPut64(data, relativeOffset_);
    if (central_.DiskNumberStart == kMax16) ZipPut32(data, diskNumberStart_);
    // With no saturated field the zip64 field is removed, so a member that shrinks back loses it.
    if (data.isEmpty())
        central_.ExtraField.Delete(kZip64ExtraTag);
    else
        central_.ExtraField.Put(kZip64ExtraTag, data.constData(), data.size());
    // The needed version depends only on whether the field exists, so it is recomputed only when
    // that changes.
    if (had != !data.isEmpty()) recomputeVersions();
}

void TArcZipItem::recomputeVersions() {
    // The base version rises to the zip64 value when that field exists, or to 20 for a folder,
    // encryption or a method above 6.
    uint16_t needed = 10;
    if (central_.ExtraField.Has(kZip64ExtraTag))
        needed = 45;
    else if (GetIsDirectory() || central_.IsEncrypted() || central_.CompressionMethod() > 6)
        needed = 20;
    central_.VersionNeededToExtract = needed;
    // The host byte in the high half is kept; the low byte is the needed version but never below
    // 20, so needed 10 still writes 20 there.
    central_.VersionMadeBy = static_cast<uint16_t>((central_.VersionMadeBy & 0xFF00) |
                                                   std::max<uint16_t>(needed, 20));
}

void TArcZipItem::SetFileName(const QString& value) {
    // A member from a Unix host keeps its host through a rename: its mode
    // (a symbolic link's among them) means something only there.
    const bool fromUnix = HostSystem() == kHostUnix;
    // The item's text name is set first; everything after only chooses the stored bytes and host.
    TArcArchiveItem::SetFileName(value);
    central_.SetIsUtf8(false);
    SetHostSystem(kHostMsDos);
    const TCodePages pages = MachineCodePages();
    QByteArray raw;
    bool utf8 = false;
    // Tries the OEM page, then the ANSI page, then each again with the last argument true, falling
    // back to UTF-8; an ANSI result marks the host as NTFS.
    if (!TryEncodeName(value, pages.Oem, false, raw)) {
        QByteArray ansi;
        if (pages.Ansi != pages.Oem && TryEncodeName(value, pages.Ansi, false, ansi)) {
            raw = ansi;
            SetHostSystem(kHostNtfs);
        } else if (!TryEncodeName(value, pages.Oem, true, raw)) {
            // With a single code page there is no second page to try, so the name goes straight to
            // UTF-8.
            if (pages.Ansi == pages.Oem) {
                utf8 = true;
            } else if (TryEncodeName(value, pages.Ansi, true, ansi)) {
                raw = ansi;
                SetHostSystem(kHostNtfs);
            } else {
                utf8 = true;
            }
        }
    }
    // Readers translate the names of MS-DOS hosts from the OEM page even
    // when the UTF-8 flag is set; a UTF-8 name says it comes from NTFS.
    if (utf8) SetHostSystem(kHostNtfs);
    // A "\" is a character of a local name, but unzip parts folders at it
    // in a name from MS-DOS: such a name is stored as a Unix host's, in
    // UTF-8, with a mode for unzip to give the file (a Unix member keeps
    // its own).
    if (fromUnix || value.contains(u'\\')) {
        utf8 = highCharacters(value);
        raw = EncodeUtf8Name(value);
        SetHostSystem(kHostUnix);
        // Re-applying the attributes adds a Unix mode now that the host is Unix, unless the value
        // already carries one.
        SetExternalFileAttributes(central_.ExternalFileAttributes);
    }
    central_.SetIsUtf8(utf8);
    // The stored bytes are always UTF-8 when the flag is set, whatever raw held.
    central_.FileName = utf8 ? EncodeUtf8Name(value) : raw;
    // A code-page name with non-ASCII characters also gets a Unicode path field: version 1, the
    // CRC32 of the stored bytes, then the UTF-8 name, which decodeZipName checks against those
    // bytes.
    if (!utf8 && highCharacters(value)) {
        QByteArray data;
        data.append('\x01');
        ZipPut32(data, Crc32OfString(central_.FileName));
        data += EncodeUtf8Name(value);
        central_.ExtraField.Put(kUnicodePathTag, data.constData(), data.size());
    } else {
        central_.ExtraField.Delete(kUnicodePathTag);
    }
    // The other Unicode name field is always removed, so a stale one cannot override the new name
    // on load.
    central_.ExtraField.Delete(kUnicodeNameTag);
    // The folder state follows the name, and the version needed with it.
    recomputeVersions();
}

namespace {

// A name from MS-DOS that holds no "/" parts its folders with "\", as unzip
// reads it; in every other name "\" is a character, and "x\y" is a member
// beside "x/y".
QString withSeparators(QString name, uint8_t host) {
    if (host == kHostMsDos && !name.contains(u'/')) name.replace(u'\\', u'/');
    return name;
}

QString decodeZipName(TArcZipDirectoryFileHeader& h) {
    const QByteArray& raw = h.FileName;
    // The UTF-8 flag, or bytes that look like UTF-8, win over every extra field and code page.
    if (h.IsUtf8() || DetectNameCharset(raw) == TNameCharset::Utf8) return QString::fromUtf8(raw);
    const uint8_t* data = nullptr;
    uint16_t size = 0;
    // The path field is used only when its CRC matches the stored bytes, so a field left over from
    // an earlier name is ignored.
    if (h.ExtraField.Get(kUnicodePathTag, data, size) && size > 6 && data[0] == 1 &&
        ZipGet32(data + 1) == Crc32OfString(raw))
        return QString::fromUtf8(reinterpret_cast<const char*>(data + 5), size - 5);
    // This field is accepted only when its size is exactly 8 plus two bytes per character, as
    // counted at offset 4.
    if (h.ExtraField.Get(kUnicodeNameTag, data, size) && size > 10 &&
        ZipGet32(data) == 0x5843554E && size == 8 + 2 * static_cast<uint64_t>(ZipGet32(data + 4))) {
        QString name;
        for (int i = 8; i + 1 < size; i += 2) name.append(QChar(ZipGet16(data + i)));
        return name;
    }
    const TCodePages pages = MachineCodePages();
    const uint8_t host = static_cast<uint8_t>(h.VersionMadeBy >> 8);
    // With one code page there is nothing to choose between.
    if (pages.Ansi == pages.Oem) return DecodeCodePage(raw, pages.Ansi);
    // MS-DOS hosts, or bytes that look like OEM text, are read in the OEM page; every other name
    // uses the ANSI page.
    if (host == kHostMsDos || LooksLikeOemName(raw, pages.Oem)) return DecodeCodePage(raw, pages.Oem);
    return DecodeCodePage(raw, pages.Ansi);
}

}  // namespace

void KeepZipNamesApart(TArcArchiveList& items) {
    // Each round names a whole group by its bytes; a byte name can meet
    // another only when a Unicode extra field made it up, so few rounds
    // settle every archive a tool wrote.
    for (int round = 0; round < 4; ++round) {
        // Not a QHash: one grows inside a noexcept call, where memory that
        // runs out would end the program rather than the load.
        std::unordered_map<QString, std::vector<TArcZipItem*>> byName;
        // Groups every zip member by its decoded name; members of other types are skipped.
        for (int i = 0; i < items.Count(); ++i)
            if (auto* item = dynamic_cast<TArcZipItem*>(items.Items(i)))
                byName[item->GetFileName()].push_back(item);
        bool renamed = false;
        for (const auto& named : byName) {
            const std::vector<TArcZipItem*>& group = named.second;
            // A group needs renaming only when its members' stored bytes differ, meaning different
            // entries decoded to the same text.
            const bool apart = std::any_of(group.begin(), group.end(), [&](const TArcZipItem* item) {
                return item->RawFileName() != group.front()->RawFileName();
            });
            if (!apart) continue;
            for (TArcZipItem* item : group) {
                const QString old = item->GetFileName();
                // The base class setter changes only the text name, so the stored bytes, host and
                // extra fields stay as loaded.
                item->TArcArchiveItem::SetFileName(config::LocalNameToText(item->RawFileName()));
                items.UpdateName(item, old);
                renamed = renamed || item->GetFileName() != old;
            }
        }
        // A round without a change ends the loop; otherwise a new name may now clash, so the
        // grouping is done again, up to 4 rounds.
        if (!renamed) return;
    }
}

void TArcZipItem::LoadFromStream(Stream& stream) {
    // The central header is read first because the name and all size, offset and disk values come
    // from it.
    central_.LoadFromStream(stream);
    const QString name = withSeparators(decodeZipName(central_), HostSystem());
    TArcArchiveItem::SetFileName(name);
    CompressedSize = central_.CompressedSize;
    UncompressedSize = central_.UncompressedSize;
    relativeOffset_ = central_.RelativeOffsetOfLocalHeader;
    diskNumberStart_ = central_.DiskNumberStart;
    const uint8_t* data = nullptr;
    uint16_t size = 0;
    // Without a zip64 field the classic values are already final.
    if (central_.ExtraField.Get(kZip64ExtraTag, data, size)) {
        // Exactly the values whose classic field is at its maximum, in
        // order; a field too short for them is damage.
        int at = 0;
        auto take64 = [&](uint64_t& target) {
            if (at + 8 > size) throw EArcZipInvalid();
            target = ZipGet64(data + at);
            at += 8;
        };
        // Taken in the order rebuildZip64Field writes them, and only for fields at their maximum.
        if (central_.UncompressedSize == kMax32) take64(UncompressedSize);
        if (central_.CompressedSize == kMax32) take64(CompressedSize);
        if (central_.RelativeOffsetOfLocalHeader == kMax32) take64(relativeOffset_);
        if (central_.DiskNumberStart == kMax16) {
            if (at + 4 > size) throw EArcZipInvalid();
            diskNumberStart_ = ZipGet32(data + at);
        }
    }
    // A loaded member starts as unchanged, with data already in the archive, and its disk name
    // equal to its archive name.
    DiskFileName = name;
    Action = iaNone;
    HasStoredData = true;
}

void TArcZipItem::BuildLocalHeader(TArcZipLocalFileHeader& h) {
    // Copies the shared fields from the central header, so the two headers cannot disagree on
    // them.
    h.VersionNeededToExtract = central_.VersionNeededToExtract;
    h.GeneralPurposeBitFlag = central_.GeneralPurposeBitFlag;
    h.CompressionMethodField = central_.CompressionMethodField;
    h.LastModFileTime = central_.LastModFileTime;
    h.LastModFileDate = central_.LastModFileDate;
    h.CRC32 = central_.CRC32;
    h.FileName = central_.FileName;
    // The local block starts from its own extra data, and the Unicode name fields are copied from
    // the central block so both headers decode to the same name.
    h.ExtraField.Assign(localExtra_);
    h.ExtraField.CloneFrom(central_.ExtraField, kUnicodePathTag);
    h.ExtraField.CloneFrom(central_.ExtraField, kUnicodeNameTag);
    // Both sizes go in 32 bits only if both fit; otherwise both are saturated and the zip64 field
    // holds both, uncompressed first.
    if (CompressedSize < kMax32 && UncompressedSize < kMax32) {
        h.CompressedSize = static_cast<uint32_t>(CompressedSize);
        h.UncompressedSize = static_cast<uint32_t>(UncompressedSize);
        h.ExtraField.Delete(kZip64ExtraTag);
    } else {
        h.CompressedSize = kMax32;
        h.UncompressedSize = kMax32;
        QByteArray data;
        ZipPut64(data, UncompressedSize);
        ZipPut64(data, CompressedSize);
        h.ExtraField.Put(kZip64ExtraTag, data.constData(), data.size());
    }
}

void TArcZipItem::SaveLocalHeader(Stream& stream) {
    // A fresh header is built each time, so it always reflects the item's current state.
    TArcZipLocalFileHeader h;
    BuildLocalHeader(h);
    h.SaveToStream(stream);
}

void TArcZipItem::SaveDataDescriptor(Stream& stream) const {
    // The descriptor takes the full 64-bit sizes, so its own save picks the wide form when they
    // need it.
    TArcZipDataDescriptor d;
    d.CRC32 = central_.CRC32;
    d.CompressedSize = CompressedSize;
    d.UncompressedSize = UncompressedSize;
    d.SaveToStream(stream);
}

TArcZipItem::Snapshot TArcZipItem::TakeSnapshot() const {
    // The central header is kept as its serialized bytes, so RestoreSnapshot rebuilds it through
    // the same LoadFromStream.
    MemoryStream central;
    central_.SaveToStream(central);
    return {central.Memory(), localExtra_.Buffer(), CompressedSize, UncompressedSize,
            relativeOffset_, diskNumberStart_};
}

void TArcZipItem::RestoreSnapshot(const Snapshot& snapshot) {
    // Reloading through LoadFromStream restores the header's name bytes and extra field exactly;
    // the item's text name is not touched here.
    MemoryStream central(snapshot.Central);
    central_.LoadFromStream(central);
    localExtra_.SetBuffer(snapshot.LocalExtra);
    CompressedSize = snapshot.Compressed;
    UncompressedSize = snapshot.Uncompressed;
    relativeOffset_ = snapshot.Offset;
    diskNumberStart_ = snapshot.Disk;
}

// ------------------------------------------------------------- detection

int64_t FindCentralDirectoryTail(Stream& stream) {
    // Returns -1 with the position restored when nothing is found; on success the stream is left
    // at the record and the result is what the Seek there reports.
    const int64_t saved = stream.Position();
    const int64_t size = stream.Size();
    // A stream shorter than one end record cannot hold an archive.
    if (size < kZipEndRecordSize) {
        stream.Seek(saved, soBeginning);
        return -1;
    }
    uint8_t tail[kZipEndRecordSize];
    stream.Seek(size - kZipEndRecordSize, soBeginning);
    // Fast path: a record ending exactly at the end of the stream with no comment.
    if (stream.Read(tail, sizeof tail) == kZipEndRecordSize && ZipGet32(tail) == kZipEndSignature &&
        ZipGet16(tail + 20) == 0)
        return stream.Seek(size - kZipEndRecordSize, soBeginning);

    // Windows grow from 512 to 64 KB and overlap by one record less a
    // byte, so a record across two windows is seen whole; the search ends
    // where the longest comment would put the record.
    const int64_t lowest = std::max<int64_t>(0, size - kZipEndSearchLimit);
    std::vector<uint8_t> buffer;
    int64_t window = 512;
    int64_t windowEnd = size;
    for (;;) {
        // Each window reads back from windowEnd, but never below the search limit.
        const int64_t start = std::max(lowest, windowEnd - window);
        const int64_t length = windowEnd - start;
        buffer.resize(static_cast<size_t>(length));
        stream.Seek(start, soBeginning);
        const int64_t got = stream.Read(buffer.data(), length);
        // Too few bytes for a whole record ends the search.
        if (got < kZipEndRecordSize) break;
        // Scanned from the end backwards, so the last record in the window is found first.
        for (int64_t i = got - kZipEndRecordSize; i >= 0; --i) {
            const uint8_t* p = buffer.data() + i;
            if (ZipGet32(p) != kZipEndSignature) continue;
            const int64_t recordEnd = start + i + kZipEndRecordSize;
            // A candidate is accepted only if its comment fits in the bytes after it: a record
            // ending 10 bytes before the end with comment length 12 is skipped.
            if (ZipGet16(p + 20) <= size - recordEnd) return stream.Seek(start + i, soBeginning);
        }
        if (start == lowest) break;
        // The next window ends one byte short of a record past this start, so a record cut at the
        // boundary is seen whole; for example, from 512 bytes the next window is 1024.
        windowEnd = start + kZipEndRecordSize - 1;
        window = std::min<int64_t>(window * 2, 65536);
    }
    stream.Seek(saved, soBeginning);
    return -1;
}

TArchiveType VerifyZip(Stream& stream) {
    // The position is restored on every path, so callers can probe without losing their place.
    const int64_t saved = stream.Position();
    TArchiveType result = ArcUnknown;
    try {
        uint8_t head[4];
        stream.Seek(0, soBeginning);
        // A spanned marker at offset 0 is enough to call the stream a spanned zip.
        if (stream.Read(head, 4) == 4 && ZipGet32(head) == kZipSpannedMarker) {
            result = ArcSpannedZip;
        } else if (FindCentralDirectoryTail(stream) >= 0) {
            uint8_t b[kZipEndRecordSize];
            stream.ReadBuffer(b, sizeof b);
            // Disk number 0 in the end record means a single-part zip; any other number means a
            // spanned one.
            if (ZipGet32(b) == kZipEndSignature)
                result = ZipGet16(b + 4) == 0 ? ArcZip : ArcSpannedZip;
        }
    } catch (const StreamError&) {
        result = ArcUnknown;
    }
    stream.Seek(saved, soBeginning);
    return result;
}

TArchiveType VerifySelfExtractingZip(Stream& stream) {
    const int64_t saved = stream.Position();
    uint8_t head[4] = {};
    stream.Seek(0, soBeginning);
    // The signature read is put back before VerifyZip, which does its own seeking.
    const int64_t got = stream.Read(head, 4);
    stream.Seek(saved, soBeginning);
    // Either a two-byte or a four-byte signature at offset 0 counts as an executable stub.
    const bool stub = (got >= 2 && ZipGet16(head) == 0x5A4D) ||
                      (got == 4 && ZipGet32(head) == 0x464C457F);
    // Only a plain, single-part zip behind a stub counts; a spanned one gives ArcUnknown.
    return stub && VerifyZip(stream) == ArcZip ? ArcSelfExtractingZip : ArcUnknown;
}

}  // namespace tandex::archive
