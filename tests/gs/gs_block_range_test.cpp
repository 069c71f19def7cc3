/*
 * Checks the block ranges that blockRange gives for a pixel rectangle in one storage mode, base
 * pointer and buffer width, as packed half-open spans with the end above the begin. Fixed cases
 * pin down whole-page widening when a rectangle crosses a page, width 0 or too narrow counting one
 * page per row, and wrapping past the 16384-block memory. Random cases check against pixelBlock
 * and the page figures that no touched block falls outside its range. The last test checks the
 * overlap rule used by blockRangesConflict.
 */
#include "gs/gs_block_range.h"

#include <gtest/gtest.h>

#include <random>

#include "gs/gs_memory.h"
#include "gs/layout_figures.h"

namespace {

// One fixed case: storage mode, base block pointer, buffer width, rectangle, and the expected
// [begin, end) range, with `what` naming the case in failure messages.
struct RangeCase {
  const char* what;
  u32 psm;
  u16 bp, bw;
  u32 x, y, w, h;
  u32 begin, end;
};

}  // namespace

// Begin sits in the low 32 bits and end in the high 32, so makeBlockRange(5, 9) is 9 << 32 | 5.
TEST(BlockRange, PacksEndAboveBegin) {
  const BlockRange r = makeBlockRange(5, 9);
  EXPECT_EQ(r, u64{9} << 32 | 5);
  EXPECT_EQ(blockRangeBegin(r), 5u);
  EXPECT_EQ(blockRangeEnd(r), 9u);
}

TEST(BlockRange, RectanglesGiveTheirBlocksOrWholePages) {
  // Ranges are contiguous spans, so "two blocks down" touches blocks 0 and 2 but gets [0, 3), with
  // block 1 inside it.
  const RangeCase cases[] = {
      {"1 x 1 at the origin", kPsmCt32, 0, 1, 0, 0, 1, 1, 0, 1},
      {"0 x 0 counts as one pixel", kPsmCt32, 0, 1, 0, 0, 0, 0, 0, 1},
      {"one 32-bit block", kPsmCt32, 0, 1, 0, 0, 8, 8, 0, 1},
      {"two blocks across", kPsmCt32, 0, 1, 0, 0, 16, 8, 0, 2},
      {"two blocks down: 0 and 2", kPsmCt32, 0, 1, 0, 0, 8, 16, 0, 3},
      {"block 21 at the top right of a page", kPsmCt32, 100, 1, 56, 0, 8, 8, 121, 122},
      {"a whole page", kPsmCt32, 64, 4, 0, 0, 64, 32, 64, 96},
      {"depth block order", kPsmZ32, 0, 1, 0, 0, 1, 1, 24, 25},
      {"16-bit block 2", kPsmCt16, 0, 1, 16, 0, 16, 8, 2, 3},
      {"16-bit blocks 0 and 1", kPsmCt16, 0, 1, 0, 0, 16, 16, 0, 2},
      {"16S blocks 4 and 5", kPsmCt16s, 0, 1, 0, 32, 16, 16, 4, 6},
      {"8-bit block 1", kPsmT8, 0, 2, 16, 0, 16, 16, 1, 2},
      {"4-bit block 2", kPsmT4, 0, 2, 32, 0, 32, 16, 2, 3},
      {"crossing a page border: both whole pages", kPsmCt32, 0, 10, 60, 0, 8, 1, 0, 64},
      {"crossing into the next row of pages", kPsmCt32, 32, 10, 0, 30, 1, 4, 32, 32 + 11 * 32},
      {"width 0 counts one page per row", kPsmCt32, 0, 0, 0, 30, 1, 4, 0, 64},
      {"8-bit half width", kPsmT8, 0, 4, 0, 60, 1, 8, 0, 3 * 32},
      {"8-bit width 1 counts as one page per row", kPsmT8, 0, 1, 0, 60, 1, 8, 0, 64},
      {"4-bit pages of 128 x 128", kPsmT4, 0, 4, 120, 0, 16, 1, 0, 64},
      {"H formats use the 32-bit pages", kPsmT8h, 0, 2, 60, 0, 8, 1, 0, 64},
      {"a begin past the end of memory wraps", kPsmCt32, 100, 10, 60, 32 * 60, 8, 1, (600 * 32 + 100) % 16384,
       (600 * 32 + 100) % 16384 + 64},
      {"a range still past the end is the whole memory", kPsmCt32, 16380, 1, 60, 0, 8, 1, 0, 16384},
      {"a single block past the end wraps", kPsmCt32, 16380, 1, 32, 0, 1, 1, 12, 13},
  };
  // Begin and end are checked apart so a failure shows which bound is off.
  for (const RangeCase& c : cases) {
    const BlockRange r = blockRange(c.psm, c.bp, c.bw, c.x, c.y, c.w, c.h);
    EXPECT_EQ(blockRangeBegin(r), c.begin) << c.what;
    EXPECT_EQ(blockRangeEnd(r), c.end) << c.what;
  }
}

