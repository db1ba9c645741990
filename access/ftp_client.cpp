#include "access/ftp_client.h"

#include "access/abort_wake.h"
#include "access/error_texts.h"
#include "access/http_requests.h"
#include "access/http_tunnel.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tandex::access {

namespace {

using Clock = std::chrono::steady_clock;
// Only where the system gave no descriptor to wake a wait with: the abort
// checks are then looked at in steps of this.
constexpr int kUnwakeableStepMs = 50;
// How often one download is taken up again after its data connection broke.
constexpr int kMaxResumes = 5;
// A listing longer than this is no folder a user can work with.
constexpr qsizetype kMaxListing = 64 * 1024 * 1024;

[[noreturn]] void raiseSocket(int code) {
    switch (code) {
        case 10061:
            throw EFtpError(code, QStringLiteral("Socket Error # 10061\r\nConnection refused."));
        case 11001:
            throw EFtpError(code, QStringLiteral("Socket Error # 11001\r\nHost not found."));
        case 10060:
            throw EFtpError(code, QStringLiteral("Socket Error # 10060\r\nConnection timed out."));
        default:
            throw EFtpError(10054, QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."));
    }
}

[[noreturn]] void raiseReply(const TFtpReply& reply) {
    throw EFtpError(99990, reply.text(), reply.code);
}

// Milliseconds to the deadline for poll: at least 0, and at most a step
// when nothing can wake the wait.
int pollTimeout(Clock::time_point deadline, bool wakeable) {
    const qint64 left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const qint64 most = wakeable ? std::numeric_limits<int>::max() : kUnwakeableStepMs;
    return int(std::clamp<qint64>(left, 0, most));
}

// Polls fd for events beside the wake until one of them comes or the time
// is out; true when the wake came (it is taken). Without a descriptor or a
// wake to poll, the wait is a step, after which the caller looks again.
bool pollWithWake(int fd, short events, Clock::time_point deadline, TAbortWake& wake) {
    const bool wakeable = wake.Fd() >= 0 && fd >= 0;
    pollfd waits[2] = {{fd, events, 0}, {wake.Fd(), POLLIN, 0}};
    const int n = ::poll(waits, 2, pollTimeout(deadline, wakeable));
    if (n > 0 && wakeable && (waits[1].revents & POLLIN)) {
        wake.Clear();
        return true;
    }
    return false;
}

// A descriptor connected to the address, or -1 with code set to why not.
int openConnection(const QHostAddress& address, quint16 port, Clock::time_point deadline,
                   const std::function<bool()>& cancelled, TAbortWake& wake, int& code) {
    sockaddr_storage to{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(to);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof bytes.c);
        bool numeric = false;
        const uint scope = address.scopeId().toUInt(&numeric);
        in6.sin6_scope_id = numeric ? scope : ::if_nametoindex(address.scopeId().toUtf8().constData());
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(to);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof in4;
    }
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        code = 10054;
        return -1;
    }
    const auto fail = [fd](int error) {
        ::close(fd);
        return error == ECONNREFUSED ? 10061 : error == ETIMEDOUT ? 10060 : 10054;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), length) == 0) return fd;
    if (errno != EINPROGRESS && errno != EINTR) {
        code = fail(errno);
        return -1;
    }
    for (;;) {
        if (cancelled()) {
            ::close(fd);
            throw EFtpError(1235, QStringLiteral("Aborted by user!"));
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ::close(fd);
            raiseSocket(10060);
        }
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 0) <= 0) {
            pollWithWake(fd, POLLOUT, deadline, wake);
            continue;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error == 0) return fd;
        code = fail(error);
        return -1;
    }
}

// A TLS peer ends a data connection with its close (close_notify) and may
// wait for ours before it closes the connection (vsftpd does). The close
// is told only by the error it raises, which the next timed-out look
// overwrites, so it is noted as it is reported, from the connection's
// start on: the read that ends a handshake may bring the whole listing
// and the close along.
const char* const kPeerClosed = "tandexPeerClosed";

void notePeerClose(QSslSocket& socket) {
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket,
                     [&socket](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::RemoteHostClosedError) socket.setProperty(kPeerClosed, true);
                     });
}

bool peerClosed(const QSslSocket& socket) {
    return socket.property(kPeerClosed).toBool();
}

