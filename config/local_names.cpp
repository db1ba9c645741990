#include "config/local_names.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace tandex::config {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

// Length of the well-formed UTF-8 sequence at p (end excluded), 0 when
// there is none: overlong forms, surrogates and code points past U+10FFFF
// are not UTF-8 and stay bytes.
int sequenceLength(const unsigned char* p, const unsigned char* end) {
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
    const auto* begin = reinterpret_cast<const unsigned char*>(raw.data());
    const auto* end = begin + raw.size();
    const auto* p = begin;
    // Most names are valid: they take Qt's fast decoder whole.
    while (p < end) {
        const int n = sequenceLength(p, end);
        if (n == 0) break;
        p += n;
    }
    if (p == end) return QString::fromUtf8(raw);
    QString text;
    text.reserve(raw.size());
    const auto* run = begin;  // start of the valid bytes not yet appended
    while (p < end) {
        const int n = sequenceLength(p, end);
        if (n > 0) {
            p += n;
            continue;
        }
        text += QString::fromUtf8(reinterpret_cast<const char*>(run), p - run);
        text += QChar(char16_t(kEscapeBase + *p));
        run = ++p;
    }
    text += QString::fromUtf8(reinterpret_cast<const char*>(run), end - run);
    return text;
}

bool HasEscapedBytes(QStringView text) {
    for (const QChar c : text)
        if (isEscape(c.unicode())) return true;
    return false;
}

QByteArray LocalNameFromText(QStringView text) {
    bool plain = true;
    for (const QChar c : text)
        if (c.isSurrogate()) {
            plain = false;
            break;
        }
    if (plain) return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (isEscape(u)) {
            out += char(u - kEscapeBase);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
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
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isEscape(u)) {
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
    QString shown = text;
    for (QChar& c : shown)
        if (isEscape(c.unicode())) c = QChar::ReplacementCharacter;
    return shown;
}

bool LocalStat(const QString& path, struct stat& st, bool followLinks) {
    const QByteArray raw = LocalNameFromText(path);
    return (followLinks ? ::stat(raw.constData(), &st) : ::lstat(raw.constData(), &st)) == 0;
}

bool LocalIsFile(const QString& path) {
    struct stat st;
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
    const ssize_t n = ::readlink(raw.constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer) return QString();
    const QByteArray target(buffer, n);
    if (target.startsWith('/')) return LocalNameToText(target);
    const qsizetype slash = raw.lastIndexOf('/');
    return LocalNameToText((slash < 0 ? QByteArray() : raw.left(slash + 1)) + target);
}

bool LocalOpenRead(QFile& file, const QString& path) {
    const int fd = ::open(LocalNameFromText(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

QString LocalCurrentPath() {
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? LocalNameToText(cwd.get()) : QString();
}

QString LocalCanonicalPath(const QString& path) {
    if (path.isEmpty()) return QString();
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(LocalNameFromText(path).constData(), nullptr),
                                                          &std::free);
    return real ? LocalNameToText(real.get()) : QString();
}

}  // namespace tandex::config
