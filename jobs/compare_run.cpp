// The comparison loop: it walks the pre-scan list of the left tree behind
// the pre-scan thread, looks every left file up on the right, and decides
// by size, content blocks, time stamp and attributes. The folder rows and
// the right-only files are folder_chains.cpp.
//
// Content is compared block by block in buffers allocated once per run;
// a file is opened only when it is a regular file on both sides, so that
// a FIFO or a device in a tree can never block the run. Local pairs are
// mostly compared ahead of the loop by a few workers (content_ahead.h);
// whatever they could not do cleanly the loop does here as ever.

#include "jobs/folder_compare.h"

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/archive_slots.h"
#include "access/cloud_client.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/ftp_hooks.h"
#include "access/network_work.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/folder_rows.h"
#include "jobs/content_ahead.h"
#include "jobs/job_seams.h"
#include "jobs/local_listing.h"
#include "jobs/read_checks.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tandex::jobs {

using namespace tandex::access;

namespace {

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TCompareWindow& silentWindow() {
    static TCompareWindow window;
    return window;
}

QString namePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// 0 for a regular file, else the type bits of st_mode.
quint8 fileTypeOf(const struct stat& st) {
    return S_ISREG(st.st_mode) ? 0 : quint8((st.st_mode & S_IFMT) >> 12);
}

constexpr quint8 kFolderType = quint8(S_IFDIR >> 12);
constexpr quint8 kLinkType = quint8(S_IFLNK >> 12);

// The target a local link names; false when it cannot be read.
bool linkTarget(const QString& path, QByteArray& target) {
    QString local;
    if (!FZLocalPathOf(path, local)) return false;
    target.resize(4096);
    const QByteArray native = config::LocalNameFromText(local);
    // A link deeper than one call reaches is read in its folder.
    const qsizetype cut = native.size() < PATH_MAX ? -1 : native.lastIndexOf('/');
    const int folder = cut > 0 ? openDeep(AT_FDCWD, native.left(cut).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                               : AT_FDCWD;
    if (cut > 0 && folder < 0) return false;
    const ssize_t n =
        ::readlinkat(folder, cut > 0 ? native.constData() + cut + 1 : native.constData(), target.data(),
                     size_t(target.size()));
    if (folder != AT_FDCWD) ::close(folder);
    if (n < 0 || n >= target.size()) return false;
    target.truncate(n);
    return true;
}

// a + b in one allocation (the slots keep a share of the paths, so a
// buffer reused from file to file would be copied anyway).
QString joined(QStringView a, QStringView b) {
    QString s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    return s;
}

}  // namespace

// ---- small shared pieces ----------------------------------------------------

QString ContentModeName(int mode) {
    switch (mode) {
        case 0: return QStringLiteral("No content compare");
        case 1: return QStringLiteral("SOF");
        case 2: return QStringLiteral("SEOF");
        case 3: return QStringLiteral("SMEOF");
        case 4: return QStringLiteral("1% of file content");
        case 5: return QStringLiteral("10% of file content");
        case 6: return QStringLiteral("25% of file content");
        case 7: return QStringLiteral("50% of file content");
        case 8: return QStringLiteral("Entire file content");
        default: return QStringLiteral("unknown!");
    }
}

int BlockSizeOf(int index) {
    return kBlockSizes[std::clamp(index, 0, 7)];
}

void StopCompareRun() { StopCompareRun(ProgramRunContext()); }

void StopCompareRun(TRunContext& context) {
    auto& state = context.Compare().RunState;
    int now = state.load();
    while (!state.compare_exchange_weak(now, now == rsComparing ? rsStopped : rsIdle)) {
    }
    context.RaiseAbort();
}

void TCompareWindow::fbCancelClick() { StopCompareRun(); }

void TCompareWindow::ProcessMessages() {
    config::eventPump().processEvents();
}

// ---- the run object ---------------------------------------------------------

struct TCompareRun::FileState {
    qint64 leftSize = 0, rightSize = 0, sizeSum = 0;
    FileTime leftTime = 0, rightTime = 0;
    quint8 leftSpan = tsExact, rightSpan = tsExact;  // how much of each time its listing gave
    quint32 leftAttr = 0, rightAttr = 0;
    quint8 leftType = 0, rightType = 0;
    bool rightPresent = false;
    bool equal = false;
    bool kindDiffers = false;
    // A file that was not what its listing said when it was opened, or
    // changed while it was read.
    bool changed = false;
    // Broken off by "Skip" before a difference showed: not compared.
    bool skipped = false;
    bool leftPending = true, rightPending = true;
    int lastError = 0;
    int mode = 0;
    int step = bsNone;
    int buffersRead = 0;
};

TCompareRun::TCompareRun(engine::FolderRows& rows) : TCompareRun(rows, ProgramRunContext()) {}

TCompareRun::TCompareRun(engine::FolderRows& rows, TRunContext& context) : rows_(rows), context_(context) {
    // Folder keys tell names apart exactly: blanks and letter case count.
    keys_.Options = engine::LineKeyOptions{};
    keys_.Options.OptionsActive = 1;
}

TCompareRun::~TCompareRun() {
    ahead_.reset();
    dropPendingRight();
    closeOpenFolders();
}

TCompareWindow& TCompareRun::win() const {
    return Window ? *Window : silentWindow();
}

TCompareOptions TCompareRun::options() const {
    return Options ? *Options : TCompareOptions::FromSettings(context_.Settings());
}

void TCompareRun::logLine(const QString& text, bool escape) { context_.Logs().AddLogLine(kCompareLog, text, escape); }

bool TCompareRun::pairList() const {
    return ScanList && ScanList->UsesPairList();
}

void TCompareRun::ResetCounters() {
    Counts() = TRunCounts();
    TickBytesRead = 0;
    SkipCountdown = 8;
    SkipRequest = false;
}

void TCompareRun::AllocateBlockBuffers() {
    // Pages that a smaller block size never touches are never backed.
    for (auto& buffer : buffers_)
        if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(size_t(kMaxBlockSize));
}

void TCompareRun::ReleaseBlockBuffers() {
    for (auto& buffer : buffers_) buffer.reset();
}

void TCompareRun::ApplyBufferSize(bool show) {
    bufferIndex_ = std::clamp(context_.Settings().FCBufSize, 0, 7);
    bufferSize_ = BlockSizeOf(bufferIndex_);
    if (show) win().ShowBufferSize(bufferIndex_);
}

void TCompareRun::storeError(int code) {
    // The first failure decides the batch result, whatever the file order.
    auto& fc = context_.Compare();
    if (code && fc.FCErrorCode == 0) fc.FCErrorCode = code;
}

void TCompareRun::folderUnread(int code, const QString& folder) {
    auto& fc = context_.Compare();
    storeError(code);
    if (fc.ReadFailure == 0) fc.ReadFailure = code;
    giveUpLog(code, eoFindFile, folder);
}

void TCompareRun::giveUpLog(int code, int operation, const QString& path) {
    ++Errors;
    logLine(QStringLiteral("\\cf2FC-Error: ") + EscapeLogText(FZErrorText(-std::abs(code), operation)), false);
    logLine(QStringLiteral("    Path: ") + path, true);
    logLine(QStringLiteral(" => COMPARE-RESULT: \\b  ERROR: \\b0\\cf1 "), false);
    logLine(QString(), false);
}

// ---- ComparePair ------------------------------------------------------------

void TCompareRun::ComparePair(bool subfolders) {
    // The run's listings and look-ups on a server take one thread between
    // them, not one each; it outlives the slots' close below.
    const access::TNetworkWorkThread networkThread;
    auto& fc = context_.Compare();
    auto& st = Document();
    subfolders_ = subfolders;
    tolerance_ = context_.TimeTolerance();
    win().EnablePause();
    AllocateBlockBuffers();
    FZNormalizeFolder(LeftRoot);
    FZNormalizeFolder(RightRoot);
    // The roots were checked before; a root that cannot be opened leaves
    // its slot at "none", whose kind finds nothing.
    FZOpen(LeftRoot, twGenAccess, true, LeftSlot);
    FZOpen(RightRoot, twGenAccess, true, RightSlot);
    fc.LeftAccessKind = FZSlotAccessKind(LeftSlot);
    fc.RightAccessKind = FZSlotAccessKind(RightSlot);
    // A remote folder's time comes from its parent's listing, which the
    // walk or this run's right-only scan read already.
    if (fc.LeftAccessKind == akFtp) FZKeepFtpFolders(LeftSlot, fc.PreScanReport.FtpFolders());
    if (fc.RightAccessKind == akFtp) FZKeepFtpFolders(RightSlot, fc.PreScanReport.FtpFolders());
    // A local slot stays local whatever its later paths name, so looking
    // for archives in each of them would be wasted.
    if (fc.LeftAccessKind == akLocal) FZSetArchiveDetect(LeftSlot, false);
    if (fc.RightAccessKind == akLocal) FZSetArchiveDetect(RightSlot, false);

    FileTime time = 0;
    quint32 attributes = 0;
    GetFolderTime(LeftRoot, LeftSlot, fc.LeftAccessKind, time, attributes);
    st.FileTimes[1] = time;
    time = 0;
    GetFolderTime(RightRoot, RightSlot, fc.RightAccessKind, time, attributes);
    st.FileTimes[2] = time;

    const bool ftp = fc.LeftAccessKind == akFtp || fc.RightAccessKind == akFtp;
    auto hook = [this](qint64 bytes) { TransferProgress(bytes); };
    FZSetFtpReadProgressHook(options().Content == cmWhole && ftp ? TFtpProgressHook(hook) : TFtpProgressHook());
    FZSetCloudProgressHook(hook);
    // The hooks call into this run and the slots are its own: both go on
    // every way out of it, an exception's included.
    const struct RunEnd {
        TCompareRun& run;
        ~RunEnd() {
            try {
                FZSetFtpReadProgressHook({});
                FZSetCloudProgressHook({});
                if (run.RightSlot != FZNoSlot) FZClose(run.RightSlot);
                if (run.LeftSlot != FZNoSlot) FZClose(run.LeftSlot);
                FZDropParkedArchives();
                run.context_.Compare().PreScanReport.ForgetFtpFolders();
            } catch (...) {
                // Nothing may leave a destructor; what failed to close is
                // the access layer's to log.
            }
        }
    } runEnd{*this};

    if (!pairList()) {
        st.FolderRoots[1] = LeftRoot;
        st.FolderRoots[2] = RightRoot;
        st.ComparedRoots = st.FolderRoots;
        CurLeftRoot = LeftRoot;
        CurRightRoot = RightRoot;
        if (fc.LeftAccessKind == akFtp) FZFtpRemotePath(LeftSlot, LeftRoot, CurLeftRoot);
        if (fc.RightAccessKind == akFtp) FZFtpRemotePath(RightSlot, RightRoot, CurRightRoot);
        LeftRootLength = int(CurLeftRoot.size()) + 1;
        RightRootLength = int(CurRightRoot.size()) + 1;
    } else {
        // Every pair shows from its location's top down.
        LeftRootLength = RightRootLength = 1;
        st.FolderRoots[1].clear();
        st.FolderRoots[2].clear();
        st.ComparedRoots = st.FolderRoots;
    }
    rightReachable_ = RightRootReachable;

    StartTime = LastDisplayTime = nowMs();
    win().SetDisplayTimer(4);
    CompareEntries();
    win().SetDisplayTimer(3);
    ComparedTime += nowMs() - StartTime;
}

// ---- the loop -----------------------------------------------------------------

void TCompareRun::CompareEntries() {
    if (!ScanList) return;
    auto& fc = context_.Compare();
    auto& st = Document();
    if (!Filter) Filter = MakeFolderFilter(context_.Settings(), QStringLiteral("*"), QString(), QString());
    fc.MaxFolderDepth = 0;
    st.FolderPairCount = 0;
    st.FolderTotalSizes[1] = st.FolderTotalSizes[2] = 0;
    chainLeft_.clear();
    chainRight_.clear();
    chainLeftEnds_.clear();
    chainRightEnds_.clear();
    folderChainPending_ = true;
    positionInUse_ = 0;
    padding_[1] = padding_[2] = 0;
    leftItems_ = LeftItems{};
    itemIndex_ = -1;
    scanFilesSeen_ = -1;
    MissingBytes = 0;
    unlistedReported_ = 0;
    unlistedLogAt_ = -1;
    errorBeforeUnlisted_ = false;
    firstMarker_ = true;
    setRightListing(QString(), 0, TFZDDir{});
    missing_[0].clear();
    missing_[1].clear();
    trailed_[0] = fc.LeftAccessKind == akLocal;
    trailed_[1] = fc.RightAccessKind == akLocal;
    for (TFolderTrail& trail : trails_) trail.Clear();
    if (!pairList()) {
        CurLeftRoot = CurLeftRoot.isEmpty() ? LeftRoot : CurLeftRoot;
        CurRightRoot = CurRightRoot.isEmpty() ? RightRoot : CurRightRoot;
    }
    shownIndex_ = -1;
    reserved_ = 0;
    ahead_.reset();
    aheadTried_ = hasVerdict_ = false;
    // The workers read the list the job frees after the run: they end here
    // on every way out of the loop, an exception's included.
    const struct AheadJoin {
        std::unique_ptr<TContentAhead>& ahead;
        ~AheadJoin() { ahead.reset(); }
    } aheadJoin{ahead_};
    // A run that lets its items go keeps the walk a stretch ahead of it at
    // most, so that its list does not hold the tree either; the walk is let
    // go on however the loop ends.
    releasing_ = ReleaseReadItems && !pairList() && fc.LeftAccessKind == akLocal && fc.RightAccessKind == akLocal;
    const struct LeadBound {
        TCompareRun& run;
        ~LeadBound() {
            if (std::exchange(run.releasing_, false)) run.ScanList->BoundLead(0);
        }
    } leadBound{*this};
    if (releasing_) ScanList->BoundLead(WalkLead);
    NextScanItem();
    try {
        for (;;) {
            // An abort from anywhere (the user's Cancel, another window's
            // Cancel) breaks the run off as a cancelled one, as it breaks off
            // a read: the items after it were never compared.
            if (context_.TakeAbort()) {
                if (fc.RunState.load() == rsComparing) win().fbCancelClick();
                break;
            }
            if (itemIndex_ >= ScanList->Count()) break;
            // The thread keeps appending behind this item.
            const engine::TScanItem item = (*ScanList)[itemIndex_];
            if (item.Kind == 1) {
                folderMarker(item);
                NextScanItem();
                continue;
            }
            fileItem(item);
            if (win().Paused()) win().WaitWhilePaused();
            checkLimits();
            if (fc.RunState.load() != rsComparing) break;
            NextScanItem();
        }
        // What follows may wait for the walk's end.
        if (std::exchange(releasing_, false)) ScanList->BoundLead(0);
        if (unlistedLogAt_ >= 0)
            reportDeferredUnlisted();
        else
            reportUnlisted();
        checkReadSources();
        // A list the pre-scan cut at its limit is not the whole tree: the
        // run must not end as if it had compared everything.
        if (fc.PreScanReport.Cut() && !fc.PreScanRunning.load()) EntryLimitReached();
        // A worker that failed fails the run, even when the loop did its
        // items after it.
        if (ahead_) ahead_->End();
    } catch (const std::length_error&) {
        // A folder chain deeper than the store's spare slots at its limit.
        EntryLimitReached();
    }
    ahead_.reset();
    hasVerdict_ = false;
    setRightListing(QString(), 0, TFZDDir{});
    leftTop_.reset();
    leftTopFolder_.clear();
    dropPendingRight();
    closeOpenFolders();
    st.FolderEntryCount = EntryIndex;
}

qint64 TCompareRun::ExpectedBytes() const {
    return context_.Walk().PreScanBytes.load() - MissingBytes;
}

void TCompareRun::NextScanItem() {
    ++itemIndex_;
    auto& fc = context_.Compare();
    // Items below the published count are complete, so the loop may read up
    // to it; past it, it waits for the pre-scan to publish more or to end.
    if (releasing_) {
        ScanList->ReaderAt(itemIndex_);
        if (itemIndex_ % engine::TScanList::kChunkItems == 0) releaseReadItems();
    }
    WaitForWalk(context_, [this] { return itemIndex_ < ScanList->Count(); });
    const int files = context_.Walk().PreScanFiles.load();
    if (files != scanFilesSeen_) {
        scanFilesSeen_ = files;
        // Room for a row per item seen, so that the stores' slot arrays are
        // not copied over and over as they fill.
        const int items = ScanList->Count();
        if (items > reserved_ && KeepEqualRows) {
            reserved_ = std::min(engine::kLineSlots, std::max(items, 2 * reserved_));
            auto& st = Document();
            st.FolderEntries[1].Reserve(reserved_);
            st.FolderEntries[2].Reserve(reserved_);
        }
        BytesExpected = ExpectedBytes();
        if (!Batch) {
            win().SetTotalMax(false, fc.ContentCompareOn ? 2 * BytesExpected + 1 : qint64(files) + 1);
            win().ShowScanCount(files);
        }
    }
}

void TCompareRun::fileItem(const engine::TScanItem& item) {
    auto& fc = context_.Compare();
    auto& st = Document();
    const config::TAppSettings& s = context_.Settings();
    const TCompareOptions o = options();
    ++FilesCompared;
    const int errorsBefore = Errors;
    FileState f;
    f.leftTime = item.Time;
    f.leftSpan = item.TimeSpan;
    f.leftSize = item.Size;
    f.leftAttr = item.Attributes;
    f.leftType = item.FileType;
    LeftPath = joined(item.Name, item.SecondName);
    if (item.Kind == 2) {
        positionInUse_ = item.Position;
        if (pairList()) {
            CurLeftRoot = item.Name;
            CurRightRoot = item.FolderPath;
        }
    }
    RightPath = joined(CurRightRoot, QStringView(LeftPath).mid(positionInUse_ - 1));
    visitFolders(LeftPath, RightPath);
    if (!aheadTried_ && item.Kind == 2) startReadAhead();
    hasVerdict_ = ahead_ && positionInUse_ == ahead_->Settings().Position && ahead_->Take(itemIndex_, verdict_);
    if (s.FCGenLog) {
        logLine(QStringLiteral("Compare ") + LeftPath, true);
        logLine(QStringLiteral("   with ") + RightPath, true);
    }
    f.mode = o.Content;

    bool found = lookupRight(f);
    if (!found && cancelledRead(f.lastError)) {
        // The look-up broke off says nothing of the right file: the file
        // is left out, as those after it are, and was not compared.
        --FilesCompared;
        return;
    }
    if (found && f.rightType == kFolderType) {
        // A folder of the file's name is no file of that name: the folder
        // gets rows of its own, and this file has no right counterpart.
        found = f.rightPresent = false;
        f.lastError = errFileNotFound;
    }
    if (!found) {
        if (folderChainPending_) AddPendingFolderChain();
        // A remote lookup says "path not found" only for a folder that is
        // not there, as a local one does; a file that could not be looked
        // up at all is shown as one that could not be opened.
        const int e = f.lastError;
        const quint8 status = e == errPathNotFound ? 3 : e == 0 || e == errFileNotFound || e == errShareNotFound ? 2 : 5;
        st.SetFolderEntryStatus(EntryIndex, status, shown(2, RightPath), st.FolderEntries[2]);
        f.equal = false;
        f.rightPending = false;
        f.rightTime = 0;
        f.sizeSum = 0;
        if (fc.ContentCompareOn) {
            MissingBytes += f.leftSize;
            BytesExpected -= f.leftSize;
            win().SetTotalMax(false, 2 * BytesExpected + 1);
        }
    } else {
        f.sizeSum = f.leftSize + f.rightSize;
        ++FilesFoundRight;
        if (f.leftSize != f.rightSize) {
            f.equal = false;
            if (folderChainPending_) AddPendingFolderChain();
            writeFileEntry(1, LeftPath, f.leftSize, f.leftTime, f.leftAttr, f.leftSpan);
            writeFileEntry(2, RightPath, f.rightSize, f.rightTime, f.rightAttr, f.rightSpan);
            rows_.SetFolderEntryResult(EntryIndex, kEntryDiffers);
            f.leftPending = f.rightPending = false;
        } else if (f.leftType || f.rightType) {
            // Never opened: a FIFO equals a FIFO, a device a device. A link
            // that is not followed (one to nowhere, one back to a folder
            // above it) is what it names.
            f.equal = f.leftType == f.rightType && (f.leftType != kLinkType || sameLinkTargets());
            f.kindDiffers = !f.equal;
            f.step = bsOff;
        } else if (!fc.ContentCompareOn) {
            f.equal = true;
            f.step = bsOff;
        } else {
            f.equal = true;
            compareContent(f);
        }
    }

    // A right file opened for its stat whose content was not compared.
    dropPendingRight();
    BytesDone += f.sizeSum;
    win().SetTotalProgress(fc.ContentCompareOn ? BytesDone : qint64(FilesCompared));
    const quint32 mask = quint32(o.Attributes) & 0xFF;
    // A missing right file's attributes are of no account.
    const bool attributesDiffer = f.rightPresent && (mask & f.leftAttr) != (mask & f.rightAttr);
    SkipRequest = false;
    // A time a listing gave to the minute or the day only differs from
    // none in the part it left out.
    const bool timesDiffer = FZCompareFileTimeSpans(f.rightTime, f.rightSpan, f.leftTime, f.leftSpan, tolerance_) != 0;

    // An equal pair's rows that would be given back at once are not made.
    const bool unread = !KeepEqualRows && f.equal && !(timesDiffer && o.DateTime) && !attributesDiffer;
    if (f.leftPending) {
        if (folderChainPending_) AddPendingFolderChain();
        if (unread)
            st.FolderTotalSizes[1] += f.leftSize;
        else
            writeFileEntry(1, LeftPath, f.leftSize, f.leftTime, f.leftAttr, f.leftSpan);
    }
    if (f.rightPending) {
        if (folderChainPending_) AddPendingFolderChain();
        if (unread)
            st.FolderTotalSizes[2] += f.rightSize;
        else
            writeFileEntry(2, RightPath, f.rightSize, f.rightTime, f.rightAttr, f.rightSpan);
    }

    if (timesDiffer && f.equal) {
        if (o.DateTime) f.equal = false;
        rows_.SetFolderEntryResult(EntryIndex, kEntryTimeDiffers);
    } else if (timesDiffer || f.kindDiffers || f.changed) {
        rows_.SetFolderEntryResult(EntryIndex, kEntryDiffers);
    } else if (f.equal && attributesDiffer) {
        rows_.SetFolderEntryResult(EntryIndex, kEntryAttributesDiffer);
    }

    if (Errors != errorsBefore) ++FailedFiles;
    QString detail;
    if (s.FCGenLog) {
        const int used = f.step == bsNone || f.step == bsOff ? 0 : f.step == bsWhole ? cmWhole : f.mode;
        detail = QStringLiteral(" (content compare: ") + ContentModeName(used) + QStringLiteral(" / ") +
                 QString::number(f.buffersRead) + QStringLiteral(" buffers read)");
    }
    if (f.skipped) {
        skippedFile(detail);
    } else if (!f.equal || attributesDiffer) {
        st.FolderEntryCount = std::max(st.FolderEntryCount, EntryIndex + 1);
        rows_.SetFolderEntryDiffers(EntryIndex, true);
        ++Differences;
        ++EntryIndex;
        if (s.FCGenLog) {
            // A difference is a result, not an error: no "ERROR:" for the
            // viewer's error filter to find.
            logLine(QStringLiteral(" => COMPARE-RESULT:  \\cf2\\b NOT Equal\\cf1\\b0 ") + detail, false);
            logLine(QString(), false);
        }
    } else {
        if (KeepEqualRows) {
            ++EntryIndex;
        } else {
            // The next row takes the slot: no folder row is a file's child,
            // so nothing refers to it.
            st.FolderEntries[1].Take(EntryIndex);
            st.FolderEntries[2].Take(EntryIndex);
            ++DroppedRows;
        }
        if (s.FCGenLog) {
            logLine(QStringLiteral(" => COMPARE-RESULT:  OK!") + detail, false);
            logLine(QString(), false);
        }
    }
}

// A pair "Skip" broke off has no verdict: no row calls it equal, and its
// log entry is one of the files not processed, neither a result nor an
// error.
void TCompareRun::skippedFile(const QString& detail) {
    auto& st = Document();
    st.FolderEntryCount = std::max(st.FolderEntryCount, EntryIndex + 1);
    rows_.SetFolderEntryDiffers(EntryIndex, true);
    ++Differences;
    ++SkippedFiles;
    ++EntryIndex;
    if (context_.Settings().FCGenLog) {
        logLine(QStringLiteral(" => COMPARE-RESULT: NOT processed! \\cf3 [ User has skipped this file ]\\cf1") +
                    detail,
                false);
        logLine(QString(), false);
    }
}

void TCompareRun::writeFileEntry(int side, const QString& path, qint64 size, FileTime time, quint32 attributes,
                                 quint8 timeSpan) {
    auto& st = Document();
    st.FolderTotalSizes[size_t(side)] += size;
    QString text;
    if (pairList()) {
        text = shown(side, path);
    } else {
        // Both sides of a row mostly show the same relative path: they share
        // one string, which keeps a large tree's stores half as big.
        const QStringView relative = QStringView(path).mid((side == 1 ? LeftRootLength : RightRootLength) - 1);
        if (side == 2 && shownIndex_ == EntryIndex && relative == QStringView(shown_))
            text = shown_;
        else
            text = relative.toString();
    }
    if (side == 1) {
        shown_ = text;
        shownIndex_ = EntryIndex;
    }
    st.SetFolderEntryFile(EntryIndex, attributes, text, st.FolderEntries[size_t(side)], size, time, timeSpan);
}

// Whether the two links of the current row name the same target; sides
// that are not local are judged by their listings alone.
bool TCompareRun::sameLinkTargets() const {
    const auto& fc = context_.Compare();
    if (fc.LeftAccessKind != akLocal || fc.RightAccessKind != akLocal) return true;
    QByteArray left, right;
    return linkTarget(LeftPath, left) && linkTarget(RightPath, right) && left == right;
}

bool TCompareRun::lookupRight(FileState& f) {
    const int kind = context_.Compare().RightAccessKind;
    if (kind == akLocal) {
        if (!rightReachable_) return false;
        if (lookupListed(f)) return f.rightPresent;
        QString local;
        if (!FZLocalPathOf(RightPath, local)) {
            f.lastError = errShareNotFound;
            return false;
        }
        const QByteArray native = config::LocalNameFromText(local);
        struct stat st;
        if (!statDeep(native.constData(), st)) {
            const int err = errno;
            // A link whose target is missing counts as itself.
            if (!statDeep(native.constData(), st, AT_SYMLINK_NOFOLLOW)) {
                f.lastError = FZCodeForPath(err, local);
                return false;
            }
        }
        f.rightPresent = true;
        f.rightSize = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
        f.rightTime = FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        f.rightAttr = FZLocalAttributes(st.st_mode, namePart(RightPath));
        f.rightType = fileTypeOf(st);
        return true;
    }
    if (kind != akFtp && kind != akCloud && kind != akArchive) return false;
    if (!rightReachable_) return false;
    // The listing must be the one of this file's folder: after a subfolder's
    // items, the files of its parent need their own again.
    const QString folder = RightPath.left(RightPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (folder != rightListingFolder_) {
        TFZDDir listing;
        const int code = listRight(folder, listing);
        setRightListing(folder, code, std::move(listing));
        // A folder that is there and could not be listed fails the run,
        // whichever look-up met it first (without the right-only scan, the
        // look-ups list every folder).
        if (code != 0 && code != errFileNotFound && code != errPathNotFound && code != errUserAborted)
            folderUnread(code, folder);
    }
    const bool ignoreCase = context_.ArchiveNamesIgnoreCase();
    if (!rightIndexed_ || rightIndex_.IgnoreCase() != ignoreCase) {
        rightIndex_ = TFZDDirIndex(rightListing_, ignoreCase);
        rightIndexed_ = true;
        RemoteNamesRead += rightIndex_.NamesKeyed();
    }
    ++RemoteNamesRead;
    TFZFindData found;
    if (!FZFindItemData(rightListing_, rightIndex_, RightPath, found)) {
        // A folder that could not be listed says nothing of its files: they
        // are not "not found" but out of reach (the listing's own error).
        f.lastError = rightListingCode_ == 0 ? errFileNotFound : rightListingCode_;
        return false;
    }
    f.rightPresent = true;
    f.rightSize = qint64((quint64(found.SizeHigh) << 32) | found.SizeLow);
    f.rightTime = found.LastWriteTime;
    f.rightSpan = found.TimeSpan;
    f.rightAttr = found.Attributes;
    f.rightType = (found.Attributes & FZAttrDirectory) ? kFolderType : found.FileType;
    if (f.rightType == kFolderType) f.rightSize = 0;
    return true;
}

// Answers from the listing of the current right folder when the file lies
// in it: true when it answered (f.rightPresent tells what).
bool TCompareRun::lookupListed(FileState& f) {
    const qsizetype cut = rightFilesFolder_.size();
    if (cut == 0 || RightPath.size() <= cut || !RightPath.startsWith(rightFilesFolder_) ||
        RightPath.indexOf(QLatin1Char('/'), cut) >= 0)
        return false;
    if (rightFilesMissing_) {
        f.lastError = rightFilesMissing_;
        return true;
    }
    // The name as the file system spells it; plain ASCII needs no
    // conversion of its own.
    const QStringView name = QStringView(RightPath).mid(cut);
    std::string& raw = nameScratch_;
    raw.clear();
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) {
            raw = config::LocalNameFromText(name.toString()).toStdString();
            break;
        }
        raw.push_back(char(c.unicode()));
    }
    const auto it = std::lower_bound(rightFiles_.begin(), rightFiles_.end(), raw,
                                     [](const RightEntry& e, const std::string& n) { return e.raw < n; });
    if (it == rightFiles_.end() || it->raw != raw || (!it->stated && !statListed(f, *it))) {
        f.lastError = errFileNotFound;
        return true;
    }
    f.rightPresent = true;
    f.rightSize = it->size;
    f.rightTime = it->time;
    f.rightAttr = it->attributes;
    f.rightType = it->folder ? kFolderType : it->type;
    return true;
}

