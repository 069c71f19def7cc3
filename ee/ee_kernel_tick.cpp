// The tick and interrupt delivery. The game's INTC and DMAC handlers run as
// ordinary EE code under the run loop: the kernel saves the interrupted
// context, points the CPU at each pending handler in turn, and each handler
// returns through the stub at kHandlerReturnStub, whose system call runs the
// next one or restores the interrupted context.
#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "ee/ee_kernel_calls.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"
#include "iop/sif.h"

using r5900::sext32;

namespace {

constexpr int kDmacCountedCause = 1;  // DMAC deliveries are counted under INTC cause 1

}  // namespace

void EeKernel::tick() {
  if (sif != nullptr) sif->update();
  EeTimers& t = memory->timers;
  const bool deliveryOn =
      (cpu->s.cop0[CpuState::kCop0Status] & kStatusInterruptBits) == kStatusInterruptsOn;
  const bool dmacPending = (t.dmacStat & t.dmacMask) != 0;
  const bool intcPending = (t.iStat & t.iMask) != 0;

  // Nothing runs: skip the clock to the next event. A cause that is already
  // pending and can be taken must be delivered now instead: skipping would
  // hold it back a whole frame, or stop the run although it waits.
  if (current == 0 && !inHandler && !dmacPending && !(deliveryOn && intcPending)) {
    const u64 next = t.nextEvent();
    if (next == EeTimers::kNoEvent) {
      cpu->halt(StopReason::kIdle, threadReport() + "every thread is waiting and no interrupt source is enabled\n");
      return;
    }
    if (next > t.cycles) t.cycles = next;
  }

  t.updateVblank();

  if (inHandler || !deliveryOn) return;
  if ((t.iStat & t.iMask) == 0 && (t.dmacStat & t.dmacMask) == 0) return;

  // DMAC channels first, then INTC causes; each in bit order. A cause with no
  // handler is acknowledged and counted all the same.
  for (u32 c = 0; c < kDmacChannels; ++c) {
    const u32 bit = 1u << c;
    if ((t.dmacStat & t.dmacMask & bit) == 0) continue;
    t.dmacStat &= ~bit;
    ++interrupts[kDmacCountedCause];
    for (const EeHandler& h : dmacHandlers)
      if (h.cause == c) pendingHandlers.push_back(h);
  }
  for (u32 c = 0; c < kIntcCauses; ++c) {
    const u32 bit = 1u << c;
    if ((t.iStat & t.iMask & bit) == 0) continue;
    t.iStat &= ~bit;
    ++interrupts[c];
    if (c == intc::kVblankStart && vsyncFlag != 0) {
      // The vsync flag armed by the game: 1, and the GS CSR as the EE reads it.
      t.updateVblank();
      memory->write<u32>(vsyncFlag, 1);
      if (vsyncData != 0) memory->write<u64>(vsyncData & ~7u, t.gsCsr | EeTimers::kGsCsrFixedBits);
      vsyncFlag = 0;
      vsyncData = 0;
    }
    for (const EeHandler& h : intcHandlers)
      if (h.cause == c) pendingHandlers.push_back(h);
  }

  if (pendingHandlers.empty()) return;
  inHandler = true;
  savedContext = cpu->s;
  runNextHandler();
}

void EeKernel::runNextHandler() {
  if (pendingHandlers.empty()) return;
  const EeHandler h = pendingHandlers.front();
  pendingHandlers.pop_front();
  CpuState& s = cpu->s;
  s = savedContext;
  s.callStack.clear();
  s.gpr[eekernel::kA0].ud[0] = sext32(h.cause);
  s.gpr[eekernel::kA1].ud[0] = sext32(h.arg);
  s.gpr[eekernel::kA2].ud[0] = 0;
  s.gpr[eekernel::kSp].ud[0] = sext32(kHandlerStack);
  s.gpr[eekernel::kRa].ud[0] = sext32(kHandlerReturnStub);
  s.cop0[CpuState::kCop0Status] |= r5900::status::kExl;
  s.pc = h.handler;
  s.npc = h.handler + 4;
}
