// The after-upgrade check at start: what it reports, where the previous
// settings and program go, and the version comparison it relies on. The
// update check against a real HTTPS server, driven through a fake window.

#include "ui/help/online_update.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>
#include <unistd.h>

#include "access/ini_file_adapter.h"
#include "config/app_settings.h"
#include "config/ini_file_access.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "config/settings_file.h"
#include "tests/access/as_nobody.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/help/update_server_fixture.h"
#include "ui/main/rtf_reader.h"

namespace config = tandex::config;
using namespace tandex::help;

namespace {

// Fixture for the start-up check AfterUpgrade: on top of the main window fixture it sends shown
// messages to a recording sink and settings file access through the ini adapter, so each test can
// read what was reported and which files landed where.
class AfterUpgradeTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        QDir().mkpath(tmp_.filePath("bin"));
        // The writable root has to exist before start() writes the settings file there, because
        // write() asserts that the file opens; mkpath also succeeds when the folder is already
        // there.
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        // Sink and ini access are set process-wide, so TearDown sets both back to null; otherwise
        // later tests would reach members of a fixture that no longer exists.
        config::setMessageSink(&sink_);
        config::SetIniFileAccess(&files_);
    }
    void TearDown() override {
        config::setMessageSink(nullptr);
        config::SetIniFileAccess(nullptr);
        // One test replaces FileVersion with a lambda that captures a local by reference; putting
        // the real reader back keeps that capture from reaching later tests.
        F_Update().FileVersion = config::GetFileVersionText;
        MainWindowFixture::TearDown();
    }
    // Starts with a settings file that the version given wrote (none for a
    // null text) and runs the check.
    void start(const char* writtenBy) {
        // The old file is removed first so that a null writtenBy really means no settings file,
        // not one left over from the previous case.
        const QString ini = config::PrgDir().GetIniPath();
        QFile::remove(ini);
        if (writtenBy) write(ini, QByteArray("[Tandex]\r\nAFIniVersion=") + writtenBy + "\r\nTETabSize=5\r\n");
        // Loading comes before the check so AFIniVersion holds the stored version that
        // AfterUpgrade compares with the running one.
        config::LoadSettings();
        // Anything shown while loading is dropped, so report() sees only what AfterUpgrade itself
        // shows.
        sink_.clear();
        // The title is passed with two leading spaces, and the version test expects AppTitle to be
        // "Tandex Compare", so the check stores it trimmed.
        F_Update().AfterUpgrade(QStringLiteral("Tandex"), QStringLiteral("  Tandex Compare"));
    }
    static void write(const QString& path, const QByteArray& data) {
        QFile f(path);
        // A fatal assertion inside this helper ends only the helper; the failure is still recorded
        // for the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(data);
    }
    // Tests append a folder or file name straight after this path, so it ends with a separator.
    static QString backups() { return config::AppBackupsFolder(); }
    std::string report() const {
        const auto shown = sink_.messages();
        // With exactly one message the text itself is returned; otherwise a count such as "<0
        // messages>" or "<2 messages>", so a failed EXPECT_EQ shows how many were shown instead of
        // comparing against a wrong message.
        return (shown.size() == 1 ? shown[0].text : QStringLiteral("<%1 messages>").arg(shown.size())).toStdString();
    }

    // Takes the place of message boxes: each request is recorded with its caption, text and kind.
    config::RecordingMessageSink sink_;
    tandex::access::TIniFileAdapter files_;
};

TEST_F(AfterUpgradeTest, ReportsTheVersionChangeAndKeepsThePreviousSettings) {
    // Every expected first line names this running version, whatever the settings file said.
    const QString running = config::CurrentVersion();
    // The updater leaves this marker in the writable root; while it exists the wording becomes
    // "The upgrade/downgrade ... is now complete" instead of "You have upgraded/downgraded", and
    // each case checks that the check deleted it.
    const QString marker = config::PrgDir().GetWritableRoot() + "tdxupgrade.tdxu";
    // Each case gives the version stored in the settings file, whether the marker is there, the
    // expected first line of the report, and the backup subfolder named after the stored version.
    struct Case {
        const char* writtenBy;
        bool selfUpdated;  // the updater left its marker
        QString firstLine;
        QString folder;  // below the backup folder
    } cases[] = {
        {"0.0.1", false, "You have upgraded to a newer version of Tandex (v" + running + ")!", "0.0.1"},
        {"999.1", true, "The downgrade of Tandex to version " + running + " is now complete!", "999.1"},
        {"0.0.1", true, "The upgrade of Tandex to version " + running + " is now complete!", "0.0.1"},
        // No version stored counts as an upgrade; the copy lands in the folder itself.
        {"", false, "You have upgraded to a newer version of Tandex (v" + running + ")!", ""},
        // A version that is not a number is not newer.
        {"x", false, "You have downgraded to an older version of Tandex (v" + running + ")!", "x"},
        // A stored version cannot lead the copy out of the backup folder.
        {"../../escaped", false, "You have downgraded to an older version of Tandex (v" + running + ")!",
         ".._.._escaped"},
    };
    // The cases run one after another on the same folders; start() rewrites the settings file each
    // time and the marker is written only for self-updated cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writtenBy);
        // The marker names a replaced program "tandex.outdated" that does not exist here, so the
        // report mentions only the saved configuration file.
        if (c.selfUpdated) write(marker, "tandex.outdated\r\n");
        start(c.writtenBy);
        // The expected report is the first line, a blank line, then the folder sentence ending in
        // the backup folder plus the case's subfolder; for an empty stored version that is the
        // backup folder itself.
        EXPECT_EQ(report(), (c.firstLine + "\n\nThe previous configuration file (Tandex.ini) has been saved in folder: " +
                             backups() + c.folder)
                                .toStdString());
        ASSERT_EQ(sink_.messages().size(), 1u);
        EXPECT_EQ(sink_.messages()[0].caption, "Tandex installation");
        EXPECT_EQ(sink_.messages()[0].kind, config::MsgKind::Information);
        EXPECT_FALSE(QFile::exists(marker));
        // With an empty subfolder the copy lies directly in the backup folder, so no separator is
        // added.
        QFile copy(backups() + (c.folder.isEmpty() ? QString() : c.folder + "/") + "Tandex.ini");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy still holds the old AFIniVersion line, which shows the file was copied before
        // the settings took the running version.
        EXPECT_TRUE(copy.readAll().contains(QByteArray("AFIniVersion=") + c.writtenBy + "\r\n"));
        // After the check the settings in memory carry the running version, so the next save
        // writes it.
        EXPECT_EQ(config::AppSettings().AFIniVersion, running);
        EXPECT_TRUE(F_Update().Initialized);
        EXPECT_EQ(F_Update().AppTitle, "Tandex Compare");
    }
    // Once all cases ran, the "../../escaped" case must have written nothing beside the temporary
    // folder or two levels above the backup folder; its slashes became underscores instead.
    EXPECT_FALSE(QFile::exists(tmp_.filePath("escaped")));
    EXPECT_FALSE(QFile::exists(QDir(backups()).filePath("../../escaped")));
}

