// The disc server against an image made by xorriso: sectors and searches
// checked against xorriso's report and the image's own bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/disc_reference.h"
#include "support/sif_bench.h"

namespace {

using testing_support::fixture;
using testing_support::SifBench;

// EE address that reads land at, streams write to and the search test uses as its 32-byte record.
constexpr uint32_t kDest = 0x00400000;
constexpr uint32_t kStatusArea = 0x00410000;
constexpr uint64_t kSecond = 294'912'000;

// Each bench loads storage.iso into a fresh SifBench and runs init() before any call, so every
// test starts from the same state.
struct CdvdBench : SifBench {
  CdvdBench() : SifBench(fixture("storage.iso").string()) { init(); }
  // Binds the server id, sends the argument words to `function` and returns the first `words`
  // words of the answer.
  std::vector<uint32_t> cd(uint32_t id, uint32_t function, const std::vector<uint32_t>& args, uint32_t words = 4) {
    return callWords(bound(id), function, args, words);
  }
  // Reads xorriso's listing of the image on each call and returns the entry for `path`; at()
  // throws if xorriso does not list that path.
  testing_support::DiscFileReference file(const std::string& path) {
    return testing_support::xorrisoFiles(fixture("storage.iso")).at(path);
  }
};

TEST(CdvdServer, FixedAnswersAndUnknownCommands) {
  CdvdBench b;
  // Function 77 on this server answers four fixed words and takes no arguments.
  EXPECT_EQ(b.cd(0x80000592, 77, {}), (std::vector<uint32_t>{1, 0x200, 0x200, 0}));
  EXPECT_EQ(b.cd(0x8000059A, 3, {}, 1)[0], 2u);
  EXPECT_EQ(b.cd(0x8000059C, 9, {}, 1)[0], 2u);
  struct Case {
    uint32_t function, answer;
  };
  // The 0xAAAA argument is ignored: each of these functions answers its fixed value, e.g. function
  // 3 answers 20 and function 4 answers 0.
  for (const Case& c : {Case{3, 20}, Case{4, 0}, Case{12, 10}, Case{22, 1}, Case{34, 1}}) {
    EXPECT_EQ(b.cd(0x80000593, c.function, {0xAAAA}, 1)[0], c.answer) << c.function;
  }
  EXPECT_EQ(b.cd(0x80000595, 14, {0xAAAA}, 1)[0], 2u);
  // The answer word still holds the 0xAAAA argument, so functions 5 to 8 write no answer.
  for (uint32_t f = 5; f <= 8; ++f) EXPECT_EQ(b.cd(0x80000595, f, {0xAAAA}, 1)[0], 0xAAAAu) << "nothing written";
  // None of the calls above stopped the CPU; the fatal cases follow on benches of their own.
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << b.cpu.stopDetail;

  struct Fatal {
    uint32_t id, function;
    std::vector<uint32_t> args;
    const char* text;
  };
  const Fatal fatals[] = {
      {0x80000593, 7, {}, "cdvd S-command 0x7"},
      {0x80000595, 2, {}, "cdvd N-command 2"},
      {0x80000595, 9, {3, 4, 0, 10}, "cdvd stream command 10 (lsn 3, 4 sectors)"},
      {0x80000595, 1, {0, 1, kDest, 0x00010000}, "sceCdRead with data pattern 1"},
  };
  // Each fatal call gets a new bench, so every stop detail checked comes from that one call.
  for (const Fatal& f : fatals) {
    CdvdBench c;
    c.cd(f.id, f.function, f.args, 1);
    EXPECT_EQ(c.cpu.stopDetail, f.text);
  }
}

TEST(CdvdServer, ReadsSectorsIntoEeMemory) {
  CdvdBench b;
  const auto four = b.file("/DATA/FOUR.BIN");
  // Nonzero status words, so the zeros read back can only come from the read.
  b.writeEeWords(kStatusArea, {1, 2, 3, 4});
  // The arguments are lsn, sector count, EE destination, 0 and the status address; 0x00010000 in
  // the fourth word stops the run as data pattern 1, as the fatal cases show.
  b.cd(0x80000595, 1, {four.lba, 2, kDest, 0, kStatusArea}, 1);
  // Two sectors of 2048 bytes are 4096 bytes, compared with the image's own bytes at the file's
  // lsn.
  EXPECT_EQ(b.readEe(kDest, 4096), testing_support::imageSectors(fixture("storage.iso"), four.lba, 2));
  EXPECT_EQ(b.readEeWords(kStatusArea, 4), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(b.log()[b.log().size() - 1], text::format("cdRead lsn {} x2 -> 0x{:08X}", four.lba, kDest));

  // 0x200000 sectors are 4 GiB: refused whole, nothing written.
  CdvdBench r;
  r.writeEeWords(kDest, {0x5A5A5A5A});
  // 0x200000 × 2048 is 2^32 bytes, which does not fit in 32 bits; the sentinel word at kDest must
  // survive.
  r.cd(0x80000595, 1, {0, 0x200000, kDest, 0, kStatusArea}, 1);
  EXPECT_EQ(r.cpu.stopDetail, text::format("sceCdRead lsn 0 x2097152 to 0x{:08X} failed", kDest));
  EXPECT_EQ(r.readEeWords(kDest, 1)[0], 0x5A5A5A5Au);
  // Sectors past the image's end.
  CdvdBench e;
  // lsn 100000 lies past the end of this image, so the read fails and stops the run.
  e.cd(0x80000595, 1, {100000, 1, kDest, 0, kStatusArea}, 1);
  EXPECT_EQ(e.cpu.stopDetail, text::format("sceCdRead lsn 100000 x1 to 0x{:08X} failed", kDest));
}

TEST(CdvdServer, Streams) {
  CdvdBench b;
  const auto odd = b.file("/DATA/ODD.BIN");
  const uint32_t handle = b.bound(0x80000595);
  // Stream calls are function 9 with lsn, count, destination and the stream command in word 3; the
  // first answer word is the result.
  auto st = [&](uint32_t command, uint32_t lsn, uint32_t count) {
    return b.callWords(handle, 9, {lsn, count, kDest, command}, 1)[0];
  };
  b.writeEeWords(kDest, {0x5A5A5A5A});
  // Command 2 reads before any cdStInit answers 0 and leaves the sentinel at kDest.
  EXPECT_EQ(st(2, odd.lba, 1), 0u) << "no stream started";
  EXPECT_EQ(b.readEeWords(kDest, 1)[0], 0x5A5A5A5Au);
  EXPECT_EQ(st(6, 0, 0), 0u);
  // For cdStInit (command 5) the lsn word is the buffer size in sectors and the count word is the
  // number of banks.
  EXPECT_EQ(st(5, 64, 4), 1u);
  EXPECT_EQ(b.log().back(), "cdStInit buffer 64 sectors, 4 banks");
  EXPECT_EQ(st(1, odd.lba, 0), 1u);
  EXPECT_EQ(b.log().back(), text::format("cdStStart lsn {}", odd.lba));
  // Command 6 answers 0 before cdStInit and 64 after it, the init's buffer size.
  EXPECT_EQ(st(6, 0, 0), 64u);
  EXPECT_EQ(st(2, 0, 2), 2u);
  // The two-sector read took the file's sectors 0 and 1, so this single sector is sector 2 and
  // overwrites kDest; the image's bytes from 4096 on are that sector.
  EXPECT_EQ(st(2, 0, 1), 1u) << "the stream goes on where it was";
  const std::vector<uint8_t> image = testing_support::imageSectors(fixture("storage.iso"), odd.lba, 3);
  EXPECT_EQ(b.readEe(kDest, 2048), std::vector<uint8_t>(image.begin() + 4096, image.end()));
  // 0x200000 sectors are refused with 0 even while the stream is running.
  EXPECT_EQ(st(2, 0, 0x200000), 0u) << "4 GiB never fits EE memory";
  EXPECT_EQ(st(4, odd.lba, 0), 1u);
  EXPECT_EQ(b.log().back(), text::format("cdStSeek lsn {}", odd.lba));
  EXPECT_EQ(st(7, 0, 0), 1u);
  EXPECT_EQ(st(8, 0, 0), 1u);
  EXPECT_EQ(st(3, 0, 0), 1u);
  // After command 3 the stream is stopped, so command 2 reads nothing again.
  EXPECT_EQ(st(2, 0, 1), 0u) << "stopped";
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << b.cpu.stopDetail;
}

TEST(CdvdServer, TheMechanismBlock) {
  CdvdBench b;
  // All 2064 bytes are set to 0xEE first, so the check shows that function 4 rewrites every one of
  // them.
  b.writeEe(kDest, std::vector<uint8_t>(2064, 0xEE));
  EXPECT_EQ(b.cd(0x80000595, 4, {kDest}, 2), (std::vector<uint32_t>{1, 1}));
  std::vector<uint8_t> want(2064, 0);
  // Only these six bytes are nonzero in the block; all others must come back as 0.
  for (const auto& [at, value] : {std::pair{0, 0x04}, {1, 0x02}, {2, 0xF2}, {4, 0x86}, {5, 0x72}, {17, 0x03}}) {
    want[at] = static_cast<uint8_t>(value);
  }
  EXPECT_EQ(b.readEe(kDest, 2064), want);
}

TEST(CdvdServer, SearchesFilesByName) {
  CdvdBench b;
  const auto nested = b.file("/DATA/NESTED/LONGFILENAME.BIN");
  const uint32_t handle = b.bound(0x80000597);
  auto search = [&](const std::string& name) {
    // The 296-byte argument block holds the name from byte 36 and the EE record address at byte
    // 292.
    std::vector<uint8_t> args(296, 0);
    std::copy(name.begin(), name.end(), args.begin() + 36);
    const uint32_t record = kDest;
    std::memcpy(&args[292], &record, 4);
    // The record is filled with 0xEE before each search, so a miss shows up as untouched bytes.
    b.writeEe(kDest, std::vector<uint8_t>(32, 0xEE));
    b.call(handle, 1, args, 4);
    // take() collects the reply packet before the answer word at kAnswer is read.
    b.take();
    return b.readEeWords(SifBench::kAnswer, 1)[0];
  };
  EXPECT_EQ(search("cdrom0:\\DATA\\NESTED\\LONGFILENAME.BIN;1"), 1u);
  std::vector<uint8_t> want(32, 0);
  // The record holds the lba in bytes 0 to 3, the size in bytes 4 to 7 and at most 15 bytes of the
  // name from byte 8, with zeros after it.
  std::memcpy(&want[0], &nested.lba, 4);
  std::memcpy(&want[4], &nested.size, 4);
  const std::string leaf = "LONGFILENAME.BI";  // 15 of its 16 characters
  std::copy(leaf.begin(), leaf.end(), want.begin() + 8);
  EXPECT_EQ(b.readEe(kDest, 32), want);
  EXPECT_EQ(b.log().back(), text::format("cdSearchFile \"cdrom0:\\DATA\\NESTED\\LONGFILENAME.BIN;1\" -> lsn {} size {}",
                                         nested.lba, nested.size));
  EXPECT_EQ(search("\\DATA\\MISSING.BIN;1"), 0u);
  EXPECT_EQ(b.readEe(kDest, 32), std::vector<uint8_t>(32, 0xEE)) << "a miss writes no record";
  EXPECT_EQ(b.log().back(), "cdSearchFile \"\\DATA\\MISSING.BIN;1\" -> not found");
}

TEST(CdvdServer, TheClockFollowsEmulatedTime) {
  // TZ is set to UTC so that the server and the date command read the same wall-clock time.
  setenv("TZ", "UTC", 1);
  tzset();
  CdvdBench b;
  const int64_t base = 1'700'000'000;
  b.sif.rtcBase = base;
  const uint32_t handle = b.bound(0x80000593);
  for (const uint64_t seconds : {uint64_t{0}, uint64_t{1}, uint64_t{100'000}}) {
    // One cycle short of the next second: for seconds = 1 the counter is 2 × kSecond − 1, and the
    // clock must still read base + 1.
    b.mem.timers.cycles = seconds * kSecond + kSecond - 1;  // whole seconds only
    const std::vector<uint32_t> answer = b.callWords(handle, 1, {}, 4);
    // date prints seconds, minutes, hours, day, month and year as two digits each; each pair read
    // as hex is its BCD byte, e.g. "45" becomes 0x45.
    const std::string digits = testing_support::commandOutput(
        text::format("TZ=UTC date -u -d @{} +%S%M%H%d%m%y", base + static_cast<int64_t>(seconds))).substr(0, 12);
    ASSERT_EQ(digits.size(), 12u);
    auto bcd = [&](int i) { return static_cast<uint32_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16)); };
    EXPECT_EQ(answer[0], 1u);
    // Word 1 holds seconds, minutes and hours in bytes 1 to 3, and word 2 holds day, month and
    // year in the same bytes; byte 0 of each is 0.
    EXPECT_EQ(answer[1], bcd(0) << 8 | bcd(1) << 16 | bcd(2) << 24) << seconds;
    EXPECT_EQ(answer[2], bcd(3) << 8 | bcd(4) << 16 | bcd(5) << 24) << seconds;
    EXPECT_EQ(answer[3], 0u);
  }
}

}  // namespace
