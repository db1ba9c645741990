/*
 * Exercises the details panel at the foot of the main window, where showDetails fills the two line
 * fields eLine1 and eLine2 from a TDetailsInput in one of four modes: text, aligned text, hex and
 * aligned hex. The tests check what each mode writes, and that characters and titles keep a
 * contrast of at least 4.5 in every built-in colour set. They also check that a fill changes a
 * field equally often however its line is split, and how the mode button and the popup items move
 * GSDetailView. Copying must drop the blank and fill marks, and the rulers are checked pixel by
 * pixel, alone and over the panes after the splitter moved.
 */
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "access/program_log.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "tests/ui/widget_harness.h"
#include "config/color_sets.h"
#include "ui/main/flat_button.h"
#include "ui/main/form_layout.h"

namespace config = tandex::config;
namespace acc = tandex::access;
namespace ui = tandex::ui;

namespace {

class MainWindowDetailsTest : public tandex::testing::WidgetTest {
protected:
    // The executable path and the configuration home both sit inside the temporary directory, so
    // the writable root that the defaults are built from lies there too.
    void SetUp() override {
        config::TPrgDirSources sources;
        sources.executablePath = tmp_.filePath("bin/tandex");
        sources.configHome = tmp_.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
    }
    void TearDown() override {
        // The base teardown runs first, then the log file is cleared and the program folder
        // dropped. The defaults are then loaded again so that the next test finds no setting that
        // a test here changed.
        WidgetTest::TearDown();
        acc::FZSetLogFile(QString());
        config::SetPrgDir(nullptr);
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
    }
    // Column 5 falls on "a" in both lines. The left line's euro sign takes three bytes in UTF-8,
    // which the hex modes show as E2-82-AC.
    static ui::TDetailsInput row(int mode) {
        ui::TDetailsInput in;
        in.mode = mode;
        in.caretColumn = 5;
        in.side[0].text = QString::fromUtf16(u"int a€ = 10;");
        in.side[1].text = QStringLiteral("int ab = 10; // x");
        for (auto& s : in.side) {
            s.kind = acc::fkUtf8;
            s.lineBreak = acc::lbLf;
        }
        return in;
    }
    // A window laid out for the text view.
    void layOut(ui::TF_Main& w) {
        w.resize(900, 500);
        w.show();
        w.arrangeLayout(ui::vtText);
    }
    QTemporaryDir tmp_;
};

TEST_F(MainWindowDetailsTest, EachModeFillsBothFields) {
    ui::TF_Main w;
    Watch(&w);
    layOut(w);
    const char* names[] = {"text", "aligned-text", "hex", "aligned-hex"};
    // In the text modes each blank shows as U+2219. In the hex modes each byte is a pair of hex
    // digits, and the bytes of one character are joined by hyphens.
    const QString left[] = {QString::fromUtf16(u"int\u2219a€\u2219=\u221910;"),
                            QString::fromUtf16(u"int\u2219a€\u2219=\u221910;"), "69 6E 74 20 61 E2-82-AC 20",
                            "69 6E 74 20 61 E2-82-AC 20"};
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(names[mode]);
        // Setting the shown row to -1 before each call makes each mode's fill start with no row
        // recorded as shown.
        w.Readouts().Details().row = -1;
        w.Readouts().showDetails(row(mode), 0);
        EXPECT_TRUE(w.eLine1->toPlainText().startsWith(left[mode])) << w.eLine1->toPlainText().toStdString();
        EXPECT_FALSE(w.eLine2->toPlainText().isEmpty());
        // The caret's character ("a", column 5) carries the caret background.
        QTextCursor c(w.eLine1->document());
        // A QTextCursor's charFormat is that of the character just before its position, so
        // caretPos + 1 reads the character at caretPos.
        c.setPosition(w.Readouts().Details().shown.caretPos + 1);
        EXPECT_EQ(c.charFormat().background().color(),
                  w.Readouts().Details().colors.caretBackground(ui::dcEqual));
        // A picture of the foot panel is saved for each mode, and only a non-empty result from the
        // grab is required.
        EXPECT_FALSE(tandex::testing::GrabToPng(w.P_Feet, QStringLiteral("details-%1").arg(names[mode])).isEmpty());
    }
}

