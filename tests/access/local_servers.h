#pragma once
// Servers the network tests start on 127.0.0.1 and stop with the object:
// a child process that prints its port as its first line.

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include "tests/access/as_nobody.h"

namespace tandex::testing {

inline bool RunShell(const QString& command, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("/bin/sh", {"-c", command});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A CA (stem-ca.pem) and a certificate for 127.0.0.1 signed by it
// (stem.pem, stem.key), in folder.
inline bool MakeCertificates(const QString& folder, const QString& stem) {
    const QString ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    return RunShell(
        QString("openssl req -x509 %1 -keyout %2-ca.key -out %2-ca.pem -days 2 "
                "-subj '/CN=Tandex test CA %2' "
                "-addext basicConstraints=critical,CA:TRUE "
                "-addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null && "
                "openssl req %1 -keyout %2.key -out %2.csr -subj /CN=127.0.0.1 2>/dev/null && "
                "printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > %2.ext && "
                "openssl x509 -req -in %2.csr -CA %2-ca.pem -CAkey %2-ca.key -CAcreateserial "
                "-out %2.pem -days 2 -extfile %2.ext 2>/dev/null")
            .arg(ec, stem),
        folder);
}

// A port of 127.0.0.1 that nothing listens on (for a moment).
inline int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether the process listens on 127.0.0.1:port itself: the listening
// socket /proc/net/tcp gives for the port is one of its descriptors. A
// probe that connects says only that something listens there.
inline bool ListensOn(qint64 pid, int port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (pid <= 0 || !table.open(QIODevice::ReadOnly)) return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray socket;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 9 && f[1] == local && f[3] == "0A") socket = "socket:[" + f[9] + "]";
    }
    if (socket.isEmpty()) return false;
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd";
    for (const QString& fd : QDir(QString::fromLatin1(fds)).entryList(QDir::System | QDir::Files)) {
        char target[64];
        const ssize_t n = ::readlink((fds + '/' + fd.toLatin1()).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, int(n)) == socket) return true;
    }
    return false;
}

// Starts a server that is told its port, on a free port of 127.0.0.1:
// start(port) writes its configuration and starts process. A port is free
// when it is picked, not held: a test running beside this one may take it
// first, and the server then ends without listening (or, worse, the probe
// reaches the other test's server). Such a start is made again on another
// port. The port the server listens on once it does, or 0.
template <typename Start>
int StartOnFreePort(QProcess& process, Start&& start) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int port = FreePort();
        if (!start(port)) return 0;
        // Up once it listens; a server that ended will not come up.
        for (;;) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (probe.waitForConnected(-1) && ListensOn(process.processId(), port)) return port;
            if (process.state() == QProcess::NotRunning || process.waitForFinished(50)) break;
        }
        process.kill();
        process.waitForFinished(-1);
    }
    return 0;
}

// A port of 127.0.0.1 that refuses every connection for as long as the
// object lives: bound, never listening, and without SO_REUSEADDR, so no
// server can take the port meanwhile.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 whose listener never accepts and whose queue is
// full, so that a connect to it stays pending: the kernel drops its SYN.
class FullListener {
public:
    FullListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // A backlog of 0 holds one connection; the filler's connect returns
        // once the handshake is done, and the queue is full once the
        // listener counts it (TCP_INFO of a listener: the queue's length).
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0) return;
        for (;;) {
            tcp_info info{};
            socklen_t size = sizeof info;
            if (::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return;
            if (info.tcpi_unacked >= 1) break;
            QThread::yieldCurrentThread();
        }
        port_ = ntohs(address.sin_port);
    }
    ~FullListener() {
        if (filler_ >= 0) ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1, filler_ = -1;
    int port_ = 0;
};

class LocalServer {
public:
    LocalServer(const QString& program, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, arguments);
        process_.setReadChannel(QProcess::StandardOutput);
        // However long it takes to start; one that ended gives no port.
        while (!process_.canReadLine() && process_.waitForReadyRead(-1)) {
        }
        port_ = process_.readLine().trimmed().toInt();
    }
    ~LocalServer() {
        process_.kill();
        process_.waitForFinished(-1);
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

// tinyproxy in the foreground on a free port of 127.0.0.1, with basic
// authentication u/p when asked for.
class TinyProxy {
public:
    TinyProxy(const QString& folder, bool auth) {
        port_ = StartOnFreePort(process_, [&](int port) {
            const QString config = folder + "/tinyproxy.conf";
            QString text = QString("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                                   "LogFile \"%2/tinyproxy.log\"\nLogLevel Info\n")
                               .arg(port)
                               .arg(folder);
            if (auth) text += "BasicAuth u p\n";
            // As root tinyproxy drops to its user, who must write the log.
            if (::geteuid() == 0) {
                text += "User nobody\nGroup nogroup\n";
                QFile::setPermissions(folder, QFile::Permissions(0x7777));  // rwx for all
            }
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly)) return false;
            file.write(text.toUtf8());
            file.close();
            process_.start("tinyproxy", {"-d", "-c", config});
            return true;
        });
    }
    ~TinyProxy() {
        process_.kill();
        process_.waitForFinished(-1);
    }
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

// The cloud service's emulation (tests/access/cloud_emulator.py) over
// HTTPS with stem.pem and stem.key of folder (MakeCertificates), serving
// the files of folder/stem-root; faults are switched on with control().
class CloudEmulator {
public:
    static constexpr const char* AppKey = "appkey123";
    static constexpr const char* AppSecret = "appsecret456";

    CloudEmulator(const QString& folder, const QString& stem)
        : root_(folder + "/" + stem + "-root"), control_(folder + "/" + stem + "-control.json"),
          log_(folder + "/" + stem + "-requests.log") {
        QDir(folder).mkpath(stem + "-root");
        server_ = std::make_unique<LocalServer>(
            "/usr/bin/python3",
            QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/cloud_emulator.py", "--root",
                        root_, "--cert", folder + "/" + stem + ".pem", "--key",
                        folder + "/" + stem + ".key", "--control", control_, "--consumer",
                        QString(AppKey) + ":" + AppSecret, "--log", log_});
    }
    int port() const { return server_->port(); }
    QString base() const { return QString("https://127.0.0.1:%1").arg(port()); }
    QString root() const { return root_; }
    bool control(const QByteArray& json) const {
        QFile f(control_);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(json) == json.size();
    }

    // The paths the emulator was asked for, in order.
    QStringList requests() const {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString root_, control_, log_;
    std::unique_ptr<LocalServer> server_;
};

// The tests' Python peers (tests/access/web_server.py).
inline QStringList WebPeer(const QStringList& arguments) {
    return QStringList{ForNobody(QString(TANDEX_SOURCE_DIR) + "/tests/access/web_server.py")} + arguments;
}

}  // namespace tandex::testing
