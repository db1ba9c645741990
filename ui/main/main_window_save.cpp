// Saving panes: the save commands and menus, the save dialog's choices,
// the question about modified panes before they are replaced or closed.
// The writing itself is pane_save.cpp's.

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "access/access_slots.h"
#include "access/file_times.h"
#include "access/text_files.h"
#include "config/services.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "flat_button.h"
#include "folder_view_seam.h"
#include "main_window.h"
#include "pane_save.h"
#include "window_helpers.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

// Save targets of the commands: in place, or a new place on the file
// system, an FTP server, in an archive or the cloud.
enum SaveTarget : int { stInPlace = -1, stFileSystem = 0, stFtp = 1, stArchive = 2, stCloud = 3 };

// Joins folder and name with one slash between them: "/d" or "/d/" with "a.txt" gives "/d/a.txt",
// and an empty folder gives just "a.txt".
QString locationOf(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The location comes from the folder and name kept in the tab slots, so it is as current as the
// last saveTabState.
QString tabLocation(int tab, int pane) {
    QString folder, name;
    engine::fccTabs().GetTabFilePath(tab, pane, folder);
    engine::fccTabs().GetTabFileName(tab, pane, name);
    return locationOf(folder, name);
}

// A pane with one of these names gets no default name in the save dialogs, and askSaveModified
// offers it the save-as popup instead of writing it.
QString newComparisonName(int pane) { return pane == 1 ? QStringLiteral("NewL.txt") : QStringLiteral("NewR.txt"); }

}  // namespace

// Builds each pane's save controls: the side's popup, its copy under the File menu's "as" item,
// the in-place save action and the toolbar button. Every control carries a "Tag" (the target) and
// a "Pane" property, which N1SaveFileClick reads back.
void TF_Main::createSaveCommands() {
    // The FTP, archive and cloud targets need the location browser; while
    // there is none their items stay hidden (updateSourceItems).
    static const struct {
        const char* name;
        const char* caption;
        int target;
    } kItems[] = {{"SaveToFileSystem", "Save to File System as...", stFileSystem},
                  {"SaveToFtp", "Save to FTP Server as...", stFtp},
                  {"SaveToZip", "Save to ZIP Archive as...", stArchive},
                  {"SaveToDropbox", "Save to Dropbox as...", stCloud}};
    for (int pane = 1; pane <= 2; ++pane) {
        QMenu* popup = pane == 1 ? menus_.pmSaveFileLeft : menus_.pmSaveFileRight;
        for (const auto& item : kItems) {
            QAction* a = popup->addAction(QString::fromLatin1(item.caption));
            // The side suffix keeps the panes' items apart, e.g. "SaveToFtpL" and "SaveToFtpR".
            a->setObjectName(QLatin1String(item.name) + (pane == 1 ? QLatin1Char('L') : QLatin1Char('R')));
            a->setProperty("Tag", item.target);
            a->setProperty("Pane", pane);
            a->setVisible(item.target == stFileSystem);
            connect(a, &QAction::triggered, this, [this, a] { N1SaveFileClick(a); });
        }
        // The File menu's "as" item carries a copy of the popup.
        QAction* as = NamedAction(*this, pane == 1 ? QStringLiteral("SaveLeftFileAs1")
                                                   : QStringLiteral("SaveRightFileAs1"));
        as->menu()->clear();
        CopyPopupMenuItems(as->menu(), popup);
        const auto copies = as->menu()->actions();
        // Visibility is matched by position, so this holds only while the copy keeps the popup's
        // items in the same order and number.
        for (int i = 0; i < copies.size(); ++i) copies[i]->setVisible(popup->actions()[i]->isVisible());
        as->setVisible(true);
        as->setProperty("Built", true);
        QAction* save = NamedAction(*this, pane == 1 ? QStringLiteral("SaveLeftFile1")
                                                     : QStringLiteral("SaveRightFile1"));
        save->setProperty("Tag", stInPlace);
        save->setProperty("Pane", pane);
        save->setVisible(true);
        save->setProperty("Built", true);
        connect(save, &QAction::triggered, this, [this, save] { N1SaveFileClick(save); });
        TFlatButton2* button = pane == 1 ? fbSaveFileL : fbSaveFileR;
        button->setProperty("Tag", stInPlace);
        button->setProperty("Pane", pane);
        button->setToolTip(pane == 1 ? QStringLiteral(" Save left file ") : QStringLiteral(" Save right file "));
        button->OnClick = [this](QObject* sender) { N1SaveFileClick(sender); };
    }
}

