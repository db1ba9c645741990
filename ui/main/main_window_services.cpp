// The window's answers to the services its parts are handed
// (main_window_services.h).

#include "main_window_services.h"

#include <QLabel>
#include <QTimer>
#include <QTextEdit>

#include "main_window.h"
#include "row_area.h"

namespace tandex::ui {

// ---- TPaneState ----------------------------------------------------------------

int TMainWindowServices::topRow(int viewType) const { return w_.topRow(viewType); }
// Each member here forwards to the same-named member of the window w_, so a part given only these
// services reads and changes the window's own state. This group covers the top row, the active
// pane and the pane metrics.
void TMainWindowServices::setTopRow(int viewType, int row, int rowCount) { w_.setTopRow(viewType, row, rowCount); }
int TMainWindowServices::getActivePane(int viewType) const { return w_.getActivePane(viewType); }
void TMainWindowServices::setActivePane(int viewType, int pane) { w_.setActivePane(viewType, pane); }
int TMainWindowServices::rowsPerPage() const { return w_.rowsPerPage(); }
const TLayoutGeometry& TMainWindowServices::Geometry() const { return w_.Geometry(); }
int TMainWindowServices::LineHeight() const { return w_.LineHeight(); }
int TMainWindowServices::CharWidth() const { return w_.CharWidth(); }

// ---- TPaneRepaint --------------------------------------------------------------

void TMainWindowServices::lockPaint() { w_.lockPaint(); }
// Locking through here and locking on the window directly reach the same lock, since both act on
// w_; PaintLock reports the window's value.
void TMainWindowServices::unlockPaint() { w_.unlockPaint(); }
int TMainWindowServices::PaintLock() const { return w_.PaintLock(); }
void TMainWindowServices::invalidatePanes(bool erase) { w_.invalidatePanes(erase); }
void TMainWindowServices::markDifferingRows() { w_.markDifferingRows(); }

// ---- TWindowLayout -------------------------------------------------------------

void TMainWindowServices::arrangeLayout(int viewType) { w_.arrangeLayout(viewType); }
// Layout calls go straight to the window; updateHScrollBar hands back the window's result
// unchanged.
void TMainWindowServices::refreshLayout() { w_.refreshLayout(); }
void TMainWindowServices::relayoutAfresh() { w_.relayoutAfresh(); }
bool TMainWindowServices::updateHScrollBar() { return w_.updateHScrollBar(); }
void TMainWindowServices::setHScrollNeeded(bool needed) { w_.setHScrollNeeded(needed); }
// The geometry and both character sizes reach the window in one call.
void TMainWindowServices::setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth) {
    w_.setPaneMetrics(g, lineHeight, charWidth);
}
void TMainWindowServices::placeImagePanels(bool force) { w_.placeImagePanels(force); }
QPoint TMainWindowServices::defaultFormPos(const QWidget* form) const { return w_.defaultFormPos(form); }
// Returns a reference to the window's menuPopupPos field, so a caller can write the window's value
// through it.
QPoint& TMainWindowServices::MenuPopupPos() { return w_.menuPopupPos; }
void TMainWindowServices::refocusMain() { w_.refocusMain(); }

// ---- TWindowControls -----------------------------------------------------------

bool TMainWindowServices::Busy() const { return w_.Busy(); }
// enterBusy and leaveBusy act on the window's busy state, the same state Busy reports.
void TMainWindowServices::enterBusy() { w_.enterBusy(); }
void TMainWindowServices::leaveBusy() { w_.leaveBusy(); }
bool TMainWindowServices::ControlsEnabled() const { return w_.ControlsEnabled(); }
void TMainWindowServices::updateControls() { w_.updateControls(); }
void TMainWindowServices::disableUI() { w_.disableUI(); }
void TMainWindowServices::enableUI() { w_.enableUI(); }
void TMainWindowServices::applyControlState(const TControlState& state) { w_.applyControlState(state); }
void TMainWindowServices::refreshView() { w_.refreshView(); }
void TMainWindowServices::showFileNames() { w_.showFileNames(); }
// The tag and the delay pass through untouched.
void TMainWindowServices::armTimer(int tag, int delayMs) { w_.armTimer(tag, delayMs); }
int TMainWindowServices::FilterImage() const { return w_.FilterImage(); }
void TMainWindowServices::setFilterImage(int image) { w_.setFilterImage(image); }
bool TMainWindowServices::Loading() const { return w_.Loading(); }
void TMainWindowServices::FormActivate() { w_.FormActivate(); }

