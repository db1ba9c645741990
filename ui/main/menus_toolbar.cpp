// The main menu and the toolbar: building the menu table and the toolbar,
// the rules that set the menus' items as a menu opens, and wiring the
// commands of both to their handlers.

#include "menus_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <type_traits>

#include "config/app_settings.h"
#include "config/sys_helpers.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"
#include "flat_button.h"
#include "form_layout.h"
#include "folder_view.h"
#include "image_view.h"
#include "navigation.h"
#include "pane_mouse.h"
#include "search_commands.h"
#include "select_commands.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "main_window_state.h"
#include "window_helpers.h"

namespace tandex::ui {

namespace {

// Adds one menu entry and gives it an object name, which is the key that NamedMenu and NamedAction
// lookups use later, so renaming an item here breaks every lookup by that string. With the default
// built = false the entry is hidden until createViewCommands wires it.
QAction* menuItem(QMenu* menu, const char* name, const QString& caption, bool built = false) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    // Commands whose routines have not arrived yet stay out of sight.
    item->setVisible(built);
    // The same flag is also stored as the "Built" property. The wire helper in createViewCommands
    // sets both the property and visibility together, so the two stay in step.
    item->setProperty("Built", built);
    return item;
}

// Sees the toolbar's events after the toolbar's own layout did: a resize
// and a layout request leave the buttons at their new places.
class ToolbarTitleFollower : public QObject {
public:
    // Keeps a plain pointer to the menus object and does not own it. The filter itself is parented
    // to the main window, so Qt deletes it with the window.
    ToolbarTitleFollower(TMenusToolbar* menus, QObject* parent) : QObject(parent), menus_(menus) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only resizes and layout requests move the title. rePosImgTitle activates the toolbar's
        // layout itself before it reads button geometry, so the positions it measures are current
        // even when the filter sees the event before the toolbar handles it.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) menus_->rePosImgTitle();
        // Passes the event on (the base filter returns false), so the toolbar still handles its
        // own resize and relayout; returning true here would swallow them.
        return QObject::eventFilter(watched, event);
    }

private:
    TMenusToolbar* menus_;
};

// The Edit menu's "in left pane" / "in right pane" pair under an item.
std::pair<QAction*, QAction*> paneItems(QWidget* owner, QAction* item, const char* left, const char* right) {
    // The submenu is parented to owner, so it lives and dies with the window rather than with the
    // item.
    auto* sub = new QMenu(owner);
    QAction* l = sub->addAction(QStringLiteral("in left pane"));
    l->setObjectName(QLatin1String(left));
    QAction* r = sub->addAction(QStringLiteral("in right pane"));
    r->setObjectName(QLatin1String(right));
    // Once the item carries a submenu, it only opens that submenu. The two returned actions are
    // what the caller connects to the left and right pane commands.
    item->setMenu(sub);
    return {l, r};
}

}  // namespace

