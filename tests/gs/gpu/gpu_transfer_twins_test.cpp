// The renderer's upload, local-copy, palette and picture programs, run as
// their host twins over one layer, against the CPU renderer's own steps for
// the same registers: GsTransfer's upload and copy, GsClut's table and the
// display read-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gs/gpu/gs_gpu_uploads.h"
#include "gs/gs_clut.h"
#include "gs/gs_display.h"
#include "gs/gs_memory.h"
#include "gs/gs_transfer.h"
#include "support/gpu_cases.h"
#include "support/gpu_twin_runs.h"
#include "support/transfer_registers.h"

namespace {

using namespace testing_support;

// Words per palette slot in the palette buffer, which holds 4096 slots.
constexpr u32 kSlotWords = 256;

TransferRegisters registers(u64 buf, u64 pos, u64 reg) { return {BitBltBuf{buf}, TrxPos{pos}, TrxReg{reg}}; }

// The CPU's memory and the twin's, equal to start with.
struct Memories {
  // Bound as layer 1's only memory in the constructor, so the twin programs read and write `twin`.
  // The destructor unbinds it before `twin` is freed.
  std::unique_ptr<GsMemory> cpu = std::make_unique<GsMemory>();
  std::vector<u32> twin;

  explicit Memories(u32 seed) {
    std::mt19937 rng(seed);
    std::generate_n(cpu->words(), kGsMemoryWords, std::ref(rng));
    twin.assign(cpu->words(), cpu->words() + kGsMemoryWords);
    shader::bindGsMemory(twin.data(), 1);
  }
  ~Memories() { shader::bindGsMemory(nullptr, 0); }
  bool equal() const { return std::memcmp(twin.data(), cpu->words(), kGsMemoryBytes) == 0; }
};

// The upload buffer as the renderer appends it: the words, then one zero word.
std::vector<u32> uploadBuffer(const std::vector<u64>& words) {
  // The two trailing zero u32s make up the one 64-bit zero word.
  std::vector<u32> data(words.size() * 2 + 2, 0);
  std::memcpy(data.data(), words.data(), words.size() * 8);
  return data;
}

void uploadBoth(Memories& m, u64 buf, u64 pos, u64 reg, const std::vector<u64>& words) {
  const TransferRegisters regs = registers(buf, pos, reg);
  uploadImage(*m.cpu, regs, words);
  // The pixel count comes from the number of words, the bits per pixel and the rectangle, so a
  // short upload writes only the pixels its data covers.
  const u64 count = uploadPixelCount(words.size(), static_cast<u32>(bitsPerPixel(regs.bitbltbuf.dpsm())),
                                     regs.trxreg.rrw(), regs.trxreg.rrh());
  runUploadTwin(uploadBlock(buf, pos, reg, static_cast<u32>(count), 0), uploadBuffer(words));
}

TEST(GpuTransferTwins, UploadEqualsTheCpuStepInEveryFormat) {
  std::mt19937 rng(31);
  // below(n) gives a value in [0, n).
  auto below = [&](u32 n) { return static_cast<u32>(rng() % n); };
  Memories m(30);
  for (u32 psm : kAllPsms) {
    for (int round = 0; round < 6; ++round) {
      const u32 rrw = 1 + below(90), rrh = 1 + below(40);
      // Only the destination fields are set: base below 16384, width below 12, and the format
      // under test.
      const u64 buf = bitbltbuf(0, 0, 0, below(16384), below(12), psm);
      // Near the edge of the GS space now and then, so that rows wrap.
      const u64 pos = trxpos(0, 0, round == 1 ? 2040 : below(2048), round == 2 ? 2030 : below(2048));
      const TransferRegisters regs = registers(buf, pos, trxreg(rrw, rrh));
      u64 words = uploadWords(regs);
      // In rounds 3 to 5 the data covers 1 to `words` words, so most of these uploads stop partway
      // through the rectangle.
      if (round >= 3) words = 1 + below(static_cast<u32>(words));  // fewer bits than the rectangle
      std::vector<u64> data(words);
      for (u64& w : data) w = u64{rng()} << 32 | rng();
      uploadBoth(m, buf, pos, trxreg(rrw, rrh), data);
      EXPECT_TRUE(m.equal()) << "psm " << psm << " round " << round;
    }
  }
}

TEST(GpuTransferTwins, Upload24BitPixelsStraddleWords) {
  Memories m(32);
  const std::vector<u64> data = {0x1122334455667788ull, 0x99AABBCCDDEEFF77ull};
  const u64 buf = bitbltbuf(0, 0, 0, 64, 1, kPsmCt24);
  uploadBoth(m, buf, trxpos(0, 0, 0, 0), trxreg(3, 1), data);
  EXPECT_TRUE(m.equal());
  // Bits 0-23, 24-47 and 48-71: the third pixel takes a byte of the second word.
  EXPECT_EQ(m.cpu->read(kPsmCt24, 64, 1, 0, 0), 0x667788u);
  EXPECT_EQ(m.cpu->read(kPsmCt24, 64, 1, 1, 0), 0x334455u);
  EXPECT_EQ(m.cpu->read(kPsmCt24, 64, 1, 2, 0), 0x771122u);
}

TEST(GpuTransferTwins, LocalCopyEqualsTheCpuStep) {
  std::mt19937 rng(33);
  auto below = [&](u32 n) { return static_cast<u32>(rng() % n); };
  Memories m(100);
  for (int round = 0; round < 40; ++round) {
    const u32 spsm = kAllPsms[below(std::size(kAllPsms))];
    // Odd rounds copy within one format; even rounds may convert between formats.
    const u32 dpsm = round % 2 ? spsm : kAllPsms[below(std::size(kAllPsms))];
    const u32 rrw = 1 + below(70), rrh = 1 + below(50);
    const u32 sbp = below(16384), sbw = below(10);
    // Every fourth copy overlaps itself one row down.
    const bool overlap = round % 4 == 0;
    // Overlapping rounds use the source base, width and format as the destination too.
    const u64 buf = bitbltbuf(sbp, sbw, spsm, overlap ? sbp : below(16384), overlap ? sbw : below(10), overlap ? spsm : dpsm);
    const u32 ssax = below(2048), ssay = below(2048);
    const u64 pos = overlap ? trxpos(ssax, ssay, ssax, ssay + 1) : trxpos(ssax, ssay, below(2048), below(2048));
    copyImage(*m.cpu, registers(buf, pos, trxreg(rrw, rrh)));
    runLocalCopyTwin(buf, pos, trxreg(rrw, rrh), rrw * rrh);
    EXPECT_TRUE(m.equal()) << "round " << round << " psm " << spsm << " -> " << dpsm;
  }
}

TEST(GpuTransferTwins, OverlappingCopyMovesTheOldRows) {
  Memories m(34);
  // Rows 0-3 of a 64-wide PSMCT32 buffer go one row down.
  const u64 buf = bitbltbuf(0, 1, kPsmCt32, 0, 1, kPsmCt32);
  std::vector<u32> before;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) before.push_back(m.cpu->read(kPsmCt32, 0, 1, x, y));
  // Rows 0 to 3 go to rows 1 to 4. If the copy read rows it had already written, row 2 would show
  // row 0's old data and the check below would catch it.
  runLocalCopyTwin(buf, trxpos(0, 0, 0, 1), trxreg(64, 4), 256);
  // readPixel is called with gLayer set to 0, the one layer bound.
  shader::gLayer = 0;
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 64; ++x)
      ASSERT_EQ(shader::readPixel(kPsmCt32, 0, 1, x, y + 1), before[y * 64 + x]) << x << "," << y;
}

