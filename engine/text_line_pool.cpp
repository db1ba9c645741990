// Text line records come from slabs of a thousand records each.
//
// Loading a file makes one record per line, millions for a large file, and
// a general-purpose allocation per record cost more than reading the file.
// A slab serves its records one after the other; a freed record goes back
// to its own slab, and a slab whose records are all freed goes back to the
// system, so closing a file gives its memory back as before. One lock
// guards the pool: nothing ties a record to one thread. The address
// sanitizer build takes every record from the system instead, so that a
// record used after it was freed is still caught.

#include "engine/pane_stores.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TANDEX_LINE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TANDEX_LINE_POOL 0
#endif
#endif
#ifndef TANDEX_LINE_POOL
#define TANDEX_LINE_POOL 1
#endif

namespace tandex::engine {

#if TANDEX_LINE_POOL
namespace {

struct Slab;

// A record's place in a slab; while free it links the slab's free places.
struct Place {
    Slab* slab;
    union {
        Place* nextFree;
        alignas(TTextLine) unsigned char record[sizeof(TTextLine)];
    };
};

// Below the size the system allocator maps on its own: a slab comes from
// the ordinary heap, and freeing one costs no unmapping.
constexpr int kSlabPlaces = 1024;

struct Slab {
    Slab* prev = nullptr;  // links of the list of slabs with free places
    Slab* next = nullptr;
    Place* freeList = nullptr;
    int live = 0;
    int unused = kSlabPlaces;  // places never handed out, at the end
    bool listed = false;
    Place places[kSlabPlaces];
};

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
            place = &slab->places[kSlabPlaces - slab->unused--];
            place->slab = slab;
        }
        ++slab->live;
        return place->record;
    }

    void give(void* record) {
        auto* place = reinterpret_cast<Place*>(static_cast<unsigned char*>(record) - offsetof(Place, record));
        std::lock_guard lock(mutex_);
        Slab* slab = place->slab;
        place->nextFree = slab->freeList;
        slab->freeList = place;
        --slab->live;
        if (slab == current_) return;
        if (slab->live == 0) {
            unlist(slab);
            delete slab;
        } else if (!slab->listed) {
            list(slab);
        }
    }

private:
    static bool hasRoom(const Slab* slab) { return slab->freeList || slab->unused > 0; }

    // The slab given up as current stays only while it holds records.
    void nextCurrent() {
        Slab* old = current_;
        if (first_) {
            current_ = first_;
            unlist(current_);
        } else {
            current_ = new Slab;
        }
        if (old && old->live == 0) delete old;
        else if (old && hasRoom(old)) list(old);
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
};

// Never destroyed: records of static lifetime are freed after every other
// static object.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace
#endif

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
