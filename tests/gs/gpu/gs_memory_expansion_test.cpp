// The GS-memory path's expansion: what each kind of primitive becomes, the
// chunks a run streams in, and scenes drawn through it, the rasteriser model
// and the pixel program's twin, equal to the CPU renderer word for word.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "gs/gpu/gs_memory_kit.h"
#include "gs/gs_triangle_shading.h"

namespace {

using namespace testing_support;

GsVertex vertex(s32 x, s32 y, u32 z = 0) {
  GsVertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

GsPrimitive primitive(GsPrimitiveKind kind, std::initializer_list<GsVertex> vertices) {
  GsPrimitive p = DrawRegisters{}.primitive();
  p.kind = kind;
  size_t i = 0;
  for (const GsVertex& v : vertices) p.v[i++] = v;
  return p;
}

TEST(GsMemoryExpansion, PrimitivesThatCoverNothingAddNothing) {
  GsMemoryExpansion e(1);
  e.add(primitive(GsPrimitiveKind::kTriangle, {vertex(0, 0), vertex(160, 160), vertex(320, 320)}));  // a line
  e.add(primitive(GsPrimitiveKind::kTriangleFan, {vertex(16, 16), vertex(16, 16), vertex(300, 5)}));
  e.add(primitive(GsPrimitiveKind::kSprite, {vertex(64, 0), vertex(64, 320)}));  // equal X
  e.add(primitive(GsPrimitiveKind::kSprite, {vertex(0, 48), vertex(320, 48)}));  // equal Y
  e.add(primitive(GsPrimitiveKind::kUndefined, {vertex(0, 0), vertex(320, 0), vertex(0, 320)}));
  EXPECT_TRUE(e.prims.empty());
  EXPECT_TRUE(e.vertices.empty());
}

TEST(GsMemoryExpansion, PointsAndLines) {
  GsMemoryExpansion e(1);
  e.add(primitive(GsPrimitiveKind::kPoint, {vertex(248, 40, 77)}));  // 15.5 pixels: column 16
  ASSERT_EQ(e.prims.size(), 1u);
  ASSERT_EQ(e.vertices.size(), 6u);
  EXPECT_EQ(e.vertices[0].x, 16.5f);
  EXPECT_EQ(e.vertices[0].y, 3.5f);  // 2.5 pixels: row 3
  EXPECT_EQ(e.vertices[4].x, 17.5f);
  EXPECT_EQ(e.vertices[4].y, 4.5f);
  EXPECT_EQ(e.prims[0].s.zConst, 77u);
  EXPECT_NE(e.prims[0].s.flags & shader::F_ZCONST, 0u);

  e.clear();
  e.add(primitive(GsPrimitiveKind::kLine, {vertex(0, 0), vertex(0, 0)}));  // two points on one pixel
  ASSERT_EQ(e.prims.size(), 2u);
  ASSERT_EQ(e.vertices.size(), 12u);
  EXPECT_EQ(e.vertices[6].x, 0.5f);
  EXPECT_EQ(e.vertices[6].prim, 1u);

  // The line's top saturates: 0xFFFFFFFF reaches 2^32 as a float.
  e.clear();
  e.add(primitive(GsPrimitiveKind::kLine, {vertex(0, 0, 0xFFFFFFFF), vertex(64, 0, 0xFFFFFFFF)}));
  ASSERT_EQ(e.prims.size(), 5u);
  for (const Prim& p : e.prims) EXPECT_EQ(p.s.zConst, 0xFFFFFFFFu);

  // Points outside the scissor are dropped before expansion.
  e.clear();
  GsPrimitive clipped = primitive(GsPrimitiveKind::kLine, {vertex(0, 0), vertex(16 * 100, 16 * 100)});
  clipped.sx0 = clipped.sy0 = 10;
  clipped.sx1 = clipped.sy1 = 19;
  e.add(clipped);
  EXPECT_EQ(e.prims.size(), 10u);
}

TEST(GsMemoryExpansion, SpriteCornersInEitherOrder) {
  GsVertex a = vertex(16 * 4, 16 * 8, 5), b = vertex(16 * 36 + 8, 16 * 24, 9);
  a.S = 0.25f;
  b.S = 0.75f;
  a.U = 0;
  b.U = 16 * 64;
  a.T = 1.0f;
  b.T = 0.0f;
  b.R = 200;
  GsMemoryExpansion e1(2), e2(2);
  e1.add(primitive(GsPrimitiveKind::kSprite, {a, b}));
  // The other order with the other corners: left bottom, right top.
  GsVertex c = vertex(a.x, b.y), d = vertex(b.x, a.y);
  c.S = a.S, c.U = a.U, c.T = b.T, d.S = b.S, d.U = b.U, d.T = a.T, d.z = b.z, d.R = b.R;
  e2.add(primitive(GsPrimitiveKind::kSprite, {c, d}));
  for (const GsMemoryExpansion* e : {&e1, &e2}) {
    ASSERT_EQ(e->prims.size(), 1u);
    const Prim& p = e->prims[0];
    EXPECT_EQ(p.s.fx0, 4.0f);
    EXPECT_EQ(p.s.fy0, 8.0f);
    EXPECT_EQ(p.s.zConst, 9u);
    EXPECT_EQ(p.s.flat, 200u);
    EXPECT_EQ(p.pl[3 * shader::PL_S], 0.25f);
    EXPECT_EQ(p.pl[3 * shader::PL_S + 1], 0.5f / 32.5f);
    EXPECT_EQ(p.pl[3 * shader::PL_U + 1], 1024.0f / 32.5f);
    EXPECT_EQ(p.pl[3 * shader::PL_T], 1.0f);  // from the top corner
    EXPECT_EQ(p.pl[3 * shader::PL_T + 2], -1.0f / 16.0f);
    ASSERT_EQ(e->vertices.size(), 6u);
    EXPECT_EQ(e->vertices[0].x, 8.5f);  // scale 2
    EXPECT_EQ(e->vertices[4].x, 73.5f);
    EXPECT_EQ(e->vertices[4].y, 48.5f);
  }
}

TEST(GsMemoryExpansion, TrianglePlanes) {
  // d = dy2 dx1 - dx2 dy1 = 4 x 8 - 2 x 2 = 28.
  GsVertex a = vertex(16 * 10, 16 * 20, 1000), b = vertex(16 * 18, 16 * 22, 1280), c = vertex(16 * 12, 16 * 24, 440);
  a.R = 10, b.R = 38, c.R = 66;
  a.fog = 0, b.fog = 28, c.fog = 0;
  GsPrimitive p = primitive(GsPrimitiveKind::kTriangle, {a, b, c});
  p.iip = 1;
  GsMemoryExpansion e(1);
  e.add(p);
  ASSERT_EQ(e.prims.size(), 1u);
  const Prim& r = e.prims[0];
  EXPECT_EQ(r.s.fx0, 10.0f);
  EXPECT_EQ(r.s.fy0, 20.0f);
  EXPECT_NE(r.s.flags & shader::F_IIP, 0u);
  EXPECT_EQ(r.s.flat, 66u);
  // z: (280 x 4 - (-560) x 2) / 28 = 80; ((-560) x 8 - 280 x 2) / 28 = -180.
  EXPECT_EQ(r.pl[0], 1000.0f);
  EXPECT_EQ(r.pl[1], 80.0f);
  EXPECT_EQ(r.pl[2], -180.0f);
  // R: (28 x 4 - 56 x 2) / 28 = 0; (56 x 8 - 28 x 2) / 28 = 14.
  EXPECT_EQ(r.pl[3 * shader::PL_R + 1], 0.0f);
  EXPECT_EQ(r.pl[3 * shader::PL_R + 2], 14.0f);
  // fog: (28 x 4) / 28 = 4; (-28 x 2) / 28 = -2.
  EXPECT_EQ(r.pl[3 * shader::PL_F + 1], 4.0f);
  EXPECT_EQ(r.pl[3 * shader::PL_F + 2], -2.0f);
  ASSERT_EQ(e.vertices.size(), 3u);
  EXPECT_EQ(e.vertices[1].x, 18.5f);
  EXPECT_EQ(e.vertices[2].y, 24.5f);
}

// Random triangles, depth and U, V over all 32 bits: each plane as the one
// attribute's plane alone, from the plain conversion of its values, bit for
// bit.
TEST(GsMemoryExpansion, TrianglePlanesEqualEachAttributeSolvedAlone) {
  std::mt19937 rng(17);
  const u32 edges[] = {0, 1, 0xFFFF, 0x10000, 0xFFFFFF, 0x1000001, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFF7F,
                       0xFFFFFF80, 0xFFFFFFFF};
  const auto word = [&] { return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : static_cast<u32>(rng()); };
  for (int i = 0; i < 2000; ++i) {
    GsPrimitive p = primitive(GsPrimitiveKind::kTriangle, {});
    for (GsVertex& v : p.v) {
      v = vertex(static_cast<s32>(rng() % 32768), static_cast<s32>(rng() % 32768), word());
      v.R = static_cast<u8>(rng()), v.G = static_cast<u8>(rng()), v.B = static_cast<u8>(rng());
      v.A = static_cast<u8>(rng()), v.fog = static_cast<u8>(rng());
      v.S = static_cast<float>(static_cast<s32>(rng())) / 65536.0f;
      v.T = static_cast<float>(rng() % 1000) / 7.0f;
      v.Q = static_cast<float>(rng() % 1000 + 1) / 3.0f;
      v.U = word();
      v.V = word();
    }
    GsMemoryExpansion e(1);
    e.add(p);
    if (e.prims.empty()) continue;  // no area
    const GsVertex &a = p.v[0], &b = p.v[1], &c = p.v[2];
    const PlaneBasis basis(a, b, c);
    const auto f = [](u32 value) { return static_cast<float>(value); };
    const AttributePlane want[shader::PLANES] = {
        basis.plane(f(a.z), f(b.z), f(c.z)),       basis.plane(f(a.R), f(b.R), f(c.R)),
        basis.plane(f(a.G), f(b.G), f(c.G)),       basis.plane(f(a.B), f(b.B), f(c.B)),
        basis.plane(f(a.A), f(b.A), f(c.A)),       basis.plane(a.S, b.S, c.S),
        basis.plane(a.T, b.T, c.T),                basis.plane(a.Q, b.Q, c.Q),
        basis.plane(f(a.U), f(b.U), f(c.U)),       basis.plane(f(a.V), f(b.V), f(c.V)),
        basis.plane(f(a.fog), f(b.fog), f(c.fog)),
    };
    for (u32 k = 0; k < shader::PLANES; ++k) {
      const float got[3] = {e.prims[0].pl[3 * k], e.prims[0].pl[3 * k + 1], e.prims[0].pl[3 * k + 2]};
      const float expected[3] = {want[k].a0, want[k].ddx, want[k].ddy};
      ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0) << "triangle " << i << " attribute " << k;
    }
  }
}

// A scene of primitives on one drawing state each, drawn by the CPU renderer
// and through the expansion at scale 1: the same GS memory.
struct Scene {
  Gs& gs = sharedGs();
  TexturedPrimitive textured{kPsmT8, 0, 1};
  std::vector<GsPrimitive> prims;

