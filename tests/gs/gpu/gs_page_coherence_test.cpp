// The coherence bookkeeping: each operation's effect on owners, page sets
// and versions, row by row, and a fake renderer that keeps a content number
// per page in GS memory and in each surface, moves data only where the
// bookkeeping says, and must always find the newest data.
#include "gs/gpu/gs_page_coherence.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <random>

namespace {

PageSet pagesOf(std::initializer_list<u32> pages) {
  PageSet s;
  for (u32 p : pages) s.set(p);
  return s;
}

constexpr u32 kSurfaceA = 0;
constexpr u32 kSurfaceB = 1;

// A page's 32 block counters, all equal to `value`.
void expectPageVersions(const GsPageCoherence& c, u32 page, u32 value) {
  for (u32 b = 0; b < kPageBlocks; ++b) EXPECT_EQ(c.blockVersion(page * kPageBlocks + b), value) << page << "/" << b;
}

}  // namespace

TEST(PageCoherence, StartsWithNoOwnerAndEmptySets) {
  const GsPageCoherence c;
  for (u32 p = 0; p < PageSet::kPages; ++p) ASSERT_EQ(c.pageOwner(p), GsPageCoherence::kNoOwner);
  EXPECT_TRUE(c.ownedPages().none() && c.dirtyPages().none() && c.stalePages().none() && c.loadedPages().none() &&
              c.drawnPages().none());
  EXPECT_EQ(c.blockVersion(0) + c.blockVersion(kGsMemoryBlocks - 1), 0u);
}

TEST(PageCoherence, LoadingTakesPagesFromTheirOldOwner) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({1, 2}));
  EXPECT_EQ(c.pageOwner(1), 0);
  EXPECT_EQ(c.loadedPages(), pagesOf({1, 2}));
  c.loaded(kSurfaceB, pagesOf({2, 3}));
  EXPECT_EQ(c.ownedBy(kSurfaceA), pagesOf({1}));
  EXPECT_EQ(c.ownedBy(kSurfaceB), pagesOf({2, 3}));
  EXPECT_EQ(c.ownedPages(), pagesOf({1, 2, 3}));
  EXPECT_EQ(c.pagesToLoad(kSurfaceA, pagesOf({1, 2})), pagesOf({2}));
}

TEST(PageCoherence, ClaimWithoutLoadClearsDirtyAndStale) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({4, 5}));
  c.surfacesDrawn({pagesOf({4}), kSurfaceA, {}, GsPageCoherence::kNoOwner, false});
  c.gsMemoryDrawn(pagesOf({5}));
  ASSERT_EQ(c.dirtyPages(), pagesOf({4}));
  ASSERT_EQ(c.stalePages(), pagesOf({5}));
  c.claim(kSurfaceB, pagesOf({4, 5}));
  EXPECT_EQ(c.pageOwner(4), 1);
  EXPECT_EQ(c.pageOwner(5), 1);
  EXPECT_TRUE(c.dirtyPages().none());
  EXPECT_TRUE(c.stalePages().none());
  EXPECT_TRUE(c.ownedBy(kSurfaceA).none());
  EXPECT_TRUE(c.pagesToLoad(kSurfaceB, pagesOf({4, 5})).none());
}

TEST(PageCoherence, ReleaseLeavesThePagesWithoutOwner) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({7, 8}));
  c.gsMemoryDrawn(pagesOf({8}));
  c.loaded(kSurfaceB, pagesOf({9}));
  c.release(kSurfaceA);
  EXPECT_EQ(c.pageOwner(7), GsPageCoherence::kNoOwner);
  EXPECT_EQ(c.ownedPages(), pagesOf({9}));
  EXPECT_TRUE(c.stalePages().none());
  EXPECT_EQ(c.loadedPages(), pagesOf({9}));
  EXPECT_EQ(c.pagesToLoad(kSurfaceA, pagesOf({7})), pagesOf({7}));
  c.release(5);  // a surface that never owned a page
  EXPECT_EQ(c.ownedPages(), pagesOf({9}));
}

