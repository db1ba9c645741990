// Copying folder entries to the other pane, from end to end: two real
// trees compared by the folder comparison, shown in the offscreen main
// window, copied through the copy window, and the rows updated.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include "access/access_slots.h"
#include "access/ftp_hooks.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "ui/folders/adv_copy.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/folder_view_services.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_services.h"
#include "ui/main/window_helpers.h"

using namespace tandex::jobs;

using namespace tandex::folders;
namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

void writeFile(const QString& path, qint64 size, char fill) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, fill));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class MainWindowCopyTest : public tandex::testing::ComparedWindowFixture {
protected:
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        config::setEventPump(&pump_);
        config::setMessageSink(&sink_);
        left_ = tmp_.filePath("left/");
        right_ = tmp_.filePath("right/");
        writeFile(left_ + "a.txt", 100, 'a');
        writeFile(left_ + "b.txt", 200, 'b');
        writeFile(right_ + "b.txt", 50, 'B');
        writeFile(left_ + "same.txt", 10, 's');
        writeFile(right_ + "same.txt", 10, 's');
        writeFile(left_ + "sub/c.txt", 300, 'c');
    }
    void TearDown() override {
        ui::setFolderView(nullptr);
        services_.reset();
        ComparedWindowFixture::TearDown();
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
        ProgramRunContext().Compare().RunState = rsIdle;
    }

    // The folder comparison of the two trees, shown in the folder view.
    ui::TF_Main& compareTrees() {
        ui::TF_Main& w = makeWindow();
        // The window has loaded its settings: the test's own go on top.
        auto& s = config::AppSettings();
        s.FCContent = 8;
        s.FCSubDir = true;
        s.FCDateTime = true;
        s.FCUseFPL = false;
        s.ESMaxRetry = 0;
        s.CSNumDatBuf = 8;
        s.CSBufSize = 0;
        s.CSOverWrite = true;
        s.CSAutoClose = false;
        s.CSGraph = false;
        if (onSettings_) onSettings_();
        services_ = std::make_unique<TFolderViewServices>(&w);
        ui::setFolderView(services_.get());
        TFolderCompareState& fc = ProgramRunContext().Compare();
        fc.RunState = rsComparing;
        fc.ContentCompareOn = true;
        ProgramRunContext().Walk().ResetCounters();
        ProgramRunContext().Walk().PreScanSubfolders = true;
        window_->Document().ClearFolderEntries();
        ProgramRunContext().Logs().OpenLog(kCompareLog, 0, 0, 0);
        engine::TScanList list(false);
        TPreScanFolder scan;
        scan.Root = left_;
        scan.OtherRoot = right_;
        scan.ScanList = &list;
        scan.Start();
        scan.Join();
        TCompareWindow window;
        TCompareRun run(window_->FolderRows());
        run.ScanList = &list;
        run.LeftRoot = left_;
        run.RightRoot = right_;
        run.Window = &window;
        run.ResetCounters();
        run.ComparePair(true);
        fc.RunState = rsStopped;
        engine::fccTabs().SetTabDiffCount(run.Differences);
        config::AppSettings().FCTreeView = true;
        w.Tabs().switchView(ui::vtFolder, true, false);
        window_->FolderRows().OpenAllFolders();
        w.PaneView().updateRowRange();
        return w;
    }
    int rowOf(const QString& path) {
        auto& f = window_->FolderRows();
        for (int row = 0; row < f.FolderRowCount; ++row)
            for (int pane = 1; pane <= 2; ++pane)
                if (f.FolderRowPath(pane, row) == path) return row;
        return -1;
    }

    ui::QtEventPump pump_;
    config::RecordingMessageSink sink_;
    QString left_, right_;
    // The test's own settings, on top of those the window loaded.
    std::function<void()> onSettings_;
    std::unique_ptr<TFolderViewServices> services_;
};

