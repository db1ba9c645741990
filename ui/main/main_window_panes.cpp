// The window's answers to its pane parts (main_window_panes.h).

#include "main_window_panes.h"

#include <QLabel>
#include <QTimer>
#include <QTextEdit>

#include "main_window.h"
#include "row_area.h"

namespace tandex::ui {

// ---- TPaneWindow -------------------------------------------------------------

QWidget& TPaneWindowServices::frame() { return w_; }
// The Client widget returned here is also the parent of every row area that makeRowArea creates.
QWidget* TPaneWindowServices::clientArea() const { return w_.Client; }
// The static_cast is unchecked, so HC1 must really hold a THeaderBar; the returned pointer is only
// usable under that condition.
THeaderBar* TPaneWindowServices::headerBar() const { return static_cast<THeaderBar*>(w_.HC1); }
QScrollBar* TPaneWindowServices::horizontalBar() const { return w_.hScrollBar; }
int TPaneWindowServices::topRow(int viewType) const { return w_.topRow(viewType); }
void TPaneWindowServices::setTopRow(int viewType, int row, int rowCount) { w_.setTopRow(viewType, row, rowCount); }
int TPaneWindowServices::getActivePane(int viewType) const { return w_.getActivePane(viewType); }
void TPaneWindowServices::setActivePane(int viewType, int pane) { w_.setActivePane(viewType, pane); }
int TPaneWindowServices::CharWidth() const { return w_.CharWidth(); }
int TPaneWindowServices::LineHeight() const { return w_.LineHeight(); }
const TLayoutGeometry& TPaneWindowServices::Geometry() const { return w_.Geometry(); }
bool TPaneWindowServices::Busy() const { return w_.Busy(); }
void TPaneWindowServices::refocusMain() { w_.refocusMain(); }
void TPaneWindowServices::updateControls() { w_.updateControls(); }

// ---- THeaderLineWindow ---------------------------------------------------------

QLineEdit* TPaneWindowServices::fileNameField(int pane) const { return pane == 2 ? w_.eFN2 : w_.eFN1; }
// As in every pane-taking service here, only 2 selects the right-side control and any other value
// selects the left. For example, infoLine(2) gives pAI2, while infoLine(1), infoLine(0) and
// infoLine(3) all give pAI1.
QLabel* TPaneWindowServices::infoLine(int pane) const { return pane == 2 ? w_.pAI2 : w_.pAI1; }
TFlatButton2* TPaneWindowServices::loadButton() const { return w_.fbLoad; }
// The point is only stored in menuPopupPos for the window's menu code to read; nothing is shown
// here.
void TPaneWindowServices::setMenuPopupPos(QPoint at) { w_.menuPopupPos = at; }
// The window's explore-folder menu handler answers this request, and the sender is passed through
// to it as is.
void TPaneWindowServices::locateActiveFile(QObject* sender) { w_.pmExploreFolderClick(sender); }
void TPaneWindowServices::clearEditShortcuts() { w_.clearEditShortcuts(); }
void TPaneWindowServices::restoreEditShortcuts() { w_.restoreEditShortcuts(); }
// The pane-to-field rule matches editedPath below: pane 2 uses editedPathRight and any other pane
// uses editedPathLeft. A path stored for pane 1 is therefore read back by editedPath(1) or
// editedPath(0).
void TPaneWindowServices::setEditedPath(int pane, const QString& path) {
    (pane == 2 ? w_.editedPathRight : w_.editedPathLeft) = path;
}

// ---- TPaneViewWindow ------------------------------------------------------------

TRowArea* TPaneWindowServices::makeRowArea() { return new TRowArea(&w_, w_.Client); }
// The cast is unchecked, so P_MID must hold a TMidStrip object.
TMidStrip* TPaneWindowServices::midStrip() const { return static_cast<TMidStrip*>(w_.P_MID); }
QScrollBar* TPaneWindowServices::verticalBar() const { return w_.vScrollBar; }
// isHidden rather than isVisible is used, so the answer follows the ruler's own hidden state and
// not whether the window around it is currently shown.
bool TPaneWindowServices::rulerShown() const { return !w_.I_MLRuler->isHidden(); }
// The result is true while either details line edit, eLine1 or eLine2, holds the keyboard focus.
bool TPaneWindowServices::detailsLineFocused() const { return w_.eLine1->hasFocus() || w_.eLine2->hasFocus(); }
int TPaneWindowServices::PaintLock() const { return w_.PaintLock(); }
void TPaneWindowServices::arrangeLayout(int viewType) { w_.arrangeLayout(viewType); }

// ---- TPaneMouseWindow ------------------------------------------------------------

QTimer* TPaneWindowServices::tripleClickTimer() const { return w_.tim3ClickTimer; }
bool TPaneWindowServices::ControlsEnabled() const { return w_.ControlsEnabled(); }
void TPaneWindowServices::FormActivate() { w_.FormActivate(); }

// ---- TPairViewWindow ------------------------------------------------------------

TFlatButton2* TPaneWindowServices::openButton(int pane) const { return pane == 2 ? w_.fbOpenFolderR : w_.fbOpenFolderL; }
// All the menus and actions in this group come from the window's MenusToolbar object; pane 2 picks
// the right-file menu and any other pane the left.
QMenu* TPaneWindowServices::openMenu(int pane) const { return pane == 2 ? w_.MenusToolbar().pmOpenFileRight : w_.MenusToolbar().pmOpenFileLeft; }
QMenu* TPaneWindowServices::saveMenu(int pane) const { return pane == 2 ? w_.MenusToolbar().pmSaveFileRight : w_.MenusToolbar().pmSaveFileLeft; }
QMenu* TPaneWindowServices::treatAsMenu() const { return w_.MenusToolbar().pmTreatfileAs; }
QAction* TPaneWindowServices::reloadAction() const { return w_.MenusToolbar().TB_RELOAD; }
QAction* TPaneWindowServices::hexAction() const { return w_.MenusToolbar().TB_HEX; }
// Pane 2 maps to P_RImage, matching copySelectedLines, which hides P_LImage when it copies into
// pane 1 and P_RImage otherwise.
QWidget* TPaneWindowServices::imagePanel(int pane) const { return pane == 2 ? w_.P_RImage : w_.P_LImage; }
// The right memo's viewport has a press watcher, installed in createActivation. A press there
// hides the edit caret and gives that memo the focus.
QPlainTextEdit* TPaneWindowServices::openErrorMemo(int pane) const { return pane == 2 ? w_.M_ROpenErr : w_.M_LOpenErr; }
QTimer* TPaneWindowServices::hiddenLinesTimer() const { return w_.timHiddenLn; }
QTimer* TPaneWindowServices::fuzzyAbortedTimer() const { return w_.timFuzzyAborted; }
// update() only schedules a repaint of P_Head, so several calls in a row lead to one later paint.
void TPaneWindowServices::repaintHeadLine() { w_.P_Head->update(); }
void TPaneWindowServices::placeImagePanels(bool force) { w_.placeImagePanels(force); }
void TPaneWindowServices::setWindowTitle(const QString& title) { w_.setWindowTitle(title); }
QPoint TPaneWindowServices::defaultFormPos(const QWidget* form) const { return w_.defaultFormPos(form); }
// A reference to the window's own status window object is returned, so changes made through it act
// on the window's object.
TStatusWinRef& TPaneWindowServices::StatusWin() { return w_.StatusWin(); }
bool TPaneWindowServices::Loading() const { return w_.Loading(); }
void TPaneWindowServices::loadBegun() { w_.loadBegun(); }
void TPaneWindowServices::loadEnded() { w_.loadEnded(); }
// Busy() answers from the same window, and the window's FormActivate does nothing while Busy()
// holds.
void TPaneWindowServices::enterBusy() { w_.enterBusy(); }
void TPaneWindowServices::leaveBusy() { w_.leaveBusy(); }
void TPaneWindowServices::showLoadCursor() { w_.showLoadCursor(); }
void TPaneWindowServices::hideLoadCursor() { w_.hideLoadCursor(); }
void TPaneWindowServices::disableUI() { w_.disableUI(); }
void TPaneWindowServices::enableUI() { w_.enableUI(); }
void TPaneWindowServices::refreshView() { w_.refreshView(); }
bool TPaneWindowServices::updateHScrollBar() { return w_.updateHScrollBar(); }
void TPaneWindowServices::refreshLayout() { w_.refreshLayout(); }
void TPaneWindowServices::setCommandRunning(bool running) { w_.setCommandRunning(running); }
void TPaneWindowServices::armTimer(int tag, int delayMs) { w_.armTimer(tag, delayMs); }
bool TPaneWindowServices::askSaveModified(int which) { return w_.askSaveModified(which); }
QString TPaneWindowServices::editedPath(int pane) const { return pane == 2 ? w_.editedPathRight : w_.editedPathLeft; }
// The value is written straight into the window's LastFolderRow field with no range check.
void TPaneWindowServices::setLastFolderRow(int row) { w_.LastFolderRow = row; }
void TPaneWindowServices::hookRemoteProgress(int pane, int accessKind) { w_.hookRemoteProgress(pane, accessKind); }
void TPaneWindowServices::unhookRemoteProgress() { w_.unhookRemoteProgress(); }
void TPaneWindowServices::rememberWebPanes(int which) { w_.rememberWebPanes(which); }
void TPaneWindowServices::storePendingPair() { w_.storePendingPair(); }
void TPaneWindowServices::recordRecentPair() { w_.recordRecentPair(); }
// T_HIST starts only while HistoryPending() is true; otherwise the call does nothing.
// QTimer::start restarts a running timer, so each call pushes the timeout back by the full
// interval.
void TPaneWindowServices::restartRecentPairWait() {
    if (w_.HistoryPending()) w_.T_HIST->start();
}
bool TPaneWindowServices::runFolderCompare(bool showOptions, int mode, int rootPane, const QString& root) {
    return w_.runFolderCompare(showOptions, mode, rootPane, root);
}

}  // namespace tandex::ui
