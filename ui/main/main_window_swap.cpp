// Swapping the two sides of the shown comparison: two files, or two folder
// trees with their roots. Everything that belongs to a file moves with it: its lines and undo stack (the engine's part),
// its modified state, its error memo and the counters that name a side.
// Swapping twice gives back the comparison as it was.

#include <QPlainTextEdit>

#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "engine/compare/text_compare.h"
#include "flat_button.h"
#include "folder_view_seam.h"
#include "jobs/compare_bin.h"
#include "main_window.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

// The select buttons of the two sides change places: the left one takes
// the right one's selection, the right one the left's, each marked for
// its side (bit 0x100 the right pane).
void swapSelectTags(TFlatButton2* left, TFlatButton2* right) {
    const int oldLeft = left->property("Tag").toInt();
    const int oldRight = right->property("Tag").toInt();
    left->setProperty("Tag", oldRight & 0xFF);
    right->setProperty("Tag", oldLeft | 0x100);
}

void swapMemos(QPlainTextEdit* a, QPlainTextEdit* b) {
    const QString text = a->toPlainText();
    const bool shown = !a->isHidden();
    a->setPlainText(b->toPlainText());
    a->setVisible(!b->isHidden());
    b->setPlainText(text);
    b->setVisible(shown);
}

template <class T>
void swapSides(std::array<T, 3>& perPane) {
    std::swap(perPane[1], perPane[2]);
}

}  // namespace

void TF_Main::mmSwapFiles1Click(QObject*) { swapPanes(); }

bool TF_Main::swapPanes() {
    auto& editor = Editor();
    if (editor.EditBusy || Busy()) return false;
    const int view = ViewType();
    if (view == vtImage) {
        images_.swapImages();
        return true;
    }
    if (view != vtText && view != vtBinary && view != vtFolder) return false;
    swapSelectTags(fbLSelAll, fbRSelAll);
    swapSelectTags(fbLSelNew, fbRSelNew);
    for (TFlatButton2* b : {fbLSelAll, fbRSelAll, fbLSelNew, fbRSelNew}) Tabs().labelSelectButton(b);
    editor.EditBusy = 1;
    if (view == vtFolder) {
        FolderRows().SwapFolderSides();
        // The folder window swaps its roots' kinds too: the view reads them
        // again whenever it is shown.
        folderView().SwapSides();
    } else {
        swapFileSides(view);
    }

    const int active = engine::PaneStores::OtherSide(getActivePane(view));
    setActivePane(view, active);
    editor.SetActiveSide(active);
    Tabs().saveTabState();
    Tabs().drawTabBar();
    refreshView();
    // The caret stays on its row, whose sides have changed places.
    readouts_.detailsRow = -1;
    readouts_.refreshDetails(editor.GetCaretRow());
    readouts_.updateStatusBar();
    refocusMain();
    editor.EditBusy = 0;
    return true;
}

void TF_Main::swapFileSides(int view) {
    FolderRows().SwapFileSides(true);
    engine::fccTabs().SwapPaneModified();
    swapMemos(M_LOpenErr, M_ROpenErr);
    const bool leftPanel = !P_LImage->isHidden();
    P_LImage->setVisible(!P_RImage->isHidden());
    P_RImage->setVisible(leftPanel);
    placeImagePanels(false);
    // The load's per-pane state of the loaded files.
    auto& load = pairLoad_.State;
    swapSides(load.FailedPaths);
    swapSides(load.FtpLike);
    swapSides(load.ErrorOps);
    swapSides(load.PlugInIndex);
    swapSides(load.LoadedLineCounts);
    swapSides(load.LoadCut);
    swapSides(load.ForcedKinds);
    swapSides(load.RuleFixedKinds);
    swapSides(Document().LongestLine);
    pairLoad_.Compare().SwapAddedDeletedCounts();
    pairLoad_.Binary().SwapBinaryDiffTotals();
    if (view == vtText) {
        pairLoad_.Compare().Fuzzy().FuzzyToggleTransposed();
        textView_.recompare();
    }
}

}  // namespace tandex::ui
