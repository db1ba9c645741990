// Loading files into the panes and the comparison run. A load opens each
// pane's location through an access slot, detects the file's kind, settles
// which view the pair needs (asking when the file does not fit the current
// tab), reads the text into the pane stores or hands both files to the
// binary comparison, and ends with the comparison run. Everything runs on
// the UI thread; the event pump is turned only every 512 lines, so the
// Cancel button works without slowing millions of lines down. The loading
// flag counts as busy, so whatever the pump delivers meanwhile does nothing.

#include "text_pair_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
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

#include <algorithm>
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
#include "edit_commands.h"
#include "engine/compare/diff_engine.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/inline_diff.h"
#include "engine/compare/line_keys.h"
#include "engine/compare/text_compare.h"
#include "engine/compare_settings.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_listener.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "file_type_mismatch.h"
#include "flat_button.h"
#include "folder_view.h"
#include "folder_view_seam.h"
#include "image_view.h"
#include "jobs/compare_bin.h"
#include "jobs/job_seams.h"
#include "jobs/pair_load.h"
#include "main_window_jobs.h"
#include "navigation.h"
#include "pane_headers.h"
#include "pane_view.h"
#include "readouts.h"
#include "status_win.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "window_helpers.h"
#include "window_services.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

// These are the run kinds passed to runs_.runFolderCompare. LoadDirect uses the first in the
// folder view, and reloadFolderComparison uses the second.
constexpr int kSubFolderPair = 1114, kRefresh = 1115;
// Where a load takes its file from (the load items' Tag); the last browses
// the archive at the folder view's caret row.
constexpr int kLoadFileSystem = 0, kLoadFtp = 1, kLoadArchive = 2, kLoadCloud = 3, kLoadWeb = 4, kLoadArchiveRow = 5;

// Batch runs show no progress: setLoadProgressText and timStatDispTimer return at once, and
// settleViews starts no display timer.
bool batchMode() { return commandLine().BatchMode(); }

// The open dialog checks a typed name against the file system, which knows
// nothing of the members of an archive: a typed path through an archive
// that the access layer finds is taken as it is.
class OpenFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The archive path, which only accept's archive branch sets, comes first. Otherwise this gives
    // the first selected file, or an empty string when there is none.
    QString ChosenPath() const {
        if (!archivePath_.isEmpty()) return archivePath_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }

    // The typed name is read from the dialog's line edit by its object name, which only the
    // non-native dialog that pmLoadFileLeftClick asks for has. A relative name is resolved against
    // the dialog's current folder. A name that is absent from the file system but that the access
    // layer finds through an archive closes the dialog through QDialog::accept, skipping
    // QFileDialog's own existence check.
    void accept() override {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text().trimmed() : QString();
        if (!typed.isEmpty()) {
            const QString path = QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed);
            if (!QFileInfo::exists(path) && access::FZFindArchiveInPath(path, 0) && access::FZExistsPath(path) == 0) {
                archivePath_ = path;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString archivePath_;
};

}  // namespace

// The rows, the folder rows and the editor all belong to load_.View(), the view the load fills.
int TTextPairView::viewType() const { return viewMode_.Type(); }
engine::Rows& TTextPairView::rows() const { return load_.View()->RowMaps; }
engine::FolderRows& TTextPairView::folderRows() const { return load_.View()->FolderRowMaps; }
engine::Editor& TTextPairView::editor() const { return load_.View()->LineEditor; }

void TTextPairView::createLoadControls() {
    // The timer is parented to the frame, and its 500 ms interval is the delay before the progress
    // window shows. It must exist before any load, because settleViews and showStatusText use it
    // without a check.
    timStatDisp = new QTimer(&window_.frame());
    timStatDisp->setObjectName(QStringLiteral("timStatDisp"));
    timStatDisp->setInterval(500);
    QObject::connect(timStatDisp, &QTimer::timeout, &window_.frame(), [this] { timStatDispTimer(); });
    p_.headers.createFileNameFilter();
    p_.headers.loadButton()->OnClick = [this](QObject* sender) { fbLoadClick(sender); };
    host_.openButton(1)->OnClick = [this](QObject* sender) { pmLoadFileLeftClick(sender); };
    host_.openButton(2)->OnClick = [this](QObject* sender) { pmLoadFileLeftClick(sender); };
    // The load items; the sources other than the file system need the
    // browser and stay hidden while there is none.
    static const struct {
        const char* left;
        const char* right;
        const char* caption;
    } kSources[] = {{"pmOpenFileSystemL", "pmOpenFileSystemR", "File system..."},
                    {"pmLOpenFTPSite", "pmOpenFTPSiteR", "FTP Server..."},
                    {"pmOpenZipL", "pmOpenZipR", "ZIP Archive..."},
                    {"pmOpenDBOL", "pmOpenDBOR", "Dropbox..."},
                    {"pmOpenWebSiteL", "LoadfilefromWebPage1", "Web Page..."}};
    // Each entry of kSources sits at its Tag's index, so the table must stay in the order
    // kLoadFileSystem to kLoadWeb; kLoadArchiveRow has no item. GroupIndex tells
    // pmLoadFileLeftClick which pane an item loads, and only the file-system item is visible until
    // updateSourceItems runs.
    for (auto [menu, group] : {std::pair<QMenu*, int>{host_.openMenu(1), 1}, {host_.openMenu(2), 2}}) {
        for (int tag = kLoadFileSystem; tag <= kLoadWeb; ++tag) {
            QAction* item = menu->addAction(QString::fromLatin1(kSources[tag].caption));
            item->setObjectName(QString::fromLatin1(group == 1 ? kSources[tag].left : kSources[tag].right));
            item->setProperty("Tag", tag);
            item->setProperty("GroupIndex", group);
            item->setVisible(tag == kLoadFileSystem);
            QObject::connect(item, &QAction::triggered, &window_.frame(), [this, item] { pmLoadFileLeftClick(item); });
        }
        // Visibility is worked out again each time a popup opens, because a browser may come or go
        // between openings.
        QObject::connect(menu, &QMenu::aboutToShow, &window_.frame(), [this] { updateSourceItems(); });
    }
    // The File menu's load items carry copies of the two popups above.
    for (const char* name : {"pmLoadFileLeft", "pmLoadFileRight"}) {
        QAction* item = NamedAction(window_.frame(), QLatin1String(name));
        item->setProperty("Built", true);
        item->setVisible(true);
    }
    // The save popups and the File menu refresh their items the same way when they open.
    for (QMenu* popup : {host_.saveMenu(1), host_.saveMenu(2)})
        QObject::connect(popup, &QMenu::aboutToShow, &window_.frame(), [this] { updateSourceItems(); });
    QObject::connect(NamedMenu(window_.frame(), QStringLiteral("File1")), &QMenu::aboutToShow, &window_.frame(),
                     [this] { updateSourceItems(); });
    QAction* const reload = host_.reloadAction();
    QAction* const hex = host_.hexAction();
    // Each lambda passes its own action as the sender.
    QObject::connect(reload, &QAction::triggered, &window_.frame(), [this, reload] { TB_ReloadClick(reload); });
    QObject::connect(hex, &QAction::triggered, &window_.frame(), [this, hex] { BB_HEXClick(hex); });
    QObject::connect(host_.treatAsMenu(), &QMenu::triggered, &window_.frame(),
                     [this](QAction* item) { pmAnsifile1Click(item); });
}

