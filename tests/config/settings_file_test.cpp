/*
 * Drives the settings file through a program's start and exit: load, then the find dialog's
 * section, then save. The IniFixture supplies the writable root, iniPath and the program log.
 * writeIni puts hand-written text into the file, loadAll loads it, SaveSettings writes everything
 * back, and savedLines or readBytes inspect the result. AppSettings and FindReplaceSettings are
 * process-wide, so tests that load more than once reset both first. The cases cover default
 * output, user colour sets, bounds applied on load, the encodings an editor may leave, the
 * command-line bookkeeping, file permissions, failed saves that keep the old file, and backups.
 */
#include "config/settings_file.h"

#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "ini_fixture.h"
#include "settings_file_fuzz_check.h"

#include <sys/stat.h>
#include <QDir>
#include <QFileInfo>
#include <functional>

using namespace tandex::config;
using tandex::testing::FileSizeLimit;
using tandex::testing::IniFixture;
using tandex::testing::readBytes;
using tandex::testing::savedLines;
using tandex::testing::writeBytes;

namespace {

// Counts section headers, meaning lines that start with '['.
int sectionCount(const QStringList& lines) {
    int n = 0;
    for (const QString& line : lines)
        if (line.startsWith(u'[')) ++n;
    return n;
}

// Counts lines that start with a prefix. It is used with "Find" and "Replace" to check that every
// save writes exactly 20 history keys of each kind.
int keyCount(const QStringList& lines, const QString& prefix) {
    int n = 0;
    for (const QString& line : lines)
        if (line.startsWith(prefix)) ++n;
    return n;
}

// Returns only the permission bits, masking off the file-type bits with 07777. If stat fails, st
// stays zeroed and the result is 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class SettingsFile : public IniFixture {
protected:
    // Start and exit of the program: load, the find dialog takes its
    // section, save.
    void loadAll() {
        LoadSettings();
        LoadFindReplaceSettings();
    }
    // Tests write LF text, and the file gets CRLF line ends, which is the form the program saves
    // in.
    void writeIni(const QString& text) {
        QByteArray data = text.toUtf8();
        data.replace("\n", "\r\n");
        writeBytes(iniPath, data);
    }
    // Fills the user slots kFirstUserSet..kLastUserSet with the names User<i> and the built-in
    // colour sets in order, so each user set gets its own named section on save.
    void useFiveUserSets() {
        for (int i = kFirstUserSet; i <= kLastUserSet; ++i) {
            AppSettings().COSetName[size_t(i)] = QStringLiteral("User%1").arg(i);
            AppSettings().ColorSets[size_t(i)] = BuiltInColorSet(i - kFirstUserSet);
        }
    }
};

// With no file, the load keeps the defaults and creates the AppBackups folder. The save starts
// with a UTF-8 byte order mark and the [Tandex] section, writes 689 lines in nine sections, and
// ends with the last replace-history key.
TEST_F(SettingsFile, WithoutAFileTheSaveWritesTheDefaultsInNineSections) {
    loadAll();
    EXPECT_EQ(AppSettings().GSGUIStyle, 1);
    EXPECT_EQ(AppSettings().COSetIdx, 10);
    EXPECT_TRUE(QFileInfo(AppBackupsFolder()).isDir());
    SaveSettings();
    EXPECT_TRUE(readBytes(iniPath).startsWith("\xEF\xBB\xBF[Tandex]\r\nAFH=700\r\n"));
    const QStringList lines = savedLines(iniPath);
    EXPECT_EQ(lines.size(), 689);
    EXPECT_EQ(sectionCount(lines), 9);
    EXPECT_TRUE(lines.contains("GSGUIStyle=1"));
    EXPECT_TRUE(lines.contains("COSetIdx=10"));
    EXPECT_TRUE(lines.contains("GSTempPath=" + root + "TDX_Temp"));
    EXPECT_EQ(lines.last(), "Replace19=");
    // It holds scrambled passwords and tokens: the owner's alone.
    EXPECT_EQ(modeOf(iniPath), mode_t(0600));
}

