#pragma once
// The main window's folder view: the folder rows' painter and header, the
// row menus and the commands on the rows (tree, file pairs, compare-to,
// copy and delete) and the marks the copy, delete and save operations
// leave on the rows. The window owns it and shows it in its row area.

#include <QString>
#include <QtGlobal>

#include "access/access_types.h"
#include "folder_menus.h"
#include "row_paint.h"

#include "window_services.h"

class QAction;
class QHeaderView;
class QMenu;
class QObject;
class QPainter;
class QRect;
class QScrollBar;
class QWidget;

namespace tandex::ui {

class TImageView;
class TMenusToolbar;
class TNavigation;
class TPaneMouse;
class TPaneView;
class TPrintCommands;
class TSelectCommands;
class TTextPairView;
class TToolImages;
class TViewMode;
class TViewTabs;

// The peers the folder view calls or reads.
struct TFolderViewPeers {
    TPaneView& panes;
    TNavigation& nav;
    TPaneMouse& mouse;
    TTextPairView& textView;
    TViewTabs& tabs;
    TPrintCommands& print;
    TSelectCommands& select;
    TToolImages& toolImages;
    TImageView& images;
    TMenusToolbar& menus;
};

// What the folder view asks of the window.
struct TFolderViewServices {
    TPaneState& paneState;
    TWindowLayout& layout;
    TWindowControls& controls;
    TFolderRunStart& runs;
    TFileCommands& files;
};

// The window's controls the folder view reads: the comparison area, the
// column header and the horizontal scroll bar.
struct TFolderViewControls {
    QWidget* Client = nullptr;
    QHeaderView* HC1 = nullptr;
    QScrollBar* hScrollBar = nullptr;
};

class TFolderView {
public:
    TFolderView(QWidget& window, TFolderViewPeers peers, const TViewMode& mode, TShownDocument shown,
                TFolderViewServices services)
        : window_(window), peers_(peers), mode_(mode), shown_(shown), paneState_(services.paneState),
          layout_(services.layout), controls_(services.controls), runs_(services.runs), files_(services.files) {}
    // The controls it reads, once the window has made them.
    void useControls(const TFolderViewControls& controls) { c_ = controls; }

    // The folder view's header sections and their hints.
    void HC1DrawSection(QPainter& painter, int section, const QRect& rect, bool pressed);
    void HC1MouseMove(int x);
    // The icon role a folder row shows in a pane.
    int folderRowIconRole(int pane, int row, bool placeholder) const;
    // A folder comparison fills the stores: the panes paint nothing.
    bool folderCompareRunning() const;

    // The folder view's tree commands (folder_view_tree.cpp).
    void pmOpenAllFoldersClick(QObject* sender);
    void pmOpenAllSubFoldersClick(QObject* sender);
    void pmCloseAllFoldersClick(QObject* sender);
    void pmCloseAllSubFoldersClick(QObject* sender);
    // The folder view's file pairs (folder_view_files.cpp): a row's
    // entries become the panes' folders and names (a negative row names
    // the entry -row), Enter and the double click open the pair, and the
    // next and previous file commands step through the pairs.
    void setPaneFromRow(int row, int side, int pane);
    void setPanePair(int leftRow, int rightRow, int rightSide, int leftSide);
    void setPanePairFromRow(int row);
    void pmCompareFilesClick(QObject* sender);
    // Compare-to: the caret row's entry is compared with the next row
    // clicked, as files (kind 0) or as archives or folders (kind 1).
    void pmCompareFileTo1Click(QObject* sender);
    void pmCompareArchiveTo1Click(QObject* sender);
    // Pairs the source entry (negated) with the target row's entry in the
    // panes for the comparison that follows.
    void compareToAction(int negatedSourceEntry, int targetRow, int sourcePane, int targetPane);
    // The caret row's archive pair compared as folders.
    void pmCompareArchivesClick(QObject* sender);
    // Extracts an archive nested in an archive to the temporary folder;
    // path becomes the local copy. False when the user declined or it failed.
    bool extractNestedArchive(int pane, QString& path);
    void stepFile(bool forward);
    void TB_NEXTFILEClick(QObject* sender);
    void TB_PREVFILEClick(QObject* sender);
    void pmSelectAllInFolderAndSubfolders1Click(QObject* sender);
    int FolderListPos() const { return folderListPos_; }
    void enableFolderMenus();
    QAction *pmOpenAllFolders1 = nullptr, *pmCloseAllFolders1 = nullptr;
    void copySelectedFiles();

