/*
 * Tests the row-painting helpers against a colour set whose keys all differ. cellColorsForPane and
 * setCellColors choose a cell's kind, font and brush from the pane, both selections and the row's
 * state. fillTextRowFlags, fillBinaryRowFlags, getLink and markLinks give each character a flag.
 * splitCharRuns cuts a flagged row into runs of one look with x positions. The last two tests walk
 * every built-in set and require 4.5:1 contrast for whatever those helpers hand to drawing; one of
 * them swaps the global settings' colour sets and restores them before it returns.
 */
#include "ui/main/row_paint.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <array>

#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "ui/main/details_panel.h"
#include "ui/main/form_layout.h"

namespace config = tandex::config;
namespace ui = tandex::ui;
using namespace tandex::config;

namespace {

// Every colour of the set different, so a wrong key shows.
TColorSet distinctColors() {
    // Value-initialised, so every entry is zero before the loop gives each one its own value.
    TColorSet set{};
    // The value rises strictly with the index, so no two keys share a colour: index 0 gives
    // 0x101000, index 1 0x111101, index 2 0x121202.
    for (size_t i = 0; i < set.size(); ++i) set[i] = 0x101000 + quint32(i) * 0x010101;
    return set;
}

// Built once and shared by every test; the per-test sets that must differ are copies of it.
const TColorSet kColors = distinctColors();
// Lets the expectations name a colour key rather than a raw value, so a helper reading the wrong
// key fails with a visibly different number.
quint32 col(int index) { return kColors[size_t(index)]; }

// Writes each flag in decimal with a trailing comma, so two equal cells give "1,1," and an empty
// flag list gives an empty string; the expected strings compare whole rows at once.
QString flagText(const ui::TCharFlags& flags) {
    QString out;
    for (quint8 f : flags) out += QString::number(f) + QLatin1Char(',');
    return out;
}

}  // namespace

// Each case fills only the row fields it needs; the rest keep TRowLook's defaults.
TEST(RowPaintTest, CellColorsFollowKindMateAndMissingSides) {
    // Maps to at most one of leftMissing and rightMissing being set.
    enum Side { none, leftGap, rightGap };
    struct Case {
        const char* name;
        // pane is 1 for the left and 2 for the right, matching the TextColL and TextColR cases;
        // the cases use 1 for a file or line selection and 2 for a folder selection.
        int pane, selThis, selOther;
        bool differs, modified, folder;
        int folderState;
        Side missing;
        int kind;
        quint32 font, brush;
    };
    // A selection on a text line (folder false) leaves kind 0 and the plain colours, while the
    // same selection in folder mode yields kind 5 and the selection colours; a right gap seen from
    // pane 1 and a left gap seen from pane 2 give DelBgCol and AddBgCol respectively.
    const Case cases[] = {
        {"equal left", 1, 0, 0, false, false, false, 0, none, 0, col(TextColL), col(TextBgCol)},
        {"equal right", 2, 0, 0, false, false, false, 0, none, 1, col(TextColR), col(TextBgCol)},
        {"modified", 1, 0, 0, true, true, false, 0, none, 2, col(DiffCol), col(DiffBgCol)},
        {"right gap", 1, 0, 0, true, true, false, 0, rightGap, 2, col(OrphanedCol), col(DelBgCol)},
        {"left gap mirrored", 2, 0, 0, true, true, false, 0, leftGap, 2, col(OrphanedCol), col(AddBgCol)},
        {"selected equal text line", 1, 1, 0, false, false, false, 0, none, 0, col(TextColL), col(TextBgCol)},
        {"selected equal file", 1, 1, 0, false, false, true, 0, none, 5, col(SelTxtCol), col(SelTxtBgCol)},
        {"file selected on the other side", 2, 0, 1, false, false, true, 0, none, 5, col(TextColR),
         col(SelMateBgCol)},
        {"selected differing file", 1, 1, 0, true, false, true, 0, none, 6, col(DiffCol), col(SelTxtBgCol)},
        {"differing file selected opposite a gap", 2, 0, 1, true, false, true, 0, leftGap, 6, col(OrphanedCol),
         col(SelMateBgCol)},
        {"selected folder", 1, 2, 0, false, false, true, 1, none, 7, col(SelFldCol), col(SelFldBgCol)},
        {"folder selected opposite", 1, 0, 2, false, false, true, 1, none, 7, col(TextColL), col(SelMateBgCol)},
        {"selected differing folder", 2, 2, 0, true, false, true, 2, none, 8, col(ModFldCol), col(SelFldBgCol)},
        {"differing folder", 1, 0, 0, true, false, true, 1, none, 9, col(ModFldCol), col(ModFldBgCol)},
        {"folder only on the left", 1, 0, 0, true, false, true, 1, rightGap, 9, col(OrphanedCol), col(DelBgCol)},
    };
    for (const Case& c : cases) {
        ui::TRowLook row;
        row.rowDiffers = c.differs;
        row.rowModified = c.modified;
        row.folderMode = c.folder;
        row.folderState = c.folderState;
        row.leftMissing = c.missing == leftGap;
        row.rightMissing = c.missing == rightGap;
        // Only the chosen kind and its two colours are checked; other fields of the choice are
        // left untested here.
        const ui::TCellChoice got = ui::cellColorsForPane(c.pane, c.selThis, c.selOther, row, kColors);
        EXPECT_EQ(got.kind, c.kind) << c.name;
        EXPECT_EQ(got.colors.font, c.font) << c.name;
        EXPECT_EQ(got.colors.brush, c.brush) << c.name;
    }
    // Line numbers and unknown kinds.
    EXPECT_EQ(ui::setCellColors(3, 0, {}, kColors).brush, col(LNumBgCol));
    EXPECT_EQ(ui::setCellColors(4, 0, {}, kColors).font, col(SelLnCol));
    EXPECT_EQ(ui::setCellColors(4, 0, {}, kColors).brush, col(SelLnBgCol));
    EXPECT_EQ(ui::setCellColors(42, 0, {}, kColors).brush, 0xFFFFFFu);
}

