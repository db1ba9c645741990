// The print preview without its window: paper, recording, pages and the
// page file.

#include "ui/print/preview_document.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <pwd.h>
#include <unistd.h>

#include "access/local_files.h"
#include "page_file_fixture.h"
#include "page_file_fuzz_check.h"
#include "ui/print/picture_routines.h"

using namespace tandex::print;
using namespace page_file;

namespace {

// The hooks a window would fill, counted.
class CountingPreview : public PreviewDocument {
public:
    // Each counter rises by one each time the matching hook below is called, so a test can check
    // how often a window would have been asked to act.
    int layouts = 0, shown = 0, hidden = 0, repaints = 0, rebuilds = 0;

protected:
    // Overrides fill the hooks that a window would otherwise handle; they only count and draw
    // nothing.
    void LayoutPaper() override { ++layouts; }
    // One hook serves both directions, so the flag decides whether the call adds to shown or to
    // hidden.
    void ShowPaper(bool on) override { ++(on ? shown : hidden); }
    void RepaintPaper() override { ++repaints; }
    void RebuildThumbnailViews() override { ++rebuilds; }
};

// Records pages of text. BeginDoc opens the first page itself, so NewPage is called only before
// each later page: with pages = 3 there are two NewPage calls and three pages.
void record(PreviewDocument& preview, int pages, const QString& text = QStringLiteral("Page")) {
    preview.BeginDoc();
    for (int i = 1; i <= pages; ++i) {
        if (i > 1) preview.NewPage();
        // The point is in the document's current units, and each page gets its own number after
        // the text, so pages can be told apart by content.
        preview.Canvas()->drawText(QPointF(2000, 3000), text + QStringLiteral(" %1").arg(i));
    }
    // EndDoc closes the last page, so it is counted and stored.
    preview.EndDoc();
}

// Writes the document's page file into a byte array in memory rather than onto disk.
QByteArray saved(PreviewDocument& preview) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    preview.SaveToStream(buffer);
    return out;
}

// The bytes are taken by value because QBuffer needs a non-const array to point at. Any exception
// from LoadFromStream reaches the caller.
void load(PreviewDocument& preview, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    preview.LoadFromStream(buffer);
}

// ---- paper --------------------------------------------------------------

TEST(PreviewDocument, StartsOnA4InHundredthsOfAMillimetre) {
    PreviewDocument preview;
    EXPECT_EQ(preview.PaperType(), pA4);
    EXPECT_EQ(preview.Units(), mmHiMetric);
    // Hundredths of a millimetre: 21000 x 29700 is 210 x 297 mm.
    EXPECT_EQ(QSize(preview.PaperWidth(), preview.PaperHeight()), QSize(21000, 29700));
    // The same paper in screen pixels at 96 per inch: 210 / 25.4 * 96 is about 793.7, giving 794,
    // and 297 mm gives about 1122.5, giving 1123.
    EXPECT_EQ(preview.PageExtent(), QSize(794, 1123));
    EXPECT_EQ(preview.PageScreenSize(), QSize(794, 1123));
    EXPECT_EQ(preview.State(), psReady);
    EXPECT_EQ(preview.CurrentPage(), 0);
    EXPECT_EQ(preview.CacheSize(), 10);
}

