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
#include "folder_view.h"
#include "image_view.h"
#include "jobs/pair_load.h"
#include "main_window_layout.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "readouts.h"
#include "text_pair_view.h"
#include "view_mode.h"
#include "window_helpers.h"
#include "window_services.h"

namespace tandex::ui {

namespace {

using config::AppSettings;

// The current view's rows as the engine answers them.
class TEngineNavRows : public TNavRows {
public:
    // Adapts the document view to the walks' row interface; it keeps a reference, so each instance
    // is built per call and reads the view as it is then.
    explicit TEngineNavRows(engine::TDocumentView& view) : v_(view) {}
    int RowCount() const override { return v_.Document.VisibleRowCount(); }
    bool Differs(int row) const override { return v_.RowMaps.RowDiffers(row); }
    int FolderState(int row) const override { return v_.FolderRowMaps.RowFolderState(row); }
    int LineNumber(int pane, int row) const override {
        // A gap shows no line of its own, whatever number the store hands out.
        if (!v_.Document.FolderMode && v_.RowMaps.IsRowMissing(pane, row)) return -1;
        // Outside gaps, and in folder mode, the store's number is passed on as it is.
        return v_.RowMaps.RowLineNumber(pane, row);
    }
    int TextLength(int pane, int row) const override { return v_.RowMaps.RowTextLength(pane, row); }
    int Depth(int row) const override {
        // Depth is 0 outside folder mode.
        return v_.Document.FolderMode ? v_.FolderRowMaps.RowFolderDepth(row) : 0;
    }
    int OpenFolder(int row) const override {
        // Gives 0 unless in folder mode on a row whose folder state is 1; such a row is toggled,
        // and a negative result is raised to 0.
        if (!v_.Document.FolderMode || v_.FolderRowMaps.RowFolderState(row) != 1) return 0;
        return std::max(v_.FolderRowMaps.ToggleFolderRow(row), 0);
    }

private:
    engine::TDocumentView& v_;
};

// Only text and binary views have a caret row, which the jumps below keep at 0 or more.
bool caretView(int viewType) { return viewType == vtText || viewType == vtBinary; }

}  // namespace

// Assumes the load already holds a view.
engine::TDocumentView& TNavigation::view() const { return *load_.View(); }

void TNavigation::createNavigation(const Controls& controls) {
    controls_ = controls;
    // A null action is skipped, so absent toolbar buttons need no checks; each handler gets its
    // action as the sender.
    auto wire = [this](QAction* action, void (TNavigation::*handler)(QObject*)) {
        if (action)
            QObject::connect(action, &QAction::triggered, &window_,
                             [this, action, handler] { (this->*handler)(action); });
    };
    wire(controls_.nextDifference, &TNavigation::BB_DIFNEXTClick);
    wire(controls_.previousDifference, &TNavigation::BB_DIFPREVClick);
    // The menu items found by name share the toolbar buttons' handlers.
    wire(NamedAction(window_, QStringLiteral("NextDifference1")), &TNavigation::BB_DIFNEXTClick);
    wire(NamedAction(window_, QStringLiteral("PrevDifference1")), &TNavigation::BB_DIFPREVClick);
    wire(NamedAction(window_, QStringLiteral("FirstDifference1")), &TNavigation::FirstDifference1Click);
    wire(NamedAction(window_, QStringLiteral("LastDifference1")), &TNavigation::LastDifference1Click);
    wire(NamedAction(window_, QStringLiteral("GotoLine1")), &TNavigation::GotoLine1Click);
    // The folder view's commands on the toolbar.
    auto wireFolder = [this](QAction* action, void (TFolderView::*handler)(QObject*)) {
        if (action)
            QObject::connect(action, &QAction::triggered, &window_,
                             [this, action, handler] { (peers_.folders.*handler)(action); });
    };
    wireFolder(controls_.nextFile, &TFolderView::TB_NEXTFILEClick);
    wireFolder(controls_.previousFile, &TFolderView::TB_PREVFILEClick);
    wireFolder(controls_.remove, &TFolderView::TB_DELETEClick);
    // The bars report the user's request; the handlers decide where the view goes.
    QObject::connect(controls_.vertical, &QAbstractSlider::actionTriggered, &window_,
                     [this](int action) { OnScroll(controls_.vertical, action); });
    // Qt emits actionTriggered once sliderPosition holds the requested place but before value
    // follows, so the position is what gets passed on.
    QObject::connect(controls_.horizontal, &QAbstractSlider::actionTriggered, &window_,
                     [this](int) { hScrollBarScroll(controls_.horizontal, controls_.horizontal->sliderPosition()); });
}

// ---- differences --------------------------------------------------------------

void TNavigation::BB_DIFNEXTClick(QObject* sender) {
    // One call, from a user or from code, is swallowed, and the flag is cleared.
    if (SkipFirstDifference) {
        SkipFirstDifference = false;
        return;
    }
    // Free and image views have no rows to walk.
    if (viewMode_.Type() == vtFree || viewMode_.Type() == vtImage) return;
    auto& ed = view().LineEditor;
    auto& r = view().RowMaps;
    auto& st = load_.Document();
    const TEngineNavRows rows(view());
    int from = ed.Caret.Row;
    // With no caret, the walk starts one row above the top visible row; for example, a top of 10
    // gives 9.
    if (from < 0) from = paneState_.topRow(viewMode_.Type()) - 1;
    int result = ed.Caret.Row;
    // The selection is rewritten while painting is locked; finishDifferenceJump repaints after the
    // unlock.
    repaint_.lockPaint();
    // Tells the walk whether a sender clicked; gotoFirstDifference calls with none.
    const TDiffRun run = NextDifferenceRun(rows, from, sender != nullptr);
    if (st.FolderMode) peers_.panes.updateRowRange();
    if (run.Found()) {
        r.ClearSelection();
        // The active side moves to the newer side of the run's first row. The flag is reset
        // further down whether or not a run was found.
        if (st.PickNewerSide) {
            ed.SetActiveSide(view().FolderRowMaps.NewerSide(run.first));
            paneState_.setActivePane(viewMode_.Type(), ed.ActiveSide);
        }
        // With GSLineSelect on, only the run's first row is selected. For a run of rows 5 to 8
        // that is row 5 alone; otherwise rows 5, 6, 7 and 8. The selection end is still row 8.
        const int last = AppSettings().GSLineSelect ? run.first : run.last;
        for (int row = run.first; row <= last; ++row) r.SetRowSelection(ed.ActiveSide, row, 1, true, 0);
        ed.SetSelectionEnd(0, run.last);
        result = run.first;
    }
    st.PickNewerSide = 0;
    // No caret and nothing found leaves -1, which a text or binary view turns into row 0.
    if (caretView(viewMode_.Type())) result = std::max(result, 0);
    repaint_.unlockPaint();
    finishDifferenceJump(result);
}

void TNavigation::BB_DIFPREVClick(QObject*) {
    if (viewMode_.Type() == vtFree || viewMode_.Type() == vtImage) return;
    auto& ed = view().LineEditor;
    auto& r = view().RowMaps;
    const TEngineNavRows rows(view());
    int from = ed.Caret.Row;
    // With no caret, the backward walk starts at the bottom of the page; a top of 10 with 30 rows
    // per page gives 39.
    if (from < 0) from = paneState_.topRow(viewMode_.Type()) + paneState_.rowsPerPage() - 1;
    int result = std::max(ed.Caret.Row, 0);
    repaint_.lockPaint();
    // From row 0 or above it there is nothing earlier to find, so the run stays empty and the
    // caret row, at least 0, is kept.
    const TDiffRun run = from > 0 ? PreviousDifferenceRun(rows, from) : TDiffRun{};
    if (load_.Document().FolderMode) peers_.panes.updateRowRange();
    if (run.Found()) {
        r.ClearSelection();
        const int last = AppSettings().GSLineSelect ? run.first : run.last;
        for (int row = run.first; row <= last; ++row) r.SetRowSelection(ed.ActiveSide, row, 1, true, 0);
        result = run.first;
    }
    repaint_.unlockPaint();
    finishDifferenceJump(result);
}

// Scrolls first so the caret lands on the page that is shown, then places the caret and the
// selection start, repaints, and refreshes the details for that row.
void TNavigation::finishDifferenceJump(int row) {
    auto& ed = view().LineEditor;
    scrollRowIntoView(row);
    ed.PlaceCaret(1, row, ed.ActiveSide);
    ed.SetSelectionStart(1, row);
    peers_.panes.repaintPanes();
    peers_.readouts.refreshDetails(row);
}

void TNavigation::gotoFirstDifference() {
    // With the skip flag set, this only clears it. Otherwise it returns to the top, then jumps to
    // the first difference only when the mode's setting asks for it, no view filter is on and both
    // files are named, or folders are compared.
    if (!SkipFirstDifference && viewMode_.Type() != vtImage) {
        const auto& st = load_.Document();
        const auto& s = AppSettings();
        paneState_.setTopRow(viewMode_.Type(), 1, st.VisibleRowCount());
        view().LineEditor.CaretToTop();
        const bool wanted = st.BinaryMode ? s.BCSelFirstDif && view().RowMaps.BinaryViewFilter == 0
                                          : s.TCSelFirstDif && view().RowMaps.TextViewFilter == 0;
        const bool loaded = st.FolderMode || (!st.FileNames[1].isEmpty() && !st.FileNames[2].isEmpty());
        // The flag is already known to be false here, so BB_DIFNEXTClick does not swallow this
        // call.
        if (wanted && loaded) BB_DIFNEXTClick(nullptr);
        peers_.panes.repaintPanes();
    }
    SkipFirstDifference = false;
}

void TNavigation::FirstDifference1Click(QObject*) { gotoFirstDifference(); }

void TNavigation::LastDifference1Click(QObject* sender) {
    // Moving the caret to the bottom makes the backward walk start from the last row.
    view().LineEditor.CaretToBottom();
    BB_DIFPREVClick(sender);
}

// ---- first visible row ----------------------------------------------------------

void TNavigation::gotoFirstLast(int row) {
    // A negative row, or the row already on top, changes nothing. Otherwise the selection is
    // cleared and the view scrolls back to the first column.
    if (row < 0 || row == paneState_.topRow(viewMode_.Type())) return;
    view().RowMaps.ClearSelection();
    paneState_.setTopRow(viewMode_.Type(), row, load_.Document().VisibleRowCount());
    hScrollBarScroll(nullptr, 1);
}

void TNavigation::scrollRowIntoView(int row) {
    // The page is the one the row will be seen on: a load jumps to its first
    // difference before the horizontal bar for its long lines is decided.
    if (viewMode_.Type() != vtImage) layout_.updateHScrollBar();
    const int top = paneState_.topRow(viewMode_.Type());
    const int count = load_.Document().VisibleRowCount();
    // When this equals the current top, the row is already on the page and nothing moves.
    int wanted = ScrollTopForRow(row, top, paneState_.rowsPerPage());
    // A row near the end shows on the last full page, not atop an empty pane.
    if (wanted != top) wanted = std::min(wanted, LastPageTop(count, paneState_.rowsPerPage()));
    if (wanted != top) paneState_.setTopRow(viewMode_.Type(), wanted, count);
}

void TNavigation::scrollToTop(int top) {
    // setTopRow may clamp, so the top it really set is compared with the old one; an unchanged top
    // does nothing.
    const int old = paneState_.topRow(viewMode_.Type());
    paneState_.setTopRow(viewMode_.Type(), top, load_.Document().VisibleRowCount());
    const int now = paneState_.topRow(viewMode_.Type());
    if (now == old) return;
    auto& ed = view().LineEditor;
    ed.HideEditCaret();
    {
        const QSignalBlocker quiet(controls_.vertical);
        // The bar is moved with its signals blocked, so OnScroll is not called again.
        controls_.vertical->setSliderPosition(now);
        controls_.vertical->setValue(now);
    }
    // Scrolls by the rows moved times the line height, which counts as at least 1. For example,
    // old 20, now 23 and 16 pixels per line give -48.
    peers_.panes.scrollPanes(1, 0, (old - now) * std::max(paneState_.LineHeight(), 1));
    ed.RefreshCaret();
}

// ---- longest line and go to -------------------------------------------------------

void TNavigation::gotoLongestLine() {
    const TEngineNavRows rows(view());
    // Every folder is opened so that the deepest rows exist. The first row one level below
    // FolderMaxDepth is taken, and when there is none nothing happens.
    if (viewMode_.Type() == vtFolder) {
        // The longest path ends in the deepest level the comparison reached.
        view().FolderRowMaps.OpenAllFolders();
        peers_.panes.updateRowRange();
        const int row = FirstRowAtDepth(rows, folderView().FolderMaxDepth() + 1);
        if (row < 0) return;
        auto& ed = view().LineEditor;
        scrollRowIntoView(row);
        ed.SetActiveSide(1);
        paneState_.setActivePane(viewMode_.Type(), 1);
        ed.PlaceCaret(1, row, 1);
        ed.SetSelection(0, row, 0, row);
        // The selection is set with shift held, anchored at the caret placed just above.
        peers_.text.applySelection(Qt::ShiftModifier, row);
        peers_.panes.repaintPanes();
        return;
    }
    // Views other than text and folder have no longest line.
    if (viewMode_.Type() != vtText) return;
    const TLineTarget target = LongestLine(rows);
    if (target.row < 0) return;
    // Line numbers count from 1, while gotoLine takes an index from 0.
    gotoLine(target.pane, rows.LineNumber(target.pane, target.row) - 1, 0);
}

void TNavigation::GotoLine1Click(QObject*) {
    auto& ed = view().LineEditor;
    const auto& st = load_.Document();
    auto& s = AppSettings();
    ed.HideEditCaret();
    const TEngineNavRows rows(view());
    // Indexed by pane, 1 and 2; slot 0 stays unused. In folder mode each pane's maximum is the row
    // count.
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
            // In binary views the maximum is the last row's address plus its byte count, so it
            // runs to the end of the data.
            maxima[pane] += view().RowMaps.BinaryRowByteCount(pane, row);
        } else if (const int fileLine = st.FileLineNumber(pane, view().RowMaps.RowIndex(row)); fileLine > 0) {
            // In text views the file line of the last numbered row is used when there is one, so
            // that rows of a wrapped line count once.
            maxima[pane] = fileLine;
        }
    }
    // The dialog is made once and reused at each later call.
    if (!gotoDialog_) {
        gotoDialog_ = new TfGotoLine(view(), &window_);
        gotoDialog_->setObjectName(QStringLiteral("TfGotoLine"));
        // Never placed yet: the first showing centres it below the file names.
        gotoDialog_->move(gotoDialog_->x(), -1);
    }
    const bool rightAllowed = st.FolderMode || !viewMode_.SinglePane();
    const int entered = gotoDialog_->Execute(layout_.defaultFormPos(gotoDialog_), maxima[1], rightAllowed, maxima[2]);
    // A negative entry means the dialog was cancelled.
    if (entered < 0) {
        layout_.refocusMain();
        return;
    }
    const int pane = gotoDialog_->SelectedSide();
    const int sign = pane == 2 ? -1 : 1;
    int column = 0;
    if (st.FolderMode) {
        s.TEGotoDL = sign * entered;
    } else if (gotoDialog_->AddressMode()) {
        const bool hex = gotoDialog_->RB_Hex->isChecked();
        // In address mode the typed text is read in hex or decimal as the radio button says, and
        // the offset becomes the column to seek.
        s.TEGotoBL = sign * gotoDialog_->eLineNo->text().toInt(nullptr, hex ? 16 : 10);
        column = int(gotoDialog_->AddressOffset());
    } else {
        s.TEGotoTL = sign * entered;
    }
    // The user counts the file's lines; rows of a long line count once.
    const bool textLines = !st.FolderMode && !st.BinaryMode;
    gotoLine(pane, (textLines ? st.LineNumberOfFileLine(pane, entered) : entered) - 1, column);
}

