// Extraction of zip items made by the common tools and by third parties,
// and the password, error and damage paths of the extraction routines.

#include "archive/zip_extract.h"

#include "archive/deflate.h"
#include "archive/spill_streams.h"

#include "tree_fixture.h"
#include "zip_test_support.h"

#include <QDirIterator>
#include <QFileInfo>
#include <cmath>

namespace {

using namespace zip_test;

const QStringList kSources = {QStringLiteral("text.txt"), QStringLiteral("noise.bin"),
                              QStringLiteral("empty.txt")};

// Builds deterministic text of exactly `size` bytes from seven short words, so it compresses well
// and is the same on every run. The generator is a 32-bit linear congruential one with seed 99,
// and bits 16 and up pick the word. The last word can overshoot, so the result is cut back; for
// example, size 5 with "member " drawn first gives "membe". Size 0 gives an empty array.
QByteArray wordyText(int size) {
    static const char* words[] = {"member ", "header ", "window ", "the ", "of ", "deflate ", "\n"};
    QByteArray out;
    uint32_t x = 99;
    while (out.size() < size) {
        // Unsigned arithmetic wraps modulo 2^32, so the multiply never overflows into undefined
        // behaviour and the sequence is fixed.
        x = x * 1103515245 + 12345;
        out += words[(x >> 16) % 7];
    }
    out.truncate(size);
    return out;
}

// Each test gets its own temporary directory seeded with three sources: 200000 bytes of
// compressible text, 70000 noise bytes from seed 3, and a zero-length file. Together they cover
// the compressed, the incompressible and the empty member.
class ZipExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary directory could not be made, the assertion stops the test before any
        // file is written.
        ASSERT_TRUE(dir.isValid());
        writeFile(path("text.txt"), wordyText(200000));
        writeFile(path("noise.bin"), noise(70000, 3));
        writeFile(path("empty.txt"), {});
    }
    // Joins a bare name onto the temporary directory; every archive, source and target of the
    // tests lives there.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Extracts every file item to memory and compares it with its source;
    // returns the first failure's message, empty when all matched.
    static QString extractAll(TArcZipArchive& archive, const QString& sourceDir) {
        for (int i = 0; i < archive.GetCount(); ++i) {
            TArcZipItem& item = *archive.ZipItem(i);
            // Directory items carry no data to compare, so only file items are extracted.
            if (item.GetIsDirectory()) continue;
            MemoryStream out;
            try {
                UnzipToStream(archive, item, &out);
            } catch (const Exception& e) {
                // The exception becomes a message prefixed by the item name, so callers can match
                // its end against an expected error text.
                return item.GetFileName() + QStringLiteral(": ") + e.Message();
            }
            // The source is found by the item's stored name under sourceDir, so this only works
            // for archives made from that directory with relative names.
            const QByteArray expected = readFile(sourceDir + u'/' + item.GetFileName());
            if (out.Memory() != expected) return item.GetFileName() + QStringLiteral(": bytes differ");
        }
        return {};
    }
    // Runs TestZipItem on every item, directories included, and stops at the first exception,
    // returning its message; an empty string means every item passed.
    static QString testAll(TArcZipArchive& archive) {
        for (int i = 0; i < archive.GetCount(); ++i) {
            try {
                TestZipItem(archive, *archive.ZipItem(i));
            } catch (const Exception& e) {
                return e.Message();
            }
        }
        return {};
    }

    // The directory and everything written into it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

