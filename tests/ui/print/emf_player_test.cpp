// The player: our pages and another writer's into images at two
// resolutions, and malformed pages that must raise without reading
// outside their bytes.

#include <gtest/gtest.h>

#include <uemf.h>
#include <uemf_utf.h>

#include <QDir>
#include <QDirIterator>
#include <QPaintEngine>
#include <QPainterPath>

#include <climits>
#include <cmath>

#include "emf_player_fuzz_check.h"
#include "emf_test_pages.h"
#include "ui/print/emf_records.h"

using namespace emf_test;
namespace emf = tandex::print::emf;
using tandex::print::EEmfError;

namespace {

// The bounding box of the pixels darker than half.
QRect inkBox(const QImage& image, QRgb paper = qRgb(255, 255, 255)) {
    // Collects the pixels whose gray differs from the paper's by more than 127 (on white paper,
    // gray below 128); an image with no such pixel gives a null QRect.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (std::abs(qGray(px) - qGray(paper)) > 127) box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

// Each edge may be off by the tolerance, since scaling and rounding can shift an edge by a pixel;
// right and bottom are inclusive pixel positions.
void expectNear(const QRect& got, const QRect& want, int tolerance) {
    EXPECT_NEAR(got.left(), want.left(), tolerance);
    EXPECT_NEAR(got.top(), want.top(), tolerance);
    EXPECT_NEAR(got.right(), want.right(), tolerance);
    EXPECT_NEAR(got.bottom(), want.bottom(), tolerance);
}

TEST(EmfPlayer, RectangleCoversItsPixelsAtEveryResolution) {
    // Recorded in reference pixels on a 200 × 100 page at 96 dpi.
    const QByteArray page = recordPage(
        [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            // From (10,10) to (110,60) covers 100 × 50 pixels, so at 96 dpi the last pixel is
            // (109,59).
            p.drawRect(QRectF(QPointF(10, 10), QPointF(110, 60)));
        },
        QSize(200, 100), QSize());
    struct Case {
        int dpi;
        QSize size;
        QRect pixels;
    };
    // At 300 dpi: 10 × 3.125 = 31.25 gives 31, 110 × 3.125 = 343.75 ends in pixel 343, 60 × 3.125
    // = 187.5 ends in 187, and the page is 625 × 312.5, rounded to 313.
    const Case cases[] = {
        {96, QSize(200, 100), QRect(QPoint(10, 10), QPoint(109, 59))},
        // 300 / 96 = 3.125
        {300, QSize(625, 313), QRect(QPoint(31, 31), QPoint(343, 187))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const QImage image = playToImage(page, c.size, c.dpi, false);
        expectNear(inkBox(image), c.pixels, 1);
    }
}

TEST(EmfPlayer, EightPointTextTakesEightSeventySecondsOfTheTargetsResolution) {
    const QFont font = testFont(QStringLiteral("DejaVu Sans"), 8);
    const QByteArray page = recordPage([&](QPainter& p) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(1000, 3000), QStringLiteral("H"));
    });
    for (const int dpi : {96, 300}) {
        SCOPED_TRACE(dpi);
        // naturalSize gives the page's pixel size at that resolution, so the letter is not scaled
        // to a chosen image.
        const QSize size = EmfPlayer(page).naturalSize(dpi, dpi);
        const QImage image = playToImage(page, size, dpi, false);
        keepForLooking(image, QStringLiteral("EmfPlayer-8pt-%1dpi").arg(dpi));
        // The same letter drawn directly with the expected pixel size.
        QImage reference(size, QImage::Format_RGB32);
        reference.fill(Qt::white);
        reference.setDotsPerMeterX(image.dotsPerMeterX());
        reference.setDotsPerMeterY(image.dotsPerMeterY());
        QFont expected = font;
        // 8 / 72 × 96 = 10.67 gives 11 pixels, and 8 / 72 × 300 = 33.3 gives 33.
        expected.setPixelSize(int(std::lround(8.0 / 72 * dpi)));
        // No antialiasing, so the reference's ink box has hard edges to measure.
        expected.setStyleStrategy(QFont::NoAntialias);
        {
            QPainter p(&reference);
            p.setFont(expected);
            p.setPen(Qt::black);
            p.drawText(QPointF(100, 100), QStringLiteral("H"));
        }
        EXPECT_NEAR(inkBox(image).height(), inkBox(reference).height(), 1);
        EXPECT_NEAR(inkBox(image).width(), inkBox(reference).width(), 1);
    }
}

// Only the 96 dpi image is compared; the 300 dpi image is only kept for looking.
TEST(EmfPlayer, DrawingAPageTwiceGivesIdenticalImages) {
    const QByteArray page = samplePage();
    const QImage first = playToImage(page, kA4Pixels, 96);
    keepForLooking(first, QStringLiteral("EmfPlayer-sample-96dpi"));
    keepForLooking(playToImage(page, QSize(2480, 3508), 300), QStringLiteral("EmfPlayer-sample-300dpi"));
    EXPECT_EQ(first, playToImage(page, kA4Pixels, 96));
}

// ---- pages of another writer ------------------------------------------

// A page written with libuemf: 240 × 96 pixels at exactly 96 dpi, in
// pixel units (the default mapping).
class ForeignPage {
public:
    // The file sits in a temporary directory that lives as long as the object.
    ForeignPage() {
        path_ = dir_.filePath(QStringLiteral("foreign.emf")).toLocal8Bit();
        emf_start(path_.constData(), 1 << 16, 1 << 16, &et_);
        htable_create(128, 128, &eht_);
        // Bounds 0..239 × 0..95 pixels; the frame is in hundredths of a millimetre, 6350 = 2.5 in
        // and 2540 = 1 in; a device of 960 pixels over 254 mm (10 in) makes 96 dpi, so 2.5 in × 96
        // = 240 and 1 in × 96 = 96.
        add(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(239, 95)),
                            rectl_set(pointl_set(0, 0), pointl_set(6350, 2540)), nullptr, 0, nullptr,
                            sizel_set(960, 960), sizel_set(254, 254), 0));
    }
    // Frees the record track and the handle table if they are set.
    ~ForeignPage() {
        if (et_) emf_free(&et_);
        if (eht_) htable_free(&eht_);
    }
    // With U_REC_FREE the track takes the record's buffer, so callers hand over a freshly built
    // record and keep no pointer to it.
    void add(char* record) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et_, U_REC_FREE); }
    // Creates a solid brush in the handle table and selects it; the handle index is returned.
    uint32_t brush(U_COLORREF color) {
        uint32_t ih = 0;
        add(createbrushindirect_set(&ih, eht_, logbrush_set(U_BS_SOLID, color, 0)));
        add(selectobject_set(ih, eht_));
        return ih;
    }
    // Selects the stock null pen or brush, so a shape draws only its fill or only its outline.
    void noPen() { add(selectobject_set(U_NULL_PEN, eht_)); }
    void noBrush() { add(selectobject_set(U_NULL_BRUSH, eht_)); }
    // Style and width come straight from the caller, so style flags such as U_PS_GEOMETRIC decide
    // how the width is read.
    void pen(uint32_t style, uint32_t width) {
        uint32_t ih = 0;
        PU_EXTLOGPEN elp = extlogpen_set(style, width, U_BS_SOLID, colorref_set(0, 0, 0), 0, 0, nullptr);
        add(extcreatepen_set(&ih, eht_, nullptr, 0, nullptr, elp));
        free(elp);
        add(selectobject_set(ih, eht_));
    }
    // Logical units of scale pixels each.
    void scale(int scale) {
        // Window extent 1 to viewport extent scale makes each logical unit scale pixels: with
        // 1000, an ellipse from (0,0) to (1,1) spans 1000 pixels.
        add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
        add(U_EMRSETWINDOWEXTEX_set(sizel_set(1, 1)));
        add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(scale, scale)));
    }
    // escapement: tenths of a degree anticlockwise.
    void font(int height, const char* family = "DejaVu Sans", int escapement = 0) {
        uint16_t* face = U_Utf8ToUtf16le(family, 0, nullptr);
        // The height is negated, which in a LOGFONT asks for character height rather than cell
        // height; escapement and orientation get the same angle, so 900 turns both glyphs and
        // baseline by 90°.
        U_LOGFONT lf = logfont_set(-height, 0, escapement, escapement, U_FW_NORMAL, 0, 0, 0, U_DEFAULT_CHARSET, 0,
                                   0, 0, 0, face);
        free(face);
        uint32_t ih = 0;
        add(extcreatefontindirectw_set(&ih, eht_, nullptr, reinterpret_cast<const char*>(&lf)));
        add(selectobject_set(ih, eht_));
    }
    void text(int x, int y, const char* utf8, uint32_t advance) {
        size_t len = 0;
        uint16_t* w = U_Utf8ToUtf16le(utf8, 0, &len);
        // len counts UTF-16 units, so a combining mark or other extra unit gets an advance of its
        // own.
        std::vector<uint32_t> dx(len, advance);
        char* t = emrtext_set(pointl_set(x, y), U_NUM_STR(len), 2, w, 0,
                              rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), dx.data());
        // The empty bounds and the empty rectangle in the text record leave the text unclipped.
        add(U_EMREXTTEXTOUTW_set(rectl_set(pointl_set(0, 0), pointl_set(-1, -1)), U_GM_COMPATIBLE, 1, 1,
                                 reinterpret_cast<PU_EMRTEXT>(t)));
        free(t);
        free(w);
    }
    void rect(int l, int t, int r, int b) { add(U_EMRRECTANGLE_set(rectl_set(pointl_set(l, t), pointl_set(r, b)))); }
    // Ends the page, writes it to the file and reads the bytes back; an unreadable file gives an
    // empty array.
    QByteArray finish() {
        add(U_EMREOF_set(0, nullptr, et_));
        emf_finish(et_, eht_);
        emf_free(&et_);
        QFile f(QString::fromLocal8Bit(path_));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // Declared first, so the directory exists before path_ is built and is removed after
    // everything else.
    QTemporaryDir dir_;
    QByteArray path_;
    EMFTRACK* et_ = nullptr;
    EMFHANDLES* eht_ = nullptr;
};

