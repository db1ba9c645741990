#pragma once
// Local file work under the slots: opening for reading, writing through a
// new file that replaces the target only when complete, folder creation,
// exclusive temporary files, and the mapping of the platform's errors to
// result codes.

#include "access/access_types.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "config/core_api.h"

struct statx;

namespace tandex::config {
class TDiskWaiters;
}

namespace tandex::access {

// errno after a failed call on path: like FZCodeFromErrno, except that a
// missing entry whose folder is missing too gives 3 ("Path not found").
TANDEX_CORE_API int FZCodeForPath(int err, const QString& path);

// FileTime to and from the platform's time values; a FileTime of 0 becomes
// UTIME_OMIT, which leaves that time of a file unchanged.
TANDEX_CORE_API timespec FZTimespecOf(FileTime time);
FileTime FZFileTimeOf(qint64 seconds, qint64 nanoseconds);

// Renames from to to unless to exists (EEXIST then), also where the file
// system lacks an atomic way to refuse: 0 or errno.
int FZRenameNoReplace(const QByteArray& from, const QByteArray& to);

// A symbolic link (or a chain of them) that ends at nothing: writing
// through it would create a file somewhere else.
// With found, tells whether anything is there at all, link or not.
bool FZIsDanglingLink(const QString& path, bool* found = nullptr);

// Opens an existing regular file for reading. Folders, FIFOs, sockets and
// devices are refused with 5: reading them could block or never end.
// With opened, the look at the open file that found it regular is handed
// back (its basic data and birth time).
TANDEX_CORE_API int FZOpenLocalRead(const QString& path, int& fd, struct statx* opened = nullptr);
// As FZOpenLocalRead for a file of an open folder that the caller's own
// listing found to be a regular file: opened relative to folderFd with no
// stat before, still refused when the open finds no regular file. path
// only names the file in error codes. With opened, the stat of the open
// file that found it regular is handed back.
int FZOpenLocalReadAt(int folderFd, const char* name, const QString& path, int& fd,
                      struct stat* opened = nullptr);

class TFZLocalWrite;

// A local file written whole that waits for its flush and its name (see
// TFZLocalWrite::hold). Its target stays as it was until FZNameHeldFiles
// names it; dropped, or left by a crash, it leaves nothing behind that the
// next write into the folder would not take away.
class TFZHeldFile {
public:
    TFZHeldFile() = default;
    TFZHeldFile(TFZHeldFile&& other) noexcept { *this = std::move(other); }
    TFZHeldFile& operator=(TFZHeldFile&& other) noexcept;
    TFZHeldFile(const TFZHeldFile&) = delete;
    TFZHeldFile& operator=(const TFZHeldFile&) = delete;
    ~TFZHeldFile() { drop(); }
    bool held() const { return fd_ >= 0; }
    // Whether it waits for the disk before its name; one that does not
    // is handed over only so that its name can come a moment later.
    bool flushes() const { return flush_; }
    // The read-only attribute, as FZSetAttributes gives it to a file just
    // committed; the file takes it before it is named.
    int setAttributes(quint32 attributes);
    void drop();

private:
    friend class TFZLocalWrite;
    friend void FZNameHeldFiles(std::vector<TFZHeldFile>& files, std::vector<int>& results,
                                config::TDiskWaiters& waiters);
// Names one held file as FZNameHeldFiles names each (flushed first when
// it waits for the disk); the file is let go either way. Safe on any
// thread: the file is its caller's alone.
int FZNameHeldFile(TFZHeldFile& file);
    friend int FZNameHeldFile(TFZHeldFile& file);
    int fd_ = -1;
    bool flush_ = true;
    QString target_;
    QString newName_;
    bool replaces_ = false;
    int mode_ = -1;
};

// Flushes the held files all at once on waiters (config::FlushBeforeRenames),
// each file still judged on its own, then names them in their order as
// TFZLocalWrite::commit names its file; results[i] is the result of
// files[i]. The replaced files are let go on waiters too. Every file is let go: named, or dropped when its flush or its
// name failed. Flushed one after another, each replaced file of a tree
// waited for a journal commit and the disk's cache of its own; together
// they share them.
void FZNameHeldFiles(std::vector<TFZHeldFile>& files, std::vector<int>& results, config::TDiskWaiters& waiters);
// Names one held file as FZNameHeldFiles names each (flushed first when
// it waits for the disk); the file is let go either way. Safe on any
// thread: the file is its caller's alone.
int FZNameHeldFile(TFZHeldFile& file);

// A local file being written. Nothing touches the target until commit():
// the content goes to a new file in the target's folder, which has no name
// until everything was written (see FZCreateNewFile) and is then renamed
// over the target (a symbolic link's target, keeping its permissions). A
// write error, an abandoned write or a crash leaves the target as it was
// and no new file behind; what a crash leaves under a temporary name (in
// the moment before the rename, or where files cannot be made without a
// name) the first write into that folder takes away.
class TFZLocalWrite {
public:
    TFZLocalWrite() = default;
    TFZLocalWrite(const TFZLocalWrite&) = delete;
    TFZLocalWrite& operator=(const TFZLocalWrite&) = delete;
    ~TFZLocalWrite() {
        abandon();
        releaseFolder();
    }

