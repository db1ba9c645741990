// Fuzzy line similarity.
//
// A line is normalised once (spaces and ignored columns dropped, comment cut,
// case folded) and cached per line index. The distance strips the common
// prefix and suffix and runs the dynamic programme a row at a time, a row's
// cells as the bits of machine words; a score looks at no more than 8,192
// characters.
// The matrix allocates a row only when a cell of it is first written: the
// band around the diagonal is usually all a run touches.

#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/text_compare.h"

#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/compare/line_keys.h"

#include <QChar>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace tandex::engine {

namespace {
constexpr int kScratch = FuzzyProcessor::MaxLines;
// Below this many characters in the shorter line the plain loop is as fast.
constexpr int kBitParallelMin = 3;
// A cell above 100 holds this plus a bound on a pair's score (at most 99).
constexpr int kBoundCell = 101;
// A pair the length ratio ruled out. The ratio follows the threshold, so
// such a cell answers only while the threshold stays where it was or rises.
constexpr quint8 kCutCell = 255;
bool isBoundCell(quint8 value) {
    return value > 100 && value != kCutCell;
}
}

FuzzyProcessor::FuzzyProcessor() = default;

// A run sizes the spans for its panes; they grow only for a line beyond.
FuzzyProcessor::Span& FuzzyProcessor::spanFor(int pane, int index) {
    auto& spans = copies_[size_t(pane)].spans;
    const auto k = size_t(index);
    if (k < spans.size()) return spans[k];
    spans.resize(std::max(k + 1, std::min(spans.size() * 2, size_t(kScratch))));
    return spans[k];
}

// Room for every line's copy and its span at once: grown a copy at a time,
// the text is moved and the fresh pages touched over and over, which costs
// more than the copies.
void FuzzyProcessor::sizeCopies(int pane, int lines) {
    Copies& copies = copies_[size_t(pane)];
    size_t chars = 0;
    if (sides_) {
        const int count = std::min({lines, sides_->LineCount[size_t(pane)], kScratch});
        for (int k = 0; k < count; ++k)
            chars += size_t(std::min(sides_->TextLines[size_t(pane)][k]->Length(), MaxScoredChars));
    }
    copies.text.reserve(chars);
    copies.spans.resize(size_t(std::max(0, std::min(lines, kScratch))));
}

void FuzzyProcessor::FuzzyUseLines(TextSides sides, const TextCompareOptions& options) {
    sides_.emplace(sides);
    keys_ = options.Keys;
    columns_ = options.Columns;
}

void FuzzyProcessor::FuzzyLoadSettings(const TextCompareOptions& options) {
    Enhance = options.FuzzyEnhance ? 1 : 0;
    IgnoreCase = (options.Keys.IgnoreCase || options.FuzzyIgnoreCase) ? 1 : 0;
    Threshold = options.Similarity;
    TimeLimit = options.FuzzyTimeLimit;
    LengthRatio = (Threshold - 16) / 100.0;
}

bool FuzzyProcessor::FuzzyPrepareSingleScore(TextSides sides, const TextCompareOptions& options) {
    FuzzyUseLines(sides, options);
    Band = LLONG_MAX;
    Enhance = 0;
    IgnoreCase = (options.Keys.IgnoreCase || options.FuzzyIgnoreCase) ? 1 : 0;
    LengthRatio = 0.1;
    return IgnoreCase;
}

quint8* FuzzyProcessor::ChunkPool::take() {
    quint8* chunk;
    if (!free_.empty()) {
        chunk = free_.back();
        free_.pop_back();
    } else {
        if (used_ == kBlockChunks) {
            blocks_.push_back(std::make_unique_for_overwrite<quint8[]>(size_t(kBlockChunks) * kChunkColumns));
            used_ = 0;
        }
        chunk = blocks_.back().get() + size_t(used_++) * kChunkColumns;
    }
    std::memset(chunk, 0, size_t(kChunkColumns));
    return chunk;
}

void FuzzyProcessor::ChunkPool::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    used_ = kBlockChunks;
}

void FuzzyProcessor::dropRow(Row& row) {
    for (quint8* chunk : row.chunks)
        if (chunk) chunks_.give(chunk);
    row.chunks.clear();
    row.first = 0;
}

