#include "jobs/start_run.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <utility>

#include "access/access_slots.h"
#include "access/file_ops.h"
#include "access/locations.h"
#include "access/program_log.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "config/settings_file.h"
#include "config/thread_heap.h"
#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"
#include "jobs/error_retry.h"
#include "jobs/folder_job.h"
#include "jobs/pair_load.h"
#include "jobs/prescan.h"
#include "jobs/program_settings.h"
#include "jobs/run_logs.h"
#include "jobs/own_run_context.h"
#include "jobs/walk_ahead.h"

namespace tandex::jobs {

namespace {

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window takes news no more often than this while the run goes: a
// turn of its loop costs more than comparing a small file.
constexpr qint64 kNewsIntervalMs = 25;

// A question or a message the window's run would show: the run leaves
// the comparison to the window.
class LeavingErrors : public TPolicyErrorDialog {
public:
    explicit LeavingErrors(TStartRun& run) : run_(run) {}
    int Ask(const QString&, const QString&, bool partly, int, bool) override {
        run_.Leave();
        policy_.StoreAnswer(partly, eaCancelAll);
        return eaCancelAll;
    }

private:
    TStartRun& run_;
};

class LeavingMessages : public config::MessageSink {
public:
    explicit LeavingMessages(TStartRun& run) : run_(run) {}
    int showMessage(const config::MessageRequest& request) override {
        run_.Leave();
        return request.defaultResult;
    }

private:
    TStartRun& run_;
};

}  // namespace

// What the job tells its window, kept for the window's thread; and the
// window's requests, taken at the run's turns.
class TStartRunListener : public TFolderJobListener {
public:
    explicit TStartRunListener(TStartRun& run) : run_(run) {}

    // Kept since the last news; the run's thread alone touches it.
    TStartRunNews Pending;

    void SetTotalMax(bool reset, qint64 total) override {
        Pending.TotalMax = total;
        Pending.TotalReset = Pending.TotalReset || reset;
        // A reset sets the bar back: a later value must not come first.
        if (reset) Pending.TotalProgress = -1;
        run_.publish(reset);
    }
    void SetTotalProgress(qint64 value) override {
        Pending.TotalProgress = value;
        run_.publish(false);
    }
    void StartFileProgress(qint64 total) override {
        Pending.FileTotal = total;
        Pending.FileProgress = -1;
    }
    void SetFileProgress(qint64 value) override {
        Pending.FileProgress = value;
        run_.publish(false);
    }
    void SetDisplayTimer(int kind) override {
        Pending.DisplayTimer.emplace_back(kind, steadyMs());
        run_.publish(true);
    }
    void ShowFileName(const QString& name) override {
        Pending.FileName = name;
        Pending.FileNameSet = true;
    }
    void ShowScanCount(int count) override { Pending.ScanCount = count; }
    void ShowBufferSize(int index) override {
        Pending.BufferSize = index;
        run_.publish(true);
    }
    void EnablePause() override {
        Pending.EnablePause = true;
        run_.publish(true);
    }
    void HideSkipButton() override { Pending.HideSkipButton = true; }
    void SetPreScanStatus(int status) override { Pending.PreScanStatus = status; }
    bool Paused() const override {
        run_.takeRequests();
        run_.holdWhenDue();
        return run_.paused_.load();
    }
    void WaitWhilePaused() override {
        run_.publish(true);
        std::unique_lock lock(run_.mutex_);
        run_.released_.wait(lock, [this] { return !run_.paused_.load() || run_.cancelled_.load(); });
    }
    // The run's own Cancel (after a question it could not ask): nothing
    // else the process reads is aborted.
    void fbCancelClick() override { run_.Leave(); }
    void ProcessMessages() override {
        run_.takeRequests();
        run_.publish(false);
    }

