// The draw of a batch: every primitive classified for the hardware path or
// the GS-memory path and the batch split into runs that one draw call takes,
// drawn in the batch's order; GS-memory runs stream in chunks of at most
// 16 MiB of records and vertices.
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/hardware_class.h"
#include "gs/gpu/gs_prim_rects.h"
#include "gs/gs_draw_registers.h"
#include "gs/gs_records.h"

namespace {

// Whether the primitive's depth may be written: depth write on, unless the
// alpha test never passes and AFAIL keeps the depth unwritten.
bool mayWriteDepth(const GsDrawState& s) {
  return s.zwrite && !(s.ate && s.atst == Test::kAtstNever && s.afail != Test::kAfailZbOnly);
}

}  // namespace

// Every primitive of a chunk passes here three times: the test and the
// bitmap's update inline, the change of buffer out of line.
inline void GsGpu::Impl::GsMemoryPages::gather(Gathered& g, const GsBuffer& buffer, bool write,
                                               const PixelRect& rect) {
  if (!g.active || g.write != write || g.buffer.bp != buffer.bp || g.buffer.bw != buffer.bw ||
      g.buffer.psm != buffer.psm) [[unlikely]]
    restart(g, buffer, write);
  g.pending[g.pendingCount++] = rect;
  if (g.pendingCount == BufferPages::kBulkRects) [[unlikely]]
    g.addPending();
}

// The pages a primitive's GS-memory draw reads and writes: its frame pages
// written, its depth pages written or read, its texture's pages read.
void GsGpu::Impl::GsMemoryPages::add(const GsPrimitive& prim) {
  const PixelRect box = boundingRect(prim);
  gather(frame, {prim.fbp, prim.fbw, prim.fpsm}, true, box);
  if (prim.ztest) gather(depth, {prim.zbp, prim.fbw, prim.zpsm}, mayWriteDepth(prim), box);
  // Only a sprite's texel range is narrowed to its pixels.
  if (prim.tme) {
    const PixelRect pixels = prim.kind == GsPrimitiveKind::kSprite ? pixelRect(prim) : PixelRect{};
    gather(texture, {prim.tbp, prim.tbw, prim.tpsm}, false, texelRect(prim, pixels));
  }
}

void GsGpu::Impl::GsMemoryPages::finish() {
  flush(frame);
  flush(depth);
  flush(texture);
}

void GsGpu::Impl::GsMemoryPages::restart(Gathered& g, const GsBuffer& buffer, bool write) {
  flush(g);
  g.buffer = buffer;
  g.write = write;
  g.active = true;
  g.pages.reset(buffer);
}

void GsGpu::Impl::GsMemoryPages::clear() {
  read = {};
  written = {};
  for (Gathered* g : {&frame, &depth, &texture}) {
    g->active = false;
    g->pendingCount = 0;
  }
}

void GsGpu::Impl::GsMemoryPages::flush(Gathered& g) {
  if (g.active) {
    g.addPending();
    (g.write ? written : read) |= g.pages.pages();
  }
  g.active = false;
  g.pendingCount = 0;
}

void GsGpu::Impl::drawBatch(const GsRecords& records) {
  expansion.reset(scale);
  hardware.reset(scale);
  hardwarePrims.clear();
  chunkPages.clear();
  const bool memoryOnly = gsMemoryOnly || !hardwareTexts || gsMemoryForced;
  // Each record is put together one primitive ahead, in turns in two
  // places: the copy has reached the cache by the time it is read, rather
  // than being read back from stores still under way, which is slow when
  // they straddle cache lines (at some alignments of the stack).
  GsPrimitive ahead[2];
  u32 heldStates[2] = {~0u, ~0u};
  u32 stateOf = ~0u;  // the record's draw state that `state` was built from
  PrimState state{};
  HardwareRun current;
  bool streamed = true;
  if (!records.empty()) records.record(0, ahead[0], &heldStates[0]);
  for (size_t i = 0; i < records.size() && streamed; ++i) {
    const GsPrimitive& prim = ahead[i % 2];
    if (i + 1 < records.size()) records.record(i + 1, ahead[(i + 1) % 2], &heldStates[(i + 1) % 2]);
    // The drawing state is built again only when it changes.
    if (heldStates[i % 2] != stateOf) {
      stateOf = heldStates[i % 2];
      state = primStateOf(prim);
    }
    const DrawClass c =
        memoryOnly ? DrawClass::kGsMemory : drawClass(prim, false, textureFacts(prim, pages.drawnPages()));
    // A hardware run streams whole: one that grew to a chunk's size ends.
    const bool full = c != DrawClass::kGsMemory && hardware.bytes() >= GsMemoryExpansion::kChunkBytes;
    if (current.takes(prim, c) && !full) {
      current.add(prim);
    } else {
      if (current.active()) streamed = endRun(current);
      current.start(prim, c);
    }
    if (c == DrawClass::kGsMemory) {
      expansion.addChunked(prim, state, [&] { streamed = drawGsMemoryChunk(); });
      chunkPages.add(prim);
    } else {
      hardwarePrims.push_back(prim);
      hardware.add(prim, state);
    }
  }
  if (streamed && current.active()) endRun(current);
}

