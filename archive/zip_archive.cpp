/*
 * Loads a zip archive's central directory, from one file or from a set of volumes, into items, and
 * saves the items by writing a whole new archive to a target that then takes the archive's place.
 * LoadArchive finds the end records, follows a zip64 locator, puts a span reader in place for a
 * set, corrects offsets for an unadjusted prefix and hands the directory to loadDirectory.
 * SaveArchive snapshots every item and the footer, picks a SaveTarget and copies any stub. It then
 * runs saveItems (copyKeptItem or insertItem per item Action), saveDirectory and commit; a failure
 * before commit restores the snapshots. extents_ and reachBefore_ are a sorted cache of the items'
 * byte ranges, built lazily for DataOverlapsAnother and dropped by each load and each successful
 * save.
 */
#include "archive/zip_archive.h"

#include "archive/archive_utils.h"
#include "archive/spill_streams.h"
#include "config/file_flush.h"
#include "config/local_names.h"
#include "config/services.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace tandex::archive {

namespace {

// The largest uint32_t, so the first offset min-ed into StubSize replaces it; loadDirectory turns
// it back to 0 when no entry or directory offset lowered it.
constexpr uint32_t kNoStub = 0xFFFFFFFF;
// A central directory up to this size is read into memory in one go
// rather than header by header from the file.
constexpr int64_t kDirectoryInMemoryLimit = 256 * 1024 * 1024;

// Member data moves between files in the kernel where it can; anything
// else goes through a buffer larger than the streams' own.
void copyData(Stream& from, Stream& to, int64_t count) {
    // Empty or negative counts copy nothing and allocate no buffer.
    if (count <= 0) return;
    // Only a copy from one FileStream to another can go through copy_file_range; any other pair
    // leaves both pointers null and uses the buffered loop alone.
    auto* in = dynamic_cast<FileStream*>(&from);
    auto* out = dynamic_cast<FileStream*>(&to);
    if (in && out) {
        while (count > 0) {
            // Null offsets make the kernel use and advance each descriptor's own file offset; each
            // call asks for at most 1 GiB.
            const ssize_t n = ::copy_file_range(in->Handle(), nullptr, out->Handle(), nullptr,
                                                static_cast<size_t>(std::min<int64_t>(count, 1 << 30)), 0);
            if (n <= 0) break;  // not supported here, or the source ended: the loop below decides
            count -= n;
        }
    }
    // Whatever the kernel did not copy goes through the buffer: a 300-byte remainder allocates 300
    // bytes, and a count already brought to 0 allocates nothing and skips the loop.
    constexpr int64_t kChunk = 1 << 20;
    QByteArray chunk(static_cast<qsizetype>(std::min(count, kChunk)), Qt::Uninitialized);
    while (count > 0) {
        const int64_t n = std::min(count, kChunk);
        from.ReadBuffer(chunk.data(), n);
        to.WriteBuffer(chunk.constData(), n);
        count -= n;
    }
}

// Returns true, meaning abort, when the dialog's answer is Cancel.
bool askForDisk(const QString& text) {
    return config::showMessage(QStringLiteral("Insert floppy"), text, config::MsgKind::Information,
                               config::mbOK | config::mbCancel,
                               config::mrCancel) == config::mrCancel;
}

}  // namespace

// Where a save writes: a new split or spanned set, a new file beside the
// archive's own, or a scratch stream whose content replaces the old one.
struct TArcZipArchive::SaveTarget {
    // SaveArchive sets exactly one of span, file and memory, and out points at that one.
    std::unique_ptr<TArcSpanWriteStream> span;
    std::unique_ptr<FileStream> file;
    std::unique_ptr<TArcVirtualMemoryStream> memory;
    Stream* out = nullptr;
    // Filled in by CreateNewFileIn, and read by NameNewFile and the destructor.
    QString tempName;  // empty while the new file has no name
    QString folder;
    QString targetName;
    // Used as the new file's mode when stat of the target fails; otherwise replaced by the
    // target's permission bits.
    mode_t targetMode = 0600;
    // Set by commit once the archive holds the result; from then on neither the destructor nor
    // SaveArchive's catch undoes anything.
    bool committed = false;

    // Only a named file that was never committed is removed; the descriptor is closed before the
    // unlink.
    ~SaveTarget() {
        if (!tempName.isEmpty() && !committed) {
            file.reset();
            ::unlink(config::LocalNameFromText(tempName).constData());
        }
    }
    // A failed insertion takes back what it wrote; a set cannot.
    bool CanTruncate() const { return !span; }
};

// Both constructors end in init, so zip defaults are the same whether the archive opens a file or
// works on a given stream.
TArcZipArchive::TArcZipArchive(const QString& fileName, uint16_t mode)
    : TArcArchive(fileName, mode) {
    init();
}

TArcZipArchive::TArcZipArchive(Stream* stream, const QString& archiveName)
    : TArcArchive(stream, archiveName) {
    init();
}

