// Timing of the main roads through the windows.
//
//   window-bench LEFT RIGHT   prints load_ms=N compare_ms=N first_paint_ms=N
//
// The window loads two files, compares them and paints the first screen:
// load_ms is the reading of both files (the load minus the comparison),
// compare_ms the text comparison with its in-line pass, first_paint_ms the
// time from the start of the load until the first paint of the rows has
// finished, offscreen.
//
//   window-bench --folders LEFT RIGHT [/cs] [/cc] [/ia] [/it] [/ol]
//                             prints rows=N ms=T
//   window-bench --folders --whole [--program TANDEX] [--no-bus] LEFT RIGHT
//                             [switches]
//                             prints total_ms=T first_window_ms=N
//                             options_ms=N run_ms=N completed_ms=N
//                             session_bus=S
//
// The main window's "Compare Folders": the folder window shows its options
// with the two folders and the switches set as "tandex /d" sets them (/cs
// subfolders, /cc whole-file content, /ia attributes ignored, /it time
// stamps ignored, /ol right-only files not looked for), its pre-scan runs,
// and "Start" is pressed as soon as it is enabled. ms is the time from
// "Start" until the window reads " Compare Folders completed ", with the
// progress view and the rate graph as the default settings show them; rows
// the folder entries of the result. The settings are a fresh folder's
// defaults. The platform is offscreen unless QT_QPA_PLATFORM names another
// (xcb, to time it on a display). With WINDOW_BENCH_PHASES set, stderr gets
// handover_ms, the time from there until the main window has taken the
// result and the folder window is closed.
//
// With --whole it times the program as a user runs it: "TANDEX /d LEFT
// RIGHT [switches] /gui" (TANDEX: the program beside this one's folder,
// ../app/tandex, unless --program names another), started as a process of
// its own with the settings of a fresh folder, until its folder view has
// been painted after the run. Each figure counts from the moment the
// process is started: first_window_ms until the first window is on the
// screen, options_ms the folder window, run_ms its run begins,
// completed_ms the run has ended, total_ms the folder view is painted. The
// moments are taken inside the program by window-probe.so (beside this
// program), which the run preloads and which ends the program then.
//
//   window-bench --start [--program TANDEX] [--rounds N] [--busy N] [--no-bus]
//                        LEFT RIGHT [LEFTDIR RIGHTDIR [/cs] [/cc] [/ia] [/it] [/ol]]
//                             prints empty_mapped_ms=N empty_painted_ms=N
//                             full_mapped_ms=N full_painted_ms=N
//                             window_mapped_ms=N window_painted_ms=N
//                             pair_mapped_ms=N pair_painted_ms=N
//                             window_vs_empty=R window_vs_full=R
//                             pair_vs_full=R
//                             [folders_mapped_ms=N folders_painted_ms=N
//                              batch_ms=N folders_vs_batch=R
//                              folders_after_window_ms=N folders_vs_larger=R
//                              folders_completed_ms=N folders_tail_ms=N]
//                             window_vs_full_range=R-R pair_vs_full_range=R-R
//                             [folders_vs_larger_range=R-R] session_bus=S
//
// The first window as a user waits for it, each figure from the moment the
// process is started, the median of N rounds (5 unless given): "empty" and
// "full" are bare-window (beside this program) with an empty main window
// and with one that holds what the program's window holds; "window" is
// TANDEX without parameters, "pair" is "TANDEX /f LEFT RIGHT /gui" until
// its rows are painted with the pair. mapped_ms counts until the first
// window is on the screen, painted_ms until its first paint has ended.
// window_vs_empty is window_mapped_ms over empty_mapped_ms, window_vs_full
// window_mapped_ms over full_mapped_ms, pair_vs_full pair_painted_ms over
// full_painted_ms. With a folder pair, "folders" is "TANDEX /d LEFTDIR
// RIGHTDIR [switches] /gui" until its folder view is painted after a
// completed run (mapped_ms its first window), "batch" the same without
// "/gui" until the process ends; folders_vs_batch is folders_painted_ms
// over batch_ms, folders_after_window_ms folders_painted_ms less
// window_painted_ms, folders_vs_larger folders_painted_ms over the larger
// of window_painted_ms and batch_ms: what the user waits for beside what
// the view cannot come before. folders_completed_ms counts until the
// window's run read as completed, folders_tail_ms is the median of each
// round's folders_painted_ms less it: the hand-over and the view's paint,
// the part of the wait that is the window's own once the run has ended. The _range figures are the lowest and the
// highest of a ratio taken in each round alone. The programs take turns,
// their order turned each round; --busy keeps N threads of this program
// spinning meanwhile (a loaded machine). The settings are a fresh
// folder's defaults, the platform as for --folders --whole. The moments
// are taken by window-probe.so, as there.
//
// Both time the programs on a session message bus, as a desktop session
// has one: the environment's, else one of their own for the whole run
// (session_bus=desktop or own). --no-bus, or no dbus-daemon, times them
// without one (session_bus=none), as on a bare X server.
//
//   window-bench --folders --typed LEFT RIGHT [/cs] [/cc] [/ia] [/it]
//                             prints rows=N run_ms=T completed_ms=T view_ms=T
//                             refresh_run_ms=T refresh_completed_ms=T
//                             refresh_view_ms=T
//
// The user's road: "Compare folders..." from the File menu, both roots
// typed into the options (the options as the switches set them), "Start"
// clicked as soon as it is enabled, "Close" once the run is over; then the
// toolbar's reload (F5) on the folder view. Each figure counts from the
// click on "Start" (refresh_: from the reload): run_ms until the run
// begins (the folder window's caption reads "Tandex"), completed_ms until
// it reads " Compare Folders completed ", view_ms until the main window's
// paint after it has ended. The platform is as for --folders.
//
//   window-bench --select-all N         prints rows=N ms=T
//
// Edit → "Select all → in left pane" on a folder view of N generated rows
// (folders of ten files each, every folder closed, as a comparison leaves
// a tree with "Expand all" off): ms is the time from the command until
// every row is open and selected, the best of three runs, offscreen.
//
//   window-bench --copy LEFT RIGHT [--overwrite]
//                             prints files=N bytes=N ms=T
//
// A copy as a user makes it in the window: the folder view of LEFT and
// RIGHT with their subfolders (compared by size and time), every file of
// the left side selected, "Copy ... to right" and Start in the copy window
// as soon as it shows, with "Overwrite existing files!" checked when
// --overwrite is given. ms is the time from the command until the copy
// window reads " Copy  completed ", with the settings a fresh folder
// has; files and bytes are those of the jobs. With WINDOW_BENCH_PHASES set,
// stderr gets list_ms (the command until the copy window waits for Start),
// run_ms (Start until completed) and gap_ms, the longest the window went
// without handling its events between Start and completed.
//
//   window-bench --delete LEFT RIGHT [--trash]
//                             prints files=N ms=T
//
// A delete as a user makes it in the window: the folder view of LEFT and
// RIGHT as for --copy, every left file selected, the delete command, and
// "Delete finally" ("Move to Trashcan" with --trash) as soon as the list
// waits. ms is the time from the command until the list reports its
// result; files are the files it listed. With WINDOW_BENCH_PHASES set,
// stderr gets list_ms (the command until the list waits) and run_ms (the
// button until the result).
//
// Exits 0 on success, else non-zero with the reason on stderr.

