// The 8-pixel kernel against the scalar pipeline on inputs nobody chose by
// hand, for all 48 keys: random draw states made by the kick's decoder (every
// texture field random, textures anywhere, over the frame and the depth
// buffer too), random GS memory and CLUT, spans and start values (NaN, zeros
// of both signs, infinities and huge values among them). The kernel's side
// draws into GS memory that ends at a page the processor refuses to read, so a
// gather lane reading past it faults.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "common/format.h"

#include "gs/pixel/draw_span_pipeline.h"
#include "kernel_forms.h"
#include "span_kit.h"
#include "support/guarded_gs.h"

namespace {

using namespace testing_support;

constexpr std::size_t kMemoryBytes = GuardedGs::kBytes;

class Random {
public:
  explicit Random(u32 seed) : rng_(seed) {}
  u32 word() { return static_cast<u32>(rng_()); }
  u32 below(u32 n) { return word() % n; }
  bool percent(u32 p) { return below(100) < p; }
  template <typename T, std::size_t N>
  T pick(const T (&values)[N]) {
    return values[below(N)];
  }
  // Mostly uniform in lo..hi; now and then a value no rasteriser means to give.
  float value(float lo, float hi) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    static constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f, kInf, -kInf, 1e12f, -1e12f};
    if (percent(6)) return pick(kOdd);
    return lo + (hi - lo) * static_cast<float>(word() >> 8) * (1.0f / 16777216.0f);
  }
  double depth(double hi) {
    static constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0,
                                      std::numeric_limits<double>::infinity(), -1e12, 1e12, 4294967295.0};
    if (percent(6)) return pick(kOdd);
    return -hi / 16 + hi * static_cast<double>(word()) / 4294967296.0;
  }

private:
  std::mt19937 rng_;
};

// Where a textured case puts its texture: anywhere, or at the base of the
// frame or of the depth buffer, as wide, 1024 x 1024 and repeating, with
// coordinates aimed at the pixels drawn (so that texels lie under them).
enum class Aim { kAnywhere, kFrame, kDepth };

Aim randomAim(Random& r, PixelKey key) {
  if ((key & pixel_key::kTme) == 0 || r.percent(40)) return Aim::kAnywhere;
  return r.percent(70) ? Aim::kFrame : Aim::kDepth;
}

u64 randomTex0(Random& r, const DrawRegisters& regs, Aim aim) {
  static constexpr u32 kFormats[] = {kPsmCt32, kPsmCt24, kPsmCt16, kPsmCt16s, kPsmT8, kPsmT4,
                                     kPsmT8h,  kPsmT4hl, kPsmT4hh, kPsmZ32,   0x3F};
  u64 tbp = r.below(1 << 14), tbw = r.below(64), tw = r.below(16), th = r.below(16);
  if (aim != Aim::kAnywhere) {
    tbp = (aim == Aim::kFrame ? regs.frame.fbp : regs.zbuf.zbp) * kPageBlocks;
    tbw = regs.frame.fbw;
    tw = th = 10;
  }
  return tbp | tbw << 14 | u64{r.pick(kFormats)} << 20 | tw << 26 | th << 30 | u64{r.below(2)} << 34 |
         u64{r.below(4)} << 35 | u64{r.below(32)} << 56;
}

// A draw state of the key from random register values, with frame and depth
// apart (the span function never gives the kernel any other).
GsPrimitive randomState(Random& r, PixelKey key, Aim aim, const ClutTable& clut) {
  using namespace pixel_key;
  static constexpr u32 kFrames[] = {kPsmCt32, kPsmCt32, kPsmCt24, kPsmZ32};
  static constexpr u32 kDepths[] = {kPsmZ32, kPsmZ24, kPsmZ16, kPsmZ16s, 0x35};
  static constexpr u32 kZtsts[] = {GsTest::kZtstNever, GsTest::kZtstAlways, GsTest::kZtstGequal,
                                   GsTest::kZtstGequal, GsTest::kZtstGreater, GsTest::kZtstGreater};
  for (;;) {
    DrawRegisters regs;
    regs.prim = ((key & kFge) ? kPrimFge : 0) | ((key & kAbe) ? kPrimAbe : 0) | (r.percent(70) ? kPrimIip : 0) |
                ((key & kTme) ? kPrimTme : 0) | ((key & kFst) ? kPrimFst : 0);
    regs.frame = {.fbp = r.below(512), .fbw = 1 + r.below(3), .psm = r.pick(kFrames),
                  .fbmsk = r.percent(70) ? 0 : r.word()};
    regs.zbuf = {.zbp = r.below(512), .psm = r.pick(kDepths), .zmsk = r.percent(25) ? 1u : 0u};
    regs.test = {.ate = (key & kAte) ? 1u : 0u, .atst = r.below(8), .aref = r.below(256), .afail = r.below(4),
                 .date = r.percent(30) ? 1u : 0u, .datm = r.below(2), .zte = (key & kZte) ? 1u : 0u,
                 .ztst = r.pick(kZtsts)};
    regs.alpha = {r.below(4), r.below(4), r.below(4), r.below(4), r.below(256)};
    regs.fba = r.percent(30) ? 1 : 0;
    regs.colclamp = r.percent(50) ? 1 : 0;
    regs.pabe = r.percent(30) ? 1 : 0;
    regs.fogR = r.below(256);
    regs.fogG = r.below(256);
    regs.fogB = r.below(256);
    regs.tex0 = randomTex0(r, regs, aim);
    // CLAMP: WMS, WMT, MINU, MAXU, MINV, MAXV; REPEAT where the texture is aimed.
    regs.clamp = aim != Aim::kAnywhere ? 0
                                       : r.below(4) | r.below(4) << 2 | u64{r.below(1024)} << 4 |
                                             u64{r.below(1024)} << 14 | u64{r.below(1024)} << 24 |
                                             u64{r.below(1024)} << 34;
    regs.texa = r.below(256) | u64{r.below(2)} << 15 | u64{r.below(256)} << 32;
    GsPrimitive p = regs.primitive();
    p.clut = clut.data();
    if (!p.fbZOverlap && pixelKeyOf(p) == key) return p;
  }
}

