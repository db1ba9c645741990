/*
 * Implements the shared Stream helpers, a stream over a POSIX file descriptor and a stream over a
 * QByteArray. Size, ReadBuffer, WriteBuffer and CopyFrom work only through the virtual Read,
 * Write, Seek and Size, so every stream type gets them. ReadBuffer and WriteBuffer turn a short
 * transfer into StreamFilerError, while FileStream turns a failed system call into StreamIoError
 * or FileOpenError/FileCreateError, with errno mapped to a result code. seekTarget is the one seek
 * calculation that FileStream and MemoryStream share.
 */
#include "archive/streams.h"

#include "config/local_names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "config/os_errors.h"
#include <cstring>
#include <utility>
#include <limits>

namespace tandex::archive {

namespace {

// 64 KiB per pass of CopyFrom, so copying a stream of any length needs a buffer no larger than
// this.
constexpr int64_t kCopyChunk = 0x10000;

QString systemText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The message reads, for example, Cannot read file "a.zip": followed by the system's text for err,
// and the code is err mapped by ResultCodeOfErrno.
[[noreturn]] void raiseIo(const QString& what, const QString& fileName, int err) {
    throw StreamIoError(
        what + QStringLiteral(" \"") + fileName + QStringLiteral("\": ") + systemText(err),
        ResultCodeOfErrno(err));
}

// The target of a seek, or StreamIoError when the origin is unknown or the
// target lies before the start.
int64_t seekTarget(int64_t offset, int origin, int64_t position, int64_t size) {
    int64_t base = 0;
    switch (origin) {
        case soBeginning:
            base = 0;
            break;
        case soCurrent:
            base = position;
            break;
        case soEnd:
            base = size;
            break;
        default:
            throw StreamIoError(QStringLiteral("Invalid seek origin %1").arg(origin),
                                kErrorInvalidParameter);
    }
    int64_t target = 0;
    // An overflowing sum such as INT64_MAX + 1 would wrap to a negative value, so it is reported
    // as a seek before the start. A target past the end passes.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw StreamIoError(QStringLiteral("Seek before the start of the stream"),
                            kErrorNegativeSeek);
    return target;
}

}  // namespace

int32_t ResultCodeOfErrno(int err) {
    return config::ResultCodeOfErrno(err);
}

FileCreateError CannotCreateFile(const QString& fileName, int err) {
    return FileCreateError(QStringLiteral("Cannot create file \"") + fileName +
                               QStringLiteral("\". ") + systemText(err),
                           ResultCodeOfErrno(err));
}

// The position is restored after the probe, so asking for the size does not move the stream.
int64_t Stream::Size() {
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void Stream::SetSize(int64_t) {
    throw StreamFilerError(QStringLiteral("Stream size cannot be changed"));
}

void Stream::ReadBuffer(void* buffer, int64_t count) {
    // A count of 0 skips Read altogether, so a stream that cannot read is never called for
    // nothing.
    if (count != 0 && Read(buffer, count) != count)
        throw StreamFilerError(QStringLiteral("Stream read error"));
}

void Stream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw StreamFilerError(QStringLiteral("Stream write error"));
}

int64_t Stream::CopyFrom(Stream& source, int64_t count) {
    // A negative count copies nothing; 0 means the whole source from its start, with the source's
    // position reset first.
    if (count < 0) return 0;
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Sized to the smaller of count and a chunk, so copying 100 bytes allocates 100. Copying
    // 100000 bytes takes one pass of 65536 and one of 34464.
    QByteArray chunk(static_cast<qsizetype>(std::min(count, kCopyChunk)), Qt::Uninitialized);
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min(left, kCopyChunk);
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.constData(), n);
        left -= n;
    }
    return count;
}

// ---------------------------------------------------------------- FileStream

FileStream::FileStream(const QString& fileName, uint16_t mode) : fileName_(fileName) {
    const QByteArray path = config::LocalNameFromText(fileName);
    // fmCreate is often or-ed with a sharing mode; the sharing bits must
    // not turn a creation into an open of a missing file.
    if ((mode & fmCreate) == fmCreate) {
        // O_TRUNC empties an existing file; the 0666 mode is further narrowed by the process
        // umask.
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int err = errno;
            throw FileCreateError(QStringLiteral("Cannot create file \"") + fileName +
                                      QStringLiteral("\". ") + systemText(err),
                                  ResultCodeOfErrno(err));
        }
        return;
    }
    int flags = O_CLOEXEC;
    // Only the two low bits choose the access; any value other than write or read-write opens
    // read-only.
    switch (mode & 0x3) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
    }
    // Non-blocking only for the open itself: a FIFO must not hang it.
    fd_ = ::open(path.constData(), flags | O_NONBLOCK);
    // errno is taken right after open, before fstat or close can overwrite it.
    int err = errno;
    if (fd_ >= 0) {
        // A folder read as a file fails later and confusingly; FIFOs and
        // sockets never end, and devices are not read as files.
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            err = errno;
        } else if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
        } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
                   ((S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && (mode & 0x3) != fmOpenWrite)) {
            err = EACCES;
        } else {
            err = 0;
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        }
        // The descriptor is closed and reset so the throw below reports err, the reason this file
        // was refused.
        if (err != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (fd_ < 0)
        throw FileOpenError(QStringLiteral("Cannot open file \"") + fileName +
                                QStringLiteral("\". ") + systemText(err),
                            ResultCodeOfErrno(err));
}

