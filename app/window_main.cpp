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
        // Under a limit on its memory the system may refuse the helper
        // threads that Qt's painting splits large areas among, and the
        // painting then waits for them for ever: the window paints on its
        // own thread.
        if (tandex::config::MemoryLimit() != 0) QThreadPool::globalInstance()->setMaxThreadCount(1);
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
    // The window's first text needs the system's font configuration, and
    // its start the pictures of the resource archive: both are read while
    // the application object connects to the display.
    tandex::config::TWorkerThread fontConfig;
    // The pair a "/f" command line compares in the window is loaded and
    // compared meanwhile too, and while the window is made. Before the
    // pictures' read: its settings are read and set first.
    std::shared_ptr<tandex::jobs::TPairAhead> pairAhead;
    if (!batch) {
        tandex::app::StartFontConfigRead(fontConfig);
        pairAhead = tandex::app::StartPairLoadAhead(params);
        tandex::ui::TStartImagesAhead::Start();
    }
    {
        const OpenedApplication opened(argc, argv, batch);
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
