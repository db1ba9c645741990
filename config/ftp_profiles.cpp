/*
 * Reads the FTP profile records in AppSettings().FTPProfile field by field through GetListField
 * and puts in a default where a field is empty. It also breaks an ftp, sftp or scp location into
 * site, user, host and port. FindFtpProfile chains FtpSiteOf, FtpSplitSite and FtpSplitHostPort,
 * then compares the result with each used profile's host, user and port fields. FtpProfileUrl
 * builds a location back from a profile.
 */
#include "config/ftp_profiles.h"

#include "config/app_settings.h"
#include "config/list_fields.h"

namespace tandex::config {

namespace {

QString profileRecord(int index) {
    // An index out of range gives an empty record, so every field falls back to its default.
    if (index < 0 || index >= FtpProfileCount) return QString();
    return AppSettings().FTPProfile[size_t(index)] + QLatin1Char(';');
}

// Defaults for empty fields: field 3 is "21", fields 5 to 10 are "0", field 11 is "20", field 12
// is "60" and fields 13 to 15 are "1".
QString fieldDefault(int field) {
    switch (field) {
        case 3:
            return QStringLiteral("21");
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            return QStringLiteral("0");
        case 11:
            return QStringLiteral("20");
        case 12:
            return QStringLiteral("60");
        case 13:
        case 14:
        case 15:
            return QStringLiteral("1");
        default:
            return QString();
    }
}

}  // namespace

bool FtpSiteOf(const QString& location, QString& site) {
    site.clear();
    qsizetype schemeLength;
    if (location.startsWith(QLatin1String("ftp")) || location.startsWith(QLatin1String("scp")))
        schemeLength = 3;
    else if (location.startsWith(QLatin1String("sftp")))
        schemeLength = 4;
    else
        return false;
    const QStringView mark = QStringView(location).mid(schemeLength, 3);
    if (mark != QLatin1String("://") && mark != QLatin1String(":##")) return false;
    const qsizetype slash = location.indexOf(QLatin1Char('/'), schemeLength + 3);
    site = slash < 0 ? location : location.left(slash);
    return true;
}

void FtpSplitSite(const QString& site, QString& user, QString& host) {
    qsizetype start = site.indexOf(QLatin1String("://"));
    if (start < 0) start = site.indexOf(QLatin1String(":##"));
    start = start < 0 ? 0 : start + 3;
    const qsizetype at = site.lastIndexOf(QLatin1Char('@'));
    if (at < start) {
        user.clear();
        host = site;
        return;
    }
    user = site.mid(start, at - start);
    host = site.mid(at + 1);
}

void FtpSplitHostPort(const QString& hostText, QString& host, int& port) {
    host = hostText;
    port = 0;
    const qsizetype colon = hostText.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return;
    QString name = hostText.left(colon);
    const bool bracketed = name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'));
    // A host of "[::1]:2121" gives name "[::1]", so host "::1" and port 2121. A host of "[::1]"
    // alone leaves name "[:", which is unbracketed and holds a ":", so the whole text stays the
    // host with port 0.
    if (!bracketed && name.contains(QLatin1Char(':'))) return;
    const QString digits = hostText.mid(colon + 1);
    // At most five digits keeps toInt in range. A port of 0 or above 65535 leaves the host whole
    // and the port 0.
    bool ok = !digits.isEmpty() && digits.size() <= 5;
    for (QChar c : digits) ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int number = ok ? digits.toInt() : 0;
    if (number < 1 || number > 65535) return;
    if (bracketed) name = name.mid(1, name.size() - 2);
    host = name;
    port = number;
}

void FtpProfileField(int index, int field, QString& text) {
    const QString record = profileRecord(index);
    // Field 10 is the anonymous flag.
    if (field == 2 && GetListField(record, 10) == QLatin1String("1"))
        text = QStringLiteral("anonymous");
    else if (field == 16)
        text = AppSettings().FTPAnoEmail;
    else if (field == 17)
        GetListField(record, 2, text);
    else
        GetListField(record, field, text);
    if (text.isEmpty()) text = fieldDefault(field);
}

QString FtpProfileField(int index, int field) {
    QString text;
    FtpProfileField(index, field, text);
    return text;
}

int FindFtpProfile(const QString& location, int& errorCode) {
    errorCode = FtpNoProfileCode;
    QString site;
    if (!FtpSiteOf(location, site)) return -1;
    QString user;
    QString hostText;
    FtpSplitSite(site, user, hostText);
    QString host;
    int port = 0;
    FtpSplitHostPort(hostText, host, port);
    int found = -1;
    for (int i = 0; i < FtpProfileCount; ++i) {
        if (AppSettings().FTPProfile[size_t(i)].isEmpty()) continue;
        if (FtpProfileField(i, 1) != host || FtpProfileField(i, 2) != user) continue;
        // A profile on the exact port wins at once. Otherwise the first profile with the same host
        // and user is kept as the fallback, and a location without a port takes the first match.
        if (port == 0 || FtpProfileField(i, 3).trimmed() == QString::number(port)) {
            found = i;
            break;
        }
        if (found < 0) found = i;
    }
    if (found >= 0) errorCode = 0;
    return found;
}

void FtpProfileUrl(int index, const QString& path, QString& url) {
    url = QStringLiteral("ftp://") + FtpProfileField(index, 2) + QLatin1Char('@') +
          FtpProfileField(index, 1) +
          (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

}  // namespace tandex::config
