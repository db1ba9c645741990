#pragma once
// What the main window offers the parts it is made of, beyond the peers a
// part is given: each interface is one concern, each service is declared
// in one interface only, and a part takes only the interfaces it uses.
// What a single part alone asks of the window lies beside that part
// (pane_headers.h, pane_view.h, pane_mouse.h, text_pair_view.h). One
// object of the window implements them all (main_window_services.h);
// nothing here reaches the window itself.

#include <QPoint>
#include <QString>
#include <functional>

#include "engine/document_view.h"
#include "jobs/pair_load.h"
#include "main_window_layout.h"
#include "main_window_state.h"
#include "pane_save.h"

class QObject;
class QScrollBar;
class QWidget;

namespace tandex::ui {

class THeaderBar;

// Where each view stands and the panes' metrics: the first visible row
// and active pane, kept per view, and how many rows a page holds.
class TPaneState {
public:
    virtual int topRow(int viewType) const = 0;
    // Clamps to 1 .. the row count of the view (at least 1).
    virtual void setTopRow(int viewType, int row, int rowCount) = 0;
    virtual int getActivePane(int viewType) const = 0;
    virtual void setActivePane(int viewType, int pane) = 0;
    virtual int rowsPerPage() const = 0;
    virtual const TLayoutGeometry& Geometry() const = 0;
    virtual int LineHeight() const = 0;
    virtual int CharWidth() const = 0;

protected:
    ~TPaneState() = default;
};

// The panes' repaint: held back while a long operation runs, then the
// panes painted or their differing rows marked afresh.
class TPaneRepaint {
public:
    virtual void lockPaint() = 0;
    virtual void unlockPaint() = 0;
    // Paints are held while above 0.
    virtual int PaintLock() const = 0;
    virtual void invalidatePanes(bool erase) = 0;
    virtual void markDifferingRows() = 0;

protected:
    ~TPaneRepaint() = default;
};

// Laying the window out, placing what opens over it, and its focus.
class TWindowLayout {
public:
    virtual void arrangeLayout(int viewType) = 0;
    virtual void refreshLayout() = 0;
    virtual void relayoutAfresh() = 0;
    // Decides whether the horizontal scroll bar is needed; true when the
    // window was laid out again for it.
    virtual bool updateHScrollBar() = 0;
    virtual void setHScrollNeeded(bool needed) = 0;
    virtual void setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth) = 0;
    virtual void placeImagePanels(bool force) = 0;
    // Where a companion window or dialog opens.
    virtual QPoint defaultFormPos(const QWidget* form) const = 0;
    // Where the last context menu opened; dialogs of its items open there.
    virtual QPoint& MenuPopupPos() = 0;
    virtual void refocusMain() = 0;

protected:
    ~TWindowLayout() = default;
};

// The window's controls as a whole: busy, enabled, refreshed.
class TWindowControls {
public:
    // True while the window is busy: no entry point that the event pump
    // reaches may start another operation.
    virtual bool Busy() const = 0;
    virtual void enterBusy() = 0;
    virtual void leaveBusy() = 0;
    virtual bool ControlsEnabled() const = 0;
    virtual void updateControls() = 0;
    virtual void disableUI() = 0;
    virtual void enableUI() = 0;
    virtual void applyControlState(const TControlState& state) = 0;
    virtual void refreshView() = 0;
    virtual void showFileNames() = 0;
    virtual void armTimer(int tag, int delayMs) = 0;
    virtual int FilterImage() const = 0;
    virtual void setFilterImage(int image) = 0;
    // A load of the panes' files runs.
    virtual bool Loading() const = 0;
    // The window became the active one: the caret and the controls follow.
    virtual void FormActivate() = 0;

protected:
    ~TWindowControls() = default;
};

// The edit and save commands' state: the clipboard shortcuts, which are
// off while a path or a search text is typed, the save commands, and the
// pane text's copy.
class TWindowCommands {
public:
    virtual void updateSaveCommands() = 0;
    virtual void clearEditShortcuts() = 0;
    virtual void restoreEditShortcuts() = 0;
    virtual void Copy1Click(QObject* sender) = 0;

protected:
    ~TWindowCommands() = default;
};

// The pair the window shows, as a tab closes: its modified panes offered
// for saving, and its wait to become a recent pair.
class TPairKeeping {
public:
    // Offers the modified panes (1 left, 2 right, 3 both) for saving; true
    // when the caller may go on.
    virtual bool askSaveModified(int which) = 0;
    virtual void stopHistoryTimer() = 0;

protected:
    ~TPairKeeping() = default;
};

