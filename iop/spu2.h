#pragma once
// The sound processor: two cores of 24 voices over 2 MiB of sound RAM, mixed to
// 48 kHz 16-bit stereo. Voices play 4-bit ADPCM blocks at a 4.12 pitch with
// linear interpolation under an ADSR envelope; each core has a reverb network
// run at half rate and a data stream played straight from IOP RAM; core 0's
// output feeds core 1, whose master volume makes the console's output.
//
// The sound library reaches every register through one selector, the entry
// code (`Spu2Entry`). Everything runs on the emulation thread.
#include <array>
#include <vector>

#include "common/types.h"

// The register selector of every register operation.
struct Spu2Entry {
  u32 code;

  // Bit 0.
  int core() const { return static_cast<int>(code & 1); }
  // Bits 1-5; voice numbers 24-31 act on voices 0-7.
  int voice() const {
    const int v = static_cast<int>((code >> 1) & 0x1F);
    return v >= 24 ? v - 24 : v;
  }
  // Bits 8-13. Voice address registers are 0x20-0x22, so bit 13 is set in them.
  u32 index() const { return (code >> 8) & 0x3F; }
  // Bits 1-3: the core attribute.
  u32 attribute() const { return (code >> 1) & 7; }
};

// A reverb mode: the work area it needs in sound RAM and the 32 words of the
// network. Offsets count units of 8 bytes; volumes are signed 16-bit fractions
// of 32,768.
struct ReverbPreset {
  u32 workSize;  // bytes
  std::array<u16, 32> words;
};

// Reverb modes 0 to 9; mode 0 has no network (work size 0).
extern const std::array<ReverbPreset, 10> kReverbPresets;

class Spu2 {
public:
  static constexpr u32 kSoundRamSize = 0x200000;  // 2 MiB
  static constexpr u32 kSoundRamMask = kSoundRamSize - 1;  // sound-RAM byte addresses wrap at its size
  static constexpr int kCoreCount = 2;
  static constexpr int kVoiceCount = 24;
  static constexpr u32 kVoiceBits = 0xFFFFFF;  // one bit per voice in switch words
  static constexpr int kBlockSamples = 28;     // samples of one ADPCM block
  static constexpr u32 kBlockBytes = 16;       // header, flags, 14 bytes of nibbles
  static constexpr u32 kPitchOne = 0x1000;     // 4.12 pitch: one source sample per output sample
  static constexpr u32 kPitchMax = 0x3FFF;
  static constexpr s32 kLevelMax = 0x7FFF;
  static constexpr u16 kVolumeFixed = 0x8000;  // volume word bit 15: full volume
  static constexpr s64 kVolumeFull = 0x7FFF;

  // Voice parameter registers (entry index 0-7); 8-63 are core parameters.
  enum VoiceParam : u32 {
    kParamVolumeLeft = 0,
    kParamVolumeRight = 1,
    kParamPitch = 2,
    kParamAdsr1 = 3,
    kParamAdsr2 = 4,
    kParamLevel = 5,
    kParamVolumeLeftNow = 6,   // reads the left volume, writes nothing
    kParamVolumeRightNow = 7,  // reads the right volume, writes nothing
    kParamFirstCore = 8,
  };
  // Core parameters (`Core::params` index).
  enum CoreParam : u32 {
    kParamMasterLeft = 9,
    kParamMasterRight = 10,
    kParamInputLeft = 13,  // core 0's output into this core
    kParamInputRight = 14,
    kParamStreamLeft = 15,
    kParamStreamRight = 16,
  };
  // Switch registers (entry index); 8-11 are `Core::switches` voice masks.
  enum Switch : u32 {
    kSwitchDryLeft = 8,
    kSwitchWetLeft = 9,
    kSwitchDryRight = 10,
    kSwitchWetRight = 11,
    kSwitchKeyOn = 0x15,
    kSwitchKeyOff = 0x16,
    kSwitchEndx = 0x17,
  };
  // Address registers: voice ones (entry index, bit 13 set) and core ones
  // (`Core::addresses` index).
  enum Address : u32 {
    kAddrReverbEnd = 13,
    kAddrIrq = 15,
    kAddrVoiceStart = 0x20,
    kAddrVoiceLoop = 0x21,
    kAddrVoiceNext = 0x22,
    kAddrVoiceBit = 0x20,  // entry bit 13 within the index
  };
  // Core attributes (`Core::attrs` index).
  enum Attribute : u32 {
    kAttrReverbOn = 1,
    kAttrIrqOn = 2,
  };
  enum Phase : u8 { kPhaseOff, kPhaseAttack, kPhaseDecay, kPhaseSustain, kPhaseRelease };