// Five user sets add 894 - 689 = 205 lines, which is 5 × 41: five [ColorSet:<name>] sections of
// one header and 40 colour keys each. They are placed right after the [ColorSets] keys and before
// [Dialog].
TEST_F(SettingsFile, FiveUserSetsAddTheirSectionsBehindColorSets) {
    loadAll();
    useFiveUserSets();
    SaveSettings();
    const QStringList lines = savedLines(iniPath);
    EXPECT_EQ(lines.size(), 894);
    EXPECT_EQ(sectionCount(lines), 14);
    const qsizetype sets = lines.indexOf("[ColorSets]");
    ASSERT_GE(sets, 0);
    // The user set names stand before COSetIdx within [ColorSets].
    EXPECT_EQ(lines.mid(sets + 1, 6),
              QStringList({"COSetName5=User5", "COSetName6=User6", "COSetName7=User7",
                           "COSetName8=User8", "COSetName9=User9", "COSetIdx=10"}));
    EXPECT_EQ(lines[sets + 7], "[ColorSet:User5]");
    EXPECT_EQ(lines[sets + 8], "TextColL=16711680");  // 0,0,255 of "Dull Silver"
    // [ColorSets] plus six keys puts the first user section at sets + 7, and five sections of 41
    // lines follow before [Dialog].
    EXPECT_EQ(lines.indexOf("[Dialog]"), sets + 7 + 5 * 41);

    // The next start reads them back.
    AppSettings().SetDefaults(root);
    // The defaults were restored just before this load, so the names and colours that come back
    // can only come from the file.
    loadAll();
    for (int i = kFirstUserSet; i <= kLastUserSet; ++i) {
        EXPECT_EQ(AppSettings().COSetName[size_t(i)], QStringLiteral("User%1").arg(i));
        EXPECT_EQ(AppSettings().ColorSets[size_t(i)], BuiltInColorSet(i - kFirstUserSet)) << i;
    }
}

