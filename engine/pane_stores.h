#pragma once
// The pane stores: what the two panes show, row by row. Item i of the left
// store and item i of the right store form one row; a slot with nothing in
// it reads as the shared empty record of its kind (a gap row). The stores
// hold the lines of two text files (compare/text_lines.h), the hexadecimal
// lines of two binary files (binary_lines.h) or the entries of two folder
// trees, plus the per-pane file state.

#include "engine/binary_lines.h"
#include "engine/compare/text_lines.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "config/core_api.h"

class QObject;

namespace tandex::engine {

// Entries of the row maps and selection arrays.
inline constexpr int kRowSlots = 6'000'021;
// Slots of a folder pre-scan list, and of the folder-pair index.
inline constexpr int kScanListSlots = 6'150'021;
inline constexpr int kFolderPairSlots = 150'020;
// No access slot kept open.
inline constexpr int kNoSlot = 4;

// The longest line typing produces: the setting, 1024 when it is below 1,
// at most the key columns.
TANDEX_CORE_API int MaxEditColumns();

using TFileTime = quint64;  // 100 ns ticks since 1601-01-01 UTC
using TFileNames = std::array<QString, 3>;
using TFilePaths = std::array<QString, 3>;

// One entry of a folder comparison per pane. The path is stored as it is;
// PathMaskLength says how many leading characters (a location scheme's
// "//" or a share's leading "//") do not count as folder separators.
struct TFolderEntry {
    TFileTime Time = 0;
    qint64 Size = 0;
    QString Path;
    int PathMaskLength = 0;
    quint32 Attributes = 0;
    qint32 RowNumber = 0;  // index + 1, -1 on the empty record
    qint32 Parent = -1;    // index of the parent folder entry, -1 none
    qint32 Depth = 0;      // -1 on the empty record
    int PathLength = 0;    // characters in Path, 0 for folder entries
    quint8 Empty = 0;
    quint8 Differs = 0;
    quint8 HasNextSibling = 0;
    quint8 FolderState = 0;  // 0 file, 1 closed folder, 2 open folder
    quint8 Result = 0;
    quint8 Status = 0;  // 0 present, 1 deleted, 2 file not found, 3 path not found,
                        // 4 read error, 5 open error, 6 folder present, 7 entry-limit marker
    quint8 TimeSpan = 0;  // how much of Time its listing gave (access::TFZTimeSpan)
};

// The shared empty folder entry. Never write through it: every routine
// that changes an entry tests Empty first.
TANDEX_CORE_API TFolderEntry* EmptyFolderEntry();

namespace detail {
template <> inline TFolderEntry* emptyRecord<TFolderEntry>() { return EmptyFolderEntry(); }
}  // namespace detail

using FolderEntryArray = SlotArray<TFolderEntry>;

// The loaded image of a pane, owned by the store. The image views derive
// from it; release() gives the image back and may fail by throwing.
class PaneImageState {
public:
    virtual ~PaneImageState() = default;
    virtual void release() {}
};

// The record that carries one comparison's file state to and from a tab slot.
struct TFileData {
    std::array<qint64, 3> FileSizes{};
    std::array<TFileTime, 3> FileTimes{};
    std::array<qint32, 3> LineCounts{};
    std::array<qint32, 3> FileErrors{};
    TFileNames FileNames;
    TFilePaths FilePaths;
    std::array<quint8, 3> PaneModifiedState{};  // 0 no, 1 modified, 2 modified but saving declined
    std::array<quint8, 3> FileKinds{};
    // Per-pane bytes the main window keeps with a tab: whether a file-type
    // rule fixed the kind, and one more of its own.
    std::array<quint8, 3> RuleFixedKinds{};
    std::array<quint8, 3> MainWindowBytes{};
    std::array<quint8, 3> ImageLoaded{};
};

// A local file as the walk's stat found it: its inode and device and its
// change time (nanoseconds since the epoch). Any write, truncation, change
// of times, rename or link of the file moves the change time, so a later
// stat of its name that shows the same inode, size and times finds the
// file the walk listed, unchanged. Inode 0: not known (a remote file).
struct TScanStamp {
    quint64 Inode = 0;
    qint64 ChangeTime = 0;
    quint64 Device = 0;
};

// One item of a folder pre-scan list. A null string stands for "none".
// Kind 0 is a file, 1 a folder, 2 the file that opens a folder's files
// after a subfolder's items: it carries Position and the counterpart
// (FolderPath) as a folder item does, so the comparison can pick up that
// folder's context again.
struct TScanItem {
    TFileTime Time = 0;
    qint64 Size = 0;
    quint32 Attributes = 0;
    qint32 Position = 0;
    QString Name;        // the folder's path (shared by its file items)
    QString SecondName;  // files only: the file's name
    QString Label;       // folders only, only with the folder-pair list option
    QString FolderPath;  // the counterpart on the other side
    int NameMaskLength = 0;
    int FolderPathMaskLength = 0;
    quint8 Kind = 0;
    // Files: 0 a regular file (every remote file), else the local entry's
    // type bits (st_mode's S_IFMT >> 12) of a FIFO, socket, device or a
    // link whose target is missing, which the comparison never opens.
    quint8 FileType = 0;
    quint8 TimeSpan = 0;  // as TFolderEntry::TimeSpan
    TScanStamp Stamp;
};

// A folder pre-scan list: items in the order found, up to kScanListSlots - 1.
//
// One thread appends while another reads behind it. Items live in chunks
// that never move once allocated, so a reader's reference stays valid as the
// list grows, and Count() is published with release order only after the
// item it covers is complete: a reader that reads the count may read every
// item below it without a lock. Everything else that changes items
// (SetScanFolderPaths, Clear) is for the owner once no thread appends.
class TScanList {
public:
    // A list that follows the folder-pair list setting at every append
    // (the user-interface thread's own lists).
    TScanList();
    // A list that keeps the folder-pair list choice it was made with, so a
    // worker thread filling it never reads the setting.
    explicit TScanList(bool pairList);
    ~TScanList();
    TScanList(const TScanList&) = delete;
    TScanList& operator=(const TScanList&) = delete;

