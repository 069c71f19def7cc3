// The header generated code compiles against: its helpers on their edge
// cases, the contract's types, the fallback to the interpreter, and a
// hand-written function of generated form run by the run loop.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "recomp/emit_instruction.h"
#include "recomp/runtime.h"
#include "support/ee_machine.h"

namespace {

using testing_support::EeMachine;

constexpr float kMax = 3.4028235e38f;
constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
float floatOf(uint32_t b) { return std::bit_cast<float>(b); }

// The names of the contract, used as generated text uses them.
TEST(RecompRuntime, TheContractsTypes) {
  static_assert(sizeof(rc::Entry) == 16);
  static_assert(std::is_same_v<rc::Function, uint32_t (*)(Cpu&, uint32_t)>);
  EeMachine m;
  CpuState& s = m.s;
  static_assert(std::is_same_v<decltype(RC_W(3)), uint32_t>);
  static_assert(std::is_same_v<decltype((RC_R(3))), uint64_t&>);
  RC_R(3) = 0xFFFFFFFF80000001ull;
  EXPECT_EQ(RC_W(3), 0x80000001u);
  EXPECT_EQ(s.gpr[3].ud[1], 0u);  // the high half is never touched through RC_R
  Cpu& c = m.cpu;
  uint64_t& executed = c.executed;
  uint64_t& cycles = c.mem.timers.cycles;
  uint64_t& stores = c.mem.stores;
  std::string& error = c.mem.error;
  EXPECT_EQ(executed + cycles + stores, 0u);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(Cpu::kRecompBase, 0x400000u);
  // The register file's members, by the names generated text uses.
  s.hi.ud[0] = s.lo.ud[0] = 1;
  s.fpr[1] = s.acc = 1.0f;
  s.fcr31 = s.cop0[9] = s.vi[1] = s.sa = 1;
  s.vf[1].f[0] = s.vacc.f[0] = 1.0f;
  std::vector<rc::Entry> rows{{0x00400000u, nullptr}};
  c.entries.assign(1, rows[0].function);
  EXPECT_EQ(c.nextTick, Cpu::kTickInterval);
  // The VU operation tags and lane masks.
  EXPECT_EQ(vuops::kDestMask[8].uw[0], 0xFFFFFFFFu);  // x alone
  EXPECT_EQ(vuops::kDestMask[8].uw[3], 0u);
  static_assert(vuops::kMadd != vuops::kMsub && vuops::kBc != vuops::kFt);
}

TEST(RecompRuntime, SignExtension) {
  EXPECT_EQ(rc::sx32(0x80000000u), 0xFFFFFFFF80000000ull);
  EXPECT_EQ(rc::sx32(0x7FFFFFFFu), 0x7FFFFFFFull);
}

struct FloatCase {
  float got;
  uint32_t want;
  const char* what;
};

TEST(RecompRuntime, FloatHelpers) {
  const FloatCase cases[] = {
      {rc::fclamp(kInf), bitsOf(kMax), "fclamp(+inf)"},
      {rc::fclamp(floatOf(0xFFC00000)), bitsOf(-kMax), "fclamp(-NaN)"},
      {rc::fclamp(1.0f), bitsOf(1.0f), "fclamp(1)"},
      {rc::fdiv(1.0f, 0.0f), bitsOf(kMax), "fdiv(1, +0)"},
      {rc::fdiv(-1.0f, 0.0f), bitsOf(-kMax), "fdiv(-1, +0)"},
      {rc::fdiv(1.0f, -0.0f), bitsOf(-kMax), "fdiv(1, -0)"},
      {rc::fdiv(0.0f, 0.0f), bitsOf(kMax), "fdiv(0, 0)"},
      {rc::fdiv(1.0f, 0.5f), bitsOf(2.0f), "fdiv(1, 0.5)"},
      {rc::fsqrt(-4.0f), bitsOf(2.0f), "fsqrt(-4)"},
      {rc::frsqrt(1.0f, 4.0f), bitsOf(0.5f), "frsqrt(1, 4)"},
      {rc::frsqrt(1.0f, 0.0f), bitsOf(kMax), "frsqrt(1, 0)"},
      {rc::ftoi(1.9f), 1u, "ftoi(1.9)"},
      {rc::ftoi(-1.9f), 0xFFFFFFFFu, "ftoi(-1.9)"},
      {rc::ftoi(2147483520.0f), 0x7FFFFFFFu, "ftoi(2147483520)"},
      {rc::ftoi(-2147483648.0f), 0x80000000u, "ftoi(-2147483648)"},
      {rc::ftoi(floatOf(0x7FC00000)), 0x80000000u, "ftoi(NaN)"},
  };
  for (const FloatCase& k : cases) EXPECT_EQ(bitsOf(k.got), k.want) << k.what;
}

TEST(RecompRuntime, ConditionBit) {
  CpuState s;
  s.fcr31 = 0x12345678;
  rc::fcond(s, true);
  EXPECT_EQ(s.fcr31, 0x12345678u | 1u << 23);
  rc::fcond(s, false);
  EXPECT_EQ(s.fcr31, 0x12345678u & ~(1u << 23));
}

u128 halfwords(uint16_t first) {
  u128 q{};
  for (int k = 0; k < 8; ++k) q.uh[k] = static_cast<uint16_t>(first + k);
  return q;
}

u128 fromVector(__m128i v) {
  u128 q;
  std::memcpy(&q, &v, sizeof q);
  return q;
}

TEST(RecompRuntime, QuadwordHelpers) {
  CpuState s;
  s.gpr[4] = halfwords(0);
  s.gpr[5] = halfwords(10);
  const u128 packed = fromVector(rc::pack16(rc::ld(s, 4), rc::ld(s, 5)));
  const uint16_t want[8] = {10, 12, 14, 16, 0, 2, 4, 6};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(packed.uh[k], want[k]) << k;

  u128 a, b;
  for (int k = 0; k < 16; ++k) {
    a.ub[k] = static_cast<uint8_t>(0xA0 + k);
    b.ub[k] = static_cast<uint8_t>(0xB0 + k);
  }
  s.gpr[6] = a;
  s.gpr[7] = b;
  const u128 bytes = fromVector(rc::pack8(rc::ld(s, 6), rc::ld(s, 7)));
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(bytes.ub[k], 0xB0 + 2 * k);
    EXPECT_EQ(bytes.ub[8 + k], 0xA0 + 2 * k);
  }

