#pragma once
// The rows of the folder view. A folder comparison fills both panes'
// folder-entry stores in tree order (entry i of both panes is one row
// pair); the view shows them either as a tree that opens and closes folder
// by folder, or as a flat list of the files. The tree structure (Depth,
// Parent, FolderState) is read from the pane-1 entries, or from pane 2
// where pane 1 holds no entry; folder state, differs, has-next-sibling and
// result are written to both panes alike.
//
// Rows are inserted right behind the folder that opens and removed as the
// contiguous run of deeper rows behind the folder that closes, so the rows
// of a folder's visible subtree always follow it directly. The bulk
// operations (open all, open the differing, close all, open a subtree)
// rebuild the row map in one pass but give exactly the rows, states and
// has-next-sibling marks that opening or closing row by row would give.
//
// Every query answers rows outside the map and panes other than 1 and 2
// with 0, -1, false or an empty text.

#include "engine/pane_stores.h"

#include <QString>

#include <vector>

#include "config/core_api.h"

namespace tandex::engine {

// Status texts of the entries that are not there or could not be read.
QString FolderStatusText(int status);

// The information columns of an entry (flags: 1 size, 2 date and time,
// 4 attributes), as the flat folder view shows them in front of the path:
// the status text in their place for an entry that is not there or could
// not be read, nothing for an empty record.
QString FolderInfoText(const TFolderEntry& entry, int flags);
// FolderInfoText(entry, flags) added to text.
void AppendFolderInfoText(QString& text, const TFolderEntry& entry, int flags);

// A row's path split as a pane takes its file from the folder view: the
// folder with its "/", then the name. Only "/" parts a Linux path ("\" and
// ":" are name characters); a trailing "/" is no split point, nor is the
// root's own, and a path without one is all folder.
TANDEX_CORE_API void SplitFolderRowPath(const QString& path, QString& folder, QString& name);
// The same for rows taken one after another: folder is given the text of
// last where it is the same folder, else it becomes last, so that the rows
// of one folder share its text and no new one is made for each.
TANDEX_CORE_API void SplitFolderRowPath(const QString& path, QString& folder, QString& name,
                                        QString& last);

struct TDocumentView;

class FolderRows {
public:
    // Rows of the view's document.
    explicit FolderRows(TDocumentView& view);
    FolderRows(const FolderRows&) = delete;
    FolderRows& operator=(const FolderRows&) = delete;

    // Start-up state: no rows, selection on pane 1, no information columns.
    void InitFolderRows();
    // The document whose folder entries the rows show.
    PaneStores& Document() const;

    // ---- rows and tree ----
    TANDEX_CORE_API void RebuildFolderRows();
    bool PassesFolderViewFilter(int entry) const;
    // Inserts the entry behind the row at position and advances position;
    // refused when the map is full.
    void InsertFolderRow(int entry, int& position, int& count);
    void DeleteFolderRow(int& position, int& count);
    // count grows by the rows inserted and shrinks by the rows removed.
    void OpenFolderRows(int entry, int depth, int& position, int& count);
    void CloseFolderRows(int entry, int depth, int& position, int& count);
    // The rows inserted (positive) or removed (negative); 0 for a file.
    TANDEX_CORE_API int ToggleFolderRow(int row);
    TANDEX_CORE_API void CloseAllFolders();
    TANDEX_CORE_API void CloseFolderTree(int row);
    TANDEX_CORE_API void OpenAllFolders();
    TANDEX_CORE_API void OpenFolderTree(int row);
    TANDEX_CORE_API void OpenDifferentFolders();
    TANDEX_CORE_API void OpenFoldersToSelection();
    TANDEX_CORE_API void SelectFolderTree(int pane, int row);
    // The path of the nearest file entry above the row's entry; returns its
    // index, -1 (and an empty path) when there is none.
    TANDEX_CORE_API int PrevFileBeforeRow(int row, QString& path) const;
    // Walks down from the row to the next file row, opening closed folders
    // on the way; returns the row, -1 (and an empty path) when none.
    TANDEX_CORE_API int NextFileFromRow(int row, QString& path);
    int FolderRowState(int row) const;
    TANDEX_CORE_API int RowFolderState(int row) const;
    TANDEX_CORE_API int RowFolderDepth(int row) const;
    TANDEX_CORE_API int FolderRowEntry(int row) const;
    // The row that shows the entry, or else its nearest shown ancestor
    // (folded away in a closed folder, or left out by the view); -1 when
    // none of them is shown.
    TANDEX_CORE_API int FolderEntryRow(int entry) const;
    TANDEX_CORE_API int FolderEntryParent(int pane, int entry) const;

