#pragma once
// What the host functions standing in for IOP library calls share: their
// arguments in a0-a3, their result in v0, and the kernel's result codes.
#include "iop/iop_kernel.h"

namespace hle {

inline constexpr s32 kIllegalContext = -100;     // a call that would block, made by an interrupt handler
inline constexpr s32 kNoSuchThread = -407;
inline constexpr s32 kNoSuchSemaphore = -408;
inline constexpr s32 kSemaphoreZero = -419;      // poll of a semaphore with nothing left
inline constexpr s32 kSemaphoreOverflow = -420;  // signal of a semaphore at its maximum
inline constexpr s32 kWaitDeleted = -425;        // the semaphore went while the thread waited

// Argument n (0-3) of the call.
inline u32 arg(const IopKernel& k, int n) { return k.regs.gpr[static_cast<size_t>(IopRegs::kA0 + n)]; }
inline void result(IopKernel& k, s32 value) { k.regs.gpr[IopRegs::kV0] = static_cast<u32>(value); }

// An export with nothing to do.
inline void none(IopKernel& k) { result(k, 0); }

// A call that would block the current thread. An interrupt handler runs on
// the interrupted thread's behalf and must not park it: the call fails there.
inline bool mayBlock(IopKernel& k) {
  if (!k.inInterrupt) return true;
  result(k, kIllegalContext);
  return false;
}

// The index of a 1-based id below `count`, or -1.
inline int index(u32 id, size_t count) { return id >= 1 && id <= count ? static_cast<int>(id - 1) : -1; }

}  // namespace hle