void TTextPairView::updateSourceItems() {
    // An open item shows when its Tag is 0 (the file system); every item shows while a browser
    // exists.
    const bool browser = folderView().BrowserExists();
    for (QMenu* popup : {host_.openMenu(1), host_.openMenu(2)}) {
        for (QAction* item : popup->actions()) item->setVisible(item->property("Tag").toInt() == 0 || browser);
        // The File menu carries a copy of the popup.
        QAction* copy = NamedAction(window_.frame(), popup == host_.openMenu(1) ? QStringLiteral("pmLoadFileLeft")
                                                                   : QStringLiteral("pmLoadFileRight"));
        // A File menu item without a submenu is skipped. Otherwise its submenu is rebuilt from the
        // popup, and each copy takes the visibility of the popup item at the same index, so the
        // copy must keep the popup's order.
        if (!copy->menu()) continue;
        copy->menu()->clear();
        CopyPopupMenuItems(copy->menu(), popup);
        const auto copies = copy->menu()->actions();
        for (int i = 0; i < copies.size(); ++i) copies[i]->setVisible(popup->actions()[i]->isVisible());
    }
    for (QMenu* popup : {host_.saveMenu(1), host_.saveMenu(2)}) {
        // In the save popups, a Tag of 0 or below always shows. An item without a Tag property
        // reads as 0, so it always shows too.
        for (QAction* item : popup->actions()) item->setVisible(item->property("Tag").toInt() <= 0 || browser);
        QAction* copy = NamedAction(window_.frame(), popup == host_.saveMenu(1) ? QStringLiteral("SaveLeftFileAs1")
                                                                   : QStringLiteral("SaveRightFileAs1"));
        // The save copies are not rebuilt. Only their visibility is matched, index by index, as
        // far as both menus reach.
        if (!copy->menu()) continue;
        const auto copies = copy->menu()->actions();
        for (int i = 0; i < copies.size() && i < popup->actions().size(); ++i)
            copies[i]->setVisible(popup->actions()[i]->isVisible());
    }
}

// ---- the load command -------------------------------------------------------

