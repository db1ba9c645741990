/*
 * Drives the folder compare window through its options wait: each test fills the settings, builds
 * a window and lets a StageScript run stages inside ShowOptions until Start, Cancel or a close
 * ends the wait. The fixture provides a left tree of three files in two folders and an empty right
 * folder, so pre-scan counts and sizes can be checked exactly. Process-wide state is shared by all
 * tests: the compare and walk state of the run context, the settings, the event pump, the message
 * sink and the command-window seam, so each test installs what it replaces and puts it back in
 * teardown. Test doubles record the questions asked, the colour pulse and the external programs
 * started. The tests cover sessions, histories, the content slider, the debounced pre-scan, the
 * more-filters panel, root errors, pictures and the rate graph.
 */
#include "ui/folders/cmp_folder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/ftp_hooks.h"
#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/ini_file_access.h"
#include "config/num_format.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/pane_stores.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/config/resource_access_double.h"
#include "tests/ui/folders/stage_script.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/widget_harness.h"
#include "ui/folders/folder_view_services.h"
#include "ui/folders/fzd_browser.h"
#include "ui/folders/graph_win.h"
#include "ui/folders/more_filters.h"
#include "ui/main/command_windows.h"
#include "ui/main/form_place.h"
#include "ui/main/main_window.h"
#include "ui/main/qt_services.h"

using namespace tandex::jobs;

// Readable failures.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tandex::folders;
namespace config = tandex::config;
namespace fz = tandex::access;
namespace ui = tandex::ui;

namespace {

// Records every message like its base class and answers each one with the preset answer, No unless
// a test changes it, so questions such as "Continue anyway?" get a fixed reply.
class AnsweringSink : public config::RecordingMessageSink {
public:
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return answer;
    }
    int answer = config::mrNo;
};

// The command-window seam with the colour pulse recorded.
class PulseRecorder : public ui::CommandWindowServices {
public:
    // Reports no command window as present.
    bool Has(ui::TCommandWindow) const override { return false; }
    void ShowColors(QPoint, bool, std::function<void(int)>) override {}
    void ShowSettings() override {}
    void ShowSettingsPage(int, int) override {}
    void ShowAbout(QPoint) override {}
    // The base colour is recorded in hexadecimal, the three colour parts and the half period in
    // decimal, giving lines such as "set ... 0 6 6 8".
    void SetPulse(quint32 base, quint8 red, quint8 green, quint8 blue, int half) override {
        calls << QString("set %1 %2 %3 %4 %5").arg(base, 0, 16).arg(red).arg(green).arg(blue).arg(half);
    }
    void EnablePulse(bool on) override { calls << QString("enable %1").arg(on); }
    // Keeps the pulse callback so a test can fire a pulse by hand, and so it can check that a
    // destroyed window cleared it.
    void SetOnPulse(std::function<void(quint32)> pulse) override { onPulse = std::move(pulse); }
    QStringList calls;
    std::function<void(quint32)> onPulse;
};

// Makes a file of the given size by resizing it, so its content is zero bytes; a size of 0 gives
// an empty file.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

// Stages of a script run inside ShowOptions' wait: each is called every
// few milliseconds until it returns true, then the next one runs.
using tandex::testing::Stage;

// Fixture for most tests: fixed size formatting, an answering sink and the left and right folders
// under a temporary folder.
class CmpFolderTest : public tandex::testing::WidgetTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        config::AppSettings().SetDefaults(dir_.path() + "/");
        config::setEventPump(&pump_);
        config::setMessageSink(&sink_);
        // Size formatting is fixed so the expected texts, such as "1.235.567", do not depend on
        // stored settings.
        config::SetBinarySizeUnits(false);
        config::SetSizeDecimalChar(',');
        resetState();
        left_ = dir_.path() + "/left";
        right_ = dir_.path() + "/right";
        // Left tree: a.txt with 1000 bytes and, in sub, b.bin with 1234567 and the empty c.dat;
        // together 3 files and 1235567 bytes.
        writeFile(left_ + "/a.txt", 1000);
        writeFile(left_ + "/sub/b.bin", 1234567);
        writeFile(left_ + "/sub/c.dat", 0);
        // The right folder exists but is empty.
        QDir().mkpath(right_);
    }
    void TearDown() override {
        // The pre-scan is stopped before the base teardown checks and closes the watched windows.
        if (window_) window_->WaitPreScanStopped();
        WidgetTest::TearDown();
        window_.reset();
        resetState();
        // The access abort state is reset, as the tests also do between runs of the options within
        // one test.
        fz::FZResetAbort();
        config::setMessageSink(nullptr);
        config::setEventPump(nullptr);
        config::AppSettings().SetDefaults(dir_.path() + "/");
    }
    static void resetState() {
        TFolderCompareState& fc = ProgramRunContext().Compare();
        fc.RunState = rsIdle;
        fc.PreScanRunning = false;
        fc.PreScanDone = false;
        fc.PreScanStop = false;
        fc.RightRootReachable = true;
        ProgramRunContext().Walk().ResetCounters();
    }

    // Builds a window, optionally under a main window, and registers it with the harness; it
    // replaces any earlier window.
    TCmpFolder& make(ui::TF_Main* main = nullptr) {
        window_ = std::make_unique<TCmpFolder>(main);
        Watch(window_.get());
        return *window_;
    }
    // A window whose folder boxes show the two test folders.
    TCmpFolder& makeWithFolders(const QString& left, const QString& right) {
        // The folder histories are set before the window is made, because the window fills its
        // folder boxes from them.
        auto& s = config::AppSettings();
        s.FCFoldersL[0] = left;
        s.FCFoldersR[0] = right;
        return make();
    }

    // ShowOptions(mode) with the stages run inside its wait; Cancel after
    // half a minute so that a broken test fails instead of hanging.
    bool runOptions(int mode, std::vector<Stage> stages) {
        // If the stages stall, the fallback presses Cancel so the test fails instead of hanging.
        const tandex::testing::StageScript script(std::move(stages), [this] { window_->fbCancelClick(); });
        // True when the options ended by starting a run.
        const bool result = window_->ShowOptions(mode);
        EXPECT_TRUE(script.Done()) << "the options ended before the script";
        return result;
    }
    // Waits until the first pre-scan has ended without error and "Start" is enabled.
    Stage startEnabled() {
        return [this] { return window_->fbOk->Enabled(); };
    }
    Stage cancel() {
        return [this] {
            window_->fbCancelClick();
            return true;
        };
    }

    QTemporaryDir dir_;
    ui::QtEventPump pump_;
    AnsweringSink sink_;
    QString left_, right_;
    std::unique_ptr<TCmpFolder> window_;
};

// ---- sessions -------------------------------------------------------------------

TEST_F(CmpFolderTest, CompareSpeedKeepsItsClosingBracketBesideTheFilesPerSecond) {
    TCmpFolder& w = make();
    // The second rate is one digit longer in both numbers, so the labels must widen with their
    // text.
    for (const char* bytes : {"1.758.813.526 Bytes/sec (1,64 GiB/sec)", "17.588.135.260 Bytes/sec (16,38 GiB/sec)"}) {
        SCOPED_TRACE(bytes);
        w.Progress().ShowSpeed(QLatin1String(bytes), QStringLiteral("22,09 Files/sec"));
        const QLabel* speed = w.Progress().L_BytesPerSec;
        EXPECT_GE(speed->width(), speed->fontMetrics().horizontalAdvance(speed->text()));
        // The files label must start right of the bytes label's right edge, so the two never
        // overlap.
        EXPECT_GT(w.Progress().L_FilesPerSec->x(), speed->geometry().right());
        const QLabel* files = w.Progress().L_FilesPerSec;
        EXPECT_GE(files->width(), files->fontMetrics().horizontalAdvance(files->text()));
    }
}

