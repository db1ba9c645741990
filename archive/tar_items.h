#pragma once
// Tar header blocks and the tar archive item.
//
// A member is a run of 512-byte header blocks (GNU long-name and long-link
// blocks, pax and Solaris extended headers with their data, the main header
// last) followed by its data. The item keeps every header block exactly as
// read and writes changes straight back into them, so a member saves byte
// for byte with only its checksums recomputed.

#include "archive/archive_items.h"
#include "archive/archive_types.h"
#include "archive/streams.h"

#include <QByteArray>
#include <QString>
#include "archive/archive_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tandex::archive {

enum TTarFormat : uint8_t {
    tfUnknown = 0,
    tfOld = 1,
    tfGnu = 2,
    tfUstar = 4,
    tfPax = 6,
};

constexpr int64_t kTarBlockSize = 512;
// Extra headers beyond this, their blocks and data counted, make the member
// unhandled: nothing a header says may make a listing read unbounded
// amounts into memory, nor a type test unpack them. Far above what tools
// write, whose pax headers run to megabytes for a much-fragmented sparse
// file (GNU tar's maps) or many extended attributes.
constexpr int64_t kTarMaxExtraData = int64_t(16) << 20;

using TTarBlock = std::array<uint8_t, kTarBlockSize>;

// Single header blocks and tar items come from a pool that hands out large
// chunks the kernel may back with huge pages: a listing keeps one of each
// per member, and faulting in their memory a page at a time cost more than
// reading the headers.
void* AllocateTarBlock();
void ReleaseTarBlock(void* block);
void* AllocateTarItem(size_t size);
void ReleaseTarItem(void* item, size_t size);

template <typename T>
struct TTarBlockAllocator {
    using value_type = T;
    TTarBlockAllocator() = default;
    template <typename U>
    TTarBlockAllocator(const TTarBlockAllocator<U>&) {}
    T* allocate(size_t n) {
        if constexpr (std::is_same_v<T, TTarBlock>)
            if (n == 1) return static_cast<T*>(AllocateTarBlock());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        if constexpr (std::is_same_v<T, TTarBlock>)
            if (n == 1) return ReleaseTarBlock(p);
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const TTarBlockAllocator<U>&) const { return true; }
};

using TTarBlocks = std::vector<TTarBlock, TTarBlockAllocator<TTarBlock>>;

// Header fields (offset, length).
namespace tarfield {
constexpr int Name = 0, NameLen = 100;
constexpr int Mode = 100, ModeLen = 8;
constexpr int Uid = 108, UidLen = 8;
constexpr int Gid = 116, GidLen = 8;
constexpr int Size = 124, SizeLen = 12;
constexpr int MTime = 136, MTimeLen = 12;
constexpr int Checksum = 148, ChecksumLen = 8;
constexpr int TypeFlag = 156;
constexpr int LinkName = 157, LinkNameLen = 100;
constexpr int Magic = 257, MagicLen = 6;
constexpr int Version = 263, VersionLen = 2;
constexpr int UName = 265, UNameLen = 32;
constexpr int GName = 297, GNameLen = 32;
constexpr int DevMajor = 329, DevMajorLen = 8;
constexpr int DevMinor = 337, DevMinorLen = 8;
constexpr int Prefix = 345, PrefixLen = 155;
}  // namespace tarfield

