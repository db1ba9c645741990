// The folder view as a user sees it: two real trees on disk are read into
// the folder-entry stores, the window shows them offscreen in the tree and
// the list view, and the grabs are checked by cell backgrounds (never by
// glyphs) and kept as PNGs.

#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimeZone>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "access/file_times.h"
#include "config/color_sets.h"
#include "tests/config/qt_print.h"
#include "tests/ui/main/window_folders.h"
#include "tests/ui/main/folder_window_fixture.h"
#include "ui/main/find_replace.h"
#include "ui/main/form_layout.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/hover_text.h"
#include "ui/main/row_area.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using namespace tandex::config;

namespace {

using tandex::testing::rgb;

class MainWindowFolderViewTest : public tandex::testing::FolderWindowFixture {};

TEST_F(MainWindowFolderViewTest, TreeViewPaintsCellsIconsAndSeparators) {
    ui::TF_Main& w = showTrees();
    const int added = rowOfPath("docs/extra.txt");
    const int newdir = rowOfPath("newdir");
    const int same = rowOfPath("docs/readme.txt");
    ASSERT_GE(added, 0);
    ASSERT_GE(newdir, 0);
    const QImage image = grab("Tree");
    const auto& set = AppSettings().ColorSets[size_t(AppSettings().COSetIdx)];
    // A right-only file: the left cell on AddBgCol with the status icon.
    EXPECT_EQ(cellPixel(image, 1, added), rgb(set[AddBgCol]));
    EXPECT_EQ(w.FolderView().folderRowIconRole(1, added, false), ui::irFileStatus);
    EXPECT_EQ(w.FolderView().folderRowIconRole(2, added, false), ui::irFile);
    EXPECT_EQ(cellPixel(image, 1, same), rgb(set[TextBgCol]));
    // A folder missing on the left: the not-found folder, open or closed.
    EXPECT_EQ(w.FolderView().folderRowIconRole(1, newdir, false), ui::irFolderOpenNotFound);
    window_->FolderRows().ToggleFolderRow(newdir);
    EXPECT_EQ(w.FolderView().folderRowIconRole(1, newdir, false), ui::irFolderClosedNotFound);
    EXPECT_EQ(w.FolderView().folderRowIconRole(2, rowOfPath("src/bundle.zip"), false), ui::irArchive);

    // Separators at the shown info sections, from the pane top down.
    const ui::TLayoutGeometry& g = w.Geometry();
    for (int section : {2, 3, 4, 8, 9, 10}) {
        const QPoint at = w.RowArea()->mapTo(&w, QPoint(g.columnEdges[size_t(section)], g.paneBottom - 4) - w.RowArea()->pos());
        EXPECT_EQ(image.pixel(at), qRgb(0xC0, 0xC0, 0xC0)) << section;
    }
}

TEST_F(MainWindowFolderViewTest, PicturesFitTheirRowBeforeTheNameAtEveryFontSize) {
    ui::TF_Main& w = showTrees();
    // Solid pictures: every pixel they cover can be found again.
    const QRgb magenta = qRgb(255, 0, 255);
    for (QImage& picture : *w.ToolImages().ImageList(32)) picture.fill(magenta);
    for (int size : {6, 8, 10, 14, 20, 28}) {
        SCOPED_TRACE(size);
        AppSettings().AFFont = {QStringLiteral("DejaVu Sans Mono"), size, 0};
        w.applyPaneFont();
        w.arrangeLayout(ui::vtFolder);
        const QImage image = grab(QStringLiteral("Pictures%1").arg(size));
        const ui::TLayoutGeometry& g = w.Geometry();
        const int lh = w.LineHeight(), cw = w.CharWidth();
        const QPoint shift = w.RowArea()->mapTo(&w, QPoint(0, 0) - w.RowArea()->pos());
        int rowsWithPictures = 0;
        for (int row = w.topRow(ui::vtFolder) - 1; row < window_->Document().VisibleRowCount(); ++row) {
            const int y0 = g.paneTop + (row - w.topRow(ui::vtFolder) + 1) * lh;
            if (y0 + lh >= g.paneBottom) break;
            const int nameX = g.leftTextX + (window_->FolderRows().RowFolderDepth(row) * 2 + 3) * cw;
            QRect box;
            for (int y = y0 - lh; y < y0 + 2 * lh; ++y)
                for (int x = g.leftTextX; x < g.columnEdges[2]; ++x) {
                    const QPoint at = QPoint(x, y) + shift;
                    if (!image.rect().contains(at) || image.pixel(at) != magenta) continue;
                    // A pixel of the neighbours' pictures lies in their own bands.
                    if (y >= y0 && y < y0 + lh) box |= QRect(x, y, 1, 1);
                    else if (y >= y0 + lh && row + 1 < window_->Document().VisibleRowCount()) continue;
                    else if (y < y0 && row > w.topRow(ui::vtFolder) - 1) continue;
                    else ADD_FAILURE() << "row " << row << " picture outside the rows at y " << y;
                }
            if (box.isEmpty()) continue;
            ++rowsWithPictures;
            EXPECT_LT(box.right(), nameX) << "row " << row << " picture over the name";
            EXPECT_GE(box.height(), lh - 1) << "row " << row;
            EXPECT_LE(box.height(), lh) << "row " << row;
        }
        EXPECT_GE(rowsWithPictures, 3);
    }
}

TEST_F(MainWindowFolderViewTest, StatusOfAnAbsentEntryRunsAcrossItsEmptyInfoColumns) {
    const QString name = QStringLiteral("only_right_with_a_rather_long_name.txt");
    write(tmp_.filePath("right/") + name, "r");
    write(tmp_.filePath("left/") + "both.txt", "b");
    write(tmp_.filePath("right/") + "both.txt", "b");
    ui::TF_Main& w = showWrittenTrees();
    auto& set = AppSettings().ColorSets[size_t(AppSettings().COSetIdx)];
    set[OrphanedCol] = 0x0000C0;
    const int row = rowOfPath(name);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(window_->Rows().RowText(1, row).endsWith(QStringLiteral("[File not found]")));
    const QImage image = grab("AbsentStatus");
    const ui::TLayoutGeometry& g = w.Geometry();
    const QPoint shift = w.RowArea()->mapTo(&w, QPoint(0, 0) - w.RowArea()->pos());
    const int y0 = g.paneTop + (row - w.topRow(ui::vtFolder) + 1) * w.LineHeight();
    int red = 0;
    for (int y = y0; y < y0 + w.LineHeight(); ++y)
        for (int x = g.columnEdges[2] + 2; x < g.columnEdges[5] - 2; ++x) {
            const QRgb p = image.pixel(QPoint(x, y) + shift);
            red += qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90;
        }
    EXPECT_GT(red, 20) << "the status is cut at the Size column";
}

TEST_F(MainWindowFolderViewTest, PlaceholderLevelShowsEmptyWithThePlaceholderIcon) {
    ui::TF_Main& w = makeWindow();
    using namespace tandex::testing;
    addFolder(w, 0, 0, QStringLiteral("pair"));
    addFile(w, 1, QStringLiteral("pair/a.txt"), 3);
    // A pair-list level that one side lacks.
    entryAt(w, 1, 0)->Path = QString(QChar(0xA0)) + "pair";
    showFolders(w);
    window_->FolderRows().OpenAllFolders();
    w.Tabs().switchView(ui::vtFolder, false, false);
    grab("Placeholder");
    EXPECT_TRUE(window_->Rows().RowText(1, 0).startsWith(QChar(0xA0)));
    EXPECT_EQ(w.FolderView().folderRowIconRole(1, 0, true), ui::irFolderOpenPlaceholder);
    window_->FolderRows().ToggleFolderRow(0);
    EXPECT_EQ(w.FolderView().folderRowIconRole(1, 0, true), ui::irFolderClosedPlaceholder);
}

TEST_F(MainWindowFolderViewTest, NothingIsPaintedWhileAComparisonRuns) {
    ui::TF_Main& w = showTrees();
    const int added = rowOfPath("docs/extra.txt");
    services_.state = 2;
    const int before = w.RowArea()->PaintCount();
    QImage image = grab("Running");
    EXPECT_GT(w.RowArea()->PaintCount(), before);
    // The panes show their background and no row.
    EXPECT_EQ(cellPixel(image, 1, added), rgb(AppSettings().ColorSets[size_t(AppSettings().COSetIdx)][TextBgCol]));
    services_.state = 1;
    image = grab("Ended");
    EXPECT_EQ(cellPixel(image, 1, added), rgb(AppSettings().ColorSets[size_t(AppSettings().COSetIdx)][AddBgCol]));
}

TEST_F(MainWindowFolderViewTest, ListViewAndBackKeepTheCaretOnTheFirstSelectedRow) {
    ui::TF_Main& w = showTrees();
    auto& f = window_->FolderRows();
    const int notes = rowOfPath("docs/notes.txt");
    f.SetFolderRowSelected(1, notes, true);
    w.BB_VIEWMODEClick(w.MenusToolbar().TB_VIEWMODE);
    ASSERT_FALSE(AppSettings().FCTreeView);
    EXPECT_EQ(window_->Editor().GetCaretRow(), rowOfPath("docs/notes.txt"));
    EXPECT_FALSE(w.HC1->isVisible());
    const QImage list = grab("List");
    // A changed pair is drawn with character marks on its row colour.
    const auto& set = AppSettings().ColorSets[size_t(AppSettings().COSetIdx)];
    EXPECT_EQ(cellPixel(list, 2, rowOfPath("docs/extra.txt")), rgb(set[AddBgCol]));
    w.BB_VIEWMODEClick(w.MenusToolbar().TB_VIEWMODE);
    ASSERT_TRUE(AppSettings().FCTreeView);
    EXPECT_EQ(window_->Editor().GetCaretRow(), rowOfPath("docs/notes.txt"));
    EXPECT_TRUE(w.HC1->isVisible());
}

TEST_F(MainWindowFolderViewTest, TreeCommandsExpandCollapseAndEnableTheirItems) {
    ui::TF_Main& w = showTrees();
    auto& f = window_->FolderRows();
    const int all = f.FolderRowCount;
    // The selection goes; only the current row stays marked.
    const int current = rowOfPath("src/main.cpp");
    click(current);
    f.SetFolderRowSelected(1, rowOfPath("top.txt"), true);
    w.FolderView().pmCloseAllFoldersClick(w.MenusToolbar().TB_COLLAPSE);
    EXPECT_LT(f.FolderRowCount, all);
    EXPECT_EQ(selectedRows(), std::vector<int>{rowOfPath("src")});

    f.SetFolderRowSelected(1, rowOfPath("top.txt"), true);
    // TB_HEX in the folder view expands all.
    w.TextView().BB_HEXClick(w.MenusToolbar().TB_HEX);
    EXPECT_EQ(f.FolderRowCount, all);
    EXPECT_EQ(selectedRows(), std::vector<int>{rowOfPath("src")});

    // A subtree collapses and opens again under the caret.
    const int docs = rowOfPath("docs");
    window_->Editor().Caret.Row = docs;
    w.FolderView().pmCloseAllSubFoldersClick(nullptr);
    EXPECT_EQ(f.RowFolderState(docs), 1);
    EXPECT_LT(f.FolderRowCount, all);
    w.FolderView().pmOpenAllSubFoldersClick(nullptr);
    EXPECT_EQ(f.FolderRowCount, all);
    EXPECT_EQ(f.RowFolderState(rowOfPath("docs/deep")), 2);

    EXPECT_TRUE(w.FolderView().pmOpenAllFolders1->isEnabled());
    AppSettings().FCTreeView = false;
    f.RebuildFolderRows();
    EXPECT_FALSE(w.FolderView().pmOpenAllFolders1->isEnabled());
    EXPECT_FALSE(w.FolderView().pmCloseAllFolders1->isEnabled());
}

TEST_F(MainWindowFolderViewTest, DetailsShowEachRootAndTheRowPath) {
    ui::TF_Main& w = showTrees();
    AppSettings().GSDetailPanel = true;
    const int row = rowOfPath("docs/notes.txt");
    w.Readouts().refreshDetails(row);
    EXPECT_EQ(w.eLine1->toPlainText(), tmp_.filePath("left/") + "docs/notes.txt");
    EXPECT_EQ(w.eLine2->toPlainText(), tmp_.filePath("right/") + "docs/notes.txt");
}

// What the window reads out about the view shown: the pane headers, the
// status bar and the details lines.
struct Readouts {
    QString head1, head2, status, line1, line2;
    bool operator==(const Readouts&) const = default;
};

void PrintTo(const Readouts& r, std::ostream* os) {
    *os << "\n  heads: " << r.head1.toStdString() << " / " << r.head2.toStdString()
        << "\n  status: " << r.status.toStdString() << "\n  details: " << r.line1.toStdString() << " / "
        << r.line2.toStdString();
}

Readouts readouts(const ui::TF_Main& w) {
    return {w.pAI1->text(), w.pAI2->text(), w.P_StatusBar->text(), w.eLine1->toPlainText(),
            w.eLine2->toPlainText()};
}

// Back from a file pair whose caret stood on another line, the folder view
// reads out its own row and its roots again, as it did before the pair
// opened; after collapsing or expanding every folder, the row now under
// the caret.
TEST_F(MainWindowFolderViewTest, ReadoutsFollowTheShownViewAndItsCurrentRow) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    QByteArray lines;
    for (int i = 1; i <= 12; ++i) lines += "line " + QByteArray::number(i) + "\n";
    for (const char* name : {"b/one.txt", "b/two.txt", "c.txt", "d/x.txt"}) {
        write(l + name, "same");
        write(r + name, "same");
    }
    write(l + "m.txt", lines, 0);
    write(r + "m.txt", QByteArray(lines).replace("line 3", "LINE 3"), 7200);
    auto& s = AppSettings();
    s.GSDetailPanel = true;
    s.GSStaDisp = true;
    ui::TF_Main& w = showWrittenTrees();
    // The roots' times, which a run leaves in the stores for the headers.
    auto& st = window_->Document();
    st.FileTimes[1] = tandex::access::FZDateTimeToFileTime(QDateTime(QDate(2019, 5, 1), QTime(8, 0), QTimeZone::utc()));
    st.FileTimes[2] = tandex::access::FZDateTimeToFileTime(QDateTime(QDate(2019, 6, 1), QTime(9, 0), QTimeZone::utc()));
    const int pair = rowOfPath("m.txt");
    ASSERT_GE(pair, 1);
    click(pair);
    w.refreshView();
    const Readouts folder = readouts(w);
    ASSERT_TRUE(folder.line1.endsWith("m.txt")) << folder.line1.toStdString();
    ASSERT_TRUE(folder.status.startsWith(QString("Ln  %1 | ").arg(pair + 1))) << folder.status.toStdString();

