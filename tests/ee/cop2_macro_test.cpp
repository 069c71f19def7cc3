// Every VU0 macro mnemonic as GNU as assembles it (tests/fixtures/r5900-asm/
// vu_macro.s), run through Cpu::cop2 from one register setup: the upper
// operations against the same arithmetic written as plain C on the host
// (to nearest, same operation order), with MAC, status and clipping current
// at once; the integer and lower operations against hand-written effects,
// data addresses wrapping at 256 quadwords.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "ee/vu_macro.h"
#include "support/ee_machine.h"
#include "support/r5900_asm.h"

namespace {

using testing_support::AsmTable;
using testing_support::EeMachine;

constexpr uint32_t kDataAddress = 0x11004000;  // VU0 data memory as the EE sees it
// Quadwords of VU0 data memory held in Vu0; the cases' addresses wrap modulo this, e.g. 513 to 1
// and 300 to 44.
constexpr uint32_t kQuadwords = 256;

// The VU0 registers and data memory a case starts from and must end with.
struct Vu0 {
  u128 vf[32]{};
  uint32_t vi[32]{};
  u128 acc{};
  u128 data[kQuadwords]{};
};

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Finite values of both signs, some small, some fractional; vf0 as the hardware keeps it.
Vu0 startState() {
  Vu0 v;
  for (int r = 1; r < 32; ++r) {
    for (int lane = 0; lane < 4; ++lane) {
      // Each lane is ((7r + 5 lane) mod 23 - 11) * 0.375 plus 0.1 per lane, e.g. vf1.x = -4 *
      // 0.375 = -1.5 and vf1.y = 1 * 0.375 + 0.1 = 0.475, so all values stay small and finite with
      // both signs.
      v.vf[r].f[lane] = static_cast<float>((r * 7 + lane * 5) % 23 - 11) * 0.375f + 0.1f * static_cast<float>(lane);
    }
  }
  // Set after the loop, which starts at r = 1, so vf0 holds the value CpuState gives it rather
  // than a computed one.
  v.vf[0] = CpuState::vf0Value();
  // vi1-vi15 become 3r + 1, e.g. vi2 = 7 and vi5 = 16 as the mfir and iswr rows expect; the lines
  // below overwrite some with addresses chosen to wrap.
  for (int r = 1; r < 16; ++r) v.vi[r] = static_cast<uint32_t>(r * 3 + 1);
  v.vi[4] = 513;  // wraps to quadword 1
  v.vi[6] = 300;  // wraps to quadword 44
  // The last quadword, so sqi stores there and its post-increment reaches 256.
  v.vi[8] = 255;
  v.vi[10] = 0;  // pre-decrements to 0xFFFF, quadword 255
  v.vi[12] = 257;
  v.vi[16] = 0xC00;  // status: bits above 3 are kept
  v.vi[17] = 0x5A;
  v.vi[18] = 0x123456;
  v.vi[20] = 0x3F812345;    // R
  v.vi[21] = bits(1.5f);    // I
  v.vi[22] = bits(-0.75f);  // Q
  v.acc = u128{.f = {2.5f, -1.25f, 0.0f, 8.0f}};
  for (uint32_t q = 0; q < kQuadwords; ++q) {
    // Each word carries its own quadword and lane under a 0xA5 top byte, e.g. quadword 44 lane 3
    // is 0xA5002C03, so an access at the wrong address or lane yields a visibly wrong value.
    for (int lane = 0; lane < 4; ++lane) v.data[q].uw[lane] = q << 8 | static_cast<uint32_t>(lane) | 0xA5000000;
  }
  return v;
}

// Copies the whole state into the machine; data memory is written as one 4096-byte block through
// hostPtr at kDataAddress.
void load(EeMachine& m, const Vu0& v) {
  std::memcpy(m.s.vf, v.vf, sizeof v.vf);
  std::memcpy(m.s.vi, v.vi, sizeof v.vi);
  m.s.vacc = v.acc;
  std::memcpy(m.mem.hostPtr(kDataAddress, sizeof v.data), v.data, sizeof v.data);
}

// The inverse of load, reading the same registers and the same data block back into a Vu0.
Vu0 read(EeMachine& m) {
  Vu0 v;
  std::memcpy(v.vf, m.s.vf, sizeof v.vf);
  std::memcpy(v.vi, m.s.vi, sizeof v.vi);
  v.acc = m.s.vacc;
  std::memcpy(v.data, m.mem.hostPtr(kDataAddress, sizeof v.data), sizeof v.data);
  return v;
}

// Compares raw lane words rather than floats, so +0 against -0 or two different NaN words fail,
// and reports each mismatch with its register or quadword and lane.
void expectSame(const Vu0& expected, const Vu0& actual) {
  for (int r = 0; r < 32; ++r) {
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(expected.vf[r].uw[lane], actual.vf[r].uw[lane]) << "vf" << r << " lane " << lane;
    }
    EXPECT_EQ(expected.vi[r], actual.vi[r]) << "vi" << r;
  }
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(expected.acc.uw[lane], actual.acc.uw[lane]) << "acc lane " << lane;
  for (uint32_t q = 0; q < kQuadwords; ++q) {
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(expected.data[q].uw[lane], actual.data[q].uw[lane]) << "data " << q << " lane " << lane;
    }
  }
}

