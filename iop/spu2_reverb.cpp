// The reverb network of each core: reflections, four combs and two all-pass
// filters over a ring of 16-bit samples in sound RAM, run at 24 kHz (every
// second output sample) and held or averaged in between.
#include <algorithm>
#include <bit>
#include <cstring>

#include "iop/spu2.h"

// Words: 0-1 all-pass offsets, 2 reflection volume, 3-6 comb volumes, 7 wall
// volume, 8-9 all-pass volumes, 10-11 same-side reflection targets, 12-15 and
// 20-23 comb taps, 16-17 same-side sources, 18-19 cross targets, 24-25 cross
// sources, 26-29 all-pass taps, 30-31 input volumes.
const std::array<ReverbPreset, 10> kReverbPresets = {{
    {0, {}},
    {0x26C0, {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80, 0x5800, 0x5300, 0x04D6,
              0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF, 0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000,
              0x0000, 0x0000, 0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000}},
    {0x1F40, {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4,
              0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135,
              0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000}},
    {0x4840, {0x00B1, 0x007F, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0, 0x5280, 0x4EC0, 0x0904,
              0x076B, 0x0824, 0x065F, 0x07A2, 0x0616, 0x076C, 0x05ED, 0x05EC, 0x042E, 0x050F, 0x0305,
              0x0462, 0x02B7, 0x042F, 0x0265, 0x0264, 0x01B2, 0x0100, 0x0080, 0x8000, 0x8000}},
    {0x6FE0, {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xA680, 0x5680, 0x52C0, 0x0DFB,
              0x0B58, 0x0D09, 0x0A3C, 0x0BD9, 0x0973, 0x0B59, 0x08DA, 0x08D9, 0x05E9, 0x07EC, 0x04B0,
              0x06EF, 0x03D2, 0x05EA, 0x031D, 0x031C, 0x0238, 0x0154, 0x00AA, 0x8000, 0x8000}},
    {0xADE0, {0x01A5, 0x0139, 0x6000, 0x5000, 0x4C00, 0xB800, 0xBC00, 0xC000, 0x6000, 0x5C00, 0x15BA,
              0x11BB, 0x14C2, 0x10BD, 0x11BC, 0x0DC1, 0x11C0, 0x0DC3, 0x0DC0, 0x09C1, 0x0BC4, 0x07C1,
              0x0A00, 0x06CD, 0x09C2, 0x05C1, 0x05C0, 0x041A, 0x0274, 0x013A, 0x8000, 0x8000}},
    {0xF6C0, {0x033D, 0x0231, 0x7E00, 0x5000, 0xB400, 0xB000, 0x4C00, 0xB000, 0x6000, 0x5400, 0x1ED6,
              0x1A31, 0x1D14, 0x183B, 0x1BC2, 0x16B2, 0x1A32, 0x15EF, 0x15EE, 0x1055, 0x1334, 0x0F2D,
              0x11F6, 0x0C5D, 0x1056, 0x0AE1, 0x0AE0, 0x07A2, 0x0464, 0x0232, 0x8000, 0x8000}},
    {0x18040, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x8100, 0x0000, 0x0000, 0x1FFF,
               0x0FFF, 0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000,
               0x0000, 0x0000, 0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0x18040, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1FFF,
               0x0FFF, 0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000,
               0x0000, 0x0000, 0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0x3C00, {0x0017, 0x0013, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0x8500, 0x5F80, 0x54C0, 0x0371,
              0x02AF, 0x02E5, 0x01DF, 0x02B0, 0x01D7, 0x0358, 0x026A, 0x01D6, 0x011E, 0x012D, 0x00B1,
              0x011F, 0x0059, 0x01A0, 0x00E3, 0x0058, 0x0040, 0x0028, 0x0014, 0x8000, 0x8000}},
}};

namespace {

// Preset word roles.
enum ReverbWord : int {
  kAllPassOffset1 = 0,
  kAllPassOffset2 = 1,
  kReflectionVolume = 2,
  kCombVolume1 = 3,
  kWallVolume = 7,
  kAllPassVolume1 = 8,
  kAllPassVolume2 = 9,
  kInputVolumeLeft = 30,
  kInputVolumeRight = 31,
};

// (target, source, left input) of the four reflections, in the order they run:
// same-side left and right, then the cross ones.
struct Reflection {
  int target, source;
  bool left;
};
constexpr Reflection kReflections[] = {{10, 16, true}, {11, 17, false}, {18, 25, true}, {19, 24, false}};
// Comb taps of the left side; the right side's are the next words.
constexpr int kCombTaps[] = {12, 14, 20, 22};
// The two all-pass filters in series: left tap (the right one is the next
// word), the offset of the tap read back, the volume.
struct AllPass {
  int tap, offset, volume;
};
constexpr AllPass kAllPasses[] = {{26, kAllPassOffset1, kAllPassVolume1}, {28, kAllPassOffset2, kAllPassVolume2}};

constexpr u32 kOffsetUnit = 8;      // preset offsets count 8 bytes
constexpr u32 kSampleMask = 0x1FFFFE;
constexpr u32 kModeMask = 0xFF;
constexpr u32 kModeClearWorkArea = 0x100;
// The end of the work area when the core's end register is 0.
constexpr u32 kDefaultWorkEnd[Spu2::kCoreCount] = {0x1FFFFF, 0x1DFFFF};

// A product with a signed 16-bit fraction of 32,768.
s64 scaled(s64 value, u16 volume) { return value * static_cast<s16>(volume) >> 15; }

// The reverb's view of its work area: byte offsets from the cursor, wrapped
// into the ring.
class WorkArea {
public:
  // Sound RAM holds 16-bit samples little-endian, as the host does: a
  // sample is one 2-byte copy.
  static_assert(std::endian::native == std::endian::little);
  WorkArea(std::vector<u8>& ram, const Spu2::Reverb& r)
      : ram_(ram.data()), start_(r.workStart), size_(s64{r.workEnd} - r.workStart + 2), base_(s64{r.cursor} - r.workStart) {}

