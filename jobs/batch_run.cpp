// The command-line jobs of the batch unit. A job runs the same loading and
// comparison as the window (the pair load the main window's loadAndCompare
// is built on, and its folder comparison), so a script gets exactly the
// result a user would see; nothing asks a question. A file job of a batch
// run makes no window at all, unless its files are pictures; nor does a
// folder job: it hands its input to the folder job the folder window runs. The
// result goes to the console, and the exit code tells it: 0 equal, 1 different, 2 and 3 the first or
// second file could not be opened, 9 invalid parameters or a text
// comparison cut at the row limit without a difference in its rows.

#include <climits>

#include "access/error_texts.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/settings_file.h"
#include "engine/compare/text_compare.h"
#include "engine/compare_settings.h"
#include "engine/pane_stores.h"
#include "jobs/batch_params.h"
#include "jobs/compare_bin.h"
#include "jobs/console_out.h"
#include "jobs/folder_job.h"
#include "jobs/pair_load.h"
#include "jobs/run_logs.h"
#include "jobs/start_run.h"

namespace tandex::jobs {

QString BatchBanner() {
    return QStringLiteral("\nTandex ") + config::CurrentVersion() + QStringLiteral(" - compares files and folders\n");
}

QString BatchUsageText() {
    return QStringLiteral(R"(Commandline usage:
Tandex cmd f1 f2 [options]

   cmd f1      f2
    /?                  This helptext
    /f file1   file2    Compare file1 with file2
    /d folder1 folder2  Compare folder1 with folder2

 General options:
    /ld  = List Different lines/files/pixels
    /gui = Show the GUI

 Text Compare options:
    /ic = Ignore Case
    /iw = Ignore all White spaces
    /il = Ignore Leading white spaces
    /it = Ignore Trailing white spaces
    /ie = Ignore Empty lines
    /ifl:xx = Ignore First Lines, xx = ignored number of lines at start of file
    /ill:xx = Ignore Last Lines, xx = ignored number of lines at end of file
    /icr:xx = Ignore Column Ranges. Example: /icr:14-18;32-50;54
    /iic:"xx" = Ignore Inline Comments, xx = SPACE-separated list of inline
                comments. Example: /iic:"// /* REM"

 Image Compare options:
    /tol:xx = Set tolerated difference value, xx = 0..255

 Folder Compare options:
    /cs = Check Subfolders
    /cc = Compare Complete file content
    /ol = consider Only files in the Left folder
    /ia = Ignore (file) Attributes
    /it = Ignore (file) Timestamp
    /ip:"Include Patterns" = semicolon separated include pattern list
                             Example: /ip:"*.pas;p1*.ini"
    /ep:"Exclude Patterns" = semicolon separated exclude pattern list
                             Example: /ep:"*.bak;test*.~*"
    /ef:"Exclude Folders" =  semicolon separated exclude folders list
                             Example: /ef:"Temp;test*;dummy*"

Return values (DOS Error Levels set on exit):
    0 = Files or Folders are equal (no error)
    1 = Files or Folders are different
    2 = File1 or Folder1 not found
    3 = File2 or Folder2 not found
    9 = Invalid parameters
)");
}

void TBatchParams::RunBatch() {
    // The banner goes out with the first line: a file job that turns out to
    // need the window has written nothing when it is handed on.
    bannerPending_ = true;
    needsWindow_ = false;
    const QString command = GetParam(1);
    // Whatever a job could not finish (memory that ran out on the way) is
    // an error with its text and exit code 9, never a verdict and never an
    // exception out of the job: the program ends as after any other error.
    const auto failed = [this](int code) {
        ConsoleWriteLn(QStringLiteral("ERROR: ") + access::FZErrorText(-qAbs(code), access::eoNone));
        exitCode_ = 9;
    };
    try {
        if (command == QLatin1String("/f")) {
            BatchCompareFiles();
        } else if (command == QLatin1String("/d")) {
            BatchCompareFolders(TFolderJobMode::Batch);
        } else {
            ConsoleWriteLn(BatchUsageText());
            exitCode_ = command == QLatin1String("/?") ? 0 : 9;
        }
    } catch (const std::exception& e) {
        needsWindow_ = false;
        failed(access::FZCodeOfException(e));
    } catch (...) {
        needsWindow_ = false;
        failed(access::errInvalidFunction);
    }
    if (bannerPending_ && !needsWindow_) {
        bannerPending_ = false;
        ConsoleWriteLn(BatchBanner());
    }
    bannerPending_ = false;
    ConsoleDetach();
}

bool TBatchParams::SetBatchFile(int n, QString& location) {
    SwitchPos = n;
    const QString operand = n >= 0 && n < kCmdParamCount ? CmdParams[size_t(n)] : QString();
    // Only "/" separates folders here: "\" and ":" are ordinary characters
    // of a Linux file name.
    const qsizetype cut = operand.lastIndexOf(QLatin1Char('/')) + 1;
    QString folder = operand.left(cut);
    if (folder.isEmpty()) {
        folder = config::LocalCurrentPath();
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    }
    const QString name = operand.mid(cut);
    location = folder + name;
    return !folder.isEmpty() && !name.isEmpty();
}

bool TBatchParams::ApplyFileSwitches(config::TAppSettings& s, bool report) {
    const auto intSwitch = [&](const QString& name, int upperBound, int& target) {
        return report ? FindIntSwitch(name, upperBound, target)
                      : !FindSwitch(name) || (SwitchNumber >= 0 && SwitchNumber <= upperBound &&
                                              (target = SwitchNumber, true));
    };
    s.TCIgnCase = FindSwitch(QStringLiteral("/ic"));
    s.TCIgnAllBl = FindSwitch(QStringLiteral("/iw"));
    s.TCIgnLeadBl = FindSwitch(QStringLiteral("/il"));
    s.TCIgnTrailBl = FindSwitch(QStringLiteral("/it"));
    s.TCIgnEmptyLn = FindSwitch(QStringLiteral("/ie"));
    if (!intSwitch(QStringLiteral("/tol"), 255, s.ICDifTol)) return false;
    if (!intSwitch(QStringLiteral("/ifl"), INT_MAX, s.TCIgnLnStart)) return false;
    if (!intSwitch(QStringLiteral("/ill"), INT_MAX, s.TCIgnLnEnd)) return false;
    s.TCIgnColRange = FindSwitch(QStringLiteral("/icr"));
    if (s.TCIgnColRange) {
        if (!CheckSwitchChars(QStringLiteral("0123456789-;"))) {
            if (report) BatchError(QStringLiteral("Invalid paramter"), SwitchPos);
            return false;
        }
        s.TCIgnColumns = SwitchValue;
    }
    s.TCIgnLineCom = FindSwitch(QStringLiteral("/iic"));
    if (s.TCIgnLineCom) s.TCIgnLnComPat = SwitchValue;
    return true;
}

void TBatchParams::FilePairInput(const config::TAppSettings& s, jobs::TPairLoadInput& input) {
    // The switches over the stored pairing and in-line detail.
    input.Options = engine::TextCompareOptionsFromSettings(s);
    // The load starts a document of its own, whose hide-lines filter is
    // on: the settings alone say whether it hides anything.
    input.LineFilter = s.TEFilterEna ? engine::TextLineFilter::SettingsLists(s) : engine::TextLineFilter{};
    input.Settings = jobs::TPairLoadSettings::From(s);
    input.ListRows = BatchMode() && FindSwitch(QStringLiteral("/ld"));
    input.BinaryRowLimit = BinaryRowLimit;
}

void TBatchParams::BatchCompareFiles() {
    jobs::TPairLoadInput input;
    if (!SetBatchFile(2, input.Left) || !SetBatchFile(3, input.Right)) {
        BatchError(QStringLiteral("Invalid Filename!"), SwitchPos);
        return;
    }

    // The switches go to the settings too: a window started for the job
    // compares under them.
    auto& s = config::AppSettings();
    // A window run's switches are this run's: the settings file keeps the
    // user's options (a batch run saves nothing).
    if (!BatchMode()) config::KeepStoredSettings();
    if (BatchMode()) {
        s.TCDifOnly = true;
        // The hex view shows only its differing rows too, so that "/ld"
        // lists those and not the first rows of the dump.
        s.BCDifOnly = true;
    }
    if (!ApplyFileSwitches(s, true)) return;
    if (!BatchMode()) config::MarkCommandLineSettings();
    FilePairInput(s, input);

    jobs::TPairLoadResult result;
    if (!LoadPairInWindow(input, result)) {
        jobs::TPairLoad load;
        result = load.Run(input);
        // The settings keep the line width a binary comparison took.
        if (result.Binary && !load.State.CancelFlag)
            config::AppSettings().BCHEXBytes = jobs::TBinaryCompareSettings::Cells(input.Settings.HexBytes);
        if (result.Verdict == jobs::TPairVerdict::NeedsWindow) {
            needsWindow_ = true;
            return;
        }
    }

    switch (result.Verdict) {
    case jobs::TPairVerdict::LeftFailed:
    case jobs::TPairVerdict::RightFailed: {
        const int side = result.Verdict == jobs::TPairVerdict::LeftFailed ? 1 : 2;
        const int code = result.OpenErrors[size_t(side)];
        // A file that is there but cannot be read (damaged, refused) is not
        // said to be missing; the next line gives the cause.
        const int why = qAbs(code);
        const bool missing =
            why == access::errFileNotFound || why == access::errPathNotFound || why == access::errShareNotFound;
        ConsoleWriteLn(QStringLiteral("ERROR: File%1 (").arg(side) + (side == 1 ? input.Left : input.Right) +
                       (missing ? QStringLiteral(") not found!") : QStringLiteral(") cannot be read!")));
        // Negative: the text only, no message box.
        ConsoleWriteLn(QStringLiteral("ERROR: ") + access::FZErrorText(-qAbs(code), access::eoOpenRead));
        exitCode_ = side == 1 ? 2 : 3;
        return;
    }
    case jobs::TPairVerdict::Unsettled:
        // A load or comparison the user cancelled compared nothing whole:
        // the cancel is the reason, whatever else it left behind.
        if (result.CompareStopped) {
            ConsoleWriteLn(QStringLiteral("ERROR: Compare Files canceled"));
            exitCode_ = 9;
            return;
        }
        // A text comparison that failed counted nothing.
        if (result.CompareFailed) {
            ConsoleWriteLn(QStringLiteral("ERROR: ") + result.CompareFailure);
            exitCode_ = 9;
            return;
        }
        // A binary comparison that stopped before the files ended found no
        // difference in what it read: no verdict either, and it says why.
        if (result.BinaryFailed) {
            ConsoleWriteLn(QStringLiteral("ERROR: ") + result.BinaryFailure);
            exitCode_ = 9;
            return;
        }
        // Nothing differed in the rows the comparison holds, yet the files
        // go on past them: that is no verdict, and never "equal".
        ConsoleWriteLn(QStringLiteral("ERROR: ") + engine::RowLimitMessage());
        exitCode_ = 9;
        return;
    case jobs::TPairVerdict::Equal:
        ConsoleWriteLn(QStringLiteral("Files are equal"));
        if (result.Images) WritePixelCounts();
        exitCode_ = 0;
        return;
    default:
        break;
    }
    exitCode_ = 1;
    // Read alike, yet a file changed under every read: they differ, and
    // no row says where.
    for (int side = 1; side <= 2; ++side) {
        if (!result.ChangedWhileRead[size_t(side)]) continue;
        ConsoleWriteLn(QStringLiteral("Files are different: File%1 (").arg(side) +
                       ConsoleNameText(side == 1 ? input.Left : input.Right) +
                       QStringLiteral(") changed while it was read!"));
        return;
    }
    if (result.Images) {
        ConsoleWriteLn(QStringLiteral("Images are different!"));
        WritePixelCounts();
        return;
    }
    // Rows cut at their limit count the limit row, which stands for the
    // bytes behind it: the lines that differ are at least the others.
    const int count = result.Differences;
    if (result.BinaryCut)
        ConsoleWriteLn(QStringLiteral("Files are different: %1 or more different lines!")
                           .arg(jobs::CompareBin::DifferingLowerBound(count)));
    else
        ConsoleWriteLn(QStringLiteral("Files are different: %1 different lines!").arg(count));
    if (!input.ListRows) return;
    ConsoleWriteLn(QStringLiteral("File1: ") + ConsoleNameText(input.Left));
    ConsoleWriteLn(QStringLiteral("File2: ") + ConsoleNameText(input.Right));
    for (const QString& line : jobs::DifferingRowLines(result, input)) ConsoleWriteLn(line);
}

// "/ip", "/ep" and "/ef": the value of their own parameter only, so that a
// switch given without one never takes another switch's patterns.
QString TBatchParams::OwnSwitchValue(const QString& name, const QString& absent) {
    if (!FindSwitch(name)) return absent;
    const QString& param = CmdParams[size_t(SwitchPos)];
    const qsizetype colon = param.indexOf(u':');
    return colon < 0 ? absent : param.mid(colon + 1);
}

bool TBatchParams::PrepareFolderRun(TFolderJobMode mode) {
    if (mode == TFolderJobMode::Window && windowJobs_) return windowJobs_->PrepareFolderRun(*this);
    return PrepareFolderRunWithoutWindow();
}

TFolderJobResult TBatchParams::RunFolders(TFolderJobMode mode, const TFolderJobInput& input) {
    if (mode == TFolderJobMode::Window && windowJobs_) return windowJobs_->RunFolders(*this, input);
    return RunFoldersWithoutWindow(input);
}

bool TBatchParams::PrepareFolderRunWithoutWindow() {
    ApplyStoredSession();
    return true;
}

TFolderJobResult TBatchParams::RunFoldersWithoutWindow(const TFolderJobInput& input) {
    TFolderJob job;
    return job.Run(input);
}

std::optional<TFolderJobInput> TBatchParams::WindowFolderJobInput() {
    if (BatchMode() || ParamCount() < 3 || GetParam(1) != QLatin1String("/d")) return std::nullopt;
    return FolderJobInput(false);
}

TFolderJobInput TBatchParams::FolderJobInput(bool batch) {
    TFolderJobInput input;
    input.Left = CmdParams[2];
    input.Right = CmdParams[3];
    TCompareOptions& o = input.Options;
    o.Content = FindSwitch(QStringLiteral("/cc")) ? cmWhole : cmNone;
    o.Attributes = FindSwitch(QStringLiteral("/ia")) ? 0 : 7;
    o.DateTime = !FindSwitch(QStringLiteral("/it"));
    o.Subfolders = FindSwitch(QStringLiteral("/cs"));
    o.CheckBoth = !FindSwitch(QStringLiteral("/ol"));
    input.IncludeMasks = OwnSwitchValue(QStringLiteral("/ip"), QStringLiteral("*"));
    input.ExcludeMasks = OwnSwitchValue(QStringLiteral("/ep"), QString());
    input.ExcludedFolders = OwnSwitchValue(QStringLiteral("/ef"), QString());
    // Only a batch run lists them.
    input.ListDiffering = batch && FindSwitch(QStringLiteral("/ld"));
    return input;
}

void TBatchParams::BatchCompareFolders(TFolderJobMode mode) {
    if (CmdParams[2].isEmpty() || CmdParams[3].isEmpty()) {
        BatchError(QStringLiteral("Invalid or missing foldername!"), 0);
        return;
    }
    const bool batch = mode == TFolderJobMode::Batch;
    // A window run's switches are this run's: the settings file keeps the
    // user's options (a batch run saves nothing).
    if (!batch) config::KeepStoredSettings();
    if (!PrepareFolderRun(mode)) return;
    auto& s = config::AppSettings();
    const bool autoClose = s.FCAutoClose;
    const TFolderJobInput input = FolderJobInput(batch);
    ApplyFolderSwitches(s, input, batch);
    if (!batch) config::MarkCommandLineSettings();
    const TFolderJobResult result = RunFolders(mode, input);
    // The folder window closes itself after the user's own runs as the
    // user set it.
    if (!batch) s.FCAutoClose = autoClose;
    ReportFolderResult(result, batch);
    // A script that reads the log after the run would otherwise read the
    // previous run's and take it for this one's.
    if (batch && result.LogError != 0)
        ConsoleWriteLn(QStringLiteral("ERROR: Failed to open/write the Logfile: ") + LogFilePath(kCompareLog) +
                       QStringLiteral(" (") + access::FZErrorText(-qAbs(result.LogError), access::eoOpenWrite) +
                       QStringLiteral(")"));
}

void TBatchParams::ReportFolderResult(const TFolderJobResult& result, bool batch) {
    const int count = result.Differences;
    const int code = result.ErrorCode;
    if (code != 0) {
        ConsoleWriteLn(QStringLiteral("ERROR: ") + access::FZErrorText(-qAbs(code), access::eoNone));
        exitCode_ = 9;
        return;
    }
    // A run cancelled before its end compared part of the trees: no verdict.
    if (!result.Completed) {
        if (batch) ConsoleWriteLn(QStringLiteral("ERROR: Compare Folders canceled"));
        exitCode_ = 9;
        return;
    }
    exitCode_ = count > 0 ? 1 : 0;
    if (!batch) return;
    if (count == 0) {
        ConsoleWriteLn(QStringLiteral("Folders are equal"));
        return;
    }
    ConsoleWriteLn(QStringLiteral("Folders are NOT equal: %1 different files!").arg(count));
    if (!FindSwitch(QStringLiteral("/ld"))) return;
    ConsoleWriteLn(QStringLiteral("Folder1: ") + ConsoleNameText(result.Roots[1]));
    ConsoleWriteLn(QStringLiteral("Folder2: ") + ConsoleNameText(result.Roots[2]));
    // Every information column: size, date and time, attributes. A long
    // listing is never held whole: to a terminal each line goes out as it
    // is made, to a file or a pipe in blocks made ahead on helper threads.
    if (ConsoleIsTerminal())
        ForEachDifferingFileLine(result, 7, [this](const QString& line) { ConsoleWriteLn(line); });
    else if (ConsoleAttached())
        ForEachDifferingFileBlock(result, 7, jobs::ConsoleLineBytes,
                                  [this](const QByteArray& lines) { ConsoleWriteBytes(lines); });
}

}  // namespace tandex::jobs
