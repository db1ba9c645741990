/*
 * Turns the pane stores' slot arrays into the rows a view shows. The text and binary row maps
 * list, in ascending order, the store indexes that pass the view kind (and, for text, the
 * hide-lines filter). Every row query goes from a view row back to a store index through them;
 * folder rows are handed to FolderRowMaps instead. Selection, tags, character flags, texts and
 * line numbers all take that row-to-index step, so after the stores change the maps must be built
 * again. A line selection is kept per store index, for one pane at a time, in whichever of the
 * text or binary arrays SelectSelectionMode made active.
 */
#include "engine/rows.h"

#include "engine/folder_rows.h"

#include "config/app_settings.h"
#include "engine/document_view.h"

#include <algorithm>

namespace tandex::engine {

namespace {

// When tabs are shown, this character replaces the fill character that begins a tab's run or
// stands on a tab stop; otherwise no-break spaces take those places too.
constexpr char16_t kTabMark = 187;
// A NUL stays in its line; the panes show it as the empty-set sign, which
// the common monospace fonts draw (the control picture for null they lack).
constexpr char16_t kNulMark = 0x2205;
constexpr char16_t kNoBreakSpace = 160;

// Lower-cases one character at a time, so the text keeps its length and positions. The filter's
// entries are folded the same way, so a test that ignores case compares like with like.
QString foldCase(QString text) {
    for (QChar& c : text) c = c.toLower();
    return text;
}

// An empty list when its option is off. Otherwise the text is split at ';' with empty pieces
// dropped, so "ab;;CD" with case ignored gives ["ab", "cd"]. An empty list later makes Matches
// skip that test rather than fail it.
QStringList prepareList(bool on, const QString& list, bool matchCase) {
    if (!on) return {};
    QStringList entries = list.split(u';', Qt::SkipEmptyParts);
    if (!matchCase)
        for (QString& e : entries) e = foldCase(e);
    return entries;
}

// Passes a line pair through a view kind: D = either line differs.
bool passesViewKind(int kind, bool differs, bool gap1, bool gap2) {
    // Kind 1 keeps equal rows, 2 differing rows, 3 differing rows with both sides present, 4 rows
    // with a gap on either side, 5 equal rows or rows with a gap, and 6 rows with both sides
    // present; 0 and any other value keep every row.
    switch (kind) {
    case 1: return !differs;
    case 2: return differs;
    case 3: return differs && !gap1 && !gap2;
    case 4: return gap1 || gap2;
    case 5: return !differs || gap1 || gap2;
    case 6: return !gap1 && !gap2;
    default: return true;
    }
}

// Counts digits by formatting the value, so a minus sign counts too: -1 in base 10 gives 2.
int digitCount(qint64 value, int base) {
    return int(QString::number(value, base).size());
}

// The stored text with every fill character turned into a plain space, for the plain-text queries;
// the length stays the same, so column positions still hold.
QString plainText(const QString& stored) {
    // Writing through the characters would copy a shared line even when
    // there is nothing to replace.
    if (!stored.contains(QChar(kTabFill))) return stored;
    QString text = stored;
    for (QChar& c : text)
        if (c == kTabFill) c = u' ';
    return text;
}

}  // namespace

// ---- the hide-lines filter --------------------------------------------------

TextLineFilter TextLineFilter::FromSettings(const PaneStores& stores) {
    // The filter applies only when both the document's own switch and the global setting are on;
    // otherwise a default-constructed filter takes its place.
    const auto& s = config::AppSettings();
    return stores.LineFilterActive && s.TEFilterEna ? SettingsLists() : TextLineFilter{};
}

// The lists as the settings hold them, whether or not the filter is switched on for the document
// or globally; each list's own option still decides whether that list is filled.
TextLineFilter TextLineFilter::SettingsLists() { return SettingsLists(config::AppSettings()); }

TextLineFilter TextLineFilter::SettingsLists(const config::TAppSettings& s) {
    TextLineFilter f;
    f.start_ = prepareList(s.TEHideLnStart, s.TEHideTxStart, s.TEMatchLFCase);
    f.with_ = prepareList(s.TEHideLnWith, s.TEHideTxWith, s.TEMatchLFCase);
    f.end_ = prepareList(s.TEHideLnEnd, s.TEHideTxEnd, s.TEMatchLFCase);
    f.matchCase_ = s.TEMatchLFCase;
    f.notStart_ = s.TENotStart;
    f.notWith_ = s.TENotWith;
    f.notEnd_ = s.TENotEnd;
    f.andOr1_ = s.TEAndOr1;
    f.andOr2_ = s.TEAndOr2;
    f.hideLines_ = s.TEHideLines;
    return f;
}

// Applies starts-with, contains and ends-with in that order, each inverted by its not-flag. result
// stays -1 until a non-empty list is tested, and that first test sets it outright. andOr1_ and
// andOr2_ join with OR when true, and a result already 1 then skips the later list; when false
// they join with AND. If no list has entries, result stays -1 and nothing matches.
bool TextLineFilter::Matches(const QString& stored) const {
    const QString text = matchCase_ ? stored : foldCase(stored);
    const auto anyOf = [&](const QStringList& entries, auto test) {
        return std::any_of(entries.begin(), entries.end(), test);
    };
    int result = -1;
    if (!start_.isEmpty()) {
        bool r = anyOf(start_, [&](const QString& e) { return text.startsWith(e); });
        result = (r != notStart_) ? 1 : 0;
    }
    if (!with_.isEmpty() && !(andOr1_ && result == 1)) {
        bool r = anyOf(with_, [&](const QString& e) { return text.contains(e); }) != notWith_;
        result = result < 0 ? int(r) : andOr1_ ? int(result == 1 || r) : int(result == 1 && r);
    }
    if (!end_.isEmpty() && !(andOr2_ && result == 1)) {
        bool r = anyOf(end_, [&](const QString& e) { return text.endsWith(e); }) != notEnd_;
        result = result < 0 ? int(r) : andOr2_ ? int(result == 1 || r) : int(result == 1 && r);
    }
    return result == 1;
}

// The left text decides alone for an equal row or a single-pane view. A differing row must match
// on both sides, because the right text is tested only after the left matched. The row is hidden
// when the match equals hideLines_: true hides matching lines, false hides every line that does
// not match.
bool TextLineFilter::Hides(const QString& left, const QString& right, bool differs, bool singlePane) const {
    if (!Any()) return false;
    bool match = Matches(left);
    if (differs && match && !singlePane) match = Matches(right);
    return match == hideLines_;
}

QString ShownLineText(const QString& stored) {
    const auto& settings = config::AppSettings();
    return ShownLineText(stored, settings.TEVisibleTAB, settings.TETabSize);
}

// Columns count from 1. A fill character gets the mark when it opens a run or stands on a tab stop
// (column % tabSize == 1); all others become no-break spaces. With tabSize 4 and fill at columns 2
// to 8, columns 2 and 5 get the mark and the rest get spaces, so adjacent tabs stay apart.
QString ShownLineText(const QString& stored, bool visibleTabs, int tabSize) {
    const char16_t mark = visibleTabs ? kTabMark : kNoBreakSpace;
    QString text = stored;
    bool inRun = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != kTabFill) {
            inRun = false;
            continue;
        }
        const qsizetype column = i + 1;
        const bool tabStop = tabSize > 0 && column % tabSize == 1;
        text[i] = (!inRun || tabStop) ? mark : kNoBreakSpace;
        inRun = true;
    }
    text.replace(QChar(u'\0'), QChar(kNulMark));
    return text;
}

