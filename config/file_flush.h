#pragma once
// The one rule for a file that takes another's name: its data is on the
// disk before the rename, so a power loss leaves the old file or the new
// one, never a new name over lost data. Every writer that replaces a file
// (the copy engine's local writes, the archive rewrites) flushes through
// here, and the count lets tests see that it did.

namespace tandex::config {

// Flushes the data of the open file fd; 0, or the errno of the failure. A
// file system that cannot flush (EINVAL) counts as flushed.
int FlushBeforeRename(int fd);
// How many files were flushed so since the program started.
int FlushedBeforeRenameCount();

}  // namespace tandex::config
