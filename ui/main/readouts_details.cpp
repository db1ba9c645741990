// The details panel below the panes and the two column rulers: the
// caret row of both panes in full, in the chosen mode, and the caret
// column marked on the rulers.

#include "image_view.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "view_mode.h"
#include "view_tabs.h"
#include "readouts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/local_names.h"
#include "config/sys_helpers.h"
#include "engine/editor.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "flat_button.h"

namespace tandex::ui {

namespace {

// Forwards the events of a details field to the read-outs' handlers.
class DetailsFieldEvents : public QObject {
public:
    // The filter is parented to the field, so Qt deletes it together with the field. The pane is 1
    // for the left field and 2 for the right one, and it is passed back on every click.
    DetailsFieldEvents(TReadouts* readouts, QTextEdit* field, int pane)
        : QObject(field), readouts_(readouts), field_(field), pane_(pane) {
        field->installEventFilter(this);
        // A QTextEdit gets its mouse events on its viewport rather than on itself, so both objects
        // are watched. Focus and key events are handled only when they come from the field itself.
        field->viewport()->installEventFilter(this);
    }

protected:
    // Every event goes on to the field unchanged (false), except a key press the read-outs report
    // as taken. That one is consumed, so the field never sees it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusOut:
            if (watched == field_) readouts_->eLine1Exit();
            break;
        case QEvent::MouseButtonPress:
            // A press schedules a ruler redraw, because the text cursor only moves after the
            // event. The release after it makes the clicked pane the active one.
            readouts_->eLine1MouseDown();
            break;
        case QEvent::MouseButtonRelease:
            readouts_->eLine1Click(pane_);
            break;
        case QEvent::KeyPress:
            if (watched == field_) {
                const auto* key = static_cast<QKeyEvent*>(event);
                return readouts_->eLine1KeyDown(field_, key->key(), key->modifiers());
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    TReadouts* readouts_;
    QTextEdit* field_;
    int pane_;
};

// The stored set index is clamped into the list of sets, so an index left over from a longer list
// falls back to the last set. The entry index is used as given.
quint32 colorOfSet(int entry) {
    const auto& s = config::AppSettings();
    const int index = qBound(0, s.COSetIdx, int(s.ColorSets.size()) - 1);
    return s.ColorSets[size_t(index)][size_t(entry)];
}

// One formatting call per run of equal classes; the caret's run gets its
// background.
void fillField(QTextEdit* field, const TDetailsResult& r, int side, int visible, const TDetailsColors& colors) {
    // The result holds both panes, and the field number is one-based. Side 0 asks for pane 1's
    // text, cut to the visible column count.
    const QString text = detailsFieldText(r, side + 1, visible);
    field->setPlainText(text);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, colors.background);
    pal.setColor(QPalette::Text, colors.textOn(dcEqual, false));
    field->setPalette(pal);
    const auto& classes = r.classes[size_t(side)];
    // The class list covers the whole line, while the text starts at the scroll offset, which is
    // one-based. With offset 5, character k takes its class from classes[4 + k].
    const int first = r.scrollOffset - 1;
    QTextCursor cursor(field->document());
    // One edit: the field lays its line out once at the end, not once for
    // every run of a class (and every move of the cursor between them).
    cursor.beginEditBlock();
    for (int k = 0; k < text.size();) {
        // The run grows while the neighbouring classes are equal, so a line of uniform class gets
        // one format call.
        const quint8 cls = classes[size_t(first + k)];
        int end = k + 1;
        while (end < text.size() && classes[size_t(first + end)] == cls) ++end;
        QTextCharFormat format;
        // The low four bits pick the colour class. The caret bit marks the run under the caret,
        // which also gets its own background.
        format.setForeground(colors.textOn(cls & 15, (cls & kDetailsCaretBit) != 0));
        if (cls & kDetailsCaretBit) format.setBackground(colors.caretBackground(cls & 15));
        cursor.setPosition(k);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
        k = end;
    }
    cursor.endEditBlock();
    // The field's cursor goes back to the start, so no selection or scrolled view is left over
    // from an earlier line.
    QTextCursor start(field->document());
    field->setTextCursor(start);
}

// Puts a field's selection on the clipboard as the text it stands for.
void copyFieldSelection(const QTextEdit* field) {
    const QTextCursor c = field->textCursor();
    // Nothing is copied when the field has no selection. The selected text goes through
    // detailsCopyText before it reaches the clipboard.
    if (c.hasSelection()) QApplication::clipboard()->setText(detailsCopyText(c.selectedText()));
}

}  // namespace

// Call this once, after the window has made the controls. It wires the two fields, the scroll bar,
// the mode button and the popup menu, then applies the colour set. The applied colours also
// refresh the button and the details lines.
void TReadouts::createDetailsPanel(const TDetailsControls& controls) {
    dc_ = controls;
    dc_.P_ETit1->setText(QStringLiteral("L-Pane:"));
    dc_.P_ETit2->setText(QStringLiteral("R-Pane:"));
    // The popup's items are brought up to date for the current view and selection right before it
    // opens.
    auto popupOn = [this](QWidget* w) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(w, &QWidget::customContextMenuRequested, &window_, [this, w](const QPoint& at) {
            pmDetailsPanelPopup(pmDetailsPanel);
            pmDetailsPanel->exec(w->mapToGlobal(at));
        });
    };
    popupOn(dc_.P_Feet);
    int pane = 1;
    for (QTextEdit* e : {dc_.eLine1, dc_.eLine2}) {
        e->setReadOnly(true);
        e->setLineWrapMode(QTextEdit::NoWrap);
        e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        e->setFrameStyle(QFrame::NoFrame);
        e->setAcceptRichText(false);
        e->setUndoRedoEnabled(false);
        e->document()->setDocumentMargin(0);
        e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        popupOn(e);
        // The first field gets pane 1 and the second pane 2.
        new DetailsFieldEvents(this, e, pane++);
    }
    // The bar's value is zero-based while the scroll offset is one-based. The maximum and page
    // step are set with each line shown.
    dc_.hScrollBarDP->setMinimum(0);
    QObject::connect(dc_.hScrollBarDP, &QScrollBar::valueChanged, &window_, [this](int position) { hScrollBarDPScroll(position); });
    dc_.fbAlignDetails->OnClick = [this](QObject* sender) { fbSyncDetailsClick(sender); };

