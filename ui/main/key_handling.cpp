// The window takes every key itself: the key table of the views, the
// character handler that types into a text pane, the application key hook
// that keeps keys away from the wrong control, and changedEdit, which every
// caret move and edit ends with. Caret, typing and undo records are the
// editor core's; here they are only driven and followed up.

#include "key_handling.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include "command_windows.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "edit_commands.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_listener.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/compare/text_compare.h"
#include "engine/undo_stack.h"
#include "folder_view.h"
#include "image_view.h"
#include "jobs/pair_load.h"
#include "main_window_layout.h"
#include "menus_toolbar.h"
#include "navigation.h"
#include "pane_headers.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "readouts.h"
#include "select_commands.h"
#include "text_pair_view.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "row_area.h"
#include "window_helpers.h"
#include "window_services.h"

namespace tandex::ui {

namespace {

using config::AppSettings;

const QString kEditingDisabledText = QStringLiteral(
    "The editing of text files is currently disabled!\r\rTo enabled it go to:\t'Settings -> General -> Text "
    "Editor'\rand mark the option:\t'Enable editing of text files'\r\rDo you want to enable text file editing now?");

// Hands the application's key events to the window before any widget sees them.
class KeyHook : public QObject {
public:
    KeyHook(QObject* window, TKeyHandling& keys) : QObject(window), keys_(keys) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::InputMethod || type == QEvent::ShortcutOverride)
            if (keys_.applicationMessage(watched, event)) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    TKeyHandling& keys_;
};

// The character a key types, as the platform's character message would
// carry it: Ctrl with a letter gives its control character, keys without a
// character (Delete among them) give none.
QString typedText(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(13));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Delete: return {};
    default: break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Alt with a key is a menu key, never a character.
    if (mods.testFlag(Qt::AltModifier) && !mods.testFlag(Qt::ControlModifier)) return {};
    if (mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier) && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z)
        return QString(QChar(event->key() - Qt::Key_A + 1));
    return event->text();
}

bool isCaretView(int viewType) { return viewType == vtText || viewType == vtBinary; }

// The similarity ratio wraps within 20 .. 100.
int steppedSimilarity(int value, int step) {
    value += step;
    if (value < 20) return 100;
    if (value > 100) return 20;
    return value;
}

}  // namespace

engine::TDocumentView& TKeyHandling::docView() const { return *load_.View(); }

void TKeyHandling::createKeyHandling(const Controls& controls) {
    controls_ = controls;
    // Input methods commit their text to the pane that has the focus.
    peers_.panes.RowArea()->setAttribute(Qt::WA_InputMethodEnabled);
    // Only the keys the key table leaves to the menus are shortcuts; Qt
    // would deliver any other shortcut before the key table saw the key.
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"PrintBoth1", QKeySequence(QStringLiteral("Ctrl+P"))}, {"Undo1", QKeySequence(QStringLiteral("Ctrl+Z"))},
        {"Find1", QKeySequence(QStringLiteral("Ctrl+F"))},      {"FindNext1", QKeySequence(Qt::Key_F3)},
        {"Replace1", QKeySequence(QStringLiteral("Ctrl+R"))},   {"GotoLine1", QKeySequence(QStringLiteral("Ctrl+G"))},
        {"mmCenter1", QKeySequence(Qt::Key_F2)},                {"Settings1", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"Help2", QKeySequence(Qt::Key_F1)}};
    for (const auto& [name, key] : shortcuts) {
        QAction* item = NamedAction(window_, QLatin1String(name));
        item->setShortcut(key);
        // Menus that are not shown yet still take their keys.
        window_.addAction(item);
    }
    commands_.restoreEditShortcuts();
    for (const char* name : {"Copy1", "Paste1", "Cut1", "Delete1"})
        window_.addAction(NamedAction(window_, QLatin1String(name)));
    // The key table's own keys show in the menus as text only.
    const std::pair<const char*, const char*> shown[] = {{"FirstDifference1", "Ctrl+PgUp"},
                                                         {"PrevDifference1", "Ctrl+Up"},
                                                         {"NextDifference1", "Ctrl+Down"},
                                                         {"LastDifference1", "Ctrl+PgDown"}};
    for (const auto& [name, key] : shown) {
        QAction* item = NamedAction(window_, QLatin1String(name));
        item->setShortcut(QKeySequence());
        item->setText(item->text() + u'\t' + QLatin1String(key));
    }
    QAction* remove = NamedAction(window_, QStringLiteral("Delete1"));
    QObject::connect(remove, &QAction::triggered, &window_, [this, remove] { pmDelete1Click(remove); });
    QAction* newCompare = NamedAction(window_, QStringLiteral("NewTextCompare1"));
    newCompare->setProperty("Built", true);
    newCompare->setVisible(true);
    QObject::connect(newCompare, &QAction::triggered, &window_,
                     [this, newCompare] { NewTextCompare1Click(newCompare); });
    qApp->installEventFilter(new KeyHook(&window_, *this));
}