  s.sa = 0;
  EXPECT_EQ(fromVector(rc::qfsrv(s, rc::ld(s, 6), rc::ld(s, 7))).ud[0], b.ud[0]);
  s.sa = 64;
  const u128 half = fromVector(rc::qfsrv(s, rc::ld(s, 6), rc::ld(s, 7)));
  EXPECT_EQ(half.ud[0], b.ud[1]);
  EXPECT_EQ(half.ud[1], a.ud[0]);
  s.sa = 8;
  const u128 byte = fromVector(rc::qfsrv(s, rc::ld(s, 6), rc::ld(s, 7)));
  EXPECT_EQ(byte.ub[0], 0xB1);
  EXPECT_EQ(byte.ub[14], 0xBF);
  EXPECT_EQ(byte.ub[15], 0xA0);

  rc::st(s, 8, rc::ld(s, 6));
  EXPECT_EQ(std::memcmp(&s.gpr[8], &a, sizeof a), 0);
}

// MFSA 0 writes register 0, which reads zero again afterwards; an
// unimplemented word stops the run as the interpreter stops it.
TEST(RecompRuntime, TheFallbackClearsRegisterZeroAndStopsLikeTheInterpreter) {
  EeMachine m;
  m.s.sa = 0x40;
  m.s.pc = 0x00400100;
  m.s.npc = 0x00400104;
  constexpr uint32_t kMfsa0 = 0x00000028;
  rc::interp(m.cpu, kMfsa0, 0x00400100);
  EXPECT_EQ(m.s.gpr[0].ud[0], 0u);
  EXPECT_EQ(m.s.gpr[0].ud[1], 0u);
  EXPECT_EQ(m.s.pc, 0x00400100u);
  EXPECT_EQ(m.s.npc, 0x00400104u);
  EXPECT_EQ(m.cpu.executed, 0u);
  EXPECT_EQ(m.mem.timers.cycles, 0u);

  constexpr uint32_t kUndefinedSpecial = 0x00000001;
  rc::interp(m.cpu, kUndefinedSpecial, 0x00400104);
  EeMachine reference;
  reference.execute(kUndefinedSpecial, 0x00400104);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kUnimplemented);
  EXPECT_EQ(m.cpu.stopReason, reference.cpu.stopReason);
  EXPECT_EQ(m.cpu.stopDetail, reference.cpu.stopDetail);
}

