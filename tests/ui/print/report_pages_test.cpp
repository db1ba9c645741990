// Printing comparisons from the main window: the print commands open the
// report window on engine-compared pairs, its pages are printed to PDF
// and read back with poppler's tools (text and pixels), and the window's
// screen state is checked after every kind of end of a report.

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>

#include <climits>
#include <stdexcept>

#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/print/pdf_tools.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/image_compare_wnd.h"
#include "ui/main/image_pane.h"
#include "ui/main/main_window_layout.h"
#include "ui/main/row_area.h"
#include "ui/print/print_window.h"
#include "ui/print/qt_preview_printer.h"
#include "tests/ui/main/window_drawn.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using tandex::print::TF_Print;
using tandex::testing::OnNextModal;
using tandex::testing::pageImage;
using tandex::testing::pageLines;
using tandex::testing::pageText;
using tandex::testing::pdfPages;

namespace {

// The real report window, with ways in for the cases a user cannot make
// on demand: a painter that fails, a stop after some pages.
class TestReport : public tandex::print::TReportServices {
public:
    // Throws before drawing when failDrawing is set, which stands in for a painter that fails.
    // Otherwise it records the target rectangle in drawn and lets the real services draw, so tests
    // can count pictures and check where they landed.
    std::optional<QRect> DrawGraphicFit(const QRect& r, const QImage& picture, bool proportional, bool shrinkOnly,
                                        bool center) override {
        if (failDrawing) throw std::runtime_error("The picture cannot be drawn");
        drawn.push_back(r);
        return TReportServices::DrawGraphicFit(r, picture, proportional, shrinkOnly, center);
    }
    // Also throws while failDrawing is set. The folder failure test expects exactly this message,
    // so a folder report reaches this conversion before any picture is drawn.
    QPoint ScreenToUnits(int x, int y) const override {
        if (failDrawing) throw std::runtime_error("The icon cannot be drawn");
        return TReportServices::ScreenToUnits(x, y);
    }
    // Set by a test just before a print and cleared right after, so later reports in the same test
    // draw normally. drawn keeps growing across prints until a test clears it.
    bool failDrawing = false;
    std::vector<QRect> drawn;
};

// Installs itself as the global message sink for as long as it lives. Each request is recorded and
// answered with mrOk, so an error box never waits for a user. The destructor unhooks it, so the
// sink never points at a dead stack object.
class MessageLog : public config::MessageSink {
public:
    MessageLog() { config::setMessageSink(this); }
    ~MessageLog() override { config::setMessageSink(nullptr); }
    int showMessage(const config::MessageRequest& request) override {
        asked.push_back(request);
        return config::mrOk;
    }
    std::vector<config::MessageRequest> asked;
};

// Everything of the screen a report must leave as it found it.
struct ScreenState {
    // Indexed by pane number, 1 and 2; slot 0 is never filled or compared.
    QString names[3];
    bool modified[3] = {};
    size_t undo[3] = {};
    ui::TLayoutGeometry geometry;
    int lineHeight = 0, charWidth = 0;
    bool printing = false;

