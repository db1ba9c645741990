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
#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tandex::access {

namespace {

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return (folder == "/" ? QByteArray() : folder) + '/' + name;
}

// The path with every link on its way resolved; a part that does not exist
// yet is kept as named, as the folders made there will be real ones.
QByteArray realOf(const QByteArray& path) {
    if (char* resolved = ::realpath(path.constData(), nullptr)) {
        const QByteArray real(resolved);
        std::free(resolved);
        return real;
    }
    return path == "/" || path.isEmpty() ? QByteArray("/")
                                         : joined(realOf(parentOf(path)), nameOf(path));
}

// Whether path is folder or lies below it; both real paths.
bool holds(const QByteArray& folder, const QByteArray& path) {
    return path == folder || path.startsWith(folder == "/" ? folder : folder + '/');
}

// Where a folder lies. A rename fails between two mounts of one file system
// (a bind mount) as it does between two disks, and the device alone cannot
// tell those mounts apart: the mount counts wherever the system names it.
struct Place {
    dev_t device = 0;
    quint64 mount = 0;
    bool hasMount = false;
    ino_t inode = 0;  // the folder itself, apart from where it lies
    bool operator==(const Place& other) const {
        return device == other.device && (!hasMount || !other.hasMount || mount == other.mount);
    }
};

bool placeOf(const QByteArray& path, Place& place) {
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_INO | STATX_MNT_ID, &sx) == 0) {
        place.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        place.hasMount = (sx.stx_mask & STATX_MNT_ID) != 0;
        place.mount = sx.stx_mnt_id;
        place.inode = sx.stx_ino;
        return true;
    }
    if (errno != ENOSYS) return false;
    struct stat st;
    if (::stat(path.constData(), &st) != 0) return false;
    place = Place{st.st_dev, 0, false, st.st_ino};
    return true;
}

bool sameNode(const struct stat& st, const Place& place) {
    return st.st_dev == place.device && st.st_ino == place.inode;
}

// A real folder (no links on its way) and the folders above it on its
// mount; top is the folder on which that mount begins.
struct Ancestry {
    QList<Place> folders;
    QByteArray top;
};

Ancestry ancestryOf(QByteArray folder, const Place& place) {
    Ancestry ancestry{{place}, folder};
    while (folder != "/") {
        const QByteArray parent = parentOf(folder);
        Place above;
        if (!placeOf(parent, above) || !(above == place)) break;
        ancestry.folders << above;
        folder = parent;
    }
    ancestry.top = folder;
    return ancestry;
}

// 0 once path is a folder of this user's own, made here when missing; else
// the errno that keeps it from holding the user's files. A folder or a link
// that another user placed there first would hand the files to him. With
// ownLinks a link the user made himself counts as the folder it leads to
// where that is his own: he may keep his home trash on a disk he chooses.
int ownFolder(const QByteArray& path, bool ownLinks) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return errno;
    if (ownLinks && S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::getuid()) return EACCES;
        if (::stat(path.constData(), &st) != 0) return errno;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() ? 0 : EACCES;
}

// 0 once a trash folder and its "files" and "info" are ready, else the
// errno of the first that is not.
int trashReady(const QByteArray& trash, bool ownLinks = false) {
    for (const QByteArray& folder : {trash, trash + "/files", trash + "/info"}) {
        if (const int err = ownFolder(folder, ownLinks)) return err;
    }
    return 0;
}

// The trash lives under the user's data folder, which a fresh account may
// not have yet; the trash cannot be set up without it.
void makeDataHome(const QByteArray& home) {
    for (qsizetype slash = home.indexOf('/', 1);; slash = home.indexOf('/', slash + 1)) {
        ::mkdir((slash < 0 ? home : home.left(slash)).constData(), 0700);
        if (slash < 0) break;
    }
}

