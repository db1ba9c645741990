#include "engine/compare/text_compare.h"

#include "config/services.h"
#include "engine/compare/diff_engine.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/line_keys.h"
#include "sides_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <thread>
#include <vector>

using namespace tandex::engine;
using tandex::engine::testing::OwnSides;

namespace {

const QString T = QString(QChar(char16_t(127)));  // one tab fill character

// The lines compared and the switches of the next comparison.
OwnSides st;
TextCompareOptions o;

class TextCompareTest : public ::testing::Test {
protected:
    TextCompareEngines engines;
    TextCompare& tc = *engines.Text;
    DiffEngine& diff = *engines.Diff;
    FuzzyProcessor& fuzzy = *engines.Fuzzy;
    LineKeys& keys = *engines.Keys;

    void SetUp() override {
        st = OwnSides{};
        o = tandex::engine::testing::baseOptions();
        fuzzy.FuzzyReset(true);
    }
    void TearDown() override {
        st = OwnSides{};
        keys.Options = LineKeyOptions{};
        fuzzy.FuzzyReset(true);
    }

    static void load(int side, const QStringList& lines) { st.load(side, lines); }

    void compare(const QStringList& a, const QStringList& b) {
        load(1, a);
        load(2, b);
        tc.CompareTextFiles(st.sides(), o);
    }

    // Rows as "left|right", "~" for a gap, "*" behind a row whose pane-1
    // line (or, facing a gap, the real line) is marked.
    static QStringList rowTexts() {
        QStringList out;
        for (int r = 0; r < st.MaxLineCount; ++r) {
            const TTextLine* l = st.TextLines[1][r];
            const TTextLine* rt = st.TextLines[2][r];
            const bool marked = l->Gap ? rt->Differs : l->Differs;
            out << (l->Gap ? QStringLiteral("~") : l->Text) + "|" + (rt->Gap ? QStringLiteral("~") : rt->Text) +
                       (marked ? "*" : "");
        }
        return out;
    }

    // The summary line the user sees, and the block count beside it.
    QString counts() const {
        QString summary;
        tc.TextCompareSummary(summary);
        return summary + QStringLiteral(" Blocks=%1").arg(tc.GetDiffBlockCount());
    }

};

}  // namespace

TEST_F(TextCompareTest, TextPairsGiveTheirRowsAndCounts) {
    struct Case {
        const char* name;
        QStringList a, b;
        QStringList rows;
        QString counts;
    };
    const Case cases[] = {
        {"identical", {"a", "b"}, {"a", "b"}, {"a|a", "b|b"}, "Mod=0 Add=0 Del=0 Blocks=0"},
        {"empty left", {}, {"x", "y", "z"}, {"~|x*", "~|y*", "~|z*"}, "Mod=0 Add=3 Del=0 Blocks=1"},
        {"changed middle", {"a", "b", "c"}, {"a", "B", "c"}, {"a|a", "b|B*", "c|c"}, "Mod=1 Add=0 Del=0 Blocks=1"},
        {"three deleted two added",
         {"a", "1", "2", "3", "z"},
         {"a", "x", "y", "z"},
         {"a|a", "1|x*", "2|y*", "3|~*", "z|z"},
         "Mod=2 Add=0 Del=1 Blocks=1"},
        {"added and deleted apart",
         {"a", "b", "c", "d"},
         {"a", "n", "b", "d"},
         {"a|a", "~|n*", "b|b", "c|~*", "d|d"},
         "Mod=0 Add=1 Del=1 Blocks=2"},
        {"added at the end", {"a"}, {"a", "b"}, {"a|a", "~|b*"}, "Mod=0 Add=1 Del=0 Blocks=1"},
        {"deleted at the end", {"a", "b"}, {"a"}, {"a|a", "b|~*"}, "Mod=0 Add=0 Del=1 Blocks=1"},
        {"last lines paired in every mode",
         {"a", "b", "the closing line of the file"},
         {"a", "b", "x", "y", "the closing line of the file!"},
         {"a|a", "b|b", "~|x*", "~|y*", "the closing line of the file|the closing line of the file!*"},
         "Mod=1 Add=2 Del=0 Blocks=1"},
        {"empty last lines stay paired",
         {"a", "the closing line", ""},
         {"a", "x", "y", "the closing line!", ""},
         {"a|a", "~|x*", "~|y*", "the closing line|the closing line!*", "|"},
         "Mod=1 Add=2 Del=0 Blocks=1"},
        {"a match at the end stays paired",
         {"a", "the closing line"},
         {"a", "the closing line", "the closing line 2"},
         {"a|a", "the closing line|the closing line", "~|the closing line 2*"},
         "Mod=0 Add=1 Del=0 Blocks=1"},
    };
    for (const auto& c : cases) {
        compare(c.a, c.b);
        EXPECT_EQ(rowTexts(), c.rows) << c.name;
        EXPECT_EQ(counts(), c.counts) << c.name;
        EXPECT_EQ(diff.DiffRecordCount(), 0) << c.name;
    }
    // An empty left side keeps no line count of its own.
    compare({}, {"x"});
    EXPECT_EQ(st.LineCount[1], 0);
    EXPECT_EQ(st.LineCount[2], 1);
}