    // Takes a snapshot of a settled window. Tests take one before a report and compare it with one
    // taken after, whatever way the report ended.
    static ScreenState of(const ui::TF_Main& w) {
        ScreenState s;
        for (int pane = 1; pane <= 2; ++pane) {
            s.names[pane] = w.Document().FileNames[size_t(pane)];
            s.modified[pane] = engine::fccTabs().IsPaneModified(pane);
            s.undo[pane] = w.UndoStack().Records(pane).size();
        }
        s.geometry = w.Geometry();
        s.lineHeight = w.LineHeight();
        s.charWidth = w.CharWidth();
        s.printing = w.Print().Printing();
        return s;
    }
    // Only the listed geometry fields are compared, and columnEdges is compared as a whole. The
    // pane number is streamed into each failure to show which side differs.
    void expectSame(const ScreenState& o) const {
        for (int pane = 1; pane <= 2; ++pane) {
            EXPECT_EQ(names[pane], o.names[pane]) << pane;
            EXPECT_EQ(modified[pane], o.modified[pane]) << pane;
            EXPECT_EQ(undo[pane], o.undo[pane]) << pane;
        }
        EXPECT_EQ(geometry.paneTop, o.geometry.paneTop);
        EXPECT_EQ(geometry.paneBottom, o.geometry.paneBottom);
        EXPECT_EQ(geometry.leftTextX, o.geometry.leftTextX);
        EXPECT_EQ(geometry.rightTextX, o.geometry.rightTextX);
        EXPECT_EQ(geometry.columnEdges, o.geometry.columnEdges);
        EXPECT_EQ(lineHeight, o.lineHeight);
        EXPECT_EQ(charWidth, o.charWidth);
        EXPECT_EQ(printing, o.printing);
    }
};

// Numbers 1 to count are put through a one-number printf pattern. For example, ("row%03d same", 3)
// gives row001 same, row002 same and row003 same.
QStringList numbered(const char* pattern, int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QString::asprintf(pattern, i);
    return lines;
}

// Rows of a page printed as "n text   n text" (both panes) or "n text".
struct PrintedRow {
    int leftNumber = 0;
    QString left;
    int rightNumber = 0;
    QString right;
};

// Keeps only the lines of the extracted page text that look like printed rows, each pane's text
// being exactly two words. "  12 row012 same   12 row012 same" fills both halves, and "6 right06
// line" fills only the left. Headers, titles and "Page n" lines match neither pattern and are
// dropped. The anchored two-pane pattern is tried first. A single-pane row keeps rightNumber 0 and
// an empty right.
std::vector<PrintedRow> printedRows(const QString& pdf, int page) {
    static const QRegularExpression both(QStringLiteral("^\\s*(\\d+)\\s+(\\S+ \\S+)\\s+(\\d+)\\s+(\\S+ \\S+)\\s*$"));
    static const QRegularExpression one(QStringLiteral("^\\s*(\\d+)\\s+(\\S+ \\S+)\\s*$"));
    std::vector<PrintedRow> rows;
    for (const QString& line : pageLines(pdf, page)) {
        if (const auto m = both.match(line); m.hasMatch())
            rows.push_back({m.captured(1).toInt(), m.captured(2), m.captured(3).toInt(), m.captured(4)});
        else if (const auto m1 = one.match(line); m1.hasMatch())
            rows.push_back({m1.captured(1).toInt(), m1.captured(2), 0, QString()});
    }
    return rows;
}

// Pixels of the page body (below the frame, above the bottom margin) that
// the test asks for.
int countPixels(const QImage& page, int topMm, const std::function<bool(QRgb)>& wanted) {
    int n = 0;
    // Millimetres are turned into points (72 per inch, 25.4 mm per inch), with the page image read
    // as one pixel per point and 2 mm added to step past the frame. For topMm 20: 22 * 72 / 25.4 =
    // 62.36, which gives 62. The last 40 rows of pixels are left out as the bottom margin.
    const int top = int((topMm + 2) * 72 / 25.4);
    for (int y = top; y < page.height() - 40; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (wanted(page.pixel(x, y))) ++n;
    return n;
}

// Near-black: each channel must be under 70, so grey line numbers and coloured ink do not count.
bool dark(QRgb p) { return qRed(p) < 70 && qGreen(p) < 70 && qBlue(p) < 70; }

class ReportPagesTest : public tandex::testing::ComparedWindowFixture {
protected:
    // Every print in these tests goes to report.pdf in the temporary folder, upright. Installing
    // report_ makes the print commands open the TestReport window and not a plain one.
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        QPrinter& printer = tandex::print::SystemPrinter().printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageOrientation(QPageLayout::Portrait);
        ui::setReport(&report_);
    }
    // The window is destroyed first. Then the report services are removed, and the base fixture
    // tears down last.
    void TearDown() override {
        window_.reset();
        ui::setReport(nullptr);
        ComparedWindowFixture::TearDown();
    }

    // The window, with the print settings of these tests in place of the
    // ones its start read.
    ui::TF_Main& printWindow() {
        // These values are set after makeWindow, so they override what the window read at start.
        // Together with the monospaced font they fix how many rows fit on a page, and the page
        // counts below depend on that.
        ui::TF_Main& w = makeWindow();
        auto& s = config::AppSettings();
        s.APFont = {QStringLiteral("DejaVu Sans Mono"), 10, 0};
        s.PRTop = 20;
        s.PRBottom = 15;
        s.PRLeft = 15;
        s.PRRight = 10;
        s.GSLineNr = true;
        s.APL = s.APT = 0;
        s.APW = 900;
        s.APH = 700;
        ui::PrintLandscape = 0;
        return w;
    }

    // Compares the two texts, then refreshes the row range, layout and print items. It waits for
    // the paint so each test starts from a drawn window with its print actions in place.
    ui::TF_Main& textWindow(const QStringList& left, const QStringList& right) {
        ui::TF_Main& w = printWindow();
        compare(left, right);
        w.PaneView().updateRowRange();
        w.refreshLayout();
        w.Print().showPrintItems();
        settle(w);
        return w;
    }

    // Lets the window finish what follows its paint (scroll bar, layout).
    static void settle(ui::TF_Main& w) {
        tandex::testing::WaitUntilDrawn(w);
    }

    // Finds an action by object name. A missing one is reported with its name and yields null.
    QAction* item(ui::TF_Main& w, const char* name) {
        auto* a = w.findChild<QAction*>(QLatin1String(name));
        EXPECT_TRUE(a) << name;
        return a;
    }

    // Runs a print command; while the report window is shown, inside runs,
    // the pages go to the PDF printer and the window is closed.
    void print(ui::TF_Main& w, QObject* sender, const std::function<void(TF_Print&)>& inside = {}) {
        // OnNextModal is registered before the command because the command blocks inside the
        // report window's modal loop. The handler checks that the modal is the report window and
        // runs the test's hook. It prints every page only if any were made, and closing the window
        // ends the loop so the command returns.
        bool shown = false;
        OnNextModal([&](QWidget* modal) {
            shown = true;
            TF_Print* p = report_.Window();
            EXPECT_EQ(modal, p);
            if (!p) return;
            if (inside) inside(*p);
            if (p->PrintPreview().Document().TotalPages() > 0) p->PrintPreview().Document().PrintAll();
            p->close();
        });
        // A null sender takes the image popup's path. Otherwise the action passed as sender tells
        // mPrintClick which panes to print and whether to print only the selection.
        if (sender == nullptr)
            w.Print().pmPrintImageClick(nullptr);
        else
            w.Print().mPrintClick(sender);
        // If no modal window ever opened, the command never reached the report window.
        EXPECT_TRUE(shown);
    }

    // dir must be declared before pdf, because pdf's initializer calls dir.filePath and members
    // are built in declaration order.
    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    TestReport report_;
};

// Calls the print column layout directly in 0.1 mm units. The page runs from 150 to 2000, so two
// panes split at the midpoint, 1075. The expected column counts fit floor of the text width over
// 20. With numbers, (1075 - 214) / 20 gives 43. Without them, (1075 - 152) / 20 gives 46. With one
// pane, (2000 - 214) / 20 gives 89.
TEST(PrintColumns, PageSplitsWithoutStripOrScrollBar) {
    struct Case {
        const char* name;
        int viewType;
        bool single, numbers, tree;
        int splitX, leftTextX, visibleLeft, visibleRight;
    };
    // A4 less margins in 0.1 mm, 20 units a character, "888" 60 wide.
    const Case cases[] = {
        {"text, both panes", ui::vtText, false, true, false, 1075, 214, 43, 43},
        {"text, one pane", ui::vtText, true, true, false, 2000, 214, 89, 0},
        {"no line numbers", ui::vtText, false, false, false, 1075, 152, 46, 46},
        {"binary at most 4 x 4 + 3 columns", ui::vtBinary, false, true, false, 1075, 214, 19, 19},
        {"folder tree info columns", ui::vtFolder, false, true, true, 1075, 214, 43, 43},
    };
    // SCOPED_TRACE adds the case name to every failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TPrintLayoutInput in;
        in.pageLeft = 150;
        in.pageTop = 200;
        in.pageRight = 2000;
        in.pageBottom = 2820;
        in.viewType = c.viewType;
        in.singlePaneView = c.single;
        in.lineNumbers = c.numbers;
        in.lineNumberTextWidth = 60;
        in.charWidth = 20;
        in.fcTreeView = c.tree;
        in.hexBytes = 4;
        // Every case expects the same frame: pane top and bottom equal to the page's, the right
        // edge at the page edge, and no diff bar.
        const ui::TLayoutGeometry g = ui::layoutPrintColumns(in);
        const auto& e = g.columnEdges;
        EXPECT_EQ(g.paneTop, 200);
        EXPECT_EQ(g.paneBottom, 2820);
        EXPECT_EQ(g.rightEdge, 2000);
        EXPECT_EQ(g.diffBarWidth, 0);
        EXPECT_EQ(g.splitX, c.splitX);
        EXPECT_EQ(g.leftTextX, c.leftTextX);
        // The edges are expected to start the left text at e[1], split at e[5] and end at e[11]. A
        // zero width for sections 5 and 11 means no strip and no scroll bar take paper space.
        EXPECT_EQ(e[1], g.leftTextX);
        EXPECT_EQ(g.rightTextX, e[7] + 2);
        EXPECT_EQ(g.sectionWidths[5], 0);
        EXPECT_EQ(g.sectionWidths[11], 0);
        EXPECT_EQ(e[5], c.splitX);
        EXPECT_EQ(e[11], 2000);
        EXPECT_EQ(g.visibleColsLeft, c.visibleLeft);
        // The right pane's column count is checked only when a right pane is printed.
        if (!c.single) {
            EXPECT_EQ(g.visibleColsRight, c.visibleRight);
        }
        // The folder info columns take 14, 20 and 5 characters at 20 units each.
        if (c.tree) {
            EXPECT_EQ(e[3] - e[2], 14 * 20);
            EXPECT_EQ(e[4] - e[3], 20 * 20);
            EXPECT_EQ(e[5] - e[4], 5 * 20);
        }
    }
}

