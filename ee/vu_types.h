#pragma once
// The two words of a VU micro instruction pair: their fields, the encodings of
// the upper and lower operations (enum values are the encodings) and the
// classes of operation that decoding, the flag look-ahead and the evaluators
// share. The upper word sits at the higher address of a pair (bits 32-63),
// the lower word at the lower one.
#include <cstring>

#include "common/types.h"

namespace vu {

// Integer and control registers with a fixed role.
enum Vi : u32 {
  kViClipResult = 1,  // receives FCEQ, FCAND and FCOR
  kViStatus = 16,
  kViMac = 17,
  kViClip = 18,
  kViR = 20,
  kViI = 21,
  kViQ = 22,
  kViCmsar0 = 27,
};

// Upper operations by funct (bits 0-5); 0x3C-0x3F select by special index.
namespace upperop {
enum : u8 {
  kAddBc = 0x00, kSubBc = 0x04, kMaddBc = 0x08, kMsubBc = 0x0C,  // + bc
  kMaxBc = 0x10, kMiniBc = 0x14, kMulBc = 0x18,                  // + bc
  kMulq = 0x1C, kMaxi = 0x1D, kMuli = 0x1E, kMinii = 0x1F,
  kAddq = 0x20, kMaddq = 0x21, kAddi = 0x22, kMaddi = 0x23,
  kSubq = 0x24, kMsubq = 0x25, kSubi = 0x26, kMsubi = 0x27,
  kAdd = 0x28, kMadd = 0x29, kMul = 0x2A, kMax = 0x2B, kSub = 0x2C, kMsub = 0x2D, kOpmsub = 0x2E, kMini = 0x2F,
  kFirstUndefined = 0x30,  // 0x30-0x3B
  kSpecial = 0x3C,         // 0x3C-0x3F
};
}  // namespace upperop

// Upper special operations by index (bits 6-10 << 2 | bits 0-1).
namespace upperspecial {
enum : u8 {
  kAddaBc = 0x00, kSubaBc = 0x04, kMaddaBc = 0x08, kMsubaBc = 0x0C,  // + bc
  kItof0 = 0x10, kItof4 = 0x11, kItof12 = 0x12, kItof15 = 0x13,
  kFtoi0 = 0x14, kFtoi4 = 0x15, kFtoi12 = 0x16, kFtoi15 = 0x17,
  kMulaBc = 0x18,  // + bc
  kMulaq = 0x1C, kAbs = 0x1D, kMulai = 0x1E, kClip = 0x1F,
  kAddaq = 0x20, kMaddaq = 0x21, kAddai = 0x22, kMaddai = 0x23,
  kSubaq = 0x24, kMsubaq = 0x25, kSubai = 0x26, kMsubai = 0x27,
  kAdda = 0x28, kMadda = 0x29, kMula = 0x2A, kSuba = 0x2C, kMsuba = 0x2D, kOpmula = 0x2E, kNop = 0x2F,
  kCount = 0x80,  // 0x2B and 0x30-0x7F are undefined
};
}  // namespace upperspecial

// Lower operations by opcode (bits 25-31).
namespace lowerop {
enum : u8 {
  kLq = 0x00, kSq = 0x01, kIlw = 0x04, kIsw = 0x05, kIaddiu = 0x08, kIsubiu = 0x09,
  kFceq = 0x10, kFcset = 0x11, kFcand = 0x12, kFcor = 0x13,
  kFseq = 0x14, kFsset = 0x15, kFsand = 0x16, kFsor = 0x17,
  kFmeq = 0x18, kFmand = 0x1A, kFmor = 0x1B, kFcget = 0x1C,
  kB = 0x20, kBal = 0x21, kJr = 0x24, kJalr = 0x25,
  kIbeq = 0x28, kIbne = 0x29, kIbltz = 0x2C, kIbgtz = 0x2D, kIblez = 0x2E, kIbgez = 0x2F,
  kGroup = 0x40,  // selects by funct (bits 0-5)
  kCount = 0x80,
};
}  // namespace lowerop

// Lower opcode 0x40 by funct; 0x3C-0x3F select by special index.
namespace lowerfunct {
enum : u8 { kIadd = 0x30, kIsub = 0x31, kIaddi = 0x32, kIand = 0x34, kIor = 0x35, kSpecial = 0x3C };
}  // namespace lowerfunct

// Lower special operations by index (bits 6-10 << 2 | bits 0-1).
namespace lowerspecial {
enum : u8 {
  kMove = 0x30, kMr32 = 0x31, kLqi = 0x34, kSqi = 0x35, kLqd = 0x36, kSqd = 0x37,
  kDiv = 0x38, kSqrt = 0x39, kRsqrt = 0x3A, kWaitq = 0x3B,
  kMtir = 0x3C, kMfir = 0x3D, kIlwr = 0x3E, kIswr = 0x3F,
  kRnext = 0x40, kRget = 0x41, kRinit = 0x42, kRxor = 0x43,
  kMfp = 0x64, kXtop = 0x68, kXitop = 0x69, kXgkick = 0x6C,
  kEsadd = 0x70, kErsadd = 0x71, kEleng = 0x72, kErleng = 0x73, kEatanxy = 0x74, kEatanxz = 0x75, kEsum = 0x76,
  kEsqrt = 0x78, kErsqrt = 0x79, kErcpr = 0x7A, kWaitp = 0x7B, kEsin = 0x7C, kEatan = 0x7D, kEexp = 0x7E,
  kCount = 0x80,
};
}  // namespace lowerspecial

// The special index shared by both words: bits 6-10 above bits 0-1.
constexpr u32 specialIndex(u32 word) { return ((word >> 6) & 31) << 2 | (word & 3); }

struct UpperWord {
  u32 word;