// Any "Pane" value other than 2 counts as the left pane. An in-place save writes only a modified
// pane. The other targets first ask for a location and store it as the pane's path and name, then
// confirm an overwrite, set the chosen kind and write. A cancelled dialog returns before the
// stores change.
void TF_Main::N1SaveFileClick(QObject* sender) {
    if (!sender || !controlsEnabled_ || Busy()) return;
    const int pane = sender->property("Pane").toInt() == 2 ? 2 : 1;
    const int target = sender->property("Tag").toInt();
    auto& tabs = engine::fccTabs();
    auto& stores = Document();
    // The image view saves the comparison's result picture.
    if (ViewType() == vtImage && tabs.CurrentTabInUse()) {
        images_.saveResultPictureAs(target);
        return;
    }
    if (ViewType() != vtText || !tabs.CurrentTabInUse()) return;
    // The panes go into the tab slot first, so the modified state and name read below are current.
    Tabs().saveTabState();
    const int tab = tabs.CurrentTab;
    const bool modified = tabs.IsTabPaneModified(tab, pane);
    QString name;
    tabs.GetTabFileName(tab, pane, name);
    // A negative item leaves the pane's file kind as loaded (see the kind update after the
    // overwrite check).
    int item = SaveDialogItem(stores.FileKinds[size_t(pane)], stores.ConvertedKinds[size_t(pane)], modified,
                              !name.isEmpty());
    if (target == stInPlace) {
        // A pane that cannot be written where it came from gets the save-as popup; an unmodified
        // one has nothing to write.
        if (SaveInPlaceNeedsSaveAs(Document(), pane)) {
            showSaveAsMenu(pane);
            return;
        }
        if (!modified) return;
    } else if (target == stFileSystem) {
        TSaveDialogChoice choice;
        choice.title = pane == 1 ? QStringLiteral(" Save left file ") : QStringLiteral(" Save right file ");
        tabs.GetTabFilePath(tab, pane, choice.folder);
        choice.defaultName = name == newComparisonName(pane) ? QString() : SaveDefaultName(Document(), pane);
        choice.encodingItem = item;
        choice.lineEnd = stores.LineEndings[size_t(pane)] ? stores.LineEndings[size_t(pane)] : 1;
        // A set SaveDialogHook stands in for the dialog; false from either means the save was
        // cancelled.
        if (!(SaveDialogHook ? SaveDialogHook(choice) : ExecSaveTextDialog(this, choice))) return;
        // Splits after the last slash: "/d/a.txt" gives cut 3, folder "/d/" and name "a.txt"; a
        // path without a slash gives cut 0, an empty folder and the whole path as the name.
        const qsizetype cut = choice.path.lastIndexOf(QLatin1Char('/')) + 1;
        stores.FilePaths[size_t(pane)] = choice.path.left(cut);
        stores.FileNames[size_t(pane)] = choice.path.mid(cut);
        item = choice.encodingItem;
        stores.LineEndings[size_t(pane)] = quint8(choice.lineEnd);
        // Written out now, the text is the new file's, no longer a
        // converter's output.
        if (item >= 0) stores.PlugInIndex[size_t(pane)] = -1;
    } else if (target >= stFtp && target <= stCloud && folderView().BrowserExists()) {
        QStringList codings;
        for (int i = 0; i < kSaveEncodingItems; ++i) codings << access::FZFileKindText(KindOfSaveItem(i));
        folderView().BrowserSetCodings(codings,
                                       stores.LineEndings[size_t(pane)] ? stores.LineEndings[size_t(pane)] : 1);
        folderView().BrowserSetFileKind(std::max(item, 0));
        QString folder;
        tabs.GetTabFilePath(tab, pane, folder);
        const QString defaultName = name == newComparisonName(pane) ? QString() : SaveDefaultName(Document(), pane);
        // Indexed by target, so FTP, archive and cloud pick 0, 3 and 6.
        static constexpr int kWriteModes[] = {0, 0, 3, 6};
        // Cleared first, so a slot found once the browser returns is one it opened in this run.
        folderView().SetBrowserOpenSlot(access::FZNoSlot);
        if (!folderView().BrowserExecute(kWriteModes[target], locationOf(folder, defaultName))) return;
        stores.LineEndings[size_t(pane)] = quint8(folderView().BrowserLineTermination());
        const QString chosen = folderView().BrowserSelectedPath();
        const qsizetype cut = chosen.lastIndexOf(QLatin1Char('/')) + 1;
        stores.FilePaths[size_t(pane)] = chosen.left(cut);
        stores.FileNames[size_t(pane)] = chosen.mid(cut);
        // The write opens its own slot.
        if (const int slot = folderView().BrowserOpenSlot(); slot != access::FZNoSlot) access::FZClose(slot);
        folderView().SetBrowserOpenSlot(access::FZNoSlot);
        item = folderView().BrowserCoding();
        if (item >= 0) stores.PlugInIndex[size_t(pane)] = -1;
    } else {
        return;
    }
    access::FZResetAbort();
    // Only a new location is checked; an in-place save writes over its own source.
    if (target != stInPlace && !ConfirmOverwrite(locationOf(stores.FilePaths[size_t(pane)],
                                                            stores.FileNames[size_t(pane)])))
        return;
    if (item >= 0 && target != stInPlace) stores.FileKinds[size_t(pane)] = quint8(KindOfSaveItem(item));
    // The new path, name and kind go into the tab slot, where savePaneFile reads them.
    Tabs().saveTabState();
    savePaneFile(tab, 0, pane);
    updateSaveCommands();
    showFileNames();
    // Tab bar, controls and panes are redrawn only when the write cleared the modified state.
    if (!tabs.IsTabPaneModified(tab, pane)) {
        Tabs().drawTabBar();
        updateControls();
        invalidatePanes(false);
    }
    refocusMain();
}