// Data connections of active mode arrive as TLS-capable sockets.
class DataListener : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto socket = std::make_unique<QSslSocket>();
        if (socket->setSocketDescriptor(descriptor)) addPendingConnection(socket.release());
    }
};

}  // namespace

// Pulls the sockets to the calling thread for one call and lets them go
// again when the outermost call ends.
struct TFtpClient::Use {
    TFtpClient& client;
    explicit Use(TFtpClient& c) : client(c) {
        if (client.depth_++ == 0) client.adopt();
    }
    ~Use() {
        if (--client.depth_ == 0) client.release();
    }
};

TFtpClient::TFtpClient(const TFtpOptions& options)
    : options_(options), wake_(std::make_unique<TAbortWake>()) {}

TFtpClient::~TFtpClient() {
    Close();
}

void TFtpClient::Close() {
    if (!control_) return;
    adopt();
    control_->abort();
    control_.reset();
}

void TFtpClient::adopt() {
    if (control_ && control_->thread() != QThread::currentThread())
        control_->moveToThread(QThread::currentThread());
}

void TFtpClient::release() {
    if (control_) control_->moveToThread(nullptr);
}

bool TFtpClient::cancelled() const {
    return aborted_.load() || (windDown_ == 0 && ((cancelled_ && cancelled_()) || (pace_ && (*pace_)() < 0)));
}

bool TFtpClient::Connected() const {
    return control_ && control_->state() == QAbstractSocket::ConnectedState;
}

bool TFtpClient::Alive() {
    if (!control_) return false;
    Use use(*this);
    // A look without waiting takes in what the peer did since the last
    // call: its close, or a reply nobody asked for.
    if (control_->state() == QAbstractSocket::ConnectedState) control_->waitForReadyRead(0);
    if (control_->state() == QAbstractSocket::ConnectedState && control_->bytesAvailable() == 0) return true;
    control_->abort();
    return false;
}

void TFtpClient::Abort() {
    aborted_.store(true);
    wake_->Wake();
}

namespace {

bool writesQueued(const QAbstractSocket& socket) {
    if (socket.bytesToWrite() > 0) return true;
    const auto* ssl = qobject_cast<const QSslSocket*>(&socket);
    return ssl && ssl->encryptedBytesToWrite() > 0;
}

}  // namespace

// The socket's own look without waiting takes in what came and sends what
// is queued; before a second look the thread sleeps in poll until the
// descriptor has news, the wake comes or the deadline passes. False when
// the wait ended without its event: news of another kind (a TLS close, a
// part of a record), the wake or the deadline. The caller then looks at
// the socket's state, the abort checks and its time-out, and waits again.
//
// A look that took in news of another kind ends the wait at once: a TLS
// close that came alone is read off the descriptor by the look, and a
// peer that waits for the client's close (vsftpd does) sends nothing
// more, so a sleep in poll behind it would last to the time-out.
bool TFtpClient::waitSocket(QAbstractSocket& socket, TSocketWait what, Clock::time_point deadline) {
    bool news = false;
    const QMetaObject::Connection errors =
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, [&news](QAbstractSocket::SocketError error) {
            // Every look that finds nothing reports a time-out.
            if (error != QAbstractSocket::SocketTimeoutError) news = true;
        });
    const QMetaObject::Connection states =
        QObject::connect(&socket, &QAbstractSocket::stateChanged, &socket, [&news] { news = true; });
    const auto unwatch = qScopeGuard([&] {
        QObject::disconnect(errors);
        QObject::disconnect(states);
    });
    for (bool polled = false;; polled = true) {
        bool done = false;
        switch (what) {
            case TSocketWait::readyRead:
                done = socket.waitForReadyRead(0);
                break;
            case TSocketWait::bytesWritten:
                done = socket.waitForBytesWritten(0);
                break;
            case TSocketWait::encrypted: {
                auto& ssl = static_cast<QSslSocket&>(socket);
                done = ssl.isEncrypted() || ssl.waitForEncrypted(0);
                break;
            }
        }
        if (done) return true;
        if (news || polled || socket.state() != QAbstractSocket::ConnectedState || Clock::now() >= deadline)
            return false;
        const short events = short(POLLIN | (writesQueued(socket) ? POLLOUT : 0));
        if (pollWithWake(int(socket.socketDescriptor()), events, deadline, *wake_)) return false;
    }
}