  // A looping block transfer played from IOP RAM: 1,024-byte blocks of 256
  // left then 256 right samples, played as a ring.
  struct Stream {
    bool active = false;
    u32 iopAddress = 0;
    u32 size = 0;       // bytes
    u64 position = 0;   // stereo samples played since the start
  };

  struct Voice {
    s16 volumeLeft = 0;
    s16 volumeRight = 0;
    u16 pitch = 0;
    u16 adsr1 = 0;  // attack and decay settings, sustain level
    u16 adsr2 = 0;  // sustain and release settings
    u32 startAddress = 0;
    u32 loopAddress = 0;
    u32 nextAddress = 0;  // the block being played
    bool loopSet = false; // the loop address was written since the last key on
    bool on = false;
    u8 phase = kPhaseOff;
    s32 level = 0;        // envelope, 0 to kLevelMax
    s32 stepWait = 0;     // samples before the next envelope step
    u32 counter = 0;      // sample index in the block × 4,096 plus a 12-bit fraction
    std::array<s16, kBlockSamples> samples{};
    s16 history1 = 0;     // last decoded sample
    s16 history2 = 0;     // the one before it
    s16 previous = 0;     // last sample of the previous block
    bool decoded = false; // samples holds the block at nextAddress
  };

  struct Reverb {
    const ReverbPreset* preset = nullptr;  // null: the reverb gives silence
    u32 workStart = 0;                     // first byte of the work area
    u32 workEnd = 0;                       // last even byte address of the work area
    u32 cursor = 0;                        // base address within the work area
    s32 outVolumeLeft = 0;
    s32 outVolumeRight = 0;
    s32 inLeft = 0;   // input summed since the last full step
    s32 inRight = 0;
    s32 outLeft = 0;  // output of the last full step
    s32 outRight = 0;
    s32 prevOutLeft = 0;  // output of the full step before
    s32 prevOutRight = 0;
    bool halfStep = false;  // toggles every sample; a full step runs when it was true
  };

  struct Core {
    std::array<Voice, kVoiceCount> voices{};
    Reverb reverb{};
    u32 endx = 0;  // bit v: voice v reached a block flagged loop end
    std::array<u32, 16> switches{};
    std::array<s32, 32> params{};
    std::array<u32, 16> addresses{};
    std::array<s32, 8> attrs{};
  };

  std::vector<s16>* output = nullptr;  // the mix appends left, right, ... here when set
  std::array<Stream, kCoreCount> streams{};
  const std::vector<u8>* iopRam = nullptr;  // the streams read from it
  std::vector<u8> soundRam;                 // kSoundRamSize bytes
  u32 irqFlags = 0;                         // bit c: core c's IRQ address was reached
  std::array<Core, kCoreCount> cores{};

  // Both cores cleared, sound RAM zeroed, no output.
  Spu2();

  // Both cores to their power-on values; streams, IRQ flags and sound RAM stay.
  void reset();

  void setParam(u32 entry, u32 value);
  u32 getParam(u32 entry) const;
  // Key on, key off and ENDX act on the value's voice bits; the others store it.
  void setSwitch(u32 entry, u32 value);
  u32 getSwitch(u32 entry) const;
  void setAddr(u32 entry, u32 value);
  u32 getAddr(u32 entry) const;
  void setCoreAttr(u32 entry, s32 value);
  s32 getCoreAttr(u32 entry) const;

