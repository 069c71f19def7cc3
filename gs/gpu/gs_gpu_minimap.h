#pragma once
// The minimap overlay on the graphics card: the presenter's copy of the
// published minimap, the mesh buffer built from it, the 4-sample square the
// map is drawn into and its resolved copy; and the constant blocks of the
// minimap vertex program (MapConstants of gs/gpu/shaders/minimap_vertex.hlsl)
// and of the frame program (OverConstants of minimap_frame.hlsl).
#include "common/minimap_view.h"
#include "common/types.h"
#include "platform/gpu_device.h"

struct GsGpuMapBlock {
  float centreX = 0;  // map units
  float centreY = 0;
  float zoom = 0;  // clip units per map unit
  u32 meshVertices = 0;
  float facingX = 0;
  float facingY = 0;
  float arrow = 0;  // clip units
  float spare = 1;
};

struct GsGpuOverBlock {
  float originX = 0;  // window pixels
  float originY = 0;
  float size = 0;
  float alpha = 0;
};

// The map around the player: 1,300 map units from the centre to each edge,
// the arrow 7% of that.
GsGpuMapBlock mapBlock(const MinimapView& view, u32 meshVertices);

struct GsGpuMinimap {
  static constexpr u32 kSamples = 4;
  static constexpr u32 kVertexBytes = sizeof(MinimapVertex);

  MinimapCopy copy;
  u64 meshBuiltFor = 0;  // the mesh version the buffer holds; the empty start is 0
  GpuId mesh = kNoGpuObject;
  GpuId meshView = kNoGpuObject;
  u32 meshVertices = 0;
  GpuId target = kNoGpuObject;  // size x size, kSamples samples
  GpuId targetView = kNoGpuObject;
  GpuId resolved = kNoGpuObject;
  GpuId resolvedView = kNoGpuObject;
  u32 size = 0;  // the side the squares were made for
};
