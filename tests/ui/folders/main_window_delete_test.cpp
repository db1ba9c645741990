// The delete command as a user runs it: the offscreen main window shows a
// folder comparison of two real trees, the user selects, presses Delete,
// confirms in the delete list, and the folder view marks what went.

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>

#include <map>

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/ftp_hooks.h"

#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/config/qt_print.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "tests/ui/main/window_folders.h"
#include "tests/ui/modal_driver.h"
#include "ui/folders/folder_view_services.h"
#include "ui/folders/show_del.h"
#include "ui/main/qt_services.h"
#include "ui/main/folder_view_seam.h"

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using namespace tandex::folders;
using tandex::testing::addFile;
using tandex::testing::addFolder;
using tandex::testing::entryAt;
using tandex::testing::rowOfEntry;
using tandex::testing::showFolders;

namespace {

class MainWindowDeleteTest : public tandex::testing::ComparedWindowFixture {
protected:
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        QDir().mkpath(tmp_.filePath("bin"));
        QFile::copy(QStringLiteral(TANDEX_RESOURCE_ARCHIVE), tmp_.filePath("bin/TandexRes.zipx"));
    }
    void TearDown() override {
        ui::setFolderView(nullptr);
        services_.reset();
        config::setMessageSink(nullptr);
        ComparedWindowFixture::TearDown();
    }
    void write(const QString& rel) {
        const QString p = tmp_.filePath(rel);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }

    // left: top.txt, sub/a.txt, sub/b.txt; right: top.txt, sub/a.txt and
    // only-right.txt. Entries in tree order, files before folders.
    ui::TF_Main& showTrees() {
        for (const char* f : {"left/top.txt", "left/sub/a.txt", "left/sub/b.txt", "right/top.txt", "right/sub/a.txt",
                              "right/only-right.txt"})
            write(QLatin1String(f));
        ui::TF_Main& w = makeWindow();
        w.loadIconSets();
        QImage glyph;
        EXPECT_TRUE(w.ToolImages().loadBMPFunc(48, 6, glyph));
        config::setMessageSink(&messages_);
        auto& st = window_->Document();
        addFile(w, 0, "only-right.txt", 4);
        st.SetFolderEntryStatus(0, 2, "only-right.txt", st.FolderEntries[1]);
        addFile(w, 1, "top.txt", 4);
        addFolder(w, 2, 0, "sub");
        addFile(w, 3, "sub/a.txt", 4);
        addFile(w, 4, "sub/b.txt", 4);
        st.SetFolderEntryStatus(4, 2, "sub/b.txt", st.FolderEntries[2]);
        window_->FolderRows().SetFolderEntryDiffers(0, true);
        window_->FolderRows().SetFolderEntryDiffers(4, true);
        engine::fccTabs().SetTabDiffCount(2);
        st.FolderRoots[1] = tmp_.filePath("left/");
        st.FolderRoots[2] = tmp_.filePath("right/");
        showFolders(w, true);
        window_->FolderRows().CloseAllFolders();
        w.Tabs().switchView(ui::vtFolder, false, false);
        w.PaneView().updateRowRange();
        services_ = std::make_unique<TFolderViewServices>(&w);
        ui::setFolderView(services_.get());
        return w;
    }

