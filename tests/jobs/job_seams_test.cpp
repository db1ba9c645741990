/*
 * Checks the run context's error dialog services with no dialog installed: Ask answers eaNo,
 * retries are counted per index until Reset, and ESMaxRetry of 1 makes one retry exhaust its
 * index.
 */
#include "jobs/job_seams.h"
#include "jobs/run_context.h"

#include <gtest/gtest.h>

#include "config/app_settings.h"

using namespace tandex::jobs;

namespace config = tandex::config;

namespace {

TEST(MainWindowSeamsTest, WithoutAnInstalledDialogErrorsAreGivenUpAndRetriesCounted) {
    config::AppSettings().ESMaxRetry = 1;
    ErrorDialogServices& dlg = ProgramRunContext().Errors();
    dlg.Reset();
    EXPECT_EQ(dlg.Ask("/a", "Read Error 5: Access denied", false, 0, true), eaNo);
    EXPECT_EQ(dlg.ErrorAnswer(), eaNo);
    EXPECT_FALSE(dlg.RetriesExhausted(0));
    dlg.CountRetry(0);
    EXPECT_TRUE(dlg.RetriesExhausted(0));
    EXPECT_FALSE(dlg.RetriesExhausted(1));
    dlg.Reset();
    EXPECT_FALSE(dlg.RetriesExhausted(0));
    // Restores default settings, since AppSettings is shared by other tests.
    config::AppSettings() = config::TAppSettings();
}

}  // namespace
