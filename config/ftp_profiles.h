#pragma once
// FTP site profiles: up to 20 records of 16 ";"-separated fields in
// AppSettings().FTPProfile (name, host, user, port, scrambled password,
// protocol, encryption, IP version, TLS method, data channel protection,
// anonymous flag, two time-outs, passive mode and two time-stamp options).
// The access layer reaches them through its site hooks only; these are the
// routines that app/ installs there.

#include <QString>

#include "config/core_api.h"

namespace tandex::config {

inline constexpr int FtpProfileCount = 20;
inline constexpr int FtpNoProfileCode = 99995;

// The site part of an FTP location: scheme, "://", user, "@" and host
// (the "//" may come masked as "##"); false for anything but "ftp://",
// "sftp://" and "scp://".
TANDEX_CORE_API bool FtpSiteOf(const QString& location, QString& site);

// Splits a site text into user and host at its last "@", so that a user
// name holding "@" (an e-mail address) stays whole. Without an "@" the
// user is empty and the host is the whole text.
TANDEX_CORE_API void FtpSplitSite(const QString& site, QString& user, QString& host);

// The host of a site's host text and the port it names behind a ":"
// ("127.0.0.1:2121", "[::1]:2121"); port 0 when it names none. A text
// with more than one ":" and no brackets is an IPv6 address by itself.
TANDEX_CORE_API void FtpSplitHostPort(const QString& hostText, QString& host, int& port);

// One field of a profile with its default; 16 is the anonymous password
// (AppSettings().FTPAnoEmail), 17 the user name as stored (field 2 reads
// "anonymous" for an anonymous profile). Never fails.
void FtpProfileField(int index, int field, QString& text);
TANDEX_CORE_API QString FtpProfileField(int index, int field);

// The first used profile whose host and user equal the location's, with
// case; -1 with errorCode 99995 when there is none. A location that names
// a port prefers a profile of that port, and takes any other of its host
// and user with its own port (FZConnectFtp connects there).
TANDEX_CORE_API int FindFtpProfile(const QString& location, int& errorCode);

// "ftp://" user "@" host "/" path of a profile, for every protocol choice;
// a path that starts with "/" brings its own.
TANDEX_CORE_API void FtpProfileUrl(int index, const QString& path, QString& url);

}  // namespace tandex::config
