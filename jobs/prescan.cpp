#include "jobs/prescan.h"

#include "access/abort_wake.h"
#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/archive_slots.h"
#include "access/cloud_files.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/os_errors.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "config/thread_heap.h"
#include "jobs/local_listing.h"
#include "jobs/run_context.h"

#include <optional>

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tandex::jobs {

using namespace tandex::access;

void TPreScanState::ResetCounters() {
    PreScanFiles.store(0);
    PreScanFolders.store(0);
    PreScanBytes.store(0);
}

TWalkCounts TPreScanState::Counts() const {
    TWalkCounts c;
    c.Kind = PreScanKind.load();
    c.Files = PreScanFiles.load();
    c.Folders = PreScanFolders.load();
    c.Depth = PreScanDepth.load();
    c.MaxDepth = PreScanMaxDepth.load();
    c.Bytes = PreScanBytes.load();
    c.Ticks = PreScanTicks.load();
    return c;
}

void TPreScanState::SetCounts(const TWalkCounts& c) {
    PreScanKind.store(c.Kind);
    PreScanFiles.store(c.Files);
    PreScanFolders.store(c.Folders);
    PreScanDepth.store(c.Depth);
    PreScanMaxDepth.store(c.MaxDepth);
    PreScanBytes.store(c.Bytes);
    PreScanTicks.store(c.Ticks);
}

void TPreScanState::Notify(bool ended) {
    const quint64 news = news_.fetch_add(1) + 1;
    if (ended) {
        const std::lock_guard lock(wakerMutex_);
        // The waker only hurries what the notice below brings anyway: its
        // failure (no memory for the event it posts) must not keep that
        // notice from the waiters.
        try {
            if (endWaker_) endWaker_();
        } catch (...) {
        }
    }
    // A waiter says how much news it wants before it waits (sequentially
    // consistent, as the count): news short of it wakes nobody.
    if (!ended && news < wanted_.load()) return;
    newsWait_.Notify();
}

void TPreScanState::Pause() {
    pauses_.fetch_add(1);
    newsWait_.Notify();
}

void TPreScanState::SetEndWaker(std::function<void()> waker) {
    const std::lock_guard lock(wakerMutex_);
    endWaker_ = std::move(waker);
}

void WaitForWalk(const std::function<bool()>& ready) { WaitForWalk(ProgramRunContext(), ready); }

void WaitForWalk(TRunContext& context, const std::function<bool()>& ready) {
    TPreScanState& ps = context.Walk();
    const std::atomic<bool>& running = context.Compare().PreScanRunning;
    for (;;) {
        const quint64 seen = ps.News();
        if (!running.load() || ready()) return;
        context.TurnEvents();
        ps.WaitForNews(seen, running, 32);
    }
}

void TPreScanState::WaitForNews(quint64 seen, const std::atomic<bool>& running, int batch) {
    wanted_.store(seen + quint64(std::max(batch, 1)));
    const quint64 pauses = pauses_.load();
    newsWait_.Wait(
        [&] { return news_.load() >= wanted_.load() || pauses_.load() != pauses || !running.load(); });
}

namespace {

struct FolderId {
    dev_t dev;
    ino_t ino;
};

struct LocalEntry {
    std::string raw;  // the name as the file system has it, for openat
    QString name;
    struct stat st;
};

bool isDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// Reads the whole listing of the open folder fd; 0 or the errno of a
// failed read. Read with getdents64 into a buffer kept from folder to
// folder: a DIR stream would stat the folder and set its flags once more.
int readListing(int fd, std::vector<char>& buffer, std::vector<LocalEntry>& entries) {
    if (buffer.empty()) buffer.resize(32768);
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        // A folder removed while it is read ends as an empty one.
        if (n < 0) return errno == ENOENT ? 0 : errno;
        if (n == 0) return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
            at += d->d_reclen;
            if (d->d_ino == 0 || isDotOrDotDot(d->d_name)) continue;
            LocalEntry entry;
            // Links are looked through; a link whose target is missing counts
            // as itself. An entry gone since it was listed is passed over.
            if (::fstatat(fd, d->d_name, &entry.st, 0) != 0 &&
                ::fstatat(fd, d->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entry.raw = d->d_name;
            entry.name = config::LocalNameToText(d->d_name);
            entries.push_back(std::move(entry));
        }
    }
}

// A name from a server or an archive that would name this folder again or
// reach outside it.
bool unsafeRemoteName(const QString& name) {
    return name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1Char('/'));
}

FileTime mtimeOf(const struct stat& st) {
    return FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// How a root is walked; root is normalised.
int kindOfRoot(TFZLocation location, const QString& root) {
    if (location == locFtp) return pkFtp;
    if (location == locCloud) return pkCloud;
    return FZFindArchiveInPath(root, 0) ? pkArchive : pkLocal;
}

}  // namespace

// One walk's working state; lives on the pre-scan thread only.
struct TPreScanFolder::Walk {
    Walk(TPreScanFolder& owner, const TFolderFilter& f, engine::TScanList& l) : o(owner), filter(f), list(l) {}

    TPreScanFolder& o;
    const TFolderFilter& filter;
    engine::TScanList& list;
    // The owner's: they follow a hand-over to the program's state.
    TPreScanState*& ps = o.state_;
    TFolderCompareState*& fc = o.compare_;
    int kind = pkLocal;
    bool ended = false;
    QString label;
    std::vector<FolderId> onPath;      // local folders being walked
    std::deque<std::vector<LocalEntry>> listings;  // by level
    std::vector<char> dirBuffer;       // the listing being read
    std::vector<QString> identities;   // remote folders being walked, where known

    // Tested after every entry: a stop request, a closed window and the
    // item limit end every level of the walk at once.
    bool keepGoing() {
        if (o.handOverWanted_.load(std::memory_order_relaxed)) {
            const std::lock_guard lock(o.handOverMutex_);
            if (o.ownState_ && o.state_ == o.ownState_.get()) o.moveToProgramState();
            o.handedOver_.notify_all();
        }
        if (ended) return false;
        if (fc->RunState.load() == rsIdle || fc->PreScanStop.load()) {
            ended = true;
        } else if (qint64(ps->PreScanFolders.load()) + ps->PreScanFiles.load() > o.ItemLimit) {
            // The list then lacks the rest of the tree; the run must not
            // present it as a whole comparison.
            ended = true;
            fc->PreScanReport.MarkCut();
        }
        return !ended;
    }

    void throttle() {
        if (!ps->PreScanThrottle.load()) return;
        ps->Pause();
        if (o.Sleep) {
            o.Sleep(100);
            return;
        }
        // The pace the sliding panel asks for, a deadline of the walk's
        // own; the throttle turned off or a stop request end it at once.
        WalkSwitches().WaitFor(std::chrono::milliseconds(100), [&] {
            return !ps->PreScanThrottle.load() || fc->PreScanStop.load() || fc->RunState.load() == rsIdle;
        });
    }

    // notify: false for a folder item whose first file follows at once,
    // which tells its news together with it.
    void addFolderItem(const QString& path, bool notify = true) {
        if (o.pairList_)
            engine::AddScanFolderItem(qint32(path.size() + 1), label,
                                      o.OtherRoot + path.mid(o.RootPos - 1), list, path);
        else
            engine::AddScanFolderItem(o.RootPos, QString(), o.OtherRoot, list, path);
        if (notify) ps->Notify();
    }

    // A file that passed the attribute rule and the masks. False when the
    // size or time limits reject it.
    bool addFile(const QString& path, const QString& name, quint32 attributes, qint64 size,
                 FileTime time, bool& folderPending, bool& markDue, quint8 fileType = 0,
                 const engine::TScanStamp& stamp = {}, quint8 timeSpan = tsExact) {
        if (!filter.SizeAndTimePass(size, time)) return false;
        if (folderPending) {
            addFolderItem(path, false);
            folderPending = false;
        }
        ps->PreScanBytes.fetch_add(size);
        const engine::TScanMark mark{o.RootPos, o.OtherRoot};
        engine::AddScanFileItem(attributes, path, name, list, size, time, markDue ? &mark : nullptr, fileType,
                                stamp, timeSpan);
        markDue = false;
        ps->PreScanFiles.fetch_add(1);
        ps->Notify();
        return true;
    }

    // ---- local ---------------------------------------------------------------

    // The walk keeps its own list of the folders it is inside, one level
    // each, rather than recursing: a tree as deep as the file system allows
    // then costs heap, never the thread's stack. A level goes through its
    // entries in stages: with folders first, its subfolders (each walked
    // whole before the next entry), then its files; else every entry in
    // name order.
    enum TStage : int { stFolders, stFiles, stInOrder };

    struct LocalLevel {
        int fd = -1;  // the folder, open; its subfolders open relative to it
        QString path;
        TStage stage = stInOrder;
        size_t next = 0;  // the entry to look at next
        bool walkSubfolders = false;
        bool folderPending = true;
        bool markDue = false;
        // The subfolder before next was walked: the steps after an entry
        // are still due for it.
        bool subfolderWalked = false;
    };
    std::vector<LocalLevel> localLevels;  // the root first; entries in listings

    // Whatever way the walk ends, an exception's included, every folder it
    // still holds is closed and left.
    struct LocalLevelsEnd {
        Walk& w;
        ~LocalLevelsEnd() {
            while (!w.localLevels.empty()) w.dropLocalLevel();
            w.onPath.clear();
        }
    };

    // Opens a level for the folder open as fd (taken over), whose stat is
    // self, and reads its listing; 0, or the result code of a listing that
    // could not be read, which then adds nothing and leaves no level.
    int beginLocalLevel(int fd, const QString& path, const struct stat& self) {
        try {
            localLevels.emplace_back();
        } catch (...) {
            ::close(fd);
            throw;
        }
        // The depth left is counted where the walk counts then: a hand-over
        // between takes the depth along.
        ps->PreScanDepth.fetch_add(1);
        localLevels.back().fd = fd;
        localLevels.back().path = path;
        onPath.push_back({self.st_dev, self.st_ino});
        const size_t at = localLevels.size() - 1;
        // Each level keeps its listing's buffer from folder to folder: a
        // large tree then costs no fresh memory per folder.
        if (listings.size() <= at) listings.emplace_back();
        std::vector<LocalEntry>& entries = listings[at];
        entries.clear();
        if (const int err = readListing(fd, dirBuffer, entries)) {
            endLocalLevel();
            return config::ResultCodeOfErrno(err);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const LocalEntry& a, const LocalEntry& b) { return a.raw < b.raw; });
        if (o.maxDepth_ > 0) markLinksBack(fd, entries);
        publish(path, self, entries);
        ps->PreScanFolders.fetch_add(1);
        throttle();
        LocalLevel& level = localLevels.back();
        level.walkSubfolders = ps->PreScanDepth.load() <= o.maxDepth_;
        level.stage = o.foldersFirst_ ? stFolders : stInOrder;
        return 0;
    }

    void dropLocalLevel() {
        ::close(localLevels.back().fd);
        ps->PreScanDepth.fetch_sub(1);
        localLevels.pop_back();
    }

    void endLocalLevel() {
        dropLocalLevel();
        onPath.pop_back();
    }

    // Goes on with the entries of the top level; true when it entered a
    // subfolder, whose level is on top now, false when the folder is done.
    bool walkLocalLevel() {
        const size_t at = localLevels.size() - 1;
        const std::vector<LocalEntry>& entries = listings[at];
        // By index: a level entered below may move the levels.
        auto level = [&]() -> LocalLevel& { return localLevels[at]; };
        if (level().stage == stFolders) {
            bool going = true;
            if (level().subfolderWalked) {
                level().subfolderWalked = false;
                throttle();
                going = keepGoing();
            }
            while (going && level().walkSubfolders && level().next < entries.size()) {
                const LocalEntry& e = entries[level().next++];
                if (S_ISDIR(e.st.st_mode) && enterLocal(level().fd, level().path, e) == enDescended) {
                    level().subfolderWalked = true;
                    return true;
                }
                throttle();
                going = keepGoing();
            }
            level().stage = stFiles;
            level().next = 0;
            level().markDue = true;
        }
        LocalLevel& l = level();
        if (l.stage == stFiles) {
            if (ended) return false;
            for (const LocalEntry& e : entries) {
                const bool rejected = !S_ISDIR(e.st.st_mode) && !localFile(l.path, e, l.folderPending, l.markDue);
                if (!rejected) throttle();
                if (!keepGoing()) break;
            }
            return false;
        }
        if (l.subfolderWalked) {
            l.subfolderWalked = false;
            l.markDue = true;
            throttle();
            if (!keepGoing()) return false;
        }
        while (level().next < entries.size()) {
            const LocalEntry& e = entries[level().next++];
            bool rejected = false;
            if (S_ISDIR(e.st.st_mode)) {
                if (level().walkSubfolders) {
                    const TEntered entered = enterLocal(level().fd, level().path, e);
                    if (entered == enDescended) {
                        level().subfolderWalked = true;
                        return true;
                    }
                    if (entered == enUnlisted) level().markDue = true;
                }
            } else {
                rejected = !localFile(level().path, e, level().folderPending, level().markDue);
            }
            if (!rejected) throttle();
            if (!keepGoing()) return false;
        }
        return false;
    }

    // The run looks the folder's names and its time up here rather than in
    // the file system once more.
    void publish(const QString& path, const struct stat& self, const std::vector<LocalEntry>& entries) {
        auto listed = std::make_shared<TListedFolder>();
        listed->Time = mtimeOf(self);
        listed->Mode = quint32(self.st_mode);
        listed->Id = FolderIdOf(self);
        listed->HasNames = o.keepNames_;
        if (o.keepNames_) {
            listed->Names.reserve(entries.size());
            for (const LocalEntry& e : entries) listed->Names.emplace_back(e.raw, S_ISDIR(e.st.st_mode));
        }
        fc->PreScanReport.AddListing(path, std::move(listed));
    }

    // A link back to a folder on the walked path (this one included) is
    // not walked: the tree it shows is being walked already. It is still
    // an entry of its folder, listed as the link itself, so that it stands
    // against what the other side has of that name rather than vanishing.
    void markLinksBack(int fd, std::vector<LocalEntry>& entries) const {
        for (LocalEntry& e : entries)
            listAsLinkBack(fd, e.raw.c_str(), e.st,
                           [this](const struct stat& st) { return onLocalPath(st); });
    }

    // What became of a subfolder: passed over (filtered, a link back, not
    // to be opened: reported), entered but its listing could not be read
    // (reported), or entered with its level on top.
    enum TEntered : int { enPassed, enUnlisted, enDescended };

    TEntered enterLocal(int parentFd, const QString& path, const LocalEntry& e) {
        if (!filter.FolderPasses(FZLocalAttributes(e.st.st_mode, e.name)) ||
            !filter.Masks.matchFolder(e.name))
            return enPassed;
        // A link back to a folder on the current path is passed over, no
        // error: the tree it shows is being walked already.
        if (onLocalPath(e.st)) return enPassed;
        const QString sub = path + e.name + QLatin1Char('/');
        ps->Pause();
        // O_NONBLOCK: should the folder have been swapped for a FIFO since it
        // was listed, opening it must not wait for a writer.
        const int fd = ::openat(parentFd, e.raw.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            fc->PreScanReport.AddUnlisted(sub, config::ResultCodeOfErrno(errno));
            return enPassed;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            fc->PreScanReport.AddUnlisted(sub, config::ResultCodeOfErrno(errno));
            ::close(fd);
            return enPassed;
        }
        if (const int r = beginLocalLevel(fd, sub, st)) {
            fc->PreScanReport.AddUnlisted(sub, r);
            return enUnlisted;
        }
        return enDescended;
    }

    bool onLocalPath(const struct stat& st) const {
        return std::any_of(onPath.begin(), onPath.end(), [&](const FolderId& id) {
            return id.dev == st.st_dev && id.ino == st.st_ino;
        });
    }

    // False when the size or time limits rejected the file.
    bool localFile(const QString& path, const LocalEntry& e, bool& folderPending, bool& markDue) {
        const quint32 attributes = FZLocalAttributes(e.st.st_mode, e.name);
        if (!filter.FilePasses(attributes) || !filter.Masks.matchFile(e.name)) return true;
        // The comparison must know what it may not open without a stat of
        // its own.
        const quint8 type = S_ISREG(e.st.st_mode) ? 0 : quint8((e.st.st_mode & S_IFMT) >> 12);
        engine::TScanStamp stamp;
        if (type == 0) {
            stamp.Inode = quint64(e.st.st_ino);
            stamp.Device = quint64(e.st.st_dev);
            stamp.ChangeTime = qint64(e.st.st_ctim.tv_sec) * 1000000000 + e.st.st_ctim.tv_nsec;
        }
        return addFile(path, e.name, attributes, qint64(e.st.st_size), mtimeOf(e.st), folderPending, markDue,
                       type, stamp);
    }

    void walkLocalRoot() {
        QString local;
        if (!FZLocalPathOf(o.Root, local)) return;
        while (local.size() > 1 && local.endsWith(QLatin1Char('/')))
            local.chop(1);
        const int fd = openDeep(AT_FDCWD, config::LocalNameFromText(local).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            fc->PreScanReport.AddUnlisted(o.Root, config::ResultCodeOfErrno(errno));
            return;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            fc->PreScanReport.AddUnlisted(o.Root, config::ResultCodeOfErrno(errno));
            ::close(fd);
            return;
        }
        const LocalLevelsEnd levelsEnd{*this};
        // The window checked the root before, yet it may still fail to be
        // read: an empty list must then not pass for an empty folder.
        if (const int r = beginLocalLevel(fd, o.Root, st)) {
            fc->PreScanReport.AddUnlisted(o.Root, r);
            return;
        }
        while (!localLevels.empty()) {
            if (walkLocalLevel()) continue;
            if (localLevels.back().folderPending && !ended) addFolderItem(localLevels.back().path);
            endLocalLevel();
        }
    }

    // ---- remote --------------------------------------------------------------

    int listRemote(const QString& path, TFZDDir& listing) {
        ps->Pause();
        int r = 0;
        if (kind == pkFtp) {
            QString location;
            FZFtpDisplayUrl(o.Slot, path, true, location);
            r = FZSetPath(o.Slot, location);
            if (!r) r = FZListFtp(o.Slot, listing);
        } else {
            r = FZSetPath(o.Slot, path);
            if (!r) r = kind == pkArchive ? FZListArchiveFolder(o.Slot, listing) : FZListCloudFolder(o.Slot, listing);
        }
        return r;
    }

    // A remote listing is read once and walked twice: folders, then files.
    // Its levels are the walk's own list, as the local ones are: a server
    // decides how deep its tree goes.
    struct RemoteLevel {
        QString path;
        TFZDDir listing;
        int count = 0;
        TStage stage = stFolders;
        int next = 0;
        bool folderPending = true;
        bool known = false;  // its identity is on identities
        bool subfolderWalked = false;
    };
    std::deque<RemoteLevel> remoteLevels;

    struct RemoteLevelsEnd {
        Walk& w;
        ~RemoteLevelsEnd() {
            while (!w.remoteLevels.empty()) w.dropRemoteLevel();
            w.identities.clear();
        }
    };

    // 0, or the result code of a listing that could not be read, which
    // then adds nothing and leaves no level.
    int beginRemoteLevel(const QString& path) {
        remoteLevels.emplace_back();
        ps->PreScanDepth.fetch_add(1);
        RemoteLevel& level = remoteLevels.back();
        level.path = path;
        if (const int r = listRemote(path, level.listing)) {
            dropRemoteLevel();
            return r;
        }
        ps->PreScanFolders.fetch_add(1);
        throttle();
        if (!level.listing.Identity.isEmpty()) {
            identities.push_back(level.listing.Identity);
            level.known = true;
        }
        level.count = int(std::min<size_t>(size_t(std::max(level.listing.Count, 0)), level.listing.Items.size()));
        level.stage = ps->PreScanDepth.load() <= o.maxDepth_ ? stFolders : stFiles;
        return 0;
    }

    void dropRemoteLevel() {
        ps->PreScanDepth.fetch_sub(1);
        remoteLevels.pop_back();
    }

    void endRemoteLevel() {
        if (remoteLevels.back().known) identities.pop_back();
        dropRemoteLevel();
    }

    // As walkLocalLevel.
    bool walkRemoteLevel() {
        RemoteLevel& level = remoteLevels.back();
        if (level.stage == stFolders) {
            bool going = true;
            if (level.subfolderWalked) {
                level.subfolderWalked = false;
                throttle();
                going = keepGoing();
            }
            while (going && level.next < level.count) {
                const TFZItem& item = level.listing.Items[size_t(level.next++)];
                if ((item.Attr & FZAttrDirectory) && enterRemote(level.path, item)) {
                    level.subfolderWalked = true;
                    return true;
                }
                throttle();
                going = keepGoing();
            }
            level.stage = stFiles;
        }
        if (ended) return false;
        bool markDue = true;
        for (int i = 0; i < level.count; ++i) {
            const TFZItem& item = level.listing.Items[size_t(i)];
            bool rejected = false;
            if (!(item.Attr & FZAttrDirectory) && filter.FilePasses(item.Attr) && !unsafeRemoteName(item.Name) &&
                filter.Masks.matchFile(item.Name))
                rejected = !addFile(level.path, item.Name, item.Attr, std::max<qint64>(item.Size, 0), item.Time,
                                    level.folderPending, markDue, item.FileType, {}, item.TimeSpan);
            if (!rejected) throttle();
            if (!keepGoing()) break;
        }
        return false;
    }

    // True when the subfolder's level is on top now.
    bool enterRemote(const QString& path, const TFZItem& item) {
        if (!filter.FolderPasses(item.Attr) || !filter.Masks.matchFolder(item.Name) ||
            unsafeRemoteName(item.Name))
            return false;
        if (!item.Identity.isEmpty() &&
            std::find(identities.begin(), identities.end(), item.Identity) != identities.end())
            return false;
        const QString sub = path + item.Name + QLatin1Char('/');
        if (const int r = beginRemoteLevel(sub)) {
            fc->PreScanReport.AddUnlisted(sub, r);
            return false;
        }
        return true;
    }

    // The tree below path; a root that cannot be listed is reported as
    // shown.
    void walkRemoteTree(const QString& path, const QString& shown) {
        const RemoteLevelsEnd levelsEnd{*this};
        if (const int r = beginRemoteLevel(path)) {
            fc->PreScanReport.AddUnlisted(shown, r);
            return;
        }
        while (!remoteLevels.empty()) {
            if (walkRemoteLevel()) continue;
            if (remoteLevels.back().folderPending && !ended) addFolderItem(remoteLevels.back().path);
            endRemoteLevel();
        }
    }

    void walkRemoteRoot() {
        if (o.Slot == FZNoSlot) o.OpenResult = FZOpen(o.Root, twGenAccess, true, o.Slot);
        o.StartTicks = config::ReadTsc();
        // A root that cannot be reached or listed is a failure of the run,
        // never a tree without files.
        if (o.OpenResult != 0) {
            fc->PreScanReport.AddUnlisted(o.Root, o.OpenResult);
            return;
        }
        // The slot is the walk's, handed over or not, and is closed however
        // the walk ends.
        struct Closer {
            int& slot;
            ~Closer() {
                FZClose(slot);
                slot = FZNoSlot;
            }
        } closer{o.Slot};
        // The listings come from the archive file as the slot loaded it:
        // the run's own reads must come from that very file.
        struct stat loaded;
        QByteArray name;
        if (kind == pkArchive && FZArchiveSource(o.Slot, loaded, name)) fc->PreScanReport.SetArchiveSource(loaded);
        if (kind == pkFtp) {
            FZKeepFtpFolders(o.Slot, fc->PreScanReport.FtpFolders());
            FZFtpRemotePath(o.Slot, o.Root, o.PreScanFtpPath);
            o.RootPos = int(o.PreScanFtpPath.size()) + 1;
            walkRemoteTree(o.PreScanFtpPath, o.Root);
        } else {
            walkRemoteTree(o.Root, o.Root);
        }
    }

    void run() {
        if (o.Root.isEmpty()) return;
        const TFZLocation location = FZClassifyPath(o.Root);
        FZNormalizeFolder(o.Root);
        if (!o.OtherRoot.isEmpty()) FZNormalizeFolder(o.OtherRoot);
        // Every location names its folders with "/" here, archives included.
        o.Separator = QLatin1Char('/');
        kind = kindOfRoot(location, o.Root);
        ps->PreScanKind.store(kind);
        o.RootPos = int(o.Root.size()) + 1;
        if (o.pairList_) label = o.IncludeMasks + QStringLiteral(" - ") + o.ExcludeMasks +
                                 QStringLiteral(" - ") + o.ExcludedFolders;
        if (kind == pkLocal) {
            o.StartTicks = config::ReadTsc();
            walkLocalRoot();
        } else {
            walkRemoteRoot();
        }
    }
};