void TTextPairView::loadAndCompare(int which, const QString& leftPath, const QString& rightPath) {
    // A second command that arrives while events are processed does nothing.
    if (windowControls_.Loading()) return;
    auto& stores = load_.Document();
    auto& tabs = engine::fccTabs();
    auto& r = rows();
    // The access layer's abort state is reset before anything is opened.
    access::FZResetAbort();
    host_.hiddenLinesTimer()->stop();
    p_.tabs.resetSelectButtons(15);
    // All four timings restart at zero, so a timing this run does not reach reads 0 rather than an
    // older run's value.
    TotalTicks = load_.State.HashTicks = load_.State.InlineTicks = RecompareTicks = 0;
    QElapsedTimer total;
    total.start();

    host_.loadBegun();
    load_.State.CompareCut = false;
    load_.State.CompareFailed = false;
    load_.State.CompareFailure.clear();
    // The busy state and the disabled UI are set before loadPair, because the load's progress
    // calls pump events, and a click they deliver must find the window busy.
    windowControls_.enterBusy();
    host_.showLoadCursor();
    windowControls_.disableUI();
    // CancelFlag and LoadWhich are set before the load starts, because checkPaneView and
    // checkViews read both of them during it.
    load_.State.CancelFlag = false;
    load_.State.LoadWhich = which;
    takeLoadSettings();
    // The view check saves the tab before the text is read; a cancel goes
    // back to the tabs as they were before the load.
    preLoadTabIndex_ = tabs.GetCurrentTab();
    // The snapshot is taken before loadPair because the view check switches views and saves tabs
    // while the load runs.
    preLoadTabs_ = tabs.TabSlots;
    forFileFields(stores, preLoadFiles_, [](const auto& store, auto& copy) { copy = store; });
    preLoadAccessKinds_ = stores.SideAccessKinds;

    // loadPair runs the whole load on this thread and reaches this object through its listener
    // overrides, such as settleViews, showOpenError, setLoadProgressText and calcDifferences.
    load_.loadPair(which, leftPath, rightPath);

    // Only a load that finished and is not an image pair clears the selection, goes to the first
    // difference, marks both panes unmodified and records the difference count. When
    // updateHScrollBar returns false, refreshLayout runs instead.
    if (!load_.State.CancelFlag && !load_.State.ImageFlag) {
        r.ClearLineSelection();
        p_.navigation.gotoFirstDifference();
        tabs.ClearPaneModified(1);
        tabs.ClearPaneModified(2);
        tabs.SetTabDiffCount(load_.State.LastDiffCount);
        if (!layout_.updateHScrollBar()) layout_.refreshLayout();
    }
    if (!load_.State.CancelFlag) host_.rememberWebPanes(which);

    // From here on every outcome, cancelled or not, ends the same way: the progress text is
    // cleared, which hides a made progress window, both side slots are closed and the busy state
    // is left.
    TotalTicks = total.nsecsElapsed();
    host_.unhookRemoteProgress();
    showStatusText(QString());
    stores.CloseSideSlot(1);
    stores.CloseSideSlot(2);
    host_.loadEnded();
    windowControls_.leaveBusy();
    host_.hideLoadCursor();
    // The lines the load let go before a cancel are the view's it fills:
    // lost only when a tab of that view showed them before.
    const auto& dropped = load_.State.LinesDropped;
    // Lines count as lost when the load dropped lines of either pane and a tab saved before the
    // load showed the current view. For example, a text load cancelled after dropping left lines,
    // with a text tab open before, keeps its partial panes; with no such tab, the pre-load state
    // comes back instead.
    const bool linesLost =
        (dropped[1] || dropped[2]) &&
        std::any_of(preLoadTabs_.begin(), preLoadTabs_.end(), [this](const engine::TFCCTab& tab) {
            return tab.InUse && tab.ViewType == viewType();
        });
    // The partial view gets no difference count, its current filter is rebuilt, its top row goes
    // back to 1 and its tab is saved as it now stands.
    if (load_.State.CancelFlag && linesLost) {
        // What the view showed is gone in part: it keeps what is left,
        // compared with nothing, and claims no result for it.
        tabs.SetTabDiffCount(0);
        r.ClearLineSelection();
        if (viewType() == vtBinary)
            r.FilterBinaryRows(r.BinaryViewFilter);
        else
            r.FilterTextRows(r.TextViewFilter);
        paneState_.setTopRow(viewType(), 1, p_.tabs.viewRowCount(viewType()));
        p_.tabs.saveTabState();
        tabs.RearmDeclinedPanes();
    } else if (load_.State.CancelFlag) {
        // The tab slots and the current tab come back from the snapshot. A tab in use restores its
        // own state; otherwise the panes' file fields and access kinds are written back directly.
        tabs.TabSlots = preLoadTabs_;
        tabs.SetCurrentTab(preLoadTabIndex_);
        if (tabs.CurrentTabInUse()) {
            p_.tabs.restoreTabState();
        } else {
            // No tab held the panes: the names the load split off its paths
            // would otherwise stand for a comparison that never was.
            forFileFields(stores, preLoadFiles_,
                          [](auto& store, const auto& copy) { store = copy; });
            stores.SideAccessKinds = preLoadAccessKinds_;
            stores.UpdateMaxLineCount();
        }
        // The load may have switched the view for the pair it expected.
        if (viewType() != tabs.GetCurrentViewType())
            p_.tabs.switchView(tabs.GetCurrentViewType(), false, false);
        tabs.RearmDeclinedPanes();
    } else {
        // A finished load saves its tab as the new state.
        p_.tabs.saveTabState();
        // Recent file pairs: the pair the next start reloads.
        host_.storePendingPair();
    }
    // The UI comes back in every case, only after the busy state was left above.
    windowControls_.enableUI();
    windowControls_.refreshView();
    p_.paneView.updateRowRange();
    host_.repaintHeadLine();
    p_.tabs.drawTabBar();
    p_.readouts.updateStatusBar();
    layout_.refocusMain();
}

bool TTextPairView::confirmReplacePanes(int panes) {
    // When AskSaveBeforeReplace is set, it answers instead of pairKeeping_'s question; false from
    // either one stops the command.
    return AskSaveBeforeReplace ? AskSaveBeforeReplace(panes) : pairKeeping_.askSaveModified(panes);
}

bool TTextPairView::loadMissingPanes() {
    const auto& stores = load_.Document();
    // A pane counts as empty when it has no file name or the placeholder NewL.txt or NewR.txt. A
    // nameless pane that has a failed path counts as loaded, so a reload includes it.
    auto empty = [&](int pane) {
        const QString& name = stores.FileNames[size_t(pane)];
        // A pane whose load failed keeps its path beside the error memo.
        if (name.isEmpty() && !load_.State.FailedPaths[size_t(pane)].isEmpty()) return false;
        return name.isEmpty() || name == (pane == 1 ? QStringLiteral("NewL.txt") : QStringLiteral("NewR.txt"));
    };
    const bool left = !empty(1), right = !empty(2);
    if (!left && !right) return false;
    // Left is bit 1 and right is bit 2: a left file beside a right NewR.txt gives 1, and two files
    // give 3. The empty paths make each pane load again from its own location.
    const int which = (left ? 1 : 0) | (right ? 2 : 0);
    // Replacing a pane would drop its unsaved edits unasked.
    if (!confirmReplacePanes(which)) return false;
    loadAndCompare(which, QString(), QString());
    return true;
}

// ---- sources ----------------------------------------------------------------

int TTextPairView::errorOperation(int pane) const { return load_.State.ErrorOps[size_t(pane)]; }

// ---- kind and view ----------------------------------------------------------

