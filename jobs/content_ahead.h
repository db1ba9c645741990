#pragma once
// Reading ahead of the comparison loop. Per file the loop spends most of
// its time waiting for the file system: the right file's open and stat,
// the left file's open, the reads and the closes, one call after the
// other. While it works on one file, a few worker threads compare the
// content of the local file pairs after it, and the loop takes their
// verdict when it comes to the file: no I/O of its own then.
//
// A verdict is clean only when everything went right: both files opened,
// both regular and of the size the walk listed, every block read in full,
// and an "equal" only when neither file changed while it was read. Anything
// else (an error, a file of another kind, a read cut short by a stop, a
// file written or replaced meanwhile) leaves the file to the
// loop, which reads it as it would without the workers, so that its error
// dialogs, retries and logs stay what they are.
//
// The workers go no further than a fixed number of items ahead of the
// loop, so a paused run holds them as well, and their memory stays flat.

#include "access/access_types.h"
#include "engine/pane_stores.h"
#include "config/worker_pool.h"
#include "jobs/read_checks.h"
#include "jobs/right_ahead.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tandex::jobs {

// How the block loop moves on after a block.
enum TBlockStep : int {
    bsNone,         // nothing compared (sizes differ, right missing)
    bsOff,          // content compare off, or entries that are not regular files
    bsFirstOnly,
    bsFirstOfTwo,
    bsLastOfTwo,
    bsFirstOfThree,
    bsMiddleOfThree,
    bsLastOfThree,
    bsEveryNth,
    bsWhole,        // every block in sequence
};

// The blocks a content mode reads of a file: the step the loop begins
// with, the file's block count, every how many blocks one is read, and
// how many blocks that makes.
struct TBlockPlan {
    int Step = bsWhole;
    qint64 Blocks = 1;
    qint64 Every = 1;
    qint64 Expected = 1;
};
TBlockPlan PlanBlocks(int mode, qint64 size, qint64 buffer);
// Where the block after the one at offset (count bytes read) begins, the
// plan's step moved on; size when none is left to read.
qint64 NextBlock(TBlockPlan& plan, qint64 offset, qint64 count, qint64 buffer, qint64 size);

// What a worker found of one item.
struct TAheadVerdict {
    // The right file's stat after its open (a regular file).
    bool RightStated = false;
    quint32 RightMode = 0;
    qint64 RightSize = 0;
    access::FileTime RightTime = 0;
    // The content was compared to the end the mode asks for.
    bool Compared = false;
    bool Equal = false;
    int BuffersRead = 0;
    int FinalStep = bsNone;
    qint64 LeftBytes = 0, RightBytes = 0;
    // The folders the two files were opened in: the loop holds them
    // against the folders the run listed.
    TFolderId LeftFolder, RightFolder;
};

class TContentAhead {
public:
    struct Setup {
        const engine::TScanList* List = nullptr;
        // The right root as the loop's paths begin, and where the part
        // below the left root begins in a left path (1-based).
        QString RightRoot;
        // The right tree's listings read ahead, by the same folder texts:
        // a file a listing lacks is not looked for (the loop finds it
        // missing in that listing); none: every right file is opened.
        const TRightAhead* RightListings = nullptr;
        int Position = 1;
        // The content mode and the block size the verdicts are made with.
        int Mode = 0;
        qint64 BlockSize = 131072;
        // The first item a worker may take.
        int From = 0;
        int Workers = 1;
        int Window = 1024;
        // Larger files are left to the loop, which shows their progress.
        qint64 MaxSize = 4 << 20;
        // Tests: the loop waits for a worker to take every item from From
        // on, rather than doing the ones no worker has come to yet.
        bool AwaitWorkers = false;
        // Set when the run stops: the workers end their files at once.
        const std::atomic<int>* RunState = nullptr;
        int ComparingState = 0;
        // Tests: told by a worker when it took an item, when it waits for
        // the item's slot, when it finished the item, when it left it to
        // the loop for a later item's slot, and when it has counted itself
        // idle (holding the workers' lock, index the next item); told by
        // the loop when it is about to wake idle workers at an item.
        std::function<void(int index, int event)> Trace;
        // Tests: told on the worker's thread after each block of a file was
        // read on both sides, with the file's left path.
        std::function<void(const QString& leftPath)> BlockRead;
    };
    enum TTraceEvent : int { teTaken, teWaitsForSlot, teFinished, teLeft, teIdle, teWakes };

    // The worker count for the cores this process may run on.
    static int WorkerCount();

    explicit TContentAhead(Setup setup);
    ~TContentAhead();
    TContentAhead(const TContentAhead&) = delete;
    TContentAhead& operator=(const TContentAhead&) = delete;

    const Setup& Settings() const { return setup_; }
    // The workers the system let the run have (fewer than asked for under
    // a task limit, or none).
    int Workers() const;

