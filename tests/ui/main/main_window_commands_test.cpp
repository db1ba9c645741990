// The select buttons and selection commands, the ignore switches and the
// menu wiring, on a text pair the engine compared in the offscreen window.

#include <QAction>
#include <QMenu>

#include <vector>

#include "tests/ui/main/window_folders.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "ui/main/flat_button.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Fixture for the select and ignore commands. Its helpers read the selection of one pane, where
// pane 1 is the left and 2 the right, and read a select button's state from its "Tag" property.
class MainWindowCommandsTest : public tandex::testing::ComparedWindowFixture {
protected:
    void TearDown() override {
        ComparedWindowFixture::TearDown();
    }
    // Rows: 0 equal, 1 left only, 2 equal, 3 changed, 4 equal, 5 right only.
    ui::TF_Main& makePair() {
        // The window is made before compare so that the engine's result for the two line lists
        // lands in it. Five lines a side give six rows because the left-only and right-only lines
        // each take a row of their own.
        ui::TF_Main& w = makeWindow();
        compare({"same one", "left only", "same two", "old text", "same three"},
                {"same one", "same two", "new text", "same three", "right only"});
        return w;
    }
    std::vector<int> selectedRows(int pane) {
        // Rows are scanned from 0 upward, so the list comes out in ascending order, which the
        // vector literals in the tests rely on.
        std::vector<int> out;
        for (int row = 0; row < window_->Document().VisibleRowCount(); ++row)
            if (window_->Rows().IsRowSelected(pane, row)) out.push_back(row);
        return out;
    }
    // In these tests a right-pane button's tag is the left one's plus 256. A pressed "all" button
    // is 4 on the left and 260 on the right, and a released one 2 and 258. A "new" button is 1 or
    // 0 on the left and 257 or 256 on the right.
    static int tag(ui::TFlatButton2* b) { return b->property("Tag").toInt(); }
    QAction* item(const char* name) { return window_->findChild<QAction*>(QLatin1String(name)); }
};

TEST_F(MainWindowCommandsTest, SelectAllButtonTogglesAndTheMenuItemAlwaysSelects) {
    ui::TF_Main& w = makePair();
    // Both buttons are preset as pressed, so the checks below can see the left click release them.
    w.fbRSelAll->setProperty("Tag", 260);
    w.fbLSelNew->setProperty("Tag", 1);
    w.SelectCommands().SelectLeftAllClick(w.fbLSelAll);
    EXPECT_EQ(selectedRows(1).size(), 6u);
    EXPECT_EQ(tag(w.fbLSelAll), 4);
    EXPECT_EQ(w.fbLSelAll->Caption(), QStringLiteral("none"));
    // The other select buttons are released.
    EXPECT_EQ(tag(w.fbRSelAll), 258);
    EXPECT_EQ(tag(w.fbLSelNew), 0);
    EXPECT_EQ(w.getActivePane(ui::vtText), 1);

    w.SelectCommands().SelectLeftAllClick(w.fbLSelAll);
    EXPECT_TRUE(selectedRows(1).empty());
    EXPECT_EQ(tag(w.fbLSelAll), 2);
    EXPECT_EQ(w.fbLSelAll->Caption(), QStringLiteral("all"));

    // The item runs twice because it selects everything again instead of toggling back, and the
    // button stays pressed at 4.
    for (int i = 0; i < 2; ++i) {
        item("pmInLeftPane1")->trigger();
        EXPECT_EQ(selectedRows(1).size(), 6u) << i;
        EXPECT_EQ(tag(w.fbLSelAll), 4) << i;
    }
    // Choosing the right pane clears the left pane's selection, releases the left button and makes
    // pane 2 the active pane.
    item("pmInRightPane1")->trigger();
    EXPECT_EQ(selectedRows(2).size(), 6u);
    EXPECT_TRUE(selectedRows(1).empty());
    EXPECT_EQ(tag(w.fbRSelAll), 260);
    EXPECT_EQ(tag(w.fbLSelAll), 2);
    EXPECT_EQ(w.getActivePane(ui::vtText), 2);

    // Ctrl+A's step presses the pane's button like a click.
    w.SelectCommands().selectAllKeyStep(2);
    EXPECT_TRUE(selectedRows(2).empty());
    EXPECT_EQ(tag(w.fbRSelAll), 258);
}

