#pragma once
// The program's main window. It keeps the frame, the layout and the wiring
// between its parts, each a class of its own: the text pair view
// (text_pair_view.h: loading, the load's listener, caret and selection),
// the folder view (folder_view.h), the read-outs (readouts.h: details
// panel, rulers and status bar), the menus and toolbar (menus_toolbar.h),
// the printing commands (print_commands.h), the image view
// (image_view.h), find and replace (search_commands.h), navigation and
// scrolling (navigation.h), the view tabs (view_tabs.h), the tool images
// (tool_images.h), the pane mouse (pane_mouse.h), the keys
// (key_handling.h), the selection commands (select_commands.h), the
// edit commands (edit_commands.h), the panes' painting and scrolling
// (pane_view.h) with the overview bar beside them (overview_bar_view.h)
// and the panes' header line (pane_headers.h). Each part keeps the state
// only it writes; the others ask it through the part's accessor here, and
// the view shown has one owner, the view mode (view_mode.h), that the
// parts read. The window's own code is split by concern:
// main_window.cpp builds the controls, main_window_startup.cpp runs the
// two start-up stages, the pending-job timer and the cancel routine,
// main_window_arrange.cpp applies the geometry of main_window_layout.h.

#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>

#include "access/access_types.h"
#include "cell_text.h"
#include "config/worker_thread.h"
#include "details_panel.h"
#include "diff_nav.h"
#include "edit_commands.h"
#include "engine/editor.h"
#include "engine/pane_listener.h"
#include "engine/tab_slots.h"
#include "folder_menus.h"
#include "folder_view.h"
#include "image_view.h"
#include "jobs/converters.h"
#include "jobs/pair_load.h"
#include "key_handling.h"
#include "main_window_jobs.h"
#include "main_window_layout.h"
#include "main_window_services.h"
#include "main_window_state.h"
#include "main_window_status.h"
#include "main_window_tabs.h"
#include "menus_toolbar.h"
#include "pane_mouse.h"
#include "navigation.h"
#include "overview_bar_view.h"
#include "pane_headers.h"
#include "pane_save.h"
#include "pane_view.h"
#include "print_commands.h"
#include "print_seams.h"
#include "readouts.h"
#include "search_commands.h"
#include "row_paint.h"
#include "select_commands.h"
#include "status_win.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "text_pair_view.h"

class QAction;
class QCloseEvent;
class QFrame;
class QHeaderView;
class QHideEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QRegion;
class QPlainTextEdit;
class QScrollBar;
class QStandardItemModel;
class QTextEdit;
class QTimer;
class QToolBar;
class QWheelEvent;

namespace tandex::config {
struct TFilePair;
}
namespace tandex::engine {
struct TUndoRec;
}
namespace tandex::jobs {
class ProgramSettings;
}

namespace tandex::ui {

class TFlatButton2;
class TRowArea;
class TStatusWin;
class TfImgCompare;
class TImagePane;
class TfProperties;
class TF_HoverText;
class TfReplace;

class TF_Main : public QMainWindow, public engine::PaneListener {
    Q_OBJECT

public:
    // Builds the window and runs the first start-up stage; the status
    // window is the program's progress window, made already or made when
    // first needed (none in tests that need none).
    explicit TF_Main(TStatusWinRef statusWin = {}, QWidget* parent = nullptr);
    ~TF_Main() override;

    // ---- start-up -----------------------------------------------------------
    void FormCreate();
    void secondStage();
    // The update check: shown from the Help menu (a sender); without one
    // the update decides whether a check is due and runs it hidden.
    void CheckforUpdates1Click(QObject* sender);
    void loadIconSets();
    // Taken from the image lists as the look has them when first asked
    // for: nothing on the screen shows them at the start.
    const std::array<QImage, 11>& PaneIcons() const;
    void SaveSettings();
    bool Started() const { return started_; }

    // ---- general-purpose timer ----------------------------------------------
    // Makes the job pending, due delayMs from now.
    void armTimer(int tag, int delayMs);
    void timGPTimerTimer(QObject* sender);
    // Runs every pending job at once, as if its time had come.
    void firePendingJobs();
    // A load holds the jobs back while it pumps events; at its end, those
    // that came due meanwhile run at the next turn of the events.
    void loadBegun() { loading_ = true; }
    void loadEnded();
    // The busy cursor of a load, for a window on the screen: one that has
    // not painted yet (the window's start) gets it once it paints while the
    // load goes on. Making the cursor sends its pictures to the display,
    // which takes longer than taking a pair loaded ahead.
    void showLoadCursor();
    void hideLoadCursor();
    const TPendingJobs& PendingJobs() const { return jobs_; }

