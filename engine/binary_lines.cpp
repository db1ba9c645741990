// The hexadecimal lines of a binary comparison.

#include "engine/binary_lines.h"

#include "access/text_files.h"
#include "config/app_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tandex::engine {

namespace {

TBinLine makeEmptyBinaryLine() {
    TBinLine line;
    line.Offset = -1;
    line.Gap = 1;
    line.Differs = 1;
    return line;
}

}  // namespace

// The shared empty line lives for the whole run, made when it is first
// asked for: a comparison of texts never does.
TBinLine* EmptyBinaryLine() {
    static TBinLine sharedEmptyBinaryLine = makeEmptyBinaryLine();
    return &sharedEmptyBinaryLine;
}

namespace {

constexpr char kCellFiller = char(0xA0);

// Per byte: its two digits and the character shown for it (bytes at or
// above 128 as their own Windows-1252 character, a blank where it has none).
struct CellTexts {
    char text[256][3];
    CellTexts(bool showNoCtrl, bool showNoExt) {
        for (int b = 0; b < 256; ++b) {
            QChar high, low;
            const QChar shown = access::FZHexByte(quint8(b), high, low, showNoCtrl, showNoExt);
            text[b][0] = char(high.unicode());
            text[b][1] = char(low.unicode());
            QByteArray ansi;
            if (shown.unicode() < 0x80) {
                ansi = QByteArray(1, char(shown.unicode()));
            } else {
                access::FZEncodeLine(QString(shown), access::fkAnsi, access::lbLf, ansi);
                ansi.chop(1);
            }
            text[b][2] = ansi.isEmpty() ? ' ' : ansi[0];
        }
    }
};

// The table of the display settings in force. Lines keep their bytes and
// are given their text when drawn, so a change of the settings shows at
// once; one table per combination keeps every table immutable once made.
const CellTexts& cellTexts(bool showNoCtrl, bool showNoExt) {
    static const CellTexts texts[2][2] = {{CellTexts(false, false), CellTexts(false, true)},
                                          {CellTexts(true, false), CellTexts(true, true)}};
    return texts[showNoCtrl ? 1 : 0][showNoExt ? 1 : 0];
}

const CellTexts& currentCellTexts() {
    const auto& settings = config::AppSettings();
    return cellTexts(settings.BCShowNoCtrl, settings.BCShowNoExt);
}

}  // namespace

const char* BinaryCellText(quint8 byte) { return currentCellTexts().text[byte]; }

QByteArray TBinLine::HexText() const {
    if (form_ == fText) return QByteArray(data_, qsizetype(size_));
    const auto& settings = config::AppSettings();
    return HexText(settings.BCShowNoCtrl, settings.BCShowNoExt);
}

QByteArray TBinLine::HexText(bool showNoCtrl, bool showNoExt) const {
    if (form_ == fText) return QByteArray(data_, qsizetype(size_));
    // Two digits and a blank per cell, two blanks, then a character per cell.
    const int cells = int(size_);
    QByteArray out(4 * cells + 2, ' ');
    char* line = out.data();
    const auto* bytes = reinterpret_cast<const quint8*>(data_);
    const auto* kinds = form_ == fCells ? reinterpret_cast<const TBinCell*>(data_ + cells) : nullptr;
    const CellTexts& texts = cellTexts(showNoCtrl, showNoExt);
    for (int k = 0; k < cells; ++k) {
        const TBinCell kind = kinds ? kinds[k] : bcByte;
        if (kind == bcBlank) continue;
        char* hex = line + 3 * k;
        char* shown = line + 3 * cells + 2 + k;
        if (kind == bcFill) {
            hex[0] = hex[1] = *shown = kCellFiller;
        } else {
            const char* text = texts.text[bytes[k]];
            hex[0] = text[0];
            hex[1] = text[1];
            *shown = text[2];
        }
    }
    return out;
}

void BinaryLineArray::touch() noexcept {
    static std::atomic<quint64> counter{0};
    stamp_ = ++counter;
}

void BinaryLineArray::BlockFree::operator()(TBinLine* block) const noexcept { std::free(block); }