// The fields of a macro word.
struct Fields {
  uint32_t word;
  uint32_t dest() const { return word >> 21 & 15; }
  uint32_t ft() const { return word >> 16 & 31; }
  uint32_t fs() const { return word >> 11 & 31; }
  uint32_t fd() const { return word >> 6 & 31; }
  uint32_t bc() const { return word & 3; }
  // Lane 0 (x) is dest bit 3 and lane 3 (w) is bit 0, so dest 0b1100 selects x and y.
  bool selects(int lane) const { return (dest() >> (3 - lane) & 1) != 0; }
};

enum class Op { kAdd, kSub, kMul, kMadd, kMsub, kMax, kMin, kOpmsub, kOpmula, kItof, kFtoi, kAbs, kClip, kNop };
enum class Second { kBc, kQ, kI, kFt, kNone };

struct UpperRow {
  const char* label;
  Op op;
  Second second;
  // When set, the result lanes go to the accumulator instead of fd.
  bool toAcc = false;
  int fraction = 0;  // ITOF, FTOI
};

// Each label is looked up in the vu-macro assembler table, and the row tells expectUpper which
// arithmetic and operand source that word must follow.
const UpperRow kUpper[] = {
    {"addbc", Op::kAdd, Second::kBc},
    {"subbc", Op::kSub, Second::kBc},
    {"maddbc", Op::kMadd, Second::kBc},
    {"msubbc", Op::kMsub, Second::kBc},
    {"maxbc", Op::kMax, Second::kBc},
    {"minibc", Op::kMin, Second::kBc},
    {"mulbc", Op::kMul, Second::kBc},
    {"mulq", Op::kMul, Second::kQ},
    {"maxi", Op::kMax, Second::kI},
    {"muli", Op::kMul, Second::kI},
    {"minii", Op::kMin, Second::kI},
    {"addq", Op::kAdd, Second::kQ},
    {"maddq", Op::kMadd, Second::kQ},
    {"addi", Op::kAdd, Second::kI},
    {"maddi", Op::kMadd, Second::kI},
    {"subq", Op::kSub, Second::kQ},
    {"msubq", Op::kMsub, Second::kQ},
    {"subi", Op::kSub, Second::kI},
    {"msubi", Op::kMsub, Second::kI},
    {"add", Op::kAdd, Second::kFt},
    {"madd", Op::kMadd, Second::kFt},
    {"mul", Op::kMul, Second::kFt},
    {"max", Op::kMax, Second::kFt},
    {"sub", Op::kSub, Second::kFt},
    {"msub", Op::kMsub, Second::kFt},
    {"opmsub", Op::kOpmsub, Second::kFt},
    {"mini", Op::kMin, Second::kFt},
    {"addabc", Op::kAdd, Second::kBc, true},
    {"subabc", Op::kSub, Second::kBc, true},
    {"maddabc", Op::kMadd, Second::kBc, true},
    {"msubabc", Op::kMsub, Second::kBc, true},
    {"itof0", Op::kItof, Second::kNone, false, 0},
    {"itof4", Op::kItof, Second::kNone, false, 4},
    {"itof12", Op::kItof, Second::kNone, false, 12},
    {"itof15", Op::kItof, Second::kNone, false, 15},
    {"ftoi0", Op::kFtoi, Second::kNone, false, 0},
    {"ftoi4", Op::kFtoi, Second::kNone, false, 4},
    {"ftoi12", Op::kFtoi, Second::kNone, false, 12},
    {"ftoi15", Op::kFtoi, Second::kNone, false, 15},
    {"mulabc", Op::kMul, Second::kBc, true},
    {"mulaq", Op::kMul, Second::kQ, true},
    {"abs", Op::kAbs, Second::kNone},
    {"mulai", Op::kMul, Second::kI, true},
    {"clip", Op::kClip, Second::kFt},
    {"addaq", Op::kAdd, Second::kQ, true},
    {"maddaq", Op::kMadd, Second::kQ, true},
    {"addai", Op::kAdd, Second::kI, true},
    {"maddai", Op::kMadd, Second::kI, true},
    {"subaq", Op::kSub, Second::kQ, true},
    {"msubaq", Op::kMsub, Second::kQ, true},
    {"subai", Op::kSub, Second::kI, true},
    {"msubai", Op::kMsub, Second::kI, true},
    {"adda", Op::kAdd, Second::kFt, true},
    {"madda", Op::kMadd, Second::kFt, true},
    {"mula", Op::kMul, Second::kFt, true},
    {"suba", Op::kSub, Second::kFt, true},
    {"msuba", Op::kMsub, Second::kFt, true},
    {"opmula", Op::kOpmula, Second::kFt, true},
    {"nop", Op::kNop, Second::kNone},
};

