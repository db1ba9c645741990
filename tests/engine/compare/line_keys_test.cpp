/*
 * Checks how LineKeys turns a line into a 32-bit key: two CRC variants picked by the program-wide
 * SSE4.2 switch, the ignore options that reshape the text before hashing, comment-marker and
 * column-list parsing, blank-line detection, and HashAllLines filling key arrays from the
 * file-level OwnSides. Every test starts from default options, an empty column mask and fresh
 * sides, and TearDown puts them back the same way. It also restores the saved SSE4.2 switch,
 * because several tests flip that shared global to reach the other hash path.
 */
#include "engine/compare/line_keys.h"

#include "config/sys_helpers.h"
#include "sides_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace tandex::engine;
using tandex::engine::testing::OwnSides;

namespace {

// Borrows the string's UTF-16 buffer for the raw CRC functions; the pointer stays valid only while
// the QString lives unchanged.
const char16_t* u(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

// The lines keyed by HashAllLines.
OwnSides st;

class LineKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch is a global reference, so it is saved here and written back in TearDown;
        // otherwise a test that turns it off would change the keys every later test expects.
        savedSse_ = tandex::config::UseSSE42();
        keys().Options = LineKeyOptions{};
        keys().Columns = ColumnMask{};
        st = OwnSides{};
    }
    void TearDown() override {
        tandex::config::UseSSE42() = savedSse_;
        keys().Options = LineKeyOptions{};
        keys().Columns = ColumnMask{};
        st = OwnSides{};
    }
    LineKeys& keys() { return keys_; }
    quint32 key(const QString& s) { return keys().MakeLineKey(s); }
    bool splitMarkers(const QString& pattern) {
        return LineKeys::SplitCommentMarkers(pattern, keys().Options.CommentMarkers);
    }

private:
    LineKeys keys_;
    quint8 savedSse_ = 1;
};

}  // namespace

