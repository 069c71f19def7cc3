#pragma once
// The texel formats of the renderer's surfaces as the host graphics device
// stores them, converted from and to floats by Direct3D's published rules:
// float to UNORM and SNORM saturate, scale by 2^n - 1 (2^(n-1) - 1), add
// (subtract, below zero) 0.5 and drop the fraction, NaN giving 0; SNORM -2^15
// and -2^15 + 1 both read -1; float to FLOAT16 rounds to nearest even; a
// 32-bit float depth keeps its value, denormals flushed to zero.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/types.h"
#include "platform/gpu_device.h"

namespace testing_support {

inline float snorm16ToFloat(s16 v) { return v == -32768 ? -1.0f : static_cast<float>(v) / 32767.0f; }

inline s16 floatToSnorm16(float f) {
  if (std::isnan(f)) return 0;
  const float c = std::clamp(f, -1.0f, 1.0f) * 32767.0f;
  return static_cast<s16>(c >= 0 ? c + 0.5f : c - 0.5f);
}

inline float unorm8ToFloat(u8 v) { return static_cast<float>(v) / 255.0f; }

inline u8 floatToUnorm8(float f) {
  if (std::isnan(f)) return 0;
  return static_cast<u8>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

inline float unorm16ToFloat(u16 v) { return static_cast<float>(v) / 65535.0f; }

inline u16 floatToUnorm16(float f) {
  if (std::isnan(f)) return 0;
  return static_cast<u16>(std::clamp(f, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

inline float halfToFloat(u16 h) {
  const u32 sign = u32{h} >> 15, exponent = (u32{h} >> 10) & 31, mantissa = h & 0x3FFu;
  float magnitude;
  if (exponent == 0) magnitude = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31) magnitude = mantissa != 0 ? std::numeric_limits<float>::quiet_NaN()
                                                     : std::numeric_limits<float>::infinity();
  else magnitude = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
  return sign != 0 ? -magnitude : magnitude;
}

inline u16 floatToHalf(float f) {
  const u32 bits = std::bit_cast<u32>(f);
  const u16 sign = static_cast<u16>((bits >> 16) & 0x8000u);
  if (std::isnan(f)) return static_cast<u16>(sign | 0x7E00u);
  const float a = std::fabs(f);
  if (a == 0.0f) return sign;
  if (a >= 65520.0f) return static_cast<u16>(sign | 0x7C00u);  // rounds past the largest half
  // In units of the half's last place at this magnitude, rounded to nearest even.
  int exponent;
  std::frexp(a, &exponent);  // a = m x 2^exponent, m in [0.5, 1)
  const int unitExponent = std::max(exponent - 11, -24);
  const float units = std::nearbyint(std::ldexp(a, -unitExponent));  // the default rounding: to nearest even
  const u32 value = static_cast<u32>(units);
  if (unitExponent == -24 && value < 0x400u) return static_cast<u16>(sign | value);  // denormal
  // value has 11 or 12 significant bits (rounding may carry into the next power).
  const int shift = value >= 0x800u ? 1 : 0;
  const u32 biased = static_cast<u32>(unitExponent + shift + 25);
  return static_cast<u16>(sign | biased << 10 | ((value >> shift) & 0x3FFu));
}

inline float depth32Stored(float f) { return std::fabs(f) < std::numeric_limits<float>::min() ? 0.0f : f; }

// Texel `index` of a texture of the format as four floats (one-channel
// formats in x, the rest 0).
inline std::array<float, 4> readTexel(const u8* texels, u64 index, GpuFormat format) {
  std::array<float, 4> out{};
  const u8* at = texels + index * gpuFormatBytes(format);
  switch (format) {
    case GpuFormat::kR16G16B16A16Snorm:
    case GpuFormat::kR16G16B16A16Float:
      for (u32 c = 0; c < 4; ++c) {
        u16 v;
        std::memcpy(&v, at + 2 * c, 2);
        out[c] = format == GpuFormat::kR16G16B16A16Float ? halfToFloat(v) : snorm16ToFloat(static_cast<s16>(v));
      }
      break;
    case GpuFormat::kR32Float:
    case GpuFormat::kD32Float:
    case GpuFormat::kR32Typeless: std::memcpy(&out[0], at, 4); break;
    case GpuFormat::kR16Unorm:
    case GpuFormat::kD16Unorm:
    case GpuFormat::kR16Typeless: {
      u16 v;
      std::memcpy(&v, at, 2);
      out[0] = unorm16ToFloat(v);
      break;
    }
    default: break;
  }
  return out;
}

inline void writeTexel(u8* texels, u64 index, GpuFormat format, const std::array<float, 4>& value) {
  u8* at = texels + index * gpuFormatBytes(format);
  switch (format) {
    case GpuFormat::kR16G16B16A16Snorm:
    case GpuFormat::kR16G16B16A16Float:
      for (u32 c = 0; c < 4; ++c) {
        const u16 v = format == GpuFormat::kR16G16B16A16Float ? floatToHalf(value[c])
                                                              : static_cast<u16>(floatToSnorm16(value[c]));
        std::memcpy(at + 2 * c, &v, 2);
      }
      break;
    case GpuFormat::kD32Float:
    case GpuFormat::kR32Float:
    case GpuFormat::kR32Typeless: {
      const float v = depth32Stored(value[0]);
      std::memcpy(at, &v, 4);
      break;
    }
    case GpuFormat::kD16Unorm:
    case GpuFormat::kR16Unorm:
    case GpuFormat::kR16Typeless: {
      const u16 v = floatToUnorm16(value[0]);
      std::memcpy(at, &v, 2);
      break;
    }
    default: break;
  }
}

}  // namespace testing_support