// ---- TWindowCommands -----------------------------------------------------------

void TMainWindowServices::updateSaveCommands() { w_.updateSaveCommands(); }
// Edit shortcuts are cleared and restored on the window itself.
void TMainWindowServices::clearEditShortcuts() { w_.clearEditShortcuts(); }
void TMainWindowServices::restoreEditShortcuts() { w_.restoreEditShortcuts(); }
void TMainWindowServices::Copy1Click(QObject* sender) { w_.Copy1Click(sender); }

// ---- TPairKeeping, TPaneSwap, TSavePrompts, TFolderRunStart --------------------

bool TMainWindowServices::askSaveModified(int which) { return w_.askSaveModified(which); }
// stopHistoryTimer stops T_HIST and clears the pending flag, so the pair being waited for is not
// stored.
void TMainWindowServices::stopHistoryTimer() { w_.stopHistoryTimer(); }
bool TMainWindowServices::swapPanes() { return w_.swapPanes(); }
void TMainWindowServices::showSaveAsMenu(int pane) { w_.showSaveAsMenu(pane); }
// Returns a reference to the window's hook member, so a hook set on the window later is seen here
// too; it may be empty.
const std::function<bool(TSaveDialogChoice&)>& TMainWindowServices::SaveDialogHook() const {
    return w_.SaveDialogHook;
}
bool TMainWindowServices::runFolderCompare(bool showOptions, int mode, int rootPane, const QString& root) {
    return w_.runFolderCompare(showOptions, mode, rootPane, root);
}
// Gives write access to the window's own LastFolderRow.
int& TMainWindowServices::LastFolderRow() { return w_.LastFolderRow; }

// ---- TFileCommands -------------------------------------------------------------

void TMainWindowServices::BB_COPYTOClick(QObject* sender) { w_.BB_COPYTOClick(sender); }
// File commands pass the sender on as given, so handlers that read the sender's properties see the
// original control.
void TMainWindowServices::pmFilePropertiesClick(QObject* sender) { w_.pmFilePropertiesClick(sender); }
void TMainWindowServices::pmExploreFolderClick(QObject* sender) { w_.pmExploreFolderClick(sender); }
void TMainWindowServices::pmOpeninexternalEditor11Click(QObject* sender) { w_.pmOpeninexternalEditor11Click(sender); }

// ---- TMenuCommands -------------------------------------------------------------

