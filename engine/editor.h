#pragma once
// The editor core: the caret, the active pane and the selection of the
// text and binary views, the conversion between a line as stored (tabs as
// runs of fill characters) and as typed (tabs), and the text changes of the
// active pane with their undo records and the re-comparison of the edited
// row. It holds no widget: the window that draws the caret is a CaretHost.

#include "engine/pane_stores.h"

#include <QPoint>
#include <QString>

#include "config/core_api.h"

namespace tandex::engine {

// The window that owns the system caret, and the measures caret placement
// needs from the main window.
class CaretHost {
public:
    virtual ~CaretHost() = default;
    virtual int CharWidth() const = 0;
    virtual int LineHeight() const = 0;
    // The main window's first visible row of the current view.
    virtual int TopRow() const = 0;
    // The right edge of pane 1's text area in pixels.
    virtual int Pane1Right() const = 0;
    // Moves the system caret; false when that failed.
    virtual bool MoveCaret(int x, int y) = 0;
    virtual void ShowCaret() = 0;
    virtual void HideCaret() = 0;
};

// EditNewLine's answer when the pane already holds the most lines it may;
// the caller shows kMaxEntryText.
inline constexpr int kEditRefused = -2;

struct TEditSelection {
    int StartColumn = 0;
    int StartRow = 0;
    int EndColumn = 0;
    int EndRow = 0;
};

struct TCaretPos {
    int Column = 1;
    int Row = 0;
};

struct TDocumentView;

class Editor {
public:
    // The editor of the view's document, comparing on its engines.
    explicit Editor(TDocumentView& view);
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Start-up state.
    void InitEditor();

    // ---- caret, selection and tab folding ----
    TANDEX_CORE_API void SetCaretMetrics(CaretHost* window, int x1, int x2, int topY);
    TANDEX_CORE_API void SetActiveSide(int side);
    TANDEX_CORE_API void ToggleInsertMode();
    void SwapEditorSides();
    TANDEX_CORE_API void HideEditCaret();
    void ShowEditCaret();
    TANDEX_CORE_API bool PlaceCaret(int column, int row, int side);
    TANDEX_CORE_API void RefreshCaret();
    TANDEX_CORE_API void CaretToTop();
    TANDEX_CORE_API void CaretToBottom();
    TANDEX_CORE_API void CaretLeft();
    TANDEX_CORE_API void CaretRight();
    TANDEX_CORE_API void CaretUp();
    TANDEX_CORE_API void CaretDown();
    TANDEX_CORE_API void CaretHome();
    TANDEX_CORE_API void CaretEnd();
    TANDEX_CORE_API void CaretGoTo(int column, int row);
    TANDEX_CORE_API void CaretGoToPoint(QPoint point) { CaretGoTo(point.x(), point.y()); }
    int GetCaretColumn() const { return Caret.Column; }
    int GetCaretRow() const { return Caret.Row; }
    QPoint GetEditCaret() const { return {Caret.Column, Caret.Row}; }
    void GetRowText(int row, QString& text) const;
    TANDEX_CORE_API void SetSelectionStart(int column, int row);
    TANDEX_CORE_API void SetSelectionEnd(int column, int row);
    TANDEX_CORE_API void SetSelection(int column1, int row1, int column2, int row2);
    TANDEX_CORE_API bool SelectWordAtCaret();
    TANDEX_CORE_API void GetWordOrSelection(QString& text);
    int FirstNonBlankColumn() const;
    // Folds the fill runs of text back into tabs; returns the caret column
    // mapped into the folded text, 0 when the text holds no fill.
    TANDEX_CORE_API int FoldTabFill(QString& text) const { return FoldTabFill(text, Caret.Column); }
    TANDEX_CORE_API int FoldTabFill(QString& text, int column) const;
    // Expands the tabs of text into fill runs; returns column mapped into the
    // expanded text.
    TANDEX_CORE_API int ExpandTabs(QString& text, int column) const;
    TANDEX_CORE_API int SnapHexColumn(int column, int direction) const;

    // ---- text changes ----
    TANDEX_CORE_API void RecompareCaretLine(bool wasDifferent);
    TANDEX_CORE_API void SetCaretRowAndRecompare(int row, bool wasDifferent);
    TANDEX_CORE_API void PushCaretUndo(int mode);
    TANDEX_CORE_API void SetLineText(int pane, int index, const QString& text);
    void StoreRowText(int row, const QString& text);
    void PadToCaret(int column, int index);
    TANDEX_CORE_API void InsertTextInLine(int pane, int index, int column, QString& rest, const QString& text, int lineNumber);
    TANDEX_CORE_API int DeleteSelection(int pane, int& firstColumn, bool& moreLines, bool& joinEnds);
    // False when the character could not be placed (the pane is full).
    bool InsertChar(QChar character, int column, int row, int& mappedColumn);
    TANDEX_CORE_API bool TypeChar(QChar character);
    // Set when the last typed character opened a row that continues its
    // line: the rows below moved, and the panes want comparing again.
    bool RowOpened = false;
    // Joins the next real line onto row; the joined line goes on (NoBreak)
    // where the next one went on. JoinedNoBreak tells whether the two met
    // without a break in the file, for the undo record that splits them.
    int JoinNextLine(int row);
    bool JoinedNoBreak = false;
    TANDEX_CORE_API int EditBackspace();
    TANDEX_CORE_API int EditDelete();
    TANDEX_CORE_API int EditNewLine();

    quint8 InsertMode = 1;
    quint8 EditBusy = 0;
    int FirstVisibleColumn = 0;
    TEditSelection Selection;
    quint8 CaretHidden = 1;
    quint8 NextDeleteKind = 5;
    TCaretPos Caret;
    int Pane1TextX = 0;
    int Pane2TextX = 0;
    int TopY = 0;
    int ActiveSide = 1;
    CaretHost* CaretWindow = nullptr;
    QString CurrentLine;
    // While set, placing the caret only stores the position.
    quint8 CaretFrozen = 0;

private:
    TDocumentView& view_;

    bool binaryView() const;
    int rowCount() const;
    int rowIndex(int row) const;
    QString rowText(int row) const;
    int rowLength(int row) const { return int(rowText(row).size()); }
    int tabSize() const;
    bool isFill(const QString& text, int column) const;
    int outOfFill(const QString& text, int column) const;
    int pastTabFill(const QString& text, int column) const;
    int nextRealRow(int row) const;
    int previousRealRow(int row) const;
    void storeLine(int pane, int row, const QString& text);
    TTextLine* makeRealLine(int pane, int row);
    int insertLineAfter(int pane, int index, const QString& text);
    int continuationRow(int row) const;
    int openContinuationRow(int row);
    bool deleteLastCharacter(int row, QChar& removed);
    void insertIntoLine(QChar character, int column, int row, int& mappedColumn);
};

}  // namespace tandex::engine