// Plus or minus infinity becomes the largest finite float of the same sign; NaN and finite values
// pass through unchanged.
float clampInfinity(float f) {
  if (std::isinf(f)) return std::copysign(std::numeric_limits<float>::max(), f);
  return f;
}

// MAC and status from the written lanes: sign of lane k in bit 7 - k, zero
// in bit 3 - k; status bit 0 any zero, bit 1 any sign, bits 2-3 clear,
// bits 0-3 also or-ed into 6-9.
void setFlags(Vu0& v, const float lanes[4], Fields f) {
  uint32_t mac = 0;
  for (int lane = 0; lane < 4; ++lane) {
    if (!f.selects(lane)) continue;
    // -0.0f is not below zero but does equal it, so it sets only the zero bit; a NaN compares
    // false both times and sets neither.
    if (lanes[lane] < 0.0f) mac |= 0x80u >> lane;
    if (lanes[lane] == 0.0f) mac |= 0x08u >> lane;
  }
  // Bits 0-3 are recomputed and everything above, including the sticky copies in 6-9, is kept and
  // then or-ed; e.g. lanes (-1, 0, 2, 0) under dest xyzw give MAC 0x85 and add 0xC3 to status.
  uint32_t status = v.vi[16] & ~0xFu;
  if (mac & 0x0F) status |= 1;
  if (mac & 0xF0) status |= 2;
  v.vi[17] = mac;
  v.vi[16] = status | (status & 0xF) << 6;
}

// Only lanes the dest field selects are replaced; the others keep their previous value.
void write(u128& to, const float lanes[4], Fields f) {
  for (int lane = 0; lane < 4; ++lane) {
    if (f.selects(lane)) to.f[lane] = lanes[lane];
  }
}

float second(const Vu0& v, Second s, Fields f, int lane) {
  switch (s) {
    case Second::kBc:
      return v.vf[f.ft()].f[f.bc()];
    case Second::kQ:
      return std::bit_cast<float>(v.vi[22]);
    case Second::kI:
      return std::bit_cast<float>(v.vi[21]);
    case Second::kFt:
      return v.vf[f.ft()].f[lane];
    case Second::kNone:
      break;
  }
  // Reached only for kNone, whose rows never read a second operand.
  return 0.0f;
}

