#include "access/local_files.h"

#include "access/error_texts.h"
#include "access/text_files.h"
#include "config/disk_waiters.h"
#include "config/file_flush.h"
#include "config/local_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace tandex::access {

namespace {

QByteArray native(const QString& path) {
    return config::LocalNameFromText(path);
}

QByteArray nameOf(const QString& path) {
    return native(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool isFolder(const QString& path) {
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Follows a chain of symbolic links to the name that is really written.
// A dangling link leads to the name it points at, which is then created.
// st and lstatError tell what the last lstat found at real: for what is
// no link, that is what stat would tell.
int resolveLinks(const QString& path, QString& real, struct stat& st, int& lstatError) {
    real = path;
    for (int hops = 0; hops < 40; ++hops) {
        lstatError = ::lstat(native(real).constData(), &st) == 0 ? 0 : errno;
        if (lstatError || !S_ISLNK(st.st_mode)) return 0;
        char buf[4096];
        const ssize_t n = ::readlink(native(real).constData(), buf, sizeof buf - 1);
        if (n < 0) return FZCodeForPath(errno, real);
        const QString target = config::LocalNameToText(QByteArray(buf, n));
        real = target.startsWith(QLatin1Char('/')) ? target
                                                   : folderOf(real) + QLatin1Char('/') + target;
    }
    return FZCodeFromErrno(ELOOP);
}

// New files are hidden beside their target until they replace it.
const QString kNewFilePrefix = QStringLiteral(".~tdx");
constexpr int kNameAttempts = 100;

// A file of the program's own under a temporary name holds a lock on its
// open file as long as it is open: a name whose file nobody holds locked
// was left by a run that was killed, and can go. Where the file system
// takes no locks, nothing is ever taken for left.
bool lockDescriptor(int fd) {
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

// Locks a file just created under name; false when the name no longer
// leads to it: a sweep took it in the moment before the lock. A look that
// fails for another reason keeps the file: it was made under that name.
bool lockOwnName(int fd, const QString& name) {
    lockDescriptor(fd);
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0) return true;
    if (::lstat(native(name).constData(), &named) != 0) return errno != ENOENT;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomLength = 6;
constexpr int kMarkLength = 4;

// The mark that shows a name of the new-file prefix the program's own: four
// letters or digits made from the name's six random ones and the file's
// inode. A file of the user's under such a name (a copy of a leftover, a
// name of its own) does not carry the mark of its inode; the program's
// file keeps it through a rename.
QByteArray ownMark(const char* random, quint64 inode) {
    quint64 h = 14695981039346656037ULL;  // FNV-1a
    const auto mix = [&h](quint8 byte) {
        h ^= byte;
        h *= 1099511628211ULL;
    };
    for (const char c : std::string_view("tandex new file"))
        mix(quint8(c));
    for (int i = 0; i < kRandomLength; ++i)
        mix(quint8(random[i]));
    for (int i = 0; i < 8; ++i)
        mix(quint8(inode >> (8 * i)));
    QByteArray mark;
    for (int i = 0; i < kMarkLength; ++i) {
        mark += kNameChars[h % (sizeof kNameChars - 1)];
        h /= sizeof kNameChars - 1;
    }
    return mark;
}

QString randomPart() {
    QString random;
    for (int i = 0; i < kRandomLength; ++i)
        random += QLatin1Char(
            kNameChars[QRandomGenerator::global()->bounded(int(sizeof kNameChars - 1))]);
    return random;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".~tdx", six letters or digits and a mark, as the program names its new
// files. Names of an older version (without the mark) cannot be told from
// a user's own and are left alone.
bool isNewFileName(const char* name) {
    if (std::strncmp(name, ".~tdx", 5) != 0) return false;
    for (int i = 5; i < 5 + kRandomLength + kMarkLength; ++i)
        if (!isNameChar(name[i])) return false;
    return name[5 + kRandomLength + kMarkLength] == '\0';
}

// Removes name from the folder when it is a regular file of this user,
// the one its mark was made for, that no open descriptor holds locked.
void removeIfUnheld(int folderFd, const char* name) {
    int f = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0 && errno == EACCES)
        f = ::openat(folderFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return;
    struct stat opened, named;
    // Still the file that was locked: a name taken over meanwhile stays.
    if (::fstat(f, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ownMark(name + 5, quint64(opened.st_ino)) == QByteArrayView(name + 5 + kRandomLength) &&
        ::flock(f, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        ::unlinkat(folderFd, name, 0);
    ::close(f);
}

// The new files that killed runs left in a folder open for reading.
void removeLeftNewFiles(int folderFd) {
    alignas(dirent64) char buffer[8192];
    for (;;) {
        const ssize_t n = ::getdents64(folderFd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
                isNewFileName(entry->d_name))
                removeIfUnheld(folderFd, entry->d_name);
        }
    }
}

// folder/prefix + six random letters or digits + the mark of the inode
// for the new-file prefix + suffix.
QString uniqueCandidate(const QString& folder, const QString& prefix, const QString& suffix,
                        const QString& random, const struct stat* marked) {
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString mark =
        marked
            ? QString::fromLatin1(ownMark(random.toLatin1().constData(), quint64(marked->st_ino)))
            : QString();
    return base + prefix + random + mark + suffix;
}

mode_t readUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return mode_t(value);
            }
    }
    return 022;
}

// The program never changes its mask, and reading it costs eight system
// calls: read once.
mode_t processUmask() {
    static const mode_t mask = readUmask();
    return mask;
}

std::atomic<void (*)(int)> replaceStepHook{nullptr};

// Without /proc a file made without a name could not be linked later.
bool canLinkNameless() {
    static const bool canLink = ::access("/proc/self/fd", F_OK) == 0;
    return canLink;
}

// Linking a descriptor itself takes a privilege most users lack; once it
// was refused, only its /proc link is tried.
std::atomic<bool> linksDescriptors{true};

}  // namespace

int FZLocalFlushCount() {
    return config::FlushedBeforeRenameCount();
}

void FZSetReplaceStepHook(void (*hook)(int step)) {
    replaceStepHook.store(hook);
}

void FZReplaceStepDone(int step) {
    if (const auto hook = replaceStepHook.load(std::memory_order_relaxed)) hook(step);
}

namespace {
constexpr qint64 kEpochDifference = 11644473600;  // seconds from 1601 to 1970
}

timespec FZTimespecOf(FileTime time) {
    // A time of 0 leaves the file's own as it is, as it always did on the
    // platform these times come from.
    if (time == 0) return timespec{0, UTIME_OMIT};
    const qint64 ticks = qint64(std::min<FileTime>(time, FileTime(INT64_MAX)));
    timespec ts{};
    ts.tv_sec = time_t(ticks / 10000000 - kEpochDifference);
    ts.tv_nsec = long(ticks % 10000000) * 100;
    return ts;
}

FileTime FZFileTimeOf(qint64 seconds, qint64 nanoseconds) {
    const qint64 s = seconds + kEpochDifference;
    if (s < 0) return 0;
    return FileTime(s) * 10000000u + FileTime(nanoseconds / 100);
}

int FZCodeForPath(int err, const QString& path) {
    if (err == ENOENT && path.contains(QLatin1Char('/')) && !isFolder(folderOf(path)))
        return errPathNotFound;
    return FZCodeFromErrno(err);
}

int FZRenameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

bool FZIsDanglingLink(const QString& path, bool* found) {
    struct stat st;
    const bool there = ::lstat(native(path).constData(), &st) == 0;
    if (found) *found = there;
    if (!there || !S_ISLNK(st.st_mode)) return false;
    return ::stat(native(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

int FZOpenLocalRead(const QString& path, int& fd, struct statx* opened) {
    fd = -1;
    // Only a regular file is opened: opening a FIFO for reading would
    // release a writer waiting on the other end, and a device may act on
    // being opened at all.
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0) return FZCodeForPath(errno, path);
    if (!S_ISREG(st.st_mode)) return errAccessDenied;
    // Non-blocking, so that a FIFO swapped in after the check cannot hang
    // the open.
    const int f = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return FZCodeForPath(errno, path);
    struct statx got {};
    const bool regular = opened ? ::statx(f, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &got) == 0 &&
                                      S_ISREG(got.stx_mode)
                                : ::fstat(f, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        ::close(f);
        return errAccessDenied;
    }
    if (opened) *opened = got;
    // The flag stays: reads of a regular file never heed it, and a folder
    // comparison opens tens of thousands of files.
    fd = f;
    return 0;
}

int FZOpenLocalReadAt(int folderFd, const char* name, const QString& path, int& fd, struct stat* opened) {
    fd = -1;
    const int f = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return FZCodeForPath(errno, path);
    struct stat st;
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return errAccessDenied;
    }
    if (opened) *opened = st;
    fd = f;
    return 0;
}

int TFZLocalWrite::heldFolder(const QString& folder) {
    struct stat st;
    // Held only while it is still the folder at the path: one renamed away
    // meanwhile (another perhaps made in its place) must not take the files
    // meant for the path, nor answer for what exists there.
    if (folderFd_ >= 0 && folder == folderPath_ && ::stat(folderNative_.constData(), &st) == 0 &&
        st.st_dev == folderDev_ && st.st_ino == folderIno_)
        return folderFd_;
    releaseFolder();
    const QByteArray where = native(folder);
    // Readable where it may be, so that its names can be looked through;
    // nothing is to be found in a folder made for these files but what was
    // made in it since. Known so only until it is first held: the writes
    // into it are then those of the held folder, and once it was let go,
    // others may have come.
    auto made = madeFolders_.extract(folder);
    const bool fresh = !made.empty();
    std::unordered_set<QByteArray> names;
    if (fresh) names = std::move(made.mapped());
    bool listable = !fresh;
    folderFd_ =
        listable ? ::open(where.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (folderFd_ < 0) {
        listable = false;
        folderFd_ = ::open(where.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (folderFd_ >= 0 && ::fstat(folderFd_, &st) != 0) releaseFolder();
    if (folderFd_ >= 0) {
        folderPath_ = folder;
        folderNative_ = where;
        folderDev_ = st.st_dev;
        folderIno_ = st.st_ino;
        // The first write into a folder takes away what killed runs left.
        if (listable) removeLeftNewFiles(folderFd_);
    }
    folderFresh_ = fresh && folderFd_ >= 0;
    if (folderFresh_) freshNames_ = std::move(names);
    folderNameless_ = true;
    // A default access list, not the mask, decides the bits a new file
    // there is made with.
    folderAclDefault_ = folderFd_ >= 0 &&
                        ::getxattr(where.constData(), "system.posix_acl_default", nullptr, 0) >= 0;
    return folderFd_;
}

void TFZLocalWrite::releaseFolder() {
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
    folderPath_.clear();
    folderNative_.clear();
    folderFresh_ = false;
    freshNames_.clear();
}

void TFZLocalWrite::noteMadeFolders(const QStringList& folders) {
    for (const QString& folder : folders) {
        // Its name is taken in the folder it was made in, held or not.
        const QString parent = folderOf(folder);
        if (folderFresh_ && parent == folderPath_) {
            freshNames_.insert(nameOf(folder));
        } else if (const auto it = madeFolders_.find(parent); it != madeFolders_.end()) {
            it->second.insert(nameOf(folder));
        }
        madeFolders_.insert_or_assign(folder, std::unordered_set<QByteArray>());
    }
}

int TFZLocalWrite::begin(const QString& target) {
    abandon();
    QString real;
    struct stat st;
    int lstatError = 0;
    // What is no link is looked at in its held folder; a link is followed
    // by its paths.
    const QByteArray name = nameOf(target);
    const int folderFd = name.isEmpty() ? -1 : heldFolder(folderOf(target));
    if (folderFd >= 0) {
        // A folder made for these files holds only what they put there:
        // a name not yet written is free, with no look for it.
        bool free = false;
        if (folderFresh_) free = freshNames_.insert(name).second;
        if (free)
            lstatError = ENOENT;
        else
            lstatError = ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
        real = target;
    }
    if (folderFd < 0 || (!lstatError && S_ISLNK(st.st_mode))) {
        if (const int r = resolveLinks(target, real, st, lstatError)) return r;
    }
    if (refuseDangling_ && real != target && (lstatError == ENOENT || lstatError == ENOTDIR))
        return errDanglingLink;
    const bool exists = lstatError == 0;
    if (exists && refuseExisting_) return errAlreadyExists;
    errno = lstatError;
    if (exists) {
        // Writing replaces the file, so whatever may not be written must be
        // refused here: the rename would otherwise go through.
        if (!S_ISREG(st.st_mode)) return errAccessDenied;
        if (!(st.st_mode & S_IWUSR)) return errAccessDenied;  // read-only attribute
        if (::access(native(real).constData(), W_OK) != 0) return FZCodeForPath(errno, real);
    } else if (errno != ENOENT) {
        return FZCodeForPath(errno, real);
    }
    mode_t mode = exists ? st.st_mode & 07777 : newMode_ >= 0 ? mode_t(newMode_) : 0666 & ~processUmask();
    if (readOnly_ >= 0) mode = readOnly_ ? mode & ~mode_t(S_IWUSR) : mode | S_IWUSR;
    int fd = -1;
    QString newName;
    // A new file made with its bits needs no change unless the mask takes
    // some of them; the descriptor writes whatever the bits say.
    const mode_t made = exists ? 0600 : mode & 0777;
    // A missing folder is told apart only once the create failed: the
    // folder is there for nearly every file written. Any failure in the
    // held folder is met again by the path, which reports it.
    if (folderFd >= 0 && real == target && folderNameless_ && canLinkNameless()) {
        fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, made);
        // Its file system makes no file without a name: the path's create
        // names it from the start, for every file of the folder.
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) folderNameless_ = false;
    }
    if (fd < 0) {
        const bool named = folderFd >= 0 && real == target && !folderNameless_;
        if (const int r = named ? FZCreateUniqueFile(folderOf(real), kNewFilePrefix, QString(), newName, fd,
                                                     false, int(made))
                                : FZCreateNewFile(folderOf(real), kNewFilePrefix, QString(), newName, fd,
                                                  false, int(made)))
            return !exists && !isFolder(folderOf(real)) ? errPathNotFound : r;
    }
    bool modeSet = true;
    if (exists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only the owner's own files keep their owner; that is all the
            // platform allows.
        }
        modeSet = ::fchmod(fd, mode) == 0;
    } else if ((made & processUmask()) != 0 || mode != made || folderFd < 0 || real != target ||
               folderAclDefault_) {
        modeSet = ::fchmod(fd, mode) == 0;
    }
    mode_ = modeSet ? int(mode) : -1;
    fd_ = fd;
    error_ = 0;
    inKernel_ = true;
    replaces_ = exists;
    holeAtEnd_ = false;
    reserved_ = false;
    target_ = real;
    newName_ = newName;
    return 0;
}

int TFZLocalWrite::write(const void* buffer, qint64 count, qint64& done) {
    done = 0;
    if (fd_ < 0) return errInvalidHandle;
    const char* p = static_cast<const char*>(buffer);
    return sparse_ ? writeSparse(p, count, done) : writeBytes(p, count, done);
}

int TFZLocalWrite::writeBytes(const char* p, qint64 count, qint64& done) {
    if (count > 0) holeAtEnd_ = false;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (!error_) error_ = FZCodeFromErrno(errno);
            return FZCodeFromErrno(errno);
        }
        done += n;
    }
    return 0;
}

int TFZLocalWrite::skip(qint64 count) {
    if (::lseek(fd_, off_t(count), SEEK_CUR) < 0) {
        if (!error_) error_ = FZCodeFromErrno(errno);
        return FZCodeFromErrno(errno);
    }
    if (count > 0) holeAtEnd_ = true;
    return 0;
}

namespace {
constexpr qint64 kHoleBlock = 4096;

bool allZero(const char* p, qint64 count) {
    return p[0] == 0 && std::memcmp(p, p + 1, size_t(count - 1)) == 0;
}
}  // namespace

int TFZLocalWrite::writeSparse(const char* p, qint64 count, qint64& done) {
    // A sparse source that comes through buffers: its holes arrive as
    // zeros, and whole blocks of them (as the file's offsets count blocks)
    // are left holes again, as cp does.
    const off_t start = ::lseek(fd_, 0, SEEK_CUR);
    if (start < 0) return writeBytes(p, count, done);
    const auto zeroBlockAt = [&](qint64 i) {
        return (start + i) % kHoleBlock == 0 && count - i >= kHoleBlock &&
               allZero(p + i, kHoleBlock);
    };
    while (done < count) {
        qint64 end = done;
        if (zeroBlockAt(done)) {
            while (end < count && zeroBlockAt(end))
                end += kHoleBlock;
            if (const int r = skip(end - done)) return r;
            done = end;
            continue;
        }
        end = std::min(count, (start + done) / kHoleBlock * kHoleBlock + kHoleBlock - start);
        while (end < count && !zeroBlockAt(end))
            end = std::min(count, end + kHoleBlock);
        qint64 written = 0;
        const int r = writeBytes(p + done, end - done, written);
        done += written;
        if (r) return r;
    }
    return 0;
}

int TFZLocalWrite::copyFrom(int srcFd, qint64 offset, qint64 count, qint64& done, bool& readFailed) {
    done = 0;
    readFailed = false;
    if (fd_ < 0) return errInvalidHandle;
    if (!sparse_) return copyRange(srcFd, offset, count, done, readFailed);
    // Only the source's runs of data are copied; the write position moves
    // past its holes, which stay holes here.
    const qint64 end = offset + count;
    while (done < count) {
        const qint64 at = offset + done;
        off_t data = ::lseek(srcFd, off_t(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // No data from here on: a hole to the end, unless the source
            // ended before it.
            struct stat st;
            if (::fstat(srcFd, &st) == 0 && st.st_size < end) {
                readFailed = true;
                return errEndOfFile;
            }
            data = off_t(end);
        }
        if (data < 0) {
            // The source tells no holes: all of it is data.
            qint64 got = 0;
            const int r = copyRange(srcFd, at, count - done, got, readFailed);
            done += got;
            return r;
        }
        if (data > at) {
            const qint64 hole = std::min<qint64>(data, end) - at;
            if (const int r = skip(hole)) return r;
            done += hole;
            continue;
        }
        const off_t hole = ::lseek(srcFd, off_t(at), SEEK_HOLE);
        const qint64 run = (hole < 0 ? end : std::min<qint64>(hole, end)) - at;
        qint64 got = 0;
        const int r = copyRange(srcFd, at, run, got, readFailed);
        done += got;
        if (r) return r;
    }
    return 0;
}

int TFZLocalWrite::copyRange(int srcFd, qint64 offset, qint64 count, qint64& done,
                             bool& readFailed) {
    done = 0;
    const auto failed = [&](int code, bool reading) {
        readFailed = reading;
        if (!reading && !error_) error_ = code;
        return code;
    };
    if (count > 0) holeAtEnd_ = false;
    // A failure the kernel's copy cannot place on either file is met again
    // by a read and a write, which tell which one failed.
    bool inKernel = inKernel_;
    while (done < count) {
        if (inKernel) {
            loff_t from = loff_t(offset + done);
            const ssize_t n = ::copy_file_range(srcFd, &from, fd_, nullptr, size_t(count - done), 0);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n == 0) return failed(errEndOfFile, true);
            if (errno == EINTR) continue;
            // Files on two file systems, or one that cannot copy by itself:
            // the bytes pass through this process instead.
            inKernel = false;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) inKernel_ = false;
        }
        const qint64 want = std::min<qint64>(count - done, 1 << 20);
        if (copyBufferSize_ < want) {
            copyBuffer_ = std::make_unique_for_overwrite<char[]>(size_t(want));
            copyBufferSize_ = want;
        }
        ssize_t got;
        while ((got = ::pread(srcFd, copyBuffer_.get(), size_t(want), off_t(offset + done))) < 0 && errno == EINTR) {
        }
        if (got < 0) return failed(FZCodeFromErrno(errno), true);
        if (got == 0) return failed(errEndOfFile, true);
        qint64 written = 0;
        const int r = writeBytes(copyBuffer_.get(), got, written);
        done += written;
        if (r) return failed(r, false);
    }
    return 0;
}

void TFZLocalWrite::reserve(qint64 size) {
    if (fd_ < 0 || size <= 0 || sparse_) return;
    // Only where the kernel copies byte by byte: a file system that shares
    // the source's blocks instead (a reflink) would take the space for
    // nothing.
    struct statfs fs;
    if (::fstatfs(fd_, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC) return;
    // Even a failed reservation may have taken part of the space.
    reserved_ = true;
    reservedSize_ = size;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0) {
        // The writes find their space as they go.
    }
}

int TFZLocalWrite::seek(qint64 position) {
    if (fd_ < 0) return errInvalidHandle;
    if (position < 0) return errInvalidParameter;
    if (::lseek(fd_, off_t(position), SEEK_SET) < 0) return FZCodeFromErrno(errno);
    return 0;
}

int TFZLocalWrite::restart(qint64 position) {
    if (fd_ < 0) return errInvalidHandle;
    if (position < 0) return errInvalidParameter;
    if (::ftruncate(fd_, off_t(position)) != 0 || ::lseek(fd_, off_t(position), SEEK_SET) < 0)
        return FZCodeFromErrno(errno);
    error_ = 0;
    holeAtEnd_ = false;
    return 0;
}

int TFZLocalWrite::finishContent(bool keepPartial) {
    int result = keepPartial ? 0 : error_;
    // A hole at the end moved the position only: the size follows it.
    if (holeAtEnd_) {
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fd_, end) != 0) {
            if (!result) result = FZCodeFromErrno(errno);
        }
        holeAtEnd_ = false;
    }
    // Space reserved beyond the file's end (a kept part, a source that
    // ended short) is not the file's.
    if (reserved_) {
        struct stat st;
        if (::fstat(fd_, &st) == 0 && st.st_size < reservedSize_ && ::ftruncate(fd_, st.st_size) != 0) {
            // The file is whole either way; only its space stays taken.
        }
    }
    return result;
}

