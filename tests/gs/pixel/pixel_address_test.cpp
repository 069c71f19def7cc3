// Where a pixel's colour and depth land, against GsMemory's own address rule
// (which does not go through RowAddress), and addresses at the ends of the
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include "gs/pixel/lanes.h"
#include "pixel_kit.h"

namespace {

using namespace testing_support;

// Pixels at random (x, y), each with its own colour and depth, read back by
// GsMemory::read after all are drawn (the last pixel drawn at a place wins).
TEST(PixelAddress, FrameAndDepthWordsMatchGsMemory) {
  const u32 frames[] = {kPsmCt32, kPsmCt24};
  const u32 depths[] = {kPsmZ32, kPsmZ24, kPsmZ16, kPsmZ16s};
  std::mt19937 rng(41);
  PixelGs fixture;
  for (u32 fbw = 1; fbw <= 10; ++fbw) {
    for (u32 fpsm : frames) {
      for (u32 zpsm : depths) {
        std::fill_n(fixture.words(), kGsMemoryWords, 0);
        DrawRegisters regs;
        regs.frame = {.fbp = 3, .fbw = fbw, .psm = fpsm};
        regs.zbuf = {.zbp = 260, .psm = zpsm};
        regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
        const GsPrimitive p = regs.primitive();
        // 512 rows of 640 pixels fit below page 260 at any of these widths.
        std::map<std::pair<int, int>, std::pair<u32, u32>> last;
        for (int i = 0; i < 200; ++i) {
          const int x = static_cast<int>(rng() % (fbw * 64));
          const int y = static_cast<int>(rng() % 512);
          const u32 colour = rng(), z = rng();
          fixture.draw(p, x, y, colour, z);
          last[{x, y}] = {colour, std::min(z, p.zmax)};
        }
        const auto fbp = static_cast<u16>(p.fbp), zbp = static_cast<u16>(p.zbp), bw = static_cast<u16>(fbw);
        for (const auto& [at, values] : last) {
          const auto [x, y] = at;
          const u32 colourBits = fpsm == kPsmCt24 ? 0xFFFFFF : 0xFFFFFFFF;
          ASSERT_EQ(fixture.gs->memory.read(fpsm, fbp, bw, x, y), values.first & colourBits)
              << "fbw " << fbw << " frame " << fpsm << " (" << x << ", " << y << ")";
          ASSERT_EQ(fixture.gs->memory.read(zpsm, zbp, bw, x, y), values.second)
              << "fbw " << fbw << " depth " << zpsm << " (" << x << ", " << y << ")";
        }
      }
    }
  }
}

// Each row half's element index times its element size is the first byte of
// the element GsMemory's rule writes (the kernel asks for that byte's cache
// line ahead of its read), for 32- and 16-bit frames and every depth format.
TEST(PixelAddress, ElementSizeTimesIndexIsTheElementsByte) {
  struct Format {
    u32 fpsm, zpsm;
  };
  const Format formats[] = {{kPsmCt32, kPsmZ32}, {kPsmCt24, kPsmZ24}, {kPsmCt16, kPsmZ16}, {kPsmCt16s, kPsmZ16s}};
  std::mt19937 rng(45);
  PixelGs fixture;
  const auto* bytes = reinterpret_cast<const unsigned char*>(fixture.words());
  // The lowest byte that is not 0.
  auto firstSet = [&] {
    const auto* set = std::find_if(bytes, bytes + kGsMemoryBytes, [](unsigned char b) { return b != 0; });
    return static_cast<u32>(set - bytes);
  };
  for (const Format& f : formats) {
    DrawRegisters regs;
    regs.frame = {.fbp = 3, .fbw = 5, .psm = f.fpsm};
    regs.zbuf = {.zbp = 260, .psm = f.zpsm};
    regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
    const GsPrimitive p = regs.primitive();
    for (int i = 0; i < 20; ++i) {
      const int x = static_cast<int>(rng() % 320), y = static_cast<int>(rng() % 512);
      RowAddress row;
      makeRowAddress(&row, p, static_cast<u32>(y));
      std::fill_n(fixture.words(), kGsMemoryWords, 0);
      fixture.setFrameElement(p, x, y, ~0u);
      EXPECT_EQ(row.frame.at(static_cast<u32>(x)) * row.frame.unitBytes, firstSet())
          << "frame " << f.fpsm << " (" << x << ", " << y << ")";
      std::fill_n(fixture.words(), kGsMemoryWords, 0);
      fixture.setDepthElement(p, x, y, ~0u);
      EXPECT_EQ(row.depth.at(static_cast<u32>(x)) * row.depth.unitBytes, firstSet())
          << "depth " << f.zpsm << " (" << x << ", " << y << ")";
    }
  }
}

// The columns x to x + 7 of a 32-bit row half, frame or depth, lie in four
// pairs of adjacent words exactly when x is even, whatever the buffer's base,
// width and row, the top of the memory included: the kernel takes its word
// pairs from the column alone (lanes::pairedColumns).
TEST(PixelAddress, EvenGroupsOf32BitRowsAreWordPairs) {
  const u32 frames[] = {kPsmCt32, kPsmCt24};
  const u32 depths[] = {kPsmZ32, kPsmZ24};
  constexpr u32 kBases = 512, kWidths = 64, kRows = 2048;
  constexpr int kColumns = 2048;
  std::mt19937 rng(47);
  for (int i = 0; i < 100; ++i) {
    const bool top = i == 0;  // the last page row of the largest buffers at the last page
    auto pick = [&](u32 count) { return top ? count - 1 : static_cast<u32>(rng() % count); };
    DrawRegisters regs;
    regs.frame = {.fbp = pick(kBases), .fbw = pick(kWidths), .psm = frames[i % 2]};
    regs.zbuf = {.zbp = pick(kBases), .psm = depths[i / 2 % 2]};
    const GsPrimitive p = regs.primitive();
    const u32 y = pick(kRows);
    RowAddress row;
    makeRowAddress(&row, p, y);
    for (const RowAddress::Half& half : {row.frame, row.depth}) {
      for (int x = 0; x + lanes::kCount <= kColumns; ++x) {
        ASSERT_EQ(lanes::pairedWords(lanes::addresses(half, x)), lanes::pairedColumns(x))
            << "base " << half.base << " row " << y << " column " << x;
      }
    }
  }
}

// A frame whose page row runs past the last word continues at word 0.
TEST(PixelAddress, RowsPastTheEndWrapToTheStart) {
  PixelGs fixture;
  DrawRegisters regs;
  regs.frame = {.fbp = 511, .fbw = 1};
  const GsPrimitive p = regs.primitive();
  fixture.draw(p, 0, 32, 0x01020304);  // page 512: one past the last
  EXPECT_EQ(fixture.words()[0], 0x01020304u);
  fixture.draw(p, 0, 0, 0x0A0B0C0D);  // page 511
  EXPECT_EQ(fixture.words()[511 * 2048], 0x0A0B0C0Du);
}

// With FBW 0 every page row is the first: rows 32 apart share their words.
TEST(PixelAddress, ZeroWidthRepeatsTheFirstPageRow) {
  PixelGs fixture;
  DrawRegisters regs;
  regs.frame = {.fbp = 2, .fbw = 0};
  const GsPrimitive p = regs.primitive();
  fixture.draw(p, 3, 40, 0x11111111);
  EXPECT_EQ(fixture.gs->memory.read(kPsmCt32, 64, 0, 3, 8), 0x11111111u);
  fixture.draw(p, 70, 8, 0x22222222);
  EXPECT_EQ(fixture.gs->memory.read(kPsmCt32, 64, 0, 70, 1000), 0x22222222u);
}

// Pixels at the far corners of the largest buffers at the top of the memory:
// every access stays inside it (AddressSanitizer watches) and lands where
// GsMemory puts it.
TEST(PixelAddress, ExtremePixelsStayInsideTheMemory) {
  PixelGs fixture;
  u32 colour = 1;
  for (u32 fbw : {0u, 1u, 63u}) {
    DrawRegisters regs;
    regs.frame = {.fbp = 511, .fbw = fbw};
    const GsPrimitive p = regs.primitive();
    for (int y : {0, 31, 63, 2047}) {
      for (int x : {0, 63, 2047}) {
        fixture.draw(p, x, y, ++colour);
        EXPECT_EQ(fixture.frameWord(p, x, y), colour) << "fbw " << fbw << " (" << x << ", " << y << ")";
      }
    }
  }
  const u32 depths[] = {kPsmZ32, kPsmZ24, kPsmZ16, kPsmZ16s};
  for (u32 zpsm : depths) {
    for (u32 fbw : {0u, 1u, 63u}) {
      DrawRegisters regs;
      regs.frame = {.fbp = 511, .fbw = fbw};
      regs.zbuf = {.zbp = 511, .psm = zpsm};
      regs.test = {.zte = 1, .ztst = GsTest::kZtstGreater};
      regs.prim = kPrimAbe;
      const GsPrimitive p = regs.primitive();
      for (int y : {0, 31, 63, 2047}) {
        for (int x : {0, 63, 2047}) {
          const u32 z = 0xFFFFFFFF;
          fixture.setDepthElement(p, x, y, 0);
          fixture.draw(p, x, y, 0x80FFFFFF, z);
          EXPECT_EQ(fixture.depthElement(p, x, y), std::min(z, p.zmax) & (zpsm == kPsmZ24 ? 0xFFFFFF : ~0u))
              << std::hex << zpsm << std::dec << " fbw " << fbw << " (" << x << ", " << y << ")";
        }
      }
    }
  }
}

}  // namespace
