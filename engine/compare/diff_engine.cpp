// The difference engine.
//
// Each flavour runs the same recursion over a pair of arrays of its element
// type (one template: bytes, characters, keys); the pair says how two
// elements compare and what an element's payload is.
// The recursion finds the middle snake of a piece by running the greedy
// search from both corners at once, then recurses on the parts before and
// after it; only the two diagonal vectors are needed, so memory stays linear.
//
// Records are appended in sequence order. Matched elements are never appended
// by the recursion itself: the next append step catches up on them, which
// keeps the recursion free of bookkeeping. A delete run followed by an add
// run (or the reverse) merges pairwise into modify records as it is appended.
//
// A long key search spends its time in the cells of its steps, nearly all of
// which stop at their first comparison. The diagonals of one parity lie side
// by side in the vectors, so a step takes eight at a time with the
// processor's vector instructions where it has them, and the vectors are
// never filled ahead of the search (see recurse). Either way each step finds
// the middle snake the plain method finds, so the records are the same.

#include "engine/compare/diff_engine.h"
#include "engine/compare/text_compare.h"

#include "engine/compare/large_pages.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define TANDEX_VECTOR_SEARCH 1
#else
#define TANDEX_VECTOR_SEARCH 0
#endif

namespace tandex::engine {

namespace {

constexpr qint32 kForwardFill = qint32(0x80000001);
constexpr qint32 kBackwardFill = 0x7FFFFFFF;
// Below this many elements on both sides together the search walks at most
// a thousand cells even with no match at all.
constexpr qint64 kSetAsideMinimum = 64;
// A step's diagonals of one parity lie side by side in the vectors, indexed
// by k >> 1; this many cells on either side of a piece's diagonals are room
// for a vector step that reaches past the step's range.
constexpr size_t kDiagonalPad = 16;
constexpr qint32 kNoSnake = std::numeric_limits<qint32>::min();

// The two sequences of a run, of one element type: bytes, 16-bit
// characters or 32-bit line keys. Only the key flavour may set aside lines
// and search with vector instructions.
template <class T>
struct SeqPair {
    static_assert(std::is_same_v<T, quint8> || std::is_same_v<T, char16_t> || std::is_same_v<T, qint32>);
    static constexpr bool keyFlavour = std::is_same_v<T, qint32>;
    static constexpr const char* error = std::is_same_v<T, quint8>     ? "Error in RecursiveDiffByte()"
                                         : std::is_same_v<T, char16_t> ? "Error in RecursiveDiffChr()"
                                                                       : "Error in RecursiveDiffInt()";
    const T* a;
    const T* b;
    quint32 e1(qint32 i) const { return quint32(a[i]); }
    quint32 e2(qint32 j) const { return quint32(b[j]); }
    bool same(qint32 i, qint32 j) const { return a[i] == b[j]; }
    bool eq(qint32 i, qint32 j) const { return a[i] == b[j]; }
};

// Keys in fuzzy mode: similar lines count as equal inside the search, while
// the head and tail trimming of a run still asks for equal keys.
struct FuzzyKeySeq : SeqPair<qint32> {
    const std::function<bool(qint32, qint32)>* similar;
    bool eq(qint32 i, qint32 j) const { return a[i] == b[j] || (*similar)(i, j); }
};

#if TANDEX_VECTOR_SEARCH
bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }

// One step of the key search over eight diagonals at a time, the highest
// first, as the plain loop takes them: each cell's first comparison is
// gathered for all eight, and only a cell whose elements match walks its
// snake alone. Nearly every cell of a long search stops at that first
// comparison. Returns the diagonal of the first overlap in that order, with
// its x, or kNoSnake when the step has none.
//
// Forward: cells j (diagonal 2j + p) from hi >> 1 down to lo >> 1; x on
// diagonal k is the larger of F[k + 1] and F[k - 1] + 1, both in the other
// parity's vector Fq at j + p and j + p - 1.
__attribute__((target("avx2"))) qint32 forwardStep8(qint32* Fp, const qint32* Fq, const qint32* Bp, int p, qint32 hi,
                                                    qint32 lo, qint32 n, qint32 m, const qint32* a, const qint32* b,
                                                    bool odd, qint32 seenLo, qint32 seenHi, qint32& snakeX) {
    const qint32 jLo = lo >> 1;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i one = _mm256_set1_epi32(1), parity = _mm256_set1_epi32(p);
    const __m256i lastX = _mm256_set1_epi32(n - 1), lastY = _mm256_set1_epi32(m - 1);
    const __m256i belowSeen = _mm256_set1_epi32(seenLo - 1), aboveSeen = _mm256_set1_epi32(seenHi + 1);
    const __m256i belowRange = _mm256_set1_epi32(jLo - 1);
    alignas(32) qint32 xs[8];
    for (qint32 j0 = (hi >> 1) - 7; j0 + 7 >= jLo; j0 -= 8) {
        const __m256i j = _mm256_add_epi32(_mm256_set1_epi32(j0), lane);
        const __m256i k = _mm256_add_epi32(_mm256_add_epi32(j, j), parity);
        const __m256i active = _mm256_cmpgt_epi32(j, belowRange);
        const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Fq + j0 + p));
        const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Fq + j0 + p - 1));
        __m256i x = _mm256_max_epi32(up, _mm256_add_epi32(down, one));
        const __m256i y = _mm256_sub_epi32(x, k);
        const __m256i inside =
            _mm256_and_si256(active, _mm256_and_si256(_mm256_cmpgt_epi32(lastX, x), _mm256_cmpgt_epi32(lastY, y)));
        const __m256i ea = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), a + 1, x, inside, 4);
        const __m256i eb = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), b + 1, y, inside, 4);
        const int same =
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(inside, _mm256_cmpeq_epi32(ea, eb))));
        if (same) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(xs), x);
            for (int l = 0; l < 8; ++l) {
                if (!(same >> l & 1)) continue;
                qint32 sx = xs[l] + 1, sy = sx - (2 * (j0 + l) + p);
                while (sx < n - 1 && sy < m - 1 && a[sx + 1] == b[sy + 1]) ++sx, ++sy;
                xs[l] = sx;
            }
            x = _mm256_load_si256(reinterpret_cast<const __m256i*>(xs));
        }
        _mm256_maskstore_epi32(Fp + j0, active, x);
        if (!odd) continue;
        const __m256i bx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Bp + j0));
        __m256i overlap = _mm256_and_si256(_mm256_cmpgt_epi32(k, belowSeen), _mm256_cmpgt_epi32(aboveSeen, k));
        overlap = _mm256_and_si256(overlap, _mm256_andnot_si256(_mm256_cmpgt_epi32(bx, x), active));
        if (const int found = _mm256_movemask_ps(_mm256_castsi256_ps(overlap))) {
            const int l = 31 - __builtin_clz(unsigned(found));
            _mm256_store_si256(reinterpret_cast<__m256i*>(xs), x);
            snakeX = xs[l];
            return 2 * (j0 + l) + p;
        }
    }
    return kNoSnake;
}