TEST(RowPaintTest, SystemColorReferencesAreResolved) {
    TColorSet set = kColors;
    // The entry holds a reference to a system colour rather than a colour; paintColor must resolve
    // it, while an ordinary entry like DiffCol passes through unchanged.
    set[TextBgCol] = SysColorRef(scWindow);
    EXPECT_EQ(ui::paintColor(set, TextBgCol), SystemColor(scWindow));
    EXPECT_EQ(ui::paintColor(set, DiffCol), col(DiffCol));
}

TEST(RowPaintTest, TextFlagFillMarksIgnoredLinesColumnsEmptyRowsLinksAndBlanks) {
    struct Case {
        const char* name;
        QString left, right;
        bool differs, leftGap, rightGap;
        int line;
        // A nullptr setup keeps the default settings, apart from links being switched on in the
        // loop.
        void (*setup)(TAppSettings&);
        QString flagsLeft;
        // stillDiffers is whether the helper leaves the row marked differing after its ignore
        // rules; ignoredEmpty whether it judged the row an empty line to skip.
        bool stillDiffers, ignoredEmpty;
    };
    std::array<quint8, 9> mask{};
    mask[2] = mask[3] = 1;  // columns 2 and 3
    // In a differing row without engine flags every character gets 0; ignored lines put 16 on each
    // character, a blank shown as visible adds 32, and link characters take 3 instead of 1.
    const Case cases[] = {
        {"equal row", "ab", "ab", false, false, false, 5, nullptr, "1,1,", false, false},
        {"differing row", "ab", "xy", true, false, false, 5, nullptr, "0,0,", true, false},
        {"before the ignored start", "ab", "xy", true, false, false, 1,
         [](TAppSettings& s) { s.TCIgnLnStart = 2; }, "16,16,", true, false},
        {"in the ignored end", "ab", "xy", true, false, false, 8,
         [](TAppSettings& s) { s.TCIgnLnEnd = 2; }, "16,16,", true, false},
        {"blank line opposite a gap", "  ", "", true, false, true, 5,
         [](TAppSettings& s) { s.TCIgnEmptyLn = true; }, "1,1,", false, true},
        {"text opposite a gap stays", "a ", "", true, false, true, 5,
         [](TAppSettings& s) { s.TCIgnEmptyLn = true; }, "0,0,", true, false},
        {"link on an equal line", "x http://a y", "x http://a y", false, false, false, 5, nullptr,
         "1,1,3,3,3,3,3,3,3,3,1,1,", false, false},
        {"visible blanks", "a b", "a c", true, false, false, 5,
         [](TAppSettings& s) { s.TEVisibleWS = true; }, "0,32,0,", true, false},
    };
    for (const Case& c : cases) {
        TAppSettings s;
        // Links are on in every case so the link case needs no setup; the other texts contain no
        // scheme.
        s.TEEnableLinks = true;
        if (c.setup) c.setup(s);
        ui::TTextRowInput in;
        in.left = c.left;
        in.right = c.right;
        in.rowDiffers = c.differs;
        in.leftMissing = c.leftGap;
        in.rightMissing = c.rightGap;
        in.lineIndex = c.line;
        in.maxLineCount = 10;
        // The result carries both the flags and the possibly rewritten texts, checked separately
        // below.
        const ui::TTextRowFlags f = ui::fillTextRowFlags(in, s);
        EXPECT_EQ(flagText(f.flagsLeft), c.flagsLeft) << c.name;
        EXPECT_EQ(f.rowDiffers, c.stillDiffers) << c.name;
        EXPECT_EQ(f.ignoredEmptyRow, c.ignoredEmpty) << c.name;
    }

    // Ignored columns, and the visible blank put into the text.
    TAppSettings s;
    s.TEVisibleWS = true;
    ui::TTextRowInput in;
    in.left = "a b c";
    in.right = "a x c";
    in.rowDiffers = true;
    in.lineIndex = 3;
    in.maxLineCount = 10;
    in.ignoredColumns = mask.data();
    // Only the first eight mask entries are read; the mask is indexed by 1-based column, so
    // mask[2] covers the blank at string index 1 and mask[3] the 'b' at index 2.
    in.ignoredColumnCount = 8;
    const ui::TTextRowFlags f = ui::fillTextRowFlags(in, s);
    // Worked: the blank at index 1 is visible and ignored, 32 + 16 = 48; 'b' is ignored, 16; the
    // blank at index 3 is only visible, 32; 'a' and 'c' stay 0 because the row differs.
    EXPECT_EQ(flagText(f.flagsLeft), "0,48,16,32,0,");
    // The visible blanks are also written into the returned text as U+2219 in place of each space.
    EXPECT_EQ(f.left, QString("a") + QChar(0x2219) + "b" + QChar(0x2219) + "c");

    // The engine's in-line flags are taken as they are.
    const std::vector<quint8> engineLeft{1, 0, 1, 1, 1}, engineRight{1, 0, 1, 1, 1};
    // With engine flags present they are copied unchanged, even the 1s in a row marked differing;
    // visible blanks are switched off so index 1 gets no 32.
    in.engineLeft = &engineLeft;
    in.engineRight = &engineRight;
    in.ignoredColumns = nullptr;
    s.TEVisibleWS = false;
    EXPECT_EQ(flagText(ui::fillTextRowFlags(in, s).flagsLeft), "1,0,1,1,1,");
}

