#include "start_ahead.h"

#include <QImageReader>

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

bool StartImagePluginsLoad(config::TWorkerThread& thread) {
    if (thread.Running()) return true;
    // Listing the formats the plugins read loads every plugin, as a
    // picture's first read does; nothing here is kept.
    return thread.Start([] { (void)QImageReader::supportedImageFormats(); }, config::TWorkerThread::irGoWithout);
}

bool StartFontConfigRead(config::TWorkerThread& thread) {
    if (thread.Running()) return true;
    const FontConfigInit init = loadedFontConfigInit();
    if (!init) return false;
    // The library sets the configuration it reads as its current one, the
    // one every later call uses; a read that fails leaves it to them.
    return thread.Start([init] { (void)init(); }, config::TWorkerThread::irGoWithout);
}

}  // namespace tandex::app
