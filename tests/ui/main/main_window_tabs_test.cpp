/*
 * Tests the tab bar and the per-tab view state. layoutTabBar turns a TTabBarInput, which carries
 * its own text-width callback, into captions, icons, close hints, positions, sizes and looks for
 * each slot, so widths here are exact numbers. The TabState tests go through the global tab slots:
 * saveTabState copies the shown document and view into the current slot, restoreTabState copies a
 * slot back, and SelectTabForViewType picks which slot is current. Each test starts from reset
 * settings and slots, because both are global and would carry over between tests.
 */
#include "ui/main/main_window_tabs.h"

#include <gtest/gtest.h>

#include "config/color_sets.h"
#include "engine/document_view.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "tests/ui/main/view_panes.h"

namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Every character 7 pixels wide, as a fixed font would measure.
ui::TTabBarInput barInput(int clientWidth) {
    ui::TTabBarInput in;
    in.clientWidth = clientWidth;
    // With 7 pixels a character, a name of n characters is 7 * n wide, the figure the width tests
    // below build on.
    in.textWidth = [](const QString& text) { return int(text.size()) * 7; };
    return in;
}

// Builds an in-use slot for the given view type; single defaults to false, which gives a two-pane
// tab.
ui::TTabBarInput::Slot fileTab(int type, const QString& left, const QString& right, bool single = false) {
    ui::TTabBarInput::Slot s;
    s.inUse = true;
    s.viewType = type;
    s.leftName = left;
    s.rightName = right;
    s.singlePaneView = single;
    return s;
}