#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "engine/document_view.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "ui/folders/adv_copy.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/error_dlg.h"
#include "ui/folders/folder_view_services.h"
#include "ui/folders/show_del.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_services.h"
#include "ui/main/row_area.h"

using namespace tandex::jobs;

using namespace tandex;

namespace {

const char* const kUsage =
    "usage: window-bench LEFT RIGHT\n"
    "       window-bench --folders LEFT RIGHT [/cs] [/cc] [/ia] [/it] [/ol]\n"
    "       window-bench --folders --whole [--program TANDEX] [--no-bus] LEFT RIGHT [/cs] [/cc] [/ia] [/it] [/ol]\n"
    "       window-bench --folders --typed LEFT RIGHT [/cs] [/cc] [/ia] [/it]\n"
    "       window-bench --start [--program TANDEX] [--rounds N] [--busy N] [--no-bus] LEFT RIGHT\n"
    "                            [LEFTDIR RIGHTDIR [/cs] [/cc] [/ia] [/it] [/ol]]\n"
    "       window-bench --select-all N\n"
    "       window-bench --copy LEFT RIGHT [--overwrite]\n"
    "       window-bench --delete LEFT RIGHT [--trash]\n";

// Takes the time the folder window's caption says the run is over.
class CompletedWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange && !done) {
            const QString title = static_cast<QWidget*>(watched)->windowTitle();
            if (title.contains(QLatin1String("Compare Folders c"))) {
                done = true;
                completed = title == QLatin1String(" Compare Folders completed ");
                at = clock.nsecsElapsed();
            }
        }
        return false;
    }
    QElapsedTimer clock;
    bool done = false, completed = false;
    qint64 at = 0;
};

qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// This program's folder.
QString ownFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return QStringLiteral(".");
    path[n] = '\0';
    return QFileInfo(QString::fromLocal8Bit(path)).absolutePath();
}

// A settings folder of the run's own, for as long as it lives: the
// defaults, whatever the user chose.
class OwnSettings {
public:
    OwnSettings() {
        config::TPrgDirSources sources;
        sources.executablePath = home_.filePath("bin/tandex");
        sources.configHome = home_.filePath("cfg");
        sources.home = home_.path();
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
    }
    ~OwnSettings() { config::SetPrgDir(nullptr); }
    OwnSettings(const OwnSettings&) = delete;
    OwnSettings& operator=(const OwnSettings&) = delete;

private:
    QTemporaryDir home_;
};

// Runs the folder window's comparison from its options view as a user
// does: "Start" once the options are ready (onStart just before it), and
// the window closed once the run is over; returns when it is gone. Nothing
// of the driver's own turns while "Start" runs.
void runToFolderView(ui::TF_Main& window, folders::TCmpFolder& f, const CompletedWatch& watch,
                     const std::function<void()>& onStart) {
    f.CB_IncludePat->setEditText(QStringLiteral("*"));
    f.CB_ExcludePat->setEditText(QString());
    bool started = false, closed = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const auto& fc = jobs::ProgramRunContext().Compare();
        if (!started) {
            if (fc.RunState != jobs::rsOptions || !f.fbOk->isVisible() || !f.fbOk->Enabled()) return;
            started = true;
            driver.stop();
            onStart();
            f.fbOkClick();
            driver.start(1);
            return;
        }
        if (watch.done && !closed && fc.RunState == jobs::rsStopped) {
            closed = true;
            f.fbOkClick();
        }
    });
    driver.start(1);
    window.runFolderCompare(true, folders::cmNormal);
    driver.stop();
}

// A desktop session has a message bus, and Qt's accessibility asks it
// whether a reader is on as the first window is made. Where there is none
// (a bare X server), the bus library forks the whole process to look for
// one: a window that starts a folder run pays a copy-on-write fault for
// every page its threads write afterwards, which no desktop start pays.
// The programs timed here therefore run on a session bus of their own,
// the bare windows as well as the program, unless the environment names
// one or --no-bus keeps the bare X server's case. The bus ends with this
// object.
class TSessionBus {
public:
    // "desktop" (the environment's), "own", or "none" (asked for none, or
    // none could be started: the reason is on stderr).
    const char* Kind = "none";

