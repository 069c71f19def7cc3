#pragma once
// What shader text needs to compile as C++ on the host: HLSL's scalar and
// vector types and intrinsics, the GS memory buffer MEM and the swizzle
// buffer as host views, and the current layer gLayer. With it the shader
// library (and any program written the same way) runs on the CPU, so tests
// can hold it against GsMemory and against the graphics card.
//
// Shader text keeps to the part of HLSL that means the same in C++. The rules,
// each with a case that tests/gs/gpu runs on both sides:
//  1. Every float literal has the f suffix: an unsuffixed literal is double
//     in C++ and float in HLSL.
//  2. A double constant is a cast of an integer literal, double(65536): an
//     HLSL double literal (1.0L) is long double in C++.
//  3. No min, max, clamp or floor on doubles: a shader compiler may pick the
//     float overload (4,294,000,000 came back as 4,294,000,128).
//  4. Shift counts stay below 32: HLSL takes them modulo 32, C++ leaves them
//     undefined.
//  5. Signed arithmetic that may overflow is done in uint and converted back.
//  6. Float to integer only through truncateToInt, floorToInt and truncToU32,
//     whose out-of-range values are the CPU pipeline's; the plain conversions
//     of both languages leave those values undefined.
//  7. Integer literals of 0x80000000 and above have the u suffix, so that no
//     compiler takes them as negative ints.
// Rules 1, 2 and 7 are checked in every text's literals. The tables of cases
// hold no denormal floats: the graphics card flushes them to zero.
// Here double is ShaderDouble, which has +, -, x, compares and conversions
// from and to float only: a double division or a direct conversion between
// double and an integer (neither exists in shader model 5.0 without the
// extended double instructions) does not compile. Vectors have their x, y,
// z, w members and an index, no swizzles.
#include <atomic>
#include <bit>
#include <concepts>
#include <cstring>

#include "common/types.h"
#include "gs/gs_psm.h"
#include "gs/gs_swizzle.h"

