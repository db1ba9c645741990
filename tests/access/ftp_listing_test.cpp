/*
 * Checks the FTP client's parsers against tables of input text and expected results: listing lines
 * in Unix, DOS and MLSD form, control-connection replies, and passive-mode port replies. check()
 * compares a parsed entry field by field and tags each failure with its input line. Replies come
 * from an in-memory QBuffer through readReply(), or from SlowLine, whose bytes arrive only when
 * the reader's wait callback asks for them. Stored fuzz inputs are replayed at the end.
 */
#include "access/ftp_listing.h"
#include "access/ftp_reply.h"
#include "ftp_reply_fuzz_check.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace tandex::access;

namespace {

using Kind = TFtpEntryKind;

// Local time with zero seconds, as the Unix and DOS rows expect; MLSD rows compare in UTC instead.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

struct ListCase {
    const char* line;
    bool ok;
    Kind kind;
    qint64 size;
    QDateTime time;
    const char* name;
    const char* target;
};

// ASSERT_EQ returns early on a different verdict, so fields are compared only for lines that both
// the parser and the row accept; an empty target means no link.
void check(const ListCase& c, bool ok, const TFtpEntry& e) {
    ASSERT_EQ(ok, c.ok) << c.line;
    if (!ok) return;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.size, c.size) << c.line;
    EXPECT_EQ(e.time, c.time) << c.line;
    EXPECT_EQ(e.name, QString::fromUtf8(c.name)) << c.line;
    EXPECT_EQ(e.linkTarget, QString::fromUtf8(c.target)) << c.line;
}

// Reads from a copy because QBuffer needs a non-const array. On EFtpError the error's code goes to
// code, when given, and a default reply is returned, so the caller learns of a failure only from
// code.
TFtpReply readReply(const QByteArray& bytes, int* code = nullptr) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        return FZReadFtpReply(buffer, 1000);
    } catch (const EFtpError& e) {
        if (code) *code = e.code();
        return {};
    }
}

}  // namespace

TEST(FtpListing, UnixLinesGiveKindSizeTimeAndWholeNames) {
    const QDateTime now = local(2024, 6, 15, 12, 0);
    // With now at noon on 15 June 2024, Jun 16 11:00 lies 23 hours ahead and keeps 2024, while Jun
    // 17 12:00, 48 hours ahead, and Dec 31 fall back to 2023. Feb 30 still gives an entry, with a
    // null time. Hour 25, a size beyond qint64, an unknown type letter and a missing name refuse
    // the line.
    const ListCase cases[] = {
        {"-rw-r--r--   1 owner    group         1234 Jun 14 09:30 a b.txt", true, Kind::File, 1234,
         local(2024, 6, 14, 9, 30), "a b.txt", ""},
        {"drwxr-xr-x   2 owner    group         4096 Jan 02  2001 dir", true, Kind::Folder, 4096,
         local(2001, 1, 2), "dir", ""},
        // Leading blanks belong to the name; one blank separates it.
        {"-rw-r--r-- 1 o g 1 Jun 14 09:30  lead", true, Kind::File, 1, local(2024, 6, 14, 9, 30),
         " lead", ""},
        {"lrwxrwxrwx 1 o g 3 Jun 10 08:00 up -> ..", true, Kind::Link, 3, local(2024, 6, 10, 8, 0),
         "up", ".."},
        // No year: this year, unless that lies more than a day ahead.
        {"-rw-r--r-- 1 o g 5 Jun 16 11:00 tomorrow", true, Kind::File, 5, local(2024, 6, 16, 11, 0),
         "tomorrow", ""},
        {"-rw-r--r-- 1 o g 5 Jun 17 12:00 later", true, Kind::File, 5, local(2023, 6, 17, 12, 0),
         "later", ""},
        {"-rw-r--r-- 1 o g 5 Dec 31 23:59 december", true, Kind::File, 5,
         local(2023, 12, 31, 23, 59), "december", ""},
        // No group column; a month word inside the name.
        {"-rw-r--r-- 1 owner 77 Mar  5 2020 Jan 1 12:00 x", true, Kind::File, 77, local(2020, 3, 5),
         "Jan 1 12:00 x", ""},
        {"crw-rw-rw- 1 root root 1, 3 Jun 14 09:30 null", true, Kind::Other, 0,
         local(2024, 6, 14, 9, 30), "null", ""},
        {"drwxr-xr-x 2 o g 4096 Feb 30 10:00 bad-day", true, Kind::Folder, 4096, QDateTime(),
         "bad-day", ""},
        {"total 12", false, Kind::File, 0, {}, "", ""},
        {"-rw-r--r-- 1 o g 12 Jun 14 09:30", false, Kind::File, 0, {}, "", ""},
        {"-rw-r--r-- 1 o g 12 Jun 14 25:30 clock", false, Kind::File, 0, {}, "", ""},
        {"-rw-r--r-- 1 o g 99999999999999999999 Jun 14 09:30 huge", false, Kind::File, 0, {}, "", ""},
        {"?rw-r--r-- 1 o g 12 Jun 14 09:30 odd", false, Kind::File, 0, {}, "", ""},
        {"", false, Kind::File, 0, {}, "", ""},
    };
    for (const ListCase& c : cases) {
        TFtpEntry e;
        check(c, FZParseUnixLine(QString::fromUtf8(c.line), now, e), e);
    }
}