TEST_F(CmpFolderTest, TheSessionRecordHoldsEveryOptionAndRestoresIt) {
    TCmpFolder& w = make();
    const QString fresh = w.Sessions().SessionString();
    // A fresh record starts with "X->", has 38 separators, so 39 fields, and ends with a separator
    // and "X".
    EXPECT_TRUE(fresh.startsWith("X->"));
    EXPECT_EQ(fresh.count(kSessionSeparator), 38);
    EXPECT_TRUE(fresh.endsWith(QString(kSessionSeparator) + "X"));

    auto& s = config::AppSettings();
    w.CB_Folder1->setEditText("/l");
    w.CB_Folder2->setEditText("/r");
    w.CB_IncludePat->setEditText("*.c;*.h");
    w.CB_ExcludePat->setEditText("*.o");
    w.CB_FolderPairList->setEditText("/lists/p.fpl");
    // Pair-list parameters are a memo of lines; the record stores them as one field.
    w.M_FParList->setPlainText("%1=a b\n%2=c");
    w.CB_ChkDate->setChecked(false);
    // Only the hidden and archive attribute boxes are checked; together they are stored as 34.
    w.SetAttrBoxes(abHidden | abArchive);
    w.CB_SubFolder->setChecked(false);
    w.CB_FCExclFolders->setEditText("tmp;cache");
    w.CB_Folder1Only->setChecked(true);
    w.CB_UseFPL->setChecked(true);
    w.CB_DisRdCache->setChecked(true);
    w.CB_PerfGraph->setChecked(true);
    w.TB_FCC->setValue(3);
    w.TB_MaxBuf->setValue(5);
    s.FCExclSmaller = true;
    s.FCSmaller = 12;
    s.FCLargerUnit = 3;
    s.FCExclHiddenD = 2;
    s.FCExclNewer = true;
    s.FCUseDaysAgo = false;
    s.FCNewerDays = 9;
    s.FCOlderTS = -5;
    // A 64-bit timestamp, to check that the field keeps all of its digits.
    s.FCNewerTS = 133000000000000000LL;
    w.CB_FCLimitRecScan->setChecked(true);
    s.FCMaxDepth = 7;
    const QString full = w.Sessions().SessionString();
    EXPECT_EQ(full.count(kSessionSeparator), 38);
    // Memo lines are joined with commas and a line with a space is quoted, so "%1=a b" and "%2=c"
    // become "\"%1=a b\",%2=c".
    EXPECT_EQ(SessionField(full, sfPairListParams), "\"%1=a b\",%2=c");
    EXPECT_EQ(SessionInt(full, sfAttributes), 34);
    EXPECT_EQ(SessionInt64(full, sfNewerTS), 133000000000000000LL);

    // Another window with the defaults, then the record applied.
    window_.reset();
    // The settings go back to the defaults so the second window starts with a record different
    // from the full one.
    s.SetDefaults(dir_.path() + "/");
    TCmpFolder& other = make();
    EXPECT_NE(other.Sessions().SessionString(), full);
    s.FCSessData[0] = full;
    // Applying slot 0 must give back the same record, the memo with its lines split again, and the
    // sliders' and pair-list options in the settings.
    other.Sessions().ApplySession();
    EXPECT_EQ(other.Sessions().SessionString(), full);
    EXPECT_EQ(other.M_FParList->toPlainText(), "%1=a b\n%2=c");
    EXPECT_TRUE(s.FCUseFPL);
    EXPECT_EQ(s.FCContent, 3);
    EXPECT_EQ(s.FCBufSize, 5);
}

// A run without the window starts from the settings that making the window
// leaves: the stored session's options, the sliders' included.
TEST_F(CmpFolderTest, TheStoredSessionLeavesTheSettingsTheWindowLeaves) {
    auto& s = config::AppSettings();
    // Collects the twelve options that a session sets, as text, so two states compare in one
    // check.
    const auto options = [&s] {
        return QStringList{QString::number(s.FCUseFPL),      QString::number(s.FCContent),
                           QString::number(s.FCBufSize),     QString::number(s.FCExclSmaller),
                           QString::number(s.FCSmaller),     QString::number(s.FCLargerUnit),
                           QString::number(s.FCExclHiddenD), QString::number(s.FCExclNewer),
                           QString::number(s.FCNewerDays),   QString::number(s.FCNewerTS),
                           QString::number(s.FCLimitRecScan), QString::number(s.FCMaxDepth)};
    };
    // A record with every field "0" except those naming options that are turned on.
    QStringList full(kSessionFieldCount, QStringLiteral("0"));
    full[sfUsePairList] = "1";
    full[sfContentMode] = "3";
    full[sfBufferSize] = "5";
    full[sfExclSmaller] = "1";
    full[sfExclSmaller + 2] = "12";
    full[sfNewerTS] = "133000000000000000";
    full[sfLimitRecScan] = "1";
    full[sfMaxDepth] = "7";
    QStringList bufferOnly(kSessionFieldCount, QStringLiteral("0"));
    bufferOnly[sfBufferSize] = "4";
    QStringList contentOnly(kSessionFieldCount, QStringLiteral("0"));
    contentOnly[sfContentMode] = "8";
    // Five stored records: none, the full one, two with a single option each, and the program's
    // default.
    const QString sessions[] = {QString(), JoinSessionFields(full), JoinSessionFields(bufferOnly),
                                JoinSessionFields(contentOnly), config::DefaultSessionData()};
    for (const QString& session : sessions) {
        SCOPED_TRACE(session.toStdString());
        // Settings that differ from every session's options.
        const auto start = [&] {
            s.SetDefaults(dir_.path() + "/");
            s.FCContent = 1;
            s.FCBufSize = 2;
            s.FCMaxDepth = 3;
            s.FCSessData[0] = session;
        };
        start();
        // First applied without a window, then by making one; both paths must leave the same
        // options.
        ApplyStoredSession();
        const QStringList withoutWindow = options();
        start();
        make();
        EXPECT_EQ(options(), withoutWindow);
        window_.reset();
    }
}

TEST_F(CmpFolderTest, ANewSessionNameDropsTheOldestOfTwentyButNotTheQuickCompareEntry) {
    auto& s = config::AppSettings();
    for (int i = 0; i < 20; ++i) {
        s.FCSessions[i] = QString("S%1").arg(i);
        s.FCSessData[i] = QString("data%1").arg(i);
    }
    // Slot 20 holds the quick-compare record, which is outside the twenty named sessions.
    s.FCSessData[20] = "quick";
    TCmpFolder& w = make();
    ASSERT_EQ(w.CB_Session->count(), 20);
    w.CB_Session->setEditText("New");
    // The new name goes to the top, so S19 drops off the end and the box still holds twenty names.
    w.Sessions().UpdateHistory(w.CB_Session);
    EXPECT_EQ(w.CB_Session->count(), 20);
    EXPECT_EQ(s.FCSessions[0], "New");
    EXPECT_EQ(s.FCSessions[19], "S18");
    // The new name's data is the window's current record; the old data moves down one slot, and
    // slot 20 keeps "quick".
    EXPECT_EQ(s.FCSessData[0], w.Sessions().SessionString());
    EXPECT_EQ(s.FCSessData[1], "data0");
    EXPECT_EQ(s.FCSessData[19], "data18");
    EXPECT_EQ(s.FCSessData[20], "quick");
}

