// The adapters between the library's streams and Debian's bzip2, liblzma
// and WavPack. Every library call stays in this file, so the rest of the
// archive library sees only streams and the library's own exceptions.
//
// Errors thrown by our streams must never unwind through the C libraries:
// the WavPack callbacks catch them, report failure to the library, and the
// routine rethrows once the library call has returned.

#include "archive/codec_adapters.h"

#include "archive/codec_libraries.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace tandex::archive {

namespace {

// What a bzip2 library result means, in the words the user reads: the
// format and the cause, with the library's number for a fault of its own.
// Memory the library could not have is said as such.
QString errorText(int code) {
    // BZ_MEM_ERROR throws std::bad_alloc instead of returning text, so a caller that wraps the
    // result in its own exception raises a memory failure instead. Every other code returns a
    // message, and a code not listed keeps its number, e.g. -9 gives "Bzip2 library error -9".
    switch (code) {
        case BZ_MEM_ERROR:
            throw std::bad_alloc();
        case BZ_DATA_ERROR:
            return QStringLiteral("Invalid Bzip2 - the data is damaged");
        case BZ_DATA_ERROR_MAGIC:
            return QStringLiteral("Invalid Bzip2 - the data is not bzip2 data");
        case BZ_UNEXPECTED_EOF:
            return QStringLiteral("Invalid Bzip2 - the data ends before the end of its stream");
        default:
            return QStringLiteral("Bzip2 library error %1").arg(code);
    }
}

// The one message for every call that this stream's direction does not allow: reading a
// compressor, writing a decompressor, or any seek outside the forms each Seek accepts.
const QString kInvalidOp = QStringLiteral("Invalid stream operation");

}  // namespace

// ------------------------------------------------------------------ bzip2

TCustomBZip2Stream::TCustomBZip2Stream(Stream& inner)
    : inner_(inner), innerPosition_(inner.Position()), buffer_(kBufferSize) {}

// The library's Why is checked before any routine is called, because a library that failed to open
// leaves its routine pointers null. The block size index is clamped into 0..8 and raised by one
// into bzip2's 1..9, so -3 becomes 1 and 12 becomes 9. The two zeros are bzip2's verbosity and
// work factor, the latter meaning the library's default.
TBZCompressionStream::TBZCompressionStream(int blockSizeIndex, Stream& destination)
    : TCustomBZip2Stream(destination) {
    if (const QString& why = BZip2Library().Why; !why.isEmpty()) throw EBZCompressionError(why);
    const int rc = BZip2Library().CompressInit(&bz_, std::clamp(blockSizeIndex, 0, 8) + 1, 0, 0);
    if (rc < 0) throw EBZCompressionError(errorText(rc));
    // Finish tests this flag, so the destructor's call to it does no work unless the library
    // accepted this stream.
    initialized_ = true;
    // The output window starts as the whole buffer; flushOutput resets it to the same after each
    // write to the inner stream.
    bz_.next_out = buffer_.data();
    bz_.avail_out = kBufferSize;
}

TBZCompressionStream::~TBZCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // The destination failed while the stream was being abandoned;
        // whoever wants to know calls Finish.
    }
    // The library state is released only after Finish has flushed, because ending first would drop
    // the compressed bytes still held in the library and in buffer_.
    if (initialized_) BZip2Library().CompressEnd(&bz_);
}

// The inner stream is moved back to where this stream last left it, since other code may move that
// shared stream between calls. Then count bytes go out, and the output window is reset to the
// whole buffer for the next round.
void TBZCompressionStream::flushOutput(int64_t count) {
    if (inner_.Position() != innerPosition_) inner_.SetPosition(innerPosition_);
    inner_.WriteBuffer(buffer_.data(), count);
    innerPosition_ = inner_.Position();
    bz_.next_out = buffer_.data();
    bz_.avail_out = kBufferSize;
}

int64_t TBZCompressionStream::Read(void*, int64_t) {
    throw EBZCompressionError(kInvalidOp);
}

