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

}  // namespace tandex::ui
