/*
 * Checks how TPrgDir resolves the program's folders from a TPrgDirSources record. The fixture
 * describes a program at <tmp>/bin/tandex, with config and home folders beside it, and each test
 * builds a TPrgDir from that record and compares the paths it gives. The tests cover the installed
 * case, the portable case that a Tandex.ini beside the program turns on, the /IniFile= switch and
 * the file names derived from it, data-file lookup, $appdir expansion, and the global instance set
 * by SetPrgDir or InstallProgramFolders. The version tests read a marker out of file contents,
 * including files of several megabytes.
 */
#include "config/prg_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tandex::config;

namespace {

// Each test gets a fresh temporary folder. sources() describes a program at <tmp>/bin/tandex, with
// argv[0] set to that path and any extra arguments appended, so a test only changes the switches
// or single fields it cares about.
struct PrgDirFixture : ::testing::Test {
    QTemporaryDir tmp;
    // This path ends in a slash, which is the form ProgramFolder and GetWritableRoot are compared
    // against.
    QString bin() const { return tmp.path() + QStringLiteral("/bin/"); }
    TPrgDirSources sources(QStringList extraArgs = {}) const {
        TPrgDirSources s;
        s.executablePath = bin() + QStringLiteral("tandex");
        s.arguments = QStringList{s.executablePath} + extraArgs;
        // Both folders are absolute paths under the temporary folder, so the installed case has a
        // known root, <tmp>/cfg/tandex/.
        s.configHome = tmp.path() + QStringLiteral("/cfg");
        s.home = tmp.path() + QStringLiteral("/home");
        return s;
    }
    // bin/ must exist before any TPrgDir is built, because tests put Tandex.ini, data files and
    // version files there. An invalid temporary folder stops the test here.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(bin()));
    }
};

// Creates an empty file, or truncates an existing one, and closes it when f leaves scope. ASSERT
// inside a void helper only returns from the helper, so a failed open does not stop the calling
// test.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

// There is no Tandex.ini beside the program, so it is not portable. The writable root becomes
// <config home>/tandex/, which building the TPrgDir creates. The ini, log, tmp and ert files all
// lie in that root under the one base name.
TEST_F(PrgDirFixture, InstalledProgramWritesUnderConfigHomeMadeOnFirstStart) {
    TPrgDir d(sources());
    EXPECT_EQ(d.ProgramFolder, bin());
    EXPECT_FALSE(d.IsPortable());
    EXPECT_EQ(d.GetWritableRoot(), tmp.path() + QStringLiteral("/cfg/tandex/"));
    EXPECT_TRUE(QFileInfo(d.GetWritableRoot()).isDir());
    EXPECT_EQ(d.IniPath, d.GetWritableRoot() + QStringLiteral("Tandex.ini"));
    EXPECT_EQ(d.GetLogPath(), d.GetWritableRoot() + QStringLiteral("Tandex.log"));
    EXPECT_EQ(d.GetTmpPath(), d.GetWritableRoot() + QStringLiteral("Tandex.tmp"));
    EXPECT_EQ(d.GetErtPath(), d.GetWritableRoot() + QStringLiteral("Tandex.ert"));
}

// An empty or relative config home is passed over for <home>/.config. For example, "relative/cfg"
// still gives <tmp>/home/.config/tandex/.
TEST_F(PrgDirFixture, ConfigHomeFallsBackToDotConfigWhenUnsetOrRelative) {
    for (const QString& configHome : {QString(), QStringLiteral("relative/cfg")}) {
        auto s = sources();
        s.configHome = configHome;
        EXPECT_EQ(TPrgDir(s).GetWritableRoot(),
                  tmp.path() + QStringLiteral("/home/.config/tandex/"));
    }
}