    pmDetailsPanel = new QMenu(&window_);
    pmDetailsPanel->setObjectName(QStringLiteral("pmDetailsPanel"));
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = pmDetailsPanel->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    miCopy = item("miCopy", QStringLiteral("Copy"));
    QObject::connect(miCopy, &QAction::triggered, &window_, [this] { copyDetailsSelection(miCopy); });
    pmDetailsPanel->addSeparator();
    miShowAlignText = item("miShowAlignText", QStringLiteral("Aligned text"));
    miShowHEX = item("miShowHEX", QStringLiteral("HEX"));
    miShowAlignedHEX = item("miShowAlignedHEX", QStringLiteral("Aligned HEX"));
    // All three items route through the same handler as the mode button. The handler then sets
    // every item's check from the resulting mode, so only the item showing the mode stays checked.
    for (QAction* a : {miShowAlignText, miShowHEX, miShowAlignedHEX}) {
        a->setCheckable(true);
        QObject::connect(a, &QAction::triggered, &window_, [this, a] { fbSyncDetailsClick(a); });
    }
    pmDetailsPanel->addSeparator();
    miDetailsVisibleWS = item("miVisibleWS", QStringLiteral("Visible withe spaces"));
    miDetailsShowRuler = item("miShowRuler", QStringLiteral("Show ruler"));
    for (QAction* a : {miDetailsVisibleWS, miDetailsShowRuler}) a->setCheckable(true);
    QObject::connect(miDetailsVisibleWS, &QAction::triggered, &window_, [this] { miVisibleWSClick(miDetailsVisibleWS); });
    QObject::connect(miDetailsShowRuler, &QAction::triggered, &window_, [this] { miShowRulerClick(miDetailsShowRuler); });
    // The two toggles start from the stored settings. Their handlers flip the setting and then
    // mirror it back onto the check.
    miDetailsVisibleWS->setChecked(config::AppSettings().GSVWSDetail);
    miDetailsShowRuler->setChecked(config::AppSettings().GSShowDPRuler);
    // It also resets the details state and redraws the button, which fills the lines for the caret
    // row if the button is enabled.
    applyDetailsColors();
}