// Memory whose 16-bit colours are often black, with or without the alpha
// bit, so that AEM matters.
void blackenSome(GsMemory& memory, std::mt19937& rng) {
  for (u32 i = 0; i < kGsMemoryWords; ++i) {
    u32& w = memory.words()[i];
    // A quarter of the words get their low halfword zeroed, with bit 15 kept or cleared at random;
    // the next line does the same to the high halfword and bit 31.
    if (rng() % 4 == 0) w &= 0xFFFF0000u | (rng() % 2 ? 0x8000u : 0u);
    if (rng() % 4 == 0) w &= 0x0000FFFFu | (rng() % 2 ? 0x80000000u : 0u);
  }
}

TEST(GpuTransferTwins, PaletteEqualsTheCpuTable) {
  std::mt19937 rng(35);
  Memories m(36);
  blackenSome(*m.cpu, rng);
  // blackenSome changed only the CPU memory, so its words are copied into the twin to make both
  // start equal again.
  m.twin.assign(m.cpu->words(), m.cpu->words() + kGsMemoryWords);
  std::vector<u32> cluts(4096 * kSlotWords);
  int cases = 0;
  for (u32 cpsm : {kPsmCt32, kPsmCt16, kPsmCt16s})
    for (bool csm2 : {false, true})
      for (bool t8 : {false, true})
        for (u32 csa = 0; csa < 32; csa += t8 ? 31 : 1)
          for (u32 aem : {0u, 1u}) {
            ClutLoad load;
            load.psm = cpsm;
            load.cbp = static_cast<u16>(rng() % 16384);
            load.cbw = static_cast<u16>(rng() % 8);
            load.cou = rng() % 64;
            load.cov = rng() % 1024;
            load.csm2 = csm2;
            load.full = t8;
            load.csa = csa;
            // The TEXA word has a random low byte, AEM at bit 15 and a random byte at bit 32.
            load.texa = Texa{u64{rng() % 256} | u64{aem} << 15 | u64{rng() % 256} << 32};
            // Packs CBW, COU and COV at bits 0, 6 and 12.
            const u64 texclut = u64{load.cbw} | u64{load.cou} << 6 | u64{load.cov} << 12;
            ClutTable previous, expected;
            for (u32& c : previous) c = rng();
            fillClut(*m.cpu, load, previous, expected);
            // prev and slot are both in 1 to 4095 and always differ: they would be equal only if
            // cases and cases + 7 agreed modulo 4095. For the first case, prev is 1 and slot is 8.
            const u32 prev = 1 + cases % 4095, slot = 1 + (cases + 7) % 4095;
            std::copy(previous.begin(), previous.end(), cluts.begin() + prev * kSlotWords);
            // The twin reads the previous table from slot `prev` and writes into `slot`. The CPU
            // result takes the entries the load does not touch from `previous` too.
            runPaletteTwin(paletteBlock(prev, slot, load.cbp, cpsm, csm2, csa, t8, texclut, load.texa.bits), cluts);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), cluts.begin() + slot * kSlotWords))
                << "cpsm " << cpsm << " csm2 " << csm2 << " t8 " << t8 << " csa " << csa << " aem " << aem;
            ++cases;
          }
}