namespace shader {

using uint = u32;

template <typename T>
struct Vector2 {
  T x{}, y{};
  constexpr Vector2() = default;
  constexpr Vector2(T x0, T y0) : x(x0), y(y0) {}
  constexpr T operator[](uint i) const { return i == 0 ? x : y; }
  constexpr T& operator[](uint i) { return i == 0 ? x : y; }
};

template <typename T>
struct Vector3 {
  T x{}, y{}, z{};
  constexpr Vector3() = default;
  constexpr Vector3(T x0, T y0, T z0) : x(x0), y(y0), z(z0) {}
  constexpr T operator[](uint i) const { return i == 0 ? x : i == 1 ? y : z; }
  constexpr T& operator[](uint i) { return i == 0 ? x : i == 1 ? y : z; }
};

template <typename T>
struct Vector4 {
  T x{}, y{}, z{}, w{};
  constexpr Vector4() = default;
  constexpr Vector4(T x0, T y0, T z0, T w0) : x(x0), y(y0), z(z0), w(w0) {}
  constexpr T operator[](uint i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  constexpr T& operator[](uint i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

using uint2 = Vector2<uint>;
using uint3 = Vector3<uint>;
using uint4 = Vector4<uint>;
using int2 = Vector2<int>;
using int3 = Vector3<int>;
using int4 = Vector4<int>;
using float2 = Vector2<float>;
using float3 = Vector3<float>;
using float4 = Vector4<float>;

constexpr uint asuint(float f) { return std::bit_cast<uint>(f); }
constexpr uint asuint(int i) { return static_cast<uint>(i); }
constexpr int asint(float f) { return std::bit_cast<int>(f); }
constexpr int asint(uint u) { return static_cast<int>(u); }
constexpr float asfloat(uint u) { return std::bit_cast<float>(u); }
constexpr float asfloat(int i) { return std::bit_cast<float>(i); }

// On integers only; mixing int and uint does not compile.
constexpr int min(int a, int b) { return a < b ? a : b; }
constexpr int max(int a, int b) { return a > b ? a : b; }
constexpr uint min(uint a, uint b) { return a < b ? a : b; }
constexpr uint max(uint a, uint b) { return a > b ? a : b; }

// The double of shader model 5.0: add, subtract, multiply, compare, and
// convert from and to float. Integer constants enter as literals
// (double(65536)); an integer variable does not convert.
class ShaderDouble {
public:
  constexpr ShaderDouble() = default;
  constexpr ShaderDouble(float f) : v_(f) {}
  // Only a constant: the shader compiler folds it, the graphics card has no
  // conversion from integers to double.
  template <std::integral I>
  consteval ShaderDouble(I literal) : v_(static_cast<double>(literal)) {}
  constexpr explicit operator float() const { return static_cast<float>(v_); }
  // Chosen over the float conversion for any integer target, and deleted.
  template <std::integral I>
  operator I() const = delete;

  friend constexpr ShaderDouble operator+(ShaderDouble a, ShaderDouble b) { return ShaderDouble(a.v_ + b.v_, 0); }
  friend constexpr ShaderDouble operator-(ShaderDouble a, ShaderDouble b) { return ShaderDouble(a.v_ - b.v_, 0); }
  friend constexpr ShaderDouble operator*(ShaderDouble a, ShaderDouble b) { return ShaderDouble(a.v_ * b.v_, 0); }
  constexpr ShaderDouble operator-() const { return ShaderDouble(-v_, 0); }
  constexpr ShaderDouble& operator+=(ShaderDouble b) { v_ += b.v_; return *this; }
  constexpr ShaderDouble& operator-=(ShaderDouble b) { v_ -= b.v_; return *this; }
  constexpr ShaderDouble& operator*=(ShaderDouble b) { v_ *= b.v_; return *this; }
  friend constexpr bool operator==(ShaderDouble a, ShaderDouble b) { return a.v_ == b.v_; }
  friend constexpr bool operator<(ShaderDouble a, ShaderDouble b) { return a.v_ < b.v_; }
  friend constexpr bool operator<=(ShaderDouble a, ShaderDouble b) { return a.v_ <= b.v_; }
  friend constexpr bool operator>(ShaderDouble a, ShaderDouble b) { return a.v_ > b.v_; }
  friend constexpr bool operator>=(ShaderDouble a, ShaderDouble b) { return a.v_ >= b.v_; }

private:
  constexpr ShaderDouble(double v, int) : v_(v) {}
  double v_ = 0;
};

// A read-only byte-address buffer over host words: Load of a byte address
// (its low two bits ignored); past the end it reads 0, as the graphics card's
// raw buffers do.
class ByteAddressBuffer {
public:
  constexpr ByteAddressBuffer() = default;
  constexpr ByteAddressBuffer(const void* data, u64 bytes) : data_(data), words_(bytes / 4) {}

  uint Load(uint address) const {
    const uint w = address >> 2;
    if (w >= words_) return 0;
    uint v;
    std::memcpy(&v, static_cast<const u8*>(data_) + u64{w} * 4, sizeof v);
    return v;
  }

private:
  const void* data_ = nullptr;
  u64 words_ = 0;
};

// A read-write byte-address buffer over host words, for GS memory and the
// probes' results. Every access is atomic (relaxed: plain moves on x86), so
// host threads may write parts of one word at once as invocations do.
// Accesses past the end read 0 and write nothing.
class RWByteAddressBuffer {
public:
  constexpr RWByteAddressBuffer() = default;
  RWByteAddressBuffer(u32* words, u64 count) : words_(words), count_(count) {}

  uint Load(uint address) const {
    u32* w = word(address);
    return w ? std::atomic_ref<u32>(*w).load(std::memory_order_relaxed) : 0;
  }
  void Store(uint address, uint value) const {
    if (u32* w = word(address)) std::atomic_ref<u32>(*w).store(value, std::memory_order_relaxed);
  }
  void InterlockedAnd(uint address, uint value) const {
    if (u32* w = word(address)) std::atomic_ref<u32>(*w).fetch_and(value, std::memory_order_relaxed);
  }
  void InterlockedOr(uint address, uint value) const {
    if (u32* w = word(address)) std::atomic_ref<u32>(*w).fetch_or(value, std::memory_order_relaxed);
  }

private:
  u32* word(uint address) const {
    const u64 w = address >> 2;
    return w < count_ ? words_ + w : nullptr;
  }
  u32* words_ = nullptr;
  u64 count_ = 0;
};

// The renderer's swizzle buffer holds kSwizzle as it lies in memory.
inline constexpr ByteAddressBuffer swizzleBuffer{kSwizzle.entries, sizeof kSwizzle.entries};

// The GS memory buffer and the layer of the calling thread, as each
// invocation has its own: bind the layers before running shader code.
inline constinit thread_local RWByteAddressBuffer gsMem{};
inline constinit thread_local uint gLayer = 0;

// Points MEM at layers of 4 MiB of GS memory (a GsMemory's words are one).
inline void bindGsMemory(u32* words, u32 layers) { gsMem = RWByteAddressBuffer(words, u64{layers} * kGsMemoryWords); }

}  // namespace shader

#define MEM gsMem
