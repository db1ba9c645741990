/*
 * Tests the log viewer against logs written through TRunLogs. It covers the totals on the filter
 * buttons, the result and free-text filters, a missing log, a log too large for the help-text
 * reader, caption contrast in each colour set, and how the main window reaches the viewer through
 * TFolderViewServices. Each test first writes its log with AddLogColor, OpenLog, AddLogLine and
 * CloseLog, in that order, and only then builds a view and calls ShowLog. The fixtures create the
 * writable root first; LogViewTest also resets the settings there, so the saved search text and
 * width start from defaults.
 */
#include "ui/folders/log_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "jobs/run_logs.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "ui/folders/folder_view_services.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"
#include "ui/main/rtf_reader.h"
#include "ui/main/status_win.h"

using namespace tandex::jobs;

using namespace tandex::folders;
namespace config = tandex::config;
namespace ui = tandex::ui;

namespace {

// Writes one entry as four lines: the source path, the destination, the result and a blank line.
// The destination swaps the leading four characters for "/dest", so "/src/a.txt" gives "to
// /dest/a.txt".
void entry(TRunLogs& logs, int n, const QString& source, const QString& result) {
    logs.AddLogLine(n, "Copy " + source, true);
    logs.AddLogLine(n, "to   /dest" + source.mid(4), true);
    logs.AddLogLine(n, result, false);
    logs.AddLogLine(n, QString(), false);
}

// Three entries: two copied, one failed; the second's path holds a
// backslash.
void writeLog(TRunLogs& logs, int n) {
    // The three colours form the table that the \cf1 and \cf2 codes in the result lines select
    // from, and it has to be in place before OpenLog.
    for (quint32 c : {0u, 255u, 128u}) logs.AddLogColor(n, c);
    // The counts agree with the captions the tests expect: 3 in total, 2 successful and 1 error.
    ASSERT_EQ(logs.OpenLog(n, 3, 2, 1), 0);
    entry(logs, n, "/src/a.txt", " =>  COPY-RESULT: OK!");
    entry(logs, n, "/src/x\\y.txt", " =>  COPY-RESULT: OK!");
    // The failed result carries colour and bold codes; the Errors filter test expects them gone
    // from the shown text.
    entry(logs, n, "/src/b.txt", " =>  COPY-RESULT:\\cf2\\b  ERROR: 5 Access denied\\b0\\cf1 ");
    ASSERT_EQ(logs.CloseLog(n), 0);
}

// Plain text drops the markup, and each blank entry line becomes an empty paragraph, which gives
// the "\n\n" after every result.
QString shown(const TfLogView& view) { return view.RE_LogView->document()->toPlainText(); }

class LogViewTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(config::PrgDir().GetWritableRoot()));
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
    }
    void writeLog(int n) { ::writeLog(logs, n); }
    void entry(int n, const QString& source, const QString& result) { ::entry(logs, n, source, result); }
    // Adding " (off)" to disabled buttons lets one list comparison check both the caption and the
    // enabled state.
    static QStringList captions(const TfLogView& view) {
        QStringList c;
        for (const ui::TFlatButton2* b : {view.fbTotal, view.fbSuccessful, view.fbSkipped, view.fbErrors})
            c << b->Caption() + (b->Enabled() ? "" : " (off)");
        return c;
    }
    // Filtering must not leave its temporary filter file behind.
    bool filterFileLeft() const { return QFile::exists(LogFilterPath()); }

    TRunLogs logs;
};

TEST_F(LogViewTest, ShowsTheTotalsAndFiltersByResultOrFreeText) {
    writeLog(kCopyLog);
    // The window's icon is the logo of the main window's small images.
    QPoint asked;
    // The callback records which image it is asked for and hands back a blue square, so the window
    // icon is not null.
    TfLogView view(nullptr, [&asked](int list, int index, QImage& bitmap) {
        asked = {list, index};
        bitmap = QImage(16, 16, QImage::Format_ARGB32);
        bitmap.fill(Qt::blue);
        return true;
    });
    Watch(&view);
    EXPECT_EQ(asked, QPoint(16, 25));
    EXPECT_FALSE(view.windowIcon().isNull());
    view.ShowLog(kCopyLog, false);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.windowTitle(), " LogView: " + LogFilePath(kCopyLog) + " ");
    EXPECT_EQ(captions(view),
              QStringList({"Total # of files: 3", "Successful: 2", "Skipped files: 0 (off)", "Errors: 1"}));
    EXPECT_EQ(view.fbSuccessful->property("Tag").toInt(), 1);
    const QString whole = shown(view);
    EXPECT_TRUE(whole.startsWith("Copy /src/a.txt\nto   /dest/a.txt\n =>  COPY-RESULT: OK!\n\n")) << whole.toStdString();
    EXPECT_TRUE(whole.contains("Copy /src/x\\y.txt\n")) << whole.toStdString();
    tandex::testing::GrabToPng(&view, "LogView-copy-log");

    // Only the failed entry remains, with its markup stripped, while the total caption stays at 3.
    view.fbErrorsClick();
    EXPECT_EQ(shown(view), "Copy /src/b.txt\nto   /dest/b.txt\n =>  COPY-RESULT: ERROR: 5 Access denied\n\n");
    EXPECT_EQ(captions(view)[0], "Total # of files: 3");
    EXPECT_EQ(view.lFreeTextCount->text(), "");
    EXPECT_FALSE(filterFileLeft());

    // The backslash is matched literally, so only the entry whose path holds "x\y" is shown.
    view.eSearch->setText("x\\y");
    view.fbFreeTextFilterClick();
    EXPECT_EQ(shown(view), "Copy /src/x\\y.txt\nto   /dest/x\\y.txt\n =>  COPY-RESULT: OK!\n\n");
    EXPECT_EQ(view.lFreeTextCount->text(), "1 matches");
    EXPECT_FALSE(filterFileLeft());
    // Editing the search text clears the match count until the filter is run again.
    view.eSearch->setText("x\\");
    EXPECT_EQ(view.lFreeTextCount->text(), "");

    view.fbTotalClick();
    EXPECT_EQ(shown(view), whole);
    // The search text and the place are kept when the window closes.
    view.close();
    EXPECT_EQ(config::AppSettings().LFSearch, "x\\");
    EXPECT_EQ(config::AppSettings().LFW, view.width());
}

