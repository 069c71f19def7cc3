// Every translated instruction case (generators/instruction_cases.cpp)
// against the interpreter: the same random state on two machines, one steps
// the word as the run loop interprets it, the other runs the generated
// statement; registers, the memory around the access, the store count, the
// memory error and the stop must agree.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "ee/r5900_types.h"
#include "recomp/instruction_cases.h"
#include "recomp/instruction_text.h"
#include "recomp/special_floats.h"
#include "support/ee_machine.h"

namespace {

using testing_support::EeMachine;

constexpr int kStatesPerCase = 3;
constexpr int kStatesPerVectorCase = 24;  // MMI and FPU words: more lane and float patterns
constexpr uint32_t kRamSandbox = 0x00200000;
constexpr uint32_t kScratchpadSandbox = 0x70001000;
constexpr uint32_t kSandboxBytes = 0x1000;
constexpr uint32_t kWindowBefore = 32;  // bytes compared around an access
constexpr uint32_t kWindowBytes = 96;

// The lane limits of a 128-bit register seen as bytes, halfwords, words or
// doublewords: zero, all ones, the largest and the smallest signed value.
enum class LaneValue { kZero, kOnes, kMaxSigned, kMinSigned, kRandom, kCount };

// SA as the instructions that write it leave it: MTSAB a byte count × 8,
// MTSAH a halfword count × 16, MTSA any 32-bit value.
constexpr uint32_t kBytesPerQuadword = 16;
constexpr uint32_t kHalfwordsPerQuadword = 8;

class RandomState {
public:
  explicit RandomState(uint32_t seed) : random_(seed) {}

  uint64_t u64() { return (uint64_t{random_()} << 32) | random_(); }
  uint32_t u32() { return random_(); }
  uint32_t below(uint32_t n) { return random_() % n; }
  float floatValue() {
    const uint32_t bits = below(3) == 0 ? kSpecialFloats[below(kSpecialFloats.size())] : u32();
    return std::bit_cast<float>(bits);
  }
  void fill(u128& q) {
    q.ud[0] = u64();
    q.ud[1] = u64();
  }
  // Random bits half of the time, otherwise lanes of one width at their limits.
  void fillLanes(u128& q) {
    fill(q);
    if (below(2) == 0) return;
    const uint32_t width = 1u << below(4);  // bytes per lane
    uint8_t bytes[16];
    std::memcpy(bytes, &q, sizeof bytes);
    for (uint32_t lane = 0; lane < 16; lane += width) {
      const auto value = static_cast<LaneValue>(below(static_cast<uint32_t>(LaneValue::kCount)));
      if (value == LaneValue::kRandom) continue;
      for (uint32_t b = 0; b < width; ++b) {
        const bool top = b == width - 1;
        uint8_t& out = bytes[lane + b];
        switch (value) {
          case LaneValue::kZero: out = 0x00; break;
          case LaneValue::kOnes: out = 0xFF; break;
          case LaneValue::kMaxSigned: out = top ? 0x7F : 0xFF; break;
          case LaneValue::kMinSigned: out = top ? 0x80 : 0x00; break;
          default: break;
        }
      }
    }
    std::memcpy(&q, bytes, sizeof bytes);
  }
  uint32_t shiftAmount() {
    switch (below(3)) {
      case 0: return below(kBytesPerQuadword) * 8;
      case 1: return below(kHalfwordsPerQuadword) * 16;
      default: return u32();
    }
  }
  void fillFloats(u128& q) {
    for (float& f : q.f) f = floatValue();
  }