// What the upper operation leaves, in plain scalar C.
Vu0 expectUpper(Vu0 v, const UpperRow& row, Fields f) {
  // fs and ft are copied before anything is written, so a destination equal to a source still
  // reads the start values.
  const u128 fs = v.vf[f.fs()];
  const u128 ft = v.vf[f.ft()];
  float r[4];
  switch (row.op) {
    case Op::kItof:
      // ITOF converts the signed lane to float, rounded to nearest, then divides by 2^fraction,
      // e.g. itof12 of 4096 gives 1.0; ft is the destination, vf0 is skipped and no flags are set.
      for (int k = 0; k < 4; ++k) r[k] = static_cast<float>(fs.sw[k]) / static_cast<float>(1 << row.fraction);
      if (f.ft() != 0) write(v.vf[f.ft()], r, f);
      return v;
    case Op::kFtoi:
      for (int k = 0; k < 4; ++k) {
        // FTOI multiplies by 2^fraction first, then the cast truncates toward zero, e.g. ftoi4 of
        // 1.5 gives 24; only selected lanes of a nonzero ft change.
        if (f.selects(k) && f.ft() != 0)
          v.vf[f.ft()].sw[k] = static_cast<int32_t>(fs.f[k] * static_cast<float>(1 << row.fraction));
      }
      return v;
    case Op::kAbs:
      // fabs only clears the sign; ABS writes ft and, like the conversions, returns before flags
      // are set.
      for (int k = 0; k < 4; ++k) r[k] = std::fabs(fs.f[k]);
      if (f.ft() != 0) write(v.vf[f.ft()], r, f);
      return v;
    case Op::kClip: {
      // Compares x, y and z of fs with |ft.w|: bits 0-1 for x above or below, 2-3 for y, 4-5 for
      // z; vi18 shifts left 6 and keeps 24 bits, e.g. 0x123456 with judgement 0x09 becomes
      // 0x8D1589.
      const float w = std::fabs(ft.f[3]);
      const uint32_t judgement = (fs.f[0] > w ? 0x01u : 0u) | (fs.f[0] < -w ? 0x02u : 0u) | (fs.f[1] > w ? 0x04u : 0u) |
                                 (fs.f[1] < -w ? 0x08u : 0u) | (fs.f[2] > w ? 0x10u : 0u) | (fs.f[2] < -w ? 0x20u : 0u);
      v.vi[18] = (v.vi[18] << 6 | judgement) & 0xFFFFFF;
      return v;
    }
    case Op::kNop:
      return v;
    case Op::kOpmsub:
      // Cross-product order: each lane takes fs and ft from the other two lanes, and w is +0,
      // which setFlags counts as a zero whenever dest selects w.
      r[0] = v.acc.f[0] - fs.f[1] * ft.f[2];
      r[1] = v.acc.f[1] - fs.f[2] * ft.f[0];
      r[2] = v.acc.f[2] - fs.f[0] * ft.f[1];
      r[3] = 0.0f;
      break;
    case Op::kOpmula:
      // The same products as OPMSUB without the accumulator; the row's toAcc sends them into the
      // accumulator.
      r[0] = fs.f[1] * ft.f[2];
      r[1] = fs.f[2] * ft.f[0];
      r[2] = fs.f[0] * ft.f[1];
      r[3] = 0.0f;
      break;
    default:
      for (int k = 0; k < 4; ++k) {
        const float a = fs.f[k];
        const float b = second(v, row.second, f, k);
        // The accumulator lane as it was before this instruction, read by MADD and MSUB.
        const float acc = v.acc.f[k];
        switch (row.op) {
          case Op::kAdd:
            r[k] = a + b;
            break;
          case Op::kSub:
            r[k] = a - b;
            break;
          case Op::kMul:
            r[k] = a * b;
            break;
          case Op::kMadd:
            r[k] = acc + a * b;
            break;
          case Op::kMsub:
            r[k] = acc - a * b;
            break;
          case Op::kMax:
            // b wins only when strictly greater, or for MIN strictly smaller, so ties, +0 against
            // -0 included, give fs's lane.
            r[k] = b > a ? b : a;
            break;
          case Op::kMin:
            r[k] = b < a ? b : a;
            break;
          default:
            break;
        }
      }
  }
  // Clamping comes before both the write and the flags, so a clamped lane is flagged by the finite
  // value it became.
  for (float& lane : r) lane = clampInfinity(lane);
  // Accumulator rows always write; other rows skip fd = 0, leaving vf0 alone while flags below are
  // still set.
  if (row.toAcc) {
    write(v.acc, r, f);
  } else if (f.fd() != 0) {
    write(v.vf[f.fd()], r, f);
  }
  // MAX and MIN leave MAC and status as they were.
  if (row.op != Op::kMax && row.op != Op::kMin) setFlags(v, r, f);
  return v;
}