// Backward: x on diagonal k is the smaller of B[k - 1] and B[k + 1] - 1.
__attribute__((target("avx2"))) qint32 backwardStep8(qint32* Bp, const qint32* Bq, const qint32* Fp, int p, qint32 hi,
                                                     qint32 lo, const qint32* a, const qint32* b, qint32 seenLo,
                                                     qint32 seenHi, qint32& snakeX) {
    const qint32 jLo = lo >> 1;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i one = _mm256_set1_epi32(1), parity = _mm256_set1_epi32(p), none = _mm256_set1_epi32(-1);
    const __m256i belowSeen = _mm256_set1_epi32(seenLo - 1), aboveSeen = _mm256_set1_epi32(seenHi + 1);
    const __m256i belowRange = _mm256_set1_epi32(jLo - 1);
    alignas(32) qint32 xs[8];
    for (qint32 j0 = (hi >> 1) - 7; j0 + 7 >= jLo; j0 -= 8) {
        const __m256i j = _mm256_add_epi32(_mm256_set1_epi32(j0), lane);
        const __m256i k = _mm256_add_epi32(_mm256_add_epi32(j, j), parity);
        const __m256i active = _mm256_cmpgt_epi32(j, belowRange);
        const __m256i up = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Bq + j0 + p));
        const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Bq + j0 + p - 1));
        __m256i x = _mm256_min_epi32(down, _mm256_sub_epi32(up, one));
        const __m256i y = _mm256_sub_epi32(x, k);
        const __m256i inside =
            _mm256_and_si256(active, _mm256_and_si256(_mm256_cmpgt_epi32(x, none), _mm256_cmpgt_epi32(y, none)));
        const __m256i ea = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), a, x, inside, 4);
        const __m256i eb = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), b, y, inside, 4);
        const int same =
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(inside, _mm256_cmpeq_epi32(ea, eb))));
        if (same) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(xs), x);
            for (int l = 0; l < 8; ++l) {
                if (!(same >> l & 1)) continue;
                qint32 sx = xs[l] - 1, sy = sx - (2 * (j0 + l) + p);
                while (sx > -1 && sy > -1 && a[sx] == b[sy]) --sx, --sy;
                xs[l] = sx;
            }
            x = _mm256_load_si256(reinterpret_cast<const __m256i*>(xs));
        }
        _mm256_maskstore_epi32(Bp + j0, active, x);
        const __m256i fx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Fp + j0));
        __m256i overlap = _mm256_and_si256(_mm256_cmpgt_epi32(k, belowSeen), _mm256_cmpgt_epi32(aboveSeen, k));
        overlap = _mm256_and_si256(overlap, _mm256_andnot_si256(_mm256_cmpgt_epi32(x, fx), active));
        if (const int found = _mm256_movemask_ps(_mm256_castsi256_ps(overlap))) {
            const int l = 31 - __builtin_clz(unsigned(found));
            _mm256_store_si256(reinterpret_cast<__m256i*>(xs), x);
            snakeX = xs[l];
            return 2 * (j0 + l) + p;
        }
    }
    return kNoSnake;
}
#endif

