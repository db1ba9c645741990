// The panes' mouse in the offscreen window: clicks, double and triple
// clicks, the right click before the context menu, dragging above the
// panes, links, the similarity pick, Copy, and copying lines to the other
// pane with the question and the undo records it leaves.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <vector>

#include "config/services.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "ui/main/hover_text.h"
#include "ui/main/row_area.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

// Records the addresses handed to the desktop instead of opening them.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    // Every address passed to open, in arrival order; the link test expects exactly one.
    QList<QUrl> urls;

public slots:
    // QDesktopServices::setUrlHandler calls this slot by the name "open", so renaming it breaks
    // the link test without a compile error.
    void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

// Builds a compared window through the base fixture and sends every message box request to sink_,
// so questions are recorded instead of shown.
class MainWindowMouseTest : public tandex::testing::ComparedWindowFixture {
protected:
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        // Installed after the base set-up so that messages raised while the window is built also
        // land in sink_.
        config::setMessageSink(&sink_);
    }
    void TearDown() override {
        // Cleared before the base tear-down so the global sink never keeps pointing at sink_ once
        // the fixture is destroyed.
        config::setMessageSink(nullptr);
        ComparedWindowFixture::TearDown();
    }

    // Rows: 0 equal, 1 left only, 2 equal, 3 changed, 4 equal, 5 right only.
    ui::TF_Main& makePair() {
        return makeCompared({"same one", "left only", "same two", "old text", "same three"},
                            {"same one", "same two", "new text", "same three", "right only"});
    }
    // Marks the current tab slot in use, switches to the text view, refreshes and processes
    // events, so geometry, TopRow and the rows are in place before at() or a click reads them.
    ui::TF_Main& makeCompared(const QStringList& left, const QStringList& right) {
        ui::TF_Main& w = makeWindow();
        compare(left, right);
        auto& tabs = engine::fccTabs();
        // TabSlots is indexed by the current tab cast to size_t; the tab must already exist after
        // compare().
        tabs.TabSlots[size_t(tabs.CurrentTab)].InUse = 1;
        w.Tabs().switchView(ui::vtText, true, false);
        w.refreshView();
        QApplication::processEvents();
        return w;
    }

    // The row area's point of a column (0: the line-number margin) of a
    // row on a pane.
    QPoint at(int pane, int column, int row) const {
        // Geometry is in window coordinates; the result is moved into row-area coordinates at the
        // end because clicks are sent to the row area.
        const ui::TLayoutGeometry& g = window_->Geometry();
        const int cw = window_->CharWidth(), lh = window_->LineHeight();
        const int textX = pane == 1 ? g.leftTextX : g.rightTextX;
        // Column 0 lands two pixels plus one character left of the text, inside the number margin;
        // column c lands at the middle of cell c, e.g. textX 100, cw 8, column 3 gives 100 + 16 +
        // 4 = 120.
        const int x = column == 0 ? textX - cw - 2 : textX + (column - 1) * cw + cw / 2;
        // Rows are 0-based and TopRow is 1-based, so with TopRow 1 row 0 is the first line:
        // paneTop 20, lh 16, row 2 gives 20 + 2*16 + 8 = 60.
        const int y = g.paneTop + (row - window_->TopRow() + 1) * lh + lh / 2;
        return QPoint(x, y) - window_->RowArea()->pos();
    }
    void click(Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(window_->RowArea(), button, mods, p);
    }
    // Qt's order: press, release, double click in place of the second press, release.
    void doubleClick(QPoint p) {
        // Sending the double-click event directly keeps its position exact; its buttons value
        // includes the left button, as it would if the button were still held.
        QWidget* area = window_->RowArea();
        QTest::mouseClick(area, Qt::LeftButton, {}, p);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, p, area->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(area, &dbl);
        QTest::mouseRelease(area, Qt::LeftButton, {}, p);
    }
    // The packed range keeps the start column in the low 16 bits and the end in the high 16; the
    // word "text" of "old text" (columns 5 to 8) gives 5 | 9 << 16.
    quint32 range(int pane, int row) { return window_->Rows().RowSelectionRange(pane, row); }
    // Checks every visible row in ascending order, so the results compare directly with sorted
    // expected lists.
    std::vector<int> selectedRows(int pane) {
        std::vector<int> out;
        for (int row = 0; row < window_->Document().VisibleRowCount(); ++row)
            if (window_->Rows().IsRowSelected(pane, row)) out.push_back(row);
        return out;
    }
    // Column 1 up to kSelectionToEnd: the whole row, as a margin click or a gap-row double click
    // selects it.
    static constexpr quint32 kWholeRow = 1 | engine::kSelectionToEnd << 16;

    // Records each request, so the tests can check the count, caption, text and kind of every
    // question.
    config::RecordingMessageSink sink_;
};

