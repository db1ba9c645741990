// Loading files into the panes, end to end: real files in a temporary
// folder go through the load command into the pane stores, the comparison
// runs, and the window paints the result (kept as a PNG to look at).

#include "ui/main/main_window.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include "access/access_slots.h"
#include "access/access_types.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/editor.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/text_compare.h"
#include "jobs/compare_bin.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/modal_driver.h"
#include "jobs/job_seams.h"
#include "ui/main/flat_button.h"
#include "ui/main/main_window_status.h"
#include "ui/main/row_area.h"
#include "ui/main/status_win.h"
#include "tests/ui/main/window_drawn.h"

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Every test makes its window through makeWindow, writes its files into dir_ and drives loads
// through TextView. The tab slots are reset before and after each test, since they are shared by
// the whole program.
class MainWindowLoadTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Registers a fixed monospaced font, so the grabbed pictures are drawn with it when the
        // font file is present.
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
        resetEngine();
    }
    void TearDown() override {
        // The window is destroyed before the status window it was built with, and only then are
        // the tab slots reset.
        window_.reset();
        status_.reset();
        resetEngine();
        MainWindowFixture::TearDown();
    }
    static void resetEngine() {
        engine::fccTabs().InitTabSlots();
    }
    // Passes the status window to the main window and sets the pane font before applyPaneFont. It
    // then shows the window at 900 by 520, waits for it to be exposed, and runs the jobs it has
    // queued before any load.
    ui::TF_Main& makeWindow() {
        status_ = std::make_unique<ui::TStatusWin>();
        window_ = std::make_unique<ui::TF_Main>(status_.get());
        ui::TF_Main& w = *window_;
        Watch(&w);
        config::AppSettings().AFFont = {QStringLiteral("DejaVu Sans Mono"), 10, 0};
        w.applyPaneFont();
        w.resize(900, 520);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.firePendingJobs();
        return w;
    }
    // Writes the bytes exactly as given, with no newline added, into dir_ and returns the full
    // path.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Returns once the window has been drawn, so grabs and clicks see the current state.
    void settle() {
        tandex::testing::WaitUntilDrawn(*window_);
    }
    QTemporaryDir dir_;
    std::unique_ptr<ui::TStatusWin> status_;
    std::unique_ptr<ui::TF_Main> window_;
};

TEST_F(MainWindowLoadTest, TwoTextFilesLoadCompareAndPaint) {
    ui::TF_Main& w = makeWindow();
    const QString left = file("left.txt", "alpha\nbeta\ngamma\ndelta\n");
    const QString right = file("right.txt", "alpha\nbeta changed\ngamma\nepsilon\ndelta\n");
    // Mask 3 reads both panes.
    w.TextView().loadAndCompare(3, left, right);
    const auto& stores = window_->Document();
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvText);
    // Aligned: the left pane holds a gap row facing "epsilon".
    EXPECT_EQ(stores.LineCount[1], 5);
    EXPECT_TRUE(stores.TextLines[1].IsGap(3));
    EXPECT_EQ(stores.LineCount[2], 5);
    EXPECT_EQ(stores.FileNames[1], QStringLiteral("left.txt"));
    // The path is the folder alone, ending in a slash.
    EXPECT_EQ(stores.FilePaths[2], dir_.path() + QLatin1Char('/'));
    // Two differences: "beta" against "beta changed", and the gap against "epsilon".
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 2);
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 2);
    EXPECT_GT(window_->Rows().TextRowCount, 4);
    EXPECT_FALSE(w.Loading());
    settle();
    // The picture is kept on disk and its path printed, to be looked at by hand.
    const QString png = tandex::testing::GrabToPng(&w, QStringLiteral("MainWindowLoad.TwoTextFiles"));
    std::printf("grab: %s\n", qPrintable(png));
}

// The window works on the document its load reads into, compared by its
// load's engines and seen through its load's view; the next window starts
// on a document of its own.
TEST_F(MainWindowLoadTest, TheWindowWorksOnItsLoadsDocumentAndEngines) {
    {
        ui::TF_Main& w = makeWindow();
        // Every check below compares addresses, so they prove the same objects are shared rather
        // than copied.
        engine::TDocumentView& view = *w.PairLoad().View();
        EXPECT_EQ(&w.Document(), &w.PairLoad().Document());
        EXPECT_EQ(&view.Document, &w.Document());
        EXPECT_EQ(&view.Engines, &w.PairLoad().Engines());
        EXPECT_EQ(view.Engines.Text.get(), &w.PairLoad().Compare());
        EXPECT_EQ(view.Engines.Fuzzy.get(), &w.PairLoad().Compare().Fuzzy());
        // Its rows, folder rows, editor and undo stacks are its load's view's.
        EXPECT_EQ(&w.View(), &view);
        EXPECT_EQ(&w.Rows(), &view.RowMaps);
        EXPECT_EQ(&w.FolderRows(), &view.FolderRowMaps);
        EXPECT_EQ(&w.Editor(), &view.LineEditor);
        EXPECT_EQ(&w.UndoStack(), &view.Undo);

        // Loading through the window fills the very view taken above.
        w.TextView().loadAndCompare(3, file("left.txt", "one\ntwo\nthree\n"), file("right.txt", "one\n2\nthree\n"));
        EXPECT_EQ(w.Document().LineCount[1], 3);
        EXPECT_EQ(w.Document().TextLines[2][1]->Text, QStringLiteral("2"));
        // Only "two" against "2" differs.
        EXPECT_EQ(w.PairLoad().Compare().GetDifferentLineCount(), 1);
        EXPECT_EQ(view.RowMaps.TextRowCount, 3);
    }
    {
        // A window made after the first one shows a document of its own
        // (the tabs, the program's, start anew).
        window_.reset();
        // The tab slots are reset between the windows, as they belong to the program rather than
        // to a window.
        resetEngine();
        ui::TF_Main& w = makeWindow();
        EXPECT_EQ(w.Document().LineCount[1], 0);
        EXPECT_EQ(w.Rows().TextRowCount, 0);
        QByteArray bytes;
        // Bytes 0 to 255 include NUL, so the pair loads as binary. The right file has one more
        // byte, counted as one added.
        for (int i = 0; i < 256; ++i) bytes += char(i);
        w.TextView().loadAndCompare(3, file("a.bin", bytes), file("b.bin", bytes + "\x05"));
        EXPECT_EQ(w.Document().BinaryMode, 1);
        EXPECT_EQ(w.PairLoad().Binary().BinaryDiffTotals.Added, 1);
        window_.reset();
    }
}

