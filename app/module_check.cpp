/*
 * Checks a module file before it is loaded and sums it. ReadModuleSum opens the file without
 * blocking and requires a 64-bit little-endian shared object of this processor's ELF machine. It
 * checks that the program header table, the section table and each PT_LOAD segment lie inside the
 * file, then runs CRC-32C over those segments' file bytes in table order, with the header's
 * section-table fields zeroed. ModuleCrcUpdate decides once per process whether to use the SSE4.2
 * instruction on x86-64 and otherwise uses the slicing-by-eight tables built at compile time. Each
 * failure returns at once with Fault set.
 */
#include "module_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace tandex::app {

namespace {

// The machine this program runs on, so that a library built for another
// is refused before the loader reads it.
#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#elif defined(__riscv)
constexpr Elf64_Half kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr Elf64_Half kMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr Elf64_Half kMachine = EM_S390;
#else
#error "the window module's check knows no ELF machine for this processor"
#endif

// Owns a descriptor and closes it on every return from ReadModuleSum; a negative one, from a
// failed open, is never closed.
class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Repeats pread until length bytes are in, since one call may return fewer; an error, or end of
// file (n == 0) before length bytes, returns false, so a file shorter than its headers claim fails
// here.
bool readAt(int fd, void* into, std::size_t length, std::uint64_t offset) {
    auto* at = static_cast<char*>(into);
    while (length > 0) {
        const ssize_t n = ::pread(fd, at, length, off_t(offset));
        if (n <= 0) return false;
        at += n;
        length -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

// Eight bytes a step through eight derived tables, as a processor without
// the instruction sums the module.
using TCrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the byte-at-a-time table of the reflected polynomial; table t is built as t[n] =
// (t-1)[n] >> 8 ^ 0[low byte], the effect of a byte followed by t zero bytes, so one step folds
// eight bytes with eight lookups.
constexpr TCrcTables makeCrcTables() {
    constexpr std::uint32_t kReflectedCastagnoli = 0x82F63B78u;
    TCrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kReflectedCastagnoli : crc >> 1;
        tables[0][n] = crc;
    }
    for (std::size_t t = 1; t < 8; ++t)
        for (std::size_t n = 0; n < 256; ++n) tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return tables;
}

// Built at compile time: 8 × 256 × 4 = 8,192 bytes of constant data and no work at start.
constexpr TCrcTables kCrcTables = makeCrcTables();

#if defined(__x86_64__)
// The target attribute compiles only this function with SSE4.2, so the rest of the program still
// runs on processors without it. It does eight bytes per instruction, then the tail byte by byte;
// memcpy loads words from any alignment.
__attribute__((target("sse4.2"))) std::uint32_t crcByInstruction(std::uint32_t crc, const unsigned char* p,
                                                                  std::size_t length) {
    std::uint64_t wide = crc;
    for (; length >= 8; p += 8, length -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        wide = _mm_crc32_u64(wide, word);
    }
    crc = std::uint32_t(wide);
    for (; length > 0; ++p, --length) crc = _mm_crc32_u8(crc, *p);
    return crc;
}

bool hasCrcInstruction() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2");
}
#endif

}  // namespace

// lo is bytes 0 to 3 XORed with the running crc, hi is bytes 4 to 7; byte 0 lies furthest from the
// step's end and takes table 7, byte 7 takes table 0. A 13-byte input is one eight-byte step plus
// five single-byte steps.
std::uint32_t ModuleCrcUpdateByTables(std::uint32_t crc, const void* data, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (; length >= 8; p += 8, length -= 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                        std::uint32_t(p[3]) << 24);
        const std::uint32_t hi =
            std::uint32_t(p[4]) | std::uint32_t(p[5]) << 8 | std::uint32_t(p[6]) << 16 | std::uint32_t(p[7]) << 24;
        crc = kCrcTables[7][lo & 0xFF] ^ kCrcTables[6][(lo >> 8) & 0xFF] ^ kCrcTables[5][(lo >> 16) & 0xFF] ^
              kCrcTables[4][lo >> 24] ^ kCrcTables[3][hi & 0xFF] ^ kCrcTables[2][(hi >> 8) & 0xFF] ^
              kCrcTables[1][(hi >> 16) & 0xFF] ^ kCrcTables[0][hi >> 24];
    }
    for (; length > 0; ++p, --length) crc = kCrcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t ModuleCrcUpdate(std::uint32_t crc, const void* data, std::size_t length) {
#if defined(__x86_64__)
    // A function-local static: the processor is asked once, at the first call, and the answer is
    // kept for every later call.
    static const bool instruction = hasCrcInstruction();
    if (instruction) return crcByInstruction(crc, static_cast<const unsigned char*>(data), length);
#endif
    return ModuleCrcUpdateByTables(crc, data, length);
}

