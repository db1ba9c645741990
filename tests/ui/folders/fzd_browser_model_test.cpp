// The browser's window-free parts: the picked location by mode, the roots
// and shown paths, the ratio and size texts, the histories and the sorted,
// filtered listing.

#include "ui/folders/fzd_browser_model.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <ctime>
#include <utility>

#include "access/access_types.h"
#include "access/file_times.h"
#include "tests/access/ftp_test_profile.h"

using namespace tandex::folders;
namespace acc = tandex::access;

namespace {

class BrowserModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        tandex::testing::UseLocalFtpProfile(21);
        tandex::config::AppSettings().FTPProfIdx = 0;
    }
    // Profile 0 and the FTP site hooks are emptied again, so later tests in the same process start
    // without this fixture's server.
    void TearDown() override {
        tandex::config::AppSettings().FTPProfile[0].clear();
        acc::FZSetFtpSiteHooks({}, {});
    }
};

TEST_F(BrowserModelTest, SelectedPathByMode) {
    const struct {
        int mode;
        const char *selection, *path, *name, *expected;
    } cases[] = {
        {0, "", "dir", "a.txt", "ftp://u@127.0.0.1/dir/a.txt"},
        {0, "", "/dir/", "a.txt", "ftp://u@127.0.0.1/dir/a.txt"},
        {1, "", "/dir/", "/dir/a.txt", "ftp://u@127.0.0.1/dir/a.txt"},
        {2, "", "/", "/dir/", "ftp://u@127.0.0.1/dir/"},
        {3, "/x/a.zip", "/sub/", "n.txt", "/x/a.zip/sub/n.txt"},
        {4, "/x/a.zip", "/sub/", "/sub/n.txt", "/x/a.zip/sub/n.txt"},
        {5, "/x/a.zip", "/", "/sub/", "/x/a.zip/sub/"},
        {6, "", "/Docs/", "n.txt", "dbox:///Docs/n.txt"},
        {7, "", "/", "/Docs/n.txt", "dbox:///Docs/n.txt"},
        {8, "", "/", "/", "dbox:///"},
        {9, "", "", "  http://127.0.0.1/x.txt", "http://127.0.0.1/x.txt"},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh TBrowserBoxes, so no field set for one row reaches the next.
        TBrowserBoxes boxes;
        boxes.Mode = c.mode;
        boxes.Selection = c.selection;
        boxes.Path = c.path;
        boxes.Name = c.name;
        EXPECT_EQ(BrowserSelectedPath(boxes), c.expected) << "mode " << c.mode << " " << c.name;
    }
}

TEST_F(BrowserModelTest, RootsShownPathsAndParents) {
    EXPECT_EQ(BrowserBuildRoot(bsFtp, 0, "", "/dir", true), "ftp://u@127.0.0.1/dir/");
    EXPECT_EQ(BrowserBuildRoot(bsFtp, 0, "", "", false), "ftp://u@127.0.0.1/");
    EXPECT_EQ(BrowserBuildRoot(bsArchive, 0, "/x/a.zip", "", false), "/x/a.zip/");
    EXPECT_EQ(BrowserBuildRoot(bsArchive, 0, "/x/a.zip", "/sub", true), "/x/a.zip/sub/");
    EXPECT_EQ(BrowserBuildRoot(bsCloud, 0, "", "/Docs", true), "dbox:///Docs/");
    EXPECT_EQ(BrowserBuildRoot(bsCloud, 0, "", "", false), "dbox:///");

    // The shown path is what follows the server, archive or dbox prefix, or "/" when nothing
    // follows the host. Web addresses are shown whole.
    EXPECT_EQ(BrowserDisplayPath(bsFtp, "ftp://u@127.0.0.1/dir/"), "/dir/");
    EXPECT_EQ(BrowserDisplayPath(bsFtp, "ftp://u@127.0.0.1"), "/");
    EXPECT_EQ(BrowserDisplayPath(bsArchive, "/x/a.zip/sub/"), "/sub/");
    EXPECT_EQ(BrowserDisplayPath(bsCloud, "dbox:///Docs/"), "/Docs/");
    EXPECT_EQ(BrowserDisplayPath(bsWeb, "http://h/x"), "http://h/x");

    // The root is its own parent, so going up never leaves "/".
    EXPECT_EQ(BrowserParentPath("/a/b/"), "/a/");
    EXPECT_EQ(BrowserParentPath("/a/"), "/");
    EXPECT_EQ(BrowserParentPath("/"), "/");
}

