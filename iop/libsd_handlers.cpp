#include "iop/libsd_handlers.h"

#include <cstring>

#include "iop/iop_kernel.h"
#include "iop/spu2.h"

namespace {

constexpr const char* kLibrary = "libsd";
constexpr int kSetEffectAttributes = 23;

// The effect attributes: a 12-byte block whose word at +4 is the mode and
// whose word at +8 holds the depths, left in the low half, right in the high.
constexpr u32 kEffectBlockSize = 12;
constexpr u32 kEffectMode = 4;
constexpr u32 kEffectDepths = 8;

u32 wordAt(const u8* bytes, u32 offset) {
  u32 value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// a0 & 1 the core, a1 the block. A block outside IOP memory reads as zeros:
// the reverb goes off with both depths 0.
void setEffectAttributes(IopKernel& iop) {
  IopRegs& r = iop.regs;
  u32 mode = 0, depths = 0;
  if (const u8* block = iop.hostBlock(r.gpr[IopRegs::kA1], kEffectBlockSize)) {
    mode = wordAt(block, kEffectMode);
    depths = wordAt(block, kEffectDepths);
  }
  iop.spu2.setReverbMode(static_cast<int>(r.gpr[IopRegs::kA0] & 1), mode, static_cast<s16>(depths),
                         static_cast<s16>(depths >> 16));
  r.gpr[IopRegs::kV0] = 0;
}

}  // namespace

void addLibsdHandlers(IopKernel& iop) {
  iop.addHle(kLibrary, kSetEffectAttributes, [&iop] { setEffectAttributes(iop); });
}
