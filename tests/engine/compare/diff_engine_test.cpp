/*
 * Tests the diff engine's edit scripts in its int, byte and char flavours. Each script must
 * rebuild both inputs, have as many matches as a longest common subsequence, and agree record for
 * record with PlainSearch, a reference diagonal search written here. The helpers read records and
 * statistics through the engine's accessors, and expectRebuilds checks the index rules that every
 * record keeps. The EngineReset fixture restores the callbacks and tail trimming and clears the
 * records after each test, so a test that sets DiffProgressProc, DiffMaxProc or SimilarLine leaves
 * nothing behind. Other tests cover cancelling, refused reentrant runs, the diagonal limit and the
 * record list's room.
 */
#include "engine/compare/diff_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace tandex::engine;

namespace {

std::vector<DiffRecord> records(const DiffEngine& d) { return d.records(); }

// GetDiffStatistics fills an out parameter, so this wraps it to return the counters by value.
DiffStatistics stats(const DiffEngine& d) {
    DiffStatistics s;
    d.GetDiffStatistics(s);
    return s;
}

// Rebuilds both sequences from the records and checks the index rules.
void expectRebuilds(const DiffEngine& d, const std::vector<qint32>& a, const std::vector<qint32>& b) {
    // Both indices start at -1, so the first record touching each side must carry index 0, and
    // each later one must be exactly one past the last.
    std::vector<qint32> ra, rb;
    qint32 last1 = -1, last2 = -1;
    for (const auto& r : d.records()) {
        switch (r.Kind) {
        // A match must step both sides together and pair equal elements, so the indices of a match
        // are checked on top of the general rule below.
        case dkMatch:
            ASSERT_EQ(r.Index1, last1 + 1);
            ASSERT_EQ(r.Index2, last2 + 1);
            ASSERT_EQ(r.Element1, r.Element2);
            break;
        case dkAdd:
            // Adds and deletes leave the side they do not touch at zero, which the engine's
            // records must also do.
            ASSERT_EQ(r.Element1, 0u);
            break;
        case dkDelete:
            ASSERT_EQ(r.Element2, 0u);
            break;
        case dkModify:
            break;
        }
        // Every record except an add consumes the next element of sequence 1; a modify counts on
        // both sides.
        if (r.Kind != dkAdd) {
            ASSERT_EQ(r.Index1, last1 + 1);
            ra.push_back(qint32(r.Element1));
            last1 = r.Index1;
        }
        if (r.Kind != dkDelete) {
            ASSERT_EQ(r.Index2, last2 + 1);
            rb.push_back(qint32(r.Element2));
            last2 = r.Index2;
        }
    }
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
}

// Classic LCS length kept in one row. For a = {1,2} and b = {2,1} the row ends as {0,1,1}, giving
// 1, which the random test compares with the match count to prove minimality.
int lcsLength(const std::vector<qint32>& a, const std::vector<qint32>& b) {
    std::vector<int> row(b.size() + 1, 0);
    for (size_t i = 1; i <= a.size(); ++i) {
        // diag holds the previous row's value at column j-1, saved in up before row[j] is
        // overwritten.
        int diag = 0;
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = a[i - 1] == b[j - 1] ? diag + 1 : std::max(row[j], row[j - 1]);
            diag = up;
        }
    }
    return row[b.size()];
}

std::string kinds(const DiffEngine& d) {
    std::string s;
    // The kind indexes the letter string, so match, add, delete and modify print as M, A, D and X
    // in the expected strings below.
    for (const auto& r : d.records()) s += "MADX"[r.Kind];
    return s;
}

bool diffKeys(DiffEngine& d, const std::vector<qint32>& a, const std::vector<qint32>& b) {
    return d.DiffInts(a.data(), b.data(), qint32(a.size()), qint32(b.size()));
}

