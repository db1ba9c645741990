/*
 * Builds each run log in memory as RTF lines and writes it to disk in one go. OpenLog lays down a
 * four-line header (font table, colour table, counts line, blank), AddLogLine appends lines,
 * UpdateLogCounts rewrites the counts line in place, and CloseLog adds the closing brace and
 * writes everything through the access layer. The free functions read a log's counts line or raw
 * bytes, and stream a filtered copy one four-line entry at a time.
 */
#include "run_logs.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/text_files.h"
#include "config/local_names.h"
#include "config/prg_dir.h"
#include "config/services.h"

#include <algorithm>

namespace tandex::jobs {

namespace {

// The head and tail bracket the three totals: countsLine writes them and ParseLogCounts looks for
// them, so both sides change together.
const QLatin1String kCountsHead("{\\*\\generator fc");
const QLatin1String kCountsTail(";}\\viewkind4");

// Log lines are raw RTF: no tab expansion, no line limit, no trimming of
// the blank that ends the counts line.
void rawLines(int slot) { access::FZSetSlotTextOptions(slot, 0, 0, 0); }

// Closes an opened slot when it leaves scope, so every early return after a successful FZOpen
// still releases it.
class TSlot {
public:
    ~TSlot() {
        if (slot != access::FZNoSlot) access::FZClose(slot);
    }
    int slot = access::FZNoSlot;
};

// One line into text; false at the end of the data or on an error, which
// goes to result (the end itself is no error). A last line without a line
// break still counts.
bool readLine(int slot, QString& text, int& result) {
    // A return of 0 means a line was read.
    const int r = access::FZReadLine(slot, text);
    if (r == 0) return true;
    // At end of file the result is left alone, and the access layer tells whether a final
    // unterminated line was still delivered.
    if (r == access::errEndOfFile) return access::FZReadLineAtEnd(slot);
    result = r;
    return false;
}

}  // namespace

QString EscapeLogText(const QString& text) {
    QString out;
    // Reserves an extra eighth as room for escapes.
    out.reserve(text.size() + text.size() / 8);
    // A log is read, never handed back to the file system: a name's bytes
    // that are not UTF-8 show as "\xNN".
    for (const QChar c : config::LocalNameShown(text)) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 32 || u > 126) {
            out += QLatin1String("\\u") + QString::number(qint16(u)) + QLatin1Char('?');
        } else {
            out += c;
        }
    }
    return out;
}

QString LogFilePath(int n) { return config::PrgDir().GetLogPath() + QString::number(n); }

QString LogFilterPath() { return config::PrgDir().GetLogPath() + QLatin1String("tmp"); }

bool ParseLogCounts(const QString& line, TLogCounts& counts) {
    counts = TLogCounts{};
    if (!line.startsWith(kCountsHead)) return false;
    // The tail is searched only after the head, so a tail inside the head cannot match.
    const qsizetype end = line.indexOf(kCountsTail, kCountsHead.size());
    if (end < 0) return false;
    const QStringList parts = line.mid(kCountsHead.size(), end - kCountsHead.size()).split(QLatin1Char(','));
    if (parts.size() != 3) return false;
    bool ok[3] = {};
    const TLogCounts read{parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2])};
    if (!ok[0] || !ok[1] || !ok[2]) return false;
    counts = read;
    return true;
}

// The counts line is the third line. A shorter file, or a third line of another form, still
// returns 0 with zero counts; only open and read errors come back.
int ReadLogCounts(const QString& path, TLogCounts& counts) {
    counts = TLogCounts{};
    TSlot in;
    if (const int r = access::FZOpen(path, access::twReadAccess, false, in.slot)) return r;
    rawLines(in.slot);
    QString line;
    int result = 0;
    for (int i = 0; i < 3; ++i)
        if (!readLine(in.slot, line, result)) return result;
    ParseLogCounts(line, counts);
    return 0;
}

