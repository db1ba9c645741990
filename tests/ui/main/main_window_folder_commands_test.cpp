// The folder view's row commands on two real trees: the row menus, the
// compare-to pick, archive pairs and nested archives, properties changes,
// swapping the sides, F5 and a typed root, and the marks that the copy
// engine and the delete list report back.

#include "ui/main/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTextEdit>

#include <fcntl.h>
#include <sys/stat.h>

#include "access/access_slots.h"
#include "access/file_times.h"
#include "config/services.h"
#include "engine/rows.h"
#include "engine/compare/text_compare.h"
#include "jobs/compare_bin.h"
#include "jobs/folder_compare.h"
#include "tests/ui/main/folder_window_fixture.h"
#include "ui/main/command_windows.h"
#include "ui/main/folder_menus.h"
#include "ui/main/main_window_status.h"

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// The launcher of external programs, recording what it was asked to open.
class LauncherDouble : public ui::CommandWindowServices {
public:
    // Reports only the shared-services window as present, which is what makes the external-program
    // items appear; the other `Show` methods do nothing here.
    bool Has(ui::TCommandWindow window) const override { return window == ui::cwSharedServices; }
    void ShowColors(QPoint, bool, std::function<void(int)>) override {}
    void ShowSettings() override {}
    void ShowSettingsPage(int, int) override {}
    void ShowAbout(QPoint) override {}
    // Records each request as a kind and path pair and returns an empty string.
    QString RunExternalProgram(int kind, const QString& path) override {
        opened.emplace_back(kind, path);
        return {};
    }
    // The caption the menu item shows, checked as "Editor 2" in the launcher test.
    QString ExternalViewerCaption(int n) const override { return QStringLiteral("Editor %1").arg(n); }
    std::vector<std::pair<int, QString>> opened;
};

// Routes messages into `messages_` for every test, and sets the sink back to null before the base
// fixture tears the window down.
class FolderCommandsTest : public tandex::testing::FolderWindowFixture {
protected:
    void SetUp() override {
        FolderWindowFixture::SetUp();
        config::setMessageSink(&messages_);
    }
    void TearDown() override {
        config::setMessageSink(nullptr);
        FolderWindowFixture::TearDown();
    }

    // A press (and release) of a button on a row of a pane.
    void press(Qt::MouseButton button, int pane, int row, Qt::KeyboardModifiers shift = Qt::NoModifier) {
        const ui::TLayoutGeometry& g = window_->Geometry();
        const QPoint p = rowPoint(pane, row, (g.splitX - g.leftTextX) / 2);
        window_->Mouse().FormMouseDown(window_->RowArea(), button, shift, p.x(), p.y());
        window_->Mouse().FormMouseUp(window_->RowArea(), button, shift, p.x(), p.y());
    }
    // A buttonless move over the row; the returned shape is what pick mode shows, pointing hand
    // for a row it would accept and forbidden for one it refuses.
    Qt::CursorShape cursorOver(int pane, int row) {
        const ui::TLayoutGeometry& g = window_->Geometry();
        const QPoint p = rowPoint(pane, row, (g.splitX - g.leftTextX) / 2);
        window_->Mouse().FormMouseMove(window_->RowArea(), Qt::NoModifier, p.x(), p.y());
        return window_->RowArea()->cursor().shape();
    }
    // Moves the caret only: the folder view's active pane, the editor's side and the row are set,
    // and the selection is left as it is.
    void caretTo(int pane, int row) {
        window_->setActivePane(ui::vtFolder, pane);
        window_->Editor().SetActiveSide(pane);
        window_->Editor().Caret.Row = row;
    }
    // The full path of a pane's loaded file, made by joining its folder (ending in "/") and its
    // name.
    QString panePath(int pane) {
        return window_->Document().FilePaths[size_t(pane)] + window_->Document().FileNames[size_t(pane)];
    }
    // Runs the external `zip` tool inside `folder`, so members are stored under their relative
    // names. The test fails if the tool doesn't finish in 10 seconds or exits non-zero.
    void zip(const QString& archive, const QString& folder, const QStringList& members) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), archive} + members);
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0);
    }
    // The captions of all messages shown so far, in order, for comparing a whole sequence at once.
    std::vector<QString> captions() const {
        std::vector<QString> out;
        for (const auto& m : messages_.messages()) out.push_back(m.caption);
        return out;
    }

    // The window with its open menu drawn where it pops up.
    void grabWithMenu(QMenu* menu, const QString& name) {
        QImage image = grab(name);
        QPainter painter(&image);
        painter.drawPixmap(menu->pos() - window_->mapToGlobal(QPoint(0, 0)), menu->grab());
        painter.end();
        image.save(QDir(tandex::testing::GrabFolder()).filePath("MainWindowFolderView." + name + ".png"), "PNG");
    }

    config::RecordingMessageSink messages_;
};

// ---- menu rules ------------------------------------------------------------------