void FuzzyProcessor::dropMatrix() {
    matrix_.clear();
    chunks_.clear();
}

void FuzzyProcessor::FuzzyClearMatrix() {
    dropMatrix();
    matrix_.shrink_to_fit();
    rowWidth_ = 0;
    Rows = Columns = 0;
    Transposed = 0;
    matrixThreshold_ = 0;
}

// A score is stored as the threshold in force saw it: the bonuses are added
// only below the threshold, and a pair is cut by a length ratio that grows
// with it. So a score at or above the threshold is only a lower bound, one
// below it is the pair's final word, and a cut holds for the threshold and
// any higher one. Moving the threshold drops the cells that would answer
// wrongly; an upper bound (kBoundCell) holds for any threshold.
void FuzzyProcessor::keepCellsFor(int threshold) {
    const int from = matrixThreshold_;
    matrixThreshold_ = threshold;
    if (threshold == from) return;
    const bool up = threshold > from;
    for (Row& row : matrix_)
        for (quint8* chunk : row.chunks) {
            if (!chunk) continue;
            for (quint8* cell = chunk; cell != chunk + kChunkColumns; ++cell) {
                const quint8 v = *cell;
                // Up: a lower bound may fall short of the new threshold, and
                // a pair that answered "similar" may now be cut. Down: a cut
                // may no longer apply. Scores below the old threshold stay
                // right either way.
                if (up ? v >= from && v <= 100 : v == kCutCell) *cell = 0;
            }
        }
}

void FuzzyProcessor::FuzzyReset(bool clearMatrix) {
    NoCache = 1;
    FuzzyAbortState = 0;
    LengthRatio = 0.1;
    if (clearMatrix) FuzzyClearMatrix();
    for (auto& c : copies_) c = Copies{};
}

void FuzzyProcessor::makeMatrix() {
    dropMatrix();
    matrix_.resize(size_t(Rows) + 10);
    rowWidth_ = Columns + 10;
    matrixThreshold_ = Threshold;
}

bool FuzzyProcessor::FuzzyInit(TextSides sides, const TextCompareOptions& options, bool clearMatrix, int lines1,
                               int lines2) {
    FuzzyReset(clearMatrix);
    FuzzyUseLines(sides, options);
    FuzzyLoadSettings(options);
    bool ok = false;
    if (lines1 < MaxLines && lines2 < MaxLines) {
        int r = lines1, c = lines2;
        if (Transposed) std::swap(r, c);
        Rows = r;
        Columns = c;
        // A kept matrix must cover the panes; one that does not is rebuilt.
        if (matrix_.empty() || int(matrix_.size()) < Rows + 10 || rowWidth_ < Columns + 10)
            makeMatrix();
        else
            keepCellsFor(Threshold);
        NoCache = 0;
        ok = true;
    } else {
        Rows = Columns = 0;
        Transposed = 0;
        dropMatrix();
        rowWidth_ = 0;
        FuzzyAbortState = 1;
    }
    Band = std::max<qint64>(std::abs(qint64(lines1) - lines2), 2000);
    if (ok) {
        sizeCopies(1, lines1);
        sizeCopies(2, lines2);
    }
    FuzzyStats = FuzzyStatistics{};
    evaluationsSinceCheck_ = 0;
    cellsSinceCheck_ = 0;
    start_ = config::ReadTsc();
    return ok;
}

quint8* FuzzyProcessor::cellFor(int i, int j, bool create) {
    if (Transposed) std::swap(i, j);
    if (i < 0 || j < 0 || i >= int(matrix_.size()) || j >= rowWidth_) return nullptr;
    quint8* chunk = chunkOf(matrix_[size_t(i)], j / kChunkColumns, create);
    return chunk ? chunk + j % kChunkColumns : nullptr;
}

quint8* FuzzyProcessor::chunkOf(Row& row, int chunk, bool create) {
    auto& list = row.chunks;
    const int at = chunk - row.first;
    if (at >= 0 && at < int(list.size()) && list[size_t(at)]) return list[size_t(at)];
    return create ? newChunk(row, chunk) : nullptr;
}

