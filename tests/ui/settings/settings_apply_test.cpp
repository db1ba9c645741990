// "Ok" and "Apply" of the settings dialog: every control back into its key
// and the settings file, the range and pattern checks that end the run,
// the archive list and folders, and the questions that can stop it.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>

#include "access/ini_file_adapter.h"
#include "config/app_settings.h"
#include "config/ini_file_access.h"
#include "config/list_fields.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/settings_file.h"
#include "config/sys_helpers.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/settings/answering_sink.h"
#include "tests/ui/settings/settings_dialog_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/settings/settings_apply.h"
#include "ui/settings/settings_keys.h"

namespace config = tandex::config;
namespace settings = tandex::settings;
using settings::TF_SettingsNew;
using tandex::testing::PressFlatButton;

namespace {

// SetUp installs the INI adapter as the file access and records the SSE4.2 switch. TearDown undoes
// both and clears the help-file switch, which the dialog writes as soon as its box is clicked. The
// base fixture is set up first and torn down last.
class SettingsApplyTest : public tandex::testing::SettingsDialogFixture {
protected:
    void SetUp() override {
        SettingsDialogFixture::SetUp();
        config::SetIniFileAccess(&files_);
        sse42_ = config::UseSSE42();
    }
    void TearDown() override {
        config::SetIniFileAccess(nullptr);
        config::UseSSE42() = sse42_;
        settings::UseHelpFile() = 0;
        SettingsDialogFixture::TearDown();
    }
    // The settings file as SaveSettings writes it, one line per entry.
    QStringList savedLines() {
        config::SaveSettings();
        QFile f(config::PrgDir().GetIniPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    }
    // Returns the text after "key=" on the first matching line. An absent key yields "<missing>",
    // so it can never equal an expected empty value.
    static QString savedValue(const QStringList& lines, const QString& key) {
        for (const QString& line : lines)
            if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
        return QStringLiteral("<missing>");
    }
    // A failed ASSERT here stops only this helper; the test that called it carries on.
    static void setText(TF_SettingsNew& d, const char* field, const QString& text) {
        auto* edit = d.control<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }
    QString folder(const QString& relative) const { return tmp_.filePath(relative); }

    tandex::access::TIniFileAdapter files_;
    quint8 sse42_ = 0;
};

// A valid value of a number field other than its key's: the range's lower
// bound, or the one above it.
int otherNumber(TF_SettingsNew& d, const settings::TKeyDescriptor& k) {
    const QString range = d.rangeTextOf(k);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(Range: *(\\d+)")).match(range);
    const int lower = m.captured(1).toInt();
    return settings::KeyInt(k, config::AppSettings()) == lower ? lower + 1 : lower;
}

TEST_F(SettingsApplyTest, OkWithoutChangesKeepsTheFileButForThePlaceAndPage) {
    // Both lists come from SaveSettings, so only what Ok changed can differ. The dialog is moved
    // and turned to page 9 first, and just three keys may change, with the page key reading 9.
    config::LoadSettings();
    const QStringList before = savedLines();
    TF_SettingsNew& d = dialog();
    d.move(77, 66);
    d.SelectPage(9, 0);
    PressFlatButton(&d, "fbOk");
    EXPECT_TRUE(sink_.messages().empty());
    const QStringList after = savedLines();
    QStringList changed;
    // QStringList::value gives an empty string past the end, so lines present in only one list
    // still count. Each changed line is named by its text before "=".
    for (qsizetype i = 0; i < qMax(before.size(), after.size()); ++i)
        if (before.value(i) != after.value(i)) changed << after.value(i).section(QLatin1Char('='), 0, 0);
    changed.sort();
    EXPECT_EQ(changed, (QStringList{QStringLiteral("SFL"), QStringLiteral("SFT"), QStringLiteral("SUSettingPage")}));
    EXPECT_EQ(savedValue(after, QStringLiteral("SUSettingPage")), QStringLiteral("9"));
}

// Every key not stored at once is moved off its value through its control. After Apply, each key
// must hold what its control stands for.
TEST_F(SettingsApplyTest, ApplyStoresEveryControlWithItsConversion) {
    config::LoadSettings();
    auto& s = config::AppSettings();
    const config::TAppSettings before = s;
    TF_SettingsNew& d = dialog();

    // Every control off its value; expected holds the key's value the
    // control now stands for.
    std::map<std::string, QString> expected;
    for (const settings::TKeyDescriptor& k : settings::SettingsKeys()) {
        // Keys marked fuAtOnce are written when their control is clicked, not by Apply, so they
        // are left out both here and in the check after Apply.
        if (k.followUp & settings::fuAtOnce) continue;
        const QString name = QLatin1String(k.control);
        QString value;
        switch (k.kind) {
            case settings::kkCheck: {
                auto* box = d.control<QCheckBox>(k.control);
                box->setChecked(!box->isChecked());
                // The box is toggled, and inverted keys store the opposite. For example, an
                // inverted key whose box is now checked expects 0.
                value = QString::number(box->isChecked() != k.inverted ? 1 : 0);
                break;
            }
            case settings::kkRadio: {
                // Control names and values are both ';'-joined and paired by position. The button
                // after the checked one is clicked, wrapping to the first, and its value is
                // expected. If none is checked, on ends at the count and next becomes 1 % count.
                const QStringList buttons = name.split(u';');
                const QStringList values = QString::fromLatin1(k.values).split(u';');
                qsizetype on = 0;
                while (on < buttons.size() && !d.control<QRadioButton>(buttons[on].toLatin1())->isChecked()) ++on;
                const qsizetype next = (on + 1) % buttons.size();
                d.control<QRadioButton>(buttons[next].toLatin1())->click();
                value = values[next];
                break;
            }
            case settings::kkItemIndex: {
                auto* box = d.control<QComboBox>(k.control);
                box->setCurrentIndex((box->currentIndex() + 1) % box->count());
                value = QString::number(box->currentIndex());
                break;
            }
            case settings::kkNumber:
                value = QString::number(otherNumber(d, k));
                setText(d, k.control, value);
                break;
            case settings::kkText:
                value = settings::KeyText(k, s) + QStringLiteral("q");
                setText(d, k.control, value);
                break;
            case settings::kkPassword:
                // The key holds scrambled text and the field shows it plain, so the expected value
                // is the plain text with "q" appended.
                value = config::UnscrambleText(settings::KeyText(k, s)) + QStringLiteral("q");
                setText(d, k.control, value);
                break;
            case settings::kkColor: {
                auto* panel = d.control<QWidget>(k.control);
                // XOR with a non-zero mask always gives a colour other than the current one. The
                // panel takes it through its "Color" property.
                value = QString::number(settings::KeyInt(k, s) ^ 0x102030);
                panel->setProperty("Color", value.toUInt());
                break;
            }
            case settings::kkLabelTag: {
                auto* label = d.control<QLabel>(k.control);
                // A right click near the label's left edge changes its "Tag" property. The
                // expected value is whatever tag the click left.
                QTest::mouseClick(label, Qt::RightButton, {}, QPoint(4, label->height() / 2));
                value = QString::number(label->property("Tag").toInt());
                break;
            }
        }
        expected[k.key] = value;
    }
    // Values whose storing converts them, and fields that must stay valid.
    setText(d, "E_TCIgnColumns", QStringLiteral("3;7-9"));
    expected["TCIgnColumns"] = QStringLiteral("3;7-9");
    setText(d, "E_ArchiveExt", QStringLiteral("*.Q"));
    expected["ArchiveExt"] = QStringLiteral("*.q;");
    const struct {
        const char *field, *key;
    } backups[] = {{"E_BKFolder", "BKFolder"},
                   {"E_BKArcFolder", "BKArcFolder"},
                   {"E_BKFTPFolder", "BKFTPFolder"},
                   {"E_BKDBOFolder", "BKDBOFolder"}};
    for (const auto& b : backups) {
        setText(d, b.field, folder(QLatin1String(b.key)));
        expected[b.key] = folder(QLatin1String(b.key)) + QLatin1Char('/');
    }
    setText(d, "E_GSTempPath", folder(QStringLiteral("temp")));
    expected["GSTempPath"] = folder(QStringLiteral("temp"));

    PressFlatButton(&d, "fbApply");
    // The streamed message reads the first entry only when the assertion fails, which is when the
    // list is not empty. Apply, unlike Ok, leaves the dialog shown.
    ASSERT_TRUE(sink_.messages().empty()) << sink_.messages()[0].text.toStdString();
    EXPECT_TRUE(d.isVisible());
    for (const settings::TKeyDescriptor& k : settings::SettingsKeys()) {
        if (k.followUp & settings::fuAtOnce) continue;
        QString stored = settings::KeyText(k, s);
        if (k.kind == settings::kkPassword) {
            // Password keys must differ in storage from the typed text, then match once
            // unscrambled.
            EXPECT_NE(stored, expected[k.key]) << k.key;  // not in the clear
            stored = config::UnscrambleText(stored);
        }
        EXPECT_EQ(stored, expected[k.key]) << k.key;
    }
    // Flat was on: the classic look comes with its colour set.
    EXPECT_EQ(s.GSGUIStyle, 0);
    EXPECT_EQ(s.COSetIdx, 2);
    // The field is rewritten with the converted list.
    EXPECT_EQ(d.control<QLineEdit>("E_ArchiveExt")->text(), QStringLiteral("*.q;"));
    // Apply creates each backup folder it stores.
    for (const auto& b : backups) EXPECT_TRUE(QDir(expected[b.key]).exists()) << b.key;

    const QStringList file = savedLines();
    // The file check covers several kinds: a toggled check box against its value before the dialog
    // opened, a radio value, the password still scrambled on disk, and an indexed key.
    EXPECT_EQ(savedValue(file, QStringLiteral("BCShowNoCtrl")), QString::number(before.BCShowNoCtrl ? 0 : 1));
    EXPECT_EQ(savedValue(file, QStringLiteral("ProxyFtpType")), expected["ProxyFtpType"]);
    EXPECT_EQ(config::UnscrambleText(savedValue(file, QStringLiteral("ArchivePW"))), expected["ArchivePW"]);
    EXPECT_EQ(savedValue(file, QStringLiteral("FFTFiles[0]")), expected["FFTFiles[0]"]);
    EXPECT_EQ(savedValue(file, QStringLiteral("ZIPCompress")), expected["ZIPCompress"]);
}

TEST_F(SettingsApplyTest, AnyOtherGuiStyleIsStoredAsFlatWithTheFlatColours) {
    auto& s = config::AppSettings();
    // Style 5 matches no style button, so the dialog opens with the plain one checked. Apply then
    // stores style 1 and replaces colour set 3 with 10.
    s.GSGUIStyle = 5;
    s.COSetIdx = 3;
    TF_SettingsNew& d = dialog();
    EXPECT_TRUE(d.control<QRadioButton>("RB_GSGUIStylePlain")->isChecked());
    PressFlatButton(&d, "fbApply");
    EXPECT_EQ(s.GSGUIStyle, 1);
    EXPECT_EQ(s.COSetIdx, 10);
}

TEST_F(SettingsApplyTest, PlugInMarksAndDisableAllWaitForApplyAndAtOnceBoxesIgnoreCancel) {
    auto& s = config::AppSettings();
    const QString before = config::GetListField(s.PIConfig[0], 7);
    const QString toggled = before == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    const QString second = s.PIConfig[1];
    // Cancel runs first, then Ok. The plug-in mark and "disable all" change only on Ok. The SSE4.2
    // box, written on click, stays flipped after Cancel, and the second click under Ok flips it
    // back to its value from SetUp.
    for (const bool apply : {false, true}) {
        TF_SettingsNew& d = *settings::OpenSettingsDialog(nullptr);
        // Field 7 of the first plug-in's list is set to the opposite of its value. before still
        // holds the start value on the second pass, because Cancel stored nothing.
        d.LB_PIList->item(0)->setCheckState(toggled == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        d.cbPIDisableAll->setChecked(true);
        d.control<QCheckBox>("CB_UseHelpFile")->click();
        const bool sse42 = d.cbUseSSE42->isEnabled();
        if (sse42) d.cbUseSSE42->click();
        PressFlatButton(&d, apply ? "fbOk" : "fbCancel");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(settings::F_SettingsNew(), nullptr);
        EXPECT_EQ(config::GetListField(s.PIConfig[0], 7), apply ? toggled : before) << apply;
        // The second plug-in's entry must stay untouched either way.
        EXPECT_EQ(s.PIConfig[1], second);
        EXPECT_EQ(s.PIDisableAll, apply);
        // Written by the click, whatever ends the dialog; it opens unchecked.
        EXPECT_EQ(settings::UseHelpFile(), 1);
        if (sse42) {
            EXPECT_EQ(config::UseSSE42() != 0, apply ? sse42_ != 0 : sse42_ == 0);
        }
    }
}

// Each case starts from defaults with an empty sink and a fresh dialog on page 4. Ok must end with
// exactly one warning whose caption and text match, while the dialog stays open and enabled on
// page 4. The ignore-case change must not be stored in any case.
TEST_F(SettingsApplyTest, RefusedValuesEndTheRunWithTheirMessage) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> fields;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {{{"E_GSTNBarWidth", "50"}},
         "Invalid value on Tab: \"General\"",
         "Invalid value (50) in field:\r\"Thumbnail bar width\" \r\rThe valid range is: 10 .. 43"},
        {{{"E_GSTNBarWidth", "ab"}},
         "Invalid value on Tab: \"General\"",
         "Invalid value (ab) in field:\r\"Thumbnail bar width\" \r\rThe valid range is: 10 .. 43"},
        {{{"E_ESMaxPingRetry", "7"}, {"E_MaxRetry", "9"}, {"E_MinRDelay", "100"}, {"E_MaxRDelay", "50"}},
         "Invalid value on Tab: Error handling",
         "The maximal random delay cannot be less\rthan the minimum random delay!"},
        {{{"E_TCIgnLnComPat", "a b c d e f g h i"}},
         "Invalid value on Tab: Text Compare",
         "Too many inline comments specified!\rMaximal 8 patterns are possible!"},
        {{{"E_TCIgnColumns", "2;x"}},
         "Invalid value on Tab: Text Compare",
         "Invalid value (2;x) in field:\r\"Ignore column ranges:\r\rUse only semicolon separated numbers or ranges "
         "(e.g. 2;5;10-17"},
    };
    auto& s = config::AppSettings();
    for (const Case& c : cases) {
        s.SetDefaults(config::PrgDir().GetWritableRoot());
        sink_.clear();
        TF_SettingsNew& d = *settings::OpenSettingsDialog(nullptr);
        d.SelectPage(4, 0);
        for (const auto& [field, text] : c.fields) setText(d, field, QLatin1String(text));
        // The column list is checked after the ignored line pairs: those
        // pass and are kept, what follows the check is not stored.
        d.control<QLineEdit>("E_TCIgnLnStart")->setText(QStringLiteral("2"));
        d.control<QCheckBox>("CB_IgnoreCase")->setChecked(true);
        PressFlatButton(&d, "fbOk");
        ASSERT_EQ(sink_.messages().size(), 1u) << c.text;
        EXPECT_EQ(sink_.messages()[0].caption, QLatin1String(c.caption));
        EXPECT_EQ(sink_.messages()[0].text, QLatin1String(c.text));
        EXPECT_EQ(sink_.messages()[0].kind, config::MsgKind::Warning);
        EXPECT_EQ(settings::F_SettingsNew(), &d) << c.text;  // still open, on its page
        EXPECT_TRUE(d.isEnabled());
        EXPECT_EQ(d.SelectedPage(), 4);
        EXPECT_FALSE(s.TCIgnCase) << c.text;
        EXPECT_EQ(s.GSTNBarWidth, config::TAppSettings().GSTNBarWidth);
        // In the delay case, the retry counts typed with it are checked before the delays and
        // therefore stored as 7 and 9. The delays themselves keep their defaults.
        const bool delays = QByteArray(c.text).startsWith("The maximal");
        EXPECT_EQ(s.ESMaxPings, delays ? 7 : config::TAppSettings().ESMaxPings);
        EXPECT_EQ(s.ESMaxRetry, delays ? 9 : config::TAppSettings().ESMaxRetry);
        EXPECT_EQ(s.ESMinRDelay, config::TAppSettings().ESMinRDelay);
        EXPECT_EQ(s.ESMaxRDelay, config::TAppSettings().ESMaxRDelay);
        // The ignored line start is stored as 2 only when the column list is what fails.
        EXPECT_EQ(s.TCIgnLnStart, QByteArray(c.text).startsWith("Invalid value (2;x)") ? 2 : 0);
        // Cancelling and running the queued deletions closes this dialog before the next case
        // opens a new one.
        d.fbCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SettingsApplyTest, ArchiveListDropsTheBuiltInEntriesWhole) {
    const struct {
        const char *typed, *stored;
    } cases[] = {
        {"*.ZIP; *.abc", "*.abc;"},
        {"x*.zip;*.7z", "x*.zip;*.7z;"},
        {"*.zip;*.tgz;", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        TF_SettingsNew& d = dialog();
        setText(d, "E_ArchiveExt", QLatin1String(c.typed));
        PressFlatButton(&d, "fbApply");
        EXPECT_EQ(config::AppSettings().ArchiveExt, QLatin1String(c.stored)) << c.typed;
        // The field is rewritten with the stored list too.
        EXPECT_EQ(d.control<QLineEdit>("E_ArchiveExt")->text(), QLatin1String(c.stored)) << c.typed;
    }
}

TEST_F(SettingsApplyTest, FoldersAreKeptWholeAndABackupFolderThatCannotBeMadeFallsBackToTheWritableRoot) {
    // Segments of 40 'ä' are added until the path is at least 300 characters. It must be stored
    // unchanged and created.
    QString temp = folder(QStringLiteral("t"));
    while (temp.size() < 300) temp += QLatin1Char('/') + QString(40, QChar(u'\u00e4'));
    // "plain" is made a file, so "plain/below" cannot be created. The backup folder then falls
    // back to the writable root.
    QFile(folder(QStringLiteral("plain"))).open(QIODevice::WriteOnly);
    TF_SettingsNew& d = dialog();
    setText(d, "E_GSTempPath", temp);
    d.control<QCheckBox>("CB_BKUseFolder")->setChecked(true);
    setText(d, "E_BKFolder", folder(QStringLiteral("plain/below")));
    PressFlatButton(&d, "fbApply");
    const auto& s = config::AppSettings();
    EXPECT_EQ(s.GSTempPath, temp);
    EXPECT_TRUE(QDir(temp).exists());
    EXPECT_EQ(s.BKFolder, config::PrgDir().GetWritableRoot());
}

TEST_F(SettingsApplyTest, CancelInTheUnsavedPlugInOrProfileQuestionEndsTheRun) {
    tandex::testing::AnsweringSink answers;
    config::setMessageSink(&answers);
    // Typing into the name field on each page leaves an unsaved plug-in or profile. Ok then asks
    // exactly one question, and the sink answers it with Cancel.
    for (const auto& [field, page] : {std::pair{"E_PIName", 19}, std::pair{"E_FTPProfileName", 13}}) {
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
        answers.asked.clear();
        answers.answers = {config::mrCancel};
        TF_SettingsNew& d = *settings::OpenSettingsDialog(nullptr);
        setText(d, "E_GSTNBarWidth", QStringLiteral("20"));
        d.control<QCheckBox>("CB_IgnoreCase")->setChecked(true);
        d.SelectPage(page, 0);
        QTest::keyClicks(d.control<QLineEdit>(field), QStringLiteral("edited"));
        PressFlatButton(&d, "fbOk");
        ASSERT_EQ(answers.asked.size(), 1u) << field;
        EXPECT_EQ(settings::F_SettingsNew(), &d) << field;
        // The width typed on another page is already stored when the question stops the run, but
        // the ignore-case change is not.
        EXPECT_EQ(config::AppSettings().GSTNBarWidth, 20) << field;
        EXPECT_FALSE(config::AppSettings().TCIgnCase) << field;
        d.fbCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The fixture's sink is put back for the checks that follow.
    config::setMessageSink(&sink_);
}

TEST_F(SettingsApplyTest, APendingCloudLoginDisablesOk) {
    TF_SettingsNew& d = dialog();
    EXPECT_TRUE(d.fbOk->Enabled());
    // Status 2 disables only Ok, with Apply left on; status 0 enables Ok again.
    d.setCloudStatus(2);
    EXPECT_FALSE(d.fbOk->Enabled());
    EXPECT_TRUE(d.fbApply->Enabled());
    d.setCloudStatus(0);
    EXPECT_TRUE(d.fbOk->Enabled());
}

}  // namespace