int TFZLocalWrite::applyTimes() {
    int result = 0;
    if (timesSet_) {
        const timespec times[2] = {FZTimespecOf(accessTime_), FZTimespecOf(writeTime_)};
        if (::futimens(fd_, times) != 0) result = FZCodeFromErrno(errno);
    }
    timesSet_ = false;
    return result;
}

int TFZLocalWrite::complete(bool keepPartial) {
    if (fd_ < 0) return errInvalidHandle;
    if (completed_) return 0;
    int result = finishContent(keepPartial);
    if (!result && ownRecord_) {
        if (replaces_ &&
            ::sync_file_range(fd_, 0, 0,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
            errno != EINVAL)
            result = FZCodeFromErrno(errno);
    } else if (!result && (flushNew_ || replaces_)) {
        if (const int err = config::FlushBeforeRename(fd_)) result = FZCodeFromErrno(err);
    }
    if (!result)
        result = applyTimes();
    else
        timesSet_ = false;
    completed_ = !result;
    return result;
}

namespace {

// Gives the complete file fd the name target and closes it; a file that
// failed (result not 0) is closed and its names go. newName is a name it
// has already (it was made with one); it is cleared. With replaced, the
// file it replaces is handed back open (or -1), so that its release, which
// frees its blocks, happens where its caller closes it.
int nameFile(int fd, const QString& target, QString& newName, bool replaces, bool flushed, int result,
             int* replaced = nullptr) {
    // A file without a name can only be linked while it is open; it gets
    // its name after the last write, so a crash before leaves nothing. One
    // that replaces none is linked under its own name at once; should a
    // file have come there meanwhile, it is replaced as any other, on the
    // disk before its rename.
    bool named = false;
    if (!result && newName.isEmpty() && !replaces) {
        // The descriptor itself where the kernel lets its opener link it,
        // else its /proc link. By the path, not the held folder: the file
        // gets the name its caller reports, or an error, also when the
        // folder was moved away while the file was written.
        const QByteArray where = native(target);
        bool taken = false;
        bool refused = false;
        if (linksDescriptors.load(std::memory_order_relaxed)) {
            named = ::linkat(fd, "", AT_FDCWD, where.constData(), AT_EMPTY_PATH) == 0;
            taken = !named && errno == EEXIST;
            refused = !named && errno == ENOENT;
        }
        if (!named && !taken) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            named = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, where.constData(),
                             AT_SYMLINK_FOLLOW) == 0;
            // Only a name the /proc link could take shows that the
            // descriptor's own link lacked the privilege, not the folder.
            if (named && refused) linksDescriptors.store(false, std::memory_order_relaxed);
        }
        // A name it did not take goes by a rename, which may replace a file.
        if (!named && !flushed) {
            if (const int err = config::FlushBeforeRename(fd)) result = FZCodeFromErrno(err);
        }
    }
    if (!result && !named && newName.isEmpty()) {
        result = FZNameNewFile(fd, folderOf(target), kNewFilePrefix, QString(), newName);
        if (!result) FZReplaceStepDone(rsTempNamed);
    }
    // The temporary name stays locked until the rename took it: the sweep
    // of names that killed runs left passes it by.
    const int lockFd = !result && !named ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    // Some file systems (NFS) report failed writes only at close.
    if (::close(fd) != 0 && !result && errno != EINTR) result = FZCodeFromErrno(errno);
    if (!result && !named) {
        const QByteArray to = native(target);
        int old = replaced ? ::open(to.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (::rename(native(newName).constData(), to.constData()) != 0) {
            result = FZCodeForPath(errno, target);
        } else {
            FZReplaceStepDone(rsRenamed);
            if (replaced) *replaced = std::exchange(old, -1);
        }
        if (old >= 0) ::close(old);
    }
    if (lockFd >= 0) ::close(lockFd);
    // A close that failed takes the name back: incomplete content never
    // keeps one.
    if (result && named) ::unlink(native(target).constData());
    if (result && !newName.isEmpty()) ::unlink(native(newName).constData());
    newName.clear();
    return result;
}

}  // namespace