// Builds archives with the zip, 7z, bsdtar and python3 tools and checks that each member extracts
// byte for byte and tests as expected. A case whose tool is not installed is skipped silently, so
// the test still passes on a machine without it.
TEST_F(ZipExtractTest, ToolMadeArchivesExtractByteIdentical) {
    // The script opens out.zip with Python's LZMA compression and writes the three sources into
    // it.
    const QString lzmaScript = QStringLiteral(
        "/usr/bin/python3 -c \"import zipfile\nz = zipfile.ZipFile('out.zip', 'w', zipfile.ZIP_LZMA)\n"
        "for f in ['text.txt', 'noise.bin', 'empty.txt']: z.write(f)\nz.close()\"");
    struct Case {
        const char* tool;
        QString command;
        QByteArray password;
        QString testResult;  // what TestZipItem says, empty when it passes
        QString extractResult;
    };
    // This message is expected from TestZipItem for the archives zip writes to a pipe and for
    // bsdtar's archive, while extracting them still succeeds.
    const QString lfh = QStringLiteral("Invalid Local File Header entry");
    const QString files = QStringLiteral(" text.txt noise.bin empty.txt");
    // The cases are: stored, default deflate, bzip2 and traditional encryption from zip; two piped
    // zip outputs; Deflate64, LZMA, encryption and PPMd from 7z; bsdtar's default; and Python's
    // LZMA.
    const std::vector<Case> cases = {
        {"zip", "zip -q -X -0 out.zip" + files, {}, {}, {}},
        {"zip", "zip -q -X out.zip" + files, {}, {}, {}},
        {"zip", "zip -q -X -Z bzip2 out.zip" + files, {}, {}, {}},
        {"zip", "zip -q -X -P pw out.zip" + files, "pw", {}, {}},
        {"zip", "zip -q -X -P pw -" + files + " | cat > out.zip", "pw", lfh, {}},
        {"zip", "zip -q -X -" + files + " | cat > out.zip", {}, lfh, {}},
        {"7z", "7z a -tzip -mm=Deflate64 out.zip" + files + " >/dev/null", {}, {}, {}},
        {"7z", "7z a -tzip -mm=LZMA out.zip" + files + " >/dev/null", {}, {}, {}},
        {"7z", "7z a -tzip -ppw out.zip" + files + " >/dev/null", "pw", {}, {}},
        {"7z", "7z a -tzip -mm=PPMd out.zip" + files + " >/dev/null", {}, {}, {}},
        {"bsdtar", "bsdtar --format zip -cf out.zip" + files, {}, lfh, {}},
        {"python3", lzmaScript, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        if (!haveTool(QString::fromLatin1(c.tool))) continue;
        // zip adds to an existing archive, so the previous case's file is removed to make each
        // case start from an empty one.
        QFile::remove(path("out.zip"));
        ASSERT_EQ(shell(c.command, dir.path()).exitCode, 0);
        TArcZipArchive archive(path("out.zip"), fmOpenRead);
        archive.Load();
        // The password is given after Load and before any item data is read; unencrypted cases set
        // it empty.
        archive.Password = c.password;
        // The three sources and no directory entries are expected in every tool's archive.
        ASSERT_EQ(archive.GetCount(), 3);
        const QString extracted = extractAll(archive, dir.path());
        // An empty extractResult demands full success; otherwise only the end of the failure
        // message is compared, because extractAll prefixes the item name.
        if (c.extractResult.isEmpty())
            EXPECT_EQ(extracted, QString());
        else
            EXPECT_TRUE(extracted.endsWith(c.extractResult)) << extracted.toStdString();
        // The test pass is checked only when extraction is expected to succeed.
        if (c.extractResult.isEmpty()) {
            EXPECT_EQ(testAll(archive), c.testResult);
        }
    }
}

// Packs a generated wave file with wavpack and stores the packed bytes as a method-97 member, with
// the CRC-32 and size of the wave itself. It then expects extraction and test to give back the
// exact wave.
TEST_F(ZipExtractTest, WavPackEntryRestoresTheWaveFile) {
    if (!haveTool(QStringLiteral("wavpack"))) GTEST_SKIP() << "wavpack is not installed";
    QByteArray samples;
    for (int i = 0; i < 40000; ++i) {
        // A sine of amplitude 8000 plus i % 7 stays well inside the int16_t range, and the small
        // ramp keeps the samples from repeating exactly.
        const auto v = static_cast<int16_t>(std::sin(i / 25.0) * 8000 + (i % 7));
        samples.append(reinterpret_cast<const char*>(&v), 2);
    }
    // Lays out a RIFF header. With 40000 samples the data is 80000 bytes, and the RIFF size is 36
    // + 80000 = 80036: 4 bytes of "WAVE", 24 of the fmt chunk and 8 of the data chunk header.
    QByteArray wave("RIFF");
    auto u32 = [&wave](uint32_t v) { wave.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&wave](uint16_t v) { wave.append(reinterpret_cast<const char*>(&v), 2); };
    u32(static_cast<uint32_t>(36 + samples.size()));
    wave.append("WAVEfmt ");
    // fmt chunk: size 16, PCM format 1, one channel, 44100 Hz, byte rate 88200 = 44100 × 1 channel
    // × 2 bytes, block align 2, 16 bits per sample.
    u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
    wave.append("data");
    u32(static_cast<uint32_t>(samples.size()));
    wave += samples;
    writeFile(path("t.wav"), wave);
    // wavpack writes t.wv beside t.wav, and that file is read back as the member's data.
    ASSERT_EQ(shell(QStringLiteral("wavpack -q -y t.wav"), dir.path()).exitCode, 0);
    const QByteArray packed = readFile(path("t.wv"));
    {
        TArcZipArchive archive(path("wv.zip"), fmCreate);
        // The helper replaces compression entirely: it writes the packed bytes as the member's
        // data and sets the method, CRC, sizes and time itself. The input stream is ignored, which
        // is why AddFromStream below gets an empty one.
        archive.InsertFromStreamHelper = [&](TArcZipItem& item, Stream& out, Stream&) {
            out.WriteBuffer(packed.constData(), packed.size());
            item.SetCompressionMethod(97);
            item.SetCRC32(Crc32OfString(wave));
            item.SetUncompressedSize(static_cast<uint64_t>(wave.size()));
            item.SetCompressedSize(static_cast<uint64_t>(packed.size()));
            item.SetLastModFileDate(kTestDate);
            item.SetLastModFileTime(kTestTime);
        };
        archive.Load();
        archive.AddFromStream(QStringLiteral("t.wav"), memoryOf({}));
    }
    TArcZipArchive archive(path("wv.zip"), fmOpenRead);
    archive.Load();
    MemoryStream out;
    UnzipToStream(archive, *archive.ZipItem(0), &out);
    EXPECT_EQ(out.Memory(), wave);
    EXPECT_NO_THROW(TestZipItem(archive, *archive.ZipItem(0)));
}

// One third-party archive under the peer test data: its file name, its password, the message
// TestZipItem must give (empty for a pass), and the message extraction must give.
struct PeerCase {
    const char* file;
    QByteArray password;
    QString testResult;
    QString extractResult;
};

// Extracts each file item of known third-party archives and checks the output against the CRC-32
// and uncompressed size of its central record. The Deflate64 archive extracts but fails the test
// pass with the local header message.
TEST_F(ZipExtractTest, ThirdPartyEntriesExtractToTheirCrcs) {
    const std::vector<PeerCase> cases = {
        {"test_read_format_zip_implode.zip", {}, {}, {}},
        {"test_read_format_zip_bzip2.zipx", {}, {}, {}},
        {"test_read_format_zip_bzip2_multi.zipx", {}, {}, {}},
        {"test_read_format_zip_lzma.zipx", {}, {}, {}},
        {"test_read_format_zip_lzma_multi.zipx", {}, {}, {}},
        {"test_read_format_zip_traditional_encryption_data.zip", "12345678", {}, {}},
        {"test_read_format_zip_deflate64.zip", {}, QStringLiteral("Invalid Local File Header entry"), {}},
        {"test_read_format_zip_ppmd8.zipx", {}, {}, {}},
        {"test_read_format_zip_ppmd8_multi.zipx", {}, {}, {}},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.file);
        TArcZipArchive archive(QStringLiteral(TANDEX_TEST_DATA "/peer/") + QLatin1String(c.file),
                               fmOpenRead);
        archive.Load();
        archive.Password = c.password;
        ASSERT_GT(archive.GetCount(), 0);
        for (int i = 0; i < archive.GetCount(); ++i) {
            TArcZipItem& item = *archive.ZipItem(i);
            if (item.GetIsDirectory()) continue;
            MemoryStream out;
            try {
                UnzipToStream(archive, item, &out);
                // Reached only when extraction succeeded, which the case must have expected.
                EXPECT_EQ(c.extractResult, QString());
                EXPECT_EQ(Crc32OfString(out.Memory()), item.GetCRC32());
                EXPECT_EQ(static_cast<uint64_t>(out.Size()), item.GetUncompressedSize());
            } catch (const Exception& e) {
                // A failure must carry exactly the expected message, with no item name prefix
                // here.
                EXPECT_EQ(e.Message(), c.extractResult);
            }
        }
        if (c.extractResult.isEmpty()) {
            EXPECT_EQ(testAll(archive), c.testResult);
        }
    }
}

