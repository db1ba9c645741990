#pragma once
// What a document shows besides its lines: the rows of its text and binary
// views with their selection, the folder view's rows, the editor's caret
// and line, and the undo stacks. A load with a document of its own owns one
// beside it; rows(), folderRows(), editor() and undoStack() give the one of
// the document shown (engine/shown_document.h), else the program's own.

#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "engine/undo_stack.h"

namespace tandex::engine {

struct TDocumentView {
    // Without a document the folder rows show the document shown.
    TDocumentView() = default;
    explicit TDocumentView(PaneStores& document) : FolderRowMaps(document) {}

    Rows RowMaps;
    FolderRows FolderRowMaps;
    Editor LineEditor;
    UndoStack Undo;
};

}  // namespace tandex::engine
