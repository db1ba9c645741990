#include "jobs/copy_engine.h"

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/archive_slots.h"
#include "access/cloud_client.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/ftp_hooks.h"
#include "access/locations.h"
#include "access/password_prompt.h"
#include "access/program_log.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/num_format.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace tandex::jobs {

using namespace access;

namespace {

qint64 memAvailableFromProc() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("MemAvailable:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2) return parts[1].toLongLong() * 1024;
        }
    }
    return -1;
}

// Free and total bytes of the file system that would hold folder: its
// nearest existing parent, as a folder to be created lands there.
void freeSpaceOf(QString folder, qint64& free, qint64& total) {
    free = total = 0;
    for (;;) {
        struct statvfs st {};
        if (::statvfs(config::LocalNameFromText(folder).constData(), &st) == 0) {
            free = qint64(st.f_bavail) * qint64(st.f_frsize);
            total = qint64(st.f_blocks) * qint64(st.f_frsize);
            return;
        }
        if (errno != ENOENT && errno != ENOTDIR) return;
        const QString parent = QFileInfo(folder).path();
        if (parent == folder || parent.isEmpty()) return;
        folder = parent;
    }
}

}  // namespace

int CopyBufSizeOf(int index) {
    return 32768 << std::clamp(index, 0, 7);
}

void TCopyHost::WaitForStart(TCopyEngine& engine) {
    if (engine.FreeSpace > 0)
        engine.Start();
    else
        engine.Cancel();
}

void TCopyHost::WaitForClose(TCopyEngine& engine) {
    engine.Cancel();
}

TCopyEngine::TCopyEngine(TCopyHost* host) : host_(host), context_(ProgramRunContext()) {
    static TCopyHost headless;
    if (!host_) host_ = &headless;
    for (auto& l : bufLen_) l.store(-1);
    MemAvailable = memAvailableFromProc;
}

TCopyEngine::~TCopyEngine() {
    StopWriter();
    FreeRing();
}

void TCopyEngine::Prepare(int side) {
    jobs_.clear();
    TotalBytes = ReplacedBytes = 0;
    SourceSide = side;
}

void TCopyEngine::AddJob(const TCopyItem& item) {
    TCopyJob& j = jobs_.emplace_back();
    j.SrcFolder = item.SrcFolder;
    j.SrcName = item.SrcName;
    j.DstFolder = item.DstFolder;
    j.DstName = item.DstName;
    j.Size = item.Size;
    j.RowIndex = item.Row;
    j.ResultText = QStringLiteral(" NOT processed! ");
}

void TCopyEngine::Start() {
    int expected = cpSetUp;
    copyState_.compare_exchange_strong(expected, cpRunning);
    Wake();
}

void TCopyEngine::Cancel() {
    pauseRequested_.store(false);
    int s = copyState_.load();
    for (;;) {
        int next = s == cpSetUp ? cpStopped : s - 1;
        if (copyState_.compare_exchange_weak(s, next)) {
            // Lowered first: a wait the abort ends finds the run stopping.
            if (s == cpRunning) abort_.Request();
            if (next == cpStopped && s == cpFinish) FZAbortAll();
            if (next == cpFinish) host_->SetCaption(QStringLiteral(" >> Terminate if buffer is empty! <<"));
            break;
        }
    }
    Wake();
}

void TCopyEngine::CloseRequest() {
    const int before = copyState_.exchange(cpSetUp);
    if (before == cpRunning || before == cpFinish) abort_.Request();
    Wake();
}

void TCopyEngine::SetPauseRequest(bool on) {
    pauseRequested_.store(on);
    Wake();
}

void TCopyEngine::RequestBufferSize(int index) {
    newBufSizeIndex_ = std::clamp(index, 0, 7);
    sizeChange_ = true;
}

void TCopyEngine::LowerCopyState(int value) {
    int s = copyState_.load();
    while (s > value && !copyState_.compare_exchange_weak(s, value)) {
    }
    Wake();
}