TEST_F(CmpFolderTest, ChoosingASessionFirstStoresTheOneBeingLeft) {
    auto& s = config::AppSettings();
    // Two records that differ in their left folder and in B's content mode 8.
    QStringList a(38), b(38);
    a[sfFolderL] = "/a";
    b[sfFolderL] = "/b";
    b[sfContentMode] = "8";
    s.FCSessions[0] = "A";
    s.FCSessions[1] = "B";
    s.FCSessData[0] = JoinSessionFields(a);
    s.FCSessData[1] = JoinSessionFields(b);
    TCmpFolder& w = make();
    EXPECT_EQ(w.CB_Folder1->currentText(), "/a");
    // An edit to session A that has not been stored yet.
    w.CB_Folder1->setEditText("/a2");

    // Choosing B first stores A with the edited folder "/a2", then moves B to the top and applies
    // its fields to the window, including slider value 8.
    w.Sessions().CB_SessionSelect(1);
    EXPECT_EQ(w.CB_Session->itemText(0), "B");
    EXPECT_EQ(w.CB_Session->currentText(), "B");
    EXPECT_EQ(s.FCSessions[1], "A");
    EXPECT_EQ(w.CB_Folder1->currentText(), "/b");
    EXPECT_EQ(w.TB_FCC->value(), 8);
    EXPECT_EQ(s.FCSessData[0], JoinSessionFields(b));
    EXPECT_EQ(SessionField(s.FCSessData[1], sfFolderL), "/a2");
    EXPECT_TRUE(w.Ready());
}

// ---- histories ----------------------------------------------------------------------

TEST_F(CmpFolderTest, HistoriesKeepTwentyExactTextsAndEmptyExcludePatterns) {
    auto& s = config::AppSettings();
    // The folder boxes list pairs: each row has both sides.
    for (int i = 0; i < 20; ++i) {
        s.FCFoldersL[i] = QString("/f%1").arg(i);
        s.FCFoldersR[i] = QString("/g%1").arg(i);
    }
    s.FCExcMasks[0] = "*.o";
    TCmpFolder& w = make();
    ASSERT_EQ(w.CB_Folder1->count(), 20);

    w.CB_Folder1->setEditText("/data/A");
    // A new text goes to the top and the oldest, "/f19", drops, leaving "/f18" last.
    w.Sessions().UpdateHistory(w.CB_Folder1);
    EXPECT_EQ(w.CB_Folder1->count(), 20);
    EXPECT_EQ(w.CB_Folder1->itemText(19), "/f18");
    w.CB_Folder1->setEditText("/data/a");
    // A text that differs only in case counts as new, so both spellings are kept.
    w.Sessions().UpdateHistory(w.CB_Folder1);
    EXPECT_EQ(w.CB_Folder1->itemText(0), "/data/a");
    EXPECT_EQ(w.CB_Folder1->itemText(1), "/data/A");

    // An empty include pattern is not remembered, an empty exclude one is.
    w.CB_IncludePat->setEditText("");
    // No include history was stored, and an empty include pattern is not added.
    w.Sessions().UpdateHistory(w.CB_IncludePat);
    EXPECT_EQ(w.CB_IncludePat->count(), 0);
    ASSERT_EQ(w.CB_ExcludePat->itemText(0), "*.o");
    w.CB_ExcludePat->setEditText("");
    // An empty exclude pattern is added at the top ahead of "*.o"; the box keeps twenty rows.
    w.Sessions().UpdateHistory(w.CB_ExcludePat);
    EXPECT_EQ(w.CB_ExcludePat->itemText(0), "");
    EXPECT_EQ(w.CB_ExcludePat->itemText(1), "*.o");
    EXPECT_EQ(w.CB_ExcludePat->count(), 20);
}

TEST_F(CmpFolderTest, APairListBringsBackItsOwnParamsByItsExactName) {
    auto& s = config::AppSettings();
    s.FCFPLNames[0] = "/data/a.fpl";
    s.FCFPLParam[0] = "%1=/a";
    s.FCFPLNames[1] = "/data/A.fpl";
    // The second stored list has a quoted parameter with a space, so its memo comes back as two
    // lines.
    s.FCFPLParam[1] = "\"%1=/b c\",%2=/d";
    TCmpFolder& w = make();
    const struct {
        QString name, memo;
    } cases[] = {{"/data/A.fpl", "%1=/b c\n%2=/d"}, {"/data/a.fpl", "%1=/a"}, {"/data/b.fpl", ""}};
    for (const auto& c : cases) {
        w.CB_FolderPairList->setEditText(c.name);
        w.CB_FolderPairListChange();
        EXPECT_EQ(w.M_FParList->toPlainText(), c.memo) << qPrintable(c.name);
    }
}

// The seam of the external programs, which records what it is asked to open.
class EditorRecorder : public PulseRecorder {
public:
    // Reports only the shared-services window as present, so the window offers to run external
    // programs.
    bool Has(ui::TCommandWindow window) const override { return window == ui::cwSharedServices; }
    QString RunExternalProgram(int kind, const QString& path) override {
        runs << QString("%1 %2").arg(kind).arg(path);
        // Every run reports this error text, which the window must show to the user.
        return "Program 1 could not be started";
    }
    QStringList runs;
};

TEST_F(CmpFolderTest, TheEditButtonOpensTheListWithExternalProgramOne) {
    EditorRecorder editor;
    ui::setCommandWindows(&editor);
    TCmpFolder& w = make();
    w.show();
    w.CB_UseFPL->setChecked(true);
    EXPECT_TRUE(w.fbEditFPL->isVisible());
    w.CB_FolderPairList->setEditText("/data/pairs.fpl");
    // Program kind 1 is started with the list file's path, and its error text is shown once in a
    // message captioned "Tandex".
    w.fbEditFPL->OnClick(w.fbEditFPL);
    EXPECT_EQ(editor.runs, QStringList{"1 /data/pairs.fpl"});
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].caption, "Tandex");
    EXPECT_EQ(sink_.messages()[0].text, "Program 1 could not be started");
    // Without the pair list the button goes.
    w.CB_UseFPL->setChecked(false);
    EXPECT_FALSE(w.fbEditFPL->isVisible());
    window_.reset();
    ui::setCommandWindows(nullptr);
}

// ---- the content mode ---------------------------------------------------------------

TEST_F(CmpFolderTest, TheContentHintNamesWhatIsComparedInstead) {
    TCmpFolder& w = make();
    w.CB_ChkDate->setChecked(true);
    w.SetAttrBoxes(0);
    w.CB_FCAttrSystem->setChecked(true);
    // With slider value 0 the hint names what is compared instead; attributes are mentioned only
    // while an attribute box is checked.
    EXPECT_EQ(w.ContentModeHint(0), "Compare no file content (only size + date + some attributes will be compared)");
    w.TB_FCC->setValue(0);
    EXPECT_EQ(w.TB_FCC->toolTip(), w.ContentModeHint(0));
    w.CB_FCAttrSystem->setChecked(false);
    EXPECT_EQ(w.TB_FCC->toolTip(), "Compare no file content (only size + date will be compared)");
    // With no content compare the buffer slider is disabled and the shared compare state says
    // content compare is off.
    EXPECT_FALSE(w.TB_MaxBuf->isEnabled());
    EXPECT_FALSE(ProgramRunContext().Compare().ContentCompareOn);
    w.TB_FCC->setValue(4);
    // Slider value 4 is shown as "1% of file content" and turns content compare back on.
    EXPECT_EQ(w.L_ContentCheck->text(), "1% of file content");
    EXPECT_TRUE(w.TB_MaxBuf->isEnabled());
    EXPECT_TRUE(ProgramRunContext().Compare().ContentCompareOn);
}

// ---- the options view on real folders ---------------------------------------------------