TEST(PreviewDocument, PaperSizesFindTheirType) {
    struct Case {
        TUnits units;
        int width, height;
        TPrinterOrientation orientation;
        TPaperType type;
    };
    // Every unit describes A4 in its own scale, for example 595 x 842 points (210 / 25.4 * 72 ≈
    // 595.3) or 11906 twips. The last two rows miss A4: one is a millimetre too tall, and one is
    // landscape-shaped while the orientation is portrait.
    const Case cases[] = {
        {mmHiMetric, 21000, 29700, poPortrait, pA4},
        {mmLoMetric, 2100, 2970, poPortrait, pA4},
        {mmHiEnglish, 8268, 11693, poPortrait, pA4},
        {mmLoEnglish, 827, 1169, poPortrait, pA4},
        {mmTWIPS, 11906, 16838, poPortrait, pA4},
        {mmPoints, 595, 842, poPortrait, pA4},
        {mmPixel, 794, 1123, poPortrait, pA4},
        {mmLoMetric, 2970, 2100, poLandscape, pA4},
        {mmHiEnglish, 8500, 11000, poPortrait, pLetter},
        {mmLoEnglish, 1100, 850, poLandscape, pLetter},
        {mmHiMetric, 21000, 29800, poPortrait, pCustom},
        {mmLoMetric, 2970, 2100, poPortrait, pCustom},
    };
    // A fresh document per case. The orientation is set before the size, so the size is matched
    // against that orientation.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " " << c.width << "x" << c.height);
        PreviewDocument preview;
        preview.SetUnits(c.units);
        preview.SetOrientation(c.orientation);
        preview.SetPaperSize(c.width, c.height);
        EXPECT_EQ(preview.PaperType(), c.type);
    }
}

TEST(PreviewDocument, PaperSettersKeepTheirRules) {
    PreviewDocument preview;
    int changes = 0;
    preview.OnPaperChange = [&] { ++changes; };
    // Switching to tenths of a millimetre converts the A4 default from 21000 x 29700 to 2100 x
    // 2970.
    preview.SetUnits(mmLoMetric);
    EXPECT_EQ(QSize(preview.PaperWidth(), preview.PaperHeight()), QSize(2100, 2970));
    // A width of zero is raised to 1, and the size no longer matches a named paper.
    preview.SetPaperWidth(0);
    EXPECT_EQ(preview.PaperWidth(), 1);
    EXPECT_EQ(preview.PaperType(), pCustom);
    preview.SetPaperType(pLetter);
    // Letter in tenths of a millimetre: 215.9 x 279.4 mm.
    EXPECT_EQ(QSize(preview.PaperWidth(), preview.PaperHeight()), QSize(2159, 2794));
    preview.SetOrientation(poLandscape);
    // Landscape swaps width and height, and the paper stays Letter.
    EXPECT_EQ(QSize(preview.PaperWidth(), preview.PaperHeight()), QSize(2794, 2159));
    EXPECT_EQ(preview.PaperType(), pLetter);
    EXPECT_TRUE(preview.IsLandscape());
    // Four setters have run since the handler was set, but only three paper changes are reported.
    EXPECT_EQ(changes, 3);
    // A custom size follows a change of units by conversion.
    preview.SetPaperSizeOrientation(1000, 500, poPortrait);
    EXPECT_EQ(preview.PaperType(), pCustom);
    preview.SetUnits(mmHiMetric);
    // A custom size is kept through the unit change: 1000 x 500 tenths become 10000 x 5000
    // hundredths.
    EXPECT_EQ(QSize(preview.PaperWidth(), preview.PaperHeight()), QSize(10000, 5000));
    // Converts 3 from tenths of a millimetre into the current hundredths, which gives 30.
    EXPECT_EQ(preview.ConvertToUnitsX(mmLoMetric, 3), 30);
    // 96 screen pixels make one inch, which is 2540 hundredths of a millimetre; 48 pixels make
    // half of that.
    EXPECT_EQ(preview.ScreenToUnits(96, 48), QPoint(2540, 1270));
}

