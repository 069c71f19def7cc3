// Reverb: loading a mode (work area, clearing, the silent modes), the first
// full step of preset 2 worked out by hand, and a long run of random input
// against a plain reference of the network that keeps its ring as an array of
// samples.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "iop/spu2.h"
#include "support/spu2_setup.h"

namespace {

using testing_support::spuEntry;

class Spu2Reverb : public ::testing::Test {
protected:
  std::unique_ptr<Spu2> spu = std::make_unique<Spu2>();
  void SetUp() override { spu->reset(); }

  s16 ram16(u32 address) const {
    return static_cast<s16>(static_cast<u16>(spu->soundRam[address] | spu->soundRam[address + 1] << 8));
  }
  void put16(u32 address, s16 v) {
    spu->soundRam[address] = static_cast<u8>(v);
    spu->soundRam[address + 1] = static_cast<u8>(static_cast<u16>(v) >> 8);
  }
  std::pair<s32, s32> step(int core, s32 left, s32 right) {
    s32 l = 0, r = 0;
    spu->reverb(core, left, right, l, r);
    return {l, r};
  }
};

TEST_F(Spu2Reverb, ModeSevenOnCoreOneFillsTheTopOfTheDefaultArea) {
  spu->setReverbMode(1, 7, 0x1234, -5);
  const Spu2::Reverb& r = spu->cores[1].reverb;
  EXPECT_EQ(r.preset, &kReverbPresets[7]);
  EXPECT_EQ(r.workStart, 0x1C7FC0u);  // 0x1DFFFF − 0x18040 + 1
  EXPECT_EQ(r.workEnd, 0x1DFFFEu);
  EXPECT_EQ(r.cursor, 0x1C7FC0u);
  EXPECT_EQ(r.outVolumeLeft, 0x1234);
  EXPECT_EQ(r.outVolumeRight, -5);
}

TEST_F(Spu2Reverb, TheEndRegisterPlacesTheArea) {
  struct Case {
    int core;
    u32 endRegister;
    u32 mode;
    u32 start, end;
  };
  const Case cases[] = {
      {0, 0, 1, 0x1FD940, 0x1FFFFE},          // 0x1FFFFF − 0x26C0 + 1
      {0, 0x0FFFFE, 2, 0x0FE0C0, 0x0FFFFE},   // E = 0x0FFFFF
      {1, 0x123456, 9, 0x11F858, 0x123456},   // E = 0x123457, − 0x3C00 + 1
      // An end below the preset's size starts the area at 0, inside sound RAM.
      {0, 0x1000, 5, 0, 0x1000},
      {1, 0x17FFF, 8, 0, 0x17FFE},            // E + 1 = 0x18000 < 0x18040
  };
  for (const Case& c : cases) {
    spu->cores[c.core].addresses[Spu2::kAddrReverbEnd] = c.endRegister;
    spu->setReverbMode(c.core, c.mode, 0, 0);
    const Spu2::Reverb& r = spu->cores[c.core].reverb;
    EXPECT_EQ(r.workStart, c.start) << "mode " << c.mode;
    EXPECT_EQ(r.workEnd, c.end) << "mode " << c.mode;
    EXPECT_EQ(r.cursor, c.start) << "mode " << c.mode;
  }
}

TEST_F(Spu2Reverb, Bit0x100ClearsExactlyTheArea) {
  std::fill(spu->soundRam.begin(), spu->soundRam.end(), u8{0xAA});
  spu->cores[0].addresses[Spu2::kAddrReverbEnd] = 0x40000;
  spu->setReverbMode(0, 0x102, 0, 0);  // E 0x40001; area 0x3E0C2 to 0x40000, cleared to 0x40001
  const Spu2::Reverb& r = spu->cores[0].reverb;
  ASSERT_EQ(r.workStart, 0x3E0C2u);
  for (u32 a = 0x3E000; a < 0x40100; ++a) {
    EXPECT_EQ(spu->soundRam[a], a >= 0x3E0C2 && a <= 0x40001 ? 0 : 0xAA) << std::hex << a;
  }
  // The clipped area of an end below the size clears from 0 only.
  spu->cores[1].addresses[Spu2::kAddrReverbEnd] = 0x100;
  spu->setReverbMode(1, 0x106, 0, 0);
  EXPECT_EQ(spu->soundRam[0], 0);
  EXPECT_EQ(spu->soundRam[0x101], 0);
  EXPECT_EQ(spu->soundRam[0x102], 0xAA);
  EXPECT_EQ(spu->soundRam[0x1FFFFF], 0xAA);
}

TEST_F(Spu2Reverb, ModesWithoutANetworkGiveSilenceAndKeepTheSums) {
  for (u32 mode : {0u, 10u, 0xFFu, 0x100u}) {
    spu->setReverbMode(0, mode, 0x7FFF, 0x7FFF);
    EXPECT_EQ(spu->cores[0].reverb.preset, nullptr) << mode;
    EXPECT_EQ(spu->cores[0].reverb.outVolumeLeft, 0x7FFF);
    EXPECT_EQ(step(0, 5000, 6000), (std::pair<s32, s32>{0, 0}));
    EXPECT_EQ(spu->cores[0].reverb.inLeft, 0);
    EXPECT_FALSE(spu->cores[0].reverb.halfStep);
  }
  // Through the mix: reverb on with mode 0 adds nothing.
  std::vector<s16> out;
  spu->output = &out;
  spu->setCoreAttr(spuEntry(1, 0, 0) | Spu2::kAttrReverbOn << 1, 1);
  spu->setReverbMode(1, 0, 0x7FFF, 0x7FFF);
  spu->mix(4);
  EXPECT_EQ(out, std::vector<s16>(8, 0));
  EXPECT_EQ(spu->cores[1].reverb.inLeft, 0);
}

TEST_F(Spu2Reverb, FirstFullStepOfPresetTwoByHand) {
  spu->setReverbMode(0, 2, 0x4000, 0x4000);
  const u32 base = spu->cores[0].reverb.workStart;
  ASSERT_EQ(base, 0x1FE0C0u);
  put16(base + 8 * 0x3A4, 1000);  // comb 1 left tap (word 12)
  put16(base + 8 * 0x31C, 2000);  // same-side left source (word 16)

  // The first call only sums and averages the (zero) outputs.
  EXPECT_EQ(step(0, 1000, 0), (std::pair<s32, s32>{0, 0}));
  // Full step: inL = clamp(1000 / 2) × −32,768 >> 15 = −500.
  // Left reflection: wall 2000 × −25,600 (0x9C00) >> 15 = −1563;
  //   (−500 − 1563 − 0) × 28,912 (0x70F0) >> 15 = −1821 at word 10 (0x3E4).
  // Cross reflection into word 18 (0x25C) from word 25 (0): −500 × 28,912 >> 15 = −442.
  // Comb left: 1000 × 20,392 (0x4FA8) >> 15 = 622.
  // All-pass 1 left (tap 0xB4, reads 0xB4 − 0x33: 0): y = 622; 622 × 21,120 (0x5280) >> 15 = 400.
  // All-pass 2 left (tap 0x4C, reads 0x4C − 0x25: 0): y = 400; 400 × 20,160 (0x4EC0) >> 15 = 246.
  // Out: 246 × 0x4000 >> 15 = 123. The right side is all zero.
  EXPECT_EQ(step(0, 0, 0), (std::pair<s32, s32>{123, 0}));
  EXPECT_EQ(ram16(base + 8 * 0x3E4), -1821);
  EXPECT_EQ(ram16(base + 8 * 0x25C), -442);
  EXPECT_EQ(ram16(base + 8 * 0x0B4), 622);
  EXPECT_EQ(ram16(base + 8 * 0x04C), 400);
  EXPECT_EQ(ram16(base + 8 * 0x31B), 0);
  EXPECT_EQ(spu->cores[0].reverb.cursor, base + 2);
  // The half step between averages the last two full steps: (123 + 0) / 2.
  EXPECT_EQ(step(0, 0, 0), (std::pair<s32, s32>{61, 0}));
}

TEST_F(Spu2Reverb, TheCursorWrapsAtTheEndOfTheArea) {
  spu->setReverbMode(0, 2, 0, 0);
  const Spu2::Reverb& r = spu->cores[0].reverb;
  const u32 fullSteps = (r.workEnd - r.workStart + 2) / 2;
  for (u32 i = 0; i < 2 * fullSteps - 1; ++i) step(0, 0, 0);
  EXPECT_EQ(r.cursor, r.workEnd);
  step(0, 0, 0);
  EXPECT_EQ(r.cursor, r.workStart);
}

// The network stated plainly: the work area as a ring of samples, every
// offset counted in samples (4 per preset unit) from the cursor's sample.
class ReferenceReverb {
public:
  explicit ReferenceReverb(const ReverbPreset& p, s32 depthLeft, s32 depthRight)
      : w_(p.words), ring_(p.workSize / 2, 0), depthLeft_(depthLeft), depthRight_(depthRight) {}