// ---- the fields ---------------------------------------------------------------

void TReadouts::refreshReadouts() {
    // Another tab, a new run, or rows opened and closed under the caret show
    // other rows under the same row numbers: every read-out is taken afresh
    // from the view shown, none may keep what the previous one showed.
    detailsRow = -1;
    // detailsRow was just cleared, so refreshDetails fills the lines even when the caret row
    // number is unchanged.
    refreshDetails(shown_.Editor().GetCaretRow());
    controls_.showFileNames();
    updateStatusBar();
}

void TReadouts::refreshDetails(int row) {
    const auto& s = config::AppSettings();
    // Only the text, binary and folder views have a details line. It also needs the panel switched
    // on and both panes showing.
    const bool caretView = mode_.Type() == vtText || mode_.Type() == vtBinary;
    if (s.GSDetailPanel && (caretView || mode_.Type() == vtFolder) && !mode_.SinglePane()) {
        // While painting is locked, nothing is filled and detailsRow keeps its old value, so a
        // later call can fill the row. A row already shown is skipped.
        if (repaint_.PaintLock() > 0 || row < 0 || row == detailsRow) return;
        detailsRow = row;
        showDetailsLine(row);
        return;
    }
    // With no details line for the view, both fields are emptied. Clearing detailsRow makes the
    // next qualifying call fill them again.
    detailsRow = -1;
    dc_.eLine1->clear();
    dc_.eLine2->clear();
}

void TReadouts::showDetailsLine(int row) {
    const auto& s = config::AppSettings();
    const auto& st = shown_.Document();
    // The input is gathered from both panes' row stores, then replaced or emptied for views other
    // than text and binary.
    TDetailsInput in;
    in.binaryView = mode_.Type() == vtBinary;
    for (int pane = 1; pane <= 2; ++pane) {
        TDetailsSide& side = in.side[size_t(pane - 1)];
        side.text = shown_.Rows().RowText(pane, row);
        side.gap = shown_.Rows().IsGapLine(pane, row);
        side.kind = st.FileKinds[size_t(pane)] & 0x7F;
        side.lineBreak = st.LineEndings[size_t(pane)];
        if (in.binaryView) side.numberText = shown_.Rows().RowNumberText(pane, row);
    }
    // Per-character flags are copied only in the text view, and only when the row carries any.
    if (!in.binaryView && shown_.Rows().RowHasCharFlags(row))
        for (int pane = 1; pane <= 2; ++pane)
            if (const auto* flags = shown_.Rows().RowCharFlags(pane, row)) in.side[size_t(pane - 1)].flags.assign(flags->begin(), flags->end());
    in.mode = s.GSDetailView;
    in.activePane = paneState_.getActivePane(mode_.Type());
    in.caretColumn = shown_.Editor().GetCaretColumn();
    in.visibleBlanks = s.GSVWSDetail;
    in.maxColumns = s.TEMaxColumns;
    in.hexBytes = s.BCHEXBytes;
    // In the folder view each side shows only the row's entry name, joined to its pane's root and
    // shown as a local name.
    if (mode_.Type() == vtFolder) {
        in.side = {};
        in.folderView = true;
        for (int pane = 1; pane <= 2; ++pane)
            in.side[size_t(pane - 1)].text = config::LocalNameShown(
                st.RootedPath(pane, shown_.Rows().RowCopyText(pane, row)));
    } else if (mode_.Type() != vtText && mode_.Type() != vtBinary) {
        // Views without a details line get empty sides.
        in.side = {};
    }
    showDetails(in, row);
}

