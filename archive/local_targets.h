#pragma once
// Local files made from archive members.
//
// A stored member name is hostile: it may climb out of the target folder,
// start at the root or carry control characters. MemberTargetPath is the
// one place that turns it into a path inside a folder; every local path
// made from a member name goes through it. TReplacingFile writes a local
// file the safe way: into a new file beside the target, renamed over the
// target only when everything was written, so a failure never leaves the
// target half-written.

#include "archive/streams.h"

#include <QString>
#include <memory>
#include <optional>

namespace tandex::archive {

// The member's name as a relative path ("/"-separated) below a folder:
// "/" separates, and "\" is a character of a name, as on a Linux disk (a
// zip from MS-DOS has its "\" read as "/"); empty, "." and ".." components
// and a leading separator are dropped. A NUL or another control character refuses the
// name (nullopt), as does a name that leaves nothing.
std::optional<QString> MemberRelativePath(const QString& storedName);
// folder + "/" + the relative path; nullopt as above.
std::optional<QString> MemberTargetPath(const QString& folder, const QString& storedName);

// Makes target a symbolic link holding linkText, in place of whatever the
// target was: a new link beside it is renamed over it, so a link already
// there is replaced, never followed. The link's own time becomes
// unixSeconds and nanoseconds. Raises FileCreateError when no link can be
// made there.
void CreateSymbolicLink(const QString& target, const QString& linkText, int64_t unixSeconds,
                        int32_t nanoseconds = 0);

// Gives the file (the one a symbolic link names, as the data went there)
// its modification time to the nanosecond, before 1970 too; the access
// time is kept. False when the system refuses.
bool SetFileModTime(const QString& name, int64_t unixSeconds, int32_t nanoseconds = 0);

class TReplacingFile {
public:
    // Creates the new file (mode 0600, exclusively) in the target's folder,
    // without a name where the file system allows (see CreateNewFileIn); a
    // symbolic link as target is resolved to the file it names. Raises
    // FileCreateError when that fails.
    explicit TReplacingFile(const QString& target);
    // Removes the new file unless Commit succeeded.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    Stream& Data() { return *stream_; }
    const QString& Target() const { return target_; }
    // Closes the new file, gives it the target's permission bits (or those
    // of a newly created file) and renames it over the target; one that
    // replaces a file is flushed first. Raises StreamIoError when the flush
    // or the rename fails; the target is then untouched.
    void Commit();

private:
    QString target_;
    QString folder_;
    QString temporary_;  // empty while the new file has no name
    std::unique_ptr<FileStream> stream_;
    bool committed_ = false;
};

}  // namespace tandex::archive
