/*
 * Carries out file and folder operations on access slots and on paths. The slot-taking calls first
 * validate the slot with FZCheckSlot, then serve local files and shares themselves through POSIX
 * calls and pass every other access kind to FZKindHandler. Local work resolves the slot's path
 * with FZLocalPathOf, trims trailing separators so a link is acted on itself, and converts the
 * name to bytes. Renames never overwrite; when rename reports EXDEV, moveAcross copies the entry
 * to a unique name in the target folder, renames that into place and only then unlinks the source.
 * The path-taking variants open a slot, run the slot call and close it.
 */
#include "access/file_ops.h"

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/error_texts.h"
#include "access/file_times.h"
#include "access/local_files.h"
#include "access/local_trash.h"
#include "access/locations.h"
#include "access/ping.h"
#include "config/local_names.h"
#include "config/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace tandex::access {

namespace {

// Holds the value FZFindExFlags reports. It is atomic, so a store and a load from different
// threads do not race.
std::atomic<int> findExFlags{0};

QByteArray native(const QString& path) {
    return config::LocalNameFromText(path);
}

// The entry itself: "dir/" and "dir" name the same folder, but a trailing
// separator would make the calls look through a link.
QString entryPath(QString path) {
    // The size test keeps a lone "/" intact: "/" stays "/", while "a/b//" becomes "a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Gives the parent folder: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the
// result can always be used as a folder.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) {
    // A path without a slash gives the whole path, because lastIndexOf returns -1 and mid then
    // starts at 0.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The slot's path on this machine; false for a share that is not mounted.
bool slotLocalPath(int slot, QString& local) {
    return FZLocalPathOf(FZSlotPath(slot), local);
}

// rename(2) that never replaces an existing entry. File systems without
// the no-replace flag get a check first; the gap it leaves is theirs.
int renameNoReplace(const QString& from, const QString& to) {
    // Returns an errno value, 0 on success, rather than a program code. Callers test it against
    // EXDEV and ENOENT before mapping it through codeOfRename.
    return FZRenameNoReplace(native(from), native(to));
}

int codeOfRename(int err, const QString& to) {
    // EEXIST and ENOTEMPTY both mean the new name is taken, so they map to the same code. Any
    // other error is mapped with the target path.
    if (err == EEXIST || err == ENOTEMPTY) return errAlreadyExists;
    return FZCodeForPath(err, to);
}

int copyBytes(int in, int out) {
    // The 64 KiB buffer is on the stack. The loop ends when read returns 0; EINTR retries the
    // read, any other read error is mapped from errno, and a nonzero code from FZWriteAll stops
    // the copy.
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FZCodeFromErrno(errno);
        if (n == 0) return 0;
        if (const int r = FZWriteAll(out, buf, n)) return r;
    }
}

// A new name beside the target for a link being moved across.
int placeLinkCopy(const QByteArray& target, const QString& folder, QString& name) {
    // FZCreateUniqueFile only reserves a free name, so the file is closed and removed before
    // symlink takes the name. If another entry takes it in between, EEXIST retries with a new
    // name. After 100 attempts the result is errFileExists.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate;
        int fd = -1;
        if (const int r = FZCreateUniqueFile(folder, QStringLiteral(".~tdx"), QString(),
                                             candidate, fd))
            return r;
        ::close(fd);
        ::unlink(native(candidate).constData());
        if (::symlink(target.constData(), native(candidate).constData()) == 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST) return FZCodeForPath(errno, candidate);
    }
    return errFileExists;
}

