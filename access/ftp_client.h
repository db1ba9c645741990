#pragma once
// The program's FTP client: one control connection per access slot, with
// data connections opened per listing. It speaks plain FTP, explicit TLS
// (AUTH TLS, then AUTH SSL) and implicit TLS; data connections are passive
// (PASV, EPSV for IPv6, always to the control connection's server) or
// active (PORT, EPRT on the control connection's own address), protected
// when the profile asks for it, and resume the control connection's TLS
// session, which servers such as vsftpd demand.
//
// It belongs to the network module; the rest of the program holds it by
// its interface (ftp_interface.h). The sockets belong to no thread between
// calls, so that one client can serve one thread after another.

#include "access/ftp_interface.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QAbstractSocket;
class QSslSocket;
class QTcpServer;

namespace tandex::access {

class TAbortWake;

class TFtpClient final : public IFtpClient {
public:
    explicit TFtpClient(const TFtpOptions& options);
    ~TFtpClient() override;
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    const TFtpOptions& options() const override { return options_; }
    void setCancelCheck(std::function<bool()> cancelled) override { cancelled_ = std::move(cancelled); }

    void Connect() override;
    bool Connected() const override;
    bool Alive() override;
    bool Aborted() const override { return aborted_.load(); }
    bool TlsDeclined() const override { return tlsDeclined_; }
    bool TlsUsed() const override { return tlsUsed_; }
    const QStringList& Features() const override { return features_; }
    bool UsesMlsd() const override { return mlsd_; }
    bool HasUnique() const override { return unique_; }

    TFtpReply SendCmd(const QString& command) override;
    TFtpReply Command(const QString& command) override;
    void ChangeDir(const QString& path) override;
    QString CurrentDir() override;
    QByteArray ListCurrent(bool mlsd) override;
    QStringList Help() override;

    bool Retrieve(const QString& path, qint64 size, const TransferPace& pace,
                  const std::function<void(const char* data, qint64 size)>& sink,
                  const std::function<void()>& restart) override;
    void Store(const QString& path, const TransferPace& pace,
               const std::function<qint64(char* buffer, qint64 size)>& source) override;
    void Quit() override;
    void Abort() override;
    void Close() override;

private:
    struct Use;
    void windDown(bool begin) override { windDown_ += begin ? 1 : -1; }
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
    // The running transfer's pace: a transfer stopped while it waits for a
    // reply or its data connection (a server that holds RETR back) ends
    // that wait as a cancel does.
    const TransferPace* pace_ = nullptr;
};

}  // namespace tandex::access
