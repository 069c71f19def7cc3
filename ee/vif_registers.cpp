// A VIF unit's register window: 0x10003800 for VIF0, 0x10003C00 for VIF1.
// Most registers only show what the commands set; FBRST empties the FIFO,
// ERR and MARK are stored.
#include "ee/vif.h"

namespace {

constexpr u32 kPhysicalMask = 0x1FFFFFFF;

// Offsets in the window.
enum Offset : u32 {
  kStat = 0x00,
  kFbrst = 0x10,
  kErr = 0x20,
  kMark = 0x30,
  kCycle = 0x40,
  kMode = 0x50,
  kMask = 0x70,
  kCode = 0x80,
  kItops = 0x90,
  kBase = 0xA0,
  kOfst = 0xB0,
  kTops = 0xC0,
  kItop = 0xD0,
  kTop = 0xE0,
};

constexpr u64 kFbrstReset = 1;  // RST: the FIFO is emptied

// Registers that read back one field as it stands.
struct Field {
  u32 offset;
  u32 Vif::*field;
};
constexpr Field kFields[] = {
    {kStat, &Vif::stat},   {kErr, &Vif::err},   {kMark, &Vif::mark}, {kMode, &Vif::mode},
    {kMask, &Vif::mask},   {kCode, &Vif::code}, {kItops, &Vif::itops}, {kBase, &Vif::base},
    {kOfst, &Vif::ofst},   {kTops, &Vif::tops}, {kItop, &Vif::itop}, {kTop, &Vif::top},
};

// The offset of `address` in the unit's window, or false outside it.
bool windowOffset(int unit, u32 address, u32& offset) {
  offset = (address & kPhysicalMask) - (Vif::kRegisterBase + static_cast<u32>(unit) * Vif::kWindowSize);
  return offset < Vif::kWindowSize;
}

}  // namespace

bool Vif::readRegister(u32 address, u64& value) const {
  u32 offset;
  if (!windowOffset(unit, address, offset)) return false;
  value = 0;  // FBRST, NUM, R0-R3, C0-C3 and unaligned offsets
  if (offset == kCycle) {
    value = wl << 8 | cl;
    return true;
  }
  for (const Field& f : kFields) {
    if (f.offset == offset) value = this->*f.field;
  }
  return true;
}

bool Vif::writeRegister(u32 address, u64 value) {
  u32 offset;
  if (!windowOffset(unit, address, offset)) return false;
  switch (offset) {
    case kFbrst:
      if ((value & kFbrstReset) != 0) {
        fifo.clear();
        stat = 0;
      }
      break;
    case kErr: err = static_cast<u32>(value); break;
    case kMark: mark = static_cast<u32>(value); break;
    default: break;  // the rest are set by commands only
  }
  return true;
}