    // Acts once the delete list waits for the user; closes a list the
    // action leaves open.
    void whenListWaits(const std::function<void(TF_ShowDel&)>& action) {
        TF_ShowDel* list = services_->ShowDel();
        auto* timer = new QTimer(list);
        auto done = std::make_shared<bool>(false);
        QObject::connect(timer, &QTimer::timeout, list, [list, timer, done, action] {
            if (!*done && list->DelState() == dsWaiting) {
                *done = true;
                action(*list);
                if (list->DelState() != dsIdle) list->B_NoClick();
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(5);
    }


    std::unique_ptr<TFolderViewServices> services_;
    config::RecordingMessageSink messages_;
};

TEST_F(MainWindowDeleteTest, ASelectedFolderListsItsFilesAndDeletedRowsAreMarked) {
    ui::TF_Main& w = showTrees();
    auto& f = window_->FolderRows();
    f.SetFolderRowSelected(1, rowOfEntry(w, 2), true);
    // b.txt goes missing behind the program's back: its deletion fails.
    QFile::remove(tmp_.filePath("left/sub/b.txt"));
    QString lines;
    whenListWaits([&](TF_ShowDel& list) {
        lines = list.M_ShowDel->toPlainText();
        tandex::testing::GrabToPng(&list, "MainWindowDelete-list");
        tandex::testing::PressFlatButton(&list, "B_Yes");
        tandex::testing::GrabToPng(&list, "MainWindowDelete-results");
        tandex::testing::GrabToPng(&w, "MainWindowDelete-marked");
    });
    // The folder menu's Delete item runs the command as the button does;
    // the button itself counts selected files only.
    w.FolderView().TB_DELETEClick(nullptr);
    // The folder opened and its files were listed by their rows.
    const QString left = tmp_.filePath("left/");
    EXPECT_EQ(lines, QStringLiteral("%1: %2sub/a.txt\n%3: %2sub/b.txt")
                         .arg(rowOfEntry(w, 3) + 1, 5)
                         .arg(left)
                         .arg(rowOfEntry(w, 4) + 1, 5));
    EXPECT_FALSE(QFileInfo::exists(left + "sub/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(tmp_.filePath("right/sub/a.txt")));
    // The deleted row is marked and unselected; the failed one stays selected.
    EXPECT_EQ(entryAt(w, 1, 3)->Status, 1);
    EXPECT_EQ(entryAt(w, 1, 3)->Result, 2);
    EXPECT_FALSE(f.IsFolderEntrySelected(3));
    EXPECT_TRUE(f.IsFolderEntrySelected(4));
    EXPECT_TRUE(f.FolderRowDiffers(rowOfEntry(w, 3)));
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 3);
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].text, "One or more files couldn't be deleted!\r(these files are still selected)");
    EXPECT_TRUE(w.ControlsEnabled());
    EXPECT_FALSE(services_->ShowDel()->isVisible());
}

// Archive files shown as rows, alone and in a selected folder, are files:
// "Delete finally" and the trash take them whole, the other side's stay,
// and every row is marked for a file that is really gone. ".docx" is one
// of the user's archive extensions.
TEST_F(MainWindowDeleteTest, ArchiveRowsDeleteOrTrashTheirFilesWhole) {
    const auto tool = [&](const QString& folder, const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    const auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // Entries in tree order, files before folders.
    const QStringList files{"two.docx", "two.tar.gz", "two.zip", "lib/a.txt.gz", "lib/x.zip", "lib/y.tar"};
    for (const char* button : {"B_Yes", "B_ToTrash"}) {
        SCOPED_TRACE(button);
        const QString data = tmp_.filePath(QStringLiteral("data-") + button);
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        write("packed/a.txt");
        write("packed/b.txt");
        std::map<QString, QByteArray> before;
        for (const char* side : {"left/", "right/"}) {
            const QString root = tmp_.filePath(side);
            QDir(root).removeRecursively();
            QDir().mkpath(root + "lib");
            for (const char* zipped : {"two.zip", "two.docx", "lib/x.zip"})
                ASSERT_TRUE(tool(tmp_.filePath("packed"), "zip", {"-q", "-X", root + zipped, "a.txt", "b.txt"}));
            ASSERT_TRUE(tool(tmp_.filePath("packed"), "tar", {"czf", root + "two.tar.gz", "a.txt", "b.txt"}));
            ASSERT_TRUE(tool(tmp_.filePath("packed"), "tar", {"cf", root + "lib/y.tar", "a.txt", "b.txt"}));
            ASSERT_TRUE(tool(tmp_.filePath("packed"), "gzip", {"-k", "-f", "a.txt"}));
            ASSERT_TRUE(QFile::rename(tmp_.filePath("packed/a.txt.gz"), root + "lib/a.txt.gz"));
            for (const QString& f : files) before[side + f] = bytes(root + f);
        }
        ui::TF_Main& w = makeWindow();
        config::setMessageSink(&messages_);
        tandex::access::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz;*.docx", QString());
        auto& st = window_->Document();
        addFile(w, 0, files[0], before["left/" + files[0]].size());
        addFile(w, 1, files[1], before["left/" + files[1]].size());
        addFile(w, 2, files[2], before["left/" + files[2]].size());
        addFolder(w, 3, 0, "lib");
        for (int i = 3; i < files.size(); ++i) addFile(w, i + 1, files[i], before["left/" + files[i]].size());
        st.FolderRoots[1] = tmp_.filePath("left/");
        st.FolderRoots[2] = tmp_.filePath("right/");
        showFolders(w, true);
        window_->FolderRows().CloseAllFolders();
        w.Tabs().switchView(ui::vtFolder, false, false);
        w.PaneView().updateRowRange();
        services_ = std::make_unique<TFolderViewServices>(&w);
        ui::setFolderView(services_.get());
        auto& f = window_->FolderRows();
        for (int entry : {0, 1, 2, 3}) f.SetFolderRowSelected(1, rowOfEntry(w, entry), true);
        QString action;
        whenListWaits([&](TF_ShowDel& list) {
            EXPECT_TRUE(list.B_ToTrash->Enabled());
            tandex::testing::PressFlatButton(&list, button);
            action = list.L_Action->text();
        });
        w.FolderView().TB_DELETEClick(nullptr);
        EXPECT_EQ(action, "Following 6 files deleted:");
        EXPECT_TRUE(messages_.messages().empty()) << messages_.messages()[0].text.toStdString();
        for (int i = 0; i < files.size(); ++i) {
            const QString& name = files[i];
            SCOPED_TRACE(name.toStdString());
            EXPECT_FALSE(QFileInfo::exists(tmp_.filePath("left/" + name)));
            EXPECT_EQ(bytes(tmp_.filePath("right/" + name)), before["right/" + name]);
            const int entry = i < 3 ? i : i + 1;
            EXPECT_EQ(entryAt(w, 1, entry)->Status, 1);
            EXPECT_EQ(entryAt(w, 1, entry)->Result, 2);
            if (QLatin1String(button) == "B_ToTrash") {
                EXPECT_EQ(bytes(data + "/Trash/files/" + name.mid(name.lastIndexOf('/') + 1)),
                          before["left/" + name]);
            }
        }
        ui::setFolderView(nullptr);
        services_.reset();
        window_.reset();
        resetEngine();
        qputenv("XDG_DATA_HOME", oldData);
        tandex::access::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
    }
}

// "Move to Trashcan" on a folder row that holds the trash: the row stands
// for the files below it, and those of the trash itself stay where they
// are, each refused with its reason; the folder's other files go to the
// trash. Nothing else in the tree changes.
TEST_F(MainWindowDeleteTest, TrashingAFolderThatHoldsTheTrashLeavesTheTrashAlone) {
    const QStringList files{"data/notes.txt", "data/Trash/files/old.txt",
                            "data/Trash/info/old.txt.trashinfo"};
    for (const QString& f : files) {
        write("left/" + f);
        write("right/" + f);
    }
    const QString data = tmp_.filePath("left/data");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const auto tree = [&] {
        QStringList lines;
        QDirIterator it(tmp_.filePath("left"),
                        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            lines << it.next().mid(tmp_.path().size() + 1);
        lines.sort();
        return lines;
    };
    ui::TF_Main& w = makeWindow();
    config::setMessageSink(&messages_);
    addFolder(w, 0, 0, "data");
    addFile(w, 1, files[0], 4);
    addFolder(w, 2, 1, "data/Trash");
    addFolder(w, 3, 2, "data/Trash/files");
    addFile(w, 4, files[1], 4);
    addFolder(w, 5, 2, "data/Trash/info");
    addFile(w, 6, files[2], 4);
    window_->Document().FolderRoots[1] = tmp_.filePath("left/");
    window_->Document().FolderRoots[2] = tmp_.filePath("right/");
    showFolders(w, true);
    window_->FolderRows().CloseAllFolders();
    w.Tabs().switchView(ui::vtFolder, false, false);
    w.PaneView().updateRowRange();
    services_ = std::make_unique<TFolderViewServices>(&w);
    ui::setFolderView(services_.get());
    window_->FolderRows().SetFolderRowSelected(1, rowOfEntry(w, 0), true);
    QStringList expected = tree();
    expected.removeOne("left/data/notes.txt");
    expected << "left/data/Trash/files/notes.txt"
             << "left/data/Trash/info/notes.txt.trashinfo";
    expected.sort();
    QString action, shown;
    whenListWaits([&](TF_ShowDel& list) {
        tandex::testing::PressFlatButton(&list, "B_ToTrash");
        action = list.L_Action->text();
        shown = list.M_ShowDel->toPlainText();
    });
    w.FolderView().TB_DELETEClick(nullptr);

    EXPECT_EQ(action, "Following 1 files deleted, but 2 not deleted:");
    const QString refused = "       ==> Delete Error 87: Parameters are incorrect or missing <==";
    EXPECT_EQ(shown.split('\n'), (QStringList{QStringLiteral("%1: %2")
                                                  .arg(rowOfEntry(w, 1) + 1, 5)
                                                  .arg(tmp_.filePath("left/") + files[0]),
                                              QStringLiteral("%1: %2 => NOT deleted!")
                                                  .arg(rowOfEntry(w, 4) + 1, 5)
                                                  .arg(tmp_.filePath("left/") + files[1]),
                                              refused,
                                              QStringLiteral("%1: %2 => NOT deleted!")
                                                  .arg(rowOfEntry(w, 6) + 1, 5)
                                                  .arg(tmp_.filePath("left/") + files[2]),
                                              refused}));
    EXPECT_EQ(tree(), expected);
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].text,
              "One or more files couldn't be deleted!\r(these files are still selected)");
    EXPECT_EQ(entryAt(w, 1, 1)->Result, 2);
    EXPECT_TRUE(window_->FolderRows().IsFolderEntrySelected(4));
    EXPECT_TRUE(window_->FolderRows().IsFolderEntrySelected(6));
    qputenv("XDG_DATA_HOME", oldData);
}

TEST_F(MainWindowDeleteTest, ASelectionWithoutAPresentFileSaysNothingIsSelected) {
    ui::TF_Main& w = showTrees();
    window_->FolderRows().SetFolderRowSelected(1, rowOfEntry(w, 0), true);
    w.updateControls();
    ASSERT_TRUE(w.MenusToolbar().TB_DELETE->isEnabled());
    w.MenusToolbar().TB_DELETE->trigger();
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].text, "Nothing is selected!");
    EXPECT_TRUE(QFileInfo::exists(tmp_.filePath("right/only-right.txt")));
    EXPECT_TRUE(w.ControlsEnabled());
}