int TTextPairView::checkPaneView(int pane) {
    auto& stores = load_.Document();
    auto& tabs = engine::fccTabs();
    // When both panes load, or the load is already cancelled, this only reports the view the pane
    // needs, and checkViews settles the pair together.
    int needed = load_.neededPaneView(pane);
    if (load_.State.LoadWhich == 3 || load_.State.CancelFlag) return needed;
    const int current = tabs.GetCurrentViewType();
    // A free tab, a folder tab or a tab of the needed kind takes the pane without asking.
    if (current == engine::tvFree || current == engine::tvFolder || current == needed) {
        carryPaneToView(pane, needed);
    } else {
        int answer = 1;
        if (AskTypeMismatch) {
            // 3 - pane is the other pane: 2 for the left and 1 for the right.
            answer = AskTypeMismatch(current, needed, stores.SideFileName(pane), 3 - pane);
        } else {
            // The dialog is made once, on first use, with the frame as its parent; its DefaultPos
            // is set again for each question.
            if (!mismatchDlg_) mismatchDlg_ = new TfFTMismatch(&window_.frame());
            auto* dlg = static_cast<TfFTMismatch*>(mismatchDlg_);
            dlg->DefaultPos = [this](const QWidget* w) { return layout_.defaultFormPos(w); };
            answer = dlg->Ask(current, needed, stores.SideFileName(pane), 3 - pane);
        }
        // Answer 0 cancels the whole load, 1 moves the pane to the needed view and 2 moves it to
        // the binary view.
        if (answer == 0) {
            load_.State.CancelFlag = true;
        } else if (answer == 1) {
            carryPaneToView(pane, needed);
        } else if (answer == 2) {
            // The other pane keeps the file it showed before the switch.
            const auto o = size_t(3 - pane);
            // The other pane's name and path are saved before the switch to binary and written
            // back after it. ForceBinary then makes checkViews treat the pair as binary.
            const QString otherName = stores.FileNames[o], otherPath = stores.FilePaths[o];
            carryPaneToView(pane, engine::tvBinary);
            stores.FileNames[o] = otherName;
            stores.FilePaths[o] = otherPath;
            load_.State.ForceBinary = true;
            needed = engine::tvBinary;
        }
    }
    // A cancelled check saves no tab, so the restore in loadAndCompare finds the tabs as the
    // snapshot has them.
    if (!load_.State.CancelFlag) {
        p_.tabs.saveTabState();
        p_.tabs.drawTabBar();
    }
    return needed;
}

void TTextPairView::carryPaneToView(int pane, int view) {
    auto& stores = load_.Document();
    const auto p = size_t(pane);
    // The pane's file fields, image flag and access kind pass through spareTab_, because
    // switchView may replace the stores with the target view's tab. Only this pane's entries are
    // copied back; the other pane keeps what the switch left.
    auto& d = spareTab_.FileData;
    forFileFields(stores, d, [p](const auto& store, auto& copy) { copy[p] = store[p]; });
    d.ImageLoaded[p] = stores.ImageLoaded[p];
    spareTab_.AccessKinds[p] = stores.SideAccessKinds[p];
    // ForceBinary and the pane's slot are saved too, and put back after the switch.
    const bool force = load_.State.ForceBinary;
    const int slot = stores.SideSlots[p];
    // fresh means no tab of the target view exists yet, and switchView is told so.
    const bool fresh = engine::fccTabs().FindTabByViewType(view) < 0;
    if (engine::fccTabs().GetCurrentViewType() != view) p_.tabs.switchView(view, fresh, false);
    forFileFields(stores, d, [p](auto& store, const auto& copy) { store[p] = copy[p]; });
    stores.ImageLoaded[p] = d.ImageLoaded[p];
    stores.SideAccessKinds[p] = spareTab_.AccessKinds[p];
    // The slot opened for this load belongs to the load, not to a tab.
    stores.SideSlots[p] = slot;
    load_.State.ForceBinary = force;
    stores.UpdateMaxLineCount();
}

void TTextPairView::takeLoadSettings() {
    // The load gets the settings as AppSettings holds them at this moment.
    load_.SetSettings(jobs::TPairLoadSettings::From(config::AppSettings()));
}

int TTextPairView::settleViews(TPairLoad& load, int which) {
    // Each load starts with the left pane active, both in the text view and in the editor.
    paneState_.setActivePane(vtText, 1);
    editor().SetActiveSide(1);
    // The display timer is stopped while the view check may ask its question, so the progress
    // window cannot appear over it.
    timStatDisp->stop();
    // checkViews settles the views. When the pair goes binary and the load was not cancelled,
    // BCHEXBytes takes the cell count for the load's HexBytes setting.
    const int binary = checkViews(which) != 0 ? 1 : 0;
    // The settings keep the line width the binary comparison takes.
    if (binary && !load.State.CancelFlag)
        config::AppSettings().BCHEXBytes = jobs::TBinaryCompareSettings::Cells(load.Settings().HexBytes);
    // The timer restarts only when there is a progress window that is not made or not visible, and
    // only outside batch runs.
    if (host_.StatusWin() && !(host_.StatusWin().Made() && host_.StatusWin().Made()->isVisible()) && !batchMode())
        timStatDisp->start();
    return binary;
}

int TTextPairView::checkViews(int which) {
    auto& stores = load_.Document();
    std::array<int, 3> needed{};
    // The flag is checked before each pane, so after the left pane's question cancels the load, no
    // question is asked for the right pane. which is a bit mask: 1 for left, 2 for right.
    for (int pane = 1; pane <= 2; ++pane) {
        // Cancelled: no file's start is read for its kind.
        if (load_.State.CancelFlag) return 0;
        if (!(which & pane)) continue;
        needed[size_t(pane)] = checkPaneView(pane);
    }
    if (load_.State.CancelFlag) return 0;
    // A pair whose panes need different views, or any forced binary load, goes binary as a whole:
    // a text file beside an image gives two binary panes.
    if (which == 3 && (load_.State.ForceBinary || needed[1] != needed[2])) {
        load_.State.ForceBinary = true;
        engine::fccTabs().RearmDeclinedPanes();
        needed[1] = needed[2] = engine::tvBinary;
    }
    if (which == 3) {
        // The switch to a fresh view would replace the stores' file fields. The ones this load
        // opened are copied before the switch and written back after it, along with the two slots.
        const int view = needed[1];
        const int slot1 = stores.SideSlots[1], slot2 = stores.SideSlots[2];
        const auto names = stores.FileNames;
        const auto paths = stores.FilePaths;
        const auto kinds = stores.FileKinds;
        const auto sizes = stores.FileSizes;
        const auto times = stores.FileTimes;
        const auto errors = stores.FileErrors;
        const auto access = stores.SideAccessKinds;
        p_.tabs.switchView(view, true, false);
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
        p_.tabs.saveTabState();
        p_.tabs.drawTabBar();
    }
    return load_.binaryNeeded(which);
}

