/*
 * Reads and writes bzip2 files that hold either one packed item or a tar. VerifyBzip2 matches the
 * signature, then unpacks only enough of the start to tell a bzipped tar from any other bzip2
 * content. In tar mode TArcBzip2Archive unpacks the whole packed stream into the tar stream and
 * hands listing, extraction, testing and saving to the tar base class, packing the tar again on
 * save. Otherwise it lists one item named after the archive file and unpacks or packs that item
 * directly. decompressTo and compressInto move data in blocks of kDecompressBlock bytes.
 */
#include "archive/bzip2_archive.h"

#include "archive/codec_adapters.h"
#include "archive/codec_libraries.h"
#include "archive/local_targets.h"

#include <QFileInfo>

#include <cstring>
#include <vector>

namespace tandex::archive {

namespace {

// Block size for both the unpacking and the packing loops.
constexpr int64_t kDecompressBlock = 61440;

// The name the single item takes after the archive file: "x.txt.bz2" holds
// "x.txt", "x.tbz" and "x.tbz2" hold "x.tar".
QString itemNameOf(const QString& archiveName) {
    QString name = QFileInfo(archiveName).fileName();
    if (name.isEmpty()) return QStringLiteral("unknown");
    // Whatever follows the last dot is dropped, not only ".bz2": "x.tbz2" splits at the dot into
    // "x" and ".tbz2", giving "x" + ".tar" = "x.tar". A name with no dot is kept whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return name;
    const QString extension = name.mid(dot);
    name.truncate(dot);
    if (extension.compare(QStringLiteral(".tbz"), Qt::CaseInsensitive) == 0 ||
        extension.compare(QStringLiteral(".tbz2"), Qt::CaseInsensitive) == 0)
        name += QStringLiteral(".tar");
    return name;
}

}  // namespace

bool IsBzip2Signature(const uint8_t* b) {
    // The caller must supply at least 10 bytes: "BZh", a block-size digit from '1' to '9', then
    // these six bytes that open the first block.
    static const uint8_t magic[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
    return b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9' &&
           std::memcmp(b + 4, magic, 6) == 0;
}

int32_t VerifyBzip2(Stream& stream) {
    // The stream's position is put back on every path out, including exceptions, so callers can
    // probe a stream mid-read.
    const int64_t saved = stream.Position();
    int32_t result = ArcUnknown;
    try {
        stream.SetPosition(0);
        uint8_t head[10];
        if (stream.Read(head, 10) == 10 && IsBzip2Signature(head)) {
            result = ArcBzip2;
            stream.SetPosition(0);
            // Without the library nothing behind the signature can be
            // judged: that is said, not taken for damage.
            if (const QString& why = BZip2Library().Why; !why.isEmpty()) throw Exception(why);
            // Only the start is unpacked: a tar's first header, with the
            // extra headers (pax, GNU long name) that come before it.
            TBZDecompressionStream bz(stream);
            QByteArray start;
            TTarChainWalk walk;
            // The wanted prefix grows until it covers the first tar header. After 1024 bytes are
            // read, TarFirstHeaderEnd (with walk kept across passes) may ask for more, e.g. 2048
            // when a pax header comes first, and the next pass reads only the missing 1024. A
            // short read ends the loop.
            for (int64_t want = 1024; start.size() < want;) {
                const qsizetype got = start.size();
                start.resize(qsizetype(want));
                int64_t n = 0;
                qsizetype at = got;
                while (at < start.size() && (n = bz.Read(start.data() + at, start.size() - at)) > 0)
                    at += qsizetype(n);
                start.truncate(at);
                if (at < want) break;
                want = TarFirstHeaderEnd(start, walk);
            }
            MemoryStream content(start);
            if (VerifyTar(content) == ArcTar) result = ArcBzippedTar;
        }
    } catch (const EBZip2Error&) {
        // Only raised behind the signature: a damaged start is still bzip2,
        // whose test and extraction report the damage.
    } catch (const StreamFilerError&) {
        // A read failure before the signature matched means the stream is not bzip2, so ArcUnknown
        // is returned instead of an error; after a match the failure is rethrown.
        if (result == ArcUnknown) {
            stream.SetPosition(saved);
            return ArcUnknown;
        }
        stream.SetPosition(saved);
        throw;
    } catch (...) {
        stream.SetPosition(saved);
        throw;
    }
    stream.SetPosition(saved);
    return result;
}

TArcBzip2Archive::TArcBzip2Archive(const QString& fileName, uint16_t mode)
    : TArcPackedArchive(fileName, mode) {}

TArcBzip2Archive::TArcBzip2Archive(Stream* stream, const QString& archiveName)
    : TArcPackedArchive(stream, archiveName) {}

void TArcBzip2Archive::decompressTo(Stream& target) {
    // Each call rewinds the packed stream, so every pass unpacks from its first byte.
    CountPackedPass();
    Stream& packed = PackedStream();
    packed.SetPosition(0);
    TBZDecompressionStream bz(packed);
    std::vector<char> block(kDecompressBlock);
    for (int64_t n; (n = bz.Read(block.data(), kDecompressBlock)) > 0;)
        target.WriteBuffer(block.data(), n);
}

void TArcBzip2Archive::compressInto(Stream& source, Stream& built) {
    // Finish must run after the last write, or the final block never reaches built.
    TBZCompressionStream bz(8, built);
    std::vector<char> block(kDecompressBlock);
    for (int64_t n; (n = source.Read(block.data(), kDecompressBlock)) > 0;)
        bz.WriteBuffer(block.data(), n);
    bz.Finish();
}

std::unique_ptr<TArcArchiveItem> TArcBzip2Archive::CreateItem(const QString& fileName) {
    // In tar mode new items belong to the tar, so the call goes to the tar base class.
    if (TarMode()) {
        SwitchToTar();
        return TArcTarArchive::CreateItem(fileName);
    }
    auto item = std::make_unique<TArcBzip2Item>();
    item->DiskFileName = ResolveDiskName(fileName);
    item->SetFileName(FixName(fileName));
    return item;
}

void TArcBzip2Archive::LoadArchive() {
    // An empty or unsized packed file loads with no items. In tar mode the tar stream is emptied
    // before the whole archive is unpacked into it.
    SwitchToPacked();
    const int64_t size = PackedStream().Size();
    if (size <= 0) return;
    if (TarMode()) {
        TArcVirtualMemoryStream& tar = TarStream();
        tar.SwapFileDirectory = TempDirectory;
        tar.SetSize(0);
        tar.SetPosition(0);
        decompressTo(tar);
        SwitchToTar();
        TArcTarArchive::LoadArchive();
        return;
    }
    auto item = std::make_unique<TArcBzip2Item>();
    item->Action = iaNone;
    item->SetFileName(itemNameOf(ArchiveName));
    item->DiskFileName = item->GetFileName();
    item->SetCompressedSize(uint64_t(size));
    // Bzip2 stores no size: it is found by unpacking, which finds damage
    // before anything is compared.
    item->SetUncompressedSize(uint64_t(UnpackedSize([this](Stream& sink) { decompressTo(sink); })));
    ItemList().Add(std::move(item));
    bool abort = false;
    // The abort flag is not checked here; loading has already finished.
    DoArchiveProgress(100, abort);
    IsDirty = false;
}

void TArcBzip2Archive::ExtractItemToStreamAt(int index, Stream& stream) {
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::ExtractItemToStreamAt(index, stream);
        return;
    }
    decompressTo(stream);
}

void TArcBzip2Archive::ExtractItemAt(int index, const QString& fileName) {
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::ExtractItemAt(index, fileName);
        return;
    }
    // The target is committed only after the whole item is unpacked. A user abort marks the
    // archive StatusInvalid before the exception travels on.
    try {
        TReplacingFile target(fileName);
        decompressTo(target.Data());
        target.Commit();
    } catch (const EArcUserAbort&) {
        Status = StatusInvalid;
        throw;
    }
}

