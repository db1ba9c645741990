/*
 * Declares one object that implements five window interfaces at once, so each pane part is built
 * against its own narrow interface while all of them are answered by the same TF_Main. Every
 * override either reads one of the window's controls or fields or forwards to the window routine
 * of the same name. The object holds nothing but a reference to that window, so it must not
 * outlive the window.
 */
#pragma once
// The main window's side of its pane parts: the services they are made
// with (pane_window.h and the interfaces beside each part), answered from
// the window's own state and controls.

#include "pane_headers.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "pane_window.h"
#include "text_pair_view.h"

namespace tandex::ui {

// A forward declaration is enough here because only a reference is held; the source file includes
// the full window header for member access.
class TF_Main;

class TPaneWindowServices final : public TPaneWindow,
                            public THeaderLineWindow,
                            public TPaneViewWindow,
                            public TPaneMouseWindow,
                            public TPairViewWindow {
public:
    // The window is bound at construction and can't be changed or left empty afterward.
    explicit TPaneWindowServices(TF_Main& window) : w_(window) {}
    // Copying is deleted so the object can't be duplicated; assignment couldn't rebind the
    // reference in any case.
    TPaneWindowServices(const TPaneWindowServices&) = delete;
    TPaneWindowServices& operator=(const TPaneWindowServices&) = delete;

    // TPaneWindow
    QWidget& frame() override;
    QWidget* clientArea() const override;
    THeaderBar* headerBar() const override;
    QScrollBar* horizontalBar() const override;
    int topRow(int viewType) const override;
    void setTopRow(int viewType, int row, int rowCount) override;
    int getActivePane(int viewType) const override;
    void setActivePane(int viewType, int pane) override;
    int CharWidth() const override;
    int LineHeight() const override;
    const TLayoutGeometry& Geometry() const override;
    bool Busy() const override;
    void refocusMain() override;
    void updateControls() override;

    // THeaderLineWindow
    QLineEdit* fileNameField(int pane) const override;
    // Each pane-taking member in this group and those below reads pane 2 as the right side and any
    // other value as the left.
    QLabel* infoLine(int pane) const override;
    TFlatButton2* loadButton() const override;
    void setMenuPopupPos(QPoint at) override;
    void locateActiveFile(QObject* sender) override;
    void clearEditShortcuts() override;
    void restoreEditShortcuts() override;
    void setEditedPath(int pane, const QString& path) override;

    // TPaneViewWindow
    TRowArea* makeRowArea() override;
    TMidStrip* midStrip() const override;
    QScrollBar* verticalBar() const override;
    bool rulerShown() const override;
    bool detailsLineFocused() const override;
    // The window's paint-lock count is returned as an int, not a flag.
    int PaintLock() const override;
    void arrangeLayout(int viewType) override;

    // TPaneMouseWindow
    QTimer* tripleClickTimer() const override;
    bool ControlsEnabled() const override;
    // This lets a mouse part re-run activation, which does nothing while the window is busy or an
    // update check is running.
    void FormActivate() override;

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
    void placeImagePanels(bool force) override;
    void setWindowTitle(const QString& title) override;
    QPoint defaultFormPos(const QWidget* form) const override;
    // The reference points into the window, so it stays valid only as long as the window exists.
    TStatusWinRef& StatusWin() override;
    bool Loading() const override;
    void loadBegun() override;
    void loadEnded() override;
    void enterBusy() override;
    void leaveBusy() override;
    void showLoadCursor() override;
    void hideLoadCursor() override;
    void disableUI() override;
    void enableUI() override;
    void refreshView() override;
    bool updateHScrollBar() override;
    void refreshLayout() override;
    void setCommandRunning(bool running) override;
    // The tag and delay are passed through as given, and what each tag means is left to the
    // window.
    void armTimer(int tag, int delayMs) override;
    bool askSaveModified(int which) override;
    QString editedPath(int pane) const override;
    void setLastFolderRow(int row) override;
    void hookRemoteProgress(int pane, int accessKind) override;
    void unhookRemoteProgress() override;
    void rememberWebPanes(int which) override;
    void storePendingPair() override;
    void recordRecentPair() override;
    void restartRecentPairWait() override;
    bool runFolderCompare(bool showOptions, int mode, int rootPane, const QString& root) override;

private:
    // w_ is the only data member, and every override answers through this reference.
    TF_Main& w_;
};

}  // namespace tandex::ui
