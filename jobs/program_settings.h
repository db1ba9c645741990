#pragma once
// The settings around the program's run: the settings file's access through
// the access slots and the palette's system colours are installed first,
// then every setting is read, before any window takes its look from them;
// Save writes the file anew once the windows are closed.

#include "access/ini_file_adapter.h"
#include "config/color_sets.h"
#include "config/core_api.h"
#include "config/ini_store.h"

namespace tandex::jobs {

class ProgramSettings {
public:
    // The colours the settings take from the system come from
    // systemColors; without it they are the fixed defaults (a run without a
    // display has no palette).
    TANDEX_CORE_API explicit ProgramSettings(config::SystemColorSource systemColors = {});
    TANDEX_CORE_API ~ProgramSettings();
    TANDEX_CORE_API ProgramSettings(const ProgramSettings&) = delete;
    ProgramSettings& operator=(const ProgramSettings&) = delete;

    // At None when the file was written; else it kept what it held.
    TANDEX_CORE_API config::TIniSaveFailure Save();

private:
    access::TIniFileAdapter fileAccess_;
};

}  // namespace tandex::jobs
