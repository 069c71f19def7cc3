// Every 16-bit frame instance against its twin, the instance of the same key
// for 32-bit frames, on random draw states and random memory (the per-pixel
// and span functions, and the 8-pixel kernels called alone): the twin draws
// over words holding from16 of the 16-bit pixels with FBMSK 0; where it
// leaves word w, the 16-bit instance must leave (to16(w) & ~m16) | (d & m16),
// m16 being to16 of its own FBMSK and d the halfword before. Depth writes,
// texel fetches and pixel counts must be the twin's too: the memory outside
// the two frames stays the same in both, and each draw counts alike.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gs/pixel/colour16.h"
#include "kernel_forms.h"

namespace {

using namespace testing_support;

constexpr int kWidth = 128, kHeight = 64;
constexpr u32 kFrameWidth = kWidth / 64;
constexpr u32 kTextureBlock = 128 * kPageBlocks;  // 1 MiB up; the depth buffer is at 2 MiB
// The 16-bit frame fills blocks 0 to 63, the twin's blocks 0 to 127; the
// words above those are the same in both memories.
constexpr u32 kFrame16Words = 64 * kBlockBytes / 4, kFrame32Words = 128 * kBlockBytes / 4;

class Random {
public:
  explicit Random(u32 seed) : rng_(seed) {}
  u32 below(u32 n) { return static_cast<u32>(rng_() % n); }
  u32 word() { return static_cast<u32>(rng_()); }
  float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  bool oneIn(u32 n) { return below(n) == 0; }

private:
  std::mt19937 rng_;
};

// A random drawing state of key K (bit 6 set) as registers.
DrawRegisters randomState(Random& r, PixelKey key) {
  using namespace pixel_key;
  DrawRegisters regs;
  regs.prim = ((key & kTme) ? kPrimTme : 0) | ((key & kFst) ? kPrimFst : 0) | ((key & kFge) ? kPrimFge : 0) |
              ((key & kAbe) ? kPrimAbe : 0) | (r.oneIn(2) ? kPrimIip : 0);
  const u32 masks[] = {0, r.word(), 0x80000000, 0x00F8F8F8, 0x07070707, 0xFFFFFFFF, r.word() & 0x80F8F8F8};
  regs.frame = {.fbp = 0, .fbw = kFrameWidth, .psm = r.oneIn(2) ? kPsmCt16 : kPsmCt16s, .fbmsk = masks[r.below(7)]};
  const u32 depths[] = {kPsmZ32, kPsmZ24, kPsmZ16, kPsmZ16s};
  regs.zbuf = {.zbp = 256, .psm = depths[r.below(4)], .zmsk = r.oneIn(4) ? 1u : 0u};
  regs.test = {.ate = (key & kAte) ? 1u : 0u, .atst = r.below(8), .aref = r.below(256), .afail = r.below(4),
               .date = r.below(2), .datm = r.below(2), .zte = (key & kZte) ? 1u : 0u, .ztst = r.below(4)};
  regs.alpha = {r.below(4), r.below(4), r.below(4), r.below(4), r.below(256)};
  regs.fba = r.below(2);
  regs.colclamp = r.below(2);
  regs.pabe = r.below(2);
  regs.fogR = r.below(256), regs.fogG = r.below(256), regs.fogB = r.below(256);
  constexpr u32 kTextureSide = 6;  // 64 x 64
  regs.tex0 = u64{kTextureBlock} | u64{1} << 14 | u64{r.oneIn(2) ? kPsmCt32 : kPsmCt16} << 20 |
              u64{kTextureSide} << 26 | u64{kTextureSide} << 30 | u64{r.below(2)} << 34 | u64{r.below(4)} << 35;
  regs.texa = r.below(256) | u64{r.below(2)} << 15 | u64{r.below(256)} << 32;
  regs.scissor = u64{kWidth - 1} << 16 | u64{kHeight - 1} << 48;
  return regs;
}

PixelValues randomPixel(Random& r) {
  PixelValues v;
  v.z = r.word();
  v.R = static_cast<int>(r.below(256));
  v.G = static_cast<int>(r.below(256));
  v.B = static_cast<int>(r.below(256));
  v.A = static_cast<int>(r.below(256));
  v.S = r.real(-2.0f, 2.0f);
  v.T = r.real(-2.0f, 2.0f);
  v.Q = r.real(0.25f, 2.0f);
  v.U = static_cast<int>(r.below(4096));
  v.V = static_cast<int>(r.below(4096));
  v.fog = static_cast<u8>(r.below(256));
  return v;
}

// A random span start; one in four changes neither colour nor depth, which
// the constant fill takes where the state allows.
SpanStart randomStart(Random& r) {
  const bool constant = r.oneIn(4);
  auto step = [&](float range) { return constant ? 0.0f : r.real(-range, range); };
  SpanStart s{};
  s.z = r.real(0.0f, 4.3e9f);
  s.dz = constant ? 0.0 : r.real(-1e7f, 1e7f);
  s.R = r.real(-20.0f, 275.0f), s.dR = step(4.0f);
  s.G = r.real(-20.0f, 275.0f), s.dG = step(4.0f);
  s.B = r.real(-20.0f, 275.0f), s.dB = step(4.0f);
  s.A = r.real(-20.0f, 275.0f), s.dA = step(4.0f);
  s.S = r.real(-2.0f, 2.0f), s.dS = r.real(-0.05f, 0.05f);
  s.T = r.real(-2.0f, 2.0f), s.dT = r.real(-0.05f, 0.05f);
  s.Q = r.real(0.5f, 2.0f), s.dQ = r.real(-0.004f, 0.004f);
  s.U = r.real(0.0f, 4096.0f), s.dU = r.real(-40.0f, 40.0f);
  s.V = r.real(0.0f, 4096.0f), s.dV = r.real(-40.0f, 40.0f);
  s.fog = r.real(-20.0f, 275.0f), s.dfog = r.real(-4.0f, 4.0f);
  return s;
}

// The two GS memories, the same but for their frames, and a drawing state
// with its twin.
struct Twins {
  PixelGs g16, g32;
  GsPrimitive p16, p32;

