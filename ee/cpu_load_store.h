#pragma once
// Loads and stores, the handlers of the main table's memory rows (inline, so
// that each one's interpreted step holds it whole). Every access goes through
// Memory's templates (the RAM fast path inline), so each store counts in
// Memory::stores and a fault is recorded there; alignment is never tested.
// The quadword forms clear the low four address bits themselves.
#include <bit>
#include <type_traits>

#include "ee/cpu_ops.h"
#include "ee/memory.h"
#include "ee/r5900_unaligned.h"

namespace r5900::memops {

inline constexpr u32 kQuadwordMask = ~15u;  // LQ, SQ, LQC2, SQC2: aligned down to 16 bytes

namespace detail {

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

}  // namespace detail

inline void lb(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = detail::loadExtended<s8>(c, i); }
inline void lbu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = detail::loadExtended<u8>(c, i); }
inline void lh(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = detail::loadExtended<s16>(c, i); }
inline void lhu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = detail::loadExtended<u16>(c, i); }
inline void lw(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = sext32(c.mem.read<u32>(effectiveAddress(c, i))); }
inline void lwu(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = detail::loadExtended<u32>(c, i); }
inline void ld(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = detail::loadExtended<u64>(c, i); }

inline void lwl(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 word = c.mem.read<u32>(address & ~3u);
  gpr(c, i.rt()) = sext32(mergeLwl(gpr32(c, i.rt()), word, address & 3));
}

inline void lwr(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 offset = address & 3;
  const u32 word = c.mem.read<u32>(address & ~3u);
  u64& rt = gpr(c, i.rt());
  const u32 merged = mergeLwr(static_cast<u32>(rt), word, offset);
  // Only the load that fills the whole word (offset 0) sign-extends; the
  // others leave bits 32-63 as they were.
  rt = offset == 0 ? sext32(merged) : (rt & 0xFFFFFFFF00000000ull) | merged;
}

inline void ldl(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u64 dword = c.mem.read<u64>(address & ~7u);
  gpr(c, i.rt()) = mergeLdl(gpr(c, i.rt()), dword, address & 7);
}

inline void ldr(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u64 dword = c.mem.read<u64>(address & ~7u);
  gpr(c, i.rt()) = mergeLdr(gpr(c, i.rt()), dword, address & 7);
}

inline void lq(Cpu& c, Instruction i, u32) { c.mem.read128(effectiveAddress(c, i) & kQuadwordMask, &c.s.gpr[i.rt()]); }

inline void sb(Cpu& c, Instruction i, u32) { detail::store<u8>(c, i); }
inline void sh(Cpu& c, Instruction i, u32) { detail::store<u16>(c, i); }
inline void sw(Cpu& c, Instruction i, u32) { detail::store<u32>(c, i); }
inline void sd(Cpu& c, Instruction i, u32) { detail::store<u64>(c, i); }

// The partial stores read the aligned word (T: u32 or u64), merge and store it whole.
template <typename T, T (*kMerge)(T, T, u32)>
inline void partialStore(Cpu& c, Instruction i, u32) {
  const u32 address = effectiveAddress(c, i);
  const u32 aligned = address & ~u32{sizeof(T) - 1};
  c.mem.write<T>(aligned, kMerge(c.mem.read<T>(aligned), static_cast<T>(gpr(c, i.rt())), address & (sizeof(T) - 1)));
}
inline void swl(Cpu& c, Instruction i, u32 pc) { partialStore<u32, mergeSwl>(c, i, pc); }
inline void swr(Cpu& c, Instruction i, u32 pc) { partialStore<u32, mergeSwr>(c, i, pc); }
inline void sdl(Cpu& c, Instruction i, u32 pc) { partialStore<u64, mergeSdl>(c, i, pc); }
inline void sdr(Cpu& c, Instruction i, u32 pc) { partialStore<u64, mergeSdr>(c, i, pc); }

inline void sq(Cpu& c, Instruction i, u32) { c.mem.write128(effectiveAddress(c, i) & kQuadwordMask, &c.s.gpr[i.rt()]); }

inline void lwc1(Cpu& c, Instruction i, u32) {
  c.s.fpr[i.ft()] = std::bit_cast<float>(c.mem.read<u32>(effectiveAddress(c, i)));
}

inline void swc1(Cpu& c, Instruction i, u32) {
  c.mem.write<u32>(effectiveAddress(c, i), std::bit_cast<u32>(c.s.fpr[i.ft()]));
}

inline void lqc2(Cpu& c, Instruction i, u32) {
  c.mem.read128(effectiveAddress(c, i) & kQuadwordMask, &c.s.vf[i.ft()]);
  c.s.vf[0] = CpuState::vf0Value();
}

inline void sqc2(Cpu& c, Instruction i, u32) {
  c.mem.write128(effectiveAddress(c, i) & kQuadwordMask, &c.s.vf[i.ft()]);
}

}  // namespace r5900::memops
