#pragma once
// The document the window shows: while a binding stands, paneStores() is
// its lines, rows and counts, the text engines' accessors (textCompare(),
// inlineDiff(), lineKeys(), diffEngine(), fuzzyProcessor()) are its
// comparison's, and rows(), folderRows(), editor() and undoStack() its
// view's (engine/document_view.h) when the binding has one. The view's
// parts are handed their document and engines when they are made and never
// ask for the one shown; the accessors serve callers that hold no document.
// With no binding they give the program's own document, view and engines,
// which a run without a window uses.
//
// Bindings are made and ended on the window's thread; the last one made
// that still stands is the one shown. The accessors may be called from any
// thread.

#include "config/core_api.h"

namespace tandex::engine {

class PaneStores;
struct TDocumentView;
struct TextCompareEngines;

class TShownDocument {
public:
    // Shows document, compared by engines and seen through view, until the
    // binding ends; all outlive it. Without a view the program's own rows,
    // editor and undo stacks serve.
    TANDEX_CORE_API TShownDocument(PaneStores& document, TextCompareEngines& engines, TDocumentView* view = nullptr);
    TANDEX_CORE_API ~TShownDocument();
    TShownDocument(const TShownDocument&) = delete;
    TShownDocument& operator=(const TShownDocument&) = delete;

    PaneStores& Document() const { return document_; }
    TextCompareEngines& Engines() const { return engines_; }
    TDocumentView* View() const { return view_; }

    // The binding shown, nullptr when none stands.
    static TShownDocument* Current();

private:
    PaneStores& document_;
    TextCompareEngines& engines_;
    TDocumentView* view_ = nullptr;
    // The binding made before this one, shown again when this one ends.
    TShownDocument* earlier_ = nullptr;
};

// The view of the document shown, nullptr when none stands or it has none.
TDocumentView* shownView();
// The program's own document and engines, seen through its own view.
TDocumentView& programView();
// The view rows(), editor() and undoStack() give: the shown binding's, else
// the program's own.
TDocumentView& shownDocumentView();

}  // namespace tandex::engine
