/*
 * Turns result codes into the text the user reads, and turns exception messages, errno values and
 * exceptions back into result codes. FZErrorText takes the code's absolute value: bodyText picks a
 * table according to the operation, and heading builds the operation's prefix. Only a positive
 * code also raises a warning box. FZCodeFromMessage stores any message that carries no number in
 * the per-thread lastMessage, and bodyText returns that message again for 99990 and 99992.
 */
#include "access/error_texts.h"

#include "config/os_errors.h"
#include "config/services.h"

#include <cstdlib>
#include <new>
#include <system_error>

namespace tandex::access {

namespace {

// Written by FZCodeFromMessage when a message has no number, and by FZSetLastMessage; bodyText
// reads it back for 99990 and 99992.
thread_local QString lastMessage;
// The archive format the last message is about; empty for a zip's and for
// any other message.
thread_local QString lastFormat;

// Indexed by TFZErrorOp, so its order must follow the enum; eoNone (19) maps to the empty name.
// Each name starts with a space, which FZErrorText strips with mid(1).
const char* const opNames[] = {
    " OpenRead",    " Read",        " CloseRead",   " GetFileAttr", " FindFile",
    " CheckDrive",  " CheckDir",    " OpenWrite",   " Write",       " CloseWrite",
    " SetFileAttr", " SetFileTime", " ReName",      " Delete",      " CreateDir",
    " ChangeDir",   " Socket",      " ZIP archive", " Dropbox",     "",
};

struct CodeText {
    int code;
    const char* text;
};

// The codes are not sorted, and 150 and 152 repeat the texts of 19 and 21, so lookUp must scan
// linearly and the first match wins.
const CodeText generalTexts[] = {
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
    {99989, "the destination is a link to a missing file"},
    {99991, "File is not a ZIP archive or not supported!"},
    {99993, "SFTP protocol not yet supported (but planned for next releases)"},
    {99994, "SCP protocol not yet supported"},
    {99995, "A profile for this user name and host name is not available!"},
    {99996, "Bad or missing profile data!"},
};

// Texts for the codes that only the errno table produces; the platform has
// no message table of Windows numbers to fall back on.
const CodeText errnoOnlyTexts[] = {
    {31, "A device attached to the system is not functioning"},
    {50, "The request is not supported"},
    {206, "The filename or extension is too long"},
    {223, "The file size exceeds the limit allowed and cannot be saved"},
    {1117, "The request could not be performed because of an I/O device error"},
    {1921, "The name of the file cannot be resolved by the system"},
    {10051, "The network is unreachable"},
    {10053, "The connection was aborted"},
    {10054, "The connection was reset by the remote host"},
    {10065, "The remote host is unreachable"},
};

// Consulted only for eoDropbox and before the general table, so a 404 there reads as the cloud
// text; a code missing here falls through to the general tables.
const CodeText cloudTexts[] = {
    {401, "Bad or expired token. Please (re-)grant Tandex access to Dropbox!"},
    {404, "File or folder not found at the specified path!"},
    {503, "Rate limited because of too many API requests!"},
    {507, "User is over Dropbox storage quota!"},
    {99997, "Dropbox access not granted!"},
};

// Consulted only for eoSocket, for status numbers below 99990 outside 10000 to 11999.
const CodeText httpTexts[] = {
    {401, "Unauthorized - authentication failed!"},
    {403, "Forbidden - You don't have necessary permissions!"},
    {404, "File not found at the specified URL!"},
    {405, "Method Not Allowed"},
};

// Linear scan of a fixed table; nullptr tells the caller to try the next table.
template <std::size_t N>
const char* lookUp(const CodeText (&table)[N], qint64 code) {
    for (const auto& entry : table)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// The choice order matters. With eoSocket, 404 gives "File not found at the specified URL!" and
// 10061 skips to the general table ("Connection refused by the remote host"). 12002, however, gets
// "Error: 12002", because any socket number not in the HTTP table stops at the next return.
QString bodyText(qint64 n, int op) {
    if (op == eoDropbox) {
        if (const char* t = lookUp(cloudTexts, n)) return QString::fromUtf8(t);
    } else if (op == eoSocket && n < errInternet && !(n >= 10000 && n < 12000)) {
        // The HTTP texts are for status numbers; a socket's own error
        // numbers keep their texts, the reason the connection failed.
        if (const char* t = lookUp(httpTexts, n)) return QString::fromUtf8(t);
        return QStringLiteral("Error: %1").arg(n);
    }
    // 99990 and 99992 have no fixed text; they repeat this thread's last message.
    if (n == errInternet || n == errArchive) return lastMessage;
    if (const char* t = lookUp(generalTexts, n)) return QString::fromUtf8(t);
    if (const char* t = lookUp(errnoOnlyTexts, n)) return QString::fromUtf8(t);
    return QStringLiteral("Error %1").arg(n);
}

// Codes below 99990 get " <op> Error n: ", so code 2 with eoOpenRead gives " OpenRead Error 2: ".
// Codes above 99992, and 99991, get no heading at all.
QString heading(qint64 n, int op) {
    if (n < errInternet) {
        // An op outside 0 to 19 gives an empty name instead of reading past the array.
        const char* name = op >= 0 && op <= eoNone ? opNames[op] : "";
        return QString::fromUtf8(name) + QStringLiteral(" Error %1: ").arg(n);
    }
    if (n == errInternet) return QStringLiteral(" Socket Error: ");
    // Damaged tar, gzip or bzip2 data is not said to be a zip's.
    if (n == errArchive)
        return QLatin1Char(' ') + (lastFormat.isEmpty() ? QStringLiteral("ZIP") : lastFormat) +
               QStringLiteral(" archive Error: ");
    return QString();
}

}  // namespace

QString FZErrorText(int code, int op) {
    // Widening to 64 bits before taking the absolute value keeps the most negative int from
    // overflowing.
    const qint64 n = std::llabs(qint64(code));
    const QString text = bodyText(n, op);
    const QString head = heading(n, op);
    if (code > 0) config::showMessage(head, text, config::MsgKind::Warning);
    // Code -2 with eoOpenRead returns "OpenRead Error 2: File not found" and shows nothing; the
    // leading space of the heading is dropped.
    return head.mid(1) + text;
}

bool FZIsNoAnswer(int code) {
    return code == errUserAborted || code == 10054 || code == 10060 || code == 10061 || code == 11001;
}

// The SSL message is shortened before the scan, so a message without a number is stored in its
// short form.
int FZCodeFromMessage(const QString& message) {
    QString msg = message;
    if (msg.contains(QLatin1String("SSL is not available on this")))
        msg = QStringLiteral("SSL is not available!");
    const qsizetype hash = msg.indexOf(QLatin1Char('#'));
    // The components end the number line with CR LF; a plain LF ends it too.
    qsizetype end = hash < 0 ? -1 : msg.indexOf(QLatin1Char('\r'), hash + 1);
    const qsizetype lf = hash < 0 ? -1 : msg.indexOf(QLatin1Char('\n'), hash + 1);
    // Whichever of CR or LF comes first after the "#" ends the number.
    if (lf >= 0 && (end < 0 || lf < end)) end = lf;
    if (hash >= 0 && end >= 0) {
        // From "Socket Error # 10061\r\n" this takes " 10061"; the leading spaces are then
        // stripped, giving 10061.
        QString number = msg.mid(hash + 1, end - hash - 1);
        qsizetype lead = 0;
        while (lead < number.size() && number[lead] == QLatin1Char(' '))
            ++lead;
        number = number.mid(lead);
        bool ok = false;
        const int value = number.toInt(&ok);
        // A number written with a "+" is rejected, and the message is then kept as text; a number
        // without any line end after it is never read.
        if (ok && !number.isEmpty() && number[0] != QLatin1Char('+')) return value;
    }
    // The stored message loses any archive format that an earlier FZSetLastMessage gave.
    lastMessage = msg;
    lastFormat.clear();
    return -1;
}

int FZInternetCode(const QString& message) {
    const int code = FZCodeFromMessage(message);
    return code == -1 ? errInternet : code;
}

int FZArchiveCode(const QString& message) {
    const int code = FZCodeFromMessage(message);
    return code == -1 ? errArchive : code;
}

QString FZHttpErrorText(const QString& message) {
    const int code = FZCodeFromMessage(message);
    if (code == -1) return lastMessage;
    // The negative code returns the text without a box, and eoSocket selects the HTTP texts: "#
    // 404\n" gives "Socket Error 404: File not found at the specified URL!".
    return FZErrorText(-code, eoSocket);
}

QString FZLastMessage() {
    return lastMessage;
}

void FZSetLastMessage(const QString& message, const QString& format) {
    lastMessage = message;
    lastFormat = format;
}

QString FZLastMessageFormat() {
    return lastFormat;
}

int FZCodeFromErrno(int err) {
    return config::ResultCodeOfErrno(err);
}

int FZCodeOfException(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return errNotEnoughMemory;
    if (const auto* se = dynamic_cast<const std::system_error*>(&e)) {
        // A thread or process the system refused for want of resources.
        if (se->code() == std::errc::resource_unavailable_try_again) return errNotEnoughMemory;
        const auto& category = se->code().category();
        if (category == std::generic_category() || category == std::system_category()) {
            const int code = FZCodeFromErrno(se->code().value());
            // An errno that maps to 0 falls through to errInvalidFunction, so an exception never
            // reads as success.
            if (code != 0) return code;
        }
    }
    return errInvalidFunction;
}

}  // namespace tandex::access
