// The ADSR envelope, one step per output sample. Each phase has a 7-bit rate R
// and a 2-bit step S: with K = R >> 2 the level moves every 1 << (K - 11)
// samples (1 when K < 11) by a step of 7 - S (up) or -8 + S (down) shifted left
// by 11 - K (none when K > 11). Exponential up waits four times as long above
// 0x6000; exponential down scales the step by the level.
#include <algorithm>

#include "iop/spu2.h"

namespace {

constexpr int kRateShiftPoint = 11;     // K where the wait starts growing and the step stops shrinking
constexpr s32 kExponentialKnee = 0x6000;
constexpr int kExponentialSlowdown = 4; // wait multiplier above the knee when rising exponentially

struct EnvelopeRule {
  u32 rate;  // R, 7 bits
  u32 step;  // S, 2 bits
  bool down;
  bool exponential;
};

// The rule of the voice's phase; phase 0 has none.
EnvelopeRule ruleOf(const Spu2::Voice& v) {
  switch (v.phase) {
    case Spu2::kPhaseAttack: return {u32{v.adsr1} >> 8 & 0x7F, u32{v.adsr1} >> 8 & 3, false, (v.adsr1 & 0x8000) != 0};
    case Spu2::kPhaseDecay: return {(u32{v.adsr1} >> 4 & 0xF) * 4, 0, true, true};
    case Spu2::kPhaseSustain:
      return {u32{v.adsr2} >> 6 & 0x7F, u32{v.adsr2} >> 6 & 3, (v.adsr2 & 0x4000) != 0, (v.adsr2 & 0x8000) != 0};
    default: return {(u32{v.adsr2} & 0x1F) * 4, 0, true, (v.adsr2 & 0x20) != 0};
  }
}

// Decay ends at the sustain level: (adsr1 & 0xF + 1) × 0x800, at most 0x7FFF.
s32 sustainLevel(u16 adsr1) { return std::min((s32{adsr1 & 0xF} << 11) + 0x800, Spu2::kLevelMax); }

}  // namespace

void Spu2::moveEnvelope(Voice& voice) {
  if (voice.phase == kPhaseOff) return;
  const EnvelopeRule rule = ruleOf(voice);
  const int k = static_cast<int>(rule.rate >> 2);
  const int slow = std::max(0, k - kRateShiftPoint);
  s32 wait = 1 << slow;
  s32 step = (rule.down ? -8 + static_cast<s32>(rule.step) : 7 - static_cast<s32>(rule.step)) *
             (1 << std::max(0, kRateShiftPoint - k));
  if (rule.exponential) {
    if (!rule.down && voice.level > kExponentialKnee) wait = kExponentialSlowdown << slow;
    if (rule.down) step = step * voice.level >> 15;
  }
  voice.stepWait = wait - 1;
  voice.level = std::clamp(voice.level + step, 0, kLevelMax);

  switch (voice.phase) {
    case kPhaseAttack:
      if (voice.level == kLevelMax) voice.phase = kPhaseDecay;
      break;
    case kPhaseDecay:
      if (voice.level <= sustainLevel(voice.adsr1)) voice.phase = kPhaseSustain;
      break;
    case kPhaseRelease:
      if (voice.level == 0) {
        voice.on = false;
        voice.phase = kPhaseOff;
      }
      break;
    default: break;  // sustain lasts until key off
  }
}
