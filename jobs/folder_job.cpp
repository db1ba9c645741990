#include "jobs/folder_job.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/locations.h"
#include "access/ping.h"
#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/worker_pool.h"
#include "config/worker_thread.h"
#include "config/local_names.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/compare/text_compare.h"
#include "engine/folder_rows.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/console_out.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "jobs/run_progress.h"
#include "jobs/walk_ahead.h"

#include <sys/stat.h>

namespace tandex::jobs {

namespace {

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits, processing messages, while the walk runs and has no item yet:
// until the walk's news says it has one or has ended.
void waitForFirstItem(TRunContext& context, const std::unique_ptr<engine::TScanList>& list) {
    WaitForWalk(context, [&list] { return !list || list->Count() > 0; });
}

// A root that is a file on disk but no archive the program opens (its
// extension is not in the archive list) is no folder either: "not found"
// would send the user looking for a file that is there.
int checkRoot(const QString& root) {
    const int code = access::FZCheckPath(root);
    if (code != access::errPathNotFound) return code;
    QString path = root, local;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (access::FZLocalPathOf(path, local) && config::LocalIsFile(local)) return access::errNotArchive;
    return code;
}

}  // namespace

void ApplySessionSettings(const QString& d) {
    auto& s = config::AppSettings();
    s.FCUseFPL = SessionBool(d, sfUsePairList);
    int n = sfExclSmaller;
    s.FCExclSmaller = SessionBool(d, n++);
    s.FCExclLarger = SessionBool(d, n++);
    s.FCSmaller = SessionInt(d, n++);
    s.FCLarger = SessionInt(d, n++);
    s.FCSmallerUnit = SessionInt(d, n++);
    s.FCLargerUnit = SessionInt(d, n++);
    s.FCExclArchive = SessionInt(d, n++);
    s.FCExclRdOnlyF = SessionInt(d, n++);
    s.FCExclHiddenF = SessionInt(d, n++);
    s.FCExclSystemF = SessionInt(d, n++);
    s.FCExclRdOnlyD = SessionInt(d, n++);
    s.FCExclHiddenD = SessionInt(d, n++);
    s.FCExclSystemD = SessionInt(d, n++);
    s.FCExclOlder = SessionBool(d, n++);
    s.FCExclNewer = SessionBool(d, n++);
    s.FCUseDaysAgo = SessionBool(d, n++);
    s.FCOlderDays = SessionInt(d, n++);
    s.FCNewerDays = SessionInt(d, n++);
    s.FCOlderTS = SessionInt64(d, sfOlderTS);
    s.FCNewerTS = SessionInt64(d, sfNewerTS);
    s.FCLimitRecScan = SessionBool(d, sfLimitRecScan);
    s.FCMaxDepth = SessionInt(d, sfMaxDepth);
}

void ApplyStoredSession() {
    auto& s = config::AppSettings();
    const QString d = s.FCSessData[0];
    if (d.isEmpty()) return;
    ApplySessionSettings(d);
    // The window's two sliders start at 0 and hand a new position on to the
    // settings; the buffer size's slider is still enabled then.
    if (const int content = std::clamp(SessionInt(d, sfContentMode), 0, kContentModeMax); content != 0)
        s.FCContent = content;
    if (const int buffer = std::clamp(SessionInt(d, sfBufferSize), 0, kBufferSizeMax); buffer != 0)
        s.FCBufSize = buffer;
}

namespace {

// The files a listing names, in their order, and the width of their numbers.
struct TListedFiles {
    std::vector<const TFolderJobEntry*> Files;
    int Width = 3;
};

TListedFiles listedFiles(const TFolderJobResult& result) {
    const auto isFile = [](const TFolderJobEntry& e) { return !e.Folder; };
    const size_t files = size_t(std::count_if(result.Differing.begin(), result.Differing.end(), isFile));
    TListedFiles listed;
    // The numbers take the width the view gives them: the digits of the
    // last, at least 3 and at most 8.
    listed.Width = std::clamp(int(QString::number(files).size()), 3, 8);
    const size_t count = std::min(files, size_t(std::max(result.Differences, 0)));
    listed.Files.reserve(count);
    for (const TFolderJobEntry& file : result.Differing) {
        if (listed.Files.size() == count) break;
        if (isFile(file)) listed.Files.push_back(&file);
    }
    return listed;
}

// The two lines of the i-th listed file (from 0).
// Each line is made in one string, kept from line to line where take
// keeps no copy: a listing of a large tree made a dozen strings a line.
template <typename Take>
void fileLines(const TListedFiles& listed, size_t i, int infoFlags, Take&& take) {
    const QString number = QString::number(i + 1).rightJustified(listed.Width, u' ');
    thread_local QString line;
    for (int side = 1; side <= 2; ++side) {
        const engine::TFolderEntry& e = listed.Files[i]->Side(side);
        line.resize(0);
        line += QLatin1Char(char('0' + side));
        line += QLatin1String(": ");
        line += number;
        line += QLatin1String(": ");
        if (!e.Empty) {
            engine::AppendFolderInfoText(line, e, infoFlags);
            // A name may hold a line break: the row stays one line.
            AppendConsoleNameText(line, e.Path);
        }
        take(line);
    }
}

}  // namespace

void ForEachDifferingFileLine(const TFolderJobResult& result, int infoFlags,
                              const std::function<void(const QString&)>& take) {
    const TListedFiles listed = listedFiles(result);
    for (size_t i = 0; i < listed.Files.size(); ++i) fileLines(listed, i, infoFlags, take);
}

void ForEachDifferingFileBlock(const TFolderJobResult& result, int infoFlags,
                               const std::function<QByteArray(const QString&)>& lineBytes,
                               const std::function<void(const QByteArray&)>& take) {
    const TListedFiles listed = listedFiles(result);
    // Making the lines (sizes, local times, escaped names) takes several
    // times as long as writing them: a listing of 126,000 lines spent a
    // third of a second on one core after the run. Blocks of a few hundred
    // files are made ahead on helper threads and written in order by this
    // one, which makes any block nobody has taken yet itself; at most ring
    // blocks are held at once.
    constexpr size_t kBlockFiles = 512;
    const size_t blocks = (listed.Files.size() + kBlockFiles - 1) / kBlockFiles;
    const auto makeBlock = [&](size_t b) {
        QByteArray bytes;
        const size_t end = std::min(listed.Files.size(), (b + 1) * kBlockFiles);
        for (size_t i = b * kBlockFiles; i < end; ++i)
            fileLines(listed, i, infoFlags, [&](const QString& line) { bytes += lineBytes(line); });
        return bytes;
    };
    const size_t helpers =
        std::min(blocks > 0 ? blocks - 1 : 0, size_t(std::clamp(QThread::idealThreadCount() - 1, 0, 3)));
    const size_t ring = 2 * helpers + 2;
    // A helper's block waits in its place of the ring until it is written;
    // one a helper failed to make (out of memory, say) this thread makes.
    std::vector<QByteArray> made(ring);
    config::TWorkerPool pool(helpers);
    pool.RunInOrder(
        blocks, ring, [&](size_t b) { made[b % ring] = makeBlock(b); },
        [&](size_t b) { take(std::exchange(made[b % ring], QByteArray())); });
}

QStringList DifferingFileLines(const TFolderJobResult& result, int infoFlags) {
    QStringList lines;
    ForEachDifferingFileLine(result, infoFlags, [&lines](const QString& line) { lines << line; });
    return lines;
}

namespace {

TFolderJobListener& silentListener() {
    static TFolderJobListener listener;
    return listener;
}

}  // namespace

namespace {

std::unique_ptr<engine::PaneStores> newDocument() {
    auto document = std::make_unique<engine::PaneStores>();
    document->InitCompareData();
    return document;
}

}  // namespace

TFolderJob::TFolderJob(TFolderJobListener* listener) : TFolderJob(listener, ProgramRunContext()) {}

TFolderJob::TFolderJob(TFolderJobListener* listener, TRunContext& context)
    : context_(context),
      listener_(listener ? *listener : silentListener()),
      ownDocument_(newDocument()),
      ownEngines_(std::make_unique<engine::TextCompareEngines>()),
      ownView_(std::make_unique<engine::TDocumentView>(*ownDocument_, *ownEngines_)),
      rows_(ownView_->FolderRowMaps),
      run_(std::make_unique<TCompareRun>(rows_, context_)) {}

TFolderJob::TFolderJob(TFolderJobListener* listener, engine::FolderRows& rows)
    : context_(ProgramRunContext()),
      listener_(listener ? *listener : silentListener()),
      rows_(rows),
      run_(std::make_unique<TCompareRun>(rows_, context_)) {}

TFolderJob::~TFolderJob() { FreeWalk(); }

// ---- the walk -----------------------------------------------------------------

void TFolderJob::resetWalk() {
    dropStartRun();
    context_.Walk().ResetCounters();
    // A walk that still runs must end before the list it fills is freed.
    preScan_.reset();
    engine::FreeScanList(scanList_);
    listFreer_.Join();
}

bool TFolderJob::Walk(const TFolderJobInput& input) {
    context_.ApplyAccessOptions();
    context_.Compare().FCErrorCode = 0;
    connectBusy_ = true;
    walkCalledOff_ = false;
    // However Walk ends: a flag left set would hold every later stop.
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{connectBusy_};
    resetWalk();
    options_ = input.Options;
    return input.UsePairList ? walkPairList(input) : connectLeftRoot(input);
}

bool TFolderJob::connectLeftRoot(const TFolderJobInput& input) {
    TFolderCompareState& fc = context_.Compare();
    const QString& shown = input.LeftShown.isEmpty() ? input.Left : input.LeftShown;
    leftRoot_ = input.Left;
    rightRoot_ = input.Right;
    if (!leftRoot_.isEmpty()) access::FZNormalizeFolder(leftRoot_);
    if (!rightRoot_.isEmpty()) access::FZNormalizeFolder(rightRoot_);

    const access::TFZLocation c = access::FZClassifyPath(leftRoot_);
    if (c == access::locNone || (c != access::locShare && c != access::locFtp && c != access::locCloud &&
                                 access::FZCheckDrive(leftRoot_[0]) != 0)) {
        listener_.ShowError(1, shown.isEmpty() ? QStringLiteral("Missing path for FolderL!")
                                               : QStringLiteral("Drive ") + shown[0] + QStringLiteral(": not ready!"));
        return false;
    }
    fc.PreScanRunning = true;
    if (c == access::locShare)
        listener_.ShowInfo(QStringLiteral("Connecting to the network share, please wait..."));
    else if (c == access::locFtp)
        listener_.ShowInfo(QStringLiteral("Connecting to FTP server, please wait..."));
    else if (c == access::locCloud)
        listener_.ShowInfo(QStringLiteral("Connecting to Dropbox, please wait..."));
    const int result = c == access::locCloud ? 0 : checkRoot(leftRoot_);
    // A connect, login or first change of folder the user cancelled says
    // nothing of the root: the options end as cancelled, without an error.
    fc.FCErrorCode = result == access::errUserAborted ? 0 : result;
    if (result != 0) {
        fc.PreScanRunning = false;
        if (result != access::errUserAborted) listener_.ShowError(1, LeftRootErrorText(result, shown));
        return false;
    }
    if (walkCalledOff_) {
        // Stopped while the connect ran: nothing was walked.
        fc.PreScanRunning = false;
        return false;
    }
    engine::NewScanList(scanList_);
    context_.Walk().PreScanSubfolders = input.Options.Subfolders;
    includeMasks_ = input.IncludeMasks;
    excludeMasks_ = input.ExcludeMasks;
    excludedFolders_ = input.ExcludedFolders;
    if (input.Slot == access::FZNoSlot && useStartRun(input)) {
        listener_.ShowError(0, QString());
        return true;
    }
    startWalk(input.Slot);
    waitForFirstItem(context_, scanList_);
    listener_.ShowError(0, QString());
    return true;
}

bool TFolderJob::walkPairList(const TFolderJobInput& input) {
    TFolderCompareState& fc = context_.Compare();
    if (input.PairList.isEmpty()) {
        listener_.ShowError(1, QStringLiteral("Missing FPL name!"));
        return false;
    }
    loadPairList(input);
    engine::NewScanList(scanList_);
    excludedFolders_ = input.ExcludedFolders;
    context_.Walk().PreScanSubfolders = nextPair();
    // Every pair into the one list, one after the other.
    for (const QString& root = leftRoot_; !root.isEmpty();) {
        const access::TFZLocation c = access::FZClassifyPath(root);
        if (c != access::locFtp && c != access::locCloud && access::FZCheckDrive(root[0]) != 0) break;
        if (walkCalledOff_) break;
        startWalk(access::FZNoSlot);
        WaitForWalk(context_, [] { return false; });
        if (preScan_) preScan_->Join();
        if (fc.PreScanStop || fc.RunState != rsOptions) break;
        context_.Walk().PreScanSubfolders = nextPair();
    }
    // The run loads the list again.
    pairList_.reset();
    return true;
}

void TFolderJob::loadPairList(const TFolderJobInput& input) {
    pairList_ = std::make_unique<TPairList>(LoadPairList(input.PairList, input.PairListParams));
    pairListFtp_ = false;
    listener_.PairListLoaded(input.PairList, pairList_->Loaded());
    for (const QString& warning : pairList_->Warnings) listener_.ShowWarning(warning);
    if (!pairList_->Loaded()) listener_.ShowError(1, pairList_->Error);
}

bool TFolderJob::nextPair() {
    leftRoot_.clear();
    rightRoot_.clear();
    includeMasks_.clear();
    excludeMasks_.clear();
    if (!pairList_) return false;
    const TFolderPair pair = NextPair(*pairList_);
    if (!pair.Error.isEmpty()) listener_.ShowError(1, pair.Error);
    leftRoot_ = pair.LeftRoot;
    rightRoot_ = pair.RightRoot;
    includeMasks_ = pair.IncludeMasks;
    excludeMasks_ = pair.ExcludeMasks;
    if (pairList_->UsesFtp && !pairListFtp_) {
        pairListFtp_ = true;
        listener_.PairListUsesFtp();
    }
    return pair.Subfolders;
}

void TFolderJob::startWalk(int slot) {
    preScan_.reset();
    rightAhead_.reset();
    if (slot == access::FZNoSlot && !scanList_->UsesPairList() && useWalkAhead()) return;
    preScan_ = std::make_unique<TPreScanFolder>(context_);
    TPreScanFolder& scan = *preScan_;
    scan.Root = leftRoot_;
    scan.OtherRoot = rightRoot_;
    scan.IncludeMasks = includeMasks_;
    scan.ExcludeMasks = excludeMasks_;
    scan.ExcludedFolders = excludedFolders_;
    scan.ScanList = scanList_.get();
    scan.Slot = slot;
    scan.CheckBoth = options_.CheckBoth;
    context_.Walk().PreScanThrottle = false;
    context_.Compare().PreScanRunning = true;
    scan.Start();
    ++walkStarts_;
}

void TFolderJob::startRightReader(const TCompareRun& run) {
    rightAhead_.reset();
    rightAheadRoot_.clear();
    // The loop lists the right folders only below a reachable root, with
    // subfolders and the right tree's own entries looked for.
    if (!options_.Subfolders || !options_.CheckBoth || !run.RightRootReachable || !run.Filter) return;
    if (!IsLocalFolderRoot(rightRoot_)) return;
    // A run that compares content opens the right files it compares: their
    // stat then comes with the open.
    const bool fileStats = options_.Content <= 0 || !run.Filter->FilesByNameAlone();
    rightAhead_ = std::make_unique<TRightAhead>(rightRoot_, run.Filter->Masks, TRightAhead::kHeldEntries, fileStats);
    rightAheadRoot_ = rightRoot_;
    rightAhead_->Start();
}

void TFolderJob::TakeStartRun(std::unique_ptr<TBegunRun> run) { handedRun_ = std::move(run); }

void TFolderJob::TakeWalkAhead(std::unique_ptr<TWalkAhead> walk) { handedWalk_ = std::move(walk); }

bool TFolderJob::StartRunCompleted() const {
    return handedRun_ && handedRun_->Ended() && !handedRun_->Left() && handedRun_->Completed();
}

bool TFolderJob::useWalkAhead() {
    // Offered once: a walk that differs ends here, stopped before its list
    // goes.
    std::unique_ptr<TWalkAhead> ahead = std::move(handedWalk_);
    if (!ahead) return false;
    TWalkAhead wanted;
    wanted.Root = leftRoot_;
    wanted.OtherRoot = rightRoot_;
    wanted.IncludeMasks = includeMasks_;
    wanted.ExcludeMasks = excludeMasks_;
    wanted.ExcludedFolders = excludedFolders_;
    wanted.Plan = PlanWalk(context_.Settings(), includeMasks_, excludeMasks_, excludedFolders_,
                           context_.Walk().PreScanSubfolders.load(), options_.CheckBoth);
    if (!WalkAheadMatches(*ahead, wanted)) return false;
    scanList_ = std::move(ahead->List);
    preScan_ = std::move(ahead->Walk);
    rightAhead_ = std::move(ahead->Right);
    rightAheadRoot_ = rightRoot_;
    preScan_->TakeOver();
    ++walkStarts_;
    return true;
}

bool TFolderJob::useStartRun(const TFolderJobInput& input) {
    if (input.Mode != TFolderJobMode::Window || !handedRun_) return false;
    // Offered once: a run that differs, or that stopped before it compared
    // anything, ends here, its thread joined.
    startRun_ = std::move(handedRun_);
    if (!startRun_->Matches(input, context_.Settings()) || (startRun_->Ended() && startRun_->Left())) {
        startRun_.reset();
        return false;
    }
    // The run walks on its own objects: nothing walks here, and the
    // options see the counts of its walk so far.
    TFolderCompareState& fc = context_.Compare();
    fc.PreScanRunning = false;
    context_.Walk().SetCounts(startRun_->WalkState().Counts());
    ++walkStarts_;
    return true;
}

bool TFolderJob::StartRunDone(const TFolderJobInput& input) const {
    if (!startRun_ || !startRun_->Ended() || startRun_->Left() || !startRun_->Completed()) return false;
    const TFolderJob& ahead = startRun_->Job();
    return ahead.run_ && ahead.run_->Errors == 0 && ahead.logError_ == 0 &&
           startRun_->Matches(input, context_.Settings());
}

bool TFolderJob::StartRunGoing() const { return startRun_ && !startRun_->Ended(); }

void TFolderJob::AwaitStartRunEnd(std::chrono::milliseconds time, const std::function<bool()>& stop) {
    if (startRun_) startRun_->AwaitEnd(time, stop);
}

void TFolderJob::walkNow() {
    dropStartRun();
    TFolderCompareState& fc = context_.Compare();
    context_.Walk().ResetCounters();
    engine::NewScanList(scanList_);
    context_.Walk().PreScanSubfolders = options_.Subfolders;
    fc.PreScanRunning = true;
    startWalk(access::FZNoSlot);
}

void TFolderJob::dropStartRun() {
    startRunFreer_.Join();
    // Its thread is stopped and joined before it goes.
    startRun_.reset();
}

void TFolderJob::releaseStartRun() {
    startRunFreer_.Join();
    // One still going (a failure while it was followed) is stopped here.
    if (!startRun_ || !startRun_->Ended()) {
        dropStartRun();
        return;
    }
    startRun_->Join();
    auto run = std::make_shared<std::unique_ptr<TBegunRun>>(std::move(startRun_));
    startRunFreer_.Start([run] { run->reset(); }, config::TWorkerThread::irRunHere);
}

bool TFolderJob::followStartRun(TStartRunNews news, bool& completed) {
    TFolderCompareState& fc = context_.Compare();
    TBegunRun& start = *startRun_;
    config::EventPump& events = context_.Pump();
    comparing_ = true;
    int lastFile = -1;
    int buffer = context_.Settings().FCBufSize;
    bool cancelled = false;
    // What the window asks of the run while the wait turns its events.
    const auto asked = [&] {
        return (fc.RunState != rsComparing && !cancelled) || run_->SkipRequest ||
               context_.Settings().FCBufSize != buffer || (listener_.Paused() && fc.RunState == rsComparing);
    };
    for (bool first = true;; first = false) {
        if (!first) news = start.TakeNews();
        showStartRunNews(news, lastFile);
        if (news.Ended) break;
        // What the window asked since: Cancel, Skip, Pause and the buffer
        // slider (the content slider goes on its own way, SetContentMode).
        if (fc.RunState != rsComparing && !cancelled) {
            cancelled = true;
            start.Cancel();
        }
        if (run_->SkipRequest) {
            run_->SkipRequest = false;
            start.Skip();
        }
        if (const int now = context_.Settings().FCBufSize; now != buffer) {
            buffer = now;
            start.SetBufferSize(buffer);
        }
        if (listener_.Paused() && fc.RunState == rsComparing) {
            start.SetPaused(true);
            listener_.WaitWhilePaused();
            start.SetPaused(false);
            continue;
        }
        // The window's events turn before news that came meanwhile is
        // shown, for a run that sends news faster than it is shown would
        // otherwise never let the window paint.
        if (start.NewsWaiting()) {
            events.processEvents();
            continue;
        }
        start.AwaitNews(asked);
    }
    start.Join();
    comparing_ = false;
    fc.PreScanRunning = false;
    // A run that stopped short of its end with nobody's Cancel (memory that
    // ran out, an abort that was not the window's) is no result either.
    if (start.Left() || (!start.Completed() && fc.RunState == rsComparing)) {
        // What it did is no result: this job compares anew, from a walk of
        // its own, and its window counts from the start again.
        dropStartRun();
        Document().ClearFolderEntries();
        run_->ResetCounters();
        run_->ComparedTime = 0;
        run_->AllocateBlockBuffers();
        context_.Errors().Reset();
        walkNow();
        listener_.PrepareProgressView();
        return false;
    }
    takeStartRunResult(completed);
    return true;
}

void TFolderJob::showStartRunNews(const TStartRunNews& news, int& lastFile) {
    TCompareRun& run = *run_;
    listener_.BeginRunNews();
    run.Counts() = news.Counts;
    run.TickBytesRead += news.TickBytesRead;
    context_.Walk().SetCounts(news.Walk);
    context_.Compare().PreScanRunning = news.Walking && !news.Ended;
    // The window counts down to "Skip" for each file anew, and hides the
    // button a file over.
    if (news.Counts.FilesCompared != lastFile) {
        lastFile = news.Counts.FilesCompared;
        if (run.SkipCountdown <= 0) listener_.HideSkipButton();
        run.SkipCountdown = 8;
    }
    if (news.TotalMax >= 0) listener_.SetTotalMax(news.TotalReset, news.TotalMax);
    if (news.TotalProgress >= 0) listener_.SetTotalProgress(news.TotalProgress);
    if (news.FileTotal >= 0) listener_.StartFileProgress(news.FileTotal);
    if (news.FileProgress >= 0) listener_.SetFileProgress(news.FileProgress);
    if (news.ScanCount >= 0) listener_.ShowScanCount(news.ScanCount);
    if (news.PreScanStatus >= 0) listener_.SetPreScanStatus(news.PreScanStatus);
    if (news.FileNameSet) listener_.ShowFileName(news.FileName);
    if (news.BufferSize >= 0) listener_.ShowBufferSize(news.BufferSize);
    if (news.EnablePause) listener_.EnablePause();
    const qint64 now = steadyMs();
    for (const auto& [kind, at] : news.DisplayTimer)
        listener_.SetDisplayTimerSince(kind, std::max<qint64>(now - at, 0));
    if (news.HideSkipButton) listener_.HideSkipButton();
    listener_.EndRunNews();
}

void TFolderJob::takeStartRunResult(bool& completed) {
    TFolderCompareState& fc = context_.Compare();
    TBegunRun& start = *startRun_;
    TFolderJob& ahead = start.Job();
    Document().TakeFolderComparison(start.Document());
    TFolderCompareState& compared = start.CompareState();
    fc.FCErrorCode = compared.FCErrorCode;
    fc.MaxFolderDepth = compared.MaxFolderDepth;
    fc.LeftAccessKind = compared.LeftAccessKind;
    fc.RightAccessKind = compared.RightAccessKind;
    fc.RightRootReachable = compared.RightRootReachable;
    fc.ContentCompareOn = compared.ContentCompareOn;
    fc.PreScanReport.TakeFrom(compared.PreScanReport);
    context_.Walk().SetCounts(start.WalkState().Counts());
    // The run's counters and its log are this job's from here on: the
    // window reads the counters. The run itself stays with the rows it
    // marked; its list went at its end.
    const TCompareRun& from = *ahead.run_;
    run_->Counts() = from.Counts();
    run_->LeftRoot = from.LeftRoot;
    run_->RightRoot = from.RightRoot;
    logError_ = ahead.logError_;
    // A run the window cancelled is no verdict, whatever it compared.
    completed = start.Completed() && fc.RunState == rsComparing;
}

void TFolderJob::StopWalk() {
    TFolderCompareState& fc = context_.Compare();
    if (connectBusy_) {
        // Inside Walk, further down this thread: its walk, if one began,
        // ends as news; Walk itself only once this returns.
        walkCalledOff_ = true;
        fc.PreScanStop = true;
        if (preScan_) WaitForWalk(context_, [] { return false; });
        return;
    }
    dropStartRun();
    // The walk's end is news.
    while (fc.PreScanRunning) {
        fc.PreScanStop = true;
        WaitForWalk(context_, [] { return false; });
    }
    preScan_.reset();
}

void TFolderJob::FreeWalk() {
    dropStartRun();
    // The walk ends before the list it appends to goes.
    preScan_.reset();
    engine::FreeScanList(scanList_);
    listFreer_.Join();
}

void TFolderJob::dropScanList() {
    listFreer_.Join();
    if (mode_ != TFolderJobMode::Window || !scanList_) {
        engine::FreeScanList(scanList_);
        return;
    }
    // A list of 46,000 files took 11 ms to free, more than the view takes
    // to fill, and the view waited for it; nothing reads the list any
    // more: the walk, the workers and the right tree's reader have ended.
    // The work owns it, so that it goes on whichever thread runs the
    // work, here when the system makes no thread.
    auto list = std::make_shared<std::unique_ptr<engine::TScanList>>(std::move(scanList_));
    listFreer_.Start([list] { engine::FreeScanList(*list); }, config::TWorkerThread::irRunHere);
}

int TFolderJob::CheckRightRoot(const QString& root, const QString& shown) {
    rightRoot_ = root;
    if (access::FZIsUncPath(rightRoot_))
        listener_.ShowInfo(QStringLiteral("Please wait - trying to access the network share:\r") + shown);
    const int code = checkRoot(rightRoot_);
    // A cancelled check is the run's cancel, no error of the root's.
    context_.Compare().FCErrorCode = code == access::errUserAborted ? 0 : code;
    return code;
}

// ---- a run under way ----------------------------------------------------------

void TFolderJob::Cancel() { StopCompareRun(context_); }

void TFolderJob::SkipFile() {
    TCompareRun& run = *run_;
    run.SkipRequest = true;
    for (int slot : {run.LeftSlot, run.RightSlot})
        if (slot != access::FZNoSlot) access::FZAbortFtpTransfer(slot);
}

void TFolderJob::SetContentMode(int mode) {
    if (!comparing_) return;
    if (startRun_) {
        startRun_->SetContentMode(mode);
        context_.Compare().ContentCompareOn = mode > 0;
        return;
    }
    run_->Options->Content = mode;
    context_.Compare().ContentCompareOn = mode > 0;
}

// ---- the run ------------------------------------------------------------------

TFolderJobResult TFolderJob::Run(const TFolderJobInput& input) {
    TFolderCompareState& fc = context_.Compare();
    mode_ = input.Mode;
    context_.ApplyAccessOptions();
    context_.TakeAbort();
    logError_ = 0;
    run_ = std::make_unique<TCompareRun>(rows_, context_);

    if (mode_ == TFolderJobMode::Batch) {
        // The options of a run nobody watches: the walk starts at once, and
        // the run follows it as soon as it has begun, unless it walks a
        // remote tree, which holds a connection of its own until it ends.
        fc.RunState = rsOptions;
        fc.PreScanRunning = false;
        if (Walk(input)) {
            WaitForWalk(context_, [this] { return context_.Walk().PreScanKind.load() == pkLocal; });
            // A left root that is walked has cleared the message line.
            if (!input.Left.isEmpty() && !input.Right.isEmpty()) {
                fc.RightRootReachable = true;
                // Nobody can be asked: the right side is compared as missing.
                if (const int code = CheckRightRoot(rightRoot_, input.Right); code != 0) {
                    listener_.ShowError(1, RightRootErrorText(code, input.Right));
                    fc.RightRootReachable = false;
                }
                fc.RunState = rsComparing;
            }
        }
        if (fc.RunState != rsComparing) {
            StopWalk();
            engine::FreeScanList(scanList_);
            fc.RunState = rsIdle;
            fc.PreScanDone = false;
            context_.TakeAbort();
            TFolderJobResult result;
            result.ErrorCode = fc.FCErrorCode;
            return result;
        }
    }
    const bool completed = compare(input);

    // A run that could not read a root or a folder says so, with the
    // error a script gets for it, in place of a result.
    if (fc.ReadFailure != 0) listener_.RunFailed(fc.FCErrorCode != 0 ? fc.FCErrorCode : fc.ReadFailure);
    listener_.FinishRun();
    handOver(completed);
    TFolderJobResult result = collectResult(completed, input.ListDiffering);
    listener_.AwaitClose();
    run_->ReleaseBlockBuffers();
    StopWalk();
    dropScanList();
    fc.RunState = rsIdle;
    fc.PreScanDone = false;
    context_.TakeAbort();
    result.ErrorCode = fc.FCErrorCode;
    return result;
}

bool TFolderJob::compare(const TFolderJobInput& input) {
    TFolderCompareState& fc = context_.Compare();
    options_ = input.Options;
    if (!input.UsePairList) {
        leftRoot_ = access::FZNormalizedFolder(input.Left);
        rightRoot_ = access::FZNormalizedFolder(input.Right);
    }
    // The run taken at the start compares what it was begun with: a run
    // whose input or settings have changed since compares on its own.
    if (startRun_ && !startRun_->Matches(input, context_.Settings())) walkNow();

    if (!startRun_) waitForFirstItem(context_, scanList_);
    bool completed = false;
    fc.ReadFailure = 0;
    try {
        Document().ClearFolderEntries();
        rows_.FolderRowCount = 0;
        context_.TakeAbort();
        fc.ContentCompareOn = options_.Content > 0;
        if (!startRun_) run_->AllocateBlockBuffers();
        run_->ResetCounters();
        context_.Errors().Reset();
        // A run taken over shows where it stands from the progress view's
        // first paint: its counts are there before the view is made ready.
        TStartRunNews news;
        if (startRun_) {
            news = startRun_->TakeNews();
            run_->Counts() = news.Counts;
            context_.Walk().SetCounts(news.Walk);
        }
        listener_.PrepareProgressView();
        // "Cancel" may have come while the window made ready.
        if (fc.RunState == rsComparing &&
            !(startRun_ && followStartRun(std::move(news), completed))) {
            if (!scanList_) walkNow();
            waitForFirstItem(context_, scanList_);
            completed = compareAndLog(input);
        }
    } catch (const std::exception& e) {
        // Memory that ran out, a thread refused: what was compared is no
        // verdict, and the run ends with the failure's code.
        access::FZLog(QStringLiteral("CF2: ") + QString::fromLocal8Bit(e.what()));
        fc.FCErrorCode = access::FZCodeOfException(e);
        completed = false;
    } catch (...) {
        access::FZLog(QStringLiteral("CF2: Folder comparison stopped"));
        fc.FCErrorCode = access::errInvalidFunction;
        completed = false;
    }
    releaseStartRun();
    // A run stopped before its end compared only part of the trees, as
    // did one that could not read all of them; one that failed counts as
    // stopped, so that nothing after it (the progress window's caption
    // among them) reads it as completed.
    if (fc.RunState != rsComparing || fc.ReadFailure != 0) completed = false;
    if (!completed && fc.RunState == rsComparing) fc.RunState = rsStopped;
    comparing_ = false;
    run_->RightAhead = nullptr;
    rightAhead_.reset();

    if (fc.PreScanRunning) {
        StopWalk();
        listener_.SetPreScanStatus(2);
    }
    preScan_.reset();
    return completed;
}

bool TFolderJob::compareAndLog(const TFolderJobInput& input) {
    const TFolderCompareState& fc = context_.Compare();
    const auto& s = context_.Settings();
    TRunLogs& logs = context_.Logs();
    logs.SetLogFont(kCompareLog, s.AFFont.Size, s.AFFont.Name.left(255));
    for (quint32 color : {0u, 255u, 128u}) logs.AddLogColor(kCompareLog, color);
    logError_ = logs.OpenLog(kCompareLog, context_.Walk().PreScanFiles.load(), 0, 0);
    if (logError_ != 0) access::FZLog(QStringLiteral("CF1: Could not open compare log"));
    TCompareRun& run = *run_;
    run.BytesExpected = context_.Walk().PreScanBytes.load();
    const int count = context_.Walk().PreScanFiles.load();
    listener_.ShowScanCount(count);
    listener_.SetPreScanStatus(fc.PreScanRunning ? 0 : 1);
    listener_.SetTotalMax(true, fc.ContentCompareOn ? 2 * run.BytesExpected + 1 : qint64(count) + 1);
    listener_.SetDisplayTimer(1);

    run.ScanList = scanList_.get();
    run.Filter = preScan_ ? preScan_->Filter : nullptr;
    run.RightRootReachable = fc.RightRootReachable;
    run.Options = options_;
    run.Batch = mode_ == TFolderJobMode::Batch;
    // A script's run without a window: only its result is read after it.
    run.KeepEqualRows = !run.Batch || &listener_ != &silentListener();
    run.ReleaseReadItems = !run.KeepEqualRows;
    run.Window = &listener_;
    comparing_ = true;
    if (input.UsePairList) {
        comparePairList(input, run);
    } else {
        run.LeftRoot = leftRoot_;
        run.RightRoot = rightRoot_;
        // Every run reads the right tree one way: the listings come from a
        // reader ahead of the loop wherever one can read them, the one the
        // window's start began or one begun now.
        if (!rightAhead_ || rightAheadRoot_ != rightRoot_) startRightReader(run);
        run.RightAhead = rightAhead_.get();
        run.ComparePair(options_.Subfolders);
    }
    comparing_ = false;

    const TCompareCounts counts = CompareLogCounts(context_.Walk().PreScanFiles.load(), run.FilesCompared, run.Errors,
                                                   run.RightOnlyFiles, run.FailedFiles, run.SkippedFiles);
    logs.UpdateLogCounts(kCompareLog, counts.Total, counts.Successful, counts.Errors);
    const int closed = logs.CloseLog(kCompareLog);
    if (logError_ == 0) logError_ = closed;
    return true;
}

void TFolderJob::comparePairList(const TFolderJobInput& input, TCompareRun& run) {
    TFolderCompareState& fc = context_.Compare();
    jobs::ErrorDialogServices& dlg = context_.Errors();
    loadPairList(input);
    const bool subfolders = nextPair();
    // The walk's list holds the items of every pair: one comparison covers
    // them all, once the first pair's roots are there.
    while (!leftRoot_.isEmpty() && dlg.ErrorAnswer() != jobs::eaCancelAll) {
        fc.FCErrorCode = access::FZCheckPathAvailable(leftRoot_);
        QString failed = leftRoot_;
        if (fc.FCErrorCode == 0) {
            const int right = access::FZCheckPathAvailable(rightRoot_);
            // A right root that is not there compares too: all its files
            // are missing.
            if (right == 0 || right == access::errFileNotFound || right == access::errPathNotFound) {
                run.LeftRoot = leftRoot_;
                run.RightRoot = rightRoot_;
                run.ComparePair(subfolders);
                break;
            }
            fc.FCErrorCode = right;
            failed = rightRoot_;
        }
        // Cancelled while a root was checked: the run ends as cancelled,
        // with no question about the root.
        if (fc.FCErrorCode == access::errUserAborted) {
            fc.FCErrorCode = 0;
            int comparing = rsComparing;
            fc.RunState.compare_exchange_strong(comparing, rsStopped);
            break;
        }
        if (!run.AskRootError(failed)) break;
    }
    dlg.ResetRetries(0);
    pairList_.reset();
}

void TFolderJob::handOver(bool completed) {
    TFolderCompareState& fc = context_.Compare();
    const TCompareRun& run = *run_;
    auto& stores = Document();
    stores.FolderEntryCount = run.EntryIndex;
    stores.ImageLoaded[1] = stores.ImageLoaded[2] = 0;
    if (fc.ReadFailure != 0) {
        // Rows of a tree read in part would show what was not read as
        // missing (the files of a folder that could not be listed) or as
        // different: the run hands over its roots and its error alone.
        const auto roots = stores.FolderRoots;
        const auto compared = stores.ComparedRoots;
        stores.ClearFolderEntries();
        stores.FolderRoots = roots;
        stores.ComparedRoots = compared;
        // No folder was listed whole: no size to show for either.
        stores.FolderTotalSizes = {-1, -1, -1};
        rows_.FolderRowCount = 0;
        listener_.ShowFolderView(0, false);
        if (fc.RunState == rsComparing) fc.RunState = rsStopped;
        return;
    }
    listener_.ShowFolderView(run.Differences, completed);
    if (fc.RunState == rsComparing) fc.RunState = rsStopped;
}

TFolderJobResult TFolderJob::collectResult(bool completed, bool listDiffering) const {
    TFolderJobResult result;
    result.Completed = completed;
    result.LogError = logError_;
    result.Differences = run_->Differences;
    result.Roots[1] = run_->LeftRoot;
    result.Roots[2] = run_->RightRoot;
    if (!listDiffering) return result;
    const auto& stores = Document();
    const auto& left = stores.FolderEntries[1];
    const auto& right = stores.FolderEntries[2];
    // The files: a listing names no folder.
    const auto differs = [&](int i) {
        return (left[i]->Differs || right[i]->Differs) && (left[i]->Empty ? right[i] : left[i])->FolderState == 0;
    };
    // Room for exactly the entries listed: a growing list would hold up to
    // twice that, and three times while it moves.
    size_t count = 0;
    for (int i = 0; i < stores.FolderEntryCount; ++i) count += differs(i) ? 1 : 0;
    result.Differing.reserve(count);
    for (int i = 0; i < stores.FolderEntryCount; ++i) {
        if (!differs(i)) continue;
        const engine::TFolderEntry* l = left[i];
        const engine::TFolderEntry* r = right[i];
        TFolderJobEntry& e = result.Differing.emplace_back();
        e.Left = *l;
        e.Right = *r;
    }
    return result;
}

}  // namespace tandex::jobs
