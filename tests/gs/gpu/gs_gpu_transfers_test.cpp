// Uploads, local copies and palette loads of the graphics-card renderer: on
// the host device, whose dispatches run the programs' twins, against the CPU
// renderer's steps; on the recording device, what is dispatched and what the
// page bookkeeping is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_clut.h"
#include "gs/gs_transfer.h"
#include "support/gpu_twin_runs.h"
#include "support/transfer_registers.h"
#include "support/recording_gpu_device.h"

#include <fmt/format.h>

namespace {

using namespace testing_support;

// The renderer on the host device and a CPU GS memory, equal to start with.
struct Card : TwinCard {
  Card() : TwinCard(81) {}
  // Sends the same registers and words to the renderer and to the CPU step, so equal() compares
  // two results of one transfer.
  void upload(u64 buf, u64 pos, u64 reg, const std::vector<u64>& words) {
    gpu->upload(buf, pos, reg, words);
    uploadImage(*cpu, {BitBltBuf{buf}, TrxPos{pos}, TrxReg{reg}}, words);
  }
};

// A fixed seed gives the same words on every run, so a failing case can be repeated.
std::vector<u64> randomWords(size_t n, u32 seed) {
  std::mt19937_64 rng(seed);
  std::vector<u64> words(n);
  for (u64& w : words) w = rng();
  return words;
}

TEST(GsGpuTransfers, UploadsEqualTheCpuStep) {
  Card card;
  const struct {
    u32 psm, dbw, dsax, dsay, rrw, rrh;
    // For example, PSMT4 over 100 x 40 is 4,000 pixels, 16 to a word, so 250 words; the case gives
    // 125, which is half the rectangle.
    size_t words;  // fewer than the rectangle holds: only those pixels
  } cases[] = {
      {kPsmCt32, 4, 10, 20, 64, 32, 1024},  {kPsmCt24, 1, 0, 0, 3, 1, 2},      {kPsmCt24, 5, 33, 7, 50, 9, 300},
      {kPsmCt16s, 3, 100, 3, 70, 20, 200},  {kPsmT8, 4, 5, 64, 128, 20, 320}, {kPsmT4, 4, 0, 0, 100, 40, 125},
      {kPsmT4hh, 2, 2040, 3, 20, 4, 5},     {kPsmZ16, 2, 1, 2040, 30, 20, 60}, {kPsmT8h, 2, 9, 9, 17, 3, 7},
  };
  u32 seed = 0;
  for (const auto& c : cases) {
    ++seed;
    // Each case writes at base 640 + seed x 96, for example 736 for the first and 1,504 for the
    // ninth. The seed also picks the random data.
    card.upload(bitbltbuf(0, 0, 0, 640 + seed * 96, c.dbw, c.psm), trxpos(0, 0, c.dsax, c.dsay), trxreg(c.rrw, c.rrh),
                randomWords(c.words, seed));
    EXPECT_TRUE(card.equal()) << "psm " << c.psm << " case " << seed;
  }
}

// The destination starts one row below the source in the same buffer, so most of the rows overlap.
// The CPU copyImage on the same registers decides what the result must be.
TEST(GsGpuTransfers, LocalCopyOverlappingByOneRowCopiesTheOldRows) {
  Card card;
  const u64 buf = bitbltbuf(960, 2, kPsmCt32, 960, 2, kPsmCt32);
  const u64 pos = trxpos(4, 10, 4, 11);
  const u64 reg = trxreg(100, 30);
  card.gpu->localCopy(buf, pos, reg);
  copyImage(*card.cpu, {BitBltBuf{buf}, TrxPos{pos}, TrxReg{reg}});
  EXPECT_TRUE(card.equal());
  // Into another format and place.
  const u64 other = bitbltbuf(960, 2, kPsmCt32, 4000, 3, kPsmCt16);
  card.gpu->localCopy(other, trxpos(0, 0, 9, 9), trxreg(60, 40));
  copyImage(*card.cpu, {BitBltBuf{other}, TrxPos{trxpos(0, 0, 9, 9)}, TrxReg{trxreg(60, 40)}});
  EXPECT_TRUE(card.equal());
}

TEST(GsGpuTransfers, PaletteSlotEqualsTheCpuTable) {
  Card card;
  // CBW 2, COU 3 and COV 17 at bits 0, 6 and 12, the same values the ClutLoad below carries.
  const u64 texclut = 2 | u64{3} << 6 | u64{17} << 12;
  const u64 texa = 0x40 | u64{1} << 15 | u64{0x90} << 32;
  ClutTable previous{}, expected{};
  const struct {
    u32 cpsm;
    bool csm2, t8;
    u32 csa;
  } cases[] = {{kPsmCt32, false, true, 0}, {kPsmCt16, false, false, 2}, {kPsmCt16s, true, true, 0}, {kPsmCt16, true, false, 31}};
  u32 slot = 0;
  for (const auto& c : cases) {
    ClutLoad load;
    load.psm = c.cpsm;
    load.cbp = 5000;
    load.cbw = 2;
    load.cou = 3;
    load.cov = 17;
    load.csm2 = c.csm2;
    load.full = c.t8;
    load.csa = c.csa;
    load.texa = Texa{texa};
    // fillClut starts from the previous table, and expected becomes previous for the next case.
    // The cases run as one sequence of loads, not as independent ones.
    fillClut(*card.cpu, load, previous, expected);
    // loadClut returns the slot it filled, and that slot is passed back as the current one for the
    // next load. The check reads 256 entries starting at slot x 256.
    slot = card.gpu->loadClut(slot, 5000, c.cpsm, c.csm2, c.csa, c.t8, texclut, texa);
    const std::span<u32> cluts = card.device->as<u32>(card.gpu->impl().cluts.buffer);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cluts.begin() + slot * 256)) << "slot " << slot;
    previous = expected;
  }
}

