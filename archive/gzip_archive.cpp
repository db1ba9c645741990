/*
 * Reads and writes a gzip file either as an archive of one item, its unpacked content, or as a
 * gzipped tar handled by the tar base. TArcPackedArchive switches the attached stream between the
 * packed file and a virtual memory stream holding the unpacked tar. In tar mode, loading unpacks
 * the gzip into that stream and saving compresses the saved tar back as one member. TArcGzipItem
 * holds a member's header, and TArcGzipStreamHelper inflates members in turn, checking each
 * trailer. Every save builds the whole new file in a temporary stream before ReplacePackedContent
 * puts it in place.
 */
#include "archive/gzip_archive.h"

#include "archive/deflate.h"
#include "archive/inflate.h"
#include "archive/local_targets.h"

#include <QDateTime>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tandex::archive {

namespace {

// The trailer is the CRC-32 and then the 32-bit size, both little-endian.
constexpr int kTrailerSize = 8;

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The gzip magic 31, 139 and compression method 8 (deflate); p must hold at least three bytes.
bool isMemberStart(const uint8_t* p) {
    return p[0] == 31 && p[1] == 139 && p[2] == 8;
}

// The name a member is listed under: the stored one; one from the root or
// with a ".." step by its last part, as gzip -N takes no folder from a
// stored name; one that names no file (empty, ".", "/", "dir/") as a member
// without a stored name is: "unknown". The stored bytes stay as they were.
QString listedName(const QString& stored) {
    // For example, "/etc/x.txt" and "a/../b.txt" are listed as "x.txt" and "b.txt", and "dir/" as
    // "unknown".
    QString name = stored;
    if (name.startsWith(u'/') || HasDotDotStep(name)) name = name.mid(name.lastIndexOf(u'/') + 1);
    const QString path = MemberPathOf(name);
    if (path.isEmpty() || path.endsWith(u'/')) return QStringLiteral("unknown");
    return name;
}

// A zero-terminated field, read in blocks; the stream is left just after
// the zero. A field that runs to the end of the data has no terminator:
// the header is damaged, not merely short.
QByteArray readZeroTerminated(Stream& stream) {
    // A block that overshoots the zero is undone by a relative seek. With 1023 bytes read and the
    // zero at index 10, it seeks 11 - 1023 = -1012. The field excludes the zero, and the stream
    // must be seekable.
    QByteArray field;
    char block[1023];
    for (;;) {
        const int64_t got = stream.Read(block, sizeof block);
        if (got <= 0) throw EArcGzipInvalid();
        const void* zero = std::memchr(block, 0, size_t(got));
        if (zero) {
            const int64_t used = static_cast<const char*>(zero) - block;
            field.append(block, qsizetype(used));
            stream.Seek(used + 1 - got, soCurrent);
            return field;
        }
        field.append(block, qsizetype(got));
    }
}

// The inflater asks its target for the position; a pipe cannot answer,
// so the target is counted on the way through.
class CountedTarget : public Stream {
public:
    // written_ counts what the inner stream reports written. Only Seek(0, soCurrent) is answered,
    // with that count, and reads raise.
    explicit CountedTarget(Stream& inner) : inner_(inner) {}
    int64_t Read(void*, int64_t) override { throw StreamFilerError("Stream read error"); }
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t n = inner_.Write(buffer, count);
        written_ += n;
        return n;
    }
    int64_t Seek(int64_t offset, int origin) override {
        if (offset != 0 || origin != soCurrent) throw StreamIoError("Seek on a counted target", kErrorInvalidParameter);
        return written_;
    }
    int64_t Size() override { return written_; }

private:
    Stream& inner_;
    int64_t written_ = 0;
};

// A bit bucket target is known by its dynamic type.
bool bitBucket(Stream& target) {
    return dynamic_cast<TArcBitBucketStream*>(&target) != nullptr;
}

// One member's deflate data from the stream's position into the target;
// the CRC-32 and length of what came out.
uint32_t inflateMember(Stream& source, Stream& target, int64_t& produced,
                       int64_t outputLimit = 0) {
    // A bit bucket target sets TestOnly and is passed to Inflate as it is; any other target is
    // wrapped in CountedTarget. An outputLimit of 0 sets no limit. produced comes from the
    // inflater's own count, not from the target.
    TArcDeflateHelper helper;
    if (bitBucket(target)) helper.SetOptionBits(helper.OptionBits() | TestOnly);
    if (outputLimit > 0) helper.SetOutputLimit(outputLimit);
    uint32_t crc = 0;
    if (helper.OptionBits() & TestOnly) {
        crc = Inflate(source, target, &helper);
    } else {
        CountedTarget counted(target);
        crc = Inflate(source, counted, &helper);
    }
    produced = helper.PlainBytes();
    return crc;
}

