/*
 * Checks the functions that derive per-control states from a snapshot of the window: controlState
 * for toolbar buttons and the window caption, menuState for each menu's items, and helpers for
 * select-button faces, title width, filter images, differing-row marking and the pane information
 * line. Most tests start from the textView or folderView baseline, change a few snapshot fields
 * and look controls up by name with at. The DifferingRows tests instead load lines into a document
 * view under reset global settings and count the rows that differ.
 */
#include "ui/main/main_window_state.h"

#include <gtest/gtest.h>

#include "access/file_times.h"
#include "config/num_format.h"
#include "engine/document_view.h"
#include "engine/rows.h"
#include "tests/ui/main/view_panes.h"
#include "ui/main/main_window_layout.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using ui::TControlSnapshot;

namespace {

// A control the state leaves out yields a static default item, so a check on a missing name
// compares default field values instead of failing the lookup; EXPECT_NE(..., true) in the save
// test relies on this to accept an absent entry.
const ui::TItemState& at(const ui::TControlState& st, const char* name) {
    static const ui::TItemState none;
    const auto it = st.find(QLatin1String(name));
    return it == st.end() ? none : it->second;
}

// Baseline text comparison with two named files; index 0 of each per-pane array holds a
// placeholder because panes are numbered 1 and 2.
TControlSnapshot textView() {
    TControlSnapshot s;
    s.viewType = ui::vtText;
    s.caretViewActive = true;
    s.tabInUse = true;
    s.rowCount = 10;
    s.fileNames = {"", "a.txt", "b.txt"};
    s.leftHasDisplayPath = true;
    s.fileSizes = {-1, 10, 12};
    s.lineCounts = {0, 5, 6};
    return s;
}

// Baseline folder comparison: two folders among eight store entries, six of which are files, which
// the folder navigation test compares its difference counts against.
TControlSnapshot folderView() {
    TControlSnapshot s;
    s.viewType = ui::vtFolder;
    s.tabInUse = true;
    s.rowCount = 8;
    s.folderCount = 2;
    s.storeEntryCount = 8;
    s.fileEntryCount = 6;
    return s;
}

// The caption appends the name of the filter read for the shown view, so filter 3 in the text view
// gives "Show different lines" while filter 0 gives the bare title.
TEST(ControlState, WindowCaptionFollowsTheShownViewsFilter) {
    struct Case {
        int view, filter;
        const char* caption;
    } cases[] = {
        {ui::vtText, 0, "Tandex"},
        {ui::vtText, 3, "Tandex  -   Show different lines "},
        {ui::vtText, 1, "Tandex  -   Show equal lines "},
        {ui::vtBinary, 5, "Tandex  -   Hide different lines "},
        {ui::vtFolder, 4, "Tandex  -   Show orphaned files "},
        {ui::vtFolder, 0, "Tandex"},
        // No filter applies to pictures; a name left by the view shown before would mislead.
        {ui::vtImage, 3, "Tandex"},
    };
    for (const auto& c : cases) {
        // Folder cases start from folderView so the folder counts are set; every other view starts
        // from textView.
        TControlSnapshot s = c.view == ui::vtFolder ? folderView() : textView();
        s.viewType = c.view;
        s.binaryMode = c.view == ui::vtBinary;
        // All three filters get the same value, so the caption matches whichever one the view
        // reads.
        s.textViewFilter = s.binaryViewFilter = s.folderViewFilter = c.filter;
        if (c.view == ui::vtBinary) s.textViewFilter = 0;  // the binary filter is the one read
        EXPECT_EQ(at(ui::controlState(s), "F_Main").caption, QLatin1String(c.caption)) << c.view << "/" << c.filter;
    }
}

// The quoted name depends on the view type and on singlePaneView, so the text view gives "Text
// Compare" in two panes and "Text view" in one.
TEST(ControlState, CloseViewCaptionNamesTheViewAndMode) {
    struct Case {
        int view;
        bool single;
        const char* caption;
    } cases[] = {
        {ui::vtText, false, "Close \"Text Compare\" view"},
        {ui::vtText, true, "Close \"Text view\""},
        {ui::vtBinary, false, "Close \"Binary Compare\" view"},
        {ui::vtImage, false, "Close \"Image Compare\" view"},
        {ui::vtImage, true, "Close \"Image view\""},
    };
    for (const auto& c : cases) {
        TControlSnapshot s = textView();
        s.viewType = c.view;
        s.singlePaneView = c.single;
        EXPECT_EQ(at(ui::controlState(s), "pmCloseView").caption, QLatin1String(c.caption));
    }
}

// Visibility depends on the folder view and deleteList, enablement on selectedCount; the hint and
// image switch from singular to plural between one selected file (image 8) and three (image 9).
TEST(ControlState, DeleteButtonShowsInTheFolderViewWithADeleteListAndItsCountedHint) {
    TControlSnapshot s = folderView();
    s.selectedCount = 0;
    auto st = ui::controlState(s);
    EXPECT_EQ(at(st, "TB_DELETE").visible, true);
    EXPECT_EQ(at(st, "TB_DELETE").enabled, false);
    s.selectedCount = 1;
    st = ui::controlState(s);
    EXPECT_EQ(at(st, "TB_DELETE").enabled, true);
    EXPECT_EQ(at(st, "TB_DELETE").hint, QStringLiteral(" Delete selected file... "));
    EXPECT_EQ(at(st, "TB_DELETE").image, 8);
    s.selectedCount = 3;
    st = ui::controlState(s);
    EXPECT_EQ(at(st, "TB_DELETE").hint, QStringLiteral(" Delete selected files... "));
    EXPECT_EQ(at(st, "TB_DELETE").image, 9);
    EXPECT_EQ(at(ui::controlState(textView()), "TB_DELETE").visible, false);
    s.deleteList = false;
    EXPECT_EQ(at(ui::controlState(s), "TB_DELETE").visible, false);
}

// The cases show HEX enabled when one side is a NewL or NewR text and the other a real file, and
// disabled when both are new texts, both are empty or the view is already binary; the hint stays
// the same either way.
TEST(ControlState, HexButtonNeedsOneRealFileBesideANewText) {
    struct Case {
        QString left, right;
        bool binary, enabled;
    } cases[] = {
        {"NewL.txt", "real.txt", false, true},
        {"real.txt", "NewR.txt", false, true},
        {"NewL.txt", "NewR.txt", false, false},
        {"", "", false, false},
        {"a.txt", "b.txt", true, false},  // already binary
    };
    for (const auto& c : cases) {
        TControlSnapshot s = textView();
        s.fileNames = {"", c.left, c.right};
        s.binaryMode = c.binary;
        const auto st = ui::controlState(s);
        EXPECT_EQ(at(st, "TB_HEX").enabled, c.enabled) << c.left.toStdString() << " " << c.right.toStdString();
        EXPECT_EQ(at(st, "TB_HEX").hint, QStringLiteral(" Compare the current files in HEX mode (Binary Compare) "));
        EXPECT_EQ(at(st, "TB_HEX").showHint, true);  // GSShowHintDB shows hints of disabled buttons too
    }
    TControlSnapshot s = textView();
    s.fileNames = {"", "", ""};
    // With showHintDB off, a disabled button loses its hint display.
    s.showHintDB = false;
    EXPECT_EQ(at(ui::controlState(s), "TB_HEX").showHint, false);
}

// In the text view a size of -2 in either pane disables swapping; the folder view ignores
// fileSizes, and a single pane hides the button.
TEST(ControlState, SwapIsRefusedBesideAnOpenError) {
    TControlSnapshot s = textView();
    EXPECT_EQ(at(ui::controlState(s), "fbSWAP").enabled, true);
    s.fileSizes[2] = -2;
    EXPECT_EQ(at(ui::controlState(s), "fbSWAP").enabled, false);
    s = folderView();
    s.fileSizes = {-2, -2, -2};  // not read in the folder view
    EXPECT_EQ(at(ui::controlState(s), "fbSWAP").enabled, true);
    s.singlePaneView = true;
    EXPECT_EQ(at(ui::controlState(s), "fbSWAP").visible, false);
}

// Each non-text view must leave both save buttons not enabled, either set false or absent from the
// state.
TEST(ControlState, SaveButtonsOnlyInTheTextView) {
    for (int view : {ui::vtFolder, ui::vtBinary, ui::vtImage, ui::vtFree}) {
        TControlSnapshot s = view == ui::vtFolder ? folderView() : textView();
        s.viewType = view;
        const auto st = ui::controlState(s);
        EXPECT_NE(at(st, "fbSaveFileL").enabled, true) << view;
        EXPECT_NE(at(st, "fbSaveFileR").enabled, true) << view;
    }
    const auto st = ui::controlState(textView());
    EXPECT_EQ(at(st, "fbSaveFileL").enabled, true);
    EXPECT_EQ(at(st, "fbSaveFileR").enabled, true);
}

// With five folder rows both stepping buttons are enabled at position 2, and the next hint adds
// the next file name on a second line.
TEST(ControlState, FileSteppingStopsAtTheLastFolderRow) {
    TControlSnapshot s = textView();
    s.folderTabExists = true;
    s.folderRowCount = 5;
    s.prevFileName = "p.txt";
    s.nextFileName = "n.txt";
    s.folderListPos = 2;
    auto st = ui::controlState(s);
    EXPECT_EQ(at(st, "TB_PREVFILE").enabled, true);
    EXPECT_EQ(at(st, "TB_NEXTFILE").enabled, true);
    EXPECT_EQ(at(st, "TB_NEXTFILE").hint,
              QStringLiteral(" Load & compare the next file pair from a Folder Compare view:    Ctrl+N \n n.txt "));
    // Position 4 is folderRowCount - 1; the expectations below show previous stepping disabled
    // there and its hint carrying no file name.
    s.folderListPos = 4;  // the last row
    st = ui::controlState(s);
    EXPECT_EQ(at(st, "TB_PREVFILE").enabled, false);
    EXPECT_EQ(at(st, "TB_PREVFILE").hint,
              QStringLiteral(" Load & compare the previous file pair from a Folder Compare view:    Ctrl+B "));
    s.folderListPos = 2;
    s.folderTabExists = false;
    EXPECT_EQ(at(ui::controlState(s), "TB_NEXTFILE").enabled, false);
    // Called directly with an empty name, the helper gives the single-file wording and no name
    // line.
    EXPECT_EQ(ui::stepFileHint(false, true, {}), " Load the previous file from a Folder Compare view:    Ctrl+B ");
}

// The active pane picks the arrow image and the target side: pane 1 copies to the right with image
// 6, pane 2 to the left with image 7.
TEST(ControlState, CopyButtonPointsAtTheOtherPane) {
    TControlSnapshot s = textView();
    s.selectedCount = 3;
    s.activePane = 1;
    auto st = ui::controlState(s);
    EXPECT_EQ(at(st, "TB_COPYTO").enabled, true);
    EXPECT_EQ(at(st, "TB_COPYTO").image, 6);
    EXPECT_EQ(at(st, "TB_COPYTO").hint, QStringLiteral(" Copy the 3 selected lines to the right pane... "));
    s.activePane = 2;
    s.selectedCount = 1;
    // Turning cfCopyLines off drops the trailing "..." from the hint, and one selected line uses
    // the singular wording without a count.
    s.cfCopyLines = false;
    st = ui::controlState(s);
    EXPECT_EQ(at(st, "TB_COPYTO").image, 7);
    EXPECT_EQ(at(st, "TB_COPYTO").hint, QStringLiteral(" Copy the selected line to the left pane "));
    s.binaryMode = true;
    EXPECT_EQ(at(ui::controlState(s), "TB_COPYTO").enabled, false);
}

TEST(ControlState, FilterHintAndImagesFollowTheFilterShown) {
    // filterOfImage must invert filterImage for each of the seven filter indices 0 to 6.
    for (int f = 0; f < 7; ++f) EXPECT_EQ(ui::filterOfImage(ui::filterImage(f)), f);
    TControlSnapshot s = textView();
    // The filter hint is read from filterImage, not from the view filters, and its wording depends
    // on the view type.
    s.filterImage = 17;
    EXPECT_EQ(at(ui::controlState(s), "TB_FILTER").hint, QStringLiteral(" Show different lines "));
    s = folderView();
    s.filterImage = 26;
    EXPECT_EQ(at(ui::controlState(s), "TB_FILTER").hint, QStringLiteral(" Show different and orphaned files "));
}

// In the image view the left select button steps frames because only the left pane has extra
// frames, while the right one stays disabled; navigation, editing and filtering are disabled.
TEST(ControlState, ImageViewTurnsSelectButtonsIntoFrameSteppers) {
    TControlSnapshot s = textView();
    s.viewType = ui::vtImage;
    s.extraFrames = {0, 3, 0};
    const auto st = ui::controlState(s);
    EXPECT_EQ(at(st, "fbLSelAll").hint, QStringLiteral(" Show prev/next icon frame "));
    EXPECT_EQ(at(st, "fbLSelAll").enabled, true);
    EXPECT_EQ(at(st, "fbRSelAll").enabled, false);
    EXPECT_EQ(at(st, "fbLSelNew").visible, false);
    EXPECT_EQ(at(st, "TB_1to1").visible, true);
    EXPECT_EQ(at(st, "Navigation1").enabled, false);
    EXPECT_EQ(at(st, "Edit1").enabled, false);
    EXPECT_EQ(at(st, "TB_FILTER").enabled, false);
}

// Adding 256 to a tag moves it from the left pane to the right, as 257 gives the same equal face
// and image 83 as tag 1; the folder flag switches the wording between files and lines.
TEST(ControlState, SelectButtonFacesFollowTheirTags) {
    struct Case {
        int tag;
        bool folder;
        const char *hint, *caption;
        int image;
    } cases[] = {
        {0, true, " Select all newer files in left pane ", "new", 68},
        {256, false, " Select all different lines in right pane ", "diff", 69},
        {1, true, " Select all equal files in left pane ", "equal", 83},
        {257, false, " Select all equal lines in right pane ", "equal", 83},
        {2, false, " Select all items in left pane ", "all", 67},
        {260, true, " Deselect all items in right pane ", "none", 84},
    };
    for (const auto& c : cases) {
        const auto face = ui::selectButtonFace(c.tag, c.folder);
        EXPECT_EQ(face.hint, QLatin1String(c.hint));
        EXPECT_EQ(face.caption, QLatin1String(c.caption));
        EXPECT_EQ(face.image, c.image);
    }
}

// The cases fit the title width as the first number minus the second minus 20, but never below
// 215: 1000 - 500 - 20 = 480, while 600 - 500 - 20 = 80 is raised to 215; a second number of 0
// also gives 215.
TEST(ControlState, AppTitleNeverNarrowerThan215) {
    EXPECT_EQ(ui::appTitleWidth(1000, 500), 480);
    EXPECT_EQ(ui::appTitleWidth(600, 500), 215);
    EXPECT_EQ(ui::appTitleWidth(400, 500), 215);  // buttons reach past the edge
    EXPECT_EQ(ui::appTitleWidth(1000, 0), 215);   // no end button: no free width
    EXPECT_EQ(ui::titleEndButton(ui::vtFolder), "TB_DELETE");
    EXPECT_EQ(ui::titleEndButton(ui::vtBinary), "TB_PREVFILE");
    EXPECT_EQ(ui::titleEndButton(ui::vtImage), "TB_1to1");
    EXPECT_EQ(ui::titleEndButton(ui::vtText), "TB_UNDOR");
}

// Difference stepping is enabled only with between one and five differences (fewer than the six
// file entries) and with filter 0, 5 or 6; filter 3 disables it.
TEST(ControlState, FolderNavigationNeedsFewerDifferencesThanFilesAndAnOpenFilter) {
    struct Case {
        int diffs, filter;
        bool enabled;
    } cases[] = {{0, 0, false}, {2, 0, true}, {6, 0, false}, {2, 5, true}, {2, 6, true}, {2, 3, false}};
    for (const auto& c : cases) {
        TControlSnapshot s = folderView();
        s.diffCount = c.diffs;
        s.folderViewFilter = c.filter;
        const auto st = ui::controlState(s);
        EXPECT_EQ(at(st, "TB_DIFNEXT").enabled, c.enabled) << c.diffs << "/" << c.filter;
        EXPECT_EQ(at(st, "NextDifference1").enabled, c.enabled);
    }
}

// ---- menu popup rules -------------------------------------------------------

TEST(MenuRules, PerViewPopupStates) {
    // Expected item states for each view type; the free and image views have no rows, so Find is
    // disabled there while the others enable it.
    struct Case {
        int view;
        bool hasRows;
        bool saveAs, replace, swap, visibleWS, ignore, orphans;
        const char *gotoCaption, *swapCaption, *copyCaption;
    } cases[] = {
        {ui::vtFree, false, true, false, false, false, false, false, " Go to Line...", "Swap files", "Copy"},
        {ui::vtFolder, true, false, false, true, false, false, true, " Go to Line...", "Swap folders",
         "Copy file name(s)"},
        {ui::vtText, true, true, true, true, true, true, true, " Go to Line...", "Swap files", "Copy"},
        {ui::vtBinary, true, false, false, true, true, false, true, " Go to Byte Address...", "Swap files", "Copy"},
        {ui::vtImage, false, true, false, false, false, false, false, " Go to Line...", "Swap files", "Copy"},
    };
    for (const auto& c : cases) {
        ui::TMenuSnapshot m;
        m.viewType = c.view;
        m.hasRows = c.hasRows;
        // These fields stay fixed across cases so only the view type and hasRows vary.
        m.lineCounts = {0, 3, 3};
        m.selectAllEnabled = true;
        const auto file = ui::menuState("File1", m);
        const auto edit = ui::menuState("Edit1", m);
        const auto search = ui::menuState("Navigation1", m);
        const auto view = ui::menuState("mmVisibleTabs1", m);
        const auto options = ui::menuState("Options1", m);
        EXPECT_EQ(at(file, "SaveLeftFileAs1").enabled, c.saveAs) << c.view;
        EXPECT_EQ(at(search, "Replace1").enabled, c.replace) << c.view;
        EXPECT_EQ(at(search, "GotoLine1").caption, QLatin1String(c.gotoCaption));
        EXPECT_EQ(at(search, "Find1").enabled, c.hasRows);
        EXPECT_EQ(at(view, "mmSwapFiles1").enabled, c.swap) << c.view;
        EXPECT_EQ(at(view, "mmSwapFiles1").caption, QLatin1String(c.swapCaption));
        EXPECT_EQ(at(view, "miVisibleWS").enabled, c.visibleWS) << c.view;
        EXPECT_EQ(at(options, "mmIgnoreCase1").enabled, c.ignore) << c.view;
        EXPECT_EQ(at(edit, "Copy1").caption, QLatin1String(c.copyCaption));
        EXPECT_EQ(at(edit, "SelectAllOrphans").enabled, c.orphans) << c.view;
        EXPECT_EQ(at(edit, "Cut1").visible, c.view == ui::vtText);
    }
}

// Copy and Paste need a selection and clipboard text; focus in a details field disables Undo and
// hides Cut, and a single pane disables SelectAllNewer even when selecting newer files is enabled.
TEST(MenuRules, EditItemsFollowFocusSelectionAndClipboard) {
    ui::TMenuSnapshot m;
    m.viewType = ui::vtText;
    m.hasRows = true;
    auto edit = ui::menuState("Edit1", m);
    EXPECT_EQ(at(edit, "Copy1").enabled, false);
    EXPECT_EQ(at(edit, "Paste1").enabled, false);
    m.selectionExists = true;
    m.clipboardText = true;
    m.activeUndo = true;
    edit = ui::menuState("Edit1", m);
    EXPECT_EQ(at(edit, "Copy1").enabled, true);
    EXPECT_EQ(at(edit, "Cut1").enabled, true);
    EXPECT_EQ(at(edit, "Paste1").enabled, true);
    EXPECT_EQ(at(edit, "Undo1").enabled, true);
    m.detailsFocus = true;  // a details field takes the keys
    edit = ui::menuState("Edit1", m);
    EXPECT_EQ(at(edit, "Undo1").enabled, false);
    EXPECT_EQ(at(edit, "Cut1").visible, false);
    m.detailsFocus = false;
    m.singlePaneView = true;
    m.selectNewEnabled = true;
    EXPECT_EQ(at(ui::menuState("Edit1", m), "SelectAllNewer").enabled, false);
}

TEST(MenuRules, ViewAndOptionChecksFollowTheSettings) {
    ui::TMenuSnapshot m;
    m.viewType = ui::vtText;
    m.lineNumbers = false;
    m.diffBar = true;
    m.singlePaneView = true;
    m.ignoreCase = true;
    const auto view = ui::menuState("mmVisibleTabs1", m);
    // The checks mirror the settings, but the thumbnail bar is disabled in the single-pane view
    // although still checked.
    EXPECT_EQ(at(view, "LineNumbers1").checked, false);
    EXPECT_EQ(at(view, "Thumbnailbar1").checked, true);
    EXPECT_EQ(at(view, "Thumbnailbar1").enabled, false);
    const auto options = ui::menuState("Options1", m);
    EXPECT_EQ(at(options, "mmIgnoreCase1").checked, true);
    EXPECT_EQ(at(options, "mmIgnoreWS1").checked, false);
}

// ---- differing rows ---------------------------------------------------------

class DifferingRows : public ::testing::Test {
protected:
    // AppSettings is shared global state, so it is reset before and after each test to keep one
    // test's options out of the next.
    void SetUp() override { config::AppSettings() = config::TAppSettings(); }
    void TearDown() override { config::AppSettings() = config::TAppSettings(); }

