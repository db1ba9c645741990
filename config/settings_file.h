#pragma once
// Reading every setting from the settings file at start and writing the
// file anew at exit, through the INI engine. The file is UTF-8 with a
// byte-order mark, its keys in the order of TAppSettings; keys the program
// does not know, comments and a hand-edited order are not kept.

#include <QString>
#include <QStringList>

#include "config/core_api.h"
#include "config/ini_store.h"

namespace tandex::config {

// Fills AppSettings() from the settings file (PrgDir().GetIniPath()), each
// missing key with its default, and makes the application backups folder.
// The file's lines stay in the INI store for LoadFindReplaceSettings, which
// must come next and frees them.
void LoadSettings();

// Rebuilds the settings file from AppSettings() and FindReplaceSettings().
// When the rebuild fails part-way, the old file is kept and the failure
// logged; a write that fails leaves the old file as well. Either way the
// result says so (At None: saved), for the user to be told.
TIniSaveFailure SaveSettings();

// A command line's settings of a window run hold for this run of the
// program only: the file keeps what the user had. KeepStoredSettings takes
// the settings before the command line sets its values, and
// MarkCommandLineSettings once it has set them; from then on the save
// writes each key the command line changed with its stored value, as long
// as the key still holds the command line's value.
void KeepStoredSettings();
void MarkCommandLineSettings();
// Forgets both; every load does.
void ForgetCommandLineSettings();

struct TAppSettings;

// The keys of the file's main section ("Tandex": everything but the
// printer, the colour sets and the windows' places) whose values differ
// between a and b, as "Tandex/KEY", sorted.
QStringList ChangedMainSettings(const TAppSettings& a, const TAppSettings& b);

// Keeps a copy of the settings file in AppBackupsFolder() + subfolder,
// written anew through the INI engine (so as UTF-8 with a byte-order mark
// and limited like any load).
TANDEX_CORE_API void BackupSettingsFile(const QString& subfolder);

}  // namespace tandex::config