// Each case starts from the defaults, loads its text, checks the values, saves, then checks which
// lines the save writes and which it drops. Unknown keys, lower-case keys and comments are among
// the dropped lines.
TEST_F(SettingsFile, LoadAppliesItsBoundsAndSpecialCases) {
    const QString current = GetProgramVersion();
    struct Case {
        const char* what;
        QString ini;
        std::function<void(const TAppSettings&)> check;
        QStringList saved;     // lines the save writes
        QStringList notSaved;  // lines it does not write
    } cases[] = {
        {"bar width below",
         "[Tandex]\nGSTNBarWidth=5\n",
         [](auto& s) { EXPECT_EQ(s.GSTNBarWidth, 10); },
         {"GSTNBarWidth=10"},
         {}},
        {"bar width above",
         "[Tandex]\nGSTNBarWidth=99\n",
         [](auto& s) { EXPECT_EQ(s.GSTNBarWidth, 43); },
         {},
         {}},
        {"columns cut",
         "[Tandex]\nTEMaxColumns=20000\n",
         [](auto& s) { EXPECT_EQ(s.TEMaxColumns, 8192); },
         {"TEMaxColumns=8192"},
         {}},
        {"columns 0 stays",
         "[Tandex]\nTEMaxColumns=0\n",
         [](auto& s) { EXPECT_EQ(s.TEMaxColumns, 0); },
         {"TEMaxColumns=0"},
         {}},
        {"printer window off screen",
         "[Printer]\nAPW=900\nAPL=-900\n",
         [](auto& s) { EXPECT_EQ(s.APL, 0); },
         {"APL=0"},
         {}},
        {"printer window just on screen",
         "[Printer]\nAPL=-890\n",
         [](auto& s) { EXPECT_EQ(s.APL, -890); },
         {"APL=-890"},
         {}},
        {"no style: Flat Blue",
         "[Tandex]\nGSLineNr=0\n[ColorSets]\nCOSetIdx=3\n",
         [](auto& s) {
             // With no GSGUIStyle key in the file, the stored COSetIdx of 3 is replaced by 10 and
             // the style by 1. The next case shows that a stored style keeps the stored index.
             EXPECT_EQ(s.COSetIdx, 10);
             EXPECT_EQ(s.GSGUIStyle, 1);
         },
         {"COSetIdx=10", "GSGUIStyle=1"},
         {}},
        {"style present: the stored set",
         "[Tandex]\nGSGUIStyle=0\n[ColorSets]\nCOSetIdx=3\n",
         [](auto& s) { EXPECT_EQ(s.COSetIdx, 3); },
         {"COSetIdx=3", "GSGUIStyle=0"},
         {}},
        {"same version keeps an edited converter",
         "[Tandex]\nAFIniVersion=" + current + "\nPIConfig[2]=mine\nPIConfig[7]=extra\n",
         [](auto& s) {
             // AFIniVersion equals the running version, so the edited converter line survives both
             // the load and the save.
             EXPECT_EQ(s.PIConfig[2], "mine");
             EXPECT_EQ(s.PIConfig[7], "extra");
         },
         {"PIConfig[2]=mine", "AFIniVersion=" + current},
         {}},
        {"another version brings the built-in one back",
         "[Tandex]\nAFIniVersion=0.9\nPIConfig[2]=mine\nPIConfig[7]=extra\n",
         [](auto& s) {
             // A different AFIniVersion puts the built-in converter back in slot 2, but slot 7
             // keeps its stored value. The version line itself is saved unchanged.
             EXPECT_EQ(s.PIConfig[2], BuiltInConverters()[2]);
             EXPECT_EQ(s.PIConfig[7], "extra");
         },
         {"PIConfig[7]=extra", "AFIniVersion=0.9"},
         {"PIConfig[2]=mine"}},
        {"time stamp not a number",
         "[Tandex]\nFCOlderTS=abc\nFCNewerTS=133485408000000000\n",
         [](auto& s) {
             // A time stamp that is not a number reads as 0, and the save writes that 0.
             EXPECT_EQ(s.FCOlderTS, 0);
             EXPECT_EQ(s.FCNewerTS, 133485408000000000);
         },
         {"FCOlderTS=0", "FCNewerTS=133485408000000000"},
         {}},
        {"unknown and lower-case keys",
         "[Tandex]\nNoSuchKey=1\ngslinenr=0\n; note\n",
         [](auto& s) { EXPECT_TRUE(s.GSLineNr); },
         {"GSLineNr=1"},
         {"NoSuchKey=1", "gslinenr=0", "; note"}},
        {"empty set name",
         "[ColorSets]\nCOSetName6=\n",
         [](auto& s) { EXPECT_EQ(s.COSetName[6], "-"); },
         {"COSetName6=-"},
         {}},
        {"system colour reference",
         "[ColorSets]\nCOSetName5=Mine\n[ColorSet:Mine]\nHeadLnBgCol=-16777201\n",
         [](auto& s) {
             // A negative stored colour is kept as a system colour reference and saved unchanged.
             // Colours missing from the section take the user-set defaults, including further
             // references.
             EXPECT_EQ(s.ColorSets[5][HeadLnBgCol], SysColorRef(scBtnFace));
             // The missing ones take the user-set defaults.
             EXPECT_EQ(s.ColorSets[5][TextColL], 0xFF0000u);
             EXPECT_EQ(s.ColorSets[5][TextBgCol], SystemColor(scWindow));
             EXPECT_EQ(s.ColorSets[5][SelLnCol], SysColorRef(scHighlightText));
         },
         {"HeadLnBgCol=-16777201", "SelLnCol=-16777202"},
         {}},
        {"two user sets of one name share a section",
         "[ColorSets]\nCOSetName5=Same\nCOSetName8=Same\n[ColorSet:Same]\nDiffCol=7\n",
         [](auto& s) {
             // Two slots with one name both read the one shared [ColorSet:Same] section.
             EXPECT_EQ(s.ColorSets[5][DiffCol], 7u);
             EXPECT_EQ(s.ColorSets[8][DiffCol], 7u);
         },
         {"[ColorSet:Same]", "DiffCol=7"},
         {}},
        {"three find texts",
         "[FindReplace]\nFFT=40\nMatchCase=1\nFind0=a\nFind1=\nFind2=b\nFind7=c\nReplace3=r\n",
         [](auto& s) {
             // Empty history entries are dropped and the rest are packed in order: Find0=a,
             // Find2=b and Find7=c become a, b, c. They are saved as Find0..Find2, with
             // Find3..Find19 written empty.
             EXPECT_EQ(s.FFT, 40);
             EXPECT_EQ(FindReplaceSettings().FindHistory, QStringList({"a", "b", "c"}));
             EXPECT_EQ(FindReplaceSettings().ReplaceHistory, QStringList({"r"}));
             EXPECT_TRUE(FindReplaceSettings().MatchCase);
         },
         {"FFT=40", "MatchCase=1", "Find0=a", "Find1=b", "Find2=c",
          "Find3=", "Find19=", "Replace0=r", "Replace19="},
         {"Find7=c"}},
        {"tabs, trailing blanks and long values",
         "[LogView]\nLFSearch=a\tb  \n",
         [](auto& s) { EXPECT_EQ(s.LFSearch, "a\tb  "); },
         {"LFSearch=a\tb  "},
         {}},
    };
    // The saved file must hold all the listed lines and none of the dropped ones. Every case also
    // gets exactly 20 Find and 20 Replace keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppSettings().SetDefaults(root);
        FindReplaceSettings() = TFindReplaceSettings();
        writeIni(c.ini);
        loadAll();
        c.check(AppSettings());
        SaveSettings();
        const QStringList lines = savedLines(iniPath);
        for (const QString& line : c.saved)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        for (const QString& line : c.notSaved)
            EXPECT_FALSE(lines.contains(line)) << line.toStdString();
        EXPECT_EQ(keyCount(lines, "Find"), 20);
        EXPECT_EQ(keyCount(lines, "Replace"), 20);
    }
}

