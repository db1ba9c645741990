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

constexpr int kSubFolderPair = 1114, kRefresh = 1115;
// Where a load takes its file from (the load items' Tag); the last browses
// the archive at the folder view's caret row.
constexpr int kLoadFileSystem = 0, kLoadFtp = 1, kLoadArchive = 2, kLoadCloud = 3, kLoadWeb = 4, kLoadArchiveRow = 5;

bool batchMode() { return commandLine().BatchMode(); }

// The open dialog checks a typed name against the file system, which knows
// nothing of the members of an archive: a typed path through an archive
// that the access layer finds is taken as it is.
class OpenFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QString ChosenPath() const {
        if (!archivePath_.isEmpty()) return archivePath_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }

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

void TTextPairView::createLoadControls() {
    timStatDisp = new QTimer(&w_);
    timStatDisp->setObjectName(QStringLiteral("timStatDisp"));
    timStatDisp->setInterval(500);
    QObject::connect(timStatDisp, &QTimer::timeout, &w_, [this] { timStatDispTimer(); });
    w_.Headers().createFileNameFilter();
    w_.fbLoad->OnClick = [this](QObject* sender) { fbLoadClick(sender); };
    w_.fbOpenFolderL->OnClick = [this](QObject* sender) { pmLoadFileLeftClick(sender); };
    w_.fbOpenFolderR->OnClick = [this](QObject* sender) { pmLoadFileLeftClick(sender); };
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
    for (auto [menu, group] : {std::pair<QMenu*, int>{w_.pmOpenFileLeft, 1}, {w_.pmOpenFileRight, 2}}) {
        for (int tag = kLoadFileSystem; tag <= kLoadWeb; ++tag) {
            QAction* item = menu->addAction(QString::fromLatin1(kSources[tag].caption));
            item->setObjectName(QString::fromLatin1(group == 1 ? kSources[tag].left : kSources[tag].right));
            item->setProperty("Tag", tag);
            item->setProperty("GroupIndex", group);
            item->setVisible(tag == kLoadFileSystem);
            QObject::connect(item, &QAction::triggered, &w_, [this, item] { pmLoadFileLeftClick(item); });
        }
        QObject::connect(menu, &QMenu::aboutToShow, &w_, [this] { updateSourceItems(); });
    }
    // The File menu's load items carry copies of the two popups above.
    for (const char* name : {"pmLoadFileLeft", "pmLoadFileRight"}) {
        QAction* item = NamedAction(w_, QLatin1String(name));
        item->setProperty("Built", true);
        item->setVisible(true);
    }
    for (QMenu* popup : {w_.pmSaveFileLeft, w_.pmSaveFileRight})
        QObject::connect(popup, &QMenu::aboutToShow, &w_, [this] { updateSourceItems(); });
    QObject::connect(NamedMenu(w_, QStringLiteral("File1")), &QMenu::aboutToShow, &w_,
                     [this] { updateSourceItems(); });
    QObject::connect(w_.TB_RELOAD, &QAction::triggered, &w_, [this] { TB_ReloadClick(w_.TB_RELOAD); });
    QObject::connect(w_.TB_HEX, &QAction::triggered, &w_, [this] { BB_HEXClick(w_.TB_HEX); });
    QObject::connect(w_.pmTreatfileAs, &QMenu::triggered, &w_, [this](QAction* item) { pmAnsifile1Click(item); });
}

void TTextPairView::updateSourceItems() {
    const bool browser = folderView().BrowserExists();
    for (QMenu* popup : {w_.pmOpenFileLeft, w_.pmOpenFileRight}) {
        for (QAction* item : popup->actions()) item->setVisible(item->property("Tag").toInt() == 0 || browser);
        // The File menu carries a copy of the popup.
        QAction* copy = NamedAction(w_, popup == w_.pmOpenFileLeft ? QStringLiteral("pmLoadFileLeft")
                                                                   : QStringLiteral("pmLoadFileRight"));
        if (!copy->menu()) continue;
        copy->menu()->clear();
        CopyPopupMenuItems(copy->menu(), popup);
        const auto copies = copy->menu()->actions();
        for (int i = 0; i < copies.size(); ++i) copies[i]->setVisible(popup->actions()[i]->isVisible());
    }
    for (QMenu* popup : {w_.pmSaveFileLeft, w_.pmSaveFileRight}) {
        for (QAction* item : popup->actions()) item->setVisible(item->property("Tag").toInt() <= 0 || browser);
        QAction* copy = NamedAction(w_, popup == w_.pmSaveFileLeft ? QStringLiteral("SaveLeftFileAs1")
                                                                   : QStringLiteral("SaveRightFileAs1"));
        if (!copy->menu()) continue;
        const auto copies = copy->menu()->actions();
        for (int i = 0; i < copies.size() && i < popup->actions().size(); ++i)
            copies[i]->setVisible(popup->actions()[i]->isVisible());
    }
}

