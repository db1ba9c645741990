/*
 * Keeps the rows of a two-pane folder comparison: FolderRowMap holds one entry index per row, and
 * that index picks the pair of entries at the same place in FolderEntries[1] and FolderEntries[2].
 * RebuildFolderRows fills the map from the stores, either with the top level of a tree or with the
 * files of a flat list, and passes each candidate through the view filter. Opening and closing
 * then inserts or erases rows behind a folder row, driven by FolderState (0 for rows taken as
 * files, 1 closed, 2 open), which is written to both sides so either side reads the same. The tree
 * walks, the folder sizes and the spread of differs marks all rely on a folder's descendants being
 * the deeper entries right behind it in the stores. Selection is kept per entry in the view's row
 * maps and belongs to one pane at a time; the remaining methods read row values and texts or swap
 * the two panes.
 */
#include "engine/folder_rows.h"

#include "engine/editor.h"
#include "engine/pane_listener.h"
#include "engine/rows.h"
#include "engine/undo_stack.h"

#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/num_format.h"
#include "engine/document_view.h"

#include <algorithm>
#include <utility>

namespace tandex::engine {

namespace {

// Width of the information text by InfoColumnFlags.
constexpr int kInfoColumnsWidths[8] = {2, 23, 23, 43, 8, 28, 28, 48};

// Statuses 0 and 6 are the ones FolderStatusText gives no text for; only these entries show size
// and attributes.
bool isPresent(const TFolderEntry* e) { return !e->Empty && (e->Status == 0 || e->Status == 6); }

// The last component of a stored path: split on "/" behind the masked
// prefix, which stays whole when no separator follows it.
QString lastComponent(const TFolderEntry* e) {
    const qsizetype slash = e->Path.lastIndexOf(u'/');
    // For example, "sub/dir/file.txt" with a PathMaskLength of 4 has its last slash at 7, so the
    // result is "file.txt"; with no slash at all, lastIndexOf gives -1 and the whole path is kept.
    return slash < e->PathMaskLength ? e->Path : e->Path.mid(slash + 1);
}

}  // namespace

// Codes 1 to 5 give a bracketed note with two leading spaces, so it can be appended straight after
// a name; every other code gives an empty string.
QString FolderStatusText(int status) {
    switch (status) {
    case 1: return QStringLiteral("  [Deleted]");
    case 2: return QStringLiteral("  [File not found]");
    case 3: return QStringLiteral("  [Path not found]");
    case 4: return QStringLiteral("  [File read error]");
    case 5: return QStringLiteral("  [File open error]");
    default: return {};
    }
}

namespace {
// The search starts one character before the end, so a trailing slash of a folder path is passed
// over: "a/b/" gives 1 and "a/b" gives 1 too; paths shorter than two characters give -1.
qsizetype folderRowCut(const QString& path) {
    return path.size() >= 2 ? path.lastIndexOf(u'/', path.size() - 2) : -1;
}
}  // namespace

void SplitFolderRowPath(const QString& path, QString& folder, QString& name) {
    const qsizetype cut = folderRowCut(path);
    // No slash, or only a leading one, leaves nothing to split: "/x" yields folder "/x" and an
    // empty name.
    if (cut < 1) {
        folder = path;
        name.clear();
        return;
    }
    // The slash stays with the folder: "a/b/" splits into "a/" and "b/".
    folder = path.left(cut + 1);
    name = path.mid(cut + 1);
}

void SplitFolderRowPath(const QString& path, QString& folder, QString& name, QString& last) {
    const qsizetype cut = folderRowCut(path);
    if (cut < 1) {
        SplitFolderRowPath(path, folder, name);
        return;
    }
    // When consecutive paths share a folder, the string already in last is reused instead of a new
    // copy being made; QString's implicit sharing lets every such row hold the same data.
    if (QStringView(path).left(cut + 1) != last) last = path.left(cut + 1);
    folder = last;
    name = path.mid(cut + 1);
}

// The view is held by reference and must outlive this object; all store access goes through it.
FolderRows::FolderRows(TDocumentView& view) : view_(view) { InitFolderRows(); }

PaneStores& FolderRows::stores() const { return view_.Document; }

PaneStores& FolderRows::Document() const { return view_.Document; }

// Releases the row map's memory and puts every setting back to its start: tree view on, no filter,
// selection on pane 1, no info columns, so the info width is the table's first value.
void FolderRows::InitFolderRows() {
    FolderRowMap.clear();
    FolderRowMap.shrink_to_fit();
    FolderRowCount = 0;
    TreeViewActive = 1;
    FolderViewFilter = 0;
    FolderSelectionSide = 1;
    CloseSubfoldersToo = 0;
    InfoColumnFlags = 0;
    InfoColumnsWidth = kInfoColumnsWidths[0];
}

// ---- helpers ----------------------------------------------------------------

const TFolderEntry* FolderRows::treeEntry(int index) const {
    // Tree fields such as depth, parent and folder state are read from the left entry, or from the
    // right one where the left side is empty.
    const auto& s = Document();
    const TFolderEntry* e = s.FolderEntries[1][index];
    return e->Empty ? s.FolderEntries[2][index] : e;
}

// An entry counts as differing when either side carries the mark.
bool FolderRows::entryDiffers(int index) const {
    return Document().FolderEntries[1][index]->Differs || Document().FolderEntries[2][index]->Differs;
}

// An invalid pane or a row outside the map yields EmptyFolderEntry() rather than an index into the
// stores, so callers can read fields of any row.
const TFolderEntry* FolderRows::rowEntry(int pane, int row) const {
    const int index = FolderRowEntry(row);
    if (!PaneStores::IsPane(pane) || index < 0) return EmptyFolderEntry();
    return Document().FolderEntries[size_t(pane)][index];
}

// Writes both non-empty sides, which keeps treeEntry's answer the same whichever side it reads.
void FolderRows::setFolderState(int index, quint8 state) {
    for (int pane = 1; pane <= 2; ++pane) {
        TFolderEntry* e = Document().FolderEntries[size_t(pane)][index];
        if (!e->Empty) e->FolderState = state;
    }
}

// Sibling marks are kept only in folder mode and, like the state, on both non-empty sides.
void FolderRows::markNextSibling(int index) {
    if (!Document().FolderMode) return;
    for (int pane = 1; pane <= 2; ++pane) {
        TFolderEntry* e = Document().FolderEntries[size_t(pane)][index];
        if (!e->Empty) e->HasNextSibling = 1;
    }
}

// Used to cut the map down after an in-place compaction; both the vector and the count change
// together.
void FolderRows::setRowCount(int count) {
    FolderRowMap.resize(size_t(count));
    FolderRowCount = count;
}

// ---- rows and tree ------------------------------------------------------------

void FolderRows::RebuildFolderRows() {
    auto& s = Document();
    // The tree or list choice is taken from the settings on each rebuild, not kept from an earlier
    // one.
    TreeViewActive = config::AppSettings().FCTreeView ? 1 : 0;
    FolderRowMap.clear();
    s.FolderCount = 0;
    const FolderEntryArray& left = s.FolderEntries[1];
    const FolderEntryArray& right = s.FolderEntries[2];
    const int count = s.FolderEntryCount;
    // Each record is a heap block of its own, apart from its neighbours:
    // over a large run the pass waits on memory, one miss after another,
    // unless the records a little ahead are asked for while this one is
    // looked at. The fields read here span the record's tail.
    constexpr int kAhead = 12;
    const auto ask = [](const TFolderEntry* e) {
        __builtin_prefetch(&e->Depth);
        __builtin_prefetch(&e->TimeSpan);
    };
    // Primes the first kAhead records of both sides before the main pass reads any of them.
    for (int i = 0; i < std::min(count, kAhead); ++i) {
        ask(left[i]);
        ask(right[i]);
    }
    for (int i = 0; i < count; ++i) {
        // From here on each step asks for the records kAhead places further on, as long as they
        // exist.
        if (i + kAhead < count) {
            ask(left[i + kAhead]);
            ask(right[i + kAhead]);
        }
        TFolderEntry* const pair[2] = {left[i], right[i]};
        // Only a mark that changes is written: a write of the value already
        // there still claims the page, and where the process has forked
        // (the platform's helpers start programs of their own) every first
        // write to a page since is a fault, for every entry of a large run.
        for (TFolderEntry* e : pair)
            if (!e->Empty && e->HasNextSibling) e->HasNextSibling = 0;
        // Sibling marks are cleared here and set again only as rows are inserted or opened.
        const TFolderEntry* tree = pair[0]->Empty ? pair[1] : pair[0];
        const bool folder = tree->FolderState != 0;
        if (folder) {
            ++s.FolderCount;
            // Every open folder is put back to closed on both sides, so after a rebuild no folder
            // shows its children and the tree state matches the rows just built.
            if (tree->FolderState == 2) setFolderState(i, 1);
        }
        // The tree starts with the top level closed, the list shows files:
        // the view's filter is asked only about the entries that could be rows.
        if (TreeViewActive ? tree->Depth != 0 : folder) continue;
        // EntriesFiltered counts filter calls and is not reset here, so it adds up over rebuilds.
        ++EntriesFiltered;
        if (PassesFolderViewFilter(i)) FolderRowMap.push_back(i);
    }
    // The count is set from the map, so the two agree before the line-number width is updated and
    // the listener is told.
    FolderRowCount = int(FolderRowMap.size());
    view_.RowMaps.UpdateLineNumberWidth(true);
    paneListener().folderRowsRebuilt();
}

bool FolderRows::PassesFolderViewFilter(int entry) const {
    const auto& s = Document();
    const int s1 = s.FolderEntries[1][entry]->Status;
    const int s2 = s.FolderEntries[2][entry]->Status;
    const bool differs = entryDiffers(entry);
    // Filter 0 or any unknown value shows everything. 1 hides differing non-folders and entries
    // with status 3 on either side; 2 keeps differing entries; 3 keeps differing ones with equal
    // statuses; 4 keeps differing ones whose left status is 6 or whose statuses differ; 5 hides
    // differing entries where both statuses are 0; 6 keeps equal statuses.
    switch (FolderViewFilter) {
    case 1: return !(differs && !isFolder(entry)) && s1 != 3 && s2 != 3;
    case 2: return differs;
    case 3: return differs && s1 == s2;
    case 4: return differs && (s1 == 6 || s1 != s2);
    case 5: return !differs || s1 != 0 || s2 != 0;
    case 6: return s1 == s2;
    default: return true;
    }
}

void FolderRows::InsertFolderRow(int entry, int& position, int& count) {
    // At kRowSlots rows the call does nothing, leaving position and count as they were.
    if (FolderRowCount >= kRowSlots) return;
    // The new row goes right after position: position 4 of 10 rows inserts at 5, and position -1
    // inserts at 0.
    const int at = std::clamp(position + 1, 0, FolderRowCount);
    if (at > 0) {
        const int before = FolderRowMap[size_t(at - 1)];
        // The row above gets a sibling mark only when it sits at the same depth as the new one.
        if (depthOf(before) == depthOf(entry)) markNextSibling(before);
    }
    FolderRowMap.insert(FolderRowMap.begin() + at, entry);
    ++FolderRowCount;
    // position ends on the new row and count grows by one, so repeated calls append rows in order.
    position = at;
    ++count;
}

void FolderRows::DeleteFolderRow(int& position, int& count) {
    // An out-of-range position is ignored; otherwise position stays and now points to the row that
    // followed.
    if (position < 0 || position >= FolderRowCount) return;
    FolderRowMap.erase(FolderRowMap.begin() + position);
    --FolderRowCount;
    --count;
}

void FolderRows::collectOpenedRows(int folder, int depth, int before, std::vector<int>& out) {
    const int entryCount = Document().FolderEntryCount;
    // The folder is marked open before the walk, even if none of its children pass the filter.
    setFolderState(folder, 2);
    // The depths of the walks in progress: an open folder among the rows
    // shows its own children right behind it, one level deeper.
    std::vector<int> levels{depth};
    int j = folder + 1;
    while (!levels.empty()) {
        const int level = levels.back();
        // Leaving a level does not advance j: the same entry is then checked against the level
        // below. For a folder at entry 10 with depth 1 asked, entries 11 (depth 1), 12 (open, 1),
        // 13 (2), 14 (1) and 15 (0) give 11, 12, 13, 14, and 15 ends the walk.
        if (j >= entryCount || depthOf(j) < level) {
            levels.pop_back();
            continue;
        }
        ++EntriesWalked;
        // Deeper entries that are not at the current level belong to closed or filtered-out
        // folders and are skipped.
        if (depthOf(j) == level && PassesFolderViewFilter(j)) {
            if (before >= 0 && depthOf(before) == level) markNextSibling(before);
            out.push_back(j);
            before = j;
            // An open child folder gets its own rows through a deeper level; a closed one shows as
            // a single row.
            if (treeEntry(j)->FolderState == 2) levels.push_back(level + 1);
        }
        ++j;
    }
}

void FolderRows::OpenFolderRows(int entry, int depth, int& position, int& count) {
    if (entry < 0 || entry >= Document().FolderEntryCount) return;
    const int at = std::clamp(position + 1, 0, FolderRowCount);
    std::vector<int> opened;
    // The row above the insertion point is passed as the previous sibling; for a folder opened at
    // its own row that is the folder itself, one level up, so it takes no mark.
    collectOpenedRows(entry, depth, at > 0 ? FolderRowMap[size_t(at - 1)] : -1, opened);
    const int room = kRowSlots - FolderRowCount;
    // Rows beyond the free slots are dropped, though the folder is still marked open.
    if (int(opened.size()) > room) opened.resize(size_t(std::max(0, room)));
    FolderRowMap.insert(FolderRowMap.begin() + at, opened.begin(), opened.end());
    FolderRowCount += int(opened.size());
    // position ends on the last inserted row: a folder at row 3 with three children fills rows 4
    // to 6, so position becomes 6 and count grows by 3; with no children it stays 3.
    position = at - 1 + int(opened.size());
    count += int(opened.size());
}

void FolderRows::CloseFolderRows(int entry, int depth, int& position, int& count) {
    if (entry < 0) return;
    setFolderState(entry, 1);
    // Rows after the folder row are removed while they are deeper than the folder, e.g. folder at
    // row 3, rows 4 to 6 deeper and row 7 not, removes three rows and takes 3 off count.
    const int first = std::max(0, position + 1);
    int end = first;
    for (; end < FolderRowCount; ++end) {
        const int e = FolderRowMap[size_t(end)];
        if (depthOf(e) < depth) break;
        // Without CloseSubfoldersToo an inner open folder keeps state 2, so reopening the outer
        // one shows it open again through collectOpenedRows.
        if (CloseSubfoldersToo && treeEntry(e)->FolderState == 2) setFolderState(e, 1);
    }
    if (end <= first) return;
    FolderRowMap.erase(FolderRowMap.begin() + first, FolderRowMap.begin() + end);
    FolderRowCount -= end - first;
    count -= end - first;
}

// Returns how many rows were added (positive) or removed (negative); a file row, an out-of-range
// row or an unknown state gives 0.
int FolderRows::ToggleFolderRow(int row) {
    const int entry = FolderRowEntry(row);
    if (entry < 0) return 0;
    int position = row;
    int count = 0;
    const int state = treeEntry(entry)->FolderState;
    if (state == 1)
        OpenFolderRows(entry, depthOf(entry) + 1, position, count);
    else if (state == 2)
        CloseFolderRows(entry, depthOf(entry) + 1, position, count);
    return count;
}

template <class OpenTest, class StopTest>
void FolderRows::openWhileWalking(int firstRow, OpenTest open, StopTest stop) {
    if (firstRow < 0 || firstRow >= FolderRowCount) return;
    // Row by row, opening a folder inserts its rows right behind it, where
    // the walk meets them next. Here they wait on a stack instead, and the
    // map is written once.
    std::vector<int> rowsOut(FolderRowMap.begin(), FolderRowMap.begin() + firstRow);
    rowsOut.reserve(FolderRowMap.size());
    std::vector<int> pending;  // inserted rows not walked yet, the next one last
    std::vector<int> opened;
    size_t next = size_t(firstRow);
    for (;;) {
        int entry;
        if (!pending.empty())
            entry = pending.back();
        else if (next < FolderRowMap.size())
            entry = FolderRowMap[next];
        else
            break;
        // stop is asked before the entry is taken, so the stopping entry stays in pending or in
        // the unread map and is written back below.
        if (stop(entry)) break;
        ++EntriesWalked;
        if (!pending.empty())
            pending.pop_back();
        else
            ++next;
        rowsOut.push_back(entry);
        // Only closed folders are opened: an open folder's rows already follow it in the map or
        // come with it from collectOpenedRows.
        if (treeEntry(entry)->FolderState != 1 || !open(entry)) continue;
        opened.clear();
        collectOpenedRows(entry, depthOf(entry) + 1, entry, opened);
        // Stored reversed so that back() is the first child, which the walk must meet next.
        pending.insert(pending.end(), opened.rbegin(), opened.rend());
    }
    // The pending rows go back in their row order, then the map rows the walk never reached.
    rowsOut.insert(rowsOut.end(), pending.rbegin(), pending.rend());
    rowsOut.insert(rowsOut.end(), FolderRowMap.begin() + qsizetype(next), FolderRowMap.end());
    // Cut at kRowSlots rows, as single insertions are.
    if (rowsOut.size() > size_t(kRowSlots)) rowsOut.resize(size_t(kRowSlots));
    FolderRowMap.swap(rowsOut);
    FolderRowCount = int(FolderRowMap.size());
}

void FolderRows::CloseAllFolders() {
    // Closing from the last row up closes every open folder row, the inner
    // ones before the rows around them go; one pass gives the same.
    size_t out = 0;
    int closingDepth = 0;
    bool closing = false;
    for (size_t r = 0; r < size_t(FolderRowCount); ++r) {
        const int entry = FolderRowMap[r];
        const int depth = depthOf(entry);
        const bool open = treeEntry(entry)->FolderState == 2;
        // Rows deeper than the open folder being closed are dropped; open folders among them are
        // closed too. For rows A(0, open), B(1, open), C(2), D(1), E(0), F(0, open), G(1) the
        // result is A, E, F with A, B and F closed.
        if (closing && depth > closingDepth) {
            if (open) setFolderState(entry, 1);
            continue;
        }
        closing = open;
        if (open) {
            setFolderState(entry, 1);
            closingDepth = depth;
        }
        // Kept rows are compacted to the front; setRowCount then cuts the tail.
        FolderRowMap[out++] = entry;
    }
    setRowCount(int(out));
}

void FolderRows::CloseFolderTree(int row) {
    const int entry = FolderRowEntry(row);
    // Only an open folder row is handled; the flag is set just for this toggle, so nested open
    // folders close with it, and then reset.
    if (entry < 0 || treeEntry(entry)->FolderState != 2) return;
    CloseSubfoldersToo = 1;
    ToggleFolderRow(row);
    CloseSubfoldersToo = 0;
}

void FolderRows::OpenAllFolders() {
    // Nothing stops the walk, so every closed folder met, including those inside newly shown rows,
    // is opened, up to the row limit.
    openWhileWalking(0, [](int) { return true; }, [](int) { return false; });
}

void FolderRows::OpenFolderTree(int row) {
    const int entry = FolderRowEntry(row);
    // A folder already open is walked as well, so its closed subfolders still get opened.
    if (entry < 0 || !isFolder(entry)) return;
    const int depth = depthOf(entry);
    openWhileWalking(
        row, [](int) { return true; },
        [this, entry, depth](int e) { return e != entry && depthOf(e) <= depth; });
}

void FolderRows::OpenDifferentFolders() {
    // Folders without a differs mark on either side stay closed, and so do the folders inside
    // them.
    openWhileWalking(0, [this](int e) { return entryDiffers(e); }, [](int) { return false; });
}

void FolderRows::OpenFoldersToSelection() {
    // Folders are opened in row order until the first selected entry comes up as a row, so a
    // selection hidden in closed folders becomes visible.
    openWhileWalking(0, [](int) { return true; }, [this](int e) { return IsFolderEntrySelected(e); });
}

void FolderRows::SelectFolderTree(int pane, int row) {
    const int entry = FolderRowEntry(row);
    if (!PaneStores::IsPane(pane) || entry < 0) return;
    // The tree is opened first so all its entries are rows for the loop below.
    OpenFolderTree(row);
    const int depth = depthOf(entry);
    for (int r = row; r < FolderRowCount; ++r) {
        const int e = FolderRowMap[size_t(r)];
        if (r > row && depthOf(e) <= depth) break;
        // Files in the tree are selected and folders unselected on that pane; selecting on a pane
        // other than the selection side first clears the old selection.
        SetFolderEntrySelected(pane, e, !isFolder(e));
    }
}

int FolderRows::PrevFileBeforeRow(int row, QString& path) const {
    path.clear();
    const int entry = FolderRowEntry(row);
    // This walks the stores backwards from the entry before the row's entry, not the rows, and
    // returns an entry index; an invalid row gives -1 with an empty path.
    for (int i = entry - 1; i >= 0; --i) {
        if (isFolder(i)) continue;
        path = treeEntry(i)->Path;
        return i;
    }
    return -1;
}

int FolderRows::NextFileFromRow(int row, QString& path) {
    path.clear();
    // -1 starts the search at row 0; anything lower is rejected.
    if (row < -1) return -1;
    for (int r = row + 1; r < FolderRowCount; ++r) {
        const int entry = FolderRowMap[size_t(r)];
        const TFolderEntry* e = treeEntry(entry);
        // Opening inserts the folder's children right after row r, so the loop meets them next; e
        // then reads state 2 and the folder row is skipped.
        if (e->FolderState == 1) ToggleFolderRow(r);
        if (e->FolderState != 0) continue;
        path = e->Path;
        // Unlike PrevFileBeforeRow, the result is a row, not an entry.
        return r;
    }
    return -1;
}

int FolderRows::FolderRowEntry(int row) const {
    // Rows outside the map give -1, which the other row methods treat as no entry.
    return row >= 0 && row < FolderRowCount ? FolderRowMap[size_t(row)] : -1;
}

int FolderRows::FolderEntryRow(int entry) const {
    const int count = Document().FolderEntryCount;
    // The entry and its ancestors, the entry first; a parent always comes
    // before its children in the stores, which also ends a broken chain.
    std::vector<int> chain;
    for (int e = entry; e >= 0 && e < count; e = treeEntry(e)->Parent) {
        chain.push_back(e);
        // A parent index not below the child stops the chain, so a bad link cannot loop.
        if (treeEntry(e)->Parent >= e) break;
    }
    int best = -1;
    size_t bestLevel = chain.size();
    // A row showing a closer link of the chain replaces the best so far. For chain [40, 12, 3], a
    // row showing 3 gives level 2, a later row showing 12 gives level 1, and then only 40 is
    // looked for; finding the entry itself ends the search. No shown link gives -1.
    for (int row = 0; row < FolderRowCount && bestLevel > 0; ++row) {
        const auto at = std::find(chain.begin(), chain.begin() + qsizetype(bestLevel), FolderRowMap[size_t(row)]);
        if (at == chain.begin() + qsizetype(bestLevel)) continue;
        best = row;
        bestLevel = size_t(at - chain.begin());
    }
    return best;
}

int FolderRows::FolderRowState(int row) const {
    const int entry = FolderRowEntry(row);
    return entry < 0 ? 0 : treeEntry(entry)->FolderState;
}

// Outside folder mode no row has a folder state or depth.
int FolderRows::RowFolderState(int row) const { return Document().FolderMode ? FolderRowState(row) : 0; }

int FolderRows::RowFolderDepth(int row) const {
    const int entry = FolderRowEntry(row);
    return Document().FolderMode && entry >= 0 ? depthOf(entry) : 0;
}

int FolderRows::FolderEntryParent(int pane, int entry) const {
    // Outside folder mode or for an invalid pane there is no parent, -1.
    if (!Document().FolderMode || !PaneStores::IsPane(pane)) return -1;
    return Document().FolderEntries[size_t(pane)][entry]->Parent;
}

// ---- differs and results ------------------------------------------------------

int FolderRows::SetFolderEntryDiffers(int entry, bool value) {
    auto& s = Document();
    // Returns -1 for an out-of-range entry and otherwise the entry's own parent, however far the
    // change spreads.
    if (entry < 0 || entry >= s.FolderEntryCount) return -1;
    const int firstParent = treeEntry(entry)->Parent;
    // Up the ancestors in a loop: a tree may be as deep as its file system
    // allows, and each level would otherwise cost a frame of the stack.
    for (;;) {
        for (int pane = 1; pane <= 2; ++pane) {
            TFolderEntry* e = s.FolderEntries[size_t(pane)][entry];
            if (!e->Empty) e->Differs = value;
        }
        const int parent = treeEntry(entry)->Parent;
        // Stops at the top or at a parent index not below the child.
        if (parent < 0 || parent >= entry) return firstParent;
        if (value) {
            // Ancestors above a differing one differ already.
            if (entryDiffers(parent)) return firstParent;
            entry = parent;
            continue;
        }
        // Whether another entry of the parent's folder still differs. A
        // copy clears its files in their order: those behind this one are
        // looked at first, so a folder of many files is not walked again
        // for each.
        const int depth = depthOf(parent);
        // Entries after this one that are still inside the parent's folder, this entry's
        // descendants among them. E.g. clearing file 7 in folder 5 checks 8 until a shallower 9,
        // then 6; if neither differs and 5 does, 5 is cleared and the walk goes on from 5.
        for (int j = entry + 1; j < s.FolderEntryCount && depthOf(j) > depth; ++j)
            if (entryDiffers(j)) return firstParent;
        for (int j = parent + 1; j < entry; ++j)
            if (entryDiffers(j)) return firstParent;
        // A parent already clear means its ancestors need no change.
        if (!entryDiffers(parent)) return firstParent;
        entry = parent;
    }
}

void FolderRows::SetFolderRowDiffers(int row, bool value) {
    const int entry = FolderRowEntry(row);
    if (entry >= 0) SetFolderEntryDiffers(entry, value);
}

bool FolderRows::FolderRowDiffers(int row) const {
    const int entry = FolderRowEntry(row);
    return entry >= 0 && entryDiffers(entry);
}

int FolderRows::FolderEntryResult(int entry) const {
    if (entry < 0 || entry >= Document().FolderEntryCount) return 0;
    // Out-of-range entries give 0; otherwise the result is read from the tree entry.
    return treeEntry(entry)->Result;
}

void FolderRows::SetFolderEntryResult(int entry, quint8 value) {
    if (entry < 0) return;
    // Both non-empty sides get the same result.
    for (int pane = 1; pane <= 2; ++pane) {
        TFolderEntry* e = Document().FolderEntries[size_t(pane)][entry];
        if (!e->Empty) e->Result = value;
    }
}

// ---- selection ----------------------------------------------------------------

void FolderRows::SetFolderEntrySelected(int pane, int entry, bool value) {
    // Selection is kept per entry, not per row, so entries hidden in closed folders stay selected;
    // entries at or beyond kRowSlots are ignored.
    if (!PaneStores::IsPane(pane) || entry < 0 || entry >= kRowSlots) return;
    auto& selection = view_.RowMaps.FolderSelection;
    if (pane != FolderSelectionSide) {
        // Only one pane holds a selection; unselecting on the other is moot.
        if (!value) return;
        ClearFolderSelection();
        FolderSelectionSide = pane;
    }
    // The vector grows only when selecting; unselecting past its end leaves it as it is.
    if (size_t(entry) >= selection.size()) {
        if (!value) return;
        selection.resize(size_t(entry) + 1, 0);
    }
    selection[size_t(entry)] = value ? 1 : 0;
}

void FolderRows::SetFolderRowSelected(int pane, int row, bool value) {
    const int entry = FolderRowEntry(row);
    if (entry >= 0) SetFolderEntrySelected(pane, entry, value);
}

bool FolderRows::IsFolderEntrySelected(int entry) const {
    const auto& selection = view_.RowMaps.FolderSelection;
    // The pane is not asked: a set flag counts for whichever side holds the selection.
    return entry >= 0 && size_t(entry) < selection.size() && selection[size_t(entry)];
}

bool FolderRows::IsFolderRowSelected(int row) const { return IsFolderEntrySelected(FolderRowEntry(row)); }

void FolderRows::UnselectFolders(int pane) {
    if (!PaneStores::IsPane(pane)) return;
    auto& selection = view_.RowMaps.FolderSelection;
    // Only folder entries are cleared, files stay selected; the pane is only checked for being a
    // pane.
    const int count = std::min<int>(int(selection.size()), stores().FolderEntryCount);
    for (int i = 0; i < count; ++i)
        if (selection[size_t(i)] && isFolder(i)) selection[size_t(i)] = 0;
}

// Frees the memory as well; FolderSelectionSide is left as it is.
void FolderRows::ClearFolderSelection() {
    view_.RowMaps.FolderSelection.clear();
    view_.RowMaps.FolderSelection.shrink_to_fit();
}

void FolderRows::SelectAllFolderEntries(int pane) {
    if (!PaneStores::IsPane(pane)) return;
    // In tree view every folder is opened first so each selected entry is also a row.
    if (TreeViewActive) OpenAllFolders();
    FolderSelectionSide = pane;
    // Every entry up to kRowSlots is selected, folders included, overwriting any earlier
    // selection.
    view_.RowMaps.FolderSelection.assign(size_t(std::clamp(stores().FolderEntryCount, 0, kRowSlots)), 1);
}

int FolderRows::SelectedFolderEntryCount(bool filesOnly) const {
    const auto& selection = view_.RowMaps.FolderSelection;
    // Flags beyond the current entry count are not counted.
    const int count = std::min<int>(int(selection.size()), stores().FolderEntryCount);
    int selected = 0;
    for (int i = 0; i < count; ++i)
        if (selection[size_t(i)] && !(filesOnly && isFolder(i))) ++selected;
    return selected;
}

int FolderRows::FirstSelectedFolderRow() const {
    for (int row = 0; row < FolderRowCount; ++row)
        if (IsFolderEntrySelected(FolderRowMap[size_t(row)])) return row;
    // Selected entries inside closed folders are not rows and are not found here.
    return kNoSelectedRow;
}

int FolderRows::FolderRowSelectionKind(int pane, int row) const {
    // 0 for an unselected row or the other pane, 2 for a folder, 1 for a file.
    if (pane != FolderSelectionSide || !IsFolderRowSelected(row)) return 0;
    return isFolder(FolderRowMap[size_t(row)]) ? 2 : 1;
}

// ---- row values ---------------------------------------------------------------

int FolderRows::FolderRowStatus(int pane, int row) const {
    if (!Document().FolderMode) return 0;
    return rowEntry(pane, row)->Status;
}

TFileTime FolderRows::RowFileTime(int pane, int row) const {
    if (!PaneStores::IsPane(pane)) return 0;
    // Outside folder mode each pane holds a single file, whose time is returned for every row.
    if (!Document().FolderMode) return Document().FileTimes[size_t(pane)];
    return rowEntry(pane, row)->Time;
}

quint8 FolderRows::RowTimeSpan(int pane, int row) const {
    if (!PaneStores::IsPane(pane) || !Document().FolderMode) return 0;
    return rowEntry(pane, row)->TimeSpan;
}

qint64 FolderRows::FolderRowSize(int pane, int row) const {
    if (!Document().FolderMode) return -1;
    const TFolderEntry* e = rowEntry(pane, row);
    if (e->Empty) return -1;
    // A folder row shows the total of the file sizes in its tree on this pane rather than its own
    // size; an empty side gives -1.
    return e->FolderState != 0 ? FolderTreeSize(pane, FolderRowMap[size_t(row)]) : e->Size;
}

qint64 FolderRows::FolderTreeSize(int pane, int entry) const {
    const auto& s = Document();
    if (!PaneStores::IsPane(pane) || entry < 0 || entry >= s.FolderEntryCount) return 0;
    const auto& entries = s.FolderEntries[size_t(pane)];
    const int depth = depthOf(entry);
    qint64 sum = 0;
    // Sums the deeper entries right behind the folder that are non-empty files with status 0 on
    // this pane, e.g. a folder with files of 10 and 20 bytes and one missing file gives 30.
    for (int j = entry + 1; j < s.FolderEntryCount && depthOf(j) > depth; ++j) {
        const TFolderEntry* e = entries[j];
        if (!e->Empty && e->Status == 0 && e->FolderState == 0) sum += e->Size;
    }
    return sum;
}

QString FolderRows::FolderRowSizeText(int pane, int row) const {
    // Only rows whose entry has status 0 or 6 get a size text.
    if (!Document().FolderMode || !isPresent(rowEntry(pane, row))) return {};
    return config::Int64ToGroupedStr(FolderRowSize(pane, row), 14, true);
}

QString FolderRows::FolderRowTimeText(int pane, int row) const {
    return access::FZFileTimeSpanText(RowFileTime(pane, row), RowTimeSpan(pane, row));
}

qint64 FolderRows::FolderRowAttributes(int pane, int row) const {
    const TFolderEntry* e = rowEntry(pane, row);
    // -1 stands for no attributes to show.
    return isPresent(e) ? qint64(e->Attributes) : -1;
}

int FolderRows::NewerSide(int row) const {
    const auto& s = Document();
    const TFileTime t1 = s.FolderMode ? rowEntry(1, row)->Time : s.FileTimes[1];
    const TFileTime t2 = s.FolderMode ? rowEntry(2, row)->Time : s.FileTimes[2];
    // Equal times give 1, so the right side is named only when strictly newer.
    return t2 > t1 ? 2 : 1;
}

bool FolderRows::RenameFolderEntry(int pane, int row, const QString& name) {
    const int entry = FolderRowEntry(row);
    // A name must be non-empty and hold no "/", since it replaces only the last component.
    if (!PaneStores::IsPane(pane) || entry < 0 || name.isEmpty() || name.contains(u'/')) return false;
    TFolderEntry* e = Document().FolderEntries[size_t(pane)][entry];
    if (e->Empty) return false;
    // "\" and ":" are ordinary name characters: only "/" ends the folder part.
    e->Path = e->Path.left(e->Path.lastIndexOf(u'/') + 1) + name;
    // Files also get their path length updated to the new path.
    if (e->FolderState == 0) e->PathLength = int(e->Path.size());
    return true;
}

// ---- texts --------------------------------------------------------------------

void FolderRows::UpdateInfoColumns() {
    const auto& s = config::AppSettings();
    // Bit 1 shows the size, bit 2 the date and time, bit 4 the attributes; the width comes from
    // the table at that sum, e.g. size and attributes give 5 and a width of 28.
    InfoColumnFlags = quint8((s.FCShowSize ? 1 : 0) | (s.FCShowDT ? 2 : 0) | (s.FCShowAttr ? 4 : 0));
    InfoColumnsWidth = kInfoColumnsWidths[InfoColumnFlags];
}

QString FolderInfoText(const TFolderEntry& e, int flags) {
    QString text;
    AppendFolderInfoText(text, e, flags);
    return text;
}

void AppendFolderInfoText(QString& text, const TFolderEntry& e, int flags) {
    if (e.Empty) return;
    // Only the three column bits index the width table.
    flags &= 7;
    const QString status = FolderStatusText(e.Status);
    if (!status.isEmpty()) {
        const qsizetype start = text.size();
        text += status;
        text += QLatin1String("  ");
        // A status note is padded to one less than the columns' width so names still line up: with
        // the size column the width is 22, and "  [Deleted]" plus two spaces is 13 characters, so
        // 9 spaces follow.
        const qsizetype width = kInfoColumnsWidths[flags] - 1;
        if (text.size() - start < width) text.append(QString(width - (text.size() - start), u' '));
        return;
    }
    // Without columns a single space comes before the name.
    if (flags == 0) {
        text += u' ';
        return;
    }
    if (flags & 1) text += config::Int64ToGroupedStr(e.Size, 14, true);
    if (flags & 2) {
        text += u' ';
        // A date alone keeps the column as wide as a date and time.
        const QString time = access::FZFileTimeText(e.Time);
        text += e.TimeSpan == access::tsDay ? access::FZFileTimeSpanText(e.Time, e.TimeSpan).leftJustified(time.size())
                                            : time;
    }
    if (flags & 4) text += access::FZAttrText(e.Attributes);
    text += QLatin1String("  ");
}

QString FolderRows::FolderEntryInfoText(int pane, int entry) const {
    if (!PaneStores::IsPane(pane) || entry < 0) return {};
    // The entry's own pane is read, not the tree entry, so each side shows its own values.
    return FolderInfoText(*Document().FolderEntries[size_t(pane)][entry], InfoColumnFlags);
}

QString FolderRows::FolderRowText(int pane, int row) const {
    const TFolderEntry* e = rowEntry(pane, row);
    if (e->Empty) return {};
    // The tree shows the last component and any status note; the list shows the info columns
    // before the full path.
    if (TreeViewActive) return lastComponent(e) + FolderStatusText(e->Status);
    return FolderEntryInfoText(pane, FolderRowMap[size_t(row)]) + e->Path;
}

QString FolderRows::FolderRowPath(int pane, int row) const { return rowEntry(pane, row)->Path; }

QString FolderRows::FolderEntryPath(int pane, int entry) const {
    if (!PaneStores::IsPane(pane)) return {};
    return Document().FolderEntries[size_t(pane)][entry]->Path;
}

// ---- swapping the panes -------------------------------------------------------

void FolderRows::SwapFileSides(bool withLines) {
    auto& s = Document();
    // Each per-pane array holds the two sides at indices 1 and 2.
    const auto swapSides = [](auto& perPane) { std::swap(perPane[1], perPane[2]); };
    swapSides(s.FilePaths);
    swapSides(s.FileNames);
    swapSides(s.FileSizes);
    swapSides(s.FileTimes);
    swapSides(s.SideAccessKinds);
    // The error, the kept access slot and the line ends belong to the file
    // and go with it.
    swapSides(s.FileErrors);
    swapSides(s.SideSlots);
    swapSides(s.LineEndings);
    swapSides(s.NoFinalBreak);
    // A converted file keeps its converter and the text kind it was read
    // with: a save after the swap must write the text as it came.
    swapSides(s.PlugInIndex);
    swapSides(s.ConvertedKinds);
    // The undo stacks follow the files so an undo acts on the side the file is now shown in.
    view_.Undo.SwapStacks();
    // Without withLines the line stores, counts and file kinds stay where they are.
    if (withLines) {
        if (s.BinaryMode)
            s.BinaryLines[1].swap(s.BinaryLines[2]);
        else
            s.TextLines[1].swap(s.TextLines[2]);
        swapSides(s.LineCount);
        swapSides(s.FileKinds);
        view_.RowMaps.ActiveSelectionSide() = PaneStores::OtherSide(view_.RowMaps.ActiveSelectionSide());
    }
    // The editor sides are swapped whether or not the lines are.
    view_.LineEditor.SwapEditorSides();
}

void FolderRows::SwapFolderSides() {
    auto& s = Document();
    std::swap(s.FolderRoots[1], s.FolderRoots[2]);
    std::swap(s.ComparedRoots[1], s.ComparedRoots[2]);
    std::swap(s.FolderTotalSizes[1], s.FolderTotalSizes[2]);
    // The roots' time stamps, which the pane headers show.
    std::swap(s.FileTimes[1], s.FileTimes[2]);
    // Whole entry arrays are swapped; the row map needs no change, since both sides use the same
    // entry indices.
    s.FolderEntries[1].swap(s.FolderEntries[2]);
    // The selected entries now belong to the other pane, so the selection side follows them.
    FolderSelectionSide = PaneStores::OtherSide(FolderSelectionSide);
    std::swap(s.SideAccessKinds[1], s.SideAccessKinds[2]);
}


}  // namespace tandex::engine