// The ratio is the saved share of the size in whole percent: 333 packed of 1000 leaves 66.7, shown
// as 67%. The rows also pin the halves: 87.5 gives 88% and 86.5 gives 86%. A zero size gives 0%,
// and 5 GiB packed to 1 GiB checks sizes beyond 32 bits.
TEST(BrowserTexts, RatioAndSize) {
    const struct {
        qint64 size, packed;
        const char* ratio;
    } ratios[] = {{1000, 333, "67%"}, {1000, 125, "88%"}, {1000, 135, "86%"}, {0, 0, "0%"},
                  {1000, 1000, "0%"}, {5LL << 30, 1LL << 30, "80%"}};
    for (const auto& r : ratios) EXPECT_EQ(BrowserRatioText(r.size, r.packed), r.ratio) << r.size << "/" << r.packed;
    // Sizes beyond 32 bits read back whole.
    EXPECT_EQ(BrowserSizeValue("3.221.225.472"), 3221225472LL);
    // Empty or non-numeric text reads as 0.
    EXPECT_EQ(BrowserSizeValue(""), 0);
    EXPECT_EQ(BrowserSizeValue("x"), 0);
}

TEST(BrowserTexts, ModesCaptionsAndNames) {
    // The mode numbers map to sources as in the path table above. Mode 5 picks a folder and mode 4
    // picks a file.
    EXPECT_EQ(BrowserSourceKind(2), bsFtp);
    EXPECT_EQ(BrowserSourceKind(3), bsArchive);
    EXPECT_EQ(BrowserSourceKind(8), bsCloud);
    EXPECT_EQ(BrowserSourceKind(9), bsWeb);
    EXPECT_TRUE(BrowserFolderPick(5));
    EXPECT_FALSE(BrowserFolderPick(4));
    EXPECT_EQ(BrowserCaption(4), " Browse files in Archive ");

    // Names that climb out of the folder, hold a slash, are "." or "..", or are empty are refused.
    // A backslash is refused only when the archive flag is true.
    const struct {
        const char* name;
        bool archive, ok;
    } names[] = {{"b.txt", false, true}, {"../x", false, false}, {"a/b", false, false}, {"..", false, false},
                 {".", true, false},     {"", false, false},     {"a\\b", true, false}, {"a\\b", false, true}};
    for (const auto& n : names) EXPECT_EQ(BrowserNameAcceptable(n.name, n.archive), n.ok) << n.name;
}

// With the flag true, an entry that matches in any case moves to the top and takes the new
// spelling. With the flag false, "/A.ZIP" does not match "/a.zip" and is inserted, giving four
// entries. Thirty more inserts leave the newest twenty.
TEST(BrowserTexts, HistoryMovesOrInsertsAndKeepsTwenty) {
    QStringList h{"/a.zip", "/B.zip", "/c.zip"};
    MoveToHistoryTop(h, "/b.zip", true);
    EXPECT_EQ(h, (QStringList{"/b.zip", "/a.zip", "/c.zip"}));
    MoveToHistoryTop(h, "/A.ZIP", false);
    EXPECT_EQ(h.size(), 4);
    EXPECT_EQ(h.front(), "/A.ZIP");
    for (int i = 0; i < 30; ++i) MoveToHistoryTop(h, QString("/%1").arg(i), true);
    EXPECT_EQ(h.size(), 20);
    EXPECT_EQ(h.front(), "/29");
}

