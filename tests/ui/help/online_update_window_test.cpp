// The update window and the main window's side of the update: the Help
// menu's check against a real HTTPS server, the hidden check at start-up,
// and a close while that check runs.

#include "ui/help/online_update_window.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "config/app_settings.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/tab_slots.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/help/update_server_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/main_window.h"
#include "ui/main/print_seams.h"

namespace config = tandex::config;
namespace ui = tandex::ui;
using namespace tandex::help;

namespace {

// The install question is answered Yes, any other question with answer.
class AnsweringSink : public config::RecordingMessageSink {
public:
    // Records every request through the base sink, then answers it: a caption starting with "
    // Installing" gets Yes, and a question or any button set other than a lone OK gets answer.
    // Plain OK notices get Ok. In the install test, the install question is answered Yes and the
    // save question gets Cancel, then No.
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        if (request.caption.startsWith(" Installing")) return config::mrYes;
        return request.kind == config::MsgKind::Question || request.buttons != config::mbOK ? answer
                                                                                            : config::mrOk;
    }
    // Starts as Cancel; each test sets it before the question it wants answered differently.
    int answer = config::mrCancel;
};

class UpdateWindowTest : public tandex::testing::UpdateServerFixture {
protected:
    // The base fixture runs first so the server and TANDEX_UPDATE_URL are ready. The sink is
    // installed before any main window exists, so start-up messages are recorded too. The real
    // StartDetached is kept so a test can replace it.
    void SetUp() override {
        UpdateServerFixture::SetUp();
        config::setMessageSink(&sink_);
        realStart_ = F_Update().StartDetached;
        // The main window's pictures, the header image among them.
        QFile::copy(TANDEX_RESOURCE_ARCHIVE, config::PrgDir().GetProgramFolder() + "TandexRes.zipx");
    }
    // The updater is cleared before services_ is destroyed, so the global never points at a freed
    // object. services_ goes before main_ because it was built from main_'s pointer.
    void TearDown() override {
        F_Update().StartDetached = realStart_;
        ui::setUpdater(nullptr);
        services_.reset();
        main_.reset();
        config::setMessageSink(nullptr);
        UpdateServerFixture::TearDown();
    }
    // A main window with the update installed, past its start-up.
    ui::TF_Main& makeMain() {
        // The updater is installed before show() and firePendingJobs(), because the start-up jobs
        // run there. With SUAutoUpdate=1 they make the hidden check, as the status bar test
        // expects.
        main_ = std::make_unique<ui::TF_Main>();
        services_ = std::make_unique<TUpdateServices>(main_.get());
        ui::setUpdater(services_.get());
        Watch(main_.get());
        main_->resize(900, 600);
        main_->move(100, 80);
        main_->show();
        main_->firePendingJobs();
        return *main_;
    }
    // The settings the main window reads at its start.
    static void startWith(int autoUpdate) {
        // Overwrites the whole ini, so no setting from an earlier test survives.
        QFile ini(config::PrgDir().GetIniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Written by the running version: no upgrade to report.
        ini.write("[Tandex]\r\nAFIniVersion=" + config::GetProgramVersion().toLatin1() +
                  "\r\nSUAutoUpdate=" + QByteArray::number(autoUpdate) + "\r\n");
    }
    // Found by object name; null if the main window made no such action.
    QAction* checkItem() const { return main_->findChild<QAction*>("CheckforUpdates1"); }
    // The Help menu as the user opens it.
    bool checkItemShown() const {
        QAction* item = checkItem();
        if (!item) return false;
        // Emitting aboutToShow on every menu that holds the action runs the code that decides the
        // item's visibility, just as opening the menu would.
        for (QObject* o : item->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o)) emit menu->aboutToShow();
        return item->isVisible();
    }

    AnsweringSink sink_;
    // The real launcher, restored in TearDown after a test swaps in a recorder.
    std::function<bool(const QString&, const QStringList&, const QString&)> realStart_;
    std::unique_ptr<ui::TF_Main> main_;
    std::unique_ptr<TUpdateServices> services_;
};