// A settings file beside the program makes the program folder the writable root, and the
// config-home folder is then never created.
TEST_F(PrgDirFixture, WritableProgramFolderWithSettingsFileIsPortable) {
    touch(bin() + QStringLiteral("Tandex.ini"));
    TPrgDir d(sources());
    EXPECT_TRUE(d.IsPortable());
    EXPECT_EQ(d.GetWritableRoot(), bin());
    EXPECT_EQ(d.IniPath, bin() + QStringLiteral("Tandex.ini"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/cfg/tandex")));
}

// The program's read-only files: beside it first (the build tree, a folder
// unpacked by hand), then in the data folder of an installed program.
TEST_F(PrgDirFixture, DataFilesLieBesideTheProgramOrInTheInstalledDataFolder) {
    // Seen from bin/, this is ../share/tandex/, where the test expects the data folder of an
    // installed program.
    const QString data = tmp.path() + QStringLiteral("/share/tandex/");
    ASSERT_TRUE(QDir().mkpath(data));
    touch(data + QStringLiteral("Installed.zipx"));
    touch(data + QStringLiteral("Both.zhlp"));
    touch(bin() + QStringLiteral("Both.zhlp"));
    // Both.zhlp exists in both places, and the copy beside the program wins. Missing.zipx exists
    // in neither place, and the path beside the program is still returned.
    const TPrgDir d(sources());
    EXPECT_EQ(d.DataFile(QStringLiteral("Installed.zipx")), data + QStringLiteral("Installed.zipx"));
    EXPECT_EQ(d.DataFile(QStringLiteral("Both.zhlp")), bin() + QStringLiteral("Both.zhlp"));
    EXPECT_EQ(d.DataFile(QStringLiteral("Missing.zipx")), bin() + QStringLiteral("Missing.zipx"));
}

// The lower-case /inifile= does not count as the switch. Among the /IniFile= forms the last
// non-empty one wins, and the trailing empty one leaves /y/b.cfg in place. The log name is then
// derived from it, and the program folder is not affected.
TEST_F(PrgDirFixture, IniFileSwitchIsCaseSensitiveAndLastOneWins) {
    TPrgDir d(sources({QStringLiteral("/inifile=/x/lower.ini"), QStringLiteral("/IniFile=/x/a.ini"),
                       QStringLiteral("/IniFile=/y/b.cfg"), QStringLiteral("/IniFile=")}));
    EXPECT_EQ(d.IniPath, QStringLiteral("/y/b.cfg"));
    EXPECT_EQ(d.GetLogPath(), QStringLiteral("/y/b.log"));
    EXPECT_EQ(d.ProgramFolder, bin());
}

// The extension of the settings file is replaced by the given one: cfg becomes log, a one-letter
// or empty extension is replaced whole, and of "conf" only the last three characters give way,
// leaving x.clog. A dot in a folder name, a leading dot, or no dot at all means ".log" is appended
// instead.
TEST(PrgDirDerivedNames, ExtensionReplacedOrAppended) {
    struct Case {
        const char* ini;
        const char* log;
    };
    const Case cases[] = {
        {"/a/x.cfg", "/a/x.log"},
        {"/a/x.conf", "/a/x.clog"},  // the last three characters give way
        {"/a/settings", "/a/settings.log"},
        {"/a.d/settings", "/a.d/settings.log"},
        {"/a/.tandexrc", "/a/.tandexrc.log"},
        {"/a/x.c", "/a/x.log"},
        {"/a/x.", "/a/x.log"},
        {"ab", "ab.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeriveFromIniPath(QString::fromUtf8(c.ini), QStringLiteral("log")),
                  QString::fromUtf8(c.log))
            << c.ini;
}

// Only the exact lower-case "$appdir" followed by a slash or a backslash is replaced by the
// program folder. That folder already ends in a slash, so the separator after $appdir is dropped,
// while the rest keeps its own separators. Other casing, or a bare command name, passes through
// unchanged.
TEST_F(PrgDirFixture, ExpandAppDirOnlyForExactLowerCasePrefix) {
    TPrgDir d(sources());
    EXPECT_EQ(d.ExpandAppDir(QStringLiteral("$appdir/tools/conv")),
              bin() + QStringLiteral("tools/conv"));
    EXPECT_EQ(d.ExpandAppDir(QStringLiteral("$appdir\\tools\\conv.exe")),
              bin() + QStringLiteral("tools\\conv.exe"));
    EXPECT_EQ(d.ExpandAppDir(QStringLiteral("$APPDIR\\conv.exe")),
              QStringLiteral("$APPDIR\\conv.exe"));
    EXPECT_EQ(d.ExpandAppDir(QStringLiteral("pdftotext")), QStringLiteral("pdftotext"));
}

// DeleteIniFile returns false while there is no file to delete, and true once it has removed one.
TEST_F(PrgDirFixture, DeleteIniFileReportsSuccess) {
    TPrgDir d(sources({QStringLiteral("/IniFile=") + tmp.path() + QStringLiteral("/my.ini")}));
    EXPECT_FALSE(d.DeleteIniFile());
    touch(d.IniPath);
    EXPECT_TRUE(d.DeleteIniFile());
    EXPECT_FALSE(QFileInfo::exists(d.IniPath));
}

// The global instance is reset to nullptr at the end so that later tests in the process do not see
// it.
TEST_F(PrgDirFixture, AccessorServesInstalledInstance) {
    SetPrgDir(std::make_unique<TPrgDir>(sources()));
    EXPECT_EQ(PrgDir().ProgramFolder, bin());
    SetPrgDir(nullptr);
}

// A version record with no FileVersion key, whether empty or holding other keys, yields
// "Unknown!". The running build reports a version of four dot-separated parts, a file without the
// marker yields an empty text, and the program's own file yields its own version.
TEST(VersionRecord, ProgramVersionFromBuildOrUnknown) {
    EXPECT_EQ(GetProgramVersion(TVersInfo()), QStringLiteral("Unknown!"));
    TVersInfo noFileVersion;
    noFileVersion.Count = 1;
    noFileVersion.Keys[0] = QStringLiteral("ProductName");
    noFileVersion.Values[0] = QStringLiteral("Tandex");
    EXPECT_EQ(GetProgramVersion(noFileVersion), QStringLiteral("Unknown!"));

    const QString v = GetProgramVersion();
    EXPECT_EQ(v.split(u'.').size(), 4) << v.toStdString();
    EXPECT_TRUE(GetFileVersionText(QStringLiteral("/bin/sh")).isEmpty());
    // This program carries the version it runs as.
    EXPECT_EQ(GetFileVersionText(QStringLiteral("/proc/self/exe")), v);
}

// Each case is written into bin/ and its version read back. The marker is found in binary and in
// script content. A marker followed by an empty or malformed version is skipped in favour of the
// next one, and an overlong version yields nothing. "late" and "split" put the marker at the very
// end of a large file and across a piece boundary near the 1 MiB mark.
TEST_F(PrgDirFixture, FileVersionIsReadFromTheMarkerInTheFile) {
    // This is 3 MiB of filler, so in "late" the marker ends at the last byte of a large file.
    const QByteArray filler(3 << 20, 'x');
    struct Case {
        const char* name;
        QByteArray content;
        QString version;
    } cases[] = {
        {"marked", "\x7f" "ELF..." + VersionMarker("2.3.7.1") + QByteArray(1, '\0') + "rest", "2.3.7.1"},
        {"script", "#!/bin/sh\n# " + VersionMarker("2.3.6.251") + "\necho old\n", "2.3.6.251"},
        {"unmarked", "#!/bin/sh\necho TandexProgramVersion 9.9\n", ""},
        {"empty", "", ""},
        // A marker followed by no version is passed over for the next one.
        {"bad first", VersionMarker("") + "\n" + VersionMarker("1..2") + "\n" + VersionMarker("4.5"), "4.5"},
        {"too long", VersionMarker(QString(70, '1')), ""},
        // Across the pieces the file is read in, and at its very end.
        {"late", filler + VersionMarker("7.8.9.10"), "7.8.9.10"},
        {"split", filler.left((1 << 20) - 10) + VersionMarker("1.2.3.4") + filler.left(100), "1.2.3.4"},
    };
    // SCOPED_TRACE names the failing case. The file is closed before it is read so that its bytes
    // are on disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = bin() + QString::fromLatin1(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        EXPECT_EQ(GetFileVersionText(path), c.version);
    }
    // A missing file gives an empty text, the same as a file without a marker.
    EXPECT_EQ(GetFileVersionText(bin() + "missing"), "");
}

// The program installs its folders from main's own arguments before any
// work begins, the work begun ahead of the application object included:
// the command line's "/IniFile=" names the settings file wherever it
// stands among them.
TEST_F(PrgDirFixture, InstalledFromMainsArgumentsTheIniFileHolds) {
    // XDG_CONFIG_HOME is pointed into the temporary folder so that the installed instance's
    // writable root lands there. The old value is put back at the end, and an empty old value is
    // treated as unset.
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/cfg")));
    // The name has a space and a non-ASCII letter, which checks that the path comes through the
    // arguments intact.
    const QString ini = tmp.filePath(QStringLiteral("named é.ini"));
    // /IniFile= stands after other switches and plain arguments and is still found.
    InstallProgramFolders({QStringLiteral("tandex"), QStringLiteral("/d"), QStringLiteral("L"), QStringLiteral("R"),
                           QStringLiteral("/IniFile=") + ini, QStringLiteral("/gui")});
    EXPECT_EQ(PrgDir().IniPath, ini);
    EXPECT_EQ(PrgDir().GetLogPath(), tmp.filePath(QStringLiteral("named é.log")));
    SetPrgDir(nullptr);
    if (oldConfigHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfigHome);
}