// The three print actions are visible while report services are set. After the services are
// removed, showPrintItems must hide them and the selection entry of the popup.
TEST_F(ReportPagesTest, PrintItemsShowOnlyWithAReportWindow) {
    ui::TF_Main& w = textWindow({"a"}, {"b"});
    for (const char* name : {"PrintBoth1", "PrintLeft1", "PrintRight1"}) EXPECT_TRUE(item(w, name)->isVisible());
    EXPECT_EQ(item(w, "PrintBoth1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    ui::setReport(nullptr);
    w.Print().showPrintItems();
    for (const char* name : {"PrintBoth1", "PrintLeft1", "PrintRight1"}) EXPECT_FALSE(item(w, name)->isVisible());
    EXPECT_FALSE(w.MenusToolbar().pmPrintSelection->isVisible());
}

TEST_F(ReportPagesTest, ThreePageTextComparisonPrintsEveryRowOfBothPanesInBlack) {
    // A reference into the active colour set, so the changes below are what the report window
    // reads.
    auto& colors = config::AppSettings().ColorSets[size_t(config::AppSettings().COSetIdx)];
    // Blue on screen: the paper must show black instead.
    colors[config::TextColL] = colors[config::TextColR] = 0xFF0000;
    colors[config::LNumCol] = 0x808080;
    // 150 rows, identical on both sides except indices 99 and 139 on the right, which are rows 100
    // and 140.
    QStringList left = numbered("row%03d same", 150), right = left;
    right[99] = QStringLiteral("row100 edited");
    right[139] = QStringLiteral("row140 edited");
    ui::TF_Main& w = textWindow(left, right);
    const ScreenState before = ScreenState::of(w);
    // The screen asks for its layout while pages are made (a timer, a
    // queued step after a paint): the pages keep theirs.
    report_.CreateReportWindow(&w, QRect());
    auto& doc = report_.Window()->PrintPreview().Document();
    // The original hook is kept so it still runs first for each page and can be put back
    // afterwards.
    const auto newPage = doc.OnNewPage;
    bool redrawOff = true;
    // Each new page forces a relayout and processes pending events, as a timer or a queued paint
    // step would. While Printing is true, redrawOff stays true only if updates were off on every
    // such page.
    doc.OnNewPage = [&] {
        if (newPage) newPage();
        w.refreshLayout();
        w.arrangeLayout(ui::vtText);
        QApplication::processEvents();
        if (w.Print().Printing()) redrawOff = redrawOff && !w.updatesEnabled();
    };
    // PrintMode 2 is both panes. EndPosition 150 is the last of the 150 rows. Printing reads false
    // while the report window waits for the test.
    print(w, item(w, "PrintBoth1"), [&](TF_Print& p) {
        EXPECT_EQ(p.PrintMode, 2);
        EXPECT_EQ(p.EndPosition, 150);
        EXPECT_TRUE(w.Print().Printing() == false);
    });
    // Restored so the window's document hook is no longer tied to locals of this test.
    doc.OnNewPage = newPage;
    EXPECT_TRUE(redrawOff);
    ScreenState::of(w).expectSame(before);
    // At these settings 150 rows take exactly three pages.
    ASSERT_EQ(pdfPages(pdf), 3);
    std::vector<PrintedRow> rows;
    for (int page = 1; page <= 3; ++page) {
        const std::vector<PrintedRow> onPage = printedRows(pdf, page);
        EXPECT_FALSE(onPage.empty()) << page;
        rows.insert(rows.end(), onPage.begin(), onPage.end());
        EXPECT_TRUE(pageText(pdf, page).contains(QStringLiteral("Page %1").arg(page)));
    }
    // Exactly 150 parsed rows means no header line was mistaken for a row and none was lost
    // between pages.
    ASSERT_EQ(rows.size(), 150u);
    // Numbering carries on across pages, and both sides carry the same number because no rows were
    // inserted.
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[size_t(i)].leftNumber, i + 1);
        EXPECT_EQ(rows[size_t(i)].left, left[i]);
        EXPECT_EQ(rows[size_t(i)].rightNumber, i + 1);
        EXPECT_EQ(rows[size_t(i)].right, right[i]);
    }
    const QImage first = pageImage(pdf, 1, QStringLiteral("ReportPages.Text-p1"));
    ASSERT_FALSE(first.isNull());
    // More than 500 near-black body pixels and no strong blue: the text colour on paper is black,
    // not the screen colour.
    EXPECT_GT(countPixels(first, 20, dark), 500);
    EXPECT_EQ(countPixels(first, 20, [](QRgb p) { return qBlue(p) > 160 && qRed(p) < 90 && qGreen(p) < 90; }), 0);
}