  void expectEqual(u32 seed) {
    fillMemory(gs, seed);
    std::vector<u32> twin(gs.memory.words(), gs.memory.words() + kGsMemoryWords);
    for (const GsPrimitive& p : prims) gs.drawRecord(p, BandRows::all());
    const Palettes palettes(textured.clut);
    shader::bindGsMemory(twin.data(), 1);
    GsMemoryExpansion e(1);
    for (const GsPrimitive& p : prims) e.add(p);
    drawExpanded(e, 1);
    shader::bindGsMemory(nullptr, 0);
    expectSameMemory(twin);
  }

  // The CPU renderer's memory against the expansion's.
  void expectSameMemory(const std::vector<u32>& twin) {
    size_t differing = 0, first = 0;
    for (size_t w = 0; w < kGsMemoryWords; ++w)
      if (twin[w] != gs.memory.words()[w] && differing++ == 0) first = w;
    EXPECT_EQ(differing, 0u) << "first word " << first << ": cpu " << std::hex << gs.memory.words()[first]
                             << ", expanded " << twin[first];
  }

  // Words the CPU renderer changed from the filled memory: a scene that
  // draws next to nothing shows nothing.
  size_t drawnWords(u32 seed) {
    std::vector<u32> drawn(gs.memory.words(), gs.memory.words() + kGsMemoryWords);
    fillMemory(gs, seed);
    size_t n = 0;
    for (size_t w = 0; w < kGsMemoryWords; ++w) n += drawn[w] != gs.memory.words()[w];
    return n;
  }

