// The tab bar and view switching in the offscreen window: tabs open, switch
// and close with their state intact, and the control rules reach the
// widgets.

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolBar>

#include "config/app_settings.h"
#include "config/sys_helpers.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "tests/ui/main/view_panes.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/main_window.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Each test gets a fresh shown window over newly initialized tab slots. TearDown clears the slots
// again, so no test starts with another test's tabs.
class TabWindowTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The slots are cleared before the window is built, so the window starts with no tab in
        // use.
        engine::fccTabs().InitTabSlots();
        window_ = std::make_unique<ui::TF_Main>();
        Watch(window_.get());
        // At 1100 pixels wide, four tabs fit without shrinking; the first test checks this before
        // narrowing the window to 520.
        window_->resize(1100, 600);
        window_->show();
        // This runs the jobs the window queued while starting, so each test begins after the
        // window's start has finished.
        window_->firePendingJobs();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        // The window goes only after the base teardown, and the slots are cleared after that.
        window_.reset();
        engine::fccTabs().InitTabSlots();
    }

    // What a load leaves behind: the panes filled, then the view switched
    // to a fresh tab.
    void loadText() {
        auto& s = window_->Document();
        s.BinaryMode = 0;
        // More rows than a page, so a top row below the first stays.
        tandex::testing::ViewLines left, right;
        for (int i = 0; i < 60; ++i) {
            left.push_back(QStringLiteral("line %1").arg(i));
            right.push_back(i == 1 ? QStringLiteral("LINE 1") : QStringLiteral("line %1").arg(i));
        }
        right.push_back(QStringLiteral("extra"));
        tandex::testing::loadViewPanes(window_->View(), left, right);
        // These arrays are indexed by pane, 1 for left and 2 for right; slot 0 is unused.
        s.FileNames = {"", "left.txt", "right.txt"};
        s.FilePaths = {"", "/home/a/", "/home/b/"};
        s.FileSizes = {-1, 18, 23};
        s.FileKinds = {0, 8, 8};
        window_->Tabs().switchView(ui::vtText, true, true);
    }
    void loadBinary() {
        auto& s = window_->Document();
        // The shown tab's state is saved first, because the document fields below overwrite what
        // that tab was showing.
        window_->Tabs().saveTabState();
        s.BinaryMode = 1;
        s.BinaryLines[1].NewText(0, "41 42   AB");
        s.BinaryLines[2].NewText(0, "41 43   AC");
        // Each pane holds one line, so the new binary tab has rows of its own.
        s.LineCount = {0, 1, 1};
        s.UpdateMaxLineCount();
        s.FileNames = {"", "old.bin", "new.bin"};
        s.FileSizes = {-1, 2, 2};
        window_->Tabs().switchView(ui::vtBinary, true, true);
    }
    void openFolderTab() {
        // The shown tab's state is saved before the folder roots replace the document's.
        window_->Tabs().saveTabState();
        auto& s = window_->Document();
        s.FolderRoots = {"", "/srv/a/", "/srv/b/"};
        window_->Tabs().switchView(ui::vtFolder, true, true);
    }
    void openImageTab() {
        window_->Tabs().saveTabState();
        auto& s = window_->Document();
        // These long names make the fourth tab's label wide enough to force the tab bar to shrink
        // at 520 pixels.
        s.FileNames = {"", "photo-2019-holiday-beach.png", "photo-2019-holiday-beach-edited.png"};
        window_->Tabs().switchView(ui::vtImage, true, true);
        // The image tab's state is saved into its own new slot, and the bar is redrawn so its
        // label shows the new names.
        window_->Tabs().saveTabState();
        window_->Tabs().drawTabBar();
    }
    int visibleTabs() const {
        int n = 0;
        // Each bool adds 0 or 1, so this counts the tab frames that are shown.
        for (QFrame* p : window_->Tabs().P_TAB) n += p->isVisible();
        return n;
    }

    std::unique_ptr<ui::TF_Main> window_;
};