TEST_F(CmpFolderTest, StartOnTwoRealFoldersAfterThePreScanShowedItsCounts) {
    TCmpFolder& w = makeWithFolders(left_, right_);
    const bool started = runOptions(cmNormal, {startEnabled(), [&] {
                                                   // The pre-scan shows 3 files and 2 folders for the
                                                   // left tree.
                                                   EXPECT_EQ(w.PreScanView().L_PSFileNum->text(), "3");
                                                   EXPECT_EQ(w.PreScanView().L_PSFolderNum->text(), "2");
                                                   EXPECT_TRUE(
                                                       w.PreScanView().L_PSFSTot->text().startsWith("1.235.567  ("))
                                                       << qPrintable(w.PreScanView().L_PSFSTot->text());
                                                   // The average size is the total over the files:
                                                   // 1235567 / 3 = 411855 in integer division.
                                                   EXPECT_EQ(w.PreScanView().L_AFSize->text(),
                                                             config::FormatSizeShort(1235567 / 3));
                                                   tandex::testing::PressFlatButton(&w, "fbOk");
                                                   return true;
                                               }});
    EXPECT_TRUE(started);
    // A started run leaves the compare state at comparing, with the right root reachable and given
    // a trailing slash.
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsComparing);
    EXPECT_TRUE(ProgramRunContext().Compare().RightRootReachable);
    EXPECT_EQ(w.RightRoot(), right_ + "/");
    EXPECT_EQ(config::AppSettings().FCFoldersL[0], left_);
    EXPECT_EQ(config::AppSettings().FCFoldersR[0], right_);
    // The folders go to the top of their histories and the session is stored under "Default"; only
    // one pre-scan was started.
    EXPECT_EQ(config::AppSettings().FCSessions[0], "Default");
    EXPECT_EQ(w.PreScanStarts(), 1);
}

// The options wait for what happens, not for a time: once the walk has
// ended and "Start" is enabled, nothing turns the event pump while the
// window only waits, however many of its events come and go.
TEST_F(CmpFolderTest, TheOptionsWaitForTheirEventsWithoutTurningThePump) {
    // Counts each turn of the event pump before passing it on.
    struct CountingPump : ui::QtEventPump {
        void processEvents() override {
            ++turns;
            QtEventPump::processEvents();
        }
        int turns = 0;
    } counting;
    config::setEventPump(&counting);
    TCmpFolder& w = makeWithFolders(left_, right_);
    int turnsWhenEnabled = -1, ticks = 0;
    const bool started = runOptions(cmNormal, {startEnabled(),
                                               [&] {
                                                   turnsWhenEnabled = counting.turns;
                                                   return true;
                                               },
                                               [&] { return ++ticks == 20; },
                                               [&] {
                                                   // Twenty stage ticks later the count must be
                                                   // unchanged.
                                                   EXPECT_EQ(counting.turns, turnsWhenEnabled);
                                                   tandex::testing::PressFlatButton(&w, "fbOk");
                                                   return true;
                                               }});
    // The counting pump is a local, so the original pump is put back before it goes out of scope.
    config::setEventPump(&pump_);
    EXPECT_TRUE(started);
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsComparing);
}

// A prefix of a history entry typed into a folder box is what "Start"
// compares: the inline completion proposes the entry with its tail
// selected, and pressing "Start" declines it. Taken with End, the proposal
// is the folder, and the pre-scan starts over for it.
TEST_F(CmpFolderTest, AFolderTypedAsAPrefixOfItsHistoryIsComparedAsTyped) {
    // A fourth left file inside json; the whole left tree then holds 4 files, json alone holds 1.
    writeFile(left_ + "/json/x.txt", 5);
    auto& s = config::AppSettings();
    s.FCFoldersL[0] = left_ + "/json/";
    s.FCFoldersR[0] = right_;
    TCmpFolder& w = make();
    QLineEdit* edit = w.CB_Folder1->lineEdit();
    int starts = 0;
    auto typePrefix = [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        edit->setFocus();
        edit->clear();
        // Typing the left folder with a slash makes the inline completion propose the history
        // entry ".../json/".
        QTest::keyClicks(edit, left_ + "/");
        // The completion at work: the history's entry, its tail selected.
        EXPECT_EQ(edit->text(), left_ + "/json/");
        EXPECT_EQ(edit->selectedText(), "json/");
        starts = w.PreScanStarts();
        // The debounce timer is stopped and its handler called directly, so the restart does not
        // wait 600 ms.
        w.timDelayedPreScan->stop();
        w.timDelayedPreScanTimer();
    };
    // A walk counts as done once a new pre-scan was started and "Start" is enabled again.
    auto walked = [&] { return w.PreScanStarts() > starts && w.fbOk->Enabled(); };
    const bool started = runOptions(cmNormal, {startEnabled(),
                                               [&] {
                                                   typePrefix();
                                                   return true;
                                               },
                                               walked,
                                               [&] {
                                                   // Declining the completion scans what was typed, the
                                                   // whole left tree of 4 files.
                                                   EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 4);
                                                   // End accepts the proposal, so the typed text
                                                   // becomes ".../json/" and a new debounced pre-scan
                                                   // is queued.
                                                   QTest::keyClick(edit, Qt::Key_End);
                                                   EXPECT_EQ(w.TypedText(w.CB_Folder1), left_ + "/json/");
                                                   EXPECT_TRUE(w.timDelayedPreScan->isActive());
                                                   w.timDelayedPreScan->stop();
                                                   starts = w.PreScanStarts();
                                                   w.timDelayedPreScanTimer();
                                                   return true;
                                               },
                                               walked,
                                               [&] {
                                                   // Only json's single file is counted now.
                                                   EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 1);
                                                   typePrefix();
                                                   return true;
                                               },
                                               walked,
                                               [&] {
                                                   EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 4);
                                                   // The click leaves the box first.
                                                   tandex::testing::PressFlatButton(&w, "fbOk");
                                                   EXPECT_EQ(ProgramRunContext().Compare().RunState, rsComparing);
                                                   // If "Start" did not start a run, Cancel ends the
                                                   // options here instead of waiting for the script's
                                                   // timeout.
                                                   if (ProgramRunContext().Compare().RunState == rsOptions)
                                                       w.fbCancelClick();
                                                   return true;
                                               }});
    EXPECT_TRUE(started);
    EXPECT_EQ(w.LeftRoot(), left_ + "/");
    EXPECT_EQ(w.CB_Folder1->currentText(), left_ + "/");
    // The typed folder goes to the top of the history, above the entry it was a prefix of.
    EXPECT_EQ(s.FCFoldersL[0], left_ + "/");
    EXPECT_EQ(s.FCFoldersL[1], left_ + "/json/");
}

// Each open button offers every source, the browser's among them, before
// the browser exists: choosing one makes it.
TEST_F(CmpFolderTest, TheOpenButtonsOfferEverySourceBeforeTheBrowserExists) {
    EditorRecorder pickers;
    ui::setCommandWindows(&pickers);
    auto& s = config::AppSettings();
    s.FCFoldersL[0] = left_;
    s.FCFoldersR[0] = right_;
    {
        // The services object makes the folder window; the block ends it before the command-window
        // seam is removed.
        TFolderViewServices services;
        TCmpFolder& w = *services.CmpFolder();
        Watch(&w);
        const tandex::testing::StageScript script(
            {[&] { return w.fbOk->Enabled(); },
             [&] {
                 // No browser exists yet, yet all four browse entries are visible in both open
                 // menus.
                 EXPECT_EQ(FZDBrowser(), nullptr);
                 for (QMenu* menu : {w.pmOpenLeft, w.pmOpenRight}) {
                     QStringList offered;
                     for (QAction* item : menu->actions())
                         if (item->isVisible()) offered << item->text();
                     EXPECT_EQ(offered, QStringList({"Browse File System...", "Browse FTP site...",
                                                     "Browse Archive...", "Browse Dropbox..."}))
                         << menu->objectName().toStdString();
                 }
                 // Rejects the browser as soon as it runs modally, so the pick is cancelled.
                 tandex::testing::OnNextModal([](QWidget* browser) { static_cast<QDialog*>(browser)->reject(); });
                 // The menu's action at the archive kind's index opens the browser; cancelling
                 // leaves the right box unchanged.
                 w.pmOpenRight->actions().at(skArchive)->trigger();
                 EXPECT_NE(FZDBrowser(), nullptr);
                 EXPECT_EQ(w.CB_Folder2->currentText(), right_);
                 return true;
             },
             [&] {
                 w.fbCancelClick();
                 return true;
             }},
            [&] { w.fbCancelClick(); });
        // Cancelling gives false.
        EXPECT_FALSE(w.ShowOptions(cmNormal));
        EXPECT_TRUE(script.Done());
        w.WaitPreScanStopped();
    }
    ui::setCommandWindows(nullptr);
}

