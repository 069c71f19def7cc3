#pragma once
// The definition of drawSpan, for the units that compile its instances and for
// the tests and benchmarks that build it with kernels of their own.
//
// Interpolation is by repeated addition: every carried value starts at its
// SpanStart value and takes exactly one addition of its step per pixel, in
// double for z and in float for the rest; pixel x0 + k never sees
// start + k x step. What is carried:
//   z        always
//   R G B A  with IIP (a run-time choice; without it the flat colour is used)
//   S T Q    textured keys with FST clear
//   U V      textured keys with FST set
//   fog      keys with FGE
#include <immintrin.h>

#include <cassert>
#include <cstddef>

#include "gs/gs.h"
#include "gs/pixel/draw_span.h"
#include "gs/pixel/fill_span.h"
#include "gs/pixel/pixel_block.h"
#include "gs/pixel/shade_block_kernel.h"
#include "gs/pixel/shade_pixel.h"
#include "gs/pixel/span_conversions.h"

namespace span_detail {

template <PixelKey K>
inline constexpr bool kCarriesStq = (K & pixel_key::kTme) != 0 && (K & pixel_key::kFst) == 0;
template <PixelKey K>
inline constexpr bool kCarriesUv = (K & pixel_key::kTme) != 0 && (K & pixel_key::kFst) != 0;
template <PixelKey K>
inline constexpr bool kCarriesFog = (K & pixel_key::kFge) != 0;

inline SpanPixel startValues(const SpanStart& s) { return {s.z, s.R, s.G, s.B, s.A, s.S, s.T, s.Q, s.U, s.V, s.fog}; }

// One pixel step to the right: one addition per carried value.
template <PixelKey K>
[[gnu::always_inline]] inline void advance(SpanPixel& v, const SpanStart& s, bool iip) {
  v.z += s.dz;
  if (iip) {
    v.R += s.dR;
    v.G += s.dG;
    v.B += s.dB;
    v.A += s.dA;
  }
  if constexpr (kCarriesStq<K>) {
    v.S += s.dS;
    v.T += s.dT;
    v.Q += s.dQ;
  }
  if constexpr (kCarriesUv<K>) {
    v.U += s.dU;
    v.V += s.dV;
  }
  if constexpr (kCarriesFog<K>) v.fog += s.dfog;
}

// Where a group's fields go, by whole-vector stores: the kernel's vector loads
// then take the stored vectors whole, where scalar stores would hold them up
// until they had left the core. A whole group's vectors are stored as they
// are; the shorter group at the span's end keeps its lanes from count up as
// the group before left them (zeros in a span shorter than a group).
struct WholeGroup {
  [[gnu::always_inline]] void put(float* lanes, __m256 value) const { _mm256_storeu_ps(lanes, value); }
  [[gnu::always_inline]] void put(double* lanes, __m256d low, __m256d high) const {
    _mm256_storeu_pd(lanes, low);
    _mm256_storeu_pd(lanes + lanes::kCount / 2, high);
  }
};
struct ShortGroup {
  __m256 on;               // lanes below count
  __m256d onLow, onHigh;   // the same for z's lanes 0-3 and 4-7

  [[gnu::always_inline]] explicit ShortGroup(int count) {
    const Lanes first = lanes::firstLanes(count);
    on = _mm256_castsi256_ps(first);
    onLow = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(first)));
    onHigh = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(first, 1)));
  }
  [[gnu::always_inline]] void put(float* lanes, __m256 value) const {
    _mm256_storeu_ps(lanes, _mm256_blendv_ps(_mm256_loadu_ps(lanes), value, on));
  }
  [[gnu::always_inline]] void put(double* lanes, __m256d low, __m256d high) const {
    double* upper = lanes + lanes::kCount / 2;
    _mm256_storeu_pd(lanes, _mm256_blendv_pd(_mm256_loadu_pd(lanes), low, onLow));
    _mm256_storeu_pd(upper, _mm256_blendv_pd(_mm256_loadu_pd(upper), high, onHigh));
  }
};

// Lanes 0-7 of z, v and its next seven steps, each one addition after the
// other as advance makes them. v moves on by eight steps.
template <typename Group>
[[gnu::always_inline]] inline void stepLanes(double* lanes, double& v, double d, Group group) {
  const double a0 = v, a1 = a0 + d, a2 = a1 + d, a3 = a2 + d, a4 = a3 + d, a5 = a4 + d, a6 = a5 + d, a7 = a6 + d;
  v = a7 + d;
  group.put(lanes, _mm256_setr_pd(a0, a1, a2, a3), _mm256_setr_pd(a4, a5, a6, a7));
}

// The carried floats of a span side by side, one field a lane, so that one
// vector addition steps every field by one pixel exactly as advance's own
// additions do (each lane rounds on its own). A group is eight such steps,
// turned round into one vector a field for the block.
namespace packed {
inline constexpr int kR = 0, kG = 1, kB = 2, kA = 3;
inline constexpr int kS = 4, kT = 5, kQ = 6;  // STQ texturing
inline constexpr int kU = 4, kV = 5;          // UV texturing, in S and T's lanes
inline constexpr int kFog = 7;
}  // namespace packed

