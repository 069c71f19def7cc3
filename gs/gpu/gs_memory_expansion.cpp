#include "gs/gpu/gs_memory_expansion.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "gs/gs_line_walk.h"
#include "gs/gs_triangle_shading.h"

namespace {

constexpr float kSubpixels = 16.0f;
constexpr float kSampleCentre = 0.5f;

// Lanes of the attributes whose planes a triangle solves at once (11 used).
constexpr size_t kPlaneLanes = 16;
static_assert(shader::PLANES <= kPlaneLanes);

float pixels(s32 subpixels) { return static_cast<float>(subpixels) / kSubpixels; }

// The attributes of a vertex in the order of their planes, padded to whole
// vectors.
using Attributes = std::array<float, kPlaneLanes>;

// Unsigned words to float as static_cast does: both 16-bit halves convert
// exactly, the high one scaled by 2^16 exactly, and the sum rounds once.
__m128 unsignedToFloat(__m128i words) {
  const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(words, 16));
  const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(words, _mm_set1_epi32(0xFFFF)));
  return _mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(65536.0f)), low);
}

// z, R, G, B, A, S, T, Q, U, V and fog converted in three vectors rather
// than eight conversions of single words, then put in plane order by lane
// moves.
Attributes planeAttributes(const GsVertex& v) {
  static_assert(offsetof(GsVertex, R) == offsetof(GsVertex, z) + 4 && offsetof(GsVertex, S) == 16 &&
                offsetof(GsVertex, T) == 20 && offsetof(GsVertex, Q) == 24 && offsetof(GsVertex, V) == 32);
  u32 rgba;
  std::memcpy(&rgba, &v.R, sizeof rgba);
  const __m128 colour = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(rgba))));
  const __m128 words = unsignedToFloat(_mm_setr_epi32(static_cast<int>(v.z), static_cast<int>(v.U),
                                                      static_cast<int>(v.V), v.fog));  // z, U, V, fog
  const __m128 stq = _mm_loadu_ps(&v.S);                                        // S, T, Q and U's bits
  const __m128 zrgb = _mm_blend_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(colour), 4)), words, 0b0001);
  const __m128 astq = _mm_blend_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(stq), 4)),
                                   _mm_shuffle_ps(colour, colour, _MM_SHUFFLE(3, 3, 3, 3)), 0b0001);
  const __m128 uvf = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(words), 4));  // U, V, fog, 0
  // Stored as the two whole vectors the planes are solved in: halves stored
  // apart would make those loads wait for both stores to reach the cache.
  Attributes a;
  _mm256_storeu_ps(&a[0], _mm256_set_m128(astq, zrgb));
  _mm256_storeu_ps(&a[8], _mm256_zextps128_ps256(uvf));
  return a;
}

u32 packed(const GsVertex& v) { return u32{v.R} | u32{v.G} << 8 | u32{v.B} << 16 | u32{v.A} << 24; }
u32 packed(const PixelValues& v) {
  return static_cast<u32>(v.R & 0xFF) | static_cast<u32>(v.G & 0xFF) << 8 | static_cast<u32>(v.B & 0xFF) << 16 |
         static_cast<u32>(v.A & 0xFF) << 24;
}

void setPlane(Prim& p, u32 k, float a0, float ddx, float ddy) {
  p.pl[3 * k] = a0;
  p.pl[3 * k + 1] = ddx;
  p.pl[3 * k + 2] = ddy;
}

// The planes a primitive of constant values does not set.
void clearPlanes(Prim& p) { std::fill(std::begin(p.pl), std::end(p.pl), 0.0f); }

bool inScissor(const PrimState& s, int x, int y) { return x >= s.sx0 && x <= s.sx1 && y >= s.sy0 && y <= s.sy1; }

// Points of a line: one per pixel of the longer axis, and one more.
u64 linePoints(const GsVertex& p0, const GsVertex& p1) {
  const u64 dx = static_cast<u64>(std::abs(s64{p1.x} - p0.x)) >> 4;
  const u64 dy = static_cast<u64>(std::abs(s64{p1.y} - p0.y)) >> 4;
  return std::max<u64>(std::max(dx, dy), 1) + 2;  // float rounding may add one
}

}  // namespace

u64 GsMemoryExpansion::bytesAtMost(const GsPrimitive& prim) {
  switch (prim.kind) {
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip: return linePoints(prim.v[0], prim.v[1]) * kPointBytes;
    case GsPrimitiveKind::kUndefined: return 0;
    default: return kPointBytes;
  }
}

void GsMemoryExpansion::add(const GsPrimitive& prim, const PrimState& state) {
  const GsVertex* v = prim.v;
  switch (prim.kind) {
    case GsPrimitiveKind::kPoint: {
      const PixelValues values{v[0].z, v[0].R, v[0].G, v[0].B, v[0].A, v[0].S, v[0].T, v[0].Q,
                               static_cast<int>(v[0].U), static_cast<int>(v[0].V), v[0].fog};
      addPoint(state, (v[0].x + 8) >> 4, (v[0].y + 8) >> 4, values);
      return;
    }
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip: {
      // Points outside the scissor are dropped here rather than drawn empty.
      walkLine(
          v[0], v[1], prim.iip != 0, [&](int y) { return y >= state.sy0 && y <= state.sy1; },
          [&](int x, int y, const PixelValues& values) { addPoint(state, x, y, values); });
      return;
    }
    case GsPrimitiveKind::kSprite: addSprite(state, v[0], v[1]); return;
    case GsPrimitiveKind::kTriangle:
    case GsPrimitiveKind::kTriangleStrip:
    case GsPrimitiveKind::kTriangleFan: addTriangle(prim, state); return;
    case GsPrimitiveKind::kUndefined: return;
  }
}

