#pragma once
// The copy engine: copies a list of files from one side of a folder
// comparison to the other. The user-interface thread is the reader: it
// reads each source into a ring of page-aligned buffers and fills one file
// record per file. The writer thread (TACWrite) takes the records and
// buffers in the same order, writes each destination through its own
// access slot and reports every result into the file's job. Whenever the
// writer needs the user it posts a status code into a one-place mailbox
// and waits; the reader serves it between buffers. Nothing here touches a
// widget: the copy window fills in TCopyHost.
//
// Handover rules: every word both threads touch is atomic; the producer
// writes the data first and the state word last (release), the consumer
// reads the state word first (acquire). A buffer belongs to the reader
// while its length is -1 and to the writer while it is 0 or more (or -2);
// a record belongs to the reader while its State is 0 or 1 and to the
// writer once it is 3. The mailbox and the jobs' result texts sit behind
// one mutex, whose condition variable the writer waits on. Neither side
// waits for a time: each is woken by the other when what it waits for
// changes, and the reader, the window's thread, turns the window's events
// meanwhile.
//
// A local file bound for a local folder takes no buffers: the reader hands
// its open descriptor over in the record, and the writer has the kernel
// copy the bytes (copy_file_range) in steps, the first a buffer's size,
// later ones growing with the file, so progress, pause and cancel act
// between those steps as between buffers. Nothing is buffered for such a
// file, so the first Cancel stops it like the second.
//
// Data safety: a destination file is only ever replaced by a complete new
// one. A failed, abandoned or stopped write drops the new file, which has
// no name yet, so the target stays as it was; a part is committed only when
// the user asked to keep it.

#include "access/abort_wake.h"
#include "access/access_types.h"
#include "access/backups.h"
#include "access/local_files.h"
#include "config/disk_waiters.h"
#include "config/event_wait.h"
#include "config/worker_thread.h"
#include "jobs/copy_item.h"
#include "jobs/replace_rules.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "config/core_api.h"

