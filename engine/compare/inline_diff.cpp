// In-line differences.
//
// Word slots grow with the line: a slot opened opposite a word of the other
// line, or a padding character put into a word, never pushes anything out.
// The word and character runs reuse the program's one difference engine, so
// they must leave a busy run of someone else alone.

#include "engine/compare/inline_diff.h"
#include "engine/compare/text_compare.h"

#include "access/program_log.h"
#include "engine/compare/diff_engine.h"
#include "engine/compare/line_keys.h"

#include <QChar>

#include <algorithm>

namespace tandex::engine {

namespace {

// CharClass returns a delimiter's place in this list plus one, so each delimiter is its own class
// and only a run of the same delimiter stays one word: "==" is one word, "=(" is two.
constexpr char16_t kDelimiters[] = u" :=,.()[]<>*/\\+-;'@\"!";
constexpr char16_t kApostrophe = u'\'';
// The flag values written into CharFlags. Positions never written keep the 0 they were cleared to,
// which marks them as differing.
constexpr quint8 kFlagEqual = 1;
constexpr quint8 kFlagIgnored = 16;

// Writes nothing into a gap's record or past the end of CharFlags, so callers may walk positions
// without checking them.
void setFlag(TTextLine* line, int at, quint8 value) {
    if (!line->Gap && at >= 0 && at < int(line->CharFlags.size())) line->CharFlags[size_t(at)] = value;
}

}  // namespace

// A linear scan that stops at the list's terminating zero. Any character not in the list,
// including zero itself, is class 0.
int InlineDiff::CharClass(char16_t c) {
    for (int i = 0; kDelimiters[i]; ++i)
        if (kDelimiters[i] == c) return i + 1;
    return 0;
}

// Inserts end - start empty words at start, and start is clamped to the buffer's end. For example,
// start 2 and end 5 puts three empty slots at indexes 2 to 4, and every later word moves up three
// places.
void InlineDiff::InsertEmptyWordSlots(std::vector<std::u16string>& buffer, int start, int end) {
    if (end <= start || start < 0) return;
    start = std::min(start, int(buffer.size()));
    buffer.insert(buffer.begin() + start, size_t(end - start), std::u16string());
}

// A position past the word's end appends the character instead of failing.
void InlineDiff::InsertPadChar(char16_t character, std::u16string& word, int position) {
    position = std::clamp(position, 0, int(word.size()));
    word.insert(word.begin() + position, character);
}

// Makes both words the same length by padding. In the character diff's record list, index i is a
// position in the aligned output, so an add pads word1 at i and a delete pads word2 at i. For
// example, "ab" against "acb" gives equal, add, equal, so word1 becomes "a", pad, "b". If
// DiffChars fails, both words stay unpadded.
void InlineDiff::AlignWordChars(std::u16string& word1, std::u16string& word2) {
    auto& e = *diff_;
    if (!e.DiffChars(word1.data(), word2.data(), qint32(word1.size()), qint32(word2.size()))) return;
    const auto recs = e.records();
    for (size_t i = 0; i < recs.size(); ++i) {
        if (recs[i].Kind == dkAdd) InsertPadChar(PadChar, word1, int(i));
        else if (recs[i].Kind == dkDelete) InsertPadChar(PadChar, word2, int(i));
    }
}

// A word that is too long is logged and not stored. The word that brings the count to MaxWords is
// stored, and false is returned after it.
bool InlineDiff::addWord(const QString& line, int start, int end, bool left) {
    const int w = end - start;
    auto& words = left ? Words1 : Words2;
    auto& keys = left ? Keys1 : Keys2;
    if (w > MaxWordChars) {
        access::FZLog(QStringLiteral("%1 MAX_CHARS limit:%2 %3")
                          .arg(left ? QStringLiteral("CT2 addWord1:") : QStringLiteral("CT4 addWord2:"))
                          .arg(w)
                          .arg(line));
        return false;
    }
    words.emplace_back(reinterpret_cast<const char16_t*>(line.utf16()) + start, size_t(w));
    // The key is made under whatever switches keys_->Options has at the time. SplitLineWords
    // clears them beforehand so that keys compare the words exactly.
    keys.push_back(qint32(keys_->MakeLineKey(words.back().data(), w)));
    if (int(words.size()) >= MaxWords) {
        access::FZLog(QStringLiteral("%1 MAX_WORDS limit:%2")
                          .arg(left ? QStringLiteral("CT1 addWord1:") : QStringLiteral("CT3 addWord2:"))
                          .arg(words.size()));
        return false;
    }
    return true;
}

bool InlineDiff::AddLeftWord(const QString& line, int start, int end) { return addWord(line, start, end, true); }
bool InlineDiff::AddRightWord(const QString& line, int start, int end) { return addWord(line, start, end, false); }

bool InlineDiff::SplitLineWords(const QString& line1, int eff1, const QString& line2, int eff2) {
    // These switches are cleared on the shared LineKeys, and only some of them are restored by
    // CompareLinePair.
    auto& o = keys_->Options;
    o.IgnoreTrailingBlanks = o.IgnoreLeadingBlanks = o.IgnoreAllBlanks = o.IgnoreCase = 0;
    o.CutAtComments = 0;
    Words1.clear();
    Words2.clear();
    Keys1.clear();
    Keys2.clear();
    // A word is a run of non-delimiters or a run of one repeated delimiter;
    // an apostrophe is always a word by itself.
    auto split = [this](const QString& line, int eff, bool left) {
        // An empty effective line adds no words and still counts as a successful split.
        if (eff <= 0) return true;
        const QChar* p = line.constData();
        int start = 0;
        // Setting prev to -1 for an apostrophe makes the next character always start a new word,
        // so "b''" splits into "b", "'" and "'".
        int prev = p[0] == kApostrophe ? -1 : CharClass(p[0].unicode());
        for (int i = 1; i < eff; ++i) {
            const int cls = CharClass(p[i].unicode());
            if (cls != prev) {
                if (!addWord(line, start, i, left)) return false;
                start = i;
                prev = p[i] == kApostrophe ? -1 : cls;
            }
        }
        return addWord(line, start, eff, left);
    };
    return split(line1, eff1, true) && split(line2, eff2, false);
}

void InlineDiff::CompareLinePair(QString line1, QString right, TTextLine* real1, TTextLine* real2,
                                 const TextCompareOptions& options) {
    auto& e = *diff_;
    auto& keys = *keys_;
    e.DiffTrimTail = false;
    QString& line2 = paddedRight_;
    // The right text is copied into a reused buffer with one blank appended, and eff2 is measured
    // on that padded copy.
    line2.resize(0);
    line2.append(right);
    line2.append(QLatin1Char(' '));
    for (TTextLine* line : {real1, real2})
        if (!line->Gap) line->CharFlags.assign(size_t(line->Length() + 2), 0);

    const int len1 = int(line1.size());
    // The effective lengths are capped at the text lengths, and only characters before them are
    // split into words. Everything after them is flagged ignored at the end.
    const int eff1 = std::min(keys.EffectiveLineLength(line1), len1);
    const int eff2 = std::min(keys.EffectiveLineLength(line2), int(line2.size()));
    const bool columns = options.Columns.Active != 0;
    auto columnMarked = [&options](int column) { return options.Columns.Marked(column); };

    if (len1 > 0) {
        // Marked columns are 1-based. Blanking them in both texts, within the shorter effective
        // line, makes them compare equal in the word diff.
        if (columns)
            for (int c = 1; c <= std::min(eff1, eff2); ++c)
                if (columnMarked(c)) line1[c - 1] = line2[c - 1] = QLatin1Char(' ');
        if (options.Keys.IgnoreCase) {
            for (int i = 0; i < eff1; ++i) line1[i] = line1[i].toLower();
            for (int i = 0; i < eff2; ++i) line2[i] = line2[i].toLower();
        }
        // The word keys compare the words as they are; the line's own
        // switches come back afterwards.
        const quint8 savedColumns = keys.Options.IgnoreColumnsActive;
        const quint8 savedCut = keys.Options.CutAtComments;
        // The columns are already blanked in the texts, so the word keys must not apply the column
        // rule a second time.
        keys.Options.IgnoreColumnsActive = 0;
        const bool split = SplitLineWords(line1, eff1, line2, eff2);
        keys.Options.CutAtComments = savedCut;
        if (!split) {
            keys.Options.IgnoreColumnsActive = savedColumns;
            return;
        }
        // A run that is busy keeps its call-backs: they are what lets its
        // Cancel button be served.
        if (!e.busy()) {
            e.DiffProgressProc = nullptr;
            e.DiffMaxProc = nullptr;
        }
        const bool ran = e.DiffInts(Keys1.data(), Keys2.data(), qint32(Keys1.size()), qint32(Keys2.size()));
        keys.Options.IgnoreColumnsActive = savedColumns;
        if (!ran) return;  // another run is busy (or this one was cancelled): flags stay 0

        // Each record index is one slot of the aligned word sequences. An add run opens empty
        // slots in Words1 and a delete run opens them in Words2. For a change of x into y, the
        // slots come out as [a,x,"",b] against [a,"",y,b].
        const auto recs = e.records();
        int addStart = -1, deleteStart = -1;
        auto closeRuns = [&](int i) {
            if (addStart >= 0) InsertEmptyWordSlots(Words1, addStart, i);
            if (deleteStart >= 0) InsertEmptyWordSlots(Words2, deleteStart, i);
            addStart = deleteStart = -1;
        };
        for (int i = 0; i < int(recs.size()); ++i) {
            const DiffKind k = recs[size_t(i)].Kind;
            if (k == dkAdd) {
                if (addStart < 0) addStart = i;
            } else if (k == dkDelete) {
                if (deleteStart < 0) deleteStart = i;
            } else {
                closeRuns(i);
            }
        }
        // Closes any add or delete run that reaches the end of the records.
        closeRuns(int(recs.size()));
        const size_t slotCount = std::max(Words1.size(), Words2.size());
        Words1.resize(slotCount);
        Words2.resize(slotCount);

        const bool charMode = options.InlineDetail == idChars;
        if (charMode) {
            for (size_t k = 0; k < slotCount; ++k) {
                std::u16string& w1 = Words1[k];
                std::u16string& w2 = Words2[k];
                // Equal pairs and pairs that face an empty slot need no character alignment.
                if (w1 == w2 || w1.empty() || w2.empty()) continue;
                AlignWordChars(w1, w2);
                const int len = int(std::min(w1.size(), w2.size()));
                // same counts aligned equal positions, changes counts the switches between equal
                // and differing runs (starting from equal), and first is the first differing
                // position. For an aligned length of 10 with one differing character, same is 9
                // and changes is 2, so no clause below holds and the single character stays
                // marked.
                int changes = 0, first = len, same = 0;
                bool equalRun = true;
                for (int q = 0; q < len; ++q) {
                    const bool eq = w1[size_t(q)] == w2[size_t(q)];
                    if (eq != equalRun) {
                        ++changes;
                        equalRun = eq;
                    }
                    if (eq) ++same;
                    else if (first == len) first = q;
                }
                // Words that share too little are shown as changed from near
                // their start instead of as a scatter of single characters.
                if ((len < 21 || len / 3 >= same) && (changes > 2 || len / 3 >= same) &&
                    (changes > 3 || first < 4 || len / 2 >= same)) {
                    // When the first difference lies in the first quarter, marking starts at
                    // position 1. Positions from there on are overwritten with 1 and 2 so that
                    // they never match, but pad characters are left in place so the flag pass can
                    // skip them.
                    if (len / 4 >= first) first = 1;
                    for (int q = first; q < len; ++q) {
                        if (w1[size_t(q)] != PadChar) w1[size_t(q)] = 1;
                        if (w2[size_t(q)] != PadChar) w2[size_t(q)] = 2;
                    }
                }
            }
        }
        // Clears the engine's records once both the word run and the character runs are finished
        // with them.
        e.DiffClear();

        // p1 and p2 are character positions in the real lines. Pads and empty slots do not advance
        // them. For example, "a", pad, "b" against "acb" flags a at 0/0 and b at 1/2.
        int p1 = 0, p2 = 0;
        quint8 flag = kFlagEqual;
        for (size_t k = 0; k < slotCount; ++k) {
            const std::u16string& w1 = Words1[k];
            const std::u16string& w2 = Words2[k];
            const int l1 = int(w1.size()), l2 = int(w2.size());
            // In word mode a slot's characters are equal only if the whole words match. In
            // character mode every aligned equal character counts.
            if (!charMode) flag = w1 == w2 ? kFlagEqual : 0;
            for (int q = 0; q < std::max(l1, l2); ++q) {
                if (q < std::min(l1, l2) && w1[size_t(q)] == w2[size_t(q)]) {
                    setFlag(real1, p1++, flag);
                    setFlag(real2, p2++, flag);
                } else {
                    if (q < l1 && w1[size_t(q)] != PadChar) ++p1;
                    if (q < l2 && w2[size_t(q)] != PadChar) ++p2;
                }
            }
        }
        // Ignored columns overwrite whatever the word pass wrote for them.
        if (columns) {
            for (int c = 1; c <= eff1; ++c)
                if (columnMarked(c)) setFlag(real1, c - 1, kFlagIgnored);
            for (int c = 1; c <= eff2; ++c)
                if (columnMarked(c)) setFlag(real2, c - 1, kFlagIgnored);
        }
    }
    // Also runs when the left line is empty. In that case everything up to eff2 on the right keeps
    // the flag 0.
    for (int i = eff1; i < real1->Length(); ++i) setFlag(real1, i, kFlagIgnored);
    for (int i = eff2; i < real2->Length(); ++i) setFlag(real2, i, kFlagIgnored);
}

}  // namespace tandex::engine
