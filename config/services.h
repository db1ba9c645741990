#pragma once
// The services every core library may call but none may implement with
// widgets: an event pump for long waits on the user-interface thread, a
// progress sink for the progress window, and a message sink for message
// boxes. `ui/` installs window-backed implementations at start; headless
// code (the batch mode, the tests) keeps the plain defaults, which never
// block and never need a display.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "config/core_api.h"

namespace tandex::config {

// Lets waits "process messages" without knowing the toolkit.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processEvents() = 0;
    // Whether this thread may block in waitForEvents: a wait on anything
    // else (another thread's work) then turns the pump as events come,
    // woken by wake() rather than by a time.
    virtual bool canWaitForEvents() const { return false; }
    // Blocks until an event comes for this thread, processes it, and
    // returns; a wake() from any thread, also one made just before,
    // ends it.
    virtual void waitForEvents() {}
    // As waitForEvents, and returns at the latest after milliseconds: a
    // wait with a deadline, the deadline as one more event. A pump that
    // cannot wait processes what is there and sleeps to the deadline.
    virtual void waitForEventsFor(int milliseconds) {
        processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0));
    }
    virtual void wake() {}
    // Shows the busy (hourglass) cursor while a short blocking check runs,
    // such as reaching a network share; calls nest.
    virtual void setBusyCursor(bool /*busy*/) {}
};

// The application object's own event loop, turned at every call or, for a
// run nobody watches (a batch run), no more often than the given interval
// on each thread: a turn costs more than the file work between two calls.
// Nobody watches a batch run: its waits and progress calls (a folder job
// makes one per file) turn the pump at most this often.
inline constexpr int kBatchPumpIntervalMs = 50;

class TANDEX_CORE_API QtCoreEventPump : public EventPump {
public:
    explicit QtCoreEventPump(int minimumIntervalMs = 0) : minimumIntervalMs_(minimumIntervalMs) {}
    void processEvents() override;
    bool canWaitForEvents() const override;
    void waitForEvents() override;
    void waitForEventsFor(int milliseconds) override;
    void wake() override;

private:
    int minimumIntervalMs_;
};

// Holds the busy cursor for its lifetime.
class BusyCursor {
public:
    TANDEX_CORE_API BusyCursor();
    TANDEX_CORE_API ~BusyCursor();
    TANDEX_CORE_API BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Progress of a long operation: up to three text lines, a bar that runs
// from 0 to a total, and a cancel request the operation polls.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setTextLine(int line, const QString& text) = 0;  // line 1..3
    virtual void startProgress(qint64 total) = 0;
    virtual void setProgress(qint64 position) = 0;
    virtual bool cancelRequested() const = 0;
    virtual void showProgress() {}
    virtual void hideProgress() {}
};

// Button sets and answers of message boxes, with the platform's result
// numbers so that callers can keep comparing against them.
enum MsgButton : int {
    mbOK = 0x1,
    mbCancel = 0x2,
    mbYes = 0x4,
    mbNo = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
};
enum MsgResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};
enum class MsgKind { Information, Warning, Error, Question };

struct MessageRequest {
    QString caption;
    QString text;
    MsgKind kind = MsgKind::Information;
    int buttons = mbOK;
    int defaultResult = mrOk;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows the message and returns the user's answer (an MsgResult).
    virtual int showMessage(const MessageRequest& request) = 0;
};

// Headless message sink: answers with the default button and remembers
// every request, so tests can check what the user would have seen.
class RecordingMessageSink : public MessageSink {
public:
    int showMessage(const MessageRequest& request) override;
    std::vector<MessageRequest> messages() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<MessageRequest> messages_;
};

// Headless progress: keeps the state, shows nothing, never cancels
// unless asked to.
class SilentProgress : public ProgressSink {
public:
    // Out of line, so that the type's table stays inside the core.
    TANDEX_CORE_API SilentProgress();
    TANDEX_CORE_API ~SilentProgress() override;
    void setTextLine(int line, const QString& text) override;
    void startProgress(qint64 total) override;
    void setProgress(qint64 position) override;
    bool cancelRequested() const override;
    void requestCancel(bool cancel = true);
    QString textLine(int line) const;
    qint64 total() const { return total_; }
    qint64 position() const { return position_; }

private:
    QString lines_[3];
    qint64 total_ = 0;
    qint64 position_ = 0;
    bool cancel_ = false;
};

// Accessors of the installed services; installing nullptr restores the
// headless default. The installer keeps ownership.
TANDEX_CORE_API EventPump& eventPump();
TANDEX_CORE_API void setEventPump(EventPump* pump);
TANDEX_CORE_API ProgressSink& progressSink();
TANDEX_CORE_API void setProgressSink(ProgressSink* sink);
MessageSink& messageSink();
TANDEX_CORE_API void setMessageSink(MessageSink* sink);

// Shorthand for the common case.
TANDEX_CORE_API int showMessage(const QString& caption, const QString& text,
                                MsgKind kind = MsgKind::Information, int buttons = mbOK,
                                int defaultResult = mrOk);

}  // namespace tandex::config