    explicit TSessionBus(bool wanted) {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            Kind = "desktop";
            return;
        }
        if (!wanted) return;
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        QByteArray address;
        while (daemon_.waitForReadyRead(5000)) {
            address += daemon_.readAllStandardOutput();
            if (address.contains('\n')) break;
        }
        address = address.trimmed();
        if (address.isEmpty()) {
            const QByteArray said = daemon_.readAllStandardError().trimmed();
            std::fprintf(stderr, "window-bench: no session bus could be started (%s): timing without one\n",
                         said.isEmpty() ? qPrintable(daemon_.errorString()) : said.constData());
            stop();
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        Kind = "own";
    }
    ~TSessionBus() {
        if (std::strcmp(Kind, "own") == 0) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        stop();
    }
    TSessionBus(const TSessionBus&) = delete;
    TSessionBus& operator=(const TSessionBus&) = delete;

private:
    void stop() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    QProcess daemon_;
};

// Runs args with window-probe.so preloaded, writing to out, with a settings
// folder of its own (cfg) and the probe's mode when one is given; start is
// the moment of the spawn, status how the program ended. False with the
// reason on stderr when it could not be started.
bool runProbed(std::vector<std::string> args, const QString& probe, const QString& cfg, const QString& out,
               const char* mode, qint64& start, int& status) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
        env.push_back(entry);
    }
    // No probe: a program that ends by itself (a batch run), timed to its
    // end with nothing preloaded.
    if (!probe.isEmpty()) env.push_back("LD_PRELOAD=" + QFile::encodeName(probe).toStdString());
    env.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(cfg).toStdString());
    env.push_back("WINDOW_BENCH_PROBE_OUT=" + QFile::encodeName(out).toStdString());
    if (mode) env.push_back(std::string("WINDOW_BENCH_PROBE_MODE=") + mode);
    // A platform named in the environment (xcb on a display) is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> argp, envp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // What the program writes is not this one's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    start = monotonicNs();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::fprintf(stderr, "window-bench: cannot start %s: %s\n", argp[0], std::strerror(failed));
        return false;
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

int wholeRun(const QStringList& arguments) {
    QString program = ownFolder() + QStringLiteral("/../app/tandex");
    QStringList rest;
    bool noBus = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--program") && i + 1 < arguments.size())
            program = arguments[++i];
        else if (arguments[i] == QLatin1String("--no-bus"))
            noBus = true;
        else
            rest << arguments[i];
    }
    QStringList roots, switches;
    static const QStringList known = {"/cs", "/cc", "/ia", "/it", "/ol"};
    for (const QString& a : rest) (known.contains(a.toLower()) ? switches : roots) << a;
    if (roots.size() != 2) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const QString probe = ownFolder() + QStringLiteral("/window-probe.so");
    if (!QFileInfo(program).isExecutable() || !QFileInfo(probe).exists()) {
        std::fprintf(stderr, "window-bench: no %s or no %s\n", qPrintable(program), qPrintable(probe));
        return 2;
    }
    // A settings folder of its own: the defaults, whatever the user chose.
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("probe.txt"));

    const TSessionBus bus(!noBus);
    std::vector<std::string> args{QFile::encodeName(program).toStdString(), "/d"};
    for (const QString& root : roots) args.push_back(QFile::encodeName(QFileInfo(root).absoluteFilePath()).toStdString());
    for (const QString& s : switches) args.push_back(s.toStdString());
    args.emplace_back("/gui");
    qint64 start = 0;
    int status = 0;
    if (!runProbed(args, probe, home.filePath(QStringLiteral("cfg")), out, nullptr, start, status)) return 1;
    QFile report(out);
    if (!report.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "window-bench: the program ended (status %d) before its folder view was painted\n",
                     status);
        return 1;
    }
    qint64 firstWindow = 0, options = 0, run = 0, completed = 0, painted = 0;
    int ok = 0;
    if (std::sscanf(report.readAll().constData(),
                    "first_window=%lld options=%lld run=%lld completed=%lld painted=%lld ok=%d", &firstWindow,
                    &options, &run, &completed, &painted, &ok) != 6 ||
        !ok) {
        std::fprintf(stderr, "window-bench: the folder comparison did not complete\n");
        return 1;
    }
    const auto ms = [start](qint64 at) { return at > 0 ? (at - start) / 1000000 : -1; };
    std::printf("total_ms=%lld first_window_ms=%lld options_ms=%lld run_ms=%lld completed_ms=%lld session_bus=%s\n",
                ms(painted), ms(firstWindow), ms(options), ms(run), ms(completed), bus.Kind);
    return 0;
}

// One run of a program with window-probe.so in the given mode: the moments
// its first window was on the screen and painted, from the spawn; false
// with the reason on stderr when it ended without them.
bool timedStart(std::vector<std::string> args, const char* mode, const QString& home, qint64& mapped,
                qint64& painted) {
    const QString out = home + QStringLiteral("/probe.txt");
    QFile::remove(out);
    qint64 start = 0;
    int status = 0;
    if (!runProbed(std::move(args), ownFolder() + QStringLiteral("/window-probe.so"), home + QStringLiteral("/cfg"), out,
                   mode, start, status))
        return false;
    QFile report(out);
    qint64 m = 0, p = 0;
    if (!report.open(QIODevice::ReadOnly) ||
        std::sscanf(report.readAll().constData(), "mapped=%lld painted=%lld", &m, &p) != 2 || !m || !p) {
        std::fprintf(stderr, "window-bench: %s ended (status %d) before its window was painted\n", args[0].c_str(),
                     status);
        return false;
    }
    mapped = m - start;
    painted = p - start;
    return true;
}