// Input is fed in chunks of at most 1<<30 bytes because avail_in is an unsigned int, so a 3 GiB
// write takes three chunks. Each chunk is compressed with BZ_RUN until the library has taken all
// of it, and the full output buffer is written out whenever it fills. The result is always count
// unless an error is raised.
int64_t TBZCompressionStream::Write(const void* buffer, int64_t count) {
    if (finished_) throw EBZCompressionError(kInvalidOp);
    const char* in = static_cast<const char*>(buffer);
    int64_t left = count;
    while (left > 0) {
        const unsigned int chunk = static_cast<unsigned int>(std::min<int64_t>(left, 1 << 30));
        // next_in is a non-const char* in bz_stream; the library only reads through it.
        bz_.next_in = const_cast<char*>(in);
        bz_.avail_in = chunk;
        while (bz_.avail_in > 0) {
            const int rc = BZip2Library().Compress(&bz_, BZ_RUN);
            if (rc < 0) throw EBZCompressionError(errorText(rc));
            if (bz_.avail_out == 0) flushOutput(kBufferSize);
            Progress();
        }
        in += chunk;
        left -= chunk;
    }
    return count;
}

// finished_ is set before the loop, so a failure inside it is not retried by the destructor's
// call. BZ_FINISH is repeated until the library answers BZ_STREAM_END, flushing every time the
// buffer fills. The last flush writes only the filled part: with avail_out at 60000 that is 65536
// - 60000 = 5536 bytes.
void TBZCompressionStream::Finish() {
    if (!initialized_ || finished_) return;
    finished_ = true;
    bz_.avail_in = 0;
    for (;;) {
        const int rc = BZip2Library().Compress(&bz_, BZ_FINISH);
        if (rc < 0) throw EBZCompressionError(errorText(rc));
        if (rc == BZ_STREAM_END) break;
        if (bz_.avail_out == 0) flushOutput(kBufferSize);
    }
    flushOutput(kBufferSize - bz_.avail_out);
}

// The result is the count of uncompressed bytes taken in so far, built from the library's two
// 32-bit halves. For example, hi 1 and lo 5 give 4294967301.
int64_t TBZCompressionStream::Seek(int64_t offset, int origin) {
    if (offset == 0 && origin == soCurrent)
        return (int64_t(bz_.total_in_hi32) << 32) | bz_.total_in_lo32;
    throw EBZCompressionError(kInvalidOp);
}

// startPosition_ keeps where the source stood at creation; Seek to 0 returns the source there.
TBZDecompressionStream::TBZDecompressionStream(Stream& source)
    : TCustomBZip2Stream(source), startPosition_(innerPosition_) {
    init();
}

TBZDecompressionStream::~TBZDecompressionStream() {
    end();
}

// bz_ is zeroed first. bzip2 takes null allocator fields as its default allocators, and this also
// drops any old next_in. nextStreamFollows therefore saves pending input before calling this. The
// two zeros are bzip2's verbosity and its "small" flag.
void TBZDecompressionStream::init() {
    bz_ = bz_stream{};
    if (const QString& why = BZip2Library().Why; !why.isEmpty()) throw EBZDecompressionError(why);
    const int rc = BZip2Library().DecompressInit(&bz_, 0, 0);
    if (rc < 0) throw EBZDecompressionError(errorText(rc));
    initialized_ = true;
}

// Calling this twice is harmless because of initialized_. That is why Seek and nextStreamFollows
// can end the state and re-init it, and the destructor can still call this.
void TBZDecompressionStream::end() {
    if (initialized_) BZip2Library().DecompressEnd(&bz_);
    initialized_ = false;
}

