/*
 * Provides the platform layer of the archive code on POSIX. It covers dates held as a day count
 * plus a fraction of a day, path helpers that treat "/" as the separator, a wildcard folder
 * search, temporary files, Windows-style attributes mapped onto Unix modes, and CRC-32. Temporary
 * names carry the prefix "VMS", the process id and "-", which RemoveStaleTempFiles parses back to
 * find files of processes that are gone. A task set with SetBeforeFirstTempName runs once, under a
 * lock, before the next such name is made. The CRC tables are computed at compile time and shared
 * by all the CRC functions.
 */
#include "archive/archive_utils.h"

#include "config/local_names.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace tandex::archive {

namespace {

QByteArray nativeName(const QString& name) {
    return config::LocalNameFromText(name);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) {
    // Shifts the year to start in March, so a leap day falls at its end. For 1970-01-01: y is
    // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    // Floor division for negative years, so eras before year 0 still count down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    // The inverse of daysFromCivil: day 0 gives 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool validDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Years 1 to 9999 only. February has 29 days in years divisible by 4, except centuries not
    // divisible by 400, so 2000 has one and 1900 does not.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool isDirectory(const QString& path) {
    struct stat st {};
    // Follows links: a link to a folder counts as a folder.
    return ::stat(nativeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const QString& path) {
    struct stat st {};
    // Uses lstat, so a dangling link still exists.
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

QString upperAscii(QString s) {
    // Only a to z change. The wildcard search applies this to both names and pattern, so its
    // matching ignores case for ASCII letters only.
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return s;
}

// The Windows attribute word of a directory entry as Linux shows it.
int32_t attributesOf(const QString& fileName, const struct stat& st) {
    // Folders get faDirectory, and files and links get faArchive; other entry types get neither.
    // Read-only means the owner lacks write permission, and a leading dot marks a name as hidden.
    int32_t attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        attr |= faArchive;
    if (!(st.st_mode & S_IWUSR)) attr |= faReadOnly;
    if (fileName.startsWith(u'.')) attr |= faHidden;
    return attr;
}

// An entry is searched only when its hidden, system and folder bits are all
// among the wanted attributes; plain files always are.
bool attributesWanted(int32_t entryAttr, int32_t wanted) {
    // Example: a hidden entry with wanted 0 gives faHidden & ~0, which is nonzero, so the entry is
    // skipped. faReadOnly and faArchive never decide.
    return (entryAttr & ~wanted & (faHidden | faSysFile | faDirectory)) == 0;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Sorted entries of a folder (without "." and ".."), with their lstat data;
// links stay links.
std::vector<std::pair<QString, struct stat>> listFolder(const QString& folder) {
    std::vector<std::pair<QString, struct stat>> out;
    // An empty folder name means the current folder; a folder that cannot be opened gives an empty
    // list.
    const QByteArray native = nativeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(native.constData()));
    if (!dir) return out;
    // fstatat against the open folder's descriptor reads each entry without joining paths.
    const int dfd = ::dirfd(dir.get());
    while (dirent* e = ::readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        // An entry that vanishes or cannot be examined between readdir and fstatat is left out.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        out.emplace_back(config::LocalNameToText(e->d_name), st);
    }
    // QString order compares UTF-16 units, so upper-case names sort before lower-case ones.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

constexpr auto kCrcTables = [] {
    // Table 0 holds the reflected CRC-32 of each byte value. Table k gives the CRC of the same
    // byte followed by k zero bytes, each row derived from the row before.
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k)
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
}();

}  // namespace

// Date-time type --------------------------------------------------------------

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       TDateTime& out) {
    // Rejects a second of 60 and any invalid date; out is then left unchanged.
    if (!validDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;
    // Example: 1970-01-02 12:00:00 gives 1 + kUnixEpochDate + 43200 / 86400, one and a half days
    // past kUnixEpochDate.
    out = static_cast<double>(daysFromCivil(year, month, day)) + kUnixEpochDate +
          (hour * 3600 + minute * 60 + second) / 86400.0;
    return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    TDateTimeParts p;
    // floor keeps the fraction non-negative, so a value below a whole day belongs to the earlier
    // day.
    const double days = std::floor(value);
    int64_t ms = std::llround((value - days) * 86400000.0);
    // Rounding to milliseconds can reach 86400000 just before midnight. The clamp keeps it at the
    // end of the same day instead of rolling over.
    ms = std::clamp<int64_t>(ms, 0, 86399999);
    civilFromDays(static_cast<int64_t>(days) - static_cast<int64_t>(kUnixEpochDate), p.Year,
                  p.Month, p.Day);
    // Milliseconds are dropped, not rounded.
    const int64_t secs = ms / 1000;
    p.Hour = static_cast<int>(secs / 3600);
    p.Minute = static_cast<int>(secs / 60 % 60);
    p.Second = static_cast<int>(secs % 60);
    return p;
}

// Paths -----------------------------------------------------------------------

QString AppendBackslash(const QString& path) {
    // An empty path stays empty, so it never turns into the root folder.
    if (path.isEmpty() || path.endsWith(u'/')) return path;
    return path + u'/';
}

TPathKind PathKind(const QString& name) {
    // A leading "/" or "\", or an ASCII letter followed by a colon such as "C:", counts as
    // absolute. "a/b" is relative and "a" has no path.
    if (name.startsWith(u'/') || name.startsWith(u'\\') ||
        (name.size() >= 2 && name[1] == u':' && name[0].unicode() < 0x80 && name[0].isLetter()))
        return TPathKind::AbsolutePath;
    if (name.contains(u'/') || name.contains(u'\\')) return TPathKind::RelativePath;
    return TPathKind::NoPath;
}

// n counts from 1. With fewer than n slashes, or n ≤ 0, the result is the length of path.
qsizetype NthBackslashPos(const QString& path, int n) {
    int seen = 0;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == u'/' && ++seen == n) return i;
    return path.size();
}

// Splits at the last "/": Name is what follows, Path the rest with its trailing slash. For
// "//host/share/dir/f" the fourth slash, at index 12, ends Drive "//host/share", and Path is
// "dir/". Without any slash, Name is the whole spec.
TFileSpecParts SplitFileSpec(const QString& spec) {
    TFileSpecParts parts;
    const qsizetype last = spec.lastIndexOf(u'/');
    parts.Name = spec.mid(last + 1);
    const QString folder = spec.left(last + 1);
    if (folder.startsWith(QStringLiteral("//"))) {
        const qsizetype fourth = NthBackslashPos(folder, 4);
        parts.Drive = folder.left(fourth);
        parts.Path = folder.mid(fourth + 1);
    } else {
        parts.Path = folder;
    }
    return parts;
}

QStringList SplitFolders(const QString& path) {
    // Empty parts are dropped, so "/a//b/" gives a and b, and a leading slash is lost.
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString StripDrive(const QString& name) {
    // Removes only a share prefix together with the slash after it; a plain absolute path keeps
    // its leading "/".
    const TFileSpecParts parts = SplitFileSpec(name);
    return parts.Path + parts.Name;
}

QString StripLeadingDotDots(const QString& name) {
    qsizetype at = 0;
    // Only leading "../" or "..\" steps go: "../../a" gives "a", while "a/../b" and a bare ".."
    // stay as they are.
    while (name.size() - at >= 3 && name[at] == u'.' && name[at + 1] == u'.' &&
           (name[at + 2] == u'/' || name[at + 2] == u'\\'))
        at += 3;
    return name.mid(at);
}

QString StripCurrentFolderPrefix(const QString& name) {
    qsizetype at = 0;
    // Strips each leading "./" together with the slashes after it, so "././/x" gives "x". A name
    // made only of such steps, ending in "." or "./", gives an empty string.
    for (;;) {
        if (name.size() - at == 1 && name[at] == u'.') return QString();
        if (name.size() - at < 2 || name[at] != u'.' || name[at + 1] != u'/') break;
        at += 2;
        while (at < name.size() && name[at] == u'/')
            ++at;
    }
    return at == 0 ? name : name.mid(at);
}

namespace {

// A "." or ".." step: the part of a name from at up to the next "/".
bool dotStep(const QString& name, qsizetype at) {
    // Only runs of one or two dots that end at "/" or at the end count; "..." and ".x" are
    // ordinary names.
    qsizetype end = at;
    while (end < name.size() && name[end] == u'.')
        ++end;
    return end > at && end - at <= 2 && (end == name.size() || name[end] == u'/');
}

}  // namespace

QString MemberPathOf(const QString& name) {
    // Most names need nothing: the common case costs one scan, no copy.
    bool clean = !name.startsWith(u'/');
    // The leading-slash check comes first, so a "/" at index 0 never reads name[-1]. A name is
    // clean when it has no leading slash, no doubled slash and no "." or ".." step.
    for (qsizetype i = 0; clean && i < name.size(); ++i) {
        if (name[i] == u'/')
            clean = name[i - 1] != u'/';
        else if (name[i] == u'.' && (i == 0 || name[i - 1] == u'/'))
            clean = !dotStep(name, i);
    }
    if (clean) return name;
    // Rebuilds from the non-empty parts, dropping "." and ".." steps rather than resolving them.
    // "/a/./b/../c/" gives "a/b/c/", "a/../b" gives "a/b", and "." gives an empty string.
    QString path;
    path.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != u'/') continue;
        const QStringView part = QStringView(name).mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == u"." || part == u"..") continue;
        path += part;
        path += u'/';
    }
    // The separator behind the last step stays only where the name had one.
    if (!path.isEmpty() && !name.endsWith(u'/')) path.chop(1);
    return path;
}

