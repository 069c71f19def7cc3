// Page sets of rectangles: tables of cases, then a second model that finds
// the page of every pixel through GsMemory's addressing, and the rectangle
// that pages cover on a surface.
#include "gs/gpu/gs_page_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <span>
#include <vector>

#include "gs/gs_memory.h"

namespace {

PageSet pagesOf(std::initializer_list<u32> pages) {
  PageSet s;
  for (u32 p : pages) s.set(p);
  return s;
}

std::vector<u32> listOf(const PageSet& s) {
  std::vector<u32> pages;
  s.forEach([&](u32 p) { pages.push_back(p); });
  return pages;
}

struct MaskCase {
  const char* what;
  GsBuffer buffer;
  PixelRect rect;
  std::vector<u32> pages;
};

constexpr u32 kPageAt3 = 3 * kPageBlocks;

// Rectangles of a run as sprites make them, on few pages of each geometry.
struct Spread {
  GsBuffer buffer;
  s32 extent;   // corners fall in -extent / 8 .. extent
  s32 largest;  // sides up to this, some reversed
};
constexpr Spread kSpreads[] = {
    {{0, 10, kPsmCt32}, 700, 72},                 // rectangles three rows of pages high
    {{3 * kPageBlocks, 4, kPsmCt16}, 300, 140},   // 64 x 64 pages
    {{0x2000, 4, kPsmT8}, 300, 150},              // 128 x 64 pages, half as many per row
    {{17, 2, kPsmT4}, 400, 200},                  // 128 x 128 pages, unaligned base
    {{0, 32, kPsmCt32}, 2047, 64},                // the whole square, corners past it
    {{500 * kPageBlocks, 1, kPsmZ24}, 2200, 40},  // wrapping past page 511
};

}  // namespace

TEST(PageSet, RangesWrapAndProgramWordsAreLittleEndianHalves) {
  PageSet s;
  s.setRange(510, 4);
  EXPECT_EQ(listOf(s), (std::vector<u32>{0, 1, 510, 511}));
  s.setRange(60, 70);
  EXPECT_EQ(s.count(), 74u);
  EXPECT_EQ(s.word(1), ~u64{0});
  const auto words = pagesOf({0, 33, 511}).programWords();
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(words[15], 0x80000000u);
  PageSet whole;
  whole.setRange(7, 600);
  EXPECT_EQ(whole, PageSet::all());
  EXPECT_EQ(PageSet{}.first(), PageSet::kPages);
}

TEST(PageMask, TableOfRectangles) {
  const MaskCase cases[] = {
      {"one page-sized area", {0, 10, kPsmCt32}, {0, 0, 63, 31}, {0}},
      {"an unaligned base marks two pages per area", {5, 10, kPsmCt32}, {0, 0, 63, 31}, {0, 1}},
      {"a single pixel of an unaligned base too", {5, 10, kPsmCt32}, {3, 3, 3, 3}, {0, 1}},
      {"row 1 column 1 of a base at page 3", {kPageAt3, 10, kPsmCt32}, {64, 32, 127, 63}, {14}},
      {"unaligned, row 1 column 1", {kPageAt3 + 7, 10, kPsmCt32}, {64, 32, 127, 63}, {14, 15}},
      {"two columns, two rows", {0, 4, kPsmCt32}, {60, 30, 70, 40}, {0, 1, 4, 5}},
      {"16-bit pages are 64 high", {0, 2, kPsmCt16}, {0, 0, 63, 64}, {0, 2}},
      {"depth uses its family's pages", {0, 2, kPsmZ16s}, {0, 63, 0, 63}, {0}},
      {"PSMT8 bw 2: one page per row", {0, 2, kPsmT8}, {0, 64, 127, 127}, {1}},
      {"PSMT8 bw 4: two pages per row", {0, 4, kPsmT8}, {0, 64, 127, 127}, {2}},
      {"PSMT8 bw 1 still one page per row", {0, 1, kPsmT8}, {0, 64, 0, 64}, {1}},
      {"PSMT4 pages are 128 x 128", {0, 4, kPsmT4}, {128, 128, 255, 255}, {3}},
      {"width 0 counts one page per row", {0, 0, kPsmCt32}, {0, 32, 0, 32}, {1}},
      {"negative corners clipped to 0", {0, 1, kPsmCt32}, {-100, -100, 10, 10}, {0}},
      {"far corners clipped to 2,047", {0, 32, kPsmCt32}, {2000, 2040, 5000, 5000}, {511}},
      {"pages past the end wrap to 0", {511 * kPageBlocks, 1, kPsmCt32}, {0, 0, 63, 63}, {0, 511}},
      {"the next page of the last wraps", {511 * kPageBlocks + 1, 1, kPsmCt32}, {0, 0, 63, 31}, {0, 511}},
      {"empty: x1 below x0", {0, 1, kPsmCt32}, {10, 0, 9, 0}, {}},
      {"empty: y1 below y0", {0, 1, kPsmCt32}, {0, 10, 0, 9}, {}},
      {"empty: wholly right of 2,047", {0, 1, kPsmCt32}, {2048, 0, 3000, 10}, {}},
      {"empty: wholly above 0", {0, 1, kPsmCt32}, {0, -20, 10, -1}, {}},
  };
  for (const MaskCase& c : cases) EXPECT_EQ(listOf(pageMask(c.buffer, c.rect)), c.pages) << c.what;
}

