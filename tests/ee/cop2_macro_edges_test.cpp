// The rules of macro mode's upper operations on hand-computed cases: clamps,
// signed zeros and NaNs, dest masks, vf0 never written, flags and sticky
// bits at once, CLIP at once, MAX and MINI without flags, the conversions.
// The words come from the VU test encoder: a macro word keeps the micro
// encoding in bits 0-24 under COP2 with the CO bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "support/ee_machine.h"
#include "support/vu_encoder.h"

namespace {

using namespace vuasm;
using testing_support::EeMachine;

constexpr uint32_t kCop2Co = 0x4A000000;  // op 18 with bit 25
// Keeps bits 0-24 of the encoder's word and ORs in kCop2Co, so any bits the encoder sets from bit
// 25 up are replaced by the COP2 opcode and the CO bit.
constexpr uint32_t macro(uint32_t upperWord) { return kCop2Co | (upperWord & 0x01FFFFFF); }

// One past vf31, so the checking loop's range 0 to kAcc covers all 32 float registers and then the
// accumulator through laneRegister.
constexpr int kAcc = 32;  // in Lanes::reg: the accumulator
constexpr uint32_t kNaN = 0x7FC00000;
constexpr uint32_t kLargest = 0x7F7FFFFF;
constexpr uint32_t kMinusLargest = 0xFF7FFFFF;

// Reinterprets the float's bits unchanged, so expected lanes can be written as floats but compared
// as raw words, which keeps -0 apart from +0.
uint32_t f(float value) { return std::bit_cast<uint32_t>(value); }

// One register's four lanes as raw words; reg is 0-31 for a vf register or kAcc for the
// accumulator.
struct Lanes {
  int reg;
  uint32_t x, y, z, w;
};
// An integer register and its value; in the cases, vi17 and vi16 carry the MAC and status flags
// the case names describe, and vi18 the clipping judgements.
struct Vi {
  int reg;
  uint32_t value;
};

// One instruction word, the registers it starts from and the ones it must change; the test builds
// the whole expected state from the start state plus out, so out lists only changes.
struct EdgeCase {
  const char* name;
  uint32_t word;
  std::vector<Lanes> in;
  std::vector<Vi> viIn;
  std::vector<Lanes> out;  // every float register not named keeps its value
  std::vector<Vi> viOut;   // every vi not named keeps its value
};

// Worked example, first case: x is 3e38 + 3e38, which overflows and is clamped to kLargest, y
// likewise to kMinusLargest, z is 1 - 1 = +0 and w keeps the NaN; MAC is 0x40 for y's sign plus
// 0x02 for z's zero, giving 0x42, and status 0xC3 holds the zero and sign bits in 0-1 and again in
// 6-7.
const EdgeCase kCases[] = {
    {"ADD clamps infinities, keeps NaN, +0 sets zero, the NaN lane no flag",
     macro(upper::add(kXyzw, 3, 1, 2)),
     {{1, f(3e38f), f(-3e38f), f(1.0f), kNaN}, {2, f(3e38f), f(-3e38f), f(-1.0f), f(1.0f)}},
     {},
     {{3, kLargest, kMinusLargest, 0, kNaN}},
     {{17, 0x42}, {16, 0xC3}}},
    {"-0 sets the zero flag, not the sign flag; other lanes untouched",
     macro(upper::sub(kX, 3, 1, 2)),
     {{1, 0x80000000, f(5.0f), 0, 0}, {2, 0, f(1.0f), 0, 0}, {3, f(9.0f), f(9.0f), f(9.0f), f(9.0f)}},
     {},
     {{3, 0x80000000, f(9.0f), f(9.0f), f(9.0f)}},
     {{17, 0x08}, {16, 0x41}}},
    {"into vf0: nothing written, flags still set",
     macro(upper::add(kX, 0, 1, 2)),
     {{1, f(-1.0f), 0, 0, 0}, {2, 0, 0, 0, 0}},
     {},
     {{0, 0, 0, 0, f(1.0f)}},
     {{17, 0x80}, {16, 0x82}}},
    {"status keeps its sticky and upper bits; zero and sign clear",
     macro(upper::add(kXyzw, 3, 1, 2)),
     {{1, f(1.0f), f(1.0f), f(1.0f), f(1.0f)}, {2, f(1.0f), f(1.0f), f(1.0f), f(1.0f)}},
     {{16, 0xC43}, {17, 0xFF}},
     {{3, f(2.0f), f(2.0f), f(2.0f), f(2.0f)}},
     {{17, 0}, {16, 0xC40}}},
    {"an overflowing product is the largest float, neither sign nor zero",
     macro(upper::mul(kX | kY, 3, 1, 2)),
     {{1, f(1e30f), f(-2.0f), 0, 0}, {2, f(1e30f), f(0.5f), 0, 0}},
     {},
     {{3, kLargest, f(-1.0f), 0, 0}},
     {{17, 0x40}, {16, 0x82}}},
    {"MAX keeps a NaN of fs and a number against a NaN of ft; no flags",
     macro(upper::max(kXyzw, 3, 1, 2)),
     {{1, kNaN, f(1.0f), f(3.0f), f(-2.0f)}, {2, f(5.0f), f(2.0f), kNaN, f(-1.0f)}},
     {{16, 0x0F0}, {17, 0x5A}},
     {{3, kNaN, f(2.0f), f(3.0f), f(-1.0f)}},
     {}},
    {"MINIbc takes the smaller against the broadcast lane; no flags",
     macro(upper::minibc(kLaneW, kXyz, 3, 1, 2)),
     {{1, f(1.0f), f(-4.0f), f(0.0f), f(7.0f)}, {2, 0, 0, 0, f(-1.0f)}, {3, 0, 0, 0, f(6.0f)}},
     {{17, 0x11}},
     {{3, f(-1.0f), f(-4.0f), f(-1.0f), f(6.0f)}},
     {}},
    {"FTOI0 saturates and truncates toward zero",
     macro(upper::ftoi(0, kXyzw, 3, 1)),
     {{1, f(3e9f), f(-3e9f), f(-1.5f), kNaN}},
     {},
     {{3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000}},
     {}},
    {"FTOI4 scales by 16 before it saturates",
     macro(upper::ftoi(4, kXyzw, 3, 1)),
     {{1, f(1.5f), f(-0.03125f), f(134217728.0f), f(-134217728.0f)}},
     {},
     {{3, 24, 0, 0x7FFFFFFF, 0x80000000}},
     {}},
    {"ITOF12 rounds to nearest, then scales",
     macro(upper::itof(12, kXyzw, 3, 1)),
     {{1, 4096, 0xFFFFF800, 1, 0x7FFFFFFF}},
     {},
     {{3, f(1.0f), f(-0.5f), f(0x1p-12f), f(524288.0f)}},
     {}},
    {"ITOF into vf0 writes nothing",
     macro(upper::itof(0, kXyzw, 0, 1)),
     {{1, 1, 2, 3, 4}},
     {},
     {{0, 0, 0, 0, f(1.0f)}},
     {}},
    {"ABS clears signs and clamps infinities; no flags",
     macro(upper::abs(kXyzw, 3, 1)),
     {{1, 0xFF800000, f(-2.0f), 0xFFC00000, 0x80000000}},
     {{17, 0x33}},
     {{3, kLargest, f(2.0f), kNaN, 0}},
     {}},
    {"CLIP against |w| shifts six judgements into vi18 at once",
     macro(upper::clipw(1, 2)),
     {{1, f(2.0f), f(-2.0f), f(0.0f), f(100.0f)}, {2, 0, 0, 0, f(-1.0f)}},
     {{18, 0x123456}},
     {},
     {{18, 0x8D1589}}},
    {"OPMSUB with dest xyz leaves w",
     macro(upper::opmsub(kXyz, 3, 1, 2)),
     {{kAcc, f(10.0f), f(20.0f), f(30.0f), f(40.0f)},
      {1, f(1.0f), f(2.0f), f(3.0f), f(4.0f)},
      {2, f(5.0f), f(6.0f), f(7.0f), f(8.0f)},
      {3, 0, 0, 0, f(-9.0f)}},
     {},
     {{3, f(-4.0f), f(5.0f), f(24.0f), f(-9.0f)}},
     {{17, 0x80}, {16, 0x82}}},
    {"OPMULA writes +0 into w and flags it zero",
     macro(upper::opmula(kXyzw, 1, 2)),
     {{kAcc, f(1.0f), f(1.0f), f(1.0f), f(1.0f)},
      {1, f(1.0f), f(2.0f), f(3.0f), f(4.0f)},
      {2, f(5.0f), f(6.0f), f(7.0f), f(8.0f)}},
     {},
     {{kAcc, f(14.0f), f(15.0f), f(6.0f), 0}},
     {{17, 0x01}, {16, 0x41}}},
    {"MSUBbc rounds the product, then the difference",
     macro(upper::msubbc(kLaneX, kX, 3, 1, 2)),
     {{kAcc, f(1.0f), 0, 0, 0}, {1, f(1.0f + 0x1p-23f), 0, 0, 0}, {2, f(1.0f - 0x1p-24f), 0, 0, 0}},
     {},
     // (1 + 2^-23)(1 - 2^-24) = 1 + 2^-24 - 2^-47 rounds to 1.0; 1 - 1 = +0
     {{3, 0, 0, 0, 0}},
     {{17, 0x08}, {16, 0x41}}},
};

// Picks the accumulator for kAcc and vf[reg] otherwise; reg must be 0-32 because vf is indexed
// directly.
u128& laneRegister(CpuState& s, int reg) { return reg == kAcc ? s.vacc : s.vf[reg]; }

TEST(Cop2MacroEdges, HandComputedCases) {
  EeMachine m;
  for (const EdgeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same cleared machine, so no register or flag carries over from the
    // case before.
    m.clear();
    // vf0 is given the value CpuState keeps for it, which is why the cases that aim at vf0 expect
    // (0, 0, 0, 1.0) afterwards.
    m.s.vf[0] = CpuState::vf0Value();
    for (const Lanes& l : c.in) laneRegister(m.s, l.reg) = u128{.uw = {l.x, l.y, l.z, l.w}};
    for (const Vi& v : c.viIn) m.s.vi[v.reg] = v.value;
    // The expected state is a copy taken after setup, so every register a case does not list in
    // out or viOut must come back unchanged.
    CpuState expected = m.s;
    for (const Lanes& l : c.out) laneRegister(expected, l.reg) = u128{.uw = {l.x, l.y, l.z, l.w}};
    for (const Vi& v : c.viOut) expected.vi[v.reg] = v.value;
    m.execute(c.word);
    // kRunning after execute means the word ran without stopping the machine; stopDetail explains
    // any stop.
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << m.cpu.stopDetail;
    // Walks vf0-vf31 and then the accumulator, comparing each lane's raw bits so that the sign of
    // a zero and the bits of a NaN count.
    for (int r = 0; r <= kAcc; ++r) {
      const u128& want = laneRegister(expected, r);
      const u128& got = laneRegister(m.s, r);
      for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(want.uw[lane], got.uw[lane]) << "register " << r << " lane " << lane;
    }
    // All 32 integer registers are checked, flag registers included, so a flag an instruction
    // should leave alone shows up here.
    for (int r = 0; r < 32; ++r) EXPECT_EQ(expected.vi[r], m.s.vi[r]) << "vi" << r;
  }
}

}  // namespace