// A spanning threshold of 0 means SaveArchive starts a new set only for an archive on a removable
// drive.
void TArcZipArchive::init() {
    StoreOptions |= soStripDrive;
    TempDirectory.clear();
    SetSpanningThreshold(0);
}

// Assumes every item in the list is a TArcZipItem, as CreateItem and loadDirectory make them.
TArcZipItem* TArcZipArchive::ZipItem(int index) const {
    return static_cast<TArcZipItem*>(ItemList().Items(index));
}

// Cut to 65,535 bytes, the most the end record's 16-bit comment length can state; marks the
// archive for saving.
void TArcZipArchive::SetZipfileComment(const QByteArray& comment) {
    footer_.ZipfileComment = comment.left(0xFFFF);
    IsDirty = true;
}

// ------------------------------------------------------------------ items

std::unique_ptr<TArcArchiveItem> TArcZipArchive::CreateItem(const QString& fileSpec) {
    // Method 8 is deflate; size, CRC and offset start at 0 until a save fills them in.
    auto item = std::make_unique<TArcZipItem>();
    item->SetCompressionMethod(8);
    item->SetGeneralPurposeBitFlag(0);
    item->SetCompressedSize(0);
    item->SetCRC32(0);
    // DiskFileName is the absolute path read from on insertion, while the file name is the stored
    // name made by FixName.
    item->DiskFileName = QFileInfo(ResolveDiskName(fileSpec)).absoluteFilePath();
    item->SetFileName(FixName(fileSpec));
    item->SetRelativeOffset(0);
    return item;
}

// Sets soStripDrive again on every call, so the option holds whatever a caller did to StoreOptions
// since init.
QString TArcZipArchive::FixName(const QString& value) {
    // Linux names keep their backslashes: the item stores such a name so
    // that no reader parts folders at them.
    StoreOptions |= soStripDrive;
    return TArcArchive::FixName(value);
}

// Extraction and testing are done by helper callbacks: without the matching one set, each of these
// throws EArcZipNoExtraction.
void TArcZipArchive::ExtractItemAt(int index, const QString& useName) {
    if (!ExtractHelper) throw EArcZipNoExtraction();
    ExtractHelper(*ZipItem(index), useName);
}

void TArcZipArchive::ExtractItemToStreamAt(int index, Stream& stream) {
    if (!ExtractToStreamHelper) throw EArcZipNoExtraction();
    ExtractToStreamHelper(*ZipItem(index), stream);
}

void TArcZipArchive::TestItemAt(int index) {
    if (!TestHelper) throw EArcZipNoExtraction();
    TestHelper(*ZipItem(index));
}

// ------------------------------------------------------------ disk requests

void TArcZipArchive::DoRequestLastDisk(bool& abort) {
    // abort is cleared before each hook or dialog, so a hook only needs to set it to abort.
    abort = false;
    if (OnRequestLastDisk)
        OnRequestLastDisk(*this, abort);
    else
        abort = askForDisk(QStringLiteral("Insert the last disk in the spanned disk set"));
}

void TArcZipArchive::DoRequestNthDisk(int diskNumber, bool& abort) {
    abort = false;
    // Only the low 8 bits of the number are passed on: disk 257 is asked for as disk 1.
    const int disk = diskNumber & 0xFF;
    if (OnRequestNthDisk)
        OnRequestNthDisk(*this, disk, abort);
    else
        abort = askForDisk(QStringLiteral("Insert disk number %1 of the spanned disk set").arg(disk));
}

void TArcZipArchive::DoRequestBlankDisk(bool& abort) {
    abort = false;
    // Asking for a blank disk marks the archive as spanned before the hook or dialog runs.
    Spanned = true;
    if (OnRequestBlankDisk)
        OnRequestBlankDisk(*this, abort);
    else
        abort = askForDisk(QStringLiteral("Insert a blank floppy disk"));
}

// Without an image hook, imageName and abort stay as the caller passed them.
void TArcZipArchive::RequestSpanImage(void*, int32_t imageNumber, QString& imageName,
                                      bool& abort) {
    if (OnRequestImage) OnRequestImage(*this, imageNumber, imageName, abort);
}

// Connects a span reader's requests for images and disks to this archive's hooks; both readers
// made in LoadArchive and commit go through here.
void TArcZipArchive::wireSpanStream(TArcSpanReadStream& span) {
    span.SetImageHook([this](void* sender, int32_t n, QString& name, bool& abort) {
        RequestSpanImage(sender, n, name, abort);
    });
    span.OnRequestNthDisk = [this](int disk, bool& abort) { DoRequestNthDisk(disk, abort); };
}

// ------------------------------------------------------------------- load

