#include "module_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/archive_utils.h"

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

}  // namespace

TModuleRead ReadModuleSum(const std::string& path) {
    TModuleRead read;
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        read.Fault = "the file cannot be opened";
        return read;
    }
    read.Opened = true;
    const auto size = std::uint64_t(st.st_size);
    Elf64_Ehdr header{};
    if (!S_ISREG(st.st_mode) || size < sizeof header || !readAt(fd.get(), &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN || header.e_machine != kMachine ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM) {
        read.Fault = "not a library of this program";
        return read;
    }
    const std::uint64_t tableBytes = std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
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
    std::vector<char> buffer(1 << 16);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const Elf64_Phdr& segment : segments) {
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
            if (offset < sizeof summed)
                std::memcpy(buffer.data(), reinterpret_cast<const char*>(&summed) + offset,
                            std::min<std::size_t>(n, sizeof summed - std::size_t(offset)));
            crc = archive::Crc32Update(crc, buffer.data(), n);
            offset += n;
            left -= n;
        }
        read.Sum.LoadBytes += segment.p_filesz;
    }
    read.Sum.Crc = ~crc;
    return read;
}

}  // namespace tandex::app
