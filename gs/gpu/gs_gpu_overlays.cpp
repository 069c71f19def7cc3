/*
 * Places the overlays over the letterboxed picture: the frame-rate counter's glyphs, origin and
 * cell from the window's height, and the minimap's square at the picture's top right, kept below
 * the counter's box.
 */
#include "gs/gpu/gs_gpu_overlays.h"

#include <algorithm>

#include "common/frame_rate_glyphs.h"

namespace {

constexpr float kMinimapShare = 0.26f;
constexpr int kMinMinimapSide = 64;
constexpr float kMinimapMargin = 0.02f;
constexpr int kCounterRowsBelowTop = 8;  // the counter's box ends 8 cells down

}  // namespace

GsGpuCounterBlock counterBlock(int clientWidth, int clientHeight, std::string_view text) {
  GsGpuCounterBlock block;
  const int cell = fpsCell(clientHeight);
  block.originX = static_cast<float>(fpsBoxLeft(clientWidth, static_cast<int>(text.size()), cell));
  block.originY = static_cast<float>(cell);
  block.cell = static_cast<float>(cell);
  block.count = static_cast<u32>(std::min<size_t>(text.size(), GsGpuCounterBlock::kMaxGlyphs));
  for (u32 i = 0; i < block.count; ++i) block.glyphs[i] = fpsGlyph(text[i]);
  return block;
}

GsGpuMinimapPlace minimapPlace(const Letterbox& picture, int clientHeight) {
  const float height = static_cast<float>(picture.height);
  // For a picture 480 high, the side is int(124.8) = 124 and the margin 9.6; y is the picture's
  // top plus the larger of 8 cells and 9.6.
  const int size = std::max(static_cast<int>(kMinimapShare * height), kMinMinimapSide);
  const float margin = kMinimapMargin * height;
  const float counterBottom = static_cast<float>(kCounterRowsBelowTop * fpsCell(clientHeight));
  return {static_cast<float>(picture.left + picture.width - size) - margin,
          static_cast<float>(picture.top) + std::max(counterBottom, margin), size};
}