// A bottom-up 24-bit bitmap of one colour.
struct Dib {
    // Rows are padded to 4 bytes: 20 pixels × 3 = 60 stays 60, while 5 pixels would take 15
    // rounded up to 16; each pixel is stored blue, green, red.
    Dib(int w, int h, U_COLORREF c) : stride((w * 3 + 3) & ~3), pixels(size_t(stride) * h, 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                pixels[size_t(y * stride + 3 * x)] = char(c.Blue);
                pixels[size_t(y * stride + 3 * x + 1)] = char(c.Green);
                pixels[size_t(y * stride + 3 * x + 2)] = char(c.Red);
            }
        // A positive height makes the rows bottom-up; with one colour throughout, row order does
        // not change the image.
        bmi = bitmapinfo_set(bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, uint32_t(pixels.size()), 0, 0, 0, 0),
                             nullptr);
    }
    ~Dib() { free(bmi); }
    int stride;
    std::vector<char> pixels;
    PU_BITMAPINFO bmi;
};

// Only exact matches count, so antialiased edge pixels, which inkBox might take in, are left out.
QRect colourBox(const QImage& image, QRgb colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) box = box.united(QRect(x, y, 1, 1));
    return box;
}

TEST(EmfPlayer, PlaysRecordsOfAnotherWriter) {
    struct Case {
        const char* what;
        std::function<void(ForeignPage&)> write;
        QRgb colour;
        QRect expected;
    };
    const QRgb black = qRgb(0, 0, 0), red = qRgb(255, 0, 0);
    const Case cases[] = {
        {"a clip region", [](ForeignPage& pg) {
             // The clip region's right and bottom edges are exclusive, so a page-wide fill shows
             // only pixels 50..99 × 20..59.
             U_RECTL r = rectl_set(pointl_set(50, 20), pointl_set(100, 60));
             PU_RGNDATA rgn = rgndata_set(rgndataheader_set(1, r), &r);
             pg.add(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, rgn));
             free(rgn);
             pg.brush(colorref_set(0, 0, 0));
             pg.noPen();
             pg.rect(0, 0, 240, 96);
         }, black, QRect(QPoint(50, 20), QPoint(99, 59))},
        {"a bitmap block transfer", [](ForeignPage& pg) {
             // The 20 × 10 red bitmap copied to (30,40) covers pixels 30..49 × 40..49.
             Dib dib(20, 10, colorref_set(255, 0, 0));
             pg.add(U_EMRBITBLT_set(rectl_set(pointl_set(30, 40), pointl_set(49, 49)), pointl_set(30, 40),
                                    pointl_set(20, 10), pointl_set(0, 0), xform_set(1, 0, 0, 1, 0, 0),
                                    colorref_set(255, 255, 255), U_DIB_RGB_COLORS, U_SRCCOPY, dib.bmi,
                                    uint32_t(dib.pixels.size()), dib.pixels.data()));
         }, red, QRect(QPoint(30, 40), QPoint(49, 49))},
        {"a pattern block transfer", [](ForeignPage& pg) {
             // U_PATCOPY has no source bitmap: the selected brush fills the 30 × 30 destination.
             pg.brush(colorref_set(0, 0, 0));
             pg.add(U_EMRBITBLT_set(rectl_set(pointl_set(150, 10), pointl_set(179, 39)), pointl_set(150, 10),
                                    pointl_set(30, 30), pointl_set(0, 0), xform_set(1, 0, 0, 1, 0, 0),
                                    colorref_set(255, 255, 255), U_DIB_RGB_COLORS, U_PATCOPY, nullptr, 0,
                                    nullptr));
         }, black, QRect(QPoint(150, 10), QPoint(179, 39))},
        {"a world transform", [](ForeignPage& pg) {
             // Halving and shifting by 100 puts the rectangle 0..100 at 100..150, pixels 100..149
             // × 0..49.
             pg.add(U_EMRSETWORLDTRANSFORM_set(xform_set(0.5, 0, 0, 0.5, 100, 0)));
             pg.brush(colorref_set(0, 0, 0));
             pg.noPen();
             pg.rect(0, 0, 100, 100);
         }, black, QRect(QPoint(100, 0), QPoint(149, 49))},
        {"a comment", [](ForeignPage& pg) {
             // The comments sit between brush selection and drawing; the rectangle must still use
             // the selected brush.
             pg.add(textcomment_set("Tandex test comment"));
             pg.brush(colorref_set(0, 0, 0));
             pg.noPen();
             pg.add(textcomment_set("and another"));
             pg.rect(10, 10, 20, 30);
         }, black, QRect(QPoint(10, 10), QPoint(19, 29))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForeignPage pg;
        c.write(pg);
        const QByteArray page = pg.finish();
        // The image matches the header's 240 × 96 pixels at 96 dpi, so one logical unit is one
        // pixel.
        const QImage image = playToImage(page, QSize(240, 96), 96, false);
        expectNear(colourBox(image, c.colour), c.expected, 1);
    }
}