TEST_F(MainWindowCopyTest, SelectedFilesAndAFolderArriveAndTheirRowsTurnEqual) {
    ui::TF_Main& w = compareTrees();
    auto& f = window_->FolderRows();
    const int a = rowOf("a.txt"), b = rowOf("b.txt"), same = rowOf("same.txt"), sub = rowOf("sub"),
              c = rowOf("sub/c.txt");
    ASSERT_TRUE(a >= 0 && b >= 0 && same >= 0 && sub >= 0 && c >= 0);
    ASSERT_TRUE(f.FolderRowDiffers(a) && f.FolderRowDiffers(b) && f.FolderRowDiffers(sub));
    const int diffsBefore = engine::fccTabs().GetTabDiffCount();
    // The pair only differs by its name (as after a rename): nothing to copy.
    f.SetFolderEntryResult(f.FolderRowEntry(same), 4);
    for (int row : {a, b, same, sub}) f.SetFolderRowSelected(1, row, true);
    w.setActivePane(ui::vtFolder, 1);

    TAdvCopy& copy = *services_->AdvCopy();
    int stage = 0, jobs = 0;
    qint64 total = -1, replaced = -1;
    QString dest, title;
    bool sameSelected = true, closedDuringRun = false;
    copy.OnWait = [&] {
        if (stage++ == 0) {
            jobs = copy.JobCount();
            total = copy.TotalBytes();
            replaced = copy.ReplacedBytes();
            dest = copy.L_CIDestPath->text();
            sameSelected = f.IsFolderRowSelected(same);
            tandex::testing::PressFlatButton(&copy, "fbOk");
            return;
        }
        title = w.windowTitle();
        // A close of the main window now must not end the program under
        // the copy: it is refused and asked again.
        w.close();
        closedDuringRun = w.FormClosed();
        tandex::testing::PressFlatButton(&copy, "fbOk");
    };
    w.BB_COPYTOClick(nullptr);

    EXPECT_EQ(jobs, 3);
    EXPECT_EQ(total, 100 + 200 + 300);
    EXPECT_EQ(replaced, 50);
    EXPECT_EQ(dest, QDir::cleanPath(right_));
    EXPECT_FALSE(sameSelected) << "the name-only row is unselected";
    EXPECT_EQ(title, "TDX (copy completed)");
    EXPECT_FALSE(closedDuringRun);
    EXPECT_EQ(w.windowTitle(), w.Caption());

    EXPECT_EQ(readFile(right_ + "a.txt"), QByteArray(100, 'a'));
    EXPECT_EQ(readFile(right_ + "b.txt"), QByteArray(200, 'b'));
    EXPECT_EQ(readFile(right_ + "sub/c.txt"), QByteArray(300, 'c'));
    for (int row : {a, b, c, sub}) {
        EXPECT_FALSE(f.FolderRowDiffers(row)) << row;
        EXPECT_EQ(f.FolderRowStatus(2, row), row == sub ? 6 : 0) << row;
    }
    EXPECT_EQ(f.FolderRowSize(2, c), 300);
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), diffsBefore - 3);
    EXPECT_TRUE(w.ControlsEnabled());

    // The refused close comes again once the copy is over.
    w.firePendingJobs();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.FormClosed());
}

// The task bar's title with the copy's progress is the main window's
// alone, at the percentage the copy window shows; the copy and the Compare
// Folders windows keep their own titles, and the toolkit adds no
// application name behind any title.
TEST_F(MainWindowCopyTest, OnlyTheMainWindowsTitleShowsTheCopysProgress) {
    ui::TF_Main& w = compareTrees();
    auto& f = window_->FolderRows();
    for (const char* name : {"a.txt", "b.txt", "sub"}) f.SetFolderRowSelected(1, rowOf(name), true);
    w.setActivePane(ui::vtFolder, 1);
    const QString caption = w.windowTitle();
    QWidget* folders = services_->CmpFolder();
    const QString folderTitle = folders->windowTitle();

    TAdvCopy& copy = *services_->AdvCopy();
    struct Seen {
        QString main, copy, folders, displayName;
    };
    std::vector<Seen> seen;
    const auto entryCopied = copy.OnEntryCopied;
    copy.OnEntryCopied = [&](int row, int side) {
        seen.push_back({w.windowTitle(), copy.windowTitle(), folders->windowTitle(),
                        QGuiApplication::applicationDisplayName()});
        entryCopied(row, side);
    };
    int stage = 0;
    copy.OnWait = [&] {
        if (stage++ == 0) seen.push_back({w.windowTitle(), copy.windowTitle(), folders->windowTitle(),
                                          QGuiApplication::applicationDisplayName()});
        tandex::testing::PressFlatButton(&copy, "fbOk");
    };
    w.BB_COPYTOClick(nullptr);

    ASSERT_GE(seen.size(), 4u);  // the set-up view and three files
    int withProgress = 0;
    for (const Seen& s : seen) {
        EXPECT_EQ(s.folders, folderTitle);
        EXPECT_EQ(s.displayName, QCoreApplication::applicationName());
        EXPECT_FALSE(s.copy.contains(QLatin1String("TDX"))) << qPrintable(s.copy);
        // " Copy  - 35%" beside "TDX (copy - 35%)"; " Copy " beside "TDX (copy)".
        const qsizetype dash = s.copy.lastIndexOf(QLatin1String(" - "));
        const QString progress = dash > 0 && s.copy.endsWith(QLatin1Char('%')) ? s.copy.mid(dash) : QString();
        withProgress += !progress.isEmpty();
        EXPECT_EQ(s.main, QStringLiteral("TDX (copy") + progress + QLatin1Char(')')) << qPrintable(s.copy);
    }
    EXPECT_GE(withProgress, 3);
    EXPECT_EQ(w.windowTitle(), caption);
    EXPECT_EQ(ui::AppTitle(), "Tandex");
}

