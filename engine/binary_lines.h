#pragma once
// The hexadecimal lines of a binary comparison, per pane: what a line
// shows (bytes, filler cells, blanks), and the arrays that hold millions of
// them without an allocation per line.

#include "engine/compare/slot_array.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

#include "config/core_api.h"

namespace tandex::engine {

// What a cell of a comparison's hexadecimal line shows.
enum TBinCell : quint8 {
    bcByte = 0,   // the byte's two digits and its character
    bcFill = 1,   // the byte is on the other side only
    bcBlank = 2,  // past the end of both files
};

// One line of the hexadecimal view. Its text lives in the store of the
// array that holds the line: a comparison's line keeps its cells, and the
// text is made from them when it is asked for; any other line keeps its
// text as it was given.
//
// A comparison of two large files holds millions of these per pane: the
// members are ordered so that a line takes 24 bytes, and a line of all
// zero bytes is an unused slot. Lines are read as values (see
// BinaryLineArray), which `->` serves as well as a pointer would.
struct TBinLine {
    qint64 Offset = 0;  // byte offset of the line in its file, -1 on the empty record

    TANDEX_CORE_API QByteArray HexText() const;
    // The same with the bytes shown as given, not as the settings say
    // (BCShowNoCtrl, BCShowNoExt).
    QByteArray HexText(bool showNoCtrl, bool showNoExt) const;
    const TBinLine* operator->() const { return this; }

private:
    friend class BinaryLineArray;
    enum Form : quint8 { fText, fBytes, fCells };
    const char* data_ = nullptr;
    quint32 size_ = 0;  // text bytes, or cells

public:
    quint8 Gap = 0;
    quint8 Differs = 0;

private:
    Form form_ = fText;
    quint8 used_ = 0;   // 0: the slot reads as a gap
};
static_assert(sizeof(TBinLine) == 24 && std::is_trivially_copyable_v<TBinLine> &&
              std::is_trivially_destructible_v<TBinLine>);

// The two digits and the character a byte shows in a hexadecimal line.
const char* BinaryCellText(quint8 byte);

// The shared empty line. Never write through it.
TANDEX_CORE_API TBinLine* EmptyBinaryLine();

// A pane's hexadecimal lines. Two files of some GiB give tens of millions
// of lines, so neither a line nor its text is an allocation of its own.
// Lines come in two forms. Plain lines (every cell a byte, none differing,
// offsets following on), nearly all lines of a long comparison, are kept
// as runs: a first line, a count and the bytes of all of them, which the
// two panes of equal lines share. Every other line is a record of its own
// in fixed blocks that never move (a record's address stays valid while
// it is stored), its text or cells in a byte store whose blocks never move
// either. Reading gives a line by value; a slot that holds neither reads
// as the empty record.
class BinaryLineArray {
public:
    static constexpr int kCapacity = kLineSlots;

    BinaryLineArray() = default;
    BinaryLineArray(const BinaryLineArray&) = delete;
    BinaryLineArray& operator=(const BinaryLineArray&) = delete;

    // A const value: a write through it would be lost.
    const TBinLine operator[](int i) const {
        if (i < 0 || i >= size_) return *EmptyBinaryLine();
        if (const TBinLine* line = lineAt(i); line && line->used_) return *line;
        if (const Run* run = findRun(i)) return runLine(*run, i);
        return *EmptyBinaryLine();
    }
    bool IsGap(int i) const {
        if (i < 0 || i >= size_) return true;
        const TBinLine* line = lineAt(i);
        return !(line && line->used_) && !findRun(i);
    }

