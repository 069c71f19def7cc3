// The hardware path's draw calls on the recording device, the renderer built
// with texts for its programs so that primitives are classified for it: which
// passes a run draws with which states, which runs draw nothing, and which
// frame pages a run claims without loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/ranges.h>

#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/primitive_rects.h"
#include "gs/gs_draw_registers.h"
#include "gs/gs_records.h"
#include "support/blend_states.h"
#include "support/environment.h"
#include "support/recording_gpu_device.h"

namespace {

using testing_support::DeviceLog;
using testing_support::RecordingGpuDevice;
using testing_support::setBlend;

constexpr s32 kSub = 16;  // 12.4 units per pixel

// The renderer's texts and stand-ins for the hardware path's own: the
// recording device compiles nothing.
std::span<const ShaderText> textsWithHardwarePrograms() {
  static const std::vector<ShaderText> texts = [] {
    std::vector<ShaderText> t(gsShaderTexts().begin(), gsShaderTexts().end());
    for (const char* name : {"fast_pass_vertex", "fast_pass_pixel", "texture_decoder"})
      t.push_back({name, "// stand-in\n"});
    return t;
  }();
  return texts;
}

// An untextured sprite over pixels (x0, y0) to (x1, y1), right and bottom
// outside, into a 128-pixel-wide PSMCT32 frame at page 0.
GsPrimitive sprite(s32 x0, s32 y0, s32 x1, s32 y1) {
  GsPrimitive p;
  p.kind = GsPrimitiveKind::kSprite;
  p.fpsm = kPsmCt32;
  p.fbw = 2;
  p.sx1 = p.sy1 = 2047;
  p.zmax = 0xFFFFFF;
  p.v[0] = {.x = x0 * kSub, .y = y0 * kSub};
  p.v[1] = {.x = x1 * kSub, .y = y1 * kSub, .z = 5, .Q = 1};
  return p;
}

// Depth tested by ztst and written, in a PSMZ24 buffer at page 8.
void depthTested(GsPrimitive& p, u32 ztst) {
  p.ztest = p.zwrite = 1;
  p.ztst = ztst;
  p.zpsm = kPsmZ24;
  p.zbp = 0x100;
}

struct Renderer {
  DeviceLog log;
  std::unique_ptr<GsGpu> gpu;
  size_t mark = 0;

  Renderer() {
    gpu = std::make_unique<GsGpu>(std::make_unique<RecordingGpuDevice>(log), textsWithHardwarePrograms());
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, 1, error)) << error;
    EXPECT_TRUE(gpu->impl().hardwareTexts);
  }
  // The calls the draw of the primitives made.
  std::vector<std::string> draw(const std::vector<GsPrimitive>& prims) {
    GsRecords records;
    records.streamed = false;
    records.assign(prims.begin(), prims.end());
    mark = log.calls.size();
    gpu->draw(records);
    return {log.calls.begin() + static_cast<std::ptrdiff_t>(mark), log.calls.end()};
  }
  // Those from the first binding of the hardware path's vertex layout on:
  // its passes, after the surfaces were made current.
  std::vector<std::string> passes(const std::vector<std::string>& calls) const {
    const auto first = std::find(calls.begin(), calls.end(), fmt::format("bind layout {}", gpu->impl().fastLayout));
    return {first, calls.end()};
  }
};