// The stream takes over the descriptor: the destructor closes it.
FileStream::FileStream(int fd, const QString& fileName) : fd_(fd), fileName_(fileName) {}

FileStream::~FileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t FileStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // Each call asks for at most 1 GiB. The loop ends early at end of file (n == 0), so the
        // count returned can be short.
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        const ssize_t n = ::read(fd_, out + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseIo(QStringLiteral("Cannot read file"), fileName_, errno);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t FileStream::Write(const void* buffer, int64_t count) {
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        const ssize_t n = ::write(fd_, in + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseIo(QStringLiteral("Cannot write file"), fileName_, errno);
        }
        // A write that moves no bytes ends the loop with a short count, which WriteBuffer turns
        // into an error.
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t FileStream::Seek(int64_t offset, int origin) {
    // The current position is needed for soCurrent and is also the result when the offset is 0.
    const int64_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) raiseIo(QStringLiteral("Cannot seek in file"), fileName_, errno);
    if (origin == soCurrent && offset == 0) return position;
    // Size here is the fstat override, so a seek from the end does not call back into Seek.
    const int64_t target = seekTarget(offset, origin, position, origin == soEnd ? Size() : 0);
    if (::lseek(fd_, target, SEEK_SET) < 0)
        raiseIo(QStringLiteral("Cannot seek in file"), fileName_, errno);
    return target;
}

int64_t FileStream::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) raiseIo(QStringLiteral("Cannot query file"), fileName_, errno);
    return st.st_size;
}

void FileStream::SetSize(int64_t newSize) {
    if (newSize < 0)
        throw StreamIoError(QStringLiteral("Negative stream size"), kErrorNegativeSeek);
    // ftruncate leaves the file offset alone, so the position is pulled back only when it would
    // lie past the new end.
    const int64_t position = Position();
    if (::ftruncate(fd_, newSize) != 0)
        raiseIo(QStringLiteral("Cannot set the size of file"), fileName_, errno);
    if (position > newSize) Seek(newSize, soBeginning);
}

// -------------------------------------------------------------- MemoryStream

MemoryStream::MemoryStream() = default;

MemoryStream::MemoryStream(QByteArray data) : data_(std::move(data)) {}

MemoryStream::~MemoryStream() = default;

int64_t MemoryStream::Read(void* buffer, int64_t count) {
    // Seek may leave the position past the end; then nothing is available and 0 is returned.
    const int64_t available = std::max<int64_t>(0, data_.size() - position_);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.constData() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t MemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    int64_t end = 0;
    if (__builtin_add_overflow(position_, count, &end))
        throw StreamIoError(QStringLiteral("Memory stream too large"), 8);
    // A write past the end zero-fills the gap. For example, with 10 bytes and the position at 20,
    // writing 5 bytes gives 25 bytes, with bytes 10-19 zero.
    if (end > data_.size()) data_.resize(static_cast<qsizetype>(end), '\0');
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t MemoryStream::Seek(int64_t offset, int origin) {
    position_ = seekTarget(offset, origin, position_, data_.size());
    return position_;
}

void MemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0)
        throw StreamIoError(QStringLiteral("Negative stream size"), kErrorNegativeSeek);
    // Growing the stream pads it with zeros; the position is then clamped so it never lies past a
    // shrunk end.
    data_.resize(static_cast<qsizetype>(newSize), '\0');
    position_ = std::min(position_, newSize);
}

void MemoryStream::SetMemory(QByteArray data) {
    data_ = std::move(data);
    position_ = 0;
}

void MemoryStream::Clear() {
    SetMemory({});
}

// The source is read whole from its start, sized by its Size; a source that ends early raises
// StreamFilerError from ReadBuffer.
void MemoryStream::LoadFromStream(Stream& source) {
    source.SetPosition(0);
    const int64_t size = source.Size();
    QByteArray data(static_cast<qsizetype>(size), Qt::Uninitialized);
    source.ReadBuffer(data.data(), size);
    SetMemory(std::move(data));
}

void MemoryStream::SaveToStream(Stream& target) {
    // Writes at the target's current position; this stream's own position is neither used nor
    // moved.
    target.WriteBuffer(data_.constData(), data_.size());
}

}  // namespace tandex::archive
