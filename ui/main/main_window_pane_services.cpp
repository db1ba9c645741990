// The window's side of what its keys, navigation, search, selection and
// edit parts are handed: each service is the window's own routine.

#include "main_window.h"

namespace tandex::ui {

// Each service passes its arguments unchanged to the window's routine of the same name and returns
// that routine's result, so every rule and side effect of a call is the window's own.
int TF_Main::TPaneServices::ViewType() const { return w_.ViewType(); }
bool TF_Main::TPaneServices::SinglePaneView() const { return w_.SinglePaneView(); }
int TF_Main::TPaneServices::topRow(int viewType) const { return w_.topRow(viewType); }
void TF_Main::TPaneServices::setTopRow(int viewType, int row, int rowCount) { w_.setTopRow(viewType, row, rowCount); }
int TF_Main::TPaneServices::getActivePane(int viewType) const { return w_.getActivePane(viewType); }
void TF_Main::TPaneServices::setActivePane(int viewType, int pane) { w_.setActivePane(viewType, pane); }
int TF_Main::TPaneServices::rowsPerPage() const { return w_.rowsPerPage(); }
int TF_Main::TPaneServices::LineHeight() const { return w_.LineHeight(); }
const TLayoutGeometry& TF_Main::TPaneServices::Geometry() const { return w_.Geometry(); }

void TF_Main::TPaneServices::lockPaint() { w_.lockPaint(); }
void TF_Main::TPaneServices::unlockPaint() { w_.unlockPaint(); }
void TF_Main::TPaneServices::invalidatePanes(bool erase) { w_.invalidatePanes(erase); }
void TF_Main::TPaneServices::refreshView() { w_.refreshView(); }
void TF_Main::TPaneServices::markDifferingRows() { w_.markDifferingRows(); }
bool TF_Main::TPaneServices::updateHScrollBar() { return w_.updateHScrollBar(); }
void TF_Main::TPaneServices::arrangeLayout(int viewType) { w_.arrangeLayout(viewType); }

bool TF_Main::TPaneServices::Busy() const { return w_.Busy(); }
void TF_Main::TPaneServices::enterBusy() { w_.enterBusy(); }
void TF_Main::TPaneServices::leaveBusy() { w_.leaveBusy(); }
bool TF_Main::TPaneServices::ControlsEnabled() const { return w_.ControlsEnabled(); }
void TF_Main::TPaneServices::updateControls() { w_.updateControls(); }
void TF_Main::TPaneServices::updateSaveCommands() { w_.updateSaveCommands(); }
void TF_Main::TPaneServices::clearEditShortcuts() { w_.clearEditShortcuts(); }
void TF_Main::TPaneServices::restoreEditShortcuts() { w_.restoreEditShortcuts(); }
bool TF_Main::TPaneServices::askSaveModified(int which) { return w_.askSaveModified(which); }
// The window's refocusMain does nothing while the window is hidden or a refocus is already
// running. Otherwise it gives the row area the focus and, if the caret view is active but the
// caret can't be placed, calls FormActivate. The refocusing_ flag stops FormActivate's own call
// back into refocusMain from looping.
void TF_Main::TPaneServices::refocusMain() { w_.refocusMain(); }
// The window's FormActivate returns at once while Busy() holds or an update check is not idle.
// Otherwise it sets the caret metrics and places the caret, creating the caret once and placing it
// again if the first try fails, then calls refocusMain.
void TF_Main::TPaneServices::FormActivate() { w_.FormActivate(); }
QPoint TF_Main::TPaneServices::defaultFormPos(const QWidget* form) const { return w_.defaultFormPos(form); }
// The window first lets an open log view, the focused help text or a details-line selection take
// the copy. Only then does it put selectedText on the clipboard, dropping one trailing newline in
// folder view.
void TF_Main::TPaneServices::Copy1Click(QObject* sender) { w_.Copy1Click(sender); }

}  // namespace tandex::ui
