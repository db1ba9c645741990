// The program as a script or a user starts it. A command-line job that
// shows nothing runs here, on the libraries that need no window, so it
// starts as quickly as a command-line tool; everything else is the window
// program's, a module in the program's library folder that this process
// opens and runs with the same parameters.

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "config/local_names.h"
#include "config/prg_dir.h"
#include "config/thread_heap.h"
#include "jobs/batch_params.h"
#include "jobs/batch_start.h"
#include "jobs/console_out.h"
#include "jobs/start_run.h"
#include "jobs/walk_ahead.h"
#include "network_module.h"
#include "tandex_version.h"
#include "window_module.h"

using namespace tandex::jobs;

namespace {

// The program file carries the version of its release, as its core library
// and its window module do: an updater reads it from a downloaded or
// replaced program file. Nothing reads the array in memory.
[[gnu::used]] const char kProgramVersion[] = TANDEX_FILE_VERSION;

// A run touches a few megabytes of fresh heap, and every first touch of a
// small page is a fault that costs microseconds, on a virtual machine tens
// of them: more than the comparison of a 10,000-line pair. The heap's first
// stretch is given large pages, and blocks up to the largest threshold the
// allocator allows come from the heap rather than from mappings of their
// own, so that they land there too and freed ones are used again.
// Large pages for the whole ones of them in [begin, end).
void AdviseLargePages(std::uintptr_t begin, std::uintptr_t end) {
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const std::uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = end & ~(kLargePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void PrepareHeap() {
    // A larger stretch was no faster on a 10,000-line pair and kept more
    // memory resident on large pairs.
    constexpr std::size_t kStretch = std::size_t(16) << 20;
    if (!mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TRIM_THRESHOLD, 2 * int(kStretch))) return;
    void* block = std::malloc(kStretch);
    if (!block) return;
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    AdviseLargePages(at, at + kStretch);
    std::free(block);
}

// A folder comparison run from a script keeps a record of every file it
// meets: the walk's list, the right tree's listings and the result rows,
// about a kilobyte a file, freed only at the end. On a large tree that is
// tens of megabytes of fresh memory, and their small pages' first touches
// cost more CPU time than everything the run does beyond what diff does.
// The heap's first stretch has large pages; it is made large enough for
// such a tree: room never touched costs nothing, and the process ends with
// the run. The room is reserved all the same (a system that counts it
// against its memory would refuse others), so it stays an eighth of the
// machine's memory at most, and a run under a limit of its address space
// or data keeps all of it for what it really needs: there the heap grows
// as before. (The threads keep arenas of their own: on the one heap the
// helpers that make the "/ld" listing waited for each other's allocations
// more than the faults cost.)
//
// Under such a limit the threads' arenas are the heap's largest cost: each
// reserves 64 MiB of address space when its thread first allocates, and a
// run has several threads (the walk, the right tree's reader, the content
// workers, the listing's helpers). At 400 MB a run on a tree of 70,000 files ran out of
// memory for them alone. There the threads share a few arenas, no more
// than an eighth of the limit holds.
void FitArenasToLimit(rlim_t limit) {
    constexpr rlim_t kArena = rlim_t(64) << 20;
    mallopt(M_ARENA_MAX, int(std::clamp<rlim_t>(limit / 8 / kArena, 1, 8)));
}

// Below the mapping threshold, so that each comes from the heap's top.
constexpr std::size_t kRunPiece = std::size_t(16) << 20;
constexpr int kMaxRunPieces = 32;

// The pieces of room a run's heap may take, with the trim threshold that
// keeps them: an eighth of the machine's memory at most; none under a
// limit of the address space or data, whose tightest value is then in
// limited.
int RunHeapPieces(rlim_t& limited) {
    limited = RLIM_INFINITY;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit;
        if (getrlimit(resource, &limit) != 0) return 0;
        limited = std::min(limited, limit.rlim_cur);
    }
    if (limited != RLIM_INFINITY) return 0;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    const int wanted =
        int(std::min<std::size_t>(std::size_t(pages) / 8 * std::size_t(pageSize) / kRunPiece, kMaxRunPieces));
    // Freed, the room stays the heap's.
    if (wanted <= 0 || !mallopt(M_TRIM_THRESHOLD, int((kMaxRunPieces + 2) * kRunPiece))) return 0;
    return wanted;
}

void PrepareFolderRunHeap() {
    rlim_t limited = RLIM_INFINITY;
    const int wanted = RunHeapPieces(limited);
    if (limited != RLIM_INFINITY) FitArenasToLimit(limited);
    if (wanted <= 0) return;
    void* pieces[kMaxRunPieces];
    int count = 0;
    while (count < wanted && (pieces[count] = std::malloc(kRunPiece)) != nullptr) ++count;
    // The pieces follow each other where the heap grew in one stretch; each
    // one alone would lose the large pages across its ends.
    for (int first = 0, last = 0; first < count; first = ++last) {
        while (last + 1 < count && static_cast<char*>(pieces[last + 1]) > static_cast<char*>(pieces[last]) &&
               static_cast<char*>(pieces[last + 1]) - static_cast<char*>(pieces[last]) <
                   std::ptrdiff_t(kRunPiece + 64))
            ++last;
        AdviseLargePages(reinterpret_cast<std::uintptr_t>(pieces[first]),
                         reinterpret_cast<std::uintptr_t>(pieces[last]) + kRunPiece);
    }
    while (count > 0) std::free(pieces[--count]);
    // The walk's and the right tree's records, a fourth of the heap's each.
    tandex::config::SetRecordHeapStretch(std::size_t(wanted) * kRunPiece / 4);
}

// A window run lives long and frees much: it gets the allocator's own
// thresholds back, and the stretch is returned. The runs it starts from
// then on grow their arenas as the window's own allocations do.
void RestoreHeap() {
    constexpr int kAllocatorDefault = 128 * 1024;
    tandex::config::SetRecordHeapStretch(0);
    mallopt(M_MMAP_THRESHOLD, kAllocatorDefault);
    mallopt(M_TRIM_THRESHOLD, kAllocatorDefault);
    malloc_trim(0);
}

// A window program's start reads and compares on threads of its own while
// the window is made (a "/d" command line's run with its walk and its
// right tree's reader, a "/f" one's pair), and the window's making
// allocates as much again: as for a script's run, their first touches of
// small pages cost more than the work. The recording threads get the room
// a script's run gives them, and the heap keeps the thresholds the program
// started with, until the window's start is over (ReleaseStartHeap). False
// under a limit of the address space or data: the window then gets the
// allocator's own thresholds at once.
bool PrepareWindowStartHeap() {
    rlim_t limited = RLIM_INFINITY;
    const int wanted = RunHeapPieces(limited);
    if (wanted <= 0) return false;
    tandex::config::SetRecordHeapStretch(std::size_t(wanted) * kRunPiece / 4);
    return true;
}

// The walks of a folder tree hold one descriptor open per level of the
// folder they are in, so that no path is rebuilt and the depth is not
// bound by the longest path the kernel takes. The soft limit a desktop
// session starts programs with (1,024) would end a tree some thousand
// folders deep with "Too many open files"; the hard limit is the system's
// word on what a program may hold, and nothing here waits on descriptors
// with select(), which cannot take numbers past 1,023.
void LiftOpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any allocation: set up later, the heap's large pages
    // cover less of what the run uses. A window start keeps them while it
    // makes its windows, and gives them back once it is over.
    PrepareHeap();
    // Qt takes the first thread that asks for its thread data for the
    // program's main thread. The runs and readers begun below use Qt's
    // files on threads of their own before the application object is made;
    // one that asked first became Qt's main thread, the application object
    // was made apart from it, and the window could miss its own events.
    // This thread asks first.
    (void)QThread::currentThread();
    // Past a file-size limit the kernel would end the program in the middle
    // of a write. Ignored, the write fails with its error code and is
    // reported and cleaned up like any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that closes the console pipe early must not end the run: the
    // exit code still tells the result.
    std::signal(SIGPIPE, SIG_IGN);
    LiftOpenFileLimit();
    // The network module opens on the first call that needs it, the window
    // module's calls included.
    tandex::app::SetNetworkOpener(&tandex::app::OpenNetworkModule);
    tandex::jobs::ConsoleAttach();
    bool keepStartHeap = false;
    // Whatever the window does not take is stopped and dropped as this goes.
    tandex::app::TBegunForWindow begun;
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments << tandex::config::LocalNameToText(argv[i]);
        tandex::config::InstallProgramFolders(arguments);
        tandex::jobs::TBatchParams params;
        tandex::jobs::setCommandLine(&params);
        tandex::jobs::DecideBatchMode(arguments);
        int code = -1;
        if (tandex::jobs::RunsWithoutWindow(params)) {
            if (params.ParamCount() >= 3 && params.GetParam(1) == QLatin1String("/d")) PrepareFolderRunHeap();
            code = tandex::jobs::RunBatchWithoutWindow(argc, argv, params);
        } else if (const std::size_t limit = tandex::config::MemoryLimit(); limit != 0) {
            // Under a limit on its memory the window's own start comes
            // first: a run begun here took the threads, arenas and buffers
            // the window then could not have, and it never painted. The
            // threads share a few arenas, as a script's run's do.
            FitArenasToLimit(limit);
        } else if (tandex::config::TaskLimitTight()) {
            // Under a tight limit on the user's tasks likewise: the threads
            // of a run begun here would take the ones the window's display
            // and painting wait on.
        } else {
            keepStartHeap = PrepareWindowStartHeap();
            // The window program takes a quarter of a second to load and
            // build its windows: a folder comparison it is to run needs
            // none of it, and runs meanwhile; one that ends by then is
            // shown at once. Where it cannot run here, its left tree is
            // walked at least.
            if (const auto input = params.WindowFolderJobInput()) {
                begun.Run = tandex::jobs::StartFolderRun(*input);
                if (!begun.Run) begun.Walk = tandex::jobs::StartWalkAhead(*input);
            }
        }
        tandex::jobs::setCommandLine(nullptr);
        if (code >= 0) return code;
    }
    if (keepStartHeap)
        tandex::config::SetStartHeapRelease(&RestoreHeap);
    else
        RestoreHeap();
    return tandex::app::RunWindowModule(argc, argv, begun);
}
