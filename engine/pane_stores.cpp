/*
 * Keeps each pane's document data (text and binary lines, folder entries, file names, sizes,
 * times, slots, images) in arrays indexed by pane, and resets it per side or whole, telling the
 * attached view. Folder entries are expected in tree order: each folder records itself in
 * depthLastEntry_ as the last entry at its depth, and later entries take the one a level up as
 * Parent. Row numbers of text lines map to file line numbers through a continuation index that is
 * cached per pane and rebuilt when the line store's stamp changes. A folder-pair list, searched
 * from its end, tells whether a pair at a position is new.
 */
#include "engine/pane_stores.h"

#include "engine/pane_listener.h"

#include "access/access_slots.h"
#include "access/program_log.h"
#include "config/app_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>


namespace tandex::engine {

namespace {

// The entry that stands in a row where a pane has none: no row number, parent or depth (all -1),
// marked empty and differing, with result 2 like the status entries below.
TFolderEntry makeEmptyFolderEntry() {
    TFolderEntry entry;
    entry.RowNumber = -1;
    entry.Parent = -1;
    entry.Depth = -1;
    entry.Empty = 1;
    entry.Differs = 1;
    entry.Result = 2;
    return entry;
}

// The shared empty entry lives for the whole run.
TFolderEntry sharedEmptyFolderEntry = makeEmptyFolderEntry();

constexpr char16_t kNoBreakSpace = 160;

}  // namespace

// A setting below 1 gives 1024; any other value is capped at kMaskColumns, so 5000 becomes
// min(5000, kMaskColumns).
int MaxEditColumns() {
    const int columns = config::AppSettings().TEMaxColumns;
    return columns < 1 ? 1024 : std::min(columns, kMaskColumns);
}

// Every caller gets the same object, so a change made through one pointer shows through all the
// others.
TFolderEntry* EmptyFolderEntry() { return &sharedEmptyFolderEntry; }

// ---- path masking ---------------------------------------------------------

int MaskPathPrefix(const QString& path) {
    // A network share named as "//host/share/...": its two leading slashes
    // are not folder levels.
    if (path.size() > 2 && path.startsWith(QLatin1String("//"))) return 2;
    // The "//" after a location scheme of three or four letters
    // ("ftp://", "sftp://", "dbox://").
    if (path.size() >= 9 && path[5] == u'/') {
        if (path[4] == u'/') return 6;
        if (path[6] == u'/') return 7;
    }
    // A plain absolute path masks only its root slash: "/a" gives 1, while "/" alone and relative
    // paths give 0.
    if (path.size() > 1 && path[0] == u'/' && path[1] != u'/') return 1;
    return 0;
}

int AssignMaskedPath(const QString& path, QString& dest) {
    dest = path;
    return MaskPathPrefix(path);
}

// Counts the slashes behind the masked prefix, and a negative mask counts from 0: "/a/b/c.txt"
// with mask 1 has slashes at 2 and 4, so depth 2, and "sub/" has depth 1.
int PathDepth(const QString& path, int maskLength) {
    int depth = 0;
    for (qsizetype i = std::max(0, maskLength); i < path.size(); ++i)
        if (path[i] == u'/') ++depth;
    return depth;
}

// Strips leading no-break spaces only in pairs: three of them in front of "x" leave one.
QString AssignUnmaskedPath(const QString& shown) {
    qsizetype start = 0;
    while (start + 1 < shown.size() && shown[start] == kNoBreakSpace && shown[start + 1] == kNoBreakSpace)
        start += 2;
    return shown.mid(start);
}

// ---- the stores -----------------------------------------------------------

PaneStores::PaneStores() { InitCompareData(); }

// Clears all three slots, index 0 included, and sets totals to -1 and slots to kNoSlot, so that
// CloseSideSlot later has nothing to close.
void PaneStores::InitCompareData() {
    for (int pane = 0; pane < 3; ++pane) {
        TextLines[size_t(pane)].Clear();
        BinaryLines[size_t(pane)].Clear();
        FolderEntries[size_t(pane)].Clear();
        ImageStates[size_t(pane)].reset();
        LineCount[size_t(pane)] = 0;
        FolderRoots[size_t(pane)].clear();
        ComparedRoots[size_t(pane)].clear();
        FileKinds[size_t(pane)] = 0;
        LineEndings[size_t(pane)] = 0;
        NoFinalBreak[size_t(pane)] = 0;
        FolderTotalSizes[size_t(pane)] = -1;
        SideSlots[size_t(pane)] = kNoSlot;
        SideAccessKinds[size_t(pane)] = 0;
        PaneImages[size_t(pane)] = nullptr;
        ImageLoaded[size_t(pane)] = 0;
    }
    MaxLineCount = 0;
    FolderEntryCount = 0;
    FolderCount = 0;
    FolderMode = 0;
    BinaryMode = 0;
    SinglePaneView = 0;
    UndoEnabled = 1;
    IgnoredColumns.Clear();
    LineFilterActive = 1;
    FolderPairKey1.clear();
    FolderPairKey2.clear();
    FolderPairPosition.clear();
    FolderPairText1.clear();
    FolderPairText2.clear();
    FolderPairCount = 0;
    // One slot, for depth -1, holding -1: the first top-level entries get Parent -1.
    depthLastEntry_.assign(1, -1);
    // BinaryMode is already 0 here, so ResetSide takes its text branch, tells the view that each
    // side's text is cleared, and also clears the file sizes, times, names, paths and errors that
    // the loop above leaves.
    ResetSide(1, true);
    ResetSide(2, true);
    if (view_) view_->DocumentReset();
}

// A range of one row: first and last are both index.
void PaneStores::FreeTextLine(int pane, int index) {
    if (!IsPane(pane)) return;
    TextLines[size_t(pane)].Free(index, index);
}

// In binary mode only the binary lines go, and the text lines and line-ending flags stay; full
// also drops the file's size, time, name, path and error.
void PaneStores::ResetSide(int pane, bool full) {
    if (!IsPane(pane)) return;
    const auto p = size_t(pane);
    if (BinaryMode) {
        BinaryLines[p].Clear();
    } else {
        TextLines[p].Clear();
        if (view_) view_->SideTextCleared(pane);
        LineEndings[p] = 0;
        NoFinalBreak[p] = 0;
    }
    LineCount[p] = 0;
    if (full) {
        FileSizes[p] = -1;
        FileTimes[p] = 0;
        FileNames[p].clear();
        FilePaths[p].clear();
        FileErrors[p] = 0;
    }
}

// Only panes 1 and 2 are cleared; the totals become 0 here, whereas InitCompareData sets -1.
void PaneStores::ClearFolderEntries() {
    FolderEntries[1].Clear();
    FolderEntries[2].Clear();
    if (view_) view_->FolderEntriesCleared();
    FolderTotalSizes = {0, 0, 0};
    FolderRoots = {};
    ComparedRoots = {};
    FolderEntryCount = 0;
}

// An exchange rather than a copy: other ends up with this store's previous folder data, and
// depthLastEntry_ travels with the entries, so parents keep resolving for entries added
// afterwards.
void PaneStores::TakeFolderComparison(PaneStores& other) {
    for (int pane = 1; pane <= 2; ++pane) {
        const auto p = size_t(pane);
        FolderEntries[p].swap(other.FolderEntries[p]);
        std::swap(FileTimes[p], other.FileTimes[p]);
    }
    std::swap(FolderEntryCount, other.FolderEntryCount);
    std::swap(FolderRoots, other.FolderRoots);
    std::swap(ComparedRoots, other.ComparedRoots);
    std::swap(FolderTotalSizes, other.FolderTotalSizes);
    FolderPairKey1.swap(other.FolderPairKey1);
    FolderPairKey2.swap(other.FolderPairKey2);
    FolderPairPosition.swap(other.FolderPairPosition);
    FolderPairText1.swap(other.FolderPairText1);
    FolderPairText2.swap(other.FolderPairText2);
    std::swap(FolderPairCount, other.FolderPairCount);
    depthLastEntry_.swap(other.depthLastEntry_);
}

// An exception from release is only logged, and the state is dropped either way; the listener is
// told even when there was no image state.
void PaneStores::ReleaseSideImage(int pane, bool full) {
    if (!IsPane(pane)) return;
    const auto p = size_t(pane);
    if (ImageStates[p]) {
        try {
            ImageStates[p]->release();
        } catch (const std::exception&) {
            access::FZLog(QStringLiteral("FD1: Error relasing imgFile ") + FilePaths[p] + FileNames[p]);
        }
        ImageStates[p].reset();
    }
    paneListener().paneImageReleased(pane);
    if (full) {
        FileSizes[p] = -1;
        FileTimes[p] = 0;
        FileNames[p].clear();
        FilePaths[p].clear();
    }
    ImageLoaded[p] = 0;
}

// Repeated calls are harmless: after the first, the slot is kNoSlot and the method returns early.
void PaneStores::CloseSideSlot(int pane) {
    if (!IsPane(pane)) return;
    const auto p = size_t(pane);
    if (SideSlots[p] == kNoSlot) return;
    access::FZClose(SideSlots[p]);
    SideSlots[p] = kNoSlot;
}

// The longer side sets the row count, e.g. 120 and 95 give 120.
void PaneStores::UpdateMaxLineCount() { MaxLineCount = std::max(LineCount[1], LineCount[2]); }

// ---- file lines -------------------------------------------------------------

const PaneStores::ContinuationIndex& PaneStores::continuations(int pane) const {
    // The cache lives per pane beside the const query and is rebuilt only when the stored stamp
    // differs from the line store's.
    ContinuationIndex& c = continuations_[size_t(pane)];
    const TextLineArray& lines = TextLines[size_t(pane)];
    if (c.built && c.stamp == lines.Stamp()) return c;
    c.indexes.clear();
    c.fileLines = 0;
    bool goesOn = false;
    for (int i = 0; i < lines.StoredSize(); ++i) {
        if (lines.IsGap(i)) continue;
        const TTextLine* line = lines[i];
        // Gaps and the marker neither count as lines nor end a chain: a row after a NoBreak row
        // stays a continuation across them.
        if (line->LineNumber < 0) continue;  // the store-full marker
        if (goesOn)
            c.indexes.push_back(i);
        else
            ++c.fileLines;
        // Example: rows 0 and 1 have NoBreak and rows 2 and 3 do not, so rows 1 and 2 are
        // continuations and fileLines is 2; indexes grow in row order and stay sorted for the
        // binary searches.
        goesOn = line->NoBreak != 0;
    }
    c.stamp = lines.Stamp();
    c.built = true;
    return c;
}

bool PaneStores::IsContinuationLine(int pane, int index) const {
    if (!IsPane(pane)) return false;
    const auto& indexes = continuations(pane).indexes;
    return std::binary_search(indexes.begin(), indexes.end(), index);
}

// With the numbering renumberLines gives (1, 2, 3 ... over non-gap rows), the example above yields
// row 3: 4 - 2 = 2, and row 1: 2 - 1 = 1, the number of the file line it continues.
int PaneStores::FileLineNumber(int pane, int index) const {
    if (!IsPane(pane)) return -1;
    const TTextLine* line = TextLines[size_t(pane)][index];
    if (line->Gap || line->LineNumber < 0) return -1;
    const auto& indexes = continuations(pane).indexes;
    // Every continuation row at or above index took no number of its own.
    const auto above = std::upper_bound(indexes.begin(), indexes.end(), index) - indexes.begin();
    return line->LineNumber - int(above);
}

// Maps a file line back to the row number (LineNumber) of its first row; for anything but a pane,
// the number comes back unchanged.
int PaneStores::LineNumberOfFileLine(int pane, int fileLine) const {
    if (!IsPane(pane)) return fileLine;
    const auto& indexes = continuations(pane).indexes;
    const auto& lines = TextLines[size_t(pane)];
    // The k-th continuation (from 0) belongs to file line LineNumber - k - 1;
    // those of earlier lines each push the wanted line one row down.
    size_t low = 0, high = indexes.size();
    while (low < high) {
        const size_t k = (low + high) / 2;
        if (lines[indexes[k]]->LineNumber - int(k) - 1 < fileLine)
            low = k + 1;
        else
            high = k;
    }
    return fileLine + int(low);
}

int PaneStores::FileLineCount(int pane) const { return IsPane(pane) ? continuations(pane).fileLines : 0; }

int PaneStores::VisibleRowCount() const {
    return view_ ? view_->VisibleRowCount() : 0;
}

// In folder mode this counts folder entries; otherwise it counts the longer side's rows.
int PaneStores::StoreEntryCount() const { return FolderMode ? FolderEntryCount : MaxLineCount; }

int PaneStores::FileEntryCount() const { return StoreEntryCount() - FolderCount; }

// The stored path and name are joined with no separator added between them.
QString PaneStores::SideFileName(int pane) const {
    if (!IsPane(pane)) return {};
    return FilePaths[size_t(pane)] + FileNames[size_t(pane)];
}

QString PaneStores::SideDisplayPath(int pane) const {
    if (!IsPane(pane)) return {};
    return FolderMode ? FolderRoots[size_t(pane)] : SideFileName(pane);
}

QString PaneStores::SideRootOrPath(int pane) const {
    if (!IsPane(pane)) return {};
    return FolderMode ? FolderRoots[size_t(pane)] : FilePaths[size_t(pane)];
}

namespace {

// An empty root stays empty, so the entry path is used as it stands.
QString withSeparator(const QString& root) {
    return root.isEmpty() || root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
}

}  // namespace

QString PaneStores::RootedPath(int pane, const QString& entryPath) const {
    if (!IsPane(pane)) return entryPath;
    // A root typed without its last separator would run into the entry's
    // first name ("/data/typo" + "x.txt").
    return withSeparator(FolderRoots[size_t(pane)]) + entryPath;
}

// Example with root "/data": it becomes "/data/", so "/database/x" fails the prefix, "/data/"
// itself is refused as having nothing below it, and "/data/a/../b" is refused for its ".." part.
bool PaneStores::InsideComparedRoot(int pane, const QString& path) const {
    if (!IsPane(pane)) return false;
    const QString root = withSeparator(ComparedRoots[size_t(pane)]);
    if (!path.startsWith(root)) return false;
    const QStringView below = QStringView(path).mid(root.size());
    if (below.isEmpty() && !root.isEmpty()) return false;
    // Asked for every row a copy or delete lists: no part is made a string.
    for (const QStringView part : below.tokenize(u'/'))
        if (part == u"..") return false;
    return true;
}

// ---- folder entries -------------------------------------------------------

int PaneStores::DepthLastEntryAt(int depth) const {
    // Slots are shifted by one so that depth -1 fits slot 0; a depth never recorded answers -1.
    const auto slot = size_t(depth + 1);
    if (depth < -1 || slot >= depthLastEntry_.size()) return -1;
    return depthLastEntry_[slot];
}

// Depths below -1 are ignored; deeper ones grow the list, filling the new slots with -1.
void PaneStores::setDepthLastEntry(int depth, int index) {
    if (depth < -1) return;
    const auto slot = size_t(depth + 1);
    // Deep trees simply grow the bookkeeping.
    if (slot >= depthLastEntry_.size()) depthLastEntry_.resize(slot + 1, -1);
    depthLastEntry_[slot] = index;
}

// Row numbers count from 1: entry 0 is row 1.
TFolderEntry* PaneStores::newFolderEntry(FolderEntryArray& entries, int index) {
    TFolderEntry* entry = entries.New(index);
    entry->RowNumber = index + 1;
    return entry;
}

// The depth is taken as given rather than counted from the name; Status is 6 with a time and 3
// without.
void PaneStores::SetFolderEntryFolder(int depth, int index, quint32 attributes, FolderEntryArray& entries,
                                      const QString& name, TFileTime time) {
    TFolderEntry* entry = newFolderEntry(entries, index);
    entry->Depth = depth;
    // The parent is the last folder recorded one level up, which is this folder's real parent only
    // when entries come in tree order.
    entry->Parent = DepthLastEntryAt(depth - 1);
    entry->FolderState = 1;
    entry->Status = time != 0 ? 6 : 3;
    entry->Time = time;
    entry->Attributes = attributes;
    entry->Path = name;
    entry->PathMaskLength = MaskPathPrefix(name);
    // Recorded after the parent lookup, so the entries that follow one level deeper take this
    // folder as their Parent.
    setDepthLastEntry(depth, index);
}

// Example: "a/b/c.txt" has mask 0 and depth 2, so its parent is the last folder recorded at depth
// 1. A file never records itself in depthLastEntry_, so it is never a parent. Returns the path's
// length.
int PaneStores::SetFolderEntryFile(int index, quint32 attributes, const QString& path, FolderEntryArray& entries,
                                   qint64 size, TFileTime time, quint8 timeSpan) {
    TFolderEntry* entry = newFolderEntry(entries, index);
    entry->PathMaskLength = MaskPathPrefix(path);
    entry->Depth = PathDepth(path, entry->PathMaskLength);
    entry->Parent = DepthLastEntryAt(entry->Depth - 1);
    entry->Time = time;
    entry->TimeSpan = timeSpan;
    entry->Attributes = attributes;
    entry->Size = size;
    entry->Path = path;
    entry->PathLength = int(path.size());
    return entry->PathLength;
}

// Builds a file entry with zero attributes, size and time, then marks it with the status and
// result 2, as the empty entry has.
void PaneStores::SetFolderEntryStatus(int index, quint8 status, const QString& path, FolderEntryArray& entries) {
    SetFolderEntryFile(index, 0, path, entries, 0, 0);
    TFolderEntry* entry = entries[index];
    entry->Status = status;
    entry->Result = 2;
}

// ---- folder-pair index ----------------------------------------------------

bool PaneStores::AddFolderPair(qint32 key1, qint32 key2, qint32 position, const QString& text1,
                               const QString& text2) {
    // Refused with false once kFolderPairSlots pairs are held.
    if (FolderPairCount >= kFolderPairSlots) return false;
    const auto n = size_t(FolderPairCount);
    // Cuts or pads every list to FolderPairCount first, so the pair pushed next sits at index n in
    // all five.
    for (auto* v : {&FolderPairKey1, &FolderPairKey2, &FolderPairPosition}) v->resize(n);
    FolderPairText1.resize(n);
    FolderPairText2.resize(n);
    FolderPairKey1.push_back(key1);
    FolderPairKey2.push_back(key2);
    FolderPairPosition.push_back(position);
    FolderPairText1.push_back(text1);
    FolderPairText2.push_back(text2);
    ++FolderPairCount;
    return true;
}

// Returns 0 when the same position, first key and first text are already listed, and 1 otherwise.
// Positions are taken to be added in nondecreasing order: the search runs from the end and stops
// at the first smaller position, so with positions 3, 5, 5 a query for 5 looks only at the two 5s.
int PaneStores::IsNewFolderPair(qint32 position, qint32 key, const QString& text) const {
    // Using the shorter of count and list size keeps the index inside the lists.
    const int count = std::min<int>(FolderPairCount, int(FolderPairPosition.size()));
    for (int i = count - 1; i >= 0; --i) {
        const auto k = size_t(i);
        if (FolderPairPosition[k] < position) break;
        if (FolderPairPosition[k] == position && FolderPairKey1[k] == key && FolderPairText1[k] == text)
            return 0;
    }
    return 1;
}

// The same backward search as IsNewFolderPair, but both keys and both texts must match for the
// pair to count as known.
int PaneStores::IsNewFolderTriple(qint32 position, qint32 key1, qint32 key2, const QString& text1,
                                  const QString& text2) const {
    const int count = std::min<int>(FolderPairCount, int(FolderPairPosition.size()));
    for (int i = count - 1; i >= 0; --i) {
        const auto k = size_t(i);
        if (FolderPairPosition[k] < position) break;
        if (FolderPairPosition[k] == position && FolderPairKey1[k] == key1 && FolderPairKey2[k] == key2 &&
            FolderPairText1[k] == text1 && FolderPairText2[k] == text2)
            return 0;
    }
    return 1;
}


}  // namespace tandex::engine