TEST(PreviewDocument, DrawGraphicFitPlacesPicturesInUnits) {
    PreviewDocument preview;
    // Pixel units make the expected rectangles read directly in picture pixels.
    preview.SetUnits(mmPixel);
    // Only the picture's size, 40 x 20, matters here.
    TGraphic picture = TGraphic::FromBitmap(QImage(40, 20, QImage::Format_RGB32));
    struct Case {
        bool proportional, shrinkOnly, center;
        QRect expected;
    };
    const QRect r(10, 10, 100, 100);
    // Fitting 40 x 20 into 100 x 100 at (10,10): stretched, it fills the box. Proportional scaling
    // uses min(100/40, 100/20) = 2.5, giving 100 x 50. Centering that moves it down by (100 - 50)
    // / 2 = 25, to y 35. With shrink-only, the picture already fits and keeps 40 x 20, centered at
    // (10 + 30, 10 + 40).
    const Case cases[] = {
        {false, false, false, r},
        {true, false, false, QRect(10, 10, 100, 50)},
        {true, false, true, QRect(10, 35, 100, 50)},
        {true, true, true, QRect(40, 50, 40, 20)},
        {false, true, false, QRect(10, 10, 40, 20)},
    };
    for (const Case& c : cases) EXPECT_EQ(preview.DrawGraphicFit(r, &picture, c.proportional, c.shrinkOnly, c.center),
                                          c.expected);
    // Without a picture, nothing is placed and no rectangle is returned.
    EXPECT_FALSE(preview.DrawGraphicFit(r, nullptr, true, true, true).has_value());
}

// ---- recording and pages ------------------------------------------------

TEST(PreviewDocument, RecordingFiresChangeOnlyEveryThirtySecondPage) {
    PreviewDocument preview;
    std::vector<int> changedAt;
    // Notes the page count at each change report.
    preview.OnChange = [&] { changedAt.push_back(preview.TotalPages()); };
    int newPages = 0, endPages = 0, states = 0;
    preview.OnNewPage = [&] { ++newPages; };
    preview.OnEndPage = [&] { ++endPages; };
    preview.OnStateChange = [&] { ++states; };
    preview.BeginDoc();
    EXPECT_EQ(preview.State(), psCreating);
    // After BeginDoc's first page, 31 more NewPage calls; each one closes the page before it, so
    // 31 pages are finished.
    for (int i = 1; i < 32; ++i) preview.NewPage();
    EXPECT_EQ(preview.TotalPages(), 31);
    // No change has been reported during the first 31 pages.
    EXPECT_TRUE(changedAt.empty());
    preview.EndDoc();
    // EndDoc closes the page still open, so the count is 32, and a single change is reported at
    // 32.
    EXPECT_EQ(preview.TotalPages(), 32);
    EXPECT_EQ(changedAt, std::vector<int>{32});
    // The first page from BeginDoc plus 31 calls to NewPage make 32 new pages, and each of them is
    // ended once.
    EXPECT_EQ(newPages, 32);
    EXPECT_EQ(endPages, 32);
    // Two state changes: into psCreating, and out of it again.
    EXPECT_EQ(states, 2);
    // After EndDoc there is no canvas to draw on, and the view starts at page 1.
    EXPECT_EQ(preview.Canvas(), nullptr);
    EXPECT_EQ(preview.CurrentPage(), 1);
    // Recording again empties the store first, which reports it.
    preview.BeginDoc();
    EXPECT_EQ(changedAt, (std::vector<int>{32, 0}));
    preview.EndDoc();
}

TEST(PreviewDocument, RecordedPagesCarryTheirDescriptionAndPassEmf2svg) {
    PreviewDocument preview;
    preview.PrintJobTitle = QStringLiteral("Report of a comparison");
    preview.SetUnits(mmLoMetric);
    // The non-ASCII text checks that the text survives into the stored page and out through the
    // SVG conversion.
    record(preview, 2, QStringLiteral("Grüße ⇒ page"));
    ASSERT_EQ(preview.TotalPages(), 2);
    const QByteArray page = preview.Pages(2);
    const EmfPlayer player(page);
    EXPECT_EQ(player.creator(), PreviewDocument::CreatorText());
    EXPECT_TRUE(player.creator().startsWith(QStringLiteral("TPrintPreview - ")));
    EXPECT_EQ(player.title(), preview.PrintJobTitle);
    // Measured at 96 dpi, the page has A4's pixel size even though the document works in tenths of
    // a millimetre.
    EXPECT_EQ(player.naturalSize(96, 96), QSize(794, 1123));
    QString error;
    const QByteArray svg = emf_test::emfToSvg(page, &error);
    ASSERT_FALSE(svg.isEmpty()) << qPrintable(error);
    EXPECT_TRUE(QString::fromUtf8(svg).contains(QStringLiteral(" page 2"))) << svg.left(2000).constData();
    // Page numbers outside 1..TotalPages give an empty array.
    EXPECT_TRUE(preview.Pages(3).isEmpty());
    EXPECT_TRUE(preview.Pages(0).isEmpty());
}