int64_t TBZDecompressionStream::fill() {
    // Unread input moves to the front so that a stream's "BZh" can be
    // inspected across a buffer boundary.
    if (bz_.avail_in > 0 && bz_.next_in != buffer_.data())
        std::memmove(buffer_.data(), bz_.next_in, bz_.avail_in);
    // New bytes are read into the room after any bytes kept at the front. With 3 bytes kept, up to
    // 65533 are asked for. The result is what the source gave, 0 once it is exhausted.
    bz_.next_in = buffer_.data();
    // The inner stream is moved back to where this stream left it, since other code may have moved
    // it.
    if (inner_.Position() != innerPosition_) inner_.SetPosition(innerPosition_);
    const int64_t got = inner_.Read(buffer_.data() + bz_.avail_in, kBufferSize - bz_.avail_in);
    innerPosition_ = inner_.Position();
    bz_.avail_in += static_cast<unsigned int>(got);
    return got;
}

// Bytes are read until at least four are buffered or the source ends. A match needs "BZh" followed
// by a level digit '1'..'9'. bzip2 stops at each BZ_STREAM_END, so on a match the library state is
// rebuilt. The pending pointer is restored after init has zeroed bz_; it points into buffer_,
// which init does not touch. When the test fails, the remaining bytes stay unread and reading ends
// there.
bool TBZDecompressionStream::nextStreamFollows() {
    while (bz_.avail_in < 4 && fill() > 0) {
    }
    if (bz_.avail_in < 4 || std::memcmp(bz_.next_in, "BZh", 3) != 0) return false;
    const char level = bz_.next_in[3];
    if (level < '1' || level > '9') return false;
    char* pending = bz_.next_in;
    const unsigned int pendingCount = bz_.avail_in;
    end();
    init();
    bz_.next_in = pending;
    bz_.avail_in = pendingCount;
    return true;
}

// The loop decodes until count bytes are out or the last stream has ended. The output window is
// capped at 1<<30 bytes for the unsigned avail_out. produced grows by what the library wrote into
// the window. A result shorter than count therefore comes only at the end, and every later call
// returns 0.
int64_t TBZDecompressionStream::Read(void* buffer, int64_t count) {
    char* out = static_cast<char*>(buffer);
    int64_t produced = 0;
    while (produced < count && !atEnd_) {
        // Input that runs out before the stream's end marker is a cut or
        // damaged file, not an end: what came out so far is not the data.
        if (bz_.avail_in == 0 && fill() == 0) throw EBZDecompressionError(errorText(BZ_UNEXPECTED_EOF));
        bz_.next_out = out + produced;
        const unsigned int room =
            static_cast<unsigned int>(std::min<int64_t>(count - produced, 1 << 30));
        bz_.avail_out = room;
        const int rc = BZip2Library().Decompress(&bz_);
        produced += room - bz_.avail_out;
        if (rc < 0) throw EBZDecompressionError(errorText(rc));
        Progress();
        if (rc == BZ_STREAM_END && !nextStreamFollows()) atEnd_ = true;
    }
    total_ += produced;
    return produced;
}

int64_t TBZDecompressionStream::Write(const void*, int64_t) {
    throw EBZDecompressionError(kInvalidOp);
}

// A seek to 0 rebuilds the library state, clears the counters and moves the source back to
// startPosition_. Other accepted forms are a relative offset of zero or more, or an absolute
// offset at or past total_. These are reached by decoding and discarding in steps of at most 8192
// bytes. For example, at total_ 1000, Seek(5000, soBeginning) skips 4000. At the data's end the
// skip stops short, and the returned total_ is less than asked. Any other backward move raises.
int64_t TBZDecompressionStream::Seek(int64_t offset, int origin) {
    int64_t skip = -1;
    if (origin == soBeginning && offset == 0) {
        end();
        init();
        atEnd_ = false;
        total_ = 0;
        innerPosition_ = startPosition_;
        inner_.SetPosition(startPosition_);
        return 0;
    }
    if (origin == soCurrent && offset >= 0) skip = offset;
    if (origin == soBeginning && offset > total_) skip = offset - total_;
    if (origin == soBeginning && offset == total_) skip = 0;
    if (skip < 0) throw EBZDecompressionError(kInvalidOp);
    char scratch[8192];
    while (skip > 0) {
        const int64_t got = Read(scratch, std::min<int64_t>(skip, sizeof scratch));
        if (got == 0) break;
        skip -= got;
    }
    return total_;
}

