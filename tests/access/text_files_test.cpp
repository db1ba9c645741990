/*
 * Tests the text layer built on file slots: kind sniffing and detection, the line reader with its
 * decoding, tab expansion and line limit, a chunked reader whose lines share storage, the line
 * encoder and writer, and line copying between slots. Most tests write bytes into a temporary
 * folder, open a slot, set its kind and text options, and read until FZReadLine returns non-zero.
 * roundTrip then writes each line back with the end the reader reported, so a byte-for-byte match
 * shows that reading and writing undo each other. Tab size and line limit are global, so they are
 * reset to 4 and 8192 around every test. The last test replays stored inputs through the shared
 * fuzz check.
 */
#include "access/text_files.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "config/app_settings.h"
#include "text_files_fuzz_check.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <utility>
#include <vector>

using namespace tandex::access;
using namespace tandex::config;

namespace {

// Returns "<missing>" rather than empty bytes, so a file that failed to open never equals expected
// empty content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An ASSERT in a void helper returns only from the helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// UTF-16 code units in either byte order.
QByteArray utf16(const QString& text, bool bigEndian) {
    // Each QChar is written as one 16-bit unit with no mark, so a surrogate pair becomes two
    // units.
    QByteArray out;
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// A tab that covered n columns reads back as n FZTabFill characters; this builds the expected
// text.
QString fill(int n) {
    return QString(n, QChar(FZTabFill));
}

// What readLines gathered: one text per line, whether each line went on past a cut, the final
// result, and the line-break kind the slot saw.
struct Lines {
    std::vector<QString> texts;
    std::vector<bool> goOn;  // per line: cut at the limit, no break of its own
    int last = 0;  // result of the last call
    // From FZLineBreakKind after reading; the cases expect 1 for CR LF files, 2 for LF files and 0
    // for an empty file.
    int lineBreak = 0;
};

class TextFiles : public ::testing::Test {
protected:
    // FZSetTabSize sets the global tab width and line limit, which outlive a test, so every test
    // starts and ends at 4 and 8192.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        FZSetTabSize(4, 8192);
    }
    void TearDown() override { FZSetTabSize(4, 8192); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Every line of a file read with a given kind, up to the first non-zero
    // result.
    // With chunks, the lines share them.
    Lines readLines(const QByteArray& content, int kind, int tabWidth = -1, int limit = -1,
                    FZLineChunks* chunks = nullptr) {
        writeFile(path("in.txt"), content);
        Lines out;
        int slot = FZNoSlot;
        // A failed open returns an empty Lines with last left at 0.
        if (FZOpen(path("in.txt"), twReadAccess, false, slot) != 0) return out;
        FZSetFileKind(slot, kind);
        // A limit of -1 falls back to the global 8192 and 0 removes it, as the tests below show.
        FZSetSlotTextOptions(slot, tabWidth, limit, -1);
        // The guard stops a reader that never returns non-zero from hanging the test.
        for (int guard = 0; guard < 100000; ++guard) {
            QString text;
            out.last = chunks ? FZReadLineChunked(slot, text, *chunks) : FZReadLine(slot, text);
            // Result 38 comes either with a last line or, when FZReadLineAtEnd is true, with no
            // line at all; only the first kind is recorded.
            if (out.last == 0 || (out.last == 38 && !FZReadLineAtEnd(slot))) {
                out.texts.push_back(text);
                out.goOn.push_back(FZReadLineContinues(slot));
            }
            if (out.last) break;
        }
        // Taken before closing, while the slot still holds what it saw.
        out.lineBreak = FZLineBreakKind(slot);
        FZClose(slot);
        return out;
    }

    // Reads a file and writes its lines back with its kind and line breaks,
    // each line ended as the reader says it ended.
    QByteArray roundTrip(const QByteArray& content, int kind, int limit = -1) {
        writeFile(path("rt-in.txt"), content);
        int in = FZNoSlot, out = FZNoSlot;
        if (FZOpen(path("rt-in.txt"), twReadAccess, false, in) != 0) return "<open>";
        if (FZOpen(path("rt-out.txt"), twWriteAccess, false, out) != 0) return "<open>";
        FZSetFileKind(in, kind);
        FZSetFileKind(out, kind);
        FZSetSlotTextOptions(in, -1, limit, -1);
        // The writer uses the global tab width, no limit and trim 0, so trailing blanks survive.
        FZSetSlotTextOptions(out, -1, -1, 0);
        for (;;) {
            QString text;
            const int r = FZReadLine(in, text);
            if (r != 0 && r != 38) return "<read>";
            // The data ended after the previous line, so there is nothing left to write.
            if (r == 38 && FZReadLineAtEnd(in)) break;
            // The break kind is copied before each line, so every line is written with the break
            // the reader saw for it.
            FZSetLineBreakKind(out, FZLineBreakKind(in));
            // FZReadLineEnd tells how the line ended, so a line cut at the limit is joined again
            // and a last line without a break gets none.
            if (FZWriteText(out, text, FZReadLineEnd(in)) != 0) return "<write>";
            // 38 together with a line means that line was the last one: it is written first, then
            // the loop ends.
            if (r == 38) break;
        }
        FZClose(in);
        if (FZClose(out) != 0) return "<close>";
        return readAll(path("rt-out.txt"));
    }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(TextFiles, ReaderDecodesExpandsAndSplitsLines) {
    // A DEL byte is read as FZDelChar, not as U+007F.
    const QString dc7f{QChar(FZDelChar)};
    struct Case {
        const char* what;
        QByteArray content;
        int kind;
        int tabWidth;
        std::vector<QString> lines;
        int lineBreak;
    };
    // Kinds: 5 ANSI, 7 UTF-8 with BOM, 8 UTF-8, 9 and 10 UTF-16 LE with and without BOM, 11 and 12
    // UTF-16 BE with and without BOM. Tabs fill to the next multiple of the width, and a two-byte
    // UTF-8 character takes one column: "é\t" at width 4 gives é plus 3 fills. Invalid UTF-8 bytes
    // b become U+DC00+b, and ANSI maps 0x80 to U+20AC while keeping 0x81.
    const std::vector<Case> cases = {
        {"UTF-16 BE with BOM", bytes({0xFE, 0xFF, 0, 'a', 0, 13, 0, 10, 0, 'b'}), 11, -1,
         {"a", "b"}, 1},
        {"UTF-16 LE without BOM", utf16("x\ny\n", false), 10, -1, {"x", "y"}, 2},
        {"tab at width 4", "ab\tc\n", 5, 4, {"ab" + fill(2) + "c"}, 2},
        {"tab at width 0", "ab\tc\n", 5, 0, {"ab\tc"}, 2},
        {"tab after a two-byte character", "\xC3\xA9\tx\n", 8, 4,
         {QString::fromUtf8("\xC3\xA9") + fill(3) + "x"}, 2},
        {"tab after a two-byte character, width 0", "\xC3\xA9\tx\n", 8, 0,
         {QString::fromUtf8("\xC3\xA9\tx")}, 2},
        {"UTF-16 tab", utf16("a\tb\r\n", true), 12, 4, {"a" + fill(3) + "b"}, 1},
        {"CR, LF, CR LF and SUB", "a\rb\nc\r\nd\x1a" "e", 5, -1, {"a", "b", "c", "d\x1a" "e"}, 1},
        // A Ctrl-Z is a character of its line, wherever it stands.
        {"Ctrl-Z after the last CR LF", "a\r\n\x1a", 5, -1, {"a", "\x1a"}, 1},
        {"Ctrl-Z at a line's start", "a\r\n\x1a" "b\r\n", 5, -1, {"a", "\x1a" "b"}, 1},
        {"Ctrl-Z in UTF-16", utf16("a\x1a" "b\n", false), 10, -1, {"a\x1a" "b"}, 2},
        {"NUL stays in its line", QByteArray("a\0b\n", 4), 5, -1, {QString("a") + QChar(0) + "b"}, 2},
        {"NUL in UTF-16", utf16(QString("a") + QChar(0) + "b\n", false), 10, -1,
         {QString("a") + QChar(0) + "b"}, 2},
        {"DEL in the file", "a\x7f\n", 5, 4, {"a" + dc7f}, 2},
        {"invalid UTF-8 bytes", "a\xff\xc3\n\xed\xa0\x80\n", 8, -1,
         {"a" + QString(QChar(0xDCFF)) + QChar(0xDCC3),
          QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80)},
         2},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80\n", 8, -1, {QString::fromUtf8("\xF0\x9F\x98\x80")}, 2},
        {"ANSI high bytes", "\xe9\x81\x80\n", 5, -1,
         {QString(QChar(0xE9)) + QChar(0x81) + QChar(0x20AC)}, 2},
        {"BOM kind forced on a file without one", "abc\n", 7, -1, {"abc"}, 2},
        {"UTF-16 BOM kind forced on a file without one", utf16("ab\n", false), 9, -1, {"ab"}, 2},
        {"BOM skipped", "\xEF\xBB\xBFz\n", 7, -1, {"z"}, 2},
        {"no final line break", "a\nb", 5, -1, {"a", "b"}, 2},
        {"empty lines", "\n\n", 5, -1, {"", ""}, 2},
        {"empty file", "", 5, -1, {}, 0},
    };
    // Every case must end with result 38, even the empty file, which yields no line.
    for (const auto& c : cases) {
        const Lines got = readLines(c.content, c.kind, c.tabWidth);
        EXPECT_EQ(got.texts, c.lines) << c.what;
        EXPECT_EQ(got.last, 38) << c.what;
        EXPECT_EQ(got.lineBreak, c.lineBreak) << c.what;
    }
}

TEST_F(TextFiles, LongLinesAreSplitAtTheLimitNeverCut) {
    // The global limit of 8192 applies: 20000 characters come as 8192 + 8192 + 3616, and the first
    // two rows are marked as going on.
    const Lines got = readLines(QByteArray(20000, 'x') + "\r\n", 5);
    ASSERT_EQ(got.texts.size(), 3u);
    EXPECT_EQ(got.texts[0].size(), 8192);
    EXPECT_EQ(got.texts[1].size(), 8192);
    EXPECT_EQ(got.texts[2].size(), 3616);
    EXPECT_EQ(got.goOn, std::vector<bool>({true, true, false}));
    EXPECT_EQ(got.last, 38);

    // A line end right at the limit ends that line, with its own kind.
    const Lines exact = readLines(QByteArray(8192, 'y') + "\r\nz\r\n", 5);
    ASSERT_EQ(exact.texts.size(), 2u);
    EXPECT_EQ(exact.texts[1], "z");
    EXPECT_EQ(exact.goOn, std::vector<bool>({false, false}));
    EXPECT_EQ(exact.lineBreak, 1);
    // So does the end of the data.
    EXPECT_EQ(readLines(QByteArray(8192, 'y'), 5).goOn, std::vector<bool>({false}));

    // The limit inside a tab's fill ends the line there.
    const Lines tab = readLines(QByteArray(8190, 'a') + "\tb\n", 5);
    // 8190 'a's put the tab at column 8190; its two fills reach the limit of 8192 exactly, so the
    // row is cut there and "b" starts the next one.
    ASSERT_EQ(tab.texts.size(), 2u);
    EXPECT_EQ(tab.texts[0], QString(8190, 'a') + fill(2));
    EXPECT_EQ(tab.texts[1], "b");
    EXPECT_EQ(tab.goOn, std::vector<bool>({true, false}));

    // A surrogate pair never straddles the limit.
    const Lines pair = readLines(QByteArray(8191, 'a') + "\xF0\x9F\x98\x80\n", 8);
    // 8191 units leave one free, too few for the pair's two, so the whole emoji moves to the next
    // row.
    ASSERT_EQ(pair.texts.size(), 2u);
    EXPECT_EQ(pair.texts[0].size(), 8191);
    EXPECT_EQ(pair.texts[1], QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(pair.goOn, std::vector<bool>({true, false}));

    // No limit: a line longer than the slot's buffer comes whole, and a CR LF
    // or a UTF-8 sequence split by a refill is still seen as one.
    QByteArray big(131071, 'q');
    big += "\r\n";
    big += QByteArray(131071 - 1, 'r') + "\xC3\xA9\n";
    // Limit 0 disables cutting, so even the 300000-character line arrives whole.
    const Lines whole = readLines(big + QByteArray(300000, 's') + "\n", 8, -1, 0);
    ASSERT_EQ(whole.texts.size(), 3u);
    EXPECT_EQ(whole.texts[0], QString(131071, 'q'));
    EXPECT_EQ(whole.texts[1], QString(131070, 'r') + QChar(0xE9));
    EXPECT_EQ(whole.texts[2].size(), 300000);
}

TEST_F(TextFiles, ChunkedLinesReadAsPlainOnesAndEveryChangeStaysInItsLine) {
    QByteArray many;
    for (int i = 0; i < 4000; ++i) many += "line " + QByteArray::number(i) + " of many\n";
    // Past the small blocks into the large ones, lines of every length up
    // to the longest a block takes.
    QByteArray large;
    for (int i = 0; large.size() < (6 << 20); ++i) large += QByteArray(i % 1030, char('a' + i % 26)) + "\n";
    struct Case {
        const char* what;
        QByteArray content;
        int kind;
        int limit;
    };
    const std::vector<Case> cases = {
        {"lines across several blocks", many, 5, -1},
        {"a text of large blocks", large, 5, -1},
        {"lengths around the longest shared line", "\nx\n" + QByteArray(1023, 'a') + "\n" + QByteArray(1024, 'b') +
             "\n" + QByteArray(1025, 'c') + "\n" + QByteArray(40000, 'd') + "\ne", 5, 0},
        {"lines cut at the limit", QByteArray(200, 'x') + "\r\n", 5, 64},
        {"UTF-16 with tabs", utf16("a\tb\n\nc\n", true), 12, -1},
        {"empty file", "", 5, -1},
    };
    for (const auto& c : cases) {
        // Each case is read twice, plainly and through chunks, and the two must agree on the
        // texts, the continuation flags and the final result.
        const Lines plain = readLines(c.content, c.kind, -1, c.limit);
        FZLineChunks chunks;
        const Lines shared = readLines(c.content, c.kind, -1, c.limit, &chunks);
        EXPECT_EQ(shared.texts, plain.texts) << c.what;
        EXPECT_EQ(shared.goOn, plain.goOn) << c.what;
        EXPECT_EQ(shared.last, plain.last) << c.what;
        // A chunked line must still have a NUL right after its last unit.
        for (const QString& line : shared.texts)
            ASSERT_EQ(line.utf16()[line.size()], 0) << c.what;
    }

    // The lines outlive their store; changing one leaves its neighbours,
    // and the last line of a block may still grow.
    Lines lines;
    {
        FZLineChunks chunks;
        // The chunks go out of scope before the lines are used, so the lines must keep their
        // characters alive on their own.
        lines = readLines("one\ntwo\nthree\n", 5, -1, -1, &chunks);
    }
    ASSERT_EQ(lines.texts.size(), 3u);
    // An append, an assignment and a replace must each change only their own line, although all
    // three lines came from one block.
    lines.texts[0] += QStringLiteral("+more");
    lines.texts[1][0] = u'T';
    lines.texts[2].replace(0, 1, QStringLiteral("TH"));
    EXPECT_EQ(lines.texts, std::vector<QString>({"one+more", "Two", "THhree"}));
    QString sole;
    {
        FZLineChunks chunks;
        // "cd" was the last line read into its block; growing it at both ends must work after the
        // store is gone.
        sole = readLines("ab\ncd\n", 5, -1, -1, &chunks).texts.at(1);
    }
    sole[0] = u'C';
    sole.append(QString(5000, 'z'));
    sole.prepend(u'<');
    EXPECT_EQ(sole, "<Cd" + QString(5000, 'z'));
}

TEST_F(TextFiles, LinesEqualToAnotherTextsShareItsCharacters) {
    // Duplicates, an empty line and one longer than a block's longest line.
    const std::vector<QString> other = {"alpha", "beta", "alpha", "", QString(3000, 'L'), "gamma"};
    // ShareLines hands the chunks another text's lines by index; a read line equal to one of them
    // takes that line's characters instead of its own.
    FZLineChunks chunks;
    chunks.ShareLines(qsizetype(other.size()), [&other](qsizetype i) -> const QString& { return other[size_t(i)]; });
    Lines read = readLines("beta\nalpha\nalph\n\ndelta\n" + QByteArray(3000, 'L') + "\ngammas\nbeta", 5, -1, 0,
                           &chunks);
    struct Case {
        const char* text;
        int sharedWith;  // -1: characters of its own
    };
    // sharedWith is the index in other whose buffer the line must use. The duplicate "alpha" must
    // match index 0, the first of the two. A prefix ("alph"), a longer line ("gammas") and the
    // empty line keep characters of their own, while the 3000 'L's are shared despite their
    // length.
    const std::vector<Case> cases = {{"beta", 1},   {"alpha", 0},   {"alph", -1}, {"", -1},
                                     {"delta", -1}, {nullptr, 4},   {"gammas", -1}, {"beta", 1}};
    ASSERT_EQ(read.texts.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString& line = read.texts[i];
        const QString want = cases[i].text ? QString::fromLatin1(cases[i].text) : other[4];
        EXPECT_EQ(line, want) << i;
        // True when no entry of other shares the line's data pointer; an empty line never counts
        // as shared.
        const bool ownChars = std::none_of(other.begin(), other.end(), [&line](const QString& o) {
            return !line.isEmpty() && o.constData() == line.constData();
        });
        if (cases[i].sharedWith >= 0) EXPECT_EQ(line.constData(), other[size_t(cases[i].sharedWith)].constData()) << i;
        else EXPECT_TRUE(ownChars) << i;
    }
    // The empty line still has a NUL terminator to read.
    EXPECT_EQ(read.texts[3].utf16()[0], 0);
    // A change of a shared line is its own.
    read.texts[0][0] = u'B';
    read.texts[1].append(u'!');
    EXPECT_EQ(other[1], "beta");
    EXPECT_EQ(other[0], "alpha");
    EXPECT_EQ(read.texts[7], "beta");
}

TEST_F(TextFiles, SniffTellsKindsAndThresholds) {
    // "MZ", then at offset 60 a little-endian pointer to 100, where "PE" stands, all within 128
    // bytes: this sniffs as binary (1).
    QByteArray exe(128, 'x');
    exe[0] = 'M';
    exe[1] = 'Z';
    exe[60] = 100;
    exe[61] = 0;
    exe[100] = 'P';
    exe[101] = 'E';
    QByteArray shortExe = exe.left(100);
    // The 100-byte copy points to "PE" at 90, but the case table expects ANSI for it.
    shortExe[60] = 90;
    shortExe[61] = 0;
    shortExe[90] = 'P';
    shortExe[91] = 'E';
    // 1000 bytes holding 20 bytes of 0x01 still sniff as text; a 21st control byte, 0x02 at 200,
    // makes it binary.
    QByteArray controls(1000, 'a');
    controls[10] = '\n';
    for (int i = 0; i < 20; ++i)
        controls[100 + i] = 1;
    QByteArray moreControls = controls;
    moreControls[200] = 2;
    struct Case {
        QByteArray head;
        const char* name;
        int kind;
    };
    // The extension matters: "BM" is binary under .bmp but not under .BMP. 8192 bytes without a
    // line break are binary, while 8191 are ANSI. FF FE 00 00 sniffs as binary, not as UTF-16.
    const std::vector<Case> cases = {
        {"", "e.txt", 5},
        {"hello\n", "h.txt", 5},
        {"h\xC3\xA9llo world\n", "u.txt", 8},
        {"h\xF0\x9F\x98\x80llo world\n", "emoji.txt", 8},
        {"\xEF\xBB\xBFhello", "b.txt", 7},
        {bytes({0xFF, 0xFE, 'a', 0}), "le.txt", 9},
        {bytes({0xFE, 0xFF, 0, 'a'}), "be.txt", 11},
        {utf16("hello there\n", false), "le.txt", 10},
        {utf16("hello there\n", true), "be.txt", 12},
        {bytes({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), "u32.txt", 1},
        {exe, "a.exe", 1},
        {shortExe, "b.exe", 5},
        {"BMxxxxxxxx\n", "p.bmp", 1},
        {"BMxxxxxxxx\n", "p.BMP", 5},
        {"\xFF\xD8xxxxxxxx\n", "p.jpg", 1},
        {QByteArray(8192, 'a'), "long.txt", 1},
        {QByteArray(8191, 'a'), "short.txt", 5},
        {controls, "c.txt", 5},
        {moreControls, "c.txt", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FZSniffFileKind(c.head, c.name), c.kind) << c.name << " " << c.head.left(16).toHex().constData();
}

TEST_F(TextFiles, DetectionUsesRulesThenTheFileAndRewinds) {
    auto& s = AppSettings();
    const auto savedIndex = s.FFTIndex;
    const auto savedFiles = s.FFTFiles;
    // Parallel rule lists: the second rule, with index 7, matches *.ini and *.cfg, and the test
    // expects it to yield kind 11 for app.CFG, whatever the case of the extension.
    s.FFTIndex = {0, 7, 0, 0};
    s.FFTFiles = {"*.txt", "*.ini;*.cfg", "", ""};
    writeFile(path("app.CFG"), "k=v\n");
    writeFile(path("data.txt"), "\xEF\xBB\xBFline\n");
    int slot = FZNoSlot, kind = 0, byRule = 0;
    ASSERT_EQ(FZOpen(path("app.CFG"), twReadAccess, false, slot), 0);
    EXPECT_EQ(FZDetectFileKind(slot, kind, byRule), 0);
    EXPECT_EQ(kind, 11);
    EXPECT_EQ(byRule, 1);
    // The forced kind does not swallow bytes that are no mark: "k=" read as
    // one big-endian unit.
    FZSetFileKind(slot, kind);
    QString text;
    FZReadLine(slot, text);
    // With no mark to skip, "k=" is one UTF-16 unit and "v\n" another, so the line has two
    // characters.
    EXPECT_EQ(text.size(), 2);
    FZClose(slot);

    ASSERT_EQ(FZOpen(path("data.txt"), twReadAccess, false, slot), 0);
    // data.txt's rule carries index 0, and the kind comes from the file's UTF-8 mark instead, so
    // byRule is 0.
    EXPECT_EQ(FZDetectFileKind(slot, kind, byRule), 0);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(byRule, 0);
    FZSetFileKind(slot, kind);
    // Detection rewound the slot: the first line still reads as "line", with its mark skipped.
    EXPECT_EQ(FZReadLine(slot, text), 38);
    EXPECT_EQ(text, "line");
    FZClose(slot);

    // A slot opened with twGenAccess cannot be sniffed and gives errInvalidHandle.
    ASSERT_EQ(FZOpen(path("data.txt"), twGenAccess, false, slot), 0);
    EXPECT_EQ(FZDetectFileKind(slot, kind, byRule), errInvalidHandle);
    FZClose(slot);
    // Restored by hand, since AppSettings is shared by every test.
    s.FFTIndex = savedIndex;
    s.FFTFiles = savedFiles;
}

TEST_F(TextFiles, EveryTextKindRoundTripsByteForByte) {
    // Tabs at every column, NUL, DEL, control bytes, lines ending alike.
    const QString text = QString("a\tb\t\tc") + QChar(0) + "d" + QChar(0x7F) + "\x01 e\t" +
                         QChar(0xE9) + QChar(0x20AC);
    const QString lines = text + "\r\n\tx\r\nabcd\ty\r\n\r\n";
    struct Case {
        int kind;
        QByteArray content;
    };
    QByteArray ansiAll;
    // Every byte value except LF and CR, so every single byte must round-trip in ANSI.
    for (int b = 0; b < 256; ++b)
        if (b != 10 && b != 13) ansiAll.append(char(b));
    const QByteArray utf8 = lines.toUtf8().replace("\x7f", QByteArray("\x7f"));
    // Stray bytes, a lead byte before a non-continuation, a lone continuation, a surrogate's three
    // bytes, a byte above F4 and DEL; each must come back as itself.
    const QByteArray utf8Broken = QByteArray("\xff\xfe\xc3(\x80\xed\xa0\x80\xf5\x7f\t|\n");
    const std::vector<Case> cases = {
        {5, QByteArray("a\tb\x7f\x00\xe9\x81\x8d\x8f\x90\x9d\r\n\tq\r\n", 17)},
        {5, ansiAll + "\n" + ansiAll + "\n"},
        {5, "lf only\nx\n"},
        {5, "cr only\rx\r"},
        {8, utf8},
        {8, utf8Broken},
        {8, "\xEF\xBB\xBF kept as text\n"},
        {7, "\xEF\xBB\xBF" + utf8},
        {7, "\xEF\xBB\xBF" + utf8Broken},
        {10, utf16(lines, false)},
        {9, bytes({0xFF, 0xFE}) + utf16(lines, false)},
        {12, utf16(lines, true)},
        {11, bytes({0xFE, 0xFF}) + utf16(lines, true)},
        {12, utf16((QString(8000, QChar(0x4E2D)) + "\n").repeated(20), true)},
        // No break is added after a last line that had none, and an old
        // DOS end-of-file mark stays where it was.
        {5, "one\r\ntwo"},
        {5, "one\r\ntwo\r\n\x1a"},
        {8, "#!\n" + QByteArray(20000, 'x') + "\n" + QByteArray(9000, 'y')},
        {10, utf16("a\x1a\nb", false)},
        {11, bytes({0xFE, 0xFF}) + utf16("a\r\nb \t", true)},
        // A UTF-16 file of an odd size ends in its odd byte alone: after a
        // last line, on a line of its own, past a line at the limit, and
        // as a blank or a DEL.
        {10, utf16("a\r\nb", false) + "\n"},
        {9, bytes({0xFF, 0xFE}) + utf16("a\r\n", false) + " "},
        {12, utf16(QString(8192, u'x'), true) + "\x7f"},
        {11, bytes({0xFE, 0xFF}) + utf16("a\tb", true) + "\xff"},
    };
    // Comparing as hex shows the first differing byte when a case fails.
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip(c.content, c.kind).toHex(), c.content.toHex()) << c.kind;
    // Long content crosses the slot's buffer while writing and reading.
    QByteArray many;
    for (int i = 0; i < 20000; ++i)
        many += "line\t" + QByteArray::number(i) + "\t\xC3\xA9\r\n";
    // Compared with == so that a failure does not print all 20000 lines.
    EXPECT_TRUE(roundTrip(many, 8) == many);
}

// A file whose first 8 KB are ASCII sniffs as ANSI; read with that kind
// as sniffed, it is UTF-8 when it is valid UTF-8 from its first byte beyond
// ASCII to its end, and ANSI otherwise: at once when the reader's buffer
// shows it, else by reading the file again from its start. Either way it
// writes back as the same bytes in the kind it was read as.
TEST_F(TextFiles, AnAsciiStartTurnsUtf8WhenTheRestIsUtf8) {
    QByteArray ascii;
    for (int i = 0; ascii.size() < 9 * 1024; ++i) ascii += "line " + QByteArray::number(i) + " of plain text\n";
    const QByteArray word = "na\xC3\xAFve \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80";  // naïve € 中 😀
    const QString wordText = QString::fromUtf8(word);
    QByteArray far = ascii;  // past the reader's first 128 KB
    while (far.size() < 200 * 1024) far += ascii;
    // A character split by the end of the reader's first 128 KB.
    QByteArray split = ascii + word + "\n";
    // The padding makes the file exactly 131071 bytes before the last line, so the euro's E2 is
    // the last byte of the first buffer and 82 AC open the second.
    split += QByteArray(131071 - split.size() - 1, 'x') + "\n\xE2\x82\xAC tail\n";
    // word's bytes read as Windows-1252, the form the line takes when the file falls back to ANSI.
    const QString wordAnsi = QStringLiteral("na\u00C3\u00AFve \u00E2\u201A\u00AC \u00E4\u00B8\u00AD \u00F0\u0178\u02DC\u20AC");
    struct Case {
        const char* what;
        QByteArray content;
        bool sniffed;
        int kind;
        QString line;  // the line after the ASCII start
        int readAgain;  // errReadAgain answers
    } cases[] = {
        {"UTF-8 after 9 KB", ascii + word + "\nend\n", true, fkUtf8, wordText, 0},
        {"UTF-8 after 200 KB", far + word + "\nend\n", true, fkUtf8, wordText, 0},
        {"a character across the buffer's end", split, true, fkUtf8, wordText, 0},
        {"UTF-8 in the last bytes of the first 8 KB",
         QByteArray(8188, 'a') + "\n\xC3\xA9" + ascii + "end\n", true, fkUtf8, QStringLiteral("\u00E9line 0 of plain text"), 0},
        {"a Windows-1252 byte after 9 KB", ascii + "caf\xE9\nend\n", true, fkAnsi, QStringLiteral("caf\u00E9"), 0},
        {"UTF-8 with a bad byte in the same buffer", ascii + word + "\n" + ascii + "\xFF\n", true, fkAnsi, wordAnsi, 0},
        {"UTF-8 with a bad byte 300 KB on", ascii + word + "\n" + far + far + "\xFF\n", true, fkAnsi, wordAnsi, 1},
        {"a sequence cut by the end, 300 KB on", ascii + word + "\n" + far + far + "\xE2\x82", true, fkAnsi, wordAnsi, 1},
        {"a surrogate's bytes", ascii + "\xED\xA0\x80\n", true, fkAnsi, QStringLiteral("\u00ED\u00A0\u20AC"), 0},
        {"a sequence cut by the file's end", ascii + "ab\xE2\x82", true, fkAnsi, QStringLiteral("ab\u00E2\u201A"), 0},
        {"ANSI set by the caller", ascii + word + "\n", false, fkAnsi, wordAnsi, 0},
        {"ASCII only", ascii + ascii, true, fkAnsi, QStringLiteral("line 0 of plain text"), 0},
    };
    // When the first invalid byte lies beyond the buffer already read, lines have left as UTF-8,
    // so the reader answers errReadAgain once. The loop then drops what it gathered and reads
    // again from the start as ANSI. A bad byte inside the first buffer is caught before any line
    // leaves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path("in.txt"), c.content);
        int in = FZNoSlot, kind = 0, byRule = 0;
        ASSERT_EQ(FZOpen(path("in.txt"), twReadAccess, false, in), 0);
        ASSERT_EQ(FZDetectFileKind(in, kind, byRule), 0);
        ASSERT_EQ(kind, fkAnsi);
        // The third argument marks the kind as sniffed, which is what allows the switch to UTF-8;
        // "ANSI set by the caller" passes false and stays ANSI.
        ASSERT_EQ(FZSetFileKind(in, kind, c.sniffed), 0);
        std::vector<QString> lines;
        std::vector<bool> goOn;
        std::vector<FZLineEnd> ends;
        int readAgain = 0;
        for (int r = 0; r == 0;) {
            QString text;
            r = FZReadLine(in, text);
            if (r == errReadAgain) {
                ++readAgain;
                lines.clear();
                goOn.clear();
                ends.clear();
                r = 0;
                continue;
            }
            ASSERT_TRUE(r == 0 || r == 38) << r;
            if (r == 38 && FZReadLineAtEnd(in)) break;
            lines.push_back(text);
            goOn.push_back(FZReadLineContinues(in));
            ends.push_back(FZReadLineEnd(in));
        }
        EXPECT_EQ(readAgain, c.readAgain);
        const int lineBreak = FZLineBreakKind(in);
        EXPECT_EQ(FZFileKind(in), c.kind);
        FZClose(in);
        if (c.kind == fkUtf8) {
            // Every character as UTF-8 reads it, the ASCII start's included.
            QString joined;
            for (size_t k = 0; k < lines.size(); ++k) joined += lines[k] + (goOn[k] ? "" : "\n");
            EXPECT_TRUE(joined == QString::fromUtf8(c.content));
        }
        const auto at = std::find(lines.begin(), lines.end(), c.line);
        EXPECT_NE(at, lines.end()) << "no line " << qPrintable(c.line);

        int out = FZNoSlot;
        ASSERT_EQ(FZOpen(path("out.txt"), twWriteAccess, false, out), 0);
        FZSetFileKind(out, c.kind);
        FZSetLineBreakKind(out, lineBreak);
        FZSetSlotTextOptions(out, -1, -1, 0);
        // Each line is written in the kind the reader ended with and with that line's own end, so
        // the bytes must come back unchanged whichever kind won.
        for (size_t k = 0; k < lines.size(); ++k)
            ASSERT_EQ(FZWriteText(out, lines[k], ends[k]), 0);
        ASSERT_EQ(FZClose(out), 0);
        EXPECT_TRUE(readAll(path("out.txt")) == c.content) << "written back differently";
    }
}

TEST_F(TextFiles, LinesCutAtTheLimitWriteBackAsTheOneLineRead) {
    // Lines about the limit of 1024 in every family of encodings, beside
    // short ones; tabs, a four-byte character and blanks fall on the cut,
    // and NULs stand inside.
    const auto line = [](int n, QChar c) { return QString(n, c); };
    const QChar euro(0x20AC), zhong(0x4E2D);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString nul(QChar(0));
    // Lengths around the limit of 1024: 1023 fits, 1024 fills it exactly and 1025 needs two rows.
    // The tabs after 1022 'c's fall on column 1024, and the emoji after 1023 'e's cannot fit in
    // the one unit left.
    const QString text = "head\r\n" + line(1023, 'a') + "\r\n" + line(1024, euro) + "\r\n" +
                         line(1025, zhong) + "\r\n" + line(5000, 'b') + "\r\n" + line(1022, 'c') +
                         "\t\td\r\n" + line(1023, 'e') + smile + "f\r\n" + "g" + nul + "h" + nul +
                         "\r\n" + line(20000, 'i') + nul + "\r\n" + line(1020, 'j') + "    k\r\n" + "tail\r\n";
    struct Case {
        int kind;
        QByteArray content;
    };
    QString ansiText = text;
    // Characters that Latin-1 lacks are replaced, so that toLatin1 gives each character a byte of
    // its own.
    ansiText.replace(euro, QChar(0xE9)).replace(zhong, QChar(0xFC)).replace(smile, "??");
    const std::vector<Case> cases = {
        {5, ansiText.toLatin1()},
        {8, text.toUtf8()},
        {7, "\xEF\xBB\xBF" + text.toUtf8()},
        {9, bytes({0xFF, 0xFE}) + utf16(text, false)},
        {12, utf16(QString(text).replace("\r\n", "\n"), true)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(roundTrip(c.content, c.kind, 1024) == c.content) << c.kind;
        // Read line by line, the long ones come in rows of at most 1024.
        writeFile(path("in.txt"), c.content);
        int slot = FZNoSlot;
        ASSERT_EQ(FZOpen(path("in.txt"), twReadAccess, false, slot), 0);
        FZSetFileKind(slot, c.kind);
        FZSetSlotTextOptions(slot, -1, 1024, -1);
        QString row;
        int longest = 0, rows = 0;
        for (int r = 0; r == 0; ++rows) {
            r = FZReadLine(slot, row);
            longest = std::max(longest, int(row.size()));
        }
        EXPECT_EQ(longest, 1024) << c.kind;
        EXPECT_EQ(rows, 38) << c.kind;
        FZClose(slot);
    }
    // A copy between slots keeps the cut lines whole as well.
    const QByteArray utf8 = text.toUtf8();
    writeFile(path("src.txt"), utf8);
    int src = FZNoSlot, dst = FZNoSlot;
    ASSERT_EQ(FZOpen(path("src.txt"), twReadAccess, false, src), 0);
    ASSERT_EQ(FZOpen(path("dst.txt"), twWriteAccess, false, dst), 0);
    FZSetFileKind(src, 8);
    FZSetFileKind(dst, 8);
    FZSetSlotTextOptions(src, -1, 1024, -1);
    FZSetSlotTextOptions(dst, -1, -1, 1);  // trimming touches no blank inside a line
    FZSetLineBreakKind(dst, lbCrLf);
    // A count of 1000, more than there are rows, copies to the end and returns 38.
    EXPECT_EQ(FZCopyLines(1000, src, dst), 38);
    FZClose(src);
    FZClose(dst);
    EXPECT_TRUE(readAll(path("dst.txt")) == utf8);
}

TEST_F(TextFiles, EncodeFoldsFillTrimsAndEncodes) {
    struct Case {
        QString text;
        int kind, lineBreak;
        bool trim;
        int width;
        QByteArray bytes;
    };
    // Runs of FZTabFill that reach a tab stop fold back into tabs: "a" plus 3 fills reaches column
    // 4, and a shorter run still folds. At width 0 each fill is a tab. In ANSI, characters missing
    // from the code page become '?', and a lone surrogate in UTF-8 becomes EF BF BD. Breaks 1, 2
    // and 3 give CR LF, LF and CR.
    const std::vector<Case> cases = {
        {"ab" + fill(2) + "c", 5, 2, false, 4, "ab\tc\n"},
        {fill(4) + "x", 5, 3, false, 4, "\tx\r"},
        {"a" + fill(3) + fill(4) + "b", 8, 1, false, 4, "a\t\tb\r\n"},
        {"a" + fill(1) + "b", 8, 0, false, 4, "a\tb\r\n"},  // shortened run: nothing lost
        {fill(2), 8, 2, false, 0, "\t\t\n"},
        {"ab  " + fill(3), 5, 1, true, 4, "ab\r\n"},
        {"ab  ", 5, 1, false, 4, "ab  \r\n"},
        {QString(QChar(0x20AC)) + "?" + QChar(0x4E2D), 5, 2, false, 4, "\x80??\n"},
        {QString(QChar(0xE9)), 8, 2, false, 4, "\xC3\xA9\n"},
        {QString(QChar(0xD800)), 8, 2, false, 4, "\xEF\xBF\xBD\n"},
        {"A", 12, 1, false, 4, bytes({'A', 0, 13, 0, 10, 0})},  // swapped when the buffer is written
        {"A", 1, 1, false, 4, ""},
        {"ab  " + fill(3), 8, lbNone, false, 4, "ab  \t"},  // no break: the line goes on
    };
    for (const auto& c : cases) {
        QByteArray out;
        // The return value is the byte count; kind 1 encodes nothing and returns 0.
        EXPECT_EQ(FZEncodeLine(c.text, c.kind, c.lineBreak, out, c.trim, c.width), c.bytes.size());
        EXPECT_EQ(out.toHex(), c.bytes.toHex()) << c.text.toStdString();
    }
}

TEST_F(TextFiles, SettingsAndSlotChecks) {
    struct Case {
        int width, maxLine, result, widthAfter, maxAfter;
    };
    // The result is the width in force before the call: 4 after SetUp, then 8, 8, 8 and 0. A width
    // of 17 or -1 is refused with -1 and changes nothing, and neither 70 nor 63 replaces the line
    // length of 100.
    const Case cases[] = {{8, 100, 4, 8, 100},   {255, 70, 8, 8, 100},  {17, 200, -1, 8, 100},
                          {-1, 200, -1, 8, 100}, {0, 63, 8, 0, 100},    {4, 8192, 0, 4, 8192}};
    for (const auto& c : cases) {
        EXPECT_EQ(FZSetTabSize(c.width, c.maxLine), c.result) << c.width;
        EXPECT_EQ(FZTabSize(), c.widthAfter);
        EXPECT_EQ(FZMaxLineSetting(), c.maxAfter);
    }
    QString text;
    EXPECT_EQ(FZReadLine(FZNoSlot, text), errInvalidHandle);
    // A slot that is not open has no line length and gives -1.
    EXPECT_EQ(FZMaxLineLength(FZNoSlot), -1);
    writeFile(path("b.bin"), "abc\n");
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("b.bin"), twReadAccess, false, slot), 0);
    // Per slot, a width of 17 and a limit of 10 are refused.
    EXPECT_EQ(FZSetSlotTextOptions(slot, 17, -1, -1), errInvalidParameter);
    EXPECT_EQ(FZSetSlotTextOptions(slot, -1, 10, -1), errInvalidParameter);
    FZSetFileKind(slot, fkBinary);
    // A binary slot does not read lines, and text is left empty.
    EXPECT_EQ(FZReadLine(slot, text), errInvalidParameter);
    EXPECT_TRUE(text.isEmpty());
    FZSetFileKind(slot, fkAnsi);
    EXPECT_EQ(FZWriteText(slot, "x"), errInvalidHandle);  // not open for writing
    EXPECT_EQ(FZReadLine(slot, text), 38);
    // After reading "abc", the longest line seen is 3.
    EXPECT_EQ(FZMaxLineLength(slot), 3);
    FZClose(slot);
    ASSERT_EQ(FZOpen(path("w.bin"), twWriteAccess, false, slot), 0);
    FZSetFileKind(slot, fkBinary);
    EXPECT_EQ(FZWriteText(slot, "x"), errInvalidParameter);
    FZClose(slot);
    // The refused write left the file empty.
    EXPECT_EQ(readAll(path("w.bin")), "");
}

TEST_F(TextFiles, EveryFileOpenedInASlotStartsWithItsMark) {
    writeFile(path("bom.txt"), "\xEF\xBB\xBFone\n");
    int slot = FZNoSlot;
    QString text;
    ASSERT_EQ(FZOpen(path("bom.txt"), twReadAccess, false, slot), 0);
    // Closing and reopening the file in the same slot rewinds it, so the mark is seen and skipped
    // each round, and the single line ends with 38 while FZReadLineAtEnd is still false.
    for (int round = 0; round < 2; ++round) {
        FZSetFileKind(slot, fkUtf8Bom);
        EXPECT_EQ(FZReadLine(slot, text), 38);
        EXPECT_EQ(text, "one") << round;
        EXPECT_FALSE(FZReadLineAtEnd(slot));
        ASSERT_EQ(FZCloseFile(slot), 0);
        ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0);
    }
    // The same slot writes the file back: with its mark again.
    ASSERT_EQ(FZCloseFile(slot), 0);
    // Reopened for writing, the slot replaces the file's content and puts the mark before the
    // first line.
    ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
    FZSetFileKind(slot, fkUtf8Bom);
    FZSetLineBreakKind(slot, lbLf);
    EXPECT_EQ(FZWriteText(slot, "two"), 0);
    EXPECT_EQ(FZClose(slot), 0);
    EXPECT_EQ(readAll(path("bom.txt")), "\xEF\xBB\xBFtwo\n");
}

TEST_F(TextFiles, CopyLinesKeepsTheLastLine) {
    writeFile(path("src.txt"), "one\ntwo\nthree\n");
    int src = FZNoSlot, dst = FZNoSlot;
    ASSERT_EQ(FZOpen(path("src.txt"), twReadAccess, false, src), 0);
    ASSERT_EQ(FZOpen(path("dst.txt"), twWriteAccess, false, dst), 0);
    FZSetLineBreakKind(dst, lbLf);
    // A count of 1 copies one line and returns 0 because more remain; 100 copies the rest and
    // returns 38.
    EXPECT_EQ(FZCopyLines(1, src, dst), 0);
    EXPECT_EQ(FZCopyLines(100, src, dst), 38);
    EXPECT_EQ(FZCopyLines(100, src, dst), 38);  // nothing left: nothing written
    // A destination that is not open gives errInvalidHandle.
    EXPECT_EQ(FZCopyLines(1, src, FZNoSlot), errInvalidHandle);
    FZClose(src);
    FZClose(dst);
    EXPECT_EQ(readAll(path("dst.txt")), "one\ntwo\nthree\n");

    // A last line without a break gets none, and trimming takes its end's
    // blanks as any line's.
    writeFile(path("src.txt"), "one  \ntwo  ");
    ASSERT_EQ(FZOpen(path("src.txt"), twReadAccess, false, src), 0);
    ASSERT_EQ(FZOpen(path("dst.txt"), twWriteAccess, false, dst), 0);
    FZSetLineBreakKind(dst, lbLf);
    // Trimming is set on the destination only.
    FZSetSlotTextOptions(dst, -1, -1, 1);
    EXPECT_EQ(FZCopyLines(100, src, dst), 38);
    FZClose(src);
    FZClose(dst);
    EXPECT_EQ(readAll(path("dst.txt")), "one\ntwo");
}

TEST_F(TextFiles, NamesAndHexView) {
    EXPECT_EQ(FZFileKindName(11), "U16BE-BOM");
    // FZFileKindName ignores the 0x80 bit, so 0x85 is named like 5; kind 2 has no name.
    EXPECT_EQ(FZFileKindName(0x80 | 5), "ANSI");
    EXPECT_EQ(FZFileKindName(2), "unknown");
    EXPECT_EQ(FZFileKindText(9), "UTF-16 Little Endian with BOM");
    EXPECT_EQ(FZFileKindText(1), "BINARY file");
    auto& s = AppSettings();
    const bool ctrl = s.BCShowNoCtrl, ext = s.BCShowNoExt;
    struct Case {
        bool noCtrl, noExt;
        int byte;
        QChar shown;
        const char* hex;
    };
    // FZHexByte returns the shown character and sets the two hex digits. With BCShowNoCtrl,
    // control bytes show as '.'; with BCShowNoExt, bytes above 0x7F do. Otherwise tab, 0x1E, 0x81
    // and 0xA0 show as blanks and 0x80 as the euro sign.
    const Case cases[] = {{true, true, 7, '.', "07"},           {false, false, 7, QChar(7), "07"},
                          {false, false, 9, ' ', "09"},         {false, false, 30, ' ', "1E"},
                          {false, false, 0x80, QChar(0x20AC), "80"}, {false, false, 0x81, ' ', "81"},
                          {false, false, 0xA0, ' ', "A0"},      {false, true, 0xE9, '.', "E9"},
                          {true, true, 'A', 'A', "41"}};
    for (const auto& c : cases) {
        s.BCShowNoCtrl = c.noCtrl;
        s.BCShowNoExt = c.noExt;
        QChar hi, lo;
        EXPECT_EQ(FZHexByte(quint8(c.byte), hi, lo), c.shown) << c.byte;
        EXPECT_EQ(QString(hi) + lo, c.hex);
    }
    // Restored because the display switches are shared settings.
    s.BCShowNoCtrl = ctrl;
    s.BCShowNoExt = ext;
}

TEST_F(TextFiles, InputsThatOnceBrokeTheReaderRunClean) {
    // Each text-*.bin in the data folder goes through runText, where an empty result means a clean
    // run.
    QDirIterator it(QStringLiteral(TANDEX_TEST_DATA), {QStringLiteral("text-*.bin")}, QDir::Files);
    int replayed = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_EQ(fuzz::runText(readAll(file), dir_.path()).toStdString(), "") << file.toStdString();
        ++replayed;
    }
    // At least one input must be found, so a wrong data folder cannot pass silently.
    EXPECT_GT(replayed, 0);
}
