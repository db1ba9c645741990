// The selection model on rows the engine made: the selection commands, Ctrl
// toggling and the Shift selections from an anchor above, below or on the row.

#include <vector>

#include "engine/folder_rows.h"
#include "tests/ui/main/compared_window_fixture.h"

namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Builds a compared window through the inherited fixture and reads back which rows of one pane are
// selected, so each test checks the selection model only through the row queries the window
// exposes.
class MainWindowSelectTest : public tandex::testing::ComparedWindowFixture {
protected:
    // Rows: 0 equal, 1 left only, 2 equal, 3 changed, 4 equal, 5 right only.
    ui::TF_Main& makePair() {
        ui::TF_Main& w = makeWindow();
        // The five left and five right lines align into six rows, as the row comment above
        // describes and the assertion at the start of the first test confirms.
        compare({"same one", "left only", "same two", "old text", "same three"},
                {"same one", "same two", "new text", "same three", "right only"});
        return w;
    }
    // Walks every visible row in ascending order, so the result is always sorted and expectations
    // can be written as ascending lists; pane is 1 for the left side and 2 for the right.
    std::vector<int> selectedRows(int pane) {
        std::vector<int> out;
        for (int row = 0; row < window_->Document().VisibleRowCount(); ++row)
            if (window_->Rows().IsRowSelected(pane, row)) out.push_back(row);
        return out;
    }
    // Packs the first column into the low 16 bits and the last into the high 16, matching what
    // RowSelectionRange returns; for example range(3, 7) is 3 | 7 << 16 = 458755.
    static quint32 range(int first, int last) { return quint32(first) | quint32(last) << 16; }
    // Taken as an int so it can be passed as the last column to range, which is how the cases
    // write a mark running to the end of the line.
    static constexpr int kEnd = int(engine::kSelectionToEnd);
};

TEST_F(MainWindowSelectTest, CommandsSelectWholeRowsOfTheActivePane) {
    ui::TF_Main& w = makePair();
    ASSERT_EQ(rowTexts(), "same one|same one / left only|~ * / same two|same two / old text|new text * / same three|same three / ~|right only *");
    auto& st = window_->Document();
    // Pane 2 gets the larger time, so the right file counts as newer, which decides the two cases
    // for command -1.
    st.FileTimes[1] = 100;
    st.FileTimes[2] = 200;
    struct Case {
        int command, pane;
        std::vector<int> preselected, expected;
    } cases[] = {
        {-1, 1, {}, {}},               // the right file is the newer one
        {-1, 2, {}, {1, 3, 5}},
        {-2, 1, {}, {1, 3, 5}},
        {-3, 1, {}, {1}},              // missing on the other pane
        {-3, 2, {}, {5}},
        {-4, 1, {}, {0, 2, 4}},
        {-4, 1, {1}, {0, 1, 2, 4}},    // commands add to what is selected
        {-5, 2, {}, {0, 1, 2, 3, 4, 5}},
        {-6, 1, {0, 3}, {1, 2, 4, 5}},
    };
    // Each case starts from an empty selection, so only its own preselected rows can add to the
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " pane " << c.pane);
        window_->Rows().ClearSelection();
        // Commands work on the active pane, so setting the side chooses which pane the command
        // fills.
        window_->Editor().SetActiveSide(c.pane);
        for (int row : c.preselected) window_->Rows().SetRowSelection(c.pane, row, 1, true, 0);
        // Negative numbers are passed here as commands; the other tests pass zero or positive
        // numbers as row indices.
        w.TextView().applySelection(Qt::NoModifier, c.command);
        EXPECT_EQ(selectedRows(c.pane), c.expected);
        // 3 - pane gives the other pane (1 to 2, 2 to 1), which no command may touch.
        EXPECT_TRUE(selectedRows(3 - c.pane).empty());
    }
}