TEST_F(MainWindowLoadTest, EveryKindAndLineBreakLoadsWithItsInfoLine) {
    ui::TF_Main& w = makeWindow();
    // Writes each character as two bytes, high byte first for big endian and low byte first
    // otherwise. The byte order mark is FE FF for big and FF FE for little, so "one" without a
    // mark is 6 bytes.
    auto utf16 = [](const QString& text, bool big, bool bom) {
        QByteArray out;
        if (bom) out += big ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        for (QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out += big ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        return out;
    };
    const QString text = QStringLiteral("one\r\ntw\u00F6\r\nthree\r\n");
    // lineBreak indexes the endings table below: 1 for WIN, 2 for UNIX, 3 for MAC.
    struct Case {
        const char* name;
        QByteArray bytes;
        int kind;
        int lineBreak;
    } cases[] = {
        {"utf8.txt", QByteArray("one\ntw\xC3\xB6\nthree\n"), tandex::access::fkUtf8, 2},
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBFone\r\ntw\xC3\xB6\r\nthree\r\n"), tandex::access::fkUtf8Bom, 1},
        {"le.txt", utf16(text, false, false), tandex::access::fkUtf16Le, 1},
        {"lebom.txt", utf16(text, false, true), tandex::access::fkUtf16LeBom, 1},
        {"be.txt", utf16(text, true, false), tandex::access::fkUtf16Be, 1},
        {"bebom.txt", utf16(text, true, true), tandex::access::fkUtf16BeBom, 1},
        {"ansi.txt", QByteArray("one\rtw\xF6\rthree\r"), tandex::access::fkAnsi, 3},
    };
    // Each file goes into both panes, so the pair is always equal and only the left pane's kind,
    // line count and ending are checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name), c.bytes);
        w.TextView().loadAndCompare(3, path, path);
        const auto& stores = window_->Document();
        EXPECT_EQ(stores.FileKinds[1], c.kind);
        EXPECT_EQ(stores.LineCount[1], 3);
        EXPECT_EQ(stores.LineEndings[1], c.lineBreak);
        EXPECT_EQ(stores.TextLines[1][1]->Text, QStringLiteral("tw\u00F6"));
        EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
        // For utf8.txt the info line must end with "3 Lines|", the kind name and "|UNIX".
        EXPECT_TRUE(w.pAI1->text().contains(QStringLiteral("3 Lines"))) << qPrintable(w.pAI1->text());
        static const char* endings[] = {"", "|WIN", "|UNIX", "|MAC"};
        EXPECT_TRUE(w.pAI1->text().endsWith(QStringLiteral("3 Lines|") + tandex::access::FZFileKindName(c.kind) +
                                            QLatin1String(endings[c.lineBreak])))
            << qPrintable(w.pAI1->text());
    }
}

TEST_F(MainWindowLoadTest, FileWithNulBytesBesideTextGivesBinaryView) {
    ui::TF_Main& w = makeWindow();
    const QString text = file("a.txt", "plain text\n");
    // The explicit length is needed because the data starts with a NUL, where a plain char pointer
    // would end.
    const QString bin = file("b.bin", QByteArray("\x00\x01\x02text\x00", 8));
    w.TextView().loadAndCompare(3, text, bin);
    // One binary side makes the whole pair a binary view.
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvBinary);
    EXPECT_EQ(window_->Document().BinaryMode, 1);
    EXPECT_GT(w.PairLoad().State.LastDiffCount, 0);
}

