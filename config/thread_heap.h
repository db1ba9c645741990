#pragma once
// The threads that keep a record of every file a run meets (the walk, the
// right tree's reader) grow malloc arenas of their own, a page at a time:
// each step a call to widen the arena and each new page a fault, a few
// thousand of them on a large tree. A folder run from a script gives such
// a thread's arena its room at once, with large pages, and so does a
// window program while its start reads and compares ahead (the run of a
// "/d" command line, the pair of a "/f" one); a run under a memory limit
// does not.

#include <cstddef>

#include "config/core_api.h"

namespace tandex::config {

// The room each recording thread's arena is given first, up to 63 MiB;
// 0 (the default): none. Set before any run starts.
TANDEX_CORE_API void SetRecordHeapStretch(std::size_t bytes);
// Called first thing on a recording thread.
void PrepareRecordHeap();

// A window program keeps the heap as its start set it (the allocator's
// thresholds raised, the recording threads' room) until its start is
// over, and gives it back then for the window's long life: release is
// that routine, installed before the window is made; the first
// ReleaseStartHeap runs it, later ones do nothing.
TANDEX_CORE_API void SetStartHeapRelease(void (*release)());
TANDEX_CORE_API void ReleaseStartHeap();

// The tighter of the process's limits on its address space and its data
// ("ulimit -v", "ulimit -d"), in bytes; 0 without either.
TANDEX_CORE_API std::size_t MemoryLimit();

// Whether the limit on the user's tasks ("ulimit -u", a container's) may
// leave a window program fewer threads than its start and its painting
// take: Qt's painting helpers (one a processor), its display and message
// bus readers, the program's own. The user's own count would cost a walk
// of every process; the system's count of all its tasks bounds it at the
// cost of one small read. Decided at the first call, and the same for
// the rest of the program: the parts of one start decide alike. False
// without a limit.
TANDEX_CORE_API bool TaskLimitTight();
// The rule: tight when the soft limit, less the tasks that may count
// against it already (tasksNow; -1 when not known), leaves fewer than
// wanted. An infinite limit (RLIM_INFINITY) is never tight.
bool TaskLimitTight(unsigned long long softLimit, long long tasksNow, long long wanted);

}  // namespace tandex::config