// Texture coordinates: random, or, for an aimed texture, near the span's own
// pixels (x0, y) and one texel a pixel to the right.
void randomTextureStart(Random& r, Aim aim, int x0, int y, SpanStart& s) {
  if (aim == Aim::kAnywhere) {
    s.S = r.value(-2, 2);
    s.T = r.value(-2, 2);
    s.Q = r.value(-2, 2);
    s.dS = r.value(-0.01f, 0.01f);
    s.dT = r.value(-0.01f, 0.01f);
    s.dQ = r.value(-0.01f, 0.01f);
    s.U = r.value(-2000, 18000);
    s.V = r.value(-2000, 18000);
    s.dU = r.value(-64, 64);
    s.dV = r.value(-64, 64);
    return;
  }
  constexpr float kTextureSize = 1024.0f;
  const float u = static_cast<float>(x0) + r.value(-3, 3), v = static_cast<float>(y) + r.value(-1, 1);
  s.S = u / kTextureSize;
  s.T = v / kTextureSize;
  s.Q = 1.0f;
  s.dS = 1.0f / kTextureSize;
  s.U = u * 16.0f;
  s.V = v * 16.0f;
  s.dU = 16.0f;
}

SpanStart randomStart(Random& r, const GsPrimitive& p, Aim aim, int x0, int y) {
  const double zScale = r.pick({65536.0, 16777216.0, 4294967296.0});
  SpanStart s{};
  s.z = r.depth(zScale);
  s.dz = r.percent(20) ? 0.0 : r.depth(zScale / 64);
  s.R = r.value(-20, 280);
  s.G = r.value(-20, 280);
  s.B = r.value(-20, 280);
  s.A = r.value(-20, 280);
  const bool steps = !p.constFill || r.percent(70);
  s.dR = steps ? r.value(-4, 4) : 0.0f;
  s.dG = steps ? r.value(-4, 4) : 0.0f;
  s.dB = steps ? r.value(-4, 4) : 0.0f;
  s.dA = steps ? r.value(-4, 4) : 0.0f;
  s.fog = r.value(-10, 265);
  s.dfog = r.value(-4, 4);
  randomTextureStart(r, aim, x0, y, s);
  return s;
}

GsVertex randomFlat(Random& r) { return flatVertex(r.word()); }

// Both memories hold the same random words; after each case they are equal
// again or the test has failed.
struct Pair {
  GuardedGs kernel;
  std::unique_ptr<Gs> scalar = std::make_unique<Gs>();
  ClutTable clut;

  Pair() {
    std::mt19937 rng(44);
    std::generate_n(kernel.words(), GsMemory::kWords, rng);
    std::memcpy(scalar->memory.words(), kernel.words(), kMemoryBytes);
    std::generate(clut.begin(), clut.end(), rng);
  }

  // Empty when both memories agree, else where they first differ (and the
  // kernel's memory made equal again).
  std::string difference() {
    u32* a = kernel.words();
    const u32* b = scalar->memory.words();
    if (std::memcmp(a, b, kMemoryBytes) == 0) return {};
    u32 i = 0;
    while (a[i] == b[i]) ++i;
    const std::string where = text::format("word {:#x}: kernel {:#010x}, scalar {:#010x}", i, a[i], b[i]);
    std::memcpy(a, b, kMemoryBytes);
    return where;
  }

  // Fails the test when the two draws differ, with what the case was.
  bool agree(const std::string& what, u64 kernelPixels, u64 scalarPixels, bool done = true) {
    const std::string where = difference();
    if (done && kernelPixels == scalarPixels && where.empty()) return true;
    ADD_FAILURE() << what << ": done " << done << ", pixels " << kernelPixels << " against " << scalarPixels << "; "
                  << where;
    return false;
  }
};