    // ---- busy and cancel ----------------------------------------------------
    // The cancel flag that long operations poll.
    bool CancelRequested() const { return pairLoad_.State.CancelFlag; }
    void ClearCancel() { pairLoad_.State.CancelFlag = false; }
    void cancelOperation();
    // One check for every entry point that processEvents can reach while a
    // long operation runs: true while the window is busy.
    bool Busy() const {
        return busyDepth_ > 0 || textView_.RecompareRunning() || commandRunning_ || folderRunActive_ ||
               keys_.StructuralEdit() || editCommands_.UndoRunning() ||
               Editor().EditBusy || jobs::plugIns().running();
    }
    // A long operation of a part holds the window busy while it runs.
    void enterBusy() { ++busyDepth_; }
    void leaveBusy() { --busyDepth_; }
    void lockPaint();
    void unlockPaint();
    void invalidatePanes(bool erase);
    int PaintLock() const { return paintLock_; }

    // ---- per-view state -----------------------------------------------------
    int topRow(int viewType) const;
    // Clamps to 1 .. the row count of the view (at least 1).
    void setTopRow(int viewType, int row, int rowCount);
    void hideRowHover();
    int getActivePane(int viewType) const;
    void setActivePane(int viewType, int pane);
    int ViewType() const { return viewMode_.Type(); }
    bool SinglePaneView() const { return viewMode_.SinglePane(); }
    // The view shown and its single-pane state: one owner, with signals.
    TViewMode& ViewMode() { return viewMode_; }
    const TViewMode& ViewMode() const { return viewMode_; }

    // ---- layout and look ----------------------------------------------------
    TLayoutInput layoutInput() const;
    const TLayoutGeometry& Geometry() const { return geometry_; }
    void arrangeLayout(int viewType);
    // Decides whether the horizontal scroll bar is needed; when that
    // changed, lays the window out again and returns true.
    bool updateHScrollBar();
    void refreshLayout();
    // Where a companion window opens: its own place, or, never placed
    // (top below 0, or never moved nor shown), centred on the main window
    // below its file-name row. The second form takes the remembered place
    // of a window (top below 0: never placed). A place no screen shows is
    // moved onto the main window's screen.
    QPoint defaultFormPos(const QWidget* form) const;
    QPoint defaultFormPos(const QWidget* form, QPoint remembered) const;
    void placeImagePanels(bool force);
    void applyPaneFont();
    void applyColorScheme();
    void setColorScheme(int index);
    int LayoutRuns() const { return layoutRuns_; }
    // Lays the window out again with the scroll bar decided afresh.
    void relayoutAfresh();
    // The folder and text views decide the horizontal scroll bar themselves.
    void setHScrollNeeded(bool needed) { hScrollNeeded_ = needed; }
    // A report lays its pages out with the print font's metrics and puts
    // the screen's back when it ends.
    void setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth);
    int SplitOffset() const { return splitOffset_; }
    void SetSplitOffset(int offset) { splitOffset_ = offset; }


    // ---- help and run logs --------------------------------------------------
    // F1 and the Help menu's "Help".
    void pmHelp1Click(QObject* sender);
    // File: the last folder comparison's and the last copy's run log.
    void ViewlastFCLogClick(QObject* sender);
    void ViewlastCopyLogClick(QObject* sender);

    // Hints of the program's windows show only with GSShowHints on, and
    // stay up to 30 seconds.
    bool eventFilter(QObject* watched, QEvent* event) override;

    void updateControls();
    // engine::PaneListener: the undo command became available.
    void undoListStarted(int) override { updateControls(); }

