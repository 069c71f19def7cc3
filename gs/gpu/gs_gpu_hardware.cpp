// A hardware run: its frame and depth surfaces made current, its texture
// source chosen, the passes drawn with the graphics card's rasteriser, depth
// test and blender, and the pages it drew marked newer on the surfaces.
#include <cstring>

#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_prim_rects.h"
#include "gs/gpu/hardware_blend.h"
#include "gs/gpu/primitive_rects.h"
#include "gs/gs_draw_registers.h"

namespace {

// What a depth surface's sample is of the GS depth.
constexpr float kZScale32 = 1.0f / 4294967296.0f;
constexpr float kZScale24 = 1.0f / 16777216.0f;
// Dividing by 65535 rather than 65536 maps GS depth 65535 to exactly 1.0.
constexpr float kZScale16 = 1.0f / 65535.0f;
// 16-bit depth lands on D16_UNORM steps: moved down by 0.45 of one, so that
// the rounding to the nearest step gives the GS's integer depth.
constexpr float kDepth16Bias = 0.45f;
// Slots t0..t5 are bound as one array. The decoded texture goes to kDecodedSlot (t6) by itself.
// The final unbind clears all seven.
constexpr u32 kResourceSlots = 7;  // t0 .. t6 of the hardware programs
constexpr u32 kDecodedSlot = 6;
constexpr u32 kTexSourceSlot = 1;
constexpr u32 kPrimStateSlot = 2;

// The FastPass constant block of both hardware programs; the vertex program
// reads zBias in the seventh place.
struct FastPassBlock {
  u32 passMode = 0;
  float zScale = 0;
  u32 counting = 0;
  u32 exact = 0;
  u32 weighted = 0;
  u32 destRead = 0;
  float zBias = 0;
  u32 spare = 0;
};
// The block is eight 4-byte fields with zBias at byte 24, matching the programs' FastPass layout.
static_assert(sizeof(FastPassBlock) == 32 && offsetof(FastPassBlock, zBias) == 24);

}  // namespace

