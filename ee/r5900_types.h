#pragma once
// The R5900 instruction word: its fields, the encodings of every opcode group
// (enum values are the encodings) and the conversions the handlers share.
#include "common/types.h"

namespace r5900 {

// The general registers by their names in the calling convention.
enum Gpr : u32 {
  kZero, kAt, kV0, kV1, kA0, kA1, kA2, kA3,
  kT0, kT1, kT2, kT3, kT4, kT5, kT6, kT7,
  kS0, kS1, kS2, kS3, kS4, kS5, kS6, kS7,
  kT8, kT9, kK0, kK1, kGp, kSp, kFp, kRa,
};

// COP0 Status (register 12).
namespace status {
inline constexpr u32 kIe = 1u << 0;       // interrupts enabled (together with EIE)
inline constexpr u32 kExl = 1u << 1;      // exception level: an exception is being handled
inline constexpr u32 kErl = 1u << 2;      // error level
inline constexpr u32 kKsuUser = 2u << 3;  // KSU, bits 3-4: user mode
inline constexpr u32 kIm2 = 1u << 10;     // INT0 (the interrupt controller) unmasked
inline constexpr u32 kIm3 = 1u << 11;     // INT1 (the DMA controller) unmasked
inline constexpr u32 kEie = 1u << 16;     // interrupts enabled: set by EI, cleared by DI
inline constexpr u32 kEdi = 1u << 17;     // EI and DI usable outside kernel mode
inline constexpr u32 kCu0 = 1u << 28;     // coprocessors 0, 1 and 2 usable
inline constexpr u32 kCu1 = 1u << 29;
inline constexpr u32 kCu2 = 1u << 30;
}  // namespace status

// Sign extension of a 32-bit result into a 64-bit register.
constexpr u64 sext32(u32 value) { return static_cast<u64>(static_cast<s64>(static_cast<s32>(value))); }

// The field that selects a slot in a decode table.
enum class Field : u8 {
  kOp,           // bits 26-31
  kRs,           // bits 21-25 (COP fmt)
  kRt,           // bits 16-20
  kFunct,        // bits 0-5
  kSa,           // bits 6-10: the operation within MMI0-MMI3, PMFHL and PMTHL
  kBranchForm,   // bits 16-17 of a coprocessor branch: bit 16 true/false, bit 17 likely
};

// Where a field lies: (word >> shift) & mask.
struct FieldBits {
  u32 shift;
  u32 mask;
};
constexpr FieldBits fieldBits(Field f) {
  switch (f) {
    case Field::kOp: return {26, 63};
    case Field::kRs: return {21, 31};
    case Field::kRt: return {16, 31};
    case Field::kFunct: return {0, 63};
    case Field::kSa: return {6, 31};
    case Field::kBranchForm: return {16, 3};
  }
  return {0, 0};
}

struct Instruction {
  u32 word;