// Checks ink under the baseline of each printed word, not just the extracted text, since text
// extraction would find the underscore even if its ink were clipped.
TEST_F(ReportPagesTest, UnderscoresBelowTheBaselineReachThePaper) {
    const QString name = QStringLiteral("frame.f_globals");
    // Twelve rows on each side give 24 printed words.
    const QStringList rows(12, name);
    ui::TF_Main& w = textWindow(rows, rows);
    print(w, item(w, "PrintBoth1"));
    ASSERT_EQ(pdfPages(pdf), 1);
    // Rendered at 200 dpi so the underscore cell is several pixels wide. The image is saved to the
    // grab folder for a person to look at.
    constexpr int dpi = 200;
    const QImage page = tandex::testing::pageImageAt(pdf, 1, dpi);
    ASSERT_FALSE(page.isNull());
    page.save(QDir(tandex::testing::GrabFolder()).filePath(QStringLiteral("ReportPages.Underscores-p1.png")));
    int words = 0;
    for (const tandex::testing::PdfWord& word : tandex::testing::pageWords(pdf, 1)) {
        if (word.text != name) continue;
        ++words;
        // The underscore is the only ink in its character cell of the
        // monospaced name; it lies below the baseline.
        const double cell = word.box.width() / double(name.size());
        const int index = int(name.indexOf(QLatin1Char('_')));
        const QRect px(QPoint(int((word.box.left() + cell * index) * dpi / 72.0) + 1, int(word.box.top() * dpi / 72.0)),
                       QPoint(int((word.box.left() + cell * (index + 1)) * dpi / 72.0) - 1,
                              int((word.box.bottom() + word.box.height() / 3) * dpi / 72.0)));
        int ink = 0;
        for (int y = px.top(); y <= px.bottom(); ++y)
            for (int x = px.left(); x <= px.right(); ++x) ink += qGray(page.pixel(x, y)) < 160 ? 1 : 0;
        EXPECT_GT(ink, 5) << "word at " << word.box.top();
    }
    EXPECT_EQ(words, 24);
}