// Counts the pixels body stores on this thread.
template <typename Body>
u64 countPixels(Body body) {
  pixelsWritten = 0;
  body();
  const u64 n = pixelsWritten;
  pixelsWritten = 0;
  return n;
}

constexpr std::size_t kCasesPerKey = 48;

// Cases of textured keys whose texture may overlap what they draw, by what
// the kernel made of their groups.
struct FeedbackCases {
  int cases = 0, drawn = 0, refused = 0;
};

TEST(ShadeBlockDifferential, SpansEqualTheScalarPipeline) {
  Random r(2044);
  Pair pair;
  int failures = 0, feedbackCases = 0;
  for (std::size_t n = 0; n < kCasesPerKey * kKeyCount && failures < 3; ++n) {
    const KernelForms& forms = formsNumber(n);
    const Aim aim = randomAim(r, forms.key);
    const GsPrimitive p = randomState(r, forms.key, aim, pair.clut);
    const GsVertex flat = randomFlat(r);
    const int width = static_cast<int>(p.fbw) * 64;
    const int y = static_cast<int>(r.below(aim == Aim::kAnywhere ? 2048 : 1024));
    const int x0 = static_cast<int>(r.below(static_cast<u32>(width)));
    const int length = 1 + static_cast<int>(r.below(r.percent(20) ? 100 : 24));
    const int x1 = std::min(x0 + length - 1, width - 1);
    const SpanStart s = randomStart(r, p, aim, x0, y);
    feedbackCases += p.texFeedback;
    const u64 kernelPixels = countPixels([&] { forms.kernelSpan(pair.kernel.gs.get(), &p, y, x0, x1, &s, &flat); });
    const u64 scalarPixels = countPixels([&] { forms.scalarSpan(pair.scalar.get(), &p, y, x0, x1, &s, &flat); });
    failures += !pair.agree(text::format("case {} key {:02X} row {} x {}..{} texture format {:#x} feedback {}", n,
                                         forms.key, y, x0, x1, p.tpsm, p.texFeedback),
                            kernelPixels, scalarPixels);
  }
  EXPECT_GT(feedbackCases, static_cast<int>(kCasesPerKey * kTexturedForms.size() / 4));
}

// shadeBlock called directly: the scalar pipeline of lanes 0 to count - 1 in
// ascending order, whatever the block holds in the lanes above; or, for a
// texture that may overlap what the group draws, a refusal with nothing
// written and nothing counted.
TEST(ShadeBlockDifferential, GroupsEqualTheScalarPixelsOfTheirLanes) {
  Random r(4404);
  Pair pair;
  int failures = 0;
  FeedbackCases feedback;
  for (std::size_t n = 0; n < kCasesPerKey * kKeyCount && failures < 3; ++n) {
    const KernelForms& forms = formsNumber(n);
    const Aim aim = randomAim(r, forms.key);
    const GsPrimitive p = randomState(r, forms.key, aim, pair.clut);
    const GsVertex flat = randomFlat(r);
    const int y = static_cast<int>(r.below(aim == Aim::kAnywhere ? 2048 : 1024));
    const int x = static_cast<int>(r.below(p.fbw * 64 - 7));
    PixelBlock block;
    const double zScale = r.pick({65536.0, 16777216.0, 4294967296.0});
    for (int i = 0; i < PixelBlock::kLanes; ++i) {
      SpanStart s;
      randomTextureStart(r, aim, x + i, y, s);
      block.z[i] = r.depth(zScale);
      for (float* field : {block.R, block.G, block.B, block.A}) field[i] = r.value(-20, 280);
      block.fog[i] = r.value(-10, 265);
      block.S[i] = s.S;
      block.T[i] = s.T;
      block.Q[i] = s.Q;
      block.U[i] = s.U;
      block.V[i] = s.V;
    }
    const int count = 1 + static_cast<int>(r.below(8));
    RowAddress row;
    makeRowAddress(&row, p, static_cast<u32>(y));
    bool done = false;
    const u64 kernelPixels =
        countPixels([&] { done = forms.kernel(pair.kernel.gs.get(), &p, &row, x, count, &block, &flat); });
    u64 scalarPixels = 0;
    if (done) {
      scalarPixels = countPixels([&] {
        for (int i = 0; i < count; ++i) forms.scalarPixel(pair.scalar.get(), p, row, x + i, block.lane(i), flat);
      });
    }
    if (p.texFeedback) {
      ++feedback.cases;
      ++(done ? feedback.drawn : feedback.refused);
    }
    // Only a texture that may overlap the group's pixels lets the kernel refuse.
    failures += !pair.agree(text::format("case {} key {:02X} row {} x {} count {} texture format {:#x} feedback {}",
                                         n, forms.key, y, x, count, p.tpsm, p.texFeedback),
                            kernelPixels, scalarPixels, done || p.texFeedback);
  }
  // Both outcomes are common: the test must not pass by refusing everything.
  EXPECT_GT(feedback.drawn, feedback.cases / 5) << feedback.cases;
  EXPECT_GT(feedback.refused, feedback.cases / 5) << feedback.cases;
}

}  // namespace
