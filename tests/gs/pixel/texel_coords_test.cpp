// Texel coordinates from S, T, Q against a table that Python worked out in
// single precision (texel_coords_table.py), in the scalar form and in every
// lane of the 8-lane form, and from U, V in both forms.
#include "gs/pixel/texel_coords.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>

#include "gs/pixel/texel_coords_lanes.h"

namespace {

constexpr s32 kIntMin = std::numeric_limits<s32>::min();
constexpr s32 kIntMax = std::numeric_limits<s32>::max();

struct StqRow {
  u32 s, t, q;
  s32 tw, th;
  s32 u, v;
};

constexpr StqRow kStqTable[] = {
#include "texel_coords_table.inc"
};

TEST(TexelCoords, StqAsPythonWorksItOutInSinglePrecision) {
  for (const StqRow& row : kStqTable) {
    const float s = std::bit_cast<float>(row.s), t = std::bit_cast<float>(row.t), q = std::bit_cast<float>(row.q);
    const TexelCoords c = texelOfStq(s, t, q, row.tw, row.th);
    EXPECT_EQ(c.u, row.u) << std::hex << "S " << row.s << " Q " << row.q << std::dec << " tw " << row.tw;
    EXPECT_EQ(c.v, row.v) << std::hex << "T " << row.t << " Q " << row.q << std::dec << " th " << row.th;
  }
}

// The Python table, each row in every lane of a group: the division is the
// correctly rounded one in all eight.
TEST(TexelCoords, StqAsPythonWorksItOutInEveryLane) {
  for (const StqRow& row : kStqTable) {
    std::array<float, 8> s, t, q;
    s.fill(std::bit_cast<float>(row.s));
    t.fill(std::bit_cast<float>(row.t));
    q.fill(std::bit_cast<float>(row.q));
    const TexelCoordLanes c = texelOfStqLanes(s.data(), t.data(), q.data(), row.tw, row.th);
    std::array<s32, 8> u, v;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u.data()), c.u);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v.data()), c.v);
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(u[i], row.u) << std::hex << "S " << row.s << " Q " << row.q << std::dec << " lane " << i;
      ASSERT_EQ(v[i], row.v) << std::hex << "T " << row.t << " Q " << row.q << std::dec << " lane " << i;
    }
  }
}

TEST(TexelCoords, FloorToInt) {
  const struct {
    float f;
    s32 floor;
  } cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {-0.5f, -1},
      {0.99999994f, 0},
      {2.0f, 2},
      {-2.0f, -2},
      {-2.5f, -3},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, kIntMin},
      {2147483648.0f, kIntMin},
      {3.0e9f, kIntMin},
      {-3.0e9f, kIntMax},  // truncation's -2^31, less 1, wrapping
      {std::numeric_limits<float>::infinity(), kIntMin},
      {-std::numeric_limits<float>::infinity(), kIntMax},
      {std::numeric_limits<float>::quiet_NaN(), kIntMin},
      {std::numeric_limits<float>::denorm_min(), 0},
      {-std::numeric_limits<float>::denorm_min(), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(floorToInt(c.f), c.floor) << c.f;
}

TEST(TexelCoords, UvFixedPointFloorsUvFloatTruncatesFirst) {
  EXPECT_EQ(texelOfUv(0x18, 0x18).u, 1);
  EXPECT_EQ(texelOfUv(-1, -8).u, -1);  // one sixteenth below 0
  EXPECT_EQ(texelOfUv(-1, -8).v, -1);
  EXPECT_EQ(texelOfUv(0x3FFF, 16).u, 0x3FF);
  EXPECT_EQ(texelOfUv(0x3FFF, 16).v, 1);
  const struct {
    float f;
    s32 texel;
  } cases[] = {
      {-0.5f, 0},
      {-1.0f, -1},
      {-17.0f, -2},
      {24.9f, 1},
      {std::numeric_limits<float>::quiet_NaN(), -134217728},
      {3.0e9f, -134217728},
      {-3.0e9f, -134217728},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texelOfUv(c.f, 0.0f).u, c.texel) << c.f;
    EXPECT_EQ(texelOfUv(0.0f, c.f).v, c.texel) << c.f;
  }
}

}  // namespace
