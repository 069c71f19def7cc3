#include "iop/interrupt_handlers.h"

#include "ee/cpu.h"
#include "ee/memory.h"
#include "iop/hle_call.h"
#include "iop/hle_table.h"
#include "iop/sif.h"

namespace {

using hle::arg;
using hle::result;

// Interrupts are never really masked: the saved state is always 0.
void suspendInterrupts(IopKernel& k) {
  if (arg(k, 0) != 0) k.write32(arg(k, 0), 0);
  result(k, 0);
}

void resumeInterrupts(IopKernel& k) { result(k, 0); }

void inInterruptContext(IopKernel& k) { result(k, k.inInterrupt ? 1 : 0); }

constexpr hle::Row kIntrman[] = {{17, suspendInterrupts}, {18, resumeInterrupts}, {23, inInterruptContext}};

// Waits for the start and for the end of vblank both end at its next start.
void waitVblank(IopKernel& k) {
  if (!hle::mayBlock(k)) return;
  result(k, 0);
  k.block(IopThreadState::kVblank);
}

constexpr hle::Row kVblank[] = {{4, waitVblank}, {5, waitVblank}};

// Prescales below 2 count every IOP cycle.
u32 prescale(u32 value) { return value < 2 ? 1 : value; }

// The timer of a 1-based id, or null. Every timer call returns 0, valid id or not.
IopTimer* timer(IopKernel& k) {
  result(k, 0);
  const int t = hle::index(arg(k, 0), k.timers.size());
  return t < 0 ? nullptr : &k.timers[static_cast<size_t>(t)];
}

void allocateTimer(IopKernel& k) {
  IopTimer& t = k.timers.emplace_back();
  t.prescale = prescale(arg(k, 2));
  result(k, static_cast<s32>(k.timers.size()));
}

void stopTimer(IopKernel& k) {
  if (IopTimer* t = timer(k)) t->active = false;
}

void setTimerHandler(IopKernel& k) {
  if (IopTimer* t = timer(k)) {
    t->compare = arg(k, 1);
    t->handler = arg(k, 2);
    t->argument = arg(k, 3);
    t->gp = k.regs.gpr[IopRegs::kGp];
  }
}

void setUpTimer(IopKernel& k) {
  if (IopTimer* t = timer(k)) t->prescale = prescale(arg(k, 3));
}

// A count lasts prescale IOP cycles of kIopClockDivider EE cycles each.
void startTimer(IopKernel& k) {
  IopTimer* t = timer(k);
  if (t == nullptr || t->handler == 0 || t->compare == 0) return;
  t->active = true;
  t->nextFire = k.sif.cpu.mem.timers.cycles + u64{t->compare} * t->prescale * IopKernel::kIopClockDivider;
}

// Freeing keeps the record: ids are positions and stay valid.
constexpr hle::Row kTimrman[] = {{4, allocateTimer}, {6, stopTimer},   {20, setTimerHandler},
                                 {22, setUpTimer},   {23, startTimer}, {24, stopTimer}};

}  // namespace

void addInterruptHandlers(IopKernel& iop) { hle::addRows(iop, "intrman", kIntrman); }
void addVblankHandlers(IopKernel& iop) { hle::addRows(iop, "vblank", kVblank); }
void addTimerHandlers(IopKernel& iop) { hle::addRows(iop, "timrman", kTimrman); }
