#pragma once
// The loading of a file pair and its comparison, without a widget: opening
// each pane's location, settling its kind, reading its text into the pane
// stores and the text comparison run. The main window holds a load and
// shows what happens as its listener, which also sets the window's own view
// (rows shown, caret, selection); a command-line comparison gives the load
// an input value and reads a result value (Run), through the very same
// routines with no listener at all, so it gets exactly the result a user
// would see.
//
// It links no widget library: a run from the command line that needs no
// window loads none.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "access/text_files.h"
#include "config/core_api.h"
#include "engine/compare/compare_options.h"
#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "jobs/compare_bin.h"
#include "jobs/converters.h"
#include "jobs/pair_policy.h"

namespace tandex::jobs {

// The operations of the error texts for a pane's location.
inline constexpr int kOpLocal = 0, kOpWeb = 16, kOpArchive = 17, kOpCloud = 18;

// Local paths split at "/" only: the folder keeps its trailing "/".
void splitPath(const QString& path, QString& folder, QString& name);

// The options the settings hold for the size texts and the access layer:
// the size units and the archives as soon as the settings are read, and
// the dates, tabs, times, pings and the cloud's token before the first load.
TANDEX_CORE_API void ApplyStartSettings();
TANDEX_CORE_API void ApplyLoadSettings();
// ApplyLoadSettings without the cloud's token, which a run on local
// folders never needs.
void ApplyAccessSettings();

// What a pair load leaves behind and what its user sets for the next one.
// The window reads and writes it between loads (a cancel, "Treat file as",
// a swap of the panes, a tab's saved state); a run without one reads the
// result.
struct TPairLoadState {
    // The number of differing rows the last comparison found.
    int LastDiffCount = 0;
    // Processor-clock timings of the last comparison, in nanoseconds.
    qint64 HashTicks = 0, InlineTicks = 0;
    // Polled by the steps of a load: set, the load stops where it is.
    bool CancelFlag = false;
    // The pair goes to the binary view whatever the kinds of its files.
    bool ForceBinary = false;
    // The pane's kind is kept as it is instead of being detected again.
    bool KeepKind = false;
    // A pane's picture was loaded: the comparison is the pictures', not
    // the texts'.
    bool ImageFlag = false;
    // The last text comparison did not take in both files whole (a pane
    // stopped at the line limit, or the rows did not fit): without
    // differing rows it is no verdict of equal files.
    bool CompareCut = false;
    // The last text comparison failed (memory ran out, or anything else
    // thrown): its counts are no verdict. The flag is the failure; the text
    // says why, as the error text does, and may say nothing.
    bool CompareFailed = false;
    QString CompareFailure;
    // The last text comparison was stopped (TPairLoad::Stop): its counts
    // are no verdict.
    bool CompareStopped = false;
    // The last load compared binary files whose rows stopped at their
    // limit: a count of differences is then a lower bound.
    bool BinaryCut = false;
    // The panes being loaded (1 left, 2 right, 3 both).
    int LoadWhich = 0;
    // A file-type rule fixed the pane's kind.
    std::array<quint8, 3> RuleFixedKinds{};
    // The location of a pane whose file could not be read, shown with its
    // error and loaded again by a reload.
    std::array<QString, 3> FailedPaths;
    // The pane's file lies on an FTP, SFTP or SCP server.
    std::array<bool, 3> FtpLike{};
    // The operation of a pane's error texts (kOpLocal, kOpWeb, ...).
    std::array<int, 3> ErrorOps{};
    std::array<int, 3> PlugInIndex{-1, -1, -1};
    // The lines read into the pane by its last load.
    std::array<int, 3> LoadedLineCounts{};
    // The pane holds only the lines up to the limit of a longer file.
    std::array<bool, 3> LoadCut{};
    // The kind a pane shows was chosen by "Treat file as".
    std::array<bool, 3> ForcedKinds{};
    // The panes whose file could not be read, in the last load.
    std::array<bool, 3> OpenFailed{};
    // The panes whose lines the last load let go of (their text's read
    // began, or the binary comparison's rows): a cancel cannot give back
    // what they showed before.
    std::array<bool, 3> LinesDropped{};
    // The pane's file changed while the last load read it, on every read
    // the load made: what the pane holds is not what the file holds.
    std::array<bool, 3> ChangedWhileRead{};
};

// What the steps of a load read of the user's settings. The caller that
// owns the settings takes them (From) and hands them to the load: the
// window before each load, a command-line run in its input. Made
// empty-handed it holds what settings without a file hold.
struct TPairLoadSettings {
    TANDEX_CORE_API static TPairLoadSettings From(const config::TAppSettings& settings);

