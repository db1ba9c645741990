#include "engine/compare/fuzzy_similarity.h"

#include "engine/compare/line_keys.h"
#include "sides_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tandex::engine;
using tandex::engine::testing::OwnSides;

namespace {

// The lines scored and the switches of the next run.
OwnSides st;
TextCompareOptions o;

class FuzzyTest : public ::testing::Test {
protected:
    void SetUp() override {
        st = OwnSides{};
        o = tandex::engine::testing::baseOptions();
        o.FuzzyIgnoreCase = false;
        fz().FuzzyReset(true);
    }
    void TearDown() override {
        fz().FuzzyReset(true);
        fz().LengthRatio = 0.5;
        st = OwnSides{};
    }
    FuzzyProcessor fuzzy;
    FuzzyProcessor& fz() { return fuzzy; }
    static void load(int side, const QStringList& lines) { st.load(side, lines); }
    bool init(bool clearMatrix, int lines1, int lines2) {
        return fz().FuzzyInit(st.sides(), o, clearMatrix, lines1, lines2);
    }
    // Scores line 0 of both sides inside a run.
    qint32 score(const QString& a, const QString& b) {
        load(1, {a});
        load(2, {b});
        init(true, 1, 1);
        return fz().LineSimilarity(0, 0);
    }
};

}  // namespace

TEST_F(FuzzyTest, ScoresFollowDistanceLengthRatioAndBonuses) {
    EXPECT_EQ(score("same text", "same text"), 100);
    EXPECT_EQ(score("", "anything"), 1);
    EXPECT_EQ(score("anything", ""), 1);
    // Spaces do not count, tab fill does.
    EXPECT_EQ(score("a b c d", "abcd"), 100);
    EXPECT_LT(score(QString("ab") + QChar(127) + "cd", "abcd"), 100);

    // 10 against 40 characters at threshold 85: too short, no distance computed.
    EXPECT_EQ(score("0123456789", QString(40, u'x')), 1);
    EXPECT_EQ(fz().FuzzyStats.DistanceComputations, 0);

    // One changed character of 20: 95.
    EXPECT_EQ(score("abcdefghijklmnopqrst", "abcdefghijklmnopqrsX"), 95);
    EXPECT_EQ(fz().FuzzyStats.DistanceComputations, 1);

    // Below the threshold with a common prefix over half the line: + Round(15 * 15 / 20).
    o.Similarity = 90;
    EXPECT_EQ(score("abcdefghijklmnoXYZWV", "abcdefghijklmnoQRSTU"), 75 + 11);
    o.FuzzyEnhance = false;
    EXPECT_EQ(score("abcdefghijklmnoXYZWV", "abcdefghijklmnoQRSTU"), 75);

    // Containment adds the shorter length.
    o.FuzzyEnhance = true;
    o.Similarity = 85;
    EXPECT_EQ(score("0123456789", "ab0123456789cd"), 72 + 10);

    // Case folds with either setting.
    EXPECT_LT(score("ABCDEFGH", "abcdefgh"), 85);
    o.FuzzyIgnoreCase = true;
    EXPECT_EQ(score("ABCDEFGH", "abcdefgh"), 100);
}

TEST_F(FuzzyTest, DistanceCountsAdjacentSwapsOnce) {
    const struct {
        std::u16string a, b;
        int distance;
    } cases[] = {
        {u"abcdef", u"abdcef", 1},
        {u"ab", u"ba", 1},
        {u"kitten", u"sitting", 3},
        {u"", u"abc", 3},
        {u"abc", u"abc", 0},
        {u"abcXdef", u"abcdef", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fz().OsaDistanceW(c.a, c.b), c.distance);
        EXPECT_EQ(fz().OsaDistanceW(c.b, c.a), c.distance);
    }
    EXPECT_EQ(FuzzyProcessor::FuzzyContains(u"cd", u"abcd"), 3);
    EXPECT_EQ(FuzzyProcessor::FuzzyContains(u"", u"abcd"), 0);
    EXPECT_EQ(FuzzyProcessor::FuzzyContains(u"abcde", u"abcd"), 0);
}