TEST_F(ReportPagesTest, SelectionOnlyPrintsTheSelectedRowsOnConsecutiveLinesWithoutSelectionColours) {
    auto& colors = config::AppSettings().ColorSets[size_t(config::AppSettings().COSetIdx)];
    // Selection colours are set to pure green so any that leaks onto paper can be found by pixel
    // colour.
    colors[config::SelTxtBgCol] = 0x00FF00;
    colors[config::SelMateBgCol] = 0x00FF00;
    colors[config::SelLnBgCol] = 0x00FF00;
    const QStringList lines = numbered("line%d text", 8);
    ui::TF_Main& w = textWindow(lines, lines);
    // Row indices 2 and 5 of pane 1 are selected, which are line3 and line6.
    window_->Rows().SetLineSelection(1, 2, 1, 0);
    window_->Rows().SetLineSelection(1, 5, 1, 0);
    // The popup's selection action as sender turns SelectionOnly on for this report.
    print(w, w.MenusToolbar().pmPrintSelection, [](TF_Print& p) { EXPECT_EQ(p.SelectionOnly, 1); });
    // The selection-only flag is reset once the report ends, so the next print prints everything.
    EXPECT_FALSE(w.Print().PrintSelectionOnly());
    ASSERT_EQ(pdfPages(pdf), 1);
    const std::vector<PrintedRow> rows = printedRows(pdf, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].left, QStringLiteral("line3 text"));
    EXPECT_EQ(rows[1].left, QStringLiteral("line6 text"));
    // The printed row keeps its number, 6, even though it sits directly under line3.
    EXPECT_EQ(rows[1].leftNumber, 6);
    const QStringList text = pageLines(pdf, 1);
    // The line right after line3 must hold line6, so skipped rows leave no blank lines.
    const int at = int(text.indexOf(QRegularExpression(QStringLiteral(".*line3 text.*"))));
    ASSERT_GE(at, 0);
    EXPECT_TRUE(text.value(at + 1).contains(QStringLiteral("line6 text")));
    EXPECT_EQ(countPixels(pageImage(pdf, 1), 20, [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }), 0);
    // The selection itself stays on screen.
    EXPECT_TRUE(window_->Rows().IsRowSelected(1, 2));
}

TEST_F(ReportPagesTest, RightPaneAlonePrintsInTheSinglePanePositionAndRestoresTheScreen) {
    const QStringList left = numbered("left%02d line", 6), right = numbered("right%02d line", 6);
    ui::TF_Main& w = textWindow(left, right);
    // A modified mark and an undo record give the snapshot values other than defaults, so a report
    // that swaps panes and does not put them back would show up.
    engine::fccTabs().MarkPaneModified(2);
    window_->UndoStack().PushUndo(1, 2, 0, QStringLiteral("x"), 1);
    const ScreenState before = ScreenState::of(w);
    // PrintMode 1 is the right pane alone.
    print(w, item(w, "PrintRight1"), [](TF_Print& p) { EXPECT_EQ(p.PrintMode, 1); });
    ScreenState::of(w).expectSame(before);
    const std::vector<PrintedRow> rows = printedRows(pdf, 1);
    const QString page = pageText(pdf, 1);
    EXPECT_FALSE(page.contains(QStringLiteral("left01"))) << page.toStdString();
    std::vector<QString> printed;
    // The right pane is printed in the single-pane position. Its rows therefore parse into the
    // left half, and the right half is always empty.
    for (const PrintedRow& r : rows) {
        EXPECT_TRUE(r.right.isEmpty()) << r.right.toStdString();
        if (r.left.startsWith(QStringLiteral("right"))) printed.push_back(r.left);
    }
    EXPECT_EQ(printed.size(), 6u);
    if (!printed.empty()) {
        EXPECT_EQ(printed.front(), QStringLiteral("right01 line"));
    }
}

TEST_F(ReportPagesTest, PageThatCannotBeMadeStillRestoresTheScreen) {
    // Catches the one error box the failed page must show.
    MessageLog messages;
    // 200 rows so the report needs more than one page.
    ui::TF_Main& w = textWindow(numbered("left%03d line", 200), numbered("right%03d line", 200));
    engine::fccTabs().MarkPaneModified(1);
    const ScreenState before = ScreenState::of(w);
    report_.CreateReportWindow(&w, QRect());
    auto& doc = report_.Window()->PrintPreview().Document();
    const auto newPage = doc.OnNewPage;
    // The second page fails the way a full memory makes it fail (the
    // first call opens the first page).
    int calls = 0;
    // The second call throws before the original hook runs, so that page is never filled.
    doc.OnNewPage = [&] {
        if (++calls == 2) throw std::runtime_error("There is not enough memory to create a new page");
        if (newPage) newPage();
    };
    // The page that failed is stored as it was opened, empty.
    print(w, item(w, "PrintRight1"), [](TF_Print& p) { EXPECT_EQ(p.PrintPreview().Document().TotalPages(), 2); });
    doc.OnNewPage = newPage;
    ScreenState::of(w).expectSame(before);
    // Updates must be back on even though page making ended with an exception.
    EXPECT_TRUE(w.updatesEnabled());
    // One box only, carrying the exception's text under the print caption.
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].text, QStringLiteral("There is not enough memory to create a new page"));
    EXPECT_EQ(messages.asked[0].caption, QStringLiteral(" Tandex Print "));
}

TEST_F(ReportPagesTest, ARightPaneSwapThatWasRefusedIsNotUndoneAtTheEnd) {
    ui::TF_Main& w = textWindow(numbered("left%03d line", 200), numbered("right%03d line", 200));
    const ScreenState before = ScreenState::of(w);
    report_.CreateReportWindow(&w, QRect());
    auto& doc = report_.Window()->PrintPreview().Document();
    const auto newPage = doc.OnNewPage;
    // Busy while the first page is made, so the swap is refused; idle again
    // before the last page ends the report.
    window_->Editor().EditBusy = 1;
    int calls = 0;
    doc.OnNewPage = [&] {
        if (++calls == 2) window_->Editor().EditBusy = 0;
        if (newPage) newPage();
    };
    print(w, item(w, "PrintRight1"));
    doc.OnNewPage = newPage;
    // Cleared again here in case the hook ran fewer than two times.
    window_->Editor().EditBusy = 0;
    ScreenState::of(w).expectSame(before);
    // The left pane still holds left.txt and its first row: no swap was undone at the end, since
    // none had been made.
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("left.txt"));
    EXPECT_EQ(window_->Rows().RowText(1, 0), QStringLiteral("left001 line"));
}

