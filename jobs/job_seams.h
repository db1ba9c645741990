#pragma once
// What a run asks of whoever started it: the command line with its batch
// job, which the program installs at start (until then a default answers:
// no parameters, no batch job), and the error dialog's interface, whose
// installed policy the program's run context holds (run_context.h).

#include <QString>
#include <QStringList>

#include <functional>

#include "config/core_api.h"

namespace tandex::jobs {

// Who a folder job runs for. A batch run shows nothing and asks nobody: it
// checks its roots itself, compares a right root it cannot read as
// missing, and retries a failed read as the settings say. The folder
// window's run follows its options, whose "Start" checked the right root,
// and the user answers its questions; the window's start ("/gui") runs its
// command line's job there.
enum class TFolderJobMode { Batch, Window };

class CommandLineServices {
public:
    virtual ~CommandLineServices() = default;
    // Keeps the process's parameters, element 0 the program itself.
    virtual void StoreParams(const QStringList& arguments) = 0;
    // Parameters after the program's own path that were kept.
    virtual int ParamCount() const = 0;
    // The parameter at index with the letters A to Z lower-cased.
    virtual QString GetParam(int index) const = 0;
    // The parameter at index as it was typed; empty without one.
    virtual QString GetParamAsTyped(int /*index*/) const { return {}; }
    virtual bool FindSwitch(const QString& name) = 0;
    virtual bool BatchMode() const = 0;
    virtual void SetBatchMode(bool on) = 0;
    virtual bool GuiRequested() const = 0;
    virtual void SetGuiRequested(bool on) = 0;
    // The command-line job of a batch run.
    virtual void RunBatch() = 0;
    // The comparisons a window run starts from its command line: files,
    // or folders with TFolderJobMode::Window. Without the batch unit:
    // nothing.
    virtual void BatchCompareFiles() {}
    virtual void BatchCompareFolders(TFolderJobMode /*mode*/) {}
    // The process's exit code as the batch unit set it.
    virtual int ExitCode() const = 0;
};

// Answers of the error dialog.
enum TErrorAnswer : int { eaNo = 0, eaYes = 1, eaYesAll = 2, eaNoAll = 3, eaCancelAll = 4 };

class ErrorDialogServices {
public:
    virtual ~ErrorDialogServices() = default;
    // Asks about a failed operation on name; errorText begins with the
    // operation's name. side 0 is reading, 1 writing; partly asks whether
    // to keep a partly written file instead; allButtons offers the "all"
    // answers. The answer (a TErrorAnswer) is kept in PartlyAnswer or
    // ErrorAnswer and returned.
    virtual int Ask(const QString& name, const QString& errorText, bool partly, int side,
                    bool allButtons) = 0;
    // The answers remembered since the last Reset.
    virtual int ErrorAnswer() const = 0;
    virtual int PartlyAnswer() const = 0;
    virtual void Reset() = 0;
    virtual void ResetRetries(int side) = 0;
    virtual void CountRetry(int side) = 0;
    virtual bool RetriesExhausted(int side) const = 0;
    virtual void RetryDelay() = 0;
    // The side's retries so far, and using up the rest of them: a given-up
    // file's later errors give up at once.
    virtual int RetryCount(int /*side*/) const { return 0; }
    virtual void ExhaustRetries(int /*side*/) {}
};

TANDEX_CORE_API CommandLineServices& commandLine();
// Installing nullptr restores the default; the caller keeps ownership.
TANDEX_CORE_API void setCommandLine(CommandLineServices* services);

// Called after each part of a file a pair load reads for its verdict (a
// line of text, a block of the binary comparison), with the pane (1 left,
// 2 right): tests change the file there, as an editor saving it while it
// is read would. Empty, the default, nothing is called. Set it while no
// load runs; loads on several threads call it at once.
using TPairReadHook = std::function<void(int pane)>;
void setPairReadHook(TPairReadHook hook);
TANDEX_CORE_API const TPairReadHook& pairReadHook();

// Called where a folder comparison reads a file pair for its verdict, with
// the file's left path: after a side's file was opened, before anything
// looks at it, and after each block of the content was read on both
// sides; by the loop, or by a worker on its own thread. Tests change the
// trees there, as an editor, a checkout or a sync replacing a file or a
// folder while it is read would. Empty, the default, nothing is called; a
// run's own BlockRead stands in for it after the blocks. Set it while no
// run reads.
enum class TFolderRead { LeftOpened, RightOpened, Block };
using TFolderReadHook = std::function<void(const QString& leftPath, TFolderRead point)>;
void setFolderReadHook(TFolderReadHook hook);
const TFolderReadHook& folderReadHook();

// Stores the parameters and decides between a batch run and the window:
// a batch run has at least one parameter and neither "tweak" nor "/gui".
// Returns BatchMode.
TANDEX_CORE_API bool DecideBatchMode(const QStringList& arguments);

}  // namespace tandex::jobs
