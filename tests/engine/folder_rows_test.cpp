/*
 * Tests the map from visible rows to folder entries that a two-pane folder comparison keeps,
 * together with the row queries built on it. Entries sit in tree order with one record per pane.
 * FolderRows keeps the list of entries shown as rows, opens and closes folders by inserting and
 * deleting rows, and reads sizes, times, statuses and selection from the pane stores it shares
 * with Rows. The fixture tests build a small tree and check the row list and entry fields after
 * each call. A randomized test replays bulk operations against a row-by-row reference, restoring
 * captured state in between, and other tests count filter calls, page faults and how paths are
 * split.
 */
#include "engine/folder_rows.h"

#include "engine/editor.h"
#include "engine/pane_listener.h"
#include "engine/rows.h"
#include "engine/undo_stack.h"

#include "access/file_times.h"
#include "folder_fixture.h"
#include "pane_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <ctime>
#include <functional>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tandex::engine;
using namespace tandex::engine::testing;
using tandex::config::AppSettings;

namespace {

// Entries of the small tree, by index.
enum : int { A, a1, B, b1, C, c1, c2, b2, a2, D, d1, top, kTreeSize };

// Fixture tree in which each file size is a distinct power of ten, so a folder's summed size shows
// which files were counted.
class FolderRowsTest : public ::testing::Test {
protected:
    // Also called from inside one test to rebuild the tree between cases, so everything it relies
    // on is set here.
    void SetUp() override {
        // Clears the stores, which makes a repeated SetUp start from an empty document.
        resetEngineState(s);
        // A/ a1 B/ b1 C/ c1 c2 b2 a2 D/ d1 top; a2 is missing on the left.
        addFolder(s, A, 0, "A");
        // Sizes 1, 10, 100, 1000 and 10000 give sums such as 11111 for A, where each digit tells
        // whether one file was counted.
        addFile(s, a1, "A/a1.txt", 1);
        addFolder(s, B, 1, "A/B");
        addFile(s, b1, "A/B/b1.txt", 10);
        addFolder(s, C, 2, "A/B/C");
        addFile(s, c1, "A/B/C/c1.txt", 100);
        addFile(s, c2, "A/B/C/c2.txt", 1000);
        addFile(s, b2, "A/B/b2.txt", 10000);
        addFile(s, a2, "A/a2.txt", 5);
        // Status 2 marks the left a2 as missing; the status table below shows it as "[File not
        // found]".
        s.SetFolderEntryStatus(a2, 2, "A/a2.txt", s.FolderEntries[1]);
        // The size is set after the status, so the 11111 expected for A on the left shows that the
        // status excludes a2, not a zero size.
        entryAt(s, 1, a2)->Size = 5;  // a missing file's size never counts
        addFolder(s, D, 0, "D");
        addFile(s, d1, "D/d1.txt", 7);
        addFile(s, top, "top.txt", 3);
        // Tree view with every folder closed, which shows only the top level: A, D and top.
        showFolders(f);
    }
    // An entry counts as differing here only when both of its pane records carry the mark.
    bool differs(int entry) { return entryAt(s, 1, entry)->Differs && entryAt(s, 2, entry)->Differs; }
    TestDocument doc;
    PaneStores& s = doc.Stores;
    FolderRows& f = doc.FolderRowMaps;
    Rows& r = doc.RowMaps;
};

// The return value of SetFolderEntryDiffers is the entry's parent. Each ancestor keeps its mark
// while any entry below it still differs.
TEST_F(FolderRowsTest, DiffersMarksAreCarriedUpAndClearedOnlyWhenNothingBelowDiffers) {
    // One call, followed by the complete set of entries expected to differ after it.
    struct Step {
        int entry;
        bool value;
        std::vector<int> differing;
    } steps[] = {
        {c1, true, {A, B, C, c1}},
        {c2, true, {A, B, C, c1, c2}},
        {c1, false, {A, B, C, c2}},
        {c2, false, {}},
        // Cleared behind one that still differs.
        {c1, true, {A, B, C, c1}},
        {b2, true, {A, B, C, c1, b2}},
        {b2, false, {A, B, C, c1}},
        {c1, false, {}},
        {a1, true, {A, a1}},
        {c1, true, {A, a1, B, C, c1}},
        {c1, false, {A, a1}},
        {a1, false, {}},
    };
    for (const auto& step : steps) {
        // For c1 the parent is C, so clearing or setting c1 returns C's index.
        EXPECT_EQ(f.SetFolderEntryDiffers(step.entry, step.value), entryAt(s, 1, step.entry)->Parent);
        // Every entry is checked, so an ancestor marked by mistake fails the test as well.
        // Example: after c1 and b2 are set, clearing b2 leaves A, B and C marked because c1 still
        // differs.
        for (int e = 0; e < kTreeSize; ++e) {
            const bool expected =
                std::find(step.differing.begin(), step.differing.end(), e) != step.differing.end();
            EXPECT_EQ(differs(e), expected) << "entry " << e << " after " << step.entry << "=" << step.value;
        }
    }
}

// ToggleFolderRow returns the change in row count, which is positive when a folder opens and
// negative when it closes.
TEST_F(FolderRowsTest, TreeOpensAndClosesFolderByFolder) {
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, D, top}));
    // The count is A, B, C and D; files are not counted.
    EXPECT_EQ(s.FolderCount, 4);
    // Opening A inserts its direct children a1, B and a2: +3.
    EXPECT_EQ(f.ToggleFolderRow(0), 3);
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, a1, B, a2, D, top}));
    // Opening B inserts b1, C and b2. C stays closed, so c1 and c2 are not added.
    EXPECT_EQ(f.ToggleFolderRow(rowOfEntry(f, B)), 3);
    // Closing A keeps B open: opening A again shows B's children too.
    EXPECT_EQ(f.ToggleFolderRow(0), -6);
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, D, top}));
    // B keeps state 2 (open) even though it is hidden, so reopening A brings its children back.
    EXPECT_EQ(entryAt(s, 2, B)->FolderState, 2);
    EXPECT_EQ(f.ToggleFolderRow(0), 6);
    const std::vector<int> withB{A, a1, B, b1, C, b2, a2, D, top};
    EXPECT_EQ(visibleEntries(f), withB);
    // Closing the tree closes B as well.
    f.CloseFolderTree(0);
    EXPECT_EQ(entryAt(s, 1, B)->FolderState, 1);
    f.ToggleFolderRow(0);
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, a1, B, a2, D, top}));
    // A file row has nothing to open, so the count does not change.
    EXPECT_EQ(f.ToggleFolderRow(rowOfEntry(f, a1)), 0);

    // Siblings inserted one after another mark the earlier one.
    EXPECT_EQ(entryAt(s, 1, a1)->HasNextSibling, 1);
    EXPECT_EQ(entryAt(s, 2, B)->HasNextSibling, 1);
    EXPECT_EQ(entryAt(s, 1, a2)->HasNextSibling, 0);
    // A was placed by the rebuild, which sets no marks (see below), so A reads 0 even though D
    // follows it.
    EXPECT_EQ(entryAt(s, 1, A)->HasNextSibling, 0);

    f.OpenAllFolders();
    // With every folder open, all 12 entries are rows.
    EXPECT_EQ(f.FolderRowCount, kTreeSize);
    f.CloseAllFolders();
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, D, top}));
    for (int e : {A, B, C, D}) EXPECT_EQ(entryAt(s, 1, e)->FolderState, 1) << e;

    // Only b1 differs, so only its ancestors A and B carry marks. OpenDifferentFolders opens those
    // two and leaves C and D closed.
    f.SetFolderEntryDiffers(b1, true);
    f.OpenDifferentFolders();
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, a1, B, b1, C, b2, a2, D, top}));
    f.OpenFolderTree(0);
    // The tree under row 0 is all of A, including C: 11 rows, with D's d1 still hidden.
    EXPECT_EQ(f.FolderRowCount, kTreeSize - 1);  // D stays closed

    // The rebuild closes every folder and clears the sibling marks.
    f.RebuildFolderRows();
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, D, top}));
    EXPECT_EQ(entryAt(s, 1, a1)->HasNextSibling, 0);
    EXPECT_EQ(entryAt(s, 1, C)->FolderState, 1);

    showFolders(f, false);
    // The list view shows only files, in tree order, with no folder rows.
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{a1, b1, c1, c2, b2, a2, d1, top}));
}