// Width in characters, held between 3 and 8: 5 for 12345, 3 for 7, and 8 even for a ten-digit
// value.
int LineNumberWidth(qint64 largest, int base) { return std::clamp(digitCount(largest, base), 3, 8); }

Rows::Rows(TDocumentView& view) : view_(view) { InitRows(); }

PaneStores& Rows::stores() const { return view_.Document; }

// Back to no rows and no selection, with the text selection active and pane 1 as its side. Row
// queries answer nothing until FilterTextRows or FilterBinaryRows fills a map again.
void Rows::InitRows() {
    TextRowMap.clear();
    BinaryRowMap.clear();
    TextRowCount = BinaryRowCount = 0;
    TextViewFilter = BinaryViewFilter = 0;
    HiddenRowCount = 0;
    CaretViewActive = 0;
    TextSelection.clear();
    BinarySelection.clear();
    FolderSelection.clear();
    TextSelectionSide = BinarySelectionSide = 1;
    LineNumberWidth = 3;
    SelectSelectionMode(false);
}

// Only redirects the two pointers. Both arrays keep their contents, so switching to binary mode
// and back finds the text selection as it was.
void Rows::SelectSelectionMode(bool binary) {
    activeSelection_ = binary ? &BinarySelection : &TextSelection;
    activeSelectionSide_ = binary ? &BinarySelectionSide : &TextSelectionSide;
}