TEST_F(MainWindowLoadTest, MissingFileShowsMemoAndReloadTriesThePathAgain) {
    ui::TF_Main& w = makeWindow();
    const QString left = file("left.txt", "a\n");
    const QString missing = dir_.filePath("gone.txt");
    w.TextView().loadAndCompare(3, left, missing);
    const auto& stores = window_->Document();
    // A size of -2 goes with an empty name and path for the pane that failed to open.
    EXPECT_EQ(stores.FileSizes[2], -2);
    EXPECT_TRUE(stores.FileNames[2].isEmpty());
    EXPECT_TRUE(stores.FilePaths[2].isEmpty());
    // The memo holds two lines: a message mentioning "not found", then the path that was tried.
    const QStringList memo = w.M_ROpenErr->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(memo.size(), 2);
    EXPECT_TRUE(memo[0].contains(QStringLiteral("not found"), Qt::CaseInsensitive)) << qPrintable(memo[0]);
    EXPECT_EQ(memo[1], missing);
    EXPECT_FALSE(w.M_ROpenErr->isHidden());
    EXPECT_EQ(w.FailedPath(2), missing);

    // The file appears; a reload without a path reads it from the failed path.
    file("gone.txt", "a\nb\n");
    // Mask 2 with no path reads the right pane again from the path that failed.
    w.TextView().loadAndCompare(2, QString(), QString());
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("gone.txt"));
    EXPECT_GE(stores.FileSizes[2], 4);
    EXPECT_TRUE(w.M_ROpenErr->isHidden());
    // "a\nb\n" against "a\n" gives one difference, and the memo is hidden again.
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 1);
}

// A file saved while the window reads it: the window reads the pair again
// and shows the files as they are now, in the text and the binary view;
// one that changes under every read differs, and the status says which.
// A gzip file read as its content is read from the compressed file, which
// counts alike.
TEST_F(MainWindowLoadTest, AFileSavedWhileItIsReadIsReadAgainNeverEqual) {
    ui::TF_Main& w = makeWindow();
    // The guard clears the read hook even when an ASSERT leaves the test early, so no later load
    // runs it.
    struct HookGuard {
        ~HookGuard() { setPairReadHook({}); }
    } guard;
    const QByteArray binary("\x01\x02\x00\x03head\x00\x00tail\xff\xfe", 16);
    QByteArray binarySaved = binary;
    // Byte 5 is the "e" of "head", so the saved version reads "hEad".
    binarySaved[5] = 'E';
    // gzip -n leaves out the name and time, so the same text gives the same bytes, and -c writes
    // to standard output.
    const auto gzip = [](const QByteArray& text) {
        QProcess gz;
        gz.start("gzip", {"-nc"});
        gz.write(text);
        gz.closeWriteChannel();
        EXPECT_TRUE(gz.waitForFinished());
        return gz.readAllStandardOutput();
    };
    // side is the pane whose file changes, and everyRead makes it change on every read rather than
    // only the first. differences and status are what the load must end with.
    struct Case {
        const char* name;
        const char* ending;
        QByteArray bytes, saved;
        int side;
        bool everyRead;
        int view;
        int differences;
        const char* status;
    } cases[] = {
        {"text, left saved", "", "a\nb\n", "a\nB\n", 1, false, engine::tvText, 1, nullptr},
        {"binary, right saved", "", binary, binarySaved, 2, false, engine::tvBinary, 1, nullptr},
        {"text, right saved under every read", "", "a\nb\n", "a\nb\n", 2, true, engine::tvText, 0,
         "Files are different | Right file changed while it was read"},
        {"binary, left saved under every read", "", binary, binary, 1, true, engine::tvBinary, 0,
         "Files are different | Left file changed while it was read"},
        {"gzip, left saved", ".gz", gzip("a\nb\n"), gzip("a\nB\n"), 1, false, engine::tvText, 1, nullptr},
        {"gzip, right saved under every read", ".gz", gzip("a\nb\n"), gzip("a\nb\n"), 2, true, engine::tvText, 0,
         "Files are different | Right file changed while it was read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString left = file(QString("changing-l") + c.ending, c.bytes),
                      right = file(QString("changing-r") + c.ending, c.bytes);
        const QString victim = c.side == 1 ? left : right;
        bool changed = false;
        // Called as each pane is read. For the chosen side it writes the new content under another
        // name and renames it over the file being read, so the path names the new file at once.
        setPairReadHook([&](int pane) {
            if (pane != c.side || (changed && !c.everyRead)) return;
            changed = true;
            file("changing.new", c.saved);
            ASSERT_EQ(std::rename(QFile::encodeName(dir_.filePath("changing.new")).constData(),
                                  QFile::encodeName(victim).constData()),
                      0);
        });
        w.TextView().loadAndCompare(3, left, right);
        setPairReadHook({});
        // Checks that the hook did fire, so the case really exercised a change during the read.
        EXPECT_TRUE(changed);
        EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), c.view);
        // A single save leaves the read-again pair with its real difference. A file changing under
        // every read leaves 0 differences counted, yet the status still calls the files different
        // and names the side.
        EXPECT_EQ(w.PairLoad().State.LastDiffCount, c.differences);
        const QString status = ui::statusBarText(w.Readouts().statusSnapshot());
        EXPECT_FALSE(status.contains(QStringLiteral("Files are equal"))) << qPrintable(status);
        if (c.status) {
            EXPECT_TRUE(status.endsWith(QString::fromLatin1(c.status))) << qPrintable(status);
        }
        // Read again with nothing changing, the files are what they hold.
        w.TextView().loadAndCompare(3, QString(), QString());
        // The hook is gone, so this read sees the files as they now are, and "Files are equal"
        // shows exactly when they hold no difference.
        EXPECT_EQ(w.PairLoad().State.LastDiffCount, c.differences);
        EXPECT_EQ(ui::statusBarText(w.Readouts().statusSnapshot()).contains(QStringLiteral("Files are equal")),
                  c.differences == 0);
    }
}