namespace tandex::jobs {

// Status codes of the engine besides the access layer's result codes.
enum TCopyStatus : int {
    csAborted = 1235,  // an aborted request: give the file up, stop the run
    csSkipped = 999993,
    csAskPartly = 999994,
    csAskReplace = 999995,  // + TReplaceCategory
    csAskSystem = 999998,
    csStopFile = 999999,
};

// CopyState values.
enum TCopyStateValue : int {
    cpSetUp = 0,
    cpStopped = 1,
    cpFinish = 2,  // read no more, write what is buffered
    cpRunning = 3,
};

inline constexpr int kMaxCopyBuffers = 1000;
// Buffer sizes by CSBufSize (0..7): 32 KiB << index.
int CopyBufSizeOf(int index);

struct TCopyJob {
    qint64 Size = 0;
    int RowIndex = 0;
    // Folders as given, with their separator: the files of a folder share
    // its text, and the whole paths are put together only where used, so
    // a run of many files keeps no two paths of each.
    QString SrcFolder, SrcName;
    QString DstFolder, DstName;
    QString SrcPath() const { return SrcFolder + SrcName; }
    QString DstPath() const { return DstFolder + DstName; }
    // Guarded by the engine's mutex: both threads write it.
    QString ResultText;
    // The file already counts in ErrorCount; reader thread only.
    bool ErrorCounted = false;
};

struct TCopyFileRec {
    // Written by the reader before State becomes 1, read by the writer
    // after it saw State non-zero.
    QString DstPath;
    // The source's folder with its separator.
    QString SrcFolder;
    TCopyJob* Job = nullptr;
    access::TFZFileInfo Info;
    // The source's permission bits, which a new destination takes; -1 when
    // unknown.
    int Mode = -1;
    // A local source with holes, which its copy keeps.
    bool SrcSparse = false;
    int DstFolderLen = 0;
    // The open source of a record that takes no buffers, else -1; the writer
    // closes it when it is done with the record.
    int SrcFd = -1;
    // Where the destination lies; remote kinds count their bytes as the
    // access layer moves them, not as they enter the slot's stream.
    bool DstIsFtp = false;
    bool DstInArchive = false;
    bool DstIsCloud = false;
    std::atomic<int> FirstBuf{-1};
    std::atomic<int> EndBuf{-1};
    std::atomic<int> ErrorCode{0};
    // 0 free, 1 the reader fills it, 2 the reader stopped, 3 complete.
    std::atomic<int> State{0};
};

class TRunContext;
class TCopyEngine;

// What the engine needs of its window. The defaults run headless: Start
// at once when there is free space, no display, every question answered No.
class TANDEX_CORE_API TCopyHost {
public:
    virtual ~TCopyHost() = default;
    // The set-up view: shows the summary and returns once the user pressed
    // Start (engine.Start) or Cancel (engine.Cancel).
    virtual void WaitForStart(TCopyEngine& engine);
    // Keeps the window alive during long waits; the engine calls it often.
    virtual void ProcessMessages() {}
    virtual void SetCaption(const QString& /*text*/) {}
    // The source being read; the folder only when it changed.
    virtual void ShowSource(const QString& /*folder*/, const QString& /*name*/) {}
    // The counters changed (called after every buffer and in every wait).
    virtual void UpdateDisplay(const TCopyEngine& /*engine*/) {}
    // The display clock: 5 pause, 6 resume.
    virtual void SetDisplayTimer(int /*kind*/) {}
    // The replace question for destFolder/fileName; the answer goes into
    // answers for category (a TReplaceCategory).
    virtual void AskReplace(const QString& /*destFolder*/, const QString& /*srcFolder*/, int category,
                            const QString& /*fileName*/, TReplaceAnswers& answers) {
        answers.StoreAnswer(category, jobs::eaNo);
    }
    // A message box: icon 0 information, 1 warning, 2 error.
    virtual void ShowMessage(const QString& /*text*/, const QString& /*caption*/, int /*icon*/) {}
    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(const QString& /*text*/, const QString& /*caption*/) { return false; }
    // An entry was copied; row -1 with side 3 asks for a repaint.
    virtual void markEntryCopied(int /*row*/, int /*side*/) {}
    // The finished window: waits while CopyState stays 1 (Close sets 0).
    virtual void WaitForClose(TCopyEngine& engine);

    // The read progress of the file being read: started with its size,
    // moved to the bytes read so far, and ended (100 %) when it is closed.
    virtual void ReadProgressStart(qint64 /*size*/) {}
    virtual void ReadProgressMoved(qint64 /*bytesRead*/) {}
    virtual void ReadProgressEnd() {}
    // The first source file of the run is open: the writer runs from now.
    virtual void RunStarted() {}
    // The pause began (true) or ended.
    virtual void PauseChanged(bool /*paused*/) {}
    // The reader read its last file (the writer may still be writing).
    virtual void ReadingFinished() {}
    // The writer thread has ended.
    virtual void WriterStopped() {}
    // The ring is freed and the totals are final; allWritten when every
    // byte reached its destination.
    virtual void RunFinished(bool /*allWritten*/) {}
    // The engine is about to return from Execute, whether or not it ran.
    virtual void RunEnded() {}
};

class TACWrite;

class TCopyEngine {
public:
    TANDEX_CORE_API explicit TCopyEngine(TCopyHost* host = nullptr);
    TANDEX_CORE_API ~TCopyEngine();
    TANDEX_CORE_API TCopyEngine(const TCopyEngine&) = delete;
    TCopyEngine& operator=(const TCopyEngine&) = delete;

    // ---- the caller's order: Prepare, totals, AddJob..., Execute ----
    TANDEX_CORE_API void Prepare(int side);
    TANDEX_CORE_API void AddJob(const TCopyItem& item);
    TANDEX_CORE_API void Execute(int sourceSide, const QString& destRoot);
    // Asked by the reader whenever it has taken every job while the run
    // goes on: adds the next jobs (AddJob, TotalBytes raised by their
    // sizes) and returns false once there are none left (and whenever asked
    // again after that), so a caller that
    // walks a tree copies while it walks. A run that stops early takes the
    // rest too, and its log lists them as not processed. Its jobs go where
    // the first ones go: only those are checked for reachability.
    std::function<bool()> MoreJobs;