bool TArcZipArchive::DataOverlapsAnother(const TArcZipItem& item, uint64_t dataEnd) {
    // The cache is built on first use after a load or a save and reused for every later call.
    if (!extentsBuilt_) buildExtents();
    // A single file has one disk, whatever its entries claim.
    const Extent key{Spanned ? item.DiskNumberStart() : 0, item.RelativeOffset(), 0};
    // Extents are ordered by disk, then by start offset, as buildExtents sorts them.
    const auto before = [](const Extent& a, const Extent& b) {
        return a.disk != b.disk ? a.disk < b.disk : a.start < b.start;
    };
    const auto at = std::lower_bound(extents_.begin(), extents_.end(), key, before);
    // An item not in the stream yet (added since) has nothing to overlap.
    if (at == extents_.end() || at->disk != key.disk || at->start != key.start) return false;
    // Another entry starting at the same place is an overlap.
    const auto next = at + 1;
    if (next != extents_.end() && next->disk == key.disk && next->start == key.start) return true;
    const size_t index = static_cast<size_t>(at - extents_.begin());
    // reachBefore_ holds the furthest end of all earlier entries on the same disk: entries at 0
    // and 80, the first ending at 100, make the second overlap because 100 > 80.
    if (index > 0 && extents_[index - 1].disk == key.disk && reachBefore_[index] > key.start)
        return true;
    // Finally, this entry's own data end passing the next entry's start is an overlap.
    return next != extents_.end() && next->disk == key.disk && dataEnd > next->start;
}

// Each extent's end is a lower bound: offset plus the local header size plus the central name's
// length plus the compressed size, saturated at UINT64_MAX when the sum would wrap.
void TArcZipArchive::buildExtents() {
    extents_.clear();
    reachBefore_.clear();
    for (int i = 0; i < GetCount(); ++i) {
        const TArcZipItem* item = ZipItem(i);
        // Items added since have no bytes in the stream.
        if (item->Action == iaAdd || item->Action == iaStreamAdd) continue;
        // The local header repeats the central name, so its data begins at
        // least this far in; its extra field may move it further.
        const uint64_t start = item->RelativeOffset();
        // For an entry at offset 1000 with a 5-byte name and 200 packed bytes, end is 1000 +
        // kZipLocalHeaderSize + 5 + 200.
        const uint64_t headerEnd = start + kZipLocalHeaderSize + uint64_t(item->RawFileName().size());
        const uint64_t size = item->GetCompressedSize();
        const uint64_t end = size > UINT64_MAX - headerEnd ? UINT64_MAX : headerEnd + size;
        extents_.push_back({Spanned ? item->DiskNumberStart() : 0, start, end});
    }
    std::sort(extents_.begin(), extents_.end(), [](const Extent& a, const Extent& b) {
        return a.disk != b.disk ? a.disk < b.disk : a.start < b.start;
    });
    // reachBefore_[i] is the largest end among earlier extents on the same disk, starting again at
    // 0 on each new disk: ends 50, 300, 120 give 0, 50, 300.
    reachBefore_.resize(extents_.size());
    uint64_t reach = 0;
    for (size_t i = 0; i < extents_.size(); ++i) {
        if (i > 0 && extents_[i].disk != extents_[i - 1].disk) reach = 0;
        reachBefore_[i] = reach;
        reach = std::max(reach, extents_[i].end);
    }
    extentsBuilt_ = true;
}

