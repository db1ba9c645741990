/*
 * Holds three process-wide services (an event pump, a progress sink and a message sink), each in
 * an atomic pointer that falls back to a built-in default while nothing (or nullptr) is installed.
 * The setters only store the pointer, so the caller keeps an installed object alive while it is in
 * place. The default message sink records each request and answers with its default result, and
 * the default progress keeps its text lines and counts without showing them. QtCoreEventPump
 * drives Qt's event loop, optionally throttled per thread.
 */
#include "services.h"


#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace tandex::config {

namespace {

class PlainEventPump : public EventPump {
public:
    void processEvents() override {}
};

// The fallbacks are shared by every thread that has nothing installed; the recording sink guards
// its list with a mutex for that reason.
PlainEventPump plainPump;
SilentProgress silentProgress;
RecordingMessageSink recordingSink;

std::atomic<EventPump*> installedPump{nullptr};
std::atomic<ProgressSink*> installedProgress{nullptr};
std::atomic<MessageSink*> installedMessages{nullptr};

}  // namespace

void QtCoreEventPump::processEvents() {
    // With an interval of, say, 50, a call 30 ms after this thread's last turn returns at once;
    // the sentinel start value lets each thread's first call always run.
    if (minimumIntervalMs_ > 0) {
        // Per thread: a worker's waits must not use up the user-interface
        // thread's turns.
        thread_local qint64 lastTurn = std::numeric_limits<qint64>::min();
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        if (lastTurn != std::numeric_limits<qint64>::min() && now - lastTurn < minimumIntervalMs_) return;
        lastTurn = now;
    }
    QCoreApplication::processEvents();
}

bool QtCoreEventPump::canWaitForEvents() const {
    const QCoreApplication* app = QCoreApplication::instance();
    // False off the application's thread, before the application object exists, or without a
    // dispatcher.
    return app && QThread::currentThread() == app->thread() && QAbstractEventDispatcher::instance();
}

void QtCoreEventPump::waitForEvents() {
    // The dispatcher keeps a wake that came before the wait.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtCoreEventPump::waitForEventsFor(int milliseconds) {
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (!d) return;
    // The deadline comes as an event of its own, so the wait ends at the
    // first event or then.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // A negative wait is clamped to 0, so the timer fires at once and the wait ends on the next
    // pass; the timer stops when it goes out of scope.
    deadline.start(std::max(milliseconds, 0));
    d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtCoreEventPump::wake() {
    // wakeUp is safe from any thread.
    if (const QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
}

int RecordingMessageSink::showMessage(const MessageRequest& request) {
    std::lock_guard lock(mutex_);
    messages_.push_back(request);
    // Code run with no window attached thus takes each message's default answer.
    return request.defaultResult;
}

std::vector<MessageRequest> RecordingMessageSink::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void RecordingMessageSink::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

SilentProgress::SilentProgress() = default;

SilentProgress::~SilentProgress() = default;

void SilentProgress::setTextLine(int line, const QString& text) {
    // Lines outside 1 to 3 are dropped, and textLine gives the empty text for them.
    if (line >= 1 && line <= 3) lines_[line - 1] = text;
}
void SilentProgress::startProgress(qint64 total) {
    total_ = total;
    position_ = 0;
}
void SilentProgress::setProgress(qint64 position) { position_ = position; }
bool SilentProgress::cancelRequested() const { return cancel_; }
void SilentProgress::requestCancel(bool cancel) { cancel_ = cancel; }
QString SilentProgress::textLine(int line) const {
    return line >= 1 && line <= 3 ? lines_[line - 1] : QString();
}

EventPump& eventPump() {
    EventPump* p = installedPump.load();
    // Read on every call, so a pump installed later takes effect at once.
    return p ? *p : plainPump;
}
void setEventPump(EventPump* pump) { installedPump.store(pump); }

// The constructor and destructor each look up the pump anew, so a pump swapped in between gets the
// reset, not the one that was set.
BusyCursor::BusyCursor() { eventPump().setBusyCursor(true); }
BusyCursor::~BusyCursor() { eventPump().setBusyCursor(false); }

ProgressSink& progressSink() {
    ProgressSink* p = installedProgress.load();
    return p ? *p : silentProgress;
}
void setProgressSink(ProgressSink* sink) { installedProgress.store(sink); }

MessageSink& messageSink() {
    MessageSink* p = installedMessages.load();
    return p ? *p : recordingSink;
}
void setMessageSink(MessageSink* sink) { installedMessages.store(sink); }

int showMessage(const QString& caption, const QString& text, MsgKind kind, int buttons,
                int defaultResult) {
    // Braced in MessageRequest's order: caption, text, kind, buttons, defaultResult.
    return messageSink().showMessage({caption, text, kind, buttons, defaultResult});
}

}  // namespace tandex::config