// The font size is stored in points. Loaded at 120 dpi and saved, it still writes 11 and 7. The
// scale goes back to 96 afterwards so that later tests run unscaled.
TEST_F(SettingsFile, FontSizeIsStoredInPointsAtAnyScreenScale) {
    writeIni("[Tandex]\nAFFontName=Mono\nAFFontSize=11\nAFFontStyle=3\n[Printer]\nAPFontSize=7\n");
    InitDpiScale(120);
    loadAll();
    EXPECT_EQ(AppSettings().AFFont.Name, "Mono");
    EXPECT_EQ(AppSettings().AFFont.Size, 11);
    // Style 3 reads as fsBold | fsItalic.
    EXPECT_EQ(AppSettings().AFFont.Style, fsBold | fsItalic);
    SaveSettings();
    InitDpiScale(96);
    const QStringList lines = savedLines(iniPath);
    EXPECT_TRUE(lines.contains("AFFontSize=11"));
    EXPECT_TRUE(lines.contains("APFontSize=7"));
}

// DeleteColorSetSection rewrites the file at once. Seven's section goes and Five's stays, which
// leaves 689 + 41 lines. The COSetName7 line remains until SaveSettings runs again.
TEST_F(SettingsFile, DeletingAUserSetRemovesItsSectionAtOnce) {
    AppSettings().COSetName[5] = "Five";
    AppSettings().COSetName[7] = "Seven";
    SaveSettings();
    ASSERT_TRUE(savedLines(iniPath).contains("[ColorSet:Seven]"));
    DeleteColorSetSection(ColorSetSection(7));
    const QStringList lines = savedLines(iniPath);
    EXPECT_FALSE(lines.contains("[ColorSet:Seven]"));
    EXPECT_TRUE(lines.contains("[ColorSet:Five]"));
    EXPECT_TRUE(lines.contains("COSetName7=Seven"));  // until the next save
    EXPECT_EQ(lines.size(), 689 + 41);
}

// A command line's values hold while the program runs; the file keeps
// the user's where a key still holds the command line's value, and what
// changed otherwise is saved as always.
TEST_F(SettingsFile, ACommandLinesValuesAreSavedAsTheyWereBeforeIt) {
    // These are the stored values, before the command line changes them.
    writeIni("[Tandex]\nTCIgnCase=0\nTCIgnTrailBl=1\nFCContent=0\nFCMaxDepth=3\nAFL=10\n"
             "[Dialog]\nCFL=5\n");
    loadAll();
    TAppSettings& s = AppSettings();
    // The order matters. KeepStoredSettings records the loaded values, the assignments after it
    // stand in for the command line, and MarkCommandLineSettings records what the command line
    // set. On save, keys still holding their command-line value (TCIgnCase, TCIgnTrailBl,
    // FCContent) are written with the stored value. Keys changed again later (FCMaxDepth, CFL), or
    // changed only later (AFL), are written as they now are.
    KeepStoredSettings();
    s.TCIgnCase = true;
    s.TCIgnTrailBl = false;
    s.FCContent = 8;
    s.FCMaxDepth = 4;
    s.CFL = 6;
    MarkCommandLineSettings();
    // The run and the user after it.
    s.FCMaxDepth = 2;
    s.CFL = 7;
    s.AFL = 11;
    SaveSettings();
    // The save changes only the file, and the running values stay as the command line set them.
    EXPECT_TRUE(s.TCIgnCase);
    EXPECT_EQ(s.FCContent, 8);
    const QStringList lines = savedLines(iniPath);
    for (const char* line : {"TCIgnCase=0", "TCIgnTrailBl=1", "FCContent=0", "FCMaxDepth=2", "CFL=7", "AFL=11"})
        EXPECT_TRUE(lines.contains(line)) << line;

    // The next start is a start of its own.
    loadAll();
    // After a fresh load the earlier marks no longer apply, so this change is saved as it stands.
    s.TCIgnCase = true;
    SaveSettings();
    EXPECT_TRUE(savedLines(iniPath).contains("TCIgnCase=1"));
}