// Rows of the README table are split at "|", so cell 0 is the text before the first bar, cell 1
// the file name and cell 2 the status. For example, "| x_zip_y.zip | 7z-ok |" gives cells "", "
// x_zip_y.zip ", " 7z-ok ", "". Rows with fewer than three cells, or without "_zip_" in the name,
// are skipped.
TEST_F(ZipExtractTest, EveryPeerZipExtractsOrEndsInAnError) {
    // The README says which archives 7-Zip reads: those must extract every
    // item to its CRC; the damaged
    // ones must end in an error or a result, never a crash or a hang.
    const QByteArray readme = readFile(QStringLiteral(TANDEX_TEST_DATA "/peer/README.md"));
    int readable = 0;
    for (const QByteArray& line : readme.split('\n')) {
        const QList<QByteArray> cells = line.split('|');
        if (cells.size() < 3) continue;
        const QString file = QString::fromUtf8(cells[1].trimmed());
        if (!file.contains(QStringLiteral("_zip_"))) continue;
        const bool ok = cells[2].trimmed() == "7z-ok";
        SCOPED_TRACE(file.toStdString());
        try {
            TArcZipArchive archive(QStringLiteral(TANDEX_TEST_DATA "/peer/") + file, fmOpenRead);
            archive.Load();
            // One password for every archive, so the encrypted ones among them can be read.
            archive.Password = "12345678";
            for (int i = 0; i < archive.GetCount(); ++i) {
                TArcZipItem& item = *archive.ZipItem(i);
                if (item.GetIsDirectory()) continue;
                MemoryStream out;
                try {
                    UnzipToStream(archive, item, &out);
                    EXPECT_EQ(Crc32OfString(out.Memory()), item.GetCRC32());
                } catch (const Exception& e) {
                    // An item error fails the test only for archives 7-Zip reads; damaged ones may
                    // fail item by item.
                    if (ok) ADD_FAILURE() << e.what();
                }
            }
            // The bool adds 1 for each 7z-ok archive that loaded and was walked through, whatever
            // its items did.
            readable += ok;
        } catch (const Exception& e) {
            // An exception from opening or loading is allowed only for archives 7-Zip does not
            // read.
            EXPECT_FALSE(ok) << e.what();
        }
    }
    // More than 15 readable archives must have been found, so a README that fails to parse cannot
    // pass by skipping every row.
    EXPECT_GT(readable, 15);
}

// ---------------------------------------------------- passwords and errors

// A one-member archive written by our own insertion.
void writeArchive(const QString& name, const QByteArray& data, const QByteArray& password,
                  TArcZipSupportedMethod method = smBestMethod) {
    // Creates the file anew, with one member "member.txt" holding data. The password and method
    // are set before Load and AddFromStream, so the member is written with them; the default
    // method is smBestMethod.
    TArcZipArchive archive(name, fmCreate);
    InstallZipHooks(archive);
    archive.Password = password;
    archive.CompressionMethodToUse = method;
    archive.Load();
    archive.AddFromStream(QStringLiteral("member.txt"), memoryOf(data));
}