    w.Mouse().FormDblClick(w.RowArea());
    ASSERT_EQ(w.ViewType(), ui::vtText);
    for (int i = 0; i < 8; ++i) {
        int key = Qt::Key_Down;
        w.Keys().FormKeyDown(&w, key, Qt::NoModifier);
    }
    ASSERT_GT(window_->Editor().GetCaretRow(), pair);
    ASSERT_NE(readouts(w), folder);
    w.Tabs().P_TAB0Click(w.Tabs().P_TAB[0]);
    ASSERT_EQ(w.ViewType(), ui::vtFolder);
    EXPECT_EQ(readouts(w), folder);

    // Collapsing and expanding keep the current item: a file folded away
    // hands over to its folder, which stays current when all open again.
    const int caret = rowOfPath("b/two.txt");
    click(caret);
    w.FolderView().pmCloseAllFoldersClick(w.MenusToolbar().TB_COLLAPSE);
    auto current = [&] {
        return st.RootedPath(1, window_->FolderRows().FolderRowPath(1, window_->Editor().GetCaretRow()));
    };
    EXPECT_EQ(current(), l + "b");
    EXPECT_EQ(w.eLine1->toPlainText(), current());
    w.FolderView().pmOpenAllFoldersClick(nullptr);
    EXPECT_EQ(current(), l + "b");
    EXPECT_EQ(w.eLine1->toPlainText(), current());
    // What the status bar shows is what it shows when asked afresh.
    const Readouts shown = readouts(w);
    w.Readouts().updateStatusBar();
    EXPECT_EQ(readouts(w), shown);
}

