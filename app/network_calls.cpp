// The core library's side of the network module (network_module.h): the
// network's routines under their own names, each handing its call to the
// module, which is opened by the first call that needs it. A call that
// finds no module fails as the network fails, with the reason: a transfer
// with its code and message, a connection with its error; a question
// whether TLS works is answered no. Calls that only let go of what the
// module made (closing, releasing, aborting) never open it.

#include "network_calls.h"

#include <QSslSocket>  // the client's socket member is destroyed here (always empty)

#include <atomic>

#include "access/abort_wake.h"
#include "access/error_texts.h"
#include "access/ftp_reply.h"
#include "access/web_files.h"

namespace tandex::app {

namespace {

std::atomic<TNetworkOpener> networkOpener{nullptr};
std::atomic<const TNetworkCalls*> openedCalls{nullptr};

struct TOpened {
    const TNetworkCalls* calls = nullptr;
    QString why;
};

// Opened once: a module that could not be opened is not tried again, and
// every call says why.
const TOpened& opened() {
    static const TOpened once = [] {
        TOpened o;
        std::string why = "this program has no network module";
        if (const TNetworkOpener open = networkOpener.load()) o.calls = open(why);
        if (o.calls)
            openedCalls.store(o.calls);
        else
            o.why = QStringLiteral("The network library cannot be loaded (%1)").arg(QString::fromLocal8Bit(why));
        return o;
    }();
    return once;
}

const TNetworkCalls* calls() {
    return opened().calls;
}

// Null until the module was opened.
const TNetworkCalls* openedAlready() {
    return openedCalls.load();
}

// For the FTP client, whose failures are exceptions.
const TNetworkCalls& ftpCalls() {
    const TOpened& o = opened();
    if (!o.calls) throw access::EFtpError(access::errInternet, o.why);
    return *o.calls;
}

// For the routines that answer with a result code.
int refused() {
    access::FZSetLastMessage(opened().why);
    return access::errInternet;
}

}  // namespace

void SetNetworkOpener(TNetworkOpener opener) {
    networkOpener.store(opener);
}

}  // namespace tandex::app

namespace tandex::access {

using app::calls;
using app::ftpCalls;
using app::openedAlready;
using app::refused;

THttpResult FZHttpRun(const THttpRequest& request) {
    if (const app::TNetworkCalls* c = calls()) return c->httpRun(request);
    THttpResult result;
    result.code = refused();
    return result;
}

std::shared_ptr<const QNetworkProxy> FZSharedHttpProxy() {
    const app::TNetworkCalls* c = calls();
    return c ? c->sharedHttpProxy() : nullptr;
}

bool FZSslSupported() {
    const app::TNetworkCalls* c = calls();
    return c && c->sslSupported();
}

bool FZFtpHasFeature(const QStringList& features, const QString& name) {
    return ftpCalls().ftpHasFeature(features, name);
}

QStringList TFtpReply::innerLines() const {
    return (this->*ftpCalls().innerLines)();
}

// As the module's: the options kept and the wake made, no connection.
TFtpClient::TFtpClient(const TFtpOptions& options)
    : options_(options), wake_(std::make_unique<access::TAbortWake>()) {}

TFtpClient::~TFtpClient() {
    Close();
}

void TFtpClient::Close() {
    // Only the module makes a connection.
    if (control_) (this->*openedAlready()->ftpClose)();
}

void TFtpClient::Connect() {
    (this->*ftpCalls().ftpConnect)();
}

bool TFtpClient::Connected() const {
    const app::TNetworkCalls* c = openedAlready();
    return c && (this->*c->ftpConnected)();
}

bool TFtpClient::Alive() {
    const app::TNetworkCalls* c = openedAlready();
    return c && (this->*c->ftpAlive)();
}

TFtpReply TFtpClient::SendCmd(const QString& command) {
    return (this->*ftpCalls().ftpSendCmd)(command);
}

void TFtpClient::ChangeDir(const QString& path) {
    (this->*ftpCalls().ftpChangeDir)(path);
}

QString TFtpClient::CurrentDir() {
    return (this->*ftpCalls().ftpCurrentDir)();
}

QByteArray TFtpClient::ListCurrent(bool mlsd) {
    return (this->*ftpCalls().ftpListCurrent)(mlsd);
}

QStringList TFtpClient::Help() {
    return (this->*ftpCalls().ftpHelp)();
}

bool TFtpClient::Retrieve(const QString& path, qint64 size, const TransferPace& pace,
                          const std::function<void(const char* data, qint64 size)>& sink,
                          const std::function<void()>& restart) {
    return (this->*ftpCalls().ftpRetrieve)(path, size, pace, sink, restart);
}

void TFtpClient::Store(const QString& path, const TransferPace& pace,
                       const std::function<qint64(char* buffer, qint64 size)>& source) {
    (this->*ftpCalls().ftpStore)(path, pace, source);
}

void TFtpClient::Quit() {
    if (const app::TNetworkCalls* c = openedAlready()) (this->*c->ftpQuit)();
}

void TFtpClient::Abort() {
    // The flag holds for the next call too, so it is set even before the
    // first, as the module's own Abort sets it.
    if (const app::TNetworkCalls* c = openedAlready()) {
        (this->*c->ftpAbort)();
    } else {
        aborted_.store(true);
        wake_->Wake();
    }
}

int TFZWebHandler::connect(int slot, TFZAccessMode mode) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->connect(slot, mode) : refused();
}

int TFZWebHandler::fetch(int slot, TFZMemStream& stream) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->fetch(slot, stream) : refused();
}

int TFZWebHandler::store(int slot, TFZMemStream& stream) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->store(slot, stream) : refused();
}

int TFZWebHandler::release(int slot) {
    const app::TNetworkCalls* c = openedAlready();
    return c ? c->webHandler->release(slot) : 0;
}

void TFZWebHandler::abort(int slot) {
    if (const app::TNetworkCalls* c = openedAlready()) c->webHandler->abort(slot);
}

int TFZWebHandler::fileInfo(int slot, TFZFileInfo& info) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->fileInfo(slot, info) : refused();
}

int TFZWebHandler::getAttributes(int slot, quint32& attributes) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->getAttributes(slot, attributes) : refused();
}

int TFZWebHandler::exists(int slot) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->exists(slot) : refused();
}

int TFZWebHandler::deleteFile(int slot) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->deleteFile(slot) : refused();
}

int TFZWebHandler::removeFolder(int slot) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->removeFolder(slot) : refused();
}

int TFZWebHandler::listFolder(int slot, TFZDDir& listing) {
    const app::TNetworkCalls* c = calls();
    return c ? c->webHandler->listFolder(slot, listing) : refused();
}

}  // namespace tandex::access