// All loaded state is reset first, so a load that throws leaves no footer, stub or set flag from
// an earlier archive.
void TArcZipArchive::LoadArchive() {
    extentsBuilt_ = false;
    Stream* stream = GetStream();
    footer_ = TArcZipDirectoryFileFooter();
    IsExecutable = false;
    Spanned = false;
    StubSize = 0;
    if (!stream) return;
    int64_t size = stream->Size();
    if (size == 0) return;

    uint8_t head[4] = {};
    stream->Seek(0, soBeginning);
    const int64_t got = stream->Read(head, 4);
    // A stream shorter than two bytes is never executable; the four-byte test needs all four bytes
    // read.
    IsExecutable = (got >= 2 && ZipGet16(head) == 0x5A4D) ||
                   (got == 4 && ZipGet32(head) == 0x464C457F);
    // Only a first volume of a set starts with this marker; the retry loop below depends on it.
    const bool spannedMarker = got == 4 && ZipGet32(head) == kZipSpannedMarker;

    int64_t tail = FindCentralDirectoryTail(*stream);
    // A first disk of a set on a removable drive holds no end records: the file is closed, the
    // last disk requested, the same name opened again and searched again, until the records turn
    // up or the user aborts.
    while (tail < 0 && spannedMarker && OwnsStream() && IsRemovableDrive(ArchiveName)) {
        ReleaseOwnedStream().reset();
        bool abort = false;
        DoRequestLastDisk(abort);
        if (abort) {
            Status = StatusInvalid;
            throw EArcUserAbort();
        }
        ReplaceStream(std::make_unique<FileStream>(ArchiveName, Mode));
        stream = GetStream();
        size = stream->Size();
        tail = FindCentralDirectoryTail(*stream);
    }
    // A stream with no end records is not a zip.
    if (tail < 0) {
        Status = StatusInvalid;
        throw EArcZipInvalid();
    }
    footer_.LoadFromStream(*stream);

    // The locator belongs right before the end record; an archive without
    // it keeps the classic values (65,535 entries need no zip64).
    TArcZip64Locator locator;
    bool zip64 = false;
    // The locator is read only when the end record asks for zip64 and there is room for a locator
    // before the tail.
    if (footer_.IsZip64() && tail >= kZip64LocatorSize) {
        stream->Seek(tail - kZip64LocatorSize, soBeginning);
        zip64 = ReadZip64Locator(*stream, locator);
        // The locator's disk count overrides the end record's disk number; max with 1 keeps a
        // count of 0 from wrapping, and a count of 3 makes disk 2 the last.
        if (zip64) footer_.NumberOfThisDisk = std::max<uint32_t>(locator.TotalDisks, 1) - 1;
    }

    // End records on any disk but the first make the archive a set.
    Spanned = footer_.NumberOfThisDisk != 0;
    if (Spanned) {
        // The span reader takes over the file stream, which only an owned stream can give.
        if (!OwnsStream()) throw EArcZipBadSpanStream();
        auto span = std::make_unique<TArcSpanReadStream>(ArchiveName, ReleaseOwnedStream(),
                                                         static_cast<int32_t>(footer_.NumberOfThisDisk));
        wireSpanStream(*span);
        TArcSpanReadStream* reader = span.get();
        ReplaceStream(std::move(span));
        if (zip64) {
            // The zip64 end record is read before the directory is sought, since its fields
            // replace the classic ones in footer_.
            reader->SeekImage(static_cast<int32_t>(locator.Disk), static_cast<int64_t>(locator.Offset));
            footer_.LoadZip64FromStream(*reader);
        }
        reader->SeekImage(static_cast<int32_t>(footer_.DiskWithCentralDirectory),
                          static_cast<int64_t>(footer_.CentralDirectoryOffset));
        // -1 tells loadDirectory not to check entries against a size, and no shift applies in a
        // set.
        loadDirectory(*reader, -1, 0);
    } else {
        if (zip64) {
            // A zip64 end record beyond the classic end record cannot be valid in a single file.
            if (locator.Offset > static_cast<uint64_t>(tail)) throw EArcZipInvalid();
            stream->Seek(static_cast<int64_t>(locator.Offset), soBeginning);
            footer_.LoadZip64FromStream(*stream);
        }
        if (footer_.CentralDirectoryOffset > static_cast<uint64_t>(size)) throw EArcZipInvalid();
        // The directory ends where the zip64 end record starts when there is one, else where the
        // classic end record starts.
        const int64_t shift = prefixLength(*stream, zip64 ? static_cast<int64_t>(locator.Offset) : tail);
        stream->Seek(static_cast<int64_t>(footer_.CentralDirectoryOffset) + shift, soBeginning);
        loadDirectory(*stream, size, shift);
    }
    bool abort = false;
    // The final progress report ignores abort: the directory is already loaded.
    DoArchiveProgress(100, abort);
    IsDirty = false;
}

// Bytes put in front of an archive whose offsets were not adjusted (a stub
// joined to a zip): the directory then ends where the end records begin,
// not where its offset says. 0 when the offset holds.
int64_t TArcZipArchive::prefixLength(Stream& stream, int64_t directoryEnd) {
    // No entries, an unknown end or a directory larger than everything before its end leaves
    // nothing to correct.
    if (footer_.TotalEntries == 0 || directoryEnd < 0 ||
        footer_.CentralDirectorySize > static_cast<uint64_t>(directoryEnd))
        return 0;
    const auto expected = directoryEnd - static_cast<int64_t>(footer_.CentralDirectorySize);
    const auto stated = static_cast<int64_t>(footer_.CentralDirectoryOffset);
    if (expected <= stated) return 0;
    // Each test seeks the stream; the caller seeks again to the directory afterwards.
    auto signatureAt = [&stream](int64_t at) {
        uint8_t b[4];
        stream.Seek(at, soBeginning);
        return stream.Read(b, 4) == 4 && ZipGet32(b) == kZipCentralHeaderSignature;
    };
    // For a 4,096-byte stub joined to a zip whose directory of 500 bytes ends at 14,596 but is
    // stated at 10,000, expected is 14,096 and the shift 4,096, provided a central header
    // signature stands there and none at 10,000.
    return !signatureAt(stated) && signatureAt(expected) ? expected - stated : 0;
}