TEST(FolderMenuRules, CountCaptionsAndArchiveItems) {
    // Each case gives the active pane and the counts of selected files and of all selected rows,
    // and what the file and folder menus must show for it.
    struct Case {
        int pane, files, all;
        const char* copy;
        const char* del;
        int deleteImage;
    };
    const Case cases[] = {
        {1, 2, 2, "Copy 2 files to right...", "Delete 2 files...", 32},
        {1, 0, 1, "Copy 1 folder to right...", "Delete 1 folder...", 31},
        {2, 1, 1, "Copy 1 file to left...", "Delete 1 file...", 31},
        {1, 2, 3, "Copy  folders and files to right...", "Delete  folders and files...", 32},
    };
    for (const Case& c : cases) {
        ui::TFolderMenuSnapshot s;
        s.activePane = c.pane;
        s.files = c.files;
        s.all = c.all;
        const ui::TControlState file = ui::FileMenuState(s);
        const ui::TControlState folder = ui::FolderMenuState(s);
        EXPECT_EQ(*file.at("pmCopyFile").caption, c.copy) << c.copy;
        EXPECT_EQ(*folder.at("pmCopyFolder").caption, c.copy);
        EXPECT_EQ(*folder.at("pmDeleteFolder").caption, c.del);
        EXPECT_EQ(*file.at("pmDeleteFile").image, c.deleteImage);
        EXPECT_EQ(*file.at("pmCopyFile").image, c.pane == 1 ? 35 : 36);
        // Properties need exactly one file. Compare-folder-to needs exactly one folder, taken as
        // all minus files: the last case, 3 - 2 = 1, enables it too.
        EXPECT_EQ(*file.at("pmFileProperties").enabled, c.files == 1);
        EXPECT_EQ(*folder.at("pmCompareFolderTo1").enabled, c.all - c.files == 1);
    }
    // One selected file, now checked for the archive items.
    ui::TFolderMenuSnapshot s;
    s.files = s.all = 1;
    struct ArchiveCase {
        bool archive, bothSides, compareArchives, compareTo;
    };
    // Comparing archives needs an archive row present on both sides. Compare-to and browse only
    // need the row to be an archive; a plain file enables none of them.
    for (const ArchiveCase& c : {ArchiveCase{true, true, true, true}, ArchiveCase{true, false, false, true},
                                 ArchiveCase{false, true, false, false}}) {
        s.rowIsArchive = c.archive;
        s.rowOnBothSides = c.bothSides;
        const ui::TControlState st = ui::FileMenuState(s);
        EXPECT_EQ(*st.at("pmCompareArchives").enabled, c.compareArchives);
        EXPECT_EQ(*st.at("pmCompareArchiveTo1").enabled, c.compareTo);
        EXPECT_EQ(*st.at("pmBrowseArchive1").enabled, c.compareTo);
    }
    // Without the launcher the external programs stay out of sight.
    EXPECT_FALSE(*ui::FileMenuState(s).at("pmOpenWithApp1").visible);
}

// ---- the menus in the window ------------------------------------------------------

TEST_F(FolderCommandsTest, RightClicksOpenTheRowMenusWithTheirStates) {
    ui::TF_Main& w = showTrees();
    const int notes = rowOfPath("docs/notes.txt"), readme = rowOfPath("docs/readme.txt");
    press(Qt::LeftButton, 1, notes);
    // Ctrl adds the second row to the selection instead of replacing it.
    press(Qt::LeftButton, 1, readme, Qt::ControlModifier);
    ASSERT_EQ(selectedRows(), (std::vector<int>{notes, readme}));
    // A right click on a row already selected keeps the whole selection, so the menu counts both
    // files.
    press(Qt::RightButton, 1, readme);
    ASSERT_EQ(selectedRows(), (std::vector<int>{notes, readme}));
    ASSERT_TRUE(w.FolderView().pmFile->isVisible());
    EXPECT_EQ(w.FolderView().pmCopyFile->text(), "Copy 2 files to right...");
    EXPECT_EQ(w.FolderView().pmDeleteFile->text(), "Delete 2 files...");
    EXPECT_TRUE(w.FolderView().pmCopyFile->isVisible());
    EXPECT_TRUE(w.FolderView().pmDeleteFile->isVisible());
    // Browsing arrives with the browser.
    EXPECT_FALSE(w.FolderView().pmBrowseArchive1->isVisible());
    EXPECT_FALSE(w.FolderView().pmCompareFiles->isEnabled());  // two files: no single pair
    grabWithMenu(w.FolderView().pmFile, "FileMenu");
    w.FolderView().pmFile->hide();

    const int src = rowOfPath("src");
    // A right click on a row outside the selection replaces it with that row, and the folder menu
    // opens instead of the file menu.
    press(Qt::RightButton, 1, src);
    ASSERT_TRUE(w.FolderView().pmFolder->isVisible());
    EXPECT_EQ(selectedRows(), std::vector<int>{src});
    EXPECT_EQ(w.FolderView().pmCopyFolder->text(), "Copy 1 folder to right...");
    EXPECT_TRUE(w.FolderView().pmCompareFolderTo1->isEnabled());
    EXPECT_TRUE(w.FolderView().pmFolderProperties->isEnabled());
    grabWithMenu(w.FolderView().pmFolder, "FolderMenu");
    w.FolderView().pmFolder->hide();

    // An archive present on both sides compares as an archive pair.
    press(Qt::RightButton, 1, rowOfPath("src/bundle.zip"));
    EXPECT_TRUE(w.FolderView().pmCompareArchives->isEnabled());
    EXPECT_TRUE(w.FolderView().pmCompareFiles->isEnabled());
    w.FolderView().pmFile->hide();
    // `top.txt` isn't an archive, so the archive pair item is disabled for it.
    press(Qt::RightButton, 1, rowOfPath("top.txt"));
    EXPECT_FALSE(w.FolderView().pmCompareArchives->isEnabled());
    w.FolderView().pmFile->hide();
}

TEST_F(FolderCommandsTest, ExternalProgramsOpenTheCaretRowsFileOnceTheLauncherIsThere) {
    ui::TF_Main& w = showTrees();
    const int notes = rowOfPath("docs/notes.txt");
    // Right pane, so the opened path later is the right tree's copy of the file.
    press(Qt::RightButton, 2, notes);
    EXPECT_FALSE(w.FolderView().pmOpenWithApp1->isVisible());
    w.FolderView().pmFile->hide();

    LauncherDouble launcher;
    // The double is a local, so it is unset again before it goes out of scope.
    ui::setCommandWindows(&launcher);
    press(Qt::RightButton, 2, notes);
    EXPECT_TRUE(w.FolderView().pmOpenWithApp1->isVisible());
    EXPECT_TRUE(w.FolderView().pmOpeninexternalEditor12->isEnabled());
    EXPECT_EQ(w.FolderView().pmOpeninexternalEditor12->text(), "Editor 2");
    w.FolderView().pmFile->hide();
    // Triggered in this order, so the recorded kinds come out as 2 and then 3, both for the caret
    // row's file.
    w.FolderView().pmOpeninexternalEditor12->trigger();
    w.FolderView().pmOpenWithApp1->trigger();
    ui::setCommandWindows(nullptr);
    const QString path = tmp_.filePath("right/docs/notes.txt");
    EXPECT_EQ(launcher.opened, (std::vector<std::pair<int, QString>>{{2, path}, {3, path}}));
}

