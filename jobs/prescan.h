#pragma once
// The pre-scan: while the folder window still shows its options, a worker
// thread walks the left tree and appends one item per accepted file and
// folder to the pre-scan list, which the comparison consumes behind it.
//
// Local trees are read with getdents64 and fstatat; every listing is
// read once and sorted by name (byte for byte, so "Src" and "src" are two
// folders), which makes the list independent of the file system's order.
// A link to a file counts as that file; a link to a folder is walked unless
// it leads back to a folder on the walked path: such a link is listed as
// itself (a file item of the link's type) when subfolders are walked.
// FIFOs, sockets and devices are listed as files and never opened. FTP,
// archive and cloud roots are listed through the access layer's listings,
// always folders first.
//
// Everything the thread shares with the user-interface thread is atomic or
// guarded: the list publishes complete items only, the counters and flags
// are atomics, the run's filter is immutable, and folders that cannot be
// listed go to the comparison unit's report (folder_compare.h).

#include "access/access_types.h"
#include "config/event_wait.h"
#include "config/worker_thread.h"
#include "engine/pane_stores.h"
#include "jobs/folder_compare.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "config/core_api.h"

namespace tandex::config {
struct TAppSettings;
}

namespace tandex::jobs {

class TRunContext;

// PreScanKind values.
enum TPreScanKind : int { pkLocal = 0, pkFtp = 1, pkArchive = 2, pkCloud = 3 };

// The walk stops once more folders and files than this were met.
inline constexpr int kPreScanItemLimit = 6'149'999;

// What a walk has counted, as one value: whoever shows or takes over a
// walk moves its counts whole, so that no count is left behind.
struct TWalkCounts {
    int Kind = pkLocal;
    int Files = 0;
    int Folders = 0;
    int Depth = 0;
    int MaxDepth = 0;
    qint64 Bytes = 0;
    qint64 Ticks = 0;
};

// The pre-scan unit's program-wide state. The folder window sets
// PreScanSubfolders and PreScanThrottle; the thread writes the rest, which
// the window's display timer reads.
struct TPreScanState {
    std::atomic<bool> PreScanSubfolders{true};
    // Pause 100 ms after each entry (while the more-filters panel slides);
    // turning it off ends the pause under way.
    config::TWakingSwitch PreScanThrottle{WalkSwitches()};
    std::atomic<int> PreScanKind{pkLocal};
    std::atomic<int> PreScanFiles{0};    // file items appended
    std::atomic<int> PreScanFolders{0};  // folders whose listing was read
    std::atomic<int> PreScanDepth{0};    // the root is 1
    std::atomic<int> PreScanMaxDepth{0};
    std::atomic<qint64> PreScanBytes{0};
    std::atomic<qint64> PreScanTicks{0};  // of the last walk, ReadTsc units

    // Before a new pre-scan (or series of them) into a fresh list.
    void ResetCounters();
    // The counts as they stand, and all of them set at once (each count
    // is atomic on its own: the walk may go on counting meanwhile).
    TWalkCounts Counts() const;
    void SetCounts(const TWalkCounts& counts);

    // The walk's news: an item appended or the walk ended. Whoever waits
    // for the walk reads News() before it looks at the list and the flags,
    // then waits for a change of it rather than for a time: for batch items
    // at once, so that a walk that is barely ahead does not wake it (and
    // pay for the wake) at every item. The walk's end always wakes it, and
    // so does Pause: the walk is about to do something slow (open or read
    // a folder, sleep for the throttle), and what it has is taken now.
    quint64 News() const { return news_.load(); }
    void Notify(bool ended = false);
    void Pause();
    // Waits untimed for that news. On a thread whose event pump can wait
    // for events (the user-interface thread), the wait turns the pump as
    // its events come.
    // running: the walk's flag in its comparison's state.
    void WaitForNews(quint64 seen, const std::atomic<bool>& running, int batch = 1);
    // Called at the walk's end, on whichever thread ends it, while set: a
    // thread that waits for its own events (the user-interface thread) is
    // woken by it in place of looking at the flags from time to time. The
    // call runs under a lock, so that a waker that was cleared is never
    // called.
    TANDEX_CORE_API void SetEndWaker(std::function<void()> waker);

private:
    std::atomic<quint64> news_{0};
    std::atomic<quint64> wanted_{0};
    std::atomic<quint64> pauses_{0};
    config::TEventWait newsWait_;
    std::mutex wakerMutex_;
    std::function<void()> endWaker_;
};

// Processes messages while the walk runs and ready() is false; each step
// ends at the walk's news (WaitForNews), never after a time.
// The walk of the program's run, or of the run of context.
TANDEX_CORE_API void WaitForWalk(const std::function<bool()>& ready);
void WaitForWalk(TRunContext& context, const std::function<bool()>& ready);

// What a walk takes from the settings when it starts, with its masks and
// switches: the walk's own choices, against which a walk begun before its
// window is checked.
struct TWalkPlan {
    std::shared_ptr<const TFolderFilter> Filter;
    bool FoldersFirst = true;
    int MaxDepth = 0;
    bool KeepNames = true;
};

// The plan of the settings s; filter, when given, is the run's own.
TWalkPlan PlanWalk(const config::TAppSettings& s, const QString& includeMasks, const QString& excludeMasks,
                   const QString& excludedFolders, bool subfolders, std::optional<bool> checkBoth,
                   std::shared_ptr<const TFolderFilter> filter = nullptr);
// The masks are left to their texts: equal texts make equal masks.
bool SameWalkPlan(const TWalkPlan& a, const TWalkPlan& b);

// One pre-scan of one root. The run that owns it sets the fields, calls
// Start and later Join (the destructor stops and joins a walk still
// running). Nothing may change the fields or touch ScanList's items, other
// than reading below its count, until Join returned.
class TPreScanFolder {
public:
    // The walk of the program's run, or of the run of context.
    TPreScanFolder();
    explicit TPreScanFolder(TRunContext& context);
    TPreScanFolder(const TPreScanFolder&) = delete;
    TPreScanFolder& operator=(const TPreScanFolder&) = delete;
    ~TPreScanFolder();

