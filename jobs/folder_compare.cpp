/*
 * Turns the program's settings into a comparison's options and into a read-only filter shared by
 * the run's threads. It also implements the pre-scan report, which the walk thread fills while the
 * run reads it. Each report accessor takes the report's mutex, except the cut flag, which is
 * atomic. Folder listings are published by path, then read or taken out once the run is done with
 * them. MakeFolderFilter turns the more-filters panel's attribute choices into mask and wanted
 * pairs, its sizes into bytes and its time limits into widened UTC bounds.
 */
#include "jobs/folder_compare.h"

#include "access/error_texts.h"
#include "config/app_settings.h"
#include "config/sys_helpers.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tandex::jobs {

namespace {

// Bits of the attribute word that the more-filters panel judges.
constexpr quint32 kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kArchive = 0x20;

// choice 0 ignores the bit, 1 excludes entries that have it, 2 those that
// lack it.
void applyChoice(int choice, quint32 bit, quint32& mask, quint32& wanted) {
    // Only the mask gets the bit, so an entry that has it no longer equals the wanted bits. For
    // example, a hidden file against mask directory|0x2 and wanted 0 gives 0x2 and fails.
    if (choice == 1) mask |= bit;
    // The bit goes into both words, so only entries that carry it match.
    if (choice == 2) {
        mask |= bit;
        wanted |= bit;
    }
}

}  // namespace

TCompareOptions TCompareOptions::FromSettings() { return FromSettings(config::AppSettings()); }

TCompareOptions TCompareOptions::FromSettings(const config::TAppSettings& s) {
    TCompareOptions o;
    o.Content = s.FCContent;
    o.Attributes = s.FCAttr;
    o.DateTime = s.FCDateTime;
    o.Subfolders = s.FCSubDir;
    o.CheckBoth = s.FCChkBoth;
    return o;
}

qint64 FilterSizeBytes(int value, int unit) {
    // A unit outside the list, as only a damaged settings file can hold,
    // counts as the largest.
    qint64 bytes = value;
    // Each step multiplies by 1024: value 5 with unit 2 gives 5 * 1024 * 1024 = 5,242,880 bytes. A
    // negative unit is clamped to 0, so the value counts as bytes.
    for (int i = 0; i < std::clamp(unit, 0, 4); ++i) {
        // Wrapping would turn a huge limit into a negative one and filter
        // the wrong files.
        if (__builtin_mul_overflow(bytes, qint64(1024), &bytes))
            return value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return bytes;
}

config::TEventWait& WalkSwitches() {
    static config::TEventWait waits;
    return waits;
}

void TPreScanReport::AddUnlisted(const QString& path, int code) {
    // The last message is the walk thread's own: the run reads it here.
    TUnlistedFolder folder{path, code, code == access::errInternet ? access::FZLastMessage() : QString()};
    // The entry, message included, is built before the lock is taken, so the lock covers only the
    // push.
    std::lock_guard lock(mutex_);
    unlisted_.push_back(std::move(folder));
}

std::vector<TUnlistedFolder> TPreScanReport::Unlisted() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can go through it while the walk goes on appending.
    return unlisted_;
}

void TPreScanReport::Clear() {
    std::lock_guard lock(mutex_);
    ftpFolders_ = nullptr;
    unlisted_.clear();
    cut_.store(false);
    listings_.clear();
    archiveKnown_ = false;
}

void TPreScanReport::TakeFrom(TPreScanReport& other) {
    // std::scoped_lock takes both mutexes together, without deadlock whatever order two callers
    // name them in.
    std::scoped_lock lock(mutex_, other.mutex_);
    ftpFolders_ = std::exchange(other.ftpFolders_, nullptr);
    unlisted_ = std::exchange(other.unlisted_, {});
    listings_ = std::exchange(other.listings_, {});
    cut_.store(other.cut_.exchange(false));
    archiveKnown_ = std::exchange(other.archiveKnown_, false);
    // other's archive_ keeps its value, but its archiveKnown_ is now false, so ArchiveSource
    // ignores it.
    archive_ = other.archive_;
}

void TPreScanReport::SetArchiveSource(const struct stat& loaded) {
    std::lock_guard lock(mutex_);
    archiveKnown_ = true;
    archive_ = loaded;
}

bool TPreScanReport::ArchiveSource(struct stat& loaded) const {
    std::lock_guard lock(mutex_);
    // When nothing is known, loaded is left untouched and false tells the caller so.
    if (archiveKnown_) loaded = archive_;
    return archiveKnown_;
}

std::shared_ptr<access::TFtpFolderMemo> TPreScanReport::FtpFolders() const {
    std::lock_guard lock(mutex_);
    // Made at the first ask, so a report that never meets a server costs
    // nothing.
    if (!ftpFolders_) ftpFolders_ = access::FZNewFtpFolderMemo();
    return ftpFolders_;
}

