/*
 * Turns a folder pair list file and the Params memo into a TPairList, then hands out its pairs one
 * at a time. LoadPairList fills the variable slots from the memo first. It then reads the file
 * line by line: definitions go into empty slots, and every other non-blank line is expanded with
 * the variables defined so far and stored behind its file line number. NextPair takes the stored
 * lines in order, advancing Next, and cuts each one into tokens with NextToken: the left root with
 * its include masks, an optional "-" exclude token, the right root and an optional "+s".
 */
#include "jobs/folder_pair_list.h"

#include <cstdlib>

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/ftp_access.h"
#include "access/locations.h"
#include "access/text_files.h"
#include "jobs/cmp_folder_options.h"

namespace tandex::jobs {

namespace {

using namespace access;

// Carriage return that breaks each error and warning text into lines.
const QChar kCr(13);

const QString& variableSyntax() {
    static const QString text = QStringLiteral("The correct variable syntax is:  %0=  ...  %9=");
    return text;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// "%" digit "=" at the start.
bool isDefinition(const QString& text) {
    return text.size() >= 3 && text[0] == QLatin1Char('%') && isDigit(text[1]) && text[2] == QLatin1Char('=');
}

void chopTrailingBlanks(QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
    text.truncate(n);
}

// Leading blanks (only U+0020) go, and so does everything from "//" on.
QString instructionText(const QString& line) {
    qsizetype p = 0;
    while (p < line.size() && line[p] == QLatin1Char(' ')) ++p;
    QString text = line.mid(p);
    const qsizetype comment = text.indexOf(QLatin1String("//"));
    if (comment >= 0) text.truncate(comment);
    return text;
}

// The memo's items into the variable slots; false with list.Error set for
// an item that defines no variable.
bool readParams(const QString& commaText, TPairList& list) {
    for (const QString& written : LinesOfCommaText(commaText)) {
        // Blanks within the first four characters are dropped, so " %1 =/srv" becomes "%1=/srv";
        // blanks later in the value stay.
        QString head = written.left(4);
        head.remove(QLatin1Char(' '));
        QString item = head + written.mid(4);
        chopTrailingBlanks(item);
        // An empty memo line is no item.
        if (item.isEmpty()) continue;
        if (!isDefinition(item)) {
            list.Error = QStringLiteral("Invalid 'Params'-variable defined: ") + written + kCr + variableSyntax();
            return false;
        }
        // The digit picks the slot, and the whole item is kept, "%1=" included. A later memo item
        // for the same digit replaces an earlier one.
        list.Variables[size_t(item[1].unicode() - '0')] = item;
    }
    return true;
}

// Replaces every "%" digit of text; false with list.Error set.
bool expand(QString& text, int lineNumber, const QString& line, TPairList& list) {
    const QString number = QString::number(lineNumber);
    int replacements = 0;
    // Each pass searches again from the start, so a value that itself holds "%" digit is expanded
    // in turn. With %1=/srv and %2=%1/src, "%2/a" becomes "%1/src/a" and then "/srv/src/a".
    for (qsizetype p = text.indexOf(QLatin1Char('%')); p >= 0; p = text.indexOf(QLatin1Char('%'))) {
        // A "%" not followed by a digit is always an error, so an instruction cannot keep a
        // literal percent sign.
        if (p + 1 >= text.size() || !isDigit(text[p + 1])) {
            list.Error = QStringLiteral("Invalid variable used in FPL line ") + number + QStringLiteral(": ") + line +
                         kCr + QStringLiteral("Valid variables are: %0  ...  %9");
            return false;
        }
        const QString& slot = list.Variables[size_t(text[p + 1].unicode() - '0')];
        if (slot.isEmpty()) {
            list.Error = QStringLiteral("Undefined variable (") + text.mid(p, 2) +
                         QStringLiteral(") found in FPL line ") + number + QLatin1Char(':') + kCr + line;
            return false;
        }
        if (++replacements > kPairListMaxReplacements) {
            list.Error = QStringLiteral("Too many variable replacements in FPL line ") + number +
                         QStringLiteral(": ") + line;
            return false;
        }
        // The two characters "%" digit give way to the slot's text after its first three
        // characters.
        text.replace(p, 2, slot.mid(3));
    }
    return true;
}

// Closes the access-layer slot on every return from LoadPairList, error paths included.
struct SlotCloser {
    int slot = FZNoSlot;
    ~SlotCloser() {
        if (slot != FZNoSlot) FZClose(slot);
    }
};

// One line of the file, or false at the end of the data or on an error
// (result keeps it; the end itself leaves 0).
bool readLine(int slot, QString& line, int& result) {
    const int r = FZReadLine(slot, line);
    if (r == 0) return true;
    // At errEndOfFile the line counts only while FZReadLineAtEnd is false; either way result stays
    // 0, so running out of data is no error.
    if (r == errEndOfFile) return !FZReadLineAtEnd(slot);
    result = r;
    return false;
}

// A root is a location; a local one must be absolute, since a relative
// folder would depend on where the program was started.
bool validRoot(const QString& root) {
    const TFZLocation c = FZClassifyPath(root);
    if (c == locNone) return false;
    // Locations classified at or beyond locFtp are taken as they are; any other must start with
    // "/".
    return c >= locFtp || root.startsWith(QLatin1Char('/'));
}

}  // namespace

TPairList LoadPairList(const QString& fileName, const QString& paramsCommaText) {
    TPairList list;
    SlotCloser in;
    const int open = FZOpen(fileName, twReadAccess, true, in.slot);
    if (open != 0) {
        list.Error = QStringLiteral("FPL not found! (") + FZErrorText(-std::abs(open), eoOpenRead) +
                     QLatin1Char(')');
        return list;
    }
    // The lines as written: tabs stay tabs, nothing is cut or trimmed.
    FZSetSlotTextOptions(in.slot, 0, 0, 0);
    // The memo is read before any file line, so its variables hold their slots and the file's
    // definitions can only fill slots still empty.
    if (!readParams(paramsCommaText, list)) return list;

    int result = 0;
    int kind = 0, byRule = 0;
    result = FZDetectFileKind(in.slot, kind, byRule);
    // A failure detecting or setting the text kind skips the loop and is reported as a read error
    // at the end.
    if (result == 0) result = FZSetFileKind(in.slot, kind);
    int lineNumber = 0;
    QString line;
    bool more = result == 0;
    // The loop ends at the end of the data, on a read error, on an error break, or once the
    // instruction cap is reached; in that last case more is still true from the previous read.
    while (more && list.Instructions.size() < kPairListMaxInstructions && (more = readLine(in.slot, line, result))) {
        ++lineNumber;
        QString text = instructionText(line);
        // "%" and "=" at positions 0 and 2 mark a definition line even with a non-digit between
        // them, which is then an error rather than an instruction.
        if (text.size() >= 3 && text[0] == QLatin1Char('%') && text[2] == QLatin1Char('=')) {
            if (!isDigit(text[1])) {
                list.Error = QStringLiteral("Invalid variable defined in FPL line ") + QString::number(lineNumber) +
                             QStringLiteral(": ") + text + kCr + variableSyntax();
                break;
            }
            // Blanks before a comment are no part of the value, as in the
            // memo: "%1=/srv  // root" is "/srv".
            chopTrailingBlanks(text);
            QString& slot = list.Variables[size_t(text[1].unicode() - '0')];
            // A slot that is already filled keeps its value, whether the memo or an earlier
            // definition in this file filled it; the line only adds a warning.
            if (slot.isEmpty()) {
                slot = text;
            } else {
                list.Warnings << QStringLiteral("A variable defined in the FPL is overwritten by a Params variable:") +
                                     kCr + QStringLiteral("FPL var: ") + text + QStringLiteral("  |  Params var: ") +
                                     slot;
            }
            continue;
        }
        if (text.isEmpty()) continue;
        QString expanded = text;
        // Expansion uses the slots as they stand at this line, so a definition must come before
        // the lines that use it.
        if (!expand(expanded, lineNumber, text, list)) break;
        list.Instructions << QString::number(lineNumber) + QLatin1Char(':') + expanded;
    }
    if (list.Error.isEmpty() && more && result == 0) {
        // 128 instructions are stored: only blank, comment and definition
        // lines may follow.
        while (readLine(in.slot, line, result)) {
            const QString text = instructionText(line);
            if (text.isEmpty() || (text.size() >= 3 && text[0] == QLatin1Char('%') && text[2] == QLatin1Char('=')))
                continue;
            list.Error = QStringLiteral("FPL has too many instruction lines!") + kCr + QStringLiteral("(max. ") +
                         QString::number(kPairListMaxInstructions) +
                         QStringLiteral(" lines with instructions are possible)");
            break;
        }
    }
    if (!list.Error.isEmpty()) {
        list.Instructions.clear();
        return list;
    }
    // This is set only after the clear above, so lines read before a read error stay in the list.
    if (result != 0) list.Error = FZErrorText(-std::abs(result), eoRead);
    return list;
}

QString NextToken(QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(' ')) ++start;
    text.remove(0, start);
    const qsizetype quote = text.indexOf(QLatin1Char('"'));
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // Only a quote before the first blank opens a quoted token; with no blank left, the token runs
    // to the end and keeps its quotes. For example, "C D" /x yields C D and leaves /x.
    if (quote >= 0 && blank >= 0 && quote < blank) {
        text.remove(quote, 1);
        const qsizetype close = text.indexOf(QLatin1Char('"'), quote);
        if (close < 0) {
            text.remove(0, 1);
            return QString();
        }
        text.remove(close, 1);
        const QString token = text.left(close);
        // close + 1 also drops the character after the closing quote, normally the separating
        // blank.
        text.remove(0, close + 1);
        return token;
    }
    const qsizetype end = blank >= 0 ? blank : text.size();
    const QString token = text.left(end);
    // end + 1 drops the blank after the token; for the last token the remove empties text.
    text.remove(0, end + 1);
    return token;
}

TFolderPair NextPair(TPairList& list) {
    TFolderPair pair;
    if (list.Next >= list.Instructions.size()) return pair;
    // Next advances even when the instruction proves invalid.
    QString text = list.Instructions[list.Next++];
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The line number is what comes before the first colon; the expanded rest may itself contain
    // colons.
    pair.Line = text.left(colon).toInt();
    text.remove(0, colon + 1);

    auto token = [&] {
        const QString t = NextToken(text);
        if (FZIsFtpUrl(t)) list.UsesFtp = true;
        return t;
    };
    const QString left = token();
    QString right = token();
    QString exclude;
    // A second token starting with "-" is the exclude list, and the right root is the token after
    // it.
    const bool excludeToken = right.startsWith(QLatin1Char('-'));
    if (excludeToken) {
        exclude = right.mid(1);
        right = token();
    }
    // Only "/" separates folders here; the root ends at a "/" at position
    // 3 or later, so a root-level mask such as "/*.txt" names no root.
    QString root, include;
    const qsizetype slash = left.lastIndexOf(QLatin1Char('/'));
    if (slash >= 2) {
        root = left.left(slash + 1);
        include = left.mid(slash + 1);
    } else {
        include = left;
    }
    const qsizetype dash = include.indexOf(QLatin1String(" -"));
    if (dash >= 0) {
        // The exclude token, when there is one, overrides this list.
        if (!excludeToken) exclude = include.mid(dash + 2);
        include.truncate(dash);
        chopTrailingBlanks(include);
    }
    if (!validRoot(root) || !validRoot(right)) {
        pair.Error = QStringLiteral("Invalid path definition in FileSet line ") + QString::number(pair.Line) +
                     QLatin1Char(':') + kCr + root + include + exclude + QLatin1Char(' ') + right;
        return pair;
    }
    pair.LeftRoot = FZNormalizedFolder(root);
    pair.RightRoot = FZNormalizedFolder(right);
    pair.IncludeMasks = include;
    pair.ExcludeMasks = exclude;
    // Any token after the right root other than exactly "+s", or none at all, means no subfolders.
    pair.Subfolders = token() == QLatin1String("+s");
    return pair;
}

}  // namespace tandex::jobs
