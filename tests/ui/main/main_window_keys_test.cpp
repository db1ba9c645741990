// The keys on the offscreen window holding a pair the engine compared:
// caret moves and paging, the fuzzy keys, reload, typing with the exact
// lines, rows and difference marks after the recompare, the new text
// comparison, and the editing gate.

#include <QAction>
#include <QFile>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "config/services.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/row_area.h"
#include "tests/ui/main/window_drawn.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Answers every question with No.
class AnswerNo : public config::RecordingMessageSink {
public:
    // Passes the request to the base class first, so it is recorded and shows up in messages(),
    // then answers mrNo whatever the question.
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return config::mrNo;
    }
};

// Each test builds its own compared window through load, and press and type send keys straight to
// the window's RowArea. The message sink points at messages_ for the whole test, so every question
// the window asks is recorded and can be counted.
class MainWindowKeysTest : public tandex::testing::ComparedWindowFixture {
protected:
    // The sink is set after the fixture's own setup, so questions asked while load makes the
    // window already land in messages_.
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        config::setMessageSink(&messages_);
    }
    // The base teardown runs while the sink still points at messages_. Only then is the global
    // pointer cleared, so the sink never refers to a destroyed fixture member.
    void TearDown() override {
        ComparedWindowFixture::TearDown();
        config::setMessageSink(nullptr);
    }

    // Writes each line followed by a newline, so {"a", "b"} gives "a\nb\n". Truncate lets a later
    // call with the same name replace the file, which the reload checks rely on.
    QString file(const QString& name, const QStringList& lines) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((lines.join(u'\n') + u'\n').toUtf8());
        return path;
    }
    // Loads the pair through the window; an empty list leaves the pane empty.
    ui::TF_Main& load(const QStringList& left, const QStringList& right) {
        ui::TF_Main& w = makeWindow();
        // Set before loadAndCompare, so the load runs with this setting off.
        config::AppSettings().TCSelFirstDif = false;
        leftPath_ = left.isEmpty() ? QString() : file(QStringLiteral("left.txt"), left);
        rightPath_ = right.isEmpty() ? QString() : file(QStringLiteral("right.txt"), right);
        // The first argument is a pane mask, 1 for left and 2 for right. Two lists give 3, and an
        // empty left list gives 2 with an empty left path.
        w.TextView().loadAndCompare((left.isEmpty() ? 0 : 1) | (right.isEmpty() ? 0 : 2), leftPath_, rightPath_);
        // Activation and FormActivate must come before any key, since press and type aim at
        // RowArea and the check below requires it to hold the focus.
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.FormActivate();
        EXPECT_EQ(QApplication::focusWidget(), w.RowArea());
        // Waits for the first paint, so that VisibleRows and the top row reflect the drawn window.
        tandex::testing::WaitUntilDrawn(w);
        return w;
    }
    static QStringList numbered(int count, std::initializer_list<int> changed = {}) {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << (std::find(changed.begin(), changed.end(), i) != changed.end() ? QStringLiteral("changed %1")
                                                                                     : QStringLiteral("line %1"))
                         .arg(i);
        return lines;
    }

    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window_->RowArea(), Qt::Key(key), mods);
    }
    void type(const QString& text) { QTest::keyClicks(window_->RowArea(), text); }
    // Places the caret, collapses the text selection onto it and clears any row selection, so a
    // selection left by an earlier Shift key never carries into the next step. Pane 1 is the left
    // one.
    void caretTo(int column, int row, int pane = 1) {
        auto& ed = window_->Editor();
        ed.PlaceCaret(column, row, pane);
        ed.SetSelection(column, row, 0, -1);
        window_->Rows().ClearSelection();
    }
    int caretRow() { return window_->Editor().Caret.Row; }
    int caretColumn() { return window_->Editor().Caret.Column; }
    int rowCount() { return window_->Document().VisibleRowCount(); }

    config::RecordingMessageSink messages_;
    QTemporaryDir dir_;
    QString leftPath_, rightPath_;
};