TEST(FtpListing, DosAndMlsdLines) {
    // Two-digit years 20 and 99 become 2020 and 1999, 12:00AM is midnight and 01:05PM is 13:05,
    // and a <DIR> column gives a folder of size 0. Month 13, 13:05PM and a missing name refuse the
    // line.
    const ListCase dos[] = {
        {"12-31-20  10:15AM       <DIR>          My Dir", true, Kind::Folder, 0,
         local(2020, 12, 31, 10, 15), "My Dir", ""},
        {"01-02-2021  01:05PM              1234 file name.txt", true, Kind::File, 1234,
         local(2021, 1, 2, 13, 5), "file name.txt", ""},
        {"01-02-99  12:00AM  5 midnight", true, Kind::File, 5, local(1999, 1, 2, 0, 0), "midnight", ""},
        {"13-45-20  10:15AM  <DIR>  bad", false, Kind::File, 0, {}, "", ""},
        {"01-02-2021  13:05PM  12 y", false, Kind::File, 0, {}, "", ""},
        {"01-02-2021  01:05PM  12", false, Kind::File, 0, {}, "", ""},
    };
    for (const ListCase& c : dos) {
        TFtpEntry e;
        check(c, FZParseListLine(QString::fromUtf8(c.line), local(2024, 1, 1), e), e);
    }
    // Both timed rows must equal this value with zero milliseconds, so the .123 fraction has to be
    // dropped.
    const QDateTime utc(QDate(2020, 12, 31), QTime(10, 15, 0), Qt::UTC);
    // Fact names and values ignore case, and only the first blank after the facts separates them
    // from the name. A negative size reads as 0, and a short or month-13 modify value leaves the
    // time null without refusing the line; a missing type or a missing name refuses it.
    const ListCase mlsd[] = {
        {"type=file;size=12;modify=20201231101500; a b.txt", true, Kind::File, 12, utc, "a b.txt", ""},
        {"Type=DIR;Modify=20201231101500.123;unique=801g2a; sub", true, Kind::Folder, 0, utc, "sub", ""},
        {"type=cdir;modify=20201231101500; /pub", true, Kind::CurrentFolder, 0, utc, "/pub", ""},
        {"type=pdir; ..", true, Kind::ParentFolder, 0, QDateTime(), "..", ""},
        {"type=OS.unix=slink:/target;size=7; l", true, Kind::Link, 7, QDateTime(), "l", "/target"},
        {"type=file;size=-5;modify=2020; neg", true, Kind::File, 0, QDateTime(), "neg", ""},
        {"type=file;modify=20201331101500;  lead", true, Kind::File, 0, QDateTime(), " lead", ""},
        {"size=5; untyped", false, Kind::File, 0, {}, "", ""},
        {"type=file;size=5;", false, Kind::File, 0, {}, "", ""},
    };
    for (const ListCase& c : mlsd) {
        TFtpEntry e;
        check(c, FZParseMlsdLine(QString::fromUtf8(c.line), e), e);
    }
    TFtpEntry e;
    ASSERT_TRUE(FZParseMlsdLine("type=dir;unique=801g2a; sub", e));
    EXPECT_EQ(e.unique, "801g2a");
}

