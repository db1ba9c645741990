/*
 * Turns the folder window's option values into texts and back, and works out its histories and
 * panel positions, with no widget involved. Session records are read field by field through
 * SessionField, on which the bool, int and folder readers build, and JoinSessionFields writes the
 * same layout back. CommaText and LinesOfCommaText form a pair, and the reader accepts what the
 * writer produces. No function keeps state between calls; only the two history functions change
 * anything, rewriting the caller's arrays in place.
 */
#include "jobs/cmp_folder_options.h"

#include "access/error_texts.h"
#include "access/ftp_access.h"
#include "config/num_format.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tandex::jobs {

namespace {

// The marker is optional when reading: SessionField starts at the first character of a record that
// lacks it.
const QString kSessionStart = QStringLiteral("X->");

// Any character up to 0x20, NUL included, forces quotes, and so do a quote or a comma, so that
// LinesOfCommaText reads the item back whole instead of splitting it at a blank or comma.
bool needsQuotes(const QString& item) {
    return std::any_of(item.begin(), item.end(), [](QChar c) {
        return c.unicode() <= 0x20 || c == QLatin1Char('"') || c == QLatin1Char(',');
    });
}

// NUL is not a blank here, so skipBlanks stops at it and an unquoted item keeps it.
bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 0x20; }

}  // namespace

// ---- sessions -------------------------------------------------------------------

QString JoinSessionFields(const QStringList& fields) {
    // Every field, the last included, is followed by the separator: {"a","b"} gives the marker, a,
    // separator, b, separator, then "X".
    QString s = kSessionStart;
    for (const QString& f : fields) {
        s += f;
        s += kSessionSeparator;
    }
    return s + QLatin1Char('X');
}

QString SessionField(const QString& session, int n) {
    if (n < 0) return {};
    // Records without the marker are counted from their first character.
    qsizetype pos = session.startsWith(kSessionStart) ? kSessionStart.size() : 0;
    // Every field is searched to its end however long the ones before it
    // are: a long memo or mask list must not shift the later fields away.
    for (int i = 0; i < n; ++i) {
        // Field n begins after the n-th separator; running out of separators first means the
        // record is too short.
        const qsizetype sep = session.indexOf(kSessionSeparator, pos);
        if (sep < 0) return {};
        pos = sep + 1;
    }
    const qsizetype end = session.indexOf(kSessionSeparator, pos);
    // With no separator after the field, the rest of the text is returned.
    return session.mid(pos, end < 0 ? -1 : end - pos);
}

bool SessionBool(const QString& session, int n) { return SessionField(session, n) == QLatin1String("1"); }

int SessionInt(const QString& session, int n) {
    bool ok = false;
    const int v = SessionField(session, n).toInt(&ok);
    // An empty field, a missing field or text that is no number all read as 0.
    return ok ? v : 0;
}

qint64 SessionInt64(const QString& session, int n) {
    bool ok = false;
    const qint64 v = SessionField(session, n).toLongLong(&ok);
    return ok ? v : 0;
}

QString SessionExcludedFolders(const QString& session) {
    const QString f = SessionField(session, sfExcludedFolders);
    // Older records stored a switch in this field, so a bare "0" or "1" means no folders.
    return f == QLatin1String("0") || f == QLatin1String("1") ? QString() : f;
}

