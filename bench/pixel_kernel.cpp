// Speed of the span function with its 8-pixel kernel against the same span
// function with every group declined (the scalar pipeline draws them), on the
// same 64-pixel spans over 448 rows of a 640-pixel PSMCT32 frame with PSMZ24
// depth, for five keys:
//   10  depth test, Gouraud colour
//   30  depth test, blend
//   18  depth test, alpha test
//   14  depth test, fog
//   3C  depth test, alpha test, fog, blend
// DATE is set in every state, so no span is a constant fill. Each ratio is
// of pixels per second; the geometric mean of the five is to be at least 3.
// Then three textured keys, each at least 4 times the scalar pipeline:
//   11  depth test, S, T, Q over a 256 x 256 PSMCT32 texture, MODULATE
//   13  depth test, U, V over a 256 x 256 PSMT8 texture with its CLUT
//   3D  depth test, alpha test, fog, blend, S, T, Q over the PSMCT32 texture
// Their textures lie apart from the frame and depth buffer. Key 3D drawn
// again with texFeedback set, as when a texture shares blocks with rows of
// the frame that the primitive does not draw (each group is tested, none
// refused), is to reach at least 0.9 times its speed without (what the test
// costs).
// And the same five keys into a PSMCT16 frame (keys 50, 70, 58, 54, 7C), the
// 16-bit kernel against its 32-bit twin: each at least 0.8.
// Each variant takes its turn in every round and the best round counts.
// Run a release build: build/release/bench/bench_pixel_kernel
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "best_time.h"
#include "gs/pixel/kernel_forms.h"

namespace {

using namespace testing_support;

constexpr int kWidth = 640, kHeight = 448, kSpan = 64;
constexpr int kRounds = 50;

struct Case {
  const char* what;
  PixelKey key;
  GsPrimitive prim;
  GsPrimitive prim16;  // the same into a PSMCT16 frame
};

// Textures above the frame (pages 0..139) and the depth buffer (256..395) of
// the rows drawn, so that no texel lies in a group's byte range.
constexpr u32 kTexturePage = 420;
constexpr u64 kTextureLog2 = 8;  // 256 x 256
constexpr u32 kTextureWidth = 4;

u64 tex0(u32 psm) {
  return u64{kTexturePage} * kPageBlocks | u64{kTextureWidth} << 14 | u64{psm} << 20 | kTextureLog2 << 26 |
         kTextureLog2 << 30;  // MODULATE, TCC clear
}

GsPrimitive stateOf(u64 prim, bool ate, bool abe, u64 texture = 0, u32 psm = kPsmCt32) {
  DrawRegisters regs;
  regs.prim = kPrimIip | prim | (abe ? kPrimAbe : 0) | (texture != 0 ? kPrimTme : 0);
  regs.frame = {.fbp = 0, .fbw = kWidth / 64, .psm = psm};
  regs.zbuf = {.zbp = 256, .psm = kPsmZ24};
  // Every pixel passes: GEQUAL against its own depth of the round before,
  // DATE against the clear top bit of alphas below 0x80.
  regs.test = {.ate = ate ? 1u : 0u, .atst = GsTest::kAtstGequal, .aref = 0x20, .afail = GsTest::kAfailFbOnly,
               .date = 1, .datm = 0, .zte = 1, .ztst = GsTest::kZtstGequal};
  regs.alpha = {0, 1, 0, 1, 0};
  regs.tex0 = texture;
  GsPrimitive p = regs.primitive();
  // The test registers' scissor is 2048 x 2048, whose frame rows would reach
  // the depth buffer and the textures; a 640 x 448 scissor keeps them apart
  // (pages 0-139, 256-395 and from 420 on), and the span function then hands
  // its groups to the kernel, which needs no feedback test.
  p.fbZOverlap = 0;
  p.texFeedback = 0;
  return p;
}

// The best rounds of two ways of drawing, taking turns: the kernel and the
// scalar pipeline, or the kernel with texFeedback set and with it clear.
struct Ratio {
  double first, second;  // seconds, best round
};

template <typename First, typename Second>
Ratio time(First first, Second second) {
  BestTime a, b;
  for (int r = 0; r < kRounds; ++r) {
    a.time(first);
    b.time(second);
  }
  return {a.best, b.best};
}

void drawRows(Gs& gs, const GsPrimitive& prim, SpanFunction span, const SpanStart& start) {
  const GsVertex flat{};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += kSpan) span(&gs, &prim, y, x, x + kSpan - 1, &start, &flat);
  }
}

}  // namespace

