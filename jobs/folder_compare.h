#pragma once
// The folder comparison's unit: the state its run shares with the pre-scan
// thread, and the filter a run applies on both sides. It needs no widget.
//
// The pre-scan thread (prescan.h) and the user-interface thread touch the
// flags below concurrently, so every one of them is atomic; what the
// thread finds wrong on the way (folders it could not list, a walk cut at
// the item limit) reaches the run through a mutex-guarded report.

#include "access/access_types.h"
#include "access/file_times.h"
#include "access/file_masks.h"
#include "access/ftp_access.h"
#include "access/listing_index.h"
#include "config/waking_switch.h"
#include "engine/compare/line_keys.h"
#include "engine/folder_rows.h"
#include "jobs/content_ahead.h"
#include "jobs/read_checks.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/core_api.h"

#include <sys/stat.h>

namespace tandex::config {
struct TAppSettings;
}

namespace tandex::jobs {

class TRightAhead;
class TRunContext;
struct TRightListing;

// RunState values.
enum TRunStateValue : int {
    rsIdle = 0,
    rsStopped = 1,     // the comparison ends after the current entry
    rsComparing = 2,
    rsOptions = 3,     // the options view is shown
    rsConfirmed = 4,   // options confirmed in options-only mode
};

// A folder the pre-scan could not list (its path as the items carry it,
// with the trailing separator) and the result code why, with the server's
// words where the code stands for them (99990).
struct TUnlistedFolder {
    QString Path;
    int Code = 0;
    QString Message;
};

// A local folder as the walk read it: the folder's own time and mode (of
// the stat that the walk made anyway) and, when the run wants them, every
// name it holds byte for byte in order, each with whether it is a folder
// (a link counts as what it leads to).
struct TListedFolder {
    access::FileTime Time = 0;
    quint32 Mode = 0;  // st_mode
    // The folder whose entries were read: the run checks that its path
    // still leads to it once its files are compared.
    TFolderId Id;
    bool HasNames = false;
    std::vector<std::pair<std::string, bool>> Names;
};

// What a pre-scan reports besides its list. Written by the thread, read by
// the run at any time.
class TPreScanReport {
public:
    // Takes the calling thread's last message along for code 99990.
    void AddUnlisted(const QString& path, int code);
    std::vector<TUnlistedFolder> Unlisted() const;
    // The walk stopped at the item limit, so the list is not the whole tree.
    void MarkCut() { cut_.store(true); }
    bool Cut() const { return cut_.load(); }
    // Forgets everything: before the first pre-scan of a new list.
    void Clear();
    // Takes other's whole report in place of its own; other is left empty.
    void TakeFrom(TPreScanReport& other);

    // The folders the walk read, by their path as the items carry it (with
    // the trailing separator): the run then needs not read or stat them
    // again. Published before the first item of the folder.
    void AddListing(const QString& folder, std::shared_ptr<const TListedFolder> listing);
    std::shared_ptr<const TListedFolder> Listing(const QString& folder) const;
    // The run has done with the folder's names.
    std::shared_ptr<const TListedFolder> TakeListing(const QString& folder);

    // A walk of an archive: the archive or compressed file it listed, as
    // it was just before the walk loaded it.
    void SetArchiveSource(const struct stat& loaded);
    bool ArchiveSource(struct stat& loaded) const;

    // The folders the run's FTP listings found, for their subfolders'
    // times: the walk's slot and the comparison's keep the same memo, so
    // that no folder is listed again for a subfolder's time.
    std::shared_ptr<access::TFtpFolderMemo> FtpFolders() const;
    // The run is over: what it kept of the servers goes with its slots.
    void ForgetFtpFolders();

private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<access::TFtpFolderMemo> ftpFolders_;
    std::vector<TUnlistedFolder> unlisted_;
    std::atomic<bool> cut_{false};
    // Not a QHash: one grows inside a noexcept call, and memory that runs
    // out there would end the program rather than the walk.
    std::unordered_map<QString, std::shared_ptr<const TListedFolder>> listings_;
    bool archiveKnown_ = false;
    struct stat archive_ {};
};

// The waits of the walk that a change of its switches (the stop request,
// the throttle) ends.
config::TEventWait& WalkSwitches();

// The comparison's program-wide state.
struct TFolderCompareState {
    std::atomic<int> RunState{rsIdle};
    std::atomic<bool> PreScanRunning{false};
    std::atomic<bool> PreScanDone{false};
    // Asked after every entry of the walk, and ends the walk's throttle
    // pause at once.
    config::TWakingSwitch PreScanStop{WalkSwitches()};
    TPreScanReport PreScanReport;

