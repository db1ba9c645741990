/*
 * Drives the editor's text edits on the left pane. After each edit it checks the pane's lines, the
 * rows' difference marks, the tab's difference count, the undo records and the caret.
 * EditingScenarios runs a table of Scenario rows through run(), which resets the fixture before
 * each row. The other tests cover Enter with indentation, pane and column limits, joins, pasted
 * text, padding, selection deletes, rows that continue one file line through NoBreak, and how
 * ignore options, single-pane view and in-line marks affect the comparison that follows an edit.
 * Undo mirrors TUndoRec so that expected records can be written as brace lists.
 */
#include "engine/editor.h"

#include "editor_fixture.h"
#include "engine/compare/text_compare.h"
#include "engine/pane_listener.h"

#include <functional>

namespace tandex::engine {
// How a failed record comparison names the record.
void PrintTo(const TUndoRec& r, std::ostream* os) {
    *os << "{kind " << int(r.Kind) << ", line " << r.Line << ", col " << r.Column << ", \""
        << r.Text.toStdString() << "\", merges " << r.MergeCount << ", cont " << int(r.Continues) << "}";
}
}  // namespace tandex::engine

using namespace tandex::engine;
using namespace tandex::engine::testing;
using tandex::config::AppSettings;

namespace {

// The expected form of an undo record, matched field by field against a TUndoRec by the operator
// below.
struct Undo {
    int kind;
    quint32 line;
    int column;
    QString text;
    int merges;
    int continues;
};

// All six fields must match; when they don't, the tests print the actual record through PrintTo
// above.
bool operator==(const Undo& a, const TUndoRec& b) {
    return a.kind == b.Kind && a.line == b.Line && a.column == b.Column && a.text == b.Text &&
           a.merges == b.MergeCount && a.continues == b.Continues;
}


// One row of the EditingScenarios table; run() applies the edit and then checks every expectation
// in it.
struct Scenario {
    const char* name;
    PaneLines left, right;
    QPoint caret;  // column, row in the left pane
    std::function<void(Editor&)> edit;
    PaneLines expected;        // the left pane afterwards
    std::vector<bool> differs;  // row marks afterwards (rows not rebuilt)
    // The count kept on the text tab, which need not equal the number of true marks, as in the
    // cases that add a row.
    int diffCount;
    std::vector<Undo> undo;
    QPoint caretAfter;
};

// Types the characters one by one; at the first one TypeChar refuses, it records a fatal failure
// and leaves the helper.
void type(Editor& e, const QString& text) {
    for (QChar c : text) ASSERT_TRUE(e.TypeChar(c));
}

class EditorChangesTest : public EditorTest {
protected:
    void run(const Scenario& c) {
        SCOPED_TRACE(c.name);
        // SetUp runs again so that every case starts from reset stores, tab slots and editor.
        SetUp();
        load(c.left, c.right);
        e.PlaceCaret(c.caret.x(), c.caret.y(), 1);
        c.edit(e);
        EXPECT_EQ(pane(1), c.expected);
        EXPECT_EQ(rowMaps.TextRowCount, int(c.differs.size()));
        for (size_t row = 0; row < c.differs.size(); ++row)
            EXPECT_EQ(rowMaps.TextRowDiffers(int(row)), c.differs[row]) << "row " << row;
        EXPECT_EQ(fccTabs().GetTabDiffCount(), c.diffCount);
        const auto& recs = undo.Records(1);
        ASSERT_EQ(recs.size(), c.undo.size());
        // Every record of side 1 must match in order; a failing one is printed through PrintTo.
        for (size_t i = 0; i < recs.size(); ++i) EXPECT_TRUE(c.undo[i] == recs[i]) << "record " << i << ": " << ::testing::PrintToString(recs[i]);
        EXPECT_EQ(e.GetEditCaret(), c.caretAfter);
    }
};

TEST_F(EditorChangesTest, EditingScenarios) {
    // fill(n) is a tab's expanded fill of n columns, as used in the expected texts.
    const auto tab = [](int n) { return fill(n); };
    // Each row gives: name, left and right panes, caret (column, row), edit, expected left pane,
    // row marks, difference count, undo records, and caret after.
    const Scenario cases[] = {
        {"typing makes the row equal",
         {"ac", "same"}, {"abxc", "same"}, {2, 0},
         [](Editor& e) { type(e, "bx"); },
         {"abxc", "same"}, {false, false}, 0,
         {{9, 1, 3, "", 1, 0}}, {4, 0}},
        {"typing a tab expands it to its stop",
         {"ab"}, {"a\tb"}, {2, 0},
         [](Editor& e) { type(e, "\t"); },
         {"a" + tab(3) + "b"}, {true}, 1,
         {{9, 1, 2, "", 0, 0}}, {5, 0}},
        {"typing before a tab keeps the tab whole",
         {"a" + tab(3) + "b"}, {"xa" + tab(2) + "b"}, {1, 0},
         [](Editor& e) { type(e, "x"); },
         {"xa" + tab(2) + "b"}, {false}, 0,
         {{9, 1, 1, "", 0, 0}}, {2, 0}},
        {"overwriting keeps the replaced character",
         {"abc"}, {"abc"}, {2, 0},
         [](Editor& e) {
             // InsertMode 0 overwrites: "b" and "c" are replaced, and the single merged record
             // keeps them as its text.
             e.InsertMode = 0;
             type(e, "XY");
         },
         {"aXY"}, {true}, 1,
         {{9, 1, 3, "bc", 1, 0}}, {4, 0}},
        {"typing into a gap row makes a line",
         {"a", std::nullopt, "c"}, {"a", "b", "c"}, {1, 1},
         [](Editor& e) { type(e, "b"); },
         {"a", "b", "c"}, {false, false, false}, 0,
         {{10, 2, 1, "", 0, 0}, {9, 2, 1, "", 0, 1}}, {2, 1}},
        {"delete merges at one place",
         {"abcd"}, {"cd"}, {1, 0},
         [](Editor& e) {
             // Two deletes at column 1 merge into one record holding "ab", with MergeCount 1.
             EXPECT_EQ(e.EditDelete(), 1);
             EXPECT_EQ(e.EditDelete(), 1);
         },
         {"cd"}, {false}, 0,
         {{5, 1, 1, "ab", 1, 0}}, {1, 0}},
        {"backspace merges backwards, characters reversed",
         {"abcd"}, {"d"}, {4, 0},
         [](Editor& e) {
             // Three backspaces from column 4 remove c, b and a in that order. The one record
             // holds them in that order, with MergeCount 2 and column 1.
             for (int i = 0; i < 3; ++i) EXPECT_EQ(e.EditBackspace(), 1);
         },
         {"d"}, {false}, 0,
         {{4, 1, 1, "cba", 2, 0}}, {1, 0}},
        {"backspace over a tab removes the whole tab",
         {"a" + tab(3) + "b"}, {"ab"}, {5, 0},
         [](Editor& e) { EXPECT_EQ(e.EditBackspace(), 1); },
         {"ab"}, {false}, 0,
         {{4, 1, 2, fill(1), 0, 0}}, {2, 0}},
        {"backspace at column 1 joins to the line above",
         {"ab", "cd"}, {"abcd", "x"}, {1, 1},
         [](Editor& e) { EXPECT_EQ(e.EditBackspace(), 2); },
         {"abcd", std::nullopt}, {false, true}, 1,
         {}, {3, 0}},
        {"delete at the line end joins the next line",
         {"ab", "", "cd"}, {"abcd", "", "x"}, {3, 0},
         [](Editor& e) { EXPECT_EQ(e.EditDelete(), 2); },
         {"ab", std::nullopt, "cd"}, {true, true, true}, 2,
         {}, {3, 0}},
        {"Enter in front of a tab carries the tab to the new line",
         {"ab" + tab(2) + "c"}, {"ab", tab(4) + "c"}, {3, 0},
         [](Editor& e) { EXPECT_EQ(e.EditNewLine(), 1); },
         {"ab", tab(4) + "c"}, {false, true}, 1,
         {{10, 2, 1, "", 0, 0}}, {1, 1}},
        {"pasted text is cut at its line break, tabs folded in the rest",
         {"x" + tab(3) + "y"}, {"xa" + tab(2) + "b"}, {2, 0},
         [](Editor& e) {
             QString rest;
             // The insert stops at the carriage return. The text before it goes in at column 2 and
             // the line is cut there, so rest gets "c" plus the old tail, whose three-column fill
             // folds back into a tab. With -1 as the last argument, no undo record is made.
             e.InsertTextInLine(1, 0, 2, rest, "a\tb\rc", -1);
             EXPECT_EQ(rest, "c\ty");
         },
         {"xa" + tab(2) + "b"}, {true}, 1,  // the caller compares again
         {}, {2, 0}},
        {"delete on a gap row does nothing",
         {std::nullopt}, {"x"}, {1, 0},
         [](Editor& e) { EXPECT_EQ(e.EditDelete(), 0); },
         {std::nullopt}, {true}, 1,
         {}, {1, 0}},
        // Rows below the edited ones keep the marks the window's next
        // comparison replaces.
        {"a full line passes its last character on to a row that continues it",
         {"abcd", "ef"}, {"Xabc", "d", "ef"}, {1, 0},
         [](Editor& e) {
             // With a four-column row limit, X at column 1 pushes "d" out of the full row "abcd".
             AppSettings().TEMaxColumns = 4;
             type(e, "X");
         },
         {"Xabc", "d", "ef"}, {false, false, true, true}, 1,
         {{1, 1, 1, "", 0, 0}, {5, 1, 4, "d", 0, 1}, {10, 2, 1, "", 0, 1}, {9, 2, 1, "", 0, 1}, {9, 1, 1, "", 0, 1}},
         {2, 0}},
        {"the last full line gets a row that continues it",
         {"abcd"}, {"Xabc"}, {1, 0},
         [](Editor& e) {
             AppSettings().TEMaxColumns = 4;
             type(e, "X");
         },
         {"Xabc", "d"}, {false, true}, 0,
         {{1, 1, 1, "", 0, 0}, {5, 1, 4, "d", 0, 1}, {10, 2, 1, "", 0, 1}, {9, 2, 1, "", 0, 1}, {9, 1, 1, "", 0, 1}},
         {2, 0}},
        {"typing past the column limit goes on in a new row of the line",
         {"abcd", "ef"}, {"abcd", "X", "ef"}, {5, 0},
         [](Editor& e) {
             // Column 5 is past the four-column limit, so X starts a new row of the same line and
             // the caret goes to (2, 1).
             AppSettings().TEMaxColumns = 4;
             AppSettings().TEAutoHomeKey = false;
             type(e, "X");
         },
         {"abcd", "X", "ef"}, {false, false, true, true}, 1,
         {{10, 2, 1, "", 0, 0}, {9, 2, 1, "", 0, 1}}, {2, 1}},
        {"typing past the column limit of the last line makes a new row",
         {"abcd"}, {"abcd"}, {5, 0},
         [](Editor& e) {
             // Here the new row follows the pane's last line.
             AppSettings().TEMaxColumns = 4;
             AppSettings().TEAutoHomeKey = false;
             type(e, "X");
         },
         {"abcd", "X"}, {false, true}, 0,
         {{10, 2, 1, "", 0, 0}, {9, 2, 1, "", 0, 1}}, {2, 1}},
    };
    for (const auto& c : cases) run(c);
}

TEST_F(EditorChangesTest, EnterSplitsTheLineWithItsIndentation) {
    load({"  abcd", "next"}, {"  ab", "  cd"});
    // Column 5 lies between "b" and "c". The new line repeats the two-space indent, and the caret
    // lands after it at (3, 1).
    e.PlaceCaret(5, 0, 1);
    EXPECT_EQ(e.EditNewLine(), 1);
    EXPECT_EQ(pane(1), (PaneLines{"  ab", "  cd", "next"}));
    EXPECT_EQ(stores.LineCount[1], 3);
    EXPECT_EQ(stores.MaxLineCount, 3);
    EXPECT_EQ(e.GetEditCaret(), QPoint(3, 1));
    const auto& recs = undo.Records(1);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_TRUE((Undo{10, 2, 1, "", 0, 0}) == recs[0]) << ::testing::PrintToString(recs[0]);
    EXPECT_TRUE((Undo{8, 2, 1, "2:3", 0, 1}) == recs[1]) << ::testing::PrintToString(recs[1]);
    EXPECT_FALSE(rowMaps.TextRowDiffers(0));

    // Never right of the caret.
    load({"    x"}, {"    x"});
    // At column 2 only one space lies left of the caret. The head keeps that space, and the tail "
    // x" gets one column of indent, which gives back "    x".
    e.PlaceCaret(2, 0, 1);
    EXPECT_EQ(e.EditNewLine(), 1);
    EXPECT_EQ(pane(1), (PaneLines{" ", "    x"}));
    // Beyond the line end the new line holds only the indentation.
    AppSettings().TEAutoIndent = false;
    rowMaps.FilterTextRows(0);  // the window rebuilds the rows after a new line
    // Column 9 is past the end of "    x", and with auto-indent off the new line is empty.
    e.PlaceCaret(9, 1, 1);
    EXPECT_EQ(e.EditNewLine(), 2);
    EXPECT_EQ(pane(1), (PaneLines{" ", "    x", ""}));
    // At the last line the caret stands at the indentation of the new line.
    AppSettings().TEAutoIndent = true;
    load({"a", "  bc"}, {"a", "  bc"});
    // Column 4 splits "  bc" after "b", and the tail "c" takes the two-space indent.
    e.PlaceCaret(4, 1, 1);
    EXPECT_EQ(e.EditNewLine(), 2);
    EXPECT_EQ(pane(1), (PaneLines{"a", "  b", "  c"}));
    EXPECT_EQ(e.GetEditCaret(), QPoint(3, 2));
    rowMaps.CaretViewActive = 0;
    // Without a caret view, EditNewLine returns -1.
    EXPECT_EQ(e.EditNewLine(), -1);
}

TEST_F(EditorChangesTest, EnterInAFullPaneIsRefusedAndChangesNothing) {
    load({"abc"}, {"abc"});
    // Setting side 1's count to kMaxFileLines leaves no room for another line.
    stores.LineCount[1] = kMaxFileLines;
    e.PlaceCaret(2, 0, 1);
    EXPECT_EQ(e.EditNewLine(), kEditRefused);
    EXPECT_EQ(stores.TextLines[1][0]->Text, "abc");
    EXPECT_TRUE(stores.TextLines[1].IsGap(1));
    // Nothing is pushed to side 1's undo stack.
    EXPECT_FALSE(undo.HasUndo(1));
    // The spill of a full last line has nowhere to go either.
    AppSettings().TEMaxColumns = 3;
    // With a three-column limit, X would push "c" into a new row that the full pane can't take, so
    // TypeChar refuses it.
    EXPECT_FALSE(e.TypeChar(u'X'));
    EXPECT_EQ(stores.TextLines[1][0]->Text, "abc");
}

TEST_F(EditorChangesTest, AMaximumColumnSettingBelowOneMeansTheDefault) {
    AppSettings().TEMaxColumns = 0;
    // 0 falls back to 1024, and 20000 is capped at 8192.
    EXPECT_EQ(MaxEditColumns(), 1024);
    AppSettings().TEMaxColumns = 20000;
    EXPECT_EQ(MaxEditColumns(), 8192);
}

TEST_F(EditorChangesTest, JoiningPastTheLineLimitIsRefused) {
    load({QString(5000, u'a'), QString(3193, u'b')}, {"x", "y"});
    e.PlaceCaret(5001, 0, 1);
    // 5000 + 3193 = 8193 columns is one past the 8192 limit, so both Delete at the line end and
    // JoinNextLine refuse and leave the lines as they were.
    EXPECT_EQ(e.EditDelete(), 0);
    EXPECT_EQ(e.JoinNextLine(0), -1);
    EXPECT_EQ(stores.TextLines[1][1]->Text.size(), 3193);
    // One character fewer makes the sum exactly 8192, which the join allows.
    stores.TextLines[1][1]->Text.chop(1);
    EXPECT_EQ(e.JoinNextLine(0), 1);
    EXPECT_EQ(stores.TextLines[1][0]->Text.size(), 8192);
}

TEST_F(EditorChangesTest, InsertTextCutsAtTheCarriageReturn) {
    load({"xyz", std::nullopt}, {"xyz", "new"});
    QString rest;
    // At column 3 of "xyz", "a" goes in before "z". The cut then moves "b" and the old tail "z"
    // into rest.
    e.InsertTextInLine(1, 0, 3, rest, "a\rb", -1);
    EXPECT_EQ(stores.TextLines[1][0]->Text, "xya");
    EXPECT_EQ(rest, "bz");
    e.InsertTextInLine(1, 1, 1, rest, "n\tw", 7);
    EXPECT_EQ(stores.TextLines[1][1]->Text, "n" + fill(3) + "w");
    EXPECT_TRUE(rest.isEmpty());
    const auto& recs = undo.Records(1);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE((Undo{10, 7, 1, "", 0, 0}) == recs[0]) << ::testing::PrintToString(recs[0]);
}

TEST_F(EditorChangesTest, PaddingUpToACaretBeyondTheLineEnd) {
    AppSettings().TECurBEOL = true;
    load({"ab"}, {"ab   c"});
    // Column 6 is three past the end of "ab", so typing pads with three spaces before the "c". The
    // three records cover that padding and the typed character.
    e.PlaceCaret(6, 0, 1);
    type(e, "c");
    EXPECT_EQ(stores.TextLines[1][0]->Text, "ab   c");
    EXPECT_FALSE(rowMaps.TextRowDiffers(0));
    const auto& recs = undo.Records(1);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_TRUE((Undo{1, 1, 6, "", 0, 0}) == recs[0]) << ::testing::PrintToString(recs[0]);
    EXPECT_TRUE((Undo{8, 1, 3, "1:6", 0, 1}) == recs[1]) << ::testing::PrintToString(recs[1]);
    EXPECT_TRUE((Undo{9, 1, 6, "", 0, 1}) == recs[2]) << ::testing::PrintToString(recs[2]);
}

TEST_F(EditorChangesTest, DeletingWholeLinesCollectsThemIntoOneRecord) {
    load({"l1", "l2", "l3", "l4", "l5"}, {"l1", "l2", "l3", "l4", "l5"});
    // A start of 1 with an end of 0 selects each of rows 1 to 3 whole.
    for (int row = 1; row <= 3; ++row) rowMaps.SetLineSelection(1, row, 1, 0);
    int first = 0;
    bool more = false, join = false;
    // Whole lines become gaps rather than being removed; more is set, and nothing is left to join.
    EXPECT_EQ(e.DeleteSelection(1, first, more, join), 1);
    EXPECT_EQ(pane(1), (PaneLines{"l1", std::nullopt, std::nullopt, std::nullopt, "l5"}));
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(more);
    EXPECT_FALSE(join);
    const auto& recs = undo.Records(1);
    ASSERT_EQ(recs.size(), 1u);
    // The one record holds the deleted lines joined by CR LF.
    EXPECT_TRUE((Undo{3, 1, 0, "l2\r\nl3\r\nl4", 0, 0}) == recs[0]) << ::testing::PrintToString(recs[0]);
    // The delete also clears the row selection.
    EXPECT_EQ(rowMaps.FirstSelectedRow(), kNoSelectedRow);
}

// The rows of one file line (NoBreak on all but the last) keep saving as
// that line through the edits that split, join and remove rows.
TEST_F(EditorChangesTest, RowsOfOneFileLineKeepTheirEndsThroughEdits) {
    const PaneLines lines{"h", "aaaa", "bbbb", "cc", "n"};
    const auto loadCut = [&] {
        load(lines, lines);
        undo.ClearUndo(1);
        // Slots 1 and 2 go on to the next row, so "aaaa", "bbbb" and "cc" form one file line.
        for (int index : {1, 2}) stores.TextLines[1][index]->NoBreak = 1;
        stores.LineBreaksChanged(1);
    };
    const auto ends = [&] {
        std::vector<int> out;
        const auto& l = stores.TextLines[1];
        // Gap slots are skipped, so the list covers real lines only.
        for (int i = 0; i < l.StoredSize(); ++i)
            if (!l.IsGap(i)) out.push_back(l[i]->NoBreak);
        return out;
    };

    // Enter inside a cut row: the new break ends the head, the tail goes on.
    loadCut();
    // Column 3 splits "aaaa" into "aa" and "aa". The head ends at the new break (0), and the tail
    // keeps going on (1).
    e.PlaceCaret(3, 1, 1);
    ASSERT_GE(e.EditNewLine(), 0);
    EXPECT_EQ(ends(), (std::vector<int>{0, 0, 1, 1, 0, 0}));

    // Delete at the end of a cut row joins its continuation; the join
    // says it removed no break, and ends as the continuation did.
    loadCut();
    // Column 5 is the end of "aaaa", so the joined row takes the NoBreak of 1 that "bbbb" had.
    e.PlaceCaret(5, 1, 1);
    EXPECT_EQ(e.EditDelete(), 2);
    EXPECT_TRUE(e.JoinedNoBreak);
    EXPECT_EQ(ends(), (std::vector<int>{0, 1, 0, 0}));
    loadCut();
    e.PlaceCaret(3, 3, 1);
    EXPECT_EQ(e.EditDelete(), 2);  // "cc" and "n": a real break goes
    EXPECT_FALSE(e.JoinedNoBreak);
    EXPECT_EQ(ends(), (std::vector<int>{0, 1, 1, 0}));

    // A whole last row goes with the line's break, which the row above
    // takes over: "n" stays a line of its own. The undo record remembers
    // that the row above went on, and that the row itself did not.
    loadCut();
    // Row 3, "cc", is selected whole.
    rowMaps.SetLineSelection(1, 3, 1, 0);
    int first = 0;
    bool more = false, join = false;
    e.DeleteSelection(1, first, more, join);
    EXPECT_EQ(ends(), (std::vector<int>{0, 1, 0, 0}));
    ASSERT_EQ(undo.Records(1).size(), 1u);
    EXPECT_EQ(undo.Records(1)[0].NoBreak, 1);

    // Two cut rows whole, the lower of which went on: the row above keeps
    // going on, and the record says both.
    loadCut();
    for (int row : {1, 2}) rowMaps.SetLineSelection(1, row, 1, 0);
    e.DeleteSelection(1, first, more, join);
    EXPECT_EQ(ends(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pane(1), (PaneLines{"h", std::nullopt, std::nullopt, "cc", "n"}));
    ASSERT_EQ(undo.Records(1).size(), 1u);
    EXPECT_EQ(undo.Records(1)[0].NoBreak, 2);
}

// Text typed past the row limit stays in its line of the file: the full
// rows pass their last characters on through the rows that continue the
// line, and the line's last row, when full, gets a new one.
TEST_F(EditorChangesTest, TextTypedPastTheRowLimitStaysInItsFileLine) {
    struct Case {
        const char* name;
        PaneLines lines;
        std::vector<int> goesOn;  // NoBreak of the real lines before
        QPoint caret;
        PaneLines expected;
        std::vector<int> expectedGoesOn;
    };
    const Case cases[] = {
        {"a full line", {"abcd", "ef"}, {0, 0}, {1, 0}, {"Xabc", "d", "ef"}, {1, 0, 0}},
        {"past the end of a full line", {"abcd", "ef"}, {0, 0}, {5, 0}, {"abcd", "X", "ef"}, {1, 0, 0}},
        {"through a continuation with room", {"abcd", "efgh", "ij", "n"}, {1, 1, 0, 0}, {1, 0},
         {"Xabc", "defg", "hij", "n"}, {1, 1, 0, 0}},
        {"through a full last row", {"abcd", "efgh", "n"}, {1, 0, 0}, {1, 0}, {"Xabc", "defg", "h", "n"}, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        load(c.lines, c.lines);
        auto& lines = stores.TextLines[1];
        for (size_t i = 0; i < c.goesOn.size(); ++i) lines[int(i)]->NoBreak = quint8(c.goesOn[i]);
        stores.LineBreaksChanged(1);
        // Spilling characters into other rows must not change the number of file lines.
        const int fileLines = stores.FileLineCount(1);
        AppSettings().TEMaxColumns = 4;
        e.PlaceCaret(c.caret.x(), c.caret.y(), 1);
        ASSERT_TRUE(e.TypeChar(u'X'));
        EXPECT_EQ(pane(1), c.expected);
        std::vector<int> goesOn;
        for (int i = 0; i < lines.StoredSize(); ++i)
            if (!lines.IsGap(i)) goesOn.push_back(lines[i]->NoBreak);
        EXPECT_EQ(goesOn, c.expectedGoesOn);
        EXPECT_EQ(stores.FileLineCount(1), fileLines);
        // RowOpened is set only when typing added a row to the pane.
        EXPECT_EQ(e.RowOpened, c.expected.size() > c.lines.size());
    }
}

TEST_F(EditorChangesTest, DeletingASpanCutsBothEndsForJoining) {
    load({"keep-abc", "middle", "xyz-keep", "tail"}, {"keep-", "-keep", "", "tail"});
    // The selection covers row 0 from column 6 to its end, row 1 whole, and columns 1 to 3 of row
    // 2, "xyz".
    rowMaps.SetLineSelection(1, 0, 6, 0);
    rowMaps.SetLineSelection(1, 1, 1, 0);
    rowMaps.SetLineSelection(1, 2, 1, 4);
    int first = 0;
    bool more = false, join = false;
    // The partial rows stay and the whole row becomes a gap, and join asks for the cut ends of
    // rows 0 and 2 to be joined.
    EXPECT_EQ(e.DeleteSelection(1, first, more, join), 0);
    EXPECT_EQ(pane(1), (PaneLines{"keep-", std::nullopt, "-keep", "tail"}));
    EXPECT_EQ(first, 6);
    EXPECT_TRUE(more);
    EXPECT_TRUE(join);
    const auto& recs = undo.Records(1);
    ASSERT_EQ(recs.size(), 3u);
    // The records run from the last row to the first, and the later ones carry Continues 1.
    EXPECT_TRUE((Undo{3, 3, 1, "xyz", 0, 0}) == recs[0]) << ::testing::PrintToString(recs[0]);
    EXPECT_TRUE((Undo{3, 1, 0, "middle", 0, 1}) == recs[1]) << ::testing::PrintToString(recs[1]);
    EXPECT_TRUE((Undo{3, 1, 6, "abc", 0, 1}) == recs[2]) << ::testing::PrintToString(recs[2]);

    // A row left out between two partial cuts: the ends are not joined.
    load({"aX", "b", "Xc"}, {"a", "b", "c"});
    // Row 1 is not selected, so the two cuts are not joined. Removing each "X" makes every row
    // equal, which brings the count to 0.
    rowMaps.SetLineSelection(1, 0, 2, 0);
    rowMaps.SetLineSelection(1, 2, 1, 2);
    EXPECT_EQ(e.DeleteSelection(1, first, more, join), 0);
    EXPECT_EQ(pane(1), (PaneLines{"a", "b", "c"}));
    EXPECT_FALSE(join);
    EXPECT_EQ(fccTabs().GetTabDiffCount(), 0);
}

TEST_F(EditorChangesTest, IgnoredColumnsKeepAnEditedRowEqual) {
    auto& st = AppSettings();
    st.TCIgnAllBl = false;
    st.TCIgnColRange = true;
    // Column 3 is ignored in comparison, so "abXde" equals "abYde", but one more character makes
    // the row differ.
    st.TCIgnColumns = "3";
    load({"abXd"}, {"abYde"});
    e.PlaceCaret(5, 0, 1);
    type(e, "e");
    EXPECT_FALSE(rowMaps.TextRowDiffers(0));
    EXPECT_EQ(fccTabs().GetTabDiffCount(), 0);
    type(e, "f");
    EXPECT_TRUE(rowMaps.TextRowDiffers(0));
    EXPECT_EQ(fccTabs().GetTabDiffCount(), 1);
}

TEST_F(EditorChangesTest, AGapFacingABlankLineIsEqualOnlyWithTheEmptyLineOption) {
    load({"x", "  "}, {"x", std::nullopt});
    e.PlaceCaret(3, 1, 1);
    // A gap facing three spaces differs by default. With TCIgnEmptyLn, a recompare of row 1 clears
    // both the mark and the count.
    type(e, " ");
    EXPECT_TRUE(rowMaps.TextRowDiffers(1));
    EXPECT_EQ(fccTabs().GetTabDiffCount(), 1);
    AppSettings().TCIgnEmptyLn = true;
    e.SetCaretRowAndRecompare(1, true);
    EXPECT_FALSE(rowMaps.TextRowDiffers(1));
    EXPECT_EQ(fccTabs().GetTabDiffCount(), 0);
    EXPECT_EQ(EmptyTextLine()->Key, 0u);
}

TEST_F(EditorChangesTest, SinglePaneViewSkipsTheComparison) {
    load({"a"}, {"a"});
    // With SinglePaneView the edit is made, but no comparison marks the row.
    stores.SinglePaneView = 1;
    e.PlaceCaret(2, 0, 1);
    type(e, "b");
    EXPECT_EQ(stores.TextLines[1][0]->Text, "ab");
    EXPECT_FALSE(rowMaps.TextRowDiffers(0));
    rowMaps.CaretViewActive = 0;
    // Without a caret view, TypeChar refuses.
    EXPECT_FALSE(e.TypeChar(u'c'));
}

}  // namespace

namespace {

TEST_F(EditorChangesTest, AnEditedRowGetsFreshInLineMarksOrLosesThem) {
    load({"same text"}, {"same test"});
    e.PlaceCaret(10, 0, 1);
    // Typing at column 10 gives "same texts", which differs in line from "same test", so the row
    // gets per-character flags with Length() + 2 entries.
    type(e, "s");
    ASSERT_TRUE(rowMaps.RowHasCharFlags(0));
    EXPECT_EQ(rowMaps.RowCharFlags(1, 0)->size(), size_t(stores.TextLines[1][0]->Length() + 2));
    EXPECT_EQ(doc.Compare.FuzzyMode, 0);
    // Three backspaces and then "st" make the texts equal, so the mark, the flags and the tab's
    // count all go.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.EditBackspace(), 1);
    type(e, "st");
    EXPECT_EQ(stores.TextLines[1][0]->Text, "same test");
    EXPECT_FALSE(rowMaps.TextRowDiffers(0));
    EXPECT_FALSE(rowMaps.RowHasCharFlags(0));
    EXPECT_EQ(fccTabs().GetTabDiffCount(), 0);
    // With TCDiffDetect 0, a differing row is still marked but gets no per-character flags.
    tandex::config::AppSettings().TCDiffDetect = 0;
    type(e, "x");
    EXPECT_TRUE(rowMaps.TextRowDiffers(0));
    EXPECT_FALSE(rowMaps.RowHasCharFlags(0));
}

}  // namespace