const BinaryLineArray::Run* BinaryLineArray::findRun(int i) const {
    const size_t n = runs_.size();
    if (n == 0) return nullptr;
    // Reads mostly go forwards or backwards line by line: the run found last
    // time, or the one next to it, is the answer, or i lies between them.
    size_t c = std::min(cursor_.load(std::memory_order_relaxed), n - 1);
    const Run& at = runs_[c];
    if (i >= at.first) {
        if (i < at.end()) return &at;
        if (c + 1 == n || i < runs_[c + 1].first) return nullptr;
        if (i < runs_[c + 1].end()) {
            cursor_.store(c + 1, std::memory_order_relaxed);
            return &runs_[c + 1];
        }
    } else if (c > 0 && i >= runs_[c - 1].first) {
        if (i >= runs_[c - 1].end()) return nullptr;
        cursor_.store(c - 1, std::memory_order_relaxed);
        return &runs_[c - 1];
    }
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i, [](int row, const Run& r) { return row < r.first; });
    if (it == runs_.begin()) return nullptr;
    --it;
    cursor_.store(size_t(it - runs_.begin()), std::memory_order_relaxed);
    return i < it->end() ? &*it : nullptr;
}

void BinaryLineArray::cutRuns(int first, int last) {
    if (runs_.empty() || first > last || runs_.back().end() <= first || runs_.front().first > last) return;
    auto from = std::upper_bound(runs_.begin(), runs_.end(), first, [](int row, const Run& r) { return row < r.end(); });
    auto to = from;
    while (to != runs_.end() && to->first <= last) ++to;
    if (from == to) return;
    // What is left of the runs the slots cut: a head and a tail at most.
    std::vector<Run> kept;
    if (from->first < first) {
        Run head = *from;
        head.count = first - head.first;
        kept.push_back(head);
    }
    const Run& lastCut = *(to - 1);
    if (lastCut.end() > last + 1) {
        Run tail = lastCut;
        const int skip = last + 1 - tail.first;
        tail.first += skip;
        tail.count -= skip;
        tail.offset += skip * tail.step;
        tail.bytes += qsizetype(skip) * tail.cells;
        kept.push_back(tail);
    }
    const auto at = runs_.erase(from, to);
    runs_.insert(at, kept.begin(), kept.end());
    cursor_.store(0, std::memory_order_relaxed);
}

void BinaryLineArray::addRun(const Run& run) {
    cutRuns(run.first, run.end() - 1);
    if (!runs_.empty()) {
        // A run that goes on from the last one joins it.
        Run& back = runs_.back();
        if (back.end() == run.first && back.cells == run.cells && back.step == run.step &&
            back.offset + back.count * back.step == run.offset &&
            back.bytes + qsizetype(back.count) * back.cells == run.bytes) {
            back.count += run.count;
            return;
        }
    }
    const auto at = std::upper_bound(runs_.begin(), runs_.end(), run.first,
                                     [](int row, const Run& r) { return row < r.first; });
    runs_.insert(at, run);
}

TBinLine* BinaryLineArray::fresh(int i) {
    if (i < 0 || i >= kCapacity) throw std::length_error(kMaxEntryText.toStdString());
    touch();
    cutRuns(i, i);
    const size_t b = size_t(i / kBlockLines);
    if (b >= blocks_.size()) {
        blocks_.resize(b + 1);
        uses_.resize(b + 1);
    }
    if (!blocks_[b]) {
        // All zero bytes are an unused line.
        auto* block = static_cast<TBinLine*>(std::calloc(size_t(kBlockLines), sizeof(TBinLine)));
        if (!block) throw std::bad_alloc();
        blocks_[b] = Block(block);
    }
    const int k = i % kBlockLines;
    TBinLine* line = &blocks_[b][size_t(k)];
    if (!line->used_) {
        BlockUse& use = uses_[b];
        ++use.records;
        use.low = std::min(use.low, k);
        use.high = std::max(use.high, k);
    }
    *line = TBinLine{};
    line->used_ = 1;
    size_ = std::max(size_, i + 1);
    return line;
}

TBinLine* BinaryLineArray::New(int i) {
    TBinLine* line = fresh(i);
    line->data_ = "";
    return line;
}

namespace {

// A block of the byte store. Lines fill it front to back in one go, and
// taking its fresh memory a small page at a time cost more than the whole
// comparison of equal files besides: the block asks for large pages.
std::shared_ptr<char[]> newStoreBlock(size_t n) {
    if (n % kLargePageBytes != 0) return std::shared_ptr<char[]>(new char[n]);
    auto* block = static_cast<char*>(MapLargePages(n));
    if (!block) throw std::bad_alloc();
    return std::shared_ptr<char[]>(block, [n](char* p) { ReleaseLargePages(p, n); });
}

}  // namespace