    // What the folder window sets and other units read of the last run; the
    // user-interface thread alone writes and reads them.
    bool ContentCompareOn = false;
    // The first failure of a run (root check, pair list, file open, a
    // folder that could not be listed, a cut run): the batch result.
    int FCErrorCode = 0;
    // The code of the first root or folder the run could not list, on
    // either side (not one that is not there, not one the user's Cancel
    // broke off); 0 none. Such a run read part of the trees only: it is no
    // result, and what it did not read it shows nowhere as missing.
    int ReadFailure = 0;
    // False once the user chose to go on without the right root: every
    // left file is then a row without a right counterpart.
    bool RightRootReachable = true;
    // The buffer size changed during the run: the block loop takes the new
    // size at its next block.
    bool BufSizeChanged = false;
    int MaxFolderDepth = 0;
    // access::TFZAccessKind of each side's slot (0 none).
    int LeftAccessKind = 0;
    int RightAccessKind = 0;
};

// What passes into a comparison: the masks, the attribute rules and the
// size and time limits of the folder window and its more-filters panel.
// A run builds one from the settings on the user-interface thread; the
// pre-scan thread and the right-side scan then share it read-only, so a
// change of the settings during a run reaches neither half-way.
struct TFolderFilter {
    access::TFZMasks Masks;
    // An entry passes when its attributes AND the mask equal the wanted
    // bits; the directory bit in both masks keeps files and folders apart.
    quint32 FileMask = access::FZAttrDirectory;
    quint32 FileWanted = 0;
    quint32 FolderMask = access::FZAttrDirectory;
    quint32 FolderWanted = access::FZAttrDirectory;
    bool ExclSmaller = false, ExclLarger = false, ExclOlder = false, ExclNewer = false;
    qint64 SmallerThan = 0, LargerThan = 0;  // bytes
    // UTC file times, already widened by the half second that the time
    // comparison of two files forgives.
    qint64 OlderThan = 0, NewerThan = 0;

