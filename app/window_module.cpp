#include "window_module.h"

#include "config/prg_dir.h"
#include "module_check.h"
#include "network_module.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace tandex::app {

namespace {

using WindowEntry = int (*)(int, char**, TBegunForWindow*);

void reportFailure(const std::string& why) {
    std::fprintf(stderr, "ERROR: The window program cannot start (%s)\n", why.c_str());
}

// The module file in the program's library folder, checked against the sum
// the build recorded, opened: its handle, or null with why not.
void* openModule(const char* file, const TModuleSum& built, std::string& why) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        why = "the program's own path";
        return nullptr;
    }
    self[n] = '\0';
    std::string module(self);
    module = module.substr(0, module.rfind('/') + 1) + config::kLibraryFolder + file;
    // A file that cannot be opened is left to the loader, whose words name
    // the cause; any other that is not the module built with this program
    // would be mapped blindly.
    const TModuleRead read = ReadModuleSum(module);
    if (read.Opened) {
        std::string fault = read.Fault;
        if (fault.empty() && !(read.Sum == built)) fault = "the file is damaged or of another build";
        if (!fault.empty()) {
            why = module + ": " + fault;
            return nullptr;
        }
    }
    // Bound lazily, as a program's own libraries are: a start pays only for
    // the functions it calls.
    void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) why = ::dlerror();
    return handle;
}

}  // namespace

int RunWindowModule(int argc, char** argv, TBegunForWindow& begun) {
    std::string why;
    void* handle = openModule(kWindowModuleFile, kBuiltWindowModule, why);
    if (!handle) {
        reportFailure(why);
        return 9;
    }
    const auto entry = reinterpret_cast<WindowEntry>(::dlsym(handle, kWindowModuleEntry));
    if (!entry) {
        reportFailure(::dlerror());
        return 9;
    }
    // The module stays open to the end of the process: its objects live
    // until then.
    return entry(argc, argv, &begun);
}

const TNetworkCalls* OpenNetworkModule(std::string& why) {
    void* handle = openModule(kNetworkModuleFile, kBuiltNetworkModule, why);
    if (!handle) return nullptr;
    using NetworkEntry = const TNetworkCalls* (*)();
    const auto entry = reinterpret_cast<NetworkEntry>(::dlsym(handle, kNetworkModuleEntry));
    if (!entry) {
        why = ::dlerror();
        ::dlclose(handle);
        return nullptr;
    }
    // Open to the end of the process, like the window module.
    return entry();
}

}  // namespace tandex::app