TEST_F(TextCompareTest, IgnoreOptionsEndToEnd) {
    struct Case {
        const char* name;
        void (*set)(TextCompareOptions&);
        QStringList a, b;
        QString without, with;
    };
    const Case cases[] = {
        {"case", [](TextCompareOptions& o) { o.Keys.IgnoreCase = 1; }, {"Hello"}, {"hELLO"}, "Mod=1 Add=0 Del=0 Blocks=1", "Mod=0 Add=0 Del=0 Blocks=0"},
        {"all blanks", [](TextCompareOptions& o) { o.Keys.IgnoreAllBlanks = 1; }, {"a" + T + T + "b c"}, {"ab  c"}, "Mod=1 Add=0 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
        {"leading blanks", [](TextCompareOptions& o) { o.Keys.IgnoreLeadingBlanks = 1; }, {T + T + "x"}, {" x"}, "Mod=1 Add=0 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
        {"trailing blanks", [](TextCompareOptions& o) { o.Keys.IgnoreTrailingBlanks = 1; }, {"x" + T}, {"x  "}, "Mod=1 Add=0 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
        {"empty lines", [](TextCompareOptions& o) { o.IgnoreEmptyLines = true; }, {"a", "b"}, {"a", T + T, "b"}, "Mod=0 Add=1 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
        {"ignored columns",
         [](TextCompareOptions& o) { LineKeys::ParseIgnoredColumns("1-3", o.Columns); },
         {"123abc"},
         {"999abc"},
         "Mod=1 Add=0 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
        {"comments",
         [](TextCompareOptions& o) { tandex::engine::testing::cutAtComments(o, "#"); },
         {"x = 1 # one"},
         {"x = 1 # two"},
         "Mod=1 Add=0 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
        {"first lines", [](TextCompareOptions& o) { o.IgnoreFirstLines = 1; }, {"head 1", "a"}, {"head 2", "a"}, "Mod=1 Add=0 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
        {"last lines", [](TextCompareOptions& o) { o.IgnoreLastLines = 1; }, {"a", "tail 1"}, {"a", "tail 2"}, "Mod=1 Add=0 Del=0 Blocks=1",
         "Mod=0 Add=0 Del=0 Blocks=0"},
    };
    for (const auto& c : cases) {
        SetUp();
        compare(c.a, c.b);
        EXPECT_EQ(counts(), c.without) << c.name;
        c.set(o);
        LineKeys::ClearLineKeys(st.sides());
        compare(c.a, c.b);
        EXPECT_EQ(counts(), c.with) << c.name;
    }
    // An ignored added blank line neither counts nor splits the block around it.
    o.IgnoreEmptyLines = true;
    compare({"a", "c"}, {"a", "x", "", "y", "c"});
    EXPECT_EQ(counts(), "Mod=0 Add=2 Del=0 Blocks=1");
    EXPECT_EQ(rowTexts()[2], "~|");
}

TEST_F(TextCompareTest, FuzzyModePairsSimilarLines) {
    const QStringList a{"alpha beta gamma delta", "one", "two"};
    const QStringList b{"a new line inserted here", "alpha beta gamma delta!", "one", "two"};
    compare(a, b);
    EXPECT_EQ(rowTexts()[0], "alpha beta gamma delta|a new line inserted here*");
    EXPECT_EQ(counts(), "Mod=1 Add=1 Del=0 Blocks=1");

    o.Fuzzy = true;
    compare(a, b);
    EXPECT_EQ(rowTexts(), QStringList({"~|a new line inserted here*", "alpha beta gamma delta|alpha beta gamma delta!*",
                                       "one|one", "two|two"}));
    EXPECT_EQ(counts(), "Mod=1 Add=1 Del=0 Blocks=1");
    EXPECT_EQ(tc.FuzzyMode, 1);
    EXPECT_EQ(tc.FuzzyStopState, 0);

    // Lines forced equal are not shown as changed by the fuzzy marks.
    o.IgnoreFirstLines = 1;
    compare({"head 1", "a"}, {"head 2", "a"});
    EXPECT_EQ(counts(), "Mod=0 Add=0 Del=0 Blocks=0");
}

TEST_F(TextCompareTest, FuzzyRealignmentMovesALineToItsBetterPartner) {
    // The changed line scores 82, below the threshold: the engine pairs the
    // deleted line above it with its partner, the re-alignment moves it down.
    o.FuzzyEnhance = false;
    const QStringList a{"a", "zzzz", "the quick brown fox", "b"};
    const QStringList b{"a", "the quick brown cat", "b"};
    compare(a, b);
    EXPECT_EQ(rowTexts(), QStringList({"a|a", "zzzz|the quick brown cat*", "the quick brown fox|~*", "b|b"}));
    o.Fuzzy = true;
    compare(a, b);
    EXPECT_EQ(rowTexts(), QStringList({"a|a", "zzzz|~*", "the quick brown fox|the quick brown cat*", "b|b"}));
    EXPECT_EQ(counts(), "Mod=1 Add=0 Del=1 Blocks=1");
}

TEST_F(TextCompareTest, LargePaneRunsWithoutFuzzyPairing) {
    QStringList big;
    for (int i = 0; i < 15000; ++i) big << QString::number(i);
    o.Fuzzy = true;
    compare(big, {"0"});
    EXPECT_EQ(tc.FuzzyMode, 0);
    EXPECT_EQ(tc.FuzzyStopState, 1);
    EXPECT_EQ(tc.Counts.Deleted, 14999);
}

TEST_F(TextCompareTest, SummaryGroupsThousands) {
    QStringList a, b;
    for (int i = 0; i < 1234; ++i) {
        a << QStringLiteral("left %1").arg(i);
        b << QStringLiteral("right %1").arg(i);
    }
    compare(a, b);
    QString text;
    tc.TextCompareSummary(text);
    EXPECT_EQ(text, "Mod=1.234 Add=0 Del=0");
    EXPECT_EQ(tc.GetDifferentLineCount(), 1234);
    EXPECT_EQ(tc.GetDiffBlockCount(), 1);
    tc.SwapAddedDeletedCounts();
    tc.ResetTextCompareCounts();
    tc.TextCompareSummary(text);
    EXPECT_EQ(text, "Mod=0 Add=0 Del=0");
}

TEST_F(TextCompareTest, CancelledOrReenteredRunLeavesRowsAsLoaded) {
    QStringList a, b;
    for (int i = 0; i < 3000; ++i) {
        a << QStringLiteral("a%1").arg(i);
        b << QStringLiteral("b%1").arg(i);
    }
    load(1, a);
    load(2, b);
    // The engine reports its steps through the progress sink; a second
    // comparison started from there does nothing, a cancel ends the run.
    struct CancelOnStart : tandex::config::SilentProgress {
        explicit CancelOnStart(TextCompare& compare) : tc(compare) {}
        void startProgress(qint64) override {
            tc.CompareTextFiles(st.sides(), o);
            tc.CancelTextCompare();
        }
        TextCompare& tc;
    } progress(tc);
    tandex::config::setProgressSink(&progress);
    tc.CompareTextFiles(st.sides(), o);
    tandex::config::setProgressSink(nullptr);
    EXPECT_EQ(st.MaxLineCount, 3000);
    EXPECT_EQ(st.TextLines[2][0]->Text, "b0");
    EXPECT_EQ(counts(), "Mod=0 Add=0 Del=0 Blocks=0");
}

TEST_F(TextCompareTest, GapRowsNeverPushLinesPastTheRowLimit) {
    load(1, {"a", "b"});
    load(2, {"c", "d"});
    st.LineCount[1] = kMaxFileLines - 1;
    EXPECT_FALSE(tc.InsertGapRows(st.sides(), 1, 0, 5));
    EXPECT_EQ(st.TextLines[1][0]->Text, "a");
    EXPECT_EQ(st.LineCount[1], kMaxFileLines - 1);
    st.LineCount[1] = 2;
    EXPECT_TRUE(tc.InsertGapRows(st.sides(), 1, 1, 3));
    EXPECT_EQ(st.TextLines[1][3]->Text, "b");
    EXPECT_EQ(st.LineCount[1], 4);
    EXPECT_EQ(st.TextLines[2][1]->Differs, 1);
    EXPECT_EQ(RowLimitMessage(), "The compared files need more than 5.999.999 rows.");
}

TEST_F(TextCompareTest, AlignedRowsKeepEveryLineInOrder) {
    // Similar lines everywhere, so the re-alignment passes move lines about;
    // whatever they do, each pane must still read as loaded, and the counts
    // must agree with the rows.
    const QStringList vocabulary{"the quick brown fox jumps", "the quick brown fox jumped", "the quick brown cat jumps",
                                 "alpha beta gamma", "alpha beta gamma delta", "", "x", "}"};
    std::mt19937 rng(1210);
    for (int round = 0; round < 400; ++round) {
        o.Fuzzy = round % 2;
        o.IgnoreEmptyLines = round % 3 == 0;
        QStringList a, b;
        for (int i = int(rng() % 25); i > 0; --i) a << vocabulary[int(rng() % vocabulary.size())];
        for (int i = int(rng() % 25); i > 0; --i) b << vocabulary[int(rng() % vocabulary.size())];
        compare(a, b);
        QStringList seen1, seen2;
        int added = 0, deleted = 0, modified = 0;
        for (int r = 0; r < st.MaxLineCount; ++r) {
            const TTextLine* l = st.TextLines[1][r];
            const TTextLine* rt = st.TextLines[2][r];
            ASSERT_FALSE(l->Gap && rt->Gap) << "round " << round << " row " << r;
            if (!l->Gap) seen1 << l->Text;
            if (!rt->Gap) seen2 << rt->Text;
            const bool ignored = o.IgnoreEmptyLines && (l->Gap ? rt : l)->Text.isEmpty();
            // A counted row facing a gap also reads as differing.
            if ((l->Gap || rt->Gap) && !ignored) {
                EXPECT_TRUE((l->Gap ? rt : l)->Differs) << "round " << round << " row " << r;
            }
            if (l->Gap) added += ignored ? 0 : 1;
            else if (rt->Gap) deleted += ignored ? 0 : 1;
            else if (l->Differs) ++modified;
        }
        ASSERT_EQ(seen1, a) << "round " << round;
        ASSERT_EQ(seen2, b) << "round " << round;
        const auto& c = tc.Counts;
        EXPECT_EQ(c.Added, added) << "round " << round;
        EXPECT_EQ(c.Deleted, deleted) << "round " << round;
        EXPECT_EQ(c.Modified, modified) << "round " << round;
    }
}

TEST_F(TextCompareTest, FuzzyTimeLimitStopsScoringButTheRunCompletes) {
    // No time allowed: the check after 100,000 scored pairs stops the pairing;
    // the run goes on with what is known and the stop is reported.
    o.FuzzyTimeLimit = 0;
    QStringList a, b;
    for (int i = 0; i < 600; ++i) {
        // Lengths far apart: no pair is similar (each scores 1 at once) and
        // no line is re-aligned.
        a << QStringLiteral("a%1").arg(i);
        b << QString(30, u'z') + QString::number(i);
    }
    o.Fuzzy = true;
    compare(a, b);
    EXPECT_EQ(tc.FuzzyStopState, 2);
    EXPECT_EQ(fuzzy.FuzzyStats.Evaluations, 100000);
    EXPECT_EQ(counts(), "Mod=600 Add=0 Del=0 Blocks=1");
    EXPECT_EQ(tc.FuzzyMode, 1);
}

namespace {

// Random enough that no two lines are similar: a pair of lines of length L
// costs L squared distance cells, so above about 3,200 characters every
// pair alone is work enough for a check of the time.
QStringList longRandomLines(int count, int length, unsigned seed) {
    std::mt19937 rng(seed);
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line(length, Qt::Uninitialized);
        for (QChar& c : line)
            c = QChar(char16_t(u'a' + rng() % 26));
        lines << line;
    }
    return lines;
}

}  // namespace

TEST_F(TextCompareTest, FuzzyTimeLimitStopsScoringOfLongLines) {
    // Scoring every pair would take far longer than the second allowed (each
    // pair scores the most characters a line may), yet the run scores only a
    // few thousand pairs: the limit must count the work inside a score, not
    // only the pairs.
    o.FuzzyTimeLimit = 1;
    const int n = 60;
    o.Fuzzy = true;
    compare(longRandomLines(n, FuzzyProcessor::MaxScoredChars, 1), longRandomLines(n, FuzzyProcessor::MaxScoredChars, 2));
    EXPECT_EQ(tc.FuzzyStopState, 2);
    EXPECT_LT(fuzzy.FuzzyStats.Evaluations, n * n);
    EXPECT_EQ(counts(), QStringLiteral("Mod=%1 Add=0 Del=0 Blocks=1").arg(n));
}

TEST_F(TextCompareTest, CancelIsReachedWhileLongLinesAreScored) {
    // Far fewer than 100,000 pairs: only counting the work inside each score
    // gives the Cancel button a chance before the whole matrix is done.
    struct CancellingListener : TextCompareListener {
        explicit CancellingListener(TextCompare& compare) : tc(compare) {}
        int calls = 0;
        void compareCheckpoint() override {
            ++calls;
            tc.CancelTextCompare();
        }
        TextCompare& tc;
    } listener(tc);
    tc.Listener = &listener;
    o.FuzzyTimeLimit = 1000000;
    const int n = 12;
    o.Fuzzy = true;
    compare(longRandomLines(n, 3300, 3), longRandomLines(n, 3300, 4));
    tc.Listener = nullptr;
    EXPECT_GE(listener.calls, 1);
    EXPECT_TRUE(diff.DiffCancelled());
    EXPECT_EQ(tc.FuzzyStopState, 0);
    EXPECT_LT(fuzzy.FuzzyStats.Evaluations, n * n / 4);
}

// Alt+Up and Alt+Down compare again at the next threshold with the kept
// similarity matrix: the rows must be those a fresh comparison at that
// threshold gives.
TEST_F(TextCompareTest, RecompareAfterAThresholdStepGivesTheRowsOfAFreshOne) {
    std::mt19937 rng(1108);
    const std::u16string letters = u"abcdefghij(){};=+xyz";
    const auto text = [&](int length) {
        QString s;
        for (int k = 0; k < length; ++k) s += QChar(letters[rng() % letters.size()]);
        return s;
    };
    QStringList a, b;
    for (int i = 0; i < 40; ++i) {
        const QString base = text(6 + int(rng() % 60));
        const int n = int(base.size());
        a << base;
        switch (rng() % 6) {
        case 0: b << base; break;
        case 1: b << base.left(n * 4 / 5) + text(n / 5 + 1); break;  // shared head
        case 2: b << text(3) + base + text(int(rng() % 30)); break;    // contains the line
        case 3: b << base.left(n / 3) + text(int(rng() % (2 * n))); break;
        case 4: b << text(n); break;
        default: b << text(n) << base.left(n / 2 + 1); break;
        }
    }
    o.Fuzzy = true;
    o.Similarity = 60;
    compare(a, b);
    for (const int threshold : {61, 70, 95, 90, 40, 39, 30, 85}) {
        o.Similarity = threshold;
        tc.RecompareRequest = 1;
        compare(a, b);
        const QStringList kept = rowTexts();
        fuzzy.FuzzyClearMatrix();
        compare(a, b);
        ASSERT_EQ(kept, rowTexts()) << "threshold " << threshold;
    }
}

namespace {

// Tells nothing and asks nothing: a comparison on a thread of its own
// reaches no program-wide service.
class QuietCompare : public TextCompareListener {
public:
    void compareText(const QString&) override {}
    void compareStart(qint64) override {}
    void compareStep(qint64) override {}
    void compareCheckpoint() override { ++checkpoints; }
    int checkpoints = 0;
};

// Lines most of which are near copies of each other's, for the pairing by
// similarity to have work: seed picks the pair.
std::array<QStringList, 3> similarPair(unsigned seed, int count) {
    std::mt19937 random(seed);
    std::array<QStringList, 3> sides;
    for (int i = 0; i < count; ++i) {
        const QString line = QStringLiteral("line %1 of pair %2 with words %3").arg(i).arg(seed).arg(random() % 1000);
        sides[1] << line;
        switch (random() % 4) {
        case 0: sides[2] << line + QStringLiteral(" changed"); break;
        case 1: sides[2] << QStringLiteral("inserted %1").arg(random()) << line; break;
        case 2: break;  // deleted
        default: sides[2] << line; break;
        }
    }
    return sides;
}

struct CompareOutcome {
    QStringList rows;
    TextCompareCounts counts;
    quint8 fuzzyMode = 0;
};

CompareOutcome compareAlone(TextCompare& tc, const std::array<QStringList, 3>& lines, const TextCompareOptions& options) {
    OwnSides sides;
    sides.load(1, lines[1]);
    sides.load(2, lines[2]);
    tc.CompareTextFiles(sides.sides(), options);
    CompareOutcome out;
    for (int r = 0; r < sides.MaxLineCount; ++r) {
        const TTextLine* l = sides.TextLines[1][r];
        const TTextLine* rt = sides.TextLines[2][r];
        out.rows << (l->Gap ? QStringLiteral("~") : l->Text) + "|" + (rt->Gap ? QStringLiteral("~") : rt->Text) +
                        ((l->Gap ? rt->Differs : l->Differs) ? "*" : "");
    }
    out.counts = tc.Counts;
    out.fuzzyMode = tc.FuzzyMode;
    return out;
}

}  // namespace

// Each comparison owns its engines: two at once, on two threads, align
// their rows as each does alone.
TEST_F(TextCompareTest, TwoComparisonsAtOnceAlignAsEachAlone) {
    o.Fuzzy = true;
    o.FuzzyTimeLimit = 600;
    const std::array<std::array<QStringList, 3>, 2> pairs{similarPair(1, 400), similarPair(2, 400)};
    std::array<CompareOutcome, 2> alone, together;
    for (size_t k = 0; k < 2; ++k) {
        TextCompareEngines engines;
        QuietCompare quiet;
        engines.Text->Listener = &quiet;
        alone[k] = compareAlone(*engines.Text, pairs[k], o);
    }
    std::array<TextCompareEngines, 2> engines;
    std::array<QuietCompare, 2> quiet;
    std::vector<std::thread> threads;
    for (size_t k = 0; k < 2; ++k) {
        engines[k].Text->Listener = &quiet[k];
        threads.emplace_back([&, k] { together[k] = compareAlone(*engines[k].Text, pairs[k], o); });
    }
    for (auto& t : threads) t.join();
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(alone[k].fuzzyMode, 1);
        EXPECT_GT(alone[k].counts.Modified, 0);
        EXPECT_EQ(together[k].rows, alone[k].rows);
        EXPECT_EQ(together[k].counts.Modified, alone[k].counts.Modified);
        EXPECT_EQ(together[k].counts.Added, alone[k].counts.Added);
        EXPECT_EQ(together[k].counts.Deleted, alone[k].counts.Deleted);
        EXPECT_EQ(together[k].counts.Blocks, alone[k].counts.Blocks);
    }
}