bool Rows::textMode() const { return !stores().FolderMode && !stores().BinaryMode; }

// ---- row maps ---------------------------------------------------------------

void Rows::FilterTextRows(int kind) {
    // TextRowMap gets the store index of each row that passes kind and is not hidden by the
    // filter. The map ascends, which the binary searches of TextRowOfLine and TakeTaggedLineRow
    // rely on.
    auto& s = stores();
    const TextLineFilter filter = TextLineFilter::FromSettings(s);
    TextRowMap.clear();
    // Room for every row at once: a map of millions of rows otherwise
    // copies itself a score of times while it grows. Untouched room costs
    // no memory.
    TextRowMap.reserve(size_t(std::max(s.MaxLineCount, 0)));
    HiddenRowCount = 0;
    for (int i = 0; i < s.MaxLineCount; ++i) {
        const TTextLine* l = s.TextLines[1][i];
        const TTextLine* r = s.TextLines[2][i];
        const bool differs = l->Differs || r->Differs;
        // Rows the view kind drops are not counted in HiddenRowCount; only those the filter hides
        // are.
        if (!passesViewKind(kind, differs, l->Gap, r->Gap)) continue;
        if (filter.Hides(l->Text, r->Text, differs, s.SinglePaneView)) {
            ++HiddenRowCount;
            continue;
        }
        TextRowMap.push_back(i);
    }
    TextRowCount = int(TextRowMap.size());
    UpdateLineNumberWidth(false);
}

void Rows::FilterBinaryRows(int kind) {
    auto& s = stores();
    BinaryRowMap.clear();
    BinaryRowMap.reserve(size_t(std::max(s.MaxLineCount, 0)));
    const auto& left = s.BinaryLines[1];
    const auto& right = s.BinaryLines[2];
    // Whether a row that differs on neither side and has no gap passes kind, decided once for all
    // such runs.
    const bool plainPasses = passesViewKind(kind, false, false, false);
    for (int i = 0; i < s.MaxLineCount;) {
        // Plain lines facing plain lines: a run at a time.
        const int runEnd = std::min({left.PlainRunEnd(i), right.PlainRunEnd(i), s.MaxLineCount});
        // A runEnd not past i means the row at i is not plain on one side, so it is tested on its
        // own below.
        if (runEnd > i) {
            if (plainPasses)
                for (; i < runEnd; ++i) BinaryRowMap.push_back(i);
            i = runEnd;
            continue;
        }
        const TBinLine l = left[i];
        const TBinLine r = right[i];
        if (passesViewKind(kind, l.Differs || r.Differs, l.Gap, r.Gap)) BinaryRowMap.push_back(i);
        ++i;
    }
    BinaryRowCount = int(BinaryRowMap.size());
    UpdateLineNumberWidth(false);
}

// line is a store index, not a row. The settings' lists are tested even while the filter is
// switched off for the document.
bool Rows::MatchLineFilter(int pane, int line) const {
    if (!PaneStores::IsPane(pane)) return false;
    return TextLineFilter::SettingsLists().Matches(stores().TextLines[size_t(pane)][line]->Text);
}

int Rows::TextRowIndex(int row) const {
    // A row must be below both TextRowCount and the map's size; anything else gives -1.
    return row >= 0 && row < TextRowCount && row < int(TextRowMap.size()) ? TextRowMap[size_t(row)] : -1;
}

int Rows::BinaryRowIndex(int row) const {
    return row >= 0 && row < BinaryRowCount && row < int(BinaryRowMap.size()) ? BinaryRowMap[size_t(row)] : -1;
}

int Rows::RowIndex(int row) const {
    if (stores().FolderMode) return view_.FolderRowMaps.FolderRowEntry(row);
    return stores().BinaryMode ? BinaryRowIndex(row) : TextRowIndex(row);
}

// The inverse of the map: the row showing store index, or -1 when it is hidden or past the end.
// Because the map ascends with distinct indexes, row r always shows an index of at least r. When
// the two are equal, nothing above is hidden and the search is skipped. Example: map [0, 2, 5]
// gives row 2 for index 5 and -1 for index 3.
int Rows::TextRowOfLine(int index) const {
    if (index < 0) return -1;
    if (TextRowIndex(index) == index) return index;  // nothing hidden above it
    const auto end = TextRowMap.begin() + std::min<qsizetype>(TextRowCount, qsizetype(TextRowMap.size()));
    const auto it = std::lower_bound(TextRowMap.begin(), end, index);
    return it != end && *it == index ? int(it - TextRowMap.begin()) : -1;
}

