#pragma once
// The visible rows of the text and binary views. A view kind and, for text,
// the hide-lines filter choose which line pairs of the pane stores become
// rows; the row maps translate a visible row into a line index. Every query
// here takes a visible row (or a line index where its name says so) and
// answers rows outside the map with -1, 0, false or an empty text.
//
// In folder mode the queries answer from the folder rows (folder_rows.h).

#include "engine/pane_stores.h"

#include <QString>
#include <QStringList>

#include <vector>

#include "config/core_api.h"

namespace tandex::config {
struct TAppSettings;
}

namespace tandex::engine {

// Packed selection range of a line: first column in the low 16 bits, last
// column (or 0xFFFF for the rest of the line) in the high 16 bits; 0 none.
inline constexpr quint32 kSelectionToEnd = 0xFFFF;
inline constexpr int kNoSelectedRow = -10;

// The text view's hide-lines filter: the three lists of the settings, in
// force while the settings switch the filter on and the view has not
// switched it off (PaneStores::LineFilterActive).
class TextLineFilter {
public:
    TANDEX_CORE_API static TextLineFilter FromSettings(const PaneStores& stores);
    // The settings' lists, whether the filter is on or not.
    static TextLineFilter SettingsLists();
    static TextLineFilter SettingsLists(const config::TAppSettings& settings);
    // Whether the view leaves out the row of these two lines' texts: the
    // left text decides, and of a differing row in two panes the right one
    // as well.
    bool Hides(const QString& left, const QString& right, bool differs, bool singlePane) const;
    bool Any() const { return !start_.isEmpty() || !with_.isEmpty() || !end_.isEmpty(); }
    // Whether one text matches the lists.
    bool Matches(const QString& text) const;
    bool operator==(const TextLineFilter&) const = default;

private:
    QStringList start_, with_, end_;  // lower-cased like the lines they are tested on
    // How the lists combine and what a match does, as the settings said
    // when the filter was made.
    bool matchCase_ = true, notStart_ = false, notWith_ = false, notEnd_ = false;
    bool andOr1_ = true, andOr2_ = true, hideLines_ = true;
};

// A stored line's text as the panes show it: its tab runs as marks and
// blanks, a NUL as the empty-set sign. The tab marks show as the settings
// say unless given (TEVisibleTAB, TETabSize).
QString ShownLineText(const QString& stored);
QString ShownLineText(const QString& stored, bool visibleTabs, int tabSize);
// A stored line's text with its tab runs as blanks, as it is compared.
QString PlainLineText(const QString& stored);
// Drops every text line's marks of the document (differs, in-line flags).
void ClearLineDifferences(PaneStores& stores);
// The width of the number column for numbers up to largest in that base:
// its digits, 3 to 8.
int LineNumberWidth(qint64 largest, int base);

struct TDocumentView;

class Rows {
public:
    // Rows of the view's document.
    explicit Rows(TDocumentView& view);
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // Start-up state: no rows, no selection.
    void InitRows();

    // Row maps.
    TANDEX_CORE_API void FilterTextRows(int kind);
    TANDEX_CORE_API void FilterBinaryRows(int kind);
    bool MatchLineFilter(int pane, int line) const;
    TANDEX_CORE_API int TextRowOfLine(int index) const;
    TANDEX_CORE_API int RowOfLineNumber(int pane, int number) const;
    TANDEX_CORE_API bool IsLineVisible(int pane, int number) const;
    // The line index shown at a visible row of the current text or binary
    // view, -1 outside the map.
    TANDEX_CORE_API int TextRowIndex(int row) const;
    TANDEX_CORE_API int BinaryRowIndex(int row) const;
    TANDEX_CORE_API int RowIndex(int row) const;

    // Difference queries.
    bool LineDiffers(int index) const;
    TANDEX_CORE_API bool TextRowDiffers(int row) const;
    TANDEX_CORE_API bool RowDiffers(int row) const;
    TANDEX_CORE_API void SetRowDiffers(int row, bool value);
    TANDEX_CORE_API int RowResult(int row) const;
    TANDEX_CORE_API bool IsGapLine(int pane, int row) const;
    TANDEX_CORE_API bool IsRowMissing(int pane, int row) const;
    TANDEX_CORE_API bool IsRowOnBothSides(int row) const;
    TANDEX_CORE_API void ClearLineDifferences();

