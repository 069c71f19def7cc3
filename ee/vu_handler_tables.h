#pragma once
// Which handler runs each half of a VU pair, as constexpr rows expanded at
// compile time into directly indexed tables. Every handler is named by the
// expression that calls it, so the name stored in a decoded pair is exactly
// the call that generated code makes. A duplicate row or a row outside its
// table does not compile.
#include <array>
#include <cstddef>

#include "ee/vu_ops.h"
#include "ee/vu_types.h"

namespace vu {

template <typename Fn>
struct Named {
  Fn fn;
  const char* name;
};
using UpperSlot = Named<VuMicro::UpperHandler>;
using LowerCall = Named<VuMicro::LowerHandler>;

// A handler and the expression that names it.
#define VU_HANDLER(...) {&__VA_ARGS__, #__VA_ARGS__}

// Not constexpr: calling it while building a table makes the table ill-formed.
void handlerTableError(const char* why);

// Upper operations: a range of funct values or special indexes (the
// broadcast forms take four codes, one per lane).
struct UpperRow {
  u8 first;
  u8 last;
  UpperSlot slot;
};

// Evaluates any upper word; every operation without a row of its own.
inline constexpr UpperSlot kUpperGeneric = VU_HANDLER(VuMicro::upperGeneric);

template <std::size_t kSize, std::size_t N>
consteval std::array<UpperSlot, kSize> makeUpperTable(const UpperRow (&rows)[N]) {
  std::array<UpperSlot, kSize> table{};
  table.fill(kUpperGeneric);
  std::array<bool, kSize> listed{};
  for (const UpperRow& row : rows) {
    if (row.last < row.first || row.last >= kSize) handlerTableError("row outside its table");
    for (std::size_t code = row.first; code <= row.last; ++code) {
      if (listed[code]) handlerTableError("two rows for one encoding");
      listed[code] = true;
      table[code] = row.slot;
    }
  }
  return table;
}

// By funct; funct 0x2E (OPMSUB), the undefined 0x30-0x3B and the special
// group 0x3C-0x3F stay with the generic evaluator.
inline constexpr UpperRow kUpperFunctRows[] = {
    {0x00, 0x03, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kBc, false>)},
    {0x04, 0x07, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kBc, false>)},
    {0x08, 0x0B, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kBc, false>)},
    {0x0C, 0x0F, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kBc, false>)},
    {0x10, 0x13, VU_HANDLER(VuMicro::upperArith<vuops::kMax, vuops::kBc, false>)},
    {0x14, 0x17, VU_HANDLER(VuMicro::upperArith<vuops::kMin, vuops::kBc, false>)},
    {0x18, 0x1B, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kBc, false>)},
    {0x1C, 0x1C, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kQ, false>)},
    {0x1D, 0x1D, VU_HANDLER(VuMicro::upperArith<vuops::kMax, vuops::kI, false>)},
    {0x1E, 0x1E, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kI, false>)},
    {0x1F, 0x1F, VU_HANDLER(VuMicro::upperArith<vuops::kMin, vuops::kI, false>)},
    {0x20, 0x20, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kQ, false>)},
    {0x21, 0x21, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kQ, false>)},
    {0x22, 0x22, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kI, false>)},
    {0x23, 0x23, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kI, false>)},
    {0x24, 0x24, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kQ, false>)},
    {0x25, 0x25, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kQ, false>)},
    {0x26, 0x26, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kI, false>)},
    {0x27, 0x27, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kI, false>)},
    {0x28, 0x28, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kFt, false>)},
    {0x29, 0x29, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kFt, false>)},
    {0x2A, 0x2A, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kFt, false>)},
    {0x2B, 0x2B, VU_HANDLER(VuMicro::upperArith<vuops::kMax, vuops::kFt, false>)},
    {0x2C, 0x2C, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kFt, false>)},
    {0x2D, 0x2D, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kFt, false>)},
    {0x2F, 0x2F, VU_HANDLER(VuMicro::upperArith<vuops::kMin, vuops::kFt, false>)},
};
inline constexpr std::array<UpperSlot, 64> kUpperByFunct = makeUpperTable<64>(kUpperFunctRows);

