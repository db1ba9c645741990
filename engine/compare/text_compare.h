#pragma once
// The text comparison run: the two sides' lines as loaded become aligned
// rows. Keys are made, the difference engine runs on them, gap rows are put
// where one side has nothing, similar lines are moved to face each other, and
// the differing rows are marked and counted. The lines and the switches are
// given to the run; the rows are built in the given arrays themselves.

#include "config/core_api.h"
#include "engine/compare/compare_options.h"
#include "engine/compare/text_lines.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace tandex::engine {

class DiffEngine;
class FuzzyProcessor;
class InlineDiff;
class LineKeys;

struct TextCompareCounts {
    qint32 Modified = 0;
    qint32 Added = 0;
    qint32 Deleted = 0;
    qint32 Blocks = 0;
    qint32 RecordCount = 0;
};

// What a comparison tells while it runs. Unless replaced, its texts and
// progress go to the program's progress window.
class TextCompareListener {
public:
    virtual ~TextCompareListener() = default;
    virtual void compareText(const QString& text);
    virtual void compareStart(qint64 total);
    virtual void compareStep(qint64 position);
    // The similarity scoring's checks, every so many scored pairs: a long
    // fuzzy run passes here often enough for its caller to stay alive.
    virtual void compareCheckpoint() {}
};

class TextCompare {
public:
    // A comparison on engines of its own, which outlive it.
    TextCompare(DiffEngine& diff, LineKeys& keys, FuzzyProcessor& fuzzy);
    TextCompare(const TextCompare&) = delete;
    TextCompare& operator=(const TextCompare&) = delete;

    DiffEngine& Diff() const { return *diff_; }
    LineKeys& Keys() const { return *keys_; }
    FuzzyProcessor& Fuzzy() const { return *fuzzy_; }

    // Runs one comparison of the sides' lines under the options, which stay
    // in Options; the counters hold the outcome. Throws EngineError from the
    // engine, or when the aligned rows would not fit a side (the sides then
    // stay as loaded).
    void CompareTextFiles(TextSides sides, const TextCompareOptions& options);
    // Opens end - start gap rows in a side at rows start..end-1; false (and
    // nothing changed) when real lines would be pushed past the row limit.
    bool InsertGapRows(TextSides sides, int side, int start, int end);
    void ClassifyRows(TextSides sides);
    // The counters from the rows' marks as they stand, after an edit made a
    // row differ or match where the last comparison found otherwise.
    void RecountDifferentRows(TextSides sides);
    TANDEX_CORE_API void ResetTextCompareCounts();
    void SwapAddedDeletedCounts() { std::swap(Counts.Added, Counts.Deleted); }
    qint32 GetDifferentLineCount() const { return Counts.Modified + Counts.Added + Counts.Deleted; }
    qint32 GetDiffBlockCount() const { return Counts.Blocks; }
    TANDEX_CORE_API void TextCompareSummary(QString& text) const;
    TANDEX_CORE_API void CancelTextCompare();
    // Whether the last run was stopped by the stop flag (its rows and
    // counts are then no result).
    bool TextCompareStopped() const { return Stopped; }

    // Told what the run does; the program's progress window when unset.
    TextCompareListener* Listener = nullptr;
    // Looked at by the run at every step it reports; set from any thread.
    // Set, the run stops at its next step and counts nothing: the sides
    // are left as given (or as the engine aligned them, when the stop came
    // in a later pass) and are no result. Its owner clears it.
    const std::atomic<bool>* StopFlag = nullptr;
    bool Stopped = false;

    TextCompareCounts Counts;
    // The switches of the last run, which its passes and the edits after it
    // keep to.
    TextCompareOptions Options;
    // The last run paired similar lines: asked for, and the sides were short
    // enough.
    quint8 FuzzyMode = 0;
    quint8 RecompareRequest = 0;
    quint8 FuzzyStopState = 0;
    quint64 KeyHashTicks = 0;

private:
    void buildRows(TextSides sides);
    static TextCompareCounts countDifferentRows(TextSides sides);
    TextCompareListener& listener() const;
    // The stop flag is set: the engine is told to stop too.
    bool stopRequested();

    DiffEngine* diff_;
    LineKeys* keys_;
    FuzzyProcessor* fuzzy_;
};

// The engines of one text comparison, wired to each other: a comparison
// that owns a set runs beside any other.
struct TextCompareEngines {
    TextCompareEngines();
    ~TextCompareEngines();
    TextCompareEngines(const TextCompareEngines&) = delete;
    TextCompareEngines& operator=(const TextCompareEngines&) = delete;

    std::unique_ptr<DiffEngine> Diff;
    std::unique_ptr<LineKeys> Keys;
    std::unique_ptr<FuzzyProcessor> Fuzzy;
    std::unique_ptr<TextCompare> Text;
    std::unique_ptr<InlineDiff> Inline;
};

// The message of a comparison whose rows would not fit a side.
TANDEX_CORE_API QString RowLimitMessage();

}  // namespace tandex::engine
