#pragma once
// The table of the network module's routines (network_module.h): filled by
// the module's entry, called through by the core library's routines of the
// same names (network_calls.cpp).

#include <QString>
#include <QStringList>

#include <memory>

#include "access/ftp_client.h"
#include "access/http_requests.h"
#include "network_module.h"

class QNetworkProxy;

namespace tandex::access {
class TFZKindHandler;
}

namespace tandex::app {

// The module's routines that the rest of the program calls. The module and
// the program are one build (its sum is checked), so the table has no
// version of its own.
struct TNetworkCalls {
    access::THttpResult (*httpRun)(const access::THttpRequest& request);
    bool (*sslSupported)();
    bool (*ftpHasFeature)(const QStringList& features, const QString& name);
    QStringList (access::TFtpReply::*innerLines)() const;
    void (access::TFtpClient::*ftpClose)();
    void (access::TFtpClient::*ftpConnect)();
    bool (access::TFtpClient::*ftpConnected)() const;
    bool (access::TFtpClient::*ftpAlive)();
    access::TFtpReply (access::TFtpClient::*ftpSendCmd)(const QString& command);
    void (access::TFtpClient::*ftpChangeDir)(const QString& path);
    QString (access::TFtpClient::*ftpCurrentDir)();
    QByteArray (access::TFtpClient::*ftpListCurrent)(bool mlsd);
    QStringList (access::TFtpClient::*ftpHelp)();
    bool (access::TFtpClient::*ftpRetrieve)(const QString& path, qint64 size,
                                            const access::TFtpClient::TransferPace& pace,
                                            const std::function<void(const char* data, qint64 size)>& sink,
                                            const std::function<void()>& restart);
    void (access::TFtpClient::*ftpStore)(const QString& path, const access::TFtpClient::TransferPace& pace,
                                         const std::function<qint64(char* buffer, qint64 size)>& source);
    void (access::TFtpClient::*ftpQuit)();
    void (access::TFtpClient::*ftpAbort)();
    std::shared_ptr<const QNetworkProxy> (*sharedHttpProxy)();
    // The module's handler of web locations.
    access::TFZKindHandler* webHandler;
};

}  // namespace tandex::app
