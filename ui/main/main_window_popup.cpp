// Copy and the text it puts on the clipboard, and copying the selected
// lines over the other pane's lines of the same rows.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QMenu>
#include <QTimer>

#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "command_windows.h"
#include "copy_lines.h"
#include "engine/editor.h"
#include "engine/pane_listener.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"
#include "folder_view_seam.h"
#include "hover_text.h"
#include "main_window.h"
#include "main_window_state.h"
#include "print_seams.h"

namespace tandex::ui {

namespace {

constexpr int kAllSelectButtons = 15;

// A part of a stored line as typed: tab fills folded back into tabs. Folding
// the two prefixes keeps every tab stop where the whole line has it.
QString foldedPart(const engine::Editor& ed, const QString& line, int first, int last) {
    auto folded = [&ed, &line](int n) {
        QString text = line.left(n);
        ed.FoldTabFill(text, 1);
        return text;
    };
    const QString head = folded(first - 1);
    return folded(last - 1).mid(head.size());
}

}  // namespace

// ---- copy ------------------------------------------------------------------------

void TF_Main::Copy1Click(QObject* sender) {
    // Ctrl+C reaches this window while the log viewer is open beside it or
    // the help text has the focus: they answer it with their own selection.
    if (folderView().LogViewVisible()) {
        folderView().CopyToClipboard();
        return;
    }
    if (help().CopyFocusedText()) return;
    if (readouts_.copyDetailsSelection(sender)) return;
    const config::BusyCursor busy;
    QString text = selectedText();
    if (ViewType() == vtFolder && text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(text);
}

QString TF_Main::selectedText() const {
    const auto& r = Rows();
    const auto& st = Document();
    const int pane = getActivePane(ViewType());
    if (ViewType() == vtFolder) {
        // Whole paths, so that the lines name the files wherever they are pasted.
        const auto& f = FolderRows();
        QString text;
        for (int row = 0; row < f.FolderRowCount; ++row)
            if (f.IsFolderRowSelected(row))
                text += st.RootedPath(pane, f.FolderRowPath(pane, row)) + QLatin1Char('\n');
        return text;
    }
    if (ViewType() != vtText && ViewType() != vtBinary) return {};
    const int count = st.VisibleRowCount();
    QString text;
    for (int row = 0; row < count; ++row) {
        const quint32 range = r.RowSelectionRange(pane, row);
        if (range == 0 || r.IsRowMissing(pane, row)) continue;
        const int index = r.RowIndex(row);
        const QString line = st.BinaryMode ? QString::fromLatin1(st.BinaryLines[size_t(pane)][index]->HexText())
                                           : st.TextLines[size_t(pane)][index]->Text;
        const int first = int(range & 0xFFFF);
        const int last = int(range >> 16);
        const bool toEnd = last == int(engine::kSelectionToEnd) || last > line.size();
        if (first <= 1 && toEnd) {
            text += r.RowCopyText(pane, row) + QLatin1Char('\n');
            continue;
        }
        text += foldedPart(Editor(), line, first, toEnd ? int(line.size()) + 1 : last);
        if (toEnd) text += QLatin1Char('\n');
    }
    return text;
}

// ---- copy to the other pane ------------------------------------------------------------

void TF_Main::BB_COPYTOClick(QObject*) {
    if (ViewType() == vtFolder)
        folder_.copySelectedFiles();
    else if (ViewType() == vtText)
        copySelectedLines();
    Tabs().resetSelectButtons(kAllSelectButtons);
    updateControls();
    refocusMain();
}

void TF_Main::copySelectedLines() {
    if (Keys().editingBlocked()) return;
    Mouse().pickMode(2);
    auto& r = Rows();
    auto& st = Document();
    auto& ed = Editor();
    const int source = ed.ActiveSide == 2 ? 2 : 1;
    const int target = engine::PaneStores::OtherSide(source);
    if (r.SelectedCount(false) == 0) {
        r.SetRowSelection(source, ed.Caret.Row, 1, true, 0);
        paneView_.repaintPanes();
    }
    if (r.ActiveSelectionSide() != source) return;
    if (config::AppSettings().CFCopyLines) {
        const QString question = CopyLinesText(r.SelectedCount(false), source) + QLatin1Char('?');
        if (config::showMessage(QStringLiteral("Tandex"), question, config::MsgKind::Question,
                                config::mbYes | config::mbNo, config::mrYes) != config::mrYes)
            return;
    }
    if (st.FileNames[size_t(target)].isEmpty()) {
        Keys().newEmptyPane(false, target, access::FZDateTimeToFileTime(QDateTime::currentDateTime()));
        setActivePane(ViewType(), source);
        ed.SetActiveSide(source);
    }

    auto& undo = UndoStack();
    int changed = 0;
    {
        // Nothing may repaint or edit the panes while their lines change.
        ++busyDepth_;
        undo.BeginUndoGroup();
        undo.PushUndo(engine::ukWindowEdit13, target, ed.Caret.Row, QString(), 0);
        changed = CopyMarkedLinePairs(*pairLoad_.View(), source);
        if (changed > 0) {
            undo.PushUndo(engine::ukWindowEdit11, target, 0, QString(), 0);
            st.UpdateMaxLineCount();
            st.LineCount[size_t(target)] = st.MaxLineCount;
            engine::renumberLines(st, target);
        } else {
            undo.PopUndo(target);
        }
        --busyDepth_;
    }
    if (changed > 0) {
        (target == 1 ? P_LImage : P_RImage)->hide();
        textView_.recompare();
        refreshView();
    }
    refreshView();
    timHiddenLn->stop();
    readouts_.showInsertState();
}

}  // namespace tandex::ui
