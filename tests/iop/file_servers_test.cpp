// The file, module-load and IOP-heap servers against an image made by
// xorriso: bytes checked against the image's own sectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.h"
#include "iop/fileio_server.h"
#include "support/disc_reference.h"
#include "support/sif_bench.h"

namespace {

using testing_support::fixture;
using testing_support::SifBench;

// The EE destination and the server ids the benches bind to.
constexpr uint32_t kDest = 0x00400000;
constexpr uint32_t kFileio = 0x80000001, kIopHeap = 0x80000003, kLoadfile = 0x80000006;
// The id a completion packet carries in its word 2.
constexpr uint32_t kCompletion = 0x80000011;

struct FileBench : SifBench {
  FileBench() : SifBench(fixture("storage.iso").string()) { init(); }

  // Arguments: words at their offsets, then `name` at `nameAt`.
  static std::vector<uint8_t> args(const std::vector<uint32_t>& words, const std::string& name = "",
                                   uint32_t nameAt = 0) {
    // Adds the name at nameAt with a terminating zero, growing the bytes only when needed: four
    // words (16 bytes) with a 23-character name at 20 give 44 bytes.
    std::vector<uint8_t> bytes = testing_support::wordBytes(words);
    if (!name.empty()) {
      bytes.resize(std::max<size_t>(bytes.size(), nameAt + name.size() + 1), 0);
      std::copy(name.begin(), name.end(), bytes.begin() + nameAt);
    }
    return bytes;
  }
  // A fileio request: its completion packet comes first, then the end packet;
  // the result is the record's word 4.
  int32_t fio(uint32_t handle, uint32_t function, const std::vector<uint8_t>& data) {
    // The completion record is filled with 0xEEEEEEEE first, so every word the server writes can
    // be seen.
    writeEeWords(kFileioCompletionAddress, std::vector<uint32_t>(8, 0xEEEEEEEE));
    call(handle, function, data, 4);
    EXPECT_EQ(readEeWords(kAnswer, 1)[0], 1u) << "the buffer answer is 1";
    EXPECT_EQ(take()[2], kCompletion);
    EXPECT_EQ(take()[8], 0x8000000Au);
    // The record's word 4 is the result, read as signed so that error codes come out negative.
    return static_cast<int32_t>(readEeWords(kFileioCompletionAddress, 8)[4]);
  }
  // Words at their offsets into a server's buffer, answered at kAnswer.
  std::vector<uint32_t> answer(uint32_t handle, uint32_t function, const std::vector<uint8_t>& data, uint32_t words) {
    // Sends the request with room for `words` answer words and takes one reply packet before
    // reading the answer at kAnswer.
    call(handle, function, data, 4 * words);
    take();
    return readEeWords(kAnswer, words);
  }
};

int32_t openFile(FileBench& b, uint32_t h, const std::string& name, uint32_t mode = 1) {
  // fileio function 0 opens: the mode goes in word 3 and the name at byte 20.
  return b.fio(h, 0, FileBench::args({0, 0, 0, mode}, name, 20));
}

TEST(FileioServer, OpensOnlyDiscNamesForReading) {
  FileBench b;
  const uint32_t h = b.bound(kFileio);
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t result;
  };
  // The cases share one server, so the first successful open gets descriptor 0 and the next gets
  // 1; a lowercase name without the 0 or a version still opens.
  const Case cases[] = {
      {"cdrom0:\\DATA\\FOUR.BIN;1", 2, -30},  // writing, also for a file that exists
      {"host0:DATA\\FOUR.BIN", 1, -2},         // another device
      {"CDROM0:\\DATA\\FOUR.BIN;1", 1, -2},    // the prefix is case-sensitive
      {"cdrom0:\\DATA\\MISSING.BIN;1", 1, -2},
      {"cdrom0:\\DATA\\FOUR.BIN;1", 1, 0},
      {"cdrom:\\data\\odd.bin", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openFile(b, h, c.name, c.mode), c.result) << c.name;
    EXPECT_EQ(b.log().back(), text::format("fioOpen \"{}\" -> {}", c.name, c.result));
  }
  // Close (function 1) takes the descriptor in word 3: closing 0 succeeds, closing it again and
  // closing 7 give -9.
  EXPECT_EQ(b.fio(h, 1, FileBench::args({0, 0, 0, 0})), 0) << "close 0";
  EXPECT_EQ(b.fio(h, 1, FileBench::args({0, 0, 0, 0})), -9) << "not open";
  EXPECT_EQ(b.fio(h, 1, FileBench::args({0, 0, 0, 7})), -9);
  // The descriptor 0 freed above is handed out again.
  EXPECT_EQ(openFile(b, h, "cdrom0:\\IRX\\MODSD.IRX;1"), 0) << "the lowest free descriptor";
  // Write (function 3) is refused with -30, and function 5 answers 0.
  EXPECT_EQ(b.fio(h, 3, FileBench::args({0, 0, 0, 0})), -30) << "write";
  EXPECT_EQ(b.fio(h, 5, FileBench::args({0, 0, 0, 0})), 0);
}