// The lists of a large run are filled front to back in one go: their memory
// comes in large pages, as the first touch of each small page would cost
// more than filling it.
template <class T>
using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

// A line's key in the high half and its index in the low half, for each of
// count keys, in the order of the keys. A stable sort by the key's three
// digits, lowest first, keeps the lines of one key in their order, as a sort
// of the whole value would.
void sortedByKey(const qint32* keys, qint32 count, LargeVector<quint64>& out, LargeVector<quint64>& spare) {
    constexpr int kDigitBits = 11;
    constexpr quint32 kDigits = 1u << kDigitBits;
    std::array<std::array<quint32, kDigits>, 3> at{};
    out.resize(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        const auto key = quint32(keys[i]);
        out[size_t(i)] = quint64(key) << 32 | quint32(i);
        ++at[0][key & (kDigits - 1)];
        ++at[1][(key >> kDigitBits) & (kDigits - 1)];
        ++at[2][key >> (2 * kDigitBits)];
    }
    spare.resize(size_t(count));
    for (int pass = 0; pass < 3; ++pass) {
        quint32 start = 0;
        for (quint32& c : at[size_t(pass)]) start += std::exchange(c, start);
        const int shift = 32 + kDigitBits * pass;
        for (const quint64 v : out) spare[at[size_t(pass)][(v >> shift) & (kDigits - 1)]++] = v;
        out.swap(spare);
    }
}

}  // namespace

template <class Seq>
class DiffRun {
public:
    DiffRun(DiffEngine& engine, Seq seq) : e_(engine), s_(seq), r_(seq) {}