TEST_F(CmpFolderTest, TheInformationPanelPulsesWhileThePreScanRunsWhenFlashingIsOn) {
    for (const bool flash : {true, false}) {
        SCOPED_TRACE(flash);
        resetState();
        config::AppSettings().FCBGFlash = flash;
        PulseRecorder pulse;
        ui::setCommandWindows(&pulse);
        TCmpFolder& w = makeWithFolders(left_, right_);
        runOptions(cmNormal, {startEnabled(), [&] {
                                  EXPECT_TRUE(pulse.onPulse);
                                  // Firing a pulse by hand with 0x123456 must colour the first
                                  // information panel.
                                  if (pulse.onPulse) pulse.onPulse(0x123456);
                                  EXPECT_EQ(w.PreScanView().P_CmpInfo1->palette().color(QPalette::Window),
                                            QColor(0x56, 0x34, 0x12));
                                  return true;
                              },
                              cancel()});
        // Prepared on the panel's own colour (the raised look); on for the
        // walk only when wanted, and off once the options end.
        ASSERT_GE(pulse.calls.size(), 2);
        // The first call prepares the pulse on the panel's colour.
        EXPECT_EQ(pulse.calls.first(), "set c6f5ff 0 6 6 8");
        // The pulse is turned on once only when flashing is on; the last call always turns it off.
        EXPECT_EQ(pulse.calls.count("enable 1"), flash ? 1 : 0);
        EXPECT_EQ(pulse.calls.last(), "enable 0");
        // A window that goes leaves no callback behind in the seam.
        window_->WaitPreScanStopped();
        window_.reset();
        // Destroying the window must clear the callback it handed to the seam.
        EXPECT_FALSE(pulse.onPulse);
        ui::setCommandWindows(nullptr);
    }
}

TEST_F(CmpFolderTest, TheOptionsEndWithoutARunOnCancelAndOnTheOptionsOnlyOk) {
    TCmpFolder& w = makeWithFolders(left_, right_);
    // Cancel ends the options with no run, leaving the compare state idle.
    EXPECT_FALSE(runOptions(cmNormal, {startEnabled(), cancel()}));
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsIdle);
    fz::FZResetAbort();

    // Closing the window is cancelling: the wait must not outlive it.
    EXPECT_FALSE(runOptions(cmNormal, {startEnabled(), [&] { return w.close(); }}));
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsIdle);
    EXPECT_FALSE(w.isVisible());

    fz::FZResetAbort();
    // Options-only mode needs no finished walk: "Start" reads "Ok", is enabled at once, and the
    // window has the shorter height.
    EXPECT_FALSE(runOptions(cmOptionsOnly, {[&] {
                                EXPECT_EQ(w.height(), config::ScaleDpi(490));
                                EXPECT_EQ(w.L_SettingsTit->text(), " Quick Compare Options ");
                                EXPECT_EQ(w.fbOk->Caption(), "Ok");
                                EXPECT_TRUE(w.fbOk->Enabled());
                                tandex::testing::PressFlatButton(&w, "fbOk");
                                return true;
                            }}));
    // Ok in this mode only confirms the options, without starting a run.
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsConfirmed);
    // Counted over all three runs of this one window.
    EXPECT_EQ(w.PreScanStarts(), 2);
}

TEST_F(CmpFolderTest, ABurstOfEditsRestartsThePreScanOnce) {
    TCmpFolder& w = makeWithFolders(left_, right_);
    int starts = 0;
    const bool started = runOptions(
        cmNormal,
        {startEnabled(),
         [&] {
             starts = w.PreScanStarts();
             EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 3);
             w.CB_IncludePat->lineEdit()->clear();
             // Each keystroke restarts the 600 ms debounce, and "Start" stays disabled until the
             // walk for the new pattern ends.
             QTest::keyClicks(w.CB_IncludePat->lineEdit(), "*.txt");
             EXPECT_EQ(w.CB_IncludePat->currentText(), "*.txt");
             EXPECT_TRUE(w.timDelayedPreScan->isActive());
             EXPECT_EQ(w.timDelayedPreScan->interval(), 600);
             EXPECT_FALSE(w.fbOk->Enabled());
             w.timDelayedPreScan->stop();
             // Firing the debounce once gives one new pre-scan, not one per keystroke.
             w.timDelayedPreScanTimer();
             return true;
         },
         [&] { return w.PreScanStarts() > starts && w.fbOk->Enabled(); },
         [&] {
             EXPECT_EQ(w.PreScanStarts(), starts + 1);
             EXPECT_FALSE(w.timDelayedPreScan->isActive());
             // "*.txt" keeps a.txt only.
             EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 1);
             // More edits; the end of the walk they stop is reported, but
             // "Start" waits for the walk that replaces it.
             QTest::keyClicks(w.CB_IncludePat->lineEdit(), ";*.dat");
             // A long interval keeps the restart pending while the end of a walk is reported.
             w.timDelayedPreScan->start(60000);
             // Reports the end of a walk while the restart is still pending.
             ProgramRunContext().Compare().PreScanDone = true;
             return true;
         },
         [&] { return !ProgramRunContext().Compare().PreScanDone; },
         [&] {
             // "Start" stays disabled while a restart is pending, even though a walk ended.
             EXPECT_FALSE(w.fbOk->Enabled());
             w.timDelayedPreScan->stop();
             w.timDelayedPreScanTimer();
             return true;
         },
         [&] { return w.PreScanStarts() == starts + 2 && w.fbOk->Enabled(); },
         [&] {
             // "*.txt;*.dat" keeps a.txt and the empty c.dat: 2 files.
             EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 2);
             tandex::testing::PressFlatButton(&w, "fbOk");
             return true;
         }});
    EXPECT_TRUE(started);
    // The include history stores the pattern the run started with.
    EXPECT_EQ(config::AppSettings().FCIncMasks[0], "*.txt;*.dat");
}

// ---- more filters ---------------------------------------------------------------------

