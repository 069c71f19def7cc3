#pragma once
// IOP address decoding, inline for the interpreter. Two windows and nothing
// else: RAM, wherever bits 23 to 28 of the address are clear (bits 21, 22
// and the segment bits 29 to 31 are ignored, so the 2 MiB mirror through the
// low 8 MiB of every segment), and the 1 KiB scratchpad at physical
// 0x1F800000. An access must end inside its window; there are no hardware
// registers, and words and halfwords need no alignment.
#include <cstring>

#include "iop/iop_kernel.h"
#include "iop/sif.h"

namespace iopmem {

// Where an access of `size` bytes at `address` lands; null when it faults.
inline u8* decode(IopKernel& k, u32 address, u64 size) {
  if ((address & IopKernel::kRamSegmentMask) == 0) {
    const u32 offset = address & Sif::kIopAddressMask;
    return offset + size <= Sif::kIopRamSize ? k.ram.data() + offset : nullptr;
  }
  const u32 offset = (address & IopKernel::kPhysicalMask) - IopKernel::kScratchpadBase;  // wraps below the window
  return u64{offset} + size <= IopKernel::kScratchpadSize ? k.scratchpad.data() + offset : nullptr;
}

// The fault of an access of `bits` at `address`, named by the current pc.
[[gnu::cold]] void readFault(IopKernel& k, unsigned bits, u32 address);
[[gnu::cold]] void writeFault(IopKernel& k, unsigned bits, u32 address);

}  // namespace iopmem

template <typename T>
inline T IopKernel::load(u32 address) {
  if (const u8* at = iopmem::decode(*this, address, sizeof(T))) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
  }
  iopmem::readFault(*this, 8 * sizeof(T), address);
  return 0;
}

template <typename T>
inline void IopKernel::store(u32 address, T value) {
  if (u8* at = iopmem::decode(*this, address, sizeof(T))) {
    std::memcpy(at, &value, sizeof(T));
    return;
  }
  iopmem::writeFault(*this, 8 * sizeof(T), address);
}