// ------------------------------------------------------------------- LZMA

QString LzmaErrorText(int code) {
    // Each listed code has its fixed message. Any other keeps its number, e.g. 13 gives "Unknown
    // LZMA error (13)".
    switch (code) {
        case 1: return QStringLiteral("LZMA Data Error.");
        case 2: return QStringLiteral("LZMA Memory Error.");
        case 3: return QStringLiteral("LZMA CRC Error.");
        case 4: return QStringLiteral("LZMA \"Unsupported\" Error.");
        case 5: return QStringLiteral("LZMA Parameter Error.");
        case 6: return QStringLiteral("LZMA Input EOF Error.");
        case 7: return QStringLiteral("LZMA Output EOF Error.");
        case 8: return QStringLiteral("LZMA Read Error.");
        case 9: return QStringLiteral("LZMA Write Error.");
        case 10: return QStringLiteral("LZMA Progress Error.");
        case 11: return QStringLiteral("LZMA \"Fail\" Error.");
        case 12: return QStringLiteral("LZMA Thread Error.");
        case 16: return QStringLiteral("LZMA Archive Error.");
        case 17: return QStringLiteral("LZMA \"No Archive\" Error.");
        default: return QStringLiteral("Unknown LZMA error (%1)").arg(code);
    }
}

// It always throws; the header declares it [[noreturn]].
void RaiseLzmaError(int code) {
    throw EArcLZMAException(LzmaErrorText(code));
}

namespace {

// liblzma's answers in the result codes that LZMA decoders report.
int lzmaResultCode(lzma_ret rc) {
    // Both of liblzma's success answers map to 0, so callers test only for nonzero. Any answer not
    // listed becomes 11.
    switch (rc) {
        case LZMA_OK:
        case LZMA_STREAM_END: return 0;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR: return 2;
        case LZMA_OPTIONS_ERROR:
        case LZMA_FORMAT_ERROR: return 4;
        case LZMA_PROG_ERROR: return 5;
        case LZMA_DATA_ERROR:
        case LZMA_BUF_ERROR: return 1;
        default: return 11;
    }
}

// Used as a unique_ptr deleter, so the decoder's memory is released on every way out of
// DecompressLzma, including exceptions thrown by the destination.
struct LzmaStreamEnd {
    void operator()(lzma_stream* s) const { LzmaLibrary().End(s); }
};

}  // namespace