TEST_F(CmpFolderTest, AFilterOfThePanelRestartsThePreScanOnceAndTurnsTheHint) {
    TCmpFolder& w = makeWithFolders(left_, right_);
    TF_CmpSettingsExt* panel = &w.MoreFilters();
    int starts = 0;
    // Exactly one restart per filter change, with "Start" enabled again.
    const auto restarted = [&] { return w.PreScanStarts() == starts + 1 && w.fbOk->Enabled(); };
    // Checks that the filter change queued the debounce, then fires it at once.
    const auto fireDebounce = [&] {
        EXPECT_TRUE(w.timDelayedPreScan->isActive());
        starts = w.PreScanStarts();
        w.timDelayedPreScan->stop();
        w.timDelayedPreScanTimer();
    };
    runOptions(cmNormal,
               {startEnabled(),
                [&] {
                    EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 3);
                    EXPECT_TRUE(w.fbMoreFilters->toolTip().endsWith(" > No filters are active! <"));
                    // Files larger than 1000 bytes go: b.bin.
                    panel->E_LargerSize->setText("1000");
                    panel->CB_FCExclLarger->setChecked(true);
                    fireDebounce();
                    return true;
                },
                restarted,
                [&] {
                    EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 2);
                    EXPECT_EQ(w.fbMoreFilters->toolTip(),
                              QString(" Show \"More Filters\" page \r > Some filters are active! <"));
                    // Smaller than 2 KiB and larger than 1000 bytes: nothing passes.
                    panel->CB_SmallerUnits->setCurrentIndex(1);
                    panel->E_SmallerSize->setText("2");
                    panel->CB_FCExclSmaller->setChecked(true);
                    fireDebounce();
                    return true;
                },
                restarted,
                [&] {
                    EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 0);
                    EXPECT_TRUE(w.fbMoreFilters->toolTip().endsWith("\r > Some filters have erroneous data! < "));
                    // Folders named "sub" go, and with them two files.
                    panel->CB_FCExclSmaller->setChecked(false);
                    panel->CB_FCExclLarger->setChecked(false);
                    // The "su*" folder mask drops sub with b.bin and c.dat, leaving a.txt and one
                    // folder.
                    QTest::keyClicks(panel->CB_FCExclFolders->lineEdit(), "su*");
                    fireDebounce();
                    return true;
                },
                restarted,
                [&] {
                    EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 1);
                    EXPECT_EQ(ProgramRunContext().Walk().PreScanFolders, 1);
                    return true;
                },
                cancel()});
}

TEST_F(CmpFolderTest, MoreFiltersSlidesThePanelOutDockedAndBack) {
    auto& s = config::AppSettings();
    // The stored window place, so the panel's docked place follows from a known window position.
    s.CFL = 60;
    s.CFT = 40;
    // Both size filters are on with limits the window reports as erroneous, so the panel shows its
    // size warning.
    s.FCExclSmaller = s.FCExclLarger = true;
    s.FCSmaller = 1;
    s.FCSmallerUnit = 1;
    s.FCLarger = 1023;
    TCmpFolder& w = makeWithFolders(left_, right_);
    TF_CmpSettingsExt* panel = &w.MoreFilters();
    Watch(panel);
    std::vector<bool> throttled;
    runOptions(cmNormal,
               {startEnabled(),
                [&] {
                    // Runs at the first event turn inside the slide, recording whether the
                    // pre-scan is throttled while the panel moves.
                    QTimer::singleShot(0, panel,
                                       [&] { throttled.push_back(ProgramRunContext().Walk().PreScanThrottle.load()); });
                    tandex::testing::PressFlatButton(&w, "fbMoreFilters");
                    // The walk is throttled only while the panel slides out and runs at full speed
                    // once the slide has ended.
                    EXPECT_EQ(throttled, std::vector<bool>{true});
                    EXPECT_FALSE(ProgramRunContext().Walk().PreScanThrottle.load());
                    EXPECT_TRUE(panel->IsShown());
                    EXPECT_EQ(panel->x(), panel->DockedLeft());
                    // After sliding out the panel rests one pixel below its docked top.
                    EXPECT_EQ(panel->y(), panel->DockedTop() + 1);
                    EXPECT_EQ(w.fbMoreFilters->Caption(), "Less  Filters");
                    EXPECT_TRUE(panel->I_SizeWarning->isVisible());
                    EXPECT_TRUE(w.fbMoreFilters->toolTip().startsWith(" Hide \"More Filters\" page \r"));
                    EXPECT_TRUE(w.fbMoreFilters->toolTip().endsWith("erroneous data! < "));
                    // The window and its panel as the user sees them.
                    const QRect both = w.frameGeometry().united(panel->frameGeometry());
                    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
                        0, both.x(), both.y(), both.width(), both.height());
                    screen.save(QDir(tandex::testing::GrabFolder()).filePath("CmpFolder-more-filters.png"));
                    tandex::testing::GrabToPng(panel, "CmpFolder-more-filters-panel");
                    return true;
                },
                [&] {
                    tandex::testing::PressFlatButton(&w, "fbMoreFilters");
                    EXPECT_FALSE(panel->IsShown());
                    EXPECT_FALSE(panel->isVisible());
                    EXPECT_EQ(w.fbMoreFilters->Caption(), "More  Filters");
                    // Moving the window during a slide ends it with the panel
                    // docked at once.
                    QTimer::singleShot(0, &w, [&] { w.move(w.x() + 40, w.y() + 10); });
                    tandex::testing::PressFlatButton(&w, "fbMoreFilters");
                    return true;
                },
                [&] {
                    EXPECT_EQ(panel->x(), panel->DockedLeft());
                    // Moving the window ended the slide with the panel at its exact docked place.
                    EXPECT_EQ(panel->y(), panel->DockedTop());
                    EXPECT_FALSE(panel->Sliding());
                    return true;
                },
                cancel()});
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(CmpFolderTest, ARestartWhileTheWalkStillStopsWaitsAHundredMilliseconds) {
    TCmpFolder& w = make();
    TFolderCompareState& fc = ProgramRunContext().Compare();
    // The window acts as during the options, with a walk still running.
    fc.RunState = rsOptions;
    fc.PreScanRunning = true;
    // Instead of starting, the handler asks the walk to stop, shows the info text and tries again
    // after 100 ms.
    w.timDelayedPreScanTimer();
    EXPECT_TRUE(fc.PreScanStop);
    EXPECT_EQ(w.PreScanView().MessageTitle(), "Info:");
    EXPECT_EQ(w.PreScanView().MessageText(), "Please wait - trying to stop the pre-scan process!");
    EXPECT_TRUE(w.timDelayedPreScan->isActive());
    EXPECT_EQ(w.timDelayedPreScan->interval(), 100);
    EXPECT_EQ(w.PreScanStarts(), 0);

    fc.PreScanRunning = false;
    w.timDelayedPreScan->stop();
    // Once the walk has ended the handler runs a normal restart: the interval goes back to 600 ms
    // and the message is cleared.
    w.timDelayedPreScanTimer();
    EXPECT_EQ(w.timDelayedPreScan->interval(), 600);
    EXPECT_EQ(w.PreScanView().MessageText(), "");
}

// ---- roots ----------------------------------------------------------------------------

TEST_F(CmpFolderTest, ALeftRootThatCannotBeListedDisablesStart) {
    struct Case {
        QString folder;
        QString text;
    };
    const QString missing = dir_.path() + "/missing";
    // Three left roots that cannot be listed: an empty one, a missing folder and an FTP root with
    // no stored profile for its user and host.
    const Case cases[] = {
        {"", "Missing path for FolderL!"},
        {missing, "FolderL  [" + missing + "]  not found!\r" + fz::FZErrorText(-3, fz::eoNone)},
        // No stored profile for this user and host: nothing is contacted.
        {"ftp://ux@127.0.0.1:2721/",
         "FTP connection failed!\rA profile for this user name and host name is not available!"},
    };
    for (const Case& c : cases) {
        TCmpFolder& w = makeWithFolders(c.folder, right_);
        // Waits for error level 1, which is set for the left root.
        EXPECT_FALSE(runOptions(cmNormal, {[&] { return w.ErrorLevel() == 1; },
                                           [&] {
                                               EXPECT_EQ(w.PreScanView().MessageTitle(), "Error:");
                                               EXPECT_EQ(w.PreScanView().MessageText(), c.text);
                                               EXPECT_FALSE(w.fbOk->Enabled());
                                               EXPECT_EQ(w.PreScanStarts(), 0);
                                               // A click on the disabled "Start" leaves the options
                                               // in place.
                                               w.fbOkClick();
                                               EXPECT_EQ(ProgramRunContext().Compare().RunState, rsOptions);
                                               return true;
                                           },
                                           cancel()}));
        fz::FZResetAbort();
    }
}

