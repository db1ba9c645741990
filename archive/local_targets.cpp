/*
 * Turns stored member names into relative paths under an extraction folder and puts extracted
 * files and links in place so that a target is only ever replaced by finished data. TReplacingFile
 * creates a new file in the target's own folder, following a link to the file it names, and Commit
 * must come after all writes: it flushes, names the file, sets its mode and renames it over the
 * target. If Commit never completes, the destructor closes the stream and removes any named
 * temporary. Links are made under a random name beside the target and renamed into place the same
 * way.
 */
#include "archive/local_targets.h"

#include "archive/archive_utils.h"
#include "config/file_flush.h"
#include "config/local_names.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandex::archive {

// Any control character rejects the whole name. Empty, "." and ".." parts are dropped rather than
// resolved, so "a//./../b/" gives "a/b", "x/../y" gives "x/y", and "/../" leaves no parts and
// gives nullopt.
std::optional<QString> MemberRelativePath(const QString& storedName) {
    for (const QChar c : storedName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return std::nullopt;
    QStringList parts;
    qsizetype start = 0;
    // i runs up to size inclusive so that the end of the string closes the last part just as a '/'
    // would.
    for (qsizetype i = 0; i <= storedName.size(); ++i) {
        if (i < storedName.size() && storedName[i] != u'/') continue;
        const QString part = storedName.mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == u"." || part == u"..") continue;
        parts.append(part);
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(u'/');
}

std::optional<QString> MemberTargetPath(const QString& folder, const QString& storedName) {
    const std::optional<QString> relative = MemberRelativePath(storedName);
    if (!relative) return std::nullopt;
    return AppendBackslash(folder) + *relative;
}

namespace {

QByteArray native(const QString& name) {
    return config::LocalNameFromText(name);
}

// Read, never set: setting the mask to learn it would race with other
// threads creating files. Read once: the program never changes its mask,
// and an extraction of thousands of new files should not read /proc for
// each of them.
mode_t readUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    // Used when /proc cannot be opened or has no Umask line; the value after "Umask:" is read as
    // octal.
    return 022;
}

mode_t processUmask() {
    // Function-local static, so /proc is read only on the first call.
    static const mode_t mask = readUmask();
    return mask;
}

}  // namespace

TReplacingFile::TReplacingFile(const QString& target) : target_(target) {
    const QString linked = config::LocalLinkTarget(target);
    if (!linked.isEmpty()) target_ = linked;
    folder_ = QFileInfo(target_).absolutePath();
    // A new file anywhere else could not be renamed over the target; the
    // system's temporary folder stands in for a folder that is missing.
    const bool folder = config::LocalIsFolder(folder_);
    const int fd = folder ? CreateNewFileIn(folder_, temporary_) : -1;
    if (fd < 0) throw CannotCreateFile(target_, folder ? errno : ENOTDIR);
    stream_ = std::make_unique<FileStream>(fd, temporary_.isEmpty() ? target_ : temporary_);
}

TReplacingFile::~TReplacingFile() {
    stream_.reset();
    // The stream is closed before the unlink; a temporary is removed only if it was named and
    // Commit did not finish.
    if (!committed_ && !temporary_.isEmpty()) ::unlink(native(temporary_).constData());
}

void TReplacingFile::Commit() {
    struct stat st {};
    // Whether the target exists decides whether its mode bits are kept or fresh ones are derived.
    const bool replaces = ::stat(native(target_).constData(), &st) == 0;
    // A file that takes another's place is on the disk before it does.
    if (replaces) {
        if (const int err = config::FlushBeforeRename(stream_->Handle()))
            throw StreamIoError(QStringLiteral("Cannot write file \"") + target_ + u'"',
                                ResultCodeOfErrno(err));
    }
    // The new file gets its name only now that it is complete.
    if (!NameNewFile(stream_->Handle(), folder_, temporary_))
        throw StreamIoError(QStringLiteral("Cannot create file \"") + target_ + u'"', ResultCodeOfErrno(errno));
    stream_.reset();
    // A new file with a umask of 022 gets 0666 & ~022 = 0644.
    const mode_t mode = replaces ? st.st_mode & 07777 : 0666 & ~processUmask();
    ::chmod(native(temporary_).constData(), mode);
    // Both names are in the same folder, so rename swaps the target in a single step.
    if (::rename(native(temporary_).constData(), native(target_).constData()) != 0)
        throw StreamIoError(QStringLiteral("Cannot rename \"") + temporary_ + u'"',
                            ResultCodeOfErrno(errno));
    committed_ = true;
}

void CreateSymbolicLink(const QString& target, const QString& linkText, int64_t unixSeconds,
                        int32_t nanoseconds) {
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray text = native(linkText);
    const QString failure = QStringLiteral("Cannot create link \"") + target + u'"';
    if (text.isEmpty()) throw FileCreateError(failure);
    QString temporary;
    // A name already taken leads to a new random base-36 name, up to 17 tries in all; any other
    // error fails at once.
    for (int attempt = 0;; ++attempt) {
        temporary = folder + QStringLiteral("/.tdx-link-") +
                    QString::number(QRandomGenerator::global()->generate64(), 36);
        if (::symlink(text.constData(), native(temporary).constData()) == 0) break;
        if (errno != EEXIST || attempt >= 16) throw FileCreateError(failure);
    }
    // AT_SYMLINK_NOFOLLOW sets the times of the link itself, not of what it points to.
    const struct timespec times[2] = {{unixSeconds, nanoseconds}, {unixSeconds, nanoseconds}};
    ::utimensat(AT_FDCWD, native(temporary).constData(), times, AT_SYMLINK_NOFOLLOW);
    if (::rename(native(temporary).constData(), native(target).constData()) != 0) {
        // errno is saved first because the unlink below may overwrite it.
        const int error = errno;
        ::unlink(native(temporary).constData());
        throw StreamIoError(failure, ResultCodeOfErrno(error));
    }
}

bool SetFileModTime(const QString& name, int64_t unixSeconds, int32_t nanoseconds) {
    // UTIME_OMIT leaves the access time as it is; flags 0 follows links, so a link's target gets
    // the time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {unixSeconds, nanoseconds}};
    return ::utimensat(AT_FDCWD, native(name).constData(), times, 0) == 0;
}

}  // namespace tandex::archive
