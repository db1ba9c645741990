#pragma once
// The one rule for a file that takes another's name: its data is on the
// disk before the rename, so a power loss leaves the old file or the new
// one, never a new name over lost data. Every writer that replaces a file
// (the copy engine's local writes, the archive rewrites) flushes through
// here, and the count lets tests see that it did.

#include <functional>
#include <vector>

namespace tandex::config {

// Flushes the data of the open file fd; 0, or the errno of the failure. A
// file system that cannot flush (EINVAL) counts as flushed.
int FlushBeforeRename(int fd);
// Flushes the data of every open file of fds, given in the order they were
// opened; errors[i] is 0 or the errno of fds[i]'s failure, each file still
// judged on its own.
void FlushBeforeRenames(const std::vector<int>& fds, std::vector<int>& errors);
// How many files were flushed so since the program started.
int FlushedBeforeRenameCount();

// Tests: fault(fd, wholeFileSystem) is asked before each flush of one file
// (false) or of the file system fd lies on (true); an errno it returns is
// that flush's failure, as if the disk had reported it. None: no faults.
void SetFlushFaultForTests(std::function<int(int fd, bool wholeFileSystem)> fault);

}  // namespace tandex::config
