/*
 * Builds the archive object for a detected or forced type and keeps a component's settings and
 * event handlers in step with it. Each setter stores its value in the component and, when an
 * archive is open, hands it on at once. InitArchive copies the stored values onto a newly made
 * archive and routes its events back to the Do methods, with the browser, zipper and kit layers
 * each adding their own. Opening by file name or by stream first closes the current archive, then
 * builds a new one through archiveOf, initialises and loads it, and reports the change. The zipper
 * records whether the file could be opened for writing, and refuses additions, deletions and saves
 * of changes when it could not.
 */
#include "archive/zip_kit.h"

#include "archive/archive_detection.h"
#include "archive/zip_extract.h"
#include "archive/bzip2_archive.h"
#include "archive/gzip_archive.h"
#include "archive/tar_archive.h"
#include "config/local_names.h"

#include <QFileInfo>

#include <cerrno>

namespace tandex::archive {

namespace {

// The three zip kinds share one archive class, and createOverFile opens them for reading only,
// without the read-write attempt it makes for the tar, gzip and bzip2 kinds.
bool isZipType(TArchiveType type) {
    return type == ArcZip || type == ArcSpannedZip || type == ArcSelfExtractingZip;
}

// Gzip and bzip2 archives over a file or a stream, with the tar flag of
// the detected type and the component's switch.
template <typename Packed, typename... Args>
std::unique_ptr<TArcArchive> packed(bool tarFlag, bool tarSwitch, Args&&... args) {
    // Args are what archiveOf received: a stream with an empty name, or a file name with an open
    // mode. TarFlag records whether the detected type was the tarred variant, e.g. ArcGzippedTar
    // gives true and ArcGzip false.
    auto archive = std::make_unique<Packed>(std::forward<Args>(args)...);
    archive->TarFlag = tarFlag;
    archive->SetTarSwitch(tarSwitch);
    return archive;
}

template <typename... Args>
std::unique_ptr<TArcArchive> archiveOf(TArchiveType type, bool tarSwitch, Args&&... args) {
    // Args reach the constructor unchanged, so one dispatch serves both stream and file opens; any
    // type outside the listed kinds raises EArcUnhandledType.
    switch (type) {
        case ArcZip:
        case ArcSpannedZip:
        case ArcSelfExtractingZip:
            return std::make_unique<TArcZipArchive>(std::forward<Args>(args)...);
        case ArcTar:
            return std::make_unique<TArcTarArchive>(std::forward<Args>(args)...);
        case ArcGzip:
        case ArcGzippedTar:
            return packed<TArcGzipArchive>(type == ArcGzippedTar, tarSwitch, std::forward<Args>(args)...);
        case ArcBzip2:
        case ArcBzippedTar:
            return packed<TArcBzip2Archive>(type == ArcBzippedTar, tarSwitch, std::forward<Args>(args)...);
        default:
            throw EArcUnhandledType();
    }
}

}  // namespace

// ------------------------------------------------------------ browser base

TArcBaseBrowser::TArcBaseBrowser() = default;
TArcBaseBrowser::~TArcBaseBrowser() = default;

// The value is read back from the archive, so the component keeps what the archive took rather
// than the raw argument.
void TArcBaseBrowser::SetBaseDirectory(const QString& value) {
    if (archive_) {
        archive_->SetBaseDirectory(value);
        baseDirectory_ = archive_->BaseDirectory();
    } else {
        baseDirectory_ = value;
    }
}

void TArcBaseBrowser::SetSpanningThreshold(int32_t value) {
    spanningThreshold_ = value;
    if (archive_) archive_->SetSpanningThreshold(value);
}

void TArcBaseBrowser::SetLogFile(const QString& value) {
    logFile_ = value;
    if (archive_) archive_->SetLogFile(value);
    // An empty log file name turns logging off and any other turns it on; this also reaches the
    // archive through SetLogging.
    SetLogging(!value.isEmpty());
}

void TArcBaseBrowser::SetLogging(bool value) {
    logging_ = value;
    if (archive_) archive_->SetLogging(value);
}

void TArcBaseBrowser::SetTempDirectory(const QString& value) {
    tempDirectory_ = value;
    if (archive_) archive_->TempDirectory = value;
}

void TArcBaseBrowser::SetOnRequestImage(TArcRequestImageEvent handler) {
    onRequestImage_ = std::move(handler);
    if (archive_) archive_->OnRequestImage = onRequestImage_;
}

void TArcBaseBrowser::ResetMeters() {
    if (ArchiveProgressMeter) ArchiveProgressMeter->Reset();
    if (ItemProgressMeter) ItemProgressMeter->Reset();
}

void TArcBaseBrowser::DoArchiveItemProgress(TArcArchiveItem* item, uint8_t progress, bool& abort) {
    // abort starts false so that a missing handler lets the work go on; the meter moves before the
    // handler can ask to stop.
    abort = false;
    if (ItemProgressMeter) ItemProgressMeter->DoProgress(progress);
    if (OnArchiveItemProgress) OnArchiveItemProgress(*this, item, progress, abort);
}

void TArcBaseBrowser::DoArchiveProgress(uint8_t progress, bool& abort) {
    abort = false;
    if (ArchiveProgressMeter) ArchiveProgressMeter->DoProgress(progress);
    if (OnArchiveProgress) OnArchiveProgress(*this, progress, abort);
}

void TArcBaseBrowser::DoChange() {
    if (OnChange) OnChange(*this);
}

void TArcBaseBrowser::DoConfirmProcessItem(TArcArchiveItem* item, TArcProcessType processType,
                                           bool& confirm) {
    // Confirmation defaults to yes, and the item meter restarts for each item the archive is about
    // to process.
    confirm = true;
    if (ItemProgressMeter) ItemProgressMeter->Reset();
    if (OnConfirmProcessItem) OnConfirmProcessItem(*this, item, processType, confirm);
}

void TArcBaseBrowser::DoLoad() {
    if (OnLoad) OnLoad(*this);
}

void TArcBaseBrowser::DoProcessItemFailure(TArcArchiveItem* item, TArcProcessType processType,
                                           TArcErrorClass errorClass, int32_t errorCode) {
    if (OnProcessItemFailure) OnProcessItemFailure(*this, item, processType, errorClass, errorCode);
}

// The meters reset even with no archive. Otherwise the component's kept settings are copied onto
// the new archive, and its events are routed through the Do methods so that both the meters and
// the component's own handlers hear them.
void TArcBaseBrowser::InitArchive() {
    ResetMeters();
    if (!archive_) return;
    TArcArchive& a = *archive_;
    a.SetSpanningThreshold(spanningThreshold_);
    a.SetLogFile(logFile_);
    a.SetLogging(logging_);
    a.TempDirectory = tempDirectory_;
    // Goes through the setter so that baseDirectory_ is replaced by the value the archive
    // accepted.
    SetBaseDirectory(baseDirectory_);
    a.OnArchiveProgress = [this](TArcArchive&, uint8_t progress, bool& abort) {
        DoArchiveProgress(progress, abort);
    };
    a.OnArchiveItemProgress = [this](TArcArchive&, TArcArchiveItem* item, uint8_t progress, bool& abort) {
        DoArchiveItemProgress(item, progress, abort);
    };
    a.OnConfirmProcessItem = [this](TArcArchive&, TArcArchiveItem* item, TArcProcessType type, bool& confirm) {
        DoConfirmProcessItem(item, type, confirm);
    };
    a.OnLoad = [this](TArcArchive&) { DoLoad(); };
    a.OnProcessItemFailure = [this](TArcArchive&, TArcArchiveItem* item, TArcProcessType type,
                                    TArcErrorClass errorClass, int32_t code) {
        DoProcessItemFailure(item, type, errorClass, code);
    };
    a.OnRequestImage = onRequestImage_;
}

// ------------------------------------------------------------ zip browser

void TArcCustomZipBrowser::SetPassword(const QByteArray& value) {
    password_ = value;
    if (auto* zip = zipArchive()) zip->Password = value;
}

void TArcCustomZipBrowser::SetOnRequestLastDisk(TArcRequestDiskEvent handler) {
    onRequestLastDisk_ = std::move(handler);
    if (auto* zip = zipArchive()) zip->OnRequestLastDisk = onRequestLastDisk_;
}

void TArcCustomZipBrowser::SetOnRequestNthDisk(TArcRequestNthDiskEvent handler) {
    onRequestNthDisk_ = std::move(handler);
    if (auto* zip = zipArchive()) zip->OnRequestNthDisk = onRequestNthDisk_;
}

// Throws EArcNoArchive when none is open; the index is passed unchecked to the archive's item
// list.
TArcArchiveItem* TArcCustomZipBrowser::GetItem(int index) const {
    if (!archive_) throw EArcNoArchive();
    return archive_->ItemList().Items(index);
}

// Runs after the base layer, so a zip archive also gets the password, the disk requests and the
// extraction, test and insertion hooks of zip_extract; other archive types skip this step.
void TArcCustomZipBrowser::InitArchive() {
    TArcBaseBrowser::InitArchive();
    if (auto* zip = zipArchive()) {
        zip->Password = password_;
        zip->OnRequestLastDisk = onRequestLastDisk_;
        zip->OnRequestNthDisk = onRequestNthDisk_;
        InstallZipHooks(*zip);
    }
}

std::unique_ptr<TArcArchive> TArcCustomZipBrowser::createOverStream(TArchiveType type,
                                                                    Stream* stream) {
    // The empty name marks an archive over the caller's stream, with no file behind it.
    return archiveOf(type, PackedTarSwitch, stream, QString());
}

std::unique_ptr<TArcArchive> TArcCustomZipBrowser::createOverFile(TArchiveType type,
                                                                  const QString& name,
                                                                  bool create) {
    // The read-only state is worked out again for each file open, so a fallback from an earlier
    // file does not carry over.
    readOnly_ = false;
    readOnlyWhy_.clear();
    readOnlyCode_ = 0;
    // With no file yet, archiveOf makes one with fmCreate.
    if (create) return archiveOf(type, PackedTarSwitch, name, uint16_t(fmCreate));
    if (isZipType(type))
        return archiveOf(type, PackedTarSwitch, name, uint16_t(fmOpenRead | fmShareDenyNone));
    if (type != ArcTar && type != ArcGzip && type != ArcGzippedTar && type != ArcBzip2 &&
        type != ArcBzippedTar)
        throw EArcUnhandledType();
    // Archives the user may not change can still be browsed and extracted.
    try {
        // When opening for writing raises FileOpenError, its message and code are kept so that
        // requireWritable can raise the same error later, and the archive is opened for reading
        // instead.
        return archiveOf(type, PackedTarSwitch, name, uint16_t(fmOpenReadWrite | fmShareDenyNone));
    } catch (const FileOpenError& e) {
        readOnly_ = true;
        readOnlyWhy_ = e.Message();
        readOnlyCode_ = e.ErrorCode();
        return archiveOf(type, PackedTarSwitch, name, uint16_t(fmOpenRead | fmShareDenyNone));
    }
}

// With ignoreSaveFailure, a std::exception from saving is dropped and the archive closed anyway;
// without it, the exception passes on before the reset, so the archive stays open.
void TArcCustomZipBrowser::closeArchive(bool ignoreSaveFailure) {
    if (!archive_) return;
    if (ignoreSaveFailure) {
        try {
            archive_->SaveIfChanged();
        } catch (const std::exception&) {
        }
    } else {
        archive_->SaveIfChanged();
    }
    archive_.reset();
    readOnly_ = false;
}

void TArcCustomZipBrowser::OpenStream(Stream* stream) {
    // Unsaved changes of the archive being closed are the caller's to
    // hear about, as when a new file name is set.
    closeArchive(false);
    fileName_.clear();
    if (stream) {
        // With ForceType the caller's ArchiveType is used; otherwise the type comes from the
        // stream's content.
        const TArchiveType type = ForceType ? ArchiveType : DetectArchiveTypeByContent(*stream);
        archive_ = createOverStream(type, stream);
        try {
            InitArchive();
            archive_->Load();
        } catch (...) {
            archive_.reset();
            DoChange();
            throw;
        }
        ArchiveType = type;
    }
    // Also reached with a null stream, which only closes the current archive.
    DoChange();
}

void TArcCustomZipBrowser::SetFileName(const QString& value) {
    fileName_ = value;
    // Save failures of the old archive are dropped here, unlike in the zipper's SetFileName.
    closeArchive(true);
    // A name that is not an existing local file leaves the component without an archive, though
    // fileName_ keeps the name.
    if (!config::LocalIsFile(value)) return;
    const TArchiveType type = ForceType ? ArchiveType : DetectArchiveTypeByName(value);
    archive_ = archiveOf(type, PackedTarSwitch, value, uint16_t(fmOpenRead | fmShareDenyNone));
    // The browser never tries writing, so readOnly_ is set with an empty reason, and
    // requireWritable then builds a permission-denied error from the file name.
    readOnly_ = true;
    InitArchive();
    archive_->Load();
    ArchiveType = type;
    DoChange();
}

// ------------------------------------------------------------------ zipper

TArcCustomZipper::TArcCustomZipper() = default;

void TArcCustomZipper::SetAutoSave(bool value) {
    autoSave_ = value;
    if (archive_) archive_->AutoSave = value;
}

void TArcCustomZipper::SetDOSMode(bool value) {
    dosMode_ = value;
    if (archive_) archive_->DOSMode = value;
}

void TArcCustomZipper::SetStoreOptions(TArcStoreOptions value) {
    storeOptions_ = value;
    if (archive_) archive_->StoreOptions = value;
}

void TArcCustomZipper::SetCompressionMethodToUse(TArcZipSupportedMethod value) {
    compressionMethod_ = value;
    if (auto* zip = zipArchive()) zip->CompressionMethodToUse = value;
}

void TArcCustomZipper::SetDeflationOption(TArcZipDeflationOption value) {
    deflationOption_ = value;
    if (auto* zip = zipArchive()) zip->DeflationOption = value;
}

void TArcCustomZipper::SetOnRequestBlankDisk(TArcRequestDiskEvent handler) {
    onRequestBlankDisk_ = std::move(handler);
    if (auto* zip = zipArchive()) zip->OnRequestBlankDisk = onRequestBlankDisk_;
}

void TArcCustomZipper::ResetMeters() {
    TArcCustomZipBrowser::ResetMeters();
    if (ArchiveSaveProgressMeter) ArchiveSaveProgressMeter->Reset();
}

void TArcCustomZipper::DoConfirmSave(bool& confirm) {
    confirm = true;
    if (OnConfirmSave) OnConfirmSave(*this, confirm);
}

void TArcCustomZipper::DoSave() {
    if (OnSave) OnSave(*this);
}

void TArcCustomZipper::InitArchive() {
    TArcCustomZipBrowser::InitArchive();
    if (!archive_) return;
    TArcArchive& a = *archive_;
    a.AutoSave = autoSave_;
    a.DOSMode = dosMode_;
    a.StoreOptions = storeOptions_;
    // Save progress has its own meter and handler, with abort defaulting to false as for the other
    // progress events.
    a.OnArchiveSaveProgress = [this](TArcArchive&, uint8_t progress, bool& abort) {
        abort = false;
        if (ArchiveSaveProgressMeter) ArchiveSaveProgressMeter->DoProgress(progress);
        if (OnArchiveSaveProgress) OnArchiveSaveProgress(*this, progress, abort);
    };
    a.OnConfirmSave = [this](TArcArchive&, bool& confirm) { DoConfirmSave(confirm); };
    a.OnSave = [this](TArcArchive&) { DoSave(); };
    if (auto* zip = zipArchive()) {
        zip->CompressionMethodToUse = compressionMethod_;
        zip->DeflationOption = deflationOption_;
        zip->OnRequestBlankDisk = onRequestBlankDisk_;
    }
}

void TArcCustomZipper::SetFileName(const QString& value) {
    fileName_ = value;
    // A failed save of the old archive passes on and leaves it open.
    closeArchive(false);
    if (!value.isEmpty()) {
        const bool exists = config::LocalExists(value);
        const TArchiveType type = ForceType ? ArchiveType : DetectArchiveTypeByName(value);
        // A missing file is created, and the spanned and self-extracting kinds cannot be created
        // that way, so they are refused before anything is made.
        if (!exists && (type == ArcSpannedZip || type == ArcSelfExtractingZip))
            throw EArcUnhandledType();
        archive_ = createOverFile(type, value, !exists);
        try {
            InitArchive();
            // A new file has nothing to load. If loading an existing file fails, the archive is
            // dropped and ArchiveType keeps its old value.
            if (exists) archive_->Load();
        } catch (...) {
            archive_.reset();
            throw;
        }
        ArchiveType = type;
    }
    DoChange();
}

void TArcCustomZipper::requireArchive() const {
    if (!archive_) throw EArcNoArchive();
}

void TArcCustomZipper::requireWritable() const {
    if (!readOnly_) return;
    // The refusal of the open for writing says why (a read-only mount, the
    // file's permissions); a browser never tried.
    if (!readOnlyWhy_.isEmpty()) throw FileOpenError(readOnlyWhy_, readOnlyCode_);
    throw FileOpenError(
        QStringLiteral("Cannot open file \"") + fileName_ + QStringLiteral("\". Permission denied"),
        ResultCodeOfErrno(EACCES));
}

void TArcCustomZipper::SetZipfileComment(const QByteArray& comment) {
    auto* zip = zipArchive();
    if (!zip) throw EArcNoArchive();
    zip->SetZipfileComment(comment);
    // Marks the archive as changed so that Save writes it. There is no writability check here, so
    // on a read-only archive the failure surfaces only at Save.
    zip->IsDirty = true;
}

void TArcCustomZipper::AddFromStream(const QString& name, std::shared_ptr<Stream> stream) {
    requireArchive();
    requireWritable();
    // Rewinds the source so that its whole content is stored, wherever the caller left its
    // position.
    if (stream) stream->SetPosition(0);
    archive_->AddFromStream(name, std::move(stream));
    DoChange();
}

void TArcCustomZipper::StoreStream(const QString& name, int replaceIndex,
                                   std::shared_ptr<Stream> stream) {
    requireArchive();
    requireWritable();
    if (stream) stream->SetPosition(0);
    archive_->StoreStream(name, replaceIndex, std::move(stream));
    DoChange();
}

void TArcCustomZipper::DeleteAt(int index) {
    requireArchive();
    requireWritable();
    archive_->DeleteAt(index);
    DoChange();
}

void TArcCustomZipper::Save() {
    if (!archive_) return;
    // Only pending changes need a writable file, so Save on an unchanged read-only archive still
    // reports the change without error.
    if (archive_->IsDirty) requireWritable();
    archive_->SaveIfChanged();
    DoChange();
}

// --------------------------------------------------------------------- kit

TArcCustomZipKit::TArcCustomZipKit() = default;

TArcCustomZipKit::~TArcCustomZipKit() = default;

TArcZipKit::TArcZipKit() = default;

TArcZipKit::~TArcZipKit() = default;

void TArcCustomZipKit::SetExtractOptions(TArcExtractOptions value) {
    extractOptions_ = value;
    if (archive_) archive_->ExtractOptions = value;
}

void TArcCustomZipKit::SetPasswordRetries(uint8_t value) {
    passwordRetries_ = value;
    if (auto* zip = zipArchive()) zip->PasswordRetries = value;
}

void TArcCustomZipKit::ExtractToStream(const QString& name, Stream& stream) {
    requireArchive();
    archive_->ExtractToStream(name, stream);
}

void TArcCustomZipKit::DoConfirmOverwrite(QString& name, bool& confirm) {
    confirm = true;
    if (OnConfirmOverwrite) OnConfirmOverwrite(name, confirm);
}

// The handler edits newPassword in place. The answer, empty or not, also becomes the component's
// password, so an archive made later by InitArchive starts with it; askPassword in zip_extract
// takes an empty answer as an abort.
void TArcCustomZipKit::DoNeedPassword(QByteArray& newPassword) {
    if (!OnNeedPassword) return;
    OnNeedPassword(*this, newPassword);
    SetPassword(newPassword);
}

void TArcCustomZipKit::InitArchive() {
    TArcCustomZipper::InitArchive();
    if (!archive_) return;
    archive_->ExtractOptions = extractOptions_;
    archive_->OnConfirmOverwrite = [this](QString& name, bool& confirm) {
        DoConfirmOverwrite(name, confirm);
    };
    if (auto* zip = zipArchive()) {
        // OpenItemData counts each prompt and each failed check against this limit. For example,
        // with 2 and a password already set, three passwords are checked before
        // EArcZipInvalidPassword.
        zip->PasswordRetries = passwordRetries_;
        zip->OnNeedPassword = [this](TArcArchive&, QByteArray& newPassword) {
            DoNeedPassword(newPassword);
        };
    }
}

}  // namespace tandex::archive
