/*
 * Checks the editor's caret against a fake host. It covers where PlaceCaret puts the caret in
 * pixels and how it clamps the column, and how the arrow, Home, End and go-to moves step over line
 * ends, tab fills and binary hex groups. It also covers how tab fills fold and expand with their
 * columns mapped, and how words and selections are found. Each test loads both panes through the
 * fixture, places the caret by column, row and side, then reads back the column or the host's last
 * pixel position. Columns count from 1 and rows from 0.
 */
#include "engine/editor.h"

#include "editor_fixture.h"

using namespace tandex::engine;
using namespace tandex::engine::testing;
using tandex::config::AppSettings;

namespace {

using EditorCaretTest = EditorTest;

TEST_F(EditorCaretTest, PlaceCaretComputesThePixelPositionAndClampsTheColumn) {
    load({"abcdef", "xy"}, {"abcdef", "xy"});
    // Row 1 becomes the top row shown and column 2 the first visible column, and the pixel
    // position is measured from both.
    host.topRow = 1;
    e.FirstVisibleColumn = 2;
    EXPECT_TRUE(e.PlaceCaret(5, 1, 2));
    EXPECT_EQ(e.GetCaretColumn(), 3);  // "xy" ends at column 3
    // Pane 2's text starts at x 310, set by the fixture, and characters are 8 pixels wide: 310 +
    // (3 - 2 - 1) * 8 = 310.
    EXPECT_EQ(host.lastX, 310 + (3 - 2 - 1) * 8);
    // Rows are 16 pixels high below a top of 20, so row 1 with top row 1 gives (1 - 1 + 1) * 16 +
    // 20 = 36.
    EXPECT_EQ(host.lastY, (1 - 1 + 1) * 16 + 20);
    EXPECT_TRUE(host.shown);
    EXPECT_EQ(e.ActiveSide, 2);
    // Column 0, scrolled left of first visible column 2, would fall left of pane 1's text, so x is
    // held at its left edge of 10.
    EXPECT_TRUE(e.PlaceCaret(0, 0, 1));
    EXPECT_EQ(host.lastX, 10);  // never left of the text area
    e.FirstVisibleColumn = 0;
    EXPECT_TRUE(e.PlaceCaret(7, 0, 1));
    EXPECT_EQ(host.lastX, 10 + 6 * 8);
    e.FirstVisibleColumn = -100;  // scrolled so that the caret lies right of pane 1
    // Here x would be 10 + (7 + 100 - 1) * 8 = 858, past the host's pane 1 edge at 300, so the
    // caret is hidden instead of shown.
    EXPECT_TRUE(e.PlaceCaret(7, 0, 1));
    EXPECT_FALSE(host.shown);
    EXPECT_EQ(e.CaretHidden, 1);

    const int moves = host.moves;
    // While CaretFrozen is set, PlaceCaret still records the new position but makes no host move.
    e.CaretFrozen = 1;
    EXPECT_TRUE(e.PlaceCaret(2, 1, 1));
    EXPECT_EQ(host.moves, moves);
    EXPECT_EQ(e.GetEditCaret(), QPoint(2, 1));
    e.CaretFrozen = 0;
    // A failing host move makes PlaceCaret return false and leaves the caret hidden, even right
    // after ShowEditCaret.
    host.failMoves = true;
    e.ShowEditCaret();
    EXPECT_FALSE(e.PlaceCaret(1, 0, 1));
    EXPECT_EQ(e.CaretHidden, 1);
}

TEST_F(EditorCaretTest, CaretBeyondTheLineEndOnlyInTheTextViewWithTheOption) {
    load({"abc"}, {"abc"});
    // Without TECurBEOL the column stops one past the last character, so "abc" gives 4.
    e.PlaceCaret(50, 0, 1);
    EXPECT_EQ(e.GetCaretColumn(), 4);
    AppSettings().TECurBEOL = true;
    e.PlaceCaret(50, 0, 1);
    EXPECT_EQ(e.GetCaretColumn(), 50);
    e.PlaceCaret(8192, 0, 1);
    e.CaretRight();
    EXPECT_EQ(e.GetCaretColumn(), 8192);  // the column limit; no next row
}

TEST_F(EditorCaretTest, CaretMovesAcrossLineEnds) {
    load({"ab", "cd", "ef"}, {"ab", "cd", "ef"});
    // Column 3 is the end of "ab". CaretRight from there goes to column 1 of the next row, and
    // CaretLeft comes back to the end.
    e.PlaceCaret(3, 0, 1);
    e.CaretRight();
    EXPECT_EQ(e.GetEditCaret(), QPoint(1, 1));
    e.CaretLeft();
    EXPECT_EQ(e.GetEditCaret(), QPoint(3, 0));
    // CaretToBottom lands at the end of the last row, given as (column, row).
    e.CaretToBottom();
    EXPECT_EQ(e.GetEditCaret(), QPoint(3, 2));
    e.CaretRight();  // end of the last line: nothing
    EXPECT_EQ(e.GetEditCaret(), QPoint(3, 2));
    // CaretDown on the last row keeps the row, as CaretUp does on the first.
    e.CaretDown();
    EXPECT_EQ(e.GetCaretRow(), 2);
    // CaretToTop goes to column 1 of row 0, where CaretLeft has nothing to go back to.
    e.CaretToTop();
    EXPECT_EQ(e.GetEditCaret(), QPoint(1, 0));
    e.CaretLeft();
    EXPECT_EQ(e.GetEditCaret(), QPoint(1, 0));
    e.CaretUp();
    EXPECT_EQ(e.GetCaretRow(), 0);
}

TEST_F(EditorCaretTest, TabsExpandToTheirStopAndTheCaretNeverStopsInside) {
    AppSettings().TETabSize = 4;
    QString typed = "a\tb";
    // With tab size 4 the stops fall at columns 5 and 9. The tab at column 2 therefore fills
    // columns 2 to 4, and column 2 maps to 2, the start of the tab.
    EXPECT_EQ(e.ExpandTabs(typed, 2), 2);
    EXPECT_EQ(typed, "a" + fill(3) + "b");
    load({typed, "abcdefgh"}, {typed, "abcdefgh"});
    e.PlaceCaret(1, 0, 1);
    e.CaretRight();
    EXPECT_EQ(e.GetCaretColumn(), 2);
    // From the tab's start, CaretRight skips the whole fill to column 5, and CaretLeft steps back
    // to 2.
    e.CaretRight();
    EXPECT_EQ(e.GetCaretColumn(), 5);
    e.CaretLeft();
    EXPECT_EQ(e.GetCaretColumn(), 2);
    // Column 4 of row 1 is the last fill column of the tab above. A vertical move pushes forward
    // out of the fill, while CaretGoTo pulls back.
    e.PlaceCaret(4, 1, 1);
    e.CaretUp();  // lands inside the tab: on past its stop
    EXPECT_EQ(e.GetEditCaret(), QPoint(5, 0));
    e.CaretGoTo(3, 0);  // inside the tab: back to its start
    EXPECT_EQ(e.GetCaretColumn(), 2);
    // Negative arguments give (2, 0), the caret's place before the call.
    e.CaretGoTo(-1, -1);
    EXPECT_EQ(e.GetEditCaret(), QPoint(2, 0));
    // Too large arguments clamp to the last row and to its end; "abcdefgh" ends at column 9.
    e.CaretGoTo(99, 99);
    EXPECT_EQ(e.GetEditCaret(), QPoint(9, 1));
}

TEST_F(EditorCaretTest, FoldingAndExpandingMapTheColumn) {
    AppSettings().TETabSize = 4;
    struct Case {
        QString stored;
        int column;
        QString folded;
        int mapped;
        int back;  // the folded column expanded again
    } cases[] = {
        {"abc", 2, "abc", 0, 0},
        {"a" + fill(3) + "b", 5, "a\tb", 3, 5},
        {"a" + fill(3) + "b", 2, "a\tb", 2, 2},
        {"a" + fill(3) + "b", 3, "a\tb", 2, 2},  // inside a tab: the tab itself
        {fill(4) + fill(4) + "x", 9, "\t\tx", 3, 9},
        {"abc" + fill(1) + "d", 6, "abc\td", 6, 6},
        {"ab" + fill(2) + "c", 1, "ab\tc", 1, 1},  // before the first tab
        {"ab" + fill(2) + "c", 3, "ab\tc", 3, 3},
    };
    // Each case folds the stored fills back into tabs and maps the column. A column inside a fill
    // maps to the tab itself, and later columns shrink by the fill widths before them, so column 9
    // after two four-column fills becomes 3.
    for (const auto& c : cases) {
        QString text = c.stored;
        EXPECT_EQ(e.FoldTabFill(text, c.column), c.mapped) << c.column;
        EXPECT_EQ(text, c.folded);
        // A result of 0, which the tab-free line gives, skips the round trip. Otherwise, expanding
        // the folded text at the mapped column must restore both the text and the column.
        if (c.mapped > 0) {
            EXPECT_EQ(e.ExpandTabs(text, c.mapped), c.back);
            EXPECT_EQ(text, c.stored);
        }
    }
}

TEST_F(EditorCaretTest, ExpandingNeverTruncatesALongLine) {
    AppSettings().TEMaxColumns = 10;
    AppSettings().TETabSize = 8;
    QString text = QString(20, QChar(u'\t')) + "end";
    // Each of the 20 tabs fills 8 columns even though TEMaxColumns is 10. Column 21, just past the
    // tabs, maps to 20 * 8 + 1 = 161, and the text holds 160 fill columns plus "end".
    EXPECT_EQ(e.ExpandTabs(text, 21), 161);
    EXPECT_EQ(text.size(), 163);
    EXPECT_TRUE(text.endsWith("end"));
}

TEST_F(EditorCaretTest, HomeTogglesBetweenIndentAndColumnOne) {
    load({"    code"}, {"    code"});
    // Column 7 is inside "code". The first Home goes to 5, the first non-blank column after four
    // spaces, and each further Home toggles between 1 and 5.
    e.PlaceCaret(7, 0, 1);
    e.CaretHome();
    EXPECT_EQ(e.GetCaretColumn(), 5);
    e.CaretHome();
    EXPECT_EQ(e.GetCaretColumn(), 1);
    e.CaretHome();
    EXPECT_EQ(e.GetCaretColumn(), 5);
    // With TEAutoHomeKey off, Home goes to column 1; End goes one past the eighth character.
    AppSettings().TEAutoHomeKey = false;
    e.CaretHome();
    EXPECT_EQ(e.GetCaretColumn(), 1);
    e.CaretEnd();
    EXPECT_EQ(e.GetCaretColumn(), 9);
}

TEST_F(EditorCaretTest, WordsEndAtDelimiters) {
    load({"first.second(x)"}, {"first.second(x)"});
    // Column 9 lies in "second", columns 7 to 12. The selection ends at 13, one past the word,
    // because "." and "(" bound it.
    e.PlaceCaret(9, 0, 1);
    ASSERT_TRUE(e.SelectWordAtCaret());
    EXPECT_EQ(e.Selection.StartColumn, 7);
    EXPECT_EQ(e.Selection.EndColumn, 13);
    // With no selection, GetWordOrSelection takes the word at the caret and leaves the caret at
    // column 2. With a selection from 7 to 9, it returns columns 7 and 8.
    QString word;
    e.PlaceCaret(2, 0, 1);
    e.Selection = {};
    e.GetWordOrSelection(word);
    EXPECT_EQ(word, "first");
    EXPECT_EQ(e.GetCaretColumn(), 2);
    e.SetSelection(7, 0, 9, 0);
    e.GetWordOrSelection(word);
    EXPECT_EQ(word, "se");
    // Column 16 is past the line end, so there is no word to select.
    e.PlaceCaret(16, 0, 1);
    EXPECT_FALSE(e.SelectWordAtCaret());
    // SetSelection clamps its columns to the range 1 to 16, one past the end of the line.
    e.SetSelection(-5, -1, 99, -1);
    EXPECT_EQ(e.Selection.StartColumn, 1);
    EXPECT_EQ(e.Selection.EndColumn, 16);
}

TEST_F(EditorCaretTest, BinaryCaretSnapsToHexGroupsAndJumpsTheGap) {
    auto& s = stores;
    s.BinaryMode = 1;
    AppSettings().BCHEXBytes = 16;
    // Each line has 16 hex groups of three columns (columns 1 to 48), two blank columns, and 16
    // character columns (51 to 66).
    const QByteArray hex = QByteArray("00 ").repeated(16) + "  " + QByteArray(16, '.');
    for (int i = 0; i < 2; ++i) {
        s.BinaryLines[1].NewText(i, hex);
        s.BinaryLines[2].NewText(i, hex);
    }
    // Sides 1 and 2 are indexed directly, and each holds two lines.
    s.LineCount = {0, 2, 2};
    s.UpdateMaxLineCount();
    rowMaps.FilterBinaryRows(0);
    e.PlaceCaret(1, 0, 1);
    // CaretRight moves from one hex group to the next, three columns on: 1 to 4.
    e.CaretRight();
    EXPECT_EQ(e.GetCaretColumn(), 4);
    e.PlaceCaret(46, 0, 1);  // the last hex group
    // From the last group at 46, CaretRight jumps the gap to the characters, and CaretLeft jumps
    // back.
    e.CaretRight();
    EXPECT_EQ(e.GetCaretColumn(), 51);  // the first character column
    e.CaretLeft();
    EXPECT_EQ(e.GetCaretColumn(), 46);
    // CaretLeft from 4 reaches column 1 and stays there, where SnapHexColumn(1, -1) gives -2.
    e.PlaceCaret(4, 0, 1);
    e.CaretLeft();
    EXPECT_EQ(e.GetCaretColumn(), 1);
    e.CaretLeft();
    EXPECT_EQ(e.GetCaretColumn(), 1);
    EXPECT_EQ(e.SnapHexColumn(1, -1), -2);
    // End goes to 66, the last character column itself, and CaretRight from there moves to column
    // 1 of the next row.
    e.CaretEnd();
    EXPECT_EQ(e.GetCaretColumn(), 66);
    e.CaretRight();
    EXPECT_EQ(e.GetEditCaret(), QPoint(1, 1));
    AppSettings().TECurBEOL = true;
    e.PlaceCaret(90, 0, 1);
    EXPECT_EQ(e.GetCaretColumn(), 67);  // never beyond the line in the binary view
}

TEST_F(EditorCaretTest, WithoutACaretViewUpAndDownOnlyChangeTheRow) {
    load({"a", "b" + fill(3) + "c"}, {"a", "b"});
    e.PlaceCaret(1, 0, 1);
    rowMaps.CaretViewActive = 0;
    e.CaretDown();
    EXPECT_EQ(e.GetEditCaret(), QPoint(1, 1));
    // InsertMode reads 1 after the toggle made without a caret view and 0 after the one made with
    // it.
    e.ToggleInsertMode();
    EXPECT_EQ(e.InsertMode, 1);
    rowMaps.CaretViewActive = 1;
    e.ToggleInsertMode();
    EXPECT_EQ(e.InsertMode, 0);
    // SwapEditorSides moves the active side from 1 to 2, and SetActiveSide(0) is taken as side 1.
    e.SwapEditorSides();
    EXPECT_EQ(e.ActiveSide, 2);
    e.SetActiveSide(0);
    EXPECT_EQ(e.ActiveSide, 1);
}

}  // namespace
