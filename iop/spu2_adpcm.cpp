// Decoding of one 4-bit ADPCM block: 28 nibbles, each scaled by the block's
// shift and added to a prediction from the two samples before it.
#include <algorithm>
#include <bit>
#include <cstring>

#include "iop/spu2.h"

namespace {

// Block header: byte 0 holds the shift (low nibble) and the filter (bits 4-6),
// byte 1 the flags, bytes 2-15 the nibbles, low nibble of each byte first.
constexpr int kHeaderBytes = 2;
constexpr u32 kShiftMax = 12;
constexpr u32 kShiftOutOfRange = 9;  // shifts 13-15 act as 9
constexpr u32 kFilterMax = 4;        // filters 5-7 act as 4
constexpr u8 kFlagLoopStart = 4;
constexpr u64 kHashMultiplier = 0x9E3779B97F4A7C15;  // spreads a block's bytes over the sets

// Prediction coefficients in 1/64 units, for history1 and history2.
struct AdpcmFilter {
  s32 f0, f1;
};
constexpr AdpcmFilter kAdpcmFilters[] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
static_assert(std::size(kAdpcmFilters) == kFilterMax + 1);

// One sample: the nibble, sign-extended from bit 15 and shifted, plus the
// prediction (h1 × f0 + h2 × f1 + 32) >> 6. The nibble term is whole in
// 1/64 units, so it joins the sum before the shift: the same floor, one add
// less on the path from one sample to the next.
template <int kFilter>
s32 decodeSample(u32 nibble, u32 shift, s32 h1, s32 h2) {
  constexpr AdpcmFilter f = kAdpcmFilters[kFilter];
  const s32 scaled = static_cast<s16>(static_cast<u16>(nibble << 12)) >> shift;
  return std::clamp((h1 * f.f0 + (h2 * f.f1 + 32 + scaled * 64)) >> 6, -32768, 32767);
}

// The 28 samples of one block with a filter known at compile time, so that
// each prediction is a multiply by constants; h1 and h2 carry the history.
// Each byte holds two samples, the low nibble first.
template <int kFilter>
void decodeSamples(const std::array<u8, Spu2::kBlockBytes>& block, u32 shift, s32& h1, s32& h2,
                   std::array<s16, Spu2::kBlockSamples>& out) {
  s32 a = h1, b = h2;
  for (int i = 0; i < Spu2::kBlockSamples; i += 2) {
    const u32 byte = block[kHeaderBytes + i / 2];
    const s32 first = decodeSample<kFilter>(byte & 0xF, shift, a, b);
    const s32 second = decodeSample<kFilter>(byte >> 4, shift, first, a);
    out[i] = static_cast<s16>(first);
    out[i + 1] = static_cast<s16>(second);
    b = first;
    a = second;
  }
  h1 = a;
  h2 = b;
}

using DecodeSamples = void (*)(const std::array<u8, Spu2::kBlockBytes>&, u32, s32&, s32&, std::array<s16, Spu2::kBlockSamples>&);
constexpr DecodeSamples kDecoders[] = {decodeSamples<0>, decodeSamples<1>, decodeSamples<2>, decodeSamples<3>,
                                       decodeSamples<4>};
static_assert(std::size(kDecoders) == std::size(kAdpcmFilters));

}  // namespace

void Spu2::decodeBlock(int coreIndex, int voiceIndex) {
  Core& core = cores[coreIndex];
  Voice& voice = core.voices[voiceIndex];
  if (core.attrs[kAttrIrqOn] != 0 && (core.addresses[kAddrIrq] & ~0xFu) == voice.nextAddress) {
    irqFlags |= 1u << coreIndex;
  }

  // Every byte address wraps on its own, so a block at the very end of sound
  // RAM reads its tail from the start.
  std::array<u8, kBlockBytes> block;
  const u32 at = voice.nextAddress & kSoundRamMask;
  if (at + kBlockBytes <= kSoundRamSize) {
    std::memcpy(block.data(), &soundRam[at], kBlockBytes);
  } else {
    for (u32 i = 0; i < kBlockBytes; ++i) block[i] = soundRam[(at + i) & kSoundRamMask];
  }

  if ((block[1] & kFlagLoopStart) != 0 && !voice.loopSet) voice.loopAddress = voice.nextAddress;

  // The same bytes from the same history give the same samples: a block
  // decoded before is copied.
  u64 low, high;
  std::memcpy(&low, block.data(), sizeof low);
  std::memcpy(&high, block.data() + sizeof low, sizeof high);
  const u32 history = static_cast<u16>(voice.history1) | u32{static_cast<u16>(voice.history2)} << 16;
  const u64 key = (low ^ std::rotl(high, 29) ^ history) * kHashMultiplier;
  DecodedBlock* set = &decodedBlocks_[(key >> (64 - kDecodedSetBits)) * kDecodedWays];
  for (u32 way = 0; way < kDecodedWays; ++way) {
    const DecodedBlock& d = set[way];
    if (d.valid && d.bytesLow == low && d.bytesHigh == high && d.history == history) {
      voice.samples = d.samples;
      voice.history1 = d.samples[kBlockSamples - 1];
      voice.history2 = d.samples[kBlockSamples - 2];
      voice.decoded = true;
      return;
    }
  }

  u32 shift = block[0] & 0xF;
  if (shift > kShiftMax) shift = kShiftOutOfRange;
  const u32 filter = std::min<u32>(block[0] >> 4 & 7, kFilterMax);
  s32 h1 = voice.history1;
  s32 h2 = voice.history2;
  kDecoders[filter](block, shift, h1, h2, voice.samples);
  voice.history1 = static_cast<s16>(h1);
  voice.history2 = static_cast<s16>(h2);
  voice.decoded = true;

  // The newest block takes the first way; the one it held moves to the next.
  for (u32 way = kDecodedWays - 1; way > 0; --way) set[way] = set[way - 1];
  set[0] = {low, high, history, true, voice.samples};
}
