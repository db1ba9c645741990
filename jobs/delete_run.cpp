/*
 * Deletes a selected list of files across local disks, archives and remote sites, and reports each
 * item's outcome as a text line. Callers go through Prepare, one AddItem per file, Start, then
 * Delete, with Cancel usable while Delete runs and between the steps. AddItem tags each item with
 * its drive class, and any non-local item turns off the trash for the whole run. Delete reuses one
 * access slot while it serves the items and confirms protected files through the host. It records
 * results in Shown and the counters, and can remove folders emptied by the run; closing an archive
 * slot commits or reverts the results of its members.
 */
#include "delete_run.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/locations.h"
#include "config/local_names.h"
#include "config/num_format.h"
#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"

namespace tandex::jobs {

namespace {

// Tested against the attribute word that FZGetAttributes fills, alongside the access layer's own
// read-only and hidden flags.
constexpr quint32 kAttrSystem = 0x4;
const QString kCaption = QStringLiteral("Tandex");

bool isReadOnlyMedium(const QString& type) {
    return type == QLatin1String("iso9660") || type == QLatin1String("udf") || type == QLatin1String("squashfs");
}

// The kernel marks removable disks in sysfs; a partition's flag sits on its
// disk, one level up.
bool isRemovableDevice(const QString& source) {
    // A source not under /dev, such as a virtual or network file system, is never taken as
    // removable.
    if (!source.startsWith(QLatin1String("/dev/"))) return false;
    // Resolves a link such as a by-label name to the real device node, so the sysfs lookup uses
    // the kernel's device name.
    const QString device = QFileInfo(source).canonicalFilePath();
    const QString name = QFileInfo(device.isEmpty() ? source : device).fileName();
    const QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sys.isEmpty()) return false;
    // The first of the two files that opens decides, even when it reads "0"; for a whole disk that
    // is its own flag.
    for (const QString& flag : {sys + QStringLiteral("/removable"), sys + QStringLiteral("/../removable")}) {
        QFile f(flag);
        if (f.open(QIODevice::ReadOnly)) return f.read(1) == "1";
    }
    return false;
}

// The archive a path leads into; empty for a path that ends at an archive
// file, which is a file like any other.
QString archiveFileOf(const QString& path) {
    QString file;
    if (access::FZPathNamesMember(path)) access::FZArchiveFilePath(path, file);
    return file;
}

// Keeps the trailing slash: "/a/b/c.txt" gives "/a/b/". A path with no slash gives an empty
// string.
QString folderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

struct TCategory {
    quint32 attribute;
    int category;
    const char* note;
};
// In the order the questions come.
const TCategory kCategories[] = {
    {access::FZAttrReadOnly, rcWriteProtected, "       ==> Write protected file, canceled by user <=="},
    {access::FZAttrHidden, rcHidden, "       ==> Hidden file, canceled by user <=="},
    {kAttrSystem, rcSystem, "       ==> System file, canceled by user <=="},
};

}  // namespace

// Marker placed between an item's number and its path: ": " for local, "::" for remote and ":-"
// for every other class, read-only included.
QString DriveClassMarker(int driveClass) {
    switch (driveClass) {
    case dcLocal:
        return QStringLiteral(": ");
    case dcRemote:
        return QStringLiteral("::");
    default:
        return QStringLiteral(":-");
    }
}

// Key that groups paths by drive: an archive member's archive, the root of a relative or UNC path,
// or the mount point, which is empty when none is found.
QString DriveKeyOf(const QString& path) {
    const QString archive = archiveFileOf(path);
    if (!archive.isEmpty()) return archive;
    if (!path.startsWith(QLatin1Char('/')) || access::FZIsUncPath(path)) return access::FZPathRoot(path);
    access::TFZMount mount;
    return access::FZMountOf(path, mount) ? mount.mountPoint : QString();
}

// A path whose mount cannot be found counts as remote, so it is never sent to the trash.
int DriveClassOf(const QString& path) {
    if (!archiveFileOf(path).isEmpty()) return dcReadOnly;
    if (!path.startsWith(QLatin1Char('/')) || access::FZIsUncPath(path)) return dcRemote;
    access::TFZMount mount;
    if (!access::FZMountOf(path, mount)) return dcRemote;
    if (isReadOnlyMedium(mount.fsType)) return dcReadOnly;
    if (access::FZIsNetworkFileSystem(mount.fsType) || isRemovableDevice(mount.source)) return dcRemote;
    return dcLocal;
}

