/*
 * Converts local file names between raw bytes and QString, and runs the POSIX file calls on the
 * exact bytes. LocalNameToText decodes valid UTF-8 and turns every other byte into an escape unit;
 * LocalNameFromText turns those units back into the same bytes. The two display functions only
 * rewrite escape units for showing. Each file helper first encodes its path with
 * LocalNameFromText, so Qt's lossy name encoding is never involved.
 */
#include "config/local_names.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace tandex::config {

namespace {

// A byte b becomes the unit 0xDC00 + b. Only bytes of 0x80 and above are escaped, because
// sequenceLength accepts every byte below 0x80, so escapes fall in DC80..DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

// The unit at i stands for a byte: a low surrogate of the escapes' range
// that is no half of a pair (U+1F4A9 is D83D DCA9, a character).
bool escapeAt(QStringView text, qsizetype i) {
    // A low surrogate right after a high one is the second half of a real character, not an
    // escaped byte.
    return isEscape(text[i].unicode()) && (i == 0 || !text[i - 1].isHighSurrogate());
}

// Length of the well-formed UTF-8 sequence at p (end excluded), 0 when
// there is none: overlong forms, surrogates and code points past U+10FFFF
// are not UTF-8 and stay bytes.
int sequenceLength(const unsigned char* p, const unsigned char* end) {
    // The bounds exclude lead bytes C0, C1 and F5..FF (overlong or out of range). They narrow the
    // second byte after E0 (A0..BF, no overlong), ED (80..9F, no surrogates), F0 (90..BF) and F4
    // (80..8F, at most U+10FFFF). cont also checks the end, so a truncated "C3" at the end gives
    // 0. "C3 A9" gives 2 and decodes to U+00E9.
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

QString LocalNameToText(QByteArrayView raw) {
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const auto* end = p + raw.size();
    const auto* ascii = p;
    while (ascii < end && *ascii < 0x80)
        ++ascii;
    // Pure ASCII reads the same as Latin-1, so this fast path skips the validation loop.
    if (ascii == end) return QString::fromLatin1(raw);
    // Decoded here rather than by QString::fromUtf8, which drops a leading
    // byte order mark: a name may begin with one.
    QString text(raw.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const first = out;
    while (p < end) {
        const unsigned char b = *p;
        switch (sequenceLength(p, end)) {
            case 1:
                *out++ = b;
                p += 1;
                break;
            case 2:
                *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
                break;
            case 3:
                *out++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                p += 3;
                break;
            case 4: {
                const char32_t c = ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                                   ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
                *out++ = QChar::highSurrogate(c);
                *out++ = QChar::lowSurrogate(c);
                p += 4;
                break;
            }
            // Example: the lone byte 0xFF becomes U+DCFF.
            default:
                *out++ = char16_t(kEscapeBase + b);
                p += 1;
        }
    }
    // Never longer than the bytes: each unit took at least one byte, a
    // surrogate pair four.
    text.truncate(out - first);
    return text;
}

bool HasEscapedBytes(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (escapeAt(text, i)) return true;
    return false;
}

QByteArray LocalNameFromText(QStringView text) {
    bool plain = true;
    for (const QChar c : text)
        if (c.isSurrogate()) {
            plain = false;
            break;
        }
    // Without surrogates the text holds no escapes and no pairs, so plain UTF-8 gives the bytes.
    if (plain) return text.toUtf8();
    QByteArray out;
    // Each UTF-16 unit yields at most three bytes. A pair yields four bytes from two units.
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (isEscape(u)) {
            // Tested before the pair case, but an escape never directly follows a high surrogate
            // in decoded text. The pair branch also consumes the pair's low half itself.
            out += char(u - kEscapeBase);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text.mid(i, 2).toUtf8();
            ++i;
        } else if (QChar::isSurrogate(u)) {
            out += "\xEF\xBF\xBD";
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += text.mid(i, 1).toUtf8();
        }
    }
    return out;
}

QString LocalNameShown(QStringView text) {
    if (!HasEscapedBytes(text)) return text.toString();
    static const char hex[] = "0123456789ABCDEF";
    QString shown;
    shown.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (escapeAt(text, i)) {
            // Example: U+DCE9 gives b = 0xE9 and is shown as "\xE9".
            const unsigned b = u - kEscapeBase;
            shown += QLatin1String("\\x");
            shown += QLatin1Char(hex[b >> 4]);
            shown += QLatin1Char(hex[b & 15]);
        } else {
            shown += c;
        }
    }
    return shown;
}

QString LocalNameShownInColumns(const QString& text) {
    if (!HasEscapedBytes(text)) return text;
    // Each escape is one unit and is replaced by one unit, so character positions stay the same as
    // in the text.
    QString shown = text;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (escapeAt(text, i)) shown[i] = QChar::ReplacementCharacter;
    return shown;
}

bool LocalStat(const QString& path, struct stat& st, bool followLinks) {
    const QByteArray raw = LocalNameFromText(path);
    return (followLinks ? ::stat(raw.constData(), &st) : ::lstat(raw.constData(), &st)) == 0;
}

bool LocalIsFile(const QString& path) {
    struct stat st;
    // An empty path is rejected before stat is called.
    return !path.isEmpty() && LocalStat(path, st) && S_ISREG(st.st_mode);
}

bool LocalIsFolder(const QString& path) {
    struct stat st;
    return !path.isEmpty() && LocalStat(path, st) && S_ISDIR(st.st_mode);
}

bool LocalExists(const QString& path) {
    struct stat st;
    return !path.isEmpty() && LocalStat(path, st);
}

QString LocalLinkTarget(const QString& path) {
    const QByteArray raw = LocalNameFromText(path);
    char buffer[PATH_MAX];
    // readlink does not append a terminator, so the target is built from exactly n bytes.
    const ssize_t n = ::readlink(raw.constData(), buffer, sizeof buffer);
    // A result that fills the whole buffer may be truncated, so it is treated like a failure or a
    // path that is no link.
    if (n <= 0 || size_t(n) >= sizeof buffer) return QString();
    const QByteArray target(buffer, n);
    if (target.startsWith('/')) return LocalNameToText(target);
    // A relative target is joined to the link's own folder. For example, "/a/b/lnk" pointing to
    // "x" gives "/a/b/x". A link path without "/" keeps the target as it is.
    const qsizetype slash = raw.lastIndexOf('/');
    return LocalNameToText((slash < 0 ? QByteArray() : raw.left(slash + 1)) + target);
}

bool LocalOpenRead(QFile& file, const QString& path) {
    const int fd = ::open(LocalNameFromText(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // With AutoCloseHandle the QFile owns the descriptor once the open succeeds; on failure it is
    // closed here.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

QString LocalCurrentPath() {
    // getcwd with a null buffer allocates the result; the unique_ptr frees it with std::free.
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? LocalNameToText(cwd.get()) : QString();
}

QString LocalCanonicalPath(const QString& path) {
    if (path.isEmpty()) return QString();
    // realpath with a null buffer allocates the result, released the same way.
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(LocalNameFromText(path).constData(), nullptr), &std::free);
    return real ? LocalNameToText(real.get()) : QString();
}

}  // namespace tandex::config
