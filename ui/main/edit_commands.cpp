// The block edits of the Edit menu and the pane menu: inserting a text of
// several lines (paste, and the undo command putting deleted text back),
// cut, and the menu items and keys that reach them.

#include "edit_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <algorithm>
#include <vector>

#include "config/app_settings.h"
#include "config/services.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/pane_listener.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"
#include "jobs/pair_load.h"
#include "key_handling.h"
#include "main_window_layout.h"
#include "navigation.h"
#include "pane_view.h"
#include "readouts.h"
#include "text_pair_view.h"
#include "view_mode.h"
#include "window_helpers.h"
#include "window_services.h"

namespace tandex::ui {

namespace {

constexpr QChar kCR = QChar(13);
constexpr QChar kLF = QChar(10);
const QString kLineBreak = QStringLiteral("\r\n");

// Tags that find the first and the last line of an insert again after the
// rows were rebuilt.
constexpr quint8 kStartTag = 2;
constexpr quint8 kEndTag = 4;

// The text with its line breaks as CR LF: a CR not followed by LF gets one
// (also a CR at the very end, which would otherwise stay inside the line and
// break it only in the saved file), and a line longer than maxColumns is
// broken. LF alone stays a character. The first line starts at column.
// With cut given, it tells per break whether it only cuts a long line into
// rows, which the file keeps as one line.
QString breakLines(const QString& text, int column, int maxColumns, int& breaks,
                   std::vector<bool>* cut = nullptr) {
    QString out;
    out.reserve(text.size() + 16);
    breaks = 0;
    if (cut) cut->clear();
    int counter = column - 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == kCR) {
            out += kLineBreak;
            ++breaks;
            if (cut) cut->push_back(false);
            counter = 0;
            if (i + 1 < text.size() && text[i + 1] == kLF) ++i;
            continue;
        }
        if (++counter > maxColumns) {
            out += kLineBreak;
            ++breaks;
            if (cut) cut->push_back(true);
            counter = 1;
        }
        out += c;
    }
    return out;
}

// Where InsertTextInLine puts text given at column into a line holding
// stored: the position in the folded line (tabs as one character).
int foldedInsertPosition(const engine::Editor& ed, const QString& stored, int column) {
    QString folded = stored;
    if (config::AppSettings().TECurBEOL && folded.size() < column - 1)
        folded += QString(column - 1 - folded.size(), QChar(u' '));
    int at = ed.FoldTabFill(folded, column);
    if (at == 0) at = column;
    return std::clamp(at, 1, int(folded.size()) + 1);
}

// The column in the stored line that folded position at maps to.
int storedColumn(const engine::Editor& ed, const QString& stored, int at) {
    QString folded = stored;
    ed.FoldTabFill(folded, 1);
    return ed.ExpandTabs(folded, at);
}

// The number a position record names for a row: the row's line, or on a
// gap the nearest real line above plus 1.
int positionLineNumber(const engine::Rows& r, int pane, int row) {
    if (!r.IsRowMissing(pane, row)) return r.RowLineNumber(pane, row);
    for (int above = row - 1; above >= 0; --above)
        if (!r.IsRowMissing(pane, above)) return r.RowLineNumber(pane, above) + 1;
    return 1;
}

bool lineEditFocused(QLineEdit*& edit) {
    edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return edit != nullptr;
}

}  // namespace

