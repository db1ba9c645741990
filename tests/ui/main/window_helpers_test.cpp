/*
 * Exercises the window helpers on real Qt widgets under the WidgetTest fixture: combo-box history,
 * redraw locking, the OK message box, removing a frame's close button, copying popup items and
 * looking up menus and items by object name. Each test builds its widgets, calls one helper and
 * checks the state the widget is left in. Combo and Items build and read editable combo boxes so
 * that whole lists compare in one expectation. Tests that set process-wide state, the message sink
 * or the main form, put it back before they end.
 */
#include "ui/main/window_helpers.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QWindow>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <memory>
#include <stdexcept>

#include "config/services.h"
#include "config/sys_helpers.h"
#include "tests/ui/widget_harness.h"

using namespace tandex::ui;
namespace config = tandex::config;

namespace {

// Reads the item texts in index order; the edit text is left out, so the shown text is checked on
// its own.
QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Editable, so setEditText can show text the list does not hold; it runs after addItems so the
// typed text, not the first item, is what the box shows.
std::unique_ptr<QComboBox> Combo(const QStringList& items, const QString& typed = {}) {
    auto box = std::make_unique<QComboBox>();
    box->setEditable(true);
    box->addItems(items);
    box->setEditText(typed);
    return box;
}

using WindowHelpersTest = tandex::testing::WidgetTest;

// After every call the item at index 0 is current and the edit line shows the text passed in, even
// where a folded match keeps the stored spelling "a" in the list; "Ä" against "ä" is not folded,
// so it goes on top as a new item.
TEST_F(WindowHelpersTest, AddComboHistoryMovesOrInsertsAtTopAndNeverShortens) {
    const QStringList abc{"b", "a", "c"};
    struct Case {
        QStringList before;
        QString text;
        bool noCase;
        QStringList after;
        QString shown;
    } cases[] = {
        {abc, "a", false, {"a", "b", "c"}, "a"},       // moved from 1
        {abc, "b", false, {"b", "a", "c"}, "b"},       // already at 0: unchanged
        {abc, "d", false, {"d", "b", "a", "c"}, "d"},  // new: grows by one
        {abc, "A", false, {"A", "b", "a", "c"}, "A"},  // exact look-up
        {abc, "A", true, {"a", "b", "c"}, "A"},        // folded: the stored item moves
        {{"b", "\u00e4"}, "\u00c4", true, {"\u00c4", "b", "\u00e4"}, "\u00c4"},  // only A..Z fold
    };
    // The streamed text and flag name the failing case in the output.
    for (const Case& c : cases) {
        auto box = Combo(c.before);
        AddComboHistory(box.get(), c.text, c.noCase);
        EXPECT_EQ(Items(*box), c.after) << c.text.toStdString() << c.noCase;
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(box->currentText(), c.shown);
    }
}

// The return is the index where the text was found, here "Foo" at 1; unlike AddComboHistory, the
// edit line then shows the stored spelling.
TEST_F(WindowHelpersTest, UpdateComboHistoryMovesTypedTextAndShowsStoredSpelling) {
    auto box = Combo({"one", "Foo", "two"}, "FOO");
    EXPECT_EQ(UpdateComboHistoryNoCase(box.get(), 19), 1);
    EXPECT_EQ(Items(*box), (QStringList{"Foo", "one", "two"}));
    EXPECT_EQ(box->currentText(), "Foo");

    // Case-sensitive: no match, the typed text goes on top as typed.
    box->setEditText("FOO");
    // Not found returns maxIndex + 1, so 20, and the list grows from 3 to 4.
    EXPECT_EQ(UpdateComboHistory(box.get(), 19, false), 20);
    EXPECT_EQ(Items(*box), (QStringList{"FOO", "Foo", "one", "two"}));

    // Folding follows the letters' own rules, not only A..Z.
    auto umlauts = Combo({"x", "\u00e4b"}, "\u00c4B");
    // "ÄB" matches "äb" here, although AddComboHistory folds only A..Z.
    EXPECT_EQ(UpdateComboHistoryNoCase(umlauts.get(), 19), 1);
    EXPECT_EQ(umlauts->currentText(), "\u00e4b");
}

TEST_F(WindowHelpersTest, UpdateComboHistorySearchesOnlyUpToMaxIndexAndCapsTheList) {
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QString("item%1").arg(i);
    auto box = Combo(twenty, "new");
    // "new" is not found: it goes on top, and the list stays at 20 items, so item19 drops out and
    // item18 moves to index 19.
    EXPECT_EQ(UpdateComboHistory(box.get(), 19, false), 20);
    EXPECT_EQ(box->count(), 20);
    EXPECT_EQ(box->itemText(0), "new");
    EXPECT_EQ(box->itemText(19), "item18");

    // An item beyond maxIndex does not count as found.
    box->setEditText("item18");
    // With maxIndex 5 only indices 0..5 are searched; item18 sits at 19, so it counts as new, 6
    // comes back and the list is cut to maxIndex + 1 = 6 items.
    EXPECT_EQ(UpdateComboHistory(box.get(), 5, false), 6);
    EXPECT_EQ(box->count(), 6);
    EXPECT_EQ(Items(*box), (QStringList{"item18", "new", "item0", "item1", "item2", "item3"}));

    // A short list with a large maxIndex: only existing items are compared.
    auto shortBox = Combo({"a", "b"}, "b");
    // Found at 1, so 1 comes back and "b" only moves up.
    EXPECT_EQ(UpdateComboHistory(shortBox.get(), 19, false), 1);
    EXPECT_EQ(Items(*shortBox), (QStringList{"b", "a"}));
    auto empty = Combo({}, "typed");
    // The empty list still returns maxIndex + 1, so the return does not follow the item count.
    EXPECT_EQ(UpdateComboHistory(empty.get(), 19, false), 20);
    EXPECT_EQ(Items(*empty), QStringList{"typed"});
}

// Counts paint events without drawing, so a test can see whether a repaint reached the child.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST_F(WindowHelpersTest, RedrawLockHoldsPaintsUntilUnlockRepaintsChildren) {
    QWidget window;
    window.resize(200, 100);
    auto* child = new PaintCounter(&window);
    child->setGeometry(10, 10, 50, 50);
    window.show();
    // Waiting for exposure and then flushing events lets the first paints finish, so before holds
    // a settled count.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    LockWindowRedraw(&window);
    const int before = child->paints;
    child->update();
    QCoreApplication::processEvents();
    // While locked, the update queued above paints nothing, even with events processed.
    EXPECT_EQ(child->paints, before);