TEST(PreviewDocument, DeleteAndMoveFollowTheCurrentPage) {
    struct Case {
        const char* what;
        int current;
        std::function<bool(PreviewDocument&)> act;
        int total, expected;
    };
    // Five pages each time. Deleting a page before the current one shifts it down (3 becomes 2).
    // Deleting the current last page lands on the new last page. Deleting an inner current page
    // keeps its number, which now shows the next page. Moving the current page takes it along, and
    // moving page 1 onto page 5 leaves the current number at 5.
    const Case cases[] = {
        {"delete before the current", 3, [](PreviewDocument& p) { return p.Delete(1); }, 4, 2},
        {"delete after the current", 3, [](PreviewDocument& p) { return p.Delete(5); }, 4, 3},
        {"delete the current last page", 5, [](PreviewDocument& p) { return p.Delete(5); }, 4, 4},
        {"delete the current inner page", 3, [](PreviewDocument& p) { return p.Delete(3); }, 4, 3},
        {"move the current page", 2, [](PreviewDocument& p) { return p.Move(2, 5); }, 5, 5},
        {"move onto the current page", 5, [](PreviewDocument& p) { return p.Move(1, 5); }, 5, 5},
        {"move another page", 1, [](PreviewDocument& p) { return p.Move(2, 4); }, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewDocument preview;
        record(preview, 5);
        preview.SetCurrentPage(c.current);
        EXPECT_TRUE(c.act(preview));
        EXPECT_EQ(preview.TotalPages(), c.total);
        EXPECT_EQ(preview.CurrentPage(), c.expected);
    }
    // The page moves with its content.
    PreviewDocument preview;
    record(preview, 3);
    // Compares the stored bytes, so the check is about content and not only about the count.
    const QByteArray first = preview.Pages(1);
    EXPECT_TRUE(preview.Move(1, 3));
    EXPECT_EQ(preview.Pages(3), first);
    // Moving a page onto itself, using page 0, or deleting a page past the end reports failure.
    EXPECT_FALSE(preview.Move(1, 1));
    EXPECT_FALSE(preview.Move(0, 2));
    EXPECT_FALSE(preview.Delete(4));
}

TEST(PreviewDocument, DeletingTheOnlyPageEmptiesTheStoreAndHidesThePaper) {
    // Recording one page shows the paper once and rebuilds the thumbnails once.
    CountingPreview preview;
    record(preview, 1);
    EXPECT_EQ(preview.shown, 1);
    EXPECT_EQ(preview.rebuilds, 1);
    // Removing the last remaining page leaves no current page and hides the paper.
    EXPECT_TRUE(preview.Delete(1));
    EXPECT_EQ(preview.TotalPages(), 0);
    EXPECT_EQ(preview.CurrentPage(), 0);
    EXPECT_EQ(preview.hidden, 1);
}

// ---- the page file ------------------------------------------------------

TEST(PreviewDocument, PageFileBytes) {
    PreviewDocument empty;
    // The setup header is followed by the tag and eight zero bytes. 36 bytes in total means the
    // setup header takes 22 bytes.
    EXPECT_EQ(saved(empty), setupHeader() + QByteArray("TXPLP\x05\0\0\0\0\0\0\0\0", 14));
    EXPECT_EQ(saved(empty).size(), 36);

    PreviewDocument a4;
    a4.SetUnits(mmLoMetric);
    const QByteArray head = QByteArray::fromHex("5458504950050000000008000000085200000474000000");
    // In tenths of a millimetre, the first 22 bytes, the setup header, must match the expected
    // bytes, and the tag starts right after them.
    EXPECT_EQ(saved(a4).left(22), head.left(22));
    EXPECT_EQ(saved(a4).mid(22, 6), QByteArray("TXPLP\x05", 6));

    // Landscape paper is stored wider than high.
    a4.SetOrientation(poLandscape);
    // Only bytes 6 to 21 of the header are checked after the switch to landscape.
    EXPECT_EQ(saved(a4).mid(6, 16), QByteArray::fromHex("01000000080000000474000008520000"));
}

TEST(PreviewDocument, LoadsWhatItSavedAndLoadingAnEmptyFileChangesNothingElse) {
    PreviewDocument source;
    source.SetUnits(mmLoMetric);
    source.SetPaperType(pLetter);
    source.SetOrientation(poLandscape);
    record(source, 3);
    PreviewDocument copy;
    int changes = 0;
    copy.OnChange = [&] { ++changes; };
    // The copy keeps its default units, so the loaded Letter landscape paper reads 27940 x 21590
    // hundredths of a millimetre.
    load(copy, saved(source));
    EXPECT_EQ(copy.TotalPages(), 3);
    EXPECT_EQ(copy.CurrentPage(), 1);
    EXPECT_EQ(copy.PaperType(), pLetter);
    EXPECT_TRUE(copy.IsLandscape());
    EXPECT_EQ(QSize(copy.PaperWidth(), copy.PaperHeight()), QSize(27940, 21590));
    // Each page must load back byte for byte as it was saved.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(copy.Pages(i), source.Pages(i)) << i;

    PreviewDocument empty;
    // Loading a file without pages empties a document that had pages.
    load(copy, saved(empty));
    EXPECT_EQ(copy.TotalPages(), 0);
    PreviewDocument fresh;
    int ranges = 0;
    // For a document that was already empty, the same load must not report any range change in its
    // store.
    fresh.Store().OnRangeChanged = [&](int, int) { ++ranges; };
    load(fresh, saved(empty));
    EXPECT_EQ(ranges, 0);
}

TEST(PreviewDocument, AStreamWithoutTheTagRaisesTheLoadErrorAndEndsReady) {
    PreviewDocument preview;
    record(preview, 2);
    std::vector<TPreviewState> states;
    preview.OnStateChange = [&] { states.push_back(preview.State()); };
    // The error is caught to check its text; reaching the line after load means nothing was
    // thrown.
    try {
        load(preview, QByteArray("not a page file at all, really not"));
        ADD_FAILURE() << "no exception";
    } catch (const EPreviewLoadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The content cannot be loaded"));
    }
    EXPECT_EQ(preview.State(), psReady);
    // The state passes through psLoading and returns to psReady even though loading fails.
    EXPECT_EQ(states, (std::vector<TPreviewState>{psLoading, psReady}));
    // The existing pages are kept, so the bad tag is detected before the store is emptied.
    EXPECT_EQ(preview.TotalPages(), 2);
}

TEST(PreviewDocument, HostilePageFilesRaiseTheLoadError) {
    const std::vector<QByteArray> pages = smallPages(2);
    const QByteArray list = pageList(pages);
    // The byte offset of the second page inside the page data, which is the first page's length.
    const qint32 second = qint32(pages[0].size());
    // The length of all page data together, so offsets or lengths at or past it point beyond the
    // data.
    const qint32 total = qint32(pages[0].size() + pages[1].size());
    QByteArray noHeader = pages[1];
    // Changing the first byte of the second page makes it fail the EMF header check.
    noHeader[0] = 2;
    struct Case {
        const char* what;
        QByteArray bytes;
        bool emptied;  // the page-list tag matched
    };
    // Faults in the setup header, or a header cut short, are raised before the store is touched,
    // so the recorded page survives. Faults inside the page list come after the tag has matched,
    // so they leave the store empty.
    const Case cases[] = {
        {"huge page count", setupHeader() + pageList(pages, {}, -1, 0x7FFFFFFF), true},
        {"negative page count", setupHeader() + pageList(pages, {}, -1, -1 - 0x7FFFFFFF), true},
        {"descending offsets", setupHeader() + pageList(pages, {second, 0}), true},
        {"first offset not 0", setupHeader() + pageList(pages, {4, second}), true},
        {"offset past the length", setupHeader() + pageList(pages, {0, total}), true},
        {"paper type 67", setupHeader(0, 67) + list, false},
        {"negative paper type", setupHeader(0, -1) + list, false},
        {"orientation 2", setupHeader(2) + list, false},
        {"orientation 0x100", setupHeader(0x100) + list, false},
        {"zero width", setupHeader(0, 8, 0) + list, false},
        {"negative height", setupHeader(0, 8, 21000, -5) + list, false},
        {"length past the end", setupHeader() + pageList(pages, {}, total + 1), true},
        {"huge length", setupHeader() + pageList(pages, {}, 0x7FFFFFFF), true},
        {"negative length", setupHeader() + pageList(pages, {}, -8), true},
        {"page without an EMF header", setupHeader() + pageList({pages[0], noHeader}), true},
        {"page longer than its header says", setupHeader() + pageList({pages[0] + QByteArray(4, 0)}), true},
        {"no pages but data", setupHeader() + pageList({}, {}, 8) + QByteArray(8, 0), true},
        {"truncated header", setupHeader().left(15), false},
        {"truncated list", (setupHeader() + list).left(40), true},
    };
    // Each case starts from a one-page document, must raise the load error, and must end ready.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewDocument preview;
        record(preview, 1);
        EXPECT_THROW(load(preview, c.bytes), EPreviewLoadError);
        EXPECT_EQ(preview.State(), psReady);
        EXPECT_EQ(preview.TotalPages(), c.emptied ? 0 : 1);
    }
}