// By special index; 0x2B (undefined), 0x2E (OPMULA) and 0x30-0x7F stay with
// the generic evaluator.
inline constexpr UpperRow kUpperSpecialRows[] = {
    {0x00, 0x03, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kBc, true>)},
    {0x04, 0x07, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kBc, true>)},
    {0x08, 0x0B, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kBc, true>)},
    {0x0C, 0x0F, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kBc, true>)},
    {0x10, 0x10, VU_HANDLER(VuMicro::upperItof<0>)},
    {0x11, 0x11, VU_HANDLER(VuMicro::upperItof<4>)},
    {0x12, 0x12, VU_HANDLER(VuMicro::upperItof<12>)},
    {0x13, 0x13, VU_HANDLER(VuMicro::upperItof<15>)},
    {0x14, 0x14, VU_HANDLER(VuMicro::upperFtoi<0>)},
    {0x15, 0x15, VU_HANDLER(VuMicro::upperFtoi<4>)},
    {0x16, 0x16, VU_HANDLER(VuMicro::upperFtoi<12>)},
    {0x17, 0x17, VU_HANDLER(VuMicro::upperFtoi<15>)},
    {0x18, 0x1B, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kBc, true>)},
    {0x1C, 0x1C, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kQ, true>)},
    {0x1D, 0x1D, VU_HANDLER(VuMicro::upperAbs)},
    {0x1E, 0x1E, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kI, true>)},
    {0x1F, 0x1F, VU_HANDLER(VuMicro::upperClip)},
    {0x20, 0x20, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kQ, true>)},
    {0x21, 0x21, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kQ, true>)},
    {0x22, 0x22, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kI, true>)},
    {0x23, 0x23, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kI, true>)},
    {0x24, 0x24, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kQ, true>)},
    {0x25, 0x25, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kQ, true>)},
    {0x26, 0x26, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kI, true>)},
    {0x27, 0x27, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kI, true>)},
    {0x28, 0x28, VU_HANDLER(VuMicro::upperArith<vuops::kAdd, vuops::kFt, true>)},
    {0x29, 0x29, VU_HANDLER(VuMicro::upperArith<vuops::kMadd, vuops::kFt, true>)},
    {0x2A, 0x2A, VU_HANDLER(VuMicro::upperArith<vuops::kMul, vuops::kFt, true>)},
    {0x2C, 0x2C, VU_HANDLER(VuMicro::upperArith<vuops::kSub, vuops::kFt, true>)},
    {0x2D, 0x2D, VU_HANDLER(VuMicro::upperArith<vuops::kMsub, vuops::kFt, true>)},
    {0x2F, 0x2F, VU_HANDLER(VuMicro::upperNop)},
};
inline constexpr std::array<UpperSlot, upperspecial::kCount> kUpperBySpecial =
    makeUpperTable<upperspecial::kCount>(kUpperSpecialRows);

// Lower operations. The immediate a fast handler takes, already extracted.
enum class Imm : u8 { kNone, kSimm11, kImm15, kSimm5 };

// What a fast handler relies on the decoder to have checked; a word that
// fails the check gets the named fallback instead.
enum class Needs : u8 {
  kNothing,
  kFtElseGeneric,      // LQ, LQI: a load into vf0 is left to the generic evaluator
  kFtAndDestElseNop,   // MOVE, MFIR: into vf0 or into no lane, nothing happens
};

struct LowerSlot {
  LowerCall call;
  Imm imm = Imm::kNone;
  Needs needs = Needs::kNothing;
};

struct LowerRow {
  u8 code;
  LowerSlot slot;
};

// Evaluates any lower word; every operation without a row of its own.
inline constexpr LowerCall kLowerGeneric = VU_HANDLER(VuMicro::lowerGeneric);
inline constexpr LowerCall kLowerNop = VU_HANDLER(VuMicro::lowerNop);

template <std::size_t kSize, std::size_t N>
consteval std::array<LowerSlot, kSize> makeLowerTable(const LowerRow (&rows)[N]) {
  std::array<LowerSlot, kSize> table{};
  table.fill({kLowerGeneric});
  std::array<bool, kSize> listed{};
  for (const LowerRow& row : rows) {
    if (row.code >= kSize) handlerTableError("row outside its table");
    if (listed[row.code]) handlerTableError("two rows for one encoding");
    listed[row.code] = true;
    table[row.code] = row.slot;
  }
  return table;
}

