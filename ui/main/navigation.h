#pragma once
// The main window's navigation: next, previous, first and last difference,
// go to line or byte address, the longest line, and scrolling with the
// bars and the wheel. The walks are plain functions (diff_nav.h); this
// part turns what they find into selection, caret, first visible row and
// repaint.

#include <Qt>

#include "diff_nav.h"

class QAction;
class QObject;
class QScrollBar;
class QWidget;

namespace tandex::engine {
struct TDocumentView;
}
namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TFolderView;
class TImageView;
class TPaneMouse;
class TPaneRepaint;
class TPaneState;
class TPaneView;
class TReadouts;
class TTextPairView;
class TViewMode;
class TWindowControls;
class TWindowLayout;
class TfGotoLine;

class TNavigation {
public:
    // The parts a jump or scroll is shown and followed up by.
    struct Peers {
        TPaneView& panes;
        TTextPairView& text;
        TReadouts& readouts;
        TImageView& images;
        TFolderView& folders;
        TPaneMouse& mouse;
    };
    // The window's services the navigation use.
    struct Services {
        TPaneState& paneState;
        TPaneRepaint& repaint;
        TWindowLayout& layout;
        TWindowControls& controls;
    };
    // The window's scroll bars and the toolbar buttons wired here.
    struct Controls {
        QScrollBar *vertical, *horizontal;
        QAction *nextDifference, *previousDifference;
        QAction *nextFile, *previousFile, *remove;
    };

    // window owns the Search menu's items and the go-to dialog.
    TNavigation(QWidget& window, const Services& services, const TViewMode& viewMode,
                jobs::TPairLoad& load, const Peers& peers)
        : window_(window),
          paneState_(services.paneState),
          repaint_(services.repaint),
          layout_(services.layout),
          windowControls_(services.controls),
          viewMode_(viewMode),
          load_(load),
          peers_(peers) {}

    void createNavigation(const Controls& controls);
    // Next and previous difference: the toolbar, the Search menu and the
    // keys pass themselves as sender; a call without one (after a load)
    // stops on the run under the caret.
    void BB_DIFNEXTClick(QObject* sender);
    void BB_DIFPREVClick(QObject* sender);
    // After every load, reload or folder run: top of the view, then the
    // first difference when the settings ask for it.
    void gotoFirstDifference();
    void FirstDifference1Click(QObject* sender);
    void LastDifference1Click(QObject* sender);
    void gotoFirstLast(int row);
    void scrollRowIntoView(int row);
    // The view's top row after a scroll by code: bar, pixels and caret follow.
    void scrollToTop(int top);
    void gotoLongestLine();
    void GotoLine1Click(QObject* sender);
    // index is the 0-based line (row in the folder and address views);
    // column the byte within the row in the address view.
    void gotoLine(int pane, int index, int column);
    // After the selection marks changed: marks that would act on nothing
    // go, and the panes show the rest.
    void refreshSelection();
    // The vertical bar's actions (QAbstractSlider::SliderAction) and the
    // horizontal bar's requested position.
    void OnScroll(QObject* sender, int action);
    void hScrollBarScroll(QObject* sender, int position);
    // Marks the event handled; true when the view scrolled.
    bool FormMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta);
    // Set by the reload command: the next jump to a difference is skipped once.
    bool SkipFirstDifference = false;
    TfGotoLine* GotoDialog() const { return gotoDialog_; }

private:
    void finishDifferenceJump(int row);
    engine::TDocumentView& view() const;

    QWidget& window_;
    TPaneState& paneState_;
    TPaneRepaint& repaint_;
    TWindowLayout& layout_;
    TWindowControls& windowControls_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    Peers peers_;
    Controls controls_{};
    TfGotoLine* gotoDialog_ = nullptr;
    TWheelSteps wheelSteps_;
    bool hScrollBusy_ = false;
};

}  // namespace tandex::ui