  constexpr u32 op() const { return word >> 26; }
  constexpr u32 rs() const { return (word >> 21) & 31; }
  constexpr u32 rt() const { return (word >> 16) & 31; }
  constexpr u32 rd() const { return (word >> 11) & 31; }
  constexpr u32 sa() const { return (word >> 6) & 31; }
  constexpr u32 funct() const { return word & 63; }
  constexpr s32 imm() const { return static_cast<s16>(word & 0xFFFF); }  // sign-extended
  constexpr u32 uimm() const { return word & 0xFFFF; }                    // zero-extended
  constexpr u32 target() const { return word & 0x3FFFFFF; }
  constexpr u32 breakCode() const { return (word >> 6) & 0xFFFFF; }
  // COP1 names of the same fields.
  constexpr u32 fmt() const { return rs(); }
  constexpr u32 ft() const { return rt(); }
  constexpr u32 fs() const { return rd(); }
  constexpr u32 fd() const { return sa(); }
  // Coprocessor branches: which condition value branches, and the likely form.
  constexpr bool branchOnTrue() const { return (word >> 16) & 1; }
  constexpr bool branchLikely() const { return (word >> 17) & 1; }
  constexpr bool cop2Macro() const { return (word >> 25) & 1; }  // CO bit: a VU0 macro operation

};

// Main opcodes (bits 26-31).
namespace op {
enum : u8 {
  kSpecial = 0, kRegimm = 1, kJ = 2, kJal = 3, kBeq = 4, kBne = 5, kBlez = 6, kBgtz = 7,
  kAddi = 8, kAddiu = 9, kSlti = 10, kSltiu = 11, kAndi = 12, kOri = 13, kXori = 14, kLui = 15,
  kCop0 = 16, kCop1 = 17, kCop2 = 18, kCop3 = 19, kBeql = 20, kBnel = 21, kBlezl = 22, kBgtzl = 23,
  kDaddi = 24, kDaddiu = 25, kLdl = 26, kLdr = 27, kMmi = 28, kOp29 = 29, kLq = 30, kSq = 31,
  kLb = 32, kLh = 33, kLwl = 34, kLw = 35, kLbu = 36, kLhu = 37, kLwr = 38, kLwu = 39,
  kSb = 40, kSh = 41, kSwl = 42, kSw = 43, kSdl = 44, kSdr = 45, kSwr = 46, kCache = 47,
  kLl = 48, kLwc1 = 49, kLwc2 = 50, kPref = 51, kLld = 52, kLdc1 = 53, kLqc2 = 54, kLd = 55,
  kSc = 56, kSwc1 = 57, kSwc2 = 58, kOp59 = 59, kScd = 60, kSdc1 = 61, kSqc2 = 62, kSd = 63,
};
}  // namespace op

// SPECIAL (op 0), by funct.
namespace special {
enum : u8 {
  kSll = 0, kSrl = 2, kSra = 3, kSllv = 4, kSrlv = 6, kSrav = 7,
  kJr = 8, kJalr = 9, kMovz = 10, kMovn = 11, kSyscall = 12, kBreak = 13, kSync = 15,
  kMfhi = 16, kMthi = 17, kMflo = 18, kMtlo = 19, kDsllv = 20, kDsrlv = 22, kDsrav = 23,
  kMult = 24, kMultu = 25, kDiv = 26, kDivu = 27,
  kAdd = 32, kAddu = 33, kSub = 34, kSubu = 35, kAnd = 36, kOr = 37, kXor = 38, kNor = 39,
  kMfsa = 40, kMtsa = 41, kSlt = 42, kSltu = 43, kDadd = 44, kDaddu = 45, kDsub = 46, kDsubu = 47,
  kTge = 48, kTgeu = 49, kTlt = 50, kTltu = 51, kTeq = 52, kTne = 54,
  kDsll = 56, kDsrl = 58, kDsra = 59, kDsll32 = 60, kDsrl32 = 62, kDsra32 = 63,
};
}  // namespace special

// REGIMM (op 1), by rt.
namespace regimm {
enum : u8 {
  kBltz = 0, kBgez = 1, kBltzl = 2, kBgezl = 3,
  kTgei = 8, kTgeiu = 9, kTlti = 10, kTltiu = 11, kTeqi = 12, kTnei = 14,
  kBltzal = 16, kBgezal = 17, kBltzall = 18, kBgezall = 19,
  kMtsab = 24, kMtsah = 25,
};
}  // namespace regimm

// MMI (op 28), by funct; funct 8, 9, 40 and 41 are the sub-groups MMI0-MMI3,
// which select by sa, as do PMFHL and PMTHL.
namespace mmiop {
enum : u8 {
  kMadd = 0, kMaddu = 1, kPlzcw = 4, kMmi0 = 8, kMmi2 = 9,
  kMfhi1 = 16, kMthi1 = 17, kMflo1 = 18, kMtlo1 = 19, kMult1 = 24, kMultu1 = 25, kDiv1 = 26, kDivu1 = 27,
  kMadd1 = 32, kMaddu1 = 33, kMmi1 = 40, kMmi3 = 41, kPmfhl = 48, kPmthl = 49,
  kPsllh = 52, kPsrlh = 54, kPsrah = 55, kPsllw = 60, kPsrlw = 62, kPsraw = 63,
};
}  // namespace mmiop
namespace mmi0 {
enum : u8 {
  kPaddw = 0, kPsubw = 1, kPcgtw = 2, kPmaxw = 3, kPaddh = 4, kPsubh = 5, kPcgth = 6, kPmaxh = 7,
  kPaddb = 8, kPsubb = 9, kPcgtb = 10,
  kPaddsw = 16, kPsubsw = 17, kPextlw = 18, kPpacw = 19, kPaddsh = 20, kPsubsh = 21, kPextlh = 22, kPpach = 23,
  kPaddsb = 24, kPsubsb = 25, kPextlb = 26, kPpacb = 27, kPext5 = 30, kPpac5 = 31,
};
}  // namespace mmi0
namespace mmi1 {
enum : u8 {
  kPabsw = 1, kPceqw = 2, kPminw = 3, kPadsbh = 4, kPabsh = 5, kPceqh = 6, kPminh = 7, kPceqb = 10,
  kPadduw = 16, kPsubuw = 17, kPextuw = 18, kPadduh = 20, kPsubuh = 21, kPextuh = 22,
  kPaddub = 24, kPsubub = 25, kPextub = 26, kQfsrv = 27,
};
}  // namespace mmi1
namespace mmi2 {
enum : u8 {
  kPmaddw = 0, kPsllvw = 2, kPsrlvw = 3, kPmsubw = 4, kPmfhi = 8, kPmflo = 9, kPinth = 10, kPmultw = 12,
  kPdivw = 13, kPcpyld = 14, kPmaddh = 16, kPhmadh = 17, kPand = 18, kPxor = 19, kPmsubh = 20, kPhmsbh = 21,
  kPexeh = 26, kPrevh = 27, kPmulth = 28, kPdivbw = 29, kPexew = 30, kProt3w = 31,
};
}  // namespace mmi2
namespace mmi3 {
enum : u8 {
  kPmadduw = 0, kPsravw = 3, kPmthi = 8, kPmtlo = 9, kPinteh = 10, kPmultuw = 12, kPdivuw = 13, kPcpyud = 14,
  kPor = 18, kPnor = 19, kPexch = 26, kPcpyh = 27, kPexcw = 30,
};
}  // namespace mmi3
// The forms of PMFHL and PMTHL, by sa.
namespace hilo {
enum : u8 { kLw = 0, kUw = 1, kSlw = 2, kLh = 3, kSh = 4 };
}  // namespace hilo

// Coprocessor branches, by bits 16-17 (bit 16: branch on true, bit 17: likely).
namespace bc {
enum : u8 { kFalse = 0, kTrue = 1, kFalseLikely = 2, kTrueLikely = 3 };
}  // namespace bc

// COP0 (op 16), by rs; the CO group (rs 16) by funct.
namespace cop0 {
enum : u8 { kMf = 0, kMt = 4, kBc = 8, kCo = 16 };
enum : u8 { kTlbr = 1, kTlbwi = 2, kTlbwr = 6, kTlbp = 8, kEret = 24, kEi = 56, kDi = 57 };
}  // namespace cop0

// COP1 (op 17), by fmt (rs); the S and W formats by funct.
namespace cop1 {
enum : u8 { kMf = 0, kCf = 2, kMt = 4, kCt = 6, kBc = 8, kS = 16, kW = 20 };
}  // namespace cop1
namespace cop1s {
enum : u8 {
  kAdd = 0, kSub = 1, kMul = 2, kDiv = 3, kSqrt = 4, kAbs = 5, kMov = 6, kNeg = 7,
  kRsqrt = 22, kAdda = 24, kSuba = 25, kMula = 26, kMadd = 28, kMsub = 29, kMadda = 30, kMsuba = 31,
  kCvtW = 36, kMax = 40, kMin = 41, kCf = 48, kCeq = 50, kClt = 52, kCle = 54,
};
}  // namespace cop1s
namespace cop1w {
enum : u8 { kCvtS = 32 };
}  // namespace cop1w

// COP2 (op 18), by rs; rs 16-31 (the CO bit) are VU0 macro operations.
namespace cop2 {
enum : u8 { kQmf = 1, kCf = 2, kQmt = 5, kCt = 6, kBc = 8, kMacroFirst = 16 };
}  // namespace cop2

}  // namespace r5900
