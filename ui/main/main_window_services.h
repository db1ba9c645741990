/*
 * TMainWindowServices takes all sixteen of the window's service interfaces in one class, with the
 * overrides grouped under the interface each belongs to. It keeps nothing but a reference to the
 * TF_Main it was built for, so the window must outlive it and every part handed one of its
 * interfaces. The group names show what a part can reach: pane state and repainting, layout, the
 * enabled state of controls, the commands of the menus and buttons, and the window's widgets,
 * menus and timers.
 */
#pragma once
// The window's side of the services it hands its parts: window_services.h
// and the interfaces beside the parts that show the panes (pane_headers.h,
// pane_view.h, pane_mouse.h, text_pair_view.h). One object answers them
// all from the window's own state and controls; each part is handed only
// the interfaces it uses.

#include "pane_headers.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "text_pair_view.h"
#include "window_services.h"

namespace tandex::ui {

class TF_Main;

class TMainWindowServices final : public TPaneState,
                                  public TPaneRepaint,
                                  public TWindowLayout,
                                  public TWindowControls,
                                  public TWindowCommands,
                                  public TPairKeeping,
                                  public TPaneSwap,
                                  public TSavePrompts,
                                  public TFolderRunStart,
                                  public TFileCommands,
                                  public TMenuCommands,
                                  public TPaneWindow,
                                  public THeaderLineWindow,
                                  public TPaneViewWindow,
                                  public TPaneMouseWindow,
                                  public TPairViewWindow {
public:
    // Explicit, so a TF_Main never turns into a services object by implicit conversion.
    explicit TMainWindowServices(TF_Main& window) : w_(window) {}
    // Copying is deleted: a copy would only be a second handle on the same window.
    TMainWindowServices(const TMainWindowServices&) = delete;
    TMainWindowServices& operator=(const TMainWindowServices&) = delete;

    // TPaneState
    int topRow(int viewType) const override;
    // rowCount comes along with the row, so a top row can be judged against the number of rows in
    // the view.
    void setTopRow(int viewType, int row, int rowCount) override;
    int getActivePane(int viewType) const override;
    void setActivePane(int viewType, int pane) override;
    int rowsPerPage() const override;
    // Returned by const reference: callers read the geometry but do not change it through this
    // interface.
    const TLayoutGeometry& Geometry() const override;
    int LineHeight() const override;
    int CharWidth() const override;

    // TPaneRepaint
    void lockPaint() override;
    void unlockPaint() override;
    int PaintLock() const override;
    void invalidatePanes(bool erase) override;
    void markDifferingRows() override;

    // TWindowLayout
    void arrangeLayout(int viewType) override;
    void refreshLayout() override;
    void relayoutAfresh() override;
    bool updateHScrollBar() override;
    void setHScrollNeeded(bool needed) override;
    // Geometry, line height and character width are set together, which keeps the three values
    // from disagreeing.
    void setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth) override;
    void placeImagePanels(bool force) override;
    QPoint defaultFormPos(const QWidget* form) const override;
    // Returned by reference, so a caller can write the position in place for the next popup.
    QPoint& MenuPopupPos() override;
    void refocusMain() override;

    // TWindowControls
    bool Busy() const override;
    // enterBusy and leaveBusy come as a pair around a busy stretch; Busy reports whether the
    // window is inside one.
    void enterBusy() override;
    void leaveBusy() override;
    bool ControlsEnabled() const override;
    void updateControls() override;
    void disableUI() override;
    void enableUI() override;
    void applyControlState(const TControlState& state) override;
    void refreshView() override;
    void showFileNames() override;
    // Takes a job tag and a delay in milliseconds, the same pair the window's general-purpose
    // timer takes for jobs such as tjLayout or tjRecompare.
    void armTimer(int tag, int delayMs) override;
    int FilterImage() const override;
    void setFilterImage(int image) override;
    bool Loading() const override;
    void FormActivate() override;

    // TWindowCommands
    void updateSaveCommands() override;
    void clearEditShortcuts() override;
    void restoreEditShortcuts() override;
    void Copy1Click(QObject* sender) override;

    // TPairKeeping, TPaneSwap, TSavePrompts, TFolderRunStart
    bool askSaveModified(int which) override;
    void stopHistoryTimer() override;
    bool swapPanes() override;
    void showSaveAsMenu(int pane) override;
    // Returned by const reference to a std::function that fills the TSaveDialogChoice it is given
    // and returns a bool.
    const std::function<bool(TSaveDialogChoice&)>& SaveDialogHook() const override;
    bool runFolderCompare(bool showOptions, int mode, int rootPane, const QString& root) override;
    // Returned by reference, so a folder comparison can store the row it left off at.
    int& LastFolderRow() override;