TEST_F(LineKeysTest, CrcPathsGiveTheirKnownValues) {
    const QString hello = QStringLiteral("Hello"), a = QStringLiteral("a");
    EXPECT_EQ(LineKeyCrc32(u(hello), hello.size()), 0x1a4f710fu);
    EXPECT_EQ(LineKeyCrc32(u(a), 1), 0x3d3f4819u);
    // A zero-length input gives 0 under CRC-32 but 0xFFFFFFFF under CRC-32C. Empty lines get these
    // same two keys in the switch test below.
    EXPECT_EQ(LineKeyCrc32(u(a), 0), 0u);
    EXPECT_EQ(LineKeyCrc32c(u(hello), hello.size()), 0x3408a40eu);
    EXPECT_EQ(LineKeyCrc32c(u(a), 1), 0x6cc1428eu);
    EXPECT_EQ(LineKeyCrc32c(u(a), 0), 0xFFFFFFFFu);

    // The instruction path agrees with the table at every alignment and length.
    std::mt19937 rng(7);
    std::u16string text(300, u'x');
    // Random code units from a fixed seed keep the check repeatable while covering every bit
    // pattern.
    for (auto& c : text) c = char16_t(rng());
    // Starting offsets 0 to 3 move the start through the 2-byte steps. Lengths up to 39 exercise
    // every leftover tail the instruction path handles after its wide steps.
    for (int off = 0; off < 4; ++off)
        for (int len = 0; len < 40; ++len)
            ASSERT_EQ(LineKeyCrc32c(text.data() + off, len), LineKeyCrc32cTable(text.data() + off, len));
    // The table CRC-32 folds several units per step: check it bit by bit.
    auto bitwise = [](const char16_t* t, int n) {
        // A plain reflected CRC-32 reference: all-ones start, 0xEDB88320 polynomial, final
        // inversion. It feeds the 2*n bytes in memory order, one bit at a time.
        quint32 crc = 0xFFFFFFFFu;
        for (int i = 0; i < 2 * n; ++i) {
            crc ^= reinterpret_cast<const quint8*>(t)[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return ~crc;
    };
    // Starting one unit in also gives the table path a start that is not 4-byte aligned.
    for (int len = 0; len < 40; ++len) ASSERT_EQ(LineKeyCrc32(text.data() + 1, len), bitwise(text.data() + 1, len));
    // Odd byte addresses too.
    const auto* bytes = reinterpret_cast<const char*>(text.data()) + 1;
    std::u16string shifted(100, 0);
    // The 200 bytes are copied starting at an odd byte offset, so each copied unit mixes halves of
    // two neighbouring source units.
    std::memcpy(shifted.data(), bytes, 200);
    EXPECT_EQ(LineKeyCrc32c(shifted.data(), 100), LineKeyCrc32cTable(shifted.data(), 100));
}

TEST_F(LineKeysTest, SwitchSelectsTheHashAndEmptyLineKeys) {
    const QString empty;
    tandex::config::UseSSE42() = 1;
    EXPECT_EQ(key(empty), 0xFFFFFFFFu);
    EXPECT_EQ(key(QStringLiteral("Hello")), 0x3408a40eu);
    tandex::config::UseSSE42() = 0;
    EXPECT_EQ(key(empty), 0u);
    EXPECT_EQ(key(QStringLiteral("Hello")), 0x1a4f710fu);
}

TEST_F(LineKeysTest, IgnoreOptionsShapeTheKey) {
    const QChar fill(char16_t(127));
    struct Case {
        const char* name;
        LineKeyOptions options;
        QString a, b;
        bool same;
    };
    // Argument order is trailing, leading, all, case, active, matching the field order set below.
    auto opts = [](quint8 trail, quint8 lead, quint8 all, quint8 cas, quint8 active) {
        LineKeyOptions o;
        o.IgnoreTrailingBlanks = trail;
        o.IgnoreLeadingBlanks = lead;
        o.IgnoreAllBlanks = all;
        o.IgnoreCase = cas;
        o.OptionsActive = active;
        return o;
    };
    // The fill character 127 counts as a blank in every mode. Only the all-blanks rule depends on
    // OptionsActive; leading, trailing and case act with it at 0.
    const Case cases[] = {
        {"all blanks", opts(0, 0, 1, 0, 1), " a b  c", "ab c " + QString(fill), true},
        {"all blanks need active options", opts(0, 0, 1, 0, 0), " a b", "ab", false},
        {"leading", opts(0, 1, 0, 0, 0), "  ab", QString(fill) + "ab", true},
        {"leading keeps trailing", opts(0, 1, 0, 0, 0), "ab ", "ab", false},
        {"leading and trailing", opts(1, 1, 0, 0, 0), " ab ", "ab" + QString(fill), true},
        {"inner blanks count", opts(1, 1, 0, 0, 0), "a b", "ab", false},
        {"case", opts(0, 0, 0, 1, 0), "MiXeD Ä", "mixed ä", true},
        {"case off", opts(0, 0, 0, 0, 0), "A", "a", false},
    };
    for (const auto& c : cases) {
        keys().Options = c.options;
        EXPECT_EQ(key(c.a) == key(c.b), c.same) << c.name;
    }
}

TEST_F(LineKeysTest, CommentMarkersCutTheLineInListOrder) {
    auto& o = keys().Options;
    o.OptionsActive = 1;
    // Cutting needs both OptionsActive and CutAtComments. The blank before the marker survives the
    // cut, so the uncommented line matches only once trailing blanks are ignored.
    o.CutAtComments = 1;
    EXPECT_TRUE(splitMarkers(QStringLiteral("//")));
    EXPECT_EQ(key("x = 1; // one"), key("x = 1; // two"));
    EXPECT_NE(key("x = 1; // one"), key("x = 1;"));
    o.IgnoreTrailingBlanks = 1;
    EXPECT_EQ(key("x = 1; // one"), key("x = 1;"));

    // "#" is tried first, so it cuts even behind an earlier "//".
    EXPECT_TRUE(splitMarkers(QStringLiteral("  #   // ")));
    EXPECT_EQ(o.CommentMarkers[0], "#");
    EXPECT_EQ(o.CommentMarkers[1], "//");
    EXPECT_EQ(o.CommentMarkers[2], "");
    // In "ab // c # d" the "#" sits at index 8, so 8 characters are kept. Because "#" is first in
    // the list it wins over the earlier "//", and the key still covers "// c ".
    EXPECT_EQ(keys().EffectiveLineLength(QStringLiteral("ab // c # d")), 8);
    EXPECT_EQ(key("ab // c # d"), key("ab // c # e"));
    EXPECT_NE(key("ab // c # d"), key("ab"));
    EXPECT_EQ(keys().EffectiveLineLength(QStringLiteral("no marker")), 9);

    // Nine markers overflow the list and give false, yet the markers that fit are stored, the
    // eighth in slot 7.
    EXPECT_FALSE(splitMarkers(QStringLiteral("1 2 3 4 5 6 7 8 9")));
    EXPECT_EQ(o.CommentMarkers[7], "8");
}

TEST_F(LineKeysTest, IgnoredColumnsBlankInPlaceOrDropWithAllBlanks) {
    auto& o = keys().Options;
    ASSERT_TRUE(LineKeys::ParseIgnoredColumns(QStringLiteral("3-4"), keys().Columns));
    o.OptionsActive = 1;
    o.IgnoreColumnsActive = 1;
    EXPECT_EQ(key("abXYef"), key("abZWef"));
    // Marked columns are blanked in place rather than removed, so the line keeps its length and
    // still differs from "abef".
    EXPECT_NE(key("abXYef"), key("abef"));
    o.IgnoreColumnsActive = 0;
    EXPECT_NE(key("abXYef"), key("abZWef"));
    // All-blanks mode drops the marked columns, whether or not they are active.
    o.IgnoreAllBlanks = 1;
    EXPECT_EQ(key("abXYef"), key("ab  ef"));
    // Columns count in the line as stored: here "ef" sits in the marked ones.
    EXPECT_EQ(key("abef"), key("ab"));
}

TEST_F(LineKeysTest, ColumnListsParseClampAndStopAtBadItems) {
    ColumnMask parsed;
    const auto& mask = parsed.Columns;
    // Blanks around items are allowed, ";" separates items, and ranges include both ends. Columns
    // are numbered from 1.
    EXPECT_TRUE(LineKeys::ParseIgnoredColumns(QStringLiteral(" 5 ; 10;15-17"), parsed));
    EXPECT_EQ(parsed.Active, 1);
    EXPECT_EQ(mask[5] + mask[10] + mask[15] + mask[16] + mask[17], 5);
    EXPECT_EQ(mask[4] + mask[6] + mask[14] + mask[18], 0);

    EXPECT_TRUE(LineKeys::ParseIgnoredColumns(QStringLiteral("9000-9500"), parsed));
    // A range past the end is clamped, so 9000-9500 marks only column 8192, the last one.
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 1);
    EXPECT_EQ(mask[8192], 1);

    // Each parse starts from a cleared mask. A reversed range and column 0 mark nothing, yet the
    // list still counts as valid.
    EXPECT_TRUE(LineKeys::ParseIgnoredColumns(QStringLiteral("7-3;0"), parsed));
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0);

    // A bad item leaves the marks before it and the mask out of force.
    EXPECT_FALSE(LineKeys::ParseIgnoredColumns(QStringLiteral("2;x;4"), parsed));
    EXPECT_EQ(mask[2], 1);
    EXPECT_EQ(mask[4], 0);
    EXPECT_EQ(parsed.Active, 0);

    // Only the syntax is checked, so an empty list passes.
    EXPECT_TRUE(LineKeys::IsValidColumnList(QStringLiteral("")));
    EXPECT_TRUE(LineKeys::IsValidColumnList(QStringLiteral(" 1 - 5 ; 7")));
    EXPECT_FALSE(LineKeys::IsValidColumnList(QStringLiteral("1;a")));

    // A comparison's mask puts the key rules in force, its columns while
    // the mask is.
    keys().SetOptions(LineKeyOptions{}, parsed);
    // SetOptions turns OptionsActive on even for default options. IgnoreColumnsActive follows the
    // mask's Active flag, which is still 0 after the failed parse above.
    EXPECT_EQ(keys().Options.OptionsActive, 1);
    EXPECT_EQ(keys().Options.IgnoreColumnsActive, 0);
    ASSERT_TRUE(LineKeys::ParseIgnoredColumns(QStringLiteral("1"), parsed));
    keys().SetOptions(LineKeyOptions{}, parsed);
    EXPECT_EQ(keys().Options.IgnoreColumnsActive, 1);
    EXPECT_TRUE(keys().Columns.Marked(1));
}