TEST_F(MainWindowKeysTest, PagingAndCaretKeys) {
    ui::TF_Main& w = load(numbered(120, {40, 41}), numbered(120));
    const int page = w.PaneView().VisibleRows();
    // More than five visible rows keeps a page step apart from a single-row move.
    ASSERT_GT(page, 5);
    // Both files have 120 lines and the changed ones stay in place, so no gap rows are added.
    ASSERT_EQ(rowCount(), 120);

    // On the first page PgUp only takes the caret to row 0.
    caretTo(1, 5);
    press(Qt::Key_PageUp);
    EXPECT_EQ(caretRow(), 0);
    // The top row counts from 1 while caret rows count from 0, so a top row of 1 means row 0 is
    // the first one shown, as the scrolled value below also shows.
    EXPECT_EQ(w.topRow(ui::vtText), 1);

    press(Qt::Key_PageDown);
    // After PgDn the caret sits on the new first visible row, so topRow - 1 is its 0-based row.
    const int scrolled = w.topRow(ui::vtText) - 1;
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(caretRow(), scrolled);
    press(Qt::Key_PageUp);
    EXPECT_EQ(w.topRow(ui::vtText), 1);
    EXPECT_EQ(caretRow(), 0);

    press(Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End reaches row 119, the last of rows 0 to 119.
    EXPECT_EQ(caretRow(), 119);
    const int lastTop = w.topRow(ui::vtText);
    EXPECT_GT(lastTop, 100);
    // On the last page PgDn only takes the caret to the last row.
    caretTo(1, lastTop + 1);
    press(Qt::Key_PageDown);
    EXPECT_EQ(caretRow(), 119);
    EXPECT_EQ(w.topRow(ui::vtText), lastTop);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(caretRow(), 0);
    EXPECT_EQ(w.topRow(ui::vtText), 1);

    // Ctrl+Down jumps to the next difference; with Shift it extends instead.
    caretTo(1, 2);
    // From row 2 the caret moves only to row 3 and rows 2 and 3 end up selected, rather than
    // jumping to the next difference.
    press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(caretRow(), 3);
    EXPECT_TRUE(window_->Rows().IsRowSelected(1, 2));
    EXPECT_TRUE(window_->Rows().IsRowSelected(1, 3));
    // The keypad's arrow is the same key: Ctrl alone still counts as Ctrl.
    press(Qt::Key_Down, Qt::ControlModifier | Qt::KeypadModifier);
    // Row 39 holds "changed 40", the first differing row after row 3. Row 40, holding "changed
    // 41", is selected along with it.
    EXPECT_EQ(caretRow(), 39);
    EXPECT_TRUE(window_->Rows().IsRowSelected(1, 40));

    // Ctrl+Left does nothing in the text view; Left moves.
    caretTo(5, 3);
    // Caret columns start from 1 here; column 5 stays put under Ctrl+Left.
    press(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(caretColumn(), 5);
    press(Qt::Key_Left);
    EXPECT_EQ(caretColumn(), 4);
    press(Qt::Key_Left, Qt::ShiftModifier);
    // The range packs the start column into the low 16 bits and the end column into the high ones.
    // Shift+Left from column 4 selects 3 to 4, giving 3 | 4 << 16 = 262147.
    EXPECT_EQ(window_->Rows().RowSelectionRange(1, 3), 3u | 4u << 16);
}

TEST_F(MainWindowKeysTest, FuzzyKeysAndReload) {
    ui::TF_Main& w = load({"one", "two"}, {"one", "two"});
    auto& s = config::AppSettings();
    s.TCFPEnabled = false;
    s.TCSimilarity = 100;
    // Alt+Up takes the similarity from 100 to 20 and Alt+Down brings it back to 100, and neither
    // queues a recompare.
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(s.TCSimilarity, 20);
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(s.TCSimilarity, 100);
    EXPECT_FALSE(w.PendingJobs().IsPending(ui::tjRecompare));
    // F9 switches the setting on and queues a recompare job.
    press(Qt::Key_F9);
    EXPECT_TRUE(s.TCFPEnabled);
    EXPECT_TRUE(w.PendingJobs().IsPending(ui::tjRecompare));
    EXPECT_EQ(window_->PairLoad().Compare().FuzzyMode, 0);  // 100 % pairs nothing fuzzily
    // A second F9 switches it off again.
    press(Qt::Key_F9);
    EXPECT_FALSE(s.TCFPEnabled);

    // Only the right file changes on disk; the panes still hold the old text until a key reads it
    // again.
    file(QStringLiteral("right.txt"), {"one", "three"});
    // Shift+F5 leaves the right pane at "two". Only plain F5 reads the files again, showing
    // "three" on a now differing row.
    press(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(window_->Rows().RowPlainText(2, 1), QStringLiteral("two"));
    press(Qt::Key_F5);
    EXPECT_EQ(window_->Rows().RowPlainText(2, 1), QStringLiteral("three"));
    EXPECT_TRUE(window_->Rows().RowDiffers(1));
}

TEST_F(MainWindowKeysTest, TypingDeletingAndSplittingLines) {
    ui::TF_Main& w = load({"alpha", "beta", "gamma"}, {"alpha", "beta", "gamma"});
    // Switched off, so the line that Enter splits below holds just its split text.
    config::AppSettings().TEAutoIndent = false;

    caretTo(1, 1);
    type(QStringLiteral("x"));
    // In rowTexts, as the expected strings show, each row reads left|right and rows are joined by
    // " / ". A trailing * marks a differing row and ~ marks a gap row.
    EXPECT_EQ(rowTexts(), "alpha|alpha / xbeta|beta * / gamma|gamma");
    EXPECT_TRUE(engine::fccTabs().IsPaneModified(1));
    EXPECT_FALSE(engine::fccTabs().IsPaneModified(2));
    // Typing "x" at column 1 leaves the caret at column 2.
    EXPECT_EQ(caretColumn(), 2);
    press(Qt::Key_Backspace);
    EXPECT_EQ(rowTexts(), "alpha|alpha / beta|beta / gamma|gamma");
    // Delete at column 1 removes the "b" under the caret; typing "b" then restores "beta" for the
    // split below.
    press(Qt::Key_Delete);
    EXPECT_EQ(rowTexts(), "alpha|alpha / eta|beta * / gamma|gamma");
    type(QStringLiteral("b"));

    // Enter splits the line; the rows re-align and the caret starts the new line.
    caretTo(3, 1);
    // Column 3 lies between "be" and "ta", so Enter splits "beta" there. The right pane gets a gap
    // row facing "ta", and the left pane counts four lines.
    press(Qt::Key_Return);
    EXPECT_EQ(rowTexts(), "alpha|alpha / be|beta * / ta|~ * / gamma|gamma");
    EXPECT_EQ(caretRow(), 2);
    EXPECT_EQ(caretColumn(), 1);
    EXPECT_EQ(window_->Document().LineCount[1], 4);
    // Backspace at the line start joins it back.
    press(Qt::Key_Backspace);
    // At column 1 of row 2, Backspace joins "ta" back onto "be" and leaves the caret at the join,
    // row 1 column 3.
    EXPECT_EQ(rowTexts(), "alpha|alpha / beta|beta / gamma|gamma");
    EXPECT_EQ(caretRow(), 1);
    EXPECT_EQ(caretColumn(), 3);
    // Delete at the line end joins the next line.
    caretTo(5, 1);
    // "beta" has four characters, so column 5 is its end. Delete joins "gamma" onto it, and the
    // rows realign with a gap row facing the right's "beta".
    press(Qt::Key_Delete);
    EXPECT_EQ(rowTexts(), "alpha|alpha / ~|beta * / betagamma|gamma *");
    // Enter at the same caret splits "betagamma" back into two lines, which match the right pane
    // again.
    press(Qt::Key_Return);
    EXPECT_EQ(rowTexts(), "alpha|alpha / beta|beta / gamma|gamma");

    // Tab types a tab and marks the differing rows anew; overwrite mode
    // replaces the character under the caret.
    config::AppSettings().TCIgnAllBl = false;
    // Cleared before the Tab, so that a line differing only by a leading tab counts as different,
    // as the * after gamma expects.
    caretTo(1, 2);
    press(Qt::Key_Tab);
    // Reads the left pane's line behind a visible row and passes it through FoldTabFill, after
    // which the check expects the single tab character that was typed.
    const auto storedText = [this](int row) {
        QString text = window_->Document().TextLines[1][window_->Rows().TextRowIndex(row)]->Text;
        window_->Editor().FoldTabFill(text, 1);
        return text;
    };
    const QString tabbed = storedText(2);
    EXPECT_EQ(tabbed, QStringLiteral("\tgamma"));
    // The caret moves by the tab size, from column 1 to 1 + TETabSize, for example 9 with a size
    // of 8.
    EXPECT_EQ(caretColumn(), 1 + config::AppSettings().TETabSize);
    // The displayed text of the tabbed row is taken as it comes, since how a tab is shown depends
    // on the tab size.
    EXPECT_EQ(rowTexts(), "alpha|alpha / beta|beta / " + window_->Rows().RowPlainText(1, 2).toStdString() + "|gamma *");
    // Shift+Tab types a Tab too rather than moving the focus.
    caretTo(1, 0);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(storedText(0), QStringLiteral("\talpha"));
    EXPECT_EQ(QApplication::focusWidget(), w.RowArea());
    // Removes the tab from "alpha" again, so only two rows carry a tab for the count below.
    press(Qt::Key_Backspace);
    // The key table's Tab (as the undo replay sends it) recounts the rows.
    caretTo(1, 1);
    int tab = Qt::Key_Tab;
    // FormKeyDown takes the key by reference and sets it to 0 once it has handled it, which the
    // next check reads.
    w.Keys().FormKeyDown(nullptr, tab, Qt::NoModifier);
    EXPECT_EQ(tab, 0);
    EXPECT_EQ(storedText(1), QStringLiteral("\tbeta"));
    // Rows 1 and 2 now hold "\tbeta" and "\tgamma" against the right's plain lines, giving 2
    // differences. Row 0 lost its tab to the Backspace above.
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 2);
    caretTo(1, 0);
    // Insert switches to overwrite, so "AL" replaces the first two characters of "alpha". The
    // second Insert switches back.
    press(Qt::Key_Insert);
    EXPECT_EQ(window_->Editor().InsertMode, 0);
    type(QStringLiteral("AL"));
    press(Qt::Key_Insert);
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("ALpha"));
    EXPECT_TRUE(window_->Rows().RowDiffers(0));
}

TEST_F(MainWindowKeysTest, EnterOnAGapRowStartsBelowTheLineAbove) {
    load({"a", "b"}, {"a", "x", "b"});
    config::AppSettings().TEAutoIndent = false;
    // The shorter left file has a gap row facing the right's "x".
    ASSERT_EQ(rowTexts(), "a|a / ~|x * / b|b");
    caretTo(1, 1);
    // Enter on the gap row puts an empty line there, below "a", with the caret still on row 1.
    // Typing "x" then makes that row equal.
    press(Qt::Key_Return);
    EXPECT_EQ(rowTexts(), "a|a / |x * / b|b");
    EXPECT_EQ(caretRow(), 1);
    type(QStringLiteral("x"));
    EXPECT_EQ(rowTexts(), "a|a / x|x / b|b");
}

TEST_F(MainWindowKeysTest, EnterRefusedAtTheLineLimit) {
    load({"a", "b"}, {"a", "b"});
    auto& st = window_->Document();
    caretTo(2, 0);
    // The count is raised only for the Return, so the limit check fires without a file of that
    // size. It is restored before rowTexts reads the two real lines.
    st.LineCount[1] = engine::kMaxFileLines;
    press(Qt::Key_Return);
    st.LineCount[1] = 2;
    EXPECT_EQ(rowTexts(), "a|a / b|b");
    // Exactly one message, carrying the limit text, and the pane stays unmodified: the Return
    // changed nothing.
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].text, engine::kMaxEntryText);
    EXPECT_FALSE(engine::fccTabs().IsPaneModified(1));
}

