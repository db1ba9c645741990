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

namespace {

// The slots' handler of web locations in the core library: the module's,
// opened by the first call that needs it.
class TModuleWebHandler final : public TFZKindHandler {
public:
    int connect(int slot, TFZAccessMode mode) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->connect(slot, mode) : refused();
    }

    int fetch(int slot, TFZMemStream& stream) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->fetch(slot, stream) : refused();
    }

    int store(int slot, TFZMemStream& stream) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->store(slot, stream) : refused();
    }

    int release(int slot) override {
        const app::TNetworkCalls* c = openedAlready();
        return c ? c->webHandler->release(slot) : 0;
    }

    void abort(int slot) override {
        if (const app::TNetworkCalls* c = openedAlready()) c->webHandler->abort(slot);
    }

    int fileInfo(int slot, TFZFileInfo& info) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->fileInfo(slot, info) : refused();
    }

    int getAttributes(int slot, quint32& attributes) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->getAttributes(slot, attributes) : refused();
    }

    int exists(int slot) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->exists(slot) : refused();
    }

    int deleteFile(int slot) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->deleteFile(slot) : refused();
    }

    int removeFolder(int slot) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->removeFolder(slot) : refused();
    }

    int listFolder(int slot, TFZDDir& listing) override {
        const app::TNetworkCalls* c = calls();
        return c ? c->webHandler->listFolder(slot, listing) : refused();
    }

    int setFileTime(int, FileTime, FileTime, FileTime) override { return 0; }
    int setAttributes(int, quint32) override { return 0; }
    int checkLocation(int) override { return 0; }
    int makeFolder(int) override { return 0; }
    int rename(int, const QString&) override { return 0; }
};

// Not a static of FZWebHandler: the module's FZWebHandler keeps one of the
// same name, and the statics of inline routines' names are one object in a
// process (tandex-network.map), which would then serve both.
constinit TModuleWebHandler moduleWebHandler;

}  // namespace

TFZKindHandler& FZWebHandler() {
    return moduleWebHandler;
}

}  // namespace tandex::access
