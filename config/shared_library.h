#pragma once
// A library the program needs only for some work (a codec, a picture
// format) is opened by name on that work's first use, so that every other
// run neither loads nor binds it.

#include <QString>

#include <initializer_list>

#include "config/core_api.h"

namespace tandex::config {

// One routine of a library: its name and where its address goes.
struct TLibraryRoutine {
    const char* Name;
    void** Address;
};

template <typename F>
TLibraryRoutine LibraryRoutine(const char* name, F& pointer) {
    return {name, reinterpret_cast<void**>(&pointer)};
}

// Opens the library and takes every routine, or none: on failure the
// answer is "The <what> library cannot be loaded (<the loader's words>)",
// and empty once all were taken. The library stays open for the rest of
// the process.
TANDEX_CORE_API QString OpenSharedLibrary(const char* file, const char* what,
                                          std::initializer_list<TLibraryRoutine> routines);

}  // namespace tandex::config
