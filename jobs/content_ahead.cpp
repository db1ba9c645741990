// The workers that compare file contents ahead of the comparison loop
// (content_ahead.h). Every worker reads with pread, so it needs no seek
// for the blocks a mode skips, and keeps the last folder of each side open,
// so that the files of a folder open relative to it.

#include "jobs/content_ahead.h"

#include "access/local_files.h"
#include "config/local_names.h"
#include "jobs/job_seams.h"
#include "jobs/worker_file_table.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace tandex::jobs {

TBlockPlan PlanBlocks(int mode, qint64 size, qint64 buffer) {
    TBlockPlan plan;
    plan.Blocks = size / buffer + 1;
    if (size > 0 && size % buffer == 0) --plan.Blocks;
    switch (mode) {
        case 1: plan.Step = bsFirstOnly; break;
        case 2: plan.Step = plan.Blocks > 2 ? bsFirstOfTwo : bsWhole; break;
        case 3: plan.Step = plan.Blocks > 3 ? bsFirstOfThree : bsWhole; break;
        case 4: plan.Every = 100; break;
        case 5: plan.Every = 10; break;
        case 6: plan.Every = 4; break;
        case 7: plan.Every = 2; break;
        default: plan.Step = bsWhole; break;
    }
    if (plan.Every > 1) plan.Step = bsEveryNth;
    plan.Expected = plan.Step == bsFirstOfThree ? 3
                    : plan.Step == bsFirstOfTwo ? 2
                    : plan.Step == bsFirstOnly  ? 1
                    : plan.Step == bsWhole      ? plan.Blocks
                                                : plan.Blocks / plan.Every;
    return plan;
}

qint64 NextBlock(TBlockPlan& plan, qint64 offset, qint64 count, qint64 buffer, qint64 size) {
    switch (plan.Step) {
        case bsWhole: return offset + count;
        case bsEveryNth: return offset + buffer * plan.Every;
        case bsFirstOfThree:
            plan.Step = bsMiddleOfThree;
            return buffer * (plan.Blocks / 2);
        case bsMiddleOfThree:
            plan.Step = bsLastOfThree;
            return buffer * (plan.Blocks - 1);
        case bsFirstOfTwo:
            plan.Step = bsLastOfTwo;
            return buffer * (plan.Blocks - 1);
        default:
            // The first-only block and the last of two or three.
            return size;
    }
}

namespace {

// A folder held open by a worker, by its path as the loop's paths give it.
// It is opened below its root, held open as well: the files of a folder
// go to several workers, so each opens most folders, and a whole path's
// lookup costs a step for each of its folders.
struct HeldFolder {
    WorkerFileTable& files;
    QString path;
    int fd = -1;
    // The folder that fd is: the files are read in it.
    TFolderId id;
    QString rootPath;
    int rootFd = -1;