  void setState(const DrawRegisters& regs) {
    p16 = regs.primitive();
    DrawRegisters twin = regs;
    twin.frame.psm = kPsmCt32;
    twin.frame.fbmsk = 0;
    p32 = twin.primitive();
  }

  // Draws pixels x0 to x1 of row y in both through draw(gs, prim), the twin
  // first given from16 of each 16-bit pixel; checks each pixel and the count.
  template <typename Draw>
  void draw(int y, int x0, int x1, Draw draw, const char* what) {
    std::vector<u32> before;
    for (int x = x0; x <= x1; ++x) {
      before.push_back(g16.frameElement(p16, x, y));
      g32.setFrameElement(p32, x, y, from16(before.back()));
    }
    u64 counted = pixelsWritten;
    draw(g32, p32);
    const u64 counted32 = pixelsWritten - counted;
    counted = pixelsWritten;
    draw(g16, p16);
    EXPECT_EQ(pixelsWritten - counted, counted32) << what;
    const u32 m16 = to16(p16.fbmsk);
    for (int x = x0; x <= x1; ++x) {
      const u32 d = before[static_cast<std::size_t>(x - x0)];
      const u32 w = g32.frameElement(p32, x, y);
      ASSERT_EQ(g16.frameElement(p16, x, y), (to16(w) & ~m16) | (d & m16))
          << what << std::hex << ": x " << std::dec << x << ", y " << y << std::hex << ", d " << d << ", twin " << w;
    }
  }

  // Depth writes and texture reads alike, and nothing written outside the
  // frames: every word above the twin's frame the same in both; the 16-bit
  // memory's words between the two frames as they were.
  void expectSameMemory(const std::vector<u32>& between, const char* what) const {
    const u32* a = g16.gs->memory.words();
    const u32* b = g32.gs->memory.words();
    EXPECT_TRUE(std::equal(a + kFrame32Words, a + kGsMemoryWords + 1, b + kFrame32Words)) << what;
    EXPECT_TRUE(std::equal(between.begin(), between.end(), a + kFrame16Words)) << what;
  }
};

// Random memory, the same in both.
struct RandomTwins : Twins {
  std::vector<u32> between;

  explicit RandomTwins(Random& r) {
    std::generate_n(g16.words(), kGsMemoryWords + 1, [&] { return r.word(); });
    std::copy_n(g16.words(), kGsMemoryWords + 1, g32.words());
    between.assign(g16.words() + kFrame16Words, g16.words() + kFrame32Words);
  }

