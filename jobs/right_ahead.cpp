#include "jobs/right_ahead.h"

#include "access/local_files.h"
#include "access/locations.h"
#include "config/local_names.h"
#include "config/thread_heap.h"
#include "jobs/local_listing.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tandex::jobs {

namespace {

using FolderId = std::pair<quint64, quint64>;

struct Pending {
    QString text;
    QByteArray native;  // with its separator
    // The folders from the root down to this one's parent: a link back to
    // one of them is not followed.
    std::vector<FolderId> path;
};

// The folder's stat and entries, with the identity of each entry that is
// a folder; false when it cannot be opened or read. A link back to the
// folder or to one above it (above) is listed as the link itself: it is
// no folder of this side's tree, and the loop shows it as an entry.
bool listFolder(const QByteArray& native, const std::vector<FolderId>& above, bool fileStats, TRightListing& listing,
                std::vector<FolderId>& folders, std::vector<char>& buffer, const std::atomic<bool>& stop) {
    const int fd = openDeep(AT_FDCWD, native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const FdCloser closer{fd};
    struct stat self;
    if (::fstat(fd, &self) != 0) return false;
    listing.Device = quint64(self.st_dev);
    listing.Inode = quint64(self.st_ino);
    listing.Time = access::FZFileTimeOf(self.st_mtim.tv_sec, self.st_mtim.tv_nsec);
    listing.Mode = quint32(self.st_mode);
    std::vector<std::pair<std::string, unsigned char>> names;
    if (!readFolder(fd, buffer, [&](const char* n, unsigned char type) { names.emplace_back(n, type); })) return false;
    std::sort(names.begin(), names.end());
    listing.Entries.reserve(names.size());
    for (auto& [name, type] : names) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (!fileStats && type == DT_REG) {
            TRightListed& e = listing.Entries.emplace_back();
            e.Raw = std::move(name);
            e.Stated = false;
            continue;
        }
        struct stat st;
        if (!statEntry(fd, name.c_str(), st)) continue;  // gone since it was listed
        listAsLinkBack(fd, name.c_str(), st, [&](const struct stat& s) {
            const FolderId id{quint64(s.st_dev), quint64(s.st_ino)};
            return id == FolderId{listing.Device, listing.Inode} ||
                   std::find(above.begin(), above.end(), id) != above.end();
        });
        TRightListed& e = listing.Entries.emplace_back();
        e.Raw = std::move(name);
        e.Mode = quint32(st.st_mode);
        e.Size = qint64(st.st_size);
        e.Time = access::FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        if (S_ISDIR(st.st_mode)) folders.emplace_back(quint64(st.st_dev), quint64(st.st_ino));
    }
    return true;
}

QString parentOf(const QString& folder) {
    return folder.left(folder.lastIndexOf(QLatin1Char('/'), folder.size() - 2) + 1);
}

}  // namespace

TRightAhead::TRightAhead(QString root, access::TFZMasks masks, size_t heldEntries, bool fileStats)
    : root_(root.endsWith(QLatin1Char('/')) ? std::move(root) : root + QLatin1Char('/')),
      masks_(std::move(masks)),
      heldLimit_(heldEntries),
      fileStats_(fileStats) {}