    int Count() const { return count_.load(std::memory_order_acquire); }
    // Refused with std::out_of_range at or above Count().
    const TScanItem& operator[](int i) const;
    TScanItem& operator[](int i);
    // Appends a complete item and then publishes it; refused with the
    // store-full text when the list is full.
    TScanItem& Append(TScanItem item);
    // Frees the items below index, whole chunks of them, none past the
    // count: a run that reads its list once and in order lets go of what
    // it has read, so that its memory follows the items still ahead of it,
    // not the tree. For the one reader, once nobody reads below index; an
    // item freed is refused as one past the count is.
    void ReleaseBelow(int index);
    // The first item not freed.
    int Released() const { return released_.load(std::memory_order_relaxed); }
    // The reader of such a list keeps the appender at most lead items ahead
    // of its place (0: no bound): Append waits while the appender is that
    // far ahead, until the reader is half of it behind again, or the bound
    // ends. The reader moves its place on with ReaderAt, and ends the bound
    // when it stops reading, so that an appender never waits for nobody.
    void BoundLead(int lead);
    void ReaderAt(int index);
    void Clear();
    bool UsesPairList() const;

    static constexpr int kChunkItems = 4096;

private:
    static constexpr int kChunks = (kScanListSlots - 1 + kChunkItems - 1) / kChunkItems;
    TScanItem& slot(int i) const { return chunks_[size_t(i / kChunkItems)][size_t(i % kChunkItems)]; }

    // Only the appending thread writes a chunk pointer, before the count
    // that first covers it is published.
    std::unique_ptr<std::unique_ptr<TScanItem[]>[]> chunks_;
    std::atomic<int> count_{0};
    std::atomic<int> released_{0};
    void awaitReader(int count);
    std::atomic<int> lead_{0};
    std::atomic<int> readerAt_{0};
    std::atomic<bool> appenderWaits_{false};
    std::mutex leadMutex_;
    std::condition_variable readerMoved_;
    int pairList_ = -1;  // -1 follows the setting
};

// What makes a file item the one that opens its folder's files (kind 2).
struct TScanMark {
    qint32 Position = 0;
    QString Counterpart;
};

// A new, empty list in place of list (which must no longer be appended
// to); it keeps the folder-pair list setting of the moment.
void NewScanList(std::unique_ptr<TScanList>& list);
// Frees every item and the list; nothing for an empty pointer.
void FreeScanList(std::unique_ptr<TScanList>& list);
// With a mark the item is kind 2 and carries the mark's position and
// counterpart; it is published only with the mark in place.
void AddScanFileItem(quint32 attributes, const QString& name, const QString& secondName, TScanList& list,
                     qint64 size, TFileTime time, const TScanMark* mark = nullptr, quint8 fileType = 0,
                     const TScanStamp& stamp = {}, quint8 timeSpan = 0);
void AddScanFolderItem(qint32 position, const QString& label, const QString& folderPath, TScanList& list,
                       const QString& name);
// The counterpart of every folder item and of every file item that opens
// a folder's files.
void SetScanFolderPaths(const QString& path, TScanList& list);

// Path masking: the length of the leading part of a path whose "/" are not
// folder separators (a share's leading "//", the "//" after a location
// scheme of three or four letters, or the "/" that opens an absolute local
// path: the file system's root is no folder level); 0 when nothing is
// masked.
int MaskPathPrefix(const QString& path);
// The path as a folder entry or pre-scan item stores it (the text itself
// is never rewritten) and the length of its masked prefix.
int AssignMaskedPath(const QString& path, QString& dest);
// Folder depth: the "/" behind the masked prefix.
int PathDepth(const QString& path, int maskLength);
// The path shown in a folder row without its tree indentation (no-break
// spaces, two per level).
QString AssignUnmaskedPath(const QString& shown);

// What shows a document's rows (engine/document_view.h): told when the
// stores drop what its rows, selection and undo records point at.
class PaneStoresView {
public:
    virtual ~PaneStoresView() = default;
    // The stores are back in their start-up state.
    virtual void DocumentReset() = 0;
    // The pane's text lines are gone.
    virtual void SideTextCleared(int pane) = 0;
    // The folder entries of both panes are gone.
    virtual void FolderEntriesCleared() = 0;
    virtual int VisibleRowCount() const = 0;
};

// One document's pane stores: a load of its own holds them, the window
// shows those of its load.
class PaneStores {
public:
    PaneStores();
    PaneStores(const PaneStores&) = delete;
    PaneStores& operator=(const PaneStores&) = delete;