quint8* FuzzyProcessor::newChunk(Row& row, int chunk) {
    auto& list = row.chunks;
    const int at = chunk - row.first;
    if (list.empty()) {
        row.first = chunk;
        list.assign(1, nullptr);
    } else if (at < 0) {
        list.insert(list.begin(), size_t(-at), nullptr);
        row.first = chunk;
    } else if (at >= int(list.size())) {
        list.resize(size_t(at) + 1, nullptr);
    }
    return list[size_t(chunk - row.first)] = chunks_.take();
}

quint8 FuzzyProcessor::MatrixCell(int i, int j) const {
    auto* self = const_cast<FuzzyProcessor*>(this);
    const quint8* cell = self->cellFor(i, j, false);
    if (!cell || *cell <= 100) return cell ? *cell : 0;
    // A pair known only to score below the threshold, or cut by the length
    // ratio: its score is measured now, without counting as the run's work.
    const FuzzyStatistics stats = self->FuzzyStats;
    const qint64 cells = self->cellsSinceCheck_;
    const qint32 score = self->LineSimilarity(i, j);
    self->FuzzyStats = stats;
    self->cellsSinceCheck_ = cells;
    return quint8(std::min(score, 100));
}

bool FuzzyProcessor::FuzzyResizeMatrix(int lines1, int lines2, int index) {
    if (lines1 >= MaxLines || lines2 >= MaxLines) return false;
    if (matrix_.empty()) return true;
    if (Transposed) std::swap(lines1, lines2);
    index = std::max(0, index);
    if (lines1 > Rows) {
        const int k = lines1 - Rows;
        const int at = std::min(index, int(matrix_.size()));
        std::vector<Row> opened(static_cast<size_t>(k));
        matrix_.insert(matrix_.begin() + at, std::make_move_iterator(opened.begin()),
                       std::make_move_iterator(opened.end()));
        matrix_.resize(std::max(matrix_.size(), size_t(lines1) + 10));
    } else if (lines1 < Rows) {
        const int k = Rows - lines1;
        if (index < int(matrix_.size())) {
            const int end = std::min(index + k, int(matrix_.size()));
            for (int r = index; r < end; ++r) dropRow(matrix_[size_t(r)]);
            matrix_.erase(matrix_.begin() + index, matrix_.begin() + end);
        }
        matrix_.resize(std::max(matrix_.size(), size_t(lines1) + 10));
    }
    Rows = lines1;
    if (lines2 != Columns) {
        const int newWidth = std::max(rowWidth_, lines2 + 10);
        const int k = std::abs(lines2 - Columns);
        const auto chunksOf = [](int width) { return size_t((width + kChunkColumns - 1) / kChunkColumns); };
        std::vector<quint8> flat, moved;
        for (Row& row : matrix_) {
            if (row.chunks.empty()) continue;
            // Edits are rare next to scoring: the row is shifted whole, then
            // only chunks holding a score are kept.
            flat.assign(chunksOf(rowWidth_) * kChunkColumns, 0);
            for (size_t c = 0; c < row.chunks.size(); ++c)
                if (row.chunks[c])
                    std::memcpy(flat.data() + (size_t(row.first) + c) * kChunkColumns, row.chunks[c],
                                size_t(kChunkColumns));
            moved.assign(chunksOf(newWidth) * kChunkColumns, 0);
            const int at = std::min(index, rowWidth_);
            std::memcpy(moved.data(), flat.data(), size_t(at));
            if (lines2 > Columns) {
                // Cells from index move right by k; the opened cells are unknown (0).
                const int tail = std::min(rowWidth_ - at, newWidth - at - k);
                if (tail > 0) std::memcpy(moved.data() + at + k, flat.data() + at, size_t(tail));
            } else {
                const int tail = rowWidth_ - at - k;
                if (tail > 0) std::memcpy(moved.data() + at, flat.data() + at + k, size_t(tail));
            }
            dropRow(row);
            for (size_t c = 0; c < chunksOf(newWidth); ++c) {
                const quint8* from = moved.data() + c * kChunkColumns;
                if (std::all_of(from, from + kChunkColumns, [](quint8 v) { return v == 0; })) continue;
                std::memcpy(chunkOf(row, int(c), true), from, size_t(kChunkColumns));
            }
        }
        rowWidth_ = newWidth;
        Columns = lines2;
    }
    return true;
}