// The search as the plain method runs it, both diagonal vectors filled over
// the whole piece at every level, and its records appended by the method's
// rules: a delete run followed by adds turns into modifies from its first
// record on, and the reverse. The engine has to choose the same script among
// the equally short ones, or a listing would change.
class PlainSearch {
public:
    // The constructor trims the common tail (when asked) and the common head, runs the search on
    // what is left, and then emits matches up to the end of a. Those last matches cover the head
    // and tail pairs the search never saw.
    PlainSearch(const std::vector<qint32>& a, const std::vector<qint32>& b,
                std::function<bool(qint32, qint32)> similar, bool trimTail)
        : a_(a), b_(b), similar_(std::move(similar)) {
        qint32 n = qint32(a.size()), m = qint32(b.size());
        while (trimTail && n > 0 && m > 0 && a[size_t(n - 1)] == b[size_t(m - 1)]) --n, --m;
        // The head is always trimmed; n and m shrink with it, so n and m count only the part still
        // to search.
        qint32 o = 0;
        while (n > 0 && m > 0 && a[size_t(o)] == b[size_t(o)]) ++o, --n, --m;
        // Diagonals -(D+1)..D+1 around the middle slot must fit for the largest piece, which needs
        // 2*max(n,m)+3 slots. Smaller pieces deeper in the recursion reuse the same vectors.
        F_.resize(size_t(2 * std::max(n, m) + 3));
        B_.resize(F_.size());
        if (n > 0 || m > 0) recurse(o, o, n, m);
        while (last1_ < qint32(a.size()) - 1) match();
    }
    // Built in order as the search runs; callers take it straight off a temporary, because a_ and
    // b_ are references to the caller's vectors.
    std::vector<DiffRecord> records;

private:
    // Similar lines count as equal only for the search; the records still carry the real elements.
    bool eq(qint32 i, qint32 j) const { return a_[size_t(i)] == b_[size_t(j)] || (similar_ && similar_(i, j)); }
    // Pairs the next element of each side, which assumes both sides sit on the same diagonal here.
    void match() {
        ++last1_, ++last2_;
        records.push_back({dkMatch, last1_, last2_, quint32(a_[size_t(last1_)]), quint32(b_[size_t(last2_)])});
    }
    // One add or delete; other is the kind it merges with.
    void step(DiffKind kind) {
        // A run of the opposite kind is paired off from its front. After D D A the first D becomes
        // a modify, and a second A then pairs the next D, giving X X, as in the MXXDM case below.
        const DiffKind other = kind == dkAdd ? dkDelete : dkAdd;
        if (!records.empty() && records.back().Kind == other) {
            // Walks back only over records still of the other kind; ones already turned into
            // modifies stop the walk, so each new step pairs the earliest unpaired record.
            size_t f = records.size() - 1;
            while (f > 0 && records[f - 1].Kind == other) --f;
            DiffRecord& r = records[f];
            r.Kind = dkModify;
            if (kind == dkAdd) r.Index2 = ++last2_, r.Element2 = quint32(b_[size_t(last2_)]);
            else r.Index1 = ++last1_, r.Element1 = quint32(a_[size_t(last1_)]);
        } else if (kind == dkAdd) {
            ++last2_;
            records.push_back({dkAdd, last1_, last2_, 0, quint32(b_[size_t(last2_)])});
        } else {
            ++last1_;
            records.push_back({dkDelete, last1_, last2_, quint32(a_[size_t(last1_)]), 0});
        }
    }
    // Emits matches until element p1 of a is next, then count adds or deletes at that point; adds
    // go in before a[p1].
    void append(qint32 p1, qint32 count, DiffKind kind) {
        while (last1_ < p1 - 1) match();
        for (qint32 c = 0; c < count; ++c) step(kind);
    }
    // Finds a middle snake between forward and backward diagonal searches, then recurses on the
    // pieces before and after it. Ends are trimmed first with eq, so similar lines are skipped
    // here too.
    void recurse(qint32 o1, qint32 o2, qint32 n, qint32 m) {
        while (n > 0 && m > 0 && eq(o1, o2)) ++o1, ++o2, --n, --m;
        while (n > 0 && m > 0 && eq(o1 + n - 1, o2 + m - 1)) --n, --m;
        if (n == 0) return append(o1, m, dkAdd);
        if (m == 0) return append(o1, n, dkDelete);
        // One element against one, already known to differ after the trim: the delete and the add
        // merge into a single modify.
        if (n == 1 && m == 1) return append(o1, 1, dkDelete), append(o1, 1, dkAdd);
        // delta is the diagonal where the backward search starts; its parity decides which
        // direction may test for overlap.
        const qint32 D = std::max(n, m), delta = n - m, mid = qint32(F_.size() / 2);
        const auto F = [&](qint32 k) -> qint32& { return F_[size_t(mid + k)]; };
        const auto B = [&](qint32 k) -> qint32& { return B_[size_t(mid + k)]; };
        // Sentinels far below and above any real x, so an unset neighbour always loses the
        // comparisons below.
        for (qint32 k = -(D + 1); k <= D + 1; ++k) F(k) = qint32(0x80000001), B(k) = 0x7FFFFFFF;
        // Forward x is the last consumed index of a within the piece, so -1 means none consumed
        // yet.
        F(0) = -1;
        // Backward x is the index below the consumed suffix; n-1 on diagonal delta means nothing
        // consumed from the end (y = m-1).
        B(delta) = n - 1;
        for (qint32 d = 1; d <= D; ++d) {
            // Diagonals above n are unreachable, so k starts at d and steps down by two (keeping
            // parity) until it is in range.
            qint32 k = d;
            while (k > n) k -= 2;
            for (; k >= std::max(-d, -m); k -= 2) {
                // On a tie the step from k-1 (a delete) wins. This tie-break picks one script
                // among the equally short ones, and the engine must make the same choice.
                qint32 x = F(k + 1) > F(k - 1) ? F(k + 1) : F(k - 1) + 1, y = x - k;
                while (x < n - 1 && y < m - 1 && eq(o1 + x + 1, o2 + y + 1)) ++x, ++y;
                F(k) = x;
                // The forward search checks for overlap only when delta is odd, against the
                // backward x on the same diagonal.
                if ((delta & 1) && x >= B(k)) {
                    // Walk back over the snake just extended to find where it began; the prefix
                    // before it is searched on its own.
                    qint32 x0 = x + 1, y0 = y + 1;
                    while (x0 > 0 && y0 > 0 && eq(o1 + x0 - 1, o2 + y0 - 1)) --x0, --y0;
                    recurse(o1, o2, x0, y0);
                    // The suffix starts just after the forward snake's end, at x+1 and y+1.
                    return recurse(o1 + x + 1, o2 + y + 1, n - x - 1, m - y - 1);
                }
            }
            // Same start rule for the backward diagonals, centred on delta.
            for (k = delta + d; k > n;) k -= 2;
            for (; k >= std::max(delta - d, -m); k -= 2) {
                // Mirror of the forward choice: a smaller x is further along backwards, and on a
                // tie the step from k+1 (x minus one) is taken.
                qint32 x = B(k + 1) > B(k - 1) ? B(k - 1) : B(k + 1) - 1, y = x - k;
                while (x > -1 && y > -1 && eq(o1 + x, o2 + y)) --x, --y;
                B(k) = x;
                // This overlap check runs on every pass, once the backward x reaches or passes the
                // forward x on its diagonal.
                if (x <= F(k)) {
                    recurse(o1, o2, x + 1, y + 1);
                    // x and y are locals, so the recursion above, which overwrites F_ and B_, does
                    // not disturb this walk over the snake.
                    qint32 x1 = x + 1, y1 = y + 1;
                    while (x1 < n && y1 < m && eq(o1 + x1, o2 + y1)) ++x1, ++y1;
                    return recurse(o1 + x1, o2 + y1, n - x1, m - y1);
                }
            }
        }
        // Any piece with both sides non-empty must produce an overlap within D passes, so reaching
        // here is a failure of the search itself.
        FAIL() << "no middle snake";
    }

