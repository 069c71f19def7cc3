// The minimap over the presented picture: the vertex and frame programs'
// twins against hand-derived values, the renderer's calls on the recording
// device (mesh built once per version, the 4-sample square remade on a new
// size, nothing drawn while hidden), and whole frames on the host device whose
// draws run the twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_gpu_minimap.h"
#include "gs/gpu/gs_gpu_overlays.h"
#include "gs/gpu/gs_gpu_twins.h"
#include "gs/gs_display.h"
#include "support/environment.h"
#include "support/host_gpu_device.h"
#include "support/recording_gpu_device.h"

namespace {

using testing_support::DeviceLog;
using testing_support::HostGpuDevice;
using testing_support::HostWork;
using testing_support::RecordingGpuDevice;

const DisplayArea kArea{0, 10, 0, 0, 0, 640, 448, false};

// A square of the map from (x0, y0) to (x1, y1) as two triangles.
std::vector<MinimapVertex> square(float x0, float y0, float x1, float y1, u32 colour) {
  // Two triangles that share the (x0, y0)–(x1, y1) diagonal, both in `colour`.
  return {{{x0, y0}, colour}, {{x1, y0}, colour}, {{x1, y1}, colour},
          {{x0, y0}, colour}, {{x1, y1}, colour}, {{x0, y1}, colour}};
}

void publish(MinimapPublication& p, std::vector<MinimapVertex> mesh, float alpha = 1.0f, bool visible = true) {
  // The version is bumped only when the new or the old mesh is non-empty, so publishing empty over
  // empty leaves the version alone. Any other publish bumps it, even with equal contents.
  if (!mesh.empty() || !p.mesh.empty()) {
    p.mesh = std::move(mesh);
    ++p.published.meshVersion;
  }
  p.published.visible = visible ? 1 : 0;
  // Every publication puts the player at (5000, 5000) facing +y, the same view mapConstants uses.
  p.published.centreX = 5000.0f;
  p.published.centreY = 5000.0f;
  p.published.facingX = 0.0f;
  p.published.facingY = 1.0f;
  p.published.alpha = alpha;
}

// --- The programs' twins ---------------------------------------------------

shader::MapConstants mapConstants(u32 meshVertices) {
  MinimapView view;
  view.centreX = 5000.0f;
  view.centreY = 5000.0f;
  view.facingX = 0.0f;
  view.facingY = 1.0f;
  // Reinterprets mapBlock's bytes as the shader's constant layout, which requires the two types to
  // be the same size.
  return std::bit_cast<shader::MapConstants>(mapBlock(view, meshVertices));
}

TEST(GsGpuMinimap, MapBlockZoomsToAnEdge1300UnitsAway) {
  const shader::MapConstants k = mapConstants(6);
  // 1/1300 scales a point 1300 map units from the centre to the square's edge.
  EXPECT_FLOAT_EQ(k.zoom, 1.0f / 1300.0f);
  EXPECT_FLOAT_EQ(k.arrow, 0.07f);
  EXPECT_EQ(k.meshVertices, 6u);
  EXPECT_EQ(k.facing.y, 1.0f);
}

TEST(GsGpuMinimap, MeshVerticesAroundThePlayerWithTheirColour) {
  const shader::MapConstants k = mapConstants(3);
  // Vertex id 1 is below meshVertices 3, so it is a mesh vertex. An offset of (650, -1300) gives
  // (650/1300, 1300/1300) = (0.5, 1.0). The colour's low byte 0x40 is red, the next (0xFF) green,
  // then blue 0x00.
  const shader::MinimapPoint p = shader::minimapPoint(k, 1, 5000.0f + 650.0f, 5000.0f - 1300.0f, 0xAB00FF40u);
  EXPECT_FLOAT_EQ(p.position.x, 0.5f);
  EXPECT_FLOAT_EQ(p.position.y, 1.0f) << "map y grows down the square";
  EXPECT_EQ(p.position.w, 1.0f);
  EXPECT_FLOAT_EQ(p.colour.x, 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(p.colour.y, 1.0f);
  EXPECT_FLOAT_EQ(p.colour.z, 0.0f);
  EXPECT_EQ(p.colour.w, 1.0f) << "the top byte is not read";
}

TEST(GsGpuMinimap, ArrowCornersAfterTheMesh) {
  // Ids 3 to 5 are at or past meshVertices, so they are arrow corners; the mesh coordinates passed
  // (123, 456) are ignored.
  const shader::MapConstants k = mapConstants(3);
  // Facing (0, 1): the side is (1, 0); corners (0, 1), (0.6, -0.7), (-0.6, -0.7), x 0.07, y negated.
  const struct {
    u32 id;
    float x, y;
  } corners[] = {{3, 0.0f, -0.07f}, {4, 0.042f, 0.049f}, {5, -0.042f, 0.049f}};
  for (const auto& c : corners) {
    const shader::MinimapPoint p = shader::minimapPoint(k, c.id, 123.0f, 456.0f, 0);
    EXPECT_NEAR(p.position.x, c.x, 1e-6f) << c.id;
    EXPECT_NEAR(p.position.y, c.y, 1e-6f) << c.id;
    EXPECT_EQ(p.colour.x, 1.0f);
    EXPECT_EQ(p.colour.y, 0.9f);
    EXPECT_EQ(p.colour.z, 0.1f);
  }
}

// A frame block with origin (0, 0), a square `size` pixels wide and the given opacity.
shader::OverConstants over(float size, float alpha) { return {{0.0f, 0.0f}, size, alpha}; }

TEST(GsGpuMinimap, FrameShowsTheMapInsideAtLeast78PercentOpaque) {
  const struct {
    float mapAlpha, opacity, alpha;
  } cases[] = {{0.65f, 1.0f, 0.78f}, {1.0f, 1.0f, 1.0f}, {0.65f, 0.5f, 0.39f}, {1.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    const shader::float4 got =
        shader::minimapFrameColour(over(256, c.opacity), 0.5f, 0.5f, {0.2f, 0.4f, 0.6f, c.mapAlpha});
    EXPECT_FLOAT_EQ(got.x, 0.2f);
    EXPECT_FLOAT_EQ(got.y, 0.4f);
    EXPECT_FLOAT_EQ(got.z, 0.6f);
    EXPECT_FLOAT_EQ(got.w, c.alpha) << c.mapAlpha << " " << c.opacity;
  }
}

TEST(GsGpuMinimap, FrameOutsideItsBoxIsClearAndOutsideTheSquareDropped) {
  const shader::float4 corner = shader::minimapFrameColour(over(256, 1), 0.01f, 0.3f, {1, 1, 1, 1});
  EXPECT_EQ(corner.w, 0.0f);
  // The inside test includes 0 and 1 and rejects anything past either bound.
  EXPECT_TRUE(shader::minimapFrameInside(0.0f, 1.0f));
  EXPECT_FALSE(shader::minimapFrameInside(-0.001f, 0.5f));
  EXPECT_FALSE(shader::minimapFrameInside(0.5f, 1.001f));
}

shader::float3 mix(shader::float3 a, shader::float3 b, float t) {
  // Linear interpolation from a (t = 0) to b (t = 1), per channel.
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

TEST(GsGpuMinimap, FrameBandIsGoldAndTheCornerStonesRed) {
  // Half way across the band (outer -0.018): the ramp at 0.5, past the
  // light gold, 0.6 of the way towards the darker mix.
  const shader::float3 dark{0.27f, 0.18f, 0.07f}, light{0.98f, 0.88f, 0.58f}, mid{0.66f, 0.50f, 0.22f};
  const shader::float3 gold = mix(light, mix(mid, dark, 0.15f / 0.65f), 0.6f);
  const shader::float4 band = shader::minimapFrameColour(over(256, 1), 0.942f, 0.6f, {0, 0, 0, 1});
  EXPECT_NEAR(band.x, gold.x, 1e-4f);
  EXPECT_NEAR(band.y, gold.y, 1e-4f);
  EXPECT_NEAR(band.z, gold.z, 1e-4f);
  EXPECT_FLOAT_EQ(band.w, 1.0f);
  // The stone's centre in every corner: the light red.
  for (float u : {0.055f, 0.945f})
    for (float v : {0.055f, 0.945f}) {
      const shader::float4 stone = shader::minimapFrameColour(over(256, 1), u, v, {0, 0, 0, 1});
      EXPECT_NEAR(stone.x, 0.85f, 1e-4f) << u << " " << v;
      EXPECT_NEAR(stone.y, 0.12f, 1e-4f);
      EXPECT_NEAR(stone.z, 0.12f, 1e-4f);
      EXPECT_FLOAT_EQ(stone.w, 1.0f);
    }
}

// --- The renderer's calls ----------------------------------------------------

struct Presenter {
  DeviceLog log;
  RecordingGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;
  MinimapPublication minimap;
  int window = 0;

  // The raw device pointer is taken before ownership moves, so tests can read its memory later.
  // The minimap is attached after init, and the log is cleared so counts cover only presents.
  Presenter() {
    auto made = std::make_unique<RecordingGpuDevice>(log);
    device = made.get();
    gpu = std::make_unique<GsGpu>(std::move(made));
    std::string error;
    EXPECT_TRUE(gpu->init(&window, 1, error)) << error;
    gpu->minimap = &minimap;
    log.calls.clear();
  }
  void present(u32 width = 640, u32 height = 480) {
    // The window size is set on the log before each present, so a present picks up a resize.
    log.windowWidth = width;
    log.windowHeight = height;
    gpu->present(kArea);
  }
  size_t draws(std::string_view call) const {
    // Counts calls equal to `call` in full.
    return static_cast<size_t>(std::count(log.calls.begin(), log.calls.end(), call));
  }
};

// The minimap square's render target in a 640 x 480 window: 124 pixels a side, 4 samples.
constexpr std::string_view kMapTarget124 = "texture 124x124 format 1 bind 16 samples 4";

TEST(GsGpuMinimapCalls, MeshBuiltOncePerVersion) {
  Presenter p;
  publish(p.minimap, square(0, 0, 10, 10, 0xFF));
  p.present();
  p.present();
  // The second present makes no new buffer, because the mesh version is unchanged.
  EXPECT_EQ(p.log.count("buffer 72 usage 1 bind 4 misc 2 stride 12 initial"), 1u) << "six vertices of 12 bytes";
  EXPECT_EQ(std::count_if(p.log.calls.begin(), p.log.calls.end(),
                          [](const std::string& c) { return c.starts_with("srv") && c.ends_with("structured 6"); }),
            1);
  // One 9-vertex draw per present: 6 mesh vertices followed by the 3 arrow corners.
  EXPECT_EQ(p.draws("draw 9 from 0"), 2u) << "the mesh and the arrow";

  std::vector<MinimapVertex> one = square(0, 0, 10, 10, 0xFF);
  // Three vertices make a 36-byte buffer, the 72-byte one is released, and the draw covers 3 + 3
  // vertices.
  one.resize(3);
  publish(p.minimap, one);
  p.present();
  EXPECT_EQ(p.log.count("buffer 36 usage 1 bind 4 misc 2 stride 12 initial"), 1u);
  EXPECT_EQ(std::count(p.log.releases.begin(), p.log.releases.end(), "buffer 72 usage 1 bind 4 misc 2 stride 12 initial"), 1);
  EXPECT_EQ(p.draws("draw 6 from 0"), 1u);

  // Empty over a non-empty mesh bumps the version, leaving only the arrow to draw.
  publish(p.minimap, {});
  p.present();
  EXPECT_EQ(p.draws("draw 3 from 0"), 4u * 2u + 1u) << "an empty mesh: the arrow alone, besides each picture and frame";
}

TEST(GsGpuMinimapCalls, SquareAtItsPlaceRemadeOnANewSize) {
  Presenter p;
  // No mesh and opacity 0.5, which the frame block must carry.
  publish(p.minimap, {}, 0.5f);
  p.present(640, 480);
  ASSERT_EQ(p.log.count(kMapTarget124), 1u);
  const size_t resolve = p.log.find("resolve ");
  ASSERT_NE(resolve, SIZE_MAX);
  // The 4-sample square is resolved into a single texture of the same format before the frame
  // samples it.
  EXPECT_TRUE(p.log.calls[resolve].ends_with("format 1"));
  // The frame's block is the last constants written: the square at the
  // picture's top right, below the counter's rows.
  GsGpuOverBlock block;
  std::memcpy(&block, p.device->memory(p.gpu->impl().constants).data(), sizeof block);
  // The expected place comes from the same letterbox and placement helpers, for a 640 x 480
  // window.
  const GsGpuMinimapPlace place = minimapPlace(letterbox(640, 480, false), 480);
  EXPECT_EQ(block.originX, place.x);
  EXPECT_EQ(block.originY, place.y);
  EXPECT_EQ(block.size, 124.0f);
  EXPECT_EQ(block.alpha, 0.5f);
  EXPECT_EQ(p.log.count(fmt::format("bind blend {}", p.gpu->impl().overlayBlend)), 1u);
  EXPECT_EQ(p.log.count(fmt::format("bind sampler ps 0: {}", p.gpu->impl().linearSampler)), 1u);

  p.present(640, 480);
  EXPECT_EQ(p.log.count(kMapTarget124), 1u) << "kept while the size stays";
  // Doubling the window gives a 249-pixel square; the 124-pixel target is released once.
  p.present(1280, 960);
  EXPECT_EQ(p.log.count("texture 249x249 format 1 bind 16 samples 4"), 1u);
  EXPECT_EQ(std::count(p.log.releases.begin(), p.log.releases.end(), kMapTarget124), 1);
}

TEST(GsGpuMinimapCalls, HiddenOrAbsentDrawsNoMap) {
  // Covers a publication marked not visible, and a renderer with no minimap attached at all.
  for (bool absent : {false, true}) {
    Presenter p;
    publish(p.minimap, square(0, 0, 10, 10, 0xFF), 1.0f, false);
    if (absent) p.gpu->minimap = nullptr;
    p.present();
    EXPECT_EQ(p.log.count("texture 124x124"), 0u) << absent;
    EXPECT_EQ(p.draws("draw 3 from 0"), 1u) << "the picture alone";
    EXPECT_EQ(p.log.count("present "), 1u);
  }
}

TEST(GsGpuMinimapCalls, AMapSquareThatCannotBeMadeSkipsOnlyTheMinimap) {
  // The call index of the square's creation, found on a first renderer.
  size_t at;
  {
    Presenter probe;
    publish(probe.minimap, {});
    probe.present();
    at = probe.log.find(kMapTarget124);
    ASSERT_NE(at, SIZE_MAX);
  }
  Presenter p;
  publish(p.minimap, {});
  // failAt matches only one index in the first present's calls; later calls have higher indices,
  // so the next frame's attempt is not failed.
  p.log.failAt = at;
  p.present();
  EXPECT_EQ(p.log.count("resolve "), 0u);
  EXPECT_EQ(p.draws("draw 3 from 0"), 1u);
  EXPECT_EQ(p.log.count("present "), 1u) << "the frame is still shown";
  p.present();
  EXPECT_EQ(p.log.count("resolve "), 1u) << "tried again at the next frame";
}

// --- Whole frames on the host device -----------------------------------------

constexpr size_t kVertexStage = static_cast<size_t>(GpuStage::kVertex);
// These index the device's per-stage arrays of bound constants and resources.
constexpr size_t kPixelStage = static_cast<size_t>(GpuStage::kPixel);

// Clamps to [0, 1], scales to 255 and rounds to nearest, halves away from zero: 0.5 gives 127.5,
// then 128.
u8 unorm(float c) { return static_cast<u8>(std::lround(shader::saturate(c) * 255.0f)); }

// The render target bound for a draw: its texture's description and bytes,
// and whether the overlay blend is bound (else blending is off).
struct Target {
  GpuTextureDesc desc;
  u8* bytes;
  bool overlay;
};
Target boundTarget(HostGpuDevice& d) {
  // Follows the bound render-target view to its resource's texture description and bytes. overlay
  // is true only when a blend state is bound and it is the overlay blend.
  const GpuId view = d.bound().targets.renderTarget;
  const GpuId blend = d.bound().blend;
  return {d.object(d.object(view).resource).texture, d.bytes(view).data(),
          blend != kNoGpuObject && d.object(blend).blend == kGpuBlendOverlay};
}

template <typename T>
T constantsOf(HostGpuDevice& d, size_t stage) {
  T k;
  // Copies the first constant buffer bound to `stage`; T must be trivially copyable and no larger
  // than that buffer.
  std::memcpy(&k, d.bytes(d.bound().constants[stage][0]).data(), sizeof k);
  return k;
}

// Writes `colour` blended as the target says into every sample of pixel (x, y).
void writePixel(const Target& t, u32 x, u32 y, shader::float4 colour) {
  for (u32 s = 0; s < t.desc.samples; ++s) {
    // Rows of pixels with a pixel's samples side by side, 4 bytes each: sample s of (x, y) lies at
    // ((y * width + x) * samples + s) * 4.
    u8* at = t.bytes + ((u64{y} * t.desc.width + x) * t.desc.samples + s) * 4;
    const float in[4] = {colour.x, colour.y, colour.z, colour.w};
    for (u32 c = 0; c < 4; ++c) {
      const float a = colour.w;
      // Under the overlay blend, colour channels mix source over destination by source alpha, and
      // alpha is written as the source's. For example, red 1.0 at alpha 0.5 over 0x10 gives
      // unorm(0.5 + 0.0314) = 135. Without the overlay, all four channels are replaced.
      at[c] = t.overlay && c < 3 ? unorm(in[c] * a + (at[c] / 255.0f) * (1.0f - a)) : unorm(in[c]);
    }
  }
}

// Each pixel centre of the viewport, with its uv over the viewport.
template <typename Body>
void forEachViewportPixel(HostGpuDevice& d, Body body) {
  const GpuViewport& v = d.bound().viewport;
  const Target t = boundTarget(d);
  for (u32 y = 0; y < t.desc.height; ++y)
    for (u32 x = 0; x < t.desc.width; ++x) {
      // uv is taken relative to the bound viewport, and pixel centres outside it are skipped.
      const float u = (static_cast<float>(x) + 0.5f - v.x) / v.width;
      const float w = (static_cast<float>(y) + 0.5f - v.y) / v.height;
      if (u >= 0 && u < 1 && w >= 0 && w < 1) body(t, x, y, u, w);
    }
}

// An R8G8B8A8 texture a view shows, sampled at the texel nearest to uv.
struct Sampled {
  Sampled(HostGpuDevice& d, GpuId view) : desc(d.object(d.object(view).resource).texture), bytes(d.bytes(view).data()) {}
  shader::float4 nearest(float u, float v) const {
    // The clamp keeps u = 1.0 on the last texel. In a 124-wide texture, u 0.5 picks texel 62.
    const u32 x = std::min(static_cast<u32>(u * static_cast<float>(desc.width)), desc.width - 1);
    const u32 y = std::min(static_cast<u32>(v * static_cast<float>(desc.height)), desc.height - 1);
    const u8* at = bytes + (u64{y} * desc.width + x) * 4;
    return {at[0] / 255.0f, at[1] / 255.0f, at[2] / 255.0f, at[3] / 255.0f};
  }
  GpuTextureDesc desc;
  const u8* bytes;
};

// The minimap's triangles: vertices from the vertex program's twin, every
// pixel whose centre lies inside a triangle (either winding) in its first
// vertex's colour (the mesh's triangles are flat).
void plainColourTwin(HostGpuDevice& d, const HostWork& work) {
  const shader::MapConstants k = constantsOf<shader::MapConstants>(d, kVertexStage);
  const GpuId meshView = d.bound().resources[kVertexStage][0];
  // With no mesh view bound, the span is empty and every id reads a zeroed vertex. Arrow ids need
  // only the constants.
  const std::span<const MinimapVertex> mesh =
      meshView != kNoGpuObject ? d.as<const MinimapVertex>(meshView) : std::span<const MinimapVertex>{};
  const GpuViewport& v = d.bound().viewport;
  const Target t = boundTarget(d);
  // Steps through the draw's range three vertices at a time; leftover vertices that cannot make a
  // triangle are skipped.
  for (u32 first = work.firstVertex; first + 3 <= work.firstVertex + work.vertexCount; first += 3) {
    shader::MinimapPoint p[3];
    float sx[3], sy[3];
    for (u32 i = 0; i < 3; ++i) {
      const u32 id = first + i;
      const MinimapVertex m = id < mesh.size() ? mesh[id] : MinimapVertex{};
      p[i] = shader::minimapPoint(k, id, m.at.x, m.at.y, m.colour);
      // Converts clip space to pixels: x from -1 to 1 spans the viewport's width, and y is flipped
      // so +1 is the top row.
      sx[i] = v.x + (p[i].position.x * 0.5f + 0.5f) * v.width;
      sy[i] = v.y + (0.5f - p[i].position.y * 0.5f) * v.height;
    }
    const auto edge = [&](int a, int b, float x, float y) {
      // A 2D cross product whose sign tells which side of edge a→b the point lies on.
      return (sx[b] - sx[a]) * (y - sy[a]) - (sy[b] - sy[a]) * (x - sx[a]);
    };
    for (u32 y = 0; y < t.desc.height; ++y)
      for (u32 x = 0; x < t.desc.width; ++x) {
        const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
        const float e0 = edge(0, 1, cx, cy), e1 = edge(1, 2, cx, cy), e2 = edge(2, 0, cx, cy);
        // Accepting all three signs equal either way makes the test winding-free. A centre exactly
        // on an edge counts as inside.
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) writePixel(t, x, y, p[0].colour);
      }
  }
}

void presentTwin(HostGpuDevice& d, const HostWork&) {
  const Sampled picture(d, d.bound().resources[kPixelStage][0]);
  forEachViewportPixel(d, [&](const Target& t, u32 x, u32 y, float u, float v) {
    writePixel(t, x, y, picture.nearest(u, v));
  });
}

void minimapFrameTwin(HostGpuDevice& d, const HostWork&) {
  const shader::OverConstants k = constantsOf<shader::OverConstants>(d, kPixelStage);
  const Sampled map(d, d.bound().resources[kPixelStage][0]);
  const Target t = boundTarget(d);
  // The pixels of the square and its edges; the program drops all others.
  const auto first = [](float at) { return static_cast<u32>(std::max(at, 0.0f)); };
  // The loops cover only the pixels the square touches, clamped at 0 and at the target's size. The
  // +1 includes the partly covered pixel at the far edge.
  for (u32 y = first(k.origin.y); y < std::min(first(k.origin.y + k.size) + 1, t.desc.height); ++y)
    for (u32 x = first(k.origin.x); x < std::min(first(k.origin.x + k.size) + 1, t.desc.width); ++x) {
      const float u = (static_cast<float>(x) + 0.5f - k.origin.x) / k.size;
      const float v = (static_cast<float>(y) + 0.5f - k.origin.y) / k.size;
      if (shader::minimapFrameInside(u, v))
        writePixel(t, x, y, shader::minimapFrameColour(k, u, v, map.nearest(u, v)));
    }
}

void pictureTwin(HostGpuDevice& d, const HostWork&) {
  // Fills width * height words of the first unordered view. Its bytes, low first, are 0x10, 0x20,
  // 0x40, 0xFF: the picture colour rgb(0x10, 0x20, 0x40) that the frame tests expect.
  const auto k = constantsOf<shader::PictureConstants>(d, static_cast<size_t>(GpuStage::kCompute));
  const std::span<u32> picture = d.as<u32>(d.bound().unordered[0]);
  std::fill_n(picture.begin(), size_t{k.width} * k.height, 0xFF402010u);  // GS memory holds one colour
}

struct HostFrame {
  HostGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;
  MinimapPublication minimap;
  int window = 0;

  HostFrame() {
    auto made = std::make_unique<HostGpuDevice>();
    device = made.get();
    // Twins are registered before init and the first present, so the draws of these four programs
    // run the host functions above.
    device->addTwin(GsGpuProgram::kPictureFromMemory, 1, pictureTwin);
    device->addTwin(GsGpuProgram::kPresent, 1, presentTwin);
    device->addTwin(GsGpuProgram::kPlainColour, 1, plainColourTwin);
    device->addTwin(GsGpuProgram::kMinimapFrame, 1, minimapFrameTwin);
    gpu = std::make_unique<GsGpu>(std::move(made));
    std::string error;
    EXPECT_TRUE(gpu->init(&window, 1, error)) << error;
    gpu->minimap = &minimap;
  }
  u32 pixel(u32 x, u32 y) const {
    u32 p;
    // Presented bytes are rows of 4-byte pixels, read into a u32 in host order for comparison with
    // rgb().
    std::memcpy(&p, &device->presented[(u64{y} * device->windowWidth + x) * 4], 4);
    return p;
  }
};

// Packs red in the low byte and opaque alpha in the top byte.
u32 rgb(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16 | 0xFF000000u; }

// Each channel within one step of the expected byte.
::testing::AssertionResult near(u32 got, u32 expected) {
  // Only the three colour bytes are checked; alpha is not compared.
  for (u32 shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(expected >> shift & 0xFF);
    if (std::abs(a - b) > 1) return ::testing::AssertionFailure() << std::hex << got << " not " << expected;
  }
  return ::testing::AssertionSuccess();
}

u32 blended(float r, float g, float b, float a) {
  // Uses the same rounding as writePixel, drawing at alpha `a` over the picture colour (0x10,
  // 0x20, 0x40).
  const auto over = [a](float c, u32 picture) { return unorm(c * a + picture / 255.0f * (1.0f - a)); };
  return rgb(over(r, 0x10), over(g, 0x20), over(b, 0x40));
}

TEST(GsGpuMinimapFrame, MeshArrowAndBackgroundOverThePicture) {
  // A 640 x 480 window: the square is 124 pixels at (506.4, 16); its centre
  // pixel (568, 78) shows the arrow, 30 pixels right the mesh (a square
  // 100 to 1,200 map units right of the player), 30 pixels left the map's
  // background.
  const struct {
    float opacity;
    bool visible;
  } cases[] = {{1.0f, true}, {0.5f, true}, {1.0f, false}};
  for (const auto& c : cases) {
    HostFrame f;
    publish(f.minimap, square(5100, 3800, 6200, 6200, 0x0000FF00u), c.opacity, c.visible);
    f.gpu->present(kArea);
    ASSERT_EQ(f.device->presents, 1u);
    const u32 picture = rgb(0x10, 0x20, 0x40);
    // A pixel far from the square keeps the picture colour in every case.
    EXPECT_EQ(f.pixel(100, 100), picture);
    EXPECT_EQ(f.pixel(500, 78), picture) << "left of the square";
    if (!c.visible) {
      EXPECT_EQ(f.pixel(568, 78), picture);
      EXPECT_EQ(f.pixel(598, 78), picture);
      continue;
    }
    // The arrow's yellow (1, 0.9, 0.1) at the centre pixel, blended by the frame's opacity.
    EXPECT_TRUE(near(f.pixel(568, 78), blended(1.0f, 0.9f, 0.1f, c.opacity))) << c.opacity;
    // The mesh's colour 0x0000FF00 has only its green byte set, so the pixel 30 to the right is
    // pure green blended by opacity.
    EXPECT_TRUE(near(f.pixel(598, 78), blended(0.0f, 1.0f, 0.0f, c.opacity))) << c.opacity;
    // The background is cleared to (0.03, 0.03, 0.07, 0.65): stored bytes 8,
    // 8, 18 and shown at least 78% opaque.
    EXPECT_TRUE(near(f.pixel(538, 78), blended(8 / 255.0f, 8 / 255.0f, 18 / 255.0f, 0.78f * c.opacity))) << c.opacity;
  }
}

}  // namespace
