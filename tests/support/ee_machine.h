#pragma once
// An EE with its memory for the interpreter's tests: places words in RAM and
// steps them with the run loop's own interpreted step.
#include <cstdint>
#include <memory>
#include <span>

#include "ee/cpu.h"
#include "ee/cpu_step.h"
#include "ee/memory.h"

namespace testing_support {

// A register a test table names: general registers 0-31 (their low 64 bits)
// and these.
enum EeRegister : int { kHi = 32, kLo, kHi1, kLo1, kSa, kFcr31 };
struct RegValue {
  int reg;
  uint64_t value;
};

struct EeMachine {
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  Memory& mem = *memory;
  Cpu cpu{mem};
  CpuState& s = cpu.s;

  // Writes words at `address` (RAM) and makes it the next instruction.
  void load(uint32_t address, std::span<const uint32_t> words) {
    for (size_t k = 0; k < words.size(); ++k) mem.write<uint32_t>(address + 4 * static_cast<uint32_t>(k), words[k]);
    mem.stores = 0;
    jumpTo(address);
  }
  void jumpTo(uint32_t address) {
    s.pc = address;
    s.npc = address + 4;
  }

  void step() { cpu.step(); }

  // Steps until pc reaches `end` (or `maxSteps` instructions ran); the number of steps.
  int runUntil(uint32_t end, int maxSteps = 100) {
    int steps = 0;
    while (s.pc != end && steps < maxSteps && cpu.stopReason == StopReason::kRunning) {
      step();
      ++steps;
    }
    return steps;
  }

  void set(RegValue r) {
    if (r.reg == kSa) {
      s.sa = static_cast<uint32_t>(r.value);
    } else if (r.reg == kFcr31) {
      s.fcr31 = static_cast<uint32_t>(r.value);
    } else {
      at(r.reg) = r.value;
    }
  }
  uint64_t get(int reg) {
    if (reg == kSa) return s.sa;
    if (reg == kFcr31) return s.fcr31;
    return at(reg);
  }

  // A fresh register file and no stop reason, for the next case.
  void clear() {
    s = CpuState{};
    cpu.stopReason = StopReason::kRunning;
    cpu.stopDetail.clear();
  }

  // Executes a lone word as if it lay at `pc`, with no branch pending; it is
  // not counted as an executed instruction.
  void execute(uint32_t word, uint32_t pc = 0x00100000) {
    jumpTo(pc);
    cpu.interpret(word);
  }

private:
  uint64_t& at(int reg) {
    switch (reg) {
      case kHi: return s.hi.ud[0];
      case kLo: return s.lo.ud[0];
      case kHi1: return s.hi.ud[1];
      case kLo1: return s.lo.ud[1];
      default: return s.gpr[reg].ud[0];
    }
  }
};

}  // namespace testing_support