TEST_F(TabWindowTest, TabsOpenSwitchAndCloseWithTheirStateIntact) {
    auto& w = *window_;
    auto& s = window_->Document();
    auto& r = window_->Rows();
    loadText();
    EXPECT_EQ(w.ViewType(), ui::vtText);
    EXPECT_EQ(visibleTabs(), 1);
    EXPECT_EQ(w.Tabs().L_Tab[0]->text(), QStringLiteral("left.txt \u2261?\u2261 right.txt"));
    // Four pieces of per-tab state are set here (filter, top row, active pane, caret). Each must
    // come back unchanged after a trip to the binary tab.
    r.TextViewFilter = 2;
    w.setTopRow(ui::vtText, 3, r.TextRowCount);
    w.setActivePane(ui::vtText, 2);
    window_->Editor().CaretGoTo(2, 1);

    // This opens a second tab; the text tab's state set above is saved by loadBinary.
    loadBinary();
    EXPECT_EQ(w.ViewType(), ui::vtBinary);
    EXPECT_EQ(engine::fccTabs().CurrentTab, 1);
    EXPECT_EQ(visibleTabs(), 2);
    EXPECT_EQ(w.Tabs().L_Tab[1]->text(), QStringLiteral("old.bin \u2261?\u2261 new.bin"));
    // The tab bar stands between the toolbar and the comparison area.
    EXPECT_EQ(w.Client->y(), w.Tabs().P_TabControl->height());

    // Clicking tab 0 must restore the document as well as the view: BinaryMode, names and sizes
    // come back from the text tab's slot.
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[0]);
    EXPECT_EQ(w.ViewType(), ui::vtText);
    EXPECT_EQ(engine::fccTabs().CurrentTab, 0);
    EXPECT_EQ(s.BinaryMode, 0);
    EXPECT_EQ(s.FileNames[1], "left.txt");
    EXPECT_EQ(s.FileSizes[2], 23);
    EXPECT_EQ(r.TextViewFilter, 2);
    EXPECT_EQ(w.topRow(ui::vtText), 3);
    EXPECT_EQ(w.getActivePane(ui::vtText), 2);
    EXPECT_EQ(window_->Editor().GetEditCaret(), QPoint(2, 1));
    EXPECT_EQ(w.windowTitle(), "Tandex  -   Show different, inserted and deleted lines ");

    openFolderTab();
    openImageTab();
    // Tabs 0 to 3 now hold text, binary, folder and image, and the image tab is shown.
    EXPECT_EQ(visibleTabs(), 4);
    EXPECT_EQ(w.ViewType(), ui::vtImage);
    EXPECT_EQ(w.Tabs().I_TabIcon[2]->property("IconIndex").toInt(), 13);
    // A folder tab's label is built from the two roots without their trailing slash: "/srv/a/"
    // reads "/srv/a".
    EXPECT_EQ(w.Tabs().L_Tab[2]->text(), QStringLiteral("/srv/a \u2261?\u2261 /srv/b"));
    const QString wide = tandex::testing::GrabToPng(&w, "tabs-four");
    EXPECT_FALSE(wide.isEmpty());
    EXPECT_FALSE(w.Tabs().TabBar().shrunk);

    // Narrow: the tabs shrink and their labels show the captions as hints.
    w.resize(520, 600);
    w.firePendingJobs();
    EXPECT_TRUE(w.Tabs().TabBar().shrunk);
    EXPECT_FALSE(w.Tabs().L_Tab[3]->toolTip().isEmpty());
    // Even when shrunk, the last tab's right edge stays inside the client area.
    EXPECT_LE(w.Tabs().P_TAB[3]->geometry().right(), w.Client->width());
    tandex::testing::GrabToPng(&w, "tabs-shrunk");

    // Closing the binary tab (not the shown one) keeps the others.
    w.resize(1100, 600);
    w.firePendingJobs();
    // Tab 1 is the binary tab; the image tab, not this one, was the shown tab.
    w.Tabs().B_CloseTab[1]->OnClick(w.Tabs().B_CloseTab[1]);
    EXPECT_EQ(visibleTabs(), 3);
    EXPECT_EQ(engine::fccTabs().FindTabByViewType(engine::tvBinary), -1);
    EXPECT_FALSE(w.Tabs().TabBar().shrunk);
    // Once the bar is wide again, the labels drop the hint tooltips they had while shrunk.
    EXPECT_TRUE(w.Tabs().L_Tab[0]->toolTip().isEmpty());
    // The slot after the removed one moved down and is shown.
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvFolder);
    EXPECT_EQ(w.ViewType(), ui::vtFolder);

    // Back to the text tab: still intact.
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[0]);
    // The text tab's names and top row survive the closing of a tab before it and the renumbering
    // of the slots after it.
    EXPECT_EQ(s.FileNames[2], "right.txt");
    EXPECT_EQ(w.topRow(ui::vtText), 3);
    tandex::testing::GrabToPng(&w, "tabs-after-close");
    // The title stayed at the toolbar's right end through the resizes.
    EXPECT_EQ(w.MenusToolbar().L_AppTitle->geometry().right() + 1, w.MenusToolbar().ToolBar1->width() - 2);

    // Ctrl+F4 without a sender closes the shown tab; the last one leaves the free view.
    for (int i = 0; i < 3; ++i) w.Tabs().fbCloseTabClick(nullptr);
    EXPECT_EQ(visibleTabs(), 0);
    EXPECT_EQ(w.ViewType(), ui::vtFree);
    EXPECT_FALSE(engine::fccTabs().CurrentTabInUse());
}

