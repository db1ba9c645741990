#pragma once
// What a document shows besides its lines: the rows of its text and binary
// views with their selection, the folder view's rows, the editor's caret
// and line, and the undo stacks. Each part is made on the view and works
// on the view's document and engines, which outlive it; a load with a
// document of its own owns one beside it.

#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "engine/undo_stack.h"

#include "config/core_api.h"

namespace tandex::engine {

struct TextCompareEngines;

struct TDocumentView final : PaneStoresView {
    // The view stays attached to the document until it ends.
    TDocumentView(PaneStores& document, TextCompareEngines& engines);
    ~TDocumentView() override;
    TDocumentView(const TDocumentView&) = delete;
    TDocumentView& operator=(const TDocumentView&) = delete;

    PaneStores& Document;
    TextCompareEngines& Engines;
    Rows RowMaps{*this};
    FolderRows FolderRowMaps{*this};
    Editor LineEditor{*this};
    UndoStack Undo{*this};

    void DocumentReset() override;
    void SideTextCleared(int pane) override;
    void FolderEntriesCleared() override;
    int VisibleRowCount() const override;
};

}  // namespace tandex::engine