// Scans the shown rows for a real line of pane with that number. It stops at the first larger
// number, since numbers ascend down the rows. With no exact hit it returns the row after the last
// smaller number, capped at the last row. Example: numbers 1, 2, 7 and number 5 give row 2; a
// number below all of them gives row 0.
int Rows::RowOfLineNumber(int pane, int number) const {
    if (!PaneStores::IsPane(pane) || TextRowCount <= 0) return -1;
    const auto& lines = stores().TextLines[size_t(pane)];
    int lastSmaller = -1;
    for (int row = 0; row < TextRowCount; ++row) {
        const TTextLine* line = lines[TextRowIndex(row)];
        if (line->Gap) continue;
        if (line->LineNumber == number) return row;
        if (line->LineNumber > number) break;
        lastSmaller = row;
    }
    return std::min(lastSmaller + 1, TextRowCount - 1);
}

// Folder rows always count as visible; for text, a linear scan over the shown rows for a real line
// with that number.
bool Rows::IsLineVisible(int pane, int number) const {
    if (stores().FolderMode) return true;
    if (!PaneStores::IsPane(pane)) return false;
    const auto& lines = stores().TextLines[size_t(pane)];
    for (int row = 0; row < TextRowCount; ++row) {
        const TTextLine* line = lines[TextRowIndex(row)];
        if (!line->Gap && line->LineNumber == number) return true;
    }
    return false;
}

// ---- differences ------------------------------------------------------------

bool Rows::LineDiffers(int index) const {
    // Both panes at the same store index; a gap slot reads as the shared empty record, so both
    // pointers can be read without a check.
    const TTextLine* l = stores().TextLines[1][index];
    const TTextLine* r = stores().TextLines[2][index];
    if (config::AppSettings().TCIgnEmptyLn) {
        // A gap facing a line that does not differ only pads an empty line.
        if (l->Gap && !r->Gap && !r->Differs) return false;
        if (r->Gap && !l->Gap && !l->Differs) return false;
    }
    return l->Differs || r->Differs;
}

bool Rows::TextRowDiffers(int row) const {
    const int index = TextRowIndex(row);
    return index >= 0 && LineDiffers(index);
}

// Folder view filter 1 treats every folder row as equal. A binary row reads only the left pane's
// flag, while SetRowDiffers writes both panes.
bool Rows::RowDiffers(int row) const {
    const FolderRows& folders = view_.FolderRowMaps;
    if (stores().FolderMode) return folders.FolderViewFilter != 1 && folders.FolderRowDiffers(row);
    if (stores().BinaryMode) {
        const int index = BinaryRowIndex(row);
        return index >= 0 && stores().BinaryLines[1][index]->Differs;
    }
    return TextRowDiffers(row);
}

// A gap text line keeps its flag, so the shared empty record is never written; binary lines go
// through SetDiffers.
void Rows::SetRowDiffers(int row, bool value) {
    auto& s = stores();
    if (s.FolderMode) {
        view_.FolderRowMaps.SetFolderRowDiffers(row, value);
        return;
    }
    const int index = RowIndex(row);
    if (index < 0) return;
    for (int pane = 1; pane <= 2; ++pane) {
        if (s.BinaryMode) {
            s.BinaryLines[size_t(pane)].SetDiffers(index, value);
        } else {
            TTextLine* line = s.TextLines[size_t(pane)][index];
            if (!line->Gap) line->Differs = value;
        }
    }
}

// Text and binary rows give 2 when they differ and 0 otherwise; a folder row gives its entry's
// result, or 0 when the row has no entry.
int Rows::RowResult(int row) const {
    if (stores().FolderMode) {
        const int entry = view_.FolderRowMaps.FolderRowEntry(row);
        return entry < 0 ? 0 : view_.FolderRowMaps.FolderEntryResult(entry);
    }
    return RowDiffers(row) ? 2 : 0;
}

bool Rows::IsGapLine(int pane, int row) const {
    if (!PaneStores::IsPane(pane) || stores().FolderMode) return false;
    const int index = RowIndex(row);
    if (index < 0) return false;
    return stores().BinaryMode ? stores().BinaryLines[size_t(pane)].IsGap(index)
                               : stores().TextLines[size_t(pane)].IsGap(index);
}