    // A location whose server answers no ping is given up at once
    // (ESUsePing).
    bool UsePing = true;
    // A read error asks before it retries (ESErrorBox); a file cut at the
    // line limit says so in a box (ESWarnBox).
    bool ErrorBox = true, WarnBox = true;
    // The kinds of picture the picture view compares, by their names'
    // endings (ICShowBMP ... ICShowICO).
    bool ShowBmp = true, ShowJpg = true, ShowGif = true, ShowTif = true, ShowPng = true, ShowWmf = true,
         ShowIco = true;
    // The rules that fix a file's kind by its name (FFTIndex, FFTFiles).
    access::FZKindRules KindRules;
    // The converters that make text of other files.
    TPlugInSettings Converters;
    // The binary comparison's line width and numbering, its block size
    // (BCHEXBytes, BCOffsetAddr, BCDynBufSize).
    int HexBytes = 16;
    bool OffsetAddresses = true;
    bool DynamicBlocks = true;
    // How listed rows show a byte (BCShowNoCtrl, BCShowNoExt) and a tab
    // (TEVisibleTAB, TETabSize).
    bool HexNoCtrl = true, HexNoExt = true;
    bool VisibleTabs = false;
    int TabSize = 4;

    // The binary comparison's share of them.
    TBinaryCompareSettings Binary() const;