int main() {
  auto gs = std::make_unique<Gs>();
  auto caseOf = [](const char* what, PixelKey key, u64 prim, bool ate, bool abe) {
    return Case{what, key, stateOf(prim, ate, abe), stateOf(prim, ate, abe, 0, kPsmCt16)};
  };
  const Case cases[] = {
      caseOf("key 10: depth, Gouraud", 0x10, 0, false, false),
      caseOf("key 30: depth, blend", 0x30, 0, false, true),
      caseOf("key 18: depth, alpha test", 0x18, 0, true, false),
      caseOf("key 14: depth, fog", 0x14, kPrimFge, false, false),
      caseOf("key 3C: depth, alpha test, fog, blend", 0x3C, kPrimFge, true, true),
  };
  SpanStart start{};
  start.z = 1000.0;
  start.dz = 3.0;
  start.R = 40.0f;
  start.G = 80.0f;
  start.B = 120.0f;
  start.A = 0x60;
  start.dR = 0.5f;
  start.dG = -0.25f;
  start.dB = 0.125f;
  start.dA = -0.1f;
  start.fog = 200.0f;
  start.dfog = 0.5f;

  const double pixels = double{kWidth} * kHeight;
  auto kernelAgainstScalar = [&](const Case& c, const SpanStart& from) {
    const KernelForms& forms = formsOfKey(c.key);
    const Ratio t = time([&] { drawRows(*gs, c.prim, forms.kernelSpan, from); },
                         [&] { drawRows(*gs, c.prim, forms.scalarSpan, from); });
    const double ratio = t.second / t.first;
    std::printf("%-40s kernel %6.0f M pixels per second, scalar %6.0f, ratio %.2f\n", c.what,
                pixels / t.first * 1e-6, pixels / t.second * 1e-6, ratio);
    return ratio;
  };
  auto meant = [](const Case& c) {
    if (pixelKeyOf(c.prim) == c.key && !c.prim.constFill) return true;
    std::printf("%s: the state is not what the benchmark means to draw\n", c.what);
    return false;
  };

  double product = 1.0;
  for (const Case& c : cases) {
    if (!meant(c)) return 1;
    const KernelForms& forms16 = formsOfKey(c.key | pixel_key::kFrame16);
    if (pixelKeyOf(c.prim16) != forms16.key || c.prim16.constFill) {
      std::printf("%s: the PSMCT16 state is not what the benchmark means to draw\n", c.what);
      return 1;
    }
    product *= kernelAgainstScalar(c, start);
    const KernelForms& forms = formsOfKey(c.key);
    const Ratio t16 = time([&] { drawRows(*gs, c.prim16, forms16.kernelSpan, start); },
                           [&] { drawRows(*gs, c.prim, forms.kernelSpan, start); });
    std::printf("%-40s kernel %6.0f M pixels per second, ratio %.2f to PSMCT32 (at least 0.8)\n", "  into PSMCT16",
                pixels / t16.first * 1e-6, t16.second / t16.first);
  }
  std::printf("geometric mean of the ratios: %.2f (at least 3)\n",
              std::pow(product, 1.0 / static_cast<double>(std::size(cases))));

  ClutTable clut;
  for (u32 i = 0; i < clut.size(); ++i) clut[i] = i * 0x01030507u;
  // Texels of every value; the frame keeps the clear alpha bit DATE asks for.
  u32* words = gs->memory.words();
  for (u32 w = kTexturePage * kPageBytes / 4; w < kGsMemoryWords; ++w) words[w] = w * 0x9E3779B1u;
  Case textured[] = {
      {"key 11: depth, S T Q, PSMCT32", 0x11, stateOf(0, false, false, tex0(kPsmCt32)), {}},
      {"key 13: depth, U V, PSMT8", 0x13, stateOf(kPrimFst, false, false, tex0(kPsmT8)), {}},
      {"key 3D: depth, alpha, fog, blend, S T Q", 0x3D, stateOf(kPrimFge, true, true, tex0(kPsmCt32)), {}},
  };
  SpanStart walk = start;  // across the texture, slightly in perspective
  walk.S = 0.1f;
  walk.dS = 1.0f / 250.0f;
  walk.T = 0.3f;
  walk.dT = 1.0f / 1000.0f;
  walk.Q = 1.0f;
  walk.dQ = 1.0f / 4096.0f;
  walk.U = 5.0f * 16.0f;
  walk.dU = 1.1f * 16.0f;
  walk.V = 30.0f * 16.0f;
  walk.dV = 4.0f;
  double least = 1e30;
  for (Case& c : textured) {
    c.prim.clut = clut.data();
    if (!meant(c)) return 1;
    least = std::min(least, kernelAgainstScalar(c, walk));
  }
  std::printf("least of the textured ratios: %.2f (at least 4)\n", least);

  const Case& untested = textured[2];
  GsPrimitive tested = untested.prim;
  tested.texFeedback = 1;
  const SpanFunction span = formsOfKey(untested.key).kernelSpan;
  const Ratio t = time([&] { drawRows(*gs, tested, span, walk); },
                       [&] { drawRows(*gs, untested.prim, span, walk); });
  std::printf("%-40s with texFeedback %6.0f M pixels per second, without %6.0f, ratio %.2f (at least 0.9)\n",
              untested.what, pixels / t.first * 1e-6, pixels / t.second * 1e-6, t.second / t.first);
  return 0;
}