// ---- Qt's key events --------------------------------------------------------------

void TKeyHandling::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    FormKeyDown(&window_, key, event->modifiers());
    if (key != 0) {
        for (QChar c : typedText(event)) FormKeyPress(&window_, c);
    }
    event->accept();
}

bool TKeyHandling::applicationMessage(QObject* watched, QEvent* event) {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive || !window_.isActiveWindow()) return false;
    QWidget* focus = QApplication::focusWidget();
    // The hook sees an event once for every widget it passes on its way up:
    // act on the first delivery only.
    if (!focus || focus->window() != &window_ || watched != focus) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        refreshShortcutMenus(*static_cast<QKeyEvent*>(event));
        return false;
    }
    if (event->type() == QEvent::InputMethod) {
        if (focus != peers_.panes.RowArea()) return false;
        const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
        for (QChar c : text) FormKeyPress(&window_, c);
        return true;
    }
    if (focus == controls_.errorLeft || focus == controls_.errorRight) return true;
    if (focus == controls_.detailsLeft || focus == controls_.detailsRight || focus == controls_.nameLeft ||
        focus == controls_.nameRight)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (focus != peers_.panes.RowArea()) {
        // Any other control gives the focus back to the panes, which get the key.
        layout_.refocusMain();
        if (QApplication::focusWidget() != peers_.panes.RowArea())
            peers_.panes.RowArea()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::postEvent(
            peers_.panes.RowArea(),
            new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                          key->nativeModifiers(), key->text(), key->isAutoRepeat(), quint16(key->count())));
        return true;
    }
    // Tab and Enter never move the focus: they type.
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QChar c(tab ? 9 : 13);
        FormKeyPress(&window_, c);
        return true;
    }
    return false;
}

// A menu's items are enabled as the menu opens; the state it left behind
// may be long out of date (an empty clipboard, no selection back then) and
// would keep the item's key from working. The menu holding the key's item
// is brought up to date before Qt looks the key up.
void TKeyHandling::refreshShortcutMenus(const QKeyEvent& key) {
    const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (QAction* item : window_.actions()) {
        if (item->shortcut() != pressed) continue;
        for (QObject* owner : item->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner)) peers_.menus.menuPopup(menu);
    }
}

// ---- the key table ----------------------------------------------------------------

void TKeyHandling::scrollOneRowDown() { peers_.navigation.scrollToTop(paneState_.topRow(viewMode_.Type()) + 1); }

