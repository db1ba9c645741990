#include "window_module.h"

#include "config/prg_dir.h"
#include "module_check.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace tandex::app {

namespace {

using WindowEntry = int (*)(int, char**);

void reportFailure(const std::string& why) {
    std::fprintf(stderr, "ERROR: The window program cannot start (%s)\n", why.c_str());
}

}  // namespace

int RunWindowModule(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        reportFailure("the program's own path");
        return 9;
    }
    self[n] = '\0';
    std::string module(self);
    module = module.substr(0, module.rfind('/') + 1) + config::kLibraryFolder + kWindowModuleFile;
    // A file that cannot be opened is left to the loader, whose words name
    // the cause; any other that is not the module built with this program
    // would be mapped blindly.
    const TModuleRead read = ReadModuleSum(module);
    if (read.Opened) {
        std::string fault = read.Fault;
        if (fault.empty() && !(read.Sum == kBuiltWindowModule)) fault = "the file is damaged or of another build";
        if (!fault.empty()) {
            reportFailure(module + ": " + fault);
            return 9;
        }
    }
    // Bound lazily, as a program's own libraries are: a window start pays
    // only for the functions it calls.
    void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        reportFailure(::dlerror());
        return 9;
    }
    const auto entry = reinterpret_cast<WindowEntry>(::dlsym(handle, kWindowModuleEntry));
    if (!entry) {
        reportFailure(::dlerror());
        return 9;
    }
    // The module stays open to the end of the process: its objects live
    // until then.
    return entry(argc, argv);
}

}  // namespace tandex::app
