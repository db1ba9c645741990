// Applying the layout geometry to the widgets, the pane font and colours.

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "cell_text.h"
#include "command_windows.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/compare/text_compare.h"
#include "flat_button.h"
#include "folder_view_seam.h"
#include "form_place.h"
#include "image_compare_wnd.h"
#include "jobs/compare_bin.h"
#include "main_window.h"
#include "print_seams.h"
#include "window_helpers.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

void place(QWidget* w, const QRect& r) { w->setGeometry(r); }

void place(TFlatButton2* b, const QRect& r) {
    b->move(r.topLeft());
    b->SetHeight(r.height());
}

}  // namespace

TLayoutInput TF_Main::layoutInput() const {
    const auto& s = config::AppSettings();
    TLayoutInput in;
    in.clientWidth = Client->width();
    in.clientHeight = Client->height();
    in.viewType = ViewType();
    in.singlePaneView = SinglePaneView();
    in.folderTreeActive = ViewType() == vtFolder && s.FCTreeView;
    in.lineNumbers = s.GSLineNr;
    in.showDiffBar = s.GSShowDiffBar;
    in.diffBarPixels = config::ScaleDpi(s.GSTNBarWidth);
    in.statusBar = s.GSStaDisp;
    in.detailPanel = s.GSDetailPanel;
    in.detailRuler = s.GSShowDPRuler;
    in.guiStyle = s.GSGUIStyle;
    in.textRuler = s.TCShowRuler;
    in.binaryRuler = s.BCShowRuler;
    in.fcTreeView = s.FCTreeView;
    in.fcShowSize = s.FCShowSize;
    in.fcShowDT = s.FCShowDT;
    in.fcShowAttr = s.FCShowAttr;
    in.fcHScroll = s.FCHScroll;
    in.hexBytes = s.BCHEXBytes;
    in.charWidth = charWidth_;
    in.lineHeight = lineHeight_;
    in.headRowHeight = headRowHeight_;
    // The numbers are drawn in the pane font.
    in.lineNumberTextWidth =
        QFontMetrics(PaneFont()).horizontalAdvance(QString(Rows().LineNumberWidth, QLatin1Char('8')));
    // The captions are drawn in the details panel's font (the pane font).
    in.detailCaptionWidth = P_ETit1->fontMetrics().horizontalAdvance(P_ETit1->text()) + config::Helpers().DpiPx10;
    in.dpiFactor = config::Helpers().DpiFactor;
    in.dpiPx2 = config::Helpers().DpiPx2;
    in.scale6 = config::ScaleDpi(6);
    in.splitOffset = splitOffset_;
    in.maxFolderDepth = folderView().FolderMaxDepth();
    in.midStripWidth = midStripWidth_;
    in.midStripHalf = midStripHalf_;
    in.vScrollBarWidth = vScrollBar->sizeHint().width();
    in.vScrollVisible = !vScrollBar->isHidden();
    // Only the folder tree shows the header, whose height is measured in a
    // bold font of its own that nothing else in the window needs.
    if (in.folderTreeActive) in.headerHeight = HC1->sizeHint().height();
    in.openButtonWidth = fbOpenFolderL->Width();
    in.saveButtonWidth = fbSaveFileL->Width();
    in.selectButtonWidth = fbLSelAll->Width();
    in.swapButtonWidth = fbSWAP->Width();
    if (ViewType() == vtBinary) {
        in.longestLeft = in.longestRight = s.BCHEXBytes * 4 + 1;
    } else if (ViewType() == vtText) {
        in.longestLeft = Document().LongestLine[1];
        in.longestRight = Document().LongestLine[2];
    }
    in.hScrollNeeded = hScrollNeeded_;
    return in;
}

void TF_Main::relayoutAfresh() {
    lastHeight_ = 1;
    hScrollNeeded_ = !hScrollNeeded_;
    refreshLayout();
}

void TF_Main::setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth) {
    geometry_ = g;
    lineHeight_ = lineHeight;
    charWidth_ = charWidth;
}