TEST_F(MainWindowKeysTest, NewTextCompareAndTypingIntoAnEmptyPane) {
    // An empty left list gives mask 2, so only the right pane is read and the left pane has no
    // file name.
    ui::TF_Main& w = load({}, {"right one", "right two"});
    auto& st = window_->Document();
    ASSERT_TRUE(st.FileNames[1].isEmpty());
    caretTo(1, 0, 1);
    // The first key typed into the nameless left pane names it NewL.txt.
    type(QStringLiteral("q"));
    EXPECT_EQ(st.FileNames[1], QStringLiteral("NewL.txt"));
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("q"));
    EXPECT_TRUE(engine::fccTabs().IsPaneModified(1));

    // As if saved: a modified pane would be offered for saving first.
    engine::fccTabs().ClearPaneModified(1);
    // Triggered through the action's object name, as a menu click would trigger it.
    w.findChild<QAction*>(QStringLiteral("NewTextCompare1"))->trigger();
    EXPECT_EQ(st.FileNames[1], QStringLiteral("NewL.txt"));
    EXPECT_EQ(st.FileNames[2], QStringLiteral("NewR.txt"));
    EXPECT_EQ(st.LineCount[1], 1);
    EXPECT_EQ(st.LineCount[2], 1);
    // Each new pane holds one empty line, so the whole comparison is the single row "|".
    EXPECT_EQ(rowTexts(), "|");
    EXPECT_FALSE(engine::fccTabs().IsPaneModified(1));
    EXPECT_FALSE(engine::fccTabs().IsPaneModified(2));
    EXPECT_EQ(window_->Editor().ActiveSide, 1);
    // Gives the panes the focus back after the action, before typing.
    w.refocusMain();
    type(QStringLiteral("hi"));
    // "hi" on the left faces the right's empty line, so the one row differs.
    EXPECT_EQ(rowTexts(), "hi| *");
}

