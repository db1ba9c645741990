#pragma once
// FTP locations in the access slots: "ftp://" user "@" host and a remote
// path starting with "/". A slot's FTP client is made from the site's
// stored profile and connects on a worker thread while the caller keeps
// the windows alive; every later operation the window's thread asks for
// runs off it the same way (network_work.h), and an abort of all work
// ends its waits. Listings come into TFZDDir. A "\" inside a server's
// name is listed as "_1_" (as "_2_", ... where the folder holds the
// stand-in's text in a real name too); a path goes to the server with the
// names its folders list, so a name that really holds "_1_" goes as it is.

#include "access/access_slots.h"
#include "access/access_types.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "config/core_api.h"

#include <memory>

namespace tandex::access {

// The slots' handler of FTP locations.
class TFZFtpHandler : public TFZKindHandler {
public:
    int connect(int slot, TFZAccessMode mode) override;
    int fetch(int slot, TFZMemStream& stream) override;
    int store(int slot, TFZMemStream& stream) override;
    int release(int slot) override;
    void abort(int slot) override;
    int listFolder(int slot, TFZDDir& listing) override;

    int fileInfo(int slot, TFZFileInfo& info) override;
    int setFileTime(int slot, FileTime creation, FileTime access, FileTime write) override;
    int getAttributes(int slot, quint32& attributes) override;
    int setAttributes(int slot, quint32 attributes) override;
    int checkLocation(int slot) override;
    int exists(int slot) override;
    int makeFolder(int slot) override;
    int rename(int slot, const QString& newPath) override;
    int deleteFile(int slot) override;
    int removeFolder(int slot) override;
};

class IFtpClient;

// Sets a remote file's modification time by the commands the server
// announces (MFMT, the two MDTM forms, SITE UTIME); nothing is sent and 0
// returned when the profile does not send times. Replies other than 200,
// 213, 250 and 253 give 99990. MFMT carries the milliseconds; a server that
// refuses them (500, 501, 550) is sent the time to the second.
int FtpSetModTime(IFtpClient& client, const QString& file, const QDateTime& utc);
// The time of an MDTM or MFMT reply text ("YYYYMMDDHHMMSS" with an
// optional fraction, UTC); invalid when the text holds none.
QDateTime FZParseFtpTime(const QString& text);

// Finds the profile, asks for a missing password, builds the slot's client
// and connects it on the thread TFTPConnect.
int FZConnectFtp(int slot);
// Whether the calling thread's last FTP operation failed in making its
// connection (the first, or a new one for a connection that was lost)
// rather than in its own step: callers then name the connection
// (eoSocket) in place of the step.
bool FZFtpConnectFailed();
// Sends QUIT and frees the slot's client.
void FZFreeFtpClient(int slot);
// Lists the folder of the slot's path; 0 with an empty listing for a slot
// that is not FTP.
TANDEX_CORE_API int FZListFtp(int slot, TFZDDir& listing);
// The time of a remote folder from its parent's listing; 0 and attributes
// -1 when it is not listed there.
int FZGetFtpFolderTime(int slot, const QString& path, FileTime& time, quint32& attributes);

// The folders that a run's listings found, by site and server folder, each
// with its time: a folder's time is its entry in its parent's listing, and
// a run that walks a tree asks for it after it listed the parent. The
// slots of one run (its walk's, its comparison's) share one memo, from any
// thread. Only a listing the server gave whole goes in, and what the
// program changes on a server leaves it.
class TFtpFolderMemo;
std::shared_ptr<TFtpFolderMemo> FZNewFtpFolderMemo();
// Until the slot's connection is closed or made anew, its listings go into
// memo, and a folder whose parent is there takes its time from there rather
// than from a listing of the parent. Nothing for a slot without a client.
void FZKeepFtpFolders(int slot, std::shared_ptr<TFtpFolderMemo> memo);

TANDEX_CORE_API bool FZIsFtpUrl(const QString& text);
bool FZFtpSite(const QString& text, QString& site);
// The remote path of a location: the text behind its site part ("/" when
// none); a text that is no location is a remote path already.
TANDEX_CORE_API void FZFtpRemotePath(int slot, const QString& location, QString& remotePath);
void FZFtpDisplayUrl(int slot, const QString& path, bool addSlash, QString& location);
// The server's path of the slot's path and of its folder: finding the
// server's names may list a folder, so these run off the window's thread.
void FZFtpRemotePathOfSlot(int slot, QString& remotePath);
void FZFtpRemoteFolderOfSlot(int slot, QString& remoteFolder);

// The server's feature list and command help: the reply's inner lines,
// left-trimmed; empty for a slot without a connection.
TANDEX_CORE_API QStringList FZFtpCapabilities(int slot);
TANDEX_CORE_API QStringList FZFtpHelp(int slot);

}  // namespace tandex::access
