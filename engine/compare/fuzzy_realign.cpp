// Re-alignment of rows.
//
// Scores come from LineSimilarity, whose first argument is always a line of
// side 1 and whose second a line of side 2; here both are row indexes, as the
// gap rows are already in place.

#include "engine/compare/fuzzy_realign.h"

#include "engine/compare/diff_engine.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/text_compare.h"

#include <algorithm>

namespace tandex::engine {

namespace {

constexpr int kLookAhead = 191;
constexpr int kScoreFloor = 25;

TTextLine* lineAt(TextSides s, int side, int row) { return s.TextLines[size_t(side)][row]; }
bool isGap(TextSides s, int side, int row) { return lineAt(s, side, row)->Gap != 0; }
bool rowDiffers(TextSides s, int row) { return lineAt(s, 1, row)->Differs != 0; }

// Score of side's line at row a against the other pane's line at row b.
qint32 crossScore(TextCompare& tc, int side, int a, int b) {
    return side == 1 ? tc.Fuzzy().LineSimilarity(a, b) : tc.Fuzzy().LineSimilarity(b, a);
}
qint32 pairScore(TextCompare& tc, int row) { return tc.Fuzzy().LineSimilarity(row, row); }

void markByKeys(TextSides s, int row) {
    TTextLine* l = lineAt(s, 1, row);
    TTextLine* r = lineAt(s, 2, row);
    const quint8 differs = l->Key != r->Key ? 1 : 0;
    if (!l->Gap) l->Differs = differs;
    if (!r->Gap) r->Differs = differs;
}

// The pass scores pairs as the engine run does, so it stops as that run
// does: when the user cancels, and past the time limit, which the run then
// reports just as when the engine run had hit it. A stopped pass leaves the
// rows as the engine aligned them.
bool passStopped(const TextCompare& tc) {
    return tc.Diff().DiffCancelled() || tc.FuzzyStopState >= 2;
}

bool stopScoring(TextCompare& tc) {
    if (passStopped(tc)) return true;
    if (!tc.Fuzzy().FuzzyPassedTimeLimit()) return false;
    tc.FuzzyStopState = tc.Fuzzy().FuzzyAbortState == 3 ? 3 : 2;
    return true;
}

bool hasText(TextSides s, int side, int row) {
    const TTextLine* line = lineAt(s, side, row);
    return !line->Gap && line->Length() > 0;
}

}  // namespace

int RemoveDoubleGapRows(TextSides s, int first, int last) {
    s.UpdateMaxLineCount();
    int removed = 0;
    for (int row = std::min(last, s.MaxLineCount - 1); row >= std::max(first, 0); --row) {
        if (!isGap(s, 1, row) || !isGap(s, 2, row)) continue;
        for (int p = 1; p <= 2; ++p)
            if (row < s.LineCount[size_t(p)])
                TextSides::RemoveLineSlots(s.TextLines[size_t(p)], row, row, s.LineCount[size_t(p)]);
        ++removed;
    }
    s.UpdateMaxLineCount();
    return removed;
}

int MoveToBetterPartner(TextCompare& tc, TextSides s, int side, int otherSide, int r, int first) {
    int best = r;
    qint32 bar = std::max(pairScore(tc, r), qint32(kScoreFloor));
    for (int i = first, n = 0; n < kLookAhead && i < s.MaxLineCount; ++i, ++n) {
        if (isGap(s, otherSide, i) || !rowDiffers(s, i)) break;
        const qint32 c = crossScore(tc, side, r, i);
        const qint32 d = pairScore(tc, i);
        if (stopScoring(tc)) return 1;
        if (c < d) {
            bar = std::max(bar, d);  // that line is better placed where it is
        } else if (c > bar) {
            best = i;
            if (c >= 100) break;
            bar = c;
        }
    }
    if (best == r) return 1;
    if (first < best) {
        // Line X moves down to row best; the other side opens as many rows
        // below it, so what it had from row best on keeps its place relative
        // to X's old neighbours.
        if (!tc.InsertGapRows(s, side, r, best)) return 1;
        tc.InsertGapRows(s, otherSide, best + 1, 2 * best - r + 1);
        s.UpdateMaxLineCount();
        markByKeys(s, best);
        const int removed = RemoveDoubleGapRows(s, r, 2 * best - r + 1);
        return std::max(best - r - removed, 1);
    }
    // best = first: the partner moves up to row r.
    auto& lines = s.TextLines[size_t(otherSide)];
    lines.Put(r, lines.Take(first));
    markByKeys(s, r);
    if (isGap(s, side, first)) {
        RemoveDoubleGapRows(s, first, first);
    } else {
        lineAt(s, side, first)->Differs = 1;
    }
    return 1;
}

int RealignRow(TextCompare& tc, TextSides s, int r, int side, int otherSide) {
    int first = r;
    while (first < s.MaxLineCount && isGap(s, otherSide, first)) ++first;
    if (!rowDiffers(s, r) || isGap(s, side, r)) return 1;
    return MoveToBetterPartner(tc, s, side, otherSide, r, first);
}

void RealignRows(TextCompare& tc, TextSides s) {
    for (int r = 0; r < s.MaxLineCount && !passStopped(tc);) {
        if (!rowDiffers(s, r)) {
            ++r;
        } else if (isGap(s, 1, r)) {
            r += RealignRow(tc, s, r, 2, 1);
        } else {
            int c = RealignRow(tc, s, r, 1, 2);
            if (c == 1) c = RealignRow(tc, s, r, 2, 1);
            r += c;
        }
    }
}

void PairEndLines(TextCompare& tc, TextSides s, int side, int from, int to) {
    // Only a differing row moves: an exact match at the end stays paired.
    if (!lineAt(s, 1, from)->Differs && !lineAt(s, 2, from)->Differs) return;
    if (crossScore(tc, side, from, to) < tc.Options.Similarity) return;
    if (!tc.InsertGapRows(s, side, from, to)) return;
    // The rows behind keep their partners (empty lines at the end of both
    // files): the other side opens as many rows below the pair.
    tc.InsertGapRows(s, TextSides::OtherSide(side), to + 1, 2 * to - from + 1);
    markByKeys(s, to);
    s.UpdateMaxLineCount();
    RemoveDoubleGapRows(s, from, s.MaxLineCount - 1);
}

void AlignLastLines(TextCompare& tc, TextSides s) {
    // The scores use the similarity options as a fuzzy run leaves them, in
    // every mode, whatever ran before.
    auto& fz = tc.Fuzzy();
    fz.FuzzyUseLines(s, tc.Options);
    fz.FuzzyLoadSettings(tc.Options);
    fz.LengthRatio = 0.1;
    int t = s.MaxLineCount - 1;
    while (t > 0 && !hasText(s, 1, t) && !hasText(s, 2, t)) --t;
    if (t <= 0) return;
    int a = t;
    while (a > 0 && !hasText(s, 1, a)) --a;
    if (a > 0 && a < t) {
        PairEndLines(tc, s, 1, a, t);
        return;
    }
    int b = t;
    while (b > 0 && !hasText(s, 2, b)) --b;
    if (b > 0 && b < a) PairEndLines(tc, s, 2, b, a);
}

}  // namespace tandex::engine
