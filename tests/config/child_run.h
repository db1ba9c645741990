#pragma once
// Work whose failure may end the process it runs in (a stack that runs
// out, an abort), run where that ends only one case: in a child process,
// and on a thread with as little stack as the case allows.

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

namespace tandex::testing {

// How a child that ran work ended: the code work returned, or 128 + the
// signal that ended it.
inline int RunInChild(const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs work on a thread of its own whose stack holds bytes, and waits for
// it; false when no such thread could be made.
inline bool RunOnStack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) return false;
    const bool sized = ::pthread_attr_setstacksize(&attr, bytes) == 0;
    pthread_t thread;
    const bool made = sized && ::pthread_create(
                                   &thread, &attr,
                                   [](void* w) -> void* {
                                       (*static_cast<const std::function<void()>*>(w))();
                                       return nullptr;
                                   },
                                   const_cast<std::function<void()>*>(&work)) == 0;
    ::pthread_attr_destroy(&attr);
    if (made) ::pthread_join(thread, nullptr);
    return made;
}

// As many open descriptors as the hard limit allows, as the program
// allows itself at start: its walks hold one a level.
inline void OpenFilesUpToTheHardLimit() {
    struct rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

}  // namespace tandex::testing
