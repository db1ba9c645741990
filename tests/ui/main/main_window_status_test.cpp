/*
 * Checks the status bar text and the status labels, which statusBarText and statusLabels build
 * from plain snapshot structs without a window. Most snapshots below are copies of an earlier one
 * with a few fields changed, so a case differs from its source only in what it sets. The expected
 * strings pin the separators, spacing and order of the parts exactly, down to the doubled space
 * left where a part is empty.
 */
#include "ui/main/main_window_status.h"

#include <gtest/gtest.h>

#include "ui/main/main_window_layout.h"

namespace ui = tandex::ui;

namespace {

TEST(MainWindowStatus, StatusTextPerView) {
    // One row of the table; its name is streamed into a failing EXPECT so the report says which
    // case broke.
    struct Case {
        const char* name;
        ui::TStatusSnapshot s;
        QString expected;
    };
    ui::TStatusSnapshot text;
    text.viewType = ui::vtText;
    // Row 1233 shows as Ln 1.234 in every expected text of this view: one is added and thousands
    // are grouped with a dot.
    text.caretRow = 1233;
    text.caretColumn = 7;
    text.leftName = "a.txt";
    text.rightName = "b.txt";
    text.diffCount = 3;
    text.diffBlockCount = 2;
    text.compareSummary = "Mod=1 Add=1 Del=1";
    text.rightModified = true;
    text.selectedCount = 1;
    // Pane 2 is the right side, which the expected selection part reports as (right).
    text.activePane = 2;
    ui::TStatusSnapshot equal = text;
    equal.diffCount = 0;
    equal.rightModified = false;
    equal.selectedCount = 0;
    // Cut at the row limit: no difference in the rows is no verdict.
    ui::TStatusSnapshot cut = equal;
    cut.cutMessage = "The compared files need more than 5.999.999 rows.";
    ui::TStatusSnapshot cutDiffering = text;
    cutDiffering.cutMessage = cut.cutMessage;
    ui::TStatusSnapshot folder;
    folder.viewType = ui::vtFolder;
    folder.hasRows = true;
    folder.diffCount = 5;
    // Makes the folder text end with the Compare To prompt.
    folder.compareToPending = true;
    ui::TStatusSnapshot folderEqual = folder;
    // With filter 1 and no prompt the folder text gives the all-equal verdict, although diffCount
    // stays 5.
    folderEqual.folderViewFilter = 1;
    folderEqual.compareToPending = false;
    // A cancelled run's rows are not the whole comparison.
    ui::TStatusSnapshot folderCanceled = folder;
    folderCanceled.folderRunCanceled = true;
    folderCanceled.compareToPending = false;
    // No difference in a cancelled run's rows: nothing says the trees
    // are equal.
    ui::TStatusSnapshot folderCanceledEqual = folderCanceled;
    folderCanceledEqual.diffCount = 0;
    ui::TStatusSnapshot folderCanceledFilter = folderCanceled;
    folderCanceledFilter.folderViewFilter = 1;
    // The folder run's cancel flag does not touch a text view: its expected text is the same as
    // the plain equal case.
    ui::TStatusSnapshot textCanceled = equal;
    textCanceled.folderRunCanceled = true;
    ui::TStatusSnapshot single;
    single.singlePaneView = true;
    single.viewType = ui::vtText;
    single.leftModified = true;
    ui::TStatusSnapshot image;
    image.viewType = ui::vtImage;
    image.leftName = "a.png";
    image.rightName = "b.png";
    image.diffCount = 1;
    // Zoom 400 with the limit flag adds the MaxZoom note after the percentage.
    image.zoomPercent = 400;
    image.zoomLimitReached = true;
    // The caret the editor keeps from a text view is not the image view's.
    image.caretRow = 6;
    image.caretColumn = 3;
    ui::TStatusSnapshot empty;
    // The snapshot keeps its default view type; caretRow 465 does not reach the text, which shows
    // Ln 1:Col 1.
    empty.caretRow = 465;
    // Binary rows stopped at their limit: the files were still compared
    // to their ends, and the verdict says so beside the limit's message.
    ui::TStatusSnapshot binaryCut = equal;
    binaryCut.viewType = ui::vtBinary;
    binaryCut.diffCount = 1;
    // These byte counts follow Bytes:, and diffCount 1 reads as the singular 1 Line.
    binaryCut.binaryDiffBytes = "Mod=0 Add=0 Del=0";
    binaryCut.cutMessage = cut.cutMessage;
    ui::TStatusSnapshot binaryCutEqual = binaryCut;
    binaryCutEqual.diffCount = 0;
    // Rows read alike of a file that changed under every read.
    ui::TStatusSnapshot changed = equal;
    changed.changedMessage = "Left file changed while it was read";
    ui::TStatusSnapshot binaryChanged = binaryCutEqual;
    binaryChanged.changedMessage = changed.changedMessage;
    // While two files are compared nothing is equal yet.
    ui::TStatusSnapshot comparing = equal;
    // While comparing, every part after the caret is left out and the text ends at the first
    // separator.
    comparing.comparing = true;
    const Case cases[] = {
        {"binary cut", binaryCut,
         "Ln 1.234:Col 7 | Diff: 1 Line, Bytes: Mod=0 Add=0 Del=0 | Files are different | "
         "The compared files need more than 5.999.999 rows."},
        {"binary cut equal", binaryCutEqual,
         "Ln 1.234:Col 7 |  Files are equal | The compared files need more than 5.999.999 rows."},
        {"comparing", comparing, "Ln 1.234:Col 7 | "},
        {"text", text,
         "Ln 1.234:Col 7 | Diff: 2 Blocks, 3 Lines, Mod=1 Add=1 Del=1 | Right mod! | Sel: 1 Line (right)"},
        {"equal", equal, "Ln 1.234:Col 7 |  Files are equal"},
        {"changed while read", changed, "Ln 1.234:Col 7 |  Files are different | Left file changed while it was read"},
        {"binary changed while read", binaryChanged,
         "Ln 1.234:Col 7 |  Files are different | Left file changed while it was read"},
        {"cut", cut, "Ln 1.234:Col 7 |  The compared files need more than 5.999.999 rows."},
        {"cut differing", cutDiffering,
         "Ln 1.234:Col 7 | Diff: 2 Blocks, 3 Lines, Mod=1 Add=1 Del=1 | Right mod! | Sel: 1 Line (right)"},
        {"folder", folder, "Ln  1 | Diff: 5 Files | Compare To...?"},
        {"folder filter", folderEqual, "Ln  1 |  All files are equal"},
        {"folder canceled", folderCanceled, "Ln  1 | Compare Folders canceled | Diff: 5 Files"},
        {"folder canceled equal", folderCanceledEqual, "Ln  1 | Compare Folders canceled | "},
        {"folder canceled filter", folderCanceledFilter, "Ln  1 | Compare Folders canceled | "},
        {"text beside a canceled folder run", textCanceled, "Ln 1.234:Col 7 |  Files are equal"},
        {"single", single, "Ln  1:Col 0 | View Mode | File is modified"},
        {"image", image, "Ln  1:Col 1 | Images are different  | Zoom: 400%  => MaxZoom is reached!"},
        {"empty", empty, "Ln  1:Col 1 | "},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::statusBarText(c.s), c.expected) << c.name;
}

// Each condition is tried alone: binary mode with an active caret view, then a plain text mode
// with the caret view inactive.
TEST(MainWindowStatus, LabelsOutsideTheTextViewAreHidden) {
    ui::TInsertStateSnapshot s;
    s.caretViewActive = true;
    s.binaryMode = true;
    EXPECT_FALSE(ui::statusLabels(s).visible);
    s.binaryMode = false;
    s.caretViewActive = false;
    EXPECT_FALSE(ui::statusLabels(s).visible);
}

TEST(MainWindowStatus, LabelTexts) {
    ui::TInsertStateSnapshot s;
    s.caretViewActive = true;
    s.diffCount = 4;
    // Apart from the two fields set, the defaults give insert mode, no hidden rows and no fuzzy
    // stop.
    auto l = ui::statusLabels(s);
    EXPECT_EQ(l.insertText, "[INS]");
    EXPECT_EQ(l.hiddenText, "[No Hidden Lines]");
    EXPECT_FALSE(l.hiddenAlert);
    EXPECT_EQ(l.similarityText, "[Similarity: 85%]");
    EXPECT_EQ(l.similarityColor, 0x808080u);

    s.insertMode = false;
    s.hiddenRowCount = 12;
    // State 1 reads as skipped and brings the too-many-lines hint; state 2 reads as aborted.
    s.fuzzyStopState = 1;
    l = ui::statusLabels(s);
    EXPECT_EQ(l.insertText, "[OVW]");
    EXPECT_EQ(l.hiddenText, "[12 Hidden Lines!]");
    EXPECT_TRUE(l.hiddenAlert);
    EXPECT_EQ(l.similarityText, "[Fuzzy processing skipped!]");
    EXPECT_EQ(l.similarityHint, " Too many lines: > 15.000 ");

    s.fuzzyStopState = 2;
    EXPECT_EQ(ui::statusLabels(s).similarityText, "[Fuzzy processing aborted!]");
    // Without differences the fuzzy state is forgotten.
    s.diffCount = 0;
    l = ui::statusLabels(s);
    // The returned labels carry the state cleared to 0, and the similarity text goes back to the
    // percentage.
    EXPECT_EQ(l.fuzzyStopState, 0);
    EXPECT_EQ(l.similarityText, "[Similarity: 85%]");
}

}  // namespace
