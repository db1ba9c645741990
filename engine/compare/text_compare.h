#pragma once
// The text comparison run: the two sides' lines as loaded become aligned
// rows. Keys are made, the difference engine runs on them, gap rows are put
// where one side has nothing, similar lines are moved to face each other, and
// the differing rows are marked and counted. The lines and the switches are
// given to the run; the rows are built in the given arrays themselves.

#include "engine/compare/compare_options.h"
#include "engine/compare/text_lines.h"

#include <QString>
#include <QtGlobal>

#include "config/core_api.h"

namespace tandex::engine {

struct TextCompareCounts {
    qint32 Modified = 0;
    qint32 Added = 0;
    qint32 Deleted = 0;
    qint32 Blocks = 0;
    qint32 RecordCount = 0;
};

class TANDEX_CORE_API TextCompare {
public:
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
    void ResetTextCompareCounts();
    void SwapAddedDeletedCounts() { std::swap(Counts.Added, Counts.Deleted); }
    qint32 GetDifferentLineCount() const { return Counts.Modified + Counts.Added + Counts.Deleted; }
    qint32 GetDiffBlockCount() const { return Counts.Blocks; }
    void TextCompareSummary(QString& text) const;
    void CancelTextCompare();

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
};

// The program-wide comparison state.
TANDEX_CORE_API TextCompare& textCompare();

// The message of a comparison whose rows would not fit a side.
TANDEX_CORE_API QString RowLimitMessage();

}  // namespace tandex::engine
