#pragma once
// Text files through the access slots: the file kinds, their detection from
// the user's file-type rules or from the first 8 KB, the line reader and
// the text writer.
//
// The reader hands out one line per call in the file's own encoding,
// expands tabs to fill characters (0x7F, one per column) and remembers the
// line-break style; the writer encodes lines back, turning each fill run
// into one TAB, and buffers them in the slot. Reading and writing are
// lossless for every byte of a text file: a NUL and a SUB (Ctrl-Z) stay in
// their lines, a DEL byte that is really in the file comes back as U+DC7F,
// a byte that is not valid UTF-8 in a UTF-8 file as U+DC80..U+DCFF, and the
// odd last byte of a UTF-16 file as U+DC00..U+DCFF; the writer turns those
// back into the same bytes. A line cut at the limit and a last line without
// a break are written back without one (FZLineEnd).

#include "access/access_types.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "config/core_api.h"

namespace tandex::access {

// TFZFileKind values; callers may set the top bit of the byte as a flag of
// their own, which the name functions ignore.
enum TFZFileKind : int {
    fkBinary = 1,
    fkImage = 3,
    fkPlugin = 4,
    fkAnsi = 5,
    fkUtf8Bom = 7,
    fkUtf8 = 8,
    fkUtf16LeBom = 9,
    fkUtf16Le = 10,
    fkUtf16BeBom = 11,
    fkUtf16Be = 12,
};

// TFZLineBreak values; 0 = not yet known. lbNone asks the encoder for no
// break at all: a line the reader cut at the limit goes on in the next.
enum TFZLineBreak : int { lbNone = -1, lbCrLf = 1, lbLf = 2, lbCr = 3 };

// The character a real DEL byte (0x7F) reads as, apart from tab fill.
inline constexpr char16_t FZDelChar = 0xDC7F;
// Tab fill as the reader and the editor put it into lines.
inline constexpr char16_t FZTabFill = 0x7F;

TANDEX_CORE_API QString FZFileKindName(int kind);
TANDEX_CORE_API QString FZFileKindText(int kind);
TANDEX_CORE_API bool FZIsTextKind(int kind);

// The kind a file-type rule selector (1 to 8) stands for, 0 for others.
int FZKindOfRuleSelector(int selector);
// Kind from the first (up to 8192) bytes of a file; name is the file's
// name, whose extension tells images apart.
int FZSniffFileKind(const QByteArray& head, const QString& name);

// The user's file-type rules: a file whose name one rule's masks match is
// of the kind its selector stands for (FZKindOfRuleSelector), unread.
struct FZKindRules {
    static constexpr int kCount = 4;
    std::array<int, kCount> Selectors{};
    std::array<QString, kCount> Masks;
    // The rules the settings hold.
    static FZKindRules FromSettings();
    bool operator==(const FZKindRules&) const = default;
};

// Detects the kind of the slot's file (open for reading, or FTP) and leaves
// the file positioned at its start. byRule is 1 when a file-type rule
// decided; the rules are the settings' unless given.
int FZDetectFileKind(int slot, int& kind, int& byRule);
int FZDetectFileKind(int slot, int& kind, int& byRule, const FZKindRules& rules);
// sniffed: the kind is FZDetectFileKind's answer from the file's start, not
// a rule's or the user's. An ANSI file whose first 8 KB are ASCII may still
// be UTF-8: the reader decides at the first byte beyond ASCII and goes on
// as UTF-8 when the buffered data from there is valid UTF-8. Should a later
// byte prove it wrong, FZReadLine answers errReadAgain once: the lines read
// so far are void, and the next line is the file's first again, as ANSI.
TANDEX_CORE_API int FZSetFileKind(int slot, int kind, bool sniffed = false);
// The kind the slot reads and writes; after reading, the kind decided.
int FZFileKind(int slot);
int FZLineBreakKind(int slot);
TANDEX_CORE_API int FZSetLineBreakKind(int slot, int kind);
// Longest line read so far, in characters; -1 for a bad slot.
int FZMaxLineLength(int slot);

// Unit-wide tab width (0 to 16, default 4) and line limit (at least 64,
// default 8192). Returns the previous width; a width above 16 or below 0
// changes nothing and gives -1, except 255, which only returns the width.
TANDEX_CORE_API int FZSetTabSize(int width, int maxLineLength);
int FZTabSize();
int FZMaxLineSetting();

// Per-slot overrides (-1 keeps the unit's value): tab width 0 to 16, line
// limit (0 = none, else at least 64), trimming 0 or 1. The INI engine reads
// and writes raw lines with width 0, no limit and no trimming.
TANDEX_CORE_API int FZSetSlotTextOptions(int slot, int tabWidth, int lineLimit, int trim);

// What FZReadLine gives once the data is exhausted.
inline constexpr int errEndOfFile = 38;
// What FZReadLine gives, with no line, when a file sniffed as ANSI that it
// took for UTF-8 turns out not to be: it reads the file again from its
// start, as ANSI (only after FZSetFileKind with sniffed).
inline constexpr int errReadAgain = 99988;

// One line: 0, 38 when the data is exhausted (the last line's text comes
// with it; FZReadLineAtEnd tells whether there was one), 87 for a non-text
// kind, errReadAgain, or the error of a read.
TANDEX_CORE_API int FZReadLine(int slot, QString& text);

// Character storage shared by the lines of one load. A file of a million
// short lines would otherwise cost a heap string per line, more than its
// characters; here the lines are strings that share large refcounted
// blocks. Every change of such a line copies it first, as for any shared
// string, and a block goes when its last line does, so the store itself
// may go as soon as the reading is done.
class FZLineChunks {
public:
    FZLineChunks() = default;
    FZLineChunks(const FZLineChunks&) = delete;
    FZLineChunks& operator=(const FZLineChunks&) = delete;
    ~FZLineChunks();

