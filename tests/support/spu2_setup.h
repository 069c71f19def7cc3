#pragma once
// Sound-processor test set-ups: entry codes, blocks in sound RAM and voices
// held at a steady level.
#include <cstdint>
#include <span>

#include "iop/spu2.h"
#include "support/adpcm_encoder.h"

namespace testing_support {

// The entry code of a register: bit 0 core, bits 1-5 voice, bits 8-13 index.
constexpr uint32_t spuEntry(int core, int voice, uint32_t index) {
  return static_cast<uint32_t>(core) | static_cast<uint32_t>(voice) << 1 | index << 8;
}

inline void writeBlocks(Spu2& spu, uint32_t address, std::span<const AdpcmBlock> blocks) {
  for (const AdpcmBlock& b : blocks) {
    for (uint32_t i = 0; i < 16; ++i) spu.soundRam[(address + i) & Spu2::kSoundRamMask] = b[i];
    address += 16;
  }
}
inline void writeBlocks(Spu2& spu, uint32_t address, const AdpcmBlock& block) {
  writeBlocks(spu, address, std::span(&block, 1));
}

// adsr2 of a rising sustain at the slowest rate (R 0x7F: 4 every 1 << 20
// samples): once at 0x7FFF the level stays there.
constexpr uint16_t kSustainHold = 0x7F << 6;

// Keys the voice on at the sample start with the pitch and puts its envelope
// at 0x7FFF for good, so that outputs are the interpolated samples × 0x7FFF >> 15.
inline void playHeld(Spu2& spu, int core, int voice, uint32_t start, uint16_t pitch) {
  spu.setAddr(spuEntry(core, voice, Spu2::kAddrVoiceStart), start);
  spu.setParam(spuEntry(core, voice, Spu2::kParamPitch), pitch);
  spu.setParam(spuEntry(core, voice, Spu2::kParamAdsr2), kSustainHold);
  spu.setSwitch(spuEntry(core, 0, Spu2::kSwitchKeyOn), 1u << voice);
  Spu2::Voice& v = spu.cores[core].voices[voice];
  v.phase = Spu2::kPhaseSustain;
  v.level = Spu2::kLevelMax;
}

// x × 0x7FFF >> 15: a sample through the held envelope.
constexpr int32_t held(int32_t x) { return x * 0x7FFF >> 15; }

}  // namespace testing_support