// A text comparison that throws an exception giving no reason has no
// verdict: the status bar says it failed, never "Files are equal".
TEST_F(MainWindowLoadTest, ATextComparisonThatFailsSayingNothingIsNeverEqual) {
    // An exception whose what() gives no reason.
    struct Mute : std::exception {
        const char* what() const noexcept override { return ""; }
    };
    // The comparison tells the progress service as it starts comparing.
    class MuteComparison : public config::SilentProgress {
    public:
        bool armed = true;
        // Throws from the progress sink at the moment the comparison reports that it is starting,
        // as long as armed is set.
        void setTextLine(int line, const QString& text) override {
            if (armed && text.startsWith(QStringLiteral("Comparing files"))) throw Mute();
            SilentProgress::setTextLine(line, text);
        }
    } progress;
    // Installed before the window is made, and cleared by the guard at the end even on an early
    // return.
    config::setProgressSink(&progress);
    struct SinkGuard {
        ~SinkGuard() { config::setProgressSink(nullptr); }
    } guard;
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("mute-l.txt", "a\nb\n"), file("mute-r.txt", "a\nb\n"));
    // With the comparison thrown out, the pair has no verdict, and the status shows an error
    // rather than equal files.
    EXPECT_EQ(w.PairLoad().Result(false).Verdict, TPairVerdict::Unsettled);
    QString status = ui::statusBarText(w.Readouts().statusSnapshot());
    EXPECT_FALSE(status.contains(QStringLiteral("Files are equal"))) << qPrintable(status);
    EXPECT_TRUE(status.contains(QStringLiteral("Error 1: Invalid function number"))) << qPrintable(status);
    // Read again with a comparison that runs, the files are equal.
    progress.armed = false;
    // Once disarmed, the same pair reloads and compares equal.
    w.TextView().loadAndCompare(3, QString(), QString());
    status = ui::statusBarText(w.Readouts().statusSnapshot());
    EXPECT_TRUE(status.contains(QStringLiteral("Files are equal"))) << qPrintable(status);
}

TEST_F(MainWindowLoadTest, BinaryIntoTextTabAsksTheConflictQuestion) {
    struct Case {
        int answer;
        int view;
        bool leftKept;
    } cases[] = {{0, engine::tvText, true}, {1, engine::tvBinary, false}, {2, engine::tvBinary, true}};
    // Answer 0 keeps the text tab and the old right file; answers 1 and 2 switch to binary, and
    // only answer 2 is checked to keep the left file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case starts from fresh tab slots and a new window.
        resetEngine();
        ui::TF_Main& w = makeWindow();
        const QString left = file("l.txt", "x\ny\n");
        w.TextView().loadAndCompare(3, left, file("r.txt", "x\nz\n"));
        ASSERT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvText);
        int asked = 0;
        // Stands in for the question shown on a view mismatch. It must be asked once, going from
        // text to binary, with the other pane 1.
        w.TextView().AskTypeMismatch = [&](int current, int needed, const QString&, int other) {
            ++asked;
            EXPECT_EQ(current, engine::tvText);
            EXPECT_EQ(needed, engine::tvBinary);
            EXPECT_EQ(other, 1);
            return c.answer;
        };
        // The three bytes start with a NUL, so the length is given, and only the right pane is
        // read.
        w.TextView().loadAndCompare(2, QString(), file("r.bin", QByteArray("\x00\x01\x02", 3)));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), c.view);
        const auto& stores = window_->Document();
        if (c.leftKept) {
            EXPECT_EQ(stores.FileNames[1], QStringLiteral("l.txt"));
        }
        if (c.answer == 0) {
            // Back to the state before the load.
            EXPECT_EQ(stores.FileNames[2], QStringLiteral("r.txt"));
        } else {
            EXPECT_EQ(stores.FileNames[2], QStringLiteral("r.bin"));
        }
        // The window is destroyed at the end of each case, so the next case makes its own.
        window_.reset();
    }
}

TEST_F(MainWindowLoadTest, LoadingOnlyTheRightPaneKeepsTheLeft) {
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("l.txt", "same\nleft\n"), file("r.txt", "same\nright\n"));
    // The left line's pointer is kept to show that loading only the right pane leaves the left
    // lines in place rather than reading them again.
    engine::TTextLine* leftLine = window_->Document().TextLines[1][0];
    w.TextView().loadAndCompare(2, QString(), file("r2.txt", "same\nleft\n"));
    const auto& stores = window_->Document();
    EXPECT_EQ(stores.FileNames[1], QStringLiteral("l.txt"));
    EXPECT_EQ(stores.TextLines[1][0], leftLine);
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("r2.txt"));
    // "r2.txt" holds the same lines as the left, so there is no difference.
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
}