// Takes a line index from 0. A negative index only returns focus to the main window. A found row
// gets the scroll, the caret, a one-cell selection and the details; the window is activated
// whenever the index is not negative.
void TNavigation::gotoLine(int pane, int index, int column) {
    auto& ed = view().LineEditor;
    const auto& st = load_.Document();
    if (index < 0) {
        layout_.refocusMain();
        return;
    }
    ed.SetActiveSide(pane);
    paneState_.setActivePane(viewMode_.Type(), pane);
    view().RowMaps.ClearSelection();
    int row = -1, targetColumn = 1;
    if (st.FolderMode) {
        row = index;
    } else if (st.BinaryMode && AppSettings().BCOffsetAddr) {
        row = index;
        targetColumn = HexGroupColumn(view().RowMaps.RowText(pane, row), column, AppSettings().BCHEXBytes);
        if (targetColumn <= 0) row = -1;
    } else {
        row = RowOfLine(TEngineNavRows(view()), pane, index);
    }
    if (row >= 0) {
        scrollRowIntoView(row);
        ed.PlaceCaret(targetColumn, row, pane);
        ed.SetSelection(targetColumn, row, targetColumn, row);
        peers_.text.applySelection(st.FolderMode ? Qt::ControlModifier : Qt::NoModifier, row);
        repaint_.invalidatePanes(true);
        // Resetting the remembered row forces refreshDetails to redraw even for the same row.
        peers_.readouts.detailsRow = -1;
        peers_.readouts.refreshDetails(row);
    }
    windowControls_.FormActivate();
}