// Collects the unpacked start of a member until it holds the first tar
// member's header chain, then stops the inflater: the type test unpacks
// no more than the tar test needs, however long the member.
class TarHeadTarget : public Stream {
public:
    // Thrown as a signal, not as an error: it unwinds out of Inflate once enough is held, and
    // VerifyGzip catches it.
    struct Complete {};

    int64_t Read(void*, int64_t) override { throw StreamFilerError("Stream read error"); }
    int64_t Write(const void* buffer, int64_t count) override {
        head_.append(static_cast<const char*>(buffer), qsizetype(count));
        // walk_ keeps the chain's parsing state across writes, and the inflater is stopped on the
        // first write that completes the chain.
        if (head_.size() >= TarFirstHeaderEnd(head_, walk_)) throw Complete();
        return count;
    }
    int64_t Seek(int64_t offset, int origin) override {
        if (offset != 0 || origin != soCurrent) throw StreamIoError("Seek on a counted target", kErrorInvalidParameter);
        return head_.size();
    }
    int64_t Size() override { return head_.size(); }
    const QByteArray& Head() const { return head_; }

private:
    QByteArray head_;
    TTarChainWalk walk_;
};

}  // namespace

// ------------------------------------------------------------ packed base

namespace {
// The number of full extraction passes in this process. Relaxed ordering is enough for a plain
// count.
std::atomic<int64_t> packedPasses{0};
}  // namespace

void CountPackedPass() {
    packedPasses.fetch_add(1, std::memory_order_relaxed);
}

int64_t PackedPassCount() {
    return packedPasses.load(std::memory_order_relaxed);
}

// The base opened the file; this takes ownership of that stream as the packed stream and attaches
// it.
TArcPackedArchive::TArcPackedArchive(const QString& fileName, uint16_t mode)
    : TArcTarArchive(fileName, mode), packedFileName_(fileName) {
    packedOwned_ = ReleaseOwnedStream();
    packed_ = packedOwned_.get();
    AttachStream(packed_);
}

// A caller's stream is used but not owned.
TArcPackedArchive::TArcPackedArchive(Stream* stream, const QString& archiveName)
    : TArcTarArchive(stream, archiveName), packed_(stream) {}

// Created on first use; the swap directory lets a large tar spill to the temporary directory.
TArcVirtualMemoryStream& TArcPackedArchive::TarStream() {
    if (!tar_) {
        tar_ = std::make_unique<TArcVirtualMemoryStream>();
        tar_->SwapFileDirectory = TempDirectory;
    }
    return *tar_;
}

void TArcPackedArchive::SwitchToTar() {
    tarCurrent_ = true;
    AttachStream(&TarStream());
}

void TArcPackedArchive::SwitchToPacked() {
    tarCurrent_ = false;
    AttachStream(packed_);
}

// Pending changes are saved under the old mode first. A reload happens only when TarFlag is set
// and the archive was loaded: the items and the tar copy are dropped and the packed file is read
// again.
void TArcPackedArchive::SetTarSwitch(bool value) {
    if (value == tarSwitch_) return;
    SaveIfChanged();
    tarSwitch_ = value;
    if (!TarFlag || !loaded_) return;
    ItemList().Clear();
    tar_.reset();
    SwitchToPacked();
    Load();
}

void TArcPackedArchive::Load() {
    loaded_ = true;
    TArcTarArchive::Load();
}

// Outside tar mode the content is item 0, the only item a gzip archive lists.
void TArcPackedArchive::ExtractPackedContent(Stream& target) {
    if (tarCurrent_) {
        // The tar stream holds what the packed stream unpacks to; unpacking
        // again would only repeat the work.
        TArcVirtualMemoryStream& tar = TarStream();
        tar.SetPosition(0);
        if (tar.Size() > 0) target.CopyFrom(tar, tar.Size());
    } else if (GetCount() > 0) {
        ExtractItemToStreamAt(0, target);
    }
}

