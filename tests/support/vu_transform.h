#pragma once
// A vertex transform as VU1 micro code and as plain C++: each vertex of a
// list is multiplied by a 4x4 matrix (MULAx, MADDAy, MADDAz, MADDw), divided
// by its w (DIV, WAITQ, MULq) and converted to 12.4 fixed point (FTOI4), in
// an IBNE loop whose delay slot stores the result. The tests check the micro
// program against the C++ math; the benchmark times both.
//
// Header-only and free of test frameworks, so that the benchmarks can use it.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/vu_encoder.h"

namespace vu_transform {

inline constexpr uint32_t kVertices = 400;
// Data memory, in quadwords: the matrix columns, the input vertices and the results.
inline constexpr uint32_t kMatrix = 0;
inline constexpr uint32_t kInput = 8;
inline constexpr uint32_t kOutput = 512;
inline constexpr uint32_t kDataQuadwords = kOutput + kVertices;

// Pairs the program runs: 7 of set-up, 11 per vertex (the loop and its delay
// slot) and the end bit's pair with its own delay slot; WAITQ waits 6 pairs
// for the DIV issued the pair before it.
inline constexpr uint64_t kSetUpPairs = 7;
inline constexpr uint64_t kPairsPerVertex = 11;
inline constexpr uint64_t kStallPerVertex = 6;
inline constexpr uint64_t kPairs = kSetUpPairs + kPairsPerVertex * kVertices + 2;
inline constexpr uint32_t kEndPc = 20 * 8;  // after the end bit's delay slot

using Vector = std::array<float, 4>;
using Fixed = std::array<int32_t, 4>;

// Columns of the matrix: x' = col0 * x + col1 * y + col2 * z + col3 * w.
inline constexpr std::array<Vector, 4> kColumns = {{
    {1.5f, 0.25f, -0.5f, 0.001f},
    {-0.3f, 1.2f, 0.7f, 0.002f},
    {0.8f, -0.6f, 1.1f, 0.003f},
    {320.0f, 240.0f, 10.0f, 1.0f},
}};

// Vertex i: x, y, z in [-100, 100] with two decimals from a fixed
// pseudo-random sequence, w = 1.
inline Vector vertex(uint32_t i) {
  uint32_t state = 0x9E3779B9u * (i + 1);
  Vector v{};
  for (int lane = 0; lane < 3; ++lane) {
    state = state * 1664525u + 1013904223u;
    v[lane] = static_cast<float>(static_cast<int32_t>(state >> 8) % 10001) / 50.0f - 100.0f;
  }
  v[3] = 1.0f;
  return v;
}

// The same math as the micro program, operation by operation: products and
// sums each rounded (no fused multiply-add), Q = 1.0 / w, results times 16
// truncated toward zero. Run it under the rounding the VU uses.
inline Fixed transform(const Vector& v) {
  Vector acc;
  for (int lane = 0; lane < 4; ++lane) acc[lane] = v[0] * kColumns[0][lane];
  for (int lane = 0; lane < 4; ++lane) acc[lane] = acc[lane] + v[1] * kColumns[1][lane];
  for (int lane = 0; lane < 4; ++lane) acc[lane] = acc[lane] + v[2] * kColumns[2][lane];
  for (int lane = 0; lane < 4; ++lane) acc[lane] = acc[lane] + v[3] * kColumns[3][lane];
  const float q = 1.0f / acc[3];
  Fixed out;
  for (int lane = 0; lane < 4; ++lane) out[lane] = static_cast<int32_t>(std::trunc(q * acc[lane] * 16.0f));
  return out;
}

// The micro program; vi1 walks the input, vi2 the output, vi3 counts down.
inline vuasm::Program program(uint32_t codeSize) {
  using namespace vuasm;
  vuasm::Program p(codeSize);
  p.at(0, {
              pair(upper::nop(), lower::iaddiu(1, 0, kInput)),
              pair(upper::nop(), lower::iaddiu(2, 0, kOutput)),
              pair(upper::nop(), lower::iaddiu(3, 0, kVertices)),
              pair(upper::nop(), lower::lq(kXyzw, 1, kMatrix + 0, 0)),
              pair(upper::nop(), lower::lq(kXyzw, 2, kMatrix + 1, 0)),
              pair(upper::nop(), lower::lq(kXyzw, 3, kMatrix + 2, 0)),
              pair(upper::nop(), lower::lq(kXyzw, 4, kMatrix + 3, 0)),
              // 0x38: the loop
              pair(upper::nop(), lower::lqi(kXyzw, 5, 1)),
              pair(upper::mulabc(kLaneX, kXyzw, 1, 5), lower::nop()),
              pair(upper::maddabc(kLaneY, kXyzw, 2, 5), lower::nop()),
              pair(upper::maddabc(kLaneZ, kXyzw, 3, 5), lower::nop()),
              pair(upper::maddbc(kLaneW, kXyzw, 6, 4, 5), lower::nop()),
              pair(upper::nop(), lower::div(0, kLaneW, 6, kLaneW)),
              pair(upper::nop(), lower::waitq()),
              pair(upper::mulq(kXyzw, 7, 6), lower::isubiu(3, 3, 1)),
              pair(upper::ftoi(4, kXyzw, 8, 7), lower::nop()),
              pair(upper::nop(), lower::ibne(3, 0, -10)),
              pair(upper::nop(), lower::sqi(kXyzw, 8, 2)),  // the branch's delay slot
              kNopPair.withE(),
              kNopPair,
          });
  return p;
}

// Writes the matrix and the vertices into data memory.
inline void fillData(uint8_t* data) {
  for (uint32_t c = 0; c < 4; ++c) std::memcpy(data + (kMatrix + c) * 16, kColumns[c].data(), 16);
  for (uint32_t i = 0; i < kVertices; ++i) {
    const Vector v = vertex(i);
    std::memcpy(data + (kInput + i) * 16, v.data(), 16);
  }
}

inline Fixed result(const uint8_t* data, uint32_t i) {
  Fixed out;
  std::memcpy(out.data(), data + (kOutput + i) * 16, 16);
  return out;
}

}  // namespace vu_transform