int FuzzyProcessor::FuzzyNormaliseLine(int pane, int& index, bool cache) {
    const TTextLine* line = sides_ ? sides_->TextLines[size_t(pane)][index] : EmptyTextLine();
    const auto* text = reinterpret_cast<const char16_t*>(line->Text.utf16());
    const int n = LineKeys::CutLength(keys_, text, line->Length());
    if (index > kScratch) index = kScratch;
    cache = cache && index < kScratch;
    Copies& copies = copies_[size_t(pane)];
    // A cached copy goes to the end of the pane's text, any other one to the
    // pane's scratch buffer, where the next one replaces it.
    std::u16string& to = cache ? copies.text : copies.scratch;
    const size_t at = cache ? to.size() : 0;
    to.resize(at + size_t(std::min(n, MaxScoredChars)));
    char16_t* out = to.data() + at;
    char16_t* const end = out + (to.size() - at);
    const bool columns = columns_.Active != 0;
    for (int c = 0; c < n && out != end; ++c) {
        const char16_t ch = text[c];
        if (ch == 32) continue;
        if (columns && columns_.Marked(c + 1)) continue;
        if (!IgnoreCase) {
            *out++ = ch;
        } else if (ch < 128) {
            // The same as the library's folding for these, without a call.
            *out++ = ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
        } else {
            *out++ = char16_t(QChar::toLower(ch));
        }
    }
    const int length = int(out - (to.data() + at));
    to.resize(at + size_t(length));
    if (cache) {
        std::array<quint16, 16> counts{};
        for (const char16_t ch : std::u16string_view(to.data() + at, size_t(length))) ++counts[ch % 16];
        quint64 tally = 0;
        for (int k = 0; k < 16; ++k) tally |= quint64(std::min<quint16>(counts[size_t(k)], 15)) << (4 * k);
        spanFor(pane, index) = Span{qint32(at), length, tally};
    }
    return length;
}

std::u16string_view FuzzyProcessor::copyFor(int pane, int index) {
    if (!NoCache && index < kScratch) return viewOf(pane, cachedSpan(pane, index));
    int i = index;
    FuzzyNormaliseLine(pane, i, false);
    return copies_[size_t(pane)].scratch;
}

std::u16string_view FuzzyProcessor::viewOf(int pane, Span span) const {
    return {copies_[size_t(pane)].text.data() + span.at, size_t(span.length)};
}

int FuzzyProcessor::OsaDistanceW(std::u16string_view a, std::u16string_view b) {
    const bool aLonger = a.size() >= b.size();
    const char16_t* L = aLonger ? a.data() : b.data();
    const char16_t* S = aLonger ? b.data() : a.data();
    int nl = int(aLonger ? a.size() : b.size());
    int ns = int(aLonger ? b.size() : a.size());
    int p = 0;
    while (p < ns && L[p] == S[p]) ++p;
    CommonPrefix = p;
    L += p;
    S += p;
    nl -= p;
    ns -= p;
    if (ns == 0) return nl;
    while (ns > 0 && L[nl - 1] == S[ns - 1]) {
        --nl;
        --ns;
    }
    if (ns == 0) return nl;
    cellsSinceCheck_ += qint64(nl) * ns;
    if (ns > 64) return osaBitParallelBlocks(L, nl, S, ns);
    // The distance is the same either way round; a row costs more than a
    // bit, so the longer line goes into the word when it fits.
    if (ns >= kBitParallelMin) return nl <= 64 ? osaBitParallel(S, ns, L, nl) : osaBitParallel(L, nl, S, ns);
    // row[j] holds D[i-1][j] before cell (i, j) is computed, D[i][j] after.
    distanceRow_.resize(size_t(ns) + 1);
    quint16* row = distanceRow_.data();
    for (int j = 0; j <= ns; ++j) row[j] = quint16(j);
    for (int i = 1; i <= nl; ++i) {
        quint16 diag = row[0];
        row[0] = quint16(i);
        for (int j = 1; j <= ns; ++j) {
            const quint16 up = row[j];
            const char16_t li = L[i - 1], sj = S[j - 1];
            quint16 v;
            if (li == sj || (i >= 2 && j >= 2 && li == S[j - 2] && L[i - 2] == sj)) {
                v = diag;
            } else {
                v = quint16(1 + std::min({diag, up, row[j - 1]}));
            }
            diag = up;
            row[j] = v;
        }
    }
    return row[ns];
}