// What the renderer tells its page bookkeeping, as text; a count of the
// writes stands for every block's version.
struct LoggedPageBook final : GsGpuPageBook {
  std::vector<std::string>& log;
  u64 writes = 0;

  explicit LoggedPageBook(std::vector<std::string>& to) : log(to) {}
  // Formats an area as base, buffer width, format, then "x,y" and "wxh". The expected strings in
  // the tests below follow this layout.
  static std::string text(const GsGpuArea& a) {
    return fmt::format("{} {} {} {},{} {}x{}", a.bp, a.bw, a.psm, a.x, a.y, a.w, a.h);
  }
  void uploadStarts(const GsGpuArea& area, const GsGpuArea& wholeRows) override {
    log.push_back("upload " + text(area) + " whole " + text(wholeRows));
  }
  void uploaded(const GsGpuArea& area) override {
    log.push_back("uploaded " + text(area));
    ++writes;
  }
  void copyStarts(const GsGpuArea& source, const GsGpuArea& destination) override {
    log.push_back("copy " + text(source) + " to " + text(destination));
  }
  void copied(const GsGpuArea& destination) override {
    log.push_back("copied " + text(destination));
    ++writes;
  }
  void reads(const GsGpuArea& area) override { log.push_back("reads " + text(area)); }
  // The same write count is returned for any area, so every upload or copy anywhere changes the
  // sum.
  u64 versionSum(const GsGpuArea&) const override { return writes; }
};

// The recording device: the calls, and what the page bookkeeping was told.
struct Recorded {
  DeviceLog log;
  std::vector<std::string> pages;
  std::unique_ptr<GsGpu> gpu;

  // The page book is replaced after init, and the call log is cleared, so each test sees only the
  // calls and page messages of its own transfers.
  Recorded() {
    gpu = std::make_unique<GsGpu>(std::make_unique<RecordingGpuDevice>(log));
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, 1, error)) << error;
    gpu->impl().pageBook = std::make_unique<LoggedPageBook>(pages);
    log.calls.clear();
  }
  GsGpu::Impl& impl() { return gpu->impl(); }
  size_t dispatches() const { return log.count("dispatch"); }
};

// A zero width, a zero height and an empty word list must each leave no device call, no page
// message and no upload record.
TEST(GsGpuTransfers, EmptyTransfersDoNothing) {
  Recorded r;
  const std::vector<u64> words(16, 1);
  r.gpu->upload(bitbltbuf(0, 0, 0, 0, 1, kPsmCt32), 0, trxreg(0, 4), words);
  r.gpu->upload(bitbltbuf(0, 0, 0, 0, 1, kPsmCt32), 0, trxreg(4, 0), words);
  r.gpu->upload(bitbltbuf(0, 0, 0, 0, 1, kPsmCt32), 0, trxreg(4, 4), {});
  r.gpu->localCopy(bitbltbuf(0, 1, 0, 64, 1, 0), 0, trxreg(0, 5));
  EXPECT_TRUE(r.log.calls.empty()) << r.log.calls.front();
  EXPECT_TRUE(r.pages.empty());
  EXPECT_EQ(r.impl().uploadRecords.find(0), nullptr);
}

TEST(GsGpuTransfers, DispatchLayoutPastOneRowOfGroups) {
  Recorded r;
  // 64 x 1,025 pixels: 1,025 groups, a row of 1,024 and one more.
  r.gpu->localCopy(bitbltbuf(0, 1, kPsmCt32, 8192, 1, kPsmCt32), 0, trxreg(64, 1025));
  EXPECT_EQ(r.log.count("dispatch 1024 2 1"), 2u) << "gather and scatter";
  r.log.calls.clear();
  r.gpu->upload(bitbltbuf(0, 0, 0, 0, 1, kPsmCt32), 0, trxreg(64, 4), std::vector<u64>(128, 7));
  EXPECT_EQ(r.log.count("dispatch 4 1 1"), 1u);
}

