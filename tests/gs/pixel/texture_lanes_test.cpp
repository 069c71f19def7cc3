// The texturing stage on eight lanes against its scalar form, lane by lane:
// texel coordinates from S, T, Q and from float U, V, the texture function, and the texture-feedback test's byte range.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <random>

#include "gs/pixel/texel_coords.h"
#include "gs/pixel/texel_coords_lanes.h"
#include "gs/pixel/texture_feedback_lanes.h"
#include "gs/pixel/texture_function_lanes.h"

namespace {

using Floats = std::array<float, 8>;
using Ints = std::array<s32, 8>;

Ints ints(__m256i v) {
  Ints out;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.data()), v);
  return out;
}
__m256i lanesOf(const Ints& v) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.data())); }

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Values around the edges of the conversions, and random bit patterns.
float randomFloat(std::mt19937& rng) {
  static const float special[] = {kNan,    kInf,     -kInf,  0.0f,         -0.0f, 3.0e9f, -3.0e9f,
                                  1.0e-40f, -1.0e-40f, 41.0f, 2147483648.0f, -2147483648.0f, 0.5f, -0.001f};
  switch (rng() % 3) {
    case 0: return special[rng() % std::size(special)];
    case 1: return std::bit_cast<float>(static_cast<u32>(rng()));
    default: return static_cast<float>(static_cast<s32>(rng() % 4000) - 2000) / static_cast<float>(1 + rng() % 64);
  }
}

TEST(TextureLanes, FloorToIntEqualsTheScalarFloor) {
  std::mt19937 rng(1);
  for (int round = 0; round < 2000; ++round) {
    Floats f;
    for (float& x : f) x = randomFloat(rng);
    const Ints floors = ints(floorToIntLanes(_mm256_loadu_ps(f.data())));
    for (int i = 0; i < 8; ++i) ASSERT_EQ(floors[i], floorToInt(f[i])) << std::hexfloat << f[i];
  }
}

TEST(TextureLanes, CoordinatesEqualTheScalarRules) {
  std::mt19937 rng(2);
  for (int round = 0; round < 3000; ++round) {
    Floats s, t, q;
    for (int i = 0; i < 8; ++i) {
      s[i] = randomFloat(rng);
      t[i] = randomFloat(rng);
      q[i] = randomFloat(rng);
    }
    const s32 tw = 1 << (rng() % 11), th = 1 << (rng() % 11);
    const TexelCoordLanes stq = texelOfStqLanes(s.data(), t.data(), q.data(), tw, th);
    const TexelCoordLanes uv = texelOfUvLanes(s.data(), t.data());
    const Ints su = ints(stq.u), sv = ints(stq.v), uu = ints(uv.u), uvv = ints(uv.v);
    for (int i = 0; i < 8; ++i) {
      const TexelCoords scalarStq = texelOfStq(s[i], t[i], q[i], tw, th);
      const TexelCoords scalarUv = texelOfUv(s[i], t[i]);
      ASSERT_EQ(su[i], scalarStq.u) << std::hexfloat << s[i] << " q " << q[i] << " tw " << tw;
      ASSERT_EQ(sv[i], scalarStq.v) << std::hexfloat << t[i] << " q " << q[i] << " th " << th;
      ASSERT_EQ(uu[i], scalarUv.u) << std::hexfloat << s[i];
      ASSERT_EQ(uvv[i], scalarUv.v) << std::hexfloat << t[i];
    }
  }
}

// Every TFX (4 and 7 act as HIGHLIGHT2) with and without TCC, on random
// texels and shaded colours with the channel edges 0, 127, 128 and 255.
TEST(TextureLanes, TextureFunctionEqualsTheScalarOne) {
  std::mt19937 rng(3);
  auto channel = [&] {
    static const s32 edges[] = {0, 1, 127, 128, 254, 255};
    return rng() % 2 ? edges[rng() % std::size(edges)] : static_cast<s32>(rng() % 256);
  };
  for (u32 tfx : {0u, 1u, 2u, 3u, 4u, 7u}) {
    for (u8 tcc : {0, 1}) {
      GsPrimitive prim;
      prim.tfx = tfx;
      prim.tcc = tcc;
      for (int round = 0; round < 300; ++round) {
        Ints texel, r, g, b, a;
        for (int i = 0; i < 8; ++i) {
          texel[i] = channel() | channel() << 8 | channel() << 16 | static_cast<s32>(static_cast<u32>(channel()) << 24);
          r[i] = channel();
          g[i] = channel();
          b[i] = channel();
          a[i] = channel();
        }
        ColourLanes colour{lanesOf(r), lanesOf(g), lanesOf(b), lanesOf(a)};
        applyTextureFunctionLanes(prim, lanesOf(texel), colour);
        const Ints R = ints(colour.R), G = ints(colour.G), B = ints(colour.B), A = ints(colour.A);
        for (int i = 0; i < 8; ++i) {
          SourceColour expected{r[i], g[i], b[i], a[i]};
          applyTextureFunction(prim, static_cast<u32>(texel[i]), expected);
          ASSERT_EQ((SourceColour{R[i], G[i], B[i], A[i]}), expected)
              << "tfx " << tfx << " tcc " << int{tcc} << std::hex << " texel " << texel[i];
        }
      }
    }
  }
}