// A system call made by generated code, three instructions into its
// function, against the run loop's interpreted step of the same word: the
// same stop (no kernel here: every call stops with its address), counts,
// pc, npc and current address.
uint32_t callsTheKernelThird(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m; (void)entry;
  ++n; RC_R(3) = rc::sx32(RC_W(0) + 0x00000023u);
  ++n;
  ++n; RC_SYSCALL(0x0000000Cu, 0x00400108u);
}

TEST(RecompRuntime, ASystemCallIsMadeAsTheInterpreterMakesIt) {
  constexpr uint32_t kSyscall = 0x0000000C;
  EeMachine generated;
  generated.jumpTo(0x00400100);
  EXPECT_EQ(callsTheKernelThird(generated.cpu, 0x00400100), 0x0040010Cu);
  EeMachine reference;
  reference.s.gpr[3].ud[0] = 0x23;
  reference.cpu.executed = reference.mem.timers.cycles = 2;
  reference.mem.write<uint32_t>(0x00400108, kSyscall);
  reference.jumpTo(0x00400108);
  reference.step();
  ASSERT_EQ(reference.cpu.stopReason, StopReason::kUnimplemented);
  EXPECT_EQ(generated.cpu.stopReason, reference.cpu.stopReason);
  EXPECT_EQ(generated.cpu.stopDetail, reference.cpu.stopDetail);
  EXPECT_EQ(generated.cpu.executed, 3u);
  EXPECT_EQ(generated.mem.timers.cycles, 3u);
  EXPECT_EQ(generated.cpu.executed, reference.cpu.executed);
  EXPECT_EQ(generated.s.pc, reference.s.pc);
  EXPECT_EQ(generated.s.npc, reference.s.npc);
  EXPECT_EQ(generated.cpu.currentPc, reference.cpu.currentPc);
  EXPECT_EQ(generated.cpu.interpreted, 0u);
}

// The repeat form of a loop's idle check against the full check at every
// pass, on two machines that run the same passes: each pass changes the
// registers its loop writes (r4, r6; r31 may be linked) as the case says,
// and may store. Answers, idle state, counts and clock must agree at every
// pass, through streaks, a clock skip (the vblank interrupt is enabled) and
// the function's exits (which forget the repeat).
struct IdlePass {
  bool changesR4;
  bool changesR6;
  bool stores;
};

