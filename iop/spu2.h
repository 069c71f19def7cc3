#pragma once
// The sound processor: two cores of 24 voices over 2 MiB of sound RAM, with
// their registers as the sound library addresses them (one entry code per
// register) and the two data streams that play from IOP RAM.
//
// Entry code: bit 0 core; bits 1-5 voice (24-31 act on 0-7); bits 8-13
// register index. Voice address registers carry indices 0x20-0x22.
//
// This form keeps the registers and the streams' positions; the voices do not
// sound yet, so the mix appends silence.
#include <array>
#include <vector>

#include "common/types.h"

class Spu2 {
public:
  static constexpr u32 kSoundRamSize = 0x200000;  // 2 MiB
  static constexpr u32 kSoundRamMask = kSoundRamSize - 1;
  static constexpr int kCores = 2;
  static constexpr int kVoices = 24;
  static constexpr u32 kVoiceBits = 0xFFFFFF;  // one bit per voice in key on/off and the masks

  // Register indices with a meaning.
  static constexpr u32 kParamVolumeLeft = 0, kParamVolumeRight = 1, kParamPitch = 2, kParamAdsr1 = 3,
                       kParamAdsr2 = 4, kParamEnvelope = 5, kParamVolumeLeftRead = 6, kParamVolumeRightRead = 7,
                       kParamFirstCore = 8;
  static constexpr u32 kSwitchKeyOn = 0x15, kSwitchKeyOff = 0x16, kSwitchEndx = 0x17;
  static constexpr u32 kAddrVoiceStart = 0x20, kAddrVoiceLoop = 0x21, kAddrVoiceNext = 0x22;
  static constexpr u32 kEntryVoiceAddress = 1u << 13;  // set in the entries of voice address registers
  static constexpr int kEnvelopeMax = 0x7FFF;

  struct Stream {
    bool active = false;
    u32 iopAddress = 0;
    u32 size = 0;       // bytes
    u64 position = 0;   // stereo samples played since the start
  };

  struct Voice {
    s16 volumeLeft = 0;
    s16 volumeRight = 0;
    u16 pitch = 0;  // 0x1000 = 48,000 source samples per second
    u16 adsr1 = 0;
    u16 adsr2 = 0;
    u32 startAddress = 0;
    u32 loopAddress = 0;
    u32 nextAddress = 0;
    bool loopSet = false;  // the loop address was written since the last key on
    bool on = false;
    u8 phase = 0;  // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
    s32 level = 0;
    s32 stepWait = 0;
    u32 counter = 0;
    std::array<s16, 28> samples{};
    s16 history1 = 0;
    s16 history2 = 0;
    s16 previous = 0;
    bool decoded = false;
  };

  struct Core {
    // Switches 8-11: voice masks dry left, reverb left, dry right, reverb right.
    static constexpr u32 kFirstVoiceMask = 8, kLastVoiceMask = 11;
    // Parameters 13 and 14: input volume from core 0.
    static constexpr u32 kInputVolumeLeft = 13, kInputVolumeRight = 14;

    std::array<Voice, kVoices> voices{};
    u32 endx = 0;  // bit v: voice v reached a loop-end block
    std::array<u32, 16> switches{};
    std::array<s32, 32> params{};
    std::array<u32, 16> addresses{};
    std::array<s32, 8> attrs{};
  };

  std::vector<s16>* output = nullptr;     // the mix appends left, right, ... here when set
  std::array<Stream, kCores> streams{};
  std::vector<u8>* iopRam = nullptr;       // set by the IOP kernel; the streams read it
  std::vector<u8> soundRam = std::vector<u8>(kSoundRamSize, 0);
  u32 irqFlags = 0;  // bit c: core c reached its IRQ address
  std::array<Core, kCores> cores{};

  // Both cores to their power-on values; streams, IRQ flags and sound RAM stay.
  void reset();

  void setParam(u32 entry, u32 value);
  u32 getParam(u32 entry) const;
  void setSwitch(u32 entry, u32 value);
  u32 getSwitch(u32 entry) const;
  void setAddr(u32 entry, u32 value);
  u32 getAddr(u32 entry) const;
  void setCoreAttr(u32 entry, u32 value);
  u32 getCoreAttr(u32 entry) const;

  // `samples` output samples: the streams move on, and silence is appended.
  void mix(u64 samples);

private:
  static u32 coreOf(u32 entry) { return entry & 1; }
  static u32 indexOf(u32 entry) { return (entry >> 8) & 0x3F; }
  Voice& voiceOf(u32 entry) { return cores[coreOf(entry)].voices[((entry >> 1) & 0x1F) % kVoices]; }
  const Voice& voiceOf(u32 entry) const {
    return cores[coreOf(entry)].voices[((entry >> 1) & 0x1F) % kVoices];
  }
};
