// The view commands in the offscreen window: the display filter and its
// drop-down, the single-pane view switch, the splitter, the View toggles
// and the font dialogs.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTextEdit>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "access/program_log.h"
#include "tests/ui/main/compared_window_fixture.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Each request is recorded and answered with mrNo, so a question such as the save prompt of the
// view switch gets No.
class AnsweringSink : public config::RecordingMessageSink {
public:
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return config::mrNo;
    }
};

class MainWindowViewTest : public tandex::testing::ComparedWindowFixture {
protected:
    // Tab slots are set up fresh before and after each test, so a pane marked modified in one test
    // does not carry over.
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        config::setMessageSink(&sink_);
        engine::fccTabs().InitTabSlots();
    }
    void TearDown() override {
        // The sink is detached before the fixture tears down, since it is a member that goes away
        // with the test.
        config::setMessageSink(nullptr);
        ComparedWindowFixture::TearDown();
        engine::fccTabs().InitTabSlots();
    }
    // Rows: 0 equal, 1 left only, 2 equal, 3 changed, 4 equal, 5 right only.
    ui::TF_Main& makePair() {
        // The row range is updated after the comparison so the view covers the new rows.
        ui::TF_Main& w = makeWindow();
        compare({"same one", "left only", "same two", "old text", "same three"},
                {"same one", "same two", "new text", "same three", "right only"});
        w.PaneView().updateRowRange();
        return w;
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The pane is made active in both the window and the editor before the caret moves to column,
    // row.
    void caretTo(ui::TF_Main& w, int pane, int column, int row) {
        w.setActivePane(w.ViewType(), pane);
        window_->Editor().SetActiveSide(pane);
        window_->Editor().CaretGoTo(column, row);
    }
    // The line number in a pane can differ from the row, because gap rows and filtered rows are
    // counted in rows only.
    int caretLine(int pane) { return window_->Rows().RowLineNumber(pane, window_->Editor().GetCaretRow()); }
    // The drop-down's item index equals the filter number it sets, as filterItem(2) giving
    // TextViewFilter 2 shows.
    QAction* filterItem(int filter) { return window_->MenusToolbar().pmDiffView->actions().at(filter); }

    AnsweringSink sink_;
    QTemporaryDir dir_;
};

