// The module's sum: the processor's CRC instruction and the tables must give
// the same sum for every length and alignment, or a module summed by the
// build on one machine would be refused on another.

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/module_check.h"

using tandex::app::ModuleCrcUpdate;
using tandex::app::ModuleCrcUpdateByTables;
using tandex::app::ReadModuleSum;
using tandex::app::TModuleMachine;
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

namespace {

// A library's loaded bytes as a linker lays them out, made by hand: the
// header, one program header that loads the first kLoaded bytes, some
// code, and a section table of one entry behind them. Every field is
// written in the byte order given.
constexpr std::size_t kLoaded = 256;

std::vector<unsigned char> libraryImage(unsigned char byteOrder, std::uint16_t machine) {
    std::vector<unsigned char> image(kLoaded + sizeof(Elf64_Shdr));
    const auto put = [&](std::size_t offset, std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t at = byteOrder == ELFDATA2MSB ? offset + size - 1 - i : offset + i;
            image[at] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    std::memcpy(image.data(), ELFMAG, SELFMAG);
    image[EI_CLASS] = ELFCLASS64;
    image[EI_DATA] = byteOrder;
    image[EI_VERSION] = EV_CURRENT;
    put(offsetof(Elf64_Ehdr, e_type), ET_DYN, 2);
    put(offsetof(Elf64_Ehdr, e_machine), machine, 2);
    put(offsetof(Elf64_Ehdr, e_version), EV_CURRENT, 4);
    put(offsetof(Elf64_Ehdr, e_phoff), sizeof(Elf64_Ehdr), 8);
    put(offsetof(Elf64_Ehdr, e_shoff), kLoaded, 8);
    put(offsetof(Elf64_Ehdr, e_ehsize), sizeof(Elf64_Ehdr), 2);
    put(offsetof(Elf64_Ehdr, e_phentsize), sizeof(Elf64_Phdr), 2);
    put(offsetof(Elf64_Ehdr, e_phnum), 1, 2);
    put(offsetof(Elf64_Ehdr, e_shentsize), sizeof(Elf64_Shdr), 2);
    put(offsetof(Elf64_Ehdr, e_shnum), 1, 2);
    const std::size_t segment = sizeof(Elf64_Ehdr);
    put(segment + offsetof(Elf64_Phdr, p_type), PT_LOAD, 4);
    put(segment + offsetof(Elf64_Phdr, p_offset), 0, 8);
    put(segment + offsetof(Elf64_Phdr, p_filesz), kLoaded, 8);
    put(segment + offsetof(Elf64_Phdr, p_memsz), kLoaded, 8);
    for (std::size_t i = segment + sizeof(Elf64_Phdr); i < kLoaded; ++i) image[i] = static_cast<unsigned char>(i * 7);
    return image;
}

// The sum the build records of the image: its loaded bytes with the
// fields that place the section table as zero.
std::uint32_t loadedSum(std::vector<unsigned char> image) {
    std::memset(image.data() + offsetof(Elf64_Ehdr, e_shoff), 0, sizeof(Elf64_Off));
    std::memset(image.data() + offsetof(Elf64_Ehdr, e_shnum), 0, 2 * sizeof(Elf64_Half));
    return ~ModuleCrcUpdateByTables(0xFFFFFFFFu, image.data(), kLoaded);
}

class ModuleImage : public ::testing::Test {
protected:
    void SetUp() override {
        char made[] = "/tmp/module-image-XXXXXX";
        ASSERT_NE(::mkdtemp(made), nullptr);
        folder_ = made;
    }
    void TearDown() override {
        ::unlink(path().c_str());
        ::rmdir(folder_.c_str());
    }
    std::string path() const { return folder_ + "/tandex-network.so"; }
    void write(const std::vector<unsigned char>& image, std::size_t length) const {
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(length));
        ASSERT_TRUE(out.good());
    }

private:
    std::string folder_;
};

}  // namespace

// A big-endian machine's library (s390x) is read in its own byte order: a
// program of that machine sums its module as the build did, strip or not,
// and refuses one of another machine or byte order, as every machine does.
TEST_F(ModuleImage, EachMachineReadsLibrariesInItsOwnByteOrder) {
    const struct {
        unsigned char byteOrder;
        std::uint16_t machine;
    } machines[] = {{ELFDATA2MSB, EM_S390}, {ELFDATA2MSB, EM_PPC64}, {ELFDATA2LSB, EM_X86_64}, {ELFDATA2LSB, EM_AARCH64}};
    for (const auto& built : machines) {
        SCOPED_TRACE("machine " + std::to_string(built.machine) + ", byte order " + std::to_string(built.byteOrder));
        const std::vector<unsigned char> image = libraryImage(built.byteOrder, built.machine);
        write(image, image.size());
        const TModuleRead whole = ReadModuleSum(path(), TModuleMachine{built.machine, built.byteOrder});
        EXPECT_EQ(whole.Fault, "");
        EXPECT_EQ(whole.Sum.LoadBytes, kLoaded);
        EXPECT_EQ(whole.Sum.Crc, loadedSum(image));

        // Stripped of its section table, it sums the same.
        std::vector<unsigned char> stripped = image;
        std::memset(stripped.data() + offsetof(Elf64_Ehdr, e_shoff), 0, sizeof(Elf64_Off));
        std::memset(stripped.data() + offsetof(Elf64_Ehdr, e_shnum), 0, sizeof(Elf64_Half));
        write(stripped, kLoaded);
        const TModuleRead strippedRead = ReadModuleSum(path(), TModuleMachine{built.machine, built.byteOrder});
        EXPECT_EQ(strippedRead.Fault, "");
        EXPECT_EQ(strippedRead.Sum, whole.Sum);

        // Its loaded bytes cut short are found so by its program header.
        write(stripped, kLoaded - 1);
        EXPECT_EQ(ReadModuleSum(path(), TModuleMachine{built.machine, built.byteOrder}).Fault,
                  "the file is cut short");

        write(image, image.size());
        for (const auto& other : machines) {
            if (other.machine == built.machine && other.byteOrder == built.byteOrder) continue;
            EXPECT_EQ(ReadModuleSum(path(), TModuleMachine{other.machine, other.byteOrder}).Fault,
                      "not a library of this program")
                << "read as machine " << other.machine;
        }
        const unsigned char otherOrder = built.byteOrder == ELFDATA2MSB ? ELFDATA2LSB : ELFDATA2MSB;
        EXPECT_EQ(ReadModuleSum(path(), TModuleMachine{built.machine, otherOrder}).Fault,
                  "not a library of this program");
    }
}