// One "/d ... /gui" run with window-probe.so: the moments its first window
// was on the screen, its run completed and its folder view painted after
// that, from the spawn.
bool timedFolderView(std::vector<std::string> args, const QString& home, qint64& mapped, qint64& ended,
                     qint64& painted) {
    const QString out = home + QStringLiteral("/probe.txt");
    QFile::remove(out);
    qint64 start = 0;
    int status = 0;
    if (!runProbed(std::move(args), ownFolder() + QStringLiteral("/window-probe.so"), home + QStringLiteral("/cfg"), out,
                   nullptr, start, status))
        return false;
    QFile report(out);
    qint64 first = 0, options = 0, run = 0, completed = 0, p = 0;
    int ok = 0;
    if (!report.open(QIODevice::ReadOnly) ||
        std::sscanf(report.readAll().constData(),
                    "first_window=%lld options=%lld run=%lld completed=%lld painted=%lld ok=%d", &first, &options,
                    &run, &completed, &p, &ok) != 6 ||
        !ok || !first || !p) {
        std::fprintf(stderr, "window-bench: the folder run ended (status %d) without a completed, painted view\n",
                     status);
        return false;
    }
    mapped = first - start;
    ended = completed - start;
    painted = p - start;
    return true;
}

// One batch run, from the spawn to its end; its exit code says equal (0)
// or different (1), anything else is a failure.
bool timedBatch(std::vector<std::string> args, const QString& home, qint64& ended) {
    qint64 start = 0;
    int status = 0;
    if (!runProbed(std::move(args), QString(), home + QStringLiteral("/cfg"), home + QStringLiteral("/probe.txt"),
                   nullptr, start, status))
        return false;
    ended = monotonicNs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "window-bench: the batch run failed (status %d)\n", status);
        return false;
    }
    return true;
}

qint64 medianMs(std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    return ns.empty() ? -1 : ns[ns.size() / 2] / 1000000;
}

int startRows(const QStringList& arguments) {
    QString program = ownFolder() + QStringLiteral("/../app/tandex");
    int rounds = 5, busy = 0;
    bool noBus = false;
    QStringList files, switches;
    static const QStringList known = {"/cs", "/cc", "/ia", "/it", "/ol"};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--program") && i + 1 < arguments.size())
            program = arguments[++i];
        else if (arguments[i] == QLatin1String("--rounds") && i + 1 < arguments.size())
            rounds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--busy") && i + 1 < arguments.size())
            busy = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--no-bus"))
            noBus = true;
        else if (known.contains(arguments[i].toLower()))
            switches << arguments[i];
        else
            files << arguments[i];
    }
    const QString bare = ownFolder() + QStringLiteral("/bare-window");
    if ((files.size() != 2 && files.size() != 4) || rounds < 1 || busy < 0) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (!QFileInfo(program).isExecutable() || !QFileInfo(bare).isExecutable() ||
        !QFileInfo(ownFolder() + QStringLiteral("/window-probe.so")).exists()) {
        std::fprintf(stderr, "window-bench: no %s, bare-window or window-probe.so\n", qPrintable(program));
        return 2;
    }
    const std::string tandex = QFile::encodeName(program).toStdString();
    const std::string bareWindow = QFile::encodeName(bare).toStdString();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* mode;
        std::vector<qint64> mapped, painted;
    };
    std::vector<Row> rows = {
        {"empty", {bareWindow, "--empty"}, "start", {}, {}},
        {"full", {bareWindow, "--full"}, "start", {}, {}},
        {"window", {tandex}, "start", {}, {}},
        {"pair",
         {tandex, "/f", QFile::encodeName(QFileInfo(files[0]).absoluteFilePath()).toStdString(),
          QFile::encodeName(QFileInfo(files[1]).absoluteFilePath()).toStdString(), "/gui"},
         "pair",
         {},
         {}},
    };
    // A folder pair: its "/d ... /gui" run until its folder view is painted
    // ("folders", first window and view), and the same run without the
    // window ("batch", until it ends), in the same rounds.
    const auto absolute = [](const QString& path) {
        return QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    };
    const bool folders = files.size() == 4;
    std::vector<std::string> folderRun;
    if (folders) {
        folderRun = {tandex, "/d", absolute(files[2]), absolute(files[3])};
        for (const QString& sw : switches) folderRun.push_back(sw.toStdString());
        std::vector<std::string> window = folderRun;
        window.emplace_back("/gui");
        rows.push_back({"folders", window, "", {}, {}});
        rows.push_back({"batch", folderRun, nullptr, {}, {}});
    }
    const TSessionBus bus(!noBus);
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < busy; ++i)
        spinners.emplace_back([&stop] {
            volatile unsigned long n = 0;
            while (!stop.load(std::memory_order_relaxed)) n = n + 1;
        });
    QTemporaryDir home;
    bool ok = true;
    // The folders row's moments its run completed, a round each.
    std::vector<qint64> runEnded;
    for (int round = 0; round < rounds && ok; ++round) {
        for (size_t k = 0; k < rows.size() && ok; ++k) {
            Row& row = rows[(k + size_t(round)) % rows.size()];
            qint64 mapped = 0, painted = 0, ended = 0;
            if (!row.mode) {
                ok = timedBatch(row.args, home.path(), painted);
            } else if (!*row.mode) {
                ok = timedFolderView(row.args, home.path(), mapped, ended, painted);
                runEnded.push_back(ended);
            } else {
                ok = timedStart(row.args, row.mode, home.path(), mapped, painted);
            }
            row.mapped.push_back(mapped);
            row.painted.push_back(painted);
        }
    }
    stop = true;
    for (std::thread& t : spinners) t.join();
    if (!ok) return 1;
    for (size_t k = 0; k < 4; ++k)
        std::printf("%s_mapped_ms=%lld %s_painted_ms=%lld ", rows[k].name, medianMs(rows[k].mapped), rows[k].name,
                    medianMs(rows[k].painted));
    const auto ratio = [](qint64 a, qint64 b) { return b > 0 ? double(a) / double(b) : 0.0; };
    std::printf("window_vs_empty=%.2f window_vs_full=%.2f pair_vs_full=%.2f",
                ratio(medianMs(rows[2].mapped), medianMs(rows[0].mapped)),
                ratio(medianMs(rows[2].mapped), medianMs(rows[1].mapped)),
                ratio(medianMs(rows[3].painted), medianMs(rows[1].painted)));
    if (folders) {
        const qint64 view = medianMs(rows[4].painted), batch = medianMs(rows[5].painted);
        std::printf(" folders_mapped_ms=%lld folders_painted_ms=%lld batch_ms=%lld folders_vs_batch=%.2f"
                    " folders_after_window_ms=%lld folders_vs_larger=%.2f",
                    medianMs(rows[4].mapped), view, batch, ratio(view, batch), view - medianMs(rows[2].painted),
                    ratio(view, std::max(medianMs(rows[2].painted), batch)));
        std::vector<qint64> tails;
        for (size_t i = 0; i < runEnded.size(); ++i) tails.push_back(rows[4].painted[i] - runEnded[i]);
        std::printf(" folders_completed_ms=%lld folders_tail_ms=%lld", medianMs(runEnded), medianMs(tails));
    }
    // Each round's own ratios: how far the machine's load moves them.
    const auto range = [&](const char* name, const auto& of) {
        double low = 0, high = 0;
        for (int round = 0; round < rounds; ++round) {
            const double r = of(size_t(round));
            if (round == 0 || r < low) low = r;
            if (round == 0 || r > high) high = r;
        }
        std::printf(" %s_range=%.2f-%.2f", name, low, high);
    };
    range("window_vs_full", [&](size_t i) { return ratio(rows[2].mapped[i], rows[1].mapped[i]); });
    range("pair_vs_full", [&](size_t i) { return ratio(rows[3].painted[i], rows[1].painted[i]); });
    if (folders)
        range("folders_vs_larger", [&](size_t i) {
            return ratio(rows[4].painted[i], std::max(rows[2].painted[i], rows[5].painted[i]));
        });
    std::printf(" session_bus=%s\n", bus.Kind);
    return 0;
}

