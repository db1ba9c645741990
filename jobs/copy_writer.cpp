// The copy engine's writer thread. It never touches a window: every
// decision that needs the user goes through the mailbox, and the thread
// waits on the engine's condition variable wherever the reader has to
// move first, woken by the reader when it has.
#include "jobs/copy_engine.h"

#include "access/access_slots.h"
#include "access/archive_slots.h"
#include "access/cloud_client.h"
#include "access/ftp_hooks.h"
#include "access/backups.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "access/program_log.h"
#include "config/num_format.h"
#include "run_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <system_error>

namespace tandex::jobs {

using namespace access;

namespace {
const QString kInvalidFolder = QStringLiteral("--> Invalid <--");
constexpr int kNothingToClear = -1;
// Never set by this platform's files; a share may still report it.
constexpr quint32 kAttrSystem = 0x4;

QString grouped(qint64 v) {
    return config::Int64ToGroupedStr(v, 0, true);
}
}  // namespace

template <class Pred>
void TACWrite::WaitFor(Pred pred, std::chrono::milliseconds deadline) {
    std::unique_lock lock(e_.mutex_);
    // Asked before every block: a false answer is followed by one.
    const auto ready = [&] {
        if (pred()) return true;
        if (e_.OnWriterWaits) e_.OnWriterWaits();
        return false;
    };
    if (deadline.count() <= 0)
        e_.wake_.wait(lock, stop_, ready);
    else
        e_.wake_.wait_for(lock, stop_, deadline, ready);
}

void TACWrite::Execute(std::stop_token stop) {
    stop_ = stop;
    // The writer's waits are the run's: its Cancel ends them.
    const TJobAbortScope job(&e_.abort_);
    // Archives written by the run are saved when this slot closes.
    DeferArchiveSave().store(true);
    e_.WriterThreadId.store(int(::gettid()));
    e_.writerBufIdx_.store(0);
    e_.writerRecIdx_.store(0);
    try {
        Loop();
    } catch (const std::exception& ex) {
        FZLog(QStringLiteral("AC2: Copy writer stopped: ") + QString::fromUtf8(ex.what()));
    } catch (...) {
        FZLog(QStringLiteral("AC2: Copy writer stopped"));
    }
    // Whatever ended the loop, a file still open for writing is dropped:
    // closing the slot would commit it in place of the target.
    if (fileOpen_) FZEndFailedWrite(WriterSlot, false);
    fileOpen_ = false;
    // The files written whole get their names, also when the run stopped.
    try {
        NameHeldFiles();
        FlushNaming();
    } catch (const std::exception& ex) {
        FZLog(QStringLiteral("AC2: Copy writer stopped: ") + QString::fromUtf8(ex.what()));
    } catch (...) {
        FZLog(QStringLiteral("AC2: Copy writer stopped"));
    }
    StopNamer();
    held_.clear();
    if (WriterSlot != FZNoSlot) {
        const int r = FZClose(WriterSlot);
        if (r) {
            FZLog(QStringLiteral("AC3: Closing the destination failed: ") + FZErrorText(-std::abs(r), eoCloseWrite));
            // The deferred save lost what was stored since the last one.
            ArchiveSaveFailed(r);
        }
        unsaved_.clear();
    }
    DeferArchiveSave().store(false);
    ArchiveWriteState().store(0);
    WriterSlot = FZNoSlot;
    e_.WriterThreadId.store(0);
    {
        std::lock_guard lock(e_.mutex_);
        e_.writerDone_.store(true, std::memory_order_release);
    }
    e_.wake_.notify_all();
    e_.writerNews_.Notify();
}

void TACWrite::Loop() {
    bool syncPosted = false;
    while (!Stopped()) {
        TCopyFileRec* rec = e_.records_[e_.writerRecIdx_.load()].get();
        const auto ready = [&] { return rec && rec->State.load(std::memory_order_acquire) != 0; };
        if (!ready()) {
            // The namer need not wait for a few more files either.
            KickNamer();
            if (held_.empty()) {
                WaitFor(ready);
                continue;
            }
            // Nothing to write for a moment: the files written get their
            // names rather than wait for more. The idle time is this side's
            // own deadline (the reader wakes the wait at its next record),
            // not a look at the other side.
            WaitFor(ready, kHeldIdle);
            if (!ready() && !Stopped()) NameHeldFiles();
            continue;
        }
        if (rec->FirstBuf.load() != e_.writerBufIdx_.load()) {
            // The ring is out of step: say so once and wait to be ended.
            e_.LowerCopyState(cpStopped);
            if (!syncPosted) {
                syncPosted = true;
                PostQuestion(~e_.writerBufIdx_.load(), eoNone);
            }
            WaitFor([] { return false; });
            continue;
        }
        // A file already waiting for this one's name is named first, and
        // none waits longer than its age.
        if (!held_.empty() &&
            (HeldDue() || std::any_of(held_.begin(), held_.end(),
                                      [&](const THeldFile& h) { return h.path == rec->DstPath; })))
            NameHeldFiles();
        if (!namingPaths_.empty() && NamingPending(rec->DstPath)) FlushNaming();
        CurrentRecord = rec;
        Result = 0;
        failedOp_ = -1;
        PartlyWritten = false;
        Finished = false;
        timeNotSet_.clear();
        // A record holding its source open has nothing buffered: once the
        // run is no longer running, it is not begun; after the window's
        // Cancel no record is.
        if (e_.copyState_.load() <= cpStopped || e_.abort_.Requested() ||
            (rec->SrcFd >= 0 && e_.copyState_.load() != cpRunning)) {
            e_.droppedOnStop_.fetch_add(1);
            AbandonFile(csStopFile);
            continue;
        }
        e_.FilesStarted.fetch_add(1);
        FileBytesWritten = 0;
        RemoteDest = rec->DstIsFtp || rec->DstInArchive || rec->DstIsCloud;
        UploadBytes.store(0);
        backupDue_ = false;
        ShowFile(*rec);

        if (!OpenFolder(*rec)) continue;

        const bool attrOnly = e_.rs_.attrOnly;
        const int existing = e_.replaceAnswers_.Answer(rcExisting);
        // The cloud store replaces its files without a question or a backup.
        const bool looksFirst = !rec->DstIsCloud && (e_.rs_.backupBeforeCopy || existing != jobs::eaYesAll);
        // As cp does: a link to nothing is not written through, which would
        // create a file wherever it points. Told before any question about
        // the file; without one, the open tells it.
        // Nothing found there by that look needs no second one: a new file
        // asks no question.
        bool found = true;
        if (!RemoteDest && !attrOnly && looksFirst) {
            e_.writeRetriesReset_.store(true);
            // A local file is looked for by its open anyway: the open that
            // finds nothing there makes the new file at once, and one that
            // finds anything (a file, a link, a failure) made nothing, and
            // the file takes the look and the question below.
            SetOpenRules(*rec);
            if (FZReopenNewLocal(WriterSlot, rec->DstPath) == 0) {
                fileOpen_ = true;
                WriteFileData();
                continue;
            }
            QString local;
            bool dangling = false;
            while ((dangling = FZLocalPathOf(rec->DstPath, local) && FZIsDanglingLink(local, &found)))
                if (AskWriterRetry(errDanglingLink, eoOpenWrite)) break;
            if (dangling) {
                AbandonFile(csStopFile);
                continue;
            }
        }
        if (looksFirst) {
            FZSetPath(WriterSlot, rec->DstPath);
            // A look that got no answer is a failure of the file, never a
            // file found there (nor none).
            int there = found ? FZExists(WriterSlot) : errFileNotFound;
            if (FZIsNoAnswer(there)) {
                e_.writeRetriesReset_.store(true);
                while (FZIsNoAnswer(there) && !AskWriterRetry(there, eoOpenWrite)) there = FZExists(WriterSlot);
                if (FZIsNoAnswer(there)) {
                    AbandonFile(csStopFile);
                    continue;
                }
            }
            if (there == 0) {
                if (e_.replaceAnswers_.StepBeforeAsking(rcExisting) == rsAsk) PostQuestion(csAskReplace, eoNone);
                if (e_.replaceAnswers_.StepAfterAsking(rcExisting) != rsReplace) {
                    AbandonFile(csSkipped);
                    continue;
                }
                // Setting times and attributes replaces no content: nothing
                // to keep a copy of. A local file gets its backup once the
                // new one is complete, so a replace that fails before moves
                // nothing in the series.
                if (e_.rs_.backupBeforeCopy && !attrOnly && !RemoteDest) backupDue_ = true;
                if (e_.rs_.backupBeforeCopy && !attrOnly && RemoteDest) {
                    // Without its backup the file is not overwritten: the
                    // failure goes to the user like a failed open.
                    e_.writeRetriesReset_.store(true);
                    int r = 0;
                    ShowBackup(true);
                    for (;;) {
                        hookLast_.store(0);
                        if ((r = FZMakeBackup(WriterSlot, nullptr, nullptr, true, RelativeDstPath(), &backupUndo_)) ==
                            0)
                            break;
                        if (AskWriterRetry(r, eoOpenWrite)) break;
                    }
                    ShowBackup(false);
                    e_.WriteChanges.fetch_or(1);
                    if (r) {
                        AbandonFile(csStopFile);
                        continue;
                    }
                }
            }
        }

        e_.writeRetriesReset_.store(true);
        int r = 0;
        bool attributesTried = false;
        for (;;) {
            if (!attrOnly) SetOpenRules(*rec);
            r = attrOnly ? OpenForAttributes() : FZReopen(WriterSlot, rec->DstPath, twWriteAccess);
            if (!r) {
                // The member's stream takes the whole file before it is stored.
                if (!attrOnly && rec->DstInArchive) FZReserveStream(WriterSlot, rec->Info.size());
                break;
            }
            if (r == errAccessDenied && !attrOnly && !attributesTried) {
                // The open refuses a write-protected target before anything
                // is written: the user may lift the protection, once a file.
                attributesTried = true;
                const int c = ClearDestAttributes();
                if (c == 0) continue;
                if (c == csSkipped) break;
                // Else the open's error stands: a failure of the look at
                // the attributes (a new file has none) does not tell why
                // the open was refused.
            }
            if (!attrOnly && FreeHeldSpace(r)) continue;
            if (AskWriterRetry(r, attrOnly ? eoSetFileTime : eoOpenWrite)) break;
        }
        if (r) {
            AbandonFile(csStopFile);
        } else if (attrOnly) {
            WriteFileData();
        } else {
            fileOpen_ = true;
            WriteFileData();
        }
    }
}

void TACWrite::SetOpenRules(const TCopyFileRec& rec) {
    FZSetLocalCaching(WriterSlot, e_.rs_.writeThrough, e_.rs_.noReadCache);
    // A new file takes the source's permission bits, execute bits
    // included; one it replaces keeps its own. Read-only follows the
    // attributes.
    FZSetNewFileMode(WriterSlot, rec.Mode >= 0 ? (rec.Mode & 0777) | S_IWUSR : -1);
    // The read-only attribute is given as the file is made.
    FZSetLocalWriteRules(WriterSlot, rec.Info.Attributes != 0 ? int(rec.Info.Attributes & FZAttrReadOnly) != 0 : -1,
                         true);
    // A sparse source's holes stay holes, as cp keeps them.
    FZSetSparseSource(WriterSlot, rec.SrcSparse);
}

int TACWrite::OpenForAttributes() {
    // Never opened for writing: that would create or empty the file.
    if (const int r = FZSetPath(WriterSlot, CurrentRecord->DstPath)) return r;
    const int there = FZExists(WriterSlot);
    return there == 0 || FZIsNoAnswer(there) ? there : errFileNotFound;
}

int TACWrite::ClearDestAttributes() {
    TCopyFileRec& rec = *CurrentRecord;
    if (const int r = FZSetPath(WriterSlot, rec.DstPath)) return r;
    quint32 attributes = 0;
    if (const int r = FZGetAttributes(WriterSlot, attributes)) return r;
    static constexpr struct {
        quint32 bit;
        int category;
    } kProtective[] = {
        {FZAttrReadOnly, rcWriteProtected},
        {FZAttrHidden, rcHidden},
        {kAttrSystem, rcSystem},
    };
    bool any = false;
    for (const auto& p : kProtective) {
        if (!(attributes & p.bit)) continue;
        any = true;
        if (e_.replaceAnswers_.StepBeforeAsking(p.category) == rsAsk) PostQuestion(csAskReplace + p.category, eoNone);
        if (e_.replaceAnswers_.StepAfterAsking(p.category) != rsReplace) return csSkipped;
        attributes &= ~p.bit;
    }
    if (!any) return kNothingToClear;
    return FZSetAttributes(WriterSlot, attributes);
}

QString TACWrite::RelativeDstPath() const {
    const QString& root = e_.rs_.destRoot;
    const QString& dst = CurrentRecord->DstPath;
    return !root.isEmpty() && dst.startsWith(root) ? dst.mid(root.size()) : QString();
}

int TACWrite::MakeLocalBackup() {
    // The writer's slot has the new file open, which stands for the path;
    // the backup looks at the old file through a slot of its own.
    e_.writeRetriesReset_.store(true);
    ShowBackup(true);
    int r = 0;
    for (;;) {
        int slot = FZNoSlot;
        r = FZOpen(CurrentRecord->DstPath, twGenAccess, false, slot);
        if (!r) {
            r = FZMakeBackup(slot, nullptr, nullptr, true, RelativeDstPath(), &backupUndo_);
            FZClose(slot);
        }
        if (!r) break;
        // A backup folder on the full disk takes a copy.
        if (FreeHeldSpace(r)) continue;
        if (AskWriterRetry(r, eoOpenWrite)) break;
    }
    ShowBackup(false);
    e_.WriteChanges.fetch_or(1);
    return r;
}

bool TACWrite::OpenFolder(TCopyFileRec& rec) {
    const QString folder = rec.DstPath.left(rec.DstFolderLen);
    if (folder == WriterFolder) return true;
    WriterFolder = folder;
    ShowFolder();
    int r = 0;
    // A slot moved to a folder of another location class or site would
    // write through its own connection, and one moved to another archive
    // file would leave what it stored in the first unsaved: such a folder
    // gets a slot of its own.
    if (WriterSlot != FZNoSlot && !FZSlotServes(WriterSlot, WriterFolder, rec.DstInArchive)) {
        const int closed = FZClose(WriterSlot);
        WriterSlot = FZNoSlot;
        // Closing saves an archive the run wrote into, and ends the
        // deferral, which the next archive of the run takes up again.
        if (closed) ArchiveSaveFailed(closed);
        unsaved_.clear();
        batchFailed_ = false;
        pendingAfterStore_ = 0;
        DeferArchiveSave().store(true);
    }
    if (WriterSlot == FZNoSlot) {
        e_.writeRetriesReset_.store(true);
        for (;;) {
            r = FZOpen(WriterFolder, twGenWrAccess, rec.DstInArchive, WriterSlot);
            if (!r) break;
            if (AskWriterRetry(r, eoOpenWrite)) {
                AbandonFile(csStopFile);
                WriterFolder.clear();
                return false;
            }
        }
        const auto hook = [this](qint64 position) { WriteProgressHook(position); };
        if (rec.DstInArchive)
            FZSetArchiveProgress(WriterSlot, hook);
        else if (rec.DstIsFtp)
            FZSetFtpWriteProgressHook(hook);
        else if (rec.DstIsCloud)
            FZSetCloudProgressHook([&e = e_](qint64 position) { e.CloudProgressHook(position); });
    } else {
        FZSetArchiveDetect(WriterSlot, rec.DstInArchive);
        r = FZSetPath(WriterSlot, WriterFolder);
    }
    if (!r && FZCheckLocation(WriterSlot) != 0) {
        e_.writeRetriesReset_.store(true);
        for (;;) {
            r = FZMakeFolder(WriterSlot);
            if (!r) break;
            if (AskWriterRetry(r, eoCreateDir)) {
                // The next file of this folder tries again.
                WriterFolder = kInvalidFolder;
                break;
            }
        }
    }
    if (r) {
        AbandonFile(csStopFile);
        return false;
    }
    return true;
}

void TACWrite::WriteFileData() {
    if (e_.rs_.attrOnly) {
        CloseDestFile(false);
        // The total counts files in this mode, and its bar follows them.
        e_.TotalBytesWritten.store(e_.FilesStarted.load());
        e_.TotalChanged.store(true);
        return;
    }
    if (DirectRecord()) {
        CopyDirect();
        return;
    }
    TCopyFileRec& rec = *CurrentRecord;
    const qint64 size = rec.Info.size();
    while (!Stopped()) {
        const int idx = e_.writerBufIdx_.load();
        const int len = e_.bufLen_[idx].load(std::memory_order_acquire);
        if (len == -1) {
            // The data ended before the size known at the open (the source
            // shrank, or the reader stopped): never a complete file.
            if (rec.State.load(std::memory_order_acquire) >= 2) {
                const int end = rec.EndBuf.load(std::memory_order_acquire);
                if (end == -1 || end == idx) break;
            }
            if (e_.copyState_.load() <= cpStopped) break;
            WaitFor([&] {
                return e_.bufLen_[idx].load(std::memory_order_acquire) != -1 || rec.State.load() >= 2 ||
                       e_.copyState_.load() <= cpStopped;
            });
            continue;
        }
        if (len == -2) break;
        if (e_.copyState_.load() <= cpStopped) break;
        if (e_.pauseRequested_.load()) {
            // Pause holds the writer at its next buffer, with every file
            // written whole under its name.
            NameHeldFiles();
            FlushNaming();
            WaitFor([&] { return !e_.pauseRequested_.load() || e_.copyState_.load() != cpRunning; });
            continue;
        }
        e_.writeRetriesReset_.store(true);
        qint64 done = 0;
        int r = 0;
        for (;;) {
            r = FZWrite(WriterSlot, e_.buffers_[idx], len, done);
            if (!r) break;
            if (!FreeHeldSpace(r) && AskWriterRetry(r, eoWrite)) break;
            // The retry writes this buffer again onto a clean file: the
            // part of it that landed and the kept failure are dropped.
            if ((r = FZRestartWrite(WriterSlot, FileBytesWritten)) != 0) {
                AskWriterRetry(r, eoWrite);
                break;
            }
        }
        if (r) break;
        ReleaseBuffer();
        FileBytesWritten += done;
        // A remote destination's bytes count as its transfer moves them.
        if (!RemoteDest) {
            e_.TotalBytesWritten.fetch_add(done);
            e_.GraphBytes.fetch_add(done);
            e_.FileBytesShown.store(FileBytesWritten);
            e_.WriteChanges.fetch_or(2);
            e_.TotalChanged.store(true);
        }
        if (e_.OnWriterStep) e_.OnWriterStep();
        if (FileBytesWritten >= size) {
            CloseDestFile(false);
            return;
        }
    }
    HandleWriteFailure();
}

void TACWrite::CopyDirect() {
    TCopyFileRec& rec = *CurrentRecord;
    const qint64 size = rec.Info.size();
    int steps = 0;
    // The first steps of a file are a buffer each, so its progress and a
    // failure come as they would through the ring. Then the steps grow,
    // each at most twice the one before and sized to take about kStepTime
    // at its pace, up to kLargestStep: a large file moves in few calls,
    // each a wake-up of the reader, while pause and cancel still act
    // within a moment, on a slow disk too.
    constexpr qint64 kFirstLargeStep = qint64(8) << 20;
    constexpr qint64 kLargestStep = qint64(64) << 20;
    constexpr auto kStepTime = std::chrono::milliseconds(40);
    qint64 large = kFirstLargeStep;
    // A file large enough for these steps has its space taken at once.
    if (size >= kFirstLargeStep) FZReserveStream(WriterSlot, size);
    for (;;) {
        if (FileBytesWritten >= size) {
            CloseDestFile(false);
            return;
        }
        if (Stopped() || e_.copyState_.load() != cpRunning) break;
        if (e_.pauseRequested_.load()) {
            NameHeldFiles();
            FlushNaming();
            WaitFor([&] { return !e_.pauseRequested_.load() || e_.copyState_.load() != cpRunning; });
            continue;
        }
        e_.writeRetriesReset_.store(true);
        const qint64 buffer = std::max(e_.directChunk_.load(), 1);
        const bool sized = ++steps >= 4;
        const qint64 step = sized ? std::max(buffer, large) : buffer;
        const qint64 want = std::min<qint64>(step, size - FileBytesWritten);
        const auto began = std::chrono::steady_clock::now();
        qint64 done = 0;
        int r = 0;
        for (;;) {
            bool readFailed = false, inKernel = true;
            r = FZCopyFromLocal(WriterSlot, rec.SrcFd, FileBytesWritten, want, done, readFailed, inKernel);
            if (!inKernel) e_.directOff_.store(true);
            if (!r) break;
            const int op = readFailed ? eoRead : eoWrite;
            if (!(op == eoWrite && FreeHeldSpace(r)) && AskWriterRetry(r, op)) {
                failedOp_ = op;
                break;
            }
            // As with a buffer: the retry writes this step again onto a
            // clean file.
            if ((r = FZRestartWrite(WriterSlot, FileBytesWritten)) != 0) {
                AskWriterRetry(r, eoWrite);
                failedOp_ = eoWrite;
                break;
            }
        }
        if (r) break;
        if (sized && done == want) {
            using std::chrono::microseconds;
            const auto took =
                std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - began);
            const double perStep = double(microseconds(kStepTime).count());
            const qint64 paced = took.count() > 0
                                     ? qint64(double(done) * perStep / double(took.count()))
                                     : kLargestStep;
            large = std::clamp(std::min(paced, 2 * done), buffer, kLargestStep);
        }
        FileBytesWritten += done;
        if (e_.rs_.noReadCache)
            ::posix_fadvise(rec.SrcFd, off_t(FileBytesWritten - done), off_t(done), POSIX_FADV_DONTNEED);
        e_.TotalBytesWritten.fetch_add(done);
        e_.GraphBytes.fetch_add(done);
        e_.FileBytesShown.store(FileBytesWritten);
        e_.WriteChanges.fetch_or(2);
        e_.TotalChanged.store(true);
        if (e_.OnWriterStep) e_.OnWriterStep();
        // The file's end wakes the reader anyway.
        if (FileBytesWritten < size) e_.Wake();
    }
    HandleWriteFailure();
}