// Outside tar mode this is item 0's size as found at load: the sum over all members.
int64_t TArcPackedArchive::PackedContentSize() {
    if (tarCurrent_) return TarStream().Size();
    return GetCount() > 0 ? int64_t(ItemList().Items(0)->GetUncompressedSize()) : 0;
}

// No span images are ever asked for; abort is always cleared.
void TArcPackedArchive::RequestSpanImage(void*, int32_t, QString&, bool& abort) {
    abort = false;
}

// A file opened only for reading, and not created, is refused with a permission error before
// anything is written. An owned file is written through TReplacingFile and reopened, with fmCreate
// turned into read-write so the new content is not truncated. A memory stream loads the result,
// and any other stream is truncated and overwritten. The packed stream is reattached only outside
// tar mode, where the tar stream stays attached.
void TArcPackedArchive::ReplacePackedContent(Stream& built) {
    built.SetPosition(0);
    if (packedOwned_ && (Mode & 0x3) == fmOpenRead && (Mode & fmCreate) != fmCreate)
        throw FileOpenError(QStringLiteral("Cannot open file \"") + packedFileName_ +
                                QStringLiteral("\". Permission denied"),
                            ResultCodeOfErrno(EACCES));
    if (packedOwned_) {
        TReplacingFile target(packedFileName_);
        if (built.Size() > 0) target.Data().CopyFrom(built, built.Size());
        target.Commit();
        const uint16_t mode = (Mode & fmCreate) == fmCreate ? uint16_t(fmOpenReadWrite) : Mode;
        packedOwned_ = std::make_unique<FileStream>(target.Target(), mode);
        packed_ = packedOwned_.get();
    } else if (auto* memory = dynamic_cast<MemoryStream*>(packed_)) {
        memory->LoadFromStream(built);
    } else {
        packed_->SetSize(0);
        packed_->SetPosition(0);
        if (built.Size() > 0) packed_->CopyFrom(built, built.Size());
    }
    if (!tarCurrent_) AttachStream(packed_);
}

namespace {

// Counts what it is given and keeps none of it; every few megabytes it
// asks whether to go on, as unpacking for a size takes as long as reading
// the content does.
class SizingSink : public Stream {
public:
    // kTickBytes is 4 << 20 = 4194304. The first tick comes when the count reaches that, and each
    // later one 4 MiB past the count at the previous tick.
    explicit SizingSink(std::function<void()> tick) : tick_(std::move(tick)) {}
    int64_t Read(void*, int64_t) override { throw StreamFilerError("Stream read error"); }
    int64_t Write(const void*, int64_t count) override {
        size_ += count;
        if (size_ >= nextTick_) {
            nextTick_ = size_ + kTickBytes;
            tick_();
        }
        return count;
    }
    int64_t Seek(int64_t offset, int origin) override {
        if (offset != 0 || origin != soCurrent) throw StreamIoError("Seek on a counting target", kErrorInvalidParameter);
        return size_;
    }
    int64_t Size() override { return size_; }

private:
    static constexpr int64_t kTickBytes = int64_t(4) << 20;
    std::function<void()> tick_;
    int64_t size_ = 0;
    int64_t nextTick_ = kTickBytes;
};

}  // namespace

// Progress is the packed stream's position as a percent of its size. An abort marks the archive
// StatusInvalid and throws EArcUserAbort out through unpack, so no size is returned.
int64_t TArcPackedArchive::UnpackedSize(const std::function<void(Stream&)>& unpack) {
    Stream& packed = PackedStream();
    const int64_t total = packed.Size();
    SizingSink sink([&] {
        bool abort = false;
        DoArchiveProgress(uint8_t(PercentOf(total, packed.Position())), abort);
        if (abort) {
            Status = StatusInvalid;
            throw EArcUserAbort();
        }
    });
    unpack(sink);
    return sink.Size();
}

// The list is walked backwards, so deleting an item does not shift the indexes still to visit.
// Failed items keep iaFailed.
void TArcPackedArchive::SettleActions() {
    for (int i = GetCount() - 1; i >= 0; --i) {
        TArcArchiveItem* item = ItemList().Items(i);
        if (item->Action == iaDelete)
            ItemList().Delete(i);
        else if (item->Action != iaFailed)
            item->Action = iaNone;
    }
}

// ------------------------------------------------------------------ items