void TEditCommands::createEditCommands(const Controls& controls) {
    controls_ = controls;
    const auto connectItem = [this](QAction* item, void (TEditCommands::*handler)(QObject*)) {
        if (!item) return;
        item->setProperty("Built", true);
        QObject::connect(item, &QAction::triggered, &window_, [this, item, handler] { (this->*handler)(item); });
    };
    // Shown from the start: a hidden item's shortcut would not reach it
    // before the Edit menu was first opened.
    for (const char* name : {"Paste1", "Cut1"}) {
        QAction* item = NamedAction(window_, QLatin1String(name));
        connectItem(item, name[0] == 'P' ? &TEditCommands::pmPaste1Click : &TEditCommands::pmCut1Click);
        item->setVisible(true);
    }
    QAction* undo = NamedAction(window_, QStringLiteral("Undo1"));
    connectItem(undo, &TEditCommands::Undo1Click);
    undo->setVisible(true);
    // Delete1 is connected with the keys; it is only shown from now on.
    NamedAction(window_, QStringLiteral("Delete1"))->setProperty("Built", true);
    connectItem(controls_.paste, &TEditCommands::pmPaste1Click);
    connectItem(controls_.cut, &TEditCommands::pmCut1Click);
    if (QAction* item = controls_.remove) {
        item->setProperty("Built", true);
        QObject::connect(item, &QAction::triggered, &window_, [this, item] { peers_.keys.pmDelete1Click(item); });
    }
    // Paste follows what the clipboard holds.
    if (QClipboard* clipboard = QApplication::clipboard())
        QObject::connect(clipboard, &QClipboard::dataChanged, &window_, [this] { windowControls_.updateControls(); });
    QObject::connect(controls_.undoLeft, &QAction::triggered, &window_, [this] { TB_UNDOLClick(controls_.undoLeft); });
    QObject::connect(controls_.undoRight, &QAction::triggered, &window_,
                     [this] { TB_UNDORClick(controls_.undoRight); });
}

// ---- inserting text ---------------------------------------------------------------

