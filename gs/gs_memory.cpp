/*
 * visitPsm turns the run-time mode into a compile-time tag for the templated read and write.
 */
#include "gs/gs_memory.h"

u32 GsMemory::read(u32 psm, u16 bp, u16 bw, int x, int y) const {
  u32 value = 0;
  visitPsm(psm, [&](auto mode) { value = read<mode.value>(bp, bw, x, y); });
  return value;
}

void GsMemory::write(u32 psm, u16 bp, u16 bw, int x, int y, u32 value) {
  visitPsm(psm, [&](auto mode) { write<mode.value>(bp, bw, x, y, value); });
}
