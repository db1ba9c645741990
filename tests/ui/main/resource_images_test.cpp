/*
 * Tests how the program reads its built resource archive and turns the members into pictures and
 * cursors. One fixture copies the built archive into a temporary program folder and installs a
 * program-folder source and a resource-access double, so the members are reached through the same
 * calls the windows use. The other tests feed SplitImageStrip, ReadBitmap and BuildResourceCursor
 * images that were encoded in memory. They check how a strip is cut into squares, that the
 * pictures taken from it do not share pixels, and how a cursor's hot spot and see-through pixel
 * are read.
 */
#include "ui/main/resource_images.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "config/ini_file_access.h"
#include "config/prg_dir.h"
#include "config/resource_archive.h"
#include "tests/config/resource_access_double.h"
#include "tests/ui/widget_harness.h"

namespace config = tandex::config;
namespace ui = tandex::ui;

namespace {

// The image is saved into a byte array in the given format, so the decoders receive the same bytes
// a file would hold.
QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The archive the build made, beside a program folder of the test's own.
class ResourceArchiveBuildTest : public tandex::testing::WidgetTest {
protected:
    // The archive is copied into a bin folder next to an executable path that does not exist, so
    // the program-folder lookup finds it. The config home also lives inside the temporary folder,
    // so no real settings are touched.
    void SetUp() override {
        ASSERT_TRUE(QDir(tmp.path()).mkpath("bin"));
        ASSERT_TRUE(QFile::copy(TANDEX_RESOURCE_ARCHIVE, tmp.filePath("bin/TandexRes.zipx")));
        config::TPrgDirSources sources;
        sources.executablePath = tmp.filePath("bin/tandex");
        sources.configHome = tmp.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        config::SetIniFileAccess(&access);
    }
    // The INI access and the program folder are cleared in the reverse order of SetUp, before the
    // widget harness tears down.
    void TearDown() override {
        config::SetIniFileAccess(nullptr);
        config::SetPrgDir(nullptr);
        WidgetTest::TearDown();
    }
    QTemporaryDir tmp;
    tandex::testing::ZipKitResourceAccess access;
};

TEST_F(ResourceArchiveBuildTest, TheBuiltArchivePassesUnzipsTest) {
    QProcess unzip;
    // unzip checks the archive exactly as the build produced it, not the copy, and its output is
    // printed if the check fails.
    unzip.start("unzip", {"-t", TANDEX_RESOURCE_ARCHIVE});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

TEST_F(ResourceArchiveBuildTest, MembersAreStripsBitmapsAndCursorPairs) {
    int slot = -1;
    // A return of 0 means the archive is open, with its handle in slot. Every lookup below goes
    // through that slot, and the slot is closed at the end.
    ASSERT_EQ(config::OpenResourceArchive(slot), 0);
    const auto strip = config::OpenResourceFile(slot, "TDXIL32Flat.bin");
    ASSERT_TRUE(strip.has_value());
    QImage image;
    // A strip is PNG data whose height is the square size and whose width is a whole number of
    // squares. A list of size 20 does not exist at all.
    ASSERT_TRUE(image.loadFromData(*strip, "PNG"));
    EXPECT_EQ(image.height(), 32);
    EXPECT_EQ(image.width() % 32, 0);
    EXPECT_EQ(config::OpenResourceFile(slot, "TDXIL20Flat.bin"), std::nullopt);

    // Every list the windows draw from, in both looks, images as high as
    // the list's size; the indexes the windows ask for by number are drawn.
    struct Case {
        const char* list;
        int size;
        std::vector<int> drawn;
    };
    // Each case gives a list name, the square size and the indexes the windows ask for. Each of
    // those indexes must exist and be a picture of size by size, so an empty slot there fails.
    const Case cases[] = {
        {"10", 10, {0, 2}},
        {"16", 16, {0, 1, 2, 3, 4, 6, 7, 9, 12, 13, 25, 28, 62, 63, 67, 68, 69, 80, 83, 84}},
        {"17", 17, {0}},
        {"24", 24, {0, 2, 3, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 21, 26, 27, 28, 29, 30}},
        {"32", 32, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12}},
        {"48", 48, {8}},
    };
    for (const Case& c : cases)
        for (const char* look : {"Flat", "Classic"}) {
            // For example, list "16" with look "Flat" gives TDXIL16Flat.bin.
            const QString name = QString("TDXIL%1%2.bin").arg(c.list, look);
            const auto data = config::OpenResourceFile(slot, name);
            ASSERT_TRUE(data.has_value()) << name.toStdString();
            const QList<QImage> images = ui::SplitImageStrip(*data);
            for (int i : c.drawn) {
                ASSERT_LT(i, images.size()) << name.toStdString();
                EXPECT_EQ(images[i].size(), QSize(c.size, c.size)) << name.toStdString() << " " << i;
            }
        }
    const auto logo = config::OpenResourceFile(slot, "TDXIL128comm.bin");
    ASSERT_TRUE(logo.has_value());
    // value(0) returns a null image when the list is empty, so a bad logo fails the size check
    // instead of reading out of range.
    EXPECT_EQ(ui::SplitImageStrip(*logo).value(0).size(), QSize(128, 128));
    for (const char* arrow : {"SmallArrowDown.bmp", "SmallArrowUp.bmp"}) {
        const auto data = config::OpenResourceFile(slot, arrow);
        ASSERT_TRUE(data.has_value()) << arrow;
        EXPECT_FALSE(ui::ReadBitmap(*data).isNull()) << arrow;
    }
    // Cursors 10 to 16 each come as a mask bitmap (M) and a colour bitmap (I), and every pair must
    // build a 32 by 32 cursor.
    for (int n = 10; n <= 16; ++n) {
        const auto mask = config::OpenResourceFile(slot, QString("TDXCU%1M.bmp").arg(n));
        const auto colour = config::OpenResourceFile(slot, QString("TDXCU%1I.bmp").arg(n));
        ASSERT_TRUE(mask && colour) << n;
        const auto cursor = ui::BuildResourceCursor(*mask, *colour);
        ASSERT_TRUE(cursor.has_value()) << n;
        EXPECT_EQ(cursor->cursor.pixmap().size(), QSize(32, 32));
        if (n == 12) {
            EXPECT_EQ(cursor->hotSpot, QPoint(15, 15));  // the hand's palm
        }
    }
    config::CloseResourceArchive(slot);
}

TEST(ResourceImagesTest, StripsSplitIntoSquaresWithEmptyIndexesNull) {
    // The strip is three 8 by 8 squares. Only the third has painted pixels: column 19, which is
    // local x 3 of that square. The fully transparent first two come back as null images, but they
    // still hold their places in the list.
    QImage strip(3 * 8, 8, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    for (int y = 0; y < 8; ++y) strip.setPixel(2 * 8 + 3, y, qRgba(255, 0, 0, 255));
    const QList<QImage> images = ui::SplitImageStrip(encode(strip, "PNG"));
    ASSERT_EQ(images.size(), 3);
    EXPECT_TRUE(images[0].isNull());
    EXPECT_TRUE(images[1].isNull());
    ASSERT_EQ(images[2].size(), QSize(8, 8));
    EXPECT_EQ(images[2].pixel(3, 5), qRgba(255, 0, 0, 255));

    // Not a strip of squares, or not an image at all: no list.
    QImage odd(20, 8, QImage::Format_ARGB32);
    odd.fill(Qt::red);
    // A width of 20 is not a multiple of the height 8, so no list is returned. The same goes for
    // bytes that are not an image.
    EXPECT_TRUE(ui::SplitImageStrip(encode(odd, "PNG")).isEmpty());
    EXPECT_TRUE(ui::SplitImageStrip("not a picture").isEmpty());
}

TEST(ResourceImagesTest, StripPicturesStandAloneWhenDrawnOnOrKeptAlone) {
    // Three squares, each of its own colour: the pictures share the strip's
    // decoded pixels.
    QImage strip(3 * 8, 8, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255)};
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) strip.setPixel(i * 8 + x, y, colours[i]);
    QImage kept;
    {
        QList<QImage> images = ui::SplitImageStrip(encode(strip, "PNG"));
        ASSERT_EQ(images.size(), 3);
        // Drawing on one (as a button's see-through colour does) changes no
        // other picture, nor the next look at the list.
        QImage drawn = images[1];
        // Writing into `drawn` detaches it from images[1] through QImage's copy-on-write. The
        // assertions that follow check that no other picture saw the change.
        for (int y = 0; y < 8; ++y) reinterpret_cast<QRgb*>(drawn.scanLine(y))[7] = 0;
        EXPECT_EQ(drawn.pixel(7, 3), 0u);
        EXPECT_EQ(images[1].pixel(7, 3), colours[1]);
        EXPECT_EQ(images[2].pixel(0, 3), colours[2]);
        EXPECT_EQ(images[0].pixel(7, 0), colours[0]);
        // `kept` outlives the list it came from, which is what the checks after the block rely on.
        kept = images[2];
    }
    // The list gone, a picture taken from it is whole.
    ASSERT_EQ(kept.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(kept.pixel(x, y), colours[2]) << x << "," << y;
    EXPECT_EQ(kept.copy().pixel(7, 7), colours[2]);
}

TEST(ResourceImagesTest, CursorsTakeTheirHotSpotFromTheBottomLeftPixel) {
    QImage colour(32, 32, QImage::Format_RGB888);
    colour.fill(Qt::white);
    // x = value >> 8, y = the lowest byte (red): (261, 7) clamped into the
    // picture's width, and (5, 7).
    QImage mask(32, 32, QImage::Format_RGB888);
    mask.fill(Qt::black);
    // A white mask pixel makes the matching cursor pixel see-through and black keeps it covered;
    // the assertions at the end of this part check both.
    mask.setPixel(0, 31, qRgb(255, 255, 255));
    // Stored colour bytes (7, 5, 0) give y = 7 and x = 5.
    colour.setPixel(0, 31, qRgb(7, 5, 0));
    auto cursor = ui::BuildResourceCursor(encode(mask, "BMP"), encode(colour, "BMP"));
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->hotSpot, QPoint(5, 7));
    EXPECT_EQ(cursor->cursor.hotSpot(), QPoint(5, 7));
    EXPECT_EQ(ui::CursorHotSpot(colour), QPoint(5, 7));
    // The hot spot's own pixel is see-through; the rest is covered.
    const QImage picture = cursor->cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(picture.pixel(0, 31)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(10, 10)), 255);

    // The third byte adds 256 to x: 5 + 1 × 256 = 261. CursorHotSpot reports 261 as it is, while
    // the built cursor clamps it to 31, the last column.
    colour.setPixel(0, 31, qRgb(7, 5, 1));  // x = 261
    EXPECT_EQ(ui::CursorHotSpot(colour), QPoint(261, 7));
    cursor = ui::BuildResourceCursor(encode(mask, "BMP"), encode(colour, "BMP"));
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->hotSpot, QPoint(31, 7));

    // Bytes that are not a bitmap, or a mask whose size differs from the colour picture (16
    // against 32), produce no cursor.
    EXPECT_FALSE(ui::BuildResourceCursor("junk", encode(colour, "BMP")).has_value());
    EXPECT_FALSE(ui::BuildResourceCursor(encode(mask.scaled(16, 16), "BMP"), encode(colour, "BMP")).has_value());
}

}  // namespace
