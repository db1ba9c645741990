// Text line records come from slabs of a thousand records each, and of a
// huge page each once there are many.
//
// Loading a file makes one record per line, millions for a large file, and
// a general-purpose allocation per record cost more than reading the file.
// A slab serves its records one after the other; a freed record goes back
// to its own slab, and a slab whose records are all freed goes back to the
// system, so closing a file gives its memory back as before. One lock
// guards the pool: nothing ties a record to one thread. The address
// sanitizer build takes every record from the system instead, so that a
// record used after it was freed is still caught.

#include "engine/compare/text_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>


#define TANDEX_LINE_POOL TANDEX_OWN_MEMORY

namespace tandex::engine {

namespace {

TTextLine makeEmptyTextLine() {
    TTextLine line;
    line.LineNumber = -1;
    line.Gap = 1;
    line.Differs = 1;
    return line;
}

// The shared empty record lives for the whole run.
TTextLine sharedEmptyTextLine = makeEmptyTextLine();

}  // namespace

TTextLine* EmptyTextLine() { return &sharedEmptyTextLine; }

#if TANDEX_LINE_POOL
namespace {

// A record's place in a slab; while free it links the slab's free places.
// A place holds nothing else: a line costs its record's bytes alone, and
// the slab of a freed record is found by its address.
union Place {
    Place* nextFree;
    alignas(TTextLine) unsigned char record[sizeof(TTextLine)];
};
static_assert(sizeof(Place) == sizeof(TTextLine));

// A small slab stays below the size the system allocator maps on its own:
// it comes from the ordinary heap, and freeing one costs no unmapping.
constexpr int kSlabPlaces = 1024;
// Once a file of many lines is loading, slabs are whole huge pages: the
// first touch of every 4 KiB page of millions of records cost more than
// making the records.
constexpr std::size_t kHugeSlabBytes = kLargePageBytes;
constexpr int kSmallSlabsBeforeHuge = 64;

struct Slab {
    Slab* prev = nullptr;  // links of the list of slabs with free places
    Slab* next = nullptr;
    Place* freeList = nullptr;
    int live = 0;
    int places = 0;
    int unused = 0;  // places never handed out, at the end
    bool listed = false;
    bool huge = false;
    Place* place(int i) { return reinterpret_cast<Place*>(this + 1) + i; }
};
static_assert(sizeof(Slab) % alignof(Place) == 0);

Slab* makeSlab(bool wantHuge) {
    void* memory = nullptr;
    int places = kSlabPlaces;
    bool huge = false;
    if (wantHuge && (memory = MapLargePages(kHugeSlabBytes))) {
        places = int((kHugeSlabBytes - sizeof(Slab)) / sizeof(Place));
        huge = true;
    }
    if (!memory) memory = ::operator new(sizeof(Slab) + std::size_t(kSlabPlaces) * sizeof(Place));
    Slab* slab = new (memory) Slab;
    slab->places = slab->unused = places;
    slab->huge = huge;
    return slab;
}

bool holds(const Slab* slab, const void* record) {
    const auto* p = static_cast<const unsigned char*>(record);
    const auto* first = reinterpret_cast<const unsigned char*>(slab + 1);
    return p >= first && p < first + std::size_t(slab->places) * sizeof(Place);
}

void dropSlab(Slab* slab) {
    if (slab->huge) ReleaseLargePages(slab, kHugeSlabBytes);
    else ::operator delete(slab);
}

class Pool {
public:
    void* take() {
        std::lock_guard lock(mutex_);
        if (!current_ || !hasRoom(current_)) nextCurrent();
        Slab* slab = current_;
        Place* place;
        if (slab->freeList) {
            place = slab->freeList;
            slab->freeList = place->nextFree;
        } else {
            place = slab->place(slab->places - slab->unused--);
        }
        ++slab->live;
        return place->record;
    }

