// The selection model: how the selection commands and the caret selection
// become the selection marks of the active pane. Keys, mouse, search and the
// select buttons all end here, so the marks follow one set of rules.

#include "text_pair_view.h"

#include "config/app_settings.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "jobs/pair_load.h"
#include "navigation.h"
#include "pane_view.h"
#include "readouts.h"
#include "view_mode.h"
#include "window_services.h"

namespace tandex::ui {

namespace {

// Whether row takes part in a selection command (-1 .. -5) on pane.
bool commandMatches(const engine::TDocumentView& view, int command, int pane, int row) {
    const auto& st = view.Document;
    const auto& r = view.RowMaps;
    switch (command) {
    case -1: return r.RowDiffers(row) && view.FolderRowMaps.NewerSide(row) == pane;
    case -2: return r.RowDiffers(row);
    case -3: {
        const int other = 3 - pane;
        return st.FolderMode ? view.FolderRowMaps.FolderRowStatus(other, row) != 0 : r.IsRowMissing(other, row);
    }
    case -4: return !r.RowDiffers(row);
    default: return true;
    }
}

}  // namespace

void TTextPairView::applySelection(Qt::KeyboardModifiers shift, int row) {
    auto& st = load_.Document();
    auto& r = rows();
    auto& fr = folderRows();
    auto& ed = editor();
    const int pane = ed.ActiveSide;

    if (row < 0) {
        // Every folder a command opens is opened before the rows are
        // visited, in one pass over the tree: opening them one by one as
        // the walk meets them would move the rows behind each one again.
        const int caretEntry = caretFolderEntry();
        bool opened = false;
        if (st.FolderMode && config::AppSettings().FCTreeView) {
            if (row >= -3)
                fr.OpenDifferentFolders();
            else
                fr.OpenAllFolders();
            opened = true;
        } else if (st.FolderMode && (row == -5 || row == -6)) {
            // Selecting and inverting must reach the files of closed folders too.
            fr.OpenAllFolders();
            opened = true;
        }
        if (opened) {
            keepCaretOnEntry(caretEntry);
            p_.paneView.updateRowRange();
        }
        for (int i = 0; i < st.VisibleRowCount(); ++i) {
            if (row == -6) {
                const bool folder = fr.RowFolderState(i) != 0;
                const bool selected = r.RowSelectionKind(pane, i) != 0;
                r.SetRowSelection(pane, i, 1, !folder && !selected, 0);
                continue;
            }
            if (commandMatches(*load_.View(), row, pane, i)) r.SetRowSelection(pane, i, 1, true, 0);
        }
    } else {
        if (st.FolderMode) runs_.LastFolderRow() = row;
        const bool extend = shift.testFlag(Qt::ShiftModifier);
        if (shift.testFlag(Qt::ControlModifier) && !extend) {
            r.SetRowSelection(pane, row, 1, r.RowSelectionKind(pane, row) == 0, 0);
        } else if (!extend) {
            r.ClearSelection();
        } else {
            const engine::TEditSelection sel = ed.Selection;
            if (sel.EndRow == -1) {
                r.SetRowSelection(pane, row, sel.StartColumn, true, sel.EndColumn);
            } else {
                r.ClearSelection();
                const int anchor = sel.StartRow;
                if (anchor == row) {
                    const int first = std::max(1, std::min(sel.StartColumn, sel.EndColumn));
                    const int last = sel.EndColumn == 0 ? 0 : std::max(sel.StartColumn, sel.EndColumn);
                    r.SetRowSelection(pane, row, first, true, last);
                } else if (anchor < row) {
                    r.SetRowSelection(pane, anchor, std::max(1, sel.StartColumn), true, 0);
                    for (int i = anchor + 1; i < row; ++i) r.SetRowSelection(pane, i, 1, true, 0);
                    // An end column of 0 is a whole-row selection (the margin or the folder view).
                    r.SetRowSelection(pane, row, 1, true, sel.EndColumn);
                } else {
                    r.SetRowSelection(pane, anchor, 1, true, sel.StartColumn);
                    for (int i = row + 1; i < anchor; ++i) r.SetRowSelection(pane, i, 1, true, 0);
                    r.SetRowSelection(pane, row, std::max(1, sel.EndColumn), true, 0);
                }
            }
            windowControls_.updateControls();
        }
    }
    p_.readouts.refreshDetails(row);
}

int TTextPairView::caretFolderEntry() const {
    if (!load_.Document().FolderMode) return -1;
    return folderRows().FolderRowEntry(editor().GetCaretRow());
}

void TTextPairView::keepCaretOnEntry(int entry) {
    if (entry < 0) return;
    const int row = folderRows().FolderEntryRow(entry);
    auto& ed = editor();
    // Rows that came or went elsewhere leave the view where it was.
    if (row < 0 || row == ed.GetCaretRow()) return;
    ed.PlaceCaret(1, row, ed.ActiveSide);
    p_.navigation.scrollRowIntoView(row);
}

}  // namespace tandex::ui