void TReadouts::showDetails(TDetailsInput in, int row) {
    // Painting is held off while both fields and the ruler change, then done in one update at the
    // end.
    dc_.P_Feet->setUpdatesEnabled(false);
    // -2 (mode change) and -3 (scroll or visible blanks) keep the horizontal scroll. Any other row
    // starts again at column 1 with the bar at 0. The blocker keeps valueChanged from calling back
    // into hScrollBarDPScroll.
    if (details_.row != -2 && details_.row != -3) {
        details_.scrollOffset = 1;
        const QSignalBlocker block(dc_.hScrollBarDP);
        dc_.hScrollBarDP->setValue(0);
    }
    // The number of whole characters that fit in the field, at least 1. For example, 400 pixels at
    // 8 per character gives 50.
    const int visible = qMax(1, dc_.eLine1->width() / qMax(1, paneState_.CharWidth()));
    dc_.hScrollBarDP->setPageStep(visible);
    in.detailsRow = details_.row;
    in.scrollOffset = details_.scrollOffset;
    in.visibleColumns = visible;
    // buildDetailsLine may change the scroll offset, for example to bring the caret into view. The
    // stored offset follows its result.
    details_.shown = buildDetailsLine(in);
    details_.hexFlag = details_.shown.hexShown;
    details_.scrollOffset = details_.shown.scrollOffset;
    // The active pane's field is filled first, then the other one.
    const int active = in.activePane == 2 ? 1 : 0;
    QTextEdit* fields[] = {dc_.eLine1, dc_.eLine2};
    fillField(fields[active], details_.shown, active, visible, details_.colors);
    fillField(fields[1 - active], details_.shown, 1 - active, visible, details_.colors);
    {
        const QSignalBlocker block(dc_.hScrollBarDP);
        // Text lines get two extra columns of room. With longest 120 and 50 visible, the maximum
        // is 72. A line shorter than the field gives maximum 0.
        const int longest = in.folderView ? details_.shown.longest : details_.shown.longest + 2;
        dc_.hScrollBarDP->setMaximum(qMax(longest, visible) - visible);
    }
    // details_.row now holds the real row again, which ends any -2 or -3 request.
    details_.row = row;
    // A new layout leaves the ruler's picture at its old size.
    if (details_.scrollOffset != details_.rulerOffset || dc_.I_DPRuler->pixmap().size() != dc_.I_DPRuler->size()) {
        const QSignalBlocker block(dc_.hScrollBarDP);
        // The bar is moved to the offset the line settled on, and the ruler is redrawn for it
        // unmarked.
        dc_.hScrollBarDP->setValue(details_.scrollOffset - 1);
        if (config::AppSettings().GSShowDPRuler) drawDPRuler(false);
    }
    dc_.P_Feet->setUpdatesEnabled(true);
    dc_.P_Feet->update();
}

void TReadouts::hScrollBarDPScroll(int position) {
    // The bar is zero-based and the offset one-based: position 0 is column 1. A value that already
    // matches the offset, as set in showDetails, does nothing.
    if (position + 1 == details_.scrollOffset) return;
    details_.scrollOffset = position + 1;
    // -3 makes showDetails keep this new offset instead of resetting it to column 1.
    details_.row = -3;
    showDetailsLine(shown_.Editor().GetCaretRow());
    // The fields are repainted at once so the line follows the bar while it is dragged.
    dc_.eLine1->repaint();
    dc_.eLine2->repaint();
}

// ---- the mode button and the popup ----------------------------------------------

void TReadouts::fbSyncDetailsClick(QObject* sender) {
    auto& mode = config::AppSettings().GSDetailView;
    const QAction* items[] = {miShowAlignText, miShowHEX, miShowAlignedHEX};
    const auto* hit = std::find(std::begin(items), std::end(items), sender);
    if (hit != std::end(items)) {
        // The items map to modes 1, 2 and 3 in menu order.
        const int itemMode = int(hit - std::begin(items)) + 1;
        // The item was checked before the click when it showed the mode.
        mode = mode == itemMode ? 0 : itemMode;
    } else {
        // The button and any other sender cycle 0 → 1 → 2 → 3 → 0. A stored value out of range is
        // first clamped, so 7 becomes 3 and then 0.
        mode = (qBound(0, mode, 3) + 1) % 4;
    }
    updateDetailsButton();
    // The focus goes back to the window, so keys reach the panes and not the button or a field.
    window_.setFocus();
}

