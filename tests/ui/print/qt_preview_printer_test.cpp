// The preview printing through Qt's printer into PDF files, read back with
// poppler's tools: page count and size, the texts per page, the pixels of
// areas; and the device mode on Qt's page layout.

#include "ui/print/qt_preview_printer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include "emf_test_pages.h"
#include "ui/print/preview_document.h"

using namespace tandex::print;

// gtest shows QString values in failure messages through this overload, as quoted UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Waits up to 60 seconds for the program and records a failure on a timeout or a non-zero exit,
// but still returns whatever the program wrote to standard output.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PdfInfo {
    int pages = 0;
    QString size;  // "595 x 842 pts (A4)"
};

// If a field is missing, its regular expression fails to match, which gives 0 pages or an empty
// size string.
PdfInfo pdfInfo(const QString& file) {
    const QString out = run(QStringLiteral("pdfinfo"), {file});
    PdfInfo info;
    info.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out).captured(1).toInt();
    info.size = QRegularExpression(QStringLiteral("Page size:\\s+(.*)\n")).match(out).captured(1);
    return info;
}

// The same page number is used for first and last page, and "-" sends the text to standard output.
// simplified turns line breaks into single spaces, so two drawn lines read as one sentence.
QString pageText(const QString& file, int page) {
    const QString n = QString::number(page);
    return run(QStringLiteral("pdftotext"), {"-f", n, "-l", n, file, "-"}).simplified();
}

// At 72 dpi one pixel is one point, so an A4 page comes out at 595 x 842 pixels. -singlefile
// writes exactly prefix.png.
QImage pageImage(const QString& file, const QString& dir) {
    const QString prefix = dir + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"), {"-r", "72", "-png", "-f", "1", "-l", "1", "-singlefile", file, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// The text objects of a PDF file: each one opens with BT and selects a
// font, in content streams that may be deflated.
int textObjects(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pdf = f.readAll();
    int count = 0;
    // The 10 skipped characters are the marker ">>\nstream\n" itself. The dictionary that precedes
    // the marker decides whether the data is deflated.
    for (qsizetype at = pdf.indexOf(">>\nstream\n"); at >= 0; at = pdf.indexOf(">>\nstream\n", at + 1)) {
        const qsizetype from = at + 10;
        const qsizetype to = pdf.indexOf("\nendstream", from);
        if (to < 0) break;
        QByteArray content = pdf.mid(from, to - from);
        const qsizetype dictionary = pdf.lastIndexOf("<<", at);
        if (pdf.mid(dictionary, at - dictionary).contains("/FlateDecode")) {
            // qUncompress wants the size first; it grows past a short guess.
            QByteArray packed(4, '\0');
            // FlateDecode data is a zlib stream, and qUncompress expects a 4-byte big-endian size
            // in front of it. The compressed size is given as a guess.
            qToBigEndian(quint32(content.size()), packed.data());
            content = qUncompress(packed + content);
        }
        // Each text object is counted by its opening BT followed by a font selection.
        count += int(content.count("BT\n/F"));
    }
    return count;
}

// Qt's PDF pages measure whole points.
const QString kA4 = QStringLiteral("595 x 842 pts (A4)");
const QString kA4Landscape = QStringLiteral("842 x 595 pts (A4)");

// 72 dpi pixels of a length in millimetres.
int px(double mm) {
    // The result is truncated: 50 mm gives 141.7, so pixel 141.
    return int(mm / 25.4 * 72);
}

// Each text becomes one page, with NewPage called only between pages, drawn at the same canvas
// position.
void record(PreviewDocument& preview, const QStringList& texts) {
    preview.BeginDoc();
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0) preview.NewPage();
        preview.Canvas()->drawText(QPointF(2000, 3000), texts[i]);
    }
    preview.EndDoc();
}

// A preview on a PDF printer in a folder of its own.
struct PdfFixture {
    // Members are initialised in declaration order, so dir exists before file is built from it,
    // and qprinter exists before printer takes it. Reordering these members would break both.
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("out.pdf"));
    QPrinter qprinter{QPrinter::HighResolution};
    QtPreviewPrinter printer{qprinter};
    PreviewDocument preview;

    PdfFixture() {
        qprinter.setOutputFormat(QPrinter::PdfFormat);
        qprinter.setOutputFileName(file);
        preview.SetPrinter(&printer);
    }
};

