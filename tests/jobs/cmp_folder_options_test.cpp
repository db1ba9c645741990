/*
 * Tests the free helpers of the folder-compare options by calling them directly with literal
 * inputs and comparing exact texts and numbers. Session records are built with JoinSessionFields
 * and read back field by field. Comma text, history lists, content-mode texts, root error
 * messages, typed combo text and dialog layout are each checked in isolation. PreScanTextsTest is
 * the only test that first sets the global size-unit and decimal-character settings. The last test
 * replays kept fuzz inputs from the test data folder.
 */
#include "jobs/cmp_folder_options.h"

#include "access/error_texts.h"
#include "pair_list_fuzz_check.h"
#include "config/num_format.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace tandex::jobs;

namespace config = tandex::config;
namespace fz = tandex::access;

namespace {

// Held as a QString so it can be concatenated with string literals when building expected records.
const QString kSep(kSessionSeparator);

// Each field's text carries its own index, so a field read from the wrong position shows at once.
// The test below expects the last one to be "f37".
QStringList numberedFields() {
    QStringList fields;
    for (int i = 0; i < kSessionFieldCount; ++i) fields << QStringLiteral("f%1").arg(i);
    return fields;
}

// A joined record is the "X->" marker, then each field followed by one separator, then a closing
// "X". That is why the separator count equals the field count and index kSessionFieldCount reads
// the "X".
TEST(SessionRecordTest, FieldsAreReadBehindTheMarkerOrFromTheFirstCharacter) {
    const QString record = JoinSessionFields(numberedFields());
    EXPECT_TRUE(record.startsWith("X->f0" + kSep));
    EXPECT_TRUE(record.endsWith("f37" + kSep + "X"));
    EXPECT_EQ(record.count(kSessionSeparator), kSessionFieldCount);
    for (int n = 0; n < kSessionFieldCount; ++n) EXPECT_EQ(SessionField(record, n), QStringLiteral("f%1").arg(n));
    EXPECT_EQ(SessionField(record, kSessionFieldCount), "X");
    // An index past the closing "X" reads empty rather than failing.
    EXPECT_EQ(SessionField(record, kSessionFieldCount + 1), "");

    // An older record without the marker starts with its first field.
    const QString old = "/a" + kSep + "/b" + kSep + "*.txt";
    EXPECT_EQ(SessionField(old, 0), "/a");
    EXPECT_EQ(SessionField(old, 2), "*.txt");
    EXPECT_EQ(SessionField(old, 3), "");
    EXPECT_EQ(SessionField(QString(), 0), "");
}

// The two long fields hold 5000 and 3000 characters, yet later fields must keep their positions.
// sfDateTime still reads "f6" and sfMaxDepth the last field, "f37".
TEST(SessionRecordTest, ALongMemoLeavesTheLaterFieldsReadable) {
    QStringList fields = numberedFields();
    fields[sfPairListParams] = QString(5000, 'm');
    fields[sfExcludeMasks] = QString(3000, 'e');
    const QString record = JoinSessionFields(fields);
    EXPECT_EQ(SessionField(record, sfPairListParams).size(), 5000);
    EXPECT_EQ(SessionField(record, sfDateTime), "f6");
    EXPECT_EQ(SessionField(record, sfMaxDepth), "f37");
}

TEST(SessionRecordTest, NumbersFlagsAndTheExcludedFoldersField) {
    // Starts with kSessionFieldCount empty strings, so fields not set below join as empty fields.
    QStringList fields(kSessionFieldCount);
    fields[0] = "1";
    fields[1] = "yes";
    fields[2] = "42";
    fields[3] = "-9000000000";
    fields[4] = "7x";
    fields[sfExcludedFolders] = "1";
    const QString record = JoinSessionFields(fields);
    // Only "1" reads true here. "yes" and an empty field both read false, and "7x" or an empty
    // field read as integer 0.
    EXPECT_TRUE(SessionBool(record, 0));
    EXPECT_FALSE(SessionBool(record, 1));
    EXPECT_FALSE(SessionBool(record, 5));
    EXPECT_EQ(SessionInt(record, 2), 42);
    EXPECT_EQ(SessionInt(record, 4), 0);
    EXPECT_EQ(SessionInt(record, 5), 0);
    // -9000000000 lies outside 32 bits, so this checks that SessionInt64 keeps the full width.
    EXPECT_EQ(SessionInt64(record, 3), -9000000000LL);
    // Both "1" and "0" in the excluded-folders field read as empty. Only a folder list such as
    // "tmp;10" passes through.
    EXPECT_EQ(SessionExcludedFolders(record), "");
    fields[sfExcludedFolders] = "0";
    EXPECT_EQ(SessionExcludedFolders(JoinSessionFields(fields)), "");
    fields[sfExcludedFolders] = "tmp;10";
    EXPECT_EQ(SessionExcludedFolders(JoinSessionFields(fields)), "tmp;10");
}

TEST(SessionRecordTest, TheDefaultRecordOfTheSettingsReadsAsItsFields) {
    // "X->", five empty fields, "1", "0", "1", one empty, five "0", "3",
    // twenty "0", "X": field 0 is the empty text behind the marker.
    QStringList parts{"X->"};
    // Joining places a separator right behind "X->", so field 0 is empty and part i of this list
    // (for i of 1 and more) is read as field i.
    parts << QStringList(5, QString()) << "1" << "0" << "1" << QString() << QStringList(5, "0") << "3"
          << QStringList(20, "0") << "X";
    const QString record = parts.join(kSessionSeparator);
    EXPECT_EQ(SessionField(record, sfFolderL), "");
    EXPECT_TRUE(SessionBool(record, sfDateTime));
    EXPECT_EQ(SessionInt(record, sfAttributes), 0);
    EXPECT_TRUE(SessionBool(record, sfSubFolders));
    EXPECT_EQ(SessionInt(record, sfBufferSize), 3);
    EXPECT_EQ(SessionInt(record, sfMaxDepth), 0);
}

// The cases cover an empty list, a single empty line, commas, embedded quotes, an empty line
// between items and a tab. Each must come back unchanged after CommaText and LinesOfCommaText.
TEST(CommaTextTest, LinesSurviveTheRoundTrip) {
    const QStringList cases[] = {
        {},
        {""},
        {"%1=plain"},
        {"%1=with blank", "%2=a,b", "%3=say \"hi\"", "", "%4=x"},
        {"tab\there", "\"quoted\""},
    };
    for (const QStringList& lines : cases) EXPECT_EQ(LinesOfCommaText(CommaText(lines)), lines) << qPrintable(CommaText(lines));
    // Only the item containing a blank is quoted; "%2=c" stays bare.
    EXPECT_EQ(CommaText({"%1=a b", "%2=c"}), "\"%1=a b\",%2=c");
}

// Reading splits on unquoted blanks and drops blanks around commas. A trailing comma yields an
// empty last item. Inside quotes a doubled quote reads as one quote, and an unclosed quote runs to
// the end of the text.
TEST(CommaTextTest, UnquotedBlanksSeparateItemsOnReading) {
    EXPECT_EQ(LinesOfCommaText("a b,\"c d\""), QStringList({"a", "b", "c d"}));
    EXPECT_EQ(LinesOfCommaText("  x , y,"), QStringList({"x", "y", ""}));
    EXPECT_EQ(LinesOfCommaText("\"un\"\"closed"), QStringList({"un\"closed"}));
}

// A NUL stays inside its item instead of ending the reading. Leading 0x01 and 0x1f are dropped
// like blanks, while a 0x7f after text is kept.
TEST(CommaTextTest, ControlCharactersEndNoReading) {
    const QChar nul(0);
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"a" + QString(nul) + "b", {"a" + QString(nul) + "b"}},
        {QString(nul), {QString(nul)}},
        {"x," + QString(nul) + ",y", {"x", QString(nul), "y"}},
        {"\"" + QString(nul) + "\"" + QString(nul), {QString(nul), QString(nul)}},
        {"\x01\x1f a\x7f", {"a\x7f"}},
    };
    // The text is printed as hex on failure because it contains control characters.
    for (const auto& c : cases) EXPECT_EQ(LinesOfCommaText(c.text), c.lines) << qPrintable(c.text.toUtf8().toHex());
    const QStringList withNul{"%1=a" + QString(nul) + "b", QString(nul)};
    EXPECT_EQ(LinesOfCommaText(CommaText(withNul)), withNul);
}