// ---- selection ----------------------------------------------------------------------

void TNavigation::refreshSelection() {
    // A mark on a side that lacks the entry would act on nothing.
    if (load_.Document().FolderMode) {
        auto& f = view().FolderRowMaps;
        // Visits every folder row on both sides and clears each mark whose side status is neither
        // 0 nor 6.
        for (int row = 0; row < f.FolderRowCount; ++row)
            for (int pane = 1; pane <= 2; ++pane)
                if (f.FolderRowSelectionKind(pane, row) != 0 && f.FolderRowStatus(pane, row) != 0 &&
                    f.FolderRowStatus(pane, row) != 6)
                    f.SetFolderRowSelected(pane, row, false);
    }
    // The image view recolours its panels: that comes with the image view.
    peers_.panes.repaintPanes();
}

// ---- scroll bars and wheel ----------------------------------------------------------

void TNavigation::OnScroll(QObject*, int action) {
    if (viewMode_.Type() == vtImage) return;
    TScrollStep step = TScrollStep::Other;
    // Actions other than these four steps and a drag become Other for ScrollStepTop.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: step = TScrollStep::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: step = TScrollStep::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: step = TScrollStep::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: step = TScrollStep::PageDown; break;
    case QAbstractSlider::SliderMove: step = TScrollStep::Track; break;
    default: break;
    }
    const int count = load_.Document().VisibleRowCount();
    const int old = paneState_.topRow(viewMode_.Type());
    const int top = ScrollStepTop(step, old, count, paneState_.rowsPerPage(), controls_.vertical->sliderPosition());
    // A page step sets the top row directly and invalidates the panes instead of scrolling them by
    // pixels.
    if (step == TScrollStep::PageUp || step == TScrollStep::PageDown) {
        if (top != old) {
            paneState_.setTopRow(viewMode_.Type(), top, count);
            repaint_.invalidatePanes(viewMode_.Type() != vtBinary);
        }
        const QSignalBlocker quiet(controls_.vertical);
        controls_.vertical->setSliderPosition(paneState_.topRow(viewMode_.Type()));
        return;
    }
    // Line steps, drags and other actions go through scrollToTop, which scrolls the panes by
    // pixels.
    scrollToTop(top);
    // Whatever the bar computed, it shows the row the view starts with.
    const QSignalBlocker quiet(controls_.vertical);
    controls_.vertical->setSliderPosition(paneState_.topRow(viewMode_.Type()));
}

