/*
 * Checks TAppSettings: the values a default-constructed object holds, and the default session
 * record and converter entries. It also checks the folders that SetDefaults and the root-taking
 * constructor place under a root, and the global accessor once a TPrgDir is installed. The
 * accessor test installs its TPrgDir with SetPrgDir and removes it with SetPrgDir(nullptr) at the
 * end, so no later test sees it.
 */
#include "config/app_settings.h"
#include "config/prg_dir.h"

#include <gtest/gtest.h>

#include <utility>
#include <QTemporaryDir>

using namespace tandex::config;

TEST(AppSettings, MissingFileDefaultsSelectFlatStyleAndFlatBlue) {
    TAppSettings s;
    EXPECT_EQ(s.GSGUIStyle, 1);
    EXPECT_EQ(s.COSetIdx, 10);
    EXPECT_EQ(s.GSTNBarWidth, 21);
    EXPECT_EQ(s.TEMaxColumns, 1024);
    EXPECT_FALSE(s.TCIgnCase);
    EXPECT_TRUE(s.TCIgnAllBl);
    EXPECT_EQ(s.TCIgnLnComPat, QStringLiteral("//"));
    EXPECT_EQ(s.ICBgCol, 15790320);
    EXPECT_EQ(s.SFT, -1);
    EXPECT_EQ(s.AFFont.Size, 9);
    EXPECT_EQ(s.APFont.Size, 8);
    EXPECT_EQ(s.COSetName[5], QStringLiteral("-"));
    EXPECT_EQ(s.COSetName[9], QStringLiteral("-"));
    // Empty means $VISUAL, $EDITOR or xdg-open, never a Windows program.
    EXPECT_TRUE(s.TEExtEditor.isEmpty());
}

TEST(AppSettings, OptionsOnlySessionStartsWithTheDefaultRecord) {
    TAppSettings s;
    // Fields are separated by character 30. The template has 16 separators, and the twenty "0|"
    // pairs add 20 more, so 36 separators give 37 fields.
    QString expected = QStringLiteral("X->||||||1|0|1||0|0|0|0|0|3|") +
                       QStringLiteral("0|").repeated(20) + QStringLiteral("X");
    expected.replace(u'|', QChar(30));
    EXPECT_EQ(s.FCSessData[20], expected);
    EXPECT_EQ(s.FCSessData[20].split(QChar(30)).size(), 37);
    EXPECT_TRUE(s.FCSessions[20].isEmpty());
    // Only slot 20 holds a record; its session name and the slot before it start empty.
    EXPECT_TRUE(s.FCSessData[19].isEmpty());
}

TEST(AppSettings, BuiltInConvertersNameDebianProgramsAndStartDisabled) {
    TAppSettings s;
    const char* programs[] = {"pdftotext", "catdoc",     "catppt", "xls2csv",
                              "objdump",   "xmlstarlet", "tidy"};
    // Each entry is split on semicolons: field 3 names the program and field 7 is 0, so none
    // starts enabled, and none names a .exe.
    for (int i = 0; i < kBuiltInConverters; ++i) {
        const QStringList fields = s.PIConfig[i].split(u';');
        ASSERT_GE(fields.size(), 8) << i;
        EXPECT_EQ(fields[3], QLatin1String(programs[i])) << i;
        EXPECT_EQ(fields[7], QStringLiteral("0")) << i;
        EXPECT_FALSE(s.PIConfig[i].contains(QStringLiteral(".exe;"))) << i;
    }
    // Slot 7, just past the seven listed converters, is empty.
    EXPECT_TRUE(s.PIConfig[7].isEmpty());
}

TEST(AppSettings, FoldersLieUnderTheWritableRoot) {
    TAppSettings s;
    // TCIgnCase is set first so the test shows SetDefaults puts it back to false.
    s.TCIgnCase = true;
    // The root ends with a slash, and folder names are appended to it directly.
    s.SetDefaults(QStringLiteral("/home/u/.config/tandex/"));
    EXPECT_FALSE(s.TCIgnCase);
    EXPECT_EQ(s.GSTempPath, QStringLiteral("/home/u/.config/tandex/TDX_Temp"));
    EXPECT_EQ(s.BKFolder, QStringLiteral("/home/u/.config/tandex/TDX_Backups"));
    EXPECT_EQ(s.BKDBOFolder, QStringLiteral("/home/u/.config/tandex/TDX_DBOBackups"));
    // Made under a root, the defaults are those SetDefaults puts back.
    const TAppSettings made(QStringLiteral("/home/u/.config/tandex/"));
    // Each pair is a pointer to a folder member and the folder name expected under the root. The
    // constructed object must equal both the reset object and the root plus that name.
    for (const auto& [field, text] : {std::pair{&TAppSettings::GSTempPath, "TDX_Temp"},
                                      {&TAppSettings::BKFolder, "TDX_Backups"},
                                      {&TAppSettings::BKFTPFolder, "TDX_FTPBackups"},
                                      {&TAppSettings::BKArcFolder, "TDX_ArcBackups"},
                                      {&TAppSettings::BKDBOFolder, "TDX_DBOBackups"}}) {
        EXPECT_EQ(made.*field, s.*field) << text;
        EXPECT_EQ(made.*field, QStringLiteral("/home/u/.config/tandex/") + QLatin1String(text));
    }
    EXPECT_FALSE(made.TCIgnCase);
    EXPECT_EQ(made.FCSessData, s.FCSessData);
    EXPECT_EQ(made.ColorSets, s.ColorSets);
}

TEST(AppSettings, AccessorPlacesFoldersUnderInstalledPrgDir) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TPrgDirSources src;
    src.executablePath = tmp.path() + QStringLiteral("/bin/tandex");
    src.configHome = tmp.path() + QStringLiteral("/cfg");
    // With the executable under bin and the config home at cfg, the settings root becomes
    // cfg/tandex.
    SetPrgDir(std::make_unique<TPrgDir>(src));
    EXPECT_EQ(AppSettings().GSTempPath, tmp.path() + QStringLiteral("/cfg/tandex/TDX_Temp"));
    // The backups folder, unlike the settings folders, ends with a slash.
    EXPECT_EQ(AppBackupsFolder(), tmp.path() + QStringLiteral("/cfg/tandex/TDX_AppBackups/"));
    EXPECT_EQ(CurrentVersion(), GetProgramVersion());
    // AppSettings returns the same object each call, so a change made through one call is seen by
    // the next.
    AppSettings().TCIgnCase = true;
    EXPECT_TRUE(AppSettings().TCIgnCase);
    SetPrgDir(nullptr);
}
