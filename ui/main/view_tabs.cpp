// The tab bar and its four tab panels, the copy of the shown comparison
// into its tab slot and back, switching between the views, and the tab
// clicks and closes.

#include "view_tabs.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "flat_button.h"
#include "image_pane.h"
#include "folder_view_seam.h"
#include "form_layout.h"
#include "image_pane.h"
#include "image_view.h"
#include "readouts.h"
#include "tool_images.h"
#include "view_mode.h"
#include "window_helpers.h"

namespace tandex::ui {

namespace {

// Unpacks a colour with red in the low byte, green in the next and blue in the third, ignoring the
// top byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor colorOf(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// COSetIdx is clamped into the list of sets, so an index of 7 with three sets reads set 2 and a
// negative index reads set 0.
quint32 setColor(int index) {
    const auto& s = config::AppSettings();
    const int set = qBound(0, s.COSetIdx, int(s.ColorSets.size()) - 1);
    return s.ColorSets[size_t(set)][size_t(index)];
}

// The palette's Window colour is painted only with autoFillBackground on, so both are set
// together.
void fill(QWidget* w, const QColor& color) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
}

// The widget under the menus and toolbar: the tab bar on top, the
// comparison area below it. Neither uses a Qt layout: the bar's height
// follows the pane font and the area below is placed by the window's own
// layout code.
class TTabHost : public QWidget {
public:
    using QWidget::QWidget;
    QWidget* bar = nullptr;
    QWidget* client = nullptr;

    // The bar keeps its height and takes the full width, and the client gets the rest, never a
    // negative height. With the host 100 high and the bar 30, the client sits at y 30 and is 70
    // high; with the host 20 high, the client is 0 high.
    void place() {
        const int h = bar ? bar->height() : 0;
        if (bar) bar->setGeometry(0, 0, width(), h);
        if (client) client->setGeometry(0, h, width(), qMax(0, height() - h));
    }

protected:
    // No Qt layout places the parts, so every resize re-places them.
    void resizeEvent(QResizeEvent*) override { place(); }
};

// A tab panel: a click on it, its icon or its label shows the tab.
class TTabPanel : public QFrame {
public:
    using QFrame::QFrame;
    // Receives the panel itself, whose Tag gives the slot.
    std::function<void(QObject*)> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick) onClick(this);
    }
};

}  // namespace

// Builds the host, moves the client into it and makes four panels, each with an icon, a label, a
// separator and a close button. Every one of these widgets carries the panel's number in Tag, so a
// handler finds the slot from whichever widget sent the event. The panels start hidden, and
// drawTabBar decides which of them show and where.
QWidget* TViewTabs::createTabBar(QWidget* client) {
    auto* host = new TTabHost(&window_);
    host->setObjectName(QStringLiteral("P_Body"));
    client->setParent(host);
    client_ = client;
    P_TabControl = new QWidget(host);
    P_TabControl->setObjectName(QStringLiteral("P_TabControl"));
    host->bar = P_TabControl;
    host->client = client;
    for (int n = 0; n < 4; ++n) {
        const QString num = QString::number(n);
        auto* panel = new TTabPanel(P_TabControl);
        panel->setObjectName(QStringLiteral("P_TAB") + num);
        panel->setProperty("Tag", n);
        panel->onClick = [this](QObject* sender) { P_TAB0Click(sender); };
        P_TAB[size_t(n)] = panel;
        I_TabIcon[size_t(n)] = new QLabel(panel);
        I_TabIcon[size_t(n)]->setObjectName(QStringLiteral("I_Tab%1Icon").arg(n));
        L_Tab[size_t(n)] = new QLabel(panel);
        L_Tab[size_t(n)]->setObjectName(QStringLiteral("L_Tab") + num);
        BE_TAB[size_t(n)] = new QFrame(panel);
        BE_TAB[size_t(n)]->setObjectName(QStringLiteral("BE_TAB") + num);
        BE_TAB[size_t(n)]->setFrameShape(QFrame::VLine);
        BE_TAB[size_t(n)]->setFrameShadow(QFrame::Sunken);
        auto* close = new TFlatButton2(panel);
        close->setObjectName(QStringLiteral("B_CloseTab") + num);
        // The close button takes its picture, picture 0 of the 10-pixel list, from the shared
        // lists through toolImages_.
        close->LoadBMPFunc = [this](int size, int index, QImage& bitmap) {
            return toolImages_.loadBMPFunc(size, index, bitmap);
        };
        close->SetListID(10);
        close->SetImageID(0);
        close->SetCaption(QStringLiteral("x"));
        close->SetWidth(config::ScaleDpi(13));
        close->SetHeight(config::ScaleDpi(13));
        close->setProperty("Tag", n);
        close->OnClick = [this](QObject* sender) { fbCloseTabClick(sender); };
        B_CloseTab[size_t(n)] = close;
        for (QWidget* w : {static_cast<QWidget*>(I_TabIcon[size_t(n)]), static_cast<QWidget*>(L_Tab[size_t(n)]),
                           static_cast<QWidget*>(BE_TAB[size_t(n)]), static_cast<QWidget*>(close)})
            w->setProperty("Tag", n);
        panel->hide();
    }
    // Ctrl+F4 closes the shown tab.
    auto* closeKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F4")), &window_);
    // A null sender tells fbCloseTabClick to close the current tab instead of one picked by Tag.
    QObject::connect(closeKey, &QShortcut::activated, &window_, [this] { fbCloseTabClick(nullptr); });
    return host;
}

