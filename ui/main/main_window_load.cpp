// Loading files into the panes and the comparison run. A load opens each
// pane's location through an access slot, detects the file's kind, settles
// which view the pair needs (asking when the file does not fit the current
// tab), reads the text into the pane stores or hands both files to the
// binary comparison, and ends with the comparison run. Everything runs on
// the UI thread; the event pump is turned only every 512 lines, so the
// Cancel button works without slowing millions of lines down. The loading
// flag counts as busy, so whatever the pump delivers meanwhile does nothing.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <tuple>

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/archive_slots.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/locations.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/path_text.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/compare/diff_engine.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/inline_diff.h"
#include "engine/compare/line_keys.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/compare/text_compare.h"
#include "engine/compare_settings.h"
#include "file_type_mismatch.h"
#include "flat_button.h"
#include "folder_view_seam.h"
#include "jobs/compare_bin.h"
#include "jobs/job_seams.h"
#include "main_window.h"
#include "status_win.h"
#include "window_helpers.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

// Run modes handed to runFolderCompare: LoadDirect passes kSubFolderPair with a pane and a path,
// which replaces that pane's root for the run, and reloadFolderComparison passes kRefresh with no
// root.
constexpr int kSubFolderPair = 1114, kRefresh = 1115;
// Where a load takes its file from (the load items' Tag); the last browses
// the archive at the folder view's caret row.
constexpr int kLoadFileSystem = 0, kLoadFtp = 1, kLoadArchive = 2, kLoadCloud = 3, kLoadWeb = 4, kLoadArchiveRow = 5;

// When the command line asks for batch mode, progress text is never shown, the half-second status
// timer never shows its window, and settleViews does not restart that timer.
bool batchMode() { return commandLine().BatchMode(); }