// A run's pages gathered rectangle by rectangle are the union of each one's.
TEST(BufferPages, GatheredPagesAreTheUnionOfEachRectangles) {
  std::mt19937 random(11);
  const auto uniform = [&](s32 lo, s32 hi) { return std::uniform_int_distribution<s32>(lo, hi)(random); };
  for (const GsBuffer& buffer : {GsBuffer{0, 10, kPsmCt32}, GsBuffer{5 * kPageBlocks + 3, 4, kPsmT4},
                                 GsBuffer{500 * kPageBlocks, 1, kPsmZ16}, GsBuffer{17, 3, kPsmT8}}) {
    BufferPages gathered(buffer);
    PageSet expected;
    for (int i = 0; i < 40; ++i) {
      const s32 x0 = uniform(-100, 2100), y0 = uniform(-100, 2100);
      const PixelRect rect{x0, y0, x0 + uniform(-5, 300), y0 + uniform(-5, 300)};
      gathered.add(rect);
      expected |= pageMask(buffer, rect);
    }
    EXPECT_EQ(gathered.pages(), expected) << buffer.bp;
  }
}

// Rectangles on areas marked in part, at the edges of what a lookup can
// tell: three rows high with one row missing, and across x = 1,024, where
// the lookup ends. Each must add its missing page and nothing else.
TEST(BufferPages, PartlyMarkedShapesAddTheirMissingPages) {
  const GsBuffer buffer{0, 32, kPsmCt32};  // 64 x 32 pages, 32 per row
  struct Step {
    const char* what;
    PixelRect rect;
    std::initializer_list<u32> pagesAfter;
  };
  const Step steps[] = {
      {"rows 0 and 1 of column 15", {960, 0, 1023, 63}, {15, 47}},
      {"three rows, the third new", {970, 10, 1000, 70}, {15, 47, 79}},
      {"the same again", {970, 10, 1000, 70}, {15, 47, 79}},
      {"two columns, the second past the lookup", {1000, 0, 1030, 5}, {15, 16, 47, 79}},
      {"two columns three rows, only the first whole", {1000, 20, 1030, 80}, {15, 16, 47, 48, 79, 80}},
      {"two rows from row 1, two columns, whole", {1000, 40, 1030, 90}, {15, 16, 47, 48, 79, 80}},
      {"three rows from row 1, the third new", {1000, 40, 1030, 100}, {15, 16, 47, 48, 79, 80, 111, 112}},
      {"wholly past the lookup", {1100, 100, 1200, 110}, {15, 16, 47, 48, 79, 80, 111, 112, 113, 114}},
  };
  BufferPages gathered(buffer);
  for (const Step& step : steps) {
    gathered.add(step.rect);
    EXPECT_EQ(listOf(gathered.pages()), std::vector<u32>(step.pagesAfter)) << step.what;
  }
}

// Many small rectangles on few pages, as a run of sprites has them: after the
// first ones most fall on areas marked before, and the lookup of those must
// agree with marking them. The union is compared as it grows.
TEST(BufferPages, ManySmallRectanglesKeepTheUnionExact) {
  std::mt19937 random(64);
  const auto uniform = [&](s32 lo, s32 hi) { return std::uniform_int_distribution<s32>(lo, hi)(random); };
  // One bitmap for all, reset between them: what one buffer marked must not
  // show in the next, whatever the page geometry.
  BufferPages gathered(kSpreads[0].buffer);
  for (const Spread& spread : kSpreads) {
    gathered.reset(spread.buffer);
    PageSet expected;
    for (int i = 1; i <= 4000; ++i) {
      const s32 x0 = uniform(-spread.extent / 8, spread.extent), y0 = uniform(-spread.extent / 8, spread.extent);
      const PixelRect rect{x0, y0, x0 + uniform(-4, spread.largest), y0 + uniform(-4, spread.largest)};
      gathered.add(rect);
      expected |= pageMask(spread.buffer, rect);
      if (i % 250 == 0) {
        ASSERT_EQ(gathered.pages(), expected) << spread.buffer.psm << " after " << i;
      }
    }
  }
}