void TF_Main::arrangeLayout(int viewType) {
    // A report's pages hold the geometry until the report ends, which lays
    // the screen out again.
    if (print_.Printing()) return;
    const bool switched = viewType != ViewType();
    viewMode_.setType(viewType);
    const int oldLeftTextX = geometry_.leftTextX;
    if (started_) LockWindowRedraw(this);
    paneView_.forgetRulerScroll();
    geometry_ = tandex::ui::arrangeLayout(layoutInput());
    applyGeometry(geometry_);
    if (started_) UnlockWindowRedraw(this, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_NOERASE);
    if (oldLeftTextX != geometry_.leftTextX) Editor().RefreshCaret();
    // The status bar tells of the view now shown, also before it paints:
    // a load may run long before the window paints again.
    if (switched && started_) readouts_.updateStatusBar();
    ++layoutRuns_;
}

bool TF_Main::updateHScrollBar() {
    const bool needed = hScrollNeededFor(layoutInput(), geometry_);
    if (needed == hScrollNeeded_) return false;
    hScrollNeeded_ = needed;
    arrangeLayout(ViewType());
    return true;
}

namespace {

TFormPlaceSnapshot formPlaceSnapshot(const TF_Main& main, const QWidget* nameField, const QWidget* form) {
    TFormPlaceSnapshot s;
    s.mainFrame = main.frameGeometry();
    s.nameRowBottom = nameField->mapToGlobal(QPoint(0, nameField->height())).y();
    // Before its first showing a window's frame is not known yet; the main
    // window's frame is the best guess of what the window manager adds.
    const QSize mainFrameExtra = s.mainFrame.size() - main.geometry().size();
    s.formFrame = form->frameGeometry().size().expandedTo(form->size() + mainFrameExtra);
    if (const QScreen* screen = main.screen()) s.mainScreen = screen->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens()) s.screens << screen->availableGeometry();
    s.grip = config::ScaleDpi(20);
    return s;
}

}  // namespace

QPoint TF_Main::defaultFormPos(const QWidget* form) const {
    // A window is never placed while its top is below 0 and also while it
    // was neither moved nor shown: a fresh window's place is the screen's
    // corner, which nobody chose.
    const bool placed = form->y() >= 0 && (form->testAttribute(Qt::WA_Moved) || form->isVisible());
    return defaultFormPos(form, placed ? form->pos() : QPoint(0, -1));
}

QPoint TF_Main::defaultFormPos(const QWidget* form, QPoint remembered) const {
    const TFormPlaceSnapshot s = formPlaceSnapshot(*this, eFN1, form);
    return remembered.y() < 0 ? DefaultFormPlace(s) : ReachableFormPlace(remembered, s);
}

