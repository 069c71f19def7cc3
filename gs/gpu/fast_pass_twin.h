#pragma once
// The hardware path's vertex and pixel programs compiled for the host, with
// the shading library as the programs have it: textures may come from a
// surface (the texture-source binding). The host binds that surface as
// shader::texSurface, a reader of its texels, and its kind as
// shader::texFromSurface, besides GS memory and the palettes. Include this
// before anything else brings in gs/gpu/shading_twin.h: that text is compiled
// once per unit, and here with the surface texture.
#include <functional>
#include <utility>

#include "gs/gpu/shader_prelude.h"

namespace shader {

// A Texture2D<float4> over host texels, read through the binder's reader;
// outside the texture it reads 0, as the graphics card's Load does.
class HostTexture2D {
public:
  using Reader = std::function<float4(uint x, uint y)>;
  HostTexture2D() = default;
  HostTexture2D(Reader reader, uint width, uint height) : reader_(std::move(reader)), width_(width), height_(height) {}
  float4 Load(int3 at) const {
    if (!reader_ || at.x < 0 || at.y < 0 || uint(at.x) >= width_ || uint(at.y) >= height_) return {};
    return reader_(uint(at.x), uint(at.y));
  }

private:
  Reader reader_;
  uint width_ = 0;
  uint height_ = 0;
};

// The calling thread's texture source: 0 GS memory, 1 colour surface, 2 count surface.
inline thread_local HostTexture2D texSurface;
inline thread_local uint texFromSurface = 0;

}  // namespace shader

#define SURFACE_TEXTURE
#include "gs/gpu/shading_twin.h"

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/fast_pass_vertex.hlsl"
#include "gs/gpu/shaders/fast_pass_pixel.hlsl"
#include "gs/gpu/twin_text_end.h"
