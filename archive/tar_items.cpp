/*
 * Reads and writes the header blocks of tar members, along with the number, checksum, pax and
 * sparse-map parsing they need. An item keeps its raw blocks (extra headers, their data blocks,
 * then the main header) with a parallel list of block kinds, and a decoded record Rec.
 * LoadTarHeaderFromStream reads the chain up to the main header, reads an old GNU sparse map when
 * there is one, and seeks the stream back to the member's first block. parseFields then decodes
 * the fields, with pax records laid over them for read-only members. Setters change a header block
 * and Rec together and mark the item dirty; SaveTarHeaderToStream recomputes checksums and writes
 * the blocks back out.
 */
#include "archive/tar_items.h"

#include "archive/archive_utils.h"
#include "archive/name_charsets.h"
#include "config/local_names.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace tandex::archive {

using namespace tarfield;

namespace {

// Plain arrays with their closing zero: nothing to build at the start.
constexpr char kUstarMagic[] = "ustar";    // "ustar\0"
// The GNU magic fills the magic and version bytes together, so it is compared over all eight
// bytes, while the ustar magic is compared over six.
constexpr char kGnuMagic[] = "ustar  ";  // "ustar  \0"
// Both arrays hold their closing zero, so the memcmp and memcpy lengths of 6 and 8 used below stay
// inside them.
static_assert(sizeof kUstarMagic == 6 && sizeof kGnuMagic == 8);

// The old GNU sparse header: four map entries (offset and length, twelve
// bytes each) at 386, the flag of further map blocks at 482, the file's
// whole size at 483; each further block holds 21 entries and its own flag.
constexpr int kOldSparseMap = 386;
constexpr int kOldSparseExtended = 482;
constexpr int kOldSparseRealSize = 483;
// Each map entry is 24 bytes. The main header's four entries end at 386 + 96 = 482, and a further
// block's 21 entries fill 504 bytes, so that block's flag sits at 504.
constexpr int kOldSparseBlockEntries = 21;
constexpr int kOldSparseBlockExtended = 504;

// A field filled to its last byte has no NUL, so qstrnlen bounds the view. A 100-byte name with no
// terminator gives all 100 bytes; "abc\0..." gives 3.
QByteArrayView fieldView(const TTarBlock& b, int offset, int length) {
    const char* p = reinterpret_cast<const char*>(b.data() + offset);
    return QByteArrayView(p, qstrnlen(p, uint(length)));
}

// An owning copy, for values that must outlive the block.
QByteArray fieldBytes(const TTarBlock& b, int offset, int length) {
    return fieldView(b, offset, length).toByteArray();
}

// The whole field is cleared first, so a shorter new value leaves no tail of the old one. Longer
// input is cut to length, and a value of exactly length bytes has no NUL, which fieldView allows
// for.
void putBytes(TTarBlock& b, int offset, int length, const QByteArray& bytes) {
    std::memset(b.data() + offset, 0, size_t(length));
    std::memcpy(b.data() + offset, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), length)));
}

// Rounds up to whole 512-byte blocks: 0 gives 0, 1 and 512 give 1, and 513 gives 2.
int64_t blocksFor(int64_t bytes) {
    return (bytes + kTarBlockSize - 1) / kTarBlockSize;
}

// Members of one archive mostly share their owner names and magic: the
// text decoded last is handed on when the bytes repeat, so the items share
// one copy instead of each allocating its own.
struct SharedField {
    QByteArray raw;
    QString text;
};

// A null text means nothing has been decoded yet, so the first call always decodes. After that,
// identical raw bytes reuse the stored QString.
QString sharedCodePageText(SharedField& last, QByteArrayView raw) {
    if (last.text.isNull() || QByteArrayView(last.raw) != raw) {
        last.raw = raw.toByteArray();
        last.text = DecodeCodePage(raw, 1252);
    }
    return last.text;
}

// Returning the stored array lets repeated values share one Qt implicitly shared buffer.
QByteArray sharedBytes(QByteArray& last, QByteArrayView raw) {
    if (last.isNull() || QByteArrayView(last) != raw) last = raw.toByteArray();
    return last;
}

// A member's name is the name its file had: bytes, kept as local names
// are, so that it leads back to the file it was made from and no two
// members share one name. Plain ASCII, the common case, needs no look at
// sequences.
QString decodeName(QByteArrayView raw) {
    // Bytes below 0x80 decode the same as Latin-1 and ASCII. Anything else, and the empty name,
    // goes through the local-name conversion.
    if (!raw.isEmpty() &&
        std::all_of(raw.begin(), raw.end(), [](char c) { return uint8_t(c) < 0x80; }))
        return QString::fromLatin1(raw);
    return config::LocalNameToText(raw);
}

// One rule for the chain of extra headers, for the listing and the type
// tests alike: each must prove to be a header, and the chain, blocks and
// data, stays within kTarMaxExtraData. chainBytes is the chain so far.
bool extraHeaderAccepted(const TTarBlock& block, int64_t size, int64_t& chainBytes) {
    // A size of -1 is ReadTarNumber's error value. The checksum test is what proves the block is a
    // header and not stray data.
    if (size < 0 || size > kTarMaxExtraData || !TarChecksumMatches(block)) return false;
    // Each header adds its own block plus its data rounded to blocks. A size of 600 adds 512 +
    // 1024 = 1536.
    chainBytes += kTarBlockSize + blocksFor(size) * kTarBlockSize;
    return chainBytes <= kTarMaxExtraData;
}

// TarHeaderSum counts the checksum field as spaces, so the field's old contents do not affect the
// new sum.
void putChecksum(TTarBlock& b) {
    WriteTarNumber(b.data() + Checksum, ChecksumLen, TarHeaderSum(b));
}

#if defined(__SANITIZE_ADDRESS__)
// With address sanitizer on, the pool is off and every block and item uses plain operator new and
// delete.
#define TANDEX_TAR_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TANDEX_TAR_POOL 0
#endif
#endif
#ifndef TANDEX_TAR_POOL
#define TANDEX_TAR_POOL 1
#endif

// Fixed-size slots carved from chunks that are never returned: freed slots
// are kept for the next listing. The first chunk is small, so a process
// that opens only small archives pays for no huge page; the later ones are
// huge-page sized and aligned.
class FixedPool {
public:
    // A slot must hold the free-list link and is rounded up to 16 bytes. A 512-byte block stays
    // 512; a 520-byte request becomes 528.
    explicit FixedPool(size_t size) : size_((std::max(size, sizeof(void*)) + 15) / 16 * 16) {}