void TArcGzipExtraField::Changed() {
    // The header's extra flag follows whether the extra field has any bytes.
    const uint8_t flags = owner_.Flags();
    owner_.SetFlags(Buffer().isEmpty() ? uint8_t(flags & ~kGzipExtra) : uint8_t(flags | kGzipExtra));
}

// The default header has the magic and deflate method, no flags, a modification time of zero,
// extra flags 2 and system byte 0.
TArcGzipItem::TArcGzipItem() {
    Header = {31, 139, 8, 0, 0, 0, 0, 0, 2, 0};
}

// The modification time is Unix seconds at bytes 4..7, little-endian.
uint32_t TArcGzipItem::ModTime() const {
    return readLe32(Header.data() + 4);
}

void TArcGzipItem::SetModTime(uint32_t seconds) {
    putLe32(Header.data() + 4, seconds);
}

// The DOS form puts the date in the high 16 bits and the time in the low 16.
uint16_t TArcGzipItem::GetLastModFileDate() const {
    return uint16_t(DateTimeToDosDateTime(GetLastModTimeAsDateTime()) >> 16);
}

uint16_t TArcGzipItem::GetLastModFileTime() const {
    return uint16_t(DateTimeToDosDateTime(GetLastModTimeAsDateTime()) & 0xFFFF);
}

// The name is stored as UTF-8, and the name flag is set or cleared by whether it is empty.
void TArcGzipItem::SetFileName(const QString& value) {
    TArcArchiveItem::SetFileName(value);
    RawName = EncodeUtf8Name(value);
    SetFlags(value.isEmpty() ? uint8_t(Flags() & ~kGzipName) : uint8_t(Flags() | kGzipName));
}

// DOS date bits: years since 1980 in bits 9-15, month in 5-8, day in 0-4. The time of day is kept.
// A combination that encodes no valid date leaves the time unchanged.
void TArcGzipItem::SetLastModFileDate(uint16_t value) {
    const TDateTimeParts now = DecodeDateTime(GetLastModTimeAsDateTime());
    TDateTime changed = 0;
    if (TryEncodeDateTime(1980 + (value >> 9), (value >> 5) & 0x0F, value & 0x1F, now.Hour,
                          now.Minute, now.Second, changed))
        SetLastModTimeAsDateTime(changed);
}

// DOS time bits: hour in 11-15, minute in 5-10, and seconds halved in 0-4, so low bits of 29 give
// 58 seconds and odd seconds cannot be set.
void TArcGzipItem::SetLastModFileTime(uint16_t value) {
    const TDateTimeParts now = DecodeDateTime(GetLastModTimeAsDateTime());
    TDateTime changed = 0;
    if (TryEncodeDateTime(now.Year, now.Month, now.Day, value >> 11, (value >> 5) & 0x3F,
                          2 * (value & 0x1F), changed))
        SetLastModTimeAsDateTime(changed);
}

TDateTime TArcGzipItem::GetLastModTimeAsDateTime() const {
    return UnixTimeToLocal(ModTime());
}

void TArcGzipItem::SetLastModTimeAsDateTime(TDateTime value) {
    SetModTime(uint32_t(LocalToUnixTime(value)));
}

// false means too few bytes or no member start. The ten bytes are consumed either way, and callers
// reposition. On success the stream is left at the deflate data. The two header CRC bytes are read
// past without being checked.
bool TArcGzipItem::LoadGzipHeaderFromStream(Stream& stream) {
    std::array<uint8_t, 10> fixed{};
    if (stream.Read(fixed.data(), 10) != 10 || !isMemberStart(fixed.data())) return false;
    Header = fixed;
    const uint8_t flags = Flags();
    if (flags & kGzipExtra) {
        uint8_t len[2];
        stream.ReadBuffer(len, 2);
        // Little-endian length: bytes 0x10, 0x00 give 16. A length beyond the bytes left raises
        // before any is read.
        const int64_t size = len[0] | len[1] << 8;
        if (stream.Size() - stream.Position() < size) throw EArcGzipInvalid();
        ExtraField.LoadFromStream(stream, size);
    } else {
        ExtraField.SetBuffer(QByteArray());
    }
    SetFlags(flags);  // the extra field's notification must not change what was read
    if (flags & kGzipName) {
        RawName = readZeroTerminated(stream);
        TArcArchiveItem::SetFileName(listedName(DecodeStoredName(RawName)));
    } else {
        RawName.clear();
        TArcArchiveItem::SetFileName(QStringLiteral("unknown"));
    }
    Comment = (flags & kGzipComment) ? readZeroTerminated(stream) : QByteArray();
    if (flags & kGzipHeaderCrc) {
        uint8_t crc[2];
        stream.ReadBuffer(crc, 2);
    }
    DiskFileName = GetFileName();
    DiskFileName.replace(u'/', u'\\');
    Action = iaNone;
    return true;
}