// ---- reading text -------------------------------------------------------------

void TTextPairView::hidePaneImage(int pane) { host_.imagePanel(pane)->hide(); }

void TTextPairView::removeAllGapLines() {
    // The gap lines of both panes are removed; recompare calls this before it renumbers the lines.
    load_.removeGapLines(1);
    load_.removeGapLines(2);
}

// ---- open errors and progress ---------------------------------------------------

QString TTextPairView::openErrorText(int pane, int code) const {
    // Codes -10 to -13 take their text from the plug-ins. Any other code is negated for
    // FZErrorText, with the operation chosen from where the failed path points: -3 on a cloud path
    // gives FZErrorText(3, kOpCloud).
    if (code <= -10 && code >= -13) return plugIns().errorText(code, pane, load_.Document());
    const QString path = load_.State.FailedPaths[size_t(pane)];
    const auto location = access::FZClassifyPath(path);
    const int op = location == access::locCloud ? kOpCloud : location == access::locWeb ? kOpWeb : 0;
    return access::FZErrorText(-code, op);
}

void TTextPairView::showOpenError(TPairLoad& load, int pane, const QString& path, int code) {
    const auto p = size_t(pane);
    // The failed path is kept so that loadMissingPanes counts the pane as loaded and openErrorText
    // can classify it.
    load_.State.FailedPaths[p] = path;
    QWidget* panel = host_.imagePanel(pane);
    QPlainTextEdit* memo = host_.openErrorMemo(pane);
    // The memo fills the pane's image panel and shows the error text above the path, and the panel
    // is raised over the rows.
    layout_.placeImagePanels(true);
    memo->setGeometry(panel->rect());
    memo->setPlainText(openErrorText(pane, code) + QLatin1Char('\n') + path);
    memo->show();
    panel->show();
    panel->raise();
    p_.headers.infoLine(pane)->clear();
    // The load's own handling of the error runs last.
    load.defaultShowOpenError(pane, path, code);
}

void TTextPairView::setLoadProgressText(int kind, int pane, const QString& path) {
    if (batchMode()) return;
    QString prefix;
    // Kind 1 is connecting, 2 extracting and 3 loading a pane. Kind 4 shows a fixed text without a
    // path, and any other kind shows nothing.
    switch (kind) {
    case 1: prefix = QStringLiteral("Connecting to ...   "); break;
    case 2: prefix = QStringLiteral("Extracting file...   "); break;
    case 3:
        prefix = pane == 1 ? QStringLiteral("Loading left file: ") : QStringLiteral("Loading right file: ");
        break;
    case 4: showStatusText(QStringLiteral("Connecting to Dropbox, please wait...")); return;
    default: return;
    }
    // From extracting onward, the pane's earlier error memo is hidden, and outside the image view
    // its image panel is hidden too.
    if (kind >= 2) {
        host_.openErrorMemo(pane)->hide();
        if (viewType() != vtImage) host_.imagePanel(pane)->hide();
    }
    QString shown = path;
    // When no path is given, the path of the pane's open slot is shown instead.
    if (shown.isEmpty()) shown = access::FZSlotPath(load_.Document().SideSlots[size_t(pane)]);
    showStatusPath(prefix, shown);
}

void TTextPairView::showStatusPath(const QString& prefix, const QString& path) {
    // Without a progress window, the text is passed on unshortened, and showStatusText then
    // returns without pumping events.
    if (!host_.StatusWin()) {
        showStatusText(prefix + path);
        return;
    }
    const QFontMetrics fm(host_.StatusWin()->L_TextLine1->font());
    // The path is shortened to the label's width less the prefix, and never below 40 pixels. A
    // 300-pixel label with a 120-pixel prefix leaves 180; a 290-pixel prefix leaves 40. The
    // operator-> makes a lazy progress window now, so its label can be measured.
    const int room = host_.StatusWin()->L_TextLine1->width() - fm.horizontalAdvance(prefix);
    showStatusText(prefix +
                   config::ShortenPathToWidth([&fm](const QString& t) { return fm.horizontalAdvance(t); }, path,
                                              qMax(room, 40)));
}

void TTextPairView::showStatusText(const QString& text) {
    if (!host_.StatusWin()) return;
    // An empty text stops the display timer and hides the window only if it was made, so clearing
    // the text never builds a lazy window.
    if (text.isEmpty()) {
        timStatDisp->stop();
        if (TStatusWin* status = host_.StatusWin().Made()) status->hide();
    } else {
        // A load that ends within half a second shows no progress window.
        if (!host_.StatusWin()->isVisible() && !timStatDisp->isActive()) timStatDisp->start();
        host_.StatusWin()->SetText(text);
    }
    // Every text change, empty or not, lets pending events through.
    pumpLoadEvents();
}

void TTextPairView::pumpLoadEvents() {
    // A load that takes the lines and counts loaded ahead waits for
    // nothing: the window's first paint after it shows the pair.
    if (windowControls_.Loading() && load_.TookAhead()) return;
    QCoreApplication::processEvents();
}

void TTextPairView::timStatDispTimer() {
    if (batchMode()) return;
    if (QApplication::activeModalWidget()) return;  // a question is up: wait for the next tick
    // The timer acts as a one-shot: it stops itself and shows the window, which stays up until an
    // empty text hides it.
    timStatDisp->stop();
    if (host_.StatusWin()) host_.StatusWin()->show();
}

void TTextPairView::statusProgressStart(qint64 total) {
    // A negative total is clamped to 0.
    if (host_.StatusWin()) host_.StatusWin()->StartProgress(qMax<qint64>(total, 0));
}

void TTextPairView::statusProgressStep(qint64 position) {
    if (host_.StatusWin()) host_.StatusWin()->SetProgress(position);
    // Lets Cancel through; the loading flag keeps everything else out.
    pumpLoadEvents();
}

// ---- comparison run ---------------------------------------------------------------