void TCopyEngine::CloseDoneSources() {
    std::vector<int> done;
    {
        std::lock_guard lock(mutex_);
        if (doneSources_.empty()) return;
        done.swap(doneSources_);
    }
    for (const int fd : done) {
        if (rs_.noReadCache) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void TCopyEngine::Wake() {
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
    writerNews_.Notify();
}

void TCopyEngine::SetResultText(TCopyJob* job, const QString& text) {
    if (!job) return;
    std::lock_guard lock(mutex_);
    job->ResultText = text;
}

QString TCopyEngine::ResultText(const TCopyJob* job) {
    if (!job) return {};
    std::lock_guard lock(mutex_);
    return job->ResultText;
}

QString TCopyEngine::JobResultText(int index) {
    if (index < 0 || size_t(index) >= jobs_.size()) return {};
    return ResultText(&jobs_[size_t(index)]);
}

void TCopyEngine::WaitForWriter(const std::function<bool()>& done) {
    host_->ProcessMessages();
    // A question, a call for a look and a pause asked for end every wait:
    // the caller serves them (PollWriter) and waits again.
    writerNews_.Wait([&] {
        return done() || writerQuestion_.load(std::memory_order_acquire) != 0 ||
               (writerWantsUI_.load() && !uiSeen_.load()) || (pauseRequested_.load() && !inPause_);
    });
    ReaderWakes.fetch_add(1);
}

// ---- the ring ----------------------------------------------------------

int TCopyEngine::AllocBuffers(bool again) {
    if (again) {
        const auto emptied = [&] {
            return FilledBuffers.load(std::memory_order_acquire) == 0 || copyState_.load() <= cpStopped ||
                   writerDone_.load(std::memory_order_acquire);
        };
        while (!emptied()) {
            PollWriter();
            WaitForWriter(emptied);
        }
        // A buffer the writer still holds must not be unmapped under it.
        if (FilledBuffers.load(std::memory_order_acquire) > 0) return errNotEnoughMemory;
        for (int i = 0; i < NumBuffers; ++i)
            if (buffers_[i]) {
                ::munmap(buffers_[i], size_t(allocSize_));
                buffers_[i] = nullptr;
            }
        CopyBufSize = CopyBufSizeOf(newBufSizeIndex_);
    } else {
        CopyBufSize = CopyBufSizeOf(config::AppSettings().CSBufSize);
    }
    // Linux promises memory it may not have: a ring beyond what is free
    // would be killed mid-run instead of failing here.
    const qint64 available = MemAvailable ? MemAvailable() : -1;
    if (available >= 0 && qint64(CopyBufSize) * NumBuffers > available) return errNotEnoughMemory;
    allocSize_ = CopyBufSize;
    directChunk_.store(CopyBufSize);
    for (int i = 0; i < NumBuffers; ++i) {
        void* p = ::mmap(nullptr, size_t(CopyBufSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (p == MAP_FAILED) return errNotEnoughMemory;
        buffers_[i] = static_cast<char*>(p);
        bufLen_[i].store(-1, std::memory_order_release);
    }
    sizeChange_ = false;
    PollWriter();
    return 0;
}

void TCopyEngine::FreeRing() {
    for (int i = 0; i < kMaxCopyBuffers; ++i) {
        if (buffers_[i]) ::munmap(buffers_[i], size_t(allocSize_));
        buffers_[i] = nullptr;
        bufLen_[i].store(-1);
        // A record the writer never reached still holds its source open.
        if (records_[i] && records_[i]->SrcFd >= 0) ::close(records_[i]->SrcFd);
        if (records_[i]) records_[i]->SrcFd = -1;
        records_[i].reset();
    }
    directPending_.store(0);
    CloseDoneSources();
}

// ---- the run -----------------------------------------------------------

void TCopyEngine::Execute(int sourceSide, const QString& destRoot) {
    if (jobs_.empty()) return;
    SourceSide = sourceSide;
    const config::TAppSettings& s = config::AppSettings();

    const TCopyJob& first = jobs_.front();
    QString dstFolder = first.DstFolder;
    QString local, archiveFile;
    FZArchiveFilePath(dstFolder, archiveFile);
    DestSpaceUnknown = FZIsFtpUrl(dstFolder) || FZIsCloudPath(dstFolder);
    if (DestSpaceUnknown) {
        // Neither an FTP site nor the cloud store tells its free space:
        // unknown, and no reason to refuse the run.
        FreeSpace = 0x7FFFFFFF;
        TotalSpace = 0;
    } else if (!archiveFile.isEmpty()) {
        // The archive is rewritten in its own folder.
        if (FZLocalPathOf(archiveFile, local))
            freeSpaceOf(QFileInfo(local).path(), FreeSpace, TotalSpace);
        else
            FreeSpace = TotalSpace = 0;
    } else if (FZLocalPathOf(dstFolder, local)) {
        freeSpaceOf(local, FreeSpace, TotalSpace);
    } else {
        FreeSpace = TotalSpace = 0;
    }

    readerTid_ = int(::gettid());
    RunCompleted = CopyLogWritten = false;
    // Every wait of this thread is the run's from here on; the writer's
    // are too (TACWrite::Execute).
    abort_.Reset();
    cutShort_.store(false);
    const TJobAbortScope job(&abort_);
    copyState_.store(cpSetUp);
    host_->WaitForStart(*this);
    if (copyState_.load() == cpRunning && !ConfirmArchiveEncryption(dstFolder)) copyState_.store(cpStopped);
    if (copyState_.load() == cpRunning && !DestinationsReachable() && !abort_.Requested())
        copyState_.store(cpStopped);
    // A Cancel that came while the destinations were reached for stops
    // the run that began with Start: it ends as canceled, its log listing
    // every file as not processed.
    if (copyState_.load() != cpRunning && !abort_.Requested()) {
        Prepare(0);
        host_->RunEnded();
        return;
    }

    rs_.numDatBuf = std::clamp(s.CSNumDatBuf, 1, kMaxCopyBuffers);
    rs_.errorBox = s.ESErrorBox;
    rs_.copyAttr = s.CSAttr;
    rs_.zeroBytes = s.CSZeroBytes;
    rs_.backupBeforeCopy = s.BKBeforeCopy;
    rs_.overwrite = s.CSOverWrite;
    rs_.genLog = s.CSGenLog;
    rs_.autoClose = s.CSAutoClose;
    rs_.attrOnly = AttrOnly;
    rs_.writeThrough = WriteThrough;
    rs_.noReadCache = NoReadCache;
    rs_.directCopy = DirectCopy;
    maxOpenSources_ = std::min(kMaxOpenSources, rs_.numDatBuf);
    openSourcesResume_ = std::min(kOpenSourcesResume, rs_.numDatBuf / 2);
    directOff_.store(false);
    directPending_.store(0);
    rs_.destRoot = destRoot.isEmpty() || destRoot.endsWith(QLatin1Char('/')) ? destRoot : destRoot + QLatin1Char('/');
    NumBuffers = rs_.numDatBuf;

    host_->SetCaption(QStringLiteral(": Wait until drive is ready "));
    replaceAnswers_.ResetAnswers();
    if (rs_.overwrite) replaceAnswers_.SetAnswer(rcExisting, jobs::eaYesAll);
    pauseRequested_.store(false);
    ErrorCount = ReadErrors = WriteErrors = 0;
    TotalBytesWritten = 0;
    GraphBytes = 0;
    if (rs_.attrOnly) TotalBytes = 0;
    FilesStarted = FilesCopied = 0;
    droppedOnStop_ = 0;
    usedFtp_ = false;
    readerReachedEnd_ = false;
    readerBufIdx_ = readerRecIdx_ = 0;
    FilledBuffers = FilledRecords = 0;
    writerQuestion_ = 0;
    syncShown_ = false;
    firstOpened_ = false;
    FZResetAbort();
    context_.Errors().Reset();
    partlyAnswer_.store(context_.Errors().PartlyAnswer());

    if (AllocBuffers(false)) {
        host_->ShowMessage(QStringLiteral("Please reduce the buffer size or the number of buffers!"),
                           QStringLiteral(" ERROR: Insufficient memory "), 2);
        Prepare(0);
        FreeRing();
        copyState_.store(cpStopped);
        host_->RunEnded();
        return;
    }
    for (int i = 0; i < NumBuffers; ++i) records_[i] = std::make_unique<TCopyFileRec>();
    writerDone_.store(true);
    writerRefused_ = false;
    writerWantsUI_.store(false);
    readerSlot_ = FZNoSlot;
    servedFolder_.clear();
    // The archive options may have changed since the last run.
    srcPlace_ = dstPlace_ = TPlace{};

    // By index: the feed appends to jobs_ while they are read.
    size_t next = 0;
    for (; copyState_.load() == cpRunning; ++next) {
        while (next == jobs_.size() && MoreJobs && MoreJobs()) {
        }
        if (next == jobs_.size()) break;
        TCopyJob& job = jobs_[next];
        currentJob_ = &job;
        const bool sameFolder = job.SrcFolder == shownFolder_;
        if (!sameFolder) shownFolder_ = job.SrcFolder;
        host_->ShowSource(sameFolder ? QString() : shownFolder_, job.SrcName.left(255));
        ReadJob(job);
        if (pauseRequested_.load()) Pause();
    }
    // A run stopped early still lists every job: the log and the totals
    // come out as when all were known at the start.
    while (MoreJobs && MoreJobs()) {
    }
    readerReachedEnd_ = next == jobs_.size();
    host_->ReadingFinished();
    host_->ShowSource(QString(), QString());

    // Drain: the writer empties the ring while the mailbox is served; in
    // attribute-only mode it works through the records alone.
    const auto pending = [&] {
        if (!rs_.attrOnly)
            return FilledBuffers.load(std::memory_order_acquire) > 0 ||
                   directPending_.load(std::memory_order_acquire) > 0;
        for (int i = 0; i < NumBuffers; ++i)
            if (records_[i] && records_[i]->State.load(std::memory_order_acquire) != 0) return true;
        return false;
    };
    const auto drainEnds = [&] {
        return !pending() || copyState_.load() <= cpStopped || writerDone_.load(std::memory_order_acquire);
    };
    while (pending() && copyState_.load() > cpStopped && !WriterGone()) {
        PollWriter();
        WaitForWriter(drainEnds);
    }
    const bool drained = !pending();
    StopWriter();
    // Closed only now: closing a slot ends the access layer's deferral of
    // archive saves, which the writer relies on until it has closed its own.
    if (readerSlot_ != FZNoSlot) FZClose(readerSlot_);
    readerSlot_ = FZNoSlot;
    // A slot that never transferred keeps the hook it was given; none of
    // them may outlive the run.
    FZSetCloudProgressHook({});
    if (usedFtp_) {
        FZSetFtpReadProgressHook({});
        FZSetFtpWriteProgressHook({});
    }
    ApplySaveFailures();
    host_->WriterStopped();

    FZResetAbort();
    FreeRing();
    host_->UpdateDisplay(*this);
    // An attribute-only run moves no bytes: it is complete when every job
    // went through both threads, never merely because a cancel came.
    // Nor because the bytes add up while a file was left out or a step of
    // one was cancelled (an upload whose bytes all went, stopped before it
    // took its name).
    const bool everything = !writerRefused_ && readerReachedEnd_ && droppedOnStop_.load() == 0 && !cutShort_.load() &&
                            (rs_.attrOnly ? drained : TotalBytesWritten.load() == TotalBytes);
    host_->RunFinished(everything);
    if (everything) {
        // Every byte landed: the run counts as completed even when Cancel
        // came at its very end.
        int st = copyState_.load();
        if (st == cpStopped || st == cpFinish) copyState_.compare_exchange_strong(st, cpRunning);
    }
    WriteCopyLog();
    const bool completed = copyState_.load() == cpRunning;
    RunCompleted = completed;
    Prepare(0);
    // Stopped before the caption is set: a caption set while the state
    // still said "finishing" would go on asking to terminate a run that is
    // over.
    {
        int st = copyState_.load();
        if (st >= cpFinish) copyState_.compare_exchange_strong(st, cpStopped);
    }
    host_->SetCaption(completed ? QStringLiteral(" completed ") : QStringLiteral(" canceled at "));
    // A close request left 0, which stays.
    if ((ErrorCount > 0 || !rs_.autoClose) && copyState_.load() == cpStopped) host_->WaitForClose(*this);
    host_->RunEnded();
}

TCopyEngine::TWriterView TCopyEngine::WriterView() {
    std::lock_guard lock(mutex_);
    return writerView_;
}

bool TCopyEngine::WriterGone() {
    // A writer that left its loop early (an exception, logged) frees no
    // more buffers: waiting for it would never end.
    if (!writerStarted_ || !writerDone_.load(std::memory_order_acquire)) return false;
    LowerCopyState(cpStopped);
    return true;
}

bool TCopyEngine::ConfirmArchiveEncryption(const QString& dstFolder) {
    const config::TAppSettings& s = config::AppSettings();
    if (!s.ZIPEncrypt || !FZFindArchiveInPath(dstFolder, 0)) return true;
    if (!s.ArchivePW.isEmpty())
        return host_->AskYesNo(QStringLiteral("ZIP Encryption with standard password is selected!\r\rContinue?"),
                               QStringLiteral("ZIP Encryption"));
    TPasswordAnswer answer;
    PasswordPromptHook(QStringLiteral("Zip encryption: Password required!"), answer);
    if (answer.cancelled) return false;
    SetLastZipPassword(answer.scrambled);
    return true;
}

bool TCopyEngine::DestinationsReachable() {
    QStringList checked;
    const QString* last = nullptr;
    for (const TCopyJob& job : jobs_) {
        const QString& folder = job.DstFolder;
        // The files of a folder follow one another: their folder tells the
        // same for each.
        if (last && folder == *last) continue;
        last = &folder;
        QString inner;
        FZArchiveInnerPath(folder, inner);
        if (!inner.isEmpty() || (!FZIsFtpUrl(folder) && !FZIsCloudPath(folder))) continue;
        const QString site = FZPathRoot(folder);
        if (checked.contains(site)) continue;
        checked << site;
        int slot = FZNoSlot;
        const int r = FZOpen(folder, twGenAccess, false, slot);
        if (slot != FZNoSlot) FZClose(slot);
        if (r == errUserAborted) return false;
        if (r) {
            host_->ShowMessage(QStringLiteral("The destination can't be reached:\r") + site + QStringLiteral("\r\r") +
                                   FZErrorText(-std::abs(r), FZIsCloudPath(folder) ? eoDropbox : eoSocket) +
                                   QStringLiteral("\r\rNothing was copied."),
                               QStringLiteral(" ERROR: Destination not reachable "), 2);
            return false;
        }
    }
    return true;
}

void TCopyEngine::ReadProgressHook(qint64 position) {
    readHookLast_.store(position);
    // The reader is this thread: the window follows the transfer and its
    // Cancel stays live while a remote source is fetched.
    if (int(::gettid()) == readerTid_) {
        host_->ReadProgressMoved(position);
        host_->ProcessMessages();
    }
}

void TCopyEngine::CloudProgressHook(qint64 position) {
    const int writerTid = WriterThreadId.load();
    if (writerTid != 0 && int(::gettid()) == writerTid) {
        if (writer_) writer_->WriteProgressHook(position);
        return;
    }
    ReadProgressHook(position);
}

void TCopyEngine::InstallReadHooks(bool ftp, bool archive) {
    if (FZSlotAccessKind(readerSlot_) == akCloud)
        FZSetCloudProgressHook([this](qint64 position) { CloudProgressHook(position); });
    if (ftp)
        FZSetFtpReadProgressHook([this](qint64 position) { ReadProgressHook(position); });
    else if (archive)
        FZSetArchiveProgress(readerSlot_, [this](qint64 position) { ReadProgressHook(position); });
}

void TCopyEngine::ApplySaveFailures() {
    std::vector<std::pair<TCopyJob*, QString>> failed;
    {
        std::lock_guard lock(mutex_);
        failed.swap(saveFailures_);
    }
    for (auto& [job, text] : failed) {
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        SetResultText(job, QStringLiteral("\\cf2  ERROR: [") + text + QStringLiteral("]\\cf1"));
        FilesCopied.fetch_sub(1);
        ++WriteErrors;
        if (!job->ErrorCounted) {
            job->ErrorCounted = true;
            ++ErrorCount;
        }
    }
    if (!failed.empty()) host_->UpdateDisplay(*this);
}

void TCopyEngine::StartWriter() {
    if (writerStarted_) return;
    writerStarted_ = true;
    writerDone_.store(false);
    writer_ = std::make_unique<TACWrite>(*this);
    writerStop_ = std::stop_source();
    // A writer whose end failed (no memory for its log line) is still
    // gone for the reader.
    const auto failed = [this](std::exception_ptr) {
        {
            const std::lock_guard lock(mutex_);
            writerDone_.store(true, std::memory_order_release);
        }
        wake_.notify_all();
        writerNews_.Notify();
    };
    try {
        if (thread_.Start([this, stop = writerStop_.get_token()] { writer_->Execute(stop); },
                          config::TWorkerThread::irGoWithout, failed))
            return;
        throw std::system_error(EAGAIN, std::generic_category());
    } catch (const std::system_error& e) {
        // No writer to be had (a task limit): the reader stops at once, as
        // after a writer that left early, and the run says why.
        writer_.reset();
        writerRefused_ = true;
        writerDone_.store(true, std::memory_order_release);
        ++ErrorCount;
        FZLog(QStringLiteral("AC2: Copy writer not started: ") + QString::fromLocal8Bit(e.what()));
        host_->ShowMessage(FZErrorText(-FZCodeOfException(e), eoNone), QStringLiteral(" ERROR: Insufficient memory "),
                           2);
    }
}

void TCopyEngine::StopWriter() {
    if (!writerStarted_) return;
    writerStop_.request_stop();
    Wake();
    // The writer may still wait on a question: the mailbox is served until
    // it has left, so the join never waits on the user. Woken by the
    // writer's question, its call for the reader's look, or its end.
    while (!writerDone_.load(std::memory_order_acquire)) {
        PollWriter();
        writerNews_.Wait([this] {
            return writerDone_.load(std::memory_order_acquire) ||
                   writerQuestion_.load(std::memory_order_acquire) != 0 || (writerWantsUI_.load() && !uiSeen_.load());
        });
    }
    PollWriter();
    thread_.Join();
    if (thread_.Failure()) {
        // The run cannot say which files the writer left half done.
        writerRefused_ = true;
        ++ErrorCount;
        FZLog(QStringLiteral("AC2: Copy writer stopped"));
    }
    writer_.reset();
    writerStarted_ = false;
}

// ---- the reader ----------------------------------------------------------

const TCopyEngine::TPlace& TCopyEngine::PlaceOf(TPlace& last, const QString& folder, const QString& name) {
    // A name behind the folder's separator never leads into an archive nor
    // changes the scheme.
    const bool byFolder = folder.endsWith(QLatin1Char('/'));
    if (byFolder && last.known && folder == last.folder) return last;
    const QString path = folder + name;
    QString inner;
    FZArchiveInnerPath(path, inner);
    last.inArchive = !inner.isEmpty();
    last.ftp = FZIsFtpUrl(path);
    last.cloud = FZIsCloudPath(path);
    last.known = byFolder;
    last.folder = byFolder ? folder : QString();
    return last;
}

void TCopyEngine::ReadJob(TCopyJob& job) {
    auto& dlg = context_.Errors();
    readerRec_ = nullptr;
    const TPlace& src = PlaceOf(srcPlace_, job.SrcFolder, job.SrcName);
    const TPlace& dst = PlaceOf(dstPlace_, job.DstFolder, job.DstName);
    const QString srcPath = job.SrcPath();
    const bool srcInArchive = src.inArchive;
    const bool srcIsFtp = !srcInArchive && src.ftp;
    usedFtp_ = usedFtp_ || srcIsFtp || dst.ftp;
    const bool remoteSource = srcInArchive || srcIsFtp || src.cloud;
    dlg.ResetRetries(0);
    host_->ReadProgressStart(job.Size);
    bool opened = false;
    // A slot moved to a source of another location class or site would read
    // it through its own connection: such a source gets a slot of its own.
    // Files of one folder are served alike: asked once a folder.
    const bool served = job.SrcFolder == servedFolder_ && srcInArchive == servedInArchive_;
    if (readerSlot_ != FZNoSlot && !served && !FZSlotServes(readerSlot_, srcPath, srcInArchive)) {
        FZClose(readerSlot_);
        readerSlot_ = FZNoSlot;
    }
    if (!served) servedFolder_ = job.SrcFolder;
    servedInArchive_ = srcInArchive;
    for (;;) {
        int r = 0;
        if (readerSlot_ == FZNoSlot) r = FZOpen(srcPath, twGenAccess, srcInArchive, readerSlot_);
        if (!r) {
            // Set after every open: closing an FTP slot drops its hook.
            InstallReadHooks(srcIsFtp, srcInArchive);
            readHookLast_.store(0);
            FZSetArchiveDetect(readerSlot_, srcInArchive);
            FZSetLocalCaching(readerSlot_, rs_.writeThrough, rs_.noReadCache);
            r = FZReopen(readerSlot_, srcPath, twReadAccess);
        }
        if (!r) {
            opened = true;
            break;
        }
        // A source that cannot be opened, the first open included, goes
        // through the policy: never an endless retry. A server that could
        // not be reached names the connection rather than the open.
        if (HandleError(r, srcIsFtp && FZFtpConnectFailed() ? eoSocket : eoOpenRead, 0)) break;
    }
    auto closeSource = [&] {
        host_->ReadProgressEnd();
        if (readerSlot_ == FZNoSlot) return;
        if (const int r = FZCloseFile(readerSlot_)) HandleError(r, eoCloseRead);
    };
    if (!opened) {
        closeSource();
        return;
    }
    if (!firstOpened_) {
        firstOpened_ = true;
        StartWriter();
        host_->RunStarted();
    }
    if (!WaitRecordFree()) {
        closeSource();
        return;
    }
    TCopyFileRec& rec = *records_[readerRecIdx_];
    FilledRecords.fetch_add(1);
    rec.Mode = -1;
    rec.SrcSparse = false;
    const bool localSource = FZSlotAccessKind(readerSlot_) == akLocal;
    if (const int r =
            localSource ? FZGetLocalFileInformation(readerSlot_, rec.Info, rec.Mode, &rec.SrcSparse)
                        : FZGetFileInformation(readerSlot_, rec.Info)) {
        // Without the file's size nothing can be handed over: a read error,
        // never an empty " OK!".
        FilledRecords.fetch_sub(1);
        dlg.ResetRetries(0);
        GiveUpFile(r, eoRead);
        closeSource();
        return;
    }
    // A device or FIFO an archive holds has no content: never an empty file.
    if (rec.Info.Attributes & FZAttrDevice) {
        SetResultText(&job, QStringLiteral("\\cf3 ") + ResultText(&job) +
                                QStringLiteral("[ A device or FIFO is not copied ]\\cf1"));
        FilledRecords.fetch_sub(1);
        closeSource();
        return;
    }
    // A tar's sparse member is written with holes, as a sparse file is.
    if (!localSource) rec.SrcSparse = FZArchiveMemberIsSparse(readerSlot_);
    if (!rs_.copyAttr) rec.Info.Attributes = 0;
    if (rec.Info.size() == 0 && !rs_.zeroBytes) {
        SetResultText(&job, QStringLiteral("\\cf3 ") + ResultText(&job) +
                                QStringLiteral("[ Copying of empty files disabled ]\\cf1"));
        FilledRecords.fetch_sub(1);
        closeSource();
        return;
    }
    rec.Job = &job;
    rec.DstPath = job.DstPath();
    rec.DstInArchive = dst.inArchive;
    rec.DstIsFtp = !dst.inArchive && dst.ftp;
    rec.DstIsCloud = !dst.inArchive && dst.cloud;
    rec.SrcFolder = job.SrcFolder;
    rec.DstFolderLen = int(job.DstFolder.size());
    rec.ErrorCode.store(0);
    rec.EndBuf.store(-1);
    rec.FirstBuf.store(readerBufIdx_);
    rec.SrcFd = -1;
    if (rs_.directCopy && !rs_.attrOnly && !directOff_.load() && !remoteSource && !rec.DstInArchive &&
        !rec.DstIsFtp && !rec.DstIsCloud && FZTakeLocalReadHandle(readerSlot_, rec.SrcFd) == 0) {
        // No buffers: the writer copies from the descriptor.
        rec.EndBuf.store(readerBufIdx_);
        directPending_.fetch_add(1);
        rec.State.store(3, std::memory_order_release);
        readerRecIdx_ = (readerRecIdx_ + 1) % NumBuffers;
        Wake();
        closeSource();
        CloseDoneSources();
        return;
    }
    if (rs_.attrOnly) {
        // No data: the writer sets the times and attributes at once.
        rec.EndBuf.store(readerBufIdx_);
        rec.State.store(3, std::memory_order_release);
        readerRecIdx_ = (readerRecIdx_ + 1) % NumBuffers;
        Wake();
        host_->ProcessMessages();
        closeSource();
        return;
    }
    readerRec_ = &rec;
    rec.State.store(1, std::memory_order_release);
    Wake();

    int readStatus = 0;
    qint64 lastCount = CopyBufSize;
    qint64 offset = 0;
    // The file is copied at the size it had when it was opened: what it
    // grows by later is not read, and ending before that size is an error.
    const qint64 size = rec.Info.size();
    while (readStatus == 0 && lastCount == CopyBufSize) {
        if (!WaitBufferFree(rec)) break;
        FilledBuffers.fetch_add(1);
        dlg.ResetRetries(0);
        const int idx = readerBufIdx_;
        for (;;) {
            qint64 done = 0;
            const qint64 want = std::min<qint64>(CopyBufSize, size - offset);
            int r = FZRead(readerSlot_, buffers_[idx], want, done);
            if (!r && done < want) r = errEndOfFile;
            if (!r) {
                lastCount = done;
                offset += done;
                bufLen_[idx].store(int(done), std::memory_order_release);
                // A remote source arrived whole at the open, its hook told.
                if (!remoteSource) host_->ReadProgressMoved(offset);
                break;
            }
            // Nothing of a failed read counts: the retry reads the same
            // part of the file again.
            if (!HandleError(r, eoRead)) {
                FZSeek(readerSlot_, offset);
                continue;
            }
            readStatus = r;
            break;
        }
        readerBufIdx_ = (readerBufIdx_ + 1) % NumBuffers;
        rec.EndBuf.store(readerBufIdx_, std::memory_order_release);
        Wake();
        PollWriter();
        if (sizeChange_ && readStatus == 0 && copyState_.load() == cpRunning) {
            const int oldSize = CopyBufSize;
            WaitWriterIdle();
            if (const int r = AllocBuffers(true)) {
                host_->ShowMessage(QStringLiteral("Please reduce the buffer size or the number of buffers!"),
                                   QStringLiteral(" ERROR: Insufficient memory "), 2);
                LowerCopyState(cpStopped);
                readStatus = r;
                break;
            }
            if (lastCount == oldSize) lastCount = CopyBufSize;
        }
    }
    // Only a record still being filled is complete now; one the writer gave
    // up (2) is finished by its drain.
    int filling = 1;
    rec.State.compare_exchange_strong(filling, 3, std::memory_order_acq_rel);
    readerRecIdx_ = (readerRecIdx_ + 1) % NumBuffers;
    readerRec_ = nullptr;
    Wake();
    closeSource();
}

void TCopyEngine::WaitWriterIdle() {
    PollWriter();
    const auto idle = [&] {
        return !writerWantsUI_.load() || copyState_.load() <= cpStopped || writerDone_.load(std::memory_order_acquire);
    };
    // The writer clears its call when it has finished its file: it wakes
    // the reader at each file while the reader waits for one.
    readerWaitsFile_.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (!idle() && !WriterGone()) {
        WaitForWriter(idle);
        PollWriter();
    }
    readerWaitsFile_.store(false);
}

bool TCopyEngine::WaitRecordFree() {
    const bool bounded = directPending_.load(std::memory_order_acquire) >= maxOpenSources_;
    const auto busy = [&] {
        return records_[readerRecIdx_]->State.load(std::memory_order_acquire) != 0 ||
               (bounded && directPending_.load(std::memory_order_acquire) > openSourcesResume_);
    };
    const auto freed = [&] {
        return !busy() || copyState_.load() != cpRunning || writerDone_.load(std::memory_order_acquire);
    };
    // Within the bound the record itself is waited for, which any file the
    // writer finishes may free; at the bound a batch of them.
    readerWaitsFile_.store(!bounded);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    while (busy() && copyState_.load() == cpRunning) {
        if (WriterGone()) break;
        PollWriter();
        WaitForWriter(freed);
    }
    readerWaitsFile_.store(false);
    return copyState_.load() == cpRunning;
}

bool TCopyEngine::WaitBufferFree(TCopyFileRec& rec) {
    const auto busy = [&] {
        return BufferFilled(readerBufIdx_) && rec.State.load() == 1 && copyState_.load() == cpRunning;
    };
    while (busy()) {
        if (WriterGone()) break;
        PollWriter();
        WaitForWriter([&] { return !busy() || writerDone_.load(std::memory_order_acquire); });
    }
    return rec.State.load() == 1 && copyState_.load() == cpRunning;
}

void TCopyEngine::PollWriter() {
    ApplySaveFailures();
    host_->UpdateDisplay(*this);
    const int q = writerQuestion_.load(std::memory_order_acquire);
    if (q != 0) {
        const int op = writerQuestionOp_.load();
        {
            std::lock_guard lock(mutex_);
            FZSetLastMessage(writerMessage_);
            finishedJob_ = questionJob_;
        }
        TCopyFileRec* rec = finishedJob_ ? nullptr : records_[writerRecIdx_.load()].get();
        auto& dlg = context_.Errors();
        // The writer's step was cancelled: whatever its file's bytes say,
        // the run did not go through.
        if (q == csAborted) cutShort_.store(true);
        if (q < 0) {
            if (!syncShown_) {
                syncShown_ = true;
                const auto g = [](qint64 v) { return config::Int64ToGroupedStr(v, 0, true); };
                host_->ShowMessage(
                    QStringLiteral("Thread synchronisation failed!     Copy stopps now!\rErrordata: ") +
                        g(rec ? rec->FirstBuf.load() : -1) + QLatin1Char(',') + g(writerBufIdx_.load()) +
                        QLatin1Char(',') + g(~q) + QLatin1Char(',') + g(writerRecIdx_.load()) +
                        QLatin1Char(',') + g(FilesStarted.load()) + QStringLiteral("\r") +
                        QStringLiteral("Please report the above Errordata together with your\r") +
                        QStringLiteral("description of the copy run to the program's support.\r") +
                        QStringLiteral("Thank you for your support to make this program work correctly!"),
                    QStringLiteral("Tandex"), 1);
            }
        } else if (q == csAskPartly) {
            host_->SetDisplayTimer(5);
            dlg.Ask(rec ? rec->DstPath : QString(),
                    FZErrorText(-std::abs(rec ? rec->ErrorCode.load() : 0), op), true, 1, true);
            partlyAnswer_.store(dlg.PartlyAnswer());
            if (dlg.PartlyAnswer() == jobs::eaCancelAll) LowerCopyState(cpFinish);
            host_->SetDisplayTimer(6);
        } else if (q >= csAskReplace && q <= csAskSystem) {
            host_->SetDisplayTimer(5);
            if (rec)
                host_->AskReplace(rec->DstPath.left(rec->DstFolderLen),
                                  rec->SrcFolder.left(std::max<qsizetype>(rec->SrcFolder.size() - 1, 0)),
                                  q - csAskReplace,
                                  rec->DstPath.mid(rec->DstFolderLen, 255), replaceAnswers_);
            if (replaceAnswers_.Answer(rcExisting) == jobs::eaCancelAll) LowerCopyState(cpStopped);
            host_->SetDisplayTimer(6);
        } else {
            if (q == csSkipped || copyState_.load() != cpRunning) {
                int filling = 1;
                if (rec) rec->State.compare_exchange_strong(filling, 2);
            } else {
                if (writeRetriesReset_.exchange(false)) dlg.ResetRetries(1);
                // Every question in the mailbox is about the writer's file,
                // a read of its source included.
                HandleError(q, op, 1);
            }
        }
        finishedJob_ = nullptr;
        {
            std::lock_guard lock(mutex_);
            writerQuestion_.store(0, std::memory_order_release);
        }
        wake_.notify_all();
    }
    host_->ProcessMessages();
    if (pauseRequested_.load() && !inPause_) Pause();
    if (writerWantsUI_.load()) {
        uiSeen_.store(true);
        if (FilledBuffers.load() == 0) writerWantsUI_.store(false);
        Wake();
    }
}

bool TCopyEngine::HandleError(int code, int op, int side) {
    auto& dlg = context_.Errors();
    if (side < 0) side = op >= eoOpenWrite ? 1 : 0;
    host_->SetDisplayTimer(5);
    TCopyJob* job = !side                   ? currentJob_
                    : finishedJob_           ? finishedJob_
                    : records_[writerRecIdx_.load()] ? records_[writerRecIdx_.load()]->Job
                                                     : nullptr;
    // A read the writer does names the source too.
    const QString name = job ? (op >= eoOpenWrite ? job->DstPath() : job->SrcPath()) : QString();
    bool giveUp = false;
    if (dlg.ErrorAnswer() == jobs::eaNoAll || code == csAborted || dlg.RetriesExhausted(side)) {
        giveUp = true;
    } else if (dlg.ErrorAnswer() != jobs::eaYesAll && rs_.errorBox) {
        const int a = dlg.Ask(name, FZErrorText(-std::abs(code), op), false, side, true);
        if (a == jobs::eaYes || a == jobs::eaYesAll) {
            dlg.CountRetry(side);
        } else {
            giveUp = true;
            if (a == jobs::eaCancelAll) LowerCopyState(cpFinish);
        }
    } else {
        dlg.RetryDelay();
        dlg.CountRetry(side);
    }
    if (giveUp) GiveUpFile(code, op, side);
    host_->SetDisplayTimer(6);
    return giveUp;
}

void TCopyEngine::GiveUpFile(int code, int op, int side) {
    auto& dlg = context_.Errors();
    if (side < 0) side = op >= eoOpenWrite ? 1 : 0;
    // A request the user's Cancel broke off stops the run; its file was
    // not processed, like the files after it, and is no error of its own.
    const bool cancelled = code == csAborted;
    if (cancelled) {
        cutShort_.store(true);
        LowerCopyState(cpStopped);
    }
    // A finished record's job has no record to mark any more.
    TCopyFileRec* rec = !side ? readerRec_ : finishedJob_ ? nullptr : records_[writerRecIdx_.load()].get();
    TCopyJob* job = !side ? currentJob_ : finishedJob_ ? finishedJob_ : rec ? rec->Job : nullptr;
    if (cancelled) {
        if (job && !job->ErrorCounted) SetResultText(job, QStringLiteral(" NOT processed! "));
    } else {
        QString text = FZErrorText(-std::abs(code), op);
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        SetResultText(job, QStringLiteral("\\cf2  ERROR: [") + text + QStringLiteral("]\\cf1  (Retrycount: ") +
                               QString::number(dlg.RetryCount(side)) + QLatin1Char(')'));
        // However many of its steps fail, a file counts once.
        if (job && !job->ErrorCounted) {
            job->ErrorCounted = true;
            ++ErrorCount;
        }
    }
    if (side) {
        if (!cancelled) ++(op < eoOpenWrite ? ReadErrors : WriteErrors);
        if (rec) {
            rec->ErrorCode.store(code);
            int filling = 1;
            rec->State.compare_exchange_strong(filling, 2);
        }
    } else {
        if (!cancelled) ++ReadErrors;
        if (op == eoRead && rec) {
            rec->ErrorCode.store(code);
            bufLen_[readerBufIdx_].store(-2, std::memory_order_release);
        }
    }
    dlg.ExhaustRetries(side);
    host_->UpdateDisplay(*this);
    Wake();
}

void TCopyEngine::Pause() {
    host_->SetDisplayTimer(5);
    host_->SetCaption(QStringLiteral(": Paused "));
    host_->PauseChanged(true);
    inPause_ = true;
    while (pauseRequested_.load() && copyState_.load() == cpRunning) {
        // The mailbox stays served: a question the writer posted before it
        // halted is answered while the run is paused. Nothing else wakes
        // the reader before Continue or Cancel.
        PollWriter();
        WaitForWriter([&] { return !pauseRequested_.load() || copyState_.load() != cpRunning; });
    }
    inPause_ = false;
    pauseRequested_.store(false);
    Wake();
    host_->SetCaption(QString());
    host_->PauseChanged(false);
    host_->SetDisplayTimer(6);
}

void TCopyEngine::WriteCopyLog() {
    host_->SetCaption(QStringLiteral(": Write Logfile "));
    TRunLogs& logs = context_.Logs();
    const config::TAppSettings& s = config::AppSettings();
    logs.SetLogFont(kCopyLog, s.AFFont.Size, s.AFFont.Name.left(255));
    logs.AddLogColor(kCopyLog, 0);
    logs.AddLogColor(kCopyLog, 255);
    logs.AddLogColor(kCopyLog, 128);
    logs.OpenLog(kCopyLog, JobCount(), FilesCopied.load(), ErrorCount);
    int entries = 0;
    for (TCopyJob& job : jobs_) {
        currentJob_ = &job;
        const QString result = ResultText(&job);
        QString line = QStringLiteral(" =>  COPY-RESULT:") + result;
        bool failed = false;
        if (result.startsWith(QStringLiteral(" OK!"))) {
            host_->markEntryCopied(job.RowIndex, SourceSide);
        } else {
            line = QStringLiteral("\\b ") + line + QStringLiteral("\\b0");
            failed = true;
        }
        if (rs_.genLog || failed) {
            logs.AddLogLine(kCopyLog, QStringLiteral("Copy ") + job.SrcPath(), true);
            logs.AddLogLine(kCopyLog, QStringLiteral("to   ") + job.DstPath(), true);
            logs.AddLogLine(kCopyLog, line, false);
            logs.AddLogLine(kCopyLog, QString(), false);
            ++entries;
        }
    }
    currentJob_ = nullptr;
    // A cancelled run lists the files it never reached, errors or not: its
    // log has something to show whenever it has an entry.
    const bool closed = logs.CloseLog(kCopyLog) == 0;
    if (!closed) FZLog(QStringLiteral("AC1: Could not write copy log"));
    CopyLogWritten = closed && entries > 0;
    host_->markEntryCopied(-1, 3);
}

}  // namespace tandex::jobs
