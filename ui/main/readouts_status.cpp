// The status bar: its text and the insert, hidden-lines and similarity
// fields at its right end, from a snapshot of the window.

#include "readouts.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

#include "config/app_settings.h"
#include "engine/compare/text_compare.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "jobs/compare_bin.h"
#include "image_view.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "print_seams.h"

using namespace tandex::jobs;

namespace tandex::ui {

// ---- status -----------------------------------------------------------------

TStatusSnapshot TReadouts::statusSnapshot() const {
    // The snapshot gathers the caret, tabs, rows, compare state and peers, so statusBarText can
    // build the text from values alone.
    TStatusSnapshot s;
    s.viewType = mode_.Type();
    s.singlePaneView = mode_.SinglePane();
    s.caretRow = shown_.Editor().GetCaretRow();
    s.caretColumn = shown_.Editor().GetCaretColumn();
    const auto& tabs = engine::fccTabs();
    s.leftModified = tabs.IsPaneModified(1);
    s.rightModified = tabs.IsPaneModified(2);
    // Only binary or text views with at least one row count as having rows. The folder view never
    // does.
    s.hasRows = mode_.Type() == vtBinary ? shown_.Rows().BinaryRowCount > 0
                                      : mode_.Type() == vtText && shown_.Rows().TextRowCount > 0;
    s.selectedCount = shown_.Rows().SelectedCount(mode_.Type() == vtFolder);
    s.leftName = sc_.eFN1->text();
    s.rightName = sc_.eFN2->text();
    s.diffCount = engine::fccTabs().GetTabDiffCount();
    if ((mode_.Type() == vtText && shown_.PairLoad().State.CompareCut) ||
        (mode_.Type() == vtBinary && shown_.PairLoad().Binary().LimitReached())) {
        s.cutMessage = engine::RowLimitMessage();
    }
    // A text comparison that failed has no verdict: its error stands there.
    if (mode_.Type() == vtText && shown_.PairLoad().State.CompareFailed) {
        s.compareFailed = true;
        s.cutMessage = shown_.PairLoad().State.CompareFailure;
    }
    const auto& changed = shown_.PairLoad().State.ChangedWhileRead;
    // Panes are indexed 1 and 2. When both files changed, the message names the left one.
    if (mode_.Type() != vtFolder && (changed[1] || changed[2]))
        s.changedMessage = (changed[1] ? QStringLiteral("Left") : QStringLiteral("Right")) +
                           QStringLiteral(" file changed while it was read");
    s.comparing = controls_.Loading();
    s.folderViewFilter = shown_.FolderRows().FolderViewFilter;
    s.diffBlockCount = shown_.PairLoad().Compare().GetDiffBlockCount();
    if (mode_.Type() == vtBinary) s.binaryDiffBytes = shown_.PairLoad().Binary().BinaryDiffSummary();
    shown_.PairLoad().Compare().TextCompareSummary(s.compareSummary);
    s.activePane = paneState_.getActivePane(mode_.Type());
    s.zoomLimitReached = peers_.images.ZoomLimitReached();
    s.zoomPercent = peers_.images.ZoomPercent();
    s.updateFailed = updater().UpdateFailed();
    s.showTimes = config::AppSettings().TSShowTimes;
    s.compareToPending = peers_.mouse.PickModeOn();
    s.folderRunCanceled = peers_.tabs.FolderRunCanceled();
    s.folderRunFailed = peers_.tabs.FolderRunFailed();
    return s;
}

void TReadouts::updateStatusBar() {
    if (!config::AppSettings().GSStaDisp) return;
    // The fields are placed first, because the room for the text is measured from their positions.
    showInsertState();
    // The status text ends before the fields at the bar's right end; what
    // does not fit shows in full as the bar's hint.
    const QString text = statusBarText(statusSnapshot());
    // The room runs to the leftmost visible field, less one character's gap. For example, contents
    // ending at 799 give 800, an insert field at x 700 with 8-pixel characters gives 692, and a
    // left edge of 2 with no indent or margin leaves 690.
    int room = sc_.P_StatusBar->contentsRect().right() + 1;
    for (QLabel* label : {sc_.L_InsertState, sc_.L_HiddenLn, sc_.lSimLevel})
        if (!label->isHidden()) room = std::min(room, label->x() - paneState_.CharWidth());
    room -= sc_.P_StatusBar->contentsRect().left() + std::max(sc_.P_StatusBar->indent(), 0) + sc_.P_StatusBar->margin();
    const QString shown = sc_.P_StatusBar->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
    // The label paints with the window's next paint: a repaint here would
    // make the whole window paint everything pending at once, and this is
    // called after every paint of the panes.
    sc_.P_StatusBar->setText(shown);
    // The tooltip is set only when the text was cut short, and cleared otherwise.
    sc_.P_StatusBar->setToolTip(shown == text ? QString() : text);
}

void TReadouts::showInsertState() {
    TInsertStateSnapshot s;
    s.caretViewActive = mode_.Type() == vtText || mode_.Type() == vtBinary;
    s.binaryMode = mode_.Type() == vtBinary;
    // Insert mode is on only when InsertMode equals 1.
    s.insertMode = shown_.Editor().InsertMode == 1;
    s.hiddenRowCount = shown_.Rows().HiddenRowCount;
    s.singlePaneView = mode_.SinglePane();
    s.diffCount = engine::fccTabs().GetTabDiffCount();
    s.fuzzyStopState = shown_.PairLoad().Compare().FuzzyStopState;
    s.similarity = config::AppSettings().TCSimilarity;
    const TStatusLabels l = statusLabels(s);
    // The labels' computation may move the fuzzy-stop state on, and the new state is stored back
    // in the compare.
    shown_.PairLoad().Compare().FuzzyStopState = quint8(l.fuzzyStopState);
    for (QLabel* label : {sc_.L_InsertState, sc_.L_HiddenLn, sc_.lSimLevel}) label->setVisible(l.visible);
    if (!l.visible) {
        sc_.timHiddenLn->stop();
        return;
    }
    sc_.L_InsertState->setText(l.insertText);
    sc_.L_InsertState->adjustSize();
    // The fields are laid out right to left from the bar's right end, each one character width
    // apart.
    sc_.L_InsertState->move(sc_.P_StatusBar->width() - sc_.L_InsertState->width() - paneState_.CharWidth(), 0);
    sc_.L_HiddenLn->setText(l.hiddenText);
    sc_.L_HiddenLn->setStyleSheet(l.hiddenAlert ? QStringLiteral("color: red; font-weight: bold;")
                                            : QStringLiteral("color: black;"));
    sc_.L_HiddenLn->adjustSize();
    sc_.L_HiddenLn->move(sc_.L_InsertState->x() - sc_.L_HiddenLn->width() - paneState_.CharWidth(), 0);
    if (!l.hiddenAlert) {
        sc_.timHiddenLn->stop();
    } else if (!sc_.timHiddenLn->isActive()) {
        sc_.timHiddenLn->setProperty("Tag", 0);
        sc_.timHiddenLn->start(100);
    }
    sc_.lSimLevel->setVisible(l.similarityVisible);
    sc_.lSimLevel->setText(l.similarityText);
    const quint32 c = l.similarityColor;
    // The colour is packed with red in the low byte, green in the next and blue in the third.
    sc_.lSimLevel->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3);").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF));
    sc_.lSimLevel->setToolTip(l.similarityHint);
    sc_.lSimLevel->adjustSize();
    sc_.lSimLevel->move(sc_.L_HiddenLn->x() - sc_.lSimLevel->width() - paneState_.CharWidth(), 0);
    // A narrow bar keeps at least a third of its width for the status text;
    // the similarity is also in the settings and the Options menu.
    if (l.similarityVisible && sc_.lSimLevel->x() < sc_.P_StatusBar->width() / 3) sc_.lSimLevel->hide();
}

void TReadouts::timHiddenLnTimer() {
    // The tick count lives on the timer as a property, so it resets whenever showInsertState
    // restarts the timer.
    const int tag = sc_.timHiddenLn->property("Tag").toInt() + 1;
    sc_.timHiddenLn->setProperty("Tag", tag);
    const bool transparent = !sc_.L_HiddenLn->autoFillBackground();
    // Each tick toggles the background fill, so the field blinks.
    sc_.L_HiddenLn->setAutoFillBackground(transparent);
    // After 30 ticks, about 3 seconds at 100 ms, the filled phase lasts 200 ms and the unfilled
    // one 10 seconds: a short flash every ten seconds.
    if (tag >= 30) sc_.timHiddenLn->setInterval(sc_.L_HiddenLn->autoFillBackground() ? 200 : 10000);
}

void TReadouts::timFuzzyAbortedTimer() {
    // Once the state is already clear, later ticks do nothing.
    if (shown_.PairLoad().Compare().FuzzyStopState == 0) return;
    shown_.PairLoad().Compare().FuzzyStopState = 0;
    sc_.timFuzzyAborted->stop();
    // The fields are laid out again without the aborted notice.
    showInsertState();
}

}  // namespace tandex::ui
