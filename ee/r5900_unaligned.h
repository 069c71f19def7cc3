#pragma once
// The unaligned loads and stores of the little-endian R5900 (LWL, LWR, LDL,
// LDR, SWL, SWR, SDL, SDR) as merges of a register with the aligned word or
// doubleword that holds the addressed byte; `offset` is the address's byte
// offset in it (address & 3, or & 7). A pair such as LWL at a + 3 with LWR
// at a loads the unaligned word at a.
#include "common/types.h"

namespace r5900 {

// LWL: the addressed byte and those below it become the register's top bytes.
constexpr u32 mergeLwl(u32 reg, u32 word, u32 offset) {
  return (reg & (0x00FFFFFFu >> (8 * offset))) | (word << (24 - 8 * offset));
}
// LWR: the addressed byte and those above it become the register's low bytes.
constexpr u32 mergeLwr(u32 reg, u32 word, u32 offset) {
  return (reg & ~(0xFFFFFFFFu >> (8 * offset))) | (word >> (8 * offset));
}
// SWL: the register's top bytes go to the addressed byte and those below it.
constexpr u32 mergeSwl(u32 word, u32 reg, u32 offset) {
  return (word & ~(0xFFFFFFFFu >> (24 - 8 * offset))) | (reg >> (24 - 8 * offset));
}
// SWR: the register's low bytes go to the addressed byte and those above it.
constexpr u32 mergeSwr(u32 word, u32 reg, u32 offset) {
  return (word & ((1u << (8 * offset)) - 1)) | (reg << (8 * offset));
}

constexpr u64 mergeLdl(u64 reg, u64 dword, u32 offset) {
  return (reg & (0x00FFFFFFFFFFFFFFull >> (8 * offset))) | (dword << (56 - 8 * offset));
}
constexpr u64 mergeLdr(u64 reg, u64 dword, u32 offset) {
  return (reg & ~(~0ull >> (8 * offset))) | (dword >> (8 * offset));
}
constexpr u64 mergeSdl(u64 dword, u64 reg, u32 offset) {
  return (dword & ~(~0ull >> (56 - 8 * offset))) | (reg >> (56 - 8 * offset));
}
constexpr u64 mergeSdr(u64 dword, u64 reg, u32 offset) {
  return (dword & ((1ull << (8 * offset)) - 1)) | (reg << (8 * offset));
}

}  // namespace r5900
