// The display read-out: the decoded display area, and the read-out's pixels
// against GsMemory's own reads.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "gs/gs_display.h"

namespace {

using namespace gs_privileged;

// Packs a DISPLAY value with DW at bit 32, DH at 44, MAGH at 23 and MAGV at 27. The decoded width
// is (DW + 1) / (MAGH + 1) and the height is (DH + 1) / (MAGV + 1).
u64 display(u32 dw, u32 dh, u32 magh, u32 magv) {
  return u64{dw} << 32 | u64{dh} << 44 | u64{magh} << 23 | u64{magv} << 27;
}
// Packs a DISPFB value with FBP at bit 0, FBW at 9, PSM at 15, DBX at 32 and DBY at 43. The
// decoded fbp counts blocks, 32 to a page, so FBP 3 becomes 96.
u64 dispfb(u32 fbp, u32 fbw, u32 psm, u32 dbx, u32 dby) {
  return fbp | fbw << 9 | psm << 15 | u64{dbx} << 32 | u64{dby} << 43;
}

TEST(DecodeDisplay, SizesAndCircuits) {
  GsPrivilegedRegisters regs{};
  DisplayArea a;
  // With every register zero, PMODE enables no circuit, so the decode reports nothing.
  EXPECT_FALSE(decodeDisplay(regs, a));  // neither circuit

  regs[kPmode] = 1;
  regs[kDispfb1] = dispfb(3, 10, kPsmCt32, 5, 7);
  regs[kDisplay1] = display(2559, 447, 3, 0);
  ASSERT_TRUE(decodeDisplay(regs, a));
  // Width (2559 + 1) / (3 + 1) = 640 and height (447 + 1) / 1 = 448.
  EXPECT_EQ(a, (DisplayArea{96, 10, kPsmCt32, 5, 7, 640, 448, false}));

  // Interlaced field mode: 224 source rows, each twice.
  regs[kSmode2] = 3;
  // SMODE2 3 sets both INT and FFMD. The height stays 448 and each source row is shown twice.
  ASSERT_TRUE(decodeDisplay(regs, a));
  EXPECT_EQ(a.height, 448u);
  EXPECT_TRUE(a.lineDouble);
  regs[kSmode2] = 1;  // INT without FFMD
  ASSERT_TRUE(decodeDisplay(regs, a));
  EXPECT_FALSE(a.lineDouble);

  // Circuit 2 wins when both are on.
  regs[kPmode] = 3;
  regs[kDispfb2] = dispfb(8, 4, kPsmCt16, 0, 0);
  regs[kDisplay2] = display(255, 99, 0, 1);
  ASSERT_TRUE(decodeDisplay(regs, a));
  // Width 256 / 1 = 256 and height 100 / (1 + 1) = 50. Circuit 1's DISPFB and DISPLAY are ignored.
  EXPECT_EQ(a, (DisplayArea{256, 4, kPsmCt16, 0, 0, 256, 50, false}));

  // Sizes never fall to 0; an odd doubled height rounds down to even.
  regs[kSmode2] = 3;
  regs[kDisplay2] = display(0, 2, 15, 3);
  ASSERT_TRUE(decodeDisplay(regs, a));
  // Width 1 / 16 truncates to 0 and is lifted to 1.
  EXPECT_EQ(a.width, 1u);
  EXPECT_EQ(a.height, 2u);
}

// Widens each 5-bit field by shifting it left 3, so 0x7FFF becomes 0xFFF8F8F8. Bit 15 is dropped
// and alpha is forced to 0xFF.
u32 expand16(u32 h) { return (h & 0x1F) << 3 | ((h >> 5) & 0x1F) << 11 | ((h >> 10) & 0x1F) << 19 | 0xFF00'0000; }

TEST(ReadDisplay, MatchesGsMemoryReads) {
  auto memory = std::make_unique<GsMemory>();
  std::mt19937 random(107);
  // Fills all of GS memory with seeded random words, so every format reads varied, repeatable
  // data.
  for (u32 w = 0; w < kGsMemoryWords; ++w) memory->words()[w] = static_cast<u32>(random());
  for (u32 psm : {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16s, kPsmT8}) {
    for (bool interlaced : {false, true}) {
      GsPrivilegedRegisters regs{};
      // PMODE 2 enables circuit 2 only.
      regs[kPmode] = 2;
      regs[kSmode2] = interlaced ? 3 : 0;
      const u32 fbp = 37, fbw = 11, dbx = 50, dby = 21;
      regs[kDispfb2] = dispfb(fbp, fbw, psm, dbx, dby);
      // 800 / 4 = 200 columns and 120 rows.
      regs[kDisplay2] = display(4 * 200 - 1, 120 - 1, 3, 0);
      std::vector<u32> pixels;
      u32 width = 0, height = 0;
      ASSERT_TRUE(readDisplay(*memory, regs, pixels, width, height));
      ASSERT_EQ(width, 200u);
      ASSERT_EQ(height, 120u);
      ASSERT_EQ(pixels.size(), 200u * 120u);
      for (u32 i = 0; i < height; ++i)
        for (u32 j = 0; j < width; ++j) {
          // Interlaced, each source row fills two output rows, so output row i reads row i / 2
          // below DBY.
          const int x = static_cast<int>(dbx + j), y = static_cast<int>(dby + (interlaced ? i / 2 : i));
          // FBP is scaled by 32 from pages to blocks, the same scaling the decode applies.
          const u32 raw = memory->read(psm, static_cast<u16>(fbp * 32), static_cast<u16>(fbw), x, y);
          const bool sixteen = psm == kPsmCt16 || psm == kPsmCt16s;
          // Formats other than the two 16-bit ones are expected as raw values with alpha forced to
          // 0xFF.
          const u32 expected = sixteen ? expand16(raw) : raw | 0xFF00'0000;
          ASSERT_EQ(pixels[i * width + j], expected) << std::hex << psm << std::dec << " " << j << "," << i;
        }
    }
  }
}

TEST(ReadDisplay, NothingWithoutACircuit) {
  auto memory = std::make_unique<GsMemory>();
  GsPrivilegedRegisters regs{};
  std::vector<u32> pixels{1, 2, 3};
  u32 width = 7, height = 9;
  EXPECT_FALSE(readDisplay(*memory, regs, pixels, width, height));
  // When no circuit is on, the outputs are left exactly as the caller passed them.
  EXPECT_EQ(pixels, (std::vector<u32>{1, 2, 3}));
  EXPECT_EQ(width, 7u);
}

}  // namespace