void TArcBzip2Archive::TestItemAt(int index) {
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::TestItemAt(index);
        return;
    }
    // The signature is checked again, then the whole item is unpacked into a sink that keeps
    // nothing, so any damage surfaces as an exception.
    const int32_t type = VerifyBzip2(PackedStream());
    if (type != ArcBzip2 && type != ArcBzippedTar) throw EArcGzipInvalid();
    TArcBitBucketStream sink(1024);
    decompressTo(sink);
}

void TArcBzip2Archive::SaveArchive() {
    // The packed result is built aside, swapping to TempDirectory, and replaces the packed content
    // only once complete.
    TArcVirtualMemoryStream built;
    built.SwapFileDirectory = TempDirectory;
    if (TarMode()) {
        SwitchToTar();
        TArcTarArchive::SaveArchive();
        TArcVirtualMemoryStream& tar = TarStream();
        tar.SetPosition(0);
        compressInto(tar, built);
        ReplacePackedContent(built);
        return;
    }
    SwitchToPacked();
    TArcArchiveItem* chosen = nullptr;
    // Only the first item with one of these actions is stored; items with any other action are
    // passed over.
    for (int i = 0; i < GetCount() && !chosen; ++i) {
        switch (ItemList().Items(i)->Action) {
            case iaNone:
            case iaMove:
            case iaAdd:
            case iaFreshen:
            case iaReplace:
            case iaStreamAdd:
                chosen = ItemList().Items(i);
                break;
            default:
                break;
        }
    }
    // iaNone and iaMove keep the packed content as it is, with nothing packed again.
    if (chosen && chosen->Action != iaNone && chosen->Action != iaMove) {
        CurrentItem = chosen;
        if (chosen->Action == iaStreamAdd) {
            // InStream, when set, takes precedence over the item's own SourceStream.
            Stream* source = InStream ? InStream : chosen->SourceStream.get();
            if (!source) throw EArcBadStream();
            source->SetPosition(0);
            compressInto(*source, built);
        } else {
            FileStream file(ResolveDiskName(chosen->DiskFileName), fmOpenRead | fmShareDenyWrite);
            compressInto(file, built);
        }
        ReplacePackedContent(built);
    }
    // Settled like every other format, so a later save never compresses a
    // stale source again.
    SettleActions();
    bool abort = false;
    DoArchiveSaveProgress(100, abort);
    DoArchiveProgress(100, abort);
}

}  // namespace tandex::archive
