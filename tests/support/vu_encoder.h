#pragma once
// VU micro code for tests and fixtures, encoded from the hardware's bit
// layout (no assembler knows VU micro code). A pair is two 32-bit words: the
// lower word at the pair's byte address, the upper word 4 bytes above it.
//
// Upper word: bit 31 I, bit 30 E, dest 21-24 (x = bit 24), ft 16-20,
// fs 11-15, fd 6-10, funct 0-5; funct 0x3C-0x3F are special operations whose
// index is bits 6-10 above bits 0-1.
// Lower word: opcode 25-31, dest 21-24 (or fsf 21-22, ftf 23-24), ft/it
// 16-20, fs/is 11-15, id 6-10 (or imm5), immediates in 0-10 (imm15 and imm12
// keep their high bits in 21-24 and 21), funct 0-5 for opcode 0x40, whose
// funct 0x3C-0x3F are special operations indexed like the upper ones.
//
// Header-only and free of test frameworks, so that host tools can use it.
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace vuasm {

// dest lanes; combine with |.
inline constexpr uint32_t kX = 8, kY = 4, kZ = 2, kW = 1, kXyz = 14, kXyzw = 15;
// One lane (broadcast operand, fsf, ftf).
enum Lane : uint32_t { kLaneX = 0, kLaneY = 1, kLaneZ = 2, kLaneW = 3 };

inline constexpr uint32_t kIBit = 1u << 31;
inline constexpr uint32_t kEBit = 1u << 30;

namespace detail {

// An unsigned field of `bits` bits at bit `low`; a value that does not fit is a mistake in the test.
constexpr uint32_t field(uint32_t value, int low, int bits) {
  if (value >> bits != 0) throw std::out_of_range("VU field value does not fit");
  return value << low;
}
// A signed immediate of `bits` bits in two's complement.
constexpr uint32_t signedField(int32_t value, int low, int bits) {
  const int32_t limit = 1 << (bits - 1);
  if (value < -limit || value >= limit) throw std::out_of_range("VU immediate does not fit");
  return (static_cast<uint32_t>(value) & ((1u << bits) - 1)) << low;
}
constexpr uint32_t regs(uint32_t dest, uint32_t ft, uint32_t fs) {
  return field(dest, 21, 4) | field(ft, 16, 5) | field(fs, 11, 5);
}
constexpr uint32_t specialIndex(uint32_t index) { return field(index >> 2, 6, 5) | (index & 3) | 0x3C; }
constexpr uint32_t lanes(Lane fsf, Lane ftf) { return field(fsf, 21, 2) | field(ftf, 23, 2); }
constexpr uint32_t fraction(int bits) {
  switch (bits) {
    case 0: return 0;
    case 4: return 1;
    case 12: return 2;
    case 15: return 3;
  }
  throw std::out_of_range("ITOF and FTOI take 0, 4, 12 or 15 fraction bits");
}

}  // namespace detail

// Upper operations, operands in assembler order (destination first).
namespace upper {
using detail::regs;
using detail::specialIndex;

constexpr uint32_t byFunct(uint32_t funct, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) {
  return regs(dest, ft, fs) | detail::field(fd, 6, 5) | detail::field(funct, 0, 6);
}
constexpr uint32_t special(uint32_t index, uint32_t dest, uint32_t fs, uint32_t ft) {
  return regs(dest, ft, fs) | specialIndex(index);
}

// fd = fs op ft.lane
constexpr uint32_t addbc(Lane bc, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x00 | bc, dest, fd, fs, ft); }
constexpr uint32_t subbc(Lane bc, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x04 | bc, dest, fd, fs, ft); }
constexpr uint32_t maddbc(Lane bc, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x08 | bc, dest, fd, fs, ft); }
constexpr uint32_t msubbc(Lane bc, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x0C | bc, dest, fd, fs, ft); }
constexpr uint32_t maxbc(Lane bc, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x10 | bc, dest, fd, fs, ft); }
constexpr uint32_t minibc(Lane bc, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x14 | bc, dest, fd, fs, ft); }
constexpr uint32_t mulbc(Lane bc, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x18 | bc, dest, fd, fs, ft); }
// fd = fs op Q or I
constexpr uint32_t mulq(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x1C, dest, fd, fs, 0); }
constexpr uint32_t maxi(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x1D, dest, fd, fs, 0); }
constexpr uint32_t muli(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x1E, dest, fd, fs, 0); }
constexpr uint32_t minii(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x1F, dest, fd, fs, 0); }
constexpr uint32_t addq(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x20, dest, fd, fs, 0); }
constexpr uint32_t maddq(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x21, dest, fd, fs, 0); }
constexpr uint32_t addi(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x22, dest, fd, fs, 0); }
constexpr uint32_t maddi(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x23, dest, fd, fs, 0); }
constexpr uint32_t subq(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x24, dest, fd, fs, 0); }
constexpr uint32_t msubq(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x25, dest, fd, fs, 0); }
constexpr uint32_t subi(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x26, dest, fd, fs, 0); }
constexpr uint32_t msubi(uint32_t dest, uint32_t fd, uint32_t fs) { return byFunct(0x27, dest, fd, fs, 0); }
// fd = fs op ft
constexpr uint32_t add(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x28, dest, fd, fs, ft); }
constexpr uint32_t madd(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x29, dest, fd, fs, ft); }
constexpr uint32_t mul(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x2A, dest, fd, fs, ft); }
constexpr uint32_t max(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x2B, dest, fd, fs, ft); }
constexpr uint32_t sub(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x2C, dest, fd, fs, ft); }
constexpr uint32_t msub(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x2D, dest, fd, fs, ft); }
constexpr uint32_t opmsub(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x2E, dest, fd, fs, ft); }
constexpr uint32_t mini(uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft) { return byFunct(0x2F, dest, fd, fs, ft); }