    qint64 TotalBytes = 0;
    qint64 ReplacedBytes = 0;
    // The window's "attributes only" box, read when the run starts: only
    // time stamps and attributes are set, no content is copied.
    bool AttrOnly = false;
    // The window's "Disable write cache" and "Disable read cache" boxes,
    // read when the run starts. Unchecked, a local file that replaces none
    // is named without waiting for the disk, as cp does; checked, every
    // file is flushed first. A file that replaces one always is. Checked
    // "Disable read cache" drops the source's pages after each read.
    bool WriteThrough = false;
    bool NoReadCache = false;
    // Local files going to local folders skip the ring (see above); off,
    // every byte passes through the ring's buffers.
    bool DirectCopy = true;
    int SourceSide = 0;
    int JobCount() const { return int(jobs_.size()); }
    // The result of the job added index-th, as its log line carries it.
    QString JobResultText(int index);

    // ---- the window's buttons (user-interface thread) ----
    TANDEX_CORE_API void Start();
    // One step down: 3 -> 2 -> 1 -> 0, and 0 -> 1 in the set-up view. The
    // first step of a run aborts the run's job: every wait of the reader
    // and the writer ends at once, the step it cut short fails as
    // cancelled, no further file is begun, and only the clean-up of what
    // was half done goes on (an upload's temporary file). The second
    // aborts all work, the clean-up included.
    TANDEX_CORE_API void Cancel();
    // A close request ends a run like an immediate stop.
    TANDEX_CORE_API void CloseRequest();
    TANDEX_CORE_API void SetPauseRequest(bool on);
    bool PauseRequested() const { return pauseRequested_.load(); }
    // The track bar moved: the ring is rebuilt once the writer emptied it.
    TANDEX_CORE_API void RequestBufferSize(int index);

    // Bytes the ring may take; /proc/meminfo's MemAvailable unless set.
    std::function<qint64()> MemAvailable;

    // ---- what the display reads ----
    int CopyState() const { return copyState_.load(); }
    qint64 FreeSpace = 0, TotalSpace = 0;
    std::atomic<int> FilledBuffers{0};
    std::atomic<int> FilledRecords{0};
    std::atomic<int> FilesStarted{0};
    std::atomic<int> FilesCopied{0};
    std::atomic<qint64> TotalBytesWritten{0};
    std::atomic<qint64> GraphBytes{0};
    int ErrorCount = 0;
    int ReadErrors = 0, WriteErrors = 0;
    // How the last run ended: it went through to its end (errors or not),
    // rather than being cancelled or closed; and its copy log reached its
    // file with at least one entry to show.
    bool RunCompleted = false;
    bool CopyLogWritten = false;
    int CopyBufSize = 0;
    int NumBuffers = 0;
    // The destination tells no free space (an FTP site, the cloud store):
    // FreeSpace then holds 0x7FFFFFFF and the window shows "unknown".
    bool DestSpaceUnknown = false;

    // ---- what the writer shows; the display takes each flag with exchange ----
    std::atomic<bool> DstNameChanged{false};
    std::atomic<bool> DstFolderChanged{false};
    std::atomic<bool> TotalChanged{false};
    // Bit 1: a new file began; bit 2: bytes of it were written.
    std::atomic<int> WriteChanges{0};
    // Bytes of the current destination file written so far.
    std::atomic<qint64> FileBytesShown{0};
    // The kernel's id of the writer thread while it runs, else 0.
    std::atomic<int> WriterThreadId{0};
    // How often the reader came back from a wait for the writer: once for
    // each thing it waited for, never for a time (tests count them).
    std::atomic<int> ReaderWakes{0};
    // Tests: called on the writer's thread, under the engine's lock, each
    // time before it blocks to wait for the reader or the window.
    std::function<void()> OnWriterWaits;
    // Tests: called on the writer's thread after each buffer or step of a
    // kernel copy it wrote, before it looks for a pause again.
    std::function<void()> OnWriterStep;
    struct TWriterView {
        QString DstName;  // at most 255 characters
        QString Folder;
        qint64 Size = 0;
        bool Backup = false;  // the destination's backup is being made
    };
    TANDEX_CORE_API TWriterView WriterView();

private:
    friend class TACWrite;

