#pragma once
// Fuzzy line similarity: how alike two lines are (0..100 and above with the
// containment bonus), from an edit distance with adjacent transpositions over
// normalised copies of the lines, and the memoised predicate the difference
// engine asks in fuzzy mode. Scores live in a byte matrix that survives
// re-runs and is kept in step with edits. The lines and the switches come
// with FuzzyInit (a run) or FuzzyPrepareSingleScore (a score shown alone).

#include "engine/compare/compare_options.h"
#include "engine/compare/text_lines.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/core_api.h"

namespace tandex::engine {

struct FuzzyStatistics {
    qint32 MemoHits = 0;
    qint32 Evaluations = 0;
    qint32 DistanceComputations = 0;
    qint32 BandSkips = 0;
};

class FuzzyProcessor {
public:
    // Panes of this many lines or more are not paired by similarity.
    static constexpr int MaxLines = 15000;
    // Characters of a line that take part in a score.
    static constexpr int MaxScoredChars = 8192;
    // The time limit is checked, and the run's checkpoint called, once either
    // this many pairs were scored or this many distance cells computed since
    // the last check: one pair of long lines alone costs up to 8,192 squared
    // cells, far more than a check interval of short lines.
    static constexpr qint32 CheckEvaluations = 100000;
    static constexpr qint64 CheckCells = 10000000;

    FuzzyProcessor();

    // A run over the lines of sides, under the options' scores, comment cut
    // and ignored columns; false when the sides are too long to pair.
    bool FuzzyInit(TextSides sides, const TextCompareOptions& options, bool clearMatrix, int lines1, int lines2);
    void FuzzyReset(bool clearMatrix);
    TANDEX_CORE_API void FuzzyClearMatrix();
    TANDEX_CORE_API bool FuzzyResizeMatrix(int lines1, int lines2, int index);
    void FuzzyToggleTransposed() { Transposed = Transposed ? 0 : 1; }
    // The lines scored from now on and how they are shaped: the options'
    // comment cut and ignored columns.
    void FuzzyUseLines(TextSides sides, const TextCompareOptions& options);
    // The options' threshold, bonuses, case rule and time limit.
    TANDEX_CORE_API void FuzzyLoadSettings(const TextCompareOptions& options);
    // Single scores of the lines of sides (outside a run); whether case is
    // ignored.
    TANDEX_CORE_API bool FuzzyPrepareSingleScore(TextSides sides, const TextCompareOptions& options);

    // Score of line i of side 1 against line j of side 2.
    TANDEX_CORE_API qint32 LineSimilarity(int i, int j);
    // The memoised predicate of the difference engine (whole-file indexes).
    bool IsSimilarLine(int i, int j);
    // For scoring done outside the predicate during a run (the re-alignment
    // pass): counts one scored pair and, when a check is due, checks the
    // time since FuzzyInit against the limit and calls the checkpoint; true
    // once the limit has passed or the checkpoint said stop.
    bool FuzzyPassedTimeLimit();
    // Builds the normalised copy of a line, kept for the run when cache is
    // set and the index is below the scratch index; its length.
    int FuzzyNormaliseLine(int pane, int& index, bool cache);
    int OsaDistanceW(std::u16string_view a, std::u16string_view b);
    static int FuzzyContains(std::u16string_view shorter, std::u16string_view longer);

    bool HasMatrix() const { return !matrix_.empty(); }
    // The stored score of a pair, 0 when not computed (for tests).
    // A pair the run only ruled out is scored here.
    quint8 MatrixCell(int i, int j) const;

    quint8 Transposed = 0;
    int Rows = 0;
    int Columns = 0;
    quint8 NoCache = 1;
    // 0 running or done, 1 switched off, 2 stopped by the time limit, 3
    // stopped by the checkpoint.
    quint8 FuzzyAbortState = 0;
    // Called at every check of a run: the caller's progress, and whether
    // the run is to stop (no pair scores from then on).
    std::function<bool()> Checkpoint;
    quint8 Enhance = 0;
    quint8 IgnoreCase = 0;
    int Threshold = 0;
    int TimeLimit = 0;  // seconds
    double LengthRatio = 0.5;
    qint64 Band = 0;
    FuzzyStatistics FuzzyStats;
    qint32 CommonPrefix = 0;

private:
    // A row is a list of column chunks, each allocated on its first write:
    // a search touches a few dozen cells per row, scattered over a band of
    // thousands of columns. The list covers only the chunks from the first
    // to the last one written, as a row of the full width cost more to
    // allocate and fault in than its scores; an empty list is a row never
    // written.
    static constexpr int kChunkColumns = 64;
    // Chunks come from large blocks: a run scores hundreds of thousands of
    // pairs, and an allocation per chunk cost more than the scores. Each
    // chunk is zeroed as it is handed out, not the block when it is made:
    // a short run that scores one pair would otherwise fault in all of a
    // block's pages. A chunk of a dropped row goes back to the free list;
    // the blocks go when the whole matrix does.
    class ChunkPool {
    public:
        quint8* take();
        void give(quint8* chunk) { free_.push_back(chunk); }
        void clear();