    bool run(qint32 n, qint32 m) {
        if (e_.busy_) return false;
        // The busy flag must drop on every way out, the error included.
        struct BusyGuard {
            DiffEngine& e;
            ~BusyGuard() {
                e.busy_ = false;
                e.releaseDiagonals();
            }
        } guard{e_};
        e_.busy_ = true;
        e_.cancel_ = false;
        maxStep_ = 0;
        stepReporting_ = true;
        e_.clear();
        if (n < 0 || m < 0) throw EngineError(Seq::error);
        const qint32 last1 = n - 1;

        qint32 tail = 0;
        if (!Seq::keyFlavour || e_.DiffTrimTail) {
            while (n > 0 && m > 0 && s_.same(n - 1, m - 1)) {
                --n;
                --m;
                ++tail;
            }
        }
        if (n == 0 && m == 0) {
            e_.records_.reserve(size_t(tail));
            AdviseLargePages(e_.records_.data(), e_.records_.capacity() * sizeof(DiffRecord));
        }
        if (n > 0 || m > 0) {
            qint32 o = 0;
            while (n > 0 && m > 0 && s_.same(o, o)) {
                ++o;
                --n;
                --m;
            }
            const qint32 d = std::max(n, m);
            if (e_.DiffMaxProc) {
                const auto maxProc = e_.DiffMaxProc;
                maxProc(d);
            }
            if (d > DiffEngine::MaxDiagonal) throw EngineError(Seq::error);
            // Every line is in one record and a match holds two, so the
            // trimmed matches bound the count: the list never has to grow
            // by copying, which would hold it twice over.
            e_.records_.reserve(size_t(n) + size_t(m) + size_t(o) + size_t(tail));
            AdviseLargePages(e_.records_.data(), e_.records_.capacity() * sizeof(DiffRecord));
            qint32 o1 = o, o2 = o, sn = n, sm = m;
            if constexpr (std::is_same_v<Seq, SeqPair<qint32>>) {
                if (setAsideUnique(o, n, m)) {
                    // The trimmed head is matched before any mapped record.
                    while (lastIndex1_ < o - 1) appendMatch();
                    o1 = o2 = 0;
                    sn = qint32(keys1_.size());
                    sm = qint32(keys2_.size());
                }
            }
            const qint32 sd = std::max(sn, sm);
            // Each parity's vector holds diagonals -(sd + 1)..sd + 1 at k >> 1.
            const size_t half = size_t(sd) + 2 * kDiagonalPad + 4;
            const size_t need = 2 * half;
            if (e_.diagonals_ < need) {
                // Left unset: the search sets every cell before it reads it,
                // and the pages it never reaches are never touched.
                e_.forward_.reset();
                e_.backward_.reset();
                e_.diagonals_ = 0;
                e_.forward_ = std::make_unique_for_overwrite<qint32[]>(need);
                e_.backward_ = std::make_unique_for_overwrite<qint32[]>(need);
                e_.diagonals_ = need;
            }
            // Sub-pieces are never longer than the whole, so one offset serves all.
            const size_t centre = size_t(sd) / 2 + kDiagonalPad + 2;
            F_[0] = e_.forward_.get() + centre;
            F_[1] = e_.forward_.get() + half + centre;
            B_[0] = e_.backward_.get() + centre;
            B_[1] = e_.backward_.get() + half + centre;
#if TANDEX_VECTOR_SEARCH
            if constexpr (std::is_same_v<Seq, SeqPair<qint32>>) {
                static const bool avx2 = cpuHasAvx2();
                vector_ = avx2 && e_.VectorSearch;
            }
#endif
            recurse(o1, o2, sn, sm);
            if (mapped_ && !e_.cancel_) {
                while (lastC1_ < sn - 1) catchUpMatch();
                stepTo(o + n - 1, o + m - 1);
                if (e_.DiffProgressProc) report(e_.DiffRecordCount());
            }
        }
        if (e_.cancel_) {
            e_.clear();
            return false;
        }
        while (lastIndex1_ < last1) appendMatch();
        return true;
    }

private:
    // A call-back may reassign the member it runs from (the in-line
    // comparison clears it), so a copy is called.
    void report(qint32 value) {
        const auto proc = e_.DiffProgressProc;
        proc(value);
    }

    void appendMatch() {
        ++lastIndex1_;
        ++lastIndex2_;
        e_.appendRecord({dkMatch, lastIndex1_, lastIndex2_, s_.e1(lastIndex1_), s_.e2(lastIndex2_)});
        ++e_.stats_.Matches;
        lastKind_ = dkMatch;
    }

    // Adds and deletes go through step, which merges a delete run and an add
    // run pairwise into modify records.
    void append(qint32 p1, qint32 count, DiffKind kind) {
        if (mapped_) {
            appendMapped(p1, count, kind);
        } else {
            while (lastIndex1_ < p1 - 1) appendMatch();
            for (qint32 c = 0; c < count; ++c) step(kind);
        }
        if (e_.DiffProgressProc) {
            stepReporting_ = false;
            report(e_.DiffRecordCount());
        }
    }