// Page 2 is skipped through pcIgnore, so the PDF holds two pages. Progress still reports every
// page as 1, 2, 3 of 3, followed by a final 3 of 3.
TEST(QtPreviewPrinter, PrintsChosenPagesInTheirOrientation) {
    for (TPrinterOrientation orientation : {poPortrait, poLandscape}) {
        SCOPED_TRACE(orientation == poPortrait ? "portrait" : "landscape");
        PdfFixture f;
        EXPECT_TRUE(f.printer.Installed());
        f.preview.SetOrientation(orientation);
        record(f.preview, {"Alpha one", "Bravo two", "Charlie three"});
        QList<QPair<int, int>> progress;
        f.preview.OnProgress = [&](int done, int total) { progress.append({done, total}); };
        f.preview.OnPageProcessing = [](int pageNo, TPageProcessingChoice& c) {
            if (pageNo == 2) c = pcIgnore;
        };
        f.preview.PrintAll();
        EXPECT_EQ(progress, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {3, 3}}));
        const PdfInfo info = pdfInfo(f.file);
        EXPECT_EQ(info.pages, 2);
        EXPECT_EQ(info.size, orientation == poPortrait ? kA4 : kA4Landscape);
        EXPECT_EQ(pageText(f.file, 1), QStringLiteral("Alpha one"));
        EXPECT_EQ(pageText(f.file, 2), QStringLiteral("Charlie three"));
    }
}

// Cancelling at page 2 must leave no new file and must keep an existing file's content, call
// OnAfterPrint once and return the preview to psReady. Printing page 1 afterwards must work again.
TEST(QtPreviewPrinter, CancelledJobLeavesNoFileAndKeepsTheOldOne) {
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "file existed" : "no file");
        PdfFixture f;
        if (existed) {
            QFile old(f.file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        record(f.preview, {"One", "Two", "Three"});
        int afterPrint = 0;
        f.preview.OnAfterPrint = [&] { ++afterPrint; };
        f.preview.OnPageProcessing = [](int pageNo, TPageProcessingChoice& c) {
            if (pageNo == 2) c = pcCancellAll;
        };
        f.preview.PrintAll();
        EXPECT_EQ(afterPrint, 1);
        EXPECT_EQ(f.preview.State(), psReady);
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), existed ? QStringList{"out.pdf"} : QStringList{});
        if (existed) {
            QFile old(f.file);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), QByteArray("old content"));
        }
        // The printer prints to its file again afterwards.
        f.preview.OnPageProcessing = nullptr;
        f.preview.PrintPages(1, 1);
        EXPECT_EQ(pdfInfo(f.file).pages, 1);
    }
}