bool HasDotDotStep(const QString& name) {
    // Finds ".." only as a whole step between slashes or the ends. "a/../b" and ".." are found,
    // "a..b" and "..." are not, and "\" does not count as a separator here.
    for (qsizetype at = name.indexOf(QStringLiteral("..")); at >= 0; at = name.indexOf(QStringLiteral(".."), at + 1))
        if ((at == 0 || name[at - 1] == u'/') && (at + 2 == name.size() || name[at + 2] == u'/')) return true;
    return false;
}

void ToBackslashes(QString& path) {
    path.replace(u'/', u'\\');
}

void ToForwardSlashes(QString& path) {
    path.replace(u'\\', u'/');
}

// Rebuilds the name step by step, checking that every folder exists as a folder; a relative name
// stays relative and an absolute or share name keeps its root. A missing folder raises
// EArcException "Path not found". A missing file, or one that is a folder, raises
// EArcFileNotFound.
QString ToShortPathName(const QString& name) {
    const TFileSpecParts parts = SplitFileSpec(name);
    QString result = parts.Drive;
    if (!parts.Drive.isEmpty() || name.startsWith(u'/')) result += u'/';
    for (const QString& folder : SplitFolders(parts.Path)) {
        if (!isDirectory(result + folder)) throw EArcException(QStringLiteral("Path not found"));
        result += folder + u'/';
    }
    // The file itself: a folder of that name is no file.
    if (parts.Name.isEmpty() || !exists(result + parts.Name) || isDirectory(result + parts.Name))
        throw EArcFileNotFound();
    return result + parts.Name;
}