// An entry folded away, or left out by the view, is found at its nearest
// shown folder: what a view keeps current when folders open and close.
TEST_F(FolderRowsTest, EntryRowIsItsOwnOrItsNearestShownFolders) {
    // Each case sets up one view and gives, for each entry, the entry whose row FolderEntryRow
    // should return.
    struct Case {
        const char* view;
        std::function<void()> show;
        std::vector<std::pair<int, int>> entryAndShownEntry;  // -1: none shown
    };
    // In the "A open" case, c1 and C are hidden inside B, which is closed, so they resolve to B's
    // row.
    const Case cases[] = {
        {"all closed", [] {}, {{c1, A}, {C, A}, {a1, A}, {A, A}, {d1, D}, {top, top}}},
        {"A open", [&] { f.ToggleFolderRow(0); }, {{c1, B}, {C, B}, {a1, a1}, {a2, a2}, {d1, D}}},
        {"all open", [&] { f.OpenAllFolders(); }, {{c1, c1}, {C, C}, {b2, b2}, {d1, d1}}},
        // Only what differs is shown: the rest is found at its nearest
        // differing folder, or nowhere.
        {"different only, all open",
         [&] {
             // Only a2 differs, so under the filter its ancestor A is marked and D and top fail
             // the filter.
             f.SetFolderEntryDiffers(a2, true);
             // Filter kind 2 keeps differing entries. The kinds test below lists what each kind
             // shows.
             f.FolderViewFilter = 2;
             // The filter applies when the rows are rebuilt, so the rebuild must come after the
             // filter is set.
             f.RebuildFolderRows();
             f.OpenAllFolders();
         },
         {{a2, a2}, {c1, A}, {d1, -1}, {top, -1}}},
        {"list view", [&] { showFolders(f, false); }, {{c1, c1}, {C, -1}, {A, -1}, {top, top}}},
    };
    // The previous case may have left a filter in place, so the filter is reset before SetUp
    // rebuilds the tree and the rows.
    for (const Case& c : cases) {
        f.FolderViewFilter = 0;
        SetUp();
        c.show();
        // A shown value of -1 means that neither the entry nor any folder above it is a row.
        for (auto [entry, shown] : c.entryAndShownEntry)
            EXPECT_EQ(f.FolderEntryRow(entry), shown < 0 ? -1 : rowOfEntry(f, shown))
                << c.view << ": entry " << entry;
        // Entry indexes below 0 or at or past the entry count always give -1.
        for (int outside : {-1, int(kTreeSize), 1 << 30}) EXPECT_EQ(f.FolderEntryRow(outside), -1) << c.view;
    }
}

TEST_F(FolderRowsTest, SizesSumOnlyThePresentFilesBelow) {
    f.OpenAllFolders();
    // On the left, A sums 1 + 10 + 100 + 1000 + 10000 = 11111. The missing a2 adds nothing.
    EXPECT_EQ(f.FolderRowSize(1, rowOfEntry(f, A)), 11111);
    // On the right a2 is present, so its 5 is added: 11116.
    EXPECT_EQ(f.FolderRowSize(2, rowOfEntry(f, A)), 11116);
    // B holds b1, C's c1 and c2, and b2: 10 + 100 + 1000 + 10000 = 11110.
    EXPECT_EQ(f.FolderRowSize(1, rowOfEntry(f, B)), 11110);
    EXPECT_EQ(f.FolderRowSize(1, rowOfEntry(f, top)), 3);
    // A row past the end, or a pane other than 1 or 2, gives -1.
    EXPECT_EQ(f.FolderRowSize(1, kTreeSize), -1);
    EXPECT_EQ(f.FolderRowSize(3, 0), -1);
    // The size is right-aligned in 14 characters, with "." grouping the thousands.
    EXPECT_EQ(f.FolderRowSizeText(1, rowOfEntry(f, B)), "        11.110");
    EXPECT_EQ(f.FolderRowSizeText(1, rowOfEntry(f, a2)), "");
    // A missing file has no attributes (-1) and an empty size text. The right side, where the file
    // is present, reads 0x20.
    EXPECT_EQ(f.FolderRowAttributes(1, rowOfEntry(f, a2)), -1);
    EXPECT_EQ(f.FolderRowAttributes(2, rowOfEntry(f, a2)), 0x20);
    // Outside folder mode, every row size query gives -1 and an empty text.
    s.FolderMode = 0;
    EXPECT_EQ(f.FolderRowSize(1, 0), -1);
    EXPECT_EQ(f.FolderRowSizeText(1, 0), "");
}