// Only a changed stored version leads to a report; an equal version or a missing settings file (a
// first start) shows nothing.
TEST_F(AfterUpgradeTest, SameVersionOrNoSettingsFileReportsNothing) {
    const QString running = config::CurrentVersion();
    // The stored version is the running one, so no change is seen.
    start(running.toUtf8().constData());
    EXPECT_TRUE(sink_.messages().empty());
    start(nullptr);
    EXPECT_TRUE(sink_.messages().empty());
    // The next save then records the running version.
    EXPECT_EQ(config::AppSettings().AFIniVersion, running);
    // Neither start made a backup: the backup folder has no entries at all.
    EXPECT_TRUE(QDir(backups()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(AfterUpgradeTest, ReplacedProgramMovesWithItsLibrariesAndTheSettingsIntoItsVersionFolder) {
    // ".outdated" is the suffix the install script gives the replaced program, as the install
    // test's arguments show; AfterUpgrade looks for it in the program folder.
    const QString outdated = config::PrgDir().GetProgramFolder() + "tandex.outdated";
    write(outdated, "old program");
    // cleanPath resolves the relative library folder against the program folder; the slash is
    // added back so file names can be appended.
    const QString libraryFolder =
        QDir::cleanPath(config::PrgDir().GetProgramFolder() + config::kLibraryFolder) + "/";
    QDir().mkpath(libraryFolder);
    write(libraryFolder + "tandex-window.so.outdated", "old module");
    write(libraryFolder + "libtandex-core.so.outdated", "old core library");
    write(libraryFolder + "tandex-network.so.outdated", "old network module");
    // Only the replaced program reports a version (1.2.3); every other file reports an empty text,
    // so the backup folder name can only come from the program.
    F_Update().FileVersion = [&](const QString& path) { return path == outdated ? QString("1.2.3") : QString(); };
    // The stored version equals the replaced program's version, yet the running version differs,
    // so a downgrade is reported.
    start("1.2.3");
    // A saved program gets a folder with an "r" in front of its version; the settings copy goes
    // into that same folder and no plain "1.2.3" folder is made, as the end of the test checks.
    const QString folder = backups() + "r1.2.3/";
    EXPECT_EQ(report(), ("You have downgraded to an older version of Tandex (v" + config::CurrentVersion() +
                         ")!\n\nThe previous version of tandex has been saved together with the "
                         "configuration file (Tandex.ini) in folder: " +
                         folder + "\n")
                            .toStdString());
    EXPECT_FALSE(QFile::exists(outdated));
    // The program loses its ".outdated" suffix when moved.
    QFile moved(folder + "tandex");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "old program");
    // The three libraries, taken from the library folder, land side by side with the program in
    // the version folder, also without their suffix, and nothing of them stays behind.
    for (const auto& [name, content] : {std::pair{"tandex-window.so", "old module"},
                                        std::pair{"libtandex-core.so", "old core library"},
                                        std::pair{"tandex-network.so", "old network module"}}) {
        QFile movedLibrary(folder + name);
        ASSERT_TRUE(movedLibrary.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(movedLibrary.readAll(), content);
        EXPECT_FALSE(QFile::exists(libraryFolder + name + ".outdated")) << name;
    }
    EXPECT_TRUE(QFile::exists(folder + "Tandex.ini"));
    EXPECT_FALSE(QFile::exists(backups() + "1.2.3"));
}

TEST_F(AfterUpgradeTest, UpgradeByTheUpdaterReadsTheReplacedProgramsVersionFromItsFile) {
    const QString outdated = config::PrgDir().GetProgramFolder() + "tandex.outdated";
    const QByteArray old = "#!/bin/sh\n# " + config::VersionMarker("2.3.6.251") + "\necho old\n";
    write(outdated, old);
    // The marker here ends in a bare newline, unlike the CRLF ending used in the first test; both
    // name the replaced program.
    write(config::PrgDir().GetWritableRoot() + "tdxupgrade.tdxu", "tandex.outdated\n");
    write(config::PrgDir().GetIniPath(), "[Tandex]\r\nAFIniVersion=2.3.6.251\r\n");
    config::LoadSettings();
    // CurrentVersion() gives a writable reference; a running version newer than the stored one
    // makes this an upgrade, and the last line sets the built version back.
    config::CurrentVersion() = "2.3.7.1";
    // Here the title has no leading spaces.
    F_Update().AfterUpgrade(QStringLiteral("Tandex"), QStringLiteral("Tandex"));
    const QString folder = backups() + "r2.3.6.251/";
    EXPECT_EQ(report(), ("The upgrade of Tandex to version 2.3.7.1 is now complete!\n\nThe previous version of "
                         "tandex has been saved together with the configuration file (Tandex.ini) in folder: " +
                         folder + "\n")
                            .toStdString());
    QFile moved(folder + "tandex");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), old);
    EXPECT_TRUE(QFile::exists(folder + "Tandex.ini"));
    EXPECT_FALSE(QFile::exists(outdated));
    EXPECT_FALSE(QFile::exists(config::PrgDir().GetWritableRoot() + "tdxupgrade.tdxu"));
    config::CurrentVersion() = config::GetProgramVersion();
}

// Each file of a release is checked by the version it carries.
TEST(ProgramVersionTest, TheBuiltProgramItsCoreLibraryAndItsModulesCarryItsVersion) {
    for (const char* file : {TANDEX_EXE, TANDEX_CORE_LIBRARY, TANDEX_WINDOW_MODULE, TANDEX_NETWORK_MODULE}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(config::GetFileVersionText(file), config::GetProgramVersion());
    }
}

// A downloaded window module is checked by the version it carries; the
// window's library holds it, not only the settings library the module
// may take from the program.
TEST(ProgramVersionTest, TheWindowsHelpLibraryCarriesTheProgramsVersion) {
    // The window's help library is checked the same way as the other four files.
    EXPECT_EQ(config::GetFileVersionText(TANDEX_UI_HELP_LIBRARY), config::GetProgramVersion());
}

TEST(IsNewerVersionTest, NewerOnlyWhenGreaterAtTheFirstDifference) {
    const struct {
        const char* candidate;
        bool newer;
        bool valid;
    } cases[] = {{"2.3.7.1", true, true},    {"2.3.6.251", false, true}, {"2.3.6.251.1", false, true},
                 {"2.4", true, true},        {"2.3", false, true},       {"3.0.0.0", true, true},
                 {"2.2.9.999", false, true}, {"", false, false},         {"2.x", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        // valid is an output of the call; it starts false so that a call that never sets it cannot
        // pass the valid cases.
        bool valid = false;
        EXPECT_EQ(IsNewerVersion("2.3.6.251", c.candidate, valid), c.newer);
        EXPECT_EQ(valid, c.valid);
    }
}

// Records what the check shows; a modal run returns at once unless the
// test acts inside it.
class FakeUpdateWindow : public TUpdateWindow {
public:
    // The height given here is the UFH setting; the offer test sets 456 and expects exactly that.
    void Prepare(int height) override { preparedHeight = height; }
    // Each view is kept in order, and onView lets a test act in the middle of a check, such as
    // aborting or pressing a button while "Downloading" is shown.
    void ViewChanged(const TUpdateView& view) override {
        views.push_back(view);
        if (onView) onView(view);
    }
    // The history arrives as RTF; it is read through ReadRtf into a document and kept as plain
    // text, which ends with a newline in every test that checks it.
    void LoadHistory(const QByteArray& rtf) override {
        QTextDocument doc;
        tandex::ui::ReadRtf(rtf, doc);
        history = doc.toPlainText();
    }
    void MoveTo(const QPoint& position) override { at = position; }
    // Latches true: once the window was shown, a later hide does not clear it.
    void SetVisible(bool visible) override { everVisible = everVisible || visible; }
    // The modal run does not block: it counts the run, keeps the view and state at its start, then
    // runs onModal; when that returns, the modal run counts as over.
    void ShowModal() override {
        ++modalRuns;
        modalView = F_Update().View;
        modalState = F_Update().UpdateState;
        if (onModal) onModal();
    }
    // -1 stays when the window was never ended.
    void EndModal(int result) override { endedWith = result; }
    void SetRepaintTimer(bool) override {}

    // True when any view recorded so far had a first status line starting with the prefix.
    bool showedStatus(const QString& prefix) const {
        for (const auto& v : views)
            if (v.Status1.startsWith(prefix)) return true;
        return false;
    }

    // The defaults (0, -1, empty) tell a test that the matching call never came; a test resets the
    // whole fake by assigning a new one.
    int preparedHeight = 0;
    std::vector<TUpdateView> views;
    std::function<void(const TUpdateView&)> onView;
    std::function<void()> onModal;
    QString history;
    QPoint at;
    bool everVisible = false;
    int modalRuns = 0;
    TUpdateView modalView;
    int modalState = -1;
    int endedWith = -1;
};

// Fixture for the update check against the HTTPS server fixture, with the fake as the update
// window.
class UpdateCheckTest : public tandex::testing::UpdateServerFixture {
protected:
    void SetUp() override {
        UpdateServerFixture::SetUp();
        // F_Update keeps the raw pointer; tests reset the fake by assigning *fake_, never by
        // making a new one, so that pointer stays valid for the whole test.
        fake_ = std::make_unique<FakeUpdateWindow>();
        F_Update().Window = fake_.get();
        // Every hidden check is due unless a test says otherwise.
        config::AppSettings().SUAutoUpdate = 1;
    }
    // The point given here must come back through MoveTo; the returned number is the state the
    // check ended in.
    int check(bool shown) { return F_Update().CheckForUpdate(QPoint(30, 40), shown); }
    static void writeLastCheck(const QByteArray& line) {
        // The last-check file holds a single line with the time of the last check.
        QFile f(root() + "Tandex.lastUpdateCheck");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(line + "\n");
    }
    static QByteArray hoursAgo(int hours) {
        // The time is local and in ISO form; for example hoursAgo(25) is 90000 seconds before now.
        return QDateTime::currentDateTime().addSecs(-3600 * hours).toString(Qt::ISODate).toLatin1();
    }
    std::unique_ptr<FakeUpdateWindow> fake_;
};

// The offered version equals the running one, so a due check finds nothing newer and stays hidden;
// only the requests show whether the server was asked.
TEST_F(UpdateCheckTest, HiddenCheckRunsOnlyWhenDue) {
    offer("2.3.6.251");
    struct Case {
        int autoUpdate;
        const char* lastCheck;  // nullptr: no file; "" an hour ago; else the line
        int hoursAgo;
        bool due;
    } cases[] = {
        {2, "", 1, false},        {2, "", 25, true},      {1, "", 1, true},
        {3, "", 6 * 24, false},   {3, "", 8 * 24, true},  {4, "", 29 * 24, false},
        {2, "yesterday", 0, true}, {2, nullptr, 0, true},
    };
    // The cases say, for instance, that with setting 2 a check made an hour ago is not due but one
    // 25 hours ago is; with 3 six days is too soon and eight days is due; with 4 twenty-nine days
    // is too soon; setting 1 is always due; an unreadable time or no file at all makes the check
    // due.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.autoUpdate << " " << (c.lastCheck ? c.lastCheck : "none") << " "
                                        << c.hoursAgo);
        config::AppSettings().SUAutoUpdate = c.autoUpdate;
        QFile::remove(root() + "Tandex.lastUpdateCheck");
        clearRequests();
        // An empty text picks the computed time hoursAgo; any other text is written as it stands,
        // such as "yesterday".
        if (c.lastCheck) writeLastCheck(*c.lastCheck ? QByteArray(c.lastCheck) : hoursAgo(c.hoursAgo));
        EXPECT_EQ(F_Update().UpdateDue(), c.due);
        // A hidden check returns 2 whether or not it was due, and never shows the window.
        EXPECT_EQ(check(false), 2);
        EXPECT_EQ(requestedPaths().contains("/Downloads/version-check.php"), c.due);
        EXPECT_EQ(fake_->modalRuns, 0);
        EXPECT_FALSE(fake_->everVisible);
        // After a hidden check the state is 10 in every case of the table.
        EXPECT_EQ(F_Update().UpdateState, 10);
    }
}