  std::pair<s32, s32> sample(s32 wetLeft, s32 wetRight) {
    sumLeft_ += wetLeft;
    sumRight_ += wetRight;
    odd_ = !odd_;
    if (odd_) return {(out_[0] + before_[0]) / 2, (out_[1] + before_[1]) / 2};

    const s64 in[2] = {s64{clamp(sumLeft_ / 2)} * vol(30) >> 15, s64{clamp(sumRight_ / 2)} * vol(31) >> 15};
    sumLeft_ = sumRight_ = 0;
    const int reflections[4][3] = {{10, 16, 0}, {11, 17, 1}, {18, 25, 0}, {19, 24, 1}};
    for (const auto& f : reflections) {
      const s64 target = 4 * s64{w_[f[0]]};
      const s64 previous = at(target - 1);
      const s64 wall = at(4 * s64{w_[f[1]]}) * vol(7) >> 15;
      at(target) = static_cast<s16>(clamp((((in[f[2]] + wall - previous) * vol(2)) >> 15) + previous));
    }
    s64 c[2];
    for (int s = 0; s < 2; ++s) {
      c[s] = (at(4 * s64{w_[12 + s]}) * vol(3) >> 15) + (at(4 * s64{w_[14 + s]}) * vol(4) >> 15) +
             (at(4 * s64{w_[20 + s]}) * vol(5) >> 15) + (at(4 * s64{w_[22 + s]}) * vol(6) >> 15);
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (int s = 0; s < 2; ++s) {
        const s64 tap = 4 * s64{w_[26 + 2 * pass + s]};
        const s64 t = at(tap - 4 * s64{w_[pass]});
        const s32 y = clamp(c[s] - (vol(8 + pass) * t >> 15));
        at(tap) = static_cast<s16>(y);
        c[s] = (vol(8 + pass) * y >> 15) + t;
      }
    }
    before_[0] = out_[0];
    before_[1] = out_[1];
    out_[0] = static_cast<s32>(s64{clamp(c[0])} * depthLeft_ >> 15);
    out_[1] = static_cast<s32>(s64{clamp(c[1])} * depthRight_ >> 15);
    cursor_ = (cursor_ + 1) % ring_.size();
    return {out_[0], out_[1]};
  }

