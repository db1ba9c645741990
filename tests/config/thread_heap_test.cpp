#include "config/thread_heap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/config/child_run.h"

namespace {

using tandex::config::PrepareRecordHeap;
using tandex::config::SetRecordHeapStretch;

constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
constexpr std::uintptr_t kArenaHeap = std::uintptr_t(64) << 20;

// The mappings advised for large pages, from the process's own map.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> advisedRanges() {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::uintptr_t from = 0, to = 0;
    while (std::getline(smaps, line)) {
        unsigned long long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &a, &b) == 2 && line.find(':') > line.find(' ')) {
            from = std::uintptr_t(a);
            to = std::uintptr_t(b);
        } else if (line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) {
            ranges.emplace_back(from, to);
        }
    }
    return ranges;
}

bool advised(std::uintptr_t at, const std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& ranges) {
    for (const auto& [from, to] : ranges)
        if (at >= from && at < to) return true;
    return false;
}

// Child results: how the records' room turned out.
enum Outcome { kAllAdvised = 0, kGap = 1, kNotFresh = 2 };

}  // namespace

// A recording thread's records reach tens of megabytes on a large tree.
// Its room is advised for large pages before they are written; every
// large page of the first 24 MiB must be, or each one left out costs a
// fault for every small page written there.
TEST(ThreadHeap, ARecordingThreadsFirstRecordsLieInLargePageRoom) {
    if (std::FILE* thp = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r"))
        std::fclose(thp);
    else
        GTEST_SKIP() << "no large pages on this system";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no arenas";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator has no arenas";
#endif
#endif
    const int outcome = tandex::testing::RunInChild([] {
        // The thresholds the program's start sets before any run.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        SetRecordHeapStretch(std::size_t(128) << 20);
        int result = kAllAdvised;
        std::thread recorder([&result] {
            PrepareRecordHeap();
            constexpr std::size_t kRecords = std::size_t(24) << 20;
            void* records = std::malloc(kRecords);
            const auto at = reinterpret_cast<std::uintptr_t>(records);
            // Only a thread's own new arena starts where its first records do.
            if (!records || at % kArenaHeap > kLargePage) {
                result = kNotFresh;
                std::free(records);
                return;
            }
            const auto ranges = advisedRanges();
            const std::uintptr_t from = (at + kLargePage - 1) & ~(kLargePage - 1);
            for (std::uintptr_t page = from; page + kLargePage <= at + kRecords; page += kLargePage)
                if (!advised(page, ranges)) result = kGap;
            std::free(records);
        });
        recorder.join();
        return result;
    });
    if (outcome == kNotFresh) GTEST_SKIP() << "the thread took over an arena of an earlier one";
    EXPECT_EQ(outcome, kAllAdvised);
}

// A window program's start keeps Qt's painting off threads the system may
// refuse when the limit on the user's tasks, less every task the system
// has (which bounds the user's), leaves fewer than it starts; an unknown
// count leaves any finite limit tight, and no limit is never tight.
TEST(ThreadHeap, TaskLimitIsTightWhenTheSystemsTasksMayLeaveTooFew) {
    using tandex::config::TaskLimitTight;
    struct Case {
        unsigned long long limit;
        long long tasksNow, wanted;
        bool tight;
    };
    const Case cases[] = {
        {(unsigned long long)RLIM_INFINITY, -1, 24, false},
        {(unsigned long long)RLIM_INFINITY, 1'000'000, 24, false},
        {96'000, 300, 24, false},
        {324, 300, 24, false},
        {323, 300, 24, true},
        {100, 300, 24, true},
        {4, 1, 24, true},
        {96'000, -1, 24, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskLimitTight(c.limit, c.tasksNow, c.wanted), c.tight)
            << c.limit << " " << c.tasksNow << " " << c.wanted;
    // The process's own limit, set in a child: a process has one answer,
    // its first.
    const int code = tandex::testing::RunInChild([] {
        struct rlimit limit;
        if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return 2;
        limit.rlim_cur = 6;
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return 2;
        return TaskLimitTight() ? 1 : 0;
    });
    EXPECT_EQ(code, 1);
}
