/*
 * Holds one row for each renderer program, in the order the renderer builds them. Each row pairs
 * the program's source with its failure text, what a failed creation does, and two flags for
 * reporting compile failures. gsGpuPrograms and gsGpuProgram read this table directly. gpuPrograms
 * filters it once into the sources whose texts are all written. Two compile-time checks keep
 * exactly one row per enum value, each at the index of its id, so a lookup by id is a plain array
 * index.
 */
#include "gs/gpu/gs_gpu_programs.h"

#include <vector>

namespace {

using enum GsGpuProgram;
using enum GpuStage;
using enum GpuMemoryBinding;
using enum GpuProgramFailure;

// The blocks that programs shading pixels have between their defines and
// text: the primitive record and the shading library.
constexpr std::string_view kPrim = "prim";
constexpr std::string_view kShading = "shading";
// The per-sample text that the three programs moving surface data share.
constexpr std::string_view kSurfaceSamples = "surface_samples";

// Each row gives the id, then the source (name, stage, memory binding, a flag, defines and text
// blocks), the failure text, the creation-failure mode and the two compile flags. Only FastPixel,
// FastPixelDepth and DepthLoad let init go on when they cannot be created. Only FastVertex and
// TextureDecoder fail with their own text. FastPixel and FastPixelDepth share their blocks and
// differ only in EXPORT_DEPTH. SurfaceLoad and SurfaceLoadCount differ only in COUNT.
constexpr GsGpuProgramRow kRows[] = {
    {kGsMemoryVertex, {"GsMemoryVertex", kVertex, kNone, true, "", {"gs_memory_vertex"}}, "the drawing shaders", kFails,
     false, false},
    {kGsMemoryPixel, {"GsMemoryPixel", kPixel, kOrdered, true, "", {kPrim, kShading, "gs_memory_pixel"}}, "the drawing shaders",
     kFails, false, false},
    {kFastVertex, {"FastVertex", kVertex, kNone, true, "", {"fast_pass_vertex"}}, "the hardware path's vertex shader",
     kFails, true, false},
    {kUpload, {"Upload", kCompute, kWritable, true, "", {"upload", "upload_main"}}, "a compute shader", kFails, false, false},
    {kLocalCopy, {"LocalCopy", kCompute, kWritable, true, "", {"local_copy", "local_copy_main"}}, "a compute shader", kFails, false, false},
    {kPalette, {"Palette", kCompute, kWritable, true, "", {"palette", "palette_main"}}, "a compute shader", kFails, false, false},
    {kPictureFromMemory, {"PictureFromMemory", kCompute, kReadOnly, true, "", {"picture_from_memory", "picture_from_memory_main"}},
     "a compute shader", kFails, false, false},
    {kPictureFromSurface,
     {"PictureFromSurface", kCompute, kNone, false, "", {"picture_from_surface", "picture_from_surface_main"}},
     "a compute shader", kFails, false, false},
    {kFastPixel,
     {"FastPixel", kPixel, kTextureSource, true, "#define CACHED_TEXTURES\n#define EXPORT_DEPTH 0\n",
      {kPrim, kShading, "fast_pass_pixel"}},
     "the hardware path's pixel shader", kGsMemoryOnly, false, true},
    {kFastPixelDepth,
     {"FastPixelDepth", kPixel, kTextureSource, true, "#define CACHED_TEXTURES\n#define EXPORT_DEPTH 1\n",
      {kPrim, kShading, "fast_pass_pixel"}},
     "the hardware path's pixel shader", kGsMemoryOnly, false, true},
    {kTextureDecoder, {"TextureDecoder", kCompute, kTextureSource, true, "", {kPrim, kShading, "texture_decoder"}},
     "the texture decoder", kFails, true, false},
    {kDepthLoad, {"DepthLoad", kPixel, kReadOnly, true, "", {kSurfaceSamples, "depth_load"}}, "the depth-load shader", kGsMemoryOnly,
     false, false},
    {kWriteBack, {"WriteBack", kCompute, kWritable, true, "", {kSurfaceSamples, "write_back"}}, "a compute shader", kFails, false,
     false},
    {kSurfaceLoad, {"SurfaceLoad", kCompute, kReadOnly, true, "", {kSurfaceSamples, "surface_load"}}, "a compute shader", kFails, false,
     false},
    {kSurfaceLoadCount, {"SurfaceLoadCount", kCompute, kReadOnly, true, "#define COUNT 1\n", {kSurfaceSamples, "surface_load"}},
     "a compute shader", kFails, false, false},
    {kFullScreenVertex, {"FullScreenVertex", kVertex, kNone, false, "", {"full_screen_vertex"}},
     "the full-screen vertex shader", kFails, false, false},
    {kPresent, {"Present", kPixel, kNone, false, "", {"present"}}, "the present shader", kFails, false, false},
    {kFrameRate, {"FrameRate", kPixel, kNone, false, "", {"frame_rate", "frame_rate_main"}}, "the frame-rate shader", kFails, false,
     false},
    {kMinimapVertex, {"MinimapVertex", kVertex, kNone, false, "", {"minimap_vertex", "minimap_vertex_main"}}, "the minimap vertex shader",
     kFails, false, false},
    {kPlainColour, {"PlainColour", kPixel, kNone, false, "", {"plain_colour"}}, "the plain-colour shader", kFails,
     false, false},
    {kMinimapFrame, {"MinimapFrame", kPixel, kNone, false, "", {"minimap_frame", "minimap_frame_main"}}, "the minimap frame shader", kFails,
     false, false},
};
// An enum value added without a row, or a row without one, stops the build here.
static_assert(std::size(kRows) == static_cast<size_t>(kCount));

// Runs at compile time. It is false as soon as any row's id differs from its position, so a
// reordered table fails the assertion below.
constexpr bool rowsInOrder() {
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<size_t>(kRows[i].id) != i) return false;
  return true;
}
static_assert(rowsInOrder(), "rows lie in build order, indexed by their id");

}  // namespace

std::span<const GsGpuProgramRow> gsGpuPrograms() { return kRows; }

// Indexes by id with no range check, so the id must be below kCount.
const GsGpuProgramRow& gsGpuProgram(GsGpuProgram id) { return kRows[static_cast<size_t>(id)]; }

std::span<const GpuProgramSource> gpuPrograms() {
  // Built on the first call and kept for the program's lifetime, so the returned span stays valid.
  // A row is kept only when gpuProgramMissingText finds nothing missing, and the kept rows stay in
  // build order.
  static const std::vector<GpuProgramSource> written = [] {
    std::vector<GpuProgramSource> sources;
    for (const GsGpuProgramRow& row : kRows)
      if (gpuProgramMissingText(row.source).empty()) sources.push_back(row.source);
    return sources;
  }();
  return written;
}