QString DeleteLine(int row, const QString& marker, const QString& path) {
    // Rows are zero-based but shown one-based, so row 0 on a local drive reads as the number 1
    // followed by ": " and the path.
    return config::IntToGroupedStr(row + 1, 5, false) + marker + path;
}

// With no host the object falls back to its own fallback_ member, so host_ is never null.
TDeleteList::TDeleteList(engine::FolderRows& rows, TDeleteHost* host) : rows_(rows), host_(host ? host : &fallback_) {}

void TDeleteList::Prepare(int side, int expectedCount) {
    // No mount point looks like this, so the first item always classifies.
    LastDrive = QStringLiteral(" :\\");
    DriveClass = dcLocal;
    DriveMarker = DriveClassMarker(dcLocal);
    ExpectedCount = expectedCount;
    TrashAllowed = true;
    DeleteFailed = false;
    Stopped = false;
    ProcessedCount = 0;
    Items.clear();
    Shown.clear();
    DeletedFolders.clear();
    unsaved_.clear();
    ActionText.clear();
    FolderCountText.clear();
    DelFoldersText.clear();
    DeletedCount = FailedCount = FolderCount = 0;
    Side = side;
    DelState = dsIdle;
}

// The drive is classified only when the key differs from the previous item's, so a run of files on
// one drive costs one mount lookup.
void TDeleteList::AddItem(int row, const QString& path) {
    const QString drive = DriveKeyOf(path);
    if (Items.empty() || drive != LastDrive) {
        LastDrive = drive;
        DriveClass = DriveClassOf(path);
        DriveMarker = DriveClassMarker(DriveClass);
    }
    // One non-local item is enough to make the whole run delete permanently.
    if (DriveClass != dcLocal) TrashAllowed = false;
    Items.push_back({row, path, DeleteLine(row, DriveMarker, path)});
}

// Shown first holds the confirmation lines; Delete replaces them with results. With no items, the
// state drops back to idle and Delete will refuse to run.
bool TDeleteList::Start(int storeSide) {
    StoreSide = storeSide;
    const int n = int(Items.size());
    ActionText = n < 2 ? QStringLiteral("Delete the following file?")
                       : QStringLiteral("Delete the following ") + config::IntToGroupedStr(n, 0, true) +
                             QStringLiteral(" files?");
    Shown.clear();
    for (const TDeleteItem& item : Items) Shown << item.Line;
    if (Items.empty()) {
        DelState = dsIdle;
        config::showMessage(kCaption, QStringLiteral("Nothing is selected!"), config::MsgKind::Information);
        return false;
    }
    DelState = dsWaiting;
    return true;
}

// Only a running delete is interrupted through abort_, so access calls in progress can return
// errUserAborted. Cancel in the idle or stop-requested state does nothing, so repeating it is
// harmless.
void TDeleteList::Cancel() {
    switch (DelState) {
    case dsWaiting:
    case dsFinished:
        DelState = dsIdle;
        break;
    case dsDeleting:
        DelState = dsStopRequested;
        abort_.Request();
        break;
    default:
        break;
    }
}