// The feedback test as its rule reads: one byte range over the live lanes'
// frame elements (and depth elements, when given), then each live lane's four
// texel bytes against it.
bool feedbackByTheRule(u32 live, const Ints& frame, u32 frameUnit, const Ints* depth, u32 depthUnit,
                       const Ints& offsets) {
  u32 lo = 0xFFFFFFFF, hi = 0;
  for (int i = 0; i < 8; ++i) {
    if (((live >> i) & 1) == 0) continue;
    const u32 a = static_cast<u32>(frame[i]) * frameUnit;
    lo = std::min(lo, a);
    hi = std::max(hi, a + frameUnit);
    if (depth != nullptr) {
      const u32 b = static_cast<u32>((*depth)[i]) * depthUnit;
      lo = std::min(lo, b);
      hi = std::max(hi, b + depthUnit);
    }
  }
  for (int i = 0; i < 8; ++i) {
    const u32 o = static_cast<u32>(offsets[i]);
    if (((live >> i) & 1) != 0 && o + 4 > lo && o < hi) return true;
  }
  return false;
}

__m256i maskOf(u32 bits) {
  Ints m;
  for (int i = 0; i < 8; ++i) m[i] = ((bits >> i) & 1) != 0 ? -1 : 0;
  return lanesOf(m);
}

bool feedbackByLanes(u32 live, const Ints& frame, u32 frameUnit, const Ints* depth, u32 depthUnit,
                     const Ints& offsets) {
  const __m256i mask = maskOf(live);
  ByteRangeLanes range = pixelBytesLanes(mask, lanesOf(frame), frameUnit);
  if (depth != nullptr) range = joinedLanes(range, pixelBytesLanes(mask, lanesOf(*depth), depthUnit));
  return texelsMeetLanes(mask, lanesOf(offsets), range);
}

// The edges of one frame range: a row of eight frame words from word 1000 on
// (bytes lo = 4000 to hi = 4032); one lane's texel at lo - 4 and at hi
// misses, at lo - 3 and hi - 1 meets. In 16-bit units the same halfwords
// span 2000 to 2016.
TEST(TextureLanes, FeedbackRangeEdges) {
  Ints frame;
  for (int i = 0; i < 8; ++i) frame[i] = 1000 + i;
  const struct {
    u32 unit;
    s32 offset;
    bool meets;
  } cases[] = {
      {4, 4000 - 4, false}, {4, 4000 - 3, true}, {4, 4032 - 1, true}, {4, 4032, false},
      {2, 2000 - 4, false}, {2, 2000 - 3, true}, {2, 2016 - 1, true}, {2, 2016, false},
  };
  for (const auto& c : cases) {
    for (int lane = 0; lane < 8; ++lane) {
      Ints offsets;
      offsets.fill(0x100000);  // far from the frame
      offsets[lane] = c.offset;
      EXPECT_EQ(feedbackByLanes(0xFF, frame, c.unit, nullptr, 0, offsets), c.meets)
          << "unit " << c.unit << " offset " << c.offset << " lane " << lane;
      // A lane that is off takes no part.
      EXPECT_FALSE(feedbackByLanes(0xFF & ~(1u << lane), frame, c.unit, nullptr, 0, offsets))
          << "unit " << c.unit << " offset " << c.offset << " lane " << lane << " off";
    }
  }
}

// Random groups: live masks, frame and depth elements spread or bunched,
// texel offsets near them, in both units.
TEST(TextureLanes, FeedbackEqualsTheRule) {
  std::mt19937 rng(4);
  int meets = 0;
  for (int round = 0; round < 20000; ++round) {
    const u32 live = 1 + rng() % 255;
    const u32 frameUnit = rng() % 2 ? 4 : 2, depthUnit = rng() % 2 ? 4 : 2;
    const u32 spread = rng() % 2 ? 64 : 0x1FFFFF;
    const u32 base = rng() % 0x1FFFFF;
    Ints frame, depth, offsets;
    for (int i = 0; i < 8; ++i) {
      frame[i] = static_cast<s32>((base + rng() % spread) & 0x1FFFFF) / (frameUnit == 4 ? 2 : 1);
      depth[i] = static_cast<s32>((base + 300 + rng() % spread) & 0x1FFFFF) / (depthUnit == 4 ? 2 : 1);
      offsets[i] = static_cast<s32>((base * 2 + rng() % (spread * 4 + 1200)) & 0x3FFFFF);
    }
    const bool withDepth = rng() % 2 != 0;
    const Ints* d = withDepth ? &depth : nullptr;
    const bool expected = feedbackByTheRule(live, frame, frameUnit, d, depthUnit, offsets);
    ASSERT_EQ(feedbackByLanes(live, frame, frameUnit, d, depthUnit, offsets), expected) << "round " << round;
    meets += expected;
  }
  // Both answers are common enough to mean something.
  EXPECT_GT(meets, 2000);
  EXPECT_LT(meets, 18000);
}

}  // namespace