// Seven entries combine the differs flag, the folder flag and a status byte for each pane. The
// table gives the entries that each filter kind 0 to 6 keeps.
TEST_F(FolderRowsTest, ViewKindsOverDiffersAndStatus) {
    resetEngineState(s);
    struct Entry {
        bool differs, folder;
        quint8 s1, s2;
    } entries[] = {
        {false, false, 0, 0}, {true, false, 0, 0}, {true, false, 0, 2}, {true, true, 6, 6},
        {false, true, 3, 6},  {true, true, 6, 3},  {false, true, 6, 6},
    };
    // Every entry is created in both panes, with the same flags on each and its own status per
    // pane.
    for (int i = 0; i < 7; ++i) {
        for (int pane = 1; pane <= 2; ++pane) {
            TFolderEntry* e = s.FolderEntries[size_t(pane)].New(i);
            e->Differs = entries[i].differs;
            e->FolderState = entries[i].folder ? 1 : 0;
            e->Status = pane == 1 ? entries[i].s1 : entries[i].s2;
        }
    }
    s.FolderEntryCount = 7;
    // Index i holds the entries kept with FolderViewFilter set to i. Kind 0 keeps all seven.
    const std::vector<int> expected[] = {
        {0, 1, 2, 3, 4, 5, 6}, {0, 3, 6}, {1, 2, 3, 5}, {1, 3}, {2, 3, 5}, {0, 2, 3, 4, 5, 6}, {0, 1, 3, 6},
    };
    for (int kind = 0; kind <= 6; ++kind) {
        f.FolderViewFilter = kind;
        // The filter applies on rebuild, so showFolders is called after each change of kind.
        showFolders(f);
        EXPECT_EQ(visibleEntries(f), expected[kind]) << "kind " << kind;
    }
    // Kind 1 shows no differences at all.
    f.FolderViewFilter = 1;
    showFolders(f);
    // Row 1 is entry 3 under kind 1 and entry 1 under kind 0. Both are marked as differing, yet
    // only kind 0 reports the row as differing.
    EXPECT_FALSE(r.RowDiffers(1));
    f.FolderViewFilter = 0;
    showFolders(f);
    EXPECT_TRUE(r.RowDiffers(1));
}