void TReadouts::updateDetailsButton() {
    static const char* const captions[] = {"Text", "Aligned text", "HEX", "Aligned HEX"};
    // Each mode's hint names the mode a click leads to, following the cycle in fbSyncDetailsClick.
    static const char* const hints[] = {" Click to show aligned text ", " Click to show as HEX ",
                                        " Click to show as aligned HEX ", " Click to show text "};
    const int mode = qBound(0, config::AppSettings().GSDetailView, 3);
    // The button's enabled state decides both the pointer cursor and whether the line is rebuilt.
    const bool enabled = dc_.fbAlignDetails->Enabled();
    // Enabled or not, the button wears the set's tab colours and its mode's
    // caption; a disabled one is drawn faded from them, as in a window that
    // started in the folder or binary view.
    QPalette pal = dc_.fbAlignDetails->palette();
    pal.setColor(QPalette::WindowText, colorOfBgr(colorOfSet(config::TabActTxtCol)));
    dc_.fbAlignDetails->setPalette(pal);
    dc_.fbAlignDetails->SetBgColorFlat(colorOfSet(config::TabActCol));
    dc_.fbAlignDetails->SetCaption(QString::fromLatin1(captions[mode]));
    dc_.fbAlignDetails->setToolTip(QString::fromLatin1(hints[mode]));
    if (enabled)
        dc_.fbAlignDetails->setCursor(Qt::PointingHandCursor);
    else
        dc_.fbAlignDetails->unsetCursor();
    miShowAlignText->setChecked(mode == dmAlignedText);
    miShowHEX->setChecked(mode == dmHex);
    miShowAlignedHEX->setChecked(mode == dmAlignedHex);
    dc_.fbAlignDetails->update();
    // -2 keeps the horizontal scroll when the line is rebuilt in the new mode.
    details_.row = -2;
    if (enabled) showDetailsLine(shown_.Editor().GetCaretRow());
}

void TReadouts::pmDetailsPanelPopup(QObject*) {
    // Copy is offered when either field has a selection, even without focus, since opening the
    // popup takes the focus away.
    miCopy->setEnabled(dc_.eLine1->textCursor().hasSelection() || dc_.eLine2->textCursor().hasSelection());
    miDetailsVisibleWS->setVisible(mode_.Type() != vtFolder);
    // The mode items are shown only in the text view.
    for (QAction* a : {miShowAlignText, miShowHEX, miShowAlignedHEX}) a->setVisible(mode_.Type() == vtText);
    if (mode_.Type() != vtFolder)
        miDetailsVisibleWS->setEnabled(config::AppSettings().GSDetailView < 2 || mode_.Type() == vtBinary);
}

void TReadouts::miShowRulerClick(QObject*) {
    auto& s = config::AppSettings();
    s.GSShowDPRuler = !s.GSShowDPRuler;
    miDetailsShowRuler->setChecked(s.GSShowDPRuler);
    // Force the layout to run again, scroll bar decision included.
    layout_.relayoutAfresh();
    // The ruler is drawn after the relayout, so its picture has the label's new size.
    if (s.GSShowDPRuler) drawDPRuler(false);
}

void TReadouts::miVisibleWSClick(QObject*) {
    auto& s = config::AppSettings();
    s.GSVWSDetail = !s.GSVWSDetail;
    miDetailsVisibleWS->setChecked(s.GSVWSDetail);
    // The line is rebuilt with the same scroll offset, now with the blanks shown or hidden.
    details_.row = -3;
    showDetailsLine(shown_.Editor().GetCaretRow());
}

void TReadouts::applyDetailsColors() {
    // A new colour set invalidates everything drawn in the old colours. Row -1 resets the scroll,
    // and the ruler fields make both rulers redraw in full.
    details_.colors = detailsColorsOfSet(config::AppSettings().COSetIdx);
    details_.row = -1;
    details_.rulerOffset = 0;
    details_.rulerPane = 0;
    details_.rulerCaretColumn = -1;
    // The two pane titles take the details background and the plain text colour.
    for (QWidget* w : {static_cast<QWidget*>(dc_.P_ETit1), static_cast<QWidget*>(dc_.P_ETit2)}) {
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, details_.colors.background);
        pal.setColor(QPalette::WindowText, details_.colors.textOn(dcEqual, false));
        w->setPalette(pal);
    }
    updateDetailsButton();
}

