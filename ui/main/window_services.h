#pragma once
// What the main window offers the parts it is made of, beyond the peers a
// part is given: each interface is one concern, and a part takes only
// those it uses. The window implements them (main_window_services.h);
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
class QWidget;

namespace tandex::ui {

// The rows and panes each view shows and the panes' metrics.
class TPaneState {
public:
    virtual int topRow(int viewType) const = 0;
    // Clamps to 1 .. the row count of the view (at least 1).
    virtual void setTopRow(int viewType, int row, int rowCount) = 0;
    virtual int getActivePane(int viewType) const = 0;
    virtual void setActivePane(int viewType, int pane) = 0;
    virtual const TLayoutGeometry& Geometry() const = 0;
    virtual int LineHeight() const = 0;
    virtual int CharWidth() const = 0;

protected:
    ~TPaneState() = default;
};

// Laying the window out and placing what opens over it.
class TWindowLayout {
public:
    virtual void arrangeLayout(int viewType) = 0;
    virtual void refreshLayout() = 0;
    virtual void relayoutAfresh() = 0;
    // True when the scroll bar's change laid the window out again.
    virtual bool updateHScrollBar() = 0;
    virtual void setHScrollNeeded(bool needed) = 0;
    virtual void setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth) = 0;
    virtual void placeImagePanels(bool force) = 0;
    virtual QPoint defaultFormPos(const QWidget* form) const = 0;
    // Where the last context menu opened.
    virtual QPoint& MenuPopupPos() = 0;
    virtual void refocusMain() = 0;

protected:
    ~TWindowLayout() = default;
};

// The window's controls as a whole: busy, enabled, refreshed.
class TWindowControls {
public:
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
    // The panes' painting is held back (a long operation runs).
    virtual int PaintLock() const = 0;
    // A load of the panes' files runs.
    virtual bool Loading() const = 0;
    // The window became the active one: the caret and the controls follow.
    virtual void FormActivate() = 0;

protected:
    ~TWindowControls() = default;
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