TEST_F(FolderRowsTest, StatusTextsAndInformationColumns) {
    // Statuses 1 to 5 have texts. Statuses 0, 6 and 7 give an empty string.
    const char* texts[] = {"", "  [Deleted]", "  [File not found]", "  [Path not found]", "  [File read error]",
                           "  [File open error]", "", ""};
    for (int status = 0; status <= 7; ++status) EXPECT_EQ(FolderStatusText(status), texts[status]) << status;

    // The settings are global, so the later tests set the flags they depend on themselves.
    auto& st = AppSettings();
    // The widths are indexed by the flag bits: 1 is size, 2 is date and time, 4 is attributes.
    // With no column shown the width is still 2.
    const int widths[] = {2, 23, 23, 43, 8, 28, 28, 48};
    for (int flags = 0; flags <= 7; ++flags) {
        st.FCShowSize = flags & 1;
        st.FCShowDT = flags & 2;
        st.FCShowAttr = flags & 4;
        f.UpdateInfoColumns();
        EXPECT_EQ(f.InfoColumnFlags, flags);
        EXPECT_EQ(f.InfoColumnsWidth, widths[flags]) << flags;
    }

    // The time zone is forced to UTC so the expected time texts do not depend on the host, and it
    // is restored at the end of the test.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    ::tzset();
    // Format 0 writes dates as day.month.year, as the expected texts show.
    tandex::access::FZSetDateFormat(0);
    st.FCShowAttr = false;
    f.UpdateInfoColumns();
    // The size takes 14 characters, followed by the date and time and two trailing spaces.
    EXPECT_EQ(f.FolderEntryInfoText(1, b2), "        10.000 05.12.2011 09:07:03  ");
    // A missing entry shows its status text, padded to the column width.
    EXPECT_EQ(f.FolderEntryInfoText(1, a2), QString("  [File not found]  ").leftJustified(42));
    st.FCShowAttr = true;
    f.UpdateInfoColumns();
    // The right a2 shows its size 5 and the 0x20 attribute as "a---".
    EXPECT_EQ(f.FolderEntryInfoText(2, a2), "             5 05.12.2011 09:07:03 a---  ");
    st.FCShowSize = st.FCShowDT = st.FCShowAttr = false;
    f.UpdateInfoColumns();
    // With no column shown a single space remains. Pane 3 is out of range and gives nothing.
    EXPECT_EQ(f.FolderEntryInfoText(1, b2), " ");
    EXPECT_EQ(f.FolderEntryInfoText(3, b2), "");

    // Row texts: the tree view shows the name and status text, the flat
    // view the information text and the path.
    f.OpenAllFolders();
    // In the tree view a row shows only the last part of the path. A missing entry also shows its
    // status text, and only on its missing side.
    EXPECT_EQ(r.RowText(1, rowOfEntry(f, c1)), "c1.txt");
    EXPECT_EQ(r.RowText(1, rowOfEntry(f, C)), "C");
    EXPECT_EQ(r.RowText(1, rowOfEntry(f, a2)), "a2.txt  [File not found]");
    EXPECT_EQ(r.RowText(2, rowOfEntry(f, a2)), "a2.txt");
    // The plain text is the full path relative to the root.
    EXPECT_EQ(r.RowPlainText(1, rowOfEntry(f, c1)), "A/B/C/c1.txt");
    EXPECT_EQ(r.RowText(1, kTreeSize), "");
    EXPECT_EQ(r.RowText(3, 0), "");
    st.FCShowSize = true;
    f.UpdateInfoColumns();
    showFolders(f, false);
    // In the list view with the size column on, row 0 is a1: its size of 1 is right-aligned,
    // followed by its path.
    EXPECT_EQ(r.RowText(1, 0), "             1  A/a1.txt");
    if (savedZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    ::tzset();
}

// A time an FTP listing gave to the day only (as "ls -l" gives an old
// file's) shows its date without a made-up time of day: in the view's
// column and in the row texts, whose columns keep their width.
TEST_F(FolderRowsTest, ADateOnlyTimeShowsNoTimeOfDay) {
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    ::tzset();
    tandex::access::FZSetDateFormat(0);
    // Midnight on the day, which is the only part of the time such a listing gives.
    const TFileTime midnight =
        tandex::access::FZDateTimeToFileTime(QDateTime(QDate(2011, 12, 5), QTime(0, 0), Qt::UTC));
    for (int pane = 1; pane <= 2; ++pane) entryAt(s, pane, b2)->Time = midnight;
    // Only the left side is marked as known to the day, so the right side still prints 00:00:00.
    entryAt(s, 1, b2)->TimeSpan = tandex::access::tsDay;
    f.OpenAllFolders();
    const int row = rowOfEntry(f, b2);
    EXPECT_EQ(f.FolderRowTimeText(1, row), "05.12.2011");
    EXPECT_EQ(f.FolderRowTimeText(2, row), "05.12.2011 00:00:00");
    auto& st = AppSettings();
    st.FCShowSize = st.FCShowDT = true;
    st.FCShowAttr = false;
    f.UpdateInfoColumns();
    // The time of day is replaced by spaces of the same width, so the columns stay aligned with
    // the right side's text.
    EXPECT_EQ(f.FolderEntryInfoText(1, b2), "        10.000 05.12.2011           ");
    EXPECT_EQ(f.FolderEntryInfoText(2, b2), "        10.000 05.12.2011 00:00:00  ");
    if (savedZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    ::tzset();
}

TEST_F(FolderRowsTest, RowQueriesInFolderMode) {
    f.OpenAllFolders();
    const int row = rowOfEntry(f, a2);
    // In folder mode the visible row count is the number of rows in the map: 12 with every folder
    // open.
    EXPECT_EQ(s.VisibleRowCount(), kTreeSize);
    EXPECT_EQ(r.RowIndex(row), a2);
    EXPECT_EQ(r.RowIndex(kTreeSize), -1);
    // a2 is missing on the left only, so the row is not on both sides.
    EXPECT_TRUE(r.IsRowMissing(1, row));
    EXPECT_FALSE(r.IsRowMissing(2, row));
    EXPECT_FALSE(r.IsRowOnBothSides(row));
    EXPECT_TRUE(r.IsRowOnBothSides(rowOfEntry(f, C)));
    EXPECT_FALSE(r.IsRowOnBothSides(-1));
    EXPECT_EQ(r.RowResult(row), 2);
    EXPECT_EQ(r.RowResult(kTreeSize), 0);
    EXPECT_EQ(r.RowLineNumber(1, row), a2 + 1);
    EXPECT_EQ(r.RowLineNumber(1, -1), -1);
    // The length is the length of the full path: "A/B/C/c1.txt" has 12 characters. Folder rows
    // give 0.
    EXPECT_EQ(r.RowTextLength(1, rowOfEntry(f, c1)), 12);
    EXPECT_EQ(r.RowTextLength(1, rowOfEntry(f, C)), 0);
    // Row 4 shows as "  5", padded to the width of 3 checked below.
    EXPECT_EQ(r.RowNumberText(1, 4), "  5");
    EXPECT_EQ(r.RowNumberText(1, kTreeSize), "");
    r.SetRowDiffers(rowOfEntry(f, c2), true);
    // Setting the mark on c2's row carries it up to B, but not to D, which is outside that branch.
    EXPECT_TRUE(r.RowDiffers(rowOfEntry(f, B)));
    EXPECT_FALSE(r.RowDiffers(rowOfEntry(f, D)));
    // c2 lies under A, B and C, so its depth is 3.
    EXPECT_EQ(f.RowFolderDepth(rowOfEntry(f, c2)), 3);
    EXPECT_EQ(f.FolderEntryParent(2, c2), C);
    EXPECT_EQ(f.FolderEntryParent(3, c2), -1);

    // Equal times: the left side counts as the newer one.
    EXPECT_EQ(f.NewerSide(rowOfEntry(f, c1)), 1);
    entryAt(s, 2, c1)->Time += 1;
    EXPECT_EQ(f.NewerSide(rowOfEntry(f, c1)), 2);
    EXPECT_EQ(f.RowFileTime(2, rowOfEntry(f, c1)), kFolderTime + 1);
    EXPECT_EQ(f.FolderRowStatus(1, row), 2);
    EXPECT_EQ(f.FolderRowStatus(3, row), 0);

    // Only "/" ends the folder part of a name.
    EXPECT_TRUE(f.RenameFolderEntry(1, rowOfEntry(f, c1), "x\\y:z.txt"));
    EXPECT_EQ(entryAt(s, 1, c1)->Path, "A/B/C/x\\y:z.txt");
    // "A/B/C/" has 6 characters and "x\y:z.txt" has 9, which gives 15.
    EXPECT_EQ(entryAt(s, 1, c1)->PathLength, 15);
    EXPECT_EQ(entryAt(s, 2, c1)->Path, "A/B/C/c1.txt");
    // A new name that contains "/" is refused and the path is not changed.
    EXPECT_FALSE(f.RenameFolderEntry(1, rowOfEntry(f, c1), "sub/name"));
    // A top-level entry has no folder prefix, so its path becomes the new name.
    EXPECT_TRUE(f.RenameFolderEntry(2, rowOfEntry(f, top), "renamed"));
    EXPECT_EQ(entryAt(s, 2, top)->Path, "renamed");

    // Folder rows set the line-number width.
    r.UpdateLineNumberWidth(true);
    EXPECT_EQ(r.LineNumberWidth, 3);
}

TEST_F(FolderRowsTest, SelectionBelongsToOnePane) {
    f.OpenAllFolders();
    // Selecting on pane 1 gives selection kind 1 there and 0 on the other pane.
    r.SetRowSelection(1, rowOfEntry(f, c1), 0, true, 0);
    EXPECT_EQ(r.RowSelectionKind(1, rowOfEntry(f, c1)), 1);
    EXPECT_EQ(r.RowSelectionKind(2, rowOfEntry(f, c1)), 0);
    // Folder selection belongs to one side at a time. Selecting on pane 2 moves the selection
    // there and drops c1.
    r.SetRowSelection(2, rowOfEntry(f, B), 0, true, 0);
    EXPECT_EQ(f.FolderSelectionSide, 2);
    EXPECT_FALSE(f.IsFolderRowSelected(rowOfEntry(f, c1)));
    EXPECT_EQ(r.RowSelectionKind(2, rowOfEntry(f, B)), 2);
    // Unselecting on the pane without the selection changes nothing.
    r.SetRowSelection(1, rowOfEntry(f, B), 0, false, 0);
    EXPECT_TRUE(f.IsFolderRowSelected(rowOfEntry(f, B)));
    // Unselecting pane 2 leaves nothing selected, and the first selected row reports
    // kNoSelectedRow.
    f.UnselectFolders(2);
    EXPECT_EQ(r.SelectedCount(false), 0);
    EXPECT_EQ(r.FirstSelectedRow(), kNoSelectedRow);

    f.CloseAllFolders();
    // Selecting the tree under A opens its folders and selects only its six files. D stays closed.
    f.SelectFolderTree(1, 0);
    EXPECT_EQ(f.FolderSelectionSide, 1);
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, a1, B, b1, C, c1, c2, b2, a2, D, top}));
    for (int e = 0; e < kTreeSize; ++e) {
        const bool file = e == a1 || e == b1 || e == c1 || e == c2 || e == b2 || e == a2;
        EXPECT_EQ(f.IsFolderEntrySelected(e), file) << e;
    }
    // The count with true counts files only: the six files under A. Row 1, which is a1, is the
    // first selected row.
    EXPECT_EQ(r.SelectedCount(true), 6);
    EXPECT_EQ(r.FirstSelectedRow(), 1);

    // Opening to the selection stops in front of the first selected row.
    f.ClearFolderSelection();
    f.CloseAllFolders();
    // b1 is the only selected entry. Opening stops once b1's row is reached, so C, which comes
    // after b1, stays closed.
    f.SetFolderEntrySelected(1, b1, true);
    entryAt(s, 1, C)->FolderState = entryAt(s, 2, C)->FolderState = 1;
    f.OpenFoldersToSelection();
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, a1, B, b1, C, b2, a2, D, top}));
    // A selected folder row is selected on its side only; printing asks so.
    EXPECT_TRUE(r.IsRowSelected(1, rowOfEntry(f, b1)));
    EXPECT_FALSE(r.IsRowSelected(2, rowOfEntry(f, b1)));
    EXPECT_FALSE(r.IsRowSelected(1, rowOfEntry(f, a1)));

    // Selecting all in the tree view opens every folder first.
    f.CloseAllFolders();
    // Selecting all in the tree view first opens all 12 rows. Counting only files gives 8: a1, b1,
    // c1, c2, b2, a2, d1 and top.
    r.SelectAllRows(2);
    EXPECT_EQ(f.FolderRowCount, kTreeSize);
    EXPECT_EQ(f.FolderSelectionSide, 2);
    EXPECT_EQ(r.SelectedCount(false), kTreeSize);
    EXPECT_EQ(r.SelectedCount(true), 8);
    r.ClearSelection();
    EXPECT_EQ(r.SelectedCount(false), 0);
}