    // A string of the n characters at s; a long line gets a block of its own.
    QString make(const char16_t* s, qsizetype n);

    // From now on a line equal to one of count lines that at gives (0 to
    // count - 1) is that line's string, sharing its characters: the second
    // file of a pair is mostly the first one's lines. Those lines must stay
    // as they are while this store makes lines.
    void ShareLines(qsizetype count, std::function<const QString&(qsizetype)> at);

private:
    const QString* findShared(const char16_t* s, qsizetype n) const;

    QArrayData* block_ = nullptr;
    char16_t* free_ = nullptr;  // next unused character of the block
    qsizetype room_ = 0;        // unused characters left in the block
    int blocks_ = 0;            // blocks made so far
    // Open addressing over the lines to share: the line's hash in the high
    // half, its index + 1 in the low half, 0 for a free place.
    std::vector<quint64> shared_;
    std::function<const QString&(qsizetype)> sharedAt_;
};

// FZReadLine with the line's characters put into chunks.
int FZReadLineChunked(int slot, QString& text, FZLineChunks& chunks);
TANDEX_CORE_API bool FZReadLineAtEnd(int slot);
// Whether the last line read stopped at the line limit rather than at a
// break of its own: the file's line goes on in the next one, and writing
// the two back with no break between gives the same bytes.
bool FZReadLineContinues(int slot);

// How a line ends in its file, and so how it is written back: with the
// slot's line break; with none as a line cut at the limit that goes on in
// the next (its blanks lie inside the file's line and are never trimmed);
// with none as the file's last line, which had none (trimmed as any
// line's end); or as the last line of a UTF-16 file of an odd size, whose
// last character U+DC00 + b stands for the single byte b the file ended
// with and is written back as that byte (without it, as Last).
enum class FZLineEnd { Break, GoesOn, Last, LastOddByte };
// How the last line read ended.
FZLineEnd FZReadLineEnd(int slot);

// Encodes and buffers one line and the end it is given.
TANDEX_CORE_API int FZWriteText(int slot, const QString& text, FZLineEnd end = FZLineEnd::Break);

// The bytes of a line plus its line break in a kind; returns their count.
// With trim, trailing blanks and tab fill go first. tabWidth -1 takes the
// unit's width. lineBreak lbNone appends no break.
TANDEX_CORE_API int FZEncodeLine(const QString& text, int kind, int lineBreak, QByteArray& out,
                                 bool trim = false, int tabWidth = -1);

// Copies up to count lines, each ended as it was (a line cut at the limit
// and a last line without a break get none); the first non-zero result is
// returned (38 once the source's last line was written).
int FZCopyLines(int count, int source, int target);

// The two hexadecimal digits of a byte and the character the hexadecimal
// view shows for it.
QChar FZHexByte(quint8 byte, QChar& high, QChar& low);
// The same with the display settings given (AppSettings.BCShowNoCtrl and
// BCShowNoExt: such bytes show as ".").
QChar FZHexByte(quint8 byte, QChar& high, QChar& low, bool showNoCtrl, bool showNoExt);

}  // namespace tandex::access
