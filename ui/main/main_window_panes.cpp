// The window's answers to its pane parts (main_window_panes.h).

#include "main_window_panes.h"

#include <QLabel>
#include <QTimer>
#include <QTextEdit>

#include "main_window.h"
#include "row_area.h"

namespace tandex::ui {

// ---- TPaneWindow -------------------------------------------------------------

QWidget& TPaneServices::frame() { return w_; }
QWidget* TPaneServices::clientArea() const { return w_.Client; }
THeaderBar* TPaneServices::headerBar() const { return static_cast<THeaderBar*>(w_.HC1); }
QScrollBar* TPaneServices::horizontalBar() const { return w_.hScrollBar; }
int TPaneServices::topRow(int viewType) const { return w_.topRow(viewType); }
void TPaneServices::setTopRow(int viewType, int row, int rowCount) { w_.setTopRow(viewType, row, rowCount); }
int TPaneServices::getActivePane(int viewType) const { return w_.getActivePane(viewType); }
void TPaneServices::setActivePane(int viewType, int pane) { w_.setActivePane(viewType, pane); }
int TPaneServices::CharWidth() const { return w_.CharWidth(); }
int TPaneServices::LineHeight() const { return w_.LineHeight(); }
const TLayoutGeometry& TPaneServices::Geometry() const { return w_.Geometry(); }
bool TPaneServices::Busy() const { return w_.Busy(); }
void TPaneServices::refocusMain() { w_.refocusMain(); }
void TPaneServices::updateControls() { w_.updateControls(); }

// ---- THeaderLineWindow ---------------------------------------------------------

QLineEdit* TPaneServices::fileNameField(int pane) const { return pane == 2 ? w_.eFN2 : w_.eFN1; }
QLabel* TPaneServices::infoLine(int pane) const { return pane == 2 ? w_.pAI2 : w_.pAI1; }
TFlatButton2* TPaneServices::loadButton() const { return w_.fbLoad; }
void TPaneServices::setMenuPopupPos(QPoint at) { w_.menuPopupPos = at; }
void TPaneServices::locateActiveFile(QObject* sender) { w_.pmExploreFolderClick(sender); }
void TPaneServices::clearEditShortcuts() { w_.clearEditShortcuts(); }
void TPaneServices::restoreEditShortcuts() { w_.restoreEditShortcuts(); }
void TPaneServices::setEditedPath(int pane, const QString& path) {
    (pane == 2 ? w_.editedPathRight : w_.editedPathLeft) = path;
}

// ---- TPaneViewWindow ------------------------------------------------------------

TRowArea* TPaneServices::makeRowArea() { return new TRowArea(&w_, w_.Client); }
TMidStrip* TPaneServices::midStrip() const { return static_cast<TMidStrip*>(w_.P_MID); }
QScrollBar* TPaneServices::verticalBar() const { return w_.vScrollBar; }
bool TPaneServices::rulerShown() const { return !w_.I_MLRuler->isHidden(); }
bool TPaneServices::detailsLineFocused() const { return w_.eLine1->hasFocus() || w_.eLine2->hasFocus(); }
int TPaneServices::PaintLock() const { return w_.PaintLock(); }
void TPaneServices::arrangeLayout(int viewType) { w_.arrangeLayout(viewType); }

// ---- TPaneMouseWindow ------------------------------------------------------------

QTimer* TPaneServices::tripleClickTimer() const { return w_.tim3ClickTimer; }
bool TPaneServices::ControlsEnabled() const { return w_.ControlsEnabled(); }
void TPaneServices::FormActivate() { w_.FormActivate(); }

// ---- TPairViewWindow ------------------------------------------------------------

TFlatButton2* TPaneServices::openButton(int pane) const { return pane == 2 ? w_.fbOpenFolderR : w_.fbOpenFolderL; }
QMenu* TPaneServices::openMenu(int pane) const { return pane == 2 ? w_.pmOpenFileRight : w_.pmOpenFileLeft; }
QMenu* TPaneServices::saveMenu(int pane) const { return pane == 2 ? w_.pmSaveFileRight : w_.pmSaveFileLeft; }
QMenu* TPaneServices::treatAsMenu() const { return w_.pmTreatfileAs; }
QAction* TPaneServices::reloadAction() const { return w_.TB_RELOAD; }
QAction* TPaneServices::hexAction() const { return w_.TB_HEX; }
QWidget* TPaneServices::imagePanel(int pane) const { return pane == 2 ? w_.P_RImage : w_.P_LImage; }
QPlainTextEdit* TPaneServices::openErrorMemo(int pane) const { return pane == 2 ? w_.M_ROpenErr : w_.M_LOpenErr; }
QTimer* TPaneServices::hiddenLinesTimer() const { return w_.timHiddenLn; }
QTimer* TPaneServices::fuzzyAbortedTimer() const { return w_.timFuzzyAborted; }
void TPaneServices::repaintHeadLine() { w_.P_Head->update(); }
void TPaneServices::placeImagePanels(bool force) { w_.placeImagePanels(force); }
void TPaneServices::setWindowTitle(const QString& title) { w_.setWindowTitle(title); }
QPoint TPaneServices::defaultFormPos(const QWidget* form) const { return w_.defaultFormPos(form); }
TStatusWinRef& TPaneServices::StatusWin() { return w_.StatusWin(); }
bool TPaneServices::Loading() const { return w_.Loading(); }
void TPaneServices::loadBegun() { w_.loadBegun(); }
void TPaneServices::loadEnded() { w_.loadEnded(); }
void TPaneServices::enterBusy() { w_.enterBusy(); }
void TPaneServices::leaveBusy() { w_.leaveBusy(); }
void TPaneServices::showLoadCursor() { w_.showLoadCursor(); }
void TPaneServices::hideLoadCursor() { w_.hideLoadCursor(); }
void TPaneServices::disableUI() { w_.disableUI(); }
void TPaneServices::enableUI() { w_.enableUI(); }
void TPaneServices::refreshView() { w_.refreshView(); }
bool TPaneServices::updateHScrollBar() { return w_.updateHScrollBar(); }
void TPaneServices::refreshLayout() { w_.refreshLayout(); }
void TPaneServices::setCommandRunning(bool running) { w_.setCommandRunning(running); }
void TPaneServices::armTimer(int tag, int delayMs) { w_.armTimer(tag, delayMs); }
bool TPaneServices::askSaveModified(int which) { return w_.askSaveModified(which); }
QString TPaneServices::editedPath(int pane) const { return pane == 2 ? w_.editedPathRight : w_.editedPathLeft; }
void TPaneServices::setLastFolderRow(int row) { w_.LastFolderRow = row; }
void TPaneServices::hookRemoteProgress(int pane, int accessKind) { w_.hookRemoteProgress(pane, accessKind); }
void TPaneServices::unhookRemoteProgress() { w_.unhookRemoteProgress(); }
void TPaneServices::rememberWebPanes(int which) { w_.rememberWebPanes(which); }
void TPaneServices::storePendingPair() { w_.storePendingPair(); }
void TPaneServices::recordRecentPair() { w_.recordRecentPair(); }
void TPaneServices::restartRecentPairWait() {
    if (w_.HistoryPending()) w_.T_HIST->start();
}
bool TPaneServices::runFolderCompare(bool showOptions, int mode, int rootPane, const QString& root) {
    return w_.runFolderCompare(showOptions, mode, rootPane, root);
}

}  // namespace tandex::ui
