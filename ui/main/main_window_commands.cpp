// The main menu's own commands: the three ignore switches, centring the
// splitter, and the commands that open windows of later subsystems through
// the interface of command_windows.h.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include "command_windows.h"
#include "config/app_settings.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/compare/line_keys.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "flat_button.h"
#include "main_window.h"
#include "print_seams.h"
#include "window_helpers.h"

namespace tandex::ui {

// ---- ignore switches ----------------------------------------------------------

namespace {

// The cached keys were made with the old switch: all of them must go
// before the recompare hashes the lines again.
void invertIgnoreSwitch(engine::PaneStores& stores, bool& setting) {
    setting = !setting;
    engine::LineKeys::ClearLineKeys(stores.Sides());
}

}  // namespace

void TF_Main::mmIgnoreWS1Click(QObject*) {
    invertIgnoreSwitch(Document(), config::AppSettings().TCIgnAllBl);
    textView_.scheduleRecompare();
}

void TF_Main::mmIgnoreCase1Click(QObject*) {
    invertIgnoreSwitch(Document(), config::AppSettings().TCIgnCase);
    textView_.scheduleRecompare();
}

void TF_Main::mmIgnoreEmptyLines1Click(QObject*) {
    invertIgnoreSwitch(Document(), config::AppSettings().TCIgnEmptyLn);
    textView_.scheduleRecompare();
}

// ---- splitter -----------------------------------------------------------------

void TF_Main::mmCenter1Click(QObject*) {
    splitOffset_ = 0;
    const int type = ViewType();
    arrangeLayout(type);
    showFileNames();
    if (type == vtFolder || type == vtText || type == vtBinary) updateHScrollBar();
    if (type == vtImage) {
        placeImagePanels(true);
        nav_.hScrollBarScroll(nullptr, hScrollBar->value());
    }
    invalidatePanes(true);
}

// ---- windows of later subsystems ----------------------------------------------

void TF_Main::showCommandWindowItems() {
    const std::pair<const char*, TCommandWindow> items[] = {{"mmColors1", cwColors},
                                                            {"Settings1", cwSettings},
                                                            {"About1", cwAbout}};
    for (const auto& [name, window] : items)
        NamedAction(*this, QLatin1String(name))->setVisible(commandWindows().Has(window));
    NamedAction(*this, QStringLiteral("CheckforUpdates1"))->setVisible(updater().CanCheck());
}

void TF_Main::mmColors1Click(QObject* sender) {
    if (!commandWindows().Has(cwColors)) return;
    const bool shortcutsOn = !NamedAction(*this, QStringLiteral("Copy1"))->shortcut().isEmpty();
    // The dialog's own fields need Ctrl+C and friends while it is open.
    if (sender && shortcutsOn) clearEditShortcuts();
    // The dialog is made as a child of this window; its own place or the
    // default one for it depends on its size and whether it was placed.
    commandWindows().CreateColors();
    const auto* form = findChild<QWidget*>(QStringLiteral("fColors"), Qt::FindDirectChildrenOnly);
    commandWindows().ShowColors(defaultFormPos(form ? form : this), shortcutsOn, [this](int index) {
        setColorScheme(index);
        update();
    });
}

void TF_Main::BB_SETINGSClick(QObject*) {
    if (!commandWindows().Has(cwSettings)) return;
    // The dialog enables the window again when it closes.
    disableUI();
    commandWindows().ShowSettings();
}

void TF_Main::lSimLevelDblClick() {
    if (commandWindows().Has(cwSettings)) commandWindows().ShowSettingsPage(9, 1);
}

void TF_Main::L_HiddenLnDblClick() {
    if (commandWindows().Has(cwSettings)) commandWindows().ShowSettingsPage(6, 2);
}

void TF_Main::AboutClick(QObject*) {
    headers_.exitFNEdit();
    if (commandWindows().Has(cwAbout)) commandWindows().ShowAbout(defaultFormPos(this));
}


}  // namespace tandex::ui
