#include "jobs/shown_pair_load.h"

#include <atomic>

#include "jobs/pair_load.h"

namespace tandex::jobs {

namespace {

std::atomic<TShownPairLoad*> shown{nullptr};

}  // namespace

TShownPairLoad::TShownPairLoad(TPairLoad& load)
    : load_(load), document_(load.Document(), load.Engines(), load.View()), earlier_(shown.load(std::memory_order_relaxed)) {
    shown.store(this, std::memory_order_release);
}

TShownPairLoad::~TShownPairLoad() {
    TShownPairLoad* top = shown.load(std::memory_order_relaxed);
    if (top == this) {
        shown.store(earlier_, std::memory_order_release);
        return;
    }
    // A binding made later still stands: it shows what this one showed
    // before it when it ends.
    for (TShownPairLoad* later = top; later; later = later->earlier_)
        if (later->earlier_ == this) {
            later->earlier_ = earlier_;
            break;
        }
}

TShownPairLoad* TShownPairLoad::Current() { return shown.load(std::memory_order_acquire); }

}  // namespace tandex::jobs