// ACC = fs op ft.lane
constexpr uint32_t addabc(Lane bc, uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x00 | bc, dest, fs, ft); }
constexpr uint32_t subabc(Lane bc, uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x04 | bc, dest, fs, ft); }
constexpr uint32_t maddabc(Lane bc, uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x08 | bc, dest, fs, ft); }
constexpr uint32_t msubabc(Lane bc, uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x0C | bc, dest, fs, ft); }
constexpr uint32_t mulabc(Lane bc, uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x18 | bc, dest, fs, ft); }
// ft = conversion of fs
constexpr uint32_t itof(int fractionBits, uint32_t dest, uint32_t ft, uint32_t fs) { return special(0x10 | detail::fraction(fractionBits), dest, fs, ft); }
constexpr uint32_t ftoi(int fractionBits, uint32_t dest, uint32_t ft, uint32_t fs) { return special(0x14 | detail::fraction(fractionBits), dest, fs, ft); }
constexpr uint32_t abs(uint32_t dest, uint32_t ft, uint32_t fs) { return special(0x1D, dest, fs, ft); }
// Clipping judgement of fs against ft.w; the x, y and z lanes are judged.
constexpr uint32_t clipw(uint32_t fs, uint32_t ft) { return special(0x1F, kXyz, fs, ft); }
// ACC = fs op Q or I
constexpr uint32_t mulaq(uint32_t dest, uint32_t fs) { return special(0x1C, dest, fs, 0); }
constexpr uint32_t mulai(uint32_t dest, uint32_t fs) { return special(0x1E, dest, fs, 0); }
constexpr uint32_t addaq(uint32_t dest, uint32_t fs) { return special(0x20, dest, fs, 0); }
constexpr uint32_t maddaq(uint32_t dest, uint32_t fs) { return special(0x21, dest, fs, 0); }
constexpr uint32_t addai(uint32_t dest, uint32_t fs) { return special(0x22, dest, fs, 0); }
constexpr uint32_t maddai(uint32_t dest, uint32_t fs) { return special(0x23, dest, fs, 0); }
constexpr uint32_t subaq(uint32_t dest, uint32_t fs) { return special(0x24, dest, fs, 0); }
constexpr uint32_t msubaq(uint32_t dest, uint32_t fs) { return special(0x25, dest, fs, 0); }
constexpr uint32_t subai(uint32_t dest, uint32_t fs) { return special(0x26, dest, fs, 0); }
constexpr uint32_t msubai(uint32_t dest, uint32_t fs) { return special(0x27, dest, fs, 0); }
// ACC = fs op ft
constexpr uint32_t adda(uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x28, dest, fs, ft); }
constexpr uint32_t madda(uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x29, dest, fs, ft); }
constexpr uint32_t mula(uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x2A, dest, fs, ft); }
constexpr uint32_t suba(uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x2C, dest, fs, ft); }
constexpr uint32_t msuba(uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x2D, dest, fs, ft); }
constexpr uint32_t opmula(uint32_t dest, uint32_t fs, uint32_t ft) { return special(0x2E, dest, fs, ft); }
constexpr uint32_t nop() { return special(0x2F, 0, 0, 0); }

}  // namespace upper