    private:
        static constexpr int kBlockChunks = 1024;
        std::vector<std::unique_ptr<quint8[]>> blocks_;
        int used_ = kBlockChunks;  // chunks handed out of the last block
        std::vector<quint8*> free_;
    };
    struct Row {
        int first = 0;                // chunk index of chunks[0]
        std::vector<quint8*> chunks;  // null: a chunk never written
    };
    void dropRow(Row& row);
    void dropMatrix();
    quint8* cellFor(int i, int j, bool create);
    quint8* chunkOf(Row& row, int chunk, bool create);
    quint8* newChunk(Row& row, int chunk);
    void makeMatrix();
    // Drops the cells whose answer the threshold's move would change.
    void keepCellsFor(int threshold);
    // Where a cached copy lies in its pane's text; at -1: not built. The
    // tally counts the copy's characters in each of 16 classes (the low bits
    // of the character), four bits a class and at most 15 each: an edit
    // changes the tallies of two lines by at most one character's worth, so
    // their difference bounds the distance from below at the cost of a word.
    struct Span {
        qint32 at = -1;
        qint32 length = 0;
        quint64 tally = 0;
    };
    struct Copies {
        std::u16string text;  // the cached copies one after another
        std::vector<Span> spans;
        std::u16string scratch;
    };
    std::u16string_view copyFor(int pane, int index);
    std::u16string_view viewOf(int pane, Span span) const;
    Span& spanFor(int pane, int index);
    void sizeCopies(int pane, int lines);
    // A run's copy of a line, made on first use.
    Span cachedSpan(int pane, int index);
    // What IsSimilarLine stores for a pair: its score, or kBoundCell plus the
    // most it can score, bonuses included, when that is below the threshold
    // and the tallies show it.
    int cellValue(int i, int j);
    // The score of a pair the length ratio lets through.
    qint32 measuredScore(std::u16string_view a, std::u16string_view b);
    bool checkDue() const {
        return evaluationsSinceCheck_ >= CheckEvaluations || cellsSinceCheck_ >= CheckCells;
    }
    bool checkTimeLimit();
    int osaBitParallel(const char16_t* L, int nl, const char16_t* S, int ns);
    quint64 patternMask(char16_t ch) const { return ch < maskLow_.size() ? maskLow_[ch] : patternMaskHigh(ch); }
    quint64 patternMaskHigh(char16_t ch) const;
    int osaBitParallelBlocks(const char16_t* L, int nl, const char16_t* S, int ns);

    // The lines scored and how they are shaped (FuzzyUseLines).
    std::optional<TextSides> sides_;
    LineKeyOptions keys_;
    ColumnMask columns_;

    std::vector<Row> matrix_;  // rows and their chunks allocated on first write
    ChunkPool chunks_;
    int rowWidth_ = 0;
    int matrixThreshold_ = 0;  // the threshold the cells answer for
    // Normalised copies per pane, in one buffer: a run makes one per line.
    std::array<Copies, 3> copies_;
    std::vector<quint16> distanceRow_;
    // Position masks of the characters of the line held in the word by the
    // bit-parallel distance; all zero between calls.
    std::array<quint64, 256> maskLow_{};
    std::vector<std::pair<char16_t, quint64>> maskHigh_;
    // The same for lines of more than one word: a slot per distinct
    // character (0 for none; all zero between calls), its words in blockMasks_.
    std::array<quint16, 256> slotLow_{};
    std::vector<char16_t> highChars_;
    std::vector<quint64> blockMasks_, blockVp_, blockVn_;
    quint64 start_ = 0;  // processor clock at FuzzyInit
    qint32 evaluationsSinceCheck_ = 0;
    qint64 cellsSinceCheck_ = 0;
};

}  // namespace tandex::engine
