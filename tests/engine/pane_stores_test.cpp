/*
 * Tests for the engine's per-pane stores. They cover the text, binary and folder-entry slot
 * arrays, the file state kept per side, path masking and depth, scan lists, the folder-pair index,
 * and line records handed out of shared slabs. Fixture tests start from reset settings and compare
 * data; the plain TEST cases use no fixture. Binary tests build their expected text with cellLine
 * and their bytes with rowBytes, so each check states the exact layout a line must show. The
 * seeded test drives two BinaryLineArrays and a std::map model through the same changes and
 * compares them after every step.
 */
#include "engine/pane_stores.h"

#include "engine/folder_rows.h"
#include "engine/pane_listener.h"
#include "pane_fixture.h"

#include "access/access_slots.h"
#include "access/program_log.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <random>

#include <gtest/gtest.h>

using namespace tandex::engine;
using namespace tandex::engine::testing;

namespace {

// Gives each test a TestDocument and a short name, s, for its stores.
class PaneStoresTest : public ::testing::Test {
protected:
    // Runs before every fixture test, so a test that sets AppSettings flags such as FCUseFPL or
    // BCShowNoCtrl leaves nothing behind for the next fixture test.
    void SetUp() override { resetEngineState(s); }
    TestDocument doc;
    // Declared after doc, so by member initialisation order doc already exists when the reference
    // binds to its Stores.
    PaneStores& s = doc.Stores;
};

TEST_F(PaneStoresTest, EverySlotReadsAsTheSharedEmptyRecordAfterStartUp) {
    for (int pane = 1; pane <= 2; ++pane) {
        // The indices include -1 and kLineSlots, which lie outside the slot range; reading them
        // must still give the shared empty record and must not throw.
        for (int i : {0, 1, 5'999'999, kLineSlots - 1, kLineSlots, -1}) {
            EXPECT_EQ(s.TextLines[size_t(pane)][i], EmptyTextLine());
            EXPECT_TRUE(s.BinaryLines[size_t(pane)].IsGap(i));
            EXPECT_EQ(s.FolderEntries[size_t(pane)][i], EmptyFolderEntry());
        }
        // Freeing the whole range of a pane that holds nothing must leave its stored size at 0.
        s.FreeTextLines(0, kLineSlots - 1, s.TextLines[size_t(pane)]);
        EXPECT_EQ(s.TextLines[size_t(pane)].StoredSize(), 0);
    }
    // The shared empty record reads as a differing gap with line number -1, so any unset row
    // counts as a gap that differs.
    EXPECT_EQ(EmptyTextLine()->LineNumber, -1);
    EXPECT_EQ(EmptyTextLine()->Gap, 1);
    EXPECT_EQ(EmptyTextLine()->Differs, 1);
    EXPECT_EQ(EmptyBinaryLine()->Offset, -1);
    EXPECT_EQ(EmptyFolderEntry()->RowNumber, -1);
    EXPECT_EQ(EmptyFolderEntry()->Parent, -1);
    EXPECT_EQ(EmptyFolderEntry()->Depth, -1);
    EXPECT_EQ(EmptyFolderEntry()->Result, 2);
    // File and folder sizes start at -1, and the side slots start at kNoSlot.
    EXPECT_EQ(s.FileSizes[1], -1);
    EXPECT_EQ(s.FolderTotalSizes[2], -1);
    EXPECT_EQ(s.SideSlots[1], kNoSlot);
    EXPECT_EQ(s.UndoEnabled, 1);
    EXPECT_EQ(s.LineFilterActive, 1);
}

// Ten lines "0" to "9". Slots 3 and 4 are freed first, then RemoveLineSlots moves slots 5..9 down
// by two. LineCount goes from 10 to 8, slot 3 then holds "5", slot 7 holds "9", and slots 8 and 9
// read as empty.
TEST_F(PaneStoresTest, RemoveLineSlotsClosesTheGapAndLeavesEmptyTail) {
    PaneLines lines;
    for (int i = 0; i < 10; ++i) lines.push_back(QString::number(i));
    fillPane(s, 1, lines);
    s.FreeTextLines(3, 4, s.TextLines[1]);
    s.RemoveLineSlots(s.TextLines[1], 3, 4, s.LineCount[1]);
    EXPECT_EQ(s.LineCount[1], 8);
    EXPECT_EQ(s.TextLines[1][3]->Text, "5");
    EXPECT_EQ(s.TextLines[1][7]->Text, "9");
    EXPECT_EQ(s.TextLines[1][8], EmptyTextLine());
    EXPECT_EQ(s.TextLines[1][9], EmptyTextLine());
}

// InsertSlots(1, 2, 5) opens two gap slots at index 1 under a limit of 5. The result is a, gap,
// gap, b, c; "d" would land on index 5, at the limit, so it is dropped and the stored size is 5.
TEST_F(PaneStoresTest, InsertedSlotsDropRecordsPushedPastTheLimit) {
    fillPane(s, 1, {"a", "b", "c", "d"});
    s.TextLines[1].InsertSlots(1, 2, 5);
    EXPECT_EQ(s.TextLines[1][0]->Text, "a");
    EXPECT_TRUE(s.TextLines[1].IsGap(1));
    EXPECT_TRUE(s.TextLines[1].IsGap(2));
    EXPECT_EQ(s.TextLines[1][3]->Text, "b");
    EXPECT_EQ(s.TextLines[1][4]->Text, "c");
    EXPECT_TRUE(s.TextLines[1].IsGap(5));  // "d" was pushed past the limit
    EXPECT_EQ(s.TextLines[1].StoredSize(), 5);
}

// The last valid index is kLineSlots - 1. New on kLineSlots must throw std::length_error carrying
// kMaxEntryText, and the last slot itself must still be writable.
TEST_F(PaneStoresTest, WritingPastTheLastSlotIsRefusedWithTheStoreFullText) {
    try {
        s.TextLines[1].New(kLineSlots);
        FAIL() << "no refusal";
    } catch (const std::length_error& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), kMaxEntryText);
    }
    EXPECT_NO_THROW(s.TextLines[1].New(kLineSlots - 1)->Text = "last");
    EXPECT_EQ(s.TextLines[1][kLineSlots - 1]->Text, "last");
}

