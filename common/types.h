#pragma once
// Fixed-width names used throughout the machine, and the 128-bit quadword of
// the EE, the VUs, DMA and the GIF.
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

// A quadword with its lane views; ud[0], uw[0], f[0] are the lowest lanes.
union alignas(16) u128 {
  u64 ud[2];
  s64 sd[2];
  u32 uw[4];
  s32 sw[4];
  u16 uh[8];
  s16 sh[8];
  u8 ub[16];
  s8 sb[16];
  float f[4];
};
static_assert(sizeof(u128) == 16);

// Exported from the main program for the recompiled-code libraries.
#if defined(_WIN32)
#define VELMIRE_EXPORT __declspec(dllexport)
#else
#define VELMIRE_EXPORT __attribute__((visibility("default")))
#endif