    TANDEX_CORE_API int begin(const QString& target);
    bool active() const { return fd_ >= 0; }
    // Whether a file that replaces none is flushed to the disk before it
    // gets its name (on unless switched off). A file that replaces one is
    // always flushed first, so that a power loss leaves the old content
    // rather than an empty file under the name.
    void setFlushNewFiles(bool on) { flushNew_ = on; }
    // The file is one of the program's own records, made afresh by every
    // run (a run's log). It is never flushed: on the file system of a
    // large copy a flush waits until the disk holds every byte the copy
    // left in the page cache, which the copied files themselves do not
    // wait for. One that replaces another still has its pages written out
    // before it takes the name, so the rename follows its data to the disk
    // and a write error keeps the old one.
    void setOwnRecord(bool on) { ownRecord_ = on; }
    // The permission bits a file that replaces none gets; -1 (the default):
    // 0666 less the process's mask. One that replaces a file keeps its bits.
    void setNewFileMode(int mode) { newMode_ = mode; }
    // Folders the caller has just made, each after the one it lies in:
    // the first write into each has no names of killed runs to look for,
    // and a name that no file written there took since is free. A deep
    // folder's files may come before those of the folders above it, made
    // on the way.
    void noteMadeFolders(const QStringList& folders);
    // Folders made before are not known as such any more.
    void forgetMadeFolders() { madeFolders_.clear(); }
    // See FZSetLocalWriteRules.
    void setRules(int readOnly, bool refuseDanglingLinks) {
        readOnly_ = readOnly;
        refuseDangling_ = refuseDanglingLinks;
    }
    // While on, begin() refuses a target that exists (errAlreadyExists)
    // before it makes anything: a caller that asks before it replaces a
    // file learns that one is new from the open's own look.
    void setRefuseExisting(bool on) { refuseExisting_ = on; }
    // The files written next copy a sparse source (see FZSetSparseSource):
    // what the source holds no data for is left a hole, and no space is
    // reserved ahead.
    void setSparse(bool on) { sparse_ = on; }
    int fd() const { return fd_; }
    // Writes count bytes; the first failure sticks and fails the commit.
    // For a sparse source whole blocks of zeros become holes.
    int write(const void* buffer, qint64 count, qint64& done);
    // Writes count bytes of srcFd from offset on; see FZCopyFromLocal. For
    // a sparse source only its runs of data are copied.
    int copyFrom(int srcFd, qint64 offset, qint64 count, qint64& done, bool& readFailed);
    // Whether copyFrom still lets the kernel copy; off for the rest of the
    // file once copy_file_range refused the pair of files.
    bool copiesInKernel() const { return inKernel_; }
    // Only a hint: gives the new file the disk space for size bytes at once
    // on an ext4 file system, which the kernel then fills faster than space
    // found as it goes; one short of it fails the write as it would have.
    // The size stays that of what was written; a kept part lets go of the
    // rest. Nothing for a sparse source, whose holes would take the space.
    void reserve(qint64 size);
    int seek(qint64 position);
    // Cuts the new file at position, writes on from there and forgets an
    // earlier failure: the failed part is written again.
    int restart(qint64 position);
    // Times the committed file gets, set after its last write.
    void setTimes(FileTime access, FileTime write) {
        accessTime_ = access;
        writeTime_ = write;
        timesSet_ = true;
    }
    // Makes the new file whole before it is named: space reserved beyond
    // its end goes, it is flushed as commit() would flush it, and it takes
    // its times. A caller that moves other files first (the target's
    // backups) calls it before them, so a crash among those finds the file
    // complete and the window before the rename short. commit() does it
    // when it was not done.
    int complete(bool keepPartial = false);
    // keepPartial commits what was written even after a failed write: the
    // user asked to keep the partial file.
    TANDEX_CORE_API int commit(bool keepPartial = false);
    // Whether the file being written waits for the disk before its name.
    bool flushesBeforeNaming() const { return !ownRecord_ && (flushNew_ || replaces_); }
    // Ends the write of a file that waits for the disk before its name
    // (flushesBeforeNaming): makes it whole as complete() does, but only
    // starts its flush, and hands it over to be named with others (see
    // FZNameHeldFiles). With nameLater, a new file that waits for nothing
    // is handed over too, whole and with its times, to be named by
    // FZNameHeldFile on whatever thread the caller likes, while the next
    // file is written. Any other file (one of the program's own records,
    // one completed already) is committed at once and held stays empty.
    // A failure drops the file.
    int hold(TFZHeldFile& held, bool nameLater = false);
    // The bits the last committed file was given; -1 when unknown.
    int committedMode() const { return committedMode_; }
    TANDEX_CORE_API void abandon();
    // Lets go of the folder held open for the files written into it.
    TANDEX_CORE_API void releaseFolder();

private:
    // What complete() does before the flush: the size after a hole at the
    // end, the reserved space beyond it let go.
    int finishContent(bool keepPartial);
    int applyTimes();
    int writeBytes(const char* p, qint64 count, qint64& done);
    int writeSparse(const char* p, qint64 count, qint64& done);
    int copyRange(int srcFd, qint64 offset, qint64 count, qint64& done, bool& readFailed);
    // Moves the write position on by count bytes, leaving a hole.
    int skip(qint64 count);
    // The folder of the files being written, held open while they follow
    // one another: each names its file relative to it rather than walking
    // the whole path again. -1 where it cannot be opened.
    int heldFolder(const QString& folder);
    int folderFd_ = -1;
    QString folderPath_;
    QByteArray folderNative_;
    dev_t folderDev_ = 0;
    ino_t folderIno_ = 0;
    // The folders noted as made and not yet held, each with the names
    // made in it since (its folders): all there is in it. Standard
    // containers: a QHash grows inside a noexcept call, where memory that
    // runs out ends the program rather than the copy.
    std::unordered_map<QString, std::unordered_set<QByteArray>> madeFolders_;
    // The held folder was made for the files written into it: a name none
    // of them took yet is known to be free there.
    bool folderFresh_ = false;
    std::unordered_set<QByteArray> freshNames_;
    bool folderNameless_ = true;
    bool folderAclDefault_ = false;
    int fd_ = -1;
    int error_ = 0;
    bool timesSet_ = false;
    bool flushNew_ = true;
    bool ownRecord_ = false;
    int newMode_ = -1;
    int readOnly_ = -1;
    int mode_ = -1;  // the new file's bits, -1 when setting them failed
    int committedMode_ = -1;
    bool refuseDangling_ = false;
    bool refuseExisting_ = false;
    bool replaces_ = false;
    bool sparse_ = false;
    // The file ends in a hole: its size is set when it is completed.
    bool holeAtEnd_ = false;
    bool completed_ = false;
    bool reserved_ = false;
    qint64 reservedSize_ = 0;
    bool inKernel_ = true;
    // copyFrom's buffer where the kernel cannot copy.
    std::unique_ptr<char[]> copyBuffer_;
    qint64 copyBufferSize_ = 0;
    FileTime accessTime_ = 0;
    FileTime writeTime_ = 0;
    QString target_;
    QString newName_;  // empty while the new file has no name
};

// How many files were flushed before naming them, since the start: those
// TFZLocalWrite wrote and the archives rewritten in place of their file.
int FZLocalFlushCount();

// Tests: told of each step of a local replace that a crash could fall
// behind: every move in the backup series, the new backup, the new file's
// temporary name and its rename over the target. A test stops the program
// there, as a kill or a power loss would.
enum TFZReplaceStep : int { rsSeriesMoved = 1, rsBackupMade = 2, rsTempNamed = 3, rsRenamed = 4 };
void FZSetReplaceStepHook(void (*hook)(int step));
void FZReplaceStepDone(int step);

// Creates every missing folder of the folder part of a local path (the
// text up to its last "/"). The walk starts behind the root ("/" or the
// mount point of a share), which must exist.
// made, when given, gets the folders made, each after the one it lies in.
int FZMakeLocalFolders(const QString& localPath, const QString& root, QStringList* made = nullptr);

// Creates a new file exclusively (mode 0600, or mode less the process's
// mask) in folder, named prefix + six random characters + suffix; hands
// back its name and descriptor, open for writing, and for reading too when
// readable is set. The file is locked (flock) while it is open, which tells
// a later write into the folder that it is not a killed run's leftover.
// Behind the prefix ".~tdx" four more characters mark the file (by its
// inode) as the program's own: a later write into the folder takes away
// only a leftover that carries its mark, never a user's file of that name.
int FZCreateUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                       QString& name, int& fd, bool readable = false, int mode = 0600);

// Creates a new file for writing (mode 0600) in folder. Where the file
// system allows, it has no name (name comes back empty) until
// FZNameNewFile gives it one, so that nothing is left behind when the
// program dies before; elsewhere it is created as FZCreateUniqueFile does.
TANDEX_CORE_API int FZCreateNewFile(const QString& folder, const QString& prefix,
                                    const QString& suffix, QString& name, int& fd,
                                    bool readable = false, int mode = 0600);
// Links a nameless file from FZCreateNewFile into folder under a fresh
// unique name (prefix + six random characters + suffix, marked as above);
// does nothing when name is already set.
int FZNameNewFile(int fd, const QString& folder, const QString& prefix, const QString& suffix,
                  QString& name);

// Writes all bytes to a descriptor; result code.
int FZWriteAll(int fd, const char* data, qint64 count);

// The program's private temporary folder on the system: the system's
// temporary location + "/tandex-" + user, mode 0700, used only when it is a
// folder owned by the user and not a symbolic link; else a fresh private
// folder. Ends with "/".
TANDEX_CORE_API QString FZSystemTempFolder();

}  // namespace tandex::access