    // What the window's run would show: the window compares anew.
    void ShowError(int level, const QString&) override {
        if (level > 0) run_.Leave();
    }
    void ShowWarning(const QString&) override { run_.Leave(); }
    void ShowInfo(const QString& text) override {
        if (!text.isEmpty()) run_.Leave();
    }
    void PairListLoaded(const QString&, bool) override { run_.Leave(); }
    void PairListUsesFtp() override { run_.Leave(); }

private:
    TStartRun& run_;
};

namespace {

std::atomic<bool> holdRuns{false};
std::atomic<int> holdRunsAt{0};
// The runs held since they began, or to hold on the way, until released;
// and how many have come to their hold on the way.
std::mutex heldMutex;
std::condition_variable heldCame;
std::vector<TStartRun*> heldRuns;
int heldOnTheWay = 0;

}  // namespace

void HoldStartRuns(bool hold) { holdRuns.store(hold); }

void HoldStartRunsAt(int files) {
    holdRunsAt.store(files);
}

void AwaitHeldStartRun() {
    std::unique_lock lock(heldMutex);
    heldCame.wait(lock, [] { return heldOnTheWay > 0; });
    --heldOnTheWay;
}

void ReleaseStartRuns() {
    const std::lock_guard lock(heldMutex);
    for (TStartRun* run : heldRuns) run->SetPaused(false);
    heldRuns.clear();
}

void TStartRun::holdWhenDue() {
    if (holdAfter_ <= 0 || !job_ || job_->CurrentRun().FilesCompared < holdAfter_) return;
    holdAfter_ = 0;
    // A run held here stands where it would after the whole walk.
    WaitForWalk(*context_, [] { return false; });
    {
        const std::lock_guard held(heldMutex);
        // Released before it came here: it goes on.
        if (std::find(heldRuns.begin(), heldRuns.end(), this) == heldRuns.end()) return;
        SetPaused(true);
        ++heldOnTheWay;
    }
    heldCame.notify_all();
}

TStartRun::TStartRun(const TFolderJobInput& input, const config::TAppSettings& settings)
    : input_(input), shownSettings_(settings) {
    holdAfter_ = holdRunsAt.load();
    if (holdRuns.load() || holdAfter_ > 0) {
        paused_.store(holdRuns.load());
        const std::lock_guard lock(heldMutex);
        heldRuns.push_back(this);
    }
    input_.Mode = TFolderJobMode::Window;
    input_.Slot = access::FZNoSlot;
    input_.ListDiffering = false;
    access::FZNormalizeFolder(input_.Left);
    access::FZNormalizeFolder(input_.Right);
    context_ = std::make_unique<TOwnRunContext>(settings, std::make_unique<LeavingErrors>(*this),
                                                std::make_unique<LeavingMessages>(*this));
    listener_ = std::make_unique<TStartRunListener>(*this);
}

TStartRun::~TStartRun() {
    {
        const std::lock_guard lock(heldMutex);
        std::erase(heldRuns, this);
    }
    Cancel();
    Join();
    job_.reset();
}

bool TStartRun::Start() {
    return thread_.Start([this] { run(); }, config::TWorkerThread::irGoWithout);
}

void TStartRun::run() {
    config::PrepareRecordHeap();
    // The run's waits end at its own abort, never at another run's.
    const access::TJobAbortScope abort(context_->JobAbort());
    try {
        job_ = std::make_unique<TFolderJob>(listener_.get(), *context_);
        // A run that never came to its comparison (a root it could not
        // check) is the window's to show.
        if (!compare()) Leave();
    } catch (...) {
        // Whatever escaped the job's own handling is the window's to meet.
        Leave();
    }
    listener_->Pending.Ended = true;
    publish(true);
    {
        const std::lock_guard lock(mutex_);
        // Last: whoever sees it reads what the run left without a lock.
        ended_.store(true);
    }
    changes_.Notify();
}

bool TStartRun::compare() {
    // What the folder window does for a command line's run: its options
    // walk, then "Start" once the walk has begun, which checks the right
    // root first, then the run.
    TFolderCompareState& fc = context_->Compare();
    fc.RunState = rsOptions;
    fc.PreScanRunning = false;
    if (!job_->Walk(input_) || fc.RunState != rsOptions) return false;
    fc.RightRootReachable = true;
    if (job_->CheckRightRoot(input_.Right, input_.Right) != 0) return false;
    int options = rsOptions;
    if (!fc.RunState.compare_exchange_strong(options, rsComparing)) return false;
    completed_ = job_->Run(input_).Completed;
    return true;
}

void TStartRun::publish(bool force) {
    const qint64 now = steadyMs();
    if (!force && now - publishedAt_ < kNewsIntervalMs) return;
    publishedAt_ = now;
    TStartRunNews& p = listener_->Pending;
    if (job_) {
        TCompareRun& run = job_->CurrentRun();
        p.Counts = run.Counts();
        // The window's rate graph takes what was read between its ticks.
        p.TickBytesRead = run.TickBytesRead;
        run.TickBytesRead = 0;
    }
    p.Walk = context_->Walk().Counts();
    p.Walking = context_->Compare().PreScanRunning.load();
    {
        const std::lock_guard lock(mutex_);
        TStartRunNews& n = news_;
        const qint64 tick = n.TickBytesRead + p.TickBytesRead;
        const bool totalReset = n.TotalReset || p.TotalReset;
        const qint64 totalMax = p.TotalMax >= 0 ? p.TotalMax : n.TotalMax;
        const qint64 totalProgress =
            p.TotalProgress >= 0 ? p.TotalProgress : (p.TotalReset ? -1 : n.TotalProgress);
        const qint64 fileTotal = p.FileTotal >= 0 ? p.FileTotal : n.FileTotal;
        const qint64 fileProgress =
            p.FileProgress >= 0 ? p.FileProgress : (p.FileTotal >= 0 ? -1 : n.FileProgress);
        const QString fileName = p.FileNameSet ? p.FileName : n.FileName;
        const bool fileNameSet = p.FileNameSet || n.FileNameSet;
        const int scanCount = p.ScanCount >= 0 ? p.ScanCount : n.ScanCount;
        const int bufferSize = p.BufferSize >= 0 ? p.BufferSize : n.BufferSize;
        const int preScanStatus = p.PreScanStatus >= 0 ? p.PreScanStatus : n.PreScanStatus;
        const bool enablePause = p.EnablePause || n.EnablePause;
        const bool hideSkip = p.HideSkipButton || n.HideSkipButton;
        auto timer = std::move(n.DisplayTimer);
        timer.insert(timer.end(), p.DisplayTimer.begin(), p.DisplayTimer.end());
        n = p;
        n.TickBytesRead = tick;
        n.TotalReset = totalReset;
        n.TotalMax = totalMax;
        n.TotalProgress = totalProgress;
        n.FileTotal = fileTotal;
        n.FileProgress = fileProgress;
        n.FileName = fileName;
        n.FileNameSet = fileNameSet;
        n.ScanCount = scanCount;
        n.BufferSize = bufferSize;
        n.PreScanStatus = preScanStatus;
        n.EnablePause = enablePause;
        n.HideSkipButton = hideSkip;
        n.DisplayTimer = std::move(timer);
        newsWaiting_ = true;
    }
    changes_.Notify();
    // What was handed over starts the next news afresh.
    const bool ended = p.Ended;
    p = TStartRunNews();
    p.Ended = ended;
}

void TStartRun::takeRequests() {
    if (!requests_.exchange(false)) return;
    bool skip = false;
    int content = -1, buffer = -1;
    {
        const std::lock_guard lock(mutex_);
        skip = std::exchange(skip_, false);
        content = std::exchange(contentMode_, -1);
        buffer = std::exchange(bufferSize_, -1);
    }
    if (!job_) return;
    if (buffer >= 0) {
        context_->Settings().FCBufSize = buffer;
        context_->Compare().BufSizeChanged = true;
    }
    if (content >= 0) job_->SetContentMode(content);
    if (skip) job_->SkipFile();
}

TStartRunNews TStartRun::TakeNews() {
    const std::lock_guard lock(mutex_);
    TStartRunNews taken = std::move(news_);
    // The events are taken; the counts stand until the next news, so that
    // a look with nothing new never reads the run as back at zero.
    news_ = TStartRunNews();
    news_.Counts = taken.Counts;
    news_.Walk = taken.Walk;
    news_.Walking = taken.Walking;
    newsWaiting_ = false;
    return taken;
}

bool TStartRun::NewsWaiting() {
    const std::lock_guard lock(mutex_);
    return newsWaiting_;
}

void TStartRun::AwaitNews(const std::function<bool()>& stop) {
    changes_.Wait([&] { return NewsWaiting() || stop(); });
}

bool TStartRun::AwaitEnd(std::chrono::milliseconds time, const std::function<bool()>& stop) {
    changes_.WaitFor(time, [&] { return Ended() || stop(); });
    return Ended();
}

engine::PaneStores& TStartRun::Document() const { return job_->Document(); }
TFolderCompareState& TStartRun::CompareState() const { return context_->Compare(); }
TPreScanState& TStartRun::WalkState() const { return context_->Walk(); }

void TStartRun::Cancel() {
    cancelled_.store(true);
    StopCompareRun(*context_);
    context_->Compare().PreScanStop = true;
    {
        const std::lock_guard lock(mutex_);
        paused_ = false;
    }
    released_.notify_all();
}

void TStartRun::Leave() {
    left_.store(true);
    Cancel();
}

void TStartRun::SetPaused(bool paused) {
    {
        const std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    if (!paused) released_.notify_all();
}

void TStartRun::Skip() {
    {
        const std::lock_guard lock(mutex_);
        skip_ = true;
    }
    requests_.store(true);
}

void TStartRun::SetContentMode(int mode) {
    {
        const std::lock_guard lock(mutex_);
        contentMode_ = mode;
    }
    requests_.store(true);
}

void TStartRun::SetBufferSize(int index) {
    {
        const std::lock_guard lock(mutex_);
        bufferSize_ = index;
    }
    requests_.store(true);
}

void TStartRun::Join() { thread_.Join(); }

void ApplyFolderSwitches(config::TAppSettings& s, const TFolderJobInput& input, bool batch) {
    s.FCUseFPL = false;
    s.FCAutoClose = true;
    if (batch) {
        s.FCDifOnly = true;
        s.FCTreeView = false;
    }
    s.FCShowSize = s.FCShowDT = s.FCShowAttr = true;
    const TCompareOptions& o = input.Options;
    // The folder window of a run from the window's start takes its options
    // from the settings.
    s.FCContent = o.Content;
    s.FCAttr = o.Attributes;
    s.FCDateTime = o.DateTime;
    s.FCSubDir = o.Subfolders;
    s.FCChkBoth = o.CheckBoth;
}

std::unique_ptr<TStartRun> StartFolderRun(const TFolderJobInput& input, const config::TAppSettings& settings) {
    if (input.Left.isEmpty() || input.Right.isEmpty() || input.UsePairList) return nullptr;
    auto run = std::make_unique<TStartRun>(input, settings);
    if (!IsLocalFolderRoot(run->Input().Left) || !IsLocalFolderRoot(run->Input().Right)) return nullptr;
    if (!run->Start()) return nullptr;
    return run;
}

std::unique_ptr<TStartRun> StartFolderRun(const TFolderJobInput& input) {
    if (input.Left.isEmpty() || input.Right.isEmpty()) return nullptr;
    // What the window's start does before its run: the settings file read,
    // the access layer set up from it, the stored session and the switches
    // applied; the window reads the same again for itself.
    config::TAppSettings settings;
    {
        ProgramSettings file;
        access::FZSetLogFile(config::PrgDir().GetWritableRoot() + QStringLiteral("TDXLog.txt"));
        ApplyStartSettings();
        ApplyAccessSettings();
        ApplyStoredSession();
        ApplyFolderSwitches(config::AppSettings(), input, false);
        settings = config::AppSettings();
    }
    return StartFolderRun(input, settings);
}

bool TStartRun::Matches(const TFolderJobInput& wanted, const config::TAppSettings& settings) const {
    const TFolderJobInput& i = input_;
    const TCompareOptions& a = i.Options;
    const TCompareOptions& b = wanted.Options;
    // The slot a window's run holds its left root in is no part of what it
    // compares; nor are the options' lists of roots used before, to which
    // "Start" adds the roots.
    QStringList changed = config::ChangedMainSettings(shownSettings_, settings);
    changed.removeIf([](const QString& key) {
        return key.startsWith(QLatin1String("Tandex/FCFoldersL[")) ||
               key.startsWith(QLatin1String("Tandex/FCFoldersR["));
    });
    return wanted.Mode == TFolderJobMode::Window && !wanted.UsePairList &&
           i.Left == access::FZNormalizedFolder(wanted.Left) && i.Right == access::FZNormalizedFolder(wanted.Right) &&
           i.IncludeMasks == wanted.IncludeMasks && i.ExcludeMasks == wanted.ExcludeMasks &&
           i.ExcludedFolders == wanted.ExcludedFolders && a.Content == b.Content && a.Attributes == b.Attributes &&
           a.DateTime == b.DateTime && a.Subfolders == b.Subfolders && a.CheckBoth == b.CheckBoth && changed.isEmpty();
}

}  // namespace tandex::jobs