TEST_F(MainWindowLoadTest, LinesTheOtherPaneHoldsShareItsCharacters) {
    ui::TF_Main& w = makeWindow();
    // Returns a copy of the stored text. Copies of a QString share their characters, so constData
    // compares the buffers the panes hold.
    const auto line = [this](int pane, const QString& text) {
        const auto& stores = window_->Document();
        for (int i = 0; i < stores.LineCount[size_t(pane)]; ++i)
            if (stores.TextLines[size_t(pane)][i]->Text == text) return stores.TextLines[size_t(pane)][i]->Text;
        ADD_FAILURE() << "pane " << pane << " has no line " << qPrintable(text);
        return QString();
    };
    w.TextView().loadAndCompare(3, file("l.txt", "same\nleft\nmoved\n"), file("r.txt", "moved\nsame\nright\n"));
    // Lines found in both files share one buffer, even where they sit on different rows.
    EXPECT_EQ(line(2, "same").constData(), line(1, "same").constData());
    EXPECT_EQ(line(2, "moved").constData(), line(1, "moved").constData());
    // A pane read alone shares the lines of the pane that stays.
    w.TextView().loadAndCompare(1, file("l2.txt", "right\nother\n"), QString());
    // Mask 1 read the left pane alone, and its "right" shares the buffer of the line the right
    // pane still holds.
    EXPECT_EQ(line(1, "right").constData(), line(2, "right").constData());
    // Both read again: the left pane never holds on to the right's old text.
    const QString oldRight = line(2, "moved");
    // This copy keeps the old right text's buffer alive, so a new left line cannot end up at its
    // address by chance.
    w.TextView().loadAndCompare(3, file("l3.txt", "moved\n"), file("r3.txt", "x\n"));
    EXPECT_NE(line(1, "moved").constData(), oldRight.constData());
    // The left's "moved" against the right's "x" is one difference.
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 1);
}

TEST_F(MainWindowLoadTest, ProgressCallbackCancelsAndRejectsASecondCommand) {
    ui::TF_Main& w = makeWindow();
    const QString l = file("l.txt", "a\n"), r = file("r.txt", "b\n");
    w.TextView().loadAndCompare(3, l, r);
    // Saves the tab's state before the load that will be cancelled.
    w.Tabs().saveTabState();
    QByteArray big;
    // 5000 lines make the load long enough to reach the event pump.
    for (int i = 0; i < 5000; ++i) big += "line " + QByteArray::number(i) + "\n";
    const QString bigPath = file("big.txt", big);
    bool injected = false, statusShown = false;
    // Runs inside the load's event pump: a second command, the status
    // window's half-second timer, and then Cancel.
    QTimer::singleShot(0, &w, [&] {
        injected = true;
        EXPECT_TRUE(w.Loading());
        EXPECT_TRUE(w.Busy());
        // Starts while another load runs, and must leave everything as it is.
        w.TextView().loadAndCompare(3, l, l);  // does nothing
        // Fires the progress timer by hand instead of waiting for it.
        w.TextView().timStatDispTimer();
        statusShown = status_->isVisible();
        status_->fbCancelClick(status_->fbCancel);
    });
    // Because the load is cancelled, both panes keep their earlier files and the status window is
    // hidden again.
    w.TextView().loadAndCompare(2, QString(), bigPath);
    EXPECT_TRUE(injected);
    EXPECT_TRUE(statusShown);
    EXPECT_FALSE(status_->isVisible());
    const auto& stores = window_->Document();
    EXPECT_EQ(stores.FileNames[1], QStringLiteral("l.txt"));
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("r.txt"));
    EXPECT_FALSE(w.Loading());
}

TEST_F(MainWindowLoadTest, ShortLoadShowsNoProgressWindow) {
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("l.txt", "a\n"), file("r.txt", "b\n"));
    // Neither the status window nor its timer is started for so short a load.
    EXPECT_FALSE(status_->isVisible());
    EXPECT_FALSE(w.TextView().timStatDisp->isActive());
}

TEST_F(MainWindowLoadTest, TreatFileAsUtf16LeForcesTheKind) {
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("l.txt", "abcd\n"), file("r.txt", "abcd\n"));
    // Makes the left pane the active one, so the chosen kind applies to it.
    w.setActivePane(ui::vtText, 1);
    QAction* item = nullptr;
    // The menu item whose data is 3 is the one checked to force the left file to UTF-16 LE; the
    // info line then shows the forced kind.
    for (QAction* a : w.MenusToolbar().pmTreatfileAs->actions())
        if (a->data().toInt() == 3) item = a;
    ASSERT_NE(item, nullptr);
    w.TextView().pmAnsifile1Click(item);
    EXPECT_EQ(window_->Document().FileKinds[1], tandex::access::fkUtf16Le);
    EXPECT_TRUE(w.pAI1->text().contains(QStringLiteral("U16LE(F)"))) << qPrintable(w.pAI1->text());
}

// A pane read again with its kind chosen, whose file is saved meanwhile:
// what the pane holds is not the file, and the pair is not called equal.
TEST_F(MainWindowLoadTest, TreatFileAsOnAFileSavedWhileItIsReadIsNeverEqual) {
    ui::TF_Main& w = makeWindow();
    const QString left = file("l.txt", "abcd\n");
    w.TextView().loadAndCompare(3, left, file("r.txt", "abcd\n"));
    w.setActivePane(ui::vtText, 1);
    QAction* detect = nullptr;
    for (QAction* a : w.MenusToolbar().pmTreatfileAs->actions())
        if (a->data().toInt() == 99) detect = a;
    ASSERT_NE(detect, nullptr);
    struct HookGuard {
        ~HookGuard() { setPairReadHook({}); }
    } guard;
    int saves = 0;
    setPairReadHook([&](int pane) {
        // saves++ > 0 lets the save happen only on the first read of pane 1.
        if (pane != 1 || saves++ > 0) return;
        file("l.new", "abcd\n");
        ASSERT_EQ(std::rename(QFile::encodeName(dir_.filePath("l.new")).constData(), QFile::encodeName(left).constData()),
                  0);
    });
    // Data 99 picks the item that reads the file again with its kind found anew.
    w.TextView().pmAnsifile1Click(detect);
    setPairReadHook({});
    EXPECT_EQ(saves, 1);
    // One save during the read means the pane does not hold the file, so the verdict is different,
    // not equal.
    EXPECT_EQ(w.PairLoad().Result(false).Verdict, TPairVerdict::Different);
    const QString status = ui::statusBarText(w.Readouts().statusSnapshot());
    EXPECT_TRUE(status.endsWith(QStringLiteral("Files are different | Left file changed while it was read")))
        << qPrintable(status);
    // Reloaded, the files are what they hold.
    w.TextView().loadAndCompare(3, QString(), QString());
    EXPECT_EQ(w.PairLoad().Result(false).Verdict, TPairVerdict::Equal);
}

