#pragma once
#include "config/core_api.h"
// The routines of the settings that the access layer reaches through its
// hooks: finding an FTP site's profile and reading its fields. The password
// prompt is a window's: the window services install it.

namespace tandex::jobs {

TANDEX_CORE_API void InstallSiteHooks();

}  // namespace tandex::jobs
