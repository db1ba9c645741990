// The overview bar's part of the main window (overview_bar_view.h).

#include "overview_bar_view.h"

#include "config/color_sets.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "overview_bar.h"
#include "pane_view.h"
#include "row_paint.h"
#include "view_mode.h"

namespace tandex::ui {

namespace {

// Looks the colour set up on each call, so a change of colour set shows from the next update on.
TColor colorOf(int index) { return paintColor(config::CurrentColorSet(), index); }

}  // namespace

TOverviewBarView::TOverviewBarView(TPaneView& panes, TShownDocument shown, const TViewMode& mode,
                                   const TPaneState& paneState)
    : panes_(panes), shown_(shown), mode_(mode), paneState_(paneState) {}

TOverviewBarView::~TOverviewBarView() = default;

// The panel must be a TNBarPanel, as the cast assumes; the bar asks diffBarColor for each row it
// paints, and the panel's press, move and release go to the handlers below.
void TOverviewBarView::createOverviewBar(QWidget* barPanel) {
    auto* panel = static_cast<TNBarPanel*>(barPanel);
    nBar_ = std::make_unique<TNBar>(panel);
    nBar_->OnRowColor = [this](int row) { return diffBarColor(row); };
    panel->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        P_DiffBarMouseDown(b, m, x, y);
    };
    panel->OnMouseMove = [this](Qt::KeyboardModifiers m, int x, int y) { P_DiffBarMouseMove(m, x, y); };
    panel->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        P_DiffBarMouseUp(b, m, x, y);
    };
}

// Zero means no colour, for rows that agree. Folder rows with a folder state take the
// modified-folder colour when on both sides, else the orphan colour; other rows on both sides take
// the difference colour, and one-sided rows take the orphan colour with a flag ORed in that names
// the side holding the row (left when side 2 lacks it).
quint32 TOverviewBarView::diffBarColor(int row) const {
    const auto& r = shown_.Rows();
    if (!r.RowDiffers(row)) return 0;
    const auto& colors = config::CurrentColorSet();
    if (shown_.FolderRows().RowFolderState(row) != 0)
        return paintColor(colors, r.IsRowOnBothSides(row) ? config::ModFldCol : config::OrphanedCol);
    if (r.IsRowOnBothSides(row)) return paintColor(colors, config::DiffCol);
    const quint32 side = r.IsRowMissing(2, row) ? kOnlyLeftRow : kOnlyRightRow;
    return paintColor(colors, config::OrphanedCol) | side;
}

void TOverviewBarView::updateOverviewBar() {
    nBar_->SetColors(colorOf(config::TNBarBgCol), colorOf(config::TNBarSlCol));
    const int rows = shown_.Document().VisibleRowCount();
    const int diffs = engine::fccTabs().GetTabDiffCount();
    // Rescaling is skipped unless marked, or unless the visible row count or the tab's difference
    // count changed since the last rebuild; the line height passes as at least 1.
    if (nBarRebuild_ || rows != nBarRows_ || diffs != nBarDiffs_) {
        nBar_->Rebuild(rows, panes_.VisibleRows(), std::max(paneState_.LineHeight(), 1));
        nBarRows_ = rows;
        nBarDiffs_ = diffs;
        nBarRebuild_ = false;
    }
    // topRow is 1-based and the bar counts from 0.
    nBar_->Paint(paneState_.topRow(mode_.Type()) - 1);
}

void TOverviewBarView::P_DiffBarMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int y) {
    nBarGrabY_ = -1;
    // Only a left press on a bar that has a marker starts a drag; the grab is cleared first, so a
    // stale one cannot block the next move.
    if (button != Qt::LeftButton || !nBar_->HasMarker()) return;
    nBarDragging_ = true;
    const int at = nBar_->RowAt(y, false);
    if (at < 0) {
        // One pixel stands for many rows: look for the difference the user
        // aimed at among the rows the pixel covers.
        const auto& r = shown_.Rows();
        const int count = shown_.Document().VisibleRowCount();
        // A negative RowAt gives the first covered row as -at, so first is 1-based; the search
        // goes up to ten pixels' worth of rows further, capped at the row count.
        const int first = -at + 1;
        const int last = std::min(first + nBar_->RowsPerPixel() * 10 + 1, count);
        for (int n = first; n <= last; ++n) {
            if (!r.RowDiffers(n - 1)) continue;
            // Puts the found row about a third down the page: row 100 with 30 visible rows makes
            // row 89 the first shown.
            panes_.setFirstVisibleRow(n - std::max(panes_.VisibleRows(), 1) / 3 - 1);
            // A move that stays on this pixel must not undo the jump.
            nBarGrabY_ = y;
            break;
        }
    } else {
        panes_.setFirstVisibleRow(at + 1);
    }
    panes_.repaintPanes();
}

void TOverviewBarView::P_DiffBarMouseMove(Qt::KeyboardModifiers, int, int y) {
    // Only during a left drag; the press's own pixel is skipped while the jump it made stands.
    if (!nBarDragging_ || y == nBarGrabY_) return;
    panes_.setFirstVisibleRow(nBar_->RowAt(y, true) + 1);
    panes_.repaintPanes();
    // Once the mouse has left the pixel, coming back to it scrolls like any other.
    nBarGrabY_ = -1;
}

void TOverviewBarView::P_DiffBarMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    // Only the left button ends the drag, as only the left button starts one.
    if (button == Qt::LeftButton) nBarDragging_ = false;
}

}  // namespace tandex::ui