// The open dialog checks a typed name against the file system, which knows
// nothing of the members of an archive: a typed path through an archive
// that the access layer finds is taken as it is.
class OpenFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // A path taken by accept() through an archive wins over the dialog's own selection; with
    // neither, the result is empty, which the caller treats as no choice.
    QString ChosenPath() const {
        if (!archivePath_.isEmpty()) return archivePath_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }

    // The name field is looked up by object name, so this works only with the Qt-drawn dialog; the
    // caller sets DontUseNativeDialog for that reason. A relative name is resolved against the
    // folder the dialog currently shows.
    void accept() override {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text().trimmed() : QString();
        if (!typed.isEmpty()) {
            const QString path = QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
            // All three tests must hold: the path does not exist on disk, an archive is found
            // somewhere in it, and FZExistsPath returns 0 for it. Any other path goes through the
            // normal accept.
            if (!QFileInfo::exists(path) && access::FZFindArchiveInPath(path, 0) && access::FZExistsPath(path) == 0) {
                archivePath_ = path;
                // QDialog::accept closes the dialog directly and skips QFileDialog's own accept,
                // which in ExistingFile mode would refuse a name the file system does not know.
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    // Empty until accept() takes an archive path; once set, ChosenPath returns it.
    QString archivePath_;
};

}  // namespace

// Builds the controls for loading a file into a pane. Both open-folder buttons and every item in
// both load popups go to pmLoadFileLeftClick, which works out the pane and the source from the
// sender.
void TF_Main::createLoadControls() {
    timStatDisp = new QTimer(this);
    timStatDisp->setObjectName(QStringLiteral("timStatDisp"));
    // The 500 ms delay is what keeps the progress window hidden for loads that finish sooner; see
    // showStatusText and timStatDispTimer.
    timStatDisp->setInterval(500);
    connect(timStatDisp, &QTimer::timeout, this, [this] { timStatDispTimer(); });
    headers_.createFileNameFilter();
    fbLoad->OnClick = [this](QObject* sender) { fbLoadClick(sender); };
    fbOpenFolderL->OnClick = [this](QObject* sender) { pmLoadFileLeftClick(sender); };
    fbOpenFolderR->OnClick = [this](QObject* sender) { pmLoadFileLeftClick(sender); };
    // The load items; the sources other than the file system need the
    // browser and stay hidden while there is none.
    static const struct {
        // Object name of the item in the left popup, object name in the right popup, and caption.
        // The row index is the item's Tag, so the order must match kLoadFileSystem through
        // kLoadWeb.
        const char* left;
        const char* right;
        const char* caption;
    } kSources[] = {{"pmOpenFileSystemL", "pmOpenFileSystemR", "File system..."},
                    {"pmLOpenFTPSite", "pmOpenFTPSiteR", "FTP Server..."},
                    {"pmOpenZipL", "pmOpenZipR", "ZIP Archive..."},
                    {"pmOpenDBOL", "pmOpenDBOR", "Dropbox..."},
                    {"pmOpenWebSiteL", "LoadfilefromWebPage1", "Web Page..."}};
    // Group 1 is the left popup and group 2 the right one. pmLoadFileLeftClick reads GroupIndex
    // back to choose the pane. kLoadArchiveRow gets no item, because the loop stops at kLoadWeb.
    for (auto [menu, group] : {std::pair<QMenu*, int>{pmOpenFileLeft, 1}, {pmOpenFileRight, 2}}) {
        for (int tag = kLoadFileSystem; tag <= kLoadWeb; ++tag) {
            QAction* item = menu->addAction(QString::fromLatin1(kSources[tag].caption));
            item->setObjectName(QString::fromLatin1(group == 1 ? kSources[tag].left : kSources[tag].right));
            item->setProperty("Tag", tag);
            item->setProperty("GroupIndex", group);
            // At first only the file-system item is visible. updateSourceItems shows the other
            // items each time a popup opens, provided the browser exists.
            item->setVisible(tag == kLoadFileSystem);
            connect(item, &QAction::triggered, this, [this, item] { pmLoadFileLeftClick(item); });
        }
        // Visibility is worked out again on every opening, because the browser can appear or go
        // away between two openings.
        connect(menu, &QMenu::aboutToShow, this, [this] { updateSourceItems(); });
    }
    // The File menu's load items carry copies of the two popups above.
    for (const char* name : {"pmLoadFileLeft", "pmLoadFileRight"})
        if (auto* item = findChild<QAction*>(QLatin1String(name))) {
            item->setProperty("Built", true);
            item->setVisible(true);
        }
    for (QMenu* popup : {pmSaveFileLeft, pmSaveFileRight})
        connect(popup, &QMenu::aboutToShow, this, [this] { updateSourceItems(); });
    if (auto* file = findChild<QMenu*>(QStringLiteral("File1")))
        connect(file, &QMenu::aboutToShow, this, [this] { updateSourceItems(); });
    connect(TB_RELOAD, &QAction::triggered, this, [this] { TB_ReloadClick(TB_RELOAD); });
    connect(TB_HEX, &QAction::triggered, this, [this] { BB_HEXClick(TB_HEX); });
    connect(pmTreatfileAs, &QMenu::triggered, this, [this](QAction* item) { pmAnsifile1Click(item); });
}

// Keeps the source items' visibility in step with the browser. The File menu's copies of the load
// popups are cleared and copied afresh each time. The copies of the save popups are not rebuilt;
// only their visibility is updated, index by index.
void TF_Main::updateSourceItems() {
    const bool browser = folderView().BrowserExists();
    for (QMenu* popup : {pmOpenFileLeft, pmOpenFileRight}) {
        // Tag 0 is kLoadFileSystem, which is always usable; every other source needs the browser.
        for (QAction* item : popup->actions()) item->setVisible(item->property("Tag").toInt() == 0 || browser);
        // The File menu carries a copy of the popup.
        auto* copy = findChild<QAction*>(popup == pmOpenFileLeft ? QStringLiteral("pmLoadFileLeft")
                                                                 : QStringLiteral("pmLoadFileRight"));
        if (!copy || !copy->menu()) continue;
        copy->menu()->clear();
        CopyPopupMenuItems(copy->menu(), popup);
        const auto copies = copy->menu()->actions();
        // The copy's items are matched to the popup's items by position, so CopyPopupMenuItems has
        // to keep their order.
        for (int i = 0; i < copies.size(); ++i) copies[i]->setVisible(popup->actions()[i]->isVisible());
    }
    for (QMenu* popup : {pmSaveFileLeft, pmSaveFileRight}) {
        // Here Tag <= 0 is always shown, so a save item with no Tag (which reads as 0) or with a
        // negative Tag stays visible even without the browser.
        for (QAction* item : popup->actions()) item->setVisible(item->property("Tag").toInt() <= 0 || browser);
        auto* copy = findChild<QAction*>(popup == pmSaveFileLeft ? QStringLiteral("SaveLeftFileAs1")
                                                                 : QStringLiteral("SaveRightFileAs1"));
        if (!copy || !copy->menu()) continue;
        const auto copies = copy->menu()->actions();
        // The bound covers both lists, because the save copies are not rebuilt and may differ in
        // count from the popup.
        for (int i = 0; i < copies.size() && i < popup->actions().size(); ++i)
            copies[i]->setVisible(popup->actions()[i]->isVisible());
    }
}

// ---- the load command -------------------------------------------------------

void TF_Main::loadAndCompare(int which, const QString& leftPath, const QString& rightPath) {
    // A second command that arrives while events are processed does nothing.
    if (loading_) return;
    // All exits below share one cleanup, so this method has no early return after loading_ is set.
    auto& stores = engine::paneStores();
    auto& tabs = engine::fccTabs();
    auto& r = engine::rows();
    access::FZResetAbort();
    timHiddenLn->stop();
    resetSelectButtons(15);
    // The timing counters start at zero for each load. TotalTicks is set at the end from the
    // elapsed timer, in nanoseconds.
    TotalTicks = pairLoad_.State.HashTicks = pairLoad_.State.InlineTicks = RecompareTicks = 0;
    QElapsedTimer total;
    total.start();

    // The loading flag and busyDepth_ are raised before disableUI and before any event pump can
    // run. Commands that arrive during the load then see Busy() and return.
    loading_ = true;
    pairLoad_.State.CompareCut = false;
    pairLoad_.State.CompareFailure.clear();
    ++busyDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    disableUI();
    // A cancel left over from the previous load must not end this one.
    pairLoad_.State.CancelFlag = false;
    // LoadWhich is a pane mask: 1 is left, 2 is right, 3 is both. checkPaneView skips its question
    // when the value is 3 and leaves that case to checkViews.
    pairLoad_.State.LoadWhich = which;
    // The view check saves the tab before the text is read; a cancel goes
    // back to the tab as it was before the load.
    preLoadTabIndex_ = tabs.GetCurrentTab();
    // A copy of the tab slot, taken before any view switch, is put back unchanged if the load is
    // cancelled.
    preLoadTab_ = tabs.TabSlots[size_t(preLoadTabIndex_)];

    // Reading, the view decisions and the comparison all happen inside this call. The handlers
    // below (settleViews, showOpenError, the progress calls) are the window's part in it.
    pairLoad_.loadPair(which, leftPath, rightPath);

    // The caret, diff-count and modified-flag steps run only for a finished load without
    // ImageFlag.
    if (!pairLoad_.State.CancelFlag && !pairLoad_.State.ImageFlag) {
        r.ClearLineSelection();
        gotoFirstDifference();
        tabs.ClearPaneModified(1);
        tabs.ClearPaneModified(2);
        tabs.SetTabDiffCount(pairLoad_.State.LastDiffCount);
        // updateHScrollBar reports whether it already laid out the window. refreshLayout runs only
        // when it did not, so the layout is not done twice.
        if (!updateHScrollBar()) refreshLayout();
    }
    // The web panes are remembered after every load that was not cancelled, image loads included.
    if (!pairLoad_.State.CancelFlag) rememberWebPanes(which);

    TotalTicks = total.nsecsElapsed();
    unhookRemoteProgress();
    showStatusText(QString());
    // The slots opened for this load are closed on every path. A slot the pane took from the
    // browser is closed here as well.
    stores.CloseSideSlot(1);
    stores.CloseSideSlot(2);
    // The loading flag drops before enableUI and the refreshes, so those calls no longer count as
    // busy.
    loading_ = false;
    --busyDepth_;
    QApplication::restoreOverrideCursor();
    // On cancel, the tab slot copied at the start replaces whatever the view check put there. The
    // tab is switched back if it changed, and the saved view state is restored.
    if (pairLoad_.State.CancelFlag) {
        tabs.TabSlots[size_t(preLoadTabIndex_)] = preLoadTab_;
        if (tabs.GetCurrentTab() != preLoadTabIndex_) tabs.SetCurrentTab(preLoadTabIndex_);
        restoreTabState();
        tabs.RearmDeclinedPanes();
    } else {
        // On success, the new pair's state is written into the current tab before the UI comes
        // back.
        saveTabState();
        // Recent file pairs: the pair the next start reloads.
        storePendingPair();
    }
    enableUI();
    refreshView();
    paneView_.updateRowRange();
    P_Head->update();
    drawTabBar();
    readouts_.updateStatusBar();
    refocusMain();
}

// panes is the same mask as LoadWhich. A hook in AskSaveBeforeReplace replaces the usual save
// question; false means the caller must not replace anything.
bool TF_Main::confirmReplacePanes(int panes) {
    return AskSaveBeforeReplace ? AskSaveBeforeReplace(panes) : askSaveModified(panes);
}

// Reloads every pane that holds a real file. A pane counts as empty when it has no name or only
// the placeholder NewL.txt or NewR.txt. A pane whose earlier load failed still counts as loaded,
// so it is tried again. With left a.txt and right empty, which is 1; with both empty, nothing is
// asked and false is returned.
bool TF_Main::loadMissingPanes() {
    const auto& stores = engine::paneStores();
    auto empty = [&](int pane) {
        const QString& name = stores.FileNames[size_t(pane)];
        // A pane whose load failed keeps its path beside the error memo.
        if (name.isEmpty() && !pairLoad_.State.FailedPaths[size_t(pane)].isEmpty()) return false;
        return name.isEmpty() || name == (pane == 1 ? QStringLiteral("NewL.txt") : QStringLiteral("NewR.txt"));
    };
    const bool left = !empty(1), right = !empty(2);
    if (!left && !right) return false;
    // Example: left loaded and right failed gives 1 | 2 = 3, so both panes reload.
    const int which = (left ? 1 : 0) | (right ? 2 : 0);
    // Replacing a pane would drop its unsaved edits unasked.
    if (!confirmReplacePanes(which)) return false;
    // No new paths are given. This is the reload path used by TB_ReloadClick and BB_HEXClick.
    loadAndCompare(which, QString(), QString());
    return true;
}

// ---- sources ----------------------------------------------------------------

int TF_Main::errorOperation(int pane) const { return pairLoad_.State.ErrorOps[size_t(pane)]; }

// ---- kind and view ----------------------------------------------------------

int TF_Main::checkPaneView(int pane) {
    auto& stores = engine::paneStores();
    auto& tabs = engine::fccTabs();
    // The needed view comes from the detected kind. With no question asked, that value is also the
    // result.
    int needed = pairLoad_.neededPaneView(pane);
    if (pairLoad_.State.LoadWhich == 3 || pairLoad_.State.CancelFlag) return needed;
    const int current = tabs.GetCurrentViewType();
    // A free tab or a folder tab takes any file, and a tab of the needed kind fits already. In all
    // these cases the pane simply moves to that view.
    if (current == engine::tvFree || current == engine::tvFolder || current == needed) {
        carryPaneToView(pane, needed);
    } else {
        // The default answer of 1 moves the pane to the needed view. 3 - pane is the other pane: 1
        // gives 2 and 2 gives 1.
        int answer = 1;
        if (AskTypeMismatch) {
            answer = AskTypeMismatch(current, needed, stores.SideFileName(pane), 3 - pane);
        } else {
            // The dialog is made once, the first time it is needed, kept in mismatchDlg_ and used
            // again for later questions.
            if (!mismatchDlg_) mismatchDlg_ = new TfFTMismatch(this);
            auto* dlg = static_cast<TfFTMismatch*>(mismatchDlg_);
            dlg->DefaultPos = [this](const QWidget* w) { return defaultFormPos(w); };
            answer = dlg->Ask(current, needed, stores.SideFileName(pane), 3 - pane);
        }
        // 0 cancels the whole load. 1 moves the pane to its view. 2 shows the pair in the binary
        // view. Any other answer changes nothing and returns the needed view as it was.
        if (answer == 0) {
            pairLoad_.State.CancelFlag = true;
        } else if (answer == 1) {
            carryPaneToView(pane, needed);
        } else if (answer == 2) {
            // The other pane keeps the file it showed before the switch.
            const auto o = size_t(3 - pane);
            // Copied before the carry, because switching view replaces the stores' contents with
            // the target tab's contents.
            const QString otherName = stores.FileNames[o], otherPath = stores.FilePaths[o];
            carryPaneToView(pane, engine::tvBinary);
            stores.FileNames[o] = otherName;
            stores.FilePaths[o] = otherPath;
            // ForceBinary makes checkViews put both panes in the binary view when the whole pair
            // is loaded.
            pairLoad_.State.ForceBinary = true;
            needed = engine::tvBinary;
        }
    }
    // After a cancel nothing is saved, so loadAndCompare can restore the tab it copied at the
    // start.
    if (!pairLoad_.State.CancelFlag) {
        saveTabState();
        drawTabBar();
    }
    return needed;
}

// Moves one pane's just-opened file into another view. The pane's fields are copied to spareTab_,
// the view is switched (which loads the target tab into the stores), and the fields are copied
// back over it. The other pane keeps what the target tab held.
void TF_Main::carryPaneToView(int pane, int view) {
    auto& stores = engine::paneStores();
    const auto p = size_t(pane);
    auto& d = spareTab_.FileData;
    forFileFields(stores, d, [p](const auto& store, auto& copy) { copy[p] = store[p]; });
    d.ImageLoaded[p] = stores.ImageLoaded[p];
    spareTab_.AccessKinds[p] = stores.SideAccessKinds[p];
    // ForceBinary and the slot are read before the switch and written back after it, so whatever
    // switchView leaves in them does not count.
    const bool force = pairLoad_.State.ForceBinary;
    const int slot = stores.SideSlots[p];
    // fresh is true when no tab of this view exists yet, so switchView creates one.
    const bool fresh = engine::fccTabs().FindTabByViewType(view) < 0;
    if (engine::fccTabs().GetCurrentViewType() != view) switchView(view, fresh, false);
    forFileFields(stores, d, [p](auto& store, const auto& copy) { store[p] = copy[p]; });
    stores.ImageLoaded[p] = d.ImageLoaded[p];
    stores.SideAccessKinds[p] = spareTab_.AccessKinds[p];
    // The slot opened for this load belongs to the load, not to a tab.
    stores.SideSlots[p] = slot;
    pairLoad_.State.ForceBinary = force;
    // The pane's line data changed under the stores, so the largest line count is worked out
    // again.
    stores.UpdateMaxLineCount();
}

// The left pane of the text view is made active before the view checks. The status timer is
// stopped while questions may be asked, so the progress window cannot open over the dialog. It
// restarts afterwards unless the window is already up or batch mode is on.
int TF_Main::settleViews(TPairLoad&, int which) {
    setActivePane(vtText, 1);
    engine::editor().SetActiveSide(1);
    timStatDisp->stop();
    const int binary = checkViews(which) != 0 ? 1 : 0;
    if (statusWin_ && !statusWin_->isVisible() && !batchMode()) timStatDisp->start();
    return binary;
}

// Asks about each loaded pane in turn, left first; a cancel stops at once and returns 0. When both
// panes load and their views differ or binary is forced, both go to the binary view. For example,
// left needing text and right needing binary gives binary for both.
int TF_Main::checkViews(int which) {
    auto& stores = engine::paneStores();
    std::array<int, 3> needed{};
    for (int pane = 1; pane <= 2; ++pane) {
        if (!(which & pane)) continue;
        needed[size_t(pane)] = checkPaneView(pane);
        if (pairLoad_.State.CancelFlag) return 0;
    }
    if (which == 3 && (pairLoad_.State.ForceBinary || needed[1] != needed[2])) {
        pairLoad_.State.ForceBinary = true;
        engine::fccTabs().RearmDeclinedPanes();
        needed[1] = needed[2] = engine::tvBinary;
    }
    if (which == 3) {
        const int view = needed[1];
        const int slot1 = stores.SideSlots[1], slot2 = stores.SideSlots[2];
        // switchView fills the stores from the fresh view, so the file fields and slots of the two
        // new files are copied here and written back after the switch.
        const auto names = stores.FileNames;
        const auto paths = stores.FilePaths;
        const auto kinds = stores.FileKinds;
        const auto sizes = stores.FileSizes;
        const auto times = stores.FileTimes;
        const auto errors = stores.FileErrors;
        const auto access = stores.SideAccessKinds;
        switchView(view, true, false);
        // A fresh view starts from the files just opened.
        stores.FileNames = names;
        stores.FilePaths = paths;
        stores.FileKinds = kinds;
        stores.FileSizes = sizes;
        stores.FileTimes = times;
        stores.FileErrors = errors;
        stores.SideAccessKinds = access;
        stores.SideSlots[1] = slot1;
        stores.SideSlots[2] = slot2;
        saveTabState();
        drawTabBar();
    }
    // The binary decision is left to binaryNeeded, even after the views have been settled here.
    return pairLoad_.binaryNeeded(which);
}

// ---- reading text -------------------------------------------------------------

void TF_Main::hidePaneImage(int pane) { (pane == 1 ? P_LImage : P_RImage)->hide(); }

// Gap lines are removed from both panes, as recompare needs before it renumbers the lines.
void TF_Main::removeAllGapLines() {
    pairLoad_.removeGapLines(1);
    pairLoad_.removeGapLines(2);
}

// ---- open errors and progress ---------------------------------------------------

QString TF_Main::openErrorText(int pane, int code) const {
    // Codes -10 to -13 take their text from the plug-ins; every other code is made positive for
    // the access layer's text. The failed path must already be stored, as showOpenError does
    // before calling this.
    if (code <= -10 && code >= -13) return plugIns().errorText(code, pane);
    const QString path = pairLoad_.State.FailedPaths[size_t(pane)];
    const auto location = access::FZClassifyPath(path);
    // A cloud or web path changes the operation used to word the error; every other location uses
    // 0.
    const int op = location == access::locCloud ? kOpCloud : location == access::locWeb ? kOpWeb : 0;
    return access::FZErrorText(-code, op);
}

// The path is stored first because openErrorText reads it back. The error memo is sized to the
// pane's image panel and shows the error text with the path on the next line.
void TF_Main::showOpenError(TPairLoad& load, int pane, const QString& path, int code) {
    const auto p = size_t(pane);
    pairLoad_.State.FailedPaths[p] = path;
    QWidget* panel = pane == 1 ? P_LImage : P_RImage;
    QPlainTextEdit* memo = pane == 1 ? M_LOpenErr : M_ROpenErr;
    placeImagePanels(true);
    memo->setGeometry(panel->rect());
    memo->setPlainText(openErrorText(pane, code) + QLatin1Char('\n') + path);
    memo->show();
    panel->show();
    panel->raise();
    (pane == 1 ? pAI1 : pAI2)->clear();
    load.defaultShowOpenError(pane, path, code);
}

void TF_Main::setLoadProgressText(int kind, int pane, const QString& path) {
    if (batchMode()) return;
    QString prefix;
    switch (kind) {
    // Kinds 1 to 3 add a prefix to the path. Kind 4 shows a fixed message and no path. Any other
    // kind shows nothing.
    case 1: prefix = QStringLiteral("Connecting to ...   "); break;
    case 2: prefix = QStringLiteral("Extracting file...   "); break;
    case 3:
        prefix = pane == 1 ? QStringLiteral("Loading left file: ") : QStringLiteral("Loading right file: ");
        break;
    case 4: showStatusText(QStringLiteral("Connecting to Dropbox, please wait...")); return;
    default: return;
    }
    // Kinds 2 and 3 start reading, so the error memo from an earlier failure is hidden. The image
    // panel is hidden too, except in the image view.
    if (kind >= 2) {
        (pane == 1 ? M_LOpenErr : M_ROpenErr)->hide();
        if (ViewType() != vtImage) (pane == 1 ? P_LImage : P_RImage)->hide();
    }
    QString shown = path;
    // With no path given, the path of the pane's open slot is shown.
    if (shown.isEmpty()) shown = access::FZSlotPath(engine::paneStores().SideSlots[size_t(pane)]);
    showStatusPath(prefix, shown);
}

// The path is shortened to fit the label's width left after the prefix, with at least 40 pixels. A
// 300 px label with a 120 px prefix leaves 180; a 100 px label with a 90 px prefix leaves 10,
// which is raised to 40.
void TF_Main::showStatusPath(const QString& prefix, const QString& path) {
    if (!statusWin_) {
        showStatusText(prefix + path);
        return;
    }
    const QFontMetrics fm(statusWin_->L_TextLine1->font());
    const int room = statusWin_->L_TextLine1->width() - fm.horizontalAdvance(prefix);
    showStatusText(prefix +
                   config::ShortenPathToWidth([&fm](const QString& t) { return fm.horizontalAdvance(t); }, path,
                                              qMax(room, 40)));
}

// Empty text hides the window and stops the timer. Every call turns the event pump, so each
// progress message also lets Cancel through.
void TF_Main::showStatusText(const QString& text) {
    if (!statusWin_) return;
    if (text.isEmpty()) {
        timStatDisp->stop();
        statusWin_->hide();
    } else {
        // A load that ends within half a second shows no progress window.
        if (!statusWin_->isVisible() && !timStatDisp->isActive()) timStatDisp->start();
        statusWin_->SetText(text);
    }
    QCoreApplication::processEvents();
}

// The timer fires once, 500 ms after the first text, then stops itself. While a modal question is
// open it keeps running, and the window shows at the first tick after the question closes.
void TF_Main::timStatDispTimer() {
    if (batchMode()) return;
    if (QApplication::activeModalWidget()) return;  // a question is up: wait for the next tick
    timStatDisp->stop();
    if (statusWin_) statusWin_->show();
}

void TF_Main::statusProgressStart(qint64 total) {
    // A negative total is clamped to 0.
    if (statusWin_) statusWin_->StartProgress(qMax<qint64>(total, 0));
}

void TF_Main::statusProgressStep(qint64 position) {
    if (statusWin_) statusWin_->SetProgress(position);
    // Lets Cancel through; the loading flag keeps everything else out.
    QCoreApplication::processEvents();
}

// ---- comparison run ---------------------------------------------------------------

void TF_Main::calcDifferences(TPairLoad& load) {
    // Only a pair with lines clears the timer and the title left by an earlier aborted fuzzy run.
    if (engine::paneStores().MaxLineCount > 0) {
        timFuzzyAborted->stop();
        setWindowTitle(QStringLiteral("Tandex"));
    }
    // The 20-second timer is armed only when the comparison reports true and the fuzzy comparison
    // stopped with a nonzero state.
    if (load.compareTexts(engine::TextCompareOptionsFromSettings(), engine::TextLineFilter::FromSettings()) &&
        engine::textCompare().FuzzyStopState != 0)
        timFuzzyAborted->start(20000);
}

void TF_Main::compareCheckpoint() {
    // A long fuzzy comparison keeps the window painting meanwhile.
    config::eventPump().processEvents();
}

void TF_Main::binaryRowsCompared() {
    // After a binary comparison the view starts from its first row, and the binary view filter is
    // applied to the new rows.
    setTopRow(vtBinary, 1, 1);
    auto& r = engine::rows();
    r.FilterBinaryRows(r.BinaryViewFilter);
}

// While a comparison follows, only the top row and the selection start are reset. Filtering waits
// for textRowsCompared, which runs after the rows get their marks.
void TF_Main::textRowsLoaded(bool comparing) {
    setTopRow(vtText, 1, 1);
    if (comparing) {
        engine::editor().SetSelectionStart(-1, -1);
        return;
    }
    auto& r = engine::rows();
    r.FilterTextRows(r.TextViewFilter);
}

void TF_Main::textRowsCompared() {
    // After a comparison the horizontal position goes back to 1, and the text filter is reset
    // before it is applied.
    hScrollBar->setValue(1);
    initViewFilter(vtText, true);
    auto& r = engine::rows();
    r.FilterTextRows(r.TextViewFilter);
}

// Strips the gap lines and renumbers both panes before clearing the old differences, so the
// comparison sees only real lines. It compares again only when recompare is allowed and both panes
// are shown; either way the tab's diff count is set from LastDiffCount.
void TF_Main::recompare() {
    auto& stores = engine::paneStores();
    recompareRunning_ = true;
    removeAllGapLines();
    engine::renumberLines(1);
    engine::renumberLines(2);
    engine::rows().ClearLineDifferences();
    stores.UpdateMaxLineCount();
    if (recompareAllowed_ && !stores.SinglePaneView) {
        QElapsedTimer clock;
        clock.start();
        // The fuzzy matrix is sized to the current line counts before the comparison reads it.
        engine::fuzzyProcessor().FuzzyResizeMatrix(stores.LineCount[1], stores.LineCount[2], editLine_);
        engine::textCompare().RecompareRequest = 1;
        calcDifferences(pairLoad_);
        RecompareTicks = clock.nsecsElapsed();
    }
    engine::fccTabs().SetTabDiffCount(pairLoad_.State.LastDiffCount);
    recompareRunning_ = false;
    // The details panel showed the old comparison's marks for the caret row.
    detailsRow_ = -1;
    refreshDetails(engine::editor().GetCaretRow());
}

void TF_Main::scheduleRecompare() { armTimer(tjRecompare, 100); }

// ---- commands -------------------------------------------------------------------

void TF_Main::pmLoadFileLeftClick(QObject* sender) {
    if (Busy()) return;
    auto& stores = engine::paneStores();
    // The archive-row item belongs to the folder window; its pane is that view's active pane.
    const bool archiveRow = sender && sender == folder_.pmBrowseArchive1;
    const bool openButton = sender == fbOpenFolderL || sender == fbOpenFolderR;
    // With no sender, left is false, so the right pane is used.
    const bool left = archiveRow ? getActivePane(vtFolder) == 1
                                 : sender == fbOpenFolderL || (sender && sender->property("GroupIndex").toInt() == 1);
    const int pane = left ? 1 : 2;
    const auto p = size_t(pane);
    // The open buttons reload from the kind of source their image shows.
    int kind = archiveRow ? kLoadArchiveRow
               : openButton ? static_cast<TFlatButton2*>(sender)->ImageID()
               : sender     ? sender->property("Tag").toInt()
                            : kLoadFileSystem;
    // An out-of-range kind, or any kind while the browser is missing, falls back to the file
    // dialog. For example, Tag 3 with no browser gives 0.
    if (kind < kLoadFileSystem || kind > kLoadArchiveRow || !folderView().BrowserExists()) kind = kLoadFileSystem;
    // The save question comes before any dialog, so declining it opens nothing.
    if (!confirmReplacePanes(pane)) return;

    // The start path is the first non-empty one of: the pane's file folder, the pane's folder
    // root, the first web history entry (web only), and the last recent pair's side.
    QString start;
    if (kind == kLoadArchiveRow) {
        start = stores.RootedPath(pane, engine::folderRows().FolderRowPath(pane, engine::editor().Caret.Row));
    } else {
        start = stores.FilePaths[p];
        const bool fromPane = !start.isEmpty();
        if (start.isEmpty()) start = stores.FolderRoots[p];
        if (start.isEmpty() && kind == kLoadWeb) start = config::AppSettings().WEBFiles.front();
        if (start.isEmpty()) {
            const auto& recent = config::AppSettings().AFHist.front();
            start = left ? recent.PathL : recent.PathR;
        }
        // For a web page from a loaded pane, the file name is added, so the browser opens at the
        // page itself.
        if (kind == kLoadWeb && fromPane) start += stores.FileNames[p];
    }
    // A slot left in the browser from an earlier use must not be taken as the result of this one.
    folderView().SetBrowserOpenSlot(engine::kNoSlot);

    // ended marks a failed extraction of a nested archive: nothing is loaded and the declined
    // panes are not rearmed.
    bool confirmed = false;
    QString chosen;
    bool ended = false;
    switch (kind) {
    case kLoadFtp:
        confirmed = folderView().BrowserExecute(1, start);
        break;
    case kLoadArchive:
    case kLoadArchiveRow:
        // With no archive found in the path, the browser starts from an empty path.
        if (!access::FZFindArchiveInPath(start, 0)) {
            start.clear();
        } else if (access::FZArchiveDepth() == 2) {
            // The access layer opens the outermost archive of a path only:
            // the inner one is browsed from a copy in the temporary folder.
            QString outer;
            access::FZArchiveFilePath(start, outer);
            const QString rest = start.mid(outer.size());
            QString nested = outer;
            if (access::FZFindArchiveInPath(rest, 0)) nested += rest.left(access::FZArchiveSplitPosition());
            if (!folder_.extractNestedArchive(pane, nested)) {
                ended = true;
                break;
            }
            start = nested;
        }
        confirmed = folderView().BrowserExecute(4, start);
        break;
    case kLoadCloud:
        confirmed = folderView().BrowserExecute(7, start);
        break;
    case kLoadWeb:
        confirmed = folderView().BrowserExecute(9, start);
        break;
    default: {
        // The local file dialog cannot start at a remote or cloud location, so it starts at the
        // desktop.
        const auto location = access::FZClassifyPath(start);
        if (location == access::locFtp || location == access::locSftp || location == access::locScp ||
            access::FZIsCloudPath(start)) {
            start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        } else if (access::FZFindArchiveInPath(start, 0)) {
            // A pane inside an archive starts the dialog beside the archive file.
            QString archive;
            access::FZArchiveFilePath(start, archive);
            if (!archive.isEmpty()) start = QFileInfo(archive).path();
        }
        // A start path for which FZCheckPath does not return 0 is dropped, and the dialog uses its
        // own default folder.
        if (!start.isEmpty() && access::FZCheckPath(start) != 0) start.clear();

        const QString title = left ? QStringLiteral(" Load file into left pane... ")
                                   : QStringLiteral(" Load file into right pane... ");
        OpenFileDialog dialog(this, title, start, QStringLiteral("*.*"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // The Qt-drawn dialog is required: OpenFileDialog::accept finds its name field by object
        // name.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        confirmed = dialog.exec() == QDialog::Accepted && !dialog.ChosenPath().isEmpty();
        if (confirmed) chosen = dialog.ChosenPath();
        break;
    }
    }
    if (confirmed && !ended) {
        saveTabState();
        // For browser sources, the browser's selection replaces chosen, and its open slot passes
        // to the pane, so the browser no longer holds it.
        if (kind != kLoadFileSystem) {
            chosen = folderView().BrowserSelectedPath();
            // The browser's slot is the pane's now.
            stores.SideSlots[p] = folderView().BrowserOpenSlot();
            folderView().SetBrowserOpenSlot(engine::kNoSlot);
        }
        // Only the chosen pane gets a path; the other pane is not loaded again.
        loadAndCompare(pane, left ? chosen : QString(), left ? QString() : chosen);
        // Recent file pairs: the pair the user put together.
        recordRecentPair();
    } else if (!ended) {
        engine::fccTabs().RearmDeclinedPanes();
    }
    // The pane's slot is closed whether or not a load ran.
    stores.CloseSideSlot(pane);
    refocusMain();
    // Recent file pairs: a pair still waiting gets its full time again.
    if (HistoryPending()) T_HIST->start();
}

// Reloads the active text pane as a chosen kind. Tags 0 to 6 map through the table, so tag 2 gives
// kind 7. Tag 99 gives kind 0, which leaves the kind to detection; any other tag does nothing.
void TF_Main::pmAnsifile1Click(QObject* sender) {
    if (Busy()) return;
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    static constexpr int kinds[] = {5, 8, 7, 10, 9, 12, 11};
    const int tag = item->data().toInt();
    int kind = 0;
    if (tag >= 0 && tag < 7)
        kind = kinds[tag];
    else if (tag != 99)
        return;
    auto& stores = engine::paneStores();
    const int pane = getActivePane(vtText);
    const auto p = size_t(pane);
    if (!confirmReplacePanes(pane)) return;
    stores.FileKinds[p] = quint8(kind);
    // ResetSide clears the pane, so its name and folder are kept here and written back for the
    // reload.
    const QString name = stores.FileNames[p], folder = stores.FilePaths[p];
    engine::rows().FreeAllCharFlags();
    engine::rows().ClearLineSelection();
    stores.ResetSide(pane, true);
    engine::editor().SetSelectionStart(-1, -1);
    stores.FileNames[p] = name;
    stores.FilePaths[p] = folder;

    // No disableUI or wait cursor here; the loading flag and busyDepth_ alone make other commands
    // return.
    loading_ = true;
    ++busyDepth_;
    pairLoad_.State.CancelFlag = false;
    pairLoad_.loadPaneSource(pane);
    // KeepKind is set after the source is opened, and the kind is written again before detection,
    // so detection keeps a forced kind.
    pairLoad_.State.KeepKind = kind != 0;
    stores.FileKinds[p] = quint8(kind);
    pairLoad_.detectPaneKind(pane);
    pairLoad_.State.ForcedKinds[p] = pairLoad_.State.KeepKind;
    pairLoad_.loadTextIntoPane(pane, stores.FileErrors[p]);
    engine::fccTabs().ClearPaneModified(pane);
    // The other pane's gap lines go before the comparison, so it starts from plain lines on both
    // sides.
    pairLoad_.removeGapLines(3 - pane);
    pairLoad_.compareLoaded();
    engine::fccTabs().SetTabDiffCount(pairLoad_.State.LastDiffCount);
    pairLoad_.State.KeepKind = false;
    loading_ = false;
    --busyDepth_;
    refreshView();
    unhookRemoteProgress();
    showStatusText(QString());
    stores.CloseSideSlot(pane);
}

// In the folder view the folder comparison runs again. Otherwise the loaded panes reload, and the
// top row and active pane come back afterwards.
void TF_Main::TB_ReloadClick(QObject*) {
    if (Busy()) return;
    if (ViewType() == vtFolder) {
        reloadFolderComparison();
        return;
    }
    const int top = topRow(ViewType()), active = getActivePane(ViewType());
    saveTabState();
    // A reloaded image view keeps its zoom and the frames it shows.
    reloadImage_ = ViewType() == vtImage;
    const bool loaded = loadMissingPanes();
    reloadImage_ = false;
    if (!loaded) return;
    setActivePane(ViewType(), active);
    setTopRow(ViewType(), top, viewRowCount(ViewType()));
    refreshView();
}

// In the folder view this button expands all folders. Elsewhere it reloads the pair with binary
// forced; panes whose FileSizes is -2 afterwards get their error memo and panel shown again.
void TF_Main::BB_HEXClick(QObject* sender) {
    if (Busy()) return;
    if (ViewType() == vtFolder) return folder_.pmOpenAllFoldersClick(sender);
    saveTabState();
    pairLoad_.State.ForceBinary = true;
    // The save question lets a second click in before the load starts.
    commandRunning_ = true;
    const bool loaded = loadMissingPanes();
    commandRunning_ = false;
    if (loaded && !singlePaneView_) {
        const auto& stores = engine::paneStores();
        for (int pane = 1; pane <= 2; ++pane)
            if (stores.FileSizes[size_t(pane)] == -2) {
                (pane == 1 ? M_LOpenErr : M_ROpenErr)->show();
                (pane == 1 ? P_LImage : P_RImage)->show();
            }
    }
}

void TF_Main::fbLoadClick(QObject*) {
    // The button belongs to the right field when it sits at or past the right field's left edge.
    // With eFN2 at x 400, a button at 400 gives pane 2 and one at 399 gives pane 1.
    const int pane = fbLoad->x() > Geometry().eFN2.x() - 1 ? 2 : 1;
    // The button takes no focus: the field is still being edited, and what
    // it holds now is the path to load.
    if (headers_.FNEditPane() == pane) headers_.eFNExit(pane == 1 ? eFN1 : eFN2);
    refocusMain();
    LoadDirect(pane);
}

void TF_Main::LoadDirect(int pane) {
    if (Busy()) return;
    // The path comes from the edited header field; an empty field does nothing.
    const QString path = pane == 1 ? editedPathLeft : editedPathRight;
    if (path.isEmpty()) return;
    if (ViewType() == vtFolder) {
        // In the folder view the typed path becomes that pane's root for the run. If the run does
        // not replace the comparison, the old roots come back.
        runFolderCompare(false, kSubFolderPair, pane, path);
        refreshView();
        return;
    }
    if (!confirmReplacePanes(pane)) return;
    saveTabState();
    loadAndCompare(pane, pane == 1 ? path : QString(), pane == 2 ? path : QString());
}

// Runs the folder comparison again and puts the caret back on the same entry. The entry is found
// by its path in the active pane, because the run builds new entries. Auto-close is forced on for
// the run and then restored. SkipFirstDifference holds for the whole method.
void TF_Main::reloadFolderComparison() {
    auto& ed = engine::editor();
    auto& f = engine::folderRows();
    const int active = getActivePane(vtFolder);
    SkipFirstDifference = true;
    // The run builds new entries: the caret's entry is found again by its path.
    const int row = ed.Caret.Row;
    // A caret outside the rows leaves an empty path, and then no entry is looked for.
    const QString path = row >= 0 && row < f.FolderRowCount ? f.FolderRowPath(active, row) : QString();
    auto& s = config::AppSettings();
    const bool autoClose = s.FCAutoClose;
    s.FCAutoClose = true;
    runFolderCompare(false, kRefresh);
    s.FCAutoClose = autoClose;
    setActivePane(vtFolder, active);
    ed.SetActiveSide(active);
    const auto& st = engine::paneStores();
    int entry = -1;
    // The scan stops at the first entry whose path matches.
    for (int i = 0; i < st.FolderEntryCount && entry < 0 && !path.isEmpty(); ++i)
        if (f.FolderEntryPath(active, i) == path) entry = i;
    if (entry >= 0) {
        f.ClearFolderSelection();
        f.SetFolderEntrySelected(active, entry, true);
        // In tree view the folders above the entry are opened, so its row exists before the caret
        // is placed on it.
        if (s.FCTreeView) f.OpenFoldersToSelection();
        paneView_.updateRowRange();
        const int selected = f.FirstSelectedFolderRow();
        if (selected >= 0) {
            ed.PlaceCaret(1, selected, active);
            scrollRowIntoView(selected);
        }
    }
    SkipFirstDifference = false;
    refreshView();
    refreshDetails(ed.Caret.Row);
}

}  // namespace tandex::ui