TEST(EmfPlayer, AlignsAnotherWritersTextByItsTextAlignment) {
    // Centred on x = 120 with the baseline at y = 70.
    ForeignPage pg;
    pg.font(40);
    pg.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    pg.add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_CENTER));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(40);
    // The recorded advance is the font's own, so centring depends only on the alignment flags.
    const int advance = int(std::lround(QFontMetricsF(f).horizontalAdvance(QLatin1Char('H'))));
    pg.text(120, 70, "H", uint32_t(advance));
    const QImage image = playToImage(pg.finish(), QSize(240, 96), 96, false);
    keepForLooking(image, QStringLiteral("EmfPlayer-foreign-text"));
    const QRect ink = inkBox(image);
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.center().x(), 120, 2);
    // Ink ends in the row above the baseline at y 70.
    EXPECT_NEAR(ink.bottom(), 69, 1);
    EXPECT_NEAR(ink.height(), QFontMetricsF(f).tightBoundingRect(QStringLiteral("H")).height(), 2);
}

// The inked stretches along one axis of an image: [first, last] pixel
// pairs, split wherever a whole line across the axis has no ink.
QList<QPair<int, int>> inkRuns(const QImage& image, bool alongX) {
    // Example: ink in columns 3, 4, 5 and 9 gives {3,5} and {9,9}.
    QList<QPair<int, int>> runs;
    const int length = alongX ? image.width() : image.height();
    const int across = alongX ? image.height() : image.width();
    for (int a = 0; a < length; ++a) {
        bool ink = false;
        // Stops scanning a line at its first dark pixel.
        for (int b = 0; b < across && !ink; ++b)
            ink = qGray(alongX ? image.pixel(a, b) : image.pixel(b, a)) < 128;
        if (!ink) continue;
        if (!runs.isEmpty() && runs.last().second == a - 1) runs.last().second = a;
        else runs.append({a, a});
    }
    return runs;
}