void TACWrite::ShowFile(const TCopyFileRec& rec) {
    {
        std::lock_guard lock(e_.mutex_);
        e_.writerView_.DstName = rec.DstPath.mid(rec.DstFolderLen, 255);
        e_.writerView_.Size = rec.Info.size();
    }
    e_.FileBytesShown.store(0);
    e_.WriteChanges.fetch_or(1);
    e_.DstNameChanged.store(true);
}

void TACWrite::ShowBackup(bool running) {
    BackupRunning.store(running);
    {
        std::lock_guard lock(e_.mutex_);
        e_.writerView_.Backup = running;
    }
    e_.DstNameChanged.store(true);
}

void TACWrite::ShowFolder() {
    {
        std::lock_guard lock(e_.mutex_);
        e_.writerView_.Folder = WriterFolder;
    }
    e_.DstFolderChanged.store(true);
}

void TACWrite::ReleaseBuffer() {
    // Such a record has no buffers; the next one's are not its to free.
    if (DirectRecord()) return;
    const int idx = e_.writerBufIdx_.load();
    if (e_.bufLen_[idx].load(std::memory_order_acquire) == -1) {
        // The reader fills it, or ends its record (gives it up, or it was
        // the last): the caller looks at the record again then.
        const TCopyFileRec* rec = CurrentRecord;
        WaitFor([&] {
            return e_.bufLen_[idx].load(std::memory_order_acquire) != -1 ||
                   (rec && rec->State.load(std::memory_order_acquire) != 1);
        });
        return;
    }
    {
        std::lock_guard lock(e_.mutex_);
        e_.bufLen_[idx].store(-1, std::memory_order_release);
        e_.writerBufIdx_.store((idx + 1) % e_.NumBuffers);
        e_.FilledBuffers.fetch_sub(1, std::memory_order_release);
    }
    e_.writerNews_.Notify();
}

