// The panes' context menu of the text and binary views: its items and
// their commands, and the rules that set them afresh at each right click.

#include "menus_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>

#include "command_windows.h"
#include "config/app_settings.h"
#include "copy_lines.h"
#include "engine/editor.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "hover_text.h"
#include "folder_view.h"
#include "image_view.h"
#include "navigation.h"
#include "pane_mouse.h"
#include "select_commands.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "window_helpers.h"

namespace tandex::ui {

namespace {

// The menu shows an item only once its command exists.
void showBuilt(QAction* item, bool visible) {
    // An action without a "Built" property counts as built; only one marked false stays hidden
    // whatever the rule asks. For example, pmCut1 is built false, so showBuilt(pmCut1, true) still
    // hides it.
    const QVariant built = item->property("Built");
    item->setVisible(visible && (!built.isValid() || built.toBool()));
}

}  // namespace

// Adds pmTreatfileAs and pmCloseView and connects TB_COPYTO, so the menus and the toolbar must be
// built before this runs.
void TMenusToolbar::createLineMenu() {
    pmLine = new QMenu(&window_);
    pmLine->setObjectName(QStringLiteral("pmLine"));
    // Records each item's built flag as a property for showBuilt to honour at every popup; an
    // unbuilt item starts hidden.
    auto item = [this](const char* name, const QString& caption, bool built) {
        QAction* action = pmLine->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setProperty("Built", built);
        action->setVisible(built);
        return action;
    };
    // Each handler receives its own action as the sender.
    pmCopy1 = item("pmCopy1", QStringLiteral("Copy"), true);
    QObject::connect(pmCopy1, &QAction::triggered, &window_, [this] { commands_.Copy1Click(pmCopy1); });
    // Cut, paste and delete arrive with the editing commands.
    pmCut1 = item("pmCut1", QStringLiteral("Cut"), false);
    pmPaste1 = item("pmPaste1", QStringLiteral("Paste"), false);
    pmDelete1 = item("pmDelete1", QStringLiteral("Delete"), false);
    pmLine->addSeparator();
    // Shares the toolbar's copy-to command with TB_COPYTO, wired further down.
    pmCopyLines = item("pmCopyLines", QStringLiteral("Copy the selected lines"), true);
    QObject::connect(pmCopyLines, &QAction::triggered, &window_, [this] { files_.BB_COPYTOClick(pmCopyLines); });
    pmLine->addSeparator();
    pmSelectAllLines = item("pmSelectalllines1", QStringLiteral("Select all lines"), true);
    QObject::connect(pmSelectAllLines, &QAction::triggered, &window_,
                     [this] { peers_.select.Selectalllines1Click(pmSelectAllLines); });
    pmSelectAllDifLines = item("SelectallDifLines1", QStringLiteral("Select all different lines"), true);
    QObject::connect(pmSelectAllDifLines, &QAction::triggered, &window_,
                     [this] { peers_.select.SelectallDifLines1Click(pmSelectAllDifLines); });
    pmSelectAllAddedLines = item("Selectalladdedlines1", QStringLiteral("Select all additional lines"), true);
    QObject::connect(pmSelectAllAddedLines, &QAction::triggered, &window_,
                     [this] { peers_.select.Selectalladdedlines1Click(pmSelectAllAddedLines); });
    pmLine->addSeparator();
    pmLine->addMenu(pmTreatfileAs);
    // Never built, and buildContextMenu only changes its caption and enabled state, so it stays
    // hidden.
    pmPrintSelection = item("pmPrintSelection", QStringLiteral("PrintPreview && Print selection..."), false);
    pmOpeninexternalEditor21 = item("pmOpeninexternalEditor21", QStringLiteral("Open in external program 1"), true);
    pmOpeninexternalEditor22 = item("pmOpeninexternalEditor22", QStringLiteral("Open in external program 2"), true);
    for (QAction* a : {pmOpeninexternalEditor21, pmOpeninexternalEditor22}) {
        // The tag, 1 or 2, picks which external program the item stands for; buildContextMenu
        // reads it back for the caption and the handler gets the action itself.
        a->setProperty("Tag", a == pmOpeninexternalEditor21 ? 1 : 2);
        // Shown at each popup, once the launcher is installed.
        a->setVisible(false);
        QObject::connect(a, &QAction::triggered, &window_, [this, a] { files_.pmOpeninexternalEditor11Click(a); });
    }
    pmLine->addSeparator();
    pmLineProperties = item("pmLineProperties", QStringLiteral("Properties..."), true);
    QObject::connect(pmLineProperties, &QAction::triggered, &window_,
                     [this] { files_.pmFilePropertiesClick(pmLineProperties); });
    pmExploreLine = item("pmExploreLine", QStringLiteral("Locate file in Explorer"), true);
    QObject::connect(pmExploreLine, &QAction::triggered, &window_,
                     [this] { files_.pmExploreFolderClick(pmExploreLine); });
    pmLine->addSeparator();
    pmLine->addAction(pmCloseView);
    // Hides the hover text before the menu appears over it.
    QObject::connect(pmLine, &QMenu::aboutToShow, &window_, [this] { pmFilePopup(pmLine); });

    QObject::connect(TB_COPYTO, &QAction::triggered, &window_, [this] { files_.BB_COPYTOClick(TB_COPYTO); });
    // The window's own Copy1 action, wired here to the same command as the menu's Copy item.
    QAction* copy = NamedAction(window_, QStringLiteral("Copy1"));
    copy->setProperty("Built", true);
    // Shown, so that Ctrl+C works while the Edit menu is not in the bar yet.
    copy->setVisible(true);
    QObject::connect(copy, &QAction::triggered, &window_, [this, copy] { commands_.Copy1Click(copy); });
}

void TMenusToolbar::pmFilePopup(QObject*) {
    // Does nothing when the mouse has no hover text; the sender is ignored.
    if (peers_.mouse.HoverText()) peers_.mouse.HoverText()->Hide();
}

// Image and folder views show their own menus. Text and binary views reset every item here at each
// right click, then pop the menu up. Any other view shows nothing.
void TMenusToolbar::buildContextMenu() {
    peers_.mouse.pickMode(2);
    if (mode_.Type() == vtImage) {
        peers_.images.showImageMenu(paneState_.getActivePane(vtImage), QCursor::pos());
        return;
    }
    if (mode_.Type() == vtFolder) {
        peers_.folder.buildFolderContextMenu();
        return;
    }
    if (mode_.Type() != vtText && mode_.Type() != vtBinary) return;
    const bool binary = mode_.Type() == vtBinary;
    auto& r = shown_.Rows();
    auto& ed = shown_.Editor();
    // Copying lines needs a text view with two panes; cut, paste and delete are refused in binary
    // views and stay hidden anyway while unbuilt.
    showBuilt(pmCopyLines, !binary && !mode_.SinglePane());
    for (QAction* a : {pmCut1, pmPaste1, pmDelete1}) showBuilt(a, !binary);
    pmTreatfileAs->menuAction()->setVisible(!binary);
    for (QAction* a : {pmCopy1, pmSelectAllLines, pmSelectAllDifLines, pmSelectAllAddedLines})
        showBuilt(a, true);
    // The close-view item learns the tab that is current as the menu opens.
    pmCloseView->setProperty("Tag", engine::fccTabs().CurrentTab);
    const auto& s = config::AppSettings();
    // An empty setting falls back to the desktop's editor, so both items
    // always have a program once the launcher is there.
    for (QAction* a : {pmOpeninexternalEditor21, pmOpeninexternalEditor22}) {
        // When the launcher is missing, both items are hidden and disabled; when present, each
        // takes its program's caption from its tag.
        const bool launcher = commandWindows().Has(cwSharedServices);
        showBuilt(a, launcher);
        a->setEnabled(launcher);
        if (launcher) a->setText(commandWindows().ExternalViewerCaption(a->property("Tag").toInt()));
    }

    const int pane = ed.ActiveSide;
    // A right click on an unselected row selects that row first, using the shift state of the
    // click, so the counts below include it; a row already selected keeps the whole selection.
    if (!r.IsRowSelected(pane, ed.Caret.Row)) {
        peers_.textView.applySelection(peers_.mouse.ClickShift(), ed.Caret.Row);
        peers_.nav.refreshSelection();
        controls_.updateControls();
    }
    const int all = r.SelectedCount(false);
    // The click point is in the comparison area's coordinates; it is stored in global form for the
    // popup below.
    layout_.MenuPopupPos() = c_.Client->mapToGlobal(peers_.mouse.MouseDownPoint());

    const bool lines = all > 0;
    // Copy, cut and delete need at least one selected row, whereas copying lines stays enabled.
    for (QAction* a : {pmCopy1, pmCut1, pmDelete1}) a->setEnabled(lines);
    pmCopyLines->setEnabled(true);
    pmCopyLines->setText(copyHint(all, false, pane, s.CFCopyLines).trimmed());
    // Index 36 must exist, hence more than 36 images: pane 1 takes image 35, the other pane image
    // 36.
    if (const QList<QImage>* icons = peers_.toolImages.ImageList(16); icons && icons->size() > 36)
        pmCopyLines->setIcon(QIcon(QPixmap::fromImage(icons->at(pane == 1 ? 35 : 36))));
    const QClipboard* clipboard = QApplication::clipboard();
    // Paste is offered only when the clipboard holds some text.
    pmPaste1->setEnabled(clipboard && !clipboard->text().isEmpty());
    pmPrintSelection->setText(mode_.SinglePane() ? QStringLiteral("PrintPreview && Print selection...")
                                                    : QStringLiteral("PrintPreview && Print selection (both panes)..."));
    pmPrintSelection->setEnabled(lines);
    pmLine->popup(layout_.MenuPopupPos());
}

}  // namespace tandex::ui
