#pragma once
// The HTTP CONNECT tunnel that carries FTP connections through an HTTP
// proxy. The caller's socket is a QSslSocket in plain mode with Qt's own
// proxy off: the tunnel speaks to the proxy itself, and TLS can start on
// the same socket after CONNECT, with the target's name.
//
// The proxy's answer is hostile input: lines are bounded, so are the
// header lines, and a body is discarded in chunks, all within the read
// time-out.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <stdexcept>

class QIODevice;
class QSslSocket;

namespace tandex::access {

// A refusal of the proxy; the message is its status line.
class EIdHttpProxyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed or timed-out connection, with the "Socket Error # n" message
// that error_texts.h turns into its code.
class EIdSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int FZTunnelMaxLine = 8192;
inline constexpr int FZTunnelMaxHeaderLines = 100;

struct TTunnelAnswer {
    QByteArray statusLine;  // empty: the proxy answered with an empty line
    QList<QByteArray> headers;
    int status = 200;  // the status line's second word; 200 when no number
    QByteArray header(const QByteArray& name) const;
};

// A wait of the caller's own for more of the answer (readyRead) or for the
// request to go out (bytesWritten), up to the milliseconds given: true
// once it came or went, false when the wait ended without (a wake, or the
// time passed). It may throw to end the tunnel at once (an abort).
using TTunnelWait = std::function<bool(bool written, int timeoutMs)>;

// Reads a proxy's answer to CONNECT; throws EIdSocketError when the
// connection ends or the time-out passes first and EIdHttpProxyError when
// the answer breaks the limits. Without wait the device's own wait runs to
// the time-out.
TTunnelAnswer FZReadTunnelAnswer(QIODevice& io, int timeoutMs, const TTunnelWait& wait = {});

// "host:port", an IPv6 address in brackets.
QByteArray FZTunnelAuthority(const QString& host, quint16 port);

class TIdConnectThroughHttpProxyNew {
public:
    // The proxy; user name and password are sent only once it asks.
    QString Host;
    quint16 Port = 0;
    QString Username;
    QString Password;
    // The time the proxy may take to connect and to answer, in ms.
    int ReadTimeout = 30000;
    // The caller's own connect to the proxy and waits, when given, so that
    // what ends the caller's waits (an abort) ends the tunnel's too;
    // without them the socket's blocking connect and waits run to the
    // time-out.
    std::function<void(QSslSocket& socket, const QString& host, quint16 port)> Connect;
    TTunnelWait Wait;

    bool Enabled() const { return true; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    // Connects the socket to the proxy and opens the tunnel to host:port.
    void MakeConnection(QSslSocket& socket, const QString& host, quint16 port);
    void MakeTunnel(QSslSocket& socket, const QString& host, quint16 port, bool basic);

private:
    [[maybe_unused]] bool enabled_ = true;  // kept for the property; the tunnel always runs
    bool authRequired_ = false;
};

}  // namespace tandex::access