// Writes a tab's pane with the encoding item and line ending taken from its stored kind, and
// returns whether it was saved. For the shown tab, the pane is reopened from the written file's
// slot so its details match the disk; on failure its old size and time are put back.
bool TF_Main::savePaneFile(int tab, int imageFormat, int pane) {
    Q_UNUSED(imageFormat);  // the result picture is the image comparison's to save
    if (!engine::PaneStores::IsPane(pane)) return false;
    const auto& stores = Document();
    const int kind = engine::fccTabs().GetTabPaneFileKind(tab, pane);
    // A converter's output is saved as the kind it converted to; a kind without a save item falls
    // back to UTF-8.
    int item = kind == access::fkPlugin ? SaveItemOfKind(stores.ConvertedKinds[size_t(pane)]) : SaveItemOfKind(kind);
    if (item < 0) item = SaveItemOfKind(access::fkUtf8);
    const int lineEnd = stores.LineEndings[size_t(pane)] ? stores.LineEndings[size_t(pane)] : 1;
    const bool shown = tab == engine::fccTabs().CurrentTab;
    const size_t p = size_t(pane);
    // Kept because the reopen below changes these even when the save fails.
    const qint64 oldSize = stores.FileSizes[p];
    const auto oldTime = stores.FileTimes[p];
    ++busyDepth_;
    disableUI();
    // The details, the properties and the next comparison of times must
    // see the file as written, not as it was loaded; so must a folder row
    // that shows the file.
    const QString location = tabLocation(tab, pane);
    const int folderTab = engine::fccTabs().FindTabByViewType(engine::tvFolder);
    const bool folderRows = folderTab >= 0 && engine::fccTabs().TabSlots[size_t(folderTab)].InUse;
    access::TFZFileInfo written;
    bool writtenRead = false;
    // Called with the written file's slot: the shown pane is reopened from it, and the file's time
    // and size are read only when an in-use folder tab can show them.
    const TPaneSaveResult result = SavePaneText(View(), tab, pane, location, item, lineEnd, [&](int slot) {
        if (shown) {
            textView_.takeLoadSettings();
            pairLoad_.openPaneFile(pane, slot);
        }
        qint64 size = 0;
        // A remote file's details cost a request: only asked for the rows.
        if (folderRows) writtenRead = access::FZGetFileTime(slot, size, written) == 0;
    });
    --busyDepth_;
    if (shown) {
        auto& s = Document();
        if (!result.saved) {
            // Read before the archive was saved, the new values only hold
            // once that succeeded.
            s.FileSizes[p] = oldSize;
            s.FileTimes[p] = oldTime;
        }
        Tabs().saveTabState();
    }
    if (result.saved && folderRows) folder_.markFileWritten(location, writtenRead ? &written : nullptr);
    enableUI();
    return result.saved;
}