TPreScanFolder::~TPreScanFolder() {
    if (thread_.Running()) {
        {
            const std::lock_guard lock(handOverMutex_);
            compare_->PreScanStop.store(true);
        }
        thread_.Join();
    }
}

TWalkPlan PlanWalk(const config::TAppSettings& s, const QString& includeMasks, const QString& excludeMasks,
                   const QString& excludedFolders, bool subfolders, std::optional<bool> checkBoth,
                   std::shared_ptr<const TFolderFilter> filter) {
    TWalkPlan plan;
    plan.Filter = filter ? std::move(filter) : MakeFolderFilter(s, includeMasks, excludeMasks, excludedFolders);
    plan.FoldersFirst = s.FCFldFirst;
    plan.MaxDepth = !subfolders ? 0 : s.FCLimitRecScan ? s.FCMaxDepth : INT_MAX;
    // Only the right-only scan reads the names.
    plan.KeepNames = checkBoth.value_or(s.FCChkBoth);
    return plan;
}

bool SameWalkPlan(const TWalkPlan& a, const TWalkPlan& b) {
    if (!a.Filter || !b.Filter) return false;
    const TFolderFilter& f = *a.Filter;
    const TFolderFilter& g = *b.Filter;
    return f.FileMask == g.FileMask && f.FileWanted == g.FileWanted && f.FolderMask == g.FolderMask &&
           f.FolderWanted == g.FolderWanted && f.ExclSmaller == g.ExclSmaller && f.ExclLarger == g.ExclLarger &&
           f.ExclOlder == g.ExclOlder && f.ExclNewer == g.ExclNewer && f.SmallerThan == g.SmallerThan &&
           f.LargerThan == g.LargerThan && f.OlderThan == g.OlderThan && f.NewerThan == g.NewerThan &&
           a.FoldersFirst == b.FoldersFirst && a.MaxDepth == b.MaxDepth && a.KeepNames == b.KeepNames;
}