  // Loads a core's reverb from a mode word (low 8 bits the mode, bit 0x100
  // clears the work area) and the output depths.
  void setReverbMode(int core, u32 mode, s16 depthLeft, s16 depthRight);

  // Appends n stereo samples to `output` when it is set; runs the voices,
  // reverbs and streams in any case.
  void mix(u64 n);

  // The next output sample of an on voice (before its volume).
  s32 voiceSample(int core, int voice);
  // Decodes the block at the voice's next address into its samples.
  void decodeBlock(int core, int voice);
  // One output sample's step of the voice's ADSR envelope. Most samples only
  // count down the wait, which stays inline.
  static void stepEnvelope(Voice& voice) {
    if (voice.phase != kPhaseOff && voice.stepWait != 0) [[likely]] {
      --voice.stepWait;
      return;
    }
    moveEnvelope(voice);
  }
  // A sum held to the 16-bit sample range; sums never wrap.
  static s32 clampSample(s64 v) { return static_cast<s32>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
  // The factor of a voice or master volume word: full (0x7FFF) for bit 15, else
  // the low 15 bits as a signed number, doubled (0x3FFF gives 0x7FFE, 0x4000
  // gives -32,768). Sweeps are not modelled.
  static s64 volumeFactor(u32 word) {
    const u16 v = static_cast<u16>(word);
    if ((v & kVolumeFixed) != 0) return kVolumeFull;
    return static_cast<s16>(static_cast<u16>(v << 1));
  }
  // One sample of the core's reverb for the wet sums; gives its output.
  void reverb(int core, s32 wetLeft, s32 wetRight, s32& outLeft, s32& outRight);

private:
  // No voice, reverb network or stream can make a sound or change state.
  bool silent() const;
  // The four sums a core's voices feed.
  struct VoiceSums {
    s32 dryLeft = 0, dryRight = 0, wetLeft = 0, wetRight = 0;
  };

  // The envelope step proper, when no wait is counting down.
  static void moveEnvelope(Voice& voice);
  // One sample of every on voice of the core, by its volumes into the sums its
  // bits in the voice masks choose; off voices get level 0.
  void mixVoices(int core, VoiceSums& sums);
  // voiceSample's steps, inlined into the voice loop.
  inline s32 sampleVoice(int core, int voiceIndex, Voice& voice);
  void keyOn(Core& core, u32 voices);
  void keyOff(Core& core, u32 voices);
  // Moves a voice to its next block when its counter ran past the current one.
  void advanceBlock(int core, int voice);
  // One sample of the core's dry left and right output.
  void mixCore(int core, s32& left, s32& right);
  // The core's stream sample into the dry sums; the stream moves on one sample.
  void mixStream(int core, s32& left, s32& right);
  void fullReverbStep(Reverb& reverb);

  // Blocks decoded before, by their bytes and the history they started from:
  // decoding is a pure function of the two, and looping samples and notes
  // played again go through the same blocks over and over. Two ways per set.
  struct DecodedBlock {
    u64 bytesLow = 0, bytesHigh = 0;  // the block's 16 bytes
    u32 history = 0;                  // history1 in the low half, history2 in the high
    bool valid = false;
    std::array<s16, kBlockSamples> samples{};
  };
  static constexpr u32 kDecodedSetBits = 9;
  static constexpr u32 kDecodedWays = 2;
  std::vector<DecodedBlock> decodedBlocks_ = std::vector<DecodedBlock>(kDecodedWays << kDecodedSetBits);

  // Where a stream's ring stood after its last sample, so that the next one
  // needs no division: valid while the stream's position and size are the
  // ones it was taken at.
  struct StreamCursor {
    u64 position = ~u64{0};
    u32 size = 0;
    u64 offset = 0;  // position × 4 mod size
  };
  std::array<StreamCursor, kCoreCount> streamCursors_{};
};
