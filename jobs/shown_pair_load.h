#pragma once
// The load whose document the window shows: while the binding stands,
// engine::paneStores(), the text engines' accessors and rows(),
// folderRows(), editor() and undoStack() are that load's document, engines
// and view (engine/shown_document.h), and compareBin() is its binary
// comparison. The window holds one for its load, made after the load
// and ended before it.

#include "config/core_api.h"
#include "engine/shown_document.h"

namespace tandex::jobs {

class TPairLoad;

class TShownPairLoad {
public:
    // The load has a document of its own (TPairDocument::Own) and outlives
    // the binding.
    TANDEX_CORE_API explicit TShownPairLoad(TPairLoad& load);
    TANDEX_CORE_API ~TShownPairLoad();
    TANDEX_CORE_API TShownPairLoad(const TShownPairLoad&) = delete;
    TShownPairLoad& operator=(const TShownPairLoad&) = delete;

    TPairLoad& Load() const { return load_; }

    // The binding shown, nullptr when none stands.
    static TShownPairLoad* Current();

private:
    TPairLoad& load_;
    engine::TShownDocument document_;
    // The binding made before this one, shown again when this one ends.
    TShownPairLoad* earlier_ = nullptr;
};

}  // namespace tandex::jobs