  GsPrimitive& add(const DrawRegisters& r, GsPrimitiveKind kind, std::initializer_list<GsVertex> vertices) {
    GsPrimitive p = r.primitive();
    p.kind = kind;
    p.clut = textured.clut.data();
    p.clutSerial = kSlot;
    size_t i = 0;
    for (const GsVertex& v : vertices) p.v[i++] = v;
    prims.push_back(p);
    return prims.back();
  }
};

TEST(GsMemoryScenes, RandomStatesOnExactShapesEqualTheCpu) {
  Rng rng(71);
  for (int scene = 0; scene < 6; ++scene) {
    Scene s;
    s.prims = exactScene(rng, 40, s.textured.clut);
    s.expectEqual(72 + scene);
    EXPECT_GT(s.drawnWords(72 + scene), 1000u);
  }
}

// 16,384 lines across the screen stream in chunks of at most 16 MiB, each
// drawn in order, and leave what the CPU renderer leaves.
TEST(GsMemoryScenes, LinesStreamInBoundedChunks) {
  Scene s;
  DrawRegisters r;
  r.prim = kPrimIip;
  r.frame.fbw = 10;
  r.alpha = {0, 1, 0, 1, 0};  // blended over what earlier lines left
  r.prim |= kPrimAbe;
  Rng rng(73);
  for (int i = 0; i < 16384; ++i) {
    const s32 x = static_cast<s32>(rng() % 600) * 16 + 5, y = static_cast<s32>(rng() % 440) * 16 + 3;
    const s32 dx = (static_cast<s32>(rng() % 128) - 64) * 16, dy = (static_cast<s32>(rng() % 128) - 64) * 16;
    s.add(r, GsPrimitiveKind::kLine, {coloured(x, y, 0, rng()), coloured(x + dx, y + dy, 0, rng())});
  }
  fillMemory(s.gs, 74);
  std::vector<u32> twin(s.gs.memory.words(), s.gs.memory.words() + kGsMemoryWords);
  for (const GsPrimitive& p : s.prims) s.gs.drawRecord(p, BandRows::all());
  shader::bindGsMemory(twin.data(), 1);
  GsMemoryExpansion e(1);
  size_t chunks = 0;
  u64 largest = 0;
  auto flush = [&] {
    ++chunks;
    largest = std::max(largest, e.bytes());
    drawExpanded(e, 1);
  };
  for (const GsPrimitive& p : s.prims) e.addChunked(p, flush);
  flush();
  shader::bindGsMemory(nullptr, 0);
  s.expectSameMemory(twin);
  EXPECT_LE(largest, GsMemoryExpansion::kChunkBytes);
  EXPECT_GE(chunks, 20u);
}

}  // namespace