TEST(FileioServer, ReadsAcrossSectorsToTheEnd) {
  FileBench b;
  const auto four = testing_support::xorrisoFiles(fixture("storage.iso")).at("/DATA/FOUR.BIN");
  const std::vector<uint8_t> image = testing_support::imageSectors(fixture("storage.iso"), four.lba, 2);
  const uint32_t h = b.bound(kFileio);
  const int32_t fd = openFile(b, h, "cdrom0:\\DATA\\FOUR.BIN;1");
  // Seek (function 4) takes descriptor, offset and origin in words 3 to 5 and answers the new
  // position.
  EXPECT_EQ(b.fio(h, 4, FileBench::args({0, 0, 0, uint32_t(fd), 2000, 0})), 2000);
  // Read (function 2) takes descriptor, destination and count; 3000 bytes asked for at 2000 of a
  // 4096-byte file give the last 2096.
  EXPECT_EQ(b.fio(h, 2, FileBench::args({0, 0, 0, uint32_t(fd), kDest, 3000})), 2096);
  EXPECT_EQ(b.readEe(kDest, 2096), std::vector<uint8_t>(image.begin() + 2000, image.end()));
  EXPECT_EQ(b.fio(h, 2, FileBench::args({0, 0, 0, uint32_t(fd), kDest, 3000})), 0) << "at the end";
  EXPECT_EQ(b.fio(h, 4, FileBench::args({0, 0, 0, uint32_t(fd), 0, 0})), 0);
  // 0x0BF00000 is not EE memory, so the read gives -22; descriptor 9 is not open and gives -9.
  EXPECT_EQ(b.fio(h, 2, FileBench::args({0, 0, 0, uint32_t(fd), 0x0BF00000, 16})), -22) << "destination not memory";
  EXPECT_EQ(b.fio(h, 2, FileBench::args({0, 0, 0, 9, kDest, 16})), -9);
}

TEST(FileioServer, Seeks) {
  FileBench b;
  const uint32_t h = b.bound(kFileio);
  const uint32_t fd = static_cast<uint32_t>(openFile(b, h, "cdrom0:\\DATA\\ODD.BIN;1"));  // 5,000 bytes
  struct Case {
    int32_t offset;
    uint32_t origin;
    int32_t result;
    uint32_t positionAfter;
  };
  // The cases run in order on one descriptor, and origin 1 counts from the position the case
  // before left.
  const Case cases[] = {
      {100, 0, 100, 100},
      {50, 1, 150, 150},
      {-10, 2, 4990, 4990},
      {-5000, 1, -22, 4990},  // before the start: the position stays
      {10, 2, 5010, 5010},    // past the end is allowed
      {0x7FFFFFFF, 0, 0x7FFFFFFF, 0x7FFFFFFF},
      {1, 1, -22, 0x7FFFFFFF},  // above 0x7FFFFFFF it would read as an error
      {0, 7, 5000, 5000},       // any other origin is the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b.fio(h, 4, FileBench::args({0, 0, 0, fd, uint32_t(c.offset), c.origin})), c.result) << c.offset;
    // Reads the server's descriptor table directly to check the stored position, including after a
    // refused seek.
    EXPECT_EQ(static_cast<FileioServer&>(*b.sif.servers.at(kFileio)).files[fd].position, c.positionAfter);
  }
}

TEST(FileioServer, TheCompletionRecordArrivesWithItsPacket) {
  FileBench b;
  const uint32_t h = b.bound(kFileio);
  b.writeEeWords(kFileioCompletionAddress, std::vector<uint32_t>(8, 0xEEEEEEEE));
  // Input words 0, 1 and 2 come back in record words 0, 2 and 3, with 9 held to 4.
  b.call(h, 0, FileBench::args({0x0A, 0x0B, 9, 1}, "cdrom0:\\DATA\\FOUR.BIN;1", 20), 4);
  // The record is written only when the completion packet is taken, not during the call.
  EXPECT_EQ(b.readEeWords(kFileioCompletionAddress, 1)[0], 0xEEEEEEEEu) << "not before the packet";
  const std::vector<uint32_t> packet = b.take();
  // The completion packet's first words: 16, 0, the completion id and 0.
  EXPECT_EQ(std::vector<uint32_t>(packet.begin(), packet.begin() + 4), (std::vector<uint32_t>{16, 0, kCompletion, 0}));
  EXPECT_EQ(b.readEeWords(kFileioCompletionAddress, 8), (std::vector<uint32_t>{0x0A, 0, 0x0B, 4, 0, 0, 0, 0}))
      << "word 3 is at most 4";
  EXPECT_EQ(b.take()[8], 0x8000000Au) << "the end packet follows";
}