TEST_F(ReportPagesTest, StoppingInTheReportWindowEndsTheReportAtTheNextPage) {
    ui::TF_Main& w = textWindow(numbered("row%03d same", 300), numbered("row%03d same", 300));
    const ScreenState before = ScreenState::of(w);
    report_.CreateReportWindow(&w, QRect());
    TF_Print* p = report_.Window();
    auto& doc = p->PrintPreview().Document();
    const auto newPage = doc.OnNewPage;
    // The user answers the abort question with Yes while page 2 is made
    // (the first call opens the first page).
    int calls = 0;
    // Aborted is set after the original hook has opened page 2, so the report stops there. At
    // these settings 300 rows would otherwise need more than two pages.
    doc.OnNewPage = [&] {
        if (newPage) newPage();
        if (++calls == 2) p->Aborted = true;
    };
    print(w, item(w, "PrintBoth1"), [](TF_Print& window) {
        EXPECT_EQ(window.PrintPreview().Document().TotalPages(), 2);
    });
    doc.OnNewPage = newPage;
    ScreenState::of(w).expectSame(before);
    EXPECT_EQ(pdfPages(pdf), 2);
}

TEST_F(ReportPagesTest, BinaryComparisonPrintsTheHexRowsOfBothFiles) {
    ui::TF_Main& w = printWindow();
    w.Print().showPrintItems();
    // Writes the bytes to a file in the temporary folder and returns its path.
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // 64 bytes holding 0 to 63. The right copy differs only at byte 20, which becomes 0xAB.
    QByteArray left(64, '\0'), right;
    for (int i = 0; i < left.size(); ++i) left[i] = char(i);
    right = left;
    right[20] = char(0xAB);
    w.TextView().loadAndCompare(3, write("left.bin", left), write("right.bin", right));
    // The loaded pair must have switched the window to the binary view, or the rest would test the
    // wrong printer.
    ASSERT_EQ(w.ViewType(), ui::vtBinary);
    print(w, item(w, "PrintBoth1"));
    ASSERT_EQ(pdfPages(pdf), 1);
    const QString text = pageText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("left.bin")) && text.contains(QStringLiteral("right.bin")));
    // Bytes 16 to 19 in hex appear once per side, so at least twice. AB is the changed byte.
    EXPECT_GE(text.count(QStringLiteral("10 11 12 13")), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("AB"))) << text.toStdString();
    EXPECT_FALSE(pageImage(pdf, 1, QStringLiteral("ReportPages.Binary-p1")).isNull());
}

TEST_F(ReportPagesTest, ImageViewPrintsBothPicturesOnOnePageAndTheDifferenceCentredWithItsFooter) {
    MessageLog messages;
    ui::TF_Main& w = printWindow();
    w.Print().showPrintItems();
    // Saves a solid 120 x 90 picture in one colour and returns its path.
    auto picture = [&](const char* name, QRgb color) {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    w.TextView().loadAndCompare(3, picture("red.png", qRgb(255, 0, 0)), picture("blue.png", qRgb(0, 0, 255)));
    ASSERT_EQ(w.ViewType(), ui::vtImage);
    // Counts pixels matching the test across the given column range, over the whole page height.
    auto count = [](const QImage& page, int fromX, int toX, auto wanted) {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = fromX; x < toX; ++x) n += wanted(page.pixel(x, y)) ? 1 : 0;
        return n;
    };
    auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    auto blue = [](QRgb p) { return qBlue(p) > 200 && qGreen(p) < 60 && qRed(p) < 60; };

    // The first print draws both pictures. Red must sit only in the left half and blue in the
    // right half. drawn is cleared afterwards so the second print is counted on its own.
    print(w, item(w, "PrintBoth1"));
    EXPECT_EQ(report_.drawn.size(), 2u);
    report_.drawn.clear();
    ASSERT_EQ(pdfPages(pdf), 1);
    QImage page = pageImage(pdf, 1, QStringLiteral("ReportPages.Images-p1"));
    ASSERT_FALSE(page.isNull());
    const int middle = page.width() / 2;
    EXPECT_GT(count(page, 0, middle, red), 1000);
    EXPECT_EQ(count(page, middle, page.width(), red), 0);
    EXPECT_GT(count(page, middle, page.width(), blue), 1000);

    // Opens the image window's popup to check the print entry shows there, then hides it so no
    // menu stays open during the print.
    ui::TfImgCompare* c = w.ImageView().ImgCompareWindow();
    c->pmImgCmpView->popup(QPoint(0, 0));
    EXPECT_TRUE(c->pmPrintImage->isVisible());
    c->pmImgCmpView->hide();
    const QString status = c->lStatus->text();
    ASSERT_TRUE(status.contains(QStringLiteral("- ["))) << status.toStdString();
    // The footer is whatever follows "- [" in the status text.
    const QString footer = status.mid(status.indexOf(QStringLiteral("- [")) + 3);
    // A null sender goes through the image popup's print path. It must print the difference
    // picture in mode 3, with the status text as the footer and titles naming both files.
    print(w, nullptr, [&](TF_Print& p) {
        EXPECT_EQ(p.PrintMode, 3);
        EXPECT_EQ(p.FooterText, footer);
        EXPECT_TRUE(p.LeftTitle.startsWith(QStringLiteral("Diff image of: ")));
        EXPECT_TRUE(p.RightTitle.startsWith(QStringLiteral("and: ")));
    });
    // The pane mode returns to 0 once the report ends.
    EXPECT_EQ(w.Print().PrintPaneMode(), 0);
    ASSERT_EQ(pdfPages(pdf), 1);
    // Compared with whitespace runs collapsed to one space.
    EXPECT_TRUE(pageText(pdf, 1).contains(footer.simplified())) << pageText(pdf, 1).toStdString();
    pageImage(pdf, 1, QStringLiteral("ReportPages.DiffImage-p1"));
    // Only the difference picture, centred across the text rectangle.
    ASSERT_EQ(report_.drawn.size(), 1u);
    // Centred across the text rectangle in 0.1 mm. For a paper width of 2100, the margins here put
    // the centre at 150 + (2100 - 150 - 100) / 2 = 1075, within 2 units. The top must lie at or
    // below the top margin.
    const QRect r = report_.drawn[0];
    const auto& s = config::AppSettings();
    ASSERT_TRUE(report_.Window());
    const int paperWidth = report_.Window()->PrintPreview().Document().PaperWidth();
    EXPECT_NEAR(r.left() + r.width() / 2.0, s.PRLeft * 10 + (paperWidth - s.PRLeft * 10 - s.PRRight * 10) / 2.0, 2)
        << r.left() << " " << r.width();
    EXPECT_GE(r.top(), s.PRTop * 10);
    EXPECT_TRUE(messages.asked.empty());
}