// Every character of both lines, the differing part and the caret's
// character included, reads on the field in every built-in colour set, as
// do the field titles.
TEST_F(MainWindowDetailsTest, LinesAndTitlesReadInEveryBuiltInSet) {
    ui::TF_Main w;
    Watch(&w);
    layOut(w);
    // ContrastRatio takes colours packed with red in the low byte and blue in bits 16 to 23, so
    // red 0x12, green 0x34 and blue 0x56 become 0x563412.
    auto bgr = [](const QColor& c) { return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16; };
    for (int set : {0, 1, 2, 3, 4, config::kFlatBlueSet}) {
        SCOPED_TRACE(config::BuiltInColorSetName(set).toStdString());
        w.setColorScheme(set);
        // A row with in-line differences, the caret on a differing
        // character; and a line facing a gap.
        ui::TDetailsInput marked = row(ui::dmText);
        // Column 6 is the euro sign on the left and "b" on the right, the one character flagged 0
        // at index 5 in both flag lists.
        marked.caretColumn = 6;
        marked.side[0].flags = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
        // Each flag list runs two entries past its text: 14 flags for 12 characters, and 19 for
        // 17. On the right, indices 12 to 16 cover " // x", the part the left line lacks.
        marked.side[1].flags = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1};
        ui::TDetailsInput facing = row(ui::dmText);
        // The right side is emptied and marked as a gap, so the left line is shown facing nothing.
        facing.side[1] = {};
        facing.side[1].gap = true;
        for (const ui::TDetailsInput& in : {marked, facing}) {
            w.Readouts().Details().row = -1;
            w.Readouts().showDetails(in, 0);
            const char* what = in.side[1].gap ? "facing a gap" : "marked";
            // This counts characters drawn in a colour other than the field's Text colour. The
            // check after the loop requires at least one, so the differences are really marked and
            // not merely readable.
            int otherThanEqual = 0;
            for (QTextEdit* field : {w.eLine1, w.eLine2}) {
                const QString text = field->toPlainText();
                const QColor base = field->palette().color(QPalette::Base);
                for (int i = 0; i < text.size(); ++i) {
                    // The marks of blanks and fills are meant to be faint.
                    if (text[i] == u' ' || text[i] == QChar(0x2219) || text[i] == QChar(0x25A0)) continue;
                    QTextCursor c(field->document());
                    c.setPosition(i + 1);
                    const QTextCharFormat f = c.charFormat();
                    // A character with no background brush shows on the field's Base colour.
                    const QColor back = f.background().style() == Qt::NoBrush ? base : f.background().color();
                    otherThanEqual += f.foreground().color() != field->palette().color(QPalette::Text);
                    // 4.5 is the WCAG minimum contrast ratio for normal-size text.
                    EXPECT_GE(ui::ContrastRatio(bgr(f.foreground().color()), bgr(back)), 4.5)
                        << what << " character " << i << " of " << text.toStdString() << ": "
                        << f.foreground().color().name().toStdString() << " on " << back.name().toStdString();
                }
            }
            EXPECT_GT(otherThanEqual, 0) << what;
        }
        EXPECT_GE(ui::ContrastRatio(bgr(w.P_ETit1->palette().color(QPalette::WindowText)),
                                    bgr(w.P_ETit1->palette().color(QPalette::Window))),
                  4.5);
    }
}