TEST(Cop2Macro, UpperOperationsEqualScalarC) {
  const AsmTable table("vu-macro");
  EeMachine m;
  for (const UpperRow& row : kUpper) {
    SCOPED_TRACE(row.label);
    const Fields f{table.word(row.label)};
    // A fresh start state for each row, so every word is judged from the same registers and
    // memory.
    const Vu0 start = startState();
    load(m, start);
    m.execute(f.word);
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << m.cpu.stopDetail;
    expectSame(expectUpper(start, row, f), read(m));
  }
}

// The lower and integer rows: what each does to the start state, by hand.
struct LowerRow {
  const char* label;
  std::function<void(Vu0&)> effect;
};

// Same dest bit order as Fields::selects, copying raw words so that stored data keeps its exact
// bits.
void setLanes(u128& to, uint32_t dest, const u128& from) {
  for (int lane = 0; lane < 4; ++lane) {
    if (dest >> (3 - lane) & 1) to.uw[lane] = from.uw[lane];
  }
}
// The same raw word in all four lanes.
u128 splat(uint32_t value) { return u128{.uw = {value, value, value, value}}; }
float divided(float a, float b) { return a / b; }  // finite operands, nonzero divisors here

// Each effect changes only what its instruction should change, applied to a copy of startState;
// everything else must stay equal.
const LowerRow kLower[] = {
    {"move", [](Vu0& v) { v.vf[1] = v.vf[2]; }},  // .xyzw
    {"mr32",
     [](Vu0& v) {  // .xz: x = fs.y, z = fs.w
       v.vf[3].uw[0] = v.vf[4].uw[1];
       v.vf[3].uw[2] = v.vf[4].uw[3];
     }},
    {"lqi",
     [](Vu0& v) {  // vi6 = 300: quadword 44, then 301
       // vi6 = 300 wraps to quadword 44 for the access, but the register keeps the unwrapped 301
       // afterwards.
       v.vf[5] = v.data[44];
       v.vi[6] = 301;
     }},
    {"sqi",
     [](Vu0& v) {  // .yw at vi8 = 255, then 256
       // 0b0101 selects y and w; x and z of quadword 255 keep their start words.
       setLanes(v.data[255], 0b0101, v.vf[7]);
       v.vi[8] = 256;
     }},
    {"lqd",
     [](Vu0& v) {  // .xy; vi10 = 0 steps back to 0xFFFF: quadword 255
       // The decrement comes before the access and wraps at 16 bits, and 0xFFFF modulo 256 is
       // quadword 255.
       v.vi[10] = 0xFFFF;
       setLanes(v.vf[9], 0b1100, v.data[255]);
     }},
    {"sqd",
     [](Vu0& v) {  // .zw; vi12 = 257 steps back to 256: quadword 0
       v.vi[12] = 256;
       setLanes(v.data[0], 0b0011, v.vf[11]);
     }},
    {"div", [](Vu0& v) { v.vi[22] = bits(divided(v.vf[13].f[0], v.vf[14].f[1])); }},
    {"sqrt", [](Vu0& v) { v.vi[22] = bits(std::sqrt(std::fabs(v.vf[15].f[2]))); }},
    {"rsqrt", [](Vu0& v) { v.vi[22] = bits(divided(v.vf[16].f[3], std::sqrt(std::fabs(v.vf[17].f[0])))); }},
    {"waitq", [](Vu0&) {}},
    {"mtir", [](Vu0& v) { v.vi[1] = v.vf[18].uw[1] & 0xFFFF; }},
    {"mfir",
     [](Vu0& v) {  // vi2 = 7
       // All four lanes take vi2's value.
       v.vf[19] = splat(7);
     }},
    {"ilwr",
     [](Vu0& v) {  // .x at vi4 = 513: quadword 1
       // The low 16 bits of quadword 1's x word: 0xA5000100 & 0xFFFF = 0x0100.
       v.vi[3] = v.data[1].uw[0] & 0xFFFF;
     }},
    {"iswr",
     [](Vu0& v) {  // .w at vi6 = 300: quadword 44 takes vi5 = 16
       // Only quadword 44's w word changes; its other lanes keep their start words.
       v.data[44].uw[3] = 16;
     }},
    {"rnext",
     [](Vu0& v) {  // 0x3F812345 shifted once: bit 22 (0) ^ bit 4 (0) enters at bit 0
       v.vi[20] = 0x3F82468A;
       v.vf[20] = splat(0x3F82468A);
     }},
    {"rget", [](Vu0& v) { setLanes(v.vf[21], 0b1100, splat(v.vi[20])); }},
    {"rinit", [](Vu0& v) { v.vi[20] = (v.vf[22].uw[2] & 0x7FFFFF) | 0x3F800000; }},
    {"rxor", [](Vu0& v) { v.vi[20] = ((v.vf[23].uw[3] ^ v.vi[20]) & 0x7FFFFF) | 0x3F800000; }},
    {"iadd", [](Vu0& v) { v.vi[1] = v.vi[2] + v.vi[3]; }},
    {"isub", [](Vu0& v) { v.vi[4] = (v.vi[5] - v.vi[6]) & 0xFFFF; }},  // 16 - 300
    {"iaddi", [](Vu0& v) { v.vi[7] = (v.vi[8] - 16) & 0xFFFF; }},
    {"iand", [](Vu0& v) { v.vi[9] = v.vi[10] & v.vi[11]; }},
    {"ior", [](Vu0& v) { v.vi[12] = v.vi[13] | v.vi[14]; }},
};