// ---- compare-to ----------------------------------------------------------------------

TEST_F(FolderCommandsTest, CompareFileToAnotherNameOpensThatPair) {
    ui::TF_Main& w = showTrees();
    caretTo(1, rowOfPath("docs/notes.txt"));
    // Starts pick mode: the next click on a row chooses the file to compare the caret row's file
    // with.
    w.FolderView().pmCompareFileTo1Click(w.FolderView().pmCompareFileTo1);
    ASSERT_TRUE(w.PickModeOn());
    // A folder row and a file missing on the pane refuse a file.
    EXPECT_EQ(cursorOver(2, rowOfPath("docs")), Qt::ForbiddenCursor);
    EXPECT_EQ(cursorOver(1, rowOfPath("docs/extra.txt")), Qt::ForbiddenCursor);
    EXPECT_EQ(cursorOver(2, rowOfPath("top.txt")), Qt::PointingHandCursor);
    // An accepted pick ends pick mode and opens the text view with the caret file on the left and
    // the picked file on the right, even under another name.
    press(Qt::LeftButton, 2, rowOfPath("top.txt"));
    EXPECT_FALSE(w.PickModeOn());
    EXPECT_EQ(w.ViewType(), ui::vtText);
    EXPECT_EQ(panePath(1), tmp_.filePath("left/docs/notes.txt"));
    EXPECT_EQ(panePath(2), tmp_.filePath("right/top.txt"));
    // The right pane's first row was read from the picked file.
    EXPECT_EQ(window_->Rows().RowText(2, 0), "1284");
}

TEST_F(FolderCommandsTest, CompareArchiveToComparesTwoZipsAsFolders) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    // The two `m.txt` differ, so the archives differ; `plain.txt` is equal on both sides and
    // serves as a row that is not an archive.
    write(l + "m.txt", "one");
    write(r + "m.txt", "two");
    write(l + "plain.txt", "x");
    write(r + "plain.txt", "x");
    zip(l + "a.zip", l, {"m.txt"});
    zip(r + "b.zip", r, {"m.txt"});
    ui::TF_Main& w = showWrittenTrees();
    caretTo(1, rowOfPath("a.zip"));
    w.FolderView().pmCompareArchiveTo1Click(w.FolderView().pmCompareArchiveTo1);
    EXPECT_EQ(cursorOver(2, rowOfPath("plain.txt")), Qt::ForbiddenCursor);
    EXPECT_EQ(cursorOver(2, rowOfPath("b.zip")), Qt::PointingHandCursor);
    // A click where the cursor said no compares nothing.
    press(Qt::LeftButton, 2, rowOfPath("plain.txt"));
    // Nothing reached the comparison services.
    EXPECT_TRUE(services_.runs.empty());

    caretTo(1, rowOfPath("a.zip"));
    // Pick mode is started again from the caret on `a.zip` before the valid pick.
    w.FolderView().pmCompareArchiveTo1Click(w.FolderView().pmCompareArchiveTo1);
    press(Qt::LeftButton, 2, rowOfPath("b.zip"));
    // One folder comparison is run on the two archives, without the options dialog, in the mode
    // the double records. The panes then hold the archive paths.
    ASSERT_EQ(services_.runs.size(), 1u);
    EXPECT_FALSE(services_.runs[0].showOptions);
    EXPECT_EQ(services_.runs[0].mode, 1111);
    EXPECT_EQ(panePath(1), l + "a.zip");
    EXPECT_EQ(panePath(2), r + "b.zip");
}

TEST_F(FolderCommandsTest, NestedArchiveIsExtractedFirstAndAFailureComparesNothing) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/"), src = tmp_.filePath("src/");
    write(src + "m.txt", "inner member");
    zip(src + "inner.zip", src, {"m.txt"});
    QDir().mkpath(l);
    QDir().mkpath(r);
    // Each outer archive holds only `inner.zip`, so the comparison has to extract it before it can
    // compare its contents.
    zip(l + "outer.zip", src, {"inner.zip"});
    zip(r + "outer.zip", src, {"inner.zip"});
    QString previous;
    // The extraction goes to a temporary folder inside the test directory; the old setting comes
    // back through `previous` and is restored at the end.
    tandex::access::FZSetTempFolder(tmp_.filePath("temp"), previous);
    ui::TF_Main& w = makeWindow();
    // The folder view of the two outer archives: a row for inner.zip and
    // one for a member that is not there.
    auto& st = window_->Document();
    // Row 0 is `inner.zip` and row 1 is `lost.zip`, a member absent from the archives. The roots
    // are the outer archives with a trailing "/", so the rows read as their members.
    for (int pane = 1; pane <= 2; ++pane) {
        st.SetFolderEntryFile(0, 0x20, "inner.zip", st.FolderEntries[size_t(pane)], 100, 1);
        st.SetFolderEntryFile(1, 0x20, "lost.zip", st.FolderEntries[size_t(pane)], 100, 1);
        st.FolderRoots[size_t(pane)] = (pane == 1 ? l : r) + "outer.zip/";
    }
    st.FolderEntryCount = 2;
    st.FolderMode = 1;
    // The rows are rebuilt from the entries before the view switches, so the folder view shows
    // them.
    window_->FolderRows().RebuildFolderRows();
    w.Tabs().switchView(ui::vtFolder, false, false);
    w.PaneView().updateRowRange();

    caretTo(1, 1);
    w.FolderView().pmCompareArchivesClick(nullptr);
    // For the missing member the question comes first, then the error when extraction fails; no
    // comparison starts.
    EXPECT_EQ(captions(), std::vector<QString>({" Nested Archive! ", " Archive Error! "}));
    EXPECT_TRUE(messages_.messages().back().text.startsWith("Failed to extract the nested archive:\r"));
    EXPECT_TRUE(services_.runs.empty());

    messages_.clear();
    caretTo(1, 0);
    w.FolderView().pmCompareArchivesClick(nullptr);
    // Each pane's archive is asked for.
    ASSERT_EQ(captions(), std::vector<QString>(2, " Nested Archive! "));
    EXPECT_TRUE(messages_.messages()[0].text.startsWith("Extract the nested archive:  inner.zip\r"));
    ASSERT_EQ(services_.runs.size(), 1u);
    EXPECT_EQ(services_.runs[0].mode, 1111);
    // The extracted copies get an `L_` or `R_` prefix, which keeps the two sides' files apart in
    // the shared temporary folder.
    EXPECT_EQ(st.FileNames[1], "L_inner.zip");
    EXPECT_EQ(st.FileNames[2], "R_inner.zip");
    EXPECT_TRUE(QFileInfo::exists(panePath(1)));
    tandex::access::FZSetTempFolder(previous, previous);
}