    explicit HeldFolder(WorkerFileTable& table) : files(table) {}
    ~HeldFolder() {
        files.Close(fd);
        files.Close(rootFd);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    // The folder whose path's first rootLength characters are its root.
    int open(QStringView folder, qsizetype rootLength) {
        if (folder == QStringView(path)) return fd;
        files.Close(fd);
        fd = -1;
        path = folder.toString();
        fd = openBelowRoot(folder, rootLength);
        id = FolderIdOfFd(fd);
        return fd;
    }

private:
    int openBelowRoot(QStringView folder, qsizetype rootLength) {
        const QStringView root = folder.left(rootLength);
        if (rootLength <= 0 || rootLength > folder.size())
            return files.OpenFolder(AT_FDCWD, config::LocalNameFromText(path).constData());
        if (root != QStringView(rootPath)) {
            files.Close(rootFd);
            rootPath = root.toString();
            rootFd = files.OpenFolder(AT_FDCWD, config::LocalNameFromText(rootPath).constData());
        }
        if (rootFd < 0) return -1;
        const QStringView below = folder.mid(rootLength);
        return files.OpenFolder(rootFd, below.isEmpty() ? "." : config::LocalNameFromText(below).constData());
    }
};

// The read hook, told that a side's file of item is open.
void tellOpened(const engine::TScanItem& item, TFolderRead point) {
    if (const TFolderReadHook& hook = folderReadHook()) hook(item.Name + item.SecondName, point);
}

// A regular file of item opened for reading as the loop opens it, or -1;
// the read hook is told between the open and the stat.
int openRegular(WorkerFileTable& files, int folder, const QByteArray& name, struct stat& st,
                const engine::TScanItem& item, TFolderRead point) {
    const int fd = files.OpenFile(folder, name.constData());
    if (fd < 0) return -1;
    tellOpened(item, point);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        files.Close(fd);
        return -1;
    }
    return fd;
}

// The loop's sleep on an event and its wake, with nothing spun or yielded
// before the sleep. The atomic's own wait spins, then yields the core four
// times before it sleeps: four more system calls a wait, and where the run
// has fewer cores than threads each yield hands the core to whatever else
// is ready rather than to the worker the loop waits for. The loop waits
// for a stretch of items at a time, longer than a spin bridges, so it
// sleeps at once. A sleep returns at once when the event is no longer the
// one seen, and may return early: the caller looks again.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void sleepWhile(std::atomic<int>& event, int seen) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&event), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void wakeAll(std::atomic<int>& event) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&event), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// A file read, closed with its run's files.
class FdGuard {
public:
    FdGuard(int fd, WorkerFileTable& files) : fd_(fd), files_(files) {}
    ~FdGuard() {
        if (fd_ >= 0) files_.CloseWithRun(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;

private:
    int fd_;
    WorkerFileTable& files_;
};

}  // namespace

struct TContentAhead::Worker {
    TContentAhead& owner;
    explicit Worker(TContentAhead& ahead) : owner(ahead) {}
    // Made first, on the worker's thread: every descriptor below is in it.
    WorkerFileTable files;
    HeldFolder left{files}, right{files};
    std::unique_ptr<char[]> buffers[2];
    // The right folder's listing while the loop has not taken it, looked
    // for once per folder.
    QString listingFolder;
    std::shared_ptr<const TRightListing> listing;

    // Whether the right folder's listing says the loop decides the file by
    // it alone: no such name, or an entry that is no regular file of the
    // left one's size.
    bool decidedByListing(const QString& rightFolderPath, const QByteArray& raw, qint64 size) {
        const TRightAhead* listings = owner.setup_.RightListings;
        if (!listings) return false;
        if (rightFolderPath != listingFolder) {
            listingFolder = rightFolderPath;
            listing = listings->Peek(rightFolderPath);
        }
        if (!listing) return false;
        const std::string_view name(raw.constData(), size_t(raw.size()));
        const auto it = std::lower_bound(listing->Entries.begin(), listing->Entries.end(), name,
                                         [](const TRightListed& e, std::string_view n) { return e.Raw < n; });
        if (it == listing->Entries.end() || it->Raw != name) return true;
        return it->Stated && (!S_ISREG(it->Mode) || it->Size != size);
    }

    // The folder text of the last item whose folders were opened (shared
    // by the files of a folder, so a file of the same one is known by it
    // without a look at its path), and the right folder's path; the
    // name's bytes of the current item.
    QString folderOfLast;
    QString rightFolderPath;
    QByteArray raw;

    // The name's bytes as the file system has them: plain ASCII as it is,
    // with no conversion of its own.
    void setRaw(QStringView name) {
        raw.resize(name.size());
        char* out = raw.data();
        for (const QChar c : name) {
            if (c.unicode() >= 0x80) {
                raw = config::LocalNameFromText(name);
                return;
            }
            *out++ = char(c.unicode());
        }
    }