namespace {

// The distance over a full matrix, the longer line along the rows: a cell
// takes its diagonal neighbour on equal characters and on a swapped adjacent
// pair, else one more than the least of its three neighbours.
int referenceOsa(std::u16string a, std::u16string b) {
    if (a.size() < b.size()) std::swap(a, b);
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = int(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = int(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const bool swapped = i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1];
            d[i][j] = a[i - 1] == b[j - 1] || swapped
                          ? d[i - 1][j - 1]
                          : 1 + std::min({d[i - 1][j], d[i][j - 1], d[i - 1][j - 1]});
        }
    return d[n][m];
}

}  // namespace

// Lengths around one machine word and across several, small alphabets (many
// swaps and repeats) and characters beyond the first 256.
TEST_F(FuzzyTest, DistanceMatchesTheFullMatrixOnRandomPairs) {
    std::mt19937 rng(58);
    const char16_t alphabets[][4] = {{u'a', u'b', 0, 0}, {u'a', u'b', u'c', u'd'}, {u'x', 0x3b1, 0x20ac, u'y'}};
    const struct {
        int rounds;
        unsigned maxLength;
    } runs[] = {{4000, 90}, {300, 260}};
    for (const auto& run : runs) {
        for (int round = 0; round < run.rounds; ++round) {
            const auto& alphabet = alphabets[round % 3];
            const int letters = alphabet[2] ? 4 : 2;
            const auto text = [&](int length) {
                std::u16string s;
                for (int k = 0; k < length; ++k) s.push_back(alphabet[rng() % unsigned(letters)]);
                return s;
            };
            const std::u16string a = text(int(rng() % run.maxLength));
            std::u16string b = rng() % 2 ? text(int(rng() % run.maxLength)) : a;
            // Edits of a: swaps, changes, inserts.
            for (int e = int(rng() % 6); e > 0 && b.size() > 1; --e) {
                const size_t at = rng() % (b.size() - 1);
                switch (rng() % 3) {
                case 0: std::swap(b[at], b[at + 1]); break;
                case 1: b[at] = alphabet[rng() % unsigned(letters)]; break;
                default: b.insert(b.begin() + qint64(at), alphabet[rng() % unsigned(letters)]); break;
                }
            }
            const int expected = referenceOsa(a, b);
            ASSERT_EQ(fz().OsaDistanceW(a, b), expected) << "round " << round << " of " << run.maxLength;
            ASSERT_EQ(fz().OsaDistanceW(b, a), expected) << "round " << round << " of " << run.maxLength;
        }
    }
}

TEST_F(FuzzyTest, EmptyLineGetsNoPrefixBonusFromAnEarlierPair) {
    load(1, {"abcdefghijklmnoXYZWV", ""});
    load(2, {"abcdefghijklmnoQRSTU", "abcdefghijklmnopqrst"});
    o.Similarity = 90;
    init(true, 2, 2);
    EXPECT_EQ(fz().LineSimilarity(0, 0), 86);
    EXPECT_EQ(fz().LineSimilarity(1, 1), 1);
}

TEST_F(FuzzyTest, MatrixMemoisesClampsAndSkipsTheBand) {
    // The containment bonus lifts the score past 100; the cell keeps 100.
    QString shorter(200, u'q');
    load(1, {shorter});
    load(2, {"x" + shorter + QString(49, u'y')});
    o.Similarity = 95;
    ASSERT_TRUE(init(true, 1, 1));
    EXPECT_GT(fz().LineSimilarity(0, 0), 255);
    EXPECT_TRUE(fz().IsSimilarLine(0, 0));
    EXPECT_EQ(fz().MatrixCell(0, 0), 100);
    EXPECT_TRUE(fz().IsSimilarLine(0, 0));
    EXPECT_EQ(fz().FuzzyStats.Evaluations, 1);
    EXPECT_EQ(fz().FuzzyStats.MemoHits, 1);

    // Pairs further apart than the band are not scored.
    ASSERT_TRUE(init(true, 10000, 10500));
    EXPECT_FALSE(fz().IsSimilarLine(100, 2600));
    EXPECT_EQ(fz().FuzzyStats.BandSkips, 1);
    EXPECT_EQ(fz().FuzzyStats.Evaluations, 0);
    EXPECT_EQ(fz().MatrixCell(100, 2600), 1);

    EXPECT_FALSE(init(true, 15000, 10));
    EXPECT_EQ(fz().FuzzyAbortState, 1);
    EXPECT_FALSE(fz().HasMatrix());
    EXPECT_FALSE(fz().IsSimilarLine(0, 0));
}

