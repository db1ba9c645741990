#include "access/program_log.h"

#include "config/local_names.h"
#include "config/prg_dir.h"

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <ctime>
#include <new>
#include <mutex>

namespace tandex::access {

namespace {

struct LogState {
    std::mutex mutex;  // serialises writers and guards the path
    QString path;
};

LogState& logState() {
    static LogState state;
    return state;
}

// The time stamp of a line, "dd.MM.yyyy hh:mm:ss" in local time: made by
// the C library, as Qt's date formatting builds its calendars on first use,
// and a first use with memory run out is a crash.
QString stamp() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    char text[32] = {};
    if (!::localtime_r(&now, &local) || ::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local) == 0)
        return QString();
    return QString::fromLatin1(text);
}

void writeLine(const QString& text) {
    const QByteArray line =
        config::LocalNameShown(stamp() + QLatin1String(": ") + text + QLatin1Char('\n')).toUtf8();
    const QByteArray name = config::LocalNameFromText(FZLogFile());
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    // One write of the whole line on an append descriptor: even another
    // process appending to the same log cannot split it.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
}

}  // namespace

void FZSetLogFile(const QString& path) {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    state.path = path;
    if (path.isEmpty()) return;
    const QByteArray name = config::LocalNameFromText(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

QString FZLogFile() {
    auto& state = logState();
    {
        std::lock_guard lock(state.mutex);
        if (!state.path.isEmpty()) return state.path;
    }
    const QString fallback =
        config::PrgDir().GetWritableRoot() + QLatin1String(config::kProgramLogName);
    std::lock_guard lock(state.mutex);
    if (state.path.isEmpty()) state.path = fallback;
    return state.path;
}

void FZLog(const QString& text) {
    // Often called on the way out of a failure, memory that ran out among
    // them: a line that cannot be made is left out, never the end of the
    // run that reports it.
    try {
        writeLine(text);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace tandex::access