void TTextPairView::calcDifferences(TPairLoad& load) {
    // The title is reset and the fuzzy-abort timer is stopped only when there are lines to
    // compare.
    if (load_.Document().MaxLineCount > 0) {
        host_.fuzzyAbortedTimer()->stop();
        host_.setWindowTitle(QStringLiteral("Tandex"));
    }
    engine::TextCompareOptions options;
    engine::TextLineFilter filter;
    textCompareSwitches(load, options, filter);
    // When the comparison ran and left a nonzero FuzzyStopState, fuzzyAbortedTimer starts for 20
    // seconds.
    if (load.compareTexts(options, filter) && load_.Compare().FuzzyStopState != 0)
        host_.fuzzyAbortedTimer()->start(20000);
}

void TTextPairView::textCompareSwitches(TPairLoad& load, engine::TextCompareOptions& options,
                                        engine::TextLineFilter& filter) {
    // The options come from the global settings, and the line filter comes from the settings
    // together with the load's document.
    options = engine::TextCompareOptionsFromSettings();
    filter = engine::TextLineFilter::FromSettings(load.Document());
}

void TTextPairView::showFileNames() { p_.headers.showFileNames(); }

void TTextPairView::hookRemoteProgress(int pane, int accessKind) { host_.hookRemoteProgress(pane, accessKind); }

void TTextPairView::loadPaneImage(int pane, int earlierError) { p_.images.loadPaneImage(pane, earlierError); }

void TTextPairView::compareLoadedImages() { p_.images.compareLoadedImages(); }

// This uses config::eventPump directly rather than pumpLoadEvents, so it pumps even when the load
// took its lines ahead.
void TTextPairView::compareCheckpoint() {
    // A long fuzzy comparison keeps the window painting meanwhile.
    config::eventPump().processEvents();
}

void TTextPairView::binaryRowsCompared() {
    // A new binary pair starts at its first row and is filtered for the binary view.
    paneState_.setTopRow(vtBinary, 1, 1);
    auto& r = rows();
    r.FilterBinaryRows(r.BinaryViewFilter);
}

void TTextPairView::textRowsLoaded(bool comparing) {
    paneState_.setTopRow(vtText, 1, 1);
    // When a comparison follows, only the edit selection is reset; the text rows are filtered
    // after the comparison, in textRowsCompared.
    if (comparing) {
        editor().SetSelectionStart(-1, -1);
        return;
    }
    auto& r = rows();
    r.FilterTextRows(r.TextViewFilter);
}

void TTextPairView::textRowsCompared() {
    // The horizontal bar is set to 1 and the text view's filter is set up again before the rows
    // are filtered.
    window_.horizontalBar()->setValue(1);
    p_.tabs.initViewFilter(vtText, true);
    auto& r = rows();
    r.FilterTextRows(r.TextViewFilter);
}

void TTextPairView::recompare() {
    auto& stores = load_.Document();
    // recompareRunning_ stays true through the whole recompare, and RecompareRunning reports the
    // window as busy meanwhile.
    recompareRunning_ = true;
    // Gap lines are removed and both panes renumbered before the old differences are cleared, so
    // the comparison sees the bare lines.
    removeAllGapLines();
    engine::renumberLines(stores, 1);
    engine::renumberLines(stores, 2);
    rows().ClearLineDifferences();
    stores.UpdateMaxLineCount();
    // When the keys hold recompare back, or the view shows a single pane, nothing is compared: the
    // differences stay cleared and the tab takes whatever LastDiffCount already holds.
    if (recompareAllowed_ && !stores.SinglePaneView) {
        QElapsedTimer clock;
        clock.start();
        // The fuzzy matrix is sized for the new line counts before calcDifferences, and
        // RecompareRequest marks the run as a recompare.
        load_.Compare().Fuzzy().FuzzyResizeMatrix(stores.LineCount[1], stores.LineCount[2],
                                                          p_.editCommands.EditLine());
        load_.Compare().RecompareRequest = 1;
        calcDifferences(load_);
        RecompareTicks = clock.nsecsElapsed();
    }
    engine::fccTabs().SetTabDiffCount(load_.State.LastDiffCount);
    recompareRunning_ = false;
    // The details panel showed the old comparison's marks for the caret row.
    p_.readouts.detailsRow = -1;
    p_.readouts.refreshDetails(editor().GetCaretRow());
}

// The recompare runs later, through the window's tjRecompare timer, 100 ms from now.
void TTextPairView::scheduleRecompare() { windowControls_.armTimer(tjRecompare, 100); }

// ---- commands -------------------------------------------------------------------

