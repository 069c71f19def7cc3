// What the set-up hands the pipeline besides coverage: the span start values
// and steps from the attribute planes, flat colours, fog, depths.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "test_pipelines.h"

namespace {

using namespace testing_support;
using Kind = GsPrimitiveKind;

struct Recorded {
  Recorded() { callLog = &log; }
  ~Recorded() { callLog = nullptr; }
  CallLog log;
  std::unique_ptr<Gs> gs = std::make_unique<Gs>();
};

GsPrimitive recording(Kind kind) { return framePrimitive(kind, recordPixel, recordSpan); }

GsVertex vertex(s32 x, s32 y, u32 z, u8 grey, float s, u32 u, u8 fog) {
  GsVertex v = at(x, y);
  v.z = z;
  v.R = v.G = v.B = v.A = grey;
  v.S = s;
  v.T = s * 2;
  v.Q = 1.0f;
  v.U = u;
  v.V = u * 2;
  v.fog = fog;
  return v;
}

// P0 at (0.5, 0.5) pixels, P1 16 pixels right, P2 16 pixels down. Per pixel
// right: z +100, colour +10, S +1/16, U +16, fog +10; per pixel down: z
// +200, colour +2, S +0, U +0, fog +2.
GsPrimitive planeTriangle(u8 tme, u8 fst, u8 fge, u8 iip) {
  GsPrimitive p = recording(Kind::kTriangle);
  p.tme = tme, p.fst = fst, p.fge = fge, p.iip = iip;
  p.v[0] = vertex(8, 8, 1000, 20, 0.0f, 0, 0);
  p.v[1] = vertex(8 + 256, 8, 2600, 180, 1.0f, 256, 160);
  p.v[2] = vertex(8, 8 + 256, 4200, 52, 0.0f, 0, 32);
  return p;
}

TEST(SpanStart, GouraudTriangleAgainstItsPlanes) {
  Recorded r;
  r.gs->drawRecord(planeTriangle(1, 0, 1, 1), BandRows::all());
  ASSERT_EQ(r.log.spans.size(), 15u);  // rows 1 to 15; row 16's corners all lie on or past an edge
  const SpanCall& row1 = r.log.spans[0];
  EXPECT_EQ(row1.y, 1);
  EXPECT_EQ(row1.first, 1);  // column 0's corner lies left of x = 0.5
  EXPECT_EQ(row1.last, 15);  // the hypotenuse's own corners are out: x + y < 16.5 + 0.5
  // At (1, 1): fx = fy = 0.5 from P0.
  const SpanStart& s = row1.start;
  EXPECT_DOUBLE_EQ(s.z, 1000 + 50 + 100);
  EXPECT_DOUBLE_EQ(s.dz, 100);
  EXPECT_FLOAT_EQ(s.R, 20 + 5 + 1);
  EXPECT_FLOAT_EQ(s.dR, 10);
  EXPECT_FLOAT_EQ(s.A, 26);
  EXPECT_FLOAT_EQ(s.S, 0.5f / 16);
  EXPECT_FLOAT_EQ(s.dS, 1.0f / 16);
  EXPECT_FLOAT_EQ(s.T, 1.0f / 16);
  EXPECT_FLOAT_EQ(s.Q, 1.0f);
  EXPECT_FLOAT_EQ(s.dQ, 0.0f);
  EXPECT_FLOAT_EQ(s.U, 0.0f);  // no FST: UV unused
  EXPECT_FLOAT_EQ(s.V, 0.0f);
  EXPECT_FLOAT_EQ(s.fog, 6.0f);
  EXPECT_FLOAT_EQ(s.dfog, 10.0f);
  // Row 10 starts at column 1 too: fx 0.5, fy 9.5.
  const SpanCall& row10 = r.log.spans[9];
  EXPECT_EQ(row10.y, 10);
  EXPECT_DOUBLE_EQ(row10.start.z, 1000 + 50 + 1900);
  EXPECT_EQ(row10.last, 6);
}

TEST(SpanStart, UnusedValuesAreFixed) {
  Recorded r;
  r.gs->drawRecord(planeTriangle(1, 1, 0, 0), BandRows::all());
  const SpanStart& s = r.log.spans.at(0).start;
  EXPECT_FLOAT_EQ(s.R, 0.0f);  // flat: the span takes the flat vertex's colour
  EXPECT_FLOAT_EQ(s.S, 0.0f);  // FST: STQ unused
  EXPECT_FLOAT_EQ(s.Q, 0.0f);
  EXPECT_FLOAT_EQ(s.U, 8.0f);  // U at fx 0.5: 16 per pixel
  EXPECT_FLOAT_EQ(s.dU, 16.0f);
  EXPECT_FLOAT_EQ(s.V, 16.0f);
  EXPECT_FLOAT_EQ(s.fog, 255.0f);  // no FGE
  // Unused attributes do not step either.
  for (float step : {s.dR, s.dG, s.dB, s.dA, s.dS, s.dT, s.dQ, s.dfog}) EXPECT_EQ(step, 0.0f);
  // The flat vertex is the newest one.
  EXPECT_EQ(r.log.spans[0].flat.R, 52);
  EXPECT_EQ(r.log.spans[0].flat.z, 4200u);
}

TEST(SpanStart, SliverWithAZeroFloatDeterminantGetsFlatPlanes) {
  // The 64-bit area is 38 (not 0), the float determinant rounds to 0.
  Recorded r;
  GsPrimitive p = recording(Kind::kTriangle);
  p.iip = 1, p.tme = 1, p.fge = 1;
  p.sx1 = p.sy1 = 2047;
  const s32 x0 = 1600, y0 = 1600;
  p.v[0] = vertex(x0, y0, 5000, 100, 0.5f, 7, 50);
  p.v[1] = vertex(x0 - 24107, y0 - 24088, 90000, 200, 2.0f, 9, 90);
  p.v[2] = vertex(x0 + 24105, y0 + 24086, 1, 0, 3.0f, 1, 10);
  r.gs->drawRecord(p, BandRows::all());
  ASSERT_FALSE(r.log.spans.empty());
  bool sawP0 = false;
  for (const SpanCall& c : r.log.spans) {
    const SpanStart& s = c.start;
    for (float v : {s.R, s.dR, s.S, s.dS, s.T, s.Q, s.U, s.fog, s.dfog}) EXPECT_TRUE(std::isfinite(v)) << c.y;
    EXPECT_TRUE(std::isfinite(s.z)) << c.y;
    EXPECT_EQ(s.dz, 0.0);
    EXPECT_EQ(s.dR, 0.0f);
    if (c.y == 100 && c.first <= 100 && c.last >= 100) {  // P0's own corner
      sawP0 = true;
      EXPECT_DOUBLE_EQ(s.z, 5000.0);
      EXPECT_FLOAT_EQ(s.R, 100.0f);
      EXPECT_FLOAT_EQ(s.fog, 50.0f);
    }
  }
  EXPECT_TRUE(sawP0);
}

TEST(LineValues, FlatColourFromTheSecondVertexAndFallingDepth) {
  Recorded r;
  GsPrimitive p = recording(Kind::kLine);
  p.v[0] = vertex(0, 16 * 3, 1000, 10, 0.0f, 0, 200);
  p.v[1] = vertex(16 * 10, 16 * 3, 0, 99, 1.0f, 160, 100);
  r.gs->drawRecord(p, BandRows::all());
  ASSERT_EQ(r.log.pixels.size(), 11u);
  for (int i = 0; i <= 10; ++i) {
    const PixelCall& c = r.log.pixels[i];
    EXPECT_EQ(c.x, i);
    EXPECT_EQ(c.values.z, static_cast<u32>(1000 - 100 * i)) << i;
    EXPECT_EQ(c.values.R, 99);
    EXPECT_EQ(c.values.U, 16 * i);
    EXPECT_EQ(c.values.fog, 200 - 10 * i);
  }
  // With IIP the colour is interpolated and truncated: 10 + 8.9 i.
  Recorded g;
  p.iip = 1;
  g.gs->drawRecord(p, BandRows::all());
  EXPECT_EQ(g.log.pixels.at(1).values.R, 18);
  EXPECT_EQ(g.log.pixels.at(5).values.R, 54);
}

TEST(LineValues, DepthAtTheTopOfTheRangeSaturates) {
  Recorded r;
  GsPrimitive p = recording(Kind::kLine);
  p.v[0] = vertex(0, 0, 0xFFFF'FFFF, 0, 0, 0, 0);
  p.v[1] = vertex(16 * 4, 0, 0xFFFF'FFFF, 0, 0, 0, 0);
  r.gs->drawRecord(p, BandRows::all());
  ASSERT_EQ(r.log.pixels.size(), 5u);
  for (const PixelCall& c : r.log.pixels) EXPECT_EQ(c.values.z, 0xFFFF'FFFFu);
}

TEST(SpriteValues, DeepSpritesArePixelByPixelAtTheirDepth) {
  Recorded r;
  GsPrimitive p = recording(Kind::kSprite);
  p.v[0] = vertex(0, 0, 0, 1, 0.0f, 0, 0);
  p.v[1] = vertex(16 * 4, 16 * 2, 0xFFFF'FF80, 77, 4.0f, 64, 33);
  r.gs->drawRecord(p, BandRows::all());
  EXPECT_TRUE(r.log.spans.empty());
  ASSERT_EQ(r.log.pixels.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const PixelCall& c = r.log.pixels[i];
    EXPECT_EQ(c.values.z, 0xFFFF'FF80u);
    EXPECT_EQ(c.values.R, 77);
    EXPECT_EQ(c.values.fog, 33);
    EXPECT_EQ(c.x, i % 4);
    EXPECT_FLOAT_EQ(c.values.S, static_cast<float>(i % 4));  // 1 per pixel
    EXPECT_EQ(c.values.U, 16 * (i % 4));
    EXPECT_EQ(c.values.V, 64 * (i / 4));  // V from 0 to 128 over 2 rows
  }
  RowAddress row1;
  makeRowAddress(&row1, p, 1);
  EXPECT_EQ(r.log.pixels[4].frameBase, row1.frame.base);
}

TEST(SpriteValues, SpansCarryTheSecondVertex) {
  Recorded r;
  GsPrimitive p = recording(Kind::kSprite);
  p.v[0] = vertex(16 * 4 + 8, 0, 0, 1, 0.0f, 0, 0);
  p.v[1] = vertex(16 * 8 + 8, 16 * 2, 0xFFFF'FF00, 77, 4.0f, 64, 33);
  r.gs->drawRecord(p, BandRows::all());
  ASSERT_EQ(r.log.spans.size(), 2u);
  const SpanCall& c = r.log.spans[1];
  EXPECT_EQ(c.y, 1);
  EXPECT_EQ(c.first, 5);
  EXPECT_EQ(c.last, 8);
  EXPECT_DOUBLE_EQ(c.start.z, 4294967040.0);
  EXPECT_EQ(c.start.dz, 0.0);
  EXPECT_FLOAT_EQ(c.start.R, 77.0f);
  EXPECT_FLOAT_EQ(c.start.dR, 0.0f);
  EXPECT_FLOAT_EQ(c.start.S, 0.5f);  // corner 5 is half a pixel past x = 4.5
  EXPECT_FLOAT_EQ(c.start.dS, 1.0f);
  EXPECT_FLOAT_EQ(c.start.U, 8.0f);
  EXPECT_FLOAT_EQ(c.start.dU, 16.0f);
  EXPECT_FLOAT_EQ(c.start.T, 4.0f);  // 8 down over 2 rows: row 1 is half way
  EXPECT_FLOAT_EQ(c.start.V, 64.0f);
  EXPECT_FLOAT_EQ(c.start.fog, 33.0f);
  EXPECT_EQ(c.flat.R, 77);
}

}  // namespace