// Moves a file or link to another file system. The original goes only
// once the copy is complete, on disk and under its new name.
int moveAcross(const QString& from, const QString& to) {
    struct stat st;
    // lstat is used so that a link is carried across as a link, not as its target.
    if (::lstat(native(from).constData(), &st) != 0) return FZCodeForPath(errno, from);
    const QString folder = folderOf(to);
    QString copy;
    int result = 0;
    if (S_ISLNK(st.st_mode)) {
        // readlink does not report truncation, so the buffer is sized from the link's st_size plus
        // one, at least 4096 bytes. The last byte is never offered to readlink, and the array is
        // then cut to the n bytes actually read.
        QByteArray target(qsizetype(st.st_size) + 1 > 4096 ? st.st_size + 1 : 4096, '\0');
        const ssize_t n = ::readlink(native(from).constData(), target.data(), target.size() - 1);
        if (n < 0) return FZCodeForPath(errno, from);
        target.truncate(n);
        if (const int r = placeLinkCopy(target, folder, copy)) return r;
    } else if (S_ISREG(st.st_mode)) {
        // O_NOFOLLOW makes the open fail if the entry was replaced by a link after the lstat.
        const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (in < 0) return FZCodeForPath(errno, from);
        int out = -1;
        // The copy is made under a unique name in the target folder. A partial copy therefore
        // never shows under the final name, and the later rename stays on one file system.
        result = FZCreateUniqueFile(folder, QStringLiteral(".~tdx"), QString(), copy, out);
        if (!result) {
            result = copyBytes(in, out);
            if (::fchown(out, st.st_uid, st.st_gid) != 0) {
                // Only root may give a file away; the copy stays ours.
            }
            // Permission bits, then times, then fsync, each only while no earlier step failed. The
            // times are set after all data is written, so the writes cannot change them. EINVAL
            // from fsync is not counted as a failure.
            if (!result && ::fchmod(out, st.st_mode & 07777) != 0) result = FZCodeFromErrno(errno);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            if (!result && ::futimens(out, times) != 0) result = FZCodeFromErrno(errno);
            if (!result && ::fsync(out) != 0 && errno != EINVAL) result = FZCodeFromErrno(errno);
            // The close is checked as well, because a write error may first show there. EINTR on
            // close is not treated as a failure.
            if (::close(out) != 0 && !result && errno != EINTR) result = FZCodeFromErrno(errno);
        }
        ::close(in);
    } else {
        // Folders and special files are not carried across.
        return FZCodeFromErrno(EXDEV);
    }
    if (!result) {
        // Because of the no-replace rename, an entry that appeared at the target in the meantime
        // is kept and the move fails with errAlreadyExists.
        const int err = renameNoReplace(copy, to);
        if (err) result = codeOfRename(err, to);
    }
    // On any failure the partial copy is removed and the source is left untouched.
    if (result) {
        if (!copy.isEmpty()) ::unlink(native(copy).constData());
        return result;
    }
    // The source goes only after the copy is in place. If this unlink fails, both names exist and
    // the error is reported for the source.
    if (::unlink(native(from).constData()) != 0) return FZCodeForPath(errno, from);
    return 0;
}

int renameLocal(int slot, const QString& newPath) {
    const TFZLocation target = FZClassifyPath(newPath);
    // Only the local disk or a mounted share can be the target of a rename. Other locations give
    // errInvalidName, and an unmounted share gives errShareNotFound.
    if (target != locLocal && target != locShare) return errInvalidName;
    QString from, to;
    if (!slotLocalPath(slot, from) || !FZLocalPathOf(newPath, to)) return errShareNotFound;
    from = entryPath(from);
    to = entryPath(to);
    // After trimming, both paths name the same entry, so there is nothing to do; a no-replace
    // rename would otherwise report EEXIST.
    if (from == to) return 0;
    const int err = renameNoReplace(from, to);
    if (err == EXDEV) return moveAcross(from, to);
    // ENOENT can concern either the source or the target's folder. The lstat tells which: a
    // missing source is reported for from, and otherwise the code is derived for to.
    if (err == ENOENT) {
        struct stat st;
        if (::lstat(native(from).constData(), &st) != 0) return FZCodeForPath(ENOENT, from);
    }
    return err ? codeOfRename(err, to) : 0;
}