TEST(RowPaintTest, BinaryFlagsCompareWholeBytesAndMarkMissingOnes) {
    // Four bytes per row: "hh hh hh hh" + separator + four characters.
    const QChar nb(0xA0);
    // Left is 18 characters: four hex cells of three characters, the two-character separator, then
    // four characters.
    const QString left = QString("41 42 43 44 ") + "  " + "ABCD";
    // Right holds three bytes; its fourth hex cell and fourth character are non-breaking spaces,
    // which the flags mark as missing.
    const QString right = QString("41 58 43 ") + nb + nb + " " + "  " + "AXC" + nb;
    const QString* l = &left;
    const QString* r = &right;
    // Worked: "41 " equal 1,1,1; "42 " against "58 " differs whole, space included, 0,0,0; "43 "
    // equal; "44" against padding 8,8 with its blank 1; separator 1,1; A 1, B/X 0, C 1, D/padding
    // 8.
    EXPECT_EQ(flagText(ui::fillBinaryRowFlags(l, r, true, true, 4)),
              "1,1,1,0,0,0,1,1,1,8,8,1,1,1,1,0,1,8,");
    // Swapping the strings together with the third argument yields the same flags.
    EXPECT_EQ(flagText(ui::fillBinaryRowFlags(r, l, false, true, 4)),
              "1,1,1,0,0,0,1,1,1,8,8,1,1,1,1,0,1,8,");
    // A byte whose digits both match is equal even between differing ones.
    const QString a = "10 22 30 ", b = "11 22 31 ";
    // 10 against 11 shares one digit yet the whole cell is 0; left(18) keeps the first nine flags,
    // the three hex cells.
    EXPECT_EQ(flagText(ui::fillBinaryRowFlags(&a, &b, true, true, 3)).left(18), "0,0,0,1,1,1,0,0,1,");
    // Only one side: everything missing on the other, the separator equal.
    const QString one = "41 42 " + QString("  ") + "AB";
    // Ten characters: hex digits and the blank between bytes are 8, while the blank after the last
    // byte (index 5) is equal like the separator, just as after 44 above.
    EXPECT_EQ(flagText(ui::fillBinaryRowFlags(&one, nullptr, true, true, 2)), "8,8,8,8,8,1,1,1,8,8,");
    // The third argument chooses the mark: false gives 4 where true gave 8.
    EXPECT_EQ(flagText(ui::fillBinaryRowFlags(&one, nullptr, false, true, 2)), "4,4,4,4,4,1,1,1,4,4,");
    // The same row on both sides gives equal throughout.
    EXPECT_EQ(flagText(ui::fillBinaryRowFlags(&one, &one, true, false, 2)), "1,1,1,1,1,1,1,1,1,1,");
}

