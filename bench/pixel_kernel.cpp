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
// And the same five keys into a PSMCT16 frame (keys 50, 70, 58, 54, 7C), the
// 16-bit kernel against its 32-bit twin: each at least 0.8.
// Each variant takes its turn in every round and the best round counts.
// Run a release build: build/release/bench/bench_pixel_kernel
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

GsPrimitive stateOf(u64 prim, bool ate, bool abe, u32 psm = kPsmCt32) {
  DrawRegisters regs;
  regs.prim = kPrimIip | prim | (abe ? kPrimAbe : 0);
  regs.frame = {.fbp = 0, .fbw = kWidth / 64, .psm = psm};
  regs.zbuf = {.zbp = 256, .psm = kPsmZ24};
  // Every pixel passes: GEQUAL against its own depth of the round before,
  // DATE against the clear top bit of alphas below 0x80.
  regs.test = {.ate = ate ? 1u : 0u, .atst = GsTest::kAtstGequal, .aref = 0x20, .afail = GsTest::kAfailFbOnly,
               .date = 1, .datm = 0, .zte = 1, .ztst = GsTest::kZtstGequal};
  regs.alpha = {0, 1, 0, 1, 0};
  GsPrimitive p = regs.primitive();
  // The test registers' scissor is 2048 x 2048, whose frame rows would reach
  // the depth buffer; a 640 x 448 scissor keeps them apart (pages 0-139 and
  // 256-395), and the span function then hands its groups to the kernel.
  p.fbZOverlap = 0;
  return p;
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
    return Case{what, key, stateOf(prim, ate, abe), stateOf(prim, ate, abe, kPsmCt16)};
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
  double product = 1.0;
  for (const Case& c : cases) {
    const KernelForms& forms = formsOfKey(c.key);
    const KernelForms& forms16 = formsOfKey(c.key | pixel_key::kFrame16);
    if (pixelKeyOf(c.prim) != c.key || c.prim.constFill || pixelKeyOf(c.prim16) != forms16.key ||
        c.prim16.constFill) {
      std::printf("%s: the state is not what the benchmark means to draw\n", c.what);
      return 1;
    }
    BestTime kernel, scalar, kernel16;
    for (int r = 0; r < kRounds; ++r) {
      kernel.time([&] { drawRows(*gs, c.prim, forms.kernelSpan, start); });
      scalar.time([&] { drawRows(*gs, c.prim, forms.scalarSpan, start); });
      kernel16.time([&] { drawRows(*gs, c.prim16, forms16.kernelSpan, start); });
    }
    const double ratio = scalar.best / kernel.best;
    product *= ratio;
    std::printf("%-40s kernel %6.0f M pixels per second, scalar %6.0f, ratio %.2f\n", c.what,
                pixels / kernel.best * 1e-6, pixels / scalar.best * 1e-6, ratio);
    std::printf("%-40s kernel %6.0f M pixels per second, ratio %.2f to PSMCT32 (at least 0.8)\n", "  into PSMCT16",
                pixels / kernel16.best * 1e-6, kernel.best / kernel16.best);
  }
  std::printf("geometric mean of the ratios: %.2f (at least 3)\n",
              std::pow(product, 1.0 / static_cast<double>(std::size(cases))));
  return 0;
}
