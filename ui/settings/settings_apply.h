#pragma once
// Pure pieces of "Ok" and "Apply" that need no dialog.

#include <QString>

namespace tandex::settings {

// The archive kinds every archive list holds; the user's list adds to it.
inline constexpr char16_t kBuiltInArchiveExt[] =
    u"*.zip;*.zipx;*.tar;*.gz;*.tgz;*.jar;*.obr;*.docx;*.xlsx;*.pptx;*.zhlp;";

// The user's archive extensions as stored: blanks removed, lower case,
// ";"-terminated, without the built-in entries. Entries are compared
// whole, so "x*.zip" is kept and not cut to "x".
QString CleanArchiveExt(const QString& typed);

}  // namespace tandex::settings
