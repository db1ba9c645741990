#pragma once
// The main window's pane mouse: clicks become caret positions and
// selections, a drag extends the selection and scrolls when it leaves the
// panes, the middle button scrolls, long rows show their whole text in the
// hover window, links open on a double click, and the pick mode completes
// on a click.

#include <QPoint>
#include <QString>
#include <Qt>

class QObject;
class QTimer;

namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TF_HoverText;
class TFolderView;
class TKeyHandling;
class TMenusToolbar;
class TNavigation;
class TPaneState;
class TPaneView;
class TPaneWindow;
class TReadouts;
class TRowArea;
class TTextPairView;
class TToolImages;
class TViewMode;
class TViewTabs;
class TWindowControls;
class TWindowLayout;

// What the window offers the pane mouse alone, beside the services it
// shares with other parts (window_services.h).
class TPaneMouseWindow {
public:
    // Runs while a second click may still make a triple click; its Tag is
    // 1 after a double click.
    virtual QTimer* tripleClickTimer() const = 0;

protected:
    ~TPaneMouseWindow() = default;
};

// The window's services the pane mouse uses.
struct TPaneMouseServices {
    TPaneWindow& window;
    TPaneMouseWindow& mouseWindow;
    TPaneState& paneState;
    TWindowLayout& layout;
    TWindowControls& controls;
};

// The peers the pane mouse works with.
struct TPaneMousePeers {
    TTextPairView& textView;
    TPaneView& paneView;
    TNavigation& navigation;
    TFolderView& folder;
    TMenusToolbar& menus;
    TReadouts& readouts;
    TViewTabs& tabs;
    TKeyHandling& keys;
    TToolImages& toolImages;
};

class TPaneMouse {
public:
    TPaneMouse(const TPaneMouseServices& services, const TViewMode& viewMode, jobs::TPairLoad& load,
               const TPaneMousePeers& peers)
        : window_(services.window),
          mouseWindow_(services.mouseWindow),
          paneState_(services.paneState),
          layout_(services.layout),
          windowControls_(services.controls),
          viewMode_(viewMode),
          load_(load),
          p_(peers) {}

    void createMouseControls();
    // The panes' mouse handlers, in client coordinates; a call without a
    // sender (from the hover text) carries screen coordinates.
    void FormMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void FormMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void FormMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void FormDblClick(QObject* sender);
    void T_WHEELTimer(QObject* sender);
    void showRowHint(int x, int y);
    // Whether a link lies under x on the row; keeps its text in LinkText.
    bool linkAt(int x, int row);
    const QString& LinkText() const { return linkText_; }
    // Whether x lies strictly inside the tree view's expander of a row on
    // a pane: the indent plus extra pixels.
    bool inFolderExpander(int pane, int x, int row, int extra) const;
    // 0 starts the pick mode for pickPurpose, 1 completes it on the caret
    // row, 2 leaves it.
    void pickMode(int mode);
    // The pick mode runs.
    bool PickModeOn() const { return pickPending_; }
    // The window that shows a long row's whole text; made with the controls.
    TF_HoverText* HoverText() const { return hoverText_; }
    // What a completed pick does: 2 shows the similarity of two lines.
    int pickPurpose = 0;
    // Where the pick started: the pane and the folder entry of its row.
    int PickSourcePane() const { return pickSourcePane_; }
    int PickSourceEntry() const { return pickSourceEntry_; }
    // The last press in the panes, in client coordinates, and its keys as
    // the selection took them.
    QPoint MouseDownPoint() const { return mouseDownPoint_; }
    Qt::KeyboardModifiers ClickShift() const { return clickShift_; }
    QTimer* T_WHEEL = nullptr;
    // Set while a mouse drag extends the selection: the view then follows
    // the caret without a margin.
    bool DragSelecting = false;

private:
    int rowAtY(int y) const;
    int columnAtX(int pane, int x) const;
    bool pickAccepts(int pane, int row) const;
    void showSimilarity(int targetRow, QPoint screenPoint);
    quint32 hoverBackground(int pane, int row) const;

    int viewType() const;
    TRowArea* rowArea() const;

    TPaneWindow& window_;
    TPaneMouseWindow& mouseWindow_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TWindowControls& windowControls_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    TPaneMousePeers p_;
    TF_HoverText* hoverText_ = nullptr;
    bool pickPending_ = false;
    QString linkText_;
    QPoint mouseDownPoint_;
    bool middleScrolling_ = false;
    Qt::KeyboardModifiers dragShift_, clickShift_;
    int dragColumn_ = 0, dragRow_ = 0, middleStartY_ = 0;
    int pickSourcePane_ = 1, pickSourceRow_ = 0, pickSourceEntry_ = -1;
};

}  // namespace tandex::ui
