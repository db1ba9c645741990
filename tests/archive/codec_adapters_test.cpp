/*
 * Tests the codec adapters: the bzip2 compression and decompression streams, the LZMA and WavPack
 * decode functions, and the errors each one raises. Inputs come from the bzip2, 7z and wavpack
 * tools, from zip entries in the peer test data, and from a WAVE file built here. Each result is
 * compared with what the reference tool produces or with the CRC and size that the zip stores. The
 * 7z and wavpack tests are skipped when the tool call does not succeed.
 */
#include "archive/codec_adapters.h"
#include "archive/tar_archive.h"

#include "codec_test_support.h"

#include <QTemporaryDir>

using namespace codec_test;

namespace {

// Memory is read only after the compression stream is destroyed at the closing brace, which
// completes the stream; empty input writes nothing yet still yields a whole stream.
QByteArray ourBzip2(const QByteArray& in) {
    MemoryStream out;
    {
        TBZCompressionStream bz(8, out);
        if (!in.isEmpty()) bz.WriteBuffer(in.constData(), in.size());
    }
    return out.Memory();
}

// Reads piece bytes at a time until Read returns zero or less, so small pieces make reads that
// cross block and stream boundaries.
QByteArray readAllBzip2(const QByteArray& bz2, int64_t piece = 65536) {
    MemoryStream src(bz2);
    TBZDecompressionStream bz(src);
    QByteArray out;
    QByteArray buf(int(piece), Qt::Uninitialized);
    for (int64_t n; (n = bz.Read(buf.data(), piece)) > 0;)
        out.append(buf.constData(), n);
    return out;
}

class CodecAdaptersTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(CodecAdaptersTest, Bzip2OutputPassesBzip2AndReadsBack) {
    const QByteArray text = textInput();
    const QByteArray empty = ourBzip2({});
    // An empty stream is 14 bytes: the 4-byte "BZh" header with its level, the 6-byte
    // end-of-stream marker and the 4-byte combined CRC.
    EXPECT_EQ(empty.size(), 14);
    // Each input must pass bzip2 -t, decode with bzip2 -dc and decode with the adapter.
    for (const QByteArray& input : {text, binaryInput(), QByteArray()}) {
        const QByteArray bz2 = ourBzip2(input);
        ASSERT_TRUE(writeFile(path("x.bz2"), bz2));
        EXPECT_EQ(runTool("bzip2", {"-t", "x.bz2"}, dir.path()), 0);
        QByteArray plain;
        ASSERT_EQ(runTool("bzip2", {"-dc", "x.bz2"}, dir.path(), &plain), 0);
        EXPECT_EQ(plain, input);
        EXPECT_EQ(readAllBzip2(bz2), input);
    }
}

TEST_F(CodecAdaptersTest, ConcatenatedBzip2StreamsDecodeWholeThenReadZero) {
    const QByteArray a = textInput().left(300000), b = binaryInput(200000);
    ASSERT_TRUE(writeFile(path("a"), a));
    ASSERT_TRUE(writeFile(path("b"), b));
    // -k keeps a and b and writes a.bz2 and b.bz2 next to them.
    ASSERT_EQ(runTool("bzip2", {"-k", "a", "b"}, dir.path()), 0);
    // Three streams in a row: two from the bzip2 tool and one from this adapter.
    const QByteArray joined = readFile(path("a.bz2")) + readFile(path("b.bz2")) + ourBzip2("tail");
    ASSERT_TRUE(writeFile(path("joined.bz2"), joined));
    QByteArray expected;
    ASSERT_EQ(runTool("bzip2", {"-dc", "joined.bz2"}, dir.path(), &expected), 0);
    EXPECT_EQ(expected, a + b + "tail");
    // With pieces of 1 or 7 bytes, the stream boundaries fall inside a read.
    for (int64_t piece : {1, 7, 65536})
        EXPECT_EQ(readAllBzip2(joined, piece), expected) << piece;

    MemoryStream src(joined);
    TBZDecompressionStream bz(src);
    QByteArray first(1000, Qt::Uninitialized);
    ASSERT_EQ(bz.Read(first.data(), 1000), 1000);
    // Seeking to 0 starts decoding again from the start, and the forward seek to 5000 skips ahead
    // by decoding; the seek back to 10 from 6000 is refused.
    EXPECT_EQ(bz.Seek(0, soBeginning), 0);
    QByteArray again(1000, Qt::Uninitialized);
    ASSERT_EQ(bz.Read(again.data(), 1000), 1000);
    EXPECT_EQ(again, first);
    EXPECT_EQ(bz.Seek(5000, soBeginning), 5000);
    ASSERT_EQ(bz.Read(again.data(), 1000), 1000);
    EXPECT_EQ(again, expected.mid(5000, 1000));
    EXPECT_THROW(bz.Seek(10, soBeginning), EBZDecompressionError);
    EXPECT_THROW(bz.Write("x", 1), EBZDecompressionError);
    // At the end of the data, Read keeps returning 0 on every further call.
    bz.Seek(expected.size(), soBeginning);
    EXPECT_EQ(bz.Read(again.data(), 1000), 0);
    EXPECT_EQ(bz.Read(again.data(), 1000), 0);  // never "error -1"
}

// The message names the format and the cause, never the library's bare
// number.
TEST_F(CodecAdaptersTest, Bzip2DamageRaisesItsCause) {
    QByteArray bz2 = ourBzip2(textInput().left(100000));
    // XOR with 0x55 changes four bits of the middle byte of the compressed data.
    bz2[bz2.size() / 2] = char(bz2[bz2.size() / 2] ^ 0x55);
    try {
        readAllBzip2(bz2);
        FAIL() << "no error";
    } catch (const EBZDecompressionError& e) {
        EXPECT_EQ(e.Message(), "Invalid Bzip2 - the data is damaged");
        EXPECT_EQ(e.Format(), "Bzip2");
    }
}

TEST_F(CodecAdaptersTest, PeerBzip2TarAndZipxEntries) {
    MemoryStream tbz(readFile(TANDEX_TEST_DATA "/peer/test_compat_bzip2_1.tbz"));
    MemoryStream tar;
    {
        // Decodes the whole peer .tbz in 60 KiB pieces into a tar image, then opens that image
        // with the tar reader.
        TBZDecompressionStream bz(tbz);
        QByteArray buf(61440, Qt::Uninitialized);
        for (int64_t n; (n = bz.Read(buf.data(), buf.size())) > 0;)
            tar.WriteBuffer(buf.constData(), n);
    }
    TArcTarArchive a(&tar, "t.tar");
    a.Load();
    ASSERT_GE(a.GetCount(), 3);
    EXPECT_EQ(a.TarItem(0)->GetFileName(), "f1");

    // Damaged on purpose: an error, or a short result, never a hang.
    for (const char* file : {"test_compat_bzip2_2.tbz"}) {
        // This peer file is damaged; any outcome but a hang or a crash passes.
        MemoryStream src(readFile(QStringLiteral(TANDEX_TEST_DATA "/peer/") + file));
        try {
            readAllBzip2(src.Memory());
        } catch (const EBZDecompressionError&) {
        }
    }

    struct Case {
        const char* file;
        quint32 crc;
        qint64 size;
    };
    for (const Case& c : {Case{"test_read_format_zip_bzip2.zipx", 0xBA8E3BAA, 912},
                          Case{"test_read_format_zip_bzip2_multi.zipx", 0x8DD7379E, 6699}}) {
        const auto entry = firstZipEntry(readFile(QStringLiteral(TANDEX_TEST_DATA "/peer/") + c.file));
        // The first entry must use zip method 12, the bzip2 method; its decoded data must match
        // the stored size and CRC.
        ASSERT_TRUE(entry && entry->method == 12);
        const QByteArray plain = readAllBzip2(entry->data);
        EXPECT_EQ(plain.size(), c.size);
        EXPECT_EQ(crcOf(plain), c.crc) << c.file;
    }
}

QByteArray lzmaDecode(const QByteArray& entryData, uint64_t size, uint64_t maxOutput = ~0ull) {
    // The method's header: version (2 bytes), properties size (2 bytes).
    const int propSize = quint8(entryData[2]) | quint8(entryData[3]) << 8;
    MemoryStream src(entryData.mid(4 + propSize));
    MemoryStream out;
    // The default maxOutput of all ones sets no practical bound.
    DecompressLzma(reinterpret_cast<const uint8_t*>(entryData.constData() + 4), propSize, src, size,
                   out, maxOutput);
    return out.Memory();
}

TEST_F(CodecAdaptersTest, LzmaEntriesOfSevenZipDecode) {
    const QByteArray input = textInput();
    ASSERT_TRUE(writeFile(path("in.txt"), input));
    // Writes a zip whose entry uses the LZMA method.
    if (runTool("7z", {"a", "-tzip", "-mm=LZMA", "l.zip", "in.txt"}, dir.path()) != 0)
        GTEST_SKIP() << "7z is not installed";
    const auto entry = firstZipEntry(readFile(path("l.zip")));
    ASSERT_TRUE(entry && entry->method == 14);
    EXPECT_EQ(lzmaDecode(entry->data, input.size()), input);
    // A known size stops there, whatever follows.
    EXPECT_EQ(lzmaDecode(entry->data + QByteArray(5000, 'z'), 1000), input.left(1000));
    // Unknown size: the end marker decides, the caller's bound holds.
    EXPECT_THROW(lzmaDecode(entry->data, kLzmaUnknownSize, 4096), EArcLZMAException);
    for (const char* file : {"test_read_format_zip_lzma.zipx", "test_read_format_zip_lzma_multi.zipx"}) {
        const auto peer = firstZipEntry(readFile(QStringLiteral(TANDEX_TEST_DATA "/peer/") + file));
        ASSERT_TRUE(peer && peer->method == 14);
        // Peer entries decode with an unknown size under a 1 MiB bound and are checked against the
        // CRC stored in the zip.
        const QByteArray plain = lzmaDecode(peer->data, kLzmaUnknownSize, 1 << 20);
        EXPECT_EQ(crcOf(plain), peer->crc) << file;
    }
}

TEST_F(CodecAdaptersTest, LzmaErrorsCarryTheirMessages) {
    // Properties that the decoder rejects, reported as its "Unsupported" error.
    const uint8_t badProps[5] = {225, 0, 0, 1, 0};
    MemoryStream src(QByteArray(10, '\0'));
    MemoryStream out;
    try {
        DecompressLzma(badProps, 5, src, 10, out, 10);
        FAIL();
    } catch (const EArcLZMAException& e) {
        EXPECT_EQ(e.Message(), "LZMA \"Unsupported\" Error.");
    }
    // A code with a name gives the quoted name; a code without one shows its number.
    EXPECT_EQ(LzmaErrorText(17), "LZMA \"No Archive\" Error.");
    EXPECT_EQ(LzmaErrorText(13), "Unknown LZMA error (13)");
    // Garbage after valid properties: a data error.
    const uint8_t props[5] = {93, 0, 0, 1, 0};
    MemoryStream garbage(randomInput(4096));
    EXPECT_THROW(DecompressLzma(props, 5, garbage, 100000, out, 100000), EArcLZMAException);
}

QByteArray waveFile(int bits, int channels, int frames) {
    // Bytes per sample, rounded up: 8 bits give 1 and 24 bits give 3.
    const int bytes = (bits + 7) / 8;
    QByteArray data;
    // The seed comes from bits and channels, so each format gets the same samples on every run.
    QRandomGenerator gen(bits * 10 + channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // Half the largest positive sample, for example 16384 for 16 bits, so the tone plus up
            // to 15 of noise stays within range.
            const qint64 range = qint64(1) << (bits - 2);
            // A tone with noise; the first stretch is silence.
            qint64 v = f < 1000 ? 0 : qint64(std::sin(f / 20.0 + c) * double(range)) + gen.bounded(16);
            // 8-bit WAVE samples are unsigned, with silence at 128.
            if (bits == 8) v += 128;
            // Writes the low bytes of v least significant first; negative values keep their
            // two's-complement bytes.
            for (int b = 0; b < bytes; ++b)
                data.append(char(quint64(v) >> (8 * b)));
        }
    QByteArray w;
    auto u32 = [&w](quint32 v) { w.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&w](quint16 v) { w.append(reinterpret_cast<const char*>(&v), 2); };
    // A 44-byte header: the RIFF size is 36 plus the data, then a 16-byte fmt chunk for PCM format
    // 1 at 44100 Hz whose byte rate and block align come from the channels and the sample width,
    // then the size of the data chunk.
    w.append("RIFF");
    u32(quint32(36 + data.size()));
    w.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(44100);
    u32(quint32(44100 * channels * bytes));
    u16(quint16(channels * bytes));
    u16(quint16(bits));
    w.append("data");
    u32(quint32(data.size()));
    return w + data;
}

TEST_F(CodecAdaptersTest, WavPackRestoresTheWaveFile) {
    for (int bits : {8, 16, 24, 32})
        for (int channels : {1, 2}) {
            // The trace shows, for example, 162 for 16 bits in stereo.
            SCOPED_TRACE(bits * 10 + channels);
            const QByteArray wave = waveFile(bits, channels, 30000);
            ASSERT_TRUE(writeFile(path("t.wav"), wave));
            // Removes the old .wv so that a failed run cannot leave a stale file to be read.
            QFile::remove(path("t.wv"));
            if (runTool("wavpack", {"-q", "-y", "t.wav"}, dir.path()) != 0)
                GTEST_SKIP() << "wavpack is not installed";
            MemoryStream src(readFile(path("t.wv")));
            MemoryStream out;
            DecompressWavPack(src, out, wave.size());
            EXPECT_EQ(out.Memory(), wave);
            if (bits == 8) {
                // Byte 44 is the first sample after the header, inside the silent first stretch.
                EXPECT_EQ(quint8(out.Memory()[44]), 0x80);  // silence
            }
            MemoryStream again(readFile(path("t.wv")));
            MemoryStream bounded;
            // A 1000-byte bound gives exactly the first 1000 bytes of the WAVE file, header
            // included.
            DecompressWavPack(again, bounded, 1000);
            EXPECT_EQ(bounded.Memory(), wave.left(1000));
        }
}

TEST_F(CodecAdaptersTest, WavPackOpenFailureNamesTheCause) {
    MemoryStream src(QByteArray("not a wavpack stream at all"));
    MemoryStream out;
    try {
        DecompressWavPack(src, out, 100);
        FAIL();
    } catch (const Exception& e) {
        // Only the prefix is fixed; the cause that follows it varies.
        EXPECT_TRUE(e.Message().startsWith("WavPack decompression failed: ")) << e.what();
    }
}

}  // namespace