// Gathers each slot's state, the font sizes and the scaled constants into a TTabBarInput.
// layoutTabBar computes every tab's geometry, colours and captions from it, and the result is
// applied to the widgets and kept in tabBar_. Nothing is drawn before createTabBar has run.
void TViewTabs::drawTabBar() {
    if (!P_TabControl) return;
    const auto& s = config::AppSettings();
    const auto& tabs = engine::fccTabs();
    const auto& stores = shown_.Document();
    // If ScaleDpi returns its argument, a line height of 15 gives max(23, 25) = 25 and a line
    // height of 20 gives 28, each plus DpiPx5.
    P_TabControl->setFixedHeight(qMax(config::ScaleDpi(8) + paneState_.LineHeight(), config::ScaleDpi(25)) +
                                 config::Helpers().DpiPx5);
    // Fixing the bar's height does not resize the host, so the client is moved below the new
    // height here.
    if (auto* host = dynamic_cast<TTabHost*>(P_TabControl->parentWidget())) host->place();
    // Redraw of the bar is locked across the geometry and palette changes below, then released at
    // the end with an invalidate of the bar and all its children.
    LockWindowRedraw(P_TabControl);
    const QFont font = P_TabControl->font();
    const QFontMetrics fm(font);
    TTabBarInput in;
    for (int n = 0; n < engine::kTabSlotCount; ++n) {
        const auto& slot = tabs.TabSlots[size_t(n)];
        auto& t = in.tabs[size_t(n)];
        t.inUse = slot.InUse != 0;
        t.viewType = slot.ViewType;
        t.singlePaneView = slot.SinglePaneView != 0;
        // Index 1 is the left side and 2 the right, as with panes 1 and 2 elsewhere in this class.
        t.leftName = slot.FileData.FileNames[1];
        t.rightName = slot.FileData.FileNames[2];
    }
    in.currentTab = tabs.CurrentTab;
    in.flatLook = s.GSGUIStyle > 0;
    in.clientWidth = client_->width();
    in.barHeight = P_TabControl->height();
    in.lineHeight = fm.height();
    in.scale55 = config::ScaleDpi(55);
    in.scale17 = config::ScaleDpi(17);
    in.labelLeft = config::ScaleDpi(30);
    in.showSession = s.FCShowSession || s.FCUseFPL;
    in.sessionCaption = folderView().FolderSessionCaption();
    in.leftRoot = stores.FolderRoots[1];
    in.rightRoot = stores.FolderRoots[2];
    in.folderRunCanceled = folderRunCanceled_;
    in.folderRunFailed = folderRunFailed_;
    // The lambda refers to the local font metrics, so it can be used only during layoutTabBar.
    in.textWidth = [&fm](const QString& text) { return fm.horizontalAdvance(text); };
    tabBar_ = layoutTabBar(in);

    fill(P_TabControl, colorOf(setColor(config::TabBarCol)));
    for (int n = 0; n < engine::kTabSlotCount; ++n) {
        const TTabGeometry& t = tabBar_.tabs[size_t(n)];
        QFrame* panel = P_TAB[size_t(n)];
        panel->setVisible(t.visible);
        panel->setGeometry(t.left, 0, t.width, in.barHeight);
        // A bevel of 0 gives no frame, 1 a raised panel, and any other value a sunken one.
        panel->setFrameShape(t.bevel == 0 ? QFrame::NoFrame : QFrame::Panel);
        panel->setFrameShadow(t.bevel == 1 ? QFrame::Raised : QFrame::Sunken);
        fill(panel, colorOf(setColor(t.backgroundColor)));
        QLabel* label = L_Tab[size_t(n)];
        label->setText(t.caption);
        label->setToolTip(t.labelHintOn ? t.labelHint : QString());
        label->setGeometry(t.labelLeft, t.labelTop, qMax(0, t.labelWidth), t.labelHeight);
        QPalette text = label->palette();
        text.setColor(QPalette::WindowText, colorOf(ReadableTextOn(setColor(t.textColor), setColor(t.backgroundColor))));
        label->setPalette(text);
        TFlatButton2* close = B_CloseTab[size_t(n)];
        close->move(t.closeLeft, t.closeTop);
        close->SetFlat(in.flatLook);
        close->SetBgColorFlat(setColor(t.backgroundColor));
        close->SetBgColor(setColor(t.backgroundColor));
        close->SetImageID(t.closeImage);
        close->setToolTip(t.closeHint);
        BE_TAB[size_t(n)]->setVisible(t.separatorVisible);
        BE_TAB[size_t(n)]->setGeometry(t.width - 2, 4, 2, qMax(0, in.barHeight - 8));
        // The icon is painted white first, so a missing picture still
        // marks its place.
        QImage icon(t.iconSize, t.iconSize, QImage::Format_ARGB32);
        icon.fill(Qt::white);
        QImage picture;
        // loadBMPFunc fails for an unknown index or an empty picture, and the white square is then
        // shown as it is.
        if (toolImages_.loadBMPFunc(16, t.iconIndex, picture)) {
            QPainter p(&icon);
            p.drawImage(QRect(0, 0, t.iconSize, t.iconSize), picture);
        }
        I_TabIcon[size_t(n)]->setPixmap(QPixmap::fromImage(icon));
        // iconLeft is the icon's centre: with iconLeft 20 and a 16-pixel icon, the label starts at
        // x 12, and never left of 0.
        I_TabIcon[size_t(n)]->setGeometry(qMax(0, t.iconLeft - t.iconSize / 2), t.iconTop, t.iconSize, t.iconSize);
        I_TabIcon[size_t(n)]->setProperty("IconIndex", t.iconIndex);
    }
    UnlockWindowRedraw(P_TabControl, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Tab widths come out of layoutTabBar, so fitting them means redrawing the whole bar.
void TViewTabs::fitTabWidths() { drawTabBar(); }

// ---- tab state --------------------------------------------------------------

TTabViewState TViewTabs::tabViewState() const {
    // The values for the current tab's view type. restoreTabState starts from this snapshot as
    // well, so the values it hands over are the present ones.
    TTabViewState v;
    const int type = engine::fccTabs().GetCurrentViewType();
    v.topRow = paneState_.topRow(type);
    v.activePane = paneState_.getActivePane(type);
    v.forceBinary = shown_.PairLoad().State.ForceBinary;
    v.filterImage = controls_.FilterImage();
    v.longestLines = shown_.Document().LongestLine;
    v.ruleFixedKinds = shown_.PairLoad().State.RuleFixedKinds;
    return v;
}

void TViewTabs::saveTabState() { tandex::ui::saveTabState(shown_.View(), tabViewState()); }

void TViewTabs::restoreTabState() {
    TTabViewState v = tabViewState();
    // A false result leaves every value as it is.
    if (!tandex::ui::restoreTabState(shown_.View(), v)) return;
    const int type = engine::fccTabs().GetCurrentViewType();
    paneState_.setActivePane(type, v.activePane);
    shown_.PairLoad().State.ForceBinary = v.forceBinary;
    controls_.setFilterImage(v.filterImage);
    shown_.Document().LongestLine = v.longestLines;
    shown_.PairLoad().State.RuleFixedKinds = v.ruleFixedKinds;
    mode_.setSinglePane(shown_.Document().SinglePaneView != 0);
    // The top row is set last, together with the row count of the restored view.
    paneState_.setTopRow(type, v.topRow, viewRowCount(type));
}

// Any type other than folder, text or binary counts 0 rows.
int TViewTabs::viewRowCount(int type) const {
    switch (type) {
    case vtFolder: return shown_.FolderRows().FolderRowCount;
    case vtText: return shown_.Rows().TextRowCount;
    case vtBinary: return shown_.Rows().BinaryRowCount;
    default: return 0;
    }
}

// ---- view switch ------------------------------------------------------------

void TViewTabs::initViewFilter(int type, bool fresh) {
    // Only a fresh folder, text or binary view gets its filter reset: 2 when the view's DifOnly
    // setting is on, else 0. The filter picture follows: 16 when filtered, 26 when not.
    if (!fresh || (type != vtFolder && type != vtText && type != vtBinary)) return;
    const auto& s = config::AppSettings();
    auto& r = shown_.Rows();
    switch (type) {
    case vtFolder: shown_.FolderRows().FolderViewFilter = s.FCDifOnly ? 2 : 0; break;
    case vtText: r.TextViewFilter = s.TCDifOnly ? 2 : 0; break;
    default: r.BinaryViewFilter = s.BCDifOnly ? 2 : 0; break;
    }
    const bool filtered = type == vtFolder ? s.FCDifOnly : type == vtText ? s.TCDifOnly : s.BCDifOnly;
    controls_.setFilterImage(filtered ? 16 : 26);
    // followToolImages and applyToolImages read this property to choose the toolbar button's
    // picture.
    c_.TB_FILTER->setProperty("ImageIndex", controls_.FilterImage());
}

// A fresh view refilters its rows with the filter initViewFilter has just set. The mode flags are
// then made to match the view, and the selection start is reset to (-1, -1).
void TViewTabs::enterRowsView(bool binary, bool fresh) {
    auto& stores = shown_.Document();
    auto& r = shown_.Rows();
    if (fresh) {
        if (binary)
            r.FilterBinaryRows(r.BinaryViewFilter);
        else
            r.FilterTextRows(r.TextViewFilter);
    }
    stores.FolderMode = 0;
    stores.BinaryMode = binary ? 1 : 0;
    r.CaretViewActive = 1;
    r.SelectSelectionMode(binary);
    shown_.Editor().SetSelectionStart(-1, -1);
}

// A fresh view has its filter reset and its rows refiltered or rebuilt; with save also set, the
// shown state is stored first. After the setup for each view, the tab bar, line-number width,
// layout, scroll bar, image panels and controls are refreshed in that order.
void TViewTabs::switchView(int type, bool fresh, bool save) {
    auto& tabs = engine::fccTabs();
    auto& stores = shown_.Document();
    auto& r = shown_.Rows();
    auto& f = shown_.FolderRows();
    const auto& s = config::AppSettings();
    // A switch to another type selects the tab of that type. When one exists and the view is not
    // fresh, its stored state is restored before anything below reads the document.
    if (type != tabs.GetCurrentViewType() && tabs.SelectTabForViewType(type) >= 0 && !fresh) restoreTabState();
    if (save && fresh) saveTabState();
    initViewFilter(type, fresh);
    // Rebuilt after initViewFilter, so the new folder filter applies.
    if (fresh && type == vtFolder) f.RebuildFolderRows();
    auto& editor = shown_.Editor();
    switch (type) {
    case vtFolder:
        editor.HideEditCaret();
        stores.SideAccessKinds[1] = quint8(folderView().FolderRootKind(1));
        stores.SideAccessKinds[2] = quint8(folderView().FolderRootKind(2));
        stores.FolderMode = 1;
        stores.BinaryMode = 0;
        r.CaretViewActive = 0;
        shown_.PairLoad().State.ForceBinary = false;
        c_.hScrollBar->setValue(1);
        c_.hScrollBar->setSingleStep(1);
        c_.hScrollBar->setMaximum(255);
        // The folder view needs a horizontal bar, except in the tree view with FCHScroll off.
        layout_.setHScrollNeeded(!(f.TreeViewActive && !s.FCHScroll));
        r.UpdateLineNumberWidth(true);
        calcColumnLayout();
        break;
    case vtText:
    case vtBinary: {
        const bool binary = type == vtBinary;
        enterRowsView(binary, fresh);
        c_.hScrollBar->setValue(1);
        c_.hScrollBar->setSingleStep(binary ? 3 : 1);
        c_.imgFile1->hide();
        c_.imgFile2->hide();
        // A pane shows its error panel only while its file failed to open.
        for (auto [pane, panel, memo] : {std::tuple<int, QWidget*, QWidget*>{1, c_.P_LImage, c_.M_LOpenErr},
                                         {2, c_.P_RImage, c_.M_ROpenErr}}) {
            const bool failed = stores.FileSizes[size_t(pane)] == -2;
            panel->setVisible(failed);
            memo->setVisible(failed);
        }
        if (binary) {
            // BCHEXBytes times 4, but at least one page: 16 gives 64, or the page step when that
            // is larger.
            c_.hScrollBar->setMaximum(qMax(s.BCHEXBytes * 4, c_.hScrollBar->pageStep()));
            layout_.setHScrollNeeded(!f.TreeViewActive);
            editor.HideEditCaret();
        }
        break;
    }
    case vtImage:
        editor.HideEditCaret();
        stores.FolderMode = 0;
        stores.BinaryMode = 0;
        r.CaretViewActive = 0;
        c_.M_LOpenErr->hide();
        c_.M_ROpenErr->hide();
        c_.hScrollBar->setMaximum(1100);
        c_.hScrollBar->setPageStep(101);
        layout_.setHScrollNeeded(true);
        c_.hScrollBar->setSingleStep(1);
        c_.vScrollBar->hide();
        // In the image view, the select buttons become split buttons without a caption, showing
        // picture 0 of the 17-pixel list. Every other view turns them back into push buttons on
        // list 16.
        for (TFlatButton2* b : {c_.fbLSelAll, c_.fbRSelAll}) {
            b->SetCaption(QString());
            b->SetListID(17);
            b->SetImageID(0);
            b->SetStyle(BS_SPLIT);
        }
        for (QWidget* w : {static_cast<QWidget*>(c_.imgFile1), static_cast<QWidget*>(c_.imgFile2),
                           static_cast<QWidget*>(c_.P_LImage), static_cast<QWidget*>(c_.P_RImage)})
            w->show();
        break;
    default:
        // The free view shows no content of any kind.
        stores.FolderMode = 0;
        stores.BinaryMode = 0;
        break;
    }
    // Leaving the image view hides the comparison window and brings back the vertical bar that the
    // image view hid.
    if (type != vtImage) {
        // The comparison window belongs to the image view.
        images_.showImageCompare(false);
        c_.vScrollBar->show();
        for (TFlatButton2* b : {c_.fbLSelAll, c_.fbRSelAll}) {
            b->SetListID(16);
            b->SetStyle(BS_PUSH);
        }
    }
    const QColor panelColor = type == vtImage ? colorOf(s.ICBgCol) : QColor(Qt::white);
    fill(c_.P_LImage, panelColor);
    fill(c_.P_RImage, panelColor);
    mode_.setSinglePane(stores.SinglePaneView != 0);

    // The tab bar is redrawn first, since it may change its height and so the client's place,
    // before the layout is arranged.
    drawTabBar();
    r.UpdateLineNumberWidth(stores.FolderMode != 0);
    layout_.arrangeLayout(type);
    if (type == vtFolder || type == vtText || type == vtBinary) layout_.updateHScrollBar();
    if (type == vtImage) layout_.placeImagePanels(true);
    controls_.FormActivate();
    // The caret comes last, once the rows, layout and scroll bars suit the view.
    if (type == vtText || type == vtBinary) editor.CaretGoToPoint(tabs.GetTabCaret());
}

// ---- tab commands -----------------------------------------------------------

void TViewTabs::P_TAB0Click(QObject* sender) {
    // A click on tab 2 switches only if tab 2 is not the current tab, its Tag is in range and slot
    // 2 is in use.
    if (!controls_.ControlsEnabled() || controls_.Busy() || !sender) return;
    auto& tabs = engine::fccTabs();
    const int tab = sender->property("Tag").toInt();
    if (tab == tabs.CurrentTab || tab < 0 || tab >= engine::kTabSlotCount || !tabs.TabSlots[size_t(tab)].InUse)
        return;
    // The leaving tab's state is stored, and switchView then restores the target's, because fresh
    // is false.
    saveTabState();
    // switchView finds the tab by its view type: there is one tab per type.
    switchView(tabs.GetTabViewType(tab), false, false);
    afterTabChange();
}

// A sender naming another tab makes that tab current and restores its state first, so the close
// acts on it. A null sender, from Ctrl+F4, closes the current tab. Nothing is closed while the
// controls are disabled or busy, when the current slot is unused, or when the save question is
// declined for a text, binary or image tab.
void TViewTabs::fbCloseTabClick(QObject* sender) {
    if (!controls_.ControlsEnabled() || controls_.Busy()) return;
    auto& tabs = engine::fccTabs();
    auto& stores = shown_.Document();
    saveTabState();
    if (sender) {
        const int tab = sender->property("Tag").toInt();
        if (tab != tabs.CurrentTab && tab >= 0 && tab < engine::kTabSlotCount) {
            tabs.SetCurrentTab(tab);
            restoreTabState();
        }
    }
    if (!tabs.CurrentTabInUse()) return;
    const int type = tabs.GetCurrentViewType();
    if (type == vtFolder) {
        clearFolderView();
        stores.FolderMode = 0;
    } else {
        if (!pair_.askSaveModified(3)) return;
        // Recent file pairs: the pair waiting for T_HIST is gone with the tab.
        pair_.stopHistoryTimer();
        if (type == vtImage) {
            images_.releaseImages(true);
            stores.ReleaseSideImage(1, true);
            stores.ReleaseSideImage(2, true);
            images_.showImageCompare(false);
        } else {
            auto& r = shown_.Rows();
            r.ClearLineSelection();
            stores.BinaryMode = type == vtBinary ? 1 : 0;
            stores.ResetSide(1, true);
            stores.ResetSide(2, true);
            if (type == vtBinary) {
                r.BinaryRowCount = 0;
            } else {
                r.TextRowCount = 0;
                shown_.PairLoad().Compare().Fuzzy().FuzzyClearMatrix();
            }
        }
        for (QWidget* w : {static_cast<QWidget*>(c_.M_LOpenErr), static_cast<QWidget*>(c_.M_ROpenErr),
                           static_cast<QWidget*>(c_.P_LImage), static_cast<QWidget*>(c_.P_RImage)})
            w->hide();
        stores.SinglePaneView = 0;
        mode_.setSinglePane(false);
    }
    // The tab that becomes current after the removal has its state restored and its view shown
    // without a rebuild.
    tabs.RemoveCurrentTab();
    restoreTabState();
    switchView(tabs.GetCurrentViewType(), false, false);
    afterTabChange();
}

// Shows the error panel and memo of each side whose file has an error, outside the folder view; it
// never hides them. The controls and readouts are then refreshed for the new tab.
void TViewTabs::afterTabChange() {
    const auto& stores = shown_.Document();
    for (auto [pane, panel, memo] : {std::tuple<int, QWidget*, QWidget*>{1, c_.P_LImage, c_.M_LOpenErr},
                                     {2, c_.P_RImage, c_.M_ROpenErr}})
        if (stores.FileErrors[size_t(pane)] != 0 && mode_.Type() != vtFolder) {
            panel->show();
            memo->show();
        }
    controls_.refreshView();
    readouts_.refreshReadouts();
}

// Bit 0 stands for fbLSelNew, bit 1 for fbRSelNew, bit 2 for fbLSelAll and bit 3 for fbRSelAll, so
// bits 5 (0101) resets fbLSelNew and fbLSelAll. A button already at its start tag keeps its label.
void TViewTabs::resetSelectButtons(int bits) {
    const std::array<TFlatButton2*, 4> buttons{c_.fbLSelNew, c_.fbRSelNew, c_.fbLSelAll, c_.fbRSelAll};
    for (int i = 0; i < 4; ++i) {
        if (!(bits & (1 << i))) continue;
        TFlatButton2* b = buttons[size_t(i)];
        const int start = kSelectButtonStartTags[size_t(i)];
        if (b->property("Tag").toInt() == start) continue;
        b->setProperty("Tag", start);
        labelSelectButton(b);
    }
}

void TViewTabs::labelSelectButton(TFlatButton2* button) {
    const TItemState face = selectButtonFace(button->property("Tag").toInt(), mode_.Type() == vtFolder);
    // The caption, hint and image are dereferenced, so selectButtonFace must give all three for
    // every tag passed here.
    button->SetCaption(*face.caption);
    button->setToolTip(*face.hint);
    button->SetImageID(*face.image);
}

// A failure counts only together with a cancel, so (false, true) is stored as (false, false). The
// bar and status bar are redrawn only when a flag changes.
void TViewTabs::setFolderRunCanceled(bool canceled, bool failed) {
    failed = canceled && failed;
    if (folderRunCanceled_ == canceled && folderRunFailed_ == failed) return;
    folderRunCanceled_ = canceled;
    folderRunFailed_ = failed;
    drawTabBar();
    readouts_.updateStatusBar();
}

// Each call is counted in folderViewClears_ and drops the cancelled-run mark, which redraws the
// tab bar if it was set. The top row becomes 1 of 0 rows. With paint set, pending events are
// processed so that the empty view shows before the caller goes on.
void TViewTabs::clearFolderView(bool paint) {
    ++folderViewClears_;
    setFolderRunCanceled(false);
    shown_.Document().ClearFolderEntries();
    shown_.FolderRows().FolderRowCount = 0;
    shown_.Editor().CaretToTop();
    c_.hScrollBar->setValue(1);
    paneState_.setTopRow(vtFolder, 1, 0);
    for (QLineEdit* e : {c_.eFN1, c_.eFN2}) e->clear();
    for (QLabel* l : {c_.pAI1, c_.pAI2}) l->clear();
    c_.P_MID->update();
    window_.update();
    c_.HC1->viewport()->update();
    if (paint) QApplication::processEvents();
}

void TViewTabs::calcColumnLayout() {
    // The layout widens the left pane to the columns and the deepest
    // folder's indent.
    shown_.FolderRows().UpdateInfoColumns();
    layout_.arrangeLayout(mode_.Type());
}

}  // namespace tandex::ui
