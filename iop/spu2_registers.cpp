// The sound processor's registers as the sound library addresses them: voice
// and core parameters, switches (key on, key off, ENDX, the voice masks),
// addresses and core attributes.
#include "iop/spu2.h"

namespace {

// After reset every voice goes both dry and into the reverb, and core 0 is
// heard in core 1 at full volume.
constexpr u32 kMaskedSwitches[] = {Spu2::kSwitchDryLeft, Spu2::kSwitchWetLeft, Spu2::kSwitchDryRight,
                                   Spu2::kSwitchWetRight};
constexpr s32 kInputVolumeReset = 0x7FFF;

}  // namespace

// Sound RAM starts zeroed at kSoundRamSize bytes; the register and voice code mask every address
// with kSoundRamMask before using it.
Spu2::Spu2() : soundRam(kSoundRamSize, 0) {}

void Spu2::reset() {
  for (Core& core : cores) {
    // Resetting the whole core first clears the voices, switches and params, so the masks and
    // input volumes set next are the only non-default values.
    core = Core{};
    // kVoiceBits sets a bit for every voice, so all voices feed the dry and wet sums on both
    // sides.
    for (u32 s : kMaskedSwitches) core.switches[s] = kVoiceBits;
    core.params[kParamInputLeft] = kInputVolumeReset;
    core.params[kParamInputRight] = kInputVolumeReset;
  }
}

// The entry is split into core, voice and index. Voice parameters go to voice fields; other
// indexes are stored as core params, keeping the index's low five bits.
void Spu2::setParam(u32 entry, u32 value) {
  const Spu2Entry e{entry};
  Core& core = cores[e.core()];
  // Taken for every entry but only used by the voice cases.
  Voice& voice = core.voices[e.voice()];
  switch (e.index()) {
    case kParamVolumeLeft: voice.volumeLeft = static_cast<s16>(value); break;
    case kParamVolumeRight: voice.volumeRight = static_cast<s16>(value); break;
    case kParamPitch: voice.pitch = static_cast<u16>(value); break;
    case kParamAdsr1: voice.adsr1 = static_cast<u16>(value); break;
    case kParamAdsr2: voice.adsr2 = static_cast<u16>(value); break;
    // Only the bits of kLevelMax are kept.
    case kParamLevel: voice.level = static_cast<s32>(value & kLevelMax); break;
    case kParamVolumeLeftNow:
    // Writes to the current volumes are dropped; getParam answers them with the set volumes.
    case kParamVolumeRightNow: break;
    default: core.params[e.index() & 0x1F] = static_cast<s32>(value); break;
  }
}

u32 Spu2::getParam(u32 entry) const {
  const Spu2Entry e{entry};
  const Core& core = cores[e.core()];
  const Voice& voice = core.voices[e.voice()];
  switch (e.index()) {
    case kParamVolumeLeft:
    // Through u16, so a volume of -1 reads back as 0xFFFF, not sign-extended.
    case kParamVolumeLeftNow: return static_cast<u16>(voice.volumeLeft);
    case kParamVolumeRight:
    case kParamVolumeRightNow: return static_cast<u16>(voice.volumeRight);
    case kParamPitch: return voice.pitch;
    case kParamAdsr1: return voice.adsr1;
    case kParamAdsr2: return voice.adsr2;
    case kParamLevel: return static_cast<u32>(voice.level);
    default: return static_cast<u32>(core.params[e.index() & 0x1F]);
  }
}

void Spu2::setSwitch(u32 entry, u32 value) {
  const Spu2Entry e{entry};
  Core& core = cores[e.core()];
  // Bits above the voices are dropped before any case, so key on, key off and ENDX never see them.
  value &= kVoiceBits;
  switch (e.index()) {
    // Key on and key off are actions, not stored: getSwitch reads them as 0.
    case kSwitchKeyOn: keyOn(core, value); break;
    case kSwitchKeyOff: keyOff(core, value); break;
    case kSwitchEndx: core.endx = value; break;
    // Other switches keep the index's low four bits.
    default: core.switches[e.index() & 0xF] = value; break;
  }
}

u32 Spu2::getSwitch(u32 entry) const {
  const Spu2Entry e{entry};
  const Core& core = cores[e.core()];
  switch (e.index()) {
    case kSwitchKeyOn:
    case kSwitchKeyOff: return 0;
    case kSwitchEndx: return core.endx;
    default: return core.switches[e.index() & 0xF];
  }
}

void Spu2::setAddr(u32 entry, u32 value) {
  const Spu2Entry e{entry};
  Core& core = cores[e.core()];
  Voice& voice = core.voices[e.voice()];
  // Addresses are kept inside sound RAM before they are stored.
  value &= kSoundRamMask;
  switch (e.index()) {
    case kAddrVoiceStart: voice.startAddress = value; break;
    case kAddrVoiceLoop:
      voice.loopAddress = value;
      // keyOn clears this, so only a loop address written after key on counts as set.
      voice.loopSet = true;
      break;
    // Takes effect at the next block boundary: the current block stays decoded.
    case kAddrVoiceNext: voice.nextAddress = value; break;
    default: core.addresses[e.index() & 0xF] = value; break;
  }
}

u32 Spu2::getAddr(u32 entry) const {
  const Spu2Entry e{entry};
  const Core& core = cores[e.core()];
  const Voice& voice = core.voices[e.voice()];
  switch (e.index()) {
    case kAddrVoiceStart: return voice.startAddress;
    case kAddrVoiceLoop: return voice.loopAddress;
    case kAddrVoiceNext: return voice.nextAddress;
    default: return core.addresses[e.index() & 0xF];
  }
}

void Spu2::setCoreAttr(u32 entry, s32 value) {
  const Spu2Entry e{entry};
  cores[e.core()].attrs[e.attribute()] = value;
}

s32 Spu2::getCoreAttr(u32 entry) const {
  const Spu2Entry e{entry};
  return cores[e.core()].attrs[e.attribute()];
}

// Each set bit restarts one voice; voices = 0b101 restarts voices 0 and 2 and clears their ENDX
// bits.
void Spu2::keyOn(Core& core, u32 voices) {
  for (int v = 0; v < kVoiceCount; ++v) {
    if ((voices >> v & 1) == 0) continue;
    Voice& voice = core.voices[v];
    // Decoding restarts from the start address, not from wherever the voice last was.
    voice.nextAddress = voice.startAddress;
    voice.on = true;
    voice.phase = kPhaseAttack;
    // The attack begins from silence, and the cleared counter and histories keep the old sound out
    // of the first interpolated samples.
    voice.level = 0;
    voice.stepWait = 0;
    voice.counter = 0;
    voice.history1 = 0;
    voice.history2 = 0;
    voice.previous = 0;
    voice.loopSet = false;
    // Makes the next sampleVoice decode the start block before it reads a sample.
    voice.decoded = false;
    core.endx &= ~(1u << v);
  }
}

void Spu2::keyOff(Core& core, u32 voices) {
  for (int v = 0; v < kVoiceCount; ++v) {
    Voice& voice = core.voices[v];
    // A voice that is not on is left alone, so a key off never puts an ended voice into release.
    if ((voices >> v & 1) == 0 || !voice.on) continue;
    voice.phase = kPhaseRelease;
    voice.stepWait = 0;
  }
}
