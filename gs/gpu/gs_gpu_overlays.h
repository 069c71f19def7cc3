#pragma once
// Where the presenter puts the picture and its overlays in the window: the
// letterbox, the frame-rate counter's constant block (CounterConstants of
// gs/gpu/shaders/frame_rate.hlsl) and the minimap's square.
#include <string_view>

#include "common/letterbox.h"
#include "common/types.h"

struct GsGpuCounterBlock {
  float originX = 0;  // window pixels: the box's top-left corner
  float originY = 0;
  float cell = 0;
  u32 count = 0;  // glyphs drawn, at most kMaxGlyphs
  u32 glyphs[8] = {};

  static constexpr u32 kMaxGlyphs = 8;
};

// The counter of `text` in a client area of that size; the box keeps the
// place of the whole text, however many glyphs it draws.
GsGpuCounterBlock counterBlock(int clientWidth, int clientHeight, std::string_view text);

// The minimap's square over the picture: a quarter of its height (at least
// 64 pixels) at its top right, a margin of 2% of its height from the edge
// and below the counter.
struct GsGpuMinimapPlace {
  float x = 0;
  float y = 0;
  int size = 0;
};
GsGpuMinimapPlace minimapPlace(const Letterbox& picture, int clientHeight);