TRightAhead::~TRightAhead() {
    stop_ = true;
    {
        const std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    thread_.Join();
}

void TRightAhead::Start() {
    {
        const std::lock_guard lock(mutex_);
        // A reader that ran once has handed its folders over: a second
        // one would hand them again.
        if (started_) throw std::logic_error("right-tree reader started twice");
        started_ = true;
        expected_.insert(root_);
    }
    // No reader (a task limit): the loop lists every folder itself.
    if (!thread_.Start(
            [this] {
                config::PrepareRecordHeap();
                read();
            },
            config::TWorkerThread::irGoWithout))
        end();
}

void TRightAhead::end() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void TRightAhead::read() {
    // A reader that met an exception (no memory) ends: what it handed over
    // stands, and the loop lists the rest itself.
    try {
        readFolders();
    } catch (...) {
        end();
        throw;
    }
    end();
}

void TRightAhead::readFolders() {
    std::vector<Pending> stack;
    QString local;
    if (access::FZLocalPathOf(root_, local)) {
        QByteArray native = config::LocalNameFromText(local);
        if (!native.endsWith('/')) native += '/';
        stack.push_back({root_, std::move(native), {}});
    }
    std::vector<char> buffer;
    while (!stack.empty() && !stop_) {
        Pending folder = std::move(stack.back());
        stack.pop_back();
        {
            std::unique_lock lock(mutex_);
            if (held_ >= heldLimit_) {
                waitsForRoom_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return stop_ || held_ < heldLimit_; });
                waitsForRoom_ = false;
            }
        }
        if (stop_) break;
        TRightListing listing;
        std::vector<FolderId> folderIds;
        const bool listed = listFolder(folder.native, folder.path, fileStats_, listing, folderIds, buffer, stop_);
        std::vector<Pending> below;
        if (listed) {
            folder.path.emplace_back(listing.Device, listing.Inode);
            auto id = folderIds.begin();
            for (const TRightListed& e : listing.Entries) {
                if (!S_ISDIR(e.Mode)) continue;
                // A link back to a folder on the way down would never end
                // (one that is no symbolic link stays a folder here); the
                // loop finds it on its own.
                if (std::find(folder.path.begin(), folder.path.end(), *id++) != folder.path.end()) continue;
                const QString name = config::LocalNameToText(e.Raw.c_str());
                if (!masks_.passesEveryFolder() && !masks_.matchFolder(name)) continue;
                Pending& sub = below.emplace_back();
                sub.text = folder.text + name + QLatin1Char('/');
                sub.native = folder.native + QByteArray::fromStdString(e.Raw) + '/';
                sub.path = folder.path;
            }
        }
        {
            const std::lock_guard lock(mutex_);
            expected_.erase(folder.text);
            done_.insert(folder.text);
            for (const Pending& sub : below) expected_.insert(sub.text);
            if (listed && !given_.contains(folder.text)) {
                held_ += listing.Entries.size();
                ready_.emplace(folder.text, std::make_shared<const TRightListing>(std::move(listing)));
            }
        }
        // Woken under the lock, a loop that waits for this folder would
        // only wait again for the lock: two more system calls a folder.
        changed_.notify_all();
        // In name order, each folder before what it holds: the order in
        // which the scan of a tree only the right holds asks for them.
        for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(std::move(*it));
    }
}

// Whether the reader will still list folder: it does so for every folder
// it found in a folder it listed, so a folder comes when it or the nearest
// of its parents the reader knows of is still to be read. known keeps that
// parent from one look to the next: a loop that waits for a folder far
// below the reader looks up the way down once, then only the steps the
// reader took since (in a tree thousands of folders deep each look up the
// whole way cost more than the listings).
bool TRightAhead::willCome(const QString& folder, QString& known) const {
    if (known.isEmpty()) {
        for (QString f = folder; f.size() >= root_.size() && f.startsWith(root_); f = parentOf(f)) {
            if (expected_.contains(f)) {
                known = f;
                return true;
            }
            if (done_.contains(f) || f.size() == root_.size()) return false;
        }
        return false;
    }
    // known was still to be read: the reader may have read it, and the
    // folders below it on the way to folder, since.
    while (!expected_.contains(known)) {
        if (known.size() >= folder.size() || !done_.contains(known)) return false;
        known = folder.left(folder.indexOf(QLatin1Char('/'), known.size()) + 1);
    }
    return true;
}

std::shared_ptr<const TRightListing> TRightAhead::Take(const QString& folder) {
    std::unique_lock lock(mutex_);
    QString known;
    for (;;) {
        if (const auto it = ready_.find(folder); it != ready_.end()) {
            std::shared_ptr<const TRightListing> listing = std::move(it->second);
            ready_.erase(it);
            held_ -= listing->Entries.size();
            ++taken_;
            lock.unlock();
            changed_.notify_all();
            return listing;
        }
        if (ended_ || !willCome(folder, known)) return nullptr;
        // The reader waits for room that only the loop's takes make: this
        // folder is the loop's, and nothing the reader reads of it is kept.
        if (waitsForRoom_ && held_ >= heldLimit_) {
            given_.insert(folder);
            return nullptr;
        }
        changed_.wait(lock);
    }
}

std::shared_ptr<const TRightListing> TRightAhead::Peek(const QString& folder) const {
    const std::lock_guard lock(mutex_);
    const auto it = ready_.find(folder);
    return it == ready_.end() ? nullptr : it->second;
}

void TRightAhead::WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || waitsForRoom_; });
}

int TRightAhead::Taken() const {
    const std::lock_guard lock(mutex_);
    return taken_;
}

}  // namespace tandex::jobs