TEST(RowPaintTest, GetLinkFindsTheFiveSchemes) {
    struct Case {
        const char* name;
        QString text;
        bool enabled;
        int from;
        int start, stop;
    };
    const Case cases[] = {
        {"plain", "go http://a.b/c now", true, 1, 4, 16},
        {"in brackets", "(see http://a.b/c)", true, 1, 6, 18},
        {"scheme glued to a word", "xhttp://a", true, 1, 0, 0},
        {"mail", "write mailto:me@x.org!", true, 1, 7, 23},
        {"secure and ftp", "https://x 'ftp://y'", true, 1, 1, 10},
        {"from behind the first", "https://x 'ftp://y'", true, 10, 12, 19},
        {"links switched off", "http://a", false, 1, 0, 0},
        {"none", "no link here: a://", true, 1, 0, 0},
        // A rejected candidate does not hide a real link behind it.
        {"rejected candidate first", "see file://x and http://y", true, 1, 18, 26},
    };
    for (const Case& c : cases) {
        // stop is seeded with -1 and checked only when a link was found; a miss is reported by
        // start being 0.
        int start = c.from, stop = -1;
        ui::getLink(c.text, start, stop, c.enabled);
        EXPECT_EQ(start, c.start) << c.name;
        if (c.start > 0) {
            EXPECT_EQ(stop, c.stop) << c.name;
        }
    }
    ui::TCharFlags flags(25, ui::cfEqual);
    ui::markLinks("see file://x and http://y", flags, true);
    EXPECT_EQ(flagText(flags), "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,3,3,3,3,3,3,3,3,");
}

