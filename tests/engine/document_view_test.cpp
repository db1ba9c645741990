#include "engine/document_view.h"

#include <gtest/gtest.h>

#include "engine/compare/text_compare.h"
#include "engine/pane_stores.h"

namespace tandex::engine {
namespace {

struct Document {
    PaneStores stores;
    TextCompareEngines engines;
    TDocumentView view{stores, engines};
};

// Three lines a pane, "line 0" .. "line 2", with their rows built.
void loadLines(Document& d) {
    d.stores.InitCompareData();
    for (int pane = 1; pane <= 2; ++pane) {
        for (int i = 0; i < 3; ++i) {
            TTextLine* line = d.stores.TextLines[size_t(pane)].New(i);
            line->Text = QStringLiteral("line %1").arg(i);
            line->LineNumber = i + 1;
        }
        d.stores.LineCount[size_t(pane)] = 3;
    }
    d.stores.UpdateMaxLineCount();
    d.view.RowMaps.FilterTextRows(0);
    d.view.RowMaps.CaretViewActive = 1;
}

// A view's rows, editor and undo stacks work on the document they were made
// for, and reset with it; another document and its view, the one a window
// shows meanwhile, are left as they were.
TEST(DocumentViewTest, AViewWorksOnItsOwnDocumentAndLeavesAnotherAlone) {
    Document own, other;
    loadLines(own);
    loadLines(other);
    ASSERT_EQ(own.view.RowMaps.TextRowCount, 3);

    Editor& editor = own.view.LineEditor;
    // No window shows a caret: the position is kept all the same.
    editor.PlaceCaret(1, 1, 1);
    ASSERT_TRUE(editor.TypeChar(u'X'));
    EXPECT_EQ(own.stores.TextLines[1][1]->Text, QStringLiteral("Xline 1"));
    EXPECT_TRUE(own.view.RowMaps.TextRowDiffers(1));
    EXPECT_TRUE(own.view.Undo.HasUndo(1));
    EXPECT_EQ(own.view.Undo.Records(1).back().Line, 2u);
    EXPECT_EQ(own.stores.VisibleRowCount(), 3);

    EXPECT_EQ(other.stores.TextLines[1][1]->Text, QStringLiteral("line 1"));
    EXPECT_FALSE(other.view.RowMaps.TextRowDiffers(1));
    EXPECT_FALSE(other.view.Undo.HasUndo(1));

    own.stores.InitCompareData();
    EXPECT_EQ(own.view.RowMaps.TextRowCount, 0);
    EXPECT_FALSE(own.view.Undo.HasUndo(1));
    EXPECT_EQ(other.view.RowMaps.TextRowCount, 3);
    EXPECT_EQ(other.stores.VisibleRowCount(), 3);
}

}  // namespace
}  // namespace tandex::engine