    // ---- differs and results ----
    TANDEX_CORE_API int SetFolderEntryDiffers(int entry, bool value);
    TANDEX_CORE_API void SetFolderRowDiffers(int row, bool value);
    TANDEX_CORE_API bool FolderRowDiffers(int row) const;
    TANDEX_CORE_API int FolderEntryResult(int entry) const;
    TANDEX_CORE_API void SetFolderEntryResult(int entry, quint8 value);

    // ---- selection ----
    TANDEX_CORE_API void SetFolderEntrySelected(int pane, int entry, bool value);
    TANDEX_CORE_API void SetFolderRowSelected(int pane, int row, bool value);
    TANDEX_CORE_API bool IsFolderRowSelected(int row) const;
    bool IsFolderEntrySelected(int entry) const;
    TANDEX_CORE_API void UnselectFolders(int pane);
    TANDEX_CORE_API void ClearFolderSelection();
    // Opens every folder first in the tree view; every entry is selected.
    void SelectAllFolderEntries(int pane);
    TANDEX_CORE_API int SelectedFolderEntryCount(bool filesOnly) const;
    TANDEX_CORE_API int FirstSelectedFolderRow() const;
    // 0 none, 1 a selected file, 2 a selected folder.
    TANDEX_CORE_API int FolderRowSelectionKind(int pane, int row) const;

    // ---- row values ----
    TANDEX_CORE_API int FolderRowStatus(int pane, int row) const;
    TANDEX_CORE_API TFileTime RowFileTime(int pane, int row) const;
    // How much of RowFileTime its listing gave (access::TFZTimeSpan).
    TANDEX_CORE_API quint8 RowTimeSpan(int pane, int row) const;
    TANDEX_CORE_API qint64 FolderRowSize(int pane, int row) const;
    qint64 FolderTreeSize(int pane, int entry) const;
    TANDEX_CORE_API QString FolderRowSizeText(int pane, int row) const;
    // RowFileTime's text, as much of it as the listing gave (a date alone).
    TANDEX_CORE_API QString FolderRowTimeText(int pane, int row) const;
    TANDEX_CORE_API qint64 FolderRowAttributes(int pane, int row) const;
    TANDEX_CORE_API int NewerSide(int row) const;
    // False when the row has no entry in the pane or the name is empty or
    // holds a "/" (it would change the entry's depth).
    TANDEX_CORE_API bool RenameFolderEntry(int pane, int row, const QString& name);

    // ---- texts ----
    TANDEX_CORE_API void UpdateInfoColumns();
    TANDEX_CORE_API QString FolderEntryInfoText(int pane, int entry) const;
    // The row's display text: the tree view's name and status text, or the
    // flat view's information text and path.
    QString FolderRowText(int pane, int row) const;
    TANDEX_CORE_API QString FolderRowPath(int pane, int row) const;
    TANDEX_CORE_API QString FolderEntryPath(int pane, int entry) const;

    // ---- swapping the panes ----
    TANDEX_CORE_API void SwapFileSides(bool withLines);
    TANDEX_CORE_API void SwapFolderSides();

    // Visible row -> entry index; its size is FolderRowCount.
    std::vector<int> FolderRowMap;
    int FolderRowCount = 0;
    quint8 TreeViewActive = 1;
    int FolderViewFilter = 0;
    int FolderSelectionSide = 1;
    quint8 CloseSubfoldersToo = 0;
    quint8 InfoColumnFlags = 0;
    int InfoColumnsWidth = 2;
    // Entries looked at by the walks that open folders: a count of work a
    // test can hold against the entries, where a time would flap on a
    // loaded machine.
    quint64 EntriesWalked = 0;
    // Entries the rebuild asked the view's filter about: a count of work
    // as above.
    quint64 EntriesFiltered = 0;

private:
    PaneStores& stores() const;
    // The entry the tree structure is read from.
    const TFolderEntry* treeEntry(int index) const;
    int depthOf(int index) const { return treeEntry(index)->Depth; }
    bool isFolder(int index) const { return treeEntry(index)->FolderState != 0; }
    bool entryDiffers(int index) const;
    const TFolderEntry* rowEntry(int pane, int row) const;
    void setFolderState(int index, quint8 state);
    void markNextSibling(int index);
    void setRowCount(int count);
    // The rows that OpenFolderRows inserts behind a folder, in order; before
    // is the entry in the row in front of the first of them.
    void collectOpenedRows(int folder, int depth, int before, std::vector<int>& out);
    // Walks the rows from a row on, opening every closed folder it meets
    // for which open says so (the rows it inserts are walked too), and
    // stops in front of the first row for which stop says so.
    template <class OpenTest, class StopTest>
    void openWhileWalking(int firstRow, OpenTest open, StopTest stop);

    TDocumentView& view_;
};

}  // namespace tandex::engine