bool CreateFolderPath(const QString& path) {
    // An empty path fails at once and an existing folder succeeds at once.
    if (path.isEmpty() || isDirectory(path)) return !path.isEmpty();
    // A share's host and share name are not folders we could make.
    int n = path.startsWith(QStringLiteral("//")) ? 5 : path.startsWith(u'/') ? 2 : 1;
    for (;; ++n) {
        const qsizetype pos = NthBackslashPos(path, n);
        const QString prefix = path.left(pos);
        if (!prefix.isEmpty() && !isDirectory(prefix))
            ::mkdir(nativeName(prefix).constData(), 0777);
        if (pos >= path.size()) break;
    }
    return isDirectory(path);
}

// Files, drives and temporary files -------------------------------------------

void FindMatchingFiles(const QString& mask, int32_t attributes, QStringList& list, bool recurse) {
    const qsizetype last = mask.lastIndexOf(u'/');
    const QString namePart = mask.mid(last + 1);
    // The pattern is upper-cased like each name, so matching ignores ASCII case.
    const QString pattern = upperAscii(namePart);
    // The folders still to search, the next one last: each folder's matches
    // come before those of its subfolders, in name order, as a recursion
    // would list them; a list of its own, so that a tree as deep as the
    // file system allows costs heap, never stack.
    std::vector<QString> pending{mask.left(last + 1)};
    while (!pending.empty()) {
        const QString folder = std::move(pending.back());
        pending.pop_back();
        const auto entries = listFolder(folder);
        for (const auto& [name, st] : entries) {
            const int32_t attr = attributesOf(name, st);
            if (!attributesWanted(attr, attributes)) continue;
            // Matched folders get a trailing "/". Results are appended to list, which is not
            // cleared first.
            if (MatchWildcard(upperAscii(name), 1, pattern, 1))
                list.append(folder + name + (S_ISDIR(st.st_mode) ? QStringLiteral("/") : QString()));
        }
        // Without recursion, only the mask's own folder is searched.
        if (!recurse) return;
        const QString base = folder.isEmpty() ? QString() : AppendBackslash(folder);
        const size_t below = pending.size();
        for (const auto& [name, st] : entries) {
            // lstat data: a link to a folder is not a folder here, so a link
            // back up the tree cannot make the walk loop.
            if (S_ISDIR(st.st_mode) && attributesWanted(attributesOf(name, st), attributes | faDirectory))
                pending.push_back(base + name + u'/');
        }
        // Subfolders were pushed in name order; reversing them puts the first name on top, so it
        // is searched next. Hidden or system folders are entered only when their bits are wanted.
        std::reverse(pending.begin() + std::ptrdiff_t(below), pending.end());
    }
}