TEST_F(FolderRowsTest, NeighbouringFilesAcrossClosedFolders) {
    QString path;
    // The file before D's row is found inside A even though A is closed. The call returns the
    // entry and sets its path.
    EXPECT_EQ(f.PrevFileBeforeRow(rowOfEntry(f, D), path), a2);
    EXPECT_EQ(path, "A/a2.txt");
    // With nothing before row 0, the call returns -1 and an empty path.
    EXPECT_EQ(f.PrevFileBeforeRow(0, path), -1);
    EXPECT_EQ(path, "");
    // The search after row 0 passes over A's contents and reaches d1. D is opened to show it, and
    // the returned value is d1's new row, 2.
    EXPECT_EQ(f.NextFileFromRow(0, path), 2);
    EXPECT_EQ(path, "D/d1.txt");
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, D, d1, top}));
    // Searching from -1 starts at A itself and finds a1 at row 1.
    EXPECT_EQ(f.NextFileFromRow(-1, path), 1);
    EXPECT_EQ(path, "A/a1.txt");
    // Nothing follows the last row, so the call returns -1 and an empty path.
    EXPECT_EQ(f.NextFileFromRow(f.FolderRowCount - 1, path), -1);
    EXPECT_EQ(path, "");
}

TEST_F(FolderRowsTest, SwappingTwiceGivesBackTheState) {
    // Listener that counts how many times the folder rows report a rebuild.
    struct Menus : PaneListener {
        int calls = 0;
        void folderRowsRebuilt() override { ++calls; }
    } menus;
    setPaneListener(&menus);
    f.RebuildFolderRows();
    // The listener is a local, so it is detached before it goes out of scope.
    setPaneListener(nullptr);
    EXPECT_EQ(menus.calls, 1);

    // Index 0 of each per-side array is unused; sides are 1 and 2.
    s.FolderRoots = {"", "/left/", "/right/"};
    s.FolderTotalSizes = {0, 11, 22};
    s.SideAccessKinds = {0, 1, 3};
    s.FileTimes = {0, 111, 222};  // the roots' times
    f.SetFolderEntrySelected(2, b1, true);
    const TFolderEntry* left = entryAt(s, 1, c1);
    // A swap exchanges the roots, times, total sizes, access kinds and entry records of the two
    // sides, and moves the selection side from 2 to 1.
    f.SwapFolderSides();
    EXPECT_EQ(s.FolderRoots[1], "/right/");
    EXPECT_EQ(s.FileTimes[1], 222u);
    EXPECT_EQ(s.FolderTotalSizes[1], 22);
    EXPECT_EQ(entryAt(s, 2, c1), left);
    EXPECT_EQ(f.FolderSelectionSide, 1);
    EXPECT_EQ(s.SideAccessKinds[1], 3);
    // A second swap restores every value and the original entry pointer.
    f.SwapFolderSides();
    EXPECT_EQ(s.FolderRoots[1], "/left/");
    EXPECT_EQ(s.FileTimes[2], 222u);
    EXPECT_EQ(s.FolderTotalSizes[2], 22);
    EXPECT_EQ(entryAt(s, 1, c1), left);
    EXPECT_EQ(f.FolderSelectionSide, 2);
    EXPECT_EQ(s.SideAccessKinds[2], 3);

    s.FolderMode = 0;
    // The left text gets 2 lines and the right text 3, so the line count shows which text moved.
    loadPanes(doc.View, {"one", "two"}, {"one", "three", "four"});
    s.FileNames = {"", "l.txt", "r.txt"};
    s.FilePaths = {"", "/l/", "/r/"};
    s.FileSizes = {0, 1, 2};
    s.FileTimes = {0, 3, 4};
    s.FileKinds = {0, 5, 8};
    s.FileErrors = {0, 0, 32};
    s.PlugInIndex = {-1, 3, -1};
    s.ConvertedKinds = {0, 7, 0};
    // The undo record, the selection on side 2 and the editor's side 1 all have to follow the
    // swap.
    doc.Undo.PushUndo(ukTyped, 1, 1, "x", 1);
    r.SetLineSelection(2, 0, 1, 0);
    doc.LineEditor.SetActiveSide(1);
    const TTextLine* line = s.TextLines[1][1];
    f.SwapFileSides(true);
    EXPECT_EQ(s.FileNames[1], "r.txt");
    EXPECT_EQ(s.FilePaths[2], "/l/");
    EXPECT_EQ(s.FileSizes[1], 2);
    EXPECT_EQ(s.FileTimes[2], 3u);
    EXPECT_EQ(s.FileKinds[1], 8);
    EXPECT_EQ(s.FileErrors[1], 32);
    // A converted file keeps its converter and the kind its text came in.
    EXPECT_EQ(s.PlugInIndex[2], 3);
    EXPECT_EQ(s.ConvertedKinds[2], 7);
    EXPECT_EQ(s.PlugInIndex[1], -1);
    // After the swap the left side holds the 3 lines that were on the right, and the same line
    // object moves to side 2.
    EXPECT_EQ(s.LineCount[1], 3);
    EXPECT_EQ(s.TextLines[2][1], line);
    EXPECT_TRUE(doc.Undo.HasUndo(2));
    EXPECT_FALSE(doc.Undo.HasUndo(1));
    EXPECT_EQ(r.ActiveSelectionSide(), 1);
    EXPECT_EQ(doc.LineEditor.ActiveSide, 2);
    f.SwapFileSides(true);
    EXPECT_EQ(s.FileNames[1], "l.txt");
    EXPECT_EQ(s.FileKinds[2], 8);
    EXPECT_EQ(s.LineCount[1], 2);
    EXPECT_EQ(s.TextLines[1][1], line);
    EXPECT_TRUE(doc.Undo.HasUndo(1));
    EXPECT_EQ(r.ActiveSelectionSide(), 2);
    EXPECT_EQ(doc.LineEditor.ActiveSide, 1);
    // Without the lines only the file data goes over.
    f.SwapFileSides(false);
    EXPECT_EQ(s.FileNames[1], "r.txt");
    EXPECT_EQ(s.TextLines[1][1], line);
    EXPECT_EQ(s.FileKinds[1], 5);
}