// A line of many differing stretches changes a field's contents as often
// as a line of one stretch does: the field is laid out once a fill, not
// once for every stretch of its line.
TEST_F(MainWindowDetailsTest, AFieldChangesAsOftenWhateverTheStretchesOfItsLine) {
    ui::TF_Main w;
    Watch(&w);
    layOut(w);
    const auto fill = [&](const ui::TDetailsInput& in) {
        int changes = 0;
        // Every contentsChange signal from the first field's document during one fill is counted.
        // The connection is dropped afterwards so that later fills go uncounted.
        const auto counted =
            QObject::connect(w.eLine1->document(), &QTextDocument::contentsChange, [&changes] { ++changes; });
        w.Readouts().Details().row = -1;
        w.Readouts().showDetails(in, 0);
        QObject::disconnect(counted);
        return changes;
    };
    const auto stretches = [&] {
        int count = 0;
        QColor last;
        // A stretch is a run of characters with one foreground colour: the first character opens
        // one, and each change of colour opens another.
        for (int i = 1; i <= w.eLine1->toPlainText().size(); ++i) {
            QTextCursor c(w.eLine1->document());
            c.setPosition(i);
            const QColor colour = c.charFormat().foreground().color();
            count += i == 1 || colour != last;
            last = colour;
        }
        return count;
    };
    const int oneStretch = fill(row(ui::dmText));
    ui::TDetailsInput striped = row(ui::dmText);
    for (auto& side : striped.side) {
        // The text has 20 letters and 19 spaces. The flags are 1 at even indices and 0 at odd
        // ones, so the letters and the spaces between them alternate between equal and differing.
        side.text = QStringLiteral("a b c d e f g h i j k l m n o p q r s t");
        side.flags.assign(size_t(side.text.size()) + 2, 0);
        for (size_t i = 0; i < side.flags.size(); i += 2) side.flags[i] = 1;
    }
    EXPECT_EQ(fill(striped), oneStretch);
    // At least 20 stretches shows the line really was coloured in pieces, so the equal change
    // counts above cannot be met by a line drawn in one colour.
    EXPECT_GE(stretches(), 20);
}

// The mode button's caption ("Aligned text") reads on the face it is drawn
// on, in either look, pressed or not, in every built-in colour set.
TEST_F(MainWindowDetailsTest, ModeButtonCaptionReadsOnItsFace) {
    ui::TF_Main w;
    Watch(&w);
    layOut(w);
    auto& s = config::AppSettings();
    // Aligned text is chosen so the caption is known in advance, and each pass below leaves it
    // unchanged.
    s.GSDetailView = ui::dmAlignedText;
    ui::TFlatButton2* b = w.fbAlignDetails;
    for (int look : {1, 0})
        for (int set : {0, 1, 2, 3, 4, config::kFlatBlueSet}) {
            SCOPED_TRACE(config::BuiltInColorSetName(set).toStdString() + (look ? " flat" : " classic"));
            // The look changes through GSGUIStyle followed by loadIconSets, and the colour set is
            // applied after that.
            s.GSGUIStyle = look;
            w.loadIconSets();
            w.setColorScheme(set);
            ASSERT_TRUE(b->Enabled());
            ASSERT_EQ(b->Caption(), "Aligned text");
            // The flat look draws on BgColorFlat and the classic look on BgColor.
            EXPECT_EQ(b->FaceColor(), look ? b->BgColorFlat() : b->BgColor());
            EXPECT_GE(ui::ContrastRatio(b->CaptionColor(), b->FaceColor()), 4.5);
            // The press lands at (3, 3), inside the button, so the pressed face is the one
            // measured.
            QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
            ASSERT_TRUE(b->Pressed());
            EXPECT_GE(ui::ContrastRatio(b->CaptionColor(), b->FaceColor()), 4.5) << "pressed";
            // Let go outside: no click, the mode stays.
            QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
        }
}

