/*
 * Holds a slot's content in a heap block while small, then in anonymous memory that grows by
 * remapping from 2 MiB on, and moves it all into a swap-file stream once a write or SetSize would
 * pass FZMemStreamLimit. After that move spill_ holds the content and data_ is freed, while size_
 * and pos_ stay this class's own in both modes, so every read, write and resize checks spill_
 * first. FZStreamErrorCode turns what these operations throw into result codes, and
 * TFZStreamDevice lets QIODevice code read and write the same stream.
 */
#include "access/mem_stream.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "archive/spill_streams.h"

#include <sys/mman.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace tandex::access {

namespace {

constexpr qint64 kSmallestBlock = 65536;
constexpr qint64 kHugePage = qint64(2) << 20;
constexpr qint64 kSpillCache = qint64(1) << 20;

// Rounds up to a whole unit, for a positive unit: roundUp(3 MiB, 2 MiB) gives 4 MiB.
qint64 roundUp(qint64 value, qint64 unit) {
    return (value + unit - 1) / unit * unit;
}

}  // namespace

TFZMemStream::TFZMemStream() = default;

TFZMemStream::TFZMemStream(TFZMemStream&& other) noexcept
    : data_(other.data_),
      capacity_(other.capacity_),
      spill_(std::move(other.spill_)),
      pos_(other.pos_),
      size_(other.size_) {
    // Zeroing the other's fields leaves its destructor's release nothing to free.
    other.data_ = nullptr;
    other.capacity_ = other.pos_ = other.size_ = 0;
}

TFZMemStream::~TFZMemStream() {
    release();
}

void TFZMemStream::release() {
    // The threshold matches the one grow uses to choose mmap, so a capacity of 2 MiB or more
    // always means mapped memory and anything smaller means heap memory.
    if (data_ && capacity_ >= kHugePage)
        ::munmap(data_, size_t(capacity_));
    else
        std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
}