// Octal (leading spaces skipped, up to the first non-octal byte) or GNU
// base-256 (first byte 0x80 or 0xFF). A value beyond 63 bits reads as -1.
int64_t ReadTarNumber(const uint8_t* field, int length);
// Octal digits right-aligned after leading spaces, one trailing space when
// there is room. A negative value or one with more digits than the field
// raises EArcTarBadOp.
void WriteTarNumber(uint8_t* field, int length, int64_t value);
// The unsigned sum of the block with its checksum field taken as spaces.
uint32_t TarHeaderSum(const TTarBlock& block);
// Whether the block's stored checksum equals TarHeaderSum, or the same sum
// of the bytes taken as signed.
bool TarChecksumMatches(const TTarBlock& block);
// A block of zeros only: the end of a tar, where a header would stand.
bool IsTarZeroBlock(const TTarBlock& block);
// What a header's type flag makes of it: the one table every reader of
// type flags goes by, the listing, the walk from header to header and the
// extraction alike.
enum class TTarKind : uint8_t {
    // A long name, long link name or extended header: read on to the
    // header of the member it belongs to.
    Extra,
    // A regular file, link or folder, and a type this library does not
    // know, which is read as a regular file (as POSIX asks of readers and
    // GNU tar and bsdtar extract it): never left out of a listing.
    Member,
    // A device, fifo, contiguous, dump-folder, multi-volume, sparse or
    // volume-label member: listed, extracted only where its fields allow.
    ListedOnly,
};
struct TTarType {
    TTarKind Kind = TTarKind::Member;
    // The size field counts the member's data: its size in a listing and
    // what extraction copies. Links, folders, devices and fifos carry none,
    // whatever their size field says.
    bool Data = true;
    // The size field counts blocks that follow the header in the archive,
    // which would otherwise be read as headers: the data, a symbolic link
    // text some tools store, an extra header's records.
    bool Stored = true;
    // A device or fifo: no file, and no data to copy.
    bool Device = false;
};
TTarType TarTypeOf(uint8_t linkFlag);
// The data bytes that follow a main header (TTarType::Data).
int64_t TarDataSize(uint8_t linkFlag, int64_t sizeField);
// The bytes of blocks that follow a main header in the archive
// (TTarType::Stored).
int64_t TarStoredSize(uint8_t linkFlag, int64_t sizeField);
// The number of old GNU sparse map blocks that follow a main header of
// type "S" in the stream (read up to the last one, which says so, or to
// the stream's end); the stream is left behind them.
int32_t SkipTarSparseExtensions(const TTarBlock& mainHeader, Stream& stream);
// Whether the type flag introduces an extra header of the next member.
inline bool IsTarExtraHeader(uint8_t linkFlag) {
    return TarTypeOf(linkFlag).Kind == TTarKind::Extra;
}
// Whether the type flag introduces a pax (or Solaris) extended header, whose
// records may name the next member, its link target and its size.
bool IsTarPaxHeader(uint8_t linkFlag);

// The bytes a member's name is stored as: those of the local name it
// stands for (UTF-8, and each byte a name read from a tar kept as such).
QByteArray TarNameBytes(const QString& name);

// GNU tar's records of a sparse file: "GNU.sparse.major" and "minor" (-1
// when absent; 1.0 keeps the map in the data), "name", "realsize" (1.0) or
// "size" (0.x), "numblocks", "map" (0.1: offset,size,...) and the pairs of
// repeated "offset" and "numbytes" records (0.0). Numbers that are no plain
// decimal numbers read as -1.
struct TPaxSparseRecords {
    bool Seen = false;
    int64_t Major = -1, Minor = -1;
    QByteArray Name;
    int64_t RealSize = -1;
    int64_t Blocks = -1;
    bool HasMap = false;
    QByteArray Map;
    std::vector<int64_t> Offsets, Lengths;
};

// The records of a pax extended header that say where a member's name,
// link target and data are: "path", "linkpath" and "size", its time,
// "mtime", and a sparse file's map. Values are UTF-8; an empty value
// leaves the header's own field in force.
struct TPaxRecords {
    QByteArray Path;
    QByteArray LinkPath;
    int64_t Size = -1;  // -1: none, or not a plain decimal number
    // Seconds, rounded down as a file system keeps them (-1.5 is second -2
    // and 500000000 nanoseconds); none when absent or not a decimal number.
    std::optional<int64_t> MTime;
    int32_t MTimeNanoseconds = 0;
    TPaxSparseRecords Sparse;
};
// Reads "LENGTH KEYWORD=VALUE\n" records, LENGTH counting the whole record;
// a record that does not fit ends the reading, keeping those before it.
// Later records of a keyword override earlier ones.
void ParsePaxRecords(QByteArrayView data, TPaxRecords& records);