// The folder runs' two roots and switches, from argv[first] on; false
// (with the usage written) unless there are exactly two roots. "/ol" is a
// switch only where leftOnly may take it.
struct TFolderSwitches {
    bool subfolders = false, content = false, ignoreAttributes = false, ignoreTimes = false, leftOnly = false;
    QStringList roots;
};

bool folderSwitches(int argc, char** argv, int first, bool leftOnly, TFolderSwitches& out) {
    for (int i = first; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString lower = a.toLower();
        if (lower == "/cs")
            out.subfolders = true;
        else if (lower == "/cc")
            out.content = true;
        else if (lower == "/ia")
            out.ignoreAttributes = true;
        else if (lower == "/it")
            out.ignoreTimes = true;
        else if (leftOnly && lower == "/ol")
            out.leftOnly = true;
        else
            out.roots << a;
    }
    if (out.roots.size() != 2 || out.roots[0].isEmpty() || out.roots[1].isEmpty()) {
        std::fprintf(stderr, "%s", kUsage);
        return false;
    }
    for (QString& root : out.roots) root = QFileInfo(root).absoluteFilePath();
    return true;
}

int compareFolders(int argc, char** argv) {
    TFolderSwitches sw;
    if (!folderSwitches(argc, argv, 2, true, sw)) return 2;
    const auto& [subfolders, content, ignoreAttributes, ignoreTimes, leftOnly, roots] = sw;

    // A platform named in the environment (xcb on a display) is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const OwnSettings settings;

    // The window program's services, as it installs them.
    ui::QtEventPump pump;
    config::setEventPump(&pump);
    folders::TF_ErrorDlg errorDialog;
    jobs::InstallProgramErrors(&errorDialog);

    int result = 0;
    {
        ui::TF_Main window;
        folders::TFolderViewServices services(&window);
        ui::setFolderView(&services);
        window.resize(1200, 800);
        window.show();
        window.firePendingJobs();
        QApplication::processEvents();

        auto& s = config::AppSettings();
        s.FCFoldersL[0] = roots[0];
        s.FCFoldersR[0] = roots[1];
        s.FCUseFPL = false;
        folders::TCmpFolder& f = *services.CmpFolder();
        // The user's choices in the options view, as "tandex /d" makes them.
        f.CB_UseFPL->setChecked(false);
        f.CB_SubFolder->setChecked(subfolders);
        f.TB_FCC->setValue(content ? jobs::cmWhole : jobs::cmNone);
        f.SetAttrBoxes(ignoreAttributes ? 0 : 7);
        f.CB_ChkDate->setChecked(!ignoreTimes);
        f.CB_Folder1Only->setChecked(leftOnly);

        CompletedWatch watch;
        f.installEventFilter(&watch);
        runToFolderView(window, f, watch, [&] { watch.clock.start(); });
        const qint64 back = watch.clock.isValid() ? watch.clock.nsecsElapsed() : 0;
        if (!watch.done || !watch.completed) {
            std::fprintf(stderr, "window-bench: the folder comparison did not complete (%s)\n",
                         qPrintable(f.windowTitle()));
            result = 1;
        } else {
            std::printf("rows=%d ms=%lld\n", window.PairLoad().Document().FolderEntryCount, watch.at / 1000000);
            if (qEnvironmentVariableIsSet("WINDOW_BENCH_PHASES"))
                std::fprintf(stderr, "handover_ms=%lld\n", (back - watch.at) / 1000000);
        }
        ui::setFolderView(nullptr);
    }
    jobs::InstallProgramErrors(nullptr);
    config::setEventPump(nullptr);
    return result;
}

