#pragma once
// What the program asks of an FTP connection, and how it gets one. The
// client itself (ftp_client.h) speaks to the network and so lives in the
// network module; the rest of the program holds it by this interface and
// has it made by FZNewFtpClient, which opens the module for the first.
//
// Every call blocks its thread; its waits end at the socket's event, at
// the connection's time-out, or at once when an abort wakes them (Abort,
// or the access layer's abort of all work: see abort_wake.h), after which
// the abort checks are looked at. Failures are thrown as EFtpError with
// the slot's result code. A client made on the connect thread can serve
// the threads that run the window's network work (network_work.h) and the
// pre-scan thread later, one call at a time.

#include "access/ftp_proxy.h"
#include "access/ftp_reply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace tandex::access {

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

class IFtpClient {
public:
    virtual ~IFtpClient() = default;

    virtual const TFtpOptions& options() const = 0;
    // Asked whenever a wait ends early beside the client's own abort flag:
    // what it looks at must wake the waits when it turns (FZAbortRequested
    // does, through FZAbortAll). A wait it ends leaves the connection out
    // of step, so the connection is closed. A transfer asks its pace
    // instead, which may stop it politely (see TransferPace).
    virtual void setCancelCheck(std::function<bool()> cancelled) = 0;

    // While one lives, the cancel check ends no wait: the polite end of a
    // stopped transfer (ABOR and its replies, the removal of what an upload
    // left) needs the server's answers after the cancel that stopped it.
    // Abort still ends every wait.
    class TWindDown {
    public:
        explicit TWindDown(IFtpClient& client) : client_(client) { client_.windDown(true); }
        ~TWindDown() { client_.windDown(false); }
        TWindDown(const TWindDown&) = delete;
        TWindDown& operator=(const TWindDown&) = delete;

    private:
        IFtpClient& client_;
    };

    // Connects, secures and logs in, then reads the features.
    virtual void Connect() = 0;
    virtual bool Connected() const = 0;
    // Whether the idle control connection still serves: connected, closed
    // by no peer and with nothing unasked waiting in it (a server that times
    // a client out says so and closes). One that does not is closed.
    virtual bool Alive() = 0;
    // Abort tore the connection down: every call ends with 1235 until the
    // next Connect.
    virtual bool Aborted() const = 0;
    // Explicit TLS "when offered" that the server did not offer.
    virtual bool TlsDeclined() const = 0;
    virtual bool TlsUsed() const = 0;
    virtual const QStringList& Features() const = 0;
    virtual bool UsesMlsd() const = 0;
    // Whether MLSD and MLST report the "unique" fact.
    virtual bool HasUnique() const = 0;

    // Sends one command and reads its reply; an argument holding CR, LF
    // or NUL is refused (123) before anything is sent.
    virtual TFtpReply SendCmd(const QString& command) = 0;
    // SendCmd that throws 99990 with the reply when it is not positive.
    virtual TFtpReply Command(const QString& command) = 0;
    virtual void ChangeDir(const QString& path) = 0;
    virtual QString CurrentDir() = 0;
    // The current folder listed with details: MLSD or LIST.
    virtual QByteArray ListCurrent(bool mlsd) = 0;
    virtual QStringList Help() = 0;

    // What a transfer asks its caller between reads and writes, and when
    // a wake ends its wait (a stop request wakes it): the most bytes to
    // move next, 0 to end a download early without an error, or -1 to
    // abort with 1235. A transfer ended early while its data flow sends
    // ABOR (implicit TLS closes the data connection only) and reads the
    // server's replies, so the connection serves the next command; -1 in
    // a wait for a reply or for the data connection closes the connection.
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
    virtual bool Retrieve(const QString& path, qint64 size, const TransferPace& pace,
                          const std::function<void(const char* data, qint64 size)>& sink,
                          const std::function<void()>& restart) = 0;
    // STOR of path from source, which fills the buffer and answers the
    // bytes it gave (0 at the end).
    virtual void Store(const QString& path, const TransferPace& pace,
                       const std::function<qint64(char* buffer, qint64 size)>& source) = 0;
    // QUIT, then the connection is closed whatever the server says.
    virtual void Quit() = 0;
    // From any thread: the running or next call ends with 1235 and the
    // connection is closed.
    virtual void Abort() = 0;
    // Drops the connection at once, without a word to the server (what the
    // destructor does).
    virtual void Close() = 0;

private:
    // A TWindDown begins (true) or ends (false).
    virtual void windDown(bool begin) = 0;
};

// A client of the options, not yet connected. Where the network module
// cannot be opened, every call of the client that needs the network fails
// as the network's own failures do: 99990, with the reason as its message.
std::unique_ptr<IFtpClient> FZNewFtpClient(const TFtpOptions& options);

}  // namespace tandex::access