TEST(FtpReply, RepliesAreReadWholeWithinTheirLimits) {
    struct Case {
        QByteArray bytes;
        int code;  // of the reply, or of the error when lines is -1
        int lines;
    };
    // A bare LF also ends a line. A multi-line reply ends at the first line that has its code
    // followed by a blank or by nothing, so the 230 reply stops after two lines; an empty line
    // inside a reply counts as a line. Text without a code, or with code 099, gives 99990. A
    // connection that ends before the reply does gives 10054. One overlong line, or 70 lines of
    // about a thousand bytes each, gives 99990.
    const Case cases[] = {
        {"220 Ready\r\n", 220, 1},
        {"220 Ready\n", 220, 1},
        {"211-Features:\r\n MLST type*;size;\r\n211-not the end\r\n211\r\n", 211, 4},
        {"230-Welcome\r\n230 is not\r\n230 Logged in.\r\n", 230, 2},
        {"250-a\r\n\r\n250 b\r\n", 250, 3},
        {"hello\r\n", 99990, -1},
        {"099 low\r\n", 99990, -1},
        {"220-never ends\r\nmore\r\n", 10054, -1},
        {"220 no line end", 10054, -1},
        {"220 " + QByteArray(FZFtpMaxLine + 10, 'x') + "\r\n", 99990, -1},
        {"220-\r\n" + QByteArray("220-" + QByteArray(1000, 'y') + "\r\n").repeated(70) + "220 end\r\n",
         99990, -1},
    };
    for (const Case& c : cases) {
        int error = 0;
        const TFtpReply reply = readReply(c.bytes, &error);
        if (c.lines < 0) {
            EXPECT_EQ(error, c.code) << c.bytes.left(40).constData();
            continue;
        }
        EXPECT_EQ(error, 0) << c.bytes.left(40).constData();
        EXPECT_EQ(reply.code, c.code) << c.bytes.left(40).constData();
        EXPECT_EQ(reply.lines.size(), c.lines) << c.bytes.left(40).constData();
    }
    // innerLines() drops the first and last lines and the leading blanks of the rest. Asking for
    // mlst finds the MLST line whatever its case, but MLSD is not found. The fact names come back
    // lower-cased and without their *.
    const TFtpReply feat = readReply("211-Features:\r\n  MLST type*;size;UNIQUE;\r\n UTF8\r\n211 End\r\n");
    EXPECT_EQ(feat.innerLines(), (QStringList{"MLST type*;size;UNIQUE;", "UTF8"}));
    EXPECT_TRUE(FZFtpHasFeature(feat.innerLines(), "mlst"));
    EXPECT_FALSE(FZFtpHasFeature(feat.innerLines(), "MLSD"));
    EXPECT_EQ(FZFtpMlstFacts(feat.innerLines()), (QStringList{"type", "size", "unique"}));
    // text() joins the lines with a carriage return and leaves off the final line end.
    EXPECT_EQ(readReply("530-Login\r\n530 incorrect.\r\n").text(), "530-Login\r530 incorrect.");
}

namespace {

// A control connection that brings a reply one byte at a time, each a step
// after the one before, up to a point where it falls silent.
class SlowLine : public QIODevice {
public:
    // Unbuffered keeps QIODevice from buffering on its own, so every read goes to readData and
    // sees only the bytes waitForMore has delivered. silentFrom counts the bytes delivered before
    // the line falls silent.
    SlowLine(QByteArray bytes, int stepMs, qsizetype silentFrom)
        : bytes_(std::move(bytes)), stepMs_(stepMs), silentFrom_(silentFrom) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool canReadLine() const override { return arrived_.contains('\n'); }
    qint64 bytesAvailable() const override { return arrived_.size(); }
    // The reply reader's wait: the next byte after a step, or, once the
    // line is silent, nothing until the wait's time has passed.
    bool waitForMore(int ms) {
        // With silentFrom 30 and a 10 ms step, 30 bytes arrive over about 300 ms. After that, each
        // wait sleeps its whole time-out and reports nothing.
        if (next_ < std::min(silentFrom_, bytes_.size())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs_));
            arrived_ += bytes_[next_++];
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }

protected:
    qint64 readData(char* data, qint64 size) override {
        const qint64 n = std::min<qint64>(size, arrived_.size());
        std::memcpy(data, arrived_.constData(), size_t(n));
        arrived_.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_, arrived_;
    int stepMs_;
    qsizetype silentFrom_;
    qsizetype next_ = 0;
};

}  // namespace