void TNavigation::hScrollBarScroll(QObject*, int position) {
    // Guards against a nested call while this one is still running; the flag is cleared at the
    // end.
    if (hScrollBusy_) return;
    hScrollBusy_ = true;
    if (viewMode_.Type() == vtBinary) position = SnapHexPosition(position);
    if (viewMode_.Type() == vtImage) {
        // The bar runs to 1100, the zoom only to 1000 percent.
        position = std::clamp(position, 1, 1000);
    } else {
        // Columns start at 1 on the bar and at 0 in the editor, so position 1 shows column 0.
        position = std::max(position, 1);
        view().LineEditor.FirstVisibleColumn = position - 1;
    }
    {
        const QSignalBlocker quiet(controls_.horizontal);
        // The bar is capped at TEMaxColumns, while the editor keeps the uncapped column.
        const int shown = viewMode_.Type() == vtImage ? position : std::min(position, AppSettings().TEMaxColumns);
        controls_.horizontal->setSliderPosition(shown);
        controls_.horizontal->setValue(shown);
    }
    if (viewMode_.Type() != vtImage) {
        repaint_.invalidatePanes(viewMode_.Type() != vtBinary);
        view().LineEditor.RefreshCaret();
    } else {
        // A zoom failure is logged and not passed on, so the busy flag is still cleared.
        try {
            peers_.images.applyZoom(true, false);
            peers_.readouts.updateStatusBar();
        } catch (const std::exception& e) {
            access::FZLog(QStringLiteral("FM5: ") + QString::fromUtf8(e.what()));
        }
    }
    hScrollBusy_ = false;
}

