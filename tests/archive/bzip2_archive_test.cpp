/*
 * Checks the single-item bzip2 archive against the bzip2 and tar tools: how the one item is named
 * and sized, how joined streams unpack, what type detection reports, how saving behaves and how
 * cut or damaged input fails. Each test works in its own temporary directory and builds its inputs
 * with the external tools or the shared codec_test helpers. Bzip2 stores no size, so Load unpacks
 * everything to get one, and damage already shows up at Load as well as at extraction.
 */
#include "archive/bzip2_archive.h"

#include "archive/codec_adapters.h"
#include "codec_test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

using namespace codec_test;

namespace {

QString peer(const char* name) {
    // Builds the path of a file in the peer folder of the test data directory that the build
    // supplies.
    return QStringLiteral(TANDEX_TEST_DATA "/peer/") + QString::fromLatin1(name);
}

// Records a failure only when runTool gives back no value; the exit code is not checked here, so
// tests that need it call runTool themselves.
QByteArray toolOutput(const QString& tool, const QStringList& args, const QString& dir = {}) {
    QByteArray out;
    EXPECT_TRUE(runTool(tool, args, dir, &out).has_value()) << tool.toStdString();
    return out;
}

QByteArray bzipped(const QByteArray& plain, const QString& dir) {
    // Overwrites dir/plain on each call, so two calls in one expression each compress their own
    // input before the next call writes its own.
    writeFile(dir + "/plain", plain);
    return toolOutput("bzip2", {"-c", "plain"}, dir);
}

class Bzip2ArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(Bzip2ArchiveTest, NamesTheItemAfterTheArchive) {
    const QByteArray data = bzipped(textInput(), dir.path());
    // Each case pairs an archive name with the item name taken from it: ".bz2" is dropped, ".TBZ2"
    // and ".tbz" both become ".tar" whatever their case, and an empty name gives "unknown".
    struct Case {
        QString archive;
        QString item;
    } cases[] = {{"report.txt.bz2", "report.txt"}, {"DATA.TBZ2", "DATA.tar"}, {"x.tbz", "x.tar"}, {"", "unknown"}};
    for (auto& c : cases) {
        MemoryStream s(data);
        TArcBzip2Archive a(&s, c.archive);
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        EXPECT_EQ(a.ItemList().Items(0)->GetFileName(), c.item);
        // Bzip2 stores no size: the listing gives the one unpacking finds.
        EXPECT_EQ(a.ItemList().Items(0)->GetUncompressedSize(), uint64_t(textInput().size()));
        // A second extraction must start again from the beginning and give the same bytes.
        for (int twice = 0; twice < 2; ++twice) {
            MemoryStream out;
            a.ExtractItemToStreamAt(0, out);
            EXPECT_EQ(out.Memory(), textInput());
        }
    }
}

// Streams one after another (cat a.bz2 b.bz2, a parallel bzip2) unpack as
// bzip2 -d unpacks them, and are listed at the size of all.
TEST_F(Bzip2ArchiveTest, ConcatenatedStreamsAreListedAtTheSizeOfAll) {
    const QByteArray plain = "first\n" + textInput();
    MemoryStream s(bzipped("first\n", dir.path()) + bzipped(textInput(), dir.path()));
    TArcBzip2Archive a(&s, "two.txt.bz2");
    a.Load();
    ASSERT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.ItemList().Items(0)->GetUncompressedSize(), uint64_t(plain.size()));
    MemoryStream out;
    a.ExtractItemToStreamAt(0, out);
    EXPECT_EQ(out.Memory(), plain);
}

