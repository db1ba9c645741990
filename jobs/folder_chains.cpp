// The folder rows of a comparison and the files that exist only on the
// right. Folder rows are made lazily, the whole chain of a folder at once
// and each level once, when the first entry below it is written; with a
// folder pair list the two sides' paths are aligned level by level. Every
// right folder whose left counterpart the loop meets is listed once, and
// what it holds that the left lacks becomes rows of its own.

#include "jobs/folder_compare.h"

#include "access/access_slots.h"
#include "access/archive_slots.h"
#include "access/cloud_files.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/os_errors.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/folder_rows.h"
#include "jobs/local_listing.h"
#include "jobs/prescan.h"
#include "jobs/right_ahead.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace tandex::jobs {

using namespace tandex::access;

namespace {

// A placeholder level: a no-break space and the separator.
const QString kPlaceholder = QStringLiteral("\u00A0/");

// The path with n placeholder levels in front of its first level (behind
// a masked prefix, which is no level).
QString insertPadding(const QString& path, int n) {
    if (n <= 0) return path;
    const int mask = engine::MaskPathPrefix(path);
    return path.left(mask) + kPlaceholder.repeated(n) + path.mid(mask);
}

// Level k of a folder text is the text up to its (k+1)-th separator; the
// last level is the whole text. A separator right behind the masked
// prefix (or at the start) opens no level. Where each level ends: the
// texts themselves are made only for the levels a chain adds, for a
// folder thousands of levels deep would make millions of characters of
// them at each of its files.
std::vector<qsizetype> levelEnds(const QString& folder) {
    std::vector<qsizetype> ends;
    const int mask = engine::MaskPathPrefix(folder);
    if (folder.size() <= mask) return ends;
    for (qsizetype i = mask + 1; i < folder.size(); ++i)
        if (folder[i] == u'/') ends.push_back(i);
    ends.push_back(folder.size());
    return ends;
}

// How many levels of a chain are those of the chain before: the same
// texts, each as long and alike up to where the two texts part.
size_t sharedLevels(const QString& text, const std::vector<qsizetype>& ends, const QString& last,
                    const std::vector<qsizetype>& lastEnds) {
    const qsizetype n = std::min(text.size(), last.size());
    qsizetype alike = 0;
    while (alike < n && text[alike] == last[alike])
        ++alike;
    size_t k = 0;
    while (k < ends.size() && k < lastEnds.size() && ends[k] == lastEnds[k] && ends[k] <= alike)
        ++k;
    return k;
}

QString folderWithoutSeparator(const QString& path) {
    return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'))));
}

QString namePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

using FolderId = std::pair<quint64, quint64>;

// The identities of the local folders from root down to folder (each text
// with its separator, folder below root). The first that is a folder
// above it once more, a link back, ends them and is named in linkBack.
std::vector<FolderId> localFolderIds(const QString& root, const QString& folder, QString& linkBack) {
    std::vector<FolderId> ids;
    linkBack.clear();
    if (root.isEmpty() || !folder.startsWith(root)) return ids;
    for (qsizetype end = root.size(); end > 0 && end <= folder.size();
         end = folder.indexOf(QLatin1Char('/'), end) + 1) {
        const QString path = folder.left(end);
        QString local;
        struct stat st;
        if (!FZLocalPathOf(path, local) || !statDeep(config::LocalNameFromText(local).constData(), st)) break;
        const FolderId id{quint64(st.st_dev), quint64(st.st_ino)};
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            linkBack = path;
            break;
        }
        ids.push_back(id);
    }
    return ids;
}

bool unsafeRemoteName(const QString& name) {
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
           name.contains(QLatin1Char('/'));
}

}  // namespace

const TFZMasks& TCompareRun::masks() const {
    if (pairList() && pairMasks_) return *pairMasks_;
    return Filter->Masks;
}

QString TCompareRun::shown(int side, const QString& path) const {
    if (pairList()) return insertPadding(path, padding_[side]);
    return path.mid((side == 1 ? LeftRootLength : RightRootLength) - 1);
}

// ---- folder markers ---------------------------------------------------------

