/*
 * Assembles a GPU program's source text from named pieces and reports the first named piece that
 * has no text. A memory binding other than kNone pulls in its header, the scale line and the
 * library texts, all looked up in gsShaderTexts(). The program's own texts are looked up in the
 * span the caller passes. gpuProgramMissingText checks the same names in the same order as
 * assembleGpuProgram adds them.
 */
#include "gs/gpu/gpu_program.h"

#include <algorithm>

#include <fmt/format.h>

namespace {

constexpr int kMinScale = 1;
constexpr int kMaxScale = 4;

// Callers use this only for bindings other than kNone; kNone falls through to an empty view.
std::string_view memoryHeader(GpuMemoryBinding memory) {
  switch (memory) {
    case GpuMemoryBinding::kOrdered: return "memory_ordered";
    case GpuMemoryBinding::kWritable: return "memory_writable";
    case GpuMemoryBinding::kReadOnly: return "memory_read_only";
    case GpuMemoryBinding::kTextureSource: return "memory_texture_source";
    case GpuMemoryBinding::kNone: break;
  }
  return {};
}

// The texts of the library, after the scale line.
constexpr std::string_view kLibraryTexts[] = {"library_resources", "library"};

}  // namespace

const char* gpuTarget(GpuStage stage) {
  switch (stage) {
    case GpuStage::kVertex: return "vs_5_0";
    case GpuStage::kPixel: return "ps_5_0";
    case GpuStage::kCompute: return "cs_5_0";
  }
  // Reached only for a value outside the enum's cases, which falls back to the compute target.
  return "cs_5_0";
}

// Both the SCALE define and GsGpu::scale() pass through this clamp, so the two always agree.
int renderScale(int setting) { return std::clamp(setting, kMinScale, kMaxScale); }

std::string assembleGpuProgram(const GpuProgramSource& program, int scale, std::span<const ShaderText> texts) {
  std::string source;
  const bool library = program.memory != GpuMemoryBinding::kNone;
  if (library) source += findShaderText(gsShaderTexts(), memoryHeader(program.memory));
  // A program with a memory binding gets the scale line even when scaleLine is false. The scale is
  // clamped here again, so a raw setting may be passed in.
  if (library || program.scaleLine) source += fmt::format("#define SCALE {}\n", renderScale(scale));
  if (library)
    for (std::string_view name : kLibraryTexts) source += findShaderText(gsShaderTexts(), name);
  source += program.defines;
  // An empty name is skipped. A name with no text appends whatever findShaderText returns for it,
  // which nothing else checks here.
  for (std::string_view name : program.texts)
    if (!name.empty()) source += findShaderText(texts, name);
  return source;
}

std::string_view gpuProgramMissingText(const GpuProgramSource& program, std::span<const ShaderText> texts) {
  if (program.memory != GpuMemoryBinding::kNone) {
    const std::string_view header = memoryHeader(program.memory);
    if (findShaderText(gsShaderTexts(), header).empty()) return header;
    for (std::string_view name : kLibraryTexts)
      if (findShaderText(gsShaderTexts(), name).empty()) return name;
  }
  for (std::string_view name : program.texts)
    if (!name.empty() && findShaderText(texts, name).empty()) return name;
  return {};
}
