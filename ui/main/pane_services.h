#pragma once
// What the main window offers the parts that move about its panes and edit
// them (keys, navigation, search, selection, edits): where each view
// stands, the panes' repaint, and the state of the window's commands. The
// window implements them; each part is handed the ones it uses, beside the
// peers, controls and the load it works on.

#include <QPoint>

class QObject;
class QWidget;

namespace tandex::ui {

struct TLayoutGeometry;

// The view shown and where it stands: its first visible row and active
// pane, kept per view, and how many rows a page holds.
class TViewPlace {
public:
    virtual int ViewType() const = 0;
    virtual bool SinglePaneView() const = 0;
    virtual int topRow(int viewType) const = 0;
    // Clamps to 1 .. the row count of the view (at least 1).
    virtual void setTopRow(int viewType, int row, int rowCount) = 0;
    virtual int getActivePane(int viewType) const = 0;
    virtual void setActivePane(int viewType, int pane) = 0;
    virtual int rowsPerPage() const = 0;
    virtual int LineHeight() const = 0;
    virtual const TLayoutGeometry& Geometry() const = 0;

protected:
    ~TViewPlace() = default;
};

// The panes' repaint and layout.
class TPaneRepaint {
public:
    virtual void lockPaint() = 0;
    virtual void unlockPaint() = 0;
    virtual void invalidatePanes(bool erase) = 0;
    virtual void refreshView() = 0;
    virtual void markDifferingRows() = 0;
    // Decides whether the horizontal scroll bar is needed; true when the
    // window was laid out again for it.
    virtual bool updateHScrollBar() = 0;
    virtual void arrangeLayout(int viewType) = 0;

protected:
    ~TPaneRepaint() = default;
};

// The state of the window's commands: busy, enabled and brought up to
// date, the clipboard shortcuts, the focus, where its dialogs open, and
// the pane text's copy.
class TWindowCommands {
public:
    virtual bool Busy() const = 0;
    virtual void enterBusy() = 0;
    virtual void leaveBusy() = 0;
    virtual bool ControlsEnabled() const = 0;
    virtual void updateControls() = 0;
    virtual void updateSaveCommands() = 0;
    virtual void clearEditShortcuts() = 0;
    virtual void restoreEditShortcuts() = 0;
    // Offers the modified panes (1 left, 2 right, 3 both) for saving; true
    // when the caller may go on.
    virtual bool askSaveModified(int which) = 0;
    virtual void refocusMain() = 0;
    virtual void FormActivate() = 0;
    virtual QPoint defaultFormPos(const QWidget* form) const = 0;
    virtual void Copy1Click(QObject* sender) = 0;

protected:
    ~TWindowCommands() = default;
};

}  // namespace tandex::ui
