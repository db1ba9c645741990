#pragma once
// Backups: before a file is overwritten its old version is kept, either as
// one ".bak" file or as a rotating series of nine numbered copies (name +
// ".~1~" is the newest, ".~9~" the oldest), beside the file or in the
// backup folder of its location kind. The caller's switch turns backups on
// (a save passes BKBeforeSave, a copy BKBeforeCopy); the settings decide
// the rest (BKUseSequence, the folder and enable switches per kind).

#include <QString>
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

#include "config/core_api.h"

namespace tandex::access {

// Makes the backup of the slot's file. 0 when done, when enabled is off
// and when backups are off for the slot's kind. The series moves up first,
// as far as its first free place (a whole series lets copy 9 go, 8 becomes
// 9, ...), then the file becomes copy 1: it is copied when its
// kind's backup folder (or the local backup folder) is on; a local file
// beside it gets a second name (a hard link, or a copy where none can be
// made) and stays where it is; a remote file is renamed on its server.
// What a replace killed among these steps left is mended first: the copy
// it set aside goes back to the end of its series, and a copy 1 that is
// the local file itself (a second name) already is its backup.
// A slot that names an archive file itself ("notes.txt.gz", no member behind
// it) names a local file: it is backed up as one, with the file's bytes.
// made (when given) gets the name of the backup made, empty when none.
// A failure is shown under " Backup Error! " when an owner is given (the
// window the box belongs to) and its code returned; without an owner no
// box appears.
//
// relativeName is the file's path below the root of the run that replaces
// it ("d00/f000.dat"): inside a backup folder the backup keeps that path,
// its folders made as needed, so files of the same name in different folders
// never share a series; empty, the file's name alone.
//
// With undo given, nothing leaves the series for good: the copy that would be
// deleted is renamed aside, and undo records every step, so that a replace
// that fails afterwards can put the series back (FZUndoBackup) and one that
// succeeded drops the aside copy (FZKeepBackup).
struct TFZBackupUndo {
    std::vector<std::pair<QString, QString>> renamed;  // from, to; in the order done
    QString made;       // the new backup, a second name or a copy
    QString movedFrom;  // the file itself, when it was renamed to made
    QString aside;      // where the copy that left the series waits
    QString asideFrom;  // its place in the series
};
TANDEX_CORE_API int FZMakeBackup(int slot, const void* owner, QString* made, bool enabled,
                                 const QString& relativeName = QString(),
                                 TFZBackupUndo* undo = nullptr);
// The replace failed: the new backup goes (a file renamed to it comes back
// to its place while that is free) and every copy returns to its place.
// The slot is pointed back at its own path.
int FZUndoBackup(int slot, TFZBackupUndo& undo);
// The replace succeeded: the copy that left the series is deleted.
void FZKeepBackup(int slot, TFZBackupUndo& undo);

// Copies the slot's file into a new local file, replacing one of that name
// whole. A local file, an archive file named by itself included, keeps its
// bytes and last-write time; remote files and archive members are fetched
// through their kind.
int FZDownloadToFile(int slot, const QString& localName);

// Told the size of a file about to be copied into a backup folder, so a
// progress bar can start; none by default.
TANDEX_CORE_API void FZSetTransferStartHook(std::function<void(qint64)> hook);

}  // namespace tandex::access
