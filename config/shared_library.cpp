/*
 * Opens a library with dlopen, binding its symbols now and locally, then fills each routine's
 * pointer by dlsym. The first routine not found nulls every pointer, closes the library and
 * returns the loader's message.
 */
#include "config/shared_library.h"

#include <dlfcn.h>

namespace tandex::config {

QString OpenSharedLibrary(const char* file, const char* what,
                          std::initializer_list<TLibraryRoutine> routines) {
    const auto refused = [what](const char* why) {
        return QStringLiteral("The %1 library cannot be loaded (%2)")
            .arg(QLatin1String(what), QString::fromLocal8Bit(why ? why : "unknown reason"));
    };
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return refused(::dlerror());
    for (const TLibraryRoutine& r : routines) {
        ::dlerror();
        *r.Address = ::dlsym(handle, r.Name);
        if (!*r.Address) {
            const QString why = refused(::dlerror());
            for (const TLibraryRoutine& taken : routines)
                *taken.Address = nullptr;
            ::dlclose(handle);
            return why;
        }
    }
    return {};
}

}  // namespace tandex::config
