// The folder view's row menus: pmFolder for a folder row under the caret,
// pmFile for a file row. Their rules live in folder_menus.cpp; here the
// items are made, wired to their commands and given the rules' states
// when a right click opens them.

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <type_traits>

#include "access/archive_paths.h"
#include "command_windows.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "folder_menus.h"
#include "folder_view_seam.h"
#include "folder_view.h"
#include "image_view.h"
#include "menus_toolbar.h"
#include "navigation.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "print_commands.h"
#include "select_commands.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "print_seams.h"

namespace tandex::ui {

namespace {

// Builds the folder view's two row menus, one for folder rows and one for file rows, and shows the
// right one on a right click. createFolderMenus makes every item once through a local helper that
// names it, stores in its "Built" property whether its command is available, and routes its
// triggered signal to a member of the view, a member of TFileCommands, or a callable of another
// part. On each right click, buildFolderContextMenu selects the caret row if needed, takes a
// snapshot with folderMenuSnapshot, and feeds it to the folder or file rules. It then sets icons
// and tags and pops the menu up at the mouse-down point. The constants are the Tag values of the
// three items that share one external-program handler.
constexpr int kProgram1 = 1, kProgram2 = 2, kAssociatedApp = 3;

}  // namespace

// Must run before buildFolderContextMenu, which uses pmFolder, pmFile, pmBrowseArchive1 and the
// print and close items without checking for null; pmOpenAllFolders1 and pmCloseAllFolders1 are
// only added here, so they must already exist.
void TFolderView::createFolderMenus() {
    // The menu the item helper appends to; it is switched from pmFolder to pmFile between the two
    // blocks, so each item lands in the menu assigned last.
    QMenu* menu = nullptr;
    // built false: the command comes later; its item stays hidden until then.
    auto item = [this, &menu](const char* name, const QString& caption, bool built, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setProperty("Built", built);
        action->setVisible(built);
        // window_ is the connection's context object, so the slot stops being called once the
        // window is destroyed; the captured action is passed on as the sender, which lets shared
        // handlers tell their items apart.
        QObject::connect(action, &QAction::triggered, &window_, [this, action, handler] {
            // The view's own commands, the window's, or a callable of another part.
            if constexpr (std::is_invocable_v<decltype(handler), TFolderView*, QObject*>)
                (this->*handler)(action);
            else if constexpr (std::is_invocable_v<decltype(handler), TFileCommands*, QObject*>)
                (files_.*handler)(action);
            else
                handler(action);
        });
        return action;
    };

    pmFolder = menu = new QMenu(&window_);
    pmFolder->setObjectName(QStringLiteral("pmFolder"));
    // Copying and deleting arrive with the copy window and the delete list.
    pmCopyFolder = item("pmCopyFolder", QStringLiteral("Copy..."), true, &TFileCommands::BB_COPYTOClick);
    pmCompareFolderTo1 = item("pmCompareFolderTo1", QStringLiteral("Compare folder To..."), true,
                              &TFolderView::pmCompareArchiveTo1Click);
    pmDeleteFolder = item("pmDeleteFolder", QStringLiteral("Delete..."), true, &TFolderView::TB_DELETEClick);
    pmFolder->addSeparator();
    // Handlers of other parts go through lambdas, because the two member-pointer branches of the
    // dispatcher only match members of TFolderView or TFileCommands.
    item("Selectallfilesinthisfolder1", QStringLiteral("Select all files in this folder"), true,
         [this](QObject* sender) { peers_.select.Selectallfilesinthisfolder1Click(sender); });
    item("pmSelectAllInFolderAndSubfolders1", QStringLiteral("Select all files in this folder and its subfolders"),
         true, &TFolderView::pmSelectAllInFolderAndSubfolders1Click);
    pmFolder->addSeparator();
    item("pmOpenAllSubFolders", QStringLiteral("Expand this folder and all its subfolders"), true,
         &TFolderView::pmOpenAllSubFoldersClick);
    item("pmCloseAllSubFolders", QStringLiteral("Collapse this folder and all its subfolders"), true,
         &TFolderView::pmCloseAllSubFoldersClick);
    item("pmOpenAllFolders", QStringLiteral("Expand all folders"), true, &TFolderView::pmOpenAllFoldersClick);
    item("pmCloseAllFolders", QStringLiteral("Collapse all folders"), true, &TFolderView::pmCloseAllFoldersClick);
    pmFolder->addSeparator();
    pmFolderProperties = item("pmFolderProperties", QStringLiteral("Properties..."), true,
                              &TFileCommands::pmFilePropertiesClick);
    pmExploreFolder = item("pmExploreFolder", QStringLiteral("Locate folder in Explorer"), true,
                           &TFileCommands::pmExploreFolderClick);
    pmFolder->addSeparator();
    // Shown while there is a report window to print with.
    pmPrintPane1 = item("pmPrintPane1", QStringLiteral("PrintPreview && Print this pane..."), false,
                        [this](QObject* sender) { peers_.print.mPrintClick(sender); });
    pmPrintSelection1 = item("pmPrintSelection1", QStringLiteral("PrintPreview && Print selection..."), false,
                             [this](QObject* sender) { peers_.print.mPrintClick(sender); });
    pmFolder->addSeparator();
    pmCloseFolderCompareView1 = item("pmCloseFolderCompareView1", QStringLiteral("Close \"Folder Compare\" view"), true,
                                     [this](QObject* sender) { peers_.tabs.fbCloseTabClick(sender); });

    pmFile = menu = new QMenu(&window_);
    pmFile->setObjectName(QStringLiteral("pmFile"));
    pmCompareFiles = item("pmCompareFiles", QStringLiteral("Compare file pairs"), true, &TFolderView::pmCompareFilesClick);
    pmCompareFileTo1 = item("pmCompareFileTo1", QStringLiteral("Compare file To..."), true,
                            &TFolderView::pmCompareFileTo1Click);
    pmCompareArchives = item("pmCompareArchives", QStringLiteral("Compare archive pairs"), true,
                             &TFolderView::pmCompareArchivesClick);
    pmCompareArchiveTo1 = item("pmCompareArchiveTo1", QStringLiteral("Compare archive To..."), true,
                               &TFolderView::pmCompareArchiveTo1Click);
    // Shown while there is a browser (the menu's rule enables it).
    pmBrowseArchive1 = item("pmBrowseArchive1", QStringLiteral("Browse archive..."), false,
                            [this](QObject* sender) { peers_.textView.pmLoadFileLeftClick(sender); });
    // Tag 5 travels with this action, which pmLoadFileLeftClick receives as its sender.
    pmBrowseArchive1->setProperty("Tag", 5);
    pmFile->addSeparator();
    pmCopyFile = item("pmCopyFile", QStringLiteral("Copy..."), true, &TFileCommands::BB_COPYTOClick);
    pmDeleteFile = item("pmDeleteFile", QStringLiteral("Delete..."), true, &TFolderView::TB_DELETEClick);
    pmFile->addSeparator();
    // The external programs show once the launcher is installed.
    pmOpeninexternalEditor11 = item("pmOpeninexternalEditor11", QStringLiteral("Open in external program 1"), false,
                                    &TFileCommands::pmOpeninexternalEditor11Click);
    pmOpeninexternalEditor12 = item("pmOpeninexternalEditor12", QStringLiteral("Open in external program 2"), false,
                                    &TFileCommands::pmOpeninexternalEditor11Click);
    pmOpenWithApp1 = item("pmOpenWithApp1", QStringLiteral("Open file with associated application"), false,
                          &TFileCommands::pmOpeninexternalEditor11Click);
    // Their rule shows them with the launcher.
    for (QAction* a : {pmOpeninexternalEditor11, pmOpeninexternalEditor12, pmOpenWithApp1}) a->setProperty("Built", true);
    // All three items call pmOpeninexternalEditor11Click, and Tag is the only property set
    // differently on them (1, 2 or 3).
    pmOpeninexternalEditor11->setProperty("Tag", kProgram1);
    pmOpeninexternalEditor12->setProperty("Tag", kProgram2);
    pmOpenWithApp1->setProperty("Tag", kAssociatedApp);
    pmFile->addSeparator();
    // The same two QAction objects are added here as they are, so they can sit in another menu as
    // well and keep their own wiring.
    pmFile->addAction(pmOpenAllFolders1);
    pmFile->addAction(pmCloseAllFolders1);
    pmFile->addSeparator();
    pmFileProperties = item("pmFileProperties", QStringLiteral("Properties..."), true, &TFileCommands::pmFilePropertiesClick);
    pmExploreFile = item("pmExploreFile", QStringLiteral("Locate file in Explorer"), true,
                         &TFileCommands::pmExploreFolderClick);
    pmFile->addSeparator();
    pmPrintPane2 = item("pmPrintPane2", QStringLiteral("PrintPreview && Print this pane..."), false,
                        [this](QObject* sender) { peers_.print.mPrintClick(sender); });
    pmPrintSelection2 = item("pmPrintSelection2", QStringLiteral("PrintPreview && Print selection..."), false,
                             [this](QObject* sender) { peers_.print.mPrintClick(sender); });
    pmFile->addSeparator();
    pmCloseFolderCompareView = item("pmCloseFolderCompareView", QStringLiteral("Close \"Folder Compare\" view"), true,
                                    [this](QObject* sender) { peers_.tabs.fbCloseTabClick(sender); });

    // popup emits aboutToShow, so pmFilePopup runs after buildFolderContextMenu has applied its
    // states and just before the menu appears.
    for (QMenu* m : {pmFolder, pmFile})
        QObject::connect(m, &QMenu::aboutToShow, &window_, [this, m] { peers_.menus.pmFilePopup(m); });
}

// Gathers in one value all that the folder and file menu rules read, so FolderMenuState and
// FileMenuState work on this copy rather than on the live stores. files counts selected rows with
// the flag true, and all counts them with it false.
TFolderMenuSnapshot TFolderView::folderMenuSnapshot() const {
    const auto& st = shown_.Document();
    const auto& r = shown_.Rows();
    const auto& f = shown_.FolderRows();
    TFolderMenuSnapshot s;
    s.activePane = paneState_.getActivePane(vtFolder);
    s.files = r.SelectedCount(true);
    s.all = r.SelectedCount(false);
    s.treeView = config::AppSettings().FCTreeView;
    s.currentTab = engine::fccTabs().CurrentTab;
    s.launcher = commandWindows().Has(cwSharedServices);
    s.singlePaneView = mode_.SinglePane();
    // Captions are read only while the launcher window exists; they go to slots 1 and 2 to match
    // the program numbers, and slot 0 keeps its default.
    if (s.launcher)
        for (int n = 1; n <= 2; ++n) s.externalCaptions[size_t(n)] = commandWindows().ExternalViewerCaption(n);
    const int row = shown_.Editor().Caret.Row;
    // If the caret is off the folder rows, for example at -1 or at FolderRowCount, rowIsArchive
    // and rowOnBothSides keep their defaults.
    if (row >= 0 && row < f.FolderRowCount) {
        // The row's path is joined to the active pane's root before the archive test, so the test
        // sees the full path.
        s.rowIsArchive = access::FZIsArchiveFile(st.RootedPath(s.activePane, f.FolderRowPath(s.activePane, row)));
        s.rowOnBothSides = r.IsRowOnBothSides(row);
    }
    return s;
}

void TFolderView::buildFolderContextMenu() {
    auto& r = shown_.Rows();
    auto& ed = shown_.Editor();
    const int pane = paneState_.getActivePane(vtFolder);
    const int row = ed.Caret.Row;
    // With the caret outside the folder rows no menu opens.
    if (row < 0 || row >= shown_.FolderRows().FolderRowCount) return;
    // A right click on an unselected row first selects it (ClickShift decides whether the
    // selection is extended), then refreshes the selection and the controls. This must come before
    // the snapshot, so that the counts include that row.
    if (r.RowSelectionKind(pane, row) == 0) {
        peers_.textView.applySelection(peers_.mouse.ClickShift(), row);
        peers_.nav.refreshSelection();
        controls_.updateControls();
    }
    const TFolderMenuSnapshot s = folderMenuSnapshot();
    // A non-zero folder state marks a folder row and gets pmFolder; state 0 is a file row and gets
    // pmFile.
    const bool folderRow = shown_.FolderRows().RowFolderState(row) != 0;
    QMenu* menu = folderRow ? pmFolder : pmFile;
    // Asked at every right click, because the folder subsystem can install its browser after the
    // menus were built.
    pmBrowseArchive1->setProperty("Built", folderView().BrowserExists());
    const bool canPrint = report().CanPrint();
    // Without a report to print with, the items are also hidden outright; with one, only Built is
    // set, and the rule state applied next decides whether they show.
    for (QAction* a : {pmPrintPane1, pmPrintPane2, pmPrintSelection1, pmPrintSelection2}) {
        a->setProperty("Built", canPrint);
        if (!canPrint) a->setVisible(false);
    }
    controls_.applyControlState(folderRow ? FolderMenuState(s) : FileMenuState(s));
    // The icons follow the image indexes the rules gave.
    const QList<QImage>* icons = peers_.toolImages.ImageList(16);
    // Only the menu about to show gets icons; a missing 16-pixel list, or an index not below the
    // list's size, leaves the item's icon unchanged.
    for (QAction* a : menu->actions()) {
        const QVariant index = a->property("ImageIndex");
        if (index.isValid() && icons && index.toInt() < icons->size())
            a->setIcon(QIcon(QPixmap::fromImage(icons->at(index.toInt()))));
    }
    // Both close items carry the current tab number in Tag, so fbCloseTabClick gets it on its
    // sender whichever of the two menus was used.
    for (QAction* close : {pmCloseFolderCompareView, pmCloseFolderCompareView1}) close->setProperty("Tag", s.currentTab);
    // The mouse-down point is mapped from the client widget to screen coordinates and kept in
    // layout_ as well as used for the popup.
    layout_.MenuPopupPos() = c_.Client->mapToGlobal(peers_.mouse.MouseDownPoint());
    menu->popup(layout_.MenuPopupPos());
}

}  // namespace tandex::ui
