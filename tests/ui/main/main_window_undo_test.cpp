// The undo command on the offscreen window: edit scripts through the keys
// and the menus undone back to the start give back the texts, rows,
// difference marks, difference count and modified state; the copy of lines
// under the hide-lines filter, overwrite typing, unknown kinds, the undo
// mark, and a button press during a replay.

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QTimer>

#include <functional>
#include <random>

#include "access/program_log.h"
#include "tests/ui/main/edited_window_fixture.h"

namespace acc = tandex::access;
namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using tandex::testing::Snapshot;

namespace {

class MainWindowUndoTest : public tandex::testing::EditedWindowFixture {
protected:
    // The left text has six lines against the right's five, a case-only change in "beta", a
    // leading tab in "\tgamma" and different last lines, so the loaded pair starts with
    // differences and gap rows whose marks each undo must restore.
    const QStringList left_ = {"alpha", "beta", "\tgamma", "delta", "epsilon", "zeta"};
    const QStringList right_ = {"alpha", "BETA", "gamma", "delta", "eta"};
};

// Each case loads the pair afresh, runs its script, flushes pending jobs, checks that something
// changed, then empties the chosen pane's undo stack and expects the exact starting snapshot.
TEST_F(MainWindowUndoTest, EditScriptsUndoneGroupByGroupGiveBackTheStart) {
    using Script = std::function<void(MainWindowUndoTest&, ui::TF_Main&)>;
    // pane is the one whose stack undoAll empties: 1 for edits in the left pane, 2 for scripts
    // that end up changing the right one.
    struct Case {
        const char* name;
        int pane;
        Script script;
    } cases[] = {
        {"typing", 1, [this](auto& t, auto&) { caretTo(3, 1); t.type(QStringLiteral("xyz")); }},
        {"Backspace run", 1, [this](auto& t, auto&) {
             // Columns are 1-based, so column 5 sits before the last "a" of "alpha" and three
             // Backspaces remove "h", "p" and "l", leaving "aa".
             caretTo(5, 0);
             for (int i = 0; i < 3; ++i) t.press(Qt::Key_Backspace);
         }},
        {"Delete run over a tab", 1, [this](auto& t, auto&) {
             // Column 1 of row 2 lies before the tab, so the three Deletes take the tab and "ga",
             // leaving "mma".
             caretTo(1, 2);
             for (int i = 0; i < 3; ++i) t.press(Qt::Key_Delete);
         }},
        {"Backspace over a tab", 1, [this](auto& t, auto&) {
             // The caret reaches its place through End, Home and Right rather than caretTo, so the
             // Backspace acts on a key-placed caret next to the tab.
             caretTo(1, 2);
             t.press(Qt::Key_End);
             t.press(Qt::Key_Home);
             t.press(Qt::Key_Right);
             t.press(Qt::Key_Backspace);
         }},
        {"Enter and typing", 2, [this](auto& t, auto&) {
             // The third argument puts the caret in the right pane: "BETA" is split before "TA",
             // "new" is typed on the new line, and that line is split again.
             caretTo(3, 1, 2);
             t.press(Qt::Key_Return);
             t.type(QStringLiteral("new"));
             t.press(Qt::Key_Return);
         }},
        {"Enter inside a tab, then Delete", 1, [this](auto& t, auto&) {
             caretTo(4, 2);
             t.press(Qt::Key_Return);
             // After the split, rows below it have moved down, so row 3 here is counted on the
             // text as it now stands.
             caretTo(2, 3);
             t.press(Qt::Key_Delete);
         }},
        {"typing on a gap row", 2, [this](auto& t, auto&) {
             // The case takes the right pane's row 4 as a gap row; typing there must be undone
             // back to the gap and its difference marks.
             caretTo(4, 4, 2);
             t.type(QStringLiteral("ab"));
         }},
        {"join by Delete and Backspace", 1, [this](auto& t, auto&) {
             // Column 6 is past the end of "alpha", so Delete joins row 0 with row 1; the
             // Backspace at column 1 of row 3 joins that row onto the one above.
             caretTo(6, 0);
             t.press(Qt::Key_Delete);
             caretTo(1, 3);
             t.press(Qt::Key_Backspace);
         }},
        {"deleting a selection over lines", 1, [](auto& t, auto&) {
             // select takes column, row, column, row: this span runs from column 3 of row 0 to
             // column 2 of row 3.
             t.select(3, 0, 2, 3);
             t.press(Qt::Key_Delete);
         }},
        {"deleting whole lines", 1, [](auto& t, auto&) {
             // From the start of row 1 to the start of row 3, so rows 1 and 2 go whole with their
             // line ends.
             t.select(1, 1, 1, 3);
             t.press(Qt::Key_Delete);
         }},
        {"deleting the first line", 1, [](auto& t, auto&) {
             t.select(1, 0, 1, 1);
             t.press(Qt::Key_Delete);
         }},
        // Backspace has no line above to join these to.
        {"typing on the first row's gap", 1, [this](auto& t, auto&) {
             t.select(1, 0, 1, 1);
             t.press(Qt::Key_Delete);
             caretTo(1, 0);
             t.type(QStringLiteral("ab"));
         }},
        {"Enter on the first row's gap", 1, [this](auto& t, auto&) {
             t.select(1, 0, 1, 1);
             t.press(Qt::Key_Delete);
             caretTo(1, 0);
             t.press(Qt::Key_Return);
         }},
        {"deleting an empty span", 1, [](auto& t, auto&) {
             // The span is empty, so the typed "q" makes sure the script changes the text and the
             // EXPECT_NE below holds.
             t.select(2, 0, 2, 0);
             t.press(Qt::Key_Delete);
             t.type(QStringLiteral("q"));
         }},
        {"deleting the last lines", 1, [this](auto& t, auto& w) {
             // Shift+Down and Shift+End stretch the selection from row 4 to the end of the next
             // row, and the menu's delete command removes it.
             caretTo(1, 4);
             t.press(Qt::Key_Down, Qt::ShiftModifier);
             t.press(Qt::Key_End, Qt::ShiftModifier);
             w.Keys().pmDelete1Click(nullptr);
         }},
        {"paste over a selection", 1, [](auto& t, auto& w) {
             // The pasted text is three lines and the last begins with a tab, so the paste adds
             // lines as well as replacing the selected text.
             QApplication::clipboard()->setText(QStringLiteral("p\nq\n\tr"));
             t.select(2, 1, 3, 2);
             w.EditCommands().pmPaste1Click(nullptr);
         }},
        {"cut and paste elsewhere", 1, [this](auto& t, auto& w) {
             // Column 1 of row 1 to column 1 of row 2 is the whole of row 1, which is cut and then
             // pasted at column 3 of row 3.
             t.select(1, 1, 1, 2);
             w.EditCommands().pmCut1Click(nullptr);
             caretTo(3, 3);
             w.EditCommands().pmPaste1Click(nullptr);
         }},
        {"copying lines to the other pane", 2, [this](auto&, auto& w) {
             caretTo(1, 0);
             // Every row of the left pane is selected, so the copy overwrites the whole right pane
             // and its undo is on pane 2's stack.
             window_->Rows().SelectAllRows(1);
             config::AppSettings().CFCopyLines = false;
             w.BB_COPYTOClick(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TF_Main& w = load(left_, right_);
        const Snapshot start = snapshot();
        c.script(*this, w);
        // Deferred work runs before the snapshot, so the comparison sees the state after it.
        w.firePendingJobs();
        EXPECT_NE(snapshot(), start);
        // A script that pushed nothing onto this pane's stack makes undoAll return 0 and fails
        // here.
        EXPECT_GT(undoAll(c.pane), 0);
        EXPECT_EQ(snapshot(), start);
    }
}

TEST_F(MainWindowUndoTest, ARandomEditScriptUndoesBackToTheStart) {
    // Thirty fixed seeds keep each run repeatable, and ops records every step as "op@column,row"
    // so a failing seed can be traced.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        ui::TF_Main& w = load(left_, right_);
        const Snapshot start = snapshot();
        std::mt19937 random(seed);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        bool copied = false;
        std::string ops;
        for (int step = 0; step < 25; ++step) {
            const int rows = window_->Document().VisibleRowCount();
            const int row = pick(rows);
            int realRow = row;
            while (realRow > 0 && window_->Rows().IsRowMissing(1, realRow)) --realRow;
            const int length = window_->Rows().RowTextLength(1, realRow);
            // pick(length + 1) gives 0..length, so the column runs from 1 to one past the last
            // character and the caret may sit at the line's end.
            const int column = 1 + pick(length + 1);
            caretTo(column, realRow);
            // pick(7) can give 6, the copy of lines; once a copy has run, pick(6) limits the
            // choice to 0..5.
            const int op = pick(copied ? 6 : 7);
            ops += std::to_string(op) + "@" + std::to_string(column) + "," + std::to_string(realRow) + " ";
            switch (op) {
            case 0: type(QStringLiteral("ab")); break;
            case 1:
                for (int i = pick(4); i >= 0; --i) press(Qt::Key_Backspace);
                break;
            case 2: press(Qt::Key_Delete); break;
            case 3: press(Qt::Key_Return); break;
            case 4:
                // The selection runs from column 1 of realRow to column 1 of the same or the next
                // row, clamped to the last visible row: with realRow 4 and pick 1 it takes row 4
                // whole, with pick 0 it is empty.
                select(1, realRow, 1, std::min(rows - 1, realRow + pick(2)));
                press(Qt::Key_Delete);
                break;
            case 5:
                // Odd steps paste two lines with no final line end, even steps one line with a
                // line end.
                QApplication::clipboard()->setText(step % 2 ? QStringLiteral("x\ny") : QStringLiteral("z\n"));
                w.EditCommands().pmPaste1Click(nullptr);
                break;
            default:
                // Copying lines over the right pane once; its undo is the right pane's.
                window_->Rows().SetRowSelection(1, realRow, 1, true, 0);
                config::AppSettings().CFCopyLines = false;
                w.BB_COPYTOClick(nullptr);
                copied = true;
                break;
            }
            w.firePendingJobs();
        }
        undoAll(1);
        undoAll(2);
        EXPECT_EQ(snapshot(), start) << ops;
    }
}

TEST_F(MainWindowUndoTest, UndoOfCopiedLinesWhileTheFilterHidesRows) {
    ui::TF_Main& w = load(left_, right_);
    const Snapshot start = snapshot();
    auto& r = window_->Rows();
    // The hide-lines filter hides the lines holding "elt".
    auto& s = config::AppSettings();
    // All three filter switches are set together, then the rows are filtered again under the
    // current view filter and the view's row range is brought up to date.
    s.TEFilterEna = s.TEHideLnWith = s.TEHideLines = true;
    s.TEHideTxWith = QStringLiteral("elt");
    r.FilterTextRows(r.TextViewFilter);
    w.PaneView().updateRowRange();
    ASSERT_GT(r.HiddenRowCount, 0);
    // The visible row count under the filter is kept to check that undo brings the same filtered
    // view back.
    const int shown = window_->Document().VisibleRowCount();
    r.SelectAllRows(1);
    config::AppSettings().CFCopyLines = false;
    w.BB_COPYTOClick(nullptr);
    w.firePendingJobs();
    // The copy replaces the right pane with the left pane's text, including the rows the filter
    // hides.
    EXPECT_EQ(paneText(2), paneText(1));
    undoAll(2);
    EXPECT_EQ(paneText(2), start.right);
    EXPECT_EQ(paneText(1), start.left);
    EXPECT_FALSE(engine::fccTabs().IsPaneModified(2));
    // The filter is on again.
    EXPECT_EQ(window_->Document().LineFilterActive, 1);
    EXPECT_EQ(window_->Document().VisibleRowCount(), shown);
    // AppSettings is shared by reference, so the hide-with switch and its text are cleared at the
    // end and later tests do not filter on "elt".
    s.TEHideLnWith = false;
    s.TEHideTxWith.clear();
}

TEST_F(MainWindowUndoTest, OverwriteTypingComesBackInItsOrder) {
    ui::TF_Main& w = load({"abcdef"}, {"abcdef"});
    const Snapshot start = snapshot();
    caretTo(2, 0);
    // Insert switches the editor into overwrite mode, which the ASSERT checks as InsertMode 0.
    press(Qt::Key_Insert);
    ASSERT_EQ(window_->Editor().InsertMode, 0);
    type(QStringLiteral("XYZ"));
    // The second character goes past the end: appended, it is a group of its own.
    caretTo(6, 0);
    // In "aXYZef" column 6 is the "f": "1" overwrites it and "2" lands past the end, giving
    // "aXYZe12".
    type(QStringLiteral("12"));
    EXPECT_EQ(paneText(1), QStringList({"aXYZe12"}));
    // The undos come back in reverse: first the appended "2", then the "f" under the "1", then
    // "XYZ" as one group back to "abcdef".
    w.EditCommands().Undo1Click(nullptr);
    EXPECT_EQ(paneText(1), QStringList({"aXYZe1"}));
    w.EditCommands().Undo1Click(nullptr);
    EXPECT_EQ(paneText(1), QStringList({"aXYZef"}));
    w.EditCommands().Undo1Click(nullptr);
    EXPECT_EQ(snapshot(), start);
    // Undo leaves overwrite mode on.
    EXPECT_EQ(window_->Editor().InsertMode, 0);
}

TEST_F(MainWindowUndoTest, AnUnknownKindIsLoggedAndTheGroupGoesOn) {
    ui::TF_Main& w = load({"one", "two", "three"}, {"one", "two", "three"});
    // The log goes to a file in the fixture's directory so the messages of the replay can be read
    // back.
    const QString log = dir_.filePath(QStringLiteral("log.txt"));
    acc::FZSetLogFile(log);
    auto& undo = window_->UndoStack();
    undo.BeginUndoGroup();
    // The caret record comes first in the group; its values 2 and 3 are the row and column the
    // caret ends on, as checked below.
    undo.PushUndo(engine::ukCaret, 1, 2, {}, 3);
    undo.PushUndo(99, 1, 1, {}, 1);
    // A replace record without its partner is unknown too.
    undo.PushUndo(engine::ukWindowEdit2, 1, 1, QStringLiteral("x"), 1);
    // The caret is put elsewhere first, so the caret record's replay shows in the caret's
    // position.
    caretTo(1, 0);
    w.EditCommands().Undo1Click(nullptr);
    // The log is switched away from the file before the file is read.
    acc::FZSetLogFile({});
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Unkown UNDO: 99"))) << text.toStdString();
    // The second message is the one the lone replace record produces.
    EXPECT_TRUE(text.contains(QStringLiteral("Unkown UNDO: 2"))) << text.toStdString();
    // The caret record at the group's start was replayed after them.
    EXPECT_EQ(window_->Editor().Caret.Row, 2);
    EXPECT_EQ(window_->Editor().Caret.Column, 3);
    // Despite the unknown records, the whole group is taken off the stack and the text is left as
    // it was.
    EXPECT_FALSE(undo.HasUndo(1));
    EXPECT_EQ(paneText(1), QStringList({"one", "two", "three"}));
}

TEST_F(MainWindowUndoTest, AnEmptiedStackLeavesThePaneAsItsUndoMarkSays) {
    for (bool mark : {false, true}) {
        SCOPED_TRACE(mark);
        ui::TF_Main& w = load({"one"}, {"one"});
        // The undo mark is set before the edit: typing "s" at the end makes "ones", and once that
        // is undone the modified state follows the mark.
        window_->UndoStack().UndoMark[1] = mark ? 1 : 0;
        caretTo(4, 0);
        type(QStringLiteral("s"));
        ASSERT_TRUE(engine::fccTabs().IsPaneModified(1));
        w.EditCommands().Undo1Click(nullptr);
        EXPECT_EQ(paneText(1), QStringList({"one"}));
        EXPECT_EQ(engine::fccTabs().IsPaneModified(1), mark);
        // Ctrl+Z on the empty stack changes nothing.
        w.EditCommands().Undo1Click(nullptr);
        EXPECT_EQ(paneText(1), QStringList({"one"}));
        EXPECT_EQ(engine::fccTabs().IsPaneModified(1), mark);
    }
}

TEST_F(MainWindowUndoTest, TheLeftButtonPressedDuringAReplayDoesNothing) {
    // Delivers the presses that wait while the replay processes messages.
    class PressingPump : public config::EventPump {
    public:
        // Each processEvents calls onPump; when it returns true it is cleared, so the presses are
        // delivered only once.
        std::function<bool()> onPump;
        void processEvents() override {
            if (onPump && onPump()) onPump = nullptr;
        }
    } pump;
    ui::TF_Main& w = load({"one", "two"}, {"one", "two"});
    caretTo(4, 0);
    // Two undo groups are built on the left pane: "a" appended to "one", then Enter at the end of
    // "two".
    type(QStringLiteral("a"));
    caretTo(4, 1);
    press(Qt::Key_Return);
    caretTo(1, 0, 2);
    config::setEventPump(&pump);
    int presses = 0;
    pump.onPump = [&] {
        // Pumps outside a replay deliver nothing and keep onPump waiting.
        if (!w.UndoRunning()) return false;
        ++presses;
        // Both the toolbar button and the menu undo are pressed while the replay runs; neither may
        // start a second undo.
        w.EditCommands().TB_UNDOLClick(w.MenusToolbar().TB_UNDOL);
        w.EditCommands().Undo1Click(nullptr);
        return true;
    };
    // The Enter's line split is undone by a join, which processes messages.
    w.EditCommands().TB_UNDOLClick(w.MenusToolbar().TB_UNDOL);
    config::setEventPump(nullptr);
    // Exactly one undo took effect: the Enter's split is joined, "a" stays, and its group remains
    // on the stack.
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(window_->Editor().ActiveSide, 1);
    EXPECT_EQ(paneText(1), QStringList({"onea", "two"}));
    EXPECT_TRUE(window_->UndoStack().HasUndo(1));
    EXPECT_FALSE(w.UndoRunning());
    // The replay has ended and undo is enabled again.
    EXPECT_EQ(window_->Document().UndoEnabled, 1);
}

}  // namespace
