#pragma once
// The routines of the settings that the access layer reaches through its
// hooks: finding an FTP site's profile and reading its fields. The password
// prompt is a window's: the window services install it.

namespace tandex::jobs {

void InstallSiteHooks();

}  // namespace tandex::jobs
