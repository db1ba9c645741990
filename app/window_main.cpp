#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QThreadPool>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <unistd.h>
#include <vector>

#include "access/access_slots.h"
#include "config/local_names.h"
#include "config/prg_dir.h"
#include "config/thread_heap.h"
#include "jobs/batch_params.h"
#include "jobs/job_seams.h"
#include "jobs/start_run.h"
#include "jobs/walk_ahead.h"
#include "ui/folders/batch_window_jobs.h"
#include "ui/folders/folder_view_services.h"
#include "ui/main/main_window.h"
#include "ui/main/print_seams.h"
#include "ui/main/start_images_ahead.h"
#include "ui/help/about_box.h"
#include "ui/help/help_wnd.h"
#include "ui/help/online_update_window.h"
#include "ui/print/print_window.h"
#include "ui/settings/command_window_services.h"
#include "start_ahead.h"
#include "start_pair_load.h"
#include "window_module.h"
#include "window_services.h"

using namespace tandex::jobs;

namespace {

// A window run on a machine without a display would end in the platform
// plugin's abort after a page of plugin messages. It ends with one line
// instead; the batch commands need no display.
const char* const kNoDisplay = "ERROR: No display to show the window on (%s); \"/f\", \"/d\" and \"/?\" work without one\n";

[[noreturn]] void endWithoutDisplay(const QByteArray& why) {
    // _exit writes nothing a stream still holds.
    std::fflush(stdout);
    std::fprintf(stderr, kNoDisplay, why.constData());
    std::fflush(stderr);
    ::_exit(9);
}

// A thread Qt asks the system for as the window starts (the display's
// event reader, the message bus's, the painting's one, see
// keepOnePaintThread), refused under a limit on tasks or memory, is never
// run, and whatever waits for it waits for ever: a black frame that never
// paints. Qt only warns of the refusal, on the thread that asked, before
// anything waits; the start ends there with the error instead.
const char* const kNoThread = "ERROR: The system refused a thread the window needs (%s)\n";
const char* const kNoThreadBatch = "ERROR: The system refused a thread the run needs (%s)\n";
bool startIsBatch = false;
QtMessageHandler unguardedHandler = nullptr;

void guardThreadStarts(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
        std::fflush(stdout);
        std::fprintf(stderr, startIsBatch ? kNoThreadBatch : kNoThread, text.toLocal8Bit().constData());
        std::fflush(stderr);
        ::_exit(9);
    }
    unguardedHandler(type, context, text);
}

// Watches the threads Qt starts while it lives.
struct ThreadStartGuard {
    explicit ThreadStartGuard(bool batch) {
        startIsBatch = batch;
        unguardedHandler = qInstallMessageHandler(guardThreadStarts);
    }
    ~ThreadStartGuard() { qInstallMessageHandler(unguardedHandler); }
    ThreadStartGuard(const ThreadStartGuard&) = delete;
    ThreadStartGuard& operator=(const ThreadStartGuard&) = delete;
};

// Qt's painting splits a large area among the threads of its global pool
// and waits until they have painted their parts. That pool always starts
// a thread of its own, however few it is allowed, and again after each
// half minute idle; one the system refuses never paints its part. Under a
// limit that may refuse it, the pool gets its one thread first thing,
// before the start's own threads take a task, kept for the program's
// life: no later paint asks the system for a thread. Under a limit on
// memory its stack is a small one, not the size every other thread takes
// ("ulimit -s"): painting a part needs a few buffers of a scan line.
void keepOnePaintThread(bool memoryLimited) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    if (memoryLimited) pool->setStackSize(1u << 20);
    pool->start([] {});
}

// Qt's messages while the application object opens the display: held back,
// replayed when it opened; when it did not, the one naming the display (or
// the first) is the reason.
struct HeldMessage {
    QtMsgType type;
    QByteArray category, text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler outerHandler = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The plugin that failed to connect names the display; a plugin
        // that is not installed is only the first guess.
        QByteArray why = heldMessages.empty() ? text.toLocal8Bit() : heldMessages.front().text;
        for (const HeldMessage& m : heldMessages) {
            if (m.text.contains("display")) {
                why = m.text;
                break;
            }
        }
        if (const qsizetype end = why.indexOf('\n'); end >= 0) why.truncate(end);
        endWithoutDisplay(why.trimmed());
    }
    heldMessages.push_back({type, QByteArray(context.category), text.toLocal8Bit()});
}

void replayHeldMessages() {
    qInstallMessageHandler(outerHandler);
    for (const HeldMessage& m : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, QString::fromLocal8Bit(m.text));
    }
    heldMessages.clear();
}