// Reads the central headers from the stream position. streamSize is the
// size of a single-volume archive, against which every entry's data is
// checked, or -1 for a set.
void TArcZipArchive::loadDirectory(Stream& stream, int64_t streamSize, int64_t shift) {
    Stream* source = &stream;
    MemoryStream directory;
    // at is the directory's place in a single file; in a set it stays 0, since the in-memory path
    // is not taken there.
    const int64_t at = streamSize >= 0 ? stream.Position() : 0;
    const uint64_t dirSize = footer_.CentralDirectorySize;
    // The directory is read in one go only for a single file, when it fits in what remains of the
    // stream and in kDirectoryInMemoryLimit; a short read returns to at and reads header by header
    // instead.
    if (streamSize >= 0 && dirSize <= static_cast<uint64_t>(streamSize - at) &&
        static_cast<int64_t>(dirSize) <= kDirectoryInMemoryLimit) {
        QByteArray bytes(static_cast<qsizetype>(dirSize), Qt::Uninitialized);
        if (stream.Read(bytes.data(), bytes.size()) == bytes.size()) {
            directory.SetMemory(std::move(bytes));
            source = &directory;
        } else {
            stream.Seek(at, soBeginning);
        }
    }

    StubSize = kNoStub;
    const uint64_t total = footer_.TotalEntries;
    for (uint64_t n = 0; n < total; ++n) {
        // A directory larger than its size field says is read on from the
        // file itself.
        if (source == &directory && directory.Position() >= directory.Size()) {
            stream.Seek(at + directory.Size(), soBeginning);
            source = &stream;
        }
        auto item = std::make_unique<TArcZipItem>();
        item->LoadFromStream(*source);
        // Offsets are corrected by the prefix found by prefixLength, so every later seek lands on
        // the right local header.
        if (shift > 0) item->SetRelativeOffset(item->RelativeOffset() + static_cast<uint64_t>(shift));
        // The offset is checked first, so the subtraction in the size check cannot wrap; an entry
        // whose data would pass the stream's end makes the archive invalid.
        if (streamSize >= 0 &&
            (item->RelativeOffset() > static_cast<uint64_t>(streamSize) ||
             item->GetCompressedSize() > static_cast<uint64_t>(streamSize) - item->RelativeOffset()))
            throw EArcZipInvalid();
        item->Action = iaNone;
        // The stub of an executable ends at the lowest first-disk entry offset.
        if (IsExecutable && item->DiskNumberStart() == 0)
            StubSize = static_cast<uint32_t>(std::min<uint64_t>(StubSize, item->RelativeOffset()));
        ItemList().Add(std::move(item));
        bool abort = false;
        // total is at least 1 inside the loop, so the percentage divides safely by it: entry 3 of
        // 4 reports 75.
        DoArchiveProgress(static_cast<uint8_t>((n + 1) * 100 / total), abort);
        if (abort) {
            Status = StatusInvalid;
            throw EArcUserAbort();
        }
    }
    KeepZipNamesApart(ItemList());
    // The stub ends at the first entry, and never behind the directory.
    if (IsExecutable && footer_.DiskWithCentralDirectory == 0)
        StubSize = static_cast<uint32_t>(std::min<uint64_t>(StubSize, footer_.CentralDirectoryOffset));
    if (StubSize == kNoStub) StubSize = 0;
}

// ------------------------------------------------------------------- save

void TArcZipArchive::reportSaveProgress(int progress) {
    // Both progress hooks get the same value, and an abort from either throws EArcUserAbort, which
    // SaveArchive's catch turns into a full restore.
    bool abort = false;
    DoArchiveSaveProgress(static_cast<uint8_t>(progress), abort);
    if (abort) throw EArcUserAbort();
    DoArchiveProgress(static_cast<uint8_t>(progress), abort);
    if (abort) throw EArcUserAbort();
}