// ResetSide(side, false) drops the side's lines, its line count and its undo entries but keeps the
// file name, path, size and time. ResetSide(side, true) also clears those, setting the size back
// to -1 and the time to 0.
TEST_F(PaneStoresTest, ResetSideKeepsOrClearsTheFileState) {
    fillPane(s, 1, {"x"});
    s.FileNames[1] = "a.txt";
    s.FilePaths[1] = "/tmp/";
    s.FileSizes[1] = 10;
    s.FileTimes[1] = 99;
    doc.Undo.PushUndo(ukPosition, 1, 0, "1:1", 1);
    s.ResetSide(1, false);
    EXPECT_TRUE(s.TextLines[1].IsGap(0));
    EXPECT_EQ(s.LineCount[1], 0);
    EXPECT_FALSE(doc.Undo.HasUndo(1));
    EXPECT_EQ(s.FileNames[1], "a.txt");
    EXPECT_EQ(s.FileSizes[1], 10);
    EXPECT_EQ(s.FileTimes[1], 99u);
    // SideFileName joins path and name, so "/tmp/" and "a.txt" give "/tmp/a.txt".
    EXPECT_EQ(s.SideFileName(1), "/tmp/a.txt");
    s.ResetSide(1, true);
    EXPECT_TRUE(s.FileNames[1].isEmpty());
    EXPECT_TRUE(s.FilePaths[1].isEmpty());
    EXPECT_EQ(s.FileSizes[1], -1);
    EXPECT_EQ(s.FileTimes[1], 0u);
}

// In file mode the display path is path plus name and the root-or-path is the path. With
// FolderMode set, both give the folder root, while SideFileName still gives path plus name.
TEST_F(PaneStoresTest, SideQueriesFollowTheMode) {
    s.FilePaths[2] = "/data/";
    s.FileNames[2] = "b.txt";
    s.FolderRoots[2] = "/root/";
    EXPECT_EQ(s.SideDisplayPath(2), "/data/b.txt");
    EXPECT_EQ(s.SideRootOrPath(2), "/data/");
    s.FolderMode = 1;
    EXPECT_EQ(s.SideDisplayPath(2), "/root/");
    EXPECT_EQ(s.SideRootOrPath(2), "/root/");
    EXPECT_EQ(s.SideFileName(2), "/data/b.txt");
    EXPECT_EQ(PaneStores::OtherSide(1), 2);
    EXPECT_EQ(PaneStores::OtherSide(2), 1);
    // Side 7 is neither 1 nor 2, and OtherSide gives 1 for it.
    EXPECT_EQ(PaneStores::OtherSide(7), 1);
}

// An entry's path always follows its root behind a separator, and a path
// counts as inside the compared root only below it, never by climbing out.
TEST_F(PaneStoresTest, EntryPathsJoinTheirRootAndStayBelowTheComparedOne) {
    // RootedPath adds a "/" after a root that lacks one and joins directly after a root that ends
    // in one. An empty root leaves the entry's own full path as it is.
    const struct {
        const char* root;
        const char* entry;
        const char* joined;
    } joins[] = {
        {"/data/typo", "x/y.txt", "/data/typo/x/y.txt"},
        {"/data/left/", "y.txt", "/data/left/y.txt"},
        {"ftp://u@host:2121/dir/", "a.txt", "ftp://u@host:2121/dir/a.txt"},
        // A pair list's rows carry their whole location.
        {"", "/pairs/one/a.txt", "/pairs/one/a.txt"},
    };
    for (const auto& c : joins) {
        s.FolderRoots[1] = c.root;
        EXPECT_EQ(s.RootedPath(1, c.entry), c.joined) << c.root;
    }
    // InsideComparedRoot needs the path to go on below the root after a separator. "/data/lefty"
    // does not count for "/data/left/", the root itself does not count, and a path with ".."
    // counts as outside. With an empty compared root, an absolute path counts unless it climbs
    // with "..".
    const struct {
        const char* compared;
        const char* path;
        bool inside;
    } checks[] = {
        {"/data/left/", "/data/left/a.txt", true},
        {"/data/left", "/data/left/sub/a.txt", true},
        {"/data/left/", "/data/lefty/a.txt", false},
        {"/data/left", "/data/lefta.txt", false},
        {"/data/left/", "/data/left/", false},
        {"/data/left/", "/data/left/../right/a.txt", false},
        {"/data/left/", "/other/a.txt", false},
        {"", "/pairs/one/a.txt", true},
        {"", "/pairs/../etc/passwd", false},
    };
    for (const auto& c : checks) {
        s.ComparedRoots[2] = c.compared;
        EXPECT_EQ(s.InsideComparedRoot(2, c.path), c.inside) << c.compared << " " << c.path;
    }
    // The run's roots go with a swap of the sides and with the entries.
    s.ComparedRoots = {"", "/l/", "/r/"};
    // The roots held as "" then "/l/" then "/r/" must trade places with the folder sides, so side
    // 1 ends up with "/r/".
    doc.FolderRowMaps.SwapFolderSides();
    EXPECT_EQ(s.ComparedRoots[1], "/r/");
    // Clearing the folder entries must also empty both compared roots.
    s.ClearFolderEntries();
    EXPECT_TRUE(s.ComparedRoots[1].isEmpty() && s.ComparedRoots[2].isEmpty());
}

TEST(PathMasking, MasksOnlyTheSchemeOrShareSlashes) {
    struct Case {
        const char* path;
        int mask;
        int depth;
    } cases[] = {
        {"ftp://host/dir/file", 6, 2},
        {"sftp://host/dir/file", 7, 2},
        {"dbox://box/a", 7, 1},
        {"//srv/share/path", 2, 2},
        {"https://host/a/b", 0, 4},  // a five-letter scheme is not masked
        {"dir/sub/file", 0, 2},
        {"a##b/c##d", 0, 1},        // "##" in a real name stays as it is
        {"back\\slash\\name", 0, 0},  // "\" is an ordinary character
        {"/home/user/f", 1, 2},  // the root "/" is no level
        {"/", 0, 1},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(MaskPathPrefix(path), c.mask) << c.path;
        EXPECT_EQ(PathDepth(path, MaskPathPrefix(path)), c.depth) << c.path;
        // AssignMaskedPath must return the same mask length and store the path unchanged.
        QString stored;
        EXPECT_EQ(AssignMaskedPath(path, stored), c.mask) << c.path;
        EXPECT_EQ(stored, path);
    }
}

// A run of four no-break spaces (character 160) before "//srv/share" is dropped. "##name" stays
// whole, and a single no-break space before "x" is kept.
TEST(PathMasking, UnmaskingDropsTreeIndentationAndKeepsRealNames) {
    const QString indent(4, QChar(160));
    EXPECT_EQ(AssignUnmaskedPath(indent + "//srv/share"), "//srv/share");
    EXPECT_EQ(AssignUnmaskedPath(indent + "##name"), "##name");
    EXPECT_EQ(AssignUnmaskedPath(QString(QChar(160)) + "x"), QString(QChar(160)) + "x");
}