bool MatchWildcard(const QString& text, qsizetype textPos, const QString& pattern,
                   qsizetype patternPos) {
    // Positions count from 1. An empty text matches only an empty pattern, and "*" or "*.*" at the
    // start matches any other text, even one with no dot.
    if (text.isEmpty()) return pattern.isEmpty();
    if (patternPos == 1 && (pattern == QStringLiteral("*.*") || pattern == QStringLiteral("*")))
        return true;
    // An empty pattern matches only when textPos already lies past the end.
    if (pattern.isEmpty()) return textPos == text.size() + 1;
    // One remembered star is enough: a later star can always absorb what an
    // earlier one would, so retrying only the last star finds every match
    // the full search would, without its exponential cost.
    const qsizetype tlen = text.size(), plen = pattern.size();
    qsizetype t = std::max<qsizetype>(textPos - 1, 0), p = std::max<qsizetype>(patternPos - 1, 0);
    qsizetype starP = -1, starT = 0;
    for (;;) {
        if (p < plen && pattern[p] == u'*') {
            // A star at the end of the pattern accepts whatever text remains.
            if (p == plen - 1) return true;
            starP = p++;
            starT = t;
            continue;
        }
        if (t >= tlen && p >= plen) return true;
        if (p < plen && t < tlen && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
            continue;
        }
        // On a mismatch the last star takes one more character and matching resumes after it.
        // Example: "ABCBD" against "A*BD" fails at C, retries the star over "B" and then "BC", and
        // matches with the star covering "BC".
        if (starP >= 0 && starT < tlen) {
            t = ++starT;
            p = starP + 1;
            continue;
        }
        return false;
    }
}

namespace {

struct BeforeFirstTempName {
    // The mutex guards both setting the task and its single run.
    std::mutex mutex;
    std::function<void()> task;
};

BeforeFirstTempName& beforeFirstTempName() {
    static BeforeFirstTempName before;
    return before;
}

// The owner's process id in the name lets a later start tell the files of
// a killed program from those of one still running.
QString tempPrefix() {
    auto& before = beforeFirstTempName();
    {
        std::lock_guard lock(before.mutex);
        // The task is cleared before it runs, so it runs once even if it throws. It runs with the
        // lock held, so it must not make a temporary name or call SetBeforeFirstTempName: the
        // mutex is not recursive.
        if (before.task) {
            const std::function<void()> task = std::exchange(before.task, nullptr);
            task();
        }
    }
    // RemoveStaleTempFiles parses this layout back, so the two must change together.
    return QStringLiteral("VMS%1-").arg(::getpid());
}

QString tempFolderFor(const QString& folder) {
    // An empty or non-existent folder falls back to the system temporary folder.
    return !folder.isEmpty() && isDirectory(folder) ? folder : QDir::tempPath();
}

}  // namespace

