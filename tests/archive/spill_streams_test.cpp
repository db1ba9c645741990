/*
 * Exercises two spill streams. TArcVirtualMemoryStream holds a limited number of 4096-byte pages
 * in memory and moves the least recently used ones to a swap file that has no name in its folder.
 * TArcBitBucketStream keeps only the most recent bytes in a ring. The virtual stream is checked
 * against MemoryStream as a model under random and large edits, and for seek rules, memory-limit
 * rounding, zero-filled gaps and cut-off pages, swap-folder fallback, cleanup, and the free-space
 * reserve of a small root-only tmpfs. The pattern helper gives repeatable data, so every read can
 * be compared with what was written.
 */
#include "archive/spill_streams.h"

#include <gtest/gtest.h>

#include "killed_child.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace tandex::archive;

namespace {

// Each byte is the top 8 bits of a linear congruential step. The same seed always gives the same
// bytes, and a different seed gives a different stretch.
QByteArray pattern(int64_t n, uint32_t seed = 1) {
    QByteArray b(static_cast<qsizetype>(n), Qt::Uninitialized);
    uint32_t x = seed;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return b;
}

// Swap files are recognised by their VMS name prefix.
QStringList swapFiles(const QString& dir) {
    return QDir(dir).entryList({"VMS*"}, QDir::Files);
}

}  // namespace

TEST(VirtualMemoryStream, SpillsPastItsMemoryLimitAndCleansUp) {
    QTemporaryDir dir;
    // 10 MiB plus 123 bytes is more than 2048 pages of 4096 bytes can hold, so part of it must
    // spill, and the tail ends partway into a page.
    const QByteArray data = pattern(10 * 1024 * 1024 + 123);
    {
        TArcVirtualMemoryStream s;
        s.SwapFileDirectory = dir.path();
        // Written in odd-sized chunks so writes straddle page boundaries.
        for (qsizetype at = 0; at < data.size(); at += 5000)
            s.WriteBuffer(data.constData() + at, std::min<qsizetype>(5000, data.size() - at));
        EXPECT_EQ(s.Size(), data.size());
        EXPECT_LE(s.ResidentPages(), 2048);
        // In use, the swap file has no name in its folder: nothing could
        // be left there by a program that is killed now.
        ASSERT_GE(s.SwapFileHandle(), 0);
        EXPECT_TRUE(swapFiles(dir.path()).isEmpty());
        EXPECT_TRUE(s.SwapFileName().startsWith(dir.path() + "/VMS"));
        struct stat st {};
        ASSERT_EQ(::fstat(s.SwapFileHandle(), &st), 0);
        // No group or other permission bits are set on the swap file, so only its owner can open
        // it.
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_GT(st.st_size, 0);

        s.SetPosition(0);
        QByteArray back(data.size(), Qt::Uninitialized);
        s.ReadBuffer(back.data(), back.size());
        EXPECT_TRUE(back == data);
        // Random access across the spilled and resident parts.
        for (qsizetype at : {qsizetype(4095), qsizetype(4 * 1024 * 1024 + 7), data.size() - 10}) {
            char two[2];
            s.SetPosition(at);
            s.ReadBuffer(two, 2);
            EXPECT_EQ(two[0], data[at]);
            EXPECT_EQ(two[1], data[at + 1]);
        }
    }
    // Destroying the stream leaves no VMS file behind.
    EXPECT_TRUE(swapFiles(dir.path()).isEmpty());
}

TEST(VirtualMemoryStream, ReadsStopAtTheEndAndSpanPages) {
    TArcVirtualMemoryStream s;
    const QByteArray data = pattern(10000);
    s.WriteBuffer(data.constData(), data.size());
    char buf[16];
    s.SetPosition(10000);
    // At or past the end, Read returns 0 rather than throwing.
    EXPECT_EQ(s.Read(buf, 16), 0);
    s.SetPosition(20000);
    EXPECT_EQ(s.Read(buf, 16), 0);
    s.SetPosition(4090);
    // Bytes 4090 to 4101 cross the page boundary at 4096.
    EXPECT_EQ(s.Read(buf, 12), 12);
    EXPECT_EQ(QByteArray(buf, 12), data.mid(4090, 12));
    s.SetPosition(9995);
    // Only 5 bytes lie between 9995 and the end at 10000, so Read returns a short count.
    EXPECT_EQ(s.Read(buf, 16), 5);
    // A write past the end leaves a zero gap.
    s.SetPosition(12000);
    s.WriteBuffer("z", 1);
    s.SetPosition(10500);
    s.ReadBuffer(buf, 1);
    EXPECT_EQ(buf[0], 0);
    // Bytes 10000 to 11999 were never written but read as zero, and the size now ends just after
    // the new byte.
    EXPECT_EQ(s.Size(), 12001);
}

