// SIF DMA and the SIF registers: how every IOP request leaves the EE. A
// transfer copies each descriptor's bytes from EE memory into IOP RAM at once;
// a packet that lands in the IOP's command buffer is handed to the SIF link
// right away.
#include <cstring>

#include "ee/cpu.h"
#include "ee/ee_kernel_calls.h"
#include "common/format.h"
#include "ee/memory.h"
#include "iop/sif.h"

namespace eekernel {
namespace {

// One SIF DMA descriptor in EE memory: source, IOP destination, size in
// bytes, attribute (not read).
constexpr u32 kDescriptorSize = 16;
constexpr u32 kDescSource = 0;
constexpr u32 kDescDestination = 4;
constexpr u32 kDescSize = 8;

}  // namespace

void sifSetDma(EeKernel& k, const Call& c) {
  Cpu& cpu = *k.cpu;
  Memory& m = *k.memory;
  // The count is the game's: stop at the first fault, whether the transfer's
  // own or a descriptor that is not memory.
  for (u32 i = 0; i < c.a1 && cpu.stopReason == StopReason::kRunning && m.error.empty(); ++i) {
    const u32 at = c.a0 + kDescriptorSize * i;
    const u32 source = m.read<u32>(at + kDescSource);
    const u32 destination = m.read<u32>(at + kDescDestination);
    const u32 size = m.read<u32>(at + kDescSize);
    if (!m.error.empty()) break;
    // Both ranges are tested whole (64-bit ends): EE memory, including the
    // 16 KiB scratchpad, and the 2 MiB of IOP RAM.
    const u8* from = m.hostPtr(source, size);
    u8* to = k.sif != nullptr ? k.sif->iopPtr(destination, size) : nullptr;
    if (from == nullptr || to == nullptr) {
      cpu.halt(StopReason::kUnimplemented, text::format("SIF DMA 0x{:08X} -> iop 0x{:08X} ({} bytes) out of range",
                                                        source, destination, size));
      break;
    }
    std::memmove(to, from, size);
    if ((destination & Sif::kIopAddressMask) == Sif::kCommandBuffer) k.sif->command(Sif::kCommandBuffer);
  }
  k.setResult(++k.sifDmaId);
}

void sifStopDma(EeKernel& k, const Call&) {
  k.traceCall("SifStopDma", "");
  k.setResult(0);
}

void sifSetReg(EeKernel& k, const Call& c) {
  if (k.sif != nullptr) {
    // The IOP status register is cleared bit by bit; the others are plain values.
    u32& reg = k.sif->registers[c.a0];
    reg = c.a0 == Sif::kRegIopStatus ? reg & ~c.a1 : c.a1;
  }
  k.setResult(0);
}

void sifGetReg(EeKernel& k, const Call& c) {
  u32 value = 0;
  if (k.sif != nullptr) {
    const auto it = k.sif->registers.find(c.a0);
    if (it != k.sif->registers.end()) value = it->second;
  }
  k.setResult(static_cast<s32>(value));
}

}  // namespace eekernel
