// The file and disc libraries' calls on a disc image, against xorriso's
// report of where each file lies and the image's own bytes at those sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "iop/sif.h"
#include "support/disc_reference.h"
#include "support/iop_kernel_machine.h"
#include "support/process.h"

namespace {

using testing_support::fixture;
using testing_support::imageSectors;
using testing_support::xorrisoFiles;

// IOP addresses for the name string, the read buffer and the 32-byte search record.
constexpr u32 kName = 0x30000, kBuffer = 0x40000, kRecord = 0x38000;

// Opens storage.iso as the machine's disc; a failed open shows xorriso-independent error text and
// leaves the later calls without a disc.
struct DiscBench : testing_support::IopKernelMachine {
  std::filesystem::path image = fixture("storage.iso");
  DiscBench() {
    std::string error;
    EXPECT_TRUE(m.disc.open(image, error)) << error;
  }
  // Copies the text with its terminating zero to kName, so each call overwrites the name before
  // it.
  u32 name(const std::string& text) {
    u8* at = k.hostBlock(kName, static_cast<u32>(text.size() + 1));
    std::memcpy(at, text.c_str(), text.size() + 1);
    return kName;
  }
  // ioman function 4 opens (mode 1), 6 reads and 8 seeks; results are cast to signed because
  // errors come back as negatives.
  s32 open(const std::string& path) { return static_cast<s32>(call("ioman", 4, {name(path), 1})); }
  s32 read(s32 fd, u32 buffer, u32 count) { return static_cast<s32>(call("ioman", 6, {u32(fd), buffer, count})); }
  s32 seek(s32 fd, s32 offset, u32 origin) { return static_cast<s32>(call("ioman", 8, {u32(fd), u32(offset), origin})); }
  std::vector<u8> iopBytes(u32 address, u32 size) {
    const u8* at = k.hostBlock(address, size);
    return std::vector<u8>(at, at + size);
  }
  // The file's bytes from `offset`, as dd reads them from the image.
  std::vector<u8> fileBytes(const std::string& path, u32 offset, u32 size) {
    const auto file = xorrisoFiles(image).at(path);
    // The sector count is rounded up to cover the range: offset 2000 with size 100 reads (2000 +
    // 100 + 2047) / 2048 = 2 sectors from the file's lba, then takes bytes 2000 to 2099.
    const std::vector<u8> sectors = imageSectors(image, file.lba + offset / 2048, (offset % 2048 + size + 2047) / 2048);
    return std::vector<u8>(sectors.begin() + offset % 2048, sectors.begin() + offset % 2048 + size);
  }
  const std::string& lastLog() { return m.link->logLines.back(); }
};

TEST(Ioman, OpenGivesNewDescriptorsWithPositionsOfTheirOwn) {
  DiscBench b;
  // Descriptors count from 0.
  EXPECT_EQ(b.open("cdrom0:\\DATA\\ODD.BIN;1"), 0);
  EXPECT_EQ(b.lastLog(), "iop: open \"cdrom0:\\DATA\\ODD.BIN;1\"");
  EXPECT_EQ(b.open("cdrom0:\\DATA\\ODD.BIN;1"), 1);
  EXPECT_EQ(b.read(0, kBuffer, 100), 100);
  EXPECT_EQ(b.read(1, kBuffer + 0x1000, 100), 100);
  EXPECT_EQ(b.iopBytes(kBuffer + 0x1000, 100), b.fileBytes("/DATA/ODD.BIN", 0, 100)) << "each from its own start";
  // ioman function 5 closes descriptor 0 and answers 0.
  EXPECT_EQ(b.call("ioman", 5, {0}), 0u);
  EXPECT_EQ(b.read(0, kBuffer, 100), 100) << "closing changes nothing";
  EXPECT_EQ(b.iopBytes(kBuffer, 100), b.fileBytes("/DATA/ODD.BIN", 200, 100));
  // A name that is not on the disc gives -2 and a "(not found)" log line.
  EXPECT_EQ(b.open("cdrom0:\\DATA\\NONE.BIN;1"), -2);
  EXPECT_EQ(b.lastLog(), "iop: open \"cdrom0:\\DATA\\NONE.BIN;1\" (not found)");
  // A name with no device prefix, with forward slashes and with no version also opens; it gets 2
  // even though 0 was closed.
  EXPECT_EQ(b.open("DATA/FOUR.BIN"), 2) << "descriptors are never reused";
}

TEST(Ioman, ReadsAcrossSectorsToTheEnd) {
  DiscBench b;
  const s32 fd = b.open("cdrom0:\\DATA\\ODD.BIN;1");
  // Origin 0 counts from the file's start, and the result is the new position.
  EXPECT_EQ(b.seek(fd, 2000, 0), 2000);
  EXPECT_EQ(b.read(fd, kBuffer, 100), 100);
  EXPECT_EQ(b.iopBytes(kBuffer, 100), b.fileBytes("/DATA/ODD.BIN", 2000, 100)) << "two sectors";
  // The count is unsigned, so 0xFFFFFFFF is cut at the 5,000-byte end: 5000 − 2100 = 2900 bytes.
  EXPECT_EQ(b.read(fd, kBuffer, 0xFFFFFFFF), 5000 - 2100) << "count unsigned, cut at the end";
  EXPECT_EQ(b.iopBytes(kBuffer, 2900), b.fileBytes("/DATA/ODD.BIN", 2100, 2900));
  EXPECT_EQ(b.read(fd, kBuffer, 16), 0) << "at the end";
}

TEST(Ioman, BadDescriptorsAndBuffersOutsideMemory) {
  DiscBench b;
  const s32 fd = b.open("DATA/ODD.BIN");
  // Descriptor 1 was never opened in this test, and -1 is out of range; both give -9.
  EXPECT_EQ(b.read(1, kBuffer, 16), -9);
  EXPECT_EQ(b.read(-1, kBuffer, 16), -9);
  EXPECT_EQ(b.seek(5, 0, 0), -9);
  EXPECT_EQ(b.seek(fd, 100, 0), 100);
  // 0x1FFFF0 + 0x20 runs past the 2 MiB of IOP RAM, and the other two start outside it; each gives
  // -5 without moving the position.
  for (const u32 buffer : {0x1FFFF0u, 0x00800000u, 0x1F8003F0u}) {
    EXPECT_EQ(b.read(fd, buffer, 0x20), -5) << std::hex << buffer;
    EXPECT_EQ(b.seek(fd, 0, 1), 100) << "the position is kept";
  }
  // 0x1FFFF0 + 0x10 ends exactly at 0x200000, so it is accepted.
  EXPECT_EQ(b.read(fd, 0x1FFFF0, 0x10), 0x10) << "the last 16 bytes of RAM";
}

TEST(Ioman, SeekOrigins) {
  DiscBench b;
  const s32 fd = b.open("DATA/ODD.BIN");
  struct Case {
    s32 offset;
    u32 origin;
    s32 expected;
  };
  // Origin 0 is the start, 1 the current position and 2 the end, and any other origin acts as 2.
  // The cases run in order on one descriptor and results are clamped to 0 to 5000: 4984 + 10 =
  // 4994, 4994 + 100 is cut to 5000, and 5000 − 6000 is raised to 0.
  const Case cases[] = {{-16, 2, 4984}, {10, 1, 4994}, {100, 1, 5000}, {-6000, 1, 0},
                        {300, 0, 300},  {-1, 0, 0},    {0x7FFFFFFF, 2, 5000}, {-16, 7, 4984}};
  for (const Case& c : cases) EXPECT_EQ(b.seek(fd, c.offset, c.origin), c.expected) << c.offset << " " << c.origin;
}

TEST(Cdvdman, SearchFillsTheRecordAsXorrisoReportsTheFile) {
  struct Case {
    const char* name;
    const char* path;
    const char* stored;
  };
  // The record keeps 15 name bytes: "NAME14CHAR.BIN;1" has 16, so its final "1" is lost, while
  // "ODD.BIN;1" fits whole.
  const Case cases[] = {{"\\DATA\\ODD.BIN;1", "/DATA/ODD.BIN", "ODD.BIN;1"},
                        {"\\DATA\\NAME14CHAR.BIN;1", "/DATA/NAME14CHAR.BIN", "NAME14CHAR.BIN;"},
                        {"cdrom0:\\DATA\\NESTED\\LONGFILENAME.BIN;1", "/DATA/NESTED/LONGFILENAME.BIN", "LONGFILENAME.BI"}};
  for (const Case& c : cases) {
    DiscBench b;
    // 0xEE in the record makes any byte the search leaves unwritten show up against the expected
    // zeros.
    std::memset(b.k.hostBlock(kRecord, 32), 0xEE, 32);
    // cdvdman function 10 takes the record address and the name, and answers 1 when it finds the
    // file.
    EXPECT_EQ(b.call("cdvdman", 10, {kRecord, b.name(c.name)}), 1u) << c.name;
    EXPECT_EQ(b.lastLog(), text::format("iop: cdSearchFile \"{}\"", c.name));
    const auto file = xorrisoFiles(b.image).at(c.path);
    std::vector<u8> expected(32, 0);
    std::memcpy(&expected[0], &file.lba, 4);
    std::memcpy(&expected[4], &file.size, 4);
    std::memcpy(&expected[8], c.stored, std::strlen(c.stored));
    EXPECT_EQ(b.iopBytes(kRecord, 32), expected) << c.name;
  }
  DiscBench b;
  EXPECT_EQ(b.call("cdvdman", 10, {kRecord, b.name("\\NONE.BIN;1")}), 0u);
  EXPECT_EQ(b.lastLog(), "iop: cdSearchFile \"\\NONE.BIN;1\" (not found)");
}

TEST(Cdvdman, ReadSectorsIntoIopMemory) {
  DiscBench b;
  const auto odd = xorrisoFiles(b.image).at("/DATA/ODD.BIN");
  // cdvdman function 6 takes lsn, sector count, IOP buffer and mode, and answers 1 on success.
  EXPECT_EQ(b.call("cdvdman", 6, {odd.lba + 1, 2, kBuffer, 0}), 1u);
  EXPECT_EQ(b.iopBytes(kBuffer, 4096), imageSectors(b.image, odd.lba + 1, 2));
  // 0x1FFC00 + 2048 ends 0x400 bytes past the end of RAM at 0x200000.
  EXPECT_EQ(b.call("cdvdman", 6, {odd.lba, 1, 0x1FFC00, 0}), 0u) << "past the end of RAM";
  EXPECT_EQ(b.call("cdvdman", 6, {0x7FFFFFF0, 1, kBuffer, 0}), 0u) << "past the end of the image";
  // 0x200000 sectors are 4 GiB: in 32 bits the length would wrap to 0.
  std::memset(b.k.hostBlock(0, 0x200000), 0x5A, 0x200000);
  // 0x200000 sectors are 2^32 bytes, and 0x200001 is larger still; both are refused with 0.
  EXPECT_EQ(b.call("cdvdman", 6, {0, 0x200000, kBuffer, 0}), 0u);
  EXPECT_EQ(b.call("cdvdman", 6, {0, 0x200001, kBuffer, 0}), 0u);
  const std::vector<u8> ram = b.iopBytes(0, 0x200000);
  EXPECT_EQ(std::count(ram.begin(), ram.end(), u8{0x5A}), 0x200000) << "nothing written";
}

TEST(Cdvdman, FixedAnswers) {
  DiscBench b;
  // Each pair is a cdvdman function number called with no arguments and the fixed answer it must
  // give.
  const std::pair<s32, u32> answers[] = {{4, 1}, {8, 0}, {11, 0}, {12, 20}, {13, 2}, {75, 1}};
  for (const auto& [number, value] : answers) EXPECT_EQ(b.call("cdvdman", number, {}), value) << number;
}

}  // namespace