// Returns 0 when deleted, 1 when the user declined, 2 when the delete failed and 3 when the run
// must stop. Delete only acts on 3.
int TDeleteList::deleteItem(int slot, const TDeleteItem& item, bool toTrash, bool& lastOk) {
    // A link goes itself: its target's attributes are neither asked about
    // nor changed.
    struct stat st;
    const bool link = access::FZSlotAccessKind(slot) == access::akLocal &&
                      config::LocalStat(item.Path, st, false) && S_ISLNK(st.st_mode);
    quint32 attributes = 0;
    // If the attributes cannot be read, no question is asked and the delete is tried as is.
    if (!link && access::FZGetAttributes(slot, attributes) == 0) {
        for (const TCategory& c : kCategories) {
            if (!(attributes & c.attribute)) continue;
            // A remembered answer such as Yes to all skips the question for the rest of the run. A
            // file with several flags is asked about each in the table's order, and a No on any of
            // them keeps the file.
            if (answers_.StepBeforeAsking(c.category) == rsAsk)
                answers_.StoreAnswer(c.category, host_->AskDelete(item.Path, c.category));
            const int answer = answers_.Answer(c.category);
            if (answer == jobs::eaCancelAll) {
                DelState = dsStopRequested;
                return 3;
            }
            if (answer != jobs::eaYes && answer != jobs::eaYesAll) {
                ++FailedCount;
                Shown << item.Line + QStringLiteral(" => NOT deleted!") << QLatin1String(c.note);
                return 1;
            }
            // Hidden has no bit to clear here; Yes deletes the file as it is.
            attributes &= ~c.attribute;
            // The cleared bit is written back before the delete so the access layer is not refused
            // by the protection.
            access::FZSetAttributes(slot, attributes);
        }
    }
    const int code = access::FZDelete(slot, toTrash);
    lastOk = code == 0;
    if (code == access::errUserAborted) {
        // Cut short by the Cancel, not failed: no warning, the run stops.
        ++FailedCount;
        Shown << item.Line + QStringLiteral(" => NOT deleted!")
              << QStringLiteral("       ==> ") + access::FZErrorText(-code, access::eoDelete) + QStringLiteral(" <==");
        DelState = dsStopRequested;
        return 3;
    }
    if (code != 0) {
        // A server that will not take the connection again fails the item
        // before its delete: the line names the connection.
        const bool connection = access::FZSlotAccessKind(slot) == access::akFtp && access::FZFtpConnectFailed();
        DeleteFailed = true;
        ++FailedCount;
        Shown << item.Line + QStringLiteral(" => NOT deleted!")
              << QStringLiteral("       ==> ") +
                     access::FZErrorText(-code, connection ? access::eoSocket : access::eoDelete) +
                     QStringLiteral(" <==");
        return 2;
    }
    ++DeletedCount;
    // A member is gone once its archive is saved, at the slot's close.
    if (access::FZSlotAccessKind(slot) == access::akArchive)
        unsaved_.push_back({item.Row, Shown.size()});
    else
        host_->markEntryDeleted(item.Row, Side);
    Shown << item.Line;
    return 0;
}

// FZClose returns 0 on success; only then are pending archive members marked as deleted in the
// rows. With nothing pending, a failed close changes no count or line.
void TDeleteList::closeSlot(int& slot) {
    const int closed = access::FZClose(slot);
    slot = access::FZNoSlot;
    if (!closed) {
        for (const PendingDelete& p : unsaved_)
            host_->markEntryDeleted(p.row, Side);
    } else {
        const QString why = QStringLiteral("       ==> ") +
                            access::FZErrorText(-closed, access::eoDelete) + QStringLiteral(" <==");
        // From the last: each line's place holds while the lines after it move.
        for (auto p = unsaved_.rbegin(); p != unsaved_.rend(); ++p) {
            Shown[p->line] += QStringLiteral(" => NOT deleted!");
            Shown.insert(p->line + 1, why);
            --DeletedCount;
            ++FailedCount;
            DeleteFailed = true;
        }
    }
    unsaved_.clear();
}

