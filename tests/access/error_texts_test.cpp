/*
 * Checks the text layer that turns error codes and exception messages into user-facing strings.
 * FZErrorText builds "heading Error n: text" from a negated code and an operation number. A
 * positive code also posts a warning through the recording sink. FZCodeFromMessage and its
 * Internet, archive and HTTP variants pull a number out of a message and store the message as the
 * calling thread's last message, which codes 99990 and 99992 then display. FZCodeFromErrno maps
 * errno values onto the numbers of the general table.
 */
#include "access/error_texts.h"

#include "config/services.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace tandex::access;
using namespace tandex::config;

namespace {

// The cast only succeeds when the configured sink is a RecordingMessageSink; otherwise
// dynamic_cast on a reference throws std::bad_cast and the test fails there.
RecordingMessageSink& sink() {
    return dynamic_cast<RecordingMessageSink&>(messageSink());
}

}  // namespace

TEST(ErrorTexts, GeneralTableHasTheExactTexts) {
    struct Case {
        int code;
        const char* text;
    };
    // Some texts are reached by two codes: 19 and 150 both read "Drive is write protected", and 21
    // and 152 both read "Drive not ready".
    const Case cases[] = {
        {0, "No error"},
        {1, "Invalid function number"},
        {2, "File not found"},
        {3, "Path not found"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {6, "Invalid file handle"},
        {8, "Not Enough Memory"},
        {11, "Bad file format"},
        {12, "Invalid file access code"},
        {15, "Invalid drive number"},
        {16, "Cannot remove current directory"},
        {17, "Cannot rename across drives"},
        {18, "No more files"},
        {19, "Drive is write protected"},
        {150, "Drive is write protected"},
        {21, "Drive not ready"},
        {152, "Drive not ready"},
        {23, "Data error (cyclic redundancy check)"},
        {32, "File access denied, because it's being used by another process"},
        {38, "Reached the end of the file"},
        {53, "The network share was not found"},
        {80, "File already exists"},
        {87, "Parameters are incorrect or missing"},
        {100, "Disk read error"},
        {101, "Disk write error"},
        {102, "File not assigned"},
        {103, "File not open"},
        {104, "File not open for input"},
        {105, "File not open for output"},
        {112, "There is not enough space on the volume"},
        {123, "Wrong syntax for filename, path or drive"},
        {145, "Folder is not empty"},
        {158, "Sector not found"},
        {159, "Printer has no paper"},
        {160, "Peripheral write access failed"},
        {161, "The specified path or file is invalid"},
        {162, "Indefinite hardware error"},
        {183, "File already exist"},
        {500, "Failed to read file attributes"},
        {501, "Failed to set file attributes"},
        {615, "No Password or Password to short"},
        {1235, "Function aborted by user"},
        {1392, "The file or directory is corrupted and unreadable"},
        {10060, "Connection timed out"},
        {10061, "Connection refused by the remote host"},
        {11001, "Host not found"},
        {12002, "FTP Timeout (please check port number)"},
        {12003, "File or path not found on FTP server"},
        {12007, "The server name could not be resolved"},
        {12014, "Incorrect Password or Username"},
    };
    // Codes go in negated so only the text is returned and no warning is shown; with eoNone there
    // is no heading, so 2 yields "Error 2: File not found".
    for (const auto& c : cases)
        EXPECT_EQ(FZErrorText(-c.code, eoNone), QStringLiteral("Error %1: ").arg(c.code) + c.text)
            << c.code;

    // The program's own codes come back as bare text, with neither heading nor "Error n:" prefix,
    // even when an operation such as eoOpenRead is given.
    const Case own[] = {
        {99991, "File is not a ZIP archive or not supported!"},
        {99993, "SFTP protocol not yet supported (but planned for next releases)"},
        {99994, "SCP protocol not yet supported"},
        {99995, "A profile for this user name and host name is not available!"},
        {99996, "Bad or missing profile data!"},
    };
    for (const auto& c : own)
        EXPECT_EQ(FZErrorText(-c.code, eoOpenRead), c.text) << c.code;
}

TEST(ErrorTexts, HeadingsByOperation) {
    const char* names[] = {"OpenRead", "Read",       "CloseRead",   "GetFileAttr",
                           "FindFile", "CheckDrive", "CheckDir",    "OpenWrite",
                           "Write",    "CloseWrite", "SetFileAttr", "SetFileTime",
                           "ReName",   "Delete",     "CreateDir",   "ChangeDir"};
    // Operations 0 to 15 index the names array in order, so operation 3 expects "GetFileAttr Error
    // 3: Path not found".
    for (int op = 0; op < 16; ++op)
        EXPECT_EQ(FZErrorText(-3, op), QStringLiteral("%1 Error 3: Path not found").arg(names[op]));
    EXPECT_EQ(FZErrorText(-3, eoZipArchive), "ZIP archive Error 3: Path not found");
    // An operation number with no heading, such as 99, leaves just "Error 3: Path not found".
    EXPECT_EQ(FZErrorText(-3, 99), "Error 3: Path not found");
}

// The sign decides only whether a warning is shown; the returned string is the same for -2 and 2.
TEST(ErrorTexts, PositiveCodeShowsWarningCaptionedWithHeading) {
    // The sink is shared across tests, so it is emptied before counting messages.
    sink().clear();
    EXPECT_EQ(FZErrorText(-2, eoOpenRead), "OpenRead Error 2: File not found");
    EXPECT_TRUE(sink().messages().empty());
    EXPECT_EQ(FZErrorText(2, eoOpenRead), "OpenRead Error 2: File not found");
    const auto shown = sink().messages();
    ASSERT_EQ(shown.size(), 1u);
    // The caption carries the heading with a leading space and the trailing ": ", while the reason
    // alone goes into the text.
    EXPECT_EQ(shown[0].caption, " OpenRead Error 2: ");
    EXPECT_EQ(shown[0].text, "File not found");
    EXPECT_EQ(shown[0].kind, MsgKind::Warning);
}

TEST(ErrorTexts, HttpAndCloudDomains) {
    EXPECT_EQ(FZErrorText(-404, eoSocket),
              "Socket Error 404: File not found at the specified URL!");
    // 500 has no socket text of its own and falls back to "Error: 500" after the usual prefix.
    EXPECT_EQ(FZErrorText(-500, eoSocket), "Socket Error 500: Error: 500");
    EXPECT_EQ(FZErrorText(-401, eoSocket),
              "Socket Error 401: Unauthorized - authentication failed!");
    EXPECT_EQ(FZErrorText(-403, eoSocket),
              "Socket Error 403: Forbidden - You don't have necessary permissions!");
    EXPECT_EQ(FZErrorText(-405, eoSocket), "Socket Error 405: Method Not Allowed");
    // A socket's own error numbers keep their reasons.
    EXPECT_EQ(FZErrorText(-10054, eoSocket), "Socket Error 10054: The connection was reset by the remote host");
    EXPECT_EQ(FZErrorText(-10061, eoSocket), "Socket Error 10061: Connection refused by the remote host");
    EXPECT_EQ(
        FZErrorText(-401, eoDropbox),
        "Dropbox Error 401: Bad or expired token. Please (re-)grant Tandex access to Dropbox!");
    EXPECT_EQ(FZErrorText(-404, eoDropbox),
              "Dropbox Error 404: File or folder not found at the specified path!");
    EXPECT_EQ(FZErrorText(-503, eoDropbox),
              "Dropbox Error 503: Rate limited because of too many API requests!");
    EXPECT_EQ(FZErrorText(-507, eoDropbox),
              "Dropbox Error 507: User is over Dropbox storage quota!");
    // In the cloud domain 99997 is an own code and, like those at the top, comes back without a
    // prefix.
    EXPECT_EQ(FZErrorText(-99997, eoDropbox), "Dropbox access not granted!");
    // Outside the cloud domain 99997 has no text of its own.
    EXPECT_EQ(FZErrorText(-99997, eoOpenRead), "Error 99997");
    // HTTP texts belong to the socket domain only; under OpenRead, 404 has no text and ends in
    // "Error 404".
    EXPECT_EQ(FZErrorText(-404, eoOpenRead), "OpenRead Error 404: Error 404");
}

TEST(ErrorTexts, LastMessageStandsBehindInternetAndArchiveCodes) {
    // 99990 and 99992 take their reason from the stored message, so there is no number after
    // "Error".
    FZSetLastMessage("530 Login incorrect.");
    for (int op : {0, 16, 17, 18, 19})
        EXPECT_EQ(FZErrorText(-99990, op), "Socket Error: 530 Login incorrect.") << op;
    EXPECT_EQ(FZErrorText(-99992, eoNone), "ZIP archive Error: 530 Login incorrect.");
}

TEST(ErrorTexts, CodesFromExceptionMessages) {
    struct Case {
        const char* message;
        int code;
    };
    // A code is found only when digits follow '#' after optional spaces and are themselves
    // followed by a line break; anything else returns -1.
    const Case cases[] = {
        {"Socket Error # 10061\r\nConnection refused.", 10061},
        {"Socket Error #   11001\nHost not found.", 11001},
        {"#404\r\n", 404},
        {"Socket Error # 10061", -1},      // no line break behind the number
        {"Socket Error # 10x61\r\n", -1},  // not a number
        {"Connection closed gracefully.", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FZCodeFromMessage(c.message), c.code) << c.message;

    // The message is stored as the last message even when no code is found in it.
    EXPECT_EQ(FZCodeFromMessage("Connection closed gracefully."), -1);
    EXPECT_EQ(FZLastMessage(), "Connection closed gracefully.");
    // When the message holds no code, the wrappers return errInternet or errArchive instead of -1,
    // and still record the message.
    EXPECT_EQ(FZInternetCode("Read timed out."), errInternet);
    EXPECT_EQ(FZArchiveCode("CRC error in item"), errArchive);
    EXPECT_EQ(FZLastMessage(), "CRC error in item");
    EXPECT_EQ(FZInternetCode("Socket Error # 10060\r\nTimed out"), 10060);
    // Some messages are stored reworded rather than verbatim, as this SSL message shows.
    EXPECT_EQ(FZCodeFromMessage("SSL is not available on this system."), -1);
    EXPECT_EQ(FZLastMessage(), "SSL is not available!");
    // A code found in the message gives the socket-domain text; without one, the message is
    // returned unchanged.
    EXPECT_EQ(FZHttpErrorText("HTTP/1.1 404 Not Found #404\r\n"),
              "Socket Error 404: File not found at the specified URL!");
    EXPECT_EQ(FZHttpErrorText("Proxy refused"), "Proxy refused");
}

// The last message is kept per thread: the worker's failure is visible only inside the worker, and
// the main thread keeps "mine".
TEST(ErrorTexts, LastMessageIsKeptPerThread) {
    FZSetLastMessage("mine");
    QString seen;
    std::thread worker([&] {
        FZCodeFromMessage("worker failure");
        seen = FZLastMessage();
    });
    worker.join();
    EXPECT_EQ(seen, "worker failure");
    EXPECT_EQ(FZLastMessage(), "mine");
}

TEST(ErrorTexts, ErrnoMapsToWindowsNumbersThatAllHaveTexts) {
    struct Case {
        int err;
        int code;
    };
    // Several errno values share a number: EACCES and EPERM both give 5, and ENOSPC and EDQUOT
    // both give 112.
    const Case cases[] = {
        {0, 0},           {ENOENT, 2},        {ENOTDIR, 3},          {EACCES, 5},   {EPERM, 5},
        {EMFILE, 4},      {EBADF, 6},         {ENOMEM, 8},           {EXDEV, 17},   {EROFS, 19},
        {EBUSY, 32},      {EEXIST, 80},       {EINVAL, 87},          {ENOSPC, 112}, {EDQUOT, 112},
        {ENOTEMPTY, 145}, {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FZCodeFromErrno(c.err), c.code) << c.err;
    // Every code the table can produce reads as a message, not as a number.
    for (int err = 1; err < 134; ++err) {
        const int code = FZCodeFromErrno(err);
        const QString text = FZErrorText(-code, eoNone);
        EXPECT_FALSE(text.endsWith(QStringLiteral("Error %1").arg(code)))
            << err << " " << text.toStdString();
    }
}
