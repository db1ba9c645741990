/*
 * Holds the installed pane listener, standing in a do-nothing one while none is installed, and
 * numbers a pane's text lines.
 */
#include "engine/pane_listener.h"

#include "engine/pane_stores.h"

#include <atomic>

namespace tandex::engine {

namespace {

PaneListener quietListener;
std::atomic<PaneListener*> installedListener{nullptr};

}  // namespace

void renumberLines(PaneStores& s, int pane) {
    if (!PaneStores::IsPane(pane)) return;
    auto& lines = s.TextLines[size_t(pane)];
    qint32 number = 0;
    // Runs up to and including row MaxLineCount, or to the last stored row when fewer are stored.
    const int last = std::min(s.MaxLineCount, lines.StoredSize() - 1);
    for (int i = 0; i <= last; ++i)
        if (!lines.IsGap(i)) lines[i]->LineNumber = ++number;
}

PaneListener& paneListener() {
    PaneListener* l = installedListener.load();
    return l ? *l : quietListener;
}

void setPaneListener(PaneListener* listener) { installedListener.store(listener); }

}  // namespace tandex::engine
