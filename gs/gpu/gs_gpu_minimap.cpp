// The minimap drawn over the presented picture: the area's mesh and the
// player's arrow drawn into a 4-sample square around the player, resolved,
// then laid over the window inside its gold frame.
#include "gs/gpu/gs_gpu_minimap.h"

#include <cstring>

#include "gs/gpu/gs_gpu_impl.h"

namespace {

// Map units from the centre to each edge; mapBlock makes its inverse the zoom, so a point 650
// units right of the centre lands at clip x 0.5.
constexpr float kMapUnitsToEdge = 1300.0f;
constexpr float kArrowLength = 0.07f;
// The RGBA each frame's square is cleared to; its 0.65 alpha is resolved with the rest.
constexpr std::array<float, 4> kMapBackground = {0.03f, 0.03f, 0.07f, 0.65f};
// The arrow is one triangle, drawn in the same draw after the mesh's vertices.
constexpr u32 kArrowVertices = 3;
constexpr u32 kFullScreenVertices = 3;

}  // namespace

// The caller passes 0 vertices when there is no mesh view, so the vertex program then reaches only
// the arrow's three.
GsGpuMapBlock mapBlock(const MinimapView& view, u32 meshVertices) {
  return {view.centreX, view.centreY, 1.0f / kMapUnitsToEdge, meshVertices,
          view.facingX, view.facingY, kArrowLength,           1.0f};
}

// The version is recorded first, so an empty or failed build is not retried every frame, only when
// the version moves on.
void GsGpu::Impl::buildMinimapMesh() {
  GsGpuMinimap& m = minimapOverlay;
  m.meshBuiltFor = m.copy.view.meshVersion;
  release(m.meshView);
  release(m.mesh);
  m.meshVertices = 0;
  const std::vector<MinimapVertex>& meshVertices = m.copy.mesh;
  // An empty mesh leaves no buffer and 0 vertices; the map then shows the background and the arrow
  // only.
  if (meshVertices.empty()) return;
  // Computed in 64 bits so a large vertex count cannot wrap the byte size.
  const u64 bytes = u64{meshVertices.size()} * GsGpuMinimap::kVertexBytes;
  m.mesh = device->createBuffer({bytes, GpuUsage::kImmutable, kGpuBindShaderResource, kGpuMiscStructured,
                                 GsGpuMinimap::kVertexBytes, meshVertices.data()});
  if (m.mesh != kNoGpuObject)
    m.meshView =
        device->createShaderResourceView(m.mesh, {GpuViewKind::kStructured, static_cast<u32>(meshVertices.size())});
  // Covers both failures: a failed buffer leaves the view unmade too.
  if (m.meshView == kNoGpuObject) {
    release(m.mesh);  // the map is drawn without its mesh
    return;
  }
  // Whole triangles only, so that the arrow's three vertices stay one.
  m.meshVertices = static_cast<u32>(meshVertices.size()) / kArrowVertices * kArrowVertices;
}

// Each object is made only if the one before it was, so the single check on the last view catches
// a failure anywhere; everything is then released and size stays 0, so the next draw tries again.
bool GsGpu::Impl::makeMinimapTargets(u32 size) {
  GsGpuMinimap& m = minimapOverlay;
  releaseMinimapTargets();
  m.target = device->createTexture(
      {size, size, GpuFormat::kR8G8B8A8Unorm, kGpuBindRenderTarget, GpuUsage::kDefault, GsGpuMinimap::kSamples});
  if (m.target != kNoGpuObject) m.targetView = device->createRenderTargetView(m.target);
  if (m.targetView != kNoGpuObject)
    m.resolved = device->createTexture({size, size, GpuFormat::kR8G8B8A8Unorm, kGpuBindShaderResource});
  if (m.resolved != kNoGpuObject)
    m.resolvedView =
        device->createShaderResourceView(m.resolved, {GpuViewKind::kTexture, 0, GpuFormat::kR8G8B8A8Unorm});
  if (m.resolvedView == kNoGpuObject) {
    releaseMinimapTargets();
    return false;
  }
  // Recorded only on success; drawMinimap remakes the squares whenever the asked size differs.
  m.size = size;
  return true;
}