void TPreScanFolder::Start() {
    if (thread_.Running()) throw std::logic_error("pre-scan started twice");
    Prepare();
    // No thread to be had (a task limit): the walk is done here, and the
    // run that follows has the whole list at once. Execute lets nothing
    // escape: a walk that failed ends cut.
    thread_.Start(
        [this] {
            config::PrepareRecordHeap();
            Execute();
        },
        config::TWorkerThread::irRunHere);
}

TPreScanState& TPreScanFolder::CountApart(bool subfolders) {
    if (prepared_) throw std::logic_error("a pre-scan counts apart from its start only");
    ownState_ = std::make_unique<TPreScanState>();
    ownCompare_ = std::make_unique<TFolderCompareState>();
    ownState_->PreScanSubfolders.store(subfolders);
    // Nothing closes a window that is not there yet.
    ownCompare_->RunState.store(rsOptions);
    state_ = ownState_.get();
    compare_ = ownCompare_.get();
    return *ownState_;
}

void TPreScanFolder::Prepare() {
    if (!ScanList) throw std::invalid_argument("pre-scan without a list");
    if (!Plan)
        Plan = PlanWalk(context_.Settings(), IncludeMasks, ExcludeMasks, ExcludedFolders,
                        state_->PreScanSubfolders.load(), CheckBoth, Filter);
    Filter = Plan->Filter;
    foldersFirst_ = Plan->FoldersFirst;
    maxDepth_ = Plan->MaxDepth;
    keepNames_ = Plan->KeepNames;
    pairList_ = ScanList->UsesPairList();
    state_->PreScanThrottle.store(false);
    // Known before the walk begins: whoever waits for it may ask.
    QString root = Root;
    if (!root.isEmpty()) {
        const TFZLocation location = FZClassifyPath(root);
        FZNormalizeFolder(root);
        state_->PreScanKind.store(kindOfRoot(location, root));
    }
    // A walk into a fresh list starts a new report: the listings an earlier
    // walk read may have changed since, and the folders it could not list
    // or its cut are no failures of this one (a pair list's later walks add
    // theirs to its first one's).
    if (ScanList->Count() == 0) compare_->PreScanReport.Clear();
    // Cleared here rather than by the thread, so that a stop requested
    // right after the start is not lost.
    compare_->PreScanStop.store(false);
    compare_->PreScanRunning.store(true);
    const std::lock_guard lock(handOverMutex_);
    prepared_ = true;
}

