#include "engine/shown_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/compare/diff_engine.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/inline_diff.h"
#include "engine/compare/line_keys.h"
#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"

namespace tandex::engine {
namespace {

struct Document {
    PaneStores stores;
    TextCompareEngines engines;
    TDocumentView view{stores, engines};
};

// Whether the view's accessors reach its rows, editor and undo stacks.
void expectView(TDocumentView& view) {
    EXPECT_EQ(&rows(), &view.RowMaps);
    EXPECT_EQ(&folderRows(), &view.FolderRowMaps);
    EXPECT_EQ(&editor(), &view.LineEditor);
    EXPECT_EQ(&undoStack(), &view.Undo);
}

// Whether every accessor reaches the document and its engines.
void expectShown(PaneStores& stores, TextCompareEngines& engines) {
    EXPECT_EQ(&paneStores(), &stores);
    EXPECT_EQ(&shownEngines(), &engines);
    EXPECT_EQ(&textCompare(), engines.Text.get());
    EXPECT_EQ(&inlineDiff(), engines.Inline.get());
    EXPECT_EQ(&lineKeys(), engines.Keys.get());
    EXPECT_EQ(&diffEngine(), engines.Diff.get());
    EXPECT_EQ(&fuzzyProcessor(), engines.Fuzzy.get());
}

// The binding made last that still stands is shown, whichever order the
// bindings end in; with none, the program's own document and engines.
TEST(ShownDocumentTest, TheLastBindingStandingIsShown) {
    ASSERT_EQ(TShownDocument::Current(), nullptr);
    PaneStores& programStores = paneStores();
    TextCompareEngines& programEngines = shownEngines();
    EXPECT_EQ(&textCompare(), programEngines.Text.get());

    Rows& programRows = rows();
    Editor& programEditor = editor();

    for (const bool firstEndsFirst : {false, true}) {
        SCOPED_TRACE(firstEndsFirst ? "the first made ends first" : "the last made ends first");
        Document a, b;
        std::optional<TShownDocument> first(std::in_place, a.stores, a.engines, &a.view);
        expectShown(a.stores, a.engines);
        expectView(a.view);
        std::optional<TShownDocument> second(std::in_place, b.stores, b.engines, &b.view);
        expectShown(b.stores, b.engines);
        expectView(b.view);
        EXPECT_EQ(TShownDocument::Current(), &*second);
        if (firstEndsFirst) {
            first.reset();
            expectShown(b.stores, b.engines);
            expectView(b.view);
            second.reset();
        } else {
            second.reset();
            expectShown(a.stores, a.engines);
            expectView(a.view);
            first.reset();
        }
        EXPECT_EQ(TShownDocument::Current(), nullptr);
        expectShown(programStores, programEngines);
        EXPECT_EQ(&rows(), &programRows);
        EXPECT_EQ(&editor(), &programEditor);
    }
    // A binding without a view leaves the program's rows and editor shown.
    Document c;
    const TShownDocument viewless(c.stores, c.engines);
    expectShown(c.stores, c.engines);
    EXPECT_EQ(&rows(), &programRows);
    EXPECT_EQ(&editor(), &programEditor);
}

// A comparison made on the accessors while a document is shown compares
// that document's lines on its engines, and leaves the program's alone.
TEST(ShownDocumentTest, TheAccessorsCompareTheShownDocument) {
    Document shown;
    shown.stores.InitCompareData();
    const int programRecords = textCompare().Counts.RecordCount;
    {
        const TShownDocument binding(shown.stores, shown.engines);
        PaneStores& s = paneStores();
        for (int pane = 1; pane <= 2; ++pane) {
            for (int i = 0; i < 3; ++i) {
                TTextLine* line = s.TextLines[size_t(pane)].New(i);
                line->Text = pane == 2 && i == 1 ? QStringLiteral("other") : QStringLiteral("line %1").arg(i);
                line->LineNumber = i + 1;
            }
            s.LineCount[size_t(pane)] = 3;
        }
        s.UpdateMaxLineCount();
        textCompare().CompareTextFiles(s.Sides(), TextCompareOptions{});
    }
    EXPECT_EQ(shown.engines.Text->GetDifferentLineCount(), 1);
    EXPECT_TRUE(shown.stores.TextLines[1][1]->Differs);
    EXPECT_EQ(textCompare().Counts.RecordCount, programRecords);
}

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
// for while another one is shown, and reset with it; the shown one is left
// as it was.
TEST(ShownDocumentTest, AViewWorksOnItsOwnDocumentWhicheverIsShown) {
    Document own, shown;
    loadLines(own);
    loadLines(shown);
    const TShownDocument binding(shown.stores, shown.engines, &shown.view);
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

    EXPECT_EQ(shown.stores.TextLines[1][1]->Text, QStringLiteral("line 1"));
    EXPECT_FALSE(shown.view.RowMaps.TextRowDiffers(1));
    EXPECT_FALSE(shown.view.Undo.HasUndo(1));

    own.stores.InitCompareData();
    EXPECT_EQ(own.view.RowMaps.TextRowCount, 0);
    EXPECT_FALSE(own.view.Undo.HasUndo(1));
    EXPECT_EQ(shown.view.RowMaps.TextRowCount, 3);
    EXPECT_EQ(shown.stores.VisibleRowCount(), 3);
}

}  // namespace
}  // namespace tandex::engine
