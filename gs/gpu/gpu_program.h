#pragma once
// The graphics card's programs as the renderer builds them: which text goes
// into each, in which order, and for which stage.
//
// A program that works on GS memory is its memory-binding header, the scale
// line "#define SCALE n", the shader library (library_resources, then
// library), the program's own defines, then its texts (for the programs that
// shade pixels the Prim block first). The draw paths' vertex programs are the
// scale line and their text; the presentation programs are their text alone.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "gs/gpu/shader_texts.h"
#include "platform/gpu_device.h"

// How a program sees GS memory, each a header in gs/gpu/shaders.
enum class GpuMemoryBinding {
  kNone,           // no GS memory, no library
  kOrdered,        // rasterizer-ordered, u1 (the GS-memory pixel program)
  kWritable,       // read-write, u0, WRITABLE defined
  kReadOnly,       // t0
  kTextureSource,  // t3, with the surface texture t4 and TexSource b1
};

struct GpuProgramSource {
  std::string_view name;
  GpuStage stage;
  GpuMemoryBinding memory;
  bool scaleLine;            // implied by a memory binding
  std::string_view defines;  // lines after the library, e.g. "#define COUNT 1\n"
  std::array<std::string_view, 3> texts;  // names of the program's own texts, in order; empty ones are skipped
};

// Entry point and compiler targets of every program.
inline constexpr const char* kGpuEntryPoint = "main";
const char* gpuTarget(GpuStage stage);  // "vs_5_0", "ps_5_0", "cs_5_0"

// The settings' render scale as the renderer uses it: 0 gives 1, above 4 gives 4.
int renderScale(int setting);

// The program's whole text at the scale. The program's own texts are looked
// up in `texts` (a test passes its own), the header and the library in
// gsShaderTexts(). A name without a text adds nothing: gpuProgramMissingText
// finds it.
std::string assembleGpuProgram(const GpuProgramSource& program, int scale,
                               std::span<const ShaderText> texts = gsShaderTexts());

// The first text the program names that does not exist, or an empty view.
std::string_view gpuProgramMissingText(const GpuProgramSource& program,
                                       std::span<const ShaderText> texts = gsShaderTexts());