void TF_Main::applyGeometry(const TLayoutGeometry& g) {
    I_MLRuler->setVisible(g.rulerVisible);
    if (g.rulerVisible) place(I_MLRuler, g.ruler);
    for (int i = 0; i < 12; ++i) HC1->resizeSection(i, qMax(0, g.sectionWidths[size_t(i)]));
    const QString ln = g.lineNumberCaptions ? QStringLiteral("Ln#") : QString();
    HC1->model()->setHeaderData(0, Qt::Horizontal, ln);
    HC1->model()->setHeaderData(6, Qt::Horizontal, ln);
    HC1->setVisible(g.headerVisible);
    if (g.headerVisible) place(HC1, g.header);

    place(P_Head, g.head);
    for (auto [w, r] : {std::pair<QWidget*, QRect>{eFN1, g.eFN1}, {eFN2, g.eFN2}, {pAI1, g.pAI1}, {pAI2, g.pAI2},
                        {Bevel1, g.bevel1}, {Bevel2, g.bevel2}})
        place(w, r);
    pAI1->show();
    pAI2->show();
    for (auto [b, r] : {std::pair<TFlatButton2*, QRect>{fbOpenFolderL, g.fbOpenFolderL}, {fbSaveFileL, g.fbSaveFileL},
                        {fbLSelAll, g.fbLSelAll}, {fbLSelNew, g.fbLSelNew}, {fbSWAP, g.fbSWAP},
                        {fbOpenFolderR, g.fbOpenFolderR}, {fbSaveFileR, g.fbSaveFileR}, {fbRSelAll, g.fbRSelAll},
                        {fbRSelNew, g.fbRSelNew}})
        place(b, r);

    P_DiffBar->setVisible(g.diffBarVisible);
    if (g.diffBarVisible && P_DiffBar->geometry() != g.diffBar) {
        place(P_DiffBar, g.diffBar);
        overview_.markForRebuild();
    }
    place(vScrollBar, g.vScroll);
    hScrollBar->setVisible(g.hScrollVisible);
    place(hScrollBar, g.hScroll);
    // In the image view the bar is the zoom bar, with a range of its own.
    if (ViewType() != vtImage) {
        hScrollBar->setPageStep(g.hScrollPage);
        hScrollBar->setMaximum(g.hScrollMax);
    }
    place(P_MID, g.mid);
    paneView_.placeRowArea(g);
    placeImagePanels(false);

    P_StatusBar->setVisible(g.statusVisible);
    place(P_StatusBar, g.status);
    P_Feet->setVisible(g.feetVisible);
    if (g.feetVisible) {
        place(P_Feet, g.feet);
        I_DPRuler->setVisible(config::AppSettings().GSShowDPRuler);
        place(I_DPRuler, g.dpRuler);
        for (auto [w, r] : {std::pair<QWidget*, QRect>{P_ETit1, g.eTit1}, {P_ETit2, g.eTit2}, {eLine1, g.eLine1},
                            {eLine2, g.eLine2}, {hScrollBarDP, g.hScrollDP}})
            place(w, r);
        // The mode button is as wide as its longest caption in a small font,
        // so switching the mode never clips or moves it.
        QFont small = fbAlignDetails->Font();
        small.setPixelSize(std::max(1, int(std::lround(g.fbAlignDetails.height() / 1.8))));
        fbAlignDetails->SetFont(small);
        const QFontMetrics fm(small);
        int captionWidth = 0;
        for (const char* caption : {"Text", "Aligned text", "HEX", "Aligned HEX"})
            captionWidth = std::max(captionWidth, fm.horizontalAdvance(QLatin1String(caption)) + 6);
        fbAlignDetails->SetWidth(std::max(g.fbAlignDetails.width(), captionWidth));
        place(fbAlignDetails, g.fbAlignDetails);
    }
}

void TF_Main::placeImagePanels(bool /*force*/) {
    const TLayoutGeometry& g = geometry_;
    // A panel is placed only while it shows a picture; the folder view has none.
    if (!g.imagePanelsVisible) {
        P_LImage->hide();
        P_RImage->hide();
        return;
    }
    for (auto [panel, memo, r] : {std::tuple<QWidget*, QPlainTextEdit*, QRect>{P_LImage, M_LOpenErr, g.leftImage},
                                  {P_RImage, M_ROpenErr, g.rightImage}}) {
        if (panel->isHidden()) continue;
        panel->setGeometry(r);
        memo->setGeometry(0, 0, r.width(), r.height());
    }
}

void TF_Main::refreshLayout() {
    if (print_.Printing()) return;
    if (height() != lastHeight_) lastHeight_ = height();
    arrangeLayout(ViewType());
    placeImagePanels(false);
    menus_.rePosImgTitle();
    if (ViewType() == vtFolder || ViewType() == vtText || ViewType() == vtBinary) updateHScrollBar();
    showFileNames();
    if (started_) {
        // The details are laid out for the new width: fields and ruler anew.
        readouts_.Details().row = -1;
        readouts_.detailsRow = -1;
        readouts_.refreshDetails(Editor().GetCaretRow());
        if (config::AppSettings().GSShowDPRuler && !P_Feet->isHidden()) readouts_.drawDPRuler(false);
    }
    if (Tabs().TabBar().shrunk || Client->width() < Tabs().TabBar().totalWidth) Tabs().fitTabWidths();
    update();
}