namespace {

// A folder entry that is there: a present file or folder.
bool folderEntryPresent(const PaneStores& stores, int pane, int index) {
    const TFolderEntry* e = stores.FolderEntries[size_t(pane)][index];
    return !e->Empty && (e->Status == 0 || e->Status == 6);
}

}  // namespace

// In folder mode a row is missing on a pane when its entry is empty or its status is not present,
// for example a read error.
bool Rows::IsRowMissing(int pane, int row) const {
    if (!stores().FolderMode) return IsGapLine(pane, row);
    const int index = RowIndex(row);
    return PaneStores::IsPane(pane) && index >= 0 && !folderEntryPresent(stores(), pane, index);
}

bool Rows::IsRowOnBothSides(int row) const {
    if (stores().FolderMode) {
        const int index = RowIndex(row);
        return index >= 0 && folderEntryPresent(stores(), 1, index) && folderEntryPresent(stores(), 2, index);
    }
    if (RowIndex(row) < 0) return false;
    return !IsGapLine(1, row) && !IsGapLine(2, row);
}

void Rows::ClearLineDifferences() { engine::ClearLineDifferences(stores()); }

QString PlainLineText(const QString& stored) { return plainText(stored); }

// Walks every stored slot, not just the shown rows, so hidden lines lose their flags too; gap
// slots are skipped and never written.
void ClearLineDifferences(PaneStores& s) {
    for (int pane = 1; pane <= 2; ++pane) {
        auto& lines = s.TextLines[size_t(pane)];
        for (int i = 0; i < lines.StoredSize(); ++i) {
            TTextLine* line = lines[i];
            if (line->Gap) continue;
            line->CharFlags = {};
            line->Differs = 0;
        }
    }
}

// ---- per-character flags ----------------------------------------------------

void Rows::NewRowCharFlags(int row) {
    // Gives each real side one zero flag per character plus two; gap sides get nothing.
    const int index = TextRowIndex(row);
    if (index < 0) return;
    for (int pane = 1; pane <= 2; ++pane) {
        TTextLine* line = stores().TextLines[size_t(pane)][index];
        if (!line->Gap) line->CharFlags.assign(size_t(line->Length() + 2), 0);
    }
}

// nullptr for a hidden row, a wrong pane or a line without flags.
TLineCharFlags* Rows::RowCharFlags(int pane, int row) const {
    const int index = TextRowIndex(row);
    if (index < 0 || !PaneStores::IsPane(pane)) return nullptr;
    TTextLine* line = stores().TextLines[size_t(pane)][index];
    return line->HasCharFlags() ? &line->CharFlags : nullptr;
}

bool Rows::RowHasCharFlags(int row) const { return RowCharFlags(1, row) && RowCharFlags(2, row); }

void Rows::FreeRowCharFlags(int row) {
    const int index = TextRowIndex(row);
    if (index < 0) return;
    for (int pane = 1; pane <= 2; ++pane) {
        TTextLine* line = stores().TextLines[size_t(pane)][index];
        if (!line->Gap) line->CharFlags = {};
    }
}

void Rows::FreeAllCharFlags() {
    for (int pane = 1; pane <= 2; ++pane) {
        auto& lines = stores().TextLines[size_t(pane)];
        for (int i = 0; i < lines.StoredSize(); ++i) {
            TTextLine* line = lines[i];
            if (!line->Gap) line->CharFlags = {};
        }
    }
}

// ---- selection --------------------------------------------------------------

quint32 Rows::selectionAt(int index) const {
    // An index at or past the array's end reads as 0 (unselected): the array grows only as far as
    // the highest selected index.
    const auto& sel = ActiveSelection();
    return index >= 0 && index < int(sel.size()) ? sel[size_t(index)] : 0;
}

void Rows::setSelectionAt(int index, quint32 value) {
    // Indexes outside 0 to kRowSlots - 1 are ignored. A 0 written past the end is dropped instead
    // of growing the array.
    if (index < 0 || index >= kRowSlots) return;
    auto& sel = ActiveSelection();
    if (index >= int(sel.size())) {
        if (value == 0) return;
        sel.resize(size_t(index) + 1, 0);
    }
    sel[size_t(index)] = value;
}

void Rows::FillDWords(quint32 value, std::vector<quint32>& buffer, int count) {
    // count is held to 0 to kRowSlots. The buffer grows to count but never shrinks, and entries
    // past count keep their values.
    count = std::clamp(count, 0, kRowSlots);
    if (int(buffer.size()) < count) buffer.resize(size_t(count));
    std::fill_n(buffer.begin(), count, value);
}