int deleteLocal(int slot, bool toRecycleBin) {
    QString local;
    if (!slotLocalPath(slot, local)) return errShareNotFound;
    local = entryPath(local);
    // Only slots whose location is local go to the trash. A file on a share is unlinked even when
    // toRecycleBin is set.
    if (toRecycleBin && FZSlotLocation(slot) == locLocal) return FZMoveToTrashExact(local);
    if (::unlink(native(local).constData()) != 0) return FZCodeForPath(errno, local);
    return 0;
}

int removeFolderLocal(int slot) {
    QString local;
    if (!slotLocalPath(slot, local)) return errShareNotFound;
    local = entryPath(local);
    const QByteArray name = native(local);
    struct stat st;
    // A link to a folder is removed with unlink, because rmdir fails on a link and the target
    // folder must stay.
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return ::unlink(name.constData()) == 0 ? 0 : FZCodeForPath(errno, local);
    // A non-empty folder reported as EEXIST is mapped to the same code as ENOTEMPTY.
    if (::rmdir(name.constData()) != 0)
        return errno == EEXIST ? FZCodeFromErrno(ENOTEMPTY) : FZCodeForPath(errno, local);
    return 0;
}

// Opens a path for a check, runs it and closes the slot again.
template <typename Op>
int withSlot(const QString& path, Op op) {
    int slot = FZNoSlot;
    // An open error is returned as it is. Once opened, the slot is closed whatever op returns, and
    // the close's own result is discarded.
    if (const int r = FZOpen(path, twGenAccess, true, slot)) return r;
    const int result = op(slot);
    FZClose(slot);
    return result;
}

}  // namespace

