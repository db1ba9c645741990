#pragma once
// A few threads that wait for the disk together, made once for a run of
// many batches (a copy's replaced files) and reused for every batch: each
// batch's flushes share the journal commits and the disk's cache flushes
// as they did with threads made per batch, without making and ending up
// to a few dozen threads for every hundred files. A batch is a pool's run:
// the caller flushes too, and takes the share of a thread the system will
// not make.

#include "config/worker_pool.h"

#include <cstddef>

namespace tandex::config {

class TDiskWaiters : public TWorkerPool {
public:
    explicit TDiskWaiters(size_t threads = 15) : TWorkerPool(threads) {}
};

}  // namespace tandex::config