void TMainWindowServices::ViewlastCopyLogClick(QObject* sender) { w_.ViewlastCopyLogClick(sender); }
// Menu commands forward the sender unchanged, the same way.
void TMainWindowServices::ViewlastFCLogClick(QObject* sender) { w_.ViewlastFCLogClick(sender); }
void TMainWindowServices::Exit1Click(QObject* sender) { w_.Exit1Click(sender); }
void TMainWindowServices::pmHelp1Click(QObject* sender) { w_.pmHelp1Click(sender); }
void TMainWindowServices::mmScreenFont1Click(QObject* sender) { w_.mmScreenFont1Click(sender); }
void TMainWindowServices::mmPrinterFont1Click(QObject* sender) { w_.mmPrinterFont1Click(sender); }
void TMainWindowServices::mmCenter1Click(QObject* sender) { w_.mmCenter1Click(sender); }
void TMainWindowServices::mmShowLN1Click(QObject* sender) { w_.mmShowLN1Click(sender); }
void TMainWindowServices::mmShowThumbnailBar1Click(QObject* sender) { w_.mmShowThumbnailBar1Click(sender); }
void TMainWindowServices::mmShowDetailsPanel1Click(QObject* sender) { w_.mmShowDetailsPanel1Click(sender); }
void TMainWindowServices::mmShowStatusBar1Click(QObject* sender) { w_.mmShowStatusBar1Click(sender); }
void TMainWindowServices::mmColors1Click(QObject* sender) { w_.mmColors1Click(sender); }
void TMainWindowServices::BB_SETINGSClick(QObject* sender) { w_.BB_SETINGSClick(sender); }
void TMainWindowServices::mmIgnoreWS1Click(QObject* sender) { w_.mmIgnoreWS1Click(sender); }
void TMainWindowServices::mmIgnoreCase1Click(QObject* sender) { w_.mmIgnoreCase1Click(sender); }
void TMainWindowServices::mmIgnoreEmptyLines1Click(QObject* sender) { w_.mmIgnoreEmptyLines1Click(sender); }
void TMainWindowServices::AboutClick(QObject* sender) { w_.AboutClick(sender); }
void TMainWindowServices::CheckforUpdates1Click(QObject* sender) { w_.CheckforUpdates1Click(sender); }
void TMainWindowServices::Info1Click(QObject* sender) { w_.Info1Click(sender); }
void TMainWindowServices::BB_VIEWMODEClick(QObject* sender) { w_.BB_VIEWMODEClick(sender); }
void TMainWindowServices::TB_FILTERClick(QObject* sender) { w_.TB_FILTERClick(sender); }
void TMainWindowServices::pmDiffViewPopup(QObject* sender) { w_.pmDiffViewPopup(sender); }
void TMainWindowServices::pmDV_Click(QObject* sender) { w_.pmDV_Click(sender); }
void TMainWindowServices::showCommandWindowItems() { w_.showCommandWindowItems(); }
void TMainWindowServices::createSplitterDrag() { w_.createSplitterDrag(); }

// ---- TPaneWindow ---------------------------------------------------------------

QWidget& TMainWindowServices::frame() { return w_; }
// The window's own widgets are handed out, not copies.
QWidget* TMainWindowServices::clientArea() const { return w_.Client; }
// The static_cast takes HC1 to be a THeaderBar without a check; P_MID is treated the same way as a
// TMidStrip.
THeaderBar* TMainWindowServices::headerBar() const { return static_cast<THeaderBar*>(w_.HC1); }
QScrollBar* TMainWindowServices::horizontalBar() const { return w_.hScrollBar; }

// ---- THeaderLineWindow ---------------------------------------------------------

QLineEdit* TMainWindowServices::fileNameField(int pane) const { return pane == 2 ? w_.eFN2 : w_.eFN1; }
QLabel* TMainWindowServices::infoLine(int pane) const { return pane == 2 ? w_.pAI2 : w_.pAI1; }
TFlatButton2* TMainWindowServices::loadButton() const { return w_.fbLoad; }
// Picks the field by the same rule: pane 2 writes editedPathRight, anything else editedPathLeft.
void TMainWindowServices::setEditedPath(int pane, const QString& path) {
    (pane == 2 ? w_.editedPathRight : w_.editedPathLeft) = path;
}

// ---- TPaneViewWindow -----------------------------------------------------------

TRowArea* TMainWindowServices::makeRowArea() { return new TRowArea(&w_, w_.Client); }
TMidStrip* TMainWindowServices::midStrip() const { return static_cast<TMidStrip*>(w_.P_MID); }
QScrollBar* TMainWindowServices::verticalBar() const { return w_.vScrollBar; }
// isHidden reads the ruler's own hidden flag, so the result stays the same while the whole window
// is hidden.
bool TMainWindowServices::rulerShown() const { return !w_.I_MLRuler->isHidden(); }
// True when either pane's detail line has keyboard focus.
bool TMainWindowServices::detailsLineFocused() const { return w_.eLine1->hasFocus() || w_.eLine2->hasFocus(); }