bool TACWrite::AskWriterRetry(int code, int op) {
    PostQuestion(code, op);
    if (CurrentRecord->ErrorCode.load() != 0 || Stopped() || e_.copyState_.load() != cpRunning) {
        Result = csStopFile;
        return true;
    }
    Result = 0;
    return false;
}

void TACWrite::PostQuestion(int code, int op, TCopyJob* about) {
    // The user sees every file written before under its name.
    FlushNaming();
    // A server that took the connection away and will not take a new one
    // fails whatever step comes next: the line names the connection, not a
    // step the file never reached. A finished local file is not the server's.
    if (!about && CurrentRecord && CurrentRecord->DstIsFtp && FZFtpConnectFailed()) op = eoSocket;
    {
        std::lock_guard lock(e_.mutex_);
        e_.writerQuestionOp_.store(op);
        e_.writerMessage_ = FZLastMessage();
        e_.questionJob_ = about;
        e_.writerQuestion_.store(code, std::memory_order_release);
    }
    e_.wake_.notify_all();
    e_.writerNews_.Notify();
    // Not cut short by a stop request: the reader serves the mailbox until
    // this thread has left.
    std::unique_lock lock(e_.mutex_);
    e_.wake_.wait(lock, [&] { return e_.writerQuestion_.load(std::memory_order_acquire) == 0; });
    e_.questionJob_ = nullptr;
}