// Each character cluster stands where the record's advances put it, not
// where the font's own advances would: along a turned baseline too, and
// with a glyph that only a fallback font has, or a mark on its letter.
TEST(EmfPlayer, TextGlyphsStandWhereTheRecordedAdvancesPutThem) {
    struct Case {
        const char* what;
        const char* family;
        int escapement;
        QPoint at;
        const char* text;
        int advance;  // of each UTF-16 unit
        int runs;
        int span;  // from the first cluster to the last
    };
    const Case cases[] = {
        {"a row of letters", "DejaVu Sans", 0, QPoint(20, 30), "IIII", 50, 4, 150},
        {"a fallback glyph between them", "Nimbus Mono PS", 0, QPoint(20, 30), "I\u2318I", 70, 3, 140},
        {"marks on their letters", "DejaVu Sans", 0, QPoint(20, 30), "i\u0302i\u0302i\u0302", 30, 3, 120},
        {"a baseline turned upwards", "DejaVu Sans", 900, QPoint(100, 90), "IIII", 20, 4, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForeignPage pg;
        pg.font(c.escapement ? 16 : 30, c.family, c.escapement);
        pg.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        pg.text(c.at.x(), c.at.y(), c.text, uint32_t(c.advance));
        const QImage image = playToImage(pg.finish(), QSize(240, 96), 96, false);
        keepForLooking(image, QStringLiteral("EmfPlayer-advances-%1").arg(QLatin1String(c.what)));
        // Upright text is split into columns; text on the turned baseline is split into rows.
        const QList<QPair<int, int>> runs = inkRuns(image, c.escapement == 0);
        ASSERT_EQ(runs.size(), c.runs);
        // The first and the last cluster are the same letter.
        EXPECT_NEAR(runs.last().first - runs.first().first, c.span, 1);
    }
}

// ---- wide and dashed pens ----------------------------------------------

// A device that draws nothing and keeps the work of the strokes the
// painter is given: their area (length times width) and the dashes they
// hold, in device pixels. The stroker's time grows with both, whatever
// lands on the page.
class StrokeWork : public QPaintDevice, QPaintEngine {
public:
    // Claiming every feature leaves the painter to hand its paths and pens to this engine instead
    // of emulating them.
    explicit StrokeWork(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), size_(size) {}
    double area = 0;
    double dashes = 0;

    // The device is its own engine.
    QPaintEngine* paintEngine() const override { return const_cast<StrokeWork*>(this); }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Only the dirty parts are taken, so pen and transform hold the painter's current values when
    // a stroke arrives.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyPen) pen_ = state.pen();
        if (state.state() & DirtyTransform) transform_ = state.transform();
    }
    void drawPath(const QPainterPath& path) override { stroke(path); }
    // Polyline mode leaves the path open; any other mode closes it, adding the closing edge to the
    // stroked length.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode != PolylineMode) path.closeSubpath();
        stroke(path);
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

protected:
    // 96 dpi throughout, so millimetres follow from pixels at 960 per 254 mm: 240 pixels give 63
    // after integer division.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
            case PdmWidthMM: return size_.width() * 254 / 960;
            case PdmHeightMM: return size_.height() * 254 / 960;
            case PdmNumColors: return INT_MAX;
            case PdmDepth: return 32;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    void stroke(const QPainterPath& path) {
        if (pen_.style() == Qt::NoPen) return;
        double length = 0;
        // Subpaths are flattened through the current transform, so the length is in device pixels.
        for (const QPolygonF& piece : path.toSubpathPolygons(transform_))
            for (qsizetype i = 0; i + 1 < piece.size(); ++i) length += QLineF(piece[i], piece[i + 1]).length();
        // A cosmetic width is already in pixels; a geometric one is scaled by the square root of
        // the transform's determinant; either way it is at least 1.
        const double width = std::max(1.0, pen_.isCosmetic() ? pen_.widthF()
                                                            : pen_.widthF() * std::sqrt(std::abs(transform_.determinant())));
        area += length * width;
        if (pen_.style() != Qt::SolidLine) {
            double period = 0;
            for (qreal v : pen_.dashPattern()) period += v;
            // Dash patterns are in pen widths: Qt's dash line of 4 and 2 with a 4-pixel pen has a
            // 24-pixel period, so 400 pixels count about 16.7 dashes.
            dashes += length / std::max(1.0, period * width);
        }
    }

    QSize size_;
    QPen pen_;
    QTransform transform_;
};