    // The search ran on the lines left after setting aside those whose key
    // occurs on one side only; its positions are mapped back here. A set-aside
    // line goes out just before the next searched line of its side, so the
    // order of the records follows the search's own choice.
    void appendMapped(qint32 p1, qint32 count, DiffKind kind) {
        while (lastC1_ < p1 - 1) catchUpMatch();
        for (qint32 c = 0; c < count; ++c) {
            if (kind == dkAdd) {
                const qint32 j = map2_[size_t(++lastC2_)];
                while (lastIndex2_ < j) step(dkAdd);
            } else {
                const qint32 i = map1_[size_t(++lastC1_)];
                while (lastIndex1_ < i) step(dkDelete);
            }
        }
    }

    void catchUpMatch() {
        ++lastC1_;
        ++lastC2_;
        stepTo(map1_[size_t(lastC1_)] - 1, map2_[size_t(lastC2_)] - 1);
        appendMatch();
    }

    // Deletes up to line i of sequence 1, then adds up to line j of sequence 2.
    void stepTo(qint32 i, qint32 j) {
        while (lastIndex1_ < i) step(dkDelete);
        while (lastIndex2_ < j) step(dkAdd);
    }

    // Keys found on one side only can never match; setting them aside keeps
    // the shortest script's length and spares the search the diagonals they
    // would cost (a pair with no line in common would walk (N+M)^2/4 cells).
    // False, with nothing changed, when every line has a counterpart. Short
    // runs (the in-line word runs of a long pair of files, a million of them)
    // search faster than the sorting and mapping costs them, so they keep the
    // plain search and its choice among equally short scripts.
    bool setAsideUnique(qint32 o, qint32 n, qint32 m) {
        if (qint64(n) + m < kSetAsideMinimum) return false;
        // Each side's keys sorted with their lines, then walked side by side:
        // a line is kept when its key turns up on the other side too. (A
        // search of the other side's keys per line cost more than the sorts.)
        LargeVector<quint8> in1(size_t(n), 0), in2(size_t(m), 0);
        {
            // The sorted lists go before the kept keys take their room.
            LargeVector<quint64> order1, order2, spare;
            sortedByKey(s_.a + o, n, order1, spare);
            sortedByKey(s_.b + o, m, order2, spare);
            for (size_t p1 = 0, p2 = 0; p1 < order1.size() && p2 < order2.size();) {
                const quint64 k1 = order1[p1] >> 32, k2 = order2[p2] >> 32;
                if (k1 < k2) {
                    ++p1;
                    continue;
                }
                if (k2 < k1) {
                    ++p2;
                    continue;
                }
                for (; p1 < order1.size() && order1[p1] >> 32 == k1; ++p1) in1[size_t(quint32(order1[p1]))] = 1;
                for (; p2 < order2.size() && order2[p2] >> 32 == k2; ++p2) in2[size_t(quint32(order2[p2]))] = 1;
            }
        }
        const auto keep = [](const qint32* from, qint32 o, qint32 count, const LargeVector<quint8>& in,
                             LargeVector<qint32>& keys, LargeVector<qint32>& map) {
            for (qint32 i = 0; i < count; ++i) {
                if (!in[size_t(i)]) continue;
                keys.push_back(from[o + i]);
                map.push_back(o + i);
            }
        };
        keys1_.reserve(size_t(n));
        map1_.reserve(size_t(n));
        keys2_.reserve(size_t(m));
        map2_.reserve(size_t(m));
        keep(s_.a, o, n, in1, keys1_, map1_);
        keep(s_.b, o, m, in2, keys2_, map2_);
        if (qint32(keys1_.size()) == n && qint32(keys2_.size()) == m) {
            keys1_ = {};
            keys2_ = {};
            map1_ = {};
            map2_ = {};
            return false;
        }
        r_.a = keys1_.data();
        r_.b = keys2_.data();
        mapped_ = true;
        return true;
    }