TEST_F(FolderRowsTest, RowsOutsideTheMapGetNeutralAnswers) {
    // Rows below 0, at the row count, or far past it are not in the map. The queries return
    // neutral values, and the setters leave the rows and the selection unchanged.
    for (int row : {-1, int(kTreeSize), 1 << 30}) {
        EXPECT_EQ(f.FolderRowEntry(row), -1);
        EXPECT_EQ(f.ToggleFolderRow(row), 0);
        EXPECT_EQ(f.FolderRowState(row), 0);
        EXPECT_FALSE(f.FolderRowDiffers(row));
        EXPECT_EQ(f.RowFileTime(1, row), 0u);
        EXPECT_EQ(f.FolderRowPath(1, row), "");
        EXPECT_EQ(r.RowSelectionKind(1, row), 0);
        EXPECT_FALSE(r.IsRowSelected(1, row));
        EXPECT_EQ(r.RowPlainText(1, row), "");
        EXPECT_FALSE(r.IsRowMissing(1, row));
        f.SetFolderRowSelected(1, row, true);
        f.SelectFolderTree(1, row);
        f.OpenFolderTree(row);
        f.CloseFolderTree(row);
        r.SetRowDiffers(row, true);
    }
    // An entry index past the end gives -1.
    EXPECT_EQ(f.SetFolderEntryDiffers(kTreeSize, true), -1);
    EXPECT_EQ(r.SelectedCount(false), 0);
    EXPECT_EQ(visibleEntries(f), (std::vector<int>{A, D, top}));
    // After the entries are cleared, no row is visible.
    s.ClearFolderEntries();
    EXPECT_EQ(s.VisibleRowCount(), 0);
}

// ---- the row-by-row reference ------------------------------------------------

struct TreeState {
    // The rows, plus each entry's folder state and sibling mark, stored as a pane 1 value followed
    // by a pane 2 value.
    std::vector<int> rows;
    std::vector<quint8> states, marks;
    bool operator==(const TreeState&) const = default;
};

// Records the row map and both panes' fields for every entry, so a bulk result can be compared
// field by field with the reference.
TreeState capture(const FolderRows& f) {
    const PaneStores& s = f.Document();
    TreeState t{visibleEntries(f), {}, {}};
    for (int i = 0; i < s.FolderEntryCount; ++i)
        for (int pane = 1; pane <= 2; ++pane) {
            t.states.push_back(entryAt(s, pane, i)->FolderState);
            t.marks.push_back(entryAt(s, pane, i)->HasNextSibling);
        }
    return t;
}

// Writes a captured state back, so the reference starts from the same rows and flags as the bulk
// call did. The entry count must not have changed since the capture.
void restore(FolderRows& f, const TreeState& t) {
    PaneStores& s = f.Document();
    f.FolderRowMap = t.rows;
    f.FolderRowCount = int(t.rows.size());
    size_t k = 0;
    for (int i = 0; i < s.FolderEntryCount; ++i)
        for (int pane = 1; pane <= 2; ++pane, ++k) {
            entryAt(s, pane, i)->FolderState = t.states[k];
            entryAt(s, pane, i)->HasNextSibling = t.marks[k];
        }
}

// Opening and closing exactly as described, one row at a time.
struct Reference {
    FolderRows& f;
    PaneStores& s = f.Document();
    // Depth and state are read from pane 1 only, while setState writes both panes, which keeps the
    // two in step.
    int depth(int e) { return entryAt(s, 1, e)->Depth; }
    int state(int e) { return entryAt(s, 1, e)->FolderState; }
    void setState(int e, quint8 v) { entryAt(s, 1, e)->FolderState = entryAt(s, 2, e)->FolderState = v; }
    int entryAtRow(int row) { return f.FolderRowMap[size_t(row)]; }

