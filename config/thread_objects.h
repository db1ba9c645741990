#pragma once
// The program-wide objects a thread works on in place of the program's own.
// A run begun before the program's own objects are ready (a folder
// comparison that starts with the program, while its window is still being
// built and reads its settings) works on objects of its own: its own
// settings and services here, its own document and comparison state in the
// libraries above, each of which derives its kind from the one below and
// reads its own pointers from it. The accessors (AppSettings(),
// eventPump(), ...) give a thread's own object where it has one, else the
// program's.
//
// A thread started through TWorkerThread works on the objects of the
// thread that started it; they outlive every such thread.

#include "config/core_api.h"

namespace tandex::config {

struct TAppSettings;
class EventPump;
class MessageSink;
class ProgressSink;

class TThreadObjects {
public:
    TThreadObjects();
    virtual ~TThreadObjects();
    TThreadObjects(const TThreadObjects&) = delete;
    TThreadObjects& operator=(const TThreadObjects&) = delete;

    // Null: the program's own.
    TAppSettings* Settings = nullptr;
    EventPump* Pump = nullptr;
    MessageSink* Messages = nullptr;
    ProgressSink* Progress = nullptr;

    // No two objects in the process share it, whatever their addresses:
    // what a library looked up of one is never taken for another's.
    const unsigned long long Serial;
};

// The calling thread's objects; null: the program's own.
TThreadObjects* ThreadObjects();

// The calling thread works on objects for the scope's life, then on those
// it worked on before.
class TThreadObjectsScope {
public:
    explicit TThreadObjectsScope(TThreadObjects* objects);
    ~TThreadObjectsScope();
    TThreadObjectsScope(const TThreadObjectsScope&) = delete;
    TThreadObjectsScope& operator=(const TThreadObjectsScope&) = delete;

private:
    TThreadObjects* earlier_;
};

}  // namespace tandex::config