    bool FilePasses(quint32 attributes) const { return (attributes & FileMask) == FileWanted; }
    bool FolderPasses(quint32 attributes) const { return (attributes & FolderMask) == FolderWanted; }
    // The size and time limits, in that order; false when one rejects.
    bool SizeAndTimePass(qint64 size, access::FileTime time) const;
    // Files pass by their names alone: no attribute rule, no size or time
    // limit needs their stat.
    bool FilesByNameAlone() const {
        return FileMask == access::FZAttrDirectory && FileWanted == 0 && !ExclSmaller && !ExclLarger && !ExclOlder &&
               !ExclNewer;
    }
};

// value * 1024^unit (unit 0 bytes up to 4 TiB), held at the 64-bit limits
// where the product would not fit.
TANDEX_CORE_API qint64 FilterSizeBytes(int value, int unit);

// The filter of the current settings with the folder window's mask texts.
// Reads the settings: user-interface thread only.
std::shared_ptr<const TFolderFilter> MakeFolderFilter(const QString& includeMasks,
                                                      const QString& excludeMasks,
                                                      const QString& excludedFolders);
// The same of the settings s, on any thread.
std::shared_ptr<const TFolderFilter> MakeFolderFilter(const config::TAppSettings& s, const QString& includeMasks,
                                                      const QString& excludeMasks, const QString& excludedFolders);

// ---- the comparison run -------------------------------------------------

// The content modes (AppSettings.FCContent) and their names in the log.
enum TContentMode : int { cmNone = 0, cmFirst = 1, cmFirstLast = 2, cmFirstMiddleLast = 3, cmWhole = 8 };

// The options of one comparison that decide which entries it lists and
// which of them differ (the command line's switches set them).
struct TCompareOptions {
    // TContentMode, or a mode between cmFirstMiddleLast and cmWhole.
    int Content = cmNone;
    // The attribute bits that must match.
    int Attributes = 7;
    // Files of equal content differ when their time stamps do.
    bool DateTime = true;
    bool Subfolders = true;
    // The right tree is walked too, for the entries only it holds.
    bool CheckBoth = true;
    // The folder window's options, as its controls keep them in the
    // program's settings, or in s.
    TANDEX_CORE_API static TCompareOptions FromSettings();
    static TCompareOptions FromSettings(const config::TAppSettings& s);
};
TANDEX_CORE_API QString ContentModeName(int mode);

// What an entry pair's rows keep of its comparison, for the folder view's
// marks: its attributes differ, it differs (size, content, kind), or only
// its time stamps do; or, marked in the view, only the two names do.
inline constexpr quint8 kEntryAttributesDiffer = 1;
inline constexpr quint8 kEntryDiffers = 2;
inline constexpr quint8 kEntryTimeDiffers = 3;
inline constexpr quint8 kEntryNamesDiffer = 4;

// Read buffer sizes by AppSettings.FCBufSize (0..7), the largest first
// allocated.
inline constexpr int kBlockSizes[8] = {32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304};
inline constexpr int kMaxBlockSize = 4194304;
int BlockSizeOf(int index);

// "Cancel": a comparison ends after its current entry, options end without
// one; the access layer's work under way is aborted. The program's run, or
// the run of context (its own abort alone).
void StopCompareRun();
void StopCompareRun(TRunContext& context);

// What the comparison needs of its window (the folder window fills it in;
// without one, or with this default, a run is silent and headless). Every
// progress routine processes pending messages.
class TANDEX_CORE_API TCompareWindow {
public:
    virtual ~TCompareWindow() = default;
    virtual void SetTotalMax(bool /*reset*/, qint64 /*total*/) {}
    virtual void SetTotalProgress(qint64 /*value*/) {}
    virtual void StartFileProgress(qint64 /*total*/) {}
    virtual void SetFileProgress(qint64 /*value*/) {}
    // The display clock: 3 last tick, 4 restart, 5 pause, 6 resume.
    virtual void SetDisplayTimer(int /*kind*/) {}
    // The file whose content is being compared (name part).
    virtual void ShowFileName(const QString& /*name*/) {}
    // The pre-scan's file count as it grows.
    virtual void ShowScanCount(int /*count*/) {}
    // The buffer size was changed during the run and is now in force.
    virtual void ShowBufferSize(int /*index*/) {}
    virtual void EnablePause() {}
    virtual void HideSkipButton() {}
    virtual bool Paused() const { return false; }
    virtual void WaitWhilePaused() {}
    // "Cancel": the run stops after the current entry and the access
    // layer's running work is aborted.
    virtual void fbCancelClick();
    virtual void ProcessMessages();
};

// What a run has counted and where it stands, as one value: the run owns
// it, publishes it whole to a window that follows it from another thread,
// and a job that takes the run over takes it whole, so that no counter is
// ever left behind by a copy made field by field.
struct TRunCounts {
    int FilesCompared = 0, FilesFoundRight = 0, Folders = 0, FoldersFoundRight = 0;
    int Differences = 0, Errors = 0;
    // Files whose content the workers compared ahead of the loop.
    int FilesReadAhead = 0;
    // Right folders whose listing was read ahead of the loop.
    int FoldersReadAhead = 0;
    // Files found only on the right; each is one of the differences.
    int RightOnlyFiles = 0;
    // Compared files whose reading failed; each is one of the errors.
    int FailedFiles = 0;
    // Files "Skip" broke off before a difference showed: neither equal nor
    // failed, each is one of the differences.
    int SkippedFiles = 0;
    // Names the look-ups on an archive, FTP or cloud side read: on the
    // right each listing's names once, on the left each item of the walk's
    // list once and each folder's file names once; and the name each
    // look-up asks for.
    qint64 RemoteNamesRead = 0;
    qint64 StartTime = 0, LastDisplayTime = 0, ComparedTime = 0;  // ms
    int EntryIndex = 0;
    // Rows of equal files given back (KeepEqualRows off): they still count
    // against the store's limit, as they did while they were kept.
    int DroppedRows = 0;
    // BytesExpected is the run's alone: the walk's bytes less those of the
    // files the right side misses (MissingBytes).
    qint64 BytesExpected = 0, BytesDone = 0, FileBytesRead = 0, RunBytesRead = 0;
    qint64 MissingBytes = 0;
    // The current file on each side, and the roots in use with their
    // lengths plus one (where a path's part below the root begins).
    QString LeftPath, RightPath;
    QString CurLeftRoot, CurRightRoot;
    int LeftRootLength = 1, RightRootLength = 1;
};

// One folder comparison run: its run-wide values, its counters and the
// routines of the loop. The folder window owns one, sets the inputs,
// zeroes the counters (ResetCounters) and calls ComparePair; the results
// go into the pane stores (entries, rows), its context's compare state and
// log 0.
//
// Local trees are read with fstatat and opendir; a name matches only
// itself, letter case included ("Src" and "src" are two rows). Only
// regular files are ever opened: any other entry equals only one of its
// own kind. User-interface thread only; the pre-scan thread may still
// append to the list while the run reads it.
class TCompareRun : public TRunCounts {
public:
    // The run fills rows' document and marks its rows; both outlive the run.
    // It works on the program's objects, or on context's.
    explicit TCompareRun(engine::FolderRows& rows);
    TCompareRun(engine::FolderRows& rows, TRunContext& context);
    ~TCompareRun();
    TCompareRun(const TCompareRun&) = delete;
    TCompareRun& operator=(const TCompareRun&) = delete;

