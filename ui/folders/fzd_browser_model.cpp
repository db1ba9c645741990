/*
 * Maps browser modes to source kinds and captions, builds and splits the location strings of FTP,
 * archive, cloud and web sources, and turns a directory listing into list rows. Modes 0 to 8 come
 * in groups of three (FTP, archive, cloud), where the first of each group writes a file and the
 * last picks a folder; 9 is the web mode. BrowserBuildRoot and BrowserSelectedPath put locations
 * together from the dialog's boxes, while BrowserDisplayPath and BrowserParentPath take them apart
 * for navigation. BrowserRows filters files by mask, sorts folders and files separately and puts
 * the ".." row first.
 */
#include "fzd_browser_model.h"

#include <algorithm>

#include "access/archive_paths.h"
#include "access/file_masks.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/locations.h"
#include "config/ftp_profiles.h"
#include "config/num_format.h"

namespace tandex::folders {

namespace {

const QLatin1String kCloudRoot("dbox://");

// Cloud locations keep the leading "/" of their path ("dbox:///a/b"), which
// a plain join with "dbox://" would swallow.
QString cloudLocation(const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? kCloudRoot + path : kCloudRoot + QLatin1Char('/') + path;
}

// Orders names case-insensitively, then case-sensitively when they are equal, so "a" and "A"
// always sort the same way even though std::sort is not stable.
bool rowBefore(const TBrowserRow& a, const TBrowserRow& b) {
    const int c = QString::compare(a.Name, b.Name, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.Name < b.Name;
}

}  // namespace

// Negative modes fall to FTP, and any mode above 8 is the web source.
int BrowserSourceKind(int mode) {
    if (mode <= 2) return bsFtp;
    if (mode <= 5) return bsArchive;
    if (mode <= 8) return bsCloud;
    return bsWeb;
}

bool BrowserFolderPick(int mode) { return mode == 2 || mode == 5 || mode == 8; }

bool BrowserWriteMode(int mode) { return mode == 0 || mode == 3 || mode == 6; }

QString BrowserCaption(int mode) {
    static const char* const kCaptions[] = {
        " Write file to FTP Server ", " Browse files on FTP Server ", " Browse folders on FTP Server ",
        " Write file to Archive ",    " Browse files in Archive ",    " Browse folders in Archive ",
        " Write file to Dropbox ",    " Browse files on Dropbox ",    " Browse folders on Dropbox ",
        " Load Web Content "};
    // The clamp keeps out-of-range modes inside the table: -1 shows the first caption and 12 shows
    // the web caption.
    return QLatin1String(kCaptions[std::clamp(mode, 0, 9)]);
}

namespace {

// The profile's location of path, or the same on the site given.
QString siteUrl(int profile, const QString& site, const QString& path) {
    QString url;
    if (site.isEmpty())
        config::FtpProfileUrl(profile, path, url);
    else
        url = site + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url;
}

}  // namespace

QString BrowserSelectedPath(const TBrowserBoxes& boxes) {
    QString result;
    QString site;
    // In the FTP and cloud write modes, Path is the folder and Name is the file. In the browse
    // modes, Name alone is joined to the root.
    switch (boxes.Mode) {
        case 0:
            site = siteUrl(boxes.Profile, boxes.Site, boxes.Path);
            result = access::FZJoinPath(site, boxes.Name, QLatin1Char('/'));
            break;
        case 1:
        case 2:
            site = siteUrl(boxes.Profile, boxes.Site, QString());
            result = access::FZJoinPath(site, boxes.Name, QLatin1Char('/'));
            break;
        case 3:
            // Archive parts are joined with no separator added, so Selection and Path must already
            // end in their own separators.
            result = boxes.Selection + boxes.Path + boxes.Name;
            break;
        case 4:
        case 5:
            result = boxes.Selection + boxes.Name;
            break;
        case 6:
            result = cloudLocation(boxes.Path + boxes.Name);
            break;
        case 7:
        case 8:
            result = cloudLocation(boxes.Name);
            break;
        default:
            result = boxes.Name;
            break;
    }
    // Only leading spaces are removed from every result; trailing spaces stay.
    qsizetype blanks = 0;
    while (blanks < result.size() && result.at(blanks) == QLatin1Char(' ')) ++blanks;
    return result.mid(blanks);
}

QString BrowserBuildRoot(int source, int profile, const QString& archive, const QString& sub, bool asFolder,
                         const QString& site) {
    QString root;
    switch (source) {
        case bsFtp:
            root = access::FZJoinPath(siteUrl(profile, site, QString()), sub, QLatin1Char('/'));
            break;
        case bsArchive:
            root = access::FZJoinPath(archive, sub, QLatin1Char('/'));
            break;
        case bsCloud:
            root = cloudLocation(sub);
            break;
        default:
            root = sub;
            break;
    }
    if (asFolder) access::FZNormalizeFolder(root);
    return root;
}

QString BrowserDisplayPath(int source, const QString& location) {
    QString path;
    switch (source) {
        case bsFtp:
            // FZNoSlot lets the remote path be parsed from the location text alone, without an
            // open slot.
            access::FZFtpRemotePath(access::FZNoSlot, location, path);
            return path;
        case bsArchive:
            access::FZArchiveInnerPath(location, path);
            return path;
        case bsCloud:
            // A cloud location shows only its inner path; any other text is shown as given.
            return access::FZIsCloudPath(location) ? access::FZCloudPath(location) : location;
        default:
            return location;
    }
}

QString BrowserParentPath(const QString& displayPath) {
    QString path = displayPath;
    // The trailing slash is chopped first, so "/a/b/" and "/a/b" both give the parent "/a/". A
    // name with no slash, such as "b", gives an empty left part and so maps to "/".
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QString parent = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The root has no parent: up stays there.
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

QString BrowserRatioText(qint64 size, qint64 packed) {
    // A zero or negative size shows "0%" instead of dividing by zero.
    if (size <= 0) return QStringLiteral("0%");
    // 100 * packed / size rounded to the nearest integer, ties to even,
    // in integers so that 12.5 is exactly a tie.
    const long double exact = 100.0L * static_cast<long double>(packed);
    auto whole = static_cast<qint64>(exact / size);
    const long double rest = exact - static_cast<long double>(whole) * size;
    // Size 8 and packed 1 give exact 100, whole 12 and rest 4, which is a tie with an even whole,
    // so the result stays 12 and shows "88%". Packed 3 gives whole 37 at a tie, which rounds up to
    // 38 and shows "62%".
    if (2 * rest > size || (2 * rest == size && whole % 2 != 0)) ++whole;
    return QString::number(100 - whole) + QLatin1Char('%');
}

qint64 BrowserSizeValue(const QString& text) {
    QString digits = text;
    // Dots are taken out as group separators, so "1.234.567" gives 1234567. Text that does not
    // parse, or a value that is not positive, gives 0.
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 value = digits.trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

void MoveToHistoryTop(QStringList& history, const QString& text, bool caseInsensitive, int limit) {
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Only the first limit entries are searched. A match moves to the front and is overwritten
    // with text, so a case-insensitive match takes on the new spelling. Without a match, text is
    // prepended and the list is cut back to limit.
    const qsizetype searched = std::min<qsizetype>(history.size(), limit);
    for (qsizetype i = 0; i < searched; ++i) {
        if (history.at(i).compare(text, cs) == 0) {
            history.move(i, 0);
            history[0] = text;
            return;
        }
    }
    history.prepend(text);
    while (history.size() > limit) history.removeLast();
}

std::vector<TBrowserRow> BrowserRows(const access::TFZDDir& listing, bool folderPick, bool packed,
                                     const QString& filter) {
    std::vector<TBrowserRow> folders, files;
    bool parent = false;
    // The masks are set globally before matching. A folder pick skips them because it drops every
    // file anyway.
    if (!folderPick) access::FZSetMasks(filter, QString(), QString());
    // Only the smaller of Count and the vector's size is read.
    const int count = std::min<int>(listing.Count, int(listing.Items.size()));
    for (int i = 0; i < count; ++i) {
        const access::TFZItem& item = listing.Items[size_t(i)];
        TBrowserRow row;
        row.Name = item.Name;
        if (item.Attr & access::FZAttrDirectory) {
            // ".." is left out of the sort and added back at the top afterwards.
            if (item.Name == QLatin1String("..")) {
                parent = true;
                continue;
            }
            row.Folder = true;
            row.Image = 5;
            row.Time = access::FZFileTimeSpanText(item.Time, item.TimeSpan);
            folders.push_back(std::move(row));
            continue;
        }
        // Folders are never filtered by the mask; only files are.
        if (folderPick || !access::FZMatchFileMasks(item.Name)) continue;
        row.Time = access::FZFileTimeSpanText(item.Time, item.TimeSpan);
        row.Size = config::Int64ToGroupedStr(item.Size, 0, true);
        if (packed) {
            row.Packed = config::Int64ToGroupedStr(item.PackedSize, 0, true);
            row.Ratio = BrowserRatioText(item.Size, item.PackedSize);
        }
        row.Image = access::FZIsArchiveFile(item.Name) ? 50 : 26;
        files.push_back(std::move(row));
    }
    std::sort(folders.begin(), folders.end(), rowBefore);
    std::sort(files.begin(), files.end(), rowBefore);
    std::vector<TBrowserRow> rows;
    rows.reserve(folders.size() + files.size() + 1);
    if (parent) {
        TBrowserRow up;
        up.Name = QStringLiteral("..");
        up.Folder = true;
        up.Image = 5;
        rows.push_back(std::move(up));
    }
    rows.insert(rows.end(), folders.begin(), folders.end());
    rows.insert(rows.end(), files.begin(), files.end());
    return rows;
}

// Rejects empty names, "." and "..", and any name containing "/". Inside an archive, a backslash
// is rejected as well.
bool BrowserNameAcceptable(const QString& name, bool archive) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    if (name.contains(QLatin1Char('/'))) return false;
    return !(archive && name.contains(QLatin1Char('\\')));
}

}  // namespace tandex::folders