QString CommaText(const QStringList& lines) {
    // A single empty line becomes a quoted pair, because an empty result would read back as no
    // lines at all.
    if (lines.size() == 1 && lines.front().isEmpty()) return QStringLiteral("\"\"");
    QStringList items;
    items.reserve(lines.size());
    for (const QString& line : lines) {
        if (!needsQuotes(line)) {
            items << line;
            continue;
        }
        QString quoted = line;
        // Inner quotes are doubled so the reader can tell them from the closing quote.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        items << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return items.join(QLatin1Char(','));
}

QStringList LinesOfCommaText(const QString& text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        // Inside quotes, a doubled quote yields one quote and a lone quote ends the item; an
        // unclosed quote takes the rest of the text.
        if (text[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text[p] == QLatin1Char('"')) {
                    if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // Whatever ends an item is skipped after it, so every pass
            // consumes a character: a NUL is part of the item.
            const qsizetype start = p;
            while (p < n && !isBlank(text[p]) && text[p] != QLatin1Char(',')) ++p;
            // Unquoted items end at a blank or a comma, so "a b" reads as two lines.
            item = text.mid(start, p - start);
        }
        lines << item;
        skipBlanks();
        if (p < n && text[p] == QLatin1Char(',')) {
            // A comma at the very end adds an empty last line: "a," reads as "a" and "".
            if (p + 1 == n) lines << QString();
            ++p;
            skipBlanks();
        }
    }
    return lines;
}

// ---- content and buffers ----------------------------------------------------------

QString ContentModeHint(int mode, bool withDate, bool withAttributes) {
    // Modes 4..7 index this table through mode - 4.
    static const char* const percent[] = {"1%", "10%", "25%", "50%"};
    switch (mode) {
    case 0:
        // With withDate set and withAttributes clear, this gives "Compare no file content (only
        // size + date will be compared)".
        return QStringLiteral("Compare no file content (only") + QStringLiteral(" size ") +
               (withDate ? QStringLiteral("+ date ") : QString()) +
               (withAttributes ? QStringLiteral("+ some attributes ") : QString()) +
               QStringLiteral("will be compared)");
    case 1: return QStringLiteral("Compare only the content at Start Of Files (first buffer)");
    case 2: return QStringLiteral("Compare only the content at Start and End Of Files (first+last buffer)");
    case 3:
        return QStringLiteral(
            "Compare only the content at Start, Middle and End Of Files (first+middle+last buffer)");
    case 4:
    case 5:
    case 6:
    case 7:
        return QStringLiteral("Compare only ") + QLatin1String(percent[mode - 4]) +
               QStringLiteral(" of file content (evenly distributed over the entire file)");
    case 8: return QStringLiteral("Compare the entire file content");
    default: return QStringLiteral("unknown!");
    }
}

QString BufferSizeName(int index) {
    static const char* const names[] = {"32KiB", "64KiB", "128KiB", "256KiB", "512KiB", "1MiB", "2MiB", "4MiB"};
    // The range check keeps the index inside the eight names.
    return index >= 0 && index <= kBufferSizeMax ? QLatin1String(names[index]) : QString();
}

// ---- histories --------------------------------------------------------------------

void ShiftHistoryData(QString* entries, int count, int found, QString top) {
    if (count <= 0) return;
    // When found is count or more, k is count - 1 and the last entry is overwritten; a negative
    // found gives k = 0, so only entry 0 changes. With count 5 and found 2, entries 1 and 0 move
    // to 2 and 1, and entries 3 and 4 stay.
    const int k = std::clamp(found, 0, count - 1);
    for (int i = k; i > 0; --i) entries[i] = entries[i - 1];
    entries[0] = std::move(top);
}

void StoreHistoryPair(QString* left, QString* right, int count, const QString& l, const QString& r) {
    // A pair with an empty side leaves both lists untouched.
    if (count <= 0 || l.isEmpty() || r.isEmpty()) return;
    // Each side on its own would lose the pairing: A/B, C/D, A/D would
    // leave the rows A/D and C/B.
    std::vector<std::pair<QString, QString>> rows{{l, r}};
    // The new pair comes first. Earlier rows follow in order, skipping any with an empty side and
    // any equal to the new pair, until count rows are collected.
    for (int i = 0; i < count && int(rows.size()) < count; ++i) {
        if (left[i].isEmpty() || right[i].isEmpty() || (left[i] == l && right[i] == r)) continue;
        rows.emplace_back(left[i], right[i]);
    }
    // Both lists are rewritten together, so rows stay aligned; places past the collected rows are
    // cleared. Count 3 holding A/B and C/D, given C/D, becomes C/D, A/B and an empty row.
    for (int i = 0; i < count; ++i) {
        left[i] = i < int(rows.size()) ? rows[size_t(i)].first : QString();
        right[i] = i < int(rows.size()) ? rows[size_t(i)].second : QString();
    }
}

// ---- texts ------------------------------------------------------------------------

TPreScanCountTexts PreScanCountTexts(int files, int folders, qint64 bytes) {
    TPreScanCountTexts t;
    t.files = config::IntToGroupedStr(files, 0, true);
    t.folders = config::IntToGroupedStr(folders, 0, true);
    config::TNumStyle total;
    total.Kind = 4;
    total.Prefix = QStringLiteral("  (");
    total.Suffix = QStringLiteral(")");
    t.bytes = config::FormatInt64Styled(bytes, total);
    config::TNumStyle size;
    size.Kind = 3;
    // No files gives "0B", which keeps the division from running with a zero divisor.
    t.average = files > 0 ? config::FormatInt64Styled(bytes / files, size) : QStringLiteral("0B");
    return t;
}

namespace {

// The first line of a root's error whose code is none of the system's: a
// connection that failed where the root is an FTP location; a damaged or
// cut archive, or any other source, is there but could not be read.
QString unreadRootLine(const QString& side, const QString& folder) {
    // For an FTP location the side and folder are not named, only the failed connection.
    if (access::FZIsFtpUrl(folder)) return QStringLiteral("FTP connection failed!");
    return side + QStringLiteral("  [") + folder + QStringLiteral("]  could not be read!");
}

}  // namespace

QString LeftRootErrorText(int code, const QString& folder) {
    // A share that cannot be reached gets no reason line.
    if (code == access::errShareNotFound)
        return QStringLiteral("Network share  [") + folder + QStringLiteral("]  not reachable!");
    // Only the text: the error line shows it, a box of its own would not
    // let the user go on typing.
    const QString reason = access::FZErrorText(-code, access::eoNone);
    if (code == access::errNotArchive)
        return QStringLiteral("FolderL  [") + folder + QStringLiteral("]  is not a folder!\r") + reason;
    // Any other code below 11001 reads as not found; the rest go to unreadRootLine. Lines are
    // joined with '\r'.
    if (code < 11001) return QStringLiteral("FolderL  [") + folder + QStringLiteral("]  not found!\r") + reason;
    return unreadRootLine(QStringLiteral("FolderL"), folder) + QLatin1Char('\r') + reason;
}

QString RightRootErrorText(int code, const QString& folder) {
    if (code == access::errShareNotFound)
        return QStringLiteral("Network share  [") + folder + QStringLiteral("]  not reachable!");
    const QString reason = access::FZErrorText(-code, access::eoNone);
    if (code == access::errNotArchive)
        return QStringLiteral("Folder2  [") + folder + QStringLiteral("]  is not a folder!\r") + reason;
    const QString notFound = QStringLiteral("Folder2  [") + folder + QStringLiteral("]  not found!");
    // A missing file or path gets the bare not-found line, without the reason.
    if (code == access::errFileNotFound || code == access::errPathNotFound) return notFound;
    // Anything but a missing folder says why, as for the left root: a
    // missing FTP profile or a refused login is no missing folder, and the
    // user must know what to mend.
    if (code < 11001) return notFound + QLatin1Char('\r') + reason;
    return unreadRootLine(QStringLiteral("Folder2"), folder) + QLatin1Char('\r') + reason;
}

// ---- typed texts --------------------------------------------------------------------

QString TypedComboText(const QString& text, qsizetype selectionStart, qsizetype selectionLength,
                       const QString& typed) {
    // The text counts as a proposal only when the selection runs from the end of typed to the end
    // of text. Text "abcdef" with typed "abc", selection start 3 and length 3 returns "abc"; the
    // same text with everything selected from 0 returns "abcdef".
    const bool proposed = !typed.isEmpty() && selectionLength > 0 && selectionStart == typed.size() &&
                          selectionStart + selectionLength == text.size() && text.startsWith(typed);
    return proposed ? typed : text;
}

// ---- layout -------------------------------------------------------------------------

TOptionsLayout OptionsLayout(bool optionsOnly, bool moreSettings) {
    TOptionsLayout l;
    // The options-only form has a fixed height, with the controls at its bottom: 490 - 158 = 332.
    if (optionsOnly) {
        l.settingsTop = 0;
        l.attributesTop = 218;
        l.formHeight = 490;
        l.controlTop = l.formHeight - kControlHeight;
        return l;
    }
    l.settingsTop = kInfoHeight;
    l.attributesTop = 300;
    // With more settings shown the controls sit at 81 + 336 = 417 and the form is 575 high;
    // otherwise at 81 + 188 + 18 + 15 = 302, giving 460.
    l.controlTop = moreSettings ? l.settingsTop + kSettingsHeight
                                : l.settingsTop + kMoreBarTop + kMoreBarHeight + 15;
    l.formHeight = l.controlTop + kControlHeight;
    return l;
}

}  // namespace tandex::jobs
