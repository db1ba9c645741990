#include "font_config_ahead.h"

#include <dlfcn.h>

namespace tandex::app {

namespace {

using FontConfigInit = int (*)();

// The library's own start, from the copy the window's libraries loaded; no
// library is loaded for it. Null when they loaded none.
FontConfigInit loadedFontConfigInit() {
    void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return nullptr;
    const auto init = reinterpret_cast<FontConfigInit>(::dlsym(library, "FcInit"));
    // The window's libraries keep it loaded: this reference only counted.
    ::dlclose(library);
    return init;
}

}  // namespace

bool FontConfigAhead::Start() {
    if (thread_.Running()) return true;
    const FontConfigInit init = loadedFontConfigInit();
    if (!init) return false;
    // The library sets the configuration it reads as its current one, the
    // one every later call uses; a read that fails leaves it to them.
    return thread_.Start([init] { (void)init(); }, config::TWorkerThread::irGoWithout);
}

void FontConfigAhead::Join() { thread_.Join(); }

void FontConfigAhead::RefuseNextStart() { config::TWorkerThread::RefuseStarts(1); }

}  // namespace tandex::app