    // The settings the writer needs, copied at the run's start: the window
    // changes CSBufSize and CSGraph while the run goes on.
    struct RunSettings {
        int numDatBuf = 200;
        bool errorBox = true;
        bool copyAttr = true;
        bool zeroBytes = true;
        bool backupBeforeCopy = false;
        bool overwrite = false;
        bool genLog = false;
        bool autoClose = false;
        // Only time stamps and attributes are set; no content moves.
        bool attrOnly = false;
        bool writeThrough = false;
        bool noReadCache = false;
        bool directCopy = true;
        // The destination root with its trailing "/": a backup folder keeps
        // the paths below it.
        QString destRoot;
    };

    // ---- ring ----
    int AllocBuffers(bool again);
    void FreeRing();
    bool BufferFilled(int i) const { return bufLen_[i].load(std::memory_order_acquire) != -1; }

    // ---- reader ----
    // Where the files of a folder lie: the folder alone tells, so the
    // reader asks once a folder, not for each of its files.
    struct TPlace {
        QString folder;
        bool known = false;
        bool inArchive = false, ftp = false, cloud = false;
    };
    static const TPlace& PlaceOf(TPlace& last, const QString& folder, const QString& name);
    TPlace srcPlace_, dstPlace_;
    void ReadJob(TCopyJob& job);
    void WaitWriterIdle();
    bool WaitRecordFree();
    bool WaitBufferFree(TCopyFileRec& rec);
    void PollWriter();
    // side 0 is the reader's file, 1 the writer's; -1 follows op.
    bool HandleError(int code, int op, int side = -1);
    void GiveUpFile(int code, int op, int side = -1);
    void Pause();
    void WriteCopyLog();
    // Waits until done() holds or the writer needs the reader (a question,
    // its call for a look); the window's events are served meanwhile.
    // Untimed: whatever done() looks at wakes it when it changes.
    void WaitForWriter(const std::function<bool()>& done);
    void StartWriter();
    void StopWriter();
    bool WriterGone();
    // Encrypting into an archive: the standard password's question or the
    // password prompt; false when the run must not start.
    bool ConfirmArchiveEncryption(const QString& dstFolder);
    // Connects to every FTP site and checks the cloud grant the jobs write
    // to, before the first file; false when one cannot be reached: the
    // user is told why, unless the reason is the run's own Cancel.
    bool DestinationsReachable();
    // The reader's side of the access layer's progress: a transfer of the
    // source reports the position it reached.
    void ReadProgressHook(qint64 position);
    void InstallReadHooks(bool ftp, bool archive);
    // The cloud's one hook serves both sides: the writer's thread is the
    // writer's, every other thread the reader's.
    void CloudProgressHook(qint64 position);
    // Jobs whose members an archive save lost turn into errors here, on
    // the user-interface thread, which owns the error counters.
    void ApplySaveFailures();

    // ---- shared ----
    // The run's job: what the window's Cancel aborts (Cancel).
    access::TJobAbort abort_;
    // A step of the run ended as cancelled (1235): the run did not go
    // through, whatever bytes arrived.
    std::atomic<bool> cutShort_{false};
    // Lowers CopyState to value unless it is lower already: a one-step
    // lowering never lifts the writer's 1.
    void LowerCopyState(int value);
    void Wake();
    void SetResultText(TCopyJob* job, const QString& text);
    QString ResultText(const TCopyJob* job);