    // ---- inputs ----
    engine::TScanList* ScanList = nullptr;
    // The roots of a single pair (normalised by ComparePair); a pair list
    // takes its roots from the list's items.
    QString LeftRoot, RightRoot;
    // The filter the pre-scan used; the right-only files must pass it too.
    // None: the settings with every file included.
    std::shared_ptr<const TFolderFilter> Filter;
    // False when "Start" accepted a right root that cannot be reached:
    // no right lookups, every right folder "path not found".
    bool RightRootReachable = true;
    // Fixed for the run; none: the settings as they stand at each file,
    // for the folder window's content slider stays live during its run.
    std::optional<TCompareOptions> Options;
    TCompareWindow* Window = nullptr;
    // A batch run: nothing shows its progress, nobody is asked (a failed
    // read is retried while the retries last), and a run that starts
    // behind the walk still reports as one after it.
    bool Batch = false;
    // Whether a file found equal keeps its row in the stores. A run whose
    // rows nobody sees (a script's, without a window) reports only the
    // differences, and its memory grows with them, not with the tree.
    bool KeepEqualRows = true;
    // The loop frees the walk's items it has done with (a run that reads
    // the list once, whose memory should follow its differences).
    bool ReleaseReadItems = false;
    // Items the walk may list ahead of such a run's loop.
    int WalkLead = 8 * engine::TScanList::kChunkItems;
    // Threads that compare local files' content ahead of the loop: -1 as
    // many as the machine spares, 0 none.
    int ReadAheadWorkers = -1;
    // Tests: the loop leaves every file it may to the workers, waiting for
    // them where it would read a file itself.
    bool ReadAheadAwaited = false;
    // Tests: told after each block of a file's content was read on both
    // sides, with the file's left path: by the loop, or by a worker on its
    // own thread.
    std::function<void(const QString& leftPath)> BlockRead;
    // The local right tree's listings, read ahead of the run; none: the
    // loop reads every right folder itself.
    TRightAhead* RightAhead = nullptr;
    // The store's limits (tests make them small).
    int EntryLimit = 5'999'999;
    int FolderPairLimit = 149'999;

    // ---- counters (its TRunCounts), zeroed by ResetCounters ----
    TRunCounts& Counts() { return *this; }
    const TRunCounts& Counts() const { return *this; }
    // The bytes expected as the walk stands now.
    TANDEX_CORE_API qint64 ExpectedBytes() const;
    // Whether the workers run: from the loop's first local file to its
    // end, however it ends (they read the run's list).
    bool ReadingAhead() const { return ahead_ != nullptr; }
    // Bytes read since the display last took them for its rate graph.
    qint64 TickBytesRead = 0;
    // Counted down by the display timer; "Skip" shows at 0.
    int SkipCountdown = 8;
    // Set by "Skip": the current file ends where it is; a file whose
    // difference did not show by then has no verdict.
    bool SkipRequest = false;
    int LeftSlot = access::FZNoSlot, RightSlot = access::FZNoSlot;

    void ResetCounters();
    void AllocateBlockBuffers();
    void ReleaseBlockBuffers();

