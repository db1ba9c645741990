// The module's sum: the processor's CRC instruction and the tables must give
// the same sum for every length and alignment, or a module summed by the
// build on one machine would be refused on another.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/module_check.h"

using tandex::app::ModuleCrcUpdate;
using tandex::app::ModuleCrcUpdateByTables;
using tandex::app::ReadModuleSum;
using tandex::app::TModuleRead;

namespace {

std::uint32_t wholeSum(std::uint32_t (*update)(std::uint32_t, const void*, std::size_t), const void* data,
                       std::size_t length) {
    return ~update(0xFFFFFFFFu, data, length);
}

}  // namespace

TEST(ModuleCrc, GivesTheCastagnoliCheckValueBothWays) {
    // The check value of the CRC-32C catalogue entry.
    const char digits[] = "123456789";
    EXPECT_EQ(wholeSum(ModuleCrcUpdate, digits, 9), 0xE3069283u);
    EXPECT_EQ(wholeSum(ModuleCrcUpdateByTables, digits, 9), 0xE3069283u);
    EXPECT_EQ(wholeSum(ModuleCrcUpdate, digits, 0), 0u);
}

TEST(ModuleCrc, InstructionAndTablesAgreeOnEveryLengthAndAlignment) {
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(70000);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    for (const std::size_t length : {1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 4099u, 65536u, 69000u})
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const unsigned char* at = bytes.data() + offset;
            EXPECT_EQ(wholeSum(ModuleCrcUpdate, at, length), wholeSum(ModuleCrcUpdateByTables, at, length))
                << "length " << length << ", offset " << offset;
        }
}

TEST(ModuleCrc, SumsInPiecesAsInOne) {
    // The module is read in blocks: a sum carried across any cut is the
    // sum of the whole.
    std::mt19937 random(11);
    std::vector<unsigned char> bytes(5000);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    const std::uint32_t whole = wholeSum(ModuleCrcUpdateByTables, bytes.data(), bytes.size());
    for (const std::size_t cut : {0u, 1u, 5u, 8u, 13u, 4096u, 4999u, 5000u}) {
        std::uint32_t crc = ModuleCrcUpdate(0xFFFFFFFFu, bytes.data(), cut);
        crc = ModuleCrcUpdate(crc, bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(~crc, whole) << "cut at " << cut;
    }
}

// What stands where a module belongs and is no regular file is refused as
// no library, at once: a FIFO there must not hold a start, or every remote
// run, in its open until some writer comes.
TEST(ModuleRead, WhatIsNoRegularFileIsRefusedAtOnce) {
    char made[] = "/tmp/module-read-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string folder(made);
    const std::string fifo = folder + "/tandex-network.so";
    const std::string sub = folder + "/tandex-window.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    for (const std::string& path : {fifo, sub, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        auto read = std::async(std::launch::async, [&path] { return ReadModuleSum(path); });
        // A guard against a wait for ever, not a bound on the time: should
        // the read wait for a writer, one comes, and the case fails.
        if (read.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
            ADD_FAILURE() << "the read waits for a writer";
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            read.wait();
            if (writer >= 0) ::close(writer);
        }
        const TModuleRead result = read.get();
        EXPECT_TRUE(result.Opened);
        EXPECT_EQ(result.Fault, "not a library of this program");
    }
    ::unlink(fifo.c_str());
    ::rmdir(sub.c_str());
    ::rmdir(folder.c_str());
}
