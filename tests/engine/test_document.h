#pragma once
// A document of the test's own, compared by engines of its own and seen
// through a view of its own, made the way a load makes one: the code under
// test is handed the parts it works on.

#include "engine/compare/diff_engine.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/inline_diff.h"
#include "engine/compare/line_keys.h"
#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"

namespace tandex::engine::testing {

struct TestDocument {
    // The view is attached before the reset, which clears its rows and undo
    // stacks too.
    TestDocument() { Stores.InitCompareData(); }
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;

    PaneStores Stores;
    TextCompareEngines Engines;
    TDocumentView View{Stores, Engines};

    TextCompare& Compare = *Engines.Text;
    DiffEngine& Diff = *Engines.Diff;
    InlineDiff& Inline = *Engines.Inline;
    LineKeys& Keys = *Engines.Keys;
    FuzzyProcessor& Fuzzy = *Engines.Fuzzy;
    Rows& RowMaps = View.RowMaps;
    FolderRows& FolderRowMaps = View.FolderRowMaps;
    Editor& LineEditor = View.LineEditor;
    UndoStack& Undo = View.Undo;
};

}  // namespace tandex::engine::testing
