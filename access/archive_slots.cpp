#include "access/archive_slots.h"

#include "access/archive_options.h"
#include "access/archive_paths.h"
#include "access/error_texts.h"
#include "access/file_times.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "access/mem_stream.h"
#include "access/password_prompt.h"
#include "archive/archive_detection.h"
#include "archive/archive_errors.h"
#include "archive/archive_utils.h"
#include "archive/bzip2_archive.h"
#include "archive/gzip_archive.h"
#include "archive/tar_items.h"
#include "archive/zip_kit.h"
#include "archive/zip_records.h"
#include "config/local_names.h"
#include "config/scrambler.h"
#include "config/sys_helpers.h"
#include "config/event_wait.h"
#include "config/worker_thread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

namespace tandex::access {

namespace {

using archive::TArcArchive;
using archive::TArcArchiveItem;
using archive::TArcZipKit;

constexpr qint64 kBatchSaveBytes = qint64(1) << 30;
constexpr int kBatchCheckEvery = 8;
constexpr int kBatchMemoryLoad = 80;
constexpr quint8 kNoPercent = 101;
constexpr int errDiskWrite = 101;
// A zip method this component cannot extract into a stream.
constexpr int kMethodJpeg = 96;
// The current "member" of a slot that names a packed tar itself.
constexpr int kPackedWhole = -2;
// Links lead on at most this often, as the kernel follows them.
constexpr int kMaxLinkHops = 40;
// A link's text longer than a path can be is no link.
constexpr quint64 kMaxLinkText = 4096;
// A link that leads nowhere is listed with this type, as a local walk
// lists one whose target is missing.
constexpr quint8 kLinkType = quint8(S_IFLNK >> 12);

// The few calls of a QHash the name index makes, over a standard map.
template <class Key, class Value>
struct TNameIndex : std::unordered_map<Key, Value> {
    bool contains(const Key& key) const { return this->find(key) != this->end(); }
    Value value(const Key& key, const Value& none) const {
        const auto found = this->find(key);
        return found == this->end() ? none : found->second;
    }
    // As a QHash inserts: a key already there takes the new value.
    void insert(const Key& key, const Value& value) { this->insert_or_assign(key, value); }
};

// What a slot keeps of its archive.
struct TZipInfo {
    std::atomic<qint64> pendingBytes{0};
    qint64 itemBytes = 0;
    QString innerPath;
    std::function<void(qint64)> progressHook;
    const TArcArchiveItem* lastItem = nullptr;
    int lastError = 0;
    bool deferSave = false;
    int extIndex = -1;
    quint8 lastPercent = kNoPercent;
    int split = 0;
};

// What a slot knows of its archive's names, made from the archive alone:
// it goes with the kit when the kit is kept for another slot.
struct TMemberIndex {
    // Member names to their last index, and folders ("a/b/") to the first
    // member under them; when names ignore case also by the path of the
    // folder that holds a name, as stored, and the name lower-cased
    // ("a/b/readme", "a/b/sub/"), so that a name is found alike within
    // one folder, never in a folder of another case. Rebuilt when names
    // changed or the item count is not the one indexed.
    // Standard containers, not QHash: one grows inside a noexcept call,
    // where memory that runs out while a large archive is listed would end
    // the program rather than the listing.
    TNameIndex<QString, int> names;
    TNameIndex<QString, int> alikeNames;
    TNameIndex<QString, int> folders;
    TNameIndex<QString, QString> alikeFolders;
    int namesCount = -1;
    bool namesIgnoreCase = false;
    // Symbolic-link members to the member they lead to (-1: nowhere in the
    // archive); kept as long as the name index.
    TNameIndex<int, int> linkTargets;
    // Each folder ("", "a/", "a/b/") implied by a member's path or named by
    // a folder member stored without its trailing separator, to what its
    // listing shows, in member order: a member's index for a member that
    // lies in the folder itself, -(index + 1) for the first member that
    // implies a subfolder. Made at the first listing and kept as long as
    // the name index, so that a listing costs its own entries, not a walk
    // of every member.
    TNameIndex<QString, std::vector<int>> listed;
    int listedCount = -1;
    void forget() {
        namesCount = -1;
        linkTargets.clear();
        listed.clear();
        listedCount = -1;
    }
};

struct ArchiveSlot {
    std::unique_ptr<TArcZipKit> kit;
    // The archive of FZOpenArchiveStream lives on this stream.
    std::unique_ptr<archive::Stream> source;
    QString kitPath;   // the archive file as the slot's path names it
    int current = -1;  // index of the current member; -1 when none
    int addedSinceOpen = 0;
    // The archive file was created by this slot (local name).
    QString createdFile;
    // The local file the kit was loaded from, and its stat made just
    // before the load: what every read of the kit rests on.
    bool sourceKnown = false;
    struct stat sourceStat {};
    QByteArray sourceName;
    TZipInfo info;
    TMemberIndex index;
    // The slot reads its path as the user's file (FZOpenAsFile): a member
    // that is itself a gzip or bzip2 file reads as its content.
    bool readsAsFile = false;
    // Such a member, opened as the file it is, while it is the current one.
    std::unique_ptr<TArcZipKit> packedKit;
    std::unique_ptr<archive::MemoryStream> packedData;
    const TArcArchiveItem* packedOf = nullptr;
    bool packedChecked = false;
    // What opening such a member failed with when its data is gzip or
    // bzip2 data that is damaged: the read's error, never its bytes read
    // as if they were its content.
    int packedError = 0;
    void forgetPacked() {
        packedKit.reset();
        packedData.reset();
        packedOf = nullptr;
        packedChecked = false;
        packedError = 0;
    }
    void forgetNames() {
        index.forget();
        forgetPacked();
    }
};

// The save and free thread of a slot: the caller keeps the window alive
// while it runs.
class TZIPClose {
public:
    TZIPClose(ArchiveSlot& a, int mode) : a_(a), mode_(mode) {}
    int run() {
        busy_.store(true);
        // Hands the save the slot, which the caller keeps; ends with the
        // save, whose failures execute() makes the result. No thread to be
        // had (a task limit): the save runs here, the window still while it
        // lasts.
        config::TWorkerThread worker;
        if (!worker.Start([this] { execute(); }, config::TWorkerThread::irRunHere)) return finish();
        // The window's events are served while it runs; its end wakes the
        // wait.
        ended_.Wait([this] { return !busy_.load(); });
        worker.Join();
        return finish();
    }

private:
    int finish() {
        if (result_) FZSetLastMessage(message_, format_);
        return result_;
    }

    void execute() {
        try {
            if (mode_ == 1) {
                a_.info.lastError = 0;
                a_.kit->Save();
                result_ = a_.info.lastError;
            } else {
                a_.kit.reset();
            }
        } catch (...) {
            result_ = FZStreamErrorCode(std::current_exception());
        }
        // The message is this thread's own; the waiting thread takes it.
        message_ = FZLastMessage();
        format_ = FZLastMessageFormat();
        a_.info.lastError = 0;
        busy_.store(false);
        ended_.Notify();
    }