// Folder-view services with fixed answers, installed by the folder fixture.
class FolderRunIdle : public ui::FolderViewServices {
public:
    int FolderRunState() const override { return 0; }
    int FolderMaxDepth() const override { return 2; }
};

class FolderReportTest : public ReportPagesTest {
protected:
    // Creates a bin folder in the base fixture's temporary folder and copies the resource archive
    // into it, then installs the folder services.
    void SetUp() override {
        ReportPagesTest::SetUp();
        QDir().mkpath(tmp_.filePath("bin"));
        // The icons come from the program's resource archive.
        QFile::copy(QStringLiteral(TANDEX_RESOURCE_ARCHIVE), tmp_.filePath("bin/TandexRes.zipx"));
        ui::setFolderView(&folders_);
    }
    // The base fixture tears down first, and the folder services are removed last.
    void TearDown() override {
        ReportPagesTest::TearDown();
        ui::setFolderView(nullptr);
    }

    // top.txt (differs), docs/ with a.txt on both sides and b.txt on the right.
    ui::TF_Main& folderWindow() {
        ui::TF_Main& w = printWindow();
        w.Print().showPrintItems();
        // Across the paper, as the settings start: upright, the info
        // columns leave the names no room at this font size.
        ui::PrintLandscape = 1;
        auto& s = config::AppSettings();
        s.FCTreeView = true;
        s.FCShowSize = s.FCShowDT = s.FCShowAttr = true;
        // Fills both sides' folder stores. Entry 0 is top.txt, 4 bytes on the left and 5 on the
        // right. Entry 1 is the docs folder, and entry 2 is docs/a.txt, 3 bytes on each side.
        // Entry 3 is docs/b.txt, a file on the right and only a status entry on the left.
        auto& st = window_->Document();
        const auto time = tandex::access::FZDateTimeToFileTime(QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()));
        for (int pane = 1; pane <= 2; ++pane) {
            auto& store = st.FolderEntries[size_t(pane)];
            st.SetFolderEntryFile(0, 0x20, QStringLiteral("top.txt"), store, pane == 1 ? 4 : 5, time);
            st.SetFolderEntryFolder(0, 1, 0x10, store, QStringLiteral("docs"), time);
            st.SetFolderEntryFile(2, 0x20, QStringLiteral("docs/a.txt"), store, 3, time);
            if (pane == 2)
                st.SetFolderEntryFile(3, 0x20, QStringLiteral("docs/b.txt"), store, 7, time);
            else
                st.SetFolderEntryStatus(3, 2, QStringLiteral("docs/b.txt"), store);
        }
        st.FolderEntryCount = 4;
        // Marks every entry except docs/a.txt as differing.
        for (int entry : {0, 1, 3}) window_->FolderRows().SetFolderEntryDiffers(entry, true);
        st.FolderRoots[1] = dir.filePath(QStringLiteral("left/"));
        st.FolderRoots[2] = dir.filePath(QStringLiteral("right/"));
        st.FolderMode = 1;
        // Info columns first, then rows rebuilt and folders opened, then the view switched and its
        // row range refreshed.
        window_->FolderRows().UpdateInfoColumns();
        window_->FolderRows().RebuildFolderRows();
        window_->FolderRows().OpenAllFolders();
        w.Tabs().switchView(ui::vtFolder, false, false);
        w.PaneView().updateRowRange();
        return w;
    }

    FolderRunIdle folders_;
};

