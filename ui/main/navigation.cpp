// Difference navigation, go to line or byte address, and scrolling with the
// bars and the wheel. The walks themselves are in diff_nav.cpp; here their
// results become selection, caret, first visible row and repaint.

#include "navigation.h"

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cmath>

#include "access/program_log.h"
#include "config/app_settings.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "goto_line.h"
#include "hover_text.h"
#include "folder_view_seam.h"
#include "main_window.h"
#include "window_helpers.h"

namespace tandex::ui {

namespace {

using config::AppSettings;

// The current view's rows as the engine answers them.
class TEngineNavRows : public TNavRows {
public:
    explicit TEngineNavRows(engine::TDocumentView& view) : v_(view) {}
    int RowCount() const override { return v_.Document.VisibleRowCount(); }
    bool Differs(int row) const override { return v_.RowMaps.RowDiffers(row); }
    int FolderState(int row) const override { return v_.FolderRowMaps.RowFolderState(row); }
    int LineNumber(int pane, int row) const override {
        // A gap shows no line of its own, whatever number the store hands out.
        if (!v_.Document.FolderMode && v_.RowMaps.IsRowMissing(pane, row)) return -1;
        return v_.RowMaps.RowLineNumber(pane, row);
    }
    int TextLength(int pane, int row) const override { return v_.RowMaps.RowTextLength(pane, row); }
    int Depth(int row) const override {
        return v_.Document.FolderMode ? v_.FolderRowMaps.RowFolderDepth(row) : 0;
    }
    int OpenFolder(int row) const override {
        if (!v_.Document.FolderMode || v_.FolderRowMaps.RowFolderState(row) != 1) return 0;
        return std::max(v_.FolderRowMaps.ToggleFolderRow(row), 0);
    }

private:
    engine::TDocumentView& v_;
};

bool caretView(int viewType) { return viewType == vtText || viewType == vtBinary; }

}  // namespace

void TNavigation::createNavigation() {
    auto wire = [this](QAction* action, void (TNavigation::*handler)(QObject*)) {
        if (action)
            QObject::connect(action, &QAction::triggered, &w_, [this, action, handler] { (this->*handler)(action); });
    };
    wire(w_.TB_DIFNEXT, &TNavigation::BB_DIFNEXTClick);
    wire(w_.TB_DIFPREV, &TNavigation::BB_DIFPREVClick);
    wire(NamedAction(w_, QStringLiteral("NextDifference1")), &TNavigation::BB_DIFNEXTClick);
    wire(NamedAction(w_, QStringLiteral("PrevDifference1")), &TNavigation::BB_DIFPREVClick);
    wire(NamedAction(w_, QStringLiteral("FirstDifference1")), &TNavigation::FirstDifference1Click);
    wire(NamedAction(w_, QStringLiteral("LastDifference1")), &TNavigation::LastDifference1Click);
    wire(NamedAction(w_, QStringLiteral("GotoLine1")), &TNavigation::GotoLine1Click);
    // The folder view's commands on the toolbar.
    auto wireFolder = [this](QAction* action, void (TFolderView::*handler)(QObject*)) {
        if (action)
            QObject::connect(action, &QAction::triggered, &w_,
                             [this, action, handler] { (w_.FolderView().*handler)(action); });
    };
    wireFolder(w_.TB_NEXTFILE, &TFolderView::TB_NEXTFILEClick);
    wireFolder(w_.TB_PREVFILE, &TFolderView::TB_PREVFILEClick);
    wireFolder(w_.TB_DELETE, &TFolderView::TB_DELETEClick);
    // The bars report the user's request; the handlers decide where the view goes.
    QObject::connect(w_.vScrollBar, &QAbstractSlider::actionTriggered, &w_,
                     [this](int action) { OnScroll(w_.vScrollBar, action); });
    QObject::connect(w_.hScrollBar, &QAbstractSlider::actionTriggered, &w_,
                     [this](int) { hScrollBarScroll(w_.hScrollBar, w_.hScrollBar->sliderPosition()); });
}

// ---- differences --------------------------------------------------------------

void TNavigation::BB_DIFNEXTClick(QObject* sender) {
    if (SkipFirstDifference) {
        SkipFirstDifference = false;
        return;
    }
    if (w_.ViewType() == vtFree || w_.ViewType() == vtImage) return;
    auto& ed = w_.Editor();
    auto& r = w_.Rows();
    auto& st = w_.Document();
    const TEngineNavRows rows(w_.View());
    int from = ed.Caret.Row;
    if (from < 0) from = w_.topRow(w_.ViewType()) - 1;
    int result = ed.Caret.Row;
    w_.lockPaint();
    const TDiffRun run = NextDifferenceRun(rows, from, sender != nullptr);
    if (st.FolderMode) w_.PaneView().updateRowRange();
    if (run.Found()) {
        r.ClearSelection();
        if (st.PickNewerSide) {
            ed.SetActiveSide(w_.FolderRows().NewerSide(run.first));
            w_.setActivePane(w_.ViewType(), ed.ActiveSide);
        }
        const int last = AppSettings().GSLineSelect ? run.first : run.last;
        for (int row = run.first; row <= last; ++row) r.SetRowSelection(ed.ActiveSide, row, 1, true, 0);
        ed.SetSelectionEnd(0, run.last);
        result = run.first;
    }
    st.PickNewerSide = 0;
    if (caretView(w_.ViewType())) result = std::max(result, 0);
    w_.unlockPaint();
    finishDifferenceJump(result);
}

void TNavigation::BB_DIFPREVClick(QObject*) {
    if (w_.ViewType() == vtFree || w_.ViewType() == vtImage) return;
    auto& ed = w_.Editor();
    auto& r = w_.Rows();
    const TEngineNavRows rows(w_.View());
    int from = ed.Caret.Row;
    if (from < 0) from = w_.topRow(w_.ViewType()) + w_.rowsPerPage() - 1;
    int result = std::max(ed.Caret.Row, 0);
    w_.lockPaint();
    const TDiffRun run = from > 0 ? PreviousDifferenceRun(rows, from) : TDiffRun{};
    if (w_.Document().FolderMode) w_.PaneView().updateRowRange();
    if (run.Found()) {
        r.ClearSelection();
        const int last = AppSettings().GSLineSelect ? run.first : run.last;
        for (int row = run.first; row <= last; ++row) r.SetRowSelection(ed.ActiveSide, row, 1, true, 0);
        result = run.first;
    }
    w_.unlockPaint();
    finishDifferenceJump(result);
}

void TNavigation::finishDifferenceJump(int row) {
    auto& ed = w_.Editor();
    scrollRowIntoView(row);
    ed.PlaceCaret(1, row, ed.ActiveSide);
    ed.SetSelectionStart(1, row);
    w_.PaneView().repaintPanes();
    w_.Readouts().refreshDetails(row);
}

void TNavigation::gotoFirstDifference() {
    if (!SkipFirstDifference && w_.ViewType() != vtImage) {
        const auto& st = w_.Document();
        const auto& s = AppSettings();
        w_.setTopRow(w_.ViewType(), 1, st.VisibleRowCount());
        w_.Editor().CaretToTop();
        const bool wanted = st.BinaryMode ? s.BCSelFirstDif && w_.Rows().BinaryViewFilter == 0
                                          : s.TCSelFirstDif && w_.Rows().TextViewFilter == 0;
        const bool loaded = st.FolderMode || (!st.FileNames[1].isEmpty() && !st.FileNames[2].isEmpty());
        if (wanted && loaded) BB_DIFNEXTClick(nullptr);
        w_.PaneView().repaintPanes();
    }
    SkipFirstDifference = false;
}

void TNavigation::FirstDifference1Click(QObject*) { gotoFirstDifference(); }

void TNavigation::LastDifference1Click(QObject* sender) {
    w_.Editor().CaretToBottom();
    BB_DIFPREVClick(sender);
}

// ---- first visible row ----------------------------------------------------------

void TNavigation::gotoFirstLast(int row) {
    if (row < 0 || row == w_.topRow(w_.ViewType())) return;
    w_.Rows().ClearSelection();
    w_.setTopRow(w_.ViewType(), row, w_.Document().VisibleRowCount());
    hScrollBarScroll(nullptr, 1);
}

void TNavigation::scrollRowIntoView(int row) {
    // The page is the one the row will be seen on: a load jumps to its first
    // difference before the horizontal bar for its long lines is decided.
    if (w_.ViewType() != vtImage) w_.updateHScrollBar();
    const int top = w_.topRow(w_.ViewType());
    const int count = w_.Document().VisibleRowCount();
    int wanted = ScrollTopForRow(row, top, w_.rowsPerPage());
    // A row near the end shows on the last full page, not atop an empty pane.
    if (wanted != top) wanted = std::min(wanted, LastPageTop(count, w_.rowsPerPage()));
    if (wanted != top) w_.setTopRow(w_.ViewType(), wanted, count);
}

void TNavigation::scrollToTop(int top) {
    const int old = w_.topRow(w_.ViewType());
    w_.setTopRow(w_.ViewType(), top, w_.Document().VisibleRowCount());
    const int now = w_.topRow(w_.ViewType());
    if (now == old) return;
    auto& ed = w_.Editor();
    ed.HideEditCaret();
    {
        const QSignalBlocker quiet(w_.vScrollBar);
        w_.vScrollBar->setSliderPosition(now);
        w_.vScrollBar->setValue(now);
    }
    w_.PaneView().scrollPanes(1, 0, (old - now) * std::max(w_.LineHeight(), 1));
    ed.RefreshCaret();
}

// ---- longest line and go to -------------------------------------------------------

void TNavigation::gotoLongestLine() {
    const TEngineNavRows rows(w_.View());
    if (w_.ViewType() == vtFolder) {
        // The longest path ends in the deepest level the comparison reached.
        w_.FolderRows().OpenAllFolders();
        w_.PaneView().updateRowRange();
        const int row = FirstRowAtDepth(rows, folderView().FolderMaxDepth() + 1);
        if (row < 0) return;
        auto& ed = w_.Editor();
        scrollRowIntoView(row);
        ed.SetActiveSide(1);
        w_.setActivePane(w_.ViewType(), 1);
        ed.PlaceCaret(1, row, 1);
        ed.SetSelection(0, row, 0, row);
        w_.TextView().applySelection(Qt::ShiftModifier, row);
        w_.PaneView().repaintPanes();
        return;
    }
    if (w_.ViewType() != vtText) return;
    const TLineTarget target = LongestLine(rows);
    if (target.row < 0) return;
    gotoLine(target.pane, rows.LineNumber(target.pane, target.row) - 1, 0);
}

void TNavigation::GotoLine1Click(QObject*) {
    auto& ed = w_.Editor();
    const auto& st = w_.Document();
    auto& s = AppSettings();
    ed.HideEditCaret();
    const TEngineNavRows rows(w_.View());
    qint64 maxima[3] = {0, 0, 0};
    for (int pane = 1; pane <= 2; ++pane) {
        if (st.FolderMode) {
            maxima[pane] = rows.RowCount();
            continue;
        }
        const int row = LastNumberedRow(rows, pane);
        if (row < 0) continue;
        maxima[pane] = rows.LineNumber(pane, row);
        if (st.BinaryMode) {
            maxima[pane] += w_.Rows().BinaryRowByteCount(pane, row);
        } else if (const int fileLine = st.FileLineNumber(pane, w_.Rows().RowIndex(row)); fileLine > 0) {
            maxima[pane] = fileLine;
        }
    }
    if (!gotoDialog_) {
        gotoDialog_ = new TfGotoLine(w_.View(), &w_);
        gotoDialog_->setObjectName(QStringLiteral("TfGotoLine"));
        // Never placed yet: the first showing centres it below the file names.
        gotoDialog_->move(gotoDialog_->x(), -1);
    }
    const bool rightAllowed = st.FolderMode || !w_.SinglePaneView();
    const int entered = gotoDialog_->Execute(w_.defaultFormPos(gotoDialog_), maxima[1], rightAllowed, maxima[2]);
    if (entered < 0) {
        w_.refocusMain();
        return;
    }
    const int pane = gotoDialog_->SelectedSide();
    const int sign = pane == 2 ? -1 : 1;
    int column = 0;
    if (st.FolderMode) {
        s.TEGotoDL = sign * entered;
    } else if (gotoDialog_->AddressMode()) {
        const bool hex = gotoDialog_->RB_Hex->isChecked();
        s.TEGotoBL = sign * gotoDialog_->eLineNo->text().toInt(nullptr, hex ? 16 : 10);
        column = int(gotoDialog_->AddressOffset());
    } else {
        s.TEGotoTL = sign * entered;
    }
    // The user counts the file's lines; rows of a long line count once.
    const bool textLines = !st.FolderMode && !st.BinaryMode;
    gotoLine(pane, (textLines ? st.LineNumberOfFileLine(pane, entered) : entered) - 1, column);
}

void TNavigation::gotoLine(int pane, int index, int column) {
    auto& ed = w_.Editor();
    const auto& st = w_.Document();
    if (index < 0) {
        w_.refocusMain();
        return;
    }
    ed.SetActiveSide(pane);
    w_.setActivePane(w_.ViewType(), pane);
    w_.Rows().ClearSelection();
    int row = -1, targetColumn = 1;
    if (st.FolderMode) {
        row = index;
    } else if (st.BinaryMode && AppSettings().BCOffsetAddr) {
        row = index;
        targetColumn = HexGroupColumn(w_.Rows().RowText(pane, row), column, AppSettings().BCHEXBytes);
        if (targetColumn <= 0) row = -1;
    } else {
        row = RowOfLine(TEngineNavRows(w_.View()), pane, index);
    }
    if (row >= 0) {
        scrollRowIntoView(row);
        ed.PlaceCaret(targetColumn, row, pane);
        ed.SetSelection(targetColumn, row, targetColumn, row);
        w_.TextView().applySelection(st.FolderMode ? Qt::ControlModifier : Qt::NoModifier, row);
        w_.invalidatePanes(true);
        w_.Readouts().detailsRow = -1;
        w_.Readouts().refreshDetails(row);
    }
    w_.FormActivate();
}

// ---- selection ----------------------------------------------------------------------

void TNavigation::refreshSelection() {
    // A mark on a side that lacks the entry would act on nothing.
    if (w_.Document().FolderMode) {
        auto& f = w_.FolderRows();
        for (int row = 0; row < f.FolderRowCount; ++row)
            for (int pane = 1; pane <= 2; ++pane)
                if (f.FolderRowSelectionKind(pane, row) != 0 && f.FolderRowStatus(pane, row) != 0 &&
                    f.FolderRowStatus(pane, row) != 6)
                    f.SetFolderRowSelected(pane, row, false);
    }
    // The image view recolours its panels: that comes with the image view.
    w_.PaneView().repaintPanes();
}

// ---- scroll bars and wheel ----------------------------------------------------------

void TNavigation::OnScroll(QObject*, int action) {
    if (w_.ViewType() == vtImage) return;
    TScrollStep step = TScrollStep::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: step = TScrollStep::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: step = TScrollStep::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: step = TScrollStep::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: step = TScrollStep::PageDown; break;
    case QAbstractSlider::SliderMove: step = TScrollStep::Track; break;
    default: break;
    }
    const int count = w_.Document().VisibleRowCount();
    const int old = w_.topRow(w_.ViewType());
    const int top = ScrollStepTop(step, old, count, w_.rowsPerPage(), w_.vScrollBar->sliderPosition());
    if (step == TScrollStep::PageUp || step == TScrollStep::PageDown) {
        if (top != old) {
            w_.setTopRow(w_.ViewType(), top, count);
            w_.invalidatePanes(w_.ViewType() != vtBinary);
        }
        const QSignalBlocker quiet(w_.vScrollBar);
        w_.vScrollBar->setSliderPosition(w_.topRow(w_.ViewType()));
        return;
    }
    scrollToTop(top);
    // Whatever the bar computed, it shows the row the view starts with.
    const QSignalBlocker quiet(w_.vScrollBar);
    w_.vScrollBar->setSliderPosition(w_.topRow(w_.ViewType()));
}