    void step(DiffKind kind) {
        auto& recs = e_.records_;
        if (kind == dkAdd) {
            if (lastKind_ == dkDelete) {
                // The oldest unpaired delete of the trailing run takes this add.
                DiffRecord& r = recs[trailStart_++];
                r.Kind = dkModify;
                r.Index2 = ++lastIndex2_;
                r.Element2 = s_.e2(lastIndex2_);
                --e_.stats_.Deletes;
                ++e_.stats_.Modifies;
                if (trailStart_ == recs.size()) lastKind_ = dkModify;
            } else {
                ++lastIndex2_;
                if (lastKind_ != dkAdd) trailStart_ = recs.size();
                e_.appendRecord({dkAdd, lastIndex1_, lastIndex2_, 0, s_.e2(lastIndex2_)});
                ++e_.stats_.Adds;
                lastKind_ = dkAdd;
            }
        } else {
            if (lastKind_ == dkAdd) {
                DiffRecord& r = recs[trailStart_++];
                r.Kind = dkModify;
                r.Index1 = ++lastIndex1_;
                r.Element1 = s_.e1(lastIndex1_);
                --e_.stats_.Adds;
                ++e_.stats_.Modifies;
                if (trailStart_ == recs.size()) lastKind_ = dkModify;
            } else {
                ++lastIndex1_;
                if (lastKind_ != dkDelete) trailStart_ = recs.size();
                e_.appendRecord({dkDelete, lastIndex1_, lastIndex2_, s_.e1(lastIndex1_), 0});
                ++e_.stats_.Deletes;
                lastKind_ = dkDelete;
            }
        }
    }

    void recurse(qint32 o1, qint32 o2, qint32 n, qint32 m) {
        if (e_.cancel_) return;
        // A piece whose corners match would otherwise lose that match: the
        // search starts each direction with a move. The run trims its ends by
        // plain equality and every split leaves unequal corners behind, so
        // this only acts on an untrimmed tail or on similar lines.
        while (n > 0 && m > 0 && r_.eq(o1, o2)) {
            ++o1;
            ++o2;
            --n;
            --m;
        }
        while (n > 0 && m > 0 && r_.eq(o1 + n - 1, o2 + m - 1)) {
            --n;
            --m;
        }
        if (n == 0) {
            append(o1, m, dkAdd);
            return;
        }
        if (m == 0) {
            append(o1, n, dkDelete);
            return;
        }
        if (n == 1 && m == 1) {
            append(o1, 1, dkDelete);
            append(o1, 1, dkAdd);
            return;
        }
        const qint32 D = std::max(n, m);
        const qint32 delta = n - m;
        // Only the diagonals a step reaches are read, so the vectors are
        // never filled: a value counts once this piece's search has set it.
        // Each direction's reach only grows, so what it has set of one
        // parity is one interval, [lo, hi] below, indexed by k & 1 (empty
        // while lo > hi). The cell just outside the next step's range takes
        // the fill value, which lets the choice of a neighbour fall to the
        // inside one; any other cell outside the intervals is left as it is
        // and never read.
        const auto cell = [](qint32* const* v, qint32 k) -> qint32& { return v[k & 1][k >> 1]; };
        constexpr qint32 kNone = std::numeric_limits<qint32>::max();
        qint32 fLo[2] = {0, kNone}, fHi[2] = {0, -kNone};
        qint32 bLo[2] = {kNone, kNone}, bHi[2] = {-kNone, -kNone};
        cell(F_, 0) = -1;
        cell(B_, delta) = n - 1;
        bLo[delta & 1] = bHi[delta & 1] = delta;
        const bool odd = delta & 1;
        for (qint32 d = 1; d <= D; ++d) {
            if (stepReporting_ && d % 1024 == 0) {
                if (d > maxStep_) {
                    maxStep_ = d;
                    if (e_.DiffProgressProc) report(d);
                }
                if (e_.cancel_) return;
            }
            // Forward: F[k] is the last element of piece 1 reached on diagonal k.
            {
                const int p = d & 1;
                const qint32 hi = d <= n ? d : n - ((n ^ d) & 1);
                const qint32 lo = d <= m ? -d : -m + ((m ^ d) & 1);
                if (hi + 1 > fHi[p ^ 1]) cell(F_, hi + 1) = kForwardFill;
                if (lo - 1 < fLo[p ^ 1]) cell(F_, lo - 1) = kForwardFill;
                // The backward cells of this parity were set by its last step.
                qint32 x = 0;
                const qint32 k = forwardStep(o1, o2, n, m, p, hi, lo, odd, bLo[p], bHi[p], x);
                if (k != kNoSnake) {
                    const qint32 x1 = x + 1, y1 = x - k + 1;
                    qint32 x0 = x1, y0 = y1;
                    while (x0 > 0 && y0 > 0 && r_.eq(o1 + x0 - 1, o2 + y0 - 1)) {
                        --x0;
                        --y0;
                    }
                    recurse(o1, o2, x0, y0);
                    recurse(o1 + x1, o2 + y1, n - x1, m - y1);
                    return;
                }
                fLo[p] = lo;
                fHi[p] = hi;
            }
            // Backward: B[k] is the next element of piece 1 to examine on diagonal k.
            {
                const int p = (delta + d) & 1;
                const qint32 hi = delta + d <= n ? delta + d : n - ((n ^ (delta + d)) & 1);
                const qint32 lo = delta - d >= -m ? delta - d : -m + ((m ^ (delta + d)) & 1);
                if (hi + 1 > bHi[p ^ 1]) cell(B_, hi + 1) = kBackwardFill;
                if (lo - 1 < bLo[p ^ 1]) cell(B_, lo - 1) = kBackwardFill;
                qint32 x = 0;
                const qint32 k = backwardStep(o1, o2, p, hi, lo, fLo[p], fHi[p], x);
                if (e_.cancel_) return;
                if (k != kNoSnake) {
                    const qint32 x0 = x + 1, y0 = x - k + 1;
                    recurse(o1, o2, x0, y0);
                    qint32 x1 = x0, y1 = y0;
                    while (x1 < n && y1 < m && r_.eq(o1 + x1, o2 + y1)) {
                        ++x1;
                        ++y1;
                    }
                    recurse(o1 + x1, o2 + y1, n - x1, m - y1);
                    return;
                }
                bLo[p] = lo;
                bHi[p] = hi;
            }
        }
        throw EngineError(Seq::error);
    }

