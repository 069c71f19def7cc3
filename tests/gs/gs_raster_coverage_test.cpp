// Which pixels the set-up hands to the pipeline: a counting writer adds 1 to
// each pixel it is given, and the counts are read back through GsMemory.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "test_pipelines.h"

namespace {

using namespace testing_support;
using Kind = GsPrimitiveKind;

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

GsPrimitive counting(Kind kind) { return framePrimitive(kind, countPixel, countSpan); }

// Pixels with a count in the w x h area at the origin; any count other than 1 fails.
Pixels coveredOnce(const Gs& gs, int w = 128, int h = 128) {
  Pixels out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const u32 n = frameWord(gs, x, y);
      EXPECT_LE(n, 1u) << "pixel " << x << "," << y << " drawn " << n << " times";
      if (n != 0) out.insert({x, y});
    }
  return out;
}

Pixels rectangle(int x0, int y0, int x1, int y1) {  // inclusive
  Pixels out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
  return out;
}

void triangle(Gs& gs, GsPrimitive p, GsVertex a, GsVertex b, GsVertex c, BandRows band = BandRows::all()) {
  p.v[0] = a;
  p.v[1] = b;
  p.v[2] = c;
  gs.drawRecord(p, band);
}

TEST(RasterCoverage, TrianglesSharingAnEdgeCoverItOnce) {
  // A square cut along either diagonal, in both windings, at pixel and
  // off-pixel corners.
  for (int offset : {0, 5}) {
    const s32 lo = 16 * 4 + offset, hi = 16 * 36 + offset;
    for (bool otherDiagonal : {false, true}) {
      for (bool reversed : {false, true}) {
        auto gs = std::make_unique<Gs>();
        const GsVertex a = at(lo, lo), b = at(hi, lo), c = at(hi, hi), d = at(lo, hi);
        GsVertex t1[3] = {a, b, c}, t2[3] = {a, c, d};
        if (otherDiagonal) {
          t1[0] = b; t1[1] = c; t1[2] = d;
          t2[0] = b; t2[1] = d; t2[2] = a;
        }
        if (reversed) {
          std::swap(t1[0], t1[2]);
          std::swap(t2[0], t2[2]);
        }
        triangle(*gs, counting(Kind::kTriangle), t1[0], t1[1], t1[2]);
        triangle(*gs, counting(Kind::kTriangle), t2[0], t2[1], t2[2]);
        // Corners at or after the first edge and before the second.
        const int first = (lo + 15) / 16, last = (hi + 15) / 16 - 1;
        EXPECT_EQ(coveredOnce(*gs), rectangle(first, first, last, last))
            << offset << " " << otherDiagonal << " " << reversed;
      }
    }
  }
}

// Doubled signed area of the triangle (a, b, p) in 12.4 units.
s64 cross(GsVertex a, GsVertex b, s64 px, s64 py) { return (s64{b.x} - a.x) * (py - a.y) - (s64{b.y} - a.y) * (px - a.x); }

TEST(RasterCoverage, RandomClosedFansCoverEachInsidePixelOnce) {
  std::mt19937 random(30);
  for (int fan = 0; fan < 20; ++fan) {
    auto gs = std::make_unique<Gs>();
    const GsVertex centre = at(64 * 16 + static_cast<s32>(random() % 16), 64 * 16 + static_cast<s32>(random() % 16));
    const int n = 4 + static_cast<int>(random() % 8);  // every wedge under half a turn
    std::vector<GsVertex> rim;
    for (int i = 0; i < n; ++i) {
      const double angle = 6.283185307179586 * (i + 0.2 + 0.6 * (random() % 100) / 100.0) / n;
      const double radius = 16.0 * (20 + random() % 40);
      rim.push_back(at(centre.x + static_cast<s32>(radius * std::cos(angle)), centre.y + static_cast<s32>(radius * std::sin(angle))));
    }
    for (int i = 0; i < n; ++i) triangle(*gs, counting(Kind::kTriangleFan), centre, rim[i], rim[(i + 1) % n]);
    // A pixel whose corner lies strictly inside the star-shaped union (inside
    // or on an inner edge of some triangle, off every rim edge) is drawn once.
    const Pixels drawn = coveredOnce(*gs);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const s64 px = 16 * x, py = 16 * y;
        bool inside = false, onRim = false;
        for (int i = 0; i < n; ++i) {
          const GsVertex& a = rim[i];
          const GsVertex& b = rim[(i + 1) % n];
          const s64 e0 = cross(centre, a, px, py), e1 = cross(a, b, px, py), e2 = cross(b, centre, px, py);
          // The rim runs counter-clockwise in these coordinates.
          if (e0 >= 0 && e1 >= 0 && e2 >= 0) inside = true;
          if (e1 == 0 && e0 >= 0 && e2 >= 0) onRim = true;
        }
        if (inside && !onRim) {
          EXPECT_TRUE(drawn.count({x, y})) << "fan " << fan << " misses " << x << "," << y;
        }
        if (!inside) {
          EXPECT_FALSE(drawn.count({x, y})) << "fan " << fan << " spills to " << x << "," << y;
        }
      }
  }
}

