/*
 * Rules for the copy window: the writer thread's priority is chosen from the ring's fill, with
 * hysteresis, and turned into a label, a colour and a nice value. ApplyWriterPriority sets that
 * nice value only where the process could bring it back again. The other functions build the
 * error-count, caption, title, destination, buffer-size and needed-space texts, estimate the
 * remaining time, and track one progress bar's percentage in TProgressCalc. Only hasCapSysNice,
 * MayLowerNiceTo and ApplyWriterPriority touch the system: they read /proc/self/status, query
 * RLIMIT_NICE and call setpriority. TProgressCalc reports nothing until Start has run, because
 * Moving stays false until then.
 */
#include "ui/folders/adv_copy_rules.h"

#include "config/num_format.h"

#include <QFile>

#include <sys/resource.h>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace tandex::folders {

namespace {
constexpr ui::TColor kRed = 255;
constexpr ui::TColor kDarkRed = 128;
constexpr ui::TColor kGreen = 0x8000;
constexpr ui::TColor kPurple = 0x800080;
constexpr ui::TColor kTeal = 0x808000;
constexpr int kCapSysNice = 23;

// Reads the hex mask after "CapEff:" and tests the CAP_SYS_NICE bit; an unopenable file, a missing
// line or an unparsable number all count as no capability.
bool hasCapSysNice() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            // mid(7) skips the seven characters of "CapEff:", and the shift binds tighter than the
            // mask, so this tests bit kCapSysNice alone.
            const quint64 caps = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caps >> kCapSysNice & 1);
        }
    }
    return false;
}
}  // namespace

// Each threshold is a multiple of d and also depends on the current p, so the fill must pass a
// higher mark to climb than the one that lowered it. With d = 10: f = 5 at normal gives idle; from
// idle, f = 15 keeps idle, and only f = 25 (above 2d) lifts it to lower.
int WriterPrioRule(int f, int d, int p, bool readingDone, int archiveWriteState) {
    if (readingDone || archiveWriteState == 3 || archiveWriteState == 4) return wpNormal;
    if (f <= d && p != wpIdle) return wpIdle;
    if ((f < 4 * d && p == wpNormal) || (f > 2 * d && p < wpLower)) return wpLower;
    if ((f < 7 * d && p == wpHigher) || (f > 5 * d && p < wpNormal)) return wpNormal;
    if (f > 19 * d && p != wpHigher) return wpHigher;
    return p;
}

QString PrioText(int prio) {
    switch (prio) {
        case wpIdle: return QStringLiteral("Idle");
        case wpLower: return QStringLiteral("Low");
        case wpHigher: return QStringLiteral("High");
        default: return QStringLiteral("Normal");
    }
}

ui::TColor PrioColor(int prio) {
    switch (prio) {
        case wpIdle:
        case wpHigher: return kRed;
        case wpLower: return kDarkRed;
        default: return kGreen;
    }
}

int NiceOfPrio(int prio) {
    switch (prio) {
        case wpIdle: return 19;
        case wpLower: return 10;
        case wpHigher: return -5;
        default: return 0;
    }
}

bool MayLowerNiceTo(int nice) {
    // RLIMIT_NICE's ceiling is 20 - rlim_cur.
    struct rlimit lim {};
    // Example: with rlim_cur 20 the ceiling is 0, so nice 0 is allowed and -5 is not; an unlimited
    // limit allows any value, and otherwise the capability bit still can.
    if (::getrlimit(RLIMIT_NICE, &lim) == 0 &&
        (lim.rlim_cur == RLIM_INFINITY || 20 - qint64(lim.rlim_cur) <= nice))
        return true;
    return hasCapSysNice();
}

int ApplyWriterPriority(int tid, int prio) {
    int nice = NiceOfPrio(prio);
    // Going below normal is only safe when the way back is open: an
    // unprivileged thread can raise its nice value but never lower it.
    if (nice > 0 && !MayLowerNiceTo(0)) nice = 0;
    // Above normal needs the right to reach that negative value itself; without it the thread runs
    // at normal.
    if (nice < 0 && !MayLowerNiceTo(nice)) nice = 0;
    // A tid of 0 or below sets nothing and only reports the nice value the priority would get.
    if (tid <= 0) return nice;
    // On failure the thread is put back to 0 and 0 is reported, so the caller never records a
    // value that was not set.
    if (::setpriority(PRIO_PROCESS, id_t(tid), nice) != 0) {
        ::setpriority(PRIO_PROCESS, id_t(tid), 0);
        return 0;
    }
    return nice;
}