// Draws hardwarePrims[first, end). The first primitive's state chooses the surfaces, the tests and
// the blending for the whole run.
void GsGpu::Impl::drawHardware(size_t first, size_t end, u64 vertexOffset, bool destCopy) {
  const GsPrimitive& p = hardwarePrims[first];
  // A run whose depth test never passes is skipped before any surface is found or any page is
  // marked.
  if (p.ztest && p.ztst == Test::kZtstNever) return;  // nothing passes, nothing changes
  PageSet textureRead;
  PixelRect box;
  for (size_t i = first; i < end; ++i) {
    const GsPrimitive& q = hardwarePrims[i];
    if (q.tme) textureRead |= texturePages(q);
    box = unitedRect(box, boundingRect(q));
  }
  // An empty union of bounding rectangles returns without drawing anything or marking any page.
  if (box.empty()) return;

  const bool counting = countingDraw(p);
  const GsBuffer frame{p.fbp, p.fbw, p.fpsm};
  const GsBuffer depth{p.zbp, p.fbw, p.zpsm};
  // The width is the buffer width in pixels, and the height reaches the box's last row inclusive.
  // For example, fbw 10 and box.y1 223 give 640x224.
  u32 width = p.fbw * 64, height = static_cast<u32>(box.y1) + 1;
  std::optional<u32> fs = findSurface(frame, false, counting, width, height);
  std::optional<u32> zs;
  if (p.ztest && fs) {
    zs = findSurface(depth, true, false, width, height);
    // Frame and depth are looked up again at the larger of each dimension, so both surfaces have
    // the same size. A 640x224 frame with a 640x448 depth gives 640x448 for both.
    if (zs && (surfaces[*fs].width != surfaces[*zs].width || surfaces[*fs].height != surfaces[*zs].height)) {
      width = std::max(surfaces[*fs].width, surfaces[*zs].width);
      height = std::max(surfaces[*fs].height, surfaces[*zs].height);
      fs = findSurface(frame, false, counting, width, height);
      zs = findSurface(depth, true, false, width, height);
    }
  }
  if (!fs || (p.ztest && !zs)) {
    // Without its surfaces the run is drawn in GS memory rather than lost.
    drawOnGsMemory(first, end);
    return;
  }

  const PageSet framePages = pageMask(frame, box);
  const PageSet depthPages = p.ztest ? pageMask(depth, box) : PageSet{};
  PageSet claim;
  // A claim is made only when every primitive in the run is a sprite. Any other kind empties
  // rects, and the claim stays empty. Otherwise the claim is the set of pages wholly covered by
  // the tiled sprite rectangles.
  if (overwritesWhole(p)) {
    std::vector<PixelRect> rects;
    for (size_t i = first; i < end; ++i) {
      if (hardwarePrims[i].kind != GsPrimitiveKind::kSprite) {
        rects.clear();
        break;
      }
      rects.push_back(pixelRect(hardwarePrims[i]));
    }
    if (!rects.empty()) claim = coveredPageMask(frame, tiledRect(rects));
  }
  loadSurface(*fs, framePages, claim);
  if (zs) loadSurface(*zs, depthPages, {});

  const std::optional<u32> ts = textureSurface(first, end, textureRead);
  GpuId textureView = kNoGpuObject;
  u32 texFrom = 0;
  if (!ts) {
    syncPages(textureRead);
  } else {
    // texFrom selects the texSources entry: 0 without a texture surface, 2 when the surface's
    // count is nonzero, 1 otherwise.
    texFrom = surfaces[*ts].count ? 2 : 1;
    // The copy covers only the union of the texel rectangles that the textured primitives read.
    if (*ts == *fs) {
      // Drawing over its own texture: the texels are read from a copy.
      PixelRect texels;
      for (size_t i = first; i < end; ++i)
        if (hardwarePrims[i].tme) texels = unitedRect(texels, texelRect(hardwarePrims[i], pixelRect(hardwarePrims[i])));
      textureView = surfaceCopy(*fs, texels);
    } else {
      textureView = surfaces[*ts].shaderResource;
    }
  }
  const GpuId destView = destCopy ? surfaceCopy(*fs, box) : kNoGpuObject;

  // Each PrimState of the run gets its decoded texture once per draw; the
  // run holds them until it is drawn, so that choosing a later one cannot
  // evict an earlier one.
  ++drawGeneration;
  // Raising drawGeneration makes every decidedIn stale, so each state index is decided once per
  // draw.
  stateTextures.resize(hardware.states.size());
  std::vector<DecodedTexture*> held;
  for (size_t i = first; i < end; ++i) {
    const u32 k = hardware.stateOf[i];
    StateTexture& chosen = stateTextures[k];
    if (chosen.decidedIn == drawGeneration) continue;
    chosen.decidedIn = drawGeneration;
    // When a texture surface is used, no decoded texture is taken and F_CACHED is cleared, so
    // drawRuns binds none for that state.
    chosen.entry = ts ? nullptr : decodedTexture(hardwarePrims[i], hardware.states[k]);
    if (chosen.entry) {
      // Holds are added here and dropped only after the passes are drawn.
      ++chosen.entry->holds;
      held.push_back(chosen.entry);
      hardware.states[k].flags |= shader::F_CACHED;
    } else {
      hardware.states[k].flags &= ~shader::F_CACHED;
    }
  }

  GpuDevice& d = *device;
  const float side = static_cast<float>(kDrawTargetSide * static_cast<u32>(scale));
  d.bindInputLayout(fastLayout);
  d.bindVertexBuffer(vertices.buffer(), sizeof(GpuVertex), static_cast<u32>(vertexOffset));
  d.bindProgram(GpuStage::kVertex, program(GsGpuProgram::kFastVertex));
  // The depth-exporting pixel program is used only for non-16-bit depth; 16-bit depth takes
  // kDepth16Bias instead.
  const bool exportDepth = p.ztest && !isDepth16(p.zpsm);
  d.bindProgram(GpuStage::kPixel, program(exportDepth ? GsGpuProgram::kFastPixelDepth : GsGpuProgram::kFastPixel));
  d.bindRasterizerState(rasterizer[0]);
  d.setViewport({0, 0, side, side});
  d.bindTargets({.renderTarget = surfaces[*fs].renderTarget,
                 .depthStencil = zs ? surfaces[*zs].depthStencil : kNoGpuObject,
                 .unordered = kNoGpuObject});
  const GpuId resources[kResourceSlots - 1] = {kNoGpuObject,           swizzle.shaderResource, cluts.shaderResource,
                                               gsMemory.shaderResource, textureView,            destView};
  d.bindShaderResources(GpuStage::kPixel, 0, resources);
  d.bindConstantBuffer(GpuStage::kPixel, kTexSourceSlot, texSources[texFrom]);

  // zScale is kZScale16 only for a depth test on a 16-bit buffer. Otherwise it is kZScale24 for
  // Z24 and kZScale32 for any other depth format, including runs without a depth test.
  run = {.first = first,
         .end = end,
         .vertexOffset = vertexOffset,
         .counting = counting,
         .destCopy = destCopy,
         .zScale = !p.ztest || !isDepth16(p.zpsm) ? (p.zpsm == kPsmZ24 ? kZScale24 : kZScale32) : kZScale16,
         .zBias = p.ztest && isDepth16(p.zpsm) ? kDepth16Bias : 0.0f,
         .masks = hardwareWriteMasks(p, counting)};
  const bool depthWrite = p.ztest && p.zwrite;
  // The plan depends on whether any colour channel is writable.
  const PassPlan plan = hardwarePasses(p, run.masks.colour != 0);
  for (const HardwarePass& pass : plan.list())
    drawPass(pass.mode, pass.colour, pass.alpha, pass.depth && depthWrite);

  // Every binding is cleared before the pages are marked and the holds are released.
  d.bindTargets({});
  d.bindBlendState(kNoGpuObject);
  d.bindDepthStencilState(kNoGpuObject);
  const GpuId none[kResourceSlots] = {};
  d.bindShaderResources(GpuStage::kPixel, 0, none);
  for (DecodedTexture* e : held) --e->holds;

  // Without a depth surface, the depth owner is recorded as kNoOwner.
  pages.surfacesDrawn({.framePages = framePages,
                       .frameSurface = *fs,
                       .depthPages = depthPages,
                       .depthSurface = zs ? static_cast<s32>(*zs) : GsPageCoherence::kNoOwner,
                       .depthWritten = depthWrite});
  ++hardwareDraws;
}