TEST(RasterCoverage, HorizontalTopEdgeInBottomEdgeOut) {
  for (bool reversed : {false, true}) {
    // Flat top at y = 2: its row is drawn.
    auto top = std::make_unique<Gs>();
    GsVertex t[3] = {at(16 * 2, 16 * 2), at(16 * 20, 16 * 2), at(16 * 2, 16 * 20)};
    if (reversed) std::swap(t[1], t[2]);
    triangle(*top, counting(Kind::kTriangle), t[0], t[1], t[2]);
    const Pixels a = coveredOnce(*top);
    EXPECT_TRUE(a.count({2, 2}) && a.count({19, 2})) << reversed;
    EXPECT_FALSE(a.count({20, 2}));
    // Flat bottom at y = 20: its row is not.
    auto bottom = std::make_unique<Gs>();
    GsVertex b[3] = {at(16 * 2, 16 * 2), at(16 * 20, 16 * 20), at(16 * 2, 16 * 20)};
    if (reversed) std::swap(b[1], b[2]);
    triangle(*bottom, counting(Kind::kTriangle), b[0], b[1], b[2]);
    const Pixels c = coveredOnce(*bottom);
    EXPECT_TRUE(c.count({2, 19}) && c.count({18, 19})) << reversed;
    for (int x = 0; x < 30; ++x) EXPECT_FALSE(c.count({x, 20})) << x;
    // The flat-top triangle's own rows: row y holds columns 2 to 19 - (y - 2)
    // minus its right edge's own points.
    EXPECT_EQ(a.size(), 18u * 19u / 2u) << reversed;
  }
}

TEST(RasterCoverage, ZeroAreaDrawsNothing) {
  auto gs = std::make_unique<Gs>();
  triangle(*gs, counting(Kind::kTriangle), at(0, 0), at(160, 160), at(320, 320));
  triangle(*gs, counting(Kind::kTriangle), at(32, 32), at(32, 32), at(32, 32));
  EXPECT_TRUE(coveredOnce(*gs).empty());
}

struct SpriteCase {
  s32 x0, y0, x1, y1;
  Pixels covered;
};