    ArchiveSlot& a_;
    int mode_;
    int result_ = 0;
    QString message_;
    QString format_;
    std::atomic<bool> busy_{false};
    config::TEventWait ended_;
};

// A packed tar is listed by unpacking all of it, and one run opens the
// same archive file in a slot of each of its steps, one after another (the
// root's check, the walk, the comparison). A slot that closes such an
// archive as it loaded it leaves its kit here; the next slot to open the
// file, which its stat shows unchanged since the kit's load, takes the
// kit instead of unpacking the file again. The stat goes with the kit, so
// the checks after a read still rest on the load that gave the listing.
struct ParkedKit {
    std::unique_ptr<TArcZipKit> kit;
    QByteArray sourceName;
    struct stat sourceStat {};
    // The names and folders found in the kit's archive, so that the next
    // slot lists it without indexing it again.
    TMemberIndex index;
};
// One for each side of a comparison.
constexpr size_t kMaxParkedKits = 2;

struct ArchiveUnit {
    ArchiveSlot table[FZSlotCount];
    std::mutex parkedMutex;
    std::vector<ParkedKit> parked;
    std::atomic<bool> deferSave{false};
    std::atomic<int> writeState{0};
    std::atomic<qint64> transferDelta{0};
    std::mutex testMutex;
    std::function<int()> memoryLoad;
    std::atomic<qint64> saveThreshold{kBatchSaveBytes};
};

ArchiveUnit& unit() {
    static ArchiveUnit u;
    return u;
}

// The write state shows archive work while it runs (1 opening or saving, 3
// compressing, 4 updating); once the work ends the state it found comes
// back, so that a copy window never shows work no longer under way.
// A state the other copy thread set since is left alone.
void endArchiveWork(int found) {
    std::atomic<int>& state = unit().writeState;
    int now = state.load();
    while ((now == 1 || now == 3 || now == 4) && !state.compare_exchange_weak(now, found)) {
    }
}

int memoryLoad() {
    std::function<int()> source;
    {
        std::lock_guard lock(unit().testMutex);
        source = unit().memoryLoad;
    }
    return source ? source() : config::MemoryLoadPercent();
}

bool isArchiveSlot(int slot) {
    return FZCheckSlot(slot) == 0 && unit().table[slot].kit;
}

TArcArchive* archiveOf(int slot) {
    return isArchiveSlot(slot) ? unit().table[slot].kit->Archive() : nullptr;
}

TArcArchiveItem* currentItem(int slot) {
    TArcArchive* archive = archiveOf(slot);
    const int index = unit().table[slot].current;
    if (!archive || index < 0 || index >= archive->GetCount()) return nullptr;
    return archive->ItemList().Items(index);
}

// A gzipped or bzipped tar, opened as the tar's members.
archive::TArcPackedArchive* packedTar(int slot) {
    auto* packed = dynamic_cast<archive::TArcPackedArchive*>(archiveOf(slot));
    return packed && packed->TarMode() ? packed : nullptr;
}

bool namesPackedWhole(int slot) {
    return isArchiveSlot(slot) && unit().table[slot].current == kPackedWhole && packedTar(slot);
}

// The slot's path ends at its archive file ("a.zip", "a.zip/"): it names
// the file, and the first member, which stands for it when the file is
// read, is no member to delete, rename or re-stamp under that name. A gzip
// or bzip2 file's one member is the file's content, and takes its time.
bool namesArchiveFile(int slot) {
    if (!isArchiveSlot(slot) || !unit().table[slot].info.innerPath.isEmpty()) return false;
    return !dynamic_cast<archive::TArcPackedArchive*>(archiveOf(slot)) || packedTar(slot);
}

// Member names part folders at "/" only, as the archive reads them (a zip
// from MS-DOS has its "\" read as "/"): "x\y.py" of a tar is a member of
// its own beside "x/y.py", and so is the inner path that names it. A
// leading "./" (tar -C dir ., a zip written from ".") names the root, and
// "a//b" (an MS-DOS "a\\b", a path typed with two slashes) is "a/b", as
// the disk and the tools that extract it take it.
QString memberPath(const QString& name) {
    return archive::MemberPathOf(name);
}

// The member path that a path names behind its archive file: separators
// that follow the archive's name lead to its root, as "a.zip//m.txt" on a
// disk is "a.zip/m.txt" ("/m.txt" would be a name from the root).
QString innerPathOf(const QString& path, qsizetype split) {
    qsizetype at = split;
    while (at < path.size() && path[at] == QLatin1Char('/'))
        ++at;
    return memberPath(path.mid(at));
}

// Adds a member to the slot's name index; members come in order, so that
// of equal names the last is kept and each folder keeps its first member.
void indexMember(ArchiveSlot& a, const QString& name, int index) {
    a.index.names.insert(name, index);
    qsizetype start = 0;
    for (qsizetype at = name.indexOf(QLatin1Char('/')); at >= 0;
         at = name.indexOf(QLatin1Char('/'), at + 1)) {
        const QString folder = name.left(at + 1);
        if (!a.index.folders.contains(folder)) a.index.folders.insert(folder, index);
        if (a.index.namesIgnoreCase) {
            const QString alike = name.left(start) + FZLowerAscii(name.mid(start, at + 1 - start));
            if (!a.index.alikeFolders.contains(alike)) a.index.alikeFolders.insert(alike, folder);
        }
        start = at + 1;
    }
    if (a.index.namesIgnoreCase && start < name.size())
        a.index.alikeNames.insert(name.left(start) + FZLowerAscii(name.mid(start)), index);
}

// The slot's name index, built again when it no longer fits the archive.
ArchiveSlot& indexedNames(int slot, const TArcArchive& archive) {
    ArchiveSlot& a = unit().table[slot];
    const bool ignoreCase = FZArchiveOptions().ignoreCase;
    const int count = archive.GetCount();
    if (a.index.namesCount == count && a.index.namesIgnoreCase == ignoreCase) return a;
    a.index.names.clear();
    a.index.alikeNames.clear();
    a.index.folders.clear();
    a.index.alikeFolders.clear();
    a.index.linkTargets.clear();
    a.index.names.reserve(count);
    a.index.namesIgnoreCase = ignoreCase;
    // Forwards, so that of equal names the last is kept: a member stored
    // again (tar -r, a zip's repeated name) stands for the earlier ones, as
    // it does when tar or unzip extracts them.
    for (int i = 0; i < count; ++i) {
        const TArcArchiveItem* item = archive.ItemList().Items(i);
        // A member marked for deletion is gone for everyone but the save.
        if (item->Action == archive::iaDelete) continue;
        indexMember(a, memberPath(item->GetFileName()), i);
    }
    a.index.namesCount = count;
    return a;
}

// The folder path ("a/b/") as the archive stores it, found folder by
// folder: each is the one of exactly its name where the archive has one,
// else, when names ignore case, the first one alike inside the folder
// found so far. "PKG/" of a tar that holds "pkg/" too is its own folder,
// and nothing of the one is ever taken for the other. False when a folder
// of the path is not there.
bool storedFolder(const ArchiveSlot& a, const QString& folder, QString& stored) {
    stored.clear();
    if (a.index.folders.contains(folder) || folder.isEmpty()) {
        stored = folder;
        return true;
    }
    qsizetype start = 0;
    for (qsizetype at = folder.indexOf(QLatin1Char('/')); at >= 0;
         at = folder.indexOf(QLatin1Char('/'), at + 1)) {
        const QString step = folder.mid(start, at + 1 - start);
        start = at + 1;
        if (a.index.folders.contains(stored + step)) {
            stored += step;
            continue;
        }
        const auto alike = a.index.namesIgnoreCase
                               ? a.index.alikeFolders.find(stored + FZLowerAscii(step))
                               : a.index.alikeFolders.end();
        if (alike == a.index.alikeFolders.end()) return false;
        stored = alike->second;
    }
    return true;
}

std::atomic<qint64> listingVisits{0};

// Adds a member to the listing index; members come in order, so that each
// folder's entries stay in member order and a subfolder is entered by the
// first member that implies it. Folders are entered from the member's own
// upwards, and the first one already known ends the climb: a known folder
// has every folder above it entered, so a member costs its own folder,
// whatever its depth.
void indexListedMember(TMemberIndex& index, const TArcArchiveItem& item, int at) {
    const QString name = memberPath(item.GetFileName());
    const qsizetype cut = name.lastIndexOf(QLatin1Char('/')) + 1;
    // The folders of the path that no member entered yet, deepest first.
    qsizetype end = cut;
    QString known;
    std::vector<qsizetype> missing;
    while (end > 0) {
        known = name.left(end);
        if (index.listed.contains(known)) break;
        missing.push_back(end);
        end = end >= 2 ? name.lastIndexOf(QLatin1Char('/'), end - 2) + 1 : 0;
        known.clear();
    }
    for (auto step = missing.rbegin(); step != missing.rend(); ++step) {
        index.listed[known].push_back(-(at + 1));
        known = name.left(*step);
        index.listed.try_emplace(known);
    }
    std::vector<int>& own = index.listed[known];
    if (!item.GetIsDirectory()) {
        own.push_back(at);
    } else if (cut < name.size()) {
        // A folder stored without its trailing separator is a subfolder of
        // its own folder.
        if (index.listed.try_emplace(name + QLatin1Char('/')).second) own.push_back(-(at + 1));
    }
}

// The slot's listing index, built again when it no longer fits the archive.
const TMemberIndex& indexedListing(ArchiveSlot& a, const TArcArchive& archive) {
    const int count = archive.GetCount();
    if (a.index.listedCount == count) return a.index;
    a.index.listed.clear();
    a.index.listed.try_emplace(QString());
    for (int i = 0; i < count; ++i) {
        const TArcArchiveItem* item = archive.ItemList().Items(i);
        // A member marked for deletion is gone for everyone but the save.
        if (item->Action == archive::iaDelete) continue;
        indexListedMember(a.index, *item, i);
    }
    listingVisits.fetch_add(count, std::memory_order_relaxed);
    a.index.listedCount = count;
    return a.index;
}

// A stop the progress events asked for because the user cancelled: the
// caller's cancel, which its callers end as one, never an archive error to
// retry or log.
bool isUserAbort(const std::exception_ptr& error) {
    if (!error || !FZAbortRequested()) return false;
    try {
        std::rethrow_exception(error);
    } catch (const archive::EArcAbortProgress&) {
        return true;
    } catch (const archive::EArcUserAbort&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The code of an archive exception: the I/O error's own, else the number in
// the message (99992 without one), never 0.
int codeOfException(std::exception_ptr error) {
    if (isUserAbort(error)) return errUserAborted;
    const int code = FZStreamErrorCode(error);
    return code ? code : errArchive;
}

FileTime fileTimeOfItem(const TArcArchiveItem& item) {
    // A tar member holds its time as seconds, before 1970 too, as tar
    // reads them, and a pax record's fraction of one; the local date form
    // knows no time before 1970 and rounds to two seconds.
    if (const auto* tar = dynamic_cast<const archive::TArcTarItem*>(&item))
        return FZFileTimeOf(tar->Rec.ModTime, tar->Rec.ModTimeNanoseconds);
    // A zip member's DOS time keeps even seconds only; the time its extra
    // fields hold is the one unzip gives the file.
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    if (const auto* zip = dynamic_cast<const archive::TArcZipItem*>(&item);
        zip && zip->ExactModTime(seconds, nanoseconds))
        return FZFileTimeOf(seconds, nanoseconds);
    const archive::TDateTime local = item.GetLastModTimeAsDateTime();
    if (local <= 0) return FZUnreadableTime;
    return FZFileTimeOf(archive::LocalToUnixTime(local), 0);
}

quint32 attributesOfItem(const TArcArchiveItem& item) {
    return quint32(item.GetNativeFileAttributes());
}

bool isLinkMember(const TArcArchiveItem& item) {
    if (const auto* tar = dynamic_cast<const archive::TArcTarItem*>(&item))
        return tar->Rec.LinkFlag == '2';
    const auto* zip = dynamic_cast<const archive::TArcZipItem*>(&item);
    return zip && zip->IsSymbolicLink();
}

// A device, FIFO or socket member: no file, and no data to copy.
bool isDeviceMember(const TArcArchiveItem& item) {
    if (const auto* tar = dynamic_cast<const archive::TArcTarItem*>(&item))
        return archive::TarTypeOf(tar->Rec.LinkFlag).Device;
    const auto* zip = dynamic_cast<const archive::TArcZipItem*>(&item);
    if (!zip || zip->HostSystem() != 3) return false;
    const quint32 type = (zip->GetExternalFileAttributes() >> 16) & 0170000;
    return type == 0010000 || type == 0020000 || type == 0060000 || type == 0140000;
}

// A tar member that is a hard link: its data is another member's.
bool isHardLinkMember(const TArcArchiveItem& item) {
    const auto* tar = dynamic_cast<const archive::TArcTarItem*>(&item);
    return tar && tar->Rec.LinkFlag == '1';
}

// The text of a member that is a symbolic link; false for any other member.
bool linkTextOf(TArcArchive& archive, int index, QString& text) {
    TArcArchiveItem* item = archive.ItemList().Items(index);
    if (!isLinkMember(*item)) return false;
    if (const auto* tar = dynamic_cast<const archive::TArcTarItem*>(item)) {
        text = tar->Rec.LinkName;
        return true;
    }
    // Its data is the text; one that cannot be read leads nowhere.
    text.clear();
    if (item->GetUncompressedSize() > kMaxLinkText) return true;
    try {
        archive::MemoryStream data;
        archive.ExtractItemToStreamAt(index, data);
        text = QString::fromUtf8(data.Memory().left(qsizetype(data.Size())));
    } catch (...) {
        text.clear();
    }
    return true;
}

// The member a link's text names, seen from the folder of the link: ".."
// and "." are taken as they come; a path that starts at the root or climbs
// above the archive's root leads out of the archive (empty).
QString linkedMemberPath(const QString& linkPath, const QString& text) {
    if (text.isEmpty() || text.startsWith(QLatin1Char('/'))) return QString();
    QStringList parts = linkPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty()) parts.removeLast();
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty()) return QString();
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

// The folder path ("a/b/") as storedFolder finds it, where a step may name
// a symbolic link to a folder of the archive: the folder it leads to, as
// the disk's lookup takes the tree tar -x writes. hops counts the links
// looked through, so that links round in a circle end. False when a step
// leads to no folder of the archive.
bool linkedStoredFolder(int slot, const QString& folder, QString& stored, int& hops) {
    const ArchiveSlot& a = unit().table[slot];
    if (storedFolder(a, folder, stored)) return true;
    TArcArchive* archive = archiveOf(slot);
    if (!archive) return false;
    stored.clear();
    qsizetype start = 0;
    for (qsizetype at = folder.indexOf(QLatin1Char('/')); at >= 0;
         at = folder.indexOf(QLatin1Char('/'), at + 1)) {
        const QString step = folder.mid(start, at + 1 - start);
        start = at + 1;
        if (QString next; storedFolder(a, stored + step, next)) {
            stored = next;
            continue;
        }
        const QString name = stored + step.chopped(1);
        int link = a.index.names.value(name, -1);
        if (link < 0 && a.index.namesIgnoreCase) link = a.index.alikeNames.value(stored + FZLowerAscii(step.chopped(1)), -1);
        QString text;
        if (link < 0 || ++hops > kMaxLinkHops || !linkTextOf(*archive, link, text)) return false;
        // Read from where the link is stored, not from the path it was
        // reached by, as the system reads a link.
        const QString target = linkedMemberPath(memberPath(archive->ItemList().Items(link)->GetFileName()), text);
        if (target.isEmpty() || !linkedStoredFolder(slot, target + QLatin1Char('/'), stored, hops)) return false;
    }
    return true;
}

bool linkedStoredFolder(int slot, const QString& folder, QString& stored) {
    int hops = 0;
    return linkedStoredFolder(slot, folder, stored, hops);
}

// The folder of the archive ("a/b/") that the symbolic-link member at index
// leads to; false for any other member, and for a link that leads to no
// folder of the archive (outside it, to its root, to a file or nowhere).
bool linkedFolderOf(int slot, int index, QString& folder) {
    TArcArchive* archive = archiveOf(slot);
    QString text;
    if (!archive || !linkTextOf(*archive, index, text)) return false;
    const QString target = linkedMemberPath(memberPath(archive->ItemList().Items(index)->GetFileName()), text);
    return !target.isEmpty() && linkedStoredFolder(slot, target + QLatin1Char('/'), folder);
}

// The member whose size, time and data stand for the member at index: the
// member itself, or for a symbolic link the member it leads to, as a local
// listing looks through links. -1 for a link that leads to no file of the
// archive (outside it, to a folder, to nothing, or round in a circle).
int dataMemberOf(int slot, int index) {
    TArcArchive* archive = archiveOf(slot);
    ArchiveSlot& a = unit().table[slot];
    QString text;
    if (!archive || !linkTextOf(*archive, index, text)) return index;
    if (const auto known = a.index.linkTargets.find(index); known != a.index.linkTargets.end())
        return known->second;
    int at = index;
    int found = -1;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const QString path =
            linkedMemberPath(memberPath(archive->ItemList().Items(at)->GetFileName()), text);
        at = path.isEmpty() ? -1 : FZFindArchiveItem(slot, path);
        if (at < 0 || archive->ItemList().Items(at)->GetIsDirectory()) break;
        if (!linkTextOf(*archive, at, text)) {
            found = at;
            break;
        }
    }
    // Looking a name up may have rebuilt the index, and dropped the table.
    a.index.linkTargets.insert(index, found);
    return found;
}

// Size, time and attributes of the member at index, a symbolic link looked
// through as a local listing looks through one; a link that leads nowhere
// counts as itself, its size that of its text. True for such a link.
bool memberFacts(int slot, int index, qint64& size, FileTime& time, quint32& attributes) {
    TArcArchive* archive = archiveOf(slot);
    const int data = dataMemberOf(slot, index);
    const TArcArchiveItem* item = archive->ItemList().Items(data >= 0 ? data : index);
    time = fileTimeOfItem(*item);
    attributes = attributesOfItem(*item);
    if (data >= 0) {
        size = qint64(std::min<quint64>(item->GetUncompressedSize(), INT64_MAX));
        return false;
    }
    QString text;
    linkTextOf(*archive, index, text);
    size = text.toUtf8().size();
    // As a local listing gives a link whose target is missing: a file of
    // its own, never a system one for its type.
    attributes = (attributes & FZAttrReadOnly) | FZAttrArchive;
    return true;
}

// Splits the slot's path into archive file and inner path.
bool splitSlotPath(int slot, QString& archiveFile, QString& inner, int& extIndex, int& split) {
    const QString path = FZSlotPath(slot);
    if (!FZFindArchiveInPath(path, 0)) return false;
    split = FZArchiveSplitPosition();
    extIndex = FZArchiveExtIndex();
    archiveFile = path.left(split);
    inner = innerPathOf(path, split);
    return true;
}

// ---- the archive component's events -------------------------------------

void onItemProgress(int slot, TArcArchiveItem* item, quint8 percent, bool& abort) {
    abort = FZAbortRequested();
    if (!item || item->GetIsDirectory()) return;
    TZipInfo& info = unit().table[slot].info;
    if (item != info.lastItem) {
        info.lastItem = item;
        info.itemBytes = 0;
        info.lastPercent = kNoPercent;
    }
    if (percent == info.lastPercent) return;
    info.lastPercent = percent;
    const bool adding = item->Action == archive::iaStreamAdd && item->SourceStream;
    const qint64 size = adding ? item->SourceStream->Size() : qint64(item->GetUncompressedSize());
    const qint64 bytes = std::llround(double(size) / 100.0 * percent);
    const qint64 delta = bytes - info.itemBytes;
    unit().transferDelta.store(delta);
    info.itemBytes = bytes;
    if (adding) {
        unit().writeState.store(3);
        qint64 pending = info.pendingBytes.load();
        info.pendingBytes.store(std::max<qint64>(pending - delta, 0));
    }
    if (info.progressHook) info.progressHook(bytes);
}

void onItemFailure(int slot, TArcArchiveItem* item, archive::TArcProcessType type,
                   archive::TArcErrorClass errorClass, int32_t code) {
    // A disk file that cannot be opened while adding is skipped; a member
    // added from a slot's stream has no such file, and its failure counts.
    if (type == archive::ptAdd && errorClass == archive::ecFileOpenError &&
        !(item && item->SourceStream))
        return;
    TZipInfo& info = unit().table[slot].info;
    const bool systemRefusal = errorClass == archive::ecInOutError ||
                               errorClass == archive::ecFileOpenError ||
                               errorClass == archive::ecFileCreateError;
    const std::exception_ptr inFlight = std::current_exception();
    if (isUserAbort(inFlight)) {
        info.lastError = errUserAborted;
    } else if (systemRefusal && code > 0) {
        info.lastError = code;
    } else if (code == 0 && inFlight) {
        // Reported without a code from the handler of the failure (a
        // member a save could not write): the failure itself tells why,
        // a full disk as much as a broken stream.
        info.lastError = codeOfException(inFlight);
    } else {
        // Reported from the handler of the failure itself: its own message
        // says what went wrong, where the code's table text (if any) only
        // names the kind.
        QString message = archive::ArcMessage(code);
        QString format;
        if (const std::exception_ptr failure = std::current_exception()) {
            const archive::ArcErrorInfo same = archive::ClassifyException(failure);
            if (same.ErrorClass == errorClass && same.ErrorCode == code) {
                try {
                    std::rethrow_exception(failure);
                } catch (const archive::Exception& e) {
                    if (!e.Message().isEmpty()) message = e.Message();
                    format = e.Format();
                } catch (...) {
                }
            }
        }
        info.lastError = message.isEmpty() ? errArchive : FZArchiveCode(message);
        if (info.lastError == errArchive && !message.isEmpty()) FZSetLastMessage(message, format);
    }
    if (errorClass == archive::ecArchive && code == archive::EArcZipInvalidPassword::Code_) {
        FZSetLastMessage(QStringLiteral("Invalid Password"));
        info.lastError = errArchive;
        SetLastZipPassword(QString());
    }
}

void onNeedPassword(QByteArray& password) {
    const QString last = LastZipPassword();
    if (!last.isEmpty() && password.isEmpty()) {
        password = config::UnscrambleText(last).toUtf8();
        return;
    }
    TPasswordAnswer answer;
    PasswordPromptHook(QStringLiteral("Zip decryption: Password required!"), answer);
    password = answer.cancelled ? QByteArray() : config::UnscrambleText(answer.scrambled).toUtf8();
    if (answer.cancelled) FZAbortAll();
    SetLastZipPassword(answer.cancelled ? QString() : answer.scrambled);
}

// The password a new encrypted archive gets: the settings' one, the last
// one entered, or the user's answer.
QByteArray encryptionPassword() {
    QString scrambled = FZArchiveOptions().password;
    if (scrambled.isEmpty()) scrambled = LastZipPassword();
    if (scrambled.isEmpty()) {
        TPasswordAnswer answer;
        PasswordPromptHook(QStringLiteral("Zip encryption: Password required!"), answer);
        if (answer.cancelled) FZAbortAll();
        scrambled = answer.cancelled ? QString() : answer.scrambled;
    }
    if (scrambled.isEmpty()) return QByteArray();
    SetLastZipPassword(scrambled);
    return config::UnscrambleText(scrambled).toUtf8();
}

void installEvents(int slot, TArcZipKit& kit) {
    kit.OnArchiveProgress = [](archive::TArcBaseBrowser&, uint8_t, bool& abort) {
        abort = FZAbortRequested();
    };
    kit.OnArchiveSaveProgress = kit.OnArchiveProgress;
    kit.OnArchiveItemProgress = [slot](archive::TArcBaseBrowser&, TArcArchiveItem* item,
                                       uint8_t percent, bool& abort) {
        onItemProgress(slot, item, percent, abort);
    };
    kit.OnConfirmSave = [](archive::TArcBaseBrowser&, bool& confirm) {
        confirm = !unit().deferSave.load();
    };
    kit.OnProcessItemFailure = [slot](archive::TArcBaseBrowser&, TArcArchiveItem* item,
                                      archive::TArcProcessType type,
                                      archive::TArcErrorClass errorClass, int32_t code) {
        onItemFailure(slot, item, type, errorClass, code);
    };
    kit.OnNeedPassword = [](archive::TArcBaseBrowser&, QByteArray& password) {
        onNeedPassword(password);
    };
}

// The archive file's own size-free facts, for a slot that names a packed
// tar itself: its time and attributes.
bool archiveFileFacts(int slot, FileTime& time, quint32& attributes) {
    QString local;
    struct stat st {};
    if (!FZLocalPathOf(unit().table[slot].kitPath, local) ||
        ::stat(config::LocalNameFromText(local).constData(), &st) != 0)
        return false;
    time = FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    attributes = FZLocalAttributes(st.st_mode, local.mid(local.lastIndexOf(QLatin1Char('/')) + 1));
    return true;
}

// The first member that is no folder and whose name, made the path it is
// listed under, names no file ("..", "/", "dir/" of a file); -1 when none.
// A folder of no name is the archive's root.
int unnamedMember(const TArcArchive* archive) {
    for (int i = 0; archive && i < archive->GetCount(); ++i) {
        const TArcArchiveItem* item = archive->ItemList().Items(i);
        if (item->GetIsDirectory()) continue;
        const QString path = memberPath(item->GetFileName());
        if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return i;
    }
    return -1;
}

// The format an archive's failures are headed by (FZSetLastMessage).
QString formatOf(const TArcArchive& archive) {
    if (dynamic_cast<const archive::TArcGzipArchive*>(&archive)) return QStringLiteral("Gzip");
    if (dynamic_cast<const archive::TArcBzip2Archive*>(&archive)) return QStringLiteral("Bzip2");
    if (dynamic_cast<const archive::TArcTarArchive*>(&archive)) return QStringLiteral("Tar");
    return QString();
}

// What a slot sets on its kit, on a new one or one another slot loaded.
void configureKit(int slot, TArcZipKit& kit) {
    static constexpr archive::TArcZipDeflationOption levels[] = {
        archive::doSuperFast, archive::doNormal, archive::doMaximum};
    kit.SetDeflationOption(levels[qBound(0, FZArchiveOptions().level, 2)]);
    kit.SetTempDirectory(FZTempFolder());
    installEvents(slot, kit);
}

std::unique_ptr<TArcZipKit> makeKit(int slot) {
    auto kit = std::make_unique<TArcZipKit>();
    // A gzipped or bzipped tar opens as the tar's members, as any tar does.
    kit->PackedTarSwitch = true;
    kit->SetAutoSave(false);
    kit->SetPasswordRetries(3);
    kit->SetPassword(QByteArray());
    configureKit(slot, *kit);
    return kit;
}

// The current member of a slot that reads its path as the user's file,
// opened as the gzip or bzip2 file it is: it reads as its content, as the
// same file outside an archive does (FZPathReadsMember); nullptr for any
// other member and for the members other slots read.
TArcArchive* packedMember(int slot) {
    if (!isArchiveSlot(slot)) return nullptr;
    ArchiveSlot& a = unit().table[slot];
    const TArcArchiveItem* item = a.readsAsFile ? currentItem(slot) : nullptr;
    if (!item) return nullptr;
    if (a.packedChecked && a.packedOf == item) return a.packedKit ? a.packedKit->Archive() : nullptr;
    a.forgetPacked();
    a.packedChecked = true;
    a.packedOf = item;
    // Only a name a loose file would be opened by leads into the member.
    if (item->GetIsDirectory() || !FZIsArchiveFile(memberPath(item->GetFileName()))) return nullptr;
    const int data = dataMemberOf(slot, a.current);
    if (data < 0) return nullptr;
    auto bytes = std::make_unique<archive::MemoryStream>();
    auto kit = std::make_unique<TArcZipKit>();
    archive::TArchiveType type = archive::ArcUnknown;
    try {
        archiveOf(slot)->ExtractItemToStreamAt(data, *bytes);
        bytes->SetPosition(0);
        type = archive::DetectArchiveTypeByContent(*bytes);
        kit->OpenStream(bytes.get());
    } catch (...) {
        // Not readable as a packed file: the member is read as its bytes,
        // and a failure of its own is the read's to report. Packed data
        // that is damaged is that failure.
        if (type == archive::ArcGzip || type == archive::ArcGzippedTar || type == archive::ArcBzip2 ||
            type == archive::ArcBzippedTar)
            a.packedError = codeOfException(std::current_exception());
        return nullptr;
    }
    // A packed tar gives the tar, as gzip -d does: one item, never the
    // tar's members.
    auto* packed = dynamic_cast<archive::TArcPackedArchive*>(kit->Archive());
    if (!packed || packed->GetCount() == 0) return nullptr;
    a.packedData = std::move(bytes);
    a.packedKit = std::move(kit);
    return packed;
}

// ---- the handler ------------------------------------------------------------

class TFZArchiveHandler : public TFZKindHandler {
public:
    int connect(int slot, TFZAccessMode mode) override {
        const int result = FZOpenArchive(slot, mode);
        ArchiveSlot& a = unit().table[slot];
        a.addedSinceOpen = 0;
        a.info.pendingBytes.store(0);
        return result;
    }