// The magic and method are always written. The mask 0x1D keeps the text, extra, name and comment
// bits. It clears the header CRC bit, since no header CRC is written, and the reserved upper bits.
// The extra length is written as the low 16 bits of the buffer's size.
void TArcGzipItem::SaveGzipHeaderToStream(Stream& stream) const {
    std::array<uint8_t, 10> fixed = Header;
    fixed[0] = 31;
    fixed[1] = 139;
    fixed[2] = 8;
    const uint8_t flags = Flags() & 0x1D;
    fixed[3] = flags;
    stream.WriteBuffer(fixed.data(), 10);
    if (flags & kGzipExtra) {
        const QByteArray& extra = ExtraField.Buffer();
        const uint8_t len[2] = {uint8_t(extra.size()), uint8_t(extra.size() >> 8)};
        stream.WriteBuffer(len, 2);
        stream.WriteBuffer(extra.constData(), extra.size());
    }
    static const char zero = 0;
    if (flags & kGzipName) {
        stream.WriteBuffer(RawName.constData(), RawName.size());
        stream.WriteBuffer(&zero, 1);
    }
    if (flags & kGzipComment) {
        stream.WriteBuffer(Comment.constData(), Comment.size());
        stream.WriteBuffer(&zero, 1);
    }
}

// ----------------------------------------------------------- stream helper

TArcGzipStreamHelper::TArcGzipStreamHelper(Stream* stream) : TArcArchiveStreamHelper(stream) {}

// Only the first ten bytes are tested, and the stream is rewound to 0 whatever the result.
bool TArcGzipStreamHelper::FindFirstItem() {
    stream_->SetPosition(0);
    std::array<uint8_t, 10> fixed{};
    const bool found = stream_->Read(fixed.data(), 10) == 10 && isMemberStart(fixed.data());
    if (found) Item.Header = fixed;
    stream_->SetPosition(0);
    return found;
}

// Only index 0 (or below) exists.
bool TArcGzipStreamHelper::SeekItem(int index) {
    return index <= 0 && FindFirstItem();
}

void TArcGzipStreamHelper::ReadHeader() {
    if (!Item.LoadGzipHeaderFromStream(*stream_)) throw EArcGzipInvalid();
}

void TArcGzipStreamHelper::ReadTail() {
    uint8_t tail[kTrailerSize];
    if (stream_->Read(tail, kTrailerSize) != kTrailerSize)
        throw EArcGzipException(ArcMessage(EArcGzipInvalid::Code_) +
                                    QStringLiteral(" - the data ends before its trailer"),
                                EArcGzipInvalid::Code_);
    TrailerCrc = readLe32(tail);
    TrailerSize = readLe32(tail + 4);
}

// Every call starts from offset 0 and counts as one pass. Each member is inflated, and its CRC and
// its size modulo 2^32 are checked against its trailer. The item ends with the last member's CRC
// and with the sum of all members' sizes.
void TArcGzipStreamHelper::ExtractItemData(Stream& target) {
    CountPackedPass();
    stream_->SetPosition(0);
    ReadHeader();
    int64_t total = 0;
    for (;;) {
        int64_t produced = 0;
        uint32_t crc = 0;
        // A member cut anywhere before the end of its trailer is damaged
        // data, whatever came out of it so far.
        try {
            crc = inflateMember(*stream_, target, produced);
        } catch (const EArcInflateError& e) {
            throw EArcGzipException(ArcMessage(EArcGzipInvalid::Code_) + QStringLiteral(" - ") + e.Message(),
                                    EArcGzipInvalid::Code_);
        }
        ReadTail();
        if (crc != TrailerCrc) throw EArcGzipBadCRC();
        if (uint32_t(produced) != TrailerSize) throw EArcGzipBadFileSize();
        total += produced;
        Item.SetCRC32(crc);
        // gzip -d goes on with every member that follows and ignores
        // whatever else trails the last one.
        const int64_t next = stream_->Position();
        TArcGzipItem following;
        bool more = false;
        try {
            more = following.LoadGzipHeaderFromStream(*stream_);
        } catch (const Exception&) {
            more = false;
        }
        if (!more) {
            stream_->SetPosition(next);
            break;
        }
    }
    Item.SetUncompressedSize(uint64_t(total));
}

