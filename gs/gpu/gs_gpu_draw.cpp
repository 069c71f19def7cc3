// The draw of a batch: every primitive expanded for the GS-memory path, the
// records and vertices streamed in chunks of at most 16 MiB, each chunk drawn
// in the batch's order.
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_records.h"

void GsGpu::Impl::drawBatch(const GsRecords& records) {
  expansion.reset(scale);
  GsPrimitive prim;
  PrimState state{};
  u32 heldState = ~0u;
  bool streamed = true;
  for (size_t i = 0; i < records.size() && streamed; ++i) {
    // The record's drawing state is built again only when it changes.
    const u32 before = heldState;
    records.record(i, prim, &heldState);
    if (heldState != before) state = primStateOf(prim);
    expansion.addChunked(prim, state, [&] { streamed = drawGsMemoryChunk(); });
  }
  if (streamed && !expansion.empty()) drawGsMemoryChunk();
}

// A failed append ends the batch: what is not streamed is not drawn.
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
  drawGsMemory(static_cast<u32>(expansion.vertices.size()), vertexOffset);
  return true;
}

// The chunk's triangles on the (2048 x SCALE)^2 viewport, the pixel program
// writing GS memory through its ordered view and no render target.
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
  d.draw(vertexCount, 0);
  d.bindTargets({});
  const GpuId none[std::size(resources)] = {};
  d.bindShaderResources(GpuStage::kPixel, 0, none);
  ++gsMemoryDraws;
}
