#include "jobs/run_objects.h"

namespace tandex::jobs {

const TRunThreadObjects* ThreadRunObjects() {
    // The accessors ask per file: the kind is looked up once per objects.
    thread_local unsigned long long seen = 0;
    thread_local const TRunThreadObjects* own = nullptr;
    const config::TThreadObjects* objects = config::ThreadObjects();
    if (!objects) return nullptr;
    if (objects->Serial != seen) {
        seen = objects->Serial;
        own = dynamic_cast<const TRunThreadObjects*>(objects);
    }
    return own;
}

}  // namespace tandex::jobs
