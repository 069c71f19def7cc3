#pragma once
// The run loop's tests: a machine with the run-loop programs assembled from
// tests/fixtures/r5900-asm/run_loop.s, and hand-written recompiled entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ee_machine.h"
#include "support/r5900_asm.h"

namespace run_loop {

constexpr uint32_t kBase = Cpu::kRecompBase;  // the address of entries[0]
// Far more instructions than any of these programs runs: a fault makes a
// test fail, never hang.
constexpr uint64_t kEnough = 10'000'000;

inline const testing_support::AsmTable& table() {
  static const testing_support::AsmTable t("run-loop");
  return t;
}

class RunLoopTest : public testing::Test {
protected:
  testing_support::EeMachine m;

  // The whole table at EE address 0, the next instruction at `label`.
  void loadAt(const std::string& label) {
    m.load(0, table().words());
    m.jumpTo(table().offset(label));
  }
  // The program at `label` alone, at `address`, and the next instruction there.
  void place(const std::string& label, uint32_t address) { m.load(address, table().snippet(label)); }

  // The entry table covering `words` words from kBase, every slot empty.
  void coverEntries(size_t words) { m.cpu.entries.assign(words, nullptr); }
  void setEntry(uint32_t address, rc::Function function) { m.cpu.entries.at((address - kBase) / 4) = function; }

  uint64_t reg(int r) const { return m.s.gpr[r].ud[0]; }
};

}  // namespace run_loop