// Every input that once broke the fuzz target loads or raises cleanly.
TEST(PreviewDocument, KeptFuzzInputsLoadOrRaiseCleanly) {
    // A well-formed four-page file must load too, next to every kept input whose name starts with
    // ppv-.
    EXPECT_TRUE(page_file_fuzz::loadsCleanly(pageFile(smallPages(4))));
    QDirIterator it(QStringLiteral(TANDEX_TEST_DATA), {QStringLiteral("ppv-*")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(qPrintable(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(page_file_fuzz::loadsCleanly(f.readAll()));
    }
}

// ---- files --------------------------------------------------------------

TEST(PreviewDocument, SavedLoadedAndSavedAgainThroughTheTemporaryFileIsIdentical) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.ppv"));
    const QString second = dir.filePath(QStringLiteral("second.ppv"));
    PreviewDocument source;
    record(source, 11);
    // Eleven pages are saved and then loaded back into a second document.
    source.SaveToFile(first);
    PreviewDocument copy;
    copy.LoadFromFile(first);
    // Right after loading, no page is held in memory; the pages sit in the store's temporary file.
    EXPECT_EQ(copy.Store().CachedCount(), 0);
    EXPECT_GT(copy.Store().TempFileSize(), 0);
    // Reading page 5 brings it back into memory, so the second save draws on both memory and the
    // file.
    copy.Pages(5);  // one page back in memory
    copy.SaveToFile(second);
    // cmp exits with 0 only when the two files are equal byte for byte.
    EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {first, second}), 0);
}

