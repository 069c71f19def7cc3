#pragma once
// The host's twins of the renderer's transfer, palette, picture, counter and
// minimap programs: their shared texts compiled as C++ over the shader library
// (gs/gpu/shader_twin.h). Each program's main text only lays out its
// invocations and moves its buffers; the twins are what tests and the host
// device run in its place.
#include <cmath>

#include "gs/gpu/shader_twin.h"

namespace shader {

// HLSL's saturate: NaN gives 0.
inline float saturate(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }
// The float intrinsics the overlay programs use (the prelude's min and max
// take integers only).
inline float abs(float f) { return std::fabs(f); }
inline float sqrt(float f) { return std::sqrt(f); }
inline float min(float a, float b) { return a < b ? a : b; }
inline float max(float a, float b) { return a > b ? a : b; }

}  // namespace shader

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/upload.hlsl"
#include "gs/gpu/shaders/local_copy.hlsl"
#include "gs/gpu/shaders/palette.hlsl"
#include "gs/gpu/shaders/picture_from_memory.hlsl"
#include "gs/gpu/shaders/picture_from_surface.hlsl"
#include "gs/gpu/shaders/frame_rate.hlsl"
#include "gs/gpu/shaders/minimap_vertex.hlsl"
#include "gs/gpu/shaders/minimap_frame.hlsl"
#include "gs/gpu/twin_text_end.h"