TEST(VirtualMemoryStream, SeekRulesAndMemoryLimits) {
    TArcVirtualMemoryStream s;
    try {
        // Only origins 0, 1 and 2 are accepted.
        s.Seek(0, 3);
        FAIL() << "origin 3 accepted";
    } catch (const EArcVMSInvalidOrigin& e) {
        EXPECT_EQ(e.Message(), "VMS: invalid origin 3, should be 0, 1, 2");
        EXPECT_EQ(e.ErrorCode(), 101);
    }
    EXPECT_EQ(s.Seek(100, soBeginning), 100);  // past the end is fine
    // A seek that would give a negative position throws and leaves the position unchanged. From
    // 100, an offset of -101 gives -1.
    EXPECT_THROW(s.Seek(-1, soBeginning), StreamIoError);
    EXPECT_THROW(s.Seek(-101, soCurrent), StreamIoError);
    EXPECT_EQ(s.Position(), 100);
    // The limit is rounded up to whole pages and kept between 1 and 2048 pages: 0 becomes 4096,
    // 100 MiB is capped at 8 MiB, and 4097 becomes two pages.
    s.SetMaxMemToUse(0);
    EXPECT_EQ(s.MaxMemToUse(), 4096);
    s.SetMaxMemToUse(100 * 1024 * 1024);
    EXPECT_EQ(s.MaxMemToUse(), 2048 * 4096);
    s.SetMaxMemToUse(4097);
    EXPECT_EQ(s.MaxMemToUse(), 2 * 4096);
}

TEST(VirtualMemoryStream, OnePageLimitStillKeepsEveryByte) {
    QTemporaryDir dir;
    TArcVirtualMemoryStream s;
    s.SwapFileDirectory = dir.path();
    // A limit of 0 leaves one resident page, so nearly all of the 50000 bytes pass through the
    // swap file.
    s.SetMaxMemToUse(0);
    const QByteArray data = pattern(50000, 9);
    s.WriteBuffer(data.constData(), data.size());
    EXPECT_EQ(s.ResidentPages(), 1);
    // Overwrite a stretch in the middle, then read everything back.
    s.SetPosition(20000);
    s.WriteBuffer("0123456789", 10);
    QByteArray expected = data;
    expected.replace(20000, 10, "0123456789");
    s.SetPosition(0);
    QByteArray back(data.size(), Qt::Uninitialized);
    s.ReadBuffer(back.data(), back.size());
    EXPECT_TRUE(back == expected);
}

TEST(VirtualMemoryStream, ShrinkingForgetsTheCutOffBytes) {
    QTemporaryDir dir;
    TArcVirtualMemoryStream s;
    s.SwapFileDirectory = dir.path();
    s.SetMaxMemToUse(2 * 4096);
    const QByteArray data = pattern(40000, 3);
    s.WriteBuffer(data.constData(), data.size());
    // Shrinking also pulls the position from 40000 back to the new end at 5000.
    s.SetSize(5000);
    EXPECT_EQ(s.Size(), 5000);
    EXPECT_EQ(s.Position(), 5000);
    // Growing again must not bring back the old bytes; everything past 5000 reads as zero.
    s.SetSize(40000);
    QByteArray back(40000, Qt::Uninitialized);
    s.SetPosition(0);
    s.ReadBuffer(back.data(), back.size());
    EXPECT_TRUE(back.left(5000) == data.left(5000));
    EXPECT_EQ(back.mid(5000), QByteArray(35000, '\0'));
    // Growing by a write far past the end: the cut-off pages that once went
    // to the swap file read as zeros, also after the new page went there.
    s.SetSize(5000);
    s.SetPosition(39000);
    s.WriteBuffer("x", 1);
    s.SetPosition(0);
    s.ReadBuffer(back.data(), 39001);
    EXPECT_TRUE(back.left(5000) == data.left(5000));
    EXPECT_EQ(back.mid(5000, 34000), QByteArray(34000, '\0'));
    EXPECT_EQ(back[39000], 'x');
    // After cutting to zero and regrowing to 10, only zeros remain.
    s.SetSize(0);
    s.SetSize(10);
    char z[10];
    s.SetPosition(0);
    s.ReadBuffer(z, 10);
    EXPECT_EQ(QByteArray(z, 10), QByteArray(10, '\0'));
}

