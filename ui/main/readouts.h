#pragma once
// The main window's read-outs: the details panel below the panes with its
// ruler and menu, the top ruler's caret marker, and the status bar with its
// insert, hidden-lines and similarity fields. Each is taken afresh from
// the view shown and its caret row; the window lays them out.

#include <Qt>

#include "details_panel.h"
#include "main_window_status.h"

class QAction;
class QMenu;
class QObject;
class QTextEdit;

namespace tandex::ui {

class TF_Main;

class TReadouts {
public:
    explicit TReadouts(TF_Main& window) : w_(window) {}

    // ---- details panel and rulers (readouts_details.cpp) -----------------
    void createDetailsPanel();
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
    TF_Main& w_;
    TDetailsState details_;
};

}  // namespace tandex::ui
