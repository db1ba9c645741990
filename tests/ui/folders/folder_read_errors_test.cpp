// A folder comparison that cannot read a root, or a folder below one, says
// so in the window as the script's run of the same pair writes it, and
// shows no result: the run begun with the program ("/d ... /gui"), the
// window's own Compare Folders and its Reload alike. A cancel while a root
// connects is a cancel, and trees deeper than PATH_MAX are read to their
// ends on both sides.

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "access/access_slots.h"
#include "access/ftp_hooks.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "jobs/batch_params.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/folders/batch_window_jobs.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/folder_view_services.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_services.h"

using namespace tandex::jobs;
using tandex::folders::TCmpFolder;
using tandex::folders::TFolderViewServices;
namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// What the folder window and the main window showed of a run.
struct Shown {
    QString title, error, message, status;
    // The finished window's count of differences, empty where it shows none.
    QString detected;
    int rows = -1, differences = -1;
    bool startEnabled = false;
};

class FolderReadErrorsTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(config::PrgDir().GetWritableRoot()));
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
        config::setEventPump(&pump_);
        config::setMessageSink(&messages_);
        engine::fccTabs().InitTabSlots();
        left_ = tmp_.filePath("L");
        right_ = tmp_.filePath("R");
    }
    void TearDown() override {
        setCommandLine(nullptr);
        ui::setFolderView(nullptr);
        config::setMessageSink(nullptr);
        tandex::access::FZSetFtpSiteHooks({}, {});
        ProgramRunContext().Compare().RunState = rsIdle;
        tandex::access::FZResetAbort();
        config::setEventPump(nullptr);
        engine::fccTabs().InitTabSlots();
        MainWindowFixture::TearDown();
    }
    void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString path(const char* name) const { return tmp_.filePath(QString::fromLatin1(name)); }
    // The settings file the window loads at its start.
    void storeSettings(const QStringList& lines) {
        QFile f(config::PrgDir().GetIniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Tandex]\r\n" + lines.join("\r\n") + "\r\n").toUtf8());
    }
    // Profile 0 for the server on port, its waits a second long, in the
    // settings and in the file the window loads.
    void useServer(int port) {
        tandex::testing::UseLocalFtpProfile(port);
        QStringList profile = config::AppSettings().FTPProfile[0].split(';');
        profile[11] = profile[12] = "1";
        config::AppSettings().FTPProfile[0] = profile.join(';');
        storeSettings({"FTPProfile[0]=" + config::AppSettings().FTPProfile[0]});
    }
    static QString remote(int port) { return QString("ftp://u@127.0.0.1:%1/").arg(port); }

    // "tandex ARGS" as a script runs it: what it writes, and its code.
    std::pair<QString, int> batch(const QStringList& arguments) {
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        TBatchParams params(&console);
        setCommandLine(&params);
        EXPECT_TRUE(DecideBatchMode(arguments));
        params.RunBatch();
        setCommandLine(nullptr);
        engine::fccTabs().InitTabSlots();
        // The banner first.
        const QStringList lines = QString::fromUtf8(console.data()).split('\n', Qt::SkipEmptyParts);
        return {lines.isEmpty() ? QString() : lines.back(), params.ExitCode()};
    }

    // What the folder window shows once its run has ended or its options
    // hold an error, and the main window's view of it.
    static Shown look(TCmpFolder& f, ui::TF_Main& w) {
        Shown s;
        s.title = f.windowTitle();
        s.error = f.L_Error->isHidden() ? QString() : f.L_Error->text();
        s.detected = f.Progress().L_DiffCnt->isHidden() ? QString() : f.Progress().L_DiffCnt->text();
        s.message = f.ErrorLevel() > 0 ? f.PreScanView().MessageText() : QString();
        s.startEnabled = f.fbOk->Enabled();
        s.status = w.P_StatusBar->text();
        s.rows = w.Document().FolderEntryCount;
        s.differences = engine::fccTabs().GetTabDiffCount();
        return s;
    }
    static bool ended(const TCmpFolder& f) {
        return f.isVisible() && (f.windowTitle().contains("completed") || f.windowTitle().contains("canceled") ||
                                 f.windowTitle().contains("failed"));
    }
    static bool optionsError(const TCmpFolder& f) {
        return f.isVisible() && ProgramRunContext().Compare().RunState == rsOptions && f.ErrorLevel() > 0 &&
               !f.ConnectBusy();
    }
    // Closes what the run left up: the finished window, or the options
    // with their error.
    static void dismiss(TCmpFolder& f) {
        if (ProgramRunContext().Compare().RunState == rsOptions)
            f.fbCancel->OnClick(f.fbCancel);
        else
            f.fbOk->OnClick(f.fbOk);
    }

    // "tandex ARGS /gui": the folder window and the main window as the run
    // left them (seen empty when the folder window never showed either),
    // then the console and the exit code once the program's window closed.
    // act, when given, runs on every turn of the window's run.
    struct GuiRun {
        Shown seen;
        bool shown = false;
        QString console;
        int code = -1;
    };
    GuiRun gui(const QStringList& arguments, const std::function<void(TCmpFolder&)>& act = {}) {
        GuiRun r;
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::folders::TWindowBatchRunner runner(&console);
        TBatchParams& params = runner.Params();
        setCommandLine(&params);
        EXPECT_FALSE(DecideBatchMode(arguments));
        {
            ui::TF_Main window;
            Watch(&window);
            TFolderViewServices folders(&window);
            ui::setFolderView(&folders);
            TCmpFolder& f = *folders.CmpFolder();
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (act) act(f);
                if (r.shown || !(ended(f) || optionsError(f))) return;
                r.shown = true;
                r.seen = look(f, window);
                tandex::testing::GrabToPng(&f, "FolderReadErrors-gui");
                dismiss(f);
            });
            poll.start(5);
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            window.firePendingJobs();
            poll.stop();
            // The view the window's run left.
            const Shown after = look(f, window);
            r.seen.rows = after.rows;
            r.seen.differences = after.differences;
            r.seen.status = after.status;
            EXPECT_TRUE(window.close());
            ui::setFolderView(nullptr);
        }
        setCommandLine(nullptr);
        r.console = QString::fromUtf8(console.data()).trimmed();
        r.code = params.ExitCode();
        engine::fccTabs().InitTabSlots();
        return r;
    }

    // The main window started as the program starts it.
    ui::TF_Main& mainWindow() {
        window_ = std::make_unique<ui::TF_Main>();
        Watch(window_.get());
        services_ = std::make_unique<TFolderViewServices>(window_.get());
        ui::setFolderView(services_.get());
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->firePendingJobs();
        return *window_;
    }
    // start runs the folder window (Compare Folders, Reload) and returns
    // once it has ended; the poll types the roots into the options when it
    // shows them, presses "Start" and takes what the run left.
    Shown windowRun(const std::function<void()>& start, const QString& left, const QString& right) {
        TCmpFolder& f = *services_->CmpFolder();
        Shown seen;
        bool typed = false, done = false;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done) return;
            if (clock.elapsed() > 60000) {
                ADD_FAILURE() << "the run never ended";
                done = true;
                f.fbCancelClick();
                ProgramRunContext().Compare().RunState = rsIdle;
                return;
            }
            if (ended(f) || optionsError(f)) {
                done = true;
                seen = look(f, *window_);
                dismiss(f);
                return;
            }
            // Options a run started by code skips are not the user's.
            if (!f.isVisible() || ProgramRunContext().Compare().RunState != rsOptions || !f.ShowOptionsOn()) return;
            if (!typed) {
                typed = true;
                for (auto [box, text] : {std::pair{f.CB_Folder1, left}, std::pair{f.CB_Folder2, right}}) {
                    box->lineEdit()->selectAll();
                    QTest::keyClicks(box->lineEdit(), text);
                }
                return;
            }
            if (f.fbOk->Enabled() && f.LeftRoot() == tandex::access::FZNormalizedFolder(left))
                f.fbOk->OnClick(f.fbOk);
        });
        poll.start(5);
        start();
        poll.stop();
        const Shown after = look(f, *window_);
        seen.rows = after.rows;
        seen.differences = after.differences;
        seen.status = after.status;
        return seen;
    }

    ui::QtEventPump pump_;
    config::RecordingMessageSink messages_;
    QString left_, right_;
    std::unique_ptr<ui::TF_Main> window_;
    std::unique_ptr<TFolderViewServices> services_;
};