TEST_F(MainWindowViewTest, FilterButtonTogglesWithTheDropDownChoice) {
    ui::TF_Main& w = makePair();
    auto& r = window_->Rows();
    caretTo(w, 1, 1, 2);  // "same two", line 3, hidden by "dif + orph"
    // Filter 2 keeps the left-only, changed and right-only rows, which is 3 rows.
    w.pmDV_Click(filterItem(2));
    EXPECT_EQ(r.TextViewFilter, 2);
    EXPECT_EQ(r.TextRowCount, 3);
    // The caret stays on the last visible line before its own: "left only".
    EXPECT_EQ(caretLine(1), 2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tandex  -   Show different, inserted and deleted lines "));
    EXPECT_EQ(w.FilterImage(), 16);

    // The button switches the filter off, and pressing it again brings back the last filter
    // chosen.
    w.TB_FILTERClick(w.MenusToolbar().TB_FILTER);
    EXPECT_EQ(r.TextViewFilter, 0);
    EXPECT_EQ(r.TextRowCount, 6);
    EXPECT_EQ(caretLine(1), 2);  // a line still shown keeps the caret
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tandex"));
    EXPECT_EQ(w.FilterImage(), 26);
    w.TB_FILTERClick(w.MenusToolbar().TB_FILTER);
    EXPECT_EQ(r.TextViewFilter, 2);

    // "dif only" from the drop-down keeps only the changed row: the caret,
    // with no shown line before its own, goes to the last row.
    w.pmDV_Click(filterItem(3));
    EXPECT_EQ(r.TextRowCount, 1);
    EXPECT_EQ(caretLine(1), 4);
    // "all" from the drop-down leaves "dif only" on the button.
    w.pmDiffViewPopup(w.MenusToolbar().pmDiffView);
    EXPECT_FALSE(filterItem(3)->isEnabled());
    EXPECT_TRUE(filterItem(0)->isEnabled());
    w.pmDV_Click(filterItem(0));
    EXPECT_EQ(r.TextViewFilter, 0);
    EXPECT_EQ(w.FilterImage(), 17);
    w.TB_FILTERClick(w.MenusToolbar().TB_FILTER);
    EXPECT_EQ(r.TextViewFilter, 3);
    EXPECT_FALSE(w.CommandRunning());
}

TEST_F(MainWindowViewTest, FilterHidingEveryRowEmptiesTheDetails) {
    // With equal texts, filter 3 hides every row, so the caret goes to row 0 and the detail line
    // is empty.
    ui::TF_Main& w = makeWindow();
    compare({"a", "b"}, {"a", "b"});
    w.PaneView().updateRowRange();
    w.pmDV_Click(filterItem(3));
    EXPECT_EQ(window_->Rows().TextRowCount, 0);
    EXPECT_EQ(window_->Editor().GetCaretRow(), 0);
    EXPECT_TRUE(w.eLine1->toPlainText().isEmpty());
}

TEST_F(MainWindowViewTest, ViewModeKeepsTheCaretLineAndAsksToSaveTheRightPane) {
    ui::TF_Main& w = makeWindow();
    // The right text has an extra first line, so the pair has four rows with a left gap at row 0
    // facing "x".
    w.TextView().loadAndCompare(3, file("l.txt", "a\nb\nc\n"), file("r.txt", "x\na\nb\nc\n"));
    ASSERT_EQ(window_->Rows().TextRowCount, 4);
    caretTo(w, 1, 1, 3);  // "c", line 3 of the left file
    // The right pane is marked modified so the switch asks about saving it; the sink answers No.
    engine::fccTabs().MarkPaneModified(2);

    w.BB_VIEWMODEClick(w.MenusToolbar().TB_VIEWMODE);
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_TRUE(sink_.messages()[0].text.contains(QStringLiteral("right text compare pane is modified")));
    EXPECT_EQ(window_->Document().SinglePaneView, 1);
    EXPECT_TRUE(w.P_MID->isHidden());
    EXPECT_FALSE(window_->Rows().IsRowMissing(1, 0));  // the gap facing "x" is gone
    EXPECT_EQ(window_->Editor().GetCaretRow(), 2);
    EXPECT_EQ(caretLine(1), 3);

    w.BB_VIEWMODEClick(w.MenusToolbar().TB_VIEWMODE);
    EXPECT_EQ(window_->Document().SinglePaneView, 0);
    EXPECT_FALSE(w.P_MID->isHidden());
    EXPECT_EQ(window_->Rows().TextRowCount, 4);
    EXPECT_TRUE(window_->Rows().RowDiffers(0));
    // Switching back restores the gap row, so "c" is at row 3 again.
    EXPECT_EQ(window_->Editor().GetCaretRow(), 3);
    EXPECT_EQ(caretLine(1), 3);
    EXPECT_FALSE(w.CommandRunning());
}

// The view shown has one owner: after each switch the view mode, which
// the parts read, holds the new view, and the document's own single-pane
// flag and the panes' layout agree with it.
TEST_F(MainWindowViewTest, ViewModeHoldsEachSwitch) {
    ui::TF_Main& w = makeWindow();
    w.TextView().loadAndCompare(3, file("l.txt", "a\nb\n"), file("r.txt", "a\nc\n"));
    ASSERT_EQ(w.ViewMode().Type(), ui::vtText);

    // Switching to the binary view and back must leave the view mode reporting each type in turn.
    for (int type : {ui::vtText, ui::vtBinary, ui::vtText}) {
        w.arrangeLayout(type);
        EXPECT_EQ(w.ViewMode().Type(), type);
    }
    for (bool single : {true, false}) {
        // Each press of the view-mode button flips the single-pane view, starting from two panes.
        w.BB_VIEWMODEClick(w.MenusToolbar().TB_VIEWMODE);
        EXPECT_EQ(w.ViewMode().SinglePane(), single);
        EXPECT_EQ(window_->Document().SinglePaneView, single ? 1 : 0);
        EXPECT_EQ(w.P_MID->isHidden(), single);
        EXPECT_EQ(w.ViewMode().Type(), ui::vtText);
    }
}

TEST_F(MainWindowViewTest, SplitterDragClampsAndF2Centres) {
    ui::TF_Main& w = makePair();
    const ui::TLayoutGeometry start = w.Geometry();
    auto drag = [&](int fromX, int toX) {
        // Positions are given in window x and made local to the splitter panel; the release goes
        // back at the press point.
        const QPointF from(fromX - w.P_MID->x(), 5);
        QMouseEvent press(QEvent::MouseButtonPress, from, w.P_MID->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w.P_MID, &press);
        // The mouse moves one pixel first, then jumps to the target x.
        for (int x : {fromX + 1, toX}) {
            const QPointF at(x - w.P_MID->x(), 5);
            QMouseEvent move(QEvent::MouseMove, at, w.P_MID->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(w.P_MID, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, from, w.P_MID->mapToGlobal(from), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.P_MID, &release);
    };
    const int middle = start.splitX;
    drag(middle, middle + 40);
    EXPECT_EQ(w.Geometry().splitX, middle + 40);
    // A drag far to the left stops 32 pixels right of the left text start.
    drag(w.Geometry().splitX, -5000);
    EXPECT_EQ(w.Geometry().splitX, start.leftTextX + 32);
    // A drag far to the right stops 64 pixels left of the right edge, leaving an offset from the
    // centre.
    drag(w.Geometry().splitX, 50000);
    EXPECT_EQ(w.Geometry().splitX, start.rightEdge - 64);
    EXPECT_NE(w.SplitOffset(), 0);

    // The window is activated so F2 reaches it; F2 clears the offset and puts the split back at
    // its starting x.
    w.activateWindow();
    QTest::keyClick(&w, Qt::Key_F2);
    EXPECT_EQ(w.SplitOffset(), 0);
    EXPECT_EQ(w.Geometry().splitX, middle);
}

TEST_F(MainWindowViewTest, ViewTogglesLayTheWindowOutAgain) {
    ui::TF_Main& w = makePair();
    auto& s = config::AppSettings();
    // The four display parts are switched on and the layout redone, so each toggle below starts
    // from shown.
    s.GSLineNr = s.GSShowDiffBar = s.GSStaDisp = s.GSDetailPanel = true;
    w.arrangeLayout(ui::vtText);
    auto trigger = [&](const char* name) { w.findChild<QAction*>(QLatin1String(name))->trigger(); };
    ASSERT_GT(w.Geometry().leftTextX, 0);
    const int withNumbers = w.Geometry().leftTextX;
    // Hiding line numbers moves the text start left; hiding the difference bar as well brings it
    // to 0.
    trigger("LineNumbers1");
    EXPECT_FALSE(s.GSLineNr);
    EXPECT_LT(w.Geometry().leftTextX, withNumbers);
    trigger("Thumbnailbar1");
    EXPECT_FALSE(s.GSShowDiffBar);
    EXPECT_EQ(w.Geometry().leftTextX, 0);
    EXPECT_FALSE(w.Geometry().diffBarVisible);

    // Hiding the status bar lets the panes reach lower; the details panel is toggled twice to
    // check it comes back.
    const int bottom = w.Geometry().paneBottom;
    trigger("Statusbar1");
    EXPECT_FALSE(w.Geometry().statusVisible);
    EXPECT_GT(w.Geometry().paneBottom, bottom);
    trigger("mmDetailsPanel1");
    EXPECT_FALSE(w.Geometry().feetVisible);
    trigger("mmDetailsPanel1");
    EXPECT_TRUE(w.Geometry().feetVisible);
}

TEST_F(MainWindowViewTest, FontDialogsApplyOnOkAndKeepThePrinterFontApart) {
    ui::TF_Main& w = makePair();
    auto& s = config::AppSettings();
    const config::TFontDesc printer = s.APFont;
    QStringList titles;
    bool accept = false;
    // The hook stands in for the dialog: it records the title, sets 20 point bold and returns
    // whether the dialog was accepted.
    w.FontDialogHook = [&](QFont& font, const QString& title) {
        titles << title;
        font.setPointSize(20);
        font.setBold(true);
        return accept;
    };
    const int height = w.LineHeight();
    // A refused dialog leaves the screen font at size 10 and the line height as it was.
    w.mmScreenFont1Click(nullptr);
    EXPECT_EQ(s.AFFont.Size, 10);
    EXPECT_EQ(w.LineHeight(), height);

    accept = true;
    // Once accepted, the size, the bold style and a taller line height take effect, while the
    // printer font keeps its size.
    w.mmScreenFont1Click(nullptr);
    EXPECT_EQ(s.AFFont.Size, 20);
    EXPECT_EQ(s.AFFont.Name, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_GT(w.LineHeight(), height);
    // The panes show the chosen style, not only its size.
    EXPECT_EQ(s.AFFont.Style, config::fsBold);
    EXPECT_TRUE(w.PaneFont().bold());
    EXPECT_EQ(s.APFont.Size, printer.Size);

    // Only the printer font's own dialog changes the printer font, and it uses its own title.
    w.mmPrinterFont1Click(nullptr);
    EXPECT_EQ(s.APFont.Size, 20);
    EXPECT_EQ(titles, (QStringList{" Select Display Font ", " Select Display Font ", " Select Printer Font "}));
}

}  // namespace