// Negation happens in qint64, so the most negative int still prints its magnitude.
QString ErrorCountText(int counter) {
    if (counter == 0) return {};
    QString text = counter < 0 ? QString::number(-qint64(counter)) + QStringLiteral(" Read\rerrors")
                               : QString::number(counter) + QStringLiteral(" Write\rerrors");
    // For exactly one error the trailing "s" goes: -1 gives "1 Read\rerror".
    if (counter == 1 || counter == -1) text.chop(1);
    return text;
}

// Example: total 1000, written 400, 100 bytes/s gives 600/100 + 0.5 = 6.5, rounded to 7. Written 0
// is tested first, so -1 wins even with no rate; a NaN rate fails the > 0 test.
qint64 RemainingSeconds(qint64 totalBytes, qint64 written, double bytesPerSecond, bool running) {
    if (written == 0) return -1;
    if (!(bytesPerSecond > 0) || !std::isfinite(bytesPerSecond)) return kRemainingUnknown;
    // With every byte written the half second added for rounding up would
    // make a finished copy look a second longer than it took.
    if (!running || written >= totalBytes) return 0;
    const double seconds = double(totalBytes - written) / bytesPerSecond + 0.5;
    // A tiny rate gives a huge estimate, which the clamp caps at kRemainingUnknown.
    return std::clamp<qint64>(std::llround(seconds), 0, kRemainingUnknown);
}

void TProgressCalc::Start(qint64 total) {
    // The factor turns a byte count into a percentage; a total of 0 or less gives 0, so Set then
    // stays at 0 and reports no change.
    Factor = total > 0 ? 100.0 / double(total) : 0.0;
    Position = 0;
    Moving = true;
}

bool TProgressCalc::Set(qint64 value) {
    if (!Moving) return false;
    const double exact = double(value) * Factor;
    // Example with total 3 and value 2: 66.67 truncates to 66 or rounds to 67. The min caps an
    // overshooting value at 100 before the conversion.
    int percent = Truncate ? int(std::min(exact, 100.0)) : int(std::lround(exact));
    percent = std::clamp(percent, 0, 100);
    // Reaching 100 stops the calculator: later Set calls return false until Start runs again.
    if (percent >= 100) Moving = false;
    if (percent == Position) return false;
    Position = percent;
    return true;
}

QString TitleSuffixOf(int percent) {
    return QStringLiteral(" - ") + QString::number(percent) + QLatin1Char('%');
}

QString CopyCaptionText(const QString& text, const QString& suffix, int copyState) {
    QString caption = QStringLiteral(" Copy ") + text + suffix;
    if (copyState == 2) caption += QStringLiteral(" >> Terminate if buffer is empty! <<");
    return caption;
}

QString CopyAppTitle(const QString& suffix) {
    return QStringLiteral("TDX (copy") + suffix + QLatin1Char(')');
}

QString CopyEndAppTitle(bool completed, int percent) {
    if (completed) return QStringLiteral("TDX (copy completed)");
    if (percent < 0) return QStringLiteral("TDX (copy canceled)");
    return QStringLiteral("TDX (copy canceled at ") + QString::number(percent) + QStringLiteral("%)");
}

QString DestinationText(const QString& root, int sourceSide) {
    QString text = root;
    // Only one trailing separator goes: "/" becomes empty and yields the side text; sourceSide 1
    // names the left side, any other value the right.
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\'))) text.chop(1);
    if (text.isEmpty())
        text = sourceSide == 1 ? QStringLiteral("[Left side folders]") : QStringLiteral("[Right side folders]");
    return text;
}

QString BufSizeName(int index) {
    static const char* const names[] = {"32KiB", "64KiB", "128KiB", "256KiB", "512KiB", "1MiB", "2MiB", "4MiB"};
    // Out-of-range indexes give the end names: -1 gives "32KiB", 9 gives "4MiB".
    return QLatin1String(names[std::clamp(index, 0, 7)]);
}

TNeededSpace NeededSpaceText(qint64 needed, bool attrOnly) {
    // Attributes alone need no room, so they always show "0 Byte"; a negative need is freed space
    // and its magnitude is formatted.
    if (attrOnly) needed = 0;
    TNeededSpace n;
    if (needed < 0) {
        n.Caption = QStringLiteral("Released space at destination volume:");
        n.Value = config::FormatSizeShort(quint64(-needed));
        n.Color = kTeal;
    } else {
        n.Caption = QStringLiteral("Needed space at destination volume:");
        n.Value = needed == 0 ? QStringLiteral("0 Byte") : config::FormatSizeShort(quint64(needed));
        n.Color = kPurple;
    }
    return n;
}

}  // namespace tandex::folders