TEST_F(MainWindowDetailsTest, ModeButtonCyclesAndPopupItemsToggle) {
    ui::TF_Main w;
    Watch(&w);
    config::AppSettings().GSDetailView = 0;
    w.Readouts().updateDetailsButton();
    struct Step {
        const char* caption;
        const char* hint;
    };
    // The caption names the mode now shown, and the hint names the one the next click gives. The
    // modes run text, aligned text, hex, aligned hex in turn, so four clicks return GSDetailView
    // to 0.
    const Step steps[] = {{"Aligned text", " Click to show as HEX "},
                          {"HEX", " Click to show as aligned HEX "},
                          {"Aligned HEX", " Click to show text "},
                          {"Text", " Click to show aligned text "}};
    EXPECT_EQ(w.fbAlignDetails->Caption(), "Text");
    for (const Step& s : steps) {
        w.fbAlignDetails->OnClick(w.fbAlignDetails);
        EXPECT_EQ(w.fbAlignDetails->Caption(), s.caption);
        EXPECT_EQ(w.fbAlignDetails->toolTip(), s.hint);
    }
    EXPECT_EQ(config::AppSettings().GSDetailView, 0);

    // The popup items set GSDetailView directly, 2 for hex and 3 for aligned hex, and only the
    // item of the current mode is checked.
    w.Readouts().miShowHEX->trigger();
    EXPECT_EQ(config::AppSettings().GSDetailView, 2);
    EXPECT_TRUE(w.Readouts().miShowHEX->isChecked());
    EXPECT_FALSE(w.Readouts().miShowAlignText->isChecked());
    w.Readouts().miShowAlignedHEX->trigger();
    EXPECT_EQ(config::AppSettings().GSDetailView, 3);
    EXPECT_FALSE(w.Readouts().miShowHEX->isChecked());
    EXPECT_TRUE(w.Readouts().miShowAlignedHEX->isChecked());
    // The checked item again: back to text, nothing checked.
    w.Readouts().miShowAlignedHEX->trigger();
    EXPECT_EQ(config::AppSettings().GSDetailView, 0);
    for (QAction* a : {w.Readouts().miShowAlignText, w.Readouts().miShowHEX,
                       w.Readouts().miShowAlignedHEX})
        EXPECT_FALSE(a->isChecked());

    // The popup's switches.
    config::AppSettings().GSVWSDetail = true;
    w.Readouts().miDetailsVisibleWS->trigger();
    EXPECT_FALSE(config::AppSettings().GSVWSDetail);
    EXPECT_FALSE(w.Readouts().miDetailsVisibleWS->isChecked());
    const bool ruler = config::AppSettings().GSShowDPRuler;
    w.Readouts().miDetailsShowRuler->trigger();
    EXPECT_EQ(config::AppSettings().GSShowDPRuler, !ruler);
}

TEST_F(MainWindowDetailsTest, CopyLeavesTheMarksBehind) {
    ui::TF_Main w;
    Watch(&w);
    layOut(w);
    // With visible blanks on, the aligned mode puts U+25A0 in the right field where the left line
    // has its blank.
    config::AppSettings().GSVWSDetail = true;
    ui::TDetailsInput in = row(ui::dmAlignedText);
    in.side[0].text = "a b";
    in.side[1].text = "ab";
    w.Readouts().showDetails(in, 0);
    ASSERT_EQ(w.eLine2->toPlainText(), QString::fromUtf16(u"a\u25a0b"));
    QTextCursor all(w.eLine1->document());
    all.select(QTextCursor::Document);
    w.eLine1->setTextCursor(all);
    // The popup handler runs as when the menu opens, and miCopy is then enabled while text is
    // selected in the first field.
    w.Readouts().pmDetailsPanelPopup(w.Readouts().pmDetailsPanel);
    EXPECT_TRUE(w.Readouts().miCopy->isEnabled());
    w.Readouts().miCopy->trigger();
    // The copy gives the line's own text, "a b", without the marks the field shows.
    EXPECT_EQ(QApplication::clipboard()->text(), "a b");
    all = QTextCursor(w.eLine2->document());
    all.select(QTextCursor::Document);
    // The first field's selection is cleared so the copy takes the second field's selection, which
    // yields "ab" without the U+25A0 fill.
    w.eLine1->setTextCursor(QTextCursor(w.eLine1->document()));
    w.eLine2->setTextCursor(all);
    w.Readouts().miCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "ab");

    // Ctrl+C in a field copies that field's own selection.
    QApplication::clipboard()->clear();
    all = QTextCursor(w.eLine1->document());
    all.select(QTextCursor::Document);
    w.eLine1->setTextCursor(all);
    // The key event goes straight to the field, with "c" as its text, as a real Ctrl+C press would
    // arrive.
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(w.eLine1, &ctrlC);
    EXPECT_EQ(QApplication::clipboard()->text(), "a b");
}

// Whether any pixel of a column of the image, from y0 to y1, is red.
bool redAt(const QImage& img, int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        if (img.pixelColor(x, y) == QColor(255, 0, 0)) return true;
    return false;
}