void TKeyHandling::FormKeyDown(QObject*, int& key, Qt::KeyboardModifiers shift) {
    shift &= ~Qt::KeypadModifier;
    auto& s = AppSettings();
    auto& st = load_.Document();
    auto& ed = docView().LineEditor;
    auto& r = docView().RowMaps;
    const int view = viewMode_.Type();

    // Keys that work even while a long operation has disabled the controls.
    if (view == vtText) {
        // F8, the line-similarity pick, comes with the pick mode.
        const bool altArrow = shift == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down);
        if (key == Qt::Key_F9 || altArrow) {
            if (key == Qt::Key_F9)
                s.TCFPEnabled = !s.TCFPEnabled;
            else
                s.TCSimilarity = steppedSimilarity(s.TCSimilarity, key == Qt::Key_Up ? 1 : -1);
            load_.Compare().FuzzyMode = s.TCSimilarity != 100 && s.TCFPEnabled ? 1 : 0;
            if (key == Qt::Key_F9) load_.Compare().FuzzyStopState = 0;
            peers_.readouts.showInsertState();
            if (key == Qt::Key_F9 || s.TCFPEnabled) peers_.text.scheduleRecompare();
            key = 0;
            return;
        }
    }

    // The settings button is disabled with the controls, but also whenever
    // it is hidden: the controls' own state is what counts.
    if (!windowControls_.ControlsEnabled() || ed.EditBusy) return;
    docView().Undo.BeginUndoGroup();
    const int caretRow = ed.Caret.Row;
    const bool ctrl = shift == Qt::ControlModifier;
    const bool noRows = view == vtFree || view == vtImage;
    const int page = paneState_.rowsPerPage();
    const int count = st.VisibleRowCount();
    repaint_.lockPaint();
    switch (key) {
    case Qt::Key_Tab:
        if (editingBlocked()) break;
        if (r.IsRowSelected(ed.ActiveSide, caretRow)) deleteAtCaret(0);
        ed.TypeChar(QChar(9));
        changedTyping(2);
        ed.EditBusy = 0;
        // Typed already: no character follows.
        key = 0;
        break;
    case Qt::Key_Escape:
        load_.State.CancelFlag = true;
        break;
    case Qt::Key_PageUp:
        if (noRows) break;
        if (ctrl) {
            peers_.navigation.gotoFirstDifference();
        } else {
            if (paneState_.topRow(view) > 1) {
                peers_.navigation.scrollRowIntoView(ed.Caret.Row);
                const int top = paneState_.topRow(view);
                peers_.navigation.scrollToTop(std::max(1, top - (page - 1)));
                ed.CaretGoTo(ed.Caret.Column, std::max(0, ed.Caret.Row - (top - paneState_.topRow(view))));
            } else {
                ed.CaretToTop();
            }
            changedEdit(shift, 3, 0);
        }
        break;
    case Qt::Key_PageDown:
        if (noRows) break;
        if (ctrl) {
            peers_.navigation.LastDifference1Click(&window_);
        } else {
            const int top = paneState_.topRow(view);
            peers_.navigation.scrollToTop(std::min(top + page - 1, std::max(1, count - page + 1)));
            const int scrolled = paneState_.topRow(view) - top;
            if (scrolled > 0)
                ed.CaretGoTo(ed.Caret.Column, ed.Caret.Row + scrolled);
            else
                ed.CaretToBottom();
            changedEdit(shift, 3, 0);
        }
        break;
    case Qt::Key_End:
        if (noRows) break;
        if (shift.testFlag(Qt::ControlModifier)) {
            peers_.navigation.gotoFirstLast(count - page + 1);
            ed.CaretToBottom();
            changedEdit({}, 3, 2);
        } else {
            ed.CaretEnd();
            changedEdit(shift, 3, 2);
        }
        break;
    case Qt::Key_Home:
        if (noRows) break;
        if (shift.testFlag(Qt::ControlModifier)) {
            shift &= ~Qt::ControlModifier;
            peers_.navigation.gotoFirstLast(1);
            ed.CaretToTop();
            if (!shift.testFlag(Qt::ShiftModifier)) ed.SetSelection(1, 0, 1, 0);
        } else {
            ed.CaretHome();
        }
        changedEdit(shift, 3, 2);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = key == Qt::Key_Left;
        if (view == vtFolder) {
            auto& f = docView().FolderRowMaps;
            if (f.RowFolderState(caretRow) == (left ? 2 : 1)) {
                f.ToggleFolderRow(caretRow);
                peers_.panes.updateRowRange();
            }
        } else if (isCaretView(view)) {
            if (shift.testFlag(Qt::ControlModifier) || !r.CaretViewActive) break;
            if (left) {
                ed.CaretLeft();
                if (ed.Caret.Row + 1 < paneState_.topRow(view))
                    peers_.navigation.gotoFirstLast(paneState_.topRow(view) - 1);
            } else {
                ed.CaretRight();
                if (ed.Caret.Row > paneState_.topRow(view) + page - 2) scrollOneRowDown();
            }
            changedEdit(shift, 3, 2);
        } else {
            peers_.images.imageZoomKey(key, shift);
        }
        break;
    }
    case Qt::Key_Up:
        if (noRows) break;
        if (ctrl) {
            peers_.navigation.BB_DIFPREVClick(&window_);
        } else if (caretRow > 0) {
            if (paneState_.topRow(view) > caretRow) {
                peers_.navigation.scrollToTop(paneState_.topRow(view) - 1);
                controls_.midStrip->update();
            }
            peers_.navigation.scrollRowIntoView(caretRow - 1);
            ed.CaretUp();
            changedEdit(shift, 3, 0);
        }
        break;
    case Qt::Key_Down:
        if (noRows) break;
        if (ctrl) {
            peers_.navigation.BB_DIFNEXTClick(&window_);
        } else if (caretRow < count - 1) {
            if (caretRow >= paneState_.topRow(view) + page - 2) {
                scrollOneRowDown();
                controls_.midStrip->update();
            }
            ed.CaretDown();
            changedEdit(shift, 3, 0);
        }
        break;
    case Qt::Key_Insert:
        if (view != vtText) break;
        ed.ToggleInsertMode();
        peers_.readouts.showInsertState();
        break;
    case Qt::Key_Delete:
        // Delete belongs to the Edit menu; a hidden or disabled menu item
        // lets it through to here, where Qt would otherwise drop it.
        if (view == vtText && shift == Qt::NoModifier) pmDelete1Click(&window_);
        if (view == vtText && shift == Qt::ShiftModifier) peers_.edits.pmCut1Click(&window_);
        break;
    case Qt::Key_A:
        if (!ctrl || noRows) break;
        r.SelectAllRows(ed.ActiveSide);
        // The pane's select-all button steps as a click would, so a second
        // Ctrl+A releases it and clears the selection again.
        peers_.selection.selectAllKeyStep(ed.ActiveSide);
        peers_.panes.repaintPanes();
        break;
    case Qt::Key_L:
        if (ctrl) peers_.navigation.gotoLongestLine();
        break;
    case Qt::Key_N:
        if (ctrl) peers_.folders.TB_NEXTFILEClick(&window_);
        break;
    case Qt::Key_B:
        if (ctrl) peers_.folders.TB_PREVFILEClick(&window_);
        break;
    case Qt::Key_F4:
        if (ctrl) peers_.tabs.fbCloseTabClick(nullptr);
        break;
    case Qt::Key_F5:
        if (ctrl && !noRows)
            peers_.text.scheduleRecompare();
        else if (shift == Qt::NoModifier)
            peers_.text.TB_ReloadClick(nullptr);
        break;
    default:
        break;
    }
    // Ctrl+B and Ctrl+N (previous and next file) come with their commands.
    // Every exactly-Ctrl key is the table's.
    if (ctrl) key = 0;
    repaint_.unlockPaint();
    // A key may have moved the caret, changed the selection or the text:
    // the buttons that depend on them must not stay as they were.
    windowControls_.updateControls();
}

