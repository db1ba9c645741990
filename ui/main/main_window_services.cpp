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

void TMainWindowServices::showSaveAsMenu(int pane) { w_.showSaveAsMenu(pane); }
const std::function<bool(TSaveDialogChoice&)>& TMainWindowServices::SaveDialogHook() const {
    return w_.SaveDialogHook;
}

}  // namespace tandex::ui