// Grows the buffer by up to 1 MiB per read and trims it to what was actually read. For example, a
// limit of 2.5 MiB takes reads of 1, 1 and 0.5 MiB. Bytes read before an error stay in bytes. A
// limit of 0 or less reads nothing and returns 0.
int ReadLogBytes(const QString& path, qsizetype limit, QByteArray& bytes) {
    bytes.clear();
    TSlot in;
    if (const int r = access::FZOpen(path, access::twReadAccess, false, in.slot)) return r;
    constexpr qsizetype kChunk = 1 << 20;
    while (bytes.size() < limit) {
        const qsizetype at = bytes.size();
        const qsizetype want = qMin(kChunk, limit - at);
        bytes.resize(at + want);
        qint64 done = 0;
        const int r = access::FZRead(in.slot, bytes.data() + at, want, done);
        bytes.resize(at + qsizetype(done));
        if (r) return r;
        if (done == 0) break;
    }
    return 0;
}

int FilterLogFile(const QString& source, const QString& target, const QString& text, bool freeText,
                  int& matches) {
    matches = 0;
    // Without freeText the text is matched as given, so the caller must pass it in its stored,
    // escaped form.
    const QString needle = freeText ? EscapeLogText(text) : text;
    TSlot in, out;
    if (const int r = access::FZOpen(source, access::twReadAccess, false, in.slot)) return r;
    if (const int r = access::FZOpen(target, access::twWriteAccess, false, out.slot)) return r;
    rawLines(in.slot);
    rawLines(out.slot);

    // The four header lines pass through unchanged. A source shorter than that is not an error;
    // the loop then finds no entry.
    int result = access::FZCopyLines(4, in.slot, out.slot);
    if (result == access::errEndOfFile) result = 0;
    // Only one entry is held at a time, however long the log.
    QString entry[4];
    while (result == 0) {
        int got = 0;
        while (got < 4 && readLine(in.slot, entry[got], result)) ++got;
        // The log's closing "}" is read as a partial entry and dropped, and the loop stops there;
        // a "}" of its own is written after the loop.
        if (got < 4) break;
        const bool keep = entry[2].contains(needle) ||
                          (freeText && (entry[0].contains(needle) || entry[1].contains(needle)));
        if (keep) {
            for (const QString& line : entry)
                if ((result = access::FZWriteText(out.slot, line))) break;
            if (result) break;
            // An entry counts as a match only once all four of its lines are written.
            ++matches;
        }
    }
    if (!result) result = access::FZWriteText(out.slot, QStringLiteral("}"));
    // The filter file replaces an older one only when it was written whole.
    if (!result)
        result = access::FZCloseFile(out.slot);
    else
        access::FZEndFailedWrite(out.slot, false);
    return result;
}

TRunLogs::TRunLogs() {
    // Every log starts at 9-point Courier New, stored as 18 half-points.
    for (int n = 0; n < kRunLogCount; ++n) SetLogFont(n, 9, QStringLiteral("Courier New"));
}

void TRunLogs::SetLogFont(int n, int size, const QString& name) {
    if (!valid(n)) return;
    // RTF's \fs takes half-points. The header is built in OpenLog, so a log that is already open
    // keeps its old font.
    logs_[n].halfPoints = 2 * size;
    logs_[n].fontName = name;
}

// For example, 0x0000FF00 adds "\red0\green255\blue0;". A fourth or later colour is ignored.
void TRunLogs::AddLogColor(int n, quint32 color) {
    if (!valid(n)) return;
    TLog& log = logs_[n];
    if (log.colorCount >= 3) return;
    // The table opens with an empty ";" entry, so the added colours land at \cf1..\cf3. Its
    // closing brace is added only in OpenLog.
    if (log.colorCount == 0) log.colorTable = QStringLiteral("{\\colortbl ;");
    log.colorTable += QStringLiteral("\\red%1\\green%2\\blue%3;")
                          .arg(color & 0xFF)
                          .arg((color >> 8) & 0xFF)
                          .arg((color >> 16) & 0xFF);
    ++log.colorCount;
}

QString TRunLogs::countsLine(const TLog& log, int total, int successful, int errors) {
    return kCountsHead + QStringLiteral("%1,%2,%3").arg(total).arg(successful).arg(errors) + kCountsTail +
           QStringLiteral("\\uc1\\pard\\cf1\\f0\\fs%1 ").arg(log.halfPoints);
}

