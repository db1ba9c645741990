#pragma once
// What the main window offers the parts that show the panes (the header
// line, the panes' painting, the pane mouse and the text pair view): the
// scroll and active-pane state it keeps for each view, the panes' metrics
// and geometry, its focus and its busy state. Each of those parts is made
// with this and with references to the peers it works with, so none of
// them reaches its peers through the window.

#include "main_window_layout.h"

class QScrollBar;
class QWidget;

namespace tandex::ui {

class THeaderBar;

class TPaneWindow {
public:
    // The window itself, as the parent of the parts' menus, filters and
    // timers.
    virtual QWidget& frame() = 0;
    // The area the panes and their controls lie on, and two of those
    // controls: the header bar of the folder view's columns and the
    // horizontal scroll bar, whose position is the first column shown.
    virtual QWidget* clientArea() const = 0;
    virtual THeaderBar* headerBar() const = 0;
    virtual QScrollBar* horizontalBar() const = 0;

    virtual int topRow(int viewType) const = 0;
    // Clamps to 1 .. the row count of the view (at least 1).
    virtual void setTopRow(int viewType, int row, int rowCount) = 0;
    virtual int getActivePane(int viewType) const = 0;
    virtual void setActivePane(int viewType, int pane) = 0;

    virtual int CharWidth() const = 0;
    virtual int LineHeight() const = 0;
    virtual const TLayoutGeometry& Geometry() const = 0;

    // True while the window is busy: no entry point that the event pump
    // reaches may start another operation.
    virtual bool Busy() const = 0;
    virtual void refocusMain() = 0;
    virtual void updateControls() = 0;

protected:
    ~TPaneWindow() = default;
};

}  // namespace tandex::ui