void DecompressLzma(const uint8_t* properties, int propertiesSize, Stream& source,
                    uint64_t unpackedSize, Stream& destination, uint64_t maxOutput) {
    // The properties: one byte of lc, lp, pb and the 32-bit dictionary size.
    if (const QString& why = LzmaLibrary().Why; !why.isEmpty()) throw EArcLZMAException(why);
    // The first byte packs three values and must be below 9*5*5 = 225. Fewer than five property
    // bytes or a byte out of range both raise code 4.
    if (propertiesSize < 5 || properties[0] >= 9 * 5 * 5) RaiseLzmaError(4);
    lzma_options_lzma options{};
    // Worked example: a first byte of 93 gives lc = 93 % 9 = 3. Then d becomes 10, so lp = 10 % 5
    // = 0 and pb = 10 / 5 = 2.
    int d = properties[0];
    options.lc = d % 9;
    d /= 9;
    options.lp = d % 5;
    options.pb = d / 5;
    // The dictionary size is little-endian in bytes 1..4.
    uint32_t dict = uint32_t(properties[1]) | uint32_t(properties[2]) << 8 |
                    uint32_t(properties[3]) << 16 | uint32_t(properties[4]) << 24;
    const bool known = unpackedSize != kLzmaUnknownSize;
    // No match reaches further back than the output is long, so a
    // dictionary beyond that decodes the same: a hostile header cannot make
    // the decoder allocate gigabytes for a small entry.
    const uint64_t outputBound = known ? unpackedSize : maxOutput;
    // Example: a 64 MiB dictionary for a 1000-byte entry is cut to 1000, then raised to
    // LZMA_DICT_SIZE_MIN, so 4096 is used.
    options.dict_size = uint32_t(std::max<uint64_t>(std::min<uint64_t>(dict, outputBound),
                                                    LZMA_DICT_SIZE_MIN));
    // The decoder is never told the size: told, it would judge the bytes
    // after it (an entry may carry an end marker there, or anything), while
    // the entry ends where its size says. The loop below stops there.
    options.ext_flags = 0;
    options.ext_size_low = UINT32_MAX;
    options.ext_size_high = UINT32_MAX;
    // liblzma requires the filter chain to end with an LZMA_VLI_UNKNOWN entry.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                   {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream strm = LZMA_STREAM_INIT;
    if (const int rc = lzmaResultCode(LzmaLibrary().RawDecoder(&strm, filters)); rc != 0)
        RaiseLzmaError(rc);
    // The guard is taken only after the decoder was created, so End is never called on a stream
    // that RawDecoder refused.
    std::unique_ptr<lzma_stream, LzmaStreamEnd> guard(&strm);

    const uint64_t limit = known ? unpackedSize : maxOutput;
    std::vector<uint8_t> in(65536), out(65536);
    uint64_t written = 0;
    int result = 0;
    // With a known size the loop stops once that many bytes are written. With an unknown size it
    // stops at the end marker, at the end of the source, or on an error.
    while (!known || written < unpackedSize) {
        if (strm.avail_in == 0) {
            const int64_t got = source.Read(in.data(), int64_t(in.size()));
            if (got <= 0) break;
            strm.next_in = in.data();
            strm.avail_in = size_t(got);
        }
        // One byte of room past an unknown size's limit shows an overrun.
        const uint64_t room = limit - written + (known ? 0 : 1);
        strm.next_out = out.data();
        strm.avail_out = size_t(std::min<uint64_t>(out.size(), room));
        const size_t inBefore = strm.avail_in;
        const lzma_ret rc = LzmaLibrary().Code(&strm, LZMA_RUN);
        // Output is capped at limit - written, so the overrun byte is never passed to the
        // destination.
        const size_t produced = std::min<uint64_t>(strm.next_out - out.data(), limit - written);
        destination.WriteBuffer(out.data(), int64_t(produced));
        written += produced;
        // More decoded than written can only happen with an unknown size; it raises code 7.
        if (!known && produced < size_t(strm.next_out - out.data())) {
            result = 7;
            break;
        }
        if (rc == LZMA_STREAM_END) break;
        if (rc != LZMA_OK) {
            result = lzmaResultCode(rc);
            break;
        }
        // Without this test, a decoder that neither consumes input nor produces output would loop
        // forever; such a stall is reported as a data error (code 1).
        if (produced == 0 && strm.avail_in == inBefore && strm.avail_in > 0) {
            result = 1;
            break;
        }
    }
    if (result != 0) RaiseLzmaError(result);
}

// ---------------------------------------------------------------- WavPack