    // TFileCommands
    void BB_COPYTOClick(QObject* sender) override;
    void pmFilePropertiesClick(QObject* sender) override;
    void pmExploreFolderClick(QObject* sender) override;
    void pmOpeninexternalEditor11Click(QObject* sender) override;

    // TMenuCommands
    void ViewlastCopyLogClick(QObject* sender) override;
    void ViewlastFCLogClick(QObject* sender) override;
    void Exit1Click(QObject* sender) override;
    void pmHelp1Click(QObject* sender) override;
    void mmScreenFont1Click(QObject* sender) override;
    void mmPrinterFont1Click(QObject* sender) override;
    void mmCenter1Click(QObject* sender) override;
    void mmShowLN1Click(QObject* sender) override;
    void mmShowThumbnailBar1Click(QObject* sender) override;
    void mmShowDetailsPanel1Click(QObject* sender) override;
    void mmShowStatusBar1Click(QObject* sender) override;
    void mmColors1Click(QObject* sender) override;
    void BB_SETINGSClick(QObject* sender) override;
    void mmIgnoreWS1Click(QObject* sender) override;
    void mmIgnoreCase1Click(QObject* sender) override;
    void mmIgnoreEmptyLines1Click(QObject* sender) override;
    void AboutClick(QObject* sender) override;
    void CheckforUpdates1Click(QObject* sender) override;
    void Info1Click(QObject* sender) override;
    void BB_VIEWMODEClick(QObject* sender) override;
    void TB_FILTERClick(QObject* sender) override;
    void pmDiffViewPopup(QObject* sender) override;
    void pmDV_Click(QObject* sender) override;
    void showCommandWindowItems() override;
    void createSplitterDrag() override;

    // TPaneWindow
    QWidget& frame() override;
    // Controls handed out as raw pointers belong to the window; a part only uses them and must not
    // delete them.
    QWidget* clientArea() const override;
    THeaderBar* headerBar() const override;
    QScrollBar* horizontalBar() const override;

    // THeaderLineWindow
    QLineEdit* fileNameField(int pane) const override;
    QLabel* infoLine(int pane) const override;
    TFlatButton2* loadButton() const override;
    void setEditedPath(int pane, const QString& path) override;

    // TPaneViewWindow
    TRowArea* makeRowArea() override;
    TMidStrip* midStrip() const override;
    QScrollBar* verticalBar() const override;
    bool rulerShown() const override;
    bool detailsLineFocused() const override;

    // TPaneMouseWindow
    QTimer* tripleClickTimer() const override;

    // TPairViewWindow
    TFlatButton2* openButton(int pane) const override;
    QMenu* openMenu(int pane) const override;
    QMenu* saveMenu(int pane) const override;
    QMenu* treatAsMenu() const override;
    QAction* reloadAction() const override;
    QAction* hexAction() const override;
    QWidget* imagePanel(int pane) const override;
    QPlainTextEdit* openErrorMemo(int pane) const override;
    QTimer* hiddenLinesTimer() const override;
    QTimer* fuzzyAbortedTimer() const override;
    void repaintHeadLine() override;
    void setWindowTitle(const QString& title) override;
    // Returned by reference to the window's status window handle.
    TStatusWinRef& StatusWin() override;
    // The window's loadEnded clears its loading flag and restarts the general-purpose timer, so
    // jobs that fell due during a load run once it ends.
    void loadBegun() override;
    void loadEnded() override;
    // On the window, a wait cursor asked for before the first paint is held back and only shown
    // when that paint happens; hideLoadCursor drops a cursor still held back and restores one
    // already shown.
    void showLoadCursor() override;
    void hideLoadCursor() override;
    void setCommandRunning(bool running) override;
    QString editedPath(int pane) const override;
    void hookRemoteProgress(int pane, int accessKind) override;
    void unhookRemoteProgress() override;
    void rememberWebPanes(int which) override;
    void storePendingPair() override;
    void recordRecentPair() override;
    void restartRecentPairWait() override;

private:
    // The only state the object holds: a reference, never null and never reseated.
    TF_Main& w_;
};

}  // namespace tandex::ui