// The row current after a command, as every read-out names it: the caret,
// the status bar's line, the details lines and the marked row.
struct Current {
    int caretRow = -1, statusRow = -1;
    QString details;
    std::vector<int> marked;
};

Current currentOf(ui::TF_Main& w) {
    // The status bar is written once the rows are painted.
    w.RowArea()->repaint();
    QCoreApplication::sendPostedEvents(&w, QEvent::MetaCall);
    Current c;
    c.caretRow = w.Editor().GetCaretRow();
    // "Ln 12 | ...": the folder view names a row, no column.
    const QString status = w.P_StatusBar->text();
    const qsizetype bar = status.indexOf(QLatin1String(" | "));
    if (status.startsWith(QLatin1String("Ln ")) && bar > 0) {
        bool number = false;
        const int line = status.mid(3, bar - 3).trimmed().toInt(&number);
        if (number) c.statusRow = line - 1;
    }
    c.details = w.eLine2->toPlainText().trimmed();
    for (int row = 0; row < w.FolderRows().FolderRowCount; ++row)
        if (w.FolderRows().IsFolderRowSelected(row)) c.marked.push_back(row);
    return c;
}

// Every key that moves the current row shows that row in the details lines
// and the status bar, as a click does.
TEST_F(MainWindowFolderViewTest, EveryKeyMoveShowsTheNewRowInTheReadouts) {
    auto& s = AppSettings();
    s.GSDetailPanel = true;
    s.GSStaDisp = true;
    ui::TF_Main& w = showTrees();
    const auto& st = window_->Document();
    const auto& f = window_->FolderRows();
    click(2);
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
    } keys[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier},          {"Down again", Qt::Key_Down, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},              {"PgDn", Qt::Key_PageDown, Qt::NoModifier},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier},        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
        {"Up from the end", Qt::Key_Up, Qt::NoModifier}, {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        const int before = window_->Editor().GetCaretRow();
        int key = k.key;
        w.Keys().FormKeyDown(&w, key, k.mods);
        const Current c = currentOf(w);
        ASSERT_NE(c.caretRow, before);
        EXPECT_EQ(c.statusRow, c.caretRow) << w.P_StatusBar->text().toStdString();
        EXPECT_EQ(c.details, st.RootedPath(2, f.FolderRowPath(2, c.caretRow)));
        EXPECT_EQ(c.marked, std::vector<int>{c.caretRow});
    }
}

