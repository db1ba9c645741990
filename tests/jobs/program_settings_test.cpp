/*
 * Checks that building ProgramSettings reads the ini file in the program directory into the global
 * AppSettings and FindReplaceSettings, and that Save writes the file anew. The test points the
 * program directory and log file at a temporary folder and writes an ini with CRLF lines. It sets
 * the palette's Base colour, then builds the settings with PaletteSystemColor so that a colour
 * missing from a user set is filled from the palette. Afterwards it checks the raw saved bytes and
 * resets the directory, log file and both globals for later tests.
 */
#include "jobs/program_settings.h"

#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/find_settings.h"
#include "config/prg_dir.h"
#include "ui/main/qt_services.h"
#include "tests/ui/widget_harness.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>

using namespace tandex::jobs;

namespace config = tandex::config;

namespace {

using ProgramSettingsTest = tandex::testing::WidgetTest;

TEST_F(ProgramSettingsTest, StartReadsTheSettingsFileAndSaveWritesItAnew) {
    QTemporaryDir tmp;
    config::TPrgDirSources sources;
    sources.executablePath = tmp.filePath("bin/tandex");
    sources.configHome = tmp.filePath("cfg");
    config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
    tandex::access::FZSetLogFile(tmp.filePath("TDXLog.txt"));
    const QString ini = config::PrgDir().GetIniPath();
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "[Tandex]\r\nGSGUIStyle=0\r\nAFH=612\r\n[ColorSets]\r\nCOSetName5=Mine\r\n"
            "[FindReplace]\r\nFind0=needle\r\n");
    }
    // The palette must be changed before ProgramSettings is built, because missing set colours are
    // filled while the file is read.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    QApplication::setPalette(palette);
    {
        tandex::jobs::ProgramSettings settings(&tandex::ui::PaletteSystemColor);
        EXPECT_EQ(config::AppSettings().AFH, 612);
        EXPECT_EQ(config::AppSettings().GSGUIStyle, 0);
        EXPECT_EQ(config::FindReplaceSettings().FindHistory, QStringList({"needle"}));
        // A user set's missing window colour comes from the palette.
        EXPECT_EQ(config::AppSettings().ColorSets[5][config::TextBgCol], 0x030201u);
        // A changed value, saved inside the block before settings is destroyed, tells the written
        // file apart from the one written above.
        config::AppSettings().AFH = 640;
        settings.Save();
    }
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[Tandex]\r\nAFH=640\r\n"));
    EXPECT_TRUE(saved.contains("\r\nFind0=needle\r\n"));
    // The set named by COSetName5 is written back under a section of its own.
    EXPECT_TRUE(saved.contains("\r\n[ColorSet:Mine]\r\n"));
    tandex::access::FZSetLogFile(QString());
    config::SetPrgDir(nullptr);
    config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
    config::FindReplaceSettings() = config::TFindReplaceSettings();
}

}  // namespace
