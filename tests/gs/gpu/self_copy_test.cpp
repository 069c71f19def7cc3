// Sprites that copy a rectangle of their own frame buffer: safe when no pixel
// reads a texel the sprite has already written in its row-by-row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gs/gpu/hardware_class.h"
#include "gs/gpu/primitive_rects.h"
#include "gs/gpu/self_copy.h"
#include "gs/gs_draw_registers.h"

namespace {

constexpr s32 kSub = 16;       // 12.4 units per pixel
constexpr s32 kHalfTexel = 8;  // texel centres
constexpr s32 kSize = 64;      // texture and buffer side

struct Copy {
  std::string name;
  s32 dx0, dy0, dx1, dy1;  // destination pixels, right and bottom outside
  s32 du, dv;              // texel offset from the destination pixel
  u32 wms = 0, wmt = 0;    // repeat
  bool safe;
};

// A sprite over (dx0, dy0)..(dx1, dy1) of a 64 x 64 PSMCT32 buffer reading the
// same buffer (du, dv) texels away, at texel centres.
GsPrimitive copySprite(const Copy& c) {
  GsPrimitive p;
  p.kind = GsPrimitiveKind::kSprite;
  p.fpsm = p.tpsm = kPsmCt32;
  p.fbp = p.tbp = 0x40;
  p.fbw = p.tbw = 1;
  p.tme = p.fst = 1;
  p.tw = p.th = kSize;
  p.sx1 = p.sy1 = kSize - 1;
  p.wms = c.wms;
  p.wmt = c.wmt;
  p.v[0] = {.x = c.dx0 * kSub, .y = c.dy0 * kSub};
  p.v[1] = {.x = c.dx1 * kSub, .y = c.dy1 * kSub, .Q = 1};
  p.v[0].U = static_cast<u32>((c.dx0 + c.du) * kSub + kHalfTexel);
  p.v[0].V = static_cast<u32>((c.dy0 + c.dv) * kSub + kHalfTexel);
  p.v[1].U = static_cast<u32>((c.dx1 + c.du) * kSub + kHalfTexel);
  p.v[1].V = static_cast<u32>((c.dy1 + c.dv) * kSub + kHalfTexel);
  return p;
}

constexpr u32 kClamp = 1, kRegionClamp = 2, kRegionRepeat = 3;

TEST(SelfCopy, DirectionsAndWrapModes) {
  const Copy cases[] = {
      {"in place", 16, 16, 32, 32, 0, 0, 0, 0, true},
      {"up: reads rows below", 16, 16, 32, 32, 0, 4, 0, 0, true},
      {"down: reads rows drawn before", 16, 16, 32, 32, 0, -4, 0, 0, false},
      {"left: reads columns to the right", 16, 16, 32, 32, 4, 0, 0, 0, true},
      {"right: reads columns drawn before", 16, 16, 32, 32, -4, 0, 0, 0, false},
      {"up and right", 16, 16, 32, 32, -4, 4, 0, 0, true},
      {"down from a disjoint area", 16, 16, 32, 32, 0, -16, 0, 0, true},
      {"right from a disjoint area", 16, 16, 32, 32, -16, 0, 0, 0, true},
      {"repeat past the texture", 16, 16, 32, 32, 40, 0, 0, 0, false},
      {"clamp past the texture", 16, 16, 32, 32, 40, 0, kClamp, 0, true},
      {"region clamp", 16, 16, 32, 32, 0, 4, kRegionClamp, 0, false},
      {"region repeat", 16, 16, 32, 32, 0, 4, 0, kRegionRepeat, false},
  };
  for (const Copy& c : cases) EXPECT_EQ(selfCopySafe(copySprite(c)), c.safe) << c.name;
}

TEST(SelfCopy, OnlySpritesOfTheirOwnBufferWithCoordinatesInFront) {
  const Copy inPlace{"in place", 16, 16, 32, 32, 0, 0, 0, 0, true};
  GsPrimitive p = copySprite(inPlace);
  // Texel edges: a pixel may read the texel to its left, drawn before.
  p.v[0].U -= kHalfTexel, p.v[1].U -= kHalfTexel;
  EXPECT_FALSE(selfCopySafe(p));

  p = copySprite(inPlace);
  p.tbp = 0x80;  // another buffer: not a self-copy
  EXPECT_FALSE(selfCopySafe(p));
  p = copySprite(inPlace);
  p.ztest = 1, p.zbp = p.tbp;
  EXPECT_FALSE(selfCopySafe(p));
  p.zbp = 0x100;
  EXPECT_TRUE(selfCopySafe(p));

  // S and T with Q: at texel centres in place, safe while both Qs are above 0.
  p = copySprite(inPlace);
  p.fst = 0;
  constexpr float kQ = 2;
  for (int i = 0; i < 2; ++i) {
    p.v[i].S = (static_cast<float>(p.v[i].U) / kSub) / kSize * kQ;
    p.v[i].T = (static_cast<float>(p.v[i].V) / kSub) / kSize * kQ;
    p.v[i].Q = kQ;
  }
  EXPECT_TRUE(selfCopySafe(p));
  p.v[0].Q = 0;
  EXPECT_FALSE(selfCopySafe(p));
  p.v[0].Q = kQ, p.v[1].Q = -kQ;
  EXPECT_FALSE(selfCopySafe(p));

  // Rows clamped to the last row of a shorter texture, which the sprite
  // draws before reading it from its right.
  p = copySprite({"right, rows below", 16, 16, 32, 32, -4, 24, 0, kClamp, true});
  EXPECT_TRUE(selfCopySafe(p));
  p.th = 32;
  EXPECT_FALSE(selfCopySafe(p));

  // Nothing drawn is safe: equal corners, or outside the scissor.
  p = copySprite({"empty", 16, 16, 16, 32, 0, -4, 0, 0, true});
  EXPECT_TRUE(selfCopySafe(p));
  p = copySprite({"down", 16, 16, 32, 32, 0, -4, 0, 0, false});
  p.sy0 = 40;
  EXPECT_TRUE(selfCopySafe(p));
}

TEST(PrimitiveRects, PixelRectangleOfEachKind) {
  struct Case {
    std::string name;
    GsPrimitiveKind kind;
    s32 x[3], y[3];  // 12.4
    PixelRect want;
  };
  const Case cases[] = {
      {"point", GsPrimitiveKind::kPoint, {24, 0, 0}, {40, 0, 0}, {1, 2, 2, 3}},
      {"line", GsPrimitiveKind::kLine, {8, 40, 0}, {0, 16, 0}, {0, 0, 3, 1}},
      {"sprite on pixel edges", GsPrimitiveKind::kSprite, {32, 96, 0}, {16, 48, 0}, {2, 1, 5, 2}},
      {"sprite between centres", GsPrimitiveKind::kSprite, {40, 56, 0}, {40, 56, 0}, {3, 3, 3, 3}},
      {"thin sprite", GsPrimitiveKind::kSprite, {40, 44, 0}, {0, 64, 0}, {3, 0, 2, 3}},
      {"triangle", GsPrimitiveKind::kTriangle, {8, 72, 8}, {8, 8, 72}, {1, 1, 4, 4}},
      {"clipped by the scissor", GsPrimitiveKind::kSprite, {-160, 1600, 0}, {-16, 16, 0}, {0, 0, 63, 0}},
  };
  for (const Case& c : cases) {
    GsPrimitive p;
    p.kind = c.kind;
    p.sx1 = p.sy1 = kSize - 1;
    for (int i = 0; i < 3; ++i) p.v[i].x = c.x[i], p.v[i].y = c.y[i];
    const PixelRect r = pixelRect(p);
    EXPECT_EQ((std::array{r.x0, r.y0, r.x1, r.y1}), (std::array{c.want.x0, c.want.y0, c.want.x1, c.want.y1}))
        << c.name;
  }
}

}  // namespace