void TPreScanFolder::TakeOver() {
    std::unique_lock lock(handOverMutex_);
    if (!ownState_ || state_ != ownState_.get()) return;
    if (ended_ || !prepared_) {
        moveToProgramState();
        return;
    }
    handOverWanted_.store(true);
    handedOver_.wait(lock, [this] { return state_ != ownState_.get(); });
}

void TPreScanFolder::moveToProgramState() {
    TPreScanState& to = context_.Walk();
    TFolderCompareState& fc = context_.Compare();
    const TPreScanState& from = *ownState_;
    // What Prepare does to the state of a walk it starts, then the counts.
    to.PreScanThrottle.store(false);
    to.SetCounts(from.Counts());
    fc.PreScanReport.TakeFrom(ownCompare_->PreScanReport);
    fc.PreScanStop.store(false);
    fc.PreScanDone.store(ownCompare_->PreScanDone.load());
    fc.PreScanRunning.store(ownCompare_->PreScanRunning.load());
    state_ = &to;
    compare_ = &fc;
    handOverWanted_.store(false);
    to.Notify(!fc.PreScanRunning.load());
}

void TPreScanFolder::Join() {
    thread_.Join();
}

TPreScanFolder::TPreScanFolder() : TPreScanFolder(ProgramRunContext()) {}

