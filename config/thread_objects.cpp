/*
 * Each thread's current objects sit in a thread-local pointer; scopes swap it in and restore it in
 * nested order.
 */
#include "config/thread_objects.h"

#include <atomic>

namespace tandex::config {

namespace {

thread_local TThreadObjects* current = nullptr;
std::atomic<unsigned long long> serials{0};

}  // namespace

// Serials come from one process-wide counter and start at 1.
TThreadObjects::TThreadObjects() : Serial(++serials) {}

TThreadObjects::~TThreadObjects() = default;

TThreadObjects* ThreadObjects() { return current; }

TThreadObjectsScope::TThreadObjectsScope(TThreadObjects* objects) : earlier_(current) { current = objects; }

TThreadObjectsScope::~TThreadObjectsScope() { current = earlier_; }

}  // namespace tandex::config