    void* allocate() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Freed slots are reused first, the most recently freed one first.
        if (free_) {
            void* slot = free_;
            free_ = *static_cast<void**>(slot);
            return slot;
        }
        // When the next slot does not fit in the current chunk, the bytes left over are abandoned
        // and a new chunk is mapped.
        if (end_ - next_ < ptrdiff_t(size_)) refill();
        void* slot = next_;
        next_ += size_;
        return slot;
    }

    // The slot's first bytes become the list link, so a slot must come from this same pool and
    // must not be used after release.
    void release(void* slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        *static_cast<void**>(slot) = free_;
        free_ = slot;
    }

    size_t size() const { return size_; }

private:
    static constexpr size_t kHugePage = size_t(2) << 20;

    void refill() {
        // The first chunk is 64 KiB; every later one is 2 MiB.
        const size_t chunk = chunks_ == 0 ? size_t(64) << 10 : kHugePage;
        // Twice the size, so an aligned chunk fits; the rest goes back.
        const size_t span = chunks_ == 0 ? chunk : 2 * chunk;
        void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mapping throws the same exception that operator new would.
        if (raw == MAP_FAILED) throw std::bad_alloc();
        auto* start = static_cast<char*>(raw);
        // Only huge-page chunks are aligned and advised; the first, small chunk is used as mapped.
        if (chunks_ != 0) {
            // Rounds start up to a 2 MiB boundary. If the 4 MiB mapping begins 0x1000 past a
            // boundary B, aligned is B + 2 MiB.
            auto* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + chunk - 1) &
                                                    ~uintptr_t(chunk - 1));
            // In that case the head (2 MiB - 0x1000 bytes) and the tail (0x1000 bytes) are
            // unmapped, leaving exactly one aligned chunk.
            if (aligned > start) ::munmap(start, size_t(aligned - start));
            if (aligned + chunk < start + span)
                ::munmap(aligned + chunk, size_t(start + span - (aligned + chunk)));
            start = aligned;
            ::madvise(start, chunk, MADV_HUGEPAGE);
        }
        ++chunks_;
        next_ = start;
        end_ = start + chunk;
    }

    const size_t size_;
    std::mutex mutex_;
    // The head of a singly linked list threaded through the freed slots.
    void* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    int chunks_ = 0;
};

// Never destroyed: items may outlive every other static.
FixedPool& blockPool() {
    // Reached through a pointer that is never deleted, so no destructor runs at exit while items
    // still hold slots.
    static auto* pool = new FixedPool(sizeof(TTarBlock));
    return *pool;
}

FixedPool& itemPool() {
    static auto* pool = new FixedPool(sizeof(TArcTarItem));
    return *pool;
}

}  // namespace

// TANDEX_TAR_POOL is a constant, so the choice is fixed for the whole build. A block must be
// released by ReleaseTarBlock under the same setting.
void* AllocateTarBlock() {
    if (TANDEX_TAR_POOL) return blockPool().allocate();
    return ::operator new(sizeof(TTarBlock));
}

void ReleaseTarBlock(void* block) {
    if (TANDEX_TAR_POOL)
        blockPool().release(block);
    else
        ::operator delete(block);
}

// The caller must pass the same size to ReleaseTarItem, because the size alone decides whether the
// pool or the heap takes the memory back.
void* AllocateTarItem(size_t size) {
    // A class derived from the item has its own size: it goes to the heap.
    if (TANDEX_TAR_POOL && size == sizeof(TArcTarItem)) return itemPool().allocate();
    return ::operator new(size);
}

void ReleaseTarItem(void* item, size_t size) {
    if (TANDEX_TAR_POOL && size == sizeof(TArcTarItem))
        itemPool().release(item);
    else
        ::operator delete(item);
}

// ------------------------------------------------------------- numbers

int64_t ReadTarNumber(const uint8_t* field, int length) {
    // A first byte of 0x80 marks positive base-256 and 0xFF marks negative; anything else is read
    // as octal text.
    if (length > 0 && (field[0] == 0x80 || field[0] == 0xFF)) {
        // GNU base-256: big-endian two's complement of the remaining bytes.
        const bool negative = field[0] == 0xFF;
        // A negative number starts as all ones, so the shifts extend its sign.
        uint64_t value = negative ? ~uint64_t(0) : 0;
        for (int i = 1; i < length; ++i) {
            // Only sign bits may be shifted out, or the value would wrap
            // (a large negative number read as a small positive one).
            if (negative ? (value >> 55) != 0x1FF : (value >> 55) != 0) return -1;
            value = (value << 8) | field[i];
        }
        return int64_t(value);
    }
    // Octal: leading spaces are skipped, and the first byte that is not an octal digit ends the
    // number. An empty or space-only field reads as 0.
    int i = 0;
    while (i < length && field[i] == ' ')
        ++i;
    uint64_t value = 0;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        // At 2^60 or more, multiplying by 8 would pass 64 bits, so the number is rejected as -1.
        if ((value >> 60) != 0) return -1;
        value = value * 8 + (field[i] - '0');
    }
    return value > uint64_t(INT64_MAX) ? -1 : int64_t(value);
}

// Writes octal only, and throws for a negative value or one with more digits than the field holds.
void WriteTarNumber(uint8_t* field, int length, int64_t value) {
    if (value < 0) throw EArcTarBadOp();
    // 64 bits need at most 22 octal digits.
    char digits[24];
    int n = 0;
    uint64_t v = uint64_t(value);
    // do-while, so zero still writes one digit.
    do {
        digits[n++] = char('0' + (v & 7));
        v >>= 3;
    } while (v != 0);
    if (n > length) throw EArcTarBadOp();
    // Digits are right-aligned and padded with spaces. A shorter number leaves a trailing space:
    // length 8 and 0644 give "    644 ". A number that fills the field exactly has no terminator.
    const int end = n == length ? length : length - 1;
    std::memset(field, ' ', size_t(length));
    for (int i = 0; i < n; ++i)
        field[end - 1 - i] = uint8_t(digits[i]);
}

// An all-zero block sums to ChecksumLen * 32, because only the checksum field counts as spaces.
uint32_t TarHeaderSum(const TTarBlock& block) {
    // Every byte summed, then the checksum field swapped for spaces: a plain
    // loop the compiler vectorises, as every header of a listing passes here.
    uint32_t sum = 0;
    for (const uint8_t b : block)
        sum += b;
    for (int i = Checksum; i < Checksum + ChecksumLen; ++i)
        sum -= block[size_t(i)];
    return sum + uint32_t(ChecksumLen) * uint32_t(' ');
}