    // Start-up state: every slot a gap, counts 0, both sides reset.
    TANDEX_CORE_API void InitCompareData();

    // Records.
    void FreeTextLines(int first, int last, TextLineArray& lines) { lines.Free(first, last); }
    void FreeBinaryLines(int first, int last, BinaryLineArray& lines) { lines.Free(first, last); }
    void FreeFolderEntries(int first, int last, FolderEntryArray& entries) { entries.Free(first, last); }
    TANDEX_CORE_API void FreeTextLine(int pane, int index);
    void RemoveLineSlots(TextLineArray& lines, int first, int last, int& count) {
        TextSides::RemoveLineSlots(lines, first, last, count);
    }
    // The text lines as the comparison takes them.
    TextSides Sides() { return {TextLines, LineCount, MaxLineCount}; }

    // Sides.
    TANDEX_CORE_API void ResetSide(int pane, bool full);
    TANDEX_CORE_API void ClearFolderEntries();
    // Takes what a folder comparison run on other wrote (its entries, their
    // roots and times, the folder-pair index) in place of its own, which
    // other gets.
    void TakeFolderComparison(PaneStores& other);
    TANDEX_CORE_API void ReleaseSideImage(int pane, bool full);
    TANDEX_CORE_API void CloseSideSlot(int pane);

    // File lines. A line with NoBreak and the real line after it are rows of
    // one line of the file: the later row is a continuation, which has no
    // number of its own. LineNumber counts rows (undo and the row queries
    // find lines by it); these give the numbers the file has.
    bool IsContinuationLine(int pane, int index) const;
    // The file's number of the line at index (a continuation gives its
    // line's), -1 for a gap or the store-full marker.
    TANDEX_CORE_API int FileLineNumber(int pane, int index) const;
    // Lines of the file in the pane: real lines less continuations and the
    // store-full marker.
    TANDEX_CORE_API int FileLineCount(int pane) const;
    // The LineNumber of the row where the file's line fileLine starts.
    TANDEX_CORE_API int LineNumberOfFileLine(int pane, int fileLine) const;
    // To be called after a NoBreak changed on a line that stayed in place.
    void LineBreaksChanged(int pane) { TextLines[size_t(pane)].Touch(); }

    // Queries.
    TANDEX_CORE_API void UpdateMaxLineCount();
    // The rows of the current view; 0 while no view shows the stores.
    TANDEX_CORE_API int VisibleRowCount() const;
    TANDEX_CORE_API int StoreEntryCount() const;
    TANDEX_CORE_API int FileEntryCount() const;
    static int OtherSide(int pane) { return pane == 1 ? 2 : 1; }
    TANDEX_CORE_API QString SideFileName(int pane) const;
    TANDEX_CORE_API QString SideDisplayPath(int pane) const;
    QString SideRootOrPath(int pane) const;
    // A folder entry's full path: the pane's root, a separator and the
    // entry's path below it. Without a root (a pair list's rows) the
    // entry's path is already the whole location.
    TANDEX_CORE_API QString RootedPath(int pane, const QString& entryPath) const;
    // Whether path names something below the root the pane's entries were
    // compared under, without stepping out of it by "..". True while no
    // root was recorded (a pair list's rows carry their own locations).
    TANDEX_CORE_API bool InsideComparedRoot(int pane, const QString& path) const;