TEST(GpuTransferTwins, FourBitPaletteAtCsa2ChangesEntries32To47Only) {
  Memories m(37);
  std::vector<u32> cluts(4096 * kSlotWords);
  // Marks every entry of slot 5, which is the previous table.
  for (u32 j = 0; j < kSlotWords; ++j) cluts[5 * kSlotWords + j] = 0xAB000000u + j;
  runPaletteTwin(paletteBlock(5, 6, 320, kPsmCt32, false, 2, false, 0, 0), cluts);
  for (u32 j = 0; j < kSlotWords; ++j) {
    const u32 entry = cluts[6 * kSlotWords + j];
    // CSA 2 of a 4-bit table is entries 32 to 47. They come from an 8 x 2 block at base 320, so j
    // = 41 reads x 1, y 1; every other entry keeps slot 5's marker.
    if (j >= 32 && j < 48)
      EXPECT_EQ(entry, m.cpu->read(kPsmCt32, 320, 1, static_cast<int>((j - 32) % 8), static_cast<int>((j - 32) / 8)));
    else
      EXPECT_EQ(entry, 0xAB000000u + j) << j;
  }
}

GsPrivilegedRegisters displayRegisters(u32 psm, bool field) {
  using namespace gs_privileged;
  GsPrivilegedRegisters regs{};
  regs[kPmode] = 1;
  regs[kSmode2] = field ? 3 : 0;
  // FBP 37, FBW 10, DBX 5, DBY 9; 640 x 448 at MAGH 3.
  regs[kDispfb1] = 37u | 10u << 9 | u64{psm} << 15 | u64{5} << 32 | u64{9} << 43;
  // DW 2559 at MAGH 3 gives (2559 + 1) / (3 + 1) = 640 pixels, and DH 447 gives 448 rows.
  regs[kDisplay1] = u64{3} << 23 | u64{2559} << 32 | u64{447} << 44;
  return regs;
}

TEST(GpuTransferTwins, PictureEqualsTheDisplayReadOut) {
  const struct {
    u32 psm;
    bool field;
  } cases[] = {{kPsmCt32, false}, {kPsmCt24, false}, {kPsmCt16, false}, {kPsmCt16s, false}, {kPsmCt32, true}};
  Memories m(38);
  for (const auto& c : cases) {
    const GsPrivilegedRegisters regs = displayRegisters(c.psm, c.field);
    std::vector<u32> expected;
    u32 width = 0, height = 0;
    // The CPU read-out gives the expected picture, and its area feeds the twin at scale 1.
    ASSERT_TRUE(readDisplay(*m.cpu, regs, expected, width, height));
    DisplayArea area;
    ASSERT_TRUE(decodeDisplay(regs, area));
    EXPECT_EQ(runPictureTwin(pictureBlock(area, 1)), expected) << "psm " << c.psm << " field " << c.field;
  }
}

}  // namespace
