#pragma once
// FTP sites named in a bench's arguments: "ftp://user@host:port/path" with
// the password in TANDEX_FTP_PASSWORD, plain FTP, passive. Each user and
// host becomes a stored profile with that port, and the path loses its port,
// as the program names FTP locations.

#include "access/ftp_hooks.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/local_names.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <memory>

namespace tandex::bench {

// Settings and logs in a folder of their own, never the user's.
inline void UsePrivateSettings(const QTemporaryDir& folder) {
    config::TPrgDirSources sources;
    sources.executablePath = folder.filePath("bin/tandex");
    sources.configHome = folder.filePath("cfg");
    config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
    QDir().mkpath(config::PrgDir().GetWritableRoot());
}

// An absolute local path by string work alone: Qt's own absolute paths go
// through the local encoding and would turn a name that is not UTF-8 into
// another file's.
inline QString AbsoluteLocal(const QString& path) {
    if (path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(path);
    return QDir::cleanPath(config::LocalCurrentPath() + QLatin1Char('/') + path);
}

class TBenchSites {
public:
    TBenchSites() {
        access::FZSetFtpSiteHooks(config::FindFtpProfile,
                                  [](int index, int field) { return config::FtpProfileField(index, field); });
    }
    // The path as the program takes it; a local path comes back as it is.
    QString location(const QString& path) {
        if (!path.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) return path;
        const QUrl url(path);
        if (!url.isValid() || url.host().isEmpty()) return path;
        const QString user = url.userName().isEmpty() ? QStringLiteral("anonymous") : url.userName();
        const QString site = user + QLatin1Char('@') + url.host();
        if (!known_.contains(site)) {
            if (known_.size() >= config::FtpProfileCount) return path;
            QStringList f(16);
            f[0] = QStringLiteral("bench %1").arg(known_.size());
            f[1] = url.host();
            f[2] = user;
            f[3] = QString::number(url.port(21));
            f[4] = config::ScrambleText(QString::fromLocal8Bit(qgetenv("TANDEX_FTP_PASSWORD")));
            f[6] = f[9] = f[10] = f[15] = QStringLiteral("0");
            f[11] = QStringLiteral("5");
            f[12] = QStringLiteral("10");
            f[13] = f[14] = QStringLiteral("1");
            config::AppSettings().FTPProfile[size_t(known_.size())] = f.join(QLatin1Char(';'));
            known_ << site;
        }
        // The rest of the text as given: a folder keeps its trailing "/".
        const qsizetype slash = path.indexOf(QLatin1Char('/'), 6);
        return QStringLiteral("ftp://") + site + (slash < 0 ? QStringLiteral("/") : path.mid(slash));
    }

private:
    QStringList known_;
};

}  // namespace tandex::bench
