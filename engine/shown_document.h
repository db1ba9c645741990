#pragma once
// The document the window shows: while a binding stands, paneStores() is
// its lines, rows and counts, and the text engines' accessors (textCompare(),
// inlineDiff(), lineKeys(), diffEngine(), fuzzyProcessor()) are its
// comparison's. The window's parts reach the document through the window;
// the view helpers, the editor and the folder runs reach it through the
// accessors. With no binding the accessors give the program's own document
// and engines, which a run without a window uses.
//
// Bindings are made and ended on the window's thread; the last one made
// that still stands is the one shown. The accessors may be called from any
// thread.

#include "config/core_api.h"

namespace tandex::engine {

class PaneStores;
struct TextCompareEngines;

class TANDEX_CORE_API TShownDocument {
public:
    // Shows document, compared by engines, until the binding ends; both
    // outlive it.
    TShownDocument(PaneStores& document, TextCompareEngines& engines);
    ~TShownDocument();
    TShownDocument(const TShownDocument&) = delete;
    TShownDocument& operator=(const TShownDocument&) = delete;

    PaneStores& Document() const { return document_; }
    TextCompareEngines& Engines() const { return engines_; }

    // The binding shown, nullptr when none stands.
    static TShownDocument* Current();

private:
    PaneStores& document_;
    TextCompareEngines& engines_;
    // The binding made before this one, shown again when this one ends.
    TShownDocument* earlier_ = nullptr;
};

}  // namespace tandex::engine