    const std::vector<qint32>& a_;
    const std::vector<qint32>& b_;
    std::function<bool(qint32, qint32)> similar_;
    // Forward and backward furthest x per diagonal, shared by all recursion levels; each level
    // resets its own range before use.
    std::vector<qint32> F_, B_;
    // Indices of the last element already emitted on each side, -1 before any record.
    qint32 last1_ = -1, last2_ = -1;
};

// Compares every field, because two scripts of the same length can still differ in where their
// edits lie.
void expectSameRecords(const DiffEngine& d, const std::vector<DiffRecord>& want, const std::string& what) {
    const auto& got = d.records();
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        const DiffRecord &g = got[i], &w = want[i];
        ASSERT_TRUE(g.Kind == w.Kind && g.Index1 == w.Index1 && g.Index2 == w.Index2 && g.Element1 == w.Element1 &&
                    g.Element2 == w.Element2)
            << what << ", record " << i;
    }
}

struct EngineReset : ::testing::Test {
    DiffEngine diff;
    // Puts back the settings tests change and empties the records, so each test starts from the
    // same engine state. VectorSearch is not reset here, so the test that changes it sets it back
    // itself.
    void TearDown() override {
        auto& e = diff;
        e.DiffProgressProc = nullptr;
        e.DiffMaxProc = nullptr;
        e.SimilarLine = nullptr;
        e.DiffTrimTail = true;
        e.DiffClear();
    }
};

}  // namespace

