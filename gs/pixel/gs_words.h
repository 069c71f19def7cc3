#pragma once
// Halfword access to GS memory, whose storage is an array of 32-bit words. One
// pixel can reach the same word as a word and as a halfword (a 16-bit depth
// buffer over a 32-bit frame), so halfwords go through memcpy, which the
// compiler turns into one load or store, and never through a u16 pointer.
#include <cstddef>
#include <cstring>

#include "common/types.h"

// Halfword h is bits 16 x (h & 1) of word h >> 1 on the little-endian host.
inline u16 loadHalfword(const u32* words, u32 h) {
  u16 value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(words) + std::size_t{h} * 2, sizeof value);
  return value;
}

inline void storeHalfword(u32* words, u32 h, u16 value) {
  std::memcpy(reinterpret_cast<unsigned char*>(words) + std::size_t{h} * 2, &value, sizeof value);
}