// By opcode. The status-flag group 0x14-0x17 and every other opcode go to
// the generic evaluator; opcode 0x40 selects by funct.
inline constexpr LowerRow kLowerOpcodeRows[] = {
    {lowerop::kLq, {VU_HANDLER(VuMicro::lowerLq), Imm::kSimm11, Needs::kFtElseGeneric}},
    {lowerop::kSq, {VU_HANDLER(VuMicro::lowerSq), Imm::kSimm11}},
    {lowerop::kIlw, {VU_HANDLER(VuMicro::lowerInteger), Imm::kSimm11}},
    {lowerop::kIsw, {VU_HANDLER(VuMicro::lowerInteger), Imm::kSimm11}},
    {lowerop::kIaddiu, {VU_HANDLER(VuMicro::lowerIaddiu), Imm::kImm15}},
    {lowerop::kIsubiu, {VU_HANDLER(VuMicro::lowerIsubiu), Imm::kImm15}},
    {lowerop::kFceq, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kFcset, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kFcand, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kFcor, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kFmeq, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kFmand, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kFmor, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kFcget, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerop::kB, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kBal, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kJr, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kJalr, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kIbeq, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kIbne, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kIbltz, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kIbgtz, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kIblez, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
    {lowerop::kIbgez, {VU_HANDLER(VuMicro::lowerBranch), Imm::kSimm11}},
};
inline constexpr std::array<LowerSlot, lowerop::kCount> kLowerByOpcode = makeLowerTable<lowerop::kCount>(kLowerOpcodeRows);

// Opcode 0x40 by funct below 0x3C.
inline constexpr LowerRow kLowerFunctRows[] = {
    {lowerfunct::kIadd, {VU_HANDLER(VuMicro::lowerIadd)}},
    {lowerfunct::kIsub, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerfunct::kIaddi, {VU_HANDLER(VuMicro::lowerIaddi), Imm::kSimm5}},
    {lowerfunct::kIand, {VU_HANDLER(VuMicro::lowerInteger)}},
    {lowerfunct::kIor, {VU_HANDLER(VuMicro::lowerInteger)}},
};
inline constexpr std::array<LowerSlot, lowerfunct::kSpecial> kLowerByFunct =
    makeLowerTable<lowerfunct::kSpecial>(kLowerFunctRows);

// Opcode 0x40, funct 0x3C-0x3F, by special index. MR32, LQD, SQD, ILWR,
// ISWR, the R and P operations, MFP, XTOP and XITOP have no fast handler.
inline constexpr LowerRow kLowerSpecialRows[] = {
    {lowerspecial::kMove, {VU_HANDLER(VuMicro::lowerMove), Imm::kNone, Needs::kFtAndDestElseNop}},
    {lowerspecial::kLqi, {VU_HANDLER(VuMicro::lowerLqi), Imm::kNone, Needs::kFtElseGeneric}},
    {lowerspecial::kSqi, {VU_HANDLER(VuMicro::lowerSqi)}},
    {lowerspecial::kDiv, {VU_HANDLER(VuMicro::lowerDiv)}},
    {lowerspecial::kSqrt, {VU_HANDLER(VuMicro::lowerDiv)}},
    {lowerspecial::kRsqrt, {VU_HANDLER(VuMicro::lowerDiv)}},
    {lowerspecial::kWaitq, {VU_HANDLER(VuMicro::lowerNop)}},
    {lowerspecial::kMtir, {VU_HANDLER(VuMicro::lowerMtir)}},
    {lowerspecial::kMfir, {VU_HANDLER(VuMicro::lowerMfir), Imm::kNone, Needs::kFtAndDestElseNop}},
    {lowerspecial::kXgkick, {VU_HANDLER(VuMicro::lowerXgkick)}},
    {lowerspecial::kWaitp, {VU_HANDLER(VuMicro::lowerNop)}},
};
inline constexpr std::array<LowerSlot, lowerspecial::kCount> kLowerBySpecial =
    makeLowerTable<lowerspecial::kCount>(kLowerSpecialRows);

#undef VU_HANDLER

}  // namespace vu