TEST_F(MainWindowLoadTest, ReloadAndTypedPathAskToSaveBeforeReading) {
    ui::TF_Main& w = makeWindow();
    const QString l = file("l.txt", "a\n"), r = file("r.txt", "b\n");
    w.TextView().loadAndCompare(3, l, r);
    // Marks the right pane modified, so replacing its content must ask first.
    engine::fccTabs().MarkPaneModified(2);
    QList<int> asked;
    bool answer = false;
    // Stands in for the save question. It gets the pane mask, and its answer decides whether
    // reading goes on.
    w.TextView().AskSaveBeforeReplace = [&](int panes) {
        asked << panes;
        return answer;
    };
    // The file changes on disk, so a read that went ahead would show "changed".
    file("r.txt", "changed\n");
    // Cancel: nothing is read.
    w.TextView().TB_ReloadClick(nullptr);
    w.editedPathRight = file("typed.txt", "typed\n");
    w.TextView().LoadDirect(2);
    // A reload asks for both panes, mask 3, and the typed path for the right pane, mask 2. Both
    // are answered no, so the right pane still shows "b".
    EXPECT_EQ(asked, (QList<int>{3, 2}));
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("r.txt"));
    EXPECT_EQ(window_->Document().TextLines[2][0]->Text, QStringLiteral("b"));
    // Go on: the typed path loads.
    answer = true;
    w.TextView().LoadDirect(2);
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("typed.txt"));
    // The third question is the one answered yes.
    EXPECT_EQ(asked.size(), 3);
}

// The file-name fields under the window system's own events: a click gives
// the field the focus with its path selected and shows the load button,
// keys (Ctrl+A included) edit the field and never the pane, Enter loads.
TEST_F(MainWindowLoadTest, FileNameFieldTakesClickAndTypingAndLoadsOnEnter) {
    ui::TF_Main& w = makeWindow();
    const QString l = file("l.txt", "left one\nleft two\n"), r = file("r.txt", "right\n");
    const QString typed = file("typed.txt", "typed\n");
    w.TextView().loadAndCompare(3, l, r);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    settle();
    QWindow* window = w.windowHandle();
    // Clicks through the window handle at the widget's centre mapped into the window, so the event
    // goes through the window rather than straight to the widget.
    auto click = [&](QWidget* widget) {
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(&w, widget->rect().center()));
        settle();
    };
    auto type = [&](const QString& text) {
        // Each character goes as its own key to the window rather than to a widget, so whichever
        // widget has the focus receives it.
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
        settle();
    };
    const auto& stores = window_->Document();
    for (QLineEdit* field : {w.eFN1, w.eFN2}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // The field must show the pane's display path, fully selected after the click.
        const QString path = stores.SideDisplayPath(field == w.eFN1 ? 1 : 2);
        click(field);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->selectedText().toStdString(), path.toStdString());
        EXPECT_TRUE(w.fbLoad->isVisible());
        EXPECT_EQ(w.fbLoad->Caption(), QStringLiteral("Load file"));
        // The load button lines up with the right edge of the field being edited.
        EXPECT_EQ(w.fbLoad->geometry().right(), field->geometry().right());
        // Escape leaves the field as it was.
        QTest::keyClick(window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(field->hasFocus());
        EXPECT_FALSE(w.fbLoad->isVisible());
        EXPECT_EQ(field->text().toStdString(), path.toStdString());
    }
    click(w.eFN1);
    // Ctrl+A selects the field's text, so the typed path replaces it while the pane's lines stay
    // unchanged and unmodified.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(typed);
    tandex::testing::GrabToPng(&w, QStringLiteral("MainWindowLoad.TypingInTheFileNameField"));
    EXPECT_EQ(w.eFN1->text().toStdString(), typed.toStdString());
    EXPECT_EQ(stores.TextLines[1][0]->Text, QStringLiteral("left one"));
    EXPECT_FALSE(engine::fccTabs().IsPaneModified(1));
    // Enter loads the typed path into the left pane only and returns the focus to the rows.
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(stores.FileNames[1], QStringLiteral("typed.txt"));
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("r.txt"));
    EXPECT_FALSE(w.fbLoad->isVisible());
    EXPECT_TRUE(w.RowArea()->hasFocus());
    // The load button loads the typed path as Enter does.
    click(w.eFN2);
    // The click selected the right field's path, so typing the left file's path replaces it. The
    // load button then loads it as Enter would.
    type(l);
    ASSERT_TRUE(w.fbLoad->isVisible());
    click(w.fbLoad);
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("l.txt"));
}