using DiffEngineTest = EngineReset;

TEST_F(DiffEngineTest, EdgeCasesGiveExactRecordsAndCounters) {
    struct Case {
        std::vector<qint32> a, b;
        std::string kinds;
        qint32 matches, adds, deletes, modifies;
    };
    // Empty inputs, pure adds and deletes, single and paired modifies, and an add run between
    // matches, each with the exact counters expected.
    const Case cases[] = {
        {{}, {}, "", 0, 0, 0, 0},
        {{}, {7, 8, 9}, "AAA", 0, 3, 0, 0},
        {{1, 2, 3}, {1, 2, 3}, "MMM", 3, 0, 0, 0},
        {{1, 2, 3}, {1, 5, 3}, "MXM", 2, 0, 0, 1},
        {{1, 2, 3, 4, 9}, {1, 5, 6, 9}, "MXXDM", 2, 0, 1, 2},
        {{1, 2, 3}, {}, "DDD", 0, 0, 3, 0},
        {{1, 9}, {1, 5, 6, 9}, "MAAM", 2, 2, 0, 0},
    };
    for (const auto& c : cases) {
        int maxCalls = 0;
        // Counts calls so the equal cases can require that no diagonal limit is ever reported when
        // nothing is left to search.
        diff.DiffMaxProc = [&](qint32) { ++maxCalls; };
        ASSERT_TRUE(diffKeys(diff, c.a, c.b));
        EXPECT_EQ(kinds(diff), c.kinds);
        const auto s = stats(diff);
        EXPECT_EQ(s.Matches, c.matches);
        EXPECT_EQ(s.Adds, c.adds);
        EXPECT_EQ(s.Deletes, c.deletes);
        EXPECT_EQ(s.Modifies, c.modifies);
        EXPECT_EQ(s.Blocks, 0);
        expectRebuilds(diff, c.a, c.b);
        if (c.a == c.b) {
            EXPECT_EQ(maxCalls, 0);
        }
    }
    diff.DiffMaxProc = nullptr;
    // Adds into an empty first sequence sit before any of its elements.
    ASSERT_TRUE(diffKeys(diff, {}, {7, 8, 9}));
    // Each add carries the index of the last element of sequence 1 before it, which is -1 when
    // sequence 1 is empty.
    for (const auto& r : records(diff)) EXPECT_EQ(r.Index1, -1);
}

TEST_F(DiffEngineTest, ByteAndCharFlavoursPairTheChangedMiddle) {
    // Only the middle byte differs, so record 1 is the lone modify between two matches.
    const quint8 b1[] = {10, 20, 30}, b2[] = {10, 21, 30};
    ASSERT_TRUE(diff.DiffBytes(b1, b2, 3, 3));
    DiffRecord r;
    ASSERT_TRUE(diff.GetDiffRecord(1, r));
    EXPECT_EQ(r.Kind, dkModify);
    EXPECT_EQ(r.Index1, 1);
    EXPECT_EQ(r.Index2, 1);
    EXPECT_EQ(r.Element1, 20u);
    EXPECT_EQ(r.Element2, 21u);
    EXPECT_EQ(kinds(diff), "MXM");
    // Three records (0 to 2), so index 3 is out of range and is refused.
    EXPECT_FALSE(diff.GetDiffRecord(3, r));

    const std::u16string w1 = u"kitten", w2 = u"sitting";
    ASSERT_TRUE(diff.DiffChars(w1.data(), w2.data(), 6, 7));
    // kitten to sitting: k/s and e/i become modifies around the itt and n matches, and the
    // trailing g is an add.
    EXPECT_EQ(kinds(diff), "XMMMXMA");
}