  // A random state of key K in both, its name for the messages.
  std::string setRandomState(Random& r, PixelKey key, int state) {
    setState(randomState(r, key));
    EXPECT_EQ(pixelKeyOf(p16), key);
    EXPECT_FALSE(p16.texFeedback || p16.fbZOverlap || p32.texFeedback || p32.fbZOverlap);
    return fmt::format("key {:#x}, state {}", key, state);
  }
};

TEST(Frame16Twin, EveryKeyDrawsAsItsTwin) {
  Random r(0x4616);
  RandomTwins t(r);
  constexpr int kStates = 6, kDraws = 24;
  for (PixelKey key = 0x40; key < 0x80; ++key) {
    if ((key & 3) == 2) continue;  // the same instance as key - 2
    for (int state = 0; state < kStates; ++state) {
      const std::string what = t.setRandomState(r, key, state);
      for (int i = 0; i < kDraws; ++i) {
        const int y = static_cast<int>(r.below(kHeight));
        if (r.oneIn(3)) {
          const int x = static_cast<int>(r.below(kWidth));
          const PixelValues v = randomPixel(r);
          t.draw(y, x, x, [&](PixelGs& g, const GsPrimitive& p) { g.gs->drawPoint(p, x, y, v); }, what.c_str());
        } else {
          const int x0 = static_cast<int>(r.below(kWidth));
          const int x1 = std::min(kWidth - 1, x0 + static_cast<int>(r.below(40)));
          const SpanStart s = randomStart(r);
          const GsVertex flat{.R = static_cast<u8>(r.word()), .G = static_cast<u8>(r.word()),
                              .B = static_cast<u8>(r.word()), .A = static_cast<u8>(r.word())};
          t.draw(y, x0, x1, [&](PixelGs& g, const GsPrimitive& p) { p.spanFunction(g.gs.get(), &p, y, x0, x1, &s, &flat); },
                 what.c_str());
        }
        if (testing::Test::HasFatalFailure()) return;
      }
      t.expectSameMemory(t.between, what.c_str());
    }
  }
}

// The kernels called on one group: the same stores, depth, count and result
// as their twins', whatever the block holds in lanes past count.
TEST(Frame16Twin, EveryKernelDrawsAsItsTwin) {
  Random r(0x4644);
  RandomTwins t(r);
  constexpr int kStates = 8, kGroups = 24;
  for (FormTable keys : kForms16) {
    for (const KernelForms& forms : keys) {
      for (int state = 0; state < kStates; ++state) {
        const std::string what = t.setRandomState(r, forms.key, state);
        for (int i = 0; i < kGroups; ++i) {
          PixelBlock block;
          for (int lane = 0; lane < PixelBlock::kLanes; ++lane) {
            block.z[lane] = r.real(0.0f, 4.3e9f);
            for (float* field : {block.R, block.G, block.B, block.A, block.fog}) field[lane] = r.real(-20.0f, 275.0f);
            for (float* field : {block.S, block.T, block.Q, block.U, block.V}) field[lane] = r.real(-1000.0f, 1000.0f);
          }
          const GsVertex flat{.R = static_cast<u8>(r.word()), .G = static_cast<u8>(r.word()),
                              .B = static_cast<u8>(r.word()), .A = static_cast<u8>(r.word())};
          const int y = static_cast<int>(r.below(kHeight));
          const int x = static_cast<int>(r.below(kWidth - 7));
          const int count = 1 + static_cast<int>(r.below(PixelBlock::kLanes));
          bool done[2] = {false, false};
          t.draw(y, x, x + count - 1,
                 [&](PixelGs& g, const GsPrimitive& p) {
                   RowAddress row;
                   makeRowAddress(&row, p, static_cast<u32>(y));
                   done[p.fb16] = formsOfKey(pixelKeyOf(p)).kernel(g.gs.get(), &p, &row, x, count, &block, &flat);
                 },
                 what.c_str());
          EXPECT_TRUE(done[0] && done[1]) << what;
          if (testing::Test::HasFatalFailure()) return;
        }
        t.expectSameMemory(t.between, what.c_str());
      }
    }
  }
}

}  // namespace