    int pathChanged(int slot) override { return FZOpenArchive(slot, FZSlotMode(slot)); }

    int beginWrite(int slot) override { return FZOpenArchive(slot, twWriteAccess); }

    int fetch(int slot, TFZMemStream& stream) override {
        if (const int r = FZOpenArchive(slot, twReadAccess)) return r;
        ArchiveSlot& a = unit().table[slot];
        if (namesPackedWhole(slot)) {
            archive::TArcPackedArchive* packed = packedTar(slot);
            int result = 0;
            try {
                stream.reserve(packed->PackedContentSize());
                packed->ExtractPackedContent(stream);
            } catch (...) {
                result = codeOfException(std::current_exception());
            }
            stream.seek(0);
            return result;
        }
        if (!currentItem(slot)) return errFileNotFound;
        TArcArchive* packed = packedMember(slot);
        if (a.packedError) return a.packedError;
        if (packed) {
            int result = 0;
            try {
                const TArcArchiveItem* content = packed->ItemList().Items(0);
                stream.reserve(qint64(std::min<quint64>(content->GetUncompressedSize(), INT64_MAX)));
                packed->ExtractItemToStreamAt(0, stream);
            } catch (...) {
                result = codeOfException(std::current_exception());
            }
            stream.seek(0);
            return result;
        }
        const int data = dataMemberOf(slot, a.current);
        if (data < 0) return errFileNotFound;
        TArcArchiveItem* item = archiveOf(slot)->ItemList().Items(data);
        if (const auto* zip = dynamic_cast<const archive::TArcZipItem*>(item);
            zip && zip->CompressionMethod() == kMethodJpeg) {
            FZSetLastMessage(archive::ArcMessage(archive::EArcZipInvalidMethod::Code_));
            return errArchive;
        }
        a.info.lastError = 0;
        try {
            // Room for the whole member up front (the stream caps it): a
            // stream grown write by write copies the member many times.
            stream.reserve(qint64(std::min<quint64>(item->GetUncompressedSize(), INT64_MAX)));
            // By index: a name may match other members too (letter case).
            archiveOf(slot)->ExtractToStreamAt(data, stream);
        } catch (...) {
            a.info.lastError = codeOfException(std::current_exception());
        }
        const int result = a.info.lastError;
        a.info.lastError = 0;
        stream.seek(0);
        return result;
    }