void TDeleteList::Delete(bool toTrash) {
    // Only runs after a successful Start, so a second call during or after a run does nothing.
    if (DelState != dsWaiting) return;
    // abort_ is reset before the scope is taken, so a stop requested in an earlier run does not
    // end this one.
    abort_.Reset();
    const access::TJobAbortScope job(&abort_);
    // Answers such as Yes to all hold only within one run.
    answers_.ResetAnswers();
    DelState = dsDeleting;
    DeletedCount = FailedCount = FolderCount = ProcessedCount = 0;
    DeleteFailed = false;
    Stopped = false;
    if (!TrashAllowed) toTrash = false;
    host_->SetWaitText(QStringLiteral("Deleting files, please wait ..."));
    Shown.clear();
    DeletedFolders.clear();

    int slot = access::FZNoSlot;
    bool lastOk = false;
    bool archiveSlot = false;
    bool openFailed = false;
    const int n = int(Items.size());
    sincePump_.invalidate();
    // ProcessedCount is updated in the increment, so an item that ends the loop with break is not
    // counted. A stop on item 3 of 5 leaves it at 2.
    for (int i = 0; i < n; ProcessedCount = ++i) {
        // Lets a Cancel click reach Cancel while the loop runs; DelState is checked straight
        // after.
        pumpEvents();
        if (DelState == dsStopRequested) break;
        host_->SetProgress(i, n);
        const TDeleteItem& item = Items[size_t(i)];
        const bool inArchive = !archiveFileOf(item.Path).isEmpty();
        int code = 0;
        // A slot moved to another location class or site would keep its own
        // connection and act there: such an item gets a slot of its own.
        if (slot != access::FZNoSlot && !access::FZSlotServes(slot, item.Path, inArchive))
            closeSlot(slot);
        if (slot == access::FZNoSlot) {
            code = access::FZOpen(item.Path, access::twGenAccess, inArchive, slot);
            if (code == access::errUserAborted) {
                // The Cancel came while the location was reached for.
                slot = access::FZNoSlot;
                lastOk = false;
                ++FailedCount;
                Shown << item.Line + QStringLiteral(" => NOT deleted!")
                      << QStringLiteral("       ==> ") + access::FZErrorText(-code, access::eoSocket) +
                             QStringLiteral(" <==");
                DelState = dsStopRequested;
                break;
            }
            if (code != 0) {
                // Positive: the access layer shows the text in its box, once.
                const QString text = access::FZErrorText(openFailed ? -code : code, access::eoSocket);
                openFailed = true;
                slot = access::FZNoSlot;
                lastOk = false;
                DeleteFailed = true;
                ++FailedCount;
                Shown << item.Line + QStringLiteral(" => NOT deleted!")
                      << QStringLiteral("       ==> ") + text + QStringLiteral(" <==");
                // No slot is open now, so the next item tries FZOpen again.
                continue;
            }
        } else {
            // A reused slot is pointed at the new item instead of being reopened.
            access::FZSetArchiveDetect(slot, inArchive);
            code = access::FZSetPath(slot, item.Path);
        }
        // Records the kind of the slot last used, which decides whether empty folders may be
        // removed.
        archiveSlot = access::FZSlotAccessKind(slot) == access::akArchive;
        if (code != 0) {
            lastOk = false;
            DeleteFailed = true;
            ++FailedCount;
            Shown << item.Line + QStringLiteral(" => NOT deleted!")
                  << QStringLiteral("       ==> ") + access::FZErrorText(-code, access::eoDelete) +
                         QStringLiteral(" <==");
            continue;
        }
        if (deleteItem(slot, item, toTrash, lastOk) == 3) break;
    }

    FolderCount = 0;
    // Folder removal needs the run not stopped, the option on, the last item deleted, a
    // non-archive slot and an open one.
    if (DelState == dsDeleting && DeleteEmptyFolders && lastOk && !archiveSlot && slot != access::FZNoSlot) {
        host_->SetWaitText(QStringLiteral("Deleting folders, please wait ..."));
        removeEmptyFolders(slot);
    }
    // Closing here also commits or reverts the members of an archive slot.
    if (slot != access::FZNoSlot) closeSlot(slot);
    host_->SetWaitText(QString());
    // A stop that came after the last file only cut the folders short,
    // and only when they were to go.
    Stopped = DelState == dsStopRequested && (ProcessedCount < n || DeleteEmptyFolders);
    host_->SetProgress(ProcessedCount, n);
    finishTexts();
    host_->markEntryDeleted(-1, 3);
    // For a single item the warning names that file; otherwise it notes that the failed files stay
    // selected.
    if (DeleteFailed)
        config::showMessage(kCaption,
                            n == 1 ? QStringLiteral("The file couldn't be deleted!")
                                   : QStringLiteral("One or more files couldn't be deleted!\r(these files are "
                                                    "still selected)"),
                            config::MsgKind::Warning);
    // A later Cancel returns the list from here to idle.
    DelState = dsFinished;
}

void TDeleteList::pumpEvents() {
    constexpr qint64 kPumpEveryMs = 30;
    if (sincePump_.isValid() && sincePump_.elapsed() < kPumpEveryMs) return;
    config::eventPump().processEvents();
    sincePump_.start();
}