// A left root that is missing, a file, a cut zip or a cut tar, and a cut tar
// on the right: the window run begun with the program keeps its options up
// with the error the script's run writes, "Start" off, until the user
// closes them; the program then returns the script's code.
TEST_F(FolderReadErrorsTest, ARootThatCannotBeReadShowsTheBatchsErrorInTheWindow) {
    writeFile(left_ + "/a.bin", QByteArray(3000, 'a'));
    writeFile(right_ + "/a.bin", QByteArray(3000, 'a'));
    writeFile(path("plain.txt"), "no folder");
    // Each cut inside its one member's data, as an interrupted download.
    ASSERT_EQ(QProcess::execute("tar", {"-cf", path("whole.tar"), "-C", right_, "a.bin"}), 0);
    ASSERT_EQ(QProcess::execute("zip", {"-q", "-j", "-0", path("whole.zip"), right_ + "/a.bin"}), 0);
    for (const char* name : {"whole.tar", "whole.zip"}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        writeFile(path(name).replace("whole", "cut"), f.read(1500));
    }
    const struct Case {
        const char* name;
        QString left, right;
        QString firstLine;
    } cases[] = {
        {"left missing", path("nope"), right_, "not found!"},
        {"left a file", path("plain.txt"), right_, "is not a folder!"},
        {"left a cut zip", path("cut.zip"), right_, "could not be read!"},
        {"left a cut tar", path("cut.tar"), right_, "could not be read!"},
        {"right a cut tar", left_, path("cut.tar"), "could not be read!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [line, code] = batch({"tandex", "/d", c.left, c.right});
        ASSERT_TRUE(line.startsWith("ERROR: ")) << line.toStdString();
        EXPECT_EQ(code, 9);
        const GuiRun run = gui({"tandex", "/d", c.left, c.right, "/gui"});
        EXPECT_TRUE(run.shown);
        const QStringList message = run.seen.message.split('\r');
        EXPECT_EQ(message.size(), 2) << run.seen.message.toStdString();
        if (message.size() != 2) continue;
        const bool onLeft = c.left != left_;
        EXPECT_TRUE(message[0].startsWith((onLeft ? "FolderL  [" : "Folder2  [") + (onLeft ? c.left : c.right)))
            << message[0].toStdString();
        EXPECT_TRUE(message[0].endsWith(c.firstLine)) << message[0].toStdString();
        // The reason is the script's line.
        EXPECT_EQ(message[1].toStdString(), line.mid(7).toStdString());
        EXPECT_FALSE(run.seen.startEnabled);
        EXPECT_EQ(run.seen.rows, 0);
        EXPECT_EQ(run.console.toStdString(), line.toStdString());
        EXPECT_EQ(run.code, 9);
    }
}

// An FTP folder the server cannot list (the data connection refused, never
// opened, or opened and silent), on either side: the script's run writes
// its error and returns 9. The window's runs (begun with the program, its
// Compare Folders, its Reload once the server fails) end "failed" with the
// same error, hand over no rows (nothing unread shown missing or
// different) and the view never calls the trees equal.
TEST_F(FolderReadErrorsTest, AFolderTheServerCannotListFailsTheWindowsRunWithTheBatchsError) {
    const QString served = path("srv");
    writeFile(served + "/a.txt", "same");
    writeFile(served + "/only-on-server.txt", "s");
    writeFile(left_ + "/a.txt", "same");
    writeFile(left_ + "/only-here.txt", "l");
    tandex::testing::ClosedPort closed;
    tandex::testing::FullListener full;
    ASSERT_GT(closed.port(), 0);
    ASSERT_GT(full.port(), 0);
    const auto pasv = [](int port) {
        return QString("PASV:227 Entering Passive Mode (127,0,0,1,%1,%2)").arg(port / 256).arg(port % 256);
    };
    const struct Case {
        const char* name;
        // The server's faults; skip: the first listing is served as usual.
        std::function<QStringList(int skip)> faults;
        bool serverLeft;
    } cases[] = {
        {"refused", [&](int skip) { return QStringList{"--answer", pasv(closed.port()), "--answer-after", QString::number(skip)}; }, false},
        {"never opens", [&](int skip) { return QStringList{"--answer", pasv(full.port()), "--answer-after", QString::number(skip)}; }, false},
        {"silent", [](int skip) { return QStringList{"--stall-data", "MLSD", "--stall-skip", QString::number(skip)}; }, false},
        {"refused, server on the left", [&](int skip) { return QStringList{"--answer", pasv(closed.port()), "--answer-after", QString::number(skip)}; }, true},
    };
    const auto server = [&](const Case& c, int skip) {
        return std::make_unique<tandex::testing::LocalServer>(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            served, "--user", "u:p"} + c.faults(skip));
    };
    const auto failed = [](const Shown& s, const QString& error) {
        EXPECT_EQ(s.title.toStdString(), " Compare Folders failed ");
        EXPECT_EQ(s.error.toStdString(), error.toStdString());
        EXPECT_EQ(s.rows, 0);
        EXPECT_EQ(s.differences, 0);
        EXPECT_EQ(s.detected.toStdString(), "");
        EXPECT_TRUE(s.status.contains("Compare Folders failed")) << s.status.toStdString();
        EXPECT_FALSE(s.status.contains("equal")) << s.status.toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString line;
        {
            const auto s = server(c, 0);
            ASSERT_GT(s->port(), 0);
            useServer(s->port());
            const QString l = c.serverLeft ? remote(s->port()) : left_;
            const QString r = c.serverLeft ? left_ : remote(s->port());
            const auto [batchLine, code] = batch({"tandex", "/d", l, r});
            line = batchLine;
            ASSERT_TRUE(line.startsWith("ERROR: Error ")) << line.toStdString();
            EXPECT_EQ(code, 9);
            const GuiRun run = gui({"tandex", "/d", l, r, "/gui"});
            ASSERT_TRUE(run.shown);
            failed(run.seen, line.mid(7));
            EXPECT_EQ(run.console.toStdString(), line.toStdString());
            EXPECT_EQ(run.code, 9);
        }
        // The window's own runs: the first compares, Reload then meets the
        // failing server, and so does Compare Folders after it.
        const auto s = server(c, 1);
        useServer(s->port());
        const QString l = c.serverLeft ? remote(s->port()) : left_;
        const QString r = c.serverLeft ? left_ : remote(s->port());
        ui::TF_Main& w = mainWindow();
        config::AppSettings().FCAutoClose = false;
        config::AppSettings().FCDateTime = false;
        const Shown first = windowRun([&] { w.BB_OPENFOLDERClick(nullptr); }, l, r);
        EXPECT_EQ(first.title.toStdString(), " Compare Folders completed ");
        EXPECT_EQ(first.differences, 2);
        failed(windowRun([&] { w.MenusToolbar().TB_RELOAD->trigger(); }, l, r), line.mid(7));
        failed(windowRun([&] { w.BB_OPENFOLDERClick(nullptr); }, l, r), line.mid(7));
        ui::setFolderView(nullptr);
        services_.reset();
        window_.reset();
        engine::fccTabs().InitTabSlots();
    }
}