    int store(int slot, TFZMemStream& stream) override;

    int release(int slot) override { return FZCloseArchive(slot); }

    int releaseDetached(int slot) override { return FZCloseArchive(slot); }

    bool leadsIntoArchive(const QString& path) override { return FZFindArchiveInPath(path, 0); }

    bool servesPath(int slot, const QString& path) override {
        QString own, wanted;
        FZArchivePathOfSlot(slot, own);
        FZArchiveFilePath(path, wanted);
        return !own.isEmpty() && own == wanted;
    }

    int fileInfo(int slot, TFZFileInfo& info) override {
        info = TFZFileInfo{};
        quint64 size = 0;
        FileTime time = 0;
        quint32 attributes = 0;
        if (namesPackedWhole(slot)) {
            if (!archiveFileFacts(slot, time, attributes)) return errFileNotFound;
            size = quint64(std::max<qint64>(packedTar(slot)->PackedContentSize(), 0));
        } else if (TArcArchive* packed = packedMember(slot); packed || unit().table[slot].packedError) {
            if (!packed) return unit().table[slot].packedError;
            // The content's facts, as the packed file outside an archive
            // gives them.
            const TArcArchiveItem* content = packed->ItemList().Items(0);
            size = content->GetUncompressedSize();
            time = fileTimeOfItem(*content);
            attributes = attributesOfItem(*content);
        } else {
            if (!currentItem(slot)) return errFileNotFound;
            qint64 bytes = 0;
            memberFacts(slot, unit().table[slot].current, bytes, time, attributes);
            size = quint64(bytes);
        }
        info.SizeHigh = quint32(size >> 32);
        info.SizeLow = quint32(size & 0xFFFFFFFFu);
        info.LastWriteTime = info.CreationTime = info.LastAccessTime = time;
        info.Attributes = attributes;
        if (const TArcArchiveItem* item = currentItem(slot); item && isDeviceMember(*item))
            info.Attributes |= FZAttrDevice;
        return 0;
    }