// Local and share slots are checked here. A share's server must answer, the root must resolve to a
// local path, and only then does an archive slot defer to its handler; otherwise the root must be
// an existing folder. FTP and cloud slots ask their handler, and web slots always pass.
int FZCheckLocation(int slot) {
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZLocation location = FZSlotLocation(slot);
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    if (location == locLocal || location == locShare) {
        // Reaching a share can stall on the network for a while.
        std::optional<config::BusyCursor> busy;
        // busy is an optional, so the BusyCursor exists only for shares and lives until the
        // function returns by any path.
        if (location == locShare) busy.emplace();
        if (location == locShare && !FZShareServerAnswers(FZSlotPath(slot))) return errShareNotFound;
        QString root;
        if (!FZLocalPathOf(FZSlotRoot(slot), root)) return errShareNotFound;
        if (kind == akArchive) return FZKindHandler(akArchive).checkLocation(slot);
        // An empty local root stands for the current folder.
        if (root.isEmpty()) root = QStringLiteral(".");
        struct stat st;
        // stat follows links, so a root that is a link to a folder passes.
        if (::stat(native(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return errPathNotFound;
        return 0;
    }
    switch (kind) {
        case akFtp:
        case akCloud:
            return FZKindHandler(kind).checkLocation(slot);
        case akHttp:
            return 0;
        default:
            return errInvalidPath;
    }
}

int FZCheckPath(const QString& path) {
    return withSlot(path, FZCheckLocation);
}

int FZCheckPathAvailable(const QString& path) {
    const int result = FZCheckPath(path);
    // The archive handler is asked only after the ordinary check fails. This lets a path into an
    // archive pass even though the plain check cannot reach it.
    if (result && FZKindHandler(akArchive).leadsIntoArchive(path)) return 0;
    return result;
}

int FZExists(int slot) {
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    switch (kind) {
        case akLocal: {
            // An open handle (>= 0) already proves that the file exists, so no stat is made.
            if (FZSlotHandle(slot) >= 0) return 0;
            QString local;
            if (!slotLocalPath(slot, local)) return errShareNotFound;
            struct stat st;
            // lstat is used so that a dangling link still counts as existing.
            if (::lstat(native(entryPath(local)).constData(), &st) != 0)
                return FZCodeForPath(errno, entryPath(local));
            return 0;
        }
        case akFtp:
        case akArchive:
        case akCloud:
        case akHttp:
            return FZKindHandler(kind).exists(slot);
        default:
            return errInvalidPath;
    }
}

int FZExistsPath(const QString& path) {
    return withSlot(path, FZExists);
}

int FZRename(int slot, const QString& newPath) {
    if (const int r = FZCheckSlot(slot)) return r;
    if (newPath.isEmpty()) return errInvalidPath;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    switch (kind) {
        case akLocal:
            return renameLocal(slot, newPath);
        case akFtp:
        case akArchive:
        case akCloud:
            return FZKindHandler(kind).rename(slot, newPath);
        case akHttp:
            // A web file cannot be renamed; the call reports success without acting.
            return 0;
        default:
            return errInvalidPath;
    }
}

int FZDelete(int slot, bool toRecycleBin) {
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    switch (kind) {
        case akLocal:
            return deleteLocal(slot, toRecycleBin);
        case akFtp:
        case akArchive:
        case akCloud:
            return FZKindHandler(kind).deleteFile(slot);
        default:
            return errInvalidPath;
    }
}

int FZDeletePath(const QString& path, bool toRecycleBin) {
    // An archive file named by itself goes as the file it is.
    int slot = FZNoSlot;
    if (const int r = FZOpen(path, twGenAccess, FZPathNamesMember(path), slot)) return r;
    const int result = FZDelete(slot, toRecycleBin);
    // The close result is returned only when the delete succeeded, so a close error never hides a
    // delete error.
    const int closed = FZClose(slot);
    return result ? result : closed;
}

int FZRemoveFolder(int slot) {
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    switch (kind) {
        case akLocal:
            return removeFolderLocal(slot);
        case akFtp:
        case akArchive:
            return FZKindHandler(kind).removeFolder(slot);
        default:
            return errInvalidPath;
    }
}

bool FZDeleteFolderFiles(const QString& folder) {
    QString local;
    if (!FZLocalPathOf(folder, local)) return false;
    if (local.isEmpty()) local = QStringLiteral(".");
    DIR* dir = ::opendir(native(local).constData());
    // A missing folder has no files left, so ENOENT counts as success; any other listing error
    // gives false.
    if (!dir) return errno == ENOENT;
    const int fd = ::dirfd(dir);
    bool allDeleted = true;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // A link to a folder counts as a folder and stays, like the folder.
        struct stat st;
        // fstatat follows links, so a link to a folder is skipped. A dangling link fails fstatat
        // and is unlinked.
        if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
        // A failed unlink does not stop the loop; it only turns the result to false.
        if (::unlinkat(fd, e->d_name, 0) != 0) allDeleted = false;
    }
    ::closedir(dir);
    return allDeleted;
}

int FZGetLocalFileTime(const QString& path, FileTime& lastWrite, qint64& attributes) {
    // The outputs are reset first, so every failure leaves the time 0 and the attributes -1, apart
    // from the server case below.
    lastWrite = 0;
    attributes = -1;
    QString local;
    int result = 0;
    struct stat st;
    if (!FZLocalPathOf(path, local)) {
        result = errShareNotFound;
    } else {
        const QByteArray name = native(entryPath(local));
        // stat is tried first to report a link's target. If it fails, for example for a dangling
        // link, lstat reports the link itself, and errno then comes from the lstat.
        if (::stat(name.constData(), &st) != 0 && ::lstat(name.constData(), &st) != 0)
            result = FZCodeForPath(errno, entryPath(local));
    }
    if (result) {
        // "//server" alone names a machine, not a folder: it has no time.
        if (path.startsWith(QLatin1String("//")) &&
            !path.mid(2, path.size() - 4).contains(QLatin1Char('/')))
            lastWrite = FileTimeNone;
        return result;
    }
    lastWrite = FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // The attributes come from the mode bits and the entry's own name, so a name starting with a
    // dot is marked hidden.
    attributes = FZLocalAttributes(st.st_mode, nameOf(entryPath(local)));
    return 0;
}

int FZCheckDrive(QChar) {
    return 0;
}

bool FZIsSubstDrive(QChar) {
    return false;
}

void FZSetLargeFetch(bool on) {
    findExFlags.store(on ? 2 : 0);
}

int FZFindExFlags() {
    return findExFlags.load();
}

}  // namespace tandex::access