    UnlockWindowRedraw(&window, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(window.updatesEnabled());
    // No events are processed after the unlock, so the child's new paint must come from
    // UnlockWindowRedraw itself.
    EXPECT_GT(child->paints, before);
}

TEST_F(WindowHelpersTest, MessageBoxOkGoesThroughTheMessageSink) {
    config::RecordingMessageSink sink;
    config::setMessageSink(&sink);
    // The sink is cleared before the checks, so a failing ASSERT cannot leave it pointing at this
    // local.
    ShowMessageBoxOk("Tandex", "Done.");
    config::setMessageSink(nullptr);
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages.front();
    EXPECT_EQ(m.caption, "Tandex");
    EXPECT_EQ(m.text, "Done.");
    EXPECT_EQ(m.buttons, config::mbOK);
}

TEST_F(WindowHelpersTest, DisableSystemMenuCloseKeepsWindowShown) {
    QWidget window;
    window.show();
    DisableSystemMenuClose(&window);
    // Changing a shown widget's window flags hides it in Qt, so isVisible confirms the helper
    // leaves the window on screen; the title and minimize hints stay.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowHelpersTest, DisableSystemMenuCloseRefusesTheFrameButNotTheProgram) {
    QDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The second call checks that calling it twice leaves the same flags.
    DisableSystemMenuClose(&dialog);
    DisableSystemMenuClose(&dialog);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);
    ASSERT_TRUE(dialog.windowHandle());
    // A close request of the window system arrives at the native window.
    QCloseEvent frameClose;
    // Sent to the native QWindow, as a close request from the window system would be.
    QCoreApplication::sendEvent(dialog.windowHandle(), &frameClose);
    EXPECT_FALSE(frameClose.isAccepted());
    EXPECT_TRUE(dialog.isVisible());
    // A close from the program still goes through.
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(WindowHelpersTest, CopiedMenuItemsRunTheSourceHandlersWithTheirTags) {
    QMenu popup;
    QAction* first = popup.addAction(QIcon(), "Load as text");
    first->setData(3);
    popup.addSeparator();
    QAction* second = popup.addAction("Load as binary");
    second->setData(7);
    QList<int> tags;
    for (QAction* a : {first, second})
        QObject::connect(a, &QAction::triggered, [&tags, a] { tags << a->data().toInt(); });

    QMenu target;
    target.addAction("Existing");
    // The copies go after the existing item, at indices 1 to 3, with the separator kept.
    CopyPopupMenuItems(&target, &popup);
    const auto actions = target.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[1]->text(), "Load as text");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->data().toInt(), 7);
    // The copy is owned by the target menu.
    EXPECT_EQ(actions[3]->parent(), &target);
    actions[3]->trigger();
    actions[1]->trigger();
    // The tags follow the order of the triggers, 7 then 3.
    EXPECT_EQ(tags, (QList<int>{7, 3}));
}

