// Triangle spans and span start values against a brute-force reference: every
// pixel corner tested against the three edge functions with the top-left
// rule, and the attribute planes evaluated at each span's first pixel. Thin,
// wide, degenerate, off-scissor and band-crossing triangles, in both windings,
// drawn whole and band by band.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "test_pipelines.h"

namespace {

using namespace testing_support;

// The reference: pixel (col, row) is covered when its corner (16 col, 16 row)
// lies inside all three edges P1->P2, P2->P0, P0->P1, or on one that owns its
// points (a top or a left edge).
struct ReferenceTriangle {
  const GsVertex* p[3];
  s64 area;

  explicit ReferenceTriangle(const GsPrimitive& prim) : p{&prim.v[0], &prim.v[1], &prim.v[2]} {
    area = (s64{p[1]->x} - p[0]->x) * (s64{p[2]->y} - p[0]->y) - (s64{p[2]->x} - p[0]->x) * (s64{p[1]->y} - p[0]->y);
  }

  bool covers(int col, int row) const {
    if (area == 0) return false;
    const s64 X = 16 * s64{col}, Y = 16 * s64{row};
    for (int k = 0; k < 3; ++k) {
      const GsVertex& from = *p[(k + 1) % 3];
      const GsVertex& to = *p[(k + 2) % 3];
      s64 e = (s64{to.y} - from.y) * (X - from.x) - (s64{to.x} - from.x) * (Y - from.y);
      if (area > 0) e = -e;
      // Inside lies below a top edge and right of a left edge (y grows down).
      const bool top = to.y == from.y && (area < 0 ? to.x < from.x : to.x > from.x);
      const bool left = area < 0 ? to.y > from.y : to.y < from.y;
      if (e < 0 || (e == 0 && !top && !left)) return false;
    }
    return true;
  }
};

// The planes of the rule in float: positions in pixels relative to P0.
struct ReferencePlane {
  float a0, ddx, ddy;
};

ReferencePlane planeOf(const GsPrimitive& prim, float a0, float a1, float a2) {
  const GsVertex* v = prim.v;
  const float dx1 = static_cast<float>(v[1].x - v[0].x) / 16.0f, dy1 = static_cast<float>(v[1].y - v[0].y) / 16.0f;
  const float dx2 = static_cast<float>(v[2].x - v[0].x) / 16.0f, dy2 = static_cast<float>(v[2].y - v[0].y) / 16.0f;
  const float j = dx1 * dy2 - dx2 * dy1;
  if (j == 0.0f) return {a0, 0.0f, 0.0f};  // a sliver too thin for float: flat
  return {a0, ((a1 - a0) * dy2 - (a2 - a0) * dy1) / j, ((a2 - a0) * dx1 - (a1 - a0) * dx2) / j};
}

// What the span starting at (col, row) must hold; unused attributes keep
// their fixed values with zero steps.
SpanStart expectedStart(const GsPrimitive& prim, int col, int row) {
  const GsVertex* v = prim.v;
  const float fx = static_cast<float>(col) - static_cast<float>(v[0].x) / 16.0f;
  const float fy = static_cast<float>(row) - static_cast<float>(v[0].y) / 16.0f;
  auto plane = [&](auto field) { return planeOf(prim, field(v[0]), field(v[1]), field(v[2])); };
  auto value = [&](const ReferencePlane& p) { return p.a0 + fx * p.ddx + fy * p.ddy; };
  SpanStart s{};
  const ReferencePlane z = plane([](const GsVertex& u) { return static_cast<float>(u.z); });
  s.z = static_cast<double>(fx) * z.ddx + static_cast<double>(z.a0) + static_cast<double>(fy) * z.ddy;
  s.dz = z.ddx;
  if (prim.iip) {
    const ReferencePlane r = plane([](const GsVertex& u) { return static_cast<float>(u.R); });
    const ReferencePlane g = plane([](const GsVertex& u) { return static_cast<float>(u.G); });
    const ReferencePlane b = plane([](const GsVertex& u) { return static_cast<float>(u.B); });
    const ReferencePlane a = plane([](const GsVertex& u) { return static_cast<float>(u.A); });
    s.R = value(r), s.G = value(g), s.B = value(b), s.A = value(a);
    s.dR = r.ddx, s.dG = g.ddx, s.dB = b.ddx, s.dA = a.ddx;
  }
  if (prim.tme && !prim.fst) {
    const ReferencePlane ps = plane([](const GsVertex& u) { return u.S; });
    const ReferencePlane pt = plane([](const GsVertex& u) { return u.T; });
    const ReferencePlane pq = plane([](const GsVertex& u) { return u.Q; });
    s.S = value(ps), s.T = value(pt), s.Q = value(pq);
    s.dS = ps.ddx, s.dT = pt.ddx, s.dQ = pq.ddx;
  }
  if (prim.tme && prim.fst) {
    const ReferencePlane pu = plane([](const GsVertex& u) { return static_cast<float>(u.U); });
    const ReferencePlane pv = plane([](const GsVertex& u) { return static_cast<float>(u.V); });
    s.U = value(pu), s.V = value(pv);
    s.dU = pu.ddx, s.dV = pv.ddx;
  }
  s.fog = 255.0f;
  if (prim.fge) {
    const ReferencePlane f = plane([](const GsVertex& u) { return static_cast<float>(u.fog); });
    s.fog = value(f);
    s.dfog = f.ddx;
  }
  return s;
}

// The reference's spans: each covered row of the scissor rectangle as one
// run (a triangle is convex), with its start values.
std::vector<SpanCall> referenceSpans(const GsPrimitive& prim) {
  const ReferenceTriangle t(prim);
  std::vector<SpanCall> spans;
  if (t.area == 0) return spans;
  const GsVertex* v = prim.v;
  // No corner outside the vertices' extent is covered; one pixel of margin.
  const int rowFrom = std::max(prim.sy0, (std::min({v[0].y, v[1].y, v[2].y}) >> 4) - 1);
  const int rowTo = std::min(prim.sy1, (std::max({v[0].y, v[1].y, v[2].y}) >> 4) + 1);
  const int colFrom = std::max(prim.sx0, (std::min({v[0].x, v[1].x, v[2].x}) >> 4) - 1);
  const int colTo = std::min(prim.sx1, (std::max({v[0].x, v[1].x, v[2].x}) >> 4) + 1);
  for (int row = rowFrom; row <= rowTo; ++row) {
    int first = colTo + 1, last = colFrom - 1, count = 0;
    for (int col = colFrom; col <= colTo; ++col)
      if (t.covers(col, row)) {
        first = std::min(first, col);
        last = std::max(last, col);
        ++count;
      }
    if (count == 0) continue;
    EXPECT_EQ(count, last - first + 1) << "the reference's row " << row << " is not one run";
    spans.push_back({row, first, last, expectedStart(prim, first, row), v[2]});
  }
  return spans;
}

void expectSameStart(const SpanStart& got, const SpanStart& want, const std::string& where) {
  // Exact: the set-up must compute the same floats, not close ones.
  const double doubles[][2] = {{got.z, want.z}, {got.dz, want.dz}};
  for (const auto& d : doubles) EXPECT_EQ(d[0], d[1]) << where;
  const float floats[][2] = {{got.R, want.R},   {got.G, want.G},   {got.B, want.B},     {got.A, want.A},
                             {got.dR, want.dR}, {got.dG, want.dG}, {got.dB, want.dB},   {got.dA, want.dA},
                             {got.S, want.S},   {got.T, want.T},   {got.Q, want.Q},     {got.dS, want.dS},
                             {got.dT, want.dT}, {got.dQ, want.dQ}, {got.U, want.U},     {got.V, want.V},
                             {got.dU, want.dU}, {got.dV, want.dV}, {got.fog, want.fog}, {got.dfog, want.dfog}};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(floats[i][0], floats[i][1]) << where << " float field " << i;
}

void expectSpans(const std::vector<SpanCall>& got, const std::vector<SpanCall>& want, const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string where = name + " row " + std::to_string(want[i].y);
    EXPECT_EQ(got[i].y, want[i].y) << where;
    EXPECT_EQ(got[i].first, want[i].first) << where;
    EXPECT_EQ(got[i].last, want[i].last) << where;
    EXPECT_EQ(got[i].flat, want[i].flat) << where;
    expectSameStart(got[i].start, want[i].start, where);
  }
}

