#pragma once
// The main window's text pair view: loading files into the panes and the
// comparison run (text_pair_view_load.cpp), the pair load's listener that
// shows what the load does, the progress text the load sets, the editor's
// caret in the row area (text_pair_view_caret.cpp) and the selection model
// (text_pair_view_select.cpp). The window owns it; the load itself stays
// the window's, as every long operation polls its cancel flag.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <Qt>
#include <QtGlobal>
#include <array>
#include <functional>

#include "engine/editor.h"
#include "engine/tab_slots.h"
#include "jobs/pair_load.h"

class QAction;
class QLabel;
class QMenu;
class QObject;
class QPainter;
class QPlainTextEdit;
class QTimer;
class QWidget;

namespace tandex::ui {

class TEditCommands;
class TFlatButton2;
class TFolderRunStart;
class TFolderView;
class TImageView;
class TNavigation;
class TPairKeeping;
class TPaneHeaders;
class TPaneState;
class TPaneView;
class TPaneWindow;
class TReadouts;
class TStatusWinRef;
class TViewMode;
class TViewTabs;
class TWindowControls;
class TWindowLayout;

// What the window offers the text pair view alone, beside the services it
// shares with other parts (window_services.h): the controls and commands a
// load starts from and shows in, and the window state a load holds and
// leaves (its cursor, the progress it shows, the pair it remembers).
class TPairViewWindow {
public:
    // ---- controls; pane 1 or 2
    virtual TFlatButton2* openButton(int pane) const = 0;
    virtual QMenu* openMenu(int pane) const = 0;
    virtual QMenu* saveMenu(int pane) const = 0;
    virtual QMenu* treatAsMenu() const = 0;
    virtual QAction* reloadAction() const = 0;
    virtual QAction* hexAction() const = 0;
    virtual QWidget* imagePanel(int pane) const = 0;
    virtual QPlainTextEdit* openErrorMemo(int pane) const = 0;
    virtual QTimer* hiddenLinesTimer() const = 0;
    virtual QTimer* fuzzyAbortedTimer() const = 0;
    virtual void repaintHeadLine() = 0;
    virtual void setWindowTitle(const QString& title) = 0;
    // The program's progress window, made or to be made.
    virtual TStatusWinRef& StatusWin() = 0;

    // ---- the window's state around a load
    virtual void loadBegun() = 0;
    virtual void loadEnded() = 0;
    virtual void showLoadCursor() = 0;
    virtual void hideLoadCursor() = 0;
    virtual void setCommandRunning(bool running) = 0;
    // The path typed into a pane's file-name field.
    virtual QString editedPath(int pane) const = 0;
    virtual void hookRemoteProgress(int pane, int accessKind) = 0;
    virtual void unhookRemoteProgress() = 0;
    virtual void rememberWebPanes(int which) = 0;
    virtual void storePendingPair() = 0;
    virtual void recordRecentPair() = 0;
    // A pair waiting to join the recent pairs waits for its time afresh.
    virtual void restartRecentPairWait() = 0;

protected:
    ~TPairViewWindow() = default;
};

// The window's services the text pair view uses.
struct TPairViewServices {
    TPaneWindow& window;
    TPairViewWindow& host;
    TPaneState& paneState;
    TWindowLayout& layout;
    TWindowControls& controls;
    TPairKeeping& pairKeeping;
    TFolderRunStart& runs;
};

// The peers the text pair view works with.
struct TPairViewPeers {
    TPaneHeaders& headers;
    TPaneView& paneView;
    TViewTabs& tabs;
    TNavigation& navigation;
    TReadouts& readouts;
    TFolderView& folder;
    TImageView& images;
    TEditCommands& editCommands;
};

// The caret bitmap's bright line: two pixels wide, one pixel in.
inline constexpr int kCaretWidth = 4;

class TTextPairView : public engine::CaretHost, public jobs::TPairLoadListener {
public:
    TTextPairView(const TPairViewServices& services, const TViewMode& viewMode,
                  jobs::TPairLoad& load, const TPairViewPeers& peers)
        : window_(services.window),
          host_(services.host),
          paneState_(services.paneState),
          layout_(services.layout),
          windowControls_(services.controls),
          pairKeeping_(services.pairKeeping),
          runs_(services.runs),
          viewMode_(viewMode),
          load_(load),
          p_(peers) {}
    TTextPairView(const TTextPairView&) = delete;
    TTextPairView& operator=(const TTextPairView&) = delete;

