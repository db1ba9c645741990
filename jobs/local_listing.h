#pragma once
// Reading a local folder's entries the way the comparison does, for the
// loop and for the reader that lists the right tree ahead of it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

// A thread checker pairs descriptors by number across threads and knows
// no range close.
#if defined(__SANITIZE_THREAD__)
#define TANDEX_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TANDEX_THREAD_CHECKED 1
#endif
#endif
#ifndef TANDEX_THREAD_CHECKED
#define TANDEX_THREAD_CHECKED 0
#endif

namespace tandex::jobs {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Links are looked through; one whose target is missing counts as itself.
inline bool statEntry(int dirFd, const char* name, struct stat& st) {
    if (::fstatat(dirFd, name, &st, 0) == 0) return true;
    const int err = errno;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    errno = err;
    return false;
}

// openat of a path of any length. The system resolves no path of PATH_MAX
// bytes or more in one call, yet the walk goes down a tree of any depth
// (each folder opened below the one above it): a path that long is
// resolved a part at a time, each part below the folder the part before
// it led to, so that both sides of a comparison reach as deep as the walk.
// The folders on the way are opened for the lookup alone (O_PATH), as the
// system's own resolution needs no more than to search them.
inline int openDeep(int dirFd, const char* path, int flags) {
    const size_t length = std::strlen(path);
    if (length < PATH_MAX) return ::openat(dirFd, path, flags);
    int dir = dirFd;
    const auto release = [&dir, dirFd] {
        const int err = errno;
        if (dir != dirFd) ::close(dir);
        errno = err;
    };
    const char* at = path;
    const char* const end = path + length;
    while (size_t(end - at) >= PATH_MAX) {
        // The last separator that leaves the part before it short enough;
        // a name of PATH_MAX bytes no system call takes.
        const char* cut = at + PATH_MAX - 1;
        while (cut > at && *cut != '/') --cut;
        if (cut == at) {
            release();
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string part(at, cut);
        const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        release();
        if (next < 0) return -1;
        dir = next;
        at = cut;
        while (*at == '/') ++at;
    }
    const int fd = ::openat(dir, *at ? at : ".", flags);
    release();
    return fd;
}

// fstatat of a path of any length (openDeep): where the whole path is too
// long for one call, the folder it lies in is looked up first. A trailing
// separator stays with the name, and means what it means to the system.
inline bool statDeep(const char* path, struct stat& st, int flags = 0) {
    const size_t length = std::strlen(path);
    if (length < PATH_MAX) return ::fstatat(AT_FDCWD, path, &st, flags) == 0;
    const char* slash = path + length - 1;
    while (slash > path && *slash == '/') --slash;
    while (slash > path && *slash != '/') --slash;
    // One name: no call takes it.
    if (*slash != '/') return ::fstatat(AT_FDCWD, path, &st, flags) == 0;
    const std::string folder(path, slash);
    const int dir = openDeep(AT_FDCWD, folder.empty() ? "/" : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool found = ::fstatat(dir, slash + 1, &st, flags) == 0;
    const int err = errno;
    ::close(dir);
    errno = err;
    return found;
}

// statEntry of a path of any length.
inline bool statEntryDeep(const char* path, struct stat& st) {
    if (statDeep(path, st)) return true;
    const int err = errno;
    if (statDeep(path, st, AT_SYMLINK_NOFOLLOW)) return true;
    errno = err;
    return false;
}

// A folder entry (st looked through links) that is a symbolic link back to
// a folder on the walked path (onPath(st)) is no folder of the tree: the
// tree it shows is walked already. It is listed as the link itself, so
// that it stands against what the other side has of that name; st gets
// the link's own stat. True when it did.
template <class OnPath>
bool listAsLinkBack(int dirFd, const char* name, struct stat& st, OnPath onPath) {
    struct stat link;
    if (!S_ISDIR(st.st_mode) || !onPath(st) ||
        ::fstatat(dirFd, name, &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
        return false;
    st = link;
    return true;
}

// Calls take(name, type) for every entry of the open folder fd but "."
// and ".."; false with errno set when the listing could not be read. The
// buffer is kept from folder to folder.
template <class Take>
bool readFolder(int fd, std::vector<char>& buffer, Take take) {
    if (buffer.empty()) buffer.resize(65536);
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            take(name, d->d_type);
        }
    }
}

}  // namespace tandex::jobs
