/*
 * Keeps each slot's HTTP client state (its proxy, a cancel flag and whether its last download
 * failed) in one static table, and serves the web kind handler on top of FZHttpRun. connect builds
 * a slot's client once with the settings' proxy; fetch runs a GET into the slot's stream and
 * records whether it failed, which exists later reports as not found. fileInfo takes the size from
 * the downloaded stream when the slot reads and has one, otherwise from a HEAD request. abort sets
 * the running transfer's cancel flag, and release frees the client, so the next connect takes the
 * proxy from the settings again.
 */
#include "access/web_files.h"

#include "access/cloud_client.h"
#include "access/error_texts.h"
#include "access/file_times.h"
#include "access/http_requests.h"
#include "config/app_settings.h"
#include "config/scrambler.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <new>

namespace tandex::access {

namespace {

// A slot's HTTP client: its proxy, taken when the slot connected, the
// cancel request of its running transfer and whether its last download
// failed.
struct WebClient {
    // Set by FZConnectHttp and cleared by FZFreeHttpClient; while set, connect keeps the proxy
    // taken earlier, so a change of the settings only applies after release.
    bool built = false;
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    // Atomic so that abort can set it while a running transfer reads it through request.cancel.
    std::atomic<bool> cancel{false};
    bool downloadFailed = false;
};

struct WebUnit {
    std::mutex mutex;
    WebClient clients[FZSlotCount];
};

WebUnit& web() {
    // Function-local static, built on first use.
    static WebUnit unit;
    return unit;
}

// Null for a slot outside 0 to FZSlotCount - 1.
WebClient* clientOf(int slot) {
    return slot >= 0 && slot < FZSlotCount ? &web().clients[slot] : nullptr;
}

// Hands a transfer's progress to the cloud client's reporting, which also
// shows it to the user and takes their cancel.
// A download of known size gets its room at once: a stream grown step by
// step would briefly hold the file twice.
struct ProgressReport {
    TFZMemStream* stream = nullptr;
    qint64 previous = 0;
    // The first callback gets the expected size: 5 MB reserves 5 MB, capped at
    // FZMaxReservedStream, while 8192 bytes or fewer reserves nothing. It also resets previous, so
    // that the step sizes start from zero.
    THttpWork work{[this](qint64 expected) {
                       previous = 0;
                       if (stream && expected > 8192)
                           stream->reserve(qMin(expected, FZMaxReservedStream));
                   },
                   [this](qint64 position) {
                       // Reports the step since the last call: positions 4096 and then 10000
                       // report 4096 and then 5904.
                       FZCloudProgress(position - previous, position);
                       previous = position;
                   }};
};

// The report is a local, so its callbacks are valid only while FZHttpRun runs inside this call.
THttpResult run(int slot, const QByteArray& method, QIODevice* target,
               TFZMemStream* stream = nullptr) {
    WebClient* client = clientOf(slot);
    if (!client || !client->built) FZConnectHttp(slot);
    // Clears a cancel left by an earlier transfer so that it does not stop this one.
    client->cancel.store(false);
    THttpRequest request;
    request.method = method;
    // Strict parsing first; an address that fails it is parsed again in tolerant mode.
    request.url = QUrl(FZSlotPath(slot), QUrl::StrictMode);
    if (!request.url.isValid()) request.url = QUrl(FZSlotPath(slot));
    request.target = target;
    request.cancel = &client->cancel;
    request.proxy = &client->proxy;
    ProgressReport report;
    report.stream = stream;
    request.work = &report.work;
    return FZHttpRun(request);
}

}  // namespace

QNetworkProxy FZHttpProxy() {
    const config::TAppSettings& s = config::AppSettings();
    // An explicit NoProxy, so that no proxy of the system or environment is used either.
    if (!s.ProxyEnable) return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, s.ProxyHttpServer, quint16(s.ProxyHttpPort),
                         s.ProxyHttpUser, config::UnscrambleText(s.ProxyHttpPW));
}

std::shared_ptr<const QNetworkProxy> FZSharedHttpProxy() {
    return std::make_shared<const QNetworkProxy>(FZHttpProxy());
}

void FZApplyHttpProxy(QNetworkAccessManager& manager) {
    manager.setProxy(FZHttpProxy());
}

int FZConnectHttp(int slot) {
    WebClient* client = clientOf(slot);
    if (!client) return errInvalidHandle;
    std::lock_guard lock(web().mutex);
    // An existing client keeps its proxy and flags.
    if (client->built) return 0;
    client->proxy = FZHttpProxy();
    client->cancel.store(false);
    client->downloadFailed = false;
    client->built = true;
    return 0;
}

void FZFreeHttpClient(int slot) {
    WebClient* client = clientOf(slot);
    if (!client) return;
    std::lock_guard lock(web().mutex);
    client->built = false;
    client->downloadFailed = false;
}

TFZKindHandler& FZWebHandler() {
    static TFZWebHandler handler;
    return handler;
}

int TFZWebHandler::connect(int slot, TFZAccessMode) {
    return FZConnectHttp(slot);
}

int TFZWebHandler::fetch(int slot, TFZMemStream& stream) {
    TFZStreamDevice device(stream);
    const THttpResult result = run(slot, "GET", &device, &stream);
    // Only the latest GET counts; exists reads this flag.
    if (WebClient* client = clientOf(slot)) client->downloadFailed = result.code != 0;
    return result.code;
}

int TFZWebHandler::store(int, TFZMemStream&) {
    return errMethodNotAllowed;
}

int TFZWebHandler::release(int slot) {
    FZFreeHttpClient(slot);
    return 0;
}

void TFZWebHandler::abort(int slot) {
    if (WebClient* client = clientOf(slot)) FZCancelHttpRequest(client->cancel);
}

int TFZWebHandler::fileInfo(int slot, TFZFileInfo& info) {
    info = TFZFileInfo{};
    qint64 size = 0;
    FileTime time = FZUnreadableTime;
    int code = 0;
    const TFZMemStream* stream = FZSlotStream(slot);
    // A slot reading its downloaded stream takes the size from the stream, and the time stays
    // FZUnreadableTime.
    if (FZSlotMode(slot) == twReadAccess && stream) {
        // The download has no time of its own.
        size = stream->size();
    } else {
        const THttpResult result = run(slot, "HEAD", nullptr);
        code = result.code;
        if (!code) {
            // A negative length from the response is taken as 0.
            size = qMax<qint64>(result.contentLength, 0);
            if (result.lastModified.isValid()) time = FZDateTimeToFileTime(result.lastModified);
        }
    }
    info.LastWriteTime = info.CreationTime = info.LastAccessTime = time;
    // A 64-bit size is split into halves: 0x140000000 gives SizeHigh 1 and SizeLow 0x40000000.
    info.SizeHigh = quint32(quint64(size) >> 32);
    info.SizeLow = quint32(size);
    return code;
}

int TFZWebHandler::getAttributes(int, quint32& attributes) {
    attributes = 0;
    return 0;
}

int TFZWebHandler::exists(int slot) {
    const WebClient* client = clientOf(slot);
    // 0 before any download and after a successful one.
    return client && client->downloadFailed ? errFileNotFound : 0;
}

int TFZWebHandler::deleteFile(int) {
    return errInvalidPath;
}

int TFZWebHandler::removeFolder(int) {
    return errInvalidPath;
}

int TFZWebHandler::listFolder(int, TFZDDir&) {
    return errInvalidPath;
}

}  // namespace tandex::access