size_t countOf(const std::vector<std::string>& calls, std::string_view prefix) {
  return static_cast<size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

// The calls that made a blend or depth state, in order.
std::vector<std::string> statesMade(const std::vector<std::string>& calls) {
  std::vector<std::string> made;
  for (const std::string& c : calls)
    if (c.starts_with("blend ") || c.starts_with("depthStencil ")) made.push_back(c);
  return made;
}

TEST(GsGpuHardware, ADepthTestThatNeverPassesDrawsNothingAndChangesNoPage) {
  Renderer r;
  GsPrimitive p = sprite(0, 0, 32, 32);
  depthTested(p, ::Test::kZtstNever);
  const std::vector<std::string> calls = r.draw({p});
  EXPECT_EQ(countOf(calls, "draw "), 0u) << fmt::format("{}", fmt::join(calls, "\n"));
  const GsPageCoherence& pages = r.gpu->impl().pages;
  EXPECT_TRUE(pages.drawnPages().none());
  EXPECT_TRUE(pages.ownedPages().none());
  EXPECT_EQ(pages.blockVersion(0), 0u);
  EXPECT_EQ(r.gpu->impl().hardwareDraws, 0u);
}

TEST(GsGpuHardware, AlphaTestGreaterWithAfailFrameOnlyDrawsTwoPasses) {
  Renderer r;
  GsPrimitive p = sprite(0, 0, 32, 32);
  depthTested(p, ::Test::kZtstGequal);
  p.ate = 1;
  p.atst = ::Test::kAtstGreater;
  p.afail = ::Test::kAfailFbOnly;
  const std::vector<std::string> calls = r.passes(r.draw({p}));
  EXPECT_EQ(countOf(calls, "draw "), 2u) << fmt::format("{}", fmt::join(calls, "\n"));
  // Passing samples write colour, alpha and depth; failing ones the frame alone.
  const std::vector<std::string> expected = {"blend off mask 15", "depthStencil test 2 write true",
                                             "depthStencil test 2 write false"};
  EXPECT_EQ(statesMade(calls), expected);
  const GsGpu::Impl& impl = r.gpu->impl();
  EXPECT_EQ(impl.hardwareDraws, 1u);
  EXPECT_TRUE(impl.pages.dirtyPages().test(0));
  EXPECT_TRUE(impl.pages.dirtyPages().test(0x100 / 32));  // depth written
  EXPECT_TRUE(impl.pages.drawnPages().test(0));
}

// Cd - Cs x As with COLCLAMP: the blender subtracts the program's product from
// the destination and may go below 0, which the floor pass takes back to 0.
TEST(GsGpuHardware, FloorPassAfterABlendThatGoesBelowZero) {
  Renderer r;
  GsPrimitive p = sprite(0, 0, 32, 32);
  setBlend(p, Alpha::kZero, Alpha::kCs, Alpha::kAs, Alpha::kCd, true);
  const std::vector<std::string> calls = r.passes(r.draw({p}));
  ASSERT_EQ(countOf(calls, "draw "), 2u) << fmt::format("{}", fmt::join(calls, "\n"));
  // destination - source, then max(source 0, destination) on red, green and blue.
  const std::vector<std::string> expected = {"blend on 1 1 2 1 0 0 mask 15", "depthStencil off write false",
                                             "blend on 1 0 3 1 0 3 mask 7"};
  EXPECT_EQ(statesMade(calls), expected);
  const auto lastDraw = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) { return c.starts_with("draw "); });
  const auto depthBound = std::find_if(lastDraw, calls.rend(), [](const std::string& c) { return c.starts_with("bind depth "); });
  ASSERT_NE(depthBound, calls.rend());
  EXPECT_EQ(*depthBound, fmt::format("bind depth {}", r.gpu->impl().noDepthStencil));
}

TEST(GsGpuHardware, OverlappingDestinationCopySpritesAreTwoCalls) {
  for (const bool overlapping : {true, false}) {
    Renderer r;
    GsPrimitive a = sprite(0, 0, 16, 16);
    a.date = 1;  // DATE: the program reads a copy of the destination
    GsPrimitive b = a;
    b.v[0].x = (overlapping ? 8 : 16) * kSub;
    b.v[1].x = (overlapping ? 24 : 32) * kSub;
    const std::vector<std::string> calls = r.draw({a, b});
    EXPECT_EQ(r.gpu->impl().hardwareDraws, overlapping ? 2u : 1u);
    EXPECT_EQ(countOf(calls, "copy texture "), overlapping ? 2u : 1u) << fmt::format("{}", fmt::join(calls, "\n"));
  }
}

TEST(GsGpuHardware, TiledDisjointSpritesClaimTheirPagesTheOverlapAndGapRunLoads) {
  struct Case {
    std::string name;
    std::vector<GsPrimitive> sprites;
    bool loads;
  };
  // Pages are 64 x 32 pixels; the frame is two pages wide.
  const Case cases[] = {
      {"tiled", {sprite(0, 0, 64, 32), sprite(64, 0, 128, 32), sprite(0, 32, 64, 64), sprite(64, 32, 128, 64)}, false},
      // Two equal sprites, one to their right, one below: the fourth page is
      // never drawn: the run claims nothing and loads its pages.
      {"overlap and gap", {sprite(0, 0, 64, 32), sprite(0, 0, 64, 32), sprite(64, 0, 128, 32), sprite(0, 32, 64, 64)},
       true},
  };
  for (const Case& c : cases) {
    Renderer r;
    r.draw(c.sprites);
    const GsPageCoherence& pages = r.gpu->impl().pages;
    for (u32 page = 0; page < 4; ++page) {
      EXPECT_EQ(pages.pageOwner(page), 0) << c.name << " page " << page;
      EXPECT_EQ(pages.loadedPages().test(page), c.loads) << c.name << " page " << page;
    }
  }
}