// Rectangles in bulk, in groups of every size around the lookup's eight:
// one new rectangle in each, the others added before, so that a group is
// found whole unless the new one's lookup says otherwise. One corner in 20
// lies at the edges of 16-bit lanes or of the lookup. The pages are the
// union of each rectangle's after every group.
TEST(BufferPages, BulkRectanglesKeepTheUnionExact) {
  std::mt19937 random(8);
  const auto uniform = [&](s32 lo, s32 hi) { return std::uniform_int_distribution<s32>(lo, hi)(random); };
  constexpr s32 kEdges[] = {-65537, -32769, -32768, -1, 0, 1023, 1024, 2047, 2048, 32767, 32768, 65535, 65536};
  constexpr s32 kGroupSizes[] = {1, 7, 8, 9, 16, 3, 33, 64};
  BufferPages gathered(kSpreads[0].buffer);
  for (const Spread& spread : kSpreads) {
    gathered.reset(spread.buffer);
    PageSet expected;
    std::vector<PixelRect> added;
    for (int group = 0; group < 600; ++group) {
      const s32 x0 = uniform(-spread.extent / 8, spread.extent), y0 = uniform(-spread.extent / 8, spread.extent);
      PixelRect fresh{x0, y0, x0 + uniform(-4, spread.largest), y0 + uniform(-4, spread.largest)};
      s32* coordinates[] = {&fresh.x0, &fresh.y0, &fresh.x1, &fresh.y1};
      if (uniform(0, 19) == 0) *coordinates[uniform(0, 3)] = kEdges[uniform(0, static_cast<s32>(std::size(kEdges)) - 1)];
      const s32 size = kGroupSizes[group % std::size(kGroupSizes)];
      std::vector<PixelRect> rects(static_cast<size_t>(size), fresh);
      const s32 freshAt = uniform(0, size - 1);
      for (s32 i = 0; i < size && !added.empty(); ++i)
        if (i != freshAt) rects[static_cast<size_t>(i)] = added[static_cast<size_t>(uniform(0, static_cast<s32>(added.size()) - 1))];
      gathered.add(std::span<const PixelRect>(rects));
      added.push_back(fresh);
      expected |= pageMask(spread.buffer, fresh);
      ASSERT_EQ(gathered.pages(), expected) << spread.buffer.psm << " after group " << group;
    }
  }
}

// Corners the bulk lookup must not take for keys of other areas: past the
// lookup's width, beyond 16 bits, negative. Each group of eight holds seven
// copies of a rectangle marked before and one whose pages are new; the
// new pages must appear.
TEST(BufferPages, BulkCornersOutsideTheLookupAreNotAliased) {
  const GsBuffer buffer{0, 32, kPsmCt32};  // 64 x 32 pages, 32 per row
  const PixelRect known{0, 32, 63, 63};    // page 32; row 1 of the lookup
  struct Case {
    const char* what;
    PixelRect rect;
  };
  const Case cases[] = {
      {"x past 1,023, whose column wraps into the next row", {1024, 0, 1030, 5}},
      {"x past 32,767, saturating", {32768 + 10, 0, 32768 + 20, 5}},
      {"x past 65,535, wrapping in 16 bits", {65536 + 5, 32, 65536 + 10, 40}},
      {"y past 2,047", {0, 2048, 10, 2050}},
      {"x negative, to 0", {-65536, 40, 5, 45}},
      {"y negative, to row 1", {10, -65536 + 40, 20, 40}},
  };
  for (const Case& c : cases) {
    BufferPages gathered(buffer);
    gathered.add(known);
    std::vector<PixelRect> group(8, known);
    group[5] = c.rect;
    gathered.add(std::span<const PixelRect>(group));
    EXPECT_EQ(gathered.pages(), pageMask(buffer, known) | pageMask(buffer, c.rect)) << c.what;
  }
}

