#pragma once
// 64-bit FNV-1a: for each byte, hash = (hash ^ byte) * prime, from the offset
// basis. Small, fast on short inputs and the same on every host.
#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xCBF29CE484222325;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001B3;

// The hash of `size` bytes, continuing from `hash` (the offset basis for a
// fresh hash).
inline std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t size, std::uint64_t hash = kFnv1aOffsetBasis) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * kFnv1aPrime;
  return hash;
}