struct PackedSpan {
  __m256 value;  // the next pixel's fields
  __m256 step;
};

// Without IIP the colour lanes hold 0, which is what the block's colour
// fields keep.
template <PixelKey K>
inline PackedSpan packedSpan(const SpanPixel& v, const SpanStart& s, bool iip) {
  float value[lanes::kCount] = {};
  float step[lanes::kCount] = {};
  if (iip) {
    value[packed::kR] = v.R, value[packed::kG] = v.G, value[packed::kB] = v.B, value[packed::kA] = v.A;
    step[packed::kR] = s.dR, step[packed::kG] = s.dG, step[packed::kB] = s.dB, step[packed::kA] = s.dA;
  }
  if constexpr (kCarriesStq<K>) {
    value[packed::kS] = v.S, value[packed::kT] = v.T, value[packed::kQ] = v.Q;
    step[packed::kS] = s.dS, step[packed::kT] = s.dT, step[packed::kQ] = s.dQ;
  }
  if constexpr (kCarriesUv<K>) {
    value[packed::kU] = v.U, value[packed::kV] = v.V;
    step[packed::kU] = s.dU, step[packed::kV] = s.dV;
  }
  if constexpr (kCarriesFog<K>) value[packed::kFog] = v.fog, step[packed::kFog] = s.dfog;
  return {_mm256_loadu_ps(value), _mm256_loadu_ps(step)};
}

// Field F of the eight pixels out of the transpose's quadruples: the low
// halves hold fields 0-3, the high halves fields 4-7.
template <int F, typename Group>
[[gnu::always_inline]] inline void storeField(float* lanes, const __m256* quad, Group group) {
  constexpr int kQuad = F % 4;
  constexpr int kHalves = F < 4 ? 0x20 : 0x31;  // low halves of both, or high halves of both
  group.put(lanes, _mm256_permute2f128_ps(quad[kQuad], quad[kQuad + 4], kHalves));
}

// A group's carried values, as advance would step them lane after lane: z by its own additions, the floats by eight packed steps
// and a transpose of the eight pixels' vectors into the block's fields. The
// colour fields are stored whatever IIP says (0 without it, as packedSpan
// made them): the kernel's reads of a block stored on every path take the
// stored vectors without a trip through memory.
template <PixelKey K, typename Group>
[[gnu::always_inline]] inline void fillGroup(PixelBlock& b, SpanPixel& v, PackedSpan& p, double dz, bool iip,
                                             Group group) {
  stepLanes(b.z, v.z, dz, group);
  if (!iip && !kCarriesStq<K> && !kCarriesUv<K> && !kCarriesFog<K>) return;
  __m256 px[lanes::kCount];
  px[0] = p.value;
  for (int i = 1; i < lanes::kCount; ++i) px[i] = _mm256_add_ps(px[i - 1], p.step);
  p.value = _mm256_add_ps(px[lanes::kCount - 1], p.step);
  // Pixel pairs interleaved, then quadruples, then the halves joined: the
  // usual 8 x 8 transpose, lane f of pixel i to lane i of field f.
  __m256 pair[lanes::kCount], quad[lanes::kCount];
  for (int i = 0; i < lanes::kCount; i += 2) {
    pair[i] = _mm256_unpacklo_ps(px[i], px[i + 1]);      // R0 R1 G0 G1 | S0 S1 T0 T1
    pair[i + 1] = _mm256_unpackhi_ps(px[i], px[i + 1]);  // B0 B1 A0 A1 | Q0 Q1 f0 f1
  }
  constexpr int kLowPairs = 0x44, kHighPairs = 0xEE;
  for (int i = 0; i < lanes::kCount; i += 4) {
    quad[i] = _mm256_shuffle_ps(pair[i], pair[i + 2], kLowPairs);           // R0-3 | S0-3
    quad[i + 1] = _mm256_shuffle_ps(pair[i], pair[i + 2], kHighPairs);      // G0-3 | T0-3
    quad[i + 2] = _mm256_shuffle_ps(pair[i + 1], pair[i + 3], kLowPairs);   // B0-3 | Q0-3
    quad[i + 3] = _mm256_shuffle_ps(pair[i + 1], pair[i + 3], kHighPairs);  // A0-3 | fog0-3
  }
  storeField<packed::kR>(b.R, quad, group);
  storeField<packed::kG>(b.G, quad, group);
  storeField<packed::kB>(b.B, quad, group);
  storeField<packed::kA>(b.A, quad, group);
  if constexpr (kCarriesStq<K>) {
    storeField<packed::kS>(b.S, quad, group);
    storeField<packed::kT>(b.T, quad, group);
    storeField<packed::kQ>(b.Q, quad, group);
  }
  if constexpr (kCarriesUv<K>) {
    storeField<packed::kU>(b.U, quad, group);
    storeField<packed::kV>(b.V, quad, group);
  }
  if constexpr (kCarriesFog<K>) storeField<packed::kFog>(b.fog, quad, group);
}