struct Work {
    double area, dashes;
};

// Plays the page into a StrokeWork and returns the stroke cost counted.
Work strokeWork(const QByteArray& page, QSize size) {
    StrokeWork work(size);
    {
        QPainter p(&work);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter ends with its scope, before the fields are read.
        EmfPlayer(page).play(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return {work.area, work.dashes};
}

// Ellipses of one logical unit of 1,000 pixels, drawn with a geometric
// dashed pen thousands of units wide: the pen covers all the page shows,
// which is filled with its colour instead of being stroked for seconds.
TEST(EmfPlayer, PensWiderThanThePageCoverWhatItShows) {
    const uint32_t dashed = U_PS_GEOMETRIC | U_PS_DASH;
    struct Case {
        uint32_t width;
        int shapes;
    };
    // Widths are in logical units of 1000 pixels, so 4099 is a pen over four million pixels wide
    // against a 64 × 48 thumbnail; 60 ellipses check that repeats add no stroking either.
    const Case cases[] = {{4099, 1}, {8000, 1}, {16000, 1}, {16000, 60}};
    const QSize thumbnail(64, 48);  // what the fuzz target plays
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.shapes << " shapes");
        ForeignPage pg;
        pg.scale(1000);
        pg.pen(dashed, c.width);
        pg.noBrush();
        for (int i = 0; i < c.shapes; ++i) pg.add(U_EMRELLIPSE_set(rectl_set(pointl_set(0, 0), pointl_set(1, 1))));
        const QByteArray page = pg.finish();
        const Work work = strokeWork(page, thumbnail);
        // No stroke reaches the device at all: the pen's cover is filled instead.
        EXPECT_EQ(work.area, 0);
        EXPECT_EQ(work.dashes, 0);
        const QImage image = playToImage(page, thumbnail, 96, true);
        // Every pixel of the thumbnail is black.
        EXPECT_EQ(colourBox(image, qRgb(0, 0, 0)), image.rect());
    }
}