// Checks how many times OnNeedPassword is asked and what the extraction ends in, for each mix of a
// preset password and a handler's answers.
TEST_F(ZipExtractTest, PasswordRequestsFollowTheRetries) {
    const QByteArray data = wordyText(5000);
    // The header check is one byte over ten random ones: a wrong password
    // passes it one time in 256. Write the archive until both wrong
    // passwords of the cases fail it, so the counts below are exact.
    const auto refuses = [&](const QByteArray& password) {
        // Opens the archive with retries set to 0, so a password that fails the header check
        // throws at once instead of asking for another.
        TArcZipArchive archive(path("p.zip"), fmOpenRead);
        archive.Load();
        archive.Password = password;
        archive.PasswordRetries = 0;
        try {
            OpenItemData(archive, *archive.ZipItem(0));
        } catch (const EArcZipInvalidPassword&) {
            return true;
        }
        return false;
    };
    // Each write draws new random header bytes, so rewriting gives each wrong password a new
    // 1-in-256 chance of passing; the loop ends when both are refused.
    do {
        writeArchive(path("p.zip"), data, "right");
    } while (!refuses("wrong") || !refuses("bad"));
    struct Case {
        QByteArray preset;
        std::vector<QByteArray> answers;  // the handler's answers in turn; none: no handler
        int expectedRequests;
        QString result;
    };
    const QString invalid = QStringLiteral("Cannot extract file - invalid password");
    // Repeated wrong answers stop after three requests. "bad" then "right" succeeds on the second
    // request. An empty answer aborts when a wrong preset was given, but is reported as an invalid
    // password when none was preset. Without a handler nobody is asked, and a right preset just
    // works.
    const std::vector<Case> cases = {
        {"wrong", {"bad", "bad", "bad", "bad"}, 3, invalid},
        {"wrong", {"bad", "right"}, 2, {}},
        {"wrong", {""}, 1, QStringLiteral("Process aborted by user")},
        {{}, {""}, 1, invalid},
        {{}, {}, 0, invalid},
        {"wrong", {}, 0, invalid},
        {"right", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset.toStdString() + " " + std::to_string(c.answers.size()));
        TArcZipArchive archive(path("p.zip"), fmOpenRead);
        archive.Load();
        archive.Password = c.preset;
        int requests = 0;
        if (!c.answers.empty())
            archive.OnNeedPassword = [&](TArcArchive&, QByteArray& answer) {
                // The index is clamped to the last answer, so a handler asked more often than it
                // has answers keeps repeating the last one. For answers {"bad","right"}, request 0
                // gets "bad" and request 1 gets "right".
                answer = c.answers[static_cast<size_t>(std::min<int>(requests, c.answers.size() - 1))];
                ++requests;
            };
        MemoryStream out;
        QString result;
        try {
            UnzipToStream(archive, *archive.ZipItem(0), &out);
        } catch (const Exception& e) {
            result = e.Message();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(requests, c.expectedRequests);
        // Only a successful extraction is compared with the written data.
        if (c.result.isEmpty()) {
            EXPECT_EQ(out.Memory(), data);
        }
    }
}

// Whether a password passes the one-byte check of the only member.
bool passesCheck(const QString& zip, const QByteArray& password) {
    // Same probe as the refuses lambda: retries 0, so OpenItemData runs only the one-byte check
    // and reports a failure as EArcZipInvalidPassword.
    TArcZipArchive archive(zip, fmOpenRead);
    archive.Load();
    archive.Password = password;
    archive.PasswordRetries = 0;
    try {
        OpenItemData(archive, *archive.ZipItem(0));
    } catch (const EArcZipInvalidPassword&) {
        return false;
    }
    return true;
}

// A wrong password passes the one-byte check once in 256 tries; the data
// it gives then fails its CRC-32 (stored) or fails to decode (deflated).
// That is the wrong password: reported as one and forgotten, so the next
// read asks for another, and the right one then reads the member.
TEST_F(ZipExtractTest, AWrongPasswordThatPassesTheCheckIsForgottenAndAskedAgain) {
    const QByteArray data = wordyText(5000);
    for (const TArcZipSupportedMethod method : {smStored, smDeflated}) {
        SCOPED_TRACE(int(method));
        writeArchive(path("p.zip"), data, "right", method);
        QByteArray passing;
        // Tries "wrong0", "wrong1" and so on until one passes the one-byte check; about 256 tries
        // are expected.
        for (int i = 0; passing.isEmpty(); ++i)
            if (const QByteArray candidate = "wrong" + QByteArray::number(i); passesCheck(path("p.zip"), candidate))
                passing = candidate;
        TArcZipArchive archive(path("p.zip"), fmOpenRead);
        archive.Load();
        archive.Password = passing;
        MemoryStream out;
        // The passing password fails later, on the CRC or on decoding, and is then reported as an
        // invalid password and cleared from the archive.
        EXPECT_THROW(UnzipToStream(archive, *archive.ZipItem(0), &out), EArcZipInvalidPassword);
        EXPECT_TRUE(archive.Password.isEmpty());
        // Through a failure handler, as the component installs one.
        archive.Password = passing;
        // With a failure handler installed, the same failure is not thrown; the handler gets a
        // single report whose code is 4.
        std::vector<int32_t> codes;
        archive.OnProcessItemFailure = [&codes](TArcArchive&, TArcArchiveItem*, TArcProcessType, TArcErrorClass,
                                                int32_t code) { codes.push_back(code); };
        QStringList asked;
        archive.OnNeedPassword = [&asked](TArcArchive&, QByteArray& answer) {
            asked << "asked";
            answer = "right";
        };
        MemoryStream again;
        UnzipToStream(archive, *archive.ZipItem(0), &again);
        EXPECT_EQ(codes, std::vector<int32_t>{4});
        // The passing password was preset again, so the first read uses it without asking the
        // handler.
        EXPECT_TRUE(asked.isEmpty());
        MemoryStream right;
        // The bad password was forgotten once more, so this read asks the handler once and gets
        // the right password.
        UnzipToStream(archive, *archive.ZipItem(0), &right);
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(right.Memory(), data);
    }
}

// Rewrites bytes of the archive file in place.
void patch(const QString& name, int64_t offset, const QByteArray& bytes) {
    // Opened read-write without truncating, so only the bytes at offset are replaced and the file
    // keeps its length unless the write runs past its end.
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(bytes);
}

// The two bytes of v as they lie in memory.
QByteArray le16(uint16_t v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}

// The offset of the central header of the only member.
int64_t centralOffset(const QString& name) {
    const QByteArray data = readFile(name);
    // Searching from the end finds the central header, which follows all member data; the result
    // is -1 if there is none.
    return data.lastIndexOf(QByteArray("PK\x01\x02", 4));
}

// Writes a fresh stored archive for each case, damages it, and expects extraction to fail with the
// case's exact message. In a local header the method is at offset 8. In a central header the
// version needed is at +6 and the method at +10.
TEST_F(ZipExtractTest, DamageAndUnknownMethodsRaiseTheirErrors) {
    const QByteArray data = wordyText(3000);
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
        QString result;
    };
    const std::vector<Case> cases = {
        {"method 13",
         [](const QString& n) {
             // The method is changed in both headers so they agree; only the unknown method itself
             // is left to fail.
             patch(n, 8, le16(13));
             patch(n, centralOffset(n) + 10, le16(13));
         },
         QStringLiteral("Cannot extract file - unsupported compression method")},
        {"version 6.4", [](const QString& n) { patch(n, centralOffset(n) + 6, le16(64)); },
         QStringLiteral("Cannot extract file - newer version required")},
        {"flipped data byte", [](const QString& n) { patch(n, 30 + 10 + 100, "?"); },
         QStringLiteral("Failed CRC Check")},
        {"local signature", [](const QString& n) { patch(n, 0, "XX"); },
         QStringLiteral("Invalid file - not a PKZip file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeArchive(path("d.zip"), data, {}, smStored);
        c.damage(path("d.zip"));
        TArcZipArchive archive(path("d.zip"), fmOpenRead);
        archive.Load();
        MemoryStream out;
        try {
            UnzipToStream(archive, *archive.ZipItem(0), &out);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.result);
        }
    }
}

// ---------------------------------------------------- hand-laid archives

QByteArray le32(uint32_t v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// The fields of a hand-made entry: its name, its method number, and the CRC-32, compressed size
// and uncompressed size written into both headers.
struct RawEntry {
    QByteArray name;
    uint16_t method;
    uint32_t crc, packed, plain;
};

// A 30-byte fixed local header with version 20, no flags and no extra field, followed by the name.
QByteArray localHeader(const RawEntry& e) {
    return le32(0x04034B50) + le16(20) + le16(0) + le16(e.method) + le16(kTestTime) + le16(kTestDate) +
           le32(e.crc) + le32(e.packed) + le32(e.plain) + le16(uint16_t(e.name.size())) + le16(0) + e.name;
}

// A 46-byte fixed central header followed by the name. Versions are 20. The extra field, comment,
// disk number, internal and external attributes are all zero, and `offset` points at the entry's
// local header.
QByteArray centralHeader(const RawEntry& e, uint32_t offset) {
    return le32(0x02014B50) + le16(20) + le16(20) + le16(0) + le16(e.method) + le16(kTestTime) +
           le16(kTestDate) + le32(e.crc) + le32(e.packed) + le32(e.plain) + le16(uint16_t(e.name.size())) +
           le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(offset) + e.name;
}

// The local part as given, then a central header per (entry, offset).
QByteArray rawZip(const QByteArray& local, const std::vector<std::pair<RawEntry, uint32_t>>& central) {
    // Entries that share an offset yield one central header each, all pointing at the same local
    // data.
    QByteArray directory;
    for (const auto& [entry, offset] : central) directory += centralHeader(entry, offset);
    const auto count = uint16_t(central.size());
    // End record: no disk numbers, the entry count twice, the directory size, and the directory's
    // offset, which equals local.size() because the directory directly follows the local part.
    return local + directory + le32(0x06054B50) + le16(0) + le16(0) + le16(count) + le16(count) +
           le32(uint32_t(directory.size())) + le32(uint32_t(local.size())) + le16(0);
}

// Shared case: 2000 central entries all point at offset 0, one local header with 10 MiB (10 << 20
// = 10485760 bytes) of zeros deflated. Nested case: entry "a" stores as its data the whole local
// header and data of entry "b".
TEST_F(ZipExtractTest, EntriesSharingTheirDataAreRefusedBeforeAnyIsRead) {
    // Overlapping entries turn a small zip into any amount of output: 2,000
    // entries of one deflated block of 10 MiB, and an entry whose data holds
    // the next entry's header. Listing shows them; test and extraction
    // refuse each as damaged before unpacking a byte.
    MemoryStream zeros(QByteArray(10 << 20, '\0'));
    MemoryStream packed;
    // Deflate compresses the zeros into `packed` and returns their CRC-32, which goes into both
    // headers.
    const uint32_t zerosCrc = Deflate(zeros, packed);
    const RawEntry block{"bomb", 8, zerosCrc, uint32_t(packed.Size()), uint32_t(10 << 20)};
    const std::vector<std::pair<RawEntry, uint32_t>> shared(2000, {block, 0});
    const QByteArray sharedZip = rawZip(localHeader(block) + packed.Memory(), shared);

    const QByteArray inner = "inner data";
    const RawEntry innerEntry{"b", 0, Crc32OfString(inner), uint32_t(inner.size()), uint32_t(inner.size())};
    const QByteArray innerPart = localHeader(innerEntry) + inner;
    const RawEntry outerEntry{"a", 0, Crc32OfString(innerPart), uint32_t(innerPart.size()),
                              uint32_t(innerPart.size())};
    // "b"'s local header starts at 31: the 30-byte fixed header of "a" plus its one-byte name.
    const QByteArray nestedZip = rawZip(localHeader(outerEntry) + innerPart,
                                        {{outerEntry, 0}, {innerEntry, uint32_t(30 + 1)}});

    for (const auto& [what, zip, count] : {std::tuple{"shared block", sharedZip, 2000},
                                           std::tuple{"nested header", nestedZip, 2}}) {
        SCOPED_TRACE(what);
        writeFile(path("o.zip"), zip);
        TArcZipArchive archive(path("o.zip"), fmOpenRead);
        archive.Load();
        ASSERT_EQ(archive.GetCount(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_THROW(TestZipItem(archive, *archive.ZipItem(i)), EArcZipInvalid) << i;
            EXPECT_THROW(UnzipToFile(archive, *archive.ZipItem(i), path("out")), EArcZipInvalid) << i;
        }
        // Neither entry kind may leave an output file behind, even partly written.
        EXPECT_FALSE(QFileInfo::exists(path("out")));
    }

    // Names stored twice, each with its own data, are no overlap.
    const QByteArray one = "first copy", two = "second copy!";
    const RawEntry first{"same.txt", 0, Crc32OfString(one), uint32_t(one.size()), uint32_t(one.size())};
    const RawEntry second{"same.txt", 0, Crc32OfString(two), uint32_t(two.size()), uint32_t(two.size())};
    const QByteArray firstPart = localHeader(first) + one;
    // The second member's local header sits at firstPart.size() = 30 + 8-byte name + 10 data bytes
    // = 48, so the two members do not overlap even though their names are equal.
    writeFile(path("d.zip"), rawZip(firstPart + localHeader(second) + two,
                                    {{first, 0}, {second, uint32_t(firstPart.size())}}));
    TArcZipArchive archive(path("d.zip"), fmOpenRead);
    archive.Load();
    ASSERT_EQ(archive.GetCount(), 2);
    EXPECT_EQ(testAll(archive), QString());
    for (const auto& [index, data] : {std::pair{0, one}, std::pair{1, two}}) {
        MemoryStream out;
        UnzipToStream(archive, *archive.ZipItem(index), &out);
        EXPECT_EQ(out.Memory(), data);
    }
}

// With OnProcessItemFailure set, a CRC failure is reported once, with ptExtract, ecArchive and
// code 19, and is not thrown.
TEST_F(ZipExtractTest, CrcFailureGoesToTheFailureEventWhenThereIsOne) {
    writeArchive(path("d.zip"), wordyText(3000), {}, smStored);
    // Damages a byte of stored data at the same offset 140 used in the damage cases.
    patch(path("d.zip"), 30 + 10 + 100, "?");
    TArcZipArchive archive(path("d.zip"), fmOpenRead);
    archive.Load();
    std::vector<std::tuple<int, int, int>> reports;
    archive.OnProcessItemFailure = [&](TArcArchive&, TArcArchiveItem*, TArcProcessType type,
                                       TArcErrorClass cls, int32_t code) {
        reports.emplace_back(type, cls, code);
    };
    MemoryStream out;
    EXPECT_NO_THROW(UnzipToStream(archive, *archive.ZipItem(0), &out));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_tuple(int(ptExtract), int(ecArchive), 19));
}

// An empty entry reads no data, but a CRC-32 other than that of no bytes
// says there was some: a failure, as unzip and 7-Zip find, and the target
// stays as it was.
TEST_F(ZipExtractTest, EmptyEntryWithWrongCrcFailsAndKeepsTheTarget) {
    // An empty member: its CRC-32 field is at offset 14 in the local header and at +16 in the
    // central header.
    writeArchive(path("e.zip"), {}, {});
    // In both headers: one that disagrees with the other is damage of its own.
    patch(path("e.zip"), 14, "\x01\x02\x03\x04");
    patch(path("e.zip"), centralOffset(path("e.zip")) + 16, "\x01\x02\x03\x04");
    TArcZipArchive archive(path("e.zip"), fmOpenRead);
    archive.Load();
    // The four patched bytes read as the little-endian value 0x04030201.
    ASSERT_EQ(archive.ZipItem(0)->GetCRC32(), 0x04030201u);
    writeFile(path("target"), "old");
    EXPECT_THROW(UnzipToFile(archive, *archive.ZipItem(0), path("target")), EArcZipBadCRC);
    EXPECT_EQ(readFile(path("target")), QByteArray("old"));
    MemoryStream out;
    EXPECT_THROW(UnzipToStream(archive, *archive.ZipItem(0), &out), EArcZipBadCRC);
}

// Info-ZIP's member with the uncompressed size of its central record
// changed: the data is not what the record describes. Extracting it fails
// through either target, also when a failure handler (as the component
// installs one) takes the report, and writes no file.
TEST_F(ZipExtractTest, CentralSizesThatDisagreeWithTheDataFail) {
    // text.txt is 200000 bytes. The script rewrites the uncompressed size at central header +24:
    // "none" sets 0, "-100" gives 199900 and "100" gives 200100.
    ASSERT_EQ(shell(QStringLiteral("zip -q sized.zip text.txt"), dir.path()).exitCode, 0);
    const QString resize = QStringLiteral(
        "/usr/bin/python3 -c \"import struct, sys\n"
        "d = bytearray(open('sized.zip', 'rb').read())\ni = d.find(b'PK\\x01\\x02')\n"
        "size = struct.unpack_from('<I', d, i + 24)[0]\n"
        "size = 0 if sys.argv[1] == 'none' else size + int(sys.argv[1])\n"
        "struct.pack_into('<I', d, i + 24, size)\nopen('resized.zip', 'wb').write(d)\" ");
    for (const char* change : {"none", "-100", "100"}) {
        SCOPED_TRACE(change);
        ASSERT_EQ(shell(resize + QString::fromLatin1(change), dir.path()).exitCode, 0);
        TArcZipArchive archive(path("resized.zip"), fmOpenRead);
        InstallZipHooks(archive);
        archive.Load();
        // Confirms the rewrite took effect before relying on it.
        ASSERT_NE(archive.ZipItem(0)->GetUncompressedSize(), uint64_t(200000));
        MemoryStream out;
        EXPECT_THROW(UnzipToStream(archive, *archive.ZipItem(0), &out), EArcZipBadCRC);
        int reports = 0;
        // The handler is set only after the stream attempt, so the first extraction shows the
        // plain throw and ExtractItemAt shows the path with a handler.
        archive.OnProcessItemFailure = [&reports](TArcArchive&, TArcArchiveItem*, TArcProcessType, TArcErrorClass,
                                                  int32_t) { ++reports; };
        QFile::remove(path("out.txt"));
        EXPECT_THROW(archive.ExtractItemAt(0, path("out.txt")), EArcZipBadCRC);
        // The handler receives exactly one report, yet ExtractItemAt still throws.
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(QFileInfo::exists(path("out.txt")));
    }
}

// A local header that names another compression method or CRC-32 than
// the central directory is damage, as unzip -t, 7-Zip and bsdtar say: the
// member fails to extract and to test, never read by the central
// directory alone. A CRC-32 left to a data descriptor is no disagreement.
TEST_F(ZipExtractTest, LocalHeadersThatDisagreeWithTheCentralDirectoryFail) {
    // Makes one deflated and one stored archive of text.txt, and a third by piping data through
    // zip to stdout.
    ASSERT_EQ(shell(QStringLiteral("zip -q packed.zip text.txt && zip -q0 stored.zip text.txt"
                                   " && cat text.txt | zip -q - - | cat > piped.zip"),
                    dir.path())
                  .exitCode,
              0);
    // "crc" flips the low bit of the first CRC byte at offset 14 of the local header. "method"
    // writes 8 minus the method at offset 8, so deflate 8 becomes stored 0 and stored 0 becomes 8.
    const QString change = QStringLiteral(
        "/usr/bin/python3 -c \"import struct, sys\n"
        "d = bytearray(open(sys.argv[1], 'rb').read())\n"
        "if sys.argv[2] == 'crc': d[14] ^= 1\n"
        "else: struct.pack_into('<H', d, 8, 8 - struct.unpack_from('<H', d, 8)[0])\n"
        "open(sys.argv[3], 'wb').write(d)\" ");
    struct Case {
        const char* zip;
        const char* field;
        bool damaged;
    } cases[] = {{"packed.zip", "crc", true}, {"packed.zip", "method", true}, {"stored.zip", "crc", true},
                 {"stored.zip", "method", true}, {"piped.zip", "crc", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zip) + " " + c.field);
        ASSERT_EQ(shell(change + QString::fromLatin1(c.zip) + " " + c.field + " changed.zip", dir.path()).exitCode, 0);
        // unzip -t must agree on which cases are damaged; for the piped archive it must still
        // pass.
        EXPECT_EQ(shell(QStringLiteral("unzip -tq changed.zip"), dir.path()).exitCode != 0, c.damaged);
        TArcZipArchive archive(path("changed.zip"), fmOpenRead);
        InstallZipHooks(archive);
        archive.Load();
        MemoryStream out;
        // The undamaged piped case must still extract to the original text.
        if (!c.damaged) {
            UnzipToStream(archive, *archive.ZipItem(0), &out);
            EXPECT_EQ(out.Memory(), readFile(path("text.txt")));
            continue;
        }
        try {
            UnzipToStream(archive, *archive.ZipItem(0), &out);
            ADD_FAILURE() << "no error";
        } catch (const EArcZipException& e) {
            // Damaged cases must raise error code 22, with a message naming the member's local
            // header.
            EXPECT_EQ(e.ErrorCode(), 22);
            EXPECT_TRUE(e.Message().startsWith("Invalid Local File Header entry - the local header of \""))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(testAll(archive).isEmpty());
    }
}

// The central uncompressed size at +24 is halved from 100000 to 50000 while the deflate data still
// decodes to 100000 bytes. Extraction must fail its CRC and must not write more than the declared
// 50000 bytes.
TEST_F(ZipExtractTest, DataBeyondTheDeclaredSizeFailsAfterAtMostThatSize) {
    const QByteArray data = wordyText(100000);
    writeArchive(path("o.zip"), data, {}, smDeflated);
    // Halve the declared size in the central header; the deflate data
    // still yields all of it.
    const int64_t central = centralOffset(path("o.zip"));
    const uint32_t half = 50000;
    patch(path("o.zip"), central + 24, QByteArray(reinterpret_cast<const char*>(&half), 4));
    TArcZipArchive archive(path("o.zip"), fmOpenRead);
    archive.Load();
    MemoryStream out;
    try {
        UnzipToStream(archive, *archive.ZipItem(0), &out);
        ADD_FAILURE() << "no error";
    } catch (const EArcZipBadCRC&) {
    }
    EXPECT_LE(out.Size(), 50000);
}

// Checks that a member failing its CRC leaves an existing target untouched on each path: thrown,
// reported to a handler, and through ExtractItemAt with the hooks installed.
TEST_F(ZipExtractTest, DamagedItemNeverReplacesTheTargetFile) {
    writeArchive(path("d.zip"), wordyText(3000), {}, smStored);
    patch(path("d.zip"), 30 + 10 + 100, "?");
    TArcZipArchive archive(path("d.zip"), fmOpenRead);
    archive.Load();
    writeFile(path("target.txt"), "precious");
    EXPECT_THROW(UnzipToFile(archive, *archive.ZipItem(0), path("target.txt")), EArcZipBadCRC);
    EXPECT_EQ(readFile(path("target.txt")), QByteArray("precious"));
    // With a failure handler the extraction counts as done, yet the target
    // still keeps its content.
    archive.OnProcessItemFailure = [](TArcArchive&, TArcArchiveItem*, TArcProcessType, TArcErrorClass,
                                      int32_t) {};
    // With the handler taking the report, UnzipToFile returns false instead of throwing.
    EXPECT_FALSE(UnzipToFile(archive, *archive.ZipItem(0), path("target.txt")));
    EXPECT_EQ(readFile(path("target.txt")), QByteArray("precious"));
    // Through the archive's extraction the caller learns of it as well.
    InstallZipHooks(archive);
    EXPECT_THROW(archive.ExtractItemAt(0, path("target.txt")), EArcZipBadCRC);
    EXPECT_EQ(readFile(path("target.txt")), QByteArray("precious"));
    // No file whose name starts with "VMS" is left in the directory after the failed attempts.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("VMS*")}, QDir::Files).size(), 0);
}

TEST_F(ZipExtractTest, ProgressAbortKeepsTheTargetAndMarksTheArchive) {
    // 300000 noise bytes from seed 9, deflated, so extraction spans many progress steps.
    const QByteArray data = noise(300000, 9);
    writeArchive(path("a.zip"), data, {}, smDeflated);
    TArcZipArchive archive(path("a.zip"), fmOpenRead);
    archive.Load();
    writeFile(path("target.bin"), "old");
    std::vector<int> seen;
    archive.OnProgress = [&](TArcArchive&, uint8_t percent, bool& abort) {
        seen.push_back(percent);
        // Asks to abort as soon as the reported percent reaches 50.
        abort = percent >= 50;
    };
    EXPECT_THROW(UnzipToFile(archive, *archive.ZipItem(0), path("target.bin")), EArcUserAbort);
    // The abort leaves the archive's Status at StatusInvalid.
    EXPECT_EQ(archive.Status, StatusInvalid);
    EXPECT_EQ(readFile(path("target.bin")), QByteArray("old"));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // is_sorted with no equal neighbours means the percents only rise: a value is reported only
    // when it changes.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());  // only changes
}

TEST_F(ZipExtractTest, FileTargetGetsTimeAndReadOnlyBitFolderIsCreated) {
    writeFile(path("src.txt"), "content");
    // Owner and group may only read, so the extracted copy must also lack the owner's write bit.
    QFile::setPermissions(path("src.txt"), QFile::ReadOwner | QFile::ReadGroup);
    {
        TArcZipArchive archive(path("f.zip"), fmCreate);
        InstallZipHooks(archive);
        archive.SetBaseDirectory(dir.path());
        archive.Load();
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        archive.Add(archive.CreateItem(QStringLiteral("src.txt")));
        archive.Add(archive.CreateItem(QStringLiteral("folder")));
        // Items are added by name relative to the base directory and written when the archive is
        // saved.
        archive.SaveIfChanged();
    }
    TArcZipArchive archive(path("f.zip"), fmOpenRead);
    archive.Load();
    ASSERT_EQ(archive.GetCount(), 2);
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    EXPECT_TRUE(UnzipToFile(archive, *archive.ZipItem(0), path("out/src.txt")));
    EXPECT_EQ(readFile(path("out/src.txt")), QByteArray("content"));
    EXPECT_FALSE(QFileInfo(path("out/src.txt")).permissions() & QFile::WriteOwner);
    // Compared at DOS date-time resolution, since that is what the member stores; DOS time counts
    // seconds in steps of two.
    EXPECT_EQ(DateTimeToDosDateTime(GetFileDateTime(path("out/src.txt"))),
              DateTimeToDosDateTime(GetFileDateTime(path("src.txt"))));
    ASSERT_TRUE(archive.ZipItem(1)->GetIsDirectory());
    // The target's parents "a" and "b" do not exist yet, so extracting the directory item must
    // create the whole path.
    UnzipToFile(archive, *archive.ZipItem(1), path("out/a/b/folder"));
    EXPECT_TRUE(QFileInfo(path("out/a/b/folder")).isDir());
}

// A tree zipped from "." by bsdtar (names "./f.txt") and by Info-ZIP with
// its links kept (-y): the members extract into the tree unzip makes,
// symbolic links as links, and "x\y.py" as the file it is beside "x/y.py".
TEST_F(ZipExtractTest, TreesZippedWithLinksExtractAsUnzipDoes) {
    const QString tree = path("tree");
    ASSERT_TRUE(tree_fixture::makeTree(tree));
    ASSERT_TRUE(QDir(tree).mkdir(QStringLiteral("x")));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/x/y.py"), "slash"));
    // This file name holds a literal backslash, beside the real x/y.py.
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/x\\y.py"), "back"));
    struct Case {
        const char* name;
        const char* command;
    } cases[] = {
        {"bsd.zip", "bsdtar --format=zip -cf ../bsd.zip ."},
        {"info.zip", "zip -qry ../info.zip ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(shell(QString::fromLatin1(c.command), tree).exitCode, 0);
        // unzip's extraction is the reference; the tree made here must match both it and the
        // source tree.
        const QString byUnzip = path(QString::fromLatin1(c.name) + "-unzip");
        ASSERT_EQ(
            shell("unzip -q ../" + QString::fromLatin1(c.name) + " -d " + byUnzip, tree).exitCode,
            0);
        TArcZipArchive archive(path(QString::fromLatin1(c.name)), fmOpenRead);
        InstallZipHooks(archive);
        archive.Load();
        const QString byUs = path(QString::fromLatin1(c.name) + "-us");
        EXPECT_EQ(tree_fixture::extractAll(archive, byUs), 0);
        EXPECT_EQ(tree_fixture::summary(byUs), tree_fixture::summary(byUnzip));
        EXPECT_EQ(tree_fixture::summary(byUs), tree_fixture::summary(tree));
    }
}

// Only a name from MS-DOS that holds no "/" parts folders at "\", as unzip
// reads it: on every other host, and beside a "/", "\" is a character of
// the name. Each zip, made by Python with the host byte given and by 7-Zip,
// extracts into the tree unzip makes.
TEST_F(ZipExtractTest, BackslashesPartFoldersOnlyInNamesFromMsDos) {
    // No "x/y.py" from MS-DOS: unzip would write "x\y.py" over it.
    ASSERT_TRUE(writeFile(path("hosts.py"), "import sys, zipfile\n"
                                            "host = int(sys.argv[2])\n"
                                            "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                            "members = [('x\\\\y.py', b'back'), ('p/q\\\\r.txt', b'mixed')]\n"
                                            "if host != 0: members.append(('x/y.py', b'slash'))\n"
                                            "for name, data in members:\n"
                                            "    i = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))\n"
                                            "    i.create_system = host\n"
                                            "    i.external_attr = 0o100644 << 16 if host == 3 else 0x20\n"
                                            "    z.writestr(i, data)\n"));
    // The source tree 7-Zip zips: a folder x with y.py, and a file named "x\y.py" beside it.
    ASSERT_EQ(shell(QStringLiteral("mkdir tree tree/x && printf slash > tree/x/y.py && printf back > 'tree/x\\y.py'"),
                    dir.path())
                  .exitCode,
              0);
    struct Case {
        const char* name;
        QString command;
    } cases[] = {
        {"dos.zip", "/usr/bin/python3 hosts.py dos.zip 0"},
        {"unix.zip", "/usr/bin/python3 hosts.py unix.zip 3"},
        {"ntfs.zip", "/usr/bin/python3 hosts.py ntfs.zip 11"},
        {"7z.zip", "cd tree && 7z a -tzip ../7z.zip . >/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        ASSERT_EQ(shell(c.command, dir.path()).exitCode, 0);
        // unzip warns of the backslashes it turns into "/" (exit code 1).
        const QString byUnzip = path(name + "-unzip");
        // Exit code 1 is allowed because unzip warns about the backslashes it converts.
        EXPECT_LE(shell("unzip -qo " + name + " -d " + byUnzip, dir.path()).exitCode, 1);
        TArcZipArchive archive(path(name), fmOpenRead);
        InstallZipHooks(archive);
        archive.Load();
        const QString byUs = path(name + "-us");
        EXPECT_EQ(tree_fixture::extractAll(archive, byUs), 0);
        EXPECT_EQ(tree_fixture::summary(byUs), tree_fixture::summary(byUnzip));
    }
    // From MS-DOS, "x\y.py" lands at x/y.py, while "p/q\r.txt" contains a "/" and so keeps its
    // backslash.
    EXPECT_EQ(readFile(path("dos.zip-us/x/y.py")), QByteArray("back"));
    EXPECT_EQ(readFile(path("dos.zip-us/p/q\\r.txt")), QByteArray("mixed"));
    // From every other host, both names stay distinct files.
    for (const char* name : {"unix.zip", "ntfs.zip", "7z.zip"}) {
        EXPECT_EQ(readFile(path(QString::fromLatin1(name) + "-us/x/y.py")), QByteArray("slash")) << name;
        EXPECT_EQ(readFile(path(QString::fromLatin1(name) + "-us/x\\y.py")), QByteArray("back")) << name;
    }
}

TEST_F(ZipExtractTest, NullTargetStreamIsRefused) {
    writeArchive(path("n.zip"), "x", {});
    TArcZipArchive archive(path("n.zip"), fmOpenRead);
    archive.Load();
    // A null target stream is refused with EArcBadStream.
    EXPECT_THROW(UnzipToStream(archive, *archive.ZipItem(0), nullptr), EArcBadStream);
}

TEST(ZipSubsetStream, WindowClampsAndRefusesWrites) {
    MemoryStream base(QByteArray("0123456789"));
    base.Seek(2, soBeginning);
    // The base stream is at position 2, so the window covers its bytes 2 to 6, "23456"; reads stop
    // at the window's end even when more is asked.
    TArcUnzipSubsetStream window(base, 5);
    char buf[16] = {};
    EXPECT_EQ(window.Read(buf, 16), 5);
    EXPECT_EQ(QByteArray(buf, 5), QByteArray("23456"));
    // Seeks clamp to the window: -100 from the current position stops at 0, 100 from the start
    // stops at 5, and 2 before the end is 3. The read that follows returns "56".
    EXPECT_EQ(window.Seek(-100, soCurrent), 0);
    EXPECT_EQ(window.Seek(100, soBeginning), 5);
    EXPECT_EQ(window.Seek(-2, soEnd), 3);
    EXPECT_EQ(window.Read(buf, 16), 2);
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("56"));
    // The window is read-only: a write throws EArcException.
    EXPECT_THROW(window.Write("x", 1), EArcException);
}

}  // namespace