quint64 FuzzyProcessor::patternMaskHigh(char16_t ch) const {
    for (const auto& [c, mask] : maskHigh_)
        if (c == ch) return mask;
    return 0;
}

// The same distance with a machine word per row of L, S's characters as its
// bits: bit j of the vertical delta vectors says how cell j differs from the
// cell before it (Myers' and Hyyro's bit-vector method).
int FuzzyProcessor::osaBitParallel(const char16_t* L, int nl, const char16_t* S, int ns) {
    for (int j = 0; j < ns; ++j) {
        const quint64 bit = quint64(1) << j;
        const char16_t ch = S[j];
        if (ch < maskLow_.size()) {
            maskLow_[ch] |= bit;
            continue;
        }
        auto it = std::find_if(maskHigh_.begin(), maskHigh_.end(), [ch](const auto& e) { return e.first == ch; });
        if (it == maskHigh_.end())
            maskHigh_.emplace_back(ch, bit);
        else
            it->second |= bit;
    }
    const quint64 used = ns == 64 ? ~quint64(0) : (quint64(1) << ns) - 1;
    quint64 vp = used;
    quint64 vn = 0, previous = 0;
    for (int i = 0; i < nl; ++i) {
        const quint64 pm = patternMask(L[i]);
        // A cell takes its diagonal neighbour on equal characters and on a
        // swapped adjacent pair alike, so both go into the match mask.
        const quint64 eq = pm | ((pm << 1) & previous);
        const quint64 d0 = (((eq & vp) + vp) ^ vp) | eq | vn;
        quint64 hp = vn | ~(d0 | vp);
        const quint64 hn = (d0 & vp) << 1;
        hp = (hp << 1) | 1;
        vp = hn | ~(d0 | hp);
        vn = hp & d0;
        previous = pm;
    }
    // The last row starts at nl; its steps along the shorter line add up to
    // the bottom cell, so no row needs to track that cell.
    const int distance = nl + std::popcount(vp & used) - std::popcount(vn & used);
    // A sweep of the whole table costs less than a look-up per character.
    maskLow_.fill(0);
    maskHigh_.clear();
    return distance;
}