// The stat that the listing left out, of the right file of f. A file
// whose content will be compared when the sizes agree is opened for it:
// the stat after the open is the one that must find a regular file anyway,
// and the file stays open for the comparison. False when the file is gone.
bool TCompareRun::statListed(FileState& f, RightEntry& e) {
    dropPendingRight();
    if (hasVerdict_ && verdict_.RightStated) {
        // A worker opened it already.
        setRightEntry(e, verdict_.RightMode, verdict_.RightSize, verdict_.RightTime);
        return true;
    }
    const int folder = openFolderOf(2, RightPath, nullptr);
    if (folder < 0) return statRightEntry(rightFilesFolder_, e);
    struct stat st;
    if (f.leftType == 0 && context_.Compare().ContentCompareOn) {
        const int fd = ::openat(folder, e.raw.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            setRightEntry(e, st.st_mode, qint64(st.st_size), FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
            if (S_ISREG(st.st_mode)) {
                pendingRight_ = fd;
                pendingRightPath_ = RightPath;
                pendingRightStat_ = st;
            } else {
                ::close(fd);
            }
            return true;
        }
        // Whatever kept it from opening shows again where the comparison
        // opens it.
        if (fd >= 0) ::close(fd);
    }
    if (::fstatat(folder, e.raw.c_str(), &st, 0) != 0 &&
        ::fstatat(folder, e.raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    setRightEntry(e, st.st_mode, qint64(st.st_size), FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    return true;
}

void TCompareRun::dropPendingRight() {
    if (pendingRight_ >= 0) ::close(pendingRight_);
    pendingRight_ = -1;
}

// ---- content --------------------------------------------------------------------

int TCompareRun::openSide(int side, const QString& path, int mode) {
    const auto& fc = context_.Compare();
    const int slot = side == 1 ? LeftSlot : RightSlot;
    const int kind = side == 1 ? fc.LeftAccessKind : fc.RightAccessKind;
    switch (kind) {
        case akFtp: {
            // A first-block compare downloads no more than that block.
            if (mode == cmFirst) FZSetReadLimit(slot, bufferSize_);
            QString location;
            FZFtpDisplayUrl(slot, path, false, location);
            return FZReopen(slot, location, twReadAccess);
        }
        case akArchive:
            FZSetArchiveProgress(slot, [this](qint64 bytes) { TransferProgress(bytes); });
            return FZReopen(slot, path, twReadAccess);
        case akLocal: {
            if (side == 2 && pendingRight_ >= 0 && path == pendingRightPath_)
                return FZAdoptLocalRead(slot, path, std::exchange(pendingRight_, -1), pendingRightStat_);
            // Both listings found a regular file: no stat of the path again,
            // and no walk down the whole path for each file.
            QByteArray name;
            const int folder = openFolderOf(side, path, &name);
            if (folder >= 0) return FZReopenLocalAt(slot, path, folder, name.constData());
            return FZReopen(slot, path, twReadAccess);
        }
        default:
            return FZReopen(slot, path, twReadAccess);
    }
}

// The folder of path open, or -1 when it cannot be opened (the file then
// opens by its path and reports its own error); name, where given, gets
// the file's name as the file system spells it.
int TCompareRun::openFolderOf(int side, const QString& path, QByteArray* name) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/')) + 1;
    if (cut <= 0 || cut >= path.size()) return -1;
    OpenFolder& held = openFolders_[side == 1 ? 0 : 1];
    const QStringView folder = QStringView(path).left(cut);
    if (folder != QStringView(held.path)) {
        if (held.fd >= 0) ::close(held.fd);
        held.fd = -1;
        held.path = folder.toString();
        QString local;
        if (FZLocalPathOf(held.path, local))
            held.fd = openDeep(AT_FDCWD, config::LocalNameFromText(local).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // The files are read in the folder opened now: it must be the one
        // the run listed.
        if (held.fd >= 0 && trailed_[side - 1]) trails_[side - 1].Opened(held.path, FolderIdOfFd(held.fd));
    }
    if (held.fd < 0) return -1;
    if (name) *name = config::LocalNameFromText(path.mid(cut));
    return held.fd;
}

void TCompareRun::closeOpenFolders() {
    for (OpenFolder& held : openFolders_) {
        if (held.fd >= 0) ::close(held.fd);
        held.fd = -1;
        held.path.clear();
    }
}

void TCompareRun::compareContent(FileState& f) {
    auto& fc = context_.Compare();
    auto& st = Document();
    ApplyBufferSize(false);
    qint64 buffer = bufferSize_;
    qint64 size = f.leftSize;
    TBlockPlan plan = PlanBlocks(f.mode, size, buffer);
    f.step = plan.Step;

    SkipCountdown = 8;
    win().ShowFileName(namePart(LeftPath));
    win().ProcessMessages();
    context_.Errors().ResetRetries(0);
    win().StartFileProgress(f.step == bsWhole ? f.sizeSum : plan.Expected);
    FileBytesRead = 0;
    lastTransfer_ = 0;
    if (takeVerdict(f)) return;

    int r = 0;
    for (;;) {
        r = openSide(1, LeftPath, f.mode);
        if (!r || AskAccessError(r, eoOpenRead, LeftPath)) break;
    }
    const TFolderReadHook& hook = folderReadHook();
    if (!r && hook) hook(LeftPath, TFolderRead::LeftOpened);
    if (r == errUserAborted) {
        f.equal = false;
        f.skipped = SkipRequest;
        FZCloseFile(LeftSlot);
        return;
    }
    storeError(r);
    if (r) {
        if (folderChainPending_) AddPendingFolderChain();
        st.SetFolderEntryStatus(EntryIndex, r == errFileNotFound ? 2 : 3, shown(1, LeftPath), st.FolderEntries[1]);
        f.equal = false;
        f.leftPending = false;
        FZCloseFile(LeftSlot);
        return;
    }
    if (!SkipRequest) {
        r = openSide(2, RightPath, f.mode);
        if (!r && hook) hook(LeftPath, TFolderRead::RightOpened);
        if (cancelledRead(r)) {
            f.equal = false;
            f.skipped = SkipRequest;
            FZCloseFile(RightSlot);
            FZCloseFile(LeftSlot);
            return;
        }
        if (r) {
            storeError(r);
            giveUpLog(r, eoOpenRead, RightPath);
            if (folderChainPending_) AddPendingFolderChain();
            st.SetFolderEntryStatus(EntryIndex, 5, shown(2, RightPath), st.FolderEntries[2]);
            f.equal = false;
            f.rightPending = false;
            FZCloseFile(RightSlot);
            FZCloseFile(LeftSlot);
            return;
        }
    }

    // Both sides are judged by what was opened: a local file's size and
    // time are the open file's, whatever its listing said before (a file
    // written since is read as it is now, never cut at its listed size).
    // The stat its open took to find it regular is that look: a change
    // after it shows after the read as one since the open.
    struct stat opened[2];
    bool stated[2] = {false, false};
    if (!SkipRequest) {
        for (int side = 1; side <= 2; ++side) {
            const int slot = side == 1 ? LeftSlot : RightSlot;
            const int fd = FZSlotHandle(slot);
            struct stat& o = opened[side - 1];
            stated[side - 1] = fd >= 0 && (FZLocalReadStat(slot, o) || ::fstat(fd, &o) == 0);
            if (!stated[side - 1]) continue;
            (side == 1 ? f.leftSize : f.rightSize) = qint64(o.st_size);
            (side == 1 ? f.leftTime : f.rightTime) = FZFileTimeOf(o.st_mtim.tv_sec, o.st_mtim.tv_nsec);
        }
        f.sizeSum = f.leftSize + f.rightSize;
        if (f.leftSize != f.rightSize) {
            f.equal = false;
            f.changed = true;
            FZCloseFile(RightSlot);
            FZCloseFile(LeftSlot);
            return;
        }
        if (f.leftSize != size) {
            size = f.leftSize;
            plan = PlanBlocks(f.mode, size, buffer);
            f.step = plan.Step;
        }
    }

    const bool leftLocal = fc.LeftAccessKind == akLocal;
    const bool rightLocal = fc.RightAccessKind == akLocal;
    char* const left = buffers_[0].get();
    char* const right = buffers_[1].get();
    qint64 offset = 0, end = 0;
    bool whole = true;
    while (!SkipRequest && whole && f.equal && fc.RunState.load() == rsComparing && offset < size) {
        if (win().Paused()) win().WaitWhilePaused();
        if (context_.Settings().FCBufSize != bufferIndex_) {
            ApplyBufferSize(true);
            buffer = bufferSize_;
        }
        sequential_ = f.step == bsWhole;
        // No more than the file holds: a read past its end would only cost
        // one more call to learn that it ends.
        readSize_ = std::min(buffer, size - offset);
        qint64 countLeft = 0, countRight = 0;
        if (!ReadBlock(1, offset, countLeft)) {
            f.equal = false;
            f.skipped = readCancelled_ && SkipRequest;
            if (readCancelled_) break;
            if (folderChainPending_) AddPendingFolderChain();
            st.SetFolderEntryStatus(EntryIndex, 4, shown(1, LeftPath), st.FolderEntries[1]);
            f.leftPending = false;
            break;
        }
        if (leftLocal) {
            FileBytesRead += countLeft;
            TickBytesRead += countLeft;
            RunBytesRead += countLeft;
            if (f.step == bsWhole) win().SetFileProgress(FileBytesRead);
        }
        if (!ReadBlock(2, offset, countRight)) {
            f.equal = false;
            f.skipped = readCancelled_ && SkipRequest;
            if (readCancelled_) break;
            if (folderChainPending_) AddPendingFolderChain();
            st.SetFolderEntryStatus(EntryIndex, 4, shown(2, RightPath), st.FolderEntries[2]);
            f.rightPending = false;
            break;
        }
        ++f.buffersRead;
        if (rightLocal) {
            FileBytesRead += countRight;
            TickBytesRead += countRight;
            RunBytesRead += countRight;
        }
        win().SetFileProgress(rightLocal && f.step == bsWhole ? FileBytesRead : qint64(f.buffersRead));
        // Equal counts compare byte for byte: bytes past the data would be
        // padding alike on both sides.
        if (countLeft != countRight || std::memcmp(left, right, size_t(countLeft)) != 0) f.equal = false;
        if (fc.ContentCompareOn) win().SetTotalProgress(BytesDone + FileBytesRead);
        whole = countLeft == readSize_;
        end = offset + countLeft;
        offset = NextBlock(plan, offset, countLeft, buffer, size);
        f.step = plan.Step;
        if (BlockRead)
            BlockRead(LeftPath);
        else if (const TFolderReadHook& hook = folderReadHook())
            hook(LeftPath, TFolderRead::Block);
    }
    if (f.equal && SkipRequest) {
        // Whatever was read of it, the pair was not read to its end.
        f.equal = false;
        f.skipped = true;
    } else if (f.equal && whole && offset < size) {
        // The run stopped (Cancel, a limit) between two blocks: what was
        // not read may differ, as with a read that Cancel broke off.
        f.equal = false;
    } else if (f.equal && changedWhileRead(opened, stated, whole, end == size)) {
        // Also when the run stopped just after the last block: a pair read
        // whole is equal only as it still is.
        f.equal = false;
        f.changed = true;
    }
    FZCloseFile(RightSlot);
    FZCloseFile(LeftSlot);
    if (SkipCountdown <= 0) win().HideSkipButton();
}

// Whether what was read of an "equal" pair is not what the two files hold:
// one ended before its size (whole false), or changed while it was read.
// A local file tells that by its stat; a remote one was fetched whole at
// its open, and its stream must end where the last block did (atEnd)
// rather than where its listing said.
bool TCompareRun::changedWhileRead(const struct stat* opened, const bool* stated, bool whole, bool atEnd) {
    if (!whole) return true;
    for (int side = 1; side <= 2; ++side) {
        const QString& path = side == 1 ? LeftPath : RightPath;
        const int slot = side == 1 ? LeftSlot : RightSlot;
        if (stated[side - 1]) {
            // The name, in the folder the file was opened in (whose own
            // identity the trail checks).
            QByteArray name;
            int folder = openFolderOf(side, path, &name);
            if (folder < 0) {
                QString local;
                if (!FZLocalPathOf(path, local)) return true;
                folder = AT_FDCWD;
                name = config::LocalNameFromText(local);
            }
            if (changedSinceOpen(opened[side - 1], folder, name.constData())) return true;
        } else if (atEnd) {
            char byte = 0;
            qint64 more = 0;
            if (FZRead(slot, &byte, 1, more) != 0 || more != 0) return true;
        }
    }
    return false;
}

void TCompareRun::visitFolders(QStringView leftPath, QStringView rightPath) {
    if (trailed_[0]) trails_[0].Visit(leftPath.left(leftPath.lastIndexOf(u'/') + 1));
    if (trailed_[1] && rightReachable_) trails_[1].Visit(rightPath.left(rightPath.lastIndexOf(u'/') + 1));
    reportChangedFolders();
}

void TCompareRun::reportChangedFolders() {
    for (int side = 1; side <= 2; ++side) {
        if (!trailed_[side - 1]) continue;
        for (const QString& folder : trails_[side - 1].TakeChanged()) changedSource(side, folder);
    }
}

void TCompareRun::changedSource(int side, const QString& path) {
    // No row of its own: the run counts it with its differences, as a
    // folder that could not be listed, the row of the folder shows it
    // where the run made one, and the log names it.
    ++Differences;
    const QString& own = side == 1 ? CurLeftRoot : CurRightRoot;
    const QString& other = side == 1 ? CurRightRoot : CurLeftRoot;
    if (!pairList() && path.startsWith(own) && path.size() > own.size()) {
        QStringView below = QStringView(path).mid(own.size());
        if (below.endsWith(u'/')) below.chop(1);
        auto& st = Document();
        const auto& entries = st.FolderEntries[size_t(side)];
        for (int i = std::min(EntryIndex, engine::kLineSlots) - 1; i >= 0; --i) {
            const engine::TFolderEntry* e = entries[i];
            if (e->Empty || !e->FolderState || QStringView(e->Path) != below) continue;
            st.FolderEntryCount = std::max(st.FolderEntryCount, EntryIndex);
            rows_.SetFolderEntryDiffers(i, true);
            break;
        }
    }
    if (!context_.Settings().FCGenLog) return;
    const QString counterpart = path.startsWith(own) ? other + path.mid(own.size()) : path;
    logLine(QStringLiteral("Compare ") + (side == 1 ? path : counterpart), true);
    logLine(QStringLiteral("   with ") + (side == 1 ? counterpart : path), true);
    logLine(QStringLiteral(" => COMPARE-RESULT:  \\cf2\\b NOT Equal\\cf1\\b0  (changed while it was read)"), false);
    logLine(QString(), false);
}

void TCompareRun::checkReadSources() {
    for (TFolderTrail& trail : trails_) trail.LeaveAll();
    reportChangedFolders();
    const auto& fc = context_.Compare();
    for (int side = 1; side <= 2; ++side) {
        if ((side == 1 ? fc.LeftAccessKind : fc.RightAccessKind) != akArchive) continue;
        struct stat loaded, walked;
        QByteArray name;
        if (!FZArchiveSource(side == 1 ? LeftSlot : RightSlot, loaded, name)) continue;
        // The left side's names are the walk's, read from a load of its own.
        if (changedSinceOpen(loaded, AT_FDCWD, name.constData()) ||
            (side == 1 && fc.PreScanReport.ArchiveSource(walked) && !sameFileState(walked, loaded)))
            changedSource(side, side == 1 ? CurLeftRoot : CurRightRoot);
    }
}

// The items below the current one are done with once the workers are past
// them too. (A remote left tree's items are looked up again for the right
// entries, and a pair list's run may come back to them: those keep theirs.)
void TCompareRun::releaseReadItems() {
    ScanList->ReleaseBelow(ahead_ ? std::min(itemIndex_, ahead_->OldestRead()) : itemIndex_);
}

// Starts the workers when the run's files are all local: the loop then
// reads only what they could not.
void TCompareRun::startReadAhead() {
    aheadTried_ = true;
    const auto& fc = context_.Compare();
    const int workers = ReadAheadWorkers >= 0 ? ReadAheadWorkers : TContentAhead::WorkerCount();
    if (workers <= 0 || pairList() || !fc.ContentCompareOn || !rightReachable_ || fc.LeftAccessKind != akLocal ||
        fc.RightAccessKind != akLocal)
        return;
    // A share's path names the folder only through the mount table.
    QString local;
    if (!FZLocalPathOf(CurLeftRoot, local) || local != CurLeftRoot || !FZLocalPathOf(CurRightRoot, local) ||
        local != CurRightRoot)
        return;
    TContentAhead::Setup s;
    s.List = ScanList;
    s.RightRoot = CurRightRoot;
    s.RightListings = RightAhead;
    s.Position = positionInUse_;
    s.Mode = options().Content;
    s.BlockSize = BlockSizeOf(context_.Settings().FCBufSize);
    s.From = itemIndex_ + 1;
    s.Workers = workers;
    s.AwaitWorkers = ReadAheadAwaited;
    s.BlockRead = BlockRead;
    if (const TFolderReadHook& hook = folderReadHook(); !BlockRead && hook)
        s.BlockRead = [hook](const QString& leftPath) { hook(leftPath, TFolderRead::Block); };
    s.RunState = &context_.Compare().RunState;
    s.ComparingState = rsComparing;
    ahead_ = std::make_unique<TContentAhead>(std::move(s));
}

// Takes the worker's verdict of the current file when it is clean and was
// made as the loop would make it now: the same mode and block size, the
// run going on, no skip asked for, no fault armed on the slots.
bool TCompareRun::takeVerdict(FileState& f) {
    if (!std::exchange(hasVerdict_, false) || !verdict_.Compared) return false;
    const auto& fc = context_.Compare();
    const TContentAhead::Setup& s = ahead_->Settings();
    if (SkipRequest || fc.RunState.load() != rsComparing || f.mode != s.Mode || bufferSize_ != s.BlockSize ||
        f.rightSize != verdict_.RightSize || FZFaultArmed(LeftSlot) || FZFaultArmed(RightSlot))
        return false;
    // The worker opened the files in folders of its own: they must be the
    // ones the run listed.
    const auto folderOf = [](const QString& path) { return QStringView(path).left(path.lastIndexOf(u'/') + 1); };
    if (trailed_[0]) trails_[0].Opened(folderOf(LeftPath), verdict_.LeftFolder);
    if (trailed_[1]) trails_[1].Opened(folderOf(RightPath), verdict_.RightFolder);
    f.equal = verdict_.Equal;
    f.buffersRead = verdict_.BuffersRead;
    f.step = verdict_.FinalStep;
    const qint64 bytes = verdict_.LeftBytes + verdict_.RightBytes;
    FileBytesRead = bytes;
    TickBytesRead += bytes;
    RunBytesRead += bytes;
    ++FilesReadAhead;
    win().SetFileProgress(f.step == bsWhole ? FileBytesRead : qint64(f.buffersRead));
    win().SetTotalProgress(BytesDone + FileBytesRead);
    if (SkipCountdown <= 0) win().HideSkipButton();
    return true;
}

bool TCompareRun::ReadBlock(int side, qint64 offset, qint64& count) {
    readCancelled_ = false;
    const int slot = side == 1 ? LeftSlot : RightSlot;
    char* const buffer = buffers_[side == 1 ? 0 : 1].get();
    context_.Errors().ResetRetries(0);
    for (int attempt = 0;; ++attempt) {
        int r = 0;
        // A retry starts the block again, wherever the failed read left
        // the file's position.
        if ((offset != 0 && !sequential_) || attempt > 0) r = FZSeek(slot, offset);
        if (!r) r = FZRead(slot, buffer, readSize_, count);
        if (!r) return true;
        count = 0;
        readCancelled_ = r == errUserAborted;
        if (AskAccessError(r, eoRead, side == 1 ? LeftPath : RightPath)) return false;
    }
}

bool TCompareRun::AskAccessError(int code, int operation, const QString& path) {
    if (cancelledRead(code)) return true;
    win().SetDisplayTimer(5);
    jobs::ErrorDialogServices& dlg = context_.Errors();
    const config::TAppSettings& s = context_.Settings();
    bool giveUp = false;
    if (dlg.ErrorAnswer() == jobs::eaNoAll || dlg.RetriesExhausted(0) || !s.ESErrorBox) {
        dlg.ResetRetries(0);
        giveUp = true;
    } else if (dlg.ErrorAnswer() == jobs::eaYesAll || Batch) {
        // Nobody may be asked in a batch run: it waits and retries while the
        // retries last, as "Yes, all" does.
        dlg.RetryDelay();
        dlg.CountRetry(0);
    } else {
        switch (dlg.Ask(path, FZErrorText(-std::abs(code), operation), false, 0, true)) {
            case jobs::eaYes:
            case jobs::eaYesAll:
                dlg.CountRetry(0);
                break;
            case jobs::eaNo:
                dlg.ResetRetries(0);
                giveUp = true;
                break;
            case jobs::eaNoAll:
                for (int i = 0; i <= s.ESMaxRetry && !dlg.RetriesExhausted(0); ++i) dlg.CountRetry(0);
                giveUp = true;
                break;
            default:
                win().fbCancelClick();
                giveUp = true;
                break;
        }
    }
    if (giveUp) giveUpLog(code, operation, path);
    win().SetDisplayTimer(6);
    return giveUp;
}

// A read or look-up the user's Cancel broke off (a download, an archive
// member being unpacked, a listing) is the run's cancel, no error of the
// file's or folder's: nobody is asked, nothing is logged or counted, and
// the run stops as a cancelled one, also when the abort came from
// elsewhere (a password prompt's Cancel), since every read after it would
// end alike.
bool TCompareRun::cancelledRead(int code) {
    if (code != errUserAborted) return false;
    // "Skip" breaks off the current file's transfer alike: only the file
    // ends, the run goes on.
    if (!SkipRequest && context_.Compare().RunState.load() == rsComparing) win().fbCancelClick();
    return true;
}

// A "Skip" that broke off a listing or look-up is spent on it: it came
// before the next file's content was read, so the folder is read again
// and nothing is left out for it.
bool TCompareRun::skipSpent(int code) {
    if (code != errUserAborted || !SkipRequest) return false;
    SkipRequest = false;
    return true;
}

bool TCompareRun::AskRootError(const QString& path) {
    win().SetDisplayTimer(5);
    jobs::ErrorDialogServices& dlg = context_.Errors();
    const int code = context_.Compare().FCErrorCode;
    bool retry = false;
    if (dlg.ErrorAnswer() == jobs::eaNoAll || dlg.RetriesExhausted(0)) {
        dlg.ResetRetries(0);
    } else if (dlg.ErrorAnswer() == jobs::eaYesAll || Batch) {
        dlg.RetryDelay();
        dlg.CountRetry(0);
        retry = true;
    } else {
        switch (dlg.Ask(path, FZErrorText(-std::abs(code), eoCheckDrive), false, 0, true)) {
            case jobs::eaYes:
            case jobs::eaYesAll:
                dlg.CountRetry(0);
                retry = true;
                break;
            case jobs::eaNo:
                dlg.ResetRetries(0);
                break;
            case jobs::eaNoAll:
                for (int i = 0; i <= context_.Settings().ESMaxRetry && !dlg.RetriesExhausted(0); ++i)
                    dlg.CountRetry(0);
                break;
            default:
                win().fbCancelClick();
                break;
        }
    }
    if (!retry) giveUpLog(code, eoCheckDrive, path);
    win().SetDisplayTimer(6);
    return retry;
}

void TCompareRun::TransferProgress(qint64 bytes) {
    // Each transfer counts from 0 again.
    const qint64 delta = bytes >= lastTransfer_ ? bytes - lastTransfer_ : bytes;
    lastTransfer_ = bytes;
    FileBytesRead += delta;
    TickBytesRead += delta;
    RunBytesRead += delta;
    win().SetFileProgress(FileBytesRead);
    win().SetTotalProgress(RunBytesRead);
}

}  // namespace tandex::jobs