// The 404 case uses the plain server, the 500 case a path prefix that makes the server fail; each
// case runs first hidden and then shown.
TEST_F(UpdateCheckTest, FailedVersionDownloadIsSilentWhenHiddenAndShownInRedOtherwise) {
    struct Case {
        const char* prefix;
        const char* error;
    } cases[] = {{"", "Socket Error 404: File not found at the specified URL!"},
                 {"/error500", "Socket Error 500: Error: 500"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        useServer(c.prefix);
        *fake_ = FakeUpdateWindow();
        // A failed hidden check returns 7, shows nothing and flags UpdateFailed instead.
        EXPECT_EQ(check(false), 7);
        EXPECT_EQ(fake_->modalRuns, 0);
        EXPECT_FALSE(fake_->everVisible);
        EXPECT_TRUE(F_Update().UpdateFailed());
        // No partial version file is left, and no check time is written, so the next hidden check
        // is due again.
        EXPECT_FALSE(QFile::exists(root() + "Tandex.ver"));
        EXPECT_FALSE(QFile::exists(root() + "Tandex.lastUpdateCheck"));

        *fake_ = FakeUpdateWindow();
        // The shown check ends in the same state but puts the socket error in red in the window,
        // with Cancel as the only way out.
        EXPECT_EQ(check(true), 7);
        // A shown check is no hidden one: the status bar stays quiet.
        EXPECT_FALSE(F_Update().UpdateFailed());
        ASSERT_EQ(fake_->modalRuns, 1);
        EXPECT_EQ(fake_->modalView.Status1, "Download failed - Please try again!");
        EXPECT_EQ(fake_->modalView.Status2, c.error);
        EXPECT_TRUE(fake_->modalView.Status2Error);
        EXPECT_TRUE(fake_->modalView.Action2.Visible);
        EXPECT_EQ(fake_->modalView.Action2.Caption, "Cancel");
    }
}

// A newer release opens the window even from a hidden check.
TEST_F(UpdateCheckTest, NewerReleaseIsOfferedWithItsHistoryEvenFromAHiddenCheck) {
    offer("2.3.7.1", "What is new in 2.3.7.1");
    // This setting arrives as the height passed to Prepare.
    config::AppSettings().UFH = 456;
    EXPECT_EQ(check(false), 1);
    ASSERT_EQ(fake_->modalRuns, 1);
    // The window opens while the state is 1, the offer.
    EXPECT_EQ(fake_->modalState, 1);
    const TUpdateView& v = fake_->modalView;
    EXPECT_EQ(v.Caption, " Update Tandex");
    EXPECT_EQ(v.Status1, "There is an updated version of Tandex available!");
    EXPECT_EQ(v.Status2, "Your version: 2.3.6.251  -  Available update version: 2.3.7.1");
    EXPECT_FALSE(v.Status2Error);
    EXPECT_TRUE(v.Action1.Visible);
    EXPECT_EQ(v.Action1.Caption, " Update to latest release");
    EXPECT_EQ(v.Action2.Caption, "Cancel");
    EXPECT_EQ(fake_->history, "What is new in 2.3.7.1\n");
    EXPECT_EQ(fake_->preparedHeight, 456);
    EXPECT_EQ(fake_->at, QPoint(30, 40));
    // The progress of a transfer whose length is known.
    EXPECT_TRUE(fake_->showedStatus("Downloading ... 100%"));
    EXPECT_FALSE(F_Update().UpdateFailed());
    EXPECT_EQ(F_Update().ReleaseVersion, "2.3.7.1");
    // Only the installer's path on the server is kept here; nothing is fetched yet.
    EXPECT_EQ(F_Update().InstallerPath, "download-tandex-tdx.php");

    // Neither the version file nor the history is left on disk; only the time of the check is
    // written.
    EXPECT_FALSE(QFile::exists(root() + "Tandex.ver"));
    EXPECT_FALSE(QFile::exists(root() + "TandexHistory.txt"));
    QFile last(root() + "Tandex.lastUpdateCheck");
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    const QDateTime written = QDateTime::fromString(QString::fromLatin1(last.readLine()).trimmed(), Qt::ISODate);
    ASSERT_TRUE(written.isValid());
    // The written time must lie within a minute of now.
    EXPECT_LE(qAbs(written.secsTo(QDateTime::currentDateTime())), 60);

    // No beta is looked for once a release is newer; every request asks
    // past the caches.
    const QString headers = " cache=no-cache pragma=no-cache accept=text/html, */*";
    EXPECT_EQ(requests(), QStringList({"GET /Downloads/version-check.php" + headers,
                                       "GET /Downloads/TandexHistoryE.txt" + headers}));
}

// The release equals the running version; with betas off the second line points to the setting
// that turns them on.
TEST_F(UpdateCheckTest, UpToDateWithBetasOffPointsToTheBetaSetting) {
    offer("2.3.6.251");
    config::AppSettings().SUBetaVers = false;
    EXPECT_EQ(check(true), 2);
    ASSERT_EQ(fake_->modalRuns, 1);
    const TUpdateView& v = fake_->modalView;
    EXPECT_EQ(v.Status1, "Your version (2.3.6.251) of Tandex is up-to-date!");
    EXPECT_EQ(v.Status2,
              "The check for beta versions is currently disabled, you can enable it under:\n"
              "Settings->Startup->Check for beta versions");
    EXPECT_FALSE(v.Action1.Visible);
    EXPECT_EQ(v.Action2.Caption, "  OK  ");
    // Here the second button closes the window with OK rather than Cancel.
    EXPECT_EQ(v.Action2.ModalResult, config::mrOk);
    EXPECT_FALSE(requestedPaths().join(' ').contains("beta/"));
    EXPECT_TRUE(QFile::exists(root() + "Tandex.lastUpdateCheck"));
}

// With betas on, a missing beta version file is not an error: the result stays "up-to-date" with
// an empty second line.
TEST_F(UpdateCheckTest, BetasOnOfferANewerBetaAndAMissingBetaStaysSilent) {
    config::AppSettings().SUBetaVers = true;
    offer("2.3.6.251", "Release history");
    EXPECT_EQ(check(true), 2);
    EXPECT_EQ(fake_->modalView.Status1, "Your version (2.3.6.251) of Tandex is up-to-date!");
    EXPECT_EQ(fake_->modalView.Status2, "");
    EXPECT_FALSE(fake_->modalView.Status2Error);
    EXPECT_EQ(fake_->history, "Release history\n");
    EXPECT_TRUE(requestedPaths().contains("/Downloads/beta/Tandex.ver"));

    // A beta newer than the running release is now served, with its history between #hbegin and
    // #hend marks.
    serve("beta/Tandex.ver", "2.3.7.0\n");
    serve("beta/TandexHistoryE.txt", "#hbegin:History\r\nBeta history\r\n#hend\r\n");
    *fake_ = FakeUpdateWindow();
    EXPECT_EQ(check(true), 1);
    const TUpdateView& v = fake_->modalView;
    EXPECT_EQ(v.Status1, "There is a new beta version of Tandex available!");
    EXPECT_EQ(v.Status2, "Your release version: 2.3.6.251  -  Available beta version: 2.3.7.0");
    EXPECT_EQ(v.Action1.Caption, " Update to latest beta");
    EXPECT_TRUE(v.Action1.Visible);
    EXPECT_TRUE(F_Update().BetaAvailable);
    // Only the text between the marks reaches the window.
    EXPECT_EQ(fake_->history, "Beta history\n");
    EXPECT_FALSE(QFile::exists(root() + "Tandex.bver"));
}

// A version line that is not a version ends the check in state 8 with an error status and no
// window, and writes no check time.
TEST_F(UpdateCheckTest, VersionLineThatIsNoVersionGivesState8) {
    offer("2.3.x");
    config::AppSettings().SUBetaVers = false;
    EXPECT_EQ(check(false), 8);
    EXPECT_EQ(fake_->modalRuns, 0);
    EXPECT_TRUE(F_Update().UpdateFailed());
    EXPECT_EQ(fake_->views.back().Status1, "Error: Invalid version string!");
    EXPECT_FALSE(QFile::exists(root() + "Tandex.lastUpdateCheck"));
}

// Three server paths: /redirect answers with a redirect, /nolength sends no length, /slow sends in
// pieces.
TEST_F(UpdateCheckTest, TransfersFollowRedirectsShowNoProgressWithoutALengthAndStopOnAbort) {
    offer("2.3.7.1");
    useServer("/redirect");
    EXPECT_EQ(check(false), 1);
    // Both the redirecting path and its target were requested, so the redirect was followed.
    EXPECT_TRUE(requestedPaths().contains("/redirect/Downloads/version-check.php"));
    EXPECT_TRUE(requestedPaths().contains("/Downloads/version-check.php"));

    useServer("/nolength");
    *fake_ = FakeUpdateWindow();
    EXPECT_EQ(check(false), 1);
    EXPECT_EQ(fake_->history, "Version history line\n");
    // Without a known length no "Downloading" progress is shown at all, yet the history still
    // arrives.
    EXPECT_FALSE(fake_->showedStatus("Downloading"));

    // Long enough to arrive in several pieces.
    serve("version-check.php", "2.3.7.1\n" + QByteArray(200, '#') + "\n");
    useServer("/slow");
    *fake_ = FakeUpdateWindow();
    // The first progress view sets the abort flag, so the transfer stops between two pieces.
    fake_->onView = [](const TUpdateView& v) {
        if (v.Status1.startsWith("Downloading")) F_Update().UpdateAbort = true;
    };
    // An abort ends in state 6 with "Download aborted!", yet it does not count as a failure for
    // the status bar.
    EXPECT_EQ(check(false), 6);
    EXPECT_EQ(fake_->views.back().Status1, "Download aborted!");
    EXPECT_EQ(fake_->modalRuns, 0);
    EXPECT_FALSE(F_Update().UpdateFailed());
    EXPECT_FALSE(QFile::exists(root() + "Tandex.ver"));
    // A stopped check asks for nothing more.
    EXPECT_FALSE(requestedPaths().contains("/slow/Downloads/TandexHistoryE.txt"));
}

// The second button does different things by phase: on an offer it cancels, on an up-to-date
// result it confirms, during a transfer it aborts.
TEST_F(UpdateCheckTest, CancelEndsTheWindowAndAbortsARunningTransfer) {
    offer("2.3.7.1");
    fake_->onModal = [] { F_Update().fbAction2Click(); };
    // Cancel on an offer returns 6 and ends the window with mrCancel.
    EXPECT_EQ(check(true), 6);
    EXPECT_EQ(fake_->endedWith, config::mrCancel);

    offer("2.3.6.251");
    config::AppSettings().SUBetaVers = false;
    *fake_ = FakeUpdateWindow();
    fake_->onModal = [] { F_Update().fbAction2Click(); };
    // On an up-to-date result the same button ends the window with mrOk and the state stays 2.
    EXPECT_EQ(check(true), 2);
    EXPECT_EQ(fake_->endedWith, config::mrOk);

    // During the check the button stops the transfer and keeps the window.
    *fake_ = FakeUpdateWindow();
    // The flag test makes only the first "Downloading" view press the button, since the abort
    // itself may bring more views.
    fake_->onView = [](const TUpdateView& v) {
        if (v.Status1.startsWith("Downloading") && !F_Update().UpdateAbort) F_Update().fbAction2Click();
    };
    EXPECT_EQ(check(true), 6);
    // The press during the transfer never ends the window; the window then opens showing the
    // abort, with the Update button hidden.
    EXPECT_EQ(fake_->endedWith, -1);
    EXPECT_EQ(fake_->modalView.Status1, "Download aborted!");
    EXPECT_FALSE(fake_->modalView.Action1.Visible);
}

// An update that is not initialized returns 9, shows one error message and contacts no server.
TEST_F(UpdateCheckTest, UninitializedUpdateSaysSo) {
    config::RecordingMessageSink sink;
    // A sink of its own catches the message; it is set back to null before the assertions, so a
    // failed ASSERT leaves no pointer to this local.
    config::setMessageSink(&sink);
    F_Update().Initialized = false;
    EXPECT_EQ(check(true), 9);
    config::setMessageSink(nullptr);
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].caption, "Update error");
    EXPECT_EQ(sink.messages()[0].text, "Update not initialized!");
    EXPECT_TRUE(requests().isEmpty());
}

