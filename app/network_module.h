#pragma once
// The network (FTP, HTTP, the cloud's requests, TLS) is a module the core
// library opens on its first use: Qt Network alone brings a dozen libraries
// (Kerberos, the proxy resolver, brotli) whose loading and binding cost a
// command-line run on local files more than its comparison. The core
// library keeps the network's routines by name (network_calls.h) and
// hands each call to the module's own through this table. The module lies
// in the program's library folder beside the window module, and the program
// opens it only when whole and built with it, as it opens the window's.

#include <string>

#include "config/core_api.h"

namespace tandex::app {

inline constexpr const char* kNetworkModuleFile = "tandex-network.so";
inline constexpr const char* kNetworkModuleEntry = "tandex_network_calls";

struct TNetworkCalls;

// Opens the module: its table, or null with why it could not be opened.
using TNetworkOpener = const TNetworkCalls* (*)(std::string& why);

// The program's opener, set before anything may reach the network. Without
// one every network call fails with a clear message.
TANDEX_CORE_API void SetNetworkOpener(TNetworkOpener opener);

}  // namespace tandex::app