// A binary comparison whose right file is typed into its field and loaded
// with Enter keeps the left file: rows and counts are those that a Reload
// of both files gives.
TEST_F(MainWindowLoadTest, BinaryPaneLoadedByItsFieldKeepsTheOtherPane) {
    ui::TF_Main& w = makeWindow();
    // 86,680 bytes filled from a pattern of the index.
    QByteArray bytes(86680, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 37) ^ (i >> 5));
    QByteArray changed = bytes;
    // Inverting 4 bytes changes them without adding or removing any, hence "Mod=4 Add=0 Del=0".
    for (int at : {100, 40000, 86000, 86001}) changed[at] = char(~changed[at]);
    const QString left = file("l.bin", bytes), first = file("r.bin", bytes), typed = file("typed.bin", changed);
    w.TextView().loadAndCompare(3, left, first);
    ASSERT_EQ(w.ViewType(), ui::vtBinary);
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    settle();
    QWindow* window = w.windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, w.eFN2->mapTo(&w, w.eFN2->rect().center()));
    settle();
    ASSERT_TRUE(w.eFN2->hasFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (QChar c : typed) QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    tandex::testing::GrabToPng(&w, QStringLiteral("MainWindowLoad.BinaryPaneLoadedByItsField"));

    const auto& stores = window_->Document();
    struct Counts {
        int diff, rows, leftRows;
        QString summary, leftName, rightName;
        bool operator==(const Counts&) const = default;
    };
    // Takes the counts and names in one value, so the load through the field and the Reload can be
    // compared as a whole.
    const auto counts = [&] {
        return Counts{w.PairLoad().State.LastDiffCount, stores.MaxLineCount, stores.LineCount[1],
                      w.PairLoad().Binary().BinaryDiffSummary(), stores.FileNames[1], stores.FileNames[2]};
    };
    const Counts loaded = counts();
    EXPECT_EQ(loaded.summary.toStdString(), "Mod=4 Add=0 Del=0");
    EXPECT_EQ(loaded.leftName.toStdString(), "l.bin");
    EXPECT_EQ(loaded.rightName.toStdString(), "typed.bin");
    // Reloads both files from their current paths; the load through the field must match it.
    w.TextView().TB_ReloadClick(nullptr);
    const Counts reloaded = counts();
    EXPECT_TRUE(loaded == reloaded) << loaded.diff << " " << qPrintable(loaded.summary) << " rows " << loaded.rows
                                    << " / " << reloaded.diff << " " << qPrintable(reloaded.summary) << " rows "
                                    << reloaded.rows;
}

TEST_F(MainWindowLoadTest, OpenDialogStartsInThePaneFolderAndLoadsTheChoice) {
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("l.txt", "a\n"), file("r.txt", "b\n"));
    const QString chosen = file("chosen.txt", "a\n");
    QString title, folder;
    // Runs on the next modal window: it records the dialog's title and folder, then selects the
    // file and accepts.
    tandex::testing::OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();
    });
    // Passing the right folder button as sender makes this the right pane's open, as the title
    // shows.
    w.TextView().pmLoadFileLeftClick(w.fbOpenFolderR);
    EXPECT_EQ(title, QStringLiteral(" Load file into right pane... "));
    // The dialog starts in the folder of the pane's current file.
    EXPECT_EQ(folder, QDir(dir_.path()).absolutePath());
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("chosen.txt"));
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("l.txt"));
    // "chosen.txt" holds "a" like the left file, so there is no difference.
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
}

