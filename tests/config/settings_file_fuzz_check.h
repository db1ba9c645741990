#pragma once
// One run of the settings file's reader over hostile bytes, shared by the
// libFuzzer target and the test that replays the inputs in data/ that once
// broke it: the file loads (every key with its default where it is
// missing or unreadable), and what the program saves from it loads and
// saves again byte for byte, so nothing read from a file drifts from start
// to start.

#include "access/ini_file_adapter.h"
#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/find_settings.h"
#include "config/ini_file_access.h"
#include "config/ini_store.h"
#include "config/prg_dir.h"
#include "config/settings_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tandex::config::fuzz {

// The settings folder of a run, in a temporary folder of its own.
class SettingsFileRun {
public:
    SettingsFileRun() {
        TPrgDirSources sources;
        sources.executablePath = tmp_.filePath(QStringLiteral("bin/tandex"));
        sources.configHome = tmp_.filePath(QStringLiteral("cfg"));
        SetPrgDir(std::make_unique<TPrgDir>(sources));
        root_ = PrgDir().GetWritableRoot();
        iniPath_ = PrgDir().GetIniPath();
        access::FZSetLogFile(tmp_.filePath(QStringLiteral("TDXLog.txt")));
        SetIniFileAccess(&adapter_);
    }
    ~SettingsFileRun() {
        IniFreeLines();
        SetIniFileAccess(nullptr);
        access::FZSetLogFile(QString());
        SetPrgDir(nullptr);
    }
    SettingsFileRun(const SettingsFileRun&) = delete;
    SettingsFileRun& operator=(const SettingsFileRun&) = delete;

    QString run(const QByteArray& input) {
        if (!tmp_.isValid() || !write(input)) return QStringLiteral("the settings file could not be written");
        const QByteArray first = loadAndSave();
        const QByteArray second = loadAndSave();
        if (first != second) return QStringLiteral("a saved settings file saves differently after its load");
        return QString();
    }

private:
    bool write(const QByteArray& bytes) {
        QFile f(iniPath_);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    QByteArray loadAndSave() {
        AppSettings().SetDefaults(root_);
        FindReplaceSettings() = TFindReplaceSettings();
        LoadSettings();
        LoadFindReplaceSettings();
        SaveSettings();
        QFile f(iniPath_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir tmp_;
    access::TIniFileAdapter adapter_;
    QString root_, iniPath_;
};

}  // namespace tandex::config::fuzz
