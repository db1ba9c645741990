#include "engine/shown_document.h"

#include <atomic>

#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"

namespace tandex::engine {

namespace {

std::atomic<TShownDocument*> shown{nullptr};

}  // namespace

TShownDocument::TShownDocument(PaneStores& document, TextCompareEngines& engines, TDocumentView* view)
    : document_(document), engines_(engines), view_(view), earlier_(shown.load(std::memory_order_relaxed)) {
    setShownEngines(&engines_);
    shown.store(this, std::memory_order_release);
}

TShownDocument::~TShownDocument() {
    TShownDocument* top = shown.load(std::memory_order_relaxed);
    if (top == this) {
        shown.store(earlier_, std::memory_order_release);
        setShownEngines(earlier_ ? &earlier_->engines_ : nullptr);
        return;
    }
    // A binding made later still stands (two windows that close in the
    // order they opened): it shows what this one showed before it when it
    // ends.
    for (TShownDocument* later = top; later; later = later->earlier_)
        if (later->earlier_ == this) {
            later->earlier_ = earlier_;
            break;
        }
}

TShownDocument* TShownDocument::Current() { return shown.load(std::memory_order_acquire); }

TDocumentView* shownView() {
    const TShownDocument* current = TShownDocument::Current();
    return current ? current->View() : nullptr;
}

TDocumentView& programView() {
    // A process without a window (a batch run, a test) loads into this.
    static PaneStores stores;
    static TDocumentView view(stores, programEngines());
    return view;
}

// A binding without a view leaves the program's own rows, editor and undo
// stacks shown.
TDocumentView& shownDocumentView() {
    TDocumentView* view = shownView();
    return view ? *view : programView();
}

PaneStores& paneStores() {
    if (TShownDocument* shown = TShownDocument::Current()) return shown->Document();
    return programView().Document;
}

Rows& rows() { return shownDocumentView().RowMaps; }

FolderRows& folderRows() { return shownDocumentView().FolderRowMaps; }

Editor& editor() { return shownDocumentView().LineEditor; }

UndoStack& undoStack() { return shownDocumentView().Undo; }

}  // namespace tandex::engine