TEST_F(DiffEngineTest, RandomScriptsRebuildBothInputsAndAreMinimal) {
    // Fixed seeds keep every round reproducible in a failure message.
    std::mt19937 rng(20261210);
    for (int round = 0; round < 3000; ++round) {
        // An alphabet of 2 to 7 values forces many repeats and so many equally short scripts.
        const int alphabet = 2 + int(rng() % 6);
        std::vector<qint32> a(rng() % 60), b;
        for (auto& v : a) v = qint32(rng() % alphabet);
        // Mostly edits of a, sometimes an unrelated sequence.
        if (rng() % 4 == 0) {
            b.resize(rng() % 60);
            for (auto& v : b) v = qint32(rng() % alphabet);
        } else {
            for (qint32 v : a) {
                // op 0 drops the element, op 1 inserts a random one before it, op 2 replaces it,
                // and any other op keeps it.
                const int op = int(rng() % 10);
                if (op == 0) continue;
                if (op == 1) b.push_back(qint32(rng() % alphabet));
                b.push_back(op == 2 ? qint32(rng() % alphabet) : v);
            }
        }
        // Every third round turns tail trimming off, so the search itself has to match the common
        // tail.
        diff.DiffTrimTail = round % 3 != 0;
        ASSERT_TRUE(diffKeys(diff, a, b));
        expectRebuilds(diff, a, b);
        const auto s = stats(diff);
        EXPECT_EQ(s.Matches, lcsLength(a, b)) << "round " << round;
        // Every element of a is a match, a delete or the first half of a modify, and likewise for
        // b with adds.
        EXPECT_EQ(s.Matches + s.Deletes + s.Modifies, qint32(a.size()));
        EXPECT_EQ(s.Matches + s.Adds + s.Modifies, qint32(b.size()));
        EXPECT_EQ(qint32(records(diff).size()), s.Matches + s.Adds + s.Deletes + s.Modifies);
    }
}

// Long pieces with few distinct elements, both parities of the length
// difference, pieces that differ at their corners: the character flavour,
// the key flavour (with and without the vector steps; every key on both
// sides, so none is set aside) and the key flavour with similar lines make
// the records the plain search makes, element for element.
TEST_F(DiffEngineTest, SearchChoosesTheSameScriptAsThePlainSearch) {
    std::mt19937 rng(1210);
    for (int round = 0; round < 600; ++round) {
        // Up to 400 elements over at most 11 values; every value fits a char16_t, so the char
        // flavour sees the same sequence.
        const int alphabet = 2 + int(rng() % 10);
        std::vector<qint32> a(rng() % 400), b;
        for (auto& v : a) v = qint32(rng() % unsigned(alphabet));
        if (round % 5 == 0) {
            b.resize(rng() % 400);
            for (auto& v : b) v = qint32(rng() % unsigned(alphabet));
        } else {
            // rate sets how often an element is edited: with rate 2 nearly every element is
            // dropped or inserted, and with rate 31 most are kept.
            const unsigned rate = 2 + rng() % 30;
            for (qint32 v : a) {
                const unsigned op = rng() % rate;
                if (op == 0) continue;
                if (op == 1) b.push_back(qint32(rng() % unsigned(alphabet)));
                b.push_back(op == 2 ? qint32(rng() % unsigned(alphabet)) : v);
            }
        }
        std::u16string ca, cb;
        for (qint32 v : a) ca.push_back(char16_t(v));
        for (qint32 v : b) cb.push_back(char16_t(v));
        const std::string what = "round " + std::to_string(round);
        ASSERT_TRUE(diff.DiffChars(ca.data(), cb.data(), qint32(ca.size()), qint32(cb.size())));
        const auto plain = PlainSearch(a, b, nullptr, true).records;
        expectSameRecords(diff, plain, what + ", characters");

        // Only when both sides use the same set of keys can the key flavour be held to the exact
        // plain script, since none of its keys is set aside.
        std::vector<bool> in1(static_cast<size_t>(alphabet)), in2(static_cast<size_t>(alphabet));
        for (qint32 v : a) in1[size_t(v)] = true;
        for (qint32 v : b) in2[size_t(v)] = true;
        if (in1 == in2) {
            for (const bool vector : {true, false}) {
                // Both the vector steps and the one-at-a-time steps must make the plain script.
                diff.VectorSearch = vector;
                ASSERT_TRUE(diffKeys(diff, a, b));
                expectSameRecords(diff, plain, what + (vector ? ", keys" : ", keys one at a time"));
            }
            diff.VectorSearch = true;
        }

        // Elements one apart count as similar, each in a run of its own.
        const auto similar = [&](qint32 i, qint32 j) {
            // i+j and i+j+2 cannot both be multiples of 3, so two similar pairs never sit next to
            // each other on one diagonal.
            return std::abs(a[size_t(i)] - b[size_t(j)]) == 1 && (i + j) % 3 == 0;
        };
        // The similar case alternates tail trimming and passes the same setting to PlainSearch.
        const bool trimTail = round % 2 == 0;
        diff.SimilarLine = similar;
        diff.DiffTrimTail = trimTail;
        ASSERT_TRUE(diffKeys(diff, a, b));
        expectSameRecords(diff, PlainSearch(a, b, similar, trimTail).records, what + ", similar keys");
        diff.SimilarLine = nullptr;
        diff.DiffTrimTail = true;
    }
}