TEST(QtPreviewPrinter, GrayPrintingMakesRedGray) {
    struct Case {
        int grayscale;
        QRgb inside;
    };
    // Gray printing needs the gsPrint flag; gsPreview alone prints red. 76 is 0.299 x 255
    // truncated, the red weight of the usual luma formula.
    for (const Case& c : {Case{gsPrint, qRgb(76, 76, 76)}, Case{0, qRgb(255, 0, 0)}, Case{gsPreview, qRgb(255, 0, 0)}}) {
        SCOPED_TRACE(c.grayscale);
        PdfFixture f;
        f.preview.BeginDoc();
        f.preview.Canvas()->fillRect(QRect(2000, 2000, 6000, 6000), Qt::red);
        f.preview.EndDoc();
        f.preview.Grayscale = c.grayscale;
        f.preview.PrintAll();
        const QImage page = pageImage(f.file, f.dir.path());
        ASSERT_EQ(page.size(), QSize(595, 842));
        // The page lies on the paper's corner, not the printable area's.
        EXPECT_EQ(page.pixel(px(50), px(50)) & 0xFFFFFF, c.inside & 0xFFFFFF);
        EXPECT_EQ(page.pixel(px(22), px(22)) & 0xFFFFFF, c.inside & 0xFFFFFF);
        EXPECT_EQ(page.pixel(px(18), px(18)) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(page.pixel(px(82), px(50)) & 0xFFFFFF, 0xFFFFFFu);
    }
}

// With direct printing, each page goes to the printer as it is drawn, so EndDoc alone produces the
// PDF without any call to PrintAll.
TEST(QtPreviewPrinter, DirectPrintWritesTheDrawnPages) {
    PdfFixture f;
    f.preview.SetDirectPrint(true);
    f.preview.BeginDoc();
    f.preview.Canvas()->drawText(QPointF(2000, 3000), QStringLiteral("Direct first"));
    f.preview.NewPage();
    f.preview.Canvas()->fillRect(QRect(2000, 2000, 6000, 6000), Qt::blue);
    f.preview.Canvas()->drawText(QPointF(2000, 12000), QStringLiteral("Direct second"));
    f.preview.EndDoc();
    EXPECT_EQ(f.preview.State(), psReady);
    const PdfInfo info = pdfInfo(f.file);
    EXPECT_EQ(info.pages, 2);
    EXPECT_EQ(info.size, kA4);
    EXPECT_EQ(pageText(f.file, 1), QStringLiteral("Direct first"));
    EXPECT_EQ(pageText(f.file, 2), QStringLiteral("Direct second"));
}

// A printer takes a line as one text object, however many characters it
// has: a text object a character made every printed page several times
// longer and the job several times slower.
TEST(QtPreviewPrinter, EachTextLinePrintsAsOneTextObject) {
    PdfFixture f;
    f.preview.BeginDoc();
    // A fixed test font keeps the glyph runs stable, so the count depends only on how the lines
    // are printed.
    f.preview.Canvas()->setFont(emf_test::testFont(QStringLiteral("DejaVu Sans"), 10));
    f.preview.Canvas()->drawText(QPointF(2000, 3000), QStringLiteral("Alpha bravo charlie delta"));
    f.preview.Canvas()->drawText(QPointF(2000, 4000), QStringLiteral("Echo foxtrot"));
    f.preview.EndDoc();
    f.preview.PrintAll();
    EXPECT_EQ(pageText(f.file, 1), QStringLiteral("Alpha bravo charlie delta Echo foxtrot"));
    EXPECT_EQ(textObjects(f.file), 2);
}

TEST(QtPreviewPrinter, DeviceModeOnThePageLayout) {
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    // Letter in landscape gives paper code 1 and orientation 2, and the form name is the page
    // size's own name.
    DeviceMode mode = DeviceModeOf(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()), {});
    EXPECT_EQ(mode.PaperSize, 1);
    EXPECT_EQ(mode.Orientation, 2);
    EXPECT_EQ(mode.FormName, QPageSize(QPageSize::Letter).name());

    // A size of its own in 0.1 mm, and back.
    mode = DeviceMode();
    mode.Fields = DeviceMode::kOrientation | DeviceMode::kPaperSize | DeviceMode::kPaperWidth |
                  DeviceMode::kPaperLength;
    mode.Orientation = 2;
    mode.PaperSize = 256;
    // A custom size (code 256) is given in tenths of a millimetre: 1000 x 1500 becomes 100 x 150
    // mm. Reading it back gives the same values and no form name field.
    mode.PaperWidth = 1000;
    mode.PaperLength = 1500;
    QPageLayout layout = LayoutWithDeviceMode(a4, mode, {});
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(layout.pageSize().size(QPageSize::Millimeter), QSizeF(100, 150));
    const DeviceMode back = DeviceModeOf(layout, {});
    EXPECT_EQ(back.PaperSize, 256);
    EXPECT_EQ(QSize(back.PaperWidth, back.PaperLength), QSize(1000, 1500));
    EXPECT_FALSE(back.Fields & DeviceMode::kFormName);

    // A code by its number; a printer's form by its name before the code.
    mode = DeviceMode();
    mode.Fields = DeviceMode::kPaperSize;
    mode.PaperSize = 11;
    EXPECT_EQ(LayoutWithDeviceMode(a4, mode, {}).pageSize().id(), QPageSize::A5);
    const QPageSize card(QSizeF(90, 50), QPageSize::Millimeter, QStringLiteral("Card"));
    mode.Fields |= DeviceMode::kFormName;
    mode.FormName = QStringLiteral("Card");
    // The form name wins over code 11, which on its own gives A5, when one of the given page sizes
    // has that name.
    EXPECT_EQ(LayoutWithDeviceMode(a4, mode, {card}).pageSize().name(), QStringLiteral("Card"));
    // An unknown code changes nothing.
    mode = DeviceMode();
    mode.Fields = DeviceMode::kPaperSize;
    mode.PaperSize = 48;
    EXPECT_TRUE(LayoutWithDeviceMode(a4, mode, {}).isEquivalentTo(a4));
}

}  // namespace
