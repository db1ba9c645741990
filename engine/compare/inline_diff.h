#pragma once
// In-line differences: which words, or which characters, of a row's two
// lines changed. The lines are split into words, the difference engine runs
// on word keys, the words are aligned slot by slot, changed word pairs are
// optionally aligned character by character, and one flag byte per character
// goes into each line's CharFlags: 0 differs, 1 equal, 16 ignored.

#include "engine/compare/compare_options.h"
#include "engine/compare/text_lines.h"

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace tandex::engine {

class DiffEngine;
class LineKeys;

class InlineDiff {
public:
    // On engines of its own, which outlive it.
    InlineDiff(DiffEngine& diff, LineKeys& keys) : diff_(&diff), keys_(&keys) {}
    InlineDiff(const InlineDiff&) = delete;
    InlineDiff& operator=(const InlineDiff&) = delete;

    // Words a line may have (one less, in fact) and characters a word may have.
    static constexpr int MaxWords = 1599;
    static constexpr int MaxWordChars = 148;
    static constexpr char16_t PadChar = 160;

    // Compares two lines' texts (tabs as blanks) and fills the flags of
    // their records (a gap's stays as it is), under the options' ignored
    // columns, case rule and detail, and the line keys' rules in force.
    void CompareLinePair(QString line1, QString line2, TTextLine* record1, TTextLine* record2,
                         const TextCompareOptions& options);
    bool SplitLineWords(const QString& line1, int eff1, const QString& line2, int eff2);
    bool AddLeftWord(const QString& line, int start, int end);
    bool AddRightWord(const QString& line, int start, int end);
    static void InsertEmptyWordSlots(std::vector<std::u16string>& buffer, int start, int end);
    void AlignWordChars(std::u16string& word1, std::u16string& word2);
    static void InsertPadChar(char16_t character, std::u16string& word, int position);

    // Class of a character: its place among the word delimiters, else 0.
    static int CharClass(char16_t c);

    std::vector<std::u16string> Words1, Words2;
    std::vector<qint32> Keys1, Keys2;

private:
    bool addWord(const QString& line, int start, int end, bool left);

    DiffEngine* diff_;
    LineKeys* keys_;
    // The right line with its closing blank, kept between calls so that a
    // run over a million rows does not make a string per row.
    QString paddedRight_;
};

}  // namespace tandex::engine