TEST(RowPaintTest, RunsSplitAtFlagAndSelectionChanges) {
    ui::TRunStyle style;
    style.normalFont = col(TextColL);
    style.diffFont = col(DiffCol);
    style.cellBrush = col(DiffBgCol);
    style.selectionBrush = col(SelTxtBgCol);
    style.charWidth = 10;
    style.x0 = 100;
    // Runs start at x0 and advance charWidth per column, cut once they pass rightLimit.
    style.rightLimit = 1000;
    struct Case {
        const char* name;
        QString text;
        std::vector<quint8> flags;
        quint32 selection;
        int firstColumn;
        bool currentLine;
        QStringList runs;  // "column:text:font:brush" in writing order
    };
    // Builds the expected run in the same "column:text:font:brush" form the loop prints, colours
    // in hex.
    auto r = [](int column, const char* text, quint32 font, quint32 brush) {
        return QString("%1:%2:%3:%4").arg(column).arg(text).arg(font, 0, 16).arg(brush, 0, 16);
    };
    const QString blank = QString(QChar(0x2219));
    // A visible blank in a differing cell is drawn in a blend of the difference background and
    // font, weight 114.
    const quint32 blendedDiff = BlendColors(col(DiffBgCol), col(DiffCol), 114);
    const Case cases[] = {
        {"one run", "abc", {1, 1, 1}, 0, 1, false, {r(1, "abc", col(TextColL), col(DiffBgCol))}},
        {"equal and differing", "abXY", {1, 1, 0, 0}, 0, 1, false,
         {r(1, "ab", col(TextColL), col(DiffBgCol)), r(3, "XY", col(DiffCol), col(DiffBgCol))}},
        {"selection splits a run", "abcd", {1, 1, 1, 1}, 2u | (4u << 16), 1, false,
         {r(1, "a", col(TextColL), col(DiffBgCol)), r(2, "bc", col(SelTxtCol), col(SelTxtBgCol)),
          r(4, "d", col(TextColL), col(DiffBgCol))}},
        {"selection to the end", "abcd", {1, 1, 1, 1}, 3u | (0xFFFFu << 16), 1, false,
         {r(1, "ab", col(TextColL), col(DiffBgCol)), r(3, "cd", col(SelTxtCol), col(SelTxtBgCol))}},
        // The held run is written after the visible blank behind it.
        {"visible blank written first", "a" + blank + "b", {0, 32, 0}, 0, 1, false,
         {r(2, "\u2219", blendedDiff, col(DiffBgCol)), r(1, "a", col(DiffCol), col(DiffBgCol)),
          r(3, "b", col(DiffCol), col(DiffBgCol))}},
        {"missing and ignored cells", "abc", {4, 8, 16}, 0, 1, false,
         {r(1, "a", col(OrphanedCol), col(AddBgCol)), r(2, "b", col(OrphanedCol), col(DelBgCol)),
          r(3, "c", col(IgnTxtCol), col(IgnBgCol))}},
        {"current line", "ab", {1, 1}, 0, 1, true, {r(1, "ab", col(TextColL), col(HLCurLineCol))}},
        {"scrolled", "abcdef", {1, 1, 1, 0, 0, 0}, 0, 3, false,
         {r(3, "c", col(TextColL), col(DiffBgCol)), r(4, "def", col(DiffCol), col(DiffBgCol))}},
    };
    for (const Case& c : cases) {
        // A fresh copy per case so one case's selection or first column cannot leak into the next.
        ui::TRunStyle s = style;
        s.selection = c.selection;
        s.firstColumn = c.firstColumn;
        s.currentLine = c.currentLine;
        QStringList got;
        for (const ui::TCharRun& run : ui::splitCharRuns(c.text, c.flags, s, kColors))
            got << QString("%1:%2:%3:%4").arg(run.column).arg(run.text).arg(run.font, 0, 16).arg(run.brush, 0, 16);
        EXPECT_EQ(got, c.runs) << c.name;
    }

    // A link is underlined; x follows the first visible column; the last run
    // is cut where it passes the right limit.
    ui::TRunStyle s = style;
    // With firstColumn 2, column 1's 'x' is not drawn and the run for column 2 starts at x0.
    s.firstColumn = 2;
    s.rightLimit = 125;
    // Column 2 and 3 are a link ("ab"), then columns 4 onward are equal: two runs.
    const auto runs = ui::splitCharRuns("xabcdef", {1, 3, 3, 1, 1, 1, 1}, s, kColors);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].underline);
    EXPECT_EQ(runs[0].x, 100);
    // Worked: the second run starts two columns after x0, 100 + 2 * 10 = 120.
    EXPECT_EQ(runs[1].x, 120);
    // 'c' spans 120 to 130 and is kept although it crosses 125; 'd' would start at 130, past the
    // limit, so the run stops there.
    EXPECT_EQ(runs[1].text, "c");
    // A differing tab cell keeps the normal colour while blanks are ignored.
    s = style;
    s.tabsAsBlanks = true;
    // The second cell has flag 0 yet keeps TextColL because tabsAsBlanks is on.
    EXPECT_EQ(ui::splitCharRuns(QString("a") + QChar(0xBB), {1, 0}, s, kColors).back().font, col(TextColL));
}

