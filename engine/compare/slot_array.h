#pragma once
// Slot arrays: a side's records by row, item i of the left array and item
// i of the right one forming one row. A slot with nothing in it reads as
// the shared empty record of its kind (a gap row), which the header of the
// record kind names by specialising detail::emptyRecord.
//
// The arrays have a fixed logical size but grow their storage only as far
// as slots are really filled, so an idle array costs next to nothing.
// Records are owned by their slots.

#include "engine/compare/large_pages.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config/core_api.h"

namespace tandex::engine {

// Slots of each side's array; the spare ones above the line limit stay empty.
inline constexpr int kLineSlots = 6'000'020;
// The text shown when a store or a list is full.
inline const QString kMaxEntryText = QStringLiteral("==>> MAX-ENTRY reached! <<==");
// Lines a side holds at most; gap rows never push a side past it either.
inline constexpr int kMaxFileLines = 5'999'999;

namespace detail {
template <class Rec> Rec* emptyRecord();
}  // namespace detail

// A side's array of record slots. Reading any slot (also one past the
// stored part, or outside the array) gives the record or the shared empty
// record; writing beyond the last slot is refused with the store-full text.
template <class Rec>
class TANDEX_CORE_API SlotArray {
public:
    static constexpr int kCapacity = kLineSlots;

    Rec* operator[](int i) const {
        if (i < 0 || i >= int(slots_.size()) || !slots_[size_t(i)]) return detail::emptyRecord<Rec>();
        return slots_[size_t(i)].get();
    }
    bool IsGap(int i) const { return operator[](i) == detail::emptyRecord<Rec>(); }

    // Puts a record into slot i (freeing what was there) and returns it.
    Rec* Put(int i, std::unique_ptr<Rec> rec) {
        if (i < 0 || i >= kCapacity) throw std::length_error(kMaxEntryText.toStdString());
        touch();
        if (size_t(i) >= slots_.size()) {
            if (!rec) return detail::emptyRecord<Rec>();
            slots_.resize(size_t(i) + 1);
        }
        slots_[size_t(i)] = std::move(rec);
        return operator[](i);
    }
    // A fresh zero-filled record in slot i.
    Rec* New(int i) { return Put(i, std::make_unique<Rec>()); }
    // Takes the record out of slot i, which becomes a gap (null for a gap).
    std::unique_ptr<Rec> Take(int i) {
        if (i < 0 || i >= int(slots_.size())) return nullptr;
        touch();
        return std::move(slots_[size_t(i)]);
    }
    // Frees the records of slots first..last; they read as gaps afterwards.
    void Free(int first, int last) {
        if (first < 0) first = 0;
        last = std::min(last, int(slots_.size()) - 1);
        touch();
        for (int i = first; i <= last; ++i) slots_[size_t(i)].reset();
        trim();
    }
    // Closes slots first..last by moving the following slots down; the tail
    // reads as gaps. Records still in the closed slots are freed.
    void RemoveSlots(int first, int last) {
        if (first < 0) first = 0;
        if (last < first || first >= int(slots_.size())) return;
        last = std::min(last, int(slots_.size()) - 1);
        touch();
        slots_.erase(slots_.begin() + first, slots_.begin() + last + 1);
        trim();
    }
    // Opens count gap slots at index at: the slots from there move up by
    // count. Records that would land at or beyond limit are freed.
    void InsertSlots(int at, int count, int limit = kMaxFileLines) {
        if (count <= 0 || at < 0 || at >= limit) return;
        if (at >= int(slots_.size())) return;  // only gaps behind: nothing moves
        limit = std::min(limit, kCapacity);
        touch();
        const size_t oldSize = slots_.size();
        slots_.resize(oldSize + size_t(count));
        std::move_backward(slots_.begin() + at, slots_.begin() + qsizetype(oldSize), slots_.end());
        if (int(slots_.size()) > limit) slots_.resize(size_t(limit));
        trim();
    }
    // Frees every record.
    void Clear() {
        touch();
        slots_.clear();
        slots_.shrink_to_fit();
    }
    // Room for n slots, so that filling millions of them in order does not
    // copy the array over and over; the room itself costs no records.
    void Reserve(int n) { slots_.reserve(size_t(std::clamp(n, 0, kCapacity))); }
    // Slots that may hold a record (everything behind is a gap).
    int StoredSize() const { return int(slots_.size()); }
    void swap(SlotArray& other) noexcept {
        slots_.swap(other.slots_);
        touch();
        other.touch();
    }
    // Changes whenever records come, go or move, and never comes back to
    // an earlier value, so a summary of the array can tell it is stale.
    quint64 Stamp() const { return stamp_; }
    void Touch() { touch(); }

private:
    void trim() {
        while (!slots_.empty() && !slots_.back()) slots_.pop_back();
    }
    void touch() noexcept {
        static std::atomic<quint64> counter{0};
        stamp_ = ++counter;
    }
    std::vector<std::unique_ptr<Rec>, SlotBlockAllocator<std::unique_ptr<Rec>>> slots_;
    quint64 stamp_ = 0;
};

}  // namespace tandex::engine