void TACWrite::CloseDestFile(bool keepPart) {
    const TFZFileInfo& info = CurrentRecord->Info;
    TFZHeldFile held;
    const auto setTime = [&] {
        return FZSetFileTime(WriterSlot, info.CreationTime, info.LastAccessTime, info.LastWriteTime);
    };
    // Attribute-only mode has no file open: the times go to the path.
    const auto close = [&] {
        int closed = 0;
        if (fileOpen_) {
            hookLast_.store(0);
            // Set before every upload: a closing FTP slot drops its hook.
            if (CurrentRecord->DstIsFtp)
                FZSetFtpWriteProgressHook([this](qint64 position) { WriteProgressHook(position); });
            if (backupDue_) {
                backupDue_ = false;
                // The new file is whole and on the disk before the series
                // moves: a crash among the backups' renames then costs no
                // old version, and the rename follows them at once.
                int r = FZCompleteWrite(WriterSlot, keepPart);
                if (!r) r = MakeLocalBackup();
                if (r) {
                    FZEndFailedWrite(WriterSlot, false);
                    fileOpen_ = false;
                    return r;
                }
            }
            if (keepPart)
                closed = FZEndFailedWrite(WriterSlot, true);
            else if (!RemoteDest)
                closed = FZCloseFileHeld(WriterSlot, held, !namerMissing_);
            else
                closed = FZCloseFile(WriterSlot);
            if (CurrentRecord->DstInArchive) NoteStored(keepPart ? nullptr : CurrentRecord->Job, closed);
        }
        fileOpen_ = false;
        return closed;
    };
    int closed = 0;
    if (RemoteDest) {
        // The close uploads or stores the data; only then is there a file
        // to take the time.
        closed = close();
        if (!closed && !Result) {
            const int r = setTime();
            // The whole content is on the server under its name: a time the
            // server will not take costs the file its date, not its copy.
            // One the Cancel cut short leaves the run cancelled.
            if (r && CurrentRecord->DstIsFtp && !e_.rs_.attrOnly) {
                timeNotSet_ = FZErrorText(-std::abs(r), eoSetFileTime);
                if (r == csAborted) e_.cutShort_.store(true);
            } else {
                Result = r;
            }
        }
    } else {
        // On a file being written the times are applied when it is committed.
        const int r = setTime();
        if (!Result) Result = r;
        closed = close();
    }
    int op = eoSetFileTime;
    if (closed && !Result) Result = closed;
    if (closed) op = eoCloseWrite;
    if (!Result && (e_.rs_.attrOnly || info.Attributes != 0)) {
        Result = held.held() ? held.setAttributes(info.Attributes) : FZSetAttributes(WriterSlot, info.Attributes);
        op = eoSetFileAttr;
    }
    if (held.held() && !held.flushes()) {
        naming_.emplace(THeldFile{std::move(held), CurrentRecord->Job, CurrentRecord->DstPath, QString()});
        heldNow_ = true;
    } else if (held.held()) {
        if (held_.empty()) heldSince_ = std::chrono::steady_clock::now();
        heldBytes_ += info.size();
        held_.push_back({std::move(held), CurrentRecord->Job, CurrentRecord->DstPath, QString()});
        heldNow_ = true;
    }
    FinishFile(op);
    heldNow_ = false;
    Finished = true;
    if (naming_) {
        THeldFile naming = std::move(*naming_);
        naming_.reset();
        HandToNamer(std::move(naming));
    }
    if (held_.size() >= kHeldFiles || heldBytes_ >= kHeldBytes) NameHeldFiles();
}