  constexpr bool iBit() const { return (word >> 31) & 1; }  // the lower word is the I immediate
  constexpr bool eBit() const { return (word >> 30) & 1; }  // the program ends after the next pair
  constexpr u32 dest() const { return (word >> 21) & 15; }  // bit 3 = x ... bit 0 = w
  constexpr u32 ft() const { return (word >> 16) & 31; }
  constexpr u32 fs() const { return (word >> 11) & 31; }
  constexpr u32 fd() const { return (word >> 6) & 31; }
  constexpr u32 bc() const { return word & 3; }  // broadcast lane, 0 = x
  constexpr u32 funct() const { return word & 63; }
  constexpr bool special() const { return funct() >= upperop::kSpecial; }
  constexpr u32 index() const { return specialIndex(word); }

  // The operation's number in the flag classes: funct, or the special index
  // for the special operations.
  constexpr u32 operation() const { return special() ? index() : funct(); }

  // MAC and status are written by ADD, SUB, MADD, MSUB, MUL and the OP forms
  // in every operand form, never by MAX, MINI, ITOF, FTOI, ABS, CLIP, NOP or
  // an undefined code. Funct and special index share the pattern.
  constexpr bool setsFlags() const {
    const u32 n = operation();
    return n <= 0x0F || (n >= 0x18 && n <= 0x1C) || n == 0x1E || (n >= 0x20 && n <= 0x2A) ||
           (n >= 0x2C && n <= 0x2E);
  }

  // The float register the operation writes (0: none, the accumulator or vf0).
  constexpr u32 destRegister() const {
    if (!special()) return funct() < upperop::kFirstUndefined ? fd() : 0;
    const u32 n = index();
    return (n >= upperspecial::kItof0 && n <= upperspecial::kFtoi15) || n == upperspecial::kAbs ? ft() : 0;
  }
};

struct LowerWord {
  u32 word;

  constexpr u32 opcode() const { return word >> 25; }
  constexpr u32 dest() const { return (word >> 21) & 15; }  // bit 3 (bit 24) = x ... bit 0 (bit 21) = w
  constexpr u32 ft() const { return (word >> 16) & 31; }
  constexpr u32 fs() const { return (word >> 11) & 31; }
  constexpr u32 it() const { return (word >> 16) & 15; }
  constexpr u32 is() const { return (word >> 11) & 15; }
  constexpr u32 id() const { return (word >> 6) & 15; }    // three-register integer operations
  constexpr u32 fsf() const { return (word >> 21) & 3; }   // lane of vf[fs], 0 = x
  constexpr u32 ftf() const { return (word >> 23) & 3; }   // lane of vf[ft]
  constexpr u32 funct() const { return word & 63; }        // opcode 0x40
  constexpr bool special() const { return opcode() == lowerop::kGroup && funct() >= lowerfunct::kSpecial; }
  constexpr u32 index() const { return specialIndex(word); }

  constexpr s32 simm11() const { return static_cast<s32>(word << 21) >> 21; }
  constexpr s32 simm5() const { return static_cast<s32>(word << 21) >> 27; }
  constexpr u32 imm15() const { return ((word >> 10) & 0x7800) | (word & 0x7FF); }  // bits 21-24 above 0-10
  constexpr u32 imm12() const { return ((word >> 10) & 0x800) | (word & 0x7FF); }   // bit 21 above 0-10
  constexpr u32 imm24() const { return word & 0xFFFFFF; }

  constexpr bool branch() const { return opcode() >= lowerop::kB && opcode() <= lowerop::kIbgez; }
  // FSEQ ... FSOR and FMEQ, FMAND, FMOR: the lower operations that read the
  // status or MAC flags (opcode 0x19 is undefined).
  constexpr bool readsFlags() const {
    return opcode() >= lowerop::kFseq && opcode() <= lowerop::kFmor && opcode() != 0x19;
  }
};

// The two words of one pair as code memory holds them.
struct RawPair {
  LowerWord lower;
  UpperWord upper;

  // The lower word is a branch rather than the I immediate: the next pair is its delay slot.
  constexpr bool branches() const { return !upper.iBit() && lower.branch(); }
  // A branch or the end bit: the pair after it is the last that runs in memory order.
  constexpr bool endsBlock() const { return branches() || upper.eBit(); }
};

// The pair at a byte offset of code memory: the lower word first, then the upper.
inline RawPair rawPair(const u8* code, u32 offset) {
  u32 words[2];
  std::memcpy(words, code + offset, sizeof words);
  return {{words[0]}, {words[1]}};
}

}  // namespace vu
