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
#include "main_window.h"
#include "print_seams.h"

using namespace tandex::jobs;

namespace tandex::ui {

// ---- status -----------------------------------------------------------------

TStatusSnapshot TReadouts::statusSnapshot() const {
    TStatusSnapshot s;
    s.viewType = w_.ViewType();
    s.singlePaneView = w_.SinglePaneView();
    s.caretRow = w_.Editor().GetCaretRow();
    s.caretColumn = w_.Editor().GetCaretColumn();
    const auto& tabs = engine::fccTabs();
    s.leftModified = tabs.IsPaneModified(1);
    s.rightModified = tabs.IsPaneModified(2);
    s.hasRows = w_.ViewType() == vtBinary ? w_.Rows().BinaryRowCount > 0
                                      : w_.ViewType() == vtText && w_.Rows().TextRowCount > 0;
    s.selectedCount = w_.Rows().SelectedCount(w_.ViewType() == vtFolder);
    s.leftName = w_.eFN1->text();
    s.rightName = w_.eFN2->text();
    s.diffCount = engine::fccTabs().GetTabDiffCount();
    if ((w_.ViewType() == vtText && w_.PairLoad().State.CompareCut) ||
        (w_.ViewType() == vtBinary && w_.PairLoad().Binary().LimitReached())) {
        s.cutMessage = engine::RowLimitMessage();
    }
    // A text comparison that failed has no verdict: its error stands there.
    if (w_.ViewType() == vtText && w_.PairLoad().State.CompareFailed) {
        s.compareFailed = true;
        s.cutMessage = w_.PairLoad().State.CompareFailure;
    }
    const auto& changed = w_.PairLoad().State.ChangedWhileRead;
    if (w_.ViewType() != vtFolder && (changed[1] || changed[2]))
        s.changedMessage = (changed[1] ? QStringLiteral("Left") : QStringLiteral("Right")) +
                           QStringLiteral(" file changed while it was read");
    s.comparing = w_.Loading();
    s.folderViewFilter = w_.FolderRows().FolderViewFilter;
    s.diffBlockCount = w_.PairLoad().Compare().GetDiffBlockCount();
    if (w_.ViewType() == vtBinary) s.binaryDiffBytes = w_.PairLoad().Binary().BinaryDiffSummary();
    w_.PairLoad().Compare().TextCompareSummary(s.compareSummary);
    s.activePane = w_.getActivePane(w_.ViewType());
    s.zoomLimitReached = w_.ZoomLimitReached();
    s.zoomPercent = w_.ImageView().ZoomPercent();
    s.updateFailed = updater().UpdateFailed();
    s.showTimes = config::AppSettings().TSShowTimes;
    s.compareToPending = w_.PickModeOn();
    s.folderRunCanceled = w_.Tabs().FolderRunCanceled();
    s.folderRunFailed = w_.Tabs().FolderRunFailed();
    return s;
}

void TReadouts::updateStatusBar() {
    if (!config::AppSettings().GSStaDisp) return;
    showInsertState();
    // The status text ends before the fields at the bar's right end; what
    // does not fit shows in full as the bar's hint.
    const QString text = statusBarText(statusSnapshot());
    int room = w_.P_StatusBar->contentsRect().right() + 1;
    for (QLabel* label : {w_.L_InsertState, w_.L_HiddenLn, w_.lSimLevel})
        if (!label->isHidden()) room = std::min(room, label->x() - w_.CharWidth());
    room -= w_.P_StatusBar->contentsRect().left() + std::max(w_.P_StatusBar->indent(), 0) + w_.P_StatusBar->margin();
    const QString shown = w_.P_StatusBar->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
    // The label paints with the window's next paint: a repaint here would
    // make the whole window paint everything pending at once, and this is
    // called after every paint of the panes.
    w_.P_StatusBar->setText(shown);
    w_.P_StatusBar->setToolTip(shown == text ? QString() : text);
}

void TReadouts::showInsertState() {
    TInsertStateSnapshot s;
    s.caretViewActive = w_.ViewType() == vtText || w_.ViewType() == vtBinary;
    s.binaryMode = w_.ViewType() == vtBinary;
    s.insertMode = w_.Editor().InsertMode == 1;
    s.hiddenRowCount = w_.Rows().HiddenRowCount;
    s.singlePaneView = w_.SinglePaneView();
    s.diffCount = engine::fccTabs().GetTabDiffCount();
    s.fuzzyStopState = w_.PairLoad().Compare().FuzzyStopState;
    s.similarity = config::AppSettings().TCSimilarity;
    const TStatusLabels l = statusLabels(s);
    w_.PairLoad().Compare().FuzzyStopState = quint8(l.fuzzyStopState);
    for (QLabel* label : {w_.L_InsertState, w_.L_HiddenLn, w_.lSimLevel}) label->setVisible(l.visible);
    if (!l.visible) {
        w_.timHiddenLn->stop();
        return;
    }
    w_.L_InsertState->setText(l.insertText);
    w_.L_InsertState->adjustSize();
    w_.L_InsertState->move(w_.P_StatusBar->width() - w_.L_InsertState->width() - w_.CharWidth(), 0);
    w_.L_HiddenLn->setText(l.hiddenText);
    w_.L_HiddenLn->setStyleSheet(l.hiddenAlert ? QStringLiteral("color: red; font-weight: bold;")
                                            : QStringLiteral("color: black;"));
    w_.L_HiddenLn->adjustSize();
    w_.L_HiddenLn->move(w_.L_InsertState->x() - w_.L_HiddenLn->width() - w_.CharWidth(), 0);
    if (!l.hiddenAlert) {
        w_.timHiddenLn->stop();
    } else if (!w_.timHiddenLn->isActive()) {
        w_.timHiddenLn->setProperty("Tag", 0);
        w_.timHiddenLn->start(100);
    }
    w_.lSimLevel->setVisible(l.similarityVisible);
    w_.lSimLevel->setText(l.similarityText);
    const quint32 c = l.similarityColor;
    w_.lSimLevel->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3);").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF));
    w_.lSimLevel->setToolTip(l.similarityHint);
    w_.lSimLevel->adjustSize();
    w_.lSimLevel->move(w_.L_HiddenLn->x() - w_.lSimLevel->width() - w_.CharWidth(), 0);
    // A narrow bar keeps at least a third of its width for the status text;
    // the similarity is also in the settings and the Options menu.
    if (l.similarityVisible && w_.lSimLevel->x() < w_.P_StatusBar->width() / 3) w_.lSimLevel->hide();
}

void TReadouts::timHiddenLnTimer() {
    const int tag = w_.timHiddenLn->property("Tag").toInt() + 1;
    w_.timHiddenLn->setProperty("Tag", tag);
    const bool transparent = !w_.L_HiddenLn->autoFillBackground();
    w_.L_HiddenLn->setAutoFillBackground(transparent);
    if (tag >= 30) w_.timHiddenLn->setInterval(w_.L_HiddenLn->autoFillBackground() ? 200 : 10000);
}

void TReadouts::timFuzzyAbortedTimer() {
    if (w_.PairLoad().Compare().FuzzyStopState == 0) return;
    w_.PairLoad().Compare().FuzzyStopState = 0;
    w_.timFuzzyAborted->stop();
    showInsertState();
}

}  // namespace tandex::ui
