// The ADSR envelope against step counts worked out from the rule: with K = R >> 2
// the level moves every 1 << max(0, K − 11) samples by (7 − S up, −8 + S down)
// << max(0, 11 − K); exponential up waits 4× above 0x6000, exponential down
// scales the step by level >> 15 (rounding down).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "iop/spu2.h"

namespace {

using Voice = Spu2::Voice;

Voice voiceIn(u8 phase, s32 level, u16 adsr1, u16 adsr2) {
  Voice v;
  v.on = true;
  v.phase = phase;
  v.level = level;
  v.adsr1 = adsr1;
  v.adsr2 = adsr2;
  return v;
}

// Samples (calls) until the condition holds; -1 past the limit.
int samplesUntil(Voice& v, const std::function<bool(const Voice&)>& done, int limit = 1 << 22) {
  for (int n = 1; n <= limit; ++n) {
    Spu2::stepEnvelope(v);
    if (done(v)) return n;
  }
  return -1;
}

TEST(Spu2Envelope, FirstStepOfEachPhase) {
  struct Case {
    const char* name;
    u8 phase;
    s32 level;
    u16 adsr1, adsr2;
    s32 levelAfter;
    s32 waitAfter;
  };
  const Case cases[] = {
      // R 0x7F, S 3: K 31, wait 1 << 20, step 7 − 3 = 4.
      {"slowest attack", Spu2::kPhaseAttack, 0, 0x7F00, 0, 4, (1 << 20) - 1},
      // R 0: step 7 << 11.
      {"fastest attack", Spu2::kPhaseAttack, 0, 0x0000, 0, 14336, 0},
      // R 0x31 (K 12, S 1): wait 2, step 6.
      {"attack K 12", Spu2::kPhaseAttack, 100, 0x3100, 0, 106, 1},
      // Exponential up above 0x6000: wait 4 << (K − 11) = 8 for K 12.
      {"exponential attack above the knee", Spu2::kPhaseAttack, 0x6001, 0xB000, 0, 0x6001 + 7, 7},
      {"exponential attack at the knee", Spu2::kPhaseAttack, 0x6000, 0xB000, 0, 0x6000 + 7, 1},
      // Decay rate 0xF: R 60, K 15: wait 16, step −8 × 0x7FFF >> 15 = −8.
      {"slow decay", Spu2::kPhaseDecay, 0x7FFF, 0x00F0, 0, 0x7FFF - 8, 15},
      // Release rate 0: −8 << 11 = −16,384 per sample.
      {"fastest linear release", Spu2::kPhaseRelease, 0x7FFF, 0, 0x0000, 0x7FFF - 16384, 0},
      // Exponential: −16,384 × 0x7FFF >> 15 = −16,384 (rounded down).
      {"fastest exponential release", Spu2::kPhaseRelease, 0x7FFF, 0, 0x0020, 0x7FFF - 16384, 0},
      {"exponential release at 0x4000", Spu2::kPhaseRelease, 0x4000, 0, 0x0020, 0x2000, 0},
      // Release rate 0x1F: R 124, K 31.
      {"slowest release", Spu2::kPhaseRelease, 0x7FFF, 0, 0x001F, 0x7FFF - 8, (1 << 20) - 1},
      // Sustain R 0x2D down (bit 14): K 11, S 1: −8 + 1 = −7.
      {"linear sustain down", Spu2::kPhaseSustain, 1000, 0, 0x4000 | 0x2D << 6, 993, 0},
      {"linear sustain up", Spu2::kPhaseSustain, 1000, 0, 0x2D << 6, 1006, 0},
      // Exponential sustain down, R 0x2C: −8 × 1000 >> 15 = −1 (rounded down).
      {"exponential sustain down", Spu2::kPhaseSustain, 1000, 0, 0xC000 | 0x2C << 6, 999, 0},
      {"clamped at the top", Spu2::kPhaseSustain, 0x7FFE, 0, 0x0000, 0x7FFF, 0},
      {"phase off", Spu2::kPhaseOff, 1234, 0, 0, 1234, 0},
  };
  for (const Case& c : cases) {
    Voice v = voiceIn(c.phase, c.level, c.adsr1, c.adsr2);
    Spu2::stepEnvelope(v);
    EXPECT_EQ(v.level, c.levelAfter) << c.name;
    EXPECT_EQ(v.stepWait, c.waitAfter) << c.name;
  }
}

TEST(Spu2Envelope, AWaitingStepOnlyCountsDown) {
  Voice v = voiceIn(Spu2::kPhaseAttack, 10, 0, 0);
  v.stepWait = 3;
  Spu2::stepEnvelope(v);
  EXPECT_EQ(v.stepWait, 2);
  EXPECT_EQ(v.level, 10);
}

TEST(Spu2Envelope, AttackLengths) {
  struct Case {
    const char* name;
    u16 adsr1;
    int samples;  // until the level is 0x7FFF and decay begins
  };
  const Case cases[] = {
      // 14336, 28672, then clamped at 0x7FFF.
      {"R 0", 0x0000, 3},
      // R 0x2C: 7 per sample; 4,681 × 7 = 32,767.
      {"R 0x2C", 0x2C00, 4681},
      // R 0x30 (K 12): 7 every 2 samples: step j at sample 2j − 1.
      {"R 0x30", 0x3000, 2 * 4681 - 1},
      // Exponential R 0x2C: 3,511 steps at 1 sample reach 24,577 > 0x6000; the
      // other 1,170 steps wait 4: step j ≥ 3,512 lands at 3,512 + 4 (j − 3,512).
      {"exponential R 0x2C", 0xAC00, 3512 + 4 * (4681 - 3512)},
  };
  for (const Case& c : cases) {
    Voice v = voiceIn(Spu2::kPhaseAttack, 0, c.adsr1, 0);
    EXPECT_EQ(samplesUntil(v, [](const Voice& x) { return x.phase != Spu2::kPhaseAttack; }), c.samples) << c.name;
    EXPECT_EQ(v.phase, Spu2::kPhaseDecay) << c.name;
    EXPECT_EQ(v.level, 0x7FFF) << c.name;
  }
}

TEST(Spu2Envelope, DecayEndsAtTheSustainLevel) {
  // Decay rate 0 halves the level each sample: 32,767 → 16,383 → 8,191 → 4,095
  // (−16,384 × level >> 15 rounds down). The sustain level is
  // min((adsr1 & 0xF) << 11 + 0x800, 0x7FFF).
  struct Case {
    u16 adsr1;
    int samples;
    s32 level;
  };
  const Case cases[] = {
      {0x000F, 1, 16383},  // sustain 0x7FFF: the first step reaches it
      {0x0007, 1, 16383},  // 0x4000
      {0x0003, 2, 8191},   // 0x2000
      {0x0001, 3, 4095},   // 0x1000: 8,191 is above it, 4,095 is not
  };
  for (const Case& c : cases) {
    Voice v = voiceIn(Spu2::kPhaseDecay, 0x7FFF, c.adsr1, 0);
    EXPECT_EQ(samplesUntil(v, [](const Voice& x) { return x.phase != Spu2::kPhaseDecay; }), c.samples)
        << "adsr1 " << c.adsr1;
    EXPECT_EQ(v.phase, Spu2::kPhaseSustain);
    EXPECT_EQ(v.level, c.level);
  }
}

TEST(Spu2Envelope, SustainHoldsItsPhaseAtEitherEnd) {
  Voice down = voiceIn(Spu2::kPhaseSustain, 100, 0, 0x4000);  // R 0 down: −16,384 per sample
  Spu2::stepEnvelope(down);
  Spu2::stepEnvelope(down);
  EXPECT_EQ(down.level, 0);
  EXPECT_EQ(down.phase, Spu2::kPhaseSustain);
  EXPECT_TRUE(down.on);
  Voice up = voiceIn(Spu2::kPhaseSustain, 0x7F00, 0, 0);
  Spu2::stepEnvelope(up);
  EXPECT_EQ(up.level, 0x7FFF);
  EXPECT_EQ(up.phase, Spu2::kPhaseSustain);
}

TEST(Spu2Envelope, ReleaseEndsTheVoiceAtLevelZero) {
  struct Case {
    const char* name;
    u16 adsr2;
    int samples;
  };
  const Case cases[] = {
      // −16,384 per sample: 16,383, then 0.
      {"linear rate 0", 0x0000, 2},
      // Halving, rounded down: 16383, 8191, ..., 3, 1 (−16,384 × 3 >> 15 = −2), 0: 15 steps.
      {"exponential rate 0", 0x0020, 15},
      // Rate 11 (K 11): −8 per sample; 4,095 steps leave 7, the 4,096th ends.
      {"linear rate 11", 0x000B, 4096},
      // Rate 12 (K 12): −8 every 2 samples: step j at sample 2j − 1.
      {"linear rate 12", 0x000C, 2 * 4096 - 1},
  };
  for (const Case& c : cases) {
    Voice v = voiceIn(Spu2::kPhaseRelease, 0x7FFF, 0, c.adsr2);
    EXPECT_EQ(samplesUntil(v, [](const Voice& x) { return !x.on; }), c.samples) << c.name;
    EXPECT_EQ(v.phase, Spu2::kPhaseOff) << c.name;
    EXPECT_EQ(v.level, 0) << c.name;
  }
}

}  // namespace
