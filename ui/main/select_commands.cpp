// The selection commands: the select buttons of the pane header and the
// Edit menu's and the row menus' selection items behind them.

#include "select_commands.h"

#include <QAction>

#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "flat_button.h"
#include "image_view.h"
#include "jobs/pair_load.h"
#include "main_window_layout.h"
#include "navigation.h"
#include "pane_view.h"
#include "readouts.h"
#include "text_pair_view.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "select_buttons.h"
#include "window_services.h"

namespace tandex::ui {

namespace {

// applySelection's commands by selectRows kind (kind 1 selects otherwise).
int selectionCommand(int kind) {
    switch (kind) {
    case skEveryRow: return -5;
    case skNewer: return -1;
    case skEqual: return -4;
    case skDifferent: return -2;
    case skOrphans: return -3;
    case skInvert: return -6;
    default: return 0;
    }
}

bool named(const QObject* sender, const char* name) {
    return sender && sender->objectName() == QLatin1String(name);
}

}  // namespace

engine::TDocumentView& TSelectCommands::view() const { return *load_.View(); }

// ---- selection --------------------------------------------------------------

void TSelectCommands::selectRows(int pane, int kind) {
    // Every kind ends the same way: the other pane's newer button is relabelled, the row range,
    // selection, status bar and controls are refreshed, and the caret goes to column 1 of its row.
    auto& r = view().RowMaps;
    auto& ed = view().LineEditor;
    const int type = viewMode_.Type();
    // Invert works on the selection as it stands, so only the other kinds start from an empty
    // selection.
    if (kind != skInvert) r.ClearSelection();
    paneState_.setActivePane(type, pane);
    ed.SetActiveSide(pane);
    if (kind == skAllFiles) {
        r.SelectAllRows(pane);
        if (type == vtFolder) view().FolderRowMaps.UnselectFolders(pane);
    } else if (const int command = selectionCommand(kind)) {
        peers_.text.applySelection(Qt::NoModifier, command);
    }
    // Only these kinds pick rows scattered over the list, so the first selected row is scrolled
    // into view; FirstSelectedRow gives -1 when nothing matched, and then the view stays where it
    // is.
    if (kind == skNewer || kind == skDifferent || kind == skOrphans) {
        const int first = r.FirstSelectedRow();
        if (first >= 0) peers_.navigation.scrollRowIntoView(first);
    }
    // Only one pane's newer button can stand pressed for the selection shown.
    TFlatButton2* other = pane == 1 ? buttons_.rightNew : buttons_.leftNew;
    other->setProperty("Tag", pane == 1 ? 256 : 0);
    peers_.tabs.labelSelectButton(other);
    peers_.panes.updateRowRange();
    peers_.navigation.refreshSelection();
    peers_.readouts.updateStatusBar();
    windowControls_.updateControls();
    ed.CaretGoTo(1, ed.GetCaretRow());
}

void TSelectCommands::SelectLeftAllClick(QObject* sender) {
    // The image view steps the frames of an icon instead.
    if (peers_.images.selectButtonStepsFrame(buttons_.leftAll) || viewMode_.Type() == vtFree) return;
    // A QAction sender is a menu item; a null sender or a button counts as a button click, as does
    // the left pane menu's own item.
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const bool plain = !item || named(sender, "pmInLeftPane1");
    // The button's Tag holds its current face; selectAllStep turns it into the next face's tag, a
    // mask of buttons to release and the kind to select, where skClear means the step deselects
    // instead.
    const TSelectStep step = selectAllStep(buttons_.leftAll->property("Tag").toInt(), false, item, plain);
    buttons_.leftAll->setProperty("Tag", step.tag);
    peers_.tabs.labelSelectButton(buttons_.leftAll);
    peers_.tabs.resetSelectButtons(step.releaseMask);
    if (step.kind != skClear) {
        selectRows(1, step.kind);
        return;
    }
    // The clearing step bypasses selectRows, so the selection is dropped, the panes repainted and
    // the controls refreshed here.
    view().RowMaps.ClearSelection();
    repaint_.invalidatePanes(true);
    windowControls_.updateControls();
}

void TSelectCommands::SelectRightAllClick(QObject* sender) {
    if (peers_.images.selectButtonStepsFrame(buttons_.rightAll) || viewMode_.Type() == vtFree) return;
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const bool inPane = named(sender, "pmInRightPane1");
    // Unlike the left side, the third argument here is whether the sender is the right pane menu's
    // item, not whether it is any menu item.
    const TSelectStep step = selectAllStep(buttons_.rightAll->property("Tag").toInt(), true, inPane, !item || inPane);
    buttons_.rightAll->setProperty("Tag", step.tag);
    peers_.tabs.labelSelectButton(buttons_.rightAll);
    peers_.tabs.resetSelectButtons(step.releaseMask);
    if (step.kind != skClear) {
        selectRows(2, step.kind);
        return;
    }
    view().RowMaps.ClearSelection();
    repaint_.invalidatePanes(true);
    windowControls_.updateControls();
}

void TSelectCommands::selectAllKeyStep(int pane) {
    // The button itself is passed as sender, so qobject_cast finds no QAction and the step runs as
    // a plain button click.
    if (pane == 2)
        SelectRightAllClick(buttons_.rightAll);
    else
        SelectLeftAllClick(buttons_.leftAll);
}

void TSelectCommands::SelectAllNewerLClick(QObject* sender) {
    // Image and free views have no newer-rows selection, so the click does nothing there.
    if (viewMode_.Type() == vtImage || viewMode_.Type() == vtFree) return;
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const TSelectStep step =
        selectNewStep(buttons_.leftNew->property("Tag").toInt(), false, item, viewMode_.Type() == vtFolder);
    buttons_.leftNew->setProperty("Tag", step.tag);
    peers_.tabs.labelSelectButton(buttons_.leftNew);
    peers_.tabs.resetSelectButtons(step.releaseMask);
    selectRows(1, step.kind);
}

void TSelectCommands::SelectAllNewerRClick(QObject* sender) {
    if (viewMode_.Type() == vtImage || viewMode_.Type() == vtFree) return;
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const TSelectStep step =
        selectNewStep(buttons_.rightNew->property("Tag").toInt(), true, item, viewMode_.Type() == vtFolder);
    buttons_.rightNew->setProperty("Tag", step.tag);
    peers_.tabs.labelSelectButton(buttons_.rightNew);
    peers_.tabs.resetSelectButtons(step.releaseMask);
    selectRows(2, step.kind);
}

void TSelectCommands::Selectalllines1Click(QObject* sender) {
    // The menu item steps the active pane's select-all button, passing its own sender so the
    // handler sees a menu item.
    if (paneState_.getActivePane(viewMode_.Type()) == 1)
        SelectLeftAllClick(sender);
    else
        SelectRightAllClick(sender);
}

void TSelectCommands::SelectallDifLines1Click(QObject* sender) {
    peers_.tabs.resetSelectButtons(15);
    // One handler serves two items: a sender named Selectallnewerfiles1 selects newer rows, and
    // any other sender, null included, selects the different ones.
    selectRows(paneState_.getActivePane(viewMode_.Type()),
               named(sender, "Selectallnewerfiles1") ? skNewer : skDifferent);
}

void TSelectCommands::Selectalladdedlines1Click(QObject*) {
    peers_.tabs.resetSelectButtons(15);
    selectRows(paneState_.getActivePane(viewMode_.Type()), skOrphans);
}

void TSelectCommands::Selectallorphanfiles1Click(QObject* sender) { Selectalladdedlines1Click(sender); }

void TSelectCommands::SelectOrphansLeftClick(QObject*) { selectRows(1, skOrphans); }

void TSelectCommands::SelectOrphansRightClick(QObject*) { selectRows(2, skOrphans); }

void TSelectCommands::InvertSelectionClick(QObject*) {
    selectRows(paneState_.getActivePane(viewMode_.Type()), skInvert);
}

void TSelectCommands::Selectallfilesinthisfolder1Click(QObject*) {
    if (viewMode_.Type() != vtFolder) return;
    auto& f = view().FolderRowMaps;
    f.ClearFolderSelection();
    peers_.tabs.resetSelectButtons(15);
    const int row = view().LineEditor.GetCaretRow();
    // A closed folder (state 1) has no child rows yet, so it is opened first and the row range
    // updated before the scan.
    if (f.RowFolderState(row) == 1) {
        f.ToggleFolderRow(row);
        peers_.panes.updateRowRange();
    }
    // The folder's rows follow it directly: its subtree ends at the first
    // row that is not deeper.
    const int depth = f.RowFolderDepth(row);
    const int pane = paneState_.getActivePane(vtFolder);
    // Only direct children (depth + 1) with state 0 are selected. Example: a folder of depth 2 at
    // row 10, rows 11 and 12 at depth 3, row 13 at depth 4 and row 14 at depth 2: the scan stops
    // at 14, skips 13 and selects 11 or 12 only where its state is 0.
    for (int r = row + 1; r < f.FolderRowCount && f.RowFolderDepth(r) > depth; ++r)
        if (f.RowFolderDepth(r) == depth + 1 && f.RowFolderState(r) == 0) f.SetFolderRowSelected(pane, r, true);
    peers_.navigation.refreshSelection();
    windowControls_.updateControls();
}

}  // namespace tandex::ui