void Rows::SetLineSelection(int pane, int row, int first, int last) {
    // The value packs the first column into the low 16 bits and the last into the high 16: first 3
    // and last 10 give 0x000A0003. Selecting on the other pane first drops the whole selection,
    // since only one pane holds a line selection.
    if (!PaneStores::IsPane(pane) || stores().FolderMode) return;
    const int index = RowIndex(row);
    if (index < 0) return;
    if (pane != ActiveSelectionSide()) {
        ClearLineSelection();
        ActiveSelectionSide() = pane;
    }
    const bool gap = stores().BinaryMode ? stores().BinaryLines[size_t(pane)].IsGap(index)
                                         : stores().TextLines[size_t(pane)].IsGap(index);
    // A gap row is always selected whole, from 1 to kSelectionToEnd; a last of 0 also means to the
    // end.
    if (gap) {
        first = 1;
        last = int(kSelectionToEnd);
    }
    if (last == 0) last = int(kSelectionToEnd);
    setSelectionAt(index, (quint32(first) & 0xFFFF) | (quint32(last) & 0xFFFF) << 16);
}

quint32 Rows::RowSelectionRange(int pane, int row) const {
    if (stores().FolderMode || pane != ActiveSelectionSide()) return 0;
    return selectionAt(RowIndex(row));
}

bool Rows::IsRowSelected(int pane, int row) const {
    // A folder row has no column range: its entry's selection answers.
    if (stores().FolderMode) return view_.FolderRowMaps.FolderRowSelectionKind(pane, row) != 0;
    return RowSelectionRange(pane, row) != 0;
}

int Rows::RowSelectionKind(int pane, int row) const {
    if (stores().FolderMode) return view_.FolderRowMaps.FolderRowSelectionKind(pane, row);
    return IsRowSelected(pane, row) ? 1 : 0;
}

// Counts only shown rows; a selected line that is now hidden is not counted.
int Rows::SelectedCount(bool filesOnly) const {
    if (stores().FolderMode) return view_.FolderRowMaps.SelectedFolderEntryCount(filesOnly);
    const int count = stores().BinaryMode ? BinaryRowCount : TextRowCount;
    int selected = 0;
    for (int row = 0; row < count; ++row)
        if (selectionAt(RowIndex(row)) != 0) ++selected;
    return selected;
}

int Rows::FirstSelectedRow() const {
    if (stores().FolderMode) return view_.FolderRowMaps.FirstSelectedFolderRow();
    const int count = stores().BinaryMode ? BinaryRowCount : TextRowCount;
    for (int row = 0; row < count; ++row)
        if (selectionAt(RowIndex(row)) != 0) return row;
    return kNoSelectedRow;
}

// Deselecting on the pane that does not hold the selection changes nothing.
void Rows::SetRowSelection(int pane, int row, int first, bool select, int last) {
    if (!PaneStores::IsPane(pane)) return;
    if (stores().FolderMode) {
        view_.FolderRowMaps.SetFolderRowSelected(pane, row, select);
        return;
    }
    const int index = RowIndex(row);
    if (index < 0) return;
    if (select)
        SetLineSelection(pane, row, first, last);
    else if (pane == ActiveSelectionSide())
        setSelectionAt(index, 0);
}

// Selects each store index below MaxLineCount, hidden lines included, on pane alone.
void Rows::SelectAllRows(int pane) {
    auto& s = stores();
    if (!PaneStores::IsPane(pane)) return;
    if (s.FolderMode) {
        view_.FolderRowMaps.SelectAllFolderEntries(pane);
        return;
    }
    ClearLineSelection();
    ActiveSelectionSide() = pane;
    for (int i = 0; i < s.MaxLineCount; ++i) setSelectionAt(i, 1 | kSelectionToEnd << 16);
}

void Rows::ClearLineSelection() {
    // shrink_to_fit also gives back the memory of an array that may have grown to millions of
    // entries.
    ActiveSelection().clear();
    ActiveSelection().shrink_to_fit();
}

void Rows::ClearSelection() {
    if (stores().FolderMode)
        FolderSelection.clear();
    else
        ClearLineSelection();
}

// ---- tags -------------------------------------------------------------------

