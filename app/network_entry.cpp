// The network module's entry: the table of its routines (network_module.h).
// The module's version script keeps every other name inside it, so these
// are its own routines, never the core library's routines of the same names.

#include "network_calls.h"

#include "access/web_files.h"
#include "tandex_version.h"

using namespace tandex;

namespace {

// The module carries the version of the program it belongs to, as the
// program's other files do: the update checks a downloaded module by it.
// Nothing reads the array in memory.
[[gnu::used]] const char kNetworkVersion[] = TANDEX_FILE_VERSION;

}  // namespace

extern "C" [[gnu::visibility("default")]] const app::TNetworkCalls* tandex_network_calls() {
    static const app::TNetworkCalls calls{
        &access::FZHttpRun,
        &access::FZSslSupported,
        &access::FZNewFtpClient,
        &access::FZSharedHttpProxy,
        &access::FZWebHandler(),
    };
    return &calls;
}
