// Keeping toolbar, menus and pane buttons in step with the view: the
// snapshot the rules of main_window_state.h read, applying their answer to
// the widgets, disabling the window's controls around long operations, the
// edit shortcuts and the refresh after the view's content changed.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolBar>
#include <QWidget>

#include "config/app_settings.h"
#include "config/path_text.h"
#include "config/sys_helpers.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "diff_nav.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"
#include "flat_button.h"
#include "folder_view_seam.h"
#include "image_pane.h"
#include "main_window.h"
#include "window_helpers.h"

namespace tandex::ui {

// ---- control state ----------------------------------------------------------

TControlSnapshot TF_Main::controlSnapshot() {
    const auto& s = config::AppSettings();
    const auto& tabs = engine::fccTabs();
    const auto& stores = Document();
    auto& r = Rows();
    auto& f = FolderRows();
    TControlSnapshot c;
    c.viewType = ViewType();
    const bool folder = c.viewType == vtFolder;
    c.singlePaneView = stores.SinglePaneView != 0;
    c.binaryMode = stores.BinaryMode != 0;
    c.caretViewActive = r.CaretViewActive != 0;
    c.tabInUse = tabs.CurrentTabInUse();
    c.rowCount = Tabs().viewRowCount(c.viewType);
    c.diffCount = tabs.GetTabDiffCount();
    c.selectedCount = r.SelectedCount(folder);
    c.activePane = getActivePane(c.viewType);
    c.folderViewFilter = f.FolderViewFilter;
    c.textViewFilter = r.TextViewFilter;
    c.binaryViewFilter = r.BinaryViewFilter;
    c.filterImage = filterImage_;
    c.fcTreeView = s.FCTreeView;
    c.folderCount = stores.FolderCount;
    c.storeEntryCount = stores.StoreEntryCount();
    c.fileEntryCount = stores.FileEntryCount();
    c.deleteList = folderView().HasDeleteList();
    if (folder) c.caretRowResult = r.RowResult(Editor().GetCaretRow());
    c.fileNames = stores.FileNames;
    c.leftHasDisplayPath = !stores.SideDisplayPath(1).isEmpty();
    c.fileSizes = stores.FileSizes;
    for (int pane = 1; pane <= 2; ++pane) {
        c.accessKinds[size_t(pane)] = stores.SideAccessKinds[size_t(pane)];
        c.lineCounts[size_t(pane)] = stores.LineCount[size_t(pane)];
        c.hasUndo[size_t(pane)] = UndoStack().HasUndo(pane);
    }
    const std::array<TFlatButton2*, 4> selects{fbLSelNew, fbRSelNew, fbLSelAll, fbRSelAll};
    for (size_t i = 0; i < 4; ++i) c.selectTags[i] = selects[i]->property("Tag").toInt();
    c.folderTabExists = tabs.FindTabByViewType(vtFolder) >= 0;
    c.folderListPos = folder_.FolderListPos();
    c.folderRowCount = f.FolderRowCount;
    if (fileSteppingPossible(c)) {
        const int from = qMax(0, folder_.FolderListPos());
        QString path;
        if (f.PrevFileBeforeRow(from, path) >= 0) c.prevFileName = QFileInfo(path).fileName();
        if (f.NextFileFromRow(from, path) >= 0) c.nextFileName = QFileInfo(path).fileName();
    }
    c.showHintDB = s.GSShowHintDB;
    c.teEnabled = s.TEEnabled;
    c.cfCopyLines = s.CFCopyLines;
    return c;
}

void TF_Main::applyControlState(const TControlState& state) {
    for (const auto& [name, item] : state) {
        if (name == QLatin1String("F_Main")) {
            if (item.caption) setWindowTitle(*item.caption);
            continue;
        }
        QObject* target = findChild<QObject*>(name);
        if (!target) continue;
        if (auto* action = qobject_cast<QAction*>(target)) {
            // Commands whose routines are not there yet stay out of sight.
            const QVariant built = action->property("Built");
            if (item.visible && (!built.isValid() || built.toBool())) action->setVisible(*item.visible);
            if (item.enabled) action->setEnabled(*item.enabled);
            if (item.checked) action->setChecked(*item.checked);
            if (item.caption) action->setText(*item.caption);
            if (item.hint) action->setToolTip(*item.hint);
            if (item.showHint) action->setProperty("ShowHint", *item.showHint);
            if (item.image) action->setProperty("ImageIndex", *item.image);
        } else if (auto* button = qobject_cast<TFlatButton2*>(target)) {
            if (item.visible) button->setVisible(*item.visible);
            if (item.enabled) button->SetEnabled(*item.enabled);
            if (item.caption) button->SetCaption(*item.caption);
            if (item.hint) button->setToolTip(*item.hint);
            if (item.image) button->SetImageID(*item.image);
        } else if (auto* menu = qobject_cast<QMenu*>(target)) {
            if (item.enabled) menu->menuAction()->setEnabled(*item.enabled);
        } else if (auto* widget = qobject_cast<QWidget*>(target)) {
            if (item.visible) widget->setVisible(*item.visible);
            if (item.enabled) widget->setEnabled(*item.enabled);
            if (item.hint) widget->setToolTip(*item.hint);
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && item.caption) edit->setText(*item.caption);
        }
    }
}