    bool operator==(const TPairLoadSettings&) const = default;
};

// What a run of the load compares: the two files' locations, the text
// comparison's switches and the limits, and all else it reads.
struct TPairLoadInput {
    // Local paths or any location the access layer opens.
    QString Left, Right;
    engine::TextCompareOptions Options;
    // Binary rows at most before the limit row; the binary comparison's own
    // limit holds when it is lower.
    int BinaryRowLimit = CompareBin::kMaxDataRows;
    // The result is to list the differing rows.
    bool ListRows = false;
    // The rows the view leaves out: the in-line differences pass over
    // them, and so does the list of differing rows.
    engine::TextLineFilter LineFilter;
    // The settings the load's steps read; the binary rows are numbered by
    // their first byte's offset when its OffsetAddresses says so.
    TPairLoadSettings Settings;
};

// What a run of the load found.
enum class TPairVerdict : quint8 {
    Equal,
    Different,
    // Nothing differs in the rows compared, yet a file goes on past them
    // (or the binary comparison stopped before the files ended): no
    // verdict of equal files.
    Unsettled,
    LeftFailed,   // the left file could not be read
    RightFailed,  // the right one could not (the left one could)
    NeedsWindow,  // pictures: only the window compares them
};

// One side of a differing row.
struct TPairRowSide {
    // False: a gap row, the other side's line has no partner here.
    bool Present = false;
    // A text row that carries on the file's line above (a line cut at the
    // length limit): the view shows no number of its own; Number is that
    // line's.
    bool Continues = false;
    // Text: the file's line number (-1 on the store-full marker). Binary:
    // the line's first byte in its file (-1 on the limit row).
    qint64 Number = 0;
    // Text: the line as read, tabs as runs of engine::kTabFill. Binary: the
    // hexadecimal line.
    QString Text;
};

// A row whose two sides differ (or one side is a gap), as plain values.
struct TPairRow {
    int Index = 0;  // the row in the comparison, from 0
    std::array<TPairRowSide, 3> Sides;  // 1 left, 2 right
};

struct TPairLoadResult {
    TPairVerdict Verdict = TPairVerdict::Equal;
    // The files were compared byte by byte (binary, or of differing kinds).
    bool Binary = false;
    // Both files were pictures, compared as pictures (the window only).
    bool Images = false;
    // Differing rows; binary rows cut at their limit count the limit row,
    // and the count is a lower bound (CompareBin::DifferingLowerBound).
    int Differences = 0;
    // The text comparison did not take in both files whole.
    bool CompareCut = false;
    // The text comparison failed, and why: no verdict, whatever the text.
    bool CompareFailed = false;
    QString CompareFailure;
    // The text comparison was stopped: no verdict.
    bool CompareStopped = false;
    // The binary rows stopped at their limit.
    bool BinaryCut = false;
    // The binary comparison ended before the files did (a pass failed or
    // was cancelled), and why, as its message row says it.
    bool BinaryFailed = false;
    QString BinaryFailure;
    // The access layer's code of a side that could not be read; 0 none.
    std::array<int, 3> OpenErrors{};
    // The side's file changed while it was read, each time it was read:
    // the files differ, whatever the rows say.
    std::array<bool, 3> ChangedWhileRead{};
    // Rows of each side, and the offset of its last binary line (-1 none).
    std::array<int, 3> RowCounts{};
    std::array<qint64, 3> LastOffsets{-1, -1, -1};
    // With ListRows: every differing row, in order.
    std::vector<TPairRow> Rows;
};

// A result's row counts, last offsets and, with listRows, its differing
// rows, from the document as the load (Binary: the binary one) left it;
// binary rows show their bytes as the settings say.
void CollectPairRows(TPairLoadResult& result, bool listRows, const engine::PaneStores& document,
                                     const TPairLoadSettings& settings = {});

// A result of binary rows takes the failure of the binary comparison that
// made them.
void NoteBinaryFailure(TPairLoadResult& result, const CompareBin& binary);

// The verdict of a result's counts and failures (its binary failure noted).
TPairVerdict PairVerdict(const std::array<bool, 3>& failed,
                                         const TPairLoadResult& result);

// The "/ld" lines of a result, two a row ("1: " and "2: ", the number and
// the text as the text or hex view shows them), for as many rows as the
// result counts differences; the input's hide-lines filter applies, its
// numbering of binary rows and its showing of tabs.
QStringList DifferingRowLines(const TPairLoadResult& result, const TPairLoadInput& input);

class TPairLoad;

// A load of the same pair run ahead on a thread of its own (pair_ahead.h),
// which a load may take in place of reading and comparing the pair.
class TPairLoadAhead {
public:
    virtual ~TPairLoadAhead() = default;
    // The load has ended (Wait returns at once).
    virtual bool Ended() const = 0;
    // The load once it has ended; null when it failed, or when the taker
    // was cancelled meanwhile.
    virtual TPairLoad* Wait(const TPairLoad& taker) = 0;
    // Its texts were read under the tabs and line length the access layer
    // holds now.
    virtual bool ReadUnderCurrentTabs() const = 0;
};

// What a pair load tells whoever runs it, and the steps a window replaces
// or adds to. The defaults show nothing; the three steps that do work
// without a window (the open error, the settling of the views and the text
// comparison) run the load's default routine, which an override may call
// too. The calls after the rows change say what happened to the data; the
// window decides what it shows.
class TANDEX_CORE_API TPairLoadListener {
public:
    virtual ~TPairLoadListener() = default;

    virtual void setLoadProgressText(int /*kind*/, int /*pane*/, const QString& /*path*/) {}
    virtual void statusProgressStart(qint64 /*total*/) {}
    virtual void statusProgressStep(qint64 /*position*/) {}
    virtual void showStatusText(const QString& /*text*/) {}
    virtual void hookRemoteProgress(int /*pane*/, int /*accessKind*/) {}
    virtual void showFileNames() {}
    // A pane's file could not be read: the pane empties and keeps the code.
    virtual void showOpenError(TPairLoad& load, int pane, const QString& path, int code);
    // A pane's text was read.
    virtual void hidePaneImage(int /*pane*/) {}
    virtual void loadPaneImage(int /*pane*/, int /*earlierError*/) {}
    // Settles the view the loaded panes need: 1 for the binary view, 0 for
    // the text or picture view, -1 when that view cannot be had here.
    virtual int settleViews(TPairLoad& load, int which);
    // The binary comparison has new rows.
    virtual void binaryRowsCompared() {}
    // The panes' texts are in the stores; comparing: the text comparison
    // follows, else they stay as read.
    virtual void textRowsLoaded(bool /*comparing*/) {}
    // The text comparison has new rows (their in-line differences follow).
    virtual void textRowsCompared() {}
    // Both panes hold pictures: their comparison.
    virtual void compareLoadedImages() {}
    // The text comparison's similarity scoring passes here every so many
    // scored pairs.
    virtual void compareCheckpoint() {}
    // The text comparison's own texts and progress; the defaults show them
    // in the program's progress window, which a load on a thread of its
    // own leaves alone.
    virtual void compareText(const QString& text);
    virtual void compareStart(qint64 total);
    virtual void compareStep(qint64 position);
    // The text comparison of the loaded panes.
    virtual void calcDifferences(TPairLoad& load);
    // The switches and the hide-lines filter that comparison runs under;
    // the default: those of the load's input.
    virtual void textCompareSwitches(TPairLoad& load, engine::TextCompareOptions& options,
                                     engine::TextLineFilter& filter);
};

// A load puts what it reads into a document of its own, compared by
// engines and a binary comparison of its own and seen through a view of
// its own: the window shows its load's, and whoever works on it is handed
// it.
class TPairLoad {
public:
    // Without a listener the load shows nothing; without a policy it asks,
    // converts and stops as the program does (ProgramPairPolicy). Both
    // outlive the load.
    TANDEX_CORE_API explicit TPairLoad(TPairLoadListener* listener = nullptr,
                                       TPairLoadPolicy* policy = nullptr);
    TANDEX_CORE_API ~TPairLoad();
    TANDEX_CORE_API TPairLoad(const TPairLoad&) = delete;
    TPairLoad& operator=(const TPairLoad&) = delete;

