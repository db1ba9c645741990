/*
 * Works out which archive format a file or stream holds. It takes the type from the caller or from
 * the name's last extension, then confirms it with that format's header test on the content. Each
 * test runs through a wrapper that puts the stream back where it was, so tests can run one after
 * another on the same stream. In the wrapper a short read means "not this type", while other
 * failures still propagate.
 */
#include "archive/archive_detection.h"

#include "archive/bzip2_archive.h"
#include "archive/gzip_archive.h"
#include "archive/tar_items.h"
#include "archive/zip_records.h"
#include "config/local_names.h"

#include <QFileInfo>

namespace tandex::archive {

namespace {

// Only the text after the last dot of the bare file name counts. "backup.tar.gz" gives ".GZ" and
// so ArcGzip, not ArcGzippedTar. A name with no dot, or with a dot only in a folder, gives
// ArcUnknown.
TArchiveType typeOfExtension(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return ArcUnknown;
    QString extension = name.mid(dot);
    // Upper-cases ASCII letters only, so ".zip" and ".Zip" both match ".ZIP"; other letters are
    // left alone.
    for (QChar& c : extension)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    static const struct {
        const char16_t* extension;
        TArchiveType type;
    } table[] = {
        {u".ZIP", ArcZip}, {u".JAR", ArcZip},         {u".EXE", ArcSelfExtractingZip},
        {u".TAR", ArcTar}, {u".GZ", ArcGzip},         {u".TGZ", ArcGzippedTar},
        {u".CAB", ArcCab}, {u".BZ2", ArcBzip2},       {u".TBZ", ArcBzippedTar},
    };
    for (const auto& entry : table)
        if (extension == QStringView(entry.extension)) return entry.type;
    return ArcUnknown;
}

// A short stream is simply not of the type; the tests that read whole
// headers signal that with the stream's read error.
template <typename Test>
TArchiveType guarded(Stream& stream, Test test) {
    // Every way out (a result, a filer error or any other exception) restores the saved position,
    // so the next test starts from the same place.
    const int64_t saved = stream.Position();
    try {
        const TArchiveType type = TArchiveType(test(stream));
        stream.SetPosition(saved);
        return type;
    } catch (const StreamFilerError&) {
        stream.SetPosition(saved);
        return ArcUnknown;
    } catch (...) {
        stream.SetPosition(saved);
        throw;
    }
}

// Runs the one header test that belongs to a type; types without a test give ArcUnknown. Both gzip
// types share one test and both bzip2 types another, so the type returned is whatever that test
// reports.
TArchiveType contentTest(Stream& stream, TArchiveType type) {
    switch (type) {
        case ArcZip:
            return guarded(stream, [](Stream& s) { return VerifyZip(s); });
        case ArcSelfExtractingZip:
            return guarded(stream, [](Stream& s) { return VerifySelfExtractingZip(s); });
        case ArcTar:
            return guarded(stream, [](Stream& s) {
                // The tar test reads from the start of the stream, not the current position;
                // guarded restores the position afterwards.
                s.SetPosition(0);
                return VerifyTar(s);
            });
        case ArcGzip:
        case ArcGzippedTar:
            return guarded(stream, [](Stream& s) { return VerifyGzip(s); });
        case ArcCab:
            // Not wrapped: IsCabinet restores the position itself and turns stream errors into
            // ArcUnknown.
            return IsCabinet(stream);
        case ArcBzip2:
        case ArcBzippedTar:
            return guarded(stream, [](Stream& s) { return VerifyBzip2(s); });
        default:
            return ArcUnknown;
    }
}

// Little-endian 32-bit read: bytes 2C 01 00 00 give 300.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TArchiveType DetectArchiveTypeByContent(Stream& stream) {
    // Order matters: the self-extracting zip test runs before the plain zip one, and the first
    // type found wins.
    for (TArchiveType type : {ArcSelfExtractingZip, ArcZip, ArcTar, ArcGzip, ArcBzip2, ArcCab}) {
        const TArchiveType found = contentTest(stream, type);
        if (found != ArcUnknown) return found;
    }
    return ArcUnknown;
}

TArchiveType DetectArchiveTypeByName(const QString& fileName, TArchiveType assumedType) {
    TArchiveType type = assumedType == ArcUnknown ? typeOfExtension(fileName) : assumedType;
    struct stat st;
    // A missing, non-regular or empty file is not read; the name-based guess is returned as it is.
    if (!config::LocalStat(fileName, st) || !S_ISREG(st.st_mode) || st.st_size <= 0) return type;
    FileStream file(fileName, fmOpenRead | fmShareDenyNone);
    // All content tests run only when neither the caller nor the name gave a type.
    if (type == ArcUnknown) return DetectArchiveTypeByContent(file);
    // A spanned zip is taken on the caller's word, with no content test.
    if (type == ArcSpannedZip) return type;
    // A named type whose test fails gives ArcUnknown; no other type is tried.
    return contentTest(file, type);
}

TArchiveType IsCabinet(Stream& stream) {
    const int64_t saved = stream.Position();
    uint8_t h[36];
    TArchiveType result = ArcUnknown;
    try {
        stream.SetPosition(0);
        // Signature, zero reserved words, a cabinet at least as long as its
        // header, the file list inside it, and format version 1.3.
        if (stream.Read(h, sizeof h) == sizeof h && h[0] == 'M' && h[1] == 'S' && h[2] == 'C' &&
            h[3] == 'F' && le32(h + 4) == 0 && le32(h + 12) == 0 && le32(h + 8) >= sizeof h &&
            le32(h + 16) < le32(h + 8) && h[24] == 3 && h[25] == 1)
            result = ArcCab;
    } catch (const StreamError&) {
        result = ArcUnknown;
    }
    // Restored whether the header matched, did not match or raised a stream error.
    stream.SetPosition(saved);
    return result;
}

}  // namespace tandex::archive
