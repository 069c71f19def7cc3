// The mix of one output sample: each core's voices go to its dry and wet sums
// by the voice masks, the reverb turns the wet sums into more dry sound, the
// core's stream adds its sample from IOP RAM; core 0's output is an input of
// core 1, whose master volume gives the console's output.
#include "iop/spu2.h"

namespace {

// Streams: 1,024-byte blocks of 256 left samples, then the 256 matching right ones.
constexpr u32 kStreamBlock = 1024;
constexpr u32 kStreamRightOffset = 512;
constexpr u32 kStreamBytesPerSample = 4;  // one left and one right 16-bit sample
constexpr u64 kCursorLimit = u64{1} << 62;  // positions whose byte offset fits 64 bits

// A product with a volume, formed in 64 bits and shifted as the hardware does.
s64 apply(s64 sample, s64 factor) { return sample * factor >> 15; }

// Core parameters used as plain signed 16-bit volumes.
s64 plainVolume(s32 param) { return static_cast<s16>(param); }

}  // namespace

// True when every sample to come is silence and changes nothing: no voice
// sounds, no reverb network runs (its tail would still ring) and no stream plays.
bool Spu2::silent() const {
  for (int c = 0; c < kCoreCount; ++c) {
    const Core& core = cores[c];
    if (streams[c].active) return false;
    if (core.attrs[kAttrReverbOn] != 0 && core.reverb.preset != nullptr) return false;
    for (const Voice& voice : core.voices) {
      if (voice.on) return false;
    }
  }
  return true;
}

void Spu2::mix(u64 n) {
  // A long idle stretch (the emulation skipping ahead) costs no per-sample work.
  if (n > 1 && silent()) {
    if (output != nullptr) output->resize(output->size() + 2 * n, 0);
    n = 0;
  }
  for (u64 i = 0; i < n; ++i) {
    s32 left[kCoreCount];
    s32 right[kCoreCount];
    for (int c = 0; c < kCoreCount; ++c) mixCore(c, left[c], right[c]);

    const Core& c0 = cores[0];
    const Core& c1 = cores[1];
    const s64 fromLeft = apply(apply(left[0], volumeFactor(c0.params[kParamMasterLeft])), plainVolume(c1.params[kParamInputLeft]));
    const s64 fromRight = apply(apply(right[0], volumeFactor(c0.params[kParamMasterRight])), plainVolume(c1.params[kParamInputRight]));
    const s64 outLeft = apply(fromLeft + left[1], volumeFactor(c1.params[kParamMasterLeft]));
    const s64 outRight = apply(fromRight + right[1], volumeFactor(c1.params[kParamMasterRight]));
    if (output != nullptr) {
      output->push_back(static_cast<s16>(clampSample(outLeft)));
      output->push_back(static_cast<s16>(clampSample(outRight)));
    }
  }
  // Every voice that is off ends the call at level 0: the voice loop sees to
  // it at each sample (a voice stopping within one is at 0 already), a call
  // of no samples (or a silent stretch) here.
  if (n == 0) {
    for (Core& core : cores) {
      for (Voice& voice : core.voices) {
        if (!voice.on) voice.level = 0;
      }
    }
  }
}

void Spu2::mixCore(int coreIndex, s32& left, s32& right) {
  Core& core = cores[coreIndex];
  VoiceSums sums;
  mixVoices(coreIndex, sums);
  if (core.attrs[kAttrReverbOn] != 0) {
    s32 reverbLeft, reverbRight;
    reverb(coreIndex, sums.wetLeft, sums.wetRight, reverbLeft, reverbRight);
    sums.dryLeft += reverbLeft;
    sums.dryRight += reverbRight;
  }
  if (streams[coreIndex].active) mixStream(coreIndex, sums.dryLeft, sums.dryRight);
  left = sums.dryLeft;
  right = sums.dryRight;
}

void Spu2::mixStream(int coreIndex, s32& left, s32& right) {
  Stream& stream = streams[coreIndex];
  const Core& core = cores[coreIndex];
  if (stream.size >= kStreamBlock && iopRam != nullptr) {
    StreamCursor& cursor = streamCursors_[coreIndex];
    const u64 p = cursor.position == stream.position && cursor.size == stream.size
                      ? cursor.offset
                      : stream.position * kStreamBytesPerSample % stream.size;
    // The next sample's offset by one step round the ring; not where
    // position × 4 would wrap 64 bits (past 2^62 samples).
    if (stream.position < kCursorLimit) {
      const u64 next = p + kStreamBytesPerSample;
      cursor = {stream.position + 1, stream.size, next >= stream.size ? next - stream.size : next};
    }
    // In 64 bits: an address near 4 GiB must not wrap back into IOP RAM.
    const u64 a = u64{stream.iopAddress} + p / kStreamBlock * kStreamBlock + (p / kStreamBytesPerSample & 0xFF) * 2;
    if (a + kStreamRightOffset + 2 <= iopRam->size()) {
      const std::vector<u8>& ram = *iopRam;
      const s16 l = static_cast<s16>(static_cast<u16>(ram[a] | ram[a + 1] << 8));
      const s16 r = static_cast<s16>(static_cast<u16>(ram[a + kStreamRightOffset] | ram[a + kStreamRightOffset + 1] << 8));
      left += static_cast<s32>(apply(l, plainVolume(core.params[kParamStreamLeft])));
      right += static_cast<s32>(apply(r, plainVolume(core.params[kParamStreamRight])));
    }
  }
  ++stream.position;
}