// Answers questions as told; records every message.
class AnsweringSink : public config::RecordingMessageSink {
public:
    // Every request is recorded first; only questions get the set answer, any other message is
    // answered with OK.
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return request.kind == config::MsgKind::Question ? answer : config::mrOk;
    }
    // Questions are answered No until a test says otherwise.
    int answer = config::mrNo;
};

// Where the desktop was asked to open a folder.
class UrlCatcher : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls this slot by name for file URLs once the handler is set, so folders
    // are recorded here instead of being opened.
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

// The Update button and the installation: stand-in programs, modules and
// core libraries (shell scripts; the program loads its libraries and logs
// the four tags) in the program and library folders and on the server, a
// stand-in process for the running program, and the install script run for
// real.
class UpdateInstallTest : public UpdateCheckTest {
protected:
    // The program's bytes, the window module's, the core library's, the
    // network module's.
    using Files = std::vector<std::string>;

    // The four old files are written and kept as old_ before any test runs; release_ holds the new
    // bytes to serve, and new_ the same bytes in the Files form that installed() gives.
    void SetUp() override {
        UpdateCheckTest::SetUp();
        config::setMessageSink(&sink_);
        QDir().mkpath(moduleFolder());
        writeProgram(program(), standIn("2.3.6.251", "old"));
        writeProgram(module(), standInModule("2.3.6.251", "old"));
        writeProgram(core(), standInCore("2.3.6.251", "old"));
        writeProgram(network(), standInNetwork("2.3.6.251", "old"));
        old_ = installed();
        release_ = {standIn("2.3.7.1", "new"), standInModule("2.3.7.1", "new"), standInCore("2.3.7.1", "new"),
                    standInNetwork("2.3.7.1", "new")};
        new_ = {release_.program.toStdString(), release_.module.toStdString(), release_.core.toStdString(),
                release_.network.toStdString()};
        auto& u = F_Update();
        // The real start is kept: the wrapper counts and records each start but still runs it, so
        // the install script really runs.
        realStart_ = u.StartDetached;
        u.StartDetached = [this](const QString& p, const QStringList& a, const QString& f) {
            ++started_;
            startedWith_ = a;
            return realStart_(p, a, f);
        };
        // Each close of the main window is counted; beforeClose_ runs at that moment, after the
        // download and before the install script, and mayClose_ decides whether the window lets
        // itself be closed.
        u.CloseMainWindow = [this] {
            ++closes_;
            if (beforeClose_) beforeClose_();
            return mayClose_;
        };
        QDesktopServices::setUrlHandler("file", &urls_, "open");
    }
    // The folders get their write rights back here as well, so a test that stopped before its own
    // reset does not leave read-only folders behind.
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("file");
        endStandIn();
        for (const QString& folder : {programFolder(), moduleFolder()})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        auto& u = F_Update();
        u.StartDetached = realStart_;
        u.CloseMainWindow = nullptr;
        // The install settings go back to waiting for no process and 60 seconds.
        u.InstallWaitsFor = 0;
        u.InstallWaitSeconds = 60;
        config::setMessageSink(nullptr);
        UpdateCheckTest::TearDown();
    }
    // A shown check that finds the offer; Update is pressed in its window
    // and the install question answered.
    int update(int answer) {
        sink_.answer = answer;
        fake_->onModal = [] { F_Update().fbAction1Click(); };
        return check(true);
    }
    // The install up to the script's start, which then finds the program
    // ended.
    void installAndLetGo() {
        // The install script is told to wait for the sleep process; the update must end in state 5
        // with one start, and killing the process then lets the script go on.
        F_Update().InstallWaitsFor = startStandIn();
        EXPECT_EQ(update(config::mrYes), 5);
        EXPECT_EQ(started_, 1);
        endStandIn();
    }
    qint64 startStandIn() {
        // A `sleep 60` child only lives so its process id can be waited for; it lasts as long as
        // the default wait of 60 seconds.
        standInProcess_.start("sleep", {"60"});
        EXPECT_TRUE(standInProcess_.waitForStarted());
        return standInProcess_.processId();
    }
    void endStandIn() {
        // Nothing to do once the process has ended; otherwise it is killed and waited for so its
        // id is gone when the script looks.
        if (standInProcess_.state() == QProcess::NotRunning) return;
        standInProcess_.kill();
        standInProcess_.waitForFinished();
    }
    // What the stand-ins ran, once one of them ran.
    QByteArray waitForRuns() {
        while (runs().isEmpty()) QTest::qWait(10);
        return runs();
    }
    QString program() const { return programFolder() + "tandex"; }
    QString module() const { return moduleFolder() + "tandex-window.so"; }
    QString core() const { return moduleFolder() + "libtandex-core.so"; }
    QString network() const { return moduleFolder() + "tandex-network.so"; }
    // What the release's places hold, under their own names and with a
    // suffix.
    Files installed(const QString& suffix = QString()) const {
        return {contentOf(program() + suffix).toStdString(), contentOf(module() + suffix).toStdString(),
                contentOf(core() + suffix).toStdString(), contentOf(network() + suffix).toStdString()};
    }
    // After a swap the old files remain with ".outdated", while new files wait with ".update"
    // until then.
    Files kept() const { return installed(".outdated"); }
    Files downloaded() const { return installed(".update"); }
    // Tests compare with this to require that none of the four files exists.
    static Files none() { return {"<missing>", "<missing>", "<missing>", "<missing>"}; }
    QString marker() const { return root() + "tdxupgrade.tdxu"; }
    static void setMode(const QString& folder, mode_t mode) {
        // Used both to break a folder and to mend it; a failed chmod ends the calling test's step.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
    }

    AnsweringSink sink_;
    UrlCatcher urls_;
    QProcess standInProcess_;
    // old_ and new_ are the contents of the four files before and after a successful install.
    Files old_, new_;
    Release release_;
    std::function<bool(const QString&, const QStringList&, const QString&)> realStart_;
    int started_ = 0, closes_ = 0;
    QStringList startedWith_;
    bool mayClose_ = true;
    std::function<void()> beforeClose_;
};

