// The settings dialog: its page tree and titles, the pointer pulse, the
// opening that shows every setting in its control, the page handlers, help
// and look, and pictures of every page in both looks.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QTreeWidget>

#include "access/ini_file_adapter.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/find_settings.h"
#include "config/ini_file_access.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/settings_file.h"
#include "tests/ui/settings/settings_dialog_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/form_layout.h"
#include "ui/main/print_seams.h"
#include "ui/settings/settings_keys.h"

namespace config = tandex::config;
namespace ui = tandex::ui;
namespace settings = tandex::settings;
using settings::TF_SettingsNew;

namespace {

// Help seam that only records each requested topic in call order, duplicates included, so a test
// can compare the whole sequence; theme and close requests do nothing.
class RecordingHelp : public ui::HelpServices {
public:
    void ShowHelpTopic(const QString& topic) override { topics << topic; }
    void ApplyTheme() override {}
    void CloseHelp() override {}
    // Topics in the order the dialog asked for them.
    QStringList topics;
};

// Adds a recording help seam on top of the settings fixture; the help is installed after the base
// set-up and removed before the base tear-down, undoing set-up in reverse order.
class SettingsDialogTest : public tandex::testing::SettingsDialogFixture {
protected:
    void SetUp() override {
        SettingsDialogFixture::SetUp();
        // The help seam points at the member help_, so it is valid only for this test's lifetime.
        ui::setHelp(&help_);
    }
    void TearDown() override {
        // Cleared before the base tear-down, so no later call reaches help_ once the test object
        // goes away.
        ui::setHelp(nullptr);
        SettingsDialogFixture::TearDown();
    }
    // Collects the caption of every node in the page tree, parents before their children, so the
    // count is all nodes, nested ones included.
    static QStringList nodeCaptions(const TF_SettingsNew& d) {
        QStringList captions;
        // The iterator yields a null item once it runs past the last node, which ends the loop.
        for (QTreeWidgetItemIterator it(d.TV_Select); *it; ++it) captions << (*it)->text(0);
        return captions;
    }
    // Packs the window colour with red in the low byte and blue in the high byte, ignoring alpha;
    // white gives 0xFFFFFF and pure green gives 0x00FF00 = 65280, so integer colours from the
    // settings compare directly.
    static quint32 background(const QWidget* w) {
        const QColor c = w->palette().color(QPalette::Window);
        return quint32(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
    // Same packing as background(), for the text colour.
    static quint32 foreground(const QWidget* w) {
        const QColor c = w->palette().color(QPalette::WindowText);
        return quint32(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
    // Clicks 4 pixels in from the left edge and halfway down, which stays inside even narrow
    // widgets; no keyboard modifiers are held.
    static void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(w, button, {}, QPoint(4, w->height() / 2));
    }
    // Looks a control up by object name; a missing one records a non-fatal failure naming it and
    // returns null, and the test goes on.
    template <class T>
    T* find(TF_SettingsNew& d, const char* name) {
        T* w = d.control<T>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    RecordingHelp help_;
};

// Only a lone parameter typed exactly as lowercase "tweak" adds the 22nd node; mixed case, all
// capitals, and "tweak" after another parameter all leave 21 nodes.
TEST_F(SettingsDialogTest, TheTweaksPageIsThereOnlyForTheParameterAsTyped) {
    struct Case {
        QStringList parameters;
        int nodes;
    };
    // Each case pairs the parameters after the program path with the expected node count.
    const Case cases[] = {{{}, 21}, {{QStringLiteral("Tweak")}, 21}, {{QStringLiteral("TWEAK")}, 21},
                          {{QStringLiteral("/gui"), QStringLiteral("tweak")}, 21}, {{QStringLiteral("tweak")}, 22}};
    for (const Case& c : cases) {
        // Replaces the command line each pass; the fixture's owning pointer frees the previous
        // one.
        startedWith(c.parameters);
        // A page of an earlier run with "tweak" opens the first page instead.
        config::AppSettings().SUSettingPage = 21;
        // Built on the stack, not through dialog(), so each pass gets a fresh dialog that is
        // destroyed at the end of the iteration.
        TF_SettingsNew d(nullptr);
        const QStringList captions = nodeCaptions(d);
        // Stops here on a wrong count, before captions.last() is read.
        ASSERT_EQ(captions.size(), c.nodes) << c.parameters.join(' ').toStdString();
        // The Tweaks node is added after every other node.
        EXPECT_EQ(captions.last(), c.nodes == 22 ? QStringLiteral("Tweaks") : QStringLiteral("Error Handling"));
        // The stored page 21 is honoured only when that page exists; with 21 nodes the dialog
        // falls back to page 0.
        EXPECT_EQ(d.SelectedPage(), c.nodes == 22 ? 21 : 0);
        // The stacked widget shows the panel of the selected page, and pagePanels is indexed by
        // page number.
        EXPECT_EQ(d.P_Pages->currentWidget(), d.pagePanels[size_t(d.SelectedPage())]);
    }
}

TEST_F(SettingsDialogTest, PagesShowTheirPathAsTitleAndHelpHint) {
    TF_SettingsNew& d = dialog();
    // The window title carries a space on each side.
    EXPECT_EQ(d.windowTitle(), QStringLiteral(" Settings "));
    // Panel index 7 is the fixed file types page.
    EXPECT_EQ(d.pagePanels[7]->objectName(), QStringLiteral("P_FixedFileTypes"));
    // The second argument 0 selects the page without starting a pulse.
    d.SelectPage(3, 0);
    // The title is indented by three spaces and joins the path's parts with " -> ".
    EXPECT_EQ(d.P_Title->text(), QStringLiteral("   General -> Backups -> Advanced"));
    // The help hint quotes the same path without the indent.
    EXPECT_EQ(d.fbHelp->toolTip(), QStringLiteral(" Click to get help for 'General -> Backups -> Advanced' "));
    // Only the selected page's panel is visible.
    EXPECT_TRUE(d.pagePanels[3]->isVisible());
    EXPECT_FALSE(d.pagePanels[2]->isVisible());
    // The selected page is written to the settings at once; the Tweaks test relies on this stored
    // page.
    EXPECT_EQ(config::AppSettings().SUSettingPage, 3);
    // The title shows "&" as a label caption does: doubled.
    d.SelectPage(5, 0);
    // Here "&" appears doubled, while the hint below keeps a single "&".
    EXPECT_EQ(d.P_Title->text(), QStringLiteral("   General -> Display && Printer"));
    EXPECT_EQ(d.fbHelp->toolTip(), QStringLiteral(" Click to get help for 'General -> Display & Printer' "));
    // A click on a node selects its page.
    d.TV_Select->setCurrentItem(d.nodeOfPage(15));
    // Setting the current node in code takes the same path as a click; node of page 15 is FTP
    // Profiles -> General.
    EXPECT_EQ(d.P_Title->text(), QStringLiteral("   FTP Profiles -> General"));
    // The stack index equals the page number.
    EXPECT_EQ(d.P_Pages->currentIndex(), 15);
    // The buttons that store are there to be pressed.
    EXPECT_TRUE(d.fbOk->Enabled());
    // Apply must be enabled as well as OK.
    EXPECT_TRUE(d.fbApply->Enabled());
    // Apply lines up with the left edge of the pages area.
    EXPECT_EQ(d.fbApply->x(), d.P_Pages->x());
    // OK sits 25 pixels right of Apply's right edge: with Apply at x=200 and 80 wide, OK is at
    // 305.
    EXPECT_EQ(d.fbOk->x(), d.fbApply->x() + d.fbApply->Width() + 25);
    // The pages area has a fixed size of 490 by 440.
    EXPECT_EQ(d.P_Pages->size(), QSize(490, 440));
}

// The pulse fades its target to white, one tick per step, and stops on the tick after white.
TEST_F(SettingsDialogTest, PulseFadesToWhiteInEightyNineStepsAndANewPageWhitensTheOldTarget) {
    TF_SettingsNew& d = dialog();
    // Target 1 on page 9 is the fuzzy-match group box.
    d.SelectPage(9, 1);
    EXPECT_EQ(d.SelectedPage(), 9);
    // A 100 ms interval, so 89 steps plus the stopping tick take about nine seconds.
    EXPECT_TRUE(d.timColor->isActive());
    EXPECT_EQ(d.timColor->interval(), 100);
    // The first step runs at once.
    EXPECT_EQ(background(d.gbFuzzy), 0xF1CBA7u);
    // The handler is called directly for steps 2 to 89 instead of waiting for the timer.
    for (int step = 2; step <= 89; ++step) d.timColorTimer();
    EXPECT_EQ(background(d.gbFuzzy), 0xFFFFFFu);
    // Reaching white does not stop the timer; the 90th tick does.
    EXPECT_TRUE(d.timColor->isActive());
    d.timColorTimer();
    EXPECT_FALSE(d.timColor->isActive());

    // Target 2 on page 6 is the hide/show lines group, and one tick after its first step it shows
    // the second colour.
    d.SelectPage(6, 2);
    d.timColorTimer();
    // Each channel is one above the first step's colour (F1→F2, CB→CC, A7→A8), so the fade
    // lightens by one per step.
    EXPECT_EQ(background(d.GB_HideShowLines), 0xF2CCA8u);
    // A new target on the same page whitens the old one at once.
    d.SelectPage(6, 3);
    EXPECT_EQ(background(d.GB_HideShowLines), 0xFFFFFFu);
    // The new target restarts at the first step's colour.
    EXPECT_EQ(background(d.pTEEnabled), 0xF1CBA7u);
    // pulseTarget remembers the current target so the next selection can whiten it.
    EXPECT_EQ(d.pulseTarget, 3);
    // Without a pulse the timer ends at its next tick.
    d.SelectPage(0, 0);
    // A page change without a pulse still whitens the last target.
    EXPECT_EQ(background(d.pTEEnabled), 0xFFFFFFu);
    // The timer is still running here; with no target, the next tick stops it.
    d.timColorTimer();
    EXPECT_FALSE(d.timColor->isActive());
}

// Every key of these pages, set off its default in a settings file, shows
// in its control by the control's conversion.
TEST_F(SettingsDialogTest, OpeningShowsEveryKeyOfASettingsFileInItsControl) {
    // Defaults are built fresh from the writable root, so the expected values do not depend on
    // what AppSettings already holds.
    config::TAppSettings defaults;
    defaults.SetDefaults(config::PrgDir().GetWritableRoot());
    // Keys go into two sections: the main section and the printer section.
    QString main = QStringLiteral("[Tandex]\n");
    QString printer = QStringLiteral("[Printer]\n");
    // Check boxes: the opposite of the default.
    for (const settings::TKeyDescriptor& k : settings::SettingsKeys())
        if (k.kind == settings::kkCheck && !(k.followUp & settings::fuAtOnce))
            main += QLatin1String(k.key) + (settings::KeyInt(k, defaults) ? "=0\n" : "=1\n");
    // The file stores passwords scrambled; the dialog is expected to show the plain text given
    // here.
    const QString httpPw = config::ScrambleText(QStringLiteral("http secret"));
    const QString ftpPw = config::ScrambleText(QStringLiteral("ftp secret"));
    const QString zipPw = config::ScrambleText(QStringLiteral("zip secret"));
    // Every non-check key is set off its default, each to a value that can be traced to one
    // control; fixed file types use indexed keys [0] to [3].
    main += QStringLiteral(
                "SUAutoLoad=2\nSUAutoUpdate=4\nGSTNBarWidth=30\nGSTempPath=/t/tmp\nGSGUIStyle=5\nGSLineSelect=1\n"
                "GSBinaryUnits=0\nGSDateTimeFmt=3\nBKUseSequence=0\nBKFolder=/t/bk\nBKUseArcFolder=1\n"
                "BKArcFolder=/t/arc\nBKUseFTPFolder=1\nBKFTPFolder=/t/ftp\nBKUseDBOFolder=1\nBKDBOFolder=/t/dbo\n"
                "TEModCol=65280\nTETabSize=8\nTEMaxColumns=2048\nTEExtEditor=/usr/bin/ed\nTEExtEditor2=/usr/bin/vi\n"
                "TEHideLines=0\nTEHideTxStart=#\nTEHideTxWith=TODO\nTEHideTxEnd=;\nTEAndOr1=0\nTEAndOr2=0\n"
                "TENotStart=1\nTENotWith=1\nTENotEnd=1\nFFTIndex[0]=2\nFFTFiles[0]=*.log\nFFTIndex[1]=8\n"
                "FFTFiles[1]=*.dat\nFFTIndex[2]=1\nFFTFiles[2]=*.a\nFFTIndex[3]=5\nFFTFiles[3]=*.b\n"
                "FCIgnTimeDif=60\nFCIgnDST=2\nTCDiffDetect=0\nTCIgnLnStart=3\nTCIgnLnEnd=4\nTCIgnColumns=2;5-9\n"
                "TCIgnLnComPat=# REM\nTCFPTime=9\nTCSimilarity=70\nBCHEXBytes=32\nBCOffsetAddr=0\nICDoScale=0\n"
                "ICEqCol=1\nICTolCol=2\nICDifCol=3\nICBgCol=4\nCSNumDatBuf=300\nProxyHttpServer=proxy.example\n"
                "ProxyHttpPort=3128\nProxyHttpUser=hu\nProxyHttpPW=%1\nProxyFtpServer=ftp.example\n"
                "ProxyFtpPort=2121\nProxyFtpUser=fu\nProxyFtpPW=%2\nProxyFtpType=7\nZIPCompress=2\n"
                "ArchiveExt=*.abc;\nArchivePW=%3\nESMaxPings=5\nESPingTimeOut=3000\nESMaxRetry=3\n"
                "ESMinRDelay=200\nESMaxRDelay=2000\n")
                .arg(httpPw, ftpPw, zipPw);
    // The printer margins live in their own section.
    printer += QStringLiteral("PRLandscape=0\nPRLeft=7\nPRTop=13\nPRRight=8\nPRBottom=9\n");
    // Writes the file at the program's ini path inside the fixture's own program folder, creating
    // the folder first.
    QFile ini(config::PrgDir().GetIniPath());
    QDir().mkpath(QFileInfo(ini).path());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Every "\n" becomes "\r\n" in the written bytes, so the file is read with CRLF line ends.
    ini.write((main + printer).toUtf8().replace("\n", "\r\n"));
    ini.close();
    // The file adapter is installed only around the two loads and cleared afterwards, because it
    // is a local object.
    tandex::access::TIniFileAdapter files;
    config::SetIniFileAccess(&files);
    config::LoadSettings();
    config::LoadFindReplaceSettings();
    config::SetIniFileAccess(nullptr);
    // Ends the test if the load had no effect, since every later check would then fail for that
    // one reason.
    ASSERT_TRUE(config::AppSettings().ProxyEnable);  // the file was read

    // The dialog is opened only after the load, so it shows the loaded values.
    TF_SettingsNew& d = dialog();
    for (const settings::TKeyDescriptor& k : settings::SettingsKeys()) {
        // The same filter as when writing, so only the keys that were flipped are checked.
        if (k.kind != settings::kkCheck || (k.followUp & settings::fuAtOnce)) continue;
        auto* box = find<QCheckBox>(d, k.control);
        // A missing control has already been reported by find.
        if (box) {
            // A box is expected checked when the file held 1, that is when the default was 0, and
            // inverted boxes show the opposite: a default of 1 writes 0, which shows unchecked, or
            // checked if inverted.
            EXPECT_EQ(box->isChecked(), (settings::KeyInt(k, defaults) == 0) != k.inverted) << k.control;
        }
    }
    // The inverted boxes, by hand: shown is the opposite of "no".
    EXPECT_FALSE(config::AppSettings().BCShowNoCtrl);
    // BCShowNoCtrl is false, so the inverted "show control characters" box is checked.
    EXPECT_TRUE(find<QCheckBox>(d, "CB_BCShowCtrl")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(d, "CB_BCShowExt")->isChecked());

    // One radio button per group is expected to be checked by the loaded value.
    for (const char* checked :
         {"RB_AutoLoadFolders", "RB_GSGUIStylePlain", "RB_GSLineSelect", "RB_MetricUnits", "RB_DTF3", "RB_BKUseBAK",
          "RB_BKArcFolder", "RB_BKFTPFolder", "RB_BKDBOFolder", "RB_Portrait", "rbTEShowLines", "RB_TCLinesOnly",
          "RB_BCLineNum", "RB_Scale100", "RB_ZIPMaximal"})
        EXPECT_TRUE(find<QRadioButton>(d, checked)->isChecked()) << checked;
    // The dialog keeps the date format index taken from GSDateTimeFmt=3.
    EXPECT_EQ(d.dateFormatIdx, 3);

    // Combo box indexes equal the stored numbers directly.
    const std::pair<const char*, int> indexes[] = {{"CB_SUAutoUpdate", 4}, {"CB_FTFileType1", 2},
                                                   {"CB_FTFileType2", 8},  {"CB_FTFileType3", 1},
                                                   {"CB_FTFileType4", 5},  {"CB_ProxyFtpType", 7}};
    for (const auto& [name, index] : indexes) EXPECT_EQ(find<QComboBox>(d, name)->currentIndex(), index) << name;
    // Index 8 of the type list is the binary type.
    EXPECT_EQ(find<QComboBox>(d, "CB_FTFileType2")->currentText(), QStringLiteral("BINARY file"));
    EXPECT_EQ(find<QComboBox>(d, "CB_ProxyFtpType")->currentText(), QStringLiteral("FtpThroughHttpProxy"));

    // Numbers show as decimal text, and the scrambled passwords show as plain text.
    const std::pair<const char*, const char*> texts[] = {
        {"E_GSTNBarWidth", "30"},    {"E_GSTempPath", "/t/tmp"},        {"E_BKFolder", "/t/bk"},
        {"E_BKArcFolder", "/t/arc"}, {"E_BKFTPFolder", "/t/ftp"},       {"E_BKDBOFolder", "/t/dbo"},
        {"E_Left", "7"},             {"E_Top", "13"},                   {"E_Right", "8"},
        {"E_Bottom", "9"},           {"E_TETabSize", "8"},              {"E_TEMaxColumns", "2048"},
        {"E_TEExtEditor1", "/usr/bin/ed"}, {"E_TEExtEditor2", "/usr/bin/vi"}, {"E_TEHideTxStart", "#"},
        {"E_TEHideTxWith", "TODO"},  {"E_TEHideTxEnd", ";"},            {"E_FTFiles1", "*.log"},
        {"E_FTFiles2", "*.dat"},     {"E_FTFiles3", "*.a"},             {"E_FTFiles4", "*.b"},
        {"E_TimeDif", "60"},         {"E_FCIgnDST", "2"},               {"E_TCIgnLnStart", "3"},
        {"E_TCIgnLnEnd", "4"},       {"E_TCIgnColumns", "2;5-9"},       {"E_TCIgnLnComPat", "# REM"},
        {"eTCFPTime", "9"},          {"eTCSimilarity", "70"},           {"E_HEX", "32"},
        {"E_NumOfDB", "300"},        {"E_ProxyHttpServer", "proxy.example"}, {"E_ProxyHttpPort", "3128"},
        {"E_ProxyHttpUser", "hu"},   {"E_ProxyHttpPW", "http secret"},  {"E_ProxyFtpServer", "ftp.example"},
        {"E_ProxyFtpPort", "2121"},  {"E_ProxyFtpUser", "fu"},          {"E_ProxyFtpPW", "ftp secret"},
        {"E_ArchiveExt", "*.abc;"},  {"E_ZIPPassWord", "zip secret"},   {"E_ESMaxPingRetry", "5"},
        {"E_PingTimeOut", "3000"},   {"E_MaxRetry", "3"},               {"E_MinRDelay", "200"},
        {"E_MaxRDelay", "2000"},
    };
    for (const auto& [name, text] : texts) EXPECT_EQ(find<QLineEdit>(d, name)->text(), QLatin1String(text)) << name;

    // Integer colour keys become the background of their panels, compared through background().
    const std::pair<const char*, quint32> colors[] = {
        {"pTEModCol", 65280}, {"pICEqCol", 1}, {"pICTolCol", 2}, {"pICDifCol", 3}, {"pICBgCol", 4}};
    // Each colour panel's background must equal its key's integer value.
    for (const auto& [name, color] : colors) EXPECT_EQ(background(find<QWidget>(d, name)), color) << name;

    // The line filter's labels, from their keys.
    EXPECT_EQ(d.lTEAndOr1->text(), QStringLiteral("AND..."));
    // TEAndOr1 and TEAndOr2 = 0 both show as AND.
    EXPECT_EQ(d.lTEAndOr2->text(), QStringLiteral("AND..."));
    // TENot* = 1 puts "NOT" into each condition's caption.
    EXPECT_EQ(d.lTEHideLnStart->text(), QStringLiteral("...NOT begin with:"));
    EXPECT_EQ(d.lTEHideLnWith->text(), QStringLiteral("...NOT contain:"));
    EXPECT_EQ(d.lTEHideLnEnd->text(), QStringLiteral("...NOT end with:"));
    // A negated condition's label is drawn in red.
    EXPECT_EQ(d.lTEHideLnEnd->palette().color(QPalette::WindowText), QColor(Qt::red));
    // All three conditions are on: both joins are live and explain themselves.
    EXPECT_TRUE(d.lTEAndOr1->isEnabled());
    // The join explains its right-click only while it is live; in the line-filter test the tooltip
    // is empty while disabled.
    EXPECT_EQ(d.lTEAndOr2->toolTip(), QStringLiteral(" Right-click to toggle between AND and OR logic "));

    // Dependent controls follow the opened values.
    EXPECT_FALSE(find<QCheckBox>(d, "CB_MetricPrefixAlways")->isEnabled());
    // The binary radio's caption follows the metric-prefix box even while that box is disabled.
    EXPECT_EQ(d.RB_BinaryUnits->text(),
              QStringLiteral("Use binary representation and metric units (1 kB = 1024 Byte; Units: KB, MB, GB, TB, PB)"));
    // Each of the four rows has a non-zero type, so all mask fields are enabled.
    for (QLineEdit* masks : d.E_FTFiles) EXPECT_TRUE(masks->isEnabled()) << masks->objectName().toStdString();
    // Proxy on with an own FTP proxy: everything open, the HTTP group named so.
    EXPECT_TRUE(d.GB_ProxyFtp->isEnabled());
    EXPECT_TRUE(d.E_ProxyFtpServer->isEnabled());
    EXPECT_TRUE(d.CB_ProxyFtpType->isEnabled());
    // The HTTP group is named for HTTP only when the FTP proxy is separate.
    EXPECT_EQ(d.GB_ProxyHttp->title(), QStringLiteral(" HTTP proxy server: "));
    // The proxy passwords open hidden, the archive's as its key says.
    EXPECT_TRUE(d.CB_HideProxyHttpPW->isChecked());
    // The checked hide box puts the proxy password field in password echo mode.
    EXPECT_EQ(d.E_ProxyHttpPW->echoMode(), QLineEdit::Password);
    // The archive password's echo follows its own hide key, which the file flipped.
    EXPECT_EQ(d.E_ZIPPassWord->echoMode(), QLineEdit::Normal);
    // The flipped encryption key enables the archive password field.
    EXPECT_TRUE(d.E_ZIPPassWord->isEnabled());
}

TEST_F(SettingsDialogTest, OpeningFillsTheFrameAndTheTweaksPage) {
    // Started with "tweak", so the Tweaks page is built as well.
    startedWith({QStringLiteral("tweak")});
    auto& s = config::AppSettings();
    // Style 0 selects the classic radio button.
    s.GSGUIStyle = 0;
    s.TEMaxColumns = 8192;
    // The help-file byte is global, so it is set to 1 before opening and reset at the end of the
    // test.
    settings::UseHelpFile() = 1;
    TF_SettingsNew& d = dialog();
    EXPECT_TRUE(find<QRadioButton>(d, "RB_GSGUIStyleClassic")->isChecked());
    // The version label shows "Version " followed by the current version.
    EXPECT_EQ(d.L_Version->text(), QStringLiteral("Version ") + config::CurrentVersion());
    // Number labels append "(Range: min .. max)" to their caption; the maximum here is 8192.
    EXPECT_EQ(d.lTEMaxColumns->text(), QStringLiteral("Max columns per line (Range: 64 .. 8192):"));
    // rangeTextOf puts no space between the caption's colon and "(Range".
    EXPECT_EQ(d.rangeTextOf(*std::find_if(settings::SettingsKeys().begin(), settings::SettingsKeys().end(),
                                          [](const auto& k) { return QLatin1String(k.key) == "TETabSize"; })),
              QStringLiteral("Tab size:(Range: 2 .. 16)"));
    EXPECT_EQ(d.L_W7->text(), QStringLiteral("7"));
    // The fuzzy label starts with its caption and two tabs and runs over five lines, that is four
    // line breaks.
    EXPECT_TRUE(d.lFuzzy->text().startsWith(QStringLiteral("Fuzzy matches:\t\t")));
    EXPECT_EQ(d.lFuzzy->text().count(QLatin1Char('\n')), 4);
    // Without a profile the FTP pages leave nothing to test.
    EXPECT_EQ(d.ftpTestState, 0);
    // The help-file box starts unchecked whatever the byte says.
    EXPECT_FALSE(d.CB_UseHelpFile->isChecked());
    // The SSE box mirrors whether the global byte is non-zero.
    EXPECT_EQ(d.cbUseSSE42->isChecked(), config::UseSSE42() != 0);
    // Restored so the value does not reach other tests.
    settings::UseHelpFile() = 0;
}

// Each check box enables or disables its dependent controls as it is clicked.
TEST_F(SettingsDialogTest, ChecksEnableTheirDependentControls) {
    TF_SettingsNew& d = dialog();
    struct Case {
        int page;
        const char* box;
        QWidget* dependent;
        bool enabledWhenChecked;
    };
    // Each case gives the page, the box's name, the dependent widget, and whether that widget is
    // enabled while the box is checked.
    const Case cases[] = {
        {1, "CB_DetailsPanel", d.CB_GSShowDPRuler, true},
        {1, "cbGSShowHints", d.cbGSShowHintDB, true},
        {1, "CB_GSShowDiffBar", d.E_GSTNBarWidth, true},
        {1, "CB_GSShowDiffBar", d.L_TNBarWidthTxt, true},
        {6, "cbTEEnabled", d.CB_TETrimWSEOL, true},
        {6, "CB_TEEnableLinks", d.CB_TELinkDblClk, true},
        {6, "cbTEHideLnWith", d.E_TEHideTxWith, true},
        {8, "CB_FCAutoExpAll", d.CB_FCAutoExpand, false},
        {9, "CB_IgnAllBl", d.CB_IgnLeadBl, false},
        {9, "CB_IgnAllBl", d.CB_IgnTrailBl, false},
        {11, "CB_ShowICO", d.CB_ICLastFrame, true},
        {17, "CB_ZIPEncryption", d.E_ZIPPassWord, true},
        {17, "CB_ZIPEncryption", d.CB_ZIPHidePW, true},
    };
    for (const Case& c : cases) {
        // The page is selected first so the box is visible and the click reaches it.
        d.SelectPage(c.page, 0);
        auto* box = find<QCheckBox>(d, c.box);
        // Two clicks test both states and leave the box as it was.
        for (int n = 0; n < 2; ++n) {
            click(box);
            // The dependent control is enabled exactly when the box's state matches
            // enabledWhenChecked: a checked CB_IgnAllBl disables the leading-blank box.
            EXPECT_EQ(c.dependent->isEnabled(), box->isChecked() == c.enabledWhenChecked)
                << c.box << " " << c.dependent->objectName().toStdString();
        }
    }
    // "Mark modified" runs the links' handler too.
    d.SelectPage(6, 0);
    // Puts the link double-click box in the wrong state on purpose, so only the links handler can
    // correct it.
    d.CB_TELinkDblClk->setEnabled(!d.CB_TEEnableLinks->isChecked());
    click(d.cbTEMarkMod);
    // Clicking "mark modified" must have run the links' handler, which sets the box back to match.
    EXPECT_EQ(d.CB_TELinkDblClk->isEnabled(), d.CB_TEEnableLinks->isChecked());
}

// Starts with every condition off, the first join set to AND, and the start condition not negated.
TEST_F(SettingsDialogTest, LineFilterLabelsToggleOnRightClicksAndTheirBoxOnLeftClicks) {
    auto& s = config::AppSettings();
    s.TEHideLnStart = s.TEHideLnWith = s.TEHideLnEnd = false;
    s.TEAndOr1 = false;
    s.TENotStart = false;
    TF_SettingsNew& d = dialog();
    d.SelectPage(6, 0);
    // With no condition on, the first join is disabled and has no tooltip.
    EXPECT_FALSE(d.lTEAndOr1->isEnabled());
    EXPECT_TRUE(d.lTEAndOr1->toolTip().isEmpty());
    // The start text field follows its box, which is off.
    EXPECT_FALSE(d.E_TEHideTxStart->isEnabled());

    // A left click on a condition ticks its box.
    click(d.lTEHideLnStart);
    // A left click on the condition's label ticks its box.
    EXPECT_TRUE(d.cbTEHideLnStart->isChecked());
    EXPECT_TRUE(d.E_TEHideTxStart->isEnabled());
    // The first join needs both start and with, so it stays off with only start.
    EXPECT_FALSE(d.lTEAndOr1->isEnabled());
    click(d.lTEHideLnWith);
    // With start and with on, the first join becomes live; the second needs with and end.
    EXPECT_TRUE(d.lTEAndOr1->isEnabled());
    EXPECT_FALSE(d.lTEAndOr2->isEnabled());
    // A click on the box itself works as well as a click on its label.
    click(d.cbTEHideLnEnd);
    EXPECT_TRUE(d.lTEAndOr2->isEnabled());
    // Unticking start disables the first join only.
    click(d.lTEHideLnStart);
    EXPECT_FALSE(d.lTEAndOr1->isEnabled());
    EXPECT_TRUE(d.lTEAndOr2->isEnabled());  // with and end still joined
    // Ticks start again so all three conditions are on before the right-click checks.
    click(d.lTEHideLnStart);

    // Right clicks cycle the join from AND: OR, AND, OR.
    for (const char* caption : {"OR...", "AND...", "OR..."}) {
        click(d.lTEAndOr1, Qt::RightButton);
        EXPECT_EQ(d.lTEAndOr1->text(), QLatin1String(caption));
    }
    // After the cycle ends on OR, the label's Tag property holds 1.
    EXPECT_EQ(d.lTEAndOr1->property("Tag").toInt(), 1);

    // Right clicks on the start label switch between negated (red) and plain (black).
    const struct {
        const char* caption;
        QColor color;
    } steps[] = {{"...NOT begin with:", Qt::red}, {"...begin with:", Qt::black}, {"...NOT begin with:", Qt::red}};
    // Each right click must give the next caption and colour in turn.
    for (const auto& step : steps) {
        click(d.lTEHideLnStart, Qt::RightButton);
        EXPECT_EQ(d.lTEHideLnStart->text(), QLatin1String(step.caption));
        EXPECT_EQ(d.lTEHideLnStart->palette().color(QPalette::WindowText), step.color);
    }
    // Right clicks leave the box alone, and nothing reaches the settings.
    EXPECT_TRUE(d.cbTEHideLnStart->isChecked());
    // The toggles change only the dialog; the settings wait for Apply or OK.
    EXPECT_FALSE(s.TEAndOr1);
    EXPECT_FALSE(s.TENotStart);
}

// Starts with binary units shown as IEC units, with the proxy on and one proxy for all protocols.
TEST_F(SettingsDialogTest, SizeUnitsFixedFileTypesAndProxyFollowTheirControls) {
    auto& s = config::AppSettings();
    s.GSBinaryUnits = true;
    s.GSForceMUnits = false;
    s.ProxyEnable = true;
    s.ProxyIsSame = true;
    TF_SettingsNew& d = dialog();
    d.SelectPage(1, 0);
    const QString iec =
        QStringLiteral("Use binary representation and units (1 KiB = 1024 Byte; Units: KiB, MiB, GiB, TiB, PiB)");
    // Without forced metric units, the binary caption names KiB units.
    EXPECT_EQ(d.RB_BinaryUnits->text(), iec);
    // Ticking the box switches the caption to metric prefixes; ticking it again switches it back.
    click(d.CB_MetricPrefixAlways);
    EXPECT_TRUE(d.RB_BinaryUnits->text().startsWith(QStringLiteral("Use binary representation and metric units")));
    click(d.CB_MetricPrefixAlways);
    EXPECT_EQ(d.RB_BinaryUnits->text(), iec);
    // Choosing metric units disables the force box, and choosing binary enables it again.
    click(d.RB_MetricUnits);
    EXPECT_FALSE(d.CB_MetricPrefixAlways->isEnabled());
    click(d.RB_BinaryUnits);
    EXPECT_TRUE(d.CB_MetricPrefixAlways->isEnabled());

    // A fixed-type row without a type keeps its masks disabled.
    d.SelectPage(7, 0);
    // Type index 0 means no type, so that row's masks stay disabled.
    EXPECT_FALSE(d.E_FTFiles[2]->isEnabled());
    // Choosing a type enables only that row's masks; row 1 is unaffected.
    d.CB_FTFileType[2]->setCurrentIndex(3);
    EXPECT_TRUE(d.E_FTFiles[2]->isEnabled());
    EXPECT_FALSE(d.E_FTFiles[1]->isEnabled());
    d.CB_FTFileType[2]->setCurrentIndex(0);
    EXPECT_FALSE(d.E_FTFiles[2]->isEnabled());
    // Nine types, all visible without scrolling.
    EXPECT_EQ(d.CB_FTFileType[0]->count(), 9);
    EXPECT_EQ(d.CB_FTFileType[0]->maxVisibleItems(), 9);
    // Index 3 of the type list is UTF-8 with a BOM.
    EXPECT_EQ(d.CB_FTFileType[0]->itemText(3), QStringLiteral("UTF-8 with BOM"));

    // One proxy for all protocols: the FTP fields rest, the type stays.
    d.SelectPage(16, 0);
    // With one proxy for all protocols, the FTP server field is disabled but the FTP type stays
    // enabled.
    EXPECT_FALSE(d.E_ProxyFtpServer->isEnabled());
    EXPECT_TRUE(d.CB_ProxyFtpType->isEnabled());
    EXPECT_EQ(d.GB_ProxyHttp->title(), QStringLiteral(" Proxy server for all protocols: "));
    // Unticking "same" enables the FTP fields and renames the group for HTTP.
    click(d.CB_ProxyIsSame);
    EXPECT_TRUE(d.E_ProxyFtpPW->isEnabled());
    EXPECT_EQ(d.GB_ProxyHttp->title(), QStringLiteral(" HTTP proxy server: "));
    // Unticking "enable" disables the whole proxy group, the "same" box, and the FTP type.
    click(d.CB_ProxyEnable);
    EXPECT_FALSE(d.GB_ProxyHttp->isEnabled());
    EXPECT_FALSE(d.CB_ProxyIsSame->isEnabled());
    EXPECT_FALSE(d.CB_ProxyFtpType->isEnabled());
    // The disabled type label is painted grey, 0x808080.
    EXPECT_EQ(d.L_ProxyFtpType->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x80));
    // With the proxy off the group again shows the all-protocols title.
    EXPECT_EQ(d.GB_ProxyHttp->title(), QStringLiteral(" Proxy server for all protocols: "));
    // The hide box is disabled, so the click leaves the echo mode unchanged.
    click(d.CB_HideProxyHttpPW);  // disabled: nothing changes
    EXPECT_EQ(d.E_ProxyHttpPW->echoMode(), QLineEdit::Password);
    // The proxy is enabled again first, so the next click on the hide box takes effect.
    click(d.CB_ProxyEnable);
    click(d.CB_HideProxyHttpPW);
    EXPECT_EQ(d.E_ProxyHttpPW->echoMode(), QLineEdit::Normal);
    // ProxyIsSame in the settings is still true after the unticking.
    EXPECT_FALSE(s.ProxyIsSame == false);  // the settings wait for the apply
}

// The date examples refresh once a second, but only while the page is one other than 0.
TEST_F(SettingsDialogTest, TimeExamplesChangeOnlyOnTheGeneralPage) {
    TF_SettingsNew& d = dialog();
    // A one-second timer runs from the moment the dialog opens.
    EXPECT_TRUE(d.timDateTime->isActive());
    EXPECT_EQ(d.timDateTime->interval(), 1000);
    const QString year = QString::number(QDate::currentDate().year());
    // Examples are filled on opening: format 2 starts with a space, the year and a hyphen, and
    // format 3 contains slashes.
    EXPECT_TRUE(d.RB_DTF[2]->text().startsWith(QStringLiteral(" ") + year + QLatin1Char('-')));
    EXPECT_TRUE(d.RB_DTF[3]->text().contains(QLatin1Char('/')));
    d.SelectPage(0, 0);
    // Overwrites a caption on page 0 to show whether the tick writes it.
    d.RB_DTF[0]->setText(QStringLiteral("x"));
    // On page 0 the tick leaves the captions alone.
    d.timDateTimeTimer();
    EXPECT_EQ(d.RB_DTF[0]->text(), QStringLiteral("x"));
    // On page 1 the tick rewrites them.
    d.SelectPage(1, 0);
    d.timDateTimeTimer();
    EXPECT_TRUE(d.RB_DTF[0]->text().startsWith(QStringLiteral(" ")));
    // Format 0 puts a dot before the year and a space after it.
    EXPECT_TRUE(d.RB_DTF[0]->text().contains(QLatin1Char('.') + year + QLatin1Char(' ')));
    click(d.RB_DTF[1]);
    // A click records the index in the dialog only; the stored format keeps its earlier value 0.
    EXPECT_EQ(d.dateFormatIdx, 1);
    EXPECT_EQ(config::AppSettings().GSDateTimeFmt, 0);
}

// The Tweaks boxes write their global bytes at once, but only on a user click.
TEST_F(SettingsDialogTest, TheTweaksBoxesWriteAtOnceOnlyWhenClicked) {
    startedWith({QStringLiteral("tweak")});
    // Kept so the global byte can be restored at the end.
    const quint8 sse = config::UseSSE42();
    TF_SettingsNew& d = dialog();
    d.SelectPage(21, 0);
    // Checking the box in code does not write the byte.
    d.CB_UseHelpFile->setChecked(true);  // code: no write
    EXPECT_EQ(settings::UseHelpFile(), 0);
    // Unchecked again so the next click ticks it.
    d.CB_UseHelpFile->setChecked(false);
    // A click writes 1 at once, and a second click writes 0.
    click(d.CB_UseHelpFile);
    EXPECT_EQ(settings::UseHelpFile(), 1);
    click(d.CB_UseHelpFile);
    EXPECT_EQ(settings::UseHelpFile(), 0);
    // Bit 20 of the second word of the stored CPUID leaf 1 decides whether the SSE box can be
    // used.
    const bool cpuHasIt = (config::Helpers().CpuIdLeaf1[1] >> 20) & 1;
    // The box is enabled exactly when that bit is set.
    EXPECT_EQ(d.cbUseSSE42->isEnabled(), cpuHasIt);
    if (cpuHasIt) {
        click(d.cbUseSSE42);
        EXPECT_EQ(config::UseSSE42(), d.cbUseSSE42->isChecked() ? 1 : 0);
        // The click flipped the byte away from its starting value.
        EXPECT_NE(config::UseSSE42(), sse);
    }
    // "Cancel" keeps what they wrote.
    d.fbCancelClick();
    // After Cancel the flipped byte remains; without the CPU bit it never changed.
    EXPECT_EQ(config::UseSSE42(), cpuHasIt ? quint8(!sse) : sse);
    // Restores the global byte for later tests.
    config::UseSSE42() = sse;
}

// Each help entry point requests its own topic, in the order used.
TEST_F(SettingsDialogTest, HelpOpensThePagesTopics) {
    TF_SettingsNew& d = dialog();
    d.SelectPage(3, 0);
    // The help button asks for "Settings: " followed by the page's path.
    QTest::mouseClick(d.fbHelp, Qt::LeftButton, {}, QPoint(5, 5));
    d.SelectPage(9, 0);
    // A label with its own help adds " => •" and its caption to the page path.
    click(d.lTCFPTime);
    // The SSL label's handler is called directly; its topic has no "Settings: " prefix.
    d.L_SSLDLLsNotFoundClick();
    // The three topics must arrive in this order.
    EXPECT_EQ(help_.topics, (QStringList{QStringLiteral("Settings: General -> Backups -> Advanced"),
                                         QStringLiteral("Settings: Text Compare => \u2022 Max. FP time:"),
                                         QStringLiteral("OpenSSL libraries not found!")}));
}

// The theme follows the flat or classic look and the chosen colour set.
TEST_F(SettingsDialogTest, ThemeFollowsTheLookAndTheColourSet) {
    auto& s = config::AppSettings();
    // Flat look and colour set 10 are set before opening, so the dialog is themed when it is
    // built.
    config::FlatLook() = 1;
    s.COSetIdx = 10;
    TF_SettingsNew& d = dialog();
    // The title colour is the set's TBEndCol entry.
    const quint32 titleColor = s.ColorSets[10][config::TBEndCol];
    EXPECT_EQ(background(d.P_Title), titleColor);
    // White on the "Flat Blue" header colour reads at only 4.34:1; the title takes whichever of black
    // and white stands out on the set's header colour.
    EXPECT_GE(ui::ContrastRatio(titleColor, foreground(d.P_Title)), 4.5);
    // The control bar stays light grey, 0xF0F0F0, whatever the set.
    EXPECT_EQ(background(d.P_Control), 0xF0F0F0u);
    // The help button's flat background matches the title.
    EXPECT_EQ(d.fbHelp->BgColorFlat(), titleColor);
    // Every flat button in the dialog must be flat in this look.
    for (ui::TFlatButton2* b : d.findChildren<ui::TFlatButton2*>()) EXPECT_TRUE(b->Flat()) << b->objectName().toStdString();
    // The title font is bold and 17 pixels high.
    EXPECT_EQ(d.P_Title->font().pixelSize(), 17);
    EXPECT_TRUE(d.P_Title->font().bold());

    // Switches the already open dialog to the classic look and applies the theme again.
    config::FlatLook() = 0;
    d.ApplyTheme();
    // Classic gives a grey 0xE0E0E0 title and control bar with black title text.
    EXPECT_EQ(background(d.P_Title), 0xE0E0E0u);
    EXPECT_EQ(background(d.P_Control), 0xE0E0E0u);
    EXPECT_EQ(d.P_Title->palette().color(QPalette::WindowText), QColor(Qt::black));
    // In the classic look the buttons are no longer flat.
    EXPECT_FALSE(d.fbOk->Flat());
}

// Every key of the Parts' pages has its control, and every control is
// there under its name.
TEST_F(SettingsDialogTest, TheKeyTableCoversEveryKeyOfThePagesOnce) {
    // A hand-kept list of every key on the pages, split on single spaces; a doubled space would
    // add an empty key, which would show up as missing.
    const QStringList pageKeys = QStringLiteral(
        "SUAutoLoad SUAutoUpdate SUBetaVers GSStaDisp GSLineNr GSDetailPanel GSShowDPRuler GSShowHints GSShowHintDB "
        "GSShowDiffBar GSTNBarWidth GSTempPath GSClrTmpFld GSAdaptivHT GSGUIStyle GSLineSelect GSBinaryUnits "
        "GSForceMUnits GSDateTimeFmt BKBeforeSave BKBeforeCopy BKUseSequence BKUseFolder BKFolder BKArcEnable "
        "BKUseArcFolder BKArcFolder BKFTPEnable BKUseFTPFolder BKFTPFolder BKDBOEnable BKUseDBOFolder BKDBOFolder "
        "CFNestedArc CFCopyLines CFOverwrite CFDelConfig CFCMConflict PRLandscape PRLeft PRTop PRRight PRBottom "
        "TEEnabled TECurBEOL TETrimWSEOL TEUndoPastSav TEAutoIndent TEAutoHomeKey TEEnableLinks TELinkDblClk "
        "TEFindCurWord TEHLCurLine TEMarkMod TEModCol TETabSize TEMaxColumns TEExtEditor TEExtEditor2 TEFilterEna "
        "TEHideLines TEMatchLFCase TEHideLnStart TEHideTxStart TEHideLnWith TEHideTxWith TEHideLnEnd TEHideTxEnd "
        "TEAndOr1 TEAndOr2 TENotStart TENotWith TENotEnd FFTIndex[0] FFTFiles[0] FFTIndex[1] FFTFiles[1] "
        "FFTIndex[2] FFTFiles[2] FFTIndex[3] FFTFiles[3] FCDifOnly FCGraph FCAutoExpAll FCAutoExpand FCHLFldDif "
        "FCFldFirst FCHScroll FCSelFirstDif FCHoverText FCShowSize FCShowDT FCShowAttr FCIgnTimeDif FCIgnDST "
        "FCAutoClose FCGenLog FCBGFlash FCShowSession TCDifOnly TCSelFirstDif TCHoverText TCDiffDetect TCShowRuler "
        "TCIgnAllBl TCIgnLeadBl TCIgnTrailBl TCIgnCase TCIgnEmptyLn TCIgnLnStart TCIgnLnEnd TCIgnColRange "
        "TCIgnColumns TCIgnLineCom TCIgnLnComPat TCFPEnabled TCFPTime TCSimilarity TCFPIgnCase TCFPEnhance "
        "BCDetailed BCSelFirstDif BCHoverText BCHEXBytes BCOffsetAddr BCShowNoCtrl BCShowNoExt BCShowRuler BCDifOnly "
        "ICDoScale ICDownScale ICShowJPG ICShowTIF ICShowGIF ICShowBMP ICShowICO ICShowWMF ICShowPNG ICLastFrame "
        "ICEqCol ICTolCol ICDifCol ICBgCol ICSyncMove CSAutoClose CSNumDatBuf CSGenLog CSGraph ProxyEnable "
        "ProxyIsSame ProxyHttpServer ProxyHttpPort ProxyHttpUser ProxyHttpPW ProxyFtpServer ProxyFtpPort "
        "ProxyFtpUser ProxyFtpPW ProxyFtpType ZIPCompress ArchiveExt ZIPEncrypt ArchivePW ZIPHidePW ZIPIgnFNCase "
        "ESUsePing ESMaxPings ESPingTimeOut ESMaxRetry ESMinRDelay ESMaxRDelay ESErrorBox ESWarnBox TSLargeFetch "
        "TSShowTimes BCDynBufSize UseSSE42 UseHelpFile")
                                   .split(QLatin1Char(' '));
    // Started with "tweak" so the Tweaks page exists for its keys' controls.
    startedWith({QStringLiteral("tweak")});
    TF_SettingsNew& d = dialog();
    QStringList tableKeys;
    // Each table entry's ';'-separated controls must sit inside the panel of that entry's own
    // page, not merely somewhere in the dialog.
    for (const settings::TKeyDescriptor& k : settings::SettingsKeys()) {
        tableKeys << QLatin1String(k.key);
        for (const QString& name : QLatin1String(k.control).toString().split(QLatin1Char(';')))
            EXPECT_TRUE(d.pagePanels[size_t(k.page)]->findChild<QWidget*>(name)) << k.key << " " << name.toStdString();
        // Number keys must have a range text.
        if (k.kind == settings::kkNumber) {
            EXPECT_TRUE(d.rangeTextOf(k).contains(QStringLiteral("(Range: "))) << k.key;
        }
    }
    // A duplicate key would make the set smaller than the list.
    EXPECT_EQ(tableKeys.size(), QSet<QString>(tableKeys.begin(), tableKeys.end()).size());
    QStringList missing, extra;
    // Checks both directions; failures list the missing or extra keys.
    for (const QString& key : pageKeys)
        if (!tableKeys.contains(key)) missing << key;
    for (const QString& key : tableKeys)
        if (!pageKeys.contains(key)) extra << key;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    EXPECT_TRUE(extra.isEmpty()) << extra.join(' ').toStdString();
}

// A picture of every page in the flat and the classic look, opened from
// the main window as the user does; the grabs are for looking at.
TEST_F(SettingsDialogTest, EveryPageInBothLooksIsGrabbed) {
    // The pictures must be in place before the window is made, since only windows made afterwards
    // show them.
    withPictures();
    startedWith({QStringLiteral("tweak")});
    // The main window is made once and reused for both looks.
    ui::TF_Main& w = makeWindow();
    // Flat style 1 with colour set 10 goes first, then classic style 0 with set 2.
    for (const int style : {1, 0}) {
        config::AppSettings().GSGUIStyle = style;
        config::AppSettings().COSetIdx = style ? 10 : 2;
        // Icons and colours are reloaded for the new style before the settings are opened.
        w.loadIconSets();
        w.applyColorScheme();
        // Opens the settings through the main window's button handler, as the user does, then
        // picks the dialog up through F_SettingsNew.
        w.BB_SETINGSClick(nullptr);
        TF_SettingsNew* d = settings::F_SettingsNew();
        ASSERT_NE(d, nullptr);
        Watch(d);
        // Waits until the window is shown on screen so the grabs have content.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        // Every page, the Tweaks page included, is grabbed.
        for (int page = 0; page < settings::kSettingsPages; ++page) {
            d->SelectPage(page, 0);
            // Names look like "Settings.Flat.Page07": the look, then the page number padded to two
            // digits.
            const QString name = QStringLiteral("Settings.%1.Page%2")
                                     .arg(style ? QStringLiteral("Flat") : QStringLiteral("Classic"))
                                     .arg(page, 2, 10, QLatin1Char('0'));
            // An empty grab result fails the check, naming the page.
            EXPECT_FALSE(tandex::testing::GrabToPng(d, name).isEmpty()) << page;
        }
        // Cancels the dialog and runs deferred deletions so it is gone before the next look opens
        // a dialog.
        d->fbCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