TEST_F(LineKeysTest, LongLinesAreKeyedWhole) {
    QString a(20000, u'x'), b = a;
    b[15000] = u'y';
    // The difference lies at index 15000, far past the 8192-column mask, and the key still sees
    // it.
    EXPECT_NE(key(a), key(b));
    // A marked last column does not reach beyond it.
    ASSERT_TRUE(LineKeys::ParseIgnoredColumns(QStringLiteral("8192-9999"), keys().Columns));
    keys().Options.OptionsActive = 1;
    keys().Options.IgnoreColumnsActive = 1;
    EXPECT_NE(key(a), key(b));
    QString c = a;
    // Index 8191 is column 8192, the clamped last marked column. A change there is ignored, while
    // index 15000 beyond it still counts.
    c[8191] = u'z';
    EXPECT_EQ(key(a), key(c));
}

TEST_F(LineKeysTest, BlankLinesIncludeTabFillAndStopAtComments) {
    const QString tabs(8, QChar(char16_t(127)));
    // Empty text, spaces and tab fill are all blank. Comment text makes a line non-blank until
    // cutting at "//" leaves only blanks.
    EXPECT_TRUE(keys().IsBlankLine(""));
    EXPECT_TRUE(keys().IsBlankLine("   "));
    EXPECT_TRUE(keys().IsBlankLine(tabs));
    EXPECT_FALSE(keys().IsBlankLine(" x"));
    EXPECT_FALSE(keys().IsBlankLine("  // note"));
    keys().Options.CutAtComments = 1;
    splitMarkers(QStringLiteral("//"));
    EXPECT_TRUE(keys().IsBlankLine("  // note"));
}