namespace {

// The state the WavPack callbacks share: the source, at most one byte handed back through
// push-back, and the first exception a callback caught, which is rethrown after the library call
// returns.
struct WavPackReaderContext {
    Stream* Source = nullptr;
    bool HasPushedBack = false;
    uint8_t PushedBack = 0;
    std::exception_ptr Error;
};

// id is the context pointer that DecompressWavPack passed to the library's open call.
WavPackReaderContext& ctx(void* id) {
    return *static_cast<WavPackReaderContext*>(id);
}

// A pushed-back byte is delivered first and the rest comes from the source. If the source throws,
// the exception is kept and the bytes already delivered are returned. For example, a pushed byte
// followed by a failing read returns 1. A count of 0 or less returns 0 and leaves the pushed byte
// in place.
int32_t wvRead(void* id, void* data, int32_t count) {
    WavPackReaderContext& c = ctx(id);
    if (count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(data);
    int32_t done = 0;
    if (c.HasPushedBack) {
        *out++ = c.PushedBack;
        c.HasPushedBack = false;
        done = 1;
    }
    try {
        done += int32_t(c.Source->Read(out, count - done));
    } catch (...) {
        c.Error = std::current_exception();
    }
    return done;
}

// It reports 0 bytes written.
int32_t wvWrite(void*, void*, int32_t) {
    return 0;  // the entry is only ever read
}

// With a byte pushed back, the source already stands one byte past the reader's logical position,
// so one is subtracted. On failure the exception is kept and -1 is returned.
int64_t wvGetPos(void* id) {
    WavPackReaderContext& c = ctx(id);
    try {
        return c.Source->Position() - (c.HasPushedBack ? 1 : 0);
    } catch (...) {
        c.Error = std::current_exception();
        return -1;
    }
}

// Any absolute move discards the pushed-back byte.
int wvSetPosAbs(void* id, int64_t pos) {
    WavPackReaderContext& c = ctx(id);
    c.HasPushedBack = false;
    try {
        c.Source->SetPosition(pos);
        return 0;
    } catch (...) {
        return -1;
    }
}

// With a byte pushed back, the reader's logical position is one before the source's, so a relative
// move is shortened by one. For example, delta 10 moves the source 9. The C seek modes map onto
// the library's origins, and any mode other than SEEK_SET and SEEK_END counts as current.
int wvSetPosRel(void* id, int64_t delta, int mode) {
    WavPackReaderContext& c = ctx(id);
    if (mode == SEEK_CUR && c.HasPushedBack) --delta;
    c.HasPushedBack = false;
    const int origin = mode == SEEK_SET ? soBeginning : mode == SEEK_END ? soEnd : soCurrent;
    try {
        c.Source->Seek(delta, origin);
        return 0;
    } catch (...) {
        return -1;
    }
}

// Only one byte is held, and a second push replaces it. The byte is returned, as ungetc does.
int wvPushBack(void* id, int byte) {
    WavPackReaderContext& c = ctx(id);
    c.HasPushedBack = true;
    c.PushedBack = uint8_t(byte);
    return byte;
}

// A source that cannot give its size reports 0.
int64_t wvLength(void* id) {
    try {
        return ctx(id).Source->Size();
    } catch (...) {
        return 0;
    }
}

int wvCanSeek(void*) {
    return 1;
}

// Fills the reader table's last two slots. It does nothing and reports 0.
int wvNothing(void*) {
    return 0;
}

struct WavPackClose {
    void operator()(WavpackContext* w) const { WavPackLibrary().CloseFile(w); }
};

// Writes to the destination, never past maxOutput bytes in all; false
// once the limit is reached.
class BoundedSink {
public:
    // Put writes the smaller of count and what the limit leaves. With 10 left, Put of 25 bytes
    // writes 10 and returns false. After that, every nonempty Put returns false and a Put of 0
    // bytes returns true.
    BoundedSink(Stream& target, int64_t limit) : target_(target), left_(limit) {}
    bool Put(const void* data, int64_t count) {
        const int64_t n = std::min(count, left_);
        target_.WriteBuffer(data, n);
        left_ -= n;
        return n == count;
    }

private:
    Stream& target_;
    int64_t left_;
};

}  // namespace

void DecompressWavPack(Stream& source, Stream& destination, int64_t maxOutput) {
    if (const QString& why = WavPackLibrary().Why; !why.isEmpty()) throw Exception(why);
    WavPackReaderContext context;
    context.Source = &source;
    // The callbacks are matched to WavpackStreamReader64's fields by position, so this order must
    // follow the struct's.
    WavpackStreamReader64 reader{wvRead,    wvWrite,   wvGetPos, wvSetPosAbs, wvSetPosRel,
                                 wvPushBack, wvLength, wvCanSeek, wvNothing,  wvNothing};
    // The library's message goes into this buffer. Setting error[80] to zero before it is read
    // guarantees the text ends within the array.
    char error[81] = {};
    std::unique_ptr<WavpackContext, WavPackClose> wpc(
        WavPackLibrary().OpenFileInputEx64(&reader, &context, nullptr, error, OPEN_WRAPPER, 0));
    // An exception caught by a callback is rethrown before the result is judged; the unique_ptr
    // closes any context that was opened.
    if (context.Error) std::rethrow_exception(context.Error);
    if (!wpc) {
        error[80] = 0;
        throw Exception(QStringLiteral("WavPack decompression failed: ") +
                        QString::fromLatin1(error));
    }
    BoundedSink sink(destination, maxOutput);
    // Writes the wrapper bytes the library holds and frees them. It returns false only when the
    // output limit cut them short; with none pending it returns true.
    auto flushWrapper = [&]() {
        const uint32_t n = WavPackLibrary().GetWrapperBytes(wpc.get());
        const bool more = n == 0 || sink.Put(WavPackLibrary().GetWrapperData(wpc.get()), n);
        if (n > 0) WavPackLibrary().FreeWrapper(wpc.get());
        return more;
    };
    // The wave header comes before the samples. A limit already reached ends the decoding without
    // error.
    if (!flushWrapper()) return;

    // A channel count below 1 is raised to 1 and bytes per sample are clamped into 1..4, so
    // frameBytes is at least 1 and at most 4 per channel.
    const int channels = std::max(1, WavPackLibrary().GetNumChannels(wpc.get()));
    const int bytesPerSample = std::clamp(WavPackLibrary().GetBytesPerSample(wpc.get()), 1, 4);
    constexpr int64_t kOutSize = 262144;
    const int64_t frameBytes = int64_t(channels) * bytesPerSample;
    // perPass is frames per library call. Stereo 16-bit gives frameBytes 4, and 262144/4 = 65536
    // is clamped to 4096. The output buffer holds at least one frame, and samples holds one int32
    // per channel for each frame.
    const int64_t perPass = std::clamp<int64_t>(kOutSize / frameBytes, 1, 4096);
    std::vector<uint8_t> out(size_t(std::max(kOutSize, frameBytes)));
    std::vector<int32_t> samples(size_t(perPass * channels));
    int64_t used = 0;
    for (;;) {
        // fit is the number of whole frames that still fit in out. The flush below leaves room for
        // at least one, so fit is never 0 here. For example, 4-byte frames with 245760 bytes used
        // still fit 4096.
        const int64_t fit = std::min<int64_t>(perPass, (int64_t(out.size()) - used) / frameBytes);
        const uint32_t got = WavPackLibrary().UnpackSamples(wpc.get(), samples.data(), uint32_t(fit));
        if (context.Error) std::rethrow_exception(context.Error);
        for (int64_t i = 0; i < int64_t(got) * channels; ++i) {
            const int32_t v = samples[size_t(i)];
            // 8-bit samples are moved from signed to unsigned by adding 128, so -128..127 becomes
            // 0..255. Wider samples go out as their low bytes, little-endian; 16-bit -2 becomes FE
            // FF.
            if (bytesPerSample == 1) {
                out[size_t(used++)] = uint8_t(v + 128);
            } else {
                for (int b = 0; b < bytesPerSample; ++b)
                    out[size_t(used++)] = uint8_t(uint32_t(v) >> (8 * b));
            }
        }
        // The buffer is written out when decoding is done or when another frame would not fit. A
        // limit reached there ends the output without error.
        if (got == 0 || int64_t(out.size()) - used < frameBytes) {
            if (!sink.Put(out.data(), used)) return;
            used = 0;
        }
        if (got == 0) break;
    }
    // The trailer of the wave file comes after the last samples.
    while (WavPackLibrary().GetWrapperBytes(wpc.get()) > 0) {
        if (!flushWrapper()) return;
        WavPackLibrary().UnpackSamples(wpc.get(), samples.data(), 1);
    }
}

}  // namespace tandex::archive
