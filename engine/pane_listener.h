#pragma once
#include "config/core_api.h"
// What changed in the panes' contents, for whoever shows them: a side's
// undo list got its first record, a side's picture was released, the
// folder rows were rebuilt. The calls say what happened to the data; the
// listener decides what it shows (the main window listens and installs
// itself at start). Without a listener (batch runs, tests of the core)
// nothing is shown.

namespace tandex::engine {

class PaneStores;

class PaneListener {
public:
    virtual ~PaneListener() = default;

    // The undo list of the side, empty until now, holds a record.
    virtual void undoListStarted(int /*side*/) {}
    // The side's picture was released (its image state is gone).
    virtual void paneImageReleased(int /*side*/) {}
    // The folder rows were rebuilt from the entries.
    virtual void folderRowsRebuilt() {}
};

// Gives every real text line of the pane, over the rows in use, the line
// numbers 1, 2, 3 ... in order; gap rows are passed over.
TANDEX_CORE_API void renumberLines(PaneStores& stores, int pane);

TANDEX_CORE_API PaneListener& paneListener();
// Installing nullptr restores the default; the caller keeps ownership.
TANDEX_CORE_API void setPaneListener(PaneListener* listener);

}  // namespace tandex::engine