    // The folder view's row menus (folder_view_menus.cpp).
    QMenu *pmFolder = nullptr, *pmFile = nullptr;
    QAction *pmCopyFolder = nullptr, *pmCompareFolderTo1 = nullptr, *pmDeleteFolder = nullptr,
            *pmFolderProperties = nullptr, *pmExploreFolder = nullptr, *pmCloseFolderCompareView1 = nullptr,
            *pmCompareFiles = nullptr, *pmCompareFileTo1 = nullptr, *pmCompareArchives = nullptr,
            *pmCompareArchiveTo1 = nullptr, *pmBrowseArchive1 = nullptr, *pmCopyFile = nullptr,
            *pmDeleteFile = nullptr, *pmOpeninexternalEditor11 = nullptr, *pmOpeninexternalEditor12 = nullptr,
            *pmOpenWithApp1 = nullptr, *pmFileProperties = nullptr, *pmExploreFile = nullptr,
            *pmCloseFolderCompareView = nullptr;
    // Printing from the folder rows: the active pane, or the selected rows
    // (1 on pmFolder, 2 on pmFile).
    QAction *pmPrintPane1 = nullptr, *pmPrintPane2 = nullptr, *pmPrintSelection1 = nullptr,
            *pmPrintSelection2 = nullptr;
    TFolderMenuSnapshot folderMenuSnapshot() const;
    // The copy engine and the delete list report each finished entry
    // (folder_view_marks.cpp); a row below 0 ends the run: the
    // pane headers take the sizes and times the operation left.
    void markEntryCopied(int row, int sourcePane);
    void markEntryDeleted(int row, int pane);
    // The pane headers' sizes summed again from the rows, and the local
    // roots' times read again.
    void refreshFolderHeaders();
    // A save wrote the file at location: the folder rows showing it take
    // its size, time and attributes (written, or read back when null) and
    // the verdict the comparison would now give their pair.
    void markFileWritten(const QString& location, const access::TFZFileInfo* written = nullptr);
    // Marks a row differing with result kind, or clears a mark of that very
    // kind, and counts it (1 attributes, 3 time, 4 names).
    void markFolderRowResult(int kind, int row, bool differs, bool allowed);
    // Deletes the selected entries of the active folder pane through the
    // delete list (TB_DELETE, pmDeleteFolder, pmDeleteFile).
    void TB_DELETEClick(QObject* sender);

    void createFolderTreeCommands();
    void createFolderMenus();
    void buildFolderContextMenu();
    void folderDoubleClick();
    bool folderPickAccepts(int pane, int row) const;
    void completeFolderPick(int targetPane, int targetRow);
    // A pane whose path runs into an archive inside an archive gets the
    // extracted inner archive; false when that failed.
    bool nestedArchiveCheck(int pane);
    // The folder view's row painter (folder_view_paint.cpp).
    void paintFolderRow(QPainter& painter, int row, int y, const TRowLook& look);
    void paintFolderSeparators(QPainter& painter);
    void paintTreeLines(QPainter& painter, int row, int y);
    // After expanding or collapsing all folders: the caret on the entry
    // (keepCaretOnEntry), every read-out and the selection on its row.
    void keepCurrentFolderEntry(int entry);
    // BB_VIEWMODEClick in the folder view: tree to list and back.
    void switchFolderViewMode();

private:
    struct TFolderRowPaint {
        int row = 0, y = 0;
        TRowLook look;
        QString texts[3];           // per pane; a placeholder shows empty
        bool placeholder[3] = {};
    };
    TCellChoice folderCellChoice(int pane, const TFolderRowPaint& p) const;
    void paintFolderCells(QPainter& painter, const TFolderRowPaint& p, int indent);
    void paintCharDiffCells(QPainter& painter, const TFolderRowPaint& p, const QString& left, const QString& right,
                            int xLeft, int xRight, bool fromFirstVisible, int visibleLeft, int visibleRight,
                            int infoWidth);
    void paintInfoColumns(QPainter& painter, const TFolderRowPaint& p);
    void paintFolderIcons(QPainter& painter, const TFolderRowPaint& p, int depth);
    bool folderTreeCommandAllowed() const;
    // Moves the folder tab's difference count and the folder window's with it.
    void changeFolderDiffCount(int delta);

    QWidget& window_;
    TFolderViewPeers peers_;
    const TViewMode& mode_;
    TShownDocument shown_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TWindowControls& controls_;
    TFolderRunStart& runs_;
    TFileCommands& files_;
    TFolderViewControls c_;
    int folderListPos_ = -1;
    // A step request while a step loads is dropped.
    bool stepBusy_ = false;
};

}  // namespace tandex::ui