    // Per-character flags of a text row.
    void NewRowCharFlags(int row);
    TANDEX_CORE_API TLineCharFlags* RowCharFlags(int pane, int row) const;
    TANDEX_CORE_API bool RowHasCharFlags(int row) const;
    void FreeRowCharFlags(int row);
    TANDEX_CORE_API void FreeAllCharFlags();

    // Selection.
    TANDEX_CORE_API void SetLineSelection(int pane, int row, int first, int last);
    TANDEX_CORE_API quint32 RowSelectionRange(int pane, int row) const;
    TANDEX_CORE_API bool IsRowSelected(int pane, int row) const;
    TANDEX_CORE_API int RowSelectionKind(int pane, int row) const;
    TANDEX_CORE_API int SelectedCount(bool filesOnly) const;
    TANDEX_CORE_API int FirstSelectedRow() const;
    TANDEX_CORE_API void SetRowSelection(int pane, int row, int first, bool select, int last);
    TANDEX_CORE_API void SelectAllRows(int pane);
    TANDEX_CORE_API void ClearLineSelection();
    TANDEX_CORE_API void ClearSelection();
    static void FillDWords(quint32 value, std::vector<quint32>& buffer, int count);
    // The selection array and side of the current mode.
    std::vector<quint32>& ActiveSelection() { return *activeSelection_; }
    const std::vector<quint32>& ActiveSelection() const { return *activeSelection_; }
    int& ActiveSelectionSide() { return *activeSelectionSide_; }
    int ActiveSelectionSide() const { return *activeSelectionSide_; }
    // Points the active selection at the text (false) or binary (true) one.
    TANDEX_CORE_API void SelectSelectionMode(bool binary);

    // Tags.
    TANDEX_CORE_API void TagLineAtRow(int pane, int row, quint8 bits);
    TANDEX_CORE_API int TakeTaggedLineRow(int pane, quint8 bits);

    // Texts and numbers.
    TANDEX_CORE_API QString RowText(int pane, int row) const;
    TANDEX_CORE_API QString RowPlainText(int pane, int row) const;
    QString LinePlainText(int pane, int index) const;
    TANDEX_CORE_API QString RowCopyText(int pane, int row) const { return RowPlainText(pane, row); }
    TANDEX_CORE_API int RowTextLength(int pane, int row) const;
    int LineNumberAt(int pane, int index) const;
    TANDEX_CORE_API int RowLineNumber(int pane, int row) const;
    TANDEX_CORE_API QString RowNumberText(int pane, int row) const;
    TANDEX_CORE_API void UpdateLineNumberWidth(bool forFolderRows);
    TANDEX_CORE_API int BinaryRowByteCount(int pane, int row) const;

    std::vector<int> TextRowMap, BinaryRowMap;
    int TextRowCount = 0;
    int BinaryRowCount = 0;
    int TextViewFilter = 0;
    int BinaryViewFilter = 0;
    int HiddenRowCount = 0;
    quint8 CaretViewActive = 0;
    // Indexed by line index; an index past the end is not selected.
    std::vector<quint32> TextSelection, BinarySelection;
    int TextSelectionSide = 1;
    int BinarySelectionSide = 1;
    // One byte per folder entry (1 selected).
    std::vector<quint8> FolderSelection;
    int LineNumberWidth = 3;
    const QString PadString = QStringLiteral("        ");

private:
    PaneStores& stores() const;
    bool textMode() const;
    quint32 selectionAt(int index) const;
    void setSelectionAt(int index, quint32 value);

    TDocumentView& view_;
    std::vector<quint32>* activeSelection_ = &TextSelection;
    int* activeSelectionSide_ = &TextSelectionSide;
};

}  // namespace tandex::engine