    // ---- file properties, locating and copying paths (main_window_files.cpp) ----
    // The properties of the active pane's file (the line menu's item).
    void pmFilePropertiesClick(QObject* sender);
    void propertiesRenamed(int row, const QString& name);
    void propertiesTimeChanged(int row, quint64 time);
    void propertiesAttrChanged(int row, quint32 attributes);
    // Shows the active pane's file in the file manager (the line menu's item).
    void pmExploreFolderClick(QObject* sender);
    // Opens the active pane's file in the program the sender's Tag names:
    // 1 or 2 the external programs, 3 the associated application.
    void pmOpeninexternalEditor11Click(QObject* sender);
    // Where the last context menu opened; dialogs of its items open there.
    QPoint menuPopupPos;
    TfProperties* fProperties = nullptr;
    // The active folder pane's root + the caret row's entry path; empty
    // without a caret row.
    QString caretRowPath() const;

    // ---- control state (main_window_state_ui.cpp) -----------------------------
    // Offers the modified panes (1 left, 2 right, 3 both) of the text tab
    // for saving; true when the caller may go on (main_window_save.cpp).
    bool askSaveModified(int which);
    TControlSnapshot controlSnapshot();
    void applyControlState(const TControlState& state);
    void disableUI();
    void enableUI();
    bool ControlsEnabled() const { return controlsEnabled_; }
    void clearEditShortcuts();
    void restoreEditShortcuts();
    void refreshView();
    void showFileNames() { headers_.showFileNames(); }
    void markDifferingRows();
    int FilterImage() const { return filterImage_; }
    void setFilterImage(int image) { filterImage_ = image; }
    // ---- controls -----------------------------------------------------------

    QWidget* Client = nullptr;
    QWidget* P_Head = nullptr;
    QLineEdit *eFN1 = nullptr, *eFN2 = nullptr;
    QLabel *pAI1 = nullptr, *pAI2 = nullptr;
    QWidget *Bevel1 = nullptr, *Bevel2 = nullptr;
    TFlatButton2 *fbOpenFolderL = nullptr, *fbSaveFileL = nullptr, *fbLSelAll = nullptr, *fbLSelNew = nullptr,
                 *fbSWAP = nullptr, *fbOpenFolderR = nullptr, *fbSaveFileR = nullptr, *fbRSelAll = nullptr,
                 *fbRSelNew = nullptr, *fbLoad = nullptr;
    QHeaderView* HC1 = nullptr;
    QLabel* I_MLRuler = nullptr;
    QWidget* P_DiffBar = nullptr;
    QWidget* P_MID = nullptr;
    QScrollBar *vScrollBar = nullptr, *hScrollBar = nullptr;
    QWidget *P_LImage = nullptr, *P_RImage = nullptr;
    TImagePane *imgFile1 = nullptr, *imgFile2 = nullptr;
    QPlainTextEdit *M_LOpenErr = nullptr, *M_ROpenErr = nullptr;
    QWidget* P_Feet = nullptr;
    QLabel* I_DPRuler = nullptr;
    QLabel *P_ETit1 = nullptr, *P_ETit2 = nullptr;
    QTextEdit *eLine1 = nullptr, *eLine2 = nullptr;
    QScrollBar* hScrollBarDP = nullptr;
    TFlatButton2* fbAlignDetails = nullptr;
    QLabel* P_StatusBar = nullptr;
    QLabel *L_InsertState = nullptr, *L_HiddenLn = nullptr, *lSimLevel = nullptr;
    QTimer *timGPTimer = nullptr, *timHiddenLn = nullptr, *timFuzzyAborted = nullptr, *tim3ClickTimer = nullptr;