// Swapping the panes' sides.
class TPaneSwap {
public:
    // False when the window refused it (busy, or a view without sides).
    virtual bool swapPanes() = 0;

protected:
    ~TPaneSwap() = default;
};

// The save commands' prompts, which tests answer.
class TSavePrompts {
public:
    virtual void showSaveAsMenu(int pane) = 0;
    // Set when a test answers the save dialog.
    virtual const std::function<bool(TSaveDialogChoice&)>& SaveDialogHook() const = 0;

protected:
    ~TSavePrompts() = default;
};

// Folder comparisons the window runs, and the folder row last chosen.
class TFolderRunStart {
public:
    // The modes are the folder window's; true when a run replaced the
    // folder view's entries.
    virtual bool runFolderCompare(bool showOptions, int mode, int rootPane = 0, const QString& root = {}) = 0;
    virtual int& LastFolderRow() = 0;

protected:
    ~TFolderRunStart() = default;
};

// The window's commands on the active pane's file: copying, its
// properties, showing it in the file manager, opening it in a program.
class TFileCommands {
public:
    virtual void BB_COPYTOClick(QObject* sender) = 0;
    virtual void pmFilePropertiesClick(QObject* sender) = 0;
    virtual void pmExploreFolderClick(QObject* sender) = 0;
    // The sender's Tag names the program: 1 or 2 the external ones, 3 the
    // associated application.
    virtual void pmOpeninexternalEditor11Click(QObject* sender) = 0;

protected:
    ~TFileCommands() = default;
};

// The window's own commands that only the menu bar and the toolbar run,
// and the pieces of the window the menus set up as they are built.
class TMenuCommands {
public:
    virtual void ViewlastCopyLogClick(QObject* sender) = 0;
    virtual void ViewlastFCLogClick(QObject* sender) = 0;
    virtual void Exit1Click(QObject* sender) = 0;
    virtual void pmHelp1Click(QObject* sender) = 0;
    virtual void mmScreenFont1Click(QObject* sender) = 0;
    virtual void mmPrinterFont1Click(QObject* sender) = 0;
    virtual void mmCenter1Click(QObject* sender) = 0;
    virtual void mmShowLN1Click(QObject* sender) = 0;
    virtual void mmShowThumbnailBar1Click(QObject* sender) = 0;
    virtual void mmShowDetailsPanel1Click(QObject* sender) = 0;
    virtual void mmShowStatusBar1Click(QObject* sender) = 0;
    virtual void mmColors1Click(QObject* sender) = 0;
    virtual void BB_SETINGSClick(QObject* sender) = 0;
    virtual void mmIgnoreWS1Click(QObject* sender) = 0;
    virtual void mmIgnoreCase1Click(QObject* sender) = 0;
    virtual void mmIgnoreEmptyLines1Click(QObject* sender) = 0;
    virtual void AboutClick(QObject* sender) = 0;
    virtual void CheckforUpdates1Click(QObject* sender) = 0;
    virtual void Info1Click(QObject* sender) = 0;
    virtual void BB_VIEWMODEClick(QObject* sender) = 0;
    virtual void TB_FILTERClick(QObject* sender) = 0;
    virtual void pmDiffViewPopup(QObject* sender) = 0;
    virtual void pmDV_Click(QObject* sender) = 0;
    // The command windows' items show once those windows are installed.
    virtual void showCommandWindowItems() = 0;
    virtual void createSplitterDrag() = 0;

protected:
    ~TMenuCommands() = default;
};

// The window's widgets that the parts showing the panes lie on and work
// with.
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

protected:
    ~TPaneWindow() = default;
};

// The document the window shows, read through its load.
class TShownDocument {
public:
    explicit TShownDocument(jobs::TPairLoad& load) : load_(load) {}
    jobs::TPairLoad& PairLoad() const { return load_; }
    engine::PaneStores& Document() const { return load_.Document(); }
    engine::TDocumentView& View() const { return *load_.View(); }
    engine::Rows& Rows() const { return load_.View()->RowMaps; }
    engine::FolderRows& FolderRows() const { return load_.View()->FolderRowMaps; }
    engine::Editor& Editor() const { return load_.View()->LineEditor; }
    engine::UndoStack& UndoStack() const { return load_.View()->Undo; }

private:
    jobs::TPairLoad& load_;
};

}  // namespace tandex::ui