    tandex::testing::OwnDocument doc_;
};

// Left row 5 is missing, so that row always differs; with nothing ignored rows 0 to 3 and 5
// differ, giving 5, and each ignore option removes the rows it makes equal, such as "all blanks"
// leaving only rows 0 and 5.
TEST_F(DifferingRows, EachIgnoreOptionDecidesWhatCounts) {
    struct Case {
        const char* name;
        void (*set)(config::TAppSettings&);
        int count;
    } cases[] = {
        // Rows: case only, inner blanks, leading blanks, trailing blanks, a gap.
        {"nothing ignored", [](config::TAppSettings& s) { s.TCIgnAllBl = s.TCIgnTrailBl = false; }, 5},
        {"case", [](config::TAppSettings& s) { s.TCIgnAllBl = s.TCIgnTrailBl = false; s.TCIgnCase = true; }, 4},
        {"all blanks", [](config::TAppSettings& s) { s.TCIgnAllBl = true; }, 2},
        {"leading", [](config::TAppSettings& s) { s.TCIgnAllBl = s.TCIgnTrailBl = false; s.TCIgnLeadBl = true; }, 4},
        {"trailing", [](config::TAppSettings& s) { s.TCIgnAllBl = false; s.TCIgnTrailBl = true; }, 4},
    };
    for (const auto& c : cases) {
        // Reset per case so settings from the previous case cannot leak in.
        config::AppSettings() = config::TAppSettings();
        c.set(config::AppSettings());
        // std::nullopt leaves the left pane with no line at row 5 while the right has "extra".
        tandex::testing::loadViewPanes(doc_.View(), {"Hello", "a b", "  x", "y  ", "same", std::nullopt},
                                   {"hello", "ab", "x", "y", "same", "extra"});
        EXPECT_EQ(ui::markDifferingRows(doc_.View()), c.count) << c.name;
        EXPECT_FALSE(doc_.View().RowMaps.TextRowDiffers(4)) << c.name;
        // The comparison marked the case-only row; ignoring case clears it.
        EXPECT_EQ(doc_.View().RowMaps.TextRowDiffers(0), !config::AppSettings().TCIgnCase) << c.name;
        EXPECT_TRUE(doc_.View().RowMaps.TextRowDiffers(5)) << c.name;
    }
}

// With column 3 ignored and columns counted from 1, "ab c d" loses its space at column 3 and
// "abxcd" loses its x, and ignoring all blanks then gives "abcd" on both sides.
TEST_F(DifferingRows, IgnoredColumnsAreTakenFromTheFilesOwnColumns) {
    auto& s = config::AppSettings();
    auto& stores = doc_.Document();
    stores.IgnoredColumns.Active = 1;
    stores.IgnoredColumns.Columns[3] = 1;
    tandex::testing::loadViewPanes(doc_.View(), {"ab c d"}, {"abxcd"});
    s.TCIgnAllBl = true;
    EXPECT_EQ(ui::rowCompareText(doc_.View(), 1, 0), "abcd");
    EXPECT_EQ(ui::rowCompareText(doc_.View(), 2, 0), "abcd");
    EXPECT_EQ(ui::markDifferingRows(doc_.View()), 0);
    // Leading blanks go after the columns are blanked, so column 3 is the
    // file's column 3 and not the third character left after stripping.
    s.TCIgnAllBl = false;
    s.TCIgnLeadBl = true;
    s.TCIgnTrailBl = false;
    tandex::testing::loadViewPanes(doc_.View(), {"  Xyz"}, {"  Qyz"});
    EXPECT_EQ(ui::rowCompareText(doc_.View(), 1, 0), "yz");
    EXPECT_EQ(ui::markDifferingRows(doc_.View()), 0);
}

}  // namespace