TEST(CoveredPageMask, TableOfRectangles) {
  const MaskCase cases[] = {
      {"an exact page-sized rectangle", {0, 2, kPsmCt32}, {0, 0, 63, 31}, {0}},
      {"one pixel short in x", {0, 2, kPsmCt32}, {0, 0, 62, 31}, {}},
      {"one pixel short in y", {0, 2, kPsmCt32}, {0, 0, 63, 30}, {}},
      {"starting one pixel in", {0, 2, kPsmCt32}, {1, 0, 127, 31}, {1}},
      {"an unaligned base covers nothing", {1, 2, kPsmCt32}, {0, 0, 127, 63}, {}},
      {"a negative x0 covers nothing", {0, 2, kPsmCt32}, {-1, 0, 63, 31}, {}},
      {"a negative y0 covers nothing", {0, 2, kPsmCt32}, {0, -1, 63, 31}, {}},
      {"three columns, two rows of width 4", {0, 4, kPsmCt32}, {0, 0, 200, 70}, {0, 1, 2, 4, 5, 6}},
      {"columns past the buffer's row are not its pages", {0, 1, kPsmCt32}, {0, 0, 127, 31}, {0}},
      {"base at page 3, 16-bit", {kPageAt3, 1, kPsmCt16}, {0, 0, 63, 127}, {3, 4}},
      {"PSMT4 page of 128 x 128", {0, 4, kPsmT4}, {0, 0, 127, 127}, {0}},
      {"PSMT8 bw 2", {0, 2, kPsmT8}, {0, 0, 127, 127}, {0, 1}},
      {"far corners clipped to 2,047", {0, 32, kPsmCt32}, {1984, 2016, 9000, 9000}, {511}},
      {"empty rectangle", {0, 2, kPsmCt32}, {64, 0, 63, 31}, {}},
  };
  for (const MaskCase& c : cases) {
    const PageSet covered = coveredPageMask(c.buffer, c.rect);
    EXPECT_EQ(listOf(covered), c.pages) << c.what;
    EXPECT_TRUE(pageMask(c.buffer, c.rect).contains(covered)) << c.what;
  }
}

namespace {

// The second model: the page of each pixel is its byte address in GsMemory's
// layout / 8,192.
u32 pixelPage(const GsBuffer& b, u32 x, u32 y) {
  const PsmLayout layout = psmLayout(b.psm);
  const u32 unit = pixelAddress(layout, static_cast<u16>(b.bp), static_cast<u16>(b.bw), x, y);
  return static_cast<u32>(u64{unit} * layout.unitBits / 8 / kPageBytes);
}

PageSet touchedPages(const GsBuffer& b, const PixelRect& r) {
  PageSet pages;
  for (s32 y = std::max(r.y0, 0); y <= std::min(r.y1, 2047); ++y)
    for (s32 x = std::max(r.x0, 0); x <= std::min(r.x1, 2047); ++x)
      pages.set(pixelPage(b, static_cast<u32>(x), static_cast<u32>(y)));
  return pages;
}

// Pages every element (word, halfword, byte or nibble) of which some pixel of
// the rectangle holds.
PageSet wholePages(const GsBuffer& b, const PixelRect& r) {
  const PsmLayout layout = psmLayout(b.psm);
  const u32 perPage = kPageBytes * 8 / layout.unitBits;
  std::vector<bool> seen(u64{kGsMemoryBytes} * 8 / layout.unitBits);
  std::vector<u32> count(kGsMemoryPages);
  for (s32 y = r.y0; y <= std::min(r.y1, 2047); ++y)
    for (s32 x = r.x0; x <= std::min(r.x1, 2047); ++x) {
      const u32 unit = pixelAddress(layout, static_cast<u16>(b.bp), static_cast<u16>(b.bw), static_cast<u32>(x),
                                    static_cast<u32>(y));
      if (!seen[unit]) ++count[unit / perPage];
      seen[unit] = true;
    }
  PageSet pages;
  for (u32 p = 0; p < kGsMemoryPages; ++p)
    if (count[p] == perPage) pages.set(p);
  return pages;
}

constexpr u32 kAllFormats[] = {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16s, kPsmT8,  kPsmT4, kPsmT8h,
                               kPsmT4hl, kPsmT4hh, kPsmZ32,  kPsmZ24,   kPsmZ16, kPsmZ16s};

}  // namespace

