#pragma once
// The right tree of a window's "/d" job, read while the window loads.
// The comparison loop lists every right folder it meets, and where the
// right side holds far more than the left, those listings and the stats
// of the right-only files are most of its time. They are read on a thread
// of their own from the program's start, down in name order, and handed
// over folder by folder: the loop waits for a folder the reader is still
// to reach, and reads any other itself (one not below the root, not there,
// unreadable, kept out by the masks, asked for twice, or asked for while
// the reader waits for room). Where the run opens every file it compares
// anyway, the reader lists regular files by name alone: the stat after
// that open tells all, and one before it would only be done twice.
// The content workers look names up in a listing while it waits for the
// loop, so that they open no file the right side does not have.

#include "access/file_masks.h"
#include "access/file_times.h"
#include "config/worker_thread.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tandex::jobs {

// One entry of a folder as its stat found it (links looked through, one
// whose target is missing as itself).
struct TRightListed {
    std::string Raw;  // the name as the file system has it
    quint32 Mode = 0;
    qint64 Size = 0;
    access::FileTime Time = 0;
    // False for a regular file listed by name alone: Mode, Size and Time
    // are the stat's that the run makes when it needs them.
    bool Stated = true;
};

// A folder: its own stat and its entries sorted by raw name, without
// those gone between the listing and their stat.
struct TRightListing {
    quint64 Device = 0, Inode = 0;
    access::FileTime Time = 0;
    quint32 Mode = 0;
    std::vector<TRightListed> Entries;
};

class TRightAhead {
public:
    // Entries the reader holds for the loop before it waits for room.
    static constexpr size_t kHeldEntries = 100'000;

    // root: a local folder's text as the folder job normalises it, with
    // its separator; the loop asks for folders by the same texts. The
    // reader goes down no folder that the run's masks keep out. fileStats
    // false: regular files are listed by name alone (not Stated).
    explicit TRightAhead(QString root, access::TFZMasks masks = {}, size_t heldEntries = kHeldEntries,
                         bool fileStats = true);
    ~TRightAhead();
    TRightAhead(const TRightAhead&) = delete;
    TRightAhead& operator=(const TRightAhead&) = delete;

    // Once: a second start is a std::logic_error. Without a thread the
    // loop lists every folder itself.
    void Start();
    // The listing of folder, once: waits while the reader is still to read
    // it; none when the loop is to read it itself.
    std::shared_ptr<const TRightListing> Take(const QString& folder);
    // The listing of folder when it is read and not taken yet; never waits.
    // Any thread.
    std::shared_ptr<const TRightListing> Peek(const QString& folder) const;

    // Tests: waits for the reader's end, or until it waits for room.
    void WaitIdle();
    int Taken() const;

private:
    void read();
    void readFolders();
    // The reader ends: the loop waits for no folder any more.
    void end();
    bool willCome(const QString& folder, QString& known) const;

    const QString root_;
    const access::TFZMasks masks_;
    const size_t heldLimit_;
    const bool fileStats_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Read and not taken yet; shared with the workers that peek at them.
    std::unordered_map<QString, std::shared_ptr<const TRightListing>> ready_;
    size_t held_ = 0;
    // Folders the reader is still to read, and those it has read. Standard
    // sets, not QSet: QSet grows inside a noexcept call, and memory that
    // runs out there ends the program rather than the reader.
    std::unordered_set<QString> expected_, done_;
    // Folders the loop read itself while the reader was still to reach
    // them: the reader lists them for their subfolders and keeps nothing.
    std::unordered_set<QString> given_;
    bool waitsForRoom_ = false;
    bool ended_ = false;
    bool started_ = false;
    int taken_ = 0;
    // Hands the reader the root, the masks and the state above; ends at
    // the tree's end or at stop_ (the destructor's, which wakes it), and
    // is joined before any of it goes. A reader that failed has ended
    // (end()): the loop lists the rest itself.
    config::TWorkerThread thread_;
};

}  // namespace tandex::jobs