bool TFtpClient::waitConnection(QTcpServer& listener, Clock::time_point deadline) {
    for (bool polled = false;; polled = true) {
        if (listener.waitForNewConnection(0)) return true;
        if (polled || !listener.isListening() || Clock::now() >= deadline) return false;
        if (pollWithWake(int(listener.socketDescriptor()), POLLIN, deadline, *wake_)) return false;
    }
}

TFtpReply TFtpClient::readControlReply(int timeoutMs) {
    return FZReadFtpReply(
        *control_, timeoutMs, [this] { return cancelled(); },
        [this](int ms) {
            return waitSocket(*control_, TSocketWait::readyRead, Clock::now() + std::chrono::milliseconds(ms));
        });
}

void TFtpClient::connectSocket(QSslSocket& socket, const QString& host, quint16 port,
                               bool encrypted, bool profileProtocol) {
    // Proxies are the profile's business, never the environment's.
    socket.setProxy(QNetworkProxy::NoProxy);
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.connectTimeoutMs);
    QList<QHostAddress> found;
    if (QHostAddress literal; literal.setAddress(host))
        found = {literal};
    else
        found = QHostInfo::fromName(host).addresses();
    QList<QHostAddress> addresses;
    for (const QHostAddress& address : found)
        if (!profileProtocol || !options_.ipv6 ||
            address.protocol() == QAbstractSocket::IPv6Protocol)
            addresses += address;
    if (addresses.isEmpty()) raiseSocket(11001);
    // The connect is made here rather than by the socket: a socket gives its
    // connect up when one of its waits for it times out, and the short waits
    // that let a cancel in would then end every connect slower than one of
    // them (a distant server, a busy machine) as timed out.
    int code = 10061;
    for (const QHostAddress& address : addresses) {
        const int fd = openConnection(address, port, deadline, [this] { return cancelled(); }, *wake_, code);
        if (fd < 0) continue;
        if (!socket.setSocketDescriptor(fd, QAbstractSocket::ConnectedState)) {
            ::close(fd);
            raiseSocket(10054);
        }
        if (encrypted) socket.startClientEncryption();
        return;
    }
    raiseSocket(code);
}

// Opens a connection to the site's port through the HTTP proxy's CONNECT
// tunnel; the proxy's refusal ends the connect with its status line.
void TFtpClient::tunnelSocket(QSslSocket& socket, quint16 port) {
    if (cancelled()) throw EFtpError(1235, QStringLiteral("Aborted by user!"));
    TIdConnectThroughHttpProxyNew tunnel;
    tunnel.Host = options_.proxy.host;
    tunnel.Port = options_.proxy.port;
    tunnel.Username = options_.proxy.user;
    tunnel.Password = options_.proxy.password;
    tunnel.ReadTimeout = options_.connectTimeoutMs;
    // The tunnel waits as the client's own waits do, so an abort ends them.
    tunnel.Connect = [this](QSslSocket& to, const QString& host, quint16 port) {
        connectSocket(to, host, port, false, false);
    };
    tunnel.Wait = [this, &socket](bool written, int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        if (waitSocket(socket, written ? TSocketWait::bytesWritten : TSocketWait::readyRead,
                       deadline))
            return true;
        if (cancelled()) {
            socket.abort();
            throw EFtpError(1235, QStringLiteral("Aborted by user!"));
        }
        return false;
    };
    socket.setProxy(QNetworkProxy::NoProxy);
    try {
        tunnel.MakeConnection(socket, options_.host, port);
    } catch (const EIdHttpProxyError& e) {
        socket.abort();
        throw EFtpError(99990, QString::fromUtf8(e.what()));
    } catch (const EIdSocketError& e) {
        socket.abort();
        const QString message = QString::fromUtf8(e.what());
        throw EFtpError(FZInternetCode(message), message);
    }
}

