#pragma once
// Small text panes for the tests of a view's helpers that need no window:
// a document of the test's own, made the way a load makes one, filled the
// way a comparison leaves it.

#include <optional>
#include <vector>

#include "engine/document_view.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "jobs/pair_load.h"

namespace tandex::testing {

// Each line a text, or nullopt for a gap row.
using ViewLines = std::vector<std::optional<QString>>;

// Lines are numbered per pane.
inline void fillViewPane(engine::PaneStores& s, int pane, const ViewLines& lines) {
    s.TextLines[size_t(pane)].Clear();
    qint32 number = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i]) continue;
        engine::TTextLine* line = s.TextLines[size_t(pane)].New(int(i));
        line->Text = *lines[i];
        line->LineNumber = ++number;
    }
    s.LineCount[size_t(pane)] = int(lines.size());
    s.UpdateMaxLineCount();
}

// Both panes, a row marked as differing when its texts differ or one side
// is a gap, all rows shown.
inline void loadViewPanes(engine::TDocumentView& view, const ViewLines& left, const ViewLines& right) {
    engine::PaneStores& s = view.Document;
    fillViewPane(s, 1, left);
    fillViewPane(s, 2, right);
    for (int i = 0; i < s.MaxLineCount; ++i) {
        engine::TTextLine* l = s.TextLines[1][i];
        engine::TTextLine* r = s.TextLines[2][i];
        const bool differs = l->Gap || r->Gap || l->Text != r->Text;
        if (!l->Gap) l->Differs = differs;
        if (!r->Gap) r->Differs = differs;
    }
    view.RowMaps.FilterTextRows(0);
}

// A document of the test's own with its engines and view, as fresh as a
// window's load makes it.
class OwnDocument {
public:
    OwnDocument() = default;
    OwnDocument(const OwnDocument&) = delete;
    OwnDocument& operator=(const OwnDocument&) = delete;

    engine::TDocumentView& View() const { return *load_.View(); }
    engine::PaneStores& Document() const { return load_.Document(); }

private:
    jobs::TPairLoad load_;
};

}  // namespace tandex::testing
