/*
 * Makes the folder subsystem's long-lived windows on demand and forwards the main window's seam
 * calls to them. The log view, delete list, copy window and browser are each built by a private
 * getter that first sets a "made" flag. Once such a window has been destroyed, its QPointer reads
 * null and the getter returns null instead of building a new one. Every forwarding call then does
 * nothing, or returns a fallback value. The run state, access kinds and depth live in
 * ProgramRunContext().Compare(), not in any window, so they can be read even when no window
 * exists.
 */
#include "folder_view_services.h"

#include <algorithm>
#include <utility>

#include "access/access_types.h"
#include "jobs/folder_compare.h"
#include "jobs/run_context.h"
#include "ui/folders/adv_copy.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/fzd_browser.h"
#include "ui/folders/log_view.h"
#include "ui/folders/show_del.h"
#include "ui/main/main_window.h"

using namespace tandex::jobs;

namespace tandex::folders {

TFolderViewServices::TFolderViewServices(ui::TF_Main* main) : main_(main) {}

// A command-line comparison opens none of these windows, and each costs its
// share of the start-up: every one is made at its first use, at most once
// (one its owner closed for good stays gone).
ui::TLoadBitmap TFolderViewServices::bitmapLoader() const {
    // Without a main window the loader stays empty and the windows get no tool images.
    ui::TLoadBitmap loadBitmap;
    if (main_)
        loadBitmap = [main = main_](int size, int index, QImage& bitmap) {
            return main->ToolImages().loadBMPFunc(size, index, bitmap);
        };
    return loadBitmap;
}

TfLogView* TFolderViewServices::logView() const {
    if (!logViewMade_) {
        // The flag, not the pointer, decides whether to build: it is set here, and a later null
        // logView_ means the window is gone for good.
        logViewMade_ = true;
        logView_ = new TfLogView(main_, bitmapLoader());
    }
    return logView_.data();
}

TF_ShowDel* TFolderViewServices::showDel() const {
    if (!showDelMade_) {
        showDelMade_ = true;
        showDel_ = new TF_ShowDel(main_, bitmapLoader());
    }
    return showDel_.data();
}

TAdvCopy* TFolderViewServices::advCopy() const {
    if (!advCopyMade_) {
        advCopyMade_ = true;
        advCopy_ = new TAdvCopy(main_, bitmapLoader());
        // A copied entry is marked in the main window's folder view by row and side.
        if (main_) advCopy_->OnEntryCopied = [main = main_](int row, int side) { main->FolderView().markEntryCopied(row, side); };
    }
    return advCopy_.data();
}

TF_FZD_Browser* TFolderViewServices::browser() const {
    if (!browserMade_) {
        browserMade_ = true;
        browser_ = new TF_FZD_Browser(main_);
    }
    return browser_.data();
}

TFolderViewServices::~TFolderViewServices() {
    // QPointer::data() is null for a window its owner has already destroyed, and deleting null
    // does nothing, so only live windows are deleted here.
    delete cmpFolder_.data();
    delete browser_.data();
    delete advCopy_.data();
    delete logView_.data();
    delete showDel_.data();
}

TF_ShowDel* TFolderViewServices::ShowDel() const { return showDel(); }

QWidget* TFolderViewServices::DeleteList() const { return showDel(); }

void TFolderViewServices::Prepare(const QPoint& position, int side, int expectedCount) {
    if (TF_ShowDel* w = showDel()) w->Prepare(position, side, expectedCount);
}

void TFolderViewServices::AddItem(int row, const QString& path) {
    if (TF_ShowDel* w = showDel()) w->AddItem(row, path);
}

void TFolderViewServices::Run(int storeSide) {
    if (TF_ShowDel* w = showDel()) w->Run(storeSide);
}

TAdvCopy* TFolderViewServices::AdvCopy() const { return advCopy(); }

// True while the window can still be made or is alive; it is false only after it was made and then
// destroyed.
bool TFolderViewServices::CopyWindowExists() const { return !advCopyMade_ || advCopy_; }

void TFolderViewServices::CopyPrepare(int side) {
    if (TAdvCopy* w = advCopy()) w->Prepare(side);
}

qint64 TFolderViewServices::CopyTotalBytes() const {
    TAdvCopy* w = advCopy();
    // A destroyed copy window reports zero bytes.
    return w ? w->TotalBytes() : 0;
}

void TFolderViewServices::SetCopyTotalBytes(qint64 bytes) {
    // TotalBytes hands back a reference, and the assignment writes through it.
    if (TAdvCopy* w = advCopy()) w->TotalBytes() = bytes;
}

qint64 TFolderViewServices::CopyReplacedBytes() const {
    TAdvCopy* w = advCopy();
    return w ? w->ReplacedBytes() : 0;
}

void TFolderViewServices::SetCopyReplacedBytes(qint64 bytes) {
    if (TAdvCopy* w = advCopy()) w->ReplacedBytes() = bytes;
}

void TFolderViewServices::CopyAddJob(const TCopyItem& item) {
    if (TAdvCopy* w = advCopy()) w->AddJob(item);
}

void TFolderViewServices::CopyExecute(int sourceSide, const QString& destRoot) {
    if (TAdvCopy* w = advCopy()) w->Execute(sourceSide, destRoot);
}

void TFolderViewServices::CloseCopyWindow() {
    // Checks the flag first so that closing never builds the window just to close it.
    if (advCopyMade_ && advCopy_) advCopy_->close();
}

TF_FZD_Browser* TFolderViewServices::Browser() const { return browser(); }

// Same rule as CopyWindowExists: an unmade browser still counts as available.
bool TFolderViewServices::BrowserExists() const { return !browserMade_ || browser_; }

bool TFolderViewServices::BrowserExecute(int mode, const QString& location) {
    TF_FZD_Browser* w = browser();
    // A destroyed browser makes the call fail without running.
    if (!w) return false;
    w->Location = location;
    return w->Execute(mode);
}

QString TFolderViewServices::BrowserSelectedPath() const {
    TF_FZD_Browser* w = browser();
    return w ? w->GetSelectedPath() : QString();
}

void TFolderViewServices::BrowserSetFileKind(int kind) {
    if (TF_FZD_Browser* w = browser()) w->SetFileKind(kind);
}

int TFolderViewServices::BrowserOpenSlot() const {
    TF_FZD_Browser* w = browser();
    // With no browser the seam sees access::FZNoSlot.
    return w ? w->OpenSlot : access::FZNoSlot;
}

void TFolderViewServices::SetBrowserOpenSlot(int slot) {
    if (TF_FZD_Browser* w = browser()) w->OpenSlot = slot;
}

void TFolderViewServices::BrowserSetCodings(const QStringList& items, int lineEnd) {
    TF_FZD_Browser* w = browser();
    if (!w) return;
    w->SetCodings(items);
    w->SetLineTermination(lineEnd);
}

int TFolderViewServices::BrowserCoding() const {
    TF_FZD_Browser* w = browser();
    return w ? w->ChosenCoding() : 0;
}

int TFolderViewServices::BrowserLineTermination() const {
    TF_FZD_Browser* w = browser();
    // Fallbacks when the browser is gone: coding 0 and line termination 1.
    return w ? w->ChosenLineTermination() : 1;
}

TfLogView* TFolderViewServices::LogView() const { return logView(); }

void TFolderViewServices::ShowLog(int n) {
    if (TfLogView* w = logView()) w->ShowLog(n, false);
}

void TFolderViewServices::ApplyTheme(bool flat) {
    if (TfLogView* w = logView()) w->ApplyTheme(flat);
}

void TFolderViewServices::CopyToClipboard() {
    if (TfLogView* w = logView()) w->CopyToClipboard();
}

// Never builds the log view; an unmade or destroyed one counts as not visible.
bool TFolderViewServices::LogViewVisible() const { return logViewMade_ && logView_ && logView_->isVisible(); }

int TFolderViewServices::FolderRunState() const { return ProgramRunContext().Compare().RunState.load(); }

QString TFolderViewServices::FolderSessionCaption() const {
    return cmpFolder_ ? cmpFolder_->LastSession() : QString();
}

int TFolderViewServices::FolderDiffCount() const {
    const TCompareRun* run = cmpFolder_ ? cmpFolder_->Run() : nullptr;
    return run ? run->Differences : 0;
}

void TFolderViewServices::SetFolderDiffCount(int count) {
    // Negative counts are clamped, so -3 is stored as 0.
    if (TCompareRun* run = cmpFolder_ ? cmpFolder_->Run() : nullptr) run->Differences = std::max(count, 0);
}

void TFolderViewServices::SwapSides() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    // Swapping the access kinds keeps FolderRootKind in step with the swapped panes, and
    // SwapShownRun makes a refresh compare the pair as it now shows.
    std::swap(fc.LeftAccessKind, fc.RightAccessKind);
    if (cmpFolder_) cmpFolder_->Sessions().SwapShownRun();
}

