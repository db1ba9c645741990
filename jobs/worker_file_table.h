#pragma once
// The file table of a content worker's thread: every descriptor the worker
// opens, reads and closes goes through the one object that owns its table.
//
// In a table the process's threads share, each open and close takes the
// table's lock and each read a reference on the file, which every thread's
// opens bounce between the cores; on a tree of small files the workers do
// little else. A table of the thread's own, holding only the standard
// three besides what the worker opens, has neither, and lets a run of its
// files be closed with one call. The system gives one through close_range
// with CLOSE_RANGE_UNSHARE (Linux 5.9, glibc 2.34); where it cannot (an
// older kernel or C library, a sandbox that refuses the call) the thread
// keeps the shared table and closes each file by itself, with the same
// verdicts. The thread is the worker's alone and ends with the run, its
// table with it.

#include <QtGlobal>

namespace tandex::jobs {

// The files a worker read, closed together: one call for a run of files
// where a close each was two of the nine calls a pair of small files cost
// it. A file stays open no longer than its run (or a batch's room): what
// was read is judged before it is handed here. The range closed at once
// holds the batch's files alone, every number in it one of them, so that
// it never takes a descriptor of anybody else's; a batch that is not one
// range closes its files one by one. (The thread checker knows no range
// close: there every file is closed by itself.)
class ClosingBatch {
public:
    // Files held at most: the next one closes those first.
    static constexpr int kRoom = 32;

    // Not batched, each file is closed as it is handed over: for a thread
    // that shares its table, where files held for a run would count
    // against every thread's limit.
    explicit ClosingBatch(bool batched = true);
    ~ClosingBatch() { Flush(); }
    ClosingBatch(const ClosingBatch&) = delete;
    ClosingBatch& operator=(const ClosingBatch&) = delete;

    void Add(int fd);
    void Flush();

private:
    bool batched_;
    int fds_[kRoom];
    int count_ = 0;
};

class WorkerFileTable {
public:
    // Made on the worker's thread before it opens anything: the thread
    // then has a table of its own, or the shared one where the system
    // refuses it.
    WorkerFileTable();
    WorkerFileTable(const WorkerFileTable&) = delete;
    WorkerFileTable& operator=(const WorkerFileTable&) = delete;

    // Whether the table is the thread's own.
    bool Own() const { return own_; }

    // A folder opened for the files below it (at may be AT_FDCWD), a path
    // of any length; -1 with errno set when it cannot be.
    int OpenFolder(int at, const char* path);
    // A file of folder opened for reading, whatever it is now; -1 when it
    // cannot be.
    int OpenFile(int folder, const char* name);
    // Up to count bytes at offset, fewer only at the file's end; false on
    // an error.
    static bool ReadAt(int fd, char* buffer, qint64 count, qint64 offset, qint64& done);
    // Closed at once: a folder, which may be held across runs of files,
    // or a file left unread.
    void Close(int fd);
    // A file read: closed with its run's files (Flush), or at once in a
    // shared table.
    void CloseWithRun(int fd) { closing_.Add(fd); }
    // The end of a run of files: closes every file handed over.
    void Flush() { closing_.Flush(); }

private:
    bool own_;
    ClosingBatch closing_;
};

}  // namespace tandex::jobs