// ---- the load command -------------------------------------------------------

void TTextPairView::loadAndCompare(int which, const QString& leftPath, const QString& rightPath) {
    // A second command that arrives while events are processed does nothing.
    if (w_.Loading()) return;
    auto& stores = w_.Document();
    auto& tabs = engine::fccTabs();
    auto& r = w_.Rows();
    access::FZResetAbort();
    w_.timHiddenLn->stop();
    w_.Tabs().resetSelectButtons(15);
    TotalTicks = w_.PairLoad().State.HashTicks = w_.PairLoad().State.InlineTicks = RecompareTicks = 0;
    QElapsedTimer total;
    total.start();

    w_.loadBegun();
    w_.PairLoad().State.CompareCut = false;
    w_.PairLoad().State.CompareFailed = false;
    w_.PairLoad().State.CompareFailure.clear();
    w_.enterBusy();
    w_.showLoadCursor();
    w_.disableUI();
    w_.PairLoad().State.CancelFlag = false;
    w_.PairLoad().State.LoadWhich = which;
    takeLoadSettings();
    // The view check saves the tab before the text is read; a cancel goes
    // back to the tabs as they were before the load.
    preLoadTabIndex_ = tabs.GetCurrentTab();
    preLoadTabs_ = tabs.TabSlots;
    forFileFields(stores, preLoadFiles_, [](const auto& store, auto& copy) { copy = store; });
    preLoadAccessKinds_ = stores.SideAccessKinds;

    w_.PairLoad().loadPair(which, leftPath, rightPath);

    if (!w_.PairLoad().State.CancelFlag && !w_.PairLoad().State.ImageFlag) {
        r.ClearLineSelection();
        w_.Navigation().gotoFirstDifference();
        tabs.ClearPaneModified(1);
        tabs.ClearPaneModified(2);
        tabs.SetTabDiffCount(w_.PairLoad().State.LastDiffCount);
        if (!w_.updateHScrollBar()) w_.refreshLayout();
    }
    if (!w_.PairLoad().State.CancelFlag) w_.rememberWebPanes(which);

    TotalTicks = total.nsecsElapsed();
    w_.unhookRemoteProgress();
    showStatusText(QString());
    stores.CloseSideSlot(1);
    stores.CloseSideSlot(2);
    w_.loadEnded();
    w_.leaveBusy();
    w_.hideLoadCursor();
    // The lines the load let go before a cancel are the view's it fills:
    // lost only when a tab of that view showed them before.
    const auto& dropped = w_.PairLoad().State.LinesDropped;
    const bool linesLost =
        (dropped[1] || dropped[2]) &&
        std::any_of(preLoadTabs_.begin(), preLoadTabs_.end(), [this](const engine::TFCCTab& tab) {
            return tab.InUse && tab.ViewType == w_.ViewType();
        });
    if (w_.PairLoad().State.CancelFlag && linesLost) {
        // What the view showed is gone in part: it keeps what is left,
        // compared with nothing, and claims no result for it.
        tabs.SetTabDiffCount(0);
        r.ClearLineSelection();
        if (w_.ViewType() == vtBinary)
            r.FilterBinaryRows(r.BinaryViewFilter);
        else
            r.FilterTextRows(r.TextViewFilter);
        w_.setTopRow(w_.ViewType(), 1, w_.Tabs().viewRowCount(w_.ViewType()));
        w_.Tabs().saveTabState();
        tabs.RearmDeclinedPanes();
    } else if (w_.PairLoad().State.CancelFlag) {
        tabs.TabSlots = preLoadTabs_;
        tabs.SetCurrentTab(preLoadTabIndex_);
        if (tabs.CurrentTabInUse()) {
            w_.Tabs().restoreTabState();
        } else {
            // No tab held the panes: the names the load split off its paths
            // would otherwise stand for a comparison that never was.
            forFileFields(stores, preLoadFiles_,
                          [](auto& store, const auto& copy) { store = copy; });
            stores.SideAccessKinds = preLoadAccessKinds_;
            stores.UpdateMaxLineCount();
        }
        // The load may have switched the view for the pair it expected.
        if (w_.ViewType() != tabs.GetCurrentViewType())
            w_.Tabs().switchView(tabs.GetCurrentViewType(), false, false);
        tabs.RearmDeclinedPanes();
    } else {
        w_.Tabs().saveTabState();
        // Recent file pairs: the pair the next start reloads.
        w_.storePendingPair();
    }
    w_.enableUI();
    w_.refreshView();
    w_.PaneView().updateRowRange();
    w_.P_Head->update();
    w_.Tabs().drawTabBar();
    w_.Readouts().updateStatusBar();
    w_.refocusMain();
}