TEST(RecompRuntime, TheIdleCheckOfALoopAloneKeepsTheFullChecksState) {
  constexpr uint32_t kWritten = (1u << 4) | (1u << 6) | (1u << 31);
  constexpr uint32_t kBranch = 0x00400010;
  constexpr int kLoopBytes = 16;
  constexpr uint64_t kPassLength = 5;
  constexpr uint32_t kVblankStartBit = 1u << 2;
  struct IdleCase {
    std::vector<IdlePass> passes;
    bool goesIdle;
  };
  std::vector<IdlePass> mixed;
  for (int k = 0; k < 120; ++k) mixed.push_back({k % 37 == 0, k % 53 == 0, k % 41 == 0});
  const IdleCase cases[] = {
      {std::vector<IdlePass>(80, {true, false, false}), false},  // a counter
      {std::vector<IdlePass>(80, {false, false, false}), true},  // a spin: a streak, then the skip
      {std::vector<IdlePass>(80, {false, false, true}), false},  // it stores
      {mixed, true},                                             // now and then a change or a store
  };
  for (const IdleCase& c : cases) {
    const std::vector<IdlePass>& passes = c.passes;
    EeMachine full, repeat;
    for (EeMachine* m : {&full, &repeat}) {
      m->mem.timers.iMask = kVblankStartBit;
      m->cpu.nextTick = ~uint64_t{0};
      m->s.gpr[5].ud[0] = 0x1234;  // outside the loop: never changes
    }
    uint64_t nFull = 0, nRepeat = 0;
    uint32_t loop = 0;
    int skips = 0;
    for (size_t k = 0; k < passes.size(); ++k) {
      for (EeMachine* m : {&full, &repeat}) {
        if (passes[k].changesR4) m->s.gpr[4].ud[0] += 1;
        if (passes[k].changesR6) m->s.gpr[6].ud[0] ^= 0xFF00;
        if (passes[k].stores) ++m->mem.stores;
      }
      nFull += kPassLength;
      nRepeat += kPassLength;
      const bool leaveFull = rc::idle(full.cpu, nFull, kBranch, kLoopBytes);
      const bool leaveRepeat = rc::idleLoop<kWritten>(repeat.cpu, nRepeat, loop, kBranch, kLoopBytes);
      ASSERT_EQ(leaveRepeat, leaveFull) << k;
      if (leaveFull) {
        ++skips;
        // The function leaves and the run loop ticks: its next call starts afresh.
        for (auto [m, n] : {std::pair{&full, &nFull}, std::pair{&repeat, &nRepeat}}) {
          rc::exit(m->cpu, *n, kBranch);
          *n = 0;
          m->cpu.nextTick = ~uint64_t{0};
        }
        loop = 0;
      }
      const Cpu& a = full.cpu;
      const Cpu& b = repeat.cpu;
      ASSERT_EQ(b.idleBranch, a.idleBranch) << k;
      ASSERT_EQ(b.idleStores, a.idleStores) << k;
      ASSERT_EQ(b.idleRepeats, a.idleRepeats) << k;
      ASSERT_EQ(std::memcmp(b.idleSnapshot, a.idleSnapshot, sizeof a.idleSnapshot), 0) << k;
      ASSERT_EQ(b.executed + nRepeat, a.executed + nFull) << k;
      ASSERT_EQ(b.mem.timers.cycles + nRepeat, a.mem.timers.cycles + nFull) << k;
      ASSERT_EQ(b.idleSkipped, a.idleSkipped) << k;
    }
    EXPECT_EQ(skips > 0, c.goesIdle);
  }
}

// MFC0 $2, Count as the generator writes it (checked below), five
// instructions into a function.
uint32_t readsCountFifth(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  ++n; ++n; ++n; ++n;
  ++n; RC_R(2) = rc::sx32(uint32_t(c.executed + n - 1));
  RC_EXIT(entry + 20);
}

TEST(RecompRuntime, CountFiveInstructionsIntoAFunctionIsTheCounterPlusFour) {
  constexpr uint32_t kMfc0Count = 0x40024800;  // mfc0 $2, $9
  EXPECT_EQ(recomp::emitInstruction(kMfc0Count, 0x00400010), "RC_R(2) = rc::sx32(uint32_t(c.executed + n - 1));");
  EeMachine m;
  m.cpu.executed = 0x1'0000'0100;
  readsCountFifth(m.cpu, 0x00400000);
  EXPECT_EQ(m.s.gpr[2].ud[0], 0x104u);
  EXPECT_EQ(m.cpu.executed, 0x1'0000'0105u);
}

