#include "access/local_trash.h"

#include "access/error_texts.h"
#include "access/local_files.h"
#include "config/local_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QStandardPaths>
#include <cerrno>

namespace tandex::access {

namespace {

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

bool makeFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder on which the file system holding a path is mounted.
QByteArray topFolderOf(QByteArray path, dev_t device) {
    while (path != "/") {
        const QByteArray parent = parentOf(path);
        struct stat st;
        if (::stat(parent.constData(), &st) != 0 || st.st_dev != device) break;
        path = parent;
    }
    return path;
}

// A trash folder with its "files" and "info" ready; empty when none can be
// used. relativeTo is set where records name paths below a top folder.
QByteArray trashFor(const QByteArray& path, dev_t device, QByteArray& relativeTo) {
    const QByteArray home = config::LocalNameFromText(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    struct stat st;
    if (!home.isEmpty() && ::stat(home.constData(), &st) == 0 && st.st_dev == device) {
        const QByteArray trash = home + "/Trash";
        if (makeFolder(trash) && makeFolder(trash + "/files") && makeFolder(trash + "/info"))
            return trash;
        return {};
    }
    const QByteArray top = topFolderOf(path, device);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    // A shared ".Trash" counts only as a real folder with the sticky bit:
    // anything else could be a trap laid by another user.
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray trash = shared + '/' + uid;
        if (makeFolder(trash) && makeFolder(trash + "/files") && makeFolder(trash + "/info")) {
            relativeTo = top;
            return trash;
        }
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (makeFolder(own) && ::lstat(own.constData(), &st) == 0 && st.st_uid == ::getuid() &&
        makeFolder(own + "/files") && makeFolder(own + "/info")) {
        relativeTo = top;
        return own;
    }
    return {};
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
    QByteArray relativeTo;
    const QByteArray trash = trashFor(raw, st.st_dev, relativeTo);
    if (trash.isEmpty()) return errAccessDenied;
    // A top folder's trash names its files relative to that folder.
    const QByteArray recorded =
        relativeTo.isEmpty() ? raw : raw.mid(relativeTo == "/" ? 1 : relativeTo.size() + 1);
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

}  // namespace tandex::access