bool TTextPairView::confirmReplacePanes(int panes) {
    return AskSaveBeforeReplace ? AskSaveBeforeReplace(panes) : w_.askSaveModified(panes);
}

bool TTextPairView::loadMissingPanes() {
    const auto& stores = w_.Document();
    auto empty = [&](int pane) {
        const QString& name = stores.FileNames[size_t(pane)];
        // A pane whose load failed keeps its path beside the error memo.
        if (name.isEmpty() && !w_.PairLoad().State.FailedPaths[size_t(pane)].isEmpty()) return false;
        return name.isEmpty() || name == (pane == 1 ? QStringLiteral("NewL.txt") : QStringLiteral("NewR.txt"));
    };
    const bool left = !empty(1), right = !empty(2);
    if (!left && !right) return false;
    const int which = (left ? 1 : 0) | (right ? 2 : 0);
    // Replacing a pane would drop its unsaved edits unasked.
    if (!confirmReplacePanes(which)) return false;
    loadAndCompare(which, QString(), QString());
    return true;
}

// ---- sources ----------------------------------------------------------------

int TTextPairView::errorOperation(int pane) const { return w_.PairLoad().State.ErrorOps[size_t(pane)]; }

// ---- kind and view ----------------------------------------------------------

int TTextPairView::checkPaneView(int pane) {
    auto& stores = w_.Document();
    auto& tabs = engine::fccTabs();
    int needed = w_.PairLoad().neededPaneView(pane);
    if (w_.PairLoad().State.LoadWhich == 3 || w_.PairLoad().State.CancelFlag) return needed;
    const int current = tabs.GetCurrentViewType();
    if (current == engine::tvFree || current == engine::tvFolder || current == needed) {
        carryPaneToView(pane, needed);
    } else {
        int answer = 1;
        if (AskTypeMismatch) {
            answer = AskTypeMismatch(current, needed, stores.SideFileName(pane), 3 - pane);
        } else {
            if (!mismatchDlg_) mismatchDlg_ = new TfFTMismatch(&w_);
            auto* dlg = static_cast<TfFTMismatch*>(mismatchDlg_);
            dlg->DefaultPos = [this](const QWidget* w) { return w_.defaultFormPos(w); };
            answer = dlg->Ask(current, needed, stores.SideFileName(pane), 3 - pane);
        }
        if (answer == 0) {
            w_.PairLoad().State.CancelFlag = true;
        } else if (answer == 1) {
            carryPaneToView(pane, needed);
        } else if (answer == 2) {
            // The other pane keeps the file it showed before the switch.
            const auto o = size_t(3 - pane);
            const QString otherName = stores.FileNames[o], otherPath = stores.FilePaths[o];
            carryPaneToView(pane, engine::tvBinary);
            stores.FileNames[o] = otherName;
            stores.FilePaths[o] = otherPath;
            w_.PairLoad().State.ForceBinary = true;
            needed = engine::tvBinary;
        }
    }
    if (!w_.PairLoad().State.CancelFlag) {
        w_.Tabs().saveTabState();
        w_.Tabs().drawTabBar();
    }
    return needed;
}