// pageMask against the pages the pixels touch, for random rectangles of
// every format. For a page-aligned base the two are the same set; an
// unaligned base marks both pages of every area it reaches, so the pixels'
// pages are inside the mask and a rectangle of whole areas gives exactly them.
TEST(PageMask, EqualsThePagesOfEveryPixel) {
  std::mt19937 random(64);
  const auto uniform = [&](s32 lo, s32 hi) { return std::uniform_int_distribution<s32>(lo, hi)(random); };
  for (u32 psm : kAllFormats) {
    const PsmLayout layout = psmLayout(psm);
    for (int i = 0; i < 16; ++i) {
      // The GS's own addressing gives 8- and 4-bit buffers of width 0 or 1
      // no page per row, which the mask counts as one: widths start at 2.
      const u32 bw = static_cast<u32>(uniform(layout.halfWidth ? 2 : 1, 20));
      const bool aligned = i % 2 == 0;
      const u32 bp = static_cast<u32>(uniform(0, 511)) * kPageBlocks + (aligned ? 0 : static_cast<u32>(uniform(1, 31)));
      const GsBuffer b{bp, bw, psm};
      const s32 x0 = uniform(-300, 2100), y0 = uniform(-300, 2100);
      const PixelRect r{x0, y0, x0 + uniform(0, 250), y0 + uniform(0, 150)};
      const PageSet mask = pageMask(b, r), touched = touchedPages(b, r);
      if (aligned) {
        EXPECT_EQ(mask, touched) << psm << " bp " << bp << " bw " << bw << " " << r.x0 << "," << r.y0;
      } else {
        EXPECT_TRUE(mask.contains(touched)) << psm << " bp " << bp << " bw " << bw;
        const s32 w = 1 << layout.pageWidthLog2, h = 1 << layout.pageHeightLog2;
        const s32 ax = std::clamp(x0, 0, 2047) / w * w, ay = std::clamp(y0, 0, 2047) / h * h;
        const PixelRect whole{ax, ay, ax + w - 1, ay + h - 1};
        EXPECT_EQ(pageMask(b, whole), touchedPages(b, whole)) << psm << " bp " << bp << " bw " << bw;
      }
    }
  }
}

// coveredPageMask against the pages all of whose elements pixels of the
// rectangle hold, for page-aligned bases and rectangles inside the buffer's
// rows of pages (a page elsewhere is the page of another area too).
TEST(CoveredPageMask, EqualsThePagesWhollyInside) {
  std::mt19937 random(4112);
  const auto uniform = [&](s32 lo, s32 hi) { return std::uniform_int_distribution<s32>(lo, hi)(random); };
  for (u32 psm : kAllFormats) {
    const PsmLayout layout = psmLayout(psm);
    const s32 w = 1 << layout.pageWidthLog2, h = 1 << layout.pageHeightLog2;
    for (int i = 0; i < 6; ++i) {
      const u32 bw = static_cast<u32>(uniform(layout.halfWidth ? 2 : 1, 8));
      const GsBuffer b{static_cast<u32>(uniform(0, 511)) * kPageBlocks, bw, psm};
      const s32 width = static_cast<s32>(pageGeometry(psm, bw).perRow) * w;
      const s32 x0 = uniform(0, width - 1), y0 = uniform(0, 4 * h);
      const PixelRect r{x0, y0, uniform(x0, std::min(width - 1, x0 + 3 * w)), y0 + uniform(0, 3 * h)};
      EXPECT_EQ(coveredPageMask(b, r), wholePages(b, r)) << psm << " bw " << bw << " " << r.x0 << "," << r.y0 << " "
                                                         << r.x1 << "," << r.y1;
    }
  }
}

TEST(SurfacePageRect, TableOfPageSets) {
  struct Case {
    const char* what;
    SurfaceShape surface;
    std::initializer_list<u32> pages;
    u32 scale;
    SampleRect rect;
  };
  const SurfaceShape small{{0, 2, kPsmCt32}, 128, 64};
  const SurfaceShape unaligned{{5, 2, kPsmCt32}, 128, 64};
  const Case cases[] = {
      {"the first page", small, {0}, 1, {0, 0, 64, 32}},
      {"row 1 column 1", small, {3}, 1, {64, 32, 128, 64}},
      {"a page past the surface's rows is skipped", small, {4}, 1, {}},
      {"and does not widen the union", small, {0, 4}, 1, {0, 0, 64, 32}},
      {"the union times the scale", small, {0, 3}, 2, {0, 0, 256, 128}},
      {"unaligned: page 1 also holds area 0", unaligned, {1}, 1, {0, 0, 128, 32}},
      {"unaligned: area 511 is past the rows", unaligned, {0}, 1, {0, 0, 64, 32}},
      {"16-bit rows of 64, cut to the height", {{0, 1, kPsmCt16}, 64, 100}, {1}, 3, {0, 192, 192, 300}},
      {"pages before the base are past the rows", {{10 * kPageBlocks, 1, kPsmZ24}, 64, 64}, {9}, 1, {}},
      {"columns beyond the width are cut", {{0, 40, kPsmCt32}, 2048, 32}, {39}, 1, {}},
      {"no pages", small, {}, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(surfacePageRect(c.surface, pagesOf(c.pages), c.scale), c.rect) << c.what;
}