void TCompareRun::folderMarker(const engine::TScanItem& item) {
    auto& fc = context_.Compare();
    setRightListing(QString(), 0, TFZDDir{});
    rightFiles_.clear();
    rightFilesFolder_.clear();
    rightFilesMissing_ = 0;
    positionInUse_ = item.Position;
    // The walk's listing of the folder (published before this item) serves
    // its right-only scan and its row; taken, so that the listings of a
    // large tree do not pile up behind the run.
    leftTopFolder_ = pairList() ? item.Name : CurLeftRoot + item.Name.mid(positionInUse_ - 1);
    leftTop_ = fc.LeftAccessKind == akLocal ? fc.PreScanReport.TakeListing(leftTopFolder_) : nullptr;
    if (pairList()) {
        CurLeftRoot = item.Name;
        const QString right = item.FolderPath;
        FZSetPath(RightSlot, right);
        if (fc.RightAccessKind == akFtp)
            FZFtpRemotePath(RightSlot, right, CurRightRoot);
        else
            CurRightRoot = right;
        rightReachable_ = FZCheckLocation(RightSlot) == 0;
        // The pair's masks: include, exclude and excluded folders.
        const QString sep = QStringLiteral(" - ");
        const QString& label = item.Label;
        const qsizetype a = label.indexOf(sep);
        const qsizetype b = a < 0 ? -1 : label.indexOf(sep, a + sep.size());
        const QString include = a < 0 ? label : label.left(a);
        const QString exclude = a < 0 ? QString() : b < 0 ? label.mid(a + sep.size()) : label.mid(a + sep.size(), b - a - sep.size());
        const QString folders = b < 0 ? QString() : label.mid(b + sep.size());
        if (!pairMasks_) pairMasks_ = std::make_unique<TFZMasks>();
        pairMasks_->set(include, exclude, folders);
        if (rightReachable_) ScanRightOnly(CurRightRoot);
    } else if (rightReachable_) {
        ScanRightOnly(CurRightRoot + item.Name.mid(positionInUse_ - 1));
    }
    // The folder's entries were read: the walk's on the left, the scan's
    // on the right. What the loop reads in it from now on must come from
    // those very folders.
    if (trailed_[0]) trails_[0].Visit(leftTopFolder_, leftTop_ ? leftTop_->Id : TFolderId{});
    if (trailed_[1] && rightReachable_) {
        const QString right = pairList() ? CurRightRoot : CurRightRoot + item.Name.mid(positionInUse_ - 1);
        trails_[1].Visit(right, right == rightTopFolder_ ? rightTopId_ : TFolderId{});
    }
    reportChangedFolders();
    folderChainPending_ = true;
    ++Folders;
    if (firstMarker_ && Batch && context_.Compare().PreScanRunning.load()) {
        unlistedLogAt_ = context_.Logs().LogLineCount(kCompareLog);
        errorBeforeUnlisted_ = context_.Compare().FCErrorCode != 0;
    }
    firstMarker_ = false;
    if (unlistedLogAt_ < 0) reportUnlisted();
}

void TCompareRun::reportDeferredUnlisted() {
    auto& fc = context_.Compare();
    // All of them, as a run after the whole walk would have them: the
    // walk's end wakes the wait.
    WaitForWalk(context_, [] { return false; });
    const int from = context_.Logs().LogLineCount(kCompareLog);
    const int code = fc.FCErrorCode;
    fc.FCErrorCode = errorBeforeUnlisted_ ? code : 0;
    reportUnlisted();
    if (fc.FCErrorCode == 0) fc.FCErrorCode = code;
    context_.Logs().MoveLogLines(kCompareLog, from, unlistedLogAt_);
    unlistedLogAt_ = -1;
}

void TCompareRun::reportUnlisted() {
    const std::vector<TUnlistedFolder> unlisted = context_.Compare().PreScanReport.Unlisted();
    for (size_t i = unlistedReported_; i < unlisted.size(); ++i) {
        if (unlisted[i].Code == errInternet) FZSetLastMessage(unlisted[i].Message);
        // Its files were never compared: like a file given up, the folder
        // counts as a difference, so that no view calls the trees equal.
        ++Differences;
        // A listing the user's Cancel broke off is the run's cancel, no
        // error of the folder's.
        if (cancelledRead(unlisted[i].Code)) continue;
        folderUnread(unlisted[i].Code, unlisted[i].Path);
    }
    unlistedReported_ = std::max(unlistedReported_, unlisted.size());
}

void TCompareRun::checkLimits() {
    if (EntryIndex + DroppedRows > EntryLimit || Document().FolderPairCount > FolderPairLimit) EntryLimitReached();
}

void TCompareRun::EntryLimitReached() {
    auto& fc = context_.Compare();
    if (fc.RunState.load() != rsComparing) return;
    auto& st = Document();
    const int at = std::min(EntryIndex, engine::kLineSlots - 1);
    for (int pane = 1; pane <= 2; ++pane)
        st.SetFolderEntryStatus(at, 7, engine::kMaxEntryText, st.FolderEntries[size_t(pane)]);
    EntryIndex = at + 1;
    if (context_.Settings().ESWarnBox)
        context_.Messages().showMessage(
            {QStringLiteral("Warning:"), engine::kMaxEntryText, config::MsgKind::Warning});
    fc.RunState.store(rsStopped);
    // What was compared is not the whole tree: a batch run must not report
    // it as its result.
    storeError(errNotEnoughMemory);
}

// ---- folder chains ----------------------------------------------------------

void TCompareRun::AddPendingFolderChain() {
    makeChain(LeftPath, RightPath);
    folderChainPending_ = false;
}

void TCompareRun::makeChain(const QString& leftPath, const QString& rightPath) {
    QString left = folderWithoutSeparator(leftPath);
    QString right = folderWithoutSeparator(rightPath);
    if (!pairList()) {
        left = left.mid(LeftRootLength - 1);
        right = right.mid(RightRootLength - 1);
    }
    auto& fc = context_.Compare();
    fc.MaxFolderDepth = std::max(fc.MaxFolderDepth, AddFolderChain(left, right));
}

void TCompareRun::AlignPairPaths(const QString& leftFolder, const QString& rightFolder) {
    const int left = int(levelEnds(leftFolder).size());
    const int right = int(levelEnds(rightFolder).size());
    padding_[1] = std::max(0, right - left);
    padding_[2] = std::max(0, left - right);
}

