/*
 * Stores an FTP profile in the first settings slot, then opens FTP addresses before and after
 * InstallSiteHooks: without the hooks no profile is found, and with them the stored one is found
 * only for its user; the hooks and the profile are cleared afterwards.
 */
#include "jobs/site_hooks.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/ftp_hooks.h"
#include "config/app_settings.h"

#include <gtest/gtest.h>

using namespace tandex::jobs;

using namespace tandex;

TEST(SiteHooks, FtpSlotsFindTheStoredProfile) {
    config::AppSettings().FTPProfile[0] = QStringLiteral("Bad;host.org;bob;2x;00");
    int slot = access::FZNoSlot;
    EXPECT_EQ(access::FZOpen("ftp://bob@host.org/", access::twGenAccess, false, slot),
              access::errNoFtpProfile);
    tandex::jobs::InstallSiteHooks();
    // The profile is found, and its port is no number.
    EXPECT_EQ(access::FZOpen("ftp://bob@host.org/", access::twGenAccess, false, slot),
              access::errBadProfile);
    // Same host but another user finds no profile, so the lookup matches the user as well as the
    // host.
    EXPECT_EQ(access::FZOpen("ftp://alice@host.org/", access::twGenAccess, false, slot),
              access::errNoFtpProfile);
    // Clearing the hooks and the profile keeps them from reaching later tests that share the
    // settings.
    access::FZSetFtpSiteHooks({}, {});
    config::AppSettings().FTPProfile[0].clear();
}