void TF_Main::updateControls() {
    menus_.rePosImgTitle();
    applyControlState(controlState(controlSnapshot()));
    // The rules and the filter commands choose the toolbar's pictures by
    // index; they show at once, not at the next rebuild of the lists.
    ToolImages().followToolImages();
    // The save items follow the panes' modified states, from the empty
    // window on.
    updateSaveCommands();
    // While the window's controls are off, the rules may not turn them on.
    if (!controlsEnabled_) disableControls();
    menus_.rePosImgTitle();
}

// ---- busy disabling ---------------------------------------------------------

QList<QAction*> TF_Main::disabledToolButtons() const {
    // From the first button to the last but one: the last keeps its state.
    return {menus_.TB_SETINGS, menus_.TB_OPENFOLDER, menus_.TB_VIEWMODE, menus_.TB_FILTER, menus_.TB_HEX,      menus_.TB_COLLAPSE, menus_.TB_DIFNEXT, menus_.TB_DIFPREV,
            menus_.TB_COPYTO,  menus_.TB_RELOAD,     menus_.TB_DELETE,   menus_.TB_NEXTFILE, menus_.TB_PREVFILE, menus_.TB_UNDOL,  menus_.TB_UNDOR};
}

void TF_Main::setBusyControls(bool enabled) {
    for (const char* name : {"File1", "Edit1", "Navigation1", "Options1"})
        NamedMenu(*this, QLatin1String(name))->menuAction()->setEnabled(enabled);
    NamedAction(*this, QStringLiteral("CheckforUpdates1"))->setEnabled(enabled);
    P_MID->setEnabled(enabled);
    for (TFlatButton2* b : {fbOpenFolderL, fbOpenFolderR, fbLSelAll, fbRSelAll, fbLSelNew, fbRSelNew, fbSWAP})
        b->SetEnabled(enabled);
    for (QAction* a : disabledToolButtons()) a->setEnabled(enabled);
    hScrollBar->setEnabled(enabled);
    vScrollBar->setEnabled(enabled);
}

void TF_Main::disableControls() {
    setBusyControls(false);
    fbSaveFileL->SetEnabled(false);
    fbSaveFileR->SetEnabled(false);
}

void TF_Main::disableUI() {
    // The window itself stays enabled: its keys (F8, F9, Alt+Up/Down) must
    // keep working while the operation runs.
    clearEditShortcuts();
    controlsEnabled_ = false;
    disableControls();
}

void TF_Main::enableUI() {
    controlsEnabled_ = true;
    setBusyControls(true);
    menus_.TB_SETINGS->setEnabled(true);
    menus_.TB_OPENFOLDER->setEnabled(true);
    restoreEditShortcuts();
    updateControls();
}

void TF_Main::clearEditShortcuts() {
    for (const char* name : {"Copy1", "Paste1", "Cut1", "Delete1"})
        NamedAction(*this, QLatin1String(name))->setShortcut(QKeySequence());
}

void TF_Main::restoreEditShortcuts() {
    // The open find dialog's fields keep the clipboard keys until it closes,
    // whatever enables the window meanwhile.
    if (search_.FindDialogOpen()) return;
    const std::pair<const char*, QKeySequence> keys[] = {{"Copy1", QKeySequence(QStringLiteral("Ctrl+C"))},
                                                         {"Paste1", QKeySequence(QStringLiteral("Ctrl+V"))},
                                                         {"Cut1", QKeySequence(QStringLiteral("Ctrl+X"))},
                                                         {"Delete1", QKeySequence(Qt::Key_Delete)}};
    for (const auto& [name, key] : keys) NamedAction(*this, QLatin1String(name))->setShortcut(key);
}

// ---- content refresh --------------------------------------------------------

void TF_Main::refreshView() {
    updateControls();
    showFileNames();
    const int type = ViewType();
    const int rows = Tabs().viewRowCount(type);
    // The last page shows the last row: its first row is the count less a
    // page, plus one (the rows are counted from 1).
    const int page = rowsPerPage();
    if (topRow(type) > 1 && rows - topRow(type) + 1 < page) setTopRow(type, LastPageTop(rows, page), rows);
    invalidatePanes(false);
}

void TF_Main::markDifferingRows() { pairLoad_.State.LastDiffCount = tandex::ui::markDifferingRows(View()); }

}  // namespace tandex::ui
