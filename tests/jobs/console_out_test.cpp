#include "jobs/console_out.h"

#include "config/local_names.h"

#include <QTemporaryFile>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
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

}  // namespace
