#pragma once
// What a verdict of "equal" rests on, and the checks of it. A comparison
// reads local files through their names and through the folders that hold
// them, and an archive's members or a compressed file's content through
// the archive or compressed file. Any of them may be saved by a rename or
// written over while it is read: what was read is then not what the names
// lead to. After an equal read each must still be what it was:
//
//  - a file: its name leads to the same file (device, inode) of the same
//    size, write and change time as when it was opened;
//  - a folder: its name leads to the folder (device, inode) whose entries
//    were read and through which its files were opened, checked after its
//    files.
//
// Anything else makes the pair read again, or different; never "equal".

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <sys/stat.h>

#include <vector>

#include "engine/pane_stores.h"

namespace tandex::jobs {

// Whether two stats are of one file in one state: device, inode, size,
// write and change time.
bool sameFileState(const struct stat& a, const struct stat& b);

// Whether the name (in the folder open as folderFd, or AT_FDCWD) no longer
// leads to the file opened with the stat opened, or the file is no longer
// as it was (a time put back after a write still moves the change time).
// One stat of the name tells both. The stat must be the name's own or one
// made after the open: a stat of the open file taken after a rename that
// landed between the open and that stat already holds the rename, and
// would only find the file equal to itself.
bool changedSinceOpen(const struct stat& opened, int folderFd, const char* name);

// Whether the file open as fd is no longer the regular file the walk
// listed as item (its stamp, size and time), linked and unchanged since:
// the listing's stat, made through the name before the open, anchors the
// file to its name, and a rename of it or over it since then moves its
// change time or leaves it without a link.
bool changedSinceListed(const engine::TScanItem& item, int fd);

// A local folder's identity.
struct TFolderId {
    quint64 Device = 0, Inode = 0;
    bool Known() const { return Device != 0 || Inode != 0; }
    bool operator==(const TFolderId&) const = default;
};
TFolderId FolderIdOf(const struct stat& st);
// The folder a path (local, with or without its separator) leads to now,
// links looked through; unknown when there is none.
TFolderId FolderIdAt(const QString& path);
// The folder open as fd; unknown when its stat fails.
TFolderId FolderIdOfFd(int fd);

// The local folders the comparison loop is inside on one side, from the
// root down, each with the identity of the folder whose entries the run
// read. The loop goes through a tree folder by folder, so once it is at an
// entry outside a folder, it is done with that folder's files: the folder
// is checked then, by a stat of its path. Every open of a folder to read
// its files is checked against the same identity, so that no file is read
// in another folder of that name. Folders whose check failed are kept for
// the run to report.
class TFolderTrail {
public:
    // The loop is at an entry of folder (a local path with its separator):
    // every folder on the trail that does not hold it is checked and left;
    // then folder is on the trail, with the identity listed for it, or,
    // when none is known, the one its path leads to now.
    void Visit(QStringView folder, TFolderId listed = {});
    // The folder's files were opened through a folder of identity id: one
    // other than the listed one marks the folder changed. A folder not on
    // the trail is not looked at.
    void Opened(QStringView folder, TFolderId id);
    // The identity listed for a folder on the trail; unknown otherwise.
    TFolderId IdOf(QStringView folder) const;
    // Checks and leaves every folder: the run's end.
    void LeaveAll();
    // Forgets every folder unchecked: a run that ends with no verdict.
    void Clear();
    // The folders found changed since the last call, in the order found.
    std::vector<QString> TakeChanged();

private:
    struct Entry {
        QString path;
        TFolderId id;
        bool changed = false;
    };
    void leaveTop();
    std::vector<Entry> entries_;
    std::vector<QString> changed_;
};

}  // namespace tandex::jobs