// Text drawn on a colour set's own background must stay readable (4.5:1) in every built-in set.
// A set's own pairs hold as they are; where one text colour meets two backgrounds and cannot read
// on both (a difference colour on a light difference background and on a dark selection), the
// drawing moves it just as far as it takes, and it stays apart from the text beside it.
TEST(RowPaintTest, BuiltInSetsKeepTextReadableOnTheirBackgrounds) {
    // Fixed text and background pairs each set must satisfy without adjustment.
    const std::pair<int, int> lines[] = {
        {HeadLnCol, HeadLnBgCol},   {StatLnCol, StatLnBgCol},       {EditLnCol, EditLnBgCol},
        {TabActTxtCol, TabActCol},  {TabInActTxtCol, TabInActCol},  {RulerTxtCol, RulerBgCol},
        {IgnTxtCol, IgnBgCol},      {TextColL, HLCurLineCol},       {TextColR, HLCurLineCol},
        {DiffCol, HLCurLineCol},    {SelLnCol, SelLnBgCol},         {LNumCol, LNumBgCol},
        {SelTxtCol, SelTxtBgCol},   {SelFldCol, SelFldBgCol}};
    // Five row states: all equal, left gap, right gap, modified, and a folder row in state 1;
    // every one but the first differs.
    ui::TRowLook looks[5];
    looks[1].leftMissing = true;
    looks[2].rightMissing = true;
    looks[3].rowModified = true;
    for (ui::TRowLook& look : looks) look.rowDiffers = &look != &looks[0];
    looks[4].folderMode = true;
    looks[4].folderState = 1;
    // On failure prints both colours in hex so the offending pair can be found in the set.
    auto readable = [](const char* what, quint32 font, quint32 brush) {
        EXPECT_GE(ui::ContrastRatio(font, brush), 4.5) << what << ": " << std::hex << font << " on " << brush;
    };
    for (int set : {0, 1, 2, 3, 4, kFlatBlueSet}) {
        SCOPED_TRACE(BuiltInColorSetName(set).toStdString());
        const TColorSet colors = BuiltInColorSet(set);
        // Resolves system-colour references so contrast is measured on what is actually drawn.
        auto c = [&](int index) { return ui::paintColor(colors, index); };
        for (auto [text, background] : lines)
            EXPECT_GE(ui::ContrastRatio(c(text), c(background)), 4.5)
                << ColorKeyName(text).toStdString() << " on " << ColorKeyName(background).toStdString();
        for (int kind = 0; kind <= 9; ++kind)
            for (int mate = 0; mate <= 2; ++mate)
                for (const ui::TRowLook& look : looks) {
                    const ui::TCellColors cell = ui::setCellColors(kind, mate, look, colors);
                    // The set's own pairs read as they are, but for the difference colours on a
                    // selection of this pane.
                    if (!((kind == 6 || kind == 8) && mate == 0)) readable("cell", cell.font, cell.brush);
                }

        for (int pane = 1; pane <= 2; ++pane)
            for (int selThis : {0, 1, 2})
                for (int selOther : {0, 1, 2})
                    for (const ui::TRowLook& look : looks) {
                        const ui::TCellChoice choice = ui::cellColorsForPane(pane, selThis, selOther, look, colors);
                        // The folder view: a name on its cell or its selection, the info
                        // columns and a list row's runs on the cell.
                        for (bool missing : {false, true}) {
                            const ui::TCellColors name = ui::folderNameColors(choice, missing, colors);
                            // The name colour is first passed through ReadableTextOn, so the check
                            // is on the adjusted colour rather than the set's raw one.
                            readable("folder name", ui::ReadableTextOn(name.font, name.brush), name.brush);
                        }
                        for (bool differs : {false, true})
                            for (bool folderRow : {false, true}) {
                                const quint32 font =
                                    ui::charDiffRunFont(pane, differs, selThis != 0, folderRow, colors);
                                readable("folder run", ui::ReadableTextOn(font, choice.colors.brush),
                                         choice.colors.brush);
                            }
                        // The text and binary views: each flag on the cell, in this pane's
                        // selection and on the current line.
                        ui::TRunStyle style;
                        style.normalFont = c(pane == 1 ? TextColL : TextColR);
                        style.diffFont = choice.colors.font;
                        style.cellBrush = choice.colors.brush;
                        style.charWidth = 10;
                        style.rightLimit = 10000;
                        // Eight characters matched one to one with the eight flags below; the
                        // second is a visible blank.
                        const QString text = "a\u2219cdefgh";
                        const ui::TCharFlags flags{ui::cfEqual, ui::cfDiffers | ui::cfBlank, ui::cfDiffers,
                                                   ui::cfLeftMissing, ui::cfRightMissing, ui::cfIgnored,
                                                   ui::cfEqual | ui::cfLink, ui::cfDiffers | ui::cfLink};
                        // Variant 0 is plain, 1 the current line, 2 a whole-line selection in the
                        // text view, 3 the same selection in the binary view.
                        for (int variant = 0; variant < 4; ++variant) {
                            ui::TRunStyle s = style;
                            s.currentLine = variant == 1;
                            s.binaryView = variant == 3;
                            if (variant >= 2) {
                                s.selectionBrush = c(selThis ? SelTxtBgCol : SelMateBgCol);
                                s.selection = 1u | (0xFFFFu << 16);
                            }
                            quint32 equalPen = 0, diffPen = 0;
                            for (const ui::TCharRun& run : ui::splitCharRuns(text, flags, s, colors)) {
                                // Blank runs are the faint whitespace marks and are left out of
                                // the contrast check.
                                if (run.blank) continue;
                                // runPen is the colour actually drawn; it must read on the run's
                                // brush, and where the raw font already reaches 4.5:1 the pen must
                                // be that font unchanged.
                                const quint32 pen = ui::runPen(run);
                                readable("run", pen, run.brush);
                                // A colour that reads is drawn as it is.
                                if (ui::ContrastRatio(run.font, run.brush) >= 4.5) {
                                    EXPECT_EQ(pen, run.font);
                                }
                                // Column 1 carries the equal flag and column 3 the plain differing
                                // flag, so their pens can be compared.
                                if (run.column == 1) equalPen = pen;
                                if (run.column == 3) diffPen = pen;
                            }
                            // Checked only for a differing row selected in this pane with a
                            // text-view selection, where an adjusted difference colour could
                            // otherwise collapse onto the equal text's colour.
                            if (look.rowDiffers && selThis == 1 && variant == 2) {
                                EXPECT_NE(diffPen, equalPen) << "a difference in a selection stands out";
                            }
                        }
                    }
    }
}

