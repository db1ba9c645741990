/*
 * Installs the settings' FTP profile lookup and profile field reader as the access layer's site
 * hooks.
 */
#include "site_hooks.h"

#include "access/ftp_hooks.h"
#include "config/ftp_profiles.h"

namespace tandex::jobs {

void InstallSiteHooks() {
    access::FZSetFtpSiteHooks(config::FindFtpProfile, [](int index, int field) {
        return config::FtpProfileField(index, field);
    });
}

}  // namespace tandex::jobs