int TFZLocalWrite::commit(bool keepPartial) {
    if (fd_ < 0) return errInvalidHandle;
    int result = complete(keepPartial);
    // An own record is never flushed; see setOwnRecord.
    const bool flushed = ownRecord_ || flushNew_ || replaces_;
    result = nameFile(std::exchange(fd_, -1), target_, newName_, replaces_, flushed, result);
    committedMode_ = result ? -1 : mode_;
    target_.clear();
    error_ = 0;
    completed_ = false;
    return result;
}

int TFZLocalWrite::hold(TFZHeldFile& held, bool nameLater) {
    held.drop();
    if (fd_ < 0) return errInvalidHandle;
    const bool flush = flushesBeforeNaming();
    if (completed_ || ownRecord_ || (!flush && !nameLater)) return commit();
    int result = finishContent(false);
    // The disk starts on the file now, while the next ones are written; its
    // flush then finds the data on its way. Only a hint: the flush tells
    // what failed.
    if (!result && flush) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!result)
        result = applyTimes();
    else
        timesSet_ = false;
    if (result) {
        abandon();
        return result;
    }
    held.fd_ = std::exchange(fd_, -1);
    held.target_ = std::exchange(target_, QString());
    held.newName_ = std::exchange(newName_, QString());
    held.replaces_ = replaces_;
    held.mode_ = mode_;
    held.flush_ = flush;
    committedMode_ = -1;
    error_ = 0;
    completed_ = false;
    return 0;
}