TEST_F(MainWindowKeysTest, GateInputMethodAndControlCharacters) {
    ui::TF_Main& w = load({"abc"}, {"abc"});
    caretTo(1, 0);

    // An input-method commit inserts its string at the caret like typed text, giving "é!abc" from
    // column 1.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é!"));
    QApplication::sendEvent(w.RowArea(), &commit);
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("é!abc"));

    // Alt with a letter is a menu key.
    press(Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("é!abc"));
    // Control characters other than Backspace, Tab and Enter type nothing.
    press(Qt::Key_E, Qt::ControlModifier);
    // Ctrl+E and Ctrl+K, like the raw codes below handed straight to FormKeyPress, all leave the
    // line as it was.
    press(Qt::Key_K, Qt::ControlModifier);
    for (ushort c : {1, 5, 11, 12, 27}) {
        QChar key(c);
        w.Keys().FormKeyPress(nullptr, key);
    }
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("é!abc"));

    // While a long operation runs only the keys before the gate act.
    config::AppSettings().TCFPEnabled = false;
    // The setting was switched off just before, so an F9 pressed while the interface is disabled
    // can be seen switching it on, while typing and End must do nothing.
    w.disableUI();
    type(QStringLiteral("z"));
    // After "é!" was inserted the caret is at column 3, and End would move it past "é!abc" to
    // column 6. Column 3 therefore shows that End was gated while F9 still acted.
    press(Qt::Key_End);
    press(Qt::Key_F9);
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("é!abc"));
    EXPECT_EQ(caretColumn(), 3);
    EXPECT_TRUE(config::AppSettings().TCFPEnabled);
    w.enableUI();

    // With editing switched off a key asks; No changes nothing, and Yes
    // changes nothing either until the settings dialog is there.
    config::AppSettings().TEEnabled = false;
    type(QStringLiteral("z"));
    ASSERT_EQ(messages_.messages().size(), 1u);
    // Only the first question's caption is checked; the answer the recording sink gives is not.
    EXPECT_EQ(messages_.messages()[0].caption, QStringLiteral(" Editing disabled! "));
    AnswerNo no;
    // AnswerNo records its own questions, so the second key's question is counted in no rather
    // than in messages_.
    config::setMessageSink(&no);
    type(QStringLiteral("z"));
    EXPECT_EQ(no.messages().size(), 1u);
    // Restored while no is still alive, since no is destroyed at the end of the test and the sink
    // is global.
    config::setMessageSink(&messages_);
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("é!abc"));
    // Editing is switched back on because the settings are shared by everything that runs after.
    config::AppSettings().TEEnabled = true;
}