// Modes 1 to 8 have fixed names and hints, and mode 9 reads "unknown!". Mode 0's hint depends on
// the flags: with both flags it names size, date and some attributes, with only the second flag
// size and some attributes, and with neither flag size alone.
TEST(ContentModeTest, NamesAndHintsOfEveryMode) {
    struct Case {
        int mode;
        const char* name;
        const char* hint;
    };
    const Case cases[] = {
        {1, "SOF", "Compare only the content at Start Of Files (first buffer)"},
        {2, "SEOF", "Compare only the content at Start and End Of Files (first+last buffer)"},
        {3, "SMEOF", "Compare only the content at Start, Middle and End Of Files (first+middle+last buffer)"},
        {4, "1% of file content", "Compare only 1% of file content (evenly distributed over the entire file)"},
        {5, "10% of file content", "Compare only 10% of file content (evenly distributed over the entire file)"},
        {6, "25% of file content", "Compare only 25% of file content (evenly distributed over the entire file)"},
        {7, "50% of file content", "Compare only 50% of file content (evenly distributed over the entire file)"},
        {8, "Entire file content", "Compare the entire file content"},
        {9, "unknown!", "unknown!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentModeName(c.mode), c.name);
        EXPECT_EQ(ContentModeHint(c.mode, true, true), c.hint);
    }
    EXPECT_EQ(ContentModeName(0), "No content compare");
    EXPECT_EQ(ContentModeHint(0, false, false), "Compare no file content (only size will be compared)");
    EXPECT_EQ(ContentModeHint(0, true, true),
              "Compare no file content (only size + date + some attributes will be compared)");
    EXPECT_EQ(ContentModeHint(0, false, true), "Compare no file content (only size + some attributes will be compared)");
    // Names double from "32KiB" at index 0: index 2 is 32·4 = 128KiB and index 7 is 32·128 =
    // 4096KiB = 4MiB. Index 8 is out of range and reads empty.
    EXPECT_EQ(BufferSizeName(0), "32KiB");
    EXPECT_EQ(BufferSizeName(2), "128KiB");
    EXPECT_EQ(BufferSizeName(7), "4MiB");
    EXPECT_EQ(BufferSizeName(8), "");
}

// The new entry goes on top and the entries above the found index move down one place. With found
// = 2, "0" and "1" move to slots 1 and 2, "2" is overwritten, and the result is N0134. A found
// index at or past the count acts as not found, so the last entry falls out.
TEST(HistoryDataTest, DataEntriesFollowTheirNames) {
    struct Case {
        int found;
        const char* expected;  // the five entries after the shift
    };
    const Case cases[] = {
        {0, "N1234"},  // the top entry is replaced in place
        {2, "N0134"},  // the entry found moves to the top
        {5, "N0123"},  // not found: the last of the five falls out
        {99, "N0123"},
    };
    for (const Case& c : cases) {
        QString entries[5] = {"0", "1", "2", "3", "4"};
        ShiftHistoryData(entries, 5, c.found, "N");
        QString joined;
        for (const QString& e : entries) joined += e;
        EXPECT_EQ(joined, c.expected) << c.found;
    }
    // The new top may be a copy of the entry that moves.
    QString entries[3] = {"a", "b", "c"};
    // The value passed is the very slot the shift overwrites. "cab" shows that "c" still lands on
    // top.
    ShiftHistoryData(entries, 3, 2, entries[2]);
    EXPECT_EQ(entries[0] + entries[1] + entries[2], "cab");
}

// The folder history keeps the pairs compared: a pair compared again moves
// to the top as a pair, each side's folder may stand in other rows too.
TEST(HistoryDataTest, FolderPairsStayPairs) {
    struct Case {
        const char* name;
        QStringList rows;      // "left|right" before, top first
        const char* left;      // the pair stored
        const char* right;
        QStringList expected;  // the rows after
    };
    const Case cases[] = {
        {"A/B, C/D, then A/D", {"C|D", "A|B"}, "A", "D", {"A|D", "C|D", "A|B"}},
        {"compared again", {"A|D", "C|D", "A|B"}, "A", "B", {"A|B", "A|D", "C|D"}},
        {"already on top", {"A|B", "C|D"}, "A", "B", {"A|B", "C|D"}},
        {"case counts", {"a|b"}, "A", "b", {"A|b", "a|b"}},
        // The last row falls out of a full list.
        {"full", {"1|1", "2|2", "3|3", "4|4"}, "N", "N", {"N|N", "1|1", "2|2", "3|3"}},
        // Rows an older file left with one side only are no pairs.
        {"halves", {"A|", "|B", "C|D"}, "E", "F", {"E|F", "C|D"}},
        {"no pair", {"A|B"}, "", "F", {"A|B"}},
    };
    for (const Case& c : cases) {
        // Four slots match the capacity passed to StoreHistoryPair. Slots left unset stay empty
        // and are skipped when the rows are read back.
        QString left[4], right[4];
        for (int i = 0; i < c.rows.size(); ++i) {
            left[i] = c.rows[i].section('|', 0, 0);
            right[i] = c.rows[i].section('|', 1, 1);
        }
        // Matching is case-sensitive, so "A|b" is added above "a|b". Rows with one side empty are
        // dropped, and a pair with an empty left side stores nothing.
        StoreHistoryPair(left, right, 4, c.left, c.right);
        QStringList rows;
        for (int i = 0; i < 4; ++i)
            if (!left[i].isEmpty() || !right[i].isEmpty()) rows << left[i] + "|" + right[i];
        EXPECT_EQ(rows, c.expected) << c.name;
    }
}

// With decimal units and ',' as the decimal character, groups are separated by '.'. The bytes text
// is the grouped number followed by a short form in parentheses.
TEST(PreScanTextsTest, CountsAreGroupedAndNoFilesGiveZeroBytes) {
    config::SetBinarySizeUnits(false);
    config::SetSizeDecimalChar(',');
    const TPreScanCountTexts t = PreScanCountTexts(1234, 5678901, 1234567);
    EXPECT_EQ(t.files, "1.234");
    EXPECT_EQ(t.folders, "5.678.901");
    EXPECT_TRUE(t.bytes.startsWith("1.234.567  (")) << qPrintable(t.bytes);
    EXPECT_TRUE(t.bytes.endsWith(")"));
    // The average is 1234567 / 1234 = 1000.46, which formats as 1000. With zero files the average
    // is "0B" rather than a division by zero.
    EXPECT_EQ(t.average, config::FormatSizeShort(1000));
    EXPECT_EQ(PreScanCountTexts(0, 3, 0).average, "0B");
}

TEST(RootTextsTest, MessagesByResultCode) {
    EXPECT_EQ(LeftRootErrorText(fz::errShareNotFound, "//srv/x"), "Network share  [//srv/x]  not reachable!");
    // A positive code is passed to FZErrorText negated, so code 3 appends the reason text for -3.
    EXPECT_EQ(LeftRootErrorText(3, "/data/x"),
              "FolderL  [/data/x]  not found!\r" + fz::FZErrorText(-3, fz::eoNone));
    EXPECT_TRUE(LeftRootErrorText(99995, "ftp://h/").startsWith("FTP connection failed!\r"));
    EXPECT_EQ(RightRootErrorText(fz::errShareNotFound, "//srv/y"), "Network share  [//srv/y]  not reachable!");
    // On the right side, code 3 stops at "not found!", while code 5 below appends the reason text
    // for -5.
    EXPECT_EQ(RightRootErrorText(3, "/data/y"), "Folder2  [/data/y]  not found!");
    // Not a missing folder: the reason, the left root's way.
    EXPECT_EQ(RightRootErrorText(99995, "ftp://ux@h:2721/"),
              "FTP connection failed!\rA profile for this user name and host name is not available!");
    EXPECT_EQ(RightRootErrorText(5, "/data/y"), "Folder2  [/data/y]  not found!\r" + fz::FZErrorText(-5, fz::eoNone));
    // A file that is no archive the program opens is there, but no folder.
    const QString notArchive = "\rFile is not a ZIP archive or not supported!";
    // The not-archive code reports the path as existing but not a folder, with the same reason
    // line on both sides.
    EXPECT_EQ(LeftRootErrorText(fz::errNotArchive, "/d/t.tar.xz"), "FolderL  [/d/t.tar.xz]  is not a folder!" + notArchive);
    EXPECT_EQ(RightRootErrorText(fz::errNotArchive, "/d/t.tbz2"), "Folder2  [/d/t.tbz2]  is not a folder!" + notArchive);
}

// Only a proposal behind exactly what was typed, selected to the end, is
// left out; a selection of the user's own or a taken proposal is text.
TEST(TypedTextTest, OnlyAnUntakenProposalIsLeftOut) {
    // TypedComboText returns the typed text only when the selection starts exactly at its length
    // and runs to the end of the text, and the text begins with it case-sensitively. For
    // "/data/json/" (11 characters) and typed "/data/" (6), the selection 6+5 ends at 11. A start
    // of -1 or an empty typed text keeps the whole text.
    struct Case {
        const char* text;
        int start, length;
        const char* typed;
        const char* stands;
    } cases[] = {
        {"/data/json/", 6, 5, "/data/", "/data/"},       // proposed, not taken
        {"/data/json/", -1, 0, "/data/", "/data/json/"},  // taken (End, Enter)
        {"/data/json/", 0, 11, "/data/", "/data/json/"},  // all selected by the user
        {"/data/json/", 6, 4, "/data/", "/data/json/"},   // not to the end
        {"/data/json/", 5, 6, "/data/", "/data/json/"},   // not behind the typed text
        {"/data/json/", 6, 5, "/Data/", "/data/json/"},   // another text was typed
        {"/data/json/", 6, 5, "", "/data/json/"},         // no edit since
        {"", -1, 0, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedComboText(QString::fromUtf8(c.text), c.start, c.length, QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.stands))
            << c.text << " " << c.start << "+" << c.length << " typed " << c.typed;
}

// The first flag adds 30 to the base height of 460, and the second flag adds 115. The second flag
// also moves the controls from below the more bar (plus 15) to below the settings block.
TEST(OptionsLayoutTest, WindowHeightsOfTheThreeFaces) {
    EXPECT_EQ(OptionsLayout(false, false).formHeight, 460);
    EXPECT_EQ(OptionsLayout(false, true).formHeight, 575);
    EXPECT_EQ(OptionsLayout(true, false).formHeight, 490);
    EXPECT_EQ(OptionsLayout(false, false).controlTop, kInfoHeight + kMoreBarTop + kMoreBarHeight + 15);
    EXPECT_EQ(OptionsLayout(false, true).controlTop, kInfoHeight + kSettingsHeight);
    EXPECT_EQ(OptionsLayout(true, true).attributesTop, 218);
    EXPECT_EQ(OptionsLayout(false, true).attributesTop, 300);
}

// The ASSERT_FALSE keeps this from passing on an empty folder. Each kept "session-*" input must
// make fuzz::runSession return an empty string, and the file name is printed on failure.
TEST(SessionRecordFuzz, KeptInputsReadCleanly) {
    const QDir data(TANDEX_TEST_DATA);
    const QStringList files = data.entryList({"session-*"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(fuzz::runSession(f.readAll()).toStdString(), "") << name.toStdString();
    }
}

}  // namespace