char* BinaryLineArray::storeBytes(size_t n) {
    if (n > kStoreBlock) {
        // A block of its own, which the next text does not share.
        store_.push_back(newStoreBlock(n));
        top_ = lastBlockSize_ = n;
        sharedTop_ = 0;
        return store_.back().get();
    }
    if (kStoreBlock - std::min(top_, kStoreBlock) < n || lastBlockSize_ != kStoreBlock) {
        store_.push_back(newStoreBlock(kStoreBlock));
        top_ = 0;
        sharedTop_ = 0;
        lastBlockSize_ = kStoreBlock;
    }
    char* at = store_.back().get() + top_;
    top_ += n;
    return at;
}

TBinLine* BinaryLineArray::NewText(int i, const QByteArray& text) {
    TBinLine* line = fresh(i);
    if (i <= lastWritten_) ordered_ = false;
    lastWritten_ = i;
    char* at = storeBytes(size_t(text.size()));
    std::copy(text.cbegin(), text.cend(), at);
    line->data_ = at;
    line->size_ = quint32(text.size());
    line->form_ = TBinLine::fText;
    return line;
}

TBinLine* BinaryLineArray::NewCells(int i, const quint8* bytes, const TBinCell* kinds, int count) {
    TBinLine* line = fresh(i);
    if (i <= lastWritten_) ordered_ = false;
    lastWritten_ = i;
    const size_t n = size_t(count);
    // Lines whose cells all show a byte store just the bytes.
    if (kinds && std::all_of(kinds, kinds + count, [](TBinCell k) { return k == bcByte; })) kinds = nullptr;
    char* at = storeBytes(kinds ? 2 * n : n);
    std::copy(bytes, bytes + count, at);
    if (kinds) std::copy(kinds, kinds + count, at + n);
    line->data_ = at;
    line->size_ = quint32(count);
    line->form_ = kinds ? TBinLine::fCells : TBinLine::fBytes;
    return line;
}

void BinaryLineArray::NewEqualLines(BinaryLineArray& left, BinaryLineArray& right, int first, int count,
                                    int cells, const quint8* bytes, qint64 leftOffset, qint64 rightOffset,
                                    qint64 step) {
    if (count <= 0 || cells <= 0) return;
    if (first < 0 || count > kCapacity - first) throw std::length_error(kMaxEntryText.toStdString());
    left.touch();
    right.touch();
    // Records in the way go: a slot holds one line.
    for (BinaryLineArray* side : {&left, &right}) {
        for (int i = first; i < first + count && i < side->size_;) {
            const size_t b = size_t(i / kBlockLines);
            if (b >= side->blocks_.size()) break;
            const int blockEnd = int(b + 1) * kBlockLines;
            if (!side->blocks_[b]) {
                i = blockEnd;
                continue;
            }
            for (; i < std::min({first + count, side->size_, blockEnd}); ++i) {
                TBinLine& line = side->blocks_[b][size_t(i % kBlockLines)];
                if (!line.used_) continue;
                line = TBinLine{};
                side->recordFreed(b);
            }
        }
    }
    if (first <= left.lastWritten_) left.ordered_ = false;
    left.lastWritten_ = std::max(left.lastWritten_, first + count - 1);
    const size_t rowBytes = size_t(cells);
    // Runs never cross a block of the store: fill the last block, then
    // start new ones.
    const int perBlock = int(kStoreBlock / rowBytes);
    for (int done = 0; done < count;) {
        int room = left.lastBlockSize_ == kStoreBlock ? int((kStoreBlock - std::min(left.top_, kStoreBlock)) / rowBytes) : 0;
        if (room == 0) room = perBlock;  // storeBytes starts a new block
        const int n = std::min(room, count - done);
        char* at = left.storeBytes(size_t(n) * rowBytes);
        std::memcpy(at, bytes + qsizetype(done) * cells, size_t(n) * rowBytes);
        left.sharedTop_ = left.top_;
        const StoreBlock& block = left.store_.back();
        if (right.borrowed_.empty() || right.borrowed_.back() != block) right.borrowed_.push_back(block);
        left.addRun({first + done, n, cells, leftOffset + done * step, step, at});
        right.addRun({first + done, n, cells, rightOffset + done * step, step, at});
        done += n;
    }
    left.size_ = std::max(left.size_, first + count);
    right.size_ = std::max(right.size_, first + count);
}

void BinaryLineArray::SetDiffers(int i, bool value) {
    if (i < 0 || i >= size_) return;
    if (TBinLine* line = lineAt(i); line && line->used_) {
        line->Differs = value ? 1 : 0;
        return;
    }
    const Run* run = findRun(i);
    if (!run || !value) return;
    // The line leaves its run for a record of its own; its bytes stay
    // where they are, in a block this array holds.
    const TBinLine shown = runLine(*run, i);
    TBinLine* line = fresh(i);
    *line = shown;
    line->Differs = 1;
}