TEST_F(FolderReportTest, FolderComparisonPrintsItsTreeRowsWithIcons) {
    ui::TF_Main& w = folderWindow();
    const ScreenState before = ScreenState::of(w);
    print(w, item(w, "PrintBoth1"));
    ScreenState::of(w).expectSame(before);
    ASSERT_EQ(pdfPages(pdf), 1);
    const QStringList lines = pageLines(pdf, 1);
    const QString all = lines.join(QLatin1Char('\n'));
    for (const char* name : {"top.txt", "docs", "a.txt", "b.txt"}) EXPECT_TRUE(all.contains(QLatin1String(name))) << name;
    // A line holding top.txt twice means both panes printed it side by side.
    const int top = int(lines.indexOf(QRegularExpression(QStringLiteral(".*top\\.txt.*top\\.txt.*"))));
    EXPECT_GE(top, 0) << all.toStdString();
    // Icons: coloured pixels left of the names, where text never goes.
    const QImage page = pageImage(pdf, 1, QStringLiteral("ReportPages.Folders-p1"));
    ASSERT_FALSE(page.isNull());
    int coloured = 0;
    // Starts at the 15 mm left margin and 22 mm down (20 mm top plus 2), converted to points. A 40
    // x 60 box there holds icons and no text.
    const int x0 = int(15 * 72 / 25.4), body = int(22 * 72 / 25.4);
    for (int y = body; y < body + 60; ++y)
        for (int x = x0; x < x0 + 40; ++x) {
            const QRgb p = page.pixel(x, y);
            // A pixel counts as coloured when its highest and lowest channels differ by more than
            // 60. Black text and grey lines never pass this.
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60) ++coloured;
        }
    EXPECT_GT(coloured, 20);
}

TEST_F(FolderReportTest, PainterFailureShowsOneBoxEndsTheReportAndRestoresTheScreen) {
    MessageLog messages;
    ui::TF_Main& w = folderWindow();
    const ScreenState before = ScreenState::of(w);
    // Turned on only around this print. The first draw call throws, so only one page exists.
    report_.failDrawing = true;
    print(w, item(w, "PrintBoth1"),
          [](TF_Print& p) { EXPECT_EQ(p.PrintPreview().Document().TotalPages(), 1); });
    report_.failDrawing = false;
    ScreenState::of(w).expectSame(before);
    EXPECT_TRUE(w.updatesEnabled());
    ASSERT_EQ(messages.asked.size(), 1u);
    // The preview caption and the conversion's message, as an error box, shown once.
    EXPECT_EQ(messages.asked[0].caption, QStringLiteral(" Tandex Print preview "));
    EXPECT_EQ(messages.asked[0].text, QStringLiteral("The icon cannot be drawn"));
    EXPECT_EQ(messages.asked[0].kind, config::MsgKind::Error);
}

TEST_F(FolderReportTest, SelectionFromTheFileMenuPrintsTheSelectedRowsOnly) {
    ui::TF_Main& w = folderWindow();
    auto& colors = config::AppSettings().ColorSets[size_t(config::AppSettings().COSetIdx)];
    for (int c : {config::SelTxtBgCol, config::SelMateBgCol, config::SelLnBgCol}) colors[size_t(c)] = 0x00FF00;
    auto& f = window_->FolderRows();
    // top.txt and docs/b.txt selected on the right.
    f.FolderSelectionSide = 2;
    f.SetFolderEntrySelected(2, 0, true);
    f.SetFolderEntrySelected(2, 3, true);
    int topRow = -1;
    // Finds the row that shows entry 0, keeping the last match.
    for (int row = 0; row < f.FolderRowCount; ++row)
        if (f.FolderRowEntry(row) == 0) topRow = row;
    ASSERT_GE(topRow, 0);
    EXPECT_TRUE(window_->Rows().IsRowSelected(2, topRow));
    EXPECT_FALSE(window_->Rows().IsRowSelected(1, topRow));
    // A right click on the selected row of the right pane.
    w.resize(1000, 600);
    settle(w);
    const ui::TLayoutGeometry& g = w.Geometry();
    const int lh = w.LineHeight();
    // 40 units into the right text. Down by the row's offset from the top visible row plus one
    // line, then half a line to land mid-row.
    const QPoint at(g.rightTextX + 40, g.paneTop + (topRow - w.topRow(ui::vtFolder) + 1) * lh + lh / 2);
    // A right click on the selected row opens the file popup.
    w.Mouse().FormMouseDown(w.RowArea(), Qt::RightButton, Qt::NoModifier, at.x(), at.y());
    w.Mouse().FormMouseUp(w.RowArea(), Qt::RightButton, Qt::NoModifier, at.x(), at.y());
    ASSERT_TRUE(w.FolderView().pmFile->isVisible());
    for (QAction* a : {w.FolderView().pmPrintPane2, w.FolderView().pmPrintSelection2}) {
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    }
    // The entry's label, with && for the ampersand.
    EXPECT_EQ(w.FolderView().pmPrintSelection2->text(), QStringLiteral("PrintPreview && Print selection (both panes)..."));
    // The popup is hidden before the print so the report window is the next modal.
    w.FolderView().pmFile->hide();
    print(w, w.FolderView().pmPrintSelection2, [](TF_Print& p) { EXPECT_EQ(p.SelectionOnly, 1); });
    ASSERT_EQ(pdfPages(pdf), 1);
    const QString all = pageLines(pdf, 1).join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("top.txt"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("b.txt"))) << all.toStdString();
    // a.txt was not selected, so it must be missing from the page.
    EXPECT_FALSE(all.contains(QStringLiteral("a.txt"))) << all.toStdString();
    // Selected rows print without the selection's colours, margin included.
    EXPECT_EQ(countPixels(pageImage(pdf, 1), 20, [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }),
              0);
}

}  // namespace
