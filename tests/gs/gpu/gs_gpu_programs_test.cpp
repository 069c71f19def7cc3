// The renderer's program table: each program's text is assembled from the
// pieces the table names, in the order written out here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gs/gpu/gs_gpu_programs.h"

namespace {

// expectedText turns this piece into "#define SCALE 3\n", the scale the first test passes to
// assembleGpuProgram.
constexpr std::string_view kScale = "SCALE";     // the scale line
// Expands to the renderer's library_resources text followed by its library text, both looked up in
// gsShaderTexts.
constexpr std::string_view kLibrary = "LIBRARY";  // the shared library

// The tests' own program texts: every name a program uses, each a marked line.
constexpr std::string_view kOwnNames[] = {
    "frame_rate",          "full_screen_vertex",   "fast_pass_pixel", "fast_pass_vertex", "gs_memory_pixel",
    "gs_memory_vertex",    "depth_load",           "local_copy",      "minimap_frame",    "minimap_vertex",
    "palette",             "picture_from_memory",  "picture_from_surface", "plain_colour", "present",
    "prim",                "shading",              "surface_load",    "texture_decoder",  "upload",
    "write_back",          "upload_main",          "local_copy_main", "palette_main",     "picture_from_memory_main",
    "picture_from_surface_main", "frame_rate_main", "surface_samples", "minimap_vertex_main", "minimap_frame_main"};

// Builds, once, one ShaderText per name in kOwnNames whose body is the marked line "// text
// <name>\n", so each piece's place in an assembled program can be seen. The two statics initialise
// in order, bodies before texts, because texts reads bodies[i].
const std::vector<ShaderText>& ownTexts() {
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> b;
    for (std::string_view name : kOwnNames) b.push_back("// text " + std::string(name) + "\n");
    return b;
  }();
  static const std::vector<ShaderText> texts = [] {
    std::vector<ShaderText> t;
    for (size_t i = 0; i < std::size(kOwnNames); ++i) t.push_back({kOwnNames[i], bodies[i]});
    return t;
  }();
  return texts;
}

// One row the renderer's program table must match: its id, the target profile string of its stage,
// and the ordered pieces its text is made of.
struct Expected {
  GsGpuProgram id;
  const char* target;
  std::vector<std::string_view> pieces;  // shader texts by name, kScale, kLibrary or defines
};

// Concatenates the pieces in order. A plain name is looked up first in ownTexts and, when that
// gives an empty text, in gsShaderTexts, so names such as memory_ordered that kOwnNames lacks come
// from the renderer's own texts. For kGsMemoryVertex this gives "#define SCALE 3\n// text
// gs_memory_vertex\n".
std::string expectedText(const Expected& e) {
  std::string text;
  for (std::string_view piece : e.pieces) {
    if (piece == kScale) text += "#define SCALE 3\n";
    else if (piece == kLibrary)
      text += std::string(findShaderText(gsShaderTexts(), "library_resources")) +
              std::string(findShaderText(gsShaderTexts(), "library"));
    else if (piece.starts_with("#define")) text += piece;
    else if (const std::string_view own = findShaderText(ownTexts(), piece); !own.empty()) text += own;
    else text += findShaderText(gsShaderTexts(), piece);
  }
  return text;
}

