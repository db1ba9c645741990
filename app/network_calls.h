#pragma once
// The table of the network module's routines (network_module.h): filled by
// the module's entry, called through by the core library's routines of the
// same names (network_calls.cpp).

#include <QString>
#include <QStringList>

#include <memory>

#include "access/ftp_interface.h"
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
    // Makes the module's FTP client.
    std::unique_ptr<access::IFtpClient> (*newFtpClient)(const access::TFtpOptions& options);
    std::shared_ptr<const QNetworkProxy> (*sharedHttpProxy)();
    // The module's handler of web locations.
    access::TFZKindHandler* webHandler;
};

}  // namespace tandex::app