// The read time-out counts silence: a slow line that keeps bringing bytes
// is read to the reply's end however long that takes, and one that falls
// silent for the time-out ends with 10060.
TEST(FtpReply, TheTimeOutCountsSilenceNotTheWholeReply) {
    // The reply is 52 bytes, which at 10 ms each take about 520 ms, more than twice the 200 ms
    // time-out.
    const QByteArray reply = "220-Welcome to a server on a slow line\r\n220 Ready.\r\n";
    constexpr int kTimeOutMs = 200;
    constexpr int kStepMs = 10;
    // The whole reply takes several time-outs to come.
    ASSERT_GT(reply.size() * kStepMs, 2 * kTimeOutMs);
    struct Case {
        const char* name;
        qsizetype silentFrom;
        int code;  // of the reply, or of the error
    } cases[] = {
        {"keeps sending", reply.size(), 220},
        {"falls silent", 30, 10060},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowLine line(reply, kStepMs, c.silentFrom);
        int code = 0;
        TFtpReply read;
        try {
            // The lambda replaces the reader's own wait, so bytes arrive only through waitForMore.
            // After a throw, read stays default-constructed, which is why the silent case expects
            // no lines.
            read = FZReadFtpReply(line, kTimeOutMs, {}, [&line](int ms) { return line.waitForMore(ms); });
            code = read.code;
        } catch (const EFtpError& e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(read.lines.size(), c.code == 220 ? 2 : 0);
    }
}

TEST(FtpReply, PassivePortsAreReadAndTheirAddressIgnored) {
    struct Case {
        const char* text;
        bool pasv;
        bool ok;
        quint16 port;
    };
    // PASV takes the last two numbers as high and low byte, so 195,80 gives 195*256+80 = 50000 and
    // the address numbers go unused. Port 0, a number over 255 and a group of five numbers are
    // refused. EPSV takes the number between delimiter characters of any kind, and refuses 0,
    // 65536, an empty or non-numeric field and a cut-off reply.
    const Case cases[] = {
        {"227 Entering Passive Mode (10,255,255,1,195,80)", true, true, 50000},
        {"227 Entering Passive Mode 127,0,0,1,0,21", true, true, 21},
        {"227 (127,0,0,1,0,0)", true, false, 0},
        {"227 (127,0,0,1,256,1)", true, false, 0},
        {"227 (127,0,0,1,1)", true, false, 0},
        {"229 Entering Extended Passive Mode (|||6446|)", false, true, 6446},
        {"229 (!!!21!)", false, true, 21},
        {"229 (|||65536|)", false, false, 0},
        {"229 (|||0|)", false, false, 0},
        {"229 (||||)", false, false, 0},
        {"229 (|||12a|)", false, false, 0},
        {"229 (|", false, false, 0},
    };
    for (const Case& c : cases) {
        quint16 port = 0;
        const bool ok = c.pasv ? FZParsePasvPort(c.text, port) : FZParseEpsvPort(c.text, port);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(FtpReply, KeptFuzzInputsStayHandled) {
    // Every ftp-reply-* file in the test data folder must make fuzz::runFtpReply return an empty
    // string. The non-empty check keeps a wrong folder from passing with nothing run.
    const QDir data(TANDEX_TEST_DATA);
    const QStringList files = data.entryList({"ftp-reply-*"}, QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(fuzz::runFtpReply(f.readAll()), QString()) << qPrintable(name);
    }
}
