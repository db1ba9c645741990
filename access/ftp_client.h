#pragma once
// The program's FTP client: one control connection per access slot, with
// data connections opened per listing. It speaks plain FTP, explicit TLS
// (AUTH TLS, then AUTH SSL) and implicit TLS; data connections are passive
// (PASV, EPSV for IPv6, always to the control connection's server) or
// active (PORT, EPRT on the control connection's own address), protected
// when the profile asks for it, and resume the control connection's TLS
// session, which servers such as vsftpd demand.
//
// Every call blocks its thread; its waits end at the socket's event, at
// the connection's time-out, or at once when an abort wakes them (Abort,
// or the access layer's abort of all work: see abort_wake.h), after which
// the abort checks are looked at. Failures are thrown as EFtpError with
// the slot's result code. The sockets belong to no thread between calls,
// so a client made on the connect thread can serve the threads that run
// the window's network work (network_work.h) and the pre-scan thread
// later, one call at a time.

#include "access/ftp_proxy.h"
#include "access/ftp_reply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "config/core_api.h"

class QAbstractSocket;
class QSslSocket;
class QTcpServer;

namespace tandex::access {

class TAbortWake;

struct TFtpOptions {
    QString host;
    quint16 port = 21;
    // The host as the location named it when it named a port ("host:port"),
    // so that paths built for the slot keep reaching this server.
    QString siteHost;
    QString user;
    QString password;  // plain, unscrambled at the moment of use
    int tlsMode = 0;   // 0 none, 1 implicit, 2 explicit when offered, 3 explicit required
    bool ipv6 = false;
    int tlsMethod = 0;  // 1: TLS 1.0 or later; anything else negotiates the default
    bool protectData = false;
    int connectTimeoutMs = 20000;
    int readTimeoutMs = 60000;
    bool passive = true;
    TFtpProxy proxy;  // the login kind or the tunnel every connection takes
    bool setRts = false;  // send file times to the server
    bool utime3 = false;  // SITE UTIME with all three stamps
    // Shared by the connections to one server: set once a data connection
    // to it was not made in time (a passive port behind a firewall, a
    // server that never connects back). Every data connection after that
    // fails at once with the same time-out instead of waiting it out again.
    std::shared_ptr<std::atomic<bool>> dataTimedOut;
};

class TANDEX_CORE_API TFtpClient {
public:
    explicit TFtpClient(const TFtpOptions& options);
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    const TFtpOptions& options() const { return options_; }
    // Asked whenever a wait ends early beside the client's own abort flag:
    // what it looks at must wake the waits when it turns (FZAbortRequested
    // does, through FZAbortAll). A wait it ends leaves the connection out
    // of step, so the connection is closed. A transfer asks its pace
    // instead, which may stop it politely (see TransferPace).
    void setCancelCheck(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // While one lives, the cancel check ends no wait: the polite end of a
    // stopped transfer (ABOR and its replies, the removal of what an upload
    // left) needs the server's answers after the cancel that stopped it.
    // Abort still ends every wait.
    class TWindDown {
    public:
        explicit TWindDown(TFtpClient& client) : client_(client) { ++client_.windDown_; }
        ~TWindDown() { --client_.windDown_; }
        TWindDown(const TWindDown&) = delete;
        TWindDown& operator=(const TWindDown&) = delete;

    private:
        TFtpClient& client_;
    };

    // Connects, secures and logs in, then reads the features.
    void Connect();
    bool Connected() const;
    // Whether the idle control connection still serves: connected, closed
    // by no peer and with nothing unasked waiting in it (a server that times
    // a client out says so and closes). One that does not is closed.
    bool Alive();
    // Abort tore the connection down: every call ends with 1235 until the
    // next Connect.
    bool Aborted() const { return aborted_.load(); }
    // Explicit TLS "when offered" that the server did not offer.
    bool TlsDeclined() const { return tlsDeclined_; }
    bool TlsUsed() const { return tlsUsed_; }
    const QStringList& Features() const { return features_; }
    bool UsesMlsd() const { return mlsd_; }
    // Whether MLSD and MLST report the "unique" fact.
    bool HasUnique() const { return unique_; }

    // Sends one command and reads its reply; an argument holding CR, LF
    // or NUL is refused (123) before anything is sent.
    TFtpReply SendCmd(const QString& command);
    // SendCmd that throws 99990 with the reply when it is not positive.
    TFtpReply Command(const QString& command);
    void ChangeDir(const QString& path);
    QString CurrentDir();
    // The current folder listed with details: MLSD or LIST.
    QByteArray ListCurrent(bool mlsd);
    QStringList Help();

    // What a transfer asks its caller between reads and writes, and when
    // a wake ends its wait (a stop request wakes it): the most bytes to
    // move next, 0 to end a download early without an error, or -1 to
    // abort with 1235. A transfer ended early
    // sends ABOR (implicit TLS closes the data connection only) and reads
    // the server's replies, so the connection serves the next command.
    using TransferPace = std::function<qint64()>;
    // RETR of path into sink; true when the whole file came. size is the
    // file's size as the server gave it before the transfer, -1 when it
    // gave none; a whole transfer of another length fails (99990). A data
    // connection that breaks on the way (426, 450 or 451 after some bytes)
    // is resumed behind the bytes received, with REST, when the size is
    // known and the server accepts it; sink then simply gets the rest.
    // Where the resumed file does not come to the size (the server sent
    // from its start again), or no size can tell, the file is fetched
    // again from its first byte: restart is called, and sink starts over.
    bool Retrieve(const QString& path, qint64 size, const TransferPace& pace,
                  const std::function<void(const char* data, qint64 size)>& sink,
                  const std::function<void()>& restart);
    // STOR of path from source, which fills the buffer and answers the
    // bytes it gave (0 at the end).
    void Store(const QString& path, const TransferPace& pace,
               const std::function<qint64(char* buffer, qint64 size)>& source);
    // QUIT, then the connection is closed whatever the server says.
    void Quit();
    // From any thread: the running or next call ends with 1235 and the
    // connection is closed.
    void Abort();
    // Drops the connection at once, without a word to the server (what the
    // destructor does).
    void Close();

private:
    struct Use;
    void adopt();
    void release();
    bool cancelled() const;
    // profileProtocol: only the addresses of the profile's IP version.
    void connectSocket(QSslSocket& socket, const QString& host, quint16 port, bool encrypted,
                       bool profileProtocol = true);
    void tunnelSocket(QSslSocket& socket, quint16 port);
    void encrypt(QSslSocket& socket, const QByteArray& session);
    void writeLine(const QString& command);
    std::unique_ptr<QSslSocket> openData(const QString& command);
    void login();
    void endData(QSslSocket& data);
    void stopTransfer(std::unique_ptr<QSslSocket>& data);
    TFtpReply readReply(int timeoutMs);
    TFtpReply readControlReply(int timeoutMs);
    enum class TSocketWait { readyRead, bytesWritten, encrypted };
    bool waitSocket(QAbstractSocket& socket, TSocketWait what, std::chrono::steady_clock::time_point deadline);
    bool waitConnection(QTcpServer& listener, std::chrono::steady_clock::time_point deadline);

    TFtpOptions options_;
    std::function<bool()> cancelled_;
    std::atomic<bool> aborted_{false};
    // Ends the running wait when Abort or an abort of all work comes.
    std::unique_ptr<TAbortWake> wake_;
    std::unique_ptr<QSslSocket> control_;
    QString refusal_;  // why a certificate was refused
    // Where the control connection goes: the site, or an FTP proxy whose
    // certificate is then the one checked.
    QString peerHost_;
    quint16 peerPort_ = 0;
    QStringList features_;
    bool tlsDeclined_ = false;
    bool tlsUsed_ = false;
    bool mlsd_ = false;
    bool unique_ = false;
    int depth_ = 0;  // nesting of calls that hold the sockets
    int windDown_ = 0;  // TWindDown objects alive
};

}  // namespace tandex::access
