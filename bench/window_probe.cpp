// Preloaded into the program by "window-bench --folders --whole": takes the
// moments a user sees on the way from the program's start to the folder
// view of a "/d ... /gui" run, writes them to the file named by
// WINDOW_BENCH_PROBE_OUT and ends the program once the folder view has
// been painted. It links QtCore alone and knows the windows by their
// object names and captions, so it times any build of the program.
//
// The line written, in nanoseconds of CLOCK_MONOTONIC:
//   first_window=N options=N run=N completed=N painted=N ok=0|1
//
// With WINDOW_BENCH_PROBE_MODE=start ("window-bench --start") it times any
// Qt program's first window instead and ends it once that is painted;
// with WINDOW_BENCH_PROBE_MODE=pair, the program's window once the row
// area has painted with both file names shown (a "/f ... /gui" run):
//   mapped=N painted=N
// first_window: the first window on the screen (exposed); options: the
// folder window on the screen; run: its run begins (its caption becomes
// "Tandex"); completed: its caption reads " Compare Folders completed "
// (ok=1) or " Compare Folders canceled " (ok=0); painted: the main
// window's paint after that has ended.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

qint64 nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool named(const QObject* o, const char* name) { return o->objectName() == QLatin1String(name); }

// The main window's widgets, and the window that shows it on the screen.
bool ofMainWindow(const QObject* o) {
    for (; o; o = o->parent())
        if (named(o, "F_Main") || named(o, "F_MainWindow")) return true;
    return false;
}

// Both file names shown and the pair's load ended: a load names the files
// before it has read and compared them, and paints meanwhile. The window
// takes the edit keys away while it loads and gives them back at its end.
bool pairShown(const QObject* rowArea) {
    const QObject* main = rowArea;
    while (main && !named(main, "F_Main")) main = main->parent();
    if (!main) return false;
    for (const char* name : {"eFN1", "eFN2"}) {
        const QObject* field = main->findChild<QObject*>(QLatin1String(name));
        if (!field || field->property("text").toString().isEmpty()) return false;
    }
    const QObject* copy = main->findChild<QObject*>(QLatin1String("Copy1"));
    return copy && !copy->property("shortcut").toString().isEmpty();
}

// The first window on the screen and the end of its first paint (pair: of
// the row area's paint with the pair shown).
class StartProbe : public QObject {
public:
    explicit StartProbe(bool pair) : pair_(pair) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Expose && !mapped_) mapped_ = nowNs();
        if (e->type() == QEvent::Paint && mapped_ && !finishing_ &&
            (!pair_ || (named(o, "RowArea") && pairShown(o)))) {
            finishing_ = true;
            QTimer::singleShot(0, this, [this] { report(nowNs()); });
        }
        return false;
    }

private:
    [[noreturn]] void report(qint64 painted) {
        if (FILE* out = std::fopen(qgetenv("WINDOW_BENCH_PROBE_OUT").constData(), "w")) {
            std::fprintf(out, "mapped=%lld painted=%lld\n", mapped_, painted);
            std::fclose(out);
        }
        ::_exit(0);
    }

    const bool pair_;
    qint64 mapped_ = 0;
    bool finishing_ = false;
};

class Probe : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Expose:
            if (!firstWindow_) firstWindow_ = nowNs();
            if (!options_ && named(o, "CmpFolderWindow")) options_ = nowNs();
            break;
        case QEvent::WindowTitleChange:
            if (named(o, "CmpFolder")) {
                const QString title = o->property("windowTitle").toString();
                if (!run_ && title == QLatin1String("Tandex")) run_ = nowNs();
                if (!completed_ && title.startsWith(QLatin1String(" Compare Folders c"))) {
                    completed_ = nowNs();
                    ok_ = title == QLatin1String(" Compare Folders completed ");
                }
            }
            break;
        case QEvent::Paint:
            // The paint's end: the first turn of the loop after it.
            if (completed_ && !finishing_ && ofMainWindow(o)) {
                finishing_ = true;
                QTimer::singleShot(0, this, [this] { report(nowNs()); });
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    [[noreturn]] void report(qint64 painted) {
        if (FILE* out = std::fopen(qgetenv("WINDOW_BENCH_PROBE_OUT").constData(), "w")) {
            std::fprintf(out, "first_window=%lld options=%lld run=%lld completed=%lld painted=%lld ok=%d\n",
                         firstWindow_, options_, run_, completed_, painted, ok_ ? 1 : 0);
            std::fclose(out);
        }
        // Nothing of the window's end is timed, nor its settings saved.
        ::_exit(ok_ ? 0 : 1);
    }

    qint64 firstWindow_ = 0, options_ = 0, run_ = 0, completed_ = 0;
    bool ok_ = false, finishing_ = false;
};

void installProbe() {
    if (qEnvironmentVariableIsEmpty("WINDOW_BENCH_PROBE_OUT")) return;
    QCoreApplication* app = QCoreApplication::instance();
    const QByteArray mode = qgetenv("WINDOW_BENCH_PROBE_MODE");
    QObject* probe = mode.isEmpty() ? static_cast<QObject*>(new Probe) : new StartProbe(mode == "pair");
    probe->setParent(app);
    app->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
