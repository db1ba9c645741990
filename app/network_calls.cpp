// The core library's side of the network module (network_module.h): the
// network's routines under their own names, each handing its call to the
// module, which is opened by the first call that needs it, and the FTP
// clients, which the module makes. A call that finds no module fails as
// the network fails, with the reason: a transfer with its code and
// message, a connection with its error; a question whether TLS works is
// answered no. Calls that only let go of what the module made (closing,
// releasing, aborting) never open it.

#include "network_calls.h"

#include <atomic>

#include "access/error_texts.h"
#include "access/ftp_interface.h"
#include "access/ftp_reply.h"
#include "access/network_work.h"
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

namespace {

// The client where the module could not be opened: it holds its options,
// connects nowhere, and every call that needs the server fails with the
// reason the module was not opened.
class TAbsentFtpClient final : public IFtpClient {
public:
    TAbsentFtpClient(const TFtpOptions& options, QString why) : options_(options), why_(std::move(why)) {}

    const TFtpOptions& options() const override { return options_; }
    void setCancelCheck(std::function<bool()>) override {}

    void Connect() override { refuse(); }
    bool Connected() const override { return false; }
    bool Alive() override { return false; }
    bool Aborted() const override { return aborted_.load(); }
    bool TlsDeclined() const override { return false; }
    bool TlsUsed() const override { return false; }
    const QStringList& Features() const override { return features_; }
    bool UsesMlsd() const override { return false; }
    bool HasUnique() const override { return false; }

    TFtpReply SendCmd(const QString&) override { refuse(); }
    TFtpReply Command(const QString&) override { refuse(); }
    void ChangeDir(const QString&) override { refuse(); }
    QString CurrentDir() override { refuse(); }
    QByteArray ListCurrent(bool) override { refuse(); }
    QStringList Help() override { refuse(); }
    bool Retrieve(const QString&, qint64, const TransferPace&, const std::function<void(const char*, qint64)>&,
                  const std::function<void()>&) override {
        refuse();
    }
    void Store(const QString&, const TransferPace&, const std::function<qint64(char*, qint64)>&) override {
        refuse();
    }
    void Quit() override {}
    // The flag holds for the next call too, as with a connected client.
    void Abort() override { aborted_.store(true); }
    void Close() override {}

private:
    void windDown(bool) override {}
    [[noreturn]] void refuse() const { throw EFtpError(errInternet, why_); }

    TFtpOptions options_;
    QString why_;
    QStringList features_;
    std::atomic<bool> aborted_{false};
};

}  // namespace

std::unique_ptr<IFtpClient> FZNewFtpClient(const TFtpOptions& options) {
    // The first client opens the module; off the window's thread, which
    // keeps its events meanwhile, as for the connect that follows.
    const app::TNetworkCalls* c = openedAlready();
    if (!c) FZRunNetworkWork([&c] { c = calls(); });
    if (c) return c->newFtpClient(options);
    return std::make_unique<TAbsentFtpClient>(options, app::opened().why);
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
