// The voices' output samples: the decoded block read at the pitch counter with
// linear interpolation, scaled by the envelope, then by the voice's volumes into
// the core's sums; the counter's carries walk each voice through its blocks by
// their loop flags.
#include <algorithm>

#include "iop/spu2.h"

namespace {

constexpr u32 kFractionBits = 12;
constexpr u32 kFractionMask = (1u << kFractionBits) - 1;
constexpr u32 kBlockSpan = Spu2::kBlockSamples << kFractionBits;  // counter units of one block
constexpr u8 kFlagLoopEnd = 1;
constexpr u8 kFlagRepeat = 2;

}  // namespace

s32 Spu2::voiceSample(int coreIndex, int voiceIndex) {
  return sampleVoice(coreIndex, voiceIndex, cores[coreIndex].voices[voiceIndex]);
}

inline s32 Spu2::sampleVoice(int coreIndex, int voiceIndex, Voice& voice) {
  if (!voice.decoded) [[unlikely]] decodeBlock(coreIndex, voiceIndex);
  stepEnvelope(voice);
  if (!voice.on) [[unlikely]] return 0;

  // Between the sample before the counter's and the counter's own, so that the
  // first output of a block starts from the last sample of the one before.
  // (Both reads are made and one is kept: a select, not a branch.)
  const u32 i = voice.counter >> kFractionBits;
  const s32 f = static_cast<s32>(voice.counter & kFractionMask);
  const s32 before = voice.samples[i == 0 ? 0 : i - 1];
  const s32 a = i == 0 ? voice.previous : before;
  const s32 b = voice.samples[i];
  const s32 interpolated = ((b - a) * f >> kFractionBits) + a;
  const s32 result = interpolated * voice.level >> 15;

  voice.counter += std::min<u32>(voice.pitch, kPitchMax);
  if (voice.counter >= kBlockSpan) [[unlikely]] advanceBlock(coreIndex, voiceIndex);
  return result;
}

void Spu2::advanceBlock(int coreIndex, int voiceIndex) {
  Core& core = cores[coreIndex];
  Voice& voice = core.voices[voiceIndex];
  while (voice.counter >= kBlockSpan) {
    voice.counter -= kBlockSpan;
    voice.previous = voice.samples[kBlockSamples - 1];
    const u8 flags = soundRam[(voice.nextAddress + 1) & kSoundRamMask];
    if ((flags & kFlagLoopEnd) != 0) {
      core.endx |= 1u << voiceIndex;
      if ((flags & kFlagRepeat) == 0) {
        // A one-shot sample ends at once, whatever its envelope.
        voice.on = false;
        voice.phase = kPhaseOff;
        voice.level = 0;
        return;
      }
      voice.nextAddress = voice.loopAddress;
    } else {
      voice.nextAddress = (voice.nextAddress + kBlockBytes) & kSoundRamMask;
    }
    decodeBlock(coreIndex, voiceIndex);
  }
}

void Spu2::mixVoices(int coreIndex, VoiceSums& sums) {
  Core& core = cores[coreIndex];
  const u32 dryLeft = core.switches[kSwitchDryLeft];
  const u32 wetLeft = core.switches[kSwitchWetLeft];
  const u32 dryRight = core.switches[kSwitchDryRight];
  const u32 wetRight = core.switches[kSwitchWetRight];
  // Sums in locals: the compiler keeps them in registers across the voices'
  // stores, which it could not do through the reference.
  s32 sumDryLeft = 0, sumWetLeft = 0, sumDryRight = 0, sumWetRight = 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    Voice& voice = core.voices[v];
    if (!voice.on) {
      voice.level = 0;  // an off voice ends every mix call at level 0
      continue;
    }
    const s64 s = sampleVoice(coreIndex, v, voice);
    // Products in 64 bits; each term is within ±32,768, so 24 voices stay far
    // inside the 32-bit sums.
    const s32 l = static_cast<s32>(s * volumeFactor(static_cast<u16>(voice.volumeLeft)) >> 15);
    const s32 r = static_cast<s32>(s * volumeFactor(static_cast<u16>(voice.volumeRight)) >> 15);
    const u32 bit = 1u << v;
    if (dryLeft & bit) sumDryLeft += l;
    if (wetLeft & bit) sumWetLeft += l;
    if (dryRight & bit) sumDryRight += r;
    if (wetRight & bit) sumWetRight += r;
  }
  sums = {sumDryLeft, sumDryRight, sumWetLeft, sumWetRight};
}