// Moves the entry at raw into a ready trash under the first free name, with
// its record. 0 or a result code.
int moveInto(const QByteArray& raw, const QString& path, const QByteArray& trash,
             const QByteArray& recorded) {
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
    char* resolved = ::realpath(parentOf(raw).constData(), nullptr);
    if (!resolved) return FZCodeForPath(errno, path);
    const QByteArray folder(resolved);
    std::free(resolved);
    const QByteArray name = nameOf(raw);
    const struct stat entry = st;

    const Ancestry ancestry = ancestryOf(folder, place);
    const QByteArray& top = ancestry.top;
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    const QByteArray shared = base + "/.Trash";
    const QByteArray own = base + "/.Trash-" + uid;

    // Entries on the data folder's disk go to the user's home trash and to
    // no other: one made at the top of that disk would be a trash his file
    // manager never shows, and root's would sit on the system disk. Where
    // the home trash cannot take them (another user's, or a link to another
    // disk), the move fails and says why.
    const QByteArray home = config::LocalNameFromText(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QByteArray existing = home;
    while (existing != "/" && !existing.isEmpty() && ::stat(existing.constData(), &st) != 0)
        existing = parentOf(existing);
    Place homePlace;
    const bool homeServes = !home.isEmpty() && placeOf(existing, homePlace) && homePlace == place;
    const QByteArray homeTrash = home + "/Trash";

    // A trash, or a folder that holds it, moved into that trash would take
    // the trash's own files and records in as new items: the earlier ones
    // would lose their records, and a restore would put them back into the
    // trash. Whatever lies in a trash stays where it is as well. Each trash
    // counts as named (a link as itself) and as the folder it leads to.
    QList<QByteArray> trashes{shared + '/' + uid, own};
    if (!home.isEmpty()) trashes << homeTrash << homeTrash + "/files" << homeTrash + "/info";
    const QByteArray whole = joined(folder, name);
    const auto isEntry = [&](const struct stat& ts) {
        return ts.st_dev == entry.st_dev && ts.st_ino == entry.st_ino;
    };
    for (const QByteArray& trash : trashes) {
        struct stat ts;
        if (::lstat(trash.constData(), &ts) == 0) {
            if (isEntry(ts)) return FZCodeFromErrno(EINVAL);
            if ((!S_ISLNK(ts.st_mode) || ::stat(trash.constData(), &ts) == 0) &&
                (isEntry(ts) ||
                 std::any_of(ancestry.folders.begin(), ancestry.folders.end(),
                             [&](const Place& above) { return sameNode(ts, above); })))
                return FZCodeFromErrno(EINVAL);
        }
        // Only a folder can hold one: the files most deletes consist of
        // skip resolving the trash's path.
        if (S_ISDIR(entry.st_mode) &&
            (holds(whole, realOf(trash)) ||
             holds(whole, joined(realOf(parentOf(trash)), nameOf(trash)))))
            return FZCodeFromErrno(EINVAL);
    }

    if (homeServes) {
        if (existing != home) makeDataHome(home);
        if (const int err = trashReady(homeTrash, true)) return FZCodeFromErrno(err);
        return moveInto(raw, path, homeTrash, raw);
    }

    // A file reached through a link to a folder goes to the trash at the top
    // of the disk it is on, and its record names it as a file manager
    // looking at that disk finds it: the folder counts with its links
    // resolved. A top folder's trash names its files relative to that
    // folder.
    const QByteArray recorded = (folder == "/" ? QByteArray() : folder).mid(base.size() + 1) +
                                (folder == top ? QByteArray() : QByteArray("/")) + name;
    // A shared ".Trash" counts only as a real folder with the sticky bit:
    // anything else could be a trap laid by another user. The sticky bit
    // keeps others from moving the user's folder in it, not from making it
    // first: that one is checked like every other.
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray trash = shared + '/' + uid;
        if (trashReady(trash) == 0) return moveInto(raw, path, trash, recorded);
    }
    if (const int err = trashReady(own)) return FZCodeFromErrno(err);
    return moveInto(raw, path, own, recorded);
}

}  // namespace tandex::access
