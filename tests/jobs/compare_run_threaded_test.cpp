// The comparison consuming the pre-scan list while the pre-scan thread is
// still appending to it (built in the ThreadSanitizer tree too).

#include "jobs/folder_compare.h"

#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "engine/pane_stores.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"
#include "tests/config/qt_print.h"
#include "tests/engine/test_document.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

QStringList rowTexts(const engine::PaneStores& st) {
    QStringList out;
    for (int i = 0; i < st.FolderEntryCount; ++i) {
        const engine::TFolderEntry* l = st.FolderEntries[1][i];
        const engine::TFolderEntry* r = st.FolderEntries[2][i];
        out << (l->Empty ? "-" : l->Path) + "|" + (r->Empty ? "-" : r->Path) + "|" + QString::number(l->Status) +
                   QString::number(r->Status) + (l->Differs || r->Differs ? "*" : "");
    }
    return out;
}

void app() {
    static int argc = 1;
    static char name[] = "compare_run_threaded_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

// The run state of a content comparison about to start, nothing found yet.
TFolderCompareState& freshContentRun(engine::PaneStores& document) {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    fc.RunState = rsComparing;
    fc.ContentCompareOn = true;
    fc.FCErrorCode = 0;
    fc.PreScanReport.Clear();
    ProgramRunContext().Walk().ResetCounters();
    document.ClearFolderEntries();
    return fc;
}

TEST(CompareRunThreaded, ARunBesideALivePreScanGivesTheRowsOfARunAfterIt) {
    engine::testing::TestDocument doc;
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const config::TAppSettings saved = config::AppSettings();
    config::AppSettings().FCContent = 8;
    config::AppSettings().FCGenLog = false;
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 25; ++file) {
            for (const char* side : {"l", "r"}) {
                const QString p = dir.filePath(QString("%1/d%2/s/f%3").arg(side).arg(folder).arg(file));
                QDir().mkpath(p.left(p.lastIndexOf('/')));
                if (side[0] == 'r' && file % 7 == 3) continue;  // missing on the right
                QFile f(p);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(100 + file, side[0] == 'r' && file % 5 == 0 ? 'y' : 'x'));
            }
        }
    }

    std::vector<QStringList> outcomes;
    for (const bool live : {false, true}) {
        TFolderCompareState& fc = freshContentRun(doc.Stores);
        engine::TScanList list(false);
        TPreScanFolder scan;
        scan.Root = dir.filePath("l");
        scan.OtherRoot = dir.filePath("r");
        scan.ScanList = &list;
        // The walk pauses after every entry, so the run keeps catching up
        // with it and must wait for more.
        scan.Sleep = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
        scan.Start();
        if (live) {
            ProgramRunContext().Walk().PreScanThrottle = true;
        } else {
            scan.Join();
        }
        TCompareRun run(doc.FolderRowMaps);
        run.ScanList = &list;
        run.LeftRoot = dir.filePath("l");
        run.RightRoot = dir.filePath("r");
        run.ResetCounters();
        run.ComparePair(true);
        scan.Join();
        ProgramRunContext().Walk().PreScanThrottle = false;
        EXPECT_EQ(run.FilesCompared, 12 * 25);
        EXPECT_EQ(fc.FCErrorCode, 0);
        outcomes.push_back(rowTexts(doc.Stores));
    }
    EXPECT_EQ(outcomes[0].size(), 12 * 2 + 12 * 25);
    EXPECT_EQ(outcomes[1], outcomes[0]);
    config::AppSettings() = saved;
    ProgramRunContext().Compare().RunState = rsIdle;
}

// Tells when the run has come to the file f3.
class WatchingWindow : public TCompareWindow {
public:
    void ShowFileName(const QString& name) override {
        if (name != "f3") return;
        {
            const std::lock_guard lock(mutex_);
            sawF3_ = true;
        }
        changed_.notify_all();
    }
    bool SawF3() {
        const std::lock_guard lock(mutex_);
        return sawF3_;
    }
    void WaitForF3() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return sawF3_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool sawF3_ = false;
};

