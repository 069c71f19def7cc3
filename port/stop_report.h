#pragma once
// The stop report: printed once when Cpu::run has returned, whatever ended
// the run. Why and where it stopped, how fast it ran, where the host's CPU
// time went, the emulated time, the kernel's recent history, the graphics
// figures, the VU blocks collected into their file (VELMIRE_VU_COLLECT), the
// sampling profiler's sections (which stop its sampler), the faults the
// devices kept, and what the diagnostic options ask for (--profile, --peek,
// --dump-mem, --calls). It first lets the graphics
// threads finish what was queued, so that their figures are final; beyond
// that it reads the machine and changes nothing in it, except that a peek of
// a hardware register goes through the register read path with its effects.
#include <cstdio>

#include "common/types.h"

class Machine;
class Memory;

// Writes the report to `out` and the files of --dump-mem and --calls.
void printStopReport(Machine& machine, std::FILE* out);

// The host bytes of `size` bytes of EE memory from `address`, as the report
// reads them for --dump-mem: RAM in any of its views, the scratchpad or VU
// memory, only when the whole range lies inside one of them; null otherwise.
const u8* reportBytes(Memory& memory, u32 address, u32 size);

// The EE word at `address` for --peek: memory as reportBytes finds it; a word
// that runs past the scratchpad's end reads its bytes inside and zeros beyond;
// anything else is read through the register path, so a peek can read
// hardware registers.
u32 peekWord(Memory& memory, u32 address);