// ---- properties ---------------------------------------------------------------------

TEST_F(FolderCommandsTest, PropertiesChangesMarkOnlyWhatTheyMayMark) {
    ui::TF_Main& w = showTrees();
    auto& f = window_->FolderRows();
    const int readme = rowOfPath("docs/readme.txt");
    caretTo(1, readme);
    // Starts from four differences, so each mark or unmark shows as a change of one.
    services_.diffCount = 4;

    // A rename marks result 4; renaming back clears it.
    w.propertiesRenamed(readme, "other.txt");
    // The rename makes an equal row differ: its result becomes 4 and both the services' count and
    // the tab's count rise to 5.
    EXPECT_TRUE(f.FolderRowDiffers(readme));
    EXPECT_EQ(window_->Rows().RowResult(readme), 4);
    EXPECT_EQ(services_.diffCount, 5);
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 5);
    w.propertiesRenamed(readme, "readme.txt");
    EXPECT_FALSE(f.FolderRowDiffers(readme));
    EXPECT_EQ(services_.diffCount, 4);

    // A row that differs for another reason keeps its mark.
    const int notes = rowOfPath("docs/notes.txt");
    caretTo(1, notes);
    // Renaming `notes.txt` to its own name leaves it marked, because it differed before the
    // rename.
    w.propertiesRenamed(notes, "notes.txt");
    EXPECT_TRUE(f.FolderRowDiffers(notes));

    // Time: only with FCDateTime.
    auto& s = config::AppSettings();
    // The existing comment gives 72000000000 as two hours, so a time unit here is 1/10,000,000 of
    // a second.
    const quint64 later = f.RowFileTime(2, readme) + 72000000000ull;  // two hours: past the hour offset
    caretTo(1, readme);
    s.FCDateTime = false;
    // With time comparison off, a time change never marks the row.
    w.propertiesTimeChanged(readme, later);
    EXPECT_FALSE(f.FolderRowDiffers(readme));
    s.FCDateTime = true;
    w.propertiesTimeChanged(readme, later);
    EXPECT_TRUE(f.FolderRowDiffers(readme));
    // With time comparison on, the new time marks the row with result 3; setting the right side's
    // own time again clears the mark.
    EXPECT_EQ(window_->Rows().RowResult(readme), 3);
    w.propertiesTimeChanged(readme, f.RowFileTime(2, readme));
    EXPECT_FALSE(f.FolderRowDiffers(readme));
    // A right side whose listing gave the day only (an FTP server's): any
    // time of that day is its time, the next day's is not.
    namespace acc = tandex::access;
    engine::TFolderEntry* right = window_->Document().FolderEntries[2][f.FolderRowEntry(readme)];
    const QDate day(2020, 3, 5);
    // The right entry's time is the start of 5 March 2020, with a span of a whole day.
    right->Time = acc::FZDateTimeToFileTime(day.startOfDay());
    right->TimeSpan = acc::tsDay;
    // 13:37:21 on that day lies within the span, so the row stays equal; the same time a day later
    // lies outside it and marks the row again.
    w.propertiesTimeChanged(readme, acc::FZDateTimeToFileTime(QDateTime(day, QTime(13, 37, 21))));
    EXPECT_FALSE(f.FolderRowDiffers(readme));
    w.propertiesTimeChanged(readme, acc::FZDateTimeToFileTime(QDateTime(day.addDays(1), QTime(13, 37, 21))));
    EXPECT_TRUE(f.FolderRowDiffers(readme));
    EXPECT_EQ(window_->Rows().RowResult(readme), 3);

    // Attributes: the archive bit alone never marks; read-only does.
    const int top = rowOfPath("src/main.cpp");
    caretTo(1, top);
    // `0x20 ^ 0x20` is 0.
    w.propertiesAttrChanged(top, 0x20 ^ 0x20);
    EXPECT_FALSE(f.FolderRowDiffers(top));
    w.propertiesAttrChanged(top, 0x21);
    EXPECT_TRUE(f.FolderRowDiffers(top));
    EXPECT_EQ(window_->Rows().RowResult(top), 1);
}

// ---- swap, F5 and a typed root --------------------------------------------------------