    // False when the item is the loop's to do.
    bool compare(const engine::TScanItem& item, TAheadVerdict& v) {
        const Setup& s = owner.setup_;
        const bool nameAlone = !item.SecondName.contains(QLatin1Char('/'));
        int leftFolder = -1;
        if (nameAlone && !item.SecondName.isEmpty() && !folderOfLast.isNull() &&
            item.Name.constData() == folderOfLast.constData() && item.Name.size() == folderOfLast.size()) {
            setRaw(item.SecondName);
            leftFolder = left.fd;
        } else {
            folderOfLast = QString();
            const QString leftPath = item.Name + item.SecondName;
            const qsizetype cut = leftPath.lastIndexOf(QLatin1Char('/')) + 1;
            if (cut <= 0 || cut >= leftPath.size() || s.Position - 1 > cut) return false;
            setRaw(QStringView(leftPath).mid(cut));
            leftFolder = left.open(QStringView(leftPath).left(cut), s.Position - 1);
            const QStringView below = QStringView(leftPath).mid(s.Position - 1, cut - s.Position + 1);
            rightFolderPath.clear();
            rightFolderPath.reserve(s.RightRoot.size() + below.size());
            rightFolderPath.append(s.RightRoot).append(below);
            if (nameAlone && cut == item.Name.size()) folderOfLast = item.Name;
        }
        if (decidedByListing(rightFolderPath, raw, item.Size)) return false;
        const int rightFolder = right.open(rightFolderPath, s.RightRoot.size());
        if (leftFolder < 0 || rightFolder < 0) return false;

        struct stat rst;
        const int rfd = openRegular(files, rightFolder, raw, rst, item, TFolderRead::RightOpened);
        if (rfd < 0) return false;
        FdGuard rightGuard(rfd, files);
        v.RightStated = true;
        v.RightMode = quint32(rst.st_mode);
        v.RightSize = qint64(rst.st_size);
        v.RightTime = access::FZFileTimeOf(rst.st_mtim.tv_sec, rst.st_mtim.tv_nsec);
        const qint64 size = item.Size;
        // Sizes that differ need no content: the stat is all the loop needs.
        if (v.RightSize != size) return true;

        // The walk's stat of the left file stands for a stat after its open:
        // one stat of the open file after the read that finds the walk's
        // file, linked and unchanged since the walk, tells that its name led
        // to it all along (not elsewhere and back, which moves the change
        // time) and that it was read as listed. Without it, the open file's
        // stat is the listing.
        const bool stamped = item.Stamp.Inode != 0;
        struct stat lst {};
        const int lfd = stamped ? files.OpenFile(leftFolder, raw.constData())
                                : openRegular(files, leftFolder, raw, lst, item, TFolderRead::LeftOpened);
        if (lfd < 0) return true;
        if (stamped) tellOpened(item, TFolderRead::LeftOpened);
        FdGuard leftGuard(lfd, files);
        // Both sides are judged by what was opened: a left file that is no
        // longer the size the walk listed is the loop's, which shows it as
        // it is now.
        if (!stamped && qint64(lst.st_size) != size) return false;
        const qint64 buffer = s.BlockSize;
        for (auto& b : buffers)
            if (!b) b = std::make_unique_for_overwrite<char[]>(size_t(buffer));
        TBlockPlan plan = PlanBlocks(s.Mode, size, buffer);
        bool equal = true, whole = true;
        qint64 offset = 0;
        int blocks = 0;
        while (whole && equal && offset < size) {
            if (owner.stopping()) return true;
            const qint64 want = std::min(buffer, size - offset);
            qint64 countLeft = 0, countRight = 0;
            // An error the loop then meets itself.
            if (!WorkerFileTable::ReadAt(lfd, buffers[0].get(), want, offset, countLeft) ||
                !WorkerFileTable::ReadAt(rfd, buffers[1].get(), want, offset, countRight))
                return true;
            ++blocks;
            v.LeftBytes += countLeft;
            v.RightBytes += countRight;
            if (countLeft != countRight || std::memcmp(buffers[0].get(), buffers[1].get(), size_t(countLeft)) != 0)
                equal = false;
            whole = countLeft == want;
            offset = NextBlock(plan, offset, countLeft, buffer, size);
            if (s.BlockRead) s.BlockRead(item.Name + item.SecondName);
        }
        // A file that ended before its size, or changed while it was read,
        // is read again by the loop: what was read here is neither file. A
        // left file known by the walk's stat alone is looked at whatever
        // the content showed: it may not even be a regular file any more.
        // A stat made after an open is anchored by a look at the name.
        if (stamped && changedSinceListed(item, lfd)) return false;
        if (equal && (!whole || (!stamped && changedSinceOpen(lst, leftFolder, raw.constData())) ||
                      changedSinceOpen(rst, rightFolder, raw.constData())))
            return false;
        v.LeftFolder = left.id;
        v.RightFolder = right.id;
        v.Compared = true;
        v.Equal = equal;
        v.BuffersRead = blocks;
        v.FinalStep = plan.Step;
        return true;
    }
};

int TContentAhead::WorkerCount() {
    // A worker per core this process may run on (taskset, a container's
    // cpuset), not the machine's, and two on one or two cores. A worker
    // compares a pair for fewer system calls than the loop does (a stat
    // and both closes fewer), and the loop, which only takes its verdicts
    // meanwhile, needs no core of its own: on two cores the loop alone
    // cost a fifth more CPU than diff -rqN on small equal files, one
    // worker about as much as diff (the loop kept catching up with it and
    // did files itself) and two a tenth less. Past four, more gained
    // nothing on eight cores.
    int cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    if (cores <= 0) cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 2, 4);
}

TContentAhead::TContentAhead(Setup setup)
    : setup_(std::move(setup)),
      slots_(size_t(std::max(setup_.Window, 1))),
      workers_(size_t(std::max(setup_.Workers, 0))) {
    next_.store(setup_.From);
    limit_.store(setup_.From + int(slots_.size()));
    wakeAt_ = std::clamp(int(slots_.size()) / 2, 1, 512);
    // A loop that has caught up with the walk takes each item as it is
    // listed: idle workers woken for one or two new items (all of them, to
    // contend for the lock) only take them from the loop. They wait for a
    // run's worth, unless the loop waits for them whatever is left.
    wakeItems_ = setup_.AwaitWorkers ? 1 : std::min(kRun, wakeAt_);
    // Under a task limit the system may refuse a thread: the run goes on
    // with the workers it got, or with none, the loop doing every item.
    // The ones made before the refusal are joined by the destructor.
    // Each worker's first item it may still read, by the worker's number.
    const size_t workers = size_t(std::max(setup_.Workers, 0));
    reading_ = std::make_unique<std::atomic<int>[]>(workers);
    for (size_t w = 0; w < workers; ++w) reading_[w].store(kReadsNone);
    // What escaped a worker outside its file (a hook, a lock the system
    // failed) may leave the item it took unfinished: the loop, which may
    // wait for it, hears of it at once.
    const auto failed = [this](std::exception_ptr e) {
        {
            const std::lock_guard lock(mutex_);
            if (!escaped_) escaped_ = e;
            anyEscaped_.store(true);
        }
        wakeLoop();
    };
    workers_.Start(size_t(std::max(setup_.Workers, 0)), [this] { work(); }, failed);
    // Nobody would ever take an item the loop waits for.
    if (workers_.Threads() == 0) setup_.AwaitWorkers = false;
}

int TContentAhead::Workers() const { return int(workers_.Threads()); }

int TContentAhead::IdleWorkers() {
    const std::lock_guard lock(mutex_);
    return idle_.load();
}

TContentAhead::~TContentAhead() {
    stopWorkers();
}

void TContentAhead::stopWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    more_.notify_all();
    workers_.Join();
}