TEST_F(LogViewTest, AComparisonsSuccessfulEntriesAreItsEqualAndDifferentPairsAndItsErrorsTheFailures) {
    for (quint32 c : {0u, 255u, 128u}) logs.AddLogColor(kCompareLog, c);
    ASSERT_EQ(logs.OpenLog(kCompareLog, 3, 2, 1), 0);
    entry(kCompareLog, "/src/same.txt", " => COMPARE-RESULT:  OK!");
    // A "NOT Equal" result still counts as successful, because the pair was compared.
    entry(kCompareLog, "/src/changed.txt", " => COMPARE-RESULT:  \\cf2\\b NOT Equal\\cf1\\b0 ");
    // A failed comparison has its own shape: an error line, an indented path line and a result
    // line.
    logs.AddLogLine(kCompareLog, "\\cf2FC-Error: Read Error 5: Access denied", false);
    logs.AddLogLine(kCompareLog, "    Path: /src/locked.txt", true);
    logs.AddLogLine(kCompareLog, " => COMPARE-RESULT: \\b  ERROR: \\b0\\cf1 ", false);
    logs.AddLogLine(kCompareLog, QString(), false);
    ASSERT_EQ(logs.CloseLog(kCompareLog), 0);
    TfLogView view(nullptr, {});
    Watch(&view);
    view.ShowLog(kCompareLog, false);
    const struct {
        const char* button;
        std::function<void()> click;
        QStringList shownPaths;
    } cases[] = {
        {"Successful", [&] { view.fbSuccessfulClick(); }, {"/src/same.txt", "/src/changed.txt"}},
        {"Errors", [&] { view.fbErrorsClick(); }, {"/src/locked.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Going back to the total view first keeps each case from filtering an already filtered
        // text.
        view.fbTotalClick();
        c.click();
        const QString text = shown(view);
        for (const char* path : {"/src/same.txt", "/src/changed.txt", "/src/locked.txt"})
            EXPECT_EQ(text.contains(path), c.shownPaths.contains(path)) << path << "\n" << text.toStdString();
    }
}

TEST_F(LogViewTest, ButtonCaptionsStayReadableInEveryColourSet) {
    TfLogView view(nullptr, {});
    auto& s = config::AppSettings();
    // 4.5 is the common contrast minimum for normal text; it is checked against each built-in set
    // in both looks.
    for (int set : {0, 1, 2, 3, 4, config::kFlatBlueSet}) {
        s.ColorSets[size_t(set)] = config::BuiltInColorSet(set);
        s.COSetIdx = set;
        for (bool flat : {false, true}) {
            SCOPED_TRACE(config::BuiltInColorSetName(set).toStdString() + (flat ? " flat" : " classic"));
            view.ApplyTheme(flat);
            const QColor text = view.fbTotal->palette().color(QPalette::WindowText);
            // TColor keeps red in the low byte, so pure red (255,0,0) packs as 0x0000FF.
            const ui::TColor caption = ui::TColor(text.red() | (text.green() << 8) | (text.blue() << 16));
            EXPECT_GE(ui::ContrastRatio(caption, s.ColorSets[size_t(set)][config::TBEndCol]), 4.5);
        }
    }
}

TEST_F(LogViewTest, AMissingLogSaysSoWithEmptyTotals) {
    writeLog(kCompareLog);
    TfLogView view;
    Watch(&view);
    view.ShowLog(kCompareLog, false);
    // Asking for log 3 right after a valid log shows that the earlier title and totals are
    // cleared.
    view.ShowLog(3, false);
    EXPECT_EQ(view.windowTitle(), " LogView ");
    EXPECT_EQ(shown(view), "\n ==> Logfile: '" + LogFilePath(3) + "' not found! <==");
    EXPECT_EQ(captions(view), QStringList({"Total # of files: 0", "Successful: 0 (off)", "Skipped files: 0 (off)",
                                           "Errors: 0 (off)"}));
    // A filter on it shows nothing new and finds nothing.
    view.eSearch->setText("a");
    // Filtering the not-found text finds nothing and leaves the message in place.
    view.fbFreeTextFilterClick();
    EXPECT_EQ(view.lFreeTextCount->text(), "0 matches");
    EXPECT_TRUE(shown(view).endsWith("not found! <=="));
    EXPECT_FALSE(filterFileLeft());
}

TEST_F(LogViewTest, ALogPastTheHelpTextsLimitShowsWhole) {
    for (quint32 c : {0u, 255u, 128u}) logs.AddLogColor(kCompareLog, c);
    // 1300 entries with names of about 7000 characters push the file past RtfMaxSize.
    ASSERT_EQ(logs.OpenLog(kCompareLog, 1300, 1300, 0), 0);
    const QString longName = "/" + QString(7000, 'n');
    for (int i = 0; i < 1300; ++i) entry(kCompareLog, "/src" + longName + QString::number(i), " => OK!");
    ASSERT_EQ(logs.CloseLog(kCompareLog), 0);
    ASSERT_GT(QFileInfo(LogFilePath(kCompareLog)).size(), ui::RtfMaxSize);

    TfLogView view;
    view.ShowLog(kCompareLog, false);
    const QTextDocument* doc = view.RE_LogView->document();
    // Four blocks per entry plus a trailing one gives 5201; the last entry's result is block
    // 4*1299+2 = 5198.
    EXPECT_EQ(doc->blockCount(), 4 * 1300 + 1);
    EXPECT_EQ(doc->findBlockByNumber(4 * 1299 + 2).text(), " => OK!");
    EXPECT_TRUE(doc->findBlockByNumber(4 * 1299).text().endsWith("1299"));
}

// The main window reaches the viewer only through its seam.
class LogViewMainWindowTest : public tandex::testing::ComparedWindowFixture {
protected:
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(config::PrgDir().GetWritableRoot()));
    }
    TRunLogs logs;
};