bool TNavigation::FormMouseWheel(Qt::KeyboardModifiers, int wheelDelta) {
    if (viewMode_.Type() == vtImage) {
        // A tenth of the wheel step, scaled by the zoom, and never nothing.
        const int zoom = controls_.horizontal->value();
        // For example, a delta of 120 at 100 percent gives 12 and a zoom of 112. At 3 percent the
        // step rounds to 0 and becomes 1, since it is never nothing.
        int step = int(std::lround(wheelDelta / 10.0 * zoom / 100));
        if (step == 0 && wheelDelta != 0) step = wheelDelta > 0 ? 1 : -1;
        hScrollBarScroll(nullptr, std::clamp(zoom + step, 1, 1000));
        return true;
    }
    // Returning false leaves the wheel event unhandled here.
    if (viewMode_.Type() == vtFree || windowControls_.Busy() || peers_.folders.folderCompareRunning()) return false;
    // The text would stand beside a row that scrolled away.
    peers_.mouse.HoverText()->Hide();
    const int rows = wheelSteps_.Rows(wheelDelta);
    const int top =
        WheelTop(rows, paneState_.topRow(viewMode_.Type()), load_.Document().VisibleRowCount(),
                 paneState_.rowsPerPage());
    // A wheel turn that moves no rows reports the event as not handled.
    if (top == paneState_.topRow(viewMode_.Type())) return false;
    scrollToTop(top);
    return true;
}

}  // namespace tandex::ui
