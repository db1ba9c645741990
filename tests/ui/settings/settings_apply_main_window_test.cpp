// What "Ok" sets off in the main window holding a compared pair: a
// recompare, the views' "only differences" filters, a reload, the typed key
// after the editing question, and the hints.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "config/app_settings.h"
#include "engine/editor.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/settings/settings_dialog_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/qt_services.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
namespace settings = tandex::settings;
using settings::TF_SettingsNew;
using tandex::testing::PressFlatButton;

namespace {

// Builds on the settings dialog fixture. loadPair opens a window with two temporary files
// compared, and okWith drives the dialog from that window through to Ok. Each test then reads the
// window's state after Ok has returned.
class SettingsApplyMainWindowTest : public tandex::testing::SettingsDialogFixture {
protected:
    // EXPECT rather than ASSERT is used here because gtest's ASSERT only works in functions
    // returning void; a window that never becomes active records a failure but still returns.
    ui::TF_Main& loadPair(const QByteArray& left, const QByteArray& right) {
        ui::TF_Main& w = makeWindow();
        w.TextView().loadAndCompare(3, file("left.txt", left), file("right.txt", right));
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    // Opening with WriteOnly truncates, so writing a name a second time replaces the file on disk;
    // the reload test relies on this to grow right.txt between two Oks.
    QString file(const char* name, const QByteArray& text) {
        const QString path = tmp_.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Opens the dialog from the window, lets change edit it and presses "Ok".
    static void okWith(ui::TF_Main& w, const std::function<void(TF_SettingsNew&)>& change) {
        // With a null sender the window opens the dialog, which F_SettingsNew then returns; after
        // Ok it must return null again.
        w.BB_SETINGSClick(nullptr);
        TF_SettingsNew* d = settings::F_SettingsNew();
        ASSERT_NE(d, nullptr);
        change(*d);
        PressFlatButton(d, "fbOk");
        EXPECT_EQ(settings::F_SettingsNew(), nullptr);
        // Runs the deletions queued with deleteLater, so the closed dialog is really gone before
        // the test or the next okWith opens another one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void setChecked(TF_SettingsNew& d, const char* box, bool on) { d.control<QCheckBox>(box)->setChecked(on); }
};

// The two sides differ only in case, so both rows count as differences before Ok and none after.
// The expected rows carry no " *" because Ok compared again at once.
TEST_F(SettingsApplyMainWindowTest, IgnoringCaseRecomparesAtOnce) {
    ui::TF_Main& w = loadPair("One\nTwo\n", "one\ntwo\n");
    ASSERT_EQ(w.PairLoad().State.LastDiffCount, 2);
    okWith(w, [](TF_SettingsNew& d) { setChecked(d, "CB_IgnoreCase", true); });
    EXPECT_TRUE(config::AppSettings().TCIgnCase);
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
    EXPECT_EQ(rowTexts(), "One|one / Two|two");
    EXPECT_TRUE(w.ControlsEnabled());
}

// The flag is cleared before each pass, so every pass sees only its own Ok. The empty change must
// leave it false, while a margin or the orientation must set it.
TEST_F(SettingsApplyMainWindowTest, AMarginOrTheOrientationMarksThePrintSettingsChanged) {
    ui::TF_Main& w = loadPair("one\n", "two\n");
    const std::pair<const char*, std::function<void(TF_SettingsNew&)>> changes[] = {
        {"nothing", [](TF_SettingsNew&) {}},
        {"margin", [](TF_SettingsNew& d) { d.control<QLineEdit>("E_Top")->setText(QStringLiteral("40")); }},
        {"orientation", [](TF_SettingsNew& d) { d.control<QRadioButton>("RB_Portrait")->setChecked(true); }},
    };
    for (const auto& [what, change] : changes) {
        w.Print().printSettingsChanged = false;
        okWith(w, change);
        // qstrcmp is non-zero for "margin" and "orientation", so only those two passes expect the
        // flag set.
        EXPECT_EQ(w.Print().printSettingsChanged, qstrcmp(what, "nothing") != 0) << what;
    }
}

// Three left lines against four right ones. The rows marked " *" differ, and the last row has only
// a right line.
TEST_F(SettingsApplyMainWindowTest, TextOnlyDifferencesFollowsTheViewThatIsShown) {
    const char* all = "one|one / two|three * / four|four / ~|five *";
    ui::TF_Main& w = loadPair("one\ntwo\nfour\n", "one\nthree\nfour\nfive\n");
    // The rows the window shows are its document's.
    auto& r = window_->Rows();
    ASSERT_EQ(rowTexts(), all);

    // Off the text view the filter is written as "differences and orphans".
    window_->Document().BinaryMode = 1;
    w.arrangeLayout(ui::vtBinary);
    okWith(w, [](TF_SettingsNew& d) { setChecked(d, "CB_TCDifLineOnly", true); });
    EXPECT_EQ(r.TextViewFilter, 2);
    window_->Document().BinaryMode = 0;
    w.arrangeLayout(ui::vtText);
    r.FilterTextRows(r.TextViewFilter);
    EXPECT_EQ(rowTexts(), "two|three * / ~|five *");

    // Shown with another filter of differences, turning it on keeps that.
    config::AppSettings().TCDifOnly = false;
    w.pmDV_Click(w.MenusToolbar().pmDiffView->actions()[3]);
    ASSERT_EQ(r.TextViewFilter, 3);
    const std::string differing = rowTexts();
    okWith(w, [](TF_SettingsNew& d) { setChecked(d, "CB_TCDifLineOnly", true); });
    EXPECT_EQ(r.TextViewFilter, 3);
    EXPECT_EQ(rowTexts(), differing);

    // Turned off, the filter button brings every row back.
    okWith(w, [](TF_SettingsNew& d) { setChecked(d, "CB_TCDifLineOnly", false); });
    EXPECT_EQ(r.TextViewFilter, 0);
    EXPECT_EQ(rowTexts(), all);
}

TEST_F(SettingsApplyMainWindowTest, NoChangeKeepsRowsAndCaretAndATabSizeOrFileTypeReadsTheFilesAgain) {
    ui::TF_Main& w = loadPair("one\ntwo\n", "one\nthree\n");
    auto& ed = window_->Editor();
    // CaretGoTo takes the column first: (3, 1) reads back below as row 1, column 3. An Ok with no
    // change must keep both the rows and the caret.
    ed.CaretGoTo(3, 1);
    okWith(w, [](TF_SettingsNew&) {});
    EXPECT_EQ(rowTexts(), "one|one / two|three *");
    EXPECT_EQ(ed.GetCaretRow(), 1);
    EXPECT_EQ(ed.GetCaretColumn(), 3);

    const std::pair<const char*, std::function<void(TF_SettingsNew&)>> changes[] = {
        {"tab size", [](TF_SettingsNew& d) { d.control<QLineEdit>("E_TETabSize")->setText(QStringLiteral("7")); }},
        {"fixed file type",
         [](TF_SettingsNew& d) {
             d.CB_FTFileType[0]->setCurrentIndex(2);
             d.E_FTFiles[0]->setText(QStringLiteral("*.none"));
         }},
    };
    // Before each Ok one more line is written to right.txt on disk, so only a reload can raise the
    // right side's line count. It reaches 3 after the tab size and 4 after the file type.
    QByteArray right = "one\nthree\n";
    for (const auto& [what, change] : changes) {
        right += "more\n";
        file("right.txt", right);
        okWith(w, change);
        EXPECT_EQ(window_->Document().LineCount[2], right.count('\n')) << what;
    }
    // Both changes are stored by the time the loop ends: tab size 7 and type index 2 for the first
    // pattern.
    EXPECT_EQ(config::AppSettings().TETabSize, 7);
    EXPECT_EQ(config::AppSettings().FFTIndex[0], 2);
}

TEST_F(SettingsApplyMainWindowTest, EnablingEditingAfterTheQuestionLetsTheTypedKeyThrough) {
    ui::TF_Main& w = loadPair("one\ntwo\n", "one\nthree\n");
    // Editing is off, so the key press leads into the settings dialog. The timer fires while
    // FormKeyPress is still waiting on that dialog, checks the editing box and presses Ok; if no
    // dialog is open it does nothing, and the checks below fail.
    config::AppSettings().TEEnabled = false;
    QTimer::singleShot(20, [] {
        TF_SettingsNew* d = settings::F_SettingsNew();
        if (!d) return;
        d->cbTEEnabled->setChecked(true);
        PressFlatButton(d, "fbOk");
    });
    // The caret sits in front of "one", so the z that passes through turns the row into "zone".
    window_->Editor().PlaceCaret(1, 0, 1);
    QChar key(u'z');
    w.Keys().FormKeyPress(nullptr, key);
    EXPECT_EQ(settings::F_SettingsNew(), nullptr);
    EXPECT_TRUE(config::AppSettings().TEEnabled);
    EXPECT_EQ(window_->Rows().RowPlainText(1, 0), QStringLiteral("zone"));
}

// The filter button is found by its default action. A tooltip event is fed to the window's filter
// directly, with its local point mapped to global coordinates.
TEST_F(SettingsApplyMainWindowTest, HintsOffDropAToolbarButtonsToolTip) {
    ui::TF_Main& w = loadPair("one\n", "two\n");
    QToolButton* button = nullptr;
    for (QToolButton* b : w.findChildren<QToolButton*>())
        if (b->defaultAction() == w.MenusToolbar().TB_FILTER) button = b;
    ASSERT_NE(button, nullptr);
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    // While hints are on, the filter lets the tooltip through (false); once hints are off it
    // swallows the event (true).
    EXPECT_FALSE(w.eventFilter(button, &tip));
    okWith(w, [](TF_SettingsNew& d) { setChecked(d, "cbGSShowHints", false); });
    EXPECT_TRUE(w.eventFilter(button, &tip));
}

TEST_F(SettingsApplyMainWindowTest, ARefusedApplyShowsItsBoxOverTheOpenDialogAndOkClosesIt) {
    withPictures();
    ui::TF_Main& w = loadPair("One\nTwo\n", "one\ntwo\n");
    // A real message box is shown here instead of the fixture's sink. The fixture's sink is put
    // back right after Apply so later checks use it again.
    ui::QtMessageSink boxes;
    config::setMessageSink(&boxes);
    w.BB_SETINGSClick(nullptr);
    TF_SettingsNew* d = settings::F_SettingsNew();
    ASSERT_NE(d, nullptr);
    d->SelectPage(1, 0);
    d->E_GSTNBarWidth->setText(QStringLiteral("50"));
    QString box;
    // The handler runs on the next modal window. It reads the box's text from QMessageBox's own
    // label, grabs the box and the dialog still under it, then closes the box with Return.
    tandex::testing::OnNextModal([&](QWidget* modal) {
        box = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        tandex::testing::GrabToPng(modal, QStringLiteral("SettingsApply.refusedBox"));
        tandex::testing::GrabToPng(d, QStringLiteral("SettingsApply.refusedDialog"));
        QTest::keyClick(modal, Qt::Key_Return);
    });
    PressFlatButton(d, "fbApply");
    config::setMessageSink(&sink_);
    EXPECT_TRUE(box.startsWith(QStringLiteral("Invalid value (50) in field:"))) << box.toStdString();
    // A refused Apply leaves the same dialog open.
    ASSERT_EQ(settings::F_SettingsNew(), d);

    // With the width corrected to 30, a later Ok goes through. It stores the width, recompares
    // with case ignored, and closes the dialog; the short wait lets the window repaint before it
    // is grabbed.
    d->E_GSTNBarWidth->setText(QStringLiteral("30"));
    d->SelectPage(9, 0);
    d->control<QCheckBox>("CB_IgnoreCase")->setChecked(true);
    PressFlatButton(d, "fbOk");
    EXPECT_EQ(settings::F_SettingsNew(), nullptr);
    EXPECT_EQ(config::AppSettings().GSTNBarWidth, 30);
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
    QTest::qWait(50);
    tandex::testing::GrabToPng(&w, QStringLiteral("SettingsApply.afterOk"));
}

}  // namespace
