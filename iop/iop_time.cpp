// IOP time and what it drives. The IOP follows the EE clock in steps of at
// least kMinStep EE cycles: the SPU2 mixes one sample per kCyclesPerSample,
// its IRQ and the half-buffers of its looping transfers queue callbacks,
// hardware timers fire, delayed threads wake, and the threads run about one
// instruction per IOP cycle (an eighth of the EE's).
#include <algorithm>
#include <utility>

#include "common/format.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "iop/iop_kernel.h"
#include "iop/r3000.h"
#include "iop/sif.h"
#include "iop/spu2.h"

void IopKernel::update() {
  const u64 now = sif.cpu.mem.timers.cycles;
  if (now < lastUpdate + kMinStep) return;
  const u64 delta = now - lastUpdate;
  lastUpdate = now;
  if (!error.empty()) return;  // a stopped IOP neither mixes nor runs

  sampleRemainder += delta;
  spu2.mix(sampleRemainder / kCyclesPerSample);
  sampleRemainder %= kCyclesPerSample;
  queueSpuIrq();
  queueTransferHalves();
  runTimers(now);
  runInterrupts();
  wakeDelayed(now);
  serveRpc();
  runReadyThreads(std::min(delta / kIopClockDivider + kMinBudget, kMaxUpdateSteps));

  if (!error.empty()) {
    sif.cpu.halt(StopReason::kUnimplemented,
                 text::format("{} [IOP pc {}, ra {}]", error, symbolize(regs.pc), symbolize(regs.gpr[IopRegs::kRa])));
  }
}

// The callback form passes 0 where the handler form passes the IRQ bits;
// the bits are cleared whether or not anyone listens.
void IopKernel::queueSpuIrq() {
  if (spu2.irqFlags == 0) return;
  if (spuIrqHandler != 0) {
    interrupts.push_back({spuIrqHandler, spuIrqGp, spuIrqCallbackForm ? 0 : spu2.irqFlags, spuIrqArg});
  }
  spu2.irqFlags = 0;
}

// One callback per half of a looping transfer's buffer played, at most
// kTransferCallbacksPerUpdate per channel; halves beyond those pass unsignalled.
void IopKernel::queueTransferHalves() {
  constexpr u64 kBytesPerSample = 4;  // a stereo sample of two 16-bit halves
  for (int c = 0; c < kChannels; ++c) {
    const Spu2::Stream& s = spu2.streams[static_cast<size_t>(c)];
    if (!s.active || s.size < 8) continue;
    const u64 halves = s.position * kBytesPerSample / (s.size / 2);
    u64& signalled = halfBlocks[static_cast<size_t>(c)];
    for (u64 queued = 0; signalled < halves && queued < kTransferCallbacksPerUpdate; ++queued, ++signalled) {
      queueTransferCallback(c);
    }
    signalled = std::max(signalled, halves);
  }
}

void IopKernel::queueTransferCallback(int channel) {
  const size_t c = static_cast<size_t>(channel);
  if (transferHandler[c] != 0) interrupts.push_back({transferHandler[c], transferGp[c], u32(channel), transferArg[c]});
}

// A handler's v0 is the timer's next compare value; 0 stops the timer. A
// timer far behind runs kTimerRunsPerUpdate times and then counts on from now.
void IopKernel::runTimers(u64 now) {
  for (size_t id = 0; id < timers.size(); ++id) {
    for (int runs = 0; timers[id].active && timers[id].nextFire <= now && error.empty(); ++runs) {
      if (runs == kTimerRunsPerUpdate) {
        timers[id].nextFire = now;
        break;
      }
      const IopTimer& t = timers[id];
      const u32 result = runInterruptHandler({t.handler, t.gp, t.argument, 0});
      IopTimer& after = timers[id];  // the handler may have added timers
      if (result == 0) {
        after.active = false;
        continue;
      }
      after.compare = result;
      after.nextFire += u64{result} * after.prescale * kIopClockDivider;
    }
  }
}

void IopKernel::runInterrupts() {
  while (!interrupts.empty() && error.empty()) {
    const IopInterrupt next = interrupts.front();
    interrupts.pop_front();
    runInterruptHandler(next);
  }
}

void IopKernel::wakeDelayed(u64 now) {
  for (size_t i = 0; i < threads.size(); ++i) {
    const IopThread& t = threads[i];
    if (t.used && t.state == IopThreadState::kDelay && t.wakeTime <= now) makeReady(static_cast<int>(i), 0);
  }
}

void IopKernel::runReadyThreads(u64 budget) {
  u64 steps = 0;
  while (error.empty()) {
    reschedule();
    if (current < 0) break;
    steps += runIop(*this, budget - steps);
    if (steps >= budget) break;
  }
}

u32 IopKernel::runInterruptHandler(const IopInterrupt& handler) {
  // The interrupted thread's registers go to its context, where wakes made
  // by the handler find them.
  const IopRegs interrupted = regs;
  if (current >= 0) threads[static_cast<size_t>(current)].context = regs;
  regs = IopRegs{};
  regs.pc = handler.handler;
  regs.npc = handler.handler + 4;
  regs.gpr[IopRegs::kA0] = handler.a0;
  regs.gpr[IopRegs::kA1] = handler.a1;
  regs.gpr[IopRegs::kGp] = handler.gp;
  regs.gpr[IopRegs::kSp] = interruptStack;
  regs.gpr[IopRegs::kRa] = callbackReturnTrampoline;
  inInterrupt = true;
  handlerReturned = false;
  for (u64 steps = 0; !handlerReturned && error.empty() && steps < kHandlerStepLimit;) {
    steps += runIop(*this, kHandlerStepLimit - steps);
  }
  if (!handlerReturned && error.empty()) {
    fault(text::format("IOP interrupt handler 0x{:08X} did not return", handler.handler));
  }
  const u32 result = regs.gpr[IopRegs::kV0];
  regs = current >= 0 ? threads[static_cast<size_t>(current)].context : interrupted;
  inInterrupt = false;
  reschedule();
  return result;
}