bool TACWrite::FreeHeldSpace(int code) {
    // Each held file that replaces one keeps the old file's space taken
    // until it is named: a disk that filled up may fit the current file
    // once they are. A step that fails again with none held goes to the
    // user as any failure does.
    if (code != errDiskFull || RemoteDest || held_.empty()) return false;
    NameHeldFiles();
    return true;
}

bool TACWrite::HeldDue() const {
    return !held_.empty() && std::chrono::steady_clock::now() - heldSince_ >= kHeldAge;
}

void TACWrite::NameHeldFiles() {
    if (held_.empty()) return;
    std::vector<THeldFile> batch;
    batch.swap(held_);
    heldBytes_ = 0;
    std::vector<TFZHeldFile> files;
    files.reserve(batch.size());
    for (THeldFile& h : batch) files.push_back(std::move(h.file));
    std::vector<int> results;
    FZNameHeldFiles(files, results, diskWaiters_);
    for (size_t i = 0; i < batch.size(); ++i) {
        const THeldFile& h = batch[i];
        if (results[i] == 0) {
            if (!h.okText.isEmpty()) {
                e_.FilesCopied.fetch_add(1);
                e_.SetResultText(h.job, h.okText);
            }
            continue;
        }
        // As a close that failed: the old file stays, and the failure goes
        // to the user once.
        e_.writeRetriesReset_.store(true);
        PostQuestion(results[i], eoCloseWrite, h.job);
    }
}