    // ---- the run ----
    void ComparePair(bool subfolders);
    void CompareEntries();
    // side 1 left, 2 right; false when the read was given up.
    bool ReadBlock(int side, qint64 offset, qint64& count);
    void NextScanItem();
    void releaseReadItems();
    // The run lets its items go (ReleaseReadItems, where it may).
    bool releasing_ = false;
    void ApplyBufferSize(bool show);
    // true: give up, false: retry. operation: access::TFZErrorOp.
    bool AskAccessError(int code, int operation, const QString& path);
    // A pair list's root that failed its check with FCErrorCode: true to
    // check it again; giving up logs the error.
    bool AskRootError(const QString& path);
    // The bytes of the current remote transfer so far.
    void TransferProgress(qint64 bytes);

    // ---- folder rows and right-only files ----
    void AddPendingFolderChain();
    // The deepest level made or found, -1 for the root itself.
    int AddFolderChain(const QString& leftFolder, const QString& rightFolder);
    void AlignPairPaths(const QString& leftFolder, const QString& rightFolder);
    int GetFolderTime(const QString& path, int slot, int kind, access::FileTime& time, quint32& attributes);
    void ScanRightOnly(const QString& rightFolder);
    void EntryLimitReached();

    // The folder rows the run marks and the document it fills.
    engine::FolderRows& Rows() const { return rows_; }
    engine::PaneStores& Document() const { return rows_.Document(); }
    // What the run works on.
    TRunContext& Context() const { return context_; }

private:
    engine::FolderRows& rows_;
    TRunContext& context_;
    // The run's own tolerance for the times of a pair.
    access::TTimeTolerance tolerance_;
    void logLine(const QString& text, bool escape);
    struct FileState;
    // One entry of a right folder's listing.
    struct RightEntry {
        std::string raw;  // local names as the file system has them
        QString name;     // decoded only where needed (local listings)
        qint64 size = 0;
        access::FileTime time = 0;
        quint8 timeSpan = access::tsExact;
        quint32 attributes = 0;
        quint8 type = 0;  // as TScanItem::FileType
        bool folder = false;
        // False for a regular file of a listing that left its stat to the
        // one who needs it: size, time and attributes are not known yet.
        bool stated = true;
    };
    // The names of a left folder with whether each is a folder, read once
    // for all the right entries of a level (or the walk's listing of it).
    struct LeftNames {
        bool read = false;
        int missing = 0;  // 3 when the folder itself is not there
        bool failed = false;
        std::vector<std::pair<std::string, bool>> names;
        const std::vector<std::pair<std::string, bool>>* sorted = &names;
        // A remote left side: the sorted file names of the folder the walk's
        // list gives for remoteFolder.
        QString remoteFolder;
        std::vector<QString> remoteFiles;
    };
    // The walk's list of a remote left side by folder path: where the
    // items of each path lie in it, as runs of positions [first, end).
    // The list only grows during a run, so the index grows with it.
    struct LeftItems {
        const engine::TScanList* list = nullptr;
        int indexed = 0;
        QHash<QString, std::vector<std::pair<int, int>>> runs;
    };