TEST(PageCoherence, WriteBackOrderFollowsTheFirstDirtyPage) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({7}));
  c.loaded(kSurfaceB, pagesOf({3, 9}));
  c.surfacesDrawn({pagesOf({7}), kSurfaceA, {}, GsPageCoherence::kNoOwner, false});
  c.surfacesDrawn({pagesOf({3, 9}), kSurfaceB, {}, GsPageCoherence::kNoOwner, false});
  const PageSet all = PageSet::all();
  EXPECT_TRUE(c.needsWriteBack(pagesOf({9})));
  EXPECT_FALSE(c.needsWriteBack(pagesOf({8})));
  EXPECT_EQ(c.firstDirtyOwner(all), 1);
  c.wroteBack(kSurfaceB);
  EXPECT_EQ(c.firstDirtyOwner(all), 0);
  EXPECT_EQ(c.firstDirtyOwner(pagesOf({3, 9})), GsPageCoherence::kNoOwner);
  c.wroteBack(kSurfaceA);
  EXPECT_TRUE(c.dirtyPages().none());
}

// The rows of the table of operations, each on a fresh state with surface A
// owning pages 1 and 2 (loaded) and surface B owning page 3.
TEST(PageCoherence, GsMemoryDrawMakesOwnedPagesStale) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({1, 2}));
  c.gsMemoryDrawn(pagesOf({2, 6}));
  EXPECT_EQ(c.stalePages(), pagesOf({2}));
  EXPECT_EQ(c.drawnPages(), pagesOf({2, 6}));
  EXPECT_EQ(c.pageOwner(6), GsPageCoherence::kNoOwner);
  expectPageVersions(c, 2, 1);
  expectPageVersions(c, 6, 1);
  expectPageVersions(c, 1, 0);
  EXPECT_EQ(c.pagesToLoad(kSurfaceA, pagesOf({1, 2})), pagesOf({2}));
}

TEST(PageCoherence, SurfaceDrawMakesItsOwnPagesDirty) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({1, 2}));
  c.loaded(kSurfaceB, pagesOf({3}));
  // Frame pages 1 and 5 (5 unowned: its surface could not take it); depth
  // page 3 not written.
  c.surfacesDrawn({pagesOf({1, 5}), kSurfaceA, pagesOf({3}), static_cast<s32>(kSurfaceB), false});
  EXPECT_EQ(c.dirtyPages(), pagesOf({1}));
  EXPECT_EQ(c.drawnPages(), pagesOf({1, 5}));
  expectPageVersions(c, 1, 1);
  expectPageVersions(c, 3, 0);
  c.surfacesDrawn({pagesOf({2}), kSurfaceA, pagesOf({3}), static_cast<s32>(kSurfaceB), true});
  EXPECT_EQ(c.dirtyPages(), pagesOf({1, 2, 3}));
  EXPECT_EQ(c.drawnPages(), pagesOf({1, 2, 5}));
  expectPageVersions(c, 3, 1);
}

TEST(PageCoherence, UploadCoveringAnOwnedPageLeavesItOwnedAndStale) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({1, 2}));
  c.surfacesDrawn({pagesOf({1, 2}), kSurfaceA, {}, GsPageCoherence::kNoOwner, false});
  // The upload covers page 1 whole and touches page 2.
  const GsBuffer buffer{1 * kPageBlocks, 1, kPsmCt32};
  const PixelRect rect{0, 0, 63, 40};
  const PageSet touched = pageMask(buffer, rect), covered = coveredPageMask(buffer, rect);
  ASSERT_EQ(touched, pagesOf({1, 2}));
  ASSERT_EQ(covered, pagesOf({1}));
  c.uploadCovers(covered);
  EXPECT_EQ(c.dirtyPages(), pagesOf({2}));  // the renderer writes page 2 back now
  c.wroteBack(kSurfaceA);
  c.uploaded(touched, buffer, rect);
  EXPECT_EQ(c.pageOwner(1), 0);
  EXPECT_EQ(c.stalePages(), pagesOf({1, 2}));
  EXPECT_TRUE(c.drawnPages().none());
  expectPageVersions(c, 1, 2);
  // Rows 32 to 40 reach the first two rows of blocks of page 2 (0, 1, 4, 5,
  // ... and 2, 3, 6, 7, ...), rows 48 to 55 (blocks 8, 9, ...) not.
  EXPECT_EQ(c.blockVersion(2 * kPageBlocks + 2), 2u);
  EXPECT_EQ(c.blockVersion(2 * kPageBlocks + 8), 1u);
  // The next draw on the surface loads both again.
  EXPECT_EQ(c.pagesToLoad(kSurfaceA, pagesOf({1, 2})), pagesOf({1, 2}));
}