// A batch run that starts behind the walk writes its log and takes its
// result as one that starts after it: the folders the walk could not list
// come first, ahead of a file error met before the walk found them.
TEST(CompareRunThreaded, ABatchRunBesideALivePreScanLogsAndFailsAsARunAfterIt) {
    engine::testing::TestDocument doc;
    app();
    const config::TAppSettings saved = config::AppSettings();
    auto& s = config::AppSettings();
    s.FCContent = 8;
    s.FCGenLog = true;
    s.FCFldFirst = true;
    s.FCChkBoth = true;
    s.ESErrorBox = false;

    struct Outcome {
        QStringList rows, log;
        int errors = 0, errorCode = 0;
    };
    std::vector<Outcome> outcomes;
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "after the walk");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        config::TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.configHome = dir.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        for (const char* p : {"l/a/f1", "l/a/f2", "l/a/f3", "l/y/g", "l/z/h", "r/a/f1", "r/a/f2", "r/a/f3", "r/a/new",
                              "r/y/g", "r/z/h"}) {
            QDir().mkpath(dir.filePath(p).section('/', 0, -2));
            QFile f(dir.filePath(p));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("same");
        }
        TFolderCompareState& fc = freshContentRun(doc.Stores);
        ProgramRunContext().Logs().OpenLog(kCompareLog, 0, 0, 0);
        engine::TScanList list(false);
        TPreScanFolder scan;
        scan.Root = dir.filePath("l");
        scan.OtherRoot = dir.filePath("r");
        scan.ScanList = &list;
        WatchingWindow window;
        bool swapped = false, removed = false, waited = false;
        // Once the root is listed, its folder y turns into a file: the walk
        // cannot list it. Once f1 is in the list, f2 goes, before the walk
        // hands it on: its comparison fails however far the run has come.
        // A live walk goes on to y only once the run has passed f2.
        scan.Sleep = [&](int) {
            if (!swapped) {
                swapped = QFile::remove(dir.filePath("l/y/g")) && QDir().rmdir(dir.filePath("l/y"));
                QFile f(dir.filePath("l/y"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
            if (!removed && ProgramRunContext().Walk().PreScanFiles.load() == 1)
                removed = QFile::remove(dir.filePath("l/a/f2"));
            if (live && !waited && ProgramRunContext().Walk().PreScanFiles.load() == 3) {
                waited = true;
                window.WaitForF3();
            }
        };
        scan.Prepare();
        ProgramRunContext().Walk().PreScanThrottle = true;
        std::thread walk([&] { scan.Execute(); });
        if (!live) walk.join();
        TCompareRun run(doc.FolderRowMaps);
        run.ScanList = &list;
        run.LeftRoot = dir.filePath("l");
        run.RightRoot = dir.filePath("r");
        run.Window = &window;
        run.Batch = true;
        run.ResetCounters();
        run.ComparePair(true);
        if (live) walk.join();
        ProgramRunContext().Walk().PreScanThrottle = false;
        EXPECT_TRUE(swapped && removed);
        EXPECT_EQ(waited, live);
        EXPECT_TRUE(window.SawF3());

        Outcome o;
        auto& st = doc.Stores;
        for (int i = 0; i < st.FolderEntryCount; ++i) {
            const engine::TFolderEntry* l = st.FolderEntries[1][i];
            const engine::TFolderEntry* r = st.FolderEntries[2][i];
            o.rows << (l->Empty ? "-" : l->Path) + "|" + (r->Empty ? "-" : r->Path) + "|" +
                          QString::number(l->Status) + QString::number(r->Status);
        }
        o.errors = run.Errors;
        o.errorCode = fc.FCErrorCode;
        ProgramRunContext().Logs().CloseLog(kCompareLog);
        QFile f(LogFilePath(kCompareLog));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The paths differ from run to run by their temporary folder.
        o.log = QString::fromLatin1(f.readAll()).replace(dir.path(), "<dir>").split("\r\n");
        outcomes.push_back(o);
        config::SetPrgDir(nullptr);
    }
    const Outcome& after = outcomes[0];
    EXPECT_EQ(after.errors, 2);
    EXPECT_NE(after.errorCode, 0);
    // The walk's failure is the first of the run.
    const qsizetype unlisted = after.log.indexOf("    Path: <dir>/l/y/\\par");
    const qsizetype file = after.log.indexOf("    Path: <dir>/l/a/f2\\par");
    EXPECT_GE(unlisted, 0) << qPrintable(after.log.join('\n'));
    EXPECT_GT(file, unlisted);
    EXPECT_EQ(outcomes[1].rows, after.rows);
    EXPECT_EQ(outcomes[1].log, after.log);
    EXPECT_EQ(outcomes[1].errors, after.errors);
    EXPECT_EQ(outcomes[1].errorCode, after.errorCode);

    config::AppSettings() = saved;
    ProgramRunContext().Compare().RunState = rsIdle;
}

}  // namespace