    int setFileTime(int slot, FileTime, FileTime, FileTime write) override {
        if (namesArchiveFile(slot)) return errAccessDenied;
        TArcArchiveItem* item = currentItem(slot);
        if (!item) return errFileNotFound;
        const qint64 seconds = qint64(write / 10000000) - 11644473600LL;
        // A zip member drops the exact times it held with it: readers
        // prefer them, and would find the old time.
        item->SetLastModTimeAsDateTime(archive::UnixTimeToLocal(seconds));
        archiveOf(slot)->IsDirty = true;
        return 0;
    }

    int getAttributes(int slot, quint32& attributes) override {
        if (namesPackedWhole(slot)) {
            FileTime time = 0;
            return archiveFileFacts(slot, time, attributes) ? 0 : errFileNotFound;
        }
        if (!currentItem(slot)) return errFileNotFound;
        qint64 size = 0;
        FileTime time = 0;
        memberFacts(slot, unit().table[slot].current, size, time, attributes);
        return 0;
    }

    int setAttributes(int slot, quint32 attributes) override {
        if (namesArchiveFile(slot)) return errAccessDenied;
        TArcArchiveItem* item = currentItem(slot);
        if (!item) return errFileNotFound;
        const bool readOnly = attributes & FZAttrReadOnly;
        const quint32 old = item->GetExternalFileAttributes();
        quint32 value = attributes;
        if (dynamic_cast<archive::TArcTarItem*>(item)) {
            // Tar keeps permission bits: read-only is the lack of write bits.
            value = readOnly ? (old & ~0222u) : (old | 0200u);
        } else if (old > 0x1FFFF) {
            // A member made on Unix keeps its mode in the high half.
            quint32 mode = old >> 16;
            mode = readOnly ? (mode & ~0222u) : (mode | 0200u);
            value = (mode << 16) | (attributes & 0xFF);
        }
        item->SetExternalFileAttributes(value);
        archiveOf(slot)->IsDirty = true;
        return 0;
    }

    int checkLocation(int slot) override {
        QString archiveFile, inner, local;
        int extIndex = -1, split = 0;
        if (!splitSlotPath(slot, archiveFile, inner, extIndex, split)) return errPathNotFound;
        if (!FZLocalPathOf(archiveFile, local)) return errShareNotFound;
        if (!config::LocalIsFile(local)) return errPathNotFound;
        const QString folder = inner.left(inner.lastIndexOf(QLatin1Char('/')) + 1);
        if (folder.isEmpty()) return 0;
        if (FZOpenArchive(slot, twGenAccess) != 0) return errPathNotFound;
        return FZFindArchiveItem(slot, folder) >= 0 ? 0 : errPathNotFound;
    }

    int exists(int slot) override {
        return currentItem(slot) || namesPackedWhole(slot) ? 0 : errFileNotFound;
    }

    int makeFolder(int slot) override;

    int rename(int slot, const QString& newPath) override {
        ArchiveSlot& a = unit().table[slot];
        // Not even a gzip file's one member: its name is the file's.
        if (a.info.innerPath.isEmpty()) return errAccessDenied;
        TArcArchiveItem* item = currentItem(slot);
        if (!item) return errFileNotFound;
        if (!FZFindArchiveInPath(newPath, 0)) return errInvalidPath;
        const QString inner = innerPathOf(newPath, FZArchiveSplitPosition());
        if (inner.isEmpty()) return errInvalidName;
        a.info.lastError = 0;
        a.forgetNames();
        try {
            archiveOf(slot)->Move(item, inner);
        } catch (...) {
            a.info.lastError = codeOfException(std::current_exception());
        }
        const int result = a.info.lastError;
        a.info.lastError = 0;
        return result;
    }

    int deleteFile(int slot) override { return deleteCurrent(slot); }
    int removeFolder(int slot) override {
        // A folder reached through a link is the link's target: removing
        // it would take what the link leads to, which the disk's folders
        // keep too (a link to a folder is never removed as one).
        const ArchiveSlot& a = unit().table[slot];
        if (TArcArchive* archive = archiveOf(slot); archive && !a.info.innerPath.isEmpty()) {
            QString folder = a.info.innerPath;
            if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
            QString stored;
            if (!storedFolder(indexedNames(slot, *archive), folder, stored) && linkedStoredFolder(slot, folder, stored))
                return errAccessDenied;
        }
        return deleteCurrent(slot);
    }