TEST_F(MainWindowCopyTest, AFileThatIsGoneShowsItsErrorAndTheCopyLog) {
    ui::TF_Main& w = compareTrees();
    auto& f = window_->FolderRows();
    const int a = rowOf("a.txt"), b = rowOf("b.txt");
    for (int row : {a, b}) f.SetFolderRowSelected(1, row, true);
    w.setActivePane(ui::vtFolder, 1);
    TAdvCopy& copy = *services_->AdvCopy();
    int stage = 0;
    QString errors;
    bool logEnabled = false, logShown = false;
    copy.OnWait = [&] {
        if (stage++ == 0) {
            QFile::remove(left_ + "b.txt");
            tandex::testing::PressFlatButton(&copy, "fbOk");
            return;
        }
        errors = copy.L_ErrCntLF->text();
        logEnabled = copy.fbShowLog->Enabled();
        copy.fbShowLogClick();
        logShown = services_->LogViewVisible();
        tandex::testing::PressFlatButton(&copy, "fbOk");
    };
    w.BB_COPYTOClick(nullptr);
    EXPECT_EQ(errors, "1 Read\nerror");
    EXPECT_TRUE(logEnabled);
    EXPECT_TRUE(logShown);
    EXPECT_FALSE(f.FolderRowDiffers(a));
    EXPECT_TRUE(f.FolderRowDiffers(b)) << "a file that was not copied keeps its difference";
    EXPECT_EQ(readFile(right_ + "b.txt"), QByteArray(50, 'B'));
}

// A zip compared with a folder that holds a zip and a tar of the names of
// the zip's folders: their files go into those archives through the copy
// window's writer, first the zip, then the tar, then a plain file. Every
// file reported copied is in its archive when the run ends, as unzip and
// GNU tar read it.
TEST_F(MainWindowCopyTest, FilesCopiedIntoTwoArchivesOfTheOtherSideAreInBoth) {
    const auto tool = [&](const QString& folder, const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitCode() == 0 ? p.readAllStandardOutput()
                                                             : QByteArray("<failed>");
    };
    const QString packed = tmp_.filePath("packed/");
    writeFile(packed + "a.txt", 100, 'a');
    writeFile(packed + "p.zip/n1.txt", 10, 'n');
    writeFile(packed + "pb.tar/n2.txt", 20, 'm');
    ASSERT_NE(tool(packed, "zip", {"-q", "-X", "-r", "../l.zip", "."}), "<failed>");
    left_ = tmp_.filePath("l.zip/");
    writeFile(right_ + "keep", 4, 'k');
    ASSERT_NE(tool(right_, "zip", {"-q", "-X", "p.zip", "keep"}), "<failed>");
    ASSERT_NE(tool(right_, "tar", {"cf", "pb.tar", "keep"}), "<failed>");
    QFile::remove(right_ + "keep");
    ui::TF_Main& w = compareTrees();
    auto& f = window_->FolderRows();
    const int n1 = rowOf("p.zip/n1.txt"), n2 = rowOf("pb.tar/n2.txt"), a = rowOf("a.txt");
    ASSERT_TRUE(n1 >= 0 && n2 >= 0 && a >= 0);
    for (int row : {n1, n2, a}) f.SetFolderRowSelected(1, row, true);
    w.setActivePane(ui::vtFolder, 1);
    TAdvCopy& copy = *services_->AdvCopy();
    int stage = 0, jobs = 0;
    QString errors;
    copy.OnWait = [&] {
        if (stage++ == 0) {
            jobs = copy.JobCount();
            tandex::testing::PressFlatButton(&copy, "fbOk");
            return;
        }
        errors = copy.L_ErrCntLF->text();
        tandex::testing::PressFlatButton(&copy, "fbOk");
    };
    w.BB_COPYTOClick(nullptr);
    EXPECT_EQ(jobs, 3);
    EXPECT_EQ(errors, "") << readFile(LogFilePath(kCopyLog)).toStdString();
    for (int row : {n1, n2, a}) EXPECT_FALSE(f.FolderRowDiffers(row)) << row;
    EXPECT_EQ(tool(right_, "unzip", {"-p", "p.zip", "n1.txt"}), QByteArray(10, 'n'));
    EXPECT_EQ(tool(right_, "tar", {"-xOf", "pb.tar", "n2.txt"}), QByteArray(20, 'm'));
    EXPECT_EQ(tool(right_, "unzip", {"-p", "p.zip", "keep"}), QByteArray(4, 'k'));
    EXPECT_EQ(tool(right_, "tar", {"-xOf", "pb.tar", "keep"}), QByteArray(4, 'k'));
    EXPECT_EQ(readFile(right_ + "a.txt"), QByteArray(100, 'a'));
}