// What the user sees once the toolbar has laid its buttons out: the title
// at the toolbar's right end, over none of them.
void expectTitleBesideTheButtons(ui::TF_Main& w, const std::string& what) {
    // Posted events are delivered first, so the toolbar has finished laying out before its
    // geometry is read.
    QCoreApplication::sendPostedEvents();
    // A hidden title takes no room, so there is nothing to check.
    if (w.MenusToolbar().L_AppTitle->isHidden()) return;
    const QRect title = w.MenusToolbar().L_AppTitle->geometry();
    // geometry().right() is inclusive, so right() + 1 is the title's end. It must end exactly
    // DpiPx2 pixels short of the toolbar's width.
    EXPECT_EQ(title.right() + 1, w.MenusToolbar().ToolBar1->width() - config::Helpers().DpiPx2) << what;
    EXPECT_EQ(w.MenusToolbar().L_AppTitle->alignment(), Qt::AlignRight | Qt::AlignVCenter) << what;
    for (QWidget* b : w.MenusToolbar().ToolBar1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The title itself, popup windows parented to the toolbar and hidden buttons are skipped;
        // only visible buttons can overlap the title.
        if (b == w.MenusToolbar().L_AppTitle || b->isWindow() || !b->isVisible()) continue;
        EXPECT_FALSE(b->geometry().intersects(title))
            << what << ": over " << b->metaObject()->className() << ' ' << b->objectName().toStdString();
    }
}

TEST_F(TabWindowTest, TheTitleTakesOnlyTheRoomTheButtonsLeave) {
    auto& w = *window_;
    expectTitleBesideTheButtons(w, "free view");
    openFolderTab();
    expectTitleBesideTheButtons(w, "folder view");
    openImageTab();
    expectTitleBesideTheButtons(w, "image view");
    loadText();
    expectTitleBesideTheButtons(w, "text view");
    loadBinary();
    expectTitleBesideTheButtons(w, "binary view");
    // The check is repeated with each shown tab at three widths, down to the 520 at which the tab
    // bar shrinks.
    for (int width : {900, 640, 520}) {
        w.resize(width, 600);
        w.firePendingJobs();
        for (int tab = 0; tab < 4; ++tab) {
            if (!w.Tabs().P_TAB[size_t(tab)]->isVisible()) continue;
            w.Tabs().P_TAB0Click(w.Tabs().P_TAB[size_t(tab)]);
            expectTitleBesideTheButtons(w, "width " + std::to_string(width) + ", tab " + std::to_string(tab));
        }
    }
}

TEST_F(TabWindowTest, DetailsAndStatusBarFollowTheShownTab) {
    auto& w = *window_;
    // Both readouts are switched on, so refreshReadouts and updateStatusBar actually write their
    // widgets.
    config::AppSettings().GSDetailPanel = true;
    config::AppSettings().GSStaDisp = true;
    loadText();
    // The same row number in both tabs, another column.
    window_->Editor().CaretGoTo(4, 0);
    w.Readouts().refreshReadouts();
    const QString textDetails = w.eLine1->toPlainText();
    loadBinary();
    w.Readouts().refreshReadouts();
    // This must differ; otherwise the equality after switching back would prove nothing about
    // restoring the text tab's details.
    ASSERT_NE(w.eLine1->toPlainText(), textDetails);
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[0]);
    EXPECT_EQ(w.eLine1->toPlainText(), textDetails);
    // What the bar shows is what it would show when asked afresh.
    const QString shown = w.P_StatusBar->text();
    w.Readouts().updateStatusBar();
    EXPECT_EQ(shown, w.P_StatusBar->text());
}