// ---- typing -------------------------------------------------------------------------

void TKeyHandling::FormKeyPress(QObject*, QChar& key) {
    const ushort c = key.unicode();
    // Only Backspace, Tab and Enter of the control characters edit; any
    // other (Ctrl with a letter, Esc) would put an invisible character
    // into the file.
    if (c < 32 && c != 8 && c != 9 && c != 13) return;
    if (viewMode_.Type() == vtFolder) {
        if (c == 13) peers_.folders.pmCompareFilesClick(&window_);
        return;
    }
    auto& ed = docView().LineEditor;
    auto& st = load_.Document();
    auto& r = docView().RowMaps;
    if (ed.EditBusy || !windowControls_.ControlsEnabled() || editingBlocked()) return;
    const int pane = ed.ActiveSide;
    if (!engine::PaneStores::IsPane(pane)) return;
    if (st.FileNames[size_t(pane)].isEmpty()) {
        newEmptyPane(false, pane, engine::TFileTime(config::GetUtcNowFileTime()));
        ed.CaretToTop();
        peers_.tabs.saveTabState();
        peers_.tabs.drawTabBar();
        peers_.headers.showFileNames();
    }
    ed.EditBusy = 1;
    docView().Undo.BeginUndoGroup();
    repaint_.lockPaint();
    const int page = paneState_.rowsPerPage();
    if (c == 8) {
        if (ed.Caret.Row > 0 || (!r.RowText(pane, 0).isEmpty() && ed.Caret.Column > 1))
            deleteAtCaret(2);
        else
            ed.CaretToTop();
    } else if (c == 13) {
        if (st.LineCount[size_t(pane)] >= engine::kMaxFileLines) {
            config::showMessage(QStringLiteral("Warning:"), engine::kMaxEntryText, config::MsgKind::Warning);
        } else {
            if (r.IsRowMissing(pane, ed.Caret.Row) && ed.Caret.Row > 0) {
                ed.Caret.Row -= 1;
                ed.CaretEnd();
            }
            deleteAtCaret(0);
            r.TagLineAtRow(pane, ed.Caret.Row, 1);
            if (ed.EditNewLine() == engine::kEditRefused) {
                r.TakeTaggedLineRow(pane, 1);
                config::showMessage(QStringLiteral("Warning:"), engine::kMaxEntryText, config::MsgKind::Warning);
            } else {
                if (ed.Caret.Row >= paneState_.topRow(viewMode_.Type()) + page - 2) scrollOneRowDown();
                changedEdit({}, 4, 0);
                // The recompare may have moved the rows: the new line follows the tagged one.
                const int tagged = r.TakeTaggedLineRow(pane, 1);
                if (tagged >= 0) {
                    ed.PlaceCaret(ed.Caret.Column, tagged + 1, pane);
                    ed.SetSelection(ed.Caret.Column, ed.Caret.Row, 0, -1);
                    peers_.navigation.scrollRowIntoView(ed.Caret.Row);
                }
            }
        }
    } else {
        deleteAtCaret(0);
        ed.TypeChar(key);
        if (ed.Caret.Row > paneState_.topRow(viewMode_.Type()) + page - 2) scrollOneRowDown();
        peers_.readouts.Details().row = -1;
        peers_.readouts.detailsRow = -1;
        changedTyping(1);
        ed.SetSelection(ed.Caret.Column, ed.Caret.Row, 0, -1);
    }
    repaint_.unlockPaint();
    ed.EditBusy = 0;
    windowControls_.updateControls();
}