void TACWrite::HandToNamer(THeldFile&& naming) {
    if (!namer_.Running() && !namerMissing_) {
        // A namer that failed fails the files it still held; the writer
        // names the rest itself (FlushNaming reports them).
        const auto failed = [this](std::exception_ptr) {
            const std::lock_guard lock(namingMutex_);
            const size_t left = toName_.size() + (namerBusy_ ? 1 : 0);
            namerBusy_ = false;
            namerFailed_ = true;
            for (THeldFile& f : toName_) namingFailed_.emplace_back(f.job, errNotEnoughMemory);
            toName_.clear();
            namingDone_.fetch_add(left, std::memory_order_release);
            namingWake_.notify_all();
        };
        namerMissing_ = !namer_.Start([this] { NamerLoop(); }, config::TWorkerThread::irGoWithout, failed);
    }
    if (!namerMissing_) {
        const std::lock_guard lock(namingMutex_);
        namerMissing_ = namerFailed_;
    }
    if (namerMissing_) {
        if (const int r = FZNameHeldFile(naming.file)) {
            e_.writeRetriesReset_.store(true);
            PostQuestion(r, eoCloseWrite, naming.job);
        } else if (!naming.okText.isEmpty()) {
            e_.FilesCopied.fetch_add(1);
            e_.SetResultText(naming.job, naming.okText);
        }
        return;
    }
    namingPaths_.emplace_back(++namingHanded_, std::move(naming.path));
    std::unique_lock lock(namingMutex_);
    namingWake_.wait(lock, [&] { return toName_.size() < kNamingQueue; });
    toName_.push_back(std::move(naming));
    if (toName_.size() >= kNamingWakeAt) namingWake_.notify_all();
}