// A dashed line longer than the page can show: only the dashes near the
// page are stroked, at the places the whole line gives them, so the page
// shows what a line starting a whole number of periods before it shows.
TEST(EmfPlayer, DashesBeyondWhatThePageShowsAreLeftOut) {
    // One pixel a unit; a pen of 4 pixels dashes with a period of 24.
    const auto line = [](int from) {
        ForeignPage pg;
        pg.pen(U_PS_GEOMETRIC | U_PS_DASH | U_PS_ENDCAP_FLAT, 4);
        pg.add(U_EMRMOVETOEX_set(pointl_set(from, 40)));
        pg.add(U_EMRLINETO_set(pointl_set(400, 40)));
        return pg.finish();
    };
    // Both lines begin a whole number of 24-pixel periods before x 0, the long one 5,000,000
    // periods back (-120,000,000, within 32 bits), so the dash phase on the page is the same.
    const QImage longLine = playToImage(line(-24 * 5'000'000), QSize(240, 96), 96, true);
    const QImage shortLine = playToImage(line(-24 * 2), QSize(240, 96), 96, true);
    keepForLooking(longLine, QStringLiteral("EmfPlayer-long-dashes"));
    // The short line must show ink, so the comparison below is not between two blank pages.
    ASSERT_FALSE(colourBox(shortLine, qRgb(0, 0, 0)).isNull());
    EXPECT_TRUE(longLine == shortLine);

    // Lines the painter would dash whole are cut to what the page can show.
    ForeignPage many;
    many.pen(U_PS_GEOMETRIC | U_PS_DASH, 4);
    for (int i = 0; i < 40; ++i) {
        // Each line runs 2,000,000 pixels and rises one pixel, filling rows 0 to 79 in pairs.
        many.add(U_EMRMOVETOEX_set(pointl_set(-1'000'000, i * 2)));
        many.add(U_EMRLINETO_set(pointl_set(1'000'000, i * 2 + 1)));
    }
    const QByteArray manyPage = many.finish();
    const Work work = strokeWork(manyPage, QSize(240, 96));
    // Each line is stroked over little more than the page's width.
    EXPECT_LT(work.area, 40 * 400 * 4);
    EXPECT_LT(work.dashes, 40 * 400 / 24);
    const QImage manyLines = playToImage(manyPage, QSize(240, 96), 96, true);
    EXPECT_FALSE(colourBox(manyLines, qRgb(0, 0, 0)).isNull());
}