void TEditCommands::insertText(const QString& source, int index, int column) {
    auto& ed = view().LineEditor;
    auto& st = load_.Document();
    auto& r = view().RowMaps;
    const int pane = ed.ActiveSide;
    if (source.isEmpty() || ed.EditBusy || !engine::PaneStores::IsPane(pane) || peers_.keys.editingBlocked()) return;
    const int maxColumns = engine::MaxEditColumns();
    auto& lines = st.TextLines[size_t(pane)];

    // A pane that cannot take the new lines refuses before anything changed,
    // the selection included: freeing lines to make room would lose the
    // pane's last lines.
    int breaks = 0;
    breakLines(source, index < 0 ? ed.Caret.Column : column, maxColumns, breaks);
    if (breaks > 0 && qint64(st.LineCount[size_t(pane)]) + breaks > engine::kMaxFileLines) {
        config::showMessage(QStringLiteral("Warning:"), engine::kMaxEntryText, config::MsgKind::Warning);
        return;
    }

    ed.EditBusy = 1;
    const config::BusyCursor hourglass;
    if (index < 0) {
        peers_.keys.deleteAtCaret(0);
        ed.EditBusy = 1;
        column = ed.Caret.Column;
        index = r.TextRowIndex(ed.Caret.Row);
    }
    if (index < 0) {
        ed.EditBusy = 0;
        return;
    }
    column = std::max(column, 1);
    int startRow = std::max(0, r.TextRowOfLine(index));
    const bool wasDifferent = r.TextRowDiffers(startRow);
    editLine_ = std::max(0, r.RowLineNumber(pane, startRow) - 1);

    std::vector<bool> cut;
    const QStringList pieces = breakLines(source, column, maxColumns, breaks, &cut).split(kLineBreak);
    const int n = int(pieces.size()) - 1;
    bool structural = n > 0;
    if (n > 0) {
        // Before the line at the first column, else behind it. The other
        // pane is left as it is: the comparison aligns them again.
        const int at = column > 1 ? index + 1 : index;
        lines.InsertSlots(at, n, engine::kLineSlots);
        for (int k = 0; k < n; ++k) lines.New(at + k);
        // Behind the column the line's rest moves to the last new line, and
        // with it how the line ends.
        if (column > 1 && !lines.IsGap(index)) {
            lines[index + n]->NoBreak = lines[index]->NoBreak;
            lines[index]->NoBreak = 0;
        }
        auto& count = st.LineCount[size_t(pane)];
        count = std::min(std::max(count + n, at + n), engine::kMaxFileLines);
        st.UpdateMaxLineCount();
        engine::renumberLines(st, pane);
        r.FilterTextRows(r.TextViewFilter);
    }

    // Each piece ends its line; the part of the first line behind the
    // column moves to the end of the last one.
    const int startAt = foldedInsertPosition(ed, lines[index]->Text, column);
    QString rest, moved;
    int current = index, at = column;
    for (int k = 0; k < n; ++k) {
        ed.InsertTextInLine(pane, current, at, rest, pieces[k] + kCR, -1);
        moved += rest;
        ++current;
        at = 1;
    }
    const QString& last = pieces[n];
    if (lines.IsGap(current)) structural = true;
    const int lastAt = foldedInsertPosition(ed, lines[current]->Text, at);
    ed.InsertTextInLine(pane, current, at, rest, last, -1);
    const int startColumn = storedColumn(ed, lines[index]->Text, startAt);
    const int endColumn = storedColumn(ed, lines[current]->Text, lastAt + int(last.size()));
    if (!moved.isEmpty()) ed.InsertTextInLine(pane, current, endColumn, rest, moved, -1);
    // A piece cut at the row limit goes on in the next row, as a long line
    // read from a file does.
    bool cutAny = false;
    for (int k = 0; k < n; ++k) {
        if (!cut[size_t(k)] || lines.IsGap(index + k)) continue;
        lines[index + k]->NoBreak = 1;
        cutAny = true;
    }
    if (cutAny) st.LineBreaksChanged(pane);

    engine::fccTabs().MarkPaneModified(pane);
    const int endIndex = current;
    r.TagLineAtRow(pane, r.TextRowOfLine(index), kStartTag);
    r.TagLineAtRow(pane, r.TextRowOfLine(endIndex), kEndTag);
    ed.Caret.Row = startRow;
    if (structural) {
        peers_.keys.changedEdit({}, 4, 2);
    } else {
        ed.RecompareCaretLine(wasDifferent);
        peers_.keys.changedEdit({}, 1, 2);
    }
    editLine_ = 0;

    startRow = r.TakeTaggedLineRow(pane, kStartTag);
    int endRow = r.TakeTaggedLineRow(pane, kEndTag);
    if (endRow < 0) endRow = std::max(startRow, 0);
    engine::TCaretPos caretEnd{endColumn, endRow};
    if (st.UndoEnabled && startRow >= 0) {
        peers_.navigation.scrollRowIntoView(endRow);
        view().Undo.PushUndo(engine::ukPosition, pane, r.RowLineNumber(pane, startRow),
                             QString::number(positionLineNumber(r, pane, endRow)) + u':' + QString::number(endColumn),
                             startColumn);
        // The last line may now be too long: it is broken where a typed
        // Enter would break it.
        if (r.RowTextLength(pane, endRow) > maxColumns) {
            auto& s = config::AppSettings();
            const bool indent = s.TEAutoIndent;
            s.TEAutoIndent = false;
            ed.PlaceCaret(maxColumns + 1, endRow, pane);
            const int at = ed.EditNewLine();
            const bool broken = at >= 0;
            s.TEAutoIndent = indent;
            if (broken) {
                // Only a row ends there: the line goes on.
                lines[at - 1]->NoBreak = 1;
                st.LineBreaksChanged(pane);
                peers_.keys.changedEdit({}, 4, 0);
                if (endColumn > maxColumns) caretEnd = {endColumn - maxColumns, endRow + 1};
            }
        }
    }
    ed.PlaceCaret(caretEnd.Column, caretEnd.Row, pane);
    ed.SetSelection(ed.Caret.Column, ed.Caret.Row, 0, -1);
    r.ClearSelection();
    windowControls_.refreshView();
    ed.EditBusy = 0;
}

// ---- the menu commands ------------------------------------------------------------

void TEditCommands::pmPaste1Click(QObject*) {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) return;
    QLineEdit* edit = nullptr;
    if (lineEditFocused(edit)) {
        edit->paste();
        return;
    }
    if (!window_.isActiveWindow()) return;
    // The clipboard ends its lines with LF; here only CR breaks a line.
    QString text = clipboard->text();
    text.replace(kLineBreak, QString(kLF));
    text.replace(kLF, kLineBreak);
    view().Undo.BeginUndoGroup();
    repaint_.lockPaint();
    insertText(text, -1, 0);
    repaint_.unlockPaint();
    view().LineEditor.EditBusy = 0;
}

void TEditCommands::pmCut1Click(QObject* sender) {
    QLineEdit* edit = nullptr;
    if (lineEditFocused(edit)) {
        edit->cut();
        return;
    }
    if (peers_.keys.editingBlocked() || !engine::PaneStores::IsPane(view().LineEditor.ActiveSide) ||
        !window_.isActiveWindow())
        return;
    commands_.Copy1Click(sender);
    peers_.keys.pmDelete1Click(sender);
}

}  // namespace tandex::ui