// Different names are joined with the triple-bar question mark, equal names appear once, an empty
// side falls back to the other name, and a single-pane tab shows only the left name.
TEST(TabBar, CaptionsJoinDifferentNamesAndFallBackToTheOtherName) {
    struct Case {
        QString left, right;
        bool single;
        QString caption;
    } cases[] = {
        {"a.txt", "b.txt", false, QStringLiteral("a.txt \u2261?\u2261 b.txt")},
        {"same.txt", "same.txt", false, "same.txt"},
        {"", "right.txt", false, "right.txt"},
        {"left.txt", "", false, "left.txt"},
        {"a.txt", "b.txt", true, "a.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::tabCaption(fileTab(engine::tvText, c.left, c.right, c.single)), c.caption) << c.left.toStdString();
    // A trailing slash is dropped from a root, so /home/a/ appears as /home/a.
    EXPECT_EQ(ui::folderTabCaption("/home/a/", "/srv/b"), QStringLiteral("/home/a \u2261?\u2261 /srv/b"));
}

// Slots 0 to 3 hold the folder, text, binary and image views; each view gets its own icon index
// and its own close hint, shown with Ctrl+F4.
TEST(TabBar, EachViewHasItsIconAndCloseHint) {
    auto in = barInput(2000);
    in.tabs[0] = fileTab(engine::tvFolder, "", "");
    in.tabs[1] = fileTab(engine::tvText, "a", "b");
    in.tabs[2] = fileTab(engine::tvBinary, "a", "b");
    in.tabs[3] = fileTab(engine::tvImage, "a", "b");
    in.leftRoot = "/l/";
    in.rightRoot = "/r/";
    ui::TTabBar bar = ui::layoutTabBar(in);
    const std::pair<int, const char*> expected[] = {{13, " Close \"Folder Compare\" view    Ctrl+F4 "},
                                                    {12, " Close \"Text Compare\" view    Ctrl+F4 "},
                                                    {62, " Close \"Binary Compare\" view    Ctrl+F4 "},
                                                    {63, " Close \"Image Compare\" view    Ctrl+F4 "}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(bar.tabs[size_t(n)].iconIndex, expected[n].first);
        EXPECT_EQ(bar.tabs[size_t(n)].closeHint, QLatin1String(expected[n].second));
    }
    EXPECT_EQ(bar.tabs[0].caption, QStringLiteral("/l \u2261?\u2261 /r"));
    // showSession alone keeps the roots caption, since the session caption is still empty.
    in.showSession = true;
    EXPECT_EQ(ui::layoutTabBar(in).tabs[0].caption, QStringLiteral("/l \u2261?\u2261 /r"));  // no session caption yet
    in.sessionCaption = "Nightly";
    EXPECT_EQ(ui::layoutTabBar(in).tabs[0].caption, "Nightly");
    // A cancelled run's rows say so first, on the folder tab only.
    in.folderRunCanceled = true;
    bar = ui::layoutTabBar(in);
    EXPECT_EQ(bar.tabs[0].caption, "Compare Folders canceled: Nightly");
    EXPECT_EQ(bar.tabs[1].caption, QStringLiteral("a \u2261?\u2261 b"));
}

// A tab's natural width is its text width plus 55: abc gives 21 + 55 = 76 and abcdef gives 42 + 55
// = 97, so the second tab starts at 76 and the bar is 173 wide.
TEST(TabBar, TabsFollowEachOtherAtTheirNaturalWidth) {
    auto in = barInput(2000);
    in.tabs[0] = fileTab(engine::tvText, "abc", "");       // 3 chars
    in.tabs[1] = fileTab(engine::tvBinary, "abcdef", "");  // 6 chars
    in.currentTab = 1;
    const ui::TTabBar bar = ui::layoutTabBar(in);
    EXPECT_FALSE(bar.shrunk);
    EXPECT_EQ(bar.tabs[0].left, 0);
    EXPECT_EQ(bar.tabs[0].width, 21 + 55);
    EXPECT_EQ(bar.tabs[1].left, 76);
    EXPECT_EQ(bar.tabs[1].width, 42 + 55);
    EXPECT_EQ(bar.totalWidth, 76 + 97);
    // A slot not in use gets no visible tab.
    EXPECT_FALSE(bar.tabs[2].visible);
    // The label hint is the name padded with a space on each side; it stays off while the tabs are
    // not shrunk.
    EXPECT_EQ(bar.tabs[0].labelHint, " abc ");
    EXPECT_FALSE(bar.tabs[0].labelHintOn);
    // The current tab gets the active colour and close image 0, the others the inactive colour and
    // close image 2.
    EXPECT_EQ(bar.tabs[1].backgroundColor, tandex::config::TabActCol);
    EXPECT_EQ(bar.tabs[0].backgroundColor, tandex::config::TabInActCol);
    EXPECT_EQ(bar.tabs[1].closeImage, 0);
    EXPECT_EQ(bar.tabs[0].closeImage, 2);
}

// Four tabs of 40 characters need 280 + 55 = 335 each, 1340 in all, more than the 400 available,
// so they shrink.
TEST(TabBar, FourWideTabsShrinkProportionallyWithHintsUntilTheyFitAgain) {
    auto in = barInput(400);
    const QString wide(40, QLatin1Char('w'));  // 280 + 55 pixels a tab
    for (int n = 0; n < 4; ++n) in.tabs[size_t(n)] = fileTab(engine::tvText, wide, "");
    ui::TTabBar bar = ui::layoutTabBar(in);
    ASSERT_TRUE(bar.shrunk);
    // totalWidth keeps the natural sum even after shrinking.
    EXPECT_EQ(bar.totalWidth, 4 * 335);
    for (int n = 0; n < 4; ++n) {
        const auto& t = bar.tabs[size_t(n)];
        EXPECT_EQ(t.naturalWidth, 335);
        // Each width is scaled by the client width over the natural total: 335 * 400 / 1340 = 100.
        EXPECT_EQ(t.width, 100);  // 335 * 400 / 1340
        EXPECT_EQ(t.left, 100 * n);
        EXPECT_TRUE(t.labelHintOn);
        // Tab 0 is current by default, so its label is 2 wider and its close button 1 further
        // right: label 47 against 45, close at 83 against 82.
        const int c = n == 0 ? 1 : 0;
        EXPECT_EQ(t.labelWidth, 100 + 2 * c - 55);
        EXPECT_EQ(t.closeLeft, 100 + c - 18);
    }
    // Two tabs closed: the rest fits and the hints go.
    in.tabs[2].inUse = in.tabs[3].inUse = false;
    // Two tabs need 2 * 335 = 670, which fits in 700, so they keep their natural width.
    in.clientWidth = 700;
    bar = ui::layoutTabBar(in);
    EXPECT_FALSE(bar.shrunk);
    EXPECT_EQ(bar.tabs[1].width, 335);
    EXPECT_FALSE(bar.tabs[0].labelHintOn);
}

// In the classic look the current tab has bevel 1 and is offset by 1 while the others have bevel
// 2; the flat look has no bevel and shows separators.
TEST(TabBar, ClassicLookRaisesTheCurrentTabFlatLookSeparatesInactiveTabs) {
    auto in = barInput(2000);
    for (int n = 0; n < 4; ++n) in.tabs[size_t(n)] = fileTab(engine::tvText, "x", "");
    in.currentTab = 2;
    in.flatLook = false;
    ui::TTabBar bar = ui::layoutTabBar(in);
    EXPECT_EQ(bar.tabs[2].bevel, 1);
    EXPECT_EQ(bar.tabs[2].offset, 1);
    EXPECT_EQ(bar.tabs[0].bevel, 2);
    EXPECT_EQ(bar.tabs[0].offset, 0);
    // The current label sits one pixel higher and is two wider.
    EXPECT_EQ(bar.tabs[2].labelTop, bar.tabs[0].labelTop - 1);
    EXPECT_EQ(bar.tabs[2].labelWidth, bar.tabs[0].labelWidth + 2);
    // The current tab's close button sits at top 3 in the classic look.
    EXPECT_EQ(bar.tabs[2].closeTop, 3);
    for (const auto& t : bar.tabs) EXPECT_FALSE(t.separatorVisible);

    in.flatLook = true;
    bar = ui::layoutTabBar(in);
    EXPECT_EQ(bar.tabs[2].bevel, 0);
    EXPECT_TRUE(bar.tabs[0].separatorVisible);
    EXPECT_FALSE(bar.tabs[1].separatorVisible);  // left of the current tab
    EXPECT_FALSE(bar.tabs[2].separatorVisible);  // the current tab
    EXPECT_TRUE(bar.tabs[3].separatorVisible);
}

// ---- tab state --------------------------------------------------------------

class TabState : public ::testing::Test {
protected:
    // Both the settings and the tab slots are global, so each test resets them; TearDown resets
    // them too, so the next test in any suite finds them fresh.
    void SetUp() override {
        tandex::config::AppSettings() = tandex::config::TAppSettings();
        engine::fccTabs().InitTabSlots();
    }
    void TearDown() override { SetUp(); }

    // Opens a tab of the type and makes it what the stores show.
    void openTab(int type) {
        // Opens a slot for the type and sets the mode flags to match; callers fill in the stores
        // and then save.
        auto& s = doc_.Document();
        engine::fccTabs().SelectTabForViewType(type);
        s.FolderMode = type == engine::tvFolder;
        s.BinaryMode = type == engine::tvBinary;
    }

    tandex::testing::OwnDocument doc_;
};

// Puts the text tab in each of the four slots in turn, with the other tabs opened before and after
// it, and checks that a round trip through a binary tab brings all of the text tab's state back.
TEST_F(TabState, TextBinaryTextRoundTripRestoresTheTextTabInEverySlot) {
    auto& s = doc_.Document();
    auto& r = doc_.View().RowMaps;
    for (int at = 0; at < 4; ++at) {
        // Resets the slots for each position, so every pass opens its tabs from an empty bar.
        SetUp();
        // Other tabs before and after the text tab, the binary one among them.
        std::vector<int> others{engine::tvImage, engine::tvFolder, engine::tvBinary};
        for (int k = 0; k < at; ++k) openTab(others[size_t(k)]);
        openTab(engine::tvText);
        ASSERT_EQ(engine::fccTabs().CurrentTab, at);
        // The left pane gets 3 rows, the right 4 with one row changed; the line counts restored
        // later come from these panes.
        tandex::testing::loadViewPanes(doc_.View(), {"alpha", "beta", "gamma"}, {"alpha", "BETA", "gamma", "delta"});
        s.FileNames = {"", "l.txt", "r.txt"};
        s.FilePaths = {"", "/a/", "/b/"};
        s.FileSizes = {-1, 17, 22};
        s.FileTimes = {0, 111, 222};
        s.FileErrors = {0, 0, 0};
        s.FileKinds = {0, 8, 5};
        s.SideAccessKinds = {0, 1, 3};
        // Filter 2 is applied to the rows before saving, so the restore must bring back both the
        // filter and the row count, 4.
        r.TextViewFilter = 2;
        r.FilterTextRows(0);
        doc_.View().LineEditor.CaretGoTo(3, 1);
        ui::TTabViewState text;
        text.topRow = 2;
        text.activePane = 2;
        text.filterImage = 17;
        text.longestLines = {0, 5, 7};
        text.ruleFixedKinds = {0, 1, 0};
        ui::saveTabState(doc_.View(), text);

        for (int k = at; k < 3; ++k) openTab(others[size_t(k)]);
        openTab(engine::tvBinary);
        ASSERT_NE(engine::fccTabs().CurrentTab, at);
        // The binary tab overwrites names, sizes, counts and kinds in the shared stores, so the
        // checks below can only pass if the restore writes them back.
        s.FileNames = {"", "x.bin", "y.bin"};
        s.FileSizes = {-1, 4000, 4001};
        s.LineCount = {0, 250, 251};
        s.FileKinds = {0, 1, 1};
        s.SideAccessKinds = {0, 2, 2};
        r.BinaryViewFilter = 3;
        ui::TTabViewState binary;
        binary.topRow = 9;
        binary.activePane = 1;
        binary.forceBinary = true;
        binary.filterImage = 26;
        ui::saveTabState(doc_.View(), binary);

        engine::fccTabs().SelectTabForViewType(engine::tvText);
        // Starts from the binary state, so each field that comes out equal to the text values
        // proves the restore wrote it.
        ui::TTabViewState back = binary;
        ASSERT_TRUE(ui::restoreTabState(doc_.View(), back));
        EXPECT_EQ(back.topRow, 2);
        EXPECT_EQ(back.activePane, 2);
        EXPECT_EQ(back.filterImage, 17);
        EXPECT_FALSE(back.forceBinary);
        EXPECT_EQ(back.longestLines, (std::array<int, 3>{0, 5, 7}));
        EXPECT_EQ(back.ruleFixedKinds, (std::array<quint8, 3>{0, 1, 0}));
        EXPECT_EQ(r.TextViewFilter, 2);
        EXPECT_EQ(r.TextRowCount, 4);
        EXPECT_EQ(doc_.View().LineEditor.GetEditCaret(), QPoint(3, 1));
        EXPECT_EQ(doc_.View().LineEditor.ActiveSide, 2);
        EXPECT_EQ(s.BinaryMode, 0);
        EXPECT_EQ(s.FolderMode, 0);
        EXPECT_EQ(s.FileNames, (engine::TFileNames{"", "l.txt", "r.txt"}));
        EXPECT_EQ(s.FilePaths, (engine::TFilePaths{"", "/a/", "/b/"}));
        EXPECT_EQ(s.FileSizes, (std::array<qint64, 3>{-1, 17, 22}));
        EXPECT_EQ(s.FileTimes, (std::array<engine::TFileTime, 3>{0, 111, 222}));
        EXPECT_EQ(s.FileKinds, (std::array<quint8, 3>{0, 8, 5}));
        // The line counts {0, 3, 4} were never set by hand; they come from the loaded panes, and
        // MaxLineCount is the larger, 4.
        EXPECT_EQ(s.LineCount, (std::array<int, 3>{0, 3, 4}));
        EXPECT_EQ(s.MaxLineCount, 4);
        EXPECT_EQ(s.SideAccessKinds, (std::array<quint8, 3>{0, 1, 3}));

        // And the binary tab keeps its own.
        engine::fccTabs().SelectTabForViewType(engine::tvBinary);
        // Selecting the binary tab and restoring again gives its own top row, filter and mode, so
        // the text restore left that slot as it was.
        ASSERT_TRUE(ui::restoreTabState(doc_.View(), back));
        EXPECT_EQ(back.topRow, 9);
        EXPECT_TRUE(back.forceBinary);
        EXPECT_EQ(r.BinaryViewFilter, 3);
        EXPECT_EQ(s.BinaryMode, 1);
        EXPECT_EQ(s.FileNames[1], "x.bin");
    }
}

// The text tab was opened first and sits in slot 0, so the folder tab is slot 1; saving it stores
// the folder filter, 3, but not the file names.
TEST_F(TabState, FolderTabKeepsTheFileDataOfTheFileTabs) {
    auto& s = doc_.Document();
    openTab(engine::tvText);
    s.FileNames = {"", "a", "b"};
    ui::saveTabState(doc_.View(), {});
    openTab(engine::tvFolder);
    doc_.View().FolderRowMaps.FolderViewFilter = 3;
    ui::saveTabState(doc_.View(), {});
    const auto& folderSlot = engine::fccTabs().TabSlots[1];
    EXPECT_EQ(folderSlot.ViewFilter, 3);
    EXPECT_TRUE(folderSlot.FileData.FileNames[1].isEmpty());  // not copied in folder mode
    // Changed after the save, so an unchanged value after the restore shows the folder restore
    // writes no file names.
    s.FileNames = {"", "changed", "changed"};
    ui::TTabViewState v;
    ASSERT_TRUE(ui::restoreTabState(doc_.View(), v));
    EXPECT_EQ(s.FolderMode, 1);
    EXPECT_EQ(s.FileNames[1], "changed");  // the folder view leaves them alone
}

// The folder view's roots' times (its headers) and its current row come
// back after a file tab was shown, which has times and a caret of its own.
TEST_F(TabState, FolderTabKeepsItsRootTimesAndItsCurrentRow) {
    // Saves the folder tab's root times and caret row, then overwrites both from a text tab;
    // restoring each tab in turn must give each its own values.
    auto& s = doc_.Document();
    auto& f = doc_.View().FolderRowMaps;
    openTab(engine::tvFolder);
    f.FolderRowCount = 6;
    s.FileTimes = {0, 1111, 2222};
    doc_.View().LineEditor.CaretGoTo(1, 4);
    ui::saveTabState(doc_.View(), {});
    openTab(engine::tvText);
    s.FileTimes = {0, 7, 8};
    doc_.View().LineEditor.CaretGoTo(1, 1);
    ui::saveTabState(doc_.View(), {});
    engine::fccTabs().SelectTabForViewType(engine::tvFolder);
    ui::TTabViewState v;
    ASSERT_TRUE(ui::restoreTabState(doc_.View(), v));
    EXPECT_EQ(s.FileTimes, (std::array<engine::TFileTime, 3>{0, 1111, 2222}));
    // The caret was put at row 4, so the folder restore puts the current row back at 4.
    EXPECT_EQ(doc_.View().LineEditor.GetCaretRow(), 4);
    engine::fccTabs().SelectTabForViewType(engine::tvText);
    ASSERT_TRUE(ui::restoreTabState(doc_.View(), v));
    EXPECT_EQ(s.FileTimes, (std::array<engine::TFileTime, 3>{0, 7, 8}));
}

// No tab was opened, so slot 0 is not in use: the save leaves its ViewPosition at 1, and the
// restore returns false without touching v.
TEST_F(TabState, NothingIsSavedOrRestoredForASlotNotInUse) {
    ui::TTabViewState v;
    v.topRow = 44;
    ui::saveTabState(doc_.View(), v);
    EXPECT_EQ(engine::fccTabs().TabSlots[0].ViewPosition, 1);
    EXPECT_FALSE(ui::restoreTabState(doc_.View(), v));
    EXPECT_EQ(v.topRow, 44);
}

}  // namespace