TModuleRead ReadModuleSum(const std::string& path) {
    TModuleRead read;
    // O_NONBLOCK: a FIFO put where the module belongs would hold an open
    // without it until a writer came, and with it every start or remote
    // run. What opens is then refused below as no regular file.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    // A failed open and a failed fstat both leave Opened false.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        read.Fault = "the file cannot be opened";
        return read;
    }
    read.Opened = true;
    const auto size = std::uint64_t(st.st_size);
    Elf64_Ehdr header{};
    // The size is checked before the header is read. PN_XNUM means the real count is stored in
    // section 0, which this reader does not follow.
    if (!S_ISREG(st.st_mode) || size < sizeof header || !readAt(fd.get(), &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_machine != kMachine ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM) {
        read.Fault = "not a library of this program";
        return read;
    }
    const std::uint64_t tableBytes = std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
    // A subtraction rather than a sum, so a huge e_phoff cannot wrap around. With size 4,096,
    // e_phoff 4,000 and two 56-byte entries, 112 > 96 and the file is cut short.
    if (header.e_phoff > size || tableBytes > size - header.e_phoff) {
        read.Fault = "the file is cut short";
        return read;
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readAt(fd.get(), segments.data(), tableBytes, header.e_phoff)) {
        read.Fault = "the file cannot be read";
        return read;
    }
    // The section table ends the file as the linker wrote it: what stops
    // before it has lost its end.
    if (header.e_shoff != 0 &&
        (header.e_shoff > size || std::uint64_t(header.e_shnum) * header.e_shentsize > size - header.e_shoff)) {
        read.Fault = "the file is cut short";
        return read;
    }
    // A strip rewrites the section table and so the header's fields that
    // place it, though the header is loaded: they are summed as zero.
    Elf64_Ehdr summed = header;
    summed.e_shoff = 0;
    summed.e_shnum = 0;
    summed.e_shstrndx = 0;
    // 64 KiB chunks bound the memory used, however large a segment is.
    std::vector<char> buffer(1 << 16);
    // CRC-32C starts from all ones and is inverted at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const Elf64_Phdr& segment : segments) {
        // Only bytes present in the file count; p_memsz beyond p_filesz is not summed.
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
            read.Fault = "the file is cut short";
            return read;
        }
        std::uint64_t offset = segment.p_offset;
        std::uint64_t left = segment.p_filesz;
        while (left > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
            if (!readAt(fd.get(), buffer.data(), n, offset)) {
                read.Fault = "the file cannot be read";
                return read;
            }
            // Only a chunk starting inside the first 64 header bytes takes the zeroed copy. At
            // offset 0 with n = 65,536 all 64 bytes are replaced; a segment starting at offset 40
            // gets the last 24.
            if (offset < sizeof summed)
                std::memcpy(buffer.data(), reinterpret_cast<const char*>(&summed) + offset,
                            std::min<std::size_t>(n, sizeof summed - std::size_t(offset)));
            crc = ModuleCrcUpdate(crc, buffer.data(), n);
            offset += n;
            left -= n;
        }
        // The total of p_filesz over the loaded segments.
        read.Sum.LoadBytes += segment.p_filesz;
    }
    read.Sum.Crc = ~crc;
    return read;
}

}  // namespace tandex::app