// Draws the triangle whole and band by band (in band order, so that the rows
// come in the same order) and checks both against the reference.
void checkTriangle(Gs& gs, const GsPrimitive& prim, const std::string& name) {
  const std::vector<SpanCall> want = referenceSpans(prim);
  CallLog whole, banded;
  callLog = &whole;
  gs.drawRecord(prim, BandRows::all());
  callLog = &banded;
  for (int band = 0; band < BandRows::kRows / BandRows::kBandHeight; ++band) gs.drawRecord(prim, BandRows::band(band));
  callLog = nullptr;
  EXPECT_TRUE(whole.pixels.empty() && banded.pixels.empty()) << name;
  expectSpans(whole.spans, want, name + " (whole)");
  expectSpans(banded.spans, want, name + " (band by band)");
}

GsVertex vertex(s32 x, s32 y, u32 seed) {
  GsVertex v = at(x, y);
  v.z = 0x10000 + seed * 0x9E3779u % 0xFFFFFF;
  v.R = static_cast<u8>(seed * 37);
  v.G = static_cast<u8>(seed * 91 + 5);
  v.B = static_cast<u8>(seed * 13 + 200);
  v.A = static_cast<u8>(seed * 7);
  v.S = static_cast<float>(seed % 97) / 7.0f;
  v.T = static_cast<float>(seed % 89) / 3.0f;
  v.Q = 1.0f + static_cast<float>(seed % 5) / 4.0f;
  v.U = seed * 53 % 16384;
  v.V = seed * 29 % 16384;
  v.fog = static_cast<u8>(seed * 11);
  return v;
}

