// The text changes of the editor core. Every change works on the line as
// typed: it folds the fill runs back into tabs, changes the text, and
// expands the tabs again, so that columns and tab stops stay consistent.
// Each change records its undo information, turns a gap row it writes to
// into a real line, and re-compares the edited row with the line it faces.

#include "engine/editor.h"

#include "engine/compare/inline_diff.h"
#include "engine/compare/line_keys.h"
#include "engine/compare/text_compare.h"
#include "engine/compare_settings.h"
#include "engine/document_view.h"
#include "engine/pane_listener.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"

#include "config/app_settings.h"

#include <algorithm>

namespace tandex::engine {

namespace {

// Joined lines are refused from this length on.
constexpr int kJoinLimit = kMaskColumns + 1;
constexpr char16_t kCR = 13;

QString positionText(int line, int column) { return QString::number(line) + u':' + QString::number(column); }

// The number of the nearest real line at or above index (0 when none).
int numberAtOrAbove(const PaneStores& stores, int pane, int index) {
    const auto& lines = stores.TextLines[size_t(pane)];
    for (int i = index; i >= 0; --i)
        if (!lines.IsGap(i)) return lines[i]->LineNumber;
    return 0;
}

int realLineCount(const PaneStores& stores, int pane) {
    const auto& lines = stores.TextLines[size_t(pane)];
    int count = 0;
    for (int i = 0; i < lines.StoredSize(); ++i)
        if (!lines.IsGap(i)) ++count;
    return count;
}

}  // namespace

// ---- helpers ------------------------------------------------------------------

int Editor::nextRealRow(int row) const {
    const auto& lines = view_.Document.TextLines[size_t(ActiveSide)];
    for (int r = row + 1; r < view_.RowMaps.TextRowCount; ++r)
        if (!lines.IsGap(view_.RowMaps.TextRowIndex(r))) return r;
    return -1;
}

int Editor::previousRealRow(int row) const {
    const auto& lines = view_.Document.TextLines[size_t(ActiveSide)];
    for (int r = std::min(row, view_.RowMaps.TextRowCount) - 1; r >= 0; --r)
        if (!lines.IsGap(view_.RowMaps.TextRowIndex(r))) return r;
    return -1;
}

// Opens a line behind index in the pane's array (the slots behind it move
// up) and gives it the text; kEditRefused when the pane is full.
int Editor::insertLineAfter(int pane, int index, const QString& text) {
    auto& s = view_.Document;
    if (s.LineCount[size_t(pane)] >= kMaxFileLines) return kEditRefused;
    const int at = index + 1;
    auto& lines = s.TextLines[size_t(pane)];
    lines.InsertSlots(at, 1, kLineSlots);
    TTextLine* line = lines.New(at);
    line->Text = text;
    line->LineNumber = numberAtOrAbove(view_.Document, pane, index) + 1;
    s.LineCount[size_t(pane)] = std::max(s.LineCount[size_t(pane)] + 1, at + 1);
    s.UpdateMaxLineCount();
    // Behind the last visible row the new line gets its row at once, so the
    // caret can stand on it before the window rebuilds the rows.
    auto& r = view_.RowMaps;
    if (r.TextRowCount > 0 && r.TextRowIndex(r.TextRowCount - 1) == index) {
        r.TextRowMap.resize(size_t(r.TextRowCount));
        r.TextRowMap.push_back(at);
        r.TextRowCount = int(r.TextRowMap.size());
    }
    return at;
}

// The row that continues row's line of the file: the next real row, when
// the line goes on (NoBreak) and that row shows the pane's next line, not
// one behind hidden rows. -1 when there is none.
int Editor::continuationRow(int row) const {
    const auto& lines = view_.Document.TextLines[size_t(ActiveSide)];
    const int index = view_.RowMaps.TextRowIndex(row);
    if (index < 0 || lines.IsGap(index) || !lines[index]->NoBreak) return -1;
    const int next = nextRealRow(row);
    if (next < 0) return -1;
    for (int i = index + 1; i < view_.RowMaps.TextRowIndex(next); ++i)
        if (!lines.IsGap(i)) return -1;
    return next;
}

// Opens an empty row behind row that continues its line: row's line goes
// on into it, and it ends the way row's line did, so the file still gets
// one line. The new row, or kEditRefused when the pane is full.
int Editor::openContinuationRow(int row) {
    const int pane = ActiveSide;
    auto& r = view_.RowMaps;
    const int index = r.TextRowIndex(row);
    const bool lastRow = row + 1 >= r.TextRowCount;
    const int at = insertLineAfter(pane, index, {});
    if (at < 0) return at;
    if (!lastRow) {
        // The new row goes in behind row, and the rows below keep showing
        // their lines, so that a chain of full rows finds them before the
        // window lays the rows out again.
        r.TextRowMap.resize(size_t(r.TextRowCount));
        for (int below = row + 1; below < r.TextRowCount; ++below) ++r.TextRowMap[size_t(below)];
        r.TextRowMap.insert(r.TextRowMap.begin() + row + 1, at);
        r.TextRowCount = int(r.TextRowMap.size());
    }
    auto& lines = view_.Document.TextLines[size_t(pane)];
    lines[at]->NoBreak = lines[index]->NoBreak;
    lines[index]->NoBreak = 1;
    view_.Document.LineBreaksChanged(pane);
    renumberLines(view_.Document, pane);
    view_.Undo.PushUndo(ukNewLine, pane, lines[at]->LineNumber, {}, 1);
    RowOpened = true;
    return row + 1;
}

// ---- re-comparison ----------------------------------------------------------

void Editor::RecompareCaretLine(bool wasDifferent) {
    auto& s = view_.Document;
    if (s.SinglePaneView) return;
    const int row = Caret.Row;
    const int index = view_.RowMaps.TextRowIndex(row);
    if (index < 0) return;
    // The switches as they are now; the ignored columns count only while in
    // force, as in the full comparison.
    const TextCompareOptions options = TextCompareOptionsFromSettings();
    s.IgnoredColumns = options.Columns;
    auto& keys = *view_.Engines.Keys;
    keys.SetOptions(options.Keys, options.Columns);

    TTextLine* left = s.TextLines[1][index];
    TTextLine* right = s.TextLines[2][index];
    bool differ = true;
    if (left->Gap || right->Gap) {
        // A gap is never keyed (the shared record is never written); it only
        // matches a blank line under the empty-line option.
        if (options.IgnoreEmptyLines && left->Gap != right->Gap)
            differ = !keys.IsBlankLine((left->Gap ? right : left)->Text);
    } else {
        if (left->Key == 0) left->Key = keys.MakeLineKey(left->Text);
        if (right->Key == 0) right->Key = keys.MakeLineKey(right->Text);
        differ = left->Key != right->Key;
    }
    if (differ && options.InlineDetail != idNone && !left->Gap && !right->Gap &&
        !view_.RowMaps.LinePlainText(1, index).isEmpty() && !view_.RowMaps.LinePlainText(2, index).isEmpty())
        view_.Engines.Inline->CompareLinePair(left->Text, right->Text, left, right, options);
    view_.RowMaps.SetRowDiffers(row, differ);
    if (!differ) view_.RowMaps.FreeRowCharFlags(row);
    if (differ != wasDifferent) {
        fccTabs().SetTabDiffCount(fccTabs().GetTabDiffCount() + (differ ? 1 : -1));
        // The status bar's blocks and kinds would still tell the last run's.
        view_.Engines.Text->RecountDifferentRows(s.Sides());
    }
}

void Editor::SetCaretRowAndRecompare(int row, bool wasDifferent) {
    Caret.Row = row;
    RecompareCaretLine(wasDifferent);
}

void Editor::PushCaretUndo(int mode) {
    auto& undo = view_.Undo;
    if (mode == 0) undo.PushUndo(ukCaret, ActiveSide, Caret.Row, {}, Caret.Column);
    if (mode == 1) undo.PushUndo(ukCaret, ActiveSide, Selection.StartRow, {}, Selection.StartColumn);
    if (mode == 2) undo.PushUndo(ukTyped, ActiveSide, Caret.Row, {}, Caret.Column);
}

// ---- storing text -----------------------------------------------------------

void Editor::SetLineText(int pane, int index, const QString& text) {
    if (!PaneStores::IsPane(pane)) return;
    TTextLine* line = view_.Document.TextLines[size_t(pane)][index];
    if (line->Gap) return;
    line->Text = text;
    line->Key = 0;
    // Flags of the old text would not fit the new one.
    line->CharFlags = {};
}

TTextLine* Editor::makeRealLine(int pane, int row) {
    const int index = view_.RowMaps.TextRowIndex(row);
    TTextLine* line = view_.Document.TextLines[size_t(pane)].New(index);
    renumberLines(view_.Document, pane);
    view_.Undo.PushUndo(ukNewLine, pane, line->LineNumber, {}, 1);
    return line;
}

void Editor::StoreRowText(int row, const QString& text) {
    const int index = view_.RowMaps.TextRowIndex(row);
    if (index < 0 || !PaneStores::IsPane(ActiveSide)) return;
    Caret.Row = row;
    const bool wasDifferent = view_.RowMaps.TextRowDiffers(row);
    if (view_.Document.TextLines[size_t(ActiveSide)].IsGap(index)) makeRealLine(ActiveSide, row);
    SetLineText(ActiveSide, index, text);
    RecompareCaretLine(wasDifferent);
}

void Editor::PadToCaret(int column, int index) {
    if (!config::AppSettings().TECurBEOL || CurrentLine.size() >= column - 1) return;
    const int start = int(CurrentLine.size()) + 1;
    CurrentLine += QString(column - start, QChar(u' '));
    const int number = view_.RowMaps.LineNumberAt(ActiveSide, index);
    view_.Undo.PushUndo(ukCaret, ActiveSide, Caret.Row, {}, Caret.Column);
    view_.Undo.PushUndo(ukPosition, ActiveSide, number, positionText(number, int(CurrentLine.size()) + 1), start);
}

void Editor::InsertTextInLine(int pane, int index, int column, QString& rest, const QString& text, int lineNumber) {
    rest.clear();
    if (!PaneStores::IsPane(pane) || index < 0) return;
    auto& lines = view_.Document.TextLines[size_t(pane)];
    if (lines.IsGap(index)) {
        lines.New(index);
        renumberLines(view_.Document, pane);
        const int number = lineNumber >= 0 ? lineNumber : view_.RowMaps.LineNumberAt(pane, index);
        view_.Undo.PushUndo(ukNewLine, pane, number, {}, column);
        CurrentLine.clear();
    } else {
        CurrentLine = lines[index]->Text;
    }
    PadToCaret(column, index);
    QString folded = CurrentLine;
    int at = FoldTabFill(folded, column);
    if (at == 0) at = column;
    at = std::clamp(at, 1, int(folded.size()) + 1);
    folded.insert(at - 1, text);
    const qsizetype cr = folded.indexOf(QChar(kCR));
    if (cr >= 0) {
        rest = folded.mid(cr + 1);
        folded.truncate(cr);
    }
    ExpandTabs(folded, 1);
    CurrentLine = folded;
    SetLineText(pane, index, CurrentLine);
}

// ---- characters -------------------------------------------------------------

void Editor::insertIntoLine(QChar character, int column, int row, int& mappedColumn) {
    Caret = {column, row};
    const int index = view_.RowMaps.TextRowIndex(row);
    CurrentLine = rowText(row);
    if (view_.Document.TextLines[size_t(ActiveSide)].IsGap(index)) StoreRowText(row, {});
    PadToCaret(Caret.Column, index);
    QString text = CurrentLine;
    int at = FoldTabFill(text);
    if (at == 0) at = Caret.Column;
    at = std::clamp(at, 1, int(text.size()) + 1);
    QString overwritten;
    if (InsertMode) {
        text.insert(at - 1, character);
    } else if (at > text.size()) {
        text += character;
    } else {
        overwritten = QString(text[at - 1]);
        text[at - 1] = character;
    }
    mappedColumn = at;
    Caret.Column = ExpandTabs(text, at);
    // The column the character landed on, also when the caret stood inside
    // a tab's fill: undo deletes it there.
    view_.Undo.PushUndo(ukTyped, ActiveSide, row, overwritten, Caret.Column);
    StoreRowText(row, text);
    CaretRight();
}

// Removes the last character (a whole tab when the line ends in one) with
// the Delete logic; the caret stands on it afterwards.
bool Editor::deleteLastCharacter(int row, QChar& removed) {
    const QString line = rowText(row);
    if (line.isEmpty()) return false;
    QString folded = line;
    int at = FoldTabFill(folded, int(line.size()));
    if (at == 0) at = int(line.size());
    removed = folded[at - 1];
    Caret = {int(line.size()), row};
    NextDeleteKind = ukDelete;
    return EditDelete() == 1;
}

bool Editor::InsertChar(QChar character, int column, int row, int& mappedColumn) {
    auto& s = view_.Document;
    const int pane = ActiveSide;
    if (!PaneStores::IsPane(pane)) return false;
    const int maxColumns = MaxEditColumns();
    const bool paneFull = s.LineCount[size_t(pane)] >= kMaxFileLines;
    const auto lastRowNeedsLine = [&](int r) { return r + 1 >= view_.RowMaps.TextRowCount; };
    const auto isGapRow = [&](int r) { return s.TextLines[size_t(pane)].IsGap(view_.RowMaps.TextRowIndex(r)); };

    // Text typed past the row limit goes on in the row that continues the
    // line, which a line ending here gets first: the file keeps one line,
    // as it does for a long line that was read. A full pane refuses before
    // anything changed.
    const auto rowBelow = [&](int r) -> int {
        const int next = continuationRow(r);
        return next >= 0 ? next : openContinuationRow(r);
    };

    Caret = {column, row};
    if (column > maxColumns) {
        if (isGapRow(row)) {
            // No line to continue: the text goes to the next line.
            const int next = nextRealRow(row);
            if (next < 0 && lastRowNeedsLine(row) && paneFull) return false;
            if (next >= 0) {
                Caret.Row = next;
            } else {
                const int at = insertLineAfter(pane, view_.RowMaps.TextRowIndex(row), {});
                if (at < 0) return false;
                Caret.Row = row + 1;
            }
            CaretHome();
        } else {
            if (continuationRow(row) < 0 && paneFull) return false;
            const int below = rowBelow(row);
            if (below < 0) return false;
            Caret = {1, below};
        }
    }
    // The full rows of the line from here down each pass their last
    // character on.
    std::vector<int> chain;
    if (InsertMode) {
        for (int r = Caret.Row; view_.RowMaps.TextRowIndex(r) >= 0 && rowLength(r) >= maxColumns;) {
            chain.push_back(r);
            const int next = continuationRow(r);
            if (next < 0) {
                if (paneFull) return false;
                break;
            }
            r = next;
        }
    }
    const TCaretPos target = Caret;
    std::vector<QChar> moved;
    std::vector<int> targets;
    for (size_t i = 0; i < chain.size(); ++i) {
        const int r = chain[i];
        Caret = {i == 0 ? target.Column : 1, r};
        PushCaretUndo(0);
        QChar last;
        if (!deleteLastCharacter(r, last)) break;
        const int below = rowBelow(r);
        if (below < 0) return false;
        moved.push_back(last);
        targets.push_back(below);
    }
    int ignored = 0;
    for (size_t i = moved.size(); i-- > 0;) insertIntoLine(moved[i], 1, targets[i], ignored);
    insertIntoLine(character, target.Column, target.Row, mappedColumn);
    return true;
}

bool Editor::TypeChar(QChar character) {
    RowOpened = false;
    if (!view_.RowMaps.CaretViewActive) return false;
    EditBusy = 1;
    int mapped = 0;
    return InsertChar(character, Caret.Column, Caret.Row, mapped);
}

// ---- joining, deleting, new lines -------------------------------------------

int Editor::JoinNextLine(int row) {
    JoinedNoBreak = false;
    const int next = nextRealRow(row);
    if (next < 0) return -1;
    CurrentLine = rowText(row);
    PadToCaret(Caret.Column, view_.RowMaps.TextRowIndex(row));
    QString joined = CurrentLine;
    QString tail = rowText(next);
    if (joined.size() + tail.size() >= kJoinLimit) return -1;
    int at = FoldTabFill(joined);
    if (at == 0) at = Caret.Column;
    FoldTabFill(tail, 1);
    joined += tail;
    Caret.Column = ExpandTabs(joined, at);
    StoreRowText(row, joined);
    auto& lines = view_.Document.TextLines[size_t(ActiveSide)];
    TTextLine* line = lines[view_.RowMaps.TextRowIndex(row)];
    if (!line->Gap) {
        // The break between the two is gone; the one after the next line
        // (or its lack) now ends the joined line.
        JoinedNoBreak = line->NoBreak != 0;
        line->NoBreak = lines[view_.RowMaps.TextRowIndex(next)]->NoBreak;
        view_.Document.LineBreaksChanged(ActiveSide);
    }
    return next;
}

int Editor::EditDelete() {
    EditBusy = 1;
    const int row = Caret.Row;
    const int index = view_.RowMaps.TextRowIndex(row);
    if (index < 0 || view_.Document.TextLines[size_t(ActiveSide)].IsGap(index)) return 0;
    CurrentLine = rowText(row);
    if (Caret.Column > CurrentLine.size()) {
        if (row >= view_.RowMaps.TextRowCount - 1) return 0;
        const int joined = JoinNextLine(row);
        if (joined < 0) return 0;
        view_.Document.FreeTextLine(ActiveSide, view_.RowMaps.TextRowIndex(joined));
        return 2;
    }
    // The record holds the character as the line stores it, so a tab is
    // its fill character, which the undo command types back as a Tab key.
    // Backspace runs merge into one record whose text holds the characters
    // in the order they were removed, that is reversed against the line.
    QString text = CurrentLine;
    int at = FoldTabFill(text);
    if (at == 0) at = Caret.Column;
    // A tab is recorded at the column where it starts, also when the caret
    // stood inside its fill: typed back there it fills the same columns.
    QString expanded = text;
    const int start = ExpandTabs(expanded, at);
    view_.Undo.PushUndo(NextDeleteKind, ActiveSide, row, CurrentLine.mid(Caret.Column - 1, 1), start);
    NextDeleteKind = ukDelete;
    text.remove(at - 1, 1);
    Caret.Column = ExpandTabs(text, at);
    StoreRowText(row, text);
    return 1;
}

int Editor::EditBackspace() {
    EditBusy = 1;
    if (Caret.Column > rowLength(Caret.Row)) CaretEnd();
    if (Caret.Column > 1) {
        CaretLeft();
        NextDeleteKind = ukBackspace;
        return EditDelete();
    }
    const int above = previousRealRow(Caret.Row);
    if (above < 0) return 0;
    Caret.Row = above;
    CaretEnd();
    const int joined = JoinNextLine(above);
    if (joined < 0) return 0;
    view_.Document.FreeTextLine(ActiveSide, view_.RowMaps.TextRowIndex(joined));
    return 2;
}

int Editor::EditNewLine() {
    EditBusy = 1;
    const int pane = ActiveSide;
    const int row = Caret.Row;
    const int index = view_.RowMaps.TextRowIndex(row);
    if (!view_.RowMaps.CaretViewActive || binaryView() || !PaneStores::IsPane(pane) || index < 0) return -1;
    if (view_.Document.LineCount[size_t(pane)] >= kMaxFileLines) return kEditRefused;
    CurrentLine = rowText(row);
    int indent = 1;
    if (config::AppSettings().TEAutoIndent && view_.Document.UndoEnabled)
        indent = std::min(FirstNonBlankColumn(), Caret.Column);
    QString newText(indent - 1, QChar(u' '));
    if (Caret.Column <= CurrentLine.size()) {
        QString head = CurrentLine;
        int at = FoldTabFill(head);
        if (at == 0) at = Caret.Column;
        newText += head.mid(at - 1);
        head.truncate(at - 1);
        ExpandTabs(head, 1);
        ExpandTabs(newText, 1);
        StoreRowText(row, head);
    }
    const int number = numberAtOrAbove(view_.Document, pane, index) + 1;
    view_.Undo.PushUndo(ukNewLine, pane, number, {}, 1);
    if (indent > 1) view_.Undo.PushUndo(ukPosition, pane, number, positionText(number, indent), 1);
    PlaceCaret(indent, row + 1, pane);
    Selection = {Caret.Column, Caret.Row, Caret.Column, Caret.Row};
    const int at = insertLineAfter(pane, index, newText);
    auto& lines = view_.Document.TextLines[size_t(pane)];
    if (at >= 0 && !lines.IsGap(index)) {
        // The new break ends the head; the tail goes on where the line did.
        lines[at]->NoBreak = lines[index]->NoBreak;
        lines[index]->NoBreak = 0;
        view_.Document.LineBreaksChanged(pane);
    }
    PlaceCaret(indent, row + 1, pane);
    return at;
}

int Editor::DeleteSelection(int pane, int& firstColumn, bool& moreLines, bool& joinEnds) {
    firstColumn = 1;
    moreLines = joinEnds = false;
    if (!PaneStores::IsPane(pane)) return -1;
    const int savedSide = ActiveSide;
    ActiveSide = pane;
    auto& r = view_.RowMaps;
    auto& lines = view_.Document.TextLines[size_t(pane)];
    int remaining = realLineCount(view_.Document, pane);
    QString collected;
    int collectedTop = 0;  // number of the topmost collected line
    bool collecting = false;
    // Whether the line above the collected ones, and the last of them, had
    // no break of their own.
    bool aboveWentOn = false, lastWentOn = false;
    const auto flush = [&] {
        if (!collecting) return;
        // Column 0 marks whole lines: the undo command puts them back as
        // lines of their own after the line named.
        view_.Undo.PushUndo(ukDeleted, pane, collectedTop - 1, collected, 0,
                             quint8((aboveWentOn ? 1 : 0) | (lastWentOn ? 2 : 0)));
        collected.clear();
        collecting = false;
        aboveWentOn = lastWentOn = false;
    };
    // A whole line goes with the break that ends it; when the line above
    // went on into it, that line takes over its end instead, so the line
    // below stays a line of its own.
    const auto handOverEnd = [&](int index) {
        int above = index - 1;
        while (above >= 0 && lines.IsGap(above)) --above;
        if (above < 0 || !lines[above]->NoBreak) return;
        aboveWentOn = true;
        lines[above]->NoBreak = lines[index]->NoBreak;
        view_.Document.LineBreaksChanged(pane);
    };
    const auto foldedColumn = [&](const QString& text, int column) {
        QString copy = text;
        const int at = FoldTabFill(copy, column);
        return at == 0 ? column : at;
    };
    int affected = 0;
    int firstRow = -1;
    bool bottomPartial = false;
    bool broken = false;
    for (int row = r.TextRowCount - 1; row >= 0; --row) {
        const quint32 range = r.RowSelectionRange(pane, row);
        const int index = r.TextRowIndex(row);
        if (range == 0) {
            broken = broken || affected > 0;
            flush();
            continue;
        }
        r.SetRowSelection(pane, row, 0, false, 0);
        if (lines.IsGap(index)) continue;  // a gap inside the selection holds no text
        TTextLine* line = lines[index];
        const int first = int(range & 0xFFFF);
        const int last = int(range >> 16);
        ++affected;
        moreLines = moreLines || affected > 1;
        firstRow = row;
        // The last column is the one after the span, as the selection shows it.
        if (first <= 1 && (last == int(kSelectionToEnd) || last > line->Length()) && remaining > 1) {
            QString text = line->Text;
            FoldTabFill(text, 1);
            if (!collecting) lastWentOn = line->NoBreak != 0;
            collected = collecting ? text + QStringLiteral("\r\n") + collected : text;
            collecting = true;
            collectedTop = line->LineNumber;
            aboveWentOn = false;
            handOverEnd(index);
            lines.Free(index, index);
            --remaining;
            firstColumn = 1;
            continue;
        }
        flush();
        QString text = line->Text;
        const int from = foldedColumn(text, std::max(first, 1));
        FoldTabFill(text, 1);
        const int to = last == int(kSelectionToEnd) ? int(text.size()) + 1 : foldedColumn(line->Text, last);
        const QString cut = text.mid(from - 1, std::max(0, to - from));
        text.remove(from - 1, cut.size());
        view_.Undo.PushUndo(ukDeleted, pane, line->LineNumber, cut, first);
        ExpandTabs(text, 1);
        StoreRowText(row, text);
        firstColumn = std::max(first, 1);
        if (affected == 1)
            bottomPartial = true;
        else if (bottomPartial && !broken)
            joinEnds = true;
    }
    flush();
    ActiveSide = savedSide;
    if (firstRow < 0) return -1;
    return std::max(0, std::min(firstRow, remaining - 1));
}

}  // namespace tandex::engine