// Two passes: the map into the multisampled square, resolved, then that copy drawn onto the back
// buffer at window pixels (x, y); if the squares can't be made, the map is skipped for this frame.
void GsGpu::Impl::drawMinimap(const MinimapView& view, float x, float y, u32 size) {
  GsGpuMinimap& m = minimapOverlay;
  if (view.meshVersion != m.meshBuiltFor) buildMinimapMesh();
  if ((size != m.size || m.targetView == kNoGpuObject) && !makeMinimapTargets(size)) return;

  // The map: the square cleared, the mesh and the arrow drawn into it.
  device->clearRenderTarget(m.targetView, kMapBackground);
  device->bindTargets({m.targetView});
  device->setViewport({0, 0, static_cast<float>(size), static_cast<float>(size)});
  const GsGpuMapBlock map = mapBlock(view, m.meshView != kNoGpuObject ? m.meshVertices : 0);
  writeConstants(&map, sizeof map);
  // No blending: the mesh and arrow overwrite the cleared background.
  device->bindBlendState(kNoGpuObject);
  device->bindProgram(GpuStage::kVertex, program(GsGpuProgram::kMinimapVertex));
  device->bindProgram(GpuStage::kPixel, program(GsGpuProgram::kPlainColour));
  device->bindShaderResources(GpuStage::kVertex, 0, std::span(&m.meshView, 1));
  device->bindConstantBuffer(GpuStage::kVertex, 0, constants);
  // For example, 600 mesh vertices draw 603, the three beyond the mesh being the arrow's.
  device->draw(map.meshVertices + kArrowVertices, 0);
  const GpuId none[] = {kNoGpuObject};
  device->bindShaderResources(GpuStage::kVertex, 0, none);
  device->bindTargets({});
  // The four samples are averaged into the single-sample copy the frame program samples.
  device->resolve(m.resolved, m.target, GpuFormat::kR8G8B8A8Unorm);

  // The window again, and the map laid over it in its frame.
  device->bindTargets({backBuffer.view});
  // The viewport returns to the whole window, since the over block's origin is in window pixels.
  device->setViewport({0, 0, static_cast<float>(backBuffer.width), static_cast<float>(backBuffer.height)});
  const GsGpuOverBlock over{x, y, static_cast<float>(size), view.alpha};
  writeConstants(&over, sizeof over);
  device->bindProgram(GpuStage::kVertex, program(GsGpuProgram::kFullScreenVertex));
  device->bindProgram(GpuStage::kPixel, program(GsGpuProgram::kMinimapFrame));
  device->bindShaderResources(GpuStage::kPixel, 0, std::span(&m.resolvedView, 1));
  device->bindSampler(GpuStage::kPixel, 0, linearSampler);
  device->bindConstantBuffer(GpuStage::kPixel, 0, constants);
  device->bindBlendState(overlayBlend);
  device->draw(kFullScreenVertices, 0);
  // The resolved copy is unbound so the next frame's resolve can write it.
  device->bindShaderResources(GpuStage::kPixel, 0, none);
}

// Views go before their textures; size 0 forces the next draw to remake the squares.
void GsGpu::Impl::releaseMinimapTargets() {
  GsGpuMinimap& m = minimapOverlay;
  release(m.resolvedView);
  release(m.resolved);
  release(m.targetView);
  release(m.target);
  m.size = 0;
}

void GsGpu::Impl::releaseMinimap() {
  releaseMinimapTargets();
  release(minimapOverlay.meshView);
  release(minimapOverlay.mesh);
  // The reset drops the copy and meshBuiltFor to 0 too; the releases come first, as the reset
  // would otherwise lose the ids still held.
  minimapOverlay = GsGpuMinimap{};
}