  void fill(CpuState& s) {
    for (u128& r : s.gpr) fillLanes(r);
    s.gpr[0] = u128{};
    fillLanes(s.hi);
    fillLanes(s.lo);
    s.sa = shiftAmount();
    for (float& f : s.fpr) f = floatValue();
    s.acc = floatValue();
    s.fcr31 = u32();
    for (uint32_t& r : s.cop0) r = u32();
    for (u128& v : s.vf) fillFloats(v);
    s.vf[0] = CpuState::vf0Value();
    for (uint32_t& r : s.vi) r = u32() & 0xFFFF;
    fillFloats(s.vacc);
  }

private:
  std::mt19937 random_;
};

bool accessesMemory(uint32_t word) {
  const uint32_t op = word >> 26;
  return op >= r5900::op::kLdl && op != r5900::op::kMmi && op != r5900::op::kOp29;
}

// A translated load into register 0 reads nothing: the interpreter's read
// of an address without memory records an error that generated code never
// meets (in RAM the two are alike).
bool discardedLoad(uint32_t word) {
  using namespace r5900::op;
  const r5900::Instruction i{word};
  if (i.rt() != 0) return false;
  switch (i.op()) {
    case kLb: case kLh: case kLw: case kLbu: case kLhu: case kLwu: case kLd: case kLq: return true;
    default: return false;
  }
}

template <typename T>
bool same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// What differs between the two register files (pc, npc and the call stack
// are not compared), or nothing.
std::string stateDifference(const CpuState& a, const CpuState& b) {
  std::string out;
  for (int r = 0; r < 32; ++r) {
    if (!same(a.gpr[r], b.gpr[r])) out += " gpr" + std::to_string(r);
    if (!same(a.fpr[r], b.fpr[r])) out += " fpr" + std::to_string(r);
    if (!same(a.vf[r], b.vf[r])) out += " vf" + std::to_string(r);
    if (a.vi[r] != b.vi[r]) out += " vi" + std::to_string(r);
    if (a.cop0[r] != b.cop0[r]) out += " cop0_" + std::to_string(r);
  }
  if (!same(a.hi, b.hi)) out += " hi";
  if (!same(a.lo, b.lo)) out += " lo";
  if (a.sa != b.sa) out += " sa";
  if (!same(a.acc, b.acc)) out += " acc";
  if (a.fcr31 != b.fcr31) out += " fcr31";
  if (!same(a.vacc, b.vacc)) out += " vacc";
  return out;
}

struct Pair {
  EeMachine interpreted;
  EeMachine recompiled;

  // Both machines in one state, the memory around the access filled alike.
  void prepare(const InstructionCase& k, RandomState& random) {
    CpuState s;
    random.fill(s);
    const r5900::Instruction i{k.word};
    if (accessesMemory(k.word) && i.rs() != 0) {
      const uint32_t base = random.below(2) == 0 ? kRamSandbox : kScratchpadSandbox;
      s.gpr[i.rs()].uw[0] = base + random.below(kSandboxBytes) - static_cast<uint32_t>(i.imm());
    }
    window = s.gpr[i.rs()].uw[0] + static_cast<uint32_t>(i.imm());
    window = (window & ~15u) - kWindowBefore;
    const uint64_t executed = random.u64() >> 16;
    std::array<uint8_t, kWindowBytes> bytes;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.u32());
    for (EeMachine* m : {&interpreted, &recompiled}) {
      m->clear();
      m->s = s;
      m->cpu.executed = executed;
      m->mem.timers.cycles = executed;
      m->mem.stores = 0;
      m->mem.error.clear();
      if (uint8_t* host = m->mem.hostPtr(window, kWindowBytes)) std::memcpy(host, bytes.data(), kWindowBytes);
    }
  }

  void run(const InstructionCase& k) {
    // As the run loop interprets one instruction.
    EeMachine& a = interpreted;
    a.s.pc = k.pc + 4;
    a.s.npc = k.pc + 8;
    a.cpu.execute(k.word, k.pc);
    a.s.gpr[0] = u128{};
    ++a.cpu.executed;
    ++a.mem.timers.cycles;
    // As the run loop calls a recompiled entry.
    EeMachine& b = recompiled;
    b.s.pc = k.pc;
    b.s.npc = k.pc + 4;
    k.run(b.cpu, k.pc);
  }

  std::string difference(uint32_t word) {
    std::string out = stateDifference(interpreted.s, recompiled.s);
    Cpu& a = interpreted.cpu;
    Cpu& b = recompiled.cpu;
    if (a.executed != b.executed) out += " executed";
    if (a.mem.timers.cycles != b.mem.timers.cycles) out += " cycles";
    if (a.mem.stores != b.mem.stores) out += " stores";
    if (a.mem.error != b.mem.error && !discardedLoad(word)) out += " error(" + a.mem.error + " | " + b.mem.error + ")";
    if (a.stopReason != b.stopReason || a.stopDetail != b.stopDetail) out += " stop(" + a.stopDetail + " | " + b.stopDetail + ")";
    const uint8_t* ma = a.mem.hostPtr(window, kWindowBytes);
    const uint8_t* mb = b.mem.hostPtr(window, kWindowBytes);
    if ((ma == nullptr) != (mb == nullptr) || (ma != nullptr && std::memcmp(ma, mb, kWindowBytes) != 0)) out += " memory";
    return out;
  }

  uint32_t window = 0;
};

