/*
 * Ties a view to its document and answers the document's notices by clearing undo and row state.
 */
#include "engine/document_view.h"

namespace tandex::engine {

TDocumentView::TDocumentView(PaneStores& document, TextCompareEngines& engines)
    : Document(document), Engines(engines) {
    Document.AttachView(this);
}

TDocumentView::~TDocumentView() { Document.AttachView(nullptr); }

void TDocumentView::DocumentReset() {
    // Both sides' undo stacks, 1 and 2, are cleared together with the continuation mark.
    Undo.ClearUndo(1);
    Undo.ClearUndo(2);
    Undo.UndoContinues = 0;
    RowMaps.InitRows();
    FolderRowMaps.InitFolderRows();
}

void TDocumentView::SideTextCleared(int pane) { Undo.ClearUndo(pane); }

void TDocumentView::FolderEntriesCleared() {
    RowMaps.FolderSelection.clear();
    // The rows would show entries that are gone.
    FolderRowMaps.FolderRowMap.clear();
    FolderRowMaps.FolderRowCount = 0;
}

int TDocumentView::VisibleRowCount() const {
    // Folder mode is tested first, so it wins over binary mode.
    if (Document.FolderMode) return FolderRowMaps.FolderRowCount;
    return Document.BinaryMode ? RowMaps.BinaryRowCount : RowMaps.TextRowCount;
}

}  // namespace tandex::engine
