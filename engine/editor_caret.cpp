// The caret, the selection and the folding of tabs of the editor core.
// Rows are visible rows of the current view; columns are 1-based positions
// in the line as stored, where a tab is a run of fill characters that ends
// at a tab stop (a multiple of the tab size).

#include "engine/editor.h"

#include "engine/folder_rows.h"
#include "engine/rows.h"

#include "config/app_settings.h"
#include "engine/document_view.h"

#include <algorithm>

namespace tandex::engine {

namespace {

// The real tab character: FoldTabFill writes it into the folded text and ExpandTabs turns it back
// into a run of kTabFill characters.
constexpr char16_t kTab = 9;
// Word delimiters: those of the in-line comparison, and the tab fill; made
// on first use, as a run without an editor never needs them.
bool isDelimiter(QChar c) {
    static const QString delimiters = QStringLiteral(" :=,.()[]<>*/\\+-;'@\"!") + QChar(kTabFill);
    // A linear search of the short delimiter string, made once for each character that
    // SelectWordAtCaret scans.
    return delimiters.contains(c);
}

}  // namespace

// Construction runs the same reset as a later InitEditor call, so both leave the editor in one
// state.
Editor::Editor(TDocumentView& view) : view_(view) { InitEditor(); }

void Editor::InitEditor() {
    InsertMode = 1;
    EditBusy = 0;
    FirstVisibleColumn = 0;
    Caret = {};
    // An empty selection on the caret's row, with column 0 at both ends.
    Selection = {0, Caret.Row, 0, Caret.Row};
    CaretHidden = 1;
    NextDeleteKind = 5;
    ActiveSide = 1;
    CurrentLine.clear();
    CaretFrozen = 0;
}

// ---- helpers ------------------------------------------------------------------

bool Editor::binaryView() const { return view_.Document.BinaryMode != 0; }

int Editor::rowCount() const {
    // The folder view's caret moves over its rows, not the text rows the
    // stores may still hold from a file pair.
    if (view_.Document.FolderMode) return view_.FolderRowMaps.FolderRowCount;
    return binaryView() ? view_.RowMaps.BinaryRowCount : view_.RowMaps.TextRowCount;
}

// A negative index means the row shows no stored line; rowText then gives an empty string.
int Editor::rowIndex(int row) const {
    return binaryView() ? view_.RowMaps.BinaryRowIndex(row) : view_.RowMaps.TextRowIndex(row);
}

QString Editor::rowText(int row) const {
    const int index = rowIndex(row);
    // Without an index or a real pane the row reads as empty, so rowLength gives 0 and the caret
    // is held to column 1.
    if (index < 0 || !PaneStores::IsPane(ActiveSide)) return {};
    // A folder row's index names a folder entry, not a text line.
    if (view_.Document.FolderMode) return view_.RowMaps.RowText(ActiveSide, row);
    // A binary row is its hex dump as Latin-1 text, so in that view columns count characters of
    // the dump.
    if (binaryView()) return QString::fromLatin1(view_.Document.BinaryLines[size_t(ActiveSide)][index]->HexText());
    return view_.Document.TextLines[size_t(ActiveSide)][index]->Text;
}

// At least 1, so the divisions and modulos of the tab code never divide by zero.
int Editor::tabSize() const { return std::max(1, config::AppSettings().TETabSize); }

bool Editor::isFill(const QString& text, int column) const {
    // Columns are 1-based; a column outside the text is never fill, which ends the tab loops at
    // the line's ends.
    return column >= 1 && column <= text.size() && text[column - 1] == kTabFill;
}

// A column inside a fill run moves back to the start of its tab, never past
// a tab stop.
int Editor::outOfFill(const QString& text, int column) const {
    const int tab = tabSize();
    if (!isFill(text, column)) return column;
    while (column > 1 && isFill(text, column - 1) && (column - 1) % tab != 0) --column;
    return column;
}

// A column inside a tab (not at its start) moves on past the tab's stop.
int Editor::pastTabFill(const QString& text, int column) const {
    const int tab = tabSize();
    // At the start of a tab, or outside fill, the column stays as it is.
    if (!isFill(text, column) || !isFill(text, column - 1) || (column - 1) % tab == 0) return column;
    while (isFill(text, column) && column % tab != 0) ++column;
    return column + 1;
}

// Negative rows read row 0.
void Editor::GetRowText(int row, QString& text) const { text = rowText(std::max(row, 0)); }

// ---- caret ------------------------------------------------------------------

void Editor::SetCaretMetrics(CaretHost* window, int x1, int x2, int topY) {
    CaretWindow = window;
    Pane1TextX = x1;
    Pane2TextX = x2;
    TopY = topY;
}

// Side 0 means pane 1.
void Editor::SetActiveSide(int side) { ActiveSide = side == 0 ? 1 : side; }

void Editor::ToggleInsertMode() {
    if (view_.RowMaps.CaretViewActive) InsertMode = InsertMode ? 0 : 1;
}

void Editor::SwapEditorSides() {
    ActiveSide = PaneStores::OtherSide(ActiveSide);
    RefreshCaret();
}

void Editor::HideEditCaret() {
    // CaretHidden keeps Hide and Show paired, so the host gets each call only when the state
    // changes.
    if (!view_.RowMaps.CaretViewActive || CaretHidden) return;
    if (CaretWindow) CaretWindow->HideCaret();
    CaretHidden = 1;
}

void Editor::ShowEditCaret() {
    if (!view_.RowMaps.CaretViewActive || !CaretHidden) return;
    if (CaretWindow) CaretWindow->ShowCaret();
    CaretHidden = 0;
}

bool Editor::PlaceCaret(int column, int row, int side) {
    Caret.Row = row;
    ActiveSide = side;
    // The column is clamped to at least 1, then to the line end plus one, or to kMaskColumns when
    // the caret may go past the end of a text line.
    Caret.Column = std::max(1, column);
    if (binaryView() || !config::AppSettings().TECurBEOL)
        Caret.Column = std::min(Caret.Column, rowLength(row) + 1);
    else
        Caret.Column = std::min(Caret.Column, kMaskColumns);
    Caret.Column = std::max(1, Caret.Column);
    // Frozen, or with undo switched off, only the position is kept and the host's caret does not
    // move.
    if (CaretFrozen || !view_.Document.UndoEnabled) return true;
    if (!CaretWindow) {
        CaretHidden = 1;
        return false;
    }
    const int paneX = side == 2 ? Pane2TextX : Pane1TextX;
    // The pixel column counts from the first visible column and never goes left of the pane:
    // column 10, FirstVisibleColumn 3, CharWidth 8 and pane x 40 give 40 + 6 * 8 = 88.
    const int x = std::max(paneX, paneX + (Caret.Column - FirstVisibleColumn - 1) * CaretWindow->CharWidth());
    // Row 12 with top row 10, line height 16 and TopY 20 gives (12 - 10 + 1) * 16 + 20 = 68.
    const int y = (row - CaretWindow->TopRow() + 1) * CaretWindow->LineHeight() + TopY;
    if (!CaretWindow->MoveCaret(x, y)) {
        CaretHidden = 1;
        return false;
    }
    // Only pane 1 has its right edge checked; a caret past it is hidden.
    if (side == 1 && x > CaretWindow->Pane1Right())
        HideEditCaret();
    else
        ShowEditCaret();
    return true;
}

void Editor::RefreshCaret() { PlaceCaret(Caret.Column, Caret.Row, ActiveSide); }

void Editor::CaretToTop() { PlaceCaret(1, 0, ActiveSide); }

void Editor::CaretToBottom() {
    Caret.Row = std::max(0, rowCount() - 1);
    // CaretEnd places the caret on the row just set.
    CaretEnd();
}

void Editor::CaretLeft() {
    int column = Caret.Column;
    int row = Caret.Row;
    if (column <= 1 && row > 0) {
        --row;
        // At column 1 the caret wraps to the end of the row above; the +2 (text) or +1 (binary) is
        // one more than the target, because the decrement below follows.
        column = rowLength(row) + (binaryView() ? 1 : 2);
    }
    const QString text = rowText(row);
    --column;
    if (binaryView()) {
        // SnapHexColumn answers -2 at column 1 going left; the max keeps the caret on column 1.
        column = std::max(1, SnapHexColumn(column, -1));
    } else {
        if (!config::AppSettings().TECurBEOL) column = std::min(column, int(text.size()) + 1);
        column = outOfFill(text, std::max(column, 1));
    }
    PlaceCaret(column, row, ActiveSide);
}

void Editor::CaretRight() {
    const QString text = rowText(Caret.Row);
    const bool binary = binaryView();
    // A text caret may reach the line length plus one; the next Right wraps to column 1 of the
    // next row, and on the last row it stays.
    const int limit = !binary && config::AppSettings().TECurBEOL ? kMaskColumns
                                                                  : int(text.size()) - (binary ? 1 : 0);
    int column = Caret.Column;
    if (column > limit) {
        if (Caret.Row < rowCount() - 1) PlaceCaret(1, Caret.Row + 1, ActiveSide);
        return;
    }
    if (binary) {
        column = SnapHexColumn(column + 1, 1);
    } else {
        const int tab = tabSize();
        // Over the rest of a tab's fill, up to its tab stop.
        while (isFill(text, column) && isFill(text, column + 1) && column % tab != 0) ++column;
        ++column;
    }
    PlaceCaret(column, Caret.Row, ActiveSide);
}

void Editor::CaretUp() {
    const int row = std::max(0, Caret.Row - 1);
    // With the caret view inactive only the row moves, and nothing is drawn.
    if (!view_.RowMaps.CaretViewActive) {
        Caret.Row = row;
        return;
    }
    // pastTabFill keeps the caret from landing inside a tab on the new row.
    PlaceCaret(pastTabFill(rowText(row), Caret.Column), row, ActiveSide);
}

void Editor::CaretDown() {
    const int row = std::clamp(Caret.Row + 1, 0, std::max(0, rowCount() - 1));
    if (!view_.RowMaps.CaretViewActive) {
        Caret.Row = row;
        return;
    }
    PlaceCaret(pastTabFill(rowText(row), Caret.Column), row, ActiveSide);
}

void Editor::CaretHome() {
    int column = 1;
    if (config::AppSettings().TEAutoHomeKey) {
        // FirstNonBlankColumn reads CurrentLine, so the row is loaded first.
        CurrentLine = rowText(Caret.Row);
        const int first = FirstNonBlankColumn();
        // The key toggles: for "   x" the first non-blank column is 4, so a caret at 7 goes to 4,
        // at 4 goes to 1, and at 1 goes back to 4.
        column = (Caret.Column <= first && Caret.Column != 1) ? 1 : first;
    }
    PlaceCaret(column, Caret.Row, ActiveSide);
}

void Editor::CaretEnd() {
    const int length = rowLength(Caret.Row);
    // In binary the caret stops on the last dump character; a text caret goes one past the end.
    PlaceCaret(binaryView() ? length : length + 1, Caret.Row, ActiveSide);
}

void Editor::CaretGoTo(int column, int row) {
    // A negative row or a column of 0 or less keeps that part of the current position.
    if (row < 0) row = Caret.Row;
    if (column <= 0) column = Caret.Column;
    row = std::clamp(row, 0, std::max(0, rowCount() - 1));
    const QString text = rowText(row);
    if (binaryView() || !config::AppSettings().TECurBEOL) column = std::min(column, int(text.size()) + 1);
    if (!binaryView()) column = outOfFill(text, column);
    PlaceCaret(column, row, ActiveSide);
}

int Editor::SnapHexColumn(int column, int direction) const {
    // Each byte takes three columns of the dump; hexEnd is the first column after the last group.
    const int hexEnd = config::AppSettings().BCHEXBytes * 3;
    if (column <= 1 && direction < 0) return -2;
    // The blank after the last group and the two blanks before the
    // character columns are never a caret place.
    const auto outOfGap = [&](int c) {
        if (c >= hexEnd && c <= hexEnd + 2) return direction < 0 ? hexEnd - 2 : hexEnd + 3;
        return c;
    };
    // Moves by whole groups onto a group's first column: with direction +1, column 2 gives (3 / 3)
    // * 3 + 1 = 4; with -1, column 3 gives 1.
    if (column >= 1 && column < hexEnd) return outOfGap((column + direction) / 3 * 3 + 1);
    // With 4 bytes a row hexEnd is 12: Right from column 10 asks for 11, which snaps to 13, inside
    // the gap, and ends on 15; Left from 15 asks for 14, which the gap sends back to 10.
    return outOfGap(column);
}

// ---- selection and words ----------------------------------------------------

void Editor::SetSelectionStart(int column, int row) {
    if (row < 0) row = Caret.Row;
    // A start column is held to 1 through the line length plus one; an end column may also be 0.
    if (PaneStores::IsPane(ActiveSide)) column = std::clamp(column, 1, rowLength(row) + 1);
    Selection.StartColumn = column;
    Selection.StartRow = row;
}

void Editor::SetSelectionEnd(int column, int row) {
    if (row < 0) row = Caret.Row;
    if (PaneStores::IsPane(ActiveSide)) column = std::clamp(column, 0, rowLength(row) + 1);
    Selection.EndColumn = column;
    Selection.EndRow = row;
}

void Editor::SetSelection(int column1, int row1, int column2, int row2) {
    SetSelectionStart(column1, row1);
    SetSelectionEnd(column2, row2);
}

bool Editor::SelectWordAtCaret() {
    CurrentLine = rowText(Caret.Row);
    const int length = int(CurrentLine.size());
    // False when the caret stands past the last character.
    if (Caret.Column > length) return false;
    int end = Caret.Column;
    while (end <= length && !isDelimiter(CurrentLine[end - 1])) ++end;
    int start = end - 1;
    while (start >= 1 && !isDelimiter(CurrentLine[start - 1])) --start;
    // With the caret on a delimiter, end stays there and the word before it is chosen: in "ab cd"
    // with the caret on 3 the selection is 1 to 3.
    ++start;
    Caret.Column = end;
    Selection = {start, Caret.Row, end, Caret.Row};
    // In the binary view the caret goes to the word's start instead of its end.
    if (binaryView()) Caret.Column = start;
    return true;
}

void Editor::GetWordOrSelection(QString& text) {
    const int first = std::min(Selection.StartColumn, Selection.EndColumn);
    const int last = std::max(Selection.StartColumn, Selection.EndColumn);
    // Only a selection on a single row that is not empty is taken as it stands; its fill shows as
    // blanks.
    if (Selection.StartRow == Selection.EndRow && first != last && first >= 1) {
        text = rowText(Selection.StartRow).mid(first - 1, last - first);
        text.replace(QChar(kTabFill), QChar(u' '));
        return;
    }
    const int column = Caret.Column;
    text.clear();
    if (SelectWordAtCaret())
        text = CurrentLine.mid(Selection.StartColumn - 1, Selection.EndColumn - Selection.StartColumn);
    // SelectWordAtCaret moved the caret; its column comes back, but the selection stays on the
    // word.
    Caret.Column = column;
}

int Editor::FirstNonBlankColumn() const {
    // Only spaces count as blank; an empty or all-blank line gives column 1.
    for (int i = 0; i < CurrentLine.size(); ++i)
        if (CurrentLine[i] != u' ') return i + 1;
    return 1;
}

// ---- tab folding ------------------------------------------------------------

int Editor::FoldTabFill(QString& text, int column) const {
    const qsizetype firstFill = text.indexOf(QChar(kTabFill));
    // Without fill the text stays as it is and 0 tells the caller to keep its own column.
    if (firstFill < 0) return 0;
    const int tab = tabSize();
    QString folded = text.left(firstFill);
    // Columns before the first tab keep their place.
    int mapped = column <= firstFill ? column : 0;
    for (qsizetype i = firstFill; i < text.size();) {
        const int position = int(i) + 1;  // column of this character
        if (mapped == 0 && column <= position) mapped = int(folded.size()) + 1;
        if (text[i] != kTabFill) {
            folded += text[i];
            ++i;
            continue;
        }
        // One tab for the whole run up to its tab stop.
        folded += QChar(kTab);
        // The run ends at its tab stop, so two adjacent tabs stay two tabs: with tab size 4, eight
        // fill characters from column 1 fold into two tabs.
        const int stop = ((position - 1) / tab + 1) * tab;
        ++i;
        while (i < text.size() && int(i) + 1 <= stop && text[i] == kTabFill) {
            // A column inside the run maps onto the tab itself.
            if (mapped == 0 && column == int(i) + 1) mapped = int(folded.size());
            ++i;
        }
    }
    // A column past the end keeps its distance: a 5-character "ab", fill, fill, "c" folds to 4
    // characters, so column 7 maps to 6.
    if (mapped == 0) mapped = int(folded.size()) + 1 + (column - int(text.size()) - 1);
    text = folded;
    return std::max(mapped, 1);
}

int Editor::ExpandTabs(QString& text, int column) const {
    // Without a tab the text and the column stay as they are.
    if (!text.contains(QChar(kTab))) return column;
    const int tab = tabSize();
    QString expanded;
    expanded.reserve(text.size() + tab * 4);
    int mapped = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A tab's column maps to the first of its fill characters.
        if (mapped == 0 && column == int(i) + 1) mapped = int(expanded.size()) + 1;
        if (text[i] != kTab) {
            expanded += text[i];
            continue;
        }
        // The fill reaches the next stop: a tab after 2 characters with tab size 4 becomes 2 fill
        // characters, and a tab at a stop becomes 4.
        const int fill = tab - int(expanded.size()) % tab;
        expanded += QString(fill, QChar(kTabFill));
    }
    // A column past the end keeps its distance beyond the expanded text.
    if (mapped == 0) mapped = int(expanded.size()) + 1 + std::max(0, column - int(text.size()) - 1);
    text = expanded;
    return mapped;
}


}  // namespace tandex::engine