// Collapsing and expanding every folder, and selecting everything (which
// opens every folder), keep the item current, not its row number: a file
// folded away hands over to its nearest shown folder; the status bar, the
// details lines and the marked row name it.
TEST_F(MainWindowFolderViewTest, WholeTreeCommandsKeepTheCurrentItem) {
    auto& s = AppSettings();
    s.GSDetailPanel = true;
    s.GSStaDisp = true;
    ui::TF_Main& w = showTrees();
    const auto& st = window_->Document();
    auto& f = window_->FolderRows();
    QAction* selectAllLeft = w.findChild<QAction*>("pmInLeftPane1");
    ASSERT_TRUE(selectAllLeft);
    // Folders closed above the current row: their rows come in before it.
    auto currentBelowClosedFolders = [&] {
        f.CloseAllFolders();
        f.ToggleFolderRow(rowOfPath("src"));
        w.PaneView().updateRowRange();
        click(rowOfPath("src/main.cpp"));
    };
    const struct {
        const char* name;
        std::function<void()> command;
        const char* current;
        bool onlyMarked;
    } steps[] = {
        {"a deep row clicked", [&] { click(rowOfPath("docs/deep/inner.txt")); }, "docs/deep/inner.txt", true},
        {"collapse all", [&] { w.FolderView().pmCloseAllFoldersClick(w.MenusToolbar().TB_COLLAPSE); }, "docs", true},
        {"expand all", [&] { w.FolderView().pmOpenAllFoldersClick(w.FolderView().pmOpenAllFolders1); }, "docs", true},
        {"set up", currentBelowClosedFolders, "src/main.cpp", true},
        {"expand all over closed folders", [&] { w.FolderView().pmOpenAllFoldersClick(w.FolderView().pmOpenAllFolders1); }, "src/main.cpp",
         true},
        {"set up again", currentBelowClosedFolders, "src/main.cpp", true},
        {"select all in the left pane", [&] { selectAllLeft->trigger(); }, "src/main.cpp", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.command();
        const int row = rowOfPath(step.current);
        ASSERT_GE(row, 0);
        const Current c = currentOf(w);
        EXPECT_EQ(c.caretRow, row);
        EXPECT_EQ(c.statusRow, row) << w.P_StatusBar->text().toStdString();
        EXPECT_FALSE(w.P_StatusBar->text().contains("Col")) << w.P_StatusBar->text().toStdString();
        EXPECT_EQ(c.details, st.RootedPath(2, step.current));
        if (step.onlyMarked)
            EXPECT_EQ(c.marked, std::vector<int>{row});
        else
            EXPECT_NE(std::find(c.marked.begin(), c.marked.end(), row), c.marked.end());
    }
}

// A generated tree of the given number of entries, in folders of ten
// files, every folder closed, shown in the folder view.
void showGeneratedTree(ui::TF_Main& w, int entries) {
    using tandex::testing::addFile;
    using tandex::testing::addFolder;
    auto& st = w.Document();
    st.ClearFolderEntries();
    st.FolderEntryCount = 0;
    int index = 0;
    for (int folder = 0; index < entries; ++folder) {
        const QString name = QStringLiteral("d%1").arg(folder, 5, 10, QLatin1Char('0'));
        addFolder(w, index++, 0, name);
        for (int file = 0; file < 10 && index < entries; ++file)
            addFile(w, index++, name + QStringLiteral("/f%1.txt").arg(file), 100);
    }
    st.FolderRoots[1] = QStringLiteral("/left/");
    st.FolderRoots[2] = QStringLiteral("/right/");
    st.FolderMode = 1;
    AppSettings().FCTreeView = true;
    w.FolderRows().RebuildFolderRows();
    w.Tabs().switchView(ui::vtFolder, false, false);
    w.PaneView().updateRowRange();
}

class PaintCount : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// "Select all" opens every folder of a large tree and marks every row in
// one pass: the entries its walk looks at grow with the rows (a walk that
// went back over the tree for each folder would look at thousands of
// times as many), and the status bar is drawn as often for 40,000 rows as
// for 10,000, not once per folder.
TEST_F(MainWindowFolderViewTest, SelectAllIsOnePassOverTheRows) {
    AppSettings().GSStaDisp = true;
    ui::TF_Main& w = makeWindow();
    auto& f = window_->FolderRows();
    QAction* selectAllLeft = w.findChild<QAction*>("pmInLeftPane1");
    ASSERT_TRUE(selectAllLeft);
    struct Run {
        quint64 walked = 0;
        int statusPaints = 0;
    };
    auto run = [&](int entries) {
        showGeneratedTree(w, entries);
        f.CloseAllFolders();
        f.ClearFolderSelection();
        w.PaneView().updateRowRange();
        PaintCount status;
        w.P_StatusBar->installEventFilter(&status);
        const quint64 before = f.EntriesWalked;
        selectAllLeft->trigger();
        Run r{f.EntriesWalked - before, 0};
        w.P_StatusBar->removeEventFilter(&status);
        r.statusPaints = status.paints;
        EXPECT_EQ(f.FolderRowCount, entries);
        EXPECT_EQ(f.SelectedFolderEntryCount(false), entries);
        return r;
    };
    const Run small = run(10000);
    const Run large = run(40000);
    EXPECT_GE(small.walked, 10000u);
    EXPECT_LE(small.walked, 3u * 10000u);
    EXPECT_LE(large.walked, 3u * 40000u) << "10,000 rows: " << small.walked << ", 40,000 rows: " << large.walked;
    EXPECT_EQ(large.statusPaints, small.statusPaints);
}

// The strongest contrast any pixel of a band of a row's cell has to the
// cell's brush: the band holds only text, so this is the contrast of the
// pen the text was written with, less what the blending of the glyphs'
// edges takes off.
double strongestContrast(const QImage& image, const ui::TF_Main& w, int row, int x1, int x2, QRgb brush) {
    const int lh = w.LineHeight();
    const int top = w.Geometry().paneTop + (row - w.topRow(ui::vtFolder) + 1) * lh;
    double best = 1.0;
    for (int y = top + 1; y < top + lh - 1; ++y)
        for (int x = x1; x < x2; ++x) {
            const QRgb p = image.pixel(w.RowArea()->mapTo(&w, QPoint(x, y) - w.RowArea()->pos()));
            const auto bgr = [](QRgb c) { return quint32(qRed(c)) | quint32(qGreen(c)) << 8 | quint32(qBlue(c)) << 16; };
            best = std::max(best, ui::ContrastRatio(bgr(p), bgr(brush)));
        }
    return best;
}

// "Mars Storm": a file selected on the right mirrors its selection on the
// left in a cream colour, and its differing size is written inside the
// brown selection; both read.
TEST_F(MainWindowFolderViewTest, SelectionAndItsMirrorReadInMarsStorm) {
    ui::TF_Main& w = showTrees();
    AppSettings().COSetIdx = 3;
    AppSettings().ColorSets[3] = BuiltInColorSet(3);
    auto& f = window_->FolderRows();
    const int row = rowOfPath("docs/notes.txt");
    ASSERT_GE(row, 0);
    f.SetFolderRowSelected(2, row, true);
    const QImage image = grab("MarsStormSelection");
    const auto& set = AppSettings().ColorSets[3];
    const ui::TLayoutGeometry& g = w.Geometry();
    const int cw = w.CharWidth();
    // The mirrored name on the left (depth 1: five cells of indent).
    const int name = g.leftTextX + 5 * cw + 1;
    // Pens of 4.5:1 show at 4.0 at least in the pixels (unreadable ones
    // showed 1.1 and 1.4).
    EXPECT_GE(strongestContrast(image, w, row, name, name + 9 * cw, rgb(set[SelMateBgCol])), 4.0);
    // The differing size inside the selection on the right.
    EXPECT_GE(strongestContrast(image, w, row, g.columnEdges[8] + 2, g.columnEdges[9] - 2, rgb(set[SelTxtBgCol])), 4.0);
}

TEST_F(MainWindowFolderViewTest, HeaderHintsAndPressedSection) {
    ui::TF_Main& w = showTrees();
    grab("Header");
    const int x = w.HC1->sectionViewportPosition(4) + 3;
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), w.HC1->mapToGlobal(QPointF(x, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.HC1->viewport(), &move);
    EXPECT_EQ(w.HC1->toolTip(), ui::headerSectionHint(4));
    EXPECT_EQ(w.HC1->property("Tag").toInt(), 4);

    auto& set = AppSettings().ColorSets[size_t(AppSettings().COSetIdx)];
    set[HeadLnBgCol] = 0x00F0E010;
    QImage section(40, 20, QImage::Format_RGB32);
    QPainter p(&section);
    w.FolderView().HC1DrawSection(p, 5, QRect(0, 0, 40, 20), true);
    p.end();
    EXPECT_EQ(section.pixel(20, 10), rgb(0x00F0E000));
}

TEST_F(MainWindowFolderViewTest, DifferencesAreFoundInsideClosedFolders) {
    ui::TF_Main& w = showNavTrees();
    auto& f = window_->FolderRows();
    auto& ed = window_->Editor();
    AppSettings().GSLineSelect = false;
    w.Navigation().BB_DIFNEXTClick(w.MenusToolbar().TB_DIFNEXT);
    const int x = rowOfPath("outer/inner/x.txt");
    ASSERT_GE(x, 0) << "both folders opened on the way";
    EXPECT_EQ(ed.Caret.Row, x);
    EXPECT_EQ(f.RowFolderState(rowOfPath("outer")), 2);
    EXPECT_EQ(selectedRows(), (std::vector<int>{x, x + 1}));
    grab("NextThroughClosed");

    closeAll();
    AppSettings().GSLineSelect = true;
    w.Navigation().BB_DIFNEXTClick(w.MenusToolbar().TB_DIFNEXT);
    EXPECT_EQ(selectedRows(), (std::vector<int>{rowOfPath("outer/inner/x.txt")}));

    // Backwards, a closed folder is entered at its last child.
    closeAll();
    w.Navigation().LastDifference1Click(w.MenusToolbar().TB_DIFPREV);
    EXPECT_EQ(ed.Caret.Row, rowOfPath("zeta/c.txt"));
    EXPECT_EQ(selectedRows(), (std::vector<int>{rowOfPath("zeta/c.txt")}));

    // After a folder run the first difference shows on its newer side, once.
    closeAll();
    AppSettings().TCSelFirstDif = true;
    window_->Document().PickNewerSide = 1;
    w.Navigation().gotoFirstDifference();
    EXPECT_EQ(ed.Caret.Row, rowOfPath("outer/inner/x.txt"));
    EXPECT_EQ(ed.ActiveSide, 2);
    EXPECT_EQ(window_->Document().PickNewerSide, 0);
}

TEST_F(MainWindowFolderViewTest, LongestPathAndGoToLineSelectTheirRow) {
    ui::TF_Main& w = showNavTrees();
    auto& ed = window_->Editor();
    services_.maxDepth = 1;
    ed.SetActiveSide(2);
    w.Navigation().gotoLongestLine();
    const int x = rowOfPath("outer/inner/x.txt");
    ASSERT_GE(x, 0);
    EXPECT_EQ(ed.Caret.Row, x);
    EXPECT_EQ(ed.ActiveSide, 1);
    EXPECT_EQ(selectedRows(), std::vector<int>{x});

    w.Navigation().gotoLine(2, rowOfPath("zeta/a.txt"), 0);
    EXPECT_EQ(ed.Caret.Row, rowOfPath("zeta/a.txt"));
    EXPECT_EQ(ed.ActiveSide, 2);
    EXPECT_EQ(selectedRows(), std::vector<int>{rowOfPath("zeta/a.txt")});
}

TEST_F(MainWindowFolderViewTest, ClicksToggleFoldersAndSelectWholeRows) {
    ui::TF_Main& w = showTrees();
    auto& f = window_->FolderRows();
    const int docs = rowOfPath("docs");
    // Strictly inside the expander: the folder toggles, nothing is selected.
    click(docs, Qt::NoModifier, 3);
    EXPECT_EQ(f.RowFolderState(docs), 1);
    EXPECT_TRUE(selectedRows().empty());
    grab("ExpanderClosed");
    click(docs, Qt::NoModifier, 3);
    EXPECT_EQ(f.RowFolderState(docs), 2);

    const int notes = rowOfPath("docs/notes.txt"), readme = rowOfPath("docs/readme.txt");
    click(notes);
    click(readme, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{notes, readme}));
    click(notes, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), std::vector<int>{readme});
    click(0);
    click(notes, Qt::ShiftModifier);
    // extra.txt is right-only: the left pane's mark drops from it.
    const std::vector<int> range{0, rowOfPath("docs"), notes};
    EXPECT_EQ(selectedRows(), range);

    // While a comparison fills the stores a click changes nothing.
    services_.state = 2;
    click(docs, Qt::NoModifier, 3);
    click(readme);
    EXPECT_EQ(f.RowFolderState(docs), 2);
    EXPECT_EQ(selectedRows(), range);
    EXPECT_FALSE(w.Navigation().FormMouseWheel(Qt::NoModifier, -120));
}