TEST_F(FolderCommandsTest, SwapFoldersTwiceGivesBackTheComparison) {
    ui::TF_Main& w = showTrees();
    auto& st = window_->Document();
    auto& f = window_->FolderRows();
    // Gives the sides distinct access kinds so the swap can be seen moving them.
    services_.rootKinds = {0, 1, 3};
    w.Tabs().switchView(ui::vtFolder, false, false);
    const int extra = rowOfPath("docs/extra.txt");
    // A click makes a selection, so the selection side has a value to be swapped.
    press(Qt::LeftButton, 1, rowOfPath("top.txt"));
    const auto roots = st.FolderRoots;
    const auto kinds = st.SideAccessKinds;
    const int side = f.FolderSelectionSide;

    w.mmSwapFiles1Click(nullptr);
    EXPECT_EQ(st.FolderRoots[1], roots[2]);
    // The status the file had on the left now belongs to the right pane, and the selection side
    // flips.
    EXPECT_EQ(f.FolderRowStatus(2, extra), 2);  // the right-only file is now left-only
    EXPECT_EQ(st.SideAccessKinds[1], kinds[2]);
    EXPECT_NE(f.FolderSelectionSide, side);

    // A text tab and back: the folder view reads the kinds again, swapped.
    w.FolderView().pmCompareFilesClick(nullptr);
    ASSERT_EQ(w.ViewType(), ui::vtText);
    QObject tab;
    // Tab clicks find their tab through the sender's `Tag` property, so a bare object with that
    // property stands in for the tab.
    tab.setProperty("Tag", engine::fccTabs().FindTabByViewType(ui::vtFolder));
    w.Tabs().P_TAB0Click(&tab);
    ASSERT_EQ(w.ViewType(), ui::vtFolder);
    // Returning to the folder view reads the kinds again from the document, which still holds them
    // swapped.
    EXPECT_EQ(st.SideAccessKinds[1], kinds[2]);
    EXPECT_EQ(st.SideAccessKinds[2], kinds[1]);

    w.mmSwapFiles1Click(nullptr);
    // A second swap gives back the roots, the kinds, the selection side and the statuses exactly
    // as they were.
    EXPECT_EQ(st.FolderRoots, roots);
    EXPECT_EQ(st.SideAccessKinds, kinds);
    EXPECT_EQ(f.FolderSelectionSide, side);
    EXPECT_EQ(f.FolderRowStatus(1, extra), 2);
    EXPECT_EQ(f.FolderRowPath(2, extra), "docs/extra.txt");
}

TEST_F(FolderCommandsTest, SwapFoldersMovesTheRootTimesAndTheDetailsPaths) {
    config::AppSettings().GSDetailPanel = true;
    ui::TF_Main& w = showTrees();
    auto& st = window_->Document();
    // Different dates and hours for each pane, so the two info labels can't be the same text.
    for (int pane = 1; pane <= 2; ++pane)
        st.FileTimes[size_t(pane)] = tandex::access::FZDateTimeToFileTime(
            QDateTime(QDate(2020 + pane, pane, 10 + pane), QTime(8 + pane, 30), QTimeZone::utc()));
    press(Qt::LeftButton, 1, rowOfPath("docs/notes.txt"));
    // Fills the info labels and the detail panel for the selected row before they are captured.
    w.showFileNames();
    const QString info[3] = {{}, w.pAI1->text(), w.pAI2->text()};
    const QString details[3] = {{}, w.eLine1->toPlainText(), w.eLine2->toPlainText()};
    ASSERT_NE(info[1], info[2]);
    ASSERT_TRUE(details[1].contains("left/docs/notes.txt")) << details[1].toStdString();
    ASSERT_TRUE(details[2].contains("right/docs/notes.txt")) << details[2].toStdString();

    w.mmSwapFiles1Click(nullptr);
    // The swap exchanges the info labels and the detail texts, each whole.
    EXPECT_EQ(w.pAI1->text(), info[2]);
    EXPECT_EQ(w.pAI2->text(), info[1]);
    EXPECT_EQ(w.eLine1->toPlainText(), details[2]);
    EXPECT_EQ(w.eLine2->toPlainText(), details[1]);
}

TEST_F(FolderCommandsTest, F5RerunsWithAutoCloseAndSelectsTheEntryAgain) {
    ui::TF_Main& w = showTrees();
    auto& s = config::AppSettings();
    s.FCAutoClose = false;
    bool autoCloseDuringRun = false;
    // Stands in for the comparison the rerun starts. It records whether auto close was on while
    // running, then adds `aaa.txt` to the tree, rereads the trees and closes all folders.
    services_.run = [&](int) {
        autoCloseDuringRun = s.FCAutoClose;
        // The new run lists one more file in front of the remembered one.
        write(tmp_.filePath("left/docs/aaa.txt"), "new");
        readTrees();
        window_->FolderRows().RebuildFolderRows();
        window_->FolderRows().CloseAllFolders();
        return true;
    };
    // `aaa.txt` is sorted in front of `notes.txt`, so the remembered entry moves to another row
    // index.
    const QString notes = "docs/notes.txt";
    caretTo(2, rowOfPath(notes));
    int key = Qt::Key_F5;
    // F5 reruns in the mode the double records, without the options dialog, and with auto close on
    // only during the run.
    w.Keys().FormKeyDown(&w, key, Qt::NoModifier);
    ASSERT_EQ(services_.runs.size(), 1u);
    EXPECT_FALSE(services_.runs[0].showOptions);
    EXPECT_EQ(services_.runs[0].mode, 1115);
    EXPECT_TRUE(autoCloseDuringRun);
    EXPECT_FALSE(s.FCAutoClose);
    // The row is looked up again by path because the new file moved it; the selection and the
    // caret follow the entry, not the old index.
    const int row = rowOfPath(notes);
    ASSERT_GE(row, 0);  // its folder opened again
    EXPECT_EQ(selectedRows(), std::vector<int>{row});
    EXPECT_EQ(window_->Editor().Caret.Row, row);
    EXPECT_EQ(w.getActivePane(ui::vtFolder), 2);
}

TEST_F(FolderCommandsTest, RootTypedIntoTheFieldComparesTheSubFolderPair) {
    ui::TF_Main& w = showTrees();
    const QString shown = window_->Document().FolderRoots[1];
    const QString typed = tmp_.filePath("left/docs/");
    QString started;
    // Captures the left root as it is during the run, then reports a failed run so no new entries
    // replace the shown comparison.
    services_.run = [&](int) {
        started = window_->Document().FolderRoots[1];
        return false;
    };
    // The click puts the field into editing; Return is handled by the window, which then starts
    // the run.
    w.Headers().eFNClick(w.eFN1);
    w.eFN1->setText(typed);
    EXPECT_TRUE(w.Headers().eFNKeyPress(w.eFN1, Qt::Key_Return));
    ASSERT_EQ(services_.runs.size(), 1u);
    EXPECT_FALSE(services_.runs[0].showOptions);
    EXPECT_EQ(services_.runs[0].mode, 1114);
    // The run starts with the typed sub folder as the left root, though the shown root is put back
    // afterwards.
    EXPECT_EQ(started, typed);
    // No run replaced the entries: the comparison shown keeps its root.
    EXPECT_EQ(window_->Document().FolderRoots[1], shown);
}

