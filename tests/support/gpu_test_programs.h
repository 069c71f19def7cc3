#pragma once
// The programs that the tests of the shader library build from the texts of
// tests/gs/gpu/shaders (embedded as gpuTestShaderTexts), assembled as the
// renderer assembles its own, and the Vulkan bindings they get from
// compileToSpirv (t registers from 0, u registers from 16).
#include <span>

#include "common/types.h"
#include "gs/gpu/gpu_program.h"
#include "gs/gpu/shader_texts.h"

std::span<const ShaderText> gpuTestShaderTexts();

namespace testing_support {

// Every library function over a table of cases (probe.hlsl).
inline constexpr GpuProgramSource kProbeProgram{
    "LibraryProbe", GpuStage::kCompute, GpuMemoryBinding::kWritable, true, "", {"subset_rules", "probe", "probe_main"}};
// One writePixel per invocation (write_main.hlsl).
inline constexpr GpuProgramSource kWriteProgram{
    "LibraryWrite", GpuStage::kCompute, GpuMemoryBinding::kWritable, true, "", {"write_main"}};

// The library under each memory binding, for the compile check.
inline constexpr GpuProgramSource kCheckPrograms[] = {
    {"CheckOrdered", GpuStage::kPixel, GpuMemoryBinding::kOrdered, true, "", {"check_pixel"}},
    {"CheckWritable", GpuStage::kCompute, GpuMemoryBinding::kWritable, true, "", {"check_compute"}},
    {"CheckReadOnly", GpuStage::kCompute, GpuMemoryBinding::kReadOnly, true, "", {"check_compute"}},
    {"CheckTextureSource", GpuStage::kCompute, GpuMemoryBinding::kTextureSource, true, "", {"check_compute"}},
};

// Vulkan bindings of the probe and write programs.
inline constexpr u32 kGsMemoryBinding = 16;  // u0
inline constexpr u32 kSwizzleBinding = 1;    // t1
inline constexpr u32 kCasesBinding = 2;      // t2
inline constexpr u32 kResultsBinding = 18;   // u2

}  // namespace testing_support