void BinaryLineArray::tally(int count, int& present, int& differing) const {
    present = differing = 0;
    count = std::min(count, size_);
    for (const Run& run : runs_) present += std::clamp(count - run.first, 0, run.count);
    for (size_t b = 0; b < blocks_.size() && int(b) * kBlockLines < count; ++b) {
        const BlockUse& use = uses_[b];
        if (!blocks_[b] || use.records == 0) continue;
        const int end = std::min(use.high + 1, count - int(b) * kBlockLines);
        int seen = 0;
        for (int k = use.low; k < end && seen < use.records; ++k) {
            const TBinLine& line = blocks_[b][size_t(k)];
            if (!line.used_) continue;
            ++seen;
            ++present;
            if (line.Differs) ++differing;
        }
    }
}

int BinaryLineArray::PresentCount(int count) const {
    int present = 0, differing = 0;
    tally(count, present, differing);
    return present;
}

int BinaryLineArray::DifferingCount(int count) const {
    int present = 0, differing = 0;
    tally(count, present, differing);
    return differing + std::max(count, 0) - present;
}

void BinaryLineArray::Free(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, size_ - 1);
    touch();
    cutRuns(first, last);
    const char* lowest = nullptr;
    const char* base = store_.empty() ? nullptr : store_.back().get();
    for (int i = first; i <= last; ++i) {
        const size_t b = size_t(i / kBlockLines);
        if (b >= blocks_.size()) break;
        if (!blocks_[b]) {
            i = int(b + 1) * kBlockLines - 1;
            continue;
        }
        TBinLine* line = &blocks_[b][size_t(i % kBlockLines)];
        if (!line->used_) continue;
        // Texts of other blocks, or of no block at all, are compared as addresses only.
        const std::less<const char*> before;
        if (base && !before(line->data_, base) && before(line->data_, base + lastBlockSize_) &&
            (!lowest || before(line->data_, lowest)))
            lowest = line->data_;
        *line = TBinLine{};
        recordFreed(b);
    }
    if (last < size_ - 1 || first > last) return;
    const int runsEnd = runs_.empty() ? 0 : runs_.back().end();
    while (size_ > runsEnd) {
        const size_t b = size_t((size_ - 1) / kBlockLines);
        if (b >= blocks_.size() || !blocks_[b] || uses_[b].records == 0) {
            size_ = std::max(runsEnd, int(b) * kBlockLines);
            continue;
        }
        if (blocks_[b][size_t((size_ - 1) % kBlockLines)].used_) break;
        --size_;
    }
    // Every text stored after the first freed one belonged to a freed line;
    // bytes the other array may share stay.
    if (ordered_ && lowest && lastWritten_ >= first) top_ = std::max(size_t(lowest - base), sharedTop_);
    lastWritten_ = std::min(lastWritten_, size_ - 1);
    while (!blocks_.empty() && size_t(size_) <= (blocks_.size() - 1) * size_t(kBlockLines)) {
        blocks_.pop_back();
        uses_.pop_back();
    }
}

void BinaryLineArray::Clear() {
    touch();
    blocks_.clear();
    blocks_.shrink_to_fit();
    uses_.clear();
    uses_.shrink_to_fit();
    runs_.clear();
    runs_.shrink_to_fit();
    cursor_.store(0, std::memory_order_relaxed);
    store_.clear();
    store_.shrink_to_fit();
    borrowed_.clear();
    borrowed_.shrink_to_fit();
    size_ = 0;
    top_ = kStoreBlock;
    lastBlockSize_ = 0;
    sharedTop_ = 0;
    ordered_ = true;
    lastWritten_ = -1;
}

void BinaryLineArray::swap(BinaryLineArray& other) noexcept {
    blocks_.swap(other.blocks_);
    uses_.swap(other.uses_);
    runs_.swap(other.runs_);
    cursor_.store(0, std::memory_order_relaxed);
    other.cursor_.store(0, std::memory_order_relaxed);
    store_.swap(other.store_);
    borrowed_.swap(other.borrowed_);
    std::swap(size_, other.size_);
    std::swap(top_, other.top_);
    std::swap(lastBlockSize_, other.lastBlockSize_);
    std::swap(sharedTop_, other.sharedTop_);
    std::swap(ordered_, other.ordered_);
    std::swap(lastWritten_, other.lastWritten_);
    touch();
    other.touch();
}

}  // namespace tandex::engine