void TFtpClient::encrypt(QSslSocket& socket, const QByteArray& session) {
    QSslConfiguration config = FZTrustedTlsConfiguration();
    config.setProtocol(options_.tlsMethod == 1 ? QSsl::AnyProtocol : QSsl::SecureProtocols);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    config.setSslOption(QSsl::SslOptionDisableSessionTickets, false);
    if (!session.isEmpty()) config.setSessionTicket(session);
    socket.setSslConfiguration(config);
    // Certificates are checked against the host the control connection
    // went to, on the data connections too, whatever address the server
    // was reached by; through the tunnel that is the site itself.
    socket.setPeerVerifyName(peerHost_);
    refusal_.clear();
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket,
                     [this, &socket](const QList<QSslError>& errors) {
                         QSslCertificate cert = socket.peerCertificate();
                         for (const QSslError& e : errors)
                             if (!e.certificate().isNull()) cert = e.certificate();
                         if (FZTrustFailedCertificate(peerHost_, peerPort_, errors, cert)) {
                             socket.ignoreSslErrors(errors);
                             return;
                         }
                         QStringList texts;
                         for (const QSslError& e : errors) texts += e.errorString();
                         refusal_ = QStringLiteral("Certificate not trusted for ") + peerHost_ +
                                    QStringLiteral(": ") + texts.join(QStringLiteral("; "));
                     });
    // An implicit-TLS socket starts its handshake once it is connected.
    if (socket.state() == QAbstractSocket::ConnectedState && socket.mode() == QSslSocket::UnencryptedMode)
        socket.startClientEncryption();
}

void TFtpClient::writeLine(const QString& command) {
    for (QChar c : command)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            throw EFtpError(123, QStringLiteral("Invalid character in FTP command"));
    if (cancelled()) {
        if (control_) control_->abort();
        throw EFtpError(1235, QStringLiteral("Aborted by user!"));
    }
    if (!Connected()) raiseSocket(10054);
    control_->write(command.toUtf8() + "\r\n");
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.readTimeoutMs);
    while (control_->bytesToWrite() > 0) {
        if (waitSocket(*control_, TSocketWait::bytesWritten, deadline)) continue;
        if (control_->state() != QAbstractSocket::ConnectedState) raiseSocket(10054);
        if (cancelled()) {
            control_->abort();
            throw EFtpError(1235, QStringLiteral("Aborted by user!"));
        }
        if (Clock::now() >= deadline) raiseSocket(10060);
    }
}

TFtpReply TFtpClient::SendCmd(const QString& command) {
    Use use(*this);
    writeLine(command);
    try {
        return readControlReply(options_.readTimeoutMs);
    } catch (const EFtpError&) {
        // A reply read only in part leaves the connection out of step.
        control_->abort();
        throw;
    }
}

TFtpReply TFtpClient::Command(const QString& command) {
    TFtpReply reply = SendCmd(command);
    if (!reply.positive()) raiseReply(reply);
    return reply;
}

void TFtpClient::Connect() {
    aborted_.store(false);
    tlsDeclined_ = tlsUsed_ = mlsd_ = unique_ = false;
    features_.clear();
    if (control_) {
        adopt();
        control_->abort();
    }
    control_ = std::make_unique<QSslSocket>();
    Use use(*this);
    const auto waitEncrypted = [this](QSslSocket& socket) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(options_.readTimeoutMs);
        while (!waitSocket(socket, TSocketWait::encrypted, deadline)) {
            if (!refusal_.isEmpty()) {
                socket.abort();
                throw EFtpError(99990, refusal_);
            }
            if (cancelled()) {
                socket.abort();
                throw EFtpError(1235, QStringLiteral("Aborted by user!"));
            }
            if (socket.state() != QAbstractSocket::ConnectedState || Clock::now() >= deadline) {
                const QString why = socket.errorString();
                socket.abort();
                throw EFtpError(99990, QStringLiteral("SSL negotiation failed: ") + why);
            }
        }
    };

    // The one place the control connection is made. Through the tunnel
    // TLS starts inside it, so a user behind the proxy never bypasses it.
    const bool tunnel = options_.proxy.kind == fpcmHttpConnect;
    peerHost_ = options_.host;
    peerPort_ = options_.port;
    if (FZFtpProxyIsPeer(options_.proxy)) {
        peerHost_ = options_.proxy.host;
        peerPort_ = options_.proxy.port;
    }
    if (tunnel) {
        tunnelSocket(*control_, options_.port);
        if (options_.tlsMode == 1) {
            encrypt(*control_, QByteArray());
            waitEncrypted(*control_);
            tlsUsed_ = true;
        }
    } else if (options_.tlsMode == 1) {
        encrypt(*control_, QByteArray());
        connectSocket(*control_, peerHost_, peerPort_, true);
        waitEncrypted(*control_);
        tlsUsed_ = true;
    } else {
        connectSocket(*control_, peerHost_, peerPort_, false);
    }
    TFtpReply greeting = readReply(options_.readTimeoutMs);
    while (greeting.code == 120) greeting = readReply(options_.readTimeoutMs);
    if (greeting.code != 220) raiseReply(greeting);

    if (options_.tlsMode == 2 || options_.tlsMode == 3) {
        TFtpReply auth = SendCmd(QStringLiteral("AUTH TLS"));
        if (auth.code != 234) auth = SendCmd(QStringLiteral("AUTH SSL"));
        if (auth.code == 234 || auth.code == 334) {
            encrypt(*control_, QByteArray());
            waitEncrypted(*control_);
            tlsUsed_ = true;
        } else if (options_.tlsMode == 3) {
            control_->abort();
            raiseReply(auth);
        } else {
            tlsDeclined_ = true;
        }
    }
    if (tlsUsed_) {
        Command(QStringLiteral("PBSZ 0"));
        Command(options_.protectData ? QStringLiteral("PROT P") : QStringLiteral("PROT C"));
    }
    login();
}

