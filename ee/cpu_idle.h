#pragma once
// The idle check, inline: the interpreter's taken backward branches make it
// on every pass of a loop, and most checks end at the first tests.
#include "ee/cpu.h"
#include "ee/memory.h"

// A loop whose registers come round unchanged and which stores nothing only
// waits for time to pass. The registers are compared only when the rest
// already matches; the snapshot is taken on every check of a short loop. A
// longer loop never goes idle and its check only ends the streak (the next
// check at its branch is as long again, so a snapshot taken here would never
// be compared).
inline void Cpu::checkIdleLoop(u32 branchPc, int loopBytes) {
  if (loopBytes > kIdleMaxLoopBytes) {
    idleBranch = kNoIdleBranch;
    idleRepeats = 0;
    return;
  }
  if (branchPc == idleBranch && mem.stores == idleStores) {
    idleRepeatedPass();
    return;
  }
  idle_snapshot::keep(s, idleSnapshot);
  idleBranch = branchPc;
  idleStores = mem.stores;
  idleRepeats = 0;
}