TEST_F(MainWindowMouseTest, RightClickInTheMarginSelectsTheLineBeforeTheMenu) {
    ui::TF_Main& w = makePair();
    // Row 2 is "same two", an equal row, so the menu must still offer copying, cutting and pasting
    // a single line.
    click(Qt::RightButton, at(1, 0, 2));
    EXPECT_EQ(w.menuPopupPos, w.RowArea()->mapToGlobal(at(1, 0, 2)));
    EXPECT_EQ(range(1, 2), kWholeRow);
    EXPECT_EQ(selectedRows(1), std::vector<int>{2});
    ASSERT_TRUE(w.MenusToolbar().pmLine->isVisible());
    EXPECT_TRUE(w.MenusToolbar().pmCopyLines->isVisible());
    EXPECT_EQ(w.MenusToolbar().pmCopyLines->text(), QStringLiteral("Copy the selected line to the right pane..."));
    EXPECT_TRUE(w.MenusToolbar().pmCut1->isVisible());
    EXPECT_TRUE(w.MenusToolbar().pmPaste1->isVisible());
    EXPECT_TRUE(w.MenusToolbar().pmLineProperties->isVisible());
    EXPECT_TRUE(w.MenusToolbar().pmExploreLine->isVisible());
    // Closes the popup so it does not stay open into the next test.
    w.MenusToolbar().pmLine->close();
}