// The details lines: each character of the lines reads on the field and on the caret's mark,
// and a differing one stays apart from an equal one.
TEST(RowPaintTest, DetailsLinesReadInEveryBuiltInSet) {
    // Changes the global settings; the two copies are written back at the end, and no ASSERT
    // stands between so a failed expectation still restores them.
    auto& s = AppSettings();
    const auto keptSets = s.ColorSets;
    const auto keptNames = s.COSetName;
    // detailsColorsOfSet reads the sets from the settings, so the built-in sets must be filled
    // first.
    FillBuiltInColorSets(s);
    for (int set : {0, 1, 2, 3, 4, kFlatBlueSet}) {
        SCOPED_TRACE(BuiltInColorSetName(set).toStdString());
        const ui::TDetailsColors colors = ui::detailsColorsOfSet(set);
        // bgrOfColor turns each QColor into the packed value ContrastRatio takes.
        const quint32 field = ui::bgrOfColor(colors.background);
        for (bool caret : {false, true})
            for (int cls : {int(ui::dcDiffers), int(ui::dcEqual), int(ui::dcFacingEmpty)}) {
                // With the caret the class's own caret background is the backdrop, otherwise the
                // plain field.
                const quint32 back = caret ? ui::bgrOfColor(colors.caretBackground(cls)) : field;
                EXPECT_GE(ui::ContrastRatio(ui::bgrOfColor(colors.textOn(cls, caret)), back), 4.5)
                    << "class " << cls << " caret " << caret;
            }
        // The differing part keeps the difference colour's red: moved to read, it is not the
        // equal text's black.
        const QColor differs = colors.textOn(ui::dcDiffers, false);
        // Red must exceed the larger of green and blue by more than 48, so the adjusted colour
        // stays recognisably red.
        EXPECT_GT(differs.red(), std::max(differs.green(), differs.blue()) + 48) << differs.name().toStdString();
        // The marks of fills and blanks keep their faint colours.
        EXPECT_EQ(colors.textOn(ui::dcBlankEqual, false), colors.forClass(ui::dcBlankEqual));
    }
    // Restores the user's sets and names captured before FillBuiltInColorSets overwrote them.
    s.ColorSets = keptSets;
    s.COSetName = keptNames;
}
