#include "program_settings.h"

#include "config/color_sets.h"
#include "config/find_settings.h"
#include "config/ini_file_access.h"
#include "config/settings_file.h"

namespace tandex::jobs {

ProgramSettings::ProgramSettings(config::SystemColorSource systemColors) {
    config::SetIniFileAccess(&fileAccess_);
    if (systemColors) config::SetSystemColorSource(std::move(systemColors));
    config::LoadSettings();
    // The find dialog's section is taken now, while the file is still in
    // the INI store; the dialog picks the value up when it is made.
    config::LoadFindReplaceSettings();
}

ProgramSettings::~ProgramSettings() {
    config::SetSystemColorSource(nullptr);
    config::SetIniFileAccess(nullptr);
}

config::TIniSaveFailure ProgramSettings::Save() {
    return config::SaveSettings();
}

}  // namespace tandex::jobs