TEST_F(MainWindowKeysTest, KeysGoToThePanesAndNeverToTheErrorMemos) {
    ui::TF_Main& w = load({"one", "two", "three"}, {"one", "two", "three"});
    caretTo(1, 0);
    // A key on another control of the window comes back to the panes.
    QWidget* other = w.fbSWAP;
    // A button of the window stands for any control other than the panes.
    other->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), other);
    QTest::keyClick(other, Qt::Key_Down);
    // Lets the key that the window passes on reach the panes before the focus and caret are
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.RowArea());
    EXPECT_EQ(caretRow(), 1);
    // The error memos take no key at all.
    w.P_LImage->show();
    // The memo is shown with its panel and made writable, so only the window's own handling of
    // keys can keep the typed "xy" out of it.
    w.M_LOpenErr->show();
    w.M_LOpenErr->setReadOnly(false);
    w.M_LOpenErr->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.M_LOpenErr);
    QTest::keyClicks(w.M_LOpenErr, QStringLiteral("xy"));
    QApplication::processEvents();
    // The memo stays empty and the pane and caret are unchanged, so the keys went nowhere.
    EXPECT_TRUE(w.M_LOpenErr->toPlainText().isEmpty());
    EXPECT_EQ(caretRow(), 1);
    EXPECT_EQ(window_->Rows().RowPlainText(1, 1), QStringLiteral("two"));
}

