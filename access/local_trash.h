#pragma once
// The freedesktop trash for local entries. Not QFile::moveToTrash: that
// encodes names lossily (a path holding bytes that are not UTF-8 would send
// another file, or none, to the trash), looks through links, and reads the
// mount table twice for every file, which made a large delete to the trash
// several times slower than the file work itself.

#include <QString>

namespace tandex::access {

// Moves the entry at path (a link as itself) to the trash of the mount its
// folder lies on, links on the way resolved: the user's own where that is
// the data folder's (a link he made to a folder of his own counts as that
// folder), else the mount's top folder's ".Trash/uid" or ".Trash-uid", each
// used only as a folder of the user's own. A trash, a folder holding one and
// whatever lies in one are refused (87). The record's "Path=" holds the
// exact bytes. 0 or a result code naming why it failed.
int FZMoveToTrashExact(const QString& path);

}  // namespace tandex::access