// The second argument of SetFolderEntryFolder is the depth. A folder given time 5 gets Status 6
// and one given time 0 gets Status 3. SetFolderEntryFile returns the length of the entry's path, 9
// for "a/b/f.txt". It sets Depth from the tree, Parent to the folder at depth 1 (entry 1), and
// RowNumber to the index plus one, 3 for index 2.
TEST_F(PaneStoresTest, FolderEntriesTakeDepthAndParentFromTheTree) {
    auto& left = s.FolderEntries[1];
    s.SetFolderEntryFolder(0, 0, 0x10, left, "a", 5);
    s.SetFolderEntryFolder(1, 1, 0x10, left, "a/b", 0);
    EXPECT_EQ(s.SetFolderEntryFile(2, 0x20, "a/b/f.txt", left, 42, 7), 9);
    EXPECT_EQ(left[0]->Status, 6);
    EXPECT_EQ(left[0]->FolderState, 1);
    EXPECT_EQ(left[1]->Status, 3);  // no time: the path was not found
    EXPECT_EQ(left[1]->Parent, 0);
    EXPECT_EQ(left[2]->Depth, 2);
    EXPECT_EQ(left[2]->Parent, 1);
    EXPECT_EQ(left[2]->RowNumber, 3);
    EXPECT_EQ(left[2]->Size, 42);
    // An entry set only by status still takes its parent from the tree: entry 1 for a path under
    // "a/b". It gets Status 2 and Result 2.
    s.SetFolderEntryStatus(3, 2, "a/b/gone.txt", left);
    EXPECT_EQ(left[3]->Status, 2);
    EXPECT_EQ(left[3]->Result, 2);
    EXPECT_EQ(left[3]->Parent, 1);
}

// Sixty nested folders, each at its own index and depth, then a file below them. The file's depth
// must be 60 and its parent 59, and parents deep in the chain, such as 45 to 44, must stay right.
TEST_F(PaneStoresTest, DeepFolderTreesKeepTheirParents) {
    auto& left = s.FolderEntries[1];
    QString path = "d0";
    for (int depth = 0; depth < 60; ++depth) {
        if (depth > 0) path += "/d" + QString::number(depth);
        s.SetFolderEntryFolder(depth, depth, 0x10, left, path, 1);
    }
    // The return value is the length of path + "/f", which is path.size() + 2.
    EXPECT_EQ(s.SetFolderEntryFile(60, 0x20, path + "/f", left, 1, 1), int(path.size()) + 2);
    EXPECT_EQ(left[60]->Depth, 60);
    EXPECT_EQ(left[60]->Parent, 59);
    EXPECT_EQ(left[45]->Parent, 44);
}

// ClearFolderEntries empties both panes, zeroes the entry count, and sets the folder total size to
// 0 rather than the start-up -1. It also clears the folder roots.
TEST_F(PaneStoresTest, ClearFolderEntriesEmptiesBothPanes) {
    s.SetFolderEntryFile(0, 0, "f", s.FolderEntries[1], 1, 1);
    s.SetFolderEntryFile(0, 0, "f", s.FolderEntries[2], 1, 1);
    s.FolderEntryCount = 1;
    s.FolderRoots[1] = "/x/";
    s.ClearFolderEntries();
    EXPECT_TRUE(s.FolderEntries[1].IsGap(0));
    EXPECT_TRUE(s.FolderEntries[2].IsGap(0));
    EXPECT_EQ(s.FolderEntryCount, 0);
    EXPECT_EQ(s.FolderTotalSizes[1], 0);
    EXPECT_TRUE(s.FolderRoots[1].isEmpty());
}

TEST_F(PaneStoresTest, ScanItemsAreMaskedAndLabelledOnlyWithFolderPairLists) {
    TScanList list;
    AddScanFolderItem(3, "Label", "ftp://host/dir/", list, "ftp://host/dir/sub");
    AddScanFileItem(0x20, "f.txt", "g.txt", list, 12, 34);
    EXPECT_EQ(list[0].Kind, 1);
    EXPECT_TRUE(list[0].Label.isNull());
    EXPECT_EQ(list[0].FolderPathMaskLength, 0);
    EXPECT_EQ(list[1].SecondName, "g.txt");

    tandex::config::AppSettings().FCUseFPL = true;
    AddScanFolderItem(4, "Label", "ftp://host/dir/", list, "ftp://host/dir/sub");
    EXPECT_EQ(list[2].Label, "Label");
    EXPECT_EQ(list[2].FolderPathMaskLength, 6);
    EXPECT_EQ(list[2].Name, "ftp://host/dir/sub");
    // SetScanFolderPaths writes the new folder path into the folder items at 0 and 2, while the
    // plain file item at 1 keeps a null FolderPath.
    SetScanFolderPaths("/new/", list);
    EXPECT_EQ(list[0].FolderPath, "/new/");
    EXPECT_EQ(list[2].FolderPath, "/new/");
    EXPECT_TRUE(list[1].FolderPath.isNull());
}

TEST_F(PaneStoresTest, MarkedFileItemsCarryTheirContextAndTakeNewCounterparts) {
    // A list keeps the pair-list choice it was made with: a worker thread
    // filling it never reads the setting.
    tandex::config::AppSettings().FCUseFPL = true;
    // NewScanList reads FCUseFPL when the list is made; turning the setting off afterwards must
    // not change UsesPairList.
    std::unique_ptr<TScanList> list;
    NewScanList(list);
    tandex::config::AppSettings().FCUseFPL = false;
    ASSERT_TRUE(list->UsesPairList());

    AddScanFolderItem(5, "L", "//srv/r/", *list, "/l/");
    const TScanMark mark{5, "//srv/r/"};
    // A file item given a TScanMark becomes Kind 2 and takes the mark's position and folder path,
    // with mask length 2 for "//". The unmarked item after it is Kind 0 with a null FolderPath.
    AddScanFileItem(0x20, "/l/", "a", *list, 1, 2, &mark);
    AddScanFileItem(0x20, "/l/", "b", *list, 1, 2);
    const TScanItem& marked = (*list)[1];
    EXPECT_EQ(marked.Kind, 2);
    EXPECT_EQ(marked.Position, 5);
    EXPECT_EQ(marked.FolderPath, "//srv/r/");
    EXPECT_EQ(marked.FolderPathMaskLength, 2);
    EXPECT_EQ((*list)[2].Kind, 0);
    EXPECT_TRUE((*list)[2].FolderPath.isNull());

    SetScanFolderPaths("ftp://u@h/x/", *list);
    EXPECT_EQ((*list)[0].FolderPath, "ftp://u@h/x/");
    EXPECT_EQ((*list)[1].FolderPath, "ftp://u@h/x/");
    EXPECT_EQ((*list)[1].FolderPathMaskLength, 6);
    EXPECT_TRUE((*list)[2].FolderPath.isNull());

    // FreeScanList sets the pointer to null, and a second call on the null pointer must be
    // accepted.
    FreeScanList(list);
    EXPECT_EQ(list, nullptr);
    FreeScanList(list);
}