    TCopyHost* host_;
    // The logs and the error dialog it works with: the program's.
    TRunContext& context_;
    std::deque<TCopyJob> jobs_;
    RunSettings rs_;
    TReplaceAnswers replaceAnswers_;

    std::atomic<int> copyState_{cpSetUp};
    std::atomic<bool> pauseRequested_{false};
    bool sizeChange_ = false;
    int newBufSizeIndex_ = 0;

    char* buffers_[kMaxCopyBuffers] = {};
    std::atomic<int> bufLen_[kMaxCopyBuffers];
    std::unique_ptr<TCopyFileRec> records_[kMaxCopyBuffers];
    int allocSize_ = 0;  // the size each buffer of buffers_ was mapped with

    int readerBufIdx_ = 0, readerRecIdx_ = 0;
    int readerSlot_ = access::FZNoSlot;
    // The source folder the reader's slot was last found to serve.
    QString servedFolder_;
    bool servedInArchive_ = false;
    // The kernel's id of the reader, the user-interface thread.
    int readerTid_ = 0;
    TCopyJob* currentJob_ = nullptr;
    TCopyFileRec* readerRec_ = nullptr;
    QString shownFolder_;
    bool syncShown_ = false;
    bool writerStarted_ = false;
    // The system refused the writer's thread: nothing of the run is
    // written, and the run is never complete.
    bool writerRefused_ = false;
    bool inPause_ = false;
    bool firstOpened_ = false;
    // Every job went through the reader.
    bool readerReachedEnd_ = false;
    // A job of the run reads from or writes to an FTP site.
    bool usedFtp_ = false;

    // Writer side, read by the reader.
    std::atomic<int> writerBufIdx_{0}, writerRecIdx_{0};
    std::atomic<int> writerQuestion_{0};
    std::atomic<int> writerQuestionOp_{0};
    // The writer's last message with its question: a server's reply is
    // kept per thread and would not reach the reader's error text.
    QString writerMessage_;  // guarded by mutex_
    // The job a question is about when its record is finished already (a
    // file that failed at its name), else null; guarded by mutex_.
    TCopyJob* questionJob_ = nullptr;
    // That job while the reader handles its question (reader only).
    TCopyJob* finishedJob_ = nullptr;
    std::atomic<bool> writerWantsUI_{false}, uiSeen_{false};
    std::atomic<bool> writerDone_{true};
    // The writer began a new step: the write side's retries start over
    // before its next error is judged.
    std::atomic<bool> writeRetriesReset_{false};
    // The partly-file answer as the writer reads it.
    std::atomic<int> partlyAnswer_{0};
    // Records the writer dropped unhandled because the run was stopping.
    std::atomic<int> droppedOnStop_{0};
    // Records handed over with their source open and not yet finished. Each
    // holds a descriptor: at most kMaxOpenSources, and once the reader met
    // that bound it waits until the writer is down to kOpenSourcesResume,
    // so the two threads meet once a batch of files rather than per file.
    static constexpr int kMaxOpenSources = 64;
    static constexpr int kOpenSourcesResume = 32;
    // Both bounds for this run's ring of records.
    int maxOpenSources_ = kMaxOpenSources;
    int openSourcesResume_ = kOpenSourcesResume;
    std::atomic<int> directPending_{0};
    // The reader waits for the next file the writer finishes (the record
    // at its index, or the writer's call to end), not for a batch: the
    // writer then wakes it at every file.
    std::atomic<bool> readerWaitsFile_{false};
    // Sources the writer is done with, closed by the reader (mutex_): the
    // writer has the more calls to make a file.
    std::vector<int> doneSources_;
    void CloseDoneSources();
    // The kernel refused to copy between the run's files: the rest of the
    // run goes through the ring.
    std::atomic<bool> directOff_{false};
    // The bytes the writer copies in one step; follows the buffer size.
    std::atomic<int> directChunk_{0};

    // Read position of the current remote source, from the hook.
    std::atomic<qint64> readHookLast_{0};
    // Jobs an archive save failed for, with the save's error text, made on
    // the thread that saved, whose last message tells why (mutex_).
    std::vector<std::pair<TCopyJob*, QString>> saveFailures_;