bool TF_Main::event(QEvent* event) {
    // Every command sets the caption through setWindowTitle: it is kept,
    // and the title shows what the application title leaves of it.
    if (event->type() == QEvent::WindowTitleChange && !showingTitle_) {
        caption_ = windowTitle();
        showTitle();
    } else if (event->type() == AppTitleChangeEvent()) {
        showTitle();
        return true;
    }
    return QMainWindow::event(event);
}

void TF_Main::showTitle() {
    const QString app = AppTitle();
    const QString shown = app == QLatin1String(kProgramTitle) ? caption_ : app;
    if (windowTitle() == shown) return;
    showingTitle_ = true;
    setWindowTitle(shown);
    showingTitle_ = false;
}

void TF_Main::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The bar's scale is its height over the rows; a resize by less than a
    // row keeps the rows but not the height.
    overview_.markForRebuild();
    // A drag of the window border sends many resizes; the layout runs once,
    // 50 ms after the last.
    armTimer(tjLayout, 50);
}

void TF_Main::wheelEvent(QWheelEvent* event) {
    nav_.FormMouseWheel(event->modifiers(), event->angleDelta().y());
    event->accept();
}

void TF_Main::applyPaneFont() {
    const auto& s = config::AppSettings();
    const QFont pane = FontOfDesc(s.AFFont);
    const QFontMetrics fm(pane);
    charWidth_ = CellWidthOf(pane);
    lineHeight_ = qMax(1, fm.height());
    headRowHeight_ = QFontMetrics(font()).height() + config::ScaleDpi(5);
    paneView_.paneFontApplied(pane);
    // The details fields count columns in the pane font, and stand under the
    // details ruler, which counts whole-pixel cells.
    P_Feet->setFont(pane);
    for (QWidget* w : {static_cast<QWidget*>(eLine1), static_cast<QWidget*>(eLine2)})
        w->setFont(CellAlignedFont(pane, charWidth_));
    readouts_.Details().row = -1;
}

void TF_Main::applyColorScheme() {
    auto& s = config::AppSettings();
    const auto& set = s.ColorSets[size_t(qBound(0, s.COSetIdx, int(s.ColorSets.size()) - 1))];
    auto color = [](quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); };
    // The overview bar keeps its marks as drawn; they take the set's colours.
    overview_.markForRebuild();
    QPalette mid = P_MID->palette();
    mid.setColor(QPalette::Window, color(set[config::SplitterCol]));
    P_MID->setPalette(mid);
    ToolImages().buildToolbarImages();
    if (started_) Tabs().drawTabBar();  // the tabs take the set's tab colours
    readouts_.applyDetailsColors();
    invalidatePanes(true);
    if (started_) {
        // Whatever the view, the details lines and both rulers are drawn
        // anew in the set's colours: nothing else repaints them while the
        // caret stays where it is.
        readouts_.detailsRow = -1;
        readouts_.refreshDetails(Editor().GetCaretRow());
        if (s.GSShowDPRuler && !P_Feet->isHidden()) readouts_.drawDPRuler(false);
        readouts_.redrawPaneRuler();
    }
    help().ApplyTheme();
    folderView().ApplyTheme(config::FlatLook() != 0);
    commandWindows().ApplySettingsTheme();
    // One not shown yet takes its look when it first shows.
    if (TfImgCompare* images = images_.ExistingImgCompare(); images && images->Themed()) images->ApplyTheme();
}

// The colour dialog's choice takes effect as a start with the set would
// give it: in every window, not only in the main window.
void TF_Main::setColorScheme(int index) {
    auto& s = config::AppSettings();
    if (index < 0 || index >= int(s.ColorSets.size())) return;
    s.COSetIdx = index;
    applyColorScheme();
    update();
}

}  // namespace tandex::ui