namespace {

TEST(PrimitiveRects, TexelRectangleByWrapModeAndFilter) {
  struct Case {
    std::string name;
    u32 wms;
    bool linear;
    s32 du;  // texel offset of the copy
    PixelRect want;
  };
  const Case cases[] = {
      {"repeat inside", 0, false, 4, {20, 16, 35, 31}},
      {"repeat inside, linear", 0, true, 4, {19, 15, 36, 32}},
      {"repeat past the edge: whole axis", 0, false, 40, {0, 16, 63, 31}},
      {"clamp past the edge", kClamp, false, 40, {56, 16, 63, 31}},
      {"region: whole axis", kRegionClamp, false, 4, {0, 16, 63, 31}},
  };
  for (const Case& c : cases) {
    GsPrimitive p = copySprite({c.name, 16, 16, 32, 32, c.du, 0, c.wms, 0, true});
    p.linear = c.linear;
    const PixelRect r = texelRect(p);
    EXPECT_EQ((std::array{r.x0, r.y0, r.x1, r.y1}), (std::array{c.want.x0, c.want.y0, c.want.x1, c.want.y1}))
        << c.name;
  }
  // A vertex with Q at or below 0 leaves the whole texture.
  GsPrimitive p = copySprite({"q", 16, 16, 32, 32, 0, 0, 0, 0, true});
  p.fst = 0;
  p.v[1].Q = 0;
  const PixelRect r = texelRect(p);
  EXPECT_EQ((std::array{r.x0, r.y0, r.x1, r.y1}), (std::array{0, 0, kSize - 1, kSize - 1}));
}

// The texel rectangle as the rule reads, one vertex and one axis at a time:
// the plain form the renderer's must equal.
PixelRect plainTexelRect(const GsPrimitive& p, const PixelRect& pixels) {
  const u32 n = p.kind == GsPrimitiveKind::kPoint ? 1
                : p.kind == GsPrimitiveKind::kLine || p.kind == GsPrimitiveKind::kLineStrip ||
                        p.kind == GsPrimitiveKind::kSprite
                    ? 2
                    : 3;
  const PixelRect whole{0, 0, p.tw - 1, p.th - 1};
  std::vector<float> u, v;
  for (u32 i = 0; i < n; ++i) {
    if (p.fst) {
      u.push_back(static_cast<float>(p.v[i].U) / 16);
      v.push_back(static_cast<float>(p.v[i].V) / 16);
    } else {
      if (!(p.v[i].Q > 0.0f)) return whole;
      u.push_back(p.v[i].S / p.v[i].Q * static_cast<float>(p.tw));
      v.push_back(p.v[i].T / p.v[i].Q * static_cast<float>(p.th));
    }
  }
  float u0 = *std::min_element(u.begin(), u.end()), u1 = *std::max_element(u.begin(), u.end());
  float v0 = *std::min_element(v.begin(), v.end()), v1 = *std::max_element(v.begin(), v.end());
  const GsVertex &a = p.v[0], &b = p.v[1];
  if (p.kind == GsPrimitiveKind::kSprite && !pixels.empty() && a.x != b.x && a.y != b.y) {
    const auto at = [](float c0, float c1, s32 p0, s32 p1, s32 pixel) {
      return c0 + (c1 - c0) * (static_cast<float>(pixel * 16 - p0) / static_cast<float>(p1 - p0));
    };
    const float ua = at(u[0], u[1], a.x, b.x, pixels.x0), ub = at(u[0], u[1], a.x, b.x, pixels.x1);
    const float va = at(v[0], v[1], a.y, b.y, pixels.y0), vb = at(v[0], v[1], a.y, b.y, pixels.y1);
    u0 = std::min(ua, ub), u1 = std::max(ua, ub), v0 = std::min(va, vb), v1 = std::max(va, vb);
  }
  const auto axis = [&](float low, float high, s32 size, u32 mode) -> std::array<s32, 2> {
    if (mode > 1) return {0, size - 1};
    low -= 0.05f;
    high += 0.05f;
    if (mode == 0 && !(low >= 0.0f && high < static_cast<float>(size))) return {0, size - 1};
    const float h = p.linear ? 0.5f : 0.0f;
    const auto texel = [size](float t) {
      return !(t > 0.0f) ? 0 : t >= static_cast<float>(size - 1) ? size - 1 : static_cast<s32>(t);
    };
    return {texel(std::floor(low - h)), texel(std::floor(high + h))};
  };
  const auto x = axis(u0, u1, p.tw, p.wms), y = axis(v0, v1, p.th, p.wmt);
  return {x[0], y[0], x[1], y[1]};
}

// Random primitives of every kind, with and without FST, Q at or below 0 and
// coordinates that are not numbers: the same rectangle as the plain rule.
TEST(PrimitiveRects, TexelRectangleEqualsThePlainRule) {
  std::mt19937 rng(91);
  const auto coordinate = [&] {
    switch (rng() % 8) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return 0.0f;
      case 2: return -0.0f;
      default: return static_cast<float>(static_cast<s32>(rng() % 4096) - 1024) / 512.0f;
    }
  };
  const GsPrimitiveKind kinds[] = {GsPrimitiveKind::kPoint, GsPrimitiveKind::kLine, GsPrimitiveKind::kSprite,
                                   GsPrimitiveKind::kTriangle, GsPrimitiveKind::kTriangleFan};
  for (int i = 0; i < 20000; ++i) {
    GsPrimitive p;
    p.kind = kinds[rng() % std::size(kinds)];
    p.tme = 1;
    p.fst = rng() % 2;
    p.linear = rng() % 2;
    p.wms = rng() % 4;
    p.wmt = rng() % 4;
    p.tw = 1 << (rng() % 11);
    p.th = 1 << (rng() % 11);
    p.sx1 = p.sy1 = 2047;
    for (GsVertex& v : p.v) {
      v.x = static_cast<s32>(rng() % 8192);
      v.y = static_cast<s32>(rng() % 8192);
      v.S = coordinate();
      v.T = coordinate();
      v.Q = rng() % 6 == 0 ? -coordinate() : coordinate();
      v.U = rng() % 16 == 0 ? static_cast<u32>(rng()) : rng() % 32768;
      v.V = rng() % 16 == 0 ? static_cast<u32>(rng()) : rng() % 32768;
    }
    const PixelRect pixels = pixelRect(p);
    const PixelRect got = texelRect(p, pixels), want = plainTexelRect(p, pixels);
    ASSERT_EQ((std::array{got.x0, got.y0, got.x1, got.y1}), (std::array{want.x0, want.y0, want.x1, want.y1}))
        << "primitive " << i;
  }
}