void TContentAhead::throwEscaped() {
    std::exception_ptr e;
    {
        const std::lock_guard lock(mutex_);
        e = escaped_;
    }
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::length_error& l) {
        // Not a folder chain too deep for the stores, as the loop's own is.
        throw std::runtime_error(l.what());
    }
}

void TContentAhead::End() {
    stopWorkers();
    if (anyEscaped_.load()) throwEscaped();
}

void TContentAhead::wakeLoop() {
    // The loop sleeps until the event moves on: a wake between its look
    // and its sleep changed the event, so that sleep returns at once. The
    // event moves on before the loop's sleep is looked at, as the loop
    // marks its sleep before it reads the event: a wake the loop does not
    // see is one that finds it marked.
    doneEvent_.fetch_add(1);
    if (loopAsleep_.load()) wakeAll(doneEvent_);
}

bool TContentAhead::stopping() const {
    return stop_.load(std::memory_order_relaxed) ||
           (setup_.RunState && setup_.RunState->load(std::memory_order_relaxed) != setup_.ComparingState);
}

bool TContentAhead::Take(int index, TAheadVerdict& verdict) {
    // A worker's failure is the run's: no verdict after it counts.
    if (anyEscaped_.load()) throwEscaped();
    // Every item below index is done with: its slot may take the item a
    // window further on. Only the loop moves the limit.
    const int limit = index + int(slots_.size());
    const int before = limit_.load();
    if (limit > before) limit_.store(limit);
    if (index < setup_.From) return false;
    int next = next_.load();
    bool mine = false;
    // No worker got this far: the loop does this item itself.
    while (!setup_.AwaitWorkers && next <= index && !mine) mine = next_.compare_exchange_weak(next, index + 1);
    // Idle workers sleep until they have something to do: half the window
    // free again, with items listed there. Each wake is a system call the
    // loop waits for, and every worker's sleep and wake a few more (it cost
    // the loop a tenth of its time when they were woken every 16 items):
    // a wide window wakes them seldom. They are woken only while
    // that holds and they sleep; the walk's new items are seen here too,
    // as the loop comes to them. No worker looks by itself: idle, they
    // cost nothing while the loop reads a large file or the run is paused.
    // The load of next_ follows the store of limit_, and idle_ is raised
    // before a worker looks at either: a worker that missed the new limit
    // is counted here, and one not counted yet sees it. Once woken, the
    // workers look at the limit again when they run, which on a busy
    // machine may be a while: until one has, the loop neither wakes them
    // again nor takes their lock, which one of them may hold.
    if (idle_.load() > 0 && !wakeSent_.load()) {
        const int now = next_.load();
        if (limit - now >= wakeAt_ && setup_.List->Count() - now >= wakeItems_) {
            if (setup_.Trace) setup_.Trace(index, teWakes);
            const std::lock_guard lock(mutex_);
            // The worker counted may have found work and left before the
            // lock was had: a wake sent to nobody would stay "sent" and hold
            // back every later one, leaving the workers asleep and the loop
            // alone for the rest of the run. Counted under the lock, an
            // idle worker is one in the wait.
            if (idle_.load() > 0) {
                wakeSent_.store(true);
                more_.notify_all();
            }
        }
    }
    if (mine) return false;
    Slot& slot = slots_[size_t(index) % slots_.size()];
    if (slot.Finished.load() != index) {
        // Caught up with the workers, the loop would sleep and be woken for
        // nearly every item of a tree of small files: it sleeps until a
        // stretch of the items taken after this one is done, and takes
        // them one after the other then. Every item up to the stretch's
        // last is a worker's (below next_) and its slot is its own until the
        // loop moves the limit, so its end comes (or a worker's escape).
        const int last = std::min({index + kStretch - 1, next_.load() - 1, limit - 1});
        if (last > index) awaitItem(last);
        if (slot.Finished.load() != index) awaitItem(index);
    }
    if (slot.Finished.load() != index) throwEscaped();
    if (slot.Clean) verdict = slot.Verdict;
    return slot.Clean;
}