// A record whose depth and colour hold for the whole primitive, its planes 0.
Prim& GsMemoryExpansion::constantRecord(const PrimState& state, u32 z, u32 colour) {
  Prim& p = prims.emplace_back();
  p.s = state;
  p.s.flags |= shader::F_ZCONST;
  p.s.zConst = z;
  p.s.flat = colour;
  clearPlanes(p);
  return p;
}

// The pixel as a quad, its depth and values constant.
void GsMemoryExpansion::addPoint(const PrimState& state, int x, int y, const PixelValues& v) {
  if (!inScissor(state, x, y)) return;
  Prim& p = constantRecord(state, v.z, packed(v));
  setPlane(p, shader::PL_S, v.S, 0, 0);
  setPlane(p, shader::PL_T, v.T, 0, 0);
  setPlane(p, shader::PL_Q, v.Q, 0, 0);
  setPlane(p, shader::PL_U, static_cast<float>(v.U), 0, 0);
  setPlane(p, shader::PL_V, static_cast<float>(v.V), 0, 0);
  setPlane(p, shader::PL_F, static_cast<float>(v.fog), 0, 0);
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  addQuad(px, py, px + 1, py + 1);
}

// The rectangle between the corners, exactly; colour, depth, Q and fog are the
// second vertex's, S and U step across from the left corner, T and V down
// from the top one.
void GsMemoryExpansion::addSprite(const PrimState& state, const GsVertex& v0, const GsVertex& v1) {
  const GsVertex& left = v0.x <= v1.x ? v0 : v1;
  const GsVertex& right = v0.x <= v1.x ? v1 : v0;
  const GsVertex& top = v0.y <= v1.y ? v0 : v1;
  const GsVertex& bottom = v0.y <= v1.y ? v1 : v0;
  if (right.x <= left.x || bottom.y <= top.y) return;
  auto step = [](float from, float to, s32 width) { return (to - from) * kSubpixels / static_cast<float>(width); };
  Prim& p = constantRecord(state, v1.z, packed(v1));
  p.s.fx0 = pixels(left.x);
  p.s.fy0 = pixels(top.y);
  const s32 width = right.x - left.x, height = bottom.y - top.y;
  setPlane(p, shader::PL_S, left.S, step(left.S, right.S, width), 0);
  setPlane(p, shader::PL_U, static_cast<float>(left.U),
           step(static_cast<float>(left.U), static_cast<float>(right.U), width), 0);
  setPlane(p, shader::PL_T, top.T, 0, step(top.T, bottom.T, height));
  setPlane(p, shader::PL_V, static_cast<float>(top.V), 0,
           step(static_cast<float>(top.V), static_cast<float>(bottom.V), height));
  setPlane(p, shader::PL_Q, v1.Q, 0, 0);
  setPlane(p, shader::PL_F, static_cast<float>(v1.fog), 0, 0);
  addQuad(p.s.fx0, p.s.fy0, pixels(right.x), pixels(bottom.y));
}

// The planes of every attribute from vertex 0, all solved at once; without
// IIP the colour is vertex 2's.
void GsMemoryExpansion::addTriangle(const GsPrimitive& prim, const PrimState& state) {
  const GsVertex& a = prim.v[0];
  const GsVertex& b = prim.v[1];
  const GsVertex& c = prim.v[2];
  if ((s64{c.x} - a.x) * (s64{b.y} - a.y) == (s64{b.x} - a.x) * (s64{c.y} - a.y)) return;
  Prim& p = prims.emplace_back();
  p.s = state;
  if (prim.iip) p.s.flags |= shader::F_IIP;
  p.s.flat = packed(c);
  p.s.fx0 = pixels(a.x);
  p.s.fy0 = pixels(a.y);
  const Attributes a0 = planeAttributes(a);
  Attributes ddx, ddy;
  PlaneBasis(a, b, c).planes(a0, planeAttributes(b), planeAttributes(c), ddx, ddy);
  for (u32 k = 0; k < shader::PLANES; ++k) setPlane(p, k, a0[k], ddx[k], ddy[k]);
  addVertices<3>({{{pixels(a.x), pixels(a.y)}, {pixels(b.x), pixels(b.y)}, {pixels(c.x), pixels(c.y)}}});
}

template <size_t n>
void GsMemoryExpansion::addVertices(const std::array<std::array<float, 2>, n>& at) {
  const u32 record = static_cast<u32>(prims.size() - 1);
  const size_t first = vertices.size();
  vertices.resize(first + n);
  GpuVertex* v = vertices.data() + first;
  // Whole vertices, the hardware path's attributes 0.
  for (size_t i = 0; i < n; ++i)
    v[i] = GpuVertex{at[i][0] * scale_ + kSampleCentre, at[i][1] * scale_ + kSampleCentre, record, 0, {}, {}, {}};
}

// Two triangles: (x0, y0), (x1, y0), (x0, y1) and (x1, y0), (x1, y1), (x0, y1).
void GsMemoryExpansion::addQuad(float x0, float y0, float x1, float y1) {
  addVertices<GsMemoryExpansion::kQuadVertices>({{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}}});
}