    TPairLoadState State;

    // The lines, rows and counts the load reads and compares.
    engine::PaneStores& Document() const { return stores_; }
    engine::TextCompareEngines& Engines() const { return engines_; }
    engine::TextCompare& Compare() const { return compare_; }
    CompareBin& Binary() const { return binary_; }
    // The rows, editor and undo stacks of the document.
    engine::TDocumentView* View() const { return ownView_.get(); }
    // From any thread: the text comparison running stops at its next step
    // and leaves no verdict. A new Run clears it, unless the load's policy
    // keeps it (TQuietPairPolicy: a load ahead stopped before it began).
    void Stop() { stop_.store(true, std::memory_order_relaxed); }
    // The settings the steps read from now on (a Run takes its input's).
    void SetSettings(const TPairLoadSettings& settings) { input_.Settings = settings; }
    const TPairLoadSettings& Settings() const { return input_.Settings; }

    // ---- the shared routines ------------------------------------------------
    // Opens the pane's location through its slot (retrying as the error
    // settings say); the result goes to the pane stores' FileErrors.
    TANDEX_CORE_API void loadPaneSource(int pane);
    TANDEX_CORE_API int openPaneFile(int pane, int slot);
    bool askReadRetry(int pane, int operation);
    TANDEX_CORE_API void detectPaneKind(int pane);
    // The view a pane's file needs by its kind (the kind detection first).
    TANDEX_CORE_API int neededPaneView(int pane);
    bool isImageFile(const QString& path) const;
    // Reads the pane's text into its store (an image goes to the view);
    // earlierError is the open's result. Ends with the line count; an error
    // empties the pane.
    TANDEX_CORE_API void loadTextIntoPane(int pane, int earlierError);
    TANDEX_CORE_API void removeGapLines(int pane);
    // Downloads a pane's whole FTP file after the kind detection read only
    // its start.
    int reopenFtpForReading(int pane);
    // The text comparison of both panes under the options, and the line
    // differences within the rows the filter keeps; false when there was
    // nothing to compare.
    TANDEX_CORE_API bool compareTexts(const engine::TextCompareOptions& options, const engine::TextLineFilter& filter);
    // The comparison of the panes just read: the text rows, or the
    // pictures' comparison when both panes hold one.
    TANDEX_CORE_API void compareLoaded();
    // The binary comparison of both panes' files; an open error shows in
    // its pane.
    void compareBinaryPair();

    // The load of the panes in which (1 left, 2 right, 3 both) and their
    // comparison, in the one order of steps that the window and a run
    // without one share; a path that is not empty is the pane's new file.
    // The listener's calls put in what a window adds. False, with the
    // slots closed, when the pair needs a view this user has not
    // (pictures without a window). A pair found equal whose local file
    // changed while it was read is read again, up to kPairReads reads in
    // all; one that changes every time is noted in ChangedWhileRead.
    TANDEX_CORE_API bool loadPair(int which, const QString& leftPath, const QString& rightPath);
    static constexpr int kPairReads = 3;
    // After a pane was read again outside loadPair (its kind forced): when
    // the pair reads as equal yet the file of a pane in which changed
    // while it was read, that is noted in ChangedWhileRead; a reload reads
    // it as it is now.
    TANDEX_CORE_API void noteChangedWhileRead(int which);
    // Loads and compares the input's files for a run that shows no view,
    // and closes them again. Nothing is loaded when the pair needs the
    // window (pictures).
    TPairLoadResult Run(const TPairLoadInput& input);
    // The result of the load just run, its rows when asked for: what a
    // command line reports of a pair, whether it ran here or in a window.
    TANDEX_CORE_API TPairLoadResult Result(bool listRows) const;

