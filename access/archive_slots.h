#pragma once
// Archives inside paths: a slot whose path runs through an archive file
// opens the archive with the archive component, lists its members as a
// folder, extracts a member into the slot's stream for reading, stores a
// written member back, renames, deletes and time-stamps members, and saves
// the archive on a worker thread when the slot closes.
//
// Each member stored saves the archive at once, unless the copy engine set
// DeferArchiveSave for its run: then the saves come in batches (when the
// machine runs short of memory or 1 GB is pending) and at close.
//
// The handler serves the archive access kind of the slots: it installs
// itself into the slot table (FZSetKindHandler) as the program is loaded,
// in every program that links the access library. The path routines of
// archive_paths.h decide which slots it serves.

#include "access/access_slots.h"
#include "access/access_types.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "config/core_api.h"

struct stat;

namespace tandex::archive {
class Stream;
}

namespace tandex::access {

// Set by the copy engine for a run: stored members wait for a batch save.
std::atomic<bool>& DeferArchiveSave();
// For the copy window: 0 idle, 1 an archive is being opened or saved,
// 2 data waiting for a deferred save, 3 compressing, 4 archive updated.
TANDEX_CORE_API std::atomic<int>& ArchiveWriteState();

// Opens the archive of the slot's path in an access mode and points the
// slot at the member the path names (FZOpen, FZSetPath and FZOpenFile call
// it through the handler).
int FZOpenArchive(int slot, TFZAccessMode mode);
// The index of the member an inner path names ("sub/f.txt"; a path ending
// in "/" names the first member under it), or -1.
int FZFindArchiveItem(int slot, const QString& innerPath);
// The folder of the slot's current member, as a listing.
TANDEX_CORE_API int FZListArchiveFolder(int slot, TFZDDir& listing);
// Members looked at by listings and by the index they rest on, since the
// program started: what listing folders costs, for tests.
qint64 FZArchiveListingVisits();
// Time (UTC) and attributes of a folder of the archive, taken from the
// first member under it; time 0 and attributes -1 when there is none.
int FZGetArchiveFolderTime(int slot, const QString& folder, FileTime& time, qint64& attributes);
// Opens an archive held in a stream (the type found from its content) in a
// free slot, which keeps the stream; with extractFirst the first member is
// read into the slot's stream. A slot taken stays so until FZClose, also
// on failure.
int FZOpenArchiveStream(std::unique_ptr<archive::Stream> stream, bool extractFirst, int& slot);
// Saves a changed archive (on a worker thread) and frees it; the save's
// failure is the result.
int FZCloseArchive(int slot);

// Frees the gzip and bzip2 archives closed slots keep loaded for the next
// slot to open the same unchanged file: a run's end.
void FZDropParkedArchives();

// Whether a path opened as a file reads an archive's member: it goes on
// past the archive file ("a.zip/dir/m.txt"), or names a gzip or bzip2 file,
// whose content is its one member (a packed tar's, the tar). An archive of
// many members (zip and its kinds, tar) named by itself is read as the
// file it is, never as one of its members; so is an empty file.
bool FZPathReadsMember(const QString& path);
// Opens a path as the user's file it names (FZOpen, with archives detected
// as FZPathReadsMember says): a member of an archive that is itself a
// gzip or bzip2 file reads as its content too, as it would outside the
// archive, and so cannot be written through the slot (5). Other users of
// archive slots, such as a folder comparison, read members as their bytes.
TANDEX_CORE_API int FZOpenAsFile(const QString& path, TFZAccessMode mode, int& slot);

// Whether the slot's current member is a sparse file (a tar's sparse
// member): what is copied from it may be written with holes. False for
// any other slot.
bool FZArchiveMemberIsSparse(int slot);

// The archive file of the slot's path; empty when it has none.
void FZArchivePathOfSlot(int slot, QString& path);
// The local file the slot's archive was read from (an archive, or a gzip
// or bzip2 file read as its content): its name and its stat from just
// before the archive was loaded from it. Whatever the slot reads comes
// from that file as it was then, so that a read found equal can tell
// whether it was saved or written since. False for an archive held in
// memory or one that is no local file.
bool FZArchiveSource(int slot, struct stat& loaded, QByteArray& localName);
// Receives the bytes of the current member processed so far.
TANDEX_CORE_API void FZSetArchiveProgress(int slot, std::function<void(qint64)> hook);
// Bytes stored since the last save and not yet compressed.
qint64 FZArchivePendingBytes(int slot);

// Tests: the memory load the batch save looks at, and the pending bytes
// above which it saves (1 GB); nullptr and 0 restore them.
void FZSetMemoryLoadSource(std::function<int()> source);
void FZSetArchiveSaveThreshold(qint64 bytes);

// The archive kind's handler (installed as the program starts).
TFZKindHandler& FZArchiveHandler();

}  // namespace tandex::access
