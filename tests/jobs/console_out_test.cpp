#include "jobs/console_out.h"

#include "config/local_names.h"

#include <QTemporaryFile>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <cstdlib>
#include <stdio_ext.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tandex::jobs;

namespace {

// A script may start the program with its standard output closed. The
// descriptor must stay taken: otherwise the next file or pipe the program
// opens becomes descriptor 1 and receives the console lines.
TEST(ConsoleOut, ClosedStandardOutputStaysTaken) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ::close(STDOUT_FILENO);
    tandex::jobs::ConsoleAttach();
    const bool attached = tandex::jobs::ConsoleAttached();
    const bool taken = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
    QTemporaryFile file;
    const bool opened = file.open();
    const int handle = file.handle();
    tandex::jobs::ConsoleWriteLn(QStringLiteral("Files are equal"));
    file.seek(0);
    const QByteArray written = file.readAll();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    tandex::jobs::ConsoleAttach();

    EXPECT_FALSE(attached);
    EXPECT_TRUE(taken);
    ASSERT_TRUE(opened);
    EXPECT_NE(handle, STDOUT_FILENO);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(tandex::jobs::ConsoleAttached());
}

// The standard output (and with errors, the error output) on fd for one
// body; the console is attached to it as the program attaches it.
template <class Body>
void withConsoleOn(int fd, bool errors, Body body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    if (errors) ::dup2(fd, STDERR_FILENO);
    ConsoleAttach();
    body();
    std::fflush(stdout);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    ConsoleAttach();
}

// A file or a pipe gets the lines in blocks, and all of them by the end,
// in the order they were made, also where the error output goes to the
// same file ("2>&1") and a warning comes between them. A terminal gets
// each line as it is written: its user reads it at once.
TEST(ConsoleOut, LinesReachAFileInOrderAndATerminalAtOnce) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    withConsoleOn(file.handle(), true, [] {
        ConsoleWriteLn(QStringLiteral("Folders are NOT equal: 2 different files!"));
        qWarning("a warning between");
        ConsoleWriteLn(QStringLiteral("1: a"));
        ConsoleDetach();
    });
    file.seek(0);
    EXPECT_EQ(file.readAll(), QByteArray("Folders are NOT equal: 2 different files!\na warning between\n1: a\n"));

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    QByteArray shown;
    size_t held = 0;
    withConsoleOn(terminal, false, [&] {
        ConsoleWriteLn(QStringLiteral("Files are equal"));
        // Nothing ends the output here: the line must have left the
        // stream already, and reaches the terminal's reader.
        held = __fpending(stdout);
        if (held != 0) return;
        char buffer[256];
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, -1) == 1) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) shown = QByteArray(buffer, int(n));
        }
    });
    ::close(terminal);
    ::close(master);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(shown, QByteArray("Files are equal\r\n"));
}

// The bytes of a name as a script reads them back from a console line:
// "\\" a backslash, "\xNN" the byte NN, any other backslash itself.
QByteArray readBack(const QByteArray& line) {
    QByteArray out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x' &&
                   std::isxdigit(uchar(line[i + 2])) && std::isxdigit(uchar(line[i + 3]))) {
            out += char(line.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            out += line[i];
        }
    }
    return out;
}

// Whatever its bytes, a name is one line that reads back as those bytes;
// a name with nothing to escape is written as it is.
TEST(ConsoleOut, NamesStayOnOneLineAndReadBackAsTheirBytes) {
    const struct {
        QByteArray name;
        const char* shown;  // nullptr: not looked at, only read back
    } cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"a\\b\\", "a\\b\\"},
        {"two\nlines", "two\\x0Alines"},
        {"cr\r\ttab", "cr\\x0D\\x09tab"},
        {"slash\\\nbreak", "slash\\\\\\x0Abreak"},
        {"looks\\x0Aescaped", "looks\\\\x0Aescaped"},
        {"double\\\\", "double\\\\\\"},
        {"not UTF-8 \xFF\xC3", "not UTF-8 \\xFF\\xC3"},
        {"\\\xFF", "\\\\\\xFF"},
        {"sep \xE2\x80\xA8 nel \xC2\x85 \xF0\x9F\x98\x80 \xC3\xA9", "sep \\xE2\\x80\\xA8 nel \\xC2\\x85 \xF0\x9F\x98\x80 \xC3\xA9"},
        {"\\\xF0\x9F\x98\x80", "\\\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString text = tandex::config::LocalNameToText(c.name);
        const QByteArray line = ConsoleNameText(text).toUtf8();
        if (c.shown) {
            EXPECT_EQ(line, QByteArray(c.shown));
        }
        EXPECT_FALSE(line.contains('\n') || line.contains('\r'));
        EXPECT_EQ(readBack(line), c.name);
    }
}

// A line's bytes: its UTF-8, a byte a local name kept that is not UTF-8
// shown as "\xNN", and the line break; the last character counts as much
// as the first.
TEST(ConsoleOut, LineBytesAreUtf8WithForeignBytesShown) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), "\n"},
        {QStringLiteral("1:   1:          1.234  d/a"), "1:   1:          1.234  d/a\n"},
        {QString::fromUtf8("2: caf\xC3\xA9"), "2: caf\xC3\xA9\n"},
        {QString::fromUtf8("\xF0\x9F\x98\x80 first"), "\xF0\x9F\x98\x80 first\n"},
        {tandex::config::LocalNameToText("x/not UTF-8 \xFF"), "x/not UTF-8 \\xFF\n"},
        {QString(QChar(0)) + QStringLiteral("nul"), QByteArray("\0nul\n", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(ConsoleLineBytes(c.text), c.bytes);
    }
}

}  // namespace