TEST_F(MainWindowCommandsTest, SelectNewAlternatesDifferentAndEqualLines) {
    ui::TF_Main& w = makePair();
    // These buttons are preset as pressed so that the click's releasing of the other buttons
    // shows: 257 drops to 256 and 4 drops to 2.
    w.fbRSelNew->setProperty("Tag", 257);
    w.fbLSelAll->setProperty("Tag", 4);
    w.SelectCommands().SelectAllNewerLClick(w.fbLSelNew);
    // Rows 1, 3 and 5 are the left-only, changed and right-only rows. The caption then names what
    // the next click will select.
    EXPECT_EQ(selectedRows(1), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(tag(w.fbLSelNew), 1);
    EXPECT_EQ(w.fbLSelNew->Caption(), QStringLiteral("equal"));
    EXPECT_EQ(tag(w.fbRSelNew), 256);
    EXPECT_EQ(tag(w.fbLSelAll), 2);

    w.SelectCommands().SelectAllNewerLClick(w.fbLSelNew);
    EXPECT_EQ(selectedRows(1), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(tag(w.fbLSelNew), 0);
    EXPECT_EQ(w.fbLSelNew->Caption(), QStringLiteral("diff"));

    // The menu item starts from the released state: always the different lines.
    w.fbRSelNew->setProperty("Tag", 257);
    item("pmNewerRight1")->trigger();
    EXPECT_EQ(selectedRows(2), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(tag(w.fbRSelNew), 257);
    EXPECT_EQ(tag(w.fbLSelNew), 0);
}

TEST_F(MainWindowCommandsTest, InvertAndAdditionalLinesWorkOnTheActivePane) {
    ui::TF_Main& w = makePair();
    // Two clicks leave the equal rows selected, as the previous test shows, so the inversion
    // starts from a known selection.
    w.SelectCommands().SelectAllNewerLClick(w.fbLSelNew);
    w.SelectCommands().SelectAllNewerLClick(w.fbLSelNew);
    ASSERT_EQ(selectedRows(1), (std::vector<int>{0, 2, 4}));
    item("InvertSelection")->trigger();
    EXPECT_EQ(selectedRows(1), (std::vector<int>{1, 3, 5}));

    w.fbLSelNew->setProperty("Tag", 1);
    // With pane 1 active, this selects only row 1, the left-only line, and releases the pressed
    // "new" button from 1 to 0.
    w.SelectCommands().Selectalladdedlines1Click(nullptr);
    EXPECT_EQ(selectedRows(1), (std::vector<int>{1}));
    EXPECT_EQ(tag(w.fbLSelNew), 0);
    item("pmOrphansRight1")->trigger();
    EXPECT_EQ(selectedRows(2), (std::vector<int>{5}));
    EXPECT_EQ(w.getActivePane(ui::vtText), 2);
}

TEST_F(MainWindowCommandsTest, IgnoreCaseClearsKeysAndRecomparesToNoDifference) {
    ui::TF_Main& w = makeWindow();
    compare({"Alpha", "Beta", "Gamma"}, {"alpha", "BETA", "Gamma"});
    auto& st = window_->Document();
    // Row 0 differs only by case, and its left line holds a nonzero key before the switch.
    ASSERT_NE(st.TextLines[1][0]->Key, 0u);
    ASSERT_TRUE(window_->Rows().RowDiffers(0));
    // The setting is cleared first so that the item's toggle turns it on.
    config::AppSettings().TCIgnCase = false;

    item("mmIgnoreCase1")->trigger();
    EXPECT_TRUE(config::AppSettings().TCIgnCase);
    // TextLines is indexed by pane, 1 and 2. Every key is zero after the switch, and the recompare
    // waits as a pending job until firePendingJobs runs it.
    for (int pane = 1; pane <= 2; ++pane)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(st.TextLines[size_t(pane)][i]->Key, 0u) << pane << i;
    EXPECT_TRUE(w.PendingJobs().IsPending(ui::tjRecompare));

    w.firePendingJobs();
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 0);
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(window_->Rows().RowDiffers(row)) << row;

    // The other two switches take the same way.
    for (const char* name : {"mmIgnoreWS1", "mmIgnoreEmptyLines1"}) {
        const bool ws = config::AppSettings().TCIgnAllBl, empty = config::AppSettings().TCIgnEmptyLn;
        item(name)->trigger();
        // Each item flips exactly one of the two settings, so exactly one of the two "changed"
        // flags is true.
        EXPECT_NE(config::AppSettings().TCIgnAllBl != ws, config::AppSettings().TCIgnEmptyLn != empty) << name;
        EXPECT_TRUE(w.PendingJobs().IsPending(ui::tjRecompare)) << name;
        w.firePendingJobs();
    }
}

TEST_F(MainWindowCommandsTest, MenusOfferTheBuiltCommandsAndHideMissingWindows) {
    ui::TF_Main& w = makePair();
    for (const char* name : {"pmInLeftPane1", "pmNewerLeft1", "pmOrphansRight1", "InvertSelection", "mmCenter1",
                             "ScreenFont1", "PrinterFont1", "LineNumbers1", "mmDetailsPanel1", "mmIgnoreCase1",
                             "FirstDifference1", "LastDifference1"})
        EXPECT_TRUE(item(name)->isVisible()) << name;
    EXPECT_EQ(item("mmCenter1")->shortcut(), QKeySequence(Qt::Key_F2));
    // No settings, colours, about or update window is installed here.
    for (const char* name : {"mmColors1", "Settings1", "About1", "CheckforUpdates1", "TandexHelpDesk1",
                             "TandexWebsite1"})
        EXPECT_FALSE(item(name)->isVisible()) << name;
    for (const char* name : {"Edit1", "Navigation1", "Options1"})
        EXPECT_TRUE(w.findChild<QMenu*>(QLatin1String(name))->menuAction()->isVisible()) << name;
    // The ignore switches are checked as the settings say when the menu opens.
    config::AppSettings().TCIgnCase = true;
    w.arrangeLayout(ui::vtText);
    // menuPopup stands in for the menu opening. It sets the check marks from the settings, which
    // were changed here directly rather than through the item.
    w.MenusToolbar().menuPopup(w.findChild<QMenu*>(QStringLiteral("Options1")));
    EXPECT_TRUE(item("mmIgnoreCase1")->isChecked());
}

}  // namespace

namespace {

using namespace tandex::testing;

TEST_F(MainWindowCommandsTest, FilesInThisFolderOpensItAndSelectsOnlyItsOwnFiles) {
    ui::TF_Main& w = makeWindow();
    // Entries: 0 "a" with 1 "a/one", 2 "a/sub" with 3 "a/sub/deep", 4 "a/two"; 5 "top".
    addFolder(w, 0, 0, QStringLiteral("a"));
    addFile(w, 1, QStringLiteral("a/one"), 1);
    addFolder(w, 2, 1, QStringLiteral("a/sub"));
    addFile(w, 3, QStringLiteral("a/sub/deep"), 1);
    addFile(w, 4, QStringLiteral("a/two"), 1);
    addFile(w, 5, QStringLiteral("top"), 1);
    showFolders(w);
    // With every folder closed, only "a" and "top" show, so the command starts from a closed
    // folder under the caret at row 0.
    window_->FolderRows().CloseAllFolders();
    w.arrangeLayout(ui::vtFolder);
    ASSERT_EQ(visibleEntries(w), (std::vector<int>{0, 5}));
    window_->Editor().Caret.Row = 0;

    // The command opens "a" but not "a/sub", so entry 3 stays hidden. It selects only the files
    // directly in "a", entries 1 and 4, and leaves the subfolder and "top" unselected.
    w.SelectCommands().Selectallfilesinthisfolder1Click(nullptr);
    ASSERT_EQ(visibleEntries(w), (std::vector<int>{0, 1, 2, 4, 5}));
    std::vector<int> selected;
    for (int entry = 0; entry < 6; ++entry)
        if (window_->FolderRows().IsFolderEntrySelected(entry)) selected.push_back(entry);
    EXPECT_EQ(selected, (std::vector<int>{1, 4}));
}

}  // namespace
