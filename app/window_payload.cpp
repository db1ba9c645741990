#include "window_payload.h"

#include "config/prg_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

// The window program's bytes, put into a read-only section at build time.
// The pages are mapped but never touched until a window run copies them.
asm(".section .rodata.tandex_window,\"a\",@progbits\n"
    ".balign 4096\n"
    ".globl tandex_window_begin\n"
    "tandex_window_begin:\n"
    ".incbin \"" TANDEX_WINDOW_PAYLOAD "\"\n"
    ".globl tandex_window_end\n"
    "tandex_window_end:\n"
    ".previous\n");
extern "C" const char tandex_window_begin[];
extern "C" const char tandex_window_end[];

namespace tandex::app {

namespace {

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string reason(const std::string& step) {
    return step + ": " + std::strerror(errno);
}

// A file in memory that can be run; kernels that refuse to run such files
// (a hardening setting) make the caller fall back to a temporary file.
int memoryFile() {
    int fd = ::memfd_create("tandex-window", MFD_CLOEXEC | MFD_EXEC);
    // Kernels before the flag existed reject it; their memory files can run.
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create("tandex-window", MFD_CLOEXEC);
    return fd;
}

// A private temporary file for the window program; its path goes to the
// window program, which deletes it once it runs.
int temporaryFile(std::string& path) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/tandex-window-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0 && ::fchmod(fd, S_IRWXU) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

// The window program's copy is the program's own business, not one of the
// user's files: a file-size limit is lifted as far as it can be for the
// copy and put back before the window program starts under it.
class SizeLimitLifted {
public:
    SizeLimitLifted() {
        saved_ = ::getrlimit(RLIMIT_FSIZE, &limit_) == 0;
        if (!saved_ || limit_.rlim_cur == limit_.rlim_max) return;
        rlimit lifted = limit_;
        lifted.rlim_cur = limit_.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &lifted);
    }
    ~SizeLimitLifted() {
        if (saved_) ::setrlimit(RLIMIT_FSIZE, &limit_);
    }
    SizeLimitLifted(const SizeLimitLifted&) = delete;
    SizeLimitLifted& operator=(const SizeLimitLifted&) = delete;

private:
    rlimit limit_{};
    bool saved_ = false;
};

// Writes the window program to fd, the size limit lifted meanwhile.
bool writeWindowProgram(int fd) {
    const SizeLimitLifted lifted;
    return writeAll(fd, tandex_window_begin, size_t(tandex_window_end - tandex_window_begin));
}

// A window program beside this program's file that is byte for byte the one
// it carries (as in the build folder): started where no copy can be made.
bool besideIsTheSame(const std::string& beside) {
    const int fd = ::open(beside.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t size = size_t(tandex_window_end - tandex_window_begin);
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) == size;
    static char block[1 << 16];
    for (size_t at = 0; same && at < size;) {
        const ssize_t n = ::read(fd, block, std::min(sizeof block, size - at));
        if (n < 0 && errno == EINTR) continue;
        same = n > 0 && std::memcmp(block, tandex_window_begin + at, size_t(n)) == 0;
        at += n > 0 ? size_t(n) : 0;
    }
    ::close(fd);
    return same;
}

}  // namespace

std::string ExecWindowProgram(char** argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return reason("the program's own path");
    self[n] = '\0';
    ::setenv(config::kProgramFileVariable, self, 1);
    ::unsetenv(kWindowCopyVariable);

    std::string failure;
    if (const int fd = memoryFile(); fd >= 0) {
        if (writeWindowProgram(fd)) ::fexecve(fd, argv, environ);
        failure = reason("the window program in memory");
        ::close(fd);
    } else {
        failure = reason("a memory file");
    }

    std::string path;
    if (const int fd = temporaryFile(path); fd >= 0) {
        const bool written = writeWindowProgram(fd);
        failure += "; " + (written ? std::string() : reason("writing " + path));
        ::close(fd);
        if (written) {
            ::setenv(kWindowCopyVariable, path.c_str(), 1);
            ::execv(path.c_str(), argv);
            failure += reason(path);
            ::unsetenv(kWindowCopyVariable);
        }
        ::unlink(path.c_str());
    } else {
        failure += "; " + reason("a temporary file");
    }

    std::string beside(self);
    beside = beside.substr(0, beside.rfind('/') + 1) + "tandex-window";
    if (besideIsTheSame(beside)) {
        ::execv(beside.c_str(), argv);
        failure += "; " + reason(beside);
    }
    return failure;
}

}  // namespace tandex::app