// Items are held in chunks of kChunkItems, so the address of the first item must not move while
// more than three chunks are added.
TEST_F(PaneStoresTest, ScanItemsStayInPlaceWhileTheListGrows) {
    TScanList list(false);
    AddScanFileItem(0, "/p/", "first", list, 0, 0);
    const TScanItem* first = &list[0];
    for (int i = 1; i < 3 * TScanList::kChunkItems + 7; ++i)
        AddScanFileItem(0, "/p/", QString::number(i), list, i, 0);
    EXPECT_EQ(&list[0], first);
    EXPECT_EQ(list[0].SecondName, "first");
    EXPECT_EQ(list[2 * TScanList::kChunkItems].Size, 2 * TScanList::kChunkItems);
    // Index Count() and index -1 are both out of range and must throw.
    EXPECT_THROW(list[list.Count()], std::out_of_range);
    EXPECT_THROW(list[-1], std::out_of_range);
    // Items let go of go in whole chunks, never one past the count, and
    // are refused from then on; the list grows on behind them.
    constexpr int kChunk = TScanList::kChunkItems;
    // count is 3 * kChunk + 7. ReleaseBelow(kChunk + 5) releases only the one whole chunk below
    // that index. ReleaseBelow(1) then lowers nothing. ReleaseBelow(count + kChunk) stops at 3 *
    // kChunk and keeps the partial last chunk.
    const int count = list.Count();
    list.ReleaseBelow(kChunk + 5);
    EXPECT_EQ(list.Released(), kChunk);
    EXPECT_THROW(list[kChunk - 1], std::out_of_range);
    EXPECT_EQ(list[kChunk].Size, kChunk);
    list.ReleaseBelow(1);
    EXPECT_EQ(list.Released(), kChunk);
    list.ReleaseBelow(count + kChunk);
    EXPECT_EQ(list.Released(), 3 * kChunk);
    EXPECT_EQ(list[count - 1].Size, count - 1);
    // Releasing does not lower Count, and a new item still goes at index count.
    EXPECT_EQ(list.Count(), count);
    AddScanFileItem(0, "/p/", "last", list, 1, 0);
    EXPECT_EQ(list[count].SecondName, "last");
    // Clear zeroes both the count and the released mark, so the list starts again from index 0.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Released(), 0);
    AddScanFileItem(0, "/p/", "again", list, 0, 0);
    EXPECT_EQ(list[0].SecondName, "again");
}

// Pairs are indexed by position. Two pairs share position 20. A query matches only at its exact
// position: key 5 at 20 is known, key 1 at 20 is new, and key 1 at 15 is new even though position
// 10 holds it.
TEST_F(PaneStoresTest, FolderPairIndexSearchesBackToTheFirstSmallerPosition) {
    ASSERT_TRUE(s.AddFolderPair(1, 2, 10));
    ASSERT_TRUE(s.AddFolderPair(3, 4, 20));
    ASSERT_TRUE(s.AddFolderPair(5, 6, 20));
    EXPECT_EQ(s.IsNewFolderPair(20, 5), 0);
    EXPECT_EQ(s.IsNewFolderPair(20, 1), 1);
    // A triple must match both keys at that position: (3, 4) is known, (3, 6) is new.
    EXPECT_EQ(s.IsNewFolderTriple(20, 3, 4), 0);
    EXPECT_EQ(s.IsNewFolderTriple(20, 3, 6), 1);
    EXPECT_EQ(s.IsNewFolderPair(10, 1), 0);
    EXPECT_EQ(s.IsNewFolderPair(15, 1), 1);
}

// Once a pair carries texts, a query must match the texts as well as the keys. A change of case,
// "b/q/P", already makes the triple new.
TEST_F(PaneStoresTest, FolderPairsWithEqualKeysButOtherTextsAreNew) {
    ASSERT_TRUE(s.AddFolderPair(7, 0, 1, "a/x"));
    ASSERT_TRUE(s.AddFolderPair(7, 9, 2, "a/x/p", "b/q/p"));
    EXPECT_EQ(s.IsNewFolderPair(1, 7, "a/x"), 0);
    EXPECT_EQ(s.IsNewFolderPair(1, 7, "a/y"), 1);  // the key alone no longer matches
    EXPECT_EQ(s.IsNewFolderTriple(2, 7, 9, "a/x/p", "b/q/p"), 0);
    EXPECT_EQ(s.IsNewFolderTriple(2, 7, 9, "a/x/p", "b/q/P"), 1);
}

// Rows 1 and 3 are gaps. Renumbering numbers only the text rows, 1, 2 and 3, and overwrites the 99
// set on row 4.
TEST_F(PaneStoresTest, RenumberingSkipsGapRows) {
    fillPane(s, 1, {"a", std::nullopt, "b", std::nullopt, "c"});
    s.TextLines[1][4]->LineNumber = 99;
    renumberLines(s, 1);
    EXPECT_EQ(s.TextLines[1][0]->LineNumber, 1);
    EXPECT_EQ(s.TextLines[1][2]->LineNumber, 2);
    EXPECT_EQ(s.TextLines[1][4]->LineNumber, 3);
}

}  // namespace

