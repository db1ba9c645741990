#pragma once
// A window module is opened only when it is whole and the one this program
// was built with. The dynamic loader trusts the file it maps: one cut short
// by an interrupted copy or a full disk kills the process with SIGBUS, one
// damaged in its middle with SIGSEGV or an assertion, one of another build
// with a symbol lookup error at the first call it lacks. None of these may
// end a start without a word.

#include <cstdint>
#include <string>

namespace tandex::app {

// What the build records of the module: how many bytes its loaded segments
// hold in the file, and their CRC-32 in file order. Only the loaded bytes
// count, so that a packager's strip (which drops symbols and debug
// sections, never loaded ones) leaves the sum as it was.
struct TModuleSum {
    std::uint64_t LoadBytes = 0;
    std::uint32_t Crc = 0;
    bool operator==(const TModuleSum&) const = default;
};

struct TModuleRead {
    // False when the file could not be opened at all.
    bool Opened = false;
    TModuleSum Sum;
    // Empty when the file is a whole library of this machine's kind; else
    // why not, for the user.
    std::string Fault;
};

// Reads the file at path as a shared library and sums its loaded segments.
TModuleRead ReadModuleSum(const std::string& path);

// The sums of the modules built with this program (written by the build).
extern const TModuleSum kBuiltWindowModule;
extern const TModuleSum kBuiltNetworkModule;

}  // namespace tandex::app