// A linearly filtered texture is decoded once into a texture the graphics
// card filters, and again only after a block of it changed.
TEST(GsGpuHardware, FilteredTexturesAreDecodedOnceUntilTheirBlocksChange) {
  Renderer r;
  GsPrimitive p = sprite(0, 0, 32, 32);
  p.tme = p.fst = p.linear = 1;
  p.tpsm = kPsmCt32;
  p.tbp = 0x2000;
  p.tbw = 1;
  p.tw = p.th = 64;
  p.wms = kWrapClamp;
  p.v[1].U = p.v[1].V = 32 * kSub;
  const GsGpu::Impl& impl = r.gpu->impl();
  const std::string decoder = fmt::format("bind program cs {}", impl.program(GsGpuProgram::kTextureDecoder));
  std::vector<std::string> calls = r.draw({p});
  EXPECT_EQ(countOf(calls, "texture 64x64 format 1 bind 12"), 1u) << fmt::format("{}", fmt::join(calls, "\n"));
  EXPECT_EQ(countOf(calls, decoder), 1u);
  EXPECT_EQ(impl.decodedTextures.bytes(), 64u * 64u * 4u);
  // Sampled with the sampler that clamps U and wraps V.
  EXPECT_EQ(countOf(calls, fmt::format("bind sampler ps 0: {}", impl.textureSamplers[1])), 1u);
  EXPECT_EQ(countOf(r.passes(calls), decoder), 0u);  // decoded before the passes

  calls = r.draw({p});
  EXPECT_EQ(countOf(calls, "texture "), 0u);
  EXPECT_EQ(countOf(calls, decoder), 0u);

  r.gpu->impl().pages.bumpBlockVersions({0x2000, 1, kPsmCt32}, {0, 0, 7, 7});
  calls = r.draw({p});
  EXPECT_EQ(countOf(calls, "texture "), 0u);
  EXPECT_EQ(countOf(calls, decoder), 1u);

  // Point sampling reads GS memory in the program: nothing decoded.
  p.linear = 0;
  calls = r.draw({p});
  EXPECT_EQ(countOf(calls, decoder), 0u);
  EXPECT_EQ(countOf(calls, "bind sampler "), 0u);
}

// A frame the graphics card drew is read as a texture from its surface: the
// surface itself by another buffer's draw, a copy of it by a draw into itself.
TEST(GsGpuHardware, TexturesFromSurfacesTheGraphicsCardDrew) {
  Renderer r;
  const GsPrimitive fill = sprite(0, 0, 128, 64);  // surface 0 of the frame at page 0
  r.draw({fill});
  GsPrimitive reader = sprite(0, 0, 32, 32);
  reader.fbp = 0x1000;
  reader.tme = reader.fst = 1;
  reader.tpsm = kPsmCt32;
  reader.tbp = 0;
  reader.tbw = 2;
  reader.tw = reader.th = 64;
  reader.wms = reader.wmt = kWrapClamp;
  reader.v[1].U = reader.v[1].V = 32 * kSub;
  const GsGpu::Impl& impl = r.gpu->impl();
  std::vector<std::string> calls = r.draw({reader});
  const GpuId frameSurface = impl.surfaces[0].shaderResource;
  EXPECT_EQ(countOf(calls, fmt::format("bind resources ps 0: 0 {} {} {} {} 0", impl.swizzle.shaderResource,
                                        impl.cluts.shaderResource, impl.gsMemory.shaderResource, frameSurface)),
            1u)
      << fmt::format("{}", fmt::join(calls, "\n"));
  EXPECT_EQ(countOf(calls, fmt::format("bind constants ps 1: {}", impl.texSources[1])), 1u);
  EXPECT_EQ(countOf(calls, "copy texture "), 0u);
  EXPECT_TRUE(impl.pages.dirtyPages().test(0));  // not written back: read where it is

  // Into its own frame, away from the texels it reads: through a copy.
  reader.fbp = 0;
  reader.v[0].x = 64 * kSub;
  reader.v[1].x = 96 * kSub;
  calls = r.draw({reader});
  EXPECT_EQ(countOf(calls, "copy texture "), 1u) << fmt::format("{}", fmt::join(calls, "\n"));
  EXPECT_EQ(countOf(calls, fmt::format("bind constants ps 1: {}", impl.texSources[1])), 1u);
}

TEST(GsGpuHardware, WithVelmireGsmemSetEveryPrimitiveIsDrawnInGsMemory) {
  const std::vector<GsPrimitive> prims = {sprite(0, 0, 32, 32), sprite(40, 0, 64, 32)};
  {
    Renderer r;
    r.draw(prims);
    EXPECT_EQ(r.gpu->impl().hardwareDraws, 1u);
    EXPECT_EQ(r.gpu->impl().gsMemoryDraws, 0u);
  }
  testing_support::ClearedEnvironment saved{"VELMIRE_GSMEM"};
  setenv("VELMIRE_GSMEM", "gsmem.bin", 1);
  Renderer r;
  r.draw(prims);
  EXPECT_EQ(r.gpu->impl().hardwareDraws, 0u);
  EXPECT_EQ(r.gpu->impl().gsMemoryDraws, 1u);
}

}  // namespace