void TTextPairView::pmLoadFileLeftClick(QObject* sender) {
    if (windowControls_.Busy()) return;
    auto& stores = load_.Document();
    // The pane is the folder view's active pane for the archive-row item, the left pane for open
    // button 1 or a left-popup item, and the right pane otherwise, including when there is no
    // sender.
    const bool archiveRow = sender && sender == p_.folder.pmBrowseArchive1;
    const bool openButton = sender == host_.openButton(1) || sender == host_.openButton(2);
    const bool left = archiveRow ? paneState_.getActivePane(vtFolder) == 1
                                 : sender == host_.openButton(1) ||
                                       (sender && sender->property("GroupIndex").toInt() == 1);
    const int pane = left ? 1 : 2;
    const auto p = size_t(pane);
    // The open buttons reload from the kind of source their image shows.
    int kind = archiveRow ? kLoadArchiveRow
               : openButton ? static_cast<TFlatButton2*>(sender)->ImageID()
               : sender     ? sender->property("Tag").toInt()
                            : kLoadFileSystem;
    // A kind out of range, or any kind while there is no browser, falls back to the file system.
    // For example, an open button showing image 3 loads from the cloud only while the browser
    // exists.
    if (kind < kLoadFileSystem || kind > kLoadArchiveRow || !folderView().BrowserExists()) kind = kLoadFileSystem;
    if (!confirmReplacePanes(pane)) return;

    QString start;
    if (kind == kLoadArchiveRow) {
        // The archive row browses the path of the caret's folder row, rooted at the pane's folder.
        start = stores.RootedPath(pane, folderRows().FolderRowPath(pane, editor().Caret.Row));
    } else {
        // Otherwise the start is the pane's path, then its folder root, then the first web file
        // (for web loads only), then the matching side of the first recent pair. A web load that
        // starts from the pane's path appends the pane's file name to it.
        start = stores.FilePaths[p];
        const bool fromPane = !start.isEmpty();
        if (start.isEmpty()) start = stores.FolderRoots[p];
        if (start.isEmpty() && kind == kLoadWeb) start = config::AppSettings().WEBFiles.front();
        if (start.isEmpty()) {
            const auto& recent = config::AppSettings().AFHist.front();
            start = left ? recent.PathL : recent.PathR;
        }
        if (kind == kLoadWeb && fromPane) start += stores.FileNames[p];
    }
    // No browser slot is kept before browsing, so a slot that is present after a confirmed browse
    // is the one this browse opened.
    folderView().SetBrowserOpenSlot(engine::kNoSlot);

    bool confirmed = false;
    QString chosen;
    bool ended = false;
    switch (kind) {
    case kLoadFtp:
        confirmed = folderView().BrowserExecute(1, start);
        break;
    case kLoadArchive:
    case kLoadArchiveRow:
        // A start with no archive in it is dropped, so the browser starts with nothing.
        if (!access::FZFindArchiveInPath(start, 0)) {
            start.clear();
        } else if (access::FZArchiveDepth() == 2) {
            // The access layer opens the outermost archive of a path only:
            // the inner one is browsed from a copy in the temporary folder.
            QString outer;
            access::FZArchiveFilePath(start, outer);
            // nested is the outer archive plus the rest of the path up to the inner archive's end.
            // A failed extraction ends the command without a load and without rearming the
            // declined panes.
            const QString rest = start.mid(outer.size());
            QString nested = outer;
            if (access::FZFindArchiveInPath(rest, 0)) nested += rest.left(access::FZArchiveSplitPosition());
            if (!p_.folder.extractNestedArchive(pane, nested)) {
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
        const auto location = access::FZClassifyPath(start);
        // A remote or cloud start is replaced by the desktop folder, because the file dialog
        // browses local folders.
        if (location == access::locFtp || location == access::locSftp || location == access::locScp ||
            access::FZIsCloudPath(start)) {
            start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        } else if (access::FZFindArchiveInPath(start, 0)) {
            // A pane inside an archive starts the dialog beside the archive file.
            QString archive;
            access::FZArchiveFilePath(start, archive);
            if (!archive.isEmpty()) start = QFileInfo(archive).path();
        }
        // A start for which FZCheckPath returns nonzero is dropped, so the dialog opens in its
        // default folder.
        if (!start.isEmpty() && access::FZCheckPath(start) != 0) start.clear();

        const QString title = left ? QStringLiteral(" Load file into left pane... ")
                                   : QStringLiteral(" Load file into right pane... ");
        OpenFileDialog dialog(&window_.frame(), title, start, QStringLiteral("*.*"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // An accepted dialog with an empty chosen path counts as not confirmed.
        confirmed = dialog.exec() == QDialog::Accepted && !dialog.ChosenPath().isEmpty();
        if (confirmed) chosen = dialog.ChosenPath();
        break;
    }
    }
    if (confirmed && !ended) {
        p_.tabs.saveTabState();
        // A browser source takes the browser's selected path and its open slot. The path goes to
        // the pane's own side of loadAndCompare, and the other side stays empty, so that pane
        // keeps its location.
        if (kind != kLoadFileSystem) {
            chosen = folderView().BrowserSelectedPath();
            // The browser's slot is the pane's now.
            stores.SideSlots[p] = folderView().BrowserOpenSlot();
            folderView().SetBrowserOpenSlot(engine::kNoSlot);
        }
        loadAndCompare(pane, left ? chosen : QString(), left ? QString() : chosen);
        // Recent file pairs: the pair the user put together.
        host_.recordRecentPair();
    } else if (!ended) {
        // A declined dialog rearms the declined panes.
        engine::fccTabs().RearmDeclinedPanes();
    }
    // The pane's slot is closed whatever happened; after a load, loadAndCompare has closed it
    // already.
    stores.CloseSideSlot(pane);
    layout_.refocusMain();
    // Recent file pairs: a pair still waiting gets its full time again.
    host_.restartRecentPairWait();
}

void TTextPairView::pmAnsifile1Click(QObject* sender) {
    if (windowControls_.Busy()) return;
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    // Tags 0 to 6 pick a kind from the table, tag 99 leaves kind 0 and so leaves KeepKind false,
    // and any other tag does nothing.
    static constexpr int kinds[] = {5, 8, 7, 10, 9, 12, 11};
    const int tag = item->data().toInt();
    int kind = 0;
    if (tag >= 0 && tag < 7)
        kind = kinds[tag];
    else if (tag != 99)
        return;
    auto& stores = load_.Document();
    const int pane = paneState_.getActivePane(vtText);
    const auto p = size_t(pane);
    if (!confirmReplacePanes(pane)) return;
    // The name and path survive ResetSide by copy. The kind is written again after loadPaneSource,
    // and KeepKind is set from it before detectPaneKind and recorded in ForcedKinds afterwards.
    stores.FileKinds[p] = quint8(kind);
    const QString name = stores.FileNames[p], folder = stores.FilePaths[p];
    rows().FreeAllCharFlags();
    rows().ClearLineSelection();
    stores.ResetSide(pane, true);
    editor().SetSelectionStart(-1, -1);
    stores.FileNames[p] = name;
    stores.FilePaths[p] = folder;

    host_.loadBegun();
    windowControls_.enterBusy();
    load_.State.CancelFlag = false;
    takeLoadSettings();
    load_.loadPaneSource(pane);
    load_.State.KeepKind = kind != 0;
    stores.FileKinds[p] = quint8(kind);
    load_.detectPaneKind(pane);
    load_.State.ForcedKinds[p] = load_.State.KeepKind;
    load_.loadTextIntoPane(pane, stores.FileErrors[p]);
    engine::fccTabs().ClearPaneModified(pane);
    // The other pane loses its gap lines before compareLoaded, so the pair is compared from its
    // bare lines.
    load_.removeGapLines(3 - pane);
    load_.compareLoaded();
    load_.noteChangedWhileRead(pane);
    engine::fccTabs().SetTabDiffCount(load_.State.LastDiffCount);
    load_.State.KeepKind = false;
    host_.loadEnded();
    windowControls_.leaveBusy();
    windowControls_.refreshView();
    host_.unhookRemoteProgress();
    showStatusText(QString());
    stores.CloseSideSlot(pane);
}

void TTextPairView::TB_ReloadClick(QObject*) {
    if (windowControls_.Busy()) return;
    if (viewType() == vtFolder) {
        reloadFolderComparison();
        return;
    }
    // The top row and active pane are saved before the reload and put back after it, with the row
    // clamped to the new row count. When nothing was reloaded, the command returns without
    // touching them.
    const int top = paneState_.topRow(viewType()), active = paneState_.getActivePane(viewType());
    p_.tabs.saveTabState();
    // A reloaded image view keeps its zoom and the frames it shows.
    p_.images.setReloading(viewType() == vtImage);
    const bool loaded = loadMissingPanes();
    p_.images.setReloading(false);
    if (!loaded) return;
    paneState_.setActivePane(viewType(), active);
    paneState_.setTopRow(viewType(), top, p_.tabs.viewRowCount(viewType()));
    windowControls_.refreshView();
}

void TTextPairView::BB_HEXClick(QObject* sender) {
    if (windowControls_.Busy()) return;
    if (viewType() == vtFolder) return p_.folder.pmOpenAllFoldersClick(sender);
    p_.tabs.saveTabState();
    // ForceBinary is set before the panes reload, so the load takes the binary view.
    load_.State.ForceBinary = true;
    // The save question lets a second click in before the load starts.
    host_.setCommandRunning(true);
    const bool loaded = loadMissingPanes();
    host_.setCommandRunning(false);
    // After a two-pane reload, a pane whose FileSizes entry is -2 shows its error memo and image
    // panel again.
    if (loaded && !viewMode_.SinglePane()) {
        const auto& stores = load_.Document();
        for (int pane = 1; pane <= 2; ++pane)
            if (stores.FileSizes[size_t(pane)] == -2) {
                host_.openErrorMemo(pane)->show();
                host_.imagePanel(pane)->show();
            }
    }
}

void TTextPairView::fbLoadClick(QObject*) {
    // The pane follows where the button sits: at or to the right of the second name field's left
    // edge, it loads pane 2. With that edge at x 400, a button at 400 loads the right pane and one
    // at 399 the left.
    const int pane = p_.headers.loadButton()->x() > paneState_.Geometry().eFN2.x() - 1 ? 2 : 1;
    // The button takes no focus: the field is still being edited, and what
    // it holds now is the path to load.
    if (p_.headers.FNEditPane() == pane) p_.headers.eFNExit(p_.headers.fileNameField(pane));
    layout_.refocusMain();
    LoadDirect(pane);
}

void TTextPairView::LoadDirect(int pane) {
    if (windowControls_.Busy()) return;
    const QString path = host_.editedPath(pane);
    // An empty field does nothing.
    if (path.isEmpty()) return;
    if (viewType() == vtFolder) {
        // In the folder view, the path starts a folder comparison for that pane instead of a file
        // load.
        runs_.runFolderCompare(false, kSubFolderPair, pane, path);
        windowControls_.refreshView();
        return;
    }
    if (!confirmReplacePanes(pane)) return;
    p_.tabs.saveTabState();
    loadAndCompare(pane, pane == 1 ? path : QString(), pane == 2 ? path : QString());
}

void TTextPairView::reloadFolderComparison() {
    auto& ed = editor();
    auto& f = folderRows();
    const int active = paneState_.getActivePane(vtFolder);
    // SkipFirstDifference keeps the run from moving to the first difference; it is cleared again
    // at the end.
    p_.navigation.SkipFirstDifference = true;
    // The run builds new entries: the caret's entry is found again by its path.
    const int row = ed.Caret.Row;
    // Only a caret row inside the folder rows gives a path; otherwise nothing is selected again.
    const QString path = row >= 0 && row < f.FolderRowCount ? f.FolderRowPath(active, row) : QString();
    auto& s = config::AppSettings();
    const bool autoClose = s.FCAutoClose;
    // The run is made with FCAutoClose on, and the user's setting is put back afterwards.
    s.FCAutoClose = true;
    runs_.runFolderCompare(false, kRefresh, 0, {});
    s.FCAutoClose = autoClose;
    paneState_.setActivePane(vtFolder, active);
    ed.SetActiveSide(active);
    const auto& st = load_.Document();
    int entry = -1;
    // The entry is found by a linear search over the active pane's entry paths, and the first
    // match wins.
    for (int i = 0; i < st.FolderEntryCount && entry < 0 && !path.isEmpty(); ++i)
        if (f.FolderEntryPath(active, i) == path) entry = i;
    if (entry >= 0) {
        f.ClearFolderSelection();
        f.SetFolderEntrySelected(active, entry, true);
        // The tree view opens the folders down to the entry before the row range is updated and
        // the caret moves to the first selected row.
        if (s.FCTreeView) f.OpenFoldersToSelection();
        p_.paneView.updateRowRange();
        const int selected = f.FirstSelectedFolderRow();
        if (selected >= 0) {
            ed.PlaceCaret(1, selected, active);
            p_.navigation.scrollRowIntoView(selected);
        }
    }
    p_.navigation.SkipFirstDifference = false;
    windowControls_.refreshView();
    p_.readouts.refreshDetails(ed.Caret.Row);
}

}  // namespace tandex::ui
