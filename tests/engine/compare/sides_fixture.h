#pragma once
// Two sides of text lines that a test owns, as the comparison takes them,
// and the switches the comparison tests start from.

#include "engine/compare/compare_options.h"
#include "engine/compare/text_lines.h"

#include <QStringList>

#include <array>

namespace tandex::engine::testing {

struct OwnSides {
    std::array<TextLineArray, 3> TextLines;
    std::array<int, 3> LineCount{};
    int MaxLineCount = 0;

    TextSides sides() { return {TextLines, LineCount, MaxLineCount}; }
    // The side's lines, numbered from 1.
    void load(int side, const QStringList& lines) {
        auto& array = TextLines[size_t(side)];
        array.Clear();
        for (int i = 0; i < lines.size(); ++i) {
            TTextLine* line = array.New(i);
            line->Text = lines[i];
            line->LineNumber = i + 1;
        }
        LineCount[size_t(side)] = int(lines.size());
        sides().UpdateMaxLineCount();
    }
};

// Nothing ignored, no pairing asked for; when asked for, lines 85 % alike
// pair, with the bonuses and whatever the case, within 5 seconds; in-line
// differences by characters.
inline TextCompareOptions baseOptions() {
    TextCompareOptions o;
    o.Similarity = 85;
    o.FuzzyEnhance = true;
    o.FuzzyIgnoreCase = true;
    o.FuzzyTimeLimit = 5;
    o.InlineDetail = idChars;
    return o;
}

// The options with comment markers cut at.
inline void cutAtComments(TextCompareOptions& o, const QString& pattern) {
    o.Keys.CutAtComments = 1;
    LineKeys::SplitCommentMarkers(pattern, o.Keys.CommentMarkers);
}

}  // namespace tandex::engine::testing