void TFtpClient::login() {
    const QList<TFtpLoginLine> lines = FZFtpLoginLines(options_.proxy, options_.host, options_.port,
                                                       options_.user, options_.password);
    try {
        FZRunFtpLogin(lines, [this](const QString& line) { return SendCmd(line); });
    } catch (const EFtpError&) {
        control_->abort();
        throw;
    }
    Command(QStringLiteral("TYPE I"));
    const TFtpReply feat = SendCmd(QStringLiteral("FEAT"));
    if (feat.code == 211) features_ = feat.innerLines();
    if (FZFtpHasFeature(features_, QStringLiteral("UTF8"))) SendCmd(QStringLiteral("OPTS UTF8 ON"));
    mlsd_ = FZFtpHasFeature(features_, QStringLiteral("MLST"));
    if (mlsd_) {
        // Links show as plain folders in MLSD; only the "unique" fact tells
        // a link to a folder on the current path from a new folder.
        const QStringList facts = FZFtpMlstFacts(features_);
        QStringList wanted;
        for (const char* fact : {"type", "size", "modify", "unique"})
            if (facts.contains(QLatin1String(fact))) wanted += QLatin1String(fact);
        if (!wanted.isEmpty()) {
            const TFtpReply opts =
                SendCmd(QStringLiteral("OPTS MLST ") + wanted.join(QLatin1Char(';')) + QLatin1Char(';'));
            unique_ = opts.positive() && wanted.contains(QLatin1String("unique"));
        }
    }
}

void TFtpClient::ChangeDir(const QString& path) {
    Command(QStringLiteral("CWD ") + path);
}

QString TFtpClient::CurrentDir() {
    const TFtpReply reply = Command(QStringLiteral("PWD"));
    // 257 "path" with quotes inside doubled.
    const QString line = reply.lines.value(0);
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    if (open < 0) return QString();
    QString path;
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('"')) {
            if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                path += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        path += line[i];
    }
    return path;
}