    // The loop has come to item index: the workers may go up to the window
    // past it. True with the verdict when a worker made a clean one; waits
    // while a worker is still on the item; false when none took it (the
    // loop then does it) or the worker gave it up.
    // Throws what escaped a worker outside its file once it is known,
    // rather than wait for an item that worker left unfinished.
    bool Take(int index, TAheadVerdict& verdict);
    // The workers asleep for want of room or items; for tests (it waits for
    // the workers' lock, which a worker holds until it sleeps or works).
    int IdleWorkers();
    // The lowest item a worker may still read: the loop frees no item at
    // or above the lower of this and its own.
    int OldestRead() const;
    // The loop's normal end: ends and joins the workers and throws what
    // escaped one of them, so that the run is not taken as complete.
    void End();

private:
    // A verdict's place, by item index modulo the window. A worker writes
    // the verdict, then Finished: the loop reads the verdict once Finished
    // names its item.
    // A slot is a worker's from its item's start to its end: the item a
    // window before may still be with a worker when the loop has gone past
    // it without asking (a folder item, a file it did not ask about). Busy
    // names the item in work there.
    struct Slot {
        std::atomic<int> Finished{-1};
        std::atomic<int> Busy{-1};
        bool Clean = false;
        TAheadVerdict Verdict;
    };
    struct Worker;

    void work();
    void workItems();
    // True once the item holds its slot; false when a later item has it or
    // had it, and the item is left (the loop has gone past it).
    bool holdSlot(Slot& slot, int index);
    void releaseSlot(Slot& slot);
    bool stopping() const;
    // Tells the loop that an item it may wait for ended, or a worker failed.
    void wakeLoop();
    // The loop's wait for the end of an item a worker took, or an escape.
    void awaitItem(int index);
    // The items the loop waits for at once when it caught up: the runs
    // four workers took one after the other (kRun each), so that it
    // sleeps once for them all rather than once for each.
    static constexpr int kStretch = 64;
    void stopWorkers();
    void throwEscaped();
    // The next items for a worker, from the one returned to end (the
    // files of one folder, up to kRun), or -1 when the run ends.
    // reading is the worker's: the first item it may read from now on.
    int claim(int& end, std::atomic<int>& reading);
    static constexpr int kRun = 16;
    static bool sameFolder(const engine::TScanItem& item, const engine::TScanItem& first);
    void workItem(Worker& worker, const engine::TScanItem& item, int index);

    Setup setup_;
    std::vector<Slot> slots_;
    // Items below next_ are taken (by a worker or the loop); workers take
    // none at or past limit_, which the loop moves on as it goes.
    std::atomic<int> next_{0};
    std::atomic<int> limit_{0};
    int wakeAt_ = 1;  // free slots that wake idle workers
    int wakeItems_ = 1;  // listed items past the taken ones that wake them
    // The waits, none of them timed: workers for room or items, the loop
    // for a verdict.
    std::mutex mutex_;
    std::condition_variable more_;
    // The loop's wait for a verdict, an event moved on by the end of the
    // item it waits for and by a worker's escape, slept on with the
    // system's own wait, no spin before it. On a tree of small files the
    // loop waits often: a condition variable took the workers' lock on
    // both sides of each wait, four to five system calls a wait where this
    // takes two (one sleep, one wake).
    std::atomic<int> doneEvent_{0};
    // The loop is in that wait, or about to sleep in it.
    std::atomic<bool> loopAsleep_{false};
    // Workers that wait for a slot's earlier item to be let go.
    std::condition_variable slotFreed_;
    std::atomic<int> slotWaiters_{0};
    std::atomic<int> idle_{0};
    // Per worker, the first item it may read (kReadsNone: none), published
    // before it reads the list there; workerIds_ hands out the places.
    static constexpr int kReadsNone = 0x7fffffff;
    std::unique_ptr<std::atomic<int>[]> reading_;
    std::atomic<int> workerIds_{0};
    // Take woke the idle workers, and none has run since.
    std::atomic<bool> wakeSent_{false};
    // The item the loop waits for: only its end wakes the loop.
    std::atomic<int> awaited_{-1};
    std::atomic<bool> stop_{false};
    // A worker met an exception: the workers leave every item to the loop.
    std::atomic<bool> failed_{false};
    // What escaped a worker's function (behind mutex_), the first one; the
    // flag is set with it.
    std::exception_ptr escaped_;
    std::atomic<bool> anyEscaped_{false};
    // Each is handed the list, the setup and the slots; they end at stop_
    // (the destructor's, which wakes them) and are joined before any of it
    // goes. A worker that failed sets failed_: the loop does every later
    // item itself, so a failure costs time, never a verdict.
    config::TWorkerGroup workers_;
};

}  // namespace tandex::jobs