int TCompareRun::AddFolderChain(const QString& leftFolder, const QString& rightFolder) {
    auto& st = Document();
    const bool pairs = pairList();
    if (pairs) {
        AlignPairPaths(leftFolder, rightFolder);
    } else {
        padding_[1] = padding_[2] = 0;
    }
    const QString leftText = insertPadding(leftFolder, padding_[1]);
    // A single pair's right folder has the left one's relative path.
    const QString rightText = pairs ? insertPadding(rightFolder, padding_[2]) : leftText;
    std::vector<qsizetype> leftEnds = levelEnds(leftText);
    std::vector<qsizetype> rightEnds = pairs ? levelEnds(rightText) : leftEnds;
    const int count = int(std::min(leftEnds.size(), rightEnds.size()));
    leftEnds.resize(size_t(count));
    rightEnds.resize(size_t(count));
    // The levels the last chain shares are there already.
    const int shared =
        int(std::min(sharedLevels(leftText, leftEnds, chainLeft_, chainLeftEnds_),
                     sharedLevels(rightText, rightEnds, chainRight_, chainRightEnds_)));
    // The real folder of a level: below its root, or its aligned path
    // without the placeholders.
    auto realPath = [&](int side, const QString& level) {
        if (!pairs) return (side == 1 ? CurLeftRoot : CurRightRoot) + level;
        const int mask = engine::MaskPathPrefix(level);
        return level.left(mask) + level.mid(mask + kPlaceholder.size() * padding_[side]);
    };
    for (int k = shared; k < count; ++k) {
        const QString left = leftText.left(leftEnds[size_t(k)]);
        const QString right = pairs ? rightText.left(rightEnds[size_t(k)]) : left;
        const auto key1 = qint32(keys_.MakeLineKey(left));
        const qint32 key2 = pairs ? qint32(keys_.MakeLineKey(right)) : 0;
        const bool isNew = pairs ? st.IsNewFolderTriple(k, key1, key2, left, right) : st.IsNewFolderPair(k, key1, left);
        if (!isNew) continue;
        FileTime time = 0;
        quint32 attributes = 0;
        if (k < padding_[1]) {
            time = FileTimeNone;
        } else {
            chainFolderTime(1, realPath(1, left), time, attributes);
        }
        st.SetFolderEntryFolder(k, EntryIndex, attributes, st.FolderEntries[1], left, time);
        time = 0;
        attributes = 0;
        if (!rightReachable_) {
            // A time of 0 shows the right folder as not found.
        } else if (k < padding_[2]) {
            time = FileTimeNone;
        } else {
            chainFolderTime(2, realPath(2, right), time, attributes);
        }
        st.SetFolderEntryFolder(k, EntryIndex, attributes, st.FolderEntries[2], right, time);
        st.AddFolderPair(key1, key2, k, left, pairs ? right : QString());
        ++EntryIndex;
    }
    chainLeft_ = leftText;
    chainRight_ = rightText;
    chainLeftEnds_ = std::move(leftEnds);
    chainRightEnds_ = std::move(rightEnds);
    return count - 1;
}

bool TCompareRun::belowMissing(int side, const QString& folder) const {
    const QString& missing = missing_[side == 1 ? 0 : 1];
    return !missing.isEmpty() && folder.startsWith(missing);
}

// A folder of a chain: the stat made of it already, else its own. Below a
// local folder that is not there, no folder is either: time and attributes
// stay 0, as a failed stat leaves them.
void TCompareRun::chainFolderTime(int side, const QString& path, FileTime& time, quint32& attributes) {
    if (statedFolder(side, path, time, attributes)) return;
    const auto& fc = context_.Compare();
    const int kind = side == 1 ? fc.LeftAccessKind : fc.RightAccessKind;
    const bool local = kind == akLocal;
    if (local && belowMissing(side, path + u'/')) return;
    const FileTime timeBefore = time;
    const quint32 attributesBefore = attributes;
    int code = GetFolderTime(path, side == 1 ? LeftSlot : RightSlot, kind, time, attributes);
    while (skipSpent(code)) {
        time = timeBefore;
        attributes = attributesBefore;
        code = GetFolderTime(path, side == 1 ? LeftSlot : RightSlot, kind, time, attributes);
    }
    if (local && (code == errFileNotFound || code == errPathNotFound)) missing_[side == 1 ? 0 : 1] = path + u'/';
    // A look-up the user's Cancel broke off found nothing out: the folder
    // is shown as one whose time is not known, never as one not found.
    if (cancelledRead(code)) {
        time = FileTimeNone;
        attributes = FZAttrDirectory;
    }
}

bool TCompareRun::statedFolder(int side, const QString& path, FileTime& time, quint32& attributes) const {
    const auto& fc = context_.Compare();
    if ((side == 1 ? fc.LeftAccessKind : fc.RightAccessKind) != akLocal) return false;
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const QString key = p + QLatin1Char('/');
    FileTime stated = 0;
    quint32 mode = 0;
    if (side == 1) {
        const std::shared_ptr<const TListedFolder> listed =
            key == leftTopFolder_ ? leftTop_ : fc.PreScanReport.Listing(key);
        if (!listed) return false;
        stated = listed->Time;
        mode = listed->Mode;
    } else if (key == rightTopFolder_) {
        stated = rightTopTime_;
        mode = rightTopMode_;
    } else {
        const auto it = std::find_if(rightAncestors_.begin(), rightAncestors_.end(),
                                     [&](const RightAncestor& a) { return a.id && a.path == key; });
        if (it == rightAncestors_.end()) return false;
        stated = it->time;
        mode = it->mode;
    }
    // Only a folder was ever opened and listed; anything else takes the
    // path's own stat and its answer.
    if (!S_ISDIR(mode_t(mode))) return false;
    time = stated;
    attributes = FZLocalAttributes(mode_t(mode), namePart(p));
    return true;
}