TEST(VirtualMemoryStream, BehavesLikeAMemoryStreamUnderRandomEdits) {
    // Writes, reads, cuts and memory limits in random order against the
    // plain memory stream as the model; small limits force every page
    // through the swap file again and again.
    QTemporaryDir dir;
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        TArcVirtualMemoryStream s;
        s.SwapFileDirectory = dir.path();
        // The limit is 0 to 3 pages, and 0 rounds up to one page, so the swap file is used
        // constantly.
        s.SetMaxMemToUse((rng() % 4) * 4096);
        MemoryStream model;
        for (int op = 0; op < 300; ++op) {
            const unsigned kind = rng() % 10;
            if (kind < 4) {
                const int64_t at = rng() % 40000;
                const QByteArray data = pattern(rng() % 9000, rng());
                s.SetPosition(at);
                model.SetPosition(at);
                s.WriteBuffer(data.constData(), data.size());
                model.WriteBuffer(data.constData(), data.size());
            } else if (kind < 8) {
                // Reads may start or run past the end (up to 45000 + 9000), so the short counts
                // are compared as well as the bytes.
                const int64_t at = rng() % 45000, count = rng() % 9000;
                QByteArray got(count, '\0'), expected(count, '\0');
                s.SetPosition(at);
                model.SetPosition(at);
                ASSERT_EQ(s.Read(got.data(), count), model.Read(expected.data(), count));
                ASSERT_TRUE(got == expected) << "round " << round << " op " << op;
            } else if (kind == 8) {
                const int64_t size = rng() % 45000;
                s.SetSize(size);
                model.SetSize(size);
            } else {
                // Only s changes here; the model has no memory limit, and its contents must still
                // match.
                s.SetMaxMemToUse((rng() % 5) * 4096);
            }
            ASSERT_EQ(s.Size(), model.Size());
        }
    }
}

TEST(VirtualMemoryStream, EvictsTheLeastRecentlyUsedPage) {
    // Pages 0 and 10 fill a two-page memory; the page used last before page
    // 20 arrives stays, so the swap file ends behind the evicted one.
    struct Case {
        const char* name;
        bool touchFirstPage;  // read page 0 again before page 20 comes in
        int64_t swapSize;
    };
    const Case cases[] = {
        {"untouched first page goes", false, 4096},
        {"re-read first page stays", true, 11 * 4096},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        TArcVirtualMemoryStream s;
        s.SwapFileDirectory = dir.path();
        s.SetMaxMemToUse(2 * 4096);
        s.SetPosition(0);
        s.WriteBuffer("a", 1);
        s.SetPosition(10 * 4096);
        s.WriteBuffer("b", 1);
        if (c.touchFirstPage) {
            char one;
            s.SetPosition(0);
            s.ReadBuffer(&one, 1);
        }
        // Two pages fit the limit, so no swap file exists yet.
        EXPECT_TRUE(s.SwapFileName().isEmpty()) << c.name;
        s.SetPosition(20 * 4096);
        s.WriteBuffer("c", 1);
        ASSERT_FALSE(s.SwapFileName().isEmpty()) << c.name;
        struct stat st {};
        ASSERT_EQ(::fstat(s.SwapFileHandle(), &st), 0) << c.name;
        EXPECT_EQ(st.st_size, c.swapSize) << c.name;
        // Page 20 came in, one page went out, and two remain resident.
        EXPECT_EQ(s.ResidentPages(), 2) << c.name;
        char back[3];
        for (int i = 0; i < 3; ++i) {
            s.SetPosition(i * 10 * 4096);
            s.ReadBuffer(back + i, 1);
        }
        EXPECT_EQ(QByteArray(back, 3), "abc") << c.name;
    }
}