// Items and menus are found by name at any depth of the window's menus; a
// name the window does not hold is the program's fault and says which.
TEST_F(WindowHelpersTest, NamedItemsAreFoundOrTheMissingNameIsAnError) {
    QMainWindow window;
    window.setObjectName("F_Main");
    QMenu* file = window.menuBar()->addMenu("File");
    file->setObjectName("File1");
    QAction* load = file->addAction("Load");
    load->setObjectName("Load1");
    // Parented to the window, not to the File menu; it is reached only through load->setMenu, so
    // the search follows item submenus.
    auto* sub = new QMenu(&window);
    sub->setObjectName("Recent1Menu");
    QAction* recent = sub->addAction("a.txt");
    recent->setObjectName("Recent1");
    load->setMenu(sub);
    EXPECT_EQ(NamedAction(window, "Load1"), load);
    EXPECT_EQ(NamedAction(window, "Recent1"), recent);
    EXPECT_EQ(NamedMenu(window, "File1"), file);
    EXPECT_EQ(NamedMenu(window, "Recent1Menu"), sub);
    struct Case {
        std::function<void()> lookUp;
        const char* error;
    } cases[] = {
        {[&] { NamedAction(window, "Save1"); }, "no menu item named \"Save1\" in F_Main"},
        // A menu is no item, nor an item a menu.
        {[&] { NamedAction(window, "File1"); }, "no menu item named \"File1\" in F_Main"},
        {[&] { NamedMenu(window, "Load1"); }, "no menu named \"Load1\" in F_Main"},
    };
    for (const Case& c : cases) {
        try {
            c.lookUp();
            ADD_FAILURE() << "no error: " << c.error;
        } catch (const std::logic_error& e) {
            // The message must match exactly, window name included.
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(WindowHelpersTest, RelativePositionsFollowTheMainFormUntilItIsGone) {
    auto main = std::make_unique<QMainWindow>();
    main->setGeometry(100, 50, 800, 600);
    SetMainForm(main.get());
    // Expectations use frameGeometry, which includes the window frame, so they hold on any
    // platform frame.
    const QRect f = main->frameGeometry();
    // For a frame at x 100 and 800 wide with width 200: mode 0 gives 105, mode 1 gives 100 + 400 -
    // 100 = 400, mode 2 gives 100 + 800 - 205 = 695, and mode 3 the frame's top.
    EXPECT_EQ(config::MainFormRelativePos(0, 200), f.x() + 5);
    EXPECT_EQ(config::MainFormRelativePos(1, 200), f.x() + f.width() / 2 - 100);
    EXPECT_EQ(config::MainFormRelativePos(2, 200), f.x() + f.width() - 205);
    EXPECT_EQ(config::MainFormRelativePos(3, 200), f.y());
    main.reset();
    // Deleting the window alone clears MainForm, without SetMainForm(nullptr).
    EXPECT_EQ(MainForm(), nullptr);
    // With no main form the position falls back to 0.
    EXPECT_EQ(config::MainFormRelativePos(1, 200), 0);
    SetMainForm(nullptr);
}

}  // namespace