TEST_F(LineKeysTest, HashAllLinesCachesKeysAndForcesFirstAndLastLines) {
    // Two first lines and one last line forced equal.
    st.load(1, {"head A", "head B", "same", "tail A"});
    st.load(2, {"other 1", "other 2", "same", "extra", "tail B"});
    std::vector<qint32> k1(4), k2(6);
    // With 2 first lines and 1 last line forced, side 2 copies side 1's keys for rows 0, 1 and its
    // last row 4. Those forced side-2 lines keep Key 0, while side 1 stores its own. The entry
    // past side 2's five lines reads 0.
    keys().HashAllLines(st.sides(), 2, 1, k1, k2);
    EXPECT_EQ(k2[0], k1[0]);
    EXPECT_EQ(k2[1], k1[1]);
    EXPECT_EQ(k2[2], k1[2]);
    EXPECT_NE(k2[3], k1[2]);
    EXPECT_EQ(k2[4], k1[3]);
    EXPECT_EQ(k2[5], 0);
    EXPECT_EQ(qint32(st.TextLines[1][0]->Key), k1[0]);
    EXPECT_EQ(st.TextLines[2][0]->Key, 0u);
    EXPECT_EQ(st.TextLines[2][4]->Key, 0u);
    EXPECT_EQ(qint32(st.TextLines[2][2]->Key), k2[2]);

    // Cached keys are reused until cleared.
    st.TextLines[1][2]->Key = 12345;
    keys().HashAllLines(st.sides(), 2, 1, k1, k2);
    EXPECT_EQ(k1[2], 12345);
    LineKeys::ClearLineKeys(st.sides());
    keys().HashAllLines(st.sides(), 2, 1, k1, k2);
    EXPECT_EQ(k1[2], k2[2]);
}
