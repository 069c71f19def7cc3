// The renderer's creation on the recording device: what it makes, in which
// order, with which sizes, and the text each failure gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "support/environment.h"
#include "support/recording_gpu_device.h"

namespace {

using testing_support::DeviceLog;
using testing_support::RecordingGpuDevice;

// Holds one run's outcome: the bool init returned, the error text init filled, and the impl's
// gsMemoryOnly flag as it stood after init.
struct InitResult {
  bool ok;
  std::string error;
  bool gsMemoryOnly;
};

// Creates a renderer on a recording device with `log`'s settings and
// initialises it; the renderer is gone when this returns.
InitResult initialise(DeviceLog& log, int scale = 1, void* window = nullptr) {
  // Keeps VELMIRE_GPU_STATS cleared for as long as `quiet` lives, which covers init and the
  // renderer's lifetime.
  testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  // The renderer owns the recording device, but every call lands in the caller's `log`, which
  // outlives `gpu` and so still holds the calls and releases after this returns.
  GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
  InitResult run{};
  run.ok = gpu.init(window, scale, run.error);
  // Read whether or not init succeeded, so a failed run still reports the flag.
  run.gsMemoryOnly = gpu.impl().gsMemoryOnly;
  return run;
}

// Index of the n-th call (from 0) that starts with `prefix`.
size_t nthCall(const DeviceLog& log, std::string_view prefix, size_t n) {
  // `n` is decremented only on a match, because `&&` short-circuits, and the post-decrement
  // returns the match seen while n was 0. For n = 1, the second matching call is returned.
  for (size_t i = 0; i < log.calls.size(); ++i)
    if (log.calls[i].starts_with(prefix) && n-- == 0) return i;
  // With no match, a non-fatal failure is recorded and SIZE_MAX is returned, so the test keeps
  // running and fails on its own checks.
  ADD_FAILURE() << "no call " << prefix;
  return SIZE_MAX;
}

// Index of the n-th call starting with `prefix` in an init that succeeds.
size_t callOfASuccessfulInit(std::string_view prefix, size_t n, void* window = nullptr) {
  // Runs a separate full init on a fresh log to find where a call falls. Tests then set that index
  // as failAt on a second run, so the failure hits exactly that call. The window must match the
  // second run's, because a window adds the swap chain and so changes the sequence.
  DeviceLog reference;
  const InitResult full = initialise(reference, 1, window);
  EXPECT_TRUE(full.ok) << full.error;
  EXPECT_FALSE(full.gsMemoryOnly);
  return nthCall(reference, prefix, n);
}

// Bytes of GS memory per unit of scale squared: the buffer is scale * scale of these plus 16
// bytes.
constexpr u64 kLayerBytes = 4'194'304;
constexpr u64 kSwizzleBytes = 90'116;
// The palette and copy sizes are element counts of 4-byte structured elements, so their buffers
// are four times as many bytes.
constexpr u64 kPaletteWords = 1'048'576;
constexpr u64 kCopyWords = 4'194'304;
// The flags for a buffer that shaders both read and write through an unordered view.
constexpr u32 kShaderResourceUnordered = kGpuBindShaderResource | kGpuBindUnordered;

TEST(GsGpuInit, HeadlessSucceedsWithEveryBufferSizedAndNoSwapChain) {
  DeviceLog log;
  // At scale 3 the GS memory buffer is 9 * 4,194,304 + 16 = 37,748,752 bytes, and its raw views
  // count 4-byte words: 9,437,188.
  const InitResult run = initialise(log, 3);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_FALSE(run.gsMemoryOnly);
  // Only the first 14 calls are compared in order. These are the four queries, then each buffer
  // with its views; the copy buffer gets an unordered view and no shader view. Later objects are
  // counted, not ordered.
  const std::vector<std::string> first(log.calls.begin(), log.calls.begin() + 14);
  const std::vector<std::string> expected = {
      "createDevice",
      "rasterizerOrderedViews",
      "noOverwriteOnShaderResource",
      "doubles",
      fmt::format("buffer {} usage 0 bind {} misc {} stride 0", 9 * kLayerBytes + 16, kShaderResourceUnordered,
                  u32{kGpuMiscRaw}),
      fmt::format("uav 1 raw {}", (9 * kLayerBytes + 16) / 4),
      fmt::format("srv 1 raw {}", (9 * kLayerBytes + 16) / 4),
      fmt::format("buffer {} usage 1 bind {} misc {} stride 0 initial", kSwizzleBytes, u32{kGpuBindShaderResource},
                  u32{kGpuMiscRaw}),
      fmt::format("srv 4 raw {}", kSwizzleBytes / 4),
      fmt::format("buffer {} usage 0 bind {} misc {} stride 4", kPaletteWords * 4, kShaderResourceUnordered,
                  u32{kGpuMiscStructured}),
      fmt::format("uav 6 structured {}", kPaletteWords),
      fmt::format("srv 6 structured {}", kPaletteWords),
      fmt::format("buffer {} usage 0 bind {} misc {} stride 4", kCopyWords * 4, u32{kGpuBindUnordered},
                  u32{kGpuMiscStructured}),
      fmt::format("uav 9 structured {}", kCopyWords),
  };
  EXPECT_EQ(first, expected);
  // Each entry of gsGpuPrograms() is compiled once and made into a program once.
  EXPECT_EQ(log.count("compile"), gsGpuPrograms().size());
  EXPECT_EQ(log.count("program"), gsGpuPrograms().size());
  EXPECT_EQ(log.count("texture 6144x6144"), 1u);
  EXPECT_EQ(log.count("sampler"), 6u);
  // A null window makes init headless, so no swap chain is created.
  EXPECT_EQ(log.count("swapChain"), 0u);
}

TEST(GsGpuInit, WindowGetsASwapChainLast) {
  DeviceLog log;
  int window = 0;
  ASSERT_TRUE(initialise(log, 1, &window).ok);
  // With a window, the swap chain is init's final call.
  EXPECT_EQ(log.calls.back(), "swapChain");
}

TEST(GsGpuInit, InputLayoutsFollowTheirVertexPrograms) {
  DeviceLog log;
  ASSERT_TRUE(initialise(log).ok);
  // log.find gives SIZE_MAX when no call matches, hence the check before indexing at gsMemory - 1.
  const size_t gsMemory = log.find("layout POSITION@0 PRIM@8");
  ASSERT_NE(gsMemory, SIZE_MAX);
  // Each input layout comes right after the vertex program it belongs to.
  EXPECT_EQ(log.calls[gsMemory - 1], "program vs_5_0");
  EXPECT_EQ(log.calls[log.find("layout POSITION@0 PRIM@8 DEPTH@12 COLOUR@16 STQF@32 TEXUV@48") - 1],
            "program vs_5_0");
}

TEST(GsGpuInit, WithoutOrderedViewsFailsBeforeAnyBuffer) {
  DeviceLog log;
  log.rasterizerOrderedViews = false;
  const InitResult run = initialise(log);
  EXPECT_EQ(run.error, "the graphics card has no rasterizer-ordered views");
  // The capability check ends init after just two calls: no no-overwrite query and no buffers.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"createDevice", "rasterizerOrderedViews"}));
}

TEST(GsGpuInit, WithoutDoublesFails) {
  DeviceLog log;
  log.doubles = false;
  EXPECT_EQ(initialise(log).error, "the graphics card has no double-precision shaders");
  EXPECT_EQ(log.count("buffer"), 0u);
}

TEST(GsGpuInit, AFailingNoOverwriteQueryIsNoError) {
  DeviceLog log;
  // With failAt 2, the third call, the no-overwrite query, fails. Init must still succeed and
  // record the feature as absent.
  log.failAt = 2;
  testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
  EXPECT_EQ(log.calls[2], "noOverwriteOnShaderResource");
  EXPECT_FALSE(gpu.impl().noOverwriteOnShaderResource);
}

TEST(GsGpuInit, ACompilerMessageIsPassedThrough) {
  DeviceLog log;
  log.compilerMessage = "upload.hlsl(3,1): error X3000: syntax error";
  // The first compute-shader compile is made to fail, and the compiler's text must become init's
  // error unchanged.
  log.failAt = callOfASuccessfulInit("compile cs_5_0", 0);
  EXPECT_EQ(initialise(log).error, log.compilerMessage);
}

TEST(GsGpuInit, AFastPixelProgramThatDoesNotCompileFailsAfterTheDecoder) {
  DeviceLog log;
  log.compilerMessage = "fast pass: error";
  // The second pixel-shader compile fails. A failing compile is fatal here, while a failing
  // program creation for the same pass only drops to GS memory, as the parameterised cases below
  // show.
  log.failAt = callOfASuccessfulInit("compile ps_5_0", 1);
  EXPECT_EQ(initialise(log).error, "fast pass: error");
  // The texture decoder was still made; nothing after it.
  EXPECT_EQ(log.calls.back(), "program cs_5_0");
  EXPECT_EQ(log.count("program cs_5_0"), 6u);
}

// name becomes the test's name. nthPixelProgram counts, from 0, the "program ps_5_0" calls; the
// one it picks is the call made to fail.
struct GsMemoryOnlyCase {
  const char* name;
  size_t nthPixelProgram;
};

class GsGpuInitGsMemoryOnly : public testing::TestWithParam<GsMemoryOnlyCase> {};

// Without the hardware path's pixel programs or the depth load the renderer
// still draws, every primitive through GS memory.
TEST_P(GsGpuInitGsMemoryOnly, SucceedsDrawingThroughGsMemory) {
  DeviceLog reference;
  ASSERT_TRUE(initialise(reference).ok);
  DeviceLog log;
  log.failAt = callOfASuccessfulInit("program ps_5_0", GetParam().nthPixelProgram);
  const InitResult run = initialise(log);
  EXPECT_TRUE(run.ok) << run.error;
  EXPECT_TRUE(run.gsMemoryOnly);
  // The run makes as many calls as a full init, so a failing pixel program stops nothing that
  // comes after it.
  EXPECT_EQ(log.calls.size(), reference.calls.size());
}

// Indices 1 to 3 are the programs that can fall back to GS memory. Index 4 is the present shader,
// whose failure is fatal (the Present failure case).
INSTANTIATE_TEST_SUITE_P(Programs, GsGpuInitGsMemoryOnly,
                         testing::Values(GsMemoryOnlyCase{"FastPixel", 1}, GsMemoryOnlyCase{"FastPixelDepth", 2},
                                         GsMemoryOnlyCase{"DepthLoad", 3}),
                         [](const testing::TestParamInfo<GsMemoryOnlyCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(GsGpuInit, ScaleIsClampedToOneToFour) {
  // Pairs of setting and expected scale: 0 rises to 1, 7 falls to 4, and 1 to 4 stay as given.
  for (const auto& [setting, scale] : {std::pair{0, 1}, {1, 1}, {3, 3}, {4, 4}, {7, 4}}) {
    DeviceLog log;
    testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
    GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
    std::string error;
    ASSERT_TRUE(gpu.init(nullptr, setting, error));
    EXPECT_EQ(gpu.scale(), scale) << setting;
    // calls[4] is the GS memory buffer, the first call after the four queries. The search for a
    // space from position 7 skips "buffer " and cuts after the byte count. Setting 7 gives 16 *
    // 4,194,304 + 16 = 67,108,880.
    EXPECT_EQ(log.calls[4].substr(0, log.calls[4].find(' ', 7)),
              fmt::format("buffer {}", u64(scale) * u64(scale) * kLayerBytes + 16));
  }
}

// call is a prefix and nth picks which call with that prefix (from 0) fails. text is the error
// init must give.
struct FailCase {
  const char* name;
  const char* call;  // the call that fails
  size_t nth;        // which of the calls starting so
  const char* text;
};

class GsGpuInitFailure : public testing::TestWithParam<FailCase> {};

TEST_P(GsGpuInitFailure, GivesItsTextAndCreatesNothingAfter) {
  const FailCase& c = GetParam();
  DeviceLog log;
  int window = 0;
  // Both runs get the same window, so the reference indices line up with the failing run's calls.
  log.failAt = callOfASuccessfulInit(c.call, c.nth, &window);
  const InitResult run = initialise(log, 1, &window);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.error, c.text);
  // The failing call is the last one recorded: init creates nothing after a failure.
  EXPECT_EQ(log.calls.size(), log.failAt + 1) << "last call " << log.calls.back();
  // Everything made was released, the device last.
  EXPECT_EQ(log.liveObjects, 0u);
  // With failAt 0 the device itself was never made, so there is no device release to check.
  if (log.failAt != 0) {
    EXPECT_EQ(log.releases.back(), "device");
  }
}

// Several steps share one text: the GS memory buffer and its view, and the third buffer and the
// third unordered view. By the order above, that view belongs to the copy buffer, yet it still
// reports "palette buffers".
INSTANTIATE_TEST_SUITE_P(
    Steps, GsGpuInitFailure,
    testing::Values(FailCase{"Device", "createDevice", 0, "no Direct3D 11 device"},
                    FailCase{"OrderedViews", "rasterizerOrderedViews", 0,
                             "the graphics card has no rasterizer-ordered views"},
                    FailCase{"Doubles", "doubles", 0, "the graphics card has no double-precision shaders"},
                    FailCase{"GsMemory", "buffer", 0, "GS memory buffer"},
                    FailCase{"GsMemoryView", "srv", 0, "GS memory buffer"},
                    FailCase{"Swizzle", "buffer", 1, "swizzle buffer"},
                    FailCase{"Palette", "buffer", 2, "palette buffers"},
                    FailCase{"Copy", "uav", 2, "palette buffers"},
                    FailCase{"Compile", "compile", 0, "shader compilation failed"},
                    FailCase{"DrawingProgram", "program", 1, "the drawing shaders"},
                    FailCase{"VertexLayout", "layout", 0, "the vertex layout"},
                    FailCase{"FastVertexCompile", "compile vs_5_0", 1, "the hardware path's vertex shader"},
                    FailCase{"FastVertexProgram", "program vs_5_0", 1, "the hardware path's vertex shader"},
                    FailCase{"FastVertexLayout", "layout", 1, "the hardware path's vertex shader"},
                    FailCase{"Upload", "program cs_5_0", 0, "a compute shader"},
                    FailCase{"SurfaceLoad", "program cs_5_0", 7, "a compute shader"},
                    FailCase{"DecoderCompile", "compile cs_5_0", 5, "the texture decoder"},
                    FailCase{"DecoderProgram", "program cs_5_0", 5, "the texture decoder"},
                    FailCase{"Present", "program ps_5_0", 4, "the present shader"},
                    FailCase{"MinimapFrame", "program ps_5_0", 7, "the minimap frame shader"},
                    FailCase{"DrawTarget", "texture", 0, "render target"},
                    FailCase{"OverlayBlend", "blend on", 0, "the overlay blend state"},
                    FailCase{"ScissorRasterizer", "rasterizer scissor true", 0, "the rasterizer states"},
                    FailCase{"Sampler", "sampler", 3, "the samplers"},
                    FailCase{"TexSource", "buffer", 8, "the constant buffers"},
                    FailCase{"SwapChain", "swapChain", 0, "no swap chain for the window"}),
    [](const testing::TestParamInfo<FailCase>& param) { return std::string(param.param.name); });

}  // namespace
