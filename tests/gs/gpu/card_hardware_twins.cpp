// The hardware path's programs at scale 1 on the host device: each draw's
// triangles from the bound vertex buffer through the vertex program's clip
// position and the viewport, rasterised with their attributes interpolated,
// every covered sample through the pixel program's twin and the output
// merger's model into the bound surfaces.
#include "gs/gpu/fast_pass_twin.h"  // first: the shading text with the surface texture

#include <cstring>

#include "gs/gpu/card_twins.h"
#include "gs/gpu/gs_memory_expansion.h"
#include "support/hardware_draw.h"

namespace {

using namespace testing_support;

// Indices of the stages into the per-stage binding arrays.
constexpr size_t kVertexStage = static_cast<size_t>(GpuStage::kVertex);
constexpr size_t kPixelStage = static_cast<size_t>(GpuStage::kPixel);
// Slots in the pixel stage's constant buffers.
constexpr u32 kTexSourceSlot = 1;
constexpr u32 kPrimStateSlot = 2;
// Slots in the pixel stage's resources. The 2 here is the same number as kPrimStateSlot but
// indexes resources, not constants.
constexpr u32 kPaletteSlot = 2;
constexpr u32 kMemorySlot = 3;
constexpr u32 kSurfaceSlot = 4;
constexpr u32 kDestCopySlot = 5;
constexpr u32 kDecodedSlot = 6;
// The attributes of a vertex: colour, S, T, Q, fog, U, V.
constexpr size_t kAttributes = 10;

// Copies at most sizeof(Block) bytes into a zeroed Block. A shorter buffer leaves the tail zero,
// and a longer one is cut.
template <typename Block>
Block boundBlock(HostGpuDevice& d, GpuId buffer) {
  Block k{};
  const std::span<u8> bytes = d.bytes(buffer);
  std::memcpy(&k, bytes.data(), std::min(sizeof k, bytes.size()));
  return k;
}

// The texture a shader-resource view views, read as the view's format does.
shader::HostTexture2D boundTexture(HostGpuDevice& d, GpuId view) {
  // An unbound view gives a default, empty texture.
  if (view == kNoGpuObject) return {};
  const GpuTextureDesc& t = d.object(d.object(view).resource).texture;
  const u8* texels = d.bytes(view).data();
  const u32 width = t.width;
  const GpuFormat format = t.format;
  // Texel index is y times the texture's width plus x. With width 640, (3, 2) reads texel 1283.
  return {[texels, width, format](shader::uint x, shader::uint y) {
            const std::array<float, 4> c = readTexel(texels, u64{y} * width + x, format);
            return shader::float4(c[0], c[1], c[2], c[3]);
          },
          t.width, t.height};
}

// Copies the bound constant blocks, then points the shader globals at GS memory, palettes, the
// surface, the destination copy and, if sampled, the decoded texture. Each triangle is rasterised,
// each covered pixel goes through fastPassSample, and the result goes into the OutputMerger. With
// exportDepth, the pixel program's depth is merged and must not exceed the interpolated z.
// Otherwise the interpolated z is merged.
void drawHardware(HostGpuDevice& d, const HostWork& work, bool exportDepth) {
  const HostGpuDevice::Bindings& b = d.bound();
  const auto& resources = b.resources[kPixelStage];
  const auto vertexBlock = boundBlock<shader::FastVertexConstants>(d, b.constants[kVertexStage][0]);
  const auto pass = boundBlock<shader::FastPassConstants>(d, b.constants[kPixelStage][0]);
  const auto state = boundBlock<shader::PrimState>(d, b.constants[kPixelStage][kPrimStateSlot]);
  shader::texFromSurface = boundBlock<u32>(d, b.constants[kPixelStage][kTexSourceSlot]);
  const std::span<u32> memory = d.as<u32>(resources[kMemorySlot]);
  const std::span<const u32> cluts = d.as<const u32>(resources[kPaletteSlot]);
  // Anything smaller than one whole GS memory fails the draw before memory, palettes or textures
  // are bound.
  if (memory.size() < kGsMemoryWords) {
    ADD_FAILURE() << "GS memory is not bound";
    return;
  }
  // Bound as exactly one GS memory, whatever extra words the buffer has.
  shader::bindGsMemory(memory.data(), 1);
  shader::bindCluts(cluts.data(), cluts.size());
  shader::texSurface = boundTexture(d, resources[kSurfaceSlot]);
  const shader::HostTexture2D destCopy = boundTexture(d, resources[kDestCopySlot]);
  // A state sampling its decoded texture reads the view bound at t6.
  if ((state.flags & shader::F_CACHED) != 0) {
    const GpuId decoded = resources[kDecodedSlot];
    if (decoded == kNoGpuObject) {
      ADD_FAILURE() << "a decoded texture is sampled but none is bound";
      return;
    }
    const GpuTextureDesc& t = d.object(d.object(decoded).resource).texture;
    shader::bindCachedTexture(d.bytes(decoded).data(), t.width, t.height);
  }
  OutputMerger merger(d);

  const std::span<const u8> bytes = d.bytes(b.vertexBuffer);
  auto vertex = [&](u32 i) {
    GpuVertex v{};
    const u64 at = b.vertexOffset + u64{i} * b.vertexStride;
    // A vertex whose bytes run past the buffer stays zeroed instead of reading past the end.
    if (at + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + at, sizeof v);
    const shader::float4 clip =
        shader::fastClipPosition(vertexBlock, shader::float2(v.x, v.y), v.depth);
    ScreenVertex<kAttributes> s;
    // Clip x from -1 to 1 maps across the viewport, and y is flipped so clip y 1 is the top. With
    // width 640, clip.x 0 lands at viewport.x + 320.
    s.x = (clip.x + 1.0f) * (b.viewport.width / 2) + b.viewport.x;
    s.y = (1.0f - clip.y) * (b.viewport.height / 2) + b.viewport.y;
    s.z = clip.z;
    s.attributes = {v.colour[0], v.colour[1], v.colour[2], v.colour[3], v.stqf[0], v.stqf[1], v.stqf[2], v.stqf[3],
                    v.uv[0],     v.uv[1]};
    return s;
  };
  const s64 side = static_cast<s64>(b.viewport.width);
  // Vertices are taken as independent triples from firstVertex, and a trailing one or two are
  // dropped. With seven vertices, triangles start at first and first + 3, and first + 6 fails the
  // test.
  for (u32 i = work.firstVertex; i + 2 < work.firstVertex + work.vertexCount; i += 3) {
    rasteriseInterpolated(vertex(i), vertex(i + 1), vertex(i + 2), side,
                          [&](u32 sx, u32 sy, float z, const std::array<float, kAttributes>& a) {
                            // The destination is read from the copy only when the pass asks for
                            // it, otherwise it is zero.
                            const shader::float4 dest =
                                pass.destRead != 0 ? destCopy.Load(shader::int3(int(sx), int(sy), 0)) : shader::float4();
                            const shader::FastSample r = shader::fastPassSample(
                                state, pass, sx, sy, shader::float4(a[0], a[1], a[2], a[3]),
                                shader::float4(a[4], a[5], a[6], a[7]), shader::float2(a[8], a[9]), z, dest);
                            if (exportDepth && r.depth > z) ADD_FAILURE() << "exported depth above the interpolated";
                            merger.merge(sx, sy,
                                         {.kept = r.kept,
                                          .colour = {r.colour.x, r.colour.y, r.colour.z, r.colour.w},
                                          .factor = r.factor,
                                          .depth = exportDepth ? r.depth : z});
                          });
  }
  // Globals are reset so that later twins and tests do not see this draw's bindings into device
  // memory.
  shader::texSurface = {};
  shader::bindCachedTexture(nullptr, 0, 0);
  shader::bindCluts(nullptr, 0);
  shader::bindGsMemory(nullptr, 0);
}

}  // namespace

// Both fast pixel programs at scale 1; only kFastPixelDepth merges the depth the pixel program
// exports.
void addHardwareTwinsAtScale1(testing_support::HostGpuDevice& device) {
  device.addTwin(GsGpuProgram::kFastPixel, 1, [](HostGpuDevice& d, const HostWork& w) { drawHardware(d, w, false); });
  device.addTwin(GsGpuProgram::kFastPixelDepth, 1,
                 [](HostGpuDevice& d, const HostWork& w) { drawHardware(d, w, true); });
}