void TNavigation::hScrollBarScroll(QObject*, int position) {
    if (hScrollBusy_) return;
    hScrollBusy_ = true;
    if (w_.ViewType() == vtBinary) position = SnapHexPosition(position);
    if (w_.ViewType() == vtImage) {
        // The bar runs to 1100, the zoom only to 1000 percent.
        position = std::clamp(position, 1, 1000);
    } else {
        position = std::max(position, 1);
        w_.Editor().FirstVisibleColumn = position - 1;
    }
    {
        const QSignalBlocker quiet(w_.hScrollBar);
        const int shown = w_.ViewType() == vtImage ? position : std::min(position, AppSettings().TEMaxColumns);
        w_.hScrollBar->setSliderPosition(shown);
        w_.hScrollBar->setValue(shown);
    }
    if (w_.ViewType() != vtImage) {
        w_.invalidatePanes(w_.ViewType() != vtBinary);
        w_.Editor().RefreshCaret();
    } else {
        try {
            w_.ImageView().applyZoom(true, false);
            w_.Readouts().updateStatusBar();
        } catch (const std::exception& e) {
            access::FZLog(QStringLiteral("FM5: ") + QString::fromUtf8(e.what()));
        }
    }
    hScrollBusy_ = false;
}

bool TNavigation::FormMouseWheel(Qt::KeyboardModifiers, int wheelDelta) {
    if (w_.ViewType() == vtImage) {
        // A tenth of the wheel step, scaled by the zoom, and never nothing.
        const int zoom = w_.hScrollBar->value();
        int step = int(std::lround(wheelDelta / 10.0 * zoom / 100));
        if (step == 0 && wheelDelta != 0) step = wheelDelta > 0 ? 1 : -1;
        hScrollBarScroll(nullptr, std::clamp(zoom + step, 1, 1000));
        return true;
    }
    if (w_.ViewType() == vtFree || w_.Busy() || w_.FolderView().folderCompareRunning()) return false;
    // The text would stand beside a row that scrolled away.
    w_.HoverText()->Hide();
    const int rows = wheelSteps_.Rows(wheelDelta);
    const int top = WheelTop(rows, w_.topRow(w_.ViewType()), w_.Document().VisibleRowCount(), w_.rowsPerPage());
    if (top == w_.topRow(w_.ViewType())) return false;
    scrollToTop(top);
    return true;
}

}  // namespace tandex::ui
