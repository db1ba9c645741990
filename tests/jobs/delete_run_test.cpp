// The deletion without its window: real files in a temporary folder, the
// trash under a temporary XDG_DATA_HOME, the mount table from a file.

#include "jobs/delete_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/error_texts.h"
#include "access/locations.h"
#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "tests/access/as_nobody.h"
#include "tests/engine/test_document.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/jobs/odd_names.h"

using namespace tandex::jobs;

namespace fz = tandex::access;
namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

// Stands in for the deletion's window: it answers each confirmation from a scripted queue and
// records each question and each row reported as deleted.
class ScriptedHost : public TDeleteHost {
public:
    // Records the question as "file name|category" and takes the next scripted answer. An empty
    // queue answers eaNo, so a question the test did not expect declines that file. In the tests
    // below, write-protected files come as category 1 and the dotfile as category 2.
    int AskDelete(const QString& path, int category) override {
        asked << QStringLiteral("%1|%2").arg(QFileInfo(path).fileName()).arg(category);
        return answers.isEmpty() ? tandex::jobs::eaNo : answers.takeFirst();
    }
    // Records "row/side". The tests expect the row of each deleted item, then a closing call with
    // row -1 and side 3.
    void markEntryDeleted(int row, int side) override { marked << QStringLiteral("%1/%2").arg(row).arg(side); }
    QList<int> answers;
    QStringList asked;
    QStringList marked;
};

// Each test gets a fresh temporary folder, a recording message sink and compare data whose side-1
// folder root is root/. XDG_DATA_HOME points into the same folder, so the trash lands in
// data/Trash there.
class DeleteRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Warnings and notes go to this recording sink instead of a dialog, so the tests can count
        // and read them.
        config::setMessageSink(&messages);
        doc.Stores.InitCompareData();
        // root/ is side 1's folder root. The emptied-folder test expects folder removal to stop
        // just below it.
        doc.Stores.FolderRoots[1] = path("root/");
        // The caller's value is kept so TearDown can put it back for later tests in the process.
        oldData = qgetenv("XDG_DATA_HOME");
        // The variable takes the path in the file system's 8-bit encoding.
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
    }
    // Undoes SetUp in reverse. It also drops the mount table file set by the marker test and
    // closes every access slot, so FTP connections opened by a test's items do not reach into the
    // next test.
    void TearDown() override {
        config::setMessageSink(nullptr);
        fz::FZSetMountTableSource(QString());
        doc.Stores.InitCompareData();
        for (int i = 0; i < fz::FZSlotCount; ++i) fz::FZClose(i);
        qputenv("XDG_DATA_HOME", oldData);
    }

    // Absolute path of a name relative to the temporary folder.
    QString path(const QString& rel) const { return dir.filePath(rel); }
    // Creates the parent folders, writes the four bytes "data", then sets the mode. The chmod
    // comes after the write, so a 0444 file can still be created before it becomes
    // write-protected.
    void write(const QString& rel, mode_t mode = 0644) {
        QDir().mkpath(QFileInfo(path(rel)).path());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        ::chmod(QFile::encodeName(path(rel)).constData(), mode);
    }
    // exists() follows links, so a dangling link would read as absent. isSymLink() counts the link
    // itself as present.
    bool present(const QString& rel) const { return QFileInfo(path(rel)).exists() || QFileInfo(path(rel)).isSymLink(); }

    // Lists the files (root-relative) as rows 0, 1, ... and runs the list.
    void run(TDeleteList& list, const QStringList& rels, bool toTrash = false) {
        // Each path becomes an item whose row is its index. Start must succeed before Delete runs
        // the list.
        list.Prepare(1, int(rels.size()));
        for (int i = 0; i < rels.size(); ++i) list.AddItem(i, path(rels[i]));
        ASSERT_TRUE(list.Start(1));
        list.Delete(toTrash);
    }

    QTemporaryDir dir;
    config::RecordingMessageSink messages;
    QByteArray oldData;
    engine::testing::TestDocument doc;
};