TEST(GsGpuTransfers, AFailedAppendChangesNothing) {
  Recorded r;
  // The upload ring's first buffer cannot be made.
  r.log.failAt = r.log.calls.size();
  r.gpu->upload(bitbltbuf(0, 0, 0, 1024, 1, kPsmCt32), 0, trxreg(64, 32), std::vector<u64>(1024, 3));
  EXPECT_EQ(r.dispatches(), 0u);
  EXPECT_TRUE(r.pages.empty()) << r.pages.front();
  EXPECT_EQ(r.impl().uploadRecords.find(1024), nullptr);
  // The next one goes through.
  r.gpu->upload(bitbltbuf(0, 0, 0, 1024, 1, kPsmCt32), 0, trxreg(64, 32), std::vector<u64>(1024, 3));
  EXPECT_EQ(r.dispatches(), 1u);
  EXPECT_EQ(r.pages, (std::vector<std::string>{"upload 1024 1 0 0,0 64x32 whole 1024 1 0 0,0 64x32",
                                               "uploaded 1024 1 0 0,0 64x32"}));
  EXPECT_NE(r.impl().uploadRecords.find(1024), nullptr);
}

TEST(GsGpuTransfers, APartialUploadWritesOnlyItsFullRowsWhole) {
  Recorded r;
  // 128 x 64 pixels asked for, data for 40 rows and a half.
  r.gpu->upload(bitbltbuf(0, 0, 0, 0, 2, kPsmCt32), trxpos(0, 0, 5, 7), trxreg(128, 64),
                std::vector<u64>(128 * 40 / 2 + 32, 5));
  ASSERT_FALSE(r.pages.empty());
  EXPECT_EQ(r.pages[0], "upload 0 2 0 5,7 128x64 whole 0 2 0 5,7 128x40");
  // Less than one row: no row is written whole.
  r.pages.clear();
  // 60 words are fewer than one row's 64, so the whole-rows height is 0.
  r.gpu->upload(bitbltbuf(0, 0, 0, 0, 2, kPsmCt32), 0, trxreg(128, 64), std::vector<u64>(60, 5));
  EXPECT_EQ(r.pages[0], "upload 0 2 0 0,0 128x64 whole 0 2 0 0,0 128x0");
}

TEST(GsGpuTransfers, CopiesAndPalettesTellWhatTheyReadAndWrite) {
  Recorded r;
  r.gpu->localCopy(bitbltbuf(64, 1, kPsmCt16, 128, 2, kPsmCt32), trxpos(1, 2, 3, 4), trxreg(10, 20));
  r.gpu->loadClut(0, 300, kPsmCt32, false, 0, true, 0, 0);
  r.gpu->loadClut(0, 310, kPsmCt16, true, 0, false, 2 | u64{3} << 6 | u64{17} << 12, 0);
  // The first palette is a full CSM1 load and reads a 16 x 16 block. The CSM2 load reads one
  // 256-pixel row at x 48 (COU 3 x 16), y 17 (COV) and width 2, from TEXCLUT.
  EXPECT_EQ(r.pages, (std::vector<std::string>{"copy 64 1 2 1,2 10x20 to 128 2 0 3,4 10x20", "copied 128 2 0 3,4 10x20",
                                               "reads 300 1 0 0,0 16x16", "reads 310 2 2 48,17 256x1"}));
}

TEST(GsGpuTransfers, SameDataUploadedAgainKeepsItsPaletteSlot) {
  Recorded r;
  // 128 words at two 32-bit colours each make the 256 entries of a 16 x 16 palette.
  const std::vector<u64> palette = randomWords(128, 9);  // 256 PSMCT32 colours
  const u64 buf = bitbltbuf(0, 0, 0, 3000, 1, kPsmCt32);
  r.gpu->upload(buf, 0, trxreg(16, 16), palette);
  const u32 first = r.gpu->loadClut(0, 3000, kPsmCt32, false, 0, true, 0, 0);
  r.gpu->upload(buf, 0, trxreg(16, 16), palette);
  r.log.calls.clear();
  // The identical words were uploaded again at the same place in between. The load must still keep
  // its slot and dispatch nothing.
  EXPECT_EQ(r.gpu->loadClut(first, 3000, kPsmCt32, false, 0, true, 0, 0), first);
  EXPECT_EQ(r.dispatches(), 0u) << "nothing loaded";
  // A write between makes the data new.
  r.gpu->localCopy(bitbltbuf(0, 1, kPsmCt32, 9000, 1, kPsmCt32), 0, trxreg(8, 8));
  r.log.calls.clear();
  const u32 second = r.gpu->loadClut(first, 3000, kPsmCt32, false, 0, true, 0, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(r.log.count("dispatch 1 1 1"), 1u) << "the palette loaded";
  // Other data at the same base is another palette too.
  r.gpu->upload(buf, 0, trxreg(16, 16), randomWords(128, 10));
  EXPECT_NE(r.gpu->loadClut(second, 3000, kPsmCt32, false, 0, true, 0, 0), second);
}

}  // namespace