TEST_F(Bzip2ArchiveTest, DetectsShortContentAndTarInside) {
    MemoryStream small(bzipped("tiny", dir.path()));
    // Starting at offset 3 checks that detection leaves the caller's position as it found it.
    small.SetPosition(3);
    EXPECT_EQ(VerifyBzip2(small), ArcBzip2);
    EXPECT_EQ(small.Position(), 3);
    ASSERT_TRUE(writeFile(path("f.txt"), "f\n"));
    // Plain, and behind a pax header or a GNU long-name block.
    ASSERT_TRUE(writeFile(path(QString(150, u'n')), "n\n"));
    // A plain ustar header, a pax header first, and a GNU long-name block for the 150-character
    // name, which does not fit the tar name field.
    for (const QStringList& args : {QStringList{"cjf", "t.tbz2", "f.txt"},
                                    QStringList{"--format=pax", "-cjf", "t.tbz2", "f.txt"},
                                    QStringList{"--format=gnu", "-cjf", "t.tbz2", QString(150, u'n')}}) {
        ASSERT_EQ(runTool("tar", args, dir.path()), 0);
        MemoryStream tar(readFile(path("t.tbz2")));
        EXPECT_EQ(VerifyBzip2(tar), ArcBzippedTar) << args.join(' ').toStdString();
    }
    // Begins like a bzip2 header but carries no block, so detection rejects it; opening it by its
    // name still tries, and fails at Load.
    MemoryStream text(QByteArray("BZh9 but no block magic follows"));
    EXPECT_EQ(VerifyBzip2(text), ArcUnknown);
    // Opened by its name, it lists no member of no bytes: unpacking it for
    // its size finds it is none.
    TArcBzip2Archive a(&text, "x.bz2");
    try {
        a.Load();
        ADD_FAILURE() << "listed";
    } catch (const EBZip2Error& e) {
        EXPECT_EQ(e.Message(), "Invalid Bzip2 - the data is damaged");
    }
}

TEST_F(Bzip2ArchiveTest, PeerFilesReadAsBzip2AndTarDo) {
    for (const char* file : {"test_compat_bzip2_1.tbz", "test_compat_bzip2_2.tbz"}) {
        SCOPED_TRACE(file);
        // The bzip2 -dc output is the reference even if bzip2 exits with an error, since
        // toolOutput keeps whatever it wrote.
        const QByteArray expected = toolOutput("bzip2", {"-dc", peer(file)});
        TArcBzip2Archive a(peer(file), fmOpenRead);
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        MemoryStream out;
        // Extraction may throw on the damaged peer file; the bytes written before the throw must
        // still match the reference.
        try {
            a.ExtractItemToStreamAt(0, out);
        } catch (const Exception&) {
        }
        EXPECT_EQ(out.Memory(), expected);
        const QStringList listed = QString::fromUtf8(toolOutput("tar", {"-tf", peer(file)})).split(u'\n', Qt::SkipEmptyParts);
        TArcBzip2Archive t(peer(file), fmOpenRead);
        t.TarFlag = true;
        t.SetTarSwitch(true);
        try {
            // Load may stop on damage; the members listed up to that point must match tar's list.
            t.Load();
        } catch (const Exception&) {
        }
        QStringList names;
        for (int i = 0; i < t.GetCount(); ++i)
            names << t.ItemList().Items(i)->GetFileName();
        EXPECT_EQ(names, listed);
    }
}

TEST_F(Bzip2ArchiveTest, SavesThatBzip2Accepts) {
    const QString bz = path("out.bz2");
    {
        // The archive is saved when it leaves the scope, before the bzip2 checks below read the
        // file.
        TArcBzip2Archive a(bz, fmCreate);
        a.Load();
        a.AddFromStream("data.bin", std::make_shared<MemoryStream>(binaryInput(120000)));
    }
    EXPECT_EQ(runTool("bzip2", {"-t", bz}, dir.path()), 0);
    EXPECT_TRUE(readFile(bz).startsWith("BZh9"));
    EXPECT_EQ(toolOutput("bzip2", {"-dc", bz}), binaryInput(120000));

    // Deleting the only item writes nothing.
    const QByteArray before = readFile(bz);
    TArcBzip2Archive a(bz, fmOpenReadWrite);
    a.Load();
    // With no item left, SaveIfChanged leaves the file byte for byte as it was.
    a.DeleteAt(0);
    a.SaveIfChanged();
    EXPECT_EQ(readFile(bz), before);

    // A failed compression leaves the archive whole.
    TArcBzip2Archive b(bz, fmOpenReadWrite);
    b.Load();
    // Pointing the item at a file that does not exist makes the recompression during save fail;
    // the save must throw and leave the file as before.
    b.ItemList().Items(0)->DiskFileName = path("missing");
    b.ReplaceAt(0);
    EXPECT_ANY_THROW(b.SaveIfChanged());
    EXPECT_EQ(readFile(bz), before);
}