void TContentAhead::awaitItem(int index) {
    const Slot& slot = slots_[size_t(index) % slots_.size()];
    // Stored before Finished is looked at again, as the worker stores
    // Finished before it looks at this: it sees the wait, or the wait sees
    // its end. The event is read before Finished: an end after that read
    // moves it on, and the sleep returns at once.
    awaited_.store(index);
    for (;;) {
        loopAsleep_.store(true);
        const int seen = doneEvent_.load();
        if (slot.Finished.load() == index || anyEscaped_.load()) break;
        sleepWhile(doneEvent_, seen);
    }
    loopAsleep_.store(false);
}

int TContentAhead::OldestRead() const {
    // next_ before the workers' places: a worker that publishes its place
    // after this looked at it finds next_ where it was, or further on.
    int oldest = next_.load();
    for (size_t w = 0; w < size_t(std::max(setup_.Workers, 0)); ++w) oldest = std::min(oldest, reading_[w].load());
    return oldest;
}

int TContentAhead::claim(int& end, std::atomic<int>& reading) {
    const engine::TScanList& list = *setup_.List;
    int next = next_.load();
    for (;;) {
        if (stop_.load()) {
            reading.store(kReadsNone);
            return -1;
        }
        const int limit = std::min(limit_.load(), list.Count());
        if (next < limit) {
            // The loop frees the items below the places and next_: the place
            // is published before the item is read, and holds only while
            // next_ has not moved past it meanwhile.
            reading.store(next);
            if (const int now = next_.load(); now != next) {
                next = now;
                continue;
            }
            // The files of one folder go to one worker, up to a run of them:
            // each worker opening every folder for a file or two of it cost
            // an open and a close of both folders per file.
            const engine::TScanItem& first = list[next];
            const int cap = std::min(limit, next + kRun);
            end = next + 1;
            while (end < cap && sameFolder(list[end], first)) ++end;
            if (next_.compare_exchange_weak(next, end)) return next;
            continue;
        }
        // Asleep, a worker reads nothing.
        reading.store(kReadsNone);
        std::unique_lock lock(mutex_);
        // Sequentially consistent with Take's store of limit_ and load of
        // idle_: raised here before limit_ is looked at, so either this
        // worker sees the new limit or Take sees it idle and wakes it.
        idle_.fetch_add(1);
        if (setup_.Trace) setup_.Trace(next, teIdle);
        // Woken by Take when a few slots are free again, not at every one,
        // and by the end of the run.
        for (;;) {
            const int n = next_.load();
            if (stop_.load() || (limit_.load() - n >= wakeAt_ && list.Count() - n >= wakeItems_)) break;
            more_.wait(lock);
            wakeSent_.store(false);
        }
        idle_.fetch_sub(1);
        next = next_.load();
    }
}