    // ---- loading files into the panes and the comparison run ----------------
    void createLoadControls();
    // which: 1 left, 2 right, 3 both; an empty path keeps the pane's location.
    void loadAndCompare(int which, const QString& leftPath, const QString& rightPath);
    bool loadMissingPanes();
    int checkPaneView(int pane);
    bool confirmReplacePanes(int panes);
    void showOpenError(jobs::TPairLoad& load, int pane, const QString& path, int code) override;
    void hidePaneImage(int pane) override;
    void textRowsCompared() override;
    QString openErrorText(int pane, int code) const;
    void setLoadProgressText(int kind, int pane, const QString& path) override;
    void showStatusPath(const QString& prefix, const QString& path);
    void showStatusText(const QString& text) override;
    void timStatDispTimer();
    void statusProgressStart(qint64 total) override;
    void statusProgressStep(qint64 position) override;
    void calcDifferences(jobs::TPairLoad& load) override;
    void textCompareSwitches(jobs::TPairLoad& load, engine::TextCompareOptions& options,
                             engine::TextLineFilter& filter) override;
    void compareCheckpoint() override;
    // The window's load takes the settings its steps read, as they are now.
    void takeLoadSettings();
    // The text comparison computed again from the loaded lines.
    void recompare();
    void scheduleRecompare();
    // A recompare runs: the window is busy meanwhile.
    bool RecompareRunning() const { return recompareRunning_; }
    // Whether a recompare may resize the fuzzy matrix; the keys hold it
    // back while they edit.
    bool RecompareAllowed() const { return recompareAllowed_; }
    void setRecompareAllowed(bool allowed) { recompareAllowed_ = allowed; }
    void removeAllGapLines();
    void pmLoadFileLeftClick(QObject* sender);
    // The load and save items of the browser's sources show while there is
    // a browser; the File menu's copies follow their popups.
    void updateSourceItems();
    void pmAnsifile1Click(QObject* sender);
    void TB_ReloadClick(QObject* sender);
    // F5 in the folder view: the comparison runs again on its roots and the
    // caret's entry is selected again.
    void reloadFolderComparison();
    void BB_HEXClick(QObject* sender);
    void fbLoadClick(QObject* sender);
    void LoadDirect(int pane);
    // Asks the type-mismatch question: 0 cancel, 1 the needed view, 2 binary.
    std::function<int(int current, int needed, const QString& path, int other)> AskTypeMismatch;
    // Asks whether to save the panes (1 left, 2 right, 3 both) about to be
    // replaced; false stops the command.
    std::function<bool(int panes)> AskSaveBeforeReplace;
    QTimer* timStatDisp = nullptr;
    // Processor-clock timings of the last run, in nanoseconds.
    qint64 TotalTicks = 0, RecompareTicks = 0;

    // ---- the caret (engine::CaretHost): the row area shows the editor's caret
    int CharWidth() const override;
    int LineHeight() const override;
    int TopRow() const override;
    int Pane1Right() const override;
    bool MoveCaret(int x, int y) override;
    void ShowCaret() override;
    void HideCaret() override;
    void caretFocusChanged(bool focused);
    void paintCaret(QPainter& painter);
    QRect caretRect() const;
    void updateCaretCell();
    // Where the caret stands, in client pixels.
    QPoint CaretPos() const { return caretPos_; }
    // The caret exists and is shown.
    bool CaretVisible() const { return caretCreated_ && caretShown_; }
    // Its blink; the window makes the timer with its activation and stops
    // it before its members go.
    void createCaretTimer(QObject* parent);
    void stopCaretBlink();
    // The window was activated: the caret exists again, bright.
    void createCaret();
    // The window was deactivated: the caret goes until the next activation.
    void destroyCaret();
    // The caret's picture for the pane font's row height.
    void makeCaretBitmap(int lineHeight);
    // Whether a paint of region repaints only cells the caret left or
    // entered; the cells are then forgotten.
    bool takeCaretOnlyPaint(const QRegion& region);

    // ---- selection --------------------------------------------------------------
    // Turns a selection command (row -1 .. -6) or the caret selection that
    // ends on row into the active pane's selection marks; Shift extends,
    // Ctrl alone toggles the row.
    void applySelection(Qt::KeyboardModifiers shift, int row);
    // The entry under the caret in the folder view (-1 when none), and the
    // caret put back on it, or on its nearest shown folder, after folders
    // opened or closed around it: a command that opens or closes folders
    // keeps the item current, not the row number.
    int caretFolderEntry() const;
    void keepCaretOnEntry(int entry);

private:
    // The load's listener calls that the window answers itself.
    void showFileNames() override;
    void hookRemoteProgress(int pane, int accessKind) override;
    void loadPaneImage(int pane, int earlierError) override;
    void compareLoadedImages() override;

    int checkViews(int which);
    int settleViews(jobs::TPairLoad& load, int which) override;
    void binaryRowsCompared() override;
    void textRowsLoaded(bool comparing) override;
    void carryPaneToView(int pane, int view);
    int errorOperation(int pane) const;
    // Lets the events of the load's progress through.
    void pumpLoadEvents();

    int viewType() const;
    engine::Rows& rows() const;
    engine::FolderRows& folderRows() const;
    engine::Editor& editor() const;

    TPaneWindow& window_;
    TPairViewWindow& host_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TWindowControls& windowControls_;
    TPairKeeping& pairKeeping_;
    TFolderRunStart& runs_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    TPairViewPeers p_;
    // What a cancelled load goes back to: the tabs as they were (the view
    // check may save or open one meanwhile), and the panes' own file state
    // for a window that showed no tab yet.
    std::array<engine::TFCCTab, engine::kTabSlotCount> preLoadTabs_;
    int preLoadTabIndex_ = 0;
    engine::TFileData preLoadFiles_;
    std::array<quint8, 3> preLoadAccessKinds_{};
    engine::TFCCTab spareTab_;
    bool recompareRunning_ = false;
    bool recompareAllowed_ = true;
    QWidget* mismatchDlg_ = nullptr;  // the TfFTMismatch, made on first use
    QPoint caretPos_{0, 0};
    QTimer* caretTimer_ = nullptr;
    QImage caretBitmap_;
    QRegion caretDirty_;
    bool caretCreated_ = false, caretShown_ = false, caretPhase_ = true;
};

}  // namespace tandex::ui