TEST_F(MainWindowFolderViewTest, DoubleClickAndEnterOpenTheFilePair) {
    ui::TF_Main& w = showTrees();
    auto& f = window_->FolderRows();
    const int src = rowOfPath("src");
    click(src);
    w.Mouse().FormDblClick(w.RowArea());
    EXPECT_EQ(f.RowFolderState(src), 1);

    click(rowOfPath("docs/notes.txt"));
    w.Mouse().FormDblClick(w.RowArea());
    EXPECT_EQ(w.ViewType(), ui::vtText);
    const auto& st = window_->Document();
    EXPECT_EQ(st.FilePaths[1], tmp_.filePath("left/docs/"));
    EXPECT_EQ(st.FileNames[1], "notes.txt");
    EXPECT_EQ(st.FilePaths[2], tmp_.filePath("right/docs/"));
    EXPECT_EQ(window_->Rows().RowText(1, 0), "old notes");
    grab("PairOpened");

    w.Tabs().switchView(ui::vtFolder, false, false);
    window_->Editor().Caret.Row = rowOfPath("top.txt");
    QChar enter(13);
    w.Keys().FormKeyPress(&w, enter);
    EXPECT_EQ(w.ViewType(), ui::vtText);
    EXPECT_EQ(st.FileNames[2], "top.txt");
    EXPECT_EQ(st.FilePaths[2], tmp_.filePath("right/"));
}