    int listFolder(int slot, TFZDDir& listing) override { return FZListArchiveFolder(slot, listing); }

private:
    int deleteCurrent(int slot) {
        ArchiveSlot& a = unit().table[slot];
        // The archive file itself is deleted as the file it is, never by
        // emptying it, not even of a gzip file's one member.
        if (a.info.innerPath.isEmpty()) return errAccessDenied;
        if (!currentItem(slot)) return errFileNotFound;
        a.info.lastError = 0;
        a.forgetNames();
        try {
            a.kit->DeleteAt(a.current);
        } catch (...) {
            a.info.lastError = codeOfException(std::current_exception());
        }
        const int failed = a.info.lastError;
        a.info.lastError = 0;
        // The reason the archive gave (one that cannot be written, say).
        if (failed) return failed;
        a.current = -1;
        return 0;
    }
};

int TFZArchiveHandler::store(int slot, TFZMemStream& stream) {
    if (!isArchiveSlot(slot)) return errInvalidHandle;
    ArchiveUnit& u = unit();
    ArchiveSlot& a = u.table[slot];
    TZipInfo& info = a.info;
    u.deferSave.store(info.deferSave);
    if (info.deferSave) {
        ++a.addedSinceOpen;
        const bool lowMemory =
            a.addedSinceOpen % kBatchCheckEvery == 0 && memoryLoad() > kBatchMemoryLoad;
        if (lowMemory || info.pendingBytes.load() > u.saveThreshold.load()) {
            u.deferSave.store(false);
            u.writeState.store(4);
            int result = 0;
            info.lastError = 0;
            a.forgetNames();
            try {
                a.kit->Save();
                result = info.lastError;
            } catch (...) {
                result = FZAbortRequested() ? errUserAborted
                                            : codeOfException(std::current_exception());
            }
            info.lastError = 0;
            info.pendingBytes.store(0);
            u.deferSave.store(true);
            info.deferSave = true;
            if (result) return result;
        }
    }
    // A member written while the user stopped is not stored, and saying so
    // keeps the caller from counting it as copied.
    if (FZAbortRequested()) return errUserAborted;

    // The member the path names, however the archive spells its name
    // ("./name"), is replaced under that name: never a second of it, nor
    // another member a name matches alike (another letter case, an earlier
    // copy of a name stored twice). A link member would keep its kind and
    // make the data a link's target: it goes, and a regular member takes its
    // name, as a copy onto a local link leaves a file.
    QString name = info.innerPath;
    TArcArchive* archive = a.kit->Archive();
    TArcArchiveItem* replaced = nullptr;
    TArcArchiveItem* replacedLink = nullptr;
    archive::TArchiveItemAction linkAction = archive::iaNone;
    // A gzip or bzip2 file written through its own name (its content, as
    // it was read) replaces that content: added as a second member, it
    // would follow the old one, and every reader would give both.
    int replaceIndex = info.innerPath.isEmpty() && a.current >= 0
                           ? a.current
                           : FZFindArchiveItem(slot, info.innerPath);
    if (replaceIndex >= 0 && archive) {
        TArcArchiveItem* old = archive->ItemList().Items(replaceIndex);
        name = old->GetFileName();
        if (isLinkMember(*old) || isHardLinkMember(*old)) {
            replacedLink = old;
            linkAction = old->Action;
            old->Action = archive::iaDelete;
            a.forgetNames();
            replaceIndex = -1;
        } else {
            replaced = old;
        }
    }
    // A failure leaves the link where it was, unless a save that went on
    // without the new member took it (as it takes any member it replaced).
    const auto keepLink = [&] {
        if (!replacedLink || !archive || archive->ItemList().IndexOf(replacedLink) < 0) return;
        replacedLink->Action = linkAction;
        a.forgetNames();
    };

    info.pendingBytes += stream.size();
    info.lastError = 0;
    const int countBefore = a.kit->GetCount();
    try {
        a.kit->SetStoreOptions(a.kit->StoreOptions() | archive::soFreshen);
        auto owned = std::make_shared<TFZMemStream>(std::move(stream));
        if (info.deferSave) {
            u.writeState.store(2);
            a.kit->StoreStream(name, replaceIndex, std::move(owned));
        } else {
            // Added at once: the archive is written before this returns.
            const int found = u.writeState.exchange(4);
            struct End {
                int found;
                ~End() { endArchiveWork(found); }
            } end{found};
            a.kit->StoreStream(name, replaceIndex, std::move(owned));
        }
    } catch (...) {
        info.lastError = 0;
        keepLink();
        return codeOfException(std::current_exception());
    }
    const int failed = info.lastError;
    info.lastError = 0;
    if (failed) {
        keepLink();
        return failed;
    }
    if (!info.deferSave) info.pendingBytes.store(0);

    archive = a.kit->Archive();
    // The member replaced, or the new one, which a save keeps at the end.
    int index = -1;
    if (archive) index = replaced ? archive->ItemList().IndexOf(replaced) : archive->GetCount() - 1;
    if (index >= 0 && archive->ItemList().Items(index)->GetFileName() != name) index = -1;
    // A member added at the end joins the name index instead of having
    // the whole index rebuilt for the next lookup.
    if (index >= 0 && index == countBefore && a.index.namesCount == countBefore &&
        archive->GetCount() == countBefore + 1) {
        indexMember(a, memberPath(name), index);
        a.index.namesCount = countBefore + 1;
        if (a.index.listedCount == countBefore) {
            indexListedMember(a.index, *archive->ItemList().Items(index), index);
            a.index.listedCount = countBefore + 1;
        }
    } else {
        // A save may have put the replaced member elsewhere in the list.
        a.index.listed.clear();
        a.index.listedCount = -1;
    }
    if (index < 0) index = FZFindArchiveItem(slot, info.innerPath);
    if (index < 0) return errDiskWrite;
    a.current = index;
    return 0;
}

namespace {

// A tar keeps Unix permission bits where a zip keeps DOS attributes: a
// folder the archive makes can be entered by whoever extracts it, as tar
// makes one, and belongs to whom the archive's members belong.
void makeTarFolder(const TArcArchive& archive, archive::TArcTarItem& folder) {
    constexpr uint32_t kFolderMode = 0755;
    folder.SetExternalFileAttributes(kFolderMode);
    folder.SetLinkFlag('5');
    for (int i = 0; i < archive.GetCount(); ++i) {
        const auto* member = dynamic_cast<const archive::TArcTarItem*>(archive.ItemList().Items(i));
        if (!member || member->Rec.ItemType != 0) continue;
        folder.SetUserID(member->Rec.UserID);
        folder.SetGroupID(member->Rec.GroupID);
        // The names have their fields only behind the ustar magic.
        if (folder.Rec.Format == archive::tfGnu || folder.Rec.Format == archive::tfUstar) {
            folder.SetUserName(member->Rec.UserName);
            folder.SetGroupName(member->Rec.GroupName);
        }
        break;
    }
}

}  // namespace

int TFZArchiveHandler::makeFolder(int slot) {
    QString archiveFile, inner;
    int extIndex = -1, split = 0;
    if (!splitSlotPath(slot, archiveFile, inner, extIndex, split)) return errPathNotFound;
    // Java archives are left as their build made them.
    if (FZLowerAscii(archiveFile).endsWith(QLatin1String(".jar"))) return 0;
    TArcArchive* archive = archiveOf(slot);
    if (!archive) return errPathNotFound;
    for (qsizetype at = inner.indexOf(QLatin1Char('/')); at >= 0;
         at = inner.indexOf(QLatin1Char('/'), at + 1)) {
        const QString folder = inner.left(at + 1);
        if (at == 0 || FZFindArchiveItem(slot, folder) >= 0) continue;
        // A member of the folder's name that is no folder (a file, a link)
        // stands in the way, as a file does on a disk: a folder beside it
        // would make an archive no tool extracts.
        if (const int same = FZFindArchiveItem(slot, inner.left(at)); same >= 0) {
            if (archive->ItemList().Items(same)->GetIsDirectory()) continue;
            return errAlreadyExists;
        }
        try {
            std::unique_ptr<TArcArchiveItem> item = archive->CreateItem(folder);
            if (!item) return errPathNotFound;
            if (auto* tar = dynamic_cast<archive::TArcTarItem*>(item.get()))
                makeTarFolder(*archive, *tar);
            else
                item->SetExternalFileAttributes(FZAttrDirectory);
            item->SetLastModTimeAsDateTime(
                archive::UnixTimeToLocal(QDateTime::currentSecsSinceEpoch()));
            // Added from an empty stream: a folder has no file on disk.
            item->SourceStream = std::make_shared<archive::MemoryStream>();
            item->Action = archive::iaStreamAdd;
            archive->ItemList().Add(std::move(item));
            archive->IsDirty = true;
        } catch (...) {
            return errPathNotFound;
        }
    }
    return 0;
}

TFZArchiveHandler& archiveHandler() {
    static TFZArchiveHandler handler;
    return handler;
}

// The first entry of a listing is ".." for any folder but the root.
TFZItem folderEntry(const QString& name) {
    TFZItem entry;
    entry.Name = name;
    entry.Attr = FZAttrDirectory;
    entry.Time = FileTimeNone;
    return entry;
}

}  // namespace

std::atomic<bool>& DeferArchiveSave() {
    return unit().deferSave;
}

std::atomic<int>& ArchiveWriteState() {
    return unit().writeState;
}

TFZKindHandler& FZArchiveHandler() {
    return archiveHandler();
}

// The slots serve archive paths from the program's start on. No program
// names this variable, so the access library's link option does, or the
// linker would leave this file out of a program that calls none of its
// functions by name (access/CMakeLists.txt).
extern "C" const bool tandex_archive_handler_installed = [] {
    FZSetKindHandler(akArchive, &archiveHandler());
    return true;
}();

namespace {

// A local archive of up to this many members frees its kit at once; a
// larger one's many items are freed on a thread while the window stays
// alive.
constexpr int kFreeHereItems = 1000;

bool sameSourceState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Only a gzip or bzip2 file costs a pass over all its data to load, and
// only one the slot loaded whole and left as it was is worth keeping.
bool parkable(const ArchiveSlot& a) {
    const TArcArchive* archive = a.kit ? a.kit->Archive() : nullptr;
    return archive && !a.source && a.sourceKnown && !a.kitPath.isEmpty() && a.createdFile.isEmpty() &&
           archive->Status != archive::StatusInvalid && !archive->IsDirty && !archive->IsNewArchive() &&
           dynamic_cast<const archive::TArcPackedArchive*>(archive);
}

void parkKit(ArchiveSlot& a) {
    std::vector<ParkedKit> evicted;
    {
        std::lock_guard lock(unit().parkedMutex);
        auto& parked = unit().parked;
        for (auto it = parked.begin(); it != parked.end();) {
            if (it->sourceName == a.sourceName) {
                evicted.push_back(std::move(*it));
                it = parked.erase(it);
            } else {
                ++it;
            }
        }
        parked.push_back({std::move(a.kit), a.sourceName, a.sourceStat, std::move(a.index)});
        while (parked.size() > kMaxParkedKits) {
            evicted.push_back(std::move(parked.front()));
            parked.erase(parked.begin());
        }
    }
    // Freed outside the lock: a large archive's items take a while.
}

// The kit a slot closed on the local file, when the file's stat made for
// this open shows it as it was at that kit's load; a kit of the file in
// another state is dropped.
ParkedKit takeParkedKit(const QByteArray& name, const struct stat& now) {
    ParkedKit found;
    {
        std::lock_guard lock(unit().parkedMutex);
        auto& parked = unit().parked;
        for (auto it = parked.begin(); it != parked.end(); ++it) {
            if (it->sourceName != name) continue;
            found = std::move(*it);
            parked.erase(it);
            break;
        }
    }
    if (found.kit && !sameSourceState(found.sourceStat, now)) return {};
    return found;
}

// Saves what the slot changed in its archive (the deferral is the caller's
// to lift), frees the kit and forgets the archive file; the save's failure
// is the result.
int finishKit(ArchiveSlot& a) {
    int result = 0;
    if (parkable(a)) parkKit(a);
    if (a.kit) {
        TArcArchive* archive = a.kit->Archive();
        if (archive && !a.source && (archive->IsDirty || archive->IsNewArchive())) {
            // Saved, the data it buffered is no longer pending.
            unit().writeState.store(1);
            result = TZIPClose(a, 1).run();
            endArchiveWork(0);
        }
        const bool empty = !archive || archive->GetCount() == 0;
        if (!a.source && (!archive || archive->GetCount() <= kFreeHereItems)) {
            // A small local archive's kit is freed in a moment: no thread,
            // and no events served meanwhile (the program's own pictures
            // close so while the window is built).
            a.kit.reset();
            a.info.lastError = 0;
        } else {
            TZIPClose(a, 2).run();
        }
        // An archive this slot created and never put a member in is not
        // left behind as an empty file.
        if (empty && !a.createdFile.isEmpty())
            ::unlink(config::LocalNameFromText(a.createdFile).constData());
    }
    a.createdFile.clear();
    // The name index and a packed member's own kit are the kit's archive's.
    a.forgetNames();
    a.kit.reset();
    a.kitPath.clear();
    a.info.lastItem = nullptr;
    a.info.pendingBytes.store(0);
    return result;
}

}  // namespace

int FZOpenArchive(int slot, TFZAccessMode mode) {
    if (const int r = FZCheckSlot(slot)) return r;
    ArchiveSlot& a = unit().table[slot];
    QString archiveFile, inner;
    int extIndex = -1, split = 0;
    if (!splitSlotPath(slot, archiveFile, inner, extIndex, split)) return errPathNotFound;
    if (a.kit && !a.source && !a.kitPath.isEmpty() && a.kitPath != archiveFile) {
        // Moved to another archive file: what the slot changed in its own is
        // saved first, also while a copy run defers its saves, and a save
        // that fails is what this move ends in.
        const bool defer = unit().deferSave.exchange(false);
        const auto progress = std::move(a.info.progressHook);
        const int saved = finishKit(a);
        a.info.progressHook = progress;
        unit().deferSave.store(defer);
        if (saved) return saved;
    }
    if (!a.kit) {
        a.info.extIndex = extIndex;
        a.info.split = split;
        a.info.lastError = 0;
        a.info.deferSave = unit().deferSave.load();
        a.kit = makeKit(slot);
        a.kitPath.clear();
    }
    a.info.split = split;
    if (mode == twWriteAccess && FZArchiveOptions().encryptNew && a.kit->Password().isEmpty())
        a.kit->SetPassword(encryptionPassword());

    a.info.innerPath = inner;
    a.current = inner.isEmpty() ? 0 : -1;
    if (a.kitPath != archiveFile && !a.source) {
        QString local;
        if (!FZLocalPathOf(archiveFile, local)) return errShareNotFound;
        const bool isFile = config::LocalIsFile(local), exists = config::LocalExists(local);
        if (!isFile && (exists || (mode != twGenWrAccess && mode != twWriteAccess)))
            return errFileNotFound;
        const int found = unit().writeState.exchange(1);
        a.sourceName = config::LocalNameFromText(local);
        a.sourceKnown = isFile && ::stat(a.sourceName.constData(), &a.sourceStat) == 0;
        try {
            a.forgetNames();
            ParkedKit parked;
            if (a.sourceKnown && (mode == twGenAccess || mode == twReadAccess))
                parked = takeParkedKit(a.sourceName, a.sourceStat);
            if (parked.kit) {
                a.kit = std::move(parked.kit);
                a.index = std::move(parked.index);
                configureKit(slot, *a.kit);
            } else {
                a.kit->SetFileName(local);
            }
        } catch (...) {
            a.kitPath.clear();
            a.sourceKnown = false;
            endArchiveWork(found);
            return codeOfException(std::current_exception());
        }
        endArchiveWork(found);
        if (const int unnamed = unnamedMember(a.kit->Archive()); unnamed >= 0) {
            // Listed under no name, the member would be left out unseen.
            // The archive is loaded again by the next open, which says so
            // again.
            const TArcArchiveItem* item = a.kit->Archive()->ItemList().Items(unnamed);
            FZSetLastMessage(QStringLiteral("the member \"") + item->GetFileName() +
                                 QStringLiteral("\" names no file to list it under"),
                             formatOf(*a.kit->Archive()));
            return errArchive;
        }
        a.kitPath = archiveFile;
        a.createdFile = exists ? QString() : local;
    }
    TArcArchive* archive = a.kit->Archive();
    if (inner.isEmpty() && packedTar(slot)) {
        // The packed tar itself, as gzip -d gives it; its members are named
        // by the paths that go on past it. Only a member can be written.
        a.current = kPackedWhole;
        const QString named = archiveFile + QLatin1Char('/');
        if (FZSlotPath(slot) != named) FZSetSlotPathOnly(slot, named);
        return mode == twWriteAccess ? errAccessDenied : 0;
    }
    // Written under the file's own name, an archive of members would get
    // one without a name: only a gzip or bzip2 file's content is written so.
    if (mode == twWriteAccess && namesArchiveFile(slot)) return errAccessDenied;
    const int count = archive ? archive->GetCount() : 0;
    if (mode == twReadAccess && count == 0) return errNotArchive;
    if (a.current == -1) {
        a.current = FZFindArchiveItem(slot, inner);
    } else if (mode == twReadAccess && !archive->ItemList().Items(0)->GetIsDirectory()) {
        // The archive file itself read as a file gives its first member, as
        // a gzip file gives its content.
        inner = memberPath(archive->ItemList().Items(0)->GetFileName());
        a.info.innerPath = inner;
    }
    if (a.current >= count) a.current = -1;
    if (mode == twReadAccess && a.current < 0)
        return inner.endsWith(QLatin1Char('/')) ? errPathNotFound : errFileNotFound;
    const QString named = archiveFile + QLatin1Char('/') + inner;
    if (FZSlotPath(slot) != named) FZSetSlotPathOnly(slot, named);
    if (mode == twWriteAccess && a.current >= 0 &&
        (attributesOfItem(*archive->ItemList().Items(a.current)) & FZAttrReadOnly))
        return errAccessDenied;
    if (mode == twWriteAccess) {
        // A file goes neither onto a folder nor below a member that is no
        // folder: the archive would hold the name twice, as two kinds.
        const bool folder = a.current >= 0 ? archive->ItemList().Items(a.current)->GetIsDirectory()
                                           : FZFindArchiveItem(slot, inner + QLatin1Char('/')) >= 0;
        if (folder) return errAccessDenied;
        for (qsizetype at = inner.indexOf(QLatin1Char('/')); at > 0;
             at = inner.indexOf(QLatin1Char('/'), at + 1)) {
            const int above = FZFindArchiveItem(slot, inner.left(at));
            if (above >= 0 && !archive->ItemList().Items(above)->GetIsDirectory())
                return errPathNotFound;
        }
    }
    // A packed member read as its content would be stored as that content,
    // no longer packed: only its bytes may be written, by a slot that reads
    // them.
    if (mode == twWriteAccess && packedMember(slot)) return errAccessDenied;
    return 0;
}

int FZFindArchiveItem(int slot, const QString& innerPath) {
    TArcArchive* archive = archiveOf(slot);
    if (!archive) return -1;
    const ArchiveSlot& a = indexedNames(slot, *archive);
    const QString exact = memberPath(innerPath);
    const qsizetype cut = exact.lastIndexOf(QLatin1Char('/')) + 1;
    if (cut < exact.size()) {
        // A name that ignores case still leads to its own member when one
        // has it exactly: "README" and "readme" of one tar are two files.
        if (const auto found = a.index.names.find(exact); found != a.index.names.end())
            return found->second;
    }
    QString folder;
    if (!linkedStoredFolder(slot, exact.left(cut), folder)) return -1;
    // A folder is found through its first member.
    if (cut == exact.size()) return a.index.folders.value(folder, -1);
    if (const auto found = a.index.names.find(folder + exact.mid(cut));
        found != a.index.names.end())
        return found->second;
    if (!a.index.namesIgnoreCase) return -1;
    return a.index.alikeNames.value(folder + FZLowerAscii(exact.mid(cut)), -1);
}

int FZListArchiveFolder(int slot, TFZDDir& listing) {
    listing.Count = 0;
    listing.Items.clear();
    TArcArchive* archive = archiveOf(slot);
    const ArchiveSlot& a = unit().table[std::clamp(slot, 0, FZSlotCount - 1)];
    const bool whole = a.current == kPackedWhole;
    if (!archive || (a.current < 0 && !whole) || archive->GetCount() == 0) return errPathNotFound;
    QString folder = whole ? QString() : a.info.innerPath;
    const TArcArchiveItem* cur = whole ? nullptr : archive->ItemList().Items(a.current);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !cur->GetIsDirectory())
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')) + 1);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // One folder as the archive stores it, found as a path to a member is:
    // never two whose names differ in case, merged into one. A link to a
    // folder lists as that folder, except one back to a folder on the path
    // walked to this one (as the folders on the path are, through links
    // too): that one is the link itself, or the walk would go round for
    // ever.
    indexedNames(slot, *archive);
    std::unordered_set<QString> onPath{QString()};
    for (qsizetype at = folder.indexOf(QLatin1Char('/')); at >= 0; at = folder.indexOf(QLatin1Char('/'), at + 1))
        if (QString stored; linkedStoredFolder(slot, folder.left(at + 1), stored)) onPath.insert(stored);
    if (QString stored; linkedStoredFolder(slot, folder, stored)) folder = stored;
    if (!folder.isEmpty()) listing.Items.push_back(folderEntry(QStringLiteral("..")));
    const TMemberIndex& index = indexedListing(unit().table[slot], *archive);
    const auto found = index.listed.find(folder);
    if (found != index.listed.end()) {
        // A copy: looking names up below may find the index stale and
        // rebuild it.
        const std::vector<int> entries = found->second;
        listingVisits.fetch_add(qint64(entries.size()), std::memory_order_relaxed);
        listing.Items.reserve(listing.Items.size() + entries.size());
        // A link to a folder lists as a folder, never beside one of its name.
        std::unordered_set<QString> folders;
        for (const int at : entries) {
            const int i = at < 0 ? -at - 1 : at;
            const TArcArchiveItem* item = archive->ItemList().Items(i);
            if (item->Action == archive::iaDelete) continue;
            const QString original = memberPath(item->GetFileName());
            const QString rest = original.mid(folder.size());
            if (at < 0) {
                // A subfolder, named by the first member under it; a listed
                // name never leads out of the folder or names it again.
                const QString name = rest.left(rest.indexOf(QLatin1Char('/')));
                if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                    continue;
                if (!folders.insert(name).second) continue;
                listing.Items.push_back(folderEntry(name));
                continue;
            }
            if (rest.isEmpty() || rest == QLatin1String(".") || rest == QLatin1String(".."))
                continue;
            // Listed once, as the member its name leads to.
            if (FZFindArchiveItem(slot, original) != i) continue;
            if (QString linked; linkedFolderOf(slot, i, linked) && !onPath.contains(linked)) {
                // A link still, which a delete removes without its target.
                if (!folders.contains(rest)) {
                    folders.insert(rest);
                    listing.Items.push_back(folderEntry(rest));
                    listing.Items.back().Link = true;
                }
                continue;
            }
            TFZItem entry;
            entry.Name = rest;
            quint32 attributes = 0;
            if (memberFacts(slot, i, entry.Size, entry.Time, attributes)) entry.FileType = kLinkType;
            entry.PackedSize = qint64(item->GetCompressedSize());
            entry.Attr = attributes & ~FZAttrDirectory;
            entry.Link = isLinkMember(*item);
            listing.Items.push_back(entry);
        }
    }
    listing.Count = int(listing.Items.size());
    return 0;
}