    // A fresh zero-filled line without text in slot i.
    TBinLine* New(int i);
    // A fresh line in slot i showing text.
    TBinLine* NewText(int i, const QByteArray& text);
    // A fresh line in slot i made of count cells: the bytes, and the kind of
    // each cell, or null when every cell shows its byte.
    TBinLine* NewCells(int i, const quint8* bytes, const TBinCell* kinds, int count);
    // count plain lines of cells bytes each from slot first on, the same in
    // both arrays: line k shows bytes[k * cells ...], its offset is the
    // side's offset + k * step, and it does not differ. The bytes are
    // stored once, in left's store, and right shares them.
    static void NewEqualLines(BinaryLineArray& left, BinaryLineArray& right, int first, int count, int cells,
                              const quint8* bytes, qint64 leftOffset, qint64 rightOffset, qint64 step);
    // Sets the differing mark of a stored line (a gap stays as it is).
    void SetDiffers(int i, bool value);
    // The slot after the run of plain lines that holds slot i, or i when
    // i is no plain line, so whole-array loops can take a run at a time.
    int PlainRunEnd(int i) const {
        if (i < 0 || i >= size_) return i;
        if (const TBinLine* line = lineAt(i); line && line->used_) return i;
        const Run* run = findRun(i);
        return run ? run->first + run->count : i;
    }
    // The first slot of that run, or i.
    int PlainRunBegin(int i) const {
        if (i < 0 || i >= size_) return i;
        if (const TBinLine* line = lineAt(i); line && line->used_) return i;
        const Run* run = findRun(i);
        return run ? run->first : i;
    }
    // Of slots 0..count-1: those holding a line, and those that read as
    // differing (a gap reads so, as the empty record does).
    TANDEX_CORE_API int PresentCount(int count) const;
    int DifferingCount(int count) const;
    // Frees the lines of slots first..last; they read as gaps afterwards.
    void Free(int first, int last);
    void Clear();
    void Reserve(int n) { blocks_.reserve(size_t((std::clamp(n, 0, kCapacity) + kBlockLines - 1) / kBlockLines)); }
    int StoredSize() const { return size_; }
    void swap(BinaryLineArray& other) noexcept;
    quint64 Stamp() const { return stamp_; }
    void Touch() { touch(); }

private:
    // Large blocks: every block is a mapping of its own, and unmapping
    // thousands of them took longer than the comparison itself. A block's
    // pages are taken from the system zero-filled, only as lines reach them.
    static constexpr int kBlockLines = 65536;
    static constexpr size_t kStoreBlock = size_t(8) << 20;
    struct BlockFree {
        void operator()(TBinLine* block) const noexcept;
    };
    using Block = std::unique_ptr<TBinLine[], BlockFree>;
    using StoreBlock = std::shared_ptr<char[]>;
    // Plain lines first..first+count-1.
    struct Run {
        int first = 0;
        int count = 0;
        int cells = 0;
        qint64 offset = 0;
        qint64 step = 0;
        const char* bytes = nullptr;
        int end() const { return first + count; }
    };

    TBinLine* lineAt(int i) const {
        const size_t b = size_t(i / kBlockLines);
        return b < blocks_.size() && blocks_[b] ? &blocks_[b][size_t(i % kBlockLines)] : nullptr;
    }
    static TBinLine runLine(const Run& run, int i) {
        TBinLine line;
        const int k = i - run.first;
        line.Offset = run.offset + k * run.step;
        line.data_ = run.bytes + qsizetype(k) * run.cells;
        line.size_ = quint32(run.cells);
        line.form_ = TBinLine::fBytes;
        line.used_ = 1;
        return line;
    }
    TANDEX_CORE_API const Run* findRun(int i) const;
    // Takes slots first..last out of the runs.
    void cutRuns(int first, int last);
    void addRun(const Run& run);
    void tally(int count, int& present, int& differing) const;
    TBinLine* fresh(int i);
    char* storeBytes(size_t n);
    void touch() noexcept;

    std::vector<Block> blocks_;
    // Per block: its records and the stretch they lie in, so counting the
    // records reads only that stretch of a block that holds a few.
    struct BlockUse {
        int records = 0;
        int low = kBlockLines;
        int high = -1;
    };
    std::vector<BlockUse> uses_;  // as many as blocks_
    void recordFreed(size_t b) {
        if (--uses_[b].records == 0) uses_[b] = BlockUse{};
    }
    std::vector<Run> runs_;  // ascending, apart from each other and from the records
    // The run the last read found: reads in order then need no search.
    mutable std::atomic<size_t> cursor_{0};
    int size_ = 0;  // slots up to the last stored line
    // The byte store: whole blocks, the last one filled up to top_. Texts
    // longer than a block get a block of their own. Blocks of the other
    // array whose bytes runs here share are held in borrowed_.
    std::vector<StoreBlock> store_;
    std::vector<StoreBlock> borrowed_;
    size_t top_ = kStoreBlock;
    size_t lastBlockSize_ = 0;
    // Bytes of the last block below this the other array may share: they
    // are never given back.
    size_t sharedTop_ = 0;
    // While every text went to a slot above those stored before, freeing the
    // last slots may give their bytes back (the comparison takes back its
    // unfinished lines after every pass).
    bool ordered_ = true;
    int lastWritten_ = -1;
    quint64 stamp_ = 0;
};

}  // namespace tandex::engine