// Lines whose key is on one side only are left out of the key search; the
// character flavour still searches every element and serves as reference.
TEST_F(DiffEngineTest, KeySearchWithOneSidedLinesStaysAsShortAsTheFullSearch) {
    std::mt19937 rng(58);
    // Keys from base to base+vocabulary-1; a separate base keeps a run's keys off the other side.
    const auto keys = [&](int count, int vocabulary, int base) {
        std::vector<qint32> v(static_cast<size_t>(count));
        for (auto& k : v) k = base + qint32(rng() % unsigned(vocabulary));
        return v;
    };
    // Runs of keys nobody else has, spliced into a sequence.
    const auto withUniqueRuns = [&](std::vector<qint32> v, int base) {
        // Zero to three runs of 1 to 30 keys, each spliced in at a random place.
        for (int run = int(rng() % 4); run > 0; --run) {
            const auto at = v.begin() + qint32(rng() % (v.size() + 1));
            const std::vector<qint32> fresh = keys(1 + int(rng() % 30), 1000, base);
            v.insert(at, fresh.begin(), fresh.end());
        }
        return v;
    };
    struct Pair {
        std::vector<qint32> a, b;
    };
    // Fixed edge pairs first: empty sides, all-equal keys, sides with nothing in common, and two
    // sides of distinct keys.
    std::vector<Pair> pairs = {
        {{}, {}},
        {{}, keys(40, 3, 0)},
        {keys(40, 3, 0), {}},
        {std::vector<qint32>(50, 1), std::vector<qint32>(70, 1)},
        {std::vector<qint32>(50, 1), std::vector<qint32>(70, 2)},
        {keys(300, 1000, 0), keys(300, 1000, 5000)},  // all lines unique
    };
    for (int round = 0; round < 400; ++round) {
        const int vocabulary = 2 + int(rng() % 12);
        // Sequence 1's runs use keys 10000 and up and sequence 2's 20000 and up, so those runs are
        // one-sided while the shared vocabulary below 14 still matches.
        pairs.push_back({withUniqueRuns(keys(int(rng() % 120), vocabulary, 0), 10000),
                         withUniqueRuns(keys(int(rng() % 120), vocabulary, 0), 20000)});
    }
    for (size_t p = 0; p < pairs.size(); ++p) {
        const auto& [a, b] = pairs[p];
        diff.DiffTrimTail = p % 3 != 0;
        std::u16string ca, cb;
        for (qint32 k : a) ca.push_back(char16_t(k));
        for (qint32 k : b) cb.push_back(char16_t(k));
        // All keys stay below 65536, so the char copies hold the same values and the full search
        // over every element gives the reference counts.
        ASSERT_TRUE(diff.DiffChars(ca.data(), cb.data(), qint32(ca.size()), qint32(cb.size())));
        const auto reference = stats(diff);
        ASSERT_TRUE(diffKeys(diff, a, b));
        expectRebuilds(diff, a, b);
        const auto s = stats(diff);
        EXPECT_EQ(s.Matches, reference.Matches) << "pair " << p;
        // Scripts may pair their edits differently, so only the number of elements changed on each
        // side is compared.
        EXPECT_EQ(s.Adds + s.Modifies, reference.Adds + reference.Modifies) << "pair " << p;
        EXPECT_EQ(s.Deletes + s.Modifies, reference.Deletes + reference.Modifies) << "pair " << p;
    }
}

