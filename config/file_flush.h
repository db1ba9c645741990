#pragma once
// The one rule for a file that takes another's name: its data is on the
// disk before the rename, so a power loss leaves the old file or the new
// one, never a new name over lost data. Every writer that replaces a file
// (the copy engine's local writes, the archive rewrites) flushes through
// here, and the count lets tests see that it did.

#include <functional>
#include <vector>

namespace tandex::config {

class TDiskWaiters;

// Flushes the data of the open file fd; 0, or the errno of the failure. A
// file system that cannot flush (EINVAL) counts as flushed.
int FlushBeforeRename(int fd);
// Flushes the data of every open file of fds together, on waiters and
// this thread; errors[i] is 0 or the errno of fds[i]'s failure, each file
// judged on its own.
void FlushBeforeRenames(const std::vector<int>& fds, std::vector<int>& errors, TDiskWaiters& waiters);
// How many files were flushed so since the program started.
int FlushedBeforeRenameCount();

// Tests: fault(fd) is asked before each file's flush; an errno it returns
// is that flush's failure, as if the disk had reported it. None: no
// faults.
void SetFlushFaultForTests(std::function<int(int fd)> fault);

}  // namespace tandex::config