// ---- the follow-up of every caret move and edit ---------------------------------------

void TKeyHandling::changedTyping(int changeType) {
    auto& ed = docView().LineEditor;
    if (!ed.RowOpened) {
        changedEdit({}, changeType, 2);
        return;
    }
    // The character opened a row that continues its line: the panes are
    // compared again, and the caret stays where the character went.
    auto& r = docView().RowMaps;
    const int pane = ed.ActiveSide;
    const engine::TCaretPos caret = ed.Caret;
    r.TagLineAtRow(pane, caret.Row, 1);
    changedEdit({}, 4, 2);
    const int tagged = r.TakeTaggedLineRow(pane, 1);
    if (tagged >= 0) {
        ed.PlaceCaret(caret.Column, tagged, pane);
        peers_.navigation.scrollRowIntoView(tagged);
    }
}

void TKeyHandling::changedEdit(Qt::KeyboardModifiers shift, int changeType, int scrollKind) {
    auto& st = load_.Document();
    auto& ed = docView().LineEditor;
    auto& r = docView().RowMaps;
    const int pane = ed.ActiveSide;

    if (changeType == 4) {
        const config::BusyCursor hourglass;
        structuralEdit_ = true;
        config::eventPump().processEvents();
        engine::renumberLines(st, pane);
        peers_.text.recompare();
        if (st.SinglePaneView) r.FilterTextRows(r.TextViewFilter);
        peers_.panes.updateRowRange();
        structuralEdit_ = false;
        peers_.navigation.scrollRowIntoView(ed.Caret.Row);
        // The information lines count the file's lines.
        peers_.headers.showFileNames();
    }

    if ((changeType == 3 || changeType == 4) && (scrollKind == 0 || scrollKind == 2)) {
        int column = ed.Caret.Column, endRow = -1;
        if (st.FolderMode) {
            column = 0;
            endRow = ed.Caret.Row;
        }
        if (shift.testFlag(Qt::ShiftModifier))
            ed.SetSelectionEnd(column, ed.Caret.Row);
        else
            ed.SetSelection(column, ed.Caret.Row, 0, endRow);
        if (st.FolderMode && !shift.testFlag(Qt::ControlModifier)) shift = Qt::ShiftModifier;
        peers_.text.applySelection(shift, ed.Caret.Row);
        peers_.tabs.resetSelectButtons(15);
    }

    if (changeType == 2) repaint_.markDifferingRows();

    if (changeType == 1 || changeType == 2 || changeType == 4) {
        if (engine::PaneStores::IsPane(pane) && !engine::fccTabs().IsPaneModified(pane)) {
            engine::fccTabs().MarkPaneModified(pane);
            commands_.updateSaveCommands();
        }
        repaint_.invalidatePanes(false);
        peers_.readouts.refreshDetails(ed.Caret.Row);
    }

    bool scrolled = false;
    if (scrollKind > 0 && engine::PaneStores::IsPane(pane)) {
        const int visible =
            std::max(1, pane == 2 ? paneState_.Geometry().visibleColsRight : paneState_.Geometry().visibleColsLeft);
        const int offset = ed.FirstVisibleColumn;
        const int column = ed.Caret.Column;
        int target = 0;
        if (scrollKind == 1) {
            target = 1;
        } else if (scrollKind == 2) {
            const int margin = peers_.mouse.DragSelecting ? 0 : 4;
            if (column < offset + 2)
                target = std::max(1, column - margin);
            else if (column - offset > visible)
                target = column - visible + 1 + margin;
        } else if (scrollKind == 3 && column <= visible && offset > 1) {
            target = 1;
        }
        int& longest = st.LongestLine[size_t(pane)];
        if (viewMode_.Type() == vtText) longest = std::max(longest, r.RowTextLength(pane, ed.Caret.Row));
        layout_.updateHScrollBar();
        // Already there: moving the bar would only repaint.
        if (target > 0 && target != offset + 1) {
            if (column > controls_.horizontal->maximum() - 4) {
                const QSignalBlocker quiet(controls_.horizontal);
                controls_.horizontal->setMaximum(column + 4);
            }
            peers_.navigation.hScrollBarScroll(controls_.horizontal, target);
            ed.RefreshCaret();
            scrolled = true;
        }
    }

    if (st.ReplaceAllActive) return;
    if (!scrolled) repaint_.invalidatePanes(false);
    peers_.readouts.drawRulerMarker(pane);
}