// No line in common: the search has nothing left to walk.
TEST_F(DiffEngineTest, PairWithNoCommonLineIsAllModifies) {
    // With no common element the pairing stops at the shorter side: 150000 modifies, and the 50000
    // left over in the first sequence become deletes.
    const std::vector<qint32> a(200000, 1), b(150000, 2);
    ASSERT_TRUE(diffKeys(diff, a, b));
    const auto s = stats(diff);
    EXPECT_EQ(s.Matches, 0);
    EXPECT_EQ(s.Modifies, 150000);
    EXPECT_EQ(s.Deletes, 50000);
    EXPECT_EQ(s.Adds, 0);
}

TEST_F(DiffEngineTest, UntrimmedCommonTailIsMatchedByTheSearch) {
    // With trimming off, the equal tail is left to the search, which must still match it.
    diff.DiffTrimTail = false;
    ASSERT_TRUE(diffKeys(diff, {1, 4, 4}, {2, 4, 4}));
    EXPECT_EQ(kinds(diff), "XMM");
    ASSERT_TRUE(diffKeys(diff, {1, 9}, {2, 9}));
    EXPECT_EQ(kinds(diff), "XM");
}

TEST_F(DiffEngineTest, CancelFromCallbackEmptiesTheRun) {
    std::vector<qint32> a(5000), b(5000);
    for (int i = 0; i < 5000; ++i) {
        a[size_t(i)] = i;
        b[size_t(i)] = i + 100000;
    }
    auto& e = diff;
    // Cancelling from the progress call-back must make the run return false with nothing kept.
    e.DiffProgressProc = [&](qint32) { e.DiffCancel(); };
    EXPECT_FALSE(diffKeys(diff, a, b));
    EXPECT_TRUE(e.DiffCancelled());
    EXPECT_EQ(e.DiffRecordCount(), 0);
    EXPECT_EQ(stats(diff).Modifies, 0);
    // The engine is no longer busy after a cancelled run, so a new run is accepted.
    EXPECT_FALSE(e.busy());
    // The next run starts afresh.
    e.DiffProgressProc = nullptr;
    // A later run succeeds and clears the cancelled state.
    EXPECT_TRUE(diffKeys(diff, {1}, {2}));
    EXPECT_FALSE(e.DiffCancelled());
}

TEST_F(DiffEngineTest, CancelThroughSimilarityTestStopsTheKeyRun) {
    std::vector<qint32> a(300), b(300);
    for (int i = 0; i < 300; ++i) {
        a[size_t(i)] = i;
        // The two sides share no key (a is non-negative, b negative), so every comparison reaches
        // SimilarLine and the 50th call cancels.
        b[size_t(i)] = -i - 1;
    }
    auto& e = diff;
    int calls = 0;
    e.SimilarLine = [&](qint32, qint32) {
        if (++calls == 50) e.DiffCancel();
        return false;
    };
    EXPECT_FALSE(diffKeys(diff, a, b));
    EXPECT_EQ(e.DiffRecordCount(), 0);
}