void TDeleteList::removeEmptyFolders(int& slot) {
    // Nothing at or above the side's comparison root is ever removed: the
    // root is what the user compared, and what lies above it was never
    // part of the comparison.
    const auto& stores = rows_.Document();
    // Any StoreSide other than 2 uses store 1.
    const size_t side = StoreSide == 2 ? 2 : 1;
    QString root = stores.ComparedRoots[side].isEmpty() ? stores.FolderRoots[side] : stores.ComparedRoots[side];
    if (root.isEmpty()) return;
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
    auto& entries = rows_.Document().FolderEntries[side];

    QString previous;
    for (const TDeleteItem& item : Items) {
        pumpEvents();
        if (DelState == dsStopRequested) break;
        QString folder = folderOf(item.Path);
        // Only compared with the folder of the item just before, so the list is cheapest when it
        // is sorted by folder; archive members are never considered.
        if (folder == previous || !archiveFileOf(item.Path).isEmpty()) continue;
        previous = folder;
        if (!folder.startsWith(root)) continue;
        if (slot != access::FZNoSlot && !access::FZSlotServes(slot, folder, false)) {
            access::FZClose(slot);
            slot = access::FZNoSlot;
        }
        // A folder whose location cannot be opened is skipped, and the next item tries again.
        if (slot == access::FZNoSlot && access::FZOpen(folder, access::twGenAccess, false, slot) != 0) {
            slot = access::FZNoSlot;
            continue;
        }
        // Starts at the item's own entry; each removed folder moves one parent up, so the first
        // removed folder marks the item's parent.
        int entry = rows_.FolderRowEntry(item.Row);
        // For example, with root "/r/" and item "/r/a/b/f.txt", "/r/a/b/" and then "/r/a/" are
        // tried. The climb stops at "/r/", which is no longer than the root.
        while (folder.size() > root.size() && folder.startsWith(root)) {
            // Only real folders: a link to a folder was not selected, and
            // removing it would take the way to what it points at.
            if (access::FZSlotAccessKind(slot) == access::akLocal &&
                QFileInfo(folder.left(folder.size() - 1)).isSymLink())
                break;
            // A folder that still holds anything fails to go and ends the climb, so its parents
            // are kept too.
            if (access::FZSetPath(slot, folder) != 0 || access::FZRemoveFolder(slot) != 0) break;
            entry = rows_.FolderEntryParent(StoreSide, entry);
            // Gap entries have no object to update.
            if (entry >= 0 && !entries.IsGap(entry)) entries[entry]->Status = 3;
            ++FolderCount;
            DeletedFolders << folder;
            folder = folderOf(folder.left(folder.size() - 1));
        }
    }
    // Built even when no folder was removed, giving a zero count.
    FolderCountText = config::IntToGroupedStr(FolderCount, 0, true) + QStringLiteral(" folders deleted");
    DelFoldersText = QStringLiteral("Following ") + FolderCountText + QStringLiteral(":");
}

void TDeleteList::finishTexts() {
    const auto num = [](int v) { return config::IntToGroupedStr(v, 0, true); };
    // For example, a stop with 5 items, 2 deleted and 1 failed reads "Canceled: following 2 of 5
    // files deleted, but 1 not deleted:".
    if (Stopped) {
        // A stopped list says so, and of how many: the items it never
        // reached are neither deleted nor listed.
        if (Items.size() == 1 && DeletedCount == 0)
            ActionText = QStringLiteral("Canceled: didn't delete the file.");
        else
            ActionText = QStringLiteral("Canceled: following ") + num(DeletedCount) + QStringLiteral(" of ") +
                         num(int(Items.size())) + QStringLiteral(" files deleted") +
                         (FailedCount > 0 ? QStringLiteral(", but ") + num(FailedCount) +
                                                QStringLiteral(" not deleted:")
                                          : QStringLiteral(":"));
        return;
    }
    if (Items.size() == 1)
        ActionText = FailedCount > 0 ? QStringLiteral("Didn't delete the following file:")
                                     : QStringLiteral("Deleted the following file:");
    else if (FailedCount > 0)
        ActionText = QStringLiteral("Following ") + num(DeletedCount) + QStringLiteral(" files deleted, but ") +
                     num(FailedCount) + QStringLiteral(" not deleted:");
    else
        ActionText = QStringLiteral("Following ") + num(DeletedCount) + QStringLiteral(" files deleted:");
}

// Gives the folder count or the file count, matching whichever list is on display.
QString TDeleteList::ShownCountText(bool foldersShown) const {
    return foldersShown ? config::IntToGroupedStr(FolderCount, 0, true) + QStringLiteral(" folders deleted")
                        : config::IntToGroupedStr(DeletedCount, 0, true) + QStringLiteral(" files deleted");
}

}  // namespace tandex::jobs