    TCompareWindow& win() const;
    TCompareOptions options() const;
    bool pairList() const;
    const access::TFZMasks& masks() const;
    void folderMarker(const engine::TScanItem& item);
    void fileItem(const engine::TScanItem& item);
    bool lookupRight(FileState& f);
    bool sameLinkTargets() const;
    void compareContent(FileState& f);
    int openSide(int side, const QString& path, int mode);
    // opened and stated: each side's stat after its open, where it is local.
    bool changedWhileRead(const struct stat* opened, const bool* stated, bool whole, bool atEnd);
    // The loop is at an entry of these paths' folders: the local folders it
    // is done with are checked.
    void visitFolders(QStringView leftPath, QStringView rightPath);
    // A folder of a side (1 left, 2 right) whose name no longer leads to
    // what the run read of it, or an archive file saved or written since
    // the run loaded it: the trees are not equal, whatever the rows say.
    void changedSource(int side, const QString& path);
    void reportChangedFolders();
    // The run's end: every folder still on a trail is checked, and so is
    // each archive file the run read.
    void checkReadSources();
    void giveUpLog(int code, int operation, const QString& path);
    void storeError(int code);
    // A root or folder that could not be listed (code): logged, counted
    // among the errors and the run's read failure.
    void folderUnread(int code, const QString& folder);
    // Whether code is a read or look-up the user cancelled; stops the run
    // if so, unless "Skip" broke it off.
    bool cancelledRead(int code);
    // Whether "Skip" broke off a listing or look-up: the request is spent.
    bool skipSpent(int code);
    void reportUnlisted();
    void checkLimits();
    QString shown(int side, const QString& path) const;
    void makeChain(const QString& leftPath, const QString& rightPath);
    int listRight(const QString& folder, access::TFZDDir& listing);
    int listRightOnce(const QString& folder, access::TFZDDir& listing);
    void setRightListing(const QString& folder, int code, access::TFZDDir&& listing);
    int leftPresence(const QString& leftFolder, RightEntry& entry, LeftNames& names);
    int remoteLeftPresence(const QString& leftFolder, RightEntry& entry, LeftNames& names);
    void indexLeftItems();
    // The time and attributes of a local folder from a stat that the walk
    // or the right-only scan made already; false when none is at hand.
    bool statedFolder(int side, const QString& path, access::FileTime& time, quint32& attributes) const;
    static const QString& nameOf(RightEntry& entry);
    static void setRightEntry(RightEntry& entry, unsigned mode, qint64 size, access::FileTime time);
    // Whether a local right listing may leave the stats of its regular
    // files to the lookups: the content is compared, so a file of equal size
    // is opened anyway and its stat after the open tells all, and the
    // filter judges right entries by nothing but their names and kinds.
    bool rightStatsDeferred() const;
    bool statRightEntry(const QString& folder, RightEntry& entry);
    bool statListed(FileState& f, RightEntry& entry);
    void startReadAhead();
    bool takeVerdict(FileState& f);
    void dropPendingRight();
    void skippedFile(const QString& detail);
    void writeFileEntry(int side, const QString& path, qint64 size, access::FileTime time, quint32 attributes,
                        quint8 timeSpan = access::tsExact);
    void scanRightOnly(const QString& rightFolder, bool top);
    bool listRightEntries(const QString& folder, bool top, std::vector<RightEntry>& entries);
    bool takeRightListing(const QString& folder, bool top, const TRightListing& listing,
                          std::vector<RightEntry>& entries);
    // Sets the ids of the folders above folder; the first of them that is
    // a link back to one above it, or empty.
    QString setRightAncestors(const QString& folder);
    bool rightLinkBack(const QString& folder, bool top, const std::pair<quint64, quint64>& id);
    bool lookupListed(FileState& f);

