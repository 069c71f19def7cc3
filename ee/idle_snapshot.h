#pragma once
// What the idle check keeps of the registers: the low 64 bits of r1-r31 as
// they were at the last check of a short loop, by register number (generated
// code keeps single registers in it too); slot 0 stays zero, as r0 is not
// compared.
#include "common/types.h"
#include "ee/cpu_state.h"

namespace idle_snapshot {

using Words = u64[32];

// Keeps the registers of `s`.
void keep(const CpuState& s, Words& snapshot);
// Whether `s` holds the registers kept last; keeps them either way.
bool sameAndKeep(const CpuState& s, Words& snapshot);

}  // namespace idle_snapshot
