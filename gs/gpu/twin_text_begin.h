// Opens a stretch of shader text compiled for the host; twin_text_end.h closes
// it. Between them the text is in namespace shader with internal linkage (each
// unit its own copy, with its own SCALE), and double is the prelude's
// ShaderDouble: a keyword turned into a type for the shader text alone, after
// every library header has been read. Include them around each .hlsl text:
//   #include "gs/gpu/twin_text_begin.h"
//   #include "gs/gpu/shaders/library.hlsl"
//   #include "gs/gpu/twin_text_end.h"
// No include guard: a unit may open several stretches.
#include "gs/gpu/shader_prelude.h"

#ifndef SCALE
#define SCALE 1
#endif

namespace shader {
namespace {
// A unit uses only some of the functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define double ShaderDouble