    void give(void* record) {
        auto* place = static_cast<Place*>(record);
        std::lock_guard lock(mutex_);
        Slab* slab = owner(record);
        place->nextFree = slab->freeList;
        slab->freeList = place;
        --slab->live;
        if (slab == current_) return;
        if (slab->live == 0) {
            unlist(slab);
            drop(slab);
        } else if (!slab->listed) {
            list(slab);
        }
    }

    // The places of the slab being filled that were never handed out, past
    // the small page the last record is on, go back to the system; they
    // come back zero-filled when records reach them.
    void releaseUnused() {
        std::lock_guard lock(mutex_);
        if (!current_ || !current_->huge || current_->unused == 0) return;
        const auto page = quintptr(::sysconf(_SC_PAGESIZE));
        const auto from = (reinterpret_cast<quintptr>(current_->place(current_->places - current_->unused)) + page - 1) &
                          ~(page - 1);
        const auto end = reinterpret_cast<quintptr>(current_) + kHugeSlabBytes;
        if (from < end) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
    }

private:
    static bool hasRoom(const Slab* slab) { return slab->freeList || slab->unused > 0; }

    // Records go back mostly in the order they came, so the slab of the
    // last one given back is asked first.
    Slab* owner(const void* record) {
        if (lastOwner_ && holds(lastOwner_, record)) return lastOwner_;
        const auto above = std::upper_bound(byAddress_.begin(), byAddress_.end(), record,
                                            [](const void* r, const Slab* s) { return std::less<>()(r, s); });
        lastOwner_ = *(above - 1);
        return lastOwner_;
    }
    Slab* newSlab(bool wantHuge) {
        Slab* slab = makeSlab(wantHuge);
        const auto at = std::upper_bound(byAddress_.begin(), byAddress_.end(), slab, std::less<>());
        byAddress_.insert(at, slab);
        return slab;
    }

    // The slab given up as current stays only while it holds records.
    void nextCurrent() {
        Slab* old = current_;
        if (first_) {
            current_ = first_;
            unlist(current_);
        } else {
            current_ = newSlab(slabs_ >= kSmallSlabsBeforeHuge);
            ++slabs_;
        }
        if (old && old->live == 0) drop(old);
        else if (old && hasRoom(old)) list(old);
    }
    void drop(Slab* slab) {
        --slabs_;
        byAddress_.erase(std::lower_bound(byAddress_.begin(), byAddress_.end(), slab, std::less<>()));
        if (lastOwner_ == slab) lastOwner_ = nullptr;
        dropSlab(slab);
    }
    void list(Slab* slab) {
        slab->prev = nullptr;
        slab->next = first_;
        if (first_) first_->prev = slab;
        first_ = slab;
        slab->listed = true;
    }
    void unlist(Slab* slab) {
        if (!slab->listed) return;
        if (slab->prev) slab->prev->next = slab->next;
        else first_ = slab->next;
        if (slab->next) slab->next->prev = slab->prev;
        slab->prev = slab->next = nullptr;
        slab->listed = false;
    }

    std::mutex mutex_;
    Slab* current_ = nullptr;
    Slab* first_ = nullptr;
    int slabs_ = 0;
    std::vector<Slab*> byAddress_;  // every slab, ascending by address
    Slab* lastOwner_ = nullptr;
};

// Never destroyed: records of static lifetime are freed after every other
// static object.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace
#endif

void ReleaseUnusedTextLineRoom() noexcept {
#if TANDEX_LINE_POOL
    pool().releaseUnused();
#endif
}

void* TTextLine::operator new(std::size_t size) {
#if TANDEX_LINE_POOL
    if (size == sizeof(TTextLine)) return pool().take();
#endif
    return ::operator new(size);
}

void TTextLine::operator delete(void* record, [[maybe_unused]] std::size_t size) noexcept {
#if TANDEX_LINE_POOL
    if (record && size == sizeof(TTextLine)) {
        pool().give(record);
        return;
    }
#endif
    ::operator delete(record);
}

}  // namespace tandex::engine