// A buffer narrower than a page keeps all its rows in the first row of pages;
// its range must start there even when the rectangle starts lower down.
TEST(BlockRange, NarrowBuffersStartAtTheirFirstRowOfPages) {
  // With width 0, rows 40 to 79 stay in the first row of pages; the test asks only that begin be 0
  // and the end reach at least one whole page of 32 blocks.
  const BlockRange r = blockRange(kPsmCt32, 0, 0, 0, 40, 1, 40);
  EXPECT_EQ(blockRangeBegin(r), 0u);
  EXPECT_GE(blockRangeEnd(r), 32u);
}

// Whatever the rectangle, every block that GsMemory touches for one of its
// pixels lies in the range: hazards are never missed.
TEST(BlockRange, EveryTouchedBlockLiesInTheRange) {
  const u32 modes[] = {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16s, kPsmT8, kPsmT4, kPsmT8h, kPsmZ32, kPsmZ16, kPsmZ16s};
  // A fixed seed keeps the 400 random cases the same on every run.
  std::mt19937 rng(1234);
  for (int i = 0; i < 400; ++i) {
    const u32 psm = modes[rng() % std::size(modes)];
    // Half the base pointers fall in the last 64 blocks, so ranges that run past block 16384 and
    // must wrap are exercised often.
    const u16 bp = static_cast<u16>(rng() % 2 ? rng() % 16384 : 16384 - 1 - rng() % 64);
    const u16 bw = static_cast<u16>(rng() % 6);
    const u32 x = rng() % 300;
    const u32 y = rng() % 300;
    const u32 w = rng() % 160;
    const u32 h = rng() % 160;
    const BlockRange r = blockRange(psm, bp, bw, x, y, w, h);
    ASSERT_LE(blockRangeEnd(r), 16384u);
    ASSERT_LT(blockRangeBegin(r), blockRangeEnd(r));
    // std::max with 1 follows the rule that a zero width or height still counts as one pixel.
    for (u32 py = y; py < y + std::max(h, 1u); ++py) {
      for (u32 px = x; px < x + std::max(w, 1u); ++px) {
        const u32 block = pixelBlock(psm, bp, bw, px, py);
        ASSERT_TRUE(block >= blockRangeBegin(r) && block < blockRangeEnd(r))
            << "psm " << psm << " bp " << bp << " bw " << bw << " rect " << x << "," << y << " " << w << "x" << h
            << " pixel " << px << "," << py << " block " << block << " range [" << blockRangeBegin(r) << ", "
            << blockRangeEnd(r) << ")";
      }
    }
  }
}

// A rectangle inside one page gets exactly its own blocks, by the page figures.
TEST(BlockRange, RectanglesInsideAPageGetExactlyTheirBlocks) {
  std::mt19937 rng(99);
  const u32 modes[] = {kPsmCt32, kPsmZ32, kPsmCt16, kPsmCt16s, kPsmZ16, kPsmZ16s, kPsmT8, kPsmT4};
  for (int i = 0; i < 200; ++i) {
    const u32 psm = modes[rng() % std::size(modes)];
    const figures::Figure& f = figures::figureOf(psm);
    const u32 x = rng() % static_cast<u32>(f.pageW);
    const u32 y = rng() % static_cast<u32>(f.pageH);
    const u32 w = 1 + rng() % (static_cast<u32>(f.pageW) - x);
    const u32 h = 1 + rng() % (static_cast<u32>(f.pageH) - y);
    // lowest starts at 32, one past the last block index in a page, and highest at 0, so the first
    // pixel sets both.
    u32 lowest = 32;
    u32 highest = 0;
    for (u32 py = y; py < y + h; ++py) {
      for (u32 px = x; px < x + w; ++px) {
        const u32 block = static_cast<u32>(f.block(static_cast<int>(px) / f.blockW, static_cast<int>(py) / f.blockH));
        lowest = std::min(lowest, block);
        highest = std::max(highest, block);
      }
    }
    // The rectangle lies inside the first page at base 320, so the expected range is 320 plus the
    // lowest block, up to one past the highest.
    const BlockRange r = blockRange(psm, 320, 4, x, y, w, h);
    EXPECT_EQ(blockRangeBegin(r), 320 + lowest) << psm;
    EXPECT_EQ(blockRangeEnd(r), 320 + highest + 1) << psm;
  }
}

TEST(BlockRange, RangesConflictWhenEachBeginsBeforeTheOtherEnds) {
  const struct {
    u32 b1, e1, b2, e2;
    bool conflict;
  } cases[] = {
      {0, 4, 4, 8, false},   // touching ends do not overlap
      {0, 5, 4, 8, true},    // one block in common
      {2, 3, 0, 16384, true},  // inside the whole memory
      {10, 20, 10, 20, true},
      {30, 40, 10, 20, false},
      {0, 0, 0, 16384, false},  // the empty range meets nothing
  };
  // Each pair is checked both ways, since a conflict must not depend on argument order.
  for (const auto& c : cases) {
    const BlockRange a = makeBlockRange(c.b1, c.e1);
    const BlockRange b = makeBlockRange(c.b2, c.e2);
    EXPECT_EQ(blockRangesConflict(a, b), c.conflict) << c.b1 << "-" << c.e1 << " / " << c.b2 << "-" << c.e2;
    EXPECT_EQ(blockRangesConflict(b, a), c.conflict);
  }
}