  s32 read(s64 offset) const {
    s16 sample;
    std::memcpy(&sample, ram_ + address(offset), sizeof sample);
    return sample;
  }
  void write(s64 offset, s32 value) const {
    const u16 sample = static_cast<u16>(value);
    std::memcpy(ram_ + address(offset), &sample, sizeof sample);
  }

private:
  u32 address(s64 offset) const {
    s64 wrapped = base_ + offset;
    // Taps lie within one turn of the ring either way (conditional moves, not
    // branches: which way a tap wraps changes as the cursor runs); an area
    // cut short at the start of sound RAM can need the division.
    wrapped = wrapped >= size_ ? wrapped - size_ : wrapped;
    wrapped = wrapped < 0 ? wrapped + size_ : wrapped;
    if (wrapped >= size_ || wrapped < 0) [[unlikely]] {
      wrapped %= size_;
      if (wrapped < 0) wrapped += size_;
    }
    return static_cast<u32>(start_ + wrapped) & kSampleMask;
  }

  u8* ram_;  // kSoundRamSize bytes; addresses are masked to it
  s64 start_;
  s64 size_;
  s64 base_;
};

}  // namespace

void Spu2::setReverbMode(int coreIndex, u32 mode, s16 depthLeft, s16 depthRight) {
  coreIndex &= 1;  // the sound library's core bit
  Core& core = cores[coreIndex];
  Reverb& r = core.reverb;
  r = Reverb{};
  r.outVolumeLeft = depthLeft;
  r.outVolumeRight = depthRight;
  const u32 index = mode & kModeMask;
  if (index == 0 || index >= kReverbPresets.size()) return;

  r.preset = &kReverbPresets[index];
  const u32 end = core.addresses[kAddrReverbEnd] != 0 ? core.addresses[kAddrReverbEnd] | 1 : kDefaultWorkEnd[coreIndex];
  r.workEnd = end & ~1u;
  // An end below the preset's size starts the area at 0 rather than wrapping
  // below it, so that the area and its clearing stay inside sound RAM.
  const s64 start = s64{end} - r.preset->workSize + 1;
  r.workStart = static_cast<u32>(std::max<s64>(start, 0)) & ~1u;
  r.cursor = r.workStart;
  if ((mode & kModeClearWorkArea) != 0) std::memset(&soundRam[r.workStart], 0, r.workEnd + 2 - r.workStart);
}

void Spu2::reverb(int coreIndex, s32 wetLeft, s32 wetRight, s32& outLeft, s32& outRight) {
  Reverb& r = cores[coreIndex].reverb;
  if (r.preset == nullptr) {
    outLeft = outRight = 0;
    return;
  }
  r.inLeft += wetLeft;
  r.inRight += wetRight;
  const bool full = r.halfStep;
  r.halfStep = !r.halfStep;
  if (!full) {
    outLeft = (r.outLeft + r.prevOutLeft) / 2;
    outRight = (r.outRight + r.prevOutRight) / 2;
    return;
  }
  fullReverbStep(r);
  outLeft = r.outLeft;
  outRight = r.outRight;
}

void Spu2::fullReverbStep(Reverb& r) {
  const std::array<u16, 32>& w = r.preset->words;
  const WorkArea area(soundRam, r);
  auto at = [&](int word) { return s64{w[word]} * kOffsetUnit; };

  const s64 inL = scaled(clampSample(r.inLeft / 2), w[kInputVolumeLeft]);
  const s64 inR = scaled(clampSample(r.inRight / 2), w[kInputVolumeRight]);
  r.inLeft = r.inRight = 0;

  for (const Reflection& f : kReflections) {
    const s64 in = f.left ? inL : inR;
    const s64 p = area.read(at(f.target) - 2);
    const s64 wall = scaled(area.read(at(f.source)), w[kWallVolume]);
    area.write(at(f.target), clampSample(scaled(in + wall - p, w[kReflectionVolume]) + p));
  }

  // Combs on both sides, then each all-pass filter on both sides.
  s64 side[2];
  for (int s = 0; s < 2; ++s) {
    side[s] = 0;
    for (int k = 0; k < 4; ++k) side[s] += scaled(area.read(at(kCombTaps[k] + s)), w[kCombVolume1 + k]);
  }
  for (const AllPass& pass : kAllPasses) {
    for (int s = 0; s < 2; ++s) {
      const s64 t = area.read((s64{w[pass.tap + s]} - w[pass.offset]) * kOffsetUnit);
      const s32 y = clampSample(side[s] - scaled(t, w[pass.volume]));
      area.write(at(pass.tap + s), y);
      side[s] = scaled(y, w[pass.volume]) + t;
    }
  }

  r.prevOutLeft = r.outLeft;
  r.prevOutRight = r.outRight;
  r.outLeft = static_cast<s32>(s64{clampSample(side[0])} * r.outVolumeLeft >> 15);
  r.outRight = static_cast<s32>(s64{clampSample(side[1])} * r.outVolumeRight >> 15);

  r.cursor += 2;
  if (r.cursor > r.workEnd) r.cursor = r.workStart;
}
