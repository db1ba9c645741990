/*
 * Implements the format-independent half of an archive: building it over an owned file or a
 * borrowed stream, the option setters, the event dispatchers, the shaping of stored names and the
 * edit cycle. An edit marks an item with a pending action and sets IsDirty. With AutoSave it also
 * calls SaveIfChanged, which asks OnConfirmSave and then lets the format's SaveArchive rewrite the
 * archive from the marked list. SaveIfNotNone runs before each further edit of an item, so no item
 * ever carries two pending actions. Every public edit starts with CheckValid, so once a failed
 * Load or an aborted extraction sets StatusInvalid, no edit runs. Adding from a stream saves at
 * once and undoes its mark when the save fails before anything was written.
 */
#include "archive/archive_base.h"

#include "config/local_names.h"
#include "config/prg_dir.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <stdexcept>

namespace tandex::archive {

namespace {

// Empty when the running program's file is unknown; the constructor then leaves BaseDirectory
// unset.
QString programFolder() {
    const QString exe = config::RunningProgramFile();
    return exe.isEmpty() ? QString() : QFileInfo(exe).path();
}

// The word written between the name and the time of a log line. kLogStarted and any other kind not
// listed fall to the default; the unhandled case alone has no surrounding spaces.
QString logWord(int kind) {
    switch (kind) {
        case ptAdd:
            return QStringLiteral(" added ");
        case ptDelete:
            return QStringLiteral(" deleted ");
        case ptExtract:
            return QStringLiteral(" extracted ");
        case ptFreshen:
            return QStringLiteral(" freshened ");
        case ptMove:
            return QStringLiteral(" moved ");
        case ptReplace:
            return QStringLiteral(" replaced ");
        case ptFoundUnhandled:
            return QStringLiteral("Unhandled Entity");
        default:
            return QStringLiteral(" logging ");
    }
}

bool isDirectory(const QString& path) {
    return config::LocalIsFolder(path);
}

}  // namespace

// ------------------------------------------------------------ construction

TArcArchive::TArcArchive(const QString& fileName, uint16_t mode)
    : TArcArchive(static_cast<Stream*>(nullptr), fileName) {
    // The delegated constructor has already run with a null stream, so the base directory and the
    // progress handler are set before the file is opened here.
    ownedStream_ = std::make_unique<FileStream>(fileName, mode);
    stream_ = ownedStream_.get();
    Mode = mode;
    // Only fmCreate marks the archive as new. An existing file, even an empty one, leaves isNew_
    // false, and SaveIfChanged relies on that.
    isNew_ = (mode & fmCreate) == fmCreate;
    // Keeps Load from treating an empty file opened by name as a new archive.
    openedByName_ = true;
}

TArcArchive::TArcArchive(Stream* stream, const QString& archiveName)
    : ArchiveName(archiveName), stream_(stream) {
    // By default progress goes to DoProgress, which reports it against CurrentItem.
    OnProgress = [this](TArcArchive&, uint8_t progress, bool& abort) {
        DoProgress(progress, abort);
    };
    const QString folder = programFolder();
    if (!folder.isEmpty()) SetBaseDirectory(folder);
}

TArcArchive::~TArcArchive() = default;

// Any stream owned before is destroyed here, and stream_ follows the new one.
void TArcArchive::ReplaceStream(std::unique_ptr<Stream> stream) {
    ownedStream_ = std::move(stream);
    stream_ = ownedStream_.get();
}

// Drops ownership, destroying any owned stream, and only borrows the new one.
void TArcArchive::AttachStream(Stream* stream) {
    ownedStream_.reset();
    stream_ = stream;
}

// The caller takes the owned stream, and stream_ is cleared so the archive keeps no pointer to it.
std::unique_ptr<Stream> TArcArchive::ReleaseOwnedStream() {
    stream_ = nullptr;
    return std::move(ownedStream_);
}

QString TArcArchive::ResolveDiskName(const QString& name) const {
    // Names starting with '/' and every name while no base is set pass unchanged; a relative name
    // is joined behind the base through AppendBackslash.
    if (name.isEmpty() || name.startsWith(u'/') || baseDirectory_.isEmpty()) return name;
    return AppendBackslash(baseDirectory_) + name;
}

// ---------------------------------------------------------------- options

void TArcArchive::SetBaseDirectory(const QString& value) {
    QString dir = value;
    // A trailing '/' is dropped except on "/" itself: "/tmp/" becomes "/tmp", while "/" stays the
    // root.
    if (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
    // An empty value clears the base. A non-empty one must name an existing folder, or
    // EArcNoSuchDirectory is thrown and the old base stays.
    if (!dir.isEmpty() && !isDirectory(dir)) throw EArcNoSuchDirectory();
    baseDirectory_ = dir;
}

void TArcArchive::SetLogging(bool value) {
    logging_ = value;
    // Each call closes any open log, so turning logging on again truncates the file through
    // fmCreate. Without a LogFile name logging is flagged on, but MakeLogEntry writes nothing
    // because it has no stream.
    logStream_.reset();
    if (!logging_ || logFile_.isEmpty()) return;
    // A failure to open the file or to write the start entry becomes EArcException, and the stream
    // is dropped.
    try {
        logStream_ = std::make_unique<FileStream>(logFile_, fmCreate);
        MakeLogEntry(ArchiveName, kLogStarted);
    } catch (const std::exception&) {
        logStream_.reset();
        throw EArcException(QStringLiteral("Error creating Log File"));
    }
}

void TArcArchive::MakeLogEntry(const QString& name, int kind) {
    if (!logStream_) return;
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = name + logWord(kind) + locale.toString(now.date(), QLocale::ShortFormat) +
                         u' ' + locale.toString(now.time(), QLocale::LongFormat) +
                         QStringLiteral("\r\n");
    // Each UTF-16 unit is written low byte first, two bytes per unit. For example 'A' (0x0041)
    // becomes 41 00, whatever the machine's byte order.
    QByteArray bytes(line.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t u = line[i].unicode();
        bytes[2 * i] = static_cast<char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
    logStream_->WriteBuffer(bytes.constData(), bytes.size());
}

// ----------------------------------------------------------------- events

void TArcArchive::DoProcessItemFailure(TArcArchiveItem* item, TArcProcessType processType,
                                       TArcErrorClass errorClass, int32_t errorCode) {
    // Failures only reach the handler and are never thrown; with no handler they pass silently.
    if (OnProcessItemFailure) OnProcessItemFailure(*this, item, processType, errorClass, errorCode);
}

void TArcArchive::DoArchiveSaveProgress(uint8_t progress, bool& abort) {
    // Every progress dispatcher clears abort first, so a handler that leaves it alone lets the
    // work continue.
    abort = false;
    if (OnArchiveSaveProgress) OnArchiveSaveProgress(*this, progress, abort);
}

void TArcArchive::DoArchiveProgress(uint8_t progress, bool& abort) {
    abort = false;
    if (OnArchiveProgress) OnArchiveProgress(*this, progress, abort);
}

void TArcArchive::DoArchiveItemProgress(TArcArchiveItem* item, uint8_t progress, bool& abort) {
    abort = false;
    if (OnArchiveItemProgress) OnArchiveItemProgress(*this, item, progress, abort);
}

void TArcArchive::DoConfirmOverwrite(QString& name, bool& confirm) {
    confirm = true;
    if (OnConfirmOverwrite) OnConfirmOverwrite(name, confirm);
}

void TArcArchive::DoConfirmProcessItem(TArcArchiveItem* item, TArcProcessType processType,
                                       bool& confirm) {
    confirm = true;
    if (OnConfirmProcessItem) OnConfirmProcessItem(*this, item, processType, confirm);
    // Only confirmed items are logged, under their stored name, with the process type as the log
    // kind.
    if (confirm && logging_) MakeLogEntry(item->GetFileName(), processType);
}

void TArcArchive::DoConfirmSave(bool& confirm) {
    confirm = true;
    if (OnConfirmSave) OnConfirmSave(*this, confirm);
}

void TArcArchive::DoLoad() {
    if (OnLoad) OnLoad(*this);
}

void TArcArchive::DoProgress(uint8_t progress, bool& abort) {
    abort = false;
    // CurrentItem may still be null if no extraction has set it.
    DoArchiveItemProgress(CurrentItem, progress, abort);
}

void TArcArchive::DoSave() {
    if (OnSave) OnSave(*this);
}

void TArcArchive::DoInflateProgress(int percent) {
    bool abort = false;
    // Clamped to fit uint8_t, so 300 becomes 255 and -5 becomes 0. An abort asked by the handler
    // is thrown into the engine as EArcAbortProgress.
    DoProgress(static_cast<uint8_t>(std::clamp(percent, 0, 255)), abort);
    if (abort) throw EArcAbortProgress();
}

void TArcArchive::DoDeflateProgress(int percent) {
    DoInflateProgress(percent);
}

void TArcArchive::RequestSpanImage(void*, int32_t, QString&, bool&) {
    // The base class never spans: any request for another image fails.
    throw EArcSpanningNotSupported();
}

// ------------------------------------------------------------------ names

QString TArcArchive::FixName(const QString& value) {
    QString name = value;
    // A relative name is joined to the base before ToShortPathName, so the short form is that of
    // the file on disk.
    if (DOSMode) {
        if (!baseDirectory_.isEmpty() && !name.startsWith(u'/'))
            name = AppendBackslash(baseDirectory_) + name;
        name = ToShortPathName(name);
    }
    // The order matters: the drive, then a leading '/', then the folders, then leading dots. With
    // soStripPath, "dir/sub/f.txt" has its last '/' at 7 and becomes "f.txt"; a name with no '/'
    // gives -1, so mid(0) keeps it whole.
    if (StoreOptions & soStripDrive) name = StripDrive(name);
    if (name.startsWith(u'/')) name.remove(0, 1);
    if (StoreOptions & soStripPath) name = name.mid(name.lastIndexOf(u'/') + 1);
    if (StoreOptions & soRemoveDots) name = StripLeadingDotDots(name);
    return name;
}

void TArcArchive::MakeFullNames(TArcArchiveItem* item) {
    // A bare name is searched for under the base with folders excluded by the mask. The first
    // match becomes the disk name, or the name is left empty when nothing matches.
    if ((StoreOptions & soRecurse) && PathKind(item->DiskFileName) == TPathKind::NoPath) {
        // The search runs on an explicit path: the process's current folder
        // is never changed.
        QStringList found;
        const QString folder =
            baseDirectory_.isEmpty() ? QString() : AppendBackslash(baseDirectory_);
        FindMatchingFiles(folder + item->GetFileName(), faAnyFile & ~faDirectory, found, true);
        item->DiskFileName = found.isEmpty() ? QString() : found.first();
    } else if (!baseDirectory_.isEmpty()) {
        item->DiskFileName = AppendBackslash(baseDirectory_) + item->GetFileName();
    } else if (PathKind(item->DiskFileName) != TPathKind::AbsolutePath) {
        item->DiskFileName = item->GetFileName();
    }
}

bool TArcArchive::FreshenRequired(TArcArchiveItem* item) {
    const QString name = ResolveDiskName(item->DiskFileName);
    // Opening the file gives its size and throws when it cannot be read, which FreshenAt reports.
    FileStream file(name, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    TFileAttrInfo info;
    if (!GetFileAttrEx(name, info))
        throw FileOpenError(QStringLiteral("Cannot open file \"") + name + u'"');
    // The DOS date sits in the high 16 bits and the time in the low 16. A freshen is required when
    // the date, the time or the size differs; DOS times have two-second steps.
    const uint32_t dos = DateTimeToDosDateTime(info.Time);
    return !((dos >> 16) == item->GetLastModFileDate() &&
             (dos & 0xFFFF) == item->GetLastModFileTime() &&
             static_cast<uint64_t>(size) == item->GetUncompressedSize());
}

// ------------------------------------------------------------- edit cycle

void TArcArchive::CheckValid() const {
    if (Status == StatusInvalid) throw EArcNoArchive();
}

void TArcArchive::Load() {
    CheckValid();
    // A list that was not read completely must never be saved over the
    // user's file: any failure leaves the archive unusable.
    try {
        // An empty file the archive was opened on is the user's, and it
        // stays as it is unless something is put in: a listing or a
        // comparison never writes it. Only an empty stream handed in
        // starts a new archive.
        if (stream_ && !openedByName_ && stream_->Size() == 0) isNew_ = true;
        LoadArchive();
        Status = StatusIdle;
    } catch (...) {
        // DoLoad runs on failure too, so its handler sees StatusInvalid before the error passes
        // on.
        Status = StatusInvalid;
        DoLoad();
        throw;
    }
    DoLoad();
}

void TArcArchive::SaveIfChanged() {
    // An invalid archive skips the save silently.
    if (Status == StatusInvalid) return;
    // An unchanged archive is written only while it is new and empty:
    // rewriting a loaded one that merely listed no items could throw away
    // content the format did not understand.
    if (!IsDirty && (GetCount() > 0 || !isNew_)) return;
    // Cleared before the confirmation: a handler that raises there has
    // written nothing either.
    saveWritten_ = false;
    bool confirm = true;
    // A veto leaves IsDirty and the pending actions in place, so a later save can still write
    // them.
    DoConfirmSave(confirm);
    if (!confirm) return;
    SaveArchive();
    // Set as soon as SaveArchive returns and before DoSave, so storeStream can tell a failed write
    // from an OnSave handler that raised.
    saveWritten_ = true;
    IsDirty = false;
    isNew_ = false;
    DoSave();
}

int TArcArchive::SaveIfNotNone(TArcArchiveItem* item) {
    // An item with no pending action causes no save.
    if (item->Action != iaNone) SaveIfChanged();
    // A save may remove entries before this one, or this one itself.
    return itemList_.IndexOf(item);
}

void TArcArchive::commonTail(TArcArchiveItem* item, TArchiveItemAction action) {
    item->Action = action;
    IsDirty = true;
    // Without AutoSave the marks collect until SaveIfChanged is called.
    if (AutoSave) SaveIfChanged();
}

void TArcArchive::classifyAndReport(TArcArchiveItem* item, TArcProcessType processType) {
    // Classifies the exception being handled, so this must be called from inside a catch block.
    const ArcErrorInfo info = ClassifyException(std::current_exception());
    DoProcessItemFailure(item, processType, info.ErrorClass, info.ErrorCode);
}

void TArcArchive::Add(std::unique_ptr<TArcArchiveItem> item) {
    CheckValid();
    if (!item) return;
    // A name already active goes to freshen or replace, with freshen winning when both are set, or
    // else fails with code 7. The caller's item is destroyed on return either way.
    if (itemList_.IsActiveDupe(item->GetFileName())) {
        if (StoreOptions & soFreshen)
            Freshen(item.get());
        else if (StoreOptions & soReplace)
            Replace(item.get());
        else
            DoProcessItemFailure(item.get(), ptAdd, ecArchive, 7);
        return;
    }
    bool confirm = true;
    DoConfirmProcessItem(item.get(), ptAdd, confirm);
    if (!confirm) return;
    item->Action = iaAdd;
    TArcArchiveItem* added = item.get();
    // The pointer is taken first, because item is empty after the move.
    itemList_.Add(std::move(item));
    commonTail(added, iaAdd);
}

void TArcArchive::AddFromStream(const QString& name, std::shared_ptr<Stream> stream) {
    CheckValid();
    std::unique_ptr<TArcArchiveItem> created = CreateItem(name);
    if (!created) return;
    const int existing = itemList_.FindActive(created->GetFileName());
    // With freshen or replace set, the new item is discarded and the stored one takes the data as
    // a replace; unlike Add, no date comparison is made.
    if (existing >= 0 && !(StoreOptions & (soFreshen | soReplace))) {
        DoProcessItemFailure(created.get(), ptAdd, ecArchive, 7);
        return;
    }
    if (existing >= 0) created.reset();
    storeStream(std::move(created), existing, std::move(stream));
}

void TArcArchive::StoreStream(const QString& name, int replaceIndex,
                              std::shared_ptr<Stream> stream) {
    CheckValid();
    std::unique_ptr<TArcArchiveItem> created;
    if (replaceIndex < 0) {
        created = CreateItem(name);
        if (!created) return;
    } else if (replaceIndex >= GetCount()) {
        // Only StoreStream checks the bounds: a negative index means a new member.
        throw std::out_of_range("List index out of bounds");
    }
    storeStream(std::move(created), replaceIndex, std::move(stream));
}

void TArcArchive::storeStream(std::unique_ptr<TArcArchiveItem> created, int replaceIndex,
                              std::shared_ptr<Stream> stream) {
    TArcArchiveItem* item = created ? created.get() : itemList_.Items(replaceIndex);
    const TArcProcessType processType = created ? ptAdd : ptReplace;
    bool confirm = true;
    DoConfirmProcessItem(item, processType, confirm);
    if (!confirm) return;

    // The item's state before the edit, kept so a failed save can undo the edit.
    const TArchiveItemAction oldAction = item->Action;
    std::shared_ptr<Stream> oldSource = item->SourceStream;
    const bool oldDirty = IsDirty;
    // InStream is visible to the format's SaveArchive only for the length of this save.
    InStream = stream.get();
    item->SourceStream = std::move(stream);
    item->Action = iaStreamAdd;
    if (created) itemList_.Add(std::move(created));
    IsDirty = true;
    try {
        // Saves whatever AutoSave says.
        SaveIfChanged();
    } catch (...) {
        InStream = nullptr;
        // Undo the mark unless the archive was written before the error
        // (an OnSave handler that raised): then the item is stored.
        const int at = itemList_.IndexOf(item);
        // If SaveArchive threw before writing, a new item is removed from the list and a replaced
        // one gets its old action and source stream back.
        if (!saveWritten_ && at >= 0) {
            if (processType == ptAdd) {
                itemList_.Delete(at);
            } else {
                item->Action = oldAction;
                item->SourceStream = std::move(oldSource);
            }
            IsDirty = oldDirty;
        } else if (at >= 0 && item->Action != iaStreamAdd) {
            item->SourceStream.reset();
        }
        throw;
    }
    InStream = nullptr;
    // Once stored, the item has no business keeping the caller's stream.
    if (itemList_.IndexOf(item) >= 0 && item->Action != iaStreamAdd) item->SourceStream.reset();
}

void TArcArchive::DeleteAt(int index) {
    CheckValid();
    TArcArchiveItem* item = itemList_.Items(index);
    // Nothing is done if the pending save removed the item.
    if (SaveIfNotNone(item) < 0) return;
    bool confirm = true;
    DoConfirmProcessItem(item, ptDelete, confirm);
    if (confirm) commonTail(item, iaDelete);
}

void TArcArchive::ExtractToStream(const QString& name, Stream& stream) {
    CheckValid();
    // A name that is not found does nothing.
    const int found = FindFile(name);
    if (found >= 0) ExtractToStreamAt(found, stream);
}

void TArcArchive::ExtractToStreamAt(int found, Stream& stream) {
    CheckValid();
    // An index out of range is ignored, not thrown as in StoreStream.
    if (found < 0 || found >= GetCount()) return;
    TArcArchiveItem* item = itemList_.Items(found);
    const int index = SaveIfNotNone(item);
    if (index < 0) return;
    bool confirm = true;
    DoConfirmProcessItem(item, ptExtract, confirm);
    if (!confirm) return;
    // Progress reports during the extraction name this item.
    CurrentItem = item;
    try {
        ExtractItemToStreamAt(index, stream);
    } catch (const EArcUserAbort&) {
        // The user stopped in the middle: the archive is not to be trusted
        // any more.
        Status = StatusInvalid;
        classifyAndReport(item, ptExtract);
    } catch (...) {
        // Any other failure is reported and leaves the archive usable.
        classifyAndReport(item, ptExtract);
    }
}

int TArcArchive::IndexForUpdate(TArcArchiveItem* item) {
    CheckValid();
    // An active item is preferred; otherwise any item of that name is taken, one marked for
    // deletion included.
    int index = itemList_.FindActive(item->GetFileName());
    if (index < 0) index = FindFile(item->GetFileName());
    // Copying an absolute disk name makes the update read the caller's file, though MakeFullNames
    // replaces it when a base directory is set.
    if (index >= 0 && PathKind(item->DiskFileName) == TPathKind::AbsolutePath)
        itemList_.Items(index)->DiskFileName = item->DiskFileName;
    return index;
}

void TArcArchive::Freshen(TArcArchiveItem* item) {
    const int index = IndexForUpdate(item);
    if (index >= 0) FreshenAt(index);
}

void TArcArchive::FreshenAt(int index) {
    CheckValid();
    TArcArchiveItem* item = itemList_.Items(index);
    if (SaveIfNotNone(item) < 0) return;
    MakeFullNames(item);
    bool required = false;
    try {
        // A file that cannot be read is reported, and the item is left as it was.
        required = FreshenRequired(item);
    } catch (...) {
        classifyAndReport(item, ptFreshen);
    }
    if (!required) return;
    bool confirm = true;
    DoConfirmProcessItem(item, ptFreshen, confirm);
    if (confirm) commonTail(item, iaFreshen);
}

void TArcArchive::Replace(TArcArchiveItem* item) {
    const int index = IndexForUpdate(item);
    if (index >= 0) ReplaceAt(index);
}

void TArcArchive::ReplaceAt(int index) {
    CheckValid();
    TArcArchiveItem* item = itemList_.Items(index);
    if (SaveIfNotNone(item) < 0) return;
    MakeFullNames(item);
    bool confirm = true;
    DoConfirmProcessItem(item, ptReplace, confirm);
    if (confirm) commonTail(item, iaReplace);
}

void TArcArchive::Move(TArcArchiveItem* item, const QString& newName) {
    CheckValid();
    const QString name = FixName(newName);
    // A linear scan that skips the item itself and items marked for deletion; a clash fails with
    // code 7, as in Add.
    for (int i = 0; i < GetCount(); ++i) {
        TArcArchiveItem* other = itemList_.Items(i);
        if (other != item && other->Action != iaDelete &&
            TArcArchiveList::SameName(other->GetFileName(), name)) {
            DoProcessItemFailure(item, ptMove, ecArchive, 7);
            return;
        }
    }
    // Any pending action is saved only after the name check has passed.
    if (SaveIfNotNone(item) < 0) return;
    bool confirm = true;
    DoConfirmProcessItem(item, ptMove, confirm);
    if (!confirm) return;
    const QString oldName = item->GetFileName();
    item->SetFileName(name);
    // The old name lets the list find the entry to re-index.
    itemList_.UpdateName(item, oldName);
    commonTail(item, iaMove);
}

// ------------------------------------------------------------ stream helper

TArcArchiveStreamHelper::TArcArchiveStreamHelper(Stream* stream) : stream_(stream) {
    // A null stream is rejected here, so derived helpers can use stream_ without checking it.
    if (!stream) throw Exception(QStringLiteral("nil stream"));
}

}  // namespace tandex::archive