TEST_F(MainWindowFolderViewTest, StepFileAsksFirstAndStopsBeforeTheFirstFile) {
    ui::TF_Main& w = showNavTrees();
    const auto& st = window_->Document();
    w.FolderView().pmCompareFilesClick(nullptr);
    ASSERT_EQ(st.FileNames[1], "first.txt");
    ASSERT_EQ(w.FolderView().FolderListPos(), 0);

    // A modified pane is asked about first; declining keeps the pair.
    int asked = 0;
    w.TextView().AskSaveBeforeReplace = [&](int) { return ++asked, false; };
    w.FolderView().stepFile(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.FolderView().FolderListPos(), 0);
    w.TextView().AskSaveBeforeReplace = nullptr;

    // Before the first file there is none: the previous-file button turns off.
    w.FolderView().stepFile(false);
    EXPECT_EQ(w.FolderView().FolderListPos(), 0);
    EXPECT_FALSE(w.MenusToolbar().TB_PREVFILE->isEnabled());
    EXPECT_EQ(st.FileNames[1], "first.txt");
}

TEST_F(MainWindowFolderViewTest, FolderSelectionCommandsAndCopy) {
    ui::TF_Main& w = showTrees();
    auto& f = window_->FolderRows();
    const int extra = rowOfPath("docs/extra.txt"), notes = rowOfPath("docs/notes.txt");
    f.SetFolderRowSelected(1, extra, true);
    f.SetFolderRowSelected(1, notes, true);
    // Copied as root + path, one line each, no final break on the clipboard.
    EXPECT_EQ(w.selectedText(), tmp_.filePath("left/") + "docs/extra.txt\n" + tmp_.filePath("left/") + "docs/notes.txt\n");
    w.Copy1Click(nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(),
              tmp_.filePath("left/") + "docs/extra.txt\n" + tmp_.filePath("left/") + "docs/notes.txt");
    // The left pane lacks extra.txt: its mark would act on nothing.
    w.Navigation().refreshSelection();
    EXPECT_EQ(selectedRows(), std::vector<int>{notes});

    f.ClearFolderSelection();
    f.CloseAllFolders();
    w.PaneView().updateRowRange();
    window_->Editor().Caret.Row = rowOfPath("docs");
    w.FolderView().pmSelectAllInFolderAndSubfolders1Click(nullptr);
    std::set<QString> paths;
    for (int row : selectedRows()) paths.insert(f.FolderRowPath(1, row).isEmpty() ? f.FolderRowPath(2, row) : f.FolderRowPath(1, row));
    EXPECT_EQ(paths, (std::set<QString>{"docs/extra.txt", "docs/notes.txt", "docs/readme.txt", "docs/deep/inner.txt"}));
}

}  // namespace