int TCompareRun::GetFolderTime(const QString& path, int slot, int kind, FileTime& time, quint32& attributes) {
    time = 0;
    attributes = 0;
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    // folderOnly: a file of the folder's name is no folder of that name,
    // and the folder is not there.
    auto local = [&](bool folderOnly) {
        QString native;
        if (!FZLocalPathOf(p, native)) return int(errShareNotFound);
        struct stat st;
        if (!statEntryDeep(config::LocalNameFromText(native).constData(), st))
            return FZCodeForPath(errno, native);
        if (folderOnly && !S_ISDIR(st.st_mode)) return int(errPathNotFound);
        time = FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        attributes = FZLocalAttributes(st.st_mode, namePart(p));
        return 0;
    };
    switch (kind) {
        case akLocal:
            return local(true);
        case akFtp: {
            // A folder's time is its entry in its parent's listing. The
            // server's root has no parent, and its own listing never names
            // it: reading the whole of it would find nothing.
            QString remote;
            FZFtpRemotePath(slot, p, remote);
            if (remote.size() > 1 && remote.endsWith(QLatin1Char('/'))) remote.chop(1);
            if (remote.endsWith(QLatin1Char('/'))) return 0;
            const int r = FZGetFtpFolderTime(slot, p, time, attributes);
            if (attributes == quint32(-1)) attributes = 0;
            return r;
        }
        case akArchive: {
            qint64 a = 0;
            const int r = FZGetArchiveFolderTime(slot, p, time, a);
            if (!r && time != 0) {
                attributes = a < 0 ? 0 : quint32(a);
                return 0;
            }
            // The archive file itself, or a folder beside it.
            return local(false);
        }
        case akCloud:
            time = FileTimeNone;
            attributes = FZAttrDirectory;
            return 0;
        default:
            return errInvalidParameter;
    }
}

// ---- right-only files -------------------------------------------------------

int TCompareRun::listRight(const QString& folder, TFZDDir& listing) {
    int r = listRightOnce(folder, listing);
    while (skipSpent(r)) {
        listing = TFZDDir{};
        r = listRightOnce(folder, listing);
    }
    return r;
}

int TCompareRun::listRightOnce(const QString& folder, TFZDDir& listing) {
    int r = 0;
    switch (context_.Compare().RightAccessKind) {
        case akFtp: {
            QString location;
            FZFtpDisplayUrl(RightSlot, folder, true, location);
            r = FZSetPath(RightSlot, location);
            if (!r) r = FZListFtp(RightSlot, listing);
            // A server names a folder that is not there by its reply text
            // alone; the folder check tells it from a listing that failed.
            if (r == errInternet) {
                const QString message = FZLastMessage();
                if (FZCheckLocation(RightSlot) == errPathNotFound) return errPathNotFound;
                FZSetLastMessage(message);
            }
            return r;
        }
        case akArchive:
            r = FZSetPath(RightSlot, folder);
            if (!r) r = FZListArchiveFolder(RightSlot, listing);
            return r;
        case akCloud:
            r = FZSetPath(RightSlot, folder);
            if (!r) r = FZListCloudFolder(RightSlot, listing);
            return r;
        default:
            return errInvalidParameter;
    }
}

// The listing the loop's look-ups in folder use from now on; its index
// goes with the listing it was made of.
void TCompareRun::setRightListing(const QString& folder, int code, TFZDDir&& listing) {
    rightListing_ = std::move(listing);
    rightListingFolder_ = folder;
    rightListingCode_ = code;
    rightIndex_ = TFZDDirIndex();
    rightIndexed_ = false;
}