void TArcGzipStreamHelper::WriteArchiveHeader() {
    Item.SaveGzipHeaderToStream(*stream_);
}

// The size assumes Deflate read the source from start to its end.
void TArcGzipStreamHelper::WriteArchiveItem(Stream& source) {
    const int64_t start = source.Position();
    TArcDeflateHelper helper;
    Item.SetCRC32(Deflate(source, *stream_, &helper));
    Item.SetUncompressedSize(uint64_t(source.Size() - start));
}

void TArcGzipStreamHelper::WriteArchiveTail() {
    uint8_t tail[kTrailerSize];
    putLe32(tail, Item.GetCRC32());
    putLe32(tail + 4, uint32_t(Item.GetUncompressedSize()));
    stream_->WriteBuffer(tail, kTrailerSize);
}

// The caller's position is restored on every way out. result becomes ArcGzip before inflating, so
// damage found while inflating still leaves the answer gzip.
int32_t VerifyGzip(Stream& stream) {
    const int64_t saved = stream.Position();
    int32_t result = ArcUnknown;
    try {
        stream.SetPosition(0);
        TArcGzipItem item;
        // A member too short for its trailer is no gzip data.
        if (item.LoadGzipHeaderFromStream(stream) && stream.Size() - stream.Position() >= 8) {
            // Only the start is unpacked: a hostile member must not make a
            // mere type test inflate gigabytes.
            const int64_t data = stream.Position();
            MemoryStream start;
            // At most kTarBlockSize bytes are unpacked into start, and SetSize trims it to what
            // came out.
            start.SetSize(1024);
            start.SetPosition(0);
            int64_t produced = 0;
            result = ArcGzip;
            inflateMember(stream, start, produced, kTarBlockSize);
            start.SetSize(produced);
            start.SetPosition(0);
            const QByteArray first = start.Memory().left(qsizetype(produced));
            if (VerifyTar(start) == ArcTar) {
                result = ArcGzippedTar;
            } else if (produced == kTarBlockSize && TarFirstHeaderEnd(first) > produced) {
                // The first block is an extra header (pax, GNU long name):
                // the tar test needs the chain up to the member's own header.
                stream.SetPosition(data);
                // A second pass inflates from the data's start again, this time into
                // TarHeadTarget, which stops it with Complete once the header chain is held.
                TarHeadTarget head;
                try {
                    inflateMember(stream, head, produced);
                } catch (const TarHeadTarget::Complete&) {
                }
                MemoryStream chain(head.Head());
                if (VerifyTar(chain) == ArcTar) result = ArcGzippedTar;
            }
        }
    } catch (const EArcInflateError&) {
        // Damage behind a sound header: gzip, whose test and extraction
        // report it.
    } catch (const StreamFilerError&) {
        // Failed reads and damaged headers, such as a name field with no terminating zero, make
        // the data not gzip.
        result = ArcUnknown;
    } catch (const EArcGzipInvalid&) {
        result = ArcUnknown;
    } catch (...) {
        stream.SetPosition(saved);
        throw;
    }
    stream.SetPosition(saved);
    return result;
}

// ---------------------------------------------------------------- archive

TArcGzipArchive::TArcGzipArchive(const QString& fileName, uint16_t mode)
    : TArcPackedArchive(fileName, mode) {}

TArcGzipArchive::TArcGzipArchive(Stream* stream, const QString& archiveName)
    : TArcPackedArchive(stream, archiveName) {}

TArcGzipItem* TArcGzipArchive::GzipItem(int index) const {
    return static_cast<TArcGzipItem*>(ItemList().Items(index));
}

QString TArcGzipArchive::FixName(const QString& value) {
    if (TarIsCurrent()) return TArcTarArchive::FixName(value);
    // In gzip mode this sets the strip-drive and strip-path options on StoreOptions itself, so
    // they stay set for every later name.
    StoreOptions |= soStripDrive | soStripPath;
    return TArcArchive::FixName(value);
}

