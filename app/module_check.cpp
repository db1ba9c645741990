#include "module_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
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

// Its libraries' byte order, in which their headers' fields are read.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#elif __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#else
#error "the window module's check knows no ELF byte order for this processor"
#endif

// A field of a header as the file holds it, in the file's byte order.
template <class T>
T fieldAt(const unsigned char* bytes, std::size_t offset, bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = value << 8 | bytes[offset + (bigEndian ? i : sizeof(T) - 1 - i)];
    return T(value);
}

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

constexpr TCrcTables kCrcTables = makeCrcTables();

#if defined(__x86_64__)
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
    static const bool instruction = hasCrcInstruction();
    if (instruction) return crcByInstruction(crc, static_cast<const unsigned char*>(data), length);
#endif
    return ModuleCrcUpdateByTables(crc, data, length);
}

const TModuleMachine& ThisModuleMachine() {
    static constexpr TModuleMachine machine{kMachine, kByteOrder};
    return machine;
}

TModuleRead ReadModuleSum(const std::string& path) {
    return ReadModuleSum(path, ThisModuleMachine());
}

TModuleRead ReadModuleSum(const std::string& path, const TModuleMachine& machine) {
    TModuleRead read;
    // O_NONBLOCK: a FIFO put where the module belongs would hold an open
    // without it until a writer came, and with it every start or remote
    // run. What opens is then refused below as no regular file.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        read.Fault = "the file cannot be opened";
        return read;
    }
    read.Opened = true;
    const auto size = std::uint64_t(st.st_size);
    // The header as the file holds it: its fields are read in the byte
    // order it names, which must be the machine's.
    std::array<unsigned char, sizeof(Elf64_Ehdr)> raw{};
    const bool headerRead = S_ISREG(st.st_mode) && size >= raw.size() && readAt(fd.get(), raw.data(), raw.size(), 0);
    const bool big = raw[EI_DATA] == ELFDATA2MSB;
    const auto half = [&](std::size_t offset) { return fieldAt<Elf64_Half>(raw.data(), offset, big); };
    const auto word = [&](std::size_t offset) { return fieldAt<Elf64_Off>(raw.data(), offset, big); };
    const Elf64_Half type = half(offsetof(Elf64_Ehdr, e_type));
    const Elf64_Half fileMachine = half(offsetof(Elf64_Ehdr, e_machine));
    const Elf64_Off phoff = word(offsetof(Elf64_Ehdr, e_phoff));
    const Elf64_Off shoff = word(offsetof(Elf64_Ehdr, e_shoff));
    const Elf64_Half phentsize = half(offsetof(Elf64_Ehdr, e_phentsize));
    const Elf64_Half phnum = half(offsetof(Elf64_Ehdr, e_phnum));
    const Elf64_Half shentsize = half(offsetof(Elf64_Ehdr, e_shentsize));
    const Elf64_Half shnum = half(offsetof(Elf64_Ehdr, e_shnum));
    if (!headerRead || std::memcmp(raw.data(), ELFMAG, SELFMAG) != 0 || raw[EI_CLASS] != ELFCLASS64 ||
        raw[EI_DATA] != machine.ByteOrder || type != ET_DYN || fileMachine != machine.Machine ||
        phentsize != sizeof(Elf64_Phdr) || phnum == 0 || phnum == PN_XNUM) {
        read.Fault = "not a library of this program";
        return read;
    }
    const std::uint64_t tableBytes = std::uint64_t(phnum) * sizeof(Elf64_Phdr);
    if (phoff > size || tableBytes > size - phoff) {
        read.Fault = "the file is cut short";
        return read;
    }
    std::vector<unsigned char> table(tableBytes);
    if (!readAt(fd.get(), table.data(), tableBytes, phoff)) {
        read.Fault = "the file cannot be read";
        return read;
    }
    // The section table ends the file as the linker wrote it: what stops
    // before it has lost its end.
    if (shoff != 0 && (shoff > size || std::uint64_t(shnum) * shentsize > size - shoff)) {
        read.Fault = "the file is cut short";
        return read;
    }
    // A strip rewrites the section table and so the header's fields that
    // place it, though the header is loaded: they are summed as zero.
    std::array<unsigned char, sizeof(Elf64_Ehdr)> summed = raw;
    std::memset(summed.data() + offsetof(Elf64_Ehdr, e_shoff), 0, sizeof(Elf64_Off));
    std::memset(summed.data() + offsetof(Elf64_Ehdr, e_shnum), 0, sizeof(Elf64_Half));
    std::memset(summed.data() + offsetof(Elf64_Ehdr, e_shstrndx), 0, sizeof(Elf64_Half));
    std::vector<char> buffer(1 << 16);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < table.size(); at += sizeof(Elf64_Phdr)) {
        const unsigned char* segment = table.data() + at;
        if (fieldAt<Elf64_Word>(segment, offsetof(Elf64_Phdr, p_type), big) != PT_LOAD) continue;
        const Elf64_Off fileOffset = fieldAt<Elf64_Off>(segment, offsetof(Elf64_Phdr, p_offset), big);
        const Elf64_Xword fileBytes = fieldAt<Elf64_Xword>(segment, offsetof(Elf64_Phdr, p_filesz), big);
        if (fileOffset > size || fileBytes > size - fileOffset) {
            read.Fault = "the file is cut short";
            return read;
        }
        std::uint64_t offset = fileOffset;
        std::uint64_t left = fileBytes;
        while (left > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
            if (!readAt(fd.get(), buffer.data(), n, offset)) {
                read.Fault = "the file cannot be read";
                return read;
            }
            if (offset < summed.size())
                std::memcpy(buffer.data(), summed.data() + offset,
                            std::min<std::size_t>(n, summed.size() - std::size_t(offset)));
            crc = ModuleCrcUpdate(crc, buffer.data(), n);
            offset += n;
            left -= n;
        }
        read.Sum.LoadBytes += fileBytes;
    }
    read.Sum.Crc = ~crc;
    return read;
}

}  // namespace tandex::app