TEST_F(CmpFolderTest, AMissingRightFolderAsksWhetherToContinue) {
    const QString missing = dir_.path() + "/gone";
    const QString question = "Folder2  [" + missing + "]  not found!\r\nContinue anyway?";

    // No: the options stay, and a right folder that exists gives Start back.
    TCmpFolder& w = makeWithFolders(left_, missing);
    sink_.answer = config::mrNo;
    // A missing right folder does not disable "Start"; it is checked only when "Start" is pressed.
    EXPECT_FALSE(runOptions(cmNormal, {startEnabled(),
                                       [&] {
                                           w.fbOkClick();
                                           EXPECT_EQ(ProgramRunContext().Compare().RunState, rsOptions);
                                           // Answering No sets error level 2 and disables "Start";
                                           // an existing right folder clears it.
                                           EXPECT_EQ(w.ErrorLevel(), 2);
                                           EXPECT_FALSE(w.fbOk->Enabled());
                                           w.CB_Folder2->setEditText(right_);
                                           w.CB_Folder2Change();
                                           EXPECT_EQ(w.ErrorLevel(), 0);
                                           EXPECT_TRUE(w.fbOk->Enabled());
                                           return true;
                                       },
                                       cancel()}));
    ASSERT_EQ(sink_.messages().size(), 1u);
    // Exactly one question was asked, captioned "Tandex" with Yes and No buttons.
    const config::MessageRequest asked = sink_.messages()[0];
    EXPECT_EQ(asked.caption, "Tandex");
    EXPECT_EQ(asked.text, question);
    EXPECT_EQ(asked.kind, config::MsgKind::Question);
    EXPECT_EQ(asked.buttons, config::mbYes | config::mbNo);
    fz::FZResetAbort();

    // Yes: the run starts without the right side.
    sink_.clear();
    sink_.answer = config::mrYes;
    // The same window is used again with the missing folder back in the right box.
    w.CB_Folder2->setEditText(missing);
    EXPECT_TRUE(runOptions(cmNormal, {startEnabled(), [&] {
                                          w.fbOkClick();
                                          return true;
                                      }}));
    EXPECT_EQ(ProgramRunContext().Compare().RunState, rsComparing);
    // Answering Yes starts the run with the right root counted as unreachable, after one more
    // question.
    EXPECT_FALSE(ProgramRunContext().Compare().RightRootReachable);
    EXPECT_EQ(sink_.messages().size(), 1u);
}

// A right FTP root without a stored profile for its user and host is no
// missing folder: the question says what is missing, so that the user
// makes the profile.
TEST_F(CmpFolderTest, ARightFtpRootWithoutAProfileSaysSo) {
    const QString root = "ftp://ux@127.0.0.1:2721/";
    TCmpFolder& w = makeWithFolders(left_, root);
    sink_.answer = config::mrNo;
    EXPECT_FALSE(runOptions(cmNormal, {startEnabled(),
                                       [&] {
                                           w.fbOkClick();
                                           EXPECT_EQ(w.ErrorLevel(), 2);
                                           return true;
                                       },
                                       cancel()}));
    ASSERT_EQ(sink_.messages().size(), 1u);
    // The question adds "Continue anyway?" to the connection error, while the panel shows the
    // error alone.
    EXPECT_EQ(sink_.messages()[0].text,
              "FTP connection failed!\rA profile for this user name and host name is not available!"
              "\r\nContinue anyway?");
    EXPECT_EQ(w.PreScanView().MessageText(),
              "FTP connection failed!\rA profile for this user name and host name is not available!");
    fz::FZResetAbort();
}

TEST_F(CmpFolderTest, AnFtpSourceOffersOnlyTheFirstBlockOrTheWholeFile) {
    const QString tree = dir_.path() + "/ftp";
    writeFile(tree + "/x.txt", 10);
    writeFile(tree + "/d/y.txt", 20);
    tandex::testing::LocalServer server(
        "/usr/bin/python3",
        {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", tree, "--user", "u:p"});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    // A content mode that the FTP source does not allow.
    config::AppSettings().FCContent = 5;
    TCmpFolder& w = makeWithFolders("ftp://u@127.0.0.1/", right_);
    // Still 5 before the options start.
    ASSERT_EQ(w.TB_FCC->value(), 5);
    runOptions(cmNormal, {startEnabled(), [&] {
                              EXPECT_EQ(w.fbOpenFolderL->ImageID(), skFtp);
                              // With an FTP left root the mode becomes 8, the entire file.
                              EXPECT_EQ(w.TB_FCC->value(), 8);
                              EXPECT_EQ(w.L_ContentCheck->text(), "Entire file content");
                              // With subfolders on, the FTP tree gives 2 files.
                              EXPECT_EQ(w.PreScanView().L_PSFileNum->text(), "2");
                              w.TB_FCC->setValue(5);
                              // Setting 5 snaps back to 8 while 1 is kept.
                              EXPECT_EQ(w.TB_FCC->value(), 8);
                              w.TB_FCC->setValue(1);
                              EXPECT_EQ(w.TB_FCC->value(), 1);
                              return true;
                          },
                          cancel()});
    window_->WaitPreScanStopped();
    fz::FZSetFtpSiteHooks({}, {});
}

// ---- pictures and look ------------------------------------------------------------------

class CmpFolderPicturesTest : public CmpFolderTest {
protected:
    // A program folder under the temporary folder, with the resource archive copied beside the
    // executable, so the main window can read its image lists.
    void SetUp() override {
        CmpFolderTest::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkpath("bin"));
        config::TPrgDirSources sources;
        sources.executablePath = dir_.filePath("bin/tandex");
        sources.configHome = dir_.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        // The defaults are rooted in the program folder's writable root.
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
        ASSERT_TRUE(QFile::copy(TANDEX_RESOURCE_ARCHIVE, dir_.filePath("bin/TandexRes.zipx")));
    }
    void TearDown() override {
        // The base teardown destroys the folder window first, so the main window it was made under
        // outlives it.
        CmpFolderTest::TearDown();
        main_.reset();
        fz::FZSetLogFile(QString());
        config::SetIniFileAccess(nullptr);
        config::SetPrgDir(nullptr);
    }
    // The main window with its image lists read, and the folder window's
    // roots and place set.
    void openMain() {
        // The main window reads its icon sets through a resource access double over the zip
        // archive.
        main_ = std::make_unique<ui::TF_Main>();
        config::SetIniFileAccess(&access_);
        main_->loadIconSets();
        auto& s = config::AppSettings();
        s.FCFoldersL[0] = left_;
        s.FCFoldersR[0] = right_;
        s.CFL = 40;
        s.CFT = 40;
    }
    std::unique_ptr<ui::TF_Main> main_;
    tandex::testing::ZipKitResourceAccess access_;
};

TEST_F(CmpFolderPicturesTest, TheWindowShowsItsPicturesWithMoreSettings) {
    openMain();
    auto& s = config::AppSettings();
    s.FCShowMoreSet = true;
    s.FCContent = 8;
    TCmpFolder& w = make(main_.get());
    QImage bitmap;
    // The image lists the window's pictures come from must load.
    for (int i : {0, 1, 2, 3}) EXPECT_TRUE(main_->ToolImages().loadBMPFunc(128, i, bitmap)) << i;
    EXPECT_TRUE(main_->ToolImages().loadBMPFunc(256, 6, bitmap));
    EXPECT_TRUE(main_->ToolImages().loadBMPFunc(16, 10, bitmap));
    // The swap button shows a picture and no caption.
    EXPECT_TRUE(w.fbSWAP->Caption().isEmpty());
    runOptions(cmNormal, {startEnabled(), [&] {
                              EXPECT_FALSE(w.IMG_Equal->pixmap().isNull());
                              // With more settings shown the window has its taller height; a click
                              // on the bar makes it shorter and stores that more settings are off.
                              EXPECT_EQ(w.height(), config::ScaleDpi(575));
                              EXPECT_EQ(w.L_MoreSettings->text(), "Less Settings");
                              EXPECT_FALSE(w.IMG_LFolder->pixmap().isNull());
                              EXPECT_FALSE(tandex::testing::GrabToPng(&w, "CmpFolder-more-settings").isEmpty());
                              // A click on the bar slides the control panel up.
                              QTest::mouseClick(w.L_MoreSettings, Qt::LeftButton);
                              EXPECT_EQ(w.height(), config::ScaleDpi(460));
                              EXPECT_FALSE(config::AppSettings().FCShowMoreSet);
                              tandex::testing::GrabToPng(&w, "CmpFolder-less-settings");
                              return true;
                          },
                          cancel()});
}

// The folder pictures follow the run, the active ones while it compares,
// however often they are shown: each is its list's picture as scaled for
// the screen, also after the lists were read again for the look.
TEST_F(CmpFolderPicturesTest, TheFolderPicturesFollowTheRunEachTimeTheyAreShown) {
    openMain();
    TCmpFolder& w = make(main_.get());
    // True only when the label's picture equals the list image scaled to the label's size, keeping
    // its aspect ratio.
    const auto shows = [&](const QLabel* label, int index) {
        QImage picture;
        if (!main_->ToolImages().loadBMPFunc(128, index, picture)) return false;
        const QImage shown = label->pixmap().toImage();
        return !shown.isNull() &&
               shown == QPixmap::fromImage(picture.scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation))
                            .toImage();
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The last round's lists are read again, as another look reads them.
        if (round == 2) main_->loadIconSets();
        const bool started = runOptions(cmNormal, {startEnabled(), [&] {
                                                       // While the options are shown the left picture is
                                                       // image 0 and the right image 2; once the run
                                                       // compares they become 1 and 3.
                                                       EXPECT_TRUE(shows(w.IMG_LFolder, 0));
                                                       EXPECT_TRUE(shows(w.IMG_RFolder, 2));
                                                       w.fbOkClick();
                                                       return true;
                                                   }});
        EXPECT_TRUE(started);
        EXPECT_TRUE(shows(w.IMG_LFolder, 1));
        EXPECT_TRUE(shows(w.IMG_RFolder, 3));
        w.WaitPreScanStopped();
        // The compare state goes back to idle so that the next round's options start afresh.
        resetState();
    }
}