std::unique_ptr<TArcArchiveItem> TArcGzipArchive::CreateItem(const QString& fileName) {
    // Tar mode switches to the tar stream before the tar base makes the item.
    if (TarMode()) {
        SwitchToTar();
        return TArcTarArchive::CreateItem(fileName);
    }
    try {
        auto item = std::make_unique<TArcGzipItem>();
        item->SetCompressedSize(0);
        item->SetCRC32(0);
        item->DiskFileName = ResolveDiskName(fileName);
        item->SetFileName(FixName(fileName));
        return item;
    } catch (const std::exception&) {
        // Any standard exception while building the item gives nullptr instead of raising.
        return nullptr;
    }
}

void TArcGzipArchive::LoadArchive() {
    SwitchToPacked();
    Stream& stream = PackedStream();
    const int64_t size = stream.Size();
    // An empty file loads with no items and still reports 100% progress.
    if (size > 0) {
        TArcGzipStreamHelper helper(&stream);
        if (helper.FindFirstItem()) {
            auto item = std::make_unique<TArcGzipItem>();
            try {
                item->LoadGzipHeaderFromStream(stream);
            } catch (const StreamFilerError&) {
                throw EArcGzipInvalid();
            }
            item->DataOffset = stream.Position();
            // The compressed size spans everything between the first header and the last eight
            // bytes. A 100-byte file with a 20-byte header gives 72, and a negative result means
            // the file is too short.
            const int64_t packed = size - item->DataOffset - kTrailerSize;
            if (packed < 0) throw EArcGzipInvalid();
            item->SetCompressedSize(uint64_t(packed));
            item->DataEnd = size;
            // The CRC is read from the file's last eight bytes, which is the last member's
            // trailer.
            stream.SetPosition(size - kTrailerSize);
            helper.ReadTail();
            item->SetCRC32(helper.TrailerCrc);
            item->Action = iaNone;
            if (TarMode()) {
                TArcVirtualMemoryStream& tar = TarStream();
                tar.SwapFileDirectory = TempDirectory;
                tar.SetSize(0);
                tar.SetPosition(0);
                TArcGzipStreamHelper unpack(&stream);
                unpack.ExtractItemData(tar);
                // The first member's header is kept so that saving in tar mode reuses it.
                tarHeader_ = std::move(item);
                SwitchToTar();
                TArcTarArchive::LoadArchive();
                return;
            }
            // A trailer holds its member's size in 32 bits, and the last one
            // only its own member's: the size of all members is found by
            // unpacking them, which finds damage before anything is compared.
            TArcGzipStreamHelper unpack(&stream);
            item->SetUncompressedSize(uint64_t(UnpackedSize([&unpack](Stream& sink) { unpack.ExtractItemData(sink); })));
            ItemList().Add(std::move(item));
        }
    }
    bool abort = false;
    DoArchiveProgress(100, abort);
    IsDirty = false;
}

void TArcGzipArchive::ExtractItemToStreamAt(int index, Stream& stream) {
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::ExtractItemToStreamAt(index, stream);
        return;
    }
    // The single gzip item is extracted whatever index is given.
    TArcGzipStreamHelper helper(&PackedStream());
    helper.ExtractItemData(stream);
}

void TArcGzipArchive::ExtractItemAt(int index, const QString& fileName) {
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::ExtractItemAt(index, fileName);
        return;
    }
    // Item 0 is used whatever index is given. An abort marks the archive StatusInvalid and is
    // rethrown.
    TArcGzipItem* item = GzipItem(0);
    try {
        TReplacingFile target(fileName);
        ExtractItemToStreamAt(0, target.Data());
        target.Commit();
    } catch (const EArcUserAbort&) {
        Status = StatusInvalid;
        throw;
    }
    // Whole seconds as the header holds them (0: none); the local date
    // form would round them to two.
    if (item->ModTime() != 0) SetFileModTime(fileName, item->ModTime());
    SetFileAttr(fileName, item->GetNativeFileAttributes());
}

void TArcGzipArchive::TestItemAt(int index) {
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::TestItemAt(index);
        return;
    }
    Stream& stream = PackedStream();
    const int64_t saved = stream.Position();
    const int32_t type = VerifyGzip(stream);
    // The type test rejects the file before any full pass is made. The full extraction into a bit
    // bucket then checks every member's CRC and size. The position is restored either way.
    if (type != ArcGzip && type != ArcGzippedTar) throw EArcGzipInvalid();
    TArcBitBucketStream sink(1024);
    TArcGzipStreamHelper helper(&stream);
    try {
        helper.ExtractItemData(sink);
    } catch (...) {
        stream.SetPosition(saved);
        throw;
    }
    stream.SetPosition(saved);
}