// A spin loop of generated form: two instructions and a back edge with the
// idle check, at 0x00400000 (lw $3, 0($4); beq $3, $0, head; nop).
constexpr uint32_t kHead = 0x00400000;
constexpr uint32_t kAfter = 0x0040000C;

uint32_t spinLoop(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  Memory& m = c.mem;
  uint64_t n = 0;
  (void)s; (void)m;
  switch (entry) {
    case 0x00400000u: goto L_00400000;
    default: RC_EXIT(entry);
  }
L_00400000:
  ++n; RC_R(3) = rc::sx32(m.read<uint32_t>((RC_W(4) + 0x00000000u)));
  { ++n; const bool t_ = RC_R(3) == RC_R(0); ++n; if (t_) { if (rc::due(c, n) || rc::idle(c, n, 0x00400004u, 8)) RC_EXIT(0x00400000u); goto L_00400000; } }
  RC_EXIT(0x0040000Cu);
}

class GeneratedForm : public testing::Test {
protected:
  EeMachine m;
  void SetUp() override {
    m.mem.write<uint32_t>(kAfter, 0x0000000D);  // break
    m.mem.stores = 0;
    m.cpu.entries.assign(4, nullptr);
    m.cpu.entries[0] = spinLoop;
    m.s.gpr[4].ud[0] = 0x00200000;  // a flag nobody sets
    m.jumpTo(kHead);
  }
};

// Without an enabled event the loop runs in passes of 3 until the tick is
// due at 64: it leaves at its head having counted every instruction once.
TEST_F(GeneratedForm, LeavesAtTheLoopHeadWhenTheTickIsDue) {
  m.cpu.run(64);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m.s.pc, kHead);
  EXPECT_EQ(m.s.npc, kHead + 4);
  EXPECT_EQ(m.cpu.executed, 66u);  // 22 passes: due is true once 64 are reached
  EXPECT_EQ(m.mem.timers.cycles, 66u);
  EXPECT_EQ(m.cpu.interpreted, 0u);
  EXPECT_EQ(m.cpu.recompiledCalls, 1u);
}

// With the vblank interrupt enabled, the 33rd idle check moves the clock to
// the vblank and rc::idle makes the function leave at the loop head. The
// check runs after each pass but the 22nd (which ends at 66, past the tick
// at 64, and leaves through rc::due), so the 33rd check follows pass 34 at
// 102 instructions. The run loop then ticks at once, re-enters, and the
// limit of 103 ends the next pass: every instruction counted once.
TEST_F(GeneratedForm, AnIdleSkipMakesTheFunctionLeave) {
  constexpr uint32_t kVblankStartBit = 1u << 2;
  m.mem.timers.iMask = kVblankStartBit;
  const uint64_t vblank = m.mem.timers.nextVblankStart;
  ASSERT_GT(vblank, 1000u);
  m.cpu.run(103);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m.cpu.idleSkipped, vblank - 102);
  EXPECT_EQ(m.cpu.executed, 105u);
  EXPECT_EQ(m.mem.timers.cycles, vblank + 3);
  EXPECT_EQ(m.s.pc, kHead);
  EXPECT_EQ(m.s.npc, kHead + 4);
  EXPECT_EQ(m.cpu.recompiledCalls, 3u);  // entered at 0, after the tick at 66, after the skip
  EXPECT_EQ(m.cpu.interpreted, 0u);
}

// Leaving the loop: the flag is set, the function exits after the delay
// slot at the break, which the run loop interprets.
TEST_F(GeneratedForm, AFallThroughExitsAfterTheDelaySlot) {
  m.mem.write<uint32_t>(0x00200000, 1);
  m.cpu.run(1000);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak);
  EXPECT_EQ(m.cpu.executed, 4u);  // lw, beq, nop, then the interpreted break
  EXPECT_EQ(m.mem.timers.cycles, 4u);
  EXPECT_EQ(m.cpu.interpreted, 1u);
}

}  // namespace