TEST(PageCoherence, LocalCopyMakesOwnedDestinationPagesStale) {
  GsPageCoherence c;
  c.loaded(kSurfaceA, pagesOf({1, 2}));
  c.copiedLocally(pagesOf({2, 8}));
  EXPECT_EQ(c.stalePages(), pagesOf({2}));
  EXPECT_TRUE(c.drawnPages().none());
  expectPageVersions(c, 8, 1);
  expectPageVersions(c, 1, 0);
}

TEST(BlockVersions, APsmt4RectangleRaisesEachBlockOnce) {
  GsPageCoherence c;
  // One PSMT4 page of 128 x 128 in steps of 32 x 16: 4 x 8 steps, one per block.
  c.bumpBlockVersions({2 * kPageBlocks, 2, kPsmT4}, {0, 0, 127, 127});
  expectPageVersions(c, 2, 1);
  expectPageVersions(c, 1, 0);
  expectPageVersions(c, 3, 0);
  // An unaligned corner starts at its block; steps address inside the rectangle.
  GsPageCoherence d;
  d.bumpBlockVersions({0, 2, kPsmT4}, {20, 10, 40, 20});
  u32 raised = 0;
  for (u32 b = 0; b < kPageBlocks; ++b) raised += d.blockVersion(b);
  EXPECT_EQ(raised, 4u);  // x blocks 0 and 1, y blocks 0 and 1
}

TEST(BlockVersions, SumChangesWithAWriteIntoItsBlocksOnly) {
  struct Case {
    GsBuffer buffer;
    PixelRect rect;  // whole blocks
  };
  const Case cases[] = {
      {{0, 2, kPsmCt32}, {8, 8, 23, 15}},
      {{40, 4, kPsmZ24}, {64, 32, 71, 47}},
      {{3, 2, kPsmCt16s}, {16, 8, 47, 15}},
      {{0, 4, kPsmT8}, {16, 16, 47, 31}},
      {{64, 4, kPsmT4}, {32, 16, 63, 47}},
  };
  for (const Case& k : cases) {
    GsPageCoherence c;
    const auto writeAt = [&](s32 x, s32 y) {
      const u64 before = c.versionSum(k.buffer, k.rect);
      c.bumpBlockVersions(k.buffer, {x, y, x, y});
      return c.versionSum(k.buffer, k.rect) != before;
    };
    for (s32 y = k.rect.y0; y <= k.rect.y1; y += 3)
      for (s32 x = k.rect.x0; x <= k.rect.x1; x += 5) EXPECT_TRUE(writeAt(x, y)) << k.buffer.psm << " " << x << "," << y;
    EXPECT_TRUE(writeAt(k.rect.x1, k.rect.y1)) << k.buffer.psm;
    for (s32 x = k.rect.x0 - 1; x <= k.rect.x1 + 1; ++x) {
      EXPECT_FALSE(writeAt(x, k.rect.y0 - 1)) << k.buffer.psm << " above " << x;
      EXPECT_FALSE(writeAt(x, k.rect.y1 + 1)) << k.buffer.psm << " below " << x;
    }
    for (s32 y = k.rect.y0; y <= k.rect.y1; ++y) {
      EXPECT_FALSE(writeAt(k.rect.x0 - 1, y)) << k.buffer.psm << " left " << y;
      EXPECT_FALSE(writeAt(k.rect.x1 + 1, y)) << k.buffer.psm << " right " << y;
    }
  }
}

namespace {

// The fake renderer: page contents are numbers; every write makes a new one.
// It keeps the truth, what GS memory holds, what each surface holds, and does
// what the renderer does before and after each operation.
class FakeRenderer {
public:
  static constexpr u32 kSurfaces = 3;