void TArcZipArchive::SaveArchive() {
    const int count = GetCount();
    // An archive without items writes nothing and leaves its file as it is.
    if (count == 0) return;
    // A set cannot be rewritten: actions are cleared, failed ones kept, and the archive is no
    // longer dirty before the throw.
    if (Spanned) {
        for (int i = 0; i < count; ++i)
            if (ZipItem(i)->Action != iaFailed) ZipItem(i)->Action = iaNone;
        IsDirty = false;
        throw EArcZipSpanOverwrite();
    }

    // Until the result is in place, a failure must leave both the file and
    // the items as they were: every offset a kept item gets points into
    // output that may still be thrown away.
    std::vector<TArcZipItem::Snapshot> snapshots;
    snapshots.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) snapshots.push_back(ZipItem(i)->TakeSnapshot());
    const TArcZipDirectoryFileFooter oldFooter = footer_;

    SaveTarget target;
    Stream* old = GetStream();
    auto* oldFile = dynamic_cast<FileStream*>(old);
    // A new set is started only for an owned, empty stream without a stub, when a threshold is set
    // or the archive is on a removable drive.
    const bool newSet = OwnsStream() && old && old->Size() == 0 && !IsExecutable &&
                        (GetSpanningThreshold() > 0 || IsRemovableDrive(ArchiveName));
    try {
        if (newSet) {
            target.span = std::make_unique<TArcSpanWriteStream>(ArchiveName, ReleaseOwnedStream(),
                                                                GetSpanningThreshold());
            target.span->OnRequestImage = [this](void* sender, int32_t n, QString& name,
                                                 bool& abort) {
                RequestSpanImage(sender, n, name, abort);
            };
            target.span->OnRequestBlankDisk = [this](bool& abort) { DoRequestBlankDisk(abort); };
            target.out = target.span.get();
        } else if (OwnsStream() && oldFile) {
            // Rebuilt beside the archive (a link resolved to its target)
            // and renamed over it once complete.
            const QString canonical = config::LocalCanonicalPath(oldFile->FileName());
            target.targetName = canonical.isEmpty() ? oldFile->FileName() : canonical;
            struct stat st {};
            // A target that cannot be stat-ed keeps the 0600 default mode; one without the owner's
            // write bit stops the save before anything is written.
            if (::stat(config::LocalNameFromText(target.targetName).constData(), &st) == 0) {
                if (!(st.st_mode & S_IWUSR))
                    throw FileOpenError(QStringLiteral("Cannot open file \"") + target.targetName +
                                            QStringLiteral("\". Permission denied"),
                                        ResultCodeOfErrno(EACCES));
                target.targetMode = st.st_mode & 07777;
            }
            // Without a name until it replaces the archive, so a program
            // killed in the middle leaves nothing beside it.
            target.folder = QFileInfo(target.targetName).path();
            const bool folder = config::LocalIsFolder(target.folder);
            // A target whose folder is not a folder fails with ENOTDIR rather than an errno left
            // from some earlier call.
            const int fd = folder ? CreateNewFileIn(target.folder, target.tempName) : -1;
            if (fd < 0) throw CannotCreateFile(target.targetName, folder ? errno : ENOTDIR);
            // An unnamed new file carries the target's name for messages.
            target.file = std::make_unique<FileStream>(fd, target.tempName.isEmpty() ? target.targetName
                                                                                      : target.tempName);
            target.out = target.file.get();
        } else {
            // An archive on a stream it does not own, or on one that is not a file, is built in a
            // scratch stream first and copied over the old content by commit.
            target.memory = std::make_unique<TArcVirtualMemoryStream>();
            target.memory->SwapFileDirectory = TempDirectory;
            target.out = target.memory.get();
        }

        // The stub is copied first, so every offset placeLocalHeader records counts it.
        if (IsExecutable && StubSize > 0 && old) {
            old->Seek(0, soBeginning);
            copyData(*old, *target.out, StubSize);
        }
        // A new set starts with the spanned marker; commit overwrites it with the single-volume
        // marker when the set ends on its first volume.
        if (target.span) {
            QByteArray marker;
            ZipPut32(marker, kZipSpannedMarker);
            target.out->WriteBuffer(marker.constData(), marker.size());
        }
        saveItems(target);
        saveDirectory(target);
        commit(target);
    } catch (...) {
        // After commit the new archive is in place, and the items keep the offsets that point into
        // it.
        if (!target.committed) {
            for (int i = 0; i < count; ++i) ZipItem(i)->RestoreSnapshot(snapshots[static_cast<size_t>(i)]);
            footer_ = oldFooter;
            Spanned = false;
            // A new set gives its first file back, so the archive keeps a
            // stream to work on.
            if (target.span && !GetStream()) {
                // A set whose stream was never released gives back its first file; with none left,
                // the archive's file is opened read/write again.
                std::unique_ptr<Stream> back = target.span->ReleaseStream();
                if (!back) back = std::make_unique<FileStream>(ArchiveName, fmOpenReadWrite);
                ReplaceStream(std::move(back));
            }
        }
        throw;
    }

    // Offsets changed, so the overlap cache is rebuilt on next use; the loop runs backward so
    // deleting an item does not shift those still to visit.
    extentsBuilt_ = false;
    for (int i = count - 1; i >= 0; --i) {
        TArcZipItem* item = ZipItem(i);
        item->SourceStream.reset();
        if (item->Action == iaDelete)
            ItemList().Delete(i);
        else if (item->Action != iaFailed)
            item->Action = iaNone;
    }
    bool abort = false;
    // Abort is ignored here: the saved archive is already in place.
    DoArchiveSaveProgress(100, abort);
    DoArchiveProgress(100, abort);
}

void TArcZipArchive::saveItems(SaveTarget& target) {
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        TArcZipItem* item = ZipItem(i);
        CurrentItem = item;
        switch (item->Action) {
            case iaFailed:
            case iaDelete:
                break;
            case iaNone:
            case iaMove:
                copyKeptItem(*item, target);
                break;
            case iaAdd:
            case iaFreshen:
            case iaReplace:
            case iaStreamAdd:
                insertItem(*item, target);
                break;
        }
        // Items take 90 percent: with 4 items the second reports 2 * 900 / 40 = 45; the last 10
        // percent arrive at the end of SaveArchive.
        reportSaveProgress(static_cast<int>(static_cast<int64_t>(i + 1) * 9 * 100 / (count * 10)));
    }
}