namespace {

// The side's image state throws on release. The error must go to the log file and the side must
// still be reset: the state dropped, ImageLoaded back to 0, and the listener told once per call.
TEST_F(PaneStoresTest, ReleasingAnImageThatFailsIsLoggedAndThePaneResetAllTheSame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("TDXLog.txt");
    tandex::access::FZSetLogFile(log);
    struct Failing : PaneImageState {
        void release() override { throw std::runtime_error("busy"); }
    };
    struct Window : PaneListener {
        std::vector<int> released;
        void paneImageReleased(int side) override { released.push_back(side); }
    } window;
    setPaneListener(&window);
    s.FilePaths[2] = "/pics/";
    s.FileNames[2] = "a.png";
    s.FileSizes[2] = 5;
    s.ImageStates[2] = std::make_unique<Failing>();
    s.ImageLoaded[2] = 1;
    // With false the file state stays, so FileSizes keeps 5. The call with true then clears the
    // name and sets the size to -1.
    s.ReleaseSideImage(2, false);
    EXPECT_FALSE(s.ImageStates[2]);
    EXPECT_EQ(s.ImageLoaded[2], 0);
    EXPECT_EQ(s.FileSizes[2], 5);
    EXPECT_EQ(window.released, std::vector<int>{2});
    s.ReleaseSideImage(2, true);
    EXPECT_EQ(window.released, (std::vector<int>{2, 2}));
    EXPECT_EQ(s.FileSizes[2], -1);
    EXPECT_TRUE(s.FileNames[2].isEmpty());
    // Detaches the local listener before it goes out of scope, so no later call reaches it.
    setPaneListener(nullptr);
    tandex::access::FZSetLogFile({});
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log is read only after the log file is set to empty, and the message must name the
    // side's full path.
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains("FD1: Error relasing imgFile /pics/a.png"));
}

TEST_F(PaneStoresTest, ClosingASideReleasesItsAccessSlot) {
    // Closing a side that holds kNoSlot must leave it at kNoSlot.
    s.CloseSideSlot(1);
    EXPECT_EQ(s.SideSlots[1], kNoSlot);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    int slot = kNoSlot;
    // FZOpen returns 0 on success and puts the opened slot number into slot.
    ASSERT_EQ(tandex::access::FZOpen(file.fileName(), tandex::access::twReadAccess, false, slot), 0);
    s.SideSlots[1] = slot;
    s.CloseSideSlot(1);
    EXPECT_EQ(s.SideSlots[1], kNoSlot);
    // Once the side is closed, the access layer no longer has a path for that slot.
    EXPECT_TRUE(tandex::access::FZSlotPath(slot).isEmpty());  // the slot is free again
}

}  // namespace

namespace {

// The text of a line of n cells, built the way the view shows it.
QByteArray cellLine(const std::vector<quint8>& bytes, const std::vector<TBinCell>& kinds) {
    // The view's layout for n cells is 4n + 2 bytes: three bytes per cell for the upper-case hex
    // and a space, two more spaces, then one shown character per cell from 3n + 2 on. For n = 4
    // that is 18 bytes, with the characters from byte 14.
    const int n = int(bytes.size());
    QByteArray out(4 * n + 2, ' ');
    for (int k = 0; k < n; ++k) {
        const TBinCell kind = kinds.empty() ? bcByte : kinds[size_t(k)];
        // A blank cell leaves spaces in both parts. A fill cell shows two 0xA0 bytes as its hex
        // and 0xA0 as its character.
        if (kind == bcBlank) continue;
        const QByteArray hex = kind == bcFill ? QByteArray(2, char(0xA0))
                                              : QByteArray::number(bytes[size_t(k)], 16).rightJustified(2, '0').toUpper();
        out[3 * k] = hex[0];
        out[3 * k + 1] = hex[1];
        // The shown character is the third character of BinaryCellText for the byte, so the
        // expected text follows the current display settings.
        out[3 * n + 2 + k] = kind == bcFill ? char(0xA0) : BinaryCellText(bytes[size_t(k)])[2];
    }
    return out;
}

// Byte k of a row is row * 7 + k * 13 + salt, cut to 8 bits. A different salt gives rewritten
// lines bytes that differ from the earlier ones.
std::vector<quint8> rowBytes(int row, int n, int salt = 0) {
    std::vector<quint8> bytes(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) bytes[size_t(k)] = quint8(row * 7 + k * 13 + salt);
    return bytes;
}

}  // namespace

TEST_F(PaneStoresTest, BinaryLinesMakeTheirTextFromCellsOrKeepTheGivenText) {
    BinaryLineArray lines;
    const std::vector<quint8> bytes = {0x41, 0x00, 0xE9, 0x7F};
    const std::vector<TBinCell> mixed = {bcByte, bcFill, bcByte, bcBlank};
    const std::vector<TBinCell> plain(4, bcByte);
    // A null kinds pointer must give the same text as all bcByte cells.
    lines.NewCells(0, bytes.data(), plain.data(), 4);
    lines.NewCells(1, bytes.data(), mixed.data(), 4);
    lines.NewCells(2, bytes.data(), nullptr, 4);
    lines.NewText(3, "==> Aborted by User <==");
    // A record made with plain New has an empty text but keeps its offset. Index 4 is never
    // written and stays a gap, and the stored size is the highest index plus one, 6.
    lines.New(5)->Offset = 9;
    EXPECT_EQ(lines[0]->HexText(), cellLine(bytes, {}));
    EXPECT_EQ(lines[0]->HexText().left(14), "41 00 E9 7F   ");
    EXPECT_EQ(lines[0]->HexText().size(), 18);
    EXPECT_EQ(lines[1]->HexText(), cellLine(bytes, mixed));
    EXPECT_EQ(lines[1]->HexText().left(12), QByteArray("41 \xA0\xA0 E9    "));
    EXPECT_EQ(lines[2]->HexText(), lines[0]->HexText());
    EXPECT_EQ(lines[3]->HexText(), "==> Aborted by User <==");
    EXPECT_TRUE(lines.IsGap(4));
    EXPECT_EQ(lines[5]->HexText(), QByteArray());
    EXPECT_EQ(lines[5]->Offset, 9);
    EXPECT_EQ(lines.StoredSize(), 6);
    // A text longer than a block of the store, and lines after it.
    const QByteArray huge(3 << 20, 'x');
    lines.NewText(6, huge);
    lines.NewCells(7, bytes.data(), mixed.data(), 4);
    EXPECT_EQ(lines[6]->HexText(), huge);
    EXPECT_EQ(lines[7]->HexText(), cellLine(bytes, mixed));
    EXPECT_EQ(lines[0]->HexText(), cellLine(bytes, {}));
}