// Writes this pass's constant block to both stages, then chooses the floor blend or the run's
// blend and depth state. The floor blend state is created on first use and then kept.
void GsGpu::Impl::drawPass(PassMode mode, bool colour, bool alpha, bool depth) {
  const GsPrimitive& p = hardwarePrims[run.first];
  const FastPassBlock block{.passMode = static_cast<u32>(mode),
                            .zScale = run.zScale,
                            .counting = run.counting,
                            .exact = exactBlend(p),
                            .weighted = weightedForm(p) && !run.destCopy,
                            .destRead = run.destCopy,
                            .zBias = run.zBias};
  writeConstants(&block, sizeof block);
  device->bindConstantBuffer(GpuStage::kVertex, 0, constants);
  device->bindConstantBuffer(GpuStage::kPixel, 0, constants);
  if (mode == PassMode::kFloor) {
    if (floorBlend == kNoGpuObject) floorBlend = device->createBlendState(kFloorBlend);
    device->bindBlendState(floorBlend);
    device->bindDepthStencilState(noDepthStencil);
  } else {
    // A channel group's mask counts only when the pass draws that group.
    const u32 mask = (colour ? run.masks.colour : 0) | (alpha ? run.masks.alpha : 0);
    device->bindBlendState(blendState(p, mask, run.destCopy));
    device->bindDepthStencilState(depthState(p, depth));
  }
  timeCategory(GpuTimeCategory::kHardwareDraws);
  drawRuns(run.first, run.end);
  timeCategory(GpuTimeCategory::kWaiting);
}

// Draws consecutive primitives that share a state index as one draw call. For example, stateOf
// 0,0,1,1,1 gives two draws.
void GsGpu::Impl::drawRuns(size_t first, size_t end) {
  device->bindConstantBuffer(GpuStage::kPixel, kPrimStateSlot, primState);
  GpuId boundTexture = kNoGpuObject;
  GpuId boundSampler = kNoGpuObject;
  for (size_t i = first; i < end;) {
    const u32 k = hardware.stateOf[i];
    size_t j = i + 1;
    while (j < end && hardware.stateOf[j] == k) ++j;
    const u32 firstVertex = hardware.firstVertex[i];
    // The vertex count spans from the group's first vertex to the end of the group's last
    // primitive. A group with no vertices is skipped.
    const u32 count = hardware.vertexEnd(j) - firstVertex;
    i = j;
    if (count == 0) continue;
    const PrimState& s = hardware.states[k];
    if ((s.flags & shader::F_CACHED) != 0) {
      const GpuId view = stateTextures[k].entry->shaderResource;
      // The view and the sampler are rebound only when they differ from the last group's.
      if (view != boundTexture) device->bindShaderResources(GpuStage::kPixel, kDecodedSlot, std::span(&view, 1));
      boundTexture = view;
      // The sampler index is 2·(T clamp) + (S clamp). S clamp with T repeat gives 1; clamp on both
      // gives 3.
      const GpuId sampler = textureSamplers[2 * (s.wmt == kWrapClamp) + (s.wms == kWrapClamp)];
      if (sampler != boundSampler) device->bindSampler(GpuStage::kPixel, 0, sampler);
      boundSampler = sampler;
    }
    // Each group's PrimState is written by a discard map. If the map fails, only that group is
    // skipped.
    const GpuMapped mapped = device->map(primState, GpuMapMode::kDiscard);
    if (mapped.data == nullptr) continue;  // the run cannot be drawn with its state
    std::memcpy(mapped.data, &s, sizeof s);
    device->unmap(primState);
    device->draw(count, firstVertex);
  }
}

// Redraws the run through the chunked GS-memory path. A chunk that fails to stream stops the loop,
// and any remainder is drawn as a last chunk.
void GsGpu::Impl::drawOnGsMemory(size_t first, size_t end) {
  expansion.clear();
  chunkPages.clear();
  bool streamed = true;
  for (size_t i = first; i < end && streamed; ++i) {
    expansion.addChunked(hardwarePrims[i], [&] { streamed = drawGsMemoryChunk(); });
    chunkPages.add(hardwarePrims[i]);
  }
  if (streamed && !expansion.empty()) drawGsMemoryChunk();
  expansion.clear();
  chunkPages.clear();
}