// The stored value is compared first with the unsigned sum, then with the signed sum.
bool TarChecksumMatches(const TTarBlock& block) {
    const int64_t stored = ReadTarNumber(block.data() + Checksum, ChecksumLen);
    if (stored == int64_t(TarHeaderSum(block))) return true;
    // Old Unix tars summed the bytes as signed chars: a header with bytes
    // past 127 then holds a smaller sum, which every tar reader accepts.
    int64_t signedSum = 0;
    // Each byte of 128 or more counts as its value minus 256 here. One 0xE9 byte lowers this sum
    // by 256 against the unsigned one.
    for (const uint8_t b : block)
        signedSum += int8_t(b);
    for (int i = Checksum; i < Checksum + ChecksumLen; ++i)
        signedSum -= int8_t(block[size_t(i)]);
    return stored == signedSum + ChecksumLen * ' ';
}

bool IsTarZeroBlock(const TTarBlock& block) {
    return std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}

// The first flag tells whether the size field counts the member's data (TarDataSize), the second
// whether data blocks follow in the stream (TarStoredSize).
TTarType TarTypeOf(uint8_t linkFlag) {
    switch (linkFlag) {
        case 0:
        case '0':
            // Regular files, with NUL being the old tar form of '0'.
            return {TTarKind::Member, true, true, false};
        // Hard links and directories: any size field is ignored and nothing follows the header.
        case '1':
        case '5':
            return {TTarKind::Member, false, false, false};
        case '2':
            // Some tools store the link's text as data; tar readers skip it.
            return {TTarKind::Member, false, true, false};
        // Device and FIFO entries are listed only and take no blocks.
        case '3':
        case '4':
        case '6':
            return {TTarKind::ListedOnly, false, false, true};
        // Listed only, but their data blocks follow, so the walk must still skip them.
        case '7':
        case 'D':
        case 'M':
        case 'S':
        case 'V':
            return {TTarKind::ListedOnly, true, true, false};
        // Extra headers whose data belongs to the member after them.
        case 'K':
        case 'L':
        case 'X':
        case 'g':
        case 'x':
            return {TTarKind::Extra, false, true, false};
        // An unknown flag is treated as a regular file with data, so the walk still steps over its
        // blocks.
        default:
            return {TTarKind::Member, true, true, false};
    }
}

// A size of -1 (unreadable) is clamped to 0.
int64_t TarDataSize(uint8_t linkFlag, int64_t sizeField) {
    return TarTypeOf(linkFlag).Data ? std::max<int64_t>(sizeField, 0) : 0;
}

int64_t TarStoredSize(uint8_t linkFlag, int64_t sizeField) {
    return TarTypeOf(linkFlag).Stored ? std::max<int64_t>(sizeField, 0) : 0;
}

bool IsTarPaxHeader(uint8_t linkFlag) {
    return linkFlag == 'x' || linkFlag == 'X';
}