// The pane menu's select items show and select on the pane clicked: every
// row, the rows that differ (gaps included), the pane's additional lines.
TEST_F(MainWindowMouseTest, PaneMenuSelectItemsShowAndSelectOnThePane) {
    ui::TF_Main& w = makePair();
    const struct {
        const char* caption;
        int pane;
        std::vector<int> rows;
    } cases[] = {{"Select all lines", 1, {0, 1, 2, 3, 4, 5}},
                 {"Select all different lines", 1, {1, 3, 5}},
                 {"Select all additional lines", 1, {1}},
                 {"Select all additional lines", 2, {5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " on pane " + std::to_string(c.pane));
        // The left click puts the caret on the pane first, so the right click opens the menu for
        // that pane.
        click(Qt::LeftButton, at(c.pane, 1, 0));
        click(Qt::RightButton, at(c.pane, 1, 0));
        ASSERT_TRUE(w.MenusToolbar().pmLine->isVisible());
        QAction* item = nullptr;
        for (QAction* a : w.MenusToolbar().pmLine->actions())
            if (a->isVisible() && a->text() == QLatin1String(c.caption)) item = a;
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        w.MenusToolbar().pmLine->close();
        EXPECT_EQ(selectedRows(c.pane), c.rows);
        // 3 - pane gives the other pane: 1 gives 2, 2 gives 1.
        EXPECT_TRUE(selectedRows(3 - c.pane).empty());
    }
}

TEST_F(MainWindowMouseTest, RightClickOnASelectedRowsTextMovesTheCaretAndKeepsTheSelection) {
    ui::TF_Main& w = makePair();
    click(Qt::LeftButton, at(1, 0, 2));
    // A Shift click in the margin extends the selection from row 2 to row 4.
    click(Qt::LeftButton, at(1, 0, 4), Qt::ShiftModifier);
    ASSERT_EQ(selectedRows(1), (std::vector<int>{2, 3, 4}));
    // Column 3 of row 3 lies inside the selection, so only the caret moves.
    click(Qt::RightButton, at(1, 3, 3));
    EXPECT_EQ(window_->Editor().Caret.Row, 3);
    EXPECT_EQ(window_->Editor().Caret.Column, 3);
    EXPECT_EQ(selectedRows(1), (std::vector<int>{2, 3, 4}));
    w.MenusToolbar().pmLine->close();
}

TEST_F(MainWindowMouseTest, ADoubleClickAfterAClickBelowTheLastRowDoesNothing) {
    ui::TF_Main& w = makePair();
    // Row 8 is past the last row (5), but the assertion below proves the point is still inside the
    // pane.
    const QPoint below = at(1, 2, 8);
    ASSERT_LT(below.y() + w.RowArea()->pos().y(), w.Geometry().paneBottom);
    click(Qt::LeftButton, below);
    // A click below the rows puts the caret on the last row.
    EXPECT_EQ(window_->Editor().Caret.Row, 5);
    doubleClick(below);
    EXPECT_TRUE(selectedRows(1).empty());
    // A Tag of 0 means no triple click is armed by this double click.
    EXPECT_EQ(w.tim3ClickTimer->property("Tag").toInt(), 0);
}

TEST_F(MainWindowMouseTest, DoubleClicksSelectAWordOrAGapRowAndATripleClickTheRow) {
    makePair();
    // Row 5 is a gap on the left: the whole row.
    doubleClick(at(1, 2, 5));
    EXPECT_EQ(selectedRows(1), std::vector<int>{5});
    EXPECT_EQ(range(1, 5), kWholeRow);

    // "old text": the word under the caret, then a click within 600 ms the row.
    doubleClick(at(1, 6, 3));
    EXPECT_EQ(range(1, 3), quint32(5 | 9 << 16));
    // A Tag of 1 arms the triple click, so the next click on the row selects all of it.
    EXPECT_EQ(window_->tim3ClickTimer->property("Tag").toInt(), 1);
    click(Qt::LeftButton, at(1, 6, 3));
    EXPECT_EQ(selectedRows(1), std::vector<int>{3});
    EXPECT_EQ(range(1, 3) & 0xFFFF, 1u);
    // The end column is checked only as at least 9, so either the row's length or the to-end
    // marker passes.
    EXPECT_GE(int(range(1, 3) >> 16), 9);
}

TEST_F(MainWindowMouseTest, DraggingAboveThePanesAndTheMiddleButtonScrollFasterTheFurtherAway) {
    ui::TF_Main& w = makePair();
    const QPoint p = at(1, 2, 3);
    QTest::mousePress(w.RowArea(), Qt::LeftButton, {}, p);
    const int lh = w.LineHeight();
    const int top = w.Geometry().paneTop;
    // Called directly with window coordinates; three line heights above the pane top give a speed
    // Tag of 4 while the left button is held.
    w.Mouse().FormMouseMove(w.RowArea(), {}, p.x(), top - 3 * lh);
    EXPECT_EQ(w.Mouse().T_WHEEL->property("Tag").toInt(), 4);
    EXPECT_TRUE(w.Mouse().T_WHEEL->isActive());
    // Moving back inside the pane stops the timer and resets its Tag to 0.
    w.Mouse().FormMouseMove(w.RowArea(), {}, p.x(), top + lh);
    EXPECT_EQ(w.Mouse().T_WHEEL->property("Tag").toInt(), 0);
    EXPECT_FALSE(w.Mouse().T_WHEEL->isActive());
    QTest::mouseRelease(w.RowArea(), Qt::LeftButton, {}, p);

    // The middle button scrolls a row per tick for every 10 pixels moved.
    QTest::mousePress(w.RowArea(), Qt::MiddleButton, {}, p);
    EXPECT_EQ(w.RowArea()->cursor().shape(), Qt::SizeVerCursor);
    // FormMouseMove takes window coordinates, so the row area's y offset is added to the point.
    const int y = p.y() + w.RowArea()->y();
    w.Mouse().FormMouseMove(w.RowArea(), {}, p.x(), y - 35);
    // The Tag is the distance divided by 10, rounded towards zero and positive upwards: 35 pixels
    // up gives 3 and 21 pixels down gives -2.
    EXPECT_EQ(w.Mouse().T_WHEEL->property("Tag").toInt(), 3);
    w.Mouse().FormMouseMove(w.RowArea(), {}, p.x(), y + 21);
    EXPECT_EQ(w.Mouse().T_WHEEL->property("Tag").toInt(), -2);
    QTest::mouseRelease(w.RowArea(), Qt::MiddleButton, {}, p);
    EXPECT_EQ(w.Mouse().T_WHEEL->property("Tag").toInt(), 0);
    EXPECT_FALSE(w.Mouse().T_WHEEL->isActive());
    EXPECT_EQ(w.RowArea()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowMouseTest, ADoubleClickOnALinkOpensItsAddress) {
    makeCompared({"see https://example.org/a for more", "plain"}, {"see https://example.org/a for more", "plain"});
    LinkCatcher catcher;
    // The handler receives the address instead of the desktop opening it; the option below makes a
    // double click open links.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    config::AppSettings().TELinkDblClk = true;
    // Column 8 falls inside the address, which starts at column 5 after "see ".
    doubleClick(at(1, 8, 0));
    // Unset before the assertions so a failing one cannot leave the stack-held catcher registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://example.org/a")));
    EXPECT_TRUE(selectedRows(1).empty());
}

TEST_F(MainWindowMouseTest, ALongRowShowsItsWholeTextInTheHoverWindow) {
    const QString longText = QStringLiteral("long ") + QString(200, QLatin1Char('x'));
    ui::TF_Main& w = makeCompared({"short", longText}, {"short", longText});
    config::AppSettings().TCHoverText = true;
    // The row of 205 characters is wider than the pane; the row area's position is added because
    // FormMouseMove expects window coordinates.
    const QPoint client = at(1, 3, 1) + w.RowArea()->pos();
    w.Mouse().FormMouseMove(w.RowArea(), {}, client.x(), client.y());
    EXPECT_EQ(w.HoverText()->HoveredRow, 1);
    // The hover lines may split the row, so they are joined before comparing.
    EXPECT_EQ(w.HoverText()->Lines().join(QString()), longText);
    // A row that fits shows nothing.
    const QPoint shortRow = at(1, 3, 0) + w.RowArea()->pos();
    w.Mouse().FormMouseMove(w.RowArea(), {}, shortRow.x(), shortRow.y());
    EXPECT_EQ(w.HoverText()->HoveredRow, -1);
    // Nor does a long row while the option is off.
    config::AppSettings().TCHoverText = false;
    w.Mouse().FormMouseMove(w.RowArea(), {}, client.x(), client.y());
    EXPECT_EQ(w.HoverText()->HoveredRow, -1);
}

TEST_F(MainWindowMouseTest, TheSimilarityPickShowsTheScoreOfTheClickedLine) {
    ui::TF_Main& w = makePair();
    config::AppSettings().TCFPEnhance = false;
    click(Qt::LeftButton, at(1, 2, 2));
    w.activateWindow();
    // F8 only reaches the window while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F8);
    ASSERT_TRUE(w.PickModeOn());
    // Row 2 is "same two" on both panes, so the score is 100%.
    click(Qt::LeftButton, at(2, 2, 2));
    EXPECT_FALSE(w.PickModeOn());
    ASSERT_EQ(w.HoverText()->Lines(), QStringList{QStringLiteral("Similarity is 100%")});
    // A line of the source's own pane has no score: the pick just ends.
    w.HoverText()->Hide();  // the note stays through one Hide
    w.HoverText()->Hide();
    click(Qt::LeftButton, at(1, 2, 2));
    // Pick mode is entered directly with purpose 2; a click on the source's own pane must end it
    // without showing a note.
    w.Mouse().pickPurpose = 2;
    w.Mouse().pickMode(0);
    click(Qt::LeftButton, at(1, 2, 0));
    EXPECT_FALSE(w.PickModeOn());
    EXPECT_FALSE(w.HoverText()->isVisible());
}

TEST_F(MainWindowMouseTest, CopyPutsTheSelectedLinesOnTheClipboardEachEndingInALineFeed) {
    ui::TF_Main& w = makePair();
    click(Qt::LeftButton, at(1, 0, 2));
    click(Qt::LeftButton, at(1, 0, 3), Qt::ShiftModifier);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Rows 2 and 3 are whole-row selections, so each copied line gets its own line feed.
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("same two\nold text\n"));
    // A part of a line ends without one.
    click(Qt::LeftButton, at(1, 1, 4));
    // From column 1 to the caret at column 5 of "same three", only the first four characters,
    // "same", are selected.
    click(Qt::LeftButton, at(1, 5, 4), Qt::ShiftModifier);
    // Called with the menu action as sender, which is the path the Copy menu item takes.
    w.Copy1Click(w.MenusToolbar().pmCopy1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("same"));
}

// ---- copying lines to the other pane ------------------------------------------------

TEST_F(MainWindowMouseTest, CopyingEqualLinesChangesNothingAndLeavesNoUndo) {
    ui::TF_Main& w = makePair();
    // With the question switched off, an empty sink below shows that nothing was asked.
    config::AppSettings().CFCopyLines = false;
    // Row 0 is equal on both panes, so copying it leaves the right pane unchanged.
    click(Qt::LeftButton, at(1, 0, 0));
    w.BB_COPYTOClick(w.MenusToolbar().pmCopyLines);
    EXPECT_FALSE(window_->UndoStack().HasUndo(2));
    EXPECT_FALSE(engine::fccTabs().IsPaneModified(2));
    EXPECT_TRUE(sink_.messages().empty());
}

TEST_F(MainWindowMouseTest, CopyingLinesAsksThenRewritesTheTargetWithItsUndoRecords) {
    ui::TF_Main& w = makePair();
    config::AppSettings().CFCopyLines = true;
    // Rows 1 (gap on the right), 3 (changed) and 5 (gap on the left).
    click(Qt::LeftButton, at(1, 0, 1));
    // Ctrl clicks add single rows without dropping the earlier ones.
    click(Qt::LeftButton, at(1, 0, 3), Qt::ControlModifier);
    click(Qt::LeftButton, at(1, 0, 5), Qt::ControlModifier);
    ASSERT_EQ(selectedRows(1), (std::vector<int>{1, 3, 5}));
    w.BB_COPYTOClick(w.MenusToolbar().pmCopyLines);
    const auto messages = sink_.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Tandex"));
    EXPECT_EQ(messages[0].text, QStringLiteral("Copy the 3 selected lines to the right pane?"));
    EXPECT_EQ(messages[0].kind, config::MsgKind::Question);
    // After the copy the right pane matches the left on every row, and the right-only line is
    // gone.
    EXPECT_EQ(rowTexts(), "same one|same one / left only|left only / same two|same two / old text|old text / "
                          "same three|same three");
    EXPECT_TRUE(engine::fccTabs().IsPaneModified(2));

    struct Record {
        int kind, column;
        quint32 line;
        QString text;
    };
    // The records the right pane's undo stack must hold, in the order Records returns them, each
    // checked field by field.
    const std::vector<Record> expected = {
        {engine::ukWindowEdit13, 0, 5, {}},
        {engine::ukWindowEdit12, 1, 2, {}},                            // the added line goes again
        {engine::ukWindowEdit12, 2, 4, QStringLiteral("new text")},    // the old text comes back
        {engine::ukWindowEdit12, 0, 5, QStringLiteral("right only")},  // inserted after line 5
        {engine::ukWindowEdit11, 0, 0, {}},
    };
    const auto& records = window_->UndoStack().Records(2);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].Kind, expected[i].kind);
        EXPECT_EQ(records[i].Column, expected[i].column);
        EXPECT_EQ(records[i].Line, expected[i].line);
        EXPECT_EQ(records[i].Text, expected[i].text);
    }
}

