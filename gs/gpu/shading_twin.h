#pragma once
// The shading library, the GS-memory pixel program and the texture decoder
// compiled for the host, over the prelude's views and the palette and
// decoded-texture views below: the reference the graphics card's programs are
// held against, and what the test kit's device runs for every sample it
// covers. Bind GS memory with shader::bindGsMemory, the palettes with
// shader::bindCluts and, for primitives with F_CACHED, their decoded texture
// with shader::bindCachedTexture first.
#include "gs/gpu/gpu_prim.h"
#include "gs/gpu/shader_twin.h"

namespace shader {

// A read-only structured buffer over host elements: past the end it reads 0,
// as the graphics card's buffers do.
template <typename T>
class StructuredBuffer {
public:
  constexpr StructuredBuffer() = default;
  constexpr StructuredBuffer(const T* data, u64 count) : data_(data), count_(count) {}
  T operator[](uint i) const { return i < count_ ? data_[i] : T{}; }

private:
  const T* data_ = nullptr;
  u64 count_ = 0;
};

// The palettes of the calling thread: 256 colours per slot.
inline constinit thread_local StructuredBuffer<uint> cluts{};
inline void bindCluts(const u32* colours, u64 count) { cluts = StructuredBuffer<uint>(colours, count); }

// A read-only R8G8B8A8_UNORM texture over host texels, row after row: a Load
// gives each byte / 255, as the graphics card converts them; outside the
// texture it reads 0.
class UnormTexture {
public:
  constexpr UnormTexture() = default;
  constexpr UnormTexture(const u8* texels, u32 width, u32 height) : texels_(texels), width_(width), height_(height) {}
  float4 Load(int3 at) const {
    if (at.x < 0 || at.y < 0 || static_cast<u32>(at.x) >= width_ || static_cast<u32>(at.y) >= height_) return {};
    const u8* t = texels_ + (u64{static_cast<u32>(at.y)} * width_ + static_cast<u32>(at.x)) * 4;
    return {t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
  }

private:
  const u8* texels_ = nullptr;
  u32 width_ = 0;
  u32 height_ = 0;
};

// The decoded texture of the calling thread, read with F_CACHED.
inline constinit thread_local UnormTexture cachedTex{};
inline void bindCachedTexture(const u8* texels, u32 width, u32 height) { cachedTex = UnormTexture(texels, width, height); }

}  // namespace shader

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/shading.hlsl"
#include "gs/gpu/shaders/gs_memory_pixel.hlsl"
#include "gs/gpu/shaders/texture_decoder.hlsl"
#include "gs/gpu/twin_text_end.h"