    // Inserts the entry's direct children at depth d that pass the filter, one row at a time after
    // position, and recurses into children left open. position and count advance with each insert.
    void open(int entry, int d, int& position, int& count) {
        setState(entry, 2);
        // Entries are in tree order, so the first entry shallower than d ends the folder's
        // subtree.
        for (int j = entry + 1; j < s.FolderEntryCount && depth(j) >= d; ++j) {
            if (depth(j) != d || !f.PassesFolderViewFilter(j)) continue;
            f.InsertFolderRow(j, position, count);
            if (state(j) == 2) open(j, d + 1, position, count);
        }
    }
    // Deletes the rows after position while they are deeper than the folder. When
    // CloseSubfoldersToo is set, open folders among them are closed as well, as CloseFolderTree
    // does.
    void close(int entry, int d, int& position, int& count) {
        setState(entry, 1);
        while (position + 1 < f.FolderRowCount && depth(entryAtRow(position + 1)) >= d) {
            int next = position + 1;
            if (f.CloseSubfoldersToo && state(entryAtRow(next)) == 2) setState(entryAtRow(next), 1);
            f.DeleteFolderRow(next, count);
        }
    }
    void toggle(int row) {
        // Only folders change: state 1 opens, state 2 closes, and a file row (state 0) does
        // nothing.
        const int e = entryAtRow(row);
        int position = row, count = 0;
        if (state(e) == 1) open(e, depth(e) + 1, position, count);
        else if (state(e) == 2) close(e, depth(e) + 1, position, count);
    }
    template <class Test>
    void openWalking(int first, Test open, int end = -1) {
        const int top = depth(entryAtRow(first));
        for (int row = first; row < f.FolderRowCount; ++row) {
            const int e = entryAtRow(row);
            if (end >= 0 && row > first && depth(e) <= top) break;
            if (end == -2 && f.IsFolderEntrySelected(e)) break;
            if (state(e) == 1 && open(e)) toggle(row);
        }
    }
    // Closes from the last row upward, so deleting rows never shifts the rows still to be visited.
    void closeAll() {
        for (int row = f.FolderRowCount - 1; row >= 0; --row)
            if (state(entryAtRow(row)) == 2) toggle(row);
    }
};

// A random tree in tree order: about one entry in six a folder, up to six
// levels deep, with random status bytes and differences.
void buildRandomTree(FolderRows& f, std::mt19937& rng, int n) {
    // folders holds the paths of the folders currently being filled, innermost last, so its size
    // is the depth of the next entry.
    PaneStores& s = f.Document();
    std::vector<QString> folders;
    for (int i = 0; i < n; ++i) {
        while (!folders.empty() && rng() % 7 == 0) folders.pop_back();
        const int depth = int(folders.size());
        const bool folder = depth < 6 && rng() % 6 == 0;
        const QString name = QString(folder ? "d%1" : "f%1.txt").arg(i);
        const QString path = folders.empty() ? name : folders.back() + "/" + name;
        if (folder) {
            addFolder(s, i, depth, path);
            // About one folder in ten has SetFolderEntryFolder applied again on a randomly chosen
            // pane.
            if (rng() % 10 == 0) s.SetFolderEntryFolder(depth, i, 0x10, s.FolderEntries[1 + rng() % 2], path, 0);
            folders.push_back(path);
        } else {
            addFile(s, i, path, qint64(rng() % 1000));
            // About one file in eight gets a status from 1 to 5 on one random pane.
            if (rng() % 8 == 0) s.SetFolderEntryStatus(i, quint8(1 + rng() % 5), path, s.FolderEntries[1 + rng() % 2]);
        }
    }
    // Marks are set after the whole tree exists, so every ancestor of a marked file is already an
    // entry.
    for (int i = 0; i < n; ++i)
        if (entryAt(s, 1, i)->FolderState == 0 && rng() % 12 == 0) f.SetFolderEntryDiffers(i, true);
}

TEST(FolderRowsRandom, BulkOperationsMatchTheRowByRowReference) {
    TestDocument doc;
    PaneStores& s = doc.Stores;
    FolderRows& f = doc.FolderRowMaps;
    resetEngineState(s);
    // A fixed seed makes a failing step repeatable.
    std::mt19937 rng(20261210);
    buildRandomTree(f, rng, 3000);
    showFolders(f);
    Reference ref{f};
    // The max guards the modulo against an empty map.
    const auto randomRow = [&] { return int(rng() % unsigned(std::max(1, f.FolderRowCount))); };
    for (int step = 0; step < 400; ++step) {
        const int op = int(rng() % 12);
        if (op == 0) {
            // Let the map go stale against the filter, as edits do.
            f.SetFolderEntryDiffers(int(rng() % 3000), rng() % 2);
            continue;
        }
        if (op == 1) {
            f.FolderViewFilter = int(rng() % 7);
            // The filter kind changes and the rows are rebuilt, in the tree view four times out of
            // five.
            showFolders(f, rng() % 5 != 0);
            continue;
        }
        if (f.FolderRowCount == 0) continue;
        const int row = randomRow();
        // Captured before any change, so the reference can start from the same state as the bulk
        // call.
        const TreeState before = capture(f);
        // For the open-to-selection case, the entry of one random row is selected first. Both runs
        // see the selection, since TreeState does not capture it.
        if (op == 9) f.SetFolderEntrySelected(1, f.FolderRowMap[size_t(randomRow())], true);
        switch (op) {
        case 2: case 3: f.ToggleFolderRow(row); break;
        case 4: f.OpenAllFolders(); break;
        case 5: f.OpenDifferentFolders(); break;
        case 6: f.CloseAllFolders(); break;
        case 7: f.OpenFolderTree(row); break;
        case 8: f.CloseFolderTree(row); break;
        case 9: f.OpenFoldersToSelection(); break;
        default: f.ToggleFolderRow(row); break;
        }
        const TreeState fast = capture(f);
        // The bulk call's result is kept, then the state is put back for the reference.
        restore(f, before);
        const auto opens = [](int) { return true; };
        switch (op) {
        case 2: case 3: ref.toggle(row); break;
        case 4: ref.openWalking(0, opens); break;
        case 5:
            ref.openWalking(0, [&](int e) { return entryAt(s, 1, e)->Differs || entryAt(s, 2, e)->Differs; });
            break;
        case 6: ref.closeAll(); break;
        case 7:
            // OpenFolderTree on a file row does nothing, so the reference runs only on folders.
            if (entryAt(s, 1, f.FolderRowMap[size_t(row)])->FolderState != 0) ref.openWalking(row, opens, 0);
            break;
        case 8:
            // CloseFolderTree does nothing unless the row is an open folder. Otherwise it behaves
            // like a toggle that also closes the subfolders, so the flag is set around the
            // reference call.
            if (entryAt(s, 1, f.FolderRowMap[size_t(row)])->FolderState == 2) {
                f.CloseSubfoldersToo = 1;
                ref.toggle(row);
                f.CloseSubfoldersToo = 0;
            }
            break;
        case 9: ref.openWalking(0, opens, -2); break;
        default: ref.toggle(row); break;
        }
        const TreeState slow = capture(f);
        // The assertions stop at the first step where the two runs differ, since every later step
        // would start from a wrong state.
        ASSERT_EQ(fast.rows, slow.rows) << "step " << step << " op " << op;
        ASSERT_EQ(fast.states, slow.states) << "step " << step << " op " << op;
        ASSERT_EQ(fast.marks, slow.marks) << "step " << step << " op " << op;
        // The selection is cleared, so a later op 9 selects only its own row.
        if (op == 9) f.ClearFolderSelection();
    }
}