// ---- the editing gate and deleting ------------------------------------------------------

bool TKeyHandling::editingBlocked() {
    if (viewMode_.Type() == vtText) {
        auto& s = AppSettings();
        if (s.TEEnabled) return load_.Document().VisibleRowCount() == 0 && !newTextSetup_;
        const int answer = config::showMessage(QStringLiteral(" Editing disabled! "), kEditingDisabledText,
                                               config::MsgKind::Information, config::mbYes | config::mbNo,
                                               config::mrYes);
        if (answer != config::mrYes) return true;
        commandWindows().ShowSettingsPage(6, 3);
        return !s.TEEnabled;
    }
    if (viewMode_.Type() == vtBinary)
        config::showMessage(QStringLiteral(" Editing binary files "),
                            QStringLiteral("The editing of binary files is not yet supported!"),
                            config::MsgKind::Information);
    return true;
}

void TKeyHandling::deleteAtCaret(int mode) {
    auto& ed = docView().LineEditor;
    auto& r = docView().RowMaps;
    auto& st = load_.Document();
    const int pane = ed.ActiveSide;
    if (!engine::PaneStores::IsPane(pane) || editingBlocked()) return;
    peers_.edits.setEditLine(std::max(0, r.RowLineNumber(pane, ed.Caret.Row) - 1));

    int row = -1;
    bool structural = false, joined = false, again = false;
    if (r.IsRowSelected(pane, ed.Caret.Row)) {
        const config::BusyCursor hourglass;
        config::eventPump().processEvents();
        ed.PushCaretUndo(1);
        int column = 1;
        bool moreLines = false;
        row = ed.DeleteSelection(pane, column, moreLines, again);
        if (row < 0) {
            docView().Undo.PopUndo(pane);
            peers_.panes.repaintPanes();
            again = false;
        } else {
            ed.Caret = {column, row};
            // A single line removed whole changes the structure too.
            structural = moreLines || st.TextLines[size_t(pane)].IsGap(r.TextRowIndex(row));
        }
    } else if (!r.IsRowMissing(pane, ed.Caret.Row) && (mode == 1 || mode == 2)) {
        const int result = mode == 1 ? ed.EditDelete() : ed.EditBackspace();
        if (result == 1) {
            peers_.readouts.detailsRow = -1;
            row = ed.Caret.Row;
        } else if (result != 0) {
            structural = joined = true;
            row = ed.Caret.Row;
        }
    }

    if (row >= 0) {
        for (int above = row; above >= 0; --above) {
            if (r.IsRowMissing(pane, above)) continue;
            peers_.edits.setEditLine(std::max(0, r.RowLineNumber(pane, above) - 1));
            break;
        }
        r.TagLineAtRow(pane, row, 1);
        if (structural) {
            changedEdit({}, 4, 2);
        } else {
            ed.RecompareCaretLine(r.TextRowDiffers(ed.Caret.Row));
            changedEdit({}, 1, 2);
        }
        const int tagged = r.TakeTaggedLineRow(pane, 1);
        if (tagged >= 0) {
            peers_.navigation.scrollRowIntoView(tagged);
            ed.PlaceCaret(ed.Caret.Column, tagged, pane);
            ed.SetSelection(ed.Caret.Column, tagged, 0, -1);
            if (joined && st.UndoEnabled)
                docView().Undo.PushUndo(engine::ukWindowEdit6, pane, r.RowLineNumber(pane, tagged), {}, ed.Caret.Column,
                                        ed.JoinedNoBreak ? 1 : 0);
        }
    }
    if (again) deleteAtCaret(1);
}