// A save over an existing file keeps its 0640 mode, whereas a new file gets 0600, as the first
// test checks.
TEST_F(SettingsFile, AnExistingFileKeepsItsPermissions) {
    writeIni("[Tandex]\nAFH=600\n");
    ::chmod(QFile::encodeName(iniPath).constData(), 0640);
    loadAll();
    SaveSettings();
    EXPECT_TRUE(savedLines(iniPath).contains("AFH=600"));
    EXPECT_EQ(modeOf(iniPath), mode_t(0640));
}

TEST_F(SettingsFile, ASaveFailingMidwayLeavesTheOldFileByteForByte) {
    writeIni("[Tandex]\nAFH=600\nhand-written=1\n");
    const QByteArray old = readBytes(iniPath);
    loadAll();
    // Beyond the writer's buffer, so the disk fills while lines go out.
    AppSettings().LFSearch = QString(200000, u's');
    {
        // The 200000-character value outgrows the writer's buffer, so the size limit is hit
        // partway through writing. Once the limit's scope ends, the same save succeeds in full.
        FileSizeLimit limit(32768);
        SaveSettings();
    }
    EXPECT_EQ(readBytes(iniPath), old);
    // Hidden files are listed too, so any leftover file written beside the settings file, dotted
    // or not, would appear here.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList({"Tandex.ini"}));
    // With room again the same values are written whole.
    SaveSettings();
    EXPECT_TRUE(savedLines(iniPath).contains("LFSearch=" + QString(200000, u's')));
}

// Capping the line store at 300 lines makes the rebuild fail partway through. The file is left
// byte for byte as it was, FI3 and FI4 are logged, and the store's lines are freed.
TEST_F(SettingsFile, ARebuildFailingPartWayKeepsTheOldFileAndLogs) {
    writeIni("[Tandex]\nAFH=600\n");
    const QByteArray old = readBytes(iniPath);
    loadAll();
    IniStore().LineCapacity = 300;
    SaveSettings();
    EXPECT_EQ(readBytes(iniPath), old);
    EXPECT_TRUE(log().contains("FI3")) << log().toStdString();
    EXPECT_TRUE(log().contains("FI4")) << log().toStdString();
    EXPECT_EQ(IniStore().IniLineCount(), 0);
}

// The backup copies the file as it is on disk, including keys the program does not know, into
// AppBackups/<version>/. It frees the line store afterwards.
TEST_F(SettingsFile, BackupCopiesTheFileIntoTheAppBackupsFolder) {
    writeIni("[Tandex]\nAFH=600\nkept=1\n");
    loadAll();
    BackupSettingsFile("1.0.0.0");
    EXPECT_EQ(savedLines(AppBackupsFolder() + "1.0.0.0/Tandex.ini"),
              QStringList({"[Tandex]", "AFH=600", "kept=1"}));
    EXPECT_EQ(IniStore().IniLineCount(), 0);
}

// Once the settings file is gone, a second backup under the same version leaves the earlier copy
// unchanged.
TEST_F(SettingsFile, BackupOfAnUnreadableFileKeepsTheEarlierBackup) {
    writeIni("[Tandex]\nAFH=600\n");
    loadAll();
    BackupSettingsFile("v1");
    const QString copy = AppBackupsFolder() + "v1/Tandex.ini";
    const QByteArray before = readBytes(copy);
    // Removing the file makes the second backup's source unreadable.
    QFile::remove(iniPath);
    BackupSettingsFile("v1");
    EXPECT_EQ(readBytes(copy), before);
}

