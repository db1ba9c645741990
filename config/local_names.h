#pragma once
// Local file names are bytes; the program works with QString. A name that
// is not valid UTF-8 must still lead back to its own file, so decoding keeps
// every byte that is not part of a valid UTF-8 sequence as one lone
// surrogate U+DC80..U+DCFF ("surrogate escape"), and encoding turns those
// back into the bytes. Bytes -> text -> bytes is exact for every byte
// string. Qt's own conversions (QFile::encodeName, QFile, QFileInfo, QDir)
// replace such bytes and must not see names read from a folder.

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

#include <sys/stat.h>

#include "config/core_api.h"

namespace tandex::config {

// A local name or path as the program keeps it.
TANDEX_CORE_API QString LocalNameToText(QByteArrayView raw);
// The bytes the file system knows the name by. A lone surrogate that is
// no escape (none comes from LocalNameToText) becomes U+FFFD.
TANDEX_CORE_API QByteArray LocalNameFromText(QStringView text);
// True when the text holds an escaped byte, which Qt's file classes would
// turn into another name.
bool HasEscapedBytes(QStringView text);
// The name for the screen, logs and console: each escaped byte as "\xNN".
// Only for showing; never hand it back to the file system.
TANDEX_CORE_API QString LocalNameShown(QStringView text);
// The same with U+FFFD for each escaped byte, for columns whose width
// counts characters.
TANDEX_CORE_API QString LocalNameShownInColumns(const QString& text);

// The checks Qt's file classes would make, on the exact name.
// stat(2), or lstat(2) when followLinks is false; false when it failed.
bool LocalStat(const QString& path, struct stat& st, bool followLinks = true);
bool LocalIsFile(const QString& path);    // a regular file, links followed
bool LocalIsFolder(const QString& path);  // links followed
bool LocalExists(const QString& path);    // links followed: a dangling one is not there
// Where a symbolic link points, made absolute against the link's folder;
// empty when path is no link.
QString LocalLinkTarget(const QString& path);
// Opens file for reading on the exact name (QFile::open(QString) would
// encode it lossily); false with errno set when it cannot.
TANDEX_CORE_API bool LocalOpenRead(QFile& file, const QString& path);
// The working folder, as QDir::currentPath would give it but exact.
QString LocalCurrentPath();
// Absolute path with every link resolved; empty when it does not exist.
QString LocalCanonicalPath(const QString& path);

}  // namespace tandex::config