// Each item's line is its row plus one, right-aligned in five characters, then a marker and the
// full path. In the cases below, ": " marks the local disk, "::" a network share or UNC path, and
// ":-" a read-only disc or an archive member. Only the plain local item allows the trash.
TEST_F(DeleteRun, LinesCarryRowDriveMarkerAndFullPath) {
    QDir().mkpath(path("share"));
    QDir().mkpath(path("cd"));
    QFile table(path("mountinfo"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // A mount table in mountinfo format: the root on ext4, a cifs share mounted at share/, and a
    // read-only iso9660 disc at cd/.
    table.write(QStringLiteral("1 0 8:1 / / rw - ext4 /dev/tandex-test-disk rw\n"
                               "50 1 0:50 / %1 rw - cifs //fileserver/public rw\n"
                               "51 1 0:51 / %2 ro - iso9660 /dev/sr0 ro\n")
                    .arg(path("share"), path("cd"))
                    .toUtf8());
    table.close();
    // From here on the list classifies paths by this file instead of the system's table.
    fz::FZSetMountTableSource(path("mountinfo"));

    // Row 7 is shown as 8, padded to five characters.
    EXPECT_EQ(DeleteLine(7, ": ", "/x/y.txt"), "    8: /x/y.txt");
    struct Case {
        QString path;
        QString marker;
        bool trash;
    };
    // The archive member lies under root/ on the local disk, yet it is expected to read ":-" and
    // to forbid the trash.
    const Case cases[] = {
        {path("root/local.txt"), ": ", true},
        {path("share/remote.txt"), "::", false},
        {path("cd/disc.txt"), ":-", false},
        {path("root/bundle.zip/inner/f.txt"), ":-", false},
        {"//fileserver/public/unc.txt", "::", false},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so one case's TrashAllowed cannot carry into the next.
        TDeleteList list(doc.FolderRowMaps);
        list.Prepare(1, 1);
        list.AddItem(7, c.path);
        EXPECT_EQ(list.Items[0].Line, "    8" + c.marker + c.path) << c.path.toStdString();
        EXPECT_EQ(list.TrashAllowed, c.trash) << c.path.toStdString();
    }
    // The second item on another mount is classified again; back on the
    // local disk it reads ": " once more, yet the trash stays off.
    TDeleteList list(doc.FolderRowMaps);
    // Three items on two mounts in one list. The share item in the middle must not leave its
    // marker on the third, local item.
    list.Prepare(1, 3);
    list.AddItem(0, path("root/a.txt"));
    list.AddItem(1, path("share/b.txt"));
    list.AddItem(2, path("root/c.txt"));
    // The marker sits at characters 5 and 6, right after the five-character row number.
    EXPECT_EQ(list.Items[1].Line.mid(5, 2), "::");
    EXPECT_EQ(list.Items[2].Line.mid(5, 2), ": ");
    // One item that forbids the trash keeps it off for the whole list.
    EXPECT_FALSE(list.TrashAllowed);
}

// Follows the states of a single item's run: waiting after Start, finished after Delete, and idle
// again after Cancel. It also checks the question and result texts and the marks sent to the host.
TEST_F(DeleteRun, OneItemIsDeletedAndReported) {
    write("root/one.txt");
    ScriptedHost host;
    TDeleteList list(doc.FolderRowMaps, &host);
    // Side 2 here. The host's first mark carries it as "4/2", and the run's closing mark is
    // "-1/3".
    list.Prepare(2, 1);
    list.AddItem(4, path("root/one.txt"));
    ASSERT_TRUE(list.Start(1));
    EXPECT_EQ(list.ActionText, "Delete the following file?");
    EXPECT_EQ(list.DelState, dsWaiting);
    list.Delete(false);
    EXPECT_FALSE(present("root/one.txt"));
    EXPECT_EQ(list.ActionText, "Deleted the following file:");
    EXPECT_EQ(list.Shown, QStringList{"    5: " + path("root/one.txt")});
    EXPECT_EQ(host.marked, (QStringList{"4/2", "-1/3"}));
    EXPECT_EQ(list.DelState, dsFinished);
    // A fully successful run sends no message.
    EXPECT_TRUE(messages.messages().empty());
    list.Cancel();
    EXPECT_EQ(list.DelState, dsIdle);
}

TEST_F(DeleteRun, TrashModeKeepsTheFileInTheTrash) {
    write("root/doomed.txt");
    TDeleteList list(doc.FolderRowMaps);
    run(list, {"root/doomed.txt"}, true);
    EXPECT_FALSE(present("root/doomed.txt"));
    EXPECT_TRUE(present("data/Trash/files/doomed.txt"));
    QFile info(path("data/Trash/info/doomed.txt.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("Path=" + QFile::encodeName(path("root/doomed.txt"))));
}

// In both modes and for each of the two rows, only the listed row's file goes. The other file must
// stay with its bytes, and in trash mode the trashed file keeps its raw name and content.
TEST_F(DeleteRun, EachRowOfAWalkedFolderDeletesItsOwnFileWhateverItsNamesBytes) {
    using namespace tandex::testing;
    for (const bool toTrash : {false, true}) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(QStringLiteral("row %1%2")
                             .arg(i)
                             .arg(toTrash ? " to the trash" : "")
                             .toStdString());
            // The root and trash folders are emptied before each round, so leftovers from an
            // earlier round cannot be counted.
            for (const char* folder : {"root", "data/Trash/files", "data/Trash/info"})
                removeRawFiles(path(folder));
            QDir().mkpath(path("root"));
            writeOddNames(path("root"));
            const auto files = walkedFiles(path("root/"));
            ASSERT_EQ(files.size(), 2u);
            TDeleteList list(doc.FolderRowMaps);
            list.Prepare(1, 1);
            // The item's path comes from walking the folder, while the checks compare raw bytes
            // against kOddNames. Row i must remove file i and leave file 1 - i.
            list.AddItem(i, files[size_t(i)].first + files[size_t(i)].second);
            ASSERT_TRUE(list.Start(1));
            list.Delete(toTrash);
            EXPECT_EQ(rawEntries(path("root")),
                      (std::map<QByteArray, QByteArray>{{kOddNames[1 - i], oddContent(1 - i)}}));
            if (!toTrash) continue;
            EXPECT_EQ(rawEntries(path("data/Trash/files")),
                      (std::map<QByteArray, QByteArray>{{kOddNames[i], oddContent(i)}}));
            const auto info = rawEntries(path("data/Trash/info"));
            ASSERT_EQ(info.size(), 1u);
            // The record names the file's own bytes, percent-encoded or not.
            const QByteArray record = info.begin()->second;
            // The +6 skips "\nPath=". The value runs to the next newline, and once percent-decoded
            // it must equal the encoded root path followed by the raw name.
            const qsizetype from = record.indexOf("\nPath=") + 6;
            EXPECT_EQ(QByteArray::fromPercentEncoding(
                          record.mid(from, record.indexOf('\n', from) - from)),
                      QFile::encodeName(path("root/")) + kOddNames[i]);
        }
    }
    // Removes the raw-named files once more after the last round.
    for (const char* folder : {"root", "data/Trash/files", "data/Trash/info"})
        removeRawFiles(path(folder));
}

// b.txt is listed but never written, so its deletion fails between two that succeed.
TEST_F(DeleteRun, AFailedItemIsListedWithItsErrorAndWarned) {
    write("root/a.txt");
    write("root/c.txt");
    // b.txt vanished after the comparison listed it.
    TDeleteList list(doc.FolderRowMaps);
    run(list, {"root/a.txt", "root/b.txt", "root/c.txt"});
    EXPECT_FALSE(present("root/a.txt"));
    EXPECT_FALSE(present("root/c.txt"));
    // The summary counts successes and failures separately: 2 deleted, 1 not.
    EXPECT_EQ(list.ActionText, "Following 2 files deleted, but 1 not deleted:");
    // A failed item's line gets " => NOT deleted!" and is followed by its error text, indented
    // seven spaces between "==>" and "<==".
    const QStringList expected{"    1: " + path("root/a.txt"), "    2: " + path("root/b.txt") + " => NOT deleted!",
                               "       ==> " + fz::FZErrorText(-fz::errFileNotFound, fz::eoDelete) +
                                   " <==",
                               "    3: " + path("root/c.txt")};
    EXPECT_EQ(list.Shown, expected);
    const auto shown = messages.messages();
    ASSERT_EQ(shown.size(), 1u);
    // The warning's two lines are joined with "\r".
    EXPECT_EQ(shown[0].text, "One or more files couldn't be deleted!\r(these files are still selected)");
    EXPECT_EQ(shown[0].caption, "Tandex");
    EXPECT_EQ(shown[0].kind, config::MsgKind::Warning);
}

// With one item that fails, both the summary and the warning use their singular forms.
TEST_F(DeleteRun, ASingleFailedItemUsesTheSingularTexts) {
    TDeleteList list(doc.FolderRowMaps);
    run(list, {"root/gone.txt"});
    EXPECT_EQ(list.ActionText, "Didn't delete the following file:");
    const auto shown = messages.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The file couldn't be deleted!");
}

// Cancel in the middle of a run, for good and to the trash: the files not
// reached stay, the text says the run was cancelled and how far it got, and
// the bar stops there instead of running full.
TEST_F(DeleteRun, ACancelledRunSaysSoAndItsBarStopsWhereItStopped) {
    // Clicks Cancel from inside the run, at the chosen deletion. It counts only rows of 0 or more,
    // so the closing -1 mark is never counted. It also records each progress step.
    struct CancellingHost : ScriptedHost {
        TDeleteList* list = nullptr;
        int cancelAfter = 0;
        int deleted = 0;
        QList<std::pair<int, int>> progress;
        void markEntryDeleted(int row, int side) override {
            ScriptedHost::markEntryDeleted(row, side);
            if (row >= 0 && ++deleted == cancelAfter) list->Cancel();
        }
        void SetProgress(int position, int maximum) override { progress << std::pair{position, maximum}; }
    };
    struct Case {
        bool toTrash;
        bool withFailure;  // the second item vanished before the run
        int cancelAfter;   // deletions before the Cancel click
        const char* text;
        int barEnd;
    };
    // In the failure case the cancel still comes after two deletions, but the failed second item
    // was also reached. The bar therefore ends at 3 of 5 and the text adds "but 1 not deleted". In
    // the last case the cancel comes with the fifth deletion, and the text is the plain full-run
    // summary.
    const Case cases[] = {
        {false, false, 2, "Canceled: following 2 of 5 files deleted:", 2},
        {true, false, 3, "Canceled: following 3 of 5 files deleted:", 3},
        {false, true, 2, "Canceled: following 2 of 5 files deleted, but 1 not deleted:", 3},
        // The Cancel came with the last file: nothing was left to stop.
        {false, false, 5, "Following 5 files deleted:", 5},
    };
    const QStringList names{"root/f0.txt", "root/f1.txt", "root/f2.txt", "root/f3.txt", "root/f4.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const QString& name : names) write(name);
        // Takes away the second file so its item fails.
        if (c.withFailure) QFile::remove(path(names[1]));
        CancellingHost host;
        TDeleteList list(doc.FolderRowMaps, &host);
        host.list = &list;
        host.cancelAfter = c.cancelAfter;
        run(list, names, c.toTrash);
        EXPECT_EQ(list.ActionText, c.text);
        EXPECT_EQ(list.DelState, dsFinished);
        ASSERT_FALSE(host.progress.isEmpty());
        EXPECT_EQ(host.progress.back(), (std::pair{c.barEnd, 5}));
        // The bar's end is the count of items reached. Files before it are gone (the removed one
        // was already absent) and files from it onward stay.
        const int reached = c.barEnd;
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(present(names[i]), i >= reached) << names[i].toStdString();
        // One line for each reached item, plus one error line for the failure.
        EXPECT_EQ(int(list.Shown.size()), reached + (c.withFailure ? 1 : 0));
        // Clears what is left before the next case writes all five again.
        for (const QString& name : names) QFile::remove(path(name));
    }
}

// The file's path is over 300 characters. A decoy file is made at its first 255 characters, and
// only the full path may be deleted.
TEST_F(DeleteRun, ALongPathDeletesExactlyThatFile) {
    // The first 255 characters of the long path name another file: that
    // one must stay.
    QString rel = "root/";
    while (rel.size() < 300 - dir.path().size()) rel += "abcdefghij/";
    rel += "victim-with-a-long-name.txt";
    const QString full = path(rel);
    ASSERT_GT(full.size(), 300);
    write(rel);
    // (Never a folder of the path itself.)
    QString decoy = full.left(255);
    while (decoy.endsWith('/') || QFileInfo(decoy).isDir()) decoy = full.left(decoy.size() + 2);
    // Turns the absolute decoy path back into one relative to the temporary folder for write().
    write(decoy.mid(dir.path().size() + 1));
    TDeleteList list(doc.FolderRowMaps);
    run(list, {rel});
    EXPECT_FALSE(QFileInfo::exists(full));
    EXPECT_TRUE(QFileInfo::exists(decoy));
    EXPECT_EQ(list.DeletedCount, 1);
}

// The link's target is write-protected. The link is deleted without a question, and the target
// keeps its mode and stays.
TEST_F(DeleteRun, ALinkGoesAndItsTargetStaysUntouched) {
    write("target.txt", 0444);
    QDir().mkpath(path("root"));
    ASSERT_TRUE(QFile::link(path("target.txt"), path("root/link.txt")));
    ScriptedHost host;
    TDeleteList list(doc.FolderRowMaps, &host);
    run(list, {"root/link.txt"});
    EXPECT_FALSE(present("root/link.txt"));
    EXPECT_TRUE(present("target.txt"));
    EXPECT_EQ(QFileInfo(path("target.txt")).permissions() & QFile::WriteOwner, 0);
    EXPECT_TRUE(host.asked.isEmpty());
}

// The first answer, yes to all, covers ro2.txt without asking again. The dotfile is a different
// category, so it is asked and takes the second answer.
TEST_F(DeleteRun, ProtectedFilesAreConfirmedPerCategory) {
    write("root/ro1.txt", 0444);
    write("root/ro2.txt", 0444);
    write("root/.hidden");
    ScriptedHost host;
    host.answers = {tandex::jobs::eaYesAll, tandex::jobs::eaYes};
    TDeleteList list(doc.FolderRowMaps, &host);
    run(list, {"root/ro1.txt", "root/ro2.txt", "root/.hidden"});
    // Yes to all holds for write-protected files only: the dotfile is asked.
    EXPECT_EQ(host.asked, (QStringList{"ro1.txt|1", ".hidden|2"}));
    EXPECT_EQ(list.DeletedCount, 3);
    for (const char* f : {"root/ro1.txt", "root/ro2.txt", "root/.hidden"}) EXPECT_FALSE(present(f)) << f;
}

// A no leaves that file listed as not deleted with the user's reason and goes on to the next item.
// Cancel all stops the whole run before anything is deleted.
TEST_F(DeleteRun, DeclinedAndCancelledConfirmations) {
    write("root/ro.txt", 0444);
    write("root/plain.txt");
    {
        ScriptedHost host;
        host.answers = {tandex::jobs::eaNo};
        TDeleteList list(doc.FolderRowMaps, &host);
        run(list, {"root/ro.txt", "root/plain.txt"});
        EXPECT_TRUE(present("root/ro.txt"));
        EXPECT_FALSE(present("root/plain.txt"));
        EXPECT_EQ(list.Shown, (QStringList{"    1: " + path("root/ro.txt") + " => NOT deleted!",
                                           "       ==> Write protected file, canceled by user <==",
                                           "    2: " + path("root/plain.txt")}));
        EXPECT_EQ(list.ActionText, "Following 1 files deleted, but 1 not deleted:");
        // A declined question is no failure to warn about.
        EXPECT_TRUE(messages.messages().empty());
    }
    // The first block deleted plain.txt, so it is written again.
    write("root/plain.txt");
    ScriptedHost host;
    host.answers = {tandex::jobs::eaCancelAll};
    TDeleteList list(doc.FolderRowMaps, &host);
    run(list, {"root/ro.txt", "root/plain.txt"});
    EXPECT_TRUE(present("root/ro.txt"));
    EXPECT_TRUE(present("root/plain.txt"));
    EXPECT_TRUE(list.Shown.isEmpty());
    EXPECT_EQ(list.DeletedCount + list.FailedCount, 0);
    EXPECT_EQ(list.DelState, dsFinished);
    // Cancelled with nothing deleted, the text still gives the 0-of-2 count.
    EXPECT_EQ(list.ActionText, "Canceled: following 0 of 2 files deleted:");
    // A single item cancelled in its question was not deleted.
    ScriptedHost single;
    single.answers = {tandex::jobs::eaCancelAll};
    TDeleteList one(doc.FolderRowMaps, &single);
    run(one, {"root/ro.txt"});
    EXPECT_TRUE(present("root/ro.txt"));
    EXPECT_EQ(one.ActionText, "Canceled: didn't delete the file.");
}

// Once the only file is gone, c, b and a are removed deepest first. root/, the folder root, stays.
TEST_F(DeleteRun, EmptiedFoldersGoUpToButNotIncludingTheRoot) {
    write("root/a/b/c/only.txt");
    TDeleteList list(doc.FolderRowMaps);
    list.DeleteEmptyFolders = true;
    run(list, {"root/a/b/c/only.txt"});
    EXPECT_FALSE(present("root/a"));
    EXPECT_TRUE(QFileInfo(path("root")).isDir());
    EXPECT_EQ(list.FolderCount, 3);
    EXPECT_EQ(list.FolderCountText, "3 folders deleted");
    EXPECT_EQ(list.DelFoldersText, "Following 3 folders deleted:");
    EXPECT_EQ(list.DeletedFolders, (QStringList{path("root/a/b/c/"), path("root/a/b/"), path("root/a/")}));
    // The files' count text is kept apart from the folders' count.
    EXPECT_EQ(list.ShownCountText(false), "1 files deleted");
}

// The last item fails, so no folder is removed, even though root/x/ was emptied. A list that never
// sets DeleteEmptyFolders leaves root/y/ in place.
TEST_F(DeleteRun, NoFolderGoesAfterAFailedLastDeletionOrWithoutTheOption) {
    write("root/x/one.txt");
    write("root/y/two.txt");
    TDeleteList list(doc.FolderRowMaps);
    list.DeleteEmptyFolders = true;
    run(list, {"root/x/one.txt", "root/y/missing.txt"});
    EXPECT_FALSE(present("root/x/one.txt"));
    EXPECT_TRUE(QFileInfo(path("root/x")).isDir());
    EXPECT_EQ(list.FolderCount, 0);

    TDeleteList off(doc.FolderRowMaps);
    run(off, {"root/y/two.txt"});
    EXPECT_TRUE(QFileInfo(path("root/y")).isDir());
}

// Links met on the way: the folder above a deleted file is a link to a
// folder with other files (it stays, and so does its parent), and dangling
// and working links go to the trash as themselves.
TEST_F(DeleteRun, LinksAreRemovedOnlyWhereSelectedAndTrashedAsThemselves) {
    // other.txt keeps the folder behind the link from being empty.
    write("elsewhere/other.txt");
    QDir().mkpath(path("root/p"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("root/p/lnk")));
    write("elsewhere/gone.txt");
    TDeleteList folders(doc.FolderRowMaps);
    folders.DeleteEmptyFolders = true;
    // The file is reached through the link root/p/lnk. Its deletion must not remove the link, or
    // the folder above it, as an emptied folder.
    run(folders, {"root/p/lnk/gone.txt"});
    EXPECT_EQ(folders.DeletedCount, 1);
    EXPECT_TRUE(QFileInfo(path("root/p/lnk")).isSymLink());
    EXPECT_TRUE(present("elsewhere/other.txt"));
    EXPECT_EQ(folders.FolderCount, 0);
    EXPECT_TRUE(folders.DeletedFolders.isEmpty());

    // A link to a path that does not exist.
    ASSERT_TRUE(QFile::link(path("nowhere"), path("root/dangling")));
    ASSERT_TRUE(QFile::link(path("elsewhere/other.txt"), path("root/working")));
    TDeleteList trash(doc.FolderRowMaps);
    // Both links go to the trash as links. The working link's target stays in place.
    run(trash, {"root/dangling", "root/working"}, true);
    EXPECT_EQ(trash.DeletedCount, 2) << trash.Shown.join('\n').toStdString();
    EXPECT_FALSE(present("root/dangling"));
    EXPECT_FALSE(present("root/working"));
    EXPECT_TRUE(QFileInfo(path("data/Trash/files/dangling")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("data/Trash/files/working")).isSymLink());
    EXPECT_TRUE(present("elsewhere/other.txt"));
    QFile info(path("data/Trash/info/dangling.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("Path=" + QFile::encodeName(path("root/dangling"))));
}

// Members of two archives in one list: each archive is saved as the run
// leaves it, and one whose save is refused (its folder may not be written)
// turns its items back into failures that say why; the other's stay gone.
TEST_F(DeleteRun, MembersOfTwoArchivesAreGoneOnlyWhereTheirArchiveWasSaved) {
    // As root the 0555 folder would not refuse rewriting the zip, so the test goes to RunAsNobody
    // instead.
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    // Sets the archive options with *.zip and *.tar among the archive patterns.
    fz::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;", QString());
    write("root/a");
    write("root/b");
    // Runs a tool in root/ and returns its output. A timeout after 60 seconds or a nonzero exit
    // returns "<failed>" instead.
    const auto tool = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(path("root"));
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0 ? p.readAllStandardOutput()
                                                             : QByteArray("<failed>");
    };
    QDir().mkpath(path("root/ro"));
    QDir().mkpath(path("root/rw"));
    // -X leaves the extra file attributes out of the zip.
    ASSERT_NE(tool("zip", {"-q", "-X", "ro/z.zip", "a", "b"}), "<failed>");
    ASSERT_NE(tool("tar", {"cf", "rw/t.tar", "a", "b"}), "<failed>");
    ::chmod(QFile::encodeName(path("root/ro")).constData(), 0555);
    ScriptedHost host;
    TDeleteList list(doc.FolderRowMaps, &host);
    run(list, {"root/ro/z.zip/a", "root/rw/t.tar/a", "root/ro/z.zip/b"});
    ::chmod(QFile::encodeName(path("root/ro")).constData(), 0755);
    const QString refused = "       ==> Delete Error 5: File access denied <==";
    // Both zip members fail with the refused save's error. The tar member between them stays
    // deleted.
    EXPECT_EQ(list.Shown,
              (QStringList{list.Items[0].Line + " => NOT deleted!", refused, list.Items[1].Line,
                           list.Items[2].Line + " => NOT deleted!", refused}));
    EXPECT_EQ(list.DeletedCount, 1);
    EXPECT_EQ(list.FailedCount, 2);
    EXPECT_TRUE(list.DeleteFailed);
    // Only the tar member's row is marked, then the closing mark.
    EXPECT_EQ(host.marked, (QStringList{"1/1", "-1/3"}));
    // The refused zip still holds both members, and the tar holds only b.
    EXPECT_EQ(tool("unzip", {"-Z1", "ro/z.zip"}), "a\nb\n");
    EXPECT_EQ(tool("tar", {"tf", "rw/t.tar"}), "b\n");
}

// An archive file is a file, whatever its name: it is deleted whole, or
// moved to the trash whole, never emptied of its first member; a member is
// deleted only where its path goes on into the archive. The archives are
// made by their own tools; ".docx" is one of the user's extensions, and a
// folder of them may hold one no archive reader takes.
TEST_F(DeleteRun, ArchiveFilesGoWholeAndOnlyAPathIntoOneDeletesAMember) {
    // Adds .docx to the archive patterns. It is removed again at the end of the test.
    fz::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz;*.docx", QString());
    write("src/a.txt");
    write("src/b.txt");
    const auto tool = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(path("src"));
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0 ? p.readAllStandardOutput()
                                                             : QByteArray("<failed>");
    };
    // bad.zip is the plain four-byte file write() makes, not a real zip.
    const QStringList names{"two.zip", "two.jar", "two.docx", "two.tar", "two.tar.gz", "a.txt.gz", "bad.zip"};
    const auto make = [&](const QString& folder) {
        QDir().mkpath(path(folder));
        for (const char* zipped : {"two.zip", "two.jar", "two.docx"})
            ASSERT_NE(tool("zip", {"-q", "-X", path(folder + zipped), "a.txt", "b.txt"}), "<failed>");
        ASSERT_NE(tool("tar", {"cf", path(folder + "two.tar"), "a.txt", "b.txt"}), "<failed>");
        ASSERT_NE(tool("tar", {"czf", path(folder + "two.tar.gz"), "a.txt", "b.txt"}), "<failed>");
        // -k keeps a.txt in src/ for the later archives. The .gz is then moved into the folder.
        ASSERT_NE(tool("gzip", {"-k", "-f", "a.txt"}), "<failed>");
        ASSERT_TRUE(QFile::rename(path("src/a.txt.gz"), path(folder + "a.txt.gz")));
        write(folder + "bad.zip");
    };
    const auto bytes = [&](const QString& rel) {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    for (const bool toTrash : {false, true}) {
        SCOPED_TRACE(toTrash ? "to the trash" : "deleted");
        make("root/");
        std::map<QString, QByteArray> before;
        QStringList rels;
        for (const QString& name : names) {
            before[name] = bytes("root/" + name);
            rels << "root/" + name;
        }
        TDeleteList list(doc.FolderRowMaps);
        list.Prepare(1, int(rels.size()));
        for (int i = 0; i < rels.size(); ++i) list.AddItem(i, path(rels[i]));
        // Whole archive files are plain local files here, so the trash stays allowed and the lines
        // read ": ".
        EXPECT_TRUE(list.TrashAllowed);
        EXPECT_EQ(list.Items[0].Line, "    1: " + path("root/two.zip"));
        ASSERT_TRUE(list.Start(1));
        list.Delete(toTrash);
        // All seven go whole. In trash mode each trashed copy must match its bytes from before the
        // run.
        EXPECT_EQ(list.DeletedCount, names.size()) << list.Shown.join('\n').toStdString();
        EXPECT_FALSE(list.DeleteFailed);
        for (const QString& name : names) {
            EXPECT_FALSE(present("root/" + name)) << name.toStdString();
            if (toTrash) {
                EXPECT_EQ(bytes("data/Trash/files/" + name), before[name]) << name.toStdString();
            }
        }
    }

    // A folder of archives, selected as its files, goes with them; a member
    // listed beside them leaves its archive short of that member only.
    make("root/lib/test/");
    make("root/keep/");
    TDeleteList folder(doc.FolderRowMaps);
    folder.DeleteEmptyFolders = true;
    QStringList rels{"root/keep/two.zip/a.txt", "root/keep/two.tar/b.txt"};
    for (const QString& name : names) rels << "root/lib/test/" + name;
    run(folder, rels);
    EXPECT_EQ(folder.DeletedCount, rels.size()) << folder.Shown.join('\n').toStdString();
    EXPECT_FALSE(present("root/lib"));
    // lib/test/ and then lib/ are removed, deepest first.
    EXPECT_EQ(folder.DeletedFolders, (QStringList{path("root/lib/test/"), path("root/lib/")}));
    EXPECT_EQ(tool("unzip", {"-Z1", path("root/keep/two.zip")}), "b.txt\n");
    EXPECT_EQ(tool("tar", {"tf", path("root/keep/two.tar")}), "a.txt\n");
    // two.tar.gz was not listed and keeps both members.
    EXPECT_EQ(tool("tar", {"tf", path("root/keep/two.tar.gz")}), "a.txt\nb.txt\n");
    // Sets the archive patterns back to the list without .docx for the tests that follow.
    fz::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
}

// A list mixing items of two FTP sites and local files, in both orders:
// each item is deleted at its own location, nothing else anywhere.
TEST_F(DeleteRun, ItemsOfFtpSitesAndLocalFoldersAreDeletedWhereTheyAre) {
    // Two local FTP servers, with their own roots and users u and v. Items of both sites are mixed
    // with local files in one list.
    const QString source = QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py";
    QDir().mkpath(path("ftp1"));
    QDir().mkpath(path("ftp2"));
    tandex::testing::LocalServer one("/usr/bin/python3", {source, "--root", path("ftp1"), "--user", "u:p"});
    tandex::testing::LocalServer two("/usr/bin/python3", {source, "--root", path("ftp2"), "--user", "v:p"});
    ASSERT_GT(one.port(), 0);
    ASSERT_GT(two.port(), 0);
    const auto saved = config::AppSettings();
    // The profile filled for server two is copied into FTPProfile[1], with its field at index 2
    // set to v, the user of that site's items. The second call then fills the profile for server
    // one.
    tandex::testing::UseLocalFtpProfile(two.port());
    QStringList profile = config::AppSettings().FTPProfile[0].split(';');
    profile[2] = "v";
    config::AppSettings().FTPProfile[1] = profile.join(';');
    tandex::testing::UseLocalFtpProfile(one.port());

    // The server files a wrong slot would find: the local items' paths
    // under each server's root, and the other site's names.
    const QStringList local{"root/l1.txt", "root/l2.txt"};
    for (const QString& rel : local) {
        write(rel);
        // Decoys: each local item's absolute path also exists under both server roots.
        write("ftp1" + path(rel));
        write("ftp2" + path(rel));
    }
    // ftp1/dn/b.txt and ftp2/up/a.txt carry the other site's names and must survive.
    for (const char* rel : {"ftp1/up/a.txt", "ftp1/up/c.txt", "ftp2/dn/b.txt", "ftp1/dn/b.txt", "ftp2/up/a.txt"})
        write(rel);
    TDeleteList list(doc.FolderRowMaps);
    list.Prepare(1, 5);
    const QStringList items{"ftp://u@127.0.0.1/up/a.txt", path("root/l1.txt"), "ftp://v@127.0.0.1/dn/b.txt",
                            "ftp://u@127.0.0.1/up/c.txt", path("root/l2.txt")};
    for (int i = 0; i < items.size(); ++i) list.AddItem(i, items[i]);
    ASSERT_TRUE(list.Start(1));
    list.Delete(false);
    // The settings are restored and the site hooks cleared before the checks, so a failing
    // expectation leaves neither behind.
    config::AppSettings() = saved;
    fz::FZSetFtpSiteHooks({}, {});

    EXPECT_EQ(list.DeletedCount, 5) << list.Shown.join('\n').toStdString();
    for (const char* gone : {"ftp1/up/a.txt", "ftp1/up/c.txt", "ftp2/dn/b.txt", "root/l1.txt", "root/l2.txt"})
        EXPECT_FALSE(present(gone)) << gone;
    for (const char* kept : {"ftp1/dn/b.txt", "ftp2/up/a.txt"}) EXPECT_TRUE(present(kept)) << kept;
    for (const QString& rel : local) {
        EXPECT_TRUE(present("ftp1" + path(rel))) << rel.toStdString();
        EXPECT_TRUE(present("ftp2" + path(rel))) << rel.toStdString();
    }
}

// The server drops the connection at the first deletion: that item fails
// with the dropped connection's error, and the later ones of the site are
// deleted over a new connection; where the server refuses that, they fail
// at the connection, which their lines name.
TEST_F(DeleteRun, ADroppedConnectionFailsOnlyTheItemItBrokeIn) {
    // The line expected where a later item fails at the connection.
    const QString refused = "       ==> " + fz::FZErrorText(-10054, fz::eoSocket) + " <==";
    struct Case {
        QStringList flags;
        int deleted;
        QString laterLine;  // of b.txt; none when deleted
    } cases[] = {
        {{}, 2, ""},
        {{"--refuse-after-drop"}, 0, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        QDir().mkpath(path("ftp/up"));
        // The server drops the connection at its first DELE.
        tandex::testing::LocalServer server(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            path("ftp"), "--user", "u:p", "--drop-first", "DELE"} + c.flags);
        ASSERT_GT(server.port(), 0);
        const auto saved = config::AppSettings();
        tandex::testing::UseLocalFtpProfile(server.port());
        for (const char* rel : {"ftp/up/a.txt", "ftp/up/b.txt", "ftp/up/c.txt"}) write(rel);
        TDeleteList list(doc.FolderRowMaps);
        list.Prepare(1, 3);
        const QStringList items{"ftp://u@127.0.0.1/up/a.txt", "ftp://u@127.0.0.1/up/b.txt",
                                "ftp://u@127.0.0.1/up/c.txt"};
        for (int i = 0; i < items.size(); ++i) list.AddItem(i, items[i]);
        ASSERT_TRUE(list.Start(1));
        list.Delete(false);
        config::AppSettings() = saved;
        fz::FZSetFtpSiteHooks({}, {});

        EXPECT_EQ(list.DeletedCount, c.deleted) << list.Shown.join('\n').toStdString();
        EXPECT_EQ(list.FailedCount, 3 - c.deleted);
        // a.txt stays in both cases, since its deletion is the one the drop broke.
        EXPECT_TRUE(present("ftp/up/a.txt"));
        EXPECT_EQ(present("ftp/up/b.txt"), c.deleted == 0);
        EXPECT_EQ(present("ftp/up/c.txt"), c.deleted == 0);
        // Shown[1] is a.txt's error line. value() returns an empty string if the line is missing.
        EXPECT_EQ(list.Shown.value(1), "       ==> " + fz::FZErrorText(-10054, fz::eoDelete) + " <==");
        if (!c.laterLine.isEmpty()) {
            // Shown[3] is b.txt's error line, after its own item line at index 2.
            EXPECT_EQ(list.Shown.value(3), c.laterLine);
        }
    }
}

// An empty list does not start. It stays idle and sends one information message.
TEST_F(DeleteRun, NothingListedSaysSoAndStaysIdle) {
    TDeleteList list(doc.FolderRowMaps);
    list.Prepare(1, 0);
    EXPECT_FALSE(list.Start(1));
    EXPECT_EQ(list.DelState, dsIdle);
    const auto shown = messages.messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Nothing is selected!");
    EXPECT_EQ(shown[0].kind, config::MsgKind::Information);
}

}  // namespace
