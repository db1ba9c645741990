// The folder view's marks after a file operation: the copy engine and the
// delete list report each finished entry here, the properties window
// reports a rename, a time or an attribute change of a row's entry, and a
// save reports the file it wrote. Each keeps the row's differs mark, its
// result and the difference counts of the folder tab and the folder window
// in step.

#include <QDir>
#include <QFile>

#include <array>
#include <vector>

#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/locations.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "folder_view_seam.h"
#include "jobs/folder_compare.h"
#include "jobs/run_context.h"
#include "folder_view.h"
#include "image_view.h"
#include "menus_toolbar.h"
#include "navigation.h"
#include "pane_mouse.h"
#include "pane_view.h"
#include "print_commands.h"
#include "select_commands.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"

namespace tandex::ui {

namespace {

constexpr quint8 kPresent = 0, kDeleted = 1, kPathNotFound = 3, kFolderPresent = 6;
constexpr quint8 kResultMissing = 2;

engine::TFolderEntry* entryOf(const engine::PaneStores& st, int pane, int entry) {
    return st.FolderEntries[size_t(pane)][entry];
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// The time stamp of a local folder, 0 when it cannot be read.
access::FileTime localFolderTime(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    access::FileTime time = 0;
    qint64 attributes = 0;
    if (access::FZGetLocalFileTime(path, time, attributes) != 0) time = 0;
    return time;
}

// The time stamp of a folder a copy has just made; FileTimeNone (shown as
// no time) when it cannot be read.
access::FileTime madeFolderTime(const engine::PaneStores& st, int pane, const engine::TFolderEntry* folder) {
    QString path = st.RootedPath(pane, folder->Path);
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    access::FileTime time = 0;
    if (access::FZClassifyPath(path) == access::locLocal) {
        time = localFolderTime(path);
    } else {
        qint64 size = 0;
        access::TFZFileInfo info;
        if (access::FZGetPathFileTime(path, size, info) == 0) time = info.LastWriteTime;
    }
    return time != 0 ? time : access::FileTimeNone;
}

// The files present on each side, summed as a comparison sums them.
void sumFolderTotals(engine::PaneStores& st) {
    std::array<qint64, 3> totals{0, 0, 0};
    for (int entry = 0; entry < st.FolderEntryCount; ++entry)
        for (int pane = 1; pane <= 2; ++pane) {
            const engine::TFolderEntry* e = entryOf(st, pane, entry);
            if (!e->Empty && e->FolderState == 0 && e->Status == kPresent) totals[size_t(pane)] += e->Size;
        }
    for (int pane = 1; pane <= 2; ++pane) st.FolderTotalSizes[size_t(pane)] = totals[size_t(pane)];
}

// A local root's time read again, 0 for a remote root (it would need a
// connection, and maybe a password, of its own) or one that cannot be read.
access::FileTime localRootTime(const engine::PaneStores& st, int pane) {
    const QString& root = st.FolderRoots[size_t(pane)];
    if (root.isEmpty() || access::FZClassifyPath(root) != access::locLocal) return 0;
    return localFolderTime(root);
}

// The root a pane's entries were compared under, with its separator; the
// shown one where no run recorded it. Empty for a pair list's rows, which
// carry their whole locations.
QString comparedRoot(const engine::PaneStores& st, int pane) {
    QString root = st.ComparedRoots[size_t(pane)].isEmpty() ? st.FolderRoots[size_t(pane)]
                                                             : st.ComparedRoots[size_t(pane)];
    if (!root.isEmpty() && !root.endsWith(u'/')) root += u'/';
    return root;
}

// A local path as the file system resolves its spelling ("a//b", "a/./b").
QString samePathKey(const QString& path) { return path.startsWith(u'/') ? QDir::cleanPath(path) : path; }

// Whether two local files hold the same bytes; false when either cannot
// be read to its end.
bool sameLocalBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    constexpr qint64 kBlock = 1 << 16;
    for (;;) {
        const QByteArray x = fa.read(kBlock), y = fb.read(kBlock);
        if (x != y) return false;
        if (x.isEmpty()) return fa.atEnd() && fb.atEnd();
    }
}

}  // namespace

void TFolderView::changeFolderDiffCount(int delta) {
    auto& tabs = engine::fccTabs();
    const int count = std::max(tabs.GetTabDiffCount() + delta, 0);
    tabs.SetTabDiffCount(count);
    folderView().SetFolderDiffCount(count);
}

void TFolderView::refreshFolderHeaders() {
    auto& st = shown_.Document();
    if (!st.FolderMode) return;
    sumFolderTotals(shown_.Document());
    // A remote root keeps the time its comparison read.
    for (int pane = 1; pane <= 2; ++pane)
        if (const access::FileTime time = localRootTime(shown_.Document(), pane)) st.FileTimes[size_t(pane)] = time;
    controls_.showFileNames();
}

void TFolderView::markEntryCopied(int row, int sourcePane) {
    auto& st = shown_.Document();
    const int entry = shown_.FolderRows().FolderRowEntry(row);
    if (row < 0) refreshFolderHeaders();
    if (row < 0 || entry < 0 || !engine::PaneStores::IsPane(sourcePane)) {
        peers_.panes.repaintPanes();
        return;
    }
    auto& f = shown_.FolderRows();
    const int target = engine::PaneStores::OtherSide(sourcePane);
    engine::TFolderEntry* source = entryOf(st, sourcePane, entry);
    engine::TFolderEntry* copied = entryOf(st, target, entry);
    // Both are real records wherever a comparison put a row; the shared
    // empty record is never written.
    if (source->Empty || copied->Empty) {
        peers_.panes.repaintPanes();
        return;
    }
    copied->Time = source->Time;
    copied->TimeSpan = source->TimeSpan;
    copied->Attributes = source->Attributes;
    copied->Size = source->Size;
    copied->Status = kPresent;
    source->Result = 0;
    copied->Result = 0;
    // The copy takes the source's name, which it nearly always had already.
    const auto nameOf = [](const QString& path) { return QStringView(path).mid(path.lastIndexOf(u'/') + 1); };
    if (nameOf(copied->Path) != nameOf(source->Path)) f.RenameFolderEntry(target, row, lastComponent(source->Path));
    if (entryOf(st, 1, entry)->Differs) {
        f.SetFolderEntryDiffers(entry, false);
        changeFolderDiffCount(-1);
    }
    // The copy made the folders above it on the destination side.
    for (int parent = copied->Parent; parent >= 0 && parent < entry; parent = entryOf(st, target, parent)->Parent) {
        engine::TFolderEntry* folder = entryOf(st, target, parent);
        if (folder->Empty || folder->Status != kPathNotFound) break;
        folder->Status = kFolderPresent;
        folder->Time = madeFolderTime(shown_.Document(), target, folder);
    }
    peers_.panes.repaintPanes();
}

void TFolderView::markFileWritten(const QString& location, const access::TFZFileInfo* written) {
    auto& st = shown_.Document();
    auto& tabs = engine::fccTabs();
    // The entries stay in the stores while a pair of them is shown; without
    // the folder tab no row shows them.
    const int folderTab = tabs.FindTabByViewType(engine::tvFolder);
    if (folderTab < 0 || !tabs.TabSlots[size_t(folderTab)].InUse || st.FolderEntryCount <= 0) return;
    const QString name = lastComponent(location);
    if (name.isEmpty()) return;
    const QString key = samePathKey(location);
    // Usually one row; a file compared against several others has more.
    std::vector<std::pair<int, int>> hits;  // pane, entry
    for (int pane = 1; pane <= 2; ++pane) {
        const QString root = comparedRoot(shown_.Document(), pane);
        for (int entry = 0; entry < st.FolderEntryCount; ++entry) {
            const engine::TFolderEntry* e = entryOf(st, pane, entry);
            if (e->Empty || e->FolderState != 0 || !e->Path.endsWith(name)) continue;
            if (samePathKey(root + e->Path) == key) hits.emplace_back(pane, entry);
        }
    }
    if (hits.empty()) return;
    access::TFZFileInfo info;
    if (written) {
        info = *written;
    } else {
        qint64 size = 0;
        // Unread, the rows would have to guess: they keep what they show.
        if (access::FZGetPathFileTime(location, size, info) != 0) return;
    }

    auto& f = shown_.FolderRows();
    const auto options = jobs::TCompareOptions::FromSettings();
    const quint32 attributeMask = quint32(options.Attributes) & 0xFF;
    int delta = 0;
    for (const auto& [pane, entry] : hits) {
        engine::TFolderEntry* e = entryOf(st, pane, entry);
        e->Size = info.size();
        e->Time = info.LastWriteTime;
        e->TimeSpan = access::tsExact;
        e->Attributes = info.Attributes;
        e->Status = kPresent;
        // A save into a folder missing on this side made it.
        for (int parent = e->Parent; parent >= 0 && parent < entry; parent = entryOf(st, pane, parent)->Parent) {
            engine::TFolderEntry* folder = entryOf(st, pane, parent);
            if (folder->Empty || folder->Status != kPathNotFound) break;
            folder->Status = kFolderPresent;
            folder->Time = madeFolderTime(shown_.Document(), pane, folder);
        }
        // The verdict the comparison would give the pair now, by its rules:
        // sizes, the content where it compares content, then the times.
        const engine::TFolderEntry* other = entryOf(st, engine::PaneStores::OtherSide(pane), entry);
        bool equal = false;
        quint8 result = kResultMissing;
        bool attributesDiffer = false;
        if (!other->Empty && other->Status == kPresent && other->FolderState == 0) {
            const QString otherPath = comparedRoot(shown_.Document(), engine::PaneStores::OtherSide(pane)) + other->Path;
            if (e->Size != other->Size)
                equal = false;
            else if (!jobs::ProgramRunContext().Compare().ContentCompareOn)
                equal = true;
            else
                equal = access::FZClassifyPath(location) == access::locLocal &&
                        access::FZClassifyPath(otherPath) == access::locLocal && sameLocalBytes(location, otherPath);
            attributesDiffer = (attributeMask & e->Attributes) != (attributeMask & other->Attributes);
            const bool timesDiffer =
                access::FZCompareFileTimeSpans(other->Time, other->TimeSpan, e->Time, e->TimeSpan) != 0;
            if (timesDiffer && equal) {
                if (options.DateTime) equal = false;
                result = jobs::kEntryTimeDiffers;
            } else if (!equal) {
                result = jobs::kEntryDiffers;
            } else {
                result = attributesDiffer ? jobs::kEntryAttributesDiffer : 0;
            }
        }
        f.SetFolderEntryResult(entry, result);
        const bool differs = !equal || attributesDiffer;
        const engine::TFolderEntry* marked =
            entryOf(st, 1, entry)->Empty ? entryOf(st, 2, entry) : entryOf(st, 1, entry);
        if ((marked->Differs != 0) != differs) {
            f.SetFolderEntryDiffers(entry, differs);
            delta += differs ? 1 : -1;
        }
    }
    // The folder tab's count and headers, whether it is shown or waits in
    // its slot.
    auto& slot = tabs.TabSlots[size_t(folderTab)];
    slot.DiffCount = std::max(slot.DiffCount + delta, 0);
    folderView().SetFolderDiffCount(slot.DiffCount);
    if (st.FolderMode) {
        refreshFolderHeaders();
        peers_.panes.repaintPanes();
    } else {
        sumFolderTotals(shown_.Document());
        for (int pane = 1; pane <= 2; ++pane)
            if (const access::FileTime time = localRootTime(shown_.Document(), pane)) slot.FileData.FileTimes[size_t(pane)] = time;
    }
}

void TFolderView::markEntryDeleted(int row, int pane) {
    auto& st = shown_.Document();
    const int entry = shown_.FolderRows().FolderRowEntry(row);
    if (row < 0) refreshFolderHeaders();
    if (row < 0 || entry < 0 || !engine::PaneStores::IsPane(pane)) {
        peers_.panes.repaintPanes();
        return;
    }
    auto& f = shown_.FolderRows();
    f.SetFolderRowSelected(pane, row, false);
    engine::TFolderEntry* gone = entryOf(st, pane, entry);
    if (gone->Empty) {
        peers_.panes.repaintPanes();
        return;
    }
    gone->Status = kDeleted;
    gone->Time = 0;
    gone->TimeSpan = access::tsExact;
    gone->Result = kResultMissing;
    engine::TFolderEntry* other = entryOf(st, engine::PaneStores::OtherSide(pane), entry);
    if (entryOf(st, 1, entry)->Differs) {
        // Gone on both sides: the row no longer differs, and neither do the
        // folders above it that differed for its sake alone.
        if (other->Status != kPresent) {
            f.SetFolderEntryDiffers(entry, false);
            changeFolderDiffCount(-1);
        }
        if (!other->Empty) other->Result = kResultMissing;
    } else {
        f.SetFolderEntryDiffers(entry, true);
        changeFolderDiffCount(1);
    }
    peers_.panes.repaintPanes();
}

void TFolderView::markFolderRowResult(int kind, int row, bool differs, bool allowed) {
    auto& f = shown_.FolderRows();
    const int entry = f.FolderRowEntry(row);
    if (entry < 0) return;
    int delta = 0;
    if (differs && allowed && !f.FolderRowDiffers(row)) {
        f.SetFolderRowDiffers(row, true);
        f.SetFolderEntryResult(entry, quint8(kind));
        delta = 1;
    } else if (!differs && f.FolderRowDiffers(row) && f.FolderEntryResult(entry) == kind) {
        f.SetFolderRowDiffers(row, false);
        f.SetFolderEntryResult(entry, 0);
        delta = -1;
    }
    if (delta == 0) return;
    const int count = std::max(folderView().FolderDiffCount() + delta, 0);
    folderView().SetFolderDiffCount(count);
    if (mode_.Type() == vtFolder) engine::fccTabs().SetTabDiffCount(count);
}

}  // namespace tandex::ui