TPreScanFolder::TPreScanFolder(TRunContext& context)
    : context_(context), state_(&context.Walk()), compare_(&context.Compare()) {}

void TPreScanFolder::Execute() {
    // The walk's waits (a connect, a listing) end at its run's abort.
    std::optional<access::TJobAbortScope> job;
    if (context_.JobAbort()) job.emplace(context_.JobAbort());
    state_->PreScanTicks.store(0);
    state_->PreScanDepth.store(0);
    state_->PreScanMaxDepth.store(maxDepth_);
    compare_->PreScanRunning.store(true);
    StartTicks = config::ReadTsc();
    if (ScanList && Filter) {
        // Nothing may leave the walk's thread: an exception there would end
        // the program.
        try {
            Walk walk(*this, *Filter, *ScanList);
            walk.run();
        } catch (...) {
            // A full list or no memory: the list keeps what it has and the
            // run ends as at the entry limit.
            compare_->PreScanReport.MarkCut();
        }
    }
    const std::lock_guard lock(handOverMutex_);
    // A taker that waits gets the walk's end where it counts from now on.
    if (handOverWanted_.load() && ownState_ && state_ == ownState_.get()) moveToProgramState();
    state_->PreScanTicks.store(qint64(config::ReadTsc() - StartTicks));
    compare_->PreScanDone.store(true);
    compare_->PreScanRunning.store(false);
    state_->Notify(true);
    ended_ = true;
    handedOver_.notify_all();
}

}  // namespace tandex::jobs
