/*
 * Keeps one undo stack per pane and folds runs of keystrokes into the top record. PushUndo turns a
 * row into a file line for kinds that carry one, then merges or appends. PopUndo hands back the
 * top record. savedDepth_ records the stack depth at the last save or load. MarkSaved sets it;
 * AtSavedPoint compares it with the current depth. Merging into the saved top record, or popping
 * below the saved depth, sets it to -1 for good.
 */
#include "engine/undo_stack.h"

#include "engine/pane_listener.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/document_view.h"


namespace tandex::engine {

namespace {

bool carriesLineNumber(int kind) {
    return kind == ukCaret || kind == ukBackspace || kind == ukDelete || kind == ukTyped || kind == ukWindowEdit13;
}

}  // namespace

void UndoStack::PushUndo(int kind, int pane, int rowOrLine, const QString& text, int column, quint8 noBreak) {
    if (!PaneStores::IsPane(pane) || !view_.Document.UndoEnabled) return;
    auto& stack = stacks_[size_t(pane)];
    // These kinds get a row, which RowMaps turns into a file line number; other kinds keep the
    // caller's value.
    const quint32 line =
        carriesLineNumber(kind) ? quint32(view_.RowMaps.RowLineNumber(pane, rowOrLine)) : quint32(rowOrLine);
    if (stack.empty()) {
        paneListener().undoListStarted(pane);
    } else {
        TUndoRec& top = stack.back();
        const bool sameLine = top.Line == line && top.Kind == kind;
        bool merge = false;
        // Typing merges when it lands one column after the top record, e.g. top at column 4 and
        // next at 5, and when both carry text or both carry none.
        if (sameLine && kind == ukTyped)
            merge = top.Column == column - 1 && top.Text.isEmpty() == text.isEmpty();
        else if (sameLine && kind == ukDelete)
            merge = top.Column == column;
        else if (sameLine && kind == ukBackspace)
            merge = top.Column == column + 1;
        // A run merges at most as many keystrokes as a line holds.
        if (merge && noBreak == 0 && top.MergeCount < MaxEditColumns() - 1) {
            // The saved text ended with this record as it was.
            if (qsizetype(stack.size()) == savedDepth_[size_t(pane)]) savedDepth_[size_t(pane)] = -1;
            top.Column = column;
            ++top.MergeCount;
            top.Text += text;  // Backspace runs collect their characters last-deleted last, i.e. reversed
            return;
        }
    }
    TUndoRec rec;
    rec.Kind = quint8(kind);
    rec.Column = column;
    rec.Text = text;
    rec.Line = line;
    // After BeginUndoGroup the group's first record gets 0, and every later record gets 1.
    rec.Continues = UndoContinues;
    rec.NoBreak = noBreak;
    stack.push_back(std::move(rec));
    UndoContinues = 1;
}

TUndoRec UndoStack::PopUndo(int pane) {
    if (!PaneStores::IsPane(pane) || stacks_[size_t(pane)].empty()) return {};
    auto& stack = stacks_[size_t(pane)];
    TUndoRec rec = std::move(stack.back());
    stack.pop_back();
    // Below the saved point: what is pushed from here on is another text.
    if (qsizetype(stack.size()) < savedDepth_[size_t(pane)]) savedDepth_[size_t(pane)] = -1;
    return rec;
}

void UndoStack::MarkSaved(int pane) {
    if (PaneStores::IsPane(pane)) savedDepth_[size_t(pane)] = qsizetype(stacks_[size_t(pane)].size());
}

bool UndoStack::AtSavedPoint(int pane) const {
    return PaneStores::IsPane(pane) && savedDepth_[size_t(pane)] == qsizetype(stacks_[size_t(pane)].size());
}

bool UndoStack::HasUndo(int pane) const { return PaneStores::IsPane(pane) && !stacks_[size_t(pane)].empty(); }

void UndoStack::ClearUndo(int pane) {
    if (!PaneStores::IsPane(pane)) return;
    stacks_[size_t(pane)].clear();
    stacks_[size_t(pane)].shrink_to_fit();
    UndoMark[size_t(pane)] = 0;
    // The empty stack counts as the saved point.
    savedDepth_[size_t(pane)] = 0;
}

const std::vector<TUndoRec>& UndoStack::Records(int pane) const {
    // A pane number outside the range falls back to stack 0.
    return stacks_[PaneStores::IsPane(pane) ? size_t(pane) : 0];
}

void UndoStack::SwapStacks() {
    // Stack 0 is not touched.
    stacks_[1].swap(stacks_[2]);
    std::swap(UndoMark[1], UndoMark[2]);
    std::swap(savedDepth_[1], savedDepth_[2]);
}


}  // namespace tandex::engine