// A folder that is not there ends its level quietly; one that is there
// and cannot be read is a failure of the run.
bool TCompareRun::listRightEntries(const QString& folder, bool top, std::vector<RightEntry>& entries) {
    auto fail = [&](int code) {
        if (cancelledRead(code)) return false;
        if (code != errFileNotFound && code != errPathNotFound) folderUnread(code, folder);
        return false;
    };
    if (context_.Compare().RightAccessKind != akLocal) {
        TFZDDir listing;
        if (const int r = listRight(folder, listing)) {
            if (top) {
                // The loop's lookups in this folder need not ask again.
                setRightListing(folder, r, TFZDDir{});
            }
            return fail(r);
        }
        const int count = int(std::min<size_t>(size_t(std::max(listing.Count, 0)), listing.Items.size()));
        for (int i = 0; i < count; ++i) {
            const TFZItem& item = listing.Items[size_t(i)];
            if (unsafeRemoteName(item.Name)) continue;
            RightEntry e;
            e.name = item.Name;
            e.raw = config::LocalNameFromText(item.Name).toStdString();
            e.folder = item.Attr & FZAttrDirectory;
            e.size = e.folder ? 0 : std::max<qint64>(item.Size, 0);
            e.time = item.Time;
            e.timeSpan = item.TimeSpan;
            e.attributes = item.Attr;
            entries.push_back(std::move(e));
        }
        std::sort(entries.begin(), entries.end(),
                  [](const RightEntry& a, const RightEntry& b) { return a.name < b.name; });
        if (top) setRightListing(folder, 0, std::move(listing));
        // An empty remote listing cannot be told from a missing folder.
        return !entries.empty();
    }

    QString local;
    if (!FZLocalPathOf(folder, local)) return fail(errShareNotFound);
    const bool missing = belowMissing(2, folder);
    if (RightAhead && !missing) {
        if (const std::shared_ptr<const TRightListing> listing = RightAhead->Take(folder))
            return takeRightListing(folder, top, *listing, entries);
    }
    const int fd = missing ? -1
                           : openDeep(AT_FDCWD, config::LocalNameFromText(local).constData(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int code = missing ? int(errPathNotFound) : config::ResultCodeOfErrno(errno);
        if (code == errFileNotFound || code == errPathNotFound) {
            if (!missing) missing_[1] = folder;
            if (top) {
                // None of its files can be there: the loop needs not look.
                rightFilesFolder_ = folder;
                rightFilesMissing_ = errPathNotFound;
            }
        }
        return fail(code);
    }
    FdCloser closer{fd};
    struct stat self;
    if (::fstat(fd, &self) != 0) return fail(config::ResultCodeOfErrno(errno));
    const std::pair<quint64, quint64> id{quint64(self.st_dev), quint64(self.st_ino)};
    if (rightLinkBack(folder, top, id)) return false;
    rightListedId_ = FolderIdOf(self);
    if (top) {
        rightTopFolder_ = folder;
        rightTopTime_ = FZFileTimeOf(self.st_mtim.tv_sec, self.st_mtim.tv_nsec);
        rightTopMode_ = quint32(self.st_mode);
        rightTopId_ = rightListedId_;
    }
    const bool deferred = rightStatsDeferred();
    const bool read = readFolder(fd, folderBuffer_, [&](const char* n, unsigned char type) {
        if (deferred && type == DT_REG) {
            RightEntry& e = entries.emplace_back();
            e.raw = n;
            e.stated = false;
            return;
        }
        struct stat st;
        if (!statEntry(fd, n, st)) return;  // gone since it was listed
        // A link back to this folder or one above: listed as the link, as
        // the walk lists one on the left.
        if (subfolders_)
            listAsLinkBack(fd, n, st, [&](const struct stat& s) {
                const std::pair<quint64, quint64> entryId{quint64(s.st_dev), quint64(s.st_ino)};
                return entryId == id || std::find(rightOnPath_.begin(), rightOnPath_.end(),
                                                  entryId) != rightOnPath_.end();
            });
        RightEntry& e = entries.emplace_back();
        e.raw = n;
        setRightEntry(e, st.st_mode, qint64(st.st_size), FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    });
    if (!read) {
        entries.clear();
        return fail(config::ResultCodeOfErrno(errno));
    }
    std::sort(entries.begin(), entries.end(), [](const RightEntry& a, const RightEntry& b) { return a.raw < b.raw; });
    if (top) {
        rightFilesFolder_ = folder;
        // The loop opens the folder's files relative to it: the listing's
        // descriptor serves for that, no walk down its path once more.
        OpenFolder& held = openFolders_[1];
        if (held.fd >= 0) ::close(held.fd);
        held.path = folder;
        held.fd = std::exchange(closer.fd, -1);
    }
    rightOnPath_.push_back(id);
    return true;
}

// A listing read ahead, as the loop's own would have been; the loop opens
// the folder's files by their paths, with no descriptor of it held. The
// workers may still look at it: its names are copied.
bool TCompareRun::takeRightListing(const QString& folder, bool top, const TRightListing& listing,
                                   std::vector<RightEntry>& entries) {
    const std::pair<quint64, quint64> id{listing.Device, listing.Inode};
    if (rightLinkBack(folder, top, id)) return false;
    rightListedId_ = {listing.Device, listing.Inode};
    if (top) {
        rightTopFolder_ = folder;
        rightTopTime_ = listing.Time;
        rightTopMode_ = listing.Mode;
        rightTopId_ = rightListedId_;
    }
    entries.reserve(listing.Entries.size());
    // A file listed by name alone waits for its stat where the loop's own
    // listing would have left it too; where the filter needs it, it is
    // made now, and a file gone since is left out as that listing would.
    const bool deferred = rightStatsDeferred();
    for (const TRightListed& listed : listing.Entries) {
        RightEntry& e = entries.emplace_back();
        e.raw = listed.Raw;
        if (listed.Stated)
            setRightEntry(e, listed.Mode, listed.Size, listed.Time);
        else if (deferred)
            e.stated = false;
        else if (!statRightEntry(folder, e))
            entries.pop_back();
    }
    if (top) rightFilesFolder_ = folder;
    rightOnPath_.push_back(id);
    ++FoldersReadAhead;
    return true;
}

void TCompareRun::setRightEntry(RightEntry& e, unsigned mode, qint64 size, FileTime time) {
    e.folder = S_ISDIR(mode);
    e.type = S_ISREG(mode) ? 0 : quint8((mode & S_IFMT) >> 12);
    e.size = e.folder ? 0 : size;
    e.time = time;
    // "." and ".." are gone, so a leading dot marks a hidden entry.
    e.attributes = FZLocalAttributes(mode, QString()) | (e.raw[0] == '.' ? FZAttrHidden : 0);
    e.stated = true;
}

bool TCompareRun::rightStatsDeferred() const {
    return context_.Compare().ContentCompareOn && Filter->FilesByNameAlone();
}

// The stat that the listing of folder left out; false when the entry is
// gone since (the listing then would not have had it).
bool TCompareRun::statRightEntry(const QString& folder, RightEntry& e) {
    struct stat st;
    // The folder's listing is still open: no walk down its path per entry.
    const OpenFolder& held = openFolders_[1];
    if (held.fd >= 0 && held.path == folder) {
        if (!statEntry(held.fd, e.raw.c_str(), st)) return false;
        setRightEntry(e, st.st_mode, qint64(st.st_size), FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
        return true;
    }
    QString local;
    if (!FZLocalPathOf(folder, local)) return false;
    QByteArray path = config::LocalNameFromText(local);
    if (!path.endsWith('/')) path += '/';
    path += QByteArray::fromStdString(e.raw);
    if (!statEntryDeep(path.constData(), st)) return false;
    setRightEntry(e, st.st_mode, qint64(st.st_size), FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    return true;
}

// Whether the right folder, open with the identity id, is a link back: to
// a folder being scanned, or (a top folder) to one above it on its way
// from the root, or it lies below such a link. Its tree is being compared
// already, and on this side no folder of its own is there: nothing below
// it is looked up, and its row shows it as not there.
bool TCompareRun::rightLinkBack(const QString& folder, bool top, const std::pair<quint64, quint64>& id) {
    // The walk came down from the root to a top folder, so the folders
    // above it count.
    const QString above = top ? setRightAncestors(folder) : QString();
    if (above.isEmpty() && std::find(rightOnPath_.begin(), rightOnPath_.end(), id) == rightOnPath_.end())
        return false;
    missing_[1] = above.isEmpty() ? folder : above;
    if (top) {
        rightFilesFolder_ = folder;
        rightFilesMissing_ = errPathNotFound;
    }
    return true;
}

QString TCompareRun::setRightAncestors(const QString& folder) {
    rightOnPath_.clear();
    if (!folder.startsWith(CurRightRoot)) {
        rightAncestors_.clear();
        return QString();
    }
    size_t level = 0;
    for (qsizetype end = CurRightRoot.size(); end > 0 && end < folder.size();
         end = folder.indexOf(QLatin1Char('/'), end) + 1, ++level) {
        const QString path = folder.left(end);
        if (level >= rightAncestors_.size() || rightAncestors_[level].path != path) {
            rightAncestors_.resize(level);
            RightAncestor& a = rightAncestors_.emplace_back();
            a.path = path;
            // The folder's stat: the one its listing made through the same
            // path, where the right-tree reader has read it and the scan
            // has not taken it yet (it comes to a folder's subfolders
            // before its files); else its own.
            std::optional<std::pair<quint64, quint64>> id;
            FileTime time = 0;
            quint32 mode = 0;
            std::shared_ptr<const TRightListing> ahead;
            QString local;
            struct stat st;
            if (RightAhead && (ahead = RightAhead->Peek(path))) {
                id = {ahead->Device, ahead->Inode};
                time = ahead->Time;
                mode = ahead->Mode;
            } else if (FZLocalPathOf(path, local) && statDeep(config::LocalNameFromText(local).constData(), st)) {
                id = {quint64(st.st_dev), quint64(st.st_ino)};
                time = FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
                mode = quint32(st.st_mode);
            }
            if (id) {
                if (std::find(rightOnPath_.begin(), rightOnPath_.end(), *id) != rightOnPath_.end()) {
                    // A link back: what lies below it is no folder of its own.
                    a.linkBack = true;
                } else {
                    a.id = id;
                    a.time = time;
                    a.mode = mode;
                }
            }
        }
        if (rightAncestors_[level].linkBack) {
            rightAncestors_.resize(level + 1);
            return path;
        }
        if (rightAncestors_[level].id) rightOnPath_.push_back(*rightAncestors_[level].id);
    }
    return QString();
}

void TCompareRun::ScanRightOnly(const QString& rightFolder) {
    scanRightOnly(rightFolder, true);
}

void TCompareRun::scanRightOnly(const QString& rightFolder, bool top) {
    // Every level still in use is left however the scan ends, an
    // exception's end included.
    const size_t base = scanLevel_;
    const struct LevelsEnd {
        TCompareRun& run;
        size_t base;
        ~LevelsEnd() {
            while (run.scanLevel_ > base) run.endRightLevel();
        }
    } levelsEnd{*this, base};
    if (!beginRightLevel(rightFolder, top)) return;
    while (scanLevel_ > base) {
        if (scanRightLevel()) continue;
        endRightLevel();
        if (scanLevel_ == base) break;
        // The subfolder's chain was made last: its folder's next entry
        // must find its own again.
        levels_[scanLevel_ - 1].chainMade = false;
        checkLimits();
    }
}

bool TCompareRun::beginRightLevel(const QString& rightFolder, bool top) {
    const bool local = context_.Compare().RightAccessKind == akLocal;
    if (levels_.size() <= scanLevel_) levels_.emplace_back();
    ScanLevel& level = levels_[scanLevel_];
    // The top level's listing stays for the loop's lookups.
    std::vector<RightEntry>& entries = top && local ? rightFiles_ : level.right;
    entries.clear();
    if (!listRightEntries(rightFolder, top, entries)) return false;
    level.onPath = local;
    level.top = top;
    level.id = local ? rightListedId_ : TFolderId{};
    level.folder = rightFolder;
    ++scanLevel_;
    ++FoldersFoundRight;
    if (!options().CheckBoth) {
        endRightLevel();
        return false;
    }
    level.leftFolder = CurLeftRoot + rightFolder.mid(CurRightRoot.size());
    level.entries = &entries;
    level.next = 0;
    level.chainMade = false;
    LeftNames& leftNames = level.left;
    leftNames.read = leftNames.failed = false;
    leftNames.missing = 0;
    leftNames.names.clear();
    leftNames.sorted = &leftNames.names;
    return true;
}

void TCompareRun::endRightLevel() {
    ScanLevel& level = levels_[--scanLevel_];
    if (level.onPath) rightOnPath_.pop_back();
    level.onPath = false;
    // A folder only the right side has is done with once its entries are:
    // an empty one is no difference, so its path must still lead to the
    // folder found empty. (The loop checks its own folders once their
    // files are compared.)
    if (!level.top && level.id.Known() && FolderIdAt(level.folder) != level.id) changedSource(2, level.folder);
}

bool TCompareRun::scanRightLevel() {
    auto& fc = context_.Compare();
    auto& st = Document();
    // A deque: the levels begun below leave this one where it is.
    ScanLevel& level = levels_[scanLevel_ - 1];
    const TFolderFilter& filter = *Filter;
    const TFZMasks& m = masks();
    const bool everyFile = m.passesEveryFile();
    const bool everyFolder = m.passesEveryFolder();
    std::vector<RightEntry>& entries = *level.entries;
    while (level.next < entries.size()) {
        if (fc.RunState.load() != rsComparing) return false;
        RightEntry& e = entries[level.next++];
        if (e.folder) {
            if (!subfolders_ || (!everyFolder && !m.matchFolder(nameOf(e)))) continue;
        } else if (!filter.FilePasses(e.attributes) || !filter.SizeAndTimePass(e.size, e.time) ||
                   (!everyFile && !m.matchFile(nameOf(e)))) {
            continue;
        }
        const int status = leftPresence(level.leftFolder, e, level.left);
        // A regular file without its stat passed the filter by its name
        // alone; gone since the listing, it is passed over as the listing
        // would have.
        if (status != 0 && !e.stated && (!statRightEntry(level.folder, e) || e.folder)) continue;
        if (status != 0) {
            const QString leftPath = level.leftFolder + nameOf(e);
            if (e.folder) {
                if (beginRightLevel(level.folder + nameOf(e) + QLatin1Char('/'), false)) return true;
                level.chainMade = false;
            } else {
                const QString rightPath = level.folder + nameOf(e);
                if (!level.chainMade) makeChain(leftPath, rightPath);
                level.chainMade = true;
                ++FilesFoundRight;
                writeFileEntry(2, rightPath, e.size, e.time, e.attributes, e.timeSpan);
                st.SetFolderEntryStatus(EntryIndex, status == errFileNotFound ? 2 : 3, shown(1, leftPath),
                                        st.FolderEntries[1]);
                st.FolderEntryCount = std::max(st.FolderEntryCount, EntryIndex + 1);
                rows_.SetFolderEntryDiffers(EntryIndex, true);
                ++Differences;
                ++RightOnlyFiles;
                ++EntryIndex;
            }
        }
        checkLimits();
    }
    return false;
}

// 0 when the left side has the entry, else 2 (file not found) or 3 (path
// not found).
const QString& TCompareRun::nameOf(RightEntry& entry) {
    if (entry.name.isNull()) entry.name = config::LocalNameToText(entry.raw.c_str());
    return entry.name;
}

int TCompareRun::leftPresence(const QString& leftFolder, RightEntry& entry, LeftNames& names) {
    if (context_.Compare().LeftAccessKind == akLocal) {
        // The left folder is read once for the whole level, by the walk
        // where it read it.
        if (!names.read && leftTop_ && leftTop_->HasNames && leftFolder == leftTopFolder_) {
            names.read = true;
            names.sorted = &leftTop_->Names;
        }
        if (!names.read) {
            names.read = true;
            QString local;
            const bool missing = belowMissing(1, leftFolder);
            const int fd = !missing && FZLocalPathOf(leftFolder, local)
                               ? openDeep(AT_FDCWD, config::LocalNameFromText(local).constData(),
                                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                               : -1;
            if (fd < 0) {
                const int code = local.isEmpty() ? errPathNotFound : config::ResultCodeOfErrno(errno);
                if (code == errFileNotFound || code == errPathNotFound) {
                    names.missing = errPathNotFound;
                    if (!missing && !local.isEmpty()) missing_[0] = leftFolder;
                } else {
                    names.failed = true;
                }
            } else {
                // Its names are read here, where the walk kept none: from
                // the folder it listed.
                if (trailed_[0]) trails_[0].Opened(leftFolder, FolderIdOfFd(fd));
                // Reached through a link back (the right holds a folder
                // where the left has such a link): the link's target is
                // compared already, and the left has no folder of its own.
                QString linkBack;
                const std::vector<FolderId> ids =
                    subfolders_ ? localFolderIds(CurLeftRoot, leftFolder, linkBack) : std::vector<FolderId>();
                if (!linkBack.isEmpty()) {
                    names.missing = errPathNotFound;
                    missing_[0] = linkBack;
                } else {
                    names.failed = !readFolder(fd, folderBuffer_, [&](const char* n, unsigned char type) {
                        bool isFolder = type == DT_DIR;
                        if (type == DT_LNK || type == DT_UNKNOWN) {
                            struct stat st;
                            // A link back is listed as the link, as the walk
                            // lists it.
                            isFolder =
                                statEntry(fd, n, st) && S_ISDIR(st.st_mode) &&
                                !listAsLinkBack(fd, n, st, [&](const struct stat& s) {
                                    return std::find(ids.begin(), ids.end(),
                                                     FolderId{quint64(s.st_dev),
                                                              quint64(s.st_ino)}) != ids.end();
                                });
                        }
                        names.names.emplace_back(n, isFolder);
                    });
                }
                ::close(fd);
                std::sort(names.names.begin(), names.names.end());
            }
        }
        if (names.missing) return names.missing;
        bool isFolder = false;
        if (names.failed) {
            QString local;
            if (!FZLocalPathOf(leftFolder + nameOf(entry), local)) return errPathNotFound;
            struct stat st;
            if (!statEntryDeep(config::LocalNameFromText(local).constData(), st))
                return FZCodeForPath(errno, local) == errPathNotFound ? errPathNotFound : errFileNotFound;
            isFolder = S_ISDIR(st.st_mode);
        } else {
            const auto& sorted = *names.sorted;
            const auto it = std::lower_bound(sorted.begin(), sorted.end(), entry.raw,
                                             [](const auto& n, const std::string& raw) { return n.first < raw; });
            if (it == sorted.end() || it->first != entry.raw) return errFileNotFound;
            isFolder = it->second;
        }
        // A folder on one side and a file of the same name on the other are
        // two different entries.
        return isFolder == entry.folder ? 0 : errFileNotFound;
    }
    return remoteLeftPresence(leftFolder, entry, names);
}

// No listing of a remote left side is at hand: the pre-scan list has it,
// once the walk has added a folder's files behind its item. Its items are
// indexed by folder once, and each folder's file names sorted once for
// its level, so that no right entry reads the list through.
int TCompareRun::remoteLeftPresence(const QString& leftFolder, RightEntry& entry,
                                    LeftNames& names) {
    WaitForWalk(context_, [] { return false; });
    if (ScanList->Count() == 0) return errPathNotFound;
    indexLeftItems();
    ++RemoteNamesRead;
    const QString leftPath = leftFolder + nameOf(entry);
    // A folder is there when any item lies in it or names it.
    if (entry.folder)
        return leftItems_.runs.contains(leftPath + QLatin1Char('/')) ? 0 : errPathNotFound;
    const QString path = leftPath.left(leftPath.lastIndexOf(QLatin1Char('/')) + 1);
    const auto runs = leftItems_.runs.constFind(path);
    if (runs == leftItems_.runs.constEnd()) return errPathNotFound;
    if (!names.read || names.remoteFolder != path) {
        names.read = true;
        names.remoteFolder = path;
        names.remoteFiles.clear();
        for (const auto& [first, end] : *runs) {
            for (int i = first; i < end; ++i) {
                const engine::TScanItem& item = (*ScanList)[i];
                if (item.Kind != 1) names.remoteFiles.push_back(item.SecondName);
            }
        }
        std::sort(names.remoteFiles.begin(), names.remoteFiles.end());
        RemoteNamesRead += qint64(names.remoteFiles.size());
    }
    return std::binary_search(names.remoteFiles.begin(), names.remoteFiles.end(),
                              namePart(leftPath))
               ? 0
               : errFileNotFound;
}

void TCompareRun::indexLeftItems() {
    const int count = ScanList->Count();
    if (leftItems_.list != ScanList || count < leftItems_.indexed) {
        leftItems_ = LeftItems{};
        leftItems_.list = ScanList;
    }
    // A folder's items mostly follow one another and share one path
    // string: they extend the run before them without a hash of the path.
    std::vector<std::pair<int, int>>* last = nullptr;
    const QString* lastPath = nullptr;
    for (int i = leftItems_.indexed; i < count; ++i) {
        const QString& path = (*ScanList)[i].Name;
        if (!last || path != *lastPath) {
            last = &leftItems_.runs[path];
            lastPath = &path;
        }
        if (!last->empty() && last->back().second == i)
            ++last->back().second;
        else
            last->emplace_back(i, i + 1);
    }
    RemoteNamesRead += count - leftItems_.indexed;
    leftItems_.indexed = count;
}

}  // namespace tandex::jobs