TEST_F(DiffEngineTest, ReentrantRunIsRefusedAndFirstCompletes) {
    auto& e = diff;
    std::vector<qint32> a{1, 2, 3, 4}, b{1, 7, 3, 8};
    int refused = 0;
    e.DiffProgressProc = [&](qint32) {
        const qint32 x[] = {5}, y[] = {6};
        // A run started from inside a call-back is refused while the outer run goes on.
        if (!e.DiffInts(x, y, 1, 1)) ++refused;
        // Clearing from a call-back would pull the records from under the run.
        e.DiffClear();
    };
    ASSERT_TRUE(diffKeys(diff, a, b));
    EXPECT_GT(refused, 0);
    // Despite the nested DiffClear calls, the outer run's records come out complete and correct.
    EXPECT_EQ(kinds(diff), "MXMX");
    EXPECT_EQ(stats(diff).Modifies, 2);
    expectRebuilds(diff, a, b);
}

TEST_F(DiffEngineTest, SimilarLinesCountAsMatchesOnlyInsideTheSearch) {
    auto& e = diff;
    // Lines 1 and 2 of each side are similar but not equal.
    e.SimilarLine = [](qint32 i, qint32 j) { return i == j && (i == 1 || i == 2); };
    ASSERT_TRUE(diffKeys(diff, {1, 2, 3, 4}, {1, 20, 30, 4}));
    EXPECT_EQ(kinds(diff), "MMMM");
    EXPECT_EQ(stats(diff).Matches, 4);
    DiffRecord r;
    ASSERT_TRUE(e.GetDiffRecord(1, r));
    EXPECT_EQ(r.Element1, 2u);
    EXPECT_EQ(r.Element2, 20u);
}

TEST_F(DiffEngineTest, HugeDiagonalRangeIsRefusedWithTheFlavourMessage) {
    // Only the limit check runs: a DiffMaxProc that throws shows the order.
    auto& e = diff;
    // One past the engine's limit on the diagonal range.
    const qint32 big = DiffEngine::MaxDiagonal + 1;
    bool seen = false;
    // Records whether the limit call-back saw the oversized range before the error was raised.
    e.DiffMaxProc = [&](qint32 d) { seen = d == big; };
    const qint32 k = 0;
    try {
        // Sequence 2 is never read: the first is empty, so nothing is trimmed.
        e.DiffInts(&k, &k, 0, big);
        FAIL() << "no error";
    } catch (const EngineError& err) {
        EXPECT_STREQ(err.what(), "Error in RecursiveDiffInt()");
    }
    // The call-back ran, the error was thrown, and the engine is not left busy.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(e.busy());
}

TEST_F(DiffEngineTest, RecordListIsMadeOnceAndALargeOneGoesBackAfterTheRun) {
    // Long equal ends around a changed middle, and equal sequences: the list
    // gets its room once, never more than the lines of both sides less the
    // matched ends, so it is never held twice while it grows.
    struct Case {
        int head, middle1, middle2, tail;
    };
    // Long equal ends around a changed middle, a head with a short delete-only middle, a side-wide
    // match and a middle-only change.
    for (const Case c : {Case{70000, 10, 12, 30000}, Case{50, 3, 0, 0}, Case{0, 0, 0, 90000}, Case{0, 200, 100, 0}}) {
        std::vector<qint32> a, b;
        for (int i = 0; i < c.head; ++i) a.push_back(i), b.push_back(i);
        for (int i = 0; i < c.middle1; ++i) a.push_back(-1 - i);
        for (int i = 0; i < c.middle2; ++i) b.push_back(-100000 - i);
        for (int i = 0; i < c.tail; ++i) a.push_back(1000000 + i), b.push_back(1000000 + i);
        ASSERT_TRUE(diff.DiffInts(a.data(), b.data(), qint32(a.size()), qint32(b.size())));
        // Upper bound on the room: every line of both sides. For 70000, 10, 12, 30000 that is
        // 100052, while at least 100012 records are made.
        const size_t bound = size_t(c.head + c.middle1 + c.middle2 + c.tail);
        EXPECT_GE(records(diff).size(), size_t(c.head + std::max(c.middle1, c.middle2) + c.tail)) << c.head;
        EXPECT_LE(diff.records().capacity(), bound) << c.head;
        expectRebuilds(diff, a, b);
        diff.DiffClear();
        // Only a list larger than 65536 entries must give its room back when cleared; smaller ones
        // may keep it.
        if (bound > 65536) {
            EXPECT_EQ(diff.records().capacity(), 0u) << c.head;
        }
    }
}