// The attribute flags cycle through the cases: every used/unused combination.
GsPrimitive shaded(int index, const s32 (&xy)[6]) {
  GsPrimitive p = framePrimitive(GsPrimitiveKind::kTriangle, recordPixel, recordSpan);
  p.sx1 = p.sy1 = 2047;
  p.iip = index & 1;
  p.tme = (index >> 1) & 1;
  p.fst = (index >> 2) & 1;
  p.fge = (index >> 3) & 1;
  for (int k = 0; k < 3; ++k) p.v[k] = vertex(xy[2 * k], xy[2 * k + 1], static_cast<u32>(index * 3 + k + 1));
  return p;
}

struct TriangleCase {
  const char* name;
  s32 xy[6];  // 12.4: x0, y0, x1, y1, x2, y2
  int sx0 = 0, sx1 = 2047, sy0 = 0, sy1 = 2047;
};

constexpr s32 px(double pixels) { return static_cast<s32>(pixels * 16); }

TEST(TriangleReference, TableOfShapes) {
  const TriangleCase cases[] = {
      {"small", {px(10.3), px(10.1), px(15.2), px(10.9), px(10.5), px(15.4)}},
      {"one pixel", {px(3), px(3), px(4), px(3), px(3), px(4)}},
      {"no corner inside", {px(3.1), px(3.1), px(3.9), px(3.2), px(3.2), px(3.9)}},
      {"thin tall sliver across bands", {px(20), px(2), px(20.4), px(2), px(23), px(90)}},
      {"thin wide sliver", {px(2), px(40.2), px(700), px(41.1), px(3), px(40.9)}},
      {"wide", {px(1.5), px(1.5), px(900.25), px(30.75), px(400.5), px(60.5)}},
      {"eight columns", {px(16), px(5), px(24), px(5), px(16), px(13)}},
      {"nine columns", {px(16), px(5), px(25), px(5), px(16), px(13)}},
      {"flat top", {px(2), px(2), px(20), px(2), px(2), px(20)}},
      {"flat bottom", {px(2), px(2), px(20), px(20), px(2), px(20)}},
      {"vertical right edge", {px(5.5), px(3.5), px(30), px(3.25), px(30), px(25.75)}},
      {"band crossing", {px(7.3), px(10.6), px(19.8), px(14.2), px(11.1), px(49.7)}},
      {"negative corner", {px(-40.4), px(-12.2), px(25.3), px(8.7), px(-3.1), px(30.9)}},
      {"collinear", {px(0), px(0), px(10), px(10), px(20), px(20)}},
      {"one point", {px(5), px(5), px(5), px(5), px(5), px(5)}},
      {"off the scissor", {px(100), px(100), px(140), px(100), px(100), px(140)}, 0, 50, 0, 50},
      {"clipped by the scissor", {px(10), px(10), px(70), px(13), px(15), px(80)}, 20, 40, 30, 60},
      {"huge, through a narrow scissor", {-60000, -50000, 65000, -40000, 2000, 64000}, 300, 305, 100, 420},
      {"huge, through one column", {-60000, -50000, 65000, -40000, 2000, 64000}, 250, 250, 0, 2047},
      {"float determinant 0", {1600, 1600, 1600 - 24107, 1600 - 24088, 1600 + 24105, 1600 + 24086}},
  };
  auto gs = std::make_unique<Gs>();
  int index = 0;
  for (const TriangleCase& c : cases) {
    for (bool reversed : {false, true}) {
      s32 xy[6];
      std::copy(std::begin(c.xy), std::end(c.xy), xy);
      if (reversed) std::swap_ranges(xy, xy + 2, xy + 2);  // the other winding
      GsPrimitive p = shaded(index++, xy);
      p.sx0 = c.sx0, p.sx1 = c.sx1, p.sy0 = c.sy0, p.sy1 = c.sy1;
      checkTriangle(*gs, p, std::string(c.name) + (reversed ? " reversed" : ""));
    }
  }
}