// The left pane's files on an FTP server of the test's, the right pane's
// in a local folder: rows by the names the test gives, deleted through
// the delete list's own buttons.
class MainWindowFtpDeleteTest : public MainWindowDeleteTest {
protected:
    void SetUp() override {
        MainWindowDeleteTest::SetUp();
        // The program's pump: network work leaves the window's thread to
        // its events, the list's Cancel among them.
        config::setEventPump(&pump_);
    }
    void TearDown() override {
        for (int i = 0; i < tandex::access::FZSlotCount; ++i) tandex::access::FZClose(i);
        tandex::access::FZSetFtpSiteHooks({}, {});
        server_.reset();
        MainWindowDeleteTest::TearDown();
        config::setEventPump(nullptr);
    }
    // Serves the server names of folder "up" (with a "\" where the server
    // has one), each in a file of its own, and shows the listed names as
    // rows of the left pane, all selected. The read time-out is longer
    // than any test may take: only a Cancel ends a wait in time.
    ui::TF_Main& showFtpRows(const QStringList& serverNames, const QStringList& listedNames) {
        for (const QString& name : serverNames) write("srv/up/" + name);
        server_ = std::make_unique<tandex::testing::LocalServer>(
            "/usr/bin/python3",
            QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", tmp_.filePath("srv"),
                        "--user", "u:p", "--log", commandLog(), "--stall-at", tmp_.filePath("stall")});
        EXPECT_GT(server_->port(), 0);
        QDir().mkpath(tmp_.filePath("right"));
        ui::TF_Main& w = makeWindow();
        // The window has loaded its settings: the test's profile goes on top.
        tandex::testing::UseLocalFtpProfile(server_->port());
        QStringList profile = config::AppSettings().FTPProfile[0].split(';');
        profile[12] = "600";
        config::AppSettings().FTPProfile[0] = profile.join(';');
        w.loadIconSets();
        config::setMessageSink(&messages_);
        auto& st = window_->Document();
        for (int i = 0; i < listedNames.size(); ++i) addFile(w, i, listedNames[i], 4);
        st.FolderRoots[1] = QStringLiteral("ftp://u@127.0.0.1/up/");
        st.FolderRoots[2] = tmp_.filePath("right/");
        showFolders(w, true);
        w.Tabs().switchView(ui::vtFolder, false, false);
        w.PaneView().updateRowRange();
        services_ = std::make_unique<TFolderViewServices>(&w);
        ui::setFolderView(services_.get());
        for (int i = 0; i < listedNames.size(); ++i)
            window_->FolderRows().SetFolderRowSelected(1, rowOfEntry(w, i), true);
        return w;
    }
    QString commandLog() const { return tmp_.filePath("commands.log"); }
    QStringList commands() const {
        QFile f(commandLog());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    // The server holds the next command of this name back, unanswered.
    void stallNext(const QString& command) {
        QFile f(tmp_.filePath("stall.part"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(command.toUtf8());
        f.close();
        ASSERT_TRUE(QFile::rename(f.fileName(), tmp_.filePath("stall")));
    }

    ui::QtEventPump pump_;
    std::unique_ptr<tandex::testing::LocalServer> server_;
};

// Two listed names of one folder deleted in one go: a real name that holds
// a stand-in's text, and a server name with a "\" whose stand-in counts
// past the real ones. The first deletion changes the folder, and the
// second name still reaches the file it named when the user selected it.
TEST_F(MainWindowFtpDeleteTest, EveryListedNameOfASelectionDeletesTheFileItNamed) {
    ui::TF_Main& w = showFtpRows({"x_1_y.txt", "x_2_y.txt", "x\\y.txt"}, {"x_1_y.txt", "x_3_y.txt"});
    QString action, shown;
    whenListWaits([&](TF_ShowDel& list) {
        tandex::testing::PressFlatButton(&list, "B_Yes");
        action = list.L_Action->text();
        shown = list.M_ShowDel->toPlainText();
    });
    w.FolderView().TB_DELETEClick(nullptr);
    EXPECT_EQ(action.toStdString(), "Following 2 files deleted:") << shown.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp_.filePath("srv/up/x_1_y.txt")));
    EXPECT_FALSE(QFileInfo::exists(tmp_.filePath("srv/up/x\\y.txt")));
    EXPECT_TRUE(QFileInfo::exists(tmp_.filePath("srv/up/x_2_y.txt")));
    EXPECT_TRUE(messages_.messages().empty());
}