void TFZMemStream::grow(qint64 bytes) {
    if (bytes <= capacity_) return;
    // At least double the old capacity and never under 64 KiB: bytes 100 on an empty stream gives
    // 65536; bytes 1.5 MiB at capacity 1 MiB gives 2 MiB, which takes the mapped path.
    qint64 wanted = std::max({bytes, capacity_ * 2, kSmallestBlock});
    // Doubling stops at the limit unless bytes itself is larger: capacity 40 MiB and bytes 41 MiB
    // gives 80 MiB, cut to 64 MiB.
    wanted = std::min(wanted, std::max(bytes, FZMemStreamLimit));
    if (wanted < kHugePage) {
        // Small files come and go by the thousand in a copy run: the heap
        // serves them without a system call each.
        void* p = std::realloc(data_, size_t(wanted));
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = wanted;
        return;
    }
    // Whole 2 MiB units, so 3 MiB becomes 4 MiB.
    wanted = roundUp(wanted, kHugePage);
    void* p = MAP_FAILED;
    if (capacity_ >= kHugePage) {
        // Already mapped: the kernel may move the mapping and keeps its pages, with no copy here.
        p = ::mremap(data_, size_t(capacity_), size_t(wanted), MREMAP_MAYMOVE);
    } else {
        p = ::mmap(nullptr, size_t(wanted), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
        // First crossing from heap to mapping: only size_ bytes are content worth copying, and the
        // heap block is freed only once the mapping exists, so a failure leaves it in place.
        if (p != MAP_FAILED && size_ > 0) std::memcpy(p, data_, size_t(size_));
        if (p != MAP_FAILED) std::free(data_);
    }
    // On failure data_ and capacity_ are unchanged and the stream stays usable at its old size.
    if (p == MAP_FAILED) throw std::bad_alloc();
    ::madvise(p, size_t(wanted), MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
    capacity_ = wanted;
}

// No check against size_: a later write fills the gap, and a read there returns 0.
bool TFZMemStream::seek(qint64 position) {
    if (position < 0) return false;
    pos_ = position;
    return true;
}

qint64 TFZMemStream::read(void* buffer, qint64 count) {
    if (count <= 0 || pos_ >= size_) return 0;
    const qint64 n = std::min(count, size_ - pos_);
    // The position lives here, not in the swap stream, so each read seeks it first and advances by
    // what it actually returned.
    if (spill_) {
        spill_->Seek(pos_, archive::soBeginning);
        const qint64 got = spill_->Read(buffer, n);
        pos_ += got;
        return got;
    }
    std::memcpy(buffer, data_ + pos_, size_t(n));
    pos_ += n;
    return n;
}

void TFZMemStream::spill() {
    // Everything moves at once: the swap file is the one home of the content
    // from now on, and memory is given back before it grows any further.
    auto target = std::make_unique<archive::TArcVirtualMemoryStream>();
    target->SwapFileDirectory = FZTempFolder();
    // A slot's file is written and read front to back: a small cache does
    // as well as a large one, and every page evicted searches it.
    target->SetMaxMemToUse(kSpillCache);
    // If this write throws, target is destroyed before spill_ is set, and the memory copy stays
    // the content.
    target->WriteBuffer(data_, size_);
    spill_ = std::move(target);
    release();
}

qint64 TFZMemStream::write(const void* buffer, qint64 count) {
    if (count <= 0) return 0;
    // pos_ + count would overflow qint64; bad_alloc lets FZStreamErrorCode report it as exhausted
    // memory.
    if (pos_ > std::numeric_limits<qint64>::max() - count) throw std::bad_alloc();
    const qint64 end = pos_ + count;
    // pos_ 60 MiB plus count 8 MiB ends at 68 MiB, so everything spills before this write and the
    // write goes to the swap stream.
    if (!spill_ && end > FZMemStreamLimit) spill();
    if (spill_) {
        spill_->Seek(pos_, archive::soBeginning);
        spill_->WriteBuffer(buffer, count);
        pos_ = end;
        size_ = std::max(size_, end);
        return count;
    }
    grow(end);
    // A write behind the end after seek: grow(end) already made room, and the bytes between the
    // old end and pos_ become zeros.
    if (pos_ > size_) std::memset(data_ + size_, 0, size_t(pos_ - size_));
    std::memcpy(data_ + pos_, buffer, size_t(count));
    pos_ = end;
    size_ = std::max(size_, end);
    return count;
}

// Unlike seek, this throws the archive library's stream errors on a bad origin or a negative
// target.
int64_t TFZMemStream::Seek(int64_t offset, int origin) {
    qint64 target = offset;
    if (origin == archive::soCurrent)
        target = pos_ + offset;
    else if (origin == archive::soEnd)
        target = size_ + offset;
    else if (origin != archive::soBeginning)
        throw archive::StreamIoError(QStringLiteral("Invalid seek origin"),
                                     archive::kErrorInvalidParameter);
    if (target < 0)
        throw archive::StreamIoError(QStringLiteral("Negative seek"), archive::kErrorNegativeSeek);
    pos_ = target;
    return pos_;
}

void TFZMemStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw archive::StreamFilerError(QStringLiteral("Stream write error"));
    if (!spill_ && newSize > FZMemStreamLimit) spill();
    if (spill_) {
        // Shrinking in memory only lowers size_; the capacity stays allocated until clear or
        // destruction.
        spill_->SetSize(newSize);
    } else if (newSize > size_) {
        grow(newSize);
        std::memset(data_ + size_, 0, size_t(newSize - size_));
    }
    size_ = newSize;
    // A position behind a shrunk end is pulled back to the new end.
    pos_ = std::min(pos_, size_);
}

void TFZMemStream::reserve(qint64 bytes) {
    // Does nothing once spilled; the limit keeps a large request from reserving more than memory
    // may hold.
    if (!spill_) grow(std::min(bytes, FZMemStreamLimit));
}

void TFZMemStream::clear() {
    spill_.reset();
    release();
    pos_ = size_ = 0;
}

int FZStreamErrorCode(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return errNotEnoughMemory;
    } catch (const archive::StreamError& e) {
        // The system's refusal (no space, access denied, read-only) is the
        // code; the message keeps the file it was about.
        FZSetLastMessage(e.Message());
        // A zero code from the I/O error falls back to the code found in its message.
        return e.ErrorCode() ? e.ErrorCode() : FZArchiveCode(e.Message());
    } catch (const archive::Exception& e) {
        const int code = FZArchiveCode(e.Message());
        FZSetLastMessage(e.Message(), e.Format());
        return code;
    } catch (const std::exception& e) {
        FZSetLastMessage(QString::fromLocal8Bit(e.what()));
        return errArchive;
    }
    // Exceptions that fit none of the handlers leave this function unchanged.
    return errArchive;
}

TFZStreamDevice::TFZStreamDevice(TFZMemStream& stream, OpenMode mode) : stream_(stream) { open(mode); }

TFZStreamDevice::~TFZStreamDevice() = default;

qint64 TFZStreamDevice::readData(char* data, qint64 count) {
    try {
        // QIODevice keeps its own position, so it is copied into the stream before each read;
        // writeData does not seek and writes at the stream's own position.
        stream_.seek(pos());
        return stream_.read(data, count);
    } catch (const std::exception&) {
        // -1 is QIODevice's failure value, so the network code sees a failed transfer instead of
        // an exception.
        return -1;
    }
}

qint64 TFZStreamDevice::writeData(const char* data, qint64 count) {
    try {
        return stream_.write(data, count);
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace tandex::access