TFZHeldFile& TFZHeldFile::operator=(TFZHeldFile&& other) noexcept {
    if (this != &other) {
        drop();
        fd_ = std::exchange(other.fd_, -1);
        target_ = std::exchange(other.target_, QString());
        newName_ = std::exchange(other.newName_, QString());
        replaces_ = other.replaces_;
        mode_ = other.mode_;
        flush_ = other.flush_;
    }
    return *this;
}

int TFZHeldFile::setAttributes(quint32 attributes) {
    if (fd_ < 0) return errInvalidHandle;
    mode_t mode = mode_t(mode_);
    if (mode_ < 0) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return errSetAttributes;
        mode = st.st_mode & 07777;
    }
    const mode_t wanted = (attributes & FZAttrReadOnly) ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
    if (wanted == mode) return 0;
    if (::fchmod(fd_, wanted) != 0) return errSetAttributes;
    mode_ = int(wanted);
    return 0;
}

void TFZHeldFile::drop() {
    // The name goes while the descriptor still holds its lock.
    if (!newName_.isEmpty()) ::unlink(native(newName_).constData());
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    newName_.clear();
    target_.clear();
}

void FZNameHeldFiles(std::vector<TFZHeldFile>& files, std::vector<int>& results, config::TDiskWaiters& waiters) {
    results.assign(files.size(), 0);
    std::vector<int> fds;
    std::vector<size_t> flushing;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].held())
            results[i] = errInvalidHandle;
        else if (files[i].flush_) {
            fds.push_back(files[i].fd_);
            flushing.push_back(i);
        }
    }
    std::vector<int> errors;
    config::FlushBeforeRenames(fds, errors, waiters);
    for (size_t k = 0; k < flushing.size(); ++k)
        if (errors[k]) results[flushing[k]] = FZCodeFromErrno(errors[k]);
    // Each replaced file is let go once all are named: its release frees
    // its blocks (and may have the disk discard them), which the renames
    // need not wait for one by one.
    std::vector<int> replaced(files.size(), -1);
    for (size_t i = 0; i < files.size(); ++i) {
        TFZHeldFile& f = files[i];
        if (!f.held()) continue;
        results[i] = nameFile(std::exchange(f.fd_, -1), f.target_, f.newName_, f.replaces_, f.flush_, results[i],
                              &replaced[i]);
        f.target_.clear();
    }
    waiters.Run(replaced.size(), [&](size_t i) {
        if (replaced[i] >= 0) ::close(replaced[i]);
    });
}

