#pragma once
// A window module is opened only when it is whole and the one this program
// was built with. The dynamic loader trusts the file it maps: one cut short
// by an interrupted copy or a full disk kills the process with SIGBUS, one
// damaged in its middle with SIGSEGV or an assertion, one of another build
// with a symbol lookup error at the first call it lacks. None of these may
// end a start without a word.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tandex::app {

// What the build records of the module: how many bytes its loaded segments
// hold in the file, and their CRC-32C in file order. Only the loaded bytes
// count, so that a packager's strip (which drops symbols and debug
// sections, never loaded ones) leaves the sum as it was. The Castagnoli
// polynomial because processors sum it in one instruction: every window
// start sums its whole module before it opens it, and by tables that took
// a millisecond more.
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

// What a library must be built for to be opened: its ELF machine and the
// byte order of its fields (ELFDATA2LSB or ELFDATA2MSB).
struct TModuleMachine {
    std::uint16_t Machine = 0;
    unsigned char ByteOrder = 0;
};

// This program's machine.
const TModuleMachine& ThisModuleMachine();

// Reads the file at path as a shared library of this program's machine,
// or of the machine given, and sums its loaded segments.
TModuleRead ReadModuleSum(const std::string& path);
TModuleRead ReadModuleSum(const std::string& path, const TModuleMachine& machine);

// The running CRC-32C of the sum (start with 0xFFFFFFFF, invert at the
// end): with the processor's instruction where it has one, else by tables.
std::uint32_t ModuleCrcUpdate(std::uint32_t crc, const void* data, std::size_t length);
// The tables' way alone, which every processor takes the same road through.
std::uint32_t ModuleCrcUpdateByTables(std::uint32_t crc, const void* data, std::size_t length);

// The sums of the modules built with this program (written by the build).
extern const TModuleSum kBuiltWindowModule;
extern const TModuleSum kBuiltNetworkModule;

}  // namespace tandex::app