bool TContentAhead::holdSlot(Slot& slot, int index) {
    // A worker stopped by the system for a window's time may come to its
    // item's slot after the item a window later, or while that item's
    // worker still holds it. Its end must not land on that item's (the
    // loop would wait for that item forever), and the loop, which has gone
    // past it, will not ask for it.
    bool told = false;
    for (int holder = -1; !slot.Busy.compare_exchange_weak(holder, index); holder = -1) {
        if (holder > index) return false;
        if (holder == -1) continue;
        if (setup_.Trace && !std::exchange(told, true)) setup_.Trace(index, teWaitsForSlot);
        // The holder is likely a worker the system is not running (on a
        // loaded machine): spinning would take the core it waits for.
        // slotWaiters_ is raised before Busy is looked at again, and
        // releaseSlot stores Busy before it looks at slotWaiters_.
        slotWaiters_.fetch_add(1);
        {
            std::unique_lock lock(mutex_);
            slotFreed_.wait(lock, [&] { return slot.Busy.load() != holder; });
        }
        slotWaiters_.fetch_sub(1);
    }
    if (slot.Finished.load() < index) return true;
    releaseSlot(slot);
    return false;
}

void TContentAhead::releaseSlot(Slot& slot) {
    slot.Busy.store(-1);
    if (slotWaiters_.load() > 0) {
        const std::lock_guard lock(mutex_);
        slotFreed_.notify_all();
    }
}

void TContentAhead::work() {
    // A worker without its buffers leaves its items to the loop; what
    // escaped goes to the loop (the thread's failed callback).
    try {
        workItems();
    } catch (...) {
        failed_.store(true);
        throw;
    }
}

// The next file of first's folder, listed right after it.
bool TContentAhead::sameFolder(const engine::TScanItem& item, const engine::TScanItem& first) {
    return item.Kind == 0 && first.Kind != 1 && !item.Name.isNull() && item.Name.constData() == first.Name.constData();
}

void TContentAhead::workItems() {
    // A worker opens, reads and closes its files through a table of its
    // own where the system gives one (worker_file_table.h).
    Worker worker(*this);
    const engine::TScanList& list = *setup_.List;
    std::atomic<int>& reading = reading_[size_t(workerIds_.fetch_add(1))];
    for (;;) {
        int end = 0;
        const int first = claim(end, reading);
        if (first < 0) return;
        for (int index = first; index < end; ++index) workItem(worker, list[index], index);
        worker.files.Flush();
    }
}

void TContentAhead::workItem(Worker& worker, const engine::TScanItem& item, int index) {
    Slot& slot = slots_[size_t(index) % slots_.size()];
    if (setup_.Trace) setup_.Trace(index, teTaken);
    if (!holdSlot(slot, index)) {
        if (setup_.Trace) setup_.Trace(index, teLeft);
        return;
    }
    slot.Verdict = TAheadVerdict{};
    bool taken = false;
    try {
        taken = item.Kind != 1 && item.FileType == 0 && item.Size <= setup_.MaxSize && !stopping() &&
                !failed_.load() && worker.compare(item, slot.Verdict);
    } catch (...) {
        // Memory ran out for the buffers or a path: the loop reads the
        // file itself, and so every later one (its slot must still be
        // finished, or the loop would wait for it for ever).
        failed_.store(true);
        taken = false;
    }
    slot.Clean = taken && !stopping();
    slot.Finished.store(index);
    releaseSlot(slot);
    if (setup_.Trace) setup_.Trace(index, teFinished);
    if (awaited_.load() == index) wakeLoop();
}

}  // namespace tandex::jobs