TEST(PrimitiveRects, TextureOverlapsTheTargetByPixelsOrPages) {
  GsPrimitive p = copySprite({"right", 16, 16, 32, 32, -16, 0, 0, 0, true});
  EXPECT_FALSE(textureOverlapsTarget(p, pixelRect(p)));  // same buffer, pixels apart
  p = copySprite({"right", 16, 16, 32, 32, -8, 0, 0, 0, false});
  EXPECT_TRUE(textureOverlapsTarget(p, pixelRect(p)));
  // Another buffer in the same page (a 64 x 32 page of PSMCT32 is 32 blocks).
  p = copySprite({"apart", 16, 16, 32, 32, -16, 0, 0, 0, true});
  p.tbp += 1;
  EXPECT_TRUE(textureOverlapsTarget(p, pixelRect(p)));
  p.tbp = p.fbp + 0x400;
  EXPECT_FALSE(textureOverlapsTarget(p, pixelRect(p)));
  // The depth buffer counts when depth is tested.
  p.zbp = p.tbp;
  p.zpsm = kPsmZ24;
  EXPECT_FALSE(textureOverlapsTarget(p, pixelRect(p)));
  p.ztest = 1;
  EXPECT_TRUE(textureOverlapsTarget(p, pixelRect(p)));
}