    // ---- a load run ahead ----------------------------------------------------
    // A load of its own may load and compare a pair on another thread while
    // the window that is to show it is made (TPairLoadAhead), a plain Run
    // under a policy that asks nothing (TQuietPairPolicy).
    const TPairLoadInput& Input() const { return input_; }
    // The next load of both panes waits for the load ahead and, when it
    // loaded these very files, unchanged, under the same settings and
    // switches to a settled text comparison, takes its lines and counts in
    // place of reading and comparing them; it loads them itself otherwise.
    // The load ahead is let go at the end of that load.
    void TakePairAhead(std::shared_ptr<TPairLoadAhead> ahead) { ahead_ = std::move(ahead); }
    // The load running takes, or the last one took, the load ahead's
    // lines: its steps have nothing to wait for.
    bool TookAhead() const { return taking_ != nullptr || tookAhead_; }

    // ---- the steps a listener may replace or add to ---------------------------
    // The pane empties and keeps the code.
    TANDEX_CORE_API void defaultShowOpenError(int pane, const QString& path, int code);
    // The stores set for the view the panes need (the text or the binary
    // lines); -1 for pictures, which have no view here.
    int defaultSettleViews(int which);
    // The text comparison under the switches of the run's input.
    TANDEX_CORE_API void defaultCalcDifferences() { compareTexts(input_.Options, input_.LineFilter); }
    // Whether the panes loaded in which (1, 2 or 3) go to the binary view;
    // a pane that failed takes the other one's kind.
    TANDEX_CORE_API int binaryNeeded(int which);

private:
    // Tells the load's listener what the text comparison does.
    class CompareProgress;

    // The local file a pane's read rests on (the file itself, or the
    // archive or compressed file it was unpacked from) as this read found
    // it, and its local name.
    struct OpenedFile {
        bool Known = false;
        struct stat Stat {};
        QByteArray Name;
    };

    bool loadPairOnce(int which, const QString& leftPath, const QString& rightPath);
    // The ended load ahead may stand for the load of both panes of these
    // paths under this load's settings and switches.
    bool acceptsAhead(const TPairLoad& ahead, const QString& leftPath, const QString& rightPath);
    // The files just opened are those the load ahead read, as it read them.
    bool aheadStillHolds() const;
    void takeAheadPane(int pane);
    void takeAheadComparison(const engine::TextCompareOptions& options);
    void noteOpened(int pane, int slot);
    // The first pane of which (1, 2 or 3) whose local file is not the one
    // the last read opened, or is no longer as it was; 0 none.
    int changedSinceOpened(int which) const;

    TPairLoadListener& listener_;
    TPairLoadPolicy& policy_;
    std::unique_ptr<engine::PaneStores> ownDocument_;
    std::unique_ptr<engine::TextCompareEngines> ownEngines_;
    std::unique_ptr<CompareBin> ownBinary_;
    std::unique_ptr<engine::TDocumentView> ownView_;
    engine::PaneStores& stores_;
    engine::TextCompareEngines& engines_;
    engine::TextCompare& compare_;
    engine::InlineDiff& inline_;
    CompareBin& binary_;
    std::unique_ptr<CompareProgress> progress_;
    std::atomic<bool> stop_{false};
    TPairLoadInput input_;
    int lastReadError_ = 0;
    // The kind is ANSI by the file's start alone: reading may find UTF-8.
    std::array<bool, 3> sniffedAnsi_{};
    // The local files opened by the read running or the last one.
    std::array<OpenedFile, 3> opened_{};
    std::shared_ptr<TPairLoadAhead> ahead_;
    TPairLoad* taking_ = nullptr;
    bool tookAhead_ = false;
};

}  // namespace tandex::jobs
