#include "archive/tar_archive.h"

#include "archive/archive_utils.h"
#include "archive/local_targets.h"
#include "archive/spill_streams.h"
#include "config/local_names.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <stdexcept>

#include <sys/stat.h>

namespace tandex::archive {

namespace {

int64_t roundToBlocks(int64_t bytes) {
    return (bytes + kTarBlockSize - 1) / kTarBlockSize * kTarBlockSize;
}

void copyBytes(Stream& from, Stream& to, int64_t count) {
    if (count > 0) to.CopyFrom(from, count);
}

// The name a hard link's target is looked up by: the path the member is
// extracted to, as tar resolves the link on the disk. GNU tar stores both
// the member and the link as written ("./f.txt", "d//x", "d/./x"), other
// tools without the "./" or with a leading "/" taken off. A "\" is a
// character of the name.
QString linkKey(const QString& name) {
    return MemberPathOf(name);
}

// The listing walks headers with many small reads and seeks back and
// forth; served from a window of the archive they cost no system calls.
class ReadAheadStream : public Stream {
public:
    explicit ReadAheadStream(Stream& inner) : inner_(inner), size_(inner.Size()), buffer_(kWindow) {
        position_ = inner.Position();
    }

    int64_t Read(void* buffer, int64_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        int64_t done = 0;
        while (done < count) {
            if (position_ < start_ || position_ >= start_ + filled_) {
                inner_.SetPosition(position_);
                start_ = position_;
                filled_ = inner_.Read(buffer_.data(), kWindow);
                if (filled_ <= 0) {
                    filled_ = 0;
                    break;
                }
            }
            const int64_t n = std::min(count - done, start_ + filled_ - position_);
            std::memcpy(out + done, buffer_.data() + (position_ - start_), size_t(n));
            done += n;
            position_ += n;
        }
        return done;
    }
    int64_t Write(const void*, int64_t) override { throw StreamFilerError("Stream write error"); }
    int64_t Seek(int64_t offset, int origin) override {
        const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
        if (base + offset < 0) throw StreamIoError("Seek before the start", kErrorNegativeSeek);
        position_ = base + offset;
        return position_;
    }
    int64_t Size() override { return size_; }

private:
    static constexpr int64_t kWindow = 65536;
    Stream& inner_;
    int64_t size_;
    int64_t position_ = 0;
    int64_t start_ = 0;
    int64_t filled_ = 0;
    std::vector<uint8_t> buffer_;
};

// A member whose data the archive does not hold whole; who names it: its
// name in quotes, or where it is.
EArcTarException dataPastTheEnd(const QString& who) {
    return EArcTarException(ArcMessage(EArcTarInvalid::Code_) + QStringLiteral(" - the data of ") + who +
                                QStringLiteral(" runs past the end of the archive"),
                            EArcTarInvalid::Code_);
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

}  // namespace

// ---------------------------------------------------------------- walker

TArcTarStreamHelper::TArcTarStreamHelper(Stream* stream) : TArcArchiveStreamHelper(stream) {}

bool TArcTarStreamHelper::findMember() {
    ItemSize = 0;
    StoredSize = 0;
    HeaderBlocks = 0;
    int64_t paxSize = -1;
    const auto cut = [] {
        return EArcTarException(ArcMessage(EArcTarInvalid::Code_) +
                                    QStringLiteral(" - the archive ends inside a header"),
                                EArcTarInvalid::Code_);
    };
    const auto damaged = [this] {
        return EArcTarException(ArcMessage(EArcTarInvalid::Code_) +
                                    QStringLiteral(" - the header at byte %1 is damaged")
                                        .arg(stream_->Position() - kTarBlockSize),
                                EArcTarInvalid::Code_);
    };
    for (;;) {
        const int64_t got = stream_->Read(HeaderBuffer.data(), kTarBlockSize);
        // Archives are written in whole blocks, and extra headers are
        // followed by their member: a part of one is a cut file.
        if (got <= 0 && HeaderBlocks == 0) return false;
        if (got != kTarBlockSize) throw cut();
        // The end is a block of zeros. Any other block here is a header
        // that proves itself by its checksum, whatever its name field holds
        // (ustar writers leave the field empty when the whole name fits
        // the prefix). One that fails it is damage: taken for a member or
        // for the end, it would list a name that is not there, go on from
        // a wrong place or drop the members behind it unseen.
        if (IsTarZeroBlock(HeaderBuffer)) {
            if (HeaderBlocks == 0) return false;
            // Extra headers with no member behind them.
            throw damaged();
        }
        if (!TarChecksumMatches(HeaderBuffer)) throw damaged();
        const uint8_t flag = HeaderBuffer[tarfield::TypeFlag];
        const int64_t size = ReadTarNumber(HeaderBuffer.data() + tarfield::Size, tarfield::SizeLen);
        if (IsTarExtraHeader(flag)) {
            // Nothing would say where the next header starts.
            if (size < 0) throw damaged();
            const int64_t skip = roundToBlocks(size);
            if (IsTarPaxHeader(flag) && size > 0 && size <= kTarMaxExtraData) {
                // A pax size record stands for the header's size field,
                // which may hold nothing of it (8 GiB and more).
                QByteArray data(qsizetype(skip), '\0');
                if (stream_->Read(data.data(), skip) != skip) throw cut();
                TPaxRecords pax;
                ParsePaxRecords(QByteArrayView(data).first(size), pax);
                if (pax.Size >= 0) paxSize = pax.Size;
            } else {
                stream_->Seek(skip, soCurrent);
            }
            HeaderBlocks += int32_t(skip / kTarBlockSize) + 1;
            continue;
        }
        const int64_t memberSize = paxSize >= 0 ? paxSize : size;
        if (memberSize < 0) throw damaged();
        ItemSize = TarDataSize(flag, memberSize);
        StoredSize = TarStoredSize(flag, memberSize);
        ++HeaderBlocks;
        // An old sparse member's further map blocks come before its data.
        const int32_t mapBlocks = SkipTarSparseExtensions(HeaderBuffer, *stream_);
        StoredSize += mapBlocks * kTarBlockSize;
        stream_->Seek(-int64_t(HeaderBlocks + mapBlocks) * kTarBlockSize, soCurrent);
        return true;
    }
}

bool TArcTarStreamHelper::FindFirstItem() {
    stream_->SetPosition(0);
    return findMember();
}

bool TArcTarStreamHelper::FindNextItem() {
    stream_->Seek(int64_t(HeaderBlocks) * kTarBlockSize + roundToBlocks(StoredSize), soCurrent);
    return findMember();
}

void TArcTarStreamHelper::ExtractItemData(Stream& toStream) {
    copyBytes(*stream_, toStream, ItemSize);
    stream_->Seek(-(int64_t(HeaderBlocks) * kTarBlockSize + ItemSize), soCurrent);
}

bool TArcTarStreamHelper::SeekItem(int index) {
    bool found = FindFirstItem();
    for (int i = 0; found && i < index; ++i)
        found = FindNextItem();
    return found;
}

void TArcTarStreamHelper::WriteArchiveItem(Stream& source) {
    WriteArchiveItemSize(source, source.Size());
}

void TArcTarStreamHelper::WriteArchiveItemSize(Stream& source, int64_t size) {
    if (size <= 0) return;
    copyBytes(source, *stream_, size);
    static const TTarBlock zeros{};
    const int64_t pad = roundToBlocks(size) - size;
    if (pad > 0) stream_->WriteBuffer(zeros.data(), pad);
}

void TArcTarStreamHelper::WriteArchiveTail() {
    static const TTarBlock zeros{};
    stream_->WriteBuffer(zeros.data(), kTarBlockSize);
    stream_->WriteBuffer(zeros.data(), kTarBlockSize);
}

int32_t TArcTarStreamHelper::GetItemCount() {
    int32_t count = 0;
    for (bool found = FindFirstItem(); found; found = FindNextItem())
        ++count;
    return count;
}

// --------------------------------------------------------------- archive

TArcTarArchive::TArcTarArchive(const QString& fileName, uint16_t mode)
    : TArcArchive(fileName, mode) {}

TArcTarArchive::TArcTarArchive(Stream* stream, const QString& archiveName)
    : TArcArchive(stream, archiveName) {}

TArcTarItem* TArcTarArchive::TarItem(int index) const {
    return static_cast<TArcTarItem*>(ItemList().Items(index));
}

void TArcTarArchive::LoadArchive() {
    try {
        ReadAheadStream stream(*GetStream());
        TArcTarStreamHelper helper(&stream);
        const int64_t size = stream.Size();
        bool found = size > 0 && helper.FindFirstItem();
        ArchiveFormat = found ? tfUnknown : tfOld;
        while (found && stream.Position() < size) {
            auto item = std::make_unique<TArcTarItem>();
            item->Rec.HeaderPosition = stream.Position();
            item->LoadTarHeaderFromStream(stream);
            if (item->Rec.ReadOnly) ReadOnly = true;
            // Left out, the member would vanish from every listing unseen.
            if (item->ExtraHeadersTooLarge())
                throw EArcTarException(
                    ArcMessage(EArcTarInvalid::Code_) +
                        QStringLiteral(" - the extended headers at byte %1 hold more than %2 MiB")
                            .arg(item->Rec.HeaderPosition)
                            .arg(kTarMaxExtraData >> 20),
                    EArcTarInvalid::Code_);
            // A cut archive (an interrupted download) is found as it is
            // listed: its last member would else compare by its header's
            // size alone. Its blocks are whole too, as tar writes them.
            const int64_t data = item->Rec.HeaderPosition + int64_t(helper.HeaderBlocks) * kTarBlockSize;
            if (roundToBlocks(helper.StoredSize) > size - data) {
                const QString who = item->Rec.ItemType != 2
                                        ? quoted(item->Rec.FullName)
                                        : QStringLiteral("the member at byte %1").arg(item->Rec.HeaderPosition);
                if (helper.StoredSize > size - data) throw dataPastTheEnd(who);
                throw EArcTarException(ArcMessage(EArcTarInvalid::Code_) +
                                           QStringLiteral(" - the archive ends inside the last block of ") + who,
                                       EArcTarInvalid::Code_);
            }
            // Every header the walk found is a member of the listing or an
            // error: one left out would make two archives that differ in it
            // compare equal.
            if (item->Rec.ItemType == 2)
                throw EArcTarException(ArcMessage(EArcTarInvalid::Code_) +
                                           QStringLiteral(" - the member at byte %1 cannot be read")
                                               .arg(item->Rec.HeaderPosition),
                                       EArcTarInvalid::Code_);
            // GNU tar and bsdtar refuse such a member: extracted, it would
            // land outside the folder it is extracted to.
            if (HasDotDotStep(item->Rec.FullName))
                throw EArcTarException(ArcMessage(EArcTarInvalid::Code_) + QStringLiteral(" - the member ") +
                                           quoted(item->Rec.FullName) +
                                           QStringLiteral(" is named with a \"..\" step"),
                                       EArcTarInvalid::Code_);
            if (item->Rec.Format > ArchiveFormat) ArchiveFormat = item->Rec.Format;
            item->Action = iaNone;
            ItemList().Add(std::move(item));
            bool abort = false;
            DoArchiveProgress(uint8_t(PercentOf(size, stream.Position())), abort);
            if (abort) {
                Status = StatusInvalid;
                throw EArcUserAbort();
            }
            found = helper.FindNextItem();
        }
    } catch (const EArcTarException&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Said as what it is: no damage and no unsupported operation.
        throw;
    } catch (...) {
        throw EArcTarBadOp();
    }
    for (int i = 0; i < GetCount(); ++i) {
        TarItem(i)->Rec.Format = ArchiveFormat;
        TarItem(i)->Rec.ReadOnly = ReadOnly;
    }
    resolveHardLinks();
    bool abort = false;
    DoArchiveProgress(100, abort);
    IsDirty = false;
}

int TArcTarArchive::HardLinkSource(int index) const {
    // Each step goes to an earlier member, so a chain of links ends.
    while (index >= 0 && index < GetCount() && TarItem(index)->Rec.LinkFlag == '1') {
        const QString wanted = linkKey(TarItem(index)->Rec.LinkName);
        int found = -1;
        for (int i = index - 1; i >= 0 && found < 0; --i)
            if (TarItem(i)->Action != iaDelete && linkKey(TarItem(i)->Rec.FullName) == wanted)
                found = i;
        index = found;
    }
    return index;
}

void TArcTarArchive::resolveHardLinks() {
    // The last member of each name so far, as tar extracts them in order.
    // Not a QHash: one grows inside a noexcept call, where memory that runs
    // out would end the program rather than the load.
    std::unordered_map<QString, int> latest;
    std::vector<int> source(size_t(GetCount()), -1);
    for (int i = 0; i < GetCount(); ++i) {
        TArcTarItem* item = TarItem(i);
        if (item->Rec.LinkFlag == '1') {
            const auto it = latest.find(linkKey(item->Rec.LinkName));
            const int target = it == latest.end() ? -1 : it->second;
            source[size_t(i)] = target >= 0 && TarItem(target)->Rec.LinkFlag == '1'
                                    ? source[size_t(target)]
                                    : target;
            const TArcTarItem* data = source[size_t(i)] >= 0 ? TarItem(source[size_t(i)]) : nullptr;
            item->LinkedSize = data && !data->GetIsDirectory() ? data->ContentSize() : -1;
        }
        latest.insert_or_assign(linkKey(item->Rec.FullName), i);
    }
}

QString TArcTarArchive::FixName(const QString& value) {
    // Linux names keep their backslashes: they are ordinary characters.
    const TArcStoreOptions saved = StoreOptions;
    StoreOptions |= soStripDrive;
    const QString name = TArcArchive::FixName(value);
    StoreOptions = saved;
    return name;
}

std::unique_ptr<TArcArchiveItem> TArcTarArchive::CreateItem(const QString& fileName) {
    if (ReadOnly) throw EArcTarBadOp();
    const QString stored = FixName(fileName);
    auto item = std::make_unique<TArcTarItem>();
    switch (ArchiveFormat) {
        case tfGnu:
            item->Rec.Format = tfGnu;
            item->SetLinkFlag('0');
            item->SetMagic(QByteArray("ustar  \0", 8));
            break;
        case tfUstar:
            item->Rec.Format = tfUstar;
            item->SetLinkFlag('0');
            item->SetMagic(QByteArray("ustar\0" "00", 8));
            break;
        case tfOld:
            if (TarNameBytes(stored).size() > tarfield::NameLen) {
                ArchiveFormat = tfGnu;
                for (int i = 0; i < GetCount(); ++i)
                    TarItem(i)->Rec.Format = tfGnu;
                item->Rec.Format = tfGnu;
            } else {
                item->Rec.Format = tfOld;
            }
            break;
        default:
            item->Rec.Format = ArchiveFormat;
            break;
    }
    item->SetCRC32(0);
    item->SetFileName(stored);
    item->DiskFileName = ResolveDiskName(fileName);
    item->Action = iaNone;
    return item;
}

TArcTarItem* TArcTarArchive::checkedMember(int index) const {
    if (index < 0 || index >= GetCount()) throw std::out_of_range("List index out of bounds");
    TArcTarItem* item = TarItem(index);
    if (item->Rec.ItemType == 2) throw EArcTarBadOp();
    // A file, link or folder listed only for its pax records has its name,
    // link and size from them, whole: only the other kinds need names that
    // their header fields hold.
    // A sparse member is read through its map, whole.
    const bool plainKind = TarTypeOf(item->Rec.LinkFlag).Kind == TTarKind::Member || item->Sparse;
    if (item->Rec.ItemType == 1 && !plainKind &&
        !(item->Rec.FullName.size() < 100 && item->Rec.LinkName.size() < 100))
        throw EArcTarBadOp();
    return item;
}

void TArcTarArchive::checkDataInside(const TArcTarItem& item) {
    // A size that lies past the end of the file would hand out a short
    // member as if it were whole, or read whatever follows as its data.
    const int64_t data = item.Rec.HeaderPosition + int64_t(item.Rec.HeaderCount) * kTarBlockSize;
    if (item.StoredSize() > GetStream()->Size() - data) throw dataPastTheEnd(quoted(item.Rec.FullName));
}

void TArcTarArchive::ExtractItemToStreamAt(int index, Stream& stream) {
    extractData(index, stream, false);
}

void TArcTarArchive::extractData(int index, Stream& stream, bool holes) {
    TArcTarItem* item = checkedMember(index);
    if (item->Rec.LinkFlag == '1') {
        const int source = HardLinkSource(index);
        if (source < 0 || TarItem(source)->GetIsDirectory())
            throw EArcTarException(ArcMessage(EArcTarInvalid::Code_) +
                                       QStringLiteral(" - the hard link \"") + item->Rec.FullName +
                                       QStringLiteral("\" names no member before it"),
                                   EArcTarInvalid::Code_);
        item = checkedMember(source);
    }
    checkDataInside(*item);
    if (item->Sparse) {
        extractSparse(*item, stream, holes);
        return;
    }
    GetStream()->SetPosition(item->DataPosition());
    copyBytes(*GetStream(), stream, item->DataSize());
}

void TArcTarArchive::extractSparse(const TArcTarItem& item, Stream& stream, bool holes) {
    const TTarSparse& sparse = *item.Sparse;
    const auto unreadable = [&item] {
        return EArcTarException(ArcMessage(EArcTarInvalid::Code_) + QStringLiteral(" - the sparse map of \"") +
                                    item.Rec.FullName + QStringLiteral("\" cannot be read"),
                                EArcTarInvalid::Code_);
    };
    if (!sparse.Readable) throw unreadable();
    Stream& archive = *GetStream();
    int64_t data = item.DataPosition();
    int64_t stored = item.DataSize();
    std::vector<TTarSparseRun> map = sparse.Map;
    if (sparse.MapInData) {
        // Read as far as the map needs: one block mostly, never more than
        // the bound on what headers may hold.
        int64_t mapBytes = 0;
        bool parsed = false;
        for (int64_t want = kTarBlockSize; !parsed; want *= 2) {
            const int64_t take = std::min({want, stored, kTarMaxExtraData});
            QByteArray head(qsizetype(take), '\0');
            archive.SetPosition(data);
            archive.ReadBuffer(head.data(), take);
            parsed = ParseTarSparseDataMap(head, map, mapBytes);
            if (!parsed && take < want) throw unreadable();
        }
        if (mapBytes > stored) throw unreadable();
        data += mapBytes;
        stored -= mapBytes;
    }
    if (!TarSparseMapFits(map, sparse.RealSize, stored)) throw unreadable();
    // A stream gets the holes as zeros, for its reader, or the caller that
    // writes a file, to take as such. A file of ours gets holes: a few
    // kilobytes of archive may stand for terabytes of them.
    static const std::vector<uint8_t> zeros(size_t(1) << 16);
    const int64_t start = holes ? stream.Position() : 0;
    const auto fill = [&](int64_t count) {
        if (holes) {
            stream.Seek(count, soCurrent);
            return;
        }
        for (int64_t n; count > 0; count -= n) {
            n = std::min<int64_t>(count, int64_t(zeros.size()));
            stream.WriteBuffer(zeros.data(), n);
        }
    };
    archive.SetPosition(data);
    int64_t at = 0;
    for (const TTarSparseRun& run : map) {
        fill(run.Offset - at);
        copyBytes(archive, stream, run.Length);
        at = run.Offset + run.Length;
    }
    if (holes)
        stream.SetSize(start + sparse.RealSize);
    else
        fill(sparse.RealSize - at);
}

void TArcTarArchive::ExtractItemAt(int index, const QString& fileName) {
    TArcTarItem* item = checkedMember(index);
    if (item->GetIsDirectory()) {
        CreateFolderPath(fileName);
        return;
    }
    if (item->Rec.LinkFlag == '2') {
        CreateSymbolicLink(fileName, item->Rec.LinkName, item->Rec.ModTime,
                           item->Rec.ModTimeNanoseconds);
        return;
    }
    try {
        TReplacingFile target(fileName);
        extractData(index, target.Data(), true);
        target.Commit();
    } catch (const EArcUserAbort&) {
        Status = StatusInvalid;
        throw;
    }
    // The member's own time, to the second or a pax record's nanosecond:
    // the local date form would round it to two seconds.
    SetFileModTime(fileName, item->Rec.ModTime, item->Rec.ModTimeNanoseconds);
    SetFileAttr(fileName, item->GetNativeFileAttributes());
}

void TArcTarArchive::TestItemAt(int index) {
    TArcTarItem* item = TarItem(index);
    GetStream()->SetPosition(item->Rec.HeaderPosition);
    if (VerifyTar(*GetStream()) != ArcTar) throw EArcTarInvalid();
    checkDataInside(*item);
}

void TArcTarArchive::addFromDisk(TArcTarItem* item, TArcTarStreamHelper& helper, Stream& out) {
    const QString name = ResolveDiskName(item->DiskFileName);
    struct stat st {};
    if (name.isEmpty() || ::stat(config::LocalNameFromText(name).constData(), &st) != 0)
        throw EArcFileNotFound();
    item->SetExternalFileAttributes(st.st_mode & 07777);
    item->SetModTime(st.st_mtim.tv_sec);
    if (S_ISDIR(st.st_mode)) {
        item->SetLinkFlag('5');
        item->SetUncompressedSize(0);
        item->SaveTarHeaderToStream(out);
        return;
    }
    FileStream file(name, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    item->SetUncompressedSize(uint64_t(size));
    item->SaveTarHeaderToStream(out);
    helper.WriteArchiveItemSize(file, item->DataSize());
}

void TArcTarArchive::addFromStream(TArcTarItem* item, TArcTarStreamHelper& helper, Stream& out) {
    Stream* source = InStream ? InStream : item->SourceStream.get();
    if (!source) throw EArcBadStream();
    const int64_t size = source->Size();
    item->SetUncompressedSize(uint64_t(size));
    item->SaveTarHeaderToStream(out);
    source->SetPosition(0);
    helper.WriteArchiveItemSize(*source, item->DataSize());
}

void TArcTarArchive::SaveArchive() {
    if (ReadOnly) throw EArcTarBadOp();
    Stream& old = *GetStream();
    TArcVirtualMemoryStream built;
    built.SwapFileDirectory = TempDirectory;
    TArcTarStreamHelper helper(&built);
    for (int i = 0; i < GetCount(); ++i) {
        TArcTarItem* item = TarItem(i);
        CurrentItem = item;
        const int64_t start = built.Position();
        switch (item->Action) {
            case iaNone:
            case iaMove: {
                const int64_t data =
                    item->Rec.HeaderPosition + int64_t(item->Rec.HeaderCount) * kTarBlockSize;
                item->SaveTarHeaderToStream(built);
                old.SetPosition(data);
                helper.WriteArchiveItemSize(old, item->StoredSize());
                item->Rec.HeaderPosition = start;
                break;
            }
            case iaAdd:
            case iaFreshen:
            case iaReplace:
            case iaStreamAdd:
                try {
                    if (item->Action == iaStreamAdd)
                        addFromStream(item, helper, built);
                    else
                        addFromDisk(item, helper, built);
                    item->Rec.HeaderPosition = start;
                } catch (...) {
                    // Whatever of the member was written goes again, so
                    // the next member follows the last complete one.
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
    // Also after the last member went: without its two end blocks the
    // empty archive is a file no tar reader accepts.
    helper.WriteArchiveTail();
    replaceContent(built);
    for (int i = GetCount() - 1; i >= 0; --i) {
        TArcArchiveItem* item = ItemList().Items(i);
        if (item->Action == iaDelete)
            ItemList().Delete(i);
        else if (item->Action != iaFailed)
            item->Action = iaNone;
    }
    resolveHardLinks();
    bool abort = false;
    DoArchiveSaveProgress(100, abort);
    DoArchiveProgress(100, abort);
}

void TArcTarArchive::replaceContent(Stream& built) {
    built.SetPosition(0);
    Stream* stream = GetStream();
    if (OwnsStream() && dynamic_cast<FileStream*>(stream)) {
        const QString name = static_cast<FileStream*>(stream)->FileName();
        TReplacingFile target(name);
        copyBytes(built, target.Data(), built.Size());
        target.Commit();
        const uint16_t mode = (Mode & fmCreate) == fmCreate || Mode == 0 ? uint16_t(fmOpenReadWrite) : Mode;
        ReplaceStream(std::make_unique<FileStream>(target.Target(), mode));
    } else if (auto* memory = dynamic_cast<MemoryStream*>(stream)) {
        memory->LoadFromStream(built);
    } else {
        stream->SetSize(0);
        stream->SetPosition(0);
        copyBytes(built, *stream, built.Size());
    }
}

}  // namespace tandex::archive