    // One forward step over diagonals hi, hi - 2, .. lo (parity p): sets
    // their F and returns the first that overlaps the backward search, with
    // its x, or kNoSnake. The backward values of parity p count on
    // seenLo..seenHi.
    qint32 forwardStep(qint32 o1, qint32 o2, qint32 n, qint32 m, int p, qint32 hi, qint32 lo, bool odd,
                       qint32 seenLo, qint32 seenHi, qint32& snakeX) {
        qint32* const Fp = F_[p];
        const qint32* const Fq = F_[p ^ 1];
        const qint32* const Bp = B_[p];
#if TANDEX_VECTOR_SEARCH
        if constexpr (std::is_same_v<Seq, SeqPair<qint32>>)
            if (vector_ && hi - lo >= 16)
                return forwardStep8(Fp, Fq, Bp, p, hi, lo, n, m, r_.a + o1, r_.b + o2, odd, seenLo, seenHi, snakeX);
#endif
        for (qint32 j = hi >> 1, jLo = lo >> 1; j >= jLo; --j) {
            const qint32 k = 2 * j + p;
            qint32 x = std::max(Fq[j + p], Fq[j + p - 1] + 1);
            qint32 y = x - k;
            while (x < n - 1 && y < m - 1 && r_.eq(o1 + x + 1, o2 + y + 1)) {
                ++x;
                ++y;
            }
            Fp[j] = x;
            if (odd && k >= seenLo && k <= seenHi && x >= Bp[j]) {
                snakeX = x;
                return k;
            }
        }
        return kNoSnake;
    }