// A line keeps its bytes, not its text: the characters it shows follow the
// display settings in force when it is drawn, changed at any time.
TEST_F(PaneStoresTest, BinaryLinesShowTheDisplaySettingsInForceWhenAsked) {
    // 0x07 is a control byte, 0x80 and 0xE9 are extended bytes, and 0x41 shows as "A" in every
    // case. The last case repeats the first, to check that switching back shows the dots again.
    BinaryLineArray lines;
    const std::vector<quint8> bytes = {0x07, 0x41, 0x80, 0xE9};
    lines.NewCells(0, bytes.data(), nullptr, 4);
    struct Case {
        bool noCtrl, noExt;
        QByteArray shown;
    };
    const Case cases[] = {
        {true, true, ".A.."},
        {false, false, "\x07" "A\x80\xE9"},
        {true, false, ".A\x80\xE9"},
        {false, true, "\x07" "A.."},
        {true, true, ".A.."},
    };
    auto& settings = tandex::config::AppSettings();
    for (const Case& c : cases) {
        settings.BCShowNoCtrl = c.noCtrl;
        settings.BCShowNoExt = c.noExt;
        SCOPED_TRACE(::testing::Message() << "no control " << c.noCtrl << ", no extended " << c.noExt);
        EXPECT_EQ(lines[0]->HexText(), "07 41 80 E9   " + c.shown);
        // BinaryCellText itself must follow the flags, since cellLine takes its shown character
        // from it.
        EXPECT_EQ(BinaryCellText(0x80)[2], c.shown[2]);
    }
}

// The comparison frees its unfinished last lines after a pass and writes
// them again; lines in front, and lines written out of order, keep their
// texts.
TEST_F(PaneStoresTest, FreedLastBinaryLinesGiveBackTheirBytesAndNothingElse) {
    // 140000 rows of 16 cells. Each round frees a longer tail (1500, 3000, then 4500 lines) and
    // rewrites it with salt equal to the round. Rows from kRows - 4500 on therefore end with salt
    // 3.
    constexpr int kCells = 16;
    constexpr int kRows = 140000;  // several blocks of lines
    BinaryLineArray lines;
    for (int i = 0; i < kRows; ++i) lines.NewCells(i, rowBytes(i, kCells).data(), nullptr, kCells);
    const QByteArray first = lines[0]->HexText();
    for (int round = 1; round <= 3; ++round) {
        const int from = kRows - 1500 * round;
        // The end index kRows is past the last line, and Free must accept it. The stored size
        // drops to from.
        lines.Free(from, kRows);
        EXPECT_EQ(lines.StoredSize(), from);
        EXPECT_TRUE(lines.IsGap(from));
        for (int i = from; i < kRows; ++i) lines.NewCells(i, rowBytes(i, kCells, round).data(), nullptr, kCells);
    }
    // Out of order: a line in front written last must survive the next
    // freeing of the tail.
    const std::vector<TBinCell> fill(kCells, bcFill);
    // Row 10 is rewritten with fill cells after the tail. The next freeing of the tail must not
    // take its bytes.
    lines.NewCells(10, rowBytes(10, kCells, 99).data(), fill.data(), kCells);
    lines.Free(kRows - 10, kRows - 1);
    for (int i = kRows - 10; i < kRows; ++i) lines.NewCells(i, rowBytes(i, kCells, 5).data(), nullptr, kCells);
    EXPECT_EQ(lines[0]->HexText(), first);
    EXPECT_EQ(lines.StoredSize(), kRows);
    for (int i = 0; i < kRows; ++i) {
        // The expected salt for each row: 5 for the last 10, 3 for the rest of the last 4500, 99
        // with fill kinds for row 10, and 0 for every other row.
        int salt = 0;
        if (i >= kRows - 10) salt = 5;
        else if (i >= kRows - 4500) salt = 3;
        const std::vector<TBinCell> kinds = i == 10 ? fill : std::vector<TBinCell>{};
        ASSERT_EQ(lines[i]->HexText(), cellLine(rowBytes(i, kCells, i == 10 ? 99 : salt), kinds)) << "line " << i;
    }
    // Freeing inside leaves gaps without moving anything.
    lines.Free(100, 199);
    EXPECT_TRUE(lines.IsGap(150));
    EXPECT_EQ(lines.StoredSize(), kRows);
    EXPECT_EQ(lines[200]->HexText(), cellLine(rowBytes(200, kCells), {}));
}

// Records are handed out of shared slabs: freeing some, in any order, and
// making others must leave every record that is still stored alone.
TEST_F(PaneStoresTest, TextLinesKeepTheirTextsWhileOthersComeAndGo) {
    constexpr int kLines = 5000;  // several slabs
    TextLineArray lines;
    const auto fill = [&](int i, int salt) {
        TTextLine* line = lines.New(i);
        line->Text = QStringLiteral("line %1.%2").arg(i).arg(salt);
        line->LineNumber = i + salt;
    };
    for (int i = 0; i < kLines; ++i) fill(i, 0);
    // Take hands the record for slot 7 out of the array, and it must keep its text after the frees
    // and new records that follow.
    std::unique_ptr<TTextLine> taken = lines.Take(7);
    lines.Free(0, 0);
    for (int i = 1; i < kLines; i += 2) lines.Free(i, i);
    lines.Free(2000, 3999);
    for (int i = 1; i < kLines; i += 4) fill(i, 1);
    for (int i = 0; i < kLines; ++i) {
        const bool kept = i % 2 == 0 && i != 0 && (i < 2000 || i >= 4000);
        if (i % 4 == 1) {
            ASSERT_EQ(lines[i]->Text, QStringLiteral("line %1.1").arg(i)) << i;
            ASSERT_EQ(lines[i]->LineNumber, i + 1);
        } else if (kept) {
            ASSERT_EQ(lines[i]->Text, QStringLiteral("line %1.0").arg(i)) << i;
        } else {
            ASSERT_TRUE(lines.IsGap(i)) << i;
        }
    }
    EXPECT_EQ(taken->Text, QStringLiteral("line 7.0"));
    // The taken record is destroyed before Clear empties the array.
    taken.reset();
    lines.Clear();
    EXPECT_EQ(lines.StoredSize(), 0);
}

TEST_F(PaneStoresTest, TextLinesFromHugeSlabsComeAndGoLikeAnyOther) {
    constexpr int kLines = 120000;  // past the small slabs, into several huge ones
    TextLineArray lines;
    // Reserve comes before 120000 records. Every third line is then freed, and every sixth line (i
    // % 6 == 0) is written again with -i, so only lines with i % 6 == 3 stay gaps.
    lines.Reserve(kLines);
    for (int i = 0; i < kLines; ++i) lines.New(i)->LineNumber = i;
    for (int i = 0; i < kLines; i += 3) lines.Free(i, i);
    for (int i = 0; i < kLines; i += 6) lines.New(i)->LineNumber = -i;
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines.IsGap(i), i % 6 == 3) << i;
        if (i % 6 != 3) {
            ASSERT_EQ(lines[i]->LineNumber, i % 6 == 0 ? -i : i) << i;
        }
    }
    // After Clear, new records must again come out usable.
    lines.Clear();
    for (int i = 0; i < 1000; ++i) lines.New(i)->LineNumber = i;
    EXPECT_EQ(lines[999]->LineNumber, 999);
}