// ---- callbacks of the copy engine and the delete list ------------------------------------

TEST_F(FolderCommandsTest, CopiedAndDeletedEntriesUpdateMarksAndCounts) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    write(r + "fresh/deep/new.txt", "right only, two folders down");
    write(l + "solo/keep.txt", "same");
    write(r + "solo/keep.txt", "same");
    write(r + "solo/gone.txt", "right only");
    write(l + "pair.txt", "same");
    write(r + "pair.txt", "same");
    ui::TF_Main& w = showWrittenTrees();
    auto& f = window_->FolderRows();
    auto& tabs = engine::fccTabs();
    // Starts from five differences, so each callback's effect on the count can be read off.
    tabs.SetTabDiffCount(5);
    // Copied from the right into folders missing on the left.
    const int copied = rowOfPath("fresh/deep/new.txt");
    // The file is copied from the right pane into two folders that are missing on the left.
    w.FolderView().markEntryCopied(copied, 2);
    EXPECT_FALSE(f.FolderRowDiffers(copied));
    // The left side now has the file with the right side's size, and both parent folders, created
    // by the copy, get status 6. The row no longer differs, so the counts drop to 4.
    EXPECT_EQ(f.FolderRowStatus(1, copied), 0);
    EXPECT_EQ(f.FolderRowStatus(1, rowOfPath("fresh/deep")), 6);
    EXPECT_EQ(f.FolderRowStatus(1, rowOfPath("fresh")), 6);
    EXPECT_EQ(f.FolderRowSize(1, copied), f.FolderRowSize(2, copied));
    EXPECT_EQ(tabs.GetTabDiffCount(), 4);
    EXPECT_EQ(services_.diffCount, 4);

    // A right-only file deleted: gone on both sides, no longer a
    // difference, and its folder no longer differs for its sake.
    const int gone = rowOfPath("solo/gone.txt");
    // Selected first, so the test can see that a delete also clears the row's selection.
    f.SetFolderRowSelected(2, gone, true);
    w.FolderView().markEntryDeleted(gone, 2);
    EXPECT_FALSE(f.FolderRowDiffers(gone));
    EXPECT_FALSE(f.IsFolderRowSelected(gone));
    EXPECT_EQ(f.FolderRowStatus(2, gone), 1);
    // `solo` now holds only `keep.txt`, which is equal on both sides, so the folder stops
    // differing and the tab count drops to 3.
    EXPECT_FALSE(f.FolderRowDiffers(rowOfPath("solo")));
    EXPECT_EQ(tabs.GetTabDiffCount(), 3);

    // One side of an equal pair deleted: the row differs now.
    const int pair = rowOfPath("pair.txt");
    // Deleting one side of an equal pair leaves the row present on one side only, with result 2,
    // and the tab count rises back to 4.
    w.FolderView().markEntryDeleted(pair, 1);
    EXPECT_TRUE(f.FolderRowDiffers(pair));
    EXPECT_EQ(window_->Rows().RowResult(pair), 2);
    EXPECT_EQ(tabs.GetTabDiffCount(), 4);
    EXPECT_EQ(services_.diffCount, 4);
    grab("AfterCallbacks");
}

TEST_F(FolderCommandsTest, FoldersACopyMadeShowTheirOwnTimes) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    write(r + "fresh/deep/new.txt", "right only, two folders down");
    write(l + "other.txt", "x");
    ui::TF_Main& w = showWrittenTrees();
    auto& f = window_->FolderRows();
    // What the copy leaves behind on the left: both folders, made at
    // times of their own.
    const struct {
        const char* folder;
        QDateTime made;
    } cases[] = {
        {"fresh", QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9), QTimeZone::utc())},
        {"fresh/deep", QDateTime(QDate(2023, 5, 6), QTime(7, 8, 30), QTimeZone::utc())},
    };
    // The folders exist on the left before the callback, as a copy would have left them.
    ASSERT_TRUE(QDir().mkpath(l + "fresh/deep"));
    for (const auto& c : cases) {
        // Sets both access and change time to the made time, in whole seconds.
        const struct timespec times[2] = {{c.made.toSecsSinceEpoch(), 0}, {c.made.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(l + c.folder).constData(), times, 0), 0);
    }
    // The callback reads each created folder's own time from disk rather than taking the right
    // side's time.
    w.FolderView().markEntryCopied(rowOfPath("fresh/deep/new.txt"), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const int row = rowOfPath(c.folder);
        EXPECT_EQ(f.FolderRowStatus(1, row), 6);
        EXPECT_EQ(f.RowFileTime(1, row), tandex::access::FZDateTimeToFileTime(c.made));
    }
}