// The same method over a column of several words, simulated as one wide
// word: the sum carries and the shifts (the transposition term's included)
// move the top bit of a word into the next one.
int FuzzyProcessor::osaBitParallelBlocks(const char16_t* L, int nl, const char16_t* S, int ns) {
    const int words = (ns + 63) / 64;
    // One run of words per distinct character of the shorter line; slot 0
    // stays all zero for characters it does not have.
    highChars_.clear();
    for (int j = 0; j < ns; ++j)
        if (S[j] >= slotLow_.size()) highChars_.push_back(S[j]);
    std::sort(highChars_.begin(), highChars_.end());
    highChars_.erase(std::unique(highChars_.begin(), highChars_.end()), highChars_.end());
    const auto slotOf = [this](char16_t ch) -> size_t {
        if (ch < slotLow_.size()) return slotLow_[ch];
        const auto it = std::lower_bound(highChars_.begin(), highChars_.end(), ch);
        return it != highChars_.end() && *it == ch ? size_t(it - highChars_.begin()) + 1 : 0;
    };
    size_t slotCount = highChars_.size() + 1;
    for (int j = 0; j < ns; ++j)
        if (S[j] < slotLow_.size() && slotLow_[S[j]] == 0) slotLow_[S[j]] = quint16(slotCount++);
    blockMasks_.assign(slotCount * size_t(words), 0);
    for (int j = 0; j < ns; ++j) blockMasks_[slotOf(S[j]) * size_t(words) + size_t(j / 64)] |= quint64(1) << (j % 64);
    blockVp_.assign(size_t(words), ~quint64(0));
    blockVn_.assign(size_t(words), 0);
    quint64* vp = blockVp_.data();
    quint64* vn = blockVn_.data();
    const quint64* previous = blockMasks_.data();
    for (int i = 0; i < nl; ++i) {
        const quint64* pm = blockMasks_.data() + slotOf(L[i]) * size_t(words);
        // Column 0 grows by one each row.
        quint64 shiftIn = 0, sumIn = 0, hpIn = 1, hnIn = 0;
        for (int w = 0; w < words; ++w) {
            const quint64 p = pm[w];
            const quint64 eq = p | (((p << 1) | shiftIn) & previous[w]);
            shiftIn = p >> 63;
            const quint64 v = vp[w], n = vn[w];
            quint64 sum = 0;
            const bool carry = __builtin_add_overflow(eq & v, v, &sum);
            const bool carryIn = __builtin_add_overflow(sum, sumIn, &sum);
            sumIn = quint64(carry || carryIn);
            const quint64 d0 = (sum ^ v) | eq | n;
            quint64 hp = n | ~(d0 | v);
            quint64 hn = d0 & v;
            const quint64 hpOut = hp >> 63, hnOut = hn >> 63;
            hp = (hp << 1) | hpIn;
            hn = (hn << 1) | hnIn;
            hpIn = hpOut;
            hnIn = hnOut;
            vp[w] = hn | ~(d0 | hp);
            vn[w] = hp & d0;
        }
        previous = pm;
    }
    int distance = nl;
    for (int w = 0; w < words; ++w) {
        const quint64 used = w < words - 1 || ns % 64 == 0 ? ~quint64(0) : (quint64(1) << (ns % 64)) - 1;
        distance += std::popcount(vp[w] & used) - std::popcount(vn[w] & used);
    }
    slotLow_.fill(0);
    return distance;
}

int FuzzyProcessor::FuzzyContains(std::u16string_view shorter, std::u16string_view longer) {
    if (shorter.empty() || shorter.size() > longer.size()) return 0;
    const size_t at = longer.find(shorter);
    return at == std::u16string_view::npos ? 0 : int(at) + 1;
}

qint32 FuzzyProcessor::LineSimilarity(int i, int j) {
    // Each pane has its own copies, so the second copy leaves the first in place.
    const std::u16string_view a = copyFor(1, i);
    const std::u16string_view b = copyFor(2, j);
    const qint64 M = qint64(std::max(a.size(), b.size())), N = qint64(std::min(a.size(), b.size()));
    if (N == 0 || N < qint64(M * LengthRatio)) return 1;
    if (!NoCache) ++FuzzyStats.DistanceComputations;
    return measuredScore(a, b);
}

qint32 FuzzyProcessor::measuredScore(std::u16string_view a, std::u16string_view b) {
    const qint64 A = qint64(a.size()), B = qint64(b.size());
    const qint64 M = std::max(A, B), N = std::min(A, B);
    const int distance = OsaDistanceW(a, b);
    qint32 score = qint32(100 - (qint64(distance) * 100) / M);
    // The prefix is this pair's own: the distance has just measured it.
    if (Enhance && score < Threshold) {
        if (M / 2 < CommonPrefix) score += qint32(std::nearbyint(double(CommonPrefix) / double(M) * 15.0));
        if (score < Threshold && score >= 20 && N > 8) {
            const bool aShorter = A < B;
            if (FuzzyContains(aShorter ? a : b, aShorter ? b : a) > 0) score += qint32(N);
        }
    }
    if (score <= 0) score = 1;
    return score;
}

FuzzyProcessor::Span FuzzyProcessor::cachedSpan(int pane, int index) {
    const Copies& copies = copies_[size_t(pane)];
    if (size_t(index) < copies.spans.size() && copies.spans[size_t(index)].at >= 0) return copies.spans[size_t(index)];
    int i = index;
    FuzzyNormaliseLine(pane, i, true);
    return copies.spans[size_t(index)];
}