// ---- copy and the fields' events ------------------------------------------------

bool TReadouts::copyDetailsSelection(QObject* sender) {
    // A field with the focus wins. Otherwise the popup's Copy falls back to the first field with a
    // selection, and then to the second.
    QTextEdit* field = dc_.eLine1->hasFocus() ? dc_.eLine1 : dc_.eLine2->hasFocus() ? dc_.eLine2 : nullptr;
    // The popup took the focus: its Copy means the field with a selection.
    if (!field && sender == miCopy)
        field = dc_.eLine1->textCursor().hasSelection() ? dc_.eLine1 : dc_.eLine2;
    // False leaves the copy to the caller's other branches.
    if (!field) return false;
    copyFieldSelection(field);
    return true;
}

void TReadouts::eLine1Click(int pane) {
    // The editor acts on its own active side: typing, undo and copy must
    // go to the pane the user clicked, as after a click in the panes.
    paneState_.setActivePane(mode_.Type(), pane);
    // The editor's own active side is moved as well as the pane state, so the two cannot disagree.
    shown_.Editor().SetActiveSide(pane);
}

// Leaving a field redraws the details ruler without a marker.
void TReadouts::eLine1Exit() { drawDPRuler(false); }

void TReadouts::eLine1MouseDown() { scheduleDetailsRuler(); }

bool TReadouts::eLine1KeyDown(QTextEdit* field, int key, Qt::KeyboardModifiers shift) {
    QTextEdit* other = field == dc_.eLine1 ? dc_.eLine2 : dc_.eLine1;
    // Up and Down move the focus between the two fields instead of moving the cursor.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        other->setFocus();
        scheduleDetailsRuler();
        return true;
    }
    // Ctrl+C copies this field's selection, not the other field's.
    if (key == Qt::Key_C && (shift & Qt::ControlModifier)) {
        // The copy is marked as handled even with no selection, so the field's own copy does not
        // run.
        copyFieldSelection(field);
        return true;
    }
    // Other keys go on to the field, and the ruler follows the moved cursor once the paint timer
    // fires.
    scheduleDetailsRuler();
    return false;
}

void TReadouts::scheduleDetailsRuler() {
    // The field moves its cursor after the event: the ruler follows a
    // moment later, through the paint timer's ruler job.
    if (!peers_.panes.paintTimer->isActive()) peers_.panes.paintTimer->start();
}

// ---- the rulers ---------------------------------------------------------------

void TReadouts::drawDPRuler(bool marked) {
    const auto& s = config::AppSettings();
    // The offset is recorded before the size check, so showDetails sees this offset as drawn.
    details_.rulerOffset = details_.scrollOffset;
    // A label with no size yet, as before the first layout, gets no picture.
    if (dc_.I_DPRuler->width() <= 0 || dc_.I_DPRuler->height() <= 0) return;
    QImage image(dc_.I_DPRuler->size(), QImage::Format_RGB32);
    image.fill(colorOfBgr(colorOfSet(config::RulerBgCol)));
    TRulerSpec r;
    r.width = image.width();
    r.height = image.height();
    r.charWidth = paneState_.CharWidth();
    r.firstColumn = details_.scrollOffset;
    // The ruler spans as many columns as fit in the field, starting at the scroll offset.
    r.lastColumn = details_.scrollOffset + dc_.eLine1->width() / qMax(1, paneState_.CharWidth());
    r.numberLimitX = dc_.eLine1->x() + 10;
    r.startX = dc_.eLine1->x() - 2;
    r.lineNumbers = s.GSLineNr;
    r.flat = config::FlatLook() != 0;
    r.font = dc_.P_Feet->font();
    r.textColor = colorOfBgr(colorOfSet(config::RulerTxtCol));
    // A focused field marks its cursor's column: position 3 at offset 10 marks column 13. Without
    // a focused field, the editor's caret column is marked.
    if (marked) {
        if (dc_.eLine1->hasFocus())
            r.markedColumn = dc_.eLine1->textCursor().position() + details_.scrollOffset;
        else if (dc_.eLine2->hasFocus())
            r.markedColumn = dc_.eLine2->textCursor().position() + details_.scrollOffset;
        else
            r.markedColumn = shown_.Editor().GetCaretColumn();
    }
    QPainter p(&image);
    drawRuler(p, r);
    p.end();
    dc_.I_DPRuler->setPixmap(QPixmap::fromImage(image));
}