// A rebuild closes every folder, drops every next-sibling mark and counts
// the folders over all entries, but asks the view's filter only about the
// entries that can be rows: the top level of the tree, the files of the
// list. A large run's view waited on the filter's look at every entry.
TEST(FolderRowsRebuild, AsksTheFilterOnlyAboutTheEntriesThatCanBeRows) {
    TestDocument doc;
    PaneStores& s = doc.Stores;
    FolderRows& f = doc.FolderRowMaps;
    resetEngineState(s);
    std::mt19937 rng(20261215);
    constexpr int kEntries = 3000;
    buildRandomTree(f, rng, kEntries);
    // Entries present on one side only: the tree is read from the other.
    for (int i = 0; i < kEntries; i += 97) s.FolderEntries[size_t(1 + i % 2)].Put(i, nullptr);
    const auto treeOf = [&](int i) {
        return entryAt(s, 1, i)->Empty ? entryAt(s, 2, i) : entryAt(s, 1, i);
    };
    int folders = 0, topLevel = 0, files = 0;
    for (int i = 0; i < kEntries; ++i) {
        const bool folder = treeOf(i)->FolderState != 0;
        folders += folder;
        files += !folder;
        topLevel += treeOf(i)->Depth == 0;
    }
    for (const bool tree : {true, false})
        for (int kind = 0; kind <= 6; ++kind) {
            // Left open and marked, as the user leaves the tree.
            showFolders(f);
            f.OpenAllFolders();
            f.FolderViewFilter = kind;
            // The filter call counter grows with each call, so only the difference made by this
            // rebuild is checked.
            const quint64 asked = f.EntriesFiltered;
            showFolders(f, tree);
            std::vector<int> expected;
            for (int i = 0; i < kEntries; ++i) {
                // In the tree view only depth-0 entries can be rows, and in the list view only
                // files can be rows.
                const bool candidate = tree ? treeOf(i)->Depth == 0 : treeOf(i)->FolderState == 0;
                if (candidate && f.PassesFolderViewFilter(i)) expected.push_back(i);
            }
            const TreeState after = capture(f);
            EXPECT_EQ(after.rows, expected) << "tree " << tree << " kind " << kind;
            EXPECT_EQ(std::count(after.states.begin(), after.states.end(), 2), 0) << "kind " << kind;
            EXPECT_EQ(std::count(after.marks.begin(), after.marks.end(), 1), 0) << "kind " << kind;
            EXPECT_EQ(s.FolderCount, folders);
            // The filter is asked exactly once per candidate: the top-level entries in the tree
            // view, or the files in the list view.
            EXPECT_EQ(f.EntriesFiltered - asked, quint64(tree ? topLevel : files))
                << "tree " << tree << " kind " << kind;
        }
}

long threadMinorFaults() {
    // Zero-initialized, so a failing getrusage leaves a count of 0. RUSAGE_THREAD is
    // Linux-specific.
    struct rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The rows' rebuild writes only the marks it changes: where the process has
// forked since the entries were made (the platform's helpers start programs
// of their own), every first write to a page of them is a fault, and a
// large run's view waited for one per page of its entries.
TEST(FolderRowsRebuild, WritesNoEntryItLeavesAsItWas) {
    TestDocument doc;
    PaneStores& s = doc.Stores;
    FolderRows& f = doc.FolderRowMaps;
    resetEngineState(s);
    constexpr int kFiles = 20000;
    // Files only, shown as a list, so the rebuild has no folder to close and no mark to clear.
    for (int i = 0; i < kFiles; ++i) addFile(s, i, QString("f%1.txt").arg(i), i);
    showFolders(f, false);
    ASSERT_EQ(f.FolderRowCount, kFiles);
    // A child that ends at once leaves every page the parent had to be
    // claimed again at its next write.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The number of pages the two panes' entry records fill, taking pages as 4096 bytes.
    const long entryPages = long(2 * kFiles * sizeof(TFolderEntry) / 4096);
    const long before = threadMinorFaults();
    f.RebuildFolderRows();
    const long faults = threadMinorFaults() - before;
    EXPECT_EQ(f.FolderRowCount, kFiles);
    EXPECT_EQ(visibleEntries(f).back(), kFiles - 1);
    // Writing every record would cost about one fault per page. A quarter of that is the limit
    // allowed.
    EXPECT_LT(faults, entryPages / 4) << "pages of entries: " << entryPages;
}

// A row's path parts as a pane takes them: only "/" splits, the last one
// that is neither trailing nor the root's own.
TEST(FolderRowPath, SplitsAtTheLastInnerSlash) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // Each case gives a path, then the folder part and the name part that the split should
    // produce.
    const Case cases[] = {
        {"/r/sub/a.txt", "/r/sub/", "a.txt"},
        {"/r/sub/", "/r/", "sub/"},
        {"/r/a\\b:c", "/r/", "a\\b:c"},
        {"/a", "/a", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"ftp://u@h:21/d/f", "ftp://u@h:21/d/", "f"},
    };
    // Taken one after another, each twice, the rows of a folder share its
    // text and split alike.
    QString last, previous;
    for (const Case& c : cases) {
        // The outputs are filled with "stale" beforehand, so a split that skips an output is
        // caught.
        QString folder = "stale", name = "stale";
        SplitFolderRowPath(QString::fromUtf8(c.path), folder, name);
        EXPECT_EQ(folder.toStdString(), c.folder) << c.path;
        EXPECT_EQ(name.toStdString(), c.name) << c.path;
        for (int again = 0; again < 2; ++again) {
            QString shared = "stale", sharedName = "stale";
            // The four-argument form takes the previous folder text in last, so a repeated folder
            // can share it.
            SplitFolderRowPath(QString::fromUtf8(c.path), shared, sharedName, last);
            EXPECT_EQ(shared, folder) << c.path;
            EXPECT_EQ(sharedName, name) << c.path;
            // A path without a split point is all folder, of its own.
            if (again == 1 && !name.isEmpty()) {
                EXPECT_TRUE(shared.isSharedWith(previous)) << c.path;
            }
            previous = shared;
        }
    }
}

}  // namespace
