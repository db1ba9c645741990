#pragma once
// The loading of a file pair and its comparison, without a widget: opening
// each pane's location, settling its kind, reading its text into the pane
// stores and the text comparison run. The main window holds a load and
// shows what happens as its listener; a command-line comparison runs the
// very same routines with no listener at all, so it gets exactly the
// result a user would see.
//
// It links no widget library: a run from the command line that needs no
// window loads none.

#include <QString>
#include <QtGlobal>

#include <array>

namespace tandex::ui {

// The operations of the error texts for a pane's location.
inline constexpr int kOpLocal = 0, kOpWeb = 16, kOpArchive = 17, kOpCloud = 18;

// Local paths split at "/" only: the folder keeps its trailing "/".
void splitPath(const QString& path, QString& folder, QString& name);

// The options the settings hold for the size texts and the access layer:
// the size units and the archives as soon as the settings are read, and
// the dates, tabs, times, pings and the cloud's token before the first load.
void ApplyStartSettings();
void ApplyLoadSettings();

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
};

class TPairLoad;

// What a pair load tells whoever runs it, and the steps a window replaces
// or adds to. The defaults show nothing; the four steps that do work
// without a window (the open error, the view filter, the settling of the
// views and the text comparison) run the load's default routine, which an
// override may call too.
class TPairLoadListener {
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
    // The row filter of a view (a TViewType) from the settings, when fresh.
    virtual void initViewFilter(TPairLoad& load, int type, bool fresh);
    // The comparison has new rows: the view starts at their first column.
    virtual void textRowsReset() {}
    // Settles the view the loaded panes need: 1 for the binary view, 0 for
    // the text or picture view, -1 when that view cannot be had here.
    virtual int settleViews(TPairLoad& load, int which);
    // The binary or text view starts at its first row.
    virtual void showTopRow(int /*viewType*/) {}
    // Both panes hold pictures: their comparison.
    virtual void compareLoadedImages() {}
    // The text comparison of the loaded panes.
    virtual void calcDifferences(TPairLoad& load);
};

class TPairLoad {
public:
    // Without a listener the load shows nothing and asks nothing.
    explicit TPairLoad(TPairLoadListener* listener = nullptr);
    TPairLoad(const TPairLoad&) = delete;
    TPairLoad& operator=(const TPairLoad&) = delete;

    TPairLoadState State;

    // ---- the shared routines ------------------------------------------------
    // Opens the pane's location through its slot (retrying as the error
    // settings say); the result goes to the pane stores' FileErrors.
    void loadPaneSource(int pane);
    int openPaneFile(int pane, int slot);
    bool askReadRetry(int pane, int operation);
    void detectPaneKind(int pane);
    // The view a pane's file needs by its kind (the kind detection first).
    int neededPaneView(int pane);
    bool isImageFile(const QString& path) const;
    // Reads the pane's text into its store (an image goes to the view);
    // earlierError is the open's result. Ends with the line count; an error
    // empties the pane.
    void loadTextIntoPane(int pane, int earlierError);
    void removeGapLines(int pane);
    // Downloads a pane's whole FTP file after the kind detection read only
    // its start.
    int reopenFtpForReading(int pane);
    // The text comparison of both panes, the view's row filter fresh from
    // the settings and the line differences within the rows; false when
    // there was nothing to compare.
    bool compareTexts();
    // The comparison of the panes just read: the text rows, or the
    // pictures' comparison when both panes hold one.
    void compareLoaded();
    // The binary comparison of both panes' files; an open error shows in
    // its pane.
    void compareBinaryPair();

    // The load of the panes in which (1 left, 2 right, 3 both) and their
    // comparison, in the one order of steps that the window and a run
    // without one share; a path that is not empty is the pane's new file.
    // The listener's calls put in what a window adds. False, with the
    // slots closed, when the pair needs a view this user has not
    // (pictures without a window).
    bool loadPair(int which, const QString& leftPath, const QString& rightPath);
    // Loads and compares both panes' files for a run that shows no view.
    // False, with nothing loaded, when the pair needs the window (pictures).
    bool loadPairWithoutView();

    // ---- the steps a listener may replace or add to ---------------------------
    // The pane empties and keeps the code.
    void defaultShowOpenError(int pane, const QString& path, int code);
    // The row filter of a view (a TViewType) from the settings, when fresh.
    void defaultInitViewFilter(int type, bool fresh);
    // The fresh view's filters and selection as a switch to it leaves them;
    // -1 for pictures, which have no view here.
    int defaultSettleViews(int which);
    void defaultCalcDifferences() { compareTexts(); }
    // The text or binary view's rows and selection as a switch to it
    // leaves them (the rows filtered anew when the view is fresh).
    void enterRowsView(bool binary, bool fresh);
    // Whether the panes loaded in which (1, 2 or 3) go to the binary view;
    // a pane that failed takes the other one's kind.
    int binaryNeeded(int which);

private:
    TPairLoadListener& listener_;
    int lastReadError_ = 0;
    // The kind is ANSI by the file's start alone: reading may find UTF-8.
    std::array<bool, 3> sniffedAnsi_{};
};

}  // namespace tandex::ui