void Rows::TagLineAtRow(int pane, int row, quint8 bits) {
    if (!PaneStores::IsPane(pane) || !textMode()) return;
    int index = TextRowIndex(row);
    if (index < 0) return;
    auto& lines = stores().TextLines[size_t(pane)];
    if (!lines.IsGap(index)) {
        lines[index]->Tags |= bits & 0x0F;
        return;
    }
    // On a gap the real line above carries the tag for "the row after me".
    while (--index >= 0) {
        if (lines.IsGap(index)) continue;
        lines[index]->Tags |= quint8((bits & 0x0F) | (bits & 0x0F) << 4);
        return;
    }
}

// Finds the first stored line holding any of bits in either half and clears those bits in both
// halves; the tag is gone even when -1 comes back. A low-half tag returns that line's row. A
// high-half tag returns the first shown row after the line, found with upper_bound, so the place a
// gap held is found again after the rows change.
int Rows::TakeTaggedLineRow(int pane, quint8 bits) {
    if (!PaneStores::IsPane(pane) || !textMode()) return -1;
    bits &= 0x0F;
    auto& lines = stores().TextLines[size_t(pane)];
    for (int i = 0; i < lines.StoredSize(); ++i) {
        TTextLine* line = lines[i];
        if (line->Gap || !(line->Tags & (bits | bits << 4))) continue;
        const bool after = line->Tags & (bits << 4);
        line->Tags &= quint8(~(bits | bits << 4));
        if (!after) return TextRowOfLine(i);
        const auto end = TextRowMap.begin() + std::min<qsizetype>(TextRowCount, qsizetype(TextRowMap.size()));
        const auto it = std::upper_bound(TextRowMap.begin(), end, i);
        return it != end ? int(it - TextRowMap.begin()) : -1;
    }
    return -1;
}

// ---- texts and numbers ------------------------------------------------------

QString Rows::RowText(int pane, int row) const {
    // Folder rows come from FolderRowMaps, binary rows are their hex text read as Latin-1, and
    // text rows show tab marks and NUL signs.
    if (!PaneStores::IsPane(pane)) return {};
    if (stores().FolderMode) return view_.FolderRowMaps.FolderRowText(pane, row);
    const int index = RowIndex(row);
    if (index < 0) return {};
    if (stores().BinaryMode) return QString::fromLatin1(stores().BinaryLines[size_t(pane)][index]->HexText());
    return ShownLineText(stores().TextLines[size_t(pane)][index]->Text);
}

QString Rows::LinePlainText(int pane, int index) const {
    if (!PaneStores::IsPane(pane)) return {};
    return plainText(stores().TextLines[size_t(pane)][index]->Text);
}

QString Rows::RowPlainText(int pane, int row) const {
    if (!PaneStores::IsPane(pane)) return {};
    // Folder rows give the entry's path rather than its shown, indented text.
    if (stores().FolderMode) return view_.FolderRowMaps.FolderRowPath(pane, row);
    const int index = RowIndex(row);
    if (index < 0) return {};
    if (stores().BinaryMode) return QString::fromLatin1(stores().BinaryLines[size_t(pane)][index]->HexText());
    return LinePlainText(pane, index);
}

int Rows::RowTextLength(int pane, int row) const {
    if (!PaneStores::IsPane(pane)) return 0;
    const int index = RowIndex(row);
    if (index < 0) return 0;
    if (stores().FolderMode) return stores().FolderEntries[size_t(pane)][index]->PathLength;
    // A fixed length set by the bytes-per-line setting, not by the row's content: 16 bytes give
    // 66.
    if (stores().BinaryMode) return config::AppSettings().BCHEXBytes * 4 + 2;
    return stores().TextLines[size_t(pane)][index]->Length();
}

int Rows::LineNumberAt(int pane, int index) const {
    // Text: the number of the first real line at or after index, so a gap row takes the number of
    // the line that follows it; -1 when only gaps follow. Binary: index + 1, or the line's offset
    // when offsets are shown.
    if (!PaneStores::IsPane(pane) || index < 0) return -1;
    const auto& s = stores();
    if (s.BinaryMode) {
        if (!config::AppSettings().BCOffsetAddr) return index + 1;
        return int(s.BinaryLines[size_t(pane)][index]->Offset);
    }
    const auto& lines = s.TextLines[size_t(pane)];
    for (int i = index; i < lines.StoredSize(); ++i)
        if (!lines.IsGap(i)) return lines[i]->LineNumber;
    return -1;
}