qint64 FZArchiveListingVisits() {
    return listingVisits.load(std::memory_order_relaxed);
}

int FZGetArchiveFolderTime(int slot, const QString& folder, FileTime& time, qint64& attributes) {
    time = 0;
    attributes = -1;
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const int r = FZSetPath(slot, path);
    const TArcArchiveItem* item = r ? nullptr : currentItem(slot);
    if (!item) return r ? r : errPathNotFound;
    attributes = attributesOfItem(*item);
    const FileTime stamp = fileTimeOfItem(*item);
    time = stamp == FZUnreadableTime ? FileTimeNone : stamp;
    return 0;
}

int FZOpenArchiveStream(std::unique_ptr<archive::Stream> stream, bool extractFirst, int& slot) {
    if (const int r = FZTakeArchiveSlot(QStringLiteral("stream.zip/"), slot)) return r;
    ArchiveSlot& a = unit().table[slot];
    a.kit = std::make_unique<TArcZipKit>();
    a.kit->OnProcessItemFailure = [s = slot](archive::TArcBaseBrowser&, TArcArchiveItem* item,
                                             archive::TArcProcessType type,
                                             archive::TArcErrorClass errorClass, int32_t code) {
        onItemFailure(s, item, type, errorClass, code);
    };
    a.source = std::move(stream);
    a.info.lastError = 0;
    a.info.pendingBytes.store(0);
    a.info.deferSave = false;
    a.current = 0;
    TFZMemStream* target = FZSlotStream(slot);
    int result = 0;
    try {
        a.kit->OpenStream(a.source.get());
        if (extractFirst) {
            TArcArchive* archive = a.kit->Archive();
            if (!archive || archive->GetCount() == 0) {
                result = errNotArchive;
            } else {
                archive->ExtractToStreamAt(0, *target);
                result = a.info.lastError;
                a.info.lastError = 0;
            }
        }
    } catch (...) {
        result = codeOfException(std::current_exception());
    }
    if (target) target->seek(0);
    if (result) FZSlotDropStream(slot);
    return result;
}