// which is 1 for the left pane, 2 for the right, 3 for both. Returns true when there is no text
// tab or which is out of range, or when every asked pane ends up no longer modified. The loop
// stops at the first pane still modified after its question.
bool TF_Main::askSaveModified(int which) {
    auto& tabs = engine::fccTabs();
    const int tab = tabs.FindTabByViewType(engine::tvText);
    if (tab < 0 || which < 1 || which > 3) return true;
    // Only the shown tab needs its panes stored into the slot before the states are read.
    if (tab == tabs.CurrentTab) Tabs().saveTabState();
    bool goOn = true;
    for (int pane = which == 2 ? 2 : 1; pane <= (which == 1 ? 1 : 2) && goOn; ++pane) {
        const auto& states = tabs.TabSlots[size_t(tab)].FileData.PaneModifiedState;
        if (states[size_t(pane)] == engine::pmModified) {
            QString name;
            tabs.GetTabFileName(tab, pane, name);
            const bool single = tabs.TabSlots[size_t(tab)].SinglePaneView != 0;
            // In a single-pane view the left pane is named with no side: "The file in the text
            // compare pane".
            const QString side = pane == 2 ? QStringLiteral("right ") : single ? QString() : QStringLiteral("left ");
            const QString text = QStringLiteral("The file in the ") + side +
                                 QStringLiteral("text compare pane is modified!\r\nDo you want to save it?\r\rFile:\r") +
                                 tabLocation(tab, pane);
            // Cancel is offered only while cancelAllowed_ is set; the last argument is then
            // mrCancel, otherwise mrNo.
            const int buttons = config::mbYes | config::mbNo | (cancelAllowed_ ? config::mbCancel : 0);
            const int answer = config::showMessage(QStringLiteral("Tandex"), text, config::MsgKind::Question, buttons,
                                                   cancelAllowed_ ? config::mrCancel : config::mrNo);
            if (answer == config::mrYes) {
                // A pane without a name, or with a new comparison's name, has no place to write
                // to, so the save-as popup is shown instead.
                if (!name.isEmpty() && name != QStringLiteral("NewL.txt") && name != QStringLiteral("NewR.txt"))
                    savePaneFile(tab, 0, pane);
                else
                    showSaveAsMenu(pane);
            } else if (answer == config::mrNo) {
                tabs.MarkPaneSaveDeclined(tab, pane);
            }
        }
        // Read afresh after the answer: the loop goes on only once the state has left pmModified,
        // through the save, the save-as popup or MarkPaneSaveDeclined. A Cancel leaves it modified
        // and ends the loop.
        goOn = states[size_t(pane)] != engine::pmModified;
    }
    updateSaveCommands();
    showFileNames();
    return goOn;
}

// A set SaveAsMenuHook receives the popup instead of it being shown; otherwise exec blocks at the
// cursor until an item is chosen or the popup closes.
void TF_Main::showSaveAsMenu(int pane) {
    QMenu* popup = pane == 2 ? menus_.pmSaveFileRight : menus_.pmSaveFileLeft;
    if (SaveAsMenuHook) {
        SaveAsMenuHook(popup);
        return;
    }
    popup->exec(QCursor::pos());
}

// Per pane, the in-place save action is enabled only for a modified pane of a tab in use. The
// button shows image 6 when that pane also has a name, else 7, and is enabled while the pane has
// lines in the text view.
void TF_Main::updateSaveCommands() {
    const auto& tabs = engine::fccTabs();
    const auto& stores = Document();
    for (int pane = 1; pane <= 2; ++pane) {
        const bool modified = tabs.CurrentTabInUse() && tabs.IsPaneModified(pane);
        NamedAction(*this, pane == 1 ? QStringLiteral("SaveLeftFile1") : QStringLiteral("SaveRightFile1"))
            ->setEnabled(modified);
        TFlatButton2* button = pane == 1 ? fbSaveFileL : fbSaveFileR;
        button->SetImageID(modified && !stores.FileNames[size_t(pane)].isEmpty() ? 6 : 7);
        button->SetEnabled(stores.LineCount[size_t(pane)] > 0 && ViewType() == vtText);
    }
}

}  // namespace tandex::ui