TEST_F(MainWindowSelectTest, CtrlTogglesAndAPlainClickClears) {
    ui::TF_Main& w = makePair();
    // Ctrl adds each clicked row to pane 1 without clearing the one before, so rows 2 and 4 are
    // both selected.
    w.TextView().applySelection(Qt::ControlModifier, 2);
    w.TextView().applySelection(Qt::ControlModifier, 4);
    EXPECT_EQ(selectedRows(1), (std::vector<int>{2, 4}));
    w.TextView().applySelection(Qt::ControlModifier, 2);
    EXPECT_EQ(selectedRows(1), (std::vector<int>{4}));
    // A click with no modifier empties the selection instead of selecting row 3, as the check
    // below shows.
    w.TextView().applySelection(Qt::NoModifier, 3);
    EXPECT_TRUE(selectedRows(1).empty());
}

TEST_F(MainWindowSelectTest, ShiftTurnsTheCaretSelectionIntoColumnRanges) {
    ui::TF_Main& w = makePair();
    auto& ed = window_->Editor();
    auto& r = window_->Rows();
    // One expected mark: a row and the packed column range RowSelectionRange must report for it in
    // pane 1.
    struct Mark {
        int row;
        quint32 range;
    };
    struct Case {
        const char* name;
        // Four numbers set directly on the editor; the cases show the first pair as one end of the
        // caret selection and the second pair as the other end, with -1 as the last number meaning
        // no end row.
        engine::TEditSelection selection;
        int row;
        std::vector<Mark> marks;
    } cases[] = {
        {"no end row", {3, 2, 7, -1}, 2, {{2, range(3, 7)}}},
        {"same row, backwards", {7, 2, 3, 2}, 2, {{2, range(3, 7)}}},
        {"same row to the line end", {5, 2, 0, 2}, 2, {{2, range(1, kEnd)}}},
        {"whole row from the margin", {0, 3, 0, 3}, 3, {{3, range(1, kEnd)}}},
        {"anchor above", {4, 0, 2, 3}, 3, {{0, range(4, kEnd)}, {1, range(1, kEnd)}, {2, range(1, kEnd)}, {3, range(1, 2)}}},
        {"anchor below", {4, 3, 2, 0}, 0, {{0, range(2, kEnd)}, {1, range(1, kEnd)}, {2, range(1, kEnd)}, {3, range(1, 4)}}},
        {"anchor above, whole rows", {0, 2, 0, 4}, 4, {{2, range(1, kEnd)}, {3, range(1, kEnd)}, {4, range(1, kEnd)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stale mark elsewhere goes unless the selection has no end row.
        r.ClearSelection();
        // The Shift click turns this caret selection into per-row ranges; for {4, 0, 2, 3} clicked
        // on row 3 that is row 0 from column 4 to the end, rows 1 and 2 whole, and row 3 from
        // column 1 to 2.
        ed.Selection = c.selection;
        w.TextView().applySelection(Qt::ShiftModifier, c.row);
        std::vector<int> expectedRows;
        for (const Mark& m : c.marks) {
            EXPECT_EQ(r.RowSelectionRange(1, m.row), m.range) << "row " << m.row;
            expectedRows.push_back(m.row);
        }
        // selectedRows lists every selected row, so this also proves that no row outside the
        // expected marks stays selected.
        EXPECT_EQ(selectedRows(1), expectedRows);
    }

    // Shift with an end row replaces the marks; without one it adds a range.
    r.SetRowSelection(1, 5, 1, true, 0);
    ed.Selection = {2, 0, 3, 0};
    w.TextView().applySelection(Qt::ShiftModifier, 0);
    EXPECT_EQ(selectedRows(1), (std::vector<int>{0}));
    r.SetRowSelection(1, 5, 1, true, 0);
    // With -1 as the end row the Shift click keeps the mark on row 5 and adds the range on row 0.
    ed.Selection = {2, 0, 3, -1};
    w.TextView().applySelection(Qt::ShiftModifier, 0);
    EXPECT_EQ(selectedRows(1), (std::vector<int>{0, 5}));
}

}  // namespace