void TTextPairView::carryPaneToView(int pane, int view) {
    auto& stores = w_.Document();
    const auto p = size_t(pane);
    auto& d = spareTab_.FileData;
    forFileFields(stores, d, [p](const auto& store, auto& copy) { copy[p] = store[p]; });
    d.ImageLoaded[p] = stores.ImageLoaded[p];
    spareTab_.AccessKinds[p] = stores.SideAccessKinds[p];
    const bool force = w_.PairLoad().State.ForceBinary;
    const int slot = stores.SideSlots[p];
    const bool fresh = engine::fccTabs().FindTabByViewType(view) < 0;
    if (engine::fccTabs().GetCurrentViewType() != view) w_.Tabs().switchView(view, fresh, false);
    forFileFields(stores, d, [p](auto& store, const auto& copy) { store[p] = copy[p]; });
    stores.ImageLoaded[p] = d.ImageLoaded[p];
    stores.SideAccessKinds[p] = spareTab_.AccessKinds[p];
    // The slot opened for this load belongs to the load, not to a tab.
    stores.SideSlots[p] = slot;
    w_.PairLoad().State.ForceBinary = force;
    stores.UpdateMaxLineCount();
}

void TTextPairView::takeLoadSettings() {
    w_.PairLoad().SetSettings(jobs::TPairLoadSettings::From(config::AppSettings()));
}

int TTextPairView::settleViews(TPairLoad& load, int which) {
    w_.setActivePane(vtText, 1);
    w_.Editor().SetActiveSide(1);
    timStatDisp->stop();
    const int binary = checkViews(which) != 0 ? 1 : 0;
    // The settings keep the line width the binary comparison takes.
    if (binary && !load.State.CancelFlag)
        config::AppSettings().BCHEXBytes = jobs::TBinaryCompareSettings::Cells(load.Settings().HexBytes);
    if (w_.StatusWin() && !(w_.StatusWin().Made() && w_.StatusWin().Made()->isVisible()) && !batchMode())
        timStatDisp->start();
    return binary;
}

int TTextPairView::checkViews(int which) {
    auto& stores = w_.Document();
    std::array<int, 3> needed{};
    for (int pane = 1; pane <= 2; ++pane) {
        // Cancelled: no file's start is read for its kind.
        if (w_.PairLoad().State.CancelFlag) return 0;
        if (!(which & pane)) continue;
        needed[size_t(pane)] = checkPaneView(pane);
    }
    if (w_.PairLoad().State.CancelFlag) return 0;
    if (which == 3 && (w_.PairLoad().State.ForceBinary || needed[1] != needed[2])) {
        w_.PairLoad().State.ForceBinary = true;
        engine::fccTabs().RearmDeclinedPanes();
        needed[1] = needed[2] = engine::tvBinary;
    }
    if (which == 3) {
        const int view = needed[1];
        const int slot1 = stores.SideSlots[1], slot2 = stores.SideSlots[2];
        const auto names = stores.FileNames;
        const auto paths = stores.FilePaths;
        const auto kinds = stores.FileKinds;
        const auto sizes = stores.FileSizes;
        const auto times = stores.FileTimes;
        const auto errors = stores.FileErrors;
        const auto access = stores.SideAccessKinds;
        w_.Tabs().switchView(view, true, false);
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
        w_.Tabs().saveTabState();
        w_.Tabs().drawTabBar();
    }
    return w_.PairLoad().binaryNeeded(which);
}

// ---- reading text -------------------------------------------------------------

void TTextPairView::hidePaneImage(int pane) { (pane == 1 ? w_.P_LImage : w_.P_RImage)->hide(); }

void TTextPairView::removeAllGapLines() {
    w_.PairLoad().removeGapLines(1);
    w_.PairLoad().removeGapLines(2);
}

// ---- open errors and progress ---------------------------------------------------

QString TTextPairView::openErrorText(int pane, int code) const {
    if (code <= -10 && code >= -13) return plugIns().errorText(code, pane, w_.PairLoad().Document());
    const QString path = w_.PairLoad().State.FailedPaths[size_t(pane)];
    const auto location = access::FZClassifyPath(path);
    const int op = location == access::locCloud ? kOpCloud : location == access::locWeb ? kOpWeb : 0;
    return access::FZErrorText(-code, op);
}

