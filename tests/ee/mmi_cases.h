#pragma once
// Table-driven cases for the multimedia instructions: whole 128-bit
// registers (and HI, LO, SA) before and after an assembled snippet.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/ee_machine.h"
#include "support/r5900_asm.h"

namespace mmi_cases {

// A quadword written the way a 128-bit hexadecimal number reads: the upper
// doubleword, then the lower.
struct Quad {
  uint64_t high = 0;
  uint64_t low = 0;
  bool operator==(const Quad&) const = default;
};

// Quadwords from their lanes, the highest lane first (w3 w2 w1 w0).
inline Quad words(uint32_t w3, uint32_t w2, uint32_t w1, uint32_t w0) {
  return {uint64_t{w3} << 32 | w2, uint64_t{w1} << 32 | w0};
}
inline Quad halves(uint16_t h7, uint16_t h6, uint16_t h5, uint16_t h4, uint16_t h3, uint16_t h2, uint16_t h1,
                   uint16_t h0) {
  const auto pack = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return uint64_t{a} << 48 | uint64_t{b} << 32 | uint64_t{c} << 16 | d;
  };
  return {pack(h7, h6, h5, h4), pack(h3, h2, h1, h0)};
}
inline Quad splatWords(uint32_t w) { return words(w, w, w, w); }

// Registers a case names: general registers 0-31 and these, all 128 bits
// (SA in the low word).
enum QuadRegister : int { kHi = 32, kLo, kSa };

struct QuadValue {
  int reg;
  Quad value;
};

struct QuadCase {
  const char* label;
  std::vector<QuadValue> before;
  std::vector<QuadValue> after;
};

inline std::string show(Quad q) { return text::format("0x{:016X}_{:016X}", q.high, q.low); }

inline std::string regName(int reg) {
  switch (reg) {
    case kHi: return "HI";
    case kLo: return "LO";
    case kSa: return "SA";
    default: return "$" + std::to_string(reg);
  }
}

inline u128 toU128(Quad q) {
  u128 v{};
  v.ud[0] = q.low;
  v.ud[1] = q.high;
  return v;
}

inline Quad get(const CpuState& s, int reg) {
  switch (reg) {
    case kHi: return {s.hi.ud[1], s.hi.ud[0]};
    case kLo: return {s.lo.ud[1], s.lo.ud[0]};
    case kSa: return {0, s.sa};
    default: return {s.gpr[reg].ud[1], s.gpr[reg].ud[0]};
  }
}

inline void set(CpuState& s, int reg, Quad q) {
  switch (reg) {
    case kHi: s.hi = toU128(q); break;
    case kLo: s.lo = toU128(q); break;
    case kSa: s.sa = static_cast<uint32_t>(q.low); break;
    default: s.gpr[reg] = toU128(q); break;
  }
}

// Runs each case's snippet (the words from its label to the next label) on
// a cleared register file; every case must leave the run going.
inline void runCases(const testing_support::AsmTable& table, const std::vector<QuadCase>& cases) {
  constexpr uint32_t kAt = 0x00100000;
  testing_support::EeMachine m;
  for (const QuadCase& c : cases) {
    m.clear();
    for (const QuadValue& r : c.before) set(m.s, r.reg, r.value);
    const std::vector<uint32_t> words = table.snippet(c.label);
    m.load(kAt, words);
    m.runUntil(kAt + 4 * static_cast<uint32_t>(words.size()));
    for (const QuadValue& r : c.after) {
      EXPECT_EQ(show(get(m.s, r.reg)), show(r.value)) << c.label << ": " << regName(r.reg);
    }
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << c.label << ": " << m.cpu.stopDetail;
  }
}

// The table every multimedia test reads.
inline const testing_support::AsmTable& table() {
  static const testing_support::AsmTable assembled("mmi");
  return assembled;
}

}  // namespace mmi_cases