// The user's road to a folder view, in the window: "Compare folders..."
// from the File menu, both roots typed into the options, "Start" clicked
// as soon as it is enabled, then "Close"; then F5 on the folder view. The
// moments, from the click on "Start" (and from F5): run_ms the run begins
// (the folder window's caption reads "Tandex"), completed_ms its caption
// reads " Compare Folders completed ", view_ms the main window's paint
// after it has ended.
struct TypedMoments {
    qint64 run = 0, completed = 0, view = 0;
    bool ok = false;
};

class TypedWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!clock.isValid()) return false;
        if (event->type() == QEvent::WindowTitleChange && watched->objectName() == QLatin1String("CmpFolder")) {
            const QString title = static_cast<QWidget*>(watched)->windowTitle();
            if (!at.run && title == QLatin1String("Tandex")) at.run = clock.nsecsElapsed();
            if (!at.completed && title.startsWith(QLatin1String(" Compare Folders c"))) {
                at.completed = clock.nsecsElapsed();
                at.ok = title == QLatin1String(" Compare Folders completed ");
            }
        } else if (event->type() == QEvent::Paint && at.completed && !at.view) {
            for (QObject* o = watched; o; o = o->parent())
                if (o == main) {
                    // The paint's end: the first turn of the loop after it.
                    QTimer::singleShot(0, this, [this] {
                        if (!at.view) at.view = clock.nsecsElapsed();
                    });
                    break;
                }
        }
        return false;
    }
    void Reset() {
        clock.invalidate();
        at = TypedMoments{};
    }
    QObject* main = nullptr;
    QElapsedTimer clock;
    TypedMoments at;
};

void typeInto(QWidget* edit, const QString& text) {
    edit->setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

void clickOn(QWidget* button) {
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

int typedRun(int argc, char** argv) {
    TFolderSwitches sw;
    if (!folderSwitches(argc, argv, 3, false, sw)) return 2;
    const auto& [subfolders, content, ignoreAttributes, ignoreTimes, leftOnly, roots] = sw;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const OwnSettings settings;
    ui::QtEventPump pump;
    config::setEventPump(&pump);
    folders::TF_ErrorDlg errorDialog;
    jobs::InstallProgramErrors(&errorDialog);

    int result = 0;
    {
        ui::TF_Main window;
        folders::TFolderViewServices services(&window);
        ui::setFolderView(&services);
        window.resize(1200, 800);
        window.show();
        window.firePendingJobs();
        QApplication::processEvents();
        auto& s = config::AppSettings();
        s.FCUseFPL = false;
        // The options as "tandex /d" sets them by its switches.
        s.FCSubDir = subfolders;
        s.FCContent = content ? jobs::cmWhole : jobs::cmNone;
        s.FCAttr = ignoreAttributes ? 0 : 7;
        s.FCDateTime = !ignoreTimes;
        folders::TCmpFolder& f = *services.CmpFolder();
        f.CB_UseFPL->setChecked(false);
        f.CB_SubFolder->setChecked(subfolders);
        f.TB_FCC->setValue(content ? jobs::cmWhole : jobs::cmNone);
        f.SetAttrBoxes(ignoreAttributes ? 0 : 7);
        f.CB_ChkDate->setChecked(!ignoreTimes);
        TypedWatch watch;
        watch.main = &window;
        app.installEventFilter(&watch);

        // The options: both boxes typed, "Start" clicked once enabled, and
        // "Close" once the run is over.
        enum { Typing, Waiting, Running, Done } step = Typing;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            const auto& fc = jobs::ProgramRunContext().Compare();
            switch (step) {
            case Typing:
                if (fc.RunState != jobs::rsOptions || !f.isVisible()) return;
                f.CB_Folder1->setEditText(QString());
                f.CB_Folder2->setEditText(QString());
                typeInto(f.CB_Folder1->lineEdit(), roots[0]);
                typeInto(f.CB_Folder2->lineEdit(), roots[1]);
                step = Waiting;
                return;
            case Waiting:
                if (!f.fbOk->Enabled() || !f.fbOk->isVisible()) return;
                step = Running;
                watch.clock.start();
                clickOn(f.fbOk);
                return;
            case Running:
                if (watch.at.view && fc.RunState == jobs::rsStopped) {
                    step = Done;
                    clickOn(f.fbOk);
                }
                return;
            case Done:
                return;
            }
        });
        driver.start(1);
        if (QAction* item = window.findChild<QAction*>(QStringLiteral("CompFolder1"))) item->trigger();
        driver.stop();
        const TypedMoments started = watch.at;
        // F5 on the folder view: the same comparison again.
        watch.Reset();
        QApplication::processEvents();
        bool closed = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!closed && watch.at.completed && jobs::ProgramRunContext().Compare().RunState == jobs::rsStopped) {
                closed = true;
                clickOn(f.fbOk);
            }
        });
        closer.start(1);
        watch.clock.start();
        window.TextView().TB_ReloadClick(nullptr);
        closer.stop();
        // The main window may paint the refreshed rows once the folder
        // window has gone; a view that never paints gives up after 5 s.
        QElapsedTimer waited;
        waited.start();
        while (!watch.at.view && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!started.ok || !started.view || !watch.at.ok || !watch.at.view) {
            std::fprintf(stderr, "window-bench: the folder comparison did not complete (%s)\n",
                         qPrintable(f.windowTitle()));
            result = 1;
        } else {
            const auto ms = [](qint64 ns) { return double(ns) / 1e6; };
            std::printf("rows=%d run_ms=%.1f completed_ms=%.1f view_ms=%.1f refresh_run_ms=%.1f "
                        "refresh_completed_ms=%.1f refresh_view_ms=%.1f\n",
                        window.PairLoad().Document().FolderEntryCount, ms(started.run), ms(started.completed),
                        ms(started.view), ms(watch.at.run), ms(watch.at.completed), ms(watch.at.view));
        }
        app.removeEventFilter(&watch);
        ui::setFolderView(nullptr);
    }
    jobs::InstallProgramErrors(nullptr);
    config::setEventPump(nullptr);
    return result;
}