// Writes the item's local header where its data will follow, and records
// that place in the item. In a set the header never straddles volumes.
void TArcZipArchive::placeLocalHeader(TArcZipItem& item, SaveTarget& target,
                                      const TArcZipLocalFileHeader* keepTimeOf) {
    // keepTimeOf replaces the built header's time and date with an old header's, for members whose
    // encryption depends on them.
    const auto save = [&](Stream& out) {
        TArcZipLocalFileHeader header;
        item.BuildLocalHeader(header);
        if (keepTimeOf) {
            header.LastModFileTime = keepTimeOf->LastModFileTime;
            header.LastModFileDate = keepTimeOf->LastModFileDate;
        }
        header.SaveToStream(out);
    };
    // In a set the header is built in memory so WriteUnsplit can put it whole on one volume,
    // moving to the next volume when needed.
    if (target.span) {
        MemoryStream bytes;
        save(bytes);
        target.span->WriteUnsplit(bytes.Memory().constData(), bytes.Size(), false);
        item.SetDiskNumberStart(static_cast<uint32_t>(target.span->CurrentImage()));
        // The offset is taken after the write, so it names where the header landed, on the volume
        // it was moved to if any.
        item.SetRelativeOffset(static_cast<uint64_t>(target.span->Position() - bytes.Size()));
        return;
    }
    item.SetDiskNumberStart(0);
    // In a single stream the offset is the position before the header is written.
    item.SetRelativeOffset(static_cast<uint64_t>(target.out->Position()));
    save(*target.out);
}

void TArcZipArchive::copyKeptItem(TArcZipItem& item, SaveTarget& target) {
    Stream* old = GetStream();
    if (!old) throw EArcZipInvalid();
    // The old offset still holds here: placeLocalHeader replaces it only after the old header is
    // read.
    old->Seek(static_cast<int64_t>(item.RelativeOffset()), soBeginning);
    TArcZipLocalFileHeader oldHeader;
    oldHeader.LoadFromStream(*old);
    // The old local extra field is taken over only when the item has none of its own.
    if (item.LocalExtraField().Buffer().isEmpty()) item.AdoptLocalExtraField(oldHeader.ExtraField);
    // An encrypted bit-3 member's password check byte was made from the
    // local header's time: a time set later goes to the central directory
    // only, or no reader would accept the right password any more.
    const bool timeInCheck = item.GetIsEncrypted() && (oldHeader.GeneralPurposeBitFlag & kZipFlagDataDescriptor);
    placeLocalHeader(item, target, timeInCheck ? &oldHeader : nullptr);
    const uint64_t size = item.GetCompressedSize();
    // Copies the packed data from where reading the old header left the old stream.
    copyData(*old, *target.out, static_cast<int64_t>(size));
    // A streaming reader finds the end of bit-3 data only through its
    // descriptor, whatever the method.
    if (item.GeneralPurposeBitFlag() & kZipFlagDataDescriptor) item.SaveDataDescriptor(*target.out);
    // Marks that the item has data in the output, which a failed replacement later relies on to
    // keep the old member.
    item.HasStoredData = true;
}

void TArcZipArchive::insertItem(TArcZipItem& item, SaveTarget& target) {
    // The snapshot lets every failure below put the item's header fields back to match its old
    // data.
    const TArcZipItem::Snapshot before = item.TakeSnapshot();
    const int64_t outStart = target.out->Position();
    try {
        // The member is packed into scratch storage first, so a failing compression writes nothing
        // to the target.
        TArcVirtualMemoryStream packed;
        packed.SwapFileDirectory = TempDirectory;
        if (item.Action == iaStreamAdd) {
            if (!InsertFromStreamHelper || !item.SourceStream) throw EArcZipNoInsertion();
            InsertFromStreamHelper(item, packed, *item.SourceStream);
        } else {
            if (!InsertHelper) throw EArcZipNoInsertion();
            InsertHelper(item, packed);
        }
        placeLocalHeader(item, target);
        packed.Seek(0, soBeginning);
        copyData(packed, *target.out, packed.Size());
        // Encrypted members get a data descriptor after their data.
        if (item.GetIsEncrypted()) item.SaveDataDescriptor(*target.out);
        item.HasStoredData = true;
    } catch (const EArcUserAbort&) {
        item.RestoreSnapshot(before);
        throw;
    } catch (const EArcAbortProgress&) {
        // The user stopped the compression: the whole save stops, and the
        // item keeps the header that matches its old data.
        item.RestoreSnapshot(before);
        throw;
    } catch (...) {
        item.RestoreSnapshot(before);
        // A set cannot take back bytes already written to it, so such a failure stops the whole
        // save; a failure that wrote nothing goes on like any other.
        if (!target.CanTruncate() && target.out->Position() != outStart) throw;
        // Otherwise the output is cut back to where this member would have started.
        if (target.CanTruncate() && target.out->Position() != outStart) {
            target.out->SetSize(outStart);
            target.out->Seek(outStart, soBeginning);
        }
        DoProcessItemFailure(&item, ptAdd, ecFileOpenError, 0);
        // HasStoredData comes from the restored snapshot: an item already in the archive keeps its
        // old member, a new one is dropped from the save.
        if (item.HasStoredData) {
            // A replacement that failed keeps the member as it was.
            copyKeptItem(item, target);
            item.Action = iaNone;
        } else {
            item.Action = iaDelete;
        }
    }
}