TEST_F(MainWindowFolderViewTest, FindOpensClosedFoldersAndSelectsAllMatchingRows) {
    ui::TF_Main& w = showNavTrees();
    auto& f = window_->FolderRows();
    w.Search().Find1Click(nullptr);
    ui::TfReplace& d = *w.Search().FindDialog();
    d.Beep = [] {};
    d.rbLeft->setChecked(true);
    d.rbDown->setChecked(true);
    d.cbFind->setEditText(QStringLiteral(".txt"));

    // Counting opens every folder it passes and leaves nothing selected.
    d.sbReplaceClick();
    EXPECT_EQ(d.Counter(), 7);
    EXPECT_EQ(f.RowFolderState(rowOfPath("outer/inner")), 2);
    EXPECT_TRUE(selectedRows().empty());

    closeAll();
    d.sbReplaceAllClick();
    std::vector<int> files;
    for (const char* path : {"first.txt", "outer/same.txt", "outer/inner/x.txt", "outer/inner/y.txt", "zeta/a.txt",
                             "zeta/b.txt", "zeta/c.txt"})
        files.push_back(rowOfPath(path));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(selectedRows(), files);
    EXPECT_LE(w.topRow(ui::vtFolder), files.front() + 1) << "the first match is in view";

    // Upwards a closed folder is entered at its last row.
    closeAll();
    window_->Rows().ClearSelection();
    window_->Editor().PlaceCaret(1, window_->Document().VisibleRowCount() - 1, 1);
    d.rbUp->setChecked(true);
    d.cbFind->setEditText(QStringLiteral("y.txt"));
    d.sbFindClick();
    EXPECT_EQ(selectedRows(), (std::vector<int>{rowOfPath("outer/inner/y.txt")}));
    EXPECT_EQ(window_->Editor().Caret.Row, rowOfPath("outer/inner/y.txt"));
}