int TFolderViewServices::FolderRootKind(int pane) const {
    const TFolderCompareState& fc = ProgramRunContext().Compare();
    // Pane 1 is the left root; any other value reads the right one.
    const int kind = pane == 1 ? fc.LeftAccessKind : fc.RightAccessKind;
    // Before the first run the roots count as local.
    return kind == 0 ? int(access::akLocal) : kind;
}

int TFolderViewServices::FolderMaxDepth() const { return ProgramRunContext().Compare().MaxFolderDepth; }

TCmpFolder* TFolderViewServices::CmpFolder() {
    // Made once the settings are loaded: it takes its histories from them.
    if (!cmpFolder_) {
        cmpFolder_ = new TCmpFolder(main_);
        // Its remote pickers make the browser when first chosen.
        cmpFolder_->BrowserSource = [this] { return browser(); };
    }
    return cmpFolder_.data();
}

// Builds the comparison window if this is its first use.
bool TFolderViewServices::Execute(bool showOptions, int mode) { return CmpFolder()->Execute(showOptions, mode); }

void TFolderViewServices::fbCancelClick() {
    if (cmpFolder_) cmpFolder_->fbCancelClick();
}

void TFolderViewServices::SetFolderRunState(int state) { ProgramRunContext().Compare().RunState = state; }

// Never builds the comparison window.
bool TFolderViewServices::FolderWindowVisible() const { return cmpFolder_ && cmpFolder_->isVisible(); }

void TFolderViewServices::CloseFolderWindow() {
    if (cmpFolder_) cmpFolder_->close();
}

}  // namespace tandex::folders