  void syncPages(const PageSet& pages) {
    for (s32 o; (o = c.firstDirtyOwner(pages)) != GsPageCoherence::kNoOwner;) writeBack(static_cast<u32>(o));
  }
  void writeBack(u32 s) {
    (c.ownedBy(s) & c.dirtyPages()).forEach([&](u32 p) { memory[p] = surface[s][p]; });
    c.wroteBack(s);
  }
  void loadSurface(u32 s, const PageSet& wanted, const PageSet& claim) {
    PageSet load = c.pagesToLoad(s, wanted);
    c.claim(s, load & claim);
    load.remove(claim);
    if (load.none()) return;
    syncPages(load);
    load.forEach([&](u32 p) { surface[s][p] = memory[p]; });
    c.loaded(s, load);
  }
  // The draw writes every page of `frame` (those of `claim` whole).
  void surfaceDraw(u32 s, const PageSet& frame, const PageSet& claim, const PageSet& texture) {
    loadSurface(s, frame, claim);
    syncPages(texture);
    expectCurrent(texture);
    frame.forEach([&](u32 p) { truth[p] = surface[s][p] = ++next; });
    c.surfacesDrawn({frame, s, {}, GsPageCoherence::kNoOwner, false});
  }
  void memoryDraw(const PageSet& reads, const PageSet& writes) {
    syncPages(reads);
    syncPages(writes);
    expectCurrent(reads);
    writes.forEach([&](u32 p) { truth[p] = memory[p] = ++next; });
    c.gsMemoryDrawn(writes);
  }
  void upload(const PageSet& touched, const PageSet& covered) {
    c.uploadCovers(covered);
    syncPages(touched);
    touched.forEach([&](u32 p) { truth[p] = memory[p] = ++next; });
    c.uploaded(touched, {}, {});
  }
  void copy(const PageSet& from, const PageSet& to) {
    syncPages(from);
    syncPages(to);
    expectCurrent(from);
    to.forEach([&](u32 p) { truth[p] = memory[p] = ++next; });
    c.copiedLocally(to);
  }
  // GS memory, once synced, holds the newest data.
  void expectCurrent(const PageSet& pages) {
    pages.forEach([&](u32 p) { EXPECT_EQ(memory[p], truth[p]) << "page " << p; });
  }
  // Every page's newest copy is where the page sets say.
  void expectConsistent() {
    for (u32 p = 0; p < PageSet::kPages; ++p) {
      const s32 o = c.pageOwner(p);
      if (c.dirtyPages().test(p)) {
        ASSERT_NE(o, GsPageCoherence::kNoOwner) << p;
        EXPECT_EQ(surface[o][p], truth[p]) << "dirty page " << p;
      } else {
        EXPECT_EQ(memory[p], truth[p]) << "clean page " << p;
      }
      if (o != GsPageCoherence::kNoOwner && !c.stalePages().test(p)) {
        EXPECT_EQ(surface[o][p], truth[p]) << "owned page " << p;
      }
      EXPECT_FALSE(o == GsPageCoherence::kNoOwner && c.stalePages().test(p)) << p;
    }
  }

  GsPageCoherence c;
  std::array<u32, PageSet::kPages> truth{}, memory{};
  std::array<std::array<u32, PageSet::kPages>, kSurfaces> surface{};
  u32 next = 0;
};

}  // namespace

TEST(PageCoherence, AFakeRendererAlwaysFindsTheNewestData) {
  std::mt19937 random(112);
  const auto uniform = [&](u32 lo, u32 hi) { return std::uniform_int_distribution<u32>(lo, hi)(random); };
  // Small random sets over 24 pages, so that operations meet often.
  const auto someSet = [&] {
    PageSet s;
    s.setRange(uniform(0, 20), uniform(0, 4));
    return s;
  };
  FakeRenderer r;
  for (int step = 0; step < 4000; ++step) {
    switch (uniform(0, 5)) {
      case 0: {
        const PageSet frame = someSet();
        r.surfaceDraw(uniform(0, FakeRenderer::kSurfaces - 1), frame, frame & someSet(), someSet());
        break;
      }
      case 1: r.memoryDraw(someSet(), someSet()); break;
      case 2: {
        const PageSet touched = someSet();
        r.upload(touched, touched & someSet());
        break;
      }
      case 3: r.copy(someSet(), someSet()); break;
      case 4: {
        const PageSet read = someSet();
        r.syncPages(read);
        r.expectCurrent(read);
        break;
      }
      case 5: {
        // A surface remade larger: written back, then its pages released.
        const u32 s = uniform(0, FakeRenderer::kSurfaces - 1);
        r.writeBack(s);
        r.c.release(s);
        break;
      }
    }
    r.expectConsistent();
    if (testing::Test::HasFailure()) {
      FAIL() << "at step " << step;
    }
  }
  r.syncPages(PageSet::all());
  r.expectCurrent(PageSet::all());
}