    QChar Separator = QLatin1Char('/');
    // Where the part of a path below the root begins (1-based).
    int RootPos = 0;
    int OpenResult = 0;
    quint64 StartTicks = 0;
    // A remote root's slot handed over by the browser (it belongs to the
    // walk from then on and is closed by it), else FZNoSlot.
    int Slot = access::FZNoSlot;
    QString Root;       // walked
    QString OtherRoot;  // the counterpart written into the items
    QString IncludeMasks, ExcludeMasks, ExcludedFolders;
    engine::TScanList* ScanList = nullptr;
    // The run's filter; made from the settings and the mask texts by Start
    // when none is given.
    std::shared_ptr<const TFolderFilter> Filter;
    // The remote path part of an FTP root, set by the walk.
    QString PreScanFtpPath;
    // Whether the run looks for the right tree's own entries, which need
    // the names walked; none: the settings' option.
    std::optional<bool> CheckBoth;
    // The settings' choices; none: Prepare takes them from the settings.
    std::optional<TWalkPlan> Plan;

    // The pause of the throttle, in milliseconds; tests count the calls.
    std::function<void(int)> Sleep;
    int ItemLimit = kPreScanItemLimit;

    // User-interface thread: Prepare, then Execute on the walk's own thread.
    void Start();
    // Start's first half: takes the options of the settings (folders first,
    // depth limit, both sides) and the pair list and the filter, clears the stop request and
    // the throttle and marks the pre-scan running. A test that runs Execute
    // on its own thread calls it in place of Start.
    void Prepare();
    // A walk begun before the window that shows it: it counts into a state
    // of its own, which nothing the window does while it starts can
    // disturb, until TakeOver. Before Start; subfolders stands for the
    // folder window's switch. Returns that state.
    TPreScanState& CountApart(bool subfolders);
    // User-interface thread: from its return on the walk counts into the
    // program's state, which then holds all it counted before, as if the
    // walk had been started there; a walk that has ended leaves its end
    // there too.
    void TakeOver();
    // Whether a TakeOver waits for the walk to move; for tests.
    bool TakeOverAsked() const { return handOverWanted_.load(); }
    // Waits until Execute has returned.
    void Join();
    bool Running() const { return thread_.Running(); }

    // The walk; its results are the list, the counters, the flags and the
    // report.
    void Execute();

private:
    struct Walk;

    // The walk's thread, or the taker once the walk has ended; under
    // handOverMutex_.
    void moveToProgramState();

    // Where the walk counts. Changed only under handOverMutex_, by the
    // walk's thread while it runs; read without the lock by that thread.
    TRunContext& context_;
    TPreScanState* state_;
    TFolderCompareState* compare_;
    std::unique_ptr<TPreScanState> ownState_;
    std::unique_ptr<TFolderCompareState> ownCompare_;
    std::mutex handOverMutex_;
    std::condition_variable handedOver_;
    std::atomic<bool> handOverWanted_{false};
    bool prepared_ = false;
    bool ended_ = false;
    // Hands the walk the list, the fields and the states above; ends at
    // the walk's end or at PreScanStop, and is joined by Join or the
    // destructor before any of them goes.
    config::TWorkerThread thread_;
    bool foldersFirst_ = true;
    bool pairList_ = false;
    bool keepNames_ = true;
    int maxDepth_ = 0;
};

}  // namespace tandex::jobs
