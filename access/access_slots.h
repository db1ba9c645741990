#pragma once
// Access slots: every file the program reads or writes goes through one of
// four numbered slots. FZOpen takes a free slot for a location in an access
// mode and hands back its number; every later operation takes the number
// until FZClose releases it. Local files and shares are read and written in
// place; remote files and archive members are held whole in a memory
// stream that their location's handler fills on open and stores on close.
// Every operation returns a result code (texts: error_texts.h); none lets
// an exception out.

#include "access/access_types.h"
#include "access/listing_index.h"
#include "access/mem_stream.h"

#include <QByteArray>
#include <QString>
#include <string>

#include "config/core_api.h"

struct statx;

namespace tandex::access {

class TFZHeldFile;  // local_files.h

inline constexpr quint32 FZTextBufferSize = 131072;
// Beyond this a stream moves to its swap file, so no more is reserved.
inline constexpr qint64 FZMaxReservedStream = FZMemStreamLimit;

// What a location kind other than local files and shares brings to the
// slots (FTP, archives, the cloud store, the web). Until a kind has its
// handler, opening such a location fails with the kind's code.
class TFZKindHandler {
public:
    virtual ~TFZKindHandler() = default;
    // Connects or opens the archive while FZOpen takes the slot.
    virtual int connect(int slot, TFZAccessMode mode) = 0;
    // The slot was pointed at another path of the same location.
    virtual int pathChanged(int /*slot*/) { return 0; }
    // Prepares the slot's path for writing (an archive checks the item).
    virtual int beginWrite(int /*slot*/) { return 0; }
    // Brings the whole file of the slot's path into the stream.
    virtual int fetch(int slot, TFZMemStream& stream) = 0;
    // Hands the written content on: uploads it or stores it as the item.
    virtual int store(int slot, TFZMemStream& stream) = 0;
    // Frees the connection; an archive is saved first, and a failed save
    // is this call's result.
    virtual int release(int slot) = 0;
    // The slot closes while it points elsewhere (an archive's slot moved to
    // a backup in a local folder): what it still holds of this kind is
    // saved and freed as release would.
    virtual int releaseDetached(int /*slot*/) { return 0; }
    // Tears a running transfer down (the second abort request).
    virtual void abort(int /*slot*/) {}
    // Archives only: whether a path leads into an archive file.
    virtual bool leadsIntoArchive(const QString& /*path*/) { return false; }
    // Archives only: whether the slot may move to a path of its kind and
    // still hold what it holds: a path into the slot's own archive file.
    virtual bool servesPath(int /*slot*/, const QString& /*path*/) { return true; }

    // Times, size and attributes of the slot's file; a kind that has no
    // such row answers with its refusal code.
    virtual int fileInfo(int /*slot*/, TFZFileInfo& /*info*/) { return 1; }
    virtual int setFileTime(int /*slot*/, FileTime /*creation*/, FileTime /*access*/,
                            FileTime /*write*/) {
        return 1;
    }
    virtual int getAttributes(int /*slot*/, quint32& /*attributes*/) { return 1; }
    virtual int setAttributes(int /*slot*/, quint32 /*attributes*/) { return 1; }