    // Folder entries.
    void SetFolderEntryFolder(int depth, int index, quint32 attributes, FolderEntryArray& entries,
                              const QString& name, TFileTime time);
    int SetFolderEntryFile(int index, quint32 attributes, const QString& path, FolderEntryArray& entries,
                           qint64 size, TFileTime time, quint8 timeSpan = 0);
    void SetFolderEntryStatus(int index, quint8 status, const QString& path, FolderEntryArray& entries);
    int DepthLastEntryAt(int depth) const;

    // Folder-pair index. A record keeps its level's texts besides their
    // keys: two folders whose names share a 32-bit key are still two rows.
    bool AddFolderPair(qint32 key1, qint32 key2, qint32 position, const QString& text1 = {},
                       const QString& text2 = {});
    int IsNewFolderPair(qint32 position, qint32 key, const QString& text = {}) const;
    int IsNewFolderTriple(qint32 position, qint32 key1, qint32 key2, const QString& text1 = {},
                          const QString& text2 = {}) const;

    static bool IsPane(int pane) { return pane == 1 || pane == 2; }

    // The view that shows these stores from now on, nullptr none; the view
    // ends the attachment before it ends.
    void AttachView(PaneStoresView* view) { view_ = view; }

    // Slot arrays per pane (index 1 and 2; 0 unused).
    std::array<TextLineArray, 3> TextLines;
    std::array<BinaryLineArray, 3> BinaryLines;
    std::array<FolderEntryArray, 3> FolderEntries;

    std::array<int, 3> LineCount{};
    int MaxLineCount = 0;
    int FolderEntryCount = 0;
    int FolderCount = 0;

    // Per-pane file state.
    TFileNames FileNames;
    TFilePaths FilePaths;
    std::array<QString, 3> FolderRoots;
    // The roots the shown folder entries were compared under, as the run
    // set them; the commands that write or delete check their paths
    // against these, not against the roots shown, which a caller may have
    // changed since.
    std::array<QString, 3> ComparedRoots;
    std::array<qint64, 3> FileSizes{-1, -1, -1};  // -1 none, -2 open error
    std::array<TFileTime, 3> FileTimes{};
    std::array<qint32, 3> FileErrors{};
    std::array<quint8, 3> FileKinds{};
    std::array<quint8, 3> LineEndings{};
    // The file's last line had no line break: a save writes none after the
    // last line either. 2: the last line ends in the odd byte a UTF-16
    // file ended with (FZLineEnd::LastOddByte), written back alone.
    std::array<quint8, 3> NoFinalBreak{};
    std::array<qint64, 3> FolderTotalSizes{-1, -1, -1};
    std::array<int, 3> SideSlots{kNoSlot, kNoSlot, kNoSlot};
    std::array<quint8, 3> SideAccessKinds{};
    std::array<QObject*, 3> PaneImages{};  // the panes' image controls, not owned
    std::array<std::unique_ptr<PaneImageState>, 3> ImageStates;
    std::array<quint8, 3> ImageLoaded{};
    // Converters: the entry chosen for each pane's file (-1 none) and the
    // text kind its output was read with.
    std::array<int, 3> PlugInIndex{-1, -1, -1};
    std::array<quint8, 3> ConvertedKinds{};

    // Modes.
    quint8 FolderMode = 0;
    // Set by a folder run: its first difference is shown on the newer side.
    quint8 PickNewerSide = 0;
    quint8 BinaryMode = 0;
    quint8 SinglePaneView = 0;
    quint8 UndoEnabled = 1;
    // The columns the shown rows were compared without.
    ColumnMask IgnoredColumns;
    quint8 LineFilterActive = 1;
    // The longest line of each pane in characters, for the horizontal scroll
    // bar; edits only ever raise it.
    std::array<int, 3> LongestLine{};
    // Set while a search loop replaces or selects every match: the change
    // notice then leaves repainting to the loop's end.
    quint8 ReplaceAllActive = 0;

    // Folder-pair index, ascending by position.
    std::vector<qint32> FolderPairKey1, FolderPairKey2, FolderPairPosition;
    std::vector<QString> FolderPairText1, FolderPairText2;
    int FolderPairCount = 0;

private:
    // Where a pane's continuation rows are, for the file's numbers; built
    // when asked for and the text array has changed since.
    struct ContinuationIndex {
        quint64 stamp = 0;
        bool built = false;
        std::vector<int> indexes;  // ascending
        int fileLines = 0;
    };
    const ContinuationIndex& continuations(int pane) const;
    mutable std::array<ContinuationIndex, 3> continuations_;

    TFolderEntry* newFolderEntry(FolderEntryArray& entries, int index);
    void setDepthLastEntry(int depth, int index);

    // Index of the last entry made at each depth, from depth -1 on; grows
    // with the tree.
    std::vector<int> depthLastEntry_;
    // Told when the rows it shows lose their lines; not owned.
    PaneStoresView* view_ = nullptr;
};

}  // namespace tandex::engine
