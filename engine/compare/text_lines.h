#pragma once
// Text lines: the records of a text file's lines, and the two sides' lines
// that a text comparison takes as they are and aligns in place. A line
// keeps its cached comparison key and its in-line difference flags, so that
// an edit re-compares one line without keying the others again.

#include "engine/compare/slot_array.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "config/core_api.h"

namespace tandex::engine {

// Columns the ignored-column mask covers (1..8,192).
inline constexpr int kMaskColumns = 8'192;
// Tabs are stored expanded into runs of this character.
inline constexpr char16_t kTabFill = 127;

// The in-line difference flags of a line, one byte per character plus two.
// A comparison gives flags to every changed line, a million for two files
// that share nothing: the holder is one word, which keeps the flags of a
// very short line itself and else points at a block that starts with the
// count.
class TLineCharFlags {
public:
    TLineCharFlags() = default;
    TLineCharFlags(const TLineCharFlags& other) { assign(other.begin(), other.end()); }
    TLineCharFlags(TLineCharFlags&& other) noexcept : word_(other.word_) { other.word_ = 0; }
    TLineCharFlags& operator=(const TLineCharFlags& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    TLineCharFlags& operator=(TLineCharFlags&& other) noexcept {
        if (this != &other) {
            release();
            word_ = other.word_;
            other.word_ = 0;
        }
        return *this;
    }
    ~TLineCharFlags() { release(); }

    size_t size() const {
        if (local()) return (word_ >> 1) & 7;
        quint32 count = 0;
        if (word_) std::memcpy(&count, reinterpret_cast<const void*>(word_), sizeof count);
        return count;
    }
    bool empty() const { return word_ == 0; }
    quint8* data() { return const_cast<quint8*>(std::as_const(*this).data()); }
    const quint8* data() const {
        if (local()) return reinterpret_cast<const quint8*>(&word_) + kLocalFirst;
        return word_ ? reinterpret_cast<const quint8*>(word_) + kHeader : nullptr;
    }
    quint8* begin() { return data(); }
    quint8* end() { return data() + size(); }
    const quint8* begin() const { return data(); }
    const quint8* end() const { return data() + size(); }
    quint8& operator[](size_t i) { return data()[i]; }
    quint8 operator[](size_t i) const { return data()[i]; }
    quint8 at(size_t i) const {
        if (i >= size()) throw std::out_of_range("TLineCharFlags::at");
        return data()[i];
    }

    void clear() {
        release();
        word_ = 0;
    }
    void assign(size_t count, quint8 value) {
        quint8* d = allocate(count);
        std::fill(d, d + count, value);
    }
    void assign(const quint8* first, const quint8* last) {
        const size_t count = size_t(last - first);
        if (!empty() && first >= begin() && first < end()) {
            // Assigning a part of itself: the old bytes must outlive the copy.
            TLineCharFlags copy;
            copy.assign(first, last);
            *this = std::move(copy);
            return;
        }
        quint8* d = allocate(count);
        if (count) std::memmove(d, first, count);
    }

private:
    static_assert(sizeof(quintptr) == 8);
    // In place: the lowest bit set, the count in the next three bits of the
    // lowest byte, the flags in the other seven bytes (the lowest byte is the
    // first in memory on a little-endian machine, the last on a big-endian
    // one). A block's address never has the lowest bit set.
    static constexpr size_t kLocal = 7;
    static constexpr size_t kHeader = 8;
    static constexpr int kLocalFirst = std::endian::native == std::endian::little ? 1 : 0;
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

    bool local() const { return word_ & 1; }
    void release() {
        if (word_ && !local()) delete[] reinterpret_cast<quint8*>(word_);
    }
    quint8* allocate(size_t count) {
        if (count > std::numeric_limits<quint32>::max()) throw std::length_error("TLineCharFlags");
        release();
        word_ = 0;
        if (count == 0) return reinterpret_cast<quint8*>(&word_) + kLocalFirst;
        if (count <= kLocal) {
            word_ = quintptr(1 | (count << 1));
            return data();
        }
        auto* block = new quint8[kHeader + count];
        const auto stored = quint32(count);
        std::memcpy(block, &stored, sizeof stored);
        word_ = reinterpret_cast<quintptr>(block);
        return block + kHeader;
    }

    quintptr word_ = 0;
};
static_assert(sizeof(TLineCharFlags) == 8);

// One text line. Length is the text's size (never a 16-bit count).
struct TANDEX_CORE_API TTextLine {
    QString Text;                  // tabs appear as runs of kTabFill
    TLineCharFlags CharFlags;      // in-line difference flags: empty, or Length()+2 bytes
    quint32 Key = 0;               // cached comparison key, 0 = not computed
    qint32 LineNumber = 0;         // number in its file, -1 on the empty record
    quint8 Gap = 0;                // 1 only on the shared empty record
    quint8 Differs = 0;            // the row's two lines differ (1 on the empty record)
    quint8 Tags = 0;               // low nibble: this line; high nibble: the row after it
    // The file's line goes on in the pane's next real line: the reader cut
    // it at the length limit, and it is saved with no break after it.
    quint8 NoBreak = 0;

    int Length() const { return int(Text.size()); }
    bool HasCharFlags() const { return !CharFlags.empty(); }

    // Records come from a pool (text_line_pool.cpp).
    static void* operator new(std::size_t size);
    static void operator delete(void* record, std::size_t size) noexcept;
};

// The shared empty record. Never write through it: every routine that
// changes a record tests Gap first.
TANDEX_CORE_API TTextLine* EmptyTextLine();

// Loading a large file leaves the last large page of text line records
// partly filled; what no record has reached yet goes back to the system.
void ReleaseUnusedTextLineRoom() noexcept;

namespace detail {
template <> inline TTextLine* emptyRecord<TTextLine>() { return EmptyTextLine(); }
}  // namespace detail

using TextLineArray = SlotArray<TTextLine>;

// The columns a comparison passes over, index = column 1..8,192, and
// whether the mask is in force. A list that stopped at a bad item leaves
// the marks before it and the mask out of force.
struct ColumnMask {
    quint8 Active = 0;
    std::array<quint8, kMaskColumns + 1> Columns{};

    // Columns beyond the mask are never marked.
    bool Marked(qsizetype column) const {
        return column >= 1 && column <= kMaskColumns && Columns[size_t(column)] != 0;
    }
    void Clear() {
        Active = 0;
        Columns.fill(0);
    }
    bool operator==(const ColumnMask&) const = default;
};

// The lines of the two sides a text comparison works on: index 1 the left
// side, 2 the right one, 0 unused. The view names arrays and counts that
// live elsewhere (the pane stores, a test's own); nothing is copied, and
// the comparison opens and closes gap rows in these arrays themselves.
struct TextSides {
    std::array<TextLineArray, 3>& TextLines;
    std::array<int, 3>& LineCount;
    int& MaxLineCount;

    static bool IsSide(int side) { return side == 1 || side == 2; }
    static int OtherSide(int side) { return side == 1 ? 2 : 1; }
    void UpdateMaxLineCount() { MaxLineCount = std::max(LineCount[1], LineCount[2]); }
    // Closes slots first..last of lines (one of the two) and takes them off
    // its count.
    static void RemoveLineSlots(TextLineArray& lines, int first, int last, int& count) {
        if (first < 0 || last < first) return;
        lines.RemoveSlots(first, last);
        count = std::max(0, count - (last - first + 1));
    }
};

}  // namespace tandex::engine