int selectAll(int argc, char** argv) {
    const int rows = argc == 3 ? QByteArray(argv[2]).toInt() : 0;
    if (rows <= 0 || rows > engine::kRowSlots) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const OwnSettings settings;
    int result = 0;
    {
        ui::TF_Main window;
        window.resize(1200, 800);
        window.show();
        window.firePendingJobs();
        QApplication::processEvents();

        auto& st = window.PairLoad().Document();
        st.ClearFolderEntries();
        // Any time: a folder without one is a folder not found.
        const engine::TFileTime time = 129675496230000000ull;
        int index = 0;
        for (int folder = 0; index < rows; ++folder) {
            const QString name = QStringLiteral("d%1").arg(folder, 6, 10, QLatin1Char('0'));
            for (int pane = 1; pane <= 2; ++pane)
                st.SetFolderEntryFolder(0, index, 0x10, st.FolderEntries[size_t(pane)], name, time);
            ++index;
            for (int file = 0; file < 10 && index < rows; ++file, ++index)
                for (int pane = 1; pane <= 2; ++pane)
                    st.SetFolderEntryFile(index, 0x20, name + QStringLiteral("/f%1.txt").arg(file),
                                          st.FolderEntries[size_t(pane)], 100, time);
        }
        st.FolderEntryCount = rows;
        st.FolderRoots[1] = QStringLiteral("/left/");
        st.FolderRoots[2] = QStringLiteral("/right/");
        st.FolderMode = 1;
        config::AppSettings().FCTreeView = true;
        auto& f = window.PairLoad().View()->FolderRowMaps;
        f.RebuildFolderRows();
        window.Tabs().switchView(ui::vtFolder, false, false);

        QAction* item = window.findChild<QAction*>(QStringLiteral("pmInLeftPane1"));
        qint64 best = -1;
        for (int run = 0; run < 3 && item; ++run) {
            f.CloseAllFolders();
            f.ClearFolderSelection();
            window.PaneView().updateRowRange();
            QApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            item->trigger();
            const qint64 ns = clock.nsecsElapsed();
            if (best < 0 || ns < best) best = ns;
            if (f.FolderRowCount != rows || f.SelectedFolderEntryCount(false) != rows) {
                std::fprintf(stderr, "window-bench: %d of %d rows shown, %d selected\n", f.FolderRowCount, rows,
                             f.SelectedFolderEntryCount(false));
                result = 1;
                break;
            }
        }
        if (!item) {
            std::fprintf(stderr, "window-bench: the window has no \"in left pane\" item\n");
            result = 1;
        }
        if (result == 0) std::printf("rows=%d ms=%lld\n", rows, best / 1000000);
    }
    return result;
}

// The longest time between two turns of the event loop while it runs.
class LoopGap : public QObject {
public:
    void start() {
        clock_.start();
        last_ = 0;
        longest = 0;
        timer_.start(1, this);
    }
    void stop() { timer_.stop(); }
    qint64 longest = 0;

protected:
    void timerEvent(QTimerEvent*) override {
        const qint64 now = clock_.nsecsElapsed();
        longest = std::max(longest, now - last_);
        last_ = now;
    }

private:
    QBasicTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

// The roots and the one flag a folder-view command takes: LEFT RIGHT and
// FLAG in any order; false without two roots.
bool takeRoots(int argc, char** argv, const char* flag, QStringList& roots, bool& flagged) {
    flagged = false;
    for (int i = 2; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String(flag))
            flagged = true;
        else
            roots << a;
    }
    if (roots.size() != 2 || roots[0].isEmpty() || roots[1].isEmpty()) {
        std::fprintf(stderr, "%s", kUsage);
        return false;
    }
    for (QString& root : roots) root = QFileInfo(root).absoluteFilePath();
    return true;
}

// The folder view of the two roots with their subfolders, compared by size
// and time in a window with the settings of a fresh folder, then the
// command on it; the command's result, 1 when the view never came.
using FolderViewCommand = std::function<int(ui::TF_Main&, folders::TFolderViewServices&)>;
int onFolderView(int argc, char** argv, const QStringList& roots, const FolderViewCommand& command) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const OwnSettings settings;

    ui::QtEventPump pump;
    config::setEventPump(&pump);
    folders::TF_ErrorDlg errorDialog;
    jobs::InstallProgramErrors(&errorDialog);

    int result = 0;
    {
        ui::TF_Main window;
        folders::TFolderViewServices services(&window);
        ui::setFolderView(&services);
        window.resize(1200, 800);
        window.show();
        window.firePendingJobs();
        QApplication::processEvents();

        auto& s = config::AppSettings();
        s.FCFoldersL[0] = roots[0];
        s.FCFoldersR[0] = roots[1];
        s.FCUseFPL = false;
        folders::TCmpFolder& f = *services.CmpFolder();
        f.CB_UseFPL->setChecked(false);
        f.CB_SubFolder->setChecked(true);
        f.TB_FCC->setValue(jobs::cmNone);
        // The comparison is only the way to the folder view.
        CompletedWatch compared;
        f.installEventFilter(&compared);
        runToFolderView(window, f, compared, [] {});
        QApplication::processEvents();
        if (!compared.done || !compared.completed) {
            std::fprintf(stderr, "window-bench: the folder comparison did not complete (%s)\n",
                         qPrintable(f.windowTitle()));
            result = 1;
        } else {
            result = command(window, services);
        }
        ui::setFolderView(nullptr);
    }
    jobs::InstallProgramErrors(nullptr);
    config::setEventPump(nullptr);
    return result;
}

