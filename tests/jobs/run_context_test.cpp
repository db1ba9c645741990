// A folder job on a context of its own: its settings, state, logs and
// services are the context's, and nothing of the program's is read or
// touched, so that a run may go on beside the window's on the same code.

#include "jobs/own_run_context.h"

#include "access/file_times.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "jobs/folder_job.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tandex::jobs;

namespace config = tandex::config;

namespace {

void writeFile(const QString& path, const QByteArray& content, qint64 mtime) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(content);
    f.close();
    const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// The program's objects as a window left them, to be found unchanged.
struct ProgramMarks {
    int errorCode, runState, walkFiles;
    bool operator==(const ProgramMarks&) const = default;
    static ProgramMarks Now() {
        return {ProgramRunContext().Compare().FCErrorCode, ProgramRunContext().Compare().RunState.load(),
                ProgramRunContext().Walk().PreScanFiles.load()};
    }
};

}  // namespace

// The job compares under its context's settings (the time tolerance and
// the content option among them) and counts into its context's state; the
// program's state, settings and process-wide tolerance stay as they were.
TEST(RunContext, AJobOnItsOwnContextComparesWithoutTheProgramsObjects) {
    static int argc = 1;
    static char name[] = "run_context_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    config::TPrgDirSources sources;
    sources.executablePath = dir.filePath("bin/tandex");
    sources.configHome = dir.filePath("cfg");
    config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
    const QString left = dir.filePath("L/"), right = dir.filePath("R/");
    // Same size and time, other content; and equal content five seconds
    // apart.
    writeFile(left + "content.txt", "abcd", 1'600'000'000);
    writeFile(right + "content.txt", "abce", 1'600'000'000);
    writeFile(left + "sub/late.txt", "same", 1'600'000'000);
    writeFile(right + "sub/late.txt", "same", 1'600'000'005);

    ProgramRunContext().Compare().FCErrorCode = 77;
    ProgramRunContext().Compare().RunState = rsOptions;
    const ProgramMarks before = ProgramMarks::Now();
    config::AppSettings().FCIgnTimeDif = 2;
    config::AppSettings().FCContent = cmNone;
    tandex::access::FZSetTimeTolerance(2, 1);

    struct Case {
        int tolerance;
        int content;
        int differences;
    };
    for (const Case& c : {Case{10, cmNone, 0}, Case{10, cmWhole, 1}, Case{0, cmNone, 1}, Case{0, cmWhole, 2}}) {
        SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance << " content " << c.content);
        config::TAppSettings settings = config::AppSettings();
        settings.FCIgnTimeDif = c.tolerance;
        settings.FCIgnDST = 0;
        TOwnRunContext context(settings);
        TFolderJob job(nullptr, context);
        TFolderJobInput input;
        input.Left = left;
        input.Right = right;
        input.Options.Content = c.content;
        const TFolderJobResult result = job.Run(input);
        EXPECT_TRUE(result.Completed);
        EXPECT_EQ(result.ErrorCode, 0);
        EXPECT_EQ(result.Differences, c.differences);
        EXPECT_EQ(context.Walk().PreScanFiles.load(), 2);
        EXPECT_EQ(context.Compare().RunState.load(), rsIdle);
    }
    EXPECT_EQ(ProgramMarks::Now(), before);
    EXPECT_EQ(config::AppSettings().FCIgnTimeDif, 2);
    EXPECT_EQ(config::AppSettings().FCContent, cmNone);
    EXPECT_EQ(tandex::access::FZTimeTolerance().Ticks, tandex::access::FZTimeTolerance(2, 1).Ticks);
    ProgramRunContext().Compare().FCErrorCode = 0;
    ProgramRunContext().Compare().RunState = rsIdle;
    config::SetPrgDir(nullptr);
}
