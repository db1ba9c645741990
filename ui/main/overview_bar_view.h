#pragma once
// The main window's overview bar beside the left pane (overview_bar.h):
// each row's colour on the bar, keeping the bar in step with the rows and
// the page shown, and the clicks and drags on the bar that scroll the
// panes.

#include <Qt>
#include <QtGlobal>
#include <memory>

#include "window_services.h"

class QWidget;

namespace tandex::ui {

class TNBar;
class TPaneView;
class TViewMode;

class TOverviewBarView {
public:
    // Scrolls the panes; reads the rows of the document shown, in the
    // view the mode names, from the top row the window keeps for it.
    TOverviewBarView(TPaneView& panes, TShownDocument shown, const TViewMode& mode, const TPaneState& paneState);
    ~TOverviewBarView();
    TOverviewBarView(const TOverviewBarView&) = delete;
    TOverviewBarView& operator=(const TOverviewBarView&) = delete;

    // The bar on the window's P_DiffBar panel (a TNBarPanel), with its
    // mouse handlers.
    void createOverviewBar(QWidget* panel);
    quint32 diffBarColor(int row) const;
    void updateOverviewBar();
    // The next update scales the bar afresh (a new layout or page).
    void markForRebuild() { nBarRebuild_ = true; }
    void P_DiffBarMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void P_DiffBarMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void P_DiffBarMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    TNBar* Bar() const { return nBar_.get(); }

private:
    TPaneView& panes_;
    TShownDocument shown_;
    const TViewMode& mode_;
    const TPaneState& paneState_;
    std::unique_ptr<TNBar> nBar_;
    bool nBarRebuild_ = true;
    int nBarRows_ = -1, nBarDiffs_ = -1;
    bool nBarDragging_ = false;
    int nBarGrabY_ = -1;
};

}  // namespace tandex::ui