TEST_F(MainWindowFolderViewTest, ScrollAndJumpHideTheHoverText) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    const QString longName = QStringLiteral("a") + QString(80, u'n') + QStringLiteral(".txt");
    write(l + longName, "a");
    write(r + longName, "a");
    for (int i = 0; i < 80; ++i) {
        write(l + QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "a");
        write(r + QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "a");
    }
    AppSettings().FCHoverText = true;
    ui::TF_Main& w = showWrittenTrees();
    QHeaderView* header = w.HC1;
    const int origin = w.Client->mapFromGlobal(header->mapToGlobal(QPoint(0, 0))).x();
    const int x = origin + header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"scroll", [&] { w.vScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
        {"jump", [&] { w.Navigation().scrollRowIntoView(window_->Document().VisibleRowCount() - 1); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        w.Navigation().scrollRowIntoView(0);
        ASSERT_EQ(w.topRow(ui::vtFolder), 1);
        w.Mouse().showRowHint(x, rowPoint(1, rowOfPath(longName), 0).y());
        ASSERT_EQ(w.HoverText()->HoveredRow, rowOfPath(longName));
        move();
        EXPECT_EQ(w.HoverText()->HoveredRow, -1);
        EXPECT_FALSE(w.HoverText()->isVisible());
    }
}

TEST_F(MainWindowFolderViewTest, WheelScrollDrawsWholeRowsAtTheirPlaces) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    for (int i = 0; i < 150; ++i) {
        write(l + QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "a");
        write(r + QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), i % 3 ? "a" : "b");
    }
    ui::TF_Main& w = showWrittenTrees(false);
    // Heights that leave strips of several sizes under the last whole row.
    for (int height : {520, 523, 527, 531}) {
        SCOPED_TRACE(height);
        w.resize(900, height);
        w.firePendingJobs();
        w.arrangeLayout(ui::vtFolder);
        w.vScrollBar->triggerAction(QAbstractSlider::SliderToMinimum);
        grab(QStringLiteral("Wheel"));
        for (int notch = 0; notch < 4; ++notch) {
            QWheelEvent event(QPointF(100, 100), w.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&w, &event);
            // What the scroll itself drew: the window's paint step has run.
            EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.PaneView().paintTimer->isActive(); }, 60000));
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            // What the scroll left for the next frame is part of its drawing.
            tandex::testing::PaintNextFrame(w);
            // What the screen holds after the scroll, against a full repaint.
            const QRect rows = QRect(w.RowArea()->mapTo(&w, QPoint(0, 0)), w.RowArea()->size());
            const QImage scrolled = w.screen()->grabWindow(w.winId()).toImage().copy(rows);
            tandex::testing::WaitUntilDrawn(w);
            const QImage full = w.screen()->grabWindow(w.winId()).toImage().copy(rows);
            ASSERT_EQ(scrolled.size(), full.size());
            int differing = 0;
            for (int y = 0; y < full.height(); ++y)
                for (int x = 0; x < full.width(); ++x) differing += scrolled.pixel(x, y) != full.pixel(x, y);
            EXPECT_EQ(differing, 0) << "notch " << notch;
            if (differing) {
                scrolled.save(QDir(tandex::testing::GrabFolder()).filePath("MainWindowFolderView.WheelScrolled.png"));
                full.save(QDir(tandex::testing::GrabFolder()).filePath("MainWindowFolderView.WheelFull.png"));
            }
        }
    }
}

TEST_F(MainWindowFolderViewTest, TreeHoverTextShowsNamesTooLongForTheNameSection) {
    const QString l = tmp_.filePath("left/"), r = tmp_.filePath("right/");
    const QString longName = QString(80, u'n') + QStringLiteral(".txt");
    for (const QString& name : {QStringLiteral("short.txt"), longName}) {
        write(l + name, "a");
        write(r + name, "a");
    }
    AppSettings().FCHoverText = true;
    ui::TF_Main& w = showWrittenTrees();
    QHeaderView* header = w.HC1;
    const int origin = w.Client->mapFromGlobal(header->mapToGlobal(QPoint(0, 0))).x();
    const int x = origin + header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    const auto yOf = [&](int row) { return rowPoint(1, row, 0).y(); };
    ASSERT_GT(header->sectionSize(1), 0);

    w.Mouse().showRowHint(x, yOf(rowOfPath(longName)));
    EXPECT_EQ(w.HoverText()->HoveredRow, rowOfPath(longName));
    w.Mouse().showRowHint(x, yOf(rowOfPath(QStringLiteral("short.txt"))));
    EXPECT_EQ(w.HoverText()->HoveredRow, -1) << "a name that fits shows no hover text";
    // Left of the name section (the diff bar and tree lines) there is none.
    w.Mouse().showRowHint(origin + header->sectionViewportPosition(1) - 4, yOf(rowOfPath(longName)));
    EXPECT_EQ(w.HoverText()->HoveredRow, -1);
}