void TKeyHandling::pmDelete1Click(QObject*) {
    auto& ed = docView().LineEditor;
    if (ed.EditBusy || !window_.isActiveWindow()) return;
    docView().Undo.BeginUndoGroup();
    repaint_.lockPaint();
    deleteAtCaret(1);
    repaint_.unlockPaint();
    ed.EditBusy = 0;
}

// ---- a new text comparison ----------------------------------------------------------------

void TKeyHandling::newEmptyPane(bool, int pane, engine::TFileTime time) {
    auto& st = load_.Document();
    auto& ed = docView().LineEditor;
    const auto p = size_t(pane);
    st.ResetSide(pane, true);
    st.FileKinds[p] = 5;
    st.PlugInIndex[p] = -1;
    load_.State.PlugInIndex[p] = -1;
    st.SideAccessKinds[p] = 1;
    load_.State.LoadedLineCounts[p] = 0;
    load_.State.LoadCut[p] = false;
    st.FileTimes[p] = time;
    st.FileNames[p] = pane == 1 ? QStringLiteral("NewL.txt") : QStringLiteral("NewR.txt");
    (pane == 1 ? controls_.imageLeft : controls_.imageRight)->hide();
    st.LineEndings[p] = 1;
    ed.SetActiveSide(pane);
    paneState_.setActivePane(viewMode_.Type(), pane);
    // The one empty line an Enter into an empty pane leaves; made here
    // directly, as a pane without rows has no caret row to split.
    const bool allowed = peers_.text.RecompareAllowed();
    peers_.text.setRecompareAllowed(false);
    engine::TTextLine* line = st.TextLines[p].New(0);
    line->Text.clear();
    line->LineNumber = 1;
    st.LineCount[p] = 1;
    st.LongestLine[p] = 0;
    st.UpdateMaxLineCount();
    docView().RowMaps.FilterTextRows(docView().RowMaps.TextViewFilter);
    peers_.text.setRecompareAllowed(allowed);
    docView().Undo.ClearUndo(pane);
    engine::fccTabs().ClearPaneModified(pane);
}

void TKeyHandling::NewTextCompare1Click(QObject*) {
    if (windowControls_.Busy()) return;
    auto& st = load_.Document();
    auto& r = docView().RowMaps;
    auto& tabs = engine::fccTabs();
    // The text tab's own state comes back unless the tab is made now.
    if (tabs.GetCurrentViewType() != vtText) peers_.tabs.switchView(vtText, tabs.FindTabByViewType(vtText) < 0, true);
    if (st.SinglePaneView) {
        st.SinglePaneView = 0;
        viewMode_.setSinglePane(false);
        layout_.arrangeLayout(vtText);
    }
    if (!pairKeeping_.askSaveModified(3)) return;
    LockWindowRedraw(&window_);
    st.ResetSide(1, true);
    st.ResetSide(2, true);
    r.ClearLineDifferences();
    st.MaxLineCount = 0;
    r.TextRowCount = 0;
    peers_.panes.updateRowRange();
    paneState_.setTopRow(vtText, 1, 1);
    newTextSetup_ = true;
    const auto now = engine::TFileTime(config::GetUtcNowFileTime());
    newEmptyPane(true, 2, now);
    newEmptyPane(true, 1, now);
    docView().LineEditor.CaretToTop();
    peers_.tabs.saveTabState();
    tabs.SetTabDiffCount(0);
    load_.Compare().ResetTextCompareCounts();
    peers_.tabs.drawTabBar();
    r.FilterTextRows(r.TextViewFilter);
    newTextSetup_ = false;
    UnlockWindowRedraw(&window_, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_NOERASE);
    windowControls_.refreshView();
    layout_.refocusMain();
}

}  // namespace tandex::ui