    // The backward twin: B of diagonals hi .. lo, checked against the
    // forward values of parity p on seenLo..seenHi. A cancel through the
    // similarity test ends it at once.
    qint32 backwardStep(qint32 o1, qint32 o2, int p, qint32 hi, qint32 lo, qint32 seenLo, qint32 seenHi,
                        qint32& snakeX) {
        qint32* const Bp = B_[p];
        const qint32* const Bq = B_[p ^ 1];
        const qint32* const Fp = F_[p];
#if TANDEX_VECTOR_SEARCH
        if constexpr (std::is_same_v<Seq, SeqPair<qint32>>)
            if (vector_ && hi - lo >= 16)
                return backwardStep8(Bp, Bq, Fp, p, hi, lo, r_.a + o1, r_.b + o2, seenLo, seenHi, snakeX);
#endif
        for (qint32 j = hi >> 1, jLo = lo >> 1; j >= jLo; --j) {
            const qint32 k = 2 * j + p;
            qint32 x = std::min(Bq[j + p - 1], Bq[j + p] - 1);
            qint32 y = x - k;
            while (x > -1 && y > -1 && r_.eq(o1 + x, o2 + y)) {
                --x;
                --y;
            }
            Bp[j] = x;
            if constexpr (std::is_same_v<Seq, FuzzyKeySeq>)
                if (e_.cancel_) return kNoSnake;
            if (k >= seenLo && k <= seenHi && x <= Fp[j]) {
                snakeX = x;
                return k;
            }
        }
        return kNoSnake;
    }

    DiffEngine& e_;
    Seq s_;  // the whole sequences: records and their elements
    Seq r_;  // what the search compares: s_, or the lines left after setAsideUnique
    bool mapped_ = false;
    LargeVector<qint32> keys1_, keys2_;
    LargeVector<qint32> map1_, map2_;  // searched position -> line of the whole sequence
    qint32 lastC1_ = -1;
    qint32 lastC2_ = -1;
    // The diagonal vectors by parity: diagonal k at [k & 1][k >> 1].
    qint32* F_[2] = {nullptr, nullptr};
    qint32* B_[2] = {nullptr, nullptr};
    bool vector_ = false;  // steps of the key search eight diagonals at a time
    qint32 lastIndex1_ = -1;
    qint32 lastIndex2_ = -1;
    DiffKind lastKind_ = dkMatch;
    size_t trailStart_ = 0;  // first record of the trailing run of adds or deletes
    qint32 maxStep_ = 0;
    bool stepReporting_ = true;
};

bool DiffEngine::DiffBytes(const quint8* seq1, const quint8* seq2, qint32 n, qint32 m) {
    return DiffRun<SeqPair<quint8>>(*this, {seq1, seq2}).run(n, m);
}

bool DiffEngine::DiffChars(const char16_t* seq1, const char16_t* seq2, qint32 n, qint32 m) {
    return DiffRun<SeqPair<char16_t>>(*this, {seq1, seq2}).run(n, m);
}

bool DiffEngine::DiffInts(const qint32* keys1, const qint32* keys2, qint32 n, qint32 m) {
    if (SimilarLine) {
        // The predicate may pump events; a copy keeps it alive if a call-back
        // reassigns the member meanwhile.
        const std::function<bool(qint32, qint32)> similar = SimilarLine;
        return DiffRun<FuzzyKeySeq>(*this, FuzzyKeySeq{{keys1, keys2}, &similar}).run(n, m);
    }
    return DiffRun<SeqPair<qint32>>(*this, {keys1, keys2}).run(n, m);
}

bool DiffEngine::GetDiffRecord(qint32 i, DiffRecord& record) const {
    if (i < 0 || i >= DiffRecordCount()) return false;
    record = records_[size_t(i)];
    return true;
}

// Lists of a large run go back to the system: kept, they would sit beside
// the rows made from them. Small ones stay for the many short runs of the
// in-line comparison.
namespace {
constexpr size_t kKeptRecords = size_t(1) << 16;
constexpr size_t kKeptDiagonals = size_t(1) << 17;
}  // namespace

void DiffEngine::clear() {
    if (records_.capacity() > kKeptRecords) std::vector<DiffRecord>().swap(records_);
    else records_.clear();
    stats_ = DiffStatistics{};
}

void DiffEngine::releaseDiagonals() {
    if (diagonals_ <= kKeptDiagonals) return;
    forward_.reset();
    backward_.reset();
    diagonals_ = 0;
}

}  // namespace tandex::engine