// A pen too wide to smooth cheaply along its many corners (a flattened
// ellipse) is drawn unsmoothed; a narrow one keeps its smoothing.
TEST(EmfPlayer, StrokesTooWideToSmoothAreDrawnUnsmoothed) {
    const auto page = [](qreal width) {
        return recordPage([width](QPainter& p) {
            QPen pen(Qt::black, width);
            pen.setStyle(Qt::DashLine);
            p.setPen(pen);
            p.drawEllipse(QRectF(2000, 3000, 10000, 8000));
        });
    };
    // Counts pixels strictly between black and white, which only smoothing produces.
    const auto grays = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int g = qGray(image.pixel(x, y));
                count += g > 0 && g < 255;
            }
        return count;
    };
    const QImage wide = playToImage(page(16000), kA4Pixels, 96);
    keepForLooking(wide, QStringLiteral("EmfPlayer-wide-pen"));
    // The wide pen still draws: its black reaches over 300 pixels across.
    EXPECT_GT(colourBox(wide, qRgb(0, 0, 0)).width(), 300);
    EXPECT_EQ(grays(wide), 0);
    EXPECT_GT(grays(playToImage(page(100), kA4Pixels, 96)), 0);
}

// ---- malformed pages --------------------------------------------------

struct RecordAt {
    qsizetype offset;
    quint32 type;
    quint32 size;
};

// Reads each record's type and its size from the next 4 bytes, little-endian, and moves on by that
// size.
std::vector<RecordAt> walk(const QByteArray& page) {
    std::vector<RecordAt> out;
    for (qsizetype pos = 0; pos + 8 <= page.size();) {
        const quint32 size = emf::U32At(page.constData() + pos + 4);
        out.push_back({pos, emf::U32At(page.constData() + pos), size});
        // A size under 8 would not move on or would step inside the record, so the walk stops
        // after listing that record.
        if (size < 8) break;
        pos += size;
    }
    return out;
}

// memcpy writes at any offset, aligned or not, in little-endian order.
void putU32(QByteArray& page, qsizetype at, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    std::memcpy(page.data() + at, &le, 4);
}

RecordAt firstOf(const QByteArray& page, quint32 type) {
    for (const RecordAt& r : walk(page))
        if (r.type == type) return r;
    // Offset -1 marks a type the page lacks.
    return {-1, 0, 0};
}