TEST(FileioServer, VersionAndUnknownFunctions) {
  FileBench b;
  const uint32_t h = b.bound(kFileio);
  // Function 255 answers the 8-byte version and sends no completion packet; word 2 of its one
  // packet is 0x80000008.
  b.call(h, 255, {}, 8);
  EXPECT_EQ(b.take()[2], 0x80000008u) << "no completion packet";
  EXPECT_EQ(b.readEe(SifBench::kAnswer, 8), (std::vector<uint8_t>{'3', '0', '0', '0', 0, 0, 0, 0}));
  // Unknown functions stop the run with the function number and the argument size in the stop
  // detail.
  b.call(h, 9, FileBench::args({1, 2}), 4);
  EXPECT_EQ(b.cpu.stopDetail, "fileio function 9 (8 bytes)");
}

TEST(LoadfileServer, MadeUpIdsAndTheSoundModules) {
  FileBench b;
  const uint32_t h = b.bound(kLoadfile);
  // Loading is function 0 with two zero words, the path at byte 8 and a two-word answer of id and
  // 0.
  auto load = [&](const std::string& path) { return b.answer(h, 0, FileBench::args({0, 0}, path, 8), 2); };
  // Ids are invented, counting on from 32 with each module loaded.
  EXPECT_EQ(load("rom0:SIO2MAN"), (std::vector<uint32_t>{32, 0}));
  EXPECT_EQ(b.log().back(), "loadModule \"rom0:SIO2MAN\" -> id 32");
  EXPECT_EQ(load("cdrom0:\\IRX\\PADMAN.IRX;1"), (std::vector<uint32_t>{33, 0})) << "a plain disc file";
  // A missing disc file gives -402 and a log line instead of an id.
  EXPECT_EQ(load("cdrom0:\\IRX\\NOWHERE.IRX;1"), (std::vector<uint32_t>{uint32_t(-402), 0}));
  EXPECT_EQ(b.log().back(), "loadModule \"cdrom0:\\IRX\\NOWHERE.IRX;1\": not on the disc");
  // Function 255 answers the same four version characters "3000" as fileio does, here as one word.
  EXPECT_EQ(b.answer(h, 255, {}, 1)[0], 0x30303033u);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
  // The sound modules go to the IOP's loader, which refuses this disc's one.
  EXPECT_EQ(load("cdrom0:\\IRX\\MODSD.IRX;1"), (std::vector<uint32_t>{uint32_t(-402), 0}));
  EXPECT_EQ(b.cpu.stopDetail, "loading cdrom0:\\IRX\\MODSD.IRX;1 on the IOP: not an IRX module");
  // A fresh bench, because the MODSD load above already stopped the run.
  FileBench u;
  u.answer(u.bound(kLoadfile), 3, {}, 1);
  EXPECT_EQ(u.cpu.stopDetail, "loadfile function 3");
}

TEST(IopHeapServer, AllocatesAndLoadsFiles) {
  FileBench b;
  const auto four = testing_support::xorrisoFiles(fixture("storage.iso")).at("/DATA/FOUR.BIN");
  const uint32_t h = b.bound(kIopHeap);
  const uint32_t top = b.sif.allocTop;
  // Function 1 allocates from allocTop and answers the address.
  EXPECT_EQ(b.answer(h, 1, FileBench::args({100}), 1)[0], top);
  EXPECT_EQ(b.log().back(), text::format("iopAlloc 100 -> 0x{:06X}", top));
  EXPECT_EQ(b.answer(h, 2, FileBench::args({top}), 1)[0], 0u);
  // Freeing top gives nothing back, and the 100 bytes took 128, so the next block starts at top +
  // 128.
  EXPECT_EQ(b.answer(h, 1, FileBench::args({64}), 1)[0], top + 128) << "free gives nothing back";

  // Function 3 loads the named file to the address in word 0, with the name at byte 4, and answers
  // 0; the check compares whole sectors.
  EXPECT_EQ(b.answer(h, 3, FileBench::args({0x50000}, "cdrom0:\\DATA\\FOUR.BIN;1", 4), 1)[0], 0u);
  const std::vector<uint8_t> image = testing_support::imageSectors(fixture("storage.iso"), four.lba, 2);
  EXPECT_EQ(std::vector<uint8_t>(b.sif.iopPtr(0x50000, 4096), b.sif.iopPtr(0x50000, 4096) + 4096), image);
  EXPECT_EQ(b.log().back(), "iopLoadHeap \"cdrom0:\\DATA\\FOUR.BIN;1\" -> 0x050000");
  // 0x1FF800 + 4096 runs past 0x200000, so the load answers -1.
  EXPECT_EQ(b.answer(h, 3, FileBench::args({0x1FF800}, "cdrom0:\\DATA\\FOUR.BIN;1", 4), 1)[0], uint32_t(-1))
      << "past IOP RAM";
  EXPECT_EQ(b.log().back(), "iopLoadHeap \"cdrom0:\\DATA\\FOUR.BIN;1\" failed");
  EXPECT_EQ(b.answer(h, 3, FileBench::args({0x50000}, "cdrom0:\\NONE;1", 4), 1)[0], uint32_t(-1));
  // Function 4 is unknown and stops the run.
  b.answer(h, 4, {}, 1);
  EXPECT_EQ(b.cpu.stopDetail, "iopheap function 4");
}

}  // namespace