TEST_F(UpdateWindowTest, HelpMenuShowsTheOfferWithTheHistory) {
    startWith(0);
    offer("2.3.7.1", "{\\b Version 2.3.7.1}\r\n - Folder comparison is faster\r\n - Fixed: the ruler");
    ui::TF_Main& main = makeMain();
    // The start has read the program's own version.
    config::CurrentVersion() = "2.3.6.251";
    // The item only shows with an update address; compare the test where TANDEX_UPDATE_URL is
    // empty.
    ASSERT_TRUE(checkItemShown());

    bool seen = false;
    // Runs when the update window opens modally. An ASSERT inside the lambda leaves only the
    // lambda, so seen records that it ran at all.
    tandex::testing::OnNextModal([&](QWidget* modal) {
        auto* w = qobject_cast<TF_UpdateWindow*>(modal);
        ASSERT_NE(w, nullptr);
        seen = true;
        QTest::qWait(600);  // the repaint timer
        tandex::testing::GrabToPng(w, "update-window-offer");
        EXPECT_EQ(w->windowTitle(), " Update Tandex");
        EXPECT_EQ(w->L_Status1->text(), "There is an updated version of Tandex available!");
        EXPECT_EQ(w->L_Status2->text(), "Your version: 2.3.6.251  -  Available update version: 2.3.7.1");
        // Both lines in the text colour that reads on the header (black on
        // "Flat Blue", where white makes 4.34:1).
        EXPECT_EQ(w->L_Status2->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(w->L_Status1->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_TRUE(w->reHistory->toPlainText().startsWith("Version 2.3.7.1\n - Folder comparison is faster"));
        EXPECT_TRUE(w->fbAction1->isVisible());
        EXPECT_EQ(w->fbAction1->Caption(), " Update to latest release");
        EXPECT_EQ(w->fbAction2->Caption(), "Cancel");
        EXPECT_FALSE(w->ProgressBar1->isVisible());
        EXPECT_FALSE(w->I_Header->pixmap().isNull());
        EXPECT_EQ(w->width(), config::ScaleDpi(640));
        // Never placed: the main window's default place.
        QWidget probe;
        probe.resize(w->size());
        probe.move(0, -1);
        EXPECT_EQ(w->pos(), main.defaultFormPos(&probe));
        // No check interferes with the main window's caret meanwhile.
        EXPECT_EQ(ui::updater().State(), 1);
        // The new height is set before Cancel, so the check below that UFH is 450 shows the height
        // is saved on close.
        w->resize(w->width(), 450);
        tandex::testing::PressFlatButton(w, "fbAction2");
    });
    checkItem()->trigger();
    EXPECT_TRUE(seen);
    // After Cancel the updater is back to idle and reports no failure.
    EXPECT_EQ(ui::updater().State(), ui::UpdateServices::kUpdateIdle);
    EXPECT_EQ(config::AppSettings().UFH, 450);
    EXPECT_FALSE(ui::updater().UpdateFailed());
}

TEST_F(UpdateWindowTest, InstallClosesTheMainWindowThroughItsSaveQuestion) {
    startWith(0);
    ui::TF_Main& main = makeMain();
    config::CurrentVersion() = "2.3.6.251";
    // The old program and its three libraries, so the install has files to mark as outdated.
    writeProgram(programFolder() + "tandex", standIn("2.3.6.251", "old"));
    QDir().mkpath(moduleFolder());
    writeProgram(moduleFolder() + "tandex-window.so", standInModule("2.3.6.251", "old"));
    writeProgram(moduleFolder() + "libtandex-core.so", standInCore("2.3.6.251", "old"));
    writeProgram(moduleFolder() + "tandex-network.so", standInNetwork("2.3.6.251", "old"));
    const Release release = {standIn("2.3.7.1", "new"), standInModule("2.3.7.1", "new"),
                             standInCore("2.3.7.1", "new"), standInNetwork("2.3.7.1", "new")};
    offerRelease("2.3.7.1", release);
    // Two differing files are compared and the left pane is marked modified, so closing the main
    // window raises the save question.
    const QString left = tmp_.filePath("l.txt"), right = tmp_.filePath("r.txt");
    writeProgram(left, "a\nb\n");
    writeProgram(right, "a\nc\n");
    main.TextView().loadAndCompare(3, left, right);
    tandex::engine::fccTabs().MarkPaneModified(1);
    QStringList started;
    // Records the launch instead of running it: the program, the arguments from the fourth on, and
    // the working folder. Returning true makes the launch look successful.
    F_Update().StartDetached = [&](const QString& program, const QStringList& arguments, const QString& folder) {
        started << program << arguments.mid(3) << folder;
        return true;
    };
    const QString marker = root() + "tdxupgrade.tdxu";

    // Cancel at the save question: the window stays and nothing happens.
    for (const int answer : {int(config::mrCancel), int(config::mrNo)}) {
        SCOPED_TRACE(answer);
        sink_.clear();
        sink_.answer = answer;
        tandex::testing::OnNextModal([](QWidget* w) { tandex::testing::PressFlatButton(w, "fbAction1"); });
        checkItem()->trigger();
        // Exactly two messages: the install question answered Yes, then the save question answered
        // with answer.
        ASSERT_EQ(sink_.messages().size(), 2u);
        EXPECT_TRUE(sink_.messages()[0].caption.startsWith(" Installing"));
        EXPECT_TRUE(sink_.messages()[1].text.startsWith("The file in the left text compare pane is modified!"));
        if (answer == config::mrCancel) {
            EXPECT_TRUE(main.isVisible());
            EXPECT_FALSE(main.FormClosed());
            EXPECT_TRUE(started.isEmpty());
            EXPECT_FALSE(QFile::exists(marker));
            EXPECT_FALSE(QFile::exists(programFolder() + "tandex.update"));
            EXPECT_FALSE(QFile::exists(moduleFolder() + "tandex-window.so.update"));
            EXPECT_FALSE(QFile::exists(moduleFolder() + "libtandex-core.so.update"));
            EXPECT_FALSE(QFile::exists(moduleFolder() + "tandex-network.so.update"));
            EXPECT_EQ(ui::updater().State(), ui::UpdateServices::kUpdateIdle);
        }
    }
    // Checked after the No pass: the main window closed and the files below were written.
    EXPECT_TRUE(main.FormClosed());
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(QFile::exists(config::PrgDir().GetIniPath()));
    // The marker names the old program with the ".outdated" suffix.
    EXPECT_EQ(contentOf(marker), "tandex.outdated\n");
    const QString libraries = config::kLibraryFolder;
    // The shell gets the pid, 60, the marker, the suffix, the program and the three library paths
    // relative to the program folder, and runs in the program folder.
    EXPECT_EQ(started, QStringList({"/bin/sh", QString::number(QCoreApplication::applicationPid()), "60", marker,
                                    ".outdated", "tandex", libraries + "tandex-window.so",
                                    libraries + "libtandex-core.so", libraries + "tandex-network.so",
                                    programFolder()}));
    // Each download sits beside its old file with ".update" added and matches the offered bytes.
    // offerRelease put their SHA-256 in the version file.
    EXPECT_EQ(contentOf(programFolder() + "tandex.update"), release.program);
    EXPECT_EQ(contentOf(moduleFolder() + "tandex-window.so.update"), release.module);
    EXPECT_EQ(contentOf(moduleFolder() + "libtandex-core.so.update"), release.core);
    EXPECT_EQ(contentOf(moduleFolder() + "tandex-network.so.update"), release.network);
}

TEST_F(UpdateWindowTest, WithoutAnAddressThereIsNoCheck) {
    // An empty address with SUAutoUpdate=1 makes neither the menu item nor a request.
    qputenv("TANDEX_UPDATE_URL", "");
    startWith(1);
    makeMain();
    EXPECT_FALSE(checkItemShown());
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(UpdateWindowTest, FailedHiddenCheckAtStartReachesTheStatusBar) {
    // SetUp empties the downloads folder and nothing is served here, so the hidden check fails.
    // The failure must reach only the status snapshot, never a message.
    startWith(1);
    ui::TF_Main& main = makeMain();
    EXPECT_TRUE(requestedPaths().contains("/Downloads/version-check.php"));
    EXPECT_EQ(ui::updater().State(), ui::UpdateServices::kUpdateIdle);
    EXPECT_TRUE(main.Readouts().statusSnapshot().updateFailed);
    EXPECT_TRUE(sink_.messages().empty());
}

TEST_F(UpdateWindowTest, CloseDuringAHiddenCheckStopsItAndClosesOnceItEnded) {
    startWith(1);
    // A version file that takes a while to arrive.
    serve("version-check.php", "2.3.7.1\n" + QByteArray(400, '#') + "\n");
    useServer("/slow");
    bool refused = false, abortAsked = false, busyCursor = false;
    ui::TF_Main* window = nullptr;
    // The close comes once the server has the check's request, while the
    // version file is still on its way.
    QTimer asked;
    // Polls every 10 ms until the window exists and the server has logged the request, then tries
    // the close once.
    QObject::connect(&asked, &QTimer::timeout, [&] {
        if (!window || !requestedPaths().contains("/slow/Downloads/version-check.php")) return;
        asked.stop();
        EXPECT_EQ(ui::updater().State(), 0);
        refused = !window->close();
        abortAsked = F_Update().UpdateAbort;
        busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    asked.start(10);
    main_ = std::make_unique<ui::TF_Main>();
    // window is set before firePendingJobs. That call runs the hidden check, and the timer fires
    // during the check's wait, so the results are ready when it returns.
    window = main_.get();
    services_ = std::make_unique<TUpdateServices>(window);
    ui::setUpdater(services_.get());
    window->resize(900, 600);
    window->show();
    window->firePendingJobs();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(abortAsked);
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(ui::updater().State(), ui::UpdateServices::kUpdateIdle);
    // The close job asks again and now the window closes.
    while (!window->FormClosed()) QTest::qWait(10);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The stopped check never went on to fetch the history file.
    EXPECT_FALSE(requestedPaths().contains("/slow/Downloads/TandexHistoryE.txt"));
}

}  // namespace