TEST_F(MainWindowKeysTest, NewTextCompareFromTheEmptyWindow) {
    ui::TF_Main& w = makeWindow();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Works on a window with no load at all: the action switches it to the text view with two
    // named, empty panes.
    w.findChild<QAction*>(QStringLiteral("NewTextCompare1"))->trigger();
    EXPECT_EQ(w.ViewType(), ui::vtText);
    EXPECT_EQ(engine::fccTabs().GetCurrentViewType(), engine::tvText);
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("NewL.txt"));
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("NewR.txt"));
    EXPECT_EQ(rowTexts(), "|");
    // Gives RowArea the focus before typing, as load does in the other tests.
    w.FormActivate();
    type(QStringLiteral("ab"));
    press(Qt::Key_Return);
    type(QStringLiteral("c"));
    // The Return splits the left pane into "ab" and "c". The right pane's one empty line faces
    // "c", and "ab" faces a gap.
    EXPECT_EQ(rowTexts(), "ab|~ * / c| *");
    EXPECT_TRUE(engine::fccTabs().IsPaneModified(1));
}

}  // namespace

TEST_F(MainWindowKeysTest, CtrlASelectsThePaneAndASecondOneClearsIt) {
    ui::TF_Main& w = load(numbered(5), numbered(5, {2}));
    // Counts the selected rows of the left pane, from 0 to rowCount() - 1.
    const auto selectedRows = [this] {
        int n = 0;
        for (int row = 0; row < rowCount(); ++row) n += window_->Rows().IsRowSelected(1, row) ? 1 : 0;
        return n;
    };
    caretTo(0, 1);
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), rowCount());
    // The select-all button's Tag reads 4 while the pane is selected and 2 once the second Ctrl+A
    // has cleared it.
    EXPECT_EQ(w.fbLSelAll->property("Tag").toInt(), 4);
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), 0);
    EXPECT_EQ(w.fbLSelAll->property("Tag").toInt(), 2);
}