TEST(TriangleReference, ReferenceSeesTheShapes) {
  // The table above is only as good as its reference: a few known counts.
  const s32 flatTop[6] = {px(2), px(2), px(20), px(2), px(2), px(20)};
  GsPrimitive p = shaded(0, flatTop);
  size_t pixels = 0;
  for (const SpanCall& s : referenceSpans(p)) pixels += static_cast<size_t>(s.last - s.first + 1);
  EXPECT_EQ(pixels, 18u * 19u / 2u);  // rows 2 to 19 of 18 down to 1 pixels
  const s32 onePixel[6] = {px(3), px(3), px(4), px(3), px(3), px(4)};
  const std::vector<SpanCall> one = referenceSpans(shaded(0, onePixel));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].y, 3);
  EXPECT_EQ(one[0].first, 3);
  EXPECT_EQ(one[0].last, 3);
}

TEST(TriangleReference, RandomTriangles) {
  auto gs = std::make_unique<Gs>();
  std::mt19937 random(110);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<u32>(n)); };
  for (int i = 0; i < 300; ++i) {
    const int size = (i % 3 == 0 ? 4 : i % 3 == 1 ? 40 : 400) * 16;  // pixels, in 12.4
    const int baseX = below(16 * 700) - 16 * 50, baseY = below(16 * 500) - 16 * 50;
    s32 xy[6];
    for (int k = 0; k < 6; ++k) xy[k] = (k % 2 ? baseY : baseX) + below(size);
    if (i % 7 == 0) xy[3] = xy[1];  // a horizontal edge
    if (i % 11 == 0) xy[4] = xy[0];  // a vertical edge
    GsPrimitive p = shaded(i, xy);
    if (i % 4 == 0) {
      p.sx0 = below(600), p.sx1 = p.sx0 + below(12);
      p.sy0 = below(400), p.sy1 = p.sy0 + below(200);
    }
    checkTriangle(*gs, p, "random " + std::to_string(i));
  }
}

}  // namespace