int copyFolders(int argc, char** argv) {
    QStringList roots;
    bool overwrite = false;
    if (!takeRoots(argc, argv, "--overwrite", roots, overwrite)) return 2;
    return onFolderView(argc, argv, roots, [&](ui::TF_Main& window, folders::TFolderViewServices& services) {
        int result = 0;
        folders::TAdvCopy* copy = services.AdvCopy();
        QElapsedTimer clock;
        qint64 listed = 0, finished = 0, bytes = 0;
        int files = 0;
        bool completed = false;
        LoopGap gap;
        if (copy) {
            copy->OnWait = [&] {
                const int state = copy->CopyState();
                if (state == jobs::cpSetUp && copy->fbOk->isVisible() && copy->fbOk->Enabled()) {
                    listed = clock.nsecsElapsed();
                    files = copy->JobCount();
                    bytes = copy->TotalBytes();
                    copy->CB_OverWrite->setChecked(overwrite);
                    gap.start();
                    copy->fbOkClick();
                } else if (state == jobs::cpStopped && !finished) {
                    finished = clock.nsecsElapsed();
                    gap.stop();
                    completed = copy->windowTitle().contains(QLatin1String("completed"));
                    copy->fbOkClick();
                }
            };
            window.SelectCommands().SelectLeftAllClick(window.fbLSelAll);
            clock.start();
            window.BB_COPYTOClick(nullptr);
            copy->OnWait = nullptr;
            if (!finished || !completed) {
                std::fprintf(stderr, "window-bench: the copy did not complete (%s)\n", qPrintable(copy->windowTitle()));
                result = 1;
            } else {
                std::printf("files=%d bytes=%lld ms=%lld\n", files, static_cast<long long>(bytes), finished / 1000000);
                if (qEnvironmentVariableIsSet("WINDOW_BENCH_PHASES"))
                    std::fprintf(stderr, "list_ms=%lld run_ms=%lld gap_ms=%lld\n", listed / 1000000,
                                 (finished - listed) / 1000000, gap.longest / 1000000);
            }
        }
        return result;
    });
}

int deleteFiles(int argc, char** argv) {
    QStringList roots;
    bool trash = false;
    if (!takeRoots(argc, argv, "--trash", roots, trash)) return 2;
    return onFolderView(argc, argv, roots, [&](ui::TF_Main& window, folders::TFolderViewServices& services) {
        int result = 0;
        folders::TF_ShowDel* list = services.ShowDel();
        if (list) {
            QElapsedTimer clock;
            qint64 listed = 0, finished = 0;
            int files = 0;
            bool pressed = false;
            QTimer driver;
            QObject::connect(&driver, &QTimer::timeout, [&] {
                if (list->DelState() != jobs::dsWaiting) return;
                if (!pressed) {
                    pressed = true;
                    listed = clock.nsecsElapsed();
                    files = list->M_DelFiles->blockCount();
                    list->B_YesClick(trash ? list->B_ToTrash : list->B_Yes);
                    finished = clock.nsecsElapsed();
                }
                if (list->DelState() != jobs::dsIdle) list->B_NoClick();
            });
            driver.start(1);
            window.SelectCommands().SelectLeftAllClick(window.fbLSelAll);
            clock.start();
            window.FolderView().TB_DELETEClick(nullptr);
            driver.stop();
            if (!finished) {
                std::fprintf(stderr, "window-bench: the delete list never waited for its button\n");
                result = 1;
            } else {
                std::printf("files=%d ms=%lld\n", files, finished / 1000000);
                if (qEnvironmentVariableIsSet("WINDOW_BENCH_PHASES"))
                    std::fprintf(stderr, "list_ms=%lld run_ms=%lld\n", listed / 1000000,
                                 (finished - listed) / 1000000);
            }
        }
        return result;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--folders") == 0 && qstrcmp(argv[2], "--whole") == 0) {
        QStringList arguments;
        for (int i = 3; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        return wholeRun(arguments);
    }
    if (argc >= 2 && qstrcmp(argv[1], "--start") == 0) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        return startRows(arguments);
    }
    if (argc >= 3 && qstrcmp(argv[1], "--folders") == 0 && qstrcmp(argv[2], "--typed") == 0)
        return typedRun(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--folders") == 0) return compareFolders(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--select-all") == 0) return selectAll(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--copy") == 0) return copyFolders(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--delete") == 0) return deleteFiles(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString left = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString right = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    ui::TF_Main window;
    window.resize(1200, 800);
    window.show();
    window.firePendingJobs();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    window.TextView().loadAndCompare(3, left, right);
    window.RowArea()->repaint();
    const qint64 firstPaint = clock.nsecsElapsed();

    const auto& stores = window.PairLoad().Document();
    for (int pane = 1; pane <= 2; ++pane) {
        if (stores.FileErrors[size_t(pane)] != 0) {
            std::fprintf(stderr, "window-bench: %s: %s\n", argv[pane],
                         qPrintable(window.TextView().openErrorText(pane, stores.FileErrors[size_t(pane)])));
            return 1;
        }
    }
    const auto& ticks = window.PairLoad().State;
    const qint64 compare = ticks.HashTicks + ticks.InlineTicks;
    const qint64 load = window.TextView().TotalTicks - compare;
    if (qEnvironmentVariableIsSet("WINDOW_BENCH_PHASES"))
        std::fprintf(stderr, "hash_ms=%lld inline_ms=%lld\n", ticks.HashTicks / 1000000,
                     ticks.InlineTicks / 1000000);
    std::printf("load_ms=%lld compare_ms=%lld first_paint_ms=%lld\n", load / 1000000, compare / 1000000,
                firstPaint / 1000000);
    return 0;
}
