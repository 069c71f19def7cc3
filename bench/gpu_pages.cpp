// Speed of the graphics-card renderer's coherence decisions: for a batch of
// 16,384 textured sprites drawn as one run into GS memory, the pages of each
// sprite's frame rectangle and texel rectangle gathered, then for the run
// the test whether either set needs a write-back and the bookkeeping of the
// draw (versions, stale and drawn pages). The rectangles are the draw's own,
// worked out once per primitive for its records and shared by the
// classification and the pages: they are made before the timing, and their
// making from the sprites' corners is timed apart and shown for scale. The
// reference is the CPU renderer's band bucketing of the same batch. Prints
// both times per batch and the ratio; the target is at most 0.25. Each
// figure is the best of many rounds, taken in turns: the band bucketing's
// best keeps falling for hundreds of rounds (the coherence's settles within
// a few), so a handful of rounds would flatter the ratio.
// Run a release build: build/release/bench/bench_gpu_pages [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "best_time.h"
#include "gs/gpu/gs_page_coherence.h"
#include "gs/gs_batch.h"

namespace {

constexpr int kDefaultRounds = 2000;
constexpr u32 kSprites = 16384;
constexpr int kWidth = 640;
constexpr int kHeight = 448;
constexpr int kSubpixel = 16;  // 12.4 coordinates
constexpr int kPixelCeiling = 15;
constexpr double kTargetRatio = 0.25;

GsDrawState spriteState() {
  GsDrawState s;
  s.fbp = 0;
  s.fbw = kWidth / 64;
  s.fpsm = kPsmCt32;
  s.sx1 = kWidth - 1;
  s.sy1 = kHeight - 1;
  s.tme = 1;
  s.tbp = 0x2000;
  s.tbw = 4;
  s.tpsm = kPsmT8;
  s.tw = s.th = 256;
  return s;
}

// Sprites of 8 to 40 pixels scattered over the screen, each showing a part
// of a 256 x 256 texture of its own size.
void fillBatch(GsBatch& batch) {
  std::mt19937 random(4112);
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  batch.records.addState(spriteState());
  for (u32 i = 0; i < kSprites; ++i) {
    const int w = uniform(8, 40), h = uniform(8, 40);
    const int x = uniform(0, (kWidth - w) * kSubpixel), y = uniform(0, (kHeight - h) * kSubpixel);
    const int u = uniform(0, 255 - w), v = uniform(0, 255 - h);
    GsVertex corner[3];
    corner[0].x = x;
    corner[0].y = y;
    corner[0].U = static_cast<u32>(u * kSubpixel);
    corner[0].V = static_cast<u32>(v * kSubpixel);
    corner[1].x = x + w * kSubpixel;
    corner[1].y = y + h * kSubpixel;
    corner[1].U = static_cast<u32>((u + w) * kSubpixel);
    corner[1].V = static_cast<u32>((v + h) * kSubpixel);
    batch.records.addKick(corner, GsPrimitiveKind::kSprite);
  }
}

// The pixels a sprite covers: from the first pixel centre inside to the last.
PixelRect spritePixels(const GsVertex* v) {
  const auto first = [](s32 a, s32 b) { return (std::min(a, b) + kPixelCeiling) >> 4; };
  const auto last = [](s32 a, s32 b) { return ((std::max(a, b) + kPixelCeiling) >> 4) - 1; };
  return {first(v[0].x, v[1].x), first(v[0].y, v[1].y), last(v[0].x, v[1].x), last(v[0].y, v[1].y)};
}

PixelRect spriteTexels(const GsVertex* v) {
  const auto texel = [](u32 c) { return static_cast<s32>(c >> 4); };
  return {texel(std::min(v[0].U, v[1].U)), texel(std::min(v[0].V, v[1].V)), texel(std::max(v[0].U, v[1].U)),
          texel(std::max(v[0].V, v[1].V))};
}

// Each sprite's frame and texel rectangles, as the draw has them.
struct SpriteRects {
  std::vector<PixelRect> pixels;
  std::vector<PixelRect> texels;
};

[[gnu::noinline]] void makeRects(const GsBatch& batch, SpriteRects& rects) {
  for (u32 i = 0; i < batch.records.size(); ++i) {
    const GsKick& kick = batch.records.kick(i);
    rects.pixels[i] = spritePixels(kick.v);
    rects.texels[i] = spriteTexels(kick.v);
  }
}

// The decisions of the batch as the GS-memory draw makes them for a run:
// the pages of each primitive gathered, then the write-back test and the
// bookkeeping of the draw once. Counts the sets that need a write-back.
[[gnu::noinline]] u32 coherenceDecisions(const GsBatch& batch, const SpriteRects& rects, GsPageCoherence& coherence) {
  const GsDrawState& s = batch.records.stateOf(batch.records.kick(0));
  BufferPages frame({s.fbp, s.fbw, s.fpsm}), texture({s.tbp, s.tbw, s.tpsm});
  // In bulk as the draw adds them: a group of primitives at a time.
  const std::span<const PixelRect> pixels(rects.pixels), texels(rects.texels);
  for (size_t i = 0; i < pixels.size(); i += BufferPages::kBulkRects) {
    const size_t count = std::min<size_t>(BufferPages::kBulkRects, pixels.size() - i);
    frame.add(pixels.subspan(i, count));
    texture.add(texels.subspan(i, count));
  }
  const PageSet writes = frame.pages(), reads = texture.pages();
  const u32 syncs = (coherence.needsWriteBack(reads) ? 1 : 0) + (coherence.needsWriteBack(writes) ? 1 : 0);
  coherence.gsMemoryDrawn(writes);
  return syncs;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  GsBatch batch;
  fillBatch(batch);
  SpriteRects rects{std::vector<PixelRect>(batch.records.size()), std::vector<PixelRect>(batch.records.size())};
  GsPageCoherence coherence;
  // A surface owns and has drawn a few pages of the frame, so that the draws
  // make pages stale and the write-back test meets dirty pages.
  PageSet surfacePages;
  surfacePages.setRange(0, 4);
  coherence.loaded(0, surfacePages);
  coherence.surfacesDrawn({surfacePages, 0, {}, GsPageCoherence::kNoOwner, false});
  GsBandTable bandLast{};
  u64 serial = 0;
  u32 syncs = 0;
  size_t jobs = 0;
  BestTime rectsTime, pagesTime, bandsTime;
  for (int r = 0; r < rounds; ++r) {
    rectsTime.time([&] { makeRects(batch, rects); });
    pagesTime.time([&] { syncs = coherenceDecisions(batch, rects, coherence); });
    batch.bands.clear();
    bandsTime.time([&] { bucketBands(batch, serial++, bandLast); });
    jobs = batch.jobs.size();
  }
  const double ratio = pagesTime.best / bandsTime.best;
  std::printf("Best of %d rounds. Coherence of %u sprites: %.1f us, band bucketing %.1f us (%zu band jobs), ratio "
              "%.3f (at most %.2f); %u would write back; their rectangles from the corners %.1f us (ratio %.3f)\n",
              rounds, kSprites, pagesTime.best * 1e6, bandsTime.best * 1e6, jobs, ratio, kTargetRatio, syncs,
              rectsTime.best * 1e6, rectsTime.best / bandsTime.best);
  return ratio <= kTargetRatio ? 0 : 1;
}