void TTextPairView::showOpenError(TPairLoad& load, int pane, const QString& path, int code) {
    const auto p = size_t(pane);
    w_.PairLoad().State.FailedPaths[p] = path;
    QWidget* panel = pane == 1 ? w_.P_LImage : w_.P_RImage;
    QPlainTextEdit* memo = pane == 1 ? w_.M_LOpenErr : w_.M_ROpenErr;
    w_.placeImagePanels(true);
    memo->setGeometry(panel->rect());
    memo->setPlainText(openErrorText(pane, code) + QLatin1Char('\n') + path);
    memo->show();
    panel->show();
    panel->raise();
    (pane == 1 ? w_.pAI1 : w_.pAI2)->clear();
    load.defaultShowOpenError(pane, path, code);
}

void TTextPairView::setLoadProgressText(int kind, int pane, const QString& path) {
    if (batchMode()) return;
    QString prefix;
    switch (kind) {
    case 1: prefix = QStringLiteral("Connecting to ...   "); break;
    case 2: prefix = QStringLiteral("Extracting file...   "); break;
    case 3:
        prefix = pane == 1 ? QStringLiteral("Loading left file: ") : QStringLiteral("Loading right file: ");
        break;
    case 4: showStatusText(QStringLiteral("Connecting to Dropbox, please wait...")); return;
    default: return;
    }
    if (kind >= 2) {
        (pane == 1 ? w_.M_LOpenErr : w_.M_ROpenErr)->hide();
        if (w_.ViewType() != vtImage) (pane == 1 ? w_.P_LImage : w_.P_RImage)->hide();
    }
    QString shown = path;
    if (shown.isEmpty()) shown = access::FZSlotPath(w_.Document().SideSlots[size_t(pane)]);
    showStatusPath(prefix, shown);
}

void TTextPairView::showStatusPath(const QString& prefix, const QString& path) {
    if (!w_.StatusWin()) {
        showStatusText(prefix + path);
        return;
    }
    const QFontMetrics fm(w_.StatusWin()->L_TextLine1->font());
    const int room = w_.StatusWin()->L_TextLine1->width() - fm.horizontalAdvance(prefix);
    showStatusText(prefix +
                   config::ShortenPathToWidth([&fm](const QString& t) { return fm.horizontalAdvance(t); }, path,
                                              qMax(room, 40)));
}

void TTextPairView::showStatusText(const QString& text) {
    if (!w_.StatusWin()) return;
    if (text.isEmpty()) {
        timStatDisp->stop();
        if (TStatusWin* status = w_.StatusWin().Made()) status->hide();
    } else {
        // A load that ends within half a second shows no progress window.
        if (!w_.StatusWin()->isVisible() && !timStatDisp->isActive()) timStatDisp->start();
        w_.StatusWin()->SetText(text);
    }
    pumpLoadEvents();
}

void TTextPairView::pumpLoadEvents() {
    // A load that takes the lines and counts loaded ahead waits for
    // nothing: the window's first paint after it shows the pair.
    if (w_.Loading() && w_.PairLoad().TookAhead()) return;
    QCoreApplication::processEvents();
}

void TTextPairView::timStatDispTimer() {
    if (batchMode()) return;
    if (QApplication::activeModalWidget()) return;  // a question is up: wait for the next tick
    timStatDisp->stop();
    if (w_.StatusWin()) w_.StatusWin()->show();
}

void TTextPairView::statusProgressStart(qint64 total) {
    if (w_.StatusWin()) w_.StatusWin()->StartProgress(qMax<qint64>(total, 0));
}

void TTextPairView::statusProgressStep(qint64 position) {
    if (w_.StatusWin()) w_.StatusWin()->SetProgress(position);
    // Lets Cancel through; the loading flag keeps everything else out.
    pumpLoadEvents();
}

// ---- comparison run ---------------------------------------------------------------

void TTextPairView::calcDifferences(TPairLoad& load) {
    if (w_.Document().MaxLineCount > 0) {
        w_.timFuzzyAborted->stop();
        w_.setWindowTitle(QStringLiteral("Tandex"));
    }
    engine::TextCompareOptions options;
    engine::TextLineFilter filter;
    textCompareSwitches(load, options, filter);
    if (load.compareTexts(options, filter) && w_.PairLoad().Compare().FuzzyStopState != 0)
        w_.timFuzzyAborted->start(20000);
}

