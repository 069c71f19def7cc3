#pragma once
// The host's twins of the renderer's transfer, palette, picture and counter
// programs: their shared texts compiled as C++ over the shader library
// (gs/gpu/shader_twin.h). Each program's main text only lays out its
// invocations and moves its buffers; the twins are what tests and the host
// device run in its place.
#include "gs/gpu/shader_twin.h"

namespace shader {

// HLSL's saturate: NaN gives 0.
inline float saturate(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

}  // namespace shader

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/upload.hlsl"
#include "gs/gpu/shaders/local_copy.hlsl"
#include "gs/gpu/shaders/palette.hlsl"
#include "gs/gpu/shaders/picture_from_memory.hlsl"
#include "gs/gpu/shaders/picture_from_surface.hlsl"
#include "gs/gpu/shaders/frame_rate.hlsl"
#include "gs/gpu/twin_text_end.h"
