#include "access/backups.h"

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <mutex>
#include <new>
#include <vector>

namespace tandex::access {

namespace {

constexpr int kSeriesLength = 9;

struct BackupUnit {
    std::mutex mutex;
    std::function<void(qint64)> transferStart;
};

BackupUnit& unit() {
    static BackupUnit u;
    return u;
}

void announceTransfer(qint64 size) {
    std::function<void(qint64)> hook;
    {
        std::lock_guard lock(unit().mutex);
        hook = unit().transferStart;
    }
    if (hook) hook(size);
}

void showBackupError(const void* owner, const QString& message, int code) {
    if (!owner) return;
    config::showMessage(QStringLiteral(" Backup Error! "),
                        message + QLatin1Char('\n') + FZErrorText(-code, eoNone),
                        config::MsgKind::Error);
}

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString suffixOf(int digit) {
    return digit ? QStringLiteral(".~%1~").arg(digit) : QStringLiteral(".bak");
}

// The name a copy that leaves the series waits under until the replace it
// was made for succeeded.
QString asideName(const QString& base) {
    return base + QStringLiteral(".~tdx-old~");
}

// Clears the place of a backup name: a copy there moves one place up the
// series (to next), or goes when it is the last place or the ".bak" file;
// with undo it goes aside instead, and every move is recorded.
int prepare(int slot, const QString& name, const QString& next, const void* owner, const QString& base,
            TFZBackupUndo* undo) {
    const QString failed = QStringLiteral("Failed to create the backup file!");
    if (const int r = FZPointSlotAt(slot, name)) {
        showBackupError(owner, failed, r);
        return r;
    }
    if (FZExists(slot) != 0) return 0;
    quint32 attributes = 0;
    const bool known = FZGetAttributes(slot, attributes) == 0;
    if (known && (attributes & FZAttrReadOnly)) {
        if (const int r = FZSetAttributes(slot, FZAttrArchive)) {
            showBackupError(owner,
                            QStringLiteral("Failed to remove the read-only attribute from "
                                           "backup file:\n") +
                                name,
                            r);
            return r;
        }
    }
    int r = 0;
    if (!next.isEmpty()) {
        r = FZRename(slot, next);
        if (!r && undo) undo->renamed.emplace_back(name, next);
        if (!r) FZReplaceStepDone(rsSeriesMoved);
    } else if (!undo) {
        r = FZDelete(slot, false);
    } else if (known && (attributes & FZAttrDirectory)) {
        // What could not be deleted must not leave the series either.
        r = errAccessDenied;
    } else {
        // One a killed run set aside was put back before the series moved.
        const QString aside = asideName(base);
        r = FZPointSlotAt(slot, name);
        if (!r) r = FZRename(slot, aside);
        if (!r) {
            undo->aside = aside;
            undo->asideFrom = name;
            FZReplaceStepDone(rsSeriesMoved);
        }
    }
    if (r) showBackupError(owner, failed, r);
    return r;
}

bool existsAt(int slot, const QString& name) {
    return FZPointSlotAt(slot, name) == 0 && FZExists(slot) == 0;
}

int renameAt(int slot, const QString& from, const QString& to) {
    const int r = FZPointSlotAt(slot, from);
    return r ? r : FZRename(slot, to);
}

int deleteAt(int slot, const QString& name) {
    const int r = FZPointSlotAt(slot, name);
    return r ? r : FZDelete(slot, false);
}

// Whether a local backup is a second name of the file itself: made by a
// replace that was killed before its new file took the name.
bool isSecondName(const QString& path, const QString& backup) {
    QString file, copy;
    if (!FZLocalPathOf(path, file) || !FZLocalPathOf(backup, copy)) return false;
    struct stat a {};
    struct stat b {};
    return ::stat(config::LocalNameFromText(file).constData(), &a) == 0 &&
           ::lstat(config::LocalNameFromText(copy).constData(), &b) == 0 && S_ISREG(b.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Mends what a replace killed among its backups left, before the series
// moves again. A copy it set aside is an old version: it goes back to the
// end of its series, the places above a free one (where the killed run
// stopped) moving down to make room; only behind a whole series, which the
// killed run had finished moving, is it the version that run let go. A
// newest backup that is the file itself is the backup of the file as it
// still is: with nothing set aside it stays, and made tells that nothing
// is to move; else it goes, for the series is put back as it was.
int mendSeries(int slot, const QString& ownPath, const QString& base, bool sequence, bool linked,
               bool& made) {
    made = false;
    const QString first = base + suffixOf(sequence ? 1 : 0);
    const bool firstIsFile = linked && isSecondName(ownPath, first);
    const QString aside = asideName(base);
    if (!existsAt(slot, aside)) {
        made = firstIsFile;
        return 0;
    }
    if (firstIsFile) {
        if (const int r = deleteAt(slot, first)) return r;
    }
    const QString last = base + suffixOf(sequence ? kSeriesLength : 0);
    if (!existsAt(slot, last)) return renameAt(slot, aside, last);
    int free = 0;
    for (int digit = kSeriesLength - 1; sequence && digit >= 1 && !free; --digit)
        if (!existsAt(slot, base + suffixOf(digit))) free = digit;
    if (!free) return deleteAt(slot, aside);
    for (int digit = free + 1; digit <= kSeriesLength; ++digit)
        if (const int r = renameAt(slot, base + suffixOf(digit), base + suffixOf(digit - 1)))
            return r;
    return renameAt(slot, aside, last);
}

int writeLocalCopy(const QString& target, TFZMemStream& content) {
    TFZLocalWrite writer;
    if (const int r = writer.begin(target)) return r;
    content.seek(0);
    std::vector<char> buf(1 << 20);
    for (;;) {
        const qint64 n = content.read(buf.data(), qint64(buf.size()));
        if (n <= 0) break;
        qint64 done = 0;
        if (const int r = writer.write(buf.data(), n, done)) return r;
    }
    return writer.commit();
}

// A slot that names an archive file itself ("notes.txt.gz", "a.zip/") reads
// the file through its content, yet the file is a local file like any other:
// it is backed up as one, with its own bytes, never as a member. file gets
// the archive file's path.
bool namesLocalArchiveFile(int slot, QString& file) {
    if (FZSlotAccessKind(slot) != akArchive) return false;
    const QString path = FZSlotPath(slot);
    if (FZPathNamesMember(path)) return false;
    QString archiveFile;
    FZArchiveFilePath(path, archiveFile);
    if (archiveFile.isEmpty()) return false;
    file = archiveFile;
    return true;
}

// A local file is copied with its bytes and last-write time: a backup that
// only named the file would be empty.
int copyLocalFile(const QString& path, const QString& target) {
    QString source;
    if (!FZLocalPathOf(path, source)) return errShareNotFound;
    struct stat st {};
    if (::stat(config::LocalNameFromText(source).constData(), &st) != 0)
        return FZCodeForPath(errno, source);
    announceTransfer(st.st_size);
    int in = -1;
    if (const int r = FZOpenLocalRead(source, in)) return r;
    TFZLocalWrite writer;
    int result = writer.begin(target);
    char buf[1 << 16];
    while (!result) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = FZCodeFromErrno(errno);
        if (n <= 0) break;
        qint64 done = 0;
        result = writer.write(buf, n, done);
    }
    ::fstat(in, &st);
    ::close(in);
    if (result) return result;
    writer.setTimes(FZFileTimeOf(st.st_atim.tv_sec, st.st_atim.tv_nsec),
                    FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    return writer.commit();
}

// The newest backup of a local file beside it is a second name of the same
// bytes: moving the file away first would leave its path empty until the new
// file is renamed over it, and a crash in between would lose it. Writes
// replace the file by renaming a new one over it, so the backup keeps the old
// bytes. A symbolic link is followed to the file whose bytes are kept; where
// no link can be made (no links on the file system, another one behind a
// symbolic link) the bytes are copied.
int linkLocalBackup(const QString& path, const QString& backup) {
    QString source, target;
    if (!FZLocalPathOf(path, source) || !FZLocalPathOf(backup, target)) return errShareNotFound;
    if (::linkat(AT_FDCWD, config::LocalNameFromText(source).constData(), AT_FDCWD,
                 config::LocalNameFromText(target).constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int err = errno;
    if (err == EXDEV || err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS)
        return copyLocalFile(path, target);
    return FZCodeForPath(err, err == ENOENT ? source : target);
}

}  // namespace

void FZSetTransferStartHook(std::function<void(qint64)> hook) {
    std::lock_guard lock(unit().mutex);
    unit().transferStart = std::move(hook);
}

int FZDownloadToFile(int slot, const QString& localName) {
    if (const int r = FZCheckSlot(slot)) return r;
    QString target;
    if (!FZLocalPathOf(localName, target)) return errShareNotFound;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    if (kind == akLocal) return copyLocalFile(FZSlotPath(slot), target);
    if (QString file; namesLocalArchiveFile(slot, file)) return copyLocalFile(file, target);
    if (kind != akFtp && kind != akArchive && kind != akCloud) return errInvalidPath;
    qint64 size = 0;
    TFZFileInfo info;
    if (FZGetFileTime(slot, size, info) != 0) size = 0;
    announceTransfer(size);
    try {
        TFZMemStream content;
        if (const int r = FZKindHandler(kind).fetch(slot, content)) return r;
        return writeLocalCopy(target, content);
    } catch (...) {
        // Memory or the swap file ran out.
        return FZStreamErrorCode(std::current_exception());
    }
}

int FZMakeBackup(int slot, const void* owner, QString* made, bool enabled, const QString& relativeName,
                 TFZBackupUndo* undo) {
    if (made) made->clear();
    if (undo) *undo = TFZBackupUndo{};
    if (const int r = FZCheckSlot(slot)) return r;
    const config::TAppSettings& settings = config::AppSettings();
    // The slot goes back to its own path after each step, with its kind. An
    // archive file it names by itself is backed up as the local file it is:
    // the local switches and folder apply, never the archive ones.
    const QString slotPath = FZSlotPath(slot);
    QString ownPath = slotPath;
    TFZAccessKind kind = FZSlotAccessKind(slot);
    if (namesLocalArchiveFile(slot, ownPath)) kind = akLocal;
    if (!enabled) return 0;
    if ((kind == akArchive && !settings.BKArcEnable) || (kind == akFtp && !settings.BKFTPEnable) ||
        (kind == akCloud && !settings.BKDBOEnable) || kind == akHttp)
        return 0;

    const QString name = ownPath.mid(ownPath.lastIndexOf(QLatin1Char('/')) + 1);
    QString relative = relativeName.isEmpty() ? name : relativeName;
    while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
    // A path that climbs out would leave the backup folder.
    if (relative.split(QLatin1Char('/')).contains(QStringLiteral(".."))) relative = name;
    QString folder;
    if (kind == akCloud && settings.BKUseDBOFolder)
        folder = settings.BKDBOFolder;
    else if (kind == akArchive && settings.BKUseArcFolder)
        folder = settings.BKArcFolder;
    else if (kind == akFtp && settings.BKUseFTPFolder)
        folder = settings.BKFTPFolder;
    else if (settings.BKUseFolder)
        folder = settings.BKFolder;
    const bool copy = (kind == akFtp && settings.BKUseFTPFolder) ||
                      (kind == akArchive && settings.BKUseArcFolder) ||
                      (kind == akCloud && settings.BKUseDBOFolder) || settings.BKUseFolder;
    const QString base = copy ? withSlash(folder) + relative : ownPath;

    int result = 0;
    if (copy && relative.contains(QLatin1Char('/'))) {
        QString local, root;
        if (!FZLocalPathOf(base, local) || !FZLocalPathOf(withSlash(folder), root))
            result = errShareNotFound;
        else
            result = FZMakeLocalFolders(local, root);
        if (result) {
            showBackupError(owner, QStringLiteral("Failed to create the backup file!"), result);
            return result;
        }
    }
    const bool sequence = settings.BKUseSequence;
    const bool linked = !copy && kind == akLocal;
    bool alreadyMade = false;
    if (const int r = mendSeries(slot, ownPath, base, sequence, linked, alreadyMade)) {
        showBackupError(owner, QStringLiteral("Failed to create the backup file!"), r);
        FZPointSlotAt(slot, slotPath);
        return r;
    }
    if (alreadyMade) {
        if (made) *made = base + suffixOf(sequence ? 1 : 0);
        return FZPointSlotAt(slot, slotPath);
    }
    if (sequence) {
        // The series moves up as far as its first free place: one that a
        // killed run left is filled again, and no copy moves past another.
        int free = 0;
        for (int digit = 1; digit <= kSeriesLength && !free; ++digit)
            if (!existsAt(slot, base + suffixOf(digit))) free = digit;
        for (int digit = free ? free - 1 : kSeriesLength; digit >= 1 && !result; --digit)
            result = prepare(slot, base + suffixOf(digit),
                             digit == kSeriesLength ? QString() : base + suffixOf(digit + 1), owner, base,
                             undo);
    } else {
        result = prepare(slot, base + suffixOf(0), QString(), owner, base, undo);
    }
    // Back to the file itself, with its own class and kind, whatever
    // happened: a remote slot must find its connection again.
    const int back = FZPointSlotAt(slot, slotPath);
    if (result || back) {
        if (undo) FZUndoBackup(slot, *undo);
        return result ? result : back;
    }

    const QString newest = base + suffixOf(settings.BKUseSequence ? 1 : 0);
    const bool moved = !copy && kind != akLocal;
    if (copy)
        result = FZDownloadToFile(slot, newest);
    else if (kind == akLocal)
        result = linkLocalBackup(ownPath, newest);
    else
        result = FZRename(slot, newest);
    if (result) {
        showBackupError(owner, QStringLiteral("Failed to create the backup file!"), result);
        if (undo) FZUndoBackup(slot, *undo);
        return result;
    }
    FZReplaceStepDone(rsBackupMade);
    if (made) *made = newest;
    if (undo) {
        undo->made = newest;
        if (moved) undo->movedFrom = ownPath;
    }
    return 0;
}

int FZUndoBackup(int slot, TFZBackupUndo& undo) {
    if (const int r = FZCheckSlot(slot)) return r;
    const QString ownPath = FZSlotPath(slot);
    int result = 0;
    const auto step = [&](const QString& at, const auto& op) {
        int r = FZPointSlotAt(slot, at);
        if (!r) r = op();
        if (r && !result) result = r;
    };
    if (!undo.made.isEmpty()) {
        if (!undo.movedFrom.isEmpty()) {
            // Only while nothing took the file's place.
            if (FZPointSlotAt(slot, undo.movedFrom) == 0 && FZExists(slot) != 0)
                step(undo.made, [&] { return FZRename(slot, undo.movedFrom); });
        } else {
            step(undo.made, [&] { return FZDelete(slot, false); });
        }
    }
    for (auto it = undo.renamed.rbegin(); it != undo.renamed.rend(); ++it)
        step(it->second, [&] { return FZRename(slot, it->first); });
    if (!undo.aside.isEmpty()) step(undo.aside, [&] { return FZRename(slot, undo.asideFrom); });
    FZPointSlotAt(slot, ownPath);
    undo = TFZBackupUndo{};
    return result;
}

void FZKeepBackup(int slot, TFZBackupUndo& undo) {
    if (!undo.aside.isEmpty() && FZCheckSlot(slot) == 0) {
        const QString ownPath = FZSlotPath(slot);
        if (FZPointSlotAt(slot, undo.aside) == 0) FZDelete(slot, false);
        FZPointSlotAt(slot, ownPath);
    }
    undo = TFZBackupUndo{};
}

}  // namespace tandex::access