int FuzzyProcessor::cellValue(int i, int j) {
    // A byte cell holds at most 100; the containment bonus can go far beyond.
    if (NoCache || i >= kScratch || j >= kScratch) {
        // LineSimilarity's way; each pane's copy stays while the other's is made.
        const std::u16string_view a = copyFor(1, i), b = copyFor(2, j);
        const qint64 M = qint64(std::max(a.size(), b.size())), N = qint64(std::min(a.size(), b.size()));
        if (N == 0) return 1;
        if (N < qint64(M * LengthRatio)) return kCutCell;
        if (!NoCache) ++FuzzyStats.DistanceComputations;
        return std::min(measuredScore(a, b), 100);
    }
    // The same score as LineSimilarity's, from the spans the copies got.
    const Span sa = cachedSpan(1, i);
    const Span sb = cachedSpan(2, j);
    const std::u16string_view a = viewOf(1, sa);
    const std::u16string_view b = viewOf(2, sb);
    const qint64 M = std::max(sa.length, sb.length), N = std::min(sa.length, sb.length);
    if (N == 0) return 1;
    if (N < qint64(M * LengthRatio)) return kCutCell;
    int moreA = 0, moreB = 0;
    for (int k = 0; k < 64; k += 4) {
        const int d = int((sa.tally >> k) & 15) - int((sb.tally >> k) & 15);
        moreA += std::max(d, 0);
        moreB += std::max(-d, 0);
    }
    // Characters one line has beyond the other each take an edit; only the
    // length difference's worth means the shorter may lie inside the longer,
    // which earns a bonus no bound here covers.
    const qint64 least = std::max(moreA, moreB);
    if (least > M - N) {
        qint32 bound = qint32(100 - (least * 100) / M);
        // The prefix bonus adds at most 15. Where it is not looked at, the
        // cell keeps room for it: a recomparison after a step down of the
        // threshold answers from this matrix.
        if (Enhance && bound + 15 >= Threshold) {
            qint64 p = 0;
            while (p < N && a[size_t(p)] == b[size_t(p)]) ++p;
            if (M / 2 < p) bound += qint32(std::nearbyint(double(p) / double(M) * 15.0));
        } else if (Enhance) {
            bound += 15;
        }
        bound = std::max(bound, 1);
        if (bound < Threshold) return kBoundCell + bound;
    }
    ++FuzzyStats.DistanceComputations;
    return std::min(measuredScore(a, b), 100);
}

bool FuzzyProcessor::IsSimilarLine(int i, int j) {
    quint8* cell = cellFor(i, j, true);
    quint8 value = cell ? *cell : 0;
    // A bound cell holds only a bound: the pair scores at most the excess
    // over kBoundCell, which decides for any threshold above it.
    if (isBoundCell(value) && value - kBoundCell >= Threshold) value = 0;
    if (value != 0) {
        ++FuzzyStats.MemoHits;
    } else if (FuzzyAbortState == 0) {
        if (std::abs(qint64(i) - j) > Band) {
            value = 1;
            ++FuzzyStats.BandSkips;
        } else {
            value = quint8(cellValue(i, j));
            ++FuzzyStats.Evaluations;
            ++evaluationsSinceCheck_;
            if (checkDue()) {
                if (checkTimeLimit()) FuzzyAbortState = 2;
                if (Checkpoint && Checkpoint()) FuzzyAbortState = 3;
                // The checkpoint's caller may have changed the matrix: look the cell up again.
                if (cell) cell = cellFor(i, j, true);
            }
        }
        if (cell) *cell = value;
    }
    return value <= 100 && value >= Threshold;
}

bool FuzzyProcessor::checkTimeLimit() {
    evaluationsSinceCheck_ = 0;
    cellsSinceCheck_ = 0;
    const qint64 ms =
        qRound64(double(config::ReadTsc() - start_) / double(config::CpuTicksPerMs()));
    return ms > qint64(TimeLimit) * 1000;
}

bool FuzzyProcessor::FuzzyPassedTimeLimit() {
    ++evaluationsSinceCheck_;
    if (!checkDue()) return false;
    const bool passed = checkTimeLimit();
    const bool stopped = Checkpoint && Checkpoint();
    if (stopped) FuzzyAbortState = 3;
    return passed || stopped;
}

}  // namespace tandex::engine
