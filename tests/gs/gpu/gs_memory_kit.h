#pragma once
// What the tests of the GS-memory draw share: the palettes bound for the
// host's shading library, random drawing states over every feature of a
// pixel, and a scene drawn through the expansion, the rasteriser model and
// the pixel program's twin.
#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "gs/gpu/gs_memory_expansion.h"
#include "gs/gpu/shading_twin.h"
#include "gs/gs_records.h"
#include "gs/pixel/pixel_kit.h"
#include "gs/pixel/texture_support.h"
#include "support/ordered_rasteriser.h"

namespace testing_support {

// 32-bit draws, as the tables' fields are.
struct Rng {
  std::mt19937 engine;
  explicit Rng(u32 seed) : engine(seed) {}
  u32 operator()() { return static_cast<u32>(engine()); }
};

inline constexpr u32 kSlot = 3;  // the palette slot the tests' primitives carry

// The palettes as the graphics card holds them, slot kSlot the CLUT's.
struct Palettes {
  std::vector<u32> colours = std::vector<u32>((kSlot + 1) * 256);
  explicit Palettes(const ClutTable& clut) {
    std::copy(clut.begin(), clut.end(), colours.begin() + kSlot * 256);
    shader::bindCluts(colours.data(), colours.size());
  }
  ~Palettes() { shader::bindCluts(nullptr, 0); }
};

// A point's record: the state, constant planes at the vertex's values.
inline Prim pointPrim(const GsPrimitive& d, const PixelValues& v) {
  Prim p{};
  p.s = primStateOf(d);
  p.s.clutSlot = kSlot;
  p.s.flags |= shader::F_ZCONST;
  p.s.zConst = v.z;
  p.s.flat = rgba(static_cast<u32>(v.R), static_cast<u32>(v.G), static_cast<u32>(v.B), static_cast<u32>(v.A));
  p.pl[3 * shader::PL_S] = v.S;
  p.pl[3 * shader::PL_T] = v.T;
  p.pl[3 * shader::PL_Q] = v.Q;
  p.pl[3 * shader::PL_U] = static_cast<float>(v.U);
  p.pl[3 * shader::PL_V] = static_cast<float>(v.V);
  p.pl[3 * shader::PL_F] = v.fog;
  return p;
}

// A float of moderate size, either sign, never a denormal.
inline float moderateFloat(Rng& rng, int spread) {
  const float mantissa = 1.0f + static_cast<float>(rng() % 0x800000) / 8388608.0f;
  return std::ldexp(rng() % 2 ? -mantissa : mantissa, static_cast<int>(rng() % (2 * spread)) - spread);
}

// Random registers over every feature a pixel has.
inline DrawRegisters randomRegisters(Rng& rng) {
  constexpr u32 kFrames[] = {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16s};
  constexpr u32 kDepths[] = {kPsmZ32, kPsmZ24, kPsmZ16, kPsmZ16s};
  constexpr u32 kMasks[] = {0, 0, 0, 0xFF000000, 0x00FFFFFF, 0x80F8F8F8, 0x12345678};
  DrawRegisters r;
  r.prim = (rng() & (kPrimTme | kPrimFge | kPrimAbe | kPrimFst));
  r.frame = {rng() % 512, 1 + rng() % 10, kFrames[rng() % 4], kMasks[rng() % std::size(kMasks)]};
  r.zbuf = {rng() % 512, kDepths[rng() % 4], rng() % 4 == 0 ? 1u : 0u};
  r.test = {rng() % 2, rng() % 8, rng() % 256, rng() % 4, rng() % 2, rng() % 2, rng() % 2, rng() % 4};
  r.alpha = {rng() % 4, rng() % 4, rng() % 4, rng() % 4, rng() % 256};
  r.fba = rng() % 2;
  r.colclamp = rng() % 2;
  r.pabe = rng() % 2;
  r.fogR = rng() % 256;
  r.fogG = rng() % 256;
  r.fogB = rng() % 256;
  const u64 psm = kTextureFormats[rng() % std::size(kTextureFormats)];
  r.tex0 = (rng() % 0x4000) | u64{1 + rng() % 10} << 14 | psm << 20 | u64{rng() % 11} << 26 |
           u64{rng() % 11} << 30 | u64{rng() % 2} << 34 | u64{rng() % 4} << 35 | u64{rng() % 32} << 56;
  r.clamp = (u64{rng()} << 32 | rng()) & 0xFFFFFFFFFFFull;
  r.texa = (rng() & 0x80FF) | u64{rng() % 256} << 32;
  return r;
}

inline PixelValues randomValues(Rng& rng) {
  PixelValues v;
  v.z = rng() % 3 == 0 ? rng() % 0x10000 : static_cast<u32>(rng());
  v.R = static_cast<int>(rng() % 256);
  v.G = static_cast<int>(rng() % 256);
  v.B = static_cast<int>(rng() % 256);
  v.A = static_cast<int>(rng() % 256);
  v.S = moderateFloat(rng, 4);
  v.T = moderateFloat(rng, 4);
  v.Q = rng() % 8 == 0 ? 0.0f : moderateFloat(rng, 3);
  v.U = static_cast<int>(rng() % 0x4000);
  v.V = static_cast<int>(rng() % 0x4000);
  v.fog = static_cast<u8>(rng());
  return v;
}

inline GsVertex coloured(s32 x, s32 y, u32 z, u32 colour) {
  GsVertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.R = static_cast<u8>(colour);
  v.G = static_cast<u8>(colour >> 8);
  v.B = static_cast<u8>(colour >> 16);
  v.A = static_cast<u8>(colour >> 24);
  v.fog = static_cast<u8>(colour >> 4);
  return v;
}

// A batch of `count` sprites of the registers over pixels 0 to 7 of the
// frame's top-left corner, U and V (FST) running from texel 0 to 8.
inline GsRecords spriteRecords(const DrawRegisters& r = {}, int count = 1) {
  GsPrimitive p = r.primitive();
  p.kind = GsPrimitiveKind::kSprite;
  p.v[1].x = p.v[1].y = 16 * 8;
  p.v[1].U = p.v[1].V = 16 * 8;
  GsRecords records;
  records.streamed = false;
  for (int i = 0; i < count; ++i) records.push_back(p);
  return records;
}

// Random states over shapes whose values every path computes exactly: flat
// and Gouraud triangles with gradients of whole steps, sprites whose texture
// steps are powers of two, points and lines.
// Random states over shapes whose values every path computes exactly: flat
// and Gouraud triangles with gradients of whole steps, sprites whose texture
// steps are powers of two, points and lines; the frame at block 0, 256
// pixels wide, depth above it, textures above both.
inline std::vector<GsPrimitive> exactScene(Rng& rng, int count, const ClutTable& clut) {
  std::vector<GsPrimitive> prims;
  auto add = [&](const DrawRegisters& r, GsPrimitiveKind kind, std::initializer_list<GsVertex> vertices) {
    GsPrimitive p = r.primitive();
    p.kind = kind;
    p.clut = clut.data();
    p.clutSerial = kSlot;
    size_t i = 0;
    for (const GsVertex& v : vertices) p.v[i++] = v;
    prims.push_back(p);
  };
  for (int i = 0; i < count; ++i) {
    DrawRegisters r = randomRegisters(rng);
    r.prim |= (rng() % 2) ? kPrimIip : 0;
    r.frame.fbw = 4;
    r.frame.fbp = 0;
    r.zbuf.zbp = 128;
    r.tex0 = (r.tex0 & ~u64{0x3FFF}) | 256;  // texture above frame and depth
    const s32 x = static_cast<s32>(rng() % 160) * 16, y = static_cast<s32>(rng() % 160) * 16;
    const u32 z = rng(), c = rng();
    switch (rng() % 4) {
      case 0: {
        // Gouraud steps of 2 per pixel across 32 pixels; z steps of 256.
        GsVertex a = coloured(x, y, z >> 1, c & 0x7F7F7F7F), b = a, d = a;
        b.x += 16 * 32;
        b.R += 64;
        b.z += 8192;
        b.fog = static_cast<u8>(a.fog + 32);
        d.y += 16 * 32;
        d.G += 32;
        d.z -= 8192;
        add(r, GsPrimitiveKind::kTriangle, {a, b, d});
        break;
      }
      case 1: {
        GsVertex a = coloured(x, y, z, c), b = coloured(x + 16 * 64, y + 16 * 32, z, c);
        a.U = rng() % 1024 * 16;
        a.V = rng() % 1024 * 16;
        b.U = a.U + 16 * 64;
        b.V = a.V + 16 * 32;
        a.S = 0.0f, b.S = 0.5f, a.T = 0.25f, b.T = 0.75f, a.Q = b.Q = 1.0f;
        add(r, GsPrimitiveKind::kSprite, {rng() % 2 ? a : b, rng() % 2 ? b : a});
        break;
      }
      case 2: add(r, GsPrimitiveKind::kPoint, {coloured(x + 8 * static_cast<s32>(rng() % 3), y, z, c)}); break;
      default: {
        GsVertex a = coloured(x, y, z, c), b = coloured(x + static_cast<s32>(rng() % 900), y + static_cast<s32>(rng() % 900), z, c);
        b.R = static_cast<u8>(a.R + 16);
        add(r, GsPrimitiveKind::kLine, {a, b});
      }
    }
  }
  return prims;
}

// The expansion's triangles drawn at `scale` into the bound GS memory, each
// covered sample through the pixel program's twin, in order.
inline void drawExpanded(const GsMemoryExpansion& e, int scale) {
  const s64 side = s64{2048} * scale;
  for (size_t i = 0; i + 2 < e.vertices.size(); i += 3) {
    const GpuVertex& a = e.vertices[i];
    const GpuVertex& b = e.vertices[i + 1];
    const GpuVertex& c = e.vertices[i + 2];
    const Prim& p = e.prims[a.prim];
    rasteriseTriangle(snapped(a.x, a.y), snapped(b.x, b.y), snapped(c.x, c.y), side,
                      [&](u32 sx, u32 sy) { shader::drawSample(p, sx, sy); });
  }
}

}  // namespace testing_support