void TACWrite::NamerLoop() {
    std::unique_lock lock(namingMutex_);
    for (;;) {
        namingWake_.wait(lock, [&] { return !toName_.empty() || namerQuit_; });
        // Told to end, it still names every file handed over.
        if (toName_.empty()) return;
        THeldFile naming = std::move(toName_.front());
        toName_.pop_front();
        namerBusy_ = true;
        lock.unlock();
        int r = 0;
        try {
            r = FZNameHeldFile(naming.file);
            if (!r && !naming.okText.isEmpty()) {
                e_.FilesCopied.fetch_add(1);
                e_.SetResultText(naming.job, naming.okText);
            }
        } catch (...) {
            // Memory ran out: the name is not certain, the file fails.
            if (!r) r = errNotEnoughMemory;
        }
        lock.lock();
        namerBusy_ = false;
        if (r) namingFailed_.emplace_back(naming.job, r);
        namingDone_.fetch_add(1, std::memory_order_release);
        namingWake_.notify_all();
    }
}

void TACWrite::KickNamer() {
    std::lock_guard lock(namingMutex_);
    if (!toName_.empty()) namingWake_.notify_all();
}

bool TACWrite::NamingPending(const QString& path) {
    const quint64 done = namingDone_.load(std::memory_order_acquire);
    while (!namingPaths_.empty() && namingPaths_.front().first <= done) namingPaths_.pop_front();
    return std::any_of(namingPaths_.begin(), namingPaths_.end(), [&](const auto& p) { return p.second == path; });
}

void TACWrite::FlushNaming() {
    std::vector<std::pair<TCopyJob*, int>> failed;
    {
        std::unique_lock lock(namingMutex_);
        if (!toName_.empty()) namingWake_.notify_all();
        namingWake_.wait(lock, [&] { return toName_.empty() && !namerBusy_; });
        failed.swap(namingFailed_);
    }
    namingPaths_.clear();
    // As a close that failed: nothing took the name, and the failure goes
    // to the user once.
    for (const auto& [job, code] : failed) {
        e_.writeRetriesReset_.store(true);
        PostQuestion(code, eoCloseWrite, job);
    }
}

void TACWrite::StopNamer() {
    if (!namer_.Running()) return;
    {
        std::lock_guard lock(namingMutex_);
        namerQuit_ = true;
    }
    namingWake_.notify_all();
    namer_.Join();
}

void TACWrite::WriteProgressHook(qint64 position) {
    // Positions restart at 0 with every transfer (every member of a save).
    const qint64 last = hookLast_.exchange(position);
    const qint64 step = position >= last ? position - last : position;
    if (step <= 0) return;
    UploadBytes.fetch_add(step);
    if (!BackupRunning.load()) e_.TotalBytesWritten.fetch_add(step);
    e_.GraphBytes.fetch_add(step);
    e_.FileBytesShown.store(UploadBytes.load());
    e_.WriteChanges.fetch_or(2);
    e_.TotalChanged.store(true);
    // Told as a step of a kernel copy is: the reader's wait turns the
    // window's events then (its waits end only at what they wait for).
    e_.writerNews_.Notify();
}

void TACWrite::NoteStored(TCopyJob* job, int closeResult) {
    if (closeResult) {
        // A batch save that failed while storing keeps the members in the
        // archive's memory for the save at the close, which decides; it
        // also leaves nothing pending, so a later batch cannot be told.
        if (FZArchivePendingBytes(WriterSlot) == 0) batchFailed_ = true;
        return;
    }
    // Less pending than before plus this member: a batch save took the
    // earlier ones.
    const qint64 pending = FZArchivePendingBytes(WriterSlot);
    if (!batchFailed_ && pending < pendingAfterStore_ + CurrentRecord->Info.size()) unsaved_.clear();
    pendingAfterStore_ = pending;
    if (job) unsaved_.push_back(job);
}

void TACWrite::ArchiveSaveFailed(int code) {
    if (unsaved_.empty()) return;
    const QString text = FZErrorText(-std::abs(code), eoCloseWrite);
    {
        std::lock_guard lock(e_.mutex_);
        for (TCopyJob* job : unsaved_) e_.saveFailures_.emplace_back(job, text);
    }
    unsaved_.clear();
    e_.Wake();
}

void TACWrite::HandleWriteFailure() {
    const int asked = failedOp_ >= 0 ? failedOp_ : Result ? eoWrite : eoRead;
    if (FileBytesWritten > 0 && e_.rs_.errorBox && e_.partlyAnswer_.load() != jobs::eaYesAll &&
        e_.partlyAnswer_.load() != jobs::eaNoAll) {
        if (e_.copyState_.load() != cpRunning || Stopped())
            e_.partlyAnswer_.store(jobs::eaNo);
        else
            PostQuestion(csAskPartly, asked);
    }
    const int keep = e_.partlyAnswer_.load();
    if (FileBytesWritten > 0 && e_.rs_.errorBox && (keep == jobs::eaYes || keep == jobs::eaYesAll) &&
        e_.copyState_.load() >= cpFinish) {
        ReleaseBuffer();
        PartlyWritten = true;
        Result = csStopFile;
        CloseDestFile(true);
        return;
    }
    // The new file has no name yet: dropping it leaves the target as it was.
    if (fileOpen_) FZEndFailedWrite(WriterSlot, false);
    fileOpen_ = false;
    Finished = true;
    AbandonFile(csStopFile);
}

