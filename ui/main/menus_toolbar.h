#pragma once
// The main window's menus and toolbar: the menu bar's table of items, the
// toolbar with its menu, the panes' context menu, the rules that set the
// items as a menu opens, and the wiring of the items to their commands.
// The widgets stay the window's; the handlers of the commands too, but for
// the menus' own switches. The application title at the toolbar's end
// follows its buttons.

#include "main_window_state.h"

class QAction;
class QLabel;
class QMenu;
class QObject;
class QToolBar;

namespace tandex::ui {

class TF_Main;

class TMenusToolbar {
public:
    explicit TMenusToolbar(TF_Main& window) : w_(window) {}

    // ---- building (menus_toolbar.cpp) ---------------------------------------
    void createToolbar();
    void createMenus();
    // The view filter's menu, the close-view item and the menus' rules.
    void createStateMenus();
    // Wires the menu bar's and the toolbar's items to their commands.
    void createViewCommands();
    // Fits the application title between the view's last toolbar button
    // and the toolbar's right end.
    void rePosImgTitle();

    // ---- the menus' own switches --------------------------------------------
    void mmVisibleTabsClick(QObject* sender);
    void mmVisibleWS1Click(QObject* sender);
    void pmShowSettingsButton1Click(QObject* sender);
    void pmButtonMenuPopup(QObject* sender);

    // ---- rules: what a menu shows as it opens --------------------------------
    TMenuSnapshot menuSnapshot() const;
    void menuPopup(QMenu* menu);

    // ---- the panes' context menu (menus_toolbar_line.cpp) --------------------
    void createLineMenu();
    void buildContextMenu();
    void pmFilePopup(QObject* sender);

    // ---- the items it builds ----------------------------------------------------
    QToolBar* ToolBar1 = nullptr;
    QAction *TB_SETINGS = nullptr, *TB_Sep1 = nullptr, *TB_OPENFOLDER = nullptr, *TB_VIEWMODE = nullptr,
            *TB_FILTER = nullptr, *TB_HEX = nullptr, *TB_COLLAPSE = nullptr, *TB_DIFNEXT = nullptr,
            *TB_DIFPREV = nullptr, *TB_COPYTO = nullptr, *TB_Sep2 = nullptr, *TB_RELOAD = nullptr,
            *TB_DELETE = nullptr, *TB_Sep3 = nullptr, *TB_NEXTFILE = nullptr, *TB_PREVFILE = nullptr,
            *TB_Sep4 = nullptr, *TB_UNDOL = nullptr, *TB_UNDOR = nullptr, *TB_1to1 = nullptr;
    QLabel* L_AppTitle = nullptr;
    QMenu* pmButtonMenu = nullptr;
    QAction* pmShowSettingsButton1 = nullptr;
    QMenu* pmDiffView = nullptr;
    QAction* pmCloseView = nullptr;
    QMenu *pmTreatfileAs = nullptr, *pmOpenFileLeft = nullptr, *pmOpenFileRight = nullptr,
          *pmSaveFileLeft = nullptr, *pmSaveFileRight = nullptr;
    QAction *miVisibleWS = nullptr, *miVisibleTabs = nullptr, *miShowRuler = nullptr;
    // The panes' context menu and its items.
    QMenu* pmLine = nullptr;
    QAction *pmCopy1 = nullptr, *pmCut1 = nullptr, *pmPaste1 = nullptr, *pmDelete1 = nullptr,
            *pmCopyLines = nullptr, *pmSelectAllLines = nullptr, *pmSelectAllDifLines = nullptr,
            *pmSelectAllAddedLines = nullptr, *pmPrintSelection = nullptr, *pmOpeninexternalEditor21 = nullptr,
            *pmOpeninexternalEditor22 = nullptr, *pmLineProperties = nullptr, *pmExploreLine = nullptr;

private:
    TF_Main& w_;
};

}  // namespace tandex::ui