struct TArcTarItemRec {
    QString FullName;
    uint32_t Mode = 0;
    int32_t UserID = 0;
    int32_t GroupID = 0;
    int64_t Size = 0;
    int64_t ModTime = 0;
    // The fraction of the second a pax "mtime" record adds.
    int32_t ModTimeNanoseconds = 0;
    bool ChecksumOK = false;
    uint8_t LinkFlag = 0;
    uint8_t ItemType = 0;  // 0 supported, 1 listed only, 2 unsupported
    QString LinkName;
    QByteArray Magic;
    int32_t HeaderVersion = 0;
    QString UserName;
    QString GroupName;
    int32_t DevMajor = 0;
    int32_t DevMinor = 0;
    TTarFormat Format = tfUnknown;
    int64_t HeaderPosition = 0;
    bool Dirty = true;
    bool ReadOnly = false;
    int32_t HeaderCount = 1;
};

// A sparse file's map: the runs of data it holds, in order; the rest of
// its RealSize bytes are holes, which read as zeros. The runs are stored
// one after another as the member's data.
struct TTarSparseRun {
    int64_t Offset = 0;
    int64_t Length = 0;
};

struct TTarSparse {
    int64_t RealSize = 0;
    std::vector<TTarSparseRun> Map;
    // GNU's pax format 1.0: the map stands in the data, before the runs.
    bool MapInData = false;
    // Old GNU members ("S"): the blocks of further map entries between the
    // main header and the data.
    int32_t ExtensionBlocks = 0;
    // A form this library cannot read (another version, a map that is
    // damaged or too large): reading the member is an error.
    bool Readable = true;
};

// Sparse maps beyond this many runs are not read: a header must not make
// a listing hold unbounded amounts of memory.
constexpr int64_t kTarMaxSparseRuns = kTarMaxExtraData / 24;

// Checks a map against the file's size and the bytes stored for its runs:
// runs in order, none overlapping another or reaching past the end, and
// together exactly the stored bytes.
bool TarSparseMapFits(const std::vector<TTarSparseRun>& map, int64_t realSize, int64_t storedBytes);
// The map that GNU's pax format 1.0 puts at the start of the data: decimal
// numbers, each ending in a newline (the count of runs, then offset and
// length of each), padded with NULs to whole blocks. The map and the bytes
// it takes, padding included; false when the data holds no such map.
bool ParseTarSparseDataMap(QByteArrayView data, std::vector<TTarSparseRun>& map, int64_t& mapBytes);

enum TTarBlockKind : uint8_t {
    tbkMainHeader = 0,
    tbkExtraHeader = 1,
    tbkExtraData = 2,
    tbkUnknownHeader = 3,
};

class TArcTarItem : public TArcArchiveItem {
public:
    TArcTarItem();

    static void* operator new(size_t size) { return AllocateTarItem(size); }
    static void operator delete(void* item, size_t size) { ReleaseTarItem(item, size); }

    TTarBlocks Blocks;
    std::vector<uint8_t> BlockKinds;
    TArcTarItemRec Rec;
    // A hard link has no data of its own: the size of the data it names,
    // once the archive has found its target; -1 until then (or when none).
    int64_t LinkedSize = -1;
    // Set for a sparse member (old GNU, or GNU's pax forms 0.0, 0.1, 1.0).
    std::unique_ptr<TTarSparse> Sparse;

    TTarBlock& MainHeader() { return Blocks.back(); }
    const TTarBlock& MainHeader() const { return Blocks.back(); }
    // The bytes of data stored for the member.
    int64_t DataSize() const { return TarDataSize(Rec.LinkFlag, Rec.Size); }
    // The bytes the header blocks are followed by in the archive: the data,
    // and an old sparse member's map blocks before it.
    int64_t StoredSize() const {
        return TarStoredSize(Rec.LinkFlag, Rec.Size) + (Sparse ? Sparse->ExtensionBlocks * kTarBlockSize : 0);
    }
    // Where the data starts, behind every header and map block.
    int64_t DataPosition() const {
        return Rec.HeaderPosition + (Rec.HeaderCount + (Sparse ? Sparse->ExtensionBlocks : 0)) * kTarBlockSize;
    }
    // The size of the file the member holds: a sparse file's whole size.
    int64_t ContentSize() const { return Sparse ? Sparse->RealSize : DataSize(); }