void TPreScanReport::ForgetFtpFolders() {
    std::lock_guard lock(mutex_);
    // A later FtpFolders call makes a fresh, empty memo.
    ftpFolders_ = nullptr;
}

void TPreScanReport::AddListing(const QString& folder, std::shared_ptr<const TListedFolder> listing) {
    std::lock_guard lock(mutex_);
    // A second listing for the same folder replaces the first.
    listings_.insert_or_assign(folder, std::move(listing));
}

std::shared_ptr<const TListedFolder> TPreScanReport::Listing(const QString& folder) const {
    std::lock_guard lock(mutex_);
    const auto it = listings_.find(folder);
    // nullptr when the walk has not published this folder, or the run already took it.
    return it == listings_.end() ? nullptr : it->second;
}

std::shared_ptr<const TListedFolder> TPreScanReport::TakeListing(const QString& folder) {
    std::lock_guard lock(mutex_);
    auto node = listings_.extract(folder);
    // Removing the entry means a later Listing for this folder gives nullptr.
    return node ? std::move(node.mapped()) : nullptr;
}

bool TFolderFilter::SizeAndTimePass(qint64 size, access::FileTime time) const {
    const qint64 t = qint64(time);
    // The limits are strict: a file whose size equals SmallerThan or LargerThan passes.
    if (ExclSmaller && size < SmallerThan) return false;
    if (ExclLarger && size > LargerThan) return false;
    if (ExclOlder && t < OlderThan) return false;
    if (ExclNewer && t > NewerThan) return false;
    return true;
}

std::shared_ptr<const TFolderFilter> MakeFolderFilter(const QString& includeMasks,
                                                      const QString& excludeMasks,
                                                      const QString& excludedFolders) {
    return MakeFolderFilter(config::AppSettings(), includeMasks, excludeMasks, excludedFolders);
}

std::shared_ptr<const TFolderFilter> MakeFolderFilter(const config::TAppSettings& s, const QString& includeMasks,
                                                      const QString& excludeMasks, const QString& excludedFolders) {
    auto f = std::make_shared<TFolderFilter>();
    // Both masks start from the struct's defaults, which hold the directory bit.
    f->Masks.set(includeMasks, excludeMasks, excludedFolders);

    applyChoice(s.FCExclArchive, kArchive, f->FileMask, f->FileWanted);
    applyChoice(s.FCExclRdOnlyF, kReadOnly, f->FileMask, f->FileWanted);
    applyChoice(s.FCExclHiddenF, kHidden, f->FileMask, f->FileWanted);
    applyChoice(s.FCExclSystemF, kSystem, f->FileMask, f->FileWanted);
    // Folders have no archive rule. Because FolderWanted already holds the directory bit, choice 2
    // adds the attribute alongside it.
    applyChoice(s.FCExclRdOnlyD, kReadOnly, f->FolderMask, f->FolderWanted);
    applyChoice(s.FCExclHiddenD, kHidden, f->FolderMask, f->FolderWanted);
    applyChoice(s.FCExclSystemD, kSystem, f->FolderMask, f->FolderWanted);

    f->ExclSmaller = s.FCExclSmaller;
    f->ExclLarger = s.FCExclLarger;
    // A disabled limit stays 0 and is never consulted, since SizeAndTimePass checks the flag
    // first.
    if (f->ExclSmaller) f->SmallerThan = FilterSizeBytes(s.FCSmaller, s.FCSmallerUnit);
    if (f->ExclLarger) f->LargerThan = FilterSizeBytes(s.FCLarger, s.FCLargerUnit);

    f->ExclOlder = s.FCExclOlder;
    f->ExclNewer = s.FCExclNewer;
    // The absolute stamps are the default; the days-ago form replaces only the limits that are
    // enabled.
    f->OlderThan = s.FCOlderTS;
    f->NewerThan = s.FCNewerTS;
    if (s.FCUseDaysAgo) {
        if (f->ExclOlder) f->OlderThan = config::FileTimeDaysAgoUtc(s.FCOlderDays);
        if (f->ExclNewer) f->NewerThan = config::FileTimeDaysAgoUtc(s.FCNewerDays);
    }
    // A limit is picked to the second while file systems keep fractions: a
    // file stamped within half a second of it counts as stamped at it.
    f->OlderThan -= 5'000'000;
    // The bounds differ by one unit, so a time passes from limit − 5,000,000 up to limit +
    // 4,999,999. A stamp exactly half a second below the older limit passes, while one exactly
    // half a second above the newer limit fails.
    f->NewerThan += 4'999'999;
    return f;
}

}  // namespace tandex::jobs
