/*
 * Builds a comparison's options and its ignored-column mask from the settings. Each overload with
 * no argument reads the program's settings and hands them to the overload that takes settings held
 * apart.
 */
#include "engine/compare_settings.h"

#include "config/app_settings.h"

namespace tandex::engine {

TextCompareOptions TextCompareOptionsFromSettings() { return TextCompareOptionsFromSettings(config::AppSettings()); }

TextCompareOptions TextCompareOptionsFromSettings(const config::TAppSettings& s) {
    TextCompareOptions o;
    o.Keys.IgnoreTrailingBlanks = s.TCIgnTrailBl;
    o.Keys.IgnoreLeadingBlanks = s.TCIgnLeadBl;
    o.Keys.IgnoreAllBlanks = s.TCIgnAllBl;
    o.Keys.IgnoreCase = s.TCIgnCase;
    // Comment cutting needs both its switch and a non-empty marker pattern; the markers are split
    // only when both hold, so an empty pattern leaves cutting off.
    o.Keys.CutAtComments = s.TCIgnLineCom && !s.TCIgnLnComPat.isEmpty();
    if (o.Keys.CutAtComments) LineKeys::SplitCommentMarkers(s.TCIgnLnComPat, o.Keys.CommentMarkers);
    o.Columns = BuildColumnMask(s);
    o.IgnoreEmptyLines = s.TCIgnEmptyLn;
    o.IgnoreFirstLines = s.TCIgnLnStart;
    o.IgnoreLastLines = s.TCIgnLnEnd;
    // A similarity of 100 turns pairing of similar lines off even when its switch is on.
    o.Fuzzy = s.TCFPEnabled && s.TCSimilarity != 100;
    o.Similarity = s.TCSimilarity;
    o.FuzzyEnhance = s.TCFPEnhance;
    o.FuzzyIgnoreCase = s.TCFPIgnCase;
    o.FuzzyTimeLimit = s.TCFPTime;
    // Any positive value other than 2 asks for words.
    o.InlineDetail = s.TCDiffDetect <= 0 ? idNone : s.TCDiffDetect == 2 ? idChars : idWords;
    return o;
}

ColumnMask BuildColumnMask() { return BuildColumnMask(config::AppSettings()); }

ColumnMask BuildColumnMask(const config::TAppSettings& s) {
    ColumnMask mask;
    // With the switch off the mask stays empty and out of force.
    if (s.TCIgnColRange) LineKeys::ParseIgnoredColumns(s.TCIgnColumns, mask);
    return mask;
}

}  // namespace tandex::engine
