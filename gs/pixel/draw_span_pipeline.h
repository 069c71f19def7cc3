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

#include <algorithm>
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

// The carried values of lane i; the other fields keep their zeros.
template <PixelKey K>
[[gnu::always_inline]] inline void storeLane(PixelBlock& b, int i, const SpanPixel& v, bool iip) {
  b.z[i] = v.z;
  if (iip) {
    b.R[i] = v.R;
    b.G[i] = v.G;
    b.B[i] = v.B;
    b.A[i] = v.A;
  }
  if constexpr (kCarriesStq<K>) {
    b.S[i] = v.S;
    b.T[i] = v.T;
    b.Q[i] = v.Q;
  }
  if constexpr (kCarriesUv<K>) {
    b.U[i] = v.U;
    b.V[i] = v.V;
  }
  if constexpr (kCarriesFog<K>) b.fog[i] = v.fog;
}

// Lanes 0-7 of one carried value, v and its next seven steps, each one
// addition after the other as advance makes them, written with one vector
// store: the kernel's vector load of the field then takes the stored vector
// whole, where eight scalar stores would hold it up until they had left the
// core. v moves on by eight steps.
[[gnu::always_inline]] inline void stepLanes(float* lanes, float& v, float d) {
  const float a0 = v, a1 = a0 + d, a2 = a1 + d, a3 = a2 + d, a4 = a3 + d, a5 = a4 + d, a6 = a5 + d, a7 = a6 + d;
  v = a7 + d;
  _mm256_storeu_ps(lanes, _mm256_setr_ps(a0, a1, a2, a3, a4, a5, a6, a7));
}

[[gnu::always_inline]] inline void stepLanes(double* lanes, double& v, double d) {
  const double a0 = v, a1 = a0 + d, a2 = a1 + d, a3 = a2 + d, a4 = a3 + d, a5 = a4 + d, a6 = a5 + d, a7 = a6 + d;
  v = a7 + d;
  _mm256_storeu_pd(lanes, _mm256_setr_pd(a0, a1, a2, a3));
  _mm256_storeu_pd(lanes + 4, _mm256_setr_pd(a4, a5, a6, a7));
}

// A whole group's carried values: storeLane and advance for lanes 0-7.
template <PixelKey K>
[[gnu::always_inline]] inline void fillGroup(PixelBlock& b, SpanPixel& v, const SpanStart& s, bool iip) {
  stepLanes(b.z, v.z, s.dz);
  if (iip) {
    stepLanes(b.R, v.R, s.dR);
    stepLanes(b.G, v.G, s.dG);
    stepLanes(b.B, v.B, s.dB);
    stepLanes(b.A, v.A, s.dA);
  }
  if constexpr (kCarriesStq<K>) {
    stepLanes(b.S, v.S, s.dS);
    stepLanes(b.T, v.T, s.dT);
    stepLanes(b.Q, v.Q, s.dQ);
  }
  if constexpr (kCarriesUv<K>) {
    stepLanes(b.U, v.U, s.dU);
    stepLanes(b.V, v.V, s.dV);
  }
  if constexpr (kCarriesFog<K>) stepLanes(b.fog, v.fog, s.dfog);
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

  // One block for the whole span, cleared once.
  PixelBlock block;
  clearBlock(block);
  for (int x = x0; x <= x1; x += PixelBlock::kLanes) {
    const int count = std::min(PixelBlock::kLanes, x1 - x + 1);
    if (count == PixelBlock::kLanes) {
      fillGroup<K>(block, v, *start, iip);
    } else {
      for (int i = 0; i < count; ++i) {
        storeLane<K>(block, i, v, iip);
        advance<K>(v, *start, iip);
      }
    }
    // The program's kernel inlined (the compiler folds the compare; it does
    // not take it as a constant expression).
    const bool done = Kernel == &shadeBlock<K> ? shadeGroup<K>(gs, prim, &row, x, count, &block, flat)
                                               : Kernel(gs, prim, &row, x, count, &block, flat);
    if (!done) {
      for (int i = 0; i < count; ++i) shadeSpanPixel<K>(gs, *prim, row, x + i, block.lane(i), *flat);
    }
  }
}