bool GsGpu::Impl::endRun(const HardwareRun& ended) {
  if (ended.drawClass() == DrawClass::kGsMemory) {
    const bool streamed = expansion.empty() || drawGsMemoryChunk();
    expansion.clear();
    chunkPages.clear();
    return streamed;
  }
  bool streamed = true;
  if (!hardware.vertices.empty()) {
    u64 vertexOffset = 0;
    streamed = vertices.append(*device, noOverwriteOnShaderResource, hardware.vertices.data(), hardware.bytes(),
                               kGpuBindVertex, 0, sizeof(GpuVertex), vertexOffset);
    if (streamed) drawHardware(0, hardwarePrims.size(), vertexOffset, ended.drawClass() == DrawClass::kDestCopy);
  }
  hardware.clear();
  hardwarePrims.clear();
  return streamed;
}

// A failed append ends the batch: what is not streamed is not drawn. Before
// the draw, surfaces write back what it reads, then what it writes; after
// it, the written pages are newer in GS memory.
bool GsGpu::Impl::drawGsMemoryChunk() {
  const u64 recordBytes = expansion.prims.size() * sizeof(Prim);
  u64 recordOffset = 0, vertexOffset = 0;
  if (!prims.append(*device, noOverwriteOnShaderResource, expansion.prims.data(), recordBytes,
                    kGpuBindShaderResource, kGpuMiscStructured, sizeof(Prim), recordOffset))
    return false;
  // The vertices name records from the chunk's first; the ring put it here.
  if (const u32 first = static_cast<u32>(recordOffset / sizeof(Prim)); first != 0)
    for (GpuVertex& v : expansion.vertices) v.prim += first;
  if (!vertices.append(*device, noOverwriteOnShaderResource, expansion.vertices.data(),
                       expansion.vertices.size() * sizeof(GpuVertex), kGpuBindVertex, 0, sizeof(GpuVertex),
                       vertexOffset))
    return false;
  chunkPages.finish();
  syncPages(chunkPages.read);
  syncPages(chunkPages.written);
  pages.gsMemoryDrawn(chunkPages.written);
  chunkPages.clear();
  drawGsMemory(static_cast<u32>(expansion.vertices.size()), vertexOffset);
  return true;
}

// The chunk's triangles on the (2048 x SCALE)^2 viewport, the pixel program
// writing GS memory through its ordered view and no render target; the
// card's time on them is the GS-memory draws'.
void GsGpu::Impl::drawGsMemory(u32 vertexCount, u64 vertexOffset) {
  GpuDevice& d = *device;
  const float side = static_cast<float>(kDrawTargetSide * static_cast<u32>(scale));
  d.bindInputLayout(gsMemoryLayout);
  d.bindVertexBuffer(vertices.buffer(), sizeof(GpuVertex), static_cast<u32>(vertexOffset));
  d.bindProgram(GpuStage::kVertex, program(GsGpuProgram::kGsMemoryVertex));
  d.bindProgram(GpuStage::kPixel, program(GsGpuProgram::kGsMemoryPixel));
  d.bindRasterizerState(rasterizer[0]);
  d.setViewport({0, 0, side, side});
  const GpuId resources[] = {prims.view(), swizzle.shaderResource, cluts.shaderResource};
  d.bindShaderResources(GpuStage::kPixel, 0, resources);
  d.bindTargets({.renderTarget = drawTargetView, .unordered = gsMemory.unordered, .unorderedSlot = 1});
  d.bindBlendState(noWritesBlend);
  d.bindDepthStencilState(noDepthStencil);
  timeCategory(GpuTimeCategory::kGsMemoryDraws);
  d.draw(vertexCount, 0);
  timeCategory(GpuTimeCategory::kWaiting);
  d.bindTargets({});
  const GpuId none[std::size(resources)] = {};
  d.bindShaderResources(GpuStage::kPixel, 0, none);
  ++gsMemoryDraws;
}