TEST(Cop2Macro, LowerAndIntegerOperationsTakeEffectAtOnce) {
  const AsmTable table("vu-macro");
  EeMachine m;
  for (const LowerRow& row : kLower) {
    SCOPED_TRACE(row.label);
    const Vu0 start = startState();
    Vu0 expected = start;
    // The expected state is the start state with this row's effect applied by hand.
    row.effect(expected);
    load(m, start);
    m.execute(table.word(row.label));
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << m.cpu.stopDetail;
    expectSame(expected, read(m));
  }
}

// The form recompiled code calls: vuMacroUpper with the operation number fixed.
template <uint32_t number>
void callIfDefined(CpuState& s, uint32_t word) {
  // if constexpr keeps vuMacroUpper from being instantiated for numbers that have no definition.
  if constexpr (vuMacroUpperDefined(number)) vuMacroUpper<number>(s, word);
}
template <uint32_t... numbers>
void callWithNumber(uint32_t number, CpuState& s, uint32_t word, std::integer_sequence<uint32_t, numbers...>) {
  ((number == numbers ? callIfDefined<numbers>(s, word) : void()), ...);
}
template <uint32_t... numbers>
constexpr bool definedAsListed(std::integer_sequence<uint32_t, numbers...>) {
  // Upper operations: funct 0x00-0x2F, special indexes 0x00-0x2F but 0x2B.
  return (
      (vuMacroUpperDefined(numbers) == (numbers < 0x30 || (numbers >= 0x80 && numbers < 0xB0 && numbers != 0xAB))) &&
      ...);
}
// Checked at compile time over all 256 numbers, so the defined set is exactly funct 0x00-0x2F and
// 0x80-0xAF without 0xAB.
static_assert(definedAsListed(std::make_integer_sequence<uint32_t, 0x100>{}));

TEST(Cop2Macro, RecompiledFormAgreesWithTheInterpreter) {
  const AsmTable table("vu-macro");
  EeMachine m;
  for (const UpperRow& row : kUpper) {
    SCOPED_TRACE(row.label);
    const uint32_t word = table.word(row.label);
    // Every row must map to a defined number; otherwise callWithNumber would call nothing.
    ASSERT_TRUE(vuMacroUpperDefined(vuMacroNumber(word)));
    // Both the interpreter run and the direct call start from the same freshly loaded state, so
    // their end states must match bit for bit.
    load(m, startState());
    m.execute(word);
    const Vu0 interpreted = read(m);
    load(m, startState());
    callWithNumber(vuMacroNumber(word), m.s, word, std::make_integer_sequence<uint32_t, 0x100>{});
    expectSame(interpreted, read(m));
  }
}

TEST(Cop2Macro, CallmsOperandIsAByteAddress) {
  const AsmTable table("vu-macro");
  EXPECT_EQ(table.word("callms"), 0x4A000838u);  // vcallms 0x100
  EXPECT_EQ(table.word("callmsr"), 0x4A00D839u);
}

}  // namespace