TEST(VirtualMemoryStream, LargeTransfersAroundResidentPagesMatchAMemoryStream) {
    // Stretches of many pages, unaligned, over a full memory: whole pages go
    // to and from the swap file directly, resident ones in between must win,
    // and pages never written read as zeros.
    QTemporaryDir dir;
    TArcVirtualMemoryStream s;
    s.SwapFileDirectory = dir.path();
    s.SetMaxMemToUse(3 * 4096);
    MemoryStream model;
    struct Step {
        int64_t at;
        int64_t count;
        bool write;
    };
    // After the fourth step the stream is 590000 bytes long, so the two 600000-byte reads get
    // short counts. The small write at 4096 hits pages that are already resident or swapped.
    const Step steps[] = {
        {1000, 300000, true},   {50000, 7, true},      {0, 400000, false},
        {500000, 90000, true},  {250000, 300000, false}, {4096, 8192, true},
        {123, 600000, false},   {300001, 200000, true}, {0, 600000, false},
    };
    uint32_t seed = 5;
    for (const Step& step : steps) {
        s.SetPosition(step.at);
        model.SetPosition(step.at);
        if (step.write) {
            const QByteArray data = pattern(step.count, ++seed);
            s.WriteBuffer(data.constData(), data.size());
            model.WriteBuffer(data.constData(), data.size());
        } else {
            QByteArray got(step.count, '\0'), expected(step.count, '\0');
            ASSERT_EQ(s.Read(got.data(), step.count), model.Read(expected.data(), step.count));
            ASSERT_TRUE(got == expected) << "read at " << step.at;
        }
        EXPECT_LE(s.ResidentPages(), 3);
        ASSERT_EQ(s.Size(), model.Size());
    }
}

TEST(VirtualMemoryStream, UnusableSwapFolderFallsBackToTheTemporaryFolder) {
    TArcVirtualMemoryStream s;
    // If the folder cannot be used, the swap file is created in QDir::tempPath() instead.
    s.SwapFileDirectory = "/no/such/folder";
    s.SetMaxMemToUse(0);
    const QByteArray data = pattern(9000);
    s.WriteBuffer(data.constData(), data.size());
    EXPECT_TRUE(s.SwapFileName().startsWith(QDir::tempPath() + "/VMS"));
}

