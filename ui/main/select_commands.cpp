// The selection commands: the select buttons of the pane header and the
// Edit menu's and the row menus' selection items behind them.

#include "select_commands.h"

#include <QAction>

#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "flat_button.h"
#include "main_window.h"
#include "select_buttons.h"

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

// ---- selection --------------------------------------------------------------

void TSelectCommands::selectRows(int pane, int kind) {
    auto& r = w_.Rows();
    auto& ed = w_.Editor();
    const int type = w_.ViewType();
    if (kind != skInvert) r.ClearSelection();
    w_.setActivePane(type, pane);
    ed.SetActiveSide(pane);
    if (kind == skAllFiles) {
        r.SelectAllRows(pane);
        if (type == vtFolder) w_.FolderRows().UnselectFolders(pane);
    } else if (const int command = selectionCommand(kind)) {
        w_.TextView().applySelection(Qt::NoModifier, command);
    }
    if (kind == skNewer || kind == skDifferent || kind == skOrphans) {
        const int first = r.FirstSelectedRow();
        if (first >= 0) w_.Navigation().scrollRowIntoView(first);
    }
    // Only one pane's newer button can stand pressed for the selection shown.
    TFlatButton2* other = pane == 1 ? w_.fbRSelNew : w_.fbLSelNew;
    other->setProperty("Tag", pane == 1 ? 256 : 0);
    w_.Tabs().labelSelectButton(other);
    w_.PaneView().updateRowRange();
    w_.Navigation().refreshSelection();
    w_.Readouts().updateStatusBar();
    w_.updateControls();
    ed.CaretGoTo(1, ed.GetCaretRow());
}

void TSelectCommands::SelectLeftAllClick(QObject* sender) {
    // The image view steps the frames of an icon instead.
    if (w_.ImageView().selectButtonStepsFrame(w_.fbLSelAll) || w_.ViewType() == vtFree) return;
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const bool plain = !item || named(sender, "pmInLeftPane1");
    const TSelectStep step = selectAllStep(w_.fbLSelAll->property("Tag").toInt(), false, item, plain);
    w_.fbLSelAll->setProperty("Tag", step.tag);
    w_.Tabs().labelSelectButton(w_.fbLSelAll);
    w_.Tabs().resetSelectButtons(step.releaseMask);
    if (step.kind != skClear) {
        selectRows(1, step.kind);
        return;
    }
    w_.Rows().ClearSelection();
    w_.invalidatePanes(true);
    w_.updateControls();
}

void TSelectCommands::SelectRightAllClick(QObject* sender) {
    if (w_.ImageView().selectButtonStepsFrame(w_.fbRSelAll) || w_.ViewType() == vtFree) return;
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const bool inPane = named(sender, "pmInRightPane1");
    const TSelectStep step = selectAllStep(w_.fbRSelAll->property("Tag").toInt(), true, inPane, !item || inPane);
    w_.fbRSelAll->setProperty("Tag", step.tag);
    w_.Tabs().labelSelectButton(w_.fbRSelAll);
    w_.Tabs().resetSelectButtons(step.releaseMask);
    if (step.kind != skClear) {
        selectRows(2, step.kind);
        return;
    }
    w_.Rows().ClearSelection();
    w_.invalidatePanes(true);
    w_.updateControls();
}

void TSelectCommands::selectAllKeyStep(int pane) {
    if (pane == 2)
        SelectRightAllClick(w_.fbRSelAll);
    else
        SelectLeftAllClick(w_.fbLSelAll);
}

void TSelectCommands::SelectAllNewerLClick(QObject* sender) {
    if (w_.ViewType() == vtImage || w_.ViewType() == vtFree) return;
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const TSelectStep step =
        selectNewStep(w_.fbLSelNew->property("Tag").toInt(), false, item, w_.ViewType() == vtFolder);
    w_.fbLSelNew->setProperty("Tag", step.tag);
    w_.Tabs().labelSelectButton(w_.fbLSelNew);
    w_.Tabs().resetSelectButtons(step.releaseMask);
    selectRows(1, step.kind);
}

void TSelectCommands::SelectAllNewerRClick(QObject* sender) {
    if (w_.ViewType() == vtImage || w_.ViewType() == vtFree) return;
    const bool item = qobject_cast<QAction*>(sender) != nullptr;
    const TSelectStep step =
        selectNewStep(w_.fbRSelNew->property("Tag").toInt(), true, item, w_.ViewType() == vtFolder);
    w_.fbRSelNew->setProperty("Tag", step.tag);
    w_.Tabs().labelSelectButton(w_.fbRSelNew);
    w_.Tabs().resetSelectButtons(step.releaseMask);
    selectRows(2, step.kind);
}

void TSelectCommands::Selectalllines1Click(QObject* sender) {
    if (w_.getActivePane(w_.ViewType()) == 1)
        SelectLeftAllClick(sender);
    else
        SelectRightAllClick(sender);
}

void TSelectCommands::SelectallDifLines1Click(QObject* sender) {
    w_.Tabs().resetSelectButtons(15);
    selectRows(w_.getActivePane(w_.ViewType()), named(sender, "Selectallnewerfiles1") ? skNewer : skDifferent);
}

void TSelectCommands::Selectalladdedlines1Click(QObject*) {
    w_.Tabs().resetSelectButtons(15);
    selectRows(w_.getActivePane(w_.ViewType()), skOrphans);
}

void TSelectCommands::Selectallorphanfiles1Click(QObject* sender) { Selectalladdedlines1Click(sender); }

void TSelectCommands::SelectOrphansLeftClick(QObject*) { selectRows(1, skOrphans); }

void TSelectCommands::SelectOrphansRightClick(QObject*) { selectRows(2, skOrphans); }

void TSelectCommands::InvertSelectionClick(QObject*) { selectRows(w_.getActivePane(w_.ViewType()), skInvert); }

void TSelectCommands::Selectallfilesinthisfolder1Click(QObject*) {
    if (w_.ViewType() != vtFolder) return;
    auto& f = w_.FolderRows();
    f.ClearFolderSelection();
    w_.Tabs().resetSelectButtons(15);
    const int row = w_.Editor().GetCaretRow();
    if (f.RowFolderState(row) == 1) {
        f.ToggleFolderRow(row);
        w_.PaneView().updateRowRange();
    }
    // The folder's rows follow it directly: its subtree ends at the first
    // row that is not deeper.
    const int depth = f.RowFolderDepth(row);
    const int pane = w_.getActivePane(vtFolder);
    for (int r = row + 1; r < f.FolderRowCount && f.RowFolderDepth(r) > depth; ++r)
        if (f.RowFolderDepth(r) == depth + 1 && f.RowFolderState(r) == 0) f.SetFolderRowSelected(pane, r, true);
    w_.Navigation().refreshSelection();
    w_.updateControls();
}

}  // namespace tandex::ui