TEST_F(Bzip2ArchiveTest, TarModeSavesAWholeTar) {
    ASSERT_TRUE(writeFile(path("f.txt"), "f\n"));
    ASSERT_EQ(runTool("tar", {"cjf", "t.tbz2", "f.txt"}, dir.path()), 0);
    {
        TArcBzip2Archive a(path("t.tbz2"), fmOpenReadWrite);
        a.TarFlag = true;
        a.SetTarSwitch(true);
        a.Load();
        ASSERT_EQ(a.GetCount(), 1);
        // In tar mode the added file becomes a second tar member, and the whole tar is compressed
        // again when the scope ends.
        a.AddFromStream("g.txt", std::make_shared<MemoryStream>(QByteArray("g\n")));
    }
    EXPECT_EQ(runTool("bzip2", {"-t", path("t.tbz2")}, dir.path()), 0);
    EXPECT_EQ(toolOutput("tar", {"-tjf", path("t.tbz2")}), "f.txt\ng.txt\n");
}

TEST_F(Bzip2ArchiveTest, EveryCutFailsTestAndExtractionWithTheBzip2Error) {
    // Input that ends before the stream's end marker is a cut file, not an
    // empty or short member: bzip2 -t says the same.
    ASSERT_TRUE(writeFile(path("data.bin"), randomInput(9000)));
    ASSERT_EQ(runTool("tar", {"cjf", "t.tbz2", "data.bin"}, dir.path()), 0);
    struct Case {
        const char* name;
        QByteArray data;
        bool tar;
    } cases[] = {{"bz2", bzipped(randomInput(9000), dir.path()), false},
                 {"tbz2", readFile(path("t.tbz2")), true}};
    for (const Case& c : cases) {
        ASSERT_GT(c.data.size(), 4096) << c.name;
        // Cuts at each multiple of 1024 bytes below the full length; the size check above ensures
        // at least four cuts.
        for (qsizetype cut = 1024; cut < c.data.size(); cut += 1024) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            MemoryStream s(c.data.left(cut));
            // Every cut still starts with a bzip2 header, so detection says plain bzip2, for the
            // tar case too.
            EXPECT_EQ(VerifyBzip2(s), ArcBzip2);
            TArcBzip2Archive a(&s, "x.bz2");
            a.TarFlag = c.tar;
            a.SetTarSwitch(c.tar);
            const auto expectCut = [](const std::function<void()>& step) {
                try {
                    step();
                    ADD_FAILURE() << "no error";
                } catch (const EBZip2Error& e) {
                    EXPECT_EQ(e.Message(), "Invalid Bzip2 - the data ends before the end of its stream");
                    EXPECT_EQ(e.Format(), "Bzip2");
                }
            };
            // The listing unpacks all to find the size, which bzip2 does
            // not store: it finds the cut, never a member of no bytes.
            expectCut([&] { a.Load(); });
            // The tar case stops after Load; only the plain case goes on to the read paths.
            if (c.tar) continue;
            // A file cut after it was listed fails where it is read.
            MemoryStream whole(c.data);
            TArcBzip2Archive listed(&whole, "x.bz2");
            listed.Load();
            ASSERT_EQ(listed.GetCount(), 1);
            // Shrinking the backing stream after Load makes the data end early only where it is
            // read again.
            whole.SetSize(cut);
            expectCut([&] { listed.TestItemAt(0); });
            expectCut([&] { listed.ExtractItemAt(0, path("out.bin")); });
            // The failed extraction leaves no output file behind.
            EXPECT_FALSE(QFileInfo::exists(path("out.bin")));
        }
    }
}

}  // namespace