void TTextPairView::textCompareSwitches(TPairLoad& load, engine::TextCompareOptions& options,
                                        engine::TextLineFilter& filter) {
    options = engine::TextCompareOptionsFromSettings();
    filter = engine::TextLineFilter::FromSettings(load.Document());
}

void TTextPairView::showFileNames() { w_.showFileNames(); }

void TTextPairView::hookRemoteProgress(int pane, int accessKind) { w_.hookRemoteProgress(pane, accessKind); }

void TTextPairView::loadPaneImage(int pane, int earlierError) { w_.loadPaneImage(pane, earlierError); }

void TTextPairView::compareLoadedImages() { w_.compareLoadedImages(); }

void TTextPairView::compareCheckpoint() {
    // A long fuzzy comparison keeps the window painting meanwhile.
    config::eventPump().processEvents();
}

void TTextPairView::binaryRowsCompared() {
    w_.setTopRow(vtBinary, 1, 1);
    auto& r = w_.Rows();
    r.FilterBinaryRows(r.BinaryViewFilter);
}

void TTextPairView::textRowsLoaded(bool comparing) {
    w_.setTopRow(vtText, 1, 1);
    if (comparing) {
        w_.Editor().SetSelectionStart(-1, -1);
        return;
    }
    auto& r = w_.Rows();
    r.FilterTextRows(r.TextViewFilter);
}

void TTextPairView::textRowsCompared() {
    w_.hScrollBar->setValue(1);
    w_.Tabs().initViewFilter(vtText, true);
    auto& r = w_.Rows();
    r.FilterTextRows(r.TextViewFilter);
}

void TTextPairView::recompare() {
    auto& stores = w_.Document();
    recompareRunning_ = true;
    removeAllGapLines();
    engine::renumberLines(stores, 1);
    engine::renumberLines(stores, 2);
    w_.Rows().ClearLineDifferences();
    stores.UpdateMaxLineCount();
    if (recompareAllowed_ && !stores.SinglePaneView) {
        QElapsedTimer clock;
        clock.start();
        w_.PairLoad().Compare().Fuzzy().FuzzyResizeMatrix(stores.LineCount[1], stores.LineCount[2],
                                                          w_.EditCommands().EditLine());
        w_.PairLoad().Compare().RecompareRequest = 1;
        calcDifferences(w_.PairLoad());
        RecompareTicks = clock.nsecsElapsed();
    }
    engine::fccTabs().SetTabDiffCount(w_.PairLoad().State.LastDiffCount);
    recompareRunning_ = false;
    // The details panel showed the old comparison's marks for the caret row.
    w_.Readouts().detailsRow = -1;
    w_.Readouts().refreshDetails(w_.Editor().GetCaretRow());
}

void TTextPairView::scheduleRecompare() { w_.armTimer(tjRecompare, 100); }

// ---- commands -------------------------------------------------------------------