// The header is written first and the deflate data follows it. The compressed size counts only the
// deflate bytes, but DataEnd falls after the trailer, so the copies made by saveGzipItems carry
// the trailer too. The writer's own header is never written; only its data and trailer are.
void TArcGzipArchive::writeMember(TArcGzipItem& item, Stream& source, Stream& out) {
    TArcGzipStreamHelper writer(&out);
    item.SaveGzipHeaderToStream(out);
    const int64_t dataOffset = out.Position();
    writer.Item.SetFileName(item.GetFileName());
    writer.WriteArchiveItem(source);
    item.SetCRC32(writer.Item.GetCRC32());
    item.SetUncompressedSize(writer.Item.GetUncompressedSize());
    item.SetCompressedSize(uint64_t(out.Position() - dataOffset));
    writer.Item.SetCRC32(item.GetCRC32());
    writer.WriteArchiveTail();
    item.DataOffset = dataOffset;
    item.DataEnd = out.Position();
}

void TArcGzipArchive::saveGzipItems(Stream& built) {
    Stream& old = PackedStream();
    for (int i = 0; i < GetCount(); ++i) {
        TArcGzipItem* item = GzipItem(i);
        CurrentItem = item;
        const int64_t start = built.Position();
        switch (item->Action) {
            case iaNone:
            case iaMove: {
                // An item with no stored data (DataOffset below 0) writes nothing.
                if (item->DataOffset < 0) break;
                item->SaveGzipHeaderToStream(built);
                // The header is written anew from the item, and the old data and trailer are
                // copied after it unchanged.
                const int64_t dataOffset = built.Position();
                old.SetPosition(item->DataOffset);
                const int64_t rest = item->DataEnd - item->DataOffset;
                if (rest > 0) built.CopyFrom(old, rest);
                item->DataOffset = dataOffset;
                item->DataEnd = built.Position();
                break;
            }
            case iaAdd:
            case iaFreshen:
            case iaReplace:
            case iaStreamAdd:
                try {
                    if (item->Action == iaStreamAdd) {
                        Stream* source = InStream ? InStream : item->SourceStream.get();
                        if (!source) throw EArcBadStream();
                        source->SetPosition(0);
                        writeMember(*item, *source, built);
                    } else {
                        const QString name = ResolveDiskName(item->DiskFileName);
                        FileStream file(name, fmOpenRead | fmShareDenyWrite);
                        // The header time is taken from the file on disk.
                        item->SetModTime(uint32_t(LocalToUnixTime(GetFileDateTime(name))));
                        writeMember(*item, file, built);
                    }
                } catch (...) {
                    // A failed add truncates the output back to where the member began. The item
                    // is marked iaDelete so SettleActions removes it, and the failure is reported
                    // instead of raised.
                    built.SetSize(start);
                    built.SetPosition(start);
                    item->Action = iaDelete;
                    DoProcessItemFailure(item, ptAdd, ecFileOpenError, 0);
                }
                break;
            case iaDelete:
            case iaFailed:
                break;
        }
    }
}

void TArcGzipArchive::SaveArchive() {
    TArcVirtualMemoryStream built;
    built.SwapFileDirectory = TempDirectory;
    // The tar base saves into the tar stream, and the whole tar is then compressed as one member
    // stamped with the current time.
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::SaveArchive();
        if (!tarHeader_) tarHeader_ = std::make_unique<TArcGzipItem>();
        tarHeader_->Action = iaNone;
        tarHeader_->SetModTime(uint32_t(QDateTime::currentSecsSinceEpoch()));
        TArcVirtualMemoryStream& tar = TarStream();
        tar.SetPosition(0);
        writeMember(*tarHeader_, tar, built);
        ReplacePackedContent(built);
        return;
    }
    // Outside tar mode the members are rebuilt in order, the file is replaced, and the item
    // actions are settled before progress is reported.
    SwitchToPacked();
    saveGzipItems(built);
    ReplacePackedContent(built);
    SettleActions();
    bool abort = false;
    DoArchiveSaveProgress(100, abort);
    DoArchiveProgress(100, abort);
}

}  // namespace tandex::archive