namespace {

// paneInfoText joins the parts shown for a pane with "|": size, time only when set, line count,
// file kind with "(F)" when forced, and line ending; an image shows dimensions and a one-based
// frame number; a folder with size -1 or a pane with no file name gives an empty line.
TEST(PaneInfo, InformationLineByViewAndPane) {
    const quint64 time = 130000000000000000ull;
    // The expected time text comes from FZFileTimeText itself, so the test follows its format
    // instead of spelling it out.
    const QString timeText = tandex::access::FZFileTimeText(time);
    ui::TPaneInfo text;
    text.fileName = "a.txt";
    text.size = 18;
    text.lineCount = 1234;
    text.fileKind = 8;
    text.lineEnding = 2;
    ui::TPaneInfo forced = text;
    forced.forcedKind = true;
    forced.fileTime = time;
    forced.lineEnding = 1;
    ui::TPaneInfo noSize = text;
    noSize.size = -1;
    ui::TPaneInfo image = text;
    image.image = true;
    image.width = 640;
    image.height = 480;
    image.bitsPerPixel = 24;
    image.frame = 1;
    image.frameCount = 3;
    ui::TPaneInfo folder;
    folder.folderView = true;
    folder.size = 2048;
    folder.fileTime = time;
    ui::TPaneInfo emptyFolder = folder;
    emptyFolder.size = -1;
    ui::TPaneInfo noName = text;
    noName.fileName.clear();
    struct Case {
        const char* name;
        ui::TPaneInfo pane;
        QString text;
    } cases[] = {
        {"text", text, tandex::config::FormatSizeShort(18) + "|1.234 Lines|U8|UNIX"},
        {"forced", forced, tandex::config::FormatSizeShort(18) + "|" + timeText + "|1.234 Lines|U8(F)|WIN"},
        {"no size", noSize, "1.234 Lines|U8|UNIX"},
        {"image", image, tandex::config::FormatSizeShort(18) + "|640 x 480 x 24|Frame 2 of 3"},
        {"folder", folder, tandex::config::FormatSizeShort(2048) + "|" + timeText},
        {"empty folder", emptyFolder, ""},
        {"no file", noName, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::paneInfoText(c.pane), c.text) << c.name;
}

}  // namespace