TEST_F(FuzzyTest, LongLinesScoreTheirFirstCharactersOnly) {
    QString a(20000, u'a'), b = a;
    b[19000] = u'b';
    load(1, {a});
    load(2, {b});
    init(true, 1, 1);
    EXPECT_EQ(fz().LineSimilarity(0, 0), 100);
    b[10] = u'b';
    load(2, {b});
    init(true, 1, 1);
    EXPECT_EQ(fz().LineSimilarity(0, 0), 100 - 100 / 8192);
}

TEST_F(FuzzyTest, ResizeKeepsScoresWithTheirLines) {
    ASSERT_TRUE(init(true, 5, 5));
    load(1, {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd", "eeeeeeeeee"});
    load(2, {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd", "eeeeeeeeee"});
    for (int i = 0; i < 5; ++i) fz().IsSimilarLine(i, i);
    // Two lines inserted into pane 1 at line 2: rows from 2 move down by two.
    ASSERT_TRUE(fz().FuzzyResizeMatrix(7, 5, 2));
    EXPECT_EQ(fz().Rows, 7);
    EXPECT_EQ(fz().MatrixCell(1, 1), 100);
    EXPECT_EQ(fz().MatrixCell(2, 2), 0);
    EXPECT_EQ(fz().MatrixCell(4, 2), 100);
    EXPECT_EQ(fz().MatrixCell(6, 4), 100);
    // One line deleted from pane 2 at line 0: columns move left.
    ASSERT_TRUE(fz().FuzzyResizeMatrix(7, 4, 0));
    EXPECT_EQ(fz().MatrixCell(1, 0), 100);
    EXPECT_EQ(fz().MatrixCell(6, 3), 100);
    EXPECT_FALSE(fz().FuzzyResizeMatrix(15000, 4, 0));
    // Transposed, the counts swap sides.
    fz().FuzzyToggleTransposed();
    EXPECT_EQ(fz().MatrixCell(3, 6), 100);
}

// Rows wider than one stored chunk of columns: scores move with their lines
// across chunk borders, and unscored cells stay unknown.
TEST_F(FuzzyTest, ResizeMovesScoresAcrossWideRows) {
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QStringLiteral("line %1 of the pair").arg(i);
    load(1, lines);
    load(2, lines);
    ASSERT_TRUE(init(true, 200, 200));
    const int scored[] = {0, 63, 64, 130, 199};
    for (int i : scored) fz().IsSimilarLine(i, i);
    // Three lines inserted into pane 2 at line 60, then five deleted at 100.
    ASSERT_TRUE(fz().FuzzyResizeMatrix(200, 203, 60));
    ASSERT_TRUE(fz().FuzzyResizeMatrix(200, 198, 100));
    const struct {
        int row, column, score;
    } cells[] = {{0, 0, 100},  {63, 66, 100},  {64, 67, 100}, {130, 128, 100}, {199, 197, 100},
                 {63, 63, 0},  {64, 64, 0},    {130, 133, 0}, {199, 199, 0},   {0, 1, 0}};
    for (const auto& c : cells) EXPECT_EQ(fz().MatrixCell(c.row, c.column), c.score) << c.row << "," << c.column;
}

// A row's stored chunks grow both ways: scores written from the right end of
// a row to its left stay with their cells.
TEST_F(FuzzyTest, MatrixKeepsScoresWrittenRightToLeft) {
    QStringList lines;
    for (int i = 0; i < 300; ++i) lines << QStringLiteral("line %1 of the pair").arg(i);
    load(1, lines);
    load(2, lines);
    ASSERT_TRUE(init(true, 300, 300));
    const int columns[] = {299, 200, 130, 64, 63, 0};
    for (int j : columns) fz().IsSimilarLine(130, j);
    for (int j : columns) EXPECT_EQ(fz().MatrixCell(130, j), std::min(fz().LineSimilarity(130, j), 100)) << j;
    const int unscored[] = {1, 62, 65, 129, 131, 298};
    for (int j : unscored) EXPECT_EQ(fz().MatrixCell(130, j), 0) << j;
}

// Pairs whose character counts alone rule out a match are answered without
// a distance; the answer must be the one the full score gives, for any
// threshold and through a matrix kept for the next run, and the matrix
// must still read the pair's score.
TEST_F(FuzzyTest, PairsRuledOutByTheirCharactersAnswerAsTheirScores) {
    std::mt19937 rng(103);
    const std::u16string letters = u"abcdefghij(){};=+xyz\u00e9\u03b1\u20ac";
    const auto text = [&](int length) {
        QString s;
        for (int k = 0; k < length; ++k) s += QChar(letters[rng() % letters.size()]);
        return s;
    };
    // Lengths within a fifth of each other: every pair is measured at each
    // threshold below, so a kept matrix answers for the same pairs.
    QStringList a, b;
    for (int i = 0; i < 24; ++i) {
        const QString base = text(40 + int(rng() % 8));
        a << base;
        QString other = base;
        switch (i % 6) {
        case 0: other[int(rng() % other.size())] = u'Q'; break;                           // one change
        case 1: other = text(int(other.size())); break;                                   // unrelated
        case 2: other = base.left(base.size() * 3 / 4) + text(int(base.size()) / 4); break;  // shared head: the prefix bonus
        case 3: other = u'w' + base + QStringLiteral("ww"); break;                        // contains the line
        case 4: other = base.toUpper(); break;                                            // case only
        default: other = text(int(other.size()) - 2); break;
        }
        b << other;
    }
    load(1, a);
    load(2, b);
    const int n = int(a.size());
    for (const bool enhance : {true, false}) {
        o.FuzzyEnhance = enhance;
        fz().FuzzyReset(true);
        for (const int threshold : {95, 85, 60, 30}) {
            o.Similarity = threshold;
            // First with the matrix of the higher threshold before: its
            // ruled-out cells must not decide for this one.
            for (const bool fresh : {false, true}) {
                ASSERT_TRUE(init(fresh, n, n));
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        const bool similar = fz().IsSimilarLine(i, j);
                        const qint32 score = std::min(fz().LineSimilarity(i, j), 100);
                        ASSERT_EQ(similar, score >= threshold)
                            << "threshold " << threshold << " enhance " << enhance << " pair " << i << "," << j;
                        if (fresh) {
                            ASSERT_EQ(fz().MatrixCell(i, j), score) << "pair " << i << "," << j;
                        }
                    }
            }
        }
    }
    // A shared head lifts this pair from 55 to 63: ruled out at 95, it must
    // still be measured when the kept matrix meets 60.
    o.FuzzyEnhance = true;
    load(1, {"0123456789abcccccccccc"});
    load(2, {"0123456789abdddddddddd"});
    o.Similarity = 95;
    ASSERT_TRUE(init(true, 1, 1));
    EXPECT_FALSE(fz().IsSimilarLine(0, 0));
    o.Similarity = 60;
    ASSERT_TRUE(init(false, 1, 1));
    EXPECT_EQ(fz().LineSimilarity(0, 0), 63);
    EXPECT_TRUE(fz().IsSimilarLine(0, 0));
    // A pair of equal lengths with no character in common is answered
    // without a distance.
    o.Similarity = 85;
    load(1, {"abcdefghijkl"});
    load(2, {"mnopqrstuvwx"});
    ASSERT_TRUE(init(true, 1, 1));
    EXPECT_FALSE(fz().IsSimilarLine(0, 0));
    EXPECT_FALSE(fz().IsSimilarLine(0, 0));
    EXPECT_EQ(fz().FuzzyStats.DistanceComputations, 0);
    EXPECT_EQ(fz().FuzzyStats.Evaluations, 1);
    EXPECT_EQ(fz().FuzzyStats.MemoHits, 1);
    EXPECT_EQ(fz().MatrixCell(0, 0), 1);
    EXPECT_EQ(fz().FuzzyStats.DistanceComputations, 0);
}

// Alt+Up and Alt+Down step the threshold and compare again with the matrix
// kept. The length ratio and the bonuses depend on the threshold, so every
// pair must answer as a fresh comparison at the new threshold would, the
// threshold going up as well as down, over pairs of any length ratio.
TEST_F(FuzzyTest, KeptMatrixAnswersForTheThresholdOfEachStep) {
    std::mt19937 rng(108);
    const std::u16string letters = u"abcdefghij(){};=+xyz\u00e9\u03b1\u20ac";
    const auto text = [&](int length) {
        QString s;
        for (int k = 0; k < length; ++k) s += QChar(letters[rng() % letters.size()]);
        return s;
    };
    QStringList a, b;
    for (int i = 0; i < 48; ++i) {
        const QString base = text(6 + int(rng() % 70));
        const int n = int(base.size());
        QString other;
        switch (i % 8) {
        case 0: other = base; other[int(rng() % n)] = u'Q'; break;             // one change
        case 1: other = text(n); break;                                      // unrelated
        case 2: other = base.left(n * 4 / 5) + text(n / 5 + 1); break;         // shared head: the prefix bonus
        case 3: other = text(int(rng() % 9)) + base + text(int(rng() % 40)); break;  // contains the line
        case 4: other = base.left(n / 2 + int(rng() % (n / 2 + 1))); break;  // cut short
        case 5: other = base.left(n / 3) + text(int(rng() % (2 * n))); break;  // any length ratio
        case 6: other = base.mid(n / 4) + base.left(n / 4); break;             // rotated
        default: other = text(1 + int(rng() % (3 * n))); break;
        }
        a << base;
        b << other;
    }
    // The cases that failed: a pair scoring 38 that the length ratio cuts
    // at 85 but not at 30, and a pair scoring 91 whose head lifts it to 103
    // once the threshold is above 91.
    const QString head = text(50);
    a << head;
    b << head.left(19) + QStringLiteral("QQQQQQQQQQQQ");
    const QString line = text(100);
    QString late = line;
    for (int k = 80; k < 89; ++k) late[k] = u'#';
    a << line;
    b << late;
    load(1, a);
    load(2, b);
    const int n = int(a.size());
    o.Similarity = 30;
    ASSERT_TRUE(init(true, n, n));
    ASSERT_EQ(fz().LineSimilarity(n - 2, n - 2), 38);
    o.Similarity = 95;
    ASSERT_TRUE(init(true, n, n));
    ASSERT_EQ(fz().LineSimilarity(n - 1, n - 1), 103);

    const int steps[] = {85, 30, 31, 90, 95, 94, 60, 99, 20, 45, 46, 75, 17, 2, 1, 88};
    for (const bool enhance : {true, false}) {
        o.FuzzyEnhance = enhance;
        o.Similarity = steps[0];
        ASSERT_TRUE(init(true, n, n));
        for (const int threshold : steps) {
            o.Similarity = threshold;
            ASSERT_TRUE(init(false, n, n));
            // Twice: the answer filled into the matrix must stand as well.
            for (int pass = 0; pass < 2; ++pass)
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        ASSERT_EQ(fz().IsSimilarLine(i, j), fz().LineSimilarity(i, j) >= threshold)
                            << "threshold " << threshold << " enhance " << enhance << " pair " << i << "," << j
                            << ": " << qPrintable(a[i]) << " | " << qPrintable(b[j]);
        }
    }
}
