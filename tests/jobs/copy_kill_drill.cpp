// Copies files with the copy engine and kills itself without warning once
// the writer has counted a given number of bytes, at the n-th step of a
// replace that keeps a series of backups beside the file, (temp) once a
// replace without backups gave its new file a temporary name, or
// (renamed:N) once the n-th replaced file took its name, so a test can look
// at what a crash at that moment leaves behind. NAMES are separated by
// commas.
//
//   copy_kill_drill SRCFOLDER NAMES DSTFOLDER CONFIGDIR KILL-AT-BYTES|step:N|temp|renamed:N
//
// Exits 3 when the copy ended before the count was reached.

#include "jobs/copy_engine.h"

#include "access/local_files.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>

using namespace tandex::jobs;

using namespace tandex;

namespace {

int stepsLeft = 0;

void countStep(int) {
    if (--stepsLeft == 0) std::raise(SIGKILL);
}

void killAtTempName(int step) {
    if (step == access::rsTempNamed) std::raise(SIGKILL);
}

void countRenames(int step) {
    if (step == access::rsRenamed) countStep(step);
}

class KillingHost : public tandex::jobs::TCopyHost {
public:
    explicit KillingHost(qint64 at) : at_(at) {}
    void WaitForStart(tandex::jobs::TCopyEngine& engine) override { engine.Start(); }
    void UpdateDisplay(const tandex::jobs::TCopyEngine& engine) override {
        if (engine.TotalBytesWritten.load() >= at_) std::raise(SIGKILL);
    }
    // The copy log the run writes next may replace one: not the run's step.
    void RunFinished(bool) override { access::FZSetReplaceStepHook(nullptr); }

private:
    qint64 at_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr,
                     "usage: copy_kill_drill SRCFOLDER NAMES DSTFOLDER CONFIGDIR "
                     "KILL-AT-BYTES|step:N|temp|renamed:N\n");
        return 2;
    }
    config::TPrgDirSources sources;
    sources.executablePath = args[4] + "/bin/tandex";
    sources.configHome = args[4] + "/cfg";
    config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
    QDir().mkpath(config::PrgDir().GetWritableRoot());
    auto& s = config::AppSettings();
    s.CSBufSize = 5;
    s.CSNumDatBuf = 16;
    s.CSOverWrite = true;
    s.CSZeroBytes = true;
    s.BKBeforeCopy = false;
    s.ESMaxRetry = 0;
    qint64 killAt = args[5].toLongLong();
    if (args[5].startsWith("step:")) {
        s.BKBeforeCopy = true;
        s.BKUseSequence = true;
        s.BKUseFolder = false;
        stepsLeft = args[5].mid(5).toInt();
        access::FZSetReplaceStepHook(countStep);
        killAt = std::numeric_limits<qint64>::max();
    } else if (args[5] == "temp") {
        access::FZSetReplaceStepHook(killAtTempName);
        killAt = std::numeric_limits<qint64>::max();
    } else if (args[5].startsWith("renamed:")) {
        stepsLeft = args[5].mid(8).toInt();
        access::FZSetReplaceStepHook(countRenames);
        killAt = std::numeric_limits<qint64>::max();
    }

    KillingHost host(killAt);
    tandex::jobs::TCopyEngine engine(&host);
    engine.Prepare(1);
    int row = 0;
    for (const QString& name : args[2].split(',')) {
        const qint64 size = QFileInfo(args[1] + name).size();
        engine.TotalBytes += size;
        engine.AddJob({args[1], name, args[3], name, size, row++});
    }
    engine.Execute(1, args[3]);
    return 3;
}