TEST(PrimitiveRects, TextureFactsOfCopiesAndDrawnPages) {
  GsPrimitive p = copySprite({"right", 16, 16, 32, 32, -8, 0, 0, 0, false});
  p.texFeedback = 1;
  EXPECT_TRUE(textureFacts(p, {}).unsafeFeedback);
  p = copySprite({"left", 16, 16, 32, 32, 8, 0, 0, 0, true});
  p.texFeedback = 1;
  EXPECT_FALSE(textureFacts(p, {}).unsafeFeedback);

  p.tbp = p.fbp + 0x400;
  PageSet drawn;
  drawn.set(p.tbp / 32);
  // Only a blend the blender weighs asks about the texture's pages.
  EXPECT_FALSE(textureFacts(p, drawn).drawnPages);
  p.blend = p.colclamp = 1;
  p.blendA = Alpha::kCs;
  p.blendB = Alpha::kCd;
  p.blendC = Alpha::kAs;
  p.blendD = Alpha::kCd;
  EXPECT_TRUE(textureFacts(p, drawn).drawnPages);
  EXPECT_FALSE(textureFacts(p, PageSet{}).drawnPages);
  p.tpsm = kPsmT8;
  EXPECT_FALSE(textureFacts(p, drawn).drawnPages);
  p.tpsm = kPsmCt32;
  p.tme = 0;
  EXPECT_FALSE(textureFacts(p, drawn).drawnPages);
}

}  // namespace