// ---- Cancel during a stalled FTP wait -----------------------------------

struct StalledCommand {
    const char* stall;  // the command the server holds back: "CMD", or "CMD N" for its N-th
    bool download;      // the server's files copied to the local side
    bool leftover;      // the stall leaves an upload's temporary file behind
};

void PrintTo(const StalledCommand& c, std::ostream* os) {
    *os << c.stall;
}

// A left-only folder "up" with x.txt and y.txt copied to an FTP server of
// the test's, or its right-only folder "down" with p.txt and q.txt copied
// from it, through the copy window; the server holds one command of the
// run back, unanswered, with a read time-out longer than any test may
// take, and the copy window's Cancel is pressed while it waits.
class MainWindowFtpCopyCancelTest : public MainWindowCopyTest,
                                    public ::testing::WithParamInterface<StalledCommand> {
protected:
    void SetUp() override {
        MainWindowCopyTest::SetUp();
        served_ = tmp_.filePath("srv/");
        left_ = tmp_.filePath("local/");
        writeFile(left_ + "keep.txt", 4, 'k');
        writeFile(served_ + "R/keep.txt", 4, 'k');
        writeFile(left_ + "up/x.txt", 100, 'x');
        writeFile(left_ + "up/y.txt", 200, 'y');
        writeFile(served_ + "R/down/p.txt", 300, 'p');
        writeFile(served_ + "R/down/q.txt", 400, 'q');
        server_ = std::make_unique<tandex::testing::LocalServer>(
            "/usr/bin/python3",
            QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", served_, "--user",
                        "u:p", "--log", commandLog(), "--stall-at", tmp_.filePath("stall")});
        ASSERT_GT(server_->port(), 0);
        onSettings_ = [port = server_->port()] {
            tandex::testing::UseLocalFtpProfile(port);
            QStringList profile = config::AppSettings().FTPProfile[0].split(';');
            profile[12] = "600";
            config::AppSettings().FTPProfile[0] = profile.join(';');
            config::AppSettings().CSOverWrite = false;
        };
        right_ = QStringLiteral("ftp://u@127.0.0.1/R/");
    }
    void TearDown() override {
        for (int i = 0; i < tandex::access::FZSlotCount; ++i) tandex::access::FZClose(i);
        tandex::access::FZSetFtpSiteHooks({}, {});
        server_.reset();
        MainWindowCopyTest::TearDown();
    }
    QString commandLog() const { return tmp_.filePath("commands.log"); }
    QStringList commands() const {
        QFile f(commandLog());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    void stallNext(const QString& command) {
        QFile f(tmp_.filePath("stall.part"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(command.toUtf8());
        f.close();
        ASSERT_TRUE(QFile::rename(f.fileName(), tmp_.filePath("stall")));
    }

    QString served_;
    std::unique_ptr<tandex::testing::LocalServer> server_;
};

// The wait ends at the Cancel, not at the time-out (which the test would
// not live to see), and with it the run: the server hears nothing after
// the Cancel but the clean-up of a half-done upload (a new login and the
// deletion of its temporary file), the second file is never begun, no
// question comes up (a look that got no answer is no file found), and the
// window and its log say the run was cancelled, naming the file not
// processed.
TEST_P(MainWindowFtpCopyCancelTest, CancelEndsTheStalledWaitAndTheRunBeforeItsNextFile) {
    const StalledCommand& c = GetParam();
    ui::TF_Main& w = compareTrees();
    auto& f = window_->FolderRows();
    const int side = c.download ? 2 : 1;
    const int row = rowOf(c.download ? "down" : "up");
    ASSERT_GE(row, 0);
    f.SetFolderRowSelected(side, row, true);
    w.setActivePane(ui::vtFolder, side);
    stallNext(QString::fromLatin1(c.stall));

    TAdvCopy& copy = *services_->AdvCopy();
    const QString stalled = "stalled " + QString::fromLatin1(c.stall).section(' ', 0, 0);
    qsizetype seenAtCancel = -1;
    QTimer cancelAtStall;
    QObject::connect(&cancelAtStall, &QTimer::timeout, [&] {
        const QStringList seen = commands();
        if (!seen.contains(stalled)) return;
        cancelAtStall.stop();
        seenAtCancel = seen.size();
        tandex::testing::PressFlatButton(&copy, "fbCancel");
    });
    QStringList modals;
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != &copy) {
            modals << modal->metaObject()->className();
            modal->close();
        }
    });
    modalWatch.start(5);
    int stage = 0;
    QString title;
    copy.OnWait = [&] {
        if (stage++ == 0) {
            cancelAtStall.start(5);
            tandex::testing::PressFlatButton(&copy, "fbOk");
            return;
        }
        title = copy.windowTitle();
        tandex::testing::GrabToPng(&copy, QStringLiteral("CopyCancelledAtStall-") +
                                               QString::fromLatin1(c.stall).replace(' ', '-'));
        tandex::testing::PressFlatButton(&copy, "fbOk");
    };
    w.BB_COPYTOClick(nullptr);
    modalWatch.stop();

    ASSERT_GT(seenAtCancel, 0) << commands().join('\n').toStdString();
    static const QRegularExpression login(QStringLiteral("^(USER|PASS|TYPE|FEAT|OPTS|QUIT)( |$)"));
    static const QRegularExpression cleanUp(QStringLiteral("^DELE /R/up/\\.~tdx"));
    const QStringList after = commands().mid(seenAtCancel);
    for (const QString& command : after)
        EXPECT_TRUE(login.match(command).hasMatch() || (c.leftover && cleanUp.match(command).hasMatch()))
            << command.toStdString();
    EXPECT_EQ(!after.filter(cleanUp).isEmpty(), c.leftover) << after.join('\n').toStdString();
    if (c.download) {
        EXPECT_FALSE(QFile::exists(left_ + "down/q.txt"));
    } else {
        EXPECT_FALSE(QFile::exists(served_ + "R/up/y.txt"));
        const QStringList names = QDir(served_ + "R/up").entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(names.filter(QStringLiteral(".~tdx")).isEmpty()) << names.join(' ').toStdString();
    }
    EXPECT_TRUE(modals.isEmpty()) << modals.join(' ').toStdString();
    EXPECT_TRUE(sink_.messages().empty()) << sink_.messages()[0].text.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral("canceled"))) << title.toStdString();
    const QString log = QString::fromLatin1(readFile(LogFilePath(kCopyLog)));
    const qsizetype second = log.indexOf(c.download ? "down/q.txt" : "up/y.txt");
    ASSERT_GE(second, 0) << log.toStdString();
    EXPECT_TRUE(log.mid(second).contains("COPY-RESULT: NOT processed!")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stalls, MainWindowFtpCopyCancelTest,
                         ::testing::Values(StalledCommand{"PASS", false, false},  // the check that the site is there
                                           StalledCommand{"PASS 2", false, false},  // the writer's own login
                                           StalledCommand{"MKD", false, false},
                                           StalledCommand{"SIZE", false, false},  // the look for an existing file
                                           StalledCommand{"STOR", false, true},
                                           StalledCommand{"RNTO", false, true},
                                           StalledCommand{"MFMT", false, false},
                                           StalledCommand{"RETR", true, false}),
                         [](const ::testing::TestParamInfo<StalledCommand>& info) {
                             return QString::fromLatin1(info.param.stall).remove(' ').toStdString();
                         });

}  // namespace