    std::mutex mutex_;
    std::condition_variable_any wake_;
    TWriterView writerView_;  // behind mutex_
    std::unique_ptr<TACWrite> writer_;
    // The writer: handed writer_ and the ring, ended by a stop request
    // (StopWriter, which serves its questions until writerDone_) and
    // joined before writer_ goes. What escaped it counts as an error of
    // the run, which then is not complete.
    std::stop_source writerStop_;
    config::TWorkerThread thread_;
    // The reader's waits: told of every buffer and record the writer frees,
    // of its questions, its calls for the reader (Wake) and its end, and of
    // the window's buttons.
    config::TEventWait writerNews_;
};

// The writer thread's body and its state; one per run.
class TACWrite {
public:
    explicit TACWrite(TCopyEngine& engine) : e_(engine) {}
    ~TACWrite() { StopNamer(); }
    TACWrite(const TACWrite&) = delete;
    TACWrite& operator=(const TACWrite&) = delete;
    void Execute(std::stop_token stop);
    // A transfer of the destination reports the position it reached; may
    // run on the thread that saves an archive.
    void WriteProgressHook(qint64 position);

private:
    void Loop();
    bool OpenFolder(TCopyFileRec& rec);
    // How the open of rec's destination makes its file.
    void SetOpenRules(const TCopyFileRec& rec);
    void WriteFileData();
    // The data of a record that holds its source open, copied by the kernel.
    void CopyDirect();
    bool DirectRecord() const { return CurrentRecord && CurrentRecord->SrcFd >= 0; }
    void ReleaseBuffer();
    bool AskWriterRetry(int code, int op);
    // about names the job of a finished record; else the question is about
    // the record being written.
    void PostQuestion(int code, int op, TCopyJob* about = nullptr);
    void CloseDestFile(bool keepPart);
    void HandleWriteFailure();
    void AbandonFile(int code);
    void FinishFile(int op);
    // Hands the file or folder the writer now works on to the display.
    void ShowFile(const TCopyFileRec& rec);
    void ShowFolder();
    // The attribute prompt for a destination the write open refused: 0 when
    // its protective attributes were dropped, csSkipped when the user
    // declined, kNothingToClear when none is set, else an error code.
    int ClearDestAttributes();
    // The backup of a local destination, made once its new file is complete
    // and before that is renamed in; 0 when made or declined.
    int MakeLocalBackup();
    // The path of the current destination below the destination root;
    // empty when it lies elsewhere.
    QString RelativeDstPath() const;
    // Attribute-only mode: the existing destination, set by path.
    int OpenForAttributes();
    bool Stopped() const { return stop_.stop_requested(); }
    // Waits until pred holds or the thread is stopped; the other side
    // wakes it. A time, where given, is a deadline of this side's own (the
    // idle time after which held files are named), never a look.
    template <class Pred> void WaitFor(Pred pred, std::chrono::milliseconds deadline = {});

    TCopyEngine& e_;
    std::stop_token stop_;
    int WriterSlot = access::FZNoSlot;
    QString WriterFolder;
    TCopyFileRec* CurrentRecord = nullptr;
    qint64 FileBytesWritten = 0;
    int Result = 0;
    // The step a direct copy failed at, for the partly question; else -1.
    int failedOp_ = -1;
    bool PartlyWritten = false;
    bool Finished = false;
    // A destination file is open for writing and not yet committed.
    bool fileOpen_ = false;
    // The current destination is FTP, inside an archive or in the cloud.
    bool RemoteDest = false;
    // A backup of the existing destination is being made: its transfer
    // moves no copied bytes.
    std::atomic<bool> BackupRunning{false};
    void ShowBackup(bool running);
    std::atomic<qint64> UploadBytes{0};
    std::atomic<qint64> hookLast_{0};
    // Members stored into the slot's archive since its last good save.
    std::vector<TCopyJob*> unsaved_;
    bool batchFailed_ = false;
    qint64 pendingAfterStore_ = 0;
    void NoteStored(TCopyJob* job, int closeResult);
    void ArchiveSaveFailed(int code);
    // What the current file's backup moved: put back when the file is not
    // replaced after all.
    access::TFZBackupUndo backupUndo_;
    // A local destination's backup is still to be made before its commit.
    bool backupDue_ = false;
    // Why an uploaded file kept the server's time instead of its own; the
    // file is copied, and its log line says so.
    QString timeNotSet_;

