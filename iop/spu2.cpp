/*
 * Resets both cores and reads and writes the sound processor's registers by entry code. Each
 * accessor picks a core with coreOf and an index with indexOf. Indices that name a voice field go
 * to that voice; any other index falls through to the core's params, switches, addresses or attrs
 * array, masked to that array's size. Key on and key off change voice state instead of storing the
 * value.
 */
#include "iop/spu2.h"

void Spu2::reset() {
  for (Core& core : cores) {
    core = Core{};
    // Voice-mask switches start with all 24 voice bits set, and both input volumes start at
    // kEnvelopeMax.
    for (u32 i = Core::kFirstVoiceMask; i <= Core::kLastVoiceMask; ++i) core.switches[i] = kVoiceBits;
    core.params[Core::kInputVolumeLeft] = kEnvelopeMax;
    core.params[Core::kInputVolumeRight] = kEnvelopeMax;
  }
}

void Spu2::setParam(u32 entry, u32 value) {
  Voice& v = voiceOf(entry);
  // Voice fields keep their register width, and the two read-only volume indices drop writes. Any
  // other index lands in params masked to 0-31, so index 40 writes params[8].
  switch (const u32 index = indexOf(entry)) {
    case kParamVolumeLeft: v.volumeLeft = static_cast<s16>(value); break;
    case kParamVolumeRight: v.volumeRight = static_cast<s16>(value); break;
    case kParamPitch: v.pitch = static_cast<u16>(value); break;
    case kParamAdsr1: v.adsr1 = static_cast<u16>(value); break;
    case kParamAdsr2: v.adsr2 = static_cast<u16>(value); break;
    case kParamEnvelope: v.level = static_cast<s32>(value & kEnvelopeMax); break;
    case kParamVolumeLeftRead:
    case kParamVolumeRightRead: break;  // the current volumes: read only
    default: cores[coreOf(entry)].params[index & 0x1F] = static_cast<s32>(value); break;
  }
}

u32 Spu2::getParam(u32 entry) const {
  const Voice& v = voiceOf(entry);
  switch (const u32 index = indexOf(entry)) {
    case kParamVolumeLeft:
    case kParamVolumeLeftRead: return static_cast<u16>(v.volumeLeft);
    case kParamVolumeRight:
    case kParamVolumeRightRead: return static_cast<u16>(v.volumeRight);
    case kParamPitch: return v.pitch;
    case kParamAdsr1: return v.adsr1;
    case kParamAdsr2: return v.adsr2;
    case kParamEnvelope: return static_cast<u32>(v.level);
    default: return static_cast<u32>(cores[coreOf(entry)].params[index & 0x1F]);
  }
}

void Spu2::setSwitch(u32 entry, u32 value) {
  Core& core = cores[coreOf(entry)];
  const u32 bits = value & kVoiceBits;
  switch (const u32 index = indexOf(entry)) {
    case kSwitchKeyOn:
      // Value 0x5 keys on voices 0 and 2. Each restarts at its start address in attack from level
      // 0, with cleared decode history and its ENDX bit cleared.
      for (int i = 0; i < kVoices; ++i) {
        if ((bits >> i & 1) == 0) continue;
        Voice& v = core.voices[i];
        v.nextAddress = v.startAddress;
        v.on = true;
        v.phase = 1;  // attack, from level 0
        v.level = 0;
        v.stepWait = 0;
        v.counter = 0;
        v.history1 = v.history2 = v.previous = 0;
        v.loopSet = false;
        v.decoded = false;
        core.endx &= ~(1u << i);
      }
      break;
    case kSwitchKeyOff:
      // Only voices that are on move to release; a voice that is off stays off.
      for (int i = 0; i < kVoices; ++i) {
        Voice& v = core.voices[i];
        if ((bits >> i & 1) == 0 || !v.on) continue;
        v.phase = 4;  // release
        v.stepWait = 0;
      }
      break;
    case kSwitchEndx: core.endx = bits; break;
    default: core.switches[index & 0xF] = bits; break;
  }
}

u32 Spu2::getSwitch(u32 entry) const {
  const Core& core = cores[coreOf(entry)];
  switch (const u32 index = indexOf(entry)) {
    case kSwitchEndx: return core.endx;
    case kSwitchKeyOn:
    // Key on and key off read as 0 because writes to them store nothing.
    case kSwitchKeyOff: return 0;
    default: return core.switches[index & 0xF];
  }
}

void Spu2::setAddr(u32 entry, u32 value) {
  // Addresses wrap to sound RAM, so 0x200010 is stored as 0x10.
  value &= kSoundRamMask;
  const u32 index = indexOf(entry);
  // Voice address registers are used only when the entry's voice-address bit is set; any other
  // index goes to the core's addresses, masked to 0-15.
  if ((entry & kEntryVoiceAddress) != 0) {
    Voice& v = voiceOf(entry);
    switch (index) {
      case kAddrVoiceStart: v.startAddress = value; return;
      case kAddrVoiceLoop:
        v.loopAddress = value;
        // loopSet stops decodeBlock from replacing this address with a block flagged loop start.
        v.loopSet = true;
        return;
      case kAddrVoiceNext: v.nextAddress = value; return;
      default: break;
    }
  }
  cores[coreOf(entry)].addresses[index & 0xF] = value;
}

u32 Spu2::getAddr(u32 entry) const {
  const u32 index = indexOf(entry);
  if ((entry & kEntryVoiceAddress) != 0) {
    const Voice& v = voiceOf(entry);
    switch (index) {
      case kAddrVoiceStart: return v.startAddress;
      case kAddrVoiceLoop: return v.loopAddress;
      case kAddrVoiceNext: return v.nextAddress;
      default: break;
    }
  }
  return cores[coreOf(entry)].addresses[index & 0xF];
}

void Spu2::setCoreAttr(u32 entry, u32 value) { cores[coreOf(entry)].attrs[(entry >> 1) & 7] = static_cast<s32>(value); }

u32 Spu2::getCoreAttr(u32 entry) const { return static_cast<u32>(cores[coreOf(entry)].attrs[(entry >> 1) & 7]); }

void Spu2::mix(u64 samples) {
  for (Stream& stream : streams) {
    // Only active streams advance; the output gets two zeros per sample, so 100 samples append 200
    // values.
    if (stream.active) stream.position += samples;
  }
  if (output != nullptr) output->resize(output->size() + 2 * samples, 0);
}