// A file named "blocker" stands where a folder is needed, so the target folder cannot be made. AD2
// is logged, and nothing besides that file appears in the backups folder.
TEST_F(SettingsFile, BackupIntoAFolderThatCannotBeMadeLogsAD2AndWritesNothing) {
    writeIni("[Tandex]\nAFH=600\n");
    loadAll();
    writeBytes(AppBackupsFolder() + "blocker", "a file, not a folder");
    BackupSettingsFile("blocker/sub");
    EXPECT_TRUE(log().contains("AD2")) << log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(AppBackupsFolder() + "blocker/sub/Tandex.ini"));
    EXPECT_EQ(QDir(AppBackupsFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"blocker"}));
}

// A file occupying TDX_AppBackups makes creating the folder fail during the load. AD1 is logged,
// and the settings are still read.
TEST_F(SettingsFile, AnAppBackupsFolderThatCannotBeMadeLogsAD1AndLoadingGoesOn) {
    writeBytes(root + "TDX_AppBackups", "in the way");
    writeIni("[Tandex]\nAFH=600\n");
    loadAll();
    EXPECT_TRUE(log().contains("AD1")) << log().toStdString();
    EXPECT_EQ(AppSettings().AFH, 600);
}

// Every key off its default, in the encodings a user's editor may leave.
// The save gives back the same keys and values, as UTF-8 with a mark.
TEST_F(SettingsFile, AHandWrittenFileSavesBackTheSameKeysAndValues) {
    // This builds the expected file from a saved one with every value changed. 0 and 1 are
    // swapped, other numbers incremented, and text given a trailing é. COSetIdx is set to 7.
    // AFIniVersion is set to the running version, so the changed converter entries are kept rather
    // than replaced by the built-in ones.
    loadAll();
    useFiveUserSets();
    SaveSettings();
    QStringList expected;
    for (const QString& line : savedLines(iniPath)) {
        // ColorSet section names get the same trailing é as the COSetName values, so each section
        // still matches its set.
        if (line.startsWith(u'[')) {
            expected << (line.startsWith(u"[ColorSet:") ? line.chopped(1) + QString::fromUtf8("é]")
                                                        : line);
            continue;
        }
        // Every line that is not a header has the form key=value.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        bool isNumber = false;
        const qint64 n = value.toLongLong(&isNumber);
        QString changed;
        if (key == u"AFIniVersion")
            changed = GetProgramVersion();
        else if (key == u"COSetIdx")
            changed = QStringLiteral("7");
        else if (value == u"0" || value == u"1")
            changed = value == u"0" ? QStringLiteral("1") : QStringLiteral("0");
        else if (isNumber)
            changed = QString::number(n + 1);
        else
            changed = value + QString::fromUtf8("é");
        expected << key + u'=' + changed;
    }
    // The expected text uses CRLF line ends, as the program saves.
    const QString text = expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The same text is tried as UTF-16 LE with and without a byte order mark, and as Latin-1,
    // where é fits in one byte. Each must load to the same values and save back as the same lines.
    struct Encoding {
        const char* what;
        QByteArray bytes;
    } encodings[] = {
        {"UTF-16 LE with BOM",
         QByteArray("\xFF\xFE") +
             QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
        {"UTF-16 LE", QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
        {"ANSI", text.toLatin1()},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.what);
        writeBytes(iniPath, e.bytes);
        AppSettings().SetDefaults(root);
        FindReplaceSettings() = TFindReplaceSettings();
        loadAll();
        EXPECT_EQ(AppSettings().COSetName[5], QString::fromUtf8("User5é"));
        SaveSettings();
        EXPECT_EQ(savedLines(iniPath), expected);
    }
}

// Replays the kept inputs through the same check as the fuzz target, where an empty string means
// the run passed. Requiring at least one file keeps a missing data folder from passing silently.
TEST(SettingsFileFuzz, KeptInputsLoadAndSaveStably) {
    const QDir data(TANDEX_TEST_DATA);
    const QStringList files = data.entryList({"settings-file-*"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    fuzz::SettingsFileRun run;
    for (const QString& name : files) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(run.run(f.readAll()).toStdString(), "") << name.toStdString();
    }
}

}  // namespace