// A file saved from a pair the folder view opened: its row shows the file as
// written, as a copy's row would, whichever side and command wrote it; a
// save that fails leaves the row as it was.
TEST_F(FolderCommandsTest, SavedPairFilesUpdateTheirFolderRows) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    write(l + "edit/a.txt", "old left\n");
    write(r + "edit/a.txt", "right text\n", 3600);
    write(l + "edit/b.txt", "left text\n", 3600);
    write(r + "edit/b.txt", "old right\n");
    write(r + "new/c.txt", "only right\n");
    write(l + "same/e.txt", "same\n");
    write(r + "same/e.txt", "other\n");
    write(l + "fail/d.txt", "old left\n");
    write(r + "fail/d.txt", "right text\n", 3600);
    ui::TF_Main& w = showWrittenTrees();
    auto& f = window_->FolderRows();
    auto& st = window_->Document();
    // Any save that asks where to write through the menu fails the test, since every case supplies
    // its path through `SaveDialogHook`.
    w.SaveAsMenuHook = [](QMenu*) { ADD_FAILURE() << "asked where to"; };
    engine::fccTabs().SetTabDiffCount(5);
    services_.diffCount = 5;
    config::AppSettings().CFOverwrite = false;
    config::AppSettings().BKBeforeSave = false;
    // Each case saves one pane of an opened pair. The command is the action that saves it, and the
    // text becomes the pane's first line. `dateTime` sets time comparison, `breakFolder` makes the
    // file's folder into a plain file so the save fails, and `differs` is the row's state
    // afterwards.
    const struct Case {
        const char* path;
        int pane;
        const char* command;  // the action that saves
        const char* text;     // the pane's new first line
        bool dateTime;        // "Compare file timestamp"
        bool breakFolder;     // the file's folder is made a file: the save fails
        bool differs;         // the row afterwards
    } cases[] = {
        {"edit/a.txt", 1, "SaveLeftFile1", "edited on the left", true, false, true},
        {"edit/b.txt", 2, "SaveToFileSystemR", "edited on the right", true, false, true},
        {"new/c.txt", 1, "SaveToFileSystemL", "made by the save", true, false, true},
        {"same/e.txt", 2, "SaveRightFile1", "same", false, false, false},
        {"fail/d.txt", 1, "SaveLeftFile1", "never written", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        config::AppSettings().FCDateTime = c.dateTime;
        w.Tabs().switchView(ui::vtFolder, false, false);
        const int row = rowOfPath(c.path);
        ASSERT_GE(row, 0);
        const int other = 3 - c.pane;
        // The row's size, time, status and the count before the save, for the failing case to
        // compare against.
        const qint64 sizeBefore = f.FolderRowSize(c.pane, row);
        const auto timeBefore = f.RowFileTime(c.pane, row);
        const int statusBefore = f.FolderRowStatus(c.pane, row);
        const int countBefore = services_.diffCount;
        window_->Editor().Caret.Row = row;
        w.FolderView().pmCompareFilesClick(nullptr);
        ASSERT_EQ(w.ViewType(), ui::vtText);
        // The pane's text as an edit leaves it.
        auto& lines = st.TextLines[size_t(c.pane)];
        // A pane with no file, as for `new/c.txt` on the left, has no lines, so one is made with
        // line number 1 and the line counts are updated.
        if (st.LineCount[size_t(c.pane)] == 0) {
            lines.New(0)->LineNumber = 1;
            st.LineCount[size_t(c.pane)] = 1;
            st.UpdateMaxLineCount();
        }
        lines[0]->Text = c.text;
        // Marking the pane modified and updating the commands enables the save actions for it.
        engine::fccTabs().MarkPaneModified(c.pane);
        w.updateSaveCommands();
        const QString file = (c.pane == 1 ? l : r) + c.path;
        if (c.breakFolder) {
            // The folder is replaced by a file of the same name, so writing into it fails.
            ASSERT_TRUE(QDir(QFileInfo(file).path()).removeRecursively());
            write(QFileInfo(file).path(), "a file now");
        }
        w.SaveDialogHook = [&](ui::TSaveDialogChoice& choice) {
            choice.path = file;
            return true;
        };
        QAction* save = w.findChild<QAction*>(c.command);
        ASSERT_NE(save, nullptr);
        save->trigger();
        w.SaveDialogHook = nullptr;
        // A successful save clears the pane's modified mark; a failed one leaves it set.
        EXPECT_EQ(engine::fccTabs().IsPaneModified(c.pane), c.breakFolder);

        w.Tabs().switchView(ui::vtFolder, false, false);
        // The row keeps its index, so the before values apply to it.
        ASSERT_EQ(rowOfPath(c.path), row);
        if (c.breakFolder) {
            EXPECT_EQ(f.FolderRowSize(c.pane, row), sizeBefore);
            EXPECT_EQ(f.RowFileTime(c.pane, row), timeBefore);
            EXPECT_EQ(f.FolderRowStatus(c.pane, row), statusBefore);
            EXPECT_TRUE(f.FolderRowDiffers(row));
            EXPECT_EQ(services_.diffCount, countBefore);
            continue;
        }
        qint64 size = 0;
        tandex::access::FileTime time = 0;
        // The row must show the size and the last write time that the disk now reports for the
        // saved file.
        ASSERT_EQ(tandex::access::FZGetPathLastWriteTime(QFileInfo(file).path() + "/", QFileInfo(file).fileName(),
                                                         size, time),
                  0);
        EXPECT_EQ(f.FolderRowStatus(c.pane, row), 0);
        EXPECT_EQ(f.FolderRowSize(c.pane, row), size);
        EXPECT_EQ(f.RowFileTime(c.pane, row), time);
        EXPECT_EQ(f.FolderRowDiffers(row), c.differs);
        // The count drops by one only when the save makes the row equal.
        EXPECT_EQ(services_.diffCount, countBefore - (c.differs ? 0 : 1));
        EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), services_.diffCount);
        // The saved file's parent folder row gets status 6, as folders a copy created do.
        EXPECT_EQ(f.FolderRowStatus(c.pane, f.FolderEntryRow(f.FolderEntryParent(c.pane, f.FolderRowEntry(row)))), 6);
        if (!c.differs) {
            // With time comparison off, equal text still records that the times differ, though the
            // row doesn't count as a difference.
            EXPECT_EQ(f.FolderEntryResult(f.FolderRowEntry(row)), tandex::jobs::kEntryTimeDiffers);
            continue;
        }
        // The saved file is the newer one now: "Select all newer files" in
        // its pane finds its row, in the other pane it does not.
        EXPECT_EQ(f.NewerSide(row), c.pane);
        for (const int pane : {other, c.pane}) {
            w.setActivePane(ui::vtFolder, pane);
            window_->Editor().SetActiveSide(pane);
            f.ClearFolderSelection();
            w.findChild<QAction*>(pane == 1 ? "pmNewerLeft1" : "pmNewerRight1")->trigger();
            const std::vector<int> chosen = selectedRows();
            EXPECT_EQ(std::find(chosen.begin(), chosen.end(), row) != chosen.end(), pane == c.pane) << pane;
        }
        f.ClearFolderSelection();
    }
    grab("AfterSaves");
}

