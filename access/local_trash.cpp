#include "access/local_trash.h"

#include "access/error_texts.h"
#include "access/local_files.h"
#include "config/local_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDateTime>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>

namespace tandex::access {

namespace {

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Where a folder lies. A rename fails between two mounts of one file system
// (a bind mount) as it does between two disks, and the device alone cannot
// tell those mounts apart: the mount counts wherever the system names it.
struct Place {
    dev_t device = 0;
    quint64 mount = 0;
    bool hasMount = false;
    bool operator==(const Place& other) const {
        return device == other.device && (!hasMount || !other.hasMount || mount == other.mount);
    }
};

bool placeOf(const QByteArray& path, Place& place) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID, &sx) == 0) {
        place.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        place.hasMount = (sx.stx_mask & STATX_MNT_ID) != 0;
        place.mount = sx.stx_mnt_id;
        return true;
    }
    if (errno != ENOSYS) return false;
    struct stat st;
    if (::stat(path.constData(), &st) != 0) return false;
    place = Place{st.st_dev, 0, false};
    return true;
}

// The folder on which the mount holding a real folder (no links on its way)
// begins.
QByteArray topFolderOf(QByteArray folder, const Place& place) {
    while (folder != "/") {
        const QByteArray parent = parentOf(folder);
        Place above;
        if (!placeOf(parent, above) || !(above == place)) break;
        folder = parent;
    }
    return folder;
}

// 0 once path is a folder of this user's own, made here when missing; else
// the errno that keeps it from holding the user's files. A folder or a link
// that another user placed there first would hand the files to him.
int ownFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() ? 0 : EACCES;
}

// 0 once a trash folder and its "files" and "info" are ready, else the
// errno of the first that is not.
int trashReady(const QByteArray& trash) {
    for (const QByteArray& folder : {trash, trash + "/files", trash + "/info"}) {
        if (const int err = ownFolder(folder)) return err;
    }
    return 0;
}

// Moves the entry at raw into a ready trash under the first free name, with
// its record. 0 or a result code; across is set where the rename found the
// trash on another mount, and then nothing has changed.
int moveInto(const QByteArray& raw, const QString& path, const QByteArray& trash,
             const QByteArray& recorded, bool& across) {
    const QByteArray info =
        "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + '\n';
    const QByteArray name = raw.mid(raw.lastIndexOf('/') + 1);
    for (int n = 1; n < 10000; ++n) {
        const QByteArray candidate = n == 1 ? name : name + '.' + QByteArray::number(n);
        const QByteArray infoPath = trash + "/info/" + candidate + ".trashinfo";
        const QByteArray target = trash + "/files/" + candidate;
        // The record claims the name: two deletes at once cannot pick the same.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return FZCodeFromErrno(errno);
        }
        const int written = FZWriteAll(fd, info.constData(), info.size());
        ::close(fd);
        // A file another program put in the trash under this name without a
        // record stays as it is: the next name is tried.
        const int err = written ? 0 : FZRenameNoReplace(raw, target);
        if (!written && !err) return 0;
        ::unlink(infoPath.constData());
        if (err == EEXIST) continue;
        across = err == EXDEV;
        return written ? written : FZCodeForPath(err, path);
    }
    return errAccessDenied;
}

}  // namespace

int FZMoveToTrashExact(const QString& path) {
    QByteArray raw = config::LocalNameFromText(path);
    while (raw.size() > 1 && raw.endsWith('/'))
        raw.chop(1);
    if (!raw.startsWith('/'))
        raw = config::LocalNameFromText(config::LocalCurrentPath()) + '/' + raw;
    struct stat st;
    if (::lstat(raw.constData(), &st) != 0) return FZCodeForPath(errno, path);
    // The mount of the folder that holds the entry, whichever links lead
    // there.
    Place place;
    if (!placeOf(parentOf(raw), place)) return FZCodeForPath(errno, path);
    bool across = false;

    const QByteArray home = config::LocalNameFromText(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    Place homePlace;
    if (!home.isEmpty() && placeOf(home, homePlace) && homePlace == place) {
        // A data folder that is not the user's own (root's run with another
        // user's home) is no trash of his: the disk's own serves, as it does
        // for a trash mounted apart from the data folder.
        const QByteArray trash = home + "/Trash";
        const int err = trashReady(trash);
        if (err && err != EACCES) return FZCodeFromErrno(err);
        if (!err) {
            const int result = moveInto(raw, path, trash, raw, across);
            if (!across) return result;
        }
    }

    // A file reached through a link to a folder goes to the trash at the top
    // of the disk it is on, and its record names it as a file manager
    // looking at that disk finds it: the folder counts with its links
    // resolved.
    char* resolved = ::realpath(parentOf(raw).constData(), nullptr);
    if (!resolved) return FZCodeForPath(errno, path);
    const QByteArray folder(resolved);
    std::free(resolved);
    const QByteArray top = topFolderOf(folder, place);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray name = raw.mid(raw.lastIndexOf('/') + 1);
    // A top folder's trash names its files relative to that folder.
    const QByteArray recorded = (folder == "/" ? QByteArray() : folder).mid(base.size() + 1) +
                                (folder == top ? QByteArray() : QByteArray("/")) + name;
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    // A shared ".Trash" counts only as a real folder with the sticky bit:
    // anything else could be a trap laid by another user. The sticky bit
    // keeps others from moving the user's folder in it, not from making it
    // first: that one is checked like every other.
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray trash = shared + '/' + uid;
        if (trashReady(trash) == 0) return moveInto(raw, path, trash, recorded, across);
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (const int err = trashReady(own)) return FZCodeFromErrno(err);
    return moveInto(raw, path, own, recorded, across);
}

}  // namespace tandex::access