namespace {

// A plain decimal number, or -1.
int64_t paxNumber(QByteArrayView value) {
    // An empty value is -1. Any non-digit, a sign, or a space also gives -1.
    int64_t number = value.isEmpty() ? -1 : 0;
    for (char c : value) {
        // Stops before number * 10 + 9 could pass INT64_MAX.
        if (c < '0' || c > '9' || number > (INT64_MAX - 9) / 10) return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// "[-]seconds[.fraction]" to seconds and nanoseconds, rounded down to the
// nanosecond (-1.5 is second -2 and 500000000 nanoseconds).
std::optional<int64_t> paxTime(QByteArrayView value, int32_t& nanoseconds) {
    nanoseconds = 0;
    const bool negative = value.startsWith('-');
    if (negative) value = value.sliced(1);
    const qsizetype dot = value.indexOf('.');
    const int64_t seconds = paxNumber(dot < 0 ? value : value.first(dot));
    if (seconds < 0) return std::nullopt;
    int32_t fraction = 0;
    int digits = 0;
    bool finer = false;  // a digit past the nanoseconds that is not 0
    for (char c : dot < 0 ? QByteArrayView() : value.sliced(dot + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        // Only the first nine fraction digits are kept; later ones only record whether any of them
        // is nonzero.
        if (digits < 9) {
            fraction = fraction * 10 + (c - '0');
            ++digits;
        } else {
            finer = finer || c != '0';
        }
    }
    // Pads to nine digits: ".5" becomes 500000000.
    for (; digits < 9; ++digits)
        fraction *= 10;
    if (!negative) {
        nanoseconds = fraction;
        return seconds;
    }
    // A negative time rounds toward more negative. "-0.0000000001" has fraction 0 but finer set,
    // so up is 1, giving -1 seconds and 999999999 nanoseconds.
    const int32_t up = fraction + (finer ? 1 : 0);
    if (up == 0) return -seconds;
    // up reaches 1000000000 only when nine 9s are followed by more nonzero digits. "-0.9999999999"
    // becomes -1 seconds and 0 nanoseconds.
    nanoseconds = up == 1000000000 ? 0 : 1000000000 - up;
    return -seconds - 1;
}

}  // namespace

// Each record is "LEN KEY=VALUE\n", where LEN counts the whole record including its own digits.
// Later records of the same keyword overwrite earlier ones; offsets and lengths accumulate.
void ParsePaxRecords(QByteArrayView data, TPaxRecords& records) {
    qsizetype at = 0;
    while (at < data.size()) {
        // The length: decimal digits, a space, and a record that ends in
        // a newline within the data.
        qsizetype i = at;
        int64_t length = 0;
        // Accumulation stops once length passes the data size, so the number cannot overflow; the
        // check below then rejects it.
        while (i < data.size() && data[i] >= '0' && data[i] <= '9' && length <= data.size())
            length = length * 10 + (data[i++] - '0');
        // Parsing stops at the first malformed record, and records already parsed are kept. "11
        // size=42\n" passes: the digits are "11", the space is at 2, and byte 10 is the newline.
        if (i == at || i >= data.size() || data[i] != ' ' || length > data.size() - at ||
            length <= i - at + 1 || data[at + length - 1] != '\n')
            return;
        // The text between the space and the newline; for the example, the 7 bytes "size=42".
        const QByteArrayView record = data.sliced(i + 1, at + length - 1 - (i + 1));
        at += length;
        const qsizetype equals = record.indexOf('=');
        // A record with no '=' is skipped, but parsing goes on.
        if (equals < 0) continue;
        const QByteArrayView keyword = record.first(equals);
        const QByteArrayView value = record.sliced(equals + 1);
        if (keyword == "path") {
            records.Path = value.toByteArray();
        } else if (keyword == "linkpath") {
            records.LinkPath = value.toByteArray();
        } else if (keyword == "size") {
            records.Size = paxNumber(value);
        } else if (keyword == "mtime") {
            records.MTime = paxTime(value, records.MTimeNanoseconds);
        } else if (keyword.startsWith("GNU.sparse.")) {
            TPaxSparseRecords& sparse = records.Sparse;
            sparse.Seen = true;
            // Drops the 11 bytes of "GNU.sparse.".
            const QByteArrayView key = keyword.sliced(11);
            if (key == "major") {
                sparse.Major = paxNumber(value);
            } else if (key == "minor") {
                sparse.Minor = paxNumber(value);
            } else if (key == "name") {
                sparse.Name = value.toByteArray();
            } else if (key == "realsize" || key == "size") {
                sparse.RealSize = paxNumber(value);
            } else if (key == "numblocks") {
                sparse.Blocks = paxNumber(value);
            } else if (key == "map") {
                sparse.HasMap = true;
                sparse.Map = value.toByteArray();
            } else if (key == "offset") {
                // The 0.0 form repeats offset and numbytes records; they pair up by order.
                sparse.Offsets.push_back(paxNumber(value));
            } else if (key == "numbytes") {
                sparse.Lengths.push_back(paxNumber(value));
            }
        }
    }
}

// Runs must ascend without overlap, each must lie inside realSize, and their lengths must total
// storedBytes exactly. An empty map fits only when storedBytes is 0.
bool TarSparseMapFits(const std::vector<TTarSparseRun>& map, int64_t realSize, int64_t storedBytes) {
    if (realSize < 0 || storedBytes < 0) return false;
    int64_t end = 0;
    int64_t stored = 0;
    for (const TTarSparseRun& run : map) {
        // The bounds are written as subtractions so that Offset + Length and stored + Length
        // cannot overflow. With realSize 10000, runs {0,512} and {8192,1808} fit a stored 2320.
        if (run.Offset < end || run.Length < 0 || run.Length > realSize ||
            run.Offset > realSize - run.Length || run.Length > storedBytes - stored)
            return false;
        end = run.Offset + run.Length;
        stored += run.Length;
    }
    return stored == storedBytes;
}

// The data starts with a run count, then an offset line and a length line per run, each a decimal
// ended by a newline. On failure map may be partly filled and mapBytes is left untouched.
bool ParseTarSparseDataMap(QByteArrayView data, std::vector<TTarSparseRun>& map, int64_t& mapBytes) {
    qsizetype at = 0;
    const auto number = [&](int64_t& out) {
        const qsizetype end = data.indexOf('\n', at);
        if (end < 0) return false;
        out = paxNumber(data.sliced(at, end - at));
        at = end + 1;
        return out >= 0;
    };
    map.clear();
    int64_t count = 0;
    // The count is capped before reserve, so a huge count never allocates.
    if (!number(count) || count > kTarMaxSparseRuns) return false;
    map.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        TTarSparseRun run;
        if (!number(run.Offset) || !number(run.Length)) return false;
        map.push_back(run);
    }
    // The bytes the map used, rounded up to blocks. "2\n0\n512\n8192\n1808\n" is 18 bytes, so 512.
    mapBytes = blocksFor(at) * kTarBlockSize;
    return true;
}

// Only an 'S' header with its extension flag set has further map blocks. Each of them says at byte
// 504 whether another follows. Returns how many whole blocks were passed, leaving the stream after
// them.
int32_t SkipTarSparseExtensions(const TTarBlock& mainHeader, Stream& stream) {
    int32_t blocks = 0;
    bool more = mainHeader[TypeFlag] == 'S' && mainHeader[kOldSparseExtended] != 0;
    while (more) {
        TTarBlock block;
        const int64_t got = stream.Read(block.data(), kTarBlockSize);
        // A partial read is undone, so the stream ends after the last whole block.
        if (got != kTarBlockSize) {
            // A cut archive: the data that should follow is not there,
            // which reading the member reports.
            if (got > 0) stream.Seek(-got, soCurrent);
            break;
        }
        ++blocks;
        more = block[kOldSparseBlockExtended] != 0;
    }
    return blocks;
}

QByteArray TarNameBytes(const QString& name) {
    return config::LocalNameFromText(name);
}

// ---------------------------------------------------------------- item

TArcTarItem::TArcTarItem() {
    // Built once: a listing creates an item per member.
    static const TTarBlock fresh = [] {
        // Built only once: a zeroed header with mode 0644 and octal zeros in the numeric fields,
        // copied into each new item.
        TTarBlock h{};
        WriteTarNumber(h.data() + Mode, ModeLen, 0644);
        WriteTarNumber(h.data() + Uid, UidLen, 0);
        WriteTarNumber(h.data() + Gid, GidLen, 0);
        WriteTarNumber(h.data() + Size, SizeLen, 0);
        WriteTarNumber(h.data() + DevMajor, DevMajorLen, 0);
        WriteTarNumber(h.data() + DevMinor, DevMinorLen, 0);
        return h;
    }();
    // A new item is a single main header block. Rec.Mode mirrors the mode written into it.
    Blocks.push_back(fresh);
    BlockKinds.push_back(tbkMainHeader);
    Rec.Mode = 0644;
}

// Every setter goes through here. A read-only item ignores the change without error; otherwise the
// item is marked dirty before the write.
bool TArcTarItem::writable() {
    if (Rec.ReadOnly) return false;
    Rec.Dirty = true;
    return true;
}

// Throws for a negative value or one too wide for the field, before Rec is updated.
void TArcTarItem::writeMainNumber(int offset, int length, int64_t value) {
    WriteTarNumber(MainHeader().data() + offset, length, value);
}

// The DOS date is the high half of the packed value and the time the low half.
uint16_t TArcTarItem::GetLastModFileDate() const {
    return uint16_t(DateTimeToDosDateTime(GetLastModTimeAsDateTime()) >> 16);
}

uint16_t TArcTarItem::GetLastModFileTime() const {
    return uint16_t(DateTimeToDosDateTime(GetLastModTimeAsDateTime()) & 0xFFFF);
}

// The directory bit comes from the type flag, because the mode holds only permission bits.
int32_t TArcTarItem::GetNativeFileAttributes() const {
    // Tar tools store permission bits only; the type comes from the flag.
    return UnixModeToDosAttr(Rec.Mode) | (GetIsDirectory() ? faDirectory : 0);
}

// The mode goes into the main header and into every extra header, so all of them agree. Checksums
// are recomputed on save.
void TArcTarItem::SetExternalFileAttributes(uint32_t value) {
    if (!writable()) return;
    for (size_t i = 0; i < Blocks.size(); ++i)
        if (BlockKinds[i] == tbkMainHeader || BlockKinds[i] == tbkExtraHeader)
            WriteTarNumber(Blocks[i].data() + Mode, ModeLen, value);
    Rec.Mode = value;
}

// A value above INT64_MAX turns negative in the cast, and WriteTarNumber throws.
void TArcTarItem::SetUncompressedSize(uint64_t value) {
    if (!writable()) return;
    writeMainNumber(Size, SizeLen, int64_t(value));
    Rec.Size = int64_t(value);
}

TDateTime TArcTarItem::GetLastModTimeAsDateTime() const {
    return UnixTimeToLocal(Rec.ModTime);
}

void TArcTarItem::SetLastModTimeAsDateTime(TDateTime value) {
    SetModTime(LocalToUnixTime(value));
}

// The header field holds whole seconds, so any nanoseconds from pax records are dropped.
void TArcTarItem::SetModTime(int64_t seconds) {
    if (!writable()) return;
    writeMainNumber(MTime, MTimeLen, seconds);
    Rec.ModTime = seconds;
    Rec.ModTimeNanoseconds = 0;
}

void TArcTarItem::SetLastModFileDate(uint16_t value) {
    const TDateTimeParts now = DecodeDateTime(GetLastModTimeAsDateTime());
    const TDateTimeParts day = DecodeDateTime(DosDateTimeToDateTime(value, 0));
    TDateTime when = 0;
    // Keeps the current time of day. A date that cannot be encoded leaves the time unchanged.
    if (TryEncodeDateTime(day.Year, day.Month, day.Day, now.Hour, now.Minute, now.Second, when))
        SetLastModTimeAsDateTime(when);
}

void TArcTarItem::SetLastModFileTime(uint16_t value) {
    const TDateTimeParts now = DecodeDateTime(GetLastModTimeAsDateTime());
    TDateTime when = 0;
    // DOS time: hours in bits 11 to 15, minutes in 5 to 10, two-second units in 0 to 4. 0x6C8F is
    // 13:36:30.
    if (TryEncodeDateTime(now.Year, now.Month, now.Day, value >> 11, (value >> 5) & 0x3F,
                          (value & 0x1F) * 2, when))
        SetLastModTimeAsDateTime(when);
}

void TArcTarItem::SetUserID(int32_t value) {
    if (!writable()) return;
    writeMainNumber(Uid, UidLen, value);
    Rec.UserID = value;
}

void TArcTarItem::SetGroupID(int32_t value) {
    if (!writable()) return;
    writeMainNumber(Gid, GidLen, value);
    Rec.GroupID = value;
}

void TArcTarItem::SetUserName(const QString& value) {
    if (!writable()) return;
    QByteArray raw;
    // Encoded in code page 1252 to match how parseFields decodes these fields. putBytes cuts the
    // result to the field length.
    TryEncodeName(value, 1252, true, raw);
    putBytes(MainHeader(), UName, UNameLen, raw);
    Rec.UserName = value;
}

void TArcTarItem::SetGroupName(const QString& value) {
    if (!writable()) return;
    QByteArray raw;
    TryEncodeName(value, 1252, true, raw);
    putBytes(MainHeader(), GName, GNameLen, raw);
    Rec.GroupName = value;
}

void TArcTarItem::SetDevMajor(int32_t value) {
    if (!writable()) return;
    writeMainNumber(DevMajor, DevMajorLen, value);
    Rec.DevMajor = value;
}

void TArcTarItem::SetDevMinor(int32_t value) {
    if (!writable()) return;
    writeMainNumber(DevMinor, DevMinorLen, value);
    Rec.DevMinor = value;
}

void TArcTarItem::SetLinkFlag(uint8_t value) {
    if (!writable()) return;
    // Only the main header's flag changes; ItemType is not worked out again.
    MainHeader()[TypeFlag] = value;
    Rec.LinkFlag = value;
}

void TArcTarItem::SetMagic(const QByteArray& eightBytes) {
    if (!writable()) return;
    // Cut or zero-padded to exactly eight bytes.
    QByteArray bytes = eightBytes.left(8);
    bytes.append(QByteArray(8 - bytes.size(), '\0'));
    std::memcpy(MainHeader().data() + tarfield::Magic, bytes.constData(), 8);
    Rec.Magic = fieldBytes(MainHeader(), tarfield::Magic, MagicLen);
    // The eight bytes reach into the version field, so the version is read again.
    Rec.HeaderVersion = int32_t(ReadTarNumber(MainHeader().data() + Version, VersionLen));
}

// ------------------------------------------------------------- loading

void TArcTarItem::LoadTarHeaderFromStream(Stream& stream) {
    // Everything is cleared, so an item can be loaded again from another position.
    Blocks.clear();
    BlockKinds.clear();
    Sparse.reset();
    // Type 2 marks the item unusable until a main header is accepted; 0 is a member and 1 is
    // listed only.
    Rec.ItemType = 2;
    Rec.ReadOnly = false;
    Rec.Format = tfUnknown;
    int64_t extraBytes = 0;
    for (;;) {
        TTarBlock block;
        stream.ReadBuffer(block.data(), kTarBlockSize);
        Blocks.push_back(block);
        const uint8_t flag = block[TypeFlag];
        if (IsTarExtraHeader(flag)) {
            // The data is trusted only once its header proved to be one,
            // and only up to a bound: anything else is unhandled.
            const int64_t size = ReadTarNumber(block.data() + Size, SizeLen);
            // A rejected extra header is kept as an unknown block and ends the walk with the item
            // unusable. ExtraHeadersTooLarge later tells whether only the size bound failed.
            if (!extraHeaderAccepted(block, size, extraBytes)) {
                BlockKinds.push_back(tbkUnknownHeader);
                Rec.ItemType = 2;
                break;
            }
            // Pax records ('x', 'g') and 'X' headers are not carried over when rewriting, so such
            // a member can never be saved.
            if (flag == 'X' || flag == 'g' || flag == 'x') Rec.ReadOnly = true;
            if ((flag == 'g' || flag == 'x') &&
                std::memcmp(block.data() + tarfield::Magic, kUstarMagic, 6) == 0)
                Rec.Format = tfPax;
            if (flag == 'K' || flag == 'L') Rec.Format = tfGnu;
            BlockKinds.push_back(tbkExtraHeader);
            // The data blocks are kept as read, so saving writes them back unchanged.
            for (int64_t n = blocksFor(size); n > 0; --n) {
                stream.ReadBuffer(block.data(), kTarBlockSize);
                Blocks.push_back(block);
                BlockKinds.push_back(tbkExtraData);
            }
            continue;
        }
        // The member's own header: a type this library does not know is a
        // regular file, never one left out.
        Rec.ItemType = TarTypeOf(flag).Kind == TTarKind::ListedOnly || Rec.ReadOnly ? 1 : 0;
        BlockKinds.push_back(tbkMainHeader);
        break;
    }
    // An old GNU sparse map is read only for a usable main header. That read may pass more blocks.
    if (Rec.ItemType != 2 && Blocks.back()[TypeFlag] == 'S') readOldSparseMap(stream);
    const int64_t behind = Sparse ? Sparse->ExtensionBlocks : 0;
    // Returns the stream to the member's first block. One 'L' header with one data block plus the
    // main header is three blocks, so 1536 bytes back.
    stream.Seek(-(int64_t(Blocks.size()) + behind) * kTarBlockSize, soCurrent);
    // Counts the chain and main header, not the sparse extension blocks.
    Rec.HeaderCount = int32_t(Blocks.size());
    if (Rec.ItemType != 2) {
        parseFields();
        // A size no tool could have written (negative, or past 63 bits).
        if (Rec.Size < 0) Rec.ItemType = 2;
        FileName = Rec.FullName;
        DiskFileName = Rec.FullName;
    }
    Action = iaNone;
}

bool TArcTarItem::ExtraHeadersTooLarge() const {
    // True only when the walk stopped on an extra header that was well formed, with a valid
    // checksum and a readable size, so only the chain bound turned it away.
    if (Rec.ItemType != 2 || BlockKinds.empty() || BlockKinds.back() != tbkUnknownHeader)
        return false;
    const TTarBlock& last = Blocks.back();
    return IsTarExtraHeader(last[TypeFlag]) && TarChecksumMatches(last) &&
           ReadTarNumber(last.data() + Size, SizeLen) >= 0;
}

int TArcTarItem::longNameBlock(uint8_t flag) const {
    // The first such header that still has a block after it.
    for (size_t i = 0; i + 1 < Blocks.size(); ++i)
        if (BlockKinds[i] == tbkExtraHeader && Blocks[i][TypeFlag] == flag) return int(i);
    return -1;
}

QByteArray TArcTarItem::extraData(int headerIndex) const {
    const int64_t size = ReadTarNumber(Blocks[size_t(headerIndex)].data() + Size, SizeLen);
    QByteArray data;
    // GNU long names: the stored size counts a NUL, and any earlier NUL also ends the name. A
    // 120-byte name stored with size 121 gives 120 bytes.
    for (size_t i = size_t(headerIndex) + 1; i < Blocks.size() && BlockKinds[i] == tbkExtraData; ++i)
        data.append(reinterpret_cast<const char*>(Blocks[i].data()), kTarBlockSize);
    // The stored length counts the terminating NUL.
    data.truncate(std::clamp<int64_t>(size - 1, 0, data.size()));
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0) data.truncate(nul);
    return data;
}

// For pax records: exactly size bytes, with NULs kept.
QByteArray TArcTarItem::rawExtraData(int headerIndex) const {
    const int64_t size = ReadTarNumber(Blocks[size_t(headerIndex)].data() + Size, SizeLen);
    QByteArray data;
    for (size_t i = size_t(headerIndex) + 1; i < Blocks.size() && BlockKinds[i] == tbkExtraData;
         ++i)
        data.append(reinterpret_cast<const char*>(Blocks[i].data()), kTarBlockSize);
    data.truncate(std::clamp<int64_t>(size, 0, data.size()));
    return data;
}

// Fills Sparse from the main header's four entries and from any extension blocks, which are read
// from the stream and counted so the later seek covers them.
void TArcTarItem::readOldSparseMap(Stream& stream) {
    auto sparse = std::make_unique<TTarSparse>();
    const TTarBlock& h = MainHeader();
    sparse->RealSize = ReadTarNumber(h.data() + kOldSparseRealSize, 12);
    // An entry whose offset starts with NUL ends the entries of its block.
    const auto take = [&sparse](const uint8_t* entry) {
        // A bad entry still counts as taken, so the entries after it are read; it only makes the
        // map unreadable.
        if (entry[0] == 0) return false;
        const TTarSparseRun run{ReadTarNumber(entry, 12), ReadTarNumber(entry + 12, 12)};
        // Runs past kTarMaxSparseRuns are dropped and mark the map unreadable, which bounds its
        // memory.
        if (run.Offset < 0 || run.Length < 0 || int64_t(sparse->Map.size()) >= kTarMaxSparseRuns)
            sparse->Readable = false;
        else
            sparse->Map.push_back(run);
        return true;
    };
    // At most four entries in the main header; the loop body is empty on purpose.
    for (int i = 0; i < 4 && take(h.data() + kOldSparseMap + 24 * i); ++i) {
    }
    bool more = h[kOldSparseExtended] != 0;
    while (more) {
        TTarBlock block;
        // Reading here moves the stream past the main header; a short read is undone as in
        // SkipTarSparseExtensions.
        const int64_t got = stream.Read(block.data(), kTarBlockSize);
        if (got != kTarBlockSize) {
            if (got > 0) stream.Seek(-got, soCurrent);
            sparse->Readable = false;
            break;
        }
        ++sparse->ExtensionBlocks;
        for (int i = 0; i < kOldSparseBlockEntries && take(block.data() + 24 * i); ++i) {
        }
        more = block[kOldSparseBlockExtended] != 0;
    }
    // A real size that cannot be read makes the map unusable.
    if (sparse->RealSize < 0) sparse->Readable = false;
    Sparse = std::move(sparse);
}

// GNU tar's pax forms of a sparse file: 1.0 names its version and keeps the
// map in the data; 0.1 holds it in one "map" record, 0.0 in pairs of
// repeated records. 0.1 and 1.0 put a made-up name in the header and the
// real one in a record.
void TArcTarItem::applyPaxSparse(const TPaxSparseRecords& records) {
    auto sparse = std::make_unique<TTarSparse>();
    std::vector<TTarSparseRun>& map = sparse->Map;
    // Version records mean the 1.0 form, whose map is read from the data later. Only 1.0 itself is
    // readable.
    if (records.Major >= 0 || records.Minor >= 0) {
        sparse->MapInData = true;
        sparse->Readable = records.Major == 1 && records.Minor == 0;
    } else if (records.HasMap) {
        // The "map" value is offsets and lengths in turn: "0,512,8192,1808".
        const QList<QByteArray> numbers = records.Map.split(',');
        // QByteArray::split on an empty array gives one empty piece, so the empty map is tested
        // first.
        if (records.Map.isEmpty()) {
            // No runs: a file of holes only.
        } else if (numbers.size() % 2 != 0 || numbers.size() / 2 > kTarMaxSparseRuns) {
            sparse->Readable = false;
        } else {
            for (qsizetype i = 0; i < numbers.size(); i += 2)
                map.push_back({paxNumber(numbers[i]), paxNumber(numbers[i + 1])});
        }
    } else if (records.Offsets.size() == records.Lengths.size() &&
               int64_t(records.Offsets.size()) <= kTarMaxSparseRuns) {
        for (size_t i = 0; i < records.Offsets.size(); ++i)
            map.push_back({records.Offsets[i], records.Lengths[i]});
    } else {
        sparse->Readable = false;
    }
    // A numblocks record, when present, must equal the run count.
    if (!sparse->MapInData && records.Blocks >= 0 && records.Blocks != int64_t(map.size()))
        sparse->Readable = false;
    for (const TTarSparseRun& run : map)
        if (run.Offset < 0 || run.Length < 0) sparse->Readable = false;
    sparse->RealSize = records.RealSize;
    if (sparse->RealSize < 0) {
        sparse->Readable = false;
        // Without a real size the header's size stands in, though the map stays unreadable.
        sparse->RealSize = Rec.Size;
    }
    if (!records.Name.isEmpty()) Rec.FullName = decodeName(records.Name);
    Sparse = std::move(sparse);
}

// A pax member's own header fields may hold only a cut name, no link target
// and no size at all: the records say what they are.
void TArcTarItem::applyPaxRecords() {
    TPaxRecords pax;
    // Every pax header of the chain is parsed into one record set in order, so a later header's
    // values win.
    for (size_t i = 0; i + 1 < Blocks.size(); ++i)
        if (BlockKinds[i] == tbkExtraHeader && IsTarPaxHeader(Blocks[i][TypeFlag]))
            ParsePaxRecords(rawExtraData(int(i)), pax);
    if (!pax.Path.isEmpty()) Rec.FullName = decodeName(pax.Path);
    if (!pax.LinkPath.isEmpty()) Rec.LinkName = decodeName(pax.LinkPath);
    // -1 means no size record (or an unreadable one), so the header's size stays.
    if (pax.Size >= 0) Rec.Size = pax.Size;
    // Times before 1970 (and past the field's reach) stand only here, as
    // do fractions of a second.
    if (pax.MTime) {
        Rec.ModTime = *pax.MTime;
        Rec.ModTimeNanoseconds = pax.MTimeNanoseconds;
    }
    // Sparse records apply only to regular files.
    if (pax.Sparse.Seen && (Rec.LinkFlag == 0 || Rec.LinkFlag == '0')) applyPaxSparse(pax.Sparse);
}

void TArcTarItem::parseFields() {
    const TTarBlock& h = MainHeader();
    if (Rec.Format == tfUnknown) {
        // A format set during loading (pax or GNU) is kept. Otherwise the eight-byte GNU magic is
        // tested first, because its first six bytes equal the ustar magic.
        if (std::memcmp(h.data() + tarfield::Magic, kGnuMagic, 8) == 0)
            Rec.Format = tfGnu;
        else if (std::memcmp(h.data() + tarfield::Magic, kUstarMagic, 6) == 0)
            Rec.Format = tfUstar;
        else
            Rec.Format = tfOld;
    }
    Rec.Mode = uint32_t(ReadTarNumber(h.data() + Mode, ModeLen));
    Rec.UserID = int32_t(ReadTarNumber(h.data() + Uid, UidLen));
    Rec.GroupID = int32_t(ReadTarNumber(h.data() + Gid, GidLen));
    Rec.Size = ReadTarNumber(h.data() + Size, SizeLen);
    Rec.ModTime = ReadTarNumber(h.data() + MTime, MTimeLen);
    Rec.ModTimeNanoseconds = 0;
    Rec.ChecksumOK = true;
    // ChecksumOK covers every header block, so VerifyTar rejects a chain with any bad checksum.
    for (size_t i = 0; i < Blocks.size(); ++i)
        if ((BlockKinds[i] == tbkMainHeader || BlockKinds[i] == tbkExtraHeader) &&
            !TarChecksumMatches(Blocks[i]))
            Rec.ChecksumOK = false;
    Rec.LinkFlag = h[TypeFlag];
    const int k = longNameBlock('K');
    if (k >= 0) {
        Rec.LinkName = decodeName(extraData(k));
    } else {
        // Most members link nowhere: their empty name is decoded once.
        static const QString noLink = DecodeStoredName(QByteArrayView(""));
        const QByteArrayView link = fieldView(h, LinkName, LinkNameLen);
        Rec.LinkName = link.isEmpty() ? noLink : decodeName(link);
    }
    // Thread-local caches need no lock; each thread shares strings only among its own items.
    thread_local QByteArray lastMagic;
    thread_local SharedField lastUser, lastGroup;
    Rec.Magic = sharedBytes(lastMagic, fieldView(h, tarfield::Magic, MagicLen));
    Rec.HeaderVersion = int32_t(ReadTarNumber(h.data() + Version, VersionLen));
    Rec.UserName = sharedCodePageText(lastUser, fieldView(h, UName, UNameLen));
    Rec.GroupName = sharedCodePageText(lastGroup, fieldView(h, GName, GNameLen));
    Rec.DevMajor = int32_t(ReadTarNumber(h.data() + DevMajor, DevMajorLen));
    Rec.DevMinor = int32_t(ReadTarNumber(h.data() + DevMinor, DevMinorLen));
    const int l = longNameBlock('L');
    if (l >= 0) {
        Rec.FullName = decodeName(extraData(l));
    } else {
        const QByteArrayView name = fieldView(h, Name, NameLen);
        // The prefix is joined as a directory only for ustar and pax headers; GNU and old headers
        // do not use those bytes as part of the name.
        const QByteArrayView prefix = fieldView(h, Prefix, PrefixLen);
        // Pax members carry ustar main headers.
        if ((Rec.Format == tfUstar || Rec.Format == tfPax) && !prefix.isEmpty())
            Rec.FullName = decodeName(prefix.toByteArray() + '/' + name.toByteArray());
        else
            Rec.FullName = decodeName(name);
    }
    // Pax records are applied last, so they override the header fields read above.
    if (Rec.ReadOnly) applyPaxRecords();
}

// ------------------------------------------------------------- writing

void TArcTarItem::SaveTarHeaderToStream(Stream& stream) {
    // A read-only item writes nothing, so it cannot be saved through this path.
    if (Rec.ReadOnly) return;
    for (size_t i = 0; i < Blocks.size(); ++i) {
        // Checksums are rebuilt for header blocks only; data blocks go out as stored.
        if (BlockKinds[i] == tbkMainHeader || BlockKinds[i] == tbkExtraHeader)
            putChecksum(Blocks[i]);
        stream.WriteBuffer(Blocks[i].data(), kTarBlockSize);
    }
    Rec.HeaderCount = int32_t(Blocks.size());
}

void TArcTarItem::setLongName(int headerIndex, const QByteArray& raw) {
    const size_t at = size_t(headerIndex);
    // The size counts the closing NUL.
    WriteTarNumber(Blocks[at].data() + Size, SizeLen, raw.size() + 1);
    size_t old = 0;
    while (at + 1 + old < Blocks.size() && BlockKinds[at + 1 + old] == tbkExtraData)
        ++old;
    // A 600-byte name needs 601 bytes, so two blocks. A 512-byte name also needs two, the second
    // all zeros for the NUL.
    const size_t want = size_t(blocksFor(raw.size() + 1));
    Blocks.erase(Blocks.begin() + qsizetype(at + 1), Blocks.begin() + qsizetype(at + 1 + old));
    BlockKinds.erase(BlockKinds.begin() + qsizetype(at + 1),
                     BlockKinds.begin() + qsizetype(at + 1 + old));
    for (size_t n = 0; n < want; ++n) {
        TTarBlock data;
        data.fill(0);
        const qsizetype from = qsizetype(n) * kTarBlockSize;
        // Blocks start zeroed, so the NUL and the padding need no write.
        std::memcpy(data.data(), raw.constData() + from,
                    size_t(std::clamp<qsizetype>(raw.size() - from, 0, kTarBlockSize)));
        Blocks.insert(Blocks.begin() + qsizetype(at + 1 + n), data);
        BlockKinds.insert(BlockKinds.begin() + qsizetype(at + 1 + n), tbkExtraData);
    }
    // The main header's name field also keeps the first NameLen bytes.
    putBytes(MainHeader(), Name, NameLen, raw.left(NameLen));
}

void TArcTarItem::insertLongName(const QByteArray& raw) {
    TTarBlock h;
    h.fill(0);
    // A GNU long-name header whose size and data setLongName fills in next.
    putBytes(h, Name, NameLen, QByteArrayLiteral("././@LongLink"));
    // Seven zeros plus the literal's NUL fill each 8-byte field.
    for (int offset : {int(Mode), int(Uid), int(Gid)})
        std::memcpy(h.data() + offset, "0000000", 8);
    std::memcpy(h.data() + MTime, "00000000000", 12);
    h[TypeFlag] = 'L';
    std::memcpy(h.data() + tarfield::Magic, kGnuMagic, 8);
    putBytes(h, UName, UNameLen, QByteArrayLiteral("root"));
    putBytes(h, GName, GNameLen, QByteArrayLiteral("root"));
    // Inserted at the front, so it comes before the main header and any other extras.
    Blocks.insert(Blocks.begin(), h);
    BlockKinds.insert(BlockKinds.begin(), tbkExtraHeader);
    setLongName(0, raw);
}

void TArcTarItem::removeLongName() {
    // Removes the 'L' header together with all of its data blocks.
    const int l = longNameBlock('L');
    if (l < 0) return;
    size_t end = size_t(l) + 1;
    while (end < Blocks.size() && BlockKinds[end] == tbkExtraData)
        ++end;
    Blocks.erase(Blocks.begin() + l, Blocks.begin() + qsizetype(end));
    BlockKinds.erase(BlockKinds.begin() + l, BlockKinds.begin() + qsizetype(end));
}

void TArcTarItem::splitUstarName(const QByteArray& raw) {
    // Longer names can never fit the prefix, the slash and the name field.
    if (raw.size() > 256) throw EArcTarBadFileName();
    const qsizetype len = raw.size();
    // Scans from the end while the name part still fits NameLen, and takes the first slash whose
    // prefix fits PrefixLen, which is the longest usable prefix. A 150-byte directory, a slash and
    // a 40-byte file name split at the slash, which is not stored.
    for (qsizetype i = len; i >= 1 && len - i <= NameLen; --i) {
        if (raw[i - 1] != '/' || i > PrefixLen + 1) continue;
        putBytes(MainHeader(), Name, NameLen, raw.mid(i));
        putBytes(MainHeader(), Prefix, PrefixLen, raw.left(i - 1));
        return;
    }
    throw EArcTarBadFileName();
}

void TArcTarItem::SetFileName(const QString& value) {
    if (Rec.ReadOnly) return;
    const QByteArray raw = TarNameBytes(value);
    // Short names go in the name field alone. The ustar prefix is cleared and a GNU long-name
    // block is dropped, so no old name part survives.
    if (raw.size() <= NameLen) {
        putBytes(MainHeader(), Name, NameLen, raw);
        if (Rec.Format == tfUstar) putBytes(MainHeader(), Prefix, PrefixLen, {});
        if (Rec.Format == tfGnu) removeLongName();
    } else if (const int l = longNameBlock('L'); l >= 0) {
        setLongName(l, raw);
    } else if (Rec.Format == tfOld) {
        throw EArcTarBadFileName();
    } else if (Rec.Format == tfGnu) {
        insertLongName(raw);
    } else if (Rec.Format == tfUstar) {
        splitUstarName(raw);
    } else {
        throw EArcTarBadOp();
    }
    Rec.FullName = value;
    FileName = value;
    DiskFileName = value;
    Rec.Dirty = true;
}

int64_t TarFirstHeaderEnd(QByteArrayView start) {
    TTarChainWalk walk;
    return TarFirstHeaderEnd(start, walk);
}

int64_t TarFirstHeaderEnd(QByteArrayView start, TTarChainWalk& walk) {
    // Walks extra headers by the same rule as the listing. walk keeps its place, so a caller with
    // more bytes can resume where it stopped.
    while (walk.At + kTarBlockSize <= start.size()) {
        TTarBlock block;
        std::memcpy(block.data(), start.data() + walk.At, size_t(kTarBlockSize));
        if (!IsTarExtraHeader(block[TypeFlag])) break;
        const int64_t size = ReadTarNumber(block.data() + Size, SizeLen);
        // A chain the listing would not follow ends here: its answer is
        // decided by this block. Only a block passed counts in the walk.
        int64_t chainBytes = walk.ChainBytes;
        // The trial total is committed only if the block passes, so a rejected block leaves walk
        // unchanged.
        if (!extraHeaderAccepted(block, size, chainBytes)) break;
        walk.ChainBytes = chainBytes;
        walk.At += kTarBlockSize + blocksFor(size) * kTarBlockSize;
    }
    // The end of the block at At, taken as the main header. An 'L' header with 120 bytes of data
    // puts At at 1024 and returns 1536.
    return walk.At + kTarBlockSize;
}

int32_t VerifyTar(Stream& stream) {
    // The position is restored whether or not the header reads, so probing never moves the stream.
    const int64_t position = stream.Position();
    int32_t answer = 0;
    try {
        TArcTarItem item;
        item.LoadTarHeaderFromStream(stream);
        // Recognised only when the header is usable and every header checksum matches.
        answer = item.Rec.ItemType != 2 && item.Rec.ChecksumOK ? ArcTar : 0;
    } catch (const StreamError&) {
        answer = 0;
    }
    stream.SetPosition(position);
    return answer;
}

}  // namespace tandex::archive