// The image view's result picture saved over a file the folder view shows:
// its row shows the picture written.
TEST_F(FolderCommandsTest, ResultPictureSavedOverAShownFileUpdatesItsRow) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    QDir().mkpath(l + "pics");
    QDir().mkpath(r + "pics");
    // The two pictures share a size but differ in colour, so the image view opens with a result
    // picture to save.
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(qRgb(200, 0, 0));
    ASSERT_TRUE(picture.save(l + "pics/a.png"));
    picture.fill(qRgb(0, 200, 0));
    ASSERT_TRUE(picture.save(r + "pics/a.png"));
    write(l + "pics/result.bmp", "old");
    write(r + "pics/result.bmp", "old", 60);
    ui::TF_Main& w = showWrittenTrees();
    auto& f = window_->FolderRows();
    window_->Editor().Caret.Row = rowOfPath("pics/a.png");
    w.FolderView().pmCompareFilesClick(nullptr);
    ASSERT_EQ(w.ViewType(), ui::vtImage);
    w.SaveDialogHook = [&](ui::TSaveDialogChoice& choice) {
        choice.path = l + "pics/result.bmp";
        return true;
    };
    // The save writes the result picture over the left `result.bmp`, whose size then matches the
    // 16 by 12 pictures.
    w.findChild<QAction*>("SaveToFileSystemL")->trigger();
    w.SaveDialogHook = nullptr;
    ASSERT_EQ(QImage(l + "pics/result.bmp").size(), QSize(16, 12));

    w.Tabs().switchView(ui::vtFolder, false, false);
    const int row = rowOfPath("pics/result.bmp");
    qint64 size = 0;
    tandex::access::FileTime time = 0;
    ASSERT_EQ(tandex::access::FZGetPathLastWriteTime(l + "pics/", "result.bmp", size, time), 0);
    // The row takes the size and time from disk, differs from the right side, and has the left
    // side as newer.
    EXPECT_EQ(f.FolderRowSize(1, row), size);
    EXPECT_EQ(f.RowFileTime(1, row), time);
    EXPECT_TRUE(f.FolderRowDiffers(row));
    EXPECT_EQ(f.NewerSide(row), 1);
}

// The window's own progress, and its status bar read at every step, when
// the events the step lets through have painted it.
class StatusDuringRun : public config::ProgressSink {
public:
    // Keeps the sink in place at construction, so it must be built before `setProgressSink`
    // installs this one.
    explicit StatusDuringRun(ui::TF_Main& w) : w_(w), window_(config::progressSink()) {}
    void setTextLine(int line, const QString& text) override { window_.setTextLine(line, text); }
    void startProgress(qint64 total) override { window_.startProgress(total); }
    // Forwards the position, then lets pending events run so the status bar repaints. It records
    // the tooltip when there is one, else the bar's text.
    void setProgress(qint64 position) override {
        window_.setProgress(position);
        QApplication::processEvents();
        const QString hint = w_.P_StatusBar->toolTip();
        seen << (hint.isEmpty() ? w_.P_StatusBar->text() : hint);
    }
    bool cancelRequested() const override { return window_.cancelRequested(); }
    void showProgress() override { window_.showProgress(); }
    void hideProgress() override { window_.hideProgress(); }
    QStringList seen;

private:
    ui::TF_Main& w_;
    config::ProgressSink& window_;
};

TEST_F(FolderCommandsTest, BinaryPairsPastTheRowLimitNeverReadAsEqualFiles) {
    // No warning box stops the run, and 16 bytes make one row.
    config::AppSettings().ESWarnBox = false;
    config::AppSettings().BCHEXBytes = 16;
    // 16 * 300 zero bytes make 300 rows; the one byte after them starts row 301, the only place
    // the files can differ.
    const QByteArray zeros(16 * 300, '\0');
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    write(l + "diff.bin", zeros + 'a');
    write(r + "diff.bin", zeros + 'b');
    write(l + "same.bin", zeros + 'a');
    write(r + "same.bin", zeros + 'a');
    ui::TF_Main& w = showWrittenTrees();
    // 40 rows are shown of files of 300 rows; only the last byte may differ.
    // The window's load compares with a binary comparison of its own.
    w.PairLoad().Binary().RowLimit = 40;
    // The roots in the name fields, as the folder view shows them.
    w.showFileNames();
    ASSERT_FALSE(w.eFN1->text().isEmpty());
    const int folderTab = engine::fccTabs().FindTabByViewType(ui::vtFolder);
    const QString limit = engine::RowLimitMessage();
    const struct {
        const char* name;
        QString verdict;
    } cases[] = {
        {"diff.bin", "| Diff: 1 Line, Bytes: "},
        {"same.bin", "|  Files are equal | " + limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject tab;
        tab.setProperty("Tag", folderTab);
        // Each case starts from the folder view, so the double click opens the binary pair afresh.
        w.Tabs().P_TAB0Click(&tab);
        ASSERT_EQ(w.ViewType(), ui::vtFolder);
        press(Qt::LeftButton, 1, rowOfPath(c.name));
        StatusDuringRun during(w);
        // Installed only for the double click and removed right after, so the window's own sink is
        // back before the next case builds a new wrapper.
        config::setProgressSink(&during);
        w.Mouse().FormDblClick(w.RowArea());
        config::setProgressSink(nullptr);
        ASSERT_EQ(w.ViewType(), ui::vtBinary);
        EXPECT_FALSE(during.seen.isEmpty());
        // No step of the load may report the files as equal, not even while only the first 40 rows
        // have been compared.
        for (const QString& text : during.seen) EXPECT_FALSE(text.contains("equal")) << text.toStdString();
        const QString after = ui::statusBarText(w.Readouts().statusSnapshot());
        EXPECT_TRUE(after.contains(c.verdict)) << after.toStdString();
        EXPECT_TRUE(after.contains(limit)) << after.toStdString();
        // Only the equal pair may mention "equal" at the end, and then only together with the row
        // limit message.
        EXPECT_EQ(after.contains("equal"), c.verdict.contains("equal")) << after.toStdString();
    }
}

}  // namespace