TEST_F(MainWindowMouseTest, CopyingNoLinesWhenTheQuestionIsAnsweredNo) {
    ui::TF_Main& w = makePair();
    config::AppSettings().CFCopyLines = true;
    click(Qt::LeftButton, at(1, 0, 3));
    // Records the question like the fixture's sink but answers No; TearDown resets the global sink
    // afterwards anyway.
    struct NoSink : config::RecordingMessageSink {
        int showMessage(const config::MessageRequest& r) override {
            RecordingMessageSink::showMessage(r);
            return config::mrNo;
        }
    } no;
    config::setMessageSink(&no);
    w.BB_COPYTOClick(w.MenusToolbar().pmCopyLines);
    EXPECT_EQ(no.messages().size(), 1u);
    EXPECT_FALSE(window_->UndoStack().HasUndo(2));
    // Row 3 of the right pane keeps its own text because nothing was copied.
    EXPECT_EQ(window_->Rows().RowPlainText(2, 3), QStringLiteral("new text"));
}

TEST_F(MainWindowMouseTest, CopyingIntoAnEmptyRightPaneNamesItNewR) {
    // The right pane starts with no lines, so the copy must create its file.
    ui::TF_Main& w = makeCompared({"alpha", "beta"}, {});
    config::AppSettings().CFCopyLines = false;
    click(Qt::LeftButton, at(1, 0, 0));
    click(Qt::LeftButton, at(1, 0, 1), Qt::ShiftModifier);
    w.BB_COPYTOClick(w.MenusToolbar().pmCopyLines);
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("NewR.txt"));
    // The left pane stays active after the copy.
    EXPECT_EQ(window_->Editor().ActiveSide, 1);
    EXPECT_EQ(rowTexts(), "alpha|alpha / beta|beta");
    const auto& records = window_->UndoStack().Records(2);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().Kind, engine::ukWindowEdit11);
}

}  // namespace

#include "main_window_mouse_test.moc"
