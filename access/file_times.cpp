/*
 * Converts between POSIX times and FileTime ticks of 100 ns counted from 1601, reads and sets the
 * times and attributes of slots, formats times as text and compares them within a tolerance. Local
 * slots are read with statx on their open descriptor and mapped through fillInfo and
 * FZLocalAttributes; other kinds answer through FZKindHandler. Three atomics hold process-wide
 * settings: the date format index used by FZFileTimeText, and the tolerance and hour offset used
 * by comparisons that are given no TTimeTolerance. Text formatting uses a per-thread cache keyed
 * by second and format, and a shared zone that is looked up again whenever TZ changes.
 */
#include "access/file_times.h"

#include "access/access_slots.h"
#include "access/archive_slots.h"
#include "access/error_texts.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "config/local_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QFile>
#include <QTimeZone>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace tandex::access {

namespace {

constexpr qint64 kTicksPerSecond = 10000000;
constexpr qint64 kTicksPerMs = 10000;
// Milliseconds from 1601-01-01 to 1970-01-01.
constexpr qint64 kEpochMs = 11644473600000;

std::atomic<int> dateFormat{0};
// The defaults have the same form FZTimeTolerance(2, 1) gives: two seconds plus one tick, and one
// hour.
std::atomic<qint64> tolerance{2 * kTicksPerSecond + 1};
std::atomic<qint64> hourOffset{qint64(3600) * kTicksPerSecond};

// Trailing separators are trimmed first, so "a/b/" gives "b".
QString nameOf(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

void fillInfo(const struct statx& st, const QString& name, TFZFileInfo& info) {
    info.Attributes = FZLocalAttributes(st.stx_mode, name);
    info.LastWriteTime = FZFileTimeOf(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    info.LastAccessTime = FZFileTimeOf(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    // When the file system reports no birth time in stx_mask, the creation time falls back to the
    // status-change time.
    info.CreationTime = (st.stx_mask & STATX_BTIME)
                            ? FZFileTimeOf(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                            : FZFileTimeOf(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
    // Folders report size 0. The 64-bit size is split into two 32-bit halves: 5 GiB (0x140000000)
    // gives SizeHigh 1 and SizeLow 0x40000000.
    const quint64 size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
    info.SizeHigh = quint32(size >> 32);
    info.SizeLow = quint32(size & 0xFFFFFFFFu);
}

bool localPath(int slot, QString& local) {
    return FZLocalPathOf(FZSlotPath(slot), local);
}

QByteArray native(const QString& path) {
    return config::LocalNameFromText(path);
}

FileTime nowFileTime() {
    // Milliseconds since 1970 plus kEpochMs gives milliseconds since 1601, and times 10^4 gives
    // ticks.
    return FileTime(QDateTime::currentMSecsSinceEpoch() + kEpochMs) * kTicksPerMs;
}

}  // namespace

quint32 FZLocalAttributes(unsigned mode, const QString& name) {
    // Every entry is either a directory or archive. Read-only depends only on the owner's write
    // bit, and any dot name except "." and ".." is hidden; for example, mode 0444 on ".rc" gives
    // archive, read-only and hidden.
    quint32 attr = S_ISDIR(mode) ? FZAttrDirectory : FZAttrArchive;
    if (!(mode & S_IWUSR)) attr |= FZAttrReadOnly;
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
        name != QLatin1String(".."))
        attr |= FZAttrHidden;
    return attr;
}

int FZGetFileTime(int slot, qint64& size, TFZFileInfo& info) {
    // size is zeroed first and info is written only on success, except for a web file, whose
    // handler's data is kept even when the call fails.
    size = 0;
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    TFZFileInfo got;
    if (kind == akLocal) {
        const int fd = FZSlotHandle(slot);
        if (fd < 0) return errInvalidHandle;
        struct statx st {};
        // An empty path with AT_EMPTY_PATH makes statx read the slot's descriptor itself, not a
        // name that may have changed.
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            return FZCodeFromErrno(errno);
        fillInfo(st, nameOf(FZSlotPath(slot)), got);
    } else if (kind == akFtp || kind == akArchive || kind == akCloud || kind == akHttp) {
        if (const int r = FZKindHandler(kind).fileInfo(slot, got)) {
            // A web file whose HEAD failed still has its unreadable time.
            if (kind == akHttp) info = got;
            return r;
        }
    } else {
        return errInvalidPath;
    }
    info = got;
    size = got.size();
    return 0;
}

int FZGetFileDetails(int slot, qint64& size, FileTime& lastWrite, quint32& attributes,
                     FileTime& creation, FileTime& lastAccess) {
    TFZFileInfo info;
    const int r = FZGetFileTime(slot, size, info);
    // On failure every output gets the values of a default TFZFileInfo instead of partial data.
    if (r) info = TFZFileInfo{};
    size = info.size();
    lastWrite = info.LastWriteTime;
    attributes = info.Attributes;
    creation = info.CreationTime;
    lastAccess = info.LastAccessTime;
    return r;
}

int FZGetLastWriteTime(int slot, qint64& size, FileTime& lastWrite) {
    TFZFileInfo info;
    const int r = FZGetFileTime(slot, size, info);
    if (r) info = TFZFileInfo{};
    size = info.size();
    lastWrite = info.LastWriteTime;
    return r;
}

int FZGetPathFileTime(const QString& path, qint64& size, TFZFileInfo& info) {
    size = 0;
    const TFZLocation location = FZClassifyPath(path);
    // Remote files answer without a download; a local file needs its handle.
    const bool general = location == locFtp || location == locSftp || location == locScp ||
                         location == locWeb;
    int slot = FZNoSlot;
    // FTP, SFTP, SCP and web paths open with general access. Every other location opens for
    // reading, and the slot is closed whatever the result.
    const TFZAccessMode mode = general ? twGenAccess : twReadAccess;
    if (const int r = FZOpenAsFile(path, mode, slot)) return r;
    const int result = FZGetFileTime(slot, size, info);
    FZClose(slot);
    return result;
}

int FZGetPathLastWriteTime(const QString& folder, const QString& name, qint64& size,
                           FileTime& lastWrite) {
    TFZFileInfo info;
    const int r = FZGetPathFileTime(FZJoinPath(folder, name, QLatin1Char('/')), size, info);
    // On failure both outputs are zeroed, whatever the called function left in them.
    lastWrite = r ? 0 : info.LastWriteTime;
    if (r) size = 0;
    return r;
}

int FZGetFileInformation(int slot, TFZFileInfo& info) {
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    // Web slots, which FZGetFileTime itself would serve, give errInvalidPath here.
    if (kind != akLocal && kind != akFtp && kind != akArchive && kind != akCloud)
        return errInvalidPath;
    qint64 size = 0;
    return FZGetFileTime(slot, size, info);
}

int FZGetLocalFileInformation(int slot, TFZFileInfo& info, int& mode, bool* sparse) {
    mode = -1;
    if (sparse) *sparse = false;
    if (const int r = FZCheckSlot(slot)) return r;
    if (FZSlotAccessKind(slot) != akLocal) return errInvalidPath;
    struct statx st {};
    // If FZTakeOpenStat still holds the stat taken when the slot was opened, it is used and no
    // statx is made; otherwise the descriptor is read.
    if (!FZTakeOpenStat(slot, st)) {
        const int fd = FZSlotHandle(slot);
        if (fd < 0) return errInvalidHandle;
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            return FZCodeFromErrno(errno);
    }
    fillInfo(st, nameOf(FZSlotPath(slot)), info);
    // mode gets all twelve permission bits, including setuid, setgid and sticky.
    mode = int(st.stx_mode & 07777);
    // A file counts as sparse only when statx reported block counts and the allocated 512-byte
    // blocks hold fewer bytes than its size. For example, a 1 MiB file with 8 blocks (4096 bytes)
    // is sparse.
    if (sparse) *sparse = (st.stx_mask & STATX_BLOCKS) && st.stx_blocks * 512 < st.stx_size;
    return 0;
}

int FZSetFileTime(int slot, FileTime creation, FileTime lastAccess, FileTime lastWrite) {
    if (const int r = FZCheckSlot(slot)) return r;
    // A last-write time whose upper 32 bits are zero (under 2^32 ticks, about seven minutes after
    // 1601) is treated as no time and replaced by now.
    if ((lastWrite >> 32) == 0) lastWrite = nowFileTime();
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    if (kind != akLocal) return FZKindHandler(kind).setFileTime(slot, creation, lastAccess, lastWrite);
    const TFZAccessMode mode = FZSlotMode(slot);
    // A slot open for writing hands the times to FZSetCommitTimes instead of setting them now.
    // Only general-write slots set them on the path, and other modes give errInvalidAccessCode.
    // The creation time is not applied to local files, and utimensat follows links.
    if (mode == twWriteAccess) return FZSetCommitTimes(slot, lastAccess, lastWrite);
    if (mode != twGenWrAccess) return errInvalidAccessCode;
    QString local;
    if (!localPath(slot, local)) return errShareNotFound;
    const timespec times[2] = {FZTimespecOf(lastAccess), FZTimespecOf(lastWrite)};
    if (::utimensat(AT_FDCWD, native(local).constData(), times, 0) != 0)
        return FZCodeForPath(errno, local);
    return 0;
}

int FZGetAttributes(int slot, quint32& attributes) {
    attributes = 0;
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    if (kind != akLocal) return FZKindHandler(kind).getAttributes(slot, attributes);
    QString local;
    if (!localPath(slot, local)) return errShareNotFound;
    struct stat st {};
    if (::stat(native(local).constData(), &st) != 0) return FZCodeForPath(errno, local);
    // stat follows links, so a link reports its target's mode but its own name.
    attributes = FZLocalAttributes(st.st_mode, nameOf(local));
    return 0;
}

int FZSetAttributes(int slot, quint32 attributes) {
    if (const int r = FZCheckSlot(slot)) return r;
    const TFZAccessKind kind = FZSlotAccessKind(slot);
    if (kind != akLocal) return FZKindHandler(kind).setAttributes(slot, attributes);
    QString local;
    // Every local failure returns errSetAttributes rather than a code derived from errno.
    if (!localPath(slot, local)) return errSetAttributes;
    const QByteArray name = native(local);
    struct stat st {};
    // A file just committed through the slot has known bits: no stat.
    if (const int committed = FZTakeCommittedMode(slot); committed >= 0)
        st.st_mode = mode_t(committed);
    else if (::stat(name.constData(), &st) != 0)
        return errSetAttributes;
    // Only the owner's write bit changes: read-only clears it, and anything else sets it. So 0644
    // with read-only becomes 0444, and 0444 without it becomes 0644.
    const mode_t mode = (attributes & FZAttrReadOnly) ? (st.st_mode & ~mode_t(S_IWUSR))
                                                      : (st.st_mode | S_IWUSR);
    // A copied file got its bits when it was made: most need no change.
    if ((mode & 07777) == (st.st_mode & 07777)) return 0;
    if (::chmod(name.constData(), mode & 07777) != 0) return errSetAttributes;
    return 0;
}

QString FZAttrText(qint64 attributes) {
    // A negative value, such as the -1 of an unread entry, gives an empty text. Otherwise the text
    // is five characters: a blank, then 'a', 'r', 'h' and, for bit 0x4, 's', each replaced by '-'
    // when its bit is clear. Archive plus read-only gives " ar--".
    if (attributes < 0) return QString();
    QString text(5, QLatin1Char('-'));
    text[0] = QLatin1Char(' ');
    if (attributes & FZAttrArchive) text[1] = QLatin1Char('a');
    if (attributes & FZAttrReadOnly) text[2] = QLatin1Char('r');
    if (attributes & FZAttrHidden) text[3] = QLatin1Char('h');
    if (attributes & 0x4) text[4] = QLatin1Char('s');
    return text;
}

int FZSetDateFormat(int index) {
    // Returns the previous index. For an index outside 0 to 3 it returns -1 and leaves the format
    // unchanged.
    if (index < 0 || index > 3) return -1;
    return dateFormat.exchange(index);
}

namespace {

// Milliseconds since 1970 of a file time, cut to its whole second.
qint64 wholeSecondMs(FileTime time) {
    const qint64 ms = qint64(time / kTicksPerMs) - kEpochMs;
    // This rounds down to the second, also before 1970: ms -1500 gives ((-500)+1000)%1000 = 500
    // and so -2000, where plain truncation would give -1000.
    return ms - ((ms % 1000) + 1000) % 1000;
}

}  // namespace

QDateTime FZFileTimeToDateTime(FileTime time) {
    // A time with the top bit set is out of range and is shown as 1601-01-01.
    if (time >> 63) time = 0;
    return QDateTime::fromMSecsSinceEpoch(wholeSecondMs(time), Qt::LocalTime);
}

FileTime FZDateTimeToFileTime(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch() + kEpochMs;
    // Dates before 1601 clamp to 0.
    return ms < 0 ? 0 : FileTime(ms) * kTicksPerMs;
}

QString FZFileTimeText(FileTime time) {
    return FZFileTimeTextIn(time, dateFormat.load());
}

QString FZFileTimeSpanText(FileTime time, quint8 span) {
    QString text = FZFileTimeText(time);
    // Every pattern gives the date first and the time after a blank.
    if (span == tsDay) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        // For tsDay only the date is kept; every other span keeps the full text.
        if (blank >= 0) text.truncate(blank);
    }
    return text;
}

namespace {

// The system's zone, looked up again only when TZ changes: a local time
// looks at /etc/localtime once more for every conversion, and a copy run
// writes a time for each of its files.
QTimeZone shownZone() {
    // The statics are guarded by the mutex. An empty TZ, or one naming an existing zone file,
    // gives the system zone; any other TZ leaves an invalid QTimeZone, which makes
    // FZFileTimeTextIn fall back to FZFileTimeToDateTime.
    static std::mutex mutex;
    static QByteArray zoneOf;
    static bool looked = false;
    static QTimeZone zone;
    const QByteArray tz = qgetenv("TZ");
    std::lock_guard lock(mutex);
    if (!looked || tz != zoneOf) {
        // A rule in TZ itself ("CET-1CEST,M3.5.0...") is read otherwise by
        // the zone than by the C library for the years before 1970: such a
        // TZ keeps the library's local time. Zone files are read alike.
        const QByteArray name = tz.startsWith(':') ? tz.mid(1) : tz;
        const bool file = name.isEmpty() || QFile::exists(name.startsWith('/') ? QString::fromLocal8Bit(name)
                                                          : QLatin1String("/usr/share/zoneinfo/") + QString::fromLocal8Bit(name));
        zone = file ? QTimeZone::systemTimeZone() : QTimeZone();
        zoneOf = tz;
        looked = true;
    }
    return zone;
}

}  // namespace

QString FZFileTimeTextIn(FileTime time, int format) {
    // A time with the top bit set, FZUnreadableTime, or a format outside 0 to 3 gives an empty
    // text.
    if ((time >> 63) || time == FZUnreadableTime || format < 0 || format > 3) return QString();
    static const char* const patterns[] = {"dd.MM.yyyy HH:mm:ss", "yyyy.MM.dd HH:mm:ss",
                                           "yyyy-MM-dd HH:mm:ss", "MM/dd/yyyy HH:mm:ss"};
    // The files of a tree share their seconds by the hundred (a checkout, a
    // copy, an unpacked archive), and a listing of a large tree spent more
    // on its times than on all else: each thread keeps the texts it made
    // last, for as long as TZ says what it said.
    struct Made {
        qint64 Ms = 0;
        int Format = -1;
        QString Text;
    };
    // Each thread has 64 entries indexed by the second modulo 64, so any 64 consecutive seconds
    // never evict one another. An entry with Format -1 is empty, and an entry hits only when both
    // the second and the format match.
    thread_local std::array<Made, 64> made;
    thread_local QByteArray madeIn;
    const qint64 ms = wholeSecondMs(time);
    const QByteArray tz = qgetenv("TZ");
    // A change of TZ clears every entry. The isNull test tells an unset TZ from one set to empty,
    // which the != comparison alone treats as equal.
    if (tz != madeIn || tz.isNull() != madeIn.isNull()) {
        for (Made& m : made) m.Format = -1;
        madeIn = tz;
    }
    // The cast to quint64 keeps the index between 0 and 63 for times before 1970 as well.
    Made& slot = made[size_t(quint64(ms / 1000) % made.size())];
    if (slot.Format == format && slot.Ms == ms) return slot.Text;
    const QTimeZone zone = shownZone();
    // With a valid zone the conversion uses that zone; otherwise it goes through Qt::LocalTime.
    const QDateTime local = zone.isValid() ? QDateTime::fromMSecsSinceEpoch(ms, zone) : FZFileTimeToDateTime(time);
    // The text is cut to at most 23 characters; a four-digit year gives 19.
    slot.Text = local.toString(QLatin1String(patterns[format])).left(23);
    slot.Ms = ms;
    slot.Format = format;
    return slot.Text;
}

int FZCompareFileTimes(FileTime a, FileTime b) {
    // Both times are exact and compared with the global tolerance and hour offset.
    return FZCompareFileTimeSpans(a, tsExact, b, tsExact, FZTimeTolerance());
}

namespace {

// The last tick a time of the span may be.
FileTime spanEnd(FileTime time, quint8 span) {
    // An out-of-range time is returned unchanged. A minute span ends 60 seconds minus one tick
    // after its start.
    if (time >> 63) return time;
    switch (span) {
        case tsMinute:
            return time + 60 * kTicksPerSecond - 1;
        case tsDay: {
            // A day of this machine's zone, as the listing was read: 23 or
            // 25 hours where the clocks change.
            const QDate day = FZFileTimeToDateTime(time).date();
            const FileTime next = FZDateTimeToFileTime(day.addDays(1).startOfDay());
            // If the next midnight does not fall after the time, the span ends at the time itself.
            return next > time ? next - 1 : time;
        }
        default:
            return time;
    }
}

}  // namespace

int FZCompareFileTimeSpans(FileTime a, quint8 aSpan, FileTime b, quint8 bSpan) {
    return FZCompareFileTimeSpans(a, aSpan, b, bSpan, FZTimeTolerance());
}

int FZCompareFileTimeSpans(FileTime a, quint8 aSpan, FileTime b, quint8 bSpan, const TTimeTolerance& t) {
    const qint64 tol = t.Ticks;
    // Two exact times are equal when they lie within t.Ticks of each other, or within t.Ticks of
    // exactly HourOffset apart in either direction. With the defaults, 3600.5 s apart compares
    // equal. Otherwise the sign of b - a is returned, so 1 means b is later.
    if (aSpan == tsExact && bSpan == tsExact) {
        const qint64 d = qint64(b - a);
        const qint64 distance = d < 0 ? -d : d;
        if (distance <= tol) return 0;
        if (t.HourOffset != 0) {
            const qint64 off = distance - t.HourOffset;
            if ((off < 0 ? -off : off) <= tol) return 0;
        }
        return d >= 0 ? 1 : -1;
    }
    // b - a runs over [low, high] as a and b run over their spans.
    const qint64 low = qint64(b - spanEnd(a, aSpan));
    const qint64 high = qint64(spanEnd(b, bSpan) - a);
    const auto meets = [&](qint64 centre) { return low <= centre + tol && high >= centre - tol; };
    if (meets(0)) return 0;
    const qint64 offset = t.HourOffset;
    if (offset != 0 && (meets(offset) || meets(-offset))) return 0;
    // Without a meeting, b counts as later only when even the smallest difference is positive.
    return low > 0 ? 1 : -1;
}

TTimeTolerance FZTimeTolerance(int seconds, int hours) {
    // FZTimeTolerance(2, 1) gives 20000001 ticks and an hour offset of 36000000000 ticks.
    return {qint64(seconds) * kTicksPerSecond + 1, qint64(hours) * 3600 * kTicksPerSecond};
}

TTimeTolerance FZTimeTolerance() { return {tolerance.load(), hourOffset.load()}; }

void FZSetTimeTolerance(int seconds, int hours) {
    const TTimeTolerance t = FZTimeTolerance(seconds, hours);
    tolerance.store(t.Ticks);
    hourOffset.store(t.HourOffset);
}

}  // namespace tandex::access