TEST(PreviewDocument, ASaveTooLargeForTheFormatRaisesAndLeavesTheTargetAlone) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept.ppv"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's old file");
    }
    PreviewDocument preview;
    record(preview, 3);
    const qint64 limit = TMetafileList::MaxPageData;
    // Lowers the shared page-data limit to twice the size of page 1, so three recorded pages
    // exceed it.
    TMetafileList::MaxPageData = preview.Pages(1).size() * 2;
    EXPECT_THROW(preview.SaveToFile(target), EPrintPreviewError);
    // The limit is restored even when no exception is thrown, since EXPECT_THROW does not stop the
    // test, so later tests keep the usual limit.
    TMetafileList::MaxPageData = limit;
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's old file"));
    // The folder still holds only the old file, hidden files included, so no partial file is left
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(preview.State(), psReady);
}

TEST(PreviewDocument, MissingFilesRaiseWithTheirReason) {
    PreviewDocument preview;
    try {
        preview.LoadFromFile(QStringLiteral("/nonexistent/folder/pages.ppv"));
        ADD_FAILURE() << "no exception";
    } catch (const EPrintPreviewError& e) {
        // The message must state the reason; e.what() is shown if it does not.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not found"), Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_THROW(preview.SaveToFile(QStringLiteral("/nonexistent/folder/pages.ppv")), EPrintPreviewError);
}

// The temporary file has no name anyone can find, and nothing stays in
// the temporary folder, not even after the process is killed. The child
// is this test program, holding eleven pages in a store.
TEST(PreviewDocument, TemporaryFileLeavesNothingBehindEvenWhenKilled) {
    // The child's temporary folder is one of this test's own: other tests
    // running beside it come and go in the shared one.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    // Builds the per-user subfolder name, tandex- followed by the user name or, without one, the
    // numeric user id, under the child's temporary folder.
    const passwd* pw = ::getpwuid(::geteuid());
    const QString folder = own.path() + QStringLiteral("/tandex-") +
                           (pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid())) +
                           QLatin1Char('/');
    // Created in advance, so its contents can be listed before and after the child runs.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QProcess child;
    // Separate channels keep stderr out of the output that is searched for "ready".
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable makes the child test run instead of skipping, and TMPDIR points the child at
    // this test's own folder.
    env.insert(QStringLiteral("TANDEX_PAGE_STORE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), own.path());
    child.setProcessEnvironment(env);
    // The child is this same test program, limited to the one test that holds pages.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PageStoreChild.HoldsPagesInATemporaryFile")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("ready") && child.waitForReadyRead(30000)) out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready")) << out.constData();

    // The child's open file lies in the temporary folder, without a name.
    int inFolder = 0;
    // On Linux each open descriptor of the child appears here as a link to what it refers to.
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(child.processId());
    for (const QString& fd : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink does not end the text with a NUL, so only the n bytes it returns are used.
        const ssize_t n = ::readlink((fdFolder + QLatin1Char('/') + fd).toLocal8Bit().constData(), target,
                                     sizeof target - 1);
        if (n <= 0) continue;
        const QString link = QString::fromLocal8Bit(target, n);
        // Only descriptors that lead into the per-user folder count.
        if (!link.startsWith(folder)) continue;
        ++inFolder;
        // Linux marks the link to an open file that has been unlinked with "(deleted)".
        EXPECT_TRUE(link.endsWith(QStringLiteral("(deleted)"))) << qPrintable(link);
    }
    EXPECT_EQ(inFolder, 1);
    // No new name has appeared in the folder while the file is in use.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

TEST(PageStoreChild, HoldsPagesInATemporaryFile) {
    // Skipped in ordinary runs; only the kill test sets the variable.
    if (qEnvironmentVariableIsEmpty("TANDEX_PAGE_STORE_CHILD")) GTEST_SKIP() << "run by the kill test";
    TMetafileList store;
    for (const QByteArray& p : smallPages(11)) store.Add(p);
    // Eleven pages put data in the temporary file, which the parent then looks for.
    ASSERT_GT(store.TempFileSize(), 0);
    std::printf("ready\n");
    // Flushing is needed because stdout is a pipe here and would otherwise hold the line back from
    // the parent.
    std::fflush(stdout);
    // Waits until the parent kills the process, keeping the file open meanwhile.
    for (;;) ::pause();
}

}  // namespace