// The application object, made with the display's messages held back.
struct OpenedApplication {
    OpenedApplication(int& argc, char** argv, bool batch) {
        if (batch) {
            app.emplace(argc, argv);
        } else {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
                qEnvironmentVariableIsEmpty("DISPLAY") &&
                qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
                endWithoutDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
            outerHandler = qInstallMessageHandler(holdMessage);
            app.emplace(argc, argv);
            replayHeldMessages();
        }
    }
    std::optional<QApplication> app;
};

}  // namespace

// The window program, the module's entry: every run of the program that
// shows a window, or a job that needs one (pictures), and the window's
// batch jobs. The program has set up the signals and the console, and
// begun what it could of the command line's folder run.
extern "C" __attribute__((visibility("default"))) int tandex_window_main(int argc, char** argv,
                                                                        tandex::app::TBegunForWindow* begun) {
    // The parameters are kept before the application object takes away the
    // ones it understands, and they decide whether a window is needed at all.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << tandex::config::LocalNameToText(argv[i]);
    tandex::folders::TWindowBatchRunner runner;
    // The command line's folder run is the runner's: it hands what was begun
    // for it to the folder window that runs it.
    if (begun) runner.TakeBegun(std::move(begun->Run), std::move(begun->Walk));
    tandex::jobs::TBatchParams& params = runner.Params();
    tandex::jobs::setCommandLine(&params);
    const bool batch = tandex::jobs::DecideBatchMode(arguments);
    // A batch run needs no display.
    if (batch) qputenv("QT_QPA_PLATFORM", "offscreen");

    int exitCode = 0;
    std::optional<ThreadStartGuard> threadStarts(std::in_place, batch);
    const bool tasksTight = tandex::config::TaskLimitTight();
    const bool memoryLimited = tandex::config::MemoryLimit() != 0;
    if (tasksTight || memoryLimited) keepOnePaintThread(memoryLimited);
    // The window's first text needs the system's font configuration, and
    // its start the pictures of the resource archive: both are read while
    // the application object connects to the display.
    tandex::config::TWorkerThread fontConfig;
    // The pair a "/f" command line compares in the window is loaded and
    // compared meanwhile too, and while the window is made. Before the
    // pictures' read: its settings are read and set first.
    std::shared_ptr<tandex::jobs::TPairAhead> pairAhead;
    // Under a tight limit on tasks Qt's own threads come first: these
    // would take the tasks the display's reader needs, and the window
    // does their work itself.
    if (!batch && !tasksTight) {
        tandex::app::StartFontConfigRead(fontConfig);
        pairAhead = tandex::app::StartPairLoadAhead(params);
        tandex::ui::TStartImagesAhead::Start();
    }
    {
        const OpenedApplication opened(argc, argv, batch);
        // The accessibility bridge starts the message bus's thread at the
        // first text a widget is given: under a tight limit it is made now,
        // before the window's own threads take the tasks left.
        if (tasksTight) (void)QAccessible::isActive();
        fontConfig.Join();
        // Joined before the window, whose settings go through the same
        // access layer, reads anything.
        tandex::ui::TStartImagesAhead::Join();
        tandex::app::WindowServices services(batch);
        tandex::ui::TF_Main window(services.StatusWin());
        window.PairLoad().TakePairAhead(std::move(pairAhead));
        // Once the settings name the temporary folder: what a killed earlier
        // run left there goes before this run spills anything of its own.
        tandex::access::FZRemoveStaleTempFiles();
        tandex::help::THelpWindowServices help(&window);
        tandex::ui::setHelp(&help);
        tandex::folders::TFolderViewServices folders(&window);
        tandex::ui::setFolderView(&folders);
        tandex::help::TUpdateServices update(&window);
        tandex::ui::setUpdater(&update);
        tandex::print::TReportServices report;
        tandex::ui::setReport(&report);
        // The settings subsystem answers its own windows and hands the
        // about box on.
        tandex::help::TAboutServices about(&window);
        tandex::settings::TCommandWindowServices commandWindows(&about);
        tandex::ui::setCommandWindows(&commandWindows);
        if (!batch) window.show();
        // Made and shown, the window has the threads of Qt's it waits on.
        threadStarts.reset();
        exitCode = QApplication::exec();
        // A window that closed itself has saved the settings and closed the
        // help window; only a quit that bypassed it leaves that to here. A
        // batch run leaves the settings file as it was: its switches change
        // settings for this run only.
        if (!batch && !window.FormClosed()) {
            help.CloseHelp();
            window.SaveSettings();
        }
        tandex::ui::setHelp(nullptr);
        tandex::ui::setFolderView(nullptr);
        tandex::ui::setUpdater(nullptr);
        tandex::ui::setReport(nullptr);
        tandex::ui::setCommandWindows(nullptr);
        // Only the command-line comparison sets the exit code, in a window
        // run for when the window is closed.
        exitCode = params.ExitCode();
    }
    tandex::jobs::setCommandLine(nullptr);
    return exitCode;
}