    uint64_t GetCompressedSize() const override { return uint64_t(Rec.Size); }
    uint32_t GetExternalFileAttributes() const override { return Rec.Mode; }
    QString GetFileName() const override { return Rec.FullName; }
    // Old tars (v7, and bsdtar's v7 format) mark a folder by its name's
    // trailing slash on a regular file's header.
    bool GetIsDirectory() const override {
        return Rec.LinkFlag == '5' ||
               ((Rec.LinkFlag == 0 || Rec.LinkFlag == '0') && Rec.FullName.endsWith(u'/'));
    }
    bool GetIsEncrypted() const override { return false; }
    uint16_t GetLastModFileDate() const override;
    uint16_t GetLastModFileTime() const override;
    int32_t GetNativeFileAttributes() const override;
    uint64_t GetUncompressedSize() const override {
        if (Rec.LinkFlag == '1' && LinkedSize >= 0) return uint64_t(LinkedSize);
        return uint64_t(Sparse ? Sparse->RealSize : Rec.Size);
    }
    void SetCompressedSize(uint64_t value) override { SetUncompressedSize(value); }
    void SetExternalFileAttributes(uint32_t value) override;
    void SetFileName(const QString& value) override;
    void SetIsEncrypted(bool) override {}
    // Keeps the item's own time of day.
    void SetLastModFileDate(uint16_t value) override;
    // Keeps the item's own date.
    void SetLastModFileTime(uint16_t value) override;
    void SetUncompressedSize(uint64_t value) override;
    TDateTime GetLastModTimeAsDateTime() const override;
    void SetLastModTimeAsDateTime(TDateTime value) override;

    // Unix seconds, as the mtime field holds them.
    void SetModTime(int64_t seconds);
    void SetUserID(int32_t value);
    void SetGroupID(int32_t value);
    void SetUserName(const QString& value);
    void SetGroupName(const QString& value);
    void SetDevMajor(int32_t value);
    void SetDevMinor(int32_t value);
    void SetLinkFlag(uint8_t value);
    // The six magic bytes plus the two version bytes.
    void SetMagic(const QByteArray& eightBytes);

    // Reads the member's header blocks from the stream's position and
    // moves the stream back to where they start.
    void LoadTarHeaderFromStream(Stream& stream);
    // Whether the member is unhandled only because its extra headers hold
    // more than kTarMaxExtraData: the last one read proved to be a header
    // and names a size that is no damage.
    bool ExtraHeadersTooLarge() const;
    void SaveTarHeaderToStream(Stream& stream);

private:
    bool writable();
    void parseFields();
    void writeMainNumber(int offset, int length, int64_t value);
    int longNameBlock(uint8_t flag) const;
    QByteArray extraData(int headerIndex) const;
    // The exact data bytes of an extra header, as its size field counts them.
    QByteArray rawExtraData(int headerIndex) const;
    void applyPaxRecords();
    // The map of an old GNU sparse member: its main header's entries and
    // those of the extension blocks that follow it in the stream (read,
    // and counted, to the last).
    void readOldSparseMap(Stream& stream);
    void applyPaxSparse(const TPaxSparseRecords& records);
    void setLongName(int headerIndex, const QByteArray& raw);
    void insertLongName(const QByteArray& raw);
    void removeLongName();
    void splitUstarName(const QByteArray& raw);
};

// ArcTar when a tar header with a matching checksum starts at the stream's
// position, else 0; the position is kept.
int32_t VerifyTar(Stream& stream);
// Where the first member's main header ends, counted from the start of a
// tar stream of which start holds the first bytes: its extra headers are
// followed as LoadTarHeaderFromStream follows them. An answer beyond the
// size of start tells a type test of packed data how much it must unpack
// before VerifyTar can decide (pax and GNU long-name headers come first in
// most archives); an answer within it, that start suffices. At most
// kTarMaxExtraData plus one block.
int64_t TarFirstHeaderEnd(QByteArrayView start);
// Where a walk of the first member's header chain stands.
struct TTarChainWalk {
    int64_t At = 0;
    int64_t ChainBytes = 0;
};
// The same for a start that grows between calls (its bytes read so far
// unchanged): the walk goes on where the last call left it, so a chain of
// many headers is walked once, not once per call.
int64_t TarFirstHeaderEnd(QByteArrayView start, TTarChainWalk& walk);

}  // namespace tandex::archive