TEST_F(MainWindowDetailsTest, RulerNumbersEveryTenthColumnAndMarksTheCaret) {
    QImage img(400, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    ui::TRulerSpec r;
    // Columns 1 to 40 at 8 pixels each, starting from x 2, fit the 400-pixel width. The 18-pixel
    // ruler height leaves two rows of the 20-pixel image below it.
    r.width = 400;
    r.height = 18;
    r.firstColumn = 1;
    r.lastColumn = 40;
    r.markedColumn = 20;
    r.startX = 2;
    r.charWidth = 8;
    r.font = QFont(QStringLiteral("Monospace"), 16);
    r.textColor = Qt::black;
    QPainter p(&img);
    ui::drawRuler(p, r);
    p.end();
    // The marked column: a red line over the full height, its number red.
    const int x20 = ui::rulerTickX(r, 20);
    EXPECT_TRUE(redAt(img, x20, 0, 18));
    bool redNumber = false;
    // The number sits left of its tick, within 20 pixels and the top 10 rows. Antialiasing leaves
    // only reddish pixels there, hence the thresholds instead of an exact red.
    for (int x = x20 - 20; x < x20 - 1; ++x)
        for (int y = 0; y < 10; ++y) {
            const QColor c = img.pixelColor(x, y);
            redNumber = redNumber || (c.red() > 150 && c.green() < 120 && c.blue() < 120);
        }
    EXPECT_TRUE(redNumber);
    // Column 10 is numbered in the text colour, column 15 is not numbered.
    auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 1; y < 8; ++y)
                if (qGray(img.pixel(x, y)) < 160) return true;
        return false;
    };
    const int x10 = ui::rulerTickX(r, 10);
    const int x15 = ui::rulerTickX(r, 15);
    EXPECT_TRUE(inked(x10 - 12, x10 - 1));
    EXPECT_FALSE(inked(x15 - 12, x15 - 1));
    // Tick lengths: a third, a half, the full height.
    auto tickTop = [&](int x) {
        // The first non-white row, counting down from row 1, gives where a tick starts, and 99
        // means no tick was drawn.
        for (int y = 1; y <= 18; ++y)
            if (img.pixelColor(x, y) != QColor(Qt::white)) return y;
        return 99;
    };
    // With a height of 18, column 11's tick is a third of it and starts at 12, column 15's is a
    // half and starts at 9, and column 10's is the full height, starting at 1.
    EXPECT_EQ(tickTop(ui::rulerTickX(r, 11)), 18 - 6);
    EXPECT_EQ(tickTop(x15), 18 - 9);
    EXPECT_EQ(tickTop(x10), 1);
    // Only the marked column is red, so column 10's full-height tick is drawn in the text colour.
    EXPECT_FALSE(redAt(img, x10, 1, 18));
}

TEST_F(MainWindowDetailsTest, PaneRulerMarkerFollowsThePaneAfterTheSplitterMoved) {
    ui::TF_Main w;
    Watch(&w);
    // A split offset of -150 moves the splitter so that the left pane shows fewer columns than the
    // right, which the assertion below requires.
    w.SetSplitOffset(-150);
    layOut(w);
    const auto& g = w.Geometry();
    ASSERT_TRUE(g.rulerVisible);
    ASSERT_LT(g.visibleColsLeft, g.visibleColsRight);
    w.Readouts().drawRulerMarker(1);
    QImage img = w.I_MLRuler->pixmap().toImage();
    // The pane ruler's columns start two pixels before the left text, so the marker is looked for
    // between there and 40 pixels into the text. The bottom two rows are left out of every scan.
    const int startX1 = g.leftTextX - 2;
    int leftRed = -1;
    for (int x = 0; x < g.rightTextX && leftRed < 0; ++x)
        if (redAt(img, x, 0, img.height() - 3)) leftRed = x;
    EXPECT_GE(leftRed, startX1);
    EXPECT_LT(leftRed, g.leftTextX + 40);
    // Marking pane 2 must leave no red left of where the right text starts, and some red to its
    // right.
    w.Readouts().drawRulerMarker(2);
    img = w.I_MLRuler->pixmap().toImage();
    bool redLeft = false, redRight = false;
    for (int x = 0; x < img.width(); ++x) {
        if (!redAt(img, x, 0, img.height() - 3)) continue;
        (x < g.rightTextX ? redLeft : redRight) = true;
    }
    EXPECT_FALSE(redLeft);
    EXPECT_TRUE(redRight);
    EXPECT_FALSE(tandex::testing::GrabToPng(w.I_MLRuler, QStringLiteral("pane-ruler")).isEmpty());
    // The details panel has its own ruler, and drawing it must leave a pixmap on I_DPRuler.
    w.Readouts().drawDPRuler(true);
    EXPECT_FALSE(w.I_DPRuler->pixmap().isNull());
}

}  // namespace