TEST_F(MainWindowLoadTest, ZipMemberLoadsByTypedPathAndComparesWithAFile) {
    ui::TF_Main& w = makeWindow();
    const QString plain = file("plain.txt", "one\ntwo\nthree\n");
    file("member.txt", "one\n2\nthree\n");
    QProcess zip;
    zip.setWorkingDirectory(dir_.path());
    // Packs member.txt into pack.zip inside dir_, so the member can be reached as
    // pack.zip/member.txt.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("pack.zip"), QStringLiteral("member.txt")});
    ASSERT_TRUE(zip.waitForFinished(10000));
    ASSERT_EQ(zip.exitCode(), 0);
    w.TextView().loadAndCompare(3, plain, plain);

    QString firstText;
    // Runs inside the load's event pump and reads the status window's first text line while the
    // member is extracted.
    QTimer::singleShot(0, &w, [&] { firstText = status_->L_TextLine1->text(); });
    w.editedPathRight = dir_.filePath("pack.zip/member.txt");
    w.TextView().LoadDirect(2);
    const auto& stores = window_->Document();
    EXPECT_TRUE(firstText.startsWith(QStringLiteral("Extracting file...   "))) << qPrintable(firstText);
    EXPECT_EQ(stores.FileErrors[2], 0);
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("member.txt"));
    EXPECT_EQ(stores.SideAccessKinds[2], tandex::access::akArchive);
    // The member's "2" against the plain file's "two" is one difference.
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 1);

    // The open dialog takes the same path typed into its name field.
    w.TextView().loadAndCompare(3, plain, plain);
    tandex::testing::OnNextModal([&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Set whole: typed key by key, the dialog's completion of what the
        // shared temporary folder holds at that moment could take the keys.
        edit->setFocus();
        edit->setText(dir_.filePath("pack.zip/member.txt"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    w.TextView().pmLoadFileLeftClick(w.fbOpenFolderR);
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("member.txt"));
    EXPECT_EQ(stores.SideAccessKinds[2], tandex::access::akArchive);
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 1);

    // A member that is not there: the memo with the access layer's error.
    w.editedPathRight = dir_.filePath("pack.zip/nothere.txt");
    // A member that is not in the archive fails like a missing file, with a size of -2.
    w.TextView().LoadDirect(2);
    EXPECT_EQ(stores.FileSizes[2], -2);
    const QStringList memo = w.M_ROpenErr->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(memo.size(), 2);
    // The memo's first line carries a digit, the error code of the access layer, and its second
    // line the path that was asked for.
    EXPECT_TRUE(memo[0].contains(QRegularExpression(QStringLiteral("\\d")))) << qPrintable(memo[0]);
    EXPECT_EQ(memo[1], dir_.filePath("pack.zip/nothere.txt"));
}

// An archive loaded into a pane is the file it is, never its first
// member: two zips whose first members agree differ, in a pair load and in
// a load of one pane by its typed path.
TEST_F(MainWindowLoadTest, ArchivesLoadAsTheFilesTheyAre) {
    ui::TF_Main& w = makeWindow();
    file("m1", "same first\n");
    file("m2", "second A\n");
    QProcess zip;
    zip.setWorkingDirectory(dir_.path());
    // Both zips hold m1 with the same text. m2 is rewritten between the two, so only the second
    // members differ.
    zip.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("zip -q c.zip m1 m2 && printf 'second B\\n' > m2"
                                              " && zip -q d.zip m1 m2")});
    ASSERT_TRUE(zip.waitForFinished(10000));
    ASSERT_EQ(zip.exitCode(), 0);
    const QString c = dir_.filePath("c.zip"), d = dir_.filePath("d.zip");
    const auto& stores = window_->Document();
    w.TextView().loadAndCompare(3, c, c);
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
    // The pane holds the zip as it is: its size is the archive's own, and it is read as a local
    // file.
    EXPECT_EQ(stores.FileSizes[1], QFileInfo(c).size());
    EXPECT_EQ(stores.SideAccessKinds[1], tandex::access::akLocal);
    w.editedPathRight = d;
    w.TextView().LoadDirect(2);
    // A typed zip path loads as a binary file rather than as a member, and the two archives
    // differ.
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvBinary);
    EXPECT_EQ(stores.FileSizes[2], QFileInfo(d).size());
    EXPECT_EQ(stores.SideAccessKinds[2], tandex::access::akLocal);
    EXPECT_GT(w.PairLoad().State.LastDiffCount, 0);
    // A zip against its own first member differs as well.
    w.TextView().loadAndCompare(3, c, dir_.filePath("m1"));
    EXPECT_GT(w.PairLoad().State.LastDiffCount, 0);
}

}  // namespace

// A file a converter entry matches is compared as the converter's text; a
// converter that fails leaves its message and the path in the pane's memo.
TEST_F(MainWindowLoadTest, ConvertedFilesCompareAsTheConvertersText) {
    // Two converter scripts go into dir_: one turns lower-case letters to upper case, and the
    // other exits with code 3. Both are made executable for the owner.
    const QString script = file("upper.sh", "#!/bin/sh\ntr a-z A-Z < \"$1\"\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QString failing = file("fail.sh", "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(failing, QFile::permissions(failing) | QFileDevice::ExeOwner);
    // The window loads the settings as it starts: the entries come after.
    ui::TF_Main& w = makeWindow();
    QString previousTemp;
    QDir().mkpath(dir_.filePath("temp"));
    // Sets a temporary folder for the converters and keeps the old one in previousTemp, to put
    // back at the end.
    tandex::access::FZSetTempFolder(dir_.filePath("temp/"), previousTemp);
    auto& s = config::AppSettings();
    // The converter entries are kept and restored at the end, as the settings are shared.
    const auto savedEntries = s.PIConfig;
    for (auto& e : s.PIConfig) e.clear();
    // The entry named Upper matches *.up files and runs the upper-case script on them; Fail
    // matches *.bad and runs the failing one.
    s.PIConfig[0] = QStringLiteral("Upper;*.up;$srcfile;%1;0;1;0;1;").arg(script);
    s.PIConfig[1] = QStringLiteral("Fail;*.bad;$srcfile;%1;0;1;0;1;").arg(failing);
    s.PIDisableAll = false;

    // "alpha" converted reads "ALPHA", so the pair has no difference.
    w.TextView().loadAndCompare(3, file("a.up", "alpha\nbeta\n"), file("b.txt", "ALPHA\nBETA\n"));
    const auto& stores = window_->Document();
    EXPECT_EQ(stores.TextLines[1][0]->Text, QStringLiteral("ALPHA"));
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);

    // The converter exits with 3, so the left memo shows that error code with the path.
    w.TextView().loadAndCompare(1, file("c.bad", "x\n"), QString());
    EXPECT_TRUE(w.M_LOpenErr->isVisibleTo(&w));
    EXPECT_TRUE(w.M_LOpenErr->toPlainText().startsWith(QStringLiteral("Plug-In returned error code: 3")))
        << qPrintable(w.M_LOpenErr->toPlainText());

    s.PIConfig = savedEntries;
    tandex::access::FZSetTempFolder(previousTemp, previousTemp);
}
