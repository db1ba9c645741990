#pragma once
// Re-alignment of rows after the difference engine has placed the gaps: in
// fuzzy mode a differing line may move a little way down to face a more
// similar partner; in every mode the last text lines of the two sides are
// paired when they are similar. Both passes insert gap rows and remove rows
// that are gaps on both sides. They are passes of the running text
// comparison given: its options decide, its engines score, its stop state
// ends them.

#include "engine/compare/text_lines.h"

namespace tandex::engine {

class TextCompare;

// The fuzzy pass over all rows.
void RealignRows(TextCompare& tc, TextSides sides);
// Rows to advance past row r.
int RealignRow(TextCompare& tc, TextSides sides, int r, int side, int otherSide);
int MoveToBetterPartner(TextCompare& tc, TextSides sides, int side, int otherSide, int r, int first);
// Removes the rows first..last that are gaps on both sides; their number.
int RemoveDoubleGapRows(TextSides sides, int first, int last);
// The end-of-file pass.
void AlignLastLines(TextCompare& tc, TextSides sides);
void PairEndLines(TextCompare& tc, TextSides sides, int side, int from, int to);

}  // namespace tandex::engine