    // The caption the window's commands set; the title shows the
    // application title in its place while that is not the program's name.
    QString Caption() const { return caption_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void createControls();
    void applyGeometry(const TLayoutGeometry& g);
    void restartTimer();
    void runJob(int tag);


    // ---- control state ----------------------------------------------------------
    QList<QAction*> disabledToolButtons() const;
    void setBusyControls(bool enabled);
    void disableControls();
    bool controlsEnabled_ = true;
    int filterImage_ = 16;

    TStatusWinRef statusWin_;
    // The eleven pane and menu icons taken from ImageList32; stale after
    // the lists changed.
    mutable std::array<QImage, 11> paneIcons_;
    mutable bool paneIconsStale_ = true;
    std::unique_ptr<jobs::ProgramSettings> settings_;
    TPendingJobs jobs_;
    QElapsedTimer clock_;
    int closeRetryDelay_ = 5;
    TLayoutGeometry geometry_;
    bool hScrollNeeded_ = false;
    TViewMode viewMode_;
    std::array<int, 5> topRows_{1, 1, 1, 1, 1};
    std::array<int, 5> activePanes_{1, 1, 1, 1, 1};
    int splitOffset_ = 0;
    int midStripWidth_ = 28, midStripHalf_ = 13;
    int charWidth_ = 8, lineHeight_ = 16, headRowHeight_ = 20;
    int lastHeight_ = 0;
    int layoutRuns_ = 0;
    int paintLock_ = 0;
    int busyDepth_ = 0;
    bool started_ = false;
    // The heap goes back to the window's long life once the start's last
    // changes have been painted, on a thread of its own: giving back what
    // the start's runs freed reads the whole heap.
    bool heapReleaseDue_ = false;
    config::TWorkerThread heapRelease_;
    bool painted_ = false, loadCursorDue_ = false, loadCursorShown_ = false;
    // A paint of this window while the window has not painted yet or the
    // heap or the cursor wait for one.
    void windowPainted();
    QString caption_;
    bool showingTitle_ = false;
    // Shows the caption, or the application title in its place.
    void showTitle();
    int closeCountdown_ = 15;
    int captionFrameHeight_ = 0;
    qint64 lastAddress_ = -1;
    QByteArray scratch1_, scratch2_;

    // ---- saving panes (main_window_save.cpp) --------------------------------
public:
    // The save commands: Tag -1 saves in place, 0 asks for a new file.
    void N1SaveFileClick(QObject* sender);
    // Writes the pane of tab back to its file; true when it was saved.
    bool savePaneFile(int tab, int imageFormat, int pane);
    void showSaveAsMenu(int pane);
    void updateSaveCommands();
    // Tests answer the save dialog and the save-as menu here.
    std::function<bool(TSaveDialogChoice&)> SaveDialogHook;
    std::function<void(QMenu*)> SaveAsMenuHook;

private:
    void createSaveCommands();
    // Whether questions about modified panes offer Cancel.
    bool cancelAllowed_ = true;

    // ---- the caret and the window's activation (main_window_paint.cpp);
    // the panes' painting is TPaneView's (pane_view.h)
public:
    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    int TopRow() const { return topRow(ViewType()); }

    void FormActivate();
    void FormDeactivate();
    void FormHide();
    void refocusMain();
    void M_ROpenErrClick(QObject* sender);


    TRowArea* RowArea() const { return paneView_.RowArea(); }
    const QFont& PaneFont() const { return paneView_.PaneFont(); }
    // The caret exists and is shown.
    bool CaretVisible() const { return textView_.CaretVisible(); }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // The caret's blink and the window's activation events.
    void createActivation();
    // Before the window's members go.
    void releaseActivation();

    QMetaObject::Connection appStateConnection_;
    bool refocusing_ = false;

    // ---- navigation and scrolling (navigation.h) ------------------------------
protected:
    void wheelEvent(QWheelEvent* event) override;

public:
    // From the layout, not the last paint: a jump right after a load or a
    // resize must not wait for the rows to be painted.
    int rowsPerPage() const { return std::max(paneView_.fittingRows(), 1); }
    // ---- selection (its model: text_pair_view_select.cpp) ----------------------
public:
    // The folder row clicked or selected last.
    int LastFolderRow = -1;

    // ---- keys (key_handling.h) ------------------------------------------------
protected:
    void keyPressEvent(QKeyEvent* event) override { keys_.keyPressEvent(event); }


    // ---- the load's state and the file-name fields' editing --------------------
    // (text_pair_view_load.cpp; the load's commands: text_pair_view.h)
public:
    // The load of the panes' files and their comparison; the text pair
    // view shows it as its listener.
    jobs::TPairLoad& PairLoad() { return pairLoad_; }
    const jobs::TPairLoad& PairLoad() const { return pairLoad_; }
    // The document the window shows: its load's lines, rows and counts.
    engine::PaneStores& Document() const { return pairLoad_.Document(); }
    // What the window shows of it: the rows of its views, the folder rows,
    // the editor and the undo stacks.
    engine::TDocumentView& View() const { return *pairLoad_.View(); }
    engine::Rows& Rows() const { return pairLoad_.View()->RowMaps; }
    engine::FolderRows& FolderRows() const { return pairLoad_.View()->FolderRowMaps; }
    engine::Editor& Editor() const { return pairLoad_.View()->LineEditor; }
    engine::UndoStack& UndoStack() const { return pairLoad_.View()->Undo; }
    bool Loading() const { return loading_; }
    // The path of a pane's failed load, shown in its error memo.
    QString FailedPath(int pane) const { return pairLoad_.State.FailedPaths[size_t(pane)]; }
    QString editedPathLeft, editedPathRight;

private:
    bool loading_ = false;
    // ---- end of loading -------------------------------------------------------
    // ---- view commands: ignore switches, view mode, filter, fonts, View
    // toggles and splitter (main_window_commands.cpp, main_window_view.cpp) --
public:
    void mmIgnoreWS1Click(QObject* sender);
    void mmIgnoreCase1Click(QObject* sender);
    void mmIgnoreEmptyLines1Click(QObject* sender);
    void mmCenter1Click(QObject* sender);
    void mmColors1Click(QObject* sender);
    void BB_SETINGSClick(QObject* sender);
    // The status labels open the settings page of what they show and
    // return once the dialog is closed.
    void lSimLevelDblClick();
    void L_HiddenLnDblClick();
    void AboutClick(QObject* sender);
    void BB_VIEWMODEClick(QObject* sender);
    // engine::PaneListener: expanding and collapsing all folders is offered
    // only in the tree view.
    void folderRowsRebuilt() override { folder_.enableFolderMenus(); }
    void applyViewMode();
    void Info1Click(QObject* sender);
    void TB_FILTERClick(QObject* sender);
    void pmDiffViewPopup(QObject* sender);
    void pmDV_Click(QObject* sender);
    void mmScreenFont1Click(QObject* sender);
    void ScreenFontDialogApply(const QFont& font);
    void mmPrinterFont1Click(QObject* sender);
    void mmShowDetailsPanel1Click(QObject* sender);
    void mmShowLN1Click(QObject* sender);
    void mmShowStatusBar1Click(QObject* sender);
    void mmShowThumbnailBar1Click(QObject* sender);
    // x in the client's coordinates (the window's own drag target).
    void FormDragOver(int x);
    void P_MIDStartDrag();
    // x relative to P_MID.
    void P_MIDDragOver(int x);
    void P_MIDEndDrag();
    // The view-mode, HEX and filter commands run: a second one does nothing.
    bool CommandRunning() const { return commandRunning_; }
    void setCommandRunning(bool running) { commandRunning_ = running; }
    // Tests answer the font dialogs here: font in, the choice out; false
    // when the dialog was cancelled.
    std::function<bool(QFont& font, const QString& title)> FontDialogHook;

    // P_MID's mouse events drive the splitter handlers.
    void createSplitterDrag();
    void showCommandWindowItems();

private:
    bool fontDialog(QFont& font, const QString& title);
    bool commandRunning_ = false;
    int dragX_ = -1;

    // ---- network sources: web, cloud and FTP panes (main_window_remote.cpp) ----
public:
    // Puts a web address first in the list of recent addresses.
    void rememberWebFile(const QString& address);
    // The transfer progress of a remote pane's download goes to the progress
    // window while a load runs; unhooked when the load ends.
    void hookRemoteProgress(int pane, int accessKind);
    void unhookRemoteProgress();
    // The addresses of the panes just loaded from the web (which: 1, 2, 3).
    void rememberWebPanes(int which);
    // The program's progress window, made or to be made.
    TStatusWinRef& StatusWin() { return statusWin_; }
    // ---- end of network sources ------------------------------------------------

    // ---- closing, recent file pairs, swapping sides ---------------------------
    // (main_window_close.cpp, main_window_recent.cpp, main_window_swap.cpp)
public:
    // True when the window may close now. A close that arrives while a
    // command runs inside the event pump is refused, the load or binary
    // comparison cancelled, and asked again by the timer's close job.
    bool FormCloseQuery();
    void FormClose();
    void Exit1Click(QObject* sender);
    // Automatic retries left before the close stops waiting for companion
    // windows; it never skips the save question or a running command.
    int CloseCountdown() const { return closeCountdown_; }
    // FormClose has run: the settings are written and the help window closed.
    bool FormClosed() const { return formClosed_; }
    // After every load that was not cancelled: the pair reloaded at start-up.
    void storePendingPair();
    // When the user loads a pair: a known pair moves up at once, a new
    // pair of two different files once it has stayed loaded for T_HIST.
    void recordRecentPair();
    void storeRecentPair();
    void buildFilePairMenu();
    void FPClick1(QObject* sender);
    void T_HISTTimer();
    bool HistoryPending() const { return historyPending_; }
    void stopHistoryTimer();
    // Swaps the panes of the folder, text, binary or image view (also fbSWAP).
    void mmSwapFiles1Click(QObject* sender);
    // The swap itself: false when the window refused it (busy, or a view
    // without sides).
    bool swapPanes();
    // The text and binary views' part of the swap.
    void swapFileSides(int view);
    QTimer* T_HIST = nullptr;
    QAction *LastUsedFiles1 = nullptr, *mmSwapFiles1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createCloseControls();
    // Refuses this request and arms the close job, a little later each time.
    void retryClose();
    // The close ended or was cancelled: the next one starts afresh.
    void endCloseRequest();
    config::TFilePair currentPair() const;
    bool historyPending_ = false;
    bool closeQueryRunning_ = false;
    bool formClosed_ = false;
    // The busy cursor shown while a close waits for the update.
    bool updateWaitCursor_ = false;
    // ---- end of closing -------------------------------------------------------

    // ---- image view (image_view.h) --------------------------------------------
public:
    // The load's listener: the image view loads and compares the pictures.
    void loadPaneImage(int pane, int earlierError) { images_.loadPaneImage(pane, earlierError); }
    void compareLoadedImages() { images_.compareLoadedImages(); }
    // engine::PaneListener: the pane's picture goes.
    void paneImageReleased(int pane) override { images_.paneImageReleased(pane); }
    bool ZoomLimitReached() const { return images_.ZoomLimitReached(); }
    // ---- end of image view ---------------------------------------------------

    // ---- hover texts, the pane menu and copying lines (main_window_popup.cpp)
public:
    // The pick mode runs (pane_mouse.h).
    bool PickModeOn() const { return mouse_.PickModeOn(); }
    TF_HoverText* HoverText() const { return mouse_.HoverText(); }
    void BB_COPYTOClick(QObject* sender);
    void copySelectedLines();
    void Copy1Click(QObject* sender);
    QString selectedText() const;

    // ---- undo (edit_commands.h) ------------------------------------------------
public:
    bool UndoRunning() const { return editCommands_.UndoRunning(); }

    // ---- folder comparison runs (main_window_folder_run.cpp) ---------------------
public:
    // Runs a folder comparison through the folder window with the window's
    // controls disabled; the modes are the folder window's: 1111 re-runs the
    // panes' pair, 1114 the sub-folder pair, 1115 the comparison shown
    // (Refresh), -1 the options' folders, 0..19 a recent pair. A pane
    // (1 or 2) with a root makes the sub-folder pair start from that root on
    // that side. True when a run replaced the folder view's entries; without
    // one the shown comparison keeps its roots.
    bool runFolderCompare(bool showOptions, int mode, int rootPane = 0, const QString& root = {});
    // TB_OPENFOLDER and "Compare folders...".
    void BB_OPENFOLDERClick(QObject* sender);
    // A recent folder pair ("DP" + index); without a sender pair 0.
    void FPClick2(QObject* sender);
    void buildFolderPairMenu();
    // A folder comparison is running in the folder window.
    bool FolderRunActive() const { return folderRunActive_; }
    QAction* Lastusedfolders1 = nullptr;

private:
    void createFolderRunControls();
    bool folderRunActive_ = false;
    // Counts the folder views a run cleared for its result.
    int folderViewClears_ = 0;
    // ---- end of folder comparison runs ---------------------------------------------

    // ---- printing a comparison (print_commands.h) -----------------------------
public:
    TPrintCommands& Print() { return print_; }
    TFolderView& FolderView() { return folder_; }
    TReadouts& Readouts() { return readouts_; }
    TMenusToolbar& MenusToolbar() { return menus_; }
    TViewTabs& Tabs() { return tabs_; }
    const TViewTabs& Tabs() const { return tabs_; }
    TToolImages& ToolImages() { return toolImages_; }
    const TToolImages& ToolImages() const { return toolImages_; }
    TPaneMouse& Mouse() { return mouse_; }
    const TPaneMouse& Mouse() const { return mouse_; }
    TKeyHandling& Keys() { return keys_; }
    TSelectCommands& SelectCommands() { return selectCommands_; }
    TEditCommands& EditCommands() { return editCommands_; }
    TImageView& ImageView() { return images_; }
    TSearchCommands& Search() { return search_; }
    TNavigation& Navigation() { return nav_; }
    TTextPairView& TextView() { return textView_; }
    const TTextPairView& TextView() const { return textView_; }
    TPaneView& PaneView() { return paneView_; }
    TOverviewBarView& OverviewBarView() { return overview_; }
    TPaneHeaders& Headers() { return headers_; }
    const TReadouts& Readouts() const { return readouts_; }
    const TFolderView& FolderView() const { return folder_; }
    const TPrintCommands& Print() const { return print_; }
    const TPaneView& PaneView() const { return paneView_; }
    const TPaneHeaders& Headers() const { return headers_; }
    const TOverviewBarView& OverviewBarView() const { return overview_; }

private:
    // ---- what the window hands its parts (main_window_services.h) -----------
    TMainWindowServices services_{*this};
    TShownDocument shown_{pairLoad_};
    // ---- end of what the window hands its parts ------------------------------
    TPrintCommands print_{*this, paneView_, images_, folder_, viewMode_, shown_, services_, services_, services_};
    TFolderView folder_{*this,
                        {paneView_, nav_, mouse_, textView_, tabs_, print_, selectCommands_, toolImages_, images_, menus_},
                        viewMode_,
                        shown_,
                        {services_, services_, services_, services_, services_}};
    TReadouts readouts_{*this, {paneView_, tabs_, images_, mouse_}, viewMode_, shown_, services_, services_, services_,
                        services_};
    TMenusToolbar menus_{*this,
                         {tabs_, selectCommands_, search_, mouse_, images_, folder_, textView_, nav_, toolImages_},
                         viewMode_,
                         shown_,
                         {services_, services_, services_, services_, services_, services_, services_}};
    TViewTabs tabs_{*this, toolImages_, images_, readouts_, viewMode_, shown_, {services_, services_, services_, services_}};
    TToolImages toolImages_{*this, menus_};
    TPaneMouse mouse_{{services_, services_, services_, services_, services_}, viewMode_, pairLoad_,
                      {textView_, paneView_, nav_, folder_, menus_, readouts_, tabs_, keys_, toolImages_}};
    TKeyHandling keys_{*this, {services_, services_, services_, services_, services_, services_}, viewMode_, pairLoad_,
                       {nav_, paneView_, textView_, tabs_, readouts_, editCommands_, selectCommands_, mouse_, menus_,
                        images_, folder_, headers_}};
    TSelectCommands selectCommands_{{services_, services_, services_}, viewMode_, pairLoad_,
                                    {textView_, nav_, paneView_, tabs_, readouts_, images_}};
    TEditCommands editCommands_{*this, {services_, services_, services_, services_}, viewMode_, pairLoad_,
                                {keys_, nav_, paneView_, textView_, readouts_}};
    TImageView images_{*this, {nav_, print_, tabs_, textView_, folder_, toolImages_}, viewMode_, shown_, services_, services_,
                       services_};
    TSearchCommands search_{*this, {services_, services_, services_, services_, services_}, viewMode_, pairLoad_,
                            {nav_, keys_, paneView_, tabs_, readouts_}};
    TNavigation nav_{*this, {services_, services_, services_, services_}, viewMode_, pairLoad_,
                     {paneView_, textView_, readouts_, images_, folder_, mouse_}};
    TPaneView paneView_{{services_, services_, services_, services_, services_}, viewMode_, pairLoad_,
                        {textView_, folder_, print_, overview_, readouts_, headers_, toolImages_}};
    TOverviewBarView overview_{paneView_, shown_, viewMode_, services_};
    TPaneHeaders headers_{{services_, services_, services_, services_, services_, services_},
                          viewMode_,
                          pairLoad_,
                          textView_};
    TTextPairView textView_{{services_, services_, services_, services_, services_, services_, services_},
                            viewMode_,
                            pairLoad_,
                            {headers_, paneView_, tabs_, nav_, readouts_, folder_, images_, editCommands_}};
    // Declared after its listener: made after it and gone before it. It
    // owns the document the window shows, and its engines.
    jobs::TPairLoad pairLoad_{&textView_};
    // ---- end of printing ----------------------------------------------------------

};


}  // namespace tandex::ui
