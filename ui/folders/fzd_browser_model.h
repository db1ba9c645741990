#pragma once
// The browser's parts that need no window: what a mode means, the
// location the user picked, the roots it lists, the texts of its list and
// its histories. The dialog (fzd_browser.h) feeds them its boxes.

#include <QString>
#include <QStringList>
#include <vector>

#include "access/access_types.h"

namespace tandex::folders {

// Where a mode browses: 0 FTP (modes 0 to 2), 1 archive (3 to 5), 2 cloud
// (6 to 8), 3 web (9).
enum TBrowserSource : int { bsFtp = 0, bsArchive = 1, bsCloud = 2, bsWeb = 3 };

int BrowserSourceKind(int mode);
// Modes 2, 5 and 8 pick a folder; 0, 3 and 6 name a file to write.
bool BrowserFolderPick(int mode);
bool BrowserWriteMode(int mode);
// The window caption of a mode.
QString BrowserCaption(int mode);

// What the dialog's boxes hold when the location is read.
struct TBrowserBoxes {
    int Mode = 1;
    int Profile = 0;      // the current FTP profile
    QString Selection{};  // the archive file box
    QString Path{};       // the path box
    QString Name{};       // the name box
    // The FTP site as the start location named it when that names a port
    // ("ftp://u@host:2121"), in place of the profile's; else empty.
    QString Site{};
};
QString BrowserSelectedPath(const TBrowserBoxes& boxes);

// The location of a folder or file sub of the current source: the
// profile's site (or site, when not empty), the archive file or the cloud
// root, joined with sub; with asFolder it ends with "/".
QString BrowserBuildRoot(int source, int profile, const QString& archive, const QString& sub, bool asFolder,
                         const QString& site = QString());
// What the path box shows of a location: the remote path, the path
// inside the archive, the cloud path; a web address stays as it is.
QString BrowserDisplayPath(int source, const QString& location);
// The folder above a shown path, with its trailing "/".
QString BrowserParentPath(const QString& displayPath);

// "67%" for 333 of 1000 bytes packed; "0%" for an empty file.
QString BrowserRatioText(qint64 size, qint64 packed);
// A size as the list shows it ("1.234.567") read back; 0 when it is no
// number.
qint64 BrowserSizeValue(const QString& text);

// Moves text to the top of a history: an equal entry (without letter case
// when caseInsensitive) among the first limit ones moves, else text is put
// in front and the list cut to limit entries.
void MoveToHistoryTop(QStringList& history, const QString& text, bool caseInsensitive, int limit = 20);

// One line of the list.
struct TBrowserRow {
    QString Name, Time, Size, Packed, Ratio;
    bool Folder = false;
    int Image = 26;  // 5 folder, 26 file, 50 archive file
};
// The list of a folder listing: ".." first, then the folders and the files
// that pass the filter ("*.txt;*.c"), each group by name. A folder pick
// lists folders only; packed adds the archive columns.
std::vector<TBrowserRow> BrowserRows(const access::TFZDDir& listing, bool folderPick, bool packed,
                                     const QString& filter);

// A new name for a listed file must stay in its folder: no separator, not
// "." or "..", not empty.
bool BrowserNameAcceptable(const QString& name, bool archive);

}  // namespace tandex::folders
