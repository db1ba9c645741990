// The folder view's file pairs: opening the pair of a row, comparing an
// entry with another one picked by a click, comparing archive pairs as
// folders, re-running the comparison, stepping to the next or previous
// pair from the text view, and the folder-row selection commands that
// reach below closed folders.

#include <QAction>

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/error_texts.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "diff_nav.h"
#include "folder_view_seam.h"
#include "hover_text.h"
#include "folder_view.h"
#include "image_view.h"
#include "menus_toolbar.h"
#include "navigation.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "print_commands.h"
#include "select_commands.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "main_window_jobs.h"

namespace tandex::ui {

namespace {

// The image view's grace period in milliseconds; folderDoubleClick arms the timer with it and
// leaves the images busy until it runs out.
constexpr int kImageGraceMs = 50;
// Values of the mouse's pickPurpose: a file pick loads the chosen pair into the text view, an
// archive-or-folder pick runs the folder comparison again on the chosen pair.
constexpr int kPickFile = 0, kPickArchiveOrFolder = 1;
constexpr int kRerun = 1111;
constexpr int kOpExtract = 19;
// Row statuses that folderPickAccepts accepts: a file present on its side, or a folder present on
// its side.
constexpr quint8 kPresentFile = 0, kPresentFolder = 6;

// The folder rows whatever view is shown: the file steps run from the
// pair's own tab.
class TFolderNavRows : public TNavRows {
public:
    // Holds a reference only, so an instance must not outlive the rows; stepFile builds it as a
    // temporary for the single StepFileRow call.
    explicit TFolderNavRows(engine::FolderRows& rows) : f_(rows) {}
    int RowCount() const override { return f_.FolderRowCount; }
    bool Differs(int row) const override { return f_.FolderRowDiffers(row); }
    int FolderState(int row) const override { return f_.RowFolderState(row); }
    // Folder rows have no text lines, so there is never a line number and every length is zero.
    int LineNumber(int, int) const override { return -1; }
    int TextLength(int, int) const override { return 0; }
    // Only a closed folder (state 1) is opened; an open one or a file opens nothing, and a
    // negative toggle result is reported as 0.
    int OpenFolder(int row) const override {
        if (f_.RowFolderState(row) != 1) return 0;
        return std::max(f_.ToggleFolderRow(row), 0);
    }

private:
    engine::FolderRows& f_;
};

}  // namespace

// A row of 0 or more reads that row's path; a negative value names an entry instead, so -5 reads
// entry 5. The rooted path is split into the pane's folder and file name. A side or pane that is
// not a pane leaves both untouched.
void TFolderView::setPaneFromRow(int row, int side, int pane) {
    auto& st = shown_.Document();
    const auto& f = shown_.FolderRows();
    if (!engine::PaneStores::IsPane(side) || !engine::PaneStores::IsPane(pane)) return;
    const QString path = st.RootedPath(side, row >= 0 ? f.FolderRowPath(side, row) : f.FolderEntryPath(side, -row));
    engine::SplitFolderRowPath(path, st.FilePaths[size_t(pane)], st.FileNames[size_t(pane)]);
}

// The right side comes before the left side in the parameters; pane 1 always takes the left row
// and pane 2 the right row.
void TFolderView::setPanePair(int leftRow, int rightRow, int rightSide, int leftSide) {
    setPaneFromRow(leftRow, leftSide, 1);
    setPaneFromRow(rightRow, rightSide, 2);
}

// The row's own pair: side 1 fills pane 1 and side 2 fills pane 2.
void TFolderView::setPanePairFromRow(int row) { setPanePair(row, row, 2, 1); }

void TFolderView::pmCompareFilesClick(QObject*) {
    const int row = shown_.Editor().Caret.Row;
    const auto& f = shown_.FolderRows();
    // A folder row has no pair to open; its Enter is the arrow keys' work.
    if (row < 0 || row >= f.FolderRowCount || f.RowFolderState(row) != 0) return;
    // The tab state is saved before the pane paths are overwritten by the row's pair.
    peers_.tabs.saveTabState();
    setPanePairFromRow(row);
    // Remembered as the starting point for the next and previous file steps.
    folderListPos_ = row;
    peers_.textView.loadMissingPanes();
}

void TFolderView::folderDoubleClick() {
    auto& ed = shown_.Editor();
    auto& f = shown_.FolderRows();
    const int row = ed.Caret.Row;
    if (row < 0 || row >= f.FolderRowCount || folderCompareRunning() || !controls_.ControlsEnabled()) return;
    // Recorded even when the row turns out to be a folder that is only toggled.
    runs_.LastFolderRow() = row;
    if (f.RowFolderState(row) != 0 || f.FolderRowStatus(1, row) == 7) {
        // The press before already toggled a folder clicked on its expander.
        const int x = peers_.mouse.MouseDownPoint().x();
        const int extra = 16;
        if (!peers_.mouse.inFolderExpander(1, x, row, extra) && !peers_.mouse.inFolderExpander(2, x, row, extra)) {
            f.ToggleFolderRow(row);
            peers_.panes.updateRowRange();
            peers_.panes.repaintPanes();
        }
        return;
    }
    // From here the row is a file pair: it is opened the same way as pmCompareFilesClick opens it.
    peers_.tabs.saveTabState();
    setPanePairFromRow(row);
    folderListPos_ = row;
    // The images stay busy while the panes load; either the grace timer or the else branch
    // releases them.
    peers_.images.setBusy(true);
    peers_.textView.loadMissingPanes();
    // The image view gets a moment before a click may act on its pictures.
    if (mode_.Type() == vtImage)
        controls_.armTimer(tjImageGrace, kImageGraceMs);
    else
        peers_.images.setBusy(false);
}

void TFolderView::stepFile(bool forward) {
    auto& f = shown_.FolderRows();
    // The flag keeps one step from starting inside another; without a listed row there is nothing
    // to step from.
    if (stepBusy_ || folderListPos_ < 0) return;
    // A refusal to replace the shown pair leaves the selection and position unchanged.
    if (!peers_.textView.confirmReplacePanes(3)) return;
    stepBusy_ = true;
    const int pane = f.FolderSelectionSide;
    const int from = folderListPos_;
    // The current row is unmarked first, so only the row the step lands on ends up marked.
    f.SetFolderRowSelected(pane, from, false);
    const int pos = StepFileRow(TFolderNavRows(shown_.FolderRows()), from, forward);
    // Stepping may open closed folders on the way and insert rows, so the view takes the new row
    // count.
    peers_.panes.updateRowRange();
    // No earlier file: the position resets to 0, the previous-file button is disabled, and the old
    // row is marked again.
    if (pos < 0) {
        folderListPos_ = 0;
        if (peers_.menus.TB_PREVFILE) peers_.menus.TB_PREVFILE->setEnabled(false);
        f.SetFolderRowSelected(pane, from, true);
    } else if (pos >= f.FolderRowCount) {
        // Past the last file nothing is loaded and the pair stays marked.
        f.SetFolderRowSelected(pane, from, true);
    } else {
        folderListPos_ = pos;
        f.SetFolderRowSelected(pane, pos, true);
        peers_.tabs.saveTabState();
        setPanePairFromRow(pos);
        peers_.textView.loadMissingPanes();
    }
    stepBusy_ = false;
}

void TFolderView::TB_NEXTFILEClick(QObject*) {
    // Steps only from a view other than the folder list, and only while the button is enabled.
    if (mode_.Type() != vtFolder && peers_.menus.TB_NEXTFILE && peers_.menus.TB_NEXTFILE->isEnabled()) stepFile(true);
}

void TFolderView::TB_PREVFILEClick(QObject*) {
    if (mode_.Type() != vtFolder && peers_.menus.TB_PREVFILE && peers_.menus.TB_PREVFILE->isEnabled()) stepFile(false);
}

void TFolderView::pmSelectAllInFolderAndSubfolders1Click(QObject*) {
    const int row = shown_.Editor().Caret.Row;
    auto& f = shown_.FolderRows();
    // Only a folder row has a tree to select; a file row or a caret outside the rows does nothing.
    if (row < 0 || row >= f.FolderRowCount || f.RowFolderState(row) == 0) return;
    f.SelectFolderTree(paneState_.getActivePane(vtFolder), row);
    peers_.panes.updateRowRange();
    peers_.panes.repaintPanes();
    controls_.updateControls();
}

// ---- compare-to: an entry with the next one clicked ----------------------------

void TFolderView::pmCompareFileTo1Click(QObject*) {
    if (mode_.Type() != vtFolder) return;
    peers_.mouse.pickPurpose = kPickFile;
    // Starts a pick; the next click is checked by folderPickAccepts and finished by
    // completeFolderPick.
    peers_.mouse.pickMode(0);
}

void TFolderView::pmCompareArchiveTo1Click(QObject*) {
    if (mode_.Type() != vtFolder) return;
    peers_.mouse.pickPurpose = kPickArchiveOrFolder;
    peers_.mouse.pickMode(0);
}

// A file pick accepts a present file that is not a folder; an archive pick accepts a present
// folder, or a present file whose rooted path is an archive.
bool TFolderView::folderPickAccepts(int pane, int row) const {
    const auto& f = shown_.FolderRows();
    if (row < 0 || row >= f.FolderRowCount) return false;
    const int status = f.FolderRowStatus(pane, row);
    const bool folder = f.RowFolderState(row) != 0;
    if (peers_.mouse.pickPurpose == kPickArchiveOrFolder) {
        if (folder) return status == kPresentFolder;
        return status == kPresentFile &&
               access::FZIsArchiveFile(shown_.Document().RootedPath(pane, f.FolderRowPath(pane, row)));
    }
    return !folder && status == kPresentFile;
}

void TFolderView::compareToAction(int negatedSourceEntry, int targetRow, int sourcePane, int targetPane) {
    // Entry 0 negated reads as row 0, which shows entry 0 whenever it is
    // shown at all: rows keep the entries' order.
    const int source = negatedSourceEntry;
    // The pick's source keeps its side: from pane 1 it fills the left pane and the target the
    // right, otherwise the other way round.
    if (sourcePane == 1)
        setPanePair(source, targetRow, targetPane, sourcePane);
    else
        setPanePair(targetRow, source, sourcePane, targetPane);
}

void TFolderView::completeFolderPick(int targetPane, int targetRow) {
    peers_.tabs.saveTabState();
    // The source entry is negated so setPaneFromRow reads it as an entry index rather than a row.
    compareToAction(-peers_.mouse.PickSourceEntry(), targetRow, peers_.mouse.PickSourcePane(), targetPane);
    if (peers_.mouse.pickPurpose == kPickFile) {
        peers_.images.setReloading(false);
        peers_.textView.loadMissingPanes();
    } else {
        runs_.runFolderCompare(false, kRerun);
    }
}

// ---- archives and folders compared as folders ----------------------------------

void TFolderView::pmCompareArchivesClick(QObject*) {
    const int row = shown_.Editor().Caret.Row;
    // Runs only in the folder view and only for a caret on a row.
    if (mode_.Type() != vtFolder || row < 0 || row >= shown_.FolderRows().FolderRowCount) return;
    if (!peers_.textView.confirmReplacePanes(3)) return;
    setPanePairFromRow(row);
    // The row's paths in both panes are compared again as folders.
    runs_.runFolderCompare(false, kRerun);
}

bool TFolderView::extractNestedArchive(int pane, QString& path) {
    // With the setting on, the user confirms first; a No cancels the whole operation.
    if (config::AppSettings().CFNestedArc) {
        QString inner;
        access::FZArchiveInnerPath(path, inner);
        const QString name = inner.mid(inner.lastIndexOf(u'/') + 1);
        const QString question = QStringLiteral("Extract the nested archive:  ") + name + QStringLiteral("\r") +
                                 QStringLiteral("into the temp folder to continue processing?\r\r") +
                                 QStringLiteral("Hint: If you select 'No', the operation will be canceled.");
        if (config::showMessage(QStringLiteral(" Nested Archive! "), question, config::MsgKind::Question,
                                config::mbYes | config::mbNo, config::mrYes) != config::mrYes)
            return false;
    }
    QString local;
    // The temp copy gets a prefix by side, "L_" for pane 1 and "R_" otherwise, and on success
    // replaces the caller's path.
    const int code = access::FZDownloadToTemp(path, true, pane == 1 ? QStringLiteral("L_") : QStringLiteral("R_"),
                                              local);
    if (code == 0 && !local.isEmpty()) {
        path = local;
        return true;
    }
    // The error text alone: this box is the one the user sees.
    config::showMessage(QStringLiteral(" Archive Error! "),
                        QStringLiteral("Failed to extract the nested archive:\r") +
                            access::FZErrorText(-std::abs(code != 0 ? code : 2), kOpExtract),
                        config::MsgKind::Error);
    return false;
}

bool TFolderView::nestedArchiveCheck(int pane) {
    auto& st = shown_.Document();
    QString path = st.SideFileName(pane);
    // Only a path whose archive lies at depth 2 needs extracting; any other path passes unchanged.
    if (!access::FZFindArchiveInPath(path, 0) || access::FZArchiveDepth() != 2) return true;
    if (!extractNestedArchive(pane, path)) return false;
    // Splits after the last slash: "/tmp/L_a.zip" gives the folder "/tmp/" and the name "L_a.zip";
    // without a slash the folder is empty and the name is the whole path.
    const int cut = int(path.lastIndexOf(u'/'));
    st.FilePaths[size_t(pane)] = path.left(cut + 1);
    st.FileNames[size_t(pane)] = path.mid(cut + 1);
    return true;
}

}  // namespace tandex::ui
