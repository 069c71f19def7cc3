// Loads and stores. Every access goes through Memory's templates (the RAM
// fast path inline), so each store counts in Memory::stores and a fault is
// recorded there; alignment is never tested. The quadword forms clear the
// low four address bits themselves.
#include <bit>

#include "ee/cpu_ops.h"
#include "ee/memory.h"
#include "ee/r5900_unaligned.h"

namespace r5900::memops {
namespace {

constexpr u32 kQuadwordMask = ~15u;

template <typename T>
u64 loadExtended(Cpu& c, Instruction i) {
  // Signed types sign-extend to 64 bits, unsigned ones zero-extend.
  return static_cast<u64>(static_cast<std::conditional_t<std::is_signed_v<T>, s64, u64>>(
      c.mem.read<T>(effectiveAddress(c, i))));
}

template <typename T>
void store(Cpu& c, Instruction i) {
  c.mem.write<T>(effectiveAddress(c, i), static_cast<T>(gpr(c, i.rt())));
}

}  // namespace

void lb(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = loadExtended<s8>(c, i); }
void lbu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = loadExtended<u8>(c, i); }
void lh(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = loadExtended<s16>(c, i); }
void lhu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = loadExtended<u16>(c, i); }
void lw(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = sext32(c.mem.read<u32>(effectiveAddress(c, i))); }
void lwu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = loadExtended<u32>(c, i); }
void ld(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = loadExtended<u64>(c, i); }

void lwl(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 word = c.mem.read<u32>(address & ~3u);
  gpr(c, i.rt()) = sext32(mergeLwl(gpr32(c, i.rt()), word, address & 3));
}

void lwr(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 offset = address & 3;
  const u32 word = c.mem.read<u32>(address & ~3u);
  u64& rt = gpr(c, i.rt());
  const u32 merged = mergeLwr(static_cast<u32>(rt), word, offset);
  // Only the load that fills the whole word (offset 0) sign-extends; the
  // others leave bits 32-63 as they were.
  rt = offset == 0 ? sext32(merged) : (rt & 0xFFFFFFFF00000000ull) | merged;
}

void ldl(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u64 dword = c.mem.read<u64>(address & ~7u);
  gpr(c, i.rt()) = mergeLdl(gpr(c, i.rt()), dword, address & 7);
}

void ldr(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u64 dword = c.mem.read<u64>(address & ~7u);
  gpr(c, i.rt()) = mergeLdr(gpr(c, i.rt()), dword, address & 7);
}

void lq(Cpu& c, Instruction i, u32) { c.mem.read128(effectiveAddress(c, i) & kQuadwordMask, &c.s.gpr[i.rt()]); }

void sb(Cpu& c, Instruction i, u32) { store<u8>(c, i); }
void sh(Cpu& c, Instruction i, u32) { store<u16>(c, i); }
void sw(Cpu& c, Instruction i, u32) { store<u32>(c, i); }
void sd(Cpu& c, Instruction i, u32) { store<u64>(c, i); }

// The partial stores read the aligned word, merge and store it whole.
void swl(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 aligned = address & ~3u;
  c.mem.write<u32>(aligned, mergeSwl(c.mem.read<u32>(aligned), gpr32(c, i.rt()), address & 3));
}

void swr(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 aligned = address & ~3u;
  c.mem.write<u32>(aligned, mergeSwr(c.mem.read<u32>(aligned), gpr32(c, i.rt()), address & 3));
}

void sdl(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 aligned = address & ~7u;
  c.mem.write<u64>(aligned, mergeSdl(c.mem.read<u64>(aligned), gpr(c, i.rt()), address & 7));
}

void sdr(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 aligned = address & ~7u;
  c.mem.write<u64>(aligned, mergeSdr(c.mem.read<u64>(aligned), gpr(c, i.rt()), address & 7));
}

void sq(Cpu& c, Instruction i, u32) { c.mem.write128(effectiveAddress(c, i) & kQuadwordMask, &c.s.gpr[i.rt()]); }

void lwc1(Cpu& c, Instruction i, u32) {
  c.s.fpr[i.ft()] = std::bit_cast<float>(c.mem.read<u32>(effectiveAddress(c, i)));
}

void swc1(Cpu& c, Instruction i, u32) {
  c.mem.write<u32>(effectiveAddress(c, i), std::bit_cast<u32>(c.s.fpr[i.ft()]));
}

void lqc2(Cpu& c, Instruction i, u32) {
  c.mem.read128(effectiveAddress(c, i) & kQuadwordMask, &c.s.vf[i.ft()]);
  c.s.vf[0] = CpuState::vf0Value();
}

void sqc2(Cpu& c, Instruction i, u32) {
  c.mem.write128(effectiveAddress(c, i) & kQuadwordMask, &c.s.vf[i.ft()]);
}

}  // namespace r5900::memops