// Cancel while a root's check waits for the server's greeting, the login
// or the first change of folder: the run ends as cancelled, with no "not
// found" and no question; the left root's connect (behind the options) as
// the right root's (at "Start").
TEST_F(FolderReadErrorsTest, CancelWhileARootConnectsEndsTheRunAsCancelled) {
    writeFile(left_ + "/a.txt", "a");
    const QString served = path("srv");
    writeFile(served + "/a.txt", "a");
    const QString log = path("commands.log");
    const auto logged = [&log](const QString& text) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
    };
    const struct Case {
        const char* name;
        QStringList flags;
        QString stalled;  // the log's line once the server holds it; empty: the greeting
    } cases[] = {
        {"greeting", {"--silent"}, ""},
        {"login", {"--stall", "PASS"}, "stalled PASS"},
        {"first change of folder", {"--stall", "CWD"}, "stalled CWD"},
    };
    for (const Case& c : cases) {
        for (const bool serverLeft : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (serverLeft ? " left" : " right"));
            QFile::remove(log);
            tandex::testing::LocalServer server(
                "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                                served, "--user", "u:p", "--log", log} + c.flags);
            ASSERT_GT(server.port(), 0);
            useServer(server.port());
            // Long waits: only the cancel can end them in time.
            QStringList profile = config::AppSettings().FTPProfile[0].split(';');
            profile[11] = profile[12] = "120";
            config::AppSettings().FTPProfile[0] = profile.join(';');
            const QString l = serverLeft ? remote(server.port()) : left_;
            const QString r = serverLeft ? left_ : remote(server.port());
            ui::TF_Main& w = mainWindow();
            TCmpFolder& f = *services_->CmpFolder();
            messages_.clear();
            // The check under way: the left root's behind the options, the
            // right root's inside "Start".
            bool checking = false, cancelled = false;
            int turns = 0;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (cancelled || !f.isVisible() || ProgramRunContext().Compare().RunState != rsOptions) return;
                const bool walked = f.LeftRoot() == tandex::access::FZNormalizedFolder(l);
                if (!checking && !serverLeft && walked && f.fbOk->Enabled()) {
                    checking = true;
                    QMetaObject::invokeMethod(&f, [&f] { f.fbOk->OnClick(f.fbOk); }, Qt::QueuedConnection);
                    return;
                }
                if (serverLeft) checking = f.ConnectBusy() && walked;
                if (!checking || !(c.stalled.isEmpty() ? ++turns > 3 : logged(c.stalled))) return;
                cancelled = true;
                f.fbCancel->OnClick(f.fbCancel);
            });
            poll.start(5);
            QTimer::singleShot(0, &f, [&] {
                for (auto [box, text] : {std::pair{f.CB_Folder1, l}, std::pair{f.CB_Folder2, r}}) {
                    box->lineEdit()->selectAll();
                    QTest::keyClicks(box->lineEdit(), text);
                }
            });
            w.BB_OPENFOLDERClick(nullptr);
            poll.stop();
            EXPECT_TRUE(cancelled);
            EXPECT_FALSE(f.isVisible());
            for (const auto& m : messages_.messages()) ADD_FAILURE() << m.text.toStdString();
            EXPECT_EQ(f.LastResult().ErrorCode, 0);
            EXPECT_FALSE(f.LastResult().Completed);
            ui::setFolderView(nullptr);
            services_.reset();
            window_.reset();
        }
    }
}