int FZCloseArchive(int slot) {
    if (slot < 0 || slot >= FZSlotCount) return errInvalidHandle;
    ArchiveUnit& u = unit();
    ArchiveSlot& a = u.table[slot];
    u.deferSave.store(false);
    const int result = finishKit(a);
    a.readsAsFile = false;
    a.source.reset();
    a.current = -1;
    a.info.progressHook = nullptr;
    return result;
}

void FZDropParkedArchives() {
    std::vector<ParkedKit> dropped;
    {
        std::lock_guard lock(unit().parkedMutex);
        dropped.swap(unit().parked);
    }
}

bool FZPathReadsMember(const QString& path) {
    if (!FZFindArchiveInPath(path, 0)) return false;
    const qsizetype split = FZArchiveSplitPosition();
    if (!innerPathOf(path, split).isEmpty()) return true;
    QString local;
    if (!FZLocalPathOf(path.left(split), local)) return false;
    // An empty file holds no packed stream: it reads as the empty file it is.
    struct stat st {};
    if (config::LocalStat(local, st) && S_ISREG(st.st_mode) && st.st_size == 0) return false;
    archive::TArchiveType type = archive::ArcUnknown;
    try {
        type = archive::DetectArchiveTypeByName(local);
    } catch (...) {
        // A file that cannot be read is no archive to look into.
        return false;
    }
    switch (type) {
        case archive::ArcGzip:
        case archive::ArcGzippedTar:
        case archive::ArcBzip2:
        case archive::ArcBzippedTar:
            return true;
        default:
            return false;
    }
}

int FZOpenAsFile(const QString& path, TFZAccessMode mode, int& slot) {
    const bool general = mode != twReadAccess && mode != twWriteAccess;
    if (const int r = FZOpen(path, general ? mode : twGenAccess, FZPathReadsMember(path), slot)) return r;
    // Before the first read: the member must be read as what it is.
    if (isArchiveSlot(slot)) unit().table[slot].readsAsFile = true;
    if (general) return 0;
    const int r = FZOpenFile(slot, mode);
    if (r) {
        FZClose(slot);
        slot = FZNoSlot;
    }
    return r;
}

bool FZArchiveMemberIsSparse(int slot) {
    const TArcArchiveItem* item = isArchiveSlot(slot) ? currentItem(slot) : nullptr;
    // A packed member read as its content is not what its map describes.
    if (item && unit().table[slot].packedKit && unit().table[slot].packedOf == item) return false;
    const auto* tar = dynamic_cast<const archive::TArcTarItem*>(item);
    if (tar && tar->Rec.LinkFlag == '1') {
        // A hard link holds the data of the member it names.
        const auto* archive = dynamic_cast<const archive::TArcTarArchive*>(archiveOf(slot));
        const int source = archive ? archive->HardLinkSource(unit().table[slot].current) : -1;
        tar = source >= 0 ? archive->TarItem(source) : nullptr;
    }
    return tar && tar->Sparse;
}

bool FZArchiveSource(int slot, struct stat& loaded, QByteArray& localName) {
    if (!isArchiveSlot(slot)) return false;
    const ArchiveSlot& a = unit().table[slot];
    if (!a.kit || a.source || a.kitPath.isEmpty() || !a.sourceKnown) return false;
    loaded = a.sourceStat;
    localName = a.sourceName;
    return true;
}

void FZArchivePathOfSlot(int slot, QString& path) {
    path.clear();
    if (FZCheckSlot(slot) == 0) FZArchiveFilePath(FZSlotPath(slot), path);
}

void FZSetArchiveProgress(int slot, std::function<void(qint64)> hook) {
    if (slot >= 0 && slot < FZSlotCount) unit().table[slot].info.progressHook = std::move(hook);
}

qint64 FZArchivePendingBytes(int slot) {
    if (slot < 0 || slot >= FZSlotCount) return 0;
    return unit().table[slot].info.pendingBytes.load();
}

void FZSetMemoryLoadSource(std::function<int()> source) {
    std::lock_guard lock(unit().testMutex);
    unit().memoryLoad = std::move(source);
}

void FZSetArchiveSaveThreshold(qint64 bytes) {
    unit().saveThreshold.store(bytes > 0 ? bytes : kBatchSaveBytes);
}

}  // namespace tandex::access