    std::unique_ptr<char[]> buffers_[2];
    int bufferIndex_ = -1;
    qint64 bufferSize_ = 131072;
    bool subfolders_ = true;
    bool folderChainPending_ = true;
    int positionInUse_ = 0;
    int itemIndex_ = -1;
    LeftItems leftItems_;
    int scanFilesSeen_ = -1;
    qint64 lastTransfer_ = 0;
    size_t unlistedReported_ = 0;
    // A batch run that starts behind the walk reports the folders the walk
    // could not list where a run after the whole walk would: at the first
    // folder, ahead of every later line and error. The log line they go in
    // front of (-1: reported as they come), and whether an error came first.
    int unlistedLogAt_ = -1;
    bool errorBeforeUnlisted_ = false;
    bool firstMarker_ = true;
    void reportDeferredUnlisted();
    bool rightReachable_ = true;
    // The block loop reads in sequence: no seek between its blocks.
    bool sequential_ = false;
    // The last ReadBlock was given up because the user cancelled it.
    bool readCancelled_ = false;
    // What the next ReadBlock asks for: the block size, or the rest of the
    // file when that is less.
    qint64 readSize_ = 131072;
    // Placeholder levels in front of each side's path (pair lists whose
    // folders differ in depth), by pane.
    int padding_[3] = {0, 0, 0};
    // The right folder listing of the current folder (remote kinds), and
    // how listing it ended: 3 when the folder is not there.
    access::TFZDDir rightListing_;
    QString rightListingFolder_;
    int rightListingCode_ = 0;
    // Its items by name, made at its first look-up: the loop looks up every
    // left file of the folder there.
    access::TFZDDirIndex rightIndex_;
    bool rightIndexed_ = false;
    // The same of a local right folder, by raw name: the loop looks its
    // files up there rather than asking the file system once more. Valid
    // while rightFilesFolder_ is not empty; rightFilesMissing_ is 3 when
    // the folder is not there at all.
    std::vector<RightEntry> rightFiles_;
    QString rightFilesFolder_;
    int rightFilesMissing_ = 0;
    // The last local folder of each side (0 left, 1 right) found not there,
    // with its separator: nothing below it is looked up again.
    QString missing_[2];
    bool belowMissing(int side, const QString& folder) const;
    void chainFolderTime(int side, const QString& path, access::FileTime& time, quint32& attributes);
    std::string nameScratch_;
    // The folder of the last file read on each side (0 left, 1 right), held
    // open so that the files in it open relative to it.
    struct OpenFolder {
        QString path;
        int fd = -1;
    };
    OpenFolder openFolders_[2];
    // The right file that a lookup opened for its stat, kept for the
    // comparison of its content, with that stat.
    int pendingRight_ = -1;
    QString pendingRightPath_;
    struct stat pendingRightStat_ {};
    int openFolderOf(int side, const QString& path, QByteArray* name);
    void closeOpenFolders();
    // The left entry's path text of the row being written, and the row.
    QString shown_;
    int shownIndex_ = -1;
    int reserved_ = 0;
    std::vector<char> folderBuffer_;
    // The right-only scan's folders, from the one it started at down to
    // the one it is in: a list of its own rather than recursion, so that
    // a tree as deep as the file system allows costs heap, never stack.
    // Each level keeps its buffers from folder to folder.
    struct ScanLevel {
        std::vector<RightEntry> right;
        LeftNames left;
        QString folder, leftFolder;
        // right, or the loop's listing of a top folder
        std::vector<RightEntry>* entries = nullptr;
        size_t next = 0;  // the entry to look at next
        bool chainMade = false;
        // The folder's id is on rightOnPath_ while it is scanned.
        bool onPath = false;
        // The folder the entries were read from (local), and whether it is
        // the loop's own folder rather than one only the right side has.
        TFolderId id;
        bool top = false;
    };
    std::deque<ScanLevel> levels_;
    size_t scanLevel_ = 0;  // the levels in use
    // A level for rightFolder on top of those in use; false when there is
    // nothing in it to scan.
    bool beginRightLevel(const QString& rightFolder, bool top);
    void endRightLevel();
    // Goes on with the top level's entries; true when a right-only
    // subfolder's level is on top now, false when the level is done.
    bool scanRightLevel();
    std::unique_ptr<access::TFZMasks> pairMasks_;
    // Keys of folder levels: exact names, nothing ignored.
    engine::LineKeys keys_;
    // The chain made last, per side: its folder text and where its levels
    // end. A level equal to one of it needs no search of the folder-pair
    // index.
    QString chainLeft_, chainRight_;
    std::vector<qsizetype> chainLeftEnds_, chainRightEnds_;
    // Right folders being scanned (device, inode): a link back to one of
    // them is not entered again.
    std::vector<std::pair<quint64, quint64>> rightOnPath_;
    // The right root and the folders below it down to the last top folder
    // of the right-only scan; what a stat could not reach has no id.
    struct RightAncestor {
        QString path;
        std::optional<std::pair<quint64, quint64>> id;
        access::FileTime time = 0;  // with the id
        quint32 mode = 0;
        // A link back to a folder above it: the last ancestor kept.
        bool linkBack = false;
    };
    std::vector<RightAncestor> rightAncestors_;
    // The right folder the right-only scan listed last at its top, with
    // the stat of it that the scan made.
    QString rightTopFolder_;
    access::FileTime rightTopTime_ = 0;
    quint32 rightTopMode_ = 0;
    TFolderId rightTopId_;
    // The local folder a right listing read last.
    TFolderId rightListedId_;
    // The local folders the loop is inside (0 left, 1 right), with the
    // identities of what it read of them; a side that is not local has
    // none (trailed_ false).
    TFolderTrail trails_[2];
    bool trailed_[2] = {false, false};
    // The walk's listing of the left folder of the current folder item.
    QString leftTopFolder_;
    std::shared_ptr<const TListedFolder> leftTop_;
    // The workers reading ahead of the loop, once its first file told where
    // the paths below the roots begin; the verdict of the current file.
    std::unique_ptr<TContentAhead> ahead_;
    bool aheadTried_ = false;
    bool hasVerdict_ = false;
    TAheadVerdict verdict_;
};

}  // namespace tandex::jobs