TEST(InstructionDifferential, EveryTranslatedCaseComputesWhatTheInterpreterComputes) {
  ASSERT_GT(kInstructionCaseCount, 10'000u);
  Pair pair;
  RandomState random(0xD1FF25);
  int failures = 0;
  for (size_t c = 0; c < kInstructionCaseCount && failures < 20; ++c) {
    const InstructionCase& k = kInstructionCases[c];
    const uint32_t op = k.word >> 26;
    const int states = op == r5900::op::kMmi || op == r5900::op::kCop1 ? kStatesPerVectorCase : kStatesPerCase;
    for (int state = 0; state < states; ++state) {
      pair.prepare(k, random);
      pair.run(k);
      const std::string difference = pair.difference(k.word);
      if (!difference.empty()) {
        ADD_FAILURE() << "word " << recomp::hexLiteral(k.word) << " differs in" << difference;
        ++failures;
        break;
      }
    }
  }
}

bool fpuArithmetic(uint32_t word) {
  const r5900::Instruction i{word};
  return i.op() == r5900::op::kCop1 && (i.fmt() == r5900::cop1::kS || i.fmt() == r5900::cop1::kW);
}

// Every translated FPU operation on every pair of the special floats, with
// the accumulator special too: signed zeros, infinities and NaNs of either
// sign, denormals, the largest finite values, sums and products that
// overflow, the conversion edges.
TEST(InstructionDifferential, FpuOperationsOnSpecialFloats) {
  Pair pair;
  RandomState random(0xF10A7);
  int cases = 0;
  int failures = 0;
  for (size_t c = 0; c < kInstructionCaseCount && failures < 20; ++c) {
    const InstructionCase& k = kInstructionCases[c];
    if (!fpuArithmetic(k.word)) continue;
    ++cases;
    const r5900::Instruction i{k.word};
    for (size_t a = 0; a < kSpecialFloats.size(); ++a) {
      for (size_t b = 0; b < kSpecialFloats.size(); ++b) {
        pair.prepare(k, random);
        for (EeMachine* m : {&pair.interpreted, &pair.recompiled}) {
          m->s.fpr[i.ft()] = std::bit_cast<float>(kSpecialFloats[b]);
          m->s.fpr[i.fs()] = std::bit_cast<float>(kSpecialFloats[a]);
          m->s.acc = std::bit_cast<float>(kSpecialFloats[(a + 3 * b) % kSpecialFloats.size()]);
        }
        pair.run(k);
        const std::string difference = pair.difference(k.word);
        if (!difference.empty()) {
          ADD_FAILURE() << "word " << recomp::hexLiteral(k.word) << " on " << recomp::hexLiteral(kSpecialFloats[a])
                        << ", " << recomp::hexLiteral(kSpecialFloats[b]) << " differs in" << difference;
          ++failures;
        }
      }
    }
  }
  EXPECT_GT(cases, 100);
}

// The product and the sum of MADD.S are rounded apart, in code built as the
// libraries are (the generated cases are compiled for FMA as well):
// (1 + 2^-12)^2 rounds to 1 + 2^-11, which the accumulator cancels exactly;
// fused, 2^-24 would be left.
TEST(InstructionDifferential, MaddRoundsTheProductOnItsOwn) {
  const float operand = 1.0f + std::ldexp(1.0f, -12);
  const float acc = -(1.0f + std::ldexp(1.0f, -11));
  int checked = 0;
  for (size_t c = 0; c < kInstructionCaseCount; ++c) {
    const InstructionCase& k = kInstructionCases[c];
    const r5900::Instruction i{k.word};
    if (!fpuArithmetic(k.word) || i.fmt() != r5900::cop1::kS || i.funct() != r5900::cop1s::kMadd) continue;
    EeMachine m;
    m.s.fpr[i.fs()] = operand;
    m.s.fpr[i.ft()] = operand;
    m.s.acc = acc;
    k.run(m.cpu, k.pc);
    EXPECT_EQ(std::bit_cast<uint32_t>(m.s.fpr[i.fd()]), 0u) << recomp::hexLiteral(k.word);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// A case's exit: at the next word, one instruction counted.
TEST(InstructionDifferential, ACaseLeavesAfterItsWordWithOneInstructionCounted) {
  Pair pair;
  RandomState random(7);
  const InstructionCase& k = kInstructionCases[0];
  pair.prepare(k, random);
  const uint64_t before = pair.recompiled.cpu.executed;
  pair.run(k);
  EXPECT_EQ(pair.recompiled.s.pc, k.pc + 4);
  EXPECT_EQ(pair.recompiled.s.npc, k.pc + 8);
  EXPECT_EQ(pair.recompiled.cpu.executed, before + 1);
}

}  // namespace
