#pragma once
// The EE kernel's stub code (the thread-exit loop, the returns from user
// system call handlers and interrupt handlers, the idle loop where the
// processor waits while no thread runs) in recompiled form, so that a run
// with recompiled code interprets none of it.
#include "ee/cpu.h"

// Fills Cpu::stubEntries: every address at which a stub can be entered.
void installKernelStubs(Cpu& cpu);
