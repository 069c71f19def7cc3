#include "gs/gs_swizzle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gs/gs_memory.h"
#include "gs/layout_figures.h"

namespace {

struct SubTable {
  const char* name;
  const u16* entries;
  u32 first;
  u32 size;
  u32 psm;  // a mode laid out by this sub-table
  int pageW;
};

std::vector<SubTable> subTables() {
  return {
      {"t32", kSwizzle.t32(), 0, 2048, kPsmCt32, 64},      {"t32z", kSwizzle.t32z(), 2048, 2048, kPsmZ32, 64},
      {"t16", kSwizzle.t16(), 4096, 4096, kPsmCt16, 64},   {"t16s", kSwizzle.t16s(), 8192, 4096, kPsmCt16s, 64},
      {"t16z", kSwizzle.t16z(), 12288, 4096, kPsmZ16, 64}, {"t16sz", kSwizzle.t16sz(), 16384, 4096, kPsmZ16s, 64},
      {"t8", kSwizzle.t8(), 20480, 8192, kPsmT8, 128},     {"t4", kSwizzle.t4(), 28672, 16384, kPsmT4, 128},
  };
}

}  // namespace

TEST(Swizzle, SubTablesLieWhereTheRowAddressingExpectsThem) {
  for (const SubTable& t : subTables()) {
    EXPECT_EQ(t.entries, kSwizzle.entries + t.first) << t.name;
  }
  EXPECT_EQ(SwizzleTables::kEntries, 45056u);
  // The two spare entries after the tables are zero, so a 32-bit read at the last
  // entry stays inside and brings in nothing.
  EXPECT_EQ(kSwizzle.entries[45056], 0);
  EXPECT_EQ(kSwizzle.entries[45057], 0);
  u32 lastPair = 0;
  std::memcpy(&lastPair, &kSwizzle.entries[45055], sizeof lastPair);
  EXPECT_EQ(lastPair, kSwizzle.entries[45055]);
}

TEST(Swizzle, EverySubTableIsAPermutationOfItsPage) {
  for (const SubTable& t : subTables()) {
    std::vector<int> seen(t.size, 0);
    for (u32 i = 0; i < t.size; ++i) {
      ASSERT_LT(t.entries[i], t.size) << t.name << " entry " << i;
      ++seen[t.entries[i]];
    }
    for (u32 v = 0; v < t.size; ++v) EXPECT_EQ(seen[v], 1) << t.name << " offset " << v;
  }
}

// Every entry of every sub-table against the hardware's page figures: the
// entry for (x, y) is the element that the figures give pixel (x, y) of a page
// at block 0.
TEST(Swizzle, EntriesMatchThePublishedPageFigures) {
  for (const SubTable& t : subTables()) {
    const int rows = static_cast<int>(t.size) / t.pageW;
    int mismatches = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < t.pageW; ++x) {
        const u32 expected = figures::refElement(t.psm, 0, 0, x, y);
        if (t.entries[y * t.pageW + x] != expected && ++mismatches <= 5) {
          ADD_FAILURE() << t.name << " (" << x << ", " << y << "): " << t.entries[y * t.pageW + x] << " != " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << t.name;
  }
}

TEST(Swizzle, FirstRowOfAPsmt8BlockReadsTheDocumentedBytes) {
  const u16 expected[16] = {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54};
  for (int x = 0; x < 16; ++x) EXPECT_EQ(kSwizzle.t8()[x], expected[x]) << x;
}

namespace {

// The layouts textures are read in through the 8-texel fetch, with their
// page sizes.
struct TextureLayout {
  const char* name;
  const u16* entries;
  const SwizzleParts& parts;
  u32 width, height;
};
const TextureLayout kTextureLayouts[] = {
    {"t32", kSwizzle.t32(), kSwizzleParts.t32, 64, 32},
    {"t8", kSwizzle.t8(), kSwizzleParts.t8, 128, 64},
    {"t4", kSwizzle.t4(), kSwizzleParts.t4, 128, 128},
};

}  // namespace

// The parts give every entry of the three texture layouts, also for x and y
// with bits above the page, which count for nothing.
TEST(Swizzle, PartsGiveEveryEntryOfTheTextureLayouts) {
  auto part = [](const u32 (&groups)[SwizzleParts::kGroups][SwizzleParts::kEntries], u32 c) {
    u32 e = 0;
    for (u32 g = 0; g < SwizzleParts::kGroups; ++g) e ^= groups[g][(c >> (g * SwizzleParts::kGroupBits)) & 7];
    return e;
  };
  // Whole pages added to x and y: 0, 1, 3 and 2^26 - 1 of them.
  constexpr u32 kPages[] = {0, 1, 3, 0x3FFFFFF};
  for (const TextureLayout& l : kTextureLayouts) {
    int mismatches = 0;
    for (u32 pages : kPages) {
      for (u32 y = 0; y < l.height; ++y) {
        for (u32 x = 0; x < l.width; ++x) {
          const u32 expected = l.entries[y * l.width + x];
          const u32 got = part(l.parts.x, x + pages * l.width) ^ part(l.parts.y, y + pages * l.height);
          if (got != expected && ++mismatches <= 5) {
            ADD_FAILURE() << l.name << " (" << x << ", " << y << ") + " << pages << " pages: " << got
                          << " != " << expected;
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << l.name;
  }
}

// The split pieces of the layouts 128 pixels wide (x) and high (y) give the
// same entries as the whole parts, also with whole pages added.
TEST(Swizzle, SplitPartsGiveTheEntriesOfXAndY) {
  constexpr u32 kSplit = 1u << SwizzleParts::kSplitLog2;
  using P = SwizzleParts;
  constexpr u32 kLow = P::kLowEntries - 1;
  constexpr u32 kPages[] = {0, 1, 3, 0x3FFFFFF};
  int checked = 0;
  for (const TextureLayout& l : kTextureLayouts) {
    const SwizzleParts& p = l.parts;
    for (u32 pages : kPages) {
      if (l.width == kSplit) {
        for (u32 x = 0; x < l.width; ++x) {
          const u32 c = x + pages * l.width;
          const u32 got = p.xLow[c & kLow] ^ p.xHigh[(c >> P::kLowBits) & 7];
          EXPECT_EQ(got, l.entries[x]) << l.name << " x " << x << " + " << pages << " pages";
          ++checked;
        }
      }
      if (l.height == kSplit) {
        for (u32 y = 0; y < l.height; ++y) {
          const u32 c = y + pages * l.height;
          const u32 got = p.y[0][c & 7] ^ (u32{p.yHigh[(c >> P::kGroupBits) & kLow]} << P::kHighByteShift);
          EXPECT_EQ(got, l.entries[y * l.width]) << l.name << " y " << y << " + " << pages << " pages";
          ++checked;
        }
      }
    }
    // Both halves of a byte table alike: one table for each half of a vector.
    for (u32 i = 0; i < SwizzleParts::kLowEntries; ++i) {
      EXPECT_EQ(p.xLow[i], p.xLow[i + SwizzleParts::kLowEntries]) << l.name;
      EXPECT_EQ(p.yHigh[i], p.yHigh[i + SwizzleParts::kLowEntries]) << l.name;
    }
  }
  EXPECT_EQ(checked, 4 * (128 + 128 + 128));
}