int FZNameHeldFile(TFZHeldFile& file) {
    if (!file.held()) return errInvalidHandle;
    int result = 0;
    if (file.flush_) {
        if (const int err = config::FlushBeforeRename(file.fd_)) result = FZCodeFromErrno(err);
    }
    // A file that waits for nothing is named as commit() names it: flushed
    // only should its name have to come by a rename.
    result = nameFile(std::exchange(file.fd_, -1), file.target_, file.newName_, file.replaces_, file.flush_, result);
    file.target_.clear();
    return result;
}

void TFZLocalWrite::abandon() {
    // The name goes while the descriptor still holds its lock.
    if (!newName_.isEmpty()) ::unlink(native(newName_).constData());
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    newName_.clear();
    target_.clear();
    error_ = 0;
    timesSet_ = false;
    completed_ = false;
}

int FZMakeLocalFolders(const QString& localPath, const QString& root, QStringList* made) {
    // Nearly always only the last folder is missing: one mkdir makes it.
    // Any failure takes the walk below, which tells the reason as before.
    const qsizetype end = localPath.lastIndexOf(QLatin1Char('/'));
    if (end > root.size()) {
        int err = ::mkdir(native(localPath.left(end)).constData(), 0777) == 0 ? 0 : errno;
        if (!err) {
            if (made) made->append(localPath.left(end));
            return 0;
        }
        // Deep in a tree still to be made (a folder's subfolders copied
        // before its files): each folder found without its parent tries
        // the parent, and from the first one made the rest follow down.
        QStringList missing{localPath.left(end)};
        while (err == ENOENT) {
            const qsizetype up = missing.last().lastIndexOf(QLatin1Char('/'));
            if (up <= root.size()) break;
            missing.append(missing.last().left(up));
            if (::mkdir(native(missing.last()).constData(), 0777) != 0) {
                err = errno;
                continue;
            }
            if (made) made->append(missing.last());
            missing.removeLast();
            while (!missing.isEmpty() && ::mkdir(native(missing.last()).constData(), 0777) == 0) {
                if (made) made->append(missing.last());
                missing.removeLast();
            }
            if (missing.isEmpty()) return 0;
            break;
        }
    }
    struct stat st;
    if (::stat(native(root).constData(), &st) != 0) return FZCodeForPath(errno, root);
    if (!S_ISDIR(st.st_mode)) return errPathNotFound;
    const qsizetype last = localPath.lastIndexOf(QLatin1Char('/'));
    qsizetype from = root.size();
    while (from <= last) {
        const qsizetype slash = localPath.indexOf(QLatin1Char('/'), from);
        if (slash < 0) break;
        from = slash + 1;
        if (slash == 0) continue;
        const QString folder = localPath.left(slash);
        if (isFolder(folder)) continue;
        if (::mkdir(native(folder).constData(), 0777) != 0)
            return errno == EEXIST ? errAlreadyExists : FZCodeForPath(errno, folder);
        if (made) made->append(folder);
    }
    return 0;
}

int FZCreateUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                       QString& name, int& fd, bool readable, int mode) {
    // A name of the new-file prefix gets its mark once the file, and so its
    // inode, exists: it is made under a name no sweep takes ("-" for the
    // mark) and renamed to its own.
    const bool marked = prefix == kNewFilePrefix;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString random = randomPart();
        const QString candidate = uniqueCandidate(
            folder, prefix, marked ? suffix + QLatin1Char('-') : suffix, random, nullptr);
        const int f = ::open(native(candidate).constData(),
                             (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        if (f < 0) {
            if (errno != EEXIST) return FZCodeForPath(errno, candidate);
            continue;
        }
        if (!lockOwnName(f, candidate)) {
            // A sweep took the name before the lock: another one.
            ::close(f);
            continue;
        }
        struct stat st;
        if (!marked || ::fstat(f, &st) != 0) {
            name = candidate;
            fd = f;
            return 0;
        }
        const QString own = uniqueCandidate(folder, prefix, suffix, random, &st);
        const QByteArray from = native(candidate), to = native(own);
        bool taken = false;
        const int renamed =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (renamed == 0) {
            name = own;
        } else if (errno == EEXIST) {
            taken = true;
        } else if (::link(from.constData(), to.constData()) == 0) {
            // A file system without that rename (NFS, SMB) links and unlinks.
            ::unlink(from.constData());
            name = own;
        } else if (errno == EEXIST) {
            taken = true;
        } else {
            // Neither: the file keeps the name no sweep takes, and should a
            // killed run leave it, it stays.
            name = candidate;
        }
        if (taken) {
            ::unlink(from.constData());
            ::close(f);
            continue;
        }
        fd = f;
        return 0;
    }
    return errFileExists;
}

int FZCreateNewFile(const QString& folder, const QString& prefix, const QString& suffix,
                    QString& name, int& fd, bool readable, int mode) {
    name.clear();
    // NFS and SMB mounts, and FUSE file systems whose server lacks it, refuse
    // a file without a name (EOPNOTSUPP; kernels before 3.11 say EISDIR).
    // There the file is named from the start, as QSaveFile does, and a crash
    // in the middle of a write leaves it behind until the next write into
    // the folder. Any other failure meets the named create again, which
    // reports it with the name it tried. Without /proc the file could not be
    // linked later.
    if (canLinkNameless()) {
        const int f = ::open(native(folder).constData(),
                             O_TMPFILE | (readable ? O_RDWR : O_WRONLY) | O_CLOEXEC, mode_t(mode));
        if (f >= 0) {
            fd = f;
            return 0;
        }
    }
    return FZCreateUniqueFile(folder, prefix, suffix, name, fd, readable, mode);
}

int FZNameNewFile(int fd, const QString& folder, const QString& prefix, const QString& suffix,
                  QString& name) {
    if (!name.isEmpty()) return 0;
    // Locked before it has a name, so no sweep ever takes it.
    lockDescriptor(fd);
    struct stat st;
    const bool marked = prefix == kNewFilePrefix;
    if (marked && ::fstat(fd, &st) != 0) return FZCodeFromErrno(errno);
    // Linking the descriptor itself needs a privilege; its /proc link does not.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate =
            uniqueCandidate(folder, prefix, suffix, randomPart(), marked ? &st : nullptr);
        const QByteArray target = native(candidate);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW)) {
            if (errno != EEXIST) return FZCodeForPath(errno, candidate);
            continue;
        }
        name = candidate;
        return 0;
    }
    return errFileExists;
}

int FZWriteAll(int fd, const char* data, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, data + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FZCodeFromErrno(errno);
        done += n;
    }
    return 0;
}

QString FZSystemTempFolder() {
    static std::mutex mutex;
    static QString folder;
    static std::unique_ptr<QTemporaryDir> fallback;
    std::lock_guard lock(mutex);
    if (!folder.isEmpty()) return folder;
    const passwd* pw = ::getpwuid(::geteuid());
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString candidate = QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                              QLatin1String("/tandex-") + user;
    ::mkdir(native(candidate).constData(), 0700);
    struct stat st;
    // Someone else's folder, or a link planted under our name, would let
    // another user read or swap our temporary files.
    if (::lstat(native(candidate).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && ::chmod(native(candidate).constData(), 0700) == 0) {
        folder = candidate + QLatin1Char('/');
    } else {
        fallback = std::make_unique<QTemporaryDir>(
            QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
            QLatin1String("/tandex-XXXXXX"));
        folder =
            fallback->isValid() ? fallback->path() + QLatin1Char('/') : QStringLiteral("/tmp/");
    }
    return folder;
}

}  // namespace tandex::access
