#pragma once
// An IOP with its kernel's start-up done and the R3000 words of
// tests/fixtures/iop/r3000.s loaded at IOP address 0 (below the SIF command
// buffer), run from their labels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "iop/iop_kernel.h"
#include "iop/r3000.h"
#include "support/r5900_asm.h"
#include "support/sif_bench.h"

namespace testing_support {

struct R3000Bench : SifBench {
  IopKernel& k = *sif.iop;
  AsmTable table{"r3000"};

  R3000Bench() {
    const auto& words = table.words();
    if (!words.empty()) std::memcpy(k.ram.data(), words.data(), 4 * words.size());
  }

  // A fresh register set and no fault, for the next case on the same bench.
  void reset() {
    k.regs = IopRegs{};
    k.error.clear();
  }

  // General registers 0-31, then HI (32), LO (33) and pc (34).
  u32& reg(int n) {
    if (n == 32) return k.regs.hi;
    if (n == 33) return k.regs.lo;
    if (n == 34) return k.regs.pc;
    return k.regs.gpr.at(static_cast<size_t>(n));
  }

  // Runs up to `steps` steps from the label; the steps made.
  u64 run(const std::string& label, u64 steps) {
    k.regs.pc = table.offset(label);
    k.regs.npc = k.regs.pc + 4;
    return runIop(k, steps);
  }

  // Binds the word at the label to a new host function; its entry's index.
  size_t bind(const std::string& label, std::function<void()> function) {
    k.hle.push_back({label, std::move(function), 0});
    k.hleIndex[table.offset(label) / 4] = static_cast<u32>(k.hle.size());
    return k.hle.size() - 1;
  }
};

}  // namespace testing_support