    // Local files written whole that wait for the disk before they take
    // their names (each replaced file; every file with "Disable write
    // cache"), in their order. They are flushed and named together, so
    // that their flushes overlap, and their results come with their names.
    struct THeldFile {
        access::TFZHeldFile file;
        TCopyJob* job = nullptr;
        // Taken while the record is still the writer's: once the file is
        // reported, the reader fills the record anew.
        QString path;
        // The result once named; empty when the file told an error already.
        QString okText;
    };
    std::vector<THeldFile> held_;
    // Wait for the disk with this thread while a batch of held files is
    // flushed and let go: handed one batch at a time by NameHeldFiles,
    // which returns once the batch is done; made at the first batch,
    // ended and joined with this writer.
    config::TDiskWaiters diskWaiters_;
    qint64 heldBytes_ = 0;
    std::chrono::steady_clock::time_point heldSince_;
    // The file FinishFile reports is held: its result waits for its name.
    bool heldNow_ = false;
    // At most so many files or bytes wait, none longer than kHeldAge, and
    // none once the writer found nothing to write for kHeldIdle.
    static constexpr size_t kHeldFiles = 128;
    static constexpr qint64 kHeldBytes = qint64(256) << 20;
    static constexpr std::chrono::milliseconds kHeldAge{1000};
    static constexpr std::chrono::milliseconds kHeldIdle{100};
    bool HeldDue() const;
    void NameHeldFiles();
    // A step of the current file failed with code: when the disk is full
    // and files are held, names them and answers true (try the step
    // again); otherwise false.
    bool FreeHeldSpace(int code);

    // New local files that wait for nothing but their names: a thread of
    // their own names them (a link and a close each, a good part of what a
    // small file costs) while this one writes the next. Whatever the user
    // is asked, and whatever pauses or ends the run, finds every file
    // written before under its name (FlushNaming); a name that failed is
    // the file's error as it would have been at its close. naming_ holds
    // the file FinishFile reports until it is handed over.
    std::optional<THeldFile> naming_;
    std::mutex namingMutex_;
    std::condition_variable namingWake_;
    // Behind namingMutex_: the files handed over, the failures found, and
    // whether the namer holds a file or is to end.
    std::deque<THeldFile> toName_;
    std::vector<std::pair<TCopyJob*, int>> namingFailed_;
    bool namerBusy_ = false;
    bool namerQuit_ = false;
    bool namerFailed_ = false;
    // Handed the files in toName_ one by one; ends at namerQuit_ once every
    // file handed over is named (StopNamer, which wakes it), joined before
    // the writer's state goes. A name that failed is in namingFailed_;
    // what escaped the namer is every unnamed file's failure.
    config::TWorkerThread namer_;
    // No thread could be made: the writer names each file itself.
    bool namerMissing_ = false;
    // The paths handed over by their number, so that a later file of the
    // same path waits for that name (writer only), and how many are named.
    std::deque<std::pair<quint64, QString>> namingPaths_;
    quint64 namingHanded_ = 0;
    std::atomic<quint64> namingDone_{0};
    // Each file waiting holds its descriptor: the writer stays at most so
    // many files ahead. The namer is woken for a few at a time, not each.
    static constexpr size_t kNamingQueue = 64;
    static constexpr size_t kNamingWakeAt = 16;
    void HandToNamer(THeldFile&& naming);
    void NamerLoop();
    void KickNamer();
    bool NamingPending(const QString& path);
    void FlushNaming();
    void StopNamer();
};

}  // namespace tandex::jobs
