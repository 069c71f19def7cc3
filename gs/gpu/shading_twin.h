#pragma once
// The shading library and the GS-memory pixel program compiled for the host,
// over the prelude's views and the palette view below: the reference the
// graphics card's programs are held against, and what the test kit's device
// runs for every sample it covers. Bind GS memory with shader::bindGsMemory
// and the palettes with shader::bindCluts first.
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

}  // namespace shader

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/shading.hlsl"
#include "gs/gpu/shaders/gs_memory_pixel.hlsl"
#include "gs/gpu/twin_text_end.h"
