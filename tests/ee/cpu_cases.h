#pragma once
// Table-driven interpreter cases: an assembled word, the registers before,
// the registers after.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/ee_machine.h"
#include "support/r5900_asm.h"

namespace cpu_cases {

using testing_support::RegValue;

struct RegCase {
  const char* label;
  std::vector<RegValue> before;
  std::vector<RegValue> after;
};

inline std::string regName(int reg) {
  using namespace testing_support;
  switch (reg) {
    case kHi: return "HI";
    case kLo: return "LO";
    case kHi1: return "HI lane 1";
    case kLo1: return "LO lane 1";
    case kSa: return "SA";
    case kFcr31: return "FCR31";
    default: return "$" + std::to_string(reg);
  }
}

inline std::string hex(uint64_t v) { return text::format("0x{:016X}", v); }

// Runs each case as a lone instruction on a cleared register file; every
// case must leave the run going.
inline void runCases(const testing_support::AsmTable& table, const std::vector<RegCase>& cases) {
  testing_support::EeMachine m;
  for (const RegCase& c : cases) {
    m.s = CpuState{};
    for (const RegValue& r : c.before) m.set(r);
    m.execute(table.word(c.label));
    for (const RegValue& r : c.after) {
      EXPECT_EQ(hex(m.get(r.reg)), hex(r.value)) << c.label << ": " << regName(r.reg);
    }
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << c.label << ": " << m.cpu.stopDetail;
  }
}

}  // namespace cpu_cases
