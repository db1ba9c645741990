/*
 * Holds the process-wide command line services and the two read hooks. A built-in default answers
 * until setCommandLine installs services, and DecideBatchMode reads and sets the batch and gui
 * flags through whichever is current.
 */
#include "job_seams.h"

#include <utility>

namespace tandex::jobs {

namespace {

// With no parameters, this default makes DecideBatchMode always choose the window; its two flags
// still keep what is set.
class NoCommandLine : public CommandLineServices {
public:
    void StoreParams(const QStringList&) override {}
    int ParamCount() const override { return 0; }
    QString GetParam(int) const override { return {}; }
    bool FindSwitch(const QString&) override { return false; }
    bool BatchMode() const override { return batch_; }
    void SetBatchMode(bool on) override { batch_ = on; }
    bool GuiRequested() const override { return gui_; }
    void SetGuiRequested(bool on) override { gui_ = on; }
    void RunBatch() override {}
    int ExitCode() const override { return 0; }

private:
    bool batch_ = false, gui_ = false;
};

NoCommandLine& defaultCommandLine() {
    static NoCommandLine services;
    return services;
}

CommandLineServices* installedCommandLine = nullptr;

// Function-local statics are built on first use, so a hook exists before anyone sets or reads it.
TPairReadHook& installedPairReadHook() {
    static TPairReadHook hook;
    return hook;
}

TFolderReadHook& installedFolderReadHook() {
    static TFolderReadHook hook;
    return hook;
}

}  // namespace

CommandLineServices& commandLine() {
    return installedCommandLine ? *installedCommandLine : defaultCommandLine();
}

void setCommandLine(CommandLineServices* services) { installedCommandLine = services; }

void setPairReadHook(TPairReadHook hook) { installedPairReadHook() = std::move(hook); }

const TPairReadHook& pairReadHook() { return installedPairReadHook(); }

void setFolderReadHook(TFolderReadHook hook) { installedFolderReadHook() = std::move(hook); }

const TFolderReadHook& folderReadHook() { return installedFolderReadHook(); }

bool DecideBatchMode(const QStringList& arguments) {
    CommandLineServices& cl = commandLine();
    cl.StoreParams(arguments);
    cl.SetGuiRequested(cl.FindSwitch(QStringLiteral("/gui")));
    const bool tweak = cl.FindSwitch(QStringLiteral("tweak"));
    // With installed services and arguments prog, a, b, ParamCount is 2, so the run is batch
    // unless "tweak" or "/gui" is found.
    cl.SetBatchMode(cl.ParamCount() >= 1 && !tweak && !cl.GuiRequested());
    return cl.BatchMode();
}

}  // namespace tandex::jobs
