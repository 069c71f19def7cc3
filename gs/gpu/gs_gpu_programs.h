#pragma once
// The renderer's programs in the order in which it builds them, each with
// what a failure to build it means.
#include <span>
#include <string_view>

#include "gs/gpu/gpu_program.h"

enum class GsGpuProgram {
  kGsMemoryVertex,
  kGsMemoryPixel,
  kFastVertex,
  kUpload,
  kLocalCopy,
  kPalette,
  kPictureFromMemory,
  kPictureFromSurface,
  kFastPixel,
  kFastPixelDepth,
  kTextureDecoder,
  kDepthLoad,
  kWriteBack,
  kSurfaceLoad,
  kSurfaceLoadCount,
  kFullScreenVertex,
  kPresent,
  kFrameRate,
  kMinimapVertex,
  kPlainColour,
  kMinimapFrame,
  kCount,
};

// What a failed creation of a program does.
enum class GpuProgramFailure {
  kFails,          // init fails with `failure`
  kGsMemoryOnly,   // init goes on; every primitive takes the GS-memory path
};

struct GsGpuProgramRow {
  GsGpuProgram id;
  GpuProgramSource source;
  // The text init fails with when the program cannot be created, and (when
  // `ownCompileText`) when it does not compile; otherwise a compilation
  // failure gives the compiler's message.
  std::string_view failure;
  GpuProgramFailure onCreateFailure;
  bool ownCompileText;
  // A compilation failure is reported only once the texture decoder exists.
  bool compileCheckedLate;
};

std::span<const GsGpuProgramRow> gsGpuPrograms();
const GsGpuProgramRow& gsGpuProgram(GsGpuProgram id);

// The sources of the renderer's programs whose texts are all written, in
// build order: what the compilers check (the others join as their texts do).
std::span<const GpuProgramSource> gpuPrograms();