// Rows come out as "..", then folders by name regardless of case ("A" before "b"), then the files
// that match one of the ';'-separated masks. Folders are kept whatever the mask.
TEST(BrowserListing, FoldersFirstByNameThenFilteredFiles) {
    acc::TFZDDir listing;
    auto add = [&](const char* name, bool folder, qint64 size = 0, qint64 packed = 0) {
        acc::TFZItem item;
        item.Name = name;
        item.Attr = folder ? acc::FZAttrDirectory : 0;
        item.Size = size;
        item.PackedSize = packed;
        listing.Items.push_back(item);
    };
    add("z.txt", false, 1234567, 1000);
    add("b", true);
    add("..", true);
    add("a.c", false, 1000, 333);
    add("A", true);
    add("x.bin", false);
    add("arc.zip", false, 0, 0);
    // Count is set to match Items, because BrowserRows receives the listing with both.
    listing.Count = int(listing.Items.size());

    auto names = [](const std::vector<TBrowserRow>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.Name;
        return out;
    };
    // The mask keeps a.c and z.txt and drops x.bin and arc.zip. Row 3 is a.c with 333 packed of
    // 1000 (67%), and row 4's size has dots between the thousands.
    const auto rows = BrowserRows(listing, false, true, "*.txt;*.c");
    EXPECT_EQ(names(rows), (QStringList{"..", "A", "b", "a.c", "z.txt"}));
    EXPECT_EQ(rows[3].Ratio, "67%");
    EXPECT_EQ(rows[4].Size, "1.234.567");
    EXPECT_EQ(rows[1].Image, 5);
    // With the second argument true only the folders remain, even though z.txt matches.
    EXPECT_EQ(names(BrowserRows(listing, true, false, "*.txt")), (QStringList{"..", "A", "b"}));
    // With "*.*" all seven items show, and the files come in the order a.c, arc.zip, x.bin, z.txt.
    // The zip and x.bin get different image numbers, and arc.zip's zero sizes give "0%".
    const auto all = BrowserRows(listing, false, true, "*.*");
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[3].Name, "a.c");
    EXPECT_EQ(all[4].Name, "arc.zip");
    EXPECT_EQ(all[4].Image, 50);
    EXPECT_EQ(all[4].Ratio, "0%");
    EXPECT_EQ(all[5].Image, 26);
}

// An old file's LIST line gives its day only: the listing shows the date
// without a made-up time of day, a full time as it is.
TEST(BrowserListing, ADateOnlyTimeShowsNoTimeOfDay) {
    // TZ is set to UTC and tzset is called, so the stored midnight converts back to the same day
    // and hour on any host.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    ::tzset();
    // FZSetDateFormat returns the format in force, which is kept for the restore. Format 2 gives
    // the year-month-day form expected below.
    const int savedFormat = acc::FZSetDateFormat(2);
    acc::TFZDDir listing;
    // Both items carry the same instant and differ only in TimeSpan: day precision for old.txt,
    // minute precision for new.txt.
    for (const auto& [name, span] : {std::pair{"old.txt", acc::tsDay}, std::pair{"new.txt", acc::tsMinute}}) {
        acc::TFZItem item;
        item.Name = name;
        item.Time = acc::FZDateTimeToFileTime(QDateTime(QDate(2019, 3, 4), QTime(0, 0), Qt::UTC));
        item.TimeSpan = span;
        listing.Items.push_back(item);
    }
    listing.Count = int(listing.Items.size());
    const auto rows = BrowserRows(listing, false, false, "*.*");
    ASSERT_EQ(rows.size(), 2u);
    // Rows are sorted by name, so new.txt comes first, and its minute-precision time shows even at
    // midnight.
    EXPECT_EQ(rows[0].Name, "new.txt");
    EXPECT_EQ(rows[0].Time, "2019-03-04 00:00:00");
    EXPECT_EQ(rows[1].Time, "2019-03-04");
    acc::FZSetDateFormat(savedFormat);
    // An empty saved value is restored by unsetting TZ, not by leaving it set to an empty text.
    if (savedZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    ::tzset();
}

}  // namespace