void TMenusToolbar::createToolbar() {
    // The toolbar is fixed in place and shows text-only buttons. Its context-menu policy is
    // custom, so a right-click raises customContextMenuRequested, handled at the end of this
    // method, instead of the toolbar's default menu.
    ToolBar1 = named(window_.addToolBar(QStringLiteral("ToolBar1")), "ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The buttons appear left to right in the order they are added here. rePosImgTitle later finds
    // its end button by object name, so these names must match what titleEndButton returns.
    auto button = [this](const char* name, const QString& caption) {
        QAction* action = ToolBar1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    auto separator = [this](const char* name) {
        QAction* action = ToolBar1->addSeparator();
        action->setObjectName(QLatin1String(name));
        return action;
    };
    // Settings and its separator come first and are always shown or hidden as a pair by
    // pmShowSettingsButton1Click.
    TB_SETINGS = button("TB_SETINGS", QStringLiteral("Settings"));
    TB_Sep1 = separator("TB_Sep1");
    TB_OPENFOLDER = button("TB_OPENFOLDER", QStringLiteral("Folders"));
    TB_VIEWMODE = button("TB_VIEWMODE", QStringLiteral("View"));
    TB_FILTER = button("TB_FILTER", QStringLiteral("Filter"));
    TB_HEX = button("TB_HEX", QStringLiteral("Hex"));
    TB_COLLAPSE = button("TB_COLLAPSE", QStringLiteral("Collapse"));
    TB_DIFNEXT = button("TB_DIFNEXT", QStringLiteral("Next"));
    TB_DIFPREV = button("TB_DIFPREV", QStringLiteral("Previous"));
    TB_COPYTO = button("TB_COPYTO", QStringLiteral("Copy"));
    TB_Sep2 = separator("TB_Sep2");
    TB_RELOAD = button("TB_RELOAD", QStringLiteral("Reload"));
    TB_DELETE = button("TB_DELETE", QStringLiteral("Delete"));
    TB_Sep3 = separator("TB_Sep3");
    TB_NEXTFILE = button("TB_NEXTFILE", QStringLiteral("Next file"));
    TB_PREVFILE = button("TB_PREVFILE", QStringLiteral("Previous file"));
    TB_Sep4 = separator("TB_Sep4");
    TB_UNDOL = button("TB_UNDOL", QStringLiteral("Undo left"));
    TB_UNDOR = button("TB_UNDOR", QStringLiteral("Undo right"));
    TB_1to1 = button("TB_1to1", QStringLiteral("1:1"));
    // The free view offers only what works without content.
    for (QAction* a : {TB_VIEWMODE, TB_FILTER, TB_HEX, TB_COLLAPSE, TB_DIFNEXT, TB_DIFPREV,
                       TB_COPYTO, TB_RELOAD, TB_DELETE, TB_NEXTFILE, TB_PREVFILE, TB_UNDOL,
                       TB_UNDOR, TB_1to1})
        a->setEnabled(false);
    // The label is a child of the toolbar but is not added as a toolbar action, so the toolbar's
    // layout never places it. Its geometry is set only by rePosImgTitle.
    L_AppTitle = named(new QLabel(QStringLiteral("Tandex"), ToolBar1), "L_AppTitle");
    L_AppTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The buttons move whenever the toolbar lays them out again (a view
    // shows other buttons, the window is resized); the title follows.
    ToolBar1->installEventFilter(new ToolbarTitleFollower(this, &window_));

    // The right-click menu has one checkable item. Its check mark is refreshed from the setting by
    // pmButtonMenuPopup just before each popup, so it reflects changes made elsewhere.
    pmButtonMenu = named(new QMenu(&window_), "pmButtonMenu");
    pmShowSettingsButton1 = pmButtonMenu->addAction(QStringLiteral("Show Settings Button"));
    pmShowSettingsButton1->setObjectName(QStringLiteral("pmShowSettingsButton1"));
    pmShowSettingsButton1->setCheckable(true);
    // Passes the window as sender, which is non-null, so pmShowSettingsButton1Click flips the
    // setting rather than only reapplying it.
    QObject::connect(pmShowSettingsButton1, &QAction::triggered, &window_,
                     [this] { pmShowSettingsButton1Click(&window_); });
    QObject::connect(ToolBar1, &QWidget::customContextMenuRequested, &window_, [this](const QPoint& pos) {
        pmButtonMenuPopup(pmButtonMenu);
        // pos arrives in toolbar coordinates; mapToGlobal converts it to the screen position that
        // popup expects.
        pmButtonMenu->popup(ToolBar1->mapToGlobal(pos));
    });
}

void TMenusToolbar::rePosImgTitle() {
    // The toolbar places its buttons only when it gets to its layout: a
    // button just shown still has its old place (or none). The title goes
    // by where the buttons are now.
    if (QLayout* layout = ToolBar1->layout()) layout->activate();
    // titleEndButton names the button the title is measured from in the current view type. An
    // empty name, a missing action or a hidden action leaves right at 0.
    const QString end = titleEndButton(mode_.Type());
    int right = 0;
    // right is one past the end button's right edge. For example, a button spanning x 200 to 259
    // gives right = 260.
    if (auto* action = end.isEmpty() ? nullptr : ToolBar1->findChild<QAction*>(end))
        if (QWidget* w = ToolBar1->widgetForAction(action); w && action->isVisible()) right = w->geometry().right() + 1;
    // The title never lies over a button, a separator or the toolbar's
    // overflow button: in a narrow window it gives way, and hides when its
    // name no longer fits.
    int buttonsEnd = 0;
    // Finds the rightmost edge of any visible direct child of the toolbar, skipping the title
    // itself and any child that is a window of its own. Buttons hidden in the current view do not
    // count.
    for (QWidget* w : ToolBar1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != L_AppTitle && !w->isWindow() && w->isVisibleTo(ToolBar1))
            buttonsEnd = std::max(buttonsEnd, w->geometry().right() + 1);
    // edge is the title's right boundary: the toolbar width minus DpiPx2.
    const int edge = ToolBar1->width() - config::Helpers().DpiPx2;
    // The width is what appTitleWidth asks for, capped by the room between the last button and
    // edge, and never below 0. Example: with width 800 and DpiPx2 2, edge is 798. If buttonsEnd is
    // 600 and appTitleWidth gives 250, the width is min(250, 198) = 198. If buttonsEnd reaches
    // 820, the room is negative and the width becomes 0.
    const int width = std::max(std::min(appTitleWidth(ToolBar1->width(), right), edge - buttonsEnd), 0);
    // The title keeps to the toolbar's right end, its name right-aligned,
    // so it stays put whatever room the buttons leave.
    L_AppTitle->setGeometry(edge - width, 0, width, ToolBar1->height());
    // The label is shown only when its box is at least as wide as the full pixel advance of its
    // text, so the name is never drawn clipped.
    L_AppTitle->setVisible(width >= L_AppTitle->fontMetrics().horizontalAdvance(L_AppTitle->text()));
}

// The object names given here to the menu bar, menus and items are the strings createStateMenus
// and createViewCommands look up later. Note that the View menu is named "mmVisibleTabs1", while
// its Visible tabs item is "mmVisibleTabs".
void TMenusToolbar::createMenus() {
    QMenuBar* bar = window_.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = named(bar->addMenu(QStringLiteral("&File")), "File1");
    // These four items are kept in locals so the submenus built at the end of this method can be
    // attached to them.
    QAction* loadLeft = menuItem(file, "pmLoadFileLeft", QStringLiteral("Load file into left pane"));
    QAction* loadRight = menuItem(file, "pmLoadFileRight", QStringLiteral("Load file into right pane"));
    menuItem(file, "LastUsedFiles1", QStringLiteral("Load the recently compared file pairs"));
    menuItem(file, "SaveLeftFile1", QStringLiteral("Save left file"));
    QAction* saveLeftAs = menuItem(file, "SaveLeftFileAs1", QStringLiteral("Save left file as"));
    menuItem(file, "SaveRightFile1", QStringLiteral("Save right file"));
    QAction* saveRightAs = menuItem(file, "SaveRightFileAs1", QStringLiteral("Save right file as"));
    menuItem(file, "NewTextCompare1", QStringLiteral("New Text Compare"));
    menuItem(file, "CompFolder1", QStringLiteral("Compare folders..."));
    menuItem(file, "Lastusedfolders1", QStringLiteral("Compare the recently compared folders"));
    menuItem(file, "PrintBoth1", QStringLiteral("PrintPreview && Print both panes..."));
    menuItem(file, "PrintLeft1", QStringLiteral("PrintPreview && Print left pane..."));
    menuItem(file, "PrintRight1", QStringLiteral("PrintPreview && Print right pane..."));
    // Only items created with built = true (the two logs and Exit) are connected here; each passes
    // itself as the sender.
    QAction* copyLog = menuItem(file, "ViewlastCopyLog", QStringLiteral("View last Copy log file"), true);
    QObject::connect(copyLog, &QAction::triggered, &window_,
                     [this, copyLog] { menuCommands_.ViewlastCopyLogClick(copyLog); });
    QAction* compareLog = menuItem(file, "ViewlastFCLog", QStringLiteral("View last Folder Compare log file"), true);
    QObject::connect(compareLog, &QAction::triggered, &window_,
                     [this, compareLog] { menuCommands_.ViewlastFCLogClick(compareLog); });
    QAction* exit = menuItem(file, "Exit1", QStringLiteral("Exit"), true);
    // Closing: Exit runs the close sequence.
    QObject::connect(exit, &QAction::triggered, &window_, [this] { menuCommands_.Exit1Click(&window_); });

    QMenu* edit = named(bar->addMenu(QStringLiteral("&Edit")), "Edit1");
    menuItem(edit, "Undo1", QStringLiteral("Undo"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    menuItem(edit, "Cut1", QStringLiteral("Cut"));
    menuItem(edit, "Copy1", QStringLiteral("Copy"));
    menuItem(edit, "Paste1", QStringLiteral("Paste"));
    menuItem(edit, "Delete1", QStringLiteral("Delete"));
    menuItem(edit, "Selectalllines1", QStringLiteral("Select all"));
    menuItem(edit, "SelectAllNewer", QStringLiteral("Select all newer files"));
    menuItem(edit, "SelectAllOrphans", QStringLiteral("Select all orphaned files"));
    menuItem(edit, "InvertSelection", QStringLiteral("Invert selection"));

    QMenu* search = named(bar->addMenu(QStringLiteral("&Search")), "Navigation1");
    menuItem(search, "FirstDifference1", QStringLiteral("First Difference"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+PgUp")));
    menuItem(search, "PrevDifference1", QStringLiteral("Previous Difference"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Up")));
    menuItem(search, "NextDifference1", QStringLiteral("Next Difference"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Down")));
    menuItem(search, "LastDifference1", QStringLiteral("Last Difference"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+PgDown")));
    menuItem(search, "Find1", QStringLiteral("Find..."));
    menuItem(search, "FindNext1", QStringLiteral("Find next"));
    menuItem(search, "Replace1", QStringLiteral("Replace..."));
    menuItem(search, "GotoLine1", QStringLiteral("Go to Line..."));

    QMenu* view = named(bar->addMenu(QStringLiteral("&View")), "mmVisibleTabs1");
    menuItem(view, "ScreenFont1", QStringLiteral("Screen Font..."));
    menuItem(view, "PrinterFont1", QStringLiteral("Printer Font..."));
    menuItem(view, "mmColors1", QStringLiteral("Colors..."));
    menuItem(view, "mmSwapFiles1", QStringLiteral("Swap Files"));
    menuItem(view, "mmCenter1", QStringLiteral("Center Splitter"));
    menuItem(view, "LineNumbers1", QStringLiteral("Line numbers"));
    menuItem(view, "Thumbnailbar1", QStringLiteral("Thumbnail bar"));
    // Kept as a member because createViewCommands renames it and wires it later.
    miShowRuler = menuItem(view, "miShowRuler", QStringLiteral("Details panel"));
    menuItem(view, "Statusbar1", QStringLiteral("Status bar"));
    miVisibleWS = menuItem(view, "miVisibleWS", QStringLiteral("Visible white spaces"), true);
    miVisibleTabs = menuItem(view, "mmVisibleTabs", QStringLiteral("Visible tabs"), true);
    // All three are made checkable here. The two visibility handlers set their own check mark from
    // the setting after toggling it.
    for (QAction* a : {miVisibleWS, miVisibleTabs, miShowRuler}) a->setCheckable(true);
    QObject::connect(miVisibleWS, &QAction::triggered, &window_, [this] { mmVisibleWS1Click(miVisibleWS); });
    QObject::connect(miVisibleTabs, &QAction::triggered, &window_, [this] { mmVisibleTabsClick(miVisibleTabs); });

    QMenu* options = named(bar->addMenu(QStringLiteral("&Options")), "Options1");
    menuItem(options, "Settings1", QStringLiteral("Settings..."));
    menuItem(options, "mmIgnoreWS1", QStringLiteral("Ignore all white spaces"));
    menuItem(options, "mmIgnoreCase1", QStringLiteral("Ignore character case"));
    menuItem(options, "mmIgnoreEmptyLines1", QStringLiteral("Ignore empty lines"));

    QMenu* help = named(bar->addMenu(QStringLiteral("&Help")), "Help1");
    // Help: F1 and the Help menu open the start page.
    QAction* help2 = menuItem(help, "Help2", QStringLiteral("Help"), true);
    help2->setShortcut(Qt::Key_F1);
    QObject::connect(help2, &QAction::triggered, &window_, [this] { menuCommands_.pmHelp1Click(&window_); });
    // The help desk and the web site are not offered on this platform.
    menuItem(help, "TandexHelpDesk1", QStringLiteral("Tandex HelpDesk"));
    menuItem(help, "TandexWebsite1", QStringLiteral("Tandex Website"));
    menuItem(help, "CheckforUpdates1", QStringLiteral("Check for Updates"));
    menuItem(help, "About1", QStringLiteral("About Tandex"));
    // The three menus that would show nothing yet stay out of the bar.
    for (QMenu* m : {edit, search, options}) m->menuAction()->setVisible(false);

    // Each of these four File items gets a new submenu of its own, filled from the matching popup
    // by CopyPopupMenuItems. The pairs in copies decide which popup feeds which item.
    pmOpenFileLeft = named(new QMenu(&window_), "pmOpenFileLeft");
    pmOpenFileRight = named(new QMenu(&window_), "pmOpenFileRight");
    pmSaveFileLeft = named(new QMenu(&window_), "pmSaveFileLeft");
    pmSaveFileRight = named(new QMenu(&window_), "pmSaveFileRight");
    const std::pair<QAction*, QMenu*> copies[] = {
        {loadLeft, pmOpenFileLeft}, {loadRight, pmOpenFileRight}, {saveLeftAs, pmSaveFileLeft},
        {saveRightAs, pmSaveFileRight}};
    for (const auto& [item, popup] : copies) {
        auto* sub = new QMenu(&window_);
        CopyPopupMenuItems(sub, popup);
        item->setMenu(sub);
    }
    // Created with its title but not attached to any menu in this method.
    pmTreatfileAs = named(new QMenu(QStringLiteral("Treat file as"), &window_), "pmTreatfileAs");
}

// ---- switches ---------------------------------------------------------------

void TMenusToolbar::mmVisibleTabsClick(QObject*) {
    // Flips the global setting, then sets the check mark from the new value so the two cannot
    // disagree, then repaints the panes.
    config::AppSettings().TEVisibleTAB = !config::AppSettings().TEVisibleTAB;
    miVisibleTabs->setChecked(config::AppSettings().TEVisibleTAB);
    repaint_.invalidatePanes(true);
}

void TMenusToolbar::mmVisibleWS1Click(QObject*) {
    // Same pattern as the tabs switch, for the white-space setting.
    config::AppSettings().TEVisibleWS = !config::AppSettings().TEVisibleWS;
    miVisibleWS->setChecked(config::AppSettings().TEVisibleWS);
    repaint_.invalidatePanes(true);
}

void TMenusToolbar::pmShowSettingsButton1Click(QObject* sender) {
    auto& s = config::AppSettings();
    // Only a non-null sender toggles the setting. A null sender just reapplies the stored value to
    // the Settings button and its separator.
    if (sender) s.GSVSettings = !s.GSVSettings;
    TB_SETINGS->setVisible(s.GSVSettings);
    TB_Sep1->setVisible(s.GSVSettings);
    // Refreshes the controls after the toolbar's visible buttons change. The layout request this
    // causes also reaches the title follower.
    controls_.updateControls();
}

void TMenusToolbar::pmButtonMenuPopup(QObject*) {
    pmShowSettingsButton1->setChecked(config::AppSettings().GSVSettings);
}

// ---- the menus' rules -------------------------------------------------------

void TMenusToolbar::createStateMenus() {
    // The filter drop-down has seven entries. Entry f takes its caption from captions[f], its
    // object name from kFilterItemNames[f], and f itself as its "Tag", so the two tables must stay
    // in the same order.
    pmDiffView = new QMenu(&window_);
    pmDiffView->setObjectName(QStringLiteral("pmDiffView"));
    static const char* captions[] = {"all", "equal", "dif + orph", "dif only", "orphan", "h diff", "h orph"};
    for (int f = 0; f < 7; ++f) {
        QAction* item = pmDiffView->addAction(QLatin1String(captions[f]));
        item->setObjectName(kFilterItemNames[size_t(f)]);
        item->setProperty("Tag", f);
    }
    pmCloseView = new QAction(QStringLiteral("Close \"Text Compare\" view"), &window_);
    pmCloseView->setObjectName(QStringLiteral("pmCloseView"));
    // Just before handing over to fbCloseTabClick, stores the number of the tab current at that
    // moment in the action's "Tag".
    QObject::connect(pmCloseView, &QAction::triggered, &window_, [this] {
        pmCloseView->setProperty("Tag", engine::fccTabs().CurrentTab);
        peers_.tabs.fbCloseTabClick(pmCloseView);
    });
    // Each of these five menus runs its rules through menuPopup just before it opens. Help is not
    // among them; it gets its own aboutToShow handler in createViewCommands. These lookups need
    // createMenus to have run first.
    for (const char* name : {"File1", "Edit1", "Navigation1", "mmVisibleTabs1", "Options1"}) {
        QMenu* menu = NamedMenu(window_, QLatin1String(name));
        QObject::connect(menu, &QMenu::aboutToShow, &window_, [this, menu] { menuPopup(menu); });
    }
    commands_.restoreEditShortcuts();
}

// Gathers, at the moment a menu opens, every value the menu rules use, so menuState can work from
// the menu's name plus this one value.
TMenuSnapshot TMenusToolbar::menuSnapshot() const {
    const auto& s = config::AppSettings();
    const auto& stores = shown_.Document();
    TMenuSnapshot m;
    m.viewType = mode_.Type();
    // hasRows is true when the current view type has at least one row.
    m.hasRows = peers_.tabs.viewRowCount(m.viewType) > 0;
    m.singlePaneView = stores.SinglePaneView != 0;
    m.lineCounts = stores.LineCount;
    QWidget* focus = QApplication::focusWidget();
    // detailsFocus is true only when keyboard focus is on one of the two eLine edits.
    m.detailsFocus = focus && (focus == c_.eLine1 || focus == c_.eLine2);
    // The selection is counted with the folder flag set only in the folder view.
    m.selectionExists = shown_.Rows().SelectedCount(m.viewType == vtFolder) > 0;
    // Undo availability is checked for the active pane of the current view.
    m.activeUndo = shown_.UndoStack().HasUndo(paneState_.getActivePane(m.viewType));
    m.searchTextExists = !peers_.search.LastSearchText().isEmpty();
    const QClipboard* clipboard = QApplication::clipboard();
    // True only when the clipboard exists and holds non-empty text.
    m.clipboardText = clipboard && !clipboard->text().isEmpty();
    m.selectAllEnabled = c_.fbLSelAll->Enabled() || c_.fbRSelAll->Enabled();
    m.selectNewEnabled = c_.fbLSelNew->Enabled() || c_.fbRSelNew->Enabled();
    m.lineNumbers = s.GSLineNr;
    m.diffBar = s.GSShowDiffBar;
    m.statusBar = s.GSStaDisp;
    m.detailPanel = s.GSDetailPanel;
    m.visibleWS = s.TEVisibleWS;
    m.visibleTabs = s.TEVisibleTAB;
    m.ignoreAllBlanks = s.TCIgnAllBl;
    m.ignoreCase = s.TCIgnCase;
    m.ignoreEmptyLines = s.TCIgnEmptyLn;
    return m;
}

void TMenusToolbar::menuPopup(QMenu* menu) {
    if (!menu) return;
    // A null menu is ignored. Otherwise the state for that menu's name is computed from a fresh
    // snapshot and applied to the controls.
    controls_.applyControlState(menuState(menu->objectName(), menuSnapshot()));
}

// ---- wiring the commands ----------------------------------------------------

void TMenusToolbar::createViewCommands() {
    // The window's own commands or the selection commands' part.
    auto wire = [this](QAction* action, auto handler) {
        action->setProperty("Built", true);
        action->setVisible(true);
        QObject::connect(action, &QAction::triggered, &window_, [this, action, handler] {
            if constexpr (std::is_invocable_v<decltype(handler), TSelectCommands*, QObject*>)
                (peers_.select.*handler)(action);
            else
                (menuCommands_.*handler)(action);
        });
    };
    // Looks an item up by the object name it was given in createMenus, so the strings must match
    // exactly.
    auto item = [this](const char* name) { return NamedAction(window_, QLatin1String(name)); };

    // Edit: the selection commands, each "in left pane" and "in right pane".
    {
        QAction* all = item("Selectalllines1");
        // The parent item is marked built and shown but is not connected itself; its left and
        // right submenu entries carry the commands.
        auto [l, r] = paneItems(&window_, all, "pmInLeftPane1", "pmInRightPane1");
        wire(l, &TSelectCommands::SelectLeftAllClick);
        wire(r, &TSelectCommands::SelectRightAllClick);
        all->setProperty("Built", true);
        all->setVisible(true);
    }
    {
        QAction* newer = item("SelectAllNewer");
        auto [l, r] = paneItems(&window_, newer, "pmNewerLeft1", "pmNewerRight1");
        wire(l, &TSelectCommands::SelectAllNewerLClick);
        wire(r, &TSelectCommands::SelectAllNewerRClick);
        newer->setProperty("Built", true);
        newer->setVisible(true);
    }
    {
        QAction* orphans = item("SelectAllOrphans");
        auto [l, r] = paneItems(&window_, orphans, "pmOrphansLeft1", "pmOrphansRight1");
        wire(l, &TSelectCommands::SelectOrphansLeftClick);
        wire(r, &TSelectCommands::SelectOrphansRightClick);
        orphans->setProperty("Built", true);
        orphans->setVisible(true);
    }
    wire(item("InvertSelection"), &TSelectCommands::InvertSelectionClick);
    // The pane's select buttons call the same selection handlers as the Edit menu's left and right
    // entries.
    c_.fbLSelAll->OnClick = [this](QObject* sender) { peers_.select.SelectLeftAllClick(sender); };
    c_.fbRSelAll->OnClick = [this](QObject* sender) { peers_.select.SelectRightAllClick(sender); };
    c_.fbLSelNew->OnClick = [this](QObject* sender) { peers_.select.SelectAllNewerLClick(sender); };
    c_.fbRSelNew->OnClick = [this](QObject* sender) { peers_.select.SelectAllNewerRClick(sender); };

    // Search: the difference commands and go to line are there already.
    // The difference keys belong to the window's key table, which also
    // decides when they act: the menu only names them (the key handling
    // writes the names, once).
    for (const char* name :
         {"FirstDifference1", "PrevDifference1", "NextDifference1", "LastDifference1", "GotoLine1"}) {
        QAction* a = item(name);
        a->setProperty("Built", true);
        a->setVisible(true);
    }
    // Ctrl+G is set only on Go to Line; the difference items keep the shortcuts given in
    // createMenus.
    item("GotoLine1")->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));

    // View
    wire(item("ScreenFont1"), &TMenuCommands::mmScreenFont1Click);
    wire(item("PrinterFont1"), &TMenuCommands::mmPrinterFont1Click);
    wire(item("mmCenter1"), &TMenuCommands::mmCenter1Click);
    // F2 centers the splitter.
    item("mmCenter1")->setShortcut(Qt::Key_F2);
    wire(item("LineNumbers1"), &TMenuCommands::mmShowLN1Click);
    wire(item("Thumbnailbar1"), &TMenuCommands::mmShowThumbnailBar1Click);
    // The View menu's "Details panel" item carries the menu rules' name.
    miShowRuler->setObjectName(QStringLiteral("mmDetailsPanel1"));
    wire(miShowRuler, &TMenuCommands::mmShowDetailsPanel1Click);
    wire(item("Statusbar1"), &TMenuCommands::mmShowStatusBar1Click);
    // These three are made checkable here; the three in the loop at the end of createMenus already
    // were.
    for (const char* name : {"LineNumbers1", "Thumbnailbar1", "Statusbar1"}) item(name)->setCheckable(true);
    wire(item("mmColors1"), &TMenuCommands::mmColors1Click);

    // Options
    wire(item("Settings1"), &TMenuCommands::BB_SETINGSClick);
    // Ctrl+S opens Settings.
    item("Settings1")->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    wire(item("mmIgnoreWS1"), &TMenuCommands::mmIgnoreWS1Click);
    wire(item("mmIgnoreCase1"), &TMenuCommands::mmIgnoreCase1Click);
    wire(item("mmIgnoreEmptyLines1"), &TMenuCommands::mmIgnoreEmptyLines1Click);
    for (const char* name : {"mmIgnoreWS1", "mmIgnoreCase1", "mmIgnoreEmptyLines1"}) item(name)->setCheckable(true);

    // Help
    wire(item("About1"), &TMenuCommands::AboutClick);
    wire(item("CheckforUpdates1"), &TMenuCommands::CheckforUpdates1Click);
    // Each time the Help menu opens, Info1Click runs first.
    QObject::connect(NamedMenu(window_, QStringLiteral("Help1")), &QMenu::aboutToShow, &window_,
                     [this] { menuCommands_.Info1Click(&window_); });

    // Toolbar
    QObject::connect(TB_VIEWMODE, &QAction::triggered, &window_,
                     [this] { menuCommands_.BB_VIEWMODEClick(TB_VIEWMODE); });
    QObject::connect(TB_FILTER, &QAction::triggered, &window_, [this] { menuCommands_.TB_FILTERClick(TB_FILTER); });
    QObject::connect(TB_SETINGS, &QAction::triggered, &window_, [this] { menuCommands_.BB_SETINGSClick(TB_SETINGS); });
    // pmDiffView is created in createStateMenus, so that method must run before this one.
    // MenuButtonPopup splits the filter button: clicking its face triggers TB_FILTER, and its
    // arrow opens the filter drop-down.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(TB_FILTER))) {
        button->setMenu(pmDiffView);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // The drop-down is refreshed as it opens. Each of its seven entries then calls pmDV_Click with
    // itself as the sender.
    QObject::connect(pmDiffView, &QMenu::aboutToShow, &window_, [this] { menuCommands_.pmDiffViewPopup(pmDiffView); });
    for (QAction* a : pmDiffView->actions())
        QObject::connect(a, &QAction::triggered, &window_, [this, a] { menuCommands_.pmDV_Click(a); });

    // Brings back the three menus createMenus hid, now that their items are wired.
    for (const char* name : {"Edit1", "Navigation1", "Options1"})
        NamedMenu(window_, QLatin1String(name))->menuAction()->setVisible(true);
    menuCommands_.showCommandWindowItems();
    // showCommandWindowItems runs once now and again whenever View, Options or Help opens. Qt
    // calls slots in connection order, so for View and Options this runs after menuPopup when
    // createStateMenus was called first.
    for (const char* name : {"mmVisibleTabs1", "Options1", "Help1"})
        QObject::connect(NamedMenu(window_, QLatin1String(name)), &QMenu::aboutToShow, &window_,
                         [this] { menuCommands_.showCommandWindowItems(); });
    // createSplitterDrag is the last setup step.
    menuCommands_.createSplitterDrag();
}

}  // namespace tandex::ui
