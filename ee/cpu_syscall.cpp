// SYSCALL: the EE kernel's services (EeKernel::syscall). Without a kernel
// attached every system call stops the run with its number (v1, sign ignored:
// calls from interrupt handlers use the negative form) and its address.
#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "common/format.h"
#include "ee/r5900_types.h"

void Cpu::syscall(u32, u32 pc) {
  if (kernel != nullptr) {
    kernel->syscall();
    return;
  }
  const u32 v1 = s.gpr[r5900::kV1].uw[0];
  const u32 number = static_cast<s32>(v1) < 0 ? 0u - v1 : v1;
  halt(StopReason::kUnimplemented, text::format("syscall 0x{:02X} (v1=0x{:08X}) at pc=0x{:08X}", number, v1, pc));
}