// The room of the last large page no record has reached goes back between
// loads; lines made there afterwards, and the lines made before, are whole.
TEST_F(PaneStoresTest, LinesMadeAfterTheUnusedRoomWentBackAreWhole) {
    constexpr int kLines = 90000;  // into a huge slab, part of it left over
    TextLineArray lines;
    const auto make = [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            TTextLine* line = lines.New(i);
            // Each new record must start with empty text, Key 0, line number 0 and no char flags,
            // including records made after the unused room was given back.
            EXPECT_TRUE(line->Text.isEmpty() && line->Key == 0 && line->LineNumber == 0 && !line->CharFlags.size())
                << i;
            line->Text = QString::number(i);
            line->LineNumber = i;
        }
    };
    make(0, kLines);
    // Called twice in a row; the second call must do no harm to the lines already made.
    ReleaseUnusedTextLineRoom();
    ReleaseUnusedTextLineRoom();
    make(kLines, 2 * kLines);
    for (int i = 0; i < 2 * kLines; ++i) {
        ASSERT_EQ(lines[i]->Text, QString::number(i)) << i;
        ASSERT_EQ(lines[i]->LineNumber, i) << i;
    }
    lines.Clear();
}

TEST(LineCharFlags, HoldAnySizeInPlaceOrOnTheHeap) {
    // The sizes run from 0 through a few small ones to 300, so the flags are held both inside the
    // object and on the heap. Copy, assignment over an existing value, and move must all keep
    // every byte, and a moved-from value must be empty.
    for (const size_t size : {size_t(0), size_t(1), size_t(6), size_t(7), size_t(8), size_t(13), size_t(300)}) {
        TLineCharFlags flags;
        flags.assign(size, 7);
        ASSERT_EQ(flags.size(), size);
        EXPECT_EQ(flags.empty(), size == 0);
        for (size_t i = 0; i < size; ++i) flags[i] = quint8(i);
        TLineCharFlags copy = flags;
        TLineCharFlags assigned;
        assigned.assign(5, 1);
        assigned = copy;
        TLineCharFlags moved = std::move(copy);
        EXPECT_TRUE(copy.empty()) << size;
        for (const TLineCharFlags* f : {&flags, &assigned, &moved}) {
            ASSERT_EQ(f->size(), size);
            for (size_t i = 0; i < size; ++i) ASSERT_EQ(f->at(i), quint8(i)) << size;
        }
        // at() checks its bound and throws std::out_of_range at index size.
        EXPECT_THROW((void)flags.at(size), std::out_of_range);
        // A part of itself, as a shorter line keeps its head.
        if (size > 1) {
            // Assigning from a range of its own storage must work. The result is the old flags
            // without the first, one shorter.
            flags.assign(flags.begin() + 1, flags.end());
            ASSERT_EQ(flags.size(), size - 1);
            for (size_t i = 0; i + 1 < size; ++i) ASSERT_EQ(flags[i], quint8(i + 1)) << size;
        }
        flags.clear();
        EXPECT_TRUE(flags.empty());
    }
}

TEST_F(PaneStoresTest, SwappedBinaryArraysTakeTheirTextsAlong) {
    BinaryLineArray a, b;
    a.NewText(0, "left");
    b.NewCells(1, rowBytes(1, 8).data(), nullptr, 8);
    // swap exchanges the contents and gives a a stamp that differs from the one it had before.
    const quint64 stamp = a.Stamp();
    a.swap(b);
    EXPECT_NE(a.Stamp(), stamp);
    EXPECT_TRUE(a.IsGap(0));
    EXPECT_EQ(a[1]->HexText(), cellLine(rowBytes(1, 8), {}));
    EXPECT_EQ(b[0]->HexText(), "left");
    b.Clear();
    EXPECT_EQ(b.StoredSize(), 0);
    EXPECT_TRUE(b.IsGap(0));
    // After Clear the array still refuses index kLineSlots.
    EXPECT_THROW(b.NewText(kLineSlots, "x"), std::length_error);
}

