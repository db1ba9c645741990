#pragma once
// The main window's menus and toolbar: the menu bar's table of items, the
// toolbar with its menu, the panes' context menu, the rules that set the
// items as a menu opens, and the wiring of the items to their commands.
// The widgets stay the window's; the handlers of the commands too, but for
// the menus' own switches. The application title at the toolbar's end
// follows its buttons.

#include "main_window_state.h"
#include "window_services.h"

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QObject;
class QTextEdit;
class QToolBar;
class QWidget;

namespace tandex::ui {

class TFlatButton2;
class TFolderView;
class TImageView;
class TNavigation;
class TPaneMouse;
class TSearchCommands;
class TSelectCommands;
class TTextPairView;
class TToolImages;
class TViewMode;
class TViewTabs;

// The peers whose commands the menus run or whose state they show.
struct TMenusPeers {
    TViewTabs& tabs;
    TSelectCommands& select;
    const TSearchCommands& search;
    TPaneMouse& mouse;
    TImageView& images;
    TFolderView& folder;
    TTextPairView& textView;
    TNavigation& nav;
    TToolImages& toolImages;
};

// What the menus ask of the window.
struct TMenusServices {
    TPaneState& paneState;
    TWindowLayout& layout;
    TWindowControls& controls;
    TFileCommands& files;
    TMenuCommands& menuCommands;
    TWindowCommands& commands;
    TPaneRepaint& repaint;
};

// The window's controls the menus read or wire: the details lines (the
// focus decides what the menus offer), the select buttons and the
// comparison area the context menu opens over.
struct TMenusControls {
    QTextEdit *eLine1 = nullptr, *eLine2 = nullptr;
    TFlatButton2 *fbLSelAll = nullptr, *fbRSelAll = nullptr, *fbLSelNew = nullptr, *fbRSelNew = nullptr;
    QWidget* Client = nullptr;
};

class TMenusToolbar {
public:
    TMenusToolbar(QMainWindow& window, TMenusPeers peers, const TViewMode& mode, TShownDocument shown,
                  TMenusServices services)
        : window_(window), peers_(peers), mode_(mode), shown_(shown), paneState_(services.paneState),
          layout_(services.layout), controls_(services.controls), files_(services.files),
          menuCommands_(services.menuCommands), commands_(services.commands), repaint_(services.repaint) {}
    // The controls it reads or wires, once the window has made them.
    void useControls(const TMenusControls& controls) { c_ = controls; }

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
    QMainWindow& window_;
    TMenusPeers peers_;
    const TViewMode& mode_;
    TShownDocument shown_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TWindowControls& controls_;
    TFileCommands& files_;
    TMenuCommands& menuCommands_;
    TWindowCommands& commands_;
    TPaneRepaint& repaint_;
    TMenusControls c_;
};

}  // namespace tandex::ui
