// rc::macroUpper, the VU0 macro upper operations as generated code calls
// them, against the interpreter's COP2 macro path: every number of both
// tables, every dest mask, fd 0 and ft 0 among the registers, special lanes
// in every register; the float registers, the status, MAC and clipping flags
// and the accumulator must agree bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "recomp/emit_vu_macro.h"
#include "recomp/instruction_text.h"
#include "recomp/runtime.h"
#include "recomp/special_floats.h"
#include "support/ee_machine.h"

namespace {

using testing_support::EeMachine;
using MacroCall = void (*)(CpuState&, uint32_t);

constexpr uint32_t kNumbers = 0x100;
constexpr uint32_t kSecondTable = 0x80;
constexpr uint32_t kMacroWord = (18u << 26) | (1u << 25);  // COP2 with the CO bit
constexpr uint32_t kSecondTableFunct = 0x3C;
constexpr uint32_t kPc = 0x00100000;
constexpr int kRegisterSets = 12;  // per number and dest mask

template <uint32_t N>
void callMacro(CpuState& s, uint32_t word) {
  if constexpr (vuMacroUpperDefined(N)) rc::macroUpper<N>(s, word);
}

template <uint32_t... N>
constexpr std::array<MacroCall, kNumbers> macroCalls(std::integer_sequence<uint32_t, N...>) {
  return {&callMacro<N>...};
}
constexpr std::array<MacroCall, kNumbers> kMacroCalls = macroCalls(std::make_integer_sequence<uint32_t, kNumbers>{});

// The word of upper operation `n`: the main table's number is its funct, the
// second table's index sits in the fd field above the funct's low bits.
uint32_t macroWord(uint32_t n, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd) {
  uint32_t funct = n;
  if (n >= kSecondTable) {
    fd = (n - kSecondTable) >> 2;
    funct = kSecondTableFunct | (n & 3);
  }
  return kMacroWord | dest << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}

class Lanes {
public:
  explicit Lanes(uint32_t seed) : random_(seed) {}
  uint32_t below(uint32_t n) { return random_() % n; }
  uint32_t lane() { return below(2) == 0 ? kSpecialFloats[below(kSpecialFloats.size())] : random_(); }
  void fill(u128& v) {
    for (uint32_t& w : v.uw) w = lane();
  }
  void fill(CpuState& s) {
    for (u128& v : s.vf) fill(v);
    s.vf[0] = CpuState::vf0Value();
    fill(s.vacc);
    for (uint32_t& r : s.vi) r = random_() & 0xFFFF;
    s.vi[CpuState::kViStatus] = random_() & 0xFFF;
    s.vi[CpuState::kViMac] = random_() & 0xFF;
    s.vi[CpuState::kViClip] = random_() & 0xFFFFFF;
    s.vi[CpuState::kViI] = lane();
    s.vi[CpuState::kViQ] = lane();
  }

private:
  std::mt19937 random_;
};

std::string difference(const CpuState& a, const CpuState& b) {
  std::string out;
  for (int r = 0; r < 32; ++r) {
    if (std::memcmp(&a.vf[r], &b.vf[r], sizeof(u128)) != 0) out += " vf" + std::to_string(r);
  }
  for (int r : {CpuState::kViStatus, CpuState::kViMac, CpuState::kViClip}) {
    if (a.vi[r] != b.vi[r]) out += " vi" + std::to_string(r);
  }
  if (std::memcmp(&a.vacc, &b.vacc, sizeof(u128)) != 0) out += " vacc";
  return out;
}

TEST(MacroUpper, EveryOperationComputesWhatTheInterpreterComputes) {
  EeMachine interpreted;
  Lanes lanes(0x3AC20);
  int numbers = 0;
  int failures = 0;
  for (uint32_t n = 0; n < kNumbers && failures < 20; ++n) {
    if (!vuMacroUpperDefined(n)) continue;
    ++numbers;
    for (uint32_t dest = 0; dest < 16; ++dest) {
      for (int set = 0; set < kRegisterSets; ++set) {
        // fd 0, ft 0 and fs = ft among the register choices.
        const uint32_t ft = set % 4 == 0 ? 0 : lanes.below(32);
        const uint32_t fs = set % 4 == 1 ? ft : lanes.below(32);
        const uint32_t fd = set % 4 == 2 ? 0 : lanes.below(32);
        const uint32_t word = macroWord(n, dest, ft, fs, fd);
        ASSERT_EQ(recomp::vuUpperIndex(word), n);
        interpreted.clear();
        lanes.fill(interpreted.s);
        CpuState recompiled = interpreted.s;
        interpreted.cpu.execute(word, kPc);
        kMacroCalls[n](recompiled, word);
        ASSERT_EQ(interpreted.cpu.stopReason, StopReason::kRunning) << interpreted.cpu.stopDetail;
        const std::string diff = difference(interpreted.s, recompiled);
        if (!diff.empty()) {
          ADD_FAILURE() << "word " << recomp::hexLiteral(word) << " (number " << n << ") differs in" << diff;
          ++failures;
        }
      }
    }
  }
  EXPECT_EQ(numbers, 0x30 + 0x2F);  // both tables, without 0xAB
}

}  // namespace
