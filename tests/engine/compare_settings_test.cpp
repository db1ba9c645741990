/*
 * Checks that TextCompareOptionsFromSettings turns each group of stored application settings into
 * the matching comparison switches. A table of cases pairs a setter on TAppSettings with a
 * predicate on the resulting TextCompareOptions. Each case starts from a default-constructed
 * settings object, so nothing from an earlier case leaks into the next. SettingsBack copies the
 * global settings when the test starts and writes them back when it ends, so later tests see what
 * they had before.
 */
#include "engine/compare_settings.h"

#include "config/app_settings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tandex::engine;
using tandex::config::AppSettings;
using tandex::config::TAppSettings;

namespace {

// Scope guard over the shared AppSettings() object: the copy is taken on construction and restored
// in the destructor, which also runs if the test returns early.
struct SettingsBack {
    TAppSettings saved = AppSettings();
    ~SettingsBack() { AppSettings() = saved; }
};

}  // namespace

TEST(CompareSettings, TheSettingsGiveTheComparisonsSwitches) {
    const SettingsBack back;
    struct Case {
        const char* name;
        std::function<void(TAppSettings&)> set;
        std::function<bool(const TextCompareOptions&)> holds;
    };
    const Case cases[] = {
        {"blanks and case",
         [](TAppSettings& s) {
             s.TCIgnAllBl = s.TCIgnCase = true;
             s.TCIgnLeadBl = s.TCIgnTrailBl = false;
         },
         [](const TextCompareOptions& o) {
             return o.Keys.IgnoreAllBlanks && o.Keys.IgnoreCase && !o.Keys.IgnoreLeadingBlanks &&
                    !o.Keys.IgnoreTrailingBlanks;
         }},
        // The column switch decides whether the list is in force; a list
        // that stops at a bad item is not.
        {"columns in force",
         [](TAppSettings& s) {
             s.TCIgnColRange = true;
             // The list marks column 1 and the range 3 to 4, so the check finds 1 and 4 marked and
             // 2 unmarked.
             s.TCIgnColumns = "1;3-4";
         },
         [](const TextCompareOptions& o) {
             return o.Columns.Active && o.Columns.Marked(1) && !o.Columns.Marked(2) && o.Columns.Marked(4);
         }},
        {"a bad column list",
         [](TAppSettings& s) {
             s.TCIgnColRange = true;
             // Column 1 is read before the bad item and stays marked, but the list as a whole is
             // not put in force.
             s.TCIgnColumns = "1;bad";
         },
         [](const TextCompareOptions& o) { return !o.Columns.Active && o.Columns.Marked(1); }},
        {"columns switched off",
         [](TAppSettings& s) {
             s.TCIgnColRange = false;
             // With the switch off, even a valid list leaves no column marked.
             s.TCIgnColumns = "1";
         },
         [](const TextCompareOptions& o) { return !o.Columns.Active && !o.Columns.Marked(1); }},
        {"comments",
         [](TAppSettings& s) {
             s.TCIgnLineCom = true;
             // Markers are split on blanks and the surrounding spaces are dropped, leaving "#"
             // first and "//" second.
             s.TCIgnLnComPat = " # // ";
         },
         [](const TextCompareOptions& o) {
             return o.Keys.CutAtComments && o.Keys.CommentMarkers[0] == "#" && o.Keys.CommentMarkers[1] == "//";
         }},
        {"no markers, no cut",
         [](TAppSettings& s) {
             s.TCIgnLineCom = true;
             // An empty pattern leaves the cut off even though its switch is on.
             s.TCIgnLnComPat.clear();
         },
         [](const TextCompareOptions& o) { return !o.Keys.CutAtComments; }},
        {"lines at the ends and empty lines",
         [](TAppSettings& s) {
             s.TCIgnLnStart = 2;
             s.TCIgnLnEnd = 3;
             s.TCIgnEmptyLn = true;
         },
         [](const TextCompareOptions& o) {
             return o.IgnoreFirstLines == 2 && o.IgnoreLastLines == 3 && o.IgnoreEmptyLines;
         }},
        // 100 % pairs nothing: no pairing is asked for.
        {"pairing at 100 %",
         [](TAppSettings& s) {
             s.TCFPEnabled = true;
             s.TCSimilarity = 100;
         },
         [](const TextCompareOptions& o) { return !o.Fuzzy && o.Similarity == 100; }},
        {"pairing",
         [](TAppSettings& s) {
             s.TCFPEnabled = true;
             s.TCSimilarity = 70;
             s.TCFPEnhance = false;
             s.TCFPIgnCase = true;
             // The time limit passes through unchanged as FuzzyTimeLimit.
             s.TCFPTime = 9;
         },
         [](const TextCompareOptions& o) {
             return o.Fuzzy && o.Similarity == 70 && !o.FuzzyEnhance && o.FuzzyIgnoreCase && o.FuzzyTimeLimit == 9;
         }},
        {"pairing off", [](TAppSettings& s) { s.TCFPEnabled = false; },
         [](const TextCompareOptions& o) { return !o.Fuzzy; }},
        {"in-line by words", [](TAppSettings& s) { s.TCDiffDetect = 1; },
         [](const TextCompareOptions& o) { return o.InlineDetail == idWords; }},
        {"in-line by characters", [](TAppSettings& s) { s.TCDiffDetect = 2; },
         [](const TextCompareOptions& o) { return o.InlineDetail == idChars; }},
        {"no in-line differences", [](TAppSettings& s) { s.TCDiffDetect = 0; },
         [](const TextCompareOptions& o) { return o.InlineDetail == idNone; }},
        // A hand-edited value above 2 asks for words, as it always did.
        {"in-line from a hand-edited value", [](TAppSettings& s) { s.TCDiffDetect = 7; },
         [](const TextCompareOptions& o) { return o.InlineDetail == idWords; }},
    };
    for (const Case& c : cases) {
        // Reset to defaults before each case, so only the fields the case sets differ from a fresh
        // object.
        AppSettings() = TAppSettings();
        c.set(AppSettings());
        // c.name labels the failing case in the output.
        EXPECT_TRUE(c.holds(TextCompareOptionsFromSettings())) << c.name;
    }
}
