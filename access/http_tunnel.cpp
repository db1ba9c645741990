/*
 * Opens an HTTP CONNECT tunnel on a plain socket: MakeConnection connects to the proxy (the
 * caller's Connect or a blocking connect), then MakeTunnel writes the CONNECT request and reads
 * the answer through FZReadTunnelAnswer. Each read and write waits through waitForMore or
 * writeAll, which use the caller's Wait when given, so whatever ends the caller's waits ends these
 * too. A 407 to a request without credentials is retried with Basic authorization, on the same
 * socket or, when the proxy closes, on a fresh connection.
 */
#include "access/http_tunnel.h"

#include <QHostAddress>
#include <QIODevice>
#include <QNetworkProxy>
#include <QSslSocket>
#include <chrono>

namespace tandex::access {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, clamped at 0; callers take 0 as timed out.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// 10060 when the deadline passed or the socket itself timed out, else 10054.
[[noreturn]] void raiseSocketError(const QIODevice& io, bool timedOut) {
    if (timedOut) throw EIdSocketError("Socket Error # 10060\r\nConnection timed out.");
    const auto* socket = qobject_cast<const QAbstractSocket*>(&io);
    if (socket && socket->error() == QAbstractSocket::SocketTimeoutError)
        throw EIdSocketError("Socket Error # 10060\r\nConnection timed out.");
    throw EIdSocketError("Socket Error # 10054\r\nConnection reset by peer.");
}

// A socket counts as open only while connected; another device only if sequential and open, so a
// buffer never waits for more.
bool stillOpen(const QIODevice& io) {
    const auto* socket = qobject_cast<const QAbstractSocket*>(&io);
    return socket ? socket->state() == QAbstractSocket::ConnectedState
                  : io.isSequential() && io.isOpen();
}

// Waits for more of the answer; a device that can never have more (a
// closed socket, a buffer) ends the answer with a socket error. A wait of
// the caller's that ends without news (a wake) is made again.
void waitForMore(QIODevice& io, Clock::time_point deadline, const TTunnelWait& wait) {
    for (;;) {
        const int left = msLeft(deadline);
        if (left == 0) raiseSocketError(io, true);
        if (!wait) {
            // A failed device wait counts as a timeout only if the deadline has passed by then.
            if (!io.waitForReadyRead(left)) raiseSocketError(io, msLeft(deadline) == 0);
            return;
        }
        // False may be a wake rather than the end: wait again unless the device has closed.
        if (wait(false, left)) return;
        if (!stillOpen(io)) raiseSocketError(io, false);
    }
}

QByteArray readLine(QIODevice& io, Clock::time_point deadline, const TTunnelWait& wait) {
    for (;;) {
        if (io.canReadLine()) {
            // Bounded read; a line with no LF within the bound is too long.
            QByteArray line = io.readLine(FZTunnelMaxLine + 2);
            if (!line.endsWith('\n')) throw EIdHttpProxyError("Proxy answer line too long");
            line.chop(1);
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        // No full line yet, but more than the limit is buffered, so the line can only be too long:
        // fail before waiting for more.
        if (io.bytesAvailable() > FZTunnelMaxLine)
            throw EIdHttpProxyError("Proxy answer line too long");
        waitForMore(io, deadline, wait);
    }
}

void discard(QIODevice& io, qint64 count, Clock::time_point deadline, const TTunnelWait& wait) {
    char chunk[16384];
    while (count > 0) {
        // Waits only when nothing is buffered; each chunk is dropped, so a large body costs no
        // memory.
        if (io.bytesAvailable() == 0) waitForMore(io, deadline, wait);
        const qint64 n = io.read(chunk, qMin<qint64>(count, sizeof chunk));
        if (n < 0) raiseSocketError(io, false);
        count -= n;
    }
}

void connectToProxy(QSslSocket& socket, const QString& host, quint16 port, int timeoutMs) {
    // Qt's own proxy is off so the socket goes straight to the proxy.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(host, port);
    if (socket.waitForConnected(timeoutMs)) return;
    if (socket.error() == QAbstractSocket::ConnectionRefusedError)
        throw EIdSocketError("Socket Error # 10061\r\nConnection refused.");
    if (socket.error() == QAbstractSocket::HostNotFoundError)
        throw EIdSocketError("Socket Error # 11001\r\nHost not found.");
    // Any other failure, a passed time-out included, reports 10060.
    throw EIdSocketError("Socket Error # 10060\r\nConnection timed out.");
}

void writeAll(QSslSocket& socket, const QByteArray& data, int timeoutMs, const TTunnelWait& wait) {
    socket.write(data);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Without the caller's wait each round gets the full time-out; with it the rounds share one
    // deadline.
    while (socket.bytesToWrite() > 0) {
        if (!wait) {
            if (!socket.waitForBytesWritten(timeoutMs)) raiseSocketError(socket, false);
            continue;
        }
        const int left = msLeft(deadline);
        if (left == 0) raiseSocketError(socket, true);
        // A false wait (a wake or the time) fails only on a closed socket; the next round's
        // deadline check ends the rest.
        if (!wait(true, left) && !stillOpen(socket)) raiseSocketError(socket, false);
    }
}

}  // namespace

QByteArray TTunnelAnswer::header(const QByteArray& name) const {
    for (const QByteArray& line : headers) {
        // The first matching line wins; colon > 0 skips a line that begins with its colon; empty
        // when none matches.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

TTunnelAnswer FZReadTunnelAnswer(QIODevice& io, int timeoutMs, const TTunnelWait& wait) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    TTunnelAnswer answer;
    answer.statusLine = readLine(io, deadline, wait);
    // An empty status line leaves status at 200 and no headers, which MakeTunnel takes as an open
    // tunnel.
    if (answer.statusLine.isEmpty()) return answer;
    for (;;) {
        QByteArray line = readLine(io, deadline, wait);
        if (line.isEmpty()) break;
        // The line after FZTunnelMaxHeaderLines headers throws.
        if (answer.headers.size() == FZTunnelMaxHeaderLines)
            throw EIdHttpProxyError("Too many header lines in the proxy answer");
        answer.headers.append(line);
    }
    bool ok = false;
    const qint64 length = answer.header("Content-Length").toLongLong(&ok);
    // The body is read away so that whatever comes next on the socket starts right after this
    // answer.
    if (ok && length > 0) discard(io, length, deadline, wait);
    // "HTTP/1.1 407 Proxy Authentication Required" gives words[1] "407".
    const QList<QByteArray> words = answer.statusLine.simplified().split(' ');
    if (words.size() > 1) {
        const int status = words[1].toInt(&ok);
        if (ok) answer.status = status;
    }
    return answer;
}

QByteArray FZTunnelAuthority(const QString& host, quint16 port) {
    const QHostAddress address(host);
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    return (v6 ? "[" + host.toUtf8() + "]" : host.toUtf8()) + ':' + QByteArray::number(port);
}

void TIdConnectThroughHttpProxyNew::MakeConnection(QSslSocket& socket, const QString& host,
                                                   quint16 port) {
    // Connects to the proxy's Host and Port; the target host and port only go into CONNECT.
    if (Connect)
        Connect(socket, Host, Port);
    else
        connectToProxy(socket, Host, Port, ReadTimeout);
    MakeTunnel(socket, host, port, authRequired_);
}

void TIdConnectThroughHttpProxyNew::MakeTunnel(QSslSocket& socket, const QString& host,
                                               quint16 port, bool basic) {
    const QByteArray authority = FZTunnelAuthority(host, port);
    // HTTP/1.1 wants the Host line; proxies may refuse a CONNECT without it.
    QByteArray request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (basic)
        request += "Proxy-Authorization: Basic " + (Username + ':' + Password).toUtf8().toBase64() +
                   "\r\n";
    request += "\r\n";
    writeAll(socket, request, ReadTimeout, Wait);
    const TTunnelAnswer answer = FZReadTunnelAnswer(socket, ReadTimeout, Wait);
    if (answer.statusLine.isEmpty()) return;
    // Only a 407 to a request sent without authorization, with a user name or password set, is
    // retried.
    if (answer.status == 407 && !basic && (!Username.isEmpty() || !Password.isEmpty())) {
        const bool closes =
            answer.header("Proxy-Connection").compare("close", Qt::CaseInsensitive) == 0 ||
            answer.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
        if (!closes) {
            // The proxy keeps the connection, and its answer was read whole, so the retry goes on
            // the same socket.
            MakeTunnel(socket, host, port, true);
            return;
        }
        socket.abort();
        // Resets authRequired_ even when the reconnect throws, so a later MakeConnection starts
        // without credentials again.
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{authRequired_};
        authRequired_ = true;
        MakeConnection(socket, host, port);
        return;
    }
    // Any other status, a 407 to the authorized request included, throws with the status line.
    if (answer.status != 200) throw EIdHttpProxyError(answer.statusLine.toStdString());
}

}  // namespace tandex::access