int Rows::RowLineNumber(int pane, int row) const {
    const int index = RowIndex(row);
    if (index < 0) return -1;
    if (stores().FolderMode)
        return PaneStores::IsPane(pane) ? stores().FolderEntries[size_t(pane)][index]->RowNumber : -1;
    return LineNumberAt(pane, index);
}

QString Rows::RowNumberText(int pane, int row) const {
    if (!PaneStores::IsPane(pane)) return {};
    const int index = RowIndex(row);
    if (index < 0) return {};
    const auto& s = stores();
    QString number;
    // Folder rows are numbered by their view row, from 1. A gap or a continuation row shows the
    // first LineNumberWidth characters of PadString instead of a number.
    if (s.FolderMode) {
        number = QString::number(row + 1);
    } else if (s.BinaryMode) {
        const TBinLine line = s.BinaryLines[size_t(pane)][index];
        if (line.Gap) return PadString.left(LineNumberWidth);
        number = config::AppSettings().BCOffsetAddr ? QString::number(line.Offset, 16).toUpper()
                                                     : QString::number(index + 1);
    } else {
        const TTextLine* line = s.TextLines[size_t(pane)][index];
        // A continuation row carries on the file's line above it.
        if (line->Gap || s.IsContinuationLine(pane, index)) return PadString.left(LineNumberWidth);
        // A negative LineNumber is shown as it is; otherwise the file's own number, which skips
        // continuation rows.
        number = QString::number(line->LineNumber < 0 ? line->LineNumber : s.FileLineNumber(pane, index));
    }
    return number.rightJustified(LineNumberWidth, u' ');
}

// Sets LineNumberWidth from the largest number the view can show, held between 3 and 8 digits.
void Rows::UpdateLineNumberWidth(bool forFolderRows) {
    const auto& s = stores();
    int digits = 1;
    if (forFolderRows) {
        digits = digitCount(view_.FolderRowMaps.FolderRowCount, 10);
    } else if (s.BinaryMode) {
        const bool hex = config::AppSettings().BCOffsetAddr;
        qint64 largest = 0;
        for (int pane = 1; pane <= 2; ++pane) {
            const auto& lines = s.BinaryLines[size_t(pane)];
            int last = s.LineCount[size_t(pane)] - 1;
            // With offsets shown, the last real line's offset is counted in hex; otherwise the
            // pane's line count is counted in decimal, gaps at the end included.
            if (hex) last = std::min(last, lines.StoredSize() - 1);
            // A side without bytes at the end has gaps there; its largest
            // offset stands on its last real line.
            while (hex && last >= 0 && lines.IsGap(last)) --last;
            if (last < 0) continue;
            largest = std::max(largest, hex ? lines[last]->Offset : qint64(last) + 1);
        }
        digits = digitCount(largest, hex ? 16 : 10);
    } else {
        // The last numbered row carries the largest line number of the view.
        qint64 largest = 0;
        // Scans upward from the last shown row until a real line gives a positive number. Negative
        // numbers leave largest at 0, so the scan goes on: rows numbered 998, 999 and -1 at the
        // bottom give 999, that is, 3 digits.
        for (int row = TextRowCount - 1; row >= 0 && largest == 0; --row) {
            const int index = TextRowIndex(row);
            for (int pane = 1; pane <= 2; ++pane) {
                const TTextLine* line = s.TextLines[size_t(pane)][index];
                if (!line->Gap) largest = std::max<qint64>(largest, line->LineNumber < 0 ? line->LineNumber
                                                                               : s.FileLineNumber(pane, index));
            }
        }
        digits = digitCount(largest, 10);
    }
    LineNumberWidth = std::clamp(digits, 3, 8);
}

int Rows::BinaryRowByteCount(int pane, int row) const {
    if (!PaneStores::IsPane(pane) || !stores().BinaryMode) return 0;
    const int index = BinaryRowIndex(row);
    if (index < 0) return 0;
    const QByteArray hex = stores().BinaryLines[size_t(pane)][index]->HexText();
    // Example with 5 bytes: five three-character cells make 15 characters, trimming leaves 14, and
    // (14 + 1) / 3 = 5. An all-blank row gives 0.
    qsizetype used = std::min<qsizetype>(hex.size(), qsizetype(config::AppSettings().BCHEXBytes) * 3);
    while (used > 0 && hex[used - 1] == ' ') --used;
    // Each cell is two digits and a blank; the last cell's blank was trimmed.
    return int((used + 1) / 3);
}


}  // namespace tandex::engine
