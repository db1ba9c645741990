// The undo command: pops the active pane's records of the latest group and
// replays each through the routines a user's keys and commands run, with
// recording off, so that every changed line is compared again as it would
// be after typing.

#include "edit_commands.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/compare/line_keys.h"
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
#include "window_services.h"

namespace tandex::ui {

namespace {

constexpr QChar kTabFill = QChar(127);

// Undo columns of a copied line's record.
constexpr int kRestoreLine = 0;
constexpr int kRemoveLine = 1;
constexpr int kRestoreText = 2;

void caretTo(engine::TDocumentView& v, int pane, int column, int row) {
    auto& ed = v.LineEditor;
    ed.PlaceCaret(column, row, pane);
    ed.SetSelection(ed.Caret.Column, ed.Caret.Row, 0, -1);
    v.RowMaps.ClearSelection();
}

// The index of the real line numbered number, -1 when there is none.
int indexOfLineNumber(const engine::PaneStores& stores, int pane, int number) {
    const auto& lines = stores.TextLines[size_t(pane)];
    for (int i = 0; i < lines.StoredSize(); ++i)
        if (!lines.IsGap(i) && lines[i]->LineNumber == number) return i;
    return -1;
}

// "line:column" of a position record.
std::pair<int, int> positionOf(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    return {text.left(colon).toInt(), text.mid(colon + 1).toInt()};
}

// The folded position of a stored column of line.
int foldedColumn(const engine::Editor& ed, const QString& line, int column) {
    QString copy = line;
    const int at = ed.FoldTabFill(copy, column);
    return at == 0 ? column : at;
}

// Removes the text from (column1, index1) up to before (column2, index2):
// the start line keeps what stood before column1 and takes the end line's
// part from column2 on; the lines in between and the end line go.
void removeSpan(engine::TDocumentView& v, int pane, int index1, int column1, int index2, int column2) {
    auto& ed = v.LineEditor;
    auto& lines = v.Document.TextLines[size_t(pane)];
    if (lines.IsGap(index1)) return;
    const QString first = lines[index1]->Text;
    const QString last = lines[index2]->Text;
    QString head = first, tail = last;
    const int from = foldedColumn(ed, first, column1);
    const int to = foldedColumn(ed, last, column2);
    ed.FoldTabFill(head, 1);
    ed.FoldTabFill(tail, 1);
    QString joined = head.left(from - 1) + tail.mid(to - 1);
    ed.ExpandTabs(joined, 1);
    ed.SetLineText(pane, index1, joined);
    if (index2 > index1) {
        // The joined line ends as the end line did.
        if (!lines.IsGap(index2)) lines[index1]->NoBreak = lines[index2]->NoBreak;
        v.Document.FreeTextLines(index1 + 1, index2, lines);
    }
}

// Sets the NoBreak of the real line numbered number.
void setLineGoesOn(engine::PaneStores& stores, int pane, int number, bool goesOn) {
    const int index = indexOfLineNumber(stores, pane, number);
    if (index < 0) return;
    stores.TextLines[size_t(pane)][index]->NoBreak = goesOn ? 1 : 0;
    stores.LineBreaksChanged(pane);
}

}  // namespace

engine::TDocumentView& TEditCommands::view() const { return *load_.View(); }

// ---- the toolbar buttons ----------------------------------------------------------

void TEditCommands::TB_UNDOLClick(QObject*) { undoButtonClick(controls_.undoLeft, 1); }

void TEditCommands::TB_UNDORClick(QObject*) { undoButtonClick(controls_.undoRight, 2); }

void TEditCommands::undoButtonClick(QAction* button, int pane) {
    if (viewMode_.Type() != vtText && viewMode_.Type() != vtBinary) return;
    // A click while a replay runs would switch its pane under it.
    if (undoButtonDown_[size_t(pane)] || undoRunning_) return;
    undoButtonDown_[size_t(pane)] = true;
    auto* shown = qobject_cast<QToolButton*>(controls_.toolBar->widgetForAction(button));
    if (shown) shown->setDown(true);
    config::eventPump().processEvents();
    paneState_.setActivePane(viewMode_.Type(), pane);
    view().LineEditor.SetActiveSide(pane);
    Undo1Click(button);
    if (shown) shown->setDown(false);
    undoButtonDown_[size_t(pane)] = false;
}

// ---- the undo command -------------------------------------------------------------

void TEditCommands::restoreLineFilter() {
    if (!undoFilterOff_) return;
    undoFilterOff_ = false;
    auto& r = view().RowMaps;
    load_.Document().LineFilterActive = 1;
    r.FilterTextRows(r.TextViewFilter);
    peers_.panes.updateRowRange();
}

void TEditCommands::Undo1Click(QObject*) {
    auto& st = load_.Document();
    auto& ed = view().LineEditor;
    auto& undo = view().Undo;
    if (!st.UndoEnabled || !config::AppSettings().TEEnabled || undoRunning_) return;
    st.UndoEnabled = 0;
    undoRunning_ = true;
    const config::BusyCursor hourglass;
    // The window comes back to normal also when a replay throws.
    struct Finish {
        TEditCommands* self;
        ~Finish() {
            auto& ed = self->view().LineEditor;
            ed.EditBusy = 0;
            self->restoreLineFilter();
            self->peers_.navigation.scrollRowIntoView(ed.Caret.Row);
            self->undoRunning_ = false;
            self->repaint_.unlockPaint();
            self->windowControls_.refreshView();
            self->load_.Document().UndoEnabled = 1;
        }
    } finish{this};
    repaint_.lockPaint();
    view().RowMaps.ClearLineSelection();
    const int pane = ed.ActiveSide;
    if (!engine::PaneStores::IsPane(pane)) return;

    for (;;) {
        engine::TUndoRec rec = undo.PopUndo(pane);
        if (rec.Kind == engine::ukNone) break;
        bool known = false;
        {
            struct AfterRecord {
                TEditCommands* self;
                int pane;
                ~AfterRecord() {
                    self->view().LineEditor.EditBusy = 0;
                    auto& undo = self->view().Undo;
                    auto& tabs = engine::fccTabs();
                    if (undo.HasUndo(pane)) {
                        // Back at the text last saved, with edits from
                        // before the save still to undo.
                        if (undo.AtSavedPoint(pane)) {
                            tabs.ClearPaneModified(pane);
                            self->commands_.updateSaveCommands();
                            self->windowControls_.updateControls();
                        }
                        return;
                    }
                    // The stack is back where the pane was last loaded, or
                    // past a save that left records (the undo mark).
                    if (undo.UndoMark[size_t(pane)])
                        tabs.MarkPaneModified(pane);
                    else
                        tabs.ClearPaneModified(pane);
                    self->restoreLineFilter();
                    self->commands_.updateSaveCommands();
                    self->windowControls_.updateControls();
                }
            } after{this, pane};
            known = replayUndo(pane, rec);
        }
        if (!known) access::FZLog(QStringLiteral("Unkown UNDO: ") + QString::number(rec.Kind));
        if (!rec.Continues) break;
    }
}

bool TEditCommands::replayUndo(int pane, engine::TUndoRec& rec) {
    auto& ed = view().LineEditor;
    auto& r = view().RowMaps;
    auto& st = load_.Document();
    auto& lines = st.TextLines[size_t(pane)];
    const int row = std::max(0, r.RowOfLineNumber(pane, int(rec.Line)));
    switch (rec.Kind) {
    case engine::ukCaret:
        caretTo(view(), pane, rec.Column, row);
        peers_.keys.changedEdit({}, 0, 3);
        peers_.readouts.refreshDetails(row);
        return true;

    case engine::ukDeleted: {
        if (rec.Column > 0) {
            caretTo(view(), pane, rec.Column, row);
            insertText(rec.Text, r.TextRowIndex(row), rec.Column);
            return true;
        }
        // Whole lines: back above the line that followed them, or behind
        // the pane's last line when they were its end.
        const int next = indexOfLineNumber(load_.Document(), pane, int(rec.Line) + 1);
        bool restored = true;
        if (next >= 0) {
            caretTo(view(), pane, 1, std::max(0, r.TextRowOfLine(next)));
            insertText(rec.Text + QStringLiteral("\r\n"), next, 1);
        } else if (const int above = indexOfLineNumber(load_.Document(), pane, int(rec.Line)); above >= 0) {
            const int end = lines[above]->Length() + 1;
            caretTo(view(), pane, end, std::max(0, r.TextRowOfLine(above)));
            insertText(QStringLiteral("\r\n") + rec.Text, above, end);
        } else {
            restored = false;
        }
        if (restored) {
            // The line ends as they were before the delete.
            const int last = int(rec.Line) + int(rec.Text.count(QStringLiteral("\r\n"))) + 1;
            setLineGoesOn(load_.Document(), pane, last, rec.NoBreak & 2);
            if (rec.NoBreak & 1) setLineGoesOn(load_.Document(), pane, int(rec.Line), true);
        }
        return true;
    }

    case engine::ukBackspace:
    case engine::ukDelete:
    case engine::ukTyped:
        typeBack(pane, rec, row);
        return true;

    case engine::ukWindowEdit6: {
        // A joined line is split again where the two met.
        caretTo(view(), pane, rec.Column, row);
        const int index = r.TextRowIndex(row);
        const int number = r.RowLineNumber(pane, row);
        insertText(QStringLiteral("\r\n"), index, rec.Column);
        lines[index + 1]->Key = 0;
        // Two rows of one file line met there: they meet again without a break.
        if (rec.NoBreak & 1) setLineGoesOn(load_.Document(), pane, number, true);
        return true;
    }

    case engine::ukWindowEdit7: {
        engine::TUndoRec replaced = view().Undo.PopUndo(pane);
        if (replaced.Kind != engine::ukWindowEdit2) {
            rec = std::move(replaced);
            return false;
        }
        const int endColumn = positionOf(rec.Text).second;
        const int index = r.TextRowIndex(row);
        const bool wasDifferent = r.TextRowDiffers(row);
        const QString text = lines[index]->Text;
        ed.SetLineText(pane, index, text.left(rec.Column - 1) + replaced.Text + text.mid(endColumn - 1));
        ed.SetCaretRowAndRecompare(row, wasDifferent);
        rec = std::move(replaced);
        repaint_.invalidatePanes(false);
        return true;
    }

    case engine::ukPosition: {
        // The span an insert or a padding added goes again.
        const auto [endNumber, endColumn] = positionOf(rec.Text);
        const int endRow = std::max(0, r.RowOfLineNumber(pane, endNumber));
        const int first = r.TextRowIndex(row), last = r.TextRowIndex(endRow);
        if (first < 0 || last < first) return true;
        const bool wasDifferent = r.TextRowDiffers(row);
        removeSpan(view(), pane, first, rec.Column, last, endColumn);
        caretTo(view(), pane, rec.Column, row);
        editLine_ = std::max(0, r.RowLineNumber(pane, row) - 1);
        if (last > first) {
            peers_.keys.changedEdit({}, 4, 2);
        } else {
            ed.RecompareCaretLine(wasDifferent);
            peers_.keys.changedEdit({}, 1, 2);
        }
        return true;
    }

    case engine::ukNewLine: {
        caretTo(view(), pane, rec.Column, row);
        bool lineAbove = false;
        for (int above = row - 1; above >= 0 && !lineAbove; --above) lineAbove = !r.IsRowMissing(pane, above);
        const int index = r.TextRowIndex(row);
        if (lineAbove || index < 0 || lines.IsGap(index) || lines[index]->Length() > 0) {
            peers_.keys.deleteAtCaret(2);
            return true;
        }
        // Backspace has no line to join the pane's first line to: the line
        // made out of a gap or by Enter there goes back to a gap directly.
        editLine_ = 0;
        st.FreeTextLine(pane, index);
        engine::renumberLines(st, pane);
        caretTo(view(), pane, 1, row);
        peers_.keys.changedEdit({}, 4, 2);
        return true;
    }

    case engine::ukWindowEdit11:
        // Rows and line indices must coincide for the copied lines' records.
        if (r.HiddenRowCount > 0 && st.LineFilterActive) {
            st.LineFilterActive = 0;
            undoFilterOff_ = true;
            r.FilterTextRows(r.TextViewFilter);
            peers_.panes.updateRowRange();
        }
        return true;

    case engine::ukWindowEdit12: {
        const int index = r.TextRowIndex(row);
        if (rec.Column == kRestoreLine) {
            // Split off behind the line it followed; the first line of the
            // pane is split off at its start instead.
            caretTo(view(), pane, 1, row);
            if (rec.Line > 0) ed.CaretEnd();
            // The split hands the line's end to the new line; the line keeps its own.
            const quint8 kept = lines.IsGap(index) ? 0 : lines[index]->NoBreak;
            const int at = ed.EditNewLine();
            if (at >= 0) {
                const int restored = rec.Line > 0 ? at : index;
                ed.SetLineText(pane, restored, rec.Text);
                if (rec.Line > 0 && !lines.IsGap(index)) lines[index]->NoBreak = kept;
                if (!lines.IsGap(restored)) lines[restored]->NoBreak = rec.NoBreak & 1;
                st.LineBreaksChanged(pane);
            }
            peers_.keys.changedEdit({}, 4, 0);
        } else if (rec.Column == kRemoveLine) {
            st.FreeTextLines(index, index, lines);
        } else if (rec.Column == kRestoreText) {
            ed.SetLineText(pane, index, rec.Text);
            lines[index]->Differs = 0;
            if (!lines.IsGap(index)) {
                lines[index]->NoBreak = rec.NoBreak & 1;
                st.LineBreaksChanged(pane);
            }
        }
        engine::renumberLines(st, pane);
        return true;
    }

    case engine::ukWindowEdit13:
        engine::LineKeys::ClearLineKeys(load_.Document().Sides());
        peers_.text.scheduleRecompare();
        return true;

    default:
        return false;
    }
}

// Types the characters of a Delete, Backspace or typing record back in, or
// deletes what typing added, through the window's own key handlers.
void TEditCommands::typeBack(int pane, const engine::TUndoRec& rec, int row) {
    auto& ed = view().LineEditor;
    const quint8 insertMode = ed.InsertMode;
    caretTo(view(), pane, rec.Column, row);
    if (rec.Kind == engine::ukTyped) {
        if (rec.Text.isEmpty()) {
            for (int i = 0; i <= rec.MergeCount; ++i) {
                if (i > 0) caretTo(view(), pane, std::max(1, ed.Caret.Column - 1), ed.Caret.Row);
                peers_.keys.deleteAtCaret(1);
                ed.EditBusy = 0;
            }
        } else {
            // Overwritten characters go back over what replaced them, last first.
            ed.InsertMode = 0;
            QString text = rec.Text;
            while (!text.isEmpty()) {
                QChar c = text.back();
                text.chop(1);
                peers_.keys.FormKeyPress(&window_, c);
                int column = ed.Caret.Column - 1;
                if (!text.isEmpty()) --column;
                caretTo(view(), pane, std::max(1, column), ed.Caret.Row);
            }
            ed.InsertMode = insertMode;
        }
        peers_.keys.changedEdit({}, 0, 2);
        peers_.navigation.scrollRowIntoView(row);
        return;
    }
    ed.InsertMode = 1;
    // Backspace runs hold their characters last-deleted last: from the end
    // of the text they come back in the line's order.
    for (qsizetype i = rec.Text.size(); i-- > 0;) {
        QChar c = rec.Text[i];
        if (c == kTabFill) {
            int key = Qt::Key_Tab;
            peers_.keys.FormKeyDown(&window_, key, Qt::NoModifier);
        } else {
            peers_.keys.FormKeyPress(&window_, c);
        }
        if (rec.Kind == engine::ukDelete) caretTo(view(), pane, rec.Column, row);
    }
    ed.InsertMode = insertMode;
    peers_.navigation.scrollRowIntoView(row);
}

}  // namespace tandex::ui
