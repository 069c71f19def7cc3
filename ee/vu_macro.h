#pragma once
// The VU0 upper operations of COP2 macro mode on the EE's own VU0 registers,
// as the interpreter (Cpu::cop2Macro) and recompiled EE code both carry
// them out: at once, with no pipeline, MAC, status and clipping included.
#include <cstdint>

#include "ee/cpu_state.h"
#include "ee/vu_upper_forms.h"

// The number of the upper operation in a COP2 macro word: its funct below
// 0x3C, else 0x80 plus its special index (bits 6-10 above bits 0-1).
constexpr uint32_t vuMacroNumber(uint32_t word) { return vuops::upperNumber(word); }

// Whether `number` names an upper operation (0x00-0x2F, 0x80-0xAF but 0xAB).
constexpr bool vuMacroUpperDefined(uint32_t number) {
  return vuops::upperForm(number).form != vuops::Form::kUndefined;
}

// Macro upper operation `number` (vuMacroNumber of `word`); dest, ft, fs and
// fd come from the word. Recompiled code calls it with the number fixed.
template <uint32_t number>
inline void vuMacroUpper(CpuState& s, uint32_t word) {
  vuops::upperAtOnce<number>(VuRegs{s.vf, s.vi, &s.vacc}, word);
}