std::unique_ptr<QSslSocket> TFtpClient::openData(const QString& command) {
    const std::shared_ptr<std::atomic<bool>>& timedOut = options_.dataTimedOut;
    if (timedOut && timedOut->load()) raiseSocket(10060);
    // A data connection not made in time will not be made the next time
    // either: every connection to the server learns of it.
    const auto noteTimeOut = [&](const EFtpError& e) {
        if (e.code() == 10060 && timedOut) timedOut->store(true);
    };
    std::unique_ptr<QSslSocket> data;
    std::unique_ptr<DataListener> listener;
    const QHostAddress server = control_->peerAddress();
    // A CONNECT proxy takes no incoming connection, so the tunnel is
    // always passive, and its peer address is the proxy's.
    const bool tunnel = options_.proxy.kind == fpcmHttpConnect;
    const bool v6 = options_.ipv6 || (!tunnel && server.protocol() == QAbstractSocket::IPv6Protocol);
    if (options_.passive || tunnel) {
        const TFtpReply reply = Command(v6 ? QStringLiteral("EPSV") : QStringLiteral("PASV"));
        quint16 port = 0;
        if (!(v6 ? FZParseEpsvPort(reply.text(), port) : FZParsePasvPort(reply.text(), port)))
            raiseReply(reply);
        // The address in a PASV reply is ignored: a server behind NAT names
        // one the client cannot reach, and a hostile one could point the
        // client anywhere.
        data = std::make_unique<QSslSocket>();
        notePeerClose(*data);
        try {
            if (tunnel)
                tunnelSocket(*data, port);
            else
                connectSocket(*data, server.toString(), port, false);
        } catch (const EFtpError& e) {
            noteTimeOut(e);
            throw;
        }
    } else {
        listener = std::make_unique<DataListener>();
        const QHostAddress local = control_->localAddress();
        if (!listener->listen(local, 0)) raiseSocket(10054);
        const quint16 port = listener->serverPort();
        if (v6) {
            Command(QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(port));
        } else {
            const quint32 a = local.toIPv4Address();
            Command(QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                        .arg(a >> 24)
                        .arg((a >> 16) & 0xFF)
                        .arg((a >> 8) & 0xFF)
                        .arg(a & 0xFF)
                        .arg(port >> 8)
                        .arg(port & 0xFF));
        }
    }
    if (tlsUsed_ && options_.protectData && data) encrypt(*data, control_->sslConfiguration().sessionTicket());
    const TFtpReply start = SendCmd(command);
    if (start.code != 125 && start.code != 150) raiseReply(start);
    if (listener) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(options_.readTimeoutMs);
        for (;;) {
            if (waitConnection(*listener, deadline)) {
                std::unique_ptr<QTcpSocket> accepted(listener->nextPendingConnection());
                // Only the server may connect back; anybody else gets closed.
                if (accepted && accepted->peerAddress().isEqual(server)) {
                    data.reset(static_cast<QSslSocket*>(accepted.release()));
                    notePeerClose(*data);
                    break;
                }
                continue;
            }
            if (cancelled()) {
                control_->abort();
                throw EFtpError(1235, QStringLiteral("Aborted by user!"));
            }
            if (Clock::now() >= deadline) {
                if (timedOut) timedOut->store(true);
                control_->abort();
                raiseSocket(10060);
            }
        }
        listener->close();
        if (tlsUsed_ && options_.protectData)
            encrypt(*data, control_->sslConfiguration().sessionTicket());
    }
    if (tlsUsed_ && options_.protectData) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(options_.readTimeoutMs);
        // The command is out: a data connection given up leaves its reply
        // to come, and the control connection out of step.
        while (!waitSocket(*data, TSocketWait::encrypted, deadline)) {
            if (!refusal_.isEmpty()) {
                control_->abort();
                throw EFtpError(99990, refusal_);
            }
            if (cancelled()) {
                control_->abort();
                throw EFtpError(1235, QStringLiteral("Aborted by user!"));
            }
            if (data->state() != QAbstractSocket::ConnectedState || Clock::now() >= deadline) {
                const QString why = data->errorString();
                control_->abort();
                throw EFtpError(99990, QStringLiteral("SSL negotiation failed: ") + why);
            }
        }
    }
    return data;
}

