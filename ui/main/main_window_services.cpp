#include "main_window_services.h"

#include "main_window.h"

namespace tandex::ui {

int TMainWindowServices::topRow(int viewType) const { return w_.topRow(viewType); }
void TMainWindowServices::setTopRow(int viewType, int row, int rowCount) { w_.setTopRow(viewType, row, rowCount); }
int TMainWindowServices::getActivePane(int viewType) const { return w_.getActivePane(viewType); }
void TMainWindowServices::setActivePane(int viewType, int pane) { w_.setActivePane(viewType, pane); }
const TLayoutGeometry& TMainWindowServices::Geometry() const { return w_.Geometry(); }
int TMainWindowServices::LineHeight() const { return w_.LineHeight(); }
int TMainWindowServices::CharWidth() const { return w_.CharWidth(); }

void TMainWindowServices::arrangeLayout(int viewType) { w_.arrangeLayout(viewType); }
void TMainWindowServices::refreshLayout() { w_.refreshLayout(); }
void TMainWindowServices::relayoutAfresh() { w_.relayoutAfresh(); }
bool TMainWindowServices::updateHScrollBar() { return w_.updateHScrollBar(); }
void TMainWindowServices::setHScrollNeeded(bool needed) { w_.setHScrollNeeded(needed); }
void TMainWindowServices::setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth) {
    w_.setPaneMetrics(g, lineHeight, charWidth);
}
void TMainWindowServices::placeImagePanels(bool force) { w_.placeImagePanels(force); }
QPoint TMainWindowServices::defaultFormPos(const QWidget* form) const { return w_.defaultFormPos(form); }
QPoint& TMainWindowServices::MenuPopupPos() { return w_.menuPopupPos; }
void TMainWindowServices::refocusMain() { w_.refocusMain(); }

bool TMainWindowServices::Busy() const { return w_.Busy(); }
void TMainWindowServices::enterBusy() { w_.enterBusy(); }
void TMainWindowServices::leaveBusy() { w_.leaveBusy(); }
bool TMainWindowServices::ControlsEnabled() const { return w_.ControlsEnabled(); }
void TMainWindowServices::updateControls() { w_.updateControls(); }
void TMainWindowServices::disableUI() { w_.disableUI(); }
void TMainWindowServices::enableUI() { w_.enableUI(); }
void TMainWindowServices::applyControlState(const TControlState& state) { w_.applyControlState(state); }
void TMainWindowServices::refreshView() { w_.refreshView(); }
void TMainWindowServices::showFileNames() { w_.showFileNames(); }
void TMainWindowServices::armTimer(int tag, int delayMs) { w_.armTimer(tag, delayMs); }
int TMainWindowServices::FilterImage() const { return w_.FilterImage(); }
void TMainWindowServices::setFilterImage(int image) { w_.setFilterImage(image); }
int TMainWindowServices::PaintLock() const { return w_.PaintLock(); }
bool TMainWindowServices::Loading() const { return w_.Loading(); }
void TMainWindowServices::FormActivate() { w_.FormActivate(); }

bool TMainWindowServices::swapPanes() { return w_.swapPanes(); }

bool TMainWindowServices::askSaveModified(int which) { return w_.askSaveModified(which); }
void TMainWindowServices::stopHistoryTimer() { w_.stopHistoryTimer(); }

bool TMainWindowServices::runFolderCompare(bool showOptions, int mode, int rootPane, const QString& root) {
    return w_.runFolderCompare(showOptions, mode, rootPane, root);
}
int& TMainWindowServices::LastFolderRow() { return w_.LastFolderRow; }

void TMainWindowServices::BB_COPYTOClick(QObject* sender) { w_.BB_COPYTOClick(sender); }
void TMainWindowServices::pmFilePropertiesClick(QObject* sender) { w_.pmFilePropertiesClick(sender); }
void TMainWindowServices::pmExploreFolderClick(QObject* sender) { w_.pmExploreFolderClick(sender); }
void TMainWindowServices::pmOpeninexternalEditor11Click(QObject* sender) { w_.pmOpeninexternalEditor11Click(sender); }

void TMainWindowServices::ViewlastCopyLogClick(QObject* sender) { w_.ViewlastCopyLogClick(sender); }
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

void TMainWindowServices::showSaveAsMenu(int pane) { w_.showSaveAsMenu(pane); }
const std::function<bool(TSaveDialogChoice&)>& TMainWindowServices::SaveDialogHook() const {
    return w_.SaveDialogHook;
}

}  // namespace tandex::ui