void TArcZipArchive::saveDirectory(SaveTarget& target) {
    // The directory starts on the volume the last member ended on, at the current position.
    const int32_t volume = target.span ? target.span->CurrentImage() : 0;
    footer_.NumberOfThisDisk = static_cast<uint32_t>(volume);
    footer_.DiskWithCentralDirectory = static_cast<uint32_t>(volume);
    footer_.CentralDirectoryOffset = static_cast<uint64_t>(target.out->Position());
    footer_.CentralDirectorySize = 0;
    footer_.EntriesOnThisDisk = 0;
    footer_.TotalEntries = 0;

    MemoryStream header;
    for (int i = 0; i < GetCount(); ++i) {
        TArcZipItem* item = ZipItem(i);
        // Failed and deleted items get no central header, as they got no data.
        if (item->Action == iaFailed || item->Action == iaDelete) continue;
        header.Clear();
        item->SaveCentralHeader(header);
        if (target.span) {
            target.span->WriteUnsplit(header.Memory().constData(), header.Size(), false);
            const auto current = static_cast<uint32_t>(target.span->CurrentImage());
            // When a header is moved to a new volume, the count of entries on the current disk
            // restarts; if it is the very first header, the directory's start moves with it.
            if (current != footer_.NumberOfThisDisk) {
                footer_.NumberOfThisDisk = current;
                footer_.EntriesOnThisDisk = 0;
                if (footer_.TotalEntries == 0) {
                    footer_.DiskWithCentralDirectory = current;
                    footer_.CentralDirectoryOffset =
                        static_cast<uint64_t>(target.span->Position() - header.Size());
                }
            }
        } else {
            target.out->WriteBuffer(header.Memory().constData(), header.Size());
        }
        footer_.CentralDirectorySize += static_cast<uint64_t>(header.Size());
        ++footer_.EntriesOnThisDisk;
        ++footer_.TotalEntries;
    }

    MemoryStream records;
    // The end records are built for the position they will be written at.
    footer_.SaveToStream(records, target.out->Position());
    if (!target.span) {
        target.out->WriteBuffer(records.Memory().constData(), records.Size());
        return;
    }
    // When the records do not go where they were built for, they are built again for the volume
    // and position the set now stands at and written there.
    if (!target.span->WriteUnsplit(records.Memory().constData(), records.Size(), true)) {
        footer_.NumberOfThisDisk = static_cast<uint32_t>(target.span->CurrentImage());
        footer_.EntriesOnThisDisk = 0;
        records.Clear();
        footer_.SaveToStream(records, target.span->Position());
        target.span->WriteUnsplit(records.Memory().constData(), records.Size(), false);
    }
}

// Puts the result in the archive's place.
void TArcZipArchive::commit(SaveTarget& target) {
    // A set that ended on its first volume is a single file.
    Spanned = footer_.NumberOfThisDisk != 0;
    if (target.span) {
        // Once the set gives up its stream, the result belongs to the archive, so nothing is to be
        // undone from here on.
        std::unique_ptr<Stream> file = target.span->ReleaseStream();
        target.committed = true;
        if (Spanned) {
            auto reader = std::make_unique<TArcSpanReadStream>(
                ArchiveName, std::move(file), static_cast<int32_t>(footer_.NumberOfThisDisk));
            wireSpanStream(*reader);
            ReplaceStream(std::move(reader));
        } else {
            QByteArray marker;
            ZipPut32(marker, kZipSingleVolumeMarker);
            // A single-volume result replaces the spanned marker written at its start.
            file->Seek(0, soBeginning);
            file->WriteBuffer(marker.constData(), marker.size());
            ReplaceStream(std::move(file));
        }
        return;
    }
    if (target.file) {
        // The new file gets the old file's mode, reaches the disk and receives a name before it is
        // renamed over the target; a failure here leaves the old archive in place and the
        // destructor removes the new file.
        if (::fchmod(target.file->Handle(), target.targetMode) != 0 ||
            config::FlushBeforeRename(target.file->Handle()) != 0 ||
            !NameNewFile(target.file->Handle(), target.folder, target.tempName))
            throw StreamIoError(QStringLiteral("Cannot write file \"") + target.targetName + u'"',
                                ResultCodeOfErrno(errno));
        target.file.reset();
        if (std::rename(config::LocalNameFromText(target.tempName).constData(),
                        config::LocalNameFromText(target.targetName).constData()) != 0)
            throw StreamIoError(QStringLiteral("Cannot rename \"") + target.tempName +
                                    QStringLiteral("\" to \"") + target.targetName + u'"',
                                ResultCodeOfErrno(errno));
        target.committed = true;
        // The archive is opened again under the target name, that is, the resolved path of a link.
        ReplaceStream(std::make_unique<FileStream>(target.targetName,
                                                   fmOpenReadWrite | fmShareDenyWrite));
        return;
    }
    Stream* old = GetStream();
    target.committed = true;
    // A memory archive takes the scratch content directly; any other stream is emptied and
    // refilled from it.
    if (auto* memory = dynamic_cast<MemoryStream*>(old)) {
        memory->LoadFromStream(*target.memory);
        return;
    }
    old->SetSize(0);
    old->Seek(0, soBeginning);
    if (target.memory->Size() > 0) old->CopyFrom(*target.memory, 0);
}

}  // namespace tandex::archive