TEST_F(UpdateInstallTest, UpdateDownloadsAndVerifiesTheReleaseBeforeAskingToInstall) {
    offerRelease("2.3.7.1", release_);
    std::vector<std::pair<int, TUpdateView>> shown;
    // Each view is recorded with the state at that moment, so the checks below can find the views
    // of the download phase.
    fake_->onView = [&](const TUpdateView& v) { shown.emplace_back(F_Update().UpdateState, v); };
    fake_->onModal = [&] {
        // Pressing Update downloads all four files before this returns; the question is then
        // answered No, so the state stays 5 with the window open.
        F_Update().fbAction1Click();
        EXPECT_EQ(F_Update().UpdateState, 5);
        EXPECT_EQ(downloaded(), new_);
        EXPECT_TRUE(QFileInfo(program() + ".update").isExecutable());
        EXPECT_TRUE(QFileInfo(module() + ".update").isExecutable());
        EXPECT_TRUE(QFileInfo(core() + ".update").isExecutable());
        EXPECT_TRUE(QFileInfo(network() + ".update").isExecutable());
        // Cancel throws the new files away.
        F_Update().fbAction2Click();
        EXPECT_EQ(downloaded(), none());
    };
    sink_.answer = config::mrNo;
    // The check ends in 6 because Cancel ended the window.
    EXPECT_EQ(check(true), 6);
    EXPECT_EQ(fake_->endedWith, config::mrCancel);
    EXPECT_TRUE(requestedPaths().contains("/Downloads/download-tandex-tdx.php"));
    EXPECT_TRUE(requestedPaths().contains("/Downloads/download-tandex-window-tdx.php"));
    EXPECT_TRUE(requestedPaths().contains("/Downloads/download-tandex-core-tdx.php"));
    EXPECT_TRUE(requestedPaths().contains("/Downloads/download-tandex-network-tdx.php"));

    // At least one view in state 4 must show the download with an Abort button, Update disabled
    // and progress visible.
    bool downloading = false;
    for (const auto& [state, v] : shown)
        if (state == 4 && v.Action2.Kind == 2 && v.Status1.startsWith("Downloading")) {
            downloading = true;
            EXPECT_EQ(v.Action2.Caption, " Abort");
            EXPECT_FALSE(v.Action1.Enabled);
            EXPECT_TRUE(v.ProgressVisible);
        }
    EXPECT_TRUE(downloading);
    // The last view still offers Install, enabled, with Cancel beside it.
    const TUpdateView& ready = F_Update().View;
    EXPECT_EQ(ready.Action1.Caption, "   Install Tandex");
    EXPECT_TRUE(ready.Action1.Enabled);
    EXPECT_EQ(ready.Action2.Caption, "Cancel");

    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_EQ(sink_.messages()[0].caption, " Installing Tandex version 2.3.7.1");
    EXPECT_EQ(sink_.messages()[0].text,
              "Tandex will now be closed in order to allow the new version to be installed. After installation, "
              "the new version will be started automatically.\n\nHint:\nFor any roll-back purposes, the "
              "installation process saves your current version of tandex and Tandex.ini to folder: " +
                  config::AppBackupsFolder() + "\n\nDo you want to continue?");
    // Because the answer was No, the window was not closed, nothing was started and no marker was
    // written.
    EXPECT_EQ(closes_, 0);
    EXPECT_EQ(started_, 0);
    EXPECT_FALSE(QFile::exists(marker()));
}

