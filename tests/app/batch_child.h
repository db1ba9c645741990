#pragma once
// The built program run as a script runs it: a child process without any
// display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed), in a
// folder, with its standard output collected and its exit code.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/access/as_nobody.h"

extern "C" char** environ;

namespace tandex::testing {

enum class Stdout { Pipe, Closed, ReaderGone };

// Limits the child runs under, as a shell's ulimit or prlimit sets them;
// 0 leaves one as it is. Tasks count every process and thread of the user.
struct ChildLimits {
    rlim_t tasks = 0;
    rlim_t addressSpace = 0;
    // The main thread's stack, and so every thread's that takes the
    // system's default ("ulimit -s").
    rlim_t stack = 0;
    // The data segment with the private mappings ("prlimit --data").
    rlim_t data = 0;
    // Seconds after which a child that has not ended is ended (and the
    // result says it hung), as timeout(1) would: a deadline far past any
    // run's, which only turns a hang into a failure. 0: none.
    int deadline = 0;
};

struct ChildResult {
    QByteArray out;
    int code = -1;
    // Ended at the deadline.
    bool hung = false;
};

// Starts the program in folder with args and waits for it. inChild runs
// in the child before the program starts (system calls only: the parent's
// other threads are not in the child); when it fails the child ends with
// 126. environment adds "NAME=value" entries to the child's.
inline ChildResult runTandex(const QString& folder, const QStringList& args,
                             const QString& configHome, Stdout mode = Stdout::Pipe,
                             const ChildLimits& limits = {},
                             const std::function<bool()>& inChild = {},
                             const std::vector<std::string>& environment = {},
                             const QString& errorFile = {}) {
    std::vector<std::string> argStore{ForNobody(TANDEX_EXE).toStdString()};
    for (const QString& a : args) argStore.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
            name == "XDG_CONFIG_HOME")
            continue;
        envStore.push_back(entry);
    }
    envStore.push_back("XDG_CONFIG_HOME=" + configHome.toStdString());
    envStore.insert(envStore.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0) return {};
    if (mode == Stdout::ReaderGone) ::close(fds[0]);
    const std::string dir = folder.toStdString();
    // The child's error output goes there when named, else nowhere.
    const std::string errorPath = errorFile.isEmpty() ? std::string("/dev/null") : errorFile.toStdString();
    // The watchdog waits for the child's end or the deadline, whichever
    // comes first; the child is reaped only after it has stopped waiting,
    // so that its number is never another process's when it ends it. It
    // starts before the child, whose tasks a limit counts with it.
    std::mutex watch;
    std::condition_variable ended;
    bool over = false;
    bool hung = false;
    pid_t watched = -1;
    std::thread watchdog;
    if (limits.deadline > 0) {
        watchdog = std::thread([&] {
            std::unique_lock<std::mutex> lock(watch);
            if (!ended.wait_for(lock, std::chrono::seconds(limits.deadline), [&] { return over; }) && watched > 0) {
                hung = true;
                ::kill(watched, SIGKILL);
            }
        });
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (inChild && !inChild()) ::_exit(126);
        for (const auto& [resource, value] : {std::pair{RLIMIT_NPROC, limits.tasks},
                                              std::pair{RLIMIT_AS, limits.addressSpace},
                                              std::pair{RLIMIT_STACK, limits.stack},
                                              std::pair{RLIMIT_DATA, limits.data}}) {
            if (value == 0) continue;
            struct rlimit limit;
            if (::getrlimit(resource, &limit) != 0) ::_exit(126);
            limit.rlim_cur = value;
            if (::setrlimit(resource, &limit) != 0) ::_exit(126);
        }
        if (mode == Stdout::Closed)
            ::close(STDOUT_FILENO);
        else
            ::dup2(fds[1], STDOUT_FILENO);
        if (mode != Stdout::ReaderGone) ::close(fds[0]);
        ::close(fds[1]);
        const int errors = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(errors, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    {
        const std::lock_guard<std::mutex> lock(watch);
        watched = pid;
    }
    ::close(fds[1]);
    ChildResult result;
    if (mode != Stdout::ReaderGone) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
        ::close(fds[0]);
    }
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    if (watchdog.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(watch);
            over = true;
        }
        ended.notify_one();
        watchdog.join();
        result.hung = hung;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Every run starts with the banner: an empty line, the program and its
// version, an empty line.
inline QByteArray withoutBanner(const QByteArray& out) {
    static const QRegularExpression banner(QStringLiteral("^\nTandex \\S+ - compares files and folders\n\n"));
    const auto m = banner.match(QString::fromUtf8(out));
    if (!m.hasMatch()) return "NO BANNER: " + out;
    return out.mid(m.capturedLength());
}

}  // namespace tandex::testing