using enum GsGpuProgram;
// Rows are compared by index with gsGpuPrograms(), so they must stand in the table's order.
const std::vector<Expected> kExpected = {
    {kGsMemoryVertex, "vs_5_0", {kScale, "gs_memory_vertex"}},
    {kGsMemoryPixel, "ps_5_0", {"memory_ordered", kScale, kLibrary, "prim", "shading", "gs_memory_pixel"}},
    {kFastVertex, "vs_5_0", {kScale, "fast_pass_vertex"}},
    {kUpload, "cs_5_0", {"memory_writable", kScale, kLibrary, "upload", "upload_main"}},
    {kLocalCopy, "cs_5_0", {"memory_writable", kScale, kLibrary, "local_copy", "local_copy_main"}},
    {kPalette, "cs_5_0", {"memory_writable", kScale, kLibrary, "palette", "palette_main"}},
    {kPictureFromMemory, "cs_5_0", {"memory_read_only", kScale, kLibrary, "picture_from_memory", "picture_from_memory_main"}},
    {kPictureFromSurface, "cs_5_0", {"picture_from_surface", "picture_from_surface_main"}},
    {kFastPixel,
     "ps_5_0",
     {"memory_texture_source", kScale, kLibrary, "#define CACHED_TEXTURES\n#define EXPORT_DEPTH 0\n", "prim",
      "shading", "fast_pass_pixel"}},
    {kFastPixelDepth,
     "ps_5_0",
     {"memory_texture_source", kScale, kLibrary, "#define CACHED_TEXTURES\n#define EXPORT_DEPTH 1\n", "prim",
      "shading", "fast_pass_pixel"}},
    {kTextureDecoder, "cs_5_0", {"memory_texture_source", kScale, kLibrary, "prim", "shading", "texture_decoder"}},
    {kDepthLoad, "ps_5_0", {"memory_read_only", kScale, kLibrary, "surface_samples", "depth_load"}},
    {kWriteBack, "cs_5_0", {"memory_writable", kScale, kLibrary, "surface_samples", "write_back"}},
    {kSurfaceLoad, "cs_5_0", {"memory_read_only", kScale, kLibrary, "surface_samples", "surface_load"}},
    {kSurfaceLoadCount, "cs_5_0", {"memory_read_only", kScale, kLibrary, "#define COUNT 1\n", "surface_samples", "surface_load"}},
    {kFullScreenVertex, "vs_5_0", {"full_screen_vertex"}},
    {kPresent, "ps_5_0", {"present"}},
    {kFrameRate, "ps_5_0", {"frame_rate", "frame_rate_main"}},
    {kMinimapVertex, "vs_5_0", {"minimap_vertex", "minimap_vertex_main"}},
    {kPlainColour, "ps_5_0", {"plain_colour"}},
    {kMinimapFrame, "ps_5_0", {"minimap_frame", "minimap_frame_main"}},
};

TEST(GsGpuPrograms, EveryRowAssemblesItsPiecesInOrder) {
  // Checked first so that indexing both lists with the same i stays in range.
  ASSERT_EQ(gsGpuPrograms().size(), kExpected.size());
  for (size_t i = 0; i < kExpected.size(); ++i) {
    const GsGpuProgramRow& row = gsGpuPrograms()[i];
    const Expected& e = kExpected[i];
    // ASSERT rather than EXPECT: once the ids disagree, every later row would be compared with the
    // wrong expectation.
    ASSERT_EQ(row.id, e.id) << i;
    EXPECT_STREQ(gpuTarget(row.source.stage), e.target) << row.source.name;
    // An empty result is taken to mean every piece the row names has a text once ownTexts supplies
    // the program texts.
    EXPECT_EQ(gpuProgramMissingText(row.source, ownTexts()), "") << row.source.name;
    // Scale 3 matches the line kScale expands to.
    EXPECT_EQ(assembleGpuProgram(row.source, 3, ownTexts()), expectedText(e)) << row.source.name;
  }
}

// What the compilers check: every row whose texts are written, in build
// order, and no other.
TEST(GsGpuPrograms, TheCheckedProgramsAreTheRowsWithTheirTexts) {
  // Without ownTexts only the renderer's own texts count, so written holds, in table order, the
  // names of the rows whose texts all exist; gpuPrograms() must list exactly these, in the same
  // order.
  std::vector<std::string_view> written;
  for (const GsGpuProgramRow& row : gsGpuPrograms())
    if (gpuProgramMissingText(row.source).empty()) written.push_back(row.source.name);
  std::vector<std::string_view> checked;
  for (const GpuProgramSource& source : gpuPrograms()) checked.push_back(source.name);
  EXPECT_EQ(checked, written);
}

// expectedText and kExpected take these names from gsShaderTexts, where an empty lookup would
// silently add nothing, so each must give a non-empty text.
TEST(GsGpuPrograms, HeadersAndLibraryExist) {
  for (std::string_view name :
       {"memory_ordered", "memory_writable", "memory_read_only", "memory_texture_source", "library", "library_resources"})
    EXPECT_FALSE(findShaderText(gsShaderTexts(), name).empty()) << name;
}

}  // namespace
