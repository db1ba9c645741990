#pragma once
// The switches of a text comparison, as one value: what the line keys
// ignore, the columns passed over, the lines forced equal at either end,
// the pairing of similar lines and the detail of the in-line differences.
// Whoever runs a comparison gives them (the window and the command line
// from the settings and switches, a test as it likes); the comparison keeps
// the last run's for the edits that re-compare single lines.

#include "engine/compare/line_keys.h"
#include "engine/compare/text_lines.h"

namespace tandex::engine {

// In-line differences: none, by words, or by characters within words.
enum TInlineDetail : quint8 { idNone = 0, idWords = 1, idChars = 2 };

struct TextCompareOptions {
    // Blanks, case and comment markers (the markers split already).
    LineKeyOptions Keys;
    ColumnMask Columns;
    // A blank line facing a gap row does not differ.
    bool IgnoreEmptyLines = false;
    // Lines at the start and the end of the right side taken as equal to the
    // left side's.
    int IgnoreFirstLines = 0;
    int IgnoreLastLines = 0;
    // Lines at least Similarity per cent alike are paired (fuzzy mode).
    bool Fuzzy = false;
    int Similarity = 100;
    // Scores get a bonus for a long common start or one line inside the other.
    bool FuzzyEnhance = false;
    // Scores ignore the case of letters (also when the keys do not).
    bool FuzzyIgnoreCase = false;
    // Seconds the pairing may take before the run stops it.
    int FuzzyTimeLimit = 0;
    TInlineDetail InlineDetail = idNone;

    bool operator==(const TextCompareOptions&) const = default;
};

}  // namespace tandex::engine