QString CreateTempFileIn(const QString& folder, int* fd) {
    QByteArray name = nativeName(AppendBackslash(tempFolderFor(folder)) + tempPrefix() + QStringLiteral("XXXXXX"));
    const int handle = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600, exclusive
    // On failure the result is empty and *fd is untouched. Otherwise the descriptor is handed out
    // or closed, and the full path is returned.
    if (handle < 0) return {};
    if (fd)
        *fd = handle;
    else
        ::close(handle);
    return config::LocalNameToText(name);
}

int CreateNewFileIn(const QString& folder, QString& name) {
    name.clear();
    // A file without a name can only be linked later through /proc. NFS,
    // SMB and many FUSE mounts refuse one (EOPNOTSUPP, EISDIR on old
    // kernels): the file is named from the start there.
    static const bool canLink = ::access("/proc/self/fd", F_OK) == 0;
    // Checked once per process. With O_TMPFILE the file has no name and name stays empty, so the
    // caller must call NameNewFile before the file can be reached by path. The fallback sets name
    // at once.
    if (canLink) {
        const int fd = ::open(nativeName(tempFolderFor(folder)).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
    }
    int fd = -1;
    name = CreateTempFileIn(folder, &fd);
    // -1 when neither way made a file.
    return name.isEmpty() ? -1 : fd;
}

bool NameNewFile(int fd, const QString& folder, QString& name) {
    // A name set by the fallback leaves nothing to do. folder must be the one given to
    // CreateNewFileIn, since a hard link cannot cross file systems.
    if (!name.isEmpty()) return true;
    // Linking the descriptor itself needs a privilege; its /proc link does not.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QString base = AppendBackslash(tempFolderFor(folder)) + tempPrefix();
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Tries up to 100 random six-character names from the 62 letters and digits. Only a clash
    // (EEXIST) tries again; any other failure returns false with errno set by linkat.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = base;
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, nativeName(candidate).constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

int RemoveStaleTempFiles(const QString& folder) {
    // An empty folder name removes nothing.
    if (folder.isEmpty()) return 0;
    // Every run looks through the system's temporary folder, hundreds of
    // names: a look at each name's bytes costs less than the listing's
    // pattern matching, which was a good part of a short run's start.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(nativeName(folder).constData()), ::closedir);
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir.get())) {
        // "VMS", the process number, "-" and six characters.
        const std::string_view entry(e->d_name);
        // Example: "VMS4242-a1B2c3" has 14 characters, "-" at index 7 and digits "4242" from index
        // 3. The prefix test ignores case. Names of any other shape, or with a non-numeric or zero
        // pid, are skipped.
        if (entry.size() < 11 || ::strncasecmp(e->d_name, "VMS", 3) != 0 || entry[entry.size() - 7] != '-') continue;
        const std::string_view digits = entry.substr(3, entry.size() - 10);
        qint64 pid = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
        // A process that exists, also another user's (EPERM), may still own it.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        // Only regular files owned by this effective user are removed, examined without following
        // links. A file stays as long as any process holds its pid.
        struct stat st {};
        const int at = ::dirfd(dir.get());
        if (::fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // The count is of files actually unlinked.
        if (::unlinkat(at, e->d_name, 0) == 0) ++removed;
    }
    return removed;
}

// Replaces any task not yet run; the task runs at most once, at the next temporary name.
void SetBeforeFirstTempName(std::function<void()> task) {
    auto& before = beforeFirstTempName();
    std::lock_guard lock(before.mutex);
    before.task = std::move(task);
}

// Every path reports the same letter.
QString DriveLetterOf(const QString&) {
    return QStringLiteral("A");
}

// No drive is reported as removable.
bool IsRemovableDrive(const QString&) {
    return false;
}

int64_t DriveFreeSpace(const QString& path) {
    QString folder = path;
    // A path that is not a folder is measured by its parent: "f" uses "." and "/f" uses "/".
    if (!isDirectory(folder)) {
        const qsizetype last = folder.lastIndexOf(u'/');
        folder = last < 0    ? QStringLiteral(".")
                 : last == 0 ? QStringLiteral("/")
                             : folder.left(last);
    }
    struct statvfs vfs {};
    if (::statvfs(nativeName(folder).constData(), &vfs) != 0) return -1;
    // The space available to unprivileged users, in bytes; -1 when statvfs fails.
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

// Volume labels are not supported; both label calls return kErrorNotSupported.
int32_t SetVolumeLabel(const QString&, const QString&) {
    return kErrorNotSupported;
}

int32_t WriteSpanVolumeLabel(const QString&, int) {
    return kErrorNotSupported;
}

bool GetFileAttrEx(const QString& name, TFileAttrInfo& info) {
    struct stat st {};
    // Follows links. An empty name or a failed stat gives false, with info untouched.
    if (name.isEmpty() || ::stat(nativeName(name).constData(), &st) != 0) return false;
    struct tm local {};
    const time_t mtime = st.st_mtim.tv_sec;
    if (!::localtime_r(&mtime, &local)) return false;
    TDateTime when = 0;
    // Local time with the seconds rounded down to an even number, matching the two-second steps of
    // DOS times. A year outside 1 to 9999 leaves when at 0.
    TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec & ~1, when);
    info.Time = when;
    // Folders report size 0.
    info.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    info.Attr = attributesOf(name.mid(name.lastIndexOf(u'/') + 1), st);
    // The mode comes from the attributes, not st_mode, so it is 0444 or 0644, plus 040100 for
    // folders.
    info.Mode = DosAttrToUnixMode(info.Attr);
    return true;
}

int64_t GetFileSize64(const QString& name) {
    TFileAttrInfo info;
    // -1 when the file cannot be examined.
    return GetFileAttrEx(name, info) ? info.Size : -1;
}

TDateTime GetFileDateTime(const QString& name) {
    TFileAttrInfo info;
    GetFileAttrEx(name, info);
    return info.Time;
}

bool SetFileDateTime(const QString& name, TDateTime dateTime) {
    // Passing through the DOS form drops odd seconds and fails for years outside 1980 to 2107.
    // Only the modification time is set: UTIME_OMIT keeps the access time, and links are followed.
    const uint32_t dos = DateTimeToDosDateTime(dateTime);
    if (dos == 0) return false;
    const int64_t seconds = LocalToUnixTime(DosDateTimeToDateTime(dos >> 16, dos & 0xFFFF));
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(AT_FDCWD, nativeName(name).constData(), times, 0) == 0;
}

bool SetFileAttr(const QString& name, int32_t attributes) {
    const QByteArray native = nativeName(name);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return false;
    // Only faReadOnly counts, mapped to the owner's write bit; no chmod runs when the mode already
    // fits.
    mode_t mode = st.st_mode & 07777;
    const mode_t wanted = (attributes & faReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    return wanted == mode || ::chmod(native.constData(), wanted) == 0;
}

int PercentOf(int64_t total, int64_t done) {
    if (total <= 0) return 0;
    if (done >= total) return 100;
    // The 128-bit product keeps done × 100 from overflowing near the top of int64_t. The result
    // truncates, so 1 of 3 gives 33.
    return static_cast<int>(static_cast<__int128>(done) * 100 / total);
}

// CRC-32, dates and attributes --------------------------------------------------

const uint32_t* Crc32Table() {
    return kCrcTables[0].data();
}

// No initial or final inversion here: callers start with 0xFFFFFFFF and invert the end, as
// Crc32OfString does.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
    // Eight bytes per step through eight derived tables; the result is the
    // same as the one-table byte loop.
    const auto* p = static_cast<const uint8_t*>(data);
    while (length >= 8) {
        // The crc folds into the first four bytes only. The oldest byte needs seven more zero
        // bytes of shift, so lo's low byte uses table 7, down to table 0 for hi's top byte.
        uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                             uint32_t(p[3]) << 24);
        const uint32_t hi =
            uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        crc = kCrcTables[7][lo & 0xFF] ^ kCrcTables[6][(lo >> 8) & 0xFF] ^
              kCrcTables[5][(lo >> 16) & 0xFF] ^ kCrcTables[4][lo >> 24] ^
              kCrcTables[3][hi & 0xFF] ^ kCrcTables[2][(hi >> 8) & 0xFF] ^
              kCrcTables[1][(hi >> 16) & 0xFF] ^ kCrcTables[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--)
        crc = kCrcTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The byte comes before the crc in the arguments.
uint32_t Crc32UpdateByte(uint8_t byte, uint32_t crc) {
    return kCrcTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

uint32_t Crc32OfString(QByteArrayView bytes) {
    // Standard CRC-32: "123456789" gives 0xCBF43926, with eight bytes through the eight-table loop
    // and the last through the byte loop.
    return ~Crc32Update(0xFFFFFFFFu, bytes.data(), static_cast<size_t>(bytes.size()));
}

int32_t TimeZoneBiasSeconds() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    if (!::localtime_r(&now, &local)) return 0;
    // Seconds to add to local time to reach UTC at the current moment, so UTC+2 gives −7200. The
    // result is 0 when local time cannot be read.
    return static_cast<int32_t>(-local.tm_gmtoff);
}

TDateTime UnixTimeToLocal(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    // Local times before 1970 and failures give 0; a leap second of 60 becomes 59.
    if (!::localtime_r(&t, &local) || local.tm_year + 1900 < 1970) return 0;
    TDateTime out = 0;
    if (!TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, std::min(local.tm_sec, 59), out))
        return 0;
    return out;
}

int64_t LocalToUnixTime(TDateTime dateTime) {
    TDateTimeParts p = DecodeDateTime(dateTime);
    // Values before kUnixEpochDate keep their time of day but move to 1970-01-01.
    if (dateTime < kUnixEpochDate) {
        p.Year = 1970;
        p.Month = 1;
        p.Day = 1;
    }
    struct tm local {};
    local.tm_year = p.Year - 1900;
    local.tm_mon = p.Month - 1;
    local.tm_mday = p.Day;
    local.tm_hour = p.Hour;
    local.tm_min = p.Minute;
    local.tm_sec = p.Second;
    local.tm_isdst = -1;  // the rule in force on that date decides
    // mktime gives -1 when the time cannot be represented.
    return static_cast<int64_t>(::mktime(&local));
}

TDateTime DosDateTimeToDateTime(uint16_t date, uint16_t time) {
    TDateTime day = 0;
    // Date bits: year since 1980 in the top 7, month in 4, day in 5. An invalid date gives 0.
    // Example: 0x21 is 1980-01-01.
    if (!TryEncodeDateTime((date >> 9) + 1980, (date >> 5) & 15, date & 31, 0, 0, 0, day)) return 0;
    // Time bits: hour in 5, minute in 6, halved seconds in 5. An invalid time keeps only the date,
    // at midnight. Example: 21447 is 10:30:14.
    const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
    if (hour > 23 || minute > 59 || second > 59) return day;
    return day + (hour * 3600 + minute * 60 + second) / 86400.0;
}

uint32_t DateTimeToDosDateTime(TDateTime dateTime) {
    const TDateTimeParts p = DecodeDateTime(dateTime);
    // The 7-bit year field holds 1980 to 2107, and outside that range the result is 0. Seconds are
    // halved, so odd ones round down.
    if (p.Year < 1980 || p.Year > 2107) return 0;
    const uint32_t date = uint32_t(p.Year - 1980) << 9 | uint32_t(p.Month) << 5 | uint32_t(p.Day);
    const uint32_t time = uint32_t(p.Hour) << 11 | uint32_t(p.Minute) << 5 | uint32_t(p.Second / 2);
    return date << 16 | time;
}

uint32_t DosAttrToUnixMode(int32_t attr) {
    uint32_t mode = (attr & faReadOnly) ? 0444 : 0644;
    // A folder adds the folder type and owner execute, so a writable folder gives 040744.
    if (attr & faDirectory) mode |= 040100;
    return mode;
}

int32_t UnixModeToDosAttr(uint32_t mode) {
    int32_t attr = 0;
    // FIFOs, character and block devices, links and sockets become faSysFile. Regular files and
    // unknown types get no type bit, not even faArchive.
    switch (mode & 0170000) {
        case 0010000:
        case 0020000:
        case 0060000:
        case 0120000:
        case 0140000:
            attr = faSysFile;
            break;
        case 0040000:
            attr = faDirectory;
            break;
        default:
            break;
    }
    // Without the owner's write bit (0200) the entry is read-only.
    if (!(mode & 0200)) attr |= faReadOnly;
    return attr;
}

}  // namespace tandex::archive