// Every field 0, by whole-vector stores: the compiler makes a string store of
// a cleared aggregate this size, whose start-up costs more than the stores.
[[gnu::always_inline]] inline void clearBlock(PixelBlock& b) {
  constexpr std::size_t kVectorBytes = sizeof(__m256i);
  static_assert(sizeof(PixelBlock) % kVectorBytes == 0);
  auto* bytes = reinterpret_cast<unsigned char*>(&b);
#pragma GCC unroll 16
  for (std::size_t i = 0; i < sizeof(PixelBlock); i += kVectorBytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), _mm256_setzero_si256());
  }
}

inline SourceColour flatColour(const GsVertex& flat) { return {flat.R, flat.G, flat.B, flat.A}; }

// Neither colour nor depth changes along the span, and the primitive may be
// filled. The compares are exact: -0.0 is a zero step, NaN is not.
inline bool isConstant(const GsPrimitive& prim, const SpanStart& s) {
  return prim.constFill && s.dz == 0.0 &&
         (!prim.iip || (s.dR == 0.0f && s.dG == 0.0f && s.dB == 0.0f && s.dA == 0.0f));
}

// The scalar pipeline of one span pixel at column x.
template <PixelKey K>
[[gnu::always_inline]] inline void shadeSpanPixel(Gs* gs, const GsPrimitive& prim, const RowAddress& row, int x,
                                                  const SpanPixel& p, const GsVertex& flat) {
  const SourceColour colour = prim.iip ? interpolatedColour(p.R, p.G, p.B, p.A) : flatColour(flat);
  shadePixel<K>(gs, prim, row, static_cast<u32>(x), spanDepth(p.z), colour, fogFactor(p.fog), p);
}

}  // namespace span_detail

template <PixelKey K, ShadeBlockFunction Kernel>
void drawSpan(Gs* gs, const GsPrimitive* prim, int y, int x0, int x1, const SpanStart* start, const GsVertex* flat) {
  using namespace span_detail;
  // A 32-bit instance given a 16-bit row would take halfword indices for word
  // indices, up to 4 MiB past the memory.
  assert(prim->fb16 == ((K & pixel_key::kFrame16) != 0));
  RowAddress row;
  makeRowAddress(&row, *prim, static_cast<u32>(y));
  const bool iip = prim->iip != 0;

  // Tried first: a constant span is filled even when frame and depth overlap.
  if (isConstant(*prim, *start)) {
    const SourceColour c = iip ? interpolatedColour(start->R, start->G, start->B, start->A) : flatColour(*flat);
    fillSpan(gs, prim, &row, x0, x1, spanDepth(start->z), c.R, c.G, c.B, c.A);
    return;
  }

  SpanPixel v = startValues(*start);
  if (prim->fbZOverlap) {
    for (int x = x0; x <= x1; ++x) {
      shadeSpanPixel<K>(gs, *prim, row, x, v, *flat);
      advance<K>(v, *start, iip);
    }
    return;
  }

  // One block for the whole span, cleared once. The whole groups take their
  // kernel inlined, with count 8 and a block just filled by vector stores; the
  // shorter group at the end, if any, calls it.
  PixelBlock block;
  clearBlock(block);
  PackedSpan packed = packedSpan<K>(v, *start, iip);
  auto redo = [&](int x, int count) {
    for (int i = 0; i < count; ++i) shadeSpanPixel<K>(gs, *prim, row, x + i, block.lane(i), *flat);
  };
  // The inlined groups' own copies of the row and of the depth step, whose
  // addresses go nowhere else: the compiler then knows that the groups' stores
  // leave them unchanged, where it would read the row passed out again after
  // every group. Their count of pixels stored is added up here too.
  const RowAddress groupRow = row;
  const double dz = start->dz;
  u64 written = 0;
  int x = x0;
  for (; x1 - x >= PixelBlock::kLanes - 1; x += PixelBlock::kLanes) {
    fillGroup<K>(block, v, packed, dz, iip, WholeGroup{});
    // The program's kernel inlined (the compiler folds the compare; it does
    // not take it as a constant expression).
    const bool done = Kernel == &shadeBlock<K>
                          ? shadeGroup<K>(gs, prim, &groupRow, x, PixelBlock::kLanes, &block, flat, written)
                          : Kernel(gs, prim, &row, x, PixelBlock::kLanes, &block, flat);
    if (!done) redo(x, PixelBlock::kLanes);
  }
  pixelsWritten += written;
  if (x <= x1) {
    const int count = x1 - x + 1;
    fillGroup<K>(block, v, packed, dz, iip, ShortGroup(count));
    if (!Kernel(gs, prim, &row, x, count, &block, flat)) redo(x, count);
  }
}