    // File and folder operations on the slot's path; a kind without such a
    // row answers with its refusal code, never with success.
    virtual int checkLocation(int /*slot*/) { return 1; }
    virtual int exists(int /*slot*/) { return 1; }
    virtual int makeFolder(int /*slot*/) { return 1; }
    virtual int rename(int /*slot*/, const QString& /*newPath*/) { return 1; }
    virtual int deleteFile(int /*slot*/) { return 1; }
    virtual int removeFolder(int /*slot*/) { return 1; }
    // Lists the folder the slot points at (folder totals walk these).
    virtual int listFolder(int /*slot*/, TFZDDir& /*listing*/) { return 1; }
};

// The handler serving an access kind (the refusing one until installed).
TFZKindHandler& FZKindHandler(TFZAccessKind kind);

// Installs the handler of an access kind (FTP, archive, cloud, HTTP) over
// the built-in one; nullptr restores that. FTP, the cloud and HTTP are
// served by this unit's own; archives by the handler the archive unit
// installs as the program starts, until then no path leads into an
// archive.
void FZSetKindHandler(TFZAccessKind kind, TFZKindHandler* handler);

// ---- opening and closing ---------------------------------------------------

// Takes a free slot; slot is 4 on failure. A fifth open gives 4 ("Too many
// open files") and shows which locations hold the slots.
TANDEX_CORE_API int FZOpen(const QString& path, TFZAccessMode mode, bool detectArchives, int& slot);
TANDEX_CORE_API int FZClose(int slot);
// Finishes the open file and keeps the slot and its connection: reading
// returns to twGenAccess, writing to twGenWrAccess. A local file written
// replaces its target only here, and only when every write succeeded.
TANDEX_CORE_API int FZCloseFile(int slot);
// As FZCloseFile, except that a local file that must reach the disk before
// its name (one that replaces another, or any with "Disable write cache")
// is made whole and handed over in held, unflushed and unnamed, for
// FZNameHeldFiles to flush and name with others. With nameLater, a new
// local file that waits for nothing is handed over as well, whole and
// unnamed, for FZNameHeldFile. Held stays empty where FZCloseFile was done
// instead.
int FZCloseFileHeld(int slot, TFZHeldFile& held, bool nameLater = false);
int FZOpenFile(int slot, TFZAccessMode mode);
// Makes the local file being written whole and flushed, as FZCloseFile
// would before it replaces the target, without naming it yet; a caller that
// moves other files first (its backups) does this before them. With keep,
// as for FZEndFailedWrite, a failed write does not stop it. Other kinds
// store their data at the close and have nothing to do here.
int FZCompleteWrite(int slot, bool keep = false);
// Ends a write that failed or was cancelled, before FZCloseFile would. With
// keep, what was written is committed anyway (the partial local file
// replaces its target, a partial stream is stored); without, it is
// abandoned and the target stays untouched. The slot returns to
// twGenWrAccess.
TANDEX_CORE_API int FZEndFailedWrite(int slot, bool keep);
TANDEX_CORE_API int FZSetPath(int slot, const QString& path);
// A write that failed is tried again: what was written from position on and
// the failure kept for the close are dropped, so the file continues clean
// from there.
int FZRestartWrite(int slot, qint64 position);
// Whether FZSetPath may move the slot to path: the path is of the slot's
// location class and access kind (with archive detection as given) and, for
// a remote location, on the slot's site (scheme, user, host and port); a
// slot in an archive serves only that archive file's members. A moved slot
// keeps its class and its connection, so any other path needs a slot of its
// own (FZOpen), and the close of the old one saves what it changed.
bool FZSlotServes(int slot, const QString& path, bool detectArchives);
// Points the slot at a path that may be of another class: unlike FZSetPath
// the location class, access kind and archive detection follow the new
// path, so a remote slot can work on a local name for a while. The slot's
// connection stays; pointing it back at its own location restores it.
TANDEX_CORE_API int FZPointSlotAt(int slot, const QString& path);
TANDEX_CORE_API int FZReopen(int slot, const QString& path, TFZAccessMode mode);
// FZReopen for writing a local file that is to be new: with something at
// the path (where a link leads, when it leads somewhere) it fails with
// errAlreadyExists, having made nothing, so that the caller may ask before
// it replaces that; a new file is open as FZReopen opens it.
int FZReopenNewLocal(int slot, const QString& path);
// FZReopen for reading a local file that the caller's listing of the folder
// open as folderFd found to be a regular file: opened relative to that
// folder, without a stat of its own first. Other kinds open as FZReopen.
int FZReopenLocalAt(int slot, const QString& path, int folderFd, const char* name);
// FZReopenLocalAt for a local file the caller opened itself (read-only,
// non-blocking) and found by fstat to be a regular file: the slot takes the
// descriptor over, whatever the result.
int FZAdoptLocalRead(int slot, const QString& path, int fd);

// ---- raw access -------------------------------------------------------------

TANDEX_CORE_API int FZRead(int slot, void* buffer, qint64 count, qint64& done);
TANDEX_CORE_API int FZWrite(int slot, const void* buffer, qint64 count, qint64& done);
int FZSeek(int slot, qint64 position);
// Hands the descriptor of a local file the slot has open for reading to the
// caller, who closes it (and drops its pages if asked to); the slot's file
// counts as closed. 6 when the slot reads no local file, and while a read
// fault is armed for the slot: its reads stay where the fault fires.
int FZTakeLocalReadHandle(int slot, int& fd);
// Writes count bytes of the local file srcFd, from srcOffset on, to the
// local file the slot is writing, as FZWrite would: inside the kernel
// (copy_file_range, which shares the blocks where the file system can),
// or by reading and writing where the two files do not allow that. On a
// failure readFailed tells whether reading the source failed (38: it
// ended early); inKernel tells whether the kernel still copies this file.
int FZCopyFromLocal(int slot, int srcFd, qint64 srcOffset, qint64 count, qint64& done, bool& readFailed,
                    bool& inKernel);

// ---- queries (0 or empty for a bad slot) ------------------------------------

int FZCheckSlot(int slot);
TANDEX_CORE_API TFZAccessMode FZSlotMode(int slot);
TFZLocation FZSlotLocation(int slot);
TANDEX_CORE_API TFZAccessKind FZSlotAccessKind(int slot);
TFZAccessKind FZAccessKind(int slot);
TANDEX_CORE_API QString FZSlotPath(int slot);
// Folder part of the slot's path, with its trailing separator.
QString FZSlotRoot(int slot);
bool FZSlotSslUsed(int slot);
// The FTP connect marks a slot whose profile asks for TLS.
void FZSetSlotSslUsed(int slot, bool used);
TANDEX_CORE_API bool FZSlotInArchive(int slot);
TANDEX_CORE_API TFZMemStream* FZSlotStream(int slot);

// The text state of a slot that the line reader and writer work on.
struct TFZTextState {
    char* buffer = nullptr;  // FZTextBufferSize bytes once a file was opened
    quint32 count = 0;
    quint32 position = 0;
    bool bomPending = false;
    int fileKind = 5;
    int lineBreak = 0;
    int longestLine = 0;
    bool atEnd = false;   // the last refill reached the end of the data
    bool noLine = false;  // the last 38 came without a line (nothing left)
    bool continues = false;  // the last line stopped at the limit, not at a break
    bool unbroken = false;   // the last line ended with the data, with no break of its own
    bool oddByte = false;    // ... and its last character is the odd byte a UTF-16 file ended with
    // ANSI only by the file's start: the first byte beyond ASCII may turn
    // the kind to UTF-8, on trial until the data ends (see FZSetFileKind).
    bool mayTurnUtf8 = false;
    bool utf8OnTrial = false;
    // Overrides of the unit's settings for this slot: -1 keeps the unit's
    // tab width, line limit and trimming; a line limit of 0 means none.
    int tabWidth = -1;
    int lineLimit = -1;
    int trim = -1;
    std::u16string line;  // the reader's line being built
    QByteArray encoded;   // the writer's encoded line
};
TFZTextState* FZSlotText(int slot);
// The descriptor of a local slot's open file (the new file while writing),
// else -1.
int FZSlotHandle(int slot);
// Local files of the slot, until it is closed: whether a file written
// that replaces none is flushed to the disk before it is named (on by
// default; one that replaces a file always is), and whether what was read
// leaves the page cache after each read (off by default).
void FZSetLocalCaching(int slot, bool flushNewFiles, bool dropReadPages);
// The local files the slot writes are the program's own records, made
// afresh by every run (a run's log): see TFZLocalWrite::setOwnRecord.
void FZSetOwnRecord(int slot);
// The permission bits of the next local files the slot writes that replace
// none; -1 (the default): 0666 less the process's mask.
void FZSetNewFileMode(int slot, int mode);
// How the slot's next local writes treat their target, until it is
// closed: readOnly 1 or 0 gives the committed file the read-only
// attribute or takes it away (its owner's write permission) as it is
// made, so no later change is needed; -1 leaves the bits as they come.
// refuseDanglingLinks makes a link that ends at nothing the open's error
// (errDanglingLink) rather than a file created where it points.
void FZSetLocalWriteRules(int slot, int readOnly, bool refuseDanglingLinks);
// Whether the next local files the slot writes copy a sparse source (one
// with fewer disk blocks than its size takes, see FZGetLocalFileInformation):
// then what the source holds no data for (FZCopyFromLocal), or whole blocks
// of zeros (FZWrite), are left holes, and no space is reserved ahead. Off
// until set, and for every slot opened.
void FZSetSparseSource(int slot, bool sparse);
// The permission bits of the local file FZCloseFile just committed under
// the slot's path, told once; -1 when unknown or the path changed since.
int FZTakeCommittedMode(int slot);
// What the open of the slot's local file for reading found, told once.
bool FZTakeOpenStat(int slot, struct statx& st);
// Access and write time for the local file being written, applied when
// FZCloseFile commits it, after its last write; 6 when none is written.
int FZSetCommitTimes(int slot, FileTime access, FileTime write);
// Writes the text buffer of a slot open for writing (FZCloseFile does this
// for the last part); big-endian UTF-16 is swapped on the way out.
TANDEX_CORE_API int FZFlushText(int slot);

// Pre-sizes the slot's memory stream for a known size above 8 KB, at most
// FZMaxReservedStream; a local file being written gets its disk space for
// that size where the file system can give it at once (see
// TFZLocalWrite::reserve).
void FZReserveStream(int slot, qint64 size);

// ---- temporary copies and folders -----------------------------------------

// Brings the slot's file into a local temporary file: with useName it is
// the temporary folder + prefix + the file's name (an existing file of that
// name is replaced whole), else a new unique "~" name with the file's
// extension.
TANDEX_CORE_API int FZSaveToTempFile(int slot, bool useName, const QString& prefix,
                                     QString& fileName);
TANDEX_CORE_API int FZDownloadToTemp(const QString& path, bool useName, const QString& prefix,
                                     QString& fileName);
// Sets the temporary folder (created when missing; when that fails, the
// program's writable root) and hands back the previous one.
TANDEX_CORE_API void FZSetTempFolder(const QString& folder, QString& previous);
// Removes what killed runs of the program left in its temporary folders
// (the configured one, its private one and the system's): the scratch files
// of processes that no longer exist. The count removed.
TANDEX_CORE_API int FZRemoveStaleTempFiles();
// The same sweep of the folders as they are set now, put off until this
// run first makes such a scratch file itself: a short run that makes none
// leaves the sweep to the next run that does, or to the next window.
void FZRemoveStaleTempFilesAtFirstName();
// The temporary folder, with its trailing "/"; the program's private
// folder under the system's temporary location until one is set.
TANDEX_CORE_API QString FZTempFolder();
// Creates every missing folder of the slot's folder part; FZMakeFolderPath
// opens the path, does so and closes it.
TANDEX_CORE_API int FZMakeFolder(int slot);
TANDEX_CORE_API int FZMakeFolderPath(const QString& path);

// ---- abort and transfer limits ------------------------------------------

TANDEX_CORE_API void FZAbortAll();
// Clears the abort of all work; a job's own abort is its own to reset.
TANDEX_CORE_API bool FZResetAbort();
// All work was aborted, or the job the calling thread works for
// (abort_wake.h).
TANDEX_CORE_API bool FZAbortRequested();
void FZSetReadLimit(int slot, qint64 bytes);
qint64 FZReadLimit();
bool FZStopRequested(int slot);
// The end of an FTP transfer: the slot's stop request is spent.
void FZClearStopRequest(int slot);
void FZAbortFtpTransfer(int slot);

// ---- misc --------------------------------------------------------------

// One line "tw." + n + ": " + path + CR per open slot; with show on, the
// text goes to the user under "twHandles in use:".
TANDEX_CORE_API void FZOpenSlotsText(bool show, QString& text);
TANDEX_CORE_API bool FZSslAvailable();
// Tests: makes FZSslAvailable answer false until called with false.
void FZForceSslUnavailable(bool force);

// Tests: a failure on demand. The n-th read, write or close of the slot
// number from now on (FZRead, FZWrite or FZCopyFromLocal, FZCloseFile and
// the close inside FZClose) fails with code instead of doing its work: a
// failed read or write moves no byte, a failed close of a file being
// written commits nothing, so the target stays as it was. n 0 removes the fault; every
// fault stays until it has fired or FZClearFaults is called.
enum TFZFaultOp : int { foRead = 0, foWrite = 1, foClose = 2 };
void FZInjectFault(int slot, TFZFaultOp op, int n, int code);
void FZClearFaults();
// A fault still waits to fire on the slot: whoever would do the slot's
// work some other way does it through the slot, so that it fires.
bool FZFaultArmed(int slot);

bool FZItemFindData(const TFZDDir& listing, int n, TFZFindData& findData);
// The item of listing that the name part of path leads to, as
// listing_index.h matches names, under the archive options' case rule.
// Each call reads the listing through: callers that look up many names in
// one listing pass its index, made with the same rule.
bool FZFindItemData(const TFZDDir& listing, const QString& path, TFZFindData& findData);
bool FZFindItemData(const TFZDDir& listing, const TFZDDirIndex& index, const QString& path,
                    TFZFindData& findData);
// Archive detection of the slot's later paths (FZSetPath, FZReopen).
void FZSetArchiveDetect(int slot, bool on);

// ---- for the archive handler ------------------------------------------------

// Names the slot's path as the archive found it, without a new lookup.
void FZSetSlotPathOnly(int slot, const QString& path);
// Takes a free slot for an archive held in memory: archive kind, path name,
// twReadAccess, an empty stream and the text buffer. 4 when none is free.
int FZTakeArchiveSlot(const QString& name, int& slot);
// Frees the slot's stream (an archive in memory that failed to open).
void FZSlotDropStream(int slot);

}  // namespace tandex::access