TEST(EmfPlayer, MalformedPagesRaiseAndNameTheirFault) {
    // The good page has to load, so each fault below comes from its one change.
    const QByteArray good = samplePage();
    ASSERT_NO_THROW(EmfPlayer{good});
    struct Case {
        const char* what;
        std::function<QByteArray()> make;
        const char* message;
    };
    // Rewrites the header's byte count to the new length, so a cut page fails on a record rather
    // than on the total; compare "truncated" with "truncated inside a record".
    auto withBytes = [](QByteArray page) {
        putU32(page, emf::kHdrBytes, quint32(page.size()));
        return page;
    };
    const Case cases[] = {
        {"empty", [] { return QByteArray(); }, "truncated"},
        {"truncated", [&] { return good.left(good.size() - 10); }, "gives the page as"},
        {"truncated inside a record, header fixed", [&] { return withBytes(good.left(good.size() - 12)); },
         "runs past the end"},
        {"wrong signature", [&] { QByteArray p = good; p[emf::kHdrSignature] = 'X'; return p; },
         "signature"},
        {"header larger than the page", [&] { QByteArray p = good; putU32(p, 4, 1u << 30); return p; },
         "does not fit"},
        {"description outside the header", [&] {
             QByteArray p = good;
             putU32(p, emf::kHdrDescriptionCount, 1u << 20);
             return p;
         }, "description"},
        {"zero-size record", [&] {
             QByteArray p = good;
             // The size field is 4 bytes into a record; 0 is below the 8 bytes of type and size.
             putU32(p, firstOf(p, emf::EMR_SETMAPMODE).offset + 4, 0);
             return p;
         }, "smaller than a record"},
        {"size not a multiple of 4", [&] {
             QByteArray p = good;
             putU32(p, firstOf(p, emf::EMR_SETMAPMODE).offset + 4, 13);
             return p;
         }, "multiple of 4"},
        {"record past the end", [&] {
             QByteArray p = good;
             const RecordAt r = firstOf(p, emf::EMR_SETMAPMODE);
             // Remaining bytes + 4 makes the record end 4 bytes past the page.
             putU32(p, r.offset + 4, quint32(p.size() - r.offset + 4));
             return p;
         }, "runs past the end"},
        {"huge size field", [&] {
             QByteArray p = good;
             // Added to the record's offset, this size goes past 32 bits; it must still read as
             // running past the end.
             putU32(p, firstOf(p, emf::EMR_SETMAPMODE).offset + 4, 0xFFFFFFF0u);
             return p;
         }, "runs past the end"},
        {"bad object index", [&] {
             QByteArray p = good;
             const RecordAt r = firstOf(p, emf::EMR_SELECTOBJECT);
             // The first field after type and size holds the object index.
             putU32(p, r.offset + 8, 999);
             return p;
         }, "object index 999 is out of range"},
        {"created object beyond the handle table", [&] {
             QByteArray p = good;
             putU32(p, firstOf(p, emf::EMR_EXTCREATEFONTINDIRECTW).offset + 8, 0xFFFF);
             return p;
         }, "out of range"},
        {"no end record", [&] {
             // Cut just before the end record, with the header's byte count fixed, so only the
             // missing end record is wrong.
             QByteArray p = good.left(firstOf(good, emf::EMR_EOF).offset);
             return withBytes(p);
         }, "ends before its end record"},
        {"more points than the record holds", [&] {
             QByteArray p = good;
             // Each of these writes into the count or offset field the case names, at its place
             // inside that record type.
             putU32(p, firstOf(p, emf::EMR_POLYPOLYLINE).offset + 28, 0x7FFFFFFF);
             return p;
         }, "too short"},
        {"text beyond the record", [&] {
             QByteArray p = good;
             putU32(p, firstOf(p, emf::EMR_EXTTEXTOUTW).offset + 44, 0x40000000);
             return p;
         }, "outside the record"},
        {"bitmap beyond the record", [&] {
             QByteArray p = good;
             putU32(p, firstOf(p, emf::EMR_STRETCHDIBITS).offset + 56, 0xFFFFFF00u);
             return p;
         }, "outside the record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray page = c.make();
        try {
            // Constructing alone must raise, so checking happens before any play.
            EmfPlayer player(page);
            ADD_FAILURE() << "no exception";
        } catch (const EEmfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Each malformed page must also pass the fuzz target's check.
        EXPECT_TRUE(emf_fuzz::playsCleanly(page));
    }
}

// Every input that once broke the fuzz target plays or raises cleanly.
TEST(EmfPlayer, KeptFuzzInputsPlayOrRaiseCleanly) {
    // With no matching files in the data directory the loop runs zero times and the test passes.
    QDirIterator it(QStringLiteral(TANDEX_TEST_DATA), {QStringLiteral("emf-*")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(qPrintable(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(emf_fuzz::playsCleanly(f.readAll()));
    }
}

}  // namespace
