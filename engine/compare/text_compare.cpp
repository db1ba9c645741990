// The text comparison run.
//
// The engine's records are in sequence order and record i becomes row i, so
// the aligned panes are built in one pass: each record takes its line (or a
// gap) on each side. Opening gap rows run by run instead would move the
// whole tail of a pane once per run of changes.

#include "engine/compare/text_compare.h"

#include "config/num_format.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/compare/diff_engine.h"
#include "engine/compare/fuzzy_realign.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/inline_diff.h"
#include "engine/compare/line_keys.h"

#include <atomic>
#include <vector>

namespace tandex::engine {

namespace {

void setDiffers(TTextLine* line, quint8 value) {
    if (!line->Gap) line->Differs = value;
}

// What a real line facing a gap row shows: different, unless empty lines are
// ignored and it is blank.
quint8 facingGapDiffers(const TextCompare& tc, const TTextLine* line) {
    return tc.Options.IgnoreEmptyLines && tc.Keys().IsBlankLine(line->Text) ? 0 : 1;
}

// The program's progress window, which shows what a comparison without a
// listener of its own does.
TextCompareListener& progressWindow() {
    static TextCompareListener listener;
    return listener;
}

}  // namespace

void TextCompareListener::compareText(const QString& text) { config::progressSink().setTextLine(1, text); }
void TextCompareListener::compareStart(qint64 total) { config::progressSink().startProgress(total); }
void TextCompareListener::compareStep(qint64 position) { config::progressSink().setProgress(position); }

TextCompare::TextCompare(DiffEngine& diff, LineKeys& keys, FuzzyProcessor& fuzzy)
    : diff_(&diff), keys_(&keys), fuzzy_(&fuzzy) {}

TextCompareListener& TextCompare::listener() const { return Listener ? *Listener : progressWindow(); }

bool TextCompare::stopRequested() {
    if (!StopFlag || !StopFlag->load(std::memory_order_relaxed)) return false;
    Stopped = true;
    diff_->DiffCancel();
    return true;
}

TextCompareEngines::TextCompareEngines()
    : Diff(std::make_unique<DiffEngine>()),
      Keys(std::make_unique<LineKeys>()),
      Fuzzy(std::make_unique<FuzzyProcessor>()),
      Text(std::make_unique<TextCompare>(*Diff, *Keys, *Fuzzy)),
      Inline(std::make_unique<InlineDiff>(*Diff, *Keys)) {}

TextCompareEngines::~TextCompareEngines() = default;

QString RowLimitMessage() {
    return QStringLiteral("The compared files need more than %1 rows.")
        .arg(config::IntToGroupedStr(kMaxFileLines, 0, true));
}

void TextCompare::ResetTextCompareCounts() {
    Counts.Modified = Counts.Added = Counts.Deleted = Counts.Blocks = 0;
    diff_->DiffClear();
}

void TextCompare::TextCompareSummary(QString& text) const {
    text = QStringLiteral("Mod=") + config::IntToGroupedStr(Counts.Modified, 0, true) + QStringLiteral(" Add=") +
           config::IntToGroupedStr(Counts.Added, 0, true) + QStringLiteral(" Del=") +
           config::IntToGroupedStr(Counts.Deleted, 0, true);
}

void TextCompare::CancelTextCompare() { diff_->DiffCancel(); }

bool TextCompare::InsertGapRows(TextSides st, int pane, int start, int end) {
    if (!TextSides::IsSide(pane) || end <= start) return true;
    const auto p = size_t(pane);
    if (start >= st.LineCount[p]) return true;  // rows past the end are gaps already
    const int len = end - start;
    if (qint64(st.LineCount[p]) + len > kMaxFileLines) return false;
    st.TextLines[p].InsertSlots(start, len);
    const int other = TextSides::OtherSide(pane);
    for (int row = start; row < end; ++row) {
        TTextLine* line = st.TextLines[size_t(other)][row];
        if (!line->Gap) line->Differs = facingGapDiffers(*this, line);
    }
    st.LineCount[p] += len;
    return true;
}

void TextCompare::buildRows(TextSides st) {
    const auto& recs = diff_->records();
    std::array<int, 3> count{0, 0, 0};
    // Slots behind the compared lines have no record to keep them.
    for (int p = 1; p <= 2; ++p) {
        auto& lines = st.TextLines[size_t(p)];
        lines.Free(st.LineCount[size_t(p)], lines.StoredSize() - 1);
    }
    // The rows are built inside the panes' own arrays, from the last record
    // to the first: a line's row is never above its index, and the lines
    // still to move lie below every row yet to fill, so no line is
    // overwritten and no second array is needed.
    const auto place = [&st, &count](int pane, int index, int row) {
        auto& lines = st.TextLines[size_t(pane)];
        if (index != row) lines.Put(row, lines.Take(index));
        if (count[size_t(pane)] == 0) count[size_t(pane)] = row + 1;
        return lines[row];
    };
    for (size_t i = recs.size(); i-- > 0;) {
        const DiffRecord& r = recs[i];
        const int row = int(i);
        // A fresh comparison sets every mark: nothing stays from an earlier
        // run. A line facing a gap is marked also behind the other pane's
        // end, so that the row reads as differing wherever it is.
        if (r.Kind != dkAdd) {
            TTextLine* left = place(1, r.Index1, row);
            setDiffers(left, r.Kind == dkModify ? 1 : r.Kind == dkDelete ? facingGapDiffers(*this, left) : 0);
        }
        if (r.Kind != dkDelete) {
            TTextLine* right = place(2, r.Index2, row);
            setDiffers(right, r.Kind == dkAdd ? facingGapDiffers(*this, right) : 0);
        }
    }
    for (int p = 1; p <= 2; ++p) {
        st.TextLines[size_t(p)].Touch();
        st.LineCount[size_t(p)] = count[size_t(p)];
    }
}

void TextCompare::CompareTextFiles(TextSides st, const TextCompareOptions& options) {
    auto& engine = *diff_;
    // Started from a call-back of a running engine: the engine would refuse,
    // and the rows and counters belong to that run.
    if (engine.busy()) return;
    auto& progress = listener();
    Stopped = false;
    // The lines are loaded: the room for more lines is not needed while the
    // comparison's tables are.
    ReleaseUnusedTextLineRoom();
    const int l1 = st.LineCount[1], l2 = st.LineCount[2];
    // Filled in one go: large pages spare the first touch of each small one.
    std::vector<qint32> keys1, keys2;
    keys1.reserve(size_t(std::max(0, l1)));
    keys2.reserve(size_t(std::max(0, l2)) + 1);
    AdviseLargePages(keys1.data(), keys1.capacity() * sizeof(qint32));
    AdviseLargePages(keys2.data(), keys2.capacity() * sizeof(qint32));
    keys1.resize(size_t(std::max(0, l1)));
    keys2.resize(size_t(std::max(0, l2)) + 1);

    Options = options;
    auto& keys = *keys_;
    keys.SetOptions(options.Keys, options.Columns);
    const quint64 t0 = config::ReadTsc();
    keys.HashAllLines(st, options.IgnoreFirstLines, options.IgnoreLastLines, keys1, keys2,
                      [&progress](qint64 position) { progress.compareStep(position); });
    KeyHashTicks = config::ReadTsc() - t0;

    engine.DiffTrimTail = true;
    auto& fuzzy = *fuzzy_;
    FuzzyMode = options.Fuzzy && fuzzy.FuzzyInit(st, options, !RecompareRequest, l1, l2) ? 1 : 0;
    progress.compareText(FuzzyMode ? QStringLiteral("Comparing files [ Fuzzy mode ] ...")
                                   : QStringLiteral("Comparing files ..."));
    engine.DiffProgressProc = [this, &progress](qint32 v) {
        progress.compareStep(v);
        stopRequested();
    };
    engine.DiffMaxProc = [&progress](qint32 v) { progress.compareStart(v); };
    fuzzy.Checkpoint = [this, &progress] {
        progress.compareCheckpoint();
        return stopRequested();
    };
    // The similarity test belongs to this run only; in-line word runs never see it.
    struct RunGuard {
        DiffEngine& e;
        FuzzyProcessor& f;
        ~RunGuard() {
            e.SimilarLine = nullptr;
            e.DiffProgressProc = nullptr;
            e.DiffMaxProc = nullptr;
            f.Checkpoint = nullptr;
        }
    } guard{engine, fuzzy};
    if (FuzzyMode) engine.SimilarLine = [&fuzzy](qint32 i, qint32 j) { return fuzzy.IsSimilarLine(i, j); };
    else engine.SimilarLine = nullptr;

    bool ran = false;
    try {
        if (!stopRequested()) ran = engine.DiffInts(keys1.data(), keys2.data(), l1, l2);
    } catch (...) {
        FuzzyStopState = fuzzy.FuzzyAbortState;
        fuzzy.FuzzyReset(false);
        throw;
    }
    FuzzyStopState = fuzzy.FuzzyAbortState;
    fuzzy.FuzzyReset(false);
    // A stopped run found nothing: the sides stay as given, nothing counts.
    if (Stopped || stopRequested()) {
        engine.DiffClear();
        Counts = TextCompareCounts{};
        return;
    }
    // A run refused because another one is busy leaves that run's records alone.
    Counts.RecordCount = ran ? engine.DiffRecordCount() : 0;

    if (Counts.RecordCount > kMaxFileLines) {
        engine.DiffClear();
        Counts.Modified = Counts.Added = Counts.Deleted = Counts.Blocks = 0;
        throw EngineError(RowLimitMessage().toStdString());
    }
    if (Counts.RecordCount > 0) buildRows(st);
    st.UpdateMaxLineCount();
    ClassifyRows(st);
    RecompareRequest = 0;
    DiffStatistics s;
    engine.GetDiffStatistics(s);
    Counts.Modified = s.Modifies;
    Counts.Added = s.Adds;
    Counts.Deleted = s.Deletes;
    Counts.Blocks = s.Blocks;
    if (ran) engine.DiffClear();
    if (Stopped) Counts = TextCompareCounts{};
}

void TextCompare::ClassifyRows(TextSides st) {
    auto& stats = diff_->stats();
    const bool ignoreEmpty = Options.IgnoreEmptyLines;
    if (FuzzyMode) {
        // Rows paired by similarity differ. A key of 0 was not made for this
        // run (a line forced equal by the first/last-line settings): those
        // rows were paired by their keys and stay equal.
        for (int row = 0; row < st.MaxLineCount; ++row) {
            TTextLine* l = st.TextLines[1][row];
            const TTextLine* r = st.TextLines[2][row];
            if (l->Gap || l->Differs) continue;
            if (r->Gap) {
                if (l->Key != 0) l->Differs = 1;
            } else if (l->Key != 0 && r->Key != 0 && l->Key != r->Key) {
                l->Differs = 1;
            }
        }
        RealignRows(*this, st);
    }
    AlignLastLines(*this, st);

    auto& keys = *keys_;
    for (int row = 0; row < st.MaxLineCount; ++row) {
        TTextLine* l = st.TextLines[1][row];
        TTextLine* r = st.TextLines[2][row];
        // A line facing a gap is marked here: the re-alignment passes may
        // have pushed a line that was paired before past the end of the
        // other pane, where no gap row was opened for it.
        if (l->Gap)
            setDiffers(r, ignoreEmpty && keys.IsBlankLine(r->Text) ? 0 : 1);
        else if (r->Gap)
            l->Differs = ignoreEmpty && keys.IsBlankLine(l->Text) ? 0 : 1;
    }
    const TextCompareCounts counted = countDifferentRows(st);
    stats.Adds = counted.Added;
    stats.Deletes = counted.Deleted;
    stats.Modifies = counted.Modified;
    stats.Blocks = counted.Blocks;
}

TextCompareCounts TextCompare::countDifferentRows(TextSides st) {
    TextCompareCounts c;
    bool inBlock = false;
    for (int row = 0; row < st.MaxLineCount; ++row) {
        const TTextLine* l = st.TextLines[1][row];
        const TTextLine* r = st.TextLines[2][row];
        // The shared gap record always says "differs": the line facing it
        // decides. An ignored blank line facing a gap neither counts nor
        // ends a block.
        const bool gap = l->Gap || r->Gap;
        const bool differs = l->Gap ? r->Differs != 0 : l->Differs != 0;
        if (!differs || (l->Gap && r->Gap)) {
            if (!gap) inBlock = false;
            continue;
        }
        if (l->Gap)
            ++c.Added;
        else if (r->Gap)
            ++c.Deleted;
        else
            ++c.Modified;
        if (!inBlock) ++c.Blocks;
        inBlock = true;
    }
    return c;
}

void TextCompare::RecountDifferentRows(TextSides sides) {
    const TextCompareCounts c = countDifferentRows(sides);
    Counts.Modified = c.Modified;
    Counts.Added = c.Added;
    Counts.Deleted = c.Deleted;
    Counts.Blocks = c.Blocks;
}

}  // namespace tandex::engine
