#pragma once
// The main window's menus and toolbar: the menu bar's table of items, the
// toolbar with its menu, the panes' context menu, the rules that set the
// items as a menu opens, and the wiring of the items to their commands.
// The widgets stay the window's; the handlers of the commands too, but for
// the menus' own switches. The application title at the toolbar's end
// follows its buttons.

#include "main_window_state.h"

class QMenu;
class QObject;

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

private:
    TF_Main& w_;
};

}  // namespace tandex::ui