// The image view and the empty window have no rows: the status bar shows
// no caret kept from a text tab, whichever way the view came up.
TEST_F(TabWindowTest, ViewsWithoutRowsShowNoCaretOfAnotherView) {
    auto& w = *window_;
    config::AppSettings().GSStaDisp = true;
    w.Readouts().updateStatusBar();
    const QString empty = w.P_StatusBar->text();
    // This reading, with no rows, is what the image view and the emptied window must show later.
    ASSERT_TRUE(empty.startsWith("Ln  1:Col 1 |")) << empty.toStdString();
    loadText();
    // The row argument 6 reads as "Ln  7", since the bar counts lines from 1.
    window_->Editor().CaretGoTo(1, 6);
    w.Readouts().updateStatusBar();
    ASSERT_TRUE(w.P_StatusBar->text().startsWith("Ln  7:Col 1 |"));
    openImageTab();
    w.Readouts().updateStatusBar();
    const QString image = w.P_StatusBar->text();
    EXPECT_TRUE(image.startsWith("Ln  1:Col 1 |")) << image.toStdString();
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[0]);
    EXPECT_TRUE(w.P_StatusBar->text().startsWith("Ln  7:Col 1 |")) << w.P_StatusBar->text().toStdString();
    // Tab 1 is the image tab here; switching to it must drop the text tab's line again.
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[1]);
    EXPECT_TRUE(w.P_StatusBar->text().startsWith("Ln  1:Col 1 |")) << w.P_StatusBar->text().toStdString();
    // The last tab closed: the empty window reads as it did at the start.
    w.Tabs().fbCloseTabClick(nullptr);
    w.Tabs().fbCloseTabClick(nullptr);
    ASSERT_EQ(w.ViewType(), ui::vtFree);
    EXPECT_EQ(w.P_StatusBar->text(), empty);
    EXPECT_TRUE(w.eLine1->toPlainText().isEmpty());
}

TEST_F(TabWindowTest, ClassicLookRaisesTheCurrentTab) {
    // Style 0 is the classic look; with it, the shown tab is drawn raised and the others sunken.
    config::AppSettings().GSGUIStyle = 0;
    loadText();
    loadBinary();
    auto& w = *window_;
    // Tab 1, the binary tab, is the shown one after loadBinary.
    EXPECT_EQ(w.Tabs().P_TAB[1]->frameShadow(), QFrame::Raised);
    EXPECT_EQ(w.Tabs().P_TAB[0]->frameShadow(), QFrame::Sunken);
    EXPECT_FALSE(w.Tabs().BE_TAB[0]->isVisible());
    tandex::testing::GrabToPng(&w, "tabs-classic");
}

TEST_F(TabWindowTest, BusyWindowKeepsItselfEnabledButIgnoresTabClicks) {
    auto& w = *window_;
    loadText();
    loadBinary();
    // The window stays enabled while its controls go off, and the copy shortcut is cleared so it
    // cannot fire during the operation.
    w.disableUI();
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.MenusToolbar().TB_OPENFOLDER->isEnabled());
    EXPECT_FALSE(w.MenusToolbar().TB_RELOAD->isEnabled());
    EXPECT_FALSE(w.fbOpenFolderL->Enabled());
    EXPECT_FALSE(w.vScrollBar->isEnabled());
    EXPECT_FALSE(w.findChild<QMenu*>("File1")->menuAction()->isEnabled());
    EXPECT_TRUE(w.findChild<QAction*>("Copy1")->shortcut().isEmpty());
    // The rules may not turn anything back on while the operation runs.
    w.updateControls();
    EXPECT_FALSE(w.MenusToolbar().TB_FILTER->isEnabled());
    // The click is ignored while busy: CurrentTab stays 1, and the close below leaves both tabs.
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[0]);
    EXPECT_EQ(engine::fccTabs().CurrentTab, 1);
    w.Tabs().fbCloseTabClick(nullptr);
    EXPECT_EQ(visibleTabs(), 2);

    // enableUI restores the shortcuts that disableUI removed, along with the controls.
    w.enableUI();
    EXPECT_TRUE(w.MenusToolbar().TB_OPENFOLDER->isEnabled());
    EXPECT_TRUE(w.MenusToolbar().TB_RELOAD->isEnabled());
    EXPECT_TRUE(w.findChild<QMenu*>("File1")->menuAction()->isEnabled());
    EXPECT_EQ(w.findChild<QAction*>("Copy1")->shortcut(), QKeySequence("Ctrl+C"));
    EXPECT_EQ(w.findChild<QAction*>("Delete1")->shortcut(), QKeySequence(Qt::Key_Delete));
    // Binary view: no saving, no copying of lines.
    EXPECT_FALSE(w.fbSaveFileL->Enabled());
    EXPECT_FALSE(w.MenusToolbar().TB_COPYTO->isEnabled());
    // Back on the text tab, the left save button is enabled again.
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[0]);
    EXPECT_EQ(engine::fccTabs().CurrentTab, 0);
    EXPECT_TRUE(w.fbSaveFileL->Enabled());
}