void TACWrite::AbandonFile(int code) {
    e_.uiSeen_.store(false);
    // The reader has looked at the mailbox once more before the record
    // goes: the call wakes its waits, and its look wakes this one.
    if (!Stopped()) {
        e_.writerWantsUI_.store(true);
        e_.Wake();
        WaitFor([&] { return e_.uiSeen_.load() || !e_.writerWantsUI_.load(); });
    }
    ReleaseBuffer();
    Result = code;
    FinishFile(eoNone);
}

void TACWrite::FinishFile(int op) {
    TCopyFileRec& rec = *CurrentRecord;
    e_.writerWantsUI_.store(true);
    // Drain the file's remaining buffers, also when the run is stopping:
    // the next record must start at its own first buffer.
    for (;;) {
        const int state = rec.State.load(std::memory_order_acquire);
        int end = rec.EndBuf.load(std::memory_order_acquire);
        const int idx = e_.writerBufIdx_.load();
        if (state == 3 && end == -1) {
            rec.EndBuf.store(idx);
            end = idx;
        }
        if (state == 3 && idx == end) break;
        if (state == 2 && idx == end) {
            rec.State.store(3, std::memory_order_release);
            continue;
        }
        if (Stopped() && state == 1) break;
        if (state == 2 && end == -1) {
            rec.State.store(3, std::memory_order_release);
            continue;
        }
        ReleaseBuffer();
    }

    TCopyJob* job = rec.Job;
    const qint64 size = rec.Info.size();
    const bool direct = rec.SrcFd >= 0;
    bool wake = true;
    if (Result == 0 || PartlyWritten) {
        // The new file or the kept part holds the name: the backup stays.
        FZKeepBackup(WriterSlot, backupUndo_);
    } else if (!backupUndo_.made.isEmpty() || !backupUndo_.renamed.empty() || !backupUndo_.aside.isEmpty()) {
        if (const int r = FZUndoBackup(WriterSlot, backupUndo_))
            FZLog(QStringLiteral("AC4: The backups of ") + CurrentRecord->DstPath +
                  QStringLiteral(" could not all be put back: ") + FZErrorText(-std::abs(r), eoReName));
    }
    if (Result == 0) {
        if (!heldNow_) e_.FilesCopied.fetch_add(1);
        QString text = QStringLiteral(" OK!");
        // The rest of the line shows only in a log that lists every file;
        // without one it is never read, and a date's text is no small part
        // of what a small file costs.
        if (e_.rs_.genLog) {
            if (!e_.rs_.attrOnly) text += QStringLiteral(" FileSize: ") + grouped(size) + QStringLiteral(" Byte");
            text += QStringLiteral(" FileDate: ") + FZFileTimeText(rec.Info.LastWriteTime);
            if (e_.rs_.copyAttr) text += QStringLiteral(" FileAttr:") + FZAttrText(rec.Info.Attributes);
            text = text.left(255);
        }
        if (e_.rs_.genLog && !timeNotSet_.isEmpty()) {
            const QString open = QStringLiteral("\\cf3  WARNING: [File date not set: ");
            const QString close = QStringLiteral("]\\cf1");
            const qsizetype room = 255 - text.size() - open.size() - close.size();
            if (room > 0) text += open + EscapeLogText(timeNotSet_.left(room)) + close;
        }
        if (heldNow_)
            (naming_ ? naming_->okText : held_.back().okText) = text;
        else
            e_.SetResultText(job, text);
    } else {
        if (Result == csSkipped) {
            e_.SetResultText(job, e_.ResultText(job) + QStringLiteral("\\cf3 [ User has skipped this file ]\\cf1"));
        } else if (Result != csStopFile) {
            PostQuestion(Result, op);
        }
        if (PartlyWritten) {
            const QString prev = e_.ResultText(job);
            const int colon = prev.indexOf(QLatin1Char(':'));
            e_.SetResultText(job, QStringLiteral("\\cf2  ERROR: PARTLY processed (") + grouped(FileBytesWritten) +
                                      QStringLiteral(" from ") + grouped(size) + QStringLiteral(" Bytes)") +
                                      (colon >= 0 ? prev.mid(colon).left(255) : QString()));
            PartlyWritten = false;
        }
        Result = 0;
    }
    {
        std::lock_guard lock(e_.mutex_);
        e_.FilledRecords.fetch_sub(1);
        rec.FirstBuf.store(-1);
        rec.EndBuf.store(-1);
        rec.Job = nullptr;
        if (direct) {
            e_.doneSources_.push_back(rec.SrcFd);
            rec.SrcFd = -1;
            // The reader waits for a batch of these, or for the last.
            const int left = e_.directPending_.fetch_sub(1, std::memory_order_release) - 1;
            wake = left == 0 || left == e_.openSourcesResume_;
        }
        rec.State.store(0, std::memory_order_release);
        e_.writerRecIdx_.store((e_.writerRecIdx_.load() + 1) % e_.NumBuffers);
        e_.writerWantsUI_.store(false);
    }
    // Read after the record is free (the reader sets it before it looks).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (wake || e_.readerWaitsFile_.load()) e_.writerNews_.Notify();
}

}  // namespace tandex::jobs