TEST_F(UpdateInstallTest, AReleaseThatIsNotTheOfferedOneIsDeletedAndOfferedAgain) {
    // A checksum of 64 'a' characters never matches; an empty one counts as a missing line in the
    // version file.
    const QByteArray wrongSum(64, 'a'), noSum;
    const Release& r = release_;
    struct Case {
        const char* name;
        Release release;
        std::array<const QByteArray*, 4> lines;
        const char* missing;  // served by no file
        QString reason;
    } cases[] = {
        {"program missing", r, {}, "download-tandex-tdx.php", "Socket Error 404: File not found at the specified URL!"},
        {"checksum", r, {&wrongSum}, nullptr, "The downloaded file does not match its checksum!"},
        {"no line 2", r, {&noSum}, nullptr, "The version file gives no checksum of the new program!"},
        {"version", {standIn("2.3.7.0", "new"), r.module, r.core, r.network}, {}, nullptr,
         "The downloaded file is not version 2.3.7.1 but 2.3.7.0!"},
        {"unmarked", {"#!/bin/sh\necho new\n", r.module, r.core, r.network}, {}, nullptr,
         "The downloaded file is not version 2.3.7.1!"},
        {"empty", {"", r.module, r.core, r.network}, {}, nullptr, "The downloaded file is empty!"},
        {"module missing", r, {}, "download-tandex-window-tdx.php",
         "Socket Error 404: File not found at the specified URL!"},
        {"module checksum", r, {nullptr, &wrongSum}, nullptr, "The downloaded file does not match its checksum!"},
        {"no line 3", r, {nullptr, &noSum}, nullptr, "The version file gives no checksum of the new window module!"},
        {"module version", {r.program, standInModule("2.3.7.0", "new"), r.core, r.network}, {}, nullptr,
         "The downloaded file is not version 2.3.7.1 but 2.3.7.0!"},
        {"core missing", r, {}, "download-tandex-core-tdx.php",
         "Socket Error 404: File not found at the specified URL!"},
        {"core checksum", r, {nullptr, nullptr, &wrongSum}, nullptr,
         "The downloaded file does not match its checksum!"},
        {"core version", {r.program, r.module, standInCore("2.3.7.0", "new"), r.network}, {}, nullptr,
         "The downloaded file is not version 2.3.7.1 but 2.3.7.0!"},
        // A server that offers only a program and its module, as it did
        // before the core library was a file of its own.
        {"no line 4", r, {nullptr, nullptr, &noSum}, "download-tandex-core-tdx.php",
         "The version file gives no checksum of the new core library!"},
        {"network missing", r, {}, "download-tandex-network-tdx.php",
         "Socket Error 404: File not found at the specified URL!"},
        {"network checksum", r, {nullptr, nullptr, nullptr, &wrongSum}, nullptr,
         "The downloaded file does not match its checksum!"},
        {"network version", {r.program, r.module, r.core, standInNetwork("2.3.7.0", "new")}, {}, nullptr,
         "The downloaded file is not version 2.3.7.1 but 2.3.7.0!"},
        // A version file of a release from before the network module was a
        // file of its own: installing it would leave the old module, which
        // the new program refuses, and every FTP or web transfer failing.
        {"no line 5", r, {nullptr, nullptr, nullptr, &noSum}, "download-tandex-network-tdx.php",
         "The version file gives no checksum of the new network module!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offerRelease("2.3.7.1", c.release, c.lines);
        // Removing the file makes its download URL answer 404.
        if (c.missing) QFile::remove(downloads() + c.missing);
        clearRequests();
        *fake_ = FakeUpdateWindow();
        int state = -1;
        TUpdateView after;
        fake_->onModal = [&] {
            F_Update().fbAction1Click();
            state = F_Update().UpdateState;
            after = F_Update().View;
        };
        // After a failed download the window goes back to the offer (state 1) with the reason in
        // red and Update enabled again, so the user can retry.
        EXPECT_EQ(check(true), 1);
        EXPECT_EQ(state, 1);
        EXPECT_EQ(after.Status1, "Download failed - Please try again!");
        EXPECT_EQ(after.Status2, c.reason);
        EXPECT_TRUE(after.Status2Error);
        EXPECT_TRUE(after.Action1.Enabled);
        EXPECT_EQ(after.Action2.Kind, 0);
        EXPECT_FALSE(F_Update().UpdateAbort);
        // Nothing downloaded is left and no install question was asked.
        EXPECT_EQ(downloaded(), none());
        EXPECT_TRUE(sink_.messages().empty());
        // Without every checksum nothing is fetched.
        const bool allSums = !c.reason.startsWith("The version file gives no checksum");
        EXPECT_EQ(requestedPaths().contains("/Downloads/download-tandex-tdx.php"), allSums);
    }
}

TEST_F(UpdateInstallTest, InstallWaitsForTheProgramToEndThenSwapsTheFilesAndStartsTheNewProgram) {
    offerRelease("2.3.7.1", release_);
    // The main window stays open: nothing is written or started.
    mayClose_ = false;
    EXPECT_EQ(update(config::mrYes), 6);
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(started_, 0);
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_EQ(downloaded(), none());
    EXPECT_EQ(installed(), old_);

    mayClose_ = true;
    // The install script waits for this process to end before it touches any file.
    const qint64 standIn = startStandIn();
    F_Update().InstallWaitsFor = standIn;
    *fake_ = FakeUpdateWindow();
    EXPECT_EQ(update(config::mrYes), 5);
    // A successful install ends the window with OK; closes_ counts both tries.
    EXPECT_EQ(fake_->endedWith, config::mrOk);
    EXPECT_EQ(closes_, 2);
    ASSERT_EQ(started_, 1);
    const QString libraries = config::kLibraryFolder;
    // From the fourth argument on, the script receives the process id to wait for, the wait in
    // seconds, the marker path, the suffix for old files, and the program and three library paths
    // relative to the program folder.
    EXPECT_EQ(startedWith_.mid(3), QStringList({QString::number(standIn), "60", marker(), ".outdated", "tandex",
                                                libraries + "tandex-window.so", libraries + "libtandex-core.so",
                                                libraries + "tandex-network.so"}));
    // The marker names the program under its ".outdated" name, as AfterUpgrade expects at the next
    // start.
    EXPECT_EQ(contentOf(marker()), "tandex.outdated\n");
    // While that process lives, nothing changes.
    QTest::qWait(500);
    EXPECT_EQ(installed(), old_);
    EXPECT_EQ(downloaded(), new_);
    EXPECT_EQ(kept(), none());
    EXPECT_TRUE(runs().isEmpty());

    endStandIn();
    // The started program logs one tag per file joined by "+": all four "new" means the new
    // program ran with its new libraries.
    ASSERT_EQ(waitForRuns(), "new+new+new+new\n");
    EXPECT_EQ(installed(), new_);
    EXPECT_EQ(kept(), old_);
    EXPECT_EQ(downloaded(), none());
    // The next start reports the upgrade.
    EXPECT_TRUE(QFile::exists(marker()));
}

TEST_F(UpdateInstallTest, ANewReleaseThatCannotRunGivesEveryPlaceBackToTheOldOne) {
    const Release& r = release_;
    struct Case {
        const char* name;
        Release release;
    } cases[] = {
        {"program cannot execute",
         {standIn("2.3.7.1", "new", "/nonexistent/interpreter"), r.module, r.core, r.network}},
        {"module does not open", {r.program, standInModule("2.3.7.1", nullptr), r.core, r.network}},
        {"core library does not load", {r.program, r.module, standInCore("2.3.7.1", nullptr), r.network}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run log is removed and started_ reset so each case waits for its own run and sees
        // exactly one start.
        QFile::remove(runLog());
        started_ = 0;
        *fake_ = FakeUpdateWindow();
        offerRelease("2.3.7.1", c.release);
        installAndLetGo();
        // After the new release failed to run, the old files are back in every place and the old
        // program ran; no ".outdated" copy and no marker remain.
        ASSERT_EQ(waitForRuns(), "old+old+old+old\n");
        EXPECT_EQ(installed(), old_);
        EXPECT_EQ(kept(), none());
        EXPECT_FALSE(QFile::exists(marker()));
    }
}

TEST_F(UpdateInstallTest, AFailureBeforeTheSwapIsDoneLeavesTheOldFiles) {
    // Root writes into read-only folders, so a root run hands the test to RunAsNobody and ends
    // here.
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody({TANDEX_SOURCE_DIR "/tests/access/web_server.py"});
        return;
    }
    struct Case {
        const char* name;
        // Each breaking step runs as the main window closes, after the download and before the
        // install script starts.
        std::function<void()> breakIt;  // once the main window closed
    } cases[] = {
        {"program folder read-only", [] { setMode(programFolder(), 0555); }},
        {"library folder read-only", [] { setMode(moduleFolder(), 0555); }},
        // The program is in place when the module's rename fails.
        {"module download gone", [this] { QFile::remove(module() + ".update"); }},
        // The program and the module are in place when the core library's
        // rename fails.
        {"core library download gone", [this] { QFile::remove(core() + ".update"); }},
        // The program, the module and the core library are in place when
        // the network module's rename fails.
        {"network module download gone", [this] { QFile::remove(network() + ".update"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(runLog());
        started_ = 0;
        *fake_ = FakeUpdateWindow();
        offerRelease("2.3.7.1", release_);
        beforeClose_ = c.breakIt;
        installAndLetGo();
        ASSERT_EQ(waitForRuns(), "old+old+old+old\n");
        EXPECT_EQ(installed(), old_);
        EXPECT_EQ(kept(), none());
        EXPECT_FALSE(QFile::exists(marker()));
        // Rights are given back after each case so the next one starts from writable folders.
        for (const QString& folder : {programFolder(), moduleFolder()}) setMode(folder, 0755);
    }
}

TEST_F(UpdateInstallTest, AProgramThatDoesNotEndInTimeIsLeftAlone) {
    offerRelease("2.3.7.1", release_);
    // With a one-second wait the script gives up while the sleep process is still alive.
    F_Update().InstallWaitSeconds = 1;
    F_Update().InstallWaitsFor = startStandIn();
    EXPECT_EQ(update(config::mrYes), 5);
    while (QFile::exists(marker())) QTest::qWait(10);
    // Giving up changes nothing: old files stay, the downloads stay with ".update", and nothing
    // runs.
    EXPECT_EQ(installed(), old_);
    EXPECT_EQ(downloaded(), new_);
    EXPECT_EQ(kept(), none());
    EXPECT_TRUE(runs().isEmpty());
}

TEST_F(UpdateInstallTest, OverPlainHttpTheVerifiedReleaseIsHandedToTheUser) {
    offerRelease("2.3.7.1", release_);
    // Over plain HTTP the verified release is not installed but left for the user.
    usePlainServer();
    int state = -1;
    // Pressing Update still reaches state 5; Cancel after that leaves the downloaded files where
    // they are.
    fake_->onModal = [&] {
        F_Update().fbAction1Click();
        state = F_Update().UpdateState;
        // Cancel leaves what the user was given.
        F_Update().fbAction2Click();
    };
    EXPECT_EQ(check(true), 6);
    EXPECT_EQ(state, 5);
    ASSERT_EQ(sink_.messages().size(), 1u);
    const QString text = sink_.messages()[0].text;
    EXPECT_EQ(sink_.messages()[0].kind, config::MsgKind::Information);
    // The message lists the four ".update" files, warns that the source was not a verified https
    // address and ends with the four places they belong.
    EXPECT_TRUE(text.contains("\n" + program() + ".update\n" + module() + ".update\n" + core() + ".update\n" +
                              network() + ".update\n\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("It was not downloaded from a verified https address"));
    EXPECT_TRUE(text.endsWith("Please put them in place of:\n" + program() + "\n" + module() + "\n" + core() +
                              "\n" + network()))
        << text.toStdString();
    // Both folders are opened for the user, with cleanPath removing their trailing slash.
    EXPECT_EQ(urls_.opened, QList<QUrl>({QUrl::fromLocalFile(QDir::cleanPath(programFolder())),
                                         QUrl::fromLocalFile(QDir::cleanPath(moduleFolder()))}));
    EXPECT_EQ(downloaded(), new_);
    // The main window is not closed, nothing is started and no marker is written.
    EXPECT_EQ(closes_, 0);
    EXPECT_EQ(started_, 0);
    EXPECT_FALSE(QFile::exists(marker()));
}

TEST_F(UpdateInstallTest, FromFoldersTheUserCannotWriteTheReleaseIsHandedToThem) {
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody({TANDEX_SOURCE_DIR "/tests/access/web_server.py"});
        return;
    }
    struct Case {
        QString folder;
        QString reason;
    } cases[] = {
        {programFolder(), "The program folder " + programFolder() + " cannot be written"},
        {moduleFolder(), "The program's library folder " + moduleFolder() + " cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        sink_.clear();
        urls_.opened.clear();
        *fake_ = FakeUpdateWindow();
        offerRelease("2.3.7.1", release_);
        // One folder at a time is made read-only before Update is pressed.
        setMode(c.folder, 0555);
        sink_.answer = config::mrYes;
        fake_->onModal = [] { F_Update().fbAction1Click(); };
        // The four files are handed over in the writable root instead, and nothing is left with
        // ".update" in the program's own places.
        EXPECT_EQ(check(true), 5);
        const QString handed = root() + "tandex.update", handedModule = root() + "tandex-window.so.update",
                      handedCore = root() + "libtandex-core.so.update",
                      handedNetwork = root() + "tandex-network.so.update";
        EXPECT_EQ(contentOf(handed), release_.program);
        EXPECT_EQ(contentOf(handedModule), release_.module);
        EXPECT_EQ(contentOf(handedCore), release_.core);
        EXPECT_EQ(contentOf(handedNetwork), release_.network);
        EXPECT_EQ(downloaded(), none());
        ASSERT_EQ(sink_.messages().size(), 1u);
        const QString text = sink_.messages()[0].text;
        EXPECT_TRUE(text.contains("\n" + handed + "\n" + handedModule + "\n" + handedCore + "\n" + handedNetwork +
                                  "\n\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        // Only the folder holding the handed files is opened.
        EXPECT_EQ(urls_.opened, QList<QUrl>({QUrl::fromLocalFile(QFileInfo(handed).absolutePath())}));
        EXPECT_EQ(closes_, 0);
        EXPECT_EQ(started_, 0);
        EXPECT_EQ(installed(), old_);
        // Rights and handed files are restored and removed so the next case starts from the same
        // state.
        setMode(c.folder, 0755);
        for (const QString& file : {handed, handedModule, handedCore, handedNetwork}) QFile::remove(file);
    }
}

}  // namespace

#include "online_update_test.moc"