void TReadouts::redrawPaneRuler() {
    // A picture of another size starts both halves anew.
    details_.paneRuler = QImage();
    // The empty picture fails the size check in drawRulerMarker, forcing a new one with both
    // halves. -1 defeats its early return.
    details_.rulerCaretColumn = -1;
    drawRulerMarker(paneState_.getActivePane(mode_.Type()));
}

void TReadouts::drawRulerMarker(int pane) {
    const int caret = shown_.Editor().GetCaretColumn();
    // Nothing is drawn when neither the caret column nor the active pane changed.
    if (caret == details_.rulerCaretColumn && pane == details_.rulerPane) return;
    details_.rulerCaretColumn = caret;
    const QSize size = dc_.I_MLRuler->size();
    if (size.width() <= 0 || size.height() <= 0) return;
    // A new picture starts blank, and rulerPane 0 has both halves drawn below.
    if (details_.paneRuler.size() != size) {
        details_.paneRuler = QImage(size, QImage::Format_RGB32);
        details_.paneRuler.fill(colorOfBgr(colorOfSet(config::RulerBgCol)));
        details_.rulerPane = 0;
    }
    const auto& g = paneState_.Geometry();
    auto drawHalf = [&](int half, bool marked) {
        // Each pane's half reaches to where the other pane's text starts,
        // so both cover their own columns wherever the splitter stands.
        const int textX = half == 1 ? g.leftTextX : g.rightTextX;
        // The right half starts at the right pane's text. The left half ends there too, unless
        // only one pane shows.
        const int left = half == 1 ? 0 : g.rightTextX;
        const int right = half == 1 && !mode_.SinglePane() ? g.rightTextX : size.width();
        QPainter p(&details_.paneRuler);
        p.setClipRect(left, 0, right - left, size.height());
        p.fillRect(left, 0, right - left, size.height(), colorOfBgr(colorOfSet(config::RulerBgCol)));
        TRulerSpec r;
        r.width = right;
        r.height = size.height() - 2;
        r.charWidth = paneState_.CharWidth();
        // The panes' horizontal scroll value is taken as the first column, at least 1.
        r.firstColumn = std::max(1, dc_.hScrollBar->value());  // the painter's first column
        // The last column is two less than first plus the pane's visible columns. With first 1 and
        // 80 visible, it is 79.
        r.lastColumn = r.firstColumn + (half == 1 ? g.visibleColsLeft : g.visibleColsRight) - 2;
        r.numberLimitX = textX;
        r.startX = textX - 2;
        r.lineNumbers = config::AppSettings().GSLineNr;
        r.flat = config::FlatLook() != 0;
        r.font = dc_.P_Feet->font();
        r.textColor = colorOfBgr(colorOfSet(config::RulerTxtCol));
        // 0 marks no column.
        r.markedColumn = marked ? caret : 0;
        drawRuler(p, r);
    };
    // On a fresh picture, the inactive half is drawn unmarked first (skipped for a single pane).
    // The active half is drawn marked below.
    if (details_.rulerPane == 0) {
        if (!mode_.SinglePane()) drawHalf(pane == 1 ? 2 : 1, false);
    } else {
        // The half drawn last is redrawn: marked at the new caret if it is still active, unmarked
        // if the active pane moved. For example, with rulerPane 1 and pane 2, half 1 loses its
        // marker and half 2 gets it next.
        drawHalf(details_.rulerPane, details_.rulerPane == pane);
    }
    if (details_.rulerPane != pane) {
        details_.rulerPane = pane;
        drawHalf(pane, true);
    }
    dc_.I_MLRuler->setPixmap(QPixmap::fromImage(details_.paneRuler));
}

}  // namespace tandex::ui