TEST(VirtualMemoryStream, KilledWhileSpilledLeavesNoSwapFile) {
    QTemporaryDir dir;
    // The lambda calls reached only once a swap file is open. After that, the folder must have no
    // entries at all, hidden ones included.
    EXPECT_TRUE(tandex::testing::KilledWhere([&](const std::function<void()>& reached) {
        TArcVirtualMemoryStream s;
        s.SwapFileDirectory = dir.path();
        s.SetMaxMemToUse(4096);
        const QByteArray data = pattern(4 << 20);
        s.WriteBuffer(data.constData(), data.size());
        if (s.SwapFileHandle() >= 0) reached();
    }));
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A tmpfs of 24 MiB over a folder for as long as it lives (root only).
struct SmallVolume {
    // Mounting is tried only as root. Otherwise Mounted stays false and the volume tests skip.
    explicit SmallVolume(const QByteArray& at) : At(at) {
        Mounted = ::geteuid() == 0 &&
                  ::mount("tmpfs", At.constData(), "tmpfs", 0, "size=24m,mode=0700") == 0;
    }
    ~SmallVolume() {
        // MNT_DETACH unmounts even if something still has the volume busy.
        if (Mounted) ::umount2(At.constData(), MNT_DETACH);
    }
    QByteArray At;
    bool Mounted = false;
};

TEST(VirtualMemoryStream, ANearlyFullVolumeStillTakesASpillAboveItsReserve) {
    // 22 of 24 MiB in use leaves 2 MiB, more than the volume's 5 %: half a
    // MiB spills. A fixed reserve of 1 GiB refused it, as it did on large
    // disks with gigabytes free.
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    const SmallVolume volume(mountPoint);
    if (!volume.Mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    QFile filler(dir.filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // 22 of the 24 MiB are taken, so only about 2 MiB is left for the spill.
    ASSERT_EQ(filler.write(pattern(22 << 20)), 22 << 20);
    filler.close();
    TArcVirtualMemoryStream s;
    s.SwapFileDirectory = dir.path();
    s.SetMaxMemToUse(4096);
    const QByteArray data = pattern(512 << 10);
    s.WriteBuffer(data.constData(), data.size());
    ASSERT_GE(s.SwapFileHandle(), 0);
    QByteArray back(data.size(), '\0');
    s.SetPosition(0);
    ASSERT_EQ(s.Read(back.data(), back.size()), back.size());
    EXPECT_EQ(back, data);
}

TEST(VirtualMemoryStream, SpillStopsWithDiskFullBeforeTheReserveOfItsVolume) {
    // A volume of 24 MiB keeps its 5 % (1.2 MiB) free: about 22 MiB may
    // spill there, then the stream refuses with 112.
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    const SmallVolume volume(mountPoint);
    if (!volume.Mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    TArcVirtualMemoryStream s;
    s.SwapFileDirectory = dir.path();
    s.SetMaxMemToUse(4096);
    const QByteArray chunk = pattern(1 << 20);
    int64_t written = 0;
    int32_t code = 0;
    try {
        // 64 MiB is more than the volume holds, so the loop can end only through the exception.
        for (int i = 0; i < 64; ++i) {
            s.WriteBuffer(chunk.constData(), chunk.size());
            written += chunk.size();
        }
    } catch (const StreamIoError& e) {
        code = e.ErrorCode();
        EXPECT_EQ(e.Message(), "There is not enough space on the volume");
    }
    EXPECT_EQ(code, 112);
    // The stream refuses when the reserve is reached, so it stops somewhere between 20 and 23 MiB.
    EXPECT_GE(written, int64_t(20) << 20);
    EXPECT_LE(written, int64_t(23) << 20);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(mountPoint.constData(), &vfs), 0);
    // The reserve survives: with f_bavail times 20 at least f_blocks, no less than 5 % of the
    // blocks are still free.
    EXPECT_GE(int64_t(vfs.f_bavail) * 20, int64_t(vfs.f_blocks));
}

TEST(BitBucketStream, KeepsOnlyTheLastStretch) {
    // For 4096 and 8192 the buffer is the request plus 1024 bytes, but a request of 1000 gives
    // 33792.
    TArcBitBucketStream s(4096);
    EXPECT_EQ(s.BufSize(), 5120);
    const QByteArray data = pattern(100000, 5);
    s.WriteBuffer(data.constData(), 60000);
    // 100000 bytes pass through a 5120-byte ring, so only the last 5120 (from 94880 on) can still
    // be read.
    s.WriteBuffer(data.constData() + 60000, 40000);  // wraps the ring
    EXPECT_EQ(s.Size(), 100000);
    EXPECT_EQ(s.Position(), 100000);
    EXPECT_EQ(s.Seek(95000, soBeginning), 95000);
    QByteArray back(4000, Qt::Uninitialized);
    s.ReadBuffer(back.data(), back.size());
    EXPECT_TRUE(back == data.mid(95000, 4000));
    EXPECT_EQ(s.Position(), 99000);
    // 90000 lies before the kept stretch, and 100001 lies past the end.
    EXPECT_THROW(s.Seek(90000, soBeginning), EArcBBSSeekOutsideBuffer);
    EXPECT_THROW(s.Seek(100001, soBeginning), EArcBBSSeekOutsideBuffer);
    EXPECT_THROW(s.Seek(0, 7), EArcBBSInvalidOrigin);
    EXPECT_EQ(s.Seek(-100, soEnd), 99900);
    // Even an empty write moves the position to the end.
    EXPECT_EQ(s.Write("", 0), 0);  // back at the end, as every write
    EXPECT_EQ(s.Position(), 100000);
    EXPECT_EQ(s.Seek(0, soEnd), 100000);
    try {
        s.Seek(-10, soEnd);
        char buf[11];
        // Only 10 bytes lie after 99990, so asking for 11 throws instead of returning a short
        // count.
        s.Read(buf, 11);
        FAIL() << "read past the written bytes";
    } catch (const EArcBBSReadTooManyBytes& e) {
        EXPECT_EQ(e.Message(), "BBS: request to read too many bytes [11]");
    }
    std::vector<char> big(6000);
    // A request larger than the 5120-byte ring is rejected too.
    EXPECT_THROW(s.Read(big.data(), 6000), EArcBBSReadTooManyBytes);
}

TEST(BitBucketStream, SizesAndEarlySeeks) {
    EXPECT_EQ(TArcBitBucketStream(1000).BufSize(), 33792);
    EXPECT_EQ(TArcBitBucketStream(8192).BufSize(), 9216);
    TArcBitBucketStream s(8192);
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Seek(1, soBeginning), 1);
    char two[2];
    s.ReadBuffer(two, 2);
    EXPECT_EQ(QByteArray(two, 2), "bc");
    // Position -1 is outside the buffer even though only 6 bytes have been written.
    EXPECT_THROW(s.Seek(-1, soBeginning), EArcBBSSeekOutsideBuffer);
    // One write larger than the ring keeps its last part.
    const QByteArray data = pattern(30000, 11);
    // A single 30000-byte write is larger than the 9216-byte ring, so only its tail is kept.
    s.WriteBuffer(data.constData(), data.size());
    s.Seek(-9000, soEnd);
    QByteArray back(9000, Qt::Uninitialized);
    s.ReadBuffer(back.data(), back.size());
    EXPECT_TRUE(back == data.right(9000));
}
