#include "console_out.h"

#include "config/local_names.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tandex::jobs {

namespace {

// Until ConsoleAttach has run (unit tests), the standard output counts as
// attached while it is open.
int attachedState = -1;
// Whether the standard output is a terminal: decided with attachedState.
int terminalState = -1;
QtMessageHandler outerHandler = nullptr;
bool handlerInstalled = false;

bool toTerminal() {
    if (terminalState < 0) terminalState = ::isatty(STDOUT_FILENO) ? 1 : 0;
    return terminalState == 1;
}

// Qt's messages go to the error output, which a script often sends where
// the console goes ("2>&1"): the lines held back go first, so both keep
// the order they were made in.
void flushFirst(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::fflush(stdout);
    std::clearerr(stdout);
    if (outerHandler) outerHandler(type, context, text);
}

}  // namespace

void ConsoleAttach() {
    attachedState = ::fcntl(STDOUT_FILENO, F_GETFD) != -1 ? 1 : 0;
    terminalState = attachedState == 1 && ::isatty(STDOUT_FILENO) ? 1 : 0;
    if (!std::exchange(handlerInstalled, true)) outerHandler = qInstallMessageHandler(flushFirst);
    // The error output is guarded the same way: Qt's warnings go there.
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool ConsoleAttached() {
    if (attachedState >= 0) return attachedState == 1;
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

QByteArray ConsoleLineBytes(const QString& text) {
    // A listing of a large tree is mostly ASCII lines: their bytes are
    // their characters, made with one allocation rather than three.
    const qsizetype n = text.size();
    QByteArray bytes(n + 1, Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            // Local names keep bytes that are not UTF-8 as escapes; shown,
            // not lost.
            return config::LocalNameShown(text).toUtf8() + '\n';
        }
        *out++ = char(c.unicode());
    }
    *out = '\n';
    return bytes;
}

bool ConsoleIsTerminal() { return ConsoleAttached() && toTerminal(); }

void ConsoleWriteLn(const QString& text) {
    if (ConsoleAttached()) ConsoleWriteBytes(ConsoleLineBytes(text));
}

void ConsoleWriteBytes(const QByteArray& lines) {
    if (!ConsoleAttached()) return;
    // A reader that went away leaves EPIPE here (SIGPIPE is ignored), a full
    // disk ENOSPC: neither changes what the run found.
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
    // A user at a terminal reads each line as it comes. A file or a pipe
    // gets the lines in the stream's blocks: a listing of 150,000 files
    // took as many system calls, one a line, and twice the run's time.
    // ConsoleDetach, and exit() on any other way out, write the rest.
    if (toTerminal()) std::fflush(stdout);
    std::clearerr(stdout);
}

namespace {

// ConsoleNameText's work; with plain, only when the name needs escapes: a
// name that needs none (nearly every one) sets *plain and is not copied.
QString consoleName(QStringView name, bool* plain) {
    if (plain) *plain = true;
    const qsizetype n = name.size();
    // A surrogate that is half of no pair: a byte that is not UTF-8 (see
    // LocalNameToText), or nothing a local name can hold.
    const auto lone = [&](qsizetype i) {
        const QChar c = name[i];
        if (c.isHighSurrogate()) return i + 1 >= n || !name[i + 1].isLowSurrogate();
        if (c.isLowSurrogate()) return i == 0 || !name[i - 1].isHighSurrogate();
        return false;
    };
    // A control character ends or moves a line wherever a script or a
    // terminal reads it.
    const auto escapedAt = [&](qsizetype i) {
        const char16_t u = name[i].unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || lone(i);
    };
    const auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    };
    // Whether what follows the backslash at i would read as an escape.
    const auto startsEscape = [&](qsizetype i) {
        if (i + 1 >= n) return false;
        if (name[i + 1] == u'\\' || escapedAt(i + 1)) return true;
        return name[i + 1] == u'x' && i + 3 < n && hexDigit(name[i + 2]) && hexDigit(name[i + 3]);
    };
    bool any = false;
    for (qsizetype i = 0; i < n && !any; ++i)
        any = escapedAt(i) || (name[i] == u'\\' && startsEscape(i));
    if (!any) {
        if (plain) return QString();
        return name.toString();
    }
    if (plain) *plain = false;

    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(n + 16);
    const auto byte = [&](quint8 b) {
        out += QLatin1String("\\x");
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 15]);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = name[i];
        if (c == u'\\') {
            out += startsEscape(i) ? QLatin1String("\\\\") : QLatin1String("\\");
        } else if (!escapedAt(i)) {
            out += c;
        } else if (c.isSurrogate()) {
            // The file system knows such a name by the replacement
            // character's bytes (LocalNameFromText).
            if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
                byte(quint8(c.unicode() & 0xFF));
            else
                out += QChar(QChar::ReplacementCharacter);
        } else {
            // Its bytes as UTF-8 writes them.
            for (const char b : QString(c).toUtf8()) byte(quint8(b));
        }
    }
    return out;
}

}  // namespace

QString ConsoleNameText(QStringView name) {
    return consoleName(name, nullptr);
}

void AppendConsoleNameText(QString& line, QStringView name) {
    bool plain = true;
    const QString escaped = consoleName(name, &plain);
    if (plain)
        line += name;
    else
        line += escaped;
}

void ConsoleDetach() {
    std::fflush(stdout);
    std::clearerr(stdout);
}

}  // namespace tandex::jobs