// Lower operations, operands in assembler order.
namespace lower {
using detail::field;
using detail::regs;
using detail::signedField;

constexpr uint32_t opcode(uint32_t op) { return field(op, 25, 7); }
constexpr uint32_t imm11(int32_t value) { return signedField(value, 0, 11); }
// imm15: bits 11-14 of the value go to 21-24, bits 0-10 stay.
constexpr uint32_t imm15(uint32_t value) { return field(value >> 11, 21, 4) | (value & 0x7FF); }
// imm12: bit 11 of the value goes to 21, bits 0-10 stay.
constexpr uint32_t imm12(uint32_t value) { return field(value >> 11, 21, 1) | (value & 0x7FF); }
constexpr uint32_t special(uint32_t index, uint32_t dest, uint32_t ft, uint32_t fs) {
  return opcode(0x40) | regs(dest, ft, fs) | detail::specialIndex(index);
}
constexpr uint32_t byFunct(uint32_t funct, uint32_t it, uint32_t is, uint32_t sixToTen) {
  return opcode(0x40) | regs(0, it, is) | field(sixToTen, 6, 5) | field(funct, 0, 6);
}

// Memory: vf[ft] = data[vi[is] + imm], data[vi[it] + imm] = vf[fs].
constexpr uint32_t lq(uint32_t dest, uint32_t ft, int32_t imm, uint32_t is) { return opcode(0x00) | regs(dest, ft, is) | imm11(imm); }
constexpr uint32_t sq(uint32_t dest, uint32_t fs, int32_t imm, uint32_t it) { return opcode(0x01) | regs(dest, it, fs) | imm11(imm); }
constexpr uint32_t ilw(uint32_t dest, uint32_t it, int32_t imm, uint32_t is) { return opcode(0x04) | regs(dest, it, is) | imm11(imm); }
constexpr uint32_t isw(uint32_t dest, uint32_t it, int32_t imm, uint32_t is) { return opcode(0x05) | regs(dest, it, is) | imm11(imm); }
constexpr uint32_t lqi(uint32_t dest, uint32_t ft, uint32_t is) { return special(0x34, dest, ft, is); }
constexpr uint32_t sqi(uint32_t dest, uint32_t fs, uint32_t it) { return special(0x35, dest, it, fs); }
constexpr uint32_t lqd(uint32_t dest, uint32_t ft, uint32_t is) { return special(0x36, dest, ft, is); }
constexpr uint32_t sqd(uint32_t dest, uint32_t fs, uint32_t it) { return special(0x37, dest, it, fs); }
constexpr uint32_t ilwr(uint32_t dest, uint32_t it, uint32_t is) { return special(0x3E, dest, it, is); }
constexpr uint32_t iswr(uint32_t dest, uint32_t it, uint32_t is) { return special(0x3F, dest, it, is); }

// Integer arithmetic.
constexpr uint32_t iaddiu(uint32_t it, uint32_t is, uint32_t imm) { return opcode(0x08) | regs(0, it, is) | imm15(imm); }
constexpr uint32_t isubiu(uint32_t it, uint32_t is, uint32_t imm) { return opcode(0x09) | regs(0, it, is) | imm15(imm); }
constexpr uint32_t iadd(uint32_t id, uint32_t is, uint32_t it) { return byFunct(0x30, it, is, id); }
constexpr uint32_t isub(uint32_t id, uint32_t is, uint32_t it) { return byFunct(0x31, it, is, id); }
constexpr uint32_t iaddi(uint32_t it, uint32_t is, int32_t imm5) { return byFunct(0x32, it, is, 0) | signedField(imm5, 6, 5); }
constexpr uint32_t iand(uint32_t id, uint32_t is, uint32_t it) { return byFunct(0x34, it, is, id); }
constexpr uint32_t ior(uint32_t id, uint32_t is, uint32_t it) { return byFunct(0x35, it, is, id); }

// Flags: clipping (imm24), status (imm12) and MAC.
constexpr uint32_t fceq(uint32_t imm24) { return opcode(0x10) | field(imm24, 0, 24); }
constexpr uint32_t fcset(uint32_t imm24) { return opcode(0x11) | field(imm24, 0, 24); }
constexpr uint32_t fcand(uint32_t imm24) { return opcode(0x12) | field(imm24, 0, 24); }
constexpr uint32_t fcor(uint32_t imm24) { return opcode(0x13) | field(imm24, 0, 24); }
constexpr uint32_t fseq(uint32_t it, uint32_t imm) { return opcode(0x14) | regs(0, it, 0) | imm12(imm); }
constexpr uint32_t fsset(uint32_t imm) { return opcode(0x15) | imm12(imm); }
constexpr uint32_t fsand(uint32_t it, uint32_t imm) { return opcode(0x16) | regs(0, it, 0) | imm12(imm); }
constexpr uint32_t fsor(uint32_t it, uint32_t imm) { return opcode(0x17) | regs(0, it, 0) | imm12(imm); }
constexpr uint32_t fmeq(uint32_t it, uint32_t is) { return opcode(0x18) | regs(0, it, is); }
constexpr uint32_t fmand(uint32_t it, uint32_t is) { return opcode(0x1A) | regs(0, it, is); }
constexpr uint32_t fmor(uint32_t it, uint32_t is) { return opcode(0x1B) | regs(0, it, is); }
constexpr uint32_t fcget(uint32_t it) { return opcode(0x1C) | regs(0, it, 0); }

// Branches: imm counts pairs from the pair after the branch.
constexpr uint32_t b(int32_t imm) { return opcode(0x20) | imm11(imm); }
constexpr uint32_t bal(uint32_t it, int32_t imm) { return opcode(0x21) | regs(0, it, 0) | imm11(imm); }
constexpr uint32_t jr(uint32_t is) { return opcode(0x24) | regs(0, 0, is); }
constexpr uint32_t jalr(uint32_t it, uint32_t is) { return opcode(0x25) | regs(0, it, is); }
constexpr uint32_t ibeq(uint32_t it, uint32_t is, int32_t imm) { return opcode(0x28) | regs(0, it, is) | imm11(imm); }
constexpr uint32_t ibne(uint32_t it, uint32_t is, int32_t imm) { return opcode(0x29) | regs(0, it, is) | imm11(imm); }
constexpr uint32_t ibltz(uint32_t is, int32_t imm) { return opcode(0x2C) | regs(0, 0, is) | imm11(imm); }
constexpr uint32_t ibgtz(uint32_t is, int32_t imm) { return opcode(0x2D) | regs(0, 0, is) | imm11(imm); }
constexpr uint32_t iblez(uint32_t is, int32_t imm) { return opcode(0x2E) | regs(0, 0, is) | imm11(imm); }
constexpr uint32_t ibgez(uint32_t is, int32_t imm) { return opcode(0x2F) | regs(0, 0, is) | imm11(imm); }

// Moves between registers.
constexpr uint32_t move(uint32_t dest, uint32_t ft, uint32_t fs) { return special(0x30, dest, ft, fs); }
constexpr uint32_t mr32(uint32_t dest, uint32_t ft, uint32_t fs) { return special(0x31, dest, ft, fs); }
constexpr uint32_t mtir(uint32_t it, uint32_t fs, Lane fsf) { return special(0x3C, 0, it, fs) | detail::lanes(fsf, kLaneX); }
constexpr uint32_t mfir(uint32_t dest, uint32_t ft, uint32_t is) { return special(0x3D, dest, ft, is); }

// The divider: Q = fs.fsf / ft.ftf, sqrt(ft.ftf), fs.fsf / sqrt(ft.ftf).
constexpr uint32_t div(uint32_t fs, Lane fsf, uint32_t ft, Lane ftf) { return special(0x38, 0, ft, fs) | detail::lanes(fsf, ftf); }
constexpr uint32_t sqrt(uint32_t ft, Lane ftf) { return special(0x39, 0, ft, 0) | detail::lanes(kLaneX, ftf); }
constexpr uint32_t rsqrt(uint32_t fs, Lane fsf, uint32_t ft, Lane ftf) { return special(0x3A, 0, ft, fs) | detail::lanes(fsf, ftf); }
constexpr uint32_t waitq() { return special(0x3B, 0, 0, 0); }

// The random register R.
constexpr uint32_t rnext(uint32_t dest, uint32_t ft) { return special(0x40, dest, ft, 0); }
constexpr uint32_t rget(uint32_t dest, uint32_t ft) { return special(0x41, dest, ft, 0); }
constexpr uint32_t rinit(uint32_t fs, Lane fsf) { return special(0x42, 0, 0, fs) | detail::lanes(fsf, kLaneX); }
constexpr uint32_t rxor(uint32_t fs, Lane fsf) { return special(0x43, 0, 0, fs) | detail::lanes(fsf, kLaneX); }

// The elementary-function unit: P from fs (whole vector or lane fsf).
constexpr uint32_t mfp(uint32_t dest, uint32_t ft) { return special(0x64, dest, ft, 0); }
constexpr uint32_t esadd(uint32_t fs) { return special(0x70, 0, 0, fs); }
constexpr uint32_t ersadd(uint32_t fs) { return special(0x71, 0, 0, fs); }
constexpr uint32_t eleng(uint32_t fs) { return special(0x72, 0, 0, fs); }
constexpr uint32_t erleng(uint32_t fs) { return special(0x73, 0, 0, fs); }
constexpr uint32_t eatanxy(uint32_t fs) { return special(0x74, 0, 0, fs); }
constexpr uint32_t eatanxz(uint32_t fs) { return special(0x75, 0, 0, fs); }
constexpr uint32_t esum(uint32_t fs) { return special(0x76, 0, 0, fs); }
constexpr uint32_t esqrt(uint32_t fs, Lane fsf) { return special(0x78, 0, 0, fs) | detail::lanes(fsf, kLaneX); }
constexpr uint32_t ersqrt(uint32_t fs, Lane fsf) { return special(0x79, 0, 0, fs) | detail::lanes(fsf, kLaneX); }
constexpr uint32_t ercpr(uint32_t fs, Lane fsf) { return special(0x7A, 0, 0, fs) | detail::lanes(fsf, kLaneX); }
constexpr uint32_t waitp() { return special(0x7B, 0, 0, 0); }
constexpr uint32_t esin(uint32_t fs, Lane fsf) { return special(0x7C, 0, 0, fs) | detail::lanes(fsf, kLaneX); }
constexpr uint32_t eatan(uint32_t fs, Lane fsf) { return special(0x7D, 0, 0, fs) | detail::lanes(fsf, kLaneX); }
constexpr uint32_t eexp(uint32_t fs, Lane fsf) { return special(0x7E, 0, 0, fs) | detail::lanes(fsf, kLaneX); }

// The outside world: the GIF, and VIF1's TOP and ITOP.
constexpr uint32_t xtop(uint32_t it) { return special(0x68, 0, it, 0); }
constexpr uint32_t xitop(uint32_t it) { return special(0x69, 0, it, 0); }
constexpr uint32_t xgkick(uint32_t is) { return special(0x6C, 0, 0, is); }

// MOVE into vf0 with no lanes.
constexpr uint32_t nop() { return move(0, 0, 0); }

}  // namespace lower