// "Delete finally" over FTP, the server holding the first DELE back with
// a read time-out longer than the test may take: the list's Cancel ends
// the wait, the item stays, the next one is never sent, and the list says
// the run was cancelled, not that a file could not be deleted.
TEST_F(MainWindowFtpDeleteTest, CancelEndsAStalledDeleteAndTheRunBeforeItsNextItem) {
    ui::TF_Main& w = showFtpRows({"a.txt", "b.txt"}, {"a.txt", "b.txt"});
    stallNext("DELE");
    QString action, shown;
    qsizetype seenAtCancel = -1;
    QTimer cancelAtStall;
    QObject::connect(&cancelAtStall, &QTimer::timeout, [&] {
        const QStringList seen = commands();
        if (!seen.contains("stalled DELE")) return;
        cancelAtStall.stop();
        seenAtCancel = seen.size();
        tandex::testing::PressFlatButton(services_->ShowDel(), "B_No");
    });
    whenListWaits([&](TF_ShowDel& list) {
        cancelAtStall.start(5);
        tandex::testing::PressFlatButton(&list, "B_Yes");
        action = list.L_Action->text();
        shown = list.M_ShowDel->toPlainText();
        tandex::testing::GrabToPng(&list, "MainWindowDelete-cancelled");
    });
    w.FolderView().TB_DELETEClick(nullptr);
    ASSERT_GT(seenAtCancel, 0);
    // Nothing went to the server after the Cancel.
    const QStringList after = commands().mid(seenAtCancel);
    EXPECT_TRUE(after.isEmpty()) << after.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(tmp_.filePath("srv/up/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(tmp_.filePath("srv/up/b.txt")));
    EXPECT_EQ(action.toStdString(), "Canceled: following 0 of 2 files deleted, but 1 not deleted:");
    EXPECT_TRUE(shown.contains("a.txt => NOT deleted!")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("b.txt")) << shown.toStdString();
    EXPECT_TRUE(messages_.messages().empty()) << messages_.messages()[0].text.toStdString();
    EXPECT_TRUE(window_->FolderRows().IsFolderEntrySelected(0));
    EXPECT_TRUE(w.ControlsEnabled());
}

}  // namespace

// The window's state shows the delete command for the folder subsystem's
// list without making the list: its dialog, icons and all, waits for the
// first delete instead of weighing on every start.
TEST_F(MainWindowDeleteTest, TheDeleteCommandShowsBeforeItsListIsMade) {
    const auto lists = [] {
        int n = 0;
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QLatin1String("F_ShowDel")) ++n;
        return n;
    };
    ui::TF_Main& w = showTrees();
    window_->FolderRows().SetFolderRowSelected(1, rowOfEntry(w, 1), true);
    w.updateControls();
    EXPECT_TRUE(w.MenusToolbar().TB_DELETE->isVisible());
    EXPECT_TRUE(w.MenusToolbar().TB_DELETE->isEnabled());
    EXPECT_EQ(lists(), 0);
}