QByteArray TFtpClient::ListCurrent(bool mlsd) {
    Use use(*this);
    std::unique_ptr<QSslSocket> data = openData(mlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST"));
    QByteArray bytes;
    auto lastProgress = Clock::now();
    for (;;) {
        const QByteArray chunk = data->readAll();
        if (!chunk.isEmpty()) {
            bytes += chunk;
            lastProgress = Clock::now();
            if (bytes.size() > kMaxListing) {
                data->abort();
                control_->abort();
                throw EFtpError(99990, QStringLiteral("Listing too long"));
            }
        }
        const bool ended = data->state() != QAbstractSocket::ConnectedState || peerClosed(*data);
        if (ended && data->bytesAvailable() == 0) break;
        if (waitSocket(*data, TSocketWait::readyRead, lastProgress + std::chrono::milliseconds(options_.readTimeoutMs)))
            continue;
        if (cancelled()) {
            data->abort();
            control_->abort();
            throw EFtpError(1235, QStringLiteral("Aborted by user!"));
        }
        if (Clock::now() - lastProgress > std::chrono::milliseconds(options_.readTimeoutMs)) {
            data->abort();
            control_->abort();
            raiseSocket(10060);
        }
    }
    bytes += data->readAll();
    if (data->state() == QAbstractSocket::ConnectedState) {
        data->disconnectFromHost();
        if (data->state() != QAbstractSocket::UnconnectedState) data->waitForDisconnected(2000);
    }
    data.reset();
    const TFtpReply done = readReply(options_.readTimeoutMs);
    if (!done.positive()) raiseReply(done);
    return bytes;
}

QStringList TFtpClient::Help() {
    return Command(QStringLiteral("HELP")).innerLines();
}

TFtpReply TFtpClient::readReply(int timeoutMs) {
    try {
        return readControlReply(timeoutMs);
    } catch (const EFtpError&) {
        control_->abort();
        throw;
    }
}

// Closes a data connection the way TLS servers expect (close_notify both
// ways) before the transfer's reply is read.
void TFtpClient::endData(QSslSocket& data) {
    if (data.state() == QAbstractSocket::ConnectedState) {
        data.disconnectFromHost();
        if (data.state() != QAbstractSocket::UnconnectedState) data.waitForDisconnected(2000);
    }
}

void TFtpClient::stopTransfer(std::unique_ptr<QSslSocket>& data) {
    const TWindDown windDown(*this);
    const bool abor = options_.tlsMode != 1;
    if (abor) writeLine(QStringLiteral("ABOR"));
    // A server blocked on a full data connection only hears the ABOR once
    // its write fails; one still reading an upload would otherwise drain
    // everything queued before it saw the end.
    data->abort();
    data.reset();
    // The transfer's own reply, then ABOR's; a transfer that had ended
    // already still gets ABOR's "225". A server that had not moved a byte
    // yet may see no transfer to break off and give ABOR's reply alone.
    const TFtpReply first = readReply(options_.readTimeoutMs);
    if (!abor || first.code == 225) return;
    if (!first.positive()) {
        readReply(options_.readTimeoutMs);
        return;
    }
    // A "226" ends the transfer or is ABOR's only reply: the reply to a
    // NOOP marks where the replies of the transfer end.
    writeLine(QStringLiteral("NOOP"));
    const int next = readReply(options_.readTimeoutMs).code;
    if (next == 225 || next == 226) readReply(options_.readTimeoutMs);
}

bool TFtpClient::Retrieve(const QString& path, qint64 size, const TransferPace& pace,
                          const std::function<void(const char*, qint64)>& sink,
                          const std::function<void()>& restart) {
    Use use(*this);
    pace_ = &pace;
    const auto unpace = qScopeGuard([this] { pace_ = nullptr; });
    qint64 received = 0;
    int retries = 0;
    // Whether the bytes held came from more than one RETR behind a REST.
    bool resumed = false;
    const auto startOver = [&] {
        restart();
        received = 0;
        resumed = false;
    };
    for (;;) {
        const qint64 attemptStart = received;
        std::unique_ptr<QSslSocket> data = openData(QStringLiteral("RETR ") + path);
        QByteArray buffer;
        auto lastProgress = Clock::now();
        for (;;) {
            // Only the client's own Abort ends it here: a cancel of all work
            // comes through the pace, which stops the transfer politely.
            if (aborted_.load()) {
                data->abort();
                control_->abort();
                throw EFtpError(1235, QStringLiteral("Aborted by user!"));
            }
            const qint64 want = pace();
            if (want <= 0) {
                stopTransfer(data);
                if (want < 0) throw EFtpError(1235, QStringLiteral("Aborted by user!"));
                return false;
            }
            if (data->bytesAvailable() > 0) {
                buffer.resize(want);
                const qint64 got = data->read(buffer.data(), want);
                if (got > 0) {
                    sink(buffer.constData(), got);
                    received += got;
                    lastProgress = Clock::now();
                    continue;
                }
            }
            const bool ended = data->state() != QAbstractSocket::ConnectedState || peerClosed(*data);
            if (ended && data->bytesAvailable() == 0) break;
            if (waitSocket(*data, TSocketWait::readyRead,
                           lastProgress + std::chrono::milliseconds(options_.readTimeoutMs)))
                continue;
            if (Clock::now() - lastProgress > std::chrono::milliseconds(options_.readTimeoutMs)) {
                data->abort();
                control_->abort();
                raiseSocket(10060);
            }
        }
        endData(*data);
        data.reset();
        const TFtpReply done = readReply(options_.readTimeoutMs);
        if (done.positive()) {
            if (size < 0 || received == size) return true;
            // A server that answered REST and still sent from its start
            // gives a file spliced from two copies of its head; only the
            // count shows it, and only a fresh transfer mends it.
            if (resumed && ++retries <= kMaxResumes) {
                startOver();
                continue;
            }
            throw EFtpError(99990, QStringLiteral("Size mismatch: the server sent %1 bytes of %2, a file it gave as %3 bytes")
                                       .arg(received)
                                       .arg(path)
                                       .arg(size));
        }
        // A data connection the server lost on the way is taken up again
        // as long as every try brings more of the file; otherwise the
        // failure stands and no part of the file passes for all of it.
        const bool broken = done.code == 426 || done.code == 450 || done.code == 451;
        if (!broken || received == attemptStart || ++retries > kMaxResumes) raiseReply(done);
        if (size < 0) {
            // Without a size nothing could show that a resumed transfer
            // continued the file where it broke.
            startOver();
            continue;
        }
        const TFtpReply rest = SendCmd(QStringLiteral("REST %1").arg(received));
        if (rest.code != 350) raiseReply(done);
        resumed = true;
    }
}

void TFtpClient::Store(const QString& path, const TransferPace& pace,
                       const std::function<qint64(char*, qint64)>& source) {
    Use use(*this);
    pace_ = &pace;
    const auto unpace = qScopeGuard([this] { pace_ = nullptr; });
    std::unique_ptr<QSslSocket> data = openData(QStringLiteral("STOR ") + path);
    QByteArray buffer;
    auto lastProgress = Clock::now();
    const auto aborted = [&] {
        stopTransfer(data);
        throw EFtpError(1235, QStringLiteral("Aborted by user!"));
    };
    for (;;) {
        // As in Retrieve: a cancel of all work stops it through the pace.
        if (aborted_.load()) {
            data->abort();
            control_->abort();
            throw EFtpError(1235, QStringLiteral("Aborted by user!"));
        }
        if (data->bytesToWrite() < 65536) {
            const qint64 want = pace();
            if (want < 0) aborted();
            buffer.resize(std::max<qint64>(want, 32768));
            const qint64 given = source(buffer.data(), buffer.size());
            if (given <= 0) break;
            data->write(buffer.constData(), given);
            lastProgress = Clock::now();
            continue;
        }
        if (waitSocket(*data, TSocketWait::bytesWritten,
                       lastProgress + std::chrono::milliseconds(options_.readTimeoutMs))) {
            lastProgress = Clock::now();
            continue;
        }
        if (pace() < 0) aborted();
        if (data->state() != QAbstractSocket::ConnectedState) {
            data.reset();
            const TFtpReply failed = readReply(options_.readTimeoutMs);
            raiseReply(failed);
        }
        if (Clock::now() - lastProgress > std::chrono::milliseconds(options_.readTimeoutMs)) {
            data->abort();
            control_->abort();
            raiseSocket(10060);
        }
    }
    while (data->bytesToWrite() > 0) {
        if (waitSocket(*data, TSocketWait::bytesWritten,
                       lastProgress + std::chrono::milliseconds(options_.readTimeoutMs))) {
            lastProgress = Clock::now();
            continue;
        }
        if (cancelled() || pace() < 0) aborted();
        if (data->state() != QAbstractSocket::ConnectedState) break;
        if (Clock::now() - lastProgress > std::chrono::milliseconds(options_.readTimeoutMs)) {
            data->abort();
            control_->abort();
            raiseSocket(10060);
        }
    }
    endData(*data);
    data.reset();
    const TFtpReply done = readReply(options_.readTimeoutMs);
    if (!done.positive()) raiseReply(done);
}

void TFtpClient::Quit() {
    if (!control_) return;
    Use use(*this);
    if (Connected() && !aborted_.load()) {
        try {
            writeLine(QStringLiteral("QUIT"));
            readControlReply(std::min(options_.readTimeoutMs, 5000));
        } catch (const EFtpError&) {
            // Leaving anyway.
        }
    }
    control_->abort();
}

// The network module's maker (the module's entry hands it out), and the
// one of a program linked with the network's code itself.
std::unique_ptr<IFtpClient> FZNewFtpClient(const TFtpOptions& options) {
    return std::make_unique<TFtpClient>(options);
}

}  // namespace tandex::access