// One instruction pair.
struct Pair {
  uint32_t upper = upper::nop();
  uint32_t lower = lower::nop();

  constexpr Pair withE() const { return {upper | kEBit, lower}; }
  constexpr uint64_t bits() const { return uint64_t{upper} << 32 | lower; }
  friend constexpr bool operator==(const Pair&, const Pair&) = default;
};

constexpr Pair pair(uint32_t upperWord, uint32_t lowerWord) { return {upperWord, lowerWord}; }
// The lower word is the value loaded into I.
constexpr Pair iPair(uint32_t upperWord, uint32_t immediate) { return {upperWord | kIBit, immediate}; }
inline Pair iPair(uint32_t upperWord, float immediate) { return iPair(upperWord, std::bit_cast<uint32_t>(immediate)); }

inline constexpr Pair kNopPair{};

// A whole code memory of NOP pairs with pairs placed at byte addresses.
class Program {
public:
  explicit Program(uint32_t codeSize) : pairs_(codeSize / 8) {
    if (codeSize == 0 || codeSize % 8 != 0) throw std::invalid_argument("code memory holds whole pairs");
  }

  // Places pairs one after another from `address`.
  Program& at(uint32_t address, std::initializer_list<Pair> pairs) {
    for (const Pair& p : pairs) {
      if (address % 8 != 0 || address / 8 >= pairs_.size()) throw std::out_of_range("pair outside code memory");
      pairs_[address / 8] = p;
      address += 8;
    }
    return *this;
  }
  Program& at(uint32_t address, Pair p) { return at(address, {p}); }

  uint32_t size() const { return static_cast<uint32_t>(pairs_.size() * 8); }
  const Pair& pairAt(uint32_t address) const { return pairs_.at(address / 8); }

  // Code memory as the unit sees it: per pair the lower word, then the upper
  // word, little-endian.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(size());
    for (size_t i = 0; i < pairs_.size(); ++i) {
      const uint32_t words[2] = {pairs_[i].lower, pairs_[i].upper};
      for (int w = 0; w < 2; ++w) {
        for (int b = 0; b < 4; ++b) out[i * 8 + w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
      }
    }
    return out;
  }
  void copyTo(uint8_t* code) const {
    const std::vector<uint8_t> b = bytes();
    std::memcpy(code, b.data(), b.size());
  }

private:
  std::vector<Pair> pairs_;
};

}  // namespace vuasm