void TTextPairView::pmLoadFileLeftClick(QObject* sender) {
    if (w_.Busy()) return;
    auto& stores = w_.Document();
    const bool archiveRow = sender && sender == w_.FolderView().pmBrowseArchive1;
    const bool openButton = sender == w_.fbOpenFolderL || sender == w_.fbOpenFolderR;
    const bool left = archiveRow ? w_.getActivePane(vtFolder) == 1
                                 : sender == w_.fbOpenFolderL || (sender && sender->property("GroupIndex").toInt() == 1);
    const int pane = left ? 1 : 2;
    const auto p = size_t(pane);
    // The open buttons reload from the kind of source their image shows.
    int kind = archiveRow ? kLoadArchiveRow
               : openButton ? static_cast<TFlatButton2*>(sender)->ImageID()
               : sender     ? sender->property("Tag").toInt()
                            : kLoadFileSystem;
    if (kind < kLoadFileSystem || kind > kLoadArchiveRow || !folderView().BrowserExists()) kind = kLoadFileSystem;
    if (!confirmReplacePanes(pane)) return;

    QString start;
    if (kind == kLoadArchiveRow) {
        start = stores.RootedPath(pane, w_.FolderRows().FolderRowPath(pane, w_.Editor().Caret.Row));
    } else {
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
            if (!w_.FolderView().extractNestedArchive(pane, nested)) {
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
        if (location == access::locFtp || location == access::locSftp || location == access::locScp ||
            access::FZIsCloudPath(start)) {
            start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        } else if (access::FZFindArchiveInPath(start, 0)) {
            // A pane inside an archive starts the dialog beside the archive file.
            QString archive;
            access::FZArchiveFilePath(start, archive);
            if (!archive.isEmpty()) start = QFileInfo(archive).path();
        }
        if (!start.isEmpty() && access::FZCheckPath(start) != 0) start.clear();

        const QString title = left ? QStringLiteral(" Load file into left pane... ")
                                   : QStringLiteral(" Load file into right pane... ");
        OpenFileDialog dialog(&w_, title, start, QStringLiteral("*.*"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        confirmed = dialog.exec() == QDialog::Accepted && !dialog.ChosenPath().isEmpty();
        if (confirmed) chosen = dialog.ChosenPath();
        break;
    }
    }
    if (confirmed && !ended) {
        w_.Tabs().saveTabState();
        if (kind != kLoadFileSystem) {
            chosen = folderView().BrowserSelectedPath();
            // The browser's slot is the pane's now.
            stores.SideSlots[p] = folderView().BrowserOpenSlot();
            folderView().SetBrowserOpenSlot(engine::kNoSlot);
        }
        loadAndCompare(pane, left ? chosen : QString(), left ? QString() : chosen);
        // Recent file pairs: the pair the user put together.
        w_.recordRecentPair();
    } else if (!ended) {
        engine::fccTabs().RearmDeclinedPanes();
    }
    stores.CloseSideSlot(pane);
    w_.refocusMain();
    // Recent file pairs: a pair still waiting gets its full time again.
    if (w_.HistoryPending()) w_.T_HIST->start();
}

void TTextPairView::pmAnsifile1Click(QObject* sender) {
    if (w_.Busy()) return;
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    static constexpr int kinds[] = {5, 8, 7, 10, 9, 12, 11};
    const int tag = item->data().toInt();
    int kind = 0;
    if (tag >= 0 && tag < 7)
        kind = kinds[tag];
    else if (tag != 99)
        return;
    auto& stores = w_.Document();
    const int pane = w_.getActivePane(vtText);
    const auto p = size_t(pane);
    if (!confirmReplacePanes(pane)) return;
    stores.FileKinds[p] = quint8(kind);
    const QString name = stores.FileNames[p], folder = stores.FilePaths[p];
    w_.Rows().FreeAllCharFlags();
    w_.Rows().ClearLineSelection();
    stores.ResetSide(pane, true);
    w_.Editor().SetSelectionStart(-1, -1);
    stores.FileNames[p] = name;
    stores.FilePaths[p] = folder;

    w_.loadBegun();
    w_.enterBusy();
    w_.PairLoad().State.CancelFlag = false;
    takeLoadSettings();
    w_.PairLoad().loadPaneSource(pane);
    w_.PairLoad().State.KeepKind = kind != 0;
    stores.FileKinds[p] = quint8(kind);
    w_.PairLoad().detectPaneKind(pane);
    w_.PairLoad().State.ForcedKinds[p] = w_.PairLoad().State.KeepKind;
    w_.PairLoad().loadTextIntoPane(pane, stores.FileErrors[p]);
    engine::fccTabs().ClearPaneModified(pane);
    w_.PairLoad().removeGapLines(3 - pane);
    w_.PairLoad().compareLoaded();
    w_.PairLoad().noteChangedWhileRead(pane);
    engine::fccTabs().SetTabDiffCount(w_.PairLoad().State.LastDiffCount);
    w_.PairLoad().State.KeepKind = false;
    w_.loadEnded();
    w_.leaveBusy();
    w_.refreshView();
    w_.unhookRemoteProgress();
    showStatusText(QString());
    stores.CloseSideSlot(pane);
}

void TTextPairView::TB_ReloadClick(QObject*) {
    if (w_.Busy()) return;
    if (w_.ViewType() == vtFolder) {
        reloadFolderComparison();
        return;
    }
    const int top = w_.topRow(w_.ViewType()), active = w_.getActivePane(w_.ViewType());
    w_.Tabs().saveTabState();
    // A reloaded image view keeps its zoom and the frames it shows.
    w_.ImageView().setReloading(w_.ViewType() == vtImage);
    const bool loaded = loadMissingPanes();
    w_.ImageView().setReloading(false);
    if (!loaded) return;
    w_.setActivePane(w_.ViewType(), active);
    w_.setTopRow(w_.ViewType(), top, w_.Tabs().viewRowCount(w_.ViewType()));
    w_.refreshView();
}

void TTextPairView::BB_HEXClick(QObject* sender) {
    if (w_.Busy()) return;
    if (w_.ViewType() == vtFolder) return w_.FolderView().pmOpenAllFoldersClick(sender);
    w_.Tabs().saveTabState();
    w_.PairLoad().State.ForceBinary = true;
    // The save question lets a second click in before the load starts.
    w_.setCommandRunning(true);
    const bool loaded = loadMissingPanes();
    w_.setCommandRunning(false);
    if (loaded && !w_.SinglePaneView()) {
        const auto& stores = w_.Document();
        for (int pane = 1; pane <= 2; ++pane)
            if (stores.FileSizes[size_t(pane)] == -2) {
                (pane == 1 ? w_.M_LOpenErr : w_.M_ROpenErr)->show();
                (pane == 1 ? w_.P_LImage : w_.P_RImage)->show();
            }
    }
}

void TTextPairView::fbLoadClick(QObject*) {
    const int pane = w_.fbLoad->x() > w_.Geometry().eFN2.x() - 1 ? 2 : 1;
    // The button takes no focus: the field is still being edited, and what
    // it holds now is the path to load.
    if (w_.Headers().FNEditPane() == pane) w_.Headers().eFNExit(pane == 1 ? w_.eFN1 : w_.eFN2);
    w_.refocusMain();
    LoadDirect(pane);
}

void TTextPairView::LoadDirect(int pane) {
    if (w_.Busy()) return;
    const QString path = pane == 1 ? w_.editedPathLeft : w_.editedPathRight;
    if (path.isEmpty()) return;
    if (w_.ViewType() == vtFolder) {
        w_.runFolderCompare(false, kSubFolderPair, pane, path);
        w_.refreshView();
        return;
    }
    if (!confirmReplacePanes(pane)) return;
    w_.Tabs().saveTabState();
    loadAndCompare(pane, pane == 1 ? path : QString(), pane == 2 ? path : QString());
}

void TTextPairView::reloadFolderComparison() {
    auto& ed = w_.Editor();
    auto& f = w_.FolderRows();
    const int active = w_.getActivePane(vtFolder);
    w_.Navigation().SkipFirstDifference = true;
    // The run builds new entries: the caret's entry is found again by its path.
    const int row = ed.Caret.Row;
    const QString path = row >= 0 && row < f.FolderRowCount ? f.FolderRowPath(active, row) : QString();
    auto& s = config::AppSettings();
    const bool autoClose = s.FCAutoClose;
    s.FCAutoClose = true;
    w_.runFolderCompare(false, kRefresh);
    s.FCAutoClose = autoClose;
    w_.setActivePane(vtFolder, active);
    ed.SetActiveSide(active);
    const auto& st = w_.Document();
    int entry = -1;
    for (int i = 0; i < st.FolderEntryCount && entry < 0 && !path.isEmpty(); ++i)
        if (f.FolderEntryPath(active, i) == path) entry = i;
    if (entry >= 0) {
        f.ClearFolderSelection();
        f.SetFolderEntrySelected(active, entry, true);
        if (s.FCTreeView) f.OpenFoldersToSelection();
        w_.PaneView().updateRowRange();
        const int selected = f.FirstSelectedFolderRow();
        if (selected >= 0) {
            ed.PlaceCaret(1, selected, active);
            w_.Navigation().scrollRowIntoView(selected);
        }
    }
    w_.Navigation().SkipFirstDifference = false;
    w_.refreshView();
    w_.Readouts().refreshDetails(ed.Caret.Row);
}

}  // namespace tandex::ui
