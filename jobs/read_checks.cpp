/*
 * Checks by stat that what a comparison read is still what its names lead to, and keeps one side's
 * trail of folders. Visit pushes each folder the loop enters and pops every folder on top that
 * does not hold the current entry, checking it in leaveTop. Opened and IdOf search from the top
 * down, so the innermost match wins. LeaveAll checks what remains at a run's end, Clear drops
 * everything unchecked, and TakeChanged hands over the changed paths found so far.
 */
#include "jobs/read_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "access/local_files.h"
#include "access/locations.h"
#include "config/local_names.h"
#include "jobs/local_listing.h"

namespace tandex::jobs {

bool sameFileState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool changedSinceOpen(const struct stat& opened, int folderFd, const char* name) {
    struct stat now;
    // A failed stat, such as a name that is gone, counts as changed; flags 0 follows links, as the
    // open did.
    return ::fstatat(folderFd, name, &now, 0) != 0 || !sameFileState(now, opened);
}

bool changedSinceListed(const engine::TScanItem& item, int fd) {
    struct stat now;
    // A link count of 0 means the open file has been unlinked since the listing.
    if (::fstat(fd, &now) != 0 || now.st_nlink == 0) return true;
    const engine::TScanStamp& was = item.Stamp;
    return !S_ISREG(now.st_mode) || quint64(now.st_ino) != was.Inode || quint64(now.st_dev) != was.Device ||
           qint64(now.st_size) != item.Size ||
           qint64(now.st_ctim.tv_sec) * 1000000000 + now.st_ctim.tv_nsec != was.ChangeTime ||
           access::FZFileTimeOf(now.st_mtim.tv_sec, now.st_mtim.tv_nsec) != item.Time;
}

TFolderId FolderIdOf(const struct stat& st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }

TFolderId FolderIdAt(const QString& path) {
    QString local;
    struct stat st;
    // As deep as the walk reads: past the longest path one call takes too.
    if (!access::FZLocalPathOf(path, local) || !statDeep(config::LocalNameFromText(local).constData(), st) ||
        !S_ISDIR(st.st_mode))
        return {};
    return FolderIdOf(st);
}

TFolderId FolderIdOfFd(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    return FolderIdOf(st);
}

void TFolderTrail::Visit(QStringView folder, TFolderId listed) {
    while (!entries_.empty() && !folder.startsWith(entries_.back().path)) leaveTop();
    if (!entries_.empty() && QStringView(entries_.back().path) == folder) {
        // The listing came after the first open: it is what the run read.
        Entry& e = entries_.back();
        // Both identities are known and they differ: the folder was swapped between the open and
        // the listing.
        if (listed.Known() && e.id.Known() && listed != e.id) e.changed = true;
        if (!e.id.Known()) e.id = listed;
        return;
    }
    QString path = folder.toString();
    // With nothing listed, the path is stat'ed now; an unknown result stays unknown.
    const TFolderId id = listed.Known() ? listed : FolderIdAt(path);
    entries_.push_back({std::move(path), id});
}

void TFolderTrail::Opened(QStringView folder, TFolderId id) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (QStringView(it->path) != folder) continue;
        if (!it->id.Known())
            it->id = id;
        else if (id != it->id)
            it->changed = true;
        return;
    }
}

TFolderId TFolderTrail::IdOf(QStringView folder) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (QStringView(it->path) == folder) return it->id;
    return {};
}

void TFolderTrail::leaveTop() {
    const Entry& e = entries_.back();
    // A folder the run never found has nothing to lead back to.
    if (e.changed || (e.id.Known() && FolderIdAt(e.path) != e.id)) changed_.push_back(e.path);
    entries_.pop_back();
}

void TFolderTrail::LeaveAll() {
    while (!entries_.empty()) leaveTop();
}

void TFolderTrail::Clear() {
    entries_.clear();
    changed_.clear();
}

// The exchange empties changed_, so the next call returns only folders found after this one.
std::vector<QString> TFolderTrail::TakeChanged() { return std::exchange(changed_, {}); }

}  // namespace tandex::jobs