  s16 ringSample(size_t i) const { return ring_[i]; }
  size_t ringSize() const { return ring_.size(); }

private:
  static s32 clamp(s64 v) { return static_cast<s32>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
  s64 vol(int word) const { return static_cast<s16>(w_[word]); }
  s16& at(s64 offset) {
    const s64 n = static_cast<s64>(ring_.size());
    return ring_[static_cast<size_t>(((static_cast<s64>(cursor_) + offset) % n + n) % n)];
  }

  std::array<u16, 32> w_;
  std::vector<s16> ring_;
  s32 depthLeft_, depthRight_;
  s32 sumLeft_ = 0, sumRight_ = 0;
  bool odd_ = false;
  s32 out_[2] = {}, before_[2] = {};
  size_t cursor_ = 0;
};

TEST_F(Spu2Reverb, MatchesAPlainReferenceOverRandomInput) {
  for (u32 mode : {2u, 9u}) {
    spu = std::make_unique<Spu2>();
    spu->reset();
    spu->setReverbMode(1, mode | 0x100, 0x6000, -0x5000);
    ReferenceReverb reference(kReverbPresets[mode], 0x6000, -0x5000);
    std::mt19937 random(mode);
    // Wet sums of up to 24 loud voices, so that the clamps matter too.
    std::uniform_int_distribution<s32> wet(-400000, 400000);
    for (int i = 0; i < 60000; ++i) {
      const s32 l = i % 5000 < 2500 ? wet(random) : 0;  // bursts and tails
      const s32 r = i % 7000 < 1000 ? wet(random) : 0;
      const auto expected = reference.sample(l, r);
      ASSERT_EQ(step(1, l, r), expected) << "mode " << mode << " sample " << i;
    }
    const Spu2::Reverb& rv = spu->cores[1].reverb;
    ASSERT_EQ(reference.ringSize(), (rv.workEnd - rv.workStart + 2) / 2);
    for (size_t i = 0; i < reference.ringSize(); ++i) {
      ASSERT_EQ(ram16(rv.workStart + 2 * static_cast<u32>(i)), reference.ringSample(i)) << "mode " << mode << " " << i;
    }
  }
}

}  // namespace