TEST_F(CmpFolderPicturesTest, TheMoreFiltersButtonAndThePanelsWarningShowTheirPictures) {
    openMain();
    auto& s = config::AppSettings();
    s.FCExclSmaller = s.FCExclLarger = true;
    s.FCSmaller = 2;
    // Both size filters are on, so two size filters are active.
    s.FCLarger = 1;
    TCmpFolder& w = make(main_.get());
    QImage bitmap;
    for (int i = 31; i <= 36; ++i) EXPECT_TRUE(main_->ToolImages().loadBMPFunc(24, i, bitmap)) << i;
    runOptions(cmNormal, {startEnabled(), [&] {
                              // The button's picture is 31 plus the number of active size filters:
                              // 33 with both, 32 with one, 31 with none.
                              EXPECT_EQ(w.fbMoreFilters->ImageID(), 31 + 2);
                              tandex::testing::PressFlatButton(&w, "fbMoreFilters");
                              TF_CmpSettingsExt* panel = &w.MoreFilters();
                              EXPECT_TRUE(panel->I_SizeWarning->isVisible());
                              EXPECT_FALSE(panel->I_SizeWarning->pixmap().isNull());
                              const QRect both = w.frameGeometry().united(panel->frameGeometry());
                              QGuiApplication::primaryScreen()
                                  ->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                                  .save(QDir(tandex::testing::GrabFolder()).filePath("CmpFolder-more-filters-pictures.png"));
                              panel->CB_FCExclSmaller->setChecked(false);
                              EXPECT_EQ(w.fbMoreFilters->ImageID(), 31 + 1);
                              panel->CB_FCExclLarger->setChecked(false);
                              EXPECT_EQ(w.fbMoreFilters->ImageID(), 31);
                              return true;
                          },
                          cancel()});
}

// ---- the rate graph -------------------------------------------------------------

TEST_F(CmpFolderTest, TheCompareRateGraphOpensBesideTheWindowWithContentCompare) {
    auto& s = config::AppSettings();
    // Content compare on, so the graph is wanted.
    s.FCContent = 1;
    s.FCGraph = true;
    TCmpFolder& w = makeWithFolders(left_, right_);
    EXPECT_TRUE(w.CB_PerfGraph->isVisibleTo(&w));
    runOptions(cmNormal,
               {startEnabled(),
                [&] {
                    QPointer<ui::TF_Graph> g = ui::F_Graph();
                    if (!g) {
                        ADD_FAILURE() << "no graph window";
                        return true;
                    }
                    Watch(g);
                    EXPECT_TRUE(g->isVisible());
                    EXPECT_EQ(g->windowTitle(), "Compare-Rate Graph");
                    EXPECT_EQ(g->width(), w.width());
                    // Beside the window and whole on its screen (right of it
                    // only where the screen has the room).
                    const QRect screen = w.screen()->availableGeometry();
                    EXPECT_TRUE(screen.contains(g->frameGeometry()));
                    // The graph's place is the one computed beside the window on its screen.
                    EXPECT_EQ(g->pos(), ui::BesideOwnerPlace(w.frameGeometry(), g->frameGeometry().size(), 1, screen));
                    // Two points per display tick: the rate of the tick and the run's average.
                    TCompareRun run(w.Rows());
                    const double unit = double(config::SizeUnitFactor(2));
                    run.TickBytesRead = qint64(3 * unit);
                    run.RunBytesRead = qint64(8 * unit);
                    run.ComparedTime = 1000;
                    w.Progress().AddGraphPoints(run, 500, 3000);
                    // Adding points clears the tick's byte count for the next tick.
                    EXPECT_EQ(run.TickBytesRead, 0);
                    const auto& series = g->Model().Series;
                    EXPECT_EQ(series[0].Count, 1);
                    EXPECT_EQ(series[1].Count, 1);
                    EXPECT_FLOAT_EQ(series[0].Samples[0].Value, 6.0f);
                    EXPECT_FLOAT_EQ(series[1].Samples[0].Value, 2.0f);
                    EXPECT_EQ(series[0].Unit, " " + config::SizeUnitName(2) + "/s");
                    // Unchecking hides the graph and stores the choice.
                    w.CB_PerfGraph->setChecked(false);
                    EXPECT_FALSE(g->isVisible());
                    EXPECT_FALSE(s.FCGraph);
                    w.CB_PerfGraph->setChecked(true);
                    EXPECT_TRUE(g->isVisible());
                    // Content compare off hides it, on shows it again.
                    w.TB_FCC->setValue(0);
                    EXPECT_FALSE(g->isVisible());
                    w.TB_FCC->setValue(1);
                    EXPECT_TRUE(g->isVisible());
                    return true;
                },
                cancel()});
    // The window's end frees the graph.
    w.close();
    // Closing the window frees the graph.
    EXPECT_TRUE(ui::F_Graph().isNull());
}

TEST_F(CmpFolderTest, TheCompareRateGraphStaysHiddenWithoutContentCompare) {
    auto& s = config::AppSettings();
    s.FCGraph = true;
    s.FCContent = 0;
    makeWithFolders(left_, right_);
    runOptions(cmNormal, {startEnabled(), [&] {
                              // The graph exists but stays hidden while content compare is off.
                              EXPECT_TRUE(ui::F_Graph() && !ui::F_Graph()->isVisible());
                              return true;
                          },
                          cancel()});
    window_->WaitPreScanStopped();
    window_.reset();
    // The graph is freed with the window.
    EXPECT_TRUE(ui::F_Graph().isNull());
}

}  // namespace
