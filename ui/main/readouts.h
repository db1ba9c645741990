#pragma once
// The main window's read-outs: the details panel below the panes with its
// ruler and menu, the top ruler's caret marker, and the status bar with its
// insert, hidden-lines and similarity fields. Each is taken afresh from
// the view shown and its caret row; the window lays them out.

#include <Qt>

#include "details_panel.h"
#include "main_window_status.h"

#include "window_services.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QObject;
class QScrollBar;
class QTextEdit;
class QTimer;
class QWidget;

namespace tandex::ui {

class TFlatButton2;
class TImageView;
class TPaneMouse;
class TPaneView;
class TViewMode;
class TViewTabs;

// The details panel's controls, with the rulers and the panes' scroll bar.
struct TDetailsControls {
    QWidget* P_Feet = nullptr;
    QLabel *I_DPRuler = nullptr, *I_MLRuler = nullptr, *P_ETit1 = nullptr, *P_ETit2 = nullptr;
    QTextEdit *eLine1 = nullptr, *eLine2 = nullptr;
    QScrollBar *hScrollBarDP = nullptr, *hScrollBar = nullptr;
    TFlatButton2* fbAlignDetails = nullptr;
};

// The status bar's controls and timers, and the file-name fields it
// measures against.
struct TStatusControls {
    QLabel *P_StatusBar = nullptr, *L_InsertState = nullptr, *L_HiddenLn = nullptr, *lSimLevel = nullptr;
    QTimer *timHiddenLn = nullptr, *timFuzzyAborted = nullptr;
    QLineEdit *eFN1 = nullptr, *eFN2 = nullptr;
};

// The peers whose state the read-outs show.
struct TReadoutPeers {
    TPaneView& panes;
    const TViewTabs& tabs;
    const TImageView& images;
    const TPaneMouse& mouse;
};

class TReadouts {
public:
    TReadouts(QWidget& window, TReadoutPeers peers, const TViewMode& mode, TShownDocument shown,
              TPaneState& paneState, TPaneRepaint& repaint, TWindowLayout& layout,
              TWindowControls& controls)
        : window_(window),
          peers_(peers),
          mode_(mode),
          shown_(shown),
          paneState_(paneState),
          repaint_(repaint),
          layout_(layout),
          controls_(controls) {}

    // ---- details panel and rulers (readouts_details.cpp) -----------------
    void createDetailsPanel(const TDetailsControls& controls);
    // The status bar's controls, once the window has made them.
    void useStatusControls(const TStatusControls& controls) { sc_ = controls; }
    // Every read-out (pane headers, details lines, status bar) taken afresh
    // from the view shown and its current row; called whenever the shown
    // view or the rows under its caret changed.
    void refreshReadouts();
    // The details lines for a row, unless they show it already.
    void refreshDetails(int row);
    // The row the details lines show; -1 makes the next refresh fill them.
    int detailsRow = -1;
    // Fills the details fields for a row (-1 and below: the caret row).
    void showDetailsLine(int row);
    // The same for a row's input as gathered from the panes.
    void showDetails(TDetailsInput in, int row);
    void fbSyncDetailsClick(QObject* sender);
    void updateDetailsButton();
    void hScrollBarDPScroll(int position);
    // The top ruler's marker; call after every caret change.
    void drawRulerMarker(int pane);
    // The details ruler; the paint timer's ruler job calls it unmarked.
    void drawDPRuler(bool marked);
    // Both halves of the top ruler afresh, for the current layout and scroll.
    void redrawPaneRuler();
    // Colour scheme step: the details colours and the mode button.
    void applyDetailsColors();
    void miShowRulerClick(QObject* sender);
    void miVisibleWSClick(QObject* sender);
    void pmDetailsPanelPopup(QObject* sender);
    // Copy1Click's details branch: true when a details field had the focus.
    bool copyDetailsSelection(QObject* sender = nullptr);
    void eLine1Click(int pane);
    void eLine1Exit();
    void eLine1MouseDown();
    // Up, Down and Ctrl+C of a details field; true when it took the key.
    bool eLine1KeyDown(QTextEdit* field, int key, Qt::KeyboardModifiers shift);
    // Stands in for the paint timer's ruler job.
    void scheduleDetailsRuler();
    TDetailsState& Details() { return details_; }
    QMenu* pmDetailsPanel = nullptr;
    QAction *miCopy = nullptr, *miDetailsVisibleWS = nullptr, *miDetailsShowRuler = nullptr,
            *miShowAlignText = nullptr, *miShowHEX = nullptr, *miShowAlignedHEX = nullptr;

    // ---- status -------------------------------------------------------------
    TStatusSnapshot statusSnapshot() const;
    void updateStatusBar();
    void showInsertState();
    void timHiddenLnTimer();
    void timFuzzyAbortedTimer();

private:
    QWidget& window_;
    TReadoutPeers peers_;
    const TViewMode& mode_;
    TShownDocument shown_;
    TPaneState& paneState_;
    TPaneRepaint& repaint_;
    TWindowLayout& layout_;
    TWindowControls& controls_;
    TDetailsControls dc_;
    TStatusControls sc_;
    TDetailsState details_;
};

}  // namespace tandex::ui