TEST_F(TabWindowTest, ControlStateReachesTheWidgets) {
    auto& w = *window_;
    loadText();
    w.updateControls();
    // With the text files loaded, the hex button is offered and enabled.
    EXPECT_EQ(w.MenusToolbar().TB_HEX->toolTip(), " Compare the current files in HEX mode (Binary Compare) ");
    EXPECT_TRUE(w.MenusToolbar().TB_HEX->isEnabled());
    EXPECT_FALSE(w.MenusToolbar().TB_DELETE->isVisible());
    EXPECT_FALSE(w.MenusToolbar().TB_1to1->isVisible());
    EXPECT_EQ(w.MenusToolbar().pmCloseView->text(), "Close \"Text Compare\" view");
    EXPECT_GE(w.MenusToolbar().L_AppTitle->width(), 215);
    // The title fills the toolbar's free width right of the last text-view button.
    QWidget* undo = w.MenusToolbar().ToolBar1->widgetForAction(w.MenusToolbar().TB_UNDOR);
    // The title's width is the toolbar's width, less the undo button's right edge, less 1, less
    // 20, but never under 215. For example, a 1000-pixel toolbar with undo ending at 700 gives
    // max(279, 215) = 279.
    EXPECT_EQ(w.MenusToolbar().L_AppTitle->width(), std::max(w.MenusToolbar().ToolBar1->width() - undo->geometry().right() - 1 - 20, 215));
    // Cut is built: the text view shows it.
    EXPECT_TRUE(w.findChild<QAction*>("Cut1")->isVisible());

    // Emitting aboutToShow directly runs the menu's popup rule without opening the menu, so the
    // captions it sets can be read.
    w.findChild<QMenu*>("mmVisibleTabs1")->aboutToShow();
    // The swap item takes its text-view caption here.
    EXPECT_EQ(w.findChild<QAction*>("mmSwapFiles1")->text(), "Swap files");
    EXPECT_TRUE(w.findChild<QAction*>("miVisibleWS")->isEnabled());

    window_->Document().FileNames[1] = "NewL.txt";
    window_->Document().FileNames[2] = "NewR.txt";
    // updateControls reads the names again on each call, and with these names the hex button turns
    // off.
    w.updateControls();
    EXPECT_FALSE(w.MenusToolbar().TB_HEX->isEnabled());
}

TEST_F(TabWindowTest, ResetSelectButtonsGivesTheStartTags) {
    auto& w = *window_;
    // A non-zero tag on every button shows which ones the reset below rewrites.
    for (ui::TFlatButton2* b : {w.fbLSelNew, w.fbRSelNew, w.fbLSelAll, w.fbRSelAll}) b->setProperty("Tag", 5);
    // 15 resets all four buttons. Each right-pane tag is its left counterpart plus 256: 0 and 256,
    // 2 and 258.
    w.Tabs().resetSelectButtons(15);
    EXPECT_EQ(w.fbLSelNew->property("Tag").toInt(), 0);
    EXPECT_EQ(w.fbRSelNew->property("Tag").toInt(), 256);
    EXPECT_EQ(w.fbLSelAll->property("Tag").toInt(), 2);
    EXPECT_EQ(w.fbRSelAll->property("Tag").toInt(), 258);
    EXPECT_EQ(w.fbRSelAll->toolTip(), " Select all items in right pane ");
    w.fbLSelAll->setProperty("Tag", 4);
    // 2 resets fbRSelNew only, so fbLSelAll keeps the tag 4 set just before.
    w.Tabs().resetSelectButtons(2);  // only fbRSelNew
    EXPECT_EQ(w.fbLSelAll->property("Tag").toInt(), 4);
}

TEST_F(TabWindowTest, FolderViewMakesRoomForTheDeepestFolder) {
    // These folder services report a depth of 30 levels, so the column layout must widen the left
    // side.
    struct Deep : ui::FolderViewServices {
        int FolderMaxDepth() const override { return 30; }
    } deep;
    auto& w = *window_;
    openFolderTab();
    const int shallow = w.Geometry().minSplitLeft;
    // The local services are installed only for the layout call and removed before the checks, so
    // no pointer to them outlives this scope.
    ui::setFolderView(&deep);
    w.Tabs().calcColumnLayout();
    ui::setFolderView(nullptr);
    EXPECT_GT(w.Geometry().minSplitLeft, shallow + 60);  // two characters a level
    // The splitter's centre stays at or right of the new minimum.
    EXPECT_GE(w.P_MID->x() + w.P_MID->width() / 2, w.Geometry().minSplitLeft);
}

}  // namespace