// ---- TPaneMouseWindow ----------------------------------------------------------

QTimer* TMainWindowServices::tripleClickTimer() const { return w_.tim3ClickTimer; }

// ---- TPairViewWindow -----------------------------------------------------------

TFlatButton2* TMainWindowServices::openButton(int pane) const { return pane == 2 ? w_.fbOpenFolderR : w_.fbOpenFolderL; }
// The open and save menus come from the window's MenusToolbar, chosen by the same pane rule.
QMenu* TMainWindowServices::openMenu(int pane) const {
    return pane == 2 ? w_.MenusToolbar().pmOpenFileRight : w_.MenusToolbar().pmOpenFileLeft;
}
QMenu* TMainWindowServices::saveMenu(int pane) const {
    return pane == 2 ? w_.MenusToolbar().pmSaveFileRight : w_.MenusToolbar().pmSaveFileLeft;
}
QMenu* TMainWindowServices::treatAsMenu() const { return w_.MenusToolbar().pmTreatfileAs; }
QAction* TMainWindowServices::reloadAction() const { return w_.MenusToolbar().TB_RELOAD; }
QAction* TMainWindowServices::hexAction() const { return w_.MenusToolbar().TB_HEX; }
QWidget* TMainWindowServices::imagePanel(int pane) const { return pane == 2 ? w_.P_RImage : w_.P_LImage; }
QPlainTextEdit* TMainWindowServices::openErrorMemo(int pane) const { return pane == 2 ? w_.M_ROpenErr : w_.M_LOpenErr; }
QTimer* TMainWindowServices::hiddenLinesTimer() const { return w_.timHiddenLn; }
QTimer* TMainWindowServices::fuzzyAbortedTimer() const { return w_.timFuzzyAborted; }
void TMainWindowServices::repaintHeadLine() { w_.P_Head->update(); }
void TMainWindowServices::setWindowTitle(const QString& title) { w_.setWindowTitle(title); }
TStatusWinRef& TMainWindowServices::StatusWin() { return w_.StatusWin(); }
void TMainWindowServices::loadBegun() { w_.loadBegun(); }
void TMainWindowServices::loadEnded() { w_.loadEnded(); }
void TMainWindowServices::showLoadCursor() { w_.showLoadCursor(); }
void TMainWindowServices::hideLoadCursor() { w_.hideLoadCursor(); }
void TMainWindowServices::setCommandRunning(bool running) { w_.setCommandRunning(running); }
// Reads back what setEditedPath stored for that side.
QString TMainWindowServices::editedPath(int pane) const { return pane == 2 ? w_.editedPathRight : w_.editedPathLeft; }
// Remote progress, recent web addresses and recent pairs go to the window members defined in
// main_window_remote.cpp and main_window_recent.cpp.
void TMainWindowServices::hookRemoteProgress(int pane, int accessKind) { w_.hookRemoteProgress(pane, accessKind); }
void TMainWindowServices::unhookRemoteProgress() { w_.unhookRemoteProgress(); }
void TMainWindowServices::rememberWebPanes(int which) { w_.rememberWebPanes(which); }
void TMainWindowServices::storePendingPair() { w_.storePendingPair(); }
void TMainWindowServices::recordRecentPair() { w_.recordRecentPair(); }
// Restarts the 30-second wait only when a pair is waiting to be stored. start on a running QTimer
// begins the interval again, so the pair is stored 30 seconds after this call. With nothing
// pending, the timer stays off.
void TMainWindowServices::restartRecentPairWait() {
    if (w_.HistoryPending()) w_.T_HIST->start();
}

}  // namespace tandex::ui