int TRunLogs::OpenLog(int n, int total, int successful, int errors) {
    if (!valid(n)) return 1;
    TLog& log = logs_[n];
    // Reopening leaves the collected lines untouched.
    if (log.open) return 1;
    log.open = true;
    log.lines.clear();
    // This "{\rtf1" group stays open until CloseLog appends "}".
    log.lines.push_back(QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 ") +
                        EscapeLogText(log.fontName) + QStringLiteral(";}}"));
    // A run that added no colour still gets a table: a lone "}" would end
    // the document right behind its font table.
    log.lines.push_back((log.colorCount ? log.colorTable : QStringLiteral("{\\colortbl ;")) + QLatin1Char('}'));
    log.lines.push_back(countsLine(log, total, successful, errors));
    // The blank line completes the four-line header that FilterLogFile copies.
    log.lines.push_back(QString());
    return 0;
}

int TRunLogs::UpdateLogCounts(int n, int total, int successful, int errors) {
    if (!valid(n) || !logs_[n].open) return 1;
    // Index 2 is the counts line that OpenLog always places there.
    logs_[n].lines[2] = countsLine(logs_[n], total, successful, errors);
    return 0;
}

int TRunLogs::AddLogLine(int n, const QString& text, bool escape) {
    if (!valid(n) || !logs_[n].open) return 1;
    logs_[n].lines.push_back((escape ? EscapeLogText(text) : text) + QLatin1String("\\par"));
    return 0;
}

int TRunLogs::LogLineCount(int n) const {
    return valid(n) && logs_[n].open ? int(logs_[n].lines.size()) : 0;
}

void TRunLogs::MoveLogLines(int n, int from, int at) {
    if (!valid(n) || !logs_[n].open) return;
    auto& lines = logs_[n].lines;
    if (at < 0 || at > from || from > int(lines.size())) return;
    // Moves [from, end) in front of at. For example, lines h0..h3,a,b,c,d with at=4 and from=6
    // become h0..h3,c,d,a,b. Arguments outside at <= from <= size are ignored.
    std::rotate(lines.begin() + at, lines.begin() + from, lines.end());
}

bool TRunLogs::IsOpen(int n) const { return valid(n) && logs_[n].open; }

int TRunLogs::CloseLog(int n) {
    if (!valid(n) || !logs_[n].open) return 1;
    TLog& log = logs_[n];
    // Closes the "{\rtf1" group opened in OpenLog.
    log.lines.push_back(QStringLiteral("}"));
    const QString path = LogFilePath(n);
    int result = 0;
    {
        TSlot out;
        result = access::FZOpen(path, access::twWriteAccess, false, out.slot);
        if (!result) {
            rawLines(out.slot);
            access::FZSetOwnRecord(out.slot);
            for (const QString& line : log.lines)
                if ((result = access::FZWriteText(out.slot, line))) break;
            // The lines are buffered: the last of them reach the disk, and
            // the new file replaces the previous log, only here.
            if (!result)
                result = access::FZCloseFile(out.slot);
            else
                access::FZEndFailedWrite(out.slot, false);
        }
    }
    if (result) {
        const QString text = QStringLiteral("Failed to open/write the Logfile:\r\n") + path +
                             QStringLiteral("\r\n\n") + access::FZErrorText(-result, access::eoOpenWrite);
        // A sink set through SetMessages takes the warning; otherwise it goes to the program's
        // showMessage.
        if (messages_)
            messages_->showMessage({QStringLiteral("Tandex"), text, config::MsgKind::Warning});
        else
            config::showMessage(QStringLiteral("Tandex"), text, config::MsgKind::Warning);
    }
    // The log is reset even after a failed write, so its lines are gone. Colours must be added
    // again before the next OpenLog; the font stays.
    log.open = false;
    log.lines.clear();
    log.lines.shrink_to_fit();
    log.colorCount = 0;
    log.colorTable.clear();
    return result;
}

}  // namespace tandex::jobs