// Plain lines kept as shared runs and lines kept as records of their own,
// mixed by a seeded run of every change the arrays take, must read exactly
// as a plain map of lines says they should.
TEST_F(PaneStoresTest, BinaryRunsAndRecordsReadAsAPlainMapOfLinesSays) {
    struct Line {
        QByteArray text;
        qint64 offset = 0;
        bool differs = false;
    };
    using Model = std::map<int, Line>;
    // A fixed seed makes every run take the same 1500 steps, so a failure can be reproduced.
    std::mt19937 random(58);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto someBytes = [&](int n) {
        std::vector<quint8> bytes(size_t(n), 0);
        for (auto& b : bytes) b = quint8(pick(0, 255));
        return bytes;
    };
    BinaryLineArray arrays[2];
    Model models[2];
    const auto check = [&](int step) {
        for (int side = 0; side < 2; ++side) {
            const BinaryLineArray& lines = arrays[side];
            const Model& model = models[side];
            // The stored size must be the highest key in the model plus one, or 0 when the model
            // is empty.
            ASSERT_EQ(lines.StoredSize(), model.empty() ? 0 : model.rbegin()->first + 1) << step;
            int present = 0, differing = 0;
            for (int i = 0; i < 330; ++i) {
                const auto it = model.find(i);
                ASSERT_EQ(lines.IsGap(i), it == model.end()) << step << " side " << side << " line " << i;
                const TBinLine line = lines[i];
                if (it == model.end()) {
                    ASSERT_EQ(line.Offset, -1);
                    // A gap reads offset -1, its plain run ends where it starts, and it counts as
                    // differing like the shared empty record.
                    ASSERT_EQ(lines.PlainRunEnd(i), i);
                    ++differing;
                } else {
                    ASSERT_EQ(line.HexText(), it->second.text) << step << " side " << side << " line " << i;
                    ASSERT_EQ(line.Offset, it->second.offset) << step << " line " << i;
                    ASSERT_EQ(bool(line.Differs), it->second.differs) << step << " line " << i;
                    ASSERT_EQ(line.Gap, 0);
                    ++present;
                    if (it->second.differs) ++differing;
                    // Every line inside a plain run must be present and not differing.
                    for (int k = i; k < lines.PlainRunEnd(i); ++k) ASSERT_FALSE(lines[k].Differs || lines.IsGap(k));
                }
                if (i % 37 == 0) {
                    // Every 37 lines, the counts of present and of differing lines up to that
                    // index are checked against the totals so far.
                    ASSERT_EQ(lines.PresentCount(i + 1), present) << step;
                    ASSERT_EQ(lines.DifferingCount(i + 1), differing) << step;
                }
            }
        }
    };
    for (int step = 0; step < 1500; ++step) {
        const int side = pick(0, 1);
        BinaryLineArray& lines = arrays[side];
        Model& model = models[side];
        switch (pick(0, 9)) {
        case 0: case 1: case 2: {  // equal lines on both sides
            // NewEqualLines writes the same bytes to both arrays. Each side has its own start
            // offset, and offsets step by either the cell count or 1.
            const int first = pick(0, 300), count = pick(1, 25), cells = pick(1, 6);
            const std::vector<quint8> bytes = someBytes(count * cells);
            const qint64 offsets[2] = {pick(0, 1000), pick(0, 1000)};
            const qint64 by = pick(0, 1) ? cells : 1;
            BinaryLineArray::NewEqualLines(arrays[0], arrays[1], first, count, cells, bytes.data(), offsets[0],
                                           offsets[1], by);
            for (int k = 0; k < count; ++k) {
                const std::vector<quint8> row(bytes.begin() + k * cells, bytes.begin() + (k + 1) * cells);
                for (int s2 = 0; s2 < 2; ++s2) models[s2][first + k] = {cellLine(row, {}), offsets[s2] + k * by, false};
            }
            break;
        }
        case 3: case 4: {  // a record of cells
            const int i = pick(0, 320), cells = pick(1, 6);
            const std::vector<quint8> bytes = someBytes(cells);
            std::vector<TBinCell> kinds(size_t(cells), bcByte);
            if (pick(0, 1))
                for (auto& k : kinds) k = TBinCell(pick(0, 2));
            TBinLine* line = lines.NewCells(i, bytes.data(), kinds.data(), cells);
            line->Offset = pick(0, 5000);
            line->Differs = quint8(pick(0, 1));
            // The record keeps its offset and mark as given; kinds are either all bcByte or picked
            // at random from the first three kinds.
            model[i] = {cellLine(bytes, kinds), line->Offset, line->Differs != 0};
            break;
        }
        case 5: {  // a message line
            const int i = pick(0, 320);
            const QByteArray text = "==> " + QByteArray::number(step) + " <==";
            lines.NewText(i, text)->Offset = -1;
            model[i] = {text, -1, false};
            break;
        }
        case 6: case 7: {  // free a stretch, often the tail
            // Half the time the end is 400, past every line written, so the tail of the array is
            // freed.
            const int last = pick(0, 1) ? 400 : pick(0, 330);
            const int first = std::max(0, last - pick(0, 60));
            lines.Free(first, last);
            model.erase(model.lower_bound(first), model.upper_bound(last));
            break;
        }
        case 8: {  // mark a line
            const int i = pick(0, 330);
            const bool value = pick(0, 1);
            // Setting the mark on a gap changes nothing in the model, since a gap stays a gap.
            lines.SetDiffers(i, value);
            if (model.count(i)) model[i].differs = value;
            break;
        }
        default:
            // One time in ten both arrays are cleared on the chosen side; otherwise the two arrays
            // and their models swap places.
            if (pick(0, 9) == 0) {
                lines.Clear();
                model.clear();
            } else {
                arrays[0].swap(arrays[1]);
                std::swap(models[0], models[1]);
            }
        }
        check(step);
        // An ASSERT inside the check lambda only leaves the lambda, so the loop stops here on a
        // fatal failure.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Equal lines that need more than one block of the byte store.
TEST_F(PaneStoresTest, EqualBinaryLinesGoOnAcrossBlocksOfTheStore) {
    // 256 cells times 40000 lines is 10,240,000 bytes.
    constexpr int kCells = 256, kLines = 40000;  // 10 MiB
    std::vector<quint8> bytes(size_t(kCells) * kLines);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = quint8(k * 7 + k / 251);
    BinaryLineArray left, right;
    BinaryLineArray::NewEqualLines(left, right, 0, kLines, kCells, bytes.data(), 0, 5, kCells);
    // Clearing the left side must not take away bytes the right side shares.
    left.Clear();  // the right side keeps the bytes it shares
    // Checks the first and last lines and the lines on either side of index 32768.
    for (int i : {0, 32767, 32768, kLines - 1}) {
        const std::vector<quint8> row(bytes.begin() + qsizetype(i) * kCells, bytes.begin() + qsizetype(i + 1) * kCells);
        EXPECT_EQ(right[i]->HexText(), cellLine(row, {})) << i;
        // Right offsets start at 5 and step by kCells per line.
        EXPECT_EQ(right[i]->Offset, 5 + qint64(i) * kCells);
    }
    EXPECT_EQ(right.PresentCount(kLines + 5), kLines);
    EXPECT_EQ(right.DifferingCount(kLines), 0);
}

// The left side gives back the bytes of its freed last lines; those the
// right side shares stay, also under a line that left its run.
TEST_F(PaneStoresTest, FreedLinesNeverGiveBackBytesTheOtherSideShows) {
    const std::vector<quint8> bytes = rowBytes(0, 32);
    BinaryLineArray left, right;
    BinaryLineArray::NewEqualLines(left, right, 0, 8, 4, bytes.data(), 0, 0, 4);
    // Marking a line on the left takes it out of its run there only; the same line on the right
    // stays not differing.
    left.SetDiffers(5, true);
    EXPECT_FALSE(right[5].Differs);
    left.Free(5, 7);
    for (int i = 5; i < 8; ++i) left.NewCells(i, rowBytes(i, 4, 1).data(), nullptr, 4);
    for (int i = 0; i < 8; ++i) {
        const std::vector<quint8> row(bytes.begin() + i * 4, bytes.begin() + i * 4 + 4);
        EXPECT_EQ(right[i]->HexText(), cellLine(row, {})) << i;
        EXPECT_EQ(left[i]->HexText(), i < 5 ? cellLine(row, {}) : cellLine(rowBytes(i, 4, 1), {})) << i;
    }
}