TEST(RasterCoverage, SpritesCoverCornersFromTheFirstEdgeBeforeTheSecond) {
  const SpriteCase cases[] = {
      {0, 0, 16, 16, {{0, 0}}},
      {8, 8, 24, 24, {{1, 1}}},
      {16, 16, 0, 0, {{0, 0}}},  // vertices in either order
      {24, 8, 8, 24, {{1, 1}}},
      {1, 1, 8, 8, {}},          // no corner inside
      {0, 0, 8, 8, {{0, 0}}},    // the corner on the first edge
      {1, 1, 48, 33, rectangle(1, 1, 2, 2)},
  };
  for (const SpriteCase& c : cases) {
    auto gs = std::make_unique<Gs>();
    GsPrimitive p = counting(Kind::kSprite);
    p.v[0] = at(c.x0, c.y0);
    p.v[1] = at(c.x1, c.y1);
    gs->drawRecord(p, BandRows::all());
    EXPECT_EQ(coveredOnce(*gs, 8, 8), c.covered) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

TEST(RasterCoverage, PointsRoundToTheNearestPixel) {
  auto gs = std::make_unique<Gs>();
  GsPrimitive p = counting(Kind::kPoint);
  p.v[0] = at(248, 7);  // 15.5 and 0.4375 pixels
  gs->drawRecord(p, BandRows::all());
  p.v[0] = at(40, 40);  // 2.5 pixels: rounds up
  gs->drawRecord(p, BandRows::all());
  EXPECT_EQ(coveredOnce(*gs, 32, 8), (Pixels{{16, 0}, {3, 3}}));
}

TEST(RasterCoverage, LinesAreRunsOfRoundedPoints) {
  auto gs = std::make_unique<Gs>();
  GsPrimitive p = counting(Kind::kLine);
  p.v[0] = at(16 * 5, 16 * 5);
  p.v[1] = at(16 * 5, 16 * 5);
  gs->drawRecord(p, BandRows::all());
  EXPECT_EQ(frameWord(*gs, 5, 5), 2u);  // a zero-length line is two points

  auto diagonal = std::make_unique<Gs>();
  p.v[0] = at(0, 0);
  p.v[1] = at(16 * 8, 16 * 4);  // eight steps in x, y = i / 2 rounded half away from zero
  diagonal->drawRecord(p, BandRows::all());
  EXPECT_EQ(coveredOnce(*diagonal, 16, 8),
            (Pixels{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}}));
}

// Every kind under a scissor draws exactly its unclipped pixels inside it.
TEST(RasterCoverage, EveryKindIsClippedByTheScissor) {
  struct Shape {
    Kind kind;
    std::vector<GsVertex> v;
  };
  const Shape shapes[] = {
      {Kind::kPoint, {at(16 * 3, 16 * 3)}},
      {Kind::kPoint, {at(16 * 12, 16 * 12)}},
      {Kind::kLine, {at(0, 16 * 6), at(16 * 30, 16 * 9)}},
      {Kind::kSprite, {at(16 * 2, 16 * 2), at(16 * 25, 16 * 27)}},
      {Kind::kTriangle, {at(16 * 1, 16 * 1), at(16 * 29, 16 * 4), at(16 * 7, 16 * 30)}},
  };
  for (const Shape& s : shapes) {
    auto whole = std::make_unique<Gs>();
    auto clipped = std::make_unique<Gs>();
    GsPrimitive p = counting(s.kind);
    std::copy(s.v.begin(), s.v.end(), p.v);
    whole->drawRecord(p, BandRows::all());
    p.sx0 = 4, p.sx1 = 11, p.sy0 = 5, p.sy1 = 13;
    clipped->drawRecord(p, BandRows::all());
    Pixels expected;
    for (auto [x, y] : coveredOnce(*whole, 40, 40))
      if (x >= 4 && x <= 11 && y >= 5 && y <= 13) expected.insert({x, y});
    EXPECT_EQ(coveredOnce(*clipped, 40, 40), expected) << static_cast<int>(s.kind);
  }
}

// The GS workers draw a batch band by band: the same pixels as drawn whole.
TEST(RasterCoverage, BandByBandEqualsWhole) {
  std::mt19937 random(16);
  auto coordinate = [&] { return static_cast<s32>(random() % (16 * 80)) - 16 * 8; };
  GsDrawBatch batch;
  const Kind kinds[] = {Kind::kPoint, Kind::kLine, Kind::kSprite, Kind::kTriangle, Kind::kTriangleStrip};
  for (int i = 0; i < 200; ++i) {
    GsPrimitive p = counting(kinds[random() % 5]);
    for (GsVertex& v : p.v) v = at(coordinate(), coordinate());
    batch.records.push_back(p);
  }
  auto whole = std::make_unique<Gs>();
  whole->drawBatch(batch);
  auto banded = std::make_unique<Gs>();
  std::vector<GsPrimitive> records;
  batch.records.appendTo(records);
  for (int band = 0; band < 128; ++band)
    for (const GsPrimitive& p : records) banded->drawRecord(p, BandRows::band(band));
  for (u32 w = 0; w < kGsMemoryWords; ++w) ASSERT_EQ(banded->memory.words()[w], whole->memory.words()[w]) << w;
  u64 total = 0;
  for (u32 w = 0; w < kGsMemoryWords; ++w) total += whole->memory.words()[w];
  EXPECT_GT(total, 1000u);
}

}  // namespace