// Two trees deeper than PATH_MAX: the script's run and the window's runs
// (begun with the program, Reload) read both sides to their ends and find
// the same differences, none of them a folder or file that is there.
TEST_F(FolderReadErrorsTest, TreesDeeperThanPathMaxAreReadToTheirEndsOnBothSides) {
    // 40 levels of 120-byte names: about 4,900 bytes below the roots.
    QString below;
    for (int level = 0; level < 40; ++level) below += "/" + QString(119, QChar('a' + level % 26)) + QString::number(level % 10);
    ASSERT_GT(below.size(), PATH_MAX);
    // Made a level at a time, each below the one before: no call takes a
    // path that long.
    const auto make = [](const QString& root, const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(root);
        int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        const QStringList parts = rel.split('/', Qt::SkipEmptyParts);
        for (int i = 0; i + 1 < parts.size(); ++i) {
            const QByteArray name = QFile::encodeName(parts[i]);
            ::mkdirat(dir, name.constData(), 0755);
            const int below = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(dir);
            ASSERT_GE(below, 0);
            dir = below;
        }
        const int fd = ::openat(dir, QFile::encodeName(parts.back()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::close(dir);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    for (const QString& root : {left_, right_}) {
        make(root, below + "/same.txt", "same");
        make(root, below + "/diff.txt", root == left_ ? "left" : "right!");
    }
    make(right_, below + "/new.txt", "only right");
    make(right_, below + "/extra/deeper.txt", "only right too");

    const auto [line, code] = batch({"tandex", "/d", left_, right_, "/cs", "/it"});
    EXPECT_EQ(line.toStdString(), "Folders are NOT equal: 3 different files!");
    EXPECT_EQ(code, 1);
    const GuiRun run = gui({"tandex", "/d", left_, right_, "/cs", "/it", "/gui"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.seen.differences, 3);
    EXPECT_TRUE(run.console.isEmpty()) << run.console.toStdString();
    // Reload compares the pair shown again.
    ui::TF_Main& w = mainWindow();
    auto& s = config::AppSettings();
    s.FCSubDir = true;
    s.FCDateTime = false;
    s.FCAutoClose = false;
    const Shown first = windowRun([&] { w.BB_OPENFOLDERClick(nullptr); }, left_, right_);
    const Shown reloaded = windowRun([&] { w.MenusToolbar().TB_RELOAD->trigger(); }, left_, right_);
    for (const Shown& s : {first, reloaded}) {
        EXPECT_EQ(s.error.toStdString(), "");
        EXPECT_EQ(s.differences, 3);
    }
    // The right side holds everything the left does: nothing on it is
    // shown missing.
    const engine::PaneStores& stores = w.Document();
    EXPECT_GT(stores.FolderEntryCount, 40);
    for (int i = 0; i < stores.FolderEntryCount; ++i) {
        const engine::TFolderEntry* e = stores.FolderEntries[2][i];
        EXPECT_TRUE(e->Status != 2 && e->Status != 3) << e->Path.left(40).toStdString() << " " << int(e->Status);
    }
    // The temporary folder's own removal goes by whole paths.
    EXPECT_EQ(QProcess::execute("rm", {"-rf", left_, right_}), 0);
}

}  // namespace
