#pragma once
// The batch unit: the parameter table, the switch parser and the
// command-line jobs. The process's parameters 0 to 19 are kept (0 the
// program itself); switches are looked up among parameters 1 to 19 wherever
// they stand. The main window reaches this unit through its command-line
// interface, installed at start; the jobs (batch_run.cpp) run the main
// window's own loading and comparison, the file job without the window
// where it can. What needs the window comes from its runner in ui/
// (batch_window_jobs.h) through TBatchWindowJobs: this class needs no
// widget library.

#include <QIODevice>
#include <QString>
#include <array>
#include <optional>

#include "config/core_api.h"
#include "jobs/folder_job.h"
#include "jobs/job_seams.h"
#include "jobs/pair_load.h"

namespace tandex::jobs {

constexpr int kCmdParamCount = 20;

class TBatchParams;

// What the jobs ask of the main window where the program has one: the
// folder window's run of a "/gui" folder job, the file job's load in the
// window, and the pixel counts of a picture comparison. Without them every
// job runs without a window.
class TBatchWindowJobs {
public:
    virtual ~TBatchWindowJobs() = default;
    // The folder window made ready before the switches change the
    // settings; false, with the error written, when it cannot run.
    virtual bool PrepareFolderRun(TBatchParams& params) = 0;
    virtual TFolderJobResult RunFolders(TBatchParams& params, const TFolderJobInput& input) = 0;
    // False when there is no window: the job runs without one.
    virtual bool LoadPairInWindow(const TPairLoadInput& input, TPairLoadResult& result) = 0;
    virtual void WritePixelCounts(TBatchParams& params) = 0;
};

class TBatchParams : public jobs::CommandLineServices {
public:
    // Console lines go to the standard output unless a device is given.
    TANDEX_CORE_API explicit TBatchParams(QIODevice* console = nullptr);
    // Out of line, so that the type's table stays inside the core.
    TANDEX_CORE_API ~TBatchParams() override;

    void StoreParams(const QStringList& arguments) override;
    int ParamCount() const override { return paramCount_; }
    TANDEX_CORE_API QString GetParam(int index) const override;
    QString GetParamAsTyped(int index) const override;
    bool FindSwitch(const QString& name) override;
    // Absent: true, target unchanged. Present with a value outside
    // 0..upperBound: BatchError and false. Else target := the value.
    bool FindIntSwitch(const QString& name, int upperBound, int& target);
    bool CheckSwitchChars(const QString& allowed) const;
    // Writes "ERROR: " + message (+ ": " + the parameter at index when it
    // is above 0) and sets the exit code 9.
    TANDEX_CORE_API void BatchError(const QString& message, int index);
    // The console (console_out.h), or the device given to the constructor.
    TANDEX_CORE_API void ConsoleWriteLn(const QString& text);
    // Lines made by ConsoleLineBytes, written as ConsoleWriteLn writes one.
    void ConsoleWriteBytes(const QByteArray& lines);
    // The program's own console, and a terminal.
    bool ConsoleIsTerminal() const;
    bool ConsoleAttached() const;

    bool BatchMode() const override { return batchMode_; }
    void SetBatchMode(bool on) override { batchMode_ = on; }
    bool GuiRequested() const override { return guiRequested_; }
    void SetGuiRequested(bool on) override { guiRequested_ = on; }
    int ExitCode() const override { return exitCode_; }

    // ---- the jobs (batch_run.cpp) -------------------------------------------
    // Banner, then "/f", "/d" or the usage text, then the console is let go.
    void RunBatch() override;
    // The "/f" job: parameters 2 and 3 loaded and compared in the main
    // window, or without one while no window exists, the result written,
    // the exit code set.
    void BatchCompareFiles() override;
    // The "/f" job's text switches set in the settings given; false at a
    // switch out of range or with characters it does not take (reported
    // when report says so, which is the job's error).
    bool ApplyFileSwitches(config::TAppSettings& settings, bool report);
    // The load's input of the "/f" job under the settings given (its files
    // aside).
    void FilePairInput(const config::TAppSettings& settings, TPairLoadInput& input);
    // The "/d" job: mode Batch compares without a window, Window in the
    // folder window of the window's start.
    void BatchCompareFolders(TFolderJobMode mode) override;
    // The "/d" job's comparison as its parameters and switches ask for it.
    TFolderJobInput FolderJobInput(bool batch);
    // That of a "/d" job the window runs; none for any other job.
    TANDEX_CORE_API std::optional<TFolderJobInput> WindowFolderJobInput();
    // The window's part of the jobs, or none.
    void SetWindowJobs(TBatchWindowJobs* jobs) { windowJobs_ = jobs; }
    // The folder job's comparison made ready before the switches change the
    // settings, for the stored session comes first: false, with the error
    // written, when it cannot run. A window mode goes to the window's jobs.
    bool PrepareFolderRun(TFolderJobMode mode);
    // The comparison the switches ask for.
    TFolderJobResult RunFolders(TFolderJobMode mode, const TFolderJobInput& input);
    // Both without a window, whatever the mode.
    bool PrepareFolderRunWithoutWindow();
    TFolderJobResult RunFoldersWithoutWindow(const TFolderJobInput& input);
    // The exit code and the console lines of a folder job's result.
    void ReportFolderResult(const TFolderJobResult& result, bool batch);
    // The text after ":" of the switch's own parameter; absent when the
    // switch is missing or has no ":".
    QString OwnSwitchValue(const QString& name, const QString& absent);
    // Runs the file job's load in the main window; false when there is no
    // window, and the job runs without one.
    bool LoadPairInWindow(const TPairLoadInput& input, TPairLoadResult& result) {
        return windowJobs_ && windowJobs_->LoadPairInWindow(input, result);
    }
    // The file named by parameter n: its folder (the current one when it
    // names none) and its name; true when both are non-empty.
    bool SetBatchFile(int n, QString& location);
    // With "/ld": the pixel counts of the last image comparison (only the
    // window compares pictures).
    void WritePixelCounts() {
        if (windowJobs_) windowJobs_->WritePixelCounts(*this);
    }
    // The job run without a window stopped unfinished, having written
    // nothing but the banner: it needs the window (pictures).
    bool NeedsWindow() const { return needsWindow_; }

    std::array<QString, kCmdParamCount> CmdParams;
    // The binary rows a "/f" job run without a window stops at (tests make
    // it small).
    int BinaryRowLimit = CompareBin::kMaxDataRows;
    int SwitchPos = -1;
    QString SwitchValue;
    int SwitchNumber = 0;

protected:
    QIODevice* console_;
    int paramCount_ = 0;
    bool batchMode_ = false;
    bool guiRequested_ = false;
    int exitCode_ = 0;
    bool bannerPending_ = false;
    bool needsWindow_ = false;
    TBatchWindowJobs* windowJobs_ = nullptr;
};

// The lines written before every batch job, and the help of "/?".
QString BatchBanner();
QString BatchUsageText();

}  // namespace tandex::jobs