TEST_F(LogViewMainWindowTest, OpensBothLogsCopiesTheViewersSelectionAndPassesTheLook) {
    writeLog(logs, kCompareLog);
    writeLog(logs, kCopyLog);
    ui::TF_Main& window = makeWindow();
    TFolderViewServices services(&window);
    // The main window finds the viewer only through this registered seam, which is cleared at the
    // end of the test.
    ui::setFolderView(&services);
    TfLogView& view = *services.LogView();
    EXPECT_FALSE(services.LogViewVisible());

    struct Case {
        const char* item;
        int log;
    } cases[] = {{"ViewlastFCLog", kCompareLog}, {"ViewlastCopyLog", kCopyLog}};
    for (const Case& c : cases) {
        QAction* item = window.findChild<QAction*>(c.item);
        ASSERT_TRUE(item && item->isVisible()) << c.item;
        // Each menu action loads its own log into the same viewer and shows it.
        item->trigger();
        EXPECT_TRUE(services.LogViewVisible()) << c.item;
        EXPECT_EQ(view.CurrentLog, c.log);
        EXPECT_EQ(view.windowTitle(), " LogView: " + LogFilePath(c.log) + " ");
    }
    // After the loop the viewer holds the copy log, the last one shown.
    EXPECT_TRUE(shown(view).startsWith("Copy /src/a.txt\n"));
    tandex::testing::GrabToPng(&view, "LogView-from-main-window");

    // While the viewer is open, the main window's Copy takes the viewer's
    // selection, not the panes'.
    compare({"one", "two"}, {"one", "too"});
    // Selecting every left-pane row gives the panes a selection of their own, so the two Copy
    // results can be told apart.
    window.SelectCommands().SelectLeftAllClick(nullptr);
    QTextCursor cursor(view.RE_LogView->document());
    // Selecting up to the end of the first block gives exactly "Copy /src/a.txt".
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view.RE_LogView->setTextCursor(cursor);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Copy /src/a.txt");
    view.close();
    EXPECT_FALSE(services.LogViewVisible());
    // With the viewer closed, Copy falls back to the selected pane rows.
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "one\ntwo\n");

    auto& s = config::AppSettings();
    // Sets 0 and 10 test whether the viewer's head colour and flat look follow the main window's
    // colour scheme.
    for (int set : {0, 10}) {
        s.COSetIdx = set;
        window.applyColorScheme();
        EXPECT_EQ(view.P_Head->palette().color(QPalette::Window),
                  ui::ToQColor(s.ColorSets[size_t(set)][config::TBEndCol]));
        EXPECT_EQ(view.fbTotal->Flat(), config::FlatLook() != 0);
    }
    // Unregistering keeps later tests from reaching services that go out of scope here.
    ui::setFolderView(nullptr);
}

}  // namespace
