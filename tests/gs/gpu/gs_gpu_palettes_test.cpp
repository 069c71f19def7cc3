// Palette slots and keys, the upload records' content hash and the transfer
// arithmetic of the graphics-card renderer.
#include <gtest/gtest.h>

#include <vector>

#include "gs/gpu/gs_gpu_palettes.h"
#include "gs/gpu/gs_gpu_uploads.h"

namespace {

GsGpuPaletteKey key8(u32 cbp) {
  GsGpuPaletteKey key;
  key.cbp = cbp;
  key.t8 = 1;
  key.version = 5;
  return key;
}

TEST(GsGpuPalettes, KeyHashOfTheNineWords) {
  GsGpuPaletteKey key{3, 7, 0x140, 2, 1, 5, 0, 0x2A1C3, 0x1802040, 0x123456789ABCDEF0ull, true};
  // h = version + found, then h = word - h x 0x61C8864680B583EB, worked out by hand.
  EXPECT_EQ(paletteKeyHash(key), 0x98A9E59E2D2E47AEull);
  key.found = false;
  EXPECT_NE(paletteKeyHash(key), 0x98A9E59E2D2E47AEull);
}

TEST(GsGpuPalettes, SameKeySameSlotWithoutLoading) {
  GsGpuPalettes palettes;
  const auto first = palettes.choose(key8(64));
  EXPECT_EQ(first.slot, 1u);
  EXPECT_TRUE(first.load);
  const auto other = palettes.choose(key8(96));
  EXPECT_EQ(other.slot, 2u);
  const auto again = palettes.choose(key8(64));
  EXPECT_EQ(again.slot, 1u);
  EXPECT_FALSE(again.load);
  EXPECT_EQ(palettes.version(1), 1u);
}

TEST(GsGpuPalettes, The4096thNewPaletteTakesSlot1AndItsOldKeyGoes) {
  GsGpuPalettes palettes;
  for (u32 i = 0; i < 4095; ++i) ASSERT_EQ(palettes.choose(key8(i)).slot, i + 1);
  EXPECT_EQ(palettes.held(), 4095u);
  const auto wrapped = palettes.choose(key8(100000));
  EXPECT_EQ(wrapped.slot, 1u);  // never slot 0
  EXPECT_TRUE(wrapped.load);
  EXPECT_EQ(palettes.version(1), 2u);
  EXPECT_FALSE(palettes.holds(key8(0)));
  EXPECT_EQ(palettes.held(), 4095u);
  // The displaced palette loads again, into the next slot.
  const auto reloaded = palettes.choose(key8(0));
  EXPECT_EQ(reloaded.slot, 2u);
  EXPECT_TRUE(reloaded.load);
  EXPECT_FALSE(palettes.holds(key8(1)));
}

TEST(GsGpuUploads, ContentHashOfTheFourLanes) {
  // Worked out by hand: one group of four words and one left over in h.
  const std::vector<u64> words = {0x1111111111111111ull, 0x2222222222222222ull, 0x3333333333333333ull,
                                  0x4444444444444444ull, 0xFFFFFFFFFFFFFFFFull};
  EXPECT_EQ(uploadContentHash(words), 0x8BD696EFAAAB87BAull);
  // Nothing: 2 x 961 + 1 x 29,791 + 3 x 31 + 0 + 4.
  EXPECT_EQ(uploadContentHash({}), 31'810u);
  std::vector<u64> changed = words;
  changed[3] ^= 1;
  EXPECT_NE(uploadContentHash(changed), uploadContentHash(words));
}

TEST(GsGpuUploads, RecordsByBase) {
  GsGpuUploadRecords records;
  EXPECT_EQ(records.find(640), nullptr);
  records.remember(640, {1, 0, {0, 0, 15, 15}, 99, 7});
  records.remember(640, {2, 0, {0, 0, 7, 1}, 42, 8});
  ASSERT_NE(records.find(640), nullptr);
  EXPECT_EQ(records.find(640)->contentHash, 42u);
  EXPECT_EQ(records.find(641), nullptr);
}

TEST(GsGpuUploads, PixelCountAndFullRows) {
  const struct {
    u64 words;
    u32 bpp, rrw, rrh;
    u64 count;
    bool rows;
    u32 lastRow;
  } cases[] = {
      {0, 32, 10, 10, 0, false, 0},       // no data
      {50, 32, 10, 10, 100, true, 109},   // all of it
      {60, 32, 10, 10, 100, true, 109},   // more data than pixels
      {12, 32, 10, 10, 24, true, 101},    // two whole rows and 4 pixels
      {4, 32, 10, 10, 8, false, 0},       // not one whole row
      {2, 24, 3, 1, 5, true, 100},        // 24-bit: 128 bits hold 5 pixels
      {1, 4, 100, 100, 16, false, 0},
  };
  for (const auto& c : cases) {
    const u64 count = uploadPixelCount(c.words, c.bpp, c.rrw, c.rrh);
    EXPECT_EQ(count, std::min<u64>(c.count, u64{c.rrw} * c.rrh)) << c.words << " words";
    GsGpuRect rows;
    ASSERT_EQ(uploadFullRows(20, 100, c.rrw, count, rows), c.rows) << c.words << " words";
    if (c.rows) {
      EXPECT_EQ(rows, (GsGpuRect{20, 100, 20 + c.rrw - 1, c.lastRow}));
    }
  }
}

TEST(GsGpuUploads, TransferPiecesWrapAt2048) {
  GsGpuRect pieces[4];
  EXPECT_EQ(transferPieces(10, 20, 0, 5, pieces), 0);
  ASSERT_EQ(transferPieces(10, 20, 30, 5, pieces), 1);
  EXPECT_EQ(pieces[0], (GsGpuRect{10, 20, 39, 24}));
  ASSERT_EQ(transferPieces(2040, 20, 10, 5, pieces), 2);
  EXPECT_EQ(pieces[0], (GsGpuRect{2040, 20, 2047, 24}));
  EXPECT_EQ(pieces[1], (GsGpuRect{0, 20, 1, 24}));
  ASSERT_EQ(transferPieces(2047, 2046, 2, 4, pieces), 4);
  EXPECT_EQ(pieces[0], (GsGpuRect{2047, 2046, 2047, 2047}));
  EXPECT_EQ(pieces[1], (GsGpuRect{0, 2046, 0, 2047}));
  EXPECT_EQ(pieces[2], (GsGpuRect{2047, 0, 2047, 1}));
  EXPECT_EQ(pieces[3], (GsGpuRect{0, 0, 0, 1}));
  ASSERT_EQ(transferPieces(0, 0, 4095, 1, pieces), 1);  // wider than the space: all of it once
  EXPECT_EQ(pieces[0], (GsGpuRect{0, 0, 2047, 0}));
}

TEST(GsGpuUploads, TransferGroupLayout) {
  const struct {
    u64 count;
    u32 x, y;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {64, 1, 1}, {65, 2, 1}, {65'536, 1024, 1}, {65'537, 1024, 2},
               {4'194'304, 1024, 64}};
  for (const auto& c : cases) {
    const GsGpuTransferGroups g = GsGpuTransferGroups::of(c.count);
    EXPECT_EQ(g.x, c.x) << c.count;
    EXPECT_EQ(g.y, c.y) << c.count;
    EXPECT_EQ(g.empty(), c.count == 0);
  }
}

}  // namespace
